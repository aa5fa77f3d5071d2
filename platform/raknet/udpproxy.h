// The UDP proxy: a client asks a coordinator to forward to a peer by GUID;
// the coordinator opens a forwarding port on its proxy server and tells both
// sides. Datagrams from the asking system to that port go to the target and
// the target's back to it.
//   205 forwarding request   client -> coordinator  [1..8] target GUID,
//                            [9..12] time-out in ms
//   206 forwarding result    coordinator -> client  [1] result (below),
//                            [2..5] proxy address, [6..7] port, [8..15] GUID
//   207 forwarding notice    coordinator -> target  [1..4] proxy address,
//                            [5..6] port, [7..14] the asking system's GUID;
//                            the target's peer takes the asking system's
//                            connection from that port as announced
#pragma once

#include "raknet.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace RakNet {

enum : uint8_t { ID_PROXY_REQUEST = 205, ID_PROXY_RESULT = 206, ID_PROXY_NOTICE = 207 };

enum UDPProxyResult : uint8_t {
    kProxyForwarding = 1,
    kProxyNoServersOnline = 3,
    kProxyRecipientNotConnected = 4,
    kProxyAllServersBusy = 5,
    kProxyInProgress = 6,
};

class UDPProxyClient;

class UDPProxyClientResultHandler {
public:
    virtual ~UDPProxyClientResultHandler() = default;
    virtual void OnForwardingSuccess(const char *proxyIp, uint16_t proxyPort, const SystemAddress &coordinator,
                                     const RakNetGUID &target, UDPProxyClient *client) = 0;
    virtual void OnForwardingNotification(const char *proxyIp, uint16_t proxyPort, const SystemAddress &coordinator,
                                          const RakNetGUID &source, UDPProxyClient *client) = 0;
    virtual void OnNoServersOnline(const SystemAddress &coordinator, const RakNetGUID &target,
                                   UDPProxyClient *client) = 0;
    virtual void OnRecipientNotConnected(const SystemAddress &coordinator, const RakNetGUID &target,
                                         UDPProxyClient *client) = 0;
    virtual void OnAllServersBusy(const SystemAddress &coordinator, const RakNetGUID &target,
                                  UDPProxyClient *client) = 0;
    virtual void OnForwardingInProgress(const char *proxyIp, uint16_t proxyPort, const SystemAddress &coordinator,
                                        const RakNetGUID &target, UDPProxyClient *client) = 0;
};

class UDPProxyClient : public PluginInterface2 {
public:
    void SetResultHandler(UDPProxyClientResultHandler *handler) { m_handler = handler; }
    // false when not attached or nothing could be sent.
    bool RequestForwarding(const SystemAddress &coordinator, const SystemAddress &source, const RakNetGUID &target,
                           uint32_t timeoutMs);
    PluginReceiveResult OnReceive(Packet *packet) override;

private:
    UDPProxyClientResultHandler *m_handler = nullptr;
};

// Forwarding ports on one address.
class UDPProxyServer {
public:
    explicit UDPProxyServer(uint32_t ip) : m_ip(ip) {}
    ~UDPProxyServer();
    // The port forwarding between a and b, 0 when none can be opened.
    uint16_t Open(const SystemAddress &a, const SystemAddress &b);
    size_t Sessions() const { return m_sessions.size(); }

private:
    struct Session {
        int fd = -1;
        SystemAddress a, b;
        std::atomic<bool> stop{false};
        std::thread thread;
    };
    uint32_t m_ip;
    std::vector<std::unique_ptr<Session>> m_sessions;
};

class UDPProxyCoordinator : public PluginInterface2 {
public:
    explicit UDPProxyCoordinator(UDPProxyServer *server) : m_server(server) {}
    // 0: forward; else answer every request with this result.
    void SetScript(uint8_t result) { m_script = result; }
    void SetMaxSessions(size_t n) { m_maxSessions = n; }
    PluginReceiveResult OnReceive(Packet *packet) override;

private:
    UDPProxyServer *m_server;
    uint8_t m_script = 0;
    size_t m_maxSessions = 16;
};

} // namespace RakNet
