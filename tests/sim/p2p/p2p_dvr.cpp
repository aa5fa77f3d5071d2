// The DVR's side of the P2P road for tests: a peer that registers its peer
// id with the relay, answers punch-through and proxied connections, and
// carries message 139 to and from the DVR simulator's TCP port (one TCP
// connection per P2P client), cutting each frame from the DVR into pieces.
//   READY guid=<guid>             registered with the relay
//   CLIENT <address>              a P2P client connected
//   TO_DVR len=<n>                a 139 message went to the DVR
//   FROM_DVR cmd=<hex> len=<n> pieces=<k>
//   GONE <address>
//
//   p2p_dvr --relay 127.0.0.N --id NAME --dvr-port N [--dvr-host 127.0.0.1]
//     [--bind 127.0.0.1] [--piece BYTES] [--lifetime S] [--drop-every N]
#include "p2p_common.h"

#include <natpunch.h>
#include <udpproxy.h>

#include <chrono>
#include <map>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace p2psim;

namespace {

// Bridges P2P clients to the DVR's TCP port in a single thread that alternates between two jobs
// until its lifetime ends. First it takes waiting packets from the peer, which open links, close
// them or carry bytes to the DVR; then it polls each link's socket and sends complete frames back
// to that client. The links map, keyed by client address, joins both halves and owns the sockets.
// Bytes from the DVR gather in a link's buffer until a whole frame is there, while bytes to the
// DVR pass through without being parsed.
struct Link {
    int fd = -1;
    std::vector<uint8_t> in;
};

// Returns a connected, blocking socket that the caller must close, or -1. The host must be a
// numeric IPv4 address, because inet_pton resolves no names. The connect blocks too, so the main
// loop stands still while it waits.
int dialDvr(const std::string &host, int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    const int one = 1;
    // Small commands leave at once instead of waiting for earlier data to be acknowledged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Repeats send after short writes until everything is out; zero bytes succeed at once.
// MSG_NOSIGNAL turns a connection closed by the DVR into a false result, where SIGPIPE would end
// the process.
bool writeAll(int fd, const uint8_t *p, size_t n)
{
    for (int i = 0; n && i < 100000; ++i) {
        const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return n == 0;
}

// Quiet notices: the proxy's forwarding port connects to us by itself.
class ProxyLog : public RakNet::UDPProxyClientResultHandler {
public:
    void OnForwardingSuccess(const char *, uint16_t, const RakNet::SystemAddress &, const RakNet::RakNetGUID &,
                             RakNet::UDPProxyClient *) override
    {
    }
    // Of the proxy's results this is the one that gets a log line.
    void OnForwardingNotification(const char *ip, uint16_t port, const RakNet::SystemAddress &,
                                  const RakNet::RakNetGUID &, RakNet::UDPProxyClient *) override
    {
        logLine("PROXY %s|%u", ip, unsigned(port));
    }
    void OnNoServersOnline(const RakNet::SystemAddress &, const RakNet::RakNetGUID &, RakNet::UDPProxyClient *) override
    {
    }
    void OnRecipientNotConnected(const RakNet::SystemAddress &, const RakNet::RakNetGUID &,
                                 RakNet::UDPProxyClient *) override
    {
    }
    void OnAllServersBusy(const RakNet::SystemAddress &, const RakNet::RakNetGUID &, RakNet::UDPProxyClient *) override
    {
    }
    void OnForwardingInProgress(const char *, uint16_t, const RakNet::SystemAddress &, const RakNet::RakNetGUID &,
                                RakNet::UDPProxyClient *) override
    {
    }
};

} // namespace

int main(int argc, char **argv)
{
    const Options o(argc, argv);
    applySettings(o, o.get("bind", "127.0.0.1"));
    const std::string relayHost = o.get("relay", "127.0.0.1");
    const std::string id = o.get("id", "dvr");
    const std::string dvrHost = o.get("dvr-host", "127.0.0.1");
    const int dvrPort = o.num("dvr-port", 0);
    // At least 1, because the cutting loop advances by this amount: zero would never end it, and a
    // negative number would become a huge size_t.
    const size_t piece = size_t(std::max(1, o.num("piece", 1000)));

    RakNet::RakPeerInterface *peer = RakNet::RakPeerInterface::GetInstance();
    RakNet::SocketDescriptor sd(0, nullptr);
    if (peer->Startup(50, &sd, 1) != RakNet::kStartupStarted) {
        logLine("FAILED startup");
        return 1;
    }
    peer->SetMaximumIncomingConnections(50);
    RakNet::NatPunchthroughClient punch;
    peer->AttachPlugin(&punch);
    ProxyLog proxyLog;
    RakNet::UDPProxyClient proxy;
    proxy.SetResultHandler(&proxyLog);
    peer->AttachPlugin(&proxy);
    // This only starts the attempt; the outcome arrives as a packet in the loop, and registration
    // waits for it.
    if (peer->Connect(relayHost.c_str(), 40000, nullptr, 0) != RakNet::kConnectStarted) {
        logLine("FAILED relay connect");
        return 1;
    }
    RakNet::SystemAddress relay;
    relay.FromStringExplicitPort(relayHost.c_str(), 40000);
    std::map<RakNet::SystemAddress, Link> links;

    // Does nothing for an address without a link, so a client reported gone twice is logged once,
    // and the relay can be passed too. The argument must not refer to a key inside links, since it
    // is still read after the erase.
    auto drop = [&](const RakNet::SystemAddress &a) {
        auto it = links.find(a);
        if (it == links.end())
            return;
        close(it->second.fd);
        links.erase(it);
        logLine("GONE %s", a.ToString().c_str());
    };

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(o.num("lifetime", 120));
    std::vector<uint8_t> buffer(65536);
    while (std::chrono::steady_clock::now() < end) {
        // The limit lets the DVR sockets have their turn even when packets keep coming.
        for (int i = 0; i < 200; ++i) {
            RakNet::Packet *p = peer->Receive();
            if (!p)
                break;
            const uint8_t kind = p->data[0];
            if (kind == RakNet::ID_CONNECTION_REQUEST_ACCEPTED && p->systemAddress == relay) {
                // One id byte, then the name without a terminating zero: "dvr" makes a 4-byte
                // message, and the relay takes the name's length from the packet's.
                std::vector<uint8_t> reg{kMsgRegister};
                reg.insert(reg.end(), id.begin(), id.end());
                peer->Send(reinterpret_cast<const char *>(reg.data()), int(reg.size()), RakNet::HIGH_PRIORITY,
                           RakNet::RELIABLE_ORDERED, 0, relay, false);
                logLine("READY guid=%s", peer->GetMyGUID().ToString().c_str());
            } else if (kind == RakNet::ID_NEW_INCOMING_CONNECTION) {
                // Each client gets its own TCP connection; if the DVR can't be reached, the client
                // is disconnected rather than left without a link.
                const int fd = dialDvr(dvrHost, dvrPort);
                if (fd < 0) {
                    logLine("FAILED dvr connect");
                    peer->CloseConnection(p->systemAddress, true);
                } else {
                    links[p->systemAddress].fd = fd;
                    logLine("CLIENT %s", p->systemAddress.ToString().c_str());
                }
            } else if (kind == 139) {
                // The first byte is the message id and isn't passed on, hence the offset and
                // length - 1.
                auto it = links.find(p->systemAddress);
                logLine("TO_DVR len=%u", p->length - 1);
                if (it != links.end() && !writeAll(it->second.fd, p->data + 1, p->length - 1))
                    drop(p->systemAddress);
            } else if (kind == RakNet::ID_DISCONNECTION_NOTIFICATION || kind == RakNet::ID_CONNECTION_LOST) {
                if (p->systemAddress == relay)
                    logLine("RELAY LOST");
                drop(p->systemAddress);
            } else {
                logLine("PACKET %u from %s", kind, p->systemAddress.ToString().c_str());
            }
            // Packet data and address are used up to here, so this must stay last.
            peer->DeallocatePacket(p);
        }
        // What the DVR said, frame by frame, in pieces.
        std::vector<RakNet::SystemAddress> closed;
        // Ended links are collected and removed after the loop, since erasing one here would
        // invalidate the iterator in use.
        for (auto &l : links) {
            pollfd pf{l.second.fd, POLLIN, 0};
            // A zero timeout only asks for the current state. A hang-up or error also counts as
            // ready, and recv then reports it.
            if (poll(&pf, 1, 0) <= 0)
                continue;
            const ssize_t n = recv(l.second.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n <= 0) {
                closed.push_back(l.first);
                continue;
            }
            std::vector<uint8_t> &in = l.second.in;
            in.insert(in.end(), buffer.data(), buffer.data() + n);
            // A frame is an 8-byte header plus the big-endian length in bytes 4 to 7: 00 00 01 2c
            // is 300, so the frame takes 308 bytes. One read may bring several frames or part of
            // one.
            for (int guard = 0; guard < 10000 && in.size() >= 8; ++guard) {
                const uint32_t len = uint32_t(in[4]) << 24 | uint32_t(in[5]) << 16 | uint32_t(in[6]) << 8 | in[7];
                // A length above 16 MiB ends the link instead of buffering that much.
                if (len > (16u << 20)) {
                    closed.push_back(l.first);
                    break;
                }
                const size_t total = 8 + size_t(len);
                if (in.size() < total)
                    break;
                int pieces = 0;
                // The header is cut along with the body, and each piece gets its own leading 139.
                // With len 2500 and pieces of 1000, the 2508 bytes go out as 1000, 1000 and 508.
                // Ordered delivery on one channel lets the client join them again.
                for (size_t at = 0; at < total; at += piece, ++pieces) {
                    std::vector<uint8_t> m{139};
                    m.insert(m.end(), in.begin() + long(at), in.begin() + long(std::min(total, at + piece)));
                    peer->Send(reinterpret_cast<const char *>(m.data()), int(m.size()), RakNet::IMMEDIATE_PRIORITY,
                               RakNet::RELIABLE_ORDERED, 0, l.first, false);
                }
                // Must precede the erase, as the command is read from bytes 2 and 3 of this frame.
                logLine("FROM_DVR cmd=%04x len=%u pieces=%d", unsigned(in[2] << 8 | in[3]), len, pieces);
                in.erase(in.begin(), in.begin() + long(total));
            }
        }
        for (const auto &a : closed) {
            peer->CloseConnection(a, true);
            drop(a);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto &l : links)
        close(l.second.fd);
    // The plugins are locals of main, so the peer lets go of them before it is destroyed.
    peer->DetachPlugin(&punch);
    peer->DetachPlugin(&proxy);
    RakNet::RakPeerInterface::DestroyInstance(peer);
    return 0;
}
