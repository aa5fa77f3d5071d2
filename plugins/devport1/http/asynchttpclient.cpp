/*
 * Runs HTTP GET exchanges, one at a time per connection, on an io_context served by one worker
 * thread, and reports states and body bytes through callbacks. Send claims the connection and
 * posts startExchange; resolve, connect, write and read follow as handlers on the strand until
 * fail ends the exchange. Each exchange carries a generation number, and once Close, MarkClosed,
 * fail or a new claim has raised it, handlers with the older number do nothing. m_mutex guards
 * what callers' threads share with the worker. Callbacks run with it released, so they may call
 * back in.
 */
#include "asynchttpclient.h"

#include "httplog.h"

#include <common/lockedcopy.h>

#include <algorithm>
#include <chrono>

#include <pthread.h>

namespace devport1 {

namespace {

constexpr std::size_t kReadChunk = 16 * 1024;

// An IPv6 literal goes into a URI and a Host header in brackets.
std::string uriHost(const std::string &host)
{
    // The port is kept apart from the host, so a colon can only belong to an IPv6 literal.
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

} // namespace

// ---------------------------------------------------------------- connection

CAsyncHttpClient::CAsyncHttpClient(asio::io_context &io, const std::string &key, const HttpClientTimings &timings)
    : m_io(io), m_strand(asio::make_strand(io)), m_resolver(io), m_socket(io), m_timer(io), m_key(key),
      m_timings(timings), m_readChunk(kReadChunk)
{
}

CAsyncHttpClient::~CAsyncHttpClient() = default;

void CAsyncHttpClient::SetCallbacks(HttpDataCallback data, HttpStateCallback state)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dataCallback = std::move(data);
    m_stateCallback = std::move(state);
    // deliver, onConnected and fail look at this flag before they use a callback.
    m_registered = true;
}

void CAsyncHttpClient::SetCredentials(const std::string &user, const std::string &password)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (user != m_user)
        m_auth.Reset();  // another login: no consent or nonce carries over
    m_user = user;
    // A new password for the same user leaves m_auth as it is; the next buildRequest reads the
    // password from here.
    m_password = password;
}

bool CAsyncHttpClient::IsBusy() const
{
    return PDICOMMON::LockedCopy(m_mutex, m_busy);
}

// Claims the connection and leaves the work to the strand. False while an exchange is under way or
// after MarkClosed. A stream no longer counts as busy once its head is in, so a Send then replaces
// it, and the replaced stream reports no loss.
bool CAsyncHttpClient::Send(const std::string &host, int port, const std::string &path, const std::string &headers,
                            bool form, bool keepAlive, const std::string &body)
{
    unsigned gen;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Compared here because claimLocked overwrites m_host and m_port.
        const bool otherPeer = host != m_host || port != m_port;
        if (!claimLocked(host, port, path, keepAlive, &gen))
            return false;
        m_phase = kConnecting;
        m_connectReported = false;
        if (otherPeer)
            m_auth.Reset();  // another peer: its consent to Basic is not known
        m_headers = headers;
        m_form = form;
        m_body = body;
    }
    auto self = shared_from_this();
    // The generation travels with the handler: if a Close comes before it runs, startExchange
    // finds the number outdated and stops.
    asio::post(m_strand, [self, gen] { self->startExchange(gen); });
    return true;
}

// Needs m_mutex held. Raising the generation silences the handlers of whatever ran before, and
// clearing m_authRetried gives the new exchange its one answered challenge.
bool CAsyncHttpClient::claimLocked(const std::string &host, int port, const std::string &path, bool keepAlive,
                                   unsigned *gen)
{
    if (m_closed || m_busy)
        return false;
    *gen = ++m_gen;
    m_busy = true;
    m_keepAlive = keepAlive;
    m_authRetried = false;
    m_host = host;
    m_port = port;
    m_path = path.empty() ? std::string("/") : path;
    return true;
}

// Ends the exchange without a report: with the generation raised, fail returns before it picks up
// the state callback. The connection stays registered, and a later Send can use it again.
void CAsyncHttpClient::Close()
{
    unsigned gen;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_busy = false;
        m_phase = kIdle;
        gen = ++m_gen;  // handlers of the exchange under way end quietly
    }
    auto self = shared_from_this();
    // Unless a new exchange has begun meanwhile (it closes the socket itself).
    asio::post(m_strand, [self, gen] {
        if (self->current(gen))
            self->closeSocket();
    });
}

// Final, unlike Close: m_closed makes claimLocked refuse every later exchange.
void CAsyncHttpClient::MarkClosed()
{
    HttpDataCallback data;
    HttpStateCallback state;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_registered = false;
        m_busy = false;
        m_phase = kIdle;
        ++m_gen;
        // Released outside the lock: they may own their receivers' items.
        data.swap(m_dataCallback);
        state.swap(m_stateCallback);
    }
    auto self = shared_from_this();
    // No generation check is needed here, as no later exchange can own the socket.
    asio::post(m_strand, [self] { self->closeSocket(); });
}

// Touches socket and timer without going through the strand, so it must run only when no handler
// can run any more. The manager's Stop calls it after joining the worker.
void CAsyncHttpClient::Shutdown()
{
    closeSocket();
}

CAsyncHttpClient::Phase CAsyncHttpClient::phaseNow() const
{
    return PDICOMMON::LockedCopy(m_mutex, m_phase);
}

// The answer holds only for the moment, since another thread may raise the generation right after.
// deliver and fail therefore check again under the same lock in which they copy the callback.
bool CAsyncHttpClient::current(unsigned gen) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_closed && gen == m_gen;
}

// Built anew for each attempt, so the second request after a 401 carries what m_auth has learned
// from the challenge.
std::string CAsyncHttpClient::buildRequest()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string host = uriHost(m_host);
    // The same string goes into the request line and into Authorization: a digest covers the URI,
    // so the two must agree.
    const std::string uri = "http://" + host + m_path;
    std::string r;
    r.reserve(256 + m_headers.size() + m_body.size());
    r += "GET " + uri + " HTTP/1.1\r\n";
    r += "Host: " + host + "\r\n";
    r += "Accept: */*\r\n";
    r += "Application: text/html\r\n";
    r += "User-Agent: O2-HTTP Client\r\n";
    const std::string authorization = m_auth.Authorization(m_user, m_password, "GET", uri);
    if (!authorization.empty())
        r += "Authorization: " + authorization + "\r\n";
    // Inserted as they are: each of the caller's header lines must already end in "\r\n".
    r += m_headers;
    r += "Content-Length: " + std::to_string(m_body.size()) + "\r\n";
    if (m_form)
        r += "Content-Type: application/x-www-form-urlencoded\r\n";
    r += m_keepAlive ? "Connection: Keep-Alive\r\n\r\n" : "Connection: close\r\n\r\n";
    r += m_body;
    return r;
}

// Also the way to start over after an answered challenge. The generation stays the same then, and
// the exchange goes on under it with a new connection and an empty input buffer.
void CAsyncHttpClient::startExchange(unsigned gen)
{
    if (!current(gen))
        return;
    closeSocket();
    m_in.clear();
    // No total limit while connecting: with the maximum here, the minimum in armTimer picks the
    // step's own limit.
    m_total = std::chrono::steady_clock::time_point::max();
    m_request = buildRequest();
    // With an attached transport nothing is resolved or connected and no timer is armed. The
    // request goes straight to the write function, and the reply comes in through Receive.
    if (m_transport) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_phase = kHead;
        }
        setTotal(m_timings.headTotalMs);
        m_transport(m_request);
        return;
    }
    std::string host;
    int port;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_phase = kConnecting;
        // Copied under the lock, since a Send on another thread may rewrite host and port after a
        // Close.
        host = m_host;
        port = m_port;
    }
    armTimer(gen, m_timings.connectMs);
    auto self = shared_from_this();
    m_resolver.async_resolve(host, std::to_string(port),
                             asio::bind_executor(m_strand, [self, gen](const asio::error_code &ec,
                                                                       asio::ip::tcp::resolver::results_type r) {
                                 self->onResolved(gen, ec, std::move(r));
                             }));
}

// Moves only the deadline. A timer already running keeps its old expiry until armTimer is called
// again.
void CAsyncHttpClient::setTotal(int ms)
{
    m_total = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

void CAsyncHttpClient::armTimer(unsigned gen, int ms)
{
    // A wait that has already expired sits in the queue without an error and can no longer be
    // cancelled. Its older number keeps it from ending an exchange that has moved on; closeSocket
    // raises the number for the same reason.
    const unsigned seq = ++m_timerSeq;
    // The earlier of the step's limit and the total deadline wins: with a step of 10 s and 4 s
    // left of the total, the timer fires after 4 s.
    m_timer.expires_at(std::min(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), m_total));
    auto self = shared_from_this();
    m_timer.async_wait(asio::bind_executor(m_strand, [self, gen, seq](const asio::error_code &ec) {
        if (!ec && seq == self->m_timerSeq)
            self->onTimer(gen, ec);
    }));
}

void CAsyncHttpClient::onTimer(unsigned gen, const asio::error_code &)
{
    if (!current(gen))
        return;
    // Logged before fail, which sets the phase back to idle.
    qCDebug(lcD1Http, "HTTP client %s: time-out in phase %d", m_key.c_str(), int(phaseNow()));
    fail(gen);
}

// Shared check of the resolve, connect and write handlers. The generation comes first: operations
// cancelled by a Close arrive here with an error, and must end quietly instead of going through
// fail.
bool CAsyncHttpClient::stepDone(unsigned gen, const asio::error_code &ec, const char *failure)
{
    if (!current(gen))
        return false;
    if (ec) {
        qCDebug(lcD1Http, "HTTP client %s: %s: %s", m_key.c_str(), failure, ec.message().c_str());
        fail(gen);
        return false;
    }
    return true;
}

void CAsyncHttpClient::onResolved(unsigned gen, const asio::error_code &ec,
                                  asio::ip::tcp::resolver::results_type results)
{
    if (!stepDone(gen, ec, "resolve failed"))
        return;
    auto self = shared_from_this();
    // The timer armed in startExchange is still running, so one connectMs covers the lookup and
    // all the addresses tried here in turn.
    asio::async_connect(m_socket, results,
                        asio::bind_executor(m_strand, [self, gen](const asio::error_code &e, const asio::ip::tcp::endpoint &) {
                            self->onConnected(gen, e);
                        }));
}

void CAsyncHttpClient::onConnected(unsigned gen, const asio::error_code &ec)
{
    if (!stepDone(gen, ec, "connect failed"))
        return;
    asio::error_code ignored;
    // A close resets the connection instead of lingering in TIME_WAIT.
    m_socket.set_option(asio::socket_base::linger(true, 0), ignored);
    m_socket.set_option(asio::socket_base::reuse_address(true), ignored);
    // Gives the writing of the request a connectMs of its own and outdates the timer of the
    // connect step.
    armTimer(gen, m_timings.connectMs);
    auto self = shared_from_this();
    // asio::buffer only refers to m_request, so the string must stay unchanged until onWritten has
    // run.
    asio::async_write(m_socket, asio::buffer(m_request),
                      asio::bind_executor(m_strand, [self, gen](const asio::error_code &e, std::size_t) {
                          self->onWritten(gen, e);
                      }));
    HttpStateCallback state;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // onWritten shares the strand and cannot run before this handler returns, so this cannot
        // overwrite the kHead it sets.
        m_phase = kWriting;
        // Once per exchange, also when a challenge made it connect again.
        if (m_registered && !m_connectReported)
            state = m_stateCallback;
        m_connectReported = true;
    }
    if (state)
        state(m_key, kHttpConnected, 0);
}

void CAsyncHttpClient::onWritten(unsigned gen, const asio::error_code &ec)
{
    if (!stepDone(gen, ec, "request not written"))
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_phase = kHead;
    }
    // Bounds the head as a whole. Each read arms headMs anew, so without the total a peer sending
    // single bytes could hold the exchange open until maxHead is reached.
    setTotal(m_timings.headTotalMs);
    armTimer(gen, m_timings.headMs);
    readMore(gen);
}

void CAsyncHttpClient::readMore(unsigned gen)
{
    auto self = shared_from_this();
    // All reads share m_readChunk, so only one may be pending; onRead asks for the next after it
    // has copied the bytes out.
    m_socket.async_read_some(asio::buffer(m_readChunk),
                             asio::bind_executor(m_strand, [self, gen](const asio::error_code &ec, std::size_t n) {
                                 self->onRead(gen, ec, n);
                             }));
}

void CAsyncHttpClient::onRead(unsigned gen, const asio::error_code &ec, std::size_t n)
{
    if (!current(gen))
        return;
    if (n > 0)
        m_in.insert(m_in.end(), m_readChunk.data(), m_readChunk.data() + n);
    // After an answered challenge the generation is still current. Only this false keeps a second
    // read from being started beside the new connection.
    if (!takeReceived(gen, ec, n))
        return;
    Phase phase;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        phase = m_phase;
    }
    // The phase is read again because takeReceived may have gone from head to body. Both limits
    // are idle times that begin anew with each read, within the total deadline.
    armTimer(gen, phase == kHead ? m_timings.headMs : m_timings.bodyMs);
    readMore(gen);
}

// What m_in holds, by the exchange's phase; false when nothing more is to
// be read on this exchange (it ended or started over).
bool CAsyncHttpClient::takeReceived(unsigned gen, const asio::error_code &ec, std::size_t n)
{
    Phase phase;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        phase = m_phase;
    }
    if (phase == kHead) {
        // Bytes that came together with an error are still scanned, since they may complete the
        // head.
        if (n == 0 && ec) {
            qCDebug(lcD1Http, "HTTP client %s: no head: %s", m_key.c_str(), ec.message().c_str());
            fail(gen);
            return false;
        }
        return handleHead(gen);
    }
    return body(gen, ec, n);
}

// Runs an exchange over the caller's write function, with the same head and body handling as on a
// socket. startExchange runs at once on the calling thread and is not posted to the strand.
bool CAsyncHttpClient::AttachTransport(const std::string &host, int port, const std::string &path, bool keepAlive,
                                       Write write)
{
    unsigned gen;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!claimLocked(host, port, path, keepAlive, &gen))
            return false;
        // This path does not pass through onConnected, so no connected state is reported.
        m_connectReported = true;
        m_headers.clear();
        m_form = false;
        m_body.clear();
    }
    m_transport = std::move(write);
    startExchange(gen);
    return true;
}

// Does for an attached transport what onRead does for the socket. The caller has no generation to
// pass, so the current one is taken; eof stands for the peer's close.
void CAsyncHttpClient::Receive(const char *data, std::size_t length, bool eof)
{
    unsigned gen;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        gen = m_gen;
    }
    if (!current(gen) || !m_transport)
        return;
    m_in.insert(m_in.end(), data, data + length);
    takeReceived(gen, eof ? asio::error::eof : asio::error_code(), length);
}

// The head, once it is complete: an answered challenge starts the exchange
// over; any status but 200 ends it. False when nothing more is to be read.
bool CAsyncHttpClient::handleHead(unsigned gen)
{
    HttpHead head;
    const HttpHeadResult r = ScanHttpHead(m_in.data(), m_in.size(), m_timings.maxHead, head);
    // m_in keeps what has come, and the next scan begins again at its start.
    if (r == kHttpHeadNeedMore)
        return true;
    if (r == kHttpHeadBad) {
        qCDebug(lcD1Http, "HTTP client %s: bad head", m_key.c_str());
        fail(gen);
        return false;
    }
    // From here on m_in holds body bytes only; some may have arrived in the same read as the head.
    m_in.erase(m_in.begin(), m_in.begin() + std::ptrdiff_t(head.headLength));

    if (head.status == 401) {
        bool retry = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // One answered challenge per exchange: a second 401 goes on to fail, so a wrong
            // password cannot loop. Without a user there is nothing to answer with.
            if (!m_authRetried && !m_user.empty()) {
                // AddChallenge stands on the left of the "or", so each challenge is taken in even
                // after an earlier one was accepted.
                for (const std::string &c : head.challenges)
                    retry = m_auth.AddChallenge(c) || retry;
                m_authRetried = retry;
            }
        }
        if (retry) {
            startExchange(gen);
            return false;
        }
    }
    if (head.status != 200) {
        qCDebug(lcD1Http, "HTTP client %s: status %d", m_key.c_str(), head.status);
        fail(gen);
        return false;
    }

    // Only a keep-alive request (the event stream) is read as a stream; the
    // body of a one-shot request (a CGI answer) ends by its framing and has
    // a bound, whatever its type says.
    Phase phase;
    // A Content-Length gives the size of the body only when no transfer coding is applied to it.
    const bool framedByLength = head.hasContentLength && !head.chunked && !head.otherCoding;
    // A keep-alive reply with a length of 120 and no multipart type becomes a fixed body of 120
    // bytes. One that is multipart, chunked or without a length becomes a stream.
    if (m_keepAlive && (head.multipart || !framedByLength)) {
        phase = kStream;
    } else if (head.chunked) {
        phase = kChunkedBody;
    } else if (framedByLength) {
        // An announced length over the bound ends the exchange at once, not after reading up to
        // the bound.
        if (head.contentLength > m_timings.maxBody) {
            fail(gen);
            return false;
        }
        phase = kFixedBody;
        m_bodyWanted = std::size_t(head.contentLength);
    } else {
        phase = kCloseBody;
    }
    m_streamChunked = phase == kStream && head.chunked;
    // Decoder, decoded bytes and marker tail may still hold the state of an earlier response on
    // this connection.
    m_chunks.Reset();
    m_decoded.clear();
    m_partTail.clear();
    // A stream begins with the time for one part, which noteParts extends; other bodies get one
    // limit for the whole.
    setTotal(phase == kStream ? m_timings.partTotalMs : m_timings.bodyTotalMs);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (head.multipart && !head.boundaryMarker.empty())
            m_marker = head.boundaryMarker;
        m_phase = phase;
        if (phase == kStream)
            m_busy = false;  // a stream may be replaced by a new request
    }
    // Called without new bytes, because the body may have come with the head or be empty. With a
    // length of 0 the exchange completes here and does not wait for a read that may bring nothing.
    return body(gen, asio::error_code(), 0);
}

// Body bytes by the response's framing. False when the exchange ended.
bool CAsyncHttpClient::body(unsigned gen, const asio::error_code &ec, std::size_t)
{
    Phase phase;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        phase = m_phase;
    }
    switch (phase) {
    case kFixedBody:
        if (m_in.size() >= m_bodyWanted) {
            // deliver must come before fail, which raises the generation and clears m_in. Bytes
            // past m_bodyWanted are not handed on.
            deliver(gen, m_in.data(), m_bodyWanted);
            fail(gen);
            return false;
        }
        break;
    case kCloseBody:
        if (m_in.size() > m_timings.maxBody) {
            fail(gen);
            return false;
        }
        // With neither length nor chunks, only the peer's close marks a complete body. Any other
        // error leads to the check at the end, which drops what was collected.
        if (ec == asio::error::eof) {
            deliver(gen, m_in.data(), m_in.size());
            fail(gen);
            return false;
        }
        break;
    case kChunkedBody: {
        std::size_t used = 0;
        const CHttpChunkDecoder::Result r = m_chunks.Feed(m_in.data(), m_in.size(), &used, m_decoded);
        // Removes just what the decoder has used; the remainder is offered again together with the
        // next bytes.
        m_in.erase(m_in.begin(), m_in.begin() + std::ptrdiff_t(used));
        if (r == CHttpChunkDecoder::kBad || m_decoded.size() > m_timings.maxBody) {
            fail(gen);
            return false;
        }
        if (r == CHttpChunkDecoder::kDone) {
            deliver(gen, m_decoded.data(), m_decoded.size());
            fail(gen);
            return false;
        }
        break;
    }
    case kStream:
        if (!m_in.empty() || ec == asio::error::eof) {
            std::vector<char> piece;
            bool ended = false;
            if (m_streamChunked) {
                std::size_t used = 0;
                const CHttpChunkDecoder::Result r = m_chunks.Feed(m_in.data(), m_in.size(), &used, piece);
                m_in.clear();
                if (r == CHttpChunkDecoder::kBad) {
                    fail(gen);
                    return false;
                }
                ended = r == CHttpChunkDecoder::kDone;
            } else {
                // The swap takes the bytes without a copy and leaves m_in empty for the next read.
                piece.swap(m_in);
            }
            noteParts(piece.data(), piece.size());
            // Stream pieces are passed on as they come. At the peer's close the receiver is called
            // even with a length of 0, when the data pointer may be null.
            if (!piece.empty() || ec == asio::error::eof)
                deliver(gen, piece.data(), piece.size());
            // The receiver may have closed or replaced this exchange during the call; then nothing
            // more is read for it.
            if (!current(gen))
                return false;
            if (ended) {
                fail(gen);
                return false;
            }
        }
        break;
    default:
        return false;
    }
    // Reached when a body is still incomplete, or by a stream whose last piece has just been
    // delivered.
    if (ec) {
        fail(gen);
        return false;
    }
    return true;
}

// A stream lives as long as its parts come: each part marker seen moves the
// total deadline on.
void CAsyncHttpClient::noteParts(const char *data, std::size_t n)
{
    std::string marker;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        marker = m_marker;
    }
    // Without a marker nothing moves the deadline on, and the stream ends when partTotalMs has
    // passed.
    if (marker.empty() || n == 0)
        return;
    std::string window = m_partTail;
    window.append(data, n);
    // Takes effect when onRead arms the timer again after this piece.
    if (window.find(marker) != std::string::npos)
        setTotal(m_timings.partTotalMs);
    // A marker may be split between two pieces, so its length less one is kept. For "--abc" that
    // is 4 bytes: a piece ending in "--a" and a next one beginning with "bc" meet in the window.
    // One byte fewer than the marker also means that a marker already seen is not found twice.
    const std::size_t keep = std::min(window.size(), marker.size() - 1);
    m_partTail.assign(window, window.size() - keep, keep);
}

void CAsyncHttpClient::deliver(unsigned gen, const char *data, std::size_t n)
{
    HttpDataCallback cb;
    std::string marker;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Check and copy are one locked step, but the call follows after the release. MarkClosed
        // does not wait for a callback already copied here, so the receiver must cope with one
        // late call.
        if (m_closed || gen != m_gen || !m_registered)
            return;
        cb = m_dataCallback;
        marker = m_marker;
    }
    if (cb)
        cb(m_key, data, int32_t(n), marker);
}

// Every end of an exchange: failure, time-out, the peer's close, a complete
// response. A keep-alive exchange that the caller did not close reports it.
void CAsyncHttpClient::fail(unsigned gen)
{
    HttpStateCallback state;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed || gen != m_gen)
            return;
        // Raised before anything else, so a second end of the same exchange, such as a time-out
        // after a read error, reports nothing.
        ++m_gen;
        m_busy = false;
        m_phase = kIdle;
        if (m_keepAlive && m_registered)
            state = m_stateCallback;
    }
    // Socket and buffer are cleared before the report, so the receiver can begin a new Send from
    // within it.
    closeSocket();
    m_in.clear();
    if (state)
        state(m_key, kHttpLost, -1);
}

void CAsyncHttpClient::closeSocket()
{
    asio::error_code ignored;
    ++m_timerSeq;
    m_timer.cancel();
    m_resolver.cancel();
    if (m_socket.is_open())
        m_socket.close(ignored);
}

// ------------------------------------------------------------------- manager

CAsyncHttpClientMgr::CAsyncHttpClientMgr(HttpClientTimings timings)
    : m_timings(timings), m_work(asio::make_work_guard(m_io))
{
    m_worker = std::thread([this] {
        pthread_setname_np(pthread_self(), "d1_http");
        // An exception thrown by a handler leaves run. Calling run again lets the other
        // connections go on after one handler has failed.
        for (int i = 0; i < 1000000; ++i) {
            try {
                // The work guard keeps this from returning while no connection has anything to do;
                // Stop ends it.
                m_io.run();
                return;
            } catch (const std::exception &e) {
                qCWarning(lcD1Http, "HTTP client: handler error: %s", e.what());
            }
        }
    });
    m_workerId = m_worker.get_id();
}

CAsyncHttpClientMgr::~CAsyncHttpClientMgr()
{
    Stop();
}

bool CAsyncHttpClientMgr::IsWorkerThread() const { return std::this_thread::get_id() == m_workerId; }

bool CAsyncHttpClientMgr::AddConnection(const std::string &key, HttpDataCallback data, HttpStateCallback state)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping)
        return false;
    // A new key gets an empty slot, filled below. A known key keeps its connection and any
    // exchange under way, and only its callbacks change.
    auto &slot = m_connections[key];
    if (!slot)
        slot = std::make_shared<CAsyncHttpClient>(m_io, key, m_timings);
    // Locks the connection's mutex inside the manager's. That order cannot deadlock, because a
    // connection releases its own mutex before it calls out.
    slot->SetCallbacks(std::move(data), std::move(state));
    return true;
}

bool CAsyncHttpClientMgr::RemoveConnection(const std::string &key)
{
    std::shared_ptr<CAsyncHttpClient> conn;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return false;
        const auto it = m_connections.find(key);
        if (it == m_connections.end())
            return true;
        // Holds the connection past the erase, so that its destructor cannot run with m_mutex
        // locked.
        conn = it->second;
        conn->MarkClosed();
        m_connections.erase(it);
    }
    return true;
}

// The returned pointer keeps the connection alive after the lock is released, even if
// RemoveConnection erases it meanwhile. Null for an unknown key and once Stop has begun.
std::shared_ptr<CAsyncHttpClient> CAsyncHttpClientMgr::find(const std::string &key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping)
        return nullptr;
    const auto it = m_connections.find(key);
    return it == m_connections.end() ? nullptr : it->second;
}

void CAsyncHttpClientMgr::CloseConnection(const std::string &key)
{
    if (auto conn = find(key))
        conn->Close();
}

bool CAsyncHttpClientMgr::SetCredentials(const std::string &key, const std::string &user,
                                         const std::string &password)
{
    auto conn = find(key);
    if (!conn)
        return false;
    conn->SetCredentials(user, password);
    return true;
}

bool CAsyncHttpClientMgr::SendGet(const std::string &key, const std::string &host, int port,
                                  const std::string &path, const std::string &headers, bool form, bool keepAlive,
                                  const std::string &body, bool *started)
{
    if (started)
        *started = false;
    auto conn = find(key);
    // An unknown key or a stopped client gives true although nothing is sent; only started tells
    // this from a request that went out.
    if (!conn)
        return true;
    const bool sent = conn->Send(host, port, path, headers, form, keepAlive, body);
    if (started)
        *started = sent;
    return sent;
}

void CAsyncHttpClientMgr::Stop()
{
    std::unordered_map<std::string, std::shared_ptr<CAsyncHttpClient>> connections;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the same lock as the swap: AddConnection refuses from here on, so no
        // connection can slip in behind it. A second Stop, such as the destructor's, finds an
        // empty map.
        m_stopping = true;
        connections.swap(m_connections);
        for (auto &entry : connections) {
            entry.second->Close();
            entry.second->MarkClosed();
        }
    }
    m_work.reset();
    // Releasing the guard alone would let run go on until pending reads and timers have ended;
    // stop makes it return after the handler now running.
    m_io.stop();
    if (m_worker.joinable()) {
        // A thread cannot join itself, so a Stop from inside a callback detaches the worker and
        // returns before the Shutdown calls.
        if (IsWorkerThread()) {
            qCWarning(lcD1Http, "HTTP client: stopped from its own worker thread");
            m_worker.detach();
            return;
        }
        m_worker.join();
    }
    // The posted closes may not have run before the loop stopped; no
    // handler runs any more, so the sockets are closed here.
    for (auto &entry : connections)
        entry.second->Shutdown();
}

} // namespace devport1
