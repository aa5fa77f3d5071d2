// The DVR connection: sockets and the three framings' send and receive.
#include "vrk_ra.h"

#include "dl_common.h"
#include "p2p_client.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

namespace qelint {

namespace {

// Carries one DVR connection: it opens the TCP socket, sends and receives frames in three layouts,
// and lets another thread close the socket during a transfer. Transfers borrow the socket through
// vrk_ra_socket_hold, which counts its users; a close shuts the socket down at once, but the
// descriptor is released when the last user leaves. vrk_ra_send and vrk_ra_recv choose the layout
// from the connection's flags, and big-endian traffic goes through the peer-to-peer client when
// there is one. Frames read from the socket lie in one shared buffer, so a returned pointer holds
// until the next receive. The login must be set before the socket is opened.
const char *const kClientTypes[] = {"", "watch", "search", "setup", "backup"};

// Longer text is cut to 255 characters plus the terminator, and null becomes an empty string.
void copyText(char (&field)[256], const char *text) { snprintf(field, sizeof field, "%s", text ? text : ""); }

// The socket for one transfer, kept open until released; -1 when there is none.
int acquire(vrk_ra *ra)
{
    std::lock_guard<std::mutex> lock(*ra->sock_lock);
    // A pending close turns new users away, so the count can only fall from here and the close is
    // sure to happen once the present transfers end.
    if (ra->sock < 0 || ra->sock_close_pending)
        return -1;
    ++ra->sock_busy;
    return ra->sock;
}

void release(vrk_ra *ra)
{
    std::lock_guard<std::mutex> lock(*ra->sock_lock);
    // The last user carries out the close that vrk_ra_close_socket had to put off.
    if (--ra->sock_busy == 0 && ra->sock_close_pending) {
        ::close(ra->sock);
        ra->sock = -1;
        ra->sock_close_pending = 0;
    }
}

bool closing(vrk_ra *ra)
{
    std::lock_guard<std::mutex> lock(*ra->sock_lock);
    return ra->sock_close_pending != 0;
}

// Reading SO_ERROR also clears it, so an error is reported once and the caller has to keep it. 0
// means none.
int pendingError(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

// Sends header and body in one call.
int sendTwo(vrk_ra *ra, const void *head, size_t headLength, const void *body, size_t bodyLength)
{
    const vrk_ra_socket_hold s(ra);
    if (s.fd < 0) {
        // The host closed the socket under the worker: a send error, as a
        // send on a closed socket gives, not the last success.
        ++ra->failures;
        vrk_ra_set_reason(ra, kReasonSend);
        return -1;
    }
    if (pendingError(s.fd) != 0)
        return -1;
    // Gathering both parts avoids copying the body behind the header. The casts are needed because
    // iovec has no const form; sendmsg only reads the data.
    iovec parts[2] = {{const_cast<void *>(head), headLength}, {const_cast<void *>(body), bodyLength}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = bodyLength ? 2 : 1;
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and by
    // default end the process.
    const ssize_t sent = sendmsg(s.fd, &message, MSG_NOSIGNAL);
    const size_t total = headLength + bodyLength;
    if (sent < 0) {
        ++ra->failures;
        ra->os_error = errno;
        vrk_ra_set_reason(ra, kReasonSend);
        return int(sent);
    }
    // The rest is not sent later. The DVR has then seen part of a frame, so the caller gets a
    // failure rather than a byte count.
    if (size_t(sent) != total) {
        ++ra->failures;
        vrk_ra_set_reason(ra, kReasonShortSend);
        return -1;
    }
    ++ra->sends;
    ra->bytes_sent += double(total);
    return int(total);
}

// Makes room for a frame of `frame` bytes; the old buffer stays when that fails.
bool grow(vrk_ra *ra, uint64_t frame, uint64_t slack, size_t keep)
{
    // Sizes here include the header. The buffer does not shrink, and the first `keep` bytes,
    // already received, move along to the new one.
    if (frame <= ra->recv_size)
        return true;
    if (frame > kMaxFrameBytes)
        return false;
    const uint64_t size = frame + slack;
    auto *bigger = static_cast<uint8_t *>(malloc(size_t(size)));
    if (!bigger)
        return false;
    memcpy(bigger, ra->recv_buffer, keep);
    free(ra->recv_buffer);
    ra->recv_buffer = bigger;
    ra->recv_size = size;
    return true;
}

// A header whose length no DVR frame has: nothing was allocated, the
// stream is out of step with its framing.
void oversize(vrk_ra *ra)
{
    // No system call failed, so an old errno value must not be left to explain this.
    ra->os_error = 0;
    vrk_ra_set_reason(ra, kReasonMagic);
}

bool ensureBuffer(vrk_ra *ra)
{
    // vrk_ra_recv_frame reads a whole DVRS header before it checks any size, so the buffer must
    // hold at least that much, even for the shorter framings.
    if (ra->recv_buffer && ra->recv_size >= kDvrsHeader)
        return true;
    auto *buffer = static_cast<uint8_t *>(malloc(kFirstRecvBuffer));
    if (!buffer)
        return false;
    free(ra->recv_buffer);
    ra->recv_buffer = buffer;
    ra->recv_size = kFirstRecvBuffer;
    return true;
}

// Until the read-ahead holds `need` bytes: compacts and grows the buffer as
// needed and receives as much as the socket has. false when the socket
// failed (or the buffer could not grow: *growFailed).
bool fillAhead(vrk_ra *ra, int fd, uint64_t need, int *socketError, bool *growFailed)
{
    // Unread bytes lie between ahead_start and ahead_end. With 100 and 130 there are 30; if 200
    // are needed, those 30 move to the front and receiving goes on behind them.
    uint64_t have = ra->ahead_end - ra->ahead_start;
    if (have >= need)
        return true;
    if (ra->ahead_start) {
        memmove(ra->recv_buffer, ra->recv_buffer + ra->ahead_start, size_t(have));
        ra->ahead_start = 0;
        ra->ahead_end = uint32_t(have);
    }
    // `need` already counts the header, so taking it off the slack leaves a buffer of body length
    // plus kGrowSlackLe.
    if (need > ra->recv_size && !grow(ra, need, kGrowSlackLe - kFrameHeader, size_t(have))) {
        *growFailed = true;
        return false;
    }
    while (have < need) {
        const int error = pendingError(fd);
        if (error != 0) {
            *socketError = error;
            return false;
        }
        // Asks for all the free room, not just what is missing, so one call may bring in several
        // small frames. The surplus waits for later receives.
        const ssize_t n = recv(fd, ra->recv_buffer + have, size_t(ra->recv_size - have), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 means that the peer closed the connection, which counts as a failure because the frame
        // is incomplete.
        if (n <= 0)
            return false;
        have += uint64_t(n);
        // Updated after each piece, so what has arrived stays accounted for if a later receive
        // fails.
        ra->ahead_end = uint32_t(have);
    }
    return true;
}

// The read-ahead form of recvFrame8: it fills up to a header, checks it, then fills up to the
// whole frame and returns a pointer into the buffer.
uint8_t *recvFrame8Ahead(vrk_ra *ra, bool bigEndian)
{
    const vrk_ra_socket_hold s(ra);
    int socketError = 0;
    bool growFailed = false;
    if (s.fd < 0 || !fillAhead(ra, s.fd, kFrameHeader, &socketError, &growFailed)) {
        ++ra->failures;
        ra->os_error = errno;
        vrk_ra_set_reason(ra, kReasonRecvHeader, nullptr, socketError);
        return nullptr;
    }
    vrk_hdr h;
    // Copied out because a frame can start at any offset, where a vrk_hdr pointer might be
    // misaligned, and because the next fill may move the buffer.
    memcpy(&h, ra->recv_buffer + ra->ahead_start, sizeof h);
    if (bigEndian) {
        h.magic = ntohs(h.magic);
        h.cmd = ntohs(h.cmd);
        h.len = ntohl(h.len);
    }
    if (h.magic != (bigEndian ? kMagicBe : kMagicLe)) {
        // Steps over the bad header, as the plain path does by having read it; otherwise the next
        // call would meet the same bytes again.
        ra->ahead_start += kFrameHeader;
        ++ra->failures;
        ra->os_error = errno;
        vrk_ra_set_reason(ra, kReasonMagic);
        return nullptr;
    }
    const int32_t length = int32_t(h.len);
    // A length field of 0x80000000 or more turns negative here and is reported as a body error
    // with that number as detail. One that is merely too large is reported like a bad magic.
    if (length < 0 || uint64_t(length) + kFrameHeader > kMaxFrameBytes) {
        ra->ahead_start += kFrameHeader;
        ++ra->failures;
        if (length < 0)
            vrk_ra_set_reason(ra, kReasonRecvBody, nullptr, length);
        else
            oversize(ra);
        return nullptr;
    }
    if (!fillAhead(ra, s.fd, uint64_t(length) + kFrameHeader, &socketError, &growFailed)) {
        if (growFailed) {
            vrk_ra_set_reason(ra, kReasonGrow);
            return nullptr;
        }
        ra->os_error = errno;
        vrk_ra_set_reason(ra, kReasonRecvBody, nullptr, length);
        ++ra->failures;
        return nullptr;
    }
    // The frame stays where it is until the next receive.
    uint8_t *frame = ra->recv_buffer + ra->ahead_start;
    // Puts the header back in host order, so callers read the same fields whichever byte order was
    // on the wire.
    memcpy(frame, &h, sizeof h);
    ra->ahead_start += uint32_t(kFrameHeader + length);
    // With nothing left unread, the next fill can start at the front without moving anything. The
    // frame's bytes are not touched by this.
    if (ra->ahead_start == ra->ahead_end)
        ra->ahead_start = ra->ahead_end = 0;
    ++ra->recvs;
    ra->bytes_received += double(kFrameHeader + uint64_t(uint32_t(length)));
    return frame;
}

uint8_t *recvFrame8(vrk_ra *ra, bool bigEndian)
{
    if (!ensureBuffer(ra)) {
        vrk_ra_set_reason(ra, kReasonGrow);
        return nullptr;
    }
    // Switching read-ahead off does not drop what was already read. The leftover bytes are used up
    // first, since reading past them would lose the start of a frame.
    if (ra->read_ahead || ra->ahead_end > ra->ahead_start)
        return recvFrame8Ahead(ra, bigEndian);
    ra->ahead_start = ra->ahead_end = 0;
    const vrk_ra_socket_hold s(ra);
    int socketError = 0;
    // Reads exactly the header, so nothing of the following frame leaves the socket.
    if (s.fd < 0 || vrk_ra_recv_exact(s.fd, kFrameHeader, ra->recv_buffer, &socketError) != kFrameHeader) {
        ++ra->failures;
        ra->os_error = errno;
        vrk_ra_set_reason(ra, kReasonRecvHeader, nullptr, socketError);
        return nullptr;
    }
    auto *h = reinterpret_cast<vrk_hdr *>(ra->recv_buffer);
    if (bigEndian) {
        h->magic = ntohs(h->magic);
        h->cmd = ntohs(h->cmd);
        h->len = ntohl(h->len);
    }
    if (h->magic != (bigEndian ? kMagicBe : kMagicLe)) {
        ++ra->failures;
        ra->os_error = errno;
        vrk_ra_set_reason(ra, kReasonMagic);
        return nullptr;
    }
    const int32_t length = int32_t(h->len);
    if (length > 0 && uint64_t(length) + kFrameHeader > kMaxFrameBytes) {
        ++ra->failures;
        oversize(ra);
        return nullptr;
    }
    // Growing may replace the buffer, so the header just received is carried over. An empty body
    // needs no room beyond what ensureBuffer gave.
    if (length > 0 && !grow(ra, uint64_t(length) + kFrameHeader, kGrowSlackLe - kFrameHeader, kFrameHeader)) {
        vrk_ra_set_reason(ra, kReasonGrow);
        return nullptr;
    }
    h = reinterpret_cast<vrk_hdr *>(ra->recv_buffer);
    // A negative length fails without reading. For an empty body the call returns 0, which equals
    // the length, so the frame is complete.
    if (length < 0 || vrk_ra_recv_exact(s.fd, length, ra->recv_buffer + kFrameHeader, &socketError) != length) {
        ra->os_error = errno;
        vrk_ra_set_reason(ra, kReasonRecvBody, nullptr, length);
        ++ra->failures;
        return nullptr;
    }
    ++ra->recvs;
    ra->bytes_received += double(kFrameHeader + uint64_t(uint32_t(length)));
    return ra->recv_buffer;
}

} // namespace

vrk_ra_socket_hold::vrk_ra_socket_hold(vrk_ra *r) : ra(r), fd(acquire(r)) {}

// acquire counts a user only when it returns a descriptor, so a hold without one must not release.
vrk_ra_socket_hold::~vrk_ra_socket_hold()
{
    if (fd >= 0)
        release(ra);
}

// Returns null when memory runs out. The struct comes from calloc, so fields not set below start
// at zero; the mutex needs a constructor and is therefore allocated apart.
vrk_ra *vrk_ra_new(int kind, int client_id)
{
    auto *ra = static_cast<vrk_ra *>(calloc(1, sizeof(vrk_ra)));
    if (!ra)
        return nullptr;
    ra->sock_lock = new (std::nothrow) std::mutex;
    if (!ra->sock_lock) {
        free(ra);
        return nullptr;
    }
    // 0 is a valid descriptor, so the zeroed field would pass for an open socket.
    ra->sock = -1;
    // Kinds 1 to 4 index the table, so 2 gives "search"; any other kind gets an empty text.
    copyText(ra->client_type, kind >= 1 && kind <= 4 ? kClientTypes[kind] : "");
    ra->kind = kind;
    ra->client_id = client_id;
    ra->generation = 1;
    ra->time_sync = 1;
    for (int i = 0; i < 32; ++i)
        ra->audio_links[i] = i;
    ra->validity = kVrkRaValidity;
    return ra;
}

bool vrk_ra_valid(const vrk_ra *ra) { return dl_valid(ra, kVrkRaValidity); }

// Frees the lock and the receive buffer and does not wait for users of the socket, so all
// transfers must have ended and frames returned from the buffer must no longer be used.
void vrk_ra_delete(vrk_ra *ra)
{
    if (!vrk_ra_valid(ra))
        return;
    delete ra->p2p;
    ra->p2p = nullptr;
    {
        std::lock_guard<std::mutex> lock(*ra->sock_lock);
        if (ra->sock >= 0)
            ::close(ra->sock);
        ra->sock = -1;
    }
    free(ra->recv_buffer);
    delete ra->sock_lock;
    memset(ra, 0, sizeof *ra);
    free(ra);
}

// Just stores copies; nothing is connected or sent. vrk_ra_open_socket reads the host, the port
// and the timeout, which is in seconds.
int vrk_ra_set_login(vrk_ra *ra, const char *host, int port, const char *user, const char *password,
                     int connect_timeout)
{
    if (!vrk_ra_valid(ra) || !host || !user || !password)
        return -1;
    copyText(ra->host, host);
    copyText(ra->user, user);
    copyText(ra->password, password);
    ra->port = port;
    ra->connect_timeout = connect_timeout;
    return 0;
}

int vrk_ra_set_p2p(vrk_ra *ra, const char *host, int port, const char *path)
{
    if (!vrk_ra_valid(ra) || !host || !path)
        return -1;
    copyText(ra->p2p_host, host);
    ra->p2p_port = port;
    copyText(ra->p2p_path, path);
    return 0;
}

// Holds the latest reason only. Leaving out the text clears the previous one, so code, text and
// detail belong together.
void vrk_ra_set_reason(vrk_ra *ra, int code, const char *text, int detail)
{
    ra->reason = code;
    copyText(ra->reason_text, text);
    ra->reason_detail = detail;
}

// Takes over the descriptor in either case: it becomes the connection's socket or is closed here,
// so the caller must not close it.
void vrk_ra_adopt_socket(vrk_ra *ra, int sock)
{
    vrk_ra_close_socket(ra);
    std::lock_guard<std::mutex> lock(*ra->sock_lock);
    if (ra->sock >= 0) {  // still in use elsewhere: closed when it is left
        ::close(sock);
        return;
    }
    ra->sock = sock;
    // Unread bytes belong to the old stream and would be taken for the first frame of the new one.
    ra->ahead_start = ra->ahead_end = 0;
}

void vrk_ra_set_read_ahead(vrk_ra *ra, bool on)
{
    if (vrk_ra_valid(ra))
        ra->read_ahead = on ? 1 : 0;
}

bool vrk_ra_has_socket(vrk_ra *ra)
{
    std::lock_guard<std::mutex> lock(*ra->sock_lock);
    return ra->sock >= 0 && !ra->sock_close_pending;
}

// Returns count when everything arrived, 0 when count is zero or less, and -1 otherwise.
// socket_error is written only for an error already pending on the socket, so callers set it to 0
// beforehand.
int vrk_ra_recv_exact(int sock, int count, void *destination, int *socket_error)
{
    const int error = pendingError(sock);
    if (error != 0) {
        if (socket_error)
            *socket_error = error;
        return -1;
    }
    if (count <= 0)
        return 0;
    auto *out = static_cast<uint8_t *>(destination);
    int have = 0;
    // TCP may deliver in pieces: for a count of 32, one receive may bring 20 bytes and the next
    // the other 12.
    while (have < count) {
        const ssize_t n = recv(sock, out + have, size_t(count - have), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        have += int(n);
    }
    return count;
}

// Connects in non-blocking mode so that the wait can be limited and interrupted. A timeout of 0 or
// less sets no limit. With a null ra, a close from another thread is not looked for.
int vrk_ra_connect_tcp(vrk_ra *ra, const sockaddr *address, socklen_t length, int sock, int timeout_s)
{
    const int flags = fcntl(sock, F_GETFL, 0);
    fcntl(sock, F_SETFL, flags | O_NONBLOCK);
    if (::connect(sock, address, length) == 0) {
        fcntl(sock, F_SETFL, flags);
        return 0;
    }
    if (errno != EINPROGRESS && errno != EWOULDBLOCK)
        return -1;
    // Waited in short slices so that a close from another thread ends it.
    const int64_t deadline = dl_clock().ticksMs() + int64_t(timeout_s) * 1000;
    int result = -1;
    for (;;) {
        if (ra && closing(ra))
            break;
        // At most 100 ms pass before a close is noticed. Near the deadline the slice shrinks, so
        // with 30 ms left it waits 30.
        int64_t slice = 100;
        if (timeout_s > 0) {
            const int64_t left = deadline - dl_clock().ticksMs();
            if (left <= 0)
                break;
            if (left < slice)
                slice = left;
        }
        pollfd p{sock, POLLIN | POLLOUT, 0};
        const auto real = dl_clock().realPause(slice);
        // Rounds up: 1500 becomes 2, and 1 becomes 1 rather than 0, which would make poll return
        // at once and the loop spin.
        const int ready = poll(&p, 1, int((real.count() + 999) / 1000));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0) {
            // A refused connection also makes the socket ready, so readiness alone does not mean
            // connected; the pending error tells the two apart.
            const int error = pendingError(sock);
            if (error == 0)
                result = 0;
            else
                errno = error;
            break;
        }
    }
    if (result != 0 && errno == 0)
        errno = ETIMEDOUT;
    fcntl(sock, F_SETFL, flags);
    return result;
}

// Resolves the host, prepares a socket of the matching family and connects it. On failure no
// socket is left open and the reason says which step failed.
int vrk_ra_open_socket(vrk_ra *ra)
{
    if (!vrk_ra_valid(ra))
        return -1;
    vrk_ra_close_socket(ra);
    int sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (sock < 0) {
        vrk_ra_set_reason(ra, kReasonSocket, strerror(errno));
        return -1;
    }
    char port[16];
    snprintf(port, sizeof port, "%d", ra->port);
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *found = nullptr;
    if (getaddrinfo(ra->host, port, &hints, &found) != 0 || !found) {
        ::close(sock);
        vrk_ra_set_reason(ra, kReasonAddress);
        return -1;
    }
    const addrinfo *pick = nullptr;
    // The first IPv4 or IPv6 entry decides the family, in the order the resolver returned them.
    for (const addrinfo *a = found; a && !pick; a = a->ai_next)
        if (a->ai_family == AF_INET || a->ai_family == AF_INET6)
            pick = a;
    sockaddr_storage address{};
    socklen_t addressLength = 0;
    const bool v6 = pick && pick->ai_family == AF_INET6;
    // The socket made above is IPv4 and cannot connect to an IPv6 address, so it is replaced.
    if (v6) {
        ::close(sock);
        sock = socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
        if (sock < 0) {
            freeaddrinfo(found);
            vrk_ra_set_reason(ra, kReasonSocket, strerror(errno));
            return -1;
        }
        sockaddr_in6 a6{};
        a6.sin6_family = AF_INET6;
        a6.sin6_port = htons(uint16_t(ra->port));
        a6.sin6_addr = reinterpret_cast<const sockaddr_in6 *>(pick->ai_addr)->sin6_addr;
        memcpy(&address, &a6, sizeof a6);
        addressLength = sizeof a6;
    }
    freeaddrinfo(found);
    const int size = 65536;
    // Set before connecting, because TCP settles its window scaling during the handshake.
    setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (!v6) {
        addrinfo v4hints{};
        v4hints.ai_family = AF_INET;
        v4hints.ai_socktype = SOCK_STREAM;
        addrinfo *v4 = nullptr;
        if (getaddrinfo(ra->host, nullptr, &v4hints, &v4) != 0 || !v4) {
            ::close(sock);
            vrk_ra_set_reason(ra, kReasonHostLookup, ra->host);
            return -1;
        }
        sockaddr_in a4 = *reinterpret_cast<const sockaddr_in *>(v4->ai_addr);
        freeaddrinfo(v4);
        // The IPv4 lookup was made without a service, so its result carries no port yet.
        a4.sin_port = htons(uint16_t(ra->port));
        memcpy(&address, &a4, sizeof a4);
        addressLength = sizeof a4;
    }
    // The socket is the connection's while it connects, so a close from
    // another thread can cut the wait short.
    vrk_ra_adopt_socket(ra, sock);
    const vrk_ra_socket_hold s(ra);
    // Another thread may have closed the socket since it was adopted; the hold then has no
    // descriptor, and no connect is tried.
    if (s.fd != sock ||
        vrk_ra_connect_tcp(ra, reinterpret_cast<const sockaddr *>(&address), addressLength, sock,
                           ra->connect_timeout) != 0) {
        ra->os_error = errno;
        vrk_ra_set_reason(ra, kReasonAddress);
        // The hold is still in force here, so this marks the close as pending and the descriptor
        // goes when `s` ends.
        vrk_ra_close_socket(ra);
        return -1;
    }
    const int one = 1;
    // Sends small commands at once instead of letting TCP hold them back to join them with later
    // data.
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return 0;
}

// May be called repeatedly and from any thread; a second call finds the socket gone or already
// pending.
int vrk_ra_close_socket(vrk_ra *ra)
{
    if (!vrk_ra_valid(ra))
        return 0;
    {
        std::lock_guard<std::mutex> lock(*ra->sock_lock);
        if (ra->sock >= 0 && !ra->sock_close_pending) {
            // Shut down first: a receive blocked on another thread returns at once.
            shutdown(ra->sock, SHUT_RDWR);
            // With a worker inside recv the count is 1: the shutdown wakes it, and its release
            // closes the descriptor. Closing here instead could let the system give the same
            // number to another file while the worker still uses it.
            if (ra->sock_busy > 0) {
                ra->sock_close_pending = 1;
            } else {
                ::close(ra->sock);
                ra->sock = -1;
            }
        }
        // Cleared under the lock: the host's stop and the worker may both close.
        ra->logged_in = 0;
    }
    return 0;
}

int vrk_ra_close(vrk_ra *ra)
{
    if (!vrk_ra_valid(ra))
        return 0;
    {
        std::lock_guard<std::mutex> lock(*ra->sock_lock);
        // Runs with sock_lock held, and that mutex is not recursive, so ClosePeer must not call
        // back into anything here that takes it.
        if (ra->p2p)
            ra->p2p->ClosePeer(0);
    }
    vrk_ra_close_socket(ra);
    return 0;
}

// Sends the frame as it lies in memory, header in host order. Its len field sets how much is read,
// so the caller's memory must hold the header plus that many bytes.
int vrk_ra_send_frame(vrk_ra *ra, const void *frame)
{
    if (!vrk_ra_valid(ra) || !frame)
        return -1;
    vrk_hdr h;
    memcpy(&h, frame, sizeof h);
    return sendTwo(ra, frame, kFrameHeader, static_cast<const uint8_t *>(frame) + kFrameHeader, h.len);
}

int vrk_ra_send_frame_be(vrk_ra *ra, const void *frame)
{
    if (!vrk_ra_valid(ra) || !frame)
        return -1;
    vrk_hdr h;
    memcpy(&h, frame, sizeof h);
    // Converts a copy of the header and leaves the caller's frame as it was: a len of 16 goes out
    // as 00 00 00 10. The body is sent untouched.
    const vrk_hdr wire{htons(h.magic), htons(h.cmd), htonl(h.len)};
    return sendTwo(ra, &wire, kFrameHeader, static_cast<const uint8_t *>(frame) + kFrameHeader, h.len);
}

int vrk_ra_send_dvrs(vrk_ra *ra, const void *frame)
{
    if (!vrk_ra_valid(ra) || !frame)
        return -1;
    vrk_dvrs_hdr h;
    memcpy(&h, frame, sizeof h);
    // total counts the header too, so a smaller value cannot describe a frame.
    if (h.total < kDvrsHeader)
        return -1;
    const vrk_ra_socket_hold s(ra);
    const ssize_t sent = s.fd < 0 ? -1 : send(s.fd, frame, h.total, MSG_NOSIGNAL);
    // A missing socket, a failed send and a short one all end here. Unlike the other two framings,
    // this one sets no reason.
    if (sent != ssize_t(h.total)) {
        ++ra->failures;
        return -1;
    }
    ++ra->sends;
    ra->bytes_sent += double(h.total);
    return int(sent);
}

uint8_t *vrk_ra_recv_frame_le(vrk_ra *ra) { return vrk_ra_valid(ra) ? recvFrame8(ra, false) : nullptr; }

uint8_t *vrk_ra_recv_frame_be(vrk_ra *ra) { return vrk_ra_valid(ra) ? recvFrame8(ra, true) : nullptr; }

// Receives a DVRS frame: the fixed header, a check for its marker text, then the rest by the
// header's total. Failures are counted but set no reason.
uint8_t *vrk_ra_recv_frame(vrk_ra *ra)
{
    if (!vrk_ra_valid(ra) || !ensureBuffer(ra))
        return nullptr;
    const vrk_ra_socket_hold s(ra);
    int socketError = 0;
    if (s.fd < 0 || vrk_ra_recv_exact(s.fd, kDvrsHeader, ra->recv_buffer, &socketError) != kDvrsHeader) {
        ++ra->failures;
        return nullptr;
    }
    // Looked for within the header only.
    if (!memmem(ra->recv_buffer, kDvrsHeader, "DVRS PACKET", 11)) {
        ++ra->failures;
        return nullptr;
    }
    vrk_dvrs_hdr h;
    memcpy(&h, ra->recv_buffer, sizeof h);
    // The total must cover the header, or the subtraction below would wrap around. The size asked
    // of grow is one header more than the frame itself.
    if (h.total < uint32_t(kDvrsHeader) ||
        !grow(ra, uint64_t(h.total) + kDvrsHeader, kGrowSlackDvrs - kDvrsHeader, kDvrsHeader)) {
        ++ra->failures;
        return nullptr;
    }
    const int body = int(h.total - kDvrsHeader);
    if (vrk_ra_recv_exact(s.fd, body, ra->recv_buffer + kDvrsHeader, &socketError) != body) {
        ++ra->failures;
        return nullptr;
    }
    ++ra->recvs;
    ra->bytes_received += double(h.total);
    return ra->recv_buffer;
}

int vrk_ra_send_be(vrk_ra *ra, const void *frame)
{
    if (!vrk_ra_valid(ra))
        return -1;
    if (ra->p2p) {
        const int sent = ra->p2p->Send(frame);
        // Only the code is taken over; reason_text and reason_detail keep what an earlier failure
        // left there.
        if (sent < 0)
            ra->reason = ra->p2p->Reason();
        return sent;
    }
    return vrk_ra_send_frame_be(ra, frame);
}

uint8_t *vrk_ra_recv_be(vrk_ra *ra)
{
    if (!vrk_ra_valid(ra))
        return nullptr;
    if (ra->p2p) {
        // The connect timeout doubles as the receive wait, with 20 when none was set.
        uint8_t *frame = ra->p2p->Recv(ra->connect_timeout > 0 ? ra->connect_timeout : 20);
        if (!frame)
            ra->reason = ra->p2p->Reason();
        return frame;
    }
    return vrk_ra_recv_frame_be(ra);
}

int vrk_ra_send(vrk_ra *ra, const void *frame)
{
    if (!vrk_ra_valid(ra))
        return -1;
    // big_endian is tested first here and in vrk_ra_recv, so it wins when dvrs is set as well, and
    // both directions use the same layout.
    if (ra->big_endian)
        return vrk_ra_send_be(ra, frame);
    if (ra->dvrs)
        return vrk_ra_send_dvrs(ra, frame);
    return vrk_ra_send_frame(ra, frame);
}

uint8_t *vrk_ra_recv(vrk_ra *ra)
{
    if (!vrk_ra_valid(ra))
        return nullptr;
    if (ra->big_endian)
        return vrk_ra_recv_be(ra);
    if (ra->dvrs)
        return vrk_ra_recv_frame(ra);
    return vrk_ra_recv_frame_le(ra);
}

// Builds a frame from a command and its body and sends it. A null body is accepted only with
// length 0, and big_endian alone picks the layout.
int vrk_ra_send_cmd(vrk_ra *ra, uint16_t cmd, const void *body, uint32_t length)
{
    if (!vrk_ra_valid(ra) || (length && !body) || length > kMaxFrameBytes)
        return -1;
    auto *frame = static_cast<uint8_t *>(malloc(kFrameHeader + size_t(length)));
    if (!frame)
        return -1;
    // Fields stay in host order for both layouts, as vrk_ra_send_frame_be does the swapping;
    // converting here too would undo it.
    const vrk_hdr h{ra->big_endian ? kMagicBe : kMagicLe, cmd, length};
    memcpy(frame, &h, sizeof h);
    if (length)
        memcpy(frame + kFrameHeader, body, length);
    const int sent = ra->big_endian ? vrk_ra_send_be(ra, frame) : vrk_ra_send_frame(ra, frame);
    // The frame is gone as soon as the send returns, so a send path must not keep the pointer.
    free(frame);
    return sent;
}

} // namespace qelint
