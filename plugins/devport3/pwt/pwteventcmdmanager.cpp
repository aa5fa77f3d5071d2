/*
 * Keeps an event session with a DVR and passes its status and text records to one callback. After
 * login it sends the stored channel flag, and once the settle time is over it asks for events to
 * start. Incoming records reach HandleRecord under the receive lock, which also guards the
 * callback, the owner and the shared record passed to them. The flag and the receive times have
 * small locks of their own, so other threads can read them without waiting for a callback to
 * finish.
 */
#include "pwteventcmdmanager.h"

#include "pwtlog.h"

#include <common/lockedcopy.h>

#include <QDebug>

#include <cstring>

namespace devport3 {

using pwt::PutU32;
using pwt::U32;

namespace {

PwtConnectionOptions EventOptions()
{
    PwtConnectionOptions o;
    o.disconnectText = "Event DisConnect OK.\n";
    o.loginField44 = 0;
    o.addressIsUrl = false;
    o.closedSocketEndsLoop = true;
    o.notifyConnected = false;
    o.connectArmsDropNotify = false;
    o.loginSettleMs = CPwtEventCmdManager::kSettleMs;
    return o;
}

} // namespace

std::shared_ptr<CPwtEventCmdManager> CPwtEventCmdManager::Create()
{
    return std::shared_ptr<CPwtEventCmdManager>(new CPwtEventCmdManager());
}

CPwtEventCmdManager::CPwtEventCmdManager() : CPwtConnection(EventOptions()) {}

// The shutdown belongs here and not in the base destructor, since the base can reach this class's
// hooks only while the derived part still exists.
CPwtEventCmdManager::~CPwtEventCmdManager()
{
    ShutDown();
}

void CPwtEventCmdManager::SetOwner(PwtEventCallback callback, IPwtEventOwner *owner)
{
    // Callback and owner change together under the receive lock, so no record is delivered to a
    // mismatched pair. Calling this from inside the callback would deadlock, as the lock is
    // already held there.
    auto lock = LockReceive();
    m_callback = callback;
    m_eventOwner = owner;
    SetOwnerLocked(owner);
}

bool CPwtEventCmdManager::Connect(const QString &address, uint32_t port, const QByteArray &user,
                                  const QByteArray &password, uint32_t oemCode)
{
    // The code is stored first so that it is in place before the login starts. The result of the
    // base call is not passed on; a caller learns of a failed start from GetState.
    SetOemCode(oemCode);
    CPwtConnection::Connect(address, port, 0, user, password, kSessionCode);
    return true;
}

uint32_t CPwtEventCmdManager::GetEventChannel() const
{
    return PDICOMMON::LockedCopy(m_flagMutex, m_eventChannel);
}

bool CPwtEventCmdManager::SetEventChannel(uint32_t flag)
{
    {
        // The lock ends before the request is sent. An unchanged flag returns early, so it neither
        // sends a record nor restarts the initial-status filter.
        std::lock_guard<std::mutex> lock(m_flagMutex);
        if (m_eventChannel == flag)
            return true;
        m_eventChannel = flag;
    }
    return RequestEventCtrlCmd(flag);
}

bool CPwtEventCmdManager::RequestEventCtrlCmd(uint32_t flag)
{
    // Set before the request goes out, so the answer to it is already treated as an initial
    // status.
    m_initialStatus.store(true);
    // Only once logged in: a later login sends the stored flag itself.
    if (IsLoggedIn()) {
        std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, kEventStatus);
        PutU32(r.data(), 16, flag);
        PutU32(r.data(), 20, 2);
        SendRequest(std::move(r));
    }
    qCDebug(lcPwt).noquote() << "Request EventCtrlCmd OK.\n";
    return true;
}

QDateTime CPwtEventCmdManager::GetLastReceiveTime() const
{
    std::lock_guard<std::mutex> lock(m_timeMutex);
    // The later of the two times counts; zero means nothing was noted yet and gives an invalid
    // QDateTime.
    const qint64 ms = m_lastTextMs < m_lastStatusMs ? m_lastStatusMs : m_lastTextMs;
    return ms ? QDateTime::fromMSecsSinceEpoch(ms) : QDateTime();
}

void CPwtEventCmdManager::OnLoggedIn(const uint8_t *, const pwt::LoginReply &)
{
    m_initialStatus.store(true);
    RequestEventCtrlCmd(GetEventChannel());
}

void CPwtEventCmdManager::OnLoginSettled()
{
    std::vector<uint8_t> r = pwt::NewRequest(pwt::kKindControl, kEventStart);
    PutU32(r.data(), 16, 0xFFFFFFFFu);
    SendRequest(std::move(r));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::lock_guard<std::mutex> lock(m_timeMutex);
    // Both times start at the settle point, so a silence is measured from this login and not from
    // an earlier session's last record.
    m_lastStatusMs = now;
    m_lastTextMs = now;
}

void CPwtEventCmdManager::OnDropped()
{
    if (m_eventOwner)
        m_eventOwner->ClearChannelStatusTables();
}

void CPwtEventCmdManager::ClearPendingFlags()
{
    m_initialStatus.store(true);
}

// The return value is the number of bytes used up. Records of no interest give back one header's
// length, and a text record adds its payload.
int64_t CPwtEventCmdManager::HandleRecord(uint8_t *record, size_t available, uint32_t kind)
{
    if (kind != pwt::kKindControl)
        return int64_t(pwt::kHeaderSize);
    switch (U32(record, 12)) {
    case kEventStatus:
        // With flag 0 a status is skipped whole: it is not delivered and does not count as a
        // receive time.
        if (GetEventChannel() == 0)
            return int64_t(pwt::kHeaderSize);
        return OnEventStatus(record);
    case kEventText:
        return OnEventText(record, available);
    default:
        return int64_t(pwt::kHeaderSize);
    }
}

// Runs with the receive lock held, so a slow callback holds up the handling of further records.
void CPwtEventCmdManager::Deliver()
{
    if (m_callback)
        m_callback(&m_record, static_cast<IPwtEventOwner *>(m_eventOwner));
}

int64_t CPwtEventCmdManager::OnEventStatus(const uint8_t *record)
{
    std::memcpy(m_record.header, record, pwt::kHeaderSize);
    if (!m_initialStatus.load()) {
        // While the filter is on, words 0,0,0 are dropped and leave it on; 0,4,0 is dropped too
        // but turns it off; the next status is delivered, even 0,0,0.
        Deliver();
    } else if (U32(record, 20) != 0 || U32(record, 24) != 0 || U32(record, 28) != 0) {
        // The DVR's first set status restates what it had before we asked.
        m_initialStatus.store(false);
    }
    std::lock_guard<std::mutex> lock(m_timeMutex);
    m_lastStatusMs = QDateTime::currentMSecsSinceEpoch();
    return int64_t(pwt::kHeaderSize);
}

int64_t CPwtEventCmdManager::OnEventText(const uint8_t *record, size_t available)
{
    // The sum is made in 64 bits, so a huge length word cannot wrap round to a small record. A
    // result of zero or less goes straight back, with nothing delivered.
    const int64_t used = pwt::RecordLength(uint64_t(pwt::kHeaderSize) + U32(record, 24), available);
    if (used <= 0)
        return used;
    std::memcpy(m_record.header, record, pwt::kHeaderSize);
    // The payload is not copied: it points into the caller's bytes, so a callback that needs the
    // text later must copy it before returning.
    m_record.payload = record + pwt::kHeaderSize;
    Deliver();
    std::lock_guard<std::mutex> lock(m_timeMutex);
    m_lastTextMs = QDateTime::currentMSecsSinceEpoch();
    return used;
}

} // namespace devport3
