// The two traversal frameworks of the P2P client over the networking kit's
// plug-ins: punch-through to the DVR through the relay's facilitator, and
// the relay's UDP proxy when punch-through fails.
#pragma once

#include <natpunch.h>
#include <udpproxy.h>

#include <string>

namespace qelint {

enum : int { kFrameworkIdle = 0, kFrameworkFailed = 1, kFrameworkEstablished = 2 };

class CSampleFramework {
public:
    virtual ~CSampleFramework() = default;
    // Attaches the plug-in; relay is the relay's "address|port" text.
    virtual void Init(RakNet::RakPeerInterface *peer, const char *relay) = 0;
    // Starts the traversal to the peer of that GUID text; false when it cannot start.
    virtual bool Start(RakNet::RakPeerInterface *peer, int flag, const char *guid) = 0;
    // Closes what it established and the relay connection, detaches and
    // deletes its plug-in.
    virtual void Shutdown(RakNet::RakPeerInterface *peer) = 0;

    int state = kFrameworkIdle;
    RakNet::SystemAddress relay;
    RakNet::SystemAddress established;

protected:
    // The Init of either framework: its plug-in made once (set up by setUp)
    // and attached to the peer.
    template <typename Plugin, typename SetUp>
    void attach(RakNet::RakPeerInterface *peer, Plugin *&plugin, SetUp setUp)
    {
        if (!plugin) {
            plugin = new Plugin;
            setUp(plugin);
        }
        peer->AttachPlugin(plugin);
    }

    // The Shutdown of either framework: closes what it established and the
    // relay connection, detaches and deletes its plug-in, back to idle.
    template <typename Plugin>
    void release(RakNet::RakPeerInterface *peer, Plugin *&plugin)
    {
        if (state == kFrameworkEstablished)
            peer->CloseConnection(established, true);
        if (!relay.IsUnassigned())
            peer->CloseConnection(relay, true);
        if (plugin) {
            peer->DetachPlugin(plugin);
            delete plugin;
            plugin = nullptr;
        }
        state = kFrameworkIdle;
    }
};

class CNatPunchthoughClientFramework : public CSampleFramework, public RakNet::NatPunchthroughDebugInterface_Printf {
public:
    ~CNatPunchthoughClientFramework() override;
    void Init(RakNet::RakPeerInterface *peer, const char *relay) override;
    bool Start(RakNet::RakPeerInterface *peer, int flag, const char *guid) override;
    void Shutdown(RakNet::RakPeerInterface *peer) override;
    void OnClientMessage(const char *message) override;

private:
    RakNet::NatPunchthroughClient *m_plugin = nullptr;
};

class CP2PClient;
using UDPProxyResultFn = void (*)(CP2PClient *client, int result, const char *address, int port);

class CUDPProxyClientFramework : public CSampleFramework, public RakNet::UDPProxyClientResultHandler {
public:
    ~CUDPProxyClientFramework() override;
    void Init(RakNet::RakPeerInterface *peer, const char *relay) override;
    bool Start(RakNet::RakPeerInterface *peer, int flag, const char *guid) override;
    void Shutdown(RakNet::RakPeerInterface *peer) override;
    virtual void SetResultCallback(UDPProxyResultFn fn, CP2PClient *client);

    void OnForwardingSuccess(const char *proxyIp, uint16_t proxyPort, const RakNet::SystemAddress &coordinator,
                             const RakNet::RakNetGUID &target, RakNet::UDPProxyClient *client) override;
    void OnForwardingNotification(const char *proxyIp, uint16_t proxyPort, const RakNet::SystemAddress &coordinator,
                                  const RakNet::RakNetGUID &source, RakNet::UDPProxyClient *client) override;
    void OnNoServersOnline(const RakNet::SystemAddress &coordinator, const RakNet::RakNetGUID &target,
                           RakNet::UDPProxyClient *client) override;
    void OnRecipientNotConnected(const RakNet::SystemAddress &coordinator, const RakNet::RakNetGUID &target,
                                 RakNet::UDPProxyClient *client) override;
    void OnAllServersBusy(const RakNet::SystemAddress &coordinator, const RakNet::RakNetGUID &target,
                          RakNet::UDPProxyClient *client) override;
    void OnForwardingInProgress(const char *proxyIp, uint16_t proxyPort, const RakNet::SystemAddress &coordinator,
                                const RakNet::RakNetGUID &target, RakNet::UDPProxyClient *client) override;

private:
    void failed(int result);

    RakNet::RakPeerInterface *m_peer = nullptr;
    RakNet::UDPProxyClient *m_plugin = nullptr;
    UDPProxyResultFn m_callback = nullptr;
    CP2PClient *m_client = nullptr;
};

// Results the proxy framework reports.
enum : int {
    kProxyResultSuccess = 1,
    kProxyResultNotification = 2,
    kProxyResultNoServers = 3,
    kProxyResultNotConnected = 4,
    kProxyResultAllBusy = 5,
    kProxyResultInProgress = 6,
};

// "a.b.c.d|port" into an address; false when malformed.
bool p2p_parse_address(const char *text, RakNet::SystemAddress *out);

} // namespace qelint
