/*
 * Plays recorded video from a device for export and hands the frames on as PDI stream records.
 * Connect first asks the SDK about the device; the answer reaches UseDevice, which creates the
 * session class that fits the protocol and publishes it in m_session. Stream requests then choose
 * the channels, Start sets the time range, and OnExportFrame delivers frames until the end time is
 * passed. m_sessionMutex guards the session pointer, m_timeMutex the range and m_waitMutex the
 * wait in Connect.
 */
#include "devport5objects.h"
#include "g2export.h"

#include <common/serialization.h>
#include <pdi/pdiparams.h>

#include <QDebug>

#include <cstring>

namespace devport5 {

namespace {

constexpr int kConnectWaitMs = 5000;
constexpr int kDisconnectWaitMs = 1000;

typedef CGDKInfoWaiter<CPDIExport> InfoWaiter;

g2_time UtcTime(const QDateTime &t)
{
    // Converted before it is split into fields, so 12:00 at UTC+9 is passed on as 03:00. Fractions
    // of a second are dropped.
    const QDateTime u = t.toUTC();
    g2_time out;
    g2_time_from_elements(&out, u.date().year(), u.date().month(), u.date().day(), u.time().hour(),
                          u.time().minute(), u.time().second());
    return out;
}

// The request's playback time, seconds since 1970 UTC.
g2_time PlaybackTime(const CPDISearchStreamParam &param)
{
    return UtcTime(QDateTime::fromSecsSinceEpoch(param.GetPlaybackTime(), Qt::UTC));
}

} // namespace

CPDIExport::CPDIExport(Sleep sleep) : m_context(GetGDKHandleContext()), m_sleep(std::move(sleep))
{
    InfoWaiter::Register(m_context->deviceInfoB);
}

CPDIExport::~CPDIExport()
{
    // Released first, so that a late device answer is no longer directed at an object being
    // destroyed. The exchange below then takes the lookup id out, so it is disconnected once at
    // most.
    InfoWaiter::Release(this);
    const int id = m_deviceInfoId.exchange(-1);
    if (id >= 0)
        g2_device_info_disconnect(m_context->deviceInfoB, unsigned(id));
    Disconnect();
}

std::unique_ptr<IfIDISExport> CPDIExport::TakeSession()
{
    // Moves the pointer out under the lock and leaves m_session empty. The caller can then close
    // the session without holding the mutex that OnExportFrame needs.
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    return std::move(m_session);
}

void CPDIExport::UseDevice(const g2_device_record &record)
{
    std::unique_ptr<IfIDISExport> session;
    // The looked-up record decides only the session class and the flag given to Connect; the
    // address, ports and login come from m_record, which Connect filled in.
    if (record.protocol == 4)
        session = std::make_unique<g2Export_g2>(static_cast<lfg2_g2_listener *>(this), m_sleep);
    else
        session = std::make_unique<g2Export>(static_cast<lfg2_listener *>(this), m_sleep);
    // A session held before goes first.
    if (std::unique_ptr<IfIDISExport> old = TakeSession()) {
        old->SetClosing();
        old->Disconnect();
    }
    session->Connect(*m_record, record.flag == 1, 0, 0);
    {
        // Published only after its Connect call, so that a waiter never sees a session that has
        // not been started.
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        m_session = std::move(session);
    }
    { std::lock_guard<std::mutex> lock(m_waitMutex); }
    // WaitSession checks the session with m_waitMutex held. Passing through that mutex after
    // publishing means a waiter has either seen the new session or is already waiting, so the
    // notification is not lost between its check and its wait.
    m_waitChanged.notify_all();
}

// Polls every millisecond: the search family's sessions tell nobody when
// they become connected.
bool CPDIExport::WaitSession(int limitMs, bool connected)
{
    // The steady clock keeps the limit right when the system time is changed during the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    std::unique_lock<std::mutex> lock(m_waitMutex);
    for (;;) {
        {
            std::lock_guard<std::mutex> session(m_sessionMutex);
            // With connected false the mere existence of a session is enough; with true it must
            // also report itself connected. The lock order is m_waitMutex, then m_sessionMutex, so
            // no code may take them the other way round.
            if (m_session && (!connected || m_session->Connected()))
                return true;
        }
        if (std::chrono::steady_clock::now() >= until)
            return false;
        m_waitChanged.wait_for(lock, std::chrono::milliseconds(1));
    }
}

bool CPDIExport::Connect(const QString &xml)
{
    CPDISearchConnParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return false;
    auto record = devport5::ConnectInfo(param.GetAddress(), param.GetUser(), param.GetPassword());
    record->port = uint16_t(param.GetStreamPort());
    record->search_port = uint16_t(param.GetSearchPort());

    // An earlier session is closed first, or the wait below would find it and end at once.
    Disconnect();
    const auto began = std::chrono::steady_clock::now();
    {
        // Held over the whole lookup, so that one object at a time is the waiter to which the
        // device's answer goes.
        std::lock_guard<std::mutex> serial(InfoWaiter::Serial());
        m_record = std::move(record);
        // Set before the SDK call, because the answer may come before that call has returned.
        InfoWaiter::Set(this);
        const unsigned id = g2_device_info_connect_ras(m_context->deviceInfoB, m_record.get(), 0, nullptr);
        // An id whose low 16 bits exceed 255 marks a failed lookup: 0xFFFFFFFF gives 65535 and is
        // not kept, while 3 is.
        if ((id & 0xFFFF) <= 255)
            m_deviceInfoId = int(id);
        WaitSession(kConnectWaitMs, false);
        InfoWaiter::Release(this);
    }
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
    // Both waits share one limit: when the lookup took 1200 ms, 3800 ms remain for the session to
    // become connected. The true below says that the request was readable and tried; IsConnected
    // tells whether a session stands.
    if (spent < kConnectWaitMs)
        WaitSession(int(kConnectWaitMs - spent), true);
    return true;
}

void CPDIExport::Disconnect()
{
    std::unique_ptr<IfIDISExport> session = TakeSession();
    if (!session)
        return;
    if (session->Connected()) {
        session->Disconnect();
        session->SetClosing();
    }
    session.reset();
}

bool CPDIExport::IsConnected()
{
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    return m_session && m_session->Connected();
}

bool CPDIExport::OpenStream(const QString &xml)
{
    return RunStreamRequest(*this, GetHandle(), m_sessionMutex, m_session, xml, 3,
                            [](IfIDISExport &session, const CPDISearchStreamParam &param) {
                                return session.SetChannel(PlaybackTime(param), param.GetChannel());
                            });
}

bool CPDIExport::OpenStreamEx(const QString &xml, std::list<int> *channels)
{
    if (!channels)
        return false;
    return RunStreamRequest(*this, GetHandle(), m_sessionMutex, m_session, xml, 3,
                            [channels](IfIDISExport &session, const CPDISearchStreamParam &param) {
                                // The list is input here and is emptied once SetChannels has run,
                                // whatever it answered.
                                const bool ok = session.SetChannels(PlaybackTime(param), *channels);
                                channels->clear();
                                return ok;
                            });
}

void CPDIExport::CloseStream(const QString &xml)
{
    RunStreamRequest(*this, GetHandle(), m_sessionMutex, m_session, xml, 4,
                     [](IfIDISExport &session, const CPDISearchStreamParam &param) {
                         session.RemoveChannel(param.GetChannel());
                         return true;
                     });
}

void CPDIExport::CloseStreamAll(const QString &xml)
{
    CPDISearchStreamParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return;
    CloseAllStreams(*this, GetHandle(), m_sessionMutex, m_session, param, [](IfIDISExport &session) {
        // Copied before the removal, so that the channels open until now can still be reported.
        const std::set<int> channels = session.Channels();
        session.RemoveChannel(-1);
        return channels;
    });
}

bool CPDIExport::IsStreamOpened(const QString &xml)
{
    return AskStreamOpen(m_sessionMutex, m_session, xml,
                         [](IfIDISExport &session, int channel) { return session.HasChannel(channel); });
}

bool CPDIExport::Start(const QString &xml)
{
    CPDIExportInfoParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return false;
    {
        // The end is stored before the session starts, so the first frame is already compared with
        // the new range.
        std::lock_guard<std::mutex> lock(m_timeMutex);
        m_start = param.GetStartTime().toUTC();
        m_end = param.GetEndTime().toUTC();
    }
    bool result;
    {
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        if (!m_session)
            return false;
        result = m_session->StartAt(UtcTime(param.GetStartTime()));
    }
    // Sent after the lock scope has closed, so a handler that calls back into this object can take
    // m_sessionMutex.
    NotifyCode(GetHandle(), 70, 0, 0);
    return result;
}

void CPDIExport::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        // A session that no longer runs sends no second code 71, for example when OnExportFrame
        // has already stopped it at the end time.
        if (!m_session || !m_session->Connected() || !m_session->Running())
            return;
        m_session->SetRunning(false);
    }
    NotifyCode(GetHandle(), 71, 0, 0);
}

void CPDIExport::OnConnected()
{
    NotifyCode(GetHandle(), 1, 0, 0);
}

void CPDIExport::OnDisconnected()
{
    NotifyCode(GetHandle(), 2, 0, 0);
}

void CPDIExport::OnPlaybackFrame(const g2_frame &frame, const g2_spot &spot, bool)
{
    OnExportFrame(frame, spot);
}

void CPDIExport::OnExportFrame(const g2_frame &frame, const g2_spot &spot)
{
    // The session calls in with its gate held: it exists until we return.
    IfIDISExport *session;
    {
        // The lock covers only the read of the pointer, so the calls into the session below run
        // without it.
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        session = m_session.get();
    }
    if (!session)
        return;
    const std::int64_t seconds = g2_time_to_time32_t(&frame.time);
    const int ms = session->TraceFrame(std::int64_t(spot.position[1]), seconds);
    qCDebug(lcDevport5) << "msec" << ms << seconds;
    QDateTime end;
    {
        std::lock_guard<std::mutex> lock(m_timeMutex);
        end = m_end;
    }
    // The end second itself still belongs to the export: with an end of 1000, a frame at 1000 goes
    // out and one at 1001 stops the session. The Running check keeps later frames from sending
    // code 71 again. Without a valid end nothing stops here.
    if (end.isValid() && end.toSecsSinceEpoch() < seconds && session->Running()) {
        session->SetRunning(false);
        session->Disconnect();
        NotifyCode(GetHandle(), 71, 0, 0);
        return;
    }
    qCDebug(lcDevport5) << "IDIS pbTime: " << seconds;
    _PDIDATAVIDEO video;
    video.width = frame.width;
    video.height = frame.height;
    video.display = 1;
    video.codec = frame.codec == G2_CODEC_H265 ? 4 : 3;
    if (frame.type == 0) {
        video.frameType = 1;
    } else if (frame.type == 1) {
        video.frameType = 2;
    } else {
        qCDebug(lcDevport5) << "12323";
        video.frameType = 0;
    }
    // The record refers to the local video description, so both are valid only during the
    // notification.
    _PDISTREAMDATA data = VideoStreamData(2, frame, &video);
    data.captureTime = seconds;
    data.localTime = 0;
    // Checked again, because frames can still arrive after the session was stopped.
    if (session->Running())
        NotifyStream(GetHandle(), &data);
}

} // namespace devport5
