// RTSP 1.0 (RFC 2326) playback client with the ONVIF replay headers
// (Require: onvif-replay, Range clock, Rate-Control, Frames, Scale), media
// interleaved on the connection (RFC 2326 10.12); answers are framed by the
// receive framing the live client uses. Authorization after a challenge
// only: Basic after a Basic one, Digest with qop when offered (RFC 7616),
// the uri being the request's own.
#include "playbackrtsp.h"

#include <common/lockedcopy.h>
#include <rtp/rtspurl.h>
#include <rtp/streamrecord.h>

#include <net/tcpconnect.h>
#include <rtp/rtp_packet.h>

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>

namespace devport1 {

Q_LOGGING_CATEGORY(lcPlaybackRtsp, "devport1.playback.rtsp", QtInfoMsg)

namespace {

const char kUserAgent[] = "O2-RTSP-Agent";
const char *const kForwardScale[] = {"0.1", "1.0", "2.0", "3.0", "4.0"};
const char *const kBackwardScale[] = {"-0.1", "-1.0", "-2.0", "-3.0", "-4.0"};
constexpr std::size_t kMaxPending = 64;

int ClampSpeed(int speed)
{
    return std::max(1, std::min(4, speed));
}

std::string Two(const char *format, int a, int b, int c)
{
    char text[32];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

} // namespace

CRTSP::CRTSP(Mode mode, QObject *owner, PlaybackTimings timings)
    : m_mode(mode), m_owner(owner), m_timings(timings)
{
    ResetSession();
    m_startTime = QDateTime::currentDateTime();
    m_endTime = m_startTime;
    m_lastFrameSeconds = QDateTime::currentSecsSinceEpoch();
}

CRTSP::~CRTSP() = default;

bool CRTSP::Open(const std::string &url, uint16_t port, const std::string &user, const std::string &password,
                 int transport)
{
    std::lock_guard<std::mutex> lock(m_sendMutex);
    if (m_opened)
        return true;
    std::string host, path, query;
    uint16_t urlPort = 554;
    if (!ParseRtspUrl(url, host, urlPort, path, query)) {
        qCWarning(lcPlaybackRtsp) << "no host in the playback address";
        return false;
    }
    {
        std::lock_guard<std::mutex> state(m_stateMutex);
        m_host = host;
        m_port = port ? port : urlPort;
        m_user = user;
        m_password = password;
        m_transport = transport;
        const bool v6 = host.find(':') != std::string::npos;
        m_url = "rtsp://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(m_port);
        if (!path.empty())
            m_url += path;
        if (!query.empty())
            m_url += "?" + query;
        // The Basic consent and a Digest challenge belong to one peer.
        const std::string peer = host + ":" + std::to_string(m_port);
        if (peer != m_authPeer) {
            m_auth.Reset();
            m_authPeer = peer;
        }
    }
    m_opened = true;
    m_active = true;
    emit DoConnect();
    return true;
}

void CRTSP::OnInitSlot()
{
    connect(this, &CRTSP::DoConnect, this, &CRTSP::DoConnectSlot, Qt::UniqueConnection);
    connect(this, &CRTSP::DoDisconnect, this, &CRTSP::DoDisconnectSlot, Qt::UniqueConnection);
    connect(this, &CRTSP::DoSendBuffer, this, &CRTSP::DoSendBufferSlot, Qt::UniqueConnection);
    m_depacketizer = std::make_unique<RtpDepacketizer>(static_cast<IRtpDepacketizerOwner *>(this),
                                                       RtpDepacketizer::kPlaybackStream);
    m_depacketizer->SetStreamCallback([this](const std::string &, const RtpFrame &frame) { OnFrame(frame); });
    m_rs.sdp = &m_sdp;
    m_rs.depacketizer = m_depacketizer.get();
    InstallStreamHandlers();
    m_keepAlive = std::make_unique<QTimer>();
    connect(m_keepAlive.get(), &QTimer::timeout, this, &CRTSP::OnKeepAlive);
    m_socket = std::make_unique<QTcpSocket>();
    connect(m_socket.get(), &QTcpSocket::disconnected, this, &CRTSP::OnDisconnectedSlot);
    connect(m_socket.get(), &QTcpSocket::readyRead, this, &CRTSP::OnReadyReadSlot);
    m_initialised = true;
}

void CRTSP::OnDestroySlot()
{
    // The thread's loop has ended: the disconnect runs here, not queued.
    if (m_active.exchange(false))
        DoDisconnectSlot();
    if (m_keepAlive)
        m_keepAlive->stop();
    m_keepAlive.reset();
    m_rs.depacketizer = nullptr;
    m_depacketizer.reset();
    m_rx.clear();
    m_rs.ForgetReceived();
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        m_sendBuffer.clear();
    }
    m_socket.reset();
    m_initialised = false;
    std::lock_guard<std::mutex> exiting(m_exitMutex);
}

void CRTSP::ResetSession()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_cseq = 1;
    m_interleaved = false;
    m_async = false;
    m_pending.clear();
    m_deferredPlay.reset();
    // A new connection is a new session.
    m_sessionLine.clear();
    m_rs.sessionLine.clear();
    m_auth.ClearChallenge();
}

int CRTSP::NextCSeq()
{
    return m_cseq++;
}

int CRTSP::DoConnectSlot()
{
    // Opened is cleared once connecting is set: a play asked in between
    // still finds the session being set up.
    const auto state = m_socket ? m_socket->state() : QAbstractSocket::UnconnectedState;
    if (!m_socket || !m_active || state == QAbstractSocket::ConnectingState
        || state == QAbstractSocket::ConnectedState) {
        m_opened = false;
        return m_socket ? -1 : -2;
    }
    std::string host;
    uint16_t port;
    {
        std::lock_guard<std::mutex> s(m_stateMutex);
        host = m_host;
        port = m_port;
    }
    m_connecting = true;
    m_opened = false;
    // The connection is given all its steps at once; a close ends the wait.
    const int timeoutMs = m_timings.connectStepMs * std::max(1, m_timings.connectSteps);
    if (orvnet::ConnectTcp(*m_socket, QString::fromStdString(host), port, timeoutMs, [this] { return !m_active; })
        != orvnet::ConnectResult::Connected) {
        m_socket->abort();
        {
            std::lock_guard<std::mutex> s(m_stateMutex);
            m_deferredPlay.reset();
        }
        m_connecting = false;
        qCWarning(lcPlaybackRtsp) << "no connection to the recorder";
        return -3;
    }
    m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 512000);
    m_socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 102400);
    const int result = SetUp();
    if (result != 0) {
        qCWarning(lcPlaybackRtsp) << "session set-up failed:" << result;
        return -4;
    }
    return 0;
}

int CRTSP::SetUp()
{
    if (!m_active)
        return -1;
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return 0;
    // The set-up reads the socket itself.
    m_socket->blockSignals(true);
    m_async = false;
    int transport;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        transport = m_transport;
        UpdatePath();
    }
    auto fail = [this](int result) {
        m_socket->blockSignals(false);
        m_connecting = false;
        m_socket->abort();
        m_rx.clear();
        m_rs.ForgetReceived();
        ResetSession();
        return result;
    };
    if (transport == kTransportTunnel && ExchangeTunnel() != 0)
        return fail(-3);
    if (ExchangeAuthorised(&CRTSP::BuildOptions, kStepOptions) != 0)
        return fail(-3);
    if (ExchangeAuthorised(&CRTSP::BuildDescribe, kStepDescribe) != 0)
        return fail(-4);
    if (m_rs.body.empty())
        return fail(-4);
    m_interleaved = transport == kTransportTcp || transport == kTransportTunnel;
    if (!LoadDescription(reinterpret_cast<const char *>(m_rs.body.data())))
        return fail(-5);
    for (int i = 0; i < m_sdp.GetMediaCount(); ++i) {
        m_setupMedia = m_sdp.GetMedia(i);
        const int result = ExchangeAuthorised(&CRTSP::BuildSetup, kStepSetup);
        CSdpMedia *media = m_setupMedia;
        m_setupMedia = nullptr;
        if (result != 0)
            return fail(-5);
        media->setUp = true;
        if (m_interleaved && media->ssrc == 0)
            media->ssrc = uint32_t(QDateTime::currentSecsSinceEpoch()) + QRandomGenerator::global()->generate();
    }
    {
        // What the back channel writes on: the first audio media.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_haveAudio = false;
        for (int i = 0; i < m_sdp.GetMediaCount() && !m_haveAudio; ++i) {
            const CSdpMedia *media = m_sdp.GetMedia(i);
            if (media->mediaType != "audio")
                continue;
            m_haveAudio = true;
            m_backChannel = media->channel1;
            m_backPayloadType = media->payloadTypes.empty() ? 0 : media->payloadTypes[0];
            m_backSsrc = media->ssrc;
        }
    }
    if (m_mode == kPlaybackMode) {
        Notify(5);
        m_playCommand = kPlayNormal;
    } else {
        m_playCommand = kPlayRangePaused;
    }
    InstallStreamHandlers();
    m_socket->blockSignals(false);
    m_async = true;
    std::optional<DeferredPlay> play;
    {
        // Ready is set under the lock a play asked meanwhile waits under,
        // and before connecting is cleared: no play falls in between.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_ready = true;
        play.swap(m_deferredPlay);
    }
    m_connecting = false;
    m_keepAlive->start(m_timings.keepAliveMs);
    // Bytes that came with the last answer.
    if (!m_rx.empty())
        ParseStream();
    if (play)
        SendPlay(play->direction, play->speed, play->flagA, play->flagB, play->withEnd, play->stepAfterMs);
    return 0;
}

bool CRTSP::SendRequest(std::string text, int cseq, int step)
{
    if (!m_active)
        return false;
    // Echoed Session and nonce texts end up here: a request that grew past
    // the request buffer is not sent.
    if (text.size() > std::size_t(kMaxRequestBytes)) {
        qCWarning(lcPlaybackRtsp) << "request of" << text.size() << "bytes not sent";
        return false;
    }
    if (m_async) {
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            m_pending[cseq] = step;
            while (m_pending.size() > kMaxPending)
                m_pending.erase(m_pending.begin());
        }
        {
            std::lock_guard<std::mutex> lock(m_sendMutex);
            m_sendBuffer.append(text.data(), int(text.size()));
        }
        emit DoSendBuffer();
        return true;
    }
    // The set-up, on the client's thread.
    if (m_socket->write(text.data(), qint64(text.size())) != qint64(text.size()))
        return false;
    return m_socket->waitForBytesWritten(30000);
}

int CRTSP::Exchange(std::string (CRTSP::*build)(int cseq), int step)
{
    int cseq;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        cseq = NextCSeq();
        text = (this->*build)(cseq);
    }
    if (!SendRequest(std::move(text), cseq, step))
        return -1;
    if (m_async)
        return 0;

    // The answer to this CSeq; answers to earlier ones that come late are
    // consumed and dropped.
    bool answered = false;
    bool seen = false;
    int result = 0;
    int lastSeen = -1;
    m_rs.cseq = cseq;
    m_rs.step = step;
    m_rs.stepOf = [&](int c, int *s) {
        lastSeen = c;
        if (c != cseq)
            return false;
        seen = true;
        *s = step;
        return true;
    };
    m_rs.dispatch = [&](int, int r) {
        if (!answered) {
            answered = true;
            result = r;
        }
    };
    int outcome = -2;
    for (int i = 0; i <= m_timings.answerSteps && m_active; ++i) {
        if (i > 0 || m_rx.empty()) {
            if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(m_timings.answerStepMs)) {
                if (m_socket->state() != QAbstractSocket::ConnectedState)
                    break;
                continue;
            }
            const QByteArray bytes = m_socket->readAll();
            if (m_rx.size() + std::size_t(bytes.size()) > kMaxReceiveBytes) {
                outcome = -1;
                break;
            }
            m_rx.insert(m_rx.end(), bytes.begin(), bytes.end());
        }
        seen = false;
        const int r = RunRtspFraming(m_rx, m_rs);
        if (answered) {
            outcome = result == kRtspReadChallenge ? 2 : 0;
            break;
        }
        if (r == kRtspReadUnusable || r == kRtspReadTunnelRefused
            || (seen && !(r == kRtspReadIncomplete && lastSeen == cseq))) {
            outcome = -1;
            break;
        }
    }
    InstallStreamHandlers();
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_sessionLine = m_rs.sessionLine;
        if (outcome == 2)
            TakeChallenges();
    }
    if (outcome == -2) {
        m_connecting = false;
        m_socket->abort();
        qCWarning(lcPlaybackRtsp) << "no answer from the recorder";
    }
    return outcome;
}

int CRTSP::ExchangeAuthorised(std::string (CRTSP::*build)(int cseq), int step)
{
    const int result = Exchange(build, step);
    if (result != 2)
        return result;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_user.empty() || m_auth.GetScheme() == CHttpAuth::None)
            return 2;
    }
    // One answer to the challenge; a second challenge is a refusal.
    return Exchange(build, step);
}

int CRTSP::ExchangeTunnel()
{
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        text = BuildTunnel();
    }
    if (!SendRequest(std::move(text), 0, kStepTunnel))
        return -1;
    bool answered = false;
    m_rs.stepOf = nullptr;
    m_rs.step = kStepTunnel;
    m_rs.dispatch = [&](int, int) { answered = true; };
    int outcome = -2;
    for (int i = 0; i <= m_timings.answerSteps && m_active; ++i) {
        if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(m_timings.answerStepMs)) {
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                break;
            continue;
        }
        const QByteArray bytes = m_socket->readAll();
        m_rx.insert(m_rx.end(), bytes.begin(), bytes.end());
        const int r = RunRtspFraming(m_rx, m_rs);
        if (answered) {
            outcome = 0;
            break;
        }
        if (r != kRtspReadIncomplete) {
            outcome = -1;
            break;
        }
    }
    InstallStreamHandlers();
    return outcome;
}

void CRTSP::TakeChallenges()
{
    for (const std::string &challenge : m_rs.challenges)
        m_auth.AddChallenge(challenge);
}

std::string CRTSP::AuthLine(const char *method, const std::string &uri)
{
    const std::string value = m_auth.Authorization(m_user, m_password, method, uri);
    return value.empty() ? std::string() : "Authorization: " + value + "\r\n";
}

std::string CRTSP::BuildOptions(int cseq)
{
    const std::string uri = m_url + "/" + m_path;
    return "OPTIONS " + uri + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\n" + m_sessionLine
           + (m_sessionLine.empty() ? "" : "\r\n") + "User-Agent: " + kUserAgent + "\r\n" + AuthLine("OPTIONS", uri)
           + "Connection: Keep-Alive\r\nContent-Length: 0\r\nRequire: onvif-replay\r\n\r\n";
}

std::string CRTSP::BuildDescribe(int cseq)
{
    const std::string uri = m_url + "/" + m_path;
    return "DESCRIBE " + uri + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\nAccept: application/sdp\r\n"
           + AuthLine("DESCRIBE", uri) + "User-agent: " + kUserAgent + "\r\n\r\n";
}

std::string CRTSP::BuildSetup(int cseq)
{
    CSdpMedia *media = m_setupMedia;
    media->setupSeq = cseq;
    std::string text = "SETUP " + media->control + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\n"
                       + m_sessionLine + (m_sessionLine.empty() ? "" : "\r\n") + "Transport: RTP/AVP/"
                       + (m_interleaved ? "TCP;" : "UDP;") + (media->multicast ? "multicast;" : "unicast;");
    if (m_interleaved) {
        media->channel1 = media->interleavedBase;
        media->channel2 = media->interleavedBase + 1;
        text += "interleaved=" + std::to_string(media->interleavedBase) + "-"
                + std::to_string(media->interleavedBase + 1) + "\r\n";
    } else {
        text += "client_port=" + std::to_string(media->port) + "-" + std::to_string(media->port + 1) + "\r\n";
    }
    return text + AuthLine("SETUP", media->control) + "User-Agent: " + kUserAgent + "\r\n\r\n";
}

std::string CRTSP::BuildPlay(int cseq, int direction, int speed, bool flagA, bool flagB, bool withEnd)
{
    UpdatePath();
    const std::string uri = m_url + "/" + m_path;
    const bool forward = direction == 1;
    const std::string rate = flagA || (!flagB && !withEnd) ? "yes" : "no";
    std::string frames;
    if (flagB)
        frames = "intra";
    else if (flagA)
        frames = forward ? "all" : "intra";
    else
        frames = forward && ClampSpeed(speed) == 1 ? "all" : "intra";
    // A resume plays at its speed: entry 0 of the tables (a tenth) would
    // play every resumed playback ten times too slowly.
    const std::string scale = flagB ? "0" : (forward ? kForwardScale : kBackwardScale)[ClampSpeed(speed)];
    const std::string refresh = flagB ? "1" : "0";
    const std::string head = "PLAY " + uri + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\n" + m_sessionLine
                             + (m_sessionLine.empty() ? "" : "\r\n");
    const std::string auth = AuthLine("PLAY", uri);
    const std::string fixed = "Connection: Keep-Alive\r\nContent-Length: 0\r\nRequire: onvif-replay\r\n";
    if (flagB && !flagA)
        return head + "User-Agent: " + kUserAgent + "\r\n" + auth + fixed + "Range: clock=" + m_startClock
               + "-\r\nRate-Control: " + rate + "\r\nFrames: " + frames + "\r\nScale: " + scale
               + "\r\nRefresh: " + refresh + "\r\n\r\n";
    const std::string range = withEnd && !flagA && !flagB ? m_startClock + "-" + m_endClock : m_startClock + "-";
    return head + "User-agent: " + kUserAgent + "\r\n" + auth + fixed + "Range: clock=" + range
           + "\r\nRate-Control: " + rate + "\r\nRefresh: " + refresh + "\r\nFrames: " + frames + "\r\nScale: " + scale
           + "\r\n\r\n";
}

std::string CRTSP::BuildPause(int cseq)
{
    UpdatePath();
    const std::string uri = m_url + "/" + m_path;
    return "PAUSE " + uri + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\n" + m_sessionLine
           + (m_sessionLine.empty() ? "" : "\r\n") + "User-agent: " + kUserAgent + "\r\n" + AuthLine("PAUSE", uri)
           + "Connection: Keep-Alive\r\nContent-Length: 0\r\nRequire: onvif-replay\r\nRange: clock=" + m_startClock
           + "-\r\nRate-Control: no\r\n\r\n";
}

std::string CRTSP::BuildTunnel()
{
    const QByteArray uuid = QUuid::createUuid().toString().toUtf8();
    const std::string cookie = QCryptographicHash::hash(uuid, QCryptographicHash::Md5).toHex().toStdString();
    std::string auth;
    if (m_auth.BasicAsked()) {
        const std::string basic = BasicCredentials(m_user, m_password);
        if (!basic.empty())
            auth = "Authorization: Basic " + basic + "\r\n";
    }
    return "GET /1/stream1 HTTP/1.0\r\n" + auth + "User-Agent: NVR\r\nx-sessioncookie: " + cookie
           + "\r\nAccept: application/x-rtsp-tunnelled\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n\r\n";
}

void CRTSP::UpdatePath()
{
    const QDate sd = m_startTime.date();
    const QTime st = m_startTime.time();
    const std::string date = Two("%04d%02d%02d", sd.year(), sd.month(), sd.day());
    const std::string time = Two("%02d%02d%02d", st.hour(), st.minute(), st.second());
    m_path = "1/" + date + "/" + time + "/1/to/recording";
    m_startClock = date + "T" + time + ".000Z";
    const QDate ed = m_endTime.date();
    const QTime et = m_endTime.time();
    m_endClock = Two("%04d%02d%02d", ed.year(), ed.month(), ed.day()) + "T"
                 + Two("%02d%02d%02d", et.hour(), et.minute(), et.second()) + ".000Z";
}

std::string CRTSP::StartClock() const
{
    return PDICOMMON::LockedCopy(m_stateMutex, m_startClock);
}

int CRTSP::Play(int direction, int speed, bool flagA, bool flagB, bool withEnd)
{
    return SendPlay(direction, speed, flagA, flagB, withEnd, 0);
}

int CRTSP::SendPlay(int direction, int speed, bool flagA, bool flagB, bool withEnd, qint64 stepAfterMs)
{
    // Requests go through the client's thread once the session is set up;
    // a play asked while it is being set up is sent when it is.
    if (!m_active)
        return -1;
    int cseq;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (!m_ready) {
            if (!m_opened && !m_connecting)
                return -1;
            m_deferredPlay = DeferredPlay{direction, speed, flagA, flagB, withEnd, stepAfterMs};
            return 0;
        }
        cseq = NextCSeq();
        text = BuildPlay(cseq, direction, speed, flagA, flagB, withEnd);
        m_stepAfterMs = stepAfterMs;
    }
    if (!SendRequest(std::move(text), cseq, kStepPlay))
        return -1;
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_startTime = QDateTime(m_startTime.date(), m_startTime.time(), Qt::UTC);
    return 0;
}

int CRTSP::Pause()
{
    {
        // A play still waiting for the set-up is not wanted any more.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (!m_ready) {
            m_deferredPlay.reset();
            return -1;
        }
    }
    if (m_playCommand == kPlayPaused)
        return 0;
    int cseq;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        cseq = NextCSeq();
        text = BuildPause(cseq);
    }
    return SendRequest(std::move(text), cseq, kStepPause) ? 0 : -3;
}

int CRTSP::ResumePlay(const QDateTime &time, int direction)
{
    if (m_mode != kPlaybackMode)
        return -1;
    // A step plays on from where the host stands, not from the last seek.
    if (time.isValid())
        SetStartTime(time);
    // The clock's fields are the recorder's (UTC), as in the request.
    const qint64 stepAfterMs =
        direction == 1 && time.isValid() ? QDateTime(time.date(), time.time(), Qt::UTC).toMSecsSinceEpoch() : 0;
    return SendPlay(direction, 1, true, false, false, stepAfterMs);
}

int CRTSP::RestartPlay(int direction)
{
    if (m_mode != kPlaybackMode)
        return -1;
    Notify(5);
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_skipLateFrames = true;
    }
    return Play(direction, 1, true, false, false);
}

void CRTSP::SetPlaybackTimes(const QDateTime &start, const QDateTime &end)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_startTime = start;
    m_endTime = end;
}

void CRTSP::SetStartTime(const QDateTime &start)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_startTime = start;
}

void CRTSP::DoSendBufferSlot()
{
    QByteArray bytes;
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        bytes.swap(m_sendBuffer);
    }
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState && !bytes.isEmpty()) {
        m_socket->write(bytes);
        m_socket->flush();
    }
}

int CRTSP::DoDisconnectSlot()
{
    if (m_keepAlive)
        m_keepAlive->stop();
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        m_sendBuffer.clear();
    }
    // No lock is held here: the socket's disconnected() reaches the owner.
    if (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState) {
        m_socket->disconnectFromHost();
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->waitForDisconnected(3000);
        m_socket->abort();
    }
    m_connecting = false;
    m_ready = false;
    m_rx.clear();
    m_rs.ForgetReceived();
    ResetSession();
    return 0;
}

void CRTSP::OnDisconnectedSlot()
{
    if (m_mode == kRangeMode)
        Notify(71);
    m_connecting = false;
    m_ready = false;
    // The recorded play state went with the session.
    m_playCommand = kPlayPaused;
    ResetSession();
}

void CRTSP::OnKeepAlive()
{
    if (!m_active || !m_ready || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    int cseq;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        cseq = NextCSeq();
        text = BuildOptions(cseq);
    }
    SendRequest(std::move(text), cseq, kStepKeepAlive);
}

void CRTSP::OnReadyReadSlot()
{
    if (!m_active || !m_ready || !m_socket)
        return;
    const QByteArray bytes = m_socket->readAll();
    InputStream(reinterpret_cast<const uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
}

bool CRTSP::InputStream(const uint8_t *data, std::size_t length)
{
    m_rx.insert(m_rx.end(), data, data + length);
    return ParseStream();
}

bool CRTSP::ParseStream()
{
    const int result = RunRtspFraming(m_rx, m_rs);
    if (result != kRtspReadUnusable && m_rx.size() <= kMaxReceiveBytes)
        return true;
    FailConnection("unusable data from the recorder");
    return false;
}

void CRTSP::InstallStreamHandlers()
{
    // Answers to the requests written after the set-up, matched by CSeq.
    m_rs.stepOf = [this](int cseq, int *step) {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        const auto it = m_pending.find(cseq);
        if (it == m_pending.end())
            return false;
        *step = it->second;
        return true;
    };
    m_rs.dispatch = [this](int step, int result) { OnAnswer(step, result); };
}

bool CRTSP::LoadDescription(const char *sdp)
{
    m_sdp.Parse(sdp);
    for (int i = 0; i < m_sdp.GetMediaCount(); ++i) {
        CSdpMedia *media = m_sdp.GetMedia(i);
        media->multicast = false;
        media->port = 0;
    }
    return m_sdp.GetMediaCount() > 0;
}

void CRTSP::FailConnection(const char *why)
{
    qCWarning(lcPlaybackRtsp) << why;
    m_rx.clear();
    m_rs.ForgetReceived();
    if (m_socket)
        m_socket->abort();
}

void CRTSP::OnAnswer(int step, int result)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_pending.erase(m_rs.answerCSeq);
    m_sessionLine = m_rs.sessionLine;
    if (result == kRtspReadChallenge) {
        // Later requests answer it; the refused one is not sent again.
        TakeChallenges();
        qCWarning(lcPlaybackRtsp) << "request of step" << step << "was challenged";
        return;
    }
    // Data behind the answer to a PLAY belong to the new position.
    if (step == kStepPlay)
        m_skipLateFrames = false;
}

bool CRTSP::CheckFrameTime(const RtpFrameTime *time)
{
    m_lastFrameSeconds = QDateTime::currentSecsSinceEpoch();
    if (!time)
        return false;
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_playCommand != kPlayNormal || !m_skipLateFrames)
        return false;
    // Until the resumed PLAY is answered, frames later than the start second
    // are left over from the position before the seek.
    if (time->seconds > m_startTime.toSecsSinceEpoch()) {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(time->seconds, Qt::UTC);
        qCDebug(lcPlaybackRtsp, "******************************** TIME JUMP SKIP ****** => %02d:%02d:%02d:%04d",
                t.time().hour(), t.time().minute(), t.time().second(), int(time->milliseconds));
        return true;
    }
    m_skipLateFrames = false;
    return false;
}

void CRTSP::OnFrame(const RtpFrame &frame)
{
    PlaybackDataCallback callback;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        callback = m_data;
    }
    if (!callback)
        return;
    StreamRecord record(frame, 0);
    // The host draws the first picture a step brings: the next one.
    if (frame.mediaKind == kRtpMediaVideo && DecodeOnly(frame))
        record.video.display = 0;
    callback(&record.data);
}

bool CRTSP::DecodeOnly(const RtpFrame &frame)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_stepAfterMs == 0)
        return false;
    if (frame.utc.seconds * 1000 + frame.utc.milliseconds > m_stepAfterMs) {
        m_stepAfterMs = 0;
        return false;
    }
    return true;
}

void CRTSP::Notify(int code)
{
    NOTIFY_CALLBACK *callback;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        callback = m_notify;
    }
    if (callback)
        callback->notify(code, 0);
}

void CRTSP::SetNotifyCallback(NOTIFY_CALLBACK *callback)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_notify = callback;
}

void CRTSP::SetDataCallback(PlaybackDataCallback callback)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_data = std::move(callback);
}

bool CRTSP::EnableAudioBackChannel()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (!m_haveAudio)
        return false;
    m_backSeq = 0;
    m_backEnabled = true;
    return true;
}

int CRTSP::SendBackChannelAudio(const uint8_t *data, int length)
{
    if (!m_backEnabled || !data || length <= 0 || length > 0xffff)
        return -1;
    int transport;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        transport = m_transport;
    }
    if (transport != kTransportTcp && transport != kTransportTunnel)
        return 0;
    // No media for more than 3 seconds: the session is not alive.
    if (QDateTime::currentSecsSinceEpoch() - m_lastFrameSeconds > 3)
        return -1;
    RtpBuildParams p;
    p.interleaved = true;
    p.payload = data;
    p.payloadLength = uint16_t(length);
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        p.channel = uint8_t(m_backChannel);
        p.payloadType = uint8_t(m_backPayloadType);
        p.sequenceNumber = m_backSeq++;
        p.ssrc = m_backSsrc;
    }
    const std::vector<uint8_t> packet = BuildRtpPacket(p);
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        m_sendBuffer.append(reinterpret_cast<const char *>(packet.data()), int(packet.size()));
    }
    emit DoSendBuffer();
    return int(packet.size());
}

} // namespace devport1
