#include "camerahandlermanager.h"

void CCameraHandlerManager::RegisterNotifyHandler(PDINotifyHandler handler, void *user)
{
    m_notify.AddHandler(handler, user);
}

void CCameraHandlerManager::UnregisterNotifyHandler(PDINotifyHandler handler, void *user)
{
    m_notify.RemoveHandler(handler, user);
}

void CCameraHandlerManager::UnregisterAllNotifyHandlers()
{
    m_notify.RemoveAllHandlers();
}

void CCameraHandlerManager::RegisterStreamHandler(PDIStreamHandler handler, void *user)
{
    m_stream.AddHandler(handler, user);
}

void CCameraHandlerManager::UnregisterStreamHandler(PDIStreamHandler handler, void *user)
{
    m_stream.RemoveHandler(handler, user);
}

void CCameraHandlerManager::UnregisterAllStreamHandlers()
{
    m_stream.RemoveAllHandlers();
}

void CCameraHandlerManager::NotifyCode(PDIHANDLE handle, int code, intptr_t value1, int value2)
{
    _PDINOTIFYMSG msg;
    msg.code = code;
    msg.payload = value1;
    msg.value = value2;
    NotifyMesasge(handle, &msg);
}

void CCameraHandlerManager::NotifyStreamParam(PDIHANDLE handle, int code, int channel, int type)
{
    _PDIMSGSTREAMPARAM stream;
    stream.channel = channel;
    stream.streamDataType = type;
    NotifyCode(handle, code, reinterpret_cast<intptr_t>(&stream), 0);
}

void CCameraHandlerManager::NotifyMesasge(PDIHANDLE handle, _PDINOTIFYMSG *msg)
{
    m_notify.Deliver(handle, msg,
                     "[CCameraHandlerManager::NotifyMesasge] ERROR - Occur exception in handler\n");
}

void CCameraHandlerManager::NotifyStream(PDIHANDLE handle, _PDISTREAMDATA *data)
{
    m_stream.Deliver(handle, data,
                     "[CCameraHandlerManager::NotifyStream] ERROR - Occur exception in handler\n");
}
