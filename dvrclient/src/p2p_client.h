// The P2P client that carries 0x5AA5 frames to a DVR behind NAT: it finds
// the relay (HTTP lookup, else the master server on UDP 40001), asks the
// relay on UDP 40000 for the DVR by peer id, punches through to it or falls
// back to the relay's UDP proxy, and then carries each frame as message 139
// (the DVR may cut a frame into several). Connect, Send and Recv run on the
// connection's thread; a worker of its own receives and handles packets.
#pragma once

#include "p2p_framework.h"
#include "vrk_thread.h"

#include <raknet.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace qelint {

// Reason codes of the P2P road.
enum : int {
    kP2PMasterError = 110,
    kP2PMasterTimeout = 111,
    kP2PMasterJoinFailed = 112,
    kP2PDeviceNotFound = 113,
    kP2PDeviceNotConnected = 114,
    kP2PServerNotFound = 115,
    kP2PMasterPeerFailed = 116,
    kP2PServerError = 120,
    kP2PServerTimeout = 121,
    kP2PDeviceDisconnected = 123,
    kP2PTraversalPeerFailed = 125,
    kP2PAlreadyConnected = 126,
    kP2PDeviceUnreachable = 127,
    kP2PWaitTimeout = 130,
    kP2PBadName = 3001,
};

// Messages with the master server, the relay and the DVR.
enum : uint8_t {
    kMsgMasterAsk = 135,
    kMsgMasterReply = 136,
    kMsgRelayAsk = 137,
    kMsgRelayReply = 138,
    kMsgData = 139,
    kMsgRelayNote = 144,
};
constexpr size_t kAskBytes = 109;
constexpr size_t kMasterReplyBytes = 37;
constexpr size_t kRelayReplyBytes = 133;
constexpr uint16_t kMasterPort = 40001;
constexpr uint16_t kRelayUdpPort = 40000;
constexpr int kFirstLocalPort = 50000;
constexpr int kLocalPorts = 20000;
constexpr size_t kPeerIdMax = 63;
// Received 139 messages waiting for Recv, in bytes.
constexpr size_t kP2PQueueMax = 64u << 20;

// The lookup reply's relay address: 0, or -1 when the body is not a JSON
// object with the strings "result" "0" and a non-empty "server_ip".
int p2p_parse_lookup_reply(const char *body, size_t length, std::string *relay);
// The MAC of the first network adapter, "00:00:00:00:00:00" when none.
std::string p2p_first_mac();
// The lookup body for a peer id (a JSON text; the id is escaped).
std::string p2p_lookup_body(const char *mac, const char *peerId);

class CP2PClient {
public:
    // nullptr when no client can be made.
    static CP2PClient *Create();
    CP2PClient();
    ~CP2PClient();
    CP2PClient(const CP2PClient &) = delete;
    CP2PClient &operator=(const CP2PClient &) = delete;

    // The lookup server (no lookup when host or path is empty); the master
    // server's host and password come from the settings at the same time.
    void SetServer(const char *path, const char *host, int port);
    // 0 when a channel to the DVR of that peer id is up, else -reason.
    int Connect(const char *name, int wait_s);
    // A 0x5AA5 frame with its header in host order; bytes sent or -1.
    int Send(const void *frame);
    // The next whole frame (header in host order; valid until the next
    // call) or nullptr after wait_s seconds (reason 130).
    uint8_t *Recv(int wait_s);
    // 1 ends the master peer, 0 the traversal peer with its frameworks.
    int ClosePeer(int which);
    int Reason() const { return m_reason; }

    // 0 when the peer (1 master, 0 traversal) started on a local port.
    int StartPeer(int which);
    static int ReceiveLoop(void *self);
    void OnMasterPacket(RakNet::Packet *packet);
    void OnMasterReply(const uint8_t *data, size_t length);
    void OnPeerPacket(RakNet::Packet *packet);
    void StartTraversal();
    void OnProxyResult(int result, const char *address, int port);
    // One 139 message's data into the reassembly: the frame once whole.
    uint8_t *Reassemble(const uint8_t *piece, size_t length);
    // The queued messages into the reassembly without waiting: the first
    // whole frame, or nullptr once the queue is empty (taken counts them).
    uint8_t *Poll(int *taken);
    // Stage 1 over HTTP: true with the relay address kept.
    bool Lookup();

    // What the tests look at.
    int LocalPort() const { return m_localPort; }
    // The address a running peer (1 master, 0 traversal) is bound to.
    RakNet::SystemAddress BoundAddress(int which) const;
    int ChannelKind() const { return m_channelKind; }
    std::string RelayAddress() const { return m_relay; }
    std::string PeerGuid() const { return m_peerGuid; }
    std::string PeerId() const { return m_peerId; }
    int Timeouts() const { return m_timeouts; }
    void SetWait(int wait_s) { m_wait = wait_s > 0 ? wait_s : 20; }
    // The library-wide local port counter (0..19999).
    static void SetPortCounter(int value);
    static int PortCounter();

private:
    int fail(int reason);
    void finish(int reason);
    bool waitPending(int wait_s);
    void sendAsk(RakNet::RakPeerInterface *peer, uint8_t id, const RakNet::SystemAddress &to);
    bool startLoop();
    void receiveBatch(RakNet::RakPeerInterface *CP2PClient::*peer, void (CP2PClient::*on)(RakNet::Packet *));
    static void proxyCallback(CP2PClient *client, int result, const char *address, int port);

    // settings
    std::string m_lookupHost;
    int m_lookupPort = 0;
    std::string m_lookupPath;
    std::string m_masterHost;
    std::string m_masterPassword;
    std::string m_peerId;
    int m_wait = 20;

    std::atomic<int> m_reason{0};
    std::atomic<int> m_pending{0};

    RakNet::RakPeerInterface *m_master = nullptr;
    RakNet::SystemAddress m_masterAddress;
    RakNet::RakPeerInterface *m_peer = nullptr;
    int m_localPort = 0;
    std::string m_localText;
    std::string m_localRelayText;

    std::string m_relay;
    std::string m_peerGuid;
    std::string m_targetText;
    int m_targetPort = 0;
    std::atomic<int> m_channelKind{-1};

    CNatPunchthoughClientFramework *m_punch = nullptr;
    CUDPProxyClientFramework *m_proxy = nullptr;

    // Under the worker's lock; an empty message marks pieces lost to a full
    // queue, so the frame they belonged to is dropped, not stitched to the next.
    std::deque<std::vector<uint8_t>> m_queue;
    size_t m_queued = 0;
    bool m_lost = false;
    uint8_t *m_buffer = nullptr;
    size_t m_capacity = 0;
    size_t m_filled = 0;
    uint64_t m_expected = 0;  // 0: no frame being assembled
    int m_timeouts = 0;

    vrk_thread *m_thread = nullptr;
};

} // namespace qelint
