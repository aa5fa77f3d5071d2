/*
 * Asks for, opens and runs UDP forwarding between two peers that reach each other through a third
 * address. A client plug-in sends a request to the coordinator, whose OnReceive picks a result,
 * has the server open a port and answers the asker; on success it also sends the target a notice.
 * The client plug-in turns both kinds of answer into handler calls. Forwarded datagrams bypass the
 * peers' plug-ins: each session has its own socket and thread, which run until the server is
 * destroyed.
 */
#include "udpproxy.h"

#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace RakNet {

namespace {

// Appends 6 bytes. The ip is already in network order, so its bytes are copied as they lie in
// memory; the port goes low byte first, so 5000 (0x1388) becomes 88 13.
void putAddress(std::vector<uint8_t> &d, const SystemAddress &a)
{
    const uint8_t *ip = reinterpret_cast<const uint8_t *>(&a.ip);
    d.insert(d.end(), ip, ip + 4);
    d.push_back(uint8_t(a.port));
    d.push_back(uint8_t(a.port >> 8));
}
SystemAddress getAddress(const uint8_t *p)
{
    SystemAddress a;
    memcpy(&a.ip, p, 4);
    a.port = uint16_t(p[4] | p[5] << 8);
    return a;
}
void putGuid(std::vector<uint8_t> &d, const RakNetGUID &g)
{
    for (int i = 0; i < 8; ++i)
        d.push_back(uint8_t(g.g >> (8 * i)));
}
RakNetGUID getGuid(const uint8_t *p)
{
    RakNetGUID g;
    // Starts at the highest byte, undoing putGuid's low-byte-first order: bytes 34 12 and six
    // zeros give 0x1234.
    for (int i = 7; i >= 0; --i)
        g.g = g.g << 8 | p[i];
    return g;
}
void sendTo(RakPeerInterface *peer, const std::vector<uint8_t> &d, const SystemAddress &to)
{
    peer->Send(reinterpret_cast<const char *>(d.data()), int(d.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, to,
               false);
}

} // namespace

// The second address is ignored: the coordinator forwards for the address the request arrived
// from. The message is 1 + 8 + 4 = 13 bytes, the least the coordinator answers. True means only
// that it was queued; the outcome arrives later in OnReceive.
bool UDPProxyClient::RequestForwarding(const SystemAddress &coordinator, const SystemAddress &, const RakNetGUID &target,
                                       uint32_t timeoutMs)
{
    RakPeerInterface *peer = GetPeer();
    if (!peer)
        return false;
    std::vector<uint8_t> d{ID_PROXY_REQUEST};
    putGuid(d, target);
    for (int i = 0; i < 4; ++i)
        d.push_back(uint8_t(timeoutMs >> (8 * i)));
    return peer->Send(reinterpret_cast<const char *>(d.data()), int(d.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                      coordinator, false) != 0;
}

PluginReceiveResult UDPProxyClient::OnReceive(Packet *packet)
{
    if (!packet->length)
        return RR_CONTINUE_PROCESSING;
    const uint8_t *d = packet->data;
    if (d[0] == ID_PROXY_RESULT) {
        // 1 kind + 1 result + 6 address + 8 GUID = 16 bytes. A shorter result, or one with no
        // handler set, is still consumed, so it never reaches the user.
        if (packet->length >= 16 && m_handler) {
            const SystemAddress proxy = getAddress(d + 2);
            // Keeps the text alive for the handler calls; the pointer they get is invalid once
            // OnReceive returns, so a handler must copy what it keeps.
            const std::string ip = proxy.ToString(false);
            const RakNetGUID target = getGuid(d + 8);
            switch (d[1]) {
            case kProxyForwarding:
                m_handler->OnForwardingSuccess(ip.c_str(), proxy.port, packet->systemAddress, target, this);
                break;
            case kProxyNoServersOnline:
                m_handler->OnNoServersOnline(packet->systemAddress, target, this);
                break;
            case kProxyRecipientNotConnected:
                m_handler->OnRecipientNotConnected(packet->systemAddress, target, this);
                break;
            case kProxyAllServersBusy:
                m_handler->OnAllServersBusy(packet->systemAddress, target, this);
                break;
            case kProxyInProgress:
                m_handler->OnForwardingInProgress(ip.c_str(), proxy.port, packet->systemAddress, target, this);
                break;
            default:
                break;
            }
        }
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    }
    if (d[0] == ID_PROXY_NOTICE) {
        if (packet->length >= 15 && m_handler) {
            const SystemAddress proxy = getAddress(d + 1);
            const std::string ip = proxy.ToString(false);
            // The other side comes in through the proxy's port.
            if (RakPeerInterface *peer = GetPeer())
                peer->AnnounceIncoming(proxy);
            m_handler->OnForwardingNotification(ip.c_str(), proxy.port, packet->systemAddress, getGuid(d + 7), this);
        }
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    }
    return RR_CONTINUE_PROCESSING;
}

UDPProxyServer::~UDPProxyServer()
{
    // Join comes before close because the thread still polls and reads the descriptor. An idle
    // thread sees the stop flag within its 20 ms poll, and the sessions are ended one after
    // another.
    for (auto &s : m_sessions) {
        s->stop = true;
        if (s->thread.joinable())
            s->thread.join();
        close(s->fd);
    }
}

uint16_t UDPProxyServer::Open(const SystemAddress &a, const SystemAddress &b)
{
    auto s = std::make_unique<Session>();
    s->fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s->fd < 0)
        return 0;
    // The port stays 0, so the system picks a free one on bind; getsockname then writes it back
    // into the same struct for the return value.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = m_ip;
    socklen_t length = sizeof at;
    if (bind(s->fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 ||
        getsockname(s->fd, reinterpret_cast<sockaddr *>(&at), &length) != 0) {
        close(s->fd);
        return 0;
    }
    // Both ends must be set before the thread starts, as it reads them without a lock.
    s->a = a;
    s->b = b;
    // The thread keeps this plain pointer. Moving the unique_ptr into m_sessions, or the vector
    // growing, leaves the Session itself in place.
    Session *raw = s.get();
    raw->thread = std::thread([raw] {
        std::vector<uint8_t> buffer(65536);
        while (!raw->stop) {
            pollfd p{raw->fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            // MSG_DONTWAIT keeps a false wake-up of poll from blocking here, where the stop flag
            // would go unseen.
            const ssize_t n =
                recvfrom(raw->fd, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &fl);
            if (n <= 0)
                continue;
            const SystemAddress src = SystemAddress::FromSockaddr(from);
            // Only the two named ends are relayed, matched on ip and port together; a datagram
            // from elsewhere is dropped.
            const SystemAddress *to = src == raw->a ? &raw->b : src == raw->b ? &raw->a : nullptr;
            if (!to)
                continue;
            const sockaddr_in dst = to->ToSockaddr();
            // Sent from the session's own socket, so the receiver sees the proxy's port as the
            // sender and its replies come back here.
            sendto(raw->fd, buffer.data(), size_t(n), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&dst),
                   sizeof dst);
        }
    });
    m_sessions.push_back(std::move(s));
    return ntohs(at.sin_port);
}

PluginReceiveResult UDPProxyCoordinator::OnReceive(Packet *packet)
{
    if (!packet->length || packet->data[0] != ID_PROXY_REQUEST)
        return RR_CONTINUE_PROCESSING;
    RakPeerInterface *peer = GetPeer();
    if (packet->length < 13 || !peer)
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    const RakNetGUID target = getGuid(packet->data + 1);
    const SystemAddress b = peer->GetSystemAddressFromGuid(target);
    uint8_t result = m_script;
    SystemAddress proxy;
    // The advertised ip is the one this peer is bound to, so the server's sockets must be
    // reachable at it.
    proxy.ip = peer->GetBoundAddress().ip;
    // A non-zero script skips all checks and opens nothing. Otherwise Open comes last, so a port
    // is taken only once the target is known to be connected and the session limit is not reached.
    if (!result) {
        if (!m_server)
            result = kProxyNoServersOnline;
        else if (b.IsUnassigned())
            result = kProxyRecipientNotConnected;
        else if (m_server->Sessions() >= m_maxSessions)
            result = kProxyAllServersBusy;
        else if ((proxy.port = m_server->Open(packet->systemAddress, b)) == 0)
            result = kProxyAllServersBusy;
        else
            result = kProxyForwarding;
    }
    // Failures are answered in the same 16-byte form with port 0, so the client's length check
    // passes and the handler learns which target failed.
    std::vector<uint8_t> reply{ID_PROXY_RESULT, result};
    putAddress(reply, proxy);
    putGuid(reply, target);
    sendTo(peer, reply, packet->systemAddress);
    if (result == kProxyForwarding) {
        std::vector<uint8_t> notice{ID_PROXY_NOTICE};
        putAddress(notice, proxy);
        // The target is told the asker's GUID as its connection gives it, not a value from the
        // request body.
        putGuid(notice, packet->guid);
        sendTo(peer, notice, b);
    }
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

} // namespace RakNet
