// NAT punch-through: the client asks a facilitator (on a system both sides
// are connected to) for a route to a peer by GUID; the facilitator gives
// each side the other's address and both send probes until one answers.
//   200 open request      client -> facilitator  [1..8] target GUID
//   201 connect at        facilitator -> both    [1] 1 for the side that
//                         initiates, [2..5] address, [6..7] port, [8..15] GUID
//   202 failure           facilitator -> client  [1] identifier to report
//                         (62 not connected, 63 unresponsive, 66 failed),
//                         [2..9] target GUID
// The client reports 67 ([1] the initiator byte, the packet's address and
// GUID the peer's) or 66 when its probes stay unanswered; the peer named in
// 201 is announced to its peer as one that may connect.
#pragma once

#include "raknet.h"

#include <chrono>
#include <cstdio>

namespace RakNet {

enum : uint8_t { ID_NAT_OPEN_REQUEST = 200, ID_NAT_CONNECT_AT = 201, ID_NAT_FAILURE = 202 };

class NatPunchthroughDebugInterface {
public:
    virtual ~NatPunchthroughDebugInterface() = default;
    virtual void OnClientMessage(const char *message) = 0;
};

// Prints the client's messages on the standard output.
class NatPunchthroughDebugInterface_Printf : public NatPunchthroughDebugInterface {
public:
    void OnClientMessage(const char *message) override { printf("%s\n", message); }
};

class NatPunchthroughClient : public PluginInterface2 {
public:
    // false when not attached or nothing could be sent.
    bool OpenNAT(const RakNetGUID &target, const SystemAddress &facilitator);
    void SetDebugInterface(NatPunchthroughDebugInterface *debug) { m_debug = debug; }
    void Update() override;
    PluginReceiveResult OnReceive(Packet *packet) override;

private:
    void debug(const std::string &text);
    void report(uint8_t id, uint8_t initiator);

    NatPunchthroughDebugInterface *m_debug = nullptr;
    bool m_probing = false;
    uint8_t m_initiator = 0;
    SystemAddress m_facilitator;
    SystemAddress m_target;
    RakNetGUID m_targetGuid;
    int m_probesSent = 0;
    std::chrono::steady_clock::time_point m_nextProbe;
};

// The facilitator, on the system both clients are connected to.
class NatPunchthroughServer : public PluginInterface2 {
public:
    // 0: route every request; 62, 63 or 66: answer every request with it.
    void SetFailure(uint8_t id) { m_failure = id; }
    PluginReceiveResult OnReceive(Packet *packet) override;

private:
    uint8_t m_failure = 0;
};

} // namespace RakNet
