/*
 * Carries one PWT session over TCP: it resolves the address, connects, sends the login, checks the
 * reply and then reads and cuts records until the connection ends. Socket work runs as handlers on
 * the connection's strand, while host calls such as Connect, SendRequest and Disconnect change
 * state under m_rxMutex and m_sendMutex and post to that strand. Each attempt has a generation
 * number that its handlers carry, so late handlers of an earlier attempt can tell they are stale.
 * Where both mutexes are held, m_rxMutex is taken first.
 */
#include "pwtconnection.h"

#include "pwtlog.h"

#include <pdi/pdirecords.h>

#include <QDebug>
#include <QUrl>

#include <asio/bind_executor.hpp>
#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <cstring>

namespace devport3 {

namespace {

std::atomic<int> g_msPerSecond{1000};
// Guards both function objects below. They are copied under the lock and called after it is
// released, so a callback may itself install another one.
std::mutex g_resolveMutex;
CPwtConnection::ResolveFn g_resolve;
CPwtConnection::SendObserver g_observe;

CPwtConnection::ResolveFn Resolver()
{
    std::lock_guard<std::mutex> lock(g_resolveMutex);
    return g_resolve;
}

// Room kept free behind the received bytes for the next read.
constexpr size_t kReadChunk = 64 * 1024;

std::string HostOf(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    const QString host = url.host(QUrl::FullyDecoded);
    // A bare host name parses as a URL without a host; the address is then used as it stands.
    return (host.isNull() ? address : host).toStdString();
}

} // namespace

// m_io is null when its allocation failed. The object is still usable: ConnectAgain then refuses
// to start and SendRequest does nothing.
CPwtConnection::CPwtConnection(const PwtConnectionOptions &options)
    : m_options(options), m_io(CreateIoConnection())
{
    // The receive buffer grows at the first read (StartRead): a session
    // that never connects, or is only handed bytes, needs none.
    if (m_io && m_options.loginSettleMs > 0)
        m_settleTimer = std::make_unique<asio::steady_timer>(m_io->io);
}

CPwtConnection::~CPwtConnection()
{
    // A derived session has run ShutDown already; the socket closes with m_io.
    std::lock_guard<std::mutex> lock(m_sendMutex);
    m_sendList.clear();
}

// Shortens or stretches the waits: at 10 ms per second, ScaledMs(5) is 50 and ScaleMs(3000) is 30.
// Zero or a negative value restores real time.
void CPwtConnection::SetWaitScale(int msPerSecond)
{
    g_msPerSecond.store(msPerSecond > 0 ? msPerSecond : 1000);
}

int CPwtConnection::ScaledMs(int seconds)
{
    return seconds * g_msPerSecond.load();
}

qint64 CPwtConnection::ScaleMs(qint64 ms)
{
    return ms * g_msPerSecond.load() / 1000;
}

CPwtConnection::ResolveFn CPwtConnection::GetResolver()
{
    return Resolver();
}

void CPwtConnection::SetSendObserver(SendObserver observe)
{
    std::lock_guard<std::mutex> lock(g_resolveMutex);
    g_observe = std::move(observe);
}

void CPwtConnection::SetResolver(ResolveFn resolve)
{
    std::lock_guard<std::mutex> lock(g_resolveMutex);
    g_resolve = std::move(resolve);
}

// Uses a mutex of its own, so the login info can be read while a record is being handled under
// m_rxMutex.
pwt::LoginInfo CPwtConnection::GetLoginInfo() const
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    return m_loginInfo;
}

QDateTime CPwtConnection::GetLastActivity() const
{
    const qint64 ms = m_lastActivityMs.load();
    // Zero means no activity has been noted yet and gives a null QDateTime.
    return ms ? QDateTime::fromMSecsSinceEpoch(ms) : QDateTime();
}

void CPwtConnection::TouchActivity()
{
    m_lastActivityMs.store(QDateTime::currentMSecsSinceEpoch());
}

// True means that an attempt was started or one is already active, not that the login succeeded.
// With a session active, the new address and credentials are ignored. A host name without an
// installed resolver is looked up on the calling thread, which blocks meanwhile.
bool CPwtConnection::Connect(const QString &address, uint32_t port, uint32_t webPort, const QByteArray &user,
                             const QByteArray &password, uint32_t sessionCode)
{
    {
        std::lock_guard<std::mutex> lock(m_rxMutex);
        const int state = m_state.load();
        if (state == kLoggedIn || state == kConnecting) {
            OnConnectWhileActive(state);
            return true;
        }
        m_address = address;
        m_port = port;
        m_webPort.store(webPort);
        m_user = user;
        m_password = password;
        m_sessionCode = sessionCode;
    }
    // Silence is counted from the connect, not from a previous session's
    // last record, so a DVR that accepts and never answers is given up.
    TouchActivity();
    return ConnectAgain(false);
}

CPwtConnection::ConnectTarget CPwtConnection::GetConnectTarget()
{
    std::lock_guard<std::mutex> lock(m_rxMutex);
    ConnectTarget target;
    target.address = m_address;
    target.port = m_port;
    target.user = m_user;
    target.password = m_password;
    return target;
}

void CPwtConnection::OnConnectWhileActive(int state)
{
    if (state == kLoggedIn && m_options.repeatConnectedNotify)
        NotifyLocked(1, true);
}

// Starts an attempt with the stored parameters. The host is tried as a numeric address first, then
// through the installed resolver, then through asio. With asyncResolve, true means just that the
// lookup was queued; its failure arrives through OnConnectionFailed.
bool CPwtConnection::ConnectAgain(bool asyncResolve)
{
    uint32_t generation = 0;
    std::string host;
    uint16_t port = 0;
    {
        std::lock_guard<std::mutex> lock(m_rxMutex);
        if (m_port == 0 || m_address.isEmpty() || !m_io) {
            // Nothing was started, so nothing may keep the session "connecting".
            m_state.store(kClosed);
            return false;
        }
        m_state.store(kConnecting);
        if (m_options.connectArmsDropNotify)
            m_notifyOnDrop = true;
        // Taken under the lock together with the host and port, so the attempt and its number
        // belong together. From here on, handlers of the previous attempt are stale.
        generation = ++m_generation;
        host = m_options.addressIsUrl ? HostOf(m_address) : m_address.toStdString();
        port = uint16_t(m_port);
    }
    asio::error_code ec;
    const asio::ip::address numeric = asio::ip::make_address(host, ec);
    if (!ec) {
        StartConnect(generation, asio::ip::tcp::endpoint(numeric, port));
        return true;
    }
    if (const ResolveFn resolve = Resolver()) {
        const std::vector<asio::ip::address> found = resolve(host);
        if (found.empty()) {
            OnConnectionFailed(generation);
            return false;
        }
        // Further addresses are not tried if this one fails.
        StartConnect(generation, asio::ip::tcp::endpoint(found.front(), port));
        return true;
    }
    if (asyncResolve) {
        // The plain retry runs on a pool worker: resolving there must not block it.
        auto self = shared_from_this();
        // The connection's resolver is used from the strand because asio I/O objects must not be
        // shared between threads unguarded.
        asio::post(m_io->strand, [self, generation, host, port] {
            self->m_io->resolver.async_resolve(
                host, std::string(), asio::ip::resolver_base::address_configured,
                asio::bind_executor(self->m_io->strand,
                                    [self, generation, port](const asio::error_code &e,
                                                             asio::ip::tcp::resolver::results_type results) {
                                        if (!self->Current(generation))
                                            return;
                                        if (e || results.empty()) {
                                            self->OnConnectionFailed(generation);
                                            return;
                                        }
                                        self->StartConnect(generation, asio::ip::tcp::endpoint(
                                                                           results.begin()->endpoint().address(), port));
                                    }));
        });
        return true;
    }
    // A local resolver, since this path runs on the caller's thread, outside the strand that owns
    // m_io->resolver.
    asio::ip::tcp::resolver resolver(m_io->io);
    const auto results = resolver.resolve(host, std::string(), asio::ip::resolver_base::address_configured, ec);
    if (ec || results.empty()) {
        OnConnectionFailed(generation);
        return false;
    }
    StartConnect(generation, asio::ip::tcp::endpoint(results.begin()->endpoint().address(), port));
    return true;
}

// Must run in the strand, where the socket and timer are used. Operations still pending then
// finish with an error, and their handlers still run.
void CPwtConnection::CloseSocketInStrand()
{
    // Error codes, never exceptions: this runs inside host calls and on workers.
    asio::error_code ec;
    if (m_settleTimer)
        m_settleTimer->cancel();
    if (m_io->socket.is_open()) {
        m_io->socket.cancel(ec);
        if (ec)
            qCDebug(lcPwt) << "PWT socket cancel failed:" << QString::fromStdString(ec.message());
        m_io->socket.close(ec);
        if (ec)
            qCDebug(lcPwt) << "PWT socket close failed:" << QString::fromStdString(ec.message());
    }
}

// Queues the connect. The generation is checked again in the strand because a Disconnect or a
// newer attempt may have come in between.
void CPwtConnection::StartConnect(uint32_t generation, const asio::ip::tcp::endpoint &endpoint)
{
    auto self = shared_from_this();
    asio::post(m_io->strand, [self, generation, endpoint] {
        if (!self->Current(generation))
            return;
        // async_connect opens a closed socket by itself with the endpoint's protocol, so closing
        // first also covers a change between IPv4 and IPv6.
        self->CloseSocketInStrand();
        {
            // Requests of an earlier connection do not go to this one.
            std::lock_guard<std::mutex> lock(self->m_sendMutex);
            self->m_sendList.clear();
        }
        self->m_io->socket.async_connect(endpoint, asio::bind_executor(self->m_io->strand,
                                                                       [self, generation](const asio::error_code &ec) {
                                                                           self->OnConnect(generation, ec);
                                                                       }));
    });
}

void CPwtConnection::OnConnect(uint32_t generation, const asio::error_code &ec)
{
    if (!Current(generation))
        return;
    if (ec) {
        OnConnectionFailed(generation);
        return;
    }
    if (m_options.linger) {
        asio::error_code e;
        // Linger with a zero timeout makes close drop unsent data and reset the connection instead
        // of shutting it down gracefully.
        m_io->socket.set_option(asio::socket_base::linger(true, 0), e);
        if (e) {
            OnConnectionFailed(generation);
            return;
        }
    }
    SendLogin(generation);
}

void CPwtConnection::SendLogin(uint32_t generation)
{
    pwt::LoginParams params;
    bool scrambled = true;
    {
        std::lock_guard<std::mutex> lock(m_rxMutex);
        // Bytes left from an earlier connection would otherwise be taken for the start of the
        // login reply.
        m_rpos = m_wpos = 0;
        params.user = m_user.toStdString();
        params.password = m_password.toStdString();
        params.sessionCode = m_sessionCode;
        scrambled = m_scrambledLogin;
    }
    params.field44 = m_options.loginField44;
    params.oemCode = m_oemCode.load();
    Outgoing out;
    out.data = pwt::BuildLoginRecord(params, scrambled);
    out.login = true;
    out.generation = generation;
    if (!m_io->socket.is_open())
        return;
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        // The login goes first: nothing else of this connection is queued yet.
        m_sendList.push_front(std::move(out));
    }
    StartNextWrite();
}

// Takes over the record and queues it; nothing tells the caller whether it was sent. If its turn
// comes while the socket is closed, it is dropped with the rest of the queue.
void CPwtConnection::SendRequest(std::vector<uint8_t> record)
{
    if (record.empty() || !m_io)
        return;
    SendObserver observe;
    {
        std::lock_guard<std::mutex> lock(g_resolveMutex);
        observe = g_observe;
    }
    // Runs on the calling thread before the record is queued. Login records do not pass through
    // here, so the observer does not see them.
    if (observe)
        observe(this, record.data(), record.size());
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        Outgoing out;
        out.data = std::move(record);
        // Ties the record to the present connection: a failed write counts against that connection
        // and not a later one.
        out.generation = m_generation.load();
        m_sendList.push_back(std::move(out));
    }
    auto self = shared_from_this();
    asio::post(m_io->strand, [self] { self->StartNextWrite(); });
}

// In the strand: one write at a time, so requests never interleave on the
// wire and the buffer in flight stays alive until its own handler.
void CPwtConnection::StartNextWrite()
{
    std::lock_guard<std::mutex> lock(m_sendMutex);
    if (m_writing || m_sendList.empty())
        return;
    if (!m_io->socket.is_open()) {
        m_sendList.clear();
        return;
    }
    // Moved out of the list so that clearing the list, as Disconnect does, cannot free the bytes
    // being written.
    m_inFlight = std::move(m_sendList.front());
    m_sendList.pop_front();
    m_writing = true;
    auto self = shared_from_this();
    asio::async_write(m_io->socket, asio::buffer(m_inFlight.data),
                      asio::bind_executor(m_io->strand, [self](const asio::error_code &ec, size_t) {
                          self->OnWrite(ec);
                      }));
}

void CPwtConnection::OnWrite(const asio::error_code &ec)
{
    bool login = false;
    uint32_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        login = m_inFlight.login;
        generation = m_inFlight.generation;
        m_inFlight = Outgoing();
        m_writing = false;
    }
    if (Current(generation)) {
        if (ec) {
            OnConnectionFailed(generation);
            return;
        }
        // The login write starts the reading, which then keeps itself going; other writes must not
        // start a second read.
        if (login && m_io->socket.is_open())
            StartRead(generation, pwt::kHeaderSize);
    }
    // Reached for a stale write too. Its handler has just cleared m_writing, which may have been
    // holding back the login of the new connection.
    StartNextWrite();
}

// Posts one read behind the bytes already held. With 65536 bytes of buffer, m_rpos 40000 and
// m_wpos 40100, 25436 are free, less than half a chunk; the 100 unread bytes move to the front and
// 65436 become free without growing. Moving or growing is possible because no other read is
// pending at this point.
void CPwtConnection::StartRead(uint32_t generation, size_t atLeast)
{
    // At least half a chunk of room: the few bytes of a cut record kept in
    // front do not make the buffer grow at each read.
    if (m_rx.size() - m_wpos < kReadChunk / 2) {
        if (m_rpos > 0) {
            std::memmove(m_rx.data(), m_rx.data() + m_rpos, m_wpos - m_rpos);
            m_wpos -= m_rpos;
            m_rpos = 0;
        }
        if (m_rx.size() - m_wpos < kReadChunk / 2)
            m_rx.resize(m_wpos + kReadChunk);
    }
    auto self = shared_from_this();
    auto buffer = asio::buffer(m_rx.data() + m_wpos, m_rx.size() - m_wpos);
    // The minimum also picks the handler: a whole header is awaited for the login reply, while 1
    // means the ordinary receive loop.
    if (atLeast > 1) {
        asio::async_read(m_io->socket, buffer, asio::transfer_at_least(atLeast),
                         asio::bind_executor(m_io->strand, [self, generation](const asio::error_code &ec, size_t n) {
                             self->OnLoginReply(generation, ec, n);
                         }));
    } else {
        m_io->socket.async_read_some(buffer, asio::bind_executor(m_io->strand, [self, generation](
                                                                                   const asio::error_code &ec, size_t n) {
                                         self->OnRead(generation, ec, n);
                                     }));
    }
}

// Decides between three outcomes: accepted, refused but worth a second login in the other form, or
// failed. The decision is made under m_rxMutex and acted on after its release, as ConnectAgain and
// OnConnectionFailed take that mutex themselves.
void CPwtConnection::OnLoginReply(uint32_t generation, const asio::error_code &ec, size_t bytes)
{
    if (!Current(generation))
        return;
    if (ec || bytes == 0) {
        OnConnectionFailed(generation);
        return;
    }
    bool accepted = false;
    bool retry = false;
    bool failed = false;
    {
        std::lock_guard<std::mutex> lock(m_rxMutex);
        // Checked again under the lock, since a Disconnect may have run after the first test.
        if (!Current(generation) || m_state.load() == kClosed) {
            m_rpos = m_wpos = 0;
            return;
        }
        m_wpos += bytes;
        const uint8_t *record = m_rx.data() + m_rpos;
        const uint8_t marker = record[73];
        accepted = CheckLoginReplyLocked(record);
        // The read may have brought more than the header; what follows the reply stays in the
        // buffer as the first records.
        m_rpos += pwt::kHeaderSize;
        if (accepted && m_settleTimer) {
            // Records that came with the reply wait in the buffer for the timer.
        } else if (accepted) {
            // Records that came with the reply are handled at once.
            failed = ParseReceivedLocked();
        } else if (m_scrambledLogin && marker != pwt::kScrambledMarker) {
            // A scrambled login was refused by a reply without the scrambled marker, so the login
            // is repeated unscrambled. As the flag is now false, a second refusal cannot come back
            // here and ends as a failure.
            m_scrambledLogin = false;
            m_state.store(kInitial);
            retry = true;
        }
    }
    if (failed || (!accepted && !retry)) {
        OnConnectionFailed(generation);
        return;
    }
    if (retry) {
        ConnectAgain(true);
        return;
    }
    if (m_settleTimer) {
        auto self = shared_from_this();
        m_settleTimer->expires_after(std::chrono::milliseconds(m_options.loginSettleMs));
        m_settleTimer->async_wait(asio::bind_executor(m_io->strand, [self, generation](const asio::error_code &ec) {
            // Closing the socket cancels the timer, but a handler already queued by then still
            // gets no error; the generation test catches that one.
            if (!ec && self->Current(generation))
                self->StartReceiving(generation);
        }));
        return;
    }
    if (m_io->socket.is_open())
        StartRead(generation, 1);
}

// Ends the settling time. The state leaves kConnecting before the records that waited in the
// buffer are parsed, and only then does the receive loop start.
void CPwtConnection::StartReceiving(uint32_t generation)
{
    bool failed = false;
    {
        std::lock_guard<std::mutex> lock(m_rxMutex);
        if (!Current(generation) || m_state.load() == kClosed)
            return;
        OnLoginSettled();
        m_state.store(m_options.stateAfterLogin);
        failed = ParseReceivedLocked();
    }
    if (failed) {
        OnConnectionFailed(generation);
        return;
    }
    if (m_io->socket.is_open())
        StartRead(generation, 1);
}

bool CPwtConnection::CheckLoginReplyLocked(const uint8_t *record)
{
    const pwt::LoginReply reply = pwt::ParseLoginReply(record);
    m_loggedIn.store(reply.accepted);
    if (!reply.accepted)
        return false;
    TouchActivity();
    // With a settle timer the session still counts as connecting, so a repeated Connect is treated
    // as active but gets no connected notice yet.
    m_state.store(m_settleTimer ? int(kConnecting) : m_options.stateAfterLogin);
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        // Stored before the hook and the notification, because NotifyLocked fills its message from
        // m_loginInfo.
        m_loginInfo = reply.info;
    }
    OnLoggedIn(record, reply);
    if (m_options.notifyConnected)
        NotifyLocked(1, reply.infoPresent);
    return true;
}

void CPwtConnection::OnRead(uint32_t generation, const asio::error_code &ec, size_t bytes)
{
    if (!Current(generation))
        return;
    if (ec || bytes == 0) {
        // OnEndOfStream may take over an orderly close by the peer; returning true ends the loop
        // with no failure reported.
        if (ec == asio::error::eof && OnEndOfStream())
            return;
        OnConnectionFailed(generation);
        return;
    }
    bool failed = false;
    {
        std::lock_guard<std::mutex> lock(m_rxMutex);
        if (m_state.load() == kClosed || !Current(generation)) {
            m_rpos = m_wpos = 0;
            return;
        }
        m_wpos += bytes;
        failed = ParseReceivedLocked();
    }
    // Handling the records may have left the socket closed. closedSocketEndsLoop makes that a
    // quiet end; otherwise it is treated as a lost connection.
    if (!failed && !m_io->socket.is_open() && m_options.closedSocketEndsLoop)
        return;
    if (failed || !m_io->socket.is_open()) {
        OnConnectionFailed(generation);
        return;
    }
    StartRead(generation, 1);
}

// Returns true on failure, not on success. Of 300 bytes held with 200 consumed, the last 100 stay
// as the start of a cut record and the next read appends to them.
bool CPwtConnection::ParseReceivedLocked()
{
    const PwtCutResult cut = CutPwtRecords(m_rx.data() + m_rpos, m_wpos - m_rpos, *this);
    m_rpos += cut.consumed;
    // With everything consumed, both positions go back to the front and the next read has the
    // whole buffer.
    if (m_rpos == m_wpos)
        m_rpos = m_wpos = 0;
    return cut.failed;
}

// Parses the caller's bytes directly, leaving m_rx, its positions and the generation untouched.
PwtCutResult CPwtConnection::ParseBytes(uint8_t *data, size_t size)
{
    std::lock_guard<std::mutex> lock(m_rxMutex);
    return CutPwtRecords(data, size, *this);
}

// Common end of an attempt or session that broke down; a stale generation changes nothing.
void CPwtConnection::OnConnectionFailed(uint32_t generation)
{
    std::lock_guard<std::mutex> lock(m_rxMutex);
    if (!Current(generation))
        return;
    {
        std::lock_guard<std::mutex> send(m_sendMutex);
        m_sendList.clear();
        // The next Connect starts with the scrambled form again, even if this session had fallen
        // back.
        m_scrambledLogin = true;
    }
    // A drop that Disconnect already reported is not reported again.
    const bool wasClosed = m_state.load() == kClosed;
    // Worked out before the state and pending flags are cleared below. With failureClosesState, a
    // second failure of the same generation finds kClosed and is not reported twice.
    const bool report = m_notifyOnDrop && !wasClosed && ReportsDrop();
    if (m_options.failureClosesState)
        m_state.store(kClosed);
    m_loggedIn.store(false);
    ClearPendingFlags();
    if (report) {
        OnDropped();
        NotifyLocked(2, false);
    }
}

void CPwtConnection::Disconnect(bool notify)
{
    std::lock_guard<std::mutex> lock(m_rxMutex);
    DisconnectLocked(notify, true);
}

// Silent variant that leaves the socket alone. It thereby needs no shared_from_this, which throws
// once the last shared owner is gone.
void CPwtConnection::ShutDown()
{
    std::lock_guard<std::mutex> lock(m_rxMutex);
    DisconnectLocked(false, false);
}

void CPwtConnection::DisconnectLocked(bool notify, bool closeSocket)
{
    qCDebug(lcPwt).noquote() << m_options.disconnectText;
    // Also decides whether a later failure may be reported, until a connect with
    // connectArmsDropNotify sets it again.
    m_notifyOnDrop = notify;
    m_state.store(kClosed);
    m_loggedIn.store(false);
    ClearPendingFlags();
    {
        std::lock_guard<std::mutex> send(m_sendMutex);
        m_scrambledLogin = true;
        m_sendList.clear();
    }
    // Handlers of the connection closed here end silently.
    ++m_generation;
    if (closeSocket && m_io) {
        auto self = shared_from_this();
        // The close is just queued, so the socket may still be open when Disconnect returns.
        asio::post(m_io->strand, [self] { self->CloseSocketInStrand(); });
    }
    if (notify) {
        OnDropped();
        NotifyLocked(2, false);
    }
}

// Calls the owner with m_rxMutex held by the caller. The message lives on this stack frame, so the
// owner must not keep its address. m_infoMutex is released before the call, which lets the owner
// ask for the login info.
void CPwtConnection::NotifyLocked(int code, bool present)
{
    if (!m_owner)
        return;
    _PDINOTIFYMSG msg;
    if (code == 1) {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        pwt::FillConnectedNotify(msg, m_loginInfo, present);
    } else {
        msg.code = code;
    }
    m_owner->NotifyMessage(&msg);
}

void CPwtConnection::NotifyWordLocked(int code, intptr_t word)
{
    if (!m_owner)
        return;
    _PDINOTIFYMSG msg;
    msg.code = code;
    msg.payload = word;
    m_owner->NotifyMessage(&msg);
}

bool CPwtConnection::IsScrambledLogin()
{
    return m_scrambledLogin.load();
}

void CPwtConnection::SetScrambledLogin(bool scrambled)
{
    m_scrambledLogin.store(scrambled);
}

// Waits for the scaled time: at 10 ms per second, 5 means 50 ms.
bool CPwtConnection::WaitReply(int seconds)
{
    if (m_reply.Wait(QDeadlineTimer(qint64(ScaledMs(seconds))))) {
        return true;
    }
    // The event is set on a timeout too, so the return value, not the state of m_reply, tells
    // whether a reply came.
    m_reply.Set();
    return false;
}

} // namespace devport3
