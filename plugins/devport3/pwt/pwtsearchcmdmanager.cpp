/*
 * Runs the search session of a PWT DVR: it sends playback, record-map, search and export-size
 * requests and turns the replies into stored results, owner callbacks and wake-ups. After the
 * login, OnLoggedIn asks for the device information, whose reply leads to the second-login query;
 * only then does the session reach kLoggedIn and report code 1. A request notes its pending flag,
 * id or page before it is sent, and the reply handlers match against that. Results are guarded by
 * m_resultMutex, the control-reply count by m_waitMutex, and the callbacks and owner by the
 * receive lock.
 */
#include "pwtsearchcmdmanager.h"

#include "pwtlog.h"

#include <common/lockedcopy.h>
#include <common/strlist.h>
#include <pdi/pdirecords.h>

#include <QDate>
#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

namespace devport3 {

using pwt::PutU32;
using pwt::U32;

namespace {

constexpr uint32_t kSecondLoginAccepted = 4097;
constexpr uint32_t kDstMarker = 99;

// The first login leaves the state at kConnecting and reports nothing, because code 1 is sent from
// OnControl once the second-login step is settled.
PwtConnectionOptions SearchOptions()
{
    PwtConnectionOptions o;
    o.addressIsUrl = false;
    o.stateAfterLogin = CPwtConnection::kConnecting;
    o.notifyConnected = false;
    return o;
}

// Days since 1970-01-01 of a civil date (any month and day; out-of-range
// values roll over as a calendar would).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Brings the month into 1 to 12 and moves whole years into y: month 14 of 2023 becomes
    // February 2024. Month 0 leaves the remainder at 0, so the branch below makes it December of
    // the year before.
    y += (m - 1) / 12;
    m = (m - 1) % 12 + 1;
    if (m <= 0) {
        m += 12;
        --y;
    }
    // The year is counted from March, which puts the leap day at its end; January and February
    // therefore belong to the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Taking 399 off a negative year makes the division round
    // down instead of towards zero.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the era is 4, the year in it 369 and the day in it 135080: 584388 + 135080 -
    // 719468 = 0.
    return era * 146097 + doe - 719468;
}

// The start time's marker sits behind the end time's, at 72 and 68, the reverse of the order in
// which the times themselves are stored.
void PutDstMarkers(uint8_t *r, bool useStartDst, bool useEndDst)
{
    PutU32(r, 72, useStartDst ? kDstMarker : 0);
    PutU32(r, 68, useEndDst ? kDstMarker : 0);
}

// Both indices are included, so 30 to 59 is a page of 30; a reversed range gives 0. The difference
// is taken in 64 bits because two ints can lie further apart than an int can hold.
uint32_t PageOf(int startIndex, int endIndex)
{
    return endIndex >= startIndex ? uint32_t(int64_t(endIndex) - startIndex + 1) : 0;
}

// Record lengths of the information replies.
constexpr size_t kInfoReply = 204;
constexpr size_t kDayReply = 3152;
constexpr size_t kHour24Reply = 92240;
constexpr size_t kRangeReply = 168;
constexpr size_t kMinuteReply = 368720;
constexpr size_t kHourReply = 190544;
// The header, a 4-byte request id and 744 bytes for each of 32 channels: 76 + 4 + 32 * 744 =
// 23888.
constexpr size_t kDayMapReply = 23888;
// The header and two 4-byte words, at 76 and 80; used by the event-count and export-size replies.
constexpr size_t kSmallReply = 84;

} // namespace

std::shared_ptr<CPwtSearchCmdManager> CPwtSearchCmdManager::Create()
{
    return std::shared_ptr<CPwtSearchCmdManager>(new CPwtSearchCmdManager());
}

CPwtSearchCmdManager::CPwtSearchCmdManager() : CPwtConnection(SearchOptions()) {}

// Tells how many bytes lie behind a payload pointer, since the notify callback gets no size; for
// kCalendar that is 204 - 76 = 128. For the record maps the pointer meant is the payload field of
// the entry passed, not the callback's data pointer itself. Commands without a fixed payload give
// 0.
size_t CPwtSearchCmdManager::ReplyPayloadLength(int command)
{
    // Replies are read at their full lengths, so a payload is never shorter.
    switch (command) {
    case kCalendar:
    case kOverlap: return kInfoReply - pwt::kHeaderSize;
    case kDayInfo: return kDayReply - pwt::kHeaderSize;
    case kHourInfo24: return kHour24Reply - pwt::kHeaderSize;
    case kRecRange: return kRangeReply - pwt::kHeaderSize;
    case kRecMinute: return kMinuteReply - pwt::kHeaderSize;
    case kRecHour: return kHourReply - pwt::kHeaderSize;
    case kRec1Day: return kDayMapReply - pwt::kHeaderSize;
    default: return 0;
    }
}

CPwtSearchCmdManager::~CPwtSearchCmdManager()
{
    ShutDown();
    {
        std::lock_guard<std::mutex> lock(m_secondMutex);
        m_secondUser.fill('\0');
        m_secondPassword.fill('\0');
    }
    qCDebug(lcPwt).noquote() << "~CPwtSearchCmdManager()";
}

// Counts the calendar fields as if they were UTC, with no zone or daylight-saving shift:
// 1970-01-02 01:00:00 gives 86400 + 3600 = 90000. Two results can be compared only when both come
// from the same kind of clock.
int64_t CPwtSearchCmdManager::UtcSeconds(const pwt::DateTime &at)
{
    return DaysFromCivil(at.year, at.month, at.day) * 86400 + int64_t(at.hour) * 3600 + int64_t(at.minute) * 60
           + at.second;
}

// The true says nothing about the outcome. The caller learns it from the notifications: code 1
// when the session can be used, code 9 when a second login is needed or was turned down.
bool CPwtSearchCmdManager::Connect(const QString &address, uint16_t port, const QByteArray &user,
                                   const QByteArray &password)
{
    CPwtConnection::Connect(address, port, 0, user, password, kSessionCode);
    return true;
}

void CPwtSearchCmdManager::OnConnectWhileActive(int)
{
    SetReplyArrived();
}

// The fields are reset after the connection is taken down, so that a record handled during the
// takedown leaves nothing behind in them. As ResetSession takes the receive lock, this must not be
// called from an owner callback.
void CPwtSearchCmdManager::Disconnect(bool notify)
{
    CPwtConnection::Disconnect(notify);
    ResetSession();
}

void CPwtSearchCmdManager::ResetSession()
{
    auto lock = LockReceive();
    std::memset(m_dstEnd, 0, sizeof m_dstEnd);
    m_playMask.store(0);
    // All channels count as permitted until the next login reply brings the real mask.
    m_permittedMask.store(0xFFFFFFFFu);
    m_lastRequestedMask.store(0);
    m_speed.store(1.0f);
    m_playPause.store(false);
    m_o2.store(false);
    m_dualRecording.store(false);
    m_eventSearch.store(false);
    m_posSearch.store(false);
    m_syncPlayback.store(false);
    m_scrambledFrames.store(false);
    m_pauseSequence.store(0);
    m_pausePending.store(false);
    m_tzOffset.store(0);
    m_useOverlapped.store(false);
    for (std::atomic<bool> *b : {&m_calendarPending, &m_dayPending, &m_hour24Pending, &m_overlapPending,
                                 &m_rangePending})
        b->store(false);
    for (Paging *p : {&m_eventPaging, &m_textPaging, &m_vaPaging}) {
        p->firstPage.store(false);
        p->firstRequest.store(false);
    }
    // Taken while the receive lock is held, the same order as in the reply handlers; taking the
    // two the other way round could deadlock.
    std::lock_guard<std::mutex> results(m_resultMutex);
    for (PwtSearchResults *r : {&m_events, &m_texts, &m_vaEvents})
        *r = PwtSearchResults();
    m_exportSize = 0;
    if (m_searchOwner)
        m_searchOwner->ClearRequestDate();
}

void CPwtSearchCmdManager::ForgetSearchState()
{
    m_eventPaging.firstPage.store(false);
    m_eventPaging.firstRequest.store(false);
    m_textPaging.firstPage.store(false);
    m_textPaging.firstRequest.store(false);
    // The analytics first-page byte stays as it was.
    m_vaPaging.firstRequest.store(false);
    // With the remembered mask gone, ChangeChannels sends the next nonzero mask even when it
    // equals the one before.
    m_lastRequestedMask.store(0);
    if (m_searchOwner)
        m_searchOwner->ClearRequestDate();
}

// Failure path and Disconnect, under the receive lock.
void CPwtSearchCmdManager::ClearPendingFlags()
{
    {
        std::lock_guard<std::mutex> lock(m_secondMutex);
        m_secondUser.fill('\0');
        m_secondUser.clear();
        m_secondPassword.fill('\0');
        m_secondPassword.clear();
    }
    ForgetSearchState();
}

bool CPwtSearchCmdManager::ReportsDrop() const
{
    // An idle session's drop is not reported; its state still becomes 1,
    // so the next Connect opens a new connection.
    return IsLoggedIn() && m_playMask.load() != 0;
}

// Both callbacks share one owner field, so the owner given last is passed to both, and a null here
// withdraws it from the frame callback too. The receive lock keeps the swap from happening in the
// middle of a delivery.
void CPwtSearchCmdManager::SetNotifyCallback(PwtSearchNotifyCallback callback, IPwtSearchOwner *owner)
{
    auto lock = LockReceive();
    m_notify = callback;
    m_searchOwner = owner;
    SetOwnerLocked(owner);
}

void CPwtSearchCmdManager::SetStreamCallback(PwtFrameCallback callback, IPwtSearchOwner *owner)
{
    auto lock = LockReceive();
    m_frameCallback = callback;
    m_searchOwner = owner;
    SetOwnerLocked(owner);
}

void CPwtSearchCmdManager::OnLoggedIn(const uint8_t *, const pwt::LoginReply &parsed)
{
    // The second of the three login masks governs this session. A reply without login information
    // gives all ones, so nothing is held back.
    m_permittedMask.store(parsed.info.masks[1]);
    std::memset(m_dstEnd, 0, sizeof m_dstEnd);
    // A request left unanswered on an earlier connection would otherwise keep its flag set and
    // block later requests of its kind.
    for (std::atomic<bool> *b : {&m_calendarPending, &m_dayPending, &m_hour24Pending, &m_overlapPending,
                                 &m_rangePending})
        b->store(false);
    // Starts the chain that makes the session usable: device information, second-login query, then
    // code 1 or 9.
    RequestDeviceInfo();
}

// Gives the three numbers of the recorder's DST_END text, or zeros as long as no text of the
// 8-character form has been received.
void CPwtSearchCmdManager::GetDstEnd(uint8_t out[3]) const
{
    // Written under the receive lock by the device information only.
    auto *self = const_cast<CPwtSearchCmdManager *>(this);
    auto lock = self->LockReceive();
    std::memcpy(out, m_dstEnd, sizeof m_dstEnd);
}

// With the O2 interface the whole number is kept as it is. Otherwise the host's steps are shifted
// down by one: 2 becomes 1.0, 3 becomes 2.0 and 4 becomes 3.0, while 0 and 1 both give 0.0; any
// other step leaves the speed alone.
void CPwtSearchCmdManager::SetSpeed(float speed)
{
    // Converting a float that is not finite or does not fit an int is undefined, so such values
    // count as 0. Fractions are cut off: 2.9 gives 2.
    const int n = std::isfinite(speed) && std::fabs(speed) < 1e9f ? int(speed) : 0;
    if (m_o2.load()) {
        m_speed.store(float(n));
        return;
    }
    switch (n) {
    case 0:
    case 1: m_speed.store(0.0f); break;
    case 2: m_speed.store(1.0f); break;
    case 3: m_speed.store(2.0f); break;
    case 4: m_speed.store(3.0f); break;
    default: break;
    }
}

// The true means that the record was handed on, not that it arrived. Requests without an awaited
// reply leave the reply flag alone, so that they do not disturb a call that is waiting on it.
bool CPwtSearchCmdManager::Send(std::vector<uint8_t> record, bool expectsReply)
{
    if (expectsReply) {
        // Both flags are cleared before the record goes out. Cleared afterwards, they could wipe
        // out a quick reply and leave the caller waiting for nothing.
        m_replyRefused.store(false);
        ClearReplyArrived();
    }
    SendRequest(std::move(record));
    return true;
}

void CPwtSearchCmdManager::RefuseReply()
{
    qCDebug(lcPwt).noquote() << "search reply refused: its count is past what can be held";
    // Stored before the reply flag, so that a caller released by that flag already sees why its
    // results are empty.
    m_replyRefused.store(true);
    SetReplyArrived();
}

// Answers a request that cannot be sent: with the reply flag set, a caller that goes on to wait
// does not sit out its time for a reply that will not come.
bool CPwtSearchCmdManager::Refuse()
{
    SetReplyArrived();
    return false;
}

// Gives false for an unchanged mask as well, so false does not have to mean a failure. Frames are
// let through by m_playMask, which this call does not touch.
bool CPwtSearchCmdManager::ChangeChannels(uint32_t mask)
{
    if (!IsReady())
        return false;
    const uint32_t last = m_lastRequestedMask.load();
    qCDebug(lcPwt).noquote() << QStringLiteral("Last Channel = %1, Current Channel = %2\n").arg(last).arg(mask);
    if (mask == last)
        return false;
    // The mask is remembered as asked for, before the permission filter. Asking for 0x0F with 0x03
    // permitted sends 0x03, and asking for 0x0F again is still recognised as a repeat.
    m_lastRequestedMask.store(mask);
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, kChangeChannels);
    PutU32(r.data(), 16, mask & m_permittedMask.load());
    PutU32(r.data(), 20, 2);
    return Send(std::move(r), false);
}

// Shared by playback and preview, which differ in their three command numbers. The plain command
// is used unless the recorder reported dual recording; then the owner's choice picks the first or
// the second recording.
bool CPwtSearchCmdManager::Playback(uint32_t plain, uint32_t first, uint32_t second, const pwt::DateTime &at,
                                    uint32_t overlapId)
{
    if (!IsReady())
        return false;
    uint32_t command = plain;
    if (m_dualRecording.load()) {
        // The owner can be withdrawn from another thread, so it is asked under the receive lock,
        // which is released again before the request is sent. Without an owner the first recording
        // is taken.
        auto lock = LockReceive();
        command = m_searchOwner && m_searchOwner->GetRecordingChoice() != 0 ? second : first;
    }
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, command);
    const uint32_t mask = m_playMask.load() & m_permittedMask.load();
    PutU32(r.data(), 16, overlapId);
    PutU32(r.data(), 20, mask);
    pwt::PutDate(r.data(), 24, at);
    // A chosen overlapped section means the time lies in the hour that
    // repeats after the clock went back: marked like a search's start time.
    PutDstMarkers(r.data(), m_useOverlapped.load(), false);
    if (plain == kPreview)
        qCDebug(lcPwt).noquote() << "request channel" << mask;
    return Send(std::move(r), false);
}

bool CPwtSearchCmdManager::StartPlayback(const pwt::DateTime &at, uint32_t overlapId)
{
    return Playback(kStartPlayback, kStartPlayback1, kStartPlayback2, at, overlapId);
}

bool CPwtSearchCmdManager::RequestChannelPreview(const pwt::DateTime &at, uint32_t overlapId)
{
    return Playback(kPreview, kPreview1, kPreview2, at, overlapId);
}

bool CPwtSearchCmdManager::SendControl(uint32_t command)
{
    if (!IsReady())
        return false;
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, command);
    PutU32(r.data(), 20, m_playMask.load());
    if (command == kPause) {
        // Each pause gets its own number, which the reply returns. When two pauses are on their
        // way, the answer to the first does not match and the frames stay held until the second is
        // answered.
        const uint32_t sequence = ++m_pauseSequence;
        PutU32(r.data(), 24, sequence);
        // Set before sending, so that a quick reply finds it to clear. Until then OnVideo holds
        // back playback video.
        m_pausePending.store(true);
    }
    return Send(std::move(r), false);
}

// Byte 24 carries the value here, the place where SendControl puts the number of a pause.
bool CPwtSearchCmdManager::SendControlValue(uint32_t command, uint32_t value)
{
    if (!IsReady())
        return false;
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, command);
    PutU32(r.data(), 20, m_playMask.load());
    PutU32(r.data(), 24, value);
    return Send(std::move(r), false);
}

// The credentials stay stored until ClearPendingFlags drops them. The lock covers the two
// assignments only and is released before anything is sent.
void CPwtSearchCmdManager::SetADUPLoginInfo(const QByteArray &user, const QByteArray &password)
{
    {
        std::lock_guard<std::mutex> lock(m_secondMutex);
        m_secondUser = user;
        m_secondPassword = password;
    }
    SendADUPLogin(user, password);
}

void CPwtSearchCmdManager::SendADUPLogin(const QByteArray &user, const QByteArray &password)
{
    // The test is for a login, not for readiness, because this very exchange is what makes the
    // session ready.
    if (!IsLoggedIn()) {
        SetReplyArrived();
        return;
    }
    pwt::LoginParams params;
    params.user = user.toStdString();
    params.password = password.toStdString();
    params.sessionCode = kSessionCode;
    params.field44 = 1;
    // The login form is reused for its credential fields, scrambled like those of the first login.
    // Changing bytes 8 to 15 and clearing 64 to 71 leaves the credentials at 16 to 63 and the
    // scramble marker at 72 as they were built.
    std::vector<uint8_t> r = pwt::BuildLoginRecord(params, IsScrambledLogin());
    PutU32(r.data(), 8, pwt::kKindControl);
    PutU32(r.data(), 12, kSecondLogin);
    // The second login carries no OEM marker.
    std::memset(r.data() + 64, 0, 8);
    Send(std::move(r), true);
}

// The first request after a login. Its reply goes to OnDeviceInfo, which sends the second-login
// query, so another call of this runs that chain again.
bool CPwtSearchCmdManager::RequestDeviceInfo()
{
    if (!IsLoggedIn()) {
        SetReplyArrived();
        return false;
    }
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, kDeviceInfo);
    PutU32(r.data(), 16, 2);
    return Send(std::move(r), true);
}

void CPwtSearchCmdManager::QueryADUPLogin()
{
    if (!IsLoggedIn()) {
        SetReplyArrived();
        return;
    }
    Send(pwt::NewRequest(pwt::kKindControl, kSecondLoginQuery), true);
}

// Take this count before sending a stop or pause and pass it to WaitControlReply: a reply that
// comes between the sending and the waiting has then already changed the count and is not missed.
uint32_t CPwtSearchCmdManager::GetControlReplyCount()
{
    return PDICOMMON::LockedCopy(m_waitMutex, m_controlReplies);
}

// Tests for a different count, not a larger one, so the counter may wrap around. A negative time
// counts as 0 and checks once; false means that no reply came in time.
bool CPwtSearchCmdManager::WaitControlReply(uint32_t since, int ms)
{
    std::unique_lock<std::mutex> lock(m_waitMutex);
    return m_waitCondition.wait_for(lock, std::chrono::milliseconds(std::max(0, ms)),
                                    [&] { return m_controlReplies != since; });
}

// Takes the count at the moment of the call, so a reply that arrived just before does not end this
// wait.
bool CPwtSearchCmdManager::WaitSignal(int ms)
{
    return WaitControlReply(GetControlReplyCount(), ms);
}

// The count changes under the mutex, so a waiter cannot miss it between its test and falling
// asleep. All waiters are woken, as each compares with a starting count of its own.
void CPwtSearchCmdManager::WakeWaiter()
{
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        ++m_controlReplies;
    }
    m_waitCondition.notify_all();
}

// --- record information and record maps ---

bool CPwtSearchCmdManager::RequestCalendarInfo(const pwt::DateTime &at, uint8_t option, uint32_t overlapId)
{
    if (!IsReady())
        return Refuse();
    // Testing and setting in one step lets just one of two concurrent callers send. The reply flag
    // stays untouched here, because the reply to the request already out is still due.
    if (m_calendarPending.exchange(true))
        return false;
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, kCalendar);
    PutU32(r.data(), 16, overlapId);
    PutU32(r.data(), 20, overlapId);
    PutU32(r.data(), 24, pwt::PackDateTime(at));
    PutU32(r.data(), 28, option);
    return Send(std::move(r), true);
}

// The block reaches the owner through the notify callback before the reply flag is set, so a
// caller that waits for the flag finds it delivered.
bool CPwtSearchCmdManager::RequestOverlapInfo(const pwt::DateTime &at)
{
    if (!IsReady())
        return Refuse();
    if (m_overlapPending.exchange(true))
        return false;
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, kOverlap);
    PutU32(r.data(), 24, pwt::PackDateTime(at));
    return Send(std::move(r), true);
}

bool CPwtSearchCmdManager::RequestDayInfo(const pwt::DateTime &at, uint32_t overlapId)
{
    if (!IsReady())
        return Refuse();
    if (m_dayPending.exchange(true))
        return false;
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, kDayInfo);
    PutU32(r.data(), 16, overlapId);
    PutU32(r.data(), 20, overlapId);
    PutU32(r.data(), 24, pwt::PackDateTime(at));
    return Send(std::move(r), true);
}

bool CPwtSearchCmdManager::Request24HourInfo(const pwt::DateTime &at, uint32_t overlapId)
{
    if (!IsReady())
        return Refuse();
    if (m_hour24Pending.exchange(true))
        return false;
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, kHourInfo24);
    PutU32(r.data(), 16, overlapId);
    PutU32(r.data(), 20, overlapId);
    PutU32(r.data(), 24, pwt::PackDateTime(at));
    return Send(std::move(r), true);
}

bool CPwtSearchCmdManager::RequestRecRange()
{
    if (!IsReady())
        return Refuse();
    if (m_rangePending.exchange(true))
        return false;
    // Range and map requests draw their ids from one counter. The newest range id is kept apart,
    // so that OnInfo can drop the answer to an earlier request.
    const uint32_t id = ++m_requestId;
    m_lastRangeId.store(id);
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, kRecRange);
    PutU32(r.data(), 16, id);
    return Send(std::move(r), true);
}

bool CPwtSearchCmdManager::RecordMap(uint32_t command, const pwt::DateTime &at, uint32_t range, bool withHour,
                                     bool withMinute, std::atomic<uint32_t> &lastId)
{
    if (!IsReady())
        return Refuse();
    const uint32_t id = ++m_requestId;
    // From here on, answers to older requests of the same kind are dropped by OnRecordMap.
    lastId.store(id);
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, command);
    uint8_t *p = r.data();
    PutU32(p, 16, id);
    PutU32(p, 20, uint32_t(at.year));
    PutU32(p, 24, uint32_t(at.month));
    PutU32(p, 28, uint32_t(at.day));
    // The range follows directly after the date parts that the command uses: at 32 for a day map,
    // at 36 after the hour, and at 40 after hour and minute. Each part is a full 32-bit word, not
    // packed.
    size_t off = 32;
    if (withHour) {
        PutU32(p, off, uint32_t(at.hour));
        off += 4;
    }
    if (withMinute) {
        PutU32(p, off, uint32_t(at.minute));
        off += 4;
    }
    PutU32(p, off, range);
    // The time kept for the callback is cut to the unit asked for: 14:35:20 becomes 14:35:00 for a
    // minute map, 14:00:00 for an hour map and 00:00:00 for a day map.
    pwt::DateTime time = at;
    time.hour = withHour ? at.hour : 0;
    time.minute = withMinute ? at.minute : 0;
    time.second = 0;
    // The entry waits in the list until the reply with its id arrives. OnRecordMap then adds the
    // payload pointer and passes it on, so the callback learns which time and range the map
    // answers.
    PwtRecordMapRequest entry;
    entry.requestId = id;
    entry.requestTime = UtcSeconds(time);
    entry.range = range;
    {
        // Listed before it goes out, so a quick reply finds it.
        std::lock_guard<std::mutex> lock(m_resultMutex);
        m_pendingMaps.push_back(entry);
    }
    return Send(std::move(r), true);
}

bool CPwtSearchCmdManager::RequestRecMinuteInfo(const pwt::DateTime &at, uint32_t range)
{
    // A session that is not ready goes on into RecordMap, where Refuse sets the reply flag; only a
    // ready session with no permitted channel ends here.
    if (IsReady() && m_permittedMask.load() == 0)
        return false;
    return RecordMap(kRecMinute, at, range, true, true, m_lastMinuteId);
}

bool CPwtSearchCmdManager::RequestRecHourInfo(const pwt::DateTime &at, uint32_t range)
{
    return RecordMap(kRecHour, at, range, true, false, m_lastHourId);
}

bool CPwtSearchCmdManager::RequestRec1DayInfo(const pwt::DateTime &at, uint32_t range)
{
    qCDebug(lcPwt).nospace() << "reqRec1DayInfo : " << at.year << "." << at.month << "." << at.day << "range : "
                             << range;
    return RecordMap(kRec1Day, at, range, false, false, m_lastDayId);
}

// --- searches ---

std::vector<uint8_t> CPwtSearchCmdManager::EventRequest(uint32_t command, uint32_t channelMask, uint32_t mask,
                                                        const pwt::DateTime &start, const pwt::DateTime &end,
                                                        bool useStartDst, bool useEndDst, uint32_t overlapId,
                                                        size_t extra)
{
    // Lays out what the three searches have in common: overlap id, channels, mask, packed start
    // and end, and the two daylight-saving markers. Callers add their index range or text block;
    // extra bytes lie behind the 76-byte header and start as zero.
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, command, extra);
    uint8_t *p = r.data();
    PutU32(p, 16, overlapId);
    PutU32(p, 20, channelMask);
    PutU32(p, 24, mask);
    PutU32(p, 28, pwt::PackDateTime(start));
    PutU32(p, 32, pwt::PackDateTime(end));
    PutDstMarkers(p, useStartDst, useEndDst);
    return r;
}

// True means that nothing is to be sent, because the page that came with the new search serves
// this call as well. False means that the caller must send its request; the page size is then
// already noted.
bool CPwtSearchCmdManager::FurtherPage(Paging &paging, uint32_t asked)
{
    paging.firstPage.store(false);
    if (paging.firstRequest.load()) {
        // The first page answers this call.
        SetReplyArrived();
        return true;
    }
    // OnResults reads the size under the same mutex and keeps no more records than it says.
    std::lock_guard<std::mutex> lock(m_resultMutex);
    paging.asked = asked;
    return false;
}

bool CPwtSearchCmdManager::SearchEvents(uint32_t channelMask, uint32_t kindMask, const pwt::DateTime &start,
                                        const pwt::DateTime &end, bool useStartDst, bool useEndDst,
                                        uint32_t overlapId)
{
    if (!IsReady())
        return Refuse();
    {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        m_eventPaging.asked = kFirstPage;
    }
    // Both marks are set before the request goes out. Otherwise a quick reply would be handled as
    // a further page, and its count would not be taken as the total.
    m_eventPaging.firstPage.store(true);
    m_eventPaging.firstRequest.store(true);
    std::vector<uint8_t> r =
        EventRequest(kEventSearch, channelMask, kindMask, start, end, useStartDst, useEndDst, overlapId, 0);
    // An open range from 0 to the highest index: the reply gives the number of all matches and
    // brings the first records along.
    PutU32(r.data(), 36, 0);
    PutU32(r.data(), 40, 0xFFFFFFFFu);
    return Send(std::move(r), true);
}

bool CPwtSearchCmdManager::SearchEventsNext(uint32_t channelMask, uint32_t kindMask, int startIndex, int endIndex,
                                            const pwt::DateTime &start, const pwt::DateTime &end, bool useStartDst,
                                            bool useEndDst, uint32_t overlapId)
{
    if (!IsReady())
        return Refuse();
    // Indices 30 to 59 make a page of 30, and OnResults stores no more than that.
    if (FurtherPage(m_eventPaging, PageOf(startIndex, endIndex)))
        return true;
    std::vector<uint8_t> r =
        EventRequest(kEventSearch, channelMask, kindMask, start, end, useStartDst, useEndDst, overlapId, 0);
    PutU32(r.data(), 36, uint32_t(startIndex));
    PutU32(r.data(), 40, uint32_t(endIndex));
    return Send(std::move(r), true);
}

// Fills bytes 76 to 359, so the record must have been built with kTextRequest bytes. The parts are
// read by position, not by label: "Keyword=cash,CaseSensitive=1,WholeWord=0" gives "cash", 1 and
// 0. A number that cannot be read counts as 0.
void CPwtSearchCmdManager::FillTextBlock(uint8_t *r, const QString &parameter, bool firstPage, int startIndex,
                                         int maxCount)
{
    const CStrList parts(parameter, QStringLiteral(","));
    const QByteArray keyword = parts.GetAt(0).remove(QStringLiteral("Keyword=")).toUtf8();
    bool ok = false;
    const int caseSensitive = parts.GetAt(1).remove(QStringLiteral("CaseSensitive=")).toInt(&ok);
    const uint32_t cs = ok ? uint32_t(caseSensitive) : 0;
    const int wholeWord = parts.GetAt(2).remove(QStringLiteral("WholeWord=")).toInt(&ok);
    const uint32_t ww = ok ? uint32_t(wholeWord) : 0;
    std::memset(r + pwt::kHeaderSize, 0, kTextRequest - pwt::kHeaderSize);
    // The limit counts UTF-8 bytes, not characters. The block was zeroed just before, so a shorter
    // keyword is padded with zeros.
    std::memcpy(r + pwt::kHeaderSize, keyword.constData(), std::min<size_t>(size_t(keyword.size()), kKeywordBytes));
    PutU32(r, 332, cs);
    PutU32(r, 336, ww);
    PutU32(r, 340, firstPage ? 1 : 777);
    // A first page starts at 0 and asks for kFirstPage records; a further page gives its own start
    // index and count.
    PutU32(r, 344, firstPage ? 0 : uint32_t(startIndex));
    PutU32(r, 348, 0);
    PutU32(r, 352, firstPage ? kFirstPage : uint32_t(maxCount));
    PutU32(r, 356, 0);
}

bool CPwtSearchCmdManager::SearchText(uint32_t channelMask, const pwt::DateTime &start, const pwt::DateTime &end,
                                      bool useStartDst, bool useEndDst, uint32_t, const QString &parameter, int)
{
    if (!IsReady())
        return Refuse();
    {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        m_textPaging.asked = kFirstPage;
    }
    m_textPaging.firstPage.store(true);
    m_textPaging.firstRequest.store(true);
    // The extra length brings the record from the bare header to kTextRequest bytes, which
    // FillTextBlock needs before it may write.
    std::vector<uint8_t> r = EventRequest(kTextSearch, channelMask, 0, start, end, useStartDst, useEndDst, 0,
                                          kTextRequest - pwt::kHeaderSize);
    FillTextBlock(r.data(), parameter, true, 0, 0);
    return Send(std::move(r), true);
}

bool CPwtSearchCmdManager::SearchTextNext(uint32_t channelMask, int startIndex, int, const pwt::DateTime &start,
                                          const pwt::DateTime &end, bool useStartDst, bool useEndDst, uint32_t,
                                          const QString &parameter, int maxCount)
{
    if (!IsReady())
        return Refuse();
    // The page size is the caller's maximum instead of an index range; zero or less makes it 0,
    // and then OnResults keeps no record of the reply.
    if (FurtherPage(m_textPaging, maxCount > 0 ? uint32_t(maxCount) : 0))
        return true;
    std::vector<uint8_t> r = EventRequest(kTextSearch, channelMask, 0, start, end, useStartDst, useEndDst, 0,
                                          kTextRequest - pwt::kHeaderSize);
    FillTextBlock(r.data(), parameter, false, startIndex, maxCount);
    return Send(std::move(r), true);
}

std::vector<uint8_t> CPwtSearchCmdManager::VaRequest(uint32_t channelMask, const std::vector<int32_t> &types,
                                                     int startIndex, int endIndex, const pwt::DateTime &start,
                                                     const pwt::DateTime &end, bool useStartDst, bool useEndDst,
                                                     uint32_t overlapId, bool firstPage)
{
    // One byte for each type follows the header, so a single type 3 gives a 77-byte record with 3
    // at offset 76 and a count of 1 at offset 48.
    std::vector<uint8_t> r = EventRequest(kVaSearch, channelMask, 64, start, end, useStartDst, useEndDst, overlapId,
                                          types.size());
    uint8_t *p = r.data();
    PutU32(p, 36, firstPage ? 0 : uint32_t(startIndex));
    PutU32(p, 40, firstPage ? 0xFFFFFFFFu : uint32_t(endIndex));
    PutU32(p, 44, 1);
    PutU32(p, 48, uint32_t(types.size()));
    // Only the first types fit the DVR's table; the rest of the record stays zero.
    for (size_t i = 0; i < std::min(types.size(), kMaxVaTypes); ++i)
        p[pwt::kHeaderSize + i] = uint8_t(types[i]);
    return r;
}

bool CPwtSearchCmdManager::SearchVaEvents(uint32_t channelMask, const std::vector<int32_t> &types,
                                          const pwt::DateTime &start, const pwt::DateTime &end, bool useStartDst,
                                          bool useEndDst, uint32_t overlapId)
{
    if (!IsReady())
        return Refuse();
    {
        std::lock_guard<std::mutex> lock(m_resultMutex);
        m_vaPaging.asked = kFirstPage;
    }
    m_vaPaging.firstPage.store(true);
    m_vaPaging.firstRequest.store(true);
    // The indices 0 and -1 are placeholders: for a first page VaRequest writes the open range
    // itself.
    return Send(VaRequest(channelMask, types, 0, -1, start, end, useStartDst, useEndDst, overlapId, true), true);
}

bool CPwtSearchCmdManager::SearchVaEventsNext(uint32_t channelMask, const std::vector<int32_t> &types,
                                              int startIndex, int endIndex, const pwt::DateTime &start,
                                              const pwt::DateTime &end, bool useStartDst, bool useEndDst,
                                              uint32_t overlapId)
{
    if (!IsReady())
        return Refuse();
    if (FurtherPage(m_vaPaging, PageOf(startIndex, endIndex)))
        return true;
    return Send(VaRequest(channelMask, types, startIndex, endIndex, start, end, useStartDst, useEndDst, overlapId,
                          false),
                true);
}

bool CPwtSearchCmdManager::RequestThumbnail(int channel, const pwt::DateTime &at, int extra1, int, int extra3)
{
    // Needs only the O2 interface and the channel's right, not the ready state.
    if (!m_o2.load() || !((m_permittedMask.load() >> (uint32_t(channel) % 32)) & 1))
        return false;
    // The date goes out as separate 32-bit words, unlike the packed times of the searches. No
    // reply is awaited, so the call does not touch the reply flag.
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, kThumbnail);
    uint8_t *p = r.data();
    PutU32(p, 16, 0xFFFFFFFFu);
    PutU32(p, 20, uint32_t(at.year));
    PutU32(p, 24, uint32_t(at.month));
    PutU32(p, 28, uint32_t(at.day));
    PutU32(p, 32, uint32_t(at.hour));
    PutU32(p, 36, uint32_t(at.minute));
    PutU32(p, 40, uint32_t(at.second));
    PutU32(p, 44, uint32_t(extra1));
    PutU32(p, 48, uint32_t(extra3));
    PutU32(p, 52, uint32_t(channel));
    return Send(std::move(r), false);
}

// The size does not come back through the return value but with notification 73. Start and end
// take six bytes each, at 24 and at 36.
bool CPwtSearchCmdManager::CalcExportDataSize(const pwt::DateTime &start, const pwt::DateTime &end,
                                              uint32_t channelMask, uint32_t overlapId)
{
    if (!IsReady())
        return Refuse();
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, kExportSize);
    uint8_t *p = r.data();
    PutU32(p, 16, overlapId);
    PutU32(p, 20, channelMask & m_permittedMask.load());
    pwt::PutDate(p, 24, start);
    pwt::PutDate(p, 36, end);
    return Send(std::move(r), true);
}

uint32_t CPwtSearchCmdManager::GetEventCount() const
{
    return PDICOMMON::LockedCopy(m_resultMutex, m_events.total);
}

uint32_t CPwtSearchCmdManager::GetTextResultCount() const
{
    return PDICOMMON::LockedCopy(m_resultMutex, m_texts.total);
}

uint32_t CPwtSearchCmdManager::GetVaEventCount() const
{
    return PDICOMMON::LockedCopy(m_resultMutex, m_vaEvents.total);
}

// Gives a copy made under the lock, as OnResults replaces the record buffer on an I/O worker while
// the host may still be reading.
PwtSearchResults CPwtSearchCmdManager::GetEventResults() const
{
    return PDICOMMON::LockedCopy(m_resultMutex, m_events);
}

PwtSearchResults CPwtSearchCmdManager::GetTextResults() const
{
    return PDICOMMON::LockedCopy(m_resultMutex, m_texts);
}

PwtSearchResults CPwtSearchCmdManager::GetVaResults() const
{
    return PDICOMMON::LockedCopy(m_resultMutex, m_vaEvents);
}

// --- receiving ---

int64_t CPwtSearchCmdManager::HandleRecord(uint8_t *record, size_t available, uint32_t kind)
{
    // Only the header of an unknown kind is consumed. Whatever follows it is skipped by
    // CutPwtRecords, which searches on for the next magic.
    switch (kind) {
    case pwt::kKindVideo:
    case pwt::kKindPlayVideo: return OnVideo(record, available, kind);
    case pwt::kKindAudio:
    case pwt::kKindMedia:
    case pwt::kKindAudio2: return OnAudio(record, available);
    case pwt::kKindControl: return OnControl(record, available);
    default: return int64_t(pwt::kHeaderSize);
    }
}

void CPwtSearchCmdManager::DeliverFrame(uint32_t channel, bool held)
{
    // The remainder keeps the shift within 32 bits whatever channel number the peer sent. The
    // callback receives a void pointer, so the cast fixes the type that it has to cast back to.
    if (!held && m_frameCallback && ((m_playMask.load() >> (channel % 32)) & 1))
        m_frameCallback(&m_frame, static_cast<IPwtSearchOwner *>(m_searchOwner));
    // Cleared even when nothing was delivered, so that no payload pointer into the receive buffer
    // is left over after the call.
    m_frame = _PWTFRAMEDATA{};
}

int64_t CPwtSearchCmdManager::OnVideo(uint8_t *record, size_t available, uint32_t kind)
{
    // The length is unsigned: an empty record is a bare header.
    uint32_t length;
    const int64_t used = pwt::MediaRecordLength(record, available, &length);
    // An incomplete record must leave here untouched: it is presented again when more bytes have
    // arrived, and unmasking it twice would bring the scrambled bytes back.
    if (used <= 0 || length == 0)
        return used;
    uint8_t *payload = record + pwt::kHeaderSize;
    // Applies to records with a zero word at 16 only. The mask covers at most the first 50 bytes
    // of the payload and is applied in place.
    if (m_scrambledFrames.load() && U32(record, 16) == 0)
        pwt::ApplyMask(payload, length);
    if (kind == pwt::kKindVideo) {
        pwt::DateTime t;
        t.year = 2000 + record[56];
        t.month = record[57];
        t.day = record[58];
        t.hour = record[59];
        t.minute = record[72];
        t.second = record[73];
        // The recorder's wall clock less the seconds stamped in the same header. A clock showing
        // 12:00 beside a stamp of 10:00 gives 7200, which OnAudio adds to the audio stamps so that
        // sound and picture share one time base.
        m_tzOffset.store(UtcSeconds(t) - int64_t(U32(record, 60)));
    }
    pwt::TakeVideoHeader(m_frame, record);
    m_frame.payload = payload;
    // Only playback video is held while a pause is unanswered; records of kKindVideo go through.
    DeliverFrame(U32(record, 32), kind == pwt::kKindPlayVideo && m_pausePending.load());
    return used;
}

int64_t CPwtSearchCmdManager::OnAudio(uint8_t *record, size_t available)
{
    bool taken;
    const int64_t used = pwt::TakeMediaRecord(m_frame, record, available, &taken);
    if (!taken)
        return used;
    // Byte 8 of the audio part is byte 20 of the record, the time stamp. Only this copy is
    // shifted; the copy in the frame's header keeps the recorder's value.
    PutU32(m_frame.audio, 8, uint32_t(int64_t(U32(record, 20)) + m_tzOffset.load()));
    DeliverFrame(U32(record, 16), false);
    return used;
}

// The data lies in the receive buffer or on the handler's stack, so a callback that needs it later
// must copy it.
void CPwtSearchCmdManager::CallNotify(void *data, int code)
{
    if (m_notify)
        m_notify(data, code, static_cast<IPwtSearchOwner *>(m_searchOwner));
}

int64_t CPwtSearchCmdManager::OnControl(uint8_t *record, size_t available)
{
    const uint32_t command = U32(record, 12);
    switch (command) {
    case kStop: return OnControlReply(record, false);
    case kPause: return OnControlReply(record, true);
    case kDeviceInfo: return OnDeviceInfo(record, available);
    case kSecondLoginQuery:
        // The flag first: an owner that starts a search on code 1 clears it.
        SetReplyArrived();
        // This pair of values asks for a second login and is reported with code 9. Any other
        // answer means that none is needed, and the session becomes usable at once.
        if (U32(record, 20) == 99 && U32(record, 24) == 1) {
            NotifyWordLocked(9, 0);
        } else {
            // The state changes before the notification, so that an owner starting a search from
            // inside code 1 finds the session in its new state.
            SetStateLocked(kLoggedIn);
            NotifyWordLocked(1, 0);
        }
        return int64_t(pwt::kHeaderSize);
    case kSecondLogin:
        SetReplyArrived();
        if (U32(record, 16) == kSecondLoginAccepted) {
            SetStateLocked(kLoggedIn);
            NotifyWordLocked(1, 0);
        } else {
            // The connection stays up but goes back to waiting for a second login. Code 9 is the
            // same as the query gives, so the host can handle both alike.
            SetStateLocked(kConnecting);
            ForgetSearchState();
            NotifyWordLocked(9, 0);
        }
        return int64_t(pwt::kHeaderSize);
    case kCalendar:
        // A nonzero word here marks a reply that is treated as a bare header: the owner gets no
        // data, and the pending flag is cleared so that the next calendar request can go out.
        if (U32(record, 28) != 0) {
            m_calendarPending.store(false);
            return int64_t(pwt::kHeaderSize);
        }
        return OnInfo(record, available, command, kInfoReply);
    case kOverlap: return OnInfo(record, available, command, kInfoReply);
    case kDayInfo: return OnInfo(record, available, command, kDayReply);
    case kHourInfo24: return OnInfo(record, available, command, kHour24Reply);
    case kRecRange: return OnInfo(record, available, command, kRangeReply);
    case kRecMinute: return OnRecordMap(record, available, command, kMinuteReply);
    case kRecHour: return OnRecordMap(record, available, command, kHourReply);
    case kRec1Day: return OnRecordMap(record, available, command, kDayMapReply);
    case kEventSearch:
        return OnResults(record, available, m_eventPaging, m_events, 84, kEventRecord, "Event Count = ");
    case kTextSearch:
        return OnResults(record, available, m_textPaging, m_texts, 80, kPosRecord, "Pos Event Count = ");
    case kVaSearch: return OnResults(record, available, m_vaPaging, m_vaEvents, 84, kEventRecord, nullptr);
    case kEventCount: {
        const int64_t used = pwt::RecordLength(kSmallReply, available);
        if (used <= 0)
            return used;
        {
            std::lock_guard<std::mutex> lock(m_resultMutex);
            // The count comes from the peer; one that is too high empties the results and lets the
            // waiting call fail.
            if (U32(record, 80) > kMaxResultCount) {
                m_events = PwtSearchResults();
                RefuseReply();
                return used;
            }
            m_events.stored = U32(record, 76);
            m_events.total = U32(record, 80);
            // The count never passes the records held: the owner reads that many.
            m_events.count = std::min<uint32_t>(m_events.total, uint32_t(m_events.records.size() / kEventRecord));
        }
        SetReplyArrived();
        return used;
    }
    case kExportSize: {
        const int64_t used = pwt::RecordLength(kSmallReply, available);
        if (used <= 0)
            return used;
        // The first word counts units of 2^30 bytes and the second adds single bytes: 2 and 500
        // give 2147483648 + 500 = 2147484148.
        m_exportSize = int64_t(U32(record, 76)) * (int64_t(1) << 30) + int64_t(int32_t(U32(record, 80)));
        // The notification carries the address of the field, not the number, and the field is
        // zeroed right afterwards: the owner must read it during the call.
        NotifyWordLocked(73, reinterpret_cast<intptr_t>(&m_exportSize));
        m_exportSize = 0;
        return used;
    }
    default: return int64_t(pwt::kHeaderSize);
    }
}

int64_t CPwtSearchCmdManager::OnControlReply(const uint8_t *record, bool pause)
{
    // A reply with an older number leaves the hold in place, because a later pause is still
    // unanswered.
    if (pause && U32(record, 24) == m_pauseSequence.load())
        m_pausePending.store(false);
    if (m_searchOwner && !m_searchOwner->IsPauseReported()) {
        NotifyWordLocked(5, 0);
        m_searchOwner->SetPauseReported(true);
    }
    // Stop and pause replies both end a wait, whether or not the number matched and whether or not
    // code 5 was sent.
    WakeWaiter();
    return int64_t(pwt::kHeaderSize);
}

// Reads the form DST_END=month_day_hour; the caller must have checked that there is an owner. In
// 2024, DST_END=11_03_02 gives a window from 01:00 to 02:00 on 3 November.
void CPwtSearchCmdManager::ReadDstWindow(const QByteArray &part)
{
    // The recorder sends -1 when it has no such end date.
    const bool valid = !part.toUpper().contains("DST_END=-1");
    if (!valid) {
        m_searchOwner->SetDstValid(false);
        return;
    }
    const QList<QByteArray> pieces = part.split('=');
    const QList<QByteArray> fields = pieces.size() == 2 ? pieces[1].split('_') : QList<QByteArray>();
    bool okMonth = false, okDay = false, okHour = false;
    const int month = fields.size() == 3 ? fields[0].toInt(&okMonth) : 0;
    const int day = fields.size() == 3 ? fields[1].toInt(&okDay) : 0;
    const int hour = fields.size() == 3 ? fields[2].toInt(&okHour) : 0;
    // The text holds no year, so the host's current one is used; it also decides whether 29
    // February is accepted.
    const QDate date(QDate::currentDate().year(), month, day);
    // A date or hour that does not exist is a part of any other shape.
    if (!okMonth || !okDay || !okHour || !date.isValid() || hour < 0 || hour > 23) {
        m_searchOwner->SetDstValid(false);
        return;
    }
    // Counted as UTC although it is the recorder's wall clock, in the same way as UtcSeconds
    // counts calendar fields.
    const int64_t end = QDateTime(date, QTime(hour, 0, 0), Qt::UTC).toSecsSinceEpoch();
    m_searchOwner->SetDstValid(true);
    m_searchOwner->SetDstWindow(end - 3600, end);
}

int64_t CPwtSearchCmdManager::OnDeviceInfo(const uint8_t *record, size_t available)
{
    // A zero word here means that no text is taken from the reply; the flags and the owner's
    // settings stay as they are.
    if (U32(record, 16) == 0)
        return int64_t(pwt::kHeaderSize);
    const int64_t used = pwt::RecordLength(uint64_t(pwt::kHeaderSize) + U32(record, 20), available);
    if (used <= 0)
        return used;
    const QByteArray text = pwt::TextAt(record, pwt::kHeaderSize, size_t(used));
    // Switched off first, so that a key missing from the text reads as off instead of keeping the
    // value of an earlier reply.
    m_playPause.store(false);
    m_o2.store(false);
    m_dualRecording.store(false);
    // The event (and analytics) and POS searches the recorder offers.
    m_eventSearch.store(false);
    m_posSearch.store(false);
    for (const QByteArray &part : text.toUpper().split(' ')) {
        const QByteArray key = part.trimmed();
        // These two keys must start the part and match the value exactly, whereas the loop further
        // down accepts its keys anywhere in a part.
        if (key.startsWith("EVENT_SEARCH="))
            m_eventSearch.store(key == "EVENT_SEARCH=Y");
        else if (key.startsWith("POS_SEARCH="))
            m_posSearch.store(key == "POS_SEARCH=Y");
    }
    if (m_searchOwner) {
        m_searchOwner->SetSyncPlayback(false);
        m_searchOwner->SetDstValid(false);
    }
    for (const QByteArray &part : text.split(' ')) {
        const QByteArray upper = part.toUpper();
        if (upper.contains("ORVALITE_PLAY_PAUSE=")) {
            m_playPause.store(upper.contains("ORVALITE_PLAY_PAUSE=Y"));
        } else if (upper.contains("O2_INTERFACE=")) {
            m_o2.store(upper.contains("O2_INTERFACE=Y"));
        } else if (upper.contains("DUAL_RECORDING=")) {
            m_dualRecording.store(upper.contains("DUAL_RECORDING=Y"));
        } else if (upper.contains("SYNC_PLAYBACK=")) {
            const bool on = upper.contains("SYNC_PLAYBACK=Y");
            m_syncPlayback.store(on);
            if (m_searchOwner)
                m_searchOwner->SetSyncPlayback(on);
        } else if (upper.contains("GDPR_ENC=1")) {
            // Only ever switched on here; ResetSession switches it off.
            m_scrambledFrames.store(true);
        } else if (upper.contains("DST_END=")) {
            if (m_searchOwner)
                ReadDstWindow(part);
        }
    }
    if (!m_o2.load()) {
        // Without the O2 interface the session never becomes ready.
        SetReplyArrived();
        // The owner hears code 2, the same as for a lost connection, and the second-login query is
        // not sent.
        NotifyWordLocked(2, 0);
        return used;
    }
    std::memset(m_dstEnd, 0, sizeof m_dstEnd);
    const int at = text.indexOf("DST_END=");
    if (at >= 0) {
        const int from = at + 8;
        const int space = text.indexOf(' ', from);
        const QByteArray rest = text.mid(from, space < 0 ? -1 : space - from);
        // Only the two-digit form fits, with numbers at 0, 3 and 6: "11_03_02" gives 11, 3 and 2.
        // A shorter text such as "-1" leaves the zeros.
        if (rest.size() == 8) {
            m_dstEnd[0] = uint8_t(rest.mid(0, 2).toInt());
            m_dstEnd[1] = uint8_t(rest.mid(3, 2).toInt());
            m_dstEnd[2] = uint8_t(rest.mid(6, 2).toInt());
        }
    }
    // Sent last, so that the recorder's features are already stored when the answer leads to code
    // 1 and the owner starts asking.
    QueryADUPLogin();
    return used;
}

int64_t CPwtSearchCmdManager::OnInfo(uint8_t *record, size_t available, uint32_t command, size_t length)
{
    // Nothing is reported until the whole fixed-length reply is buffered; the pending flag stays
    // set meanwhile.
    const int64_t used = pwt::RecordLength(length, available);
    if (used <= 0)
        return used;
    uint8_t *payload = record + pwt::kHeaderSize;
    switch (command) {
    case kCalendar:
        // The data goes out first, then code 55, and the flag is cleared last. A calendar request
        // made from inside either call is therefore turned away as still pending.
        CallNotify(payload, int(command));
        NotifyWordLocked(55, 2);
        m_calendarPending.store(false);
        break;
    case kOverlap:
        CallNotify(payload, int(command));
        // Set after the callback, so that a waiting caller finds the overlap block already
        // delivered.
        SetReplyArrived();
        m_overlapPending.store(false);
        break;
    case kDayInfo: CallNotify(payload, int(command)); break;
    case kHourInfo24:
        CallNotify(payload, int(command));
        NotifyWordLocked(55, 3);
        m_dayPending.store(false);
        m_hour24Pending.store(false);
        break;
    case kRecRange:
        // A reply to an older range request is dropped.
        if (U32(payload, 0) == m_lastRangeId.load()) {
            CallNotify(payload, int(command));
            m_rangePending.store(false);
        }
        break;
    default: break;
    }
    return used;
}

int64_t CPwtSearchCmdManager::OnRecordMap(uint8_t *record, size_t available, uint32_t command, size_t length)
{
    const int64_t used = pwt::RecordLength(length, available);
    if (used <= 0)
        return used;
    uint8_t *payload = record + pwt::kHeaderSize;
    const uint32_t id = U32(payload, 0);
    PwtRecordMapRequest entry;
    {
        // The entry is copied out and removed under the lock, which ends before the callback runs,
        // so the callback may read results or send further requests. An id that is not listed is
        // consumed without a report.
        std::lock_guard<std::mutex> lock(m_resultMutex);
        auto it = std::find_if(m_pendingMaps.begin(), m_pendingMaps.end(),
                               [id](const PwtRecordMapRequest &e) { return e.requestId == id; });
        if (it == m_pendingMaps.end())
            return used;
        entry = *it;
        m_pendingMaps.erase(it);
    }
    // Each kind of map has its own newest id, so a minute request does not outdate an hour map
    // that is still on its way.
    const uint32_t last = command == kRecMinute ? m_lastMinuteId.load()
                          : command == kRecHour ? m_lastHourId.load()
                                                : m_lastDayId.load();
    if (id != last)
        return used;  // an answer to an older request of the same kind
    // Formatting 32 lines of 186 numbers is costly, so it is done only when the messages are
    // shown.
    if (command == kRec1Day && lcPwt().isDebugEnabled()) {
        qCDebug(lcPwt).noquote() << "recv calendar data";
        // Written in place: 186 numbers a line, of up to ten digits and ", ".
        for (int channel = 0; channel < 32; ++channel) {
            char line[32 + 186 * 12];
            char *const end = line + sizeof line;
            char *at = std::copy_n("channel : ", 10, line);
            at = std::copy_n("---", 3, std::to_chars(at, end, channel).ptr);
            // The id takes the first 4 bytes; each channel then has 186 words of 4 bytes, which
            // makes 744.
            const uint8_t *block = payload + 4 + size_t(channel) * 744;
            for (int i = 0; i < 186; ++i) {
                at = std::to_chars(at, end, U32(block, size_t(i) * 4)).ptr;
                *at++ = ',';
                *at++ = ' ';
            }
            qCDebug(lcPwt).noquote() << QLatin1String(line, int(at - line));
        }
    }
    // Points into the receive buffer and is valid during the callback only.
    entry.payload = payload;
    CallNotify(&entry, int(command));
    return used;
}

// Stores the reply to any of the three searches. The fixed part ends with the record count, at 80
// for events and analytics and at 76 for text. On a first page that count is the number of all
// matches; on a further page it is what this reply carries.
int64_t CPwtSearchCmdManager::OnResults(const uint8_t *record, size_t available, Paging &paging,
                                        PwtSearchResults &results, size_t fixed, size_t recordSize,
                                        const char *countText)
{
    if (available < fixed)
        return 0;
    const uint32_t c = U32(record, fixed - 4);
    std::unique_lock<std::mutex> lock(m_resultMutex);
    // Nothing found is an answer too: the results become empty, the total included, and the
    // waiting call is released.
    if (c == 0) {
        results = PwtSearchResults();
        paging.firstPage.store(false);
        lock.unlock();
        SetReplyArrived();
        return int64_t(fixed);
    }
    const bool first = paging.firstPage.load();
    // A first page carries at most 30 records; a further page keeps at most
    // the page asked for and consumes all it carries.
    const uint64_t carried = first ? std::min<uint32_t>(c, kFirstPage) : c;
    // A first event page with a count of 500 is measured as 84 bytes and 30 records, not 500;
    // measuring all of them would wait for bytes that do not come.
    const int64_t used = pwt::RecordLength(fixed + carried * recordSize, available);
    if (used == pwt::kFail || (used > 0 && first && c > kMaxResultCount)) {
        // More than the host can count, or than a reply can carry: the
        // waiting call fails now rather than at the end of its wait.
        results = PwtSearchResults();
        paging.firstPage.store(false);
        lock.unlock();
        RefuseReply();
        return used;
    }
    if (used <= 0)
        return used;
    // When 30 records were asked for and 40 arrive, 30 are stored while all 40 are consumed, which
    // keeps the stream aligned on the next record.
    const uint64_t keep = first ? carried : std::min<uint64_t>(carried, paging.asked);
    // A further page leaves the total alone, as its count covers that page only.
    if (first) {
        results.total = c;
        if (countText)
            qCDebug(lcPwt).noquote() << countText << c;
    }
    results.records.assign(record + fixed, record + fixed + keep * recordSize);
    results.count = uint32_t(keep);
    // In a text reply byte 76 already is the count, so there is no separate stored value to read.
    results.stored = fixed == 84 ? U32(record, 76) : 0;
    paging.firstPage.store(false);
    // The results are complete and the lock is free before the flag is set, so the released caller
    // can read them at once.
    lock.unlock();
    SetReplyArrived();
    return used;
}

} // namespace devport3
