/*
 * Runs the recorder session behind a clip export: callers send queries and the start request, and
 * HandleRecord sorts the incoming records into frames for the callback and replies for the waiting
 * caller. A query arms its wait, sends, and is then ended by Answer from the reply handler or by
 * ClearPendingFlags. The record handlers return the bytes they consumed, or 0 while a reply is
 * still incomplete. Where both are needed, m_userMutex is taken before the receive lock.
 */
#include "pwtexportcmdmanager.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstring>

namespace devport3 {

using pwt::PutU32;
using pwt::U32;

namespace {

bool Delivered(uint32_t mask, uint32_t channel)
{
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined. A
    // mask of 5 passes channels 0 and 2.
    return channel < 32 && (mask >> channel & 1u);
}

} // namespace

std::shared_ptr<CPwtExportCmdManager> CPwtExportCmdManager::Create()
{
    return std::shared_ptr<CPwtExportCmdManager>(new CPwtExportCmdManager());
}

CPwtExportCmdManager::CPwtExportCmdManager()
    : CPwtConnection(PwtConnectionOptions::Transfer("Export DisConnect OK.\n"))
{
}

CPwtExportCmdManager::~CPwtExportCmdManager()
{
    // Done here because this class's overrides and wait members still exist; from the base
    // destructor virtual calls would no longer reach them.
    ShutDown();
}

void CPwtExportCmdManager::SetCallback(PwtFrameCallback callback, IPwtExportOwner *user)
{
    // OnEndOfStream holds this mutex during StopExport and it is not recursive, so StopExport must
    // not call SetCallback on the same thread.
    std::lock_guard<std::mutex> stop(m_userMutex);
    auto lock = LockReceive();
    m_callback = callback;
    m_user = user;
}

bool CPwtExportCmdManager::Connect(const QString &address, uint32_t port, const QString &user,
                                   const QString &password)
{
    // Armed before connecting: a quick login answer would otherwise be overwritten with kPending
    // and the caller would wait in vain.
    Arm(kWaitLogin);
    return CPwtConnection::Connect(address, port, 0, user.toUtf8(), password.toUtf8(), m_sessionCode.load());
}

void CPwtExportCmdManager::Disconnect()
{
    CPwtConnection::Disconnect(false);
}

void CPwtExportCmdManager::OnConnectWhileActive(int)
{
    // Ends the wait that Connect has just armed. A session already logged in brings no further
    // login answer, so the caller would sit out its timeout.
    Answer(kWaitLogin, kAnswered);
}

void CPwtExportCmdManager::Arm(Wait wait)
{
    std::lock_guard<std::mutex> lock(m_waitMutex);
    // Forgets the answer of an earlier query, so that WaitAnswer cannot return on it.
    m_answers[wait] = kPending;
}

void CPwtExportCmdManager::Answer(Wait wait, int answer)
{
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        m_answers[wait] = answer;
    }
    // The waits share one condition variable, so waking a single thread could pick one that waits
    // for a different answer.
    m_waitCv.notify_all();
}

bool CPwtExportCmdManager::WaitAnswer(Wait wait, int seconds)
{
    // The answer is not consumed: a second call for the same wait returns the same result at once,
    // until Arm resets it. The value is read again below because a refusal also ends the wait.
    const bool answered = WaitForCondition(
        m_waitMutex, m_waitCv, [&] { return m_answers[wait] != kPending; },
        QDeadlineTimer(qint64(ScaledMs(seconds))));
    std::lock_guard<std::mutex> lock(m_waitMutex);
    return answered && m_answers[wait] == kAnswered;
}

void CPwtExportCmdManager::ClearPendingFlags()
{
    // The connection is gone: nothing that is waited for will come.
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        // Only pending waits are refused; an answer that came before the drop still counts for a
        // caller that has not yet read it.
        for (int &a : m_answers)
            if (a == kPending)
                a = kRefused;
    }
    m_waitCv.notify_all();
}

bool CPwtExportCmdManager::Send(std::vector<uint8_t> record)
{
    if (!Ready())
        return false;
    SendRequest(std::move(record));
    return true;
}

bool CPwtExportCmdManager::SelectChannels(uint32_t mask)
{
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, kSelectChannels);
    // Channels the recorder did not report at login are dropped: 0x0F against a recorder mask of
    // 0x03 sends 0x03.
    PutU32(r.data(), 16, mask & m_recorderChannels.load());
    PutU32(r.data(), 20, 2);
    return Send(std::move(r));
}

bool CPwtExportCmdManager::RequestOverlapInfo(const pwt::DateTime &start)
{
    // Tested before Arm, so a query that cannot be sent leaves the previous answer untouched. Arm
    // then precedes Send because the reply may arrive before Send returns.
    if (!Ready())
        return false;
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, kOverlapInfo);
    PutU32(r.data(), 24, pwt::PackDateTime(start));
    Arm(kWaitOverlap);
    return Send(std::move(r));
}

std::vector<uint8_t> CPwtExportCmdManager::RangeRequest(uint32_t command, const pwt::DateTime &start,
                                                        const pwt::DateTime &end, bool useStartDst, bool useEndDst,
                                                        uint32_t mask, uint32_t overlapId) const
{
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, command);
    PutU32(r.data(), 16, overlapId);
    PutU32(r.data(), 20, mask & m_recorderChannels.load());
    pwt::PutDate(r.data(), 24, start);
    pwt::PutDate(r.data(), 36, end);
    // The flags stand in the reverse order of the dates: the end's at 68, the start's at 72. A set
    // flag is sent as 99.
    PutU32(r.data(), 68, useEndDst ? 99 : 0);
    PutU32(r.data(), 72, useStartDst ? 99 : 0);
    return r;
}

bool CPwtExportCmdManager::RequestDataSize(const pwt::DateTime &start, const pwt::DateTime &end, bool useStartDst,
                                           bool useEndDst, uint32_t mask, uint32_t overlapId)
{
    if (!Ready())
        return false;
    Arm(kWaitSize);
    return Send(RangeRequest(kDataSize, start, end, useStartDst, useEndDst, mask, overlapId));
}

bool CPwtExportCmdManager::StartExport(const pwt::DateTime &start, const pwt::DateTime &end, bool useStartDst,
                                       bool useEndDst, uint32_t mask, uint32_t overlapId)
{
    // No wait is armed: the frames, and finally the closed connection, are the response to this
    // request.
    return Send(RangeRequest(kStartExport, start, end, useStartDst, useEndDst, mask, overlapId));
}

bool CPwtExportCmdManager::RequestDeviceInfo()
{
    return Send(pwt::NewRequest(pwt::kKindControl, kDeviceInfo));
}

void CPwtExportCmdManager::OnLoggedIn(const uint8_t *reply, const pwt::LoginReply &)
{
    // Stored before the login wait is answered, because the caller's next request already masks
    // its channels with this value.
    m_recorderChannels.store(U32(reply, 56));
    // Queued before the caller wakes: the recorder reads requests in order.
    RequestDeviceInfo();
    Answer(kWaitLogin, kAnswered);
}

void CPwtExportCmdManager::OnDropped()
{
    if (!m_user)
        return;
    _PDINOTIFYMSG msg;
    // The message lives on this stack, so its address is good only during the call.
    msg.code = 2;
    m_user->NotifyMessage(&msg);
}

bool CPwtExportCmdManager::OnEndOfStream()
{
    // The recorder ends a transfer by closing: that is the export's end.
    std::lock_guard<std::mutex> stop(m_userMutex);
    // A session that is already closed was ended from this side, so the user gets no export stop
    // for it.
    if (GetState() == kClosed)
        return true;
    // m_userMutex is enough for reading m_user, since SetCallback writes it under both locks.
    // StopExport may close the session itself, hence the second look at the state.
    if (m_user)
        m_user->StopExport();
    // Whether an export ran or not, the session is no longer logged in.
    if (GetState() != kClosed)
        CPwtConnection::Disconnect(false);
    return true;
}

int64_t CPwtExportCmdManager::HandleRecord(uint8_t *record, size_t available, uint32_t kind)
{
    switch (kind) {
    case pwt::kKindVideo: return OnVideo(record, available);
    case pwt::kKindAudio:
    case pwt::kKindMedia:
    case pwt::kKindAudio2: return OnMedia(record, available);
    case pwt::kKindControl: return OnControl(record, available);
    default: return int64_t(pwt::kHeaderSize);
    }
}

int64_t CPwtExportCmdManager::OnVideo(uint8_t *record, size_t available)
{
    uint32_t length;
    const int64_t used = pwt::MediaRecordLength(record, available, &length);
    // An incomplete record leaves before its payload is touched, so the mask below is applied to
    // it only once.
    if (used <= 0)
        return used;
    uint8_t *payload = record + pwt::kHeaderSize;
    pwt::TakeVideoHeader(m_frame, record);
    m_frame.payload = payload;
    if (m_encryptedMedia.load() && U32(record, 16) == 0)
        pwt::ApplyMask(payload, length);
    // The recorder's wall clock as this computer reads it, against its UTC stamp.
    const QDateTime local(QDate(2000 + record[56], record[57], record[58]), QTime(record[59], record[72], record[73]),
                          Qt::LocalTime);
    // With this computer on UTC, a recorder clock of 14:00 and a stamp of 13:00 UTC give 3600. An
    // invalid date keeps the previous offset, and channels outside the delivery mask update it
    // too.
    if (local.isValid())
        m_clockOffset.store(local.toSecsSinceEpoch() - int64_t(U32(record, 60)));
    if (m_callback && Delivered(m_deliveryMask.load(), U32(record, 32)))
        m_callback(&m_frame, m_user);
    m_frame = _PWTFRAMEDATA{};
    return used;
}

int64_t CPwtExportCmdManager::OnMedia(uint8_t *record, size_t available)
{
    bool taken;
    const int64_t used = pwt::TakeMediaRecord(m_frame, record, available, &taken);
    if (!taken)
        return used;
    // Shifts the stamp by the offset of the last video record, 0 before the first. The unsigned
    // sum wraps, so a negative offset works: -3600 becomes 0xFFFFF1F0, and adding it takes 3600
    // away.
    PutU32(m_frame.audio, 8, U32(record, 20) + uint32_t(uint64_t(m_clockOffset.load())));
    // The channel is at offset 16 here, but at 32 in a video record.
    if (m_callback && Delivered(m_deliveryMask.load(), U32(record, 16)))
        m_callback(&m_frame, m_user);
    m_frame = _PWTFRAMEDATA{};
    return used;
}

int64_t CPwtExportCmdManager::OnControl(uint8_t *record, size_t available)
{
    switch (U32(record, 12)) {
    case kOverlapInfo: {
        // The copy below relies on this test: kOverlapBlockSize must not exceed the reply size
        // less the header.
        if (available < kOverlapReply)
            return 0;
        if (m_user)
            std::memcpy(m_user->OverlapBlock(), record + pwt::kHeaderSize, IPwtExportOwner::kOverlapBlockSize);
        Answer(kWaitOverlap, kAnswered);
        return int64_t(kOverlapReply);
    }
    case kDataSize: {
        if (available < kSizeReply)
            return 0;
        const uint32_t high = U32(record, 76), low = U32(record, 80);
        m_sizeHigh.store(high);
        m_sizeLow.store(low);
        // The high part counts units of 2^30 bytes: high 3 and low 100 make 3221225572.
        m_size = DataSize(high, low);
        if (m_user) {
            _PDINOTIFYMSG msg;
            msg.code = kNotifyDataSize;
            msg.payload = reinterpret_cast<intptr_t>(&m_size);
            m_user->NotifyMessage(&msg);
        }
        // Answered last, so the parts are stored and the user's notification has returned before
        // the waiting caller goes on.
        Answer(kWaitSize, kAnswered);
        return int64_t(kSizeReply);
    }
    case kDeviceInfo: return OnDeviceInfo(record, available);
    default: return int64_t(pwt::kHeaderSize);
    }
}

int64_t CPwtExportCmdManager::OnDeviceInfo(const uint8_t *record, size_t available)
{
    const uint32_t length = U32(record, 20);
    if (U32(record, 16) == 0 || length == 0)
        return int64_t(pwt::kHeaderSize);
    // The sum is made in 64 bits, so a huge length cannot wrap to a small record.
    const int64_t used = pwt::RecordLength(uint64_t(pwt::kHeaderSize) + length, available);
    if (used <= 0)
        return used;
    const QByteArray text = pwt::TextAt(record, pwt::kHeaderSize, size_t(used));
    // Upper-casing makes the match independent of the recorder's spelling, so "gdpr_enc=1" counts
    // too.
    for (const QByteArray &part : text.split(' '))
        if (part.toUpper().contains("GDPR_ENC=1"))
            m_encryptedMedia.store(true);
    return used;
}

} // namespace devport3
