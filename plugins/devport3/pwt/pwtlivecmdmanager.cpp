/*
 * Runs the live session: it sends stream, log, status, camera and audio requests to the recorder
 * and turns the incoming records into frames for the callback or into stored state that the
 * getters copy out. HandleRecord picks a handler by kind and OnControl by command; a handler
 * returns the bytes it consumed, or 0 while the record is incomplete. Log and camera queries clear
 * the reply flag before sending, and their handlers set it once the result is stored. Logs and
 * lens data are under m_logMutex, the status block under the status mutex and then
 * m_statusCopyMutex. The device-info reply sets options that steer later requests and parsing.
 */
#include "pwtlivecmdmanager.h"

#include "pwtlog.h"

#include <common/lockedcopy.h>

#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <cstring>

namespace devport3 {

using pwt::PutU32;
using pwt::U32;

namespace {

// Command numbers for requests; OnControl matches some of the same numbers at offset 12 of an
// incoming control record.
enum LiveCommand : uint32_t {
    kStreams = 0,
    kAudioOn = 49,
    kAudioOff = 50,
    kChannelStatus = 61,
    kDeviceInfo = 72,
    kSystemLog = 74,
    kEventLog = 75,
    kCameraConfig = 76,
    kVcaMeta = 81,
    kDeviceMessage = 82,
    kExtendedStatus = 102,
    kMicAudio = 164,
};

constexpr uint32_t kPtzStop = 15;
constexpr uint32_t kPresetGo = 50;
constexpr uint32_t kPresetStore = 48;
constexpr uint32_t kMicDescriptor = 0x00500100;
// SendMicData writes these from offset 80, so its record must hold at least 240 bytes.
constexpr size_t kMicBytes = 160;
// Stands for a negative count both in the request and in the length OnLog expects. The two must
// agree, or the stream would be cut at the wrong place.
constexpr int kDefaultLogCount = 30;

// Pairs a command code with the requested speed that goes with it; kLarger takes the greater of
// pan and tilt.
struct DirectionRow {
    uint32_t code;
    enum Speed { kNone, kPan, kTilt, kLarger } speed;
};
// Directions 1 to 9.
constexpr DirectionRow kDirections[9] = {
    {15, DirectionRow::kNone}, {2, DirectionRow::kTilt}, {1, DirectionRow::kLarger},
    {4, DirectionRow::kPan},   {6, DirectionRow::kLarger}, {7, DirectionRow::kTilt},
    {8, DirectionRow::kLarger}, {5, DirectionRow::kPan},  {3, DirectionRow::kLarger},
};

// Key=value lines from a text; the value of key, or a null array.
QByteArray ValueOf(const QByteArray &text, const QByteArray &key)
{
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Splitting at the first "=" keeps later ones in the value: "a=b=c" gives "b=c" for "a". A
        // line that starts with "=" has no key and is passed over.
        const int eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return QByteArray();
}

} // namespace

std::shared_ptr<CPwtLiveCmdManager> CPwtLiveCmdManager::Create()
{
    return std::shared_ptr<CPwtLiveCmdManager>(new CPwtLiveCmdManager());
}

namespace {
PwtConnectionOptions LiveOptions()
{
    PwtConnectionOptions o;
    o.disconnectText = "Live DisConnect OK.\n";
    o.repeatConnectedNotify = true;
    return o;
}
} // namespace

CPwtLiveCmdManager::CPwtLiveCmdManager() : CPwtConnection(LiveOptions()) {}

CPwtLiveCmdManager::~CPwtLiveCmdManager()
{
    // Done while this class's overrides can still be called; the base destructor would no longer
    // reach them.
    ShutDown();
}

void CPwtLiveCmdManager::SetOwner(PwtFrameCallback callback, IPwtLiveOwner *owner)
{
    auto lock = LockReceive();
    m_callback = callback;
    m_liveOwner = owner;
    SetOwnerLocked(owner);
    // Without an owner the session's own mutex steps in, so StatusMutex() has one to return. An
    // owner's mutex must stay alive as long as it is stored here.
    m_statusMutex.store(owner ? &owner->StatusMutex() : &m_ownStatusMutex);
}

QMutex &CPwtLiveCmdManager::StatusMutex()
{
    return *m_statusMutex.load();
}

int CPwtLiveCmdManager::Send(std::vector<uint8_t> record)
{
    if (!Ready())
        return 0;
    SendRequest(std::move(record));
    return 1;
}

int CPwtLiveCmdManager::RequestStreams(uint32_t channelMask)
{
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, kStreams);
    PutU32(r.data(), 16, channelMask);
    return Send(std::move(r));
}

int CPwtLiveCmdManager::EnableAudioTwoWay(bool on)
{
    // A result of 0 covers two cases: the session is not ready, or two-way audio is already in the
    // wanted state.
    if (!Ready() || m_audioTwoWay.load() == on)
        return 0;
    m_audioTwoWay.store(on);
    return Send(pwt::NewRequest(pwt::kKindControl, on ? kAudioOn : kAudioOff));
}

int CPwtLiveCmdManager::RequestCameraConfig(int channel)
{
    {
        // Results for the previous camera are dropped first, even when the request cannot go out,
        // so they are not taken for this channel's.
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_fisheye = false;
        m_lensText.clear();
    }
    if (!Ready())
        return 0;
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, kCameraConfig);
    PutU32(r.data(), 16, uint32_t(channel));
    // Cleared before sending, because a reply that came quickly would otherwise have its flag
    // wiped and the waiter would miss it.
    ClearReplyArrived();
    return Send(std::move(r));
}

int CPwtLiveCmdManager::RequestChannelStatus()
{
    // Only the initial state is refused here, while Send asks for Ready().
    if (GetState() == kInitial)
        return 0;
    // The recorder's CAM_STATUS_EX option decides the form: a nonzero value asks for the extended
    // block, 0 for the plain entries.
    SendRequest(pwt::NewRequest(pwt::kKindControl, m_extendedStatus.load() != 0 ? kExtendedStatus : kChannelStatus));
    return 1;
}

int CPwtLiveCmdManager::RequestDeviceInfo()
{
    return Send(pwt::NewRequest(pwt::kKindControl, kDeviceInfo));
}

int CPwtLiveCmdManager::LogCount(uint32_t command, LogState &log, uint32_t filter2, uint32_t filter,
                                 const pwt::DateTime &start, const pwt::DateTime &end, int count)
{
    // The flag is set although nothing was sent, so a caller that waits for the reply is released
    // at once.
    if (!Ready()) {
        SetReplyArrived();
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        log.wanted = count;
        log.countMode = true;
        // A count reply also brings up to count entries. After a call with 50 the next LogList can
        // use them without asking again; after -1 it sends its own request.
        log.reuse = count != -1;
    }
    return SendLogRequest(command, filter2, filter, 0, start, end, count);
}

int CPwtLiveCmdManager::LogList(uint32_t command, LogState &log, uint32_t filter2, uint32_t filter, int firstIndex,
                                const pwt::DateTime &start, const pwt::DateTime &end, int count)
{
    if (!Ready()) {
        SetReplyArrived();
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        // With countMode off, OnLog replaces the entries but leaves the total from the count reply
        // in place.
        log.countMode = false;
        log.wanted = count;
        // This shortcut looks at no filter, range or index, so the list call must belong to the
        // count call before it. It works once; the next list call goes to the recorder.
        if (log.reuse) {
            // The count reply carried the entries already.
            log.reuse = false;
            SetReplyArrived();
            return 1;
        }
    }
    return SendLogRequest(command, filter2, filter, firstIndex, start, end, count);
}

int CPwtLiveCmdManager::SendLogRequest(uint32_t command, uint32_t filter2, uint32_t filter, int firstIndex,
                                       const pwt::DateTime &start, const pwt::DateTime &end, int count)
{
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, command);
    PutU32(r.data(), 16, filter);
    PutU32(r.data(), 20, uint32_t(firstIndex));
    // A negative count is sent as 30, the same number OnLog uses to work out the reply's length.
    PutU32(r.data(), 24, uint32_t(count < 0 ? kDefaultLogCount : count));
    PutU32(r.data(), 28, pwt::PackDateTime(start));
    PutU32(r.data(), 32, pwt::PackDateTime(end));
    // Only the event log has a second filter; the system log request leaves offset 36 as
    // NewRequest made it.
    if (command == kEventLog)
        PutU32(r.data(), 36, filter2);
    ClearReplyArrived();
    return Send(std::move(r));
}

int CPwtLiveCmdManager::RequestSystemLogCount(uint32_t filter, const pwt::DateTime &start, const pwt::DateTime &end,
                                              int count)
{
    return LogCount(kSystemLog, m_systemLog, 0, filter, start, end, count);
}

int CPwtLiveCmdManager::RequestSystemLog(uint32_t filter, int firstIndex, const pwt::DateTime &start,
                                         const pwt::DateTime &end, int count)
{
    return LogList(kSystemLog, m_systemLog, 0, filter, firstIndex, start, end, count);
}

int CPwtLiveCmdManager::RequestEventLogCount(uint32_t filter2, uint32_t filter, const pwt::DateTime &start,
                                             const pwt::DateTime &end, int count)
{
    return LogCount(kEventLog, m_eventLog, filter2, filter, start, end, count);
}

int CPwtLiveCmdManager::RequestEventLog(uint32_t filter2, uint32_t filter, int firstIndex, const pwt::DateTime &start,
                                        const pwt::DateTime &end, int count)
{
    return LogList(kEventLog, m_eventLog, filter2, filter, firstIndex, start, end, count);
}

int CPwtLiveCmdManager::RequestVCAMeta(uint32_t channelMask)
{
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, kVcaMeta);
    PutU32(r.data(), 16, channelMask);
    return Send(std::move(r));
}

int CPwtLiveCmdManager::DoPanTilt(const _PDIPTZPANTILT &request)
{
    uint32_t code = 0;
    uint32_t speed = 0;
    // Direction 3 with pan 4 and tilt 7 gives code 1 and speed 7. A direction outside 1 to 9
    // leaves both at 0, for requests that carry only another action.
    if (request.direction >= 1 && request.direction <= 9) {
        const DirectionRow &row = kDirections[request.direction - 1];
        code = row.code;
        const uint32_t pan = uint32_t(request.panSpeed), tilt = uint32_t(request.tiltSpeed);
        switch (row.speed) {
        case DirectionRow::kNone: speed = 0; break;
        case DirectionRow::kPan: speed = pan; break;
        case DirectionRow::kTilt: speed = tilt; break;
        case DirectionRow::kLarger: speed = std::max(request.panSpeed, request.tiltSpeed); break;
        }
    }
    // Zoom, focus and iris replace the code in that order.
    if (request.action1 == 2)
        code = 10;
    else if (request.action1 == 3)
        code = 9;
    // A later action overrides an earlier one: action1 2 with action2 3 sends 11, not 10. The
    // speed found for the direction stays in the request.
    switch (request.action2) {
    case 2: code = 12; break;
    case 3: code = 11; break;
    case 4: code = 26; break;
    case 5:
    case 6:
        // Without AF_ON_OFF=Y from the recorder the whole request is dropped, including any
        // direction or zoom in it.
        if (!m_autoFocus.load())
            return 0;
        code = request.action2 == 5 ? 27 : 28;
        break;
    default: break;
    }
    if (request.action3 == 2)
        code = 25;
    else if (request.action3 == 3)
        code = 24;
    // A 1 in one of the three actions means stop. It is tested last so that it wins over the codes
    // chosen above.
    if (request.action1 == 1 || request.action2 == 1 || request.action3 == 1) {
        code = kPtzStop;
        speed = 0;
    }
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindPtz, 0);
    PutU32(r.data(), 16, code);
    PutU32(r.data(), 20, uint32_t(request.channel));
    PutU32(r.data(), 28, speed);
    return Send(std::move(r));
}

int CPwtLiveCmdManager::SendPreset(const _PDIPTZPRESET &request, uint32_t code)
{
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindPtz, 0);
    PutU32(r.data(), 16, code);
    PutU32(r.data(), 20, uint32_t(request.channel));
    // The host counts presets from 0 and the recorder from 1, so index 0 is sent as 1.
    PutU32(r.data(), 24, uint32_t(request.presetIndex + 1));
    return Send(std::move(r));
}

int CPwtLiveCmdManager::GotoPreset(const _PDIPTZPRESET &request)
{
    return SendPreset(request, kPresetGo);
}

int CPwtLiveCmdManager::SetPreset(const _PDIPTZPRESET &request)
{
    return SendPreset(request, kPresetStore);
}

int CPwtLiveCmdManager::RunPtzTour(const _PDIPTZTOUR &request)
{
    static const uint32_t kTourCodes[3] = {151, 154, 153};
    // Action 2 gives 154. An action outside 1 to 3 is still sent, with code 0.
    const uint32_t code = request.action >= 1 && request.action <= 3 ? kTourCodes[request.action - 1] : 0;
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindPtz, 0);
    PutU32(r.data(), 16, code);
    PutU32(r.data(), 20, uint32_t(request.channel));
    // Tours are numbered from 1 on the wire, as presets are.
    PutU32(r.data(), 24, uint32_t(request.tourNumber + 1));
    const int sent = Send(std::move(r));
    if (sent)
        qCDebug(lcPwt, "PTZ tour request size %d type %d channel %d parameter %d", int(pwt::kHeaderSize),
                request.action, request.channel, request.tourNumber);
    return sent;
}

int CPwtLiveCmdManager::SendMicData(const uint8_t *data, size_t length)
{
    if (!Ready())
        return 0;
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindAudio, kMicAudio, kMicRecord - pwt::kHeaderSize);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The time is split into seconds and the rest: 1700000000123 ms becomes 1700000000 and 123.
    PutU32(r.data(), 20, uint32_t(now / 1000));
    PutU32(r.data(), 24, uint32_t(now % 1000));
    PutU32(r.data(), 76, kMicDescriptor);
    // The record has a fixed size, so longer input is cut to 160 bytes. With null data the record
    // goes out without samples copied in.
    if (data)
        std::memcpy(r.data() + 80, data, std::min(length, kMicBytes));
    return Send(std::move(r));
}

QString CPwtLiveCmdManager::GetVersion()
{
    // Two locks, in this order wherever the status block is used. SetOwner can swap the outer
    // mutex while a thread still holds the old one; the inner mutex stays the same and protects
    // m_status even then.
    QMutexLocker lock(&StatusMutex());
    std::lock_guard<std::mutex> copy(m_statusCopyMutex);
    return m_status.version;
}

PwtChannelStatusBlock CPwtLiveCmdManager::GetChannelStatusBlock()
{
    QMutexLocker lock(&StatusMutex());
    std::lock_guard<std::mutex> copy(m_statusCopyMutex);
    // Returned by value, so the caller can go through the entries after the locks are released.
    return m_status;
}

PwtLogBlock CPwtLiveCmdManager::GetSystemLog() const
{
    // The caller gets its own block, which a later reply cannot change while it is being read.
    return PDICOMMON::LockedCopy(m_logMutex, m_systemLog.block);
}

PwtLogBlock CPwtLiveCmdManager::GetEventLog() const
{
    return PDICOMMON::LockedCopy(m_logMutex, m_eventLog.block);
}

bool CPwtLiveCmdManager::IsFisheye() const
{
    return PDICOMMON::LockedCopy(m_logMutex, m_fisheye);
}

QString CPwtLiveCmdManager::GetLensText() const
{
    return PDICOMMON::LockedCopy(m_logMutex, m_lensText);
}

void CPwtLiveCmdManager::OnLoggedIn(const uint8_t *, const pwt::LoginReply &)
{
    // Asked before the streams because its reply tells whether key frames are scrambled, which
    // OnVideo must know to restore them.
    RequestDeviceInfo();
    const uint32_t streams = m_streamState.load();
    // A kept stream mask is requested again after a login while m_active is set, so the pictures
    // resume after a reconnect.
    if (streams != 0 && m_active.load())
        RequestStreams(streams);
}

void CPwtLiveCmdManager::OnDropped()
{
    // Clears what the owner shows of the channels, as it describes a connection that no longer
    // exists.
    if (m_liveOwner)
        m_liveOwner->ClearChannelStatusTables();
}

void CPwtLiveCmdManager::ClearPendingFlags()
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    m_fisheye = false;
    m_lensText.clear();
    // The reuse mark must go with the connection, or the next LogList would hand out entries
    // fetched before the drop. The blocks themselves are kept.
    for (LogState *log : {&m_systemLog, &m_eventLog}) {
        log->countMode = false;
        log->reuse = false;
    }
}

int64_t CPwtLiveCmdManager::HandleRecord(uint8_t *record, size_t available, uint32_t kind)
{
    switch (kind) {
    case pwt::kKindVideo: return OnVideo(record, available);
    case pwt::kKindAudio:
    case pwt::kKindAudio2: return OnAudio(record, available, kind);
    case pwt::kKindControl: return OnControl(record, available);
    // An unknown kind is passed over by its header alone, as no length is known for it.
    default: return int64_t(pwt::kHeaderSize);
    }
}

int64_t CPwtLiveCmdManager::OnVideo(uint8_t *record, size_t available)
{
    uint32_t length;
    const int64_t used = pwt::MediaRecordLength(record, available, &length);
    // Nothing is changed until the record is complete; a second pass over a half-received one
    // would apply the mask twice.
    if (used <= 0)
        return used;
    uint8_t *payload = record + pwt::kHeaderSize;
    // A key frame shorter than the mask is scrambled only over its length.
    if (m_scrambledKeyFrames.load() && U32(record, 16) == 0)
        pwt::ApplyMask(payload, length);
    pwt::TakeVideoHeader(m_frame, record);
    // The payload stays in the receive buffer, so a callback that needs it longer must copy it.
    // The frame is emptied afterwards so that no pointer outlasts the record.
    m_frame.payload = payload;
    if (m_callback)
        m_callback(&m_frame, m_liveOwner);
    m_frame = _PWTFRAMEDATA{};
    return used;
}

int64_t CPwtLiveCmdManager::OnAudio(uint8_t *record, size_t available, uint32_t kind)
{
    bool taken;
    const int64_t used = pwt::TakeMediaRecord(m_frame, record, available, &taken);
    // With no frame taken there is nothing to hand over, and the result alone tells the reader how
    // to go on.
    if (!taken)
        return used;
    if (m_callback)
        m_callback(&m_frame, m_liveOwner);
    m_frame = _PWTFRAMEDATA{};
    return used;
}

int64_t CPwtLiveCmdManager::OnControl(uint8_t *record, size_t available)
{
    switch (U32(record, 12)) {
    case kChannelStatus: return OnChannelStatus(record, available);
    case kDeviceInfo: return OnDeviceInfo(record, available);
    case kSystemLog: return OnLog(record, available, m_systemLog, "System Log Count = ");
    // Both logs share one parser; the state passed in decides which block is filled, and the text
    // is only for the debug log.
    case kEventLog: return OnLog(record, available, m_eventLog, "Event Log Count = ");
    case kCameraConfig: return OnCameraConfig(record, available);
    case kDeviceMessage: return OnDeviceMessage(record, available);
    case kExtendedStatus: return OnExtendedStatus(record, available);
    default: return int64_t(pwt::kHeaderSize);
    }
}

int64_t CPwtLiveCmdManager::OnChannelStatus(const uint8_t *record, size_t available)
{
    // The count is at offset 76, so 80 bytes must be there before it can be read.
    if (available < 80)
        return 0;
    const uint32_t n = U32(record, 76);
    // A count the owner cannot take is skipped as a bare header, at once.
    if (n > kMaxStatusEntries)
        return int64_t(pwt::kHeaderSize);
    // The record has room for at least 32 entries, whatever the count: 16 entries still take the
    // space of 32, while 40 take that of 40. Only the counted ones are copied below.
    const int64_t used = pwt::RecordLength(80 + uint64_t(kStatusEntry) * std::max<uint32_t>(32, n), available);
    if (used <= 0)
        return used;
    QMutexLocker lock(&StatusMutex());
    std::lock_guard<std::mutex> copy(m_statusCopyMutex);
    m_status.entries.assign(record + 80, record + 80 + size_t(n) * kStatusEntry);
    m_status.count = n;
    // Tells readers which part is current: 0 for entries, 1 for extended. The other part keeps its
    // old content, so the form must be looked at first.
    m_status.form = 0;
    TouchActivity();
    return used;
}

int64_t CPwtLiveCmdManager::OnExtendedStatus(const uint8_t *record, size_t available)
{
    const int64_t used = pwt::RecordLength(pwt::kHeaderSize + kExtendedBlock, available);
    if (used <= 0)
        return used;
    const uint32_t n = U32(record, 76);
    // The block holds 32 entries: a larger count would send the owner past it.
    if (n > kMaxExtendedEntries)
        return int64_t(pwt::kHeaderSize);
    QMutexLocker lock(&StatusMutex());
    std::lock_guard<std::mutex> copy(m_statusCopyMutex);
    m_status.count = n;
    m_status.form = 1;
    m_status.extendedValue = U32(record, 80);
    // The copy starts at the count itself, so the block also contains the count at 76 and the
    // value at 80, unlike the plain entries, which start at 80.
    m_status.extended.assign(record + 76, record + 76 + kExtendedBlock);
    TouchActivity();
    return used;
}

int64_t CPwtLiveCmdManager::OnDeviceInfo(const uint8_t *record, size_t available)
{
    const uint32_t length = U32(record, 20);
    // No text follows, so only the header is consumed. Three options fall back to off, while auto
    // focus, extended status and scrambling keep their last values.
    if (U32(record, 16) == 0 || length == 0) {
        m_configText.store(false);
        m_logSearch.store(false);
        m_vcaStatus.store(false);
        return int64_t(pwt::kHeaderSize);
    }
    const int64_t used = pwt::RecordLength(uint64_t(pwt::kHeaderSize) + length, available);
    if (used <= 0)
        return used;
    const QByteArray text = pwt::TextAt(record, pwt::kHeaderSize, size_t(used));
    // Options are gathered in locals first, so one that is absent from this text is switched off
    // below rather than kept from an earlier reply.
    bool configText = false, logSearch = false, autoFocus = false, vca = false, scrambled = false;
    int extended = 0;
    QString version;
    bool haveVersion = false;
    for (const QByteArray &part : text.split(' ')) {
        if (part.isEmpty())
            continue;
        if (part.contains("VER=")) {
            const QList<QByteArray> pieces = part.split('=');
            // A part with a second "=", such as "VER=1=2", is ignored as a whole.
            if (pieces.size() != 2)
                continue;
            version = QString::fromUtf8(pieces[1]);
            haveVersion = true;
        }
        if (part.contains("CONFIG_TXT=Y"))
            configText = true;
        if (part.contains("LOG_SEARCH=Y"))
            logSearch = true;
        if (part.contains("AF_ON_OFF=Y"))
            autoFocus = true;
        if (part.contains("CAM_STATUS_EX=")) {
            const QList<QByteArray> pieces = part.split('=');
            if (pieces.size() != 2)
                continue;
            // Text that is not a number gives 0, which selects the plain channel status.
            extended = pieces[1].toInt();
        }
        if (part.contains("VCA_STAT=Y"))
            vca = true;
        if (part.contains("GDPR_ENC=1"))
            scrambled = true;
    }
    m_configText.store(configText);
    m_logSearch.store(logSearch);
    m_autoFocus.store(autoFocus);
    m_extendedStatus.store(extended);
    m_vcaStatus.store(vca);
    m_scrambledKeyFrames.store(scrambled);
    // A reply without a version leaves the last known one in place.
    if (haveVersion) {
        QMutexLocker lock(&StatusMutex());
        std::lock_guard<std::mutex> copy(m_statusCopyMutex);
        m_status.version = version;
    }
    return used;
}

int64_t CPwtLiveCmdManager::OnLog(const uint8_t *record, size_t available, LogState &log, const char *countText)
{
    if (available < 80)
        return 0;
    const uint32_t n = U32(record, 76);
    std::lock_guard<std::mutex> lock(m_logMutex);
    // An empty result is just these 80 bytes. It clears the block, total included, and still ends
    // the caller's wait.
    if (n == 0) {
        log.block = PwtLogBlock();
        log.countMode = false;
        SetReplyArrived();
        return 80;
    }
    // Below 0 (the caller's "all") the DVR sends its default page.
    const uint32_t wanted = uint32_t(log.wanted < 0 ? kDefaultLogCount : log.wanted);
    // The recorder reports the number of matches but sends no more than was asked for: 120 matches
    // with 30 wanted means 30 entries follow.
    const uint32_t k = std::min(n, wanted);
    const int64_t used = pwt::RecordLength(80 + uint64_t(kLogEntry) * k, available);
    // Leaves before countMode is reset, so the same record is read in the same mode once the rest
    // has arrived.
    if (used <= 0)
        return used;
    // Only the reply to a count request sets the total; a list reply may cover just one page.
    if (log.countMode) {
        qCDebug(lcPwt) << countText << n;
        log.block.total = n;
    }
    log.block.entries.assign(record + 80, record + 80 + size_t(k) * kLogEntry);
    log.block.received = k;
    log.countMode = false;
    // Set after the block is filled, so a released waiter finds the new entries. m_logMutex is
    // still held here, so SetReplyArrived must not take it.
    SetReplyArrived();
    return used;
}

int64_t CPwtLiveCmdManager::OnCameraConfig(const uint8_t *record, size_t available)
{
    const int64_t used = pwt::RecordLength(uint64_t(pwt::kHeaderSize) + U32(record, 20), available);
    if (used <= 0)
        return used;
    const QByteArray text = pwt::TextAt(record, pwt::kHeaderSize, size_t(used));
    bool fisheye = false;
    QString lens;
    int at = text.indexOf("fisheye_lens_model");
    if (at >= 0) {
        // Cutting the text at the key makes it start a line, so the key is found even behind a
        // prefix on that line. Its mere presence marks the camera as fisheye, even with an empty
        // value.
        lens = QString::fromUtf8(ValueOf(text.mid(at), "fisheye_lens_model"));
        fisheye = true;
    } else if ((at = text.indexOf("options")) >= 0) {
        const QByteArray options = ValueOf(text.mid(at), "options");
        qCDebug(lcPwt) << "Options = " << options;
        // Second choice when no lens model is given: "options=Fisheye,ir" sets the flag and names
        // the lens "default".
        if (options.toLower().contains("fisheye")) {
            fisheye = true;
            lens = QStringLiteral("default");
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_fisheye = fisheye;
        m_lensText = lens;
    }
    // Comes after the results are stored, since the waiter reads them as soon as it is released.
    SetReplyArrived();
    return used;
}

int64_t CPwtLiveCmdManager::OnDeviceMessage(const uint8_t *record, size_t available)
{
    // The length is at offset 24 here, not at 20 as in the camera and device-info replies. The
    // text is logged and not kept.
    const int64_t used = pwt::RecordLength(uint64_t(pwt::kHeaderSize) + U32(record, 24), available);
    if (used <= 0)
        return used;
    qCDebug(lcPwt) << pwt::TextAt(record, pwt::kHeaderSize, size_t(used));
    return used;
}

} // namespace devport3
