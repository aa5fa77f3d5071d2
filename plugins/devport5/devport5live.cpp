/*
 * Shows live video of one device through the SDK's watch interface and turns its callbacks into
 * PDI notifications. ConnectResult obtains a channel and enters it with the object's gate in
 * LiveChannelTable; the static callbacks find the object again by that channel and run its handler
 * with the gate locked. Status keeps the names and states of the cameras, which Frame,
 * GetStreamName and GetChannelStatus use. m_mutex guards this state, m_waitMutex only the wait for
 * the connect result, and m_mask holds one bit per open camera.
 */
#include "devport5live.h"

#include <common/lockedcopy.h>
#include <common/serialization.h>
#include <pdi/pdiparams.h>
#include <pdi/pdistatustypes.h>

#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace devport5 {

namespace {

// Unhandled watch callbacks answer 1 and do nothing.
intptr_t Ignored(intptr_t, intptr_t, intptr_t, intptr_t)
{
    return 1;
}

void RegisterWatchCallbacks(G2_HANDLE watch)
{
    g2_watch_register_callback(watch, G2_WATCH_CB_CONNECTED, &CPDILive::OnConnected);
    g2_watch_register_callback(watch, G2_WATCH_CB_DISCONNECTED, &CPDILive::OnLost);
    g2_watch_register_callback(watch, G2_WATCH_CB_FRAME, &CPDILive::OnFrame);
    g2_watch_register_callback(watch, G2_WATCH_CB_EVENT, &CPDILive::OnEvent);
    g2_watch_register_callback(watch, G2_WATCH_CB_STATUS, &CPDILive::OnStatus);
    g2_watch_register_callback(watch, G2_WATCH_CB_PRESET_LIST, &CPDILive::OnPresetList);
    g2_watch_register_callback(watch, G2_WATCH_CB_PTZ_RESULT, &CPDILive::OnPtzResult);
    // Covers the ids 6 to 20 and 24, leaving out the PTZ result, which has its own handler; 21 to
    // 23 are not registered by this loop.
    for (int i = 6; i <= 24; ++i) {
        if (i != G2_WATCH_CB_PTZ_RESULT && (i <= 20 || i == 24))
            g2_watch_register_callback(watch, i, &Ignored);
    }
}

using devport5::CopyText;

QString FieldText(const uint16_t *field, std::size_t capacity, std::size_t length)
{
    // The length comes from the device and is capped at the field's size, so a length of 40 for a
    // 32-unit field reads 32. With an explicit length no terminating zero is needed.
    return QString::fromUtf16(field, int(std::min(length, capacity)));
}

// Event kinds to PDI event types, with the slot of their last-event time.
struct EventKind {
    int kind;
    int type;
};
// An entry's position is its slot in m_lastEvent. Event loops over exactly four entries, so a new
// kind needs that bound and the array checked as well.
constexpr EventKind kEventKinds[] = {{1, 6}, {100, 2}, {201, 3}, {205, 20}};

// Indexed by PTZ direction: 1 gives 16, 4 gives 6 and 9 gives 1. Entry 0 is never used, because
// direction 0 takes the action branch of OnPanTilt.
const int kDirectionCodes[10] = {0, 16, 0, 7, 6, 5, 4, 3, 2, 1};

// Held by Connect from the SDK call until the channel is in the table; the
// connect and loss callbacks pass through it first. The SDK may report a
// refused connection before connect_ras has returned, and that report must
// still find its object.
std::mutex &ConnectOrder()
{
    // Never deleted, so a callback that arrives while the program's statics are being destroyed
    // still finds a valid mutex.
    static auto *m = new std::mutex;
    return *m;
}

void AwaitConnectOrder()
{
    // Locks only to wait: once the mutex was free, a connect in progress has put its channel in
    // the table. It is released at once, so the handler does not run under it.
    std::lock_guard<std::mutex> order(ConnectOrder());
}

} // namespace

CPDILive::CPDILive(Clock clock)
    : m_clock(std::move(clock)), m_watch(GetGDKHandleContext()->watch),
      m_gate(std::make_shared<CGDKGate<CPDILive>>(this))
{
    RegisterWatchCallbacks(m_watch);
}

CPDILive::~CPDILive()
{
    Disconnect();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Catches a channel that is still held because Disconnect returned early with m_stop
        // already set.
        if (m_channel >= 0)
            LiveChannelTable().Remove(unsigned(m_channel), m_gate);
    }
    // Comes after the table removal. A callback that fetched the gate earlier still checks the
    // object in it before the call.
    m_gate->Close();
}

std::int64_t CPDILive::Now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

int CPDILive::ChannelId() const
{
    return PDICOMMON::LockedCopy(m_mutex, m_channel);
}

int CPDILive::ConnectResult(const QString &xml)
{
    CPDILiveConnParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return -1;
    return ConnectResult(param);
}

// Answers 0 when a channel is already held, -2 when the SDK refuses and 1 when it took the
// request. The 1 does not mean connected: the wait may also have ended by timeout or by a loss.
int CPDILive::ConnectResult(const CPDILiveConnParam &param)
{
    auto record = devport5::ConnectInfo(param.GetAddress(), param.GetUser(), param.GetPassword());
    record->port = uint16_t(param.GetPort());

    m_stop = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_channel != -1)
            return 0;
    }
    {
        // Reset before the SDK call, because the callback may arrive before the wait starts.
        // Resetting it later would erase that wake-up and cost the full kConnectWaitMs.
        std::lock_guard<std::mutex> lock(m_waitMutex);
        m_woken = false;
    }
    int error[3] = {0, 0, 0};
    std::unique_lock<std::mutex> order(ConnectOrder());
    const unsigned channel = g2_watch_connect_ras(m_watch, record.get(), 0, error);
    std::memset(record->password, 0, sizeof record->password);
    // Only the low 16 bits decide: up to 255 is a channel, so 0xFFFFFFFF with its 65535 counts as
    // failed.
    const bool failed = (channel & 0xFFFF) > 255;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_address = param.GetAddress();
        m_port = param.GetPort();
        // A failed connect keeps nothing, so that a later Connect tries again.
        m_channel = failed ? -1 : int(channel);
    }
    // Must happen before the order lock is released, or a connect or loss report would look up a
    // channel that is not there yet.
    if (!failed)
        LiveChannelTable().Put(channel, m_gate);
    // Released before the wait: Connected and Lost are reached only through this mutex, so holding
    // it would keep them from ending the wait.
    order.unlock();
    qCDebug(lcDevport5).noquote().nospace()
        << "Try IDIS Device Connect -> IP : " << param.GetAddress() << " Port : " << param.GetPort()
        << " GDK Channel : " << channel << " error1 : " << error[0] << " error2 : " << error[1]
        << " error2 : " << error[2];
    if (failed)
        return -2;
    std::unique_lock<std::mutex> lock(m_waitMutex);
    // The predicate covers a wake-up that came before this line as well as spurious ones.
    m_wait.wait_for(lock, std::chrono::milliseconds(kConnectWaitMs), [this] { return m_woken; });
    return 1;
}

void CPDILive::Disconnect()
{
    int channel;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        qCDebug(lcDevport5).noquote().nospace()
            << "Try IDIS Device Disconnect -> IP : " << m_address << " Port : " << m_port;
        channel = m_channel;
    }
    // Done ahead of the m_stop check, so a ConnectResult that is still waiting is let go even on a
    // repeated call.
    WakeConnectWait();
    // The exchange lets one caller through; further calls return until ConnectResult clears the
    // flag.
    if (m_stop.exchange(true))
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Read again, because Lost may have given up the channel since the first read.
        channel = m_channel;
        m_channel = -1;
    }
    if (channel >= 0) {
        // Taken out of the table first, so callbacks made during the SDK's disconnect find no
        // object. The SDK is called without m_mutex, which the handlers need.
        LiveChannelTable().Remove(unsigned(channel), m_gate);
        g2_watch_disconnect(m_watch, unsigned(channel));
    }
}

bool CPDILive::IsConnected()
{
    const int channel = ChannelId();
    return channel >= 0 && g2_watch_is_connected(m_watch, unsigned(channel)) == 1;
}

bool CPDILive::OpenStream(const QString &xml)
{
    CPDILiveStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || param.GetStreamDataType() == 0 || param.GetChannel() < 0)
        return false;
    const int channel = ChannelId();
    if (param.GetStreamDataType() & 1) {
        // fetch_or returns the old mask, so the new bit is added once more to get the full set for
        // the SDK. With camera 0 open, opening camera 3 gives 1 | 8 = 9.
        const std::uint32_t mask = m_mask.fetch_or(1u << (param.GetChannel() % 32)) | (1u << (param.GetChannel() % 32));
        if (!g2_watch_set_camera_list(m_watch, unsigned(channel), mask, 0))
            return false;
        NotifyStreamParam(GetHandle(), 3, param.GetChannel(), param.GetStreamDataType());
    }
    // The answer arrives in Status, whose camera states decide whether Frame lets pictures
    // through.
    g2_watch_request_device_status(m_watch, unsigned(channel));
    return true;
}

void CPDILive::CloseStream(const QString &xml)
{
    CPDILiveStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || param.GetStreamDataType() != -1 || param.GetChannel() < 0)
        return;
    const std::uint32_t bit = 1u << (param.GetChannel() % 32);
    // fetch_and also returns the old mask, hence the second masking: closing camera 3 of mask 9
    // sends 1.
    const std::uint32_t mask = m_mask.fetch_and(~bit) & ~bit;
    if (g2_watch_set_camera_list(m_watch, unsigned(ChannelId()), mask, 0))
        NotifyStreamParam(GetHandle(), 4, param.GetChannel(), -1);
}

void CPDILive::CloseStreamAll(const QString &xml)
{
    CPDILiveStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || param.GetStreamDataType() != -1)
        return;
    qCDebug(lcDevport5).noquote().nospace() << "CloseStreamAll =" << xml;
    for (int camera = 0; camera < 32; ++camera) {
        const std::uint32_t bit = 1u << camera;
        // The old value tells whether the camera was open, so code 4 goes out only for bits that
        // were really set.
        if (m_mask.fetch_and(~bit) & bit)
            NotifyStreamParam(GetHandle(), 4, camera, -1);
    }
}

bool CPDILive::IsStreamOpened(const QString &xml)
{
    CPDILiveStreamParam param;
    if (!CXmlSerializer::FromText(xml, param) || !(param.GetStreamDataType() & 1) || param.GetChannel() < 0)
        return false;
    return (m_mask.load() >> (param.GetChannel() % 32)) & 1u;
}

void CPDILive::Pause(const std::list<int> &)
{
    // m_mask stays as it is, which lets Resume restore the same cameras. Both act on the whole set
    // and ignore the list.
    g2_watch_set_camera_list(m_watch, unsigned(ChannelId()), 0, 0);
}

void CPDILive::Resume(const std::list<int> &)
{
    g2_watch_set_camera_list(m_watch, unsigned(ChannelId()), m_mask.load(), 0);
}

const char16_t *CPDILive::GetStreamName(int channel)
{
    if (channel < 0 || channel >= kCameras)
        return StreamNameText();
    // Status rewrites the names from a callback, so the text is taken under the lock.
    std::lock_guard<std::mutex> lock(m_mutex);
    return StreamNameText(m_names[channel]);
}

int CPDILive::GetChannelStatus(const QString &request, QString *reply)
{
    const std::int64_t now = Now();
    CPDIChannelStatusParam param;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Comes before the parsing, so a request that arrives too soon costs little and gets 0.
        if (!m_statusThrottle.Pass(now))
            return 0;
        if (!CXmlSerializer::FromText(request, param))
            return 0;
        // The requested count is capped at the size of the state arrays; zero or a negative count
        // reports no camera.
        const int count = std::min(param.GetMaxChannel(), int(kCameras));
        for (int camera = 0; camera < count; ++camera) {
            if (m_state[camera] != 1)
                continue;
            param.AddPlainStatus(camera, QStringLiteral("1"), QString::number(m_flag[camera]), m_product);
            param.AddStatusItem(camera, PDI_STATUS_PTZ, QString::number(m_level[camera]));
        }
    }
    if (!reply)
        return 0;
    *reply = CXmlSerializer::ToText(param);
    // The reply above holds the state of the last Status callback. This request refreshes it for a
    // later call.
    g2_watch_request_device_status(m_watch, unsigned(ChannelId()));
    return reply->size();
}

bool CPDILive::SendPtz(int camera, int code, int parameter)
{
    g2_ptz_command command{};
    command.code = code;
    command.parameter = parameter;
    return g2_watch_set_ptz_command(m_watch, unsigned(ChannelId()), camera, &command) == 1;
}

int CPDILive::OnPanTilt(_PDIPTZBASE *base)
{
    // The size is checked before the cast, so that a shorter record is not read beyond its end.
    if (!base || base->size < int(sizeof(_PDIPTZPANTILT)))
        return 0;
    const auto *ptz = reinterpret_cast<const _PDIPTZPANTILT *>(base);
    if (ptz->direction != 0) {
        const int speed = std::max(ptz->panSpeed, ptz->tiltSpeed);
        int code = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A repeat of the same direction at the same speed is dropped, so a held control does
            // not flood the device.
            if (ptz->direction == m_lastDirection && speed == m_lastSpeed)
                return 0;
            m_lastDirection = ptz->direction;
            const bool newSpeed = speed != m_lastSpeed;
            m_lastSpeed = speed;
            // A changed speed is sent ahead of the movement: direction 4 with a new speed of 30
            // sends code 20 with 30, then code 6 with 1. Direction 1 goes without the speed
            // command.
            if (newSpeed && ptz->direction != 1)
                code = 20;
        }
        // Sent outside the lock, because SendPtz takes m_mutex itself through ChannelId and the
        // mutex is not recursive.
        if (code == 20)
            SendPtz(ptz->channel, 20, speed);
        if (ptz->direction >= 1 && ptz->direction <= 9)
            code = kDirectionCodes[ptz->direction];
        SendPtz(ptz->channel, code, 1);
        return 1;
    }
    int code = 0;
    int parameter = 1;
    // One action is sent per call, and action1 wins over action3, which wins over action2. For
    // example action1 = 2 sends 9 with 1, action3 = 2 sends 12 with 0, and action2 = 3 sends 10
    // with 1.
    if (ptz->action1 != 0) {
        code = ptz->action1 == 1 ? 17 : ptz->action1 == 2 ? 9 : ptz->action1 == 3 ? 8 : 0;
    } else if (ptz->action3 != 0) {
        code = ptz->action3 == 1 ? 19 : ptz->action3 == 2 ? 12 : ptz->action3 == 3 ? 13 : 0;
        parameter = 0;
    } else if (ptz->action2 != 0) {
        const int codes[] = {0, 18, 11, 10, 52};
        code = ptz->action2 >= 1 && ptz->action2 <= 4 ? codes[ptz->action2] : 0;
    } else {
        return 0;
    }
    SendPtz(ptz->channel, code, parameter);
    return 1;
}

int CPDILive::OnPreset(_PDIPTZBASE *base)
{
    if (!base || base->size < int(sizeof(_PDIPTZPRESET)))
        return 0;
    const auto *ptz = reinterpret_cast<const _PDIPTZPRESET *>(base);
    if (ptz->action == 1) {
        SendPtz(ptz->channel, 14, ptz->presetIndex);
    } else if (ptz->action == 2) {
        {
            // Storing a preset takes two steps. The index and camera are remembered before the
            // list is requested, because PresetList needs them when the answer arrives, and it
            // completes the store.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pendingPreset = ptz->presetIndex;
            m_pendingCamera = ptz->channel;
        }
        g2_watch_request_ptz_preset(m_watch, unsigned(ChannelId()), ptz->channel);
    }
    return 0;
}

void CPDILive::WakeConnectWait()
{
    {
        // Set under the mutex, so the change cannot fall between the waiter's check of m_woken and
        // its sleep.
        std::lock_guard<std::mutex> lock(m_waitMutex);
        m_woken = true;
    }
    m_wait.notify_all();
}

// Runs f on the object that owns the channel and answers 1, or 0 when the channel is unknown or
// its object is gone. The gate stays locked throughout, so handlers of one object run one at a
// time, and a handler must not cause another callback for the same object on its own thread.
template <class F>
intptr_t CPDILive::WithObject(intptr_t channel, F f)
{
    // The local copy keeps the gate alive while Lost removes it from the table during f.
    const Gate gate = LiveChannelTable().Find(unsigned(channel));
    if (!gate)
        return 0;
    std::lock_guard<std::mutex> lock(gate->mutex);
    if (!gate->object)
        return 0;
    f(*gate->object);
    return 1;
}

intptr_t CPDILive::OnConnected(intptr_t, intptr_t channel, intptr_t, intptr_t)
{
    // Waited for before the lookup and before the gate is locked, since the channel may not be in
    // the table until ConnectResult lets go.
    AwaitConnectOrder();
    return WithObject(channel, [](CPDILive &o) { o.Connected(); });
}

intptr_t CPDILive::OnLost(intptr_t, intptr_t channel, intptr_t code, intptr_t)
{
    AwaitConnectOrder();
    return WithObject(channel, [code](CPDILive &o) { o.Lost(int(code)); });
}

intptr_t CPDILive::OnFrame(intptr_t, intptr_t channel, intptr_t frame, intptr_t)
{
    if (!frame)
        return 0;
    return WithObject(channel, [frame](CPDILive &o) { o.Frame(*reinterpret_cast<const g2_frame *>(frame)); });
}

intptr_t CPDILive::OnEvent(intptr_t, intptr_t channel, intptr_t event, intptr_t)
{
    if (!event)
        return 0;
    return WithObject(channel, [event](CPDILive &o) { o.Event(*reinterpret_cast<const g2_event *>(event)); });
}

intptr_t CPDILive::OnStatus(intptr_t, intptr_t channel, intptr_t status, intptr_t)
{
    if (!status)
        return 0;
    return WithObject(channel,
                      [status](CPDILive &o) { o.Status(*reinterpret_cast<const g2_device_status *>(status)); });
}

intptr_t CPDILive::OnPresetList(intptr_t, intptr_t channel, intptr_t list, intptr_t)
{
    if (!list)
        return 0;
    return WithObject(channel,
                      [list](CPDILive &o) { o.PresetList(*reinterpret_cast<const g2_ptz_preset_list *>(list)); });
}

intptr_t CPDILive::OnPtzResult(intptr_t, intptr_t channel, intptr_t code, intptr_t)
{
    return WithObject(channel, [code](CPDILive &) {
        qCDebug(lcDevport5).noquote().nospace() << "error control ptz result " << qint64(code);
    });
}

void CPDILive::Connected()
{
    // Woken before the notification, so that a slow handler does not prolong the connect call.
    WakeConnectWait();
    int channel;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied so that the SDK query below runs without m_mutex, which is taken again only to
        // store the name.
        channel = m_channel;
        qCDebug(lcDevport5).noquote().nospace()
            << "IDIS Device Connect Success-> IP : " << m_address << " Port : " << m_port;
    }
    NotifyCode(GetHandle(), 1, 0, 0);
    qCDebug(lcDevport5).noquote() << "IDIS connect ";
    g2_product_info info{};
    if (channel >= 0 && g2_watch_get_product_info(m_watch, unsigned(channel), &info)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_product = FieldText(info.model, 64, info.model_length);
    }
}

void CPDILive::Lost(int code)
{
    WakeConnectWait();
    QString address;
    int port;
    int channel;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Drops the channel, so that a later ConnectResult can ask for a new one instead of
        // answering 0.
        if (m_channel >= 0)
            LiveChannelTable().Remove(unsigned(m_channel), m_gate);
        m_channel = -1;
        channel = m_channel;
        address = m_address;
        port = m_port;
    }
    qCDebug(lcDevport5).noquote().nospace() << "IDIS disconnect " << m_watch;
    // Code 1 and a loss after Disconnect send no code 2; other losses are reported.
    if (code == 1 || m_stop)
        return;
    qCDebug(lcDevport5).noquote().nospace() << "IDIS Device Connect Fail-> IP : " << address << " Port : " << port
                                            << " code : " << code << " GDK Channel : " << channel;
    NotifyCode(GetHandle(), 2, 0, 0);
}

void CPDILive::Frame(const g2_frame &frame)
{
    // Guards the index into m_state.
    if (frame.camera >= kCameras)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Frames are held back while the last known state of their camera is 0.
        if (m_state[frame.camera] == 0)
            return;
    }
    _PDIDATAVIDEO video;
    video.width = frame.width;
    video.height = frame.height;
    switch (frame.codec) {
    case G2_CODEC_JPEG: video.codec = 1; break;
    case G2_CODEC_H264: video.codec = 3; break;
    case G2_CODEC_H265: video.codec = 4; break;
    default: video.codec = 2; break;
    }
    if (frame.type == G2_FRAME_KEY) {
        video.frameType = 1;
    } else if (frame.type == G2_FRAME_OTHER) {
        video.frameType = 2;
    } else {
        if (frame.type == G2_FRAME_AUDIO)
            qCDebug(lcDevport5).noquote() << "audio";
        // Only key frames and other pictures go on; audio is merely logged.
        return;
    }
    _PDISTREAMDATA data = VideoStreamData(1, frame, &video);
    const std::int64_t now = Now();
    const int nowOffset = QDateTime::fromMSecsSinceEpoch(now).offsetFromUtc();
    // Shifts UTC to local time: 1700000000500 ms at UTC+9 gives 1700000000 + 32400 = 1700032400 s,
    // with 500 ms in localMs.
    data.localTime = now / 1000 + nowOffset;
    data.localMs = std::uint16_t(now % 1000);
    const std::int64_t seconds = g2_time_to_time32_t(&frame.time);
    // Uses the offset valid at the frame's own time, which can differ from today's around a clock
    // change.
    data.captureTime = seconds + QDateTime::fromSecsSinceEpoch(seconds).offsetFromUtc();
    data.captureMs = 0;
    try {
        NotifyStream(GetHandle(), &data);
    } catch (...) {
    }
}

void CPDILive::Event(const g2_event &event)
{
    int slot = -1;
    for (int i = 0; i < 4; ++i) {
        if (kEventKinds[i].kind == event.kind)
            slot = i;
    }
    if (slot < 0)
        return;
    const std::int64_t now = Now();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The limit is per event kind, not per camera: a second event of the same kind is dropped
        // until more than kEventInterval has passed, whichever channel it names.
        if (now - m_lastEvent[slot] <= kEventInterval)
            return;
        m_lastEvent[slot] = now;
    }
    _PDIEVENTDATA data;
    data.eventType = kEventKinds[slot].type;
    data.value = 3000;
    data.subKind = -1;
    data.channel = event.channel;
    data.eventTime = std::int32_t(g2_time_to_time32_t(&event.time));
    // The event record is on the stack, so its address is good only during this call.
    NotifyCode(GetHandle(), 50, reinterpret_cast<intptr_t>(&data), 0);
}

void CPDILive::Status(const g2_device_status &status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int camera = 0; camera < kCameras; ++camera) {
        const g2_camera_status &c = status.cameras[camera];
        m_names[camera] = FieldText(c.name, 32, c.name_length);
        // The device's states 1, 3 and -100 all become 1, the value that Frame and
        // GetChannelStatus ask for; other states become 0.
        m_state[camera] = (c.state == 1 || c.state == 3 || c.state == -100) ? 1 : 0;
        m_flag[camera] = c.flag == 1 ? 1 : 0;
        m_level[camera] = c.level;
    }
}

void CPDILive::PresetList(const g2_ptz_preset_list &list)
{
    // The SDK's list is read-only here, so the new name is written into a copy.
    auto copy = std::make_unique<g2_ptz_preset_list>(list);
    int index;
    int camera;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        index = m_pendingPreset;
        camera = m_pendingCamera;
        // Kind 0 holds 128 names and kind 1 holds 256 entries. Other kinds get size 0, so each
        // index fails the check below and nothing is written.
        const int size = copy->kind == 0 ? 128 : copy->kind == 1 ? 256 : 0;
        if (index < 0 || index >= size) {
            // Not within the list: nothing to store.
            m_pendingPreset = -1;
            m_pendingCamera = -1;
            return;
        }
    }
    if (copy->kind == 0) {
        // The preset is named after its number: index 7 is stored as "7", here as plain
        // characters, in the other kind as UTF-16 with a length of 1.
        std::snprintf(copy->u.names[index], sizeof copy->u.names[index], "%d", index);
    } else {
        const QString text = QString::number(index);
        g2_preset_entry &e = copy->u.entries[index];
        std::memset(e.name, 0, sizeof e.name);
        CopyText(e.name, 33, text);
        e.length = uint16_t(std::min(text.size(), 32));
    }
    // Sends back the whole list with the one changed name, after m_mutex is released, since
    // ChannelId locks it again.
    g2_watch_set_ptz_preset(m_watch, unsigned(ChannelId()), camera, copy.get());
}

} // namespace devport5
