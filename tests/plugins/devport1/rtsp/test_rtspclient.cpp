// The live RTSP client against GStreamer's RTSP server and the camera-side
// simulator, all on loopback.
#include "rtsp_peers.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <set>
#include <thread>

using namespace devport1;

using namespace rtsptest;

namespace {

const char kKey[] = "dev1_strm1";

struct Session {
    // The recorder outlives the manager, whose threads call into it.
    Recorder rec;
    Open open;
    CRtspClientMgr mgr;

    explicit Session(std::string address, int mode = 1, std::string user = {}, std::string password = {},
                     std::function<void(const std::string &, int)> onState = {},
                     RtspMgrTimings timings = fastTimings())
        : mgr(timings)
    {
        open.address = std::move(address);
        open.mode = mode;
        open.user = std::move(user);
        open.password = std::move(password);
        EXPECT_TRUE(mgr.AddClient(kKey, rec.frames(), rec.states(std::move(onState))));
    }
    void start(bool play = true)
    {
        const RtspOpenParams p = open.params();
        EXPECT_TRUE(mgr.OpenClient(kKey, p));
        if (play) {
            EXPECT_TRUE(mgr.PlayClient(kKey));
        }
    }
};

// A loopback port kept bound, never listening, for a whole case: while its
// server is down a connect to it is refused, and no other program's server
// or outgoing connection is given it meanwhile. A server that binds with
// SO_REUSEADDR, as GStreamer's does, still listens on it.
class PortHold {
public:
    PortHold()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (m_fd < 0 || ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
            || ::bind(m_fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&at), &size) != 0)
            return;
        m_port = ntohs(at.sin_port);
    }
    ~PortHold()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PortHold(const PortHold &) = delete;
    PortHold &operator=(const PortHold &) = delete;
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

QString sessionOf(Peer &peer)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("REQ PLAY cseq=\\d+ session=(\\S+)")).match(QString::fromUtf8(peer.log()));
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

// OPTIONS, DESCRIBE, one SETUP per media and PLAY, with CSeq counting from 0
// and the server's session on every request after the first SETUP.
TEST(RtspClient, OpensAndPlaysEachCodecOverInterleavedTcp)
{
    GstPeer peer;
    ASSERT_TRUE(peer.start());
    const struct {
        const char *path;
        int media;
        bool audio;
    } cases[] = {{"/h264", 2, true}, {"/h265", 1, false}, {"/jpeg", 1, false}, {"/pcma", 2, true}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.path);
        Session s(addr(peer.port(), c.path));
        const int before = peer.count(QStringLiteral("^REQ OPTIONS cseq=0 session=- auth=-$"));
        s.start();
        ASSERT_TRUE(s.rec.waitVideo(10)) << peer.log().constData();
        if (c.audio) {
            EXPECT_TRUE(orvtest::waitUntil([&] { return s.rec.audio > 3; }, kLongWait));
        }
        EXPECT_EQ(s.rec.connected, 1);
        EXPECT_EQ(s.rec.failed, 0);
        EXPECT_TRUE(s.mgr.IsClientOpen(kKey));
        EXPECT_EQ(peer.count(QStringLiteral("^REQ OPTIONS cseq=0 session=- auth=-$")), before + 1);
        const auto media = s.mgr.FindClient(kKey)->GetMediaList();
        ASSERT_EQ(int(media.size()), c.media);
        EXPECT_EQ(media[0].first, "video");
        EXPECT_EQ(media[0].second.rfind("rtsp://127.0.0.1:" + std::to_string(peer.port()) + c.path, 0), 0u);
        s.mgr.RemoveClient(kKey);
    }
    const QString log = QString::fromUtf8(peer.log());
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral(
        "REQ DESCRIBE cseq=1 session=- auth=-\\s+REQ SETUP cseq=2 session=- auth=-\\s+"
        "REQ SETUP cseq=3 session=(\\S+) auth=-\\s+REQ PLAY cseq=4 session=\\1 auth=-"))))
        << log.toStdString();
}

TEST(RtspClient, BasicOnlyAfterABasicChallenge)
{
    GstPeer peer;
    ASSERT_TRUE(peer.start({QStringLiteral("--auth"), QStringLiteral("basic")}));
    Session s(addr(peer.port(), "/h264"), 1, "admin", "secret");
    s.start();
    ASSERT_TRUE(s.rec.waitVideo(5)) << peer.log().constData();
    const QString log = QString::fromUtf8(peer.log());
    EXPECT_TRUE(log.contains(QStringLiteral("REQ OPTIONS cseq=0 session=- auth=-")));
    EXPECT_TRUE(log.contains(QStringLiteral("REQ DESCRIBE cseq=1 session=- auth=-")));
    EXPECT_TRUE(log.contains(QStringLiteral("REQ DESCRIBE cseq=2 session=- auth=Basic")));
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("REQ PLAY cseq=\\d+ session=\\S+ auth=Basic"))));
    EXPECT_FALSE(log.contains(QStringLiteral("auth=Digest")));
}

TEST(RtspClient, DigestAfterADigestChallengeAndAWrongPasswordGivesUp)
{
    GstPeer peer;
    ASSERT_TRUE(peer.start({QStringLiteral("--auth"), QStringLiteral("digest")}));
    {
        Session s(addr(peer.port(), "/h264"), 1, "admin", "secret");
        s.start();
        ASSERT_TRUE(s.rec.waitVideo(5)) << peer.log().constData();
        const QString log = QString::fromUtf8(peer.log());
        EXPECT_TRUE(log.contains(QStringLiteral("REQ DESCRIBE cseq=1 session=- auth=-")));
        EXPECT_TRUE(log.contains(QStringLiteral("REQ DESCRIBE cseq=2 session=- auth=Digest")));
        EXPECT_EQ(peer.count(QStringLiteral("REQ SETUP cseq=\\d+ session=\\S+ auth=Digest")), 2);
        EXPECT_FALSE(log.contains(QStringLiteral("auth=Basic")));
    }
    // The server challenges before it builds any media: its answers are quick.
    RtspMgrTimings quick = fastTimings();
    quick.client.answerMs = 1500;
    Session bad(addr(peer.port(), "/h264"), 1, "admin", "wrong", {}, quick);
    const int describes = peer.count(QStringLiteral("REQ DESCRIBE"));
    bad.start();
    // Two retries per connection, then the answer time-out ends it.
    ASSERT_TRUE(orvtest::waitUntil([&] { return bad.rec.failed >= 1; }, kLongWait + 10000));
    EXPECT_EQ(peer.count(QStringLiteral("REQ DESCRIBE")) - describes, 3);
    EXPECT_EQ(bad.rec.video, 0);
}

// Digest with qop=auth: the simulator checks every answer (nonce count
// rising, the request's own URI) before it relays the request.
TEST(RtspClient, DigestWithQopWhenOffered)
{
    GstPeer peer;
    ASSERT_TRUE(peer.start());
    SimPeer sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--upstream"), QString::number(peer.port()), QStringLiteral("--digest-qop"),
                           QStringLiteral("admin:secret")}));
    Session s(addr(sim.port(), "/h264"), 1, "admin", "secret");
    s.start();
    ASSERT_TRUE(s.rec.waitVideo(5)) << sim.log().constData();
    const QString log = QString::fromUtf8(sim.log());
    EXPECT_TRUE(log.contains(QStringLiteral("AUTH refused OPTIONS none")));
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("AUTH ok OPTIONS nc=00000001 uri=rtsp://127.0.0.1:\\d+/h264\\n"))));
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("AUTH ok DESCRIBE nc=00000002"))));
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("AUTH ok SETUP nc=\\d+ uri=rtsp://127.0.0.1:\\d+/h264/stream=0"))));
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("AUTH ok PLAY nc=\\d+ uri=rtsp://127.0.0.1:\\d+/h264\\n"))));
    EXPECT_FALSE(log.contains(QStringLiteral("AUTH refused PLAY")));
}

// The camera family's tunnel: one connection, GET first, then RTSP on it.
// The peer's bytes arrive in 7-byte pieces, so answers and '$' frames are
// split across reads.
TEST(RtspClient, TunnelOnOneConnectionWithSplitReads)
{
    GstPeer peer;
    ASSERT_TRUE(peer.start());
    SimPeer sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--upstream"), QString::number(peer.port()), QStringLiteral("--tunnel"),
                           QStringLiteral("--chunk"), QStringLiteral("7")}));
    Session s(addr(sim.port(), "/h264/"), 2, "admin", "secret");
    s.start();
    ASSERT_TRUE(s.rec.waitVideo(5)) << sim.log().constData();
    const QString log = QString::fromUtf8(sim.log());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral(
        "TUNNEL GET /h264 HTTP/1.0 cookie=([0-9a-f]+) accept=application/x-rtsp-tunnelled auth='Basic'"))
                                          .match(log);
    ASSERT_TRUE(m.hasMatch()) << log.toStdString();
    EXPECT_EQ(m.captured(1).size(), 23);
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("REQ OPTIONS \\S+ RTSP/1.0 cseq=1\\n"))));
    // A second session gets a cookie of its own.
    s.mgr.RequestReconnect(kKey);
    ASSERT_TRUE(sim.waitFor(QStringLiteral("TUNNEL GET"), kLongWait, 2));
    const auto cookies = QString::fromUtf8(sim.log()).split(QLatin1Char('\n')).filter(QStringLiteral("TUNNEL"));
    EXPECT_NE(cookies[0].section(QStringLiteral("cookie="), 1).left(23),
              cookies[1].section(QStringLiteral("cookie="), 1).left(23));
}

TEST(RtspClient, KeepAlivesCarryTheSession)
{
    GstPeer peer;
    ASSERT_TRUE(peer.start());
    Session s(addr(peer.port(), "/h264"));
    s.start();
    ASSERT_TRUE(s.rec.waitVideo(3));
    const QString session = sessionOf(peer);
    ASSERT_FALSE(session.isEmpty()) << peer.log().constData();
    EXPECT_TRUE(peer.waitFor(
        QStringLiteral("REQ OPTIONS cseq=\\d+ session=") + QRegularExpression::escape(session) + QStringLiteral(" auth=-"),
        kLongWait, 2))
        << peer.log().constData();
}

// A stream that is set up but not played, or paused after playing, is
// neither torn down by the time-outs (and so reopened by its owner) nor left
// without keep-alives. The camera here answers at once, so the time-outs
// can be short and the quiet stretches three times as long.
TEST(RtspClient, OpenedButNotPlayedStaysUp)
{
    HostilePeer peer;
    ASSERT_TRUE(peer.start({QStringLiteral("--mode"), QStringLiteral("good"), QStringLiteral("--every-ms"),
                            QStringLiteral("40")}));
    RtspMgrTimings timings = fastTimings();
    timings.client.answerMs = 1000;
    timings.client.silenceMs = 1000;
    timings.keepAliveEvery = 10;  // 3 s between keep-alives
    const int quietMs = 3 * timings.client.answerMs;
    CRtspClientMgr *mgrPtr = nullptr;
    Session s(addr(peer.port(), "/cam"), 1, {}, {}, [&mgrPtr](const std::string &key, int event) {
        if (event == kRtspFailed && mgrPtr)
            mgrPtr->RequestReconnect(key);  // what the owner does on a loss
    }, timings);
    mgrPtr = &s.mgr;
    s.start(false);
    ASSERT_TRUE(peer.waitFor(QStringLiteral("^REQ PAUSE cseq=3 session=4711")));
    ASSERT_TRUE(peer.waitFor(QStringLiteral("^REQ OPTIONS cseq=\\d+ session=4711"), kLongWait));
    EXPECT_EQ(s.rec.failed, 0);
    EXPECT_EQ(peer.count(QStringLiteral("^CLIENT$")), 1);
    EXPECT_TRUE(s.mgr.IsClientOpen(kKey));
    EXPECT_EQ(s.rec.video, 0);
    // Playing later works on the same connection.
    s.mgr.PlayClient(kKey);
    ASSERT_TRUE(s.rec.waitVideo(3));
    // Paused after playing: still up once the time-outs have passed.
    const int pauses = peer.count(QStringLiteral("^REQ PAUSE"));
    s.mgr.PauseClient(kKey);
    ASSERT_TRUE(peer.waitFor(QStringLiteral("^REQ PAUSE"), kLongWait, pauses + 1));
    EXPECT_FALSE(orvtest::waitUntil([&] { return s.rec.failed > 0; }, quietMs));
    EXPECT_EQ(peer.count(QStringLiteral("^CLIENT$")), 1);
    EXPECT_TRUE(s.mgr.IsClientOpen(kKey));
}

TEST(RtspClient, SilenceEndsThePlayingSession)
{
    HostilePeer peer;
    ASSERT_TRUE(peer.start({QStringLiteral("--mode"), QStringLiteral("good"), QStringLiteral("--every-ms"),
                            QStringLiteral("40")}));
    RtspMgrTimings timings = fastTimings();
    timings.client.silenceMs = 1000;
    Session s(addr(peer.port(), "/cam"), 1, {}, {}, {}, timings);
    s.start();
    ASSERT_TRUE(s.rec.waitVideo(3));
    peer.signal(SIGSTOP);
    const bool failed = orvtest::waitUntil([&] { return s.rec.failed >= 1; }, kLongWait);
    peer.signal(SIGCONT);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(s.mgr.IsClientOpen(kKey));
    std::lock_guard<std::mutex> lock(s.rec.mutex);
    EXPECT_EQ(s.rec.events.back(), std::make_pair(1, -1));
}

// A stop that finds a request still being written sends its TEARDOWN
// behind it, both whole: the keep-alive posted just before the stop has its
// write in flight when the stop runs.
TEST(RtspClient, AStopBehindAPendingWriteStillTearsDown)
{
    HostilePeer peer;
    ASSERT_TRUE(peer.start({QStringLiteral("--mode"), QStringLiteral("good"), QStringLiteral("--every-ms"),
                            QStringLiteral("40")}));
    RtspMgrTimings timings = fastTimings();
    timings.keepAliveEvery = 1000;  // only the keep-alive sent here
    Session s(addr(peer.port(), "/cam"), 1, {}, {}, {}, timings);
    s.start();
    ASSERT_TRUE(s.rec.waitVideo(3));
    const std::shared_ptr<CRtspClient> client = s.mgr.FindClient(kKey);
    ASSERT_TRUE(client);
    client->KeepAlive();
    client->Stop();
    EXPECT_TRUE(peer.waitFor(QStringLiteral("^REQ OPTIONS cseq=4 session=4711 auth=-\\s+"
                                            "REQ TEARDOWN cseq=5 session=4711 auth=-$"),
                             5000))
        << peer.log().constData();
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(s.rec.failed, 0);
}

TEST(RtspClient, AMarkedSessionIsReopenedOnce)
{
    GstPeer peer;
    ASSERT_TRUE(peer.start());
    Session s(addr(peer.port(), "/h264"));
    s.start();
    ASSERT_TRUE(s.rec.waitVideo(3));
    EXPECT_TRUE(s.mgr.RequestReconnect(kKey));
    ASSERT_TRUE(peer.waitFor(QStringLiteral("^CLIENT$"), kLongWait, 2));
    // Reopened with the kept settings and still playing.
    ASSERT_TRUE(peer.waitFor(QStringLiteral("REQ PLAY"), kLongWait, 2));
    EXPECT_TRUE(s.rec.waitVideo(3));
    EXPECT_FALSE(s.mgr.FindClient(kKey)->IsReconnectRequested());
    QThread::msleep(1000);
    EXPECT_EQ(peer.count(QStringLiteral("^CLIENT$")), 2);
    EXPECT_EQ(s.rec.connected, 2);
}

// The owner marks the session on every loss, as the live manager does; the
// stream comes back once the server is up again.
TEST(RtspClient, SurvivesAServerRestart)
{
    // The server comes back on its port: held for the case, or any program
    // on the machine may take it while the server is down.
    const PortHold hold;
    ASSERT_NE(hold.port(), 0);
    GstPeer peer;
    ASSERT_TRUE(peer.start({}, hold.port()));
    CRtspClientMgr *mgrPtr = nullptr;
    Session s(addr(peer.port(), "/h264"), 1, {}, {}, [&mgrPtr](const std::string &key, int event) {
        if (event == kRtspFailed && mgrPtr)
            mgrPtr->RequestReconnect(key);
    });
    mgrPtr = &s.mgr;
    s.start();
    ASSERT_TRUE(s.rec.waitVideo(3));
    peer.stop();
    ASSERT_TRUE(orvtest::waitUntil([&] { return s.rec.failed >= 1; }, kLongWait));
    // Reopening fails while nobody listens, and each failure is reported.
    ASSERT_TRUE(orvtest::waitUntil([&] { return s.rec.failed >= 2; }, kLongWait));
    GstPeer again;
    ASSERT_TRUE(again.start({}, hold.port()));
    EXPECT_TRUE(s.rec.waitVideo(5, kLongWait + 10000)) << again.log().constData();
}

// A host name goes through the resolver (address literals skip it).
TEST(RtspClient, AHostNameIsLookedUp)
{
    asio::io_context io;
    asio::error_code ec;
    const auto found = asio::ip::tcp::resolver(io).resolve("localhost", "554", ec);
    if (ec || found.empty() || found.begin()->endpoint().address() != asio::ip::make_address("127.0.0.1"))
        GTEST_SKIP() << "localhost is not 127.0.0.1 first here";
    GstPeer peer;
    ASSERT_TRUE(peer.start());
    Session s("localhost:" + std::to_string(peer.port()) + "/h264");
    s.start();
    EXPECT_TRUE(s.rec.waitVideo(3)) << peer.log().constData();
    EXPECT_EQ(s.mgr.FindClient(kKey)->GetHost(), "localhost");
}

TEST(RtspClient, AFailedConnectIsReported)
{
    Session s(addr(orvtest::freeTcpPort(), "/h264"));
    s.start();
    ASSERT_TRUE(orvtest::waitUntil([&] { return s.rec.failed >= 1; }, kLongWait));
    EXPECT_EQ(s.rec.connected, 0);
    EXPECT_FALSE(s.mgr.IsClientOpen(kKey));
}

TEST(RtspClient, BackChannelAudioGoesOutOnTheAudioChannel)
{
    GstPeer peer;
    ASSERT_TRUE(peer.start());
    SimPeer sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--upstream"), QString::number(peer.port())}));
    Session s(addr(sim.port(), "/h264"));
    EXPECT_FALSE(s.mgr.EnableBackChannel(kKey, true));  // no description yet
    s.start();
    ASSERT_TRUE(s.rec.waitVideo(3));
    ASSERT_TRUE(s.mgr.EnableBackChannel(kKey, true));
    const std::vector<uint8_t> samples(160, 0xff);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(s.mgr.SendBackChannelAudio(kKey, samples.data(), int(samples.size())));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("BACK ch=2 len=172 pt=0 seq=2"))) << sim.log().constData();
    EXPECT_EQ(sim.count(QStringLiteral("BACK ch=2 len=172 pt=0 seq=0")), 1);
    EXPECT_TRUE(s.mgr.EnableBackChannel(kKey, false));
    EXPECT_EQ(s.mgr.FindClient(kKey)->SendBackChannelAudio(samples.data(), 160), -1);
}

TEST(RtspClientMgr, RegistryRules)
{
    Recorder a, b;
    CRtspClientMgr mgr(fastTimings());
    ASSERT_TRUE(mgr.AddClient("k", a.frames(), a.states()));
    const auto first = mgr.FindClient("k");
    ASSERT_TRUE(mgr.AddClient("k", b.frames(), b.states()));
    EXPECT_EQ(mgr.FindClient("k"), first);
    EXPECT_TRUE(mgr.RemoveClient("unknown"));
    EXPECT_TRUE(mgr.CloseClient("unknown"));
    EXPECT_FALSE(mgr.IsClientOpen("unknown"));
    EXPECT_FALSE(mgr.EnableBackChannel("unknown", true));
    Open mode0{addr(orvtest::freeTcpPort(), "/x"), {}, {}, 0};
    const RtspOpenParams p = mode0.params();
    EXPECT_TRUE(mgr.OpenClient("k", p));  // mode 0 opens nothing
    EXPECT_FALSE(mgr.IsClientOpen("k"));
    EXPECT_TRUE(mgr.RemoveClient("k"));
    EXPECT_EQ(mgr.FindClient("k"), nullptr);

    mgr.Stop();
    EXPECT_FALSE(mgr.AddClient("k", a.frames(), a.states()));
    EXPECT_FALSE(mgr.OpenClient("k", p));
    EXPECT_FALSE(mgr.PlayClient("k"));
    EXPECT_FALSE(mgr.RequestReconnect("k"));
    EXPECT_FALSE(mgr.SendBackChannelAudio("k", nullptr, 0));
}

TEST(RtspClientMgr, SingleInstance)
{
    EXPECT_EQ(CRtspClientMgr::GetInstance(), nullptr);
    CRtspClientMgr *m = CRtspClientMgr::CreateInstance(fastTimings());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(CRtspClientMgr::CreateInstance(), m);
    EXPECT_EQ(CRtspClientMgr::GetInstance(), m);
    CRtspClientMgr::DestroyInstance();
    EXPECT_EQ(CRtspClientMgr::GetInstance(), nullptr);
}

// Sessions of different cameras run on different threads, each session on
// one thread for its whole life, so one stuck in its owner's handler holds
// up no other.
TEST(RtspClientMgr, ASessionStuckInItsHandlerHoldsUpNoOther)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "a single worker here";
    GstPeer peer;
    ASSERT_TRUE(peer.start());
    // Outlive the manager, whose threads call into them.
    Recorder a, b;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<bool> stuck{false};
    std::set<std::thread::id> threadsA, threadsB;
    CRtspClientMgr mgr(fastTimings());
    auto recordA = a.frames();
    auto recordB = b.frames();
    ASSERT_TRUE(mgr.AddClient("a", [&](const std::string &name, const RtpFrame &f) {
        recordA(name, f);
        std::unique_lock<std::mutex> lock(mutex);
        threadsA.insert(std::this_thread::get_id());
        if (!stuck.exchange(true))
            released.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
    }, a.states()));
    ASSERT_TRUE(mgr.AddClient("b", [&](const std::string &name, const RtpFrame &f) {
        recordB(name, f);
        std::lock_guard<std::mutex> lock(mutex);
        threadsB.insert(std::this_thread::get_id());
    }, b.states()));
    const Open openA{addr(peer.port(), "/h264"), {}, {}, 1}, openB{addr(peer.port(), "/pcma"), {}, {}, 1};
    const RtspOpenParams pa = openA.params(), pb = openB.params();
    ASSERT_TRUE(mgr.OpenClient("a", pa));
    ASSERT_TRUE(mgr.OpenClient("b", pb));
    ASSERT_TRUE(mgr.PlayClient("a"));
    ASSERT_TRUE(mgr.PlayClient("b"));

    ASSERT_TRUE(orvtest::waitUntil([&] { return stuck.load(); }, kLongWait));
    EXPECT_TRUE(b.waitVideo(10));
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    EXPECT_TRUE(a.waitVideo(3));
    EXPECT_TRUE(b.waitVideo(3));
    EXPECT_EQ(a.failed + b.failed, 0);
    mgr.Stop();
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(threadsA.size(), 1u);
    ASSERT_EQ(threadsB.size(), 1u);
    EXPECT_NE(*threadsA.begin(), *threadsB.begin());
}

// A session's owner may remove other sessions from its handler, one of them
// on the handler's own worker: that one is not waited for, which would hold
// up the very work waited for until the wait gives up.
TEST(RtspClientMgr, AHandlerRemovesSessionsOfItsOwnWorker)
{
    // One more session than workers: one shares the last one's worker.
    const int others = int(std::max(1u, std::thread::hardware_concurrency()));
    Recorder rec;
    std::atomic<long long> tookMs{-1};
    CRtspClientMgr mgr(fastTimings());
    const Open refused{addr(orvtest::freeTcpPort(), "/h264"), {}, {}, 1};
    const RtspOpenParams p = refused.params();
    for (int i = 0; i < others; ++i)
        ASSERT_TRUE(mgr.AddClient("c" + std::to_string(i), nullptr, nullptr));
    ASSERT_TRUE(mgr.AddClient("last", nullptr, rec.states([&](const std::string &, int event) {
        if (event != kRtspFailed || tookMs >= 0)
            return;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < others; ++i)
            mgr.RemoveClient("c" + std::to_string(i));
        tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                     .count();
    })));
    for (int i = 0; i < others; ++i)
        ASSERT_TRUE(mgr.OpenClient("c" + std::to_string(i), p));
    ASSERT_TRUE(mgr.OpenClient("last", p));
    ASSERT_TRUE(orvtest::waitUntil([&] { return tookMs >= 0; }, kLongWait));
    // Far below the five seconds a wait on its own worker would take.
    EXPECT_LT(tookMs, 4000);
    for (int i = 0; i < others; ++i)
        EXPECT_EQ(mgr.FindClient("c" + std::to_string(i)), nullptr);
    EXPECT_NE(mgr.FindClient("last"), nullptr);
}

// The session over a transport of the caller's (what the fuzz target
// drives): the camera's bytes in one piece walk the client through the
// whole dialogue, and its media come out as frames.
TEST(RtspClient, TheDialogueRunsOverTheCallersTransport)
{
    const QByteArray seed = orvtest::readFile(orvtest::sourceDir() + "/tests/fuzz/corpus/fuzz_rtsp_client/plain");
    ASSERT_FALSE(seed.isEmpty());
    asio::io_context io;
    auto client = CRtspClient::Create(io, kKey);
    Recorder rec;
    client->SetFrameCallback(rec.frames());
    std::vector<std::string> requests;
    const Open open{"127.0.0.1:554/live/main?x=1", {}, {}, 1};
    client->AttachTransport(open.params(), [&](const std::string &m) { requests.push_back(m.substr(0, m.find(' '))); });
    client->Play();  // posted, like every operation: taken before the camera's bytes
    io.poll();
    io.restart();
    client->Receive(reinterpret_cast<const uint8_t *>(seed.constData()) + 1, std::size_t(seed.size() - 1));
    EXPECT_EQ(requests, (std::vector<std::string>{"OPTIONS", "DESCRIBE", "SETUP", "SETUP", "PLAY"}));
    EXPECT_GE(rec.video, 2);
    EXPECT_EQ(rec.audio, 1);
    EXPECT_TRUE(client->IsConnected());
    io.stop();
    client->Close();
}
