/*
 * Takes the packets and notifications of a running export, feeds the packets to the writer the
 * mode selects, and reports to the session through Post. The settings come first, then Begin
 * resets the run's flags and opens the writer; after that OnStreamData writes frames until the end
 * notification, a failed write or Stop. Opening, writing and stopping run under m_writerMutex,
 * together with m_cancelled, which turns later packets away. Where m_progressMutex is needed as
 * well, the writer mutex is taken first. Start, end and frame times have the daylight-saving hour
 * removed before they are compared.
 */
#include "clipstream.h"

#include "pdimanage.h"
#include "writerframe.h"

#include <config/globalconfig.h>

#include <QDebug>

#include <cstring>
#include <session/sessionlog.h>

namespace {

constexpr qint64 kDstHourSecs = 3600;

// With the flag set 14:00 becomes 13:00; without it the time passes unchanged.
QDateTime LessDstHour(const QDateTime &time, bool dst)
{
    return dst ? time.addSecs(-kDstHourSecs) : time;
}

} // namespace

CPDIClipStream::CPDIClipStream(CPDIManage *session, qint64 ownerValue, int value1, int value2,
                               const QStringList *deviceKeys, bool hash)
    : m_session(session), m_ownerValue(ownerValue), m_value1(value1), m_value2(value2), m_native(hash)
{
    SetSenderName(QStringLiteral("CPDIClipStream"));
    if (deviceKeys)
        m_deviceKeys = *deviceKeys;
    QGlobalConfig *config = m_session ? m_session->GetConfig() : nullptr;
    if (config) {
        m_mp4.SetConfig(config);
        m_native.SetDataStore(config);
    }
}

CPDIClipStream::~CPDIClipStream()
{
    StopUnlessPrepared();
}

void CPDIClipStream::SetStartTime(const QDateTime &time, bool dst)
{
    m_start = time;
    m_startDst = dst;
}

void CPDIClipStream::SetEndTime(const QDateTime &time, bool dst)
{
    m_end = time;
    m_endDst = dst;
}

QDateTime CPDIClipStream::GetEffectiveStart() const
{
    return LessDstHour(m_start, m_startDst);
}

QDateTime CPDIClipStream::GetEffectiveEnd() const
{
    return LessDstHour(m_end, m_endDst);
}

void CPDIClipStream::SetDeviceKeys(const QStringList &keys)
{
    std::lock_guard<std::mutex> lock(m_keysMutex);
    m_deviceKeys = keys;
}

QStringList CPDIClipStream::GetDeviceKeys() const
{
    std::lock_guard<std::mutex> lock(m_keysMutex);
    return m_deviceKeys;
}

void CPDIClipStream::CloseSession()
{
    if (m_session)
        m_session->PostCloseExport();
}

bool CPDIClipStream::Begin()
{
    QGlobalConfig *config = m_session ? m_session->GetConfig() : nullptr;
    // Works on a copy: keys set later do not change this run, and the key mutex is released before
    // the writer mutex is taken.
    const QStringList keys = GetDeviceKeys();
    const int mode = GetMode();
    std::lock_guard<std::mutex> lock(m_writerMutex);
    m_failed = false;
    if (mode == kModeMp4) {
        m_cancelled = false;
        {
            std::lock_guard<std::mutex> progress(m_progressMutex);
            // Progress counts from here: frames earlier than the effective start post no
            // percentage.
            m_lastProgress = GetEffectiveStart();
        }
        m_mp4.Open(m_filePath, keys, true);
        // An export that names no channel the writer knows would write
        // nothing and still end as done.
        for (const QString &key : keys) {
            const TySpDeviceInfo record = config ? config->getDeviceInfo(key) : TySpDeviceInfo();
            if (record && !m_mp4.GetFileName(record->GetDeviceChannel()).isEmpty())
                return true;
        }
        qCWarning(lcSession, "[CPDIClipStream::Begin] ERROR - no channel to export");
        return false;
    }
    if (mode != kModeNative && mode != kModeDevice)
        return true;
    m_cancelled = false;
    {
        std::lock_guard<std::mutex> progress(m_progressMutex);
        m_lastProgress = GetEffectiveStart();
    }
    QList<QPair<int, QString>> channels;
    for (const QString &key : keys) {
        const TySpDeviceInfo record = config ? config->getDeviceInfo(key) : TySpDeviceInfo();
        if (!record)
            continue;
        const int channel = record->GetDeviceChannel();
        // A fisheye channel passes its lens model in place of its name: channel 3 with model X
        // becomes "3|fisheyelens:X".
        if (record->IsSupportFisheye())
            channels.append({channel, QStringLiteral("%1|fisheyelens:%2").arg(channel).arg(record->GetFisheyeLensModel())});
        else
            channels.append({channel, record->GetDeviceName(true)});
    }
    m_native.SetChannels(channels);
    m_native.SetStartTime(GetEffectiveStart());
    m_native.SetEndTime(GetEffectiveEnd());
    m_native.SetPassword(m_password);
    // The plug-in writes a device-side export to the path itself: a writer
    // of ours opened there would overwrite it, and remove it at the end.
    if (mode == kModeDevice)
        return true;
    m_native.Prepare();
    if (!m_native.OpenOutput(m_filePath)) {
        m_native.Stop();
        return false;
    }
    return true;
}

// In device mode there is no writer here to stop, and m_cancelled keeps its value.
void CPDIClipStream::StopUnlessPrepared()
{
    if (GetMode() != kModeDevice)
        Stop();
}

// Waits for a frame being written, then sets the flag, so no later packet reaches a closed writer.
// The mutex is not recursive: code that already holds it must call StopLocked instead.
void CPDIClipStream::Stop()
{
    std::lock_guard<std::mutex> lock(m_writerMutex);
    m_cancelled = true;
    StopLocked();
}

void CPDIClipStream::StopLocked()
{
    switch (GetMode()) {
    case kModeNative:
        m_native.Stop();
        break;
    case kModeMp4:
        m_mp4.Close();
        break;
    default:
        break;
    }
}

void CPDIClipStream::Fail(const char *why)
{
    qCWarning(lcSession, "[CPDIClipStream] ERROR - %s", why);
    // The exchange lets only the first writer failure of a run post. The first value is the
    // address of the CMessageSender base, which can differ from this under multiple inheritance,
    // so a receiver must cast it back to that same type.
    if (!m_failed.exchange(true))
        Post(kMsgFailed, reinterpret_cast<intptr_t>(static_cast<CMessageSender *>(this)),
             reinterpret_cast<intptr_t>(this), false);
}

bool CPDIClipStream::WriteLocked(const STREAM_FRAME &frame)
{
    switch (GetMode()) {
    case kModeNative:
        m_native.PushFrame(frame);
        return !m_native.HasFailed();
    case kModeMp4:
        // A channel the export did not ask for has no writer: its packets are not ours to write.
        if (frame.mediaType != STREAM_MEDIA_END && m_mp4.GetFileName(frame.channel).isEmpty())
            return true;
        // The end marker is not written to an MP4 file and counts as success; Stop closes the
        // files.
        return frame.mediaType == STREAM_MEDIA_END || m_mp4.Write(frame) >= 0;
    default:
        return true;
    }
}

void CPDIClipStream::OnStreamData(_PDISTREAMDATA *record)
{
    if (!PDIHasFullRecord<_PDISTREAMDATA>(record) || !record->data || record->dataLength <= 0)
        return;
    // A frame stamped 7200 with the flag at 1 becomes 3600, on the same clock as the effective
    // start and end.
    const std::int64_t seconds = record->captureTime - (record->captureDst == 1 ? kDstHourSecs : 0);
    STREAM_FRAME frame;
    if (!FillWriterFrame(frame, *record, seconds))
        return;
    bool failed = false;
    {
        std::lock_guard<std::mutex> lock(m_writerMutex);
        if (m_cancelled || GetMode() == kModeDevice)
            return;
        if (!WriteLocked(frame)) {
            // Nothing more is written to a file that cannot be written.
            m_cancelled = true;
            StopLocked();
            failed = true;
        }
    }
    // Reported once the mutex is released, so that Post does not hold up Stop or the next packet.
    if (failed) {
        Fail("write failed");
        return;
    }
    // A frame whose year is not past 1970 is still written but does not move the progress.
    if (frame.year > 1970)
        UpdateProgress(QDateTime::fromMSecsSinceEpoch(StreamFrameMs(frame), Qt::UTC), false);
}

void CPDIClipStream::UpdateProgress(const QDateTime &time, bool atEnd)
{
    std::lock_guard<std::mutex> lock(m_progressMutex);
    if (atEnd) {
        // The device's end: the whole range is done, whatever the frames said.
        Post(kMsgProgress, reinterpret_cast<intptr_t>(this), 100, true);
        return;
    }
    // A frame older than the last one counted, from another channel for example, must not pull the
    // percentage back.
    if (time < m_lastProgress)
        return;
    m_lastProgress = time;
    const QDateTime start = GetEffectiveStart();
    const qint64 total = start.secsTo(GetEffectiveEnd());
    // An empty range has no share to give before its end.
    if (total <= 0)
        return;
    // For a range of 10:00 to 10:10, a frame at 10:03 gives 180 * 100 / 600 = 30. A negative
    // distance is raised to 0 before the unsigned cast, where it would wrap to a huge number; a
    // frame past the end gives 100.
    const quint64 percent = qMin<quint64>(100, quint64(qMax<qint64>(0, start.secsTo(time))) * 100 / quint64(total));
    Post(kMsgProgress, reinterpret_cast<intptr_t>(this), intptr_t(percent), true);
}

// Has to run before Stop, which sets m_cancelled: after it this would return with neither the end
// frame nor the final 100 percent.
void CPDIClipStream::WriteEndFrame()
{
    STREAM_FRAME end = MakeStreamFrame();
    end.mediaType = STREAM_MEDIA_END;
    const QDateTime effectiveEnd = GetEffectiveEnd();
    SetStreamFrameTime(end, effectiveEnd.toSecsSinceEpoch(), 0);
    {
        std::lock_guard<std::mutex> lock(m_writerMutex);
        if (m_cancelled)
            return;
        // The native writer keeps its file only once it has seen the end.
        if (GetMode() == kModeNative)
            m_native.PushFrame(end);
    }
    UpdateProgress(effectiveEnd, true);
}

void CPDIClipStream::OnNotify(_PDINOTIFYMSG *record)
{
    if (!PDIHasFullRecord<_PDINOTIFYMSG>(record))
        return;
    switch (record->code) {
    case kNotifyFailed:
        Post(kMsgFailed, reinterpret_cast<intptr_t>(static_cast<CMessageSender *>(this)),
             reinterpret_cast<intptr_t>(this), false);
        break;
    case kNotifyEnded: {
        bool cancelled;
        {
            std::lock_guard<std::mutex> lock(m_writerMutex);
            // Read before the Stop below sets the same flag; read later, a finished clip would
            // look cancelled.
            cancelled = m_cancelled;
        }
        if (GetMode() != kModeDevice) {
            WriteEndFrame();
            Stop();
        }
        // Tested before cancelled: a failed write sets that flag too and would otherwise be
        // reported again, as stopped.
        if (m_failed.load())
            break;  // reported already
        if (cancelled && GetMode() != kModeDevice) {
            // A clip stopped here is not a finished one.
            Post(kMsgStopped, reinterpret_cast<intptr_t>(this), 0, true);
            break;
        }
        // Looked at after Stop, so that a failure while finishing the bundle counts as well.
        if (GetMode() == kModeNative && m_native.HasFailed()) {
            Fail("the native export could not be finished");
            break;
        }
        Post(kMsgEnded, reinterpret_cast<intptr_t>(this), 0, true);
        break;
    }
    case kNotifyProgress:
        Post(kMsgProgress, reinterpret_cast<intptr_t>(this), record->value, true);
        break;
    case kNotifySize: {
        // The size comes as a 64-bit block of the plug-in's, valid during the call.
        std::int64_t size = record->value;
        // Without a payload, value itself is taken as the size.
        if (record->payload)
            std::memcpy(&size, reinterpret_cast<const void *>(record->payload), sizeof size);
        Post(kMsgSize, reinterpret_cast<intptr_t>(this), intptr_t(size), true);
        break;
    }
    default:
        break;
    }
}
