/*
 * Opens a channel from this computer to a DVR through a relay and turns the messages that arrive
 * on it into whole frames. Connect gets the relay's address from an HTTP lookup or, failing that,
 * from a master server, then asks the relay for the DVR and tries a direct path before a proxied
 * one. One background loop receives for both peers and runs the packet handlers under the thread's
 * lock; they end Connect's wait through finish() and fill a queue. Recv and Poll empty that queue
 * on the caller's side and rebuild frames from it. SetServer has to come before Connect, which
 * reads the hosts it stores.
 */
#include "p2p_client.h"

#include "dl_common.h"
#include "urlparser.h"
#include "vrk_ra.h"

#include <json-c/json.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qelint {

namespace {

// Shared by every client of the library: two sessions connecting at once
// take different ports.
std::atomic<int> g_portCounter{0};

// Gives a port from the shared counter and moves the counter on in one atomic step. With the
// counter at kLocalPorts - 1 the caller gets the last port of the range and the counter goes back
// to 0.
int nextPort()
{
    // A failed exchange loads the current value into old, so the next try computes from what
    // another thread has just stored.
    int old = g_portCounter.load();
    while (!g_portCounter.compare_exchange_weak(old, (old + 1) % kLocalPorts)) {
    }
    return kFirstLocalPort + old;
}

// A text field of the wire: it ends at its first NUL or at the field's end.
std::string fieldText(const uint8_t *p, size_t field)
{
    size_t n = 0;
    while (n < field && p[n])
        ++n;
    return std::string(reinterpret_cast<const char *>(p), n);
}

// A relay address from the wire is a dotted address: a name would start a
// lookup on whatever resolver the computer has, for as long as it takes.
bool isDottedAddress(const std::string &text)
{
    in_addr a{};
    return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

// Extra bytes added whenever the frame buffer grows, so that slightly larger frames later need no
// new allocation. A frame of 20000 bytes gets a buffer of 120000, which then serves any frame up
// to that size.
constexpr uint64_t kReassemblySlack = 100000;

// The local address a datagram to host takes (the kernel's route choice),
// so that a peer binds that one address, not every interface. Loopback when
// the host cannot be resolved: its connect fails then anyway. A test's bind
// address setting comes first.
std::string bindAddressToward(const std::string &host, uint16_t port)
{
    // An empty result makes StartPeer pass no address at all in its socket descriptor.
    if (!RakNet::GetSettings().bindHost.empty())
        return std::string();
    RakNet::SystemAddress to;
    if (host.empty() || !to.FromStringExplicitPort(host.c_str(), port))
        return "127.0.0.1";
    std::string out = "127.0.0.1";
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return out;
    sockaddr_in a = to.ToSockaddr();
    socklen_t length = sizeof a;
    // Connecting a datagram socket sends nothing; it only makes the kernel choose a route and a
    // local address, which getsockname then reads back into the same variable.
    if (connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length) == 0 && a.sin_addr.s_addr != htonl(INADDR_ANY))
        out = RakNet::SystemAddress::FromSockaddr(a).ToString(false);
    close(fd);
    return out;
}

} // namespace

// Takes the relay from a JSON object whose "result" is the string "0" and whose "server_ip" is a
// dotted address. A numeric 0 is refused, as are a missing field and a host name. Returns 0 or -1,
// and *relay is written only on success.
int p2p_parse_lookup_reply(const char *body, size_t length, std::string *relay)
{
    // The length limit also keeps the later conversion to int in range.
    if (!body || !relay || length > kHcReplyMax)
        return -1;
    json_tokener *tok = json_tokener_new_ex(32);
    if (!tok)
        return -1;
    json_object *root = json_tokener_parse_ex(tok, body, int(length));
    json_tokener_free(tok);
    int result = -1;
    json_object *r = nullptr, *ip = nullptr;
    if (root && json_object_is_type(root, json_type_object) && json_object_object_get_ex(root, "result", &r) &&
        json_object_object_get_ex(root, "server_ip", &ip) && json_object_is_type(r, json_type_string) &&
        json_object_is_type(ip, json_type_string) && strcmp(json_object_get_string(r), "0") == 0) {
        // The text belongs to the JSON tree, so it has to be copied before json_object_put
        // releases the root.
        const char *text = json_object_get_string(ip);
        if (isDottedAddress(text)) {
            *relay = text;
            result = 0;
        }
    }
    json_object_put(root);
    return result;
}

// Returns the first six-byte hardware address that is not on a loopback interface, in the order
// the system lists them. Without one, or when the list cannot be read, the result is the all-zero
// text.
std::string p2p_first_mac()
{
    std::string mac = "00:00:00:00:00:00";
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return mac;
    for (ifaddrs *i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_PACKET || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto *ll = reinterpret_cast<const sockaddr_ll *>(i->ifa_addr);
        if (ll->sll_halen != 6)
            continue;
        char text[18];
        snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", ll->sll_addr[0], ll->sll_addr[1],
                 ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4], ll->sll_addr[5]);
        mac = text;
        break;
    }
    freeifaddrs(list);
    return mac;
}

std::string p2p_lookup_body(const char *mac, const char *peerId)
{
    // The id is the user's text: it must not end the JSON string early.
    std::string id;
    for (const char *p = peerId ? peerId : ""; *p; ++p) {
        // Without the cast, a byte such as 0xC3 would be negative where char is signed and would
        // be taken for a control character.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            id += '\\';
            id += char(c);
        } else if (c < 0x20) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\u%04x", c);
            id += esc;
        } else {
            id += char(c);
        }
    }
    return std::string("{\"server_ver\":\"1.0.0.0\", \"client_mac\":\"") + (mac ? mac : "") +
           "\", \"device_name\":\"" + id + "\"}";
}

CP2PClient *CP2PClient::Create()
{
    auto *c = new (std::nothrow) CP2PClient;
    if (c && !c->m_thread) {
        delete c;
        return nullptr;
    }
    return c;
}

CP2PClient::CP2PClient() : m_thread(vrk_thread_new(1)) {}

// Once both peers are closed there is no peer left to restart the loop for, so the buffer and the
// thread object can be released after that and not before.
CP2PClient::~CP2PClient()
{
    ClosePeer(1);
    ClosePeer(0);
    free(m_buffer);
    vrk_thread_free(m_thread);
}

// The second modulo brings negative values into range: -1 becomes kLocalPorts - 1.
void CP2PClient::SetPortCounter(int value) { g_portCounter = ((value % kLocalPorts) + kLocalPorts) % kLocalPorts; }

int CP2PClient::PortCounter() { return g_portCounter; }

// Takes the lock because StartPeer and ClosePeer swap these pointers under it. Gives the
// unassigned address while the chosen peer does not exist.
RakNet::SystemAddress CP2PClient::BoundAddress(int which) const
{
    vrk_thread_lock(m_thread);
    const RakNet::RakPeerInterface *peer = which == 1 ? m_master : m_peer;
    const RakNet::SystemAddress a = peer ? peer->GetBoundAddress() : RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    vrk_thread_unlock(m_thread);
    return a;
}

// Null arguments become empty texts, and an empty host or path makes Connect skip the HTTP lookup
// and go straight to the master. Longer texts are cut at 515 and 256 bytes. The master's host and
// password come from the library settings as they are at this call.
void CP2PClient::SetServer(const char *path, const char *host, int port)
{
    m_lookupPath.assign(path ? path : "", path ? std::min(strlen(path), size_t(515)) : 0);
    m_lookupHost.assign(host ? host : "", host ? std::min(strlen(host), size_t(256)) : 0);
    m_lookupPort = port;
    const DlSettings &s = dl_settings();
    m_masterHost = s.p2pMasterHost.substr(0, 256);
    m_masterPassword = s.p2pMasterPassword;
}

// Reasons are stored as positive codes and returned negated, so a caller can tell them from the 0
// of success. It leaves m_pending alone, unlike finish().
int CP2PClient::fail(int reason)
{
    m_reason = reason;
    return -reason;
}

// Called by the packet handlers to end the wait in Connect. The reason is stored before m_pending
// is cleared because Connect reads it as soon as its wait is over.
void CP2PClient::finish(int reason)
{
    m_reason = reason;
    m_pending = 0;
    vrk_thread_wake(m_thread);
}

// Waits until finish() clears m_pending or wait_s seconds have passed, in slices of at most one
// second. The step count bounds the loop even if the clock stands still or each wait returns at
// once: 20 seconds allow at most 20000 turns. The result comes from m_pending itself, so an answer
// that arrives right at the deadline still counts.
bool CP2PClient::waitPending(int wait_s)
{
    const int64_t deadline = dl_clock().ticksMs() + int64_t(wait_s) * 1000;
    for (int step = 0; m_pending && step < wait_s * 1000; ++step) {
        const int64_t left = deadline - dl_clock().ticksMs();
        if (left <= 0)
            break;
        vrk_thread_wait(m_thread, int(std::min<int64_t>(left, 1000)));
    }
    return !m_pending;
}

// Asks the HTTP server for the relay. A URL that does not fit the buffer is refused, not sent cut
// off. m_relay changes only on success; after any failure Connect turns to the master server.
bool CP2PClient::Lookup()
{
    char url[1024];
    const int n = snprintf(url, sizeof url, "http://%s:%d/%s", m_lookupHost.c_str(), m_lookupPort,
                           m_lookupPath.c_str());
    if (n < 0 || size_t(n) >= sizeof url)
        return false;
    const std::string body = p2p_lookup_body(p2p_first_mac().c_str(), m_peerId.c_str());
    hc_reply reply;
    if (!hc_post(url, body.c_str(), m_wait * 1000, &reply))
        return false;
    if (reply.status < 200 || reply.status > 299) {
        dl_log("P2P lookup: HTTP status %d", reply.status);
        return false;
    }
    std::string relay;
    if (p2p_parse_lookup_reply(reply.body.data(), reply.body.size(), &relay) != 0) {
        dl_log("P2P lookup: no relay in the reply");
        return false;
    }
    m_relay = relay;
    return true;
}

// Returns 0 with the relay peer left open, or a negated reason. The time limit applies to each
// stage by itself: with 20 seconds, the master stage and three relay rounds can take 80 seconds,
// on top of the lookup.
int CP2PClient::Connect(const char *name, int wait_s)
{
    if (!m_thread)
        return fail(kP2PServerError);
    m_wait = wait_s > 0 ? wait_s : 20;
    m_reason = 0;
    // A peer id names one DVR: one that does not fit is refused, never cut.
    if (!name || strchr(name, '%') || strlen(name) > kPeerIdMax)
        return fail(kP2PBadName);
    m_peerId.clear();
    for (const char *p = name; *p; ++p)
        m_peerId += char(std::tolower(static_cast<unsigned char>(*p)));
    // Both peers go first, because the handlers on the receive loop write the relay, the id from
    // the relay and the queue that are cleared next.
    ClosePeer(1);
    ClosePeer(0);
    m_relay.clear();
    m_peerGuid.clear();
    {
        vrk_thread_lock(m_thread);
        m_queue.clear();
        m_queued = 0;
        m_lost = false;
        vrk_thread_unlock(m_thread);
    }
    m_expected = 0;
    m_filled = 0;

    bool found = false;
    if (!m_lookupHost.empty() && !m_lookupPath.empty())
        found = Lookup();
    if (!found) {
        if (StartPeer(1) != 0)
            return fail(kP2PMasterPeerFailed);
        // Set before the connection attempt: the receive loop is already running, and an answer
        // that came first would otherwise be overwritten and waited for in vain.
        m_pending = 1;
        vrk_thread_lock(m_thread);
        const bool started = m_master && m_master->Connect(m_masterHost.c_str(), kMasterPort, m_masterPassword.data(),
                                                           int(m_masterPassword.size())) == RakNet::kConnectStarted;
        vrk_thread_unlock(m_thread);
        if (!started) {
            const int reason = m_master ? kP2PDeviceNotConnected : kP2PDeviceNotFound;
            ClosePeer(1);
            return fail(reason);
        }
        if (!waitPending(m_wait))
            m_reason = kP2PMasterTimeout;
        ClosePeer(1);
        if (m_reason != 0)
            return -m_reason;
    }

    // Stage 2 again while the relay says we are already connected; a few
    // rounds at most.
    for (int round = 0; round < 3; ++round) {
        if (StartPeer(0) != 0)
            return fail(kP2PTraversalPeerFailed);
        m_reason = 0;
        m_pending = 1;
        // The frameworks work on the same peer the receive loop is reading, so they are set up
        // under its lock.
        vrk_thread_lock(m_thread);
        m_punch->Init(m_peer, m_relay.c_str());
        m_proxy->Init(m_peer, m_relay.c_str());
        const bool relayUnreachable = m_punch->state == kFrameworkFailed;
        vrk_thread_unlock(m_thread);
        if (relayUnreachable) {
            dl_log("P2P: no connection to the relay %s can start", m_relay.c_str());
            ClosePeer(0);
            return fail(kP2PServerError);
        }
        if (waitPending(m_wait)) {
            if (m_reason != 0)
                ClosePeer(0);
            return -m_reason;
        }
        // OnPeerPacket notes this reason without clearing m_pending, so it is seen here only after
        // the whole wait has run out. Any other timeout ends the rounds.
        if (m_reason != kP2PAlreadyConnected)
            break;
    }
    ClosePeer(0);
    return fail(kP2PServerTimeout);
}

// Replaces the master peer (1) or the relay peer (any other value) and makes sure the loop runs.
// It moves on to another port only when the last one was in use; any other startup error ends the
// search. Returns 0 or -1, and on failure nothing of the new peer is left behind.
int CP2PClient::StartPeer(int which)
{
    ClosePeer(which);
    RakNet::RakPeerInterface *peer = nullptr;
    int port = 0;
    if (which == 1) {
        const std::string bind = bindAddressToward(m_masterHost, kMasterPort);
        for (int i = 0; i < kLocalPorts && !peer; ++i) {
            port = nextPort();
            RakNet::RakPeerInterface *p = RakNet::RakPeerInterface::GetInstance();
            RakNet::SocketDescriptor sd(uint16_t(port), bind.empty() ? nullptr : bind.c_str());
            const RakNet::StartupResult r = p->Startup(1, &sd, 1, -99999);
            if (r == RakNet::kStartupStarted) {
                peer = p;
                break;
            }
            RakNet::RakPeerInterface::DestroyInstance(p);
            if (r != RakNet::kStartupPortInUse)
                break;
        }
        if (!peer)
            return -1;
        peer->SetOccasionalPing(true);
        peer->SetMaximumIncomingConnections(1);
        // Nobody announces a peer here: the master peer only dials out.
        peer->SetIncomingOnlyAnnounced(true);
        // The loop may already be running for the other peer, so the new one is fully set up
        // before it becomes visible under the lock.
        vrk_thread_lock(m_thread);
        m_master = peer;
        vrk_thread_unlock(m_thread);
    } else {
        RakNet::RakPeerInterface *p = RakNet::RakPeerInterface::GetInstance();
        const std::string bind = bindAddressToward(m_relay, kRelayUdpPort);
        for (int i = 0; i < kLocalPorts; ++i) {
            port = nextPort();
            RakNet::SocketDescriptor sd(uint16_t(port), bind.empty() ? nullptr : bind.c_str());
            const RakNet::StartupResult r = p->Startup(50, &sd, 1, -99999);
            if (r == RakNet::kStartupStarted) {
                peer = p;
                break;
            }
            if (r != RakNet::kStartupPortInUse)
                break;
        }
        if (!peer) {
            RakNet::RakPeerInterface::DestroyInstance(p);
            return -1;
        }
        m_localPort = port;
        const std::string ip = peer->GetLocalIP(0);
        m_localText = ip + "|" + std::to_string(port);
        m_localRelayText = ip + "|" + std::to_string(kRelayUdpPort);
        peer->SetOccasionalPing(true);
        peer->SetMaximumIncomingConnections(50);
        // Only the DVR (or the proxy port) the relay names for this session
        // may connect to us.
        peer->SetIncomingOnlyAnnounced(true);
        // Both objects belong to the client from here on; ClosePeer shuts them down and deletes
        // them along with their peer.
        auto *punch = new CNatPunchthoughClientFramework;
        auto *proxy = new CUDPProxyClientFramework;
        proxy->SetResultCallback(&CP2PClient::proxyCallback, this);
        vrk_thread_lock(m_thread);
        m_peer = peer;
        m_punch = punch;
        m_proxy = proxy;
        m_channelKind = -1;
        vrk_thread_unlock(m_thread);
    }
    if (!startLoop()) {
        ClosePeer(which);
        return -1;
    }
    return 0;
}

// One loop serves both peers, so finding it running already counts as success. Otherwise it tries
// up to 500 times with 2 ms between tries, about a second in all.
bool CP2PClient::startLoop()
{
    // A loop just stopped may take a moment to end its thread.
    for (int i = 0; i < 500; ++i) {
        if (m_thread->running)
            return true;
        if (vrk_thread_start(m_thread, &CP2PClient::ReceiveLoop, this) == 0)
            return true;
        dl_sleep_ms(2);
    }
    return false;
}

// The lock is held while packets are handled, so a handler never overlaps with Send or with a
// change of peers. The sleep comes after the unlock to let those callers in.
int CP2PClient::ReceiveLoop(void *self)
{
    auto *c = static_cast<CP2PClient *>(self);
    vrk_thread *t = c->m_thread;
    while (!t->stop) {
        vrk_thread_lock(t);
        c->receiveBatch(&CP2PClient::m_master, &CP2PClient::OnMasterPacket);
        c->receiveBatch(&CP2PClient::m_peer, &CP2PClient::OnPeerPacket);
        vrk_thread_unlock(t);
        vrk_thread_msleep(t, 1);
    }
    vrk_thread_finish(t);
    return 0;
}

// A bounded batch per turn from one peer, each packet handled and given
// back to it.
void CP2PClient::receiveBatch(RakNet::RakPeerInterface *CP2PClient::*peer, void (CP2PClient::*on)(RakNet::Packet *))
{
    // The limit keeps a busy peer from holding the lock for good and from starving the other one.
    // A null peer simply gets no turn.
    for (int i = 0; i < 1000 && this->*peer; ++i) {
        RakNet::Packet *p = (this->*peer)->Receive();
        if (!p)
            break;
        (this->*on)(p);
        (this->*peer)->DeallocatePacket(p);
    }
}

// Sends the same request layout to the master and the relay: the message id, a 1, and the peer id
// from byte 37. The array starts as zeros, so a shorter id is padded with NULs: one of 12
// characters fills bytes 37 to 48.
void CP2PClient::sendAsk(RakNet::RakPeerInterface *peer, uint8_t id, const RakNet::SystemAddress &to)
{
    uint8_t ask[kAskBytes] = {};
    ask[0] = id;
    ask[1] = 1;
    memcpy(ask + 37, m_peerId.data(), std::min(m_peerId.size(), kPeerIdMax));
    peer->Send(reinterpret_cast<const char *>(ask), int(sizeof ask), RakNet::HIGH_PRIORITY,
               RakNet::RELIABLE_SEQUENCED, 0, to, false);
}

void CP2PClient::OnMasterPacket(RakNet::Packet *packet)
{
    if (!packet || !packet->length)
        return;
    switch (packet->data[0]) {
    case RakNet::ID_CONNECTION_REQUEST_ACCEPTED:
        // Kept so that ClosePeer can close this connection before it shuts the peer down.
        m_masterAddress = packet->systemAddress;
        if (m_master)
            sendAsk(m_master, kMsgMasterAsk, m_masterAddress);
        break;
    case RakNet::ID_CONNECTION_ATTEMPT_FAILED:
        finish(kP2PMasterJoinFailed);
        break;
    case RakNet::ID_DISCONNECTION_NOTIFICATION:
    case RakNet::ID_CONNECTION_LOST:
        m_reason = kP2PDeviceDisconnected;
        break;
    case kMsgMasterReply:
        OnMasterReply(packet->data, packet->length);
        break;
    default:
        dl_log("P2P master: message %u", unsigned(packet->data[0]));
        break;
    }
}

// Reads the relay's address from bytes 1 to 32 and a little-endian result from bytes 33 to 36: E9
// 03 00 00 is 1001, reported as kP2PDeviceNotFound. Unlisted results become kP2PMasterError. A
// reply that is too short leaves Connect waiting for a proper one.
void CP2PClient::OnMasterReply(const uint8_t *data, size_t length)
{
    if (!data || length < kMasterReplyBytes) {
        dl_log("P2P master: a reply of %zu bytes is shorter than its layout; ignored", length);
        return;
    }
    int reason = kP2PMasterError;
    const uint32_t result = dl_le32(data + 33);
    switch (result) {
    case 0:
        m_relay = fieldText(data + 1, 32);
        if (!isDottedAddress(m_relay)) {
            dl_log("P2P master: the relay address is not a dotted address");
            m_relay.clear();
        }
        reason = 0;
        break;
    case 1001:
        reason = kP2PDeviceNotFound;
        break;
    case 1003:
        reason = kP2PDeviceNotConnected;
        break;
    case 1005:
        reason = kP2PServerNotFound;
        break;
    default:
        break;
    }
    dl_log("P2P master: result %u", result);
    finish(reason);
}

void CP2PClient::OnPeerPacket(RakNet::Packet *packet)
{
    if (!packet || !packet->length)
        return;
    const uint8_t *d = packet->data;
    const size_t n = packet->length;
    switch (d[0]) {
    case RakNet::ID_CONNECTION_REQUEST_ACCEPTED:
        // The port tells the two kinds of peer apart: an acceptance from kRelayUdpPort is the
        // relay's and leads to the request for the DVR, one from another port completes Connect.
        if (packet->systemAddress.port == kRelayUdpPort) {
            if (m_punch)
                m_punch->relay = packet->systemAddress;
            if (m_proxy)
                m_proxy->relay = packet->systemAddress;
            if (m_peer)
                sendAsk(m_peer, kMsgRelayAsk, packet->systemAddress);
        } else {
            finish(0);  // the DVR accepted us
        }
        break;
    case kMsgRelayReply: {
        if (n < kRelayReplyBytes) {
            dl_log("P2P relay: a reply of %zu bytes is shorter than its layout; ignored", n);
            break;
        }
        const uint32_t result = dl_le32(d + 129);
        if (result == 0) {
            m_peerGuid = fieldText(d + 1, 128);
            StartTraversal();
        } else {
            dl_log("P2P relay: result %u", result);
            finish(kP2PServerError);
        }
        break;
    }
    case RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED: {
        if (n < 2 || !m_peer || !m_punch)
            break;
        const std::string ip = packet->systemAddress.ToString(false);
        // A 1 here means this side has to dial; otherwise only the target is recorded. Connect is
        // not released yet in either case: that happens when the connection is accepted.
        if (d[1] == 1) {
            const RakNet::ConnectionAttemptResult r =
                m_peer->Connect(ip.c_str(), packet->systemAddress.port, nullptr, 0);
            if (r != RakNet::kConnectStarted && r != RakNet::kConnectAlreadyConnected)
                break;
        }
        m_targetText = ip;
        m_targetPort = packet->systemAddress.port;
        m_punch->established = packet->systemAddress;
        m_punch->state = kFrameworkEstablished;
        m_channelKind = 0;
        break;
    }
    case RakNet::ID_NAT_TARGET_NOT_CONNECTED:
    case RakNet::ID_NAT_TARGET_UNRESPONSIVE:
        finish(kP2PDeviceUnreachable);
        break;
    case RakNet::ID_NAT_CONNECTION_TO_TARGET_LOST:
    case RakNet::ID_NAT_PUNCHTHROUGH_FAILED: {
        bool proxied = false;
        // The proxy is tried only from the idle state. The state becomes kFrameworkFailed right
        // after, so a second failure message cannot start the proxy again.
        if (m_punch && m_punch->state == kFrameworkIdle && m_proxy && m_peer)
            proxied = m_proxy->Start(m_peer, 0, m_peerGuid.c_str());
        if (m_punch)
            m_punch->state = kFrameworkFailed;
        m_channelKind = -1;
        if (!proxied)
            finish(kP2PServerError);
        break;
    }
    case RakNet::ID_ALREADY_CONNECTED:
        if (!(m_punch && m_punch->state == kFrameworkEstablished) &&
            !(m_proxy && m_proxy->state == kFrameworkEstablished))
            m_reason = kP2PAlreadyConnected;
        break;
    case kMsgData:
        if (m_queued + n > kP2PQueueMax) {
            if (!m_lost)
                dl_log("P2P: receive queue full; messages are dropped");
            m_lost = true;
            break;
        }
        // An empty entry marks where messages were lost. If A and B are queued, C is dropped and D
        // fits again, the queue holds A, B, an empty entry and D, and Poll gives up the frame it
        // was building when it reaches the gap.
        if (m_lost)
            m_queue.emplace_back();
        m_lost = false;
        // The message id is left out of the queued bytes, hence n - 1 in the count.
        m_queue.emplace_back(d + 1, d + n);
        m_queued += n - 1;
        vrk_thread_wake(m_thread);
        break;
    default:
        dl_log("P2P: message %u from %s", unsigned(d[0]), packet->systemAddress.ToString().c_str());
        break;
    }
}

void CP2PClient::StartTraversal()
{
    if (!m_punch || !m_peer || !m_punch->Start(m_peer, 0, m_peerGuid.c_str()))
        finish(kP2PServerError);
}

void CP2PClient::proxyCallback(CP2PClient *client, int result, const char *address, int port)
{
    if (client)
        client->OnProxyResult(result, address, port);
}

// Records the address that Send will use once the proxy has named one; other results leave no
// channel. It does not end Connect's wait.
void CP2PClient::OnProxyResult(int result, const char *address, int port)
{
    if (result == kProxyResultSuccess || result == kProxyResultNotification) {
        m_targetText = address ? address : "";
        m_targetPort = port;
        m_channelKind = 1;
    } else {
        m_channelKind = -1;
    }
}

// Takes a frame with its header in host byte order and sends it as one message: the data id, the
// header in network order, then the body. Returns the frame's size without the id byte, so a
// 100-byte body gives kFrameHeader + 100, or -1 on failure.
int CP2PClient::Send(const void *frame)
{
    if (!frame)
        return -1;
    vrk_hdr h;
    memcpy(&h, frame, sizeof h);
    if (h.len > kMaxFrameBytes)
        return -1;
    std::vector<uint8_t> message(1 + kFrameHeader + size_t(h.len));
    message[0] = kMsgData;
    const vrk_hdr wire{htons(h.magic), htons(h.cmd), htonl(h.len)};
    memcpy(message.data() + 1, &wire, sizeof wire);
    if (h.len)
        memcpy(message.data() + 1 + kFrameHeader, static_cast<const uint8_t *>(frame) + kFrameHeader, h.len);
    vrk_thread_lock(m_thread);
    bool sent = false;
    const bool channel = m_channelKind != -1 && m_peer;
    if (channel) {
        RakNet::SystemAddress to;
        sent = to.FromStringExplicitPort(m_targetText.c_str(), uint16_t(m_targetPort)) &&
               m_peer->Send(reinterpret_cast<const char *>(message.data()), int(message.size()),
                            RakNet::IMMEDIATE_PRIORITY, RakNet::RELIABLE_ORDERED, 0, to, false) != 0;
    }
    vrk_thread_unlock(m_thread);
    if (!sent) {
        // An earlier reason is kept, since it is closer to the cause than the failed send.
        if (m_reason == 0)
            m_reason = kP2PServerError;
        return -1;
    }
    return int(kFrameHeader + h.len);
}

// Adds one message to the frame being built and returns the frame once it is complete, otherwise
// null. m_expected is 0 between frames, and then the piece must start with a whole header; pieces
// without the marker are dropped until one has it. The result points into m_buffer, stays the
// client's property and holds only until the next frame begins.
uint8_t *CP2PClient::Reassemble(const uint8_t *piece, size_t length)
{
    if (!piece)
        return nullptr;
    // The bytes of this piece that belong to the frame being built; the DVR
    // may send the end of one frame and the start of the next in one message.
    size_t take = length;
    if (m_expected == 0) {
        if (length < size_t(kFrameHeader)) {
            dl_log("P2P: a first piece of %zu bytes holds no header; dropped", length);
            return nullptr;
        }
        const uint16_t marker = uint16_t(piece[0] << 8 | piece[1]);
        // The body length is big-endian: 00 00 04 00 means 1024 bytes.
        const uint32_t body = uint32_t(piece[4]) << 24 | uint32_t(piece[5]) << 16 | uint32_t(piece[6]) << 8 | piece[7];
        if (marker != kMagicBe) {
            dl_log("P2P: a piece with marker %04x dropped", marker);
            return nullptr;
        }
        if (body > kMaxFrameBytes) {
            dl_log("P2P: a frame of %u bytes is over the limit; dropped", body);
            return nullptr;
        }
        const uint64_t expected = kFrameHeader + uint64_t(body);
        if (m_capacity < expected) {
            const size_t want = size_t(expected + kReassemblySlack);
            auto *grown = static_cast<uint8_t *>(malloc(want));
            if (!grown)
                return nullptr;
            // Nothing has to be copied over, as no frame is in progress here. The old buffer is
            // released only once the new one exists, so a failed allocation leaves the client as
            // it was.
            free(m_buffer);
            m_buffer = grown;
            m_capacity = want;
        }
        take = size_t(std::min<uint64_t>(length, expected));
        memcpy(m_buffer, piece, take);
        m_filled = take;
        m_expected = expected;
    } else {
        // Takes no more than the frame still lacks: with 900 of 1000 bytes filled, a piece of 300
        // gives 100 to this frame and 200 to the next.
        take = size_t(std::min<uint64_t>(length, m_expected - m_filled));
        memcpy(m_buffer + m_filled, piece, take);
        m_filled += take;
    }
    if (take < length) {
        // The rest is the next frame's start: read first at the next turn.
        vrk_thread_lock(m_thread);
        // The rest goes to the front, ahead of messages that came in meanwhile, and is counted
        // again because Poll had already subtracted the whole message.
        m_queue.emplace_front(piece + take, piece + length);
        m_queued += length - take;
        vrk_thread_unlock(m_thread);
    }
    if (m_filled < m_expected)
        return nullptr;
    // The header is rewritten in host byte order so that the caller can read it as a vrk_hdr, the
    // form Send accepts.
    const vrk_hdr host{uint16_t(m_buffer[0] << 8 | m_buffer[1]), uint16_t(m_buffer[2] << 8 | m_buffer[3]),
                       uint32_t(m_expected - kFrameHeader)};
    memcpy(m_buffer, &host, sizeof host);
    m_expected = 0;
    m_filled = 0;
    m_timeouts = 0;
    return m_buffer;
}

// Returns the next whole frame or null if the queue runs out first; a half-built frame is kept for
// the next call. Each entry removed, gap marks included, adds one to *taken. The lock covers only
// the removal, because Reassemble takes it itself, so the frame state relies on a single reading
// thread.
uint8_t *CP2PClient::Poll(int *taken)
{
    // What is queued now, one message a turn; the queue only holds what came.
    for (int i = 0; i < 100000; ++i) {
        std::vector<uint8_t> message;
        vrk_thread_lock(m_thread);
        const bool got = !m_queue.empty();
        if (got) {
            message = std::move(m_queue.front());
            m_queue.pop_front();
            m_queued -= message.size();
        }
        vrk_thread_unlock(m_thread);
        if (!got)
            return nullptr;
        if (taken)
            ++*taken;
        if (message.empty()) {
            if (m_expected)
                dl_log("P2P: a frame lost pieces to a full queue; dropped");
            m_expected = 0;
            m_filled = 0;
            continue;
        }
        if (uint8_t *frame = Reassemble(message.data(), message.size()))
            return frame;
    }
    return nullptr;
}

// Polls until a frame is complete or the time is up; a wait of 0 or less means the one given to
// Connect. The queue is checked at least once. Each timeout raises m_timeouts, which the next
// complete frame sets back to 0.
uint8_t *CP2PClient::Recv(int wait_s)
{
    if (!m_thread)
        return nullptr;
    const int wait = wait_s > 0 ? wait_s : m_wait;
    const int64_t deadline = dl_clock().ticksMs() + int64_t(wait) * 1000;
    for (int turn = 0; turn < wait * 1000 + 1; ++turn) {
        if (uint8_t *frame = Poll(nullptr))
            return frame;
        const int64_t left = deadline - dl_clock().ticksMs();
        if (left <= 0)
            break;
        // Short slices make sure a message queued between Poll and this wait is picked up within
        // about 50 ms even if its wake-up was missed.
        vrk_thread_wait(m_thread, int(std::min<int64_t>(left, 50)));
    }
    ++m_timeouts;
    m_reason = kP2PWaitTimeout;
    return nullptr;
}

// Stops the shared loop, detaches the chosen peer under the lock, destroys it, and starts the loop
// again if the other peer still needs it. Closing a peer that does not exist is harmless.
int CP2PClient::ClosePeer(int which)
{
    if (!m_thread)
        return 0;
    vrk_thread_stop(m_thread, 5000);
    vrk_thread_lock(m_thread);
    RakNet::RakPeerInterface *peer = nullptr;
    CNatPunchthoughClientFramework *punch = nullptr;
    CUDPProxyClientFramework *proxy = nullptr;
    if (which == 1) {
        peer = m_master;
        m_master = nullptr;
        if (peer && !m_masterAddress.IsUnassigned())
            peer->CloseConnection(m_masterAddress, true);
        m_masterAddress = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    } else {
        peer = m_peer;
        m_peer = nullptr;
        punch = m_punch;
        proxy = m_proxy;
        m_punch = nullptr;
        m_proxy = nullptr;
        if (peer) {
            // The frameworks are shut down while their peer still exists, and deleted only after
            // it is gone.
            if (punch)
                punch->Shutdown(peer);
            if (proxy)
                proxy->Shutdown(peer);
        }
        m_channelKind = -1;
    }
    const bool other = which == 1 ? m_peer != nullptr : m_master != nullptr;
    vrk_thread_unlock(m_thread);
    // Done after the unlock, since shutting a peer down can block and nothing else can reach this
    // one any more.
    if (peer) {
        peer->Shutdown(10);
        RakNet::RakPeerInterface::DestroyInstance(peer);
    }
    delete punch;
    delete proxy;
    if (other)
        if (!startLoop()) {
        ClosePeer(which);
        return -1;
    }
    return 0;
}

} // namespace qelint
