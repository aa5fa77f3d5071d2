/*
 * Opens a direct route between two peers through a facilitator both are connected to. OpenNAT
 * sends the request, the server looks the target up among its connections and sends each side the
 * other's address, and the client then probes from Update until a probe or answer arrives from the
 * target. Outcomes go back into the peer's packet queue, so the application reads them from
 * Receive like other packets. Both plug-ins are driven by Receive, so probing advances only while
 * the application keeps calling it.
 */
#include "natpunch.h"

#include <cstring>

namespace RakNet {

namespace {

// The first probe goes out at once and the rest 100 ms apart, so failure is reported about 2
// seconds after probing began.
constexpr int kProbes = 20;
constexpr auto kProbeSpacing = std::chrono::milliseconds(100);

// The IP bytes are copied as stored, in network order, while the port goes low byte first: 5000
// (0x1388) becomes 0x88, 0x13. OnReceive decodes them the same way.
void putAddress(std::vector<uint8_t> &d, const SystemAddress &a)
{
    const uint8_t *ip = reinterpret_cast<const uint8_t *>(&a.ip);
    d.insert(d.end(), ip, ip + 4);
    d.push_back(uint8_t(a.port));
    d.push_back(uint8_t(a.port >> 8));
}
void putGuid(std::vector<uint8_t> &d, const RakNetGUID &g)
{
    for (int i = 0; i < 8; ++i)
        d.push_back(uint8_t(g.g >> (8 * i)));
}
uint64_t getGuid(const uint8_t *p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

} // namespace

bool NatPunchthroughClient::OpenNAT(const RakNetGUID &target, const SystemAddress &facilitator)
{
    RakPeerInterface *peer = GetPeer();
    if (!peer)
        return false;
    std::vector<uint8_t> d{ID_NAT_OPEN_REQUEST};
    putGuid(d, target);
    m_targetGuid = target;
    // Remembered so that OnReceive can check who sent the connect-at message.
    m_facilitator = facilitator;
    debug("Asking the facilitator " + facilitator.ToString() + " for " + target.ToString());
    return peer->Send(reinterpret_cast<const char *>(d.data()), int(d.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                      facilitator, false) != 0;
}

void NatPunchthroughClient::debug(const std::string &text)
{
    if (m_debug)
        m_debug->OnClientMessage(text.c_str());
}

// Needs an attached peer. The packet goes to the back of the queue and passes through the plug-ins
// again before the application gets it.
void NatPunchthroughClient::report(uint8_t id, uint8_t initiator)
{
    RakPeerInterface *peer = GetPeer();
    Packet *p = peer->AllocatePacket(2);
    p->data[0] = id;
    p->data[1] = initiator;
    p->systemAddress = m_target;
    p->guid = m_targetGuid;
    peer->PushBackPacket(p);
}

void NatPunchthroughClient::Update()
{
    RakPeerInterface *peer = GetPeer();
    if (!m_probing || !peer)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now < m_nextProbe)
        return;
    // Tested after the spacing check, so the last probe also gets its full 100 ms to be answered.
    if (m_probesSent >= kProbes) {
        m_probing = false;
        debug("No answer from " + m_target.ToString());
        report(ID_NAT_PUNCHTHROUGH_FAILED, m_initiator);
        return;
    }
    // The type byte 10 is kProbe in raknet.cpp, where onDatagram expects the GUID low byte first
    // after it.
    uint8_t probe[9] = {10};
    const uint64_t g = peer->GetMyGUID().g;
    for (int i = 0; i < 8; ++i)
        probe[1 + i] = uint8_t(g >> (8 * i));
    peer->SendRaw(m_target, probe, sizeof probe);
    ++m_probesSent;
    m_nextProbe = now + kProbeSpacing;
}

PluginReceiveResult NatPunchthroughClient::OnReceive(Packet *packet)
{
    if (!packet->length)
        return RR_CONTINUE_PROCESSING;
    const uint8_t *d = packet->data;
    switch (d[0]) {
    case ID_NAT_CONNECT_AT:
        // Only the facilitator we asked names the peer that may connect.
        if (packet->length >= 16 && (m_facilitator.IsUnassigned() || packet->systemAddress == m_facilitator)) {
            // The 16 bytes are type, initiator flag, 4 of address, 2 of port and 8 of GUID. A side
            // that has not called OpenNAT has no facilitator stored, so there the sender is not
            // compared.
            m_initiator = d[1];
            memcpy(&m_target.ip, d + 2, 4);
            m_target.port = uint16_t(d[6] | d[7] << 8);
            m_targetGuid.g = getGuid(d + 8);
            m_probing = true;
            m_probesSent = 0;
            // Due immediately, so the next Update sends the first probe. A repeated message
            // restarts the whole count.
            m_nextProbe = std::chrono::steady_clock::now();
            if (RakPeerInterface *peer = GetPeer())
                peer->AnnounceIncoming(m_target);
            debug("Probing " + m_target.ToString());
        }
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    case ID_NAT_FAILURE:
        if (packet->length >= 10) {
            m_probing = false;
            m_targetGuid.g = getGuid(d + 2);
            // With the target cleared, the report carries the GUID from the message but an
            // unassigned address.
            m_target = UNASSIGNED_SYSTEM_ADDRESS;
            const uint8_t id = d[1];
            if (id == ID_NAT_TARGET_NOT_CONNECTED || id == ID_NAT_TARGET_UNRESPONSIVE ||
                id == ID_NAT_CONNECTION_TO_TARGET_LOST || id == ID_NAT_PUNCHTHROUGH_FAILED)
                report(id, 0);
        }
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    case ID_PLUGIN_LAST:
        // A probe or its answer: the route is open when it came from the target.
        if (m_probing && packet->systemAddress == m_target) {
            // Cleared first, so further probes and answers from the target are swallowed without a
            // second success report.
            m_probing = false;
            debug("Route open to " + m_target.ToString());
            report(ID_NAT_PUNCHTHROUGH_SUCCEEDED, m_initiator);
        }
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    default:
        return RR_CONTINUE_PROCESSING;
    }
}

PluginReceiveResult NatPunchthroughServer::OnReceive(Packet *packet)
{
    if (!packet->length || packet->data[0] != ID_NAT_OPEN_REQUEST)
        return RR_CONTINUE_PROCESSING;
    RakPeerInterface *peer = GetPeer();
    if (packet->length < 9 || !peer)
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    RakNetGUID target;
    target.g = getGuid(packet->data + 1);
    // Only connected peers are found here; a target that is not connected comes back unassigned.
    const SystemAddress b = peer->GetSystemAddressFromGuid(target);
    auto send = [peer](const std::vector<uint8_t> &d, const SystemAddress &to) {
        peer->Send(reinterpret_cast<const char *>(d.data()), int(d.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, to,
                   false);
    };
    // A missing target takes precedence over the configured m_failure. The reply is 10 bytes, the
    // least the client accepts.
    if (b.IsUnassigned() || m_failure) {
        std::vector<uint8_t> d{ID_NAT_FAILURE, b.IsUnassigned() ? uint8_t(ID_NAT_TARGET_NOT_CONNECTED) : m_failure};
        putGuid(d, target);
        send(d, packet->systemAddress);
        return RR_STOP_PROCESSING_AND_DEALLOCATE;
    }
    // The asking side gets 1 and becomes the initiator, the target gets 0; both messages are 16
    // bytes long.
    std::vector<uint8_t> toA{ID_NAT_CONNECT_AT, 1};
    putAddress(toA, b);
    putGuid(toA, target);
    send(toA, packet->systemAddress);
    std::vector<uint8_t> toB{ID_NAT_CONNECT_AT, 0};
    putAddress(toB, packet->systemAddress);
    putGuid(toB, packet->guid);
    send(toB, b);
    return RR_STOP_PROCESSING_AND_DEALLOCATE;
}

} // namespace RakNet
