/*
 * Joins one device session to the shared RTSP, event, checker and PTZ services, where it is
 * registered under a key made for this object. Host calls go out to those services, while frames,
 * event records, states and check results come back through callbacks. Each callback first takes a
 * Delivery, which counts it in and turns it away once destruction has begun; what passes goes on
 * to the owner. m_mutex guards the login, the open flags and the device status, while stream
 * choice and owner are atomic. Connect should precede opening streams, because it stores the ports
 * they use.
 */
#include "livemanager.h"

#include "liveservices.h"
#include "livelog.h"

#include <common/lockedcopy.h>
#include <devport1/event/devicechecker.h>
#include <devport1/event/eventreceiver.h>
#include <devport1/ptz/ptzmanager.h>
#include <devport1/rtsp/rtspclientmgr.h>
#include <rtp/streamrecord.h>

#include <QUuid>

#include <chrono>
#include <cstring>
#include <thread>

namespace devport1 {

namespace {

// The delivery this thread is inside, so that a manager destroyed from one
// of its own deliveries does not wait for itself.
thread_local const CLiveManager *t_delivering = nullptr;

// PTZ library action codes by the host's pan/tilt fields.
const int kDirectionActions[] = {0, 1, 24, 3, 25, 2, 27, 4, 26};  // direction 1 to 9
const int kFirstActions[] = {31, 7, 8};                           // first further command 1 to 3
const int kSecondActions[] = {32, 10, 9};                         // second further command 1 to 3
const int kThirdActions[] = {30, 5, 6, 42, 43, 44};               // third further command 1 to 6
const int kPresetActions[] = {11, 12, 6};                         // preset action 1 to 3
const int kTourActions[] = {14, 15, 13};                          // tour action 1 to 3
const int kPtzProtocol = 998;

// Table entries count from 1, so direction 9 reads entry 8 and gives 26. A miss must be -1 because
// 0 is a real action, the one for direction 1.
template <std::size_t N>
int Lookup(const int (&table)[N], int value)
{
    return value >= 1 && value <= int(N) ? table[value - 1] : -1;
}

} // namespace

// Any of the services may be absent; its part is then skipped here and in the later calls. The
// callbacks capture this object, so the destructor has to take both stream names and the two
// device entries out again.
CLiveManager::CLiveManager(ILiveManagerOwner *owner, QObject *parent, CDeviceEventParser::Clock clock)
    : QObject(parent), m_owner(owner), m_key(QUuid::createUuid().toString()), m_events(std::move(clock))
{
    const std::string key = m_key.toStdString();
    m_streamKey[0] = key + "_strm1";
    m_streamKey[1] = key + "_strm2";
    if (CRtspClientMgr *rtsp = LiveServices::Rtsp()) {
        // Each session's frames come with its index, so no frame compares names.
        for (int i = 0; i < kStreams; ++i) {
            rtsp->AddClient(
                m_streamKey[i], [this, i](const std::string &, const RtpFrame &frame) { OnStreamData(i, frame); },
                [this](const std::string &name, int32_t state, int32_t value) { OnRtspState(name, state, value); });
        }
    }
    if (CEventReceiver *receiver = LiveServices::Receiver()) {
        if (!receiver->IsRunning())
            receiver->Start();
        receiver->SetDevice(m_key, this);
    }
    if (CDeviceChecker *checker = LiveServices::Checker()) {
        if (!checker->IsRunning())
            checker->Start();
        checker->SetDevice(m_key, this);
    }
}

CLiveManager::~CLiveManager()
{
    {
        // From here on OnRtspState asks for no reconnect and OnNotifyMsg passes nothing on, even
        // for deliveries that got in before the gate closed.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
    }
    // Deliveries already inside finish before the owner and the services'
    // entries go; later ones turn back at the gate.
    m_gateClosed = true;
    const int own = t_delivering == this ? 1 : 0;
    // Looks again after each millisecond of sleep and has no time limit, so a handler that does
    // not return holds up the destructor. The warning comes after each 10000 rounds, at least ten
    // seconds apart.
    for (int waited = 1; m_inside.load() > own; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (waited % 10000 == 0)
            qCWarning(lcD1Live, "[CLiveManager] still waiting for a handler to return\n");
    }
    // Cleared only after the wait, because a delivery still inside may be using the owner.
    // Disconnect below then has no owner left to notify.
    m_owner = nullptr;
    Disconnect();
    if (CRtspClientMgr *rtsp = LiveServices::Rtsp()) {
        rtsp->RemoveClient(m_streamKey[0]);
        rtsp->RemoveClient(m_streamKey[1]);
    }
    if (CDeviceChecker *checker = LiveServices::Checker()) {
        if (checker->IsRunning())
            checker->SetDevice(m_key, nullptr);
    }
    if (CEventReceiver *receiver = LiveServices::Receiver()) {
        if (receiver->IsRunning())
            receiver->SetDevice(m_key, nullptr);
    }
}

// The count is raised before the gate is read, and the destructor closes the gate before it reads
// the count. So either the destructor sees this delivery and waits, or the delivery sees the
// closed gate. Swapping the two would let a delivery slip between.
CLiveManager::Delivery::Delivery(CLiveManager *manager)
    : ok((manager->m_inside.fetch_add(1), !manager->m_gateClosed.load())), m_manager(manager),
      m_outer(t_delivering)
{
    t_delivering = manager;
}

// Runs for a refused delivery too, since the constructor counted that one as well. Restoring the
// outer manager keeps nested deliveries of different managers on one thread in order.
CLiveManager::Delivery::~Delivery()
{
    t_delivering = m_outer;
    m_manager->m_inside.fetch_sub(1);
}

// Stores the login, then starts the event channel and the checker. The result is true in any case
// and does not tell whether the device answered; IsConnected asks the event receiver for that.
bool CLiveManager::Connect(const QString &address, int rtspPort, int webPort, const QString &user,
                           const QString &password, const QString &ptzType)
{
    // The session is connected as soon as its event channel is: a stream
    // opened from then on must find the address and login it goes to.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_address = address;
        m_user = user;
        m_password = password;
        m_ptzType = ptzType;
        m_rtspPort = rtspPort;
        m_webPort = webPort;
    }
    // A named variable, because constData() must stay valid through both asprintf calls. They read
    // %s as UTF-8.
    const QByteArray host = address.toUtf8();
    const QString eventUrl = QString::asprintf("http://%s:%d/stream/event_stream.php", host.constData(), webPort);
    CEventReceiver *receiver = LiveServices::Receiver();
    // An event channel that is already connected is left alone, so a repeated Connect does not
    // reopen it with another login.
    if (receiver && receiver->IsRunning() && !receiver->IsConnected(m_key))
        receiver->Connect(m_key, eventUrl, user, password);
    const QString configUrl = QString::asprintf("http://%s:%d/config.txt", host.constData(), webPort);
    // The PTZ service is only set running here; DoPtzAction hands it the address and login with
    // each action.
    if (CPTZManager *ptz = LiveServices::Ptz()) {
        if (!ptz->IsRunning())
            ptz->SetRunning();
    }
    CDeviceChecker *checker = LiveServices::Checker();
    if (checker && checker->IsRunning())
        checker->Connect(m_key, configUrl, user, password);
    return true;
}

// Ends the checker and the event channel but not the RTSP streams, which CloseStream ends one by
// one. The event tables are cleared last, so what was recorded up to then is gone too.
void CLiveManager::Disconnect()
{
    if (CDeviceChecker *checker = LiveServices::Checker())
        checker->Disconnect(m_key);
    if (CEventReceiver *receiver = LiveServices::Receiver())
        receiver->Disconnect(m_key);
    m_events.ClearAll();
}

bool CLiveManager::IsConnected()
{
    CEventReceiver *receiver = LiveServices::Receiver();
    return receiver && receiver->IsConnected(m_key);
}

// Returns the bare address given to Connect, not a complete URL. It is copied under the lock
// because Connect may be replacing it on another thread.
QString CLiveManager::GetStreamUrl() const
{
    return PDICOMMON::LockedCopy(m_mutex, m_address);
}

QString CLiveManager::User() const
{
    return PDICOMMON::LockedCopy(m_mutex, m_user);
}

QString CLiveManager::Password() const
{
    return PDICOMMON::LockedCopy(m_mutex, m_password);
}

// The lock is held across OpenClient, so OnRtspState sees the open flag and the client's state in
// step. As m_mutex is not recursive, the RTSP manager must not report a state from inside this
// call on the same thread. A failed open leaves the flag false, and such a stream is not
// reconnected.
bool CLiveManager::OpenStreamAt(int stream, RtspOpenParams params)
{
    if (stream < 0 || stream >= kStreams)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    CRtspClientMgr *rtsp = LiveServices::Rtsp();
    if (!rtsp)
        return false;
    // Overrides the caller's port: mode 2 goes to the web port, any other mode to the RTSP port.
    params.port = quint16(params.mode == 2 ? m_webPort : m_rtspPort);
    m_streamOpen[stream] = rtsp->OpenClient(m_streamKey[stream], params);
    return m_streamOpen[stream];
}

void CLiveManager::CloseStream(int stream)
{
    if (stream < 0 || stream >= kStreams)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Closing and clearing the flag share one lock, so a failure reported in between cannot bring
    // the stream back.
    if (CRtspClientMgr *rtsp = LiveServices::Rtsp())
        rtsp->CloseClient(m_streamKey[stream]);
    m_streamOpen[stream] = false;
}

bool CLiveManager::IsStreamOpenedAt(int stream)
{
    CRtspClientMgr *rtsp = LiveServices::Rtsp();
    return rtsp && stream >= 0 && stream < kStreams && rtsp->IsClientOpen(m_streamKey[stream]);
}

// Plays the new stream first and then pauses the other, which is 1 - stream as there are just the
// indexes 0 and 1. The owner's frames do not change over here: OnStreamData does that at a key
// frame. Choosing the current stream again does nothing.
void CLiveManager::SelectStream(int stream)
{
    if (stream < 0 || stream >= kStreams || m_currentStream.load() == stream)
        return;
    m_currentStream = stream;
    if (CRtspClientMgr *rtsp = LiveServices::Rtsp()) {
        rtsp->PlayClient(m_streamKey[stream]);
        rtsp->PauseClient(m_streamKey[1 - stream]);
    }
}

bool CLiveManager::PauseStreamAt(int stream)
{
    CRtspClientMgr *rtsp = LiveServices::Rtsp();
    return rtsp && stream >= 0 && stream < kStreams && rtsp->PauseClient(m_streamKey[stream]);
}

bool CLiveManager::ResumeStreamAt(int stream)
{
    CRtspClientMgr *rtsp = LiveServices::Rtsp();
    if (!rtsp || stream < 0 || stream >= kStreams)
        return false;
    // Needed although SelectStream plays too, because SelectStream returns early when this stream
    // is already the current one. If it was not, the other stream ends up paused.
    const bool ok = rtsp->PlayClient(m_streamKey[stream]);
    SelectStream(stream);
    return ok;
}

void CLiveManager::PauseStream()
{
    // Acts on the selected stream, which just after a switch may not yet be the one whose frames
    // reach the owner.
    if (CRtspClientMgr *rtsp = LiveServices::Rtsp())
        rtsp->PauseClient(m_streamKey[m_currentStream.load()]);
}

void CLiveManager::ResumeStream()
{
    if (CRtspClientMgr *rtsp = LiveServices::Rtsp())
        rtsp->PlayClient(m_streamKey[m_currentStream.load()]);
}

// Only swaps the object that receives the records; the connection itself is neither opened nor
// closed.
void CLiveManager::EnableEventChannel(bool on)
{
    CEventReceiver *receiver = LiveServices::Receiver();
    if (receiver && receiver->IsRunning())
        receiver->SetDevice(m_key, on ? this : nullptr);
}

// The stream argument is ignored and both sessions are switched. True means that there is an RTSP
// manager, not that the device took the change.
bool CLiveManager::EnableAudioTwoWay(int, bool on)
{
    CRtspClientMgr *rtsp = LiveServices::Rtsp();
    if (!rtsp)
        return false;
    rtsp->EnableBackChannel(m_streamKey[0], on);
    rtsp->EnableBackChannel(m_streamKey[1], on);
    return true;
}

int CLiveManager::SendMicData(int stream, const unsigned char *data, int length)
{
    CRtspClientMgr *rtsp = LiveServices::Rtsp();
    if (!rtsp || stream < 0 || stream >= kStreams)
        return 0;
    return rtsp->SendBackChannelAudio(m_streamKey[stream], data, length) ? 1 : 0;
}

bool CLiveManager::SendManualTrigger(const _PDITRIGGERBASE *trigger)
{
    _PDITRIGGERBASE rec;
    if (!PDIReadRecord(trigger, &rec))
        return false;
    CDeviceChecker *checker = LiveServices::Checker();
    return checker && checker->IsRunning() && checker->SendManualTrigger(m_key, rec.triggerNumber, rec.value2);
}

// Reads the common head to learn the kind, then reads the host's record again as that kind. Each
// call yields at most one action, looked up in the tables above.
bool CLiveManager::DoPtzAction(const _PDIPTZBASE *ptz)
{
    CPTZManager *manager = LiveServices::Ptz();
    _PDIPTZBASE head;
    if (!manager || !PDIReadRecord(ptz, &head))
        return false;
    QString address, user, password, options;
    int port;
    {
        // The login is copied out so that the lock is not held while the PTZ manager is called.
        std::lock_guard<std::mutex> lock(m_mutex);
        address = m_address;
        user = m_user;
        password = m_password;
        options = m_ptzType;
        port = m_webPort;
    }
    manager->SetConnectParams(address, quint16(port), user, password, options, kPtzProtocol);
    int action = -1;
    int parameter = 0;
    switch (head.ptzKind) {
    case PDI_PTZ_PANTILT: {
        _PDIPTZPANTILT rec;
        PDIReadRecord(ptz, &rec);
        // The first non-zero field wins, in the order direction, action1, action3, action2.
        // Direction 5 with action1 set gives 25 and ignores action1; action3 = 2 alone gives 10.
        // Speeds are passed on only with a direction.
        if (rec.direction != 0) {
            manager->SetPanSpeed(rec.panSpeed);
            manager->SetTiltSpeed(rec.tiltSpeed);
            action = Lookup(kDirectionActions, rec.direction);
        } else if (rec.action1 != 0) {
            action = Lookup(kFirstActions, rec.action1);
        } else if (rec.action3 != 0) {
            action = Lookup(kSecondActions, rec.action3);
        } else if (rec.action2 != 0) {
            action = Lookup(kThirdActions, rec.action2);
        }
        break;
    }
    case PDI_PTZ_PRESET: {
        _PDIPTZPRESET rec;
        PDIReadRecord(ptz, &rec);
        action = Lookup(kPresetActions, rec.action);
        // The host counts presets from 0 and the action from 1, so index 0 is sent as 1. Tours
        // below do the same.
        parameter = rec.presetIndex + 1;
        break;
    }
    case PDI_PTZ_TOUR: {
        _PDIPTZTOUR rec;
        PDIReadRecord(ptz, &rec);
        action = Lookup(kTourActions, rec.action);
        parameter = rec.tourNumber + 1;
        break;
    }
    default:
        break;
    }
    // Reached with -1 for an unknown kind, for a pan/tilt record whose fields are all 0, and for a
    // value outside its table.
    if (action < 0)
        return false;
    // The login goes with the action, so another device's login set in
    // between cannot take it.
    return manager->QueueActionFor(address, quint16(port), user, password, options, kPtzProtocol, action,
                                   parameter);
}

DeviceCheckInfo CLiveManager::GetChannelStatus()
{
    return PDICOMMON::LockedCopy(m_mutex, m_deviceInfo);
}

void CLiveManager::SetDeviceCheckInfo(const DeviceCheckInfo &info)
{
    const Delivery in(this);
    if (!in.ok)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The checker's record but for its sound fields, which the status
        // does not take, and the recording state, which is the session's.
        DeviceCheckInfo next = info;
        next.audioCodec = m_deviceInfo.audioCodec;
        next.audioBitrate = m_deviceInfo.audioBitrate;
        next.audioSampleRate = m_deviceInfo.audioSampleRate;
        // The last value that the event parser read, as text; it is as old as the latest event
        // record that held the key.
        next.recording = QString::number(m_events.RecordingState());
        m_deviceInfo = next;
    }
}

void CLiveManager::OnNotifyMsg(int type, int error)
{
    const Delivery in(this);
    if (!in.ok)
        return;
    bool closing;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied out so that the lock is free during NotifyFromManager; a handler may then call
        // methods here that take m_mutex.
        closing = m_closing;
    }
    if (!closing) {
        _PDINOTIFYMSG msg;
        msg.code = type;
        msg.value = error;
        if (ILiveManagerOwner *owner = m_owner.load())
            owner->NotifyFromManager(&msg);
    }
}

void CLiveManager::ClearEventState()
{
    const Delivery in(this);
    if (in.ok)
        m_events.ClearEventState();
}

// Wraps the event in a notification that holds only its address, so the owner must copy what it
// wants to keep. It has no gate of its own, as it runs inside the Delivery of the parse methods.
void CLiveManager::Send(_PDIEVENTDATA *event)
{
    _PDINOTIFYMSG msg;
    msg.code = 50;
    msg.payload = reinterpret_cast<std::intptr_t>(event);
    if (ILiveManagerOwner *owner = m_owner.load())
        owner->NotifyFromManager(&msg);
}

void CLiveManager::ParseEventRecord(const char *record, int length)
{
    const Delivery in(this);
    if (!in.ok || !record || length <= 0)
        return;
    ILiveManagerOwner *owner = m_owner.load();
    // Without bit 4 in the owner's opened types the record is not even parsed, so suppression
    // tables, line counters, rule set and recording state stand still as well.
    if (owner && (owner->OpenedTypes() & 4))
        m_events.ParseEventRecord(QString::fromUtf8(record, length), [this](_PDIEVENTDATA *e) { Send(e); });
}

void CLiveManager::ParseVcaRecord(const char *record, int length)
{
    const Delivery in(this);
    if (!in.ok || !record || length <= 0)
        return;
    // Detection reports need only an owner; the opened types are not asked.
    if (m_owner.load())
        m_events.ParseVcaRecord(QString::fromUtf8(record, length), [this](_PDIEVENTDATA *e) { Send(e); });
}

// After a switch from 0 to 1, frames of stream 0 still pass and those of stream 1 are dropped
// until a video key frame of stream 1 arrives. From then on stream 0 is dropped. A decoder can
// thus start on the new stream without missing references. Switching back before that key frame
// leaves stream 0 running without a break.
void CLiveManager::OnStreamData(int stream, const RtpFrame &frame)
{
    const Delivery in(this);
    if (!in.ok)
        return;
    const int delivered = m_deliveredStream.load();
    const int current = m_currentStream.load();
    if (stream == delivered) {
        Deliver(frame);
    } else if (delivered != current && stream == current && frame.mediaKind == kRtpMediaVideo && frame.video
               && frame.video->frameKind == kRtpKindKey) {
        // The newly selected stream takes over at its first key frame.
        m_deliveredStream = current;
        Deliver(frame);
    }
}

void CLiveManager::Deliver(const RtpFrame &frame)
{
    ILiveManagerOwner *owner = m_owner.load();
    if (!owner)
        return;
    // The record lives only for this call, so the owner must not keep the pointer it is given.
    StreamRecord record(frame, 0);
    owner->StreamFromManager(&record.data);
}

// Asks for a reconnect when an open stream fails. Name, open flag and client state are checked
// under the lock that OpenStreamAt and CloseStream hold, so the decision cannot mix old and new
// state. A client that reports itself open again is left alone.
void CLiveManager::OnRtspState(const std::string &key, int state, int)
{
    const Delivery in(this);
    if (state != kRtspFailed || !in.ok)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        CRtspClientMgr *rtsp = LiveServices::Rtsp();
        int target = -1;
        if (key == m_streamKey[0])
            target = m_streamOpen[0] ? 0 : -1;
        else if (key == m_streamKey[1] && m_streamOpen[1])
            target = 1;
        // A stream the host closed stays closed.
        if (!m_closing && rtsp && target >= 0 && !rtsp->IsClientOpen(m_streamKey[target]))
            rtsp->RequestReconnect(m_streamKey[target]);
    }
}

} // namespace devport1
