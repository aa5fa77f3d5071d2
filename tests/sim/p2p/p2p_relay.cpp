// The P2P servers for tests: the master server on UDP 40001 (135 -> 136
// with a scripted result) and the relay on UDP 40000 (137 -> 138 with the
// GUID of the DVR registered under that peer id, the punch-through
// facilitator and the UDP proxy), both on --host. Logs every message:
//   READY
//   MASTER <id> len=<n> <hex>      RELAY <id> len=<n> <hex>
//   REGISTER <peer id> guid=<guid>
//
//   p2p_relay --host 127.0.0.N [--master-result N] [--master-relay TEXT]
//     [--master-silent] [--master-fault short|unterminated] [--no-master]
//     [--password TEXT] [--relay-result N] [--relay-fault short|unterminated]
//     [--punch fail|unresponsive|notconnected] [--proxy noservers|notconnected|busy|inprogress]
//     [--lifetime S]
#include "p2p_common.h"

#include <natpunch.h>
#include <udpproxy.h>

#include <chrono>
#include <map>
#include <thread>

using namespace p2psim;

namespace {

// Plays both servers in one thread: each round takes up to 100 packets from the master, then up to
// 100 from the relay, logs them and answers those it knows. The replies are fixed-size buffers
// filled from the command line, which can also script errors, silence or malformed lengths and
// text. The state kept between messages is the map from peer id to GUID, so a DVR must have
// registered before a client's lookup can find it.
void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Both servers answer through here. Everything goes reliable and ordered on channel 0, so two
// messages to one peer arrive in the order sent.
void sendTo(RakNet::RakPeerInterface *peer, const uint8_t *d, size_t n, const RakNet::SystemAddress &to)
{
    peer->Send(reinterpret_cast<const char *>(d), int(n), RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, to,
               false);
}

// The id field takes bytes 37 to 100, hence the minimum of 101. It ends at the first zero byte or
// after 64 characters. A shorter packet gives an empty id, which never matches because empty ids
// aren't registered.
std::string peerIdOf(const RakNet::Packet *p)
{
    if (p->length < 101)
        return {};
    size_t n = 0;
    while (n < 64 && p->data[37 + n])
        ++n;
    return std::string(reinterpret_cast<const char *>(p->data + 37), n);
}

} // namespace

int main(int argc, char **argv)
{
    const Options o(argc, argv);
    const std::string host = o.get("host", "127.0.0.1");
    applySettings(o, host);
    // Stays null with --no-master; the loop and the teardown both test for that.
    RakNet::RakPeerInterface *master = nullptr;
    if (!o.has("no-master")) {
        master = RakNet::RakPeerInterface::GetInstance();
        RakNet::SocketDescriptor sd(40001, host.c_str());
        if (master->Startup(64, &sd, 1) != RakNet::kStartupStarted) {
            logLine("FAILED master port");
            return 1;
        }
        master->SetMaximumIncomingConnections(64);
        const std::string password = o.get("password", "K7WQMZTD");
        // Only the master asks for a password; the DVR peer connects to the relay without one.
        master->SetIncomingPassword(password.data(), int(password.size()));
    }
    RakNet::RakPeerInterface *relay = RakNet::RakPeerInterface::GetInstance();
    RakNet::SocketDescriptor rd(40000, host.c_str());
    if (relay->Startup(64, &rd, 1) != RakNet::kStartupStarted) {
        logLine("FAILED relay port");
        return 1;
    }
    relay->SetMaximumIncomingConnections(64);
    RakNet::NatPunchthroughServer facilitator;
    const std::string punch = o.get("punch");
    // Zero stands for no scripted failure, and an unknown word ends up there too.
    facilitator.SetFailure(punch == "fail"           ? RakNet::ID_NAT_PUNCHTHROUGH_FAILED
                           : punch == "unresponsive" ? RakNet::ID_NAT_TARGET_UNRESPONSIVE
                           : punch == "notconnected" ? RakNet::ID_NAT_TARGET_NOT_CONNECTED
                                                     : 0);
    relay->AttachPlugin(&facilitator);
    // Read after Startup, when the relay has its address, so that the proxy server uses the same
    // one.
    RakNet::SystemAddress bound = relay->GetBoundAddress();
    RakNet::UDPProxyServer proxyServer(bound.ip);
    RakNet::UDPProxyCoordinator coordinator(&proxyServer);
    const std::string proxy = o.get("proxy");
    coordinator.SetScript(proxy == "noservers"      ? RakNet::kProxyNoServersOnline
                          : proxy == "notconnected" ? RakNet::kProxyRecipientNotConnected
                          : proxy == "busy"         ? RakNet::kProxyAllServersBusy
                          : proxy == "inprogress"   ? RakNet::kProxyInProgress
                                                    : 0);
    relay->AttachPlugin(&coordinator);
    std::map<std::string, RakNet::RakNetGUID> registered;
    // Logged once the ports are bound, so a test that waits for this line can connect right away.
    logLine("READY");

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(o.num("lifetime", 120));
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; master && i < 100; ++i) {
            RakNet::Packet *p = master->Receive();
            if (!p)
                break;
            // hex stops after 256 bytes, while len gives the full length.
            logLine("MASTER %u len=%u %s", p->data[0], p->length, hex(p->data, p->length).c_str());
            // With --master-silent the request is still logged but gets no answer.
            if (p->data[0] == 135 && !o.has("master-silent")) {
                // The id, 32 bytes of relay address text and a 4-byte result make 37. The rest
                // starts as zeros, which terminate any text under 32 characters.
                uint8_t reply[37] = {136};
                // By default the client is sent to the relay on this same host.
                const std::string text = o.get("master-relay", host.c_str());
                memcpy(reply + 1, text.data(), std::min<size_t>(text.size(), 32));
                // Least significant byte first: a result of 258 is stored as 02 01 00 00.
                put32(reply + 33, uint32_t(o.num("master-result", 0)));
                const std::string fault = o.get("master-fault");
                size_t n = sizeof reply;
                // 20 bytes end inside the text field, so the result is missing altogether.
                if (fault == "short")
                    n = 20;
                if (fault == "unterminated")
                    memset(reply + 1, 'x', 32);  // no NUL before the result
                sendTo(master, reply, n, p->systemAddress);
            }
            master->DeallocatePacket(p);
        }
        for (int i = 0; i < 100; ++i) {
            RakNet::Packet *p = relay->Receive();
            if (!p)
                break;
            logLine("RELAY %u len=%u %s", p->data[0], p->length, hex(p->data, p->length).c_str());
            // A message with no name after the id byte isn't registered. A repeated name replaces
            // the earlier GUID.
            if (p->data[0] == kMsgRegister && p->length > 1) {
                const std::string id(reinterpret_cast<const char *>(p->data + 1), p->length - 1);
                registered[id] = p->guid;
                logLine("REGISTER %s guid=%s", id.c_str(), p->guid.ToString().c_str());
            } else if (p->data[0] == 137) {
                // The id, 128 bytes of GUID text and a 4-byte result make 133.
                uint8_t reply[133] = {138};
                const std::string id = peerIdOf(p);
                const auto it = registered.find(id);
                // An unknown id always gets 1; --relay-result applies to registered ones. With
                // --relay-result 5, a registered peer yields 5 and an unknown one still 1, with
                // the GUID field left zero.
                uint32_t result = it == registered.end() ? 1 : uint32_t(o.num("relay-result", 0));
                if (it != registered.end()) {
                    const std::string guid = it->second.ToString();
                    memcpy(reply + 1, guid.data(), guid.size());
                }
                const std::string fault = o.get("relay-fault");
                // 40 bytes cut the reply inside the GUID field.
                size_t n = sizeof reply;
                if (fault == "short")
                    n = 40;
                // Digits fill the whole field, so no zero byte separates the text from the result.
                if (fault == "unterminated")
                    memset(reply + 1, '9', 128);
                put32(reply + 129, result);
                sendTo(relay, reply, n, p->systemAddress);
                // This extra message follows every 138 reply, whatever its result or fault.
                const uint8_t note[] = {144, 'o', 'k'};
                sendTo(relay, note, sizeof note, p->systemAddress);
            }
            relay->DeallocatePacket(p);
        }
        // Keeps the polling loop from taking a whole processor core.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The plugins live in main's frame and are detached while the relay still exists.
    relay->DetachPlugin(&facilitator);
    relay->DetachPlugin(&coordinator);
    RakNet::RakPeerInterface::DestroyInstance(relay);
    if (master)
        RakNet::RakPeerInterface::DestroyInstance(master);
    return 0;
}
