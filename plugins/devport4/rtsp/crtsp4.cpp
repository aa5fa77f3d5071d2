/*
 * Runs one camera stream over RTSP: public calls store parameters and flags under a lock and emit
 * signals, and the slots do the work on the client's thread. DoConnectSlot connects the socket
 * with its signals blocked, and SetUp then exchanges requests and replies synchronously up to
 * PLAY. After that readyRead drives OnReadyReadSlot, whose bytes pass through reader, dispatcher
 * and depacketiser to Deliver and the stream callback. OnInitSlot must have run before a connect
 * can succeed, and sltClose takes everything down again. ResetSession separates one connection's
 * state from the next.
 */
#include "crtsp4.h"

#include "rtsp4log.h"

#include <common/lockedcopy.h>
#include <common/threadhandover.h>
#include <rtp/rtspurl.h>
#include <rtp/streamrecord.h>

#include <QAbstractSocket>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>

#include <ctime>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace devport4 {

namespace {

constexpr int kReceiveBufferOption = 512000;
constexpr int kSendBufferOption = 102400;
// Upper limit for one orderly close. DoDisconnectSlot closes the POST connection and then the main
// one, so it can hold the client's thread for up to 6 seconds.
constexpr int kDropWaitMs = 3000;

} // namespace

// Only the signal wiring happens here, on the creator's thread. The socket and the parsing chain
// wait for OnInitSlot, because Qt requires a child object to be created on its parent's thread.
CRTSP4::CRTSP4(CPDILive *live, QObject *parent, const Rtsp4Timings &timings)
    : QObject(parent), m_live(live), m_timings(timings)
{
    connect(this, &CRTSP4::sigClose, this, &CRTSP4::sltClose);
    // Connected here rather than once the thread runs: a Connect made right
    // after the manager started the thread must not be lost. The queued
    // calls wait in the thread's queue until OnInitSlot has run.
    connect(this, &CRTSP4::DoConnect, this, &CRTSP4::DoConnectSlot);
    connect(this, &CRTSP4::DoDisconnect, this, &CRTSP4::DoDisconnectSlot);
    connect(this, &CRTSP4::DoSendBuffer, this, &CRTSP4::DoSendBufferSlot);
}

CRTSP4::~CRTSP4() = default;

bool CRTSP4::BuildUrl(const std::string &address, uint16_t port, std::string *url, std::string *host,
                      uint16_t *usedPort)
{
    std::string h, path, query;
    uint16_t addressPort = 554;
    const bool ok = ParseRtspUrl(address, h, addressPort, path, query);
    const uint16_t p = port ? port : addressPort;
    // A host containing a colon is an IPv6 literal and needs brackets in the URL, or its colons
    // would run into the port. *host is handed out without these added brackets.
    std::string u = "rtsp://" + (h.find(':') != std::string::npos ? "[" + h + "]" : h) + ":" + std::to_string(p);
    if (!path.empty()) {
        u += path;
        if (!query.empty())
            u += "?" + query;
    }
    if (url)
        *url = u;
    if (host)
        *host = h;
    if (usedPort)
        *usedPort = p;
    return ok;
}

std::string CRTSP4::TunnelPath(const std::string &url)
{
    std::string rest = url;
    if (rest.compare(0, 7, "rtsp://") == 0)
        rest = rest.substr(7);
    const size_t slash = rest.find('/');
    std::string path = slash == std::string::npos ? url : rest.substr(slash);
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string CRTSP4::MakeSessionCookie()
{
    // The cookie binds the POST connection to the GET one: it comes from
    // the system's random source, so nobody can guess it and slip requests
    // into another viewer's tunnel.
    static const char hex[] = "0123456789abcdef";
    std::string cookie;
    // Each character carries 4 random bits, 92 in all.
    for (int i = 0; i < 23; ++i)
        cookie += hex[QRandomGenerator::system()->bounded(16)];
    return cookie;
}

// Arguments are copied before the return, so the caller's strings need not outlive the call; null
// strings count as empty. Testing and setting m_pending under one lock lets a single caller win
// when several connect at once. DoConnectSlot clears the flag on each way out.
bool CRTSP4::Connect(const RtspConnectInfo &info)
{
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        if (m_pending)
            return true;
        m_address = info.address ? info.address : "";
        m_infoPort = info.port;
        BuildUrl(m_address, info.port, &m_url, &m_host, &m_port);
        m_login = info.login ? info.login : "";
        m_password = info.password ? info.password : "";
        m_transport = info.transport;
        m_pending = true;
    }
    // Set before the signal: the slot runs on another thread and checks it.
    m_run = true;
    emit DoConnect();
    return true;
}

// The exchange lets just one caller see the change from running to stopped, so repeated calls
// queue one disconnect. A set-up in progress notices the cleared flag between its waits.
void CRTSP4::Disconnect()
{
    if (m_run.exchange(false))
        emit DoDisconnect();
}

// Starts from the address and port as they were given, not from the derived URL, so Connect
// derives the same values again. The copies are needed because info only points at the strings,
// and the lock must be released first because Connect takes the same mutex.
bool CRTSP4::Reconnect()
{
    RtspConnectInfo info;
    std::string address, login, password;
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        address = m_address;
        login = m_login;
        password = m_password;
        info.port = m_infoPort;
        info.transport = m_transport;
    }
    info.address = address.c_str();
    info.login = login.c_str();
    info.password = password.c_str();
    return Connect(info);
}

void CRTSP4::SetStreamCallback(StreamCallback callback)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_callback = std::move(callback);
}

std::string CRTSP4::Url() const
{
    return PDICOMMON::LockedCopy(m_sendMutex, m_url);
}

// Must run on the client's thread. A second call does nothing while the socket exists.
// m_initialised is set last, since DoConnectSlot takes it as the sign that the whole chain is in
// place.
void CRTSP4::OnInitSlot()
{
    if (m_socket)
        return;
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::disconnected, this, &CRTSP4::OnDisconnectedSlot);
    connect(m_socket, &QTcpSocket::readyRead, this, &CRTSP4::OnReadyReadSlot);
    m_depacketizer = std::make_unique<RtpDepacketizer>(static_cast<IRtpDepacketizerOwner *>(this), RtpDepacketizer::kLiveStream);
    m_depacketizer->SetStreamCallback([this](const std::string &, const RtpFrame &frame) { OnFrame(frame); });
    // The dispatcher, like the reader below, keeps a pointer to m_sdp, so SetUp parses each new
    // description into that same object instead of replacing it.
    m_dispatcher = std::make_unique<CRtp4Dispatcher>(
        &m_sdp, m_depacketizer.get(), [this] { return bool(m_run); },
        [this](_PDISTREAMDATA *record) { Deliver(record); });
    m_reader = std::make_unique<CRtsp4Reader>(
        &m_sdp, [this](const uint8_t *packet, int length) { return m_dispatcher->Input(packet, length); });
    m_sinceKeepAlive.start();
    m_initialised = true;
}

void CRTSP4::OnDestroySlot()
{
    emit sigClose();
}

// Ends the client for good; another Connect finds m_initialised false and gives up. When the run
// flag is still set, the signal calls DoDisconnectSlot directly on this thread, so the orderly
// close is over before the socket is deleted. After Abort the flag is already clear and the
// connection is simply cut.
void CRTSP4::sltClose()
{
    m_live = nullptr;
    if (m_run.exchange(false))
        emit DoDisconnect();
    DropPost();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
        m_socket = nullptr;
    }
    // Users go before what they use: the reader's callback calls the dispatcher, and the
    // dispatcher holds a plain pointer to the depacketiser.
    m_reader.reset();
    m_dispatcher.reset();
    m_depacketizer.reset();
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        m_sendBuffer.clear();
    }
    m_connecting = false;
    m_streaming = false;
    m_initialised = false;
    // The manager deletes what is left once it has joined the thread.
    PDICOMMON::handOver(this);
}

// Forgets what belonged to one connection. A session line left over would be sent to the camera in
// the next OPTIONS, and unsent bytes would go out on the wrong connection. m_auth is kept on
// purpose, as DoConnectSlot ties it to the peer. The reader is null before OnInitSlot and after
// sltClose.
void CRTSP4::ResetSession()
{
    m_cseq = 1;
    m_base64 = false;
    m_asyncSend = false;
    if (m_reader) {
        m_reader->Clear();
        m_reader->State().sessionLine.clear();
        m_reader->State().body.clear();
    }
    std::lock_guard<std::mutex> lock(m_sendMutex);
    m_sendBuffer.clear();
}

// Closes the tunnel's second connection, giving written bytes a limited time to leave. With m_post
// null, SendRequest and DoSendBufferSlot fall back to the main socket, so callers also reset
// m_base64 or end the session.
void CRTSP4::DropPost()
{
    if (!m_post)
        return;
    m_post->disconnect(this);
    m_post->disconnectFromHost();
    if (m_post->state() != QAbstractSocket::UnconnectedState)
        m_post->waitForDisconnected(kDropWaitMs);
    delete m_post;
    m_post = nullptr;
}

// Runs when an established connection ends. During set-up the socket's signals are blocked, so a
// loss there is handled by DoConnectSlot instead. The run flag stays set: the client does not
// reconnect by itself, but IsRunning still tells that the stream is wanted.
void CRTSP4::OnDisconnectedSlot()
{
    m_connecting = false;
    m_streaming = false;
    DropPost();
    ResetSession();
    qCDebug(lcD4Rtsp, "connection lost");
}

// Closing the socket can emit disconnected and so run OnDisconnectedSlot in the middle of this
// slot. The steps below then happen twice, which is harmless because each only puts state back to
// its start value.
void CRTSP4::DoDisconnectSlot()
{
    DropPost();
    if (m_socket) {
        m_socket->disconnectFromHost();
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->waitForDisconnected(kDropWaitMs);
    }
    m_connecting = false;
    m_streaming = false;
    ResetSession();
}

bool CRTSP4::WaitConnected(QTcpSocket *socket)
{
    for (int wait = 0; wait <= m_timings.moreWaits; ++wait) {
        // The first wait is made whatever the run flag says; before each further one a stop
        // request ends the attempt.
        if (wait > 0 && !m_run)
            return false;
        if (socket->waitForConnected(m_timings.waitMs))
            return true;
        if (socket->state() == QAbstractSocket::UnconnectedState)
            return false;
    }
    return false;
}

void CRTSP4::DoConnectSlot()
{
    // Counts the attempt on each way out, early returns included. As the first local it is
    // destroyed last, so m_attempts rises only after m_pending has been cleared.
    struct Count {
        std::atomic<uint64_t> &attempts;
        ~Count() { ++attempts; }
    } count{m_attempts};
    if (!m_initialised || !m_socket) {
        m_pending = false;
        return;
    }
    if (m_socket->state() == QAbstractSocket::ConnectingState || m_socket->state() == QAbstractSocket::ConnectedState
        || m_socket->state() == QAbstractSocket::HostLookupState) {
        m_pending = false;
        return;
    }
    // A Disconnect or Abort that came after Connect but before this slot cancels the attempt.
    if (!m_run) {
        m_pending = false;
        return;
    }
    DropPost();
    std::string host, peer;
    uint16_t port = 0;
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        host = m_host;
        port = m_port;
    }
    // A challenge (and a peer's consent to Basic) holds for its peer only.
    peer = host + ":" + std::to_string(port);
    // Reconnecting to the same host and port keeps the challenge, so the first request can already
    // carry an authorisation. A change from "cam:554" to "cam:8554" counts as a new peer and drops
    // it.
    if (peer != m_authPeer) {
        m_auth.Reset();
        m_authPeer = peer;
    }
    ResetSession();
    // The set-up reads its replies itself.
    m_socket->blockSignals(true);
    m_connecting = true;
    m_socket->connectToHost(QString::fromStdString(host), port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (!WaitConnected(m_socket)) {
        // Aborted while the signals are still blocked, so OnDisconnectedSlot does not run in
        // between. The failed set-up below keeps the same order and therefore does its own
        // cleaning up.
        m_socket->abort();
        m_socket->blockSignals(false);
        m_connecting = false;
        m_pending = false;
        qCDebug(lcD4Rtsp, "no connection to %s", peer.c_str());
        return;
    }
    // Buffer sizes can be set only now, because Qt applies socket options to an existing native
    // socket.
    m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kReceiveBufferOption);
    m_socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBufferOption);
    if (!SetUp()) {
        m_socket->abort();
        DropPost();
        ResetSession();
    }
    m_socket->blockSignals(false);
    m_connecting = false;
    m_pending = false;
    // Media that came with the last replies were read while the signals
    // were blocked: take them now.
    if (m_streaming && m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &CRTSP4::OnReadyReadSlot, Qt::QueuedConnection);
}

// Gives a complete header line with its line end, or an empty string, so callers can insert it
// unconditionally. It is computed anew per request because a Digest answer covers the method and
// the URI.
std::string CRTSP4::AuthLine(const char *method, const std::string &uri)
{
    std::string login, password;
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        login = m_login;
        password = m_password;
    }
    const std::string value = m_auth.Authorization(login, password, method, uri);
    return value.empty() ? std::string() : "Authorization: " + value + "\r\n";
}

// Uses the current m_cseq, which SendRequest advances afterwards; the text must therefore be built
// before it is sent. The session line goes in as received, as a header line of its own.
std::string CRTSP4::Options(const std::string &url, const std::string &authLine) const
{
    const std::string session = m_reader->State().sessionLine.empty() ? "" : m_reader->State().sessionLine + "\r\n";
    return "OPTIONS " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(m_cseq) + "\r\n" + session + authLine
           + "User-agent: " + kUserAgent + "\r\n\r\n";
}

// The text is rebuilt for each attempt, since both the CSeq and the authorisation change: a
// DESCRIBE refused as CSeq 2 goes out again as CSeq 3. Without await the result only says that the
// bytes were sent or queued.
int CRTSP4::Transact(const char *method, const std::string &uri, const Build &build, bool await)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string text = build(AuthLine(method, uri));
        m_reader->ExpectReply(static_cast<int>(m_cseq));
        if (!SendRequest(text))
            return CRtsp4Reader::kReplyError;
        if (!await)
            return CRtsp4Reader::kReplyOk;
        const int result = WaitReply();
        if (result != CRtsp4Reader::kReplyLoginRequired)
            return result;
        // A challenge is answered once: a second 401 means the login is wrong.
        bool known = false;
        for (const std::string &challenge : m_reader->State().challenges)
            known = m_auth.AddChallenge(challenge) || known;
        // Taken only at the end of the pass and released before the next one, where AuthLine locks
        // the same mutex.
        std::lock_guard<std::mutex> lock(m_sendMutex);
        if (!known || m_login.empty())
            break;
    }
    qCDebug(lcD4Rtsp, "%s refused: login required", method);
    return CRtsp4Reader::kReplyLoginRequired;
}

// Takes a connected socket to a playing stream and returns false at the first step that fails;
// DoConnectSlot then cuts the connection and resets the session. The order is fixed by the data:
// the description supplies the control addresses, and the first SETUP reply supplies the session
// that later requests name.
bool CRTSP4::SetUp()
{
    const std::string url = Url();
    int transport = RtspConnectInfo::kInterleaved;
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        transport = m_transport;
    }
    if (transport == RtspConnectInfo::kHttpTunnel) {
        if (!OpenTunnel(url))
            return false;
        QThread::usleep(200);
    }
    if (Transact("OPTIONS", url, [&](const std::string &auth) { return Options(url, auth); }) != 0)
        return false;

    // Relative control addresses follow the URL unless the reply names a
    // Content-Base.
    m_sdp.SetContentBase((url + "/").c_str());
    const int described = Transact("DESCRIBE", url, [&](const std::string &auth) {
        return "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(m_cseq)
               + "\r\nAccept: application/sdp\r\n" + auth + "User-agent: " + kUserAgent + "\r\n\r\n";
    });
    if (described != 0 || m_reader->State().body.empty())
        return false;
    m_sdp.Parse(reinterpret_cast<const char *>(m_reader->State().body.data()));
    // Starts each media from a clean state for this session. Its two channels are neighbours, so a
    // base of 2 means 2 and 3. A media without a control address of its own is set up on the
    // stream's URL.
    for (int i = 0; i < m_sdp.GetMediaCount(); ++i) {
        CSdpMedia *m = m_sdp.GetMedia(i);
        m->ssrc = 0;
        m->setupSeq = 0;
        m->setUp = false;
        m->lastPacketTime = 0;
        m->channel1 = m->interleavedBase;
        m->channel2 = m->interleavedBase + 1;
        if (m->control.empty())
            m->control = url;
    }

    for (int i = 0; i < m_sdp.GetMediaCount(); ++i) {
        CSdpMedia *m = m_sdp.GetMedia(i);
        // Application media are not requested; their setUp stays false.
        if (m->mediaType == "application")
            continue;
        // An interleaved channel is one byte: media past it cannot be carried.
        if (m->interleavedBase + 1 > 255)
            break;
        // The camera chose this text and its length, and it is copied into the request below.
        if (m->control.size() > kMaxControlUrl)
            return false;
        const std::string control = m->control;
        // setupSeq is written inside the builder so that it holds the number of the SETUP sent
        // last. With no challenges OPTIONS is 1, DESCRIBE 2 and the first SETUP 3; if that one is
        // challenged, setupSeq becomes 4.
        const int setup = Transact("SETUP", control, [&](const std::string &auth) {
            m->setupSeq = static_cast<int32_t>(m_cseq);
            const std::string &session = m_reader->State().sessionLine;
            return "SETUP " + control + " RTSP/1.0\r\nCSeq: " + std::to_string(m_cseq) + "\r\n"
                   + (session.empty() ? "" : session + "\r\n") + "Transport: RTP/AVP/TCP;unicast;interleaved="
                   + std::to_string(m->interleavedBase) + "-" + std::to_string(m->interleavedBase + 1) + "\r\n" + auth
                   + "User-Agent: " + kUserAgent + "\r\n\r\n";
        });
        if (setup != 0 || m_reader->State().sessionLine.size() > kMaxSessionLine)
            return false;
        m->setUp = true;
        // Still 0 as set before the loop means that no source identifier is known for this media,
        // so it gets a random one.
        if (m->ssrc == 0)
            m->ssrc = static_cast<uint32_t>(std::time(nullptr)) + QRandomGenerator::global()->generate();
    }

    // PLAY is not awaited: its reply comes with the first media and the
    // streaming reader takes both.
    Transact(
        "PLAY", url,
        [&](const std::string &auth) {
            const std::string &session = m_reader->State().sessionLine;
            return "PLAY " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(m_cseq) + "\r\n"
                   + (session.empty() ? "" : session + "\r\n") + "User-agent: " + kUserAgent + "\r\n" + auth
                   + "Range: npt=0.000-\r\n\r\n";
        },
        false);
    // Switched only after PLAY has gone out through the blocking path. From here on a request must
    // not hold up the thread that reads the media.
    m_asyncSend = true;
    m_sinceKeepAlive.restart();
    // Set last, since OnReadyReadSlot ignores data and the depacketiser is told "not connected"
    // until then.
    m_streaming = true;
    ++m_setUps;
    return true;
}

// Opens the tunnel on two connections: the existing socket carries the GET and later all answers
// and media, m_post carries the requests. Both HTTP heads bypass SendRequest, so they go out
// unencoded and use up no CSeq; the first OPTIONS is still number 1.
bool CRTSP4::OpenTunnel(const std::string &url)
{
    m_cookie = MakeSessionCookie();
    const std::string path = TunnelPath(url);
    const std::string get = "GET " + path + " HTTP/1.0\r\n" + AuthLine("GET", path) + "User-Agent: " + kUserAgent
                            + "\r\nx-sessioncookie: " + m_cookie
                            + "\r\nAccept: application/x-rtsp-tunnelled\r\nPragma: no-cache\r\n"
                              "Cache-Control: no-cache\r\n\r\n";
    // The GET carries no CSeq, so there is no number to match in its reply.
    m_reader->ExpectReply(0);
    if (!WriteAll(m_socket, QByteArray::fromStdString(get)) || WaitReply() != 0)
        return false;

    std::string host;
    uint16_t port = 0;
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        host = m_host;
        port = m_port;
    }
    m_post = new QTcpSocket(this);
    m_post->connectToHost(QString::fromStdString(host), port);
    const std::string post = "POST " + path + " HTTP/1.0\r\n" + AuthLine("POST", path) + "User-Agent: " + kUserAgent
                             + "\r\nx-sessioncookie: " + m_cookie
                             + "\r\nContent-Type: application/x-rtsp-tunnelled\r\nPragma: no-cache\r\n"
                               "Cache-Control: no-cache\r\nContent-Length: "
                             + std::to_string(kTunnelContentLength)
                             + "\r\nExpires: Sun, 9 Jan 1972 00:00:00 GMT\r\n\r\n";
    if (!WaitConnected(m_post) || !WriteAll(m_post, QByteArray::fromStdString(post))) {
        DropPost();
        m_base64 = false;
        return false;
    }
    // From here SendRequest encodes each request. No reply to the POST is awaited.
    m_base64 = true;
    return true;
}

// Returns once the bytes have been handed to the system, not merely queued in Qt. writeMs limits
// each wait rather than the sum, so a slow peer that keeps taking bytes is not cut off.
bool CRTSP4::WriteAll(QTcpSocket *socket, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = socket->write(bytes.constData() + done, bytes.size() - done);
        if (n < 0)
            return false;
        done += n;
    }
    while (socket->bytesToWrite() > 0) {
        if (!socket->waitForBytesWritten(m_timings.writeMs))
            return false;
    }
    return true;
}

// The number advances even when nothing is sent, so no CSeq is used twice within a session. Each
// request is Base64-encoded as a unit, with its own padding.
bool CRTSP4::SendRequest(const std::string &text)
{
    ++m_cseq;
    ++m_requests;
    if (!m_run || !m_socket)
        return false;
    QByteArray bytes = QByteArray::fromStdString(text);
    if (m_base64)
        bytes = bytes.toBase64();
    if (m_asyncSend) {
        {
            // The lock must end before the signal is emitted: on this thread the signal calls
            // DoSendBufferSlot directly, and that slot takes the same mutex.
            std::lock_guard<std::mutex> lock(m_sendMutex);
            m_sendBuffer += bytes;
        }
        emit DoSendBuffer();
        return true;
    }
    return WriteAll(m_post ? m_post : m_socket, bytes);
}

void CRTSP4::DoSendBufferSlot()
{
    QByteArray bytes;
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        // Taking the bytes out under the lock lets the write run without it. If the connection has
        // gone meanwhile they are dropped, not kept for the next one.
        bytes.swap(m_sendBuffer);
    }
    // Tunnelled requests belong on the POST connection, also once streaming.
    QTcpSocket *to = m_post ? m_post : m_socket;
    if (bytes.isEmpty() || !to || to->state() != QAbstractSocket::ConnectedState)
        return;
    to->write(bytes);
    to->flush();
}

// Feeds socket bytes to the reader until a reply is complete and leaves the rest in the socket for
// later. With the default timings the budget is 300 * 21 = 6300 ms. When it runs out, or the run
// flag is cleared, the connection is cut, so a late answer cannot be taken for the reply to
// another request.
int CRTSP4::WaitReply()
{
    // The whole reply must come within the waits: a peer that trickles
    // bytes forever is given up like a silent one.
    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 budget = qint64(m_timings.waitMs) * (1 + m_timings.moreWaits);
    do {
        if (m_socket->bytesAvailable() == 0) {
            const qint64 left = budget - elapsed.elapsed();
            // With 6150 ms gone the last wait is 150 ms instead of 300. The floor of 1 matters
            // because Qt takes a negative time as "wait without limit".
            const int wait = int(std::max<qint64>(1, std::min<qint64>(left, m_timings.waitMs)));
            if (!m_socket->waitForReadyRead(wait)) {
                if (m_socket->state() != QAbstractSocket::ConnectedState)
                    break;
                // Goes to the loop's condition, so the run flag and the budget are checked after
                // each silent wait.
                continue;
            }
        }
        while (m_socket->bytesAvailable() > 0) {
            const QByteArray chunk = m_socket->read(CRtsp4Reader::kReadBytes);
            const int result =
                m_reader->TakeReply(reinterpret_cast<const uint8_t *>(chunk.constData()), size_t(chunk.size()));
            if (result != CRtsp4Reader::kReplyIncomplete)
                return result;
        }
    } while (m_run && elapsed.elapsed() < budget);
    qCDebug(lcD4Rtsp, "no reply");
    m_connecting = false;
    m_socket->abort();
    return -2;
}

void CRTSP4::OnReadyReadSlot()
{
    if (!m_run || !m_streaming || !m_socket || !m_reader)
        return;
    while (m_socket->bytesAvailable() > 0) {
        const QByteArray chunk = m_socket->read(CRtsp4Reader::kReadBytes);
        if (!m_reader->TakeStream(reinterpret_cast<const uint8_t *>(chunk.constData()), size_t(chunk.size())))
            qCDebug(lcD4Rtsp, "unusable bytes dropped, reading on from the next frame");
        // TakeStream passes packets on as far as the stream callback, which may have stopped the
        // client, so the state is checked again after each chunk.
        if (!m_run || !m_streaming || !m_socket)
            return;
    }
    // Media arrive as a run of small segments, and Linux acknowledges every
    // read that empties the socket unless the connection is taken for an
    // interactive one; asking for delayed acknowledgements again (the flag
    // does not stay) spares a send, and the peer's wake-ups, per read.
    const qintptr fd = m_socket->socketDescriptor();
    // The descriptor is -1 once the socket is closed. The call's result is ignored because the
    // stream works without the option, only with more acknowledgements.
    if (fd >= 0) {
        const int off = 0;
        ::setsockopt(int(fd), IPPROTO_TCP, TCP_QUICKACK, &off, sizeof off);
    }
    // A keep-alive answered with a challenge (the nonce went stale): the
    // next one carries the answer.
    for (const std::string &challenge : m_reader->State().challenges)
        m_auth.AddChallenge(challenge);
    m_reader->State().challenges.clear();
    // No timer is involved: the time is checked only when bytes arrive. With the default of 10000
    // ms the OPTIONS goes out on the first read after more than 10 seconds.
    if (m_sinceKeepAlive.elapsed() > m_timings.keepAliveMs) {
        OnKeepAlive();
        m_sinceKeepAlive.restart();
    }
}

// Sends without waiting for the reply, which arrives among the media and is handled by the
// streaming reader. Calling Transact here would block the thread and read media as if it were a
// reply.
void CRTSP4::OnKeepAlive()
{
    if (!m_run || !m_streaming || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    qCDebug(lcD4Rtsp, "CTRSP timer start");
    const std::string url = Url();
    SendRequest(Options(url, AuthLine("OPTIONS", url)));
    qCDebug(lcD4Rtsp, "CTRSP timer end");
}

// The record lives on this stack frame, so the pointer handed to the callback is valid only during
// the call.
void CRTSP4::OnFrame(const RtpFrame &frame)
{
    StreamRecord record(frame, 0);
    Deliver(&record.data);
}

// Common end of both paths, frames from the depacketiser and records straight from the dispatcher.
// The callback is copied under the lock and called outside it, so it may itself call
// SetStreamCallback; in turn, a callback just replaced can still finish one last call. Records are
// counted even when no callback is set.
void CRTSP4::Deliver(_PDISTREAMDATA *record)
{
    StreamCallback callback;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        callback = m_callback;
    }
    ++m_frames;
    if (callback)
        callback(record);
}

} // namespace devport4
