/*
 * Runs recording streams over a session of its own. OpenRecordStream builds a stream for a channel
 * record and passes it to the base class to open; the recording calls then look it up by key and
 * forward to it. A stream ends through CloseStream or through the plug-in's closed notification,
 * which finishes the file and parks the stream in m_closedStreams. CloseStream, Disconnect and the
 * destructor empty that list on their caller's thread.
 */
#include "pdirecmanage.h"

#include "recordstream.h"

#include <config/globalconfig.h>

#include <QDebug>
#include <session/sessionlog.h>

CPDIRecManage::CPDIRecManage(int index, int deviceType, const QString &deviceKey, int pdiModelId,
                             QGlobalConfig *config)
    : CPDIManage(index, deviceType, deviceKey, pdiModelId, config, false)
{
}

CPDIRecManage::~CPDIRecManage()
{
    // From here on no notification reaches this object, whose own part is going.
    DrainHandlerCalls();
    // Outlives the lock's block, so stream destructors run without m_closedMutex held.
    std::vector<TySpLiveStream> closed;
    {
        std::lock_guard<std::mutex> lock(m_closedMutex);
        closed.swap(m_closedStreams);
    }
}

std::shared_ptr<CPDIRecordStream> CPDIRecManage::RecordStreamOf(const QString &streamKey)
{
    std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
    const auto it = m_liveStreams.find(streamKey);
    // Null for an unknown key and for a stream of another type. The shared pointer keeps the
    // stream usable after the lock is gone, even if a closed notification erases it from the map
    // meanwhile.
    return it == m_liveStreams.end() ? nullptr : std::dynamic_pointer_cast<CPDIRecordStream>(it->second);
}

std::shared_ptr<CPDIRecordStream> CPDIRecManage::GetRecordStream(const QString &streamKey)
{
    return RecordStreamOf(streamKey);
}

bool CPDIRecManage::OpenRecordStream(const QString &streamKey, int mediaSelector)
{
    // The record is looked up by the stream key, not the session's device key, because the channel
    // number comes from it. Without a configuration or record nothing is opened.
    const TySpDeviceInfo record = m_config ? m_config->getDeviceInfo(streamKey) : TySpDeviceInfo();
    if (!record)
        return false;
    qint64 protocolId = 0;
    GetModelProtocol(&protocolId, nullptr, nullptr, nullptr);
    auto stream = std::make_shared<CPDIRecordStream>(this, qint64(record->GetDeviceChannel()), streamKey, protocolId);
    RememberStream(stream);
    return OpenStream(streamKey, mediaSelector, 0, nullptr, stream);
}

void CPDIRecManage::CloseStream(const QString &streamKey)
{
    const TySpLiveStream stream = FindStream(streamKey);
    // The file is finished before the stream is detached and before the plug-in's channel is
    // closed. A key without a stream skips both steps, but its channel is still closed if it has a
    // device record.
    if (auto *record = dynamic_cast<CPDILiveStream *>(stream.get()))
        record->StopRecord();
    if (stream)
        stream->DetachAll();
    if (const TySpDeviceInfo device = m_config ? m_config->getDeviceInfo(streamKey) : TySpDeviceInfo()) {
        m_live.CloseStream(-1, device->GetDeviceChannel());
        m_live.RemoveChannel(device->GetDeviceChannel());
    }
    // The order of these two declarations matters: locals are destroyed in reverse, so the mutex
    // is released first and the parked streams are let go after it.
    std::vector<TySpLiveStream> closed;
    std::lock_guard<std::mutex> lock(m_closedMutex);
    closed.swap(m_closedStreams);
}

void CPDIRecManage::Disconnect()
{
    // The base class disconnects first, so streams parked by closed notifications during that call
    // are let go below as well.
    CPDIManage::Disconnect();
    std::vector<TySpLiveStream> closed;
    std::lock_guard<std::mutex> lock(m_closedMutex);
    closed.swap(m_closedStreams);
}

void CPDIRecManage::OnLiveNotify(PDIHANDLE handle, _PDINOTIFYMSG *msg)
{
    // Messages for another handle or without a full record are dropped before the payload is read.
    if (handle != m_live.GetHandle() || !PDIHasFullRecord<_PDINOTIFYMSG>(msg))
        return;
    const TySpDeviceInfo device = m_config ? m_config->getDeviceInfo(m_deviceKey) : TySpDeviceInfo();
    _PDIMSGSTREAMPARAM stream;
    PDIReadRecord(reinterpret_cast<const void *>(msg->payload), &stream);
    switch (msg->code) {
    case kNotifyConnected: {
        // The state changes even when the device record is gone; the record only serves the log
        // line.
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        m_connected = true;
        if (device)
            qCDebug(lcSession, "Record Device Connect : %s\n", qUtf8Printable(device->GetAddress()));
        break;
    }
    case kNotifyDisconnected: {
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        m_connected = false;
        if (device)
            qCDebug(lcSession, "Record Device Disconnect : %s", qUtf8Printable(device->GetAddress()));
        break;
    }
    case kNotifyStreamOpened:
        qCDebug(lcSession, "Record Stream Opened : Channel = %d, Error = %d\n", stream.channel, msg->value);
        break;
    case kNotifyStreamClosed: {
        qCDebug(lcSession, "Record Stream Closed : Channel = %d, Error = %d\n", stream.channel, msg->value);
        TySpLiveStream closed;
        {
            std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
            // The notification names a channel, not a key, so the map is searched by value. The
            // local pointer keeps the stream alive past the erase, and both maps lose it under one
            // lock so that no channel entry is left without its stream. If no stream has the
            // channel, nothing is parked.
            for (auto it = m_liveStreams.begin(); it != m_liveStreams.end(); ++it) {
                if (it->second->GetChannel() != stream.channel)
                    continue;
                closed = it->second;
                closed->Stop();
                closed->DetachAll();
                m_channelKeys.erase(int(closed->GetChannel()));
                m_liveStreams.erase(it);
                break;
            }
        }
        if (!closed)
            break;
        // The file is closed and named now; the stream itself goes later,
        // off the plug-in's thread.
        if (auto *record = dynamic_cast<CPDILiveStream *>(closed.get()))
            record->StopRecord();
        // Taken only after m_streamMutex is released, so the two locks are never nested here.
        std::lock_guard<std::mutex> lock(m_closedMutex);
        m_closedStreams.push_back(closed);
        break;
    }
    default:
        break;
    }
}

void CPDIRecManage::ExtendRecording(const QString &streamKey, int minutes)
{
    if (const auto stream = RecordStreamOf(streamKey))
        stream->ExtendPeriod(minutes);
}

qint64 CPDIRecManage::GetRemainingTime(const QString &streamKey)
{
    const auto stream = RecordStreamOf(streamKey);
    // -1 marks a key without a record stream, the same case IsRecordIdle reports as idle.
    return stream ? stream->GetRemainingTime() : -1;
}

void CPDIRecManage::FinishRecording(const QString &streamKey)
{
    // Ends the recording only; closing the plug-in's channel is left to CloseStream.
    if (const auto stream = RecordStreamOf(streamKey))
        stream->StopRecord();
}

bool CPDIRecManage::IsRecordIdle(const QString &streamKey)
{
    const auto stream = RecordStreamOf(streamKey);
    return !stream || stream->IsRecordIdle();
}
