/*
 * Runs search and playback on a DVR: requests go out through m_ui, and replies and frames return
 * through the static callbacks that Connect installs. HandleCommandReply stores calendar, overlap,
 * day and minute replies in tables under m_tableMutex, from which FillRecordStatus and
 * GetOverlappedInfo copy; range and map replies go straight to the host as notifications. Opened
 * channels are collected in the session's mask, which plays and steps send to the DVR. A play
 * starts at a pending seek if there is one, else at the resume time, which follows the video
 * frames; m_timeMutex guards both.
 */
#include "devport3search.h"

#include "devport3exportsize.h"
#include "devport3log.h"
#include "devport3searchlists.h"
#include "liveframes.h"

#include <common/lockedcopy.h>
#include <common/serialization.h>
#include <devport3/pwt/pwtprotocol.h>
#include <pdi/pdiparams.h>
#include <pdi/pdirecordmaps.h>

#include <QDate>
#include <QDebug>
#include <QTime>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace devport3 {

namespace {

// The host's notification codes this object sends.
constexpr int kNotifyStreamOpened = 3;
constexpr int kNotifyStreamClosed = 4;
constexpr int kNotifyStreamSwitched = 60;

constexpr int kPlaybackStream = 2;
constexpr int kMediaVideo = 1;
constexpr int kMediaAudio = 2;
constexpr int kMediaPicture = 32;
constexpr uint32_t kAudioPrefix = 4;

// The record-range reply: two broken-down times (seconds, minutes, hours,
// day, month from 0, year from 1900), at 4 and at 48.
constexpr size_t kRangeStart = 4;
constexpr size_t kRangeEnd = 48;
// The second time ends at 48 + 6 * 4 = 72, so a reply below 72 bytes cannot hold both.
constexpr size_t kRangeReplyNeeds = kRangeEnd + 6 * 4;
// Caps the count that a reply claims: 31 ids of 4 bytes take bytes 4 to 127 of the overlap table.
constexpr int kMaxOverlapIds = 31;

// Bytes per channel in a map reply. A minute block holds two rows of 1440 four-byte words, 2 *
// 1440 * 4 = 11520, and OnRecordMap finds the second row at word kMinutesPerDay.
constexpr size_t kMinuteBlock = 11520;
constexpr size_t kHalfHourBlock = 5952;
constexpr size_t kDayBlock = 744;

bool SecondStreamFor(int type, int layout)
{
    // Type 0 rules the second stream out and type 1 demands it. Any other type leaves it to the
    // layout: type 2 gives false for layouts 1 to 4 and true for layout 9.
    if (type == 0)
        return false;
    return type == 1 || layout < 1 || layout > 4;
}

// The fields of a date-time as the DVR reads them (wall clock, whatever the
// time's zone).
pwt::DateTime Fields(const QDateTime &t)
{
    return pwt::ToDateTime(t);
}

// The wall clock of t, labelled UTC, so no zone rule moves it.
QDateTime WallClock(const QDateTime &t)
{
    // 14:30 at +09:00 becomes 14:30 UTC, not 05:30.
    return t.isValid() ? QDateTime(t.date(), t.time(), Qt::UTC) : QDateTime();
}

QString Text(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// One broken-down time of the range reply, as UTC; null when it makes no date.
QDateTime BrokenDownTime(const uint8_t *p, size_t offset)
{
    const int second = int(pwt::U32(p, offset));
    const int minute = int(pwt::U32(p, offset + 4));
    const int hour = int(pwt::U32(p, offset + 8));
    const int day = int(pwt::U32(p, offset + 12));
    const int month = int(pwt::U32(p, offset + 16));
    const int year = int(pwt::U32(p, offset + 20));
    // Tested before the additions below: a word above 2^31 - 1 arrives here as a negative number,
    // and a huge year would overflow at + 1900.
    if (year < 0 || year > 20000 || month < 0 || month > 11)
        return QDateTime();
    // Year 124 and month 1 make February 2024. Days, hours, minutes and seconds out of range are
    // left to the isValid tests.
    const QDate date(year + 1900, month + 1, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

// The table is written over its whole size, so nothing of an earlier reply stays behind: with size
// 8 and length 5, five bytes are copied and three zeroed. A longer reply is cut at size, and null
// data leaves zeros. The callers hold m_tableMutex.
void CopyTable(uint8_t *table, size_t size, const void *data, size_t length)
{
    // A shorter reply fills what it holds; the rest of the table is zero.
    const size_t n = data ? std::min(size, length) : 0;
    // memcpy must not be given a null source, even for zero bytes.
    if (n)
        std::memcpy(table, data, n);
    std::memset(table + n, 0, size - n);
}

} // namespace

CPDISearch::CPDISearch(Clock clock)
    : m_clock(std::move(clock)), m_ui(std::make_unique<CPwtSearchUIThread>()),
      m_minuteTable(new uint8_t[kMinuteTableSize]())
{
    // Calling an empty std::function throws, so without a clock the system time in milliseconds is
    // used.
    if (!m_clock)
        m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    m_session = m_ui->GetCmdManager();
    // Only the owner is registered for now; the callbacks stay null until Connect sets them.
    m_session->SetStreamCallback(nullptr, static_cast<IPwtSearchOwner *>(this));
    m_session->SetNotifyCallback(nullptr, static_cast<IPwtSearchOwner *>(this));
    Attach();
}

CPDISearch::~CPDISearch()
{
    // Withdraw uses both m_session and m_ui, so Detach has to come before they are let go.
    Detach();
    m_session.reset();
    m_ui.reset();
    qCDebug(lcDevport3).noquote() << "~CPDISearch";
}

void CPDISearch::Withdraw()
{
    // The channels are given up while the link is still there to carry the request. Unlike
    // Disconnect, this also clears the owner, because the object itself is going away.
    m_session->SetChannelMask(0);
    m_ui->ChangeChannels(0);
    m_ui->Disconnect();
    m_session->SetNotifyCallback(nullptr, nullptr);
    m_session->SetStreamCallback(nullptr, nullptr);
}

// --- session and streams ---

bool CPDISearch::Connect(const QString &xml)
{
    CPDISearchConnParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return false;
    auto *owner = static_cast<IPwtSearchOwner *>(this);
    // Set before the session starts, so that no frame or reply can arrive ahead of its handler.
    // Disconnect takes both callbacks out again, which is why they are set on each connection.
    m_session->SetStreamCallback(&CPDISearch::OnIdisFrameLoaded, owner);
    m_session->SetNotifyCallback(&CPDISearch::OnCommandReply, owner);
    Attach();
    // The session logs in on the pool; IsConnected tells when it is ready.
    return m_ui->Connect(param.GetAddress(), uint16_t(param.GetStreamPort()), param.GetUser().toUtf8(),
                         param.GetPassword().toUtf8(), uint32_t(param.GetOemCode()));
}

void CPDISearch::Disconnect()
{
    // The mask is emptied and the DVR told before the link closes. The callbacks go last and the
    // owner stays registered, so the object can be connected again.
    m_session->SetChannelMask(0);
    m_ui->ChangeChannels(0);
    m_ui->Disconnect();
    auto *owner = static_cast<IPwtSearchOwner *>(this);
    m_session->SetNotifyCallback(nullptr, owner);
    m_session->SetStreamCallback(nullptr, owner);
}

bool CPDISearch::IsConnected()
{
    return m_session->IsReady();
}

bool CPDISearch::GetEventCount(const QString &xml, int *count)
{
    // The namespace is needed: inside the class the plain name would find this method, not the
    // free function. The same holds for the other list queries and GetThumbnail below.
    return devport3::GetEventCount(*m_ui, xml, count);
}

bool CPDISearch::GetEvents(const QString &xml, QString *text)
{
    return devport3::GetEvents(*m_ui, xml, text);
}

bool CPDISearch::GetPosEventCount(const QString &xml, int *count)
{
    return devport3::GetPosEventCount(*m_ui, xml, count);
}

bool CPDISearch::GetPosEvents(const QString &xml, QString *text)
{
    return devport3::GetPosEvents(*m_ui, xml, text);
}

bool CPDISearch::GetVAEventCount(const QString &xml, int *count)
{
    return devport3::GetVAEventCount(*m_ui, xml, count);
}

bool CPDISearch::GetVAEvents(const QString &xml, QString *text)
{
    return devport3::GetVAEvents(*m_ui, xml, text);
}

bool CPDISearch::GetThumbnail(int channel, const QDateTime &time, int a, int b, int c)
{
    return devport3::GetThumbnail(*m_ui, channel, time, a, b, c);
}

long long CPDISearch::CalcExportDataSize(const QString &xml)
{
    devport3::ExportSizeRange range;
    // Without a login or a readable range nothing is sent, no notification follows and
    // m_exportSize keeps its old value.
    if (!IsConnected() || !devport3::ReadExportSizeRange(xml, &range))
        return 0;
    {
        // The lock covers the clearing alone. Holding it over the blocking exchange below would
        // stall the reply handler, which fills the tables under the same mutex.
        std::lock_guard<std::mutex> lock(m_tableMutex);
        std::memset(m_overlapTable, 0, sizeof m_overlapTable);
    }
    // On this thread, before the export returns; the DVR the session
    // connected to, over a connection of the exchange's own.
    devport3::CalcExportDataSize(devport3::ExportSizeLoginOf(*m_session), range, &m_exportSize, [this](int64_t *size) {
        // The host receives the address of a member, so the pointer stays good after the call for
        // as long as this object lives.
        NotifyCode(GetHandle(), devport3::kNotifyExportSize, reinterpret_cast<intptr_t>(size), 0);
    });
    // 0 is returned on success as well; the size reaches the host through the notification.
    return 0;
}

bool CPDISearch::OpenStream(const QString &xml)
{
    CPDISearchStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || param.GetStreamDataType() == 0)
        return false;
    if ((param.GetStreamDataType() & 1) && param.GetChannel() >= 0) {
        // Sent with the next play, seek or step.
        m_session->SetChannelMask(m_session->GetChannelMask() | pwt::ChannelBit(param.GetChannel()));
        // Sent as soon as the mask is updated, before the DVR has been asked for the channel. A
        // type without bit 0 or a negative channel skips both steps and still returns true.
        NotifyStreamParam(GetHandle(), kNotifyStreamOpened, param.GetChannel(), param.GetStreamDataType());
    }
    return true;
}

void CPDISearch::CloseStream(const QString &xml)
{
    CPDISearchStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || param.GetStreamDataType() != -1)
        return;
    // Unlike opening, closing is passed to the DVR at once. The host is notified whether or not
    // the channel was open.
    const uint32_t mask = m_session->GetChannelMask() & ~pwt::ChannelBit(param.GetChannel());
    m_session->SetChannelMask(mask);
    m_ui->ChangeChannels(mask);
    NotifyStreamParam(GetHandle(), kNotifyStreamClosed, param.GetChannel(), -1);
}

void CPDISearch::CloseStreamAll(const QString &xml)
{
    CPDISearchStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || param.GetStreamDataType() != -1)
        return;
    // Kept because the next line wipes the mask, and the loop needs to know which channels to
    // report. By the first notification all channels are already closed.
    const uint32_t was = m_session->GetChannelMask();
    m_session->SetChannelMask(0);
    m_ui->ChangeChannels(0);
    for (int channel = 0; channel < 32; ++channel) {
        if (was & pwt::ChannelBit(channel))
            NotifyStreamParam(GetHandle(), kNotifyStreamClosed, channel, -1);
    }
}

bool CPDISearch::IsStreamOpened(const QString &xml)
{
    CPDISearchStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || !(param.GetStreamDataType() & 1))
        return false;
    return (m_session->GetChannelMask() & pwt::ChannelBit(param.GetChannel())) != 0;
}

void CPDISearch::SetChannelChange(const std::list<int> &channels)
{
    // Replaces the whole mask, where SetChannelEnable and SetChannelDisable change one bit. None
    // of the three sends anything: the next play or step passes the mask on.
    m_session->SetChannelMask(CPwtSearchUIThread::ChannelMask(QList<int>(channels.begin(), channels.end())));
}

int CPDISearch::SetChannelEnable(int channel)
{
    m_session->SetChannelMask(m_session->GetChannelMask() | pwt::ChannelBit(channel));
    return 1;
}

int CPDISearch::SetChannelDisable(int channel)
{
    m_session->SetChannelMask(m_session->GetChannelMask() & ~pwt::ChannelBit(channel));
    return 1;
}

void CPDISearch::SetADUPLoginInfo(const QString &user, const QString &password)
{
    m_session->SetADUPLoginInfo(user.toUtf8(), password.toUtf8());
}

// --- stream choice ---

void CPDISearch::SetSecondStreamNotifying(bool on)
{
    // exchange sets the flag and yields the old value in one step, so of two threads setting the
    // same new value only one sends the notification.
    if (m_secondStream.exchange(on) != on)
        NotifyCode(GetHandle(), kNotifyStreamSwitched, 0, 0);
}

bool CPDISearch::SetStreamType(int type)
{
    // Without dual recording there is no stream to choose, so the request is accepted but not even
    // stored.
    if (!m_session->IsDualRecording() || type == m_streamType.load())
        return true;
    m_streamType.store(type);
    const int layout = m_viewLayout.load();
    // Type 2 follows the layout: 1 to 4 give the first stream, others, such as 9, the second. For
    // the remaining types the layout is not looked at, and any type but 0 means the second stream.
    SetSecondStreamNotifying(type == 2 ? layout < 1 || layout > 4 : type != 0);
    return true;
}

bool CPDISearch::SetViewLayout(int layout)
{
    if (!m_session->IsDualRecording())
        return true;
    // The layout matters only under type 2. For other types it is just stored, so that a later
    // SetStreamType(2) decides by the current layout.
    if (m_streamType.load() != 2) {
        m_viewLayout.store(layout);
        return true;
    }
    if (layout == m_viewLayout.load())
        return true;
    m_viewLayout.store(layout);
    SetSecondStreamNotifying(layout < 1 || layout > 4);
    return true;
}

// --- playback ---

QDateTime CPDISearch::GetResumeTime() const
{
    // The frame callback writes this time while the host may be reading it, hence the copy under
    // the lock.
    return PDICOMMON::LockedCopy(m_timeMutex, m_resumeTime);
}

pwt::DateTime CPDISearch::StartTime(const char *label)
{
    QDateTime start;
    {
        std::lock_guard<std::mutex> lock(m_timeMutex);
        // A seek is used up by the first play that follows it. Seek to 10:00 and play: playback
        // starts at 10:00. Stop and play again: it starts at the resume time, which the frames
        // have moved on since.
        if (m_seekPending) {
            m_seekPending = false;
            start = m_seekTime;
        } else {
            start = m_resumeTime;
        }
    }
    qCDebug(lcDevport3).noquote() << label << Text(start);
    return Fields(start);
}

void CPDISearch::DoPlayback(const QString &xml)
{
    CPDISearchPlaybackParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return;
    // The quality and the stream flag are stored directly, without the switch notification that
    // SetStreamType sends, as the play that follows starts with them.
    m_streamType.store(param.GetStreamQuality());
    m_secondStream.store(SecondStreamFor(param.GetStreamQuality(), m_viewLayout.load()));
    const QDateTime at = WallClock(param.GetPlaybackTime());

    switch (param.GetPlaybackType()) {
    case PDI_PLAYBACK_STOP: {
        qCDebug(lcDevport3).noquote() << "---------- PDI_PLAYBACK_STOP ----------\n";
        // A stop that names no position reports nothing: the host stops
        // for its own reasons then.
        m_stopReported.store(!param.IsUseTime());
        // The same flag is asked here and on resume, so a session that was paused is continued
        // with kPlayOrvalite and one that was stopped with kPlay.
        if (m_session->IsPlayPause())
            m_ui->SendControlAndWait(CPwtSearchCmdManager::kPause, param.IsUseTime());
        else
            m_ui->SendControl(CPwtSearchCmdManager::kStop);
        // After a forward play, a stop with IsUseTime false moves the resume time to the time in
        // the request. After a backward play the time of the last video frame stands.
        if (!param.IsUseTime() && m_playingForward.load()) {
            {
                std::lock_guard<std::mutex> lock(m_timeMutex);
                m_resumeTime = at;
            }
            qCDebug(lcDevport3).noquote() << "Resume Time :" << Text(at);
        }
        break;
    }
    case PDI_PLAYBACK_FORWARD_PLAY: {
        qCDebug(lcDevport3).noquote() << "---------- PDI_PLAYBACK_FORWARD_PLAY ----------\n";
        // A resume sends just the play control: speed, channels and overlap id stay as they were,
        // and a pending seek is left for the next full play.
        if (param.IsResume()) {
            m_ui->SendControl(m_session->IsPlayPause() ? CPwtSearchCmdManager::kPlayOrvalite
                                                       : CPwtSearchCmdManager::kPlay);
            break;
        }
        const pwt::DateTime start = StartTime("PDI_PLAYBACK_FORWARD_PLAY Time");
        m_playingForward.store(true);
        m_session->SetSpeed(param.GetSpeed());
        m_currentOverlapId.store(param.GetOverlapID());
        // The mask was only stored by OpenStream and the enable calls, so it has to reach the DVR
        // before playback starts. The speed is applied once the play has been requested.
        m_ui->ChangeChannels(m_session->GetChannelMask());
        m_ui->StartPlayback(start, m_currentOverlapId.load());
        m_ui->ApplyForwardSpeed();
        break;
    }
    case PDI_PLAYBACK_BACKWARD_PLAY: {
        qCDebug(lcDevport3).noquote() << "---------- PDI_PLAYBACK_BACKWARD_PLAY ----------\n";
        const pwt::DateTime start = StartTime("PDI_PLAYBACK_BACKWARD_PLAY Time");
        // Besides the speed call at the end, this is what differs from a forward play: a later
        // stop reads the flag and then leaves the resume time alone.
        m_playingForward.store(false);
        m_session->SetSpeed(param.GetSpeed());
        m_currentOverlapId.store(param.GetOverlapID());
        m_ui->ChangeChannels(m_session->GetChannelMask());
        m_ui->StartPlayback(start, m_currentOverlapId.load());
        m_ui->ApplyBackwardSpeed();
        break;
    }
    case PDI_PLAYBACK_NEXT_STEP:
        // Sends channels opened since the last play, so that the step shows them. A pending seek
        // is not consumed by a step.
        m_ui->ChangeChannels(m_session->GetChannelMask());
        m_ui->SendControl(CPwtSearchCmdManager::kStepForward);
        break;
    case PDI_PLAYBACK_PREVIOUS_STEP:
        m_ui->ChangeChannels(m_session->GetChannelMask());
        m_ui->SendControl(CPwtSearchCmdManager::kStepBackward);
        break;
    case PDI_PLAYBACK_SEEK_FIRST:
    case PDI_PLAYBACK_SEEK_LAST: qCDebug(lcDevport3).noquote() << "Not Supperted\n"; break;
    case PDI_PLAYBACK_SEEK: {
        qCDebug(lcDevport3).noquote() << "PDI_PLAYBACK_SEEK\n";
        {
            // While playing, a seek is merely remembered here; StartTime hands it to the next
            // play.
            std::lock_guard<std::mutex> lock(m_timeMutex);
            m_seekTime = at;
            m_seekPending = true;
        }
        if (param.IsStop()) {
            // Stopped: one picture at the new position.
            qCDebug(lcDevport3).noquote() << "Seek Time :" << Text(at);
            // The preview does not clear m_seekPending, so a play after it still starts at this
            // position.
            m_currentOverlapId.store(param.GetOverlapID());
            m_ui->RequestChannelPreview(Fields(at), m_currentOverlapId.load());
        }
        break;
    }
    default: break;
    }
}

// --- frames ---

bool CPDISearch::FrameToStream(const _PWTFRAMEDATA &frame, bool syncPlayback, Devport3Frame &out,
                               QDateTime *videoTime)
{
    // Cleared first, so that fields a branch leaves alone, such as the codec of an unknown type,
    // do not keep values of an earlier frame. The result points into itself (mediaHeader) and into
    // the frame's payload, so it must neither be copied elsewhere nor outlive the frame.
    out = Devport3Frame{};
    _PDISTREAMDATA &data = out.data;
    data.streamId = kPlaybackStream;
    const uint32_t kind = pwt::U32(frame.header, 8);
    if (kind == pwt::kKindVideo || kind == pwt::kKindPlayVideo) {
        if (!frame.payload)
            return false;
        const uint8_t *v = frame.video;
        _PDIDATAVIDEO &video = out.video;
        video.width = int32_t(pwt::U32(v, 24));
        video.height = int32_t(pwt::U32(v, 28));
        // An unknown codec byte is logged and the frame still goes out, with the codec at its
        // default; an unknown picture type below is treated the same way.
        const uint8_t codec = v[63];
        if (codec == 0x40)
            video.codec = 3;
        else if (codec == 0x41)
            video.codec = 4;
        else
            qCDebug(lcDevport3, "[CPDILive::OnIdisFrameLoaded] INFO - Unknown Decoder Type\n");
        const uint32_t picture = pwt::U32(v, 4);
        if (picture == 0)
            video.frameType = 1;
        else if (picture == 1)
            video.frameType = 2;
        else
            qCDebug(lcDevport3, "[CPDILive::OnIdisFrameLoaded] INFO - Unknown Frame Type\n");
        // A frame of this kind goes out as a picture: its flags are not read, it is not marked for
        // synchronous playback and it does not move the resume time.
        const bool single = kind == pwt::kKindPlayVideo;
        if (!single) {
            const uint32_t flags = pwt::U32(v, 32);
            // With bit 1 set, the flags' second byte moves to the high byte and the low byte
            // becomes 1: 0x0302 gives 0x0301. Otherwise bit 2 alone is passed on, so 4 gives 1.
            if (flags & 2)
                video.reserved1 = int16_t(uint16_t(1u | ((flags >> 8) & 0xFFu) << 8));
            else
                video.reserved2 = uint8_t((flags >> 2) & 1);
        }
        data.mediaType = single ? kMediaPicture : kMediaVideo;
        data.channel = int32_t(pwt::U32(v, 20));
        // No copy is made. The cast is there because the stream record takes a non-const pointer.
        data.data = const_cast<unsigned char *>(frame.payload);
        data.dataLength = int32_t(pwt::U32(v, 0));
        data.mediaHeader = &video;
        // The DVR's wall clock, taken as UTC.
        const QDate date(2000 + v[44], v[45], v[46]);
        const QTime time(v[47], v[60], v[61]);
        // A date or time that does not exist sets the capture time to 0 but does not drop the
        // frame; it only keeps the frame from moving the resume time. A year byte of 24 stands for
        // 2024.
        const QDateTime at = date.isValid() && time.isValid() ? QDateTime(date, time, Qt::UTC) : QDateTime();
        data.captureTime = at.isValid() ? at.toSecsSinceEpoch() : 0;
        // A word of 250000 gives 250 ms.
        data.captureMs = uint16_t(pwt::U32(v, 52) / 1000);
        data.captureDst = 0;
        data.syncPlayback = !single && syncPlayback ? 1 : 0;
        // Still pictures are left out, so a preview fetched while stopped does not shift the place
        // where the next play starts.
        if (videoTime && !single && at.isValid())
            *videoTime = at;
        return true;
    }
    if (kind == pwt::kKindAudio || kind == pwt::kKindAudio2) {
        const uint8_t *a = frame.audio;
        const uint32_t length = pwt::U32(a, 0);
        // The samples follow a 4-byte descriptor.
        if (length < kAudioPrefix || !frame.payload)
            return false;
        const int32_t channel = int32_t(pwt::U32(a, 4));
        _PDIDATAAUDIO &audio = out.audio;
        audio.codec = kind == pwt::kKindAudio2 ? 2 : 0;
        audio.channels = channel;
        audio.rate = 8000;
        audio.clockRate = 8000;
        data.mediaType = kMediaAudio;
        data.channel = channel;
        // The length in the header counts the descriptor: 164 means 160 bytes of sound from offset
        // 4. The test above keeps the unsigned subtraction from wrapping for lengths below 4.
        data.data = const_cast<unsigned char *>(frame.payload) + kAudioPrefix;
        data.dataLength = int32_t(length - kAudioPrefix);
        // Audio brings its time as a ready count, where video has to build it from date fields.
        data.captureTime = qint64(pwt::U32(a, 8));
        data.captureMs = uint16_t(pwt::U32(a, 12) / 1000);
        data.mediaHeader = &audio;
        return true;
    }
    return false;
}

void CPDISearch::OnIdisFrameLoaded(_PWTFRAMEDATA *frame, void *owner)
{
    if (!frame || !owner)
        return;
    auto *self = static_cast<CPDISearch *>(static_cast<IPwtSearchOwner *>(owner));
    Devport3Frame out;
    QDateTime videoTime;
    if (!FrameToStream(*frame, self->m_syncPlayback.load(), out, &videoTime))
        return;
    // The lock ends before the host is called. The mutex is not recursive, so a handler that asks
    // for GetResumeTime or starts a play would otherwise block on its own thread.
    if (videoTime.isValid()) {
        std::lock_guard<std::mutex> lock(self->m_timeMutex);
        self->m_resumeTime = videoTime;
    }
    // An exception from the host's handler is stopped here and does not unwind into the session
    // that delivered the frame. For audio it is swallowed without a log line.
    try {
        self->NotifyStream(self->GetHandle(), &out.data);
    } catch (...) {
        if (out.data.mediaType != kMediaAudio)
            qCDebug(lcDevport3, "[CPDILive::OnIdisFrameLoaded] ERROR - Occur exception in callback.\n");
    }
}

// --- owner side ---

void CPDISearch::NotifyMessage(_PDINOTIFYMSG *msg)
{
    NotifyMesasge(GetHandle(), msg);
}

void CPDISearch::SetDstWindow(int64_t start, int64_t end)
{
    // Both values are seconds since the epoch, compared below with the DVR's wall-clock times
    // labelled UTC. They are stored one after the other, so a reader in between can see a new
    // start with an old end.
    m_dstOverlapStart.store(start);
    m_dstEnd.store(end);
}

void CPDISearch::ClearRequestDate()
{
    std::lock_guard<std::mutex> lock(m_dateMutex);
    std::fill(std::begin(m_cachedRequestDate), std::end(m_cachedRequestDate), 0);
}

// --- record status ---

QDateTime CPDISearch::RepeatedHour(int year) const
{
    // Month, day and hour at which daylight saving ends. A zero in one of them, or a date that
    // does not exist, gives a null time, which the callers take as no repeated hour.
    uint8_t end[3];
    m_session->GetDstEnd(end);
    if (!end[0] || !end[1] || !end[2])
        return QDateTime();
    const QDate date(year, end[0], end[1]);
    const QTime time(end[2], 0, 0);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    // The repeated hour is the one before the change: 11, 1 and 2 stand for 1 November at 02:00,
    // so the result is 01:00.
    return QDateTime(date, time, Qt::LocalTime).addSecs(-3600);
}

bool CPDISearch::GetRecordStatus(const QString &request, QString *reply)
{
    // The same object is request and answer: the reply is the request's text with the status
    // values added.
    CPDISearchRecStatusParam param;
    if (!CXmlSerializer::FromText(request, param) || !FillRecordStatus(param))
        return false;
    if (reply)
        *reply = CXmlSerializer::ToText(param);
    return true;
}

bool CPDISearch::FillRecordStatus(CPDISearchRecStatusParam &param)
{
    // For the other units the work is to send what is needed and then read the tables that
    // HandleCommandReply fills. The range and map units return no status; their answers reach the
    // host as notifications.
    if (param.GetStatusUnit() == 0)
        return false;
    const QDateTime requestTime = param.GetRequestTime();
    const pwt::DateTime at = Fields(requestTime);
    const int channel = param.GetChannel();
    // The tables hold 64 channels; any other number has no entries.
    const bool known = channel >= 0 && channel < kTableChannels;
    QList<quint16> status;

    switch (param.GetStatusUnit()) {
    case PDI_RECORD_STATUS_UNIT_MONTH: qCDebug(lcDevport3).noquote() << "PDI_RECORD_STATUS_UNIT_MONTH\n"; break;
    case PDI_RECORD_STATUS_UNIT_DAY: {
        qCDebug(lcDevport3).noquote() << "PDI_RECORD_STATUS_UNIT_DAY\n";
        // With IsRead set, the table already held is used and the DVR is not asked.
        if (!param.IsRead())
            m_ui->RequestCalendarInfo(at, 0, -1);
        uint8_t table[kCalendarTableSize];
        {
            std::lock_guard<std::mutex> lock(m_tableMutex);
            std::memcpy(table, m_calendarTable, sizeof table);
        }
        // The words are indexed by day number, so word 0 is skipped: day 1 is at byte 4, day 31 at
        // byte 124. Values other than 1 count as not recorded.
        for (int d = 1; d <= 31; ++d)
            status.append(pwt::U32(table, size_t(d) * 4) == 1 ? 1 : 0);
        // Puts the last hour request far in the past, so the next hour query asks the DVR again
        // and does not reuse tables of another day.
        m_lastHourRequest.store(0);
        break;
    }
    case PDI_RECORD_STATUS_UNIT_HOUR: {
        const qint64 now = m_clock();
        // Within the interval, repeated queries are served from the tables. Another overlap id
        // selects other recordings, so it asks at once.
        if (now - m_lastHourRequest.load() > kHourRequestIntervalMs
            || param.GetOverlapID() != m_currentOverlapId.load()) {
            qCDebug(lcDevport3).noquote() << "PDI_RECORD_STATUS_UNIT_HOUR\n";
            m_lastHourRequest.store(now);
            m_currentOverlapId.store(param.GetOverlapID());
            m_ui->RequestDayInfo(at, param.GetOverlapID());
            // This reply fills the minute table. The minute unit below sends no request of its own
            // and relies on an hour query having been made.
            m_ui->Request24HourInfo(at, param.GetOverlapID());
        }
        uint8_t table[kDayTableSize];
        {
            std::lock_guard<std::mutex> lock(m_tableMutex);
            std::memcpy(table, m_dayTable, sizeof table);
        }
        // A channel takes 48 bytes, of which the first 24 are read: channel 2 at 05:00 is byte 4 +
        // 2 * 48 + 5 = 105. The known test comes first and keeps other channel numbers from
        // indexing the table.
        for (int h = 0; h < 24; ++h)
            status.append(known && table[4 + size_t(channel) * 48 + size_t(h)] ? 1 : 0);
        break;
    }
    case PDI_RECORD_STATUS_UNIT_MINUTE: {
        // With 64 channels the entries alone reach 4 + 64 * 1440 = 92164 bytes, so this copy goes
        // on the heap, unlike the smaller ones above.
        std::unique_ptr<uint8_t[]> table(new uint8_t[kMinuteTableSize]);
        {
            std::lock_guard<std::mutex> lock(m_tableMutex);
            std::memcpy(table.get(), m_minuteTable.get(), kMinuteTableSize);
        }
        // An invalid time gives hour -1, which the test in the loop turns into sixty zeros.
        const int hour = requestTime.time().hour();
        // The minutes of the hour that the end of daylight saving repeats.
        const QDateTime repeated = RepeatedHour(requestTime.date().year());
        const bool mark = repeated.isValid() && repeated.date() == requestTime.date()
                          && repeated.time() == QTime(hour, 0, 0);
        for (int m = 0; m < 60; ++m) {
            // Channel 1 at 02:30 is byte 4 + (1 * 24 + 2) * 60 + 30 = 1594.
            const bool recorded = known && hour >= 0 && table[4 + (size_t(channel) * 24 + size_t(hour)) * 60 + size_t(m)];
            // Only recorded minutes carry the repeated-hour mark; the others stay 0 in that hour
            // too.
            status.append(recorded ? (mark ? kRepeatedHourMark : 1) : 0);
        }
        break;
    }
    // This unit and the three below just send the request; OnRecordRange and OnRecordMap report
    // the answers.
    case PDI_RECORD_STATUS_UNIT_START_END_RANGE: m_ui->RequestRecRange(); break;
    case PDI_RECORD_STATUS_UNIT_O2_1MIN: m_ui->RequestRecMinuteInfo(at, uint32_t(param.GetRange())); break;
    case PDI_RECORD_STATUS_UNIT_O2_30MIN: m_ui->RequestRecHourInfo(at, uint32_t(param.GetRange())); break;
    case PDI_RECORD_STATUS_UNIT_O2_1DAY: m_ui->RequestRec1DayInfo(at, uint32_t(param.GetRange())); break;
    default: break;
    }
    // The values are appended to what the request already carried, not put in its place.
    if (!status.isEmpty())
        param.SetStatus(param.GetStatus() + status);
    return true;
}

// --- overlapped sections ---

int CPDISearch::GetOverlappedInfo(const QString &request, QString *reply)
{
    CPDISearchOverlappedInfoParam param;
    if (!CXmlSerializer::FromText(request, param))
        return 0;
    const QDateTime local = param.GetPlaybackTime().toLocalTime();
    QList<int> ids = param.GetOverlappedIDs();
    // With the DST flag set the DVR is not asked: ids 1 and 2 are added when the time falls in the
    // repeated hour, for the two passes through it.
    if (param.IsDst()) {
        const QDateTime repeated = RepeatedHour(local.date().year());
        if (repeated.isValid() && repeated.date() == local.date()
            && repeated.time() == QTime(local.time().hour(), 0, 0))
            ids << 1 << 2;
    } else {
        {
            // Cleared before the request, so that sections of an earlier day cannot be taken for
            // this day's answer.
            std::lock_guard<std::mutex> lock(m_tableMutex);
            std::memset(m_overlapTable, 0, sizeof m_overlapTable);
        }
        pwt::DateTime day = Fields(local);
        // The sections are asked for by day, so the time of day is dropped. If the request fails,
        // 0 is returned and reply is left untouched.
        day.hour = day.minute = day.second = 0;
        if (!m_ui->RequestOverlapInfo(day, true))
            return 0;
        uint8_t table[kOverlapTableSize];
        {
            std::lock_guard<std::mutex> lock(m_tableMutex);
            std::memcpy(table, m_overlapTable, sizeof table);
        }
        // The count comes from the reply, so it is capped before it drives the loop: a claimed
        // 1000 reads 31 ids and stays inside the table.
        const uint32_t count = std::min<uint32_t>(pwt::U32(table, 0), kMaxOverlapIds);
        for (uint32_t i = 0; i < count; ++i)
            ids << int(pwt::U32(table, 4 + size_t(i) * 4));
    }
    param.SetOverlappedIDs(ids);
    const QString text = CXmlSerializer::ToText(param);
    if (reply)
        *reply = text;
    // The length is returned even when no reply string was given.
    return text.size();
}

bool CPDISearch::SelectOverlappedSection(const QString &xml)
{
    CPDISearchOverlappedInfoParam param;
    if (!CXmlSerializer::FromText(xml, param) || !m_session)
        return false;
    const QList<int> ids = param.GetOverlappedIDs();
    // Only the first id counts, and an empty list stands for 0. Id 1 switches the overlapped
    // section on; other ids switch it off.
    const int id = ids.isEmpty() ? 0 : ids.first();
    m_session->SetUseOverlappedSection(id == 1);
    qCDebug(lcDevport3).noquote() << "Select OverlapID : " << id;
    return true;
}

// --- replies ---

void CPDISearch::OnCommandReply(void *data, int command, void *owner)
{
    if (!owner)
        return;
    auto *self = static_cast<CPDISearch *>(static_cast<IPwtSearchOwner *>(owner));
    // The callback brings no length, so it is derived from the command. The size checks in the
    // handlers below rest on that value.
    self->HandleCommandReply(data, CPwtSearchCmdManager::ReplyPayloadLength(command), command);
}

void CPDISearch::HandleCommandReply(void *data, size_t length, int command)
{
    if (!data)
        return;
    // Table replies are copied under m_tableMutex. Range and map replies are handled without it
    // because they call the host, which may query the tables from its handler.
    switch (command) {
    case CPwtSearchCmdManager::kCalendar: {
        qCDebug(lcDevport3).noquote() << "PWT_DVR_CTL_CMD_CALINFO_GET\n";
        std::lock_guard<std::mutex> lock(m_tableMutex);
        CopyTable(m_calendarTable, kCalendarTableSize, data, length);
        break;
    }
    case CPwtSearchCmdManager::kOverlap: {
        qCDebug(lcDevport3).noquote() << "PWT_DVR_CTL_CMD_OVERLAPINFO_GET\n";
        std::lock_guard<std::mutex> lock(m_tableMutex);
        CopyTable(m_overlapTable, kOverlapTableSize, data, length);
        break;
    }
    case CPwtSearchCmdManager::kDayInfo: {
        qCDebug(lcDevport3).noquote() << "PWT_DVR_CTL_CMD_DAYINFO_GET\n";
        std::lock_guard<std::mutex> lock(m_tableMutex);
        CopyTable(m_dayTable, kDayTableSize, data, length);
        break;
    }
    case CPwtSearchCmdManager::kHourInfo24: {
        qCDebug(lcDevport3).noquote() << "PWT_DVR_CTL_CMD_24HOURINFO_GET\n";
        {
            std::lock_guard<std::mutex> lock(m_tableMutex);
            CopyTable(m_minuteTable.get(), kMinuteTableSize, data, length);
        }
        if (length >= 4)
            qCDebug(lcDevport3).noquote() << "RECORD_STATUS_MIN Size ="
                                          << pwt::U32(static_cast<const uint8_t *>(data), 0);
        break;
    }
    case CPwtSearchCmdManager::kRecRange:
        qCDebug(lcDevport3).noquote() << "PWT_DVR_CTL_CMD_O2_REC_RANGE";
        OnRecordRange(static_cast<const uint8_t *>(data), length);
        break;
    case CPwtSearchCmdManager::kRecMinute:
    case CPwtSearchCmdManager::kRecHour:
    case CPwtSearchCmdManager::kRec1Day: OnRecordMap(command, data, length); break;
    default: break;
    }
}

void CPDISearch::OnRecordRange(const uint8_t *payload, size_t length)
{
    // A reply too short for both times is dropped whole, and the host gets no notification.
    if (length < kRangeReplyNeeds)
        return;
    RecordRangeTimes times;
    times.first = BrokenDownTime(payload, kRangeStart);
    times.last = BrokenDownTime(payload, kRangeEnd);
    // Recordings that end before the clock went back hold no repeated hour.
    if (m_dstOverlap.load() && times.last.isValid() && m_dstEnd.load() > times.last.toSecsSinceEpoch())
        m_dstOverlap.store(false);
    // The local clock reading is relabelled UTC without conversion, so that it compares with the
    // DVR's times, which are wall-clock values labelled the same way.
    const QDateTime now = QDateTime::currentDateTime();
    times.now = QDateTime(now.date(), now.time(), Qt::UTC);
    times.unused[0] = QDateTime::fromSecsSinceEpoch(m_dstOverlapStart.load(), Qt::UTC);
    times.unused[1] = QDateTime::fromSecsSinceEpoch(m_dstEnd.load(), Qt::UTC);
    // The record lives on this stack, so the host has to copy what it needs during the call.
    NotifyCode(GetHandle(), PDI_NOTIFY_RECORD_RANGE, reinterpret_cast<intptr_t>(&times), 0);
}

void CPDISearch::OnRecordMap(int command, const void *data, size_t length)
{
    // For the map commands data is not the reply itself but a record that pairs the payload with
    // the time and range that were asked for.
    const auto *request = static_cast<const PwtRecordMapRequest *>(data);
    const size_t block = command == CPwtSearchCmdManager::kRecMinute ? kMinuteBlock
                         : command == CPwtSearchCmdManager::kRecHour ? kHalfHourBlock
                                                                     : kDayBlock;
    // The reply must hold its 4 leading bytes and a full block per channel; the copies below rely
    // on this and test nothing themselves.
    if (!request->payload || length < 4 + kMapChannels * block)
        return;
    const uint8_t *blocks = request->payload + 4;
    // A channel's count words from its index on, as they stand in the reply
    // (one move per row, not a read per cell).
    auto copyWords = [&](int32_t *to, int channel, int index, int count) {
        // In a minute map, channel 2's second row starts at 2 * 11520 + 1440 * 4 = 28800 bytes.
        std::memcpy(to, blocks + size_t(channel) * block + size_t(index) * 4, size_t(count) * 4);
    };
    const int64_t start = request->requestTime;
    const int64_t span = int64_t(request->range);

    if (command == CPwtSearchCmdManager::kRecMinute) {
        MinuteRecordMap map;
        map.start = start;
        map.hours = span;
        // The minutes of the repeated hour inside this reply's period, at
        // most one day of them.
        int from = 0;
        int to = 0;
        // Read once for the whole reply, because OnRecordRange may clear the flag meanwhile and
        // the channels would then be treated differently.
        const bool dst = m_dstOverlap.load();
        if (dst) {
            // Wide arithmetic: no start, span or window overflows it.
            typedef __int128 Wide;
            auto minute = [](Wide seconds) { return int(std::clamp<Wide>(seconds / 60, 0, kMinutesPerDay)); };
            const Wide end = Wide(start) + Wide(span) * 3600;
            const Wide overlapStart = m_dstOverlapStart.load();
            const Wide dstEnd = m_dstEnd.load();
            // Minutes are counted from the period's start: a window from start + 3600 to start +
            // 7200 gives from 60 and to 120, which marks minutes 60 to 119. A window start outside
            // the period leaves from at 0.
            from = overlapStart >= start && overlapStart <= end ? minute(overlapStart - start) : 0;
            // An end before the period leaves to at 0, so nothing is marked.
            if (dstEnd >= start && dstEnd <= end)
                to = minute(dstEnd - start);
            else if (dstEnd > end)
                to = from != 0 ? kMinutesPerDay : 0;
        }
        // Without a repeated hour the second row stays zero.
        static const int32_t kNone[kMinutesPerDay] = {};
        map.entries.resize(kMapChannels);
        for (int c = 0; c < kMapChannels; ++c) {
            MinuteRecordEntry &entry = map.entries[size_t(c)];
            // Both rows get their full size first, since copyWords writes into memory that must
            // already exist.
            entry.minutes.assign(std::begin(kNone), std::end(kNone));
            entry.second.assign(std::begin(kNone), std::end(kNone));
            copyWords(entry.minutes.data(), c, 0, kMinutesPerDay);
            if (!dst)
                continue;
            copyWords(entry.second.data(), c, kMinutesPerDay, kMinutesPerDay);
            // from can be the larger one, when the window starts inside the period and to stayed
            // 0; std::fill must not be given such a reversed range.
            if (from < to)
                std::fill(entry.second.begin() + from, entry.second.begin() + to, 1);
        }
        // The map is a local object passed by address, so it is gone once this call returns.
        NotifyCode(GetHandle(), PDI_NOTIFY_MINUTE_MAP, reinterpret_cast<intptr_t>(&map), 0);
        return;
    }
    if (command == CPwtSearchCmdManager::kRecHour) {
        // About 190 KB: not on an I/O thread's stack.
        auto map = std::make_unique<HalfHourRecordMap>();
        for (int c = 0; c < kMapChannels; ++c)
            copyWords(map->cells + c * kHalfHourValues, c, 0, kHalfHourValues);
        map->start = start;
        map->hours = span;
        // The map is freed on return, so the host must copy the cells during the call.
        NotifyCode(GetHandle(), PDI_NOTIFY_HALF_HOUR_MAP, reinterpret_cast<intptr_t>(map.get()), 0);
        return;
    }
    auto map = std::make_unique<DayRecordMap>();
    for (int c = 0; c < kMapChannels; ++c)
        copyWords(map->cells + c * kDayValues, c, 0, kDayValues);
    map->start = start;
    // The range counts days in this map, while the minute and half-hour maps take it as hours.
    map->days = span;
    NotifyCode(GetHandle(), PDI_NOTIFY_DAY_MAP, reinterpret_cast<intptr_t>(map.get()), 0);
}

} // namespace devport3
