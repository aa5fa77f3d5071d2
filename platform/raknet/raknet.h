// The UDP networking kit the P2P road stands on: peers on one UDP socket
// each, password connections, reliable ordered messages, packets with the
// sender's address and GUID, plug-ins (punch-through in natpunch.h, the UDP
// proxy in udpproxy.h). IPv4 only.
//
// Wire protocol (ours; every datagram starts with its kind byte, numbers
// little-endian):
//   1 connect request   [1..8] sender GUID, [9] password length, password;
//                       a peer that takes only announced peers does not
//                       answer one from another address (its attempts run out)
//   2 connect accept    [1..8] sender GUID
//   3 connect refused   [1] 1 bad password, 2 no free connection, 3 another
//                       peer of that address is connected (18 follows, not 17)
//   4 reliable piece    [1..4] sequence, [5] 1 when more pieces of the same
//                       message follow, then the bytes; acknowledged once
//                       kept, resent every resend interval until acknowledged,
//                       handed up in sequence order
//   5 acknowledgement   [1..4] sequence
//   6 unreliable        the message bytes
//   7 disconnect
//   8 ping, 9 pong      keep a quiet connection alive
//   10 probe, 11 probe answer  [1..8] sender GUID (punch-through, unconnected)
// A connection hears nothing for the lost-connection time-out: it is lost.
// Servers speaking the original kit's own protocol cannot be reached.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

namespace RakNet {

// Packet identifiers: the first byte of every packet handed to the user.
enum : uint8_t {
    ID_CONNECTED_PING = 0,
    ID_UNCONNECTED_PING = 1,
    ID_CONNECTION_REQUEST_ACCEPTED = 16,
    ID_CONNECTION_ATTEMPT_FAILED = 17,
    ID_ALREADY_CONNECTED = 18,
    ID_NEW_INCOMING_CONNECTION = 19,
    ID_DISCONNECTION_NOTIFICATION = 21,
    ID_CONNECTION_LOST = 22,
    ID_UNCONNECTED_PONG = 28,
    ID_NAT_TARGET_NOT_CONNECTED = 62,
    ID_NAT_TARGET_UNRESPONSIVE = 63,
    ID_NAT_CONNECTION_TO_TARGET_LOST = 64,
    ID_NAT_PUNCHTHROUGH_FAILED = 66,
    ID_NAT_PUNCHTHROUGH_SUCCEEDED = 67,
    // User messages start here.
    ID_USER_PACKET_ENUM = 134,
    // Internal messages of the plug-ins (never handed to the user).
    ID_PLUGIN_FIRST = 200,
    ID_PLUGIN_LAST = 219,
};

enum PacketPriority { IMMEDIATE_PRIORITY, HIGH_PRIORITY, MEDIUM_PRIORITY, LOW_PRIORITY };
// Every reliable kind travels the one ordered stream of its connection.
enum PacketReliability { UNRELIABLE, UNRELIABLE_SEQUENCED, RELIABLE, RELIABLE_ORDERED, RELIABLE_SEQUENCED };

enum StartupResult {
    kStartupStarted = 0,
    kStartupAlreadyStarted = 1,
    kStartupBadArguments = 2,
    kStartupPortInUse = 5,
    kStartupSocketFailed = 6,
};

enum ConnectionAttemptResult {
    kConnectStarted = 0,
    kConnectBadArguments = 1,
    kConnectCannotResolve = 2,
    kConnectAlreadyConnected = 3,
    kConnectInProgress = 4,
};

struct SystemAddress {
    uint32_t ip = 0;  // network order
    uint16_t port = 0;  // host order

    bool operator==(const SystemAddress &o) const { return ip == o.ip && port == o.port; }
    bool operator!=(const SystemAddress &o) const { return !(*this == o); }
    bool operator<(const SystemAddress &o) const { return ip != o.ip ? ip < o.ip : port < o.port; }
    bool IsUnassigned() const { return ip == 0 && port == 0; }
    // "a.b.c.d", or with the port after separator.
    std::string ToString(bool withPort = true, char separator = '|') const;
    // Dotted IPv4 text (or a host name, resolved) and a port.
    bool FromStringExplicitPort(const char *host, uint16_t port);
    sockaddr_in ToSockaddr() const;
    static SystemAddress FromSockaddr(const sockaddr_in &a);
};
extern const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;

struct RakNetGUID {
    uint64_t g = 0;
    bool operator==(const RakNetGUID &o) const { return g == o.g; }
    bool operator!=(const RakNetGUID &o) const { return g != o.g; }
    // Decimal text.
    std::string ToString() const;
    // false when the text is not a decimal number.
    bool FromString(const char *text);
};

struct Packet {
    SystemAddress systemAddress;
    RakNetGUID guid;
    unsigned int length = 0;
    unsigned char *data = nullptr;
};

struct SocketDescriptor {
    SocketDescriptor() = default;
    SocketDescriptor(uint16_t p, const char *host) : port(p)
    {
        if (host)
            hostAddress = host;
    }
    uint16_t port = 0;
    std::string hostAddress;  // empty: the kit's bind address setting
};

// Timings and the bind address of every peer made afterwards; tests shorten
// the timings and bind to loopback.
struct Settings {
    int connectSpacingMs = 500;
    int connectAttempts = 12;
    int lostTimeoutMs = 10000;
    int resendMs = 100;
    int pingMs = 1000;
    std::string bindHost;  // empty: every interface
    // Tests of the resends: every Nth piece or acknowledgement is not sent.
    int dropEvery = 0;
};
void SetSettings(const Settings &settings);
Settings GetSettings();

class RakPeerInterface;

enum PluginReceiveResult { RR_STOP_PROCESSING_AND_DEALLOCATE, RR_CONTINUE_PROCESSING, RR_STOP_PROCESSING };

// A plug-in sees every packet before the user (on the thread that calls
// Receive) and is updated once per Receive.
class PluginInterface2 {
public:
    virtual ~PluginInterface2() = default;
    virtual void OnAttach() {}
    virtual void OnDetach() {}
    virtual void Update() {}
    virtual PluginReceiveResult OnReceive(Packet *) { return RR_CONTINUE_PROCESSING; }
    RakPeerInterface *GetPeer() const { return m_peer; }

private:
    friend class RakPeerInterface;
    RakPeerInterface *m_peer = nullptr;
};

class RakPeerInterface {
public:
    static RakPeerInterface *GetInstance();
    static void DestroyInstance(RakPeerInterface *peer);

    StartupResult Startup(unsigned maxConnections, SocketDescriptor *descriptors, unsigned count,
                          int threadPriority = -99999);
    bool IsActive() const { return m_fd >= 0; }
    void SetMaximumIncomingConnections(unsigned count);
    // With on, an incoming connection is taken only from an address
    // announced with AnnounceIncoming (the plug-ins announce the peers their
    // server names) while this peer runs.
    void SetIncomingOnlyAnnounced(bool on);
    void AnnounceIncoming(const SystemAddress &from);
    void SetIncomingPassword(const char *password, int length);
    void SetOccasionalPing(bool on);
    // Attempts spaced by the connect-spacing setting; 16 or 17 follows.
    ConnectionAttemptResult Connect(const char *host, uint16_t port, const char *password, int passwordLength);
    // Bytes queued (length), 0 when refused (no such connection, too long).
    uint32_t Send(const char *data, int length, PacketPriority priority, PacketReliability reliability,
                  char channel, const SystemAddress &to, bool broadcast);
    // The next packet; the queue holds at most kMaxQueuedPackets and
    // kMaxQueuedBytes, dropping the oldest (counted) when more come.
    Packet *Receive();
    uint64_t GetDroppedPacketCount() const { return m_droppedPackets; }
    void DeallocatePacket(Packet *packet);
    // A packet made here goes to the user's queue (plug-ins report this way).
    void PushBackPacket(Packet *packet);
    Packet *AllocatePacket(unsigned length);
    void CloseConnection(const SystemAddress &target, bool sendNotification);
    void Shutdown(unsigned blockMs);
    const char *GetLocalIP(unsigned index);
    bool GetConnectionList(SystemAddress *out, unsigned short *count);
    RakNetGUID GetMyGUID() const { return m_guid; }
    RakNetGUID GetGuidFromSystemAddress(const SystemAddress &a);
    SystemAddress GetSystemAddressFromGuid(const RakNetGUID &g);
    uint16_t GetBoundPort() const { return m_port; }
    SystemAddress GetBoundAddress() const;
    void AttachPlugin(PluginInterface2 *plugin);
    void DetachPlugin(PluginInterface2 *plugin);

    // For the plug-ins: a datagram outside any connection.
    void SendRaw(const SystemAddress &to, const uint8_t *data, size_t length);

private:
    RakPeerInterface();
    ~RakPeerInterface();

    struct Connection;
    struct Attempt;
    void networkLoop();
    void onDatagram(const SystemAddress &from, const uint8_t *d, size_t n);
    bool onPiece(Connection &c, uint32_t seq, bool more, const uint8_t *d, size_t n);
    void deliver(Connection &c, std::vector<uint8_t> &&message);
    void timers();
    void sendDatagram(const SystemAddress &to, const std::vector<uint8_t> &d);
    void queueMessage(uint8_t id, const SystemAddress &from, const RakNetGUID &guid, const uint8_t *d = nullptr,
                      size_t n = 0);
    void queueUser(const SystemAddress &from, const RakNetGUID &guid, std::vector<uint8_t> &&message);
    void drop(const SystemAddress &a);
    void stopThread();

    Settings m_settings;
    std::atomic<int> m_fd{-1};
    uint16_t m_port = 0;
    uint32_t m_bindIp = 0;
    RakNetGUID m_guid;
    unsigned m_maxConnections = 0;
    unsigned m_maxIncoming = 0;
    bool m_onlyAnnounced = false;
    std::vector<SystemAddress> m_announced;
    std::string m_password;
    std::string m_localIp;
    std::atomic<bool> m_stop{false};
    unsigned m_sentCount = 0;
    std::thread m_thread;

    std::mutex m_lock;  // connections, attempts, the socket's sends
    std::map<SystemAddress, std::unique_ptr<Connection>> m_connections;
    std::map<SystemAddress, std::unique_ptr<Attempt>> m_attempts;

    std::mutex m_queueLock;
    std::deque<Packet *> m_queue;
    size_t m_queuedBytes = 0;
    std::atomic<uint64_t> m_droppedPackets{0};

    std::mutex m_pluginLock;
    std::vector<PluginInterface2 *> m_plugins;

    friend class NatPunchthroughClient;
    friend struct DatagramFuzzer;
};

// Largest message the kit carries (a frame of 16 MiB and its envelope).
constexpr size_t kMaxMessageBytes = (16u << 20) + 4096;
// Pieces held per connection ahead of a missing one, in bytes: a full send
// window is far less; more is dropped unacknowledged (the sender resends).
constexpr size_t kMaxEarlyBytes = 4u << 20;
// Packets waiting for Receive.
constexpr size_t kMaxQueuedPackets = 4096;
constexpr size_t kMaxQueuedBytes = 64u << 20;

} // namespace RakNet
