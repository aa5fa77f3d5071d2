/*
 * Carries the host's calls for a live DVR connection down to m_ui and its sessions, and brings
 * frames, events and lost links back up as notifications. The constructor takes four sessions from
 * m_ui and registers this object as their owner; received data then enters through the static
 * callbacks OnFrame and OnEvent, which cast the owner pointer back. Open channels are kept as a
 * bit mask in m_ui, shared by the open, close and query methods. GetChannelStatus doubles as the
 * watchdog: when the host polls it, a silent link is dropped through Lost.
 */
#include "devport3objects.h"

#include "devport3log.h"
#include "liveframes.h"
#include "livelogs.h"

#include <common/serialization.h>
#include <devport3/pwt/pwtprotocol.h>
#include <pdi/pdiparams.h>
#include <pdiplugin/pdidecoder.h>

#include <QDebug>

namespace devport3 {

namespace {

// The host's notification codes this object sends.
constexpr int kNotifyDisconnected = 2;
constexpr int kNotifyStreamClosed = 4;
constexpr int kNotifyEvent = 50;

// The host's PTZ record read as a Record and handed to act; 0 for a record
// too short to hold one.
template <class Record, class Act>
int WithPtzRecord(_PDIPTZBASE *ptz, Act act)
{
    Record request;
    // The length is tested before the read, so a short record from the host is not read past its
    // end.
    if (!PDIHasFullRecord<Record>(ptz) || !PDIReadRecord(ptz, &request))
        return 0;
    return act(request);
}

} // namespace

// The lambda given to m_events looks m_clock up when it is called, not now, so it also sees the
// default clock that the body puts in place below.
CPDILive::CPDILive(Clock clock)
    : m_clock(std::move(clock)), m_ui(std::make_unique<CPwtLiveUIThread>()),
      m_events([this](_PDIEVENTDATA *event) { SendEvent(event); },
               [this] { return m_clock().toMSecsSinceEpoch(); })
{
    // Calling an empty std::function throws, so a missing clock is replaced by the system's local
    // time.
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
    m_first = m_ui->FirstStream();
    m_second = m_ui->SecondStream();
    m_event = m_ui->EventSession();
    m_ddvrls = m_ui->DdvrlsClient();
    // The owner travels as void*, so it must be converted here to the very base that the callback
    // casts back from. With several base classes those addresses can differ, and passing a plain
    // this would make OnFrame and OnEvent work on a wrong pointer.
    m_first->SetOwner(&CPDILive::OnFrame, static_cast<IPwtLiveOwner *>(this));
    m_second->SetOwner(&CPDILive::OnFrame, static_cast<IPwtLiveOwner *>(this));
    m_event->SetOwner(&CPDILive::OnEvent, static_cast<IPwtEventOwner *>(this));
    m_ddvrls->SetOwner(static_cast<IPwtDdvrlsOwner *>(this));
    Attach();
}

CPDILive::~CPDILive()
{
    // Withdraw uses m_ui and the four session pointers, so Detach has to precede the resets. The
    // resets are explicit because m_events is declared last and would otherwise be destroyed
    // first, while this object still held the session that feeds it.
    Detach();
    m_first.reset();
    m_second.reset();
    m_event.reset();
    m_ddvrls.reset();
    m_ui.reset();
}

void CPDILive::Withdraw()
{
    // The links are closed before the owners are cleared. OnFrame and OnEvent return at once on a
    // null owner, so a late call after this point does not reach the object.
    m_ui->Disconnect();
    m_ddvrls->Disconnect();
    m_ddvrls->SetOwner(nullptr);
    m_event->SetOwner(nullptr, nullptr);
    m_second->SetOwner(nullptr, nullptr);
    m_first->SetOwner(nullptr, nullptr);
}

bool CPDILive::Connect(const QString &xml)
{
    CPDILiveConnParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return false;
    // The sessions log in on the pool; a DVR that never answers is found
    // by the status watchdog.
    m_ui->Connect(param.GetAddress(), uint32_t(param.GetPort()), uint32_t(param.GetWebport()),
                  param.GetUser().toUtf8(), param.GetPassword().toUtf8(), uint32_t(param.GetOemCode()));
    // True says that the text parsed and the login was started, not that the DVR accepted it;
    // IsConnected tells that later.
    return true;
}

void CPDILive::Disconnect()
{
    m_ui->Disconnect();
}

bool CPDILive::IsConnected()
{
    return m_ui->IsConnected();
}

bool CPDILive::OpenStream(const QString &xml)
{
    // Type 0 is refused. A type without bit 0, such as 2, or a negative channel is accepted with
    // true but marks nothing.
    CPDILiveStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || param.GetStreamDataType() == 0)
        return false;
    // What streams is chosen by SetChannel; this only marks the channel open.
    if ((param.GetStreamDataType() & 1) && param.GetChannel() >= 0)
        m_ui->SetStreamState(m_ui->GetStreamState() | pwt::ChannelBit(param.GetChannel()));
    return true;
}

void CPDILive::NotifyClosed(int channel)
{
    NotifyStreamParam(GetHandle(), kNotifyStreamClosed, channel, -1);
}

void CPDILive::CloseStream(const QString &xml)
{
    CPDILiveStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || param.GetStreamDataType() != -1 || param.GetChannel() < 0)
        return;
    // The reduced mask is stored first, then requested from the DVR, and the host is told last.
    // The notification is sent even when the channel was not open.
    const uint32_t state = m_ui->GetStreamState() & ~pwt::ChannelBit(param.GetChannel());
    m_ui->SetStreamState(state);
    m_ui->RequestChannels(state);
    NotifyClosed(param.GetChannel());
}

void CPDILive::CloseStreamAll(const QString &xml)
{
    qCDebug(lcDevport3).noquote() << "CloseStreamAll =" << xml;
    CPDILiveStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || param.GetStreamDataType() != -1)
        return;
    // The mask is read before the DVR is asked for no channels, since the loop needs it to know
    // which ones to report. With channels 0 and 2 open, the DVR gets one request and the host two
    // notifications; at the first of them IsStreamOpened already says no for channel 0 but still
    // yes for channel 2.
    uint32_t state = m_ui->GetStreamState();
    m_ui->RequestChannels(0);
    for (int i = 0; i < 32; ++i) {
        if (!(state & pwt::ChannelBit(i)))
            continue;
        state &= ~pwt::ChannelBit(i);
        m_ui->SetStreamState(state);
        NotifyClosed(i);
    }
}

bool CPDILive::IsStreamOpened(const QString &xml)
{
    CPDILiveStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || !(param.GetStreamDataType() & 1) || param.GetChannel() < 0)
        return false;
    // Answers from the mask that OpenStream and CloseStream keep, so true does not mean that
    // frames are arriving.
    return (m_ui->GetStreamState() & pwt::ChannelBit(param.GetChannel())) != 0;
}

bool CPDILive::ToggleRelay(const QString &)
{
    qCDebug(lcDevport3, "No ToggleRelay()\n");
    return false;
}

bool CPDILive::EnableAudioTwoWay(int on)
{
    m_ui->EnableAudioTwoWay(on != 0);
    return true;
}

int CPDILive::SetMicData(const unsigned char *data, int length)
{
    // Null or empty data is dropped, and the answer is 1 in that case too.
    if (data && length > 0)
        m_ui->SendMicData(data, size_t(length));
    return 1;
}

bool CPDILive::SetStreamType(int type)
{
    // The negative test has to come before the conversion, which would turn -1 into a huge
    // unsigned type. An unchanged type sends nothing; a changed one is set first and the open
    // channels are then requested again.
    if (type < 0 || uint32_t(type) == m_ui->GetStreamType())
        return true;
    m_ui->SetStreamType(uint32_t(type));
    m_ui->RequestChannels(m_ui->GetStreamState());
    return true;
}

void CPDILive::SetViewLayout(bool large)
{
    m_ui->SetSecondStream(large);
}

void CPDILive::Pause(const std::list<int> &)
{
    // The channel list is ignored here and in Resume: the session is paused as a whole.
    m_ui->Pause();
}

void CPDILive::Resume(const std::list<int> &)
{
    m_ui->Resume();
}

int CPDILive::SetChannel(int channel, int active, int large, int fourth)
{
    if (channel < 0)
        return 0;
    // The mask folds the number into 0 to 31, so channel 33 acts on channel 1.
    return m_ui->SetChannel(channel & 31, active != 0, large != 0, fourth != 0);
}

void CPDILive::RemoveChannel(int channel)
{
    if (channel >= 0)
        m_ui->RemoveChannel(channel & 31);
}

void CPDILive::RemoveAllChannel()
{
    m_ui->ClearChannels();
}

int CPDILive::GetCameraConfig(int channel, bool *flag, QString *text)
{
    if (!flag || !text || !m_ui->GetActiveCmdManager()->HasConfigText())
        return 0;
    return m_ui->GetCameraConfig(channel, *flag, *text);
}

bool CPDILive::IsSupportDdvrls()
{
    return m_ddvrls && m_ddvrls->IsEnabled() != 0;
}

void CPDILive::SetSupportDdvrls(bool on, const QString &server, const QString &id, const QString &password)
{
    m_ui->SetDdvrlsInfo(on, server, id, password);
}

void CPDILive::GetDdvrlsAddress(QString *address)
{
    if (address)
        m_ui->GetDdvrlsAddress(*address);
}

int CPDILive::OnPanTilt(_PDIPTZBASE *ptz)
{
    return WithPtzRecord<_PDIPTZPANTILT>(ptz, [this](const _PDIPTZPANTILT &request) { return m_ui->DoPanTilt(request); });
}

int CPDILive::OnPreset(_PDIPTZBASE *ptz)
{
    return WithPtzRecord<_PDIPTZPRESET>(ptz, [this](const _PDIPTZPRESET &request) { return m_ui->GotoPreset(request); });
}

int CPDILive::OnPresetSetting(_PDIPTZBASE *ptz)
{
    return WithPtzRecord<_PDIPTZPRESET>(ptz, [this](const _PDIPTZPRESET &request) { return m_ui->SetPreset(request); });
}

int CPDILive::OnTour(_PDIPTZBASE *ptz)
{
    return WithPtzRecord<_PDIPTZTOUR>(ptz, [this](const _PDIPTZTOUR &request) { return m_ui->RunPtzTour(request); });
}

void CPDILive::Lost(const char *which, const QDateTime &now, const QDateTime &last)
{
    qCDebug(lcDevport3).noquote() << "need reconnect" << which << now.toString(Qt::ISODate)
                                  << last.toString(Qt::ISODate);
    // The link is closed before the host hears of it. In the other order, a host that reconnects
    // from inside the notification would have its new connection cut by this Disconnect.
    Disconnect();
    m_events.ClearDeviceFlag();
    NotifyCode(GetHandle(), kNotifyDisconnected, 0, 0);
}

int CPDILive::GetChannelStatus(const QString &request, QString *reply)
{
    if (!reply)
        return 0;
    // One clock reading serves the throttle and both silence tests. The throttle comes first, so a
    // poll it holds back does not run the watchdog either.
    const QDateTime now = m_clock();
    if (!m_statusThrottle.Pass(now.toMSecsSinceEpoch()))
        return 0;
    // A DVR that went silent is given up, the live sessions first.
    const QDateTime live = m_ui->GetLastActivity();
    // The limit is exclusive: 60 s of silence pass, 61 s count as lost. An invalid activity time
    // gives 0 from secsTo and so does not count as silence.
    if (live.secsTo(now) > kSilenceLimit && m_ui->IsConnected()) {
        Lost("live", now, live);
        return 0;
    }
    // The event link has its own activity time, so it can be given up while live data still flows;
    // Lost then disconnects m_ui as a whole.
    const QDateTime event = m_ui->GetEventLastActivity();
    if (event.secsTo(now) > kSilenceLimit && m_ui->IsEventConnected()) {
        Lost("event", now, event);
        return 0;
    }
    // The request only has to parse; nothing in it narrows the channels that are reported.
    CPDIChannelStatusParam param;
    if (!CXmlSerializer::FromText(request, param))
        return 0;
    // The answer serves a later call; this one reports what is held.
    m_ui->RequestChannelStatus();
    Devport3StatusCopy copy;
    {
        // The local pointer keeps the session, and with it the mutex, alive while the lock is
        // held. The block ends the lock after the copy, so the text is built without holding up
        // the session.
        const std::shared_ptr<CPwtLiveCmdManager> active = m_ui->GetActiveCmdManager();
        if (!active)
            return 0;
        QMutexLocker lock(&active->StatusMutex());
        copy = CopyChannelStatus(active->ChannelStatusLocked());
    }
    if (copy.count == 0)
        return 0;
    CPDIChannelStatusParam out;
    for (const CPDIChannelStatus &item : ChannelStatusItems(copy))
        out.AddStatusItem(item);
    *reply = CXmlSerializer::ToText(out);
    return reply->size();
}

void CPDILive::NotifyMessage(_PDINOTIFYMSG *msg)
{
    NotifyMesasge(GetHandle(), msg);
}

void CPDILive::ClearChannelStatusTables()
{
    // A lost link ends every device-wide event state.
    m_events.ClearDeviceFlag();
}

void CPDILive::SetDdvrlsAddress(const QString &address)
{
    m_ui->SetDdvrlsAddress(address);
}

void CPDILive::OnFrame(_PWTFRAMEDATA *frame, void *owner)
{
    if (!frame || !owner)
        return;
    // This undoes the cast made in the constructor, through the same base. The converted frame
    // lives on this stack, so a receiver that wants to keep it must copy it during NotifyStream.
    auto *self = static_cast<CPDILive *>(static_cast<IPwtLiveOwner *>(owner));
    Devport3Frame out;
    if (!PwtFrameToStream(*frame, QDateTime::currentMSecsSinceEpoch(), out))
        return;
    self->NotifyStream(self->GetHandle(), &out.data);
}

void CPDILive::OnEvent(_PWTEVENTRECORD *record, void *owner)
{
    if (!record || !owner)
        return;
    // The owner is an IPwtEventOwner here, not the IPwtLiveOwner of OnFrame, to match what the
    // constructor registered for this session.
    static_cast<CPDILive *>(static_cast<IPwtEventOwner *>(owner))->m_events.OnRecord(*record);
}

void CPDILive::SendEvent(_PDIEVENTDATA *event)
{
    _PDINOTIFYMSG msg;
    msg.code = kNotifyEvent;
    // The event goes by address inside the message; no copy is made here.
    msg.payload = reinterpret_cast<std::intptr_t>(event);
    NotifyMesasge(GetHandle(), &msg);
}

void CPDILive::SetEventChannel(int on)
{
    m_event->SetEventChannel(uint32_t(on));
}

int CPDILive::RequestVCAMeta(int channel, int on)
{
    if (channel < 0 || !m_ui->GetActiveCmdManager()->HasVcaStatus())
        return 0;
    return m_ui->SetVcaChannel(channel & 31, on != 0);
}

int CPDILive::GetEventLogCount(int filter2, int filter, const QDateTime &from, const QDateTime &to, int count)
{
    if (!m_ui->GetActiveCmdManager()->HasLogSearch())
        return -1;
    // A request that fails gives 0, the same as a log without matches; -1 is kept for a DVR
    // without log search.
    uint32_t total = 0;
    if (!m_ui->GetEventLogCount(uint32_t(filter2), uint32_t(filter), from, to, count, total))
        return 0;
    return int(total);
}

bool CPDILive::GetEventLog(int filter2, int filter, int firstIndex, const QDateTime &from, const QDateTime &to,
                           int count, QString *text)
{
    // The one pointer taken here serves both the capability test and the listing, and keeps that
    // session alive through the request between them.
    const std::shared_ptr<CPwtLiveCmdManager> active = m_ui->GetActiveCmdManager();
    if (!active->HasLogSearch())
        return false;
    const bool answered = m_ui->GetEventLog(uint32_t(filter2), uint32_t(filter), firstIndex, from, to, count);
    // Whatever the session holds is listed, also without an answer.
    if (text)
        AppendLogLines(active->GetEventLog(), firstIndex, count, *text);
    return answered;
}

int CPDILive::GetSystemLogCount(int filter, const QDateTime &from, const QDateTime &to, int count)
{
    if (!m_ui->GetActiveCmdManager()->HasLogSearch())
        return -1;
    uint32_t total = 0;
    if (!m_ui->GetSystemLogCount(uint32_t(filter), from, to, count, total))
        return 0;
    return int(total);
}

bool CPDILive::GetSystemLog(int filter, int firstIndex, const QDateTime &from, const QDateTime &to, int count,
                            QString *text)
{
    const std::shared_ptr<CPwtLiveCmdManager> active = m_ui->GetActiveCmdManager();
    if (!active->HasLogSearch())
        return false;
    const bool answered = m_ui->GetSystemLog(uint32_t(filter), firstIndex, from, to, count);
    // As in GetEventLog, the lines held are appended even when the request failed, so the return
    // value has to be checked as well as the text.
    if (text)
        AppendLogLines(active->GetSystemLog(), firstIndex, count, *text);
    return answered;
}

CPDIObjectBase *CreateDevport3Object(unsigned int kind)
{
    return CreatePdiObject<CPDILive, CPDISearch, CPDIExport, CPDISetup>(kind);
}

} // namespace devport3
