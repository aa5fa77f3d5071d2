// The networking kit's stand-in between peers on 127.0.0.1: password
// connections and their failures, reliable ordered messages (also through
// lost datagrams), lost and closed connections, the punch-through plug-in
// with its facilitator and the UDP proxy with its coordinator, incoming
// connections only from announced peers, and the bounds on pieces held
// ahead and on the packet queue.
#include <natpunch.h>
#include <raknet.h>
#include <udpproxy.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace RakNet;

namespace {

// A copy of a packet that stays valid after the packet is given back. data still begins with the
// id, so the payload starts at data[1].
struct Got {
    uint8_t id = 0;
    std::vector<uint8_t> data;
    SystemAddress from;
    RakNetGUID guid;
};

// A started peer that keeps what it received.
class Peer {
public:
    // Port 0 lets the system choose a free port, which address() then reads from the peer. The
    // result of Startup is kept, not asserted, so that a test can expect a failure.
    explicit Peer(unsigned max = 8, uint16_t port = 0, const char *password = nullptr)
    {
        peer = RakPeerInterface::GetInstance();
        SocketDescriptor sd(port, "127.0.0.1");
        result = peer->Startup(max, &sd, 1);
        // The same number limits the connections as a whole and the incoming ones.
        peer->SetMaximumIncomingConnections(max);
        if (password)
            peer->SetIncomingPassword(password, int(strlen(password)));
    }
    ~Peer() { RakPeerInterface::DestroyInstance(peer); }
    // A copy would hand the same instance to DestroyInstance twice.
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    // Empties the receive queue into got. The cap keeps a steady stream of packets from holding
    // the caller here without end.
    void pump()
    {
        for (int i = 0; i < 10000; ++i) {
            Packet *p = peer->Receive();
            if (!p)
                return;
            // The bytes are copied first, since the packet must not be touched after
            // DeallocatePacket.
            got.push_back({p->data[0], std::vector<uint8_t>(p->data, p->data + p->length), p->systemAddress, p->guid});
            peer->DeallocatePacket(p);
        }
    }
    // Waits (real time) until a packet matching pred came; its index or -1.
    int waitFor(const std::function<bool(const Got &)> &pred, int ms = 5000, size_t from = 0)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Each packet is offered to pred once.
        size_t i = from;
        for (;;) {
            pump();
            for (; i < got.size(); ++i)
                if (pred(got[i]))
                    return int(i);
            // The deadline is checked only after a pump and a scan, so a wait of 0 ms still finds
            // what has already arrived.
            if (std::chrono::steady_clock::now() >= end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // By default the search starts with the first packet ever kept, so one taken in by an earlier
    // wait counts too. Pass from to accept only later ones.
    int waitId(uint8_t id, int ms = 5000, size_t from = 0)
    {
        return waitFor([id](const Got &g) { return g.id == id; }, ms, from);
    }
    // The same among packets that come from now on.
    int waitNew(uint8_t id, int ms = 5000)
    {
        // Moves what is already queued into got first, so those packets lie before the starting
        // index and are not taken for new ones.
        pump();
        return waitId(id, ms, got.size());
    }
    SystemAddress address() const
    {
        SystemAddress a;
        a.FromStringExplicitPort("127.0.0.1", peer->GetBoundPort());
        return a;
    }
    // Sends on ordering channel 0 to one address. The tests expect the size of the message back,
    // or 0 without a connection.
    uint32_t send(const std::vector<uint8_t> &m, const SystemAddress &to)
    {
        return peer->Send(reinterpret_cast<const char *>(m.data()), int(m.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                          to, false);
    }

    RakPeerInterface *peer = nullptr;
    StartupResult result = kStartupSocketFailed;
    std::vector<Got> got;
};

// Receives on a peer's behalf (so its plug-ins run) while it lives.
class Pumping {
public:
    // The thread changes got without a lock. While it runs, the test must not pump this peer or
    // look at its packets, and the peer has to outlive it. The loop ends by itself after 600000
    // rounds of at least 1 ms, so ten minutes or more.
    explicit Pumping(Peer &p) : m_thread([this, &p] {
        for (int i = 0; i < 600000 && !m_stop; ++i) {
            p.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    })
    {
    }
    ~Pumping()
    {
        // The flag has to be set before the join, which would otherwise wait for the loop to run
        // out.
        m_stop = true;
        m_thread.join();
    }

private:
    // Declared before the thread: members are initialised in this order, and the thread reads the
    // flag as soon as it starts.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Runs the tests with short timers so that failures show within a second or so. The settings are
// shared by the peers of the process, which is why TearDown puts the defaults back.
class RakNetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The values depend on each other: with a ping every 100 ms, several fit into the 800 ms
        // after which a connection counts as lost, and twelve attempts 50 ms apart take about 600
        // ms.
        Settings s;
        s.connectSpacingMs = 50;
        s.lostTimeoutMs = 800;
        s.resendMs = 30;
        s.pingMs = 100;
        s.bindHost = "127.0.0.1";
        SetSettings(s);
    }
    void TearDown() override { SetSettings(Settings{}); }

    // a connects to b; true once both saw it.
    static bool link(Peer &a, Peer &b, const char *password = nullptr)
    {
        if (a.peer->Connect("127.0.0.1", b.peer->GetBoundPort(), password, password ? int(strlen(password)) : 0) !=
            kConnectStarted)
            return false;
        return a.waitId(ID_CONNECTION_REQUEST_ACCEPTED) >= 0 && b.waitId(ID_NEW_INCOMING_CONNECTION) >= 0;
    }
};

// Builds a message whose bytes follow from their position: with seed 3, byte 1 is 34 and byte 2 is
// 65. As 31 is odd, two payload bytes less than 256 apart differ, so a shifted piece is noticed.
// length must be at least 1 for the id.
std::vector<uint8_t> message(uint8_t id, size_t length, uint8_t seed)
{
    std::vector<uint8_t> m(length);
    m[0] = id;
    for (size_t i = 1; i < length; ++i)
        m[i] = uint8_t(i * 31 + seed);
    return m;
}

} // namespace

TEST_F(RakNetTest, ConnectsWithThePasswordAndRefusesOtherwise)
{
    struct Case {
        const char *name;
        const char *serverPassword;
        const char *clientPassword;
        unsigned max;
        bool accepted;
    };
    // The wrong password has the right length and differs only in its last letter, so comparing
    // the length or just the beginning would not be enough to refuse it.
    const Case cases[] = {
        {"matching password", "K7WQMZTD", "K7WQMZTD", 4, true},
        {"no password asked", nullptr, nullptr, 4, true},
        {"wrong password", "K7WQMZTD", "K7WQMZTX", 4, false},
        {"no password given", "K7WQMZTD", nullptr, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Peer server(c.max, 0, c.serverPassword), client;
        ASSERT_EQ(server.result, kStartupStarted);
        ASSERT_EQ(client.peer->Connect("127.0.0.1", server.peer->GetBoundPort(), c.clientPassword,
                                       c.clientPassword ? int(strlen(c.clientPassword)) : 0),
                  kConnectStarted);
        // Either outcome ends the wait, so a wrong one fails at the comparison below and not as a
        // time-out.
        const int i = client.waitFor(
            [](const Got &g) { return g.id == ID_CONNECTION_REQUEST_ACCEPTED || g.id == ID_CONNECTION_ATTEMPT_FAILED; });
        ASSERT_GE(i, 0);
        EXPECT_EQ(client.got[size_t(i)].id, c.accepted ? ID_CONNECTION_REQUEST_ACCEPTED : ID_CONNECTION_ATTEMPT_FAILED);
        if (c.accepted) {
            // The packet names the other side by address and GUID.
            EXPECT_EQ(client.got[size_t(i)].guid, server.peer->GetMyGUID());
            EXPECT_EQ(client.got[size_t(i)].from, server.address());
            const int j = server.waitId(ID_NEW_INCOMING_CONNECTION);
            ASSERT_GE(j, 0);
            EXPECT_EQ(server.got[size_t(j)].guid, client.peer->GetMyGUID());
            // Goes in as the room in the list and comes back as the number of connections.
            unsigned short n = 4;
            SystemAddress list[4];
            ASSERT_TRUE(client.peer->GetConnectionList(list, &n));
            ASSERT_EQ(n, 1);
            EXPECT_EQ(list[0], server.address());
            // Asked again without the password, the client answers from its own state, before any
            // new attempt.
            EXPECT_EQ(client.peer->Connect("127.0.0.1", server.peer->GetBoundPort(), nullptr, 0),
                      kConnectAlreadyConnected);
        }
    }
}

TEST_F(RakNetTest, GivesUpAfterTwelveSpacedAttempts)
{
    // A UDP socket that never answers.
    const int mute = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(bind(mute, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    // The socket was bound to port 0; this reads back the port that the system chose.
    getsockname(mute, reinterpret_cast<sockaddr *>(&a), &length);
    Peer client;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(client.peer->Connect("127.0.0.1", ntohs(a.sin_port), nullptr, 0), kConnectStarted);
    // A second call during the attempt is turned away. It must not cause requests of its own,
    // which the count of twelve below would reveal.
    EXPECT_EQ(client.peer->Connect("127.0.0.1", ntohs(a.sin_port), nullptr, 0), kConnectInProgress);
    ASSERT_GE(client.waitId(ID_CONNECTION_ATTEMPT_FAILED, 5000), 0);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // Twelve intervals of 50 ms make 600 ms; 20 ms are allowed for timer inaccuracy, so at least
    // 580 must have passed.
    EXPECT_GE(ms, 12 * 50 - 20);
    // Twelve requests arrived.
    int requests = 0;
    uint8_t buffer[512];
    // The requests have been waiting in the socket since the attempt, so reading does not block
    // and ends at the first empty read.
    for (int i = 0; i < 100; ++i) {
        const ssize_t n = recv(mute, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            break;
        // Only datagrams of kind 1 count, the kind that RawPeer::connect sends to open a
        // connection.
        requests += buffer[0] == 1;
    }
    EXPECT_EQ(requests, 12);
    close(mute);
    EXPECT_EQ(client.peer->Connect("", 1, nullptr, 0), kConnectBadArguments);
}

TEST_F(RakNetTest, StartsOnAChosenPortAndReportsAPortInUse)
{
    Peer first;
    ASSERT_EQ(first.result, kStartupStarted);
    // Asks for the very port that the first peer still holds.
    Peer second(8, first.peer->GetBoundPort());
    EXPECT_EQ(second.result, kStartupPortInUse);
    EXPECT_FALSE(second.peer->IsActive());
    EXPECT_STREQ(first.peer->GetLocalIP(0), "127.0.0.1");
    SocketDescriptor sd(0, "127.0.0.1");
    // The port would be free to choose here; it is the running peer itself that refuses a second
    // start.
    EXPECT_EQ(first.peer->Startup(1, &sd, 1), kStartupAlreadyStarted);
}

TEST_F(RakNetTest, DeliversMessagesWholeAndInOrderThroughLoss)
{
    for (int drop : {0, 7}) {
        SCOPED_TRACE(drop);
        // Starts from the current settings so that the short timers of the fixture stay, and is
        // set before the peers are created so that both start with it.
        Settings s = GetSettings();
        s.dropEvery = drop;
        SetSettings(s);
        Peer server, client;
        ASSERT_TRUE(link(client, server));
        // Small and large, one piece and hundreds.
        std::vector<std::vector<uint8_t>> sent;
        // The 9 bytes after the message of 1 MiB test the order: they could be complete long
        // before it but have to be delivered after it.
        const size_t sizes[] = {1, 2, 1400, 1401, 40000, 1 << 20, 9};
        uint8_t seed = 0;
        for (size_t n : sizes)
            sent.push_back(message(140, n, seed++));
        for (const auto &m : sent)
            ASSERT_EQ(client.send(m, server.address()), m.size());
        const size_t last = sent.size();
        // The lambda counts the messages in its own n, which works because waitFor offers it each
        // packet once. The wait ends with the last of the seven.
        ASSERT_GE(server.waitFor([&, n = size_t(0)](const Got &g) mutable { return g.id == 140 && ++n == last; },
                                 20000),
                  0);
        std::vector<std::vector<uint8_t>> received;
        for (const Got &g : server.got)
            if (g.id == 140)
                received.push_back(g.data);
        // Compares contents and order at once; a message that is missing, doubled or out of place
        // makes the lists differ.
        EXPECT_EQ(received, sent);
        // Both ways: the answer comes back to the client.
        ASSERT_EQ(server.send(message(141, 3000, 9), client.address()), 3000u);
        const int i = client.waitId(141);
        ASSERT_GE(i, 0);
        EXPECT_EQ(client.got[size_t(i)].data, message(141, 3000, 9));
        EXPECT_EQ(client.got[size_t(i)].guid, server.peer->GetMyGUID());
    }
    // Nothing goes to an address without a connection.
    Peer lone;
    // The peer runs and the address is valid, so the 0 comes from the missing connection alone.
    EXPECT_EQ(lone.send(message(140, 10, 0), lone.address()), 0u);
}

TEST_F(RakNetTest, ReportsAClosedAndALostConnection)
{
    Peer server, client;
    ASSERT_TRUE(link(client, server));
    // The true asks for a notification, so the server learns of the end at once and need not wait
    // for the time-out.
    client.peer->CloseConnection(server.address(), true);
    EXPECT_GE(server.waitId(ID_DISCONNECTION_NOTIFICATION), 0);

    Peer other;
    ASSERT_TRUE(link(other, server));
    // Taken while the peer is still bound, because address() asks it for its port.
    const SystemAddress otherAddress = other.address();
    // Gone without a word: the server hears nothing for the time-out.
    other.peer->Shutdown(0);
    const int i = server.waitFor([&](const Got &g) { return g.id == ID_CONNECTION_LOST; }, 3000);
    ASSERT_GE(i, 0);
    EXPECT_EQ(server.got[size_t(i)].from, otherAddress);
    // A quiet connection stays up on its pings.
    Peer quiet;
    ASSERT_TRUE(link(quiet, server));
    // The loss of the other peer is already in got, so the search below has to start behind it.
    const size_t before = server.got.size();
    // Longer than the 800 ms time-out: without pings the server would have given the connection up
    // by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    quiet.pump();
    EXPECT_LT(server.waitFor([](const Got &g) { return g.id == ID_CONNECTION_LOST; }, 10, before), 0);
}

TEST_F(RakNetTest, PunchesThroughByGuidThroughTheFacilitator)
{
    struct Case {
        const char *name;
        uint8_t failure;
        bool targetThere;
        uint8_t expect;
    };
    // In the first and the last case the facilitator has no failure set; there the outcome depends
    // only on whether b is connected to it.
    const Case cases[] = {
        {"route open", 0, true, ID_NAT_PUNCHTHROUGH_SUCCEEDED},
        {"facilitator fails it", ID_NAT_PUNCHTHROUGH_FAILED, true, ID_NAT_PUNCHTHROUGH_FAILED},
        {"target unresponsive", ID_NAT_TARGET_UNRESPONSIVE, true, ID_NAT_TARGET_UNRESPONSIVE},
        {"target not connected", 0, false, ID_NAT_TARGET_NOT_CONNECTED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Peer relay(8), a, b;
        NatPunchthroughServer facilitator;
        facilitator.SetFailure(c.failure);
        relay.peer->AttachPlugin(&facilitator);
        NatPunchthroughClient pa, pb;
        a.peer->AttachPlugin(&pa);
        b.peer->AttachPlugin(&pb);
        // b takes only the peer the facilitator names.
        b.peer->SetIncomingOnlyAnnounced(true);
        // Both peers connect outwards to the relay, so b's limit on incoming connections does not
        // get in the way of its own link.
        ASSERT_TRUE(link(a, relay));
        if (c.targetThere)
            ASSERT_TRUE(link(b, relay));
        // Starts only after the links are up, since link() pumps the relay from this thread and
        // the two must not do so at once.
        Pumping relayPump(relay);
        ASSERT_TRUE(pa.OpenNAT(b.peer->GetMyGUID(), relay.address()));
        // The plug-in of b works only while b receives, so b needs a thread of its own while a
        // waits. Where no success is due, 300 ms of receiving are enough.
        std::thread pumpB([&] { b.waitId(ID_NAT_PUNCHTHROUGH_SUCCEEDED, c.expect == ID_NAT_PUNCHTHROUGH_SUCCEEDED ? 5000 : 300); });
        // Any id from 62 to 67 ends the wait, so an unexpected result appears in the comparison
        // below.
        const int i = a.waitFor([](const Got &g) { return g.id >= 62 && g.id <= 67; }, 5000);
        // Joined before the next check: a failing ASSERT leaves the function, and destroying a
        // thread that is still joinable ends the program. It also makes b.got free to read again.
        pumpB.join();
        ASSERT_GE(i, 0);
        const Got &g = a.got[size_t(i)];
        EXPECT_EQ(g.id, c.expect);
        if (c.expect == ID_NAT_PUNCHTHROUGH_SUCCEEDED) {
            ASSERT_EQ(g.data.size(), 2u);
            EXPECT_EQ(g.data[1], 1);  // the asking side initiates
            EXPECT_EQ(g.from, b.address());
            EXPECT_EQ(g.guid, b.peer->GetMyGUID());
            // The other side learnt it too, not as the initiator.
            const int j = b.waitId(ID_NAT_PUNCHTHROUGH_SUCCEEDED, 10);
            ASSERT_GE(j, 0);
            EXPECT_EQ(b.got[size_t(j)].data[1], 0);
            // The route carries a connection.
            a.pump();
            // a already holds an accepted packet from its link to the relay; only one after this
            // index belongs to b.
            const size_t before = a.got.size();
            ASSERT_EQ(a.peer->Connect("127.0.0.1", b.peer->GetBoundPort(), nullptr, 0), kConnectStarted);
            const int k = a.waitId(ID_CONNECTION_REQUEST_ACCEPTED, 5000, before);
            ASSERT_GE(k, 0);
            EXPECT_EQ(a.got[size_t(k)].guid, b.peer->GetMyGUID());
        }
        // The plug-ins are declared after the peers and therefore destroyed before them. Detaching
        // them keeps a peer from holding a pointer to one that is gone.
        a.peer->DetachPlugin(&pa);
        b.peer->DetachPlugin(&pb);
        relay.peer->DetachPlugin(&facilitator);
    }
}

namespace {

// Writes down each answer in the order it came, so a test can demand exactly one. ip and port are
// set only by the two answers that name a forwarding port.
struct ProxyResults : UDPProxyClientResultHandler {
    std::vector<std::string> seen;
    std::string ip;
    uint16_t port = 0;
    void OnForwardingSuccess(const char *i, uint16_t p, const SystemAddress &, const RakNetGUID &,
                             UDPProxyClient *) override
    {
        seen.push_back("success");
        ip = i;
        port = p;
    }
    void OnForwardingNotification(const char *i, uint16_t p, const SystemAddress &, const RakNetGUID &,
                                  UDPProxyClient *) override
    {
        seen.push_back("notification");
        ip = i;
        port = p;
    }
    void OnNoServersOnline(const SystemAddress &, const RakNetGUID &, UDPProxyClient *) override
    {
        seen.push_back("no servers online");
    }
    void OnRecipientNotConnected(const SystemAddress &, const RakNetGUID &, UDPProxyClient *) override
    {
        seen.push_back("recipient not connected");
    }
    void OnAllServersBusy(const SystemAddress &, const RakNetGUID &, UDPProxyClient *) override
    {
        seen.push_back("all servers busy");
    }
    void OnForwardingInProgress(const char *, uint16_t, const SystemAddress &, const RakNetGUID &,
                                UDPProxyClient *) override
    {
        seen.push_back("in progress");
    }
};

} // namespace

TEST_F(RakNetTest, ForwardsThroughTheUdpProxyOrSaysWhyNot)
{
    struct Case {
        const char *name;
        uint8_t script;
        bool targetThere;
        const char *expect;
    };
    // The recipient case sets no script either: its answer comes from b not being connected to the
    // coordinator.
    const Case cases[] = {
        {"forwarding", 0, true, "success"},
        {"recipient not connected", 0, false, "recipient not connected"},
        {"no servers online", kProxyNoServersOnline, true, "no servers online"},
        {"all servers busy", kProxyAllServersBusy, true, "all servers busy"},
        {"in progress", kProxyInProgress, true, "in progress"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Peer relay(8), a, b;
        in_addr ip{};
        // Gives the address in network byte order, the form in which the proxy server receives it
        // here.
        inet_pton(AF_INET, "127.0.0.1", &ip);
        UDPProxyServer server(ip.s_addr);
        UDPProxyCoordinator coordinator(&server);
        coordinator.SetScript(c.script);
        relay.peer->AttachPlugin(&coordinator);
        UDPProxyClient ca, cb;
        ProxyResults ra, rb;
        ca.SetResultHandler(&ra);
        cb.SetResultHandler(&rb);
        a.peer->AttachPlugin(&ca);
        b.peer->AttachPlugin(&cb);
        // b takes only the proxy port the coordinator names.
        b.peer->SetIncomingOnlyAnnounced(true);
        ASSERT_TRUE(link(a, relay));
        if (c.targetThere)
            ASSERT_TRUE(link(b, relay));
        Pumping relayPump(relay);
        ASSERT_TRUE(ca.RequestForwarding(relay.address(), UNASSIGNED_SYSTEM_ADDRESS, b.peer->GetMyGUID(), 15000));
        // The handlers are called from within pump(), on this thread, so seen needs no lock. 5000
        // rounds of at least 1 ms allow five seconds or more.
        for (int i = 0; i < 5000 && ra.seen.empty(); ++i) {
            a.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(ra.seen, std::vector<std::string>{c.expect});
        if (std::string(c.expect) == "success") {
            // b is pumped only now; until then its notification waits in the queue.
            for (int i = 0; i < 5000 && rb.seen.empty(); ++i) {
                b.pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_EQ(rb.seen, std::vector<std::string>{"notification"});
            // Both sides have to be told the same forwarding port, or they would not meet.
            EXPECT_EQ(rb.port, ra.port);
            // A connection through the forwarding port reaches b, and messages flow.
            a.pump();
            // Skips the accepted packet that a got from its link to the relay.
            const size_t before = a.got.size();
            ASSERT_EQ(a.peer->Connect(ra.ip.c_str(), ra.port, nullptr, 0), kConnectStarted);
            const int i = a.waitId(ID_CONNECTION_REQUEST_ACCEPTED, 5000, before);
            ASSERT_GE(i, 0);
            // The GUID is that of b while the port is that of the proxy, which shows that the
            // connection runs through it. Messages to b therefore go to the address in this
            // packet, not to b's own.
            EXPECT_EQ(a.got[size_t(i)].guid, b.peer->GetMyGUID());
            EXPECT_EQ(a.got[size_t(i)].from.port, ra.port);
            ASSERT_GT(a.send(message(139, 5000, 3), a.got[size_t(i)].from), 0u);
            const int j = b.waitId(139);
            ASSERT_GE(j, 0);
            EXPECT_EQ(b.got[size_t(j)].data, message(139, 5000, 3));
        }
        a.peer->DetachPlugin(&ca);
        b.peer->DetachPlugin(&cb);
        relay.peer->DetachPlugin(&coordinator);
    }
}

TEST_F(RakNetTest, ANewPeerOnAStillConnectedAddressIsToldAlreadyConnected)
{
    Peer server;
    // Kept outside the block, because the second peer needs it after the first is destroyed.
    uint16_t port = 0;
    {
        Peer first;
        ASSERT_TRUE(link(first, server));
        port = first.peer->GetBoundPort();
        // Without a notification the server still believes in the connection when the next peer
        // shows up on the same port.
        first.peer->Shutdown(0);  // gone without a word
    }
    Peer second(8, port);
    ASSERT_EQ(second.result, kStartupStarted);
    // Has to reach the server within the 800 ms time-out, after which it would have dropped the
    // old connection.
    ASSERT_EQ(second.peer->Connect("127.0.0.1", server.peer->GetBoundPort(), nullptr, 0), kConnectStarted);
    const int i = second.waitFor(
        [](const Got &g) { return g.id == ID_ALREADY_CONNECTED || g.id == ID_CONNECTION_REQUEST_ACCEPTED; });
    ASSERT_GE(i, 0);
    EXPECT_EQ(second.got[size_t(i)].id, ID_ALREADY_CONNECTED);
}

TEST_F(RakNetTest, APeerThatTakesOnlyAnnouncedPeersIgnoresOthers)
{
    for (bool announced : {false, true}) {
        SCOPED_TRACE(announced);
        Peer server, client;
        server.peer->SetIncomingOnlyAnnounced(true);
        if (announced)
            server.peer->AnnounceIncoming(client.address());
        // Another address is announced in either case.
        SystemAddress other;
        other.FromStringExplicitPort("127.0.0.1", 9);
        server.peer->AnnounceIncoming(other);
        ASSERT_EQ(client.peer->Connect("127.0.0.1", server.peer->GetBoundPort(), nullptr, 0), kConnectStarted);
        const int i = client.waitFor(
            [](const Got &g) { return g.id == ID_CONNECTION_REQUEST_ACCEPTED || g.id == ID_CONNECTION_ATTEMPT_FAILED; });
        ASSERT_GE(i, 0);
        EXPECT_EQ(client.got[size_t(i)].id, announced ? ID_CONNECTION_REQUEST_ACCEPTED : ID_CONNECTION_ATTEMPT_FAILED);
        server.pump();
        // With a null list the call is used only to learn the number of connections.
        unsigned short n = 0;
        ASSERT_TRUE(server.peer->GetConnectionList(nullptr, &n));
        EXPECT_EQ(n, announced ? 1 : 0);
        // The client has its outcome by now, so a single look without waiting is enough, also to
        // show that no connection was reported.
        EXPECT_EQ(server.waitId(ID_NEW_INCOMING_CONNECTION, 0) >= 0, announced);
    }
}

namespace {

// A UDP socket on 127.0.0.1 that speaks the kit's wire protocol by hand.
class RawPeer {
public:
    RawPeer()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is left at 0 for the system to choose; the other side learns it from the
        // datagrams.
        bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    ~RawPeer() { close(m_fd); }
    void send(const std::vector<uint8_t> &d, uint16_t port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        sendto(m_fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    // The next datagram of that kind within ms, or empty.
    std::vector<uint8_t> await(uint8_t kind, int ms)
    {
        // Datagrams of other kinds are read and dropped on the way, so a caller has to await kinds
        // in the order in which it needs them.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::vector<uint8_t> buffer(65536);
        for (;;) {
            // Worked out anew each round, so unrelated datagrams cannot stretch the wait beyond
            // ms.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return {};
            pollfd p{m_fd, POLLIN, 0};
            // A time-out or an interrupted poll goes back to the deadline check, which decides
            // whether to go on.
            if (poll(&p, 1, int(left.count())) <= 0)
                continue;
            const ssize_t n = recv(m_fd, buffer.data(), buffer.size(), 0);
            if (n > 0 && buffer[0] == kind)
                return std::vector<uint8_t>(buffer.begin(), buffer.begin() + n);
        }
    }
    bool connect(uint16_t port)
    {
        // Kind 1 asks for a connection, and an answer of kind 2 is taken as its acceptance.
        send({1, 1, 2, 3, 4, 5, 6, 7, 8, 0}, port);
        return !await(2, 2000).empty();
    }
    // Builds a data datagram: kind 4, the sequence number in four bytes with the lowest first, a
    // flag that is 1 while more pieces follow, then the content. Number 258 is written as 2, 1, 0,
    // 0.
    static std::vector<uint8_t> piece(uint32_t seq, bool more, size_t bytes, uint8_t fill)
    {
        std::vector<uint8_t> d{4, uint8_t(seq), uint8_t(seq >> 8), uint8_t(seq >> 16), uint8_t(seq >> 24),
                               uint8_t(more ? 1 : 0)};
        // resize fills only the bytes it adds, so the six header bytes stay as they are.
        d.resize(6 + bytes, fill);
        return d;
    }
    // Sends the piece and waits for its acknowledgement.
    bool acknowledged(uint32_t seq, bool more, size_t bytes, uint8_t fill, uint16_t port, int ms = 2000)
    {
        send(piece(seq, more, bytes, fill), port);
        // Acknowledgements of other pieces may come first and are skipped, up to 64 of them.
        for (int i = 0; i < 64; ++i) {
            const std::vector<uint8_t> ack = await(5, ms);
            // An acknowledgement needs its kind and four bytes of number; the empty vector of a
            // time-out ends here too.
            if (ack.size() < 5)
                return false;
            if ((uint32_t(ack[1]) | uint32_t(ack[2]) << 8 | uint32_t(ack[3]) << 16 | uint32_t(ack[4]) << 24) == seq)
                return true;
        }
        return false;
    }

private:
    int m_fd = -1;
};

} // namespace

// A peer sending every piece but the first of a long message: what is held
// ahead of the gap stays under its bound; the rest is not acknowledged, so
// that a sender's resends still complete the message.
TEST_F(RakNetTest, PiecesAheadOfAGapAreHeldOnlyUpToTheirBound)
{
    Peer server;
    RawPeer raw;
    const uint16_t port = server.peer->GetBoundPort();
    ASSERT_TRUE(raw.connect(port));
    ASSERT_GE(server.waitId(ID_NEW_INCOMING_CONNECTION), 0);
    constexpr size_t kBytes = 60000;
    // The number of whole pieces that fit within the bound; the division rounds down.
    const uint32_t most = uint32_t(kMaxEarlyBytes / kBytes);
    // Bounded: well past the bound, far below the old limit of 4096 pieces.
    uint32_t kept = 0;
    // Starts at 1: piece 0 is held back, so each of these lies ahead of the gap. An expected
    // acknowledgement gets 2000 ms, but the first piece beyond the bound only 300, as none should
    // come for it.
    for (uint32_t seq = 1; seq <= 3 * most; ++seq) {
        // The first one not kept ends the run (each later one would be too).
        if (!raw.acknowledged(seq, true, kBytes, uint8_t(seq), port, seq == kept + 1 && kept < most ? 2000 : 300))
            break;
        kept = seq;
    }
    EXPECT_EQ(kept, most);
    // The gap filled and the dropped pieces resent: the message is whole.
    ASSERT_TRUE(raw.acknowledged(0, true, kBytes, 0, port));
    const uint32_t last = most + 5;
    // Piece most + 1 was turned away before and is accepted now, because piece 0 has closed the
    // gap. Only the last piece carries the flag that ends the message.
    for (uint32_t seq = most + 1; seq <= last; ++seq)
        ASSERT_TRUE(raw.acknowledged(seq, seq != last, kBytes, uint8_t(seq), port)) << seq;
    // The id of the message is its first byte, which is the fill of piece 0 and so 0. The wait
    // therefore takes whatever is not the connection notice.
    const int i = server.waitFor([](const Got &g) { return g.id != ID_NEW_INCOMING_CONNECTION; }, 5000);
    ASSERT_GE(i, 0);
    const std::vector<uint8_t> &got = server.got[size_t(i)].data;
    ASSERT_EQ(got.size(), size_t(last + 1) * kBytes);
    // Looks at one byte in the middle of each piece, at 150000 for piece 2, and expects the low
    // byte of its number, so a swapped or missing piece is found.
    for (uint32_t seq = 0; seq <= last; ++seq)
        ASSERT_EQ(got[size_t(seq) * kBytes + kBytes / 2], uint8_t(seq)) << seq;
}

TEST_F(RakNetTest, AReaderThatFallsBehindLosesTheOldestPacketsAndCountsThem)
{
    Peer server, client;
    ASSERT_TRUE(link(client, server));
    // 100 more than the queue can hold, which is the number of drops expected below.
    const uint32_t sent = uint32_t(kMaxQueuedPackets) + 100;
    for (uint32_t n = 0; n < sent; ++n) {
        // Each message carries its number in three bytes, the lowest first: 300 becomes 44, 1, 0.
        std::vector<uint8_t> m{150, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16)};
        ASSERT_EQ(client.send(m, server.address()), m.size());
    }
    // Nothing is read until the queue has had to drop.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Only the counter is read here. Pumping the server would empty its queue, and nothing would
    // have to be dropped.
    while (server.peer->GetDroppedPacketCount() < 100 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server.peer->GetDroppedPacketCount(), 100u);
    server.got.clear();  // what link() took in
    // A single pump has to bring in the whole queue, so its cap must not be smaller than
    // kMaxQueuedPackets.
    server.pump();
    ASSERT_EQ(server.got.size(), kMaxQueuedPackets);
    for (size_t i = 0; i < server.got.size(); ++i) {
        const std::vector<uint8_t> &d = server.got[i].data;
        ASSERT_EQ(d.size(), 4u);
        // Numbers 0 to 99 were the oldest and are gone, so the first packet left is 100 and the
        // rest follow without a gap.
        ASSERT_EQ(uint32_t(d[1] | d[2] << 8 | d[3] << 16), uint32_t(100 + i)) << i;
    }
}
