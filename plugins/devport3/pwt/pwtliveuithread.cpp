/*
 * Drives a live view over two live sessions, one event connection and one lookup client. The
 * stream type picks the route: 0 puts the selected channels on the first session, 1 puts them on
 * the second, and 2 splits them by two per-channel masks. Control, audio and log calls go to
 * whichever live session is active for the current type. The masks, the type and the active choice
 * change together under m_mutex, which stays held while stream requests go out. Log and camera
 * queries block the caller until the session reports a reply or the wait fails.
 */
#include "pwtliveuithread.h"

#include "pwtlog.h"

#include <common/lockedcopy.h>

#include <QDebug>

namespace devport3 {

namespace {

// Guards each shift below, since a channel number is a bit position in a 32-bit mask.
bool InRange(int channel)
{
    return channel >= 0 && channel < 32;
}

// The fields are taken as the QDateTime shows them: no time zone conversion, and milliseconds are
// dropped.
pwt::DateTime ToPwt(const QDateTime &t)
{
    pwt::DateTime d;
    const QDate date = t.date();
    const QTime time = t.time();
    d.year = date.year();
    d.month = date.month();
    d.day = date.day();
    d.hour = time.hour();
    d.minute = time.minute();
    d.second = time.second();
    return d;
}

// The array reference fixes the size at six at compile time; the order is year, month, day, hour,
// minute, second.
void Keep(const pwt::DateTime &d, int (&out)[6])
{
    out[0] = d.year;
    out[1] = d.month;
    out[2] = d.day;
    out[3] = d.hour;
    out[4] = d.minute;
    out[5] = d.second;
}

} // namespace

// Both sessions start out marked active, so without the update here both would resume streams
// after a login.
CPwtLiveUIThread::CPwtLiveUIThread()
    : m_first(CPwtLiveCmdManager::Create()),
      m_second(CPwtLiveCmdManager::Create()),
      m_event(CPwtEventCmdManager::Create()),
      m_ddvrls(std::make_shared<CPwtDdvrlsCmdManager>())
{
    std::lock_guard<std::mutex> lock(m_mutex);
    UpdateActiveLocked();
}

// The sessions are shared, and a holder of GetActiveCmdManager's result may outlive this object.
// Releasing the pointers would therefore not be enough to end the connections.
CPwtLiveUIThread::~CPwtLiveUIThread()
{
    m_first->Disconnect(false);
    m_second->Disconnect(false);
    m_event->Disconnect(false);
    m_ddvrls->Disconnect();
}

// Returns true whatever the connection calls achieve; progress shows in IsConnected and
// IsEventConnected. The OEM code is set before the live sessions connect.
bool CPwtLiveUIThread::Connect(const QString &address, uint32_t port, uint32_t webPort, const QByteArray &user,
                               const QByteArray &password, uint32_t oemCode)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_address = address;
    }
    m_first->SetOemCode(oemCode);
    m_second->SetOemCode(oemCode);
    m_event->Connect(address, port, user, password, oemCode);
    m_first->Connect(address, port, webPort, user, password, 100);
    m_second->Connect(address, port, webPort, user, password, 127);
    return true;
}

// The lookup client is left alone here, unlike in the destructor. Channel masks and stream type
// also survive, so a later Connect finds the same selection.
int CPwtLiveUIThread::Disconnect()
{
    m_first->Disconnect(false);
    m_second->Disconnect(false);
    m_event->Disconnect(false);
    QString address;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        address = m_address;
    }
    qCDebug(lcPwt).noquote() << "Disconnect : " + address;
    return 1;
}

bool CPwtLiveUIThread::IsConnected() const
{
    // A session still waiting for its login answer counts: the status
    // watchdog must be able to give up on a DVR that never answers it.
    const auto open = [](const CPwtLiveCmdManager &c) {
        const int state = c.GetState();
        return state == CPwtConnection::kLoggedIn || state == CPwtConnection::kConnecting;
    };
    // Both sessions must be open, even when the stream type uses only one of them.
    return open(*m_first) && open(*m_second);
}

bool CPwtLiveUIThread::IsEventConnected() const
{
    return m_event->GetState() == CPwtConnection::kLoggedIn;
}

// Call with m_mutex held. Type 1 gives the second session, type 2 follows m_secondStream, and
// every other value gives the first. The flag therefore has no effect on routing while the type is
// 0 or 1.
std::shared_ptr<CPwtLiveCmdManager> CPwtLiveUIThread::ActiveLocked() const
{
    const bool second = m_streamType == 1 || (m_streamType == 2 && m_secondStream);
    return second ? m_second : m_first;
}

// Only the active session asks for its streams again after a login.
void CPwtLiveUIThread::UpdateActiveLocked()
{
    const bool second = ActiveLocked() == m_second;
    m_first->SetActive(!second);
    m_second->SetActive(second);
}

std::shared_ptr<CPwtLiveCmdManager> CPwtLiveUIThread::GetActiveCmdManager() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return ActiveLocked();
}

// Changes routing only and sends no stream request; RequestChannels applies the new type to the
// sessions. The value is not checked: with anything above 2 the first session is active, but
// SetChannel and RequestChannels send nothing.
void CPwtLiveUIThread::SetStreamType(uint32_t type)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_streamType = type;
    UpdateActiveLocked();
}

uint32_t CPwtLiveUIThread::GetStreamType() const
{
    return PDICOMMON::LockedCopy(m_mutex, m_streamType);
}

void CPwtLiveUIThread::SetSecondStream(bool second)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_secondStream == second)
        return;
    m_secondStream = second;
    UpdateActiveLocked();
    qCDebug(lcPwt, "Second Stream : %d", int(second));
}

// Keeps a channel in at most one mask: adding it to one clears it from the other, and switching it
// off clears it from both. With masks 0x5 and 0x0, turning channel 2 on as second gives 0x1 and
// 0x4. Type 2 then sends both masks, while type 0 sends nothing because the union is still 0x5.
int CPwtLiveUIThread::SetChannel(int channel, bool on, bool second, bool send)
{
    // A shift outside 0 to 31 is undefined: such a channel is no channel.
    if (!InRange(channel))
        return 0;
    const uint32_t m = 1u << channel;
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t m1 = m_firstMask;
    const uint32_t m2 = m_secondMask;
    const uint32_t before = m1 | m2;
    if (second) {
        m_secondMask = on ? (m2 | m) : (m2 & ~m);
        m_firstMask = m1 & ~m;
    } else {
        m_firstMask = on ? (m1 | m) : (m1 & ~m);
        m_secondMask = m2 & ~m;
    }
    // Without send only the masks change, so several channels can be set before one
    // RequestChannels call.
    if (!send)
        return int(second ? m_secondMask : m_firstMask);
    const uint32_t now = m_firstMask | m_secondMask;
    switch (m_streamType) {
    // One session carries the union for types 0 and 1, so moving a channel between the masks needs
    // no request.
    case 0:
        return now != before ? m_first->RequestStreams(now) : int(now);
    case 1:
        return now != before ? m_second->RequestStreams(now) : int(now);
    case 2:
        if (m_firstMask != m1)
            m_first->RequestStreams(m_firstMask);
        return m_secondMask != m2 ? m_second->RequestStreams(m_secondMask) : int(m_secondMask);
    default:
        return int(m_streamType);
    }
}

// Edits the masks only; the sessions hear of it with the next stream request.
void CPwtLiveUIThread::RemoveChannel(int channel)
{
    if (!InRange(channel))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_firstMask &= ~(1u << channel);
    m_secondMask &= ~(1u << channel);
}

void CPwtLiveUIThread::ClearChannels()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_firstMask = 0;
    m_secondMask = 0;
}

uint32_t CPwtLiveUIThread::FirstStreamMask() const
{
    return PDICOMMON::LockedCopy(m_mutex, m_firstMask);
}

uint32_t CPwtLiveUIThread::SecondStreamMask() const
{
    return PDICOMMON::LockedCopy(m_mutex, m_secondMask);
}

// Narrows what is requested without changing the stored masks. With masks 0x3 and 0x4 and filter
// 0x6, type 0 requests 0x6 on the first session, while type 2 requests 0x2 on the first and 0x4 on
// the second.
int CPwtLiveUIThread::RequestChannels(uint32_t filter)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t all = m_firstMask | m_secondMask;
    switch (m_streamType) {
    case 0:
        // The unused session gets an empty mask first, so a change of type does not leave a
        // channel requested on both.
        m_second->RequestStreams(0);
        m_first->RequestStreams(filter & all);
        break;
    case 1:
        m_first->RequestStreams(0);
        m_second->RequestStreams(filter & all);
        break;
    case 2:
        m_first->RequestStreams(filter & m_firstMask);
        m_second->RequestStreams(filter & m_secondMask);
        break;
    default:
        break;
    }
    return 1;
}

// The stored masks stay untouched, which is what lets Resume ask for the same channels again.
int CPwtLiveUIThread::Pause()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_first->RequestStreams(0);
    return m_second->RequestStreams(0);
}

int CPwtLiveUIThread::Resume()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_first->RequestStreams(m_firstMask);
    return m_second->RequestStreams(m_secondMask);
}

// Stored in both sessions so that GetStreamState gives the same value after the active one
// changes.
void CPwtLiveUIThread::SetStreamState(uint32_t mask)
{
    m_first->SetStreamState(mask);
    m_second->SetStreamState(mask);
}

uint32_t CPwtLiveUIThread::GetStreamState() const
{
    return GetActiveCmdManager()->GetStreamState();
}

// Sends the whole new mask, not just the changed bit, and nothing if the bit already had that
// value. The result 1 says only that the channel was in range.
int CPwtLiveUIThread::SetVcaChannel(int channel, bool on)
{
    if (!InRange(channel))
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t m = 1u << channel;
    const uint32_t next = on ? (m_vcaMask | m) : (m_vcaMask & ~m);
    if (next != m_vcaMask) {
        m_vcaMask = next;
        ActiveLocked()->RequestVCAMeta(next);
    }
    return 1;
}

// As with the microphone and PTZ calls below, the session's own result is dropped and 1 returned.
// m_mutex is already released when the session is called.
int CPwtLiveUIThread::EnableAudioTwoWay(bool on)
{
    GetActiveCmdManager()->EnableAudioTwoWay(on);
    return 1;
}

int CPwtLiveUIThread::SendMicData(const uint8_t *data, size_t length)
{
    if (data && length > 0)
        GetActiveCmdManager()->SendMicData(data, length);
    return 1;
}

int CPwtLiveUIThread::DoPanTilt(const _PDIPTZPANTILT &request)
{
    GetActiveCmdManager()->DoPanTilt(request);
    return 1;
}

int CPwtLiveUIThread::GotoPreset(const _PDIPTZPRESET &request)
{
    GetActiveCmdManager()->GotoPreset(request);
    return 1;
}

int CPwtLiveUIThread::SetPreset(const _PDIPTZPRESET &request)
{
    GetActiveCmdManager()->SetPreset(request);
    return 1;
}

int CPwtLiveUIThread::RunPtzTour(const _PDIPTZTOUR &request)
{
    GetActiveCmdManager()->RunPtzTour(request);
    return 1;
}

// Asks both sessions, so each has a status block of its own to show when it becomes the active
// one.
int CPwtLiveUIThread::RequestChannelStatus()
{
    m_first->RequestChannelStatus();
    m_second->RequestChannelStatus();
    return 1;
}

// The pointer leads into the live session's own block, not a copy. Hold that session's StatusMutex
// while reading through it.
const PwtChannelStatusBlock *CPwtLiveUIThread::GetChannelStatusBlock() const
{
    return &GetActiveCmdManager()->ChannelStatusLocked();
}

QDateTime CPwtLiveUIThread::GetLastActivity() const
{
    return GetActiveCmdManager()->GetLastActivity();
}

QDateTime CPwtLiveUIThread::GetEventLastActivity() const
{
    return m_event->GetLastReceiveTime();
}

// Returns 0 both for a failed query and for a camera that is not fisheye. The output arguments are
// written only after a reply.
int CPwtLiveUIThread::GetCameraConfig(int channel, bool &fisheye, QString &lensText)
{
    // One pointer serves request, wait and read, so a stream switch in between cannot make the
    // answer come from the other session.
    const std::shared_ptr<CPwtLiveCmdManager> active = GetActiveCmdManager();
    if (!active->RequestCameraConfig(channel) || !active->WaitReply(kCameraConfigWait))
        return 0;
    fisheye = active->IsFisheye();
    lensText = active->GetLensText();
    return int(fisheye);
}

// Remembers the arguments of the latest log query. System log queries store 0 for filter2, and
// count queries store 0 for firstIndex.
void CPwtLiveUIThread::KeepLogRequest(uint32_t filter2, uint32_t filter, int firstIndex, const QDateTime &start,
                                      const QDateTime &end, int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.filter2 = filter2;
    m_log.filter = filter;
    m_log.firstIndex = firstIndex;
    m_log.count = count;
    Keep(ToPwt(start), m_log.start);
    Keep(ToPwt(end), m_log.end);
}

// Blocks the caller for the reply. On false, total keeps its previous value.
bool CPwtLiveUIThread::GetSystemLogCount(uint32_t filter, const QDateTime &start, const QDateTime &end, int count,
                                         uint32_t &total)
{
    KeepLogRequest(0, filter, 0, start, end, count);
    const std::shared_ptr<CPwtLiveCmdManager> active = GetActiveCmdManager();
    if (!active->RequestSystemLogCount(filter, ToPwt(start), ToPwt(end), count) || !active->WaitReply(kLogWait))
        return false;
    total = active->GetSystemLog().total;
    return true;
}

bool CPwtLiveUIThread::GetSystemLog(uint32_t filter, int firstIndex, const QDateTime &start, const QDateTime &end,
                                    int count)
{
    KeepLogRequest(0, filter, firstIndex, start, end, count);
    const std::shared_ptr<CPwtLiveCmdManager> active = GetActiveCmdManager();
    // A list that the count reply carried comes back without a request or a wait.
    return active->RequestSystemLog(filter, firstIndex, ToPwt(start), ToPwt(end), count)
        && active->WaitReply(kLogWait);
}

bool CPwtLiveUIThread::GetEventLogCount(uint32_t filter2, uint32_t filter, const QDateTime &start,
                                        const QDateTime &end, int count, uint32_t &total)
{
    KeepLogRequest(filter2, filter, 0, start, end, count);
    const std::shared_ptr<CPwtLiveCmdManager> active = GetActiveCmdManager();
    if (!active->RequestEventLogCount(filter2, filter, ToPwt(start), ToPwt(end), count)
        || !active->WaitReply(kLogWait))
        return false;
    total = active->GetEventLog().total;
    return true;
}

// True means the entries are ready in the session that was asked; they are not handed back here.
bool CPwtLiveUIThread::GetEventLog(uint32_t filter2, uint32_t filter, int firstIndex, const QDateTime &start,
                                   const QDateTime &end, int count)
{
    KeepLogRequest(filter2, filter, firstIndex, start, end, count);
    const std::shared_ptr<CPwtLiveCmdManager> active = GetActiveCmdManager();
    return active->RequestEventLog(filter2, filter, firstIndex, ToPwt(start), ToPwt(end), count)
        && active->WaitReply(kLogWait);
}

void CPwtLiveUIThread::SetDdvrlsInfo(bool on, const QString &server, const QString &id, const QString &password)
{
    // Compared before the setters below overwrite the old values, otherwise no change would ever
    // be seen.
    const bool changed = (m_ddvrls->IsEnabled() != 0) != on || m_ddvrls->ServerName() != server
        || m_ddvrls->Id() != id || m_ddvrls->Password() != password;
    if (changed)
        Disconnect();
    m_ddvrls->SetEnabled(on ? 1 : 0);
    m_ddvrls->SetServerName(server);
    m_ddvrls->SetId(id);
    m_ddvrls->SetPassword(password);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_server = server;
        m_id = id;
        m_password = password;
    }
    // A lookup runs only for changed settings that are switched on. Repeating the same settings
    // keeps the connections and the address already found.
    if (!changed || !on)
        return;
    {
        std::lock_guard<std::mutex> lock(m_ddvrlsAddressMutex);
        // Cleared before the lookup starts, so an address found with the old settings is not taken
        // for the new result.
        m_ddvrlsAddress.clear();
    }
    m_ddvrls->Connect();
    // Waits with neither mutex held, so SetDdvrlsAddress can store a result meanwhile. The outcome
    // is not passed on: the address may still be empty when this returns.
    m_ddvrls->WaitForResult(int(CPwtConnection::ScaleMs(kLookupWaitMs)));
}

// The address has its own mutex, so storing it never waits for stream requests made under m_mutex.
void CPwtLiveUIThread::SetDdvrlsAddress(const QString &address)
{
    std::lock_guard<std::mutex> lock(m_ddvrlsAddressMutex);
    m_ddvrlsAddress = address;
}

void CPwtLiveUIThread::GetDdvrlsAddress(QString &address) const
{
    std::lock_guard<std::mutex> lock(m_ddvrlsAddressMutex);
    address = m_ddvrlsAddress;
}

} // namespace devport3
