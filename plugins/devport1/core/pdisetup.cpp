/*
 * Keeps a device's login and address and runs its firmware upload, turning the upload's callbacks
 * into notifications 80 and 81. Connect contacts nothing, it only stores what UpgradeFirmware
 * later copies into the upload settings, so it has to come first.
 */
#include "pdisetup.h"

#include <common/serialization.h>
#include <pdi/pdiparams.h>

namespace devport1 {

CPDISetup::~CPDISetup()
{
    // Deleted at once, not later, because the upload was given this object to report to.
    delete m_upload.data();
}

bool CPDISetup::Connect(const QString &xml)
{
    CPDISetupConnParam param;
    CXmlSerializer::FromText(xml, param);
    m_user = param.GetUser();
    m_password = param.GetPassword();
    m_address = param.GetAddress();
    // A document without a port keeps the HTTP port.
    if (param.GetPort() > 0)
        m_httpPort = param.GetPort();
    return true;
}

bool CPDISetup::UpgradeFirmware(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    // "/tmp/fw.bin" gives the file name "fw.bin"; a bare "fw.bin" has no slash and is refused
    // before a running upload is touched.
    if (parts.size() < 2)
        return false;
    // The upload before goes: its reply must not report into this one.
    if (m_upload)
        m_upload->deleteLater();
    m_upload = new QHttpUpload(this);
    HttpUploadSettings settings;
    settings.fileName = parts.last();
    settings.filePath = path;
    settings.user = m_user;
    settings.password = m_password;
    settings.address = m_address;
    settings.port = m_httpPort;
    settings.secure = false;
    return m_upload->Upload(settings);
}

void CPDISetup::OnUpgradeProgress(int percent)
{
    NotifyCode(GetHandle(), 80, percent, 0);
}

void CPDISetup::OnUpgradeResult(int result)
{
    NotifyCode(GetHandle(), 81, result, 0);
}

} // namespace devport1
