#include "p2p_framework.h"

#include "dl_common.h"

#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>

namespace qelint {

namespace {
constexpr uint16_t kRelayPort = 40000;
constexpr uint32_t kProxyTimeoutMs = 15000;
} // namespace

bool p2p_parse_address(const char *text, RakNet::SystemAddress *out)
{
    if (!text || !out)
        return false;
    const char *bar = strchr(text, '|');
    if (!bar || bar == text || bar - text > 63)
        return false;
    const std::string host(text, bar);
    // Digits only: strtol would take blanks and a sign.
    const char *digits = bar + 1;
    size_t count = 0;
    while (digits[count] >= '0' && digits[count] <= '9' && count < 6)
        ++count;
    if (count == 0 || count > 5 || digits[count])
        return false;
    const long port = strtol(digits, nullptr, 10);
    if (port <= 0 || port > 65535)
        return false;
    // A dotted address only: text from the wire never starts a name lookup.
    in_addr a{};
    if (inet_pton(AF_INET, host.c_str(), &a) != 1)
        return false;
    out->ip = a.s_addr;
    out->port = uint16_t(port);
    return true;
}

CNatPunchthoughClientFramework::~CNatPunchthoughClientFramework() { delete m_plugin; }

void CNatPunchthoughClientFramework::Init(RakNet::RakPeerInterface *peer, const char *relay)
{
    state = kFrameworkIdle;
    unsigned short connected = 0;
    peer->GetConnectionList(nullptr, &connected);
    if (connected == 0) {
        if (!relay || !*relay || !this->relay.FromStringExplicitPort(relay, kRelayPort) ||
            peer->Connect(relay, kRelayPort, nullptr, 0) != RakNet::kConnectStarted) {
            state = kFrameworkFailed;
            return;
        }
    }
    attach(peer, m_plugin, [this](RakNet::NatPunchthroughClient *p) { p->SetDebugInterface(this); });
}

bool CNatPunchthoughClientFramework::Start(RakNet::RakPeerInterface *, int, const char *guid)
{
    RakNet::RakNetGUID target;
    if (!m_plugin || !target.FromString(guid))
        return false;
    return m_plugin->OpenNAT(target, relay);
}

void CNatPunchthoughClientFramework::Shutdown(RakNet::RakPeerInterface *peer)
{
    if (peer)
        release(peer, m_plugin);
}

void CNatPunchthoughClientFramework::OnClientMessage(const char *message) { dl_log("punch-through: %s", message); }

CUDPProxyClientFramework::~CUDPProxyClientFramework() { delete m_plugin; }

void CUDPProxyClientFramework::Init(RakNet::RakPeerInterface *peer, const char *relay)
{
    state = kFrameworkIdle;
    m_peer = peer;
    if (relay)
        this->relay.FromStringExplicitPort(relay, kRelayPort);
    attach(peer, m_plugin, [this](RakNet::UDPProxyClient *p) { p->SetResultHandler(this); });
}

bool CUDPProxyClientFramework::Start(RakNet::RakPeerInterface *, int, const char *guid)
{
    RakNet::RakNetGUID target;
    if (!m_plugin || !target.FromString(guid))
        return false;
    return m_plugin->RequestForwarding(relay, RakNet::UNASSIGNED_SYSTEM_ADDRESS, target, kProxyTimeoutMs);
}

void CUDPProxyClientFramework::Shutdown(RakNet::RakPeerInterface *peer)
{
    if (!peer)
        return;
    release(peer, m_plugin);
    m_peer = nullptr;
}

void CUDPProxyClientFramework::SetResultCallback(UDPProxyResultFn fn, CP2PClient *client)
{
    m_callback = fn;
    m_client = client;
}

void CUDPProxyClientFramework::OnForwardingSuccess(const char *proxyIp, uint16_t proxyPort,
                                                   const RakNet::SystemAddress &, const RakNet::RakNetGUID &,
                                                   RakNet::UDPProxyClient *)
{
    dl_log("UDP proxy forwarding at %s:%u", proxyIp, unsigned(proxyPort));
    if (!m_peer || m_peer->Connect(proxyIp, proxyPort, nullptr, 0) != RakNet::kConnectStarted)
        return;
    state = kFrameworkEstablished;
    established.FromStringExplicitPort(proxyIp, proxyPort);
    if (m_callback)
        m_callback(m_client, kProxyResultSuccess, proxyIp, proxyPort);
}

void CUDPProxyClientFramework::OnForwardingNotification(const char *proxyIp, uint16_t proxyPort,
                                                        const RakNet::SystemAddress &, const RakNet::RakNetGUID &,
                                                        RakNet::UDPProxyClient *)
{
    state = kFrameworkEstablished;
    established.FromStringExplicitPort(proxyIp, proxyPort);
    if (m_callback)
        m_callback(m_client, kProxyResultNotification, proxyIp, proxyPort);
}

void CUDPProxyClientFramework::failed(int result)
{
    state = kFrameworkFailed;
    if (m_callback)
        m_callback(m_client, result, "", 0);
}

void CUDPProxyClientFramework::OnNoServersOnline(const RakNet::SystemAddress &, const RakNet::RakNetGUID &,
                                                 RakNet::UDPProxyClient *)
{
    dl_log("UDP proxy: no servers online");
    failed(kProxyResultNoServers);
}

void CUDPProxyClientFramework::OnRecipientNotConnected(const RakNet::SystemAddress &, const RakNet::RakNetGUID &,
                                                       RakNet::UDPProxyClient *)
{
    dl_log("UDP proxy: recipient not connected");
    failed(kProxyResultNotConnected);
}

void CUDPProxyClientFramework::OnAllServersBusy(const RakNet::SystemAddress &, const RakNet::RakNetGUID &,
                                                RakNet::UDPProxyClient *)
{
    dl_log("UDP proxy: all servers busy");
    failed(kProxyResultAllBusy);
}

void CUDPProxyClientFramework::OnForwardingInProgress(const char *, uint16_t, const RakNet::SystemAddress &,
                                                      const RakNet::RakNetGUID &, RakNet::UDPProxyClient *)
{
    dl_log("UDP proxy: forwarding in progress");
    failed(kProxyResultInProgress);
}

} // namespace qelint
