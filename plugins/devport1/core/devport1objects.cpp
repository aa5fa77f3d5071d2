#include "devport1objects.h"

#include "pdidecoder.h"

bool CPDILive::EnableAudioTwoWay(int on)
{
    audioTwoWay = on != 0;
    return false; // no live manager to open the back channel
}

int CPDILive::SetMicData(const unsigned char *, int)
{
    return 0;
}

void CPDILive::SetStreamType(int type)
{
    if (type == 2) {
        autoStreamType = true;
        streamType = largeLayout ? 1 : 0;
    } else {
        autoStreamType = false;
        streamType = type;
    }
}

void CPDILive::SetViewLayout(bool large)
{
    largeLayout = large;
    if (autoStreamType)
        streamType = large ? 1 : 0;
}

int CPDILive::SetChannel(int, int, int, int)
{
    return 0;
}

bool CPDISearch::GetEventCount(const QString &, int *)
{
    return false;
}

bool CPDISearch::GetEvents(const QString &, QString *)
{
    return false;
}

bool CPDISetup::Connect(const QString &)
{
    qDebug("[Devport1] Connect of the setup object is not available yet\n");
    return false;
}

bool CPDISetup::UpgradeFirmware(const QString &)
{
    qDebug("[Devport1] firmware upload is not available yet\n");
    return false;
}

void CPDISetup::OnUpgradeProgress(int percent)
{
    NotifyCode(GetHandle(), 80, percent, 0);
}

void CPDISetup::OnUpgradeResult(int result)
{
    NotifyCode(GetHandle(), 81, result, 0);
}

CPDIObjectBase *CreateDevport1Object(unsigned int kind)
{
    switch (kind) {
    case PDI_TYPE_LIVE: return new CPDILive;
    case PDI_TYPE_SEARCH: return new CPDISearch;
    case PDI_TYPE_DECODER: return new CPDIDecoder;
    case PDI_TYPE_EXPORT: return new CPDIExport;
    case PDI_TYPE_SETUP: return new CPDISetup;
    case PDI_TYPE_ENCODER: return new CPDIEncoder;
    default: return nullptr;
    }
}
