/*
 * Carries messages between peers over one UDP socket, with connections, ordered reliable delivery
 * and keep-alive pings. After Startup a network thread reads datagrams, hands them to onDatagram
 * and runs timers; finished messages and connection events go into a packet queue that Receive
 * empties on the caller's thread, passing each packet through the plug-ins first. Reliable
 * messages are cut into numbered pieces that wait in a backlog, enter a window when sent and leave
 * it when acknowledged. m_lock guards connections and attempts, m_queueLock the packets and
 * m_pluginLock the plug-in list; m_lock may be held while m_queueLock is taken, so the reverse
 * order must not occur.
 */
#include "raknet.h"
#include "raknet_connection.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include <arpa/inet.h>
#include <cerrno>
#include <ifaddrs.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace RakNet {

namespace {

using Clock = std::chrono::steady_clock;

// The first byte of a datagram. kProbe is also written as the literal 10 in natpunch.cpp, so the
// two must change together.
enum : uint8_t {
    kConnectRequest = 1,
    kConnectAccept = 2,
    kConnectRefused = 3,
    kReliablePiece = 4,
    kAck = 5,
    kUnreliable = 6,
    kDisconnect = 7,
    kPing = 8,
    kPong = 9,
    kProbe = 10,
    kProbeAnswer = 11,
};

// Bytes of a message per datagram, and the pieces in flight per connection.
constexpr size_t kPieceBytes = 1400;
// At 1400 bytes a piece, up to 179200 bytes per connection can await acknowledgement.
constexpr size_t kWindow = 128;
// Pieces that arrive this far ahead of the next expected one are dropped
// (the sender resends them).
constexpr uint32_t kEarlyLimit = 4096;
// Larger than any UDP payload over IPv4, so recvfrom does not cut a datagram short.
constexpr size_t kMaxDatagram = 65536;

// Startup copies these into the peer, so a later SetSettings does not reach a peer that is already
// running.
std::mutex g_settingsLock;
Settings g_settings;

// Low byte first, whatever the host: 0x01020304 is written as 04 03 02 01.
void put32(std::vector<uint8_t> &d, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        d.push_back(uint8_t(v >> (8 * i)));
}
void put64(std::vector<uint8_t> &d, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        d.push_back(uint8_t(v >> (8 * i)));
}
uint32_t get32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t get64(const uint8_t *p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }

// Tries a dotted address before a name lookup, which may block. The result stays in network byte
// order, and *ip is written only on success.
bool resolve(const char *host, uint32_t *ip)
{
    if (!host || !*host)
        return false;
    in_addr a{};
    if (inet_pton(AF_INET, host, &a) == 1) {
        *ip = a.s_addr;
        return true;
    }
    addrinfo hints{};
    // Limits the results to IPv4, which the cast to sockaddr_in below relies on.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res)
        return false;
    *ip = reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(res);
    return true;
}

} // namespace

const SystemAddress UNASSIGNED_SYSTEM_ADDRESS{};

void SetSettings(const Settings &settings)
{
    std::lock_guard<std::mutex> lock(g_settingsLock);
    g_settings = settings;
}

Settings GetSettings()
{
    std::lock_guard<std::mutex> lock(g_settingsLock);
    return g_settings;
}

std::string SystemAddress::ToString(bool withPort, char separator) const
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = ip;
    inet_ntop(AF_INET, &a, text, sizeof text);
    std::string out = text;
    // The char joins a std::string, so this builds text such as ":80" and does no arithmetic on
    // the separator.
    if (withPort)
        out += separator + std::to_string(port);
    return out;
}

// Address and port are left as they were when the host cannot be resolved.
bool SystemAddress::FromStringExplicitPort(const char *host, uint16_t p)
{
    uint32_t a = 0;
    if (!resolve(host, &a))
        return false;
    ip = a;
    port = p;
    return true;
}

// ip is already in network order and is copied as is; port is kept in host order and has to be
// swapped.
sockaddr_in SystemAddress::ToSockaddr() const
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ip;
    a.sin_port = htons(port);
    return a;
}

SystemAddress SystemAddress::FromSockaddr(const sockaddr_in &a)
{
    SystemAddress s;
    s.ip = a.sin_addr.s_addr;
    s.port = ntohs(a.sin_port);
    return s;
}

std::string RakNetGUID::ToString() const { return std::to_string(g); }

// Accepts decimal digits only, without sign or spaces, and leaves g unchanged on failure.
bool RakNetGUID::FromString(const char *text)
{
    if (!text || !*text)
        return false;
    uint64_t v = 0;
    for (const char *p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        const uint64_t digit = uint64_t(*p - '0');
        // Checks before multiplying, so v cannot wrap: after 1844674407370955161 a digit 5 still
        // fits and gives the 64-bit maximum, while a 6 is refused.
        if (v > (UINT64_MAX - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    g = v;
    return true;
}

RakPeerInterface::RakPeerInterface()
{
    std::random_device rd;
    // Mixing in the clock helps to keep GUIDs apart should the random device repeat itself; zero
    // is replaced by 1.
    m_guid.g = (uint64_t(rd()) << 32 | rd()) ^ uint64_t(Clock::now().time_since_epoch().count());
    if (m_guid.g == 0)
        m_guid.g = 1;
}

RakPeerInterface::~RakPeerInterface()
{
    // The network thread must have ended before the queue is emptied, or it could still add
    // packets. Shutdown itself leaves the queue alone.
    Shutdown(0);
    std::lock_guard<std::mutex> lock(m_queueLock);
    for (Packet *p : m_queue)
        DeallocatePacket(p);
    m_queue.clear();
    m_queuedBytes = 0;
}

// The caller owns the peer and gives it back through DestroyInstance, whose delete also shuts it
// down.
RakPeerInterface *RakPeerInterface::GetInstance() { return new RakPeerInterface; }

void RakPeerInterface::DestroyInstance(RakPeerInterface *peer) { delete peer; }

// Uses only the first descriptor. Its host address wins over the bindHost setting, and with
// neither the socket listens on all interfaces.
StartupResult RakPeerInterface::Startup(unsigned maxConnections, SocketDescriptor *descriptors, unsigned count,
                                        int /*threadPriority*/)
{
    if (IsActive())
        return kStartupAlreadyStarted;
    if (!descriptors || count < 1 || maxConnections < 1)
        return kStartupBadArguments;
    m_settings = GetSettings();
    const std::string host = !descriptors[0].hostAddress.empty() ? descriptors[0].hostAddress : m_settings.bindHost;
    uint32_t ip = htonl(INADDR_ANY);
    if (!host.empty() && !resolve(host.c_str(), &ip))
        return kStartupSocketFailed;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return kStartupSocketFailed;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ip;
    a.sin_port = htons(descriptors[0].port);
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        // Saved before close, which may overwrite errno.
        const int e = errno;
        close(fd);
        return e == EADDRINUSE ? kStartupPortInUse : kStartupSocketFailed;
    }
    // Asks for 4 MiB each way to absorb bursts. The system may grant less, and startup goes on
    // regardless.
    const int buffer = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    // Reads back the address really bound, which matters for port 0, where the system picks the
    // port.
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length);
    m_port = ntohs(a.sin_port);
    m_bindIp = a.sin_addr.s_addr;
    m_maxConnections = maxConnections;
    // The stop flag and socket must be set before the thread starts, because networkLoop reads
    // both at once.
    m_stop = false;
    m_fd = fd;
    m_thread = std::thread([this] { networkLoop(); });
    return kStartupStarted;
}

void RakPeerInterface::SetMaximumIncomingConnections(unsigned count)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_maxIncoming = count;
}

void RakPeerInterface::SetIncomingOnlyAnnounced(bool on)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_onlyAnnounced = on;
}

void RakPeerInterface::AnnounceIncoming(const SystemAddress &from)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A few per session; the oldest goes first.
    if (std::find(m_announced.begin(), m_announced.end(), from) != m_announced.end())
        return;
    // A 17th address pushes out the first. Announcing a known address again does not renew its
    // place.
    if (m_announced.size() >= 16)
        m_announced.erase(m_announced.begin());
    m_announced.push_back(from);
}

void RakPeerInterface::SetIncomingPassword(const char *password, int length)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A null password or a length of zero or less stores an empty one, which lets requests in
    // whatever password they carry.
    m_password.assign(password ? password : "", password && length > 0 ? size_t(length) : 0);
}

// The argument has no effect: timers() pings quiet connections regardless.
void RakPeerInterface::SetOccasionalPing(bool) {}

// Only records an attempt; timers() sends the requests from the network thread, and the outcome
// arrives later as a packet. The password is limited to 255 bytes because its length travels in a
// single byte.
ConnectionAttemptResult RakPeerInterface::Connect(const char *host, uint16_t port, const char *password,
                                                  int passwordLength)
{
    if (!IsActive() || !host || !*host || port == 0 || passwordLength < 0 || passwordLength > 255)
        return kConnectBadArguments;
    SystemAddress to;
    // Resolved before m_lock is taken, so a slow name lookup does not hold up the network thread.
    if (!to.FromStringExplicitPort(host, port))
        return kConnectCannotResolve;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_connections.count(to))
        return kConnectAlreadyConnected;
    if (m_attempts.count(to))
        return kConnectInProgress;
    auto attempt = std::make_unique<Attempt>();
    attempt->password.assign(password ? password : "", password ? size_t(passwordLength) : 0);
    m_attempts[to] = std::move(attempt);
    return kConnectStarted;
}

// Returns the length once the message is sent or queued for at least one connection, otherwise 0.
// A nonzero result does not mean that it arrived.
uint32_t RakPeerInterface::Send(const char *data, int length, PacketPriority, PacketReliability reliability, char,
                                const SystemAddress &to, bool broadcast)
{
    if (!IsActive() || !data || length <= 0 || size_t(length) > kMaxMessageBytes)
        return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<Connection *> targets;
    // In a broadcast, "to" names the connection to leave out; otherwise it is the single receiver.
    for (auto &c : m_connections)
        if (broadcast ? c.first != to : c.first == to)
            targets.push_back(c.second.get());
    if (targets.empty())
        return 0;
    const auto *bytes = reinterpret_cast<const uint8_t *>(data);
    for (Connection *c : targets) {
        // An unreliable message too big for one datagram falls through and is sent as reliable
        // pieces.
        if ((reliability == UNRELIABLE || reliability == UNRELIABLE_SEQUENCED) && size_t(length) <= kPieceBytes) {
            std::vector<uint8_t> d{kUnreliable};
            d.insert(d.end(), bytes, bytes + length);
            sendDatagram(c->addr, d);
            c->lastSent = Clock::now();
            continue;
        }
        // 3000 bytes become pieces of 1400, 1400 and 200, with the "more follows" flag 1, 1 and 0.
        for (size_t at = 0; at < size_t(length); at += kPieceBytes) {
            const size_t n = std::min(kPieceBytes, size_t(length) - at);
            std::vector<uint8_t> d{kReliablePiece};
            put32(d, 0);  // the sequence is given when the piece enters the window
            d.push_back(at + n < size_t(length) ? 1 : 0);
            d.insert(d.end(), bytes + at, bytes + at + n);
            c->backlog.push_back(std::move(d));
        }
        // Numbers are given out in backlog order, so sequence order equals message order. Of 200
        // pieces on an idle connection, 128 go out now and 72 wait for acknowledgements.
        while (c->unacked.size() < kWindow && !c->backlog.empty()) {
            std::vector<uint8_t> d = std::move(c->backlog.front());
            c->backlog.pop_front();
            const uint32_t seq = c->nextSend++;
            memcpy(&d[1], &seq, 4);  // little-endian host
            sendDatagram(c->addr, d);
            // The datagram is kept for resending, and is moved only after sendDatagram has used
            // it.
            c->unacked[seq] = {std::move(d), Clock::now()};
        }
        c->lastSent = Clock::now();
    }
    return uint32_t(length);
}

Packet *RakPeerInterface::AllocatePacket(unsigned length)
{
    auto *p = new Packet;
    p->length = length;
    // Zero-filled and at least one byte long, so data is a valid array even for length 0.
    // DeallocatePacket is the matching release.
    p->data = new unsigned char[length ? length : 1]();
    return p;
}

void RakPeerInterface::DeallocatePacket(Packet *packet)
{
    if (!packet)
        return;
    delete[] packet->data;
    delete packet;
}

// Takes ownership of the packet, which may be freed by a later call if the queue overflows. The
// newest packet is kept even when it alone exceeds the byte limit.
void RakPeerInterface::PushBackPacket(Packet *packet)
{
    if (!packet)
        return;
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_queue.push_back(packet);
    m_queuedBytes += packet->length;
    // A reader that falls behind loses the oldest packets, never memory.
    while (m_queue.size() > 1 && (m_queue.size() > kMaxQueuedPackets || m_queuedBytes > kMaxQueuedBytes)) {
        Packet *old = m_queue.front();
        m_queue.pop_front();
        m_queuedBytes -= old->length;
        DeallocatePacket(old);
        ++m_droppedPackets;
    }
}

// Returns the next packet for the application, which must release it with DeallocatePacket, or
// null once the queue is empty.
Packet *RakPeerInterface::Receive()
{
    std::vector<PluginInterface2 *> plugins;
    {
        std::lock_guard<std::mutex> lock(m_pluginLock);
        // Works on a copy, so a plug-in can attach or detach plug-ins from its callbacks without
        // locking m_pluginLock twice.
        plugins = m_plugins;
    }
    // Runs before the queue is read, so a result that a plug-in queues here can be returned by
    // this same call.
    for (PluginInterface2 *p : plugins)
        p->Update();
    // Bounded: each turn takes one packet off the queue.
    for (;;) {
        Packet *packet = nullptr;
        {
            // Released before the plug-ins run, since they may call PushBackPacket, which takes
            // the same lock.
            std::lock_guard<std::mutex> lock(m_queueLock);
            if (m_queue.empty())
                return nullptr;
            packet = m_queue.front();
            m_queue.pop_front();
            m_queuedBytes -= packet->length;
        }
        bool taken = false;
        for (PluginInterface2 *p : plugins) {
            const PluginReceiveResult r = p->OnReceive(packet);
            if (r == RR_STOP_PROCESSING_AND_DEALLOCATE) {
                DeallocatePacket(packet);
                taken = true;
                break;
            }
            // The plug-in has kept the packet and is now responsible for it, so it is not freed
            // here.
            if (r == RR_STOP_PROCESSING) {
                taken = true;
                break;
            }
        }
        if (taken)
            continue;
        if (packet->length && packet->data[0] >= ID_PLUGIN_FIRST && packet->data[0] <= ID_PLUGIN_LAST) {
            DeallocatePacket(packet);  // a plug-in's message nobody here attached for
            continue;
        }
        return packet;
    }
}

// Also cancels a pending attempt to the target. Pieces still waiting or unacknowledged are
// discarded with the connection, and no packet is queued locally.
void RakPeerInterface::CloseConnection(const SystemAddress &target, bool sendNotification)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_attempts.erase(target);
    auto it = m_connections.find(target);
    if (it == m_connections.end())
        return;
    if (sendNotification)
        sendDatagram(target, {kDisconnect});
    m_connections.erase(it);
}

// Must be called without m_lock: the network thread takes that lock every turn, so joining while
// holding it would deadlock. The thread notices the flag after its current turn, whose poll waits
// at most 5 ms.
void RakPeerInterface::stopThread()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void RakPeerInterface::Shutdown(unsigned blockMs)
{
    if (!IsActive())
        return;
    // With a block the others are told; without one they find out by the
    // lost-connection time-out.
    if (blockMs) {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto &c : m_connections)
            sendDatagram(c.first, {kDisconnect});
    }
    // Sleeps at most one second, with m_lock released so that the network thread goes on working
    // meanwhile.
    if (blockMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(blockMs, 1000u)));
    // The thread has to be gone before the socket is closed, as networkLoop polls and reads m_fd
    // without a lock.
    stopThread();
    std::lock_guard<std::mutex> lock(m_lock);
    m_connections.clear();
    m_attempts.clear();
    m_announced.clear();
    close(m_fd);
    m_fd = -1;
}

// Prefers the bound address, then the first IPv4 address outside 127.x.x.x, then 127.0.0.1. The
// pointer refers to m_localIp, so a later call can invalidate it.
const char *RakPeerInterface::GetLocalIP(unsigned index)
{
    if (index != 0)
        return "";
    if (m_bindIp != htonl(INADDR_ANY)) {
        SystemAddress a;
        a.ip = m_bindIp;
        m_localIp = a.ToString(false);
        return m_localIp.c_str();
    }
    m_localIp = "127.0.0.1";
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs *i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
                continue;
            const auto *a = reinterpret_cast<const sockaddr_in *>(i->ifa_addr);
            if ((ntohl(a->sin_addr.s_addr) >> 24) == 127)
                continue;
            m_localIp = SystemAddress::FromSockaddr(*a).ToString(false);
            break;
        }
        freeifaddrs(list);
    }
    return m_localIp.c_str();
}

// On entry *count is the room in out, on return the number of entries written. With a null out,
// *count receives the total number of connections.
bool RakPeerInterface::GetConnectionList(SystemAddress *out, unsigned short *count)
{
    if (!count)
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    unsigned short n = 0;
    for (auto &c : m_connections) {
        if (out && n >= *count)
            break;
        if (out)
            out[n] = c.first;
        ++n;
    }
    *count = n;
    return true;
}

// Gives a default GUID for an address without a connection; an attempt still under way does not
// count.
RakNetGUID RakPeerInterface::GetGuidFromSystemAddress(const SystemAddress &a)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_connections.find(a);
    return it == m_connections.end() ? RakNetGUID{} : it->second->guid;
}

SystemAddress RakPeerInterface::GetSystemAddressFromGuid(const RakNetGUID &g)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto &c : m_connections)
        if (c.second->guid == g)
            return c.first;
    return UNASSIGNED_SYSTEM_ADDRESS;
}

SystemAddress RakPeerInterface::GetBoundAddress() const
{
    SystemAddress a;
    a.ip = m_bindIp;
    a.port = m_port;
    return a;
}

void RakPeerInterface::AttachPlugin(PluginInterface2 *plugin)
{
    if (!plugin)
        return;
    {
        std::lock_guard<std::mutex> lock(m_pluginLock);
        // Attaching the same plug-in twice is ignored; otherwise it would see each packet twice.
        if (std::find(m_plugins.begin(), m_plugins.end(), plugin) != m_plugins.end())
            return;
        m_plugins.push_back(plugin);
    }
    plugin->m_peer = this;
    // Called after m_peer is set and without the lock, so the hook can already use the peer.
    plugin->OnAttach();
}

void RakPeerInterface::DetachPlugin(PluginInterface2 *plugin)
{
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(m_pluginLock);
        auto it = std::find(m_plugins.begin(), m_plugins.end(), plugin);
        if (it != m_plugins.end()) {
            m_plugins.erase(it);
            found = true;
        }
    }
    if (found) {
        // Comes before m_peer is cleared, so the plug-in can still reach the peer while it cleans
        // up.
        plugin->OnDetach();
        plugin->m_peer = nullptr;
    }
}

// Sends to any address, connected or not, without sequence number or resend; the punch-through
// probes depend on this.
void RakPeerInterface::SendRaw(const SystemAddress &to, const uint8_t *data, size_t length)
{
    if (!IsActive() || !data || !length)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    sendDatagram(to, std::vector<uint8_t>(data, data + length));
}

// Callers hold m_lock, which also guards m_sentCount. A failed send is not reported: pieces are
// covered by the resend timer, other datagrams are simply lost.
void RakPeerInterface::sendDatagram(const SystemAddress &to, const std::vector<uint8_t> &d)
{
    // Simulated loss: with dropEvery at 10, every tenth piece or acknowledgement is skipped. Other
    // types are neither dropped nor counted.
    if (m_settings.dropEvery > 0 && !d.empty() && (d[0] == kReliablePiece || d[0] == kAck) &&
        ++m_sentCount % unsigned(m_settings.dropEvery) == 0)
        return;
    const sockaddr_in a = to.ToSockaddr();
    sendto(m_fd, d.data(), d.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&a), sizeof a);
}

// Queues an event made here: the identifier byte, then n optional bytes.
void RakPeerInterface::queueMessage(uint8_t id, const SystemAddress &from, const RakNetGUID &guid, const uint8_t *d,
                                    size_t n)
{
    Packet *p = AllocatePacket(unsigned(1 + n));
    p->data[0] = id;
    if (n)
        memcpy(p->data + 1, d, n);
    p->systemAddress = from;
    p->guid = guid;
    PushBackPacket(p);
}

// Adds no identifier: the message's own first byte serves as one, which is how NAT messages passed
// to Send reach the other side's plug-ins.
void RakPeerInterface::queueUser(const SystemAddress &from, const RakNetGUID &guid, std::vector<uint8_t> &&message)
{
    if (message.empty())
        return;
    Packet *p = new Packet;
    p->length = unsigned(message.size());
    p->data = new unsigned char[message.size()];
    memcpy(p->data, message.data(), message.size());
    p->systemAddress = from;
    p->guid = guid;
    PushBackPacket(p);
}

void RakPeerInterface::networkLoop()
{
    std::vector<uint8_t> buffer(kMaxDatagram);
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        // Wakes after 5 ms even without traffic, so resends, pings and time-outs keep running.
        poll(&p, 1, 5);
        // At most a bounded batch per turn, so timers run under a flood too.
        for (int i = 0; i < 512; ++i) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n =
                recvfrom(m_fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr *>(&from), &length);
            // The socket does not block, so an error here normally means nothing is left to read.
            // An empty datagram also ends the batch; what follows it waits for the next turn.
            if (n <= 0)
                break;
            // Taken anew for each datagram, which lets Send and other callers in between.
            std::lock_guard<std::mutex> lock(m_lock);
            onDatagram(SystemAddress::FromSockaddr(from), buffer.data(), size_t(n));
        }
        std::lock_guard<std::mutex> lock(m_lock);
        timers();
    }
}

// Runs with m_lock held by networkLoop. Datagrams too short for their type are ignored.
void RakPeerInterface::onDatagram(const SystemAddress &from, const uint8_t *d, size_t n)
{
    if (n < 1)
        return;
    auto it = m_connections.find(from);
    Connection *c = it == m_connections.end() ? nullptr : it->second.get();
    // Any datagram from a connected address counts as a sign of life, whatever its type.
    if (c)
        c->lastHeard = Clock::now();
    switch (d[0]) {
    case kConnectRequest: {
        // Type, 8 bytes of GUID and the password length make 10 bytes, then comes the password:
        // with 4 characters at least 14 bytes are needed.
        if (n < 10 || n < size_t(10) + d[9])
            return;
        RakNetGUID guid;
        guid.g = get64(d + 1);
        std::vector<uint8_t> accept{kConnectAccept};
        put64(accept, m_guid.g);
        if (c && c->guid == guid) {
            sendDatagram(from, accept);  // our acceptance was lost
            return;
        }
        if (c) {
            // Another peer from an address we are connected to.
            sendDatagram(from, {kConnectRefused, 3});
            return;
        }
        const std::string password(reinterpret_cast<const char *>(d + 10), d[9]);
        if (!m_password.empty() && password != m_password) {
            // Refusal reasons are 1 for the password, 2 for no room and 3 for an address already
            // connected. The requester tells only 3 apart.
            sendDatagram(from, {kConnectRefused, 1});
            return;
        }
        // Unannounced: no answer, so that an announcement that comes a
        // moment after the request still lets the peer's next attempt in.
        if (m_onlyAnnounced && std::find(m_announced.begin(), m_announced.end(), from) == m_announced.end())
            return;
        // Counts all connections, including those this side opened, against the smaller of the two
        // limits.
        if (m_connections.size() >= std::min(m_maxIncoming, m_maxConnections)) {
            sendDatagram(from, {kConnectRefused, 2});
            return;
        }
        auto conn = std::make_unique<Connection>();
        conn->addr = from;
        conn->guid = guid;
        m_connections[from] = std::move(conn);
        sendDatagram(from, accept);
        queueMessage(ID_NEW_INCOMING_CONNECTION, from, guid);
        return;
    }
    case kConnectAccept: {
        if (n < 9)
            return;
        auto a = m_attempts.find(from);
        // The attempt is erased on the first acceptance, so a repeated one finds none and is
        // ignored.
        if (a == m_attempts.end() || c)
            return;
        m_attempts.erase(a);
        auto conn = std::make_unique<Connection>();
        conn->addr = from;
        conn->guid.g = get64(d + 1);
        // Copied now, because conn is null after the move below.
        const RakNetGUID guid = conn->guid;
        m_connections[from] = std::move(conn);
        queueMessage(ID_CONNECTION_REQUEST_ACCEPTED, from, guid);
        return;
    }
    case kConnectRefused: {
        // erase returns 0 when no attempt was pending, so stray or repeated refusals queue
        // nothing.
        if (m_attempts.erase(from))
            queueMessage(n >= 2 && d[1] == 3 ? ID_ALREADY_CONNECTED : ID_CONNECTION_ATTEMPT_FAILED, from, RakNetGUID{});
        return;
    }
    case kReliablePiece: {
        if (!c || n < 6)
            return;
        const uint32_t seq = get32(d + 1);
        // A piece that is not kept is not acknowledged: the sender resends it.
        if (!onPiece(*c, seq, d[5] != 0, d + 6, n - 6))
            return;
        std::vector<uint8_t> ack{kAck};
        // Each piece is acknowledged by its own number, also when it is a repeat, since the
        // earlier acknowledgement may have been lost.
        put32(ack, seq);
        sendDatagram(from, ack);
        return;
    }
    case kAck: {
        if (!c || n < 5)
            return;
        c->unacked.erase(get32(d + 1));
        // The freed place lets waiting pieces go out. Without this the backlog would move only on
        // the next Send.
        while (c->unacked.size() < kWindow && !c->backlog.empty()) {
            std::vector<uint8_t> piece = std::move(c->backlog.front());
            c->backlog.pop_front();
            const uint32_t seq = c->nextSend++;
            memcpy(&piece[1], &seq, 4);
            sendDatagram(c->addr, piece);
            c->unacked[seq] = {std::move(piece), Clock::now()};
        }
        return;
    }
    case kUnreliable:
        if (c && n > 1)
            deliver(*c, std::vector<uint8_t>(d + 1, d + n));
        return;
    case kDisconnect:
        if (c) {
            // Copied first, as erasing the connection destroys c.
            const RakNetGUID guid = c->guid;
            m_connections.erase(it);
            queueMessage(ID_DISCONNECTION_NOTIFICATION, from, guid);
        }
        return;
    case kPing:
        if (c)
            sendDatagram(from, {kPong});
        return;
    // Nothing more to do: lastHeard was already updated above.
    case kPong:
        return;
    case kProbe:
    case kProbeAnswer: {
        if (n < 9)
            return;
        // Only a probe is answered, otherwise two peers would answer each other's answers without
        // end.
        if (d[0] == kProbe) {
            std::vector<uint8_t> answer{kProbeAnswer};
            put64(answer, m_guid.g);
            sendDatagram(from, answer);
        }
        RakNetGUID guid;
        guid.g = get64(d + 1);
        // Handed to the punch-through plug-in.
        const uint8_t kind = d[0];
        queueMessage(ID_PLUGIN_LAST, from, guid, &kind, 1);
        return;
    }
    default:
        return;
    }
}

// Returns true when the piece may be acknowledged, either kept now or already held, and false when
// it has to be sent again.
bool RakPeerInterface::onPiece(Connection &c, uint32_t seq, bool more, const uint8_t *d, size_t n)
{
    // The signed difference survives the wrap of the counter: with nextRecv at 4294967294,
    // sequence 2 is 4 ahead.
    const int32_t ahead = int32_t(seq - c.nextRecv);
    if (ahead < 0)
        return true;  // a resend of what we have
    if (ahead > 0) {
        if (c.early.count(seq))
            return true;
        // A piece up to 4095 ahead is kept while the connection's byte budget for early pieces
        // allows it.
        if (uint32_t(ahead) >= kEarlyLimit || c.earlyBytes + n > kMaxEarlyBytes)
            return false;
        c.early[seq] = {more, std::vector<uint8_t>(d, d + n)};
        c.earlyBytes += n;
        return true;
    }
    // Consumes the next piece in order. An oversized message is dropped whole, but its pieces are
    // still counted up to the last one, so the following message starts at the right place.
    auto take = [&c, this](bool pieceMore, const uint8_t *bytes, size_t count) {
        ++c.nextRecv;
        if (c.assembling.size() + count > kMaxMessageBytes)
            c.dropping = true;
        if (!c.dropping)
            c.assembling.insert(c.assembling.end(), bytes, bytes + count);
        if (!pieceMore) {
            if (!c.dropping)
                deliver(c, std::move(c.assembling));
            // Also returns the buffer to a known empty state after the move above.
            c.assembling.clear();
            c.dropping = false;
        }
    };
    take(more, d, n);
    // Takes up early pieces that now fit: with 6 and 7 stored, the arrival of 5 handles all three
    // and nextRecv becomes 8.
    for (auto e = c.early.find(c.nextRecv); e != c.early.end(); e = c.early.find(c.nextRecv)) {
        auto piece = std::move(e->second);
        c.early.erase(e);
        c.earlyBytes -= piece.second.size();
        take(piece.first, piece.second.data(), piece.second.size());
    }
    return true;
}

void RakPeerInterface::deliver(Connection &c, std::vector<uint8_t> &&message)
{
    if (message.empty())
        return;
    queueUser(c.addr, c.guid, std::move(message));
}

// Runs with m_lock held, once per turn of networkLoop.
void RakPeerInterface::timers()
{
    const auto now = Clock::now();
    for (auto it = m_attempts.begin(); it != m_attempts.end();) {
        Attempt &a = *it->second;
        if (now < a.next) {
            ++it;
            continue;
        }
        // Checked only when the next try is due, so the last request also gets its full spacing.
        // With 3 attempts 500 ms apart, failure comes 1500 ms after the first request.
        if (a.tries >= m_settings.connectAttempts) {
            queueMessage(ID_CONNECTION_ATTEMPT_FAILED, it->first, RakNetGUID{});
            it = m_attempts.erase(it);
            continue;
        }
        std::vector<uint8_t> request{kConnectRequest};
        put64(request, m_guid.g);
        request.push_back(uint8_t(a.password.size()));
        request.insert(request.end(), a.password.begin(), a.password.end());
        sendDatagram(it->first, request);
        ++a.tries;
        a.next = now + std::chrono::milliseconds(m_settings.connectSpacingMs);
        ++it;
    }
    const auto resend = std::chrono::milliseconds(m_settings.resendMs);
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        Connection &c = *it->second;
        if (now - c.lastHeard > std::chrono::milliseconds(m_settings.lostTimeoutMs)) {
            // Queued before the erase, because the address and GUID are references into the entry
            // being removed.
            queueMessage(ID_CONNECTION_LOST, it->first, c.guid);
            it = m_connections.erase(it);
            continue;
        }
        // Each piece has its own timer and is resent unchanged, so the receiver recognises repeats
        // by number. There is no retry limit; the lost-connection time-out ends it.
        for (auto &u : c.unacked)
            if (now - u.second.sent >= resend) {
                sendDatagram(c.addr, u.second.datagram);
                u.second.sent = now;
                c.lastSent = now;
            }
        // The pong refreshes lastHeard on an otherwise silent connection, so pingMs has to stay
        // well below lostTimeoutMs.
        if (now - c.lastSent >= std::chrono::milliseconds(m_settings.pingMs)) {
            sendDatagram(c.addr, {kPing});
            c.lastSent = now;
        }
        ++it;
    }
}

void RakPeerInterface::drop(const SystemAddress &a) { m_connections.erase(a); }

} // namespace RakNet
