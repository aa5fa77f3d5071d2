#include "devport4live.h"

bool CPDILive::Connect(const QString &)
{
    return false;
}

void CPDILive::Disconnect() {}

bool CPDILive::IsConnected()
{
    return false;
}

bool CPDILive::OpenStream(const QString &)
{
    return false;
}

void CPDILive::CloseStream(const QString &) {}

void CPDILive::CloseStreamAll(const QString &) {}

bool CPDILive::IsStreamOpened(const QString &)
{
    return false;
}

int CPDILive::GetChannelStatus(const QString &, QString *)
{
    return 0;
}
