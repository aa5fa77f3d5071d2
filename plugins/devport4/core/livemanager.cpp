/*
 * Ties one ONVIF camera to its live object. Connect stores the address record, releases the
 * checker and opens the event stream; the checker thread then fills in the device info and sends
 * the connected notification. Stream data, camera events and checker results come in through
 * callbacks that read m_live once and give up when it is null. m_streamMutex covers the two RTSP
 * managers, m_infoMutex the connect record and device info.
 */
#include "livemanager.h"

#include "core4log.h"
#include "devport4live.h"

#include <common/lockedcopy.h>

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QStringList>

#include <chrono>
#include <thread>

namespace devport4 {

namespace {

constexpr int64_t kEventRepeatMs = 3000;

} // namespace

CLiveManager::CLiveManager(CPDILive *live, const Devport4Timings &timings, QObject *parent)
    : QObject(parent), m_live(live), m_timings(timings)
{
    m_onvif = Onvif::createNew(this, this, 6);
    if (m_onvif)
        m_onvif->setRequestTimeoutMs(m_timings.onvifTimeoutMs);
    // Started last, so that the thread finds m_onvif set. It stays paused until Connect.
    m_checker = std::make_unique<CDeviceChecker>(this, m_timings.checkerPassMs);
    m_checker->Start();
}

CLiveManager::~CLiveManager()
{
    // Cleared first, so that callbacks starting on other threads from here on find no live object
    // to notify.
    m_live = nullptr;
    // The checker's stream pass takes the stream mutex: it is stopped and
    // joined before that mutex is taken here.
    m_checker->SetManager(nullptr);
    m_checker->Stop();
    // The Onvif object goes after the join because the checker's status pass uses it.
    m_checker.reset();
    // Ends the event thread; no event comes afterwards.
    delete m_onvif;
    m_onvif = nullptr;
    std::array<std::shared_ptr<CRTSPManager>, 2> streams;
    {
        // Only the swap is done under the mutex; the managers are destroyed after it is released,
        // so that waiting for their threads does not hold it.
        std::lock_guard<std::mutex> lock(m_streamMutex);
        streams.swap(m_streams);
    }
    // Each manager ends its client's thread here.
    for (auto &s : streams)
        s.reset();
}

int64_t CLiveManager::Now() const
{
    return m_timings.clock ? m_timings.clock() : QDateTime::currentMSecsSinceEpoch();
}

bool CLiveManager::Connect(const QString &address, int webport, const QString &user, const QString &password)
{
    QString host;
    int port = webport;
    if (address.startsWith(QLatin1Char('[')) || address.count(QLatin1Char(':')) > 1) {
        // An IPv6 address: "[addr]:port", "[addr]" or a bare "addr" without a
        // port; kept in brackets, as the URLs built from it need them.
        const int close = address.indexOf(QLatin1Char(']'));
        // For "[addr]:8080" close is 5, which yields "addr", and the port is read from position 7.
        // Without a closing bracket the rest of the text is taken.
        const QString inner = address.startsWith(QLatin1Char('['))
                                  ? address.mid(1, close < 0 ? -1 : close - 1) : address;
        host = QLatin1Char('[') + inner + QLatin1Char(']');
        if (close >= 0 && address.mid(close + 1).startsWith(QLatin1Char(':')))
            port = address.mid(close + 2).toInt();
    } else {
        // "cam:8080" gives host cam and port 8080 in place of webport; a port that is no number
        // becomes 0.
        const QStringList parts = address.split(QLatin1Char(':'));
        host = parts.value(0);
        if (parts.size() >= 2)
            port = parts.at(1).toInt();
    }
    const QString service = port == 80
        ? QStringLiteral("http://%1/%2/%3").arg(host, QStringLiteral("onvif"), QStringLiteral("device_service"))
        : QStringLiteral("http://%1:%2/%3/%4")
              .arg(host, QString::number(port), QStringLiteral("onvif"), QStringLiteral("device_service"));
    _ONVIF_CONNECT_T record;
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        m_connect.host = host;
        m_connect.port = port;
        m_connect.deviceService = service;
        m_connect.user = user;
        m_connect.password = password;
        record = m_connect;
    }
    // Comes after the record is stored, since the checker's status request reads it.
    m_checker->SetPause(false);
    if (m_onvif)
        m_onvif->OpenEventStream(record);
    // True says that the attempt was started; the checker reports later whether the camera
    // answers.
    return true;
}

void CLiveManager::Disconnect()
{
    // Paused before the streams are dropped, or the next pass could take them for broken and
    // reconnect them.
    m_checker->SetPause(true);
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        for (auto &s : m_streams)
            if (s)
                s->DisconnectRtsp();
    }
    if (m_onvif)
        m_onvif->CloseEventStream();
}

bool CLiveManager::IsConnected() const
{
    return m_checker && m_checker->IsConnected();
}

bool CLiveManager::OpenStream(int index, const RtspConnectInfo &info)
{
    if (index < 0 || index > 1)
        return false;
    // Held through the wait below, so other stream calls and the checker's stream pass can block
    // for about clientInitMs.
    std::lock_guard<std::mutex> lock(m_streamMutex);
    std::shared_ptr<CRTSPManager> &entry = m_streams[size_t(index)];
    if (!entry)
        entry = std::make_shared<CRTSPManager>(m_live.load(), nullptr, m_timings.rtsp);
    // Bounded: a client thread that never gets ready fails the open.
    QElapsedTimer timer;
    timer.start();
    while (!entry->IsRtspInitialised()) {
        if (timer.elapsed() > m_timings.clientInitMs) {
            qCWarning(lcD4Core, "[CLiveManager::OpenStream] stream %d: the client did not get ready", index);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(10));
    }
    // Set before connecting, so that the first data has a receiver; the captured index tells
    // OnStreamData its source.
    entry->SetStreamCallback([this, index](_PDISTREAMDATA *data) { OnStreamData(data, index); });
    return entry->ConnectRtsp(info);
}

void CLiveManager::CloseStream(int index)
{
    if (index < 0 || index > 1)
        return;
    std::lock_guard<std::mutex> lock(m_streamMutex);
    if (m_streams[size_t(index)])
        m_streams[size_t(index)]->DisconnectRtsp();
}

bool CLiveManager::IsStreamPlaying(int index)
{
    if (index < 0 || index > 1)
        return false;
    std::lock_guard<std::mutex> lock(m_streamMutex);
    return m_streams[size_t(index)] && m_streams[size_t(index)]->IsRtspPlaying();
}

std::shared_ptr<CRTSPManager> CLiveManager::Stream(int index)
{
    std::lock_guard<std::mutex> lock(m_streamMutex);
    return index >= 0 && index <= 1 ? m_streams[size_t(index)] : nullptr;
}

int CLiveManager::SelectStream(int type)
{
    // Stores the wish only; OnStreamData makes the switch when fitting data arrives.
    m_selected = type;
    return type;
}

void CLiveManager::OnStreamData(_PDISTREAMDATA *data, int index)
{
    CPDILive *live = m_live;
    if (!live || !data)
        return;
    const int current = m_current;
    const int selected = m_selected;
    if (index != current) {
        const auto *video = static_cast<const _PDIDATAVIDEO *>(data->mediaHeader);
        // With current 0 and selected 1, stream 0 is still delivered while stream 1 is held back
        // until it brings media type 1 with frame type 1. That item makes 1 current and is itself
        // delivered; stream 0 is dropped from then on.
        if (selected == current || index != selected || data->mediaType != 1 || !video || video->frameType != 1)
            return;
        m_current = selected;
    }
    live->NotifyStream(live->GetHandle(), data);
}

void CLiveManager::OnNotifyMsg(int type, int error)
{
    CPDILive *live = m_live;
    if (!live)
        return;
    _PDINOTIFYMSG msg;
    msg.code = type;
    msg.value = error;
    live->NotifyMesasge(live->GetHandle(), &msg);
}

void CLiveManager::OnOnvifEvent(_ONVIF_EVENT_T event)
{
    CPDILive *live = m_live;
    if (!live)
        return;
    const int64_t now = Now();
    _PDIEVENTDATA data;
    data.eventType = 0;
    data.value = 3000;
    data.subKind = -1;
    data.channel = 0;
    m_lastEventRecord = event;
    // At most one notification per record: the last due flag in the order
    // A, C, B names it; the others only refresh their time.
    if (event.flagA && now - m_lastEvent[0] > kEventRepeatMs) {
        // The comparison is strict: after an event at 10000, one at 13000 is dropped and one at
        // 13001 passes.
        m_lastEvent[0] = now;
        data.eventType = 2;
    }
    if (event.flagC && now - m_lastEvent[2] > kEventRepeatMs) {
        m_lastEvent[2] = now;
        data.eventType = 6;
    }
    if (event.flagB && now - m_lastEvent[1] > kEventRepeatMs) {
        m_lastEvent[1] = now;
        data.eventType = 1;
    }
    if (data.eventType == 0)
        return;
    _PDINOTIFYMSG msg;
    msg.code = 50;
    // Points to a local, so the payload is valid during the NotifyMesasge call alone.
    msg.payload = reinterpret_cast<intptr_t>(&data);
    live->NotifyMesasge(live->GetHandle(), &msg);
}

LiveDeviceInfo CLiveManager::GetDeviceInfo() const
{
    return PDICOMMON::LockedCopy(m_infoMutex, m_info);
}

void CLiveManager::SetDeviceInfo(const LiveDeviceInfo &info)
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    // The other slots keep what they held, as the checker does not fill them.
    for (int i : {0, 1, 2, 3, 8})
        m_info.slot[i] = info.slot[i];
}

_ONVIF_CONNECT_T CLiveManager::GetConnectRecord() const
{
    // Host and port are left at their defaults; the service address already contains them.
    _ONVIF_CONNECT_T record;
    std::lock_guard<std::mutex> lock(m_infoMutex);
    record.deviceService = m_connect.deviceService;
    record.user = m_connect.user;
    record.password = m_connect.password;
    return record;
}

QString CLiveManager::GetDeviceServiceAddress() const
{
    return PDICOMMON::LockedCopy(m_infoMutex, m_connect.deviceService);
}

QString CLiveManager::GetHost() const
{
    return PDICOMMON::LockedCopy(m_infoMutex, m_connect.host);
}

int CLiveManager::GetPort() const
{
    return PDICOMMON::LockedCopy(m_infoMutex, m_connect.port);
}

QString CLiveManager::GetUser() const
{
    return PDICOMMON::LockedCopy(m_infoMutex, m_connect.user);
}

QString CLiveManager::GetPassword() const
{
    return PDICOMMON::LockedCopy(m_infoMutex, m_connect.password);
}

// Runs on the checker thread. Running, yet neither connecting nor playing, marks a stream as
// dropped; the mutex keeps OpenStream and CloseStream from changing it between test and reconnect.
void CLiveManager::CheckStreams()
{
    std::lock_guard<std::mutex> lock(m_streamMutex);
    for (const std::shared_ptr<CRTSPManager> &s : m_streams) {
        const std::shared_ptr<CRTSPManager> keep = s;
        if (keep && keep->IsRtspRunning() && !keep->IsRtspConnecting() && !keep->IsRtspPlaying())
            keep->ReconnectRtsp();
    }
}

} // namespace devport4
