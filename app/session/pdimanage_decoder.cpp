/*
 * Fetches paths for decoder devices; other types succeed with entries left untouched.
 */
#include "pdimanage.h"

bool CPDIManage::GetPath(const QByteArray &command, DEC_FILE_ENTRIES &entries)
{
    if (m_deviceType != kDecoderDeviceType)
        return true;
    std::string text = command.toStdString();
    return m_live.GetPath(&text, &entries);
}
