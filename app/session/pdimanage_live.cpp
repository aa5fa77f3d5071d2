// The live half of the session manager: connection, live streams and
// their views, PTZ, triggers, two-way audio and pass-through calls.
#include "livestream.h"
#include "pdimanage.h"

#include <common/xml.h>
#include <config/globalconfig.h>
#include <devices/entities.h>
#include <dizezaruda/dizezaruda.h>
#include <media/displaypanel.h>

#include <QDebug>

namespace {

QString StreamProtocolText(int protocolType)
{
    switch (protocolType) {
    case 1: return QStringLiteral("UDP");
    case 3: return QStringLiteral("HTTP");
    default: return QStringLiteral("TCP");
    }
}

// A PTZ command of the XML text and the live adapter call it becomes.
struct PtzCommand
{
    int channel = -1;
    int param = 0;
    int pan = 0;
    int tilt = 0;
};
using PtzCall = bool (*)(CPDILiveAdapter &live, const PtzCommand &c, int code);

// The adapter's one pan/tilt call serves four helpers. Here the direction and both speeds are set;
// Action1, Action2 and Action3 put their code in the fourth, fifth or sixth argument instead. The
// zeros fill the places a helper does not use.
bool PanTilt(CPDILiveAdapter &live, const PtzCommand &c, int direction)
{
    return live.ControlPanTilt(direction, c.pan, c.tilt, 0, 0, 0, c.channel);
}
bool Action1(CPDILiveAdapter &live, const PtzCommand &c, int code)
{
    return live.ControlPanTilt(0, 0, 0, code, 0, 0, c.channel);
}
bool Action2(CPDILiveAdapter &live, const PtzCommand &c, int code)
{
    return live.ControlPanTilt(0, 0, 0, 0, code, 0, c.channel);
}
bool Action3(CPDILiveAdapter &live, const PtzCommand &c, int code)
{
    return live.ControlPanTilt(0, 0, 0, 0, 0, code, c.channel);
}
// Presets count from 1 in the command and from 0 in the adapter: Param 5 goes out as preset 4.
// StorePreset and Tour shift in the same way.
bool GoToPreset(CPDILiveAdapter &live, const PtzCommand &c, int)
{
    return live.MovePreset(c.param - 1, c.channel);
}
bool StorePreset(CPDILiveAdapter &live, const PtzCommand &c, int)
{
    return live.SetPreset(c.param - 1, c.channel);
}
bool Tour(CPDILiveAdapter &live, const PtzCommand &c, int action)
{
    return live.ToggleTour(action, c.param - 1, true, c.channel);
}

// Command number, call, and the direction, action or tour code it passes.
const struct
{
    // DoPTZCommand scans the rows from the top and takes the first match, so a number should stand
    // once and the order of rows is free. Command 24, for instance, becomes PanTilt with direction
    // 3. The preset rows carry 0 because their helpers ignore the code.
    int command;
    PtzCall call;
    int code;
} kPtzCommands[] = {
    {0, PanTilt, 1},  {1, PanTilt, 2},  {2, PanTilt, 6},  {3, PanTilt, 4},  {4, PanTilt, 8},
    {24, PanTilt, 3}, {25, PanTilt, 5}, {26, PanTilt, 9}, {27, PanTilt, 7},
    {30, Action2, 1}, {5, Action2, 2},  {6, Action2, 3},
    {42, Action2, 4}, {43, Action2, 5}, {44, Action2, 6},
    {31, Action1, 1}, {7, Action1, 2},  {8, Action1, 3},
    {32, Action3, 1}, {10, Action3, 2}, {9, Action3, 3},
    {11, GoToPreset, 0}, {12, StorePreset, 0},
    {13, Tour, 3},    {14, Tour, 1},    {15, Tour, 2},
};

} // namespace

// ------------------------------------------------------------------ connection

bool CPDIManage::Connect(const QString &address, int port, int webPort, const QString &user,
                         const QString &password, int option, bool flag)
{
    // Stores the values for Reconnect, describes the device's features, finds the address to use
    // and connects m_live. Without a device record nothing is stored or changed.
    const TySpDeviceInfo device = m_config ? m_config->getDeviceInfo(m_deviceKey) : TySpDeviceInfo();
    if (!device)
        return false;
    const int oemCode = m_config->getClientInfo() ? int(m_config->getClientInfo()->brand_code) : 0;
    if (DEVICE_INFO::IsCameraType(device->GetDeviceType()) || m_cameraEvent)
        SetEventChannel(device);

    // Two connects of one session never overlap; the plug-in's threads do
    // not take this lock, so they are not held up by a connect.
    std::lock_guard<std::mutex> connectLock(m_connectMutex);
    StoreConnectionValues({address, port, webPort, user, password});
    m_connectOption = option;
    m_connectFlag = flag;
    m_autoReconnect = true;

    QStringList ptz;
    if (device->IsPtz())
        ptz << QStringLiteral("PTZ");
    if (device->IsManualPtz())
        ptz << QStringLiteral("M_PTZ");
    if (device->IsBuiltinPtz())
        ptz << QStringLiteral("BUILTIN_PTZ");
    if (device->IsSmartFocus())
        ptz << QStringLiteral("SMART_FOCUS");

    QString target = address;
    // DVRNS is tried before P2P and never together with it. The resolved address is used for this
    // connect alone: the stored values keep the given one, so each Reconnect resolves again. With
    // P2P the given address still goes to Connect, after the peer id and relay have been set.
    if (device->IsEnableDvrns()) {
        target = ResolveDdnsAddress();
        if (target.isEmpty())
            return false;
    } else if (device->IsEnableP2p()) {
        QString peer = device->GetP2pPeerID();
        QString none;
        QString relay = GetP2PServer();
        m_live.SetP2PInfo(1, peer, none, relay);
    }
    return m_live.Connect(target, port, webPort, user, password, QString(), oemCode, true, 0,
                          ptz.join(QLatin1Char(' ')));
}

// The server, id and protocol are set on the adapter before the address is asked for. An empty
// result stands for no record, DVRNS switched off, or no address found, and Connect gives up on
// it.
QString CPDIManage::ResolveDdnsAddress()
{
    const TySpDeviceInfo device = m_config ? m_config->getDeviceInfo(m_deviceKey) : TySpDeviceInfo();
    if (!device || !device->IsEnableDvrns())
        return QString();
    QString server = GetDdnsServer();
    QString id = device->GetDvrnsID();
    QString protocol = device->GetStreamProtocol();
    m_live.SetSupportDdvrls(true, server, id, protocol);
    QString resolved;
    m_live.GetDdvrlsAddress(&resolved);
    return resolved;
}

// Switches reconnecting off first and closes the streams while the connection is still there.
// ClearStreams then drops a stream opened in between. m_connectMutex is taken last, so a running
// Connect ends before the plug-in is disconnected.
void CPDIManage::Disconnect()
{
    m_autoReconnect = false;
    CloseAllStreams();
    ClearStreams();
    std::lock_guard<std::mutex> connectLock(m_connectMutex);
    m_live.Disconnect();
    m_connected = false;
}

bool CPDIManage::Reconnect()
{
    const ConnectionValues stored = GetConnectionValues();
    return Connect(stored.address, stored.port, stored.webPort, stored.user, stored.password, -1, true);
}

bool CPDIManage::IsConnected()
{
    return m_live.IsConnected();
}

void CPDIManage::SetConnectionInfo(const QString &address, int port, int webPort,
                                   const QString &user, const QString &password)
{
    StoreConnectionValues({address, port, webPort, user, password});
}

// A camera gives 1 or 0 from m_cameraEvent. Another device gives a bit mask over its children, a
// bit being set when event slot 0, 1 or 4 is enabled: children 0 and 3 give 1 + 8 = 9.
void CPDIManage::SetEventChannel(TySpDeviceInfo device)
{
    if (!device)
        return;
    int value = 0;
    if (DEVICE_INFO::IsCameraType(device->GetDeviceType())) {
        value = m_cameraEvent ? 1 : 0;
    } else {
        const QList<TySpDeviceInfo> children = device->GetChildren();
        quint32 mask = 0;
        for (int i = 0; i < children.size(); ++i) {
            const TySpDeviceInfo &child = children[i];
            if (child && (child->GetEventSlot(0).IsEnabled() || child->GetEventSlot(1).IsEnabled()
                          || child->GetEventSlot(4).IsEnabled())) {
                const int bit = i % 32;
                mask |= quint32(1) << bit;
            }
        }
        value = int(mask);
    }
    m_live.SetEventChannel(value);
}

// ------------------------------------------------------------------ live streams

QString CPDIManage::UrlPath(const QString &url)
{
    if (url.isEmpty())
        return QString();
    // The text host:554/live/1 gives /live/1, with or without a scheme in front, and a host alone
    // gives a single slash. Without a scheme the first part still counts as the host.
    const int scheme = url.indexOf(QLatin1String("://"));
    const QString rest = scheme >= 0 ? url.mid(scheme + 3) : url;
    QStringList parts = rest.split(QLatin1Char('/'));
    // Host, and the port with it when there is one, come first.
    parts.removeFirst();
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

TySpLiveStream CPDIManage::StreamOf(const QString &streamKey)
{
    std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
    auto it = m_liveStreams.find(streamKey);
    return it == m_liveStreams.end() ? TySpLiveStream() : it->second;
}

void CPDIManage::RememberStream(const TySpLiveStream &stream)
{
    std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
    for (auto it = m_madeStreams.begin(); it != m_madeStreams.end();) {
        if (it->expired())
            it = m_madeStreams.erase(it);
        else
            ++it;
    }
    m_madeStreams.push_back(stream);
}

// One key has one stream. An open that finds it running or still setting up joins it; otherwise
// the old one is shut down and a new or reused stream takes its slot. After a successful open or a
// join, out holds the stream to attach views to; when the plug-in refuses, it is empty.
bool CPDIManage::OpenStream(const QString &streamKey, int mediaSelector, int value,
                            TySpLiveStream *out, TySpLiveStream reuse)
{
    if (TySpLiveStream existing = StreamOf(streamKey)) {
        if (out)
            *out = existing;
        // Asked without the stream mutex: the plug-in's threads wait on it.
        if (m_live.IsStreamOpened(MediaBits(mediaSelector), int(existing->GetChannel())))
            return OnStreamAlreadyOpen();
        // Opened and not closed, but no packet yet: the plug-in is still
        // setting it up and cannot call it open. The view joins it; the
        // stream choice it makes now goes to the plug-in again once the
        // stream is up.
        if (existing->IsSettingUp()) {
            existing->ChooseAgainWhenUp();
            return OnStreamAlreadyOpen();
        }
        // The plug-in closed it: the old stream must not stay started with
        // its views bound while a new one takes its place.
        existing->Stop();
        existing->DetachAll();
    }

    const TySpDeviceInfo device = m_config ? m_config->getDeviceInfo(streamKey) : TySpDeviceInfo();
    if (!device)
        return false;
    const int channel = device->GetDeviceChannel();

    TySpLiveStream stream = reuse;
    if (!stream) {
        qint64 protocolId = 0;
        GetModelProtocol(&protocolId, nullptr, nullptr, nullptr);
        stream = std::make_shared<CPDILiveStream>(this, qint64(channel), streamKey, protocolId);
        RememberStream(stream);
    }

    DEVICE_STREAM_ENTRY entry;
    QString url1, url2;
    if (device->GetStream(device->GetHighStream(), entry))
        url1 = UrlPath(entry.url);
    const int count = device->GetStreamCount();
    // The low stream index is limited to the last stream: with 2 streams, an index of 3 becomes 1.
    const int low = device->GetLowStream() < count ? device->GetLowStream() : count - 1;
    if (device->GetStream(low, entry))
        url2 = UrlPath(entry.url);

    TySpLiveStream replaced;
    {
        // Both maps change under one lock, so OnLiveStreamData, which goes from channel to key to
        // stream, does not meet a half-made entry.
        std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
        TySpLiveStream &slot = m_liveStreams[streamKey];
        replaced = std::move(slot);
        slot = stream;
        m_channelKeys[channel] = streamKey;
    }
    replaced.reset();  // destroyed, if the last, outside the mutex
    if (out)
        *out = stream;
    // The stream is in the maps and started before the plug-in opens it, because packets can
    // arrive on another thread before OpenStream returns.
    stream->Start();
    if (m_live.OpenStream(mediaSelector, channel, url1, url2,
                          StreamProtocolText(device->GetProtocolType())))
        return true;
    // A stream the plug-in did not open must not stay started in the maps,
    // where the next open of the key would take it for a running one.
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
        auto it = m_liveStreams.find(streamKey);
        // Another thread may have put a different stream in the slot meanwhile; the comparison
        // leaves that one alone.
        if (it != m_liveStreams.end() && it->second == stream) {
            m_liveStreams.erase(it);
            auto key = m_channelKeys.find(channel);
            if (key != m_channelKeys.end() && key->second == streamKey)
                m_channelKeys.erase(key);
        }
    }
    stream->Stop();
    stream->DetachAll();
    if (out)
        out->reset();
    return false;
}

// Takes the stream out of the maps and stops it before the views go and the plug-in closes the
// channel. The channel comes from the device record, so it is closed even when the key has no
// stream here.
void CPDIManage::CloseStream(const QString &streamKey)
{
    TySpLiveStream stream = FindStream(streamKey);
    if (stream)
        stream->DetachAll();
    const TySpDeviceInfo device = m_config ? m_config->getDeviceInfo(streamKey) : TySpDeviceInfo();
    if (device) {
        m_live.CloseStream(-1, device->GetDeviceChannel());
        m_live.RemoveChannel(device->GetDeviceChannel());
    }
}

// Removes as well as finds: the stream leaves both maps and is stopped, and the caller becomes
// responsible for detaching its views. Use StreamOf to look without changing anything.
TySpLiveStream CPDIManage::FindStream(const QString &streamKey)
{
    TySpLiveStream stream;
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
        auto it = m_liveStreams.find(streamKey);
        if (it == m_liveStreams.end())
            return TySpLiveStream();
        stream = it->second;
        m_liveStreams.erase(it);
        auto channel = m_channelKeys.find(int(stream->GetChannel()));
        // The channel may meanwhile belong to another key, as a later open overwrites the entry;
        // it is erased only if it still names this one.
        if (channel != m_channelKeys.end() && channel->second == streamKey)
            m_channelKeys.erase(channel);
    }
    stream->Stop();
    return stream;
}

void CPDIManage::CloseTakenStreams(const std::vector<TySpLiveStream> &streams)
{
    for (const TySpLiveStream &stream : streams) {
        stream->Stop();
        stream->DetachAll();
        m_live.CloseStream(-1, int(stream->GetChannel()));
    }
}

// Moves the streams out under the mutex and closes them without it: OnLiveStreamData holds the
// same mutex on a plug-in thread, and a close that waited for that thread would hang.
void CPDIManage::CloseAllStreams()
{
    std::vector<TySpLiveStream> taken;
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
        for (auto &entry : m_liveStreams)
            taken.push_back(std::move(entry.second));
        m_liveStreams.clear();
        m_channelKeys.clear();
    }
    CloseTakenStreams(taken);
    m_live.RemoveAllChannel();
}

void CPDIManage::ClearStreams()
{
    // Declared outside the locked block, so the streams are released after the mutex. Nothing is
    // stopped or closed at the plug-in here; CloseAllStreams does that.
    std::map<QString, TySpLiveStream> taken;
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
        taken.swap(m_liveStreams);
        m_channelKeys.clear();
    }
}

bool CPDIManage::AttachView(const QString &streamKey, IDisplayPanel *panel, int view)
{
    TySpLiveStream stream = StreamOf(streamKey);
    return stream && panel && stream->AddView(panel, view);
}

int CPDIManage::DetachView(const QString &streamKey, IDisplayPanel *panel, int view, bool clear,
                           int extra)
{
    TySpLiveStream stream = StreamOf(streamKey);
    if (!stream || !panel)
        return 0;
    const int left = stream->RemoveView(panel, view, extra);
    if (clear) {
        if (CDizezarUda *display = panel->GetDisplay())
            display->ClearVideo(view);
    }
    return left;
}

int CPDIManage::GetViewCount(const QString &streamKey)
{
    TySpLiveStream stream = StreamOf(streamKey);
    return stream ? stream->GetViewCount() : 0;
}

// For a key with no stream the type is -1 and the other two are 0; that path writes through all
// three pointers, so none may be null.
void CPDIManage::GetStreamInfo(const QString &streamKey, int *audioType, int *parameter,
                               int *sampleRate)
{
    if (TySpLiveStream stream = StreamOf(streamKey)) {
        stream->GetAudioFormat(audioType, parameter, sampleRate);
        return;
    }
    *audioType = -1;
    *parameter = 0;
    *sampleRate = 0;
}

void CPDIManage::OnLiveStreamData(PDIHANDLE handle, _PDISTREAMDATA *record)
{
    // The record is the plug-in's: its size says how far it may be read and written.
    if (handle != m_live.GetHandle() || !PDIHasFullRecord<_PDISTREAMDATA>(record))
        return;
    // Held through OnStream, so the stream cannot leave the maps while it handles the packet. The
    // open and close paths call the plug-in without this mutex, as a plug-in thread may be waiting
    // here.
    std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
    auto key = m_channelKeys.find(record->channel);
    if (key == m_channelKeys.end())
        return;
    auto it = m_liveStreams.find(key->second);
    if (it == m_liveStreams.end())
        return;
    auto *stream = dynamic_cast<CPDILiveStream *>(it->second.get());
    if (!stream)
        return;
    std::shared_mutex *vaLock = nullptr;
    CVAState *vaState = nullptr;
    GetChannelVA(record->channel, &vaLock, &vaState);
    CVAState copy;
    {
        std::shared_lock<std::shared_mutex> va(*vaLock);
        copy = *vaState;
    }
    record->vaState = &copy;
    stream->OnStream(handle, record);
    // The pointer leads to a local copy that ends with this call, while the record belongs to the
    // plug-in, so it is cleared before returning.
    record->vaState = nullptr;
}

// ------------------------------------------------------------------ commands

bool CPDIManage::DoPTZCommand(const QString &xml)
{
    // Text that does not parse gives false. A missing or non-numeric element reads as 0. Command
    // 11 with Param 5 and Channel 2 finds the GoToPreset row and ends in MovePreset(4, 2).
    CXML doc;
    if (!doc.LoadText(xml))
        return false;
    const QDomElement root = doc.GetRoot();
    PtzCommand c;
    const int command = root.firstChildElement(QStringLiteral("Command")).text().toInt();
    c.param = root.firstChildElement(QStringLiteral("Param")).text().toInt();
    c.channel = root.firstChildElement(QStringLiteral("Channel")).text().toInt();
    const QDomElement speed = root.firstChildElement(QStringLiteral("Speed"));
    c.pan = speed.attribute(QStringLiteral("pan")).toInt();
    c.tilt = speed.attribute(QStringLiteral("tilt")).toInt();
    for (const auto &row : kPtzCommands) {
        if (row.command == command)
            return row.call(m_live, c, row.code);
    }
    // A command this table does not know sends nothing and is not an error.
    return true;
}

bool CPDIManage::DoManualTrigger(int triggerNumber, int value)
{
    if (!m_live.IsConnected())
        return false;
    m_live.DoManualTrigger(triggerNumber, value);
    return true;
}

bool CPDIManage::StartTwoWayAudio(const QString &streamKey)
{
    m_live.EnableAudioTwoWay(true);
    // The streams are copied so that the microphone calls run without the stream mutex. The target
    // is stopped too if it is already talking, and so starts afresh.
    std::vector<TySpLiveStream> streams;
    TySpLiveStream target;
    {
        std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
        for (const auto &entry : m_liveStreams) {
            streams.push_back(entry.second);
            if (entry.first == streamKey)
                target = entry.second;
        }
    }
    // Only one stream of a session talks at a time.
    for (const TySpLiveStream &stream : streams) {
        auto *live = dynamic_cast<CPDILiveStream *>(stream.get());
        if (live && live->IsTalkRunning())
            live->StopMicCapture();
    }
    return target && target->StartMicCapture();
}

void CPDIManage::StopTwoWayAudio(const QString &streamKey)
{
    if (TySpLiveStream stream = StreamOf(streamKey))
        stream->StopMicCapture();
    m_live.EnableAudioTwoWay(false);
}

// ------------------------------------------------------------------ pass-through

bool CPDIManage::SetStreamType(int type)
{
    return m_live.SetStreamType(type);
}

bool CPDIManage::IsSupportDdvrls()
{
    return m_live.IsSupportDdvrls();
}

void CPDIManage::SetSupportDdvrls(bool on, QString server, QString id, QString protocol)
{
    m_live.SetSupportDdvrls(on, server, id, protocol);
}

// Remembers the latest choice for each channel before sending it, whatever the adapter answers, so
// that ResendStreamChoice can repeat it.
bool CPDIManage::SetChannel(int channel, int active, int large, int fourth)
{
    {
        std::lock_guard<std::mutex> lock(m_choiceMutex);
        m_lastChannelChoice[channel] = {channel, active, large, fourth};
    }
    return m_live.SetChannel(channel, active, large, fourth);
}

// Target 0 is the live side and is remembered for ResendStreamChoice; 1 goes to m_search and is
// not. Other targets are ignored.
void CPDIManage::SetViewLayout(int layout, int target)
{
    if (target == 0) {
        {
            std::lock_guard<std::mutex> lock(m_choiceMutex);
            m_lastViewLayout = layout;
        }
        m_live.SetViewLayout(layout);
    } else if (target == 1) {
        m_search.SetViewLayout(layout);
    }
}

// Sends the remembered layout and then the choice made for this channel. A negative layout or a
// channel with no stored choice is skipped. The values are copied first so that the plug-in is
// called without m_choiceMutex.
void CPDIManage::ResendStreamChoice(int channel)
{
    int layout = -1;
    std::array<int, 4> choice{};
    bool chosen = false;
    {
        std::lock_guard<std::mutex> lock(m_choiceMutex);
        layout = m_lastViewLayout;
        auto it = m_lastChannelChoice.find(channel);
        if (it != m_lastChannelChoice.end()) {
            choice = it->second;
            chosen = true;
        }
    }
    if (layout >= 0)
        m_live.SetViewLayout(layout);
    if (chosen)
        m_live.SetChannel(choice[0], choice[1], choice[2], choice[3]);
}

int CPDIManage::GetCameraConfig(int channel, bool *flag, QString *text)
{
    return m_live.GetCameraConfig(channel, flag, text);
}

// The call is made for a decoder only; on another device type the || stops early and gives true,
// so true does not prove that anything was done. The next four methods work alike.
bool CPDIManage::SetChannelConfig(int a, void *records, int output, int c, int d)
{
    return m_deviceType != kDecoderDeviceType || m_live.SetChannelConfig(a, records, output, c, d);
}

bool CPDIManage::SetDivisionControl(int kind, int output, int a, int b, int c, int d, void *list)
{
    return m_deviceType != kDecoderDeviceType
           || m_live.SetDivisionControl(kind, output, a, b, c, d, list);
}

bool CPDIManage::GetPath(std::string *command, void *entries)
{
    return m_deviceType != kDecoderDeviceType || m_live.GetPath(command, entries);
}

bool CPDIManage::GetSatelliteState(void *state)
{
    return m_deviceType != kDecoderDeviceType || m_live.GetSatelliteState(state);
}

bool CPDIManage::GetAlarmCount(void *inputs, void *outputs)
{
    return m_deviceType != kDecoderDeviceType || m_live.GetAlarmCount(inputs, outputs);
}

// ------------------------------------------------------------------ recording queries

int CPDIManage::GetStreamCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_streamMutex);
    return int(m_liveStreams.size());
}

bool CPDIManage::IsRecordIdle(const QString &streamKey)
{
    // The shared pointer has to stay in scope while the raw one is used, or the stream could be
    // destroyed on another thread. False also covers a key with no stream.
    TySpLiveStream held = StreamOf(streamKey);
    auto *stream = dynamic_cast<CPDILiveStream *>(held.get());
    return stream && stream->IsRecordIdle();
}

QString CPDIManage::GetRecordFileName(const QString &streamKey)
{
    TySpLiveStream held = StreamOf(streamKey);
    auto *stream = dynamic_cast<CPDILiveStream *>(held.get());
    return stream ? stream->GetRecordFileName() : QString();
}

// Drops the first character of the suffix; an empty suffix stays empty.
QString CPDIManage::GetRecordFolder(const QString &streamKey)
{
    TySpLiveStream held = StreamOf(streamKey);
    auto *stream = dynamic_cast<CPDILiveStream *>(held.get());
    return stream ? stream->GetRecordSuffix().mid(1) : QString();
}

bool CPDIManage::IsModelKnown()
{
    return GetModelProtocol(nullptr, nullptr, nullptr, nullptr);
}
