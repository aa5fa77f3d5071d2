#include "rtspclient.h"

#include "rtsplog.h"
#include <rtp/rtspurl.h>

#include <common/lockedcopy.h>
#include <common/strscanner.h>

#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>

#include <netinet/in.h>
#include <netinet/tcp.h>

namespace devport1 {

namespace {
const char kUserAgent[] = "User-agent:O2-HTTP Client\r\n\r\n";
} // namespace

std::shared_ptr<CRtspClient> CRtspClient::Create(asio::io_context &io, const std::string &key, RtspTimings timings)
{
    return std::shared_ptr<CRtspClient>(new CRtspClient(io, key, timings));
}

CRtspClient::CRtspClient(asio::io_context &io, const std::string &key, RtspTimings timings)
    : m_key(key),
      m_timings(timings),
      m_io(io),
      m_strand(asio::make_strand(io)),
      m_socket(m_strand),
      m_resolver(m_strand),
      m_timer(m_strand),
      m_depacketizer(this, RtpDepacketizer::kLiveStream)
{
    m_rs.sdp = &m_sdp;
    m_rs.depacketizer = &m_depacketizer;
    m_rs.step = kNoStep;
    m_rs.stepOf = [this](int cseq, int *step) { return stepOf(cseq, step); };
    m_rs.dispatch = [this](int step, int result) { dispatch(step, result); };
    reset(false);
}

CRtspClient::~CRtspClient()
{
    asio::error_code ec;
    stopTimer();
    m_socket.close(ec);
}

template <class F> void CRtspClient::post(F &&f)
{
    asio::post(m_strand, [self = shared_from_this(), f = std::forward<F>(f)]() mutable { f(); });
}

std::string CRtspClient::GetHost() const
{
    return PDICOMMON::LockedCopy(m_hostMutex, m_host);
}

void CRtspClient::SetStateCallback(StateCallback cb)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_stateCallback = std::move(cb);
}

void CRtspClient::SetFrameCallback(RtpStreamCallback cb)
{
    post([this, cb = std::move(cb)]() mutable {
        if (!cb) {
            m_depacketizer.SetStreamCallback(RtpStreamCallback());
            return;
        }
        // Frames stop the moment the owner closes the client.
        m_depacketizer.SetStreamCallback([this, cb = std::move(cb)](const std::string &name, const RtpFrame &f) {
            if (!m_closed)
                cb(name, f);
        });
    });
}

void CRtspClient::notify(int32_t event, int32_t value)
{
    if (m_closed)
        return;
    StateCallback cb;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        cb = m_stateCallback;
    }
    if (cb) {
        try {
            cb(m_key, event, value);
        } catch (...) {
            qCWarning(lcD1Rtsp, "[CRtspClient::notify] ERROR - Unexpected Exception");
        }
    }
}

bool CRtspClient::Open(const RtspOpenParams *params)
{
    Settings s;
    const bool with = params != nullptr;
    if (with) {
        s.address = params->address ? params->address : "";
        s.user = params->user ? params->user : "";
        s.password = params->password ? params->password : "";
        s.port = params->port;
        s.mode = params->mode;
    }
    post([this, with, s = std::move(s)]() mutable { doOpen(with, std::move(s)); });
    return true;
}

void CRtspClient::doOpen(bool withSettings, Settings settings)
{
    if (m_closed)
        return;
    // A connection that is up is dropped without TEARDOWN.
    ++m_gen;
    asio::error_code ec;
    m_resolver.cancel();
    m_socket.close(ec);
    reset(!withSettings);
    if (withSettings)
        applySettings(std::move(settings));
    m_reconnect = false;
    m_connecting = true;
    connect();
}

void CRtspClient::applySettings(Settings settings)
{
    std::string host, path, query;
    uint16_t port = 554;
    ParseRtspUrl(settings.address, host, port, path, query);
    if (settings.port)
        port = settings.port;
    {
        std::lock_guard<std::mutex> lock(m_hostMutex);
        m_host = host;
    }
    m_port = port;
    const bool v6 = host.find(':') != std::string::npos;
    m_url = "rtsp://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
    m_pathQuery.clear();
    if (!path.empty()) {
        m_url += path;
        m_pathQuery = path;
        if (!query.empty()) {
            m_url += "?" + query;
            m_pathQuery += "?" + query;
        }
    }
    m_settings = std::move(settings);
    m_mode = m_settings.mode;
    const std::string peer = host + ":" + std::to_string(port);
    if (peer != m_authPeer) {
        m_auth.Reset();  // Basic consent belongs to one peer
        m_authPeer = peer;
    }
}

void CRtspClient::AttachTransport(const RtspOpenParams &params, Write write)
{
    Settings s;
    s.address = params.address ? params.address : "";
    s.user = params.user ? params.user : "";
    s.password = params.password ? params.password : "";
    s.port = params.port;
    s.mode = params.mode;
    ++m_gen;
    reset(false);
    applySettings(std::move(s));
    m_transport = std::move(write);
    m_tunnel = m_settings.mode == 2;
    m_connected = true;
    if (m_tunnel)
        sendTunnel();
    else
        sendRequest(kOptions);
    notify(kRtspConnected, 0);
}

void CRtspClient::Receive(const uint8_t *data, std::size_t length)
{
    const unsigned gen = m_gen;
    while (length > 0 && gen == m_gen && m_connected && !m_closed) {
        if (!makeRoom() || m_rxTail == m_rx.size()) {
            fail("receive buffer full");
            return;
        }
        const std::size_t n = std::min(length, m_rx.size() - m_rxTail);
        std::memcpy(m_rx.data() + m_rxTail, data, n);
        m_rxTail += n;
        data += n;
        length -= n;
        if (!takeReceived(gen))
            return;
    }
}

void CRtspClient::reset(bool keepPlay)
{
    m_rx.clear();
    m_rxHead = m_rxTail = 0;
    m_rs.ForgetReceived();
    m_writeQueue.clear();
    m_writing = false;
    m_leaving = false;
    m_connecting = false;
    m_connected = false;
    m_interleaved = false;
    m_allMediaSetUp = false;
    m_stoppedByOwner = false;
    m_reconnect = false;
    m_playAcked = false;
    if (!keepPlay)
        m_playRequested = false;
    m_retries = 0;
    m_auth.ClearChallenge();
    m_rs.sessionLine.clear();
    m_rs.challenges.clear();
    m_rs.body.clear();
    m_rs.step = kNoStep;
    m_cseq = -1;
    m_pending.clear();
    m_backEnabled = false;
    m_audioMedia = -1;
    m_backSeq = 0;
    m_backTimestamp = 0;
    m_setupComplete = false;
}

void CRtspClient::connect()
{
    if (m_settings.mode == 0)
        return;  // nothing is opened; the client stays connecting
    m_tunnel = m_settings.mode == 2;
    arm(m_timings.connectMs);
    const unsigned gen = m_gen;
    // An address literal needs no lookup (and no name-service modules).
    asio::error_code literal;
    const asio::ip::address ip = asio::ip::make_address(GetHost(), literal);
    if (!literal) {
        asio::post(m_strand, [self = shared_from_this(), gen, ip] {
            self->onResolved(gen, {},
                             asio::ip::tcp::resolver::results_type::create(
                                 asio::ip::tcp::endpoint(ip, self->m_port), self->GetHost(),
                                 std::to_string(self->m_port)));
        });
        return;
    }
    // Resolving asynchronously keeps every caller and the registry free.
    m_resolver.async_resolve(GetHost(), std::to_string(m_port),
                             asio::bind_executor(m_strand, [self = shared_from_this(), gen](
                                                                   const asio::error_code &ec, auto results) {
                                 self->onResolved(gen, ec, results);
                             }));
}

void CRtspClient::onResolved(unsigned gen, const asio::error_code &ec, asio::ip::tcp::resolver::results_type results)
{
    if (gen != m_gen || m_closed)
        return;
    if (ec || results.empty()) {
        fail("name lookup failed");
        return;
    }
    asio::error_code ignored;
    m_socket.close(ignored);
    m_socket.async_connect(results.begin()->endpoint(),
                           asio::bind_executor(m_strand, [self = shared_from_this(), gen](const asio::error_code &e) {
                               self->onConnected(gen, e);
                           }));
}

void CRtspClient::onConnected(unsigned gen, const asio::error_code &ec)
{
    if (gen != m_gen || m_closed)
        return;
    arm(m_timings.connectMs);
    m_rx.clear();
    m_rxHead = m_rxTail = 0;
    m_rs.ForgetReceived();
    if (ec) {
        fail("connect failed");
        return;
    }
    asio::error_code e;
    m_socket.set_option(asio::socket_base::linger(true, 0), e);
    if (e)
        qCDebug(lcD1Rtsp, "failed linger opt");
    m_socket.set_option(asio::socket_base::reuse_address(true), e);
    if (e)
        qCDebug(lcD1Rtsp, "failed reuse_address opt");
    m_socket.set_option(asio::ip::tcp::no_delay(true), e);
    m_socket.non_blocking(true, e);  // the draining reads never wait
    m_connecting = false;
    m_connected = true;
    if (m_tunnel)
        sendTunnel();
    else
        sendRequest(kOptions);
    startRead();
    notify(kRtspConnected, 0);
}

void CRtspClient::fail(const char *why)
{
    if (m_closed)
        return;
    const bool wasConnected = m_connected;
    const bool wasConnecting = m_connecting;
    ++m_gen;
    m_connecting = false;
    m_connected = false;
    stopTimer();
    m_resolver.cancel();
    asio::error_code ec;
    m_socket.close(ec);
    m_writeQueue.clear();
    m_writing = false;
    qCDebug(lcD1Rtsp, "[CRtspClient::fail] INFO - %s: %s", m_key.c_str(), why);
    if (wasConnected || (wasConnecting && !m_stoppedByOwner))
        notify(kRtspFailed, -1);
}

// The deadline moves with every read; the timer itself is restarted only
// when it would fire too late, so a busy stream costs no timer calls.
void CRtspClient::arm(int ms)
{
    m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (m_timerPending && m_timerExpiry <= m_deadline)
        return;
    startTimer(m_deadline);
}

void CRtspClient::startTimer(std::chrono::steady_clock::time_point at)
{
    m_timerPending = true;
    m_timerExpiry = at;
    const unsigned id = ++m_timerId;
    m_timer.expires_at(at);
    m_timer.async_wait(asio::bind_executor(
        m_strand, [self = shared_from_this(), id](const asio::error_code &ec) { self->onTimer(id, ec); }));
}

void CRtspClient::stopTimer()
{
    ++m_timerId;
    m_timerPending = false;
    m_timer.cancel();
}

void CRtspClient::onTimer(unsigned id, const asio::error_code &ec)
{
    if (id != m_timerId)
        return;  // replaced or stopped
    m_timerPending = false;
    if (ec == asio::error::operation_aborted || (m_closed && !m_leaving))
        return;
    if (std::chrono::steady_clock::now() < m_deadline) {
        startTimer(m_deadline);
        return;
    }
    if (m_leaving) {
        drop();
        return;
    }
    if (m_connecting) {
        fail("connect timed out");
        return;
    }
    // Silence ends the session only while answers or media are due: a stream
    // that is set up but not played (or paused) is left standing.
    if (m_connected && (m_playRequested || !m_setupComplete))
        fail("silence");
}

// --- Sending ---------------------------------------------------------------

int CRtspClient::nextCSeq()
{
    if (m_cseq >= 65535)
        m_cseq = -1;
    return ++m_cseq;
}

void CRtspClient::addPending(int cseq, int step)
{
    // A peer that leaves requests unanswered does not grow the table.
    if (m_pending.size() >= 32)
        m_pending.erase(m_pending.begin());
    m_pending[cseq] = step;
}

bool CRtspClient::stepOf(int cseq, int *step) const
{
    const auto it = m_pending.find(cseq);
    if (it == m_pending.end())
        return false;
    *step = it->second;
    return true;
}

void CRtspClient::send(std::string text)
{
    if (!m_connected)
        return;
    if (m_transport) {
        m_transport(text);
        return;
    }
    m_writeQueue.push_back(std::move(text));
    if (!m_writing)
        writeNext();
}

void CRtspClient::writeNext()
{
    if (m_writeQueue.empty()) {
        m_writing = false;
        if (m_leaving) {
            // The end of the last message, and no cut: the peer reads the
            // TEARDOWN before it sees the connection end.
            asio::error_code ec;
            m_socket.shutdown(asio::socket_base::shutdown_send, ec);
            if (ec)
                drop();
        }
        return;
    }
    m_writing = true;
    const unsigned gen = m_gen;
    asio::async_write(m_socket, asio::buffer(m_writeQueue.front()),
                      asio::bind_executor(m_strand, [self = shared_from_this(), gen](const asio::error_code &ec,
                                                                                     std::size_t) {
                          if (gen != self->m_gen || (self->m_closed && !self->m_leaving))
                              return;
                          if (ec) {
                              if (self->m_leaving)
                                  self->drop();
                              else
                                  self->fail("write failed");
                              return;
                          }
                          self->m_writeQueue.pop_front();
                          self->writeNext();
                      }));
}

std::string CRtspClient::authLine(const char *method, const std::string &uri)
{
    const std::string value = m_auth.Authorization(m_settings.user, m_settings.password, method, uri);
    return value.empty() ? std::string() : "Authorization: " + value + "\r\n";
}

void CRtspClient::sendTunnel()
{
    addPending(nextCSeq(), kTunnel);
    m_rs.step = kTunnel;  // the tunnel answer carries no CSeq
    // The cookie only ties the request together; it comes from the system's
    // random source so that nobody can guess another viewer's session.
    static const char hex[] = "0123456789abcdef";
    std::string cookie;
    for (int i = 0; i < 23; ++i)
        cookie += hex[QRandomGenerator::system()->bounded(16)];
    std::string basic;
    if (m_auth.BasicAsked())
        basic = BasicCredentials(m_settings.user, m_settings.password);
    std::string text = "GET " + (m_pathQuery.empty() ? std::string("/1/stream1") : m_pathQuery) + " HTTP/1.0\r\n";
    text += "User-Agent: O2-HTTP Client\r\n";
    text += "Authorization: Basic " + basic + " \r\n";
    text += "x-sessioncookie: " + cookie + "\r\n";
    text += "Accept: application/x-rtsp-tunnelled\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n\r\n";
    send(std::move(text));
    arm(m_timings.answerMs);
}

void CRtspClient::sendRequest(int step)
{
    static const char *const names[] = {"OPTIONS", "DESCRIBE", "SETUP", "PLAY", "PAUSE", "OPTIONS", "TEARDOWN"};
    const char *method = names[step];
    const int cseq = nextCSeq();
    addPending(cseq, step);
    if (step == kDescribe)
        m_sdp.SetContentBase((m_url + "/").c_str());  // unless the answer names a Content-Base
    std::string text = std::string(method) + " " + m_url + " RTSP/1.0\r\n";
    text += "CSeq: " + std::to_string(cseq) + "\r\n";
    if (step == kDescribe)
        text += "Accept: application/sdp\r\n";
    if (step != kOptions && step != kDescribe && !m_rs.sessionLine.empty())
        text += m_rs.sessionLine + "\r\n";
    text += authLine(method, m_url);
    if (step == kPlay)
        text += "Range:npt=0.000-\r\n";
    text += kUserAgent;
    send(std::move(text));
    // The first request and a PLAY after a pause start the clock again;
    // every other request follows an answer, which already did.
    if ((step == kOptions && m_cseq == 0) || step == kPlay)
        arm(m_timings.answerMs);
}

void CRtspClient::sendSetup(CSdpMedia *media)
{
    const int cseq = nextCSeq();
    addPending(cseq, kSetup);
    media->channel1 = media->interleavedBase;
    media->channel2 = media->interleavedBase + 1;
    media->setupSeq = cseq;
    media->setUp = true;
    std::string text = "SETUP " + media->control + " RTSP/1.0\r\n";
    text += "CSeq: " + std::to_string(cseq) + "\r\n";
    if (!m_rs.sessionLine.empty())
        text += m_rs.sessionLine + "\r\n";
    const char *cast = media->multicast ? "multicast;" : "unicast;";
    if (m_interleaved)
        text += "Transport: RTP/AVP/TCP;" + std::string(cast) + "interleaved=" + std::to_string(media->channel1) + "-"
                + std::to_string(media->channel2) + "\r\n";
    else
        text += "Transport: RTP/AVP/UDP;" + std::string(cast) + "client_port=" + std::to_string(media->port) + "-"
                + std::to_string(media->port + 1) + "\r\n";
    // The digest covers the URL this request names: the media's control URL.
    text += authLine("SETUP", media->control);
    text += kUserAgent;
    send(std::move(text));
}

bool CRtspClient::Play()
{
    post([this] { doPlay(); });
    return true;
}

void CRtspClient::doPlay()
{
    m_playRequested = true;
    if (m_setupComplete && !m_closed && m_connected)
        sendRequest(kPlay);
}

bool CRtspClient::Pause()
{
    post([this] { doPause(); });
    return true;
}

void CRtspClient::doPause()
{
    m_playRequested = false;
    if (!m_closed && m_connected && m_setupComplete)
        sendRequest(kPause);
}

void CRtspClient::KeepAlive()
{
    post([this] { doKeepAlive(); });
}

void CRtspClient::doKeepAlive()
{
    // A session that is set up needs keep-alives whether it plays or not, or
    // the server drops it.
    if (!m_closed && m_connected && (m_playAcked || m_setupComplete))
        sendRequest(kKeepAlive);
}

void CRtspClient::Stop()
{
    post([this] { doStop(false); });
}

void CRtspClient::doStop(bool closing)
{
    if (m_leaving)
        return;  // torn down already
    const bool tearDown = (closing || !m_closed) && m_connected;
    std::string text;
    if (tearDown) {
        m_setupComplete = false;
        const int cseq = nextCSeq();
        text = "TEARDOWN " + m_url + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\n";
        if (!m_rs.sessionLine.empty())
            text += m_rs.sessionLine + "\r\n";
        text += authLine("TEARDOWN", m_url);
        text += kUserAgent;
    }
    m_connecting = false;
    m_connected = false;
    m_stoppedByOwner = true;
    m_reconnect = false;
    m_backEnabled = false;
    m_resolver.cancel();
    if (tearDown && m_transport)
        m_transport(text);
    if (!tearDown || m_transport) {
        drop();
        return;
    }
    // Not waited for, and behind whatever is still queued so that no
    // message is cut. The connection stays until the peer has closed its
    // end, at most for an answer's time; what it still sends is dropped.
    m_leaving = true;
    m_writeQueue.push_back(std::move(text));
    if (!m_writing)
        writeNext();
    arm(m_timings.answerMs);
}

void CRtspClient::drop()
{
    ++m_gen;
    m_leaving = false;
    m_writeQueue.clear();
    m_writing = false;
    stopTimer();
    asio::error_code ec;
    m_socket.close(ec);
}

void CRtspClient::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        m_stateCallback = nullptr;
    }
    if (m_closed.exchange(true))
        return;
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> waited = done->get_future();
    asio::post(m_strand, [self = shared_from_this(), done] {
        self->m_depacketizer.SetStreamCallback(RtpStreamCallback());
        if (self->m_connected)
            self->doStop(true);
        else if (!self->m_leaving)
            self->stopTimer();
        done->set_value();
    });
    // Wait for the strand so that no handler of ours is still calling out.
    // On the service's own thread none can be running, and waiting would
    // only hold up the work it waits for.
    if (!onService() && !m_io.stopped())
        waited.wait_for(std::chrono::seconds(5));
}

// --- Back channel ------------------------------------------------------------

bool CRtspClient::EnableBackChannel(bool on)
{
    if (m_closed)
        return false;
    if (on && ((m_mode != 1 && m_mode != 2) || m_audioMedia < 0))
        return false;
    m_backEnabled = on;
    post([this] {
        m_backSeq = 0;
        m_backTimestamp = 0;
    });
    return true;
}

int CRtspClient::SendBackChannelAudio(const uint8_t *bytes, int32_t length)
{
    if (m_closed)
        return 0;
    if (!m_backEnabled || m_audioMedia < 0)
        return -1;
    if (!bytes || length <= 0 || length > 65535 - 12)
        return 0;
    std::string payload(reinterpret_cast<const char *>(bytes), std::size_t(length));
    post([this, payload = std::move(payload)] {
        CSdpMedia *media = m_sdp.GetMedia(m_audioMedia);
        if (!m_backEnabled || !media || !m_connected || !m_playRequested || media->payloadTypes.empty()
            || media->channel1 < 0 || media->channel1 > 255)
            return;
        const uint16_t rtpLength = static_cast<uint16_t>(12 + payload.size());
        std::string p(16, '\0');
        p[0] = '$';
        p[1] = static_cast<char>(media->channel1);
        p[2] = static_cast<char>(rtpLength >> 8);
        p[3] = static_cast<char>(rtpLength & 0xff);
        p[4] = static_cast<char>(0x80);
        p[5] = static_cast<char>(media->payloadTypes.front() & 0x7f);
        p[6] = static_cast<char>(m_backSeq >> 8);
        p[7] = static_cast<char>(m_backSeq & 0xff);
        for (int i = 0; i < 4; ++i) {
            p[8 + i] = static_cast<char>(m_backTimestamp >> (24 - 8 * i));
            p[12 + i] = static_cast<char>(media->ssrc >> (24 - 8 * i));
        }
        ++m_backSeq;
        // G.711 carries one sample per byte.
        m_backTimestamp += static_cast<uint32_t>(payload.size());
        send(p + payload);
    });
    return 0;
}

std::vector<std::pair<std::string, std::string>> CRtspClient::GetMediaList()
{
    std::vector<std::pair<std::string, std::string>> out;
    auto collect = [this, &out] {
        for (int i = 0; i < m_sdp.GetMediaCount(); ++i)
            out.emplace_back(m_sdp.GetMedia(i)->mediaType, m_sdp.GetMedia(i)->control);
    };
    if (onService() || m_io.stopped()) {
        if (onService())
            collect();
        return out;
    }
    std::promise<void> done;
    asio::post(m_strand, [&] {
        collect();
        done.set_value();
    });
    if (done.get_future().wait_for(std::chrono::seconds(5)) != std::future_status::ready)
        return {};
    return out;
}

// --- Receiving ---------------------------------------------------------------

// Free space behind the buffered bytes; false when the bound is reached.
bool CRtspClient::makeRoom()
{
    if (m_rx.size() - m_rxTail >= 16384)
        return true;
    if (m_rxHead > 0) {
        std::memmove(m_rx.data(), m_rx.data() + m_rxHead, m_rxTail - m_rxHead);
        m_rxTail -= m_rxHead;
        m_rxHead = 0;
    }
    if (m_rx.size() - m_rxTail >= 16384)
        return true;
    if (m_rx.size() >= kMaxReceiveBytes)
        return m_rxTail < m_rx.size();
    m_rx.resize(std::min(kMaxReceiveBytes, std::max<std::size_t>(65536, m_rx.size() * 2)));
    return true;
}

// The read loop's handler, on the session's strand. Marked as a
// continuation: a read that completes at once (data already waiting) runs
// next on the same thread.
class CRtspClient::Reader {
public:
    Reader(std::shared_ptr<CRtspClient> self, unsigned gen) : m_self(std::move(self)), m_gen(gen) {}
    using executor_type = asio::strand<asio::io_context::executor_type>;
    executor_type get_executor() const noexcept { return m_self->m_strand; }
    void operator()(const asio::error_code &ec, std::size_t n) { m_self->onRead(m_gen, ec, n); }
    friend bool asio_handler_is_continuation(Reader *) { return true; }

private:
    std::shared_ptr<CRtspClient> m_self;
    unsigned m_gen;
};

void CRtspClient::startRead()
{
    if (!makeRoom() || m_rxTail == m_rx.size()) {
        fail("receive buffer full");
        return;
    }
    // Media arrive as a run of small segments, and Linux acknowledges every
    // read that empties the socket unless the connection is taken for an
    // interactive one; asking for delayed acknowledgements again (the flag
    // does not stay) spares a loopback or network send per read.
    if (m_playAcked) {
        asio::error_code ignored;
        m_socket.set_option(asio::detail::socket_option::boolean<IPPROTO_TCP, TCP_QUICKACK>(false), ignored);
    }
    m_rxOffered = m_rx.size() - m_rxTail;
    m_socket.async_read_some(asio::buffer(m_rx.data() + m_rxTail, m_rxOffered), Reader(shared_from_this(), m_gen));
}

void CRtspClient::onRead(unsigned gen, const asio::error_code &ec, std::size_t n)
{
    if (gen != m_gen)
        return;
    if (m_leaving) {
        if (ec) {
            drop();  // the peer has closed its end
            return;
        }
        m_rxHead = m_rxTail = 0;
        startRead();
        return;
    }
    if (m_closed || !m_connected)
        return;
    if (ec) {
        fail(ec == asio::error::eof ? "peer closed" : "read failed");
        return;
    }
    m_rxTail += n;
    // A read that filled the space offered may have left more behind: take
    // it without going back through the reactor, a bounded number of times.
    // One that did not has drained the socket.
    bool filled = n == m_rxOffered;
    for (int round = 0;; ++round) {
        if (!takeReceived(gen))
            return;
        if (!filled || round == 16 || !makeRoom())
            break;
        asio::error_code e;
        const std::size_t space = m_rx.size() - m_rxTail;
        const std::size_t more = m_socket.read_some(asio::buffer(m_rx.data() + m_rxTail, space), e);
        if (e == asio::error::would_block || e == asio::error::try_again)
            break;
        if (e) {
            fail(e == asio::error::eof ? "peer closed" : "read failed");
            return;
        }
        m_rxTail += more;
        filled = more == space;
    }
    startRead();
}

// Frames what the buffer holds; only progress moves the deadlines. False
// when the session ended (unusable data, a failure or a reopen on the way).
bool CRtspClient::takeReceived(unsigned gen)
{
    const bool playing = m_playAcked && m_playRequested;
    const uint64_t answers = m_rs.answers;
    const uint64_t media = m_depacketizer.MediaPackets();
    if (!frame()) {
        qCDebug(lcD1Rtsp, "Garage data ... Reconnect Device %s", GetHost().c_str());
        fail("unusable data");
        return false;
    }
    if (gen != m_gen || !m_connected)
        return false;
    if (m_depacketizer.MediaPackets() != media)
        arm(m_timings.silenceMs);
    else if (m_rs.answers != answers && !playing)
        arm(m_timings.answerMs);
    return true;
}

// Takes every complete unit from the front of the receive buffer.
bool CRtspClient::frame()
{
    std::size_t consumed = 0;
    const int rc = RunRtspFraming(m_rx.data() + m_rxHead, m_rxTail - m_rxHead, m_rs, &consumed);
    m_rxHead += std::min(consumed, m_rxTail - m_rxHead);
    if (m_rxHead == m_rxTail)
        m_rxHead = m_rxTail = 0;
    return rc != kRtspReadUnusable;
}

// One complete answer, ok (0) or challenging (3), to the request of step.
void CRtspClient::dispatch(int step, int result)
{
    if (step == kTunnel) {
        // Only the one outstanding tunnel request is answered.
        if (m_rs.step != kTunnel)
            return;
        m_rs.step = kNoStep;
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if (it->second == kTunnel) {
                m_pending.erase(it);
                break;
            }
        }
        sendRequest(kOptions);
        return;
    }
    if (step < kOptions)
        return;  // an HTTP answer to no tunnel request
    m_pending.erase(m_rs.answerCSeq);
    if (result == kRtspReadChallenge) {
        bool known = false;
        for (const std::string &c : m_rs.challenges)
            known = m_auth.AddChallenge(c) || known;
        // Retry only a request that may be challenged, at most twice.
        if (known && (step == kOptions || step == kDescribe) && m_retries <= 1) {
            ++m_retries;
            sendRequest(step);
        }
        return;
    }
    switch (step) {
    case kOptions:
        sendRequest(kDescribe);
        break;
    case kDescribe: {
        m_sdp.Parse(m_rs.body.empty() ? "" : reinterpret_cast<const char *>(m_rs.body.data()));
        takeMedia();
        int audio = -1;
        for (int i = 0; i < m_sdp.GetMediaCount(); ++i) {
            CSdpMedia *m = m_sdp.GetMedia(i);
            m->multicast = false;
            m->port = 0;
            if (m->control.empty())
                m->control = m_url;
            if (audio < 0 && m->mediaType == "audio")
                audio = i;
        }
        m_audioMedia = audio;
        m_interleaved = m_settings.mode == 1 || m_settings.mode == 2;
        setupNext();
        break;
    }
    case kSetup: {
        // The framing has taken the channels, ports and SSRC into the media.
        CSdpMedia *m = m_sdp.FindMediaBySetupSeq(m_rs.answerCSeq);
        // The back channel needs an SSRC of its own when the answer gave none.
        if (m && m_interleaved && m->ssrc == 0)
            m->ssrc = static_cast<uint32_t>(std::time(nullptr)) + QRandomGenerator::global()->generate();
        setupNext();
        break;
    }
    case kPlay:
        m_playRequested = true;
        m_playAcked = true;
        break;
    case kPause:
        m_playRequested = false;
        break;
    default:
        break;
    }
}

// Only the media the session uses are set up: the first video and the first
// audio. A description with a thousand media must not turn into a thousand
// SETUPs, nor into interleaved channels past 255.
void CRtspClient::takeMedia()
{
    bool video = false, audio = false;
    m_sdp.RetainMedia([&](const CSdpMedia &m) {
        bool &taken = m.mediaType == "video" ? video : audio;
        if ((m.mediaType != "video" && m.mediaType != "audio") || taken)
            return false;
        taken = true;
        return true;
    });
}

void CRtspClient::setupNext()
{
    for (int i = 0; i < m_sdp.GetMediaCount(); ++i) {
        CSdpMedia *m = m_sdp.GetMedia(i);
        if (!m->setUp) {
            m_allMediaSetUp = false;
            sendSetup(m);
            return;
        }
    }
    m_allMediaSetUp = true;
    if (m_sdp.GetMediaCount() == 0)
        return;  // a description without media goes nowhere
    m_setupComplete = true;
    if (m_playRequested)
        sendRequest(kPlay);
    else
        sendRequest(kPause);
}

} // namespace devport1
