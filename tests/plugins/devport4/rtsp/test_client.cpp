// Devport4's RTSP client on its manager's thread against real peers:
// GStreamer's RTSP server (with Basic or Digest, plain or tunnelled in
// HTTP), the camera simulator in front of it (Digest with qop, the
// two-connection tunnel) and the hostile camera.
#include <devport4/rtsp/rtspmanager.h>
#include <rtsp_sim_peers.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <memory>
#include <set>
#include <string>

using namespace devport4;

using namespace rtsptest;

namespace {

constexpr int kLongWait = 30000;

// Generous for a loaded machine, which may take seconds to start the
// peer's encoders while it answers DESCRIBE; short between keep-alives.
Rtsp4Timings TestTimings()
{
    Rtsp4Timings t;
    t.waitMs = 300;
    t.moreWaits = 30;
    t.keepAliveMs = 400;
    return t;
}

// What a stream hands back, counted by kind and codec.
struct Sink {
    CRTSPManager::StreamCallback callback()
    {
        return [this](_PDISTREAMDATA *r) {
            if (r->mediaType == CRtp4Dispatcher::kMetadataKind) {
                ++metadata;
                if (QByteArray(reinterpret_cast<const char *>(r->data), r->dataLength).contains("MetadataStream>"))
                    ++wholeMetadata;
                return;
            }
            if (r->mediaType == 1) {
                ++video;
                const auto *v = static_cast<const _PDIDATAVIDEO *>(r->mediaHeader);
                videoCodec = v ? v->codec : -1;
            } else if (r->mediaType == 2) {
                ++audio;
                const auto *a = static_cast<const _PDIDATAAUDIO *>(r->mediaHeader);
                audioCodec = a ? a->codec : -1;
            }
            if (r->channel != 0 || r->dataLength <= 0 || !r->data)
                ++bad;
        };
    }
    bool waitVideo(int n, int ms = kLongWait)
    {
        const int base = video;
        return orvtest::waitUntil([&] { return video >= base + n; }, ms);
    }
    std::atomic<int> video{0}, audio{0}, bad{0}, videoCodec{0}, audioCodec{0}, metadata{0}, wholeMetadata{0};
};

struct Target {
    std::string address, login, password;
    int transport = RtspConnectInfo::kInterleaved;
    RtspConnectInfo info() const
    {
        RtspConnectInfo i;
        i.address = address.c_str();
        i.login = login.c_str();
        i.password = password.c_str();
        i.transport = transport;
        return i;
    }
};

std::string Addr(quint16 port, const char *path)
{
    return "127.0.0.1:" + std::to_string(port) + path;
}

// Threads of this process by their system name (15 characters at most).
int ThreadsNamed(const QString &prefix)
{
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (orvtest::readFile(tasks.filePath(t + QStringLiteral("/comm"))).startsWith(prefix.toUtf8()))
            ++n;
    return n;
}

// The client's first connect attempt has run to its end.
bool Settled(const CRTSPManager &m)
{
    return orvtest::waitUntil([&] { return m.Client()->Attempts() >= 1 && !m.IsRtspConnecting(); }, kLongWait);
}

} // namespace

// Every mount of the real peer behind Digest: H.264 with PCMU audio, JPEG
// and H.265 each reach the callback with their codec; no line of
// credentials goes out before the challenge, and keep-alives follow.
TEST(Rtsp4Manager, EachMountDeliversItsRecordsBehindDigest)
{
    GstPeer peer;
    ASSERT_TRUE(peer.start({"--auth", "digest"}));
    struct Row {
        const char *path;
        int videoCodec;
        int audioCodec;  // 0: the mount has no audio
    };
    const Row rows[] = {{"/h264", 3, 2}, {"/jpeg", 1, 0}, {"/h265", 4, 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.path);
        Sink sink;
        {
            CRTSPManager manager(nullptr, nullptr, TestTimings());
            // The thread takes its name once it runs.
            EXPECT_TRUE(orvtest::waitUntil([] { return ThreadsNamed(QStringLiteral("devport4_CRTSPM")) == 1; }));
            manager.SetStreamCallback(sink.callback());
            const Target t{Addr(peer.port(), r.path), "admin", "secret"};
            ASSERT_TRUE(manager.ConnectRtsp(t.info()));
            EXPECT_TRUE(manager.IsRtspRunning());
            ASSERT_TRUE(sink.waitVideo(5)) << peer.log().toStdString();
            EXPECT_TRUE(manager.IsRtspPlaying());
            EXPECT_EQ(sink.videoCodec.load(), r.videoCodec);
            if (r.audioCodec) {
                EXPECT_TRUE(orvtest::waitUntil([&] { return sink.audio > 3; }, kLongWait));
                EXPECT_EQ(sink.audioCodec.load(), r.audioCodec);
            }
            // A keep-alive carries the session.
            EXPECT_TRUE(peer.waitFor(QStringLiteral("^REQ OPTIONS cseq=\\d+ session=(?!- )"), kLongWait,
                                     peer.count(QStringLiteral("^REQ OPTIONS cseq=\\d+ session=(?!- )")) + 1))
                << peer.log().toStdString();
        }
        EXPECT_EQ(sink.bad.load(), 0);
        // A joined thread can stay listed for a moment after its join returned.
        EXPECT_TRUE(orvtest::waitUntil([] { return ThreadsNamed(QStringLiteral("devport4_CRTSPM")) == 0; }));
    }
    const QString log = QString::fromUtf8(peer.log());
    const int sessions = int(std::size(rows));
    EXPECT_EQ(log.count(QStringLiteral("auth=Basic")), 0);
    // The peer lets OPTIONS pass and challenges DESCRIBE: until then no
    // credentials go out, the challenge is answered once, and everything
    // after it carries the answer.
    EXPECT_EQ(log.count(QRegularExpression(QStringLiteral("REQ OPTIONS cseq=1 session=- auth=-"))), sessions);
    EXPECT_EQ(log.count(QRegularExpression(QStringLiteral("REQ DESCRIBE .*auth=-"))), sessions);
    EXPECT_EQ(log.count(QRegularExpression(QStringLiteral("REQ DESCRIBE .*auth=Digest"))), sessions);
    EXPECT_EQ(log.count(QRegularExpression(QStringLiteral("REQ (SETUP|PLAY) .*auth=-"))), 0);
    EXPECT_EQ(log.count(QRegularExpression(QStringLiteral("REQ OPTIONS cseq=([2-9]|\\d\\d+) .*auth=-"))), 0);
}

// Basic goes to a peer that asked for it, once per challenge; a wrong
// password is answered once and its second 401 ends the set-up.
TEST(Rtsp4Manager, ChallengesAreAnsweredOnceWithTheirOwnScheme)
{
    struct Row {
        const char *auth;
        const char *password;
        bool plays;
        const char *scheme;
    };
    const Row rows[] = {{"basic", "secret", true, "Basic"},
                        {"basic", "wrong", false, "Basic"},
                        {"digest", "wrong", false, "Digest"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.auth) + "/" + r.password);
        GstPeer peer;
        ASSERT_TRUE(peer.start({"--auth", r.auth}));
        Sink sink;
        CRTSPManager manager(nullptr, nullptr, TestTimings());
        manager.SetStreamCallback(sink.callback());
        ASSERT_TRUE(manager.ConnectRtsp(Target{Addr(peer.port(), "/h264v"), "admin", r.password}.info()));
        if (r.plays) {
            ASSERT_TRUE(sink.waitVideo(3)) << peer.log().toStdString();
        } else {
            ASSERT_TRUE(peer.waitFor(QStringLiteral("^REQ DESCRIBE .*auth=") + r.scheme));
            ASSERT_TRUE(Settled(manager));
            EXPECT_FALSE(manager.IsRtspPlaying());
            EXPECT_TRUE(manager.IsRtspRunning());  // the checker tries again later
            EXPECT_EQ(peer.count(QStringLiteral("^REQ DESCRIBE")), 2);
            EXPECT_EQ(peer.count(QStringLiteral("^REQ SETUP")), 0);
        }
        EXPECT_TRUE(peer.log().contains("REQ OPTIONS cseq=1 session=- auth=-"));
        EXPECT_TRUE(peer.log().contains("REQ DESCRIBE cseq=2 session=- auth=-"));
        EXPECT_EQ(peer.count(QStringLiteral("auth=(?!-|") + r.scheme + ")"), 0);
    }
}

// Digest with qop through the camera simulator: every request answers with
// qop, a counted nonce and the uri that request itself names.
TEST(Rtsp4Manager, DigestWithQopNamesEachRequestsOwnUri)
{
    GstPeer gst;
    ASSERT_TRUE(gst.start());
    SimPeer sim;
    ASSERT_TRUE(sim.start({"--upstream", QString::number(gst.port()), "--digest-qop", "admin:secret"}));
    Sink sink;
    CRTSPManager manager(nullptr, nullptr, TestTimings());
    manager.SetStreamCallback(sink.callback());
    ASSERT_TRUE(manager.ConnectRtsp(Target{Addr(sim.port(), "/h264"), "admin", "secret"}.info()));
    ASSERT_TRUE(sink.waitVideo(3)) << sim.log().toStdString();
    const QString log = QString::fromUtf8(sim.log());
    EXPECT_EQ(log.count(QStringLiteral("AUTH refused")), 1);  // the first OPTIONS, before the challenge
    for (const char *method : {"OPTIONS", "DESCRIBE", "SETUP", "PLAY"}) {
        SCOPED_TRACE(method);
        const QRegularExpression req(QStringLiteral("REQ %1 (\\S+) RTSP/1.0").arg(method));
        const QRegularExpression auth(QStringLiteral("AUTH ok %1 nc=\\S+ uri=(\\S+)").arg(method));
        QRegularExpressionMatchIterator reqs = req.globalMatch(log), auths = auth.globalMatch(log);
        std::set<QString> urls, uris;
        while (reqs.hasNext())
            urls.insert(reqs.next().captured(1));
        while (auths.hasNext())
            uris.insert(auths.next().captured(1));
        EXPECT_FALSE(uris.empty());
        EXPECT_EQ(uris, urls);
    }
    EXPECT_EQ(log.count(QRegularExpression(QStringLiteral("REQ SETUP \\S+/stream=\\d RTSP"))), 2);
}

// The HTTP tunnel: against GStreamer's own tunnelling, and through the
// simulator, which shows what goes over which connection.
TEST(Rtsp4Manager, TunnelledSessionsCarryRequestsOnThePostSide)
{
    GstPeer gst;
    ASSERT_TRUE(gst.start());
    {
        Sink sink;
        CRTSPManager manager(nullptr, nullptr, TestTimings());
        manager.SetStreamCallback(sink.callback());
        Target t{Addr(gst.port(), "/h264v"), "", ""};
        t.transport = RtspConnectInfo::kHttpTunnel;
        ASSERT_TRUE(manager.ConnectRtsp(t.info()));
        ASSERT_TRUE(sink.waitVideo(5)) << gst.log().toStdString();
        // Keep-alives keep going over the POST side while media flow.
        EXPECT_TRUE(gst.waitFor(QStringLiteral("^REQ OPTIONS cseq=\\d+ session=(?!- )"), kLongWait, 2)) << gst.log().toStdString();
        EXPECT_TRUE(sink.waitVideo(5));
    }
    SimPeer sim;
    ASSERT_TRUE(sim.start({"--upstream", QString::number(gst.port()), "--tunnel2"}));
    Sink sink;
    CRTSPManager manager(nullptr, nullptr, TestTimings());
    manager.SetStreamCallback(sink.callback());
    Target t{Addr(sim.port(), "/h264v/"), "", ""};
    t.transport = RtspConnectInfo::kHttpTunnel;
    ASSERT_TRUE(manager.ConnectRtsp(t.info()));
    ASSERT_TRUE(sink.waitVideo(5)) << sim.log().toStdString();
    const QString log = QString::fromUtf8(sim.log());
    const QRegularExpressionMatch get = QRegularExpression(
        QStringLiteral("TUNNEL GET /h264v HTTP/1.0 cookie=([0-9a-f]{23}) accept=application/x-rtsp-tunnelled"))
                                            .match(log);
    const QRegularExpressionMatch post = QRegularExpression(
        QStringLiteral("TUNNEL POST /h264v HTTP/1.0 cookie=(\\S+) accept=None type=application/x-rtsp-tunnelled "
                       "length=32767"))
                                             .match(log);
    ASSERT_TRUE(get.hasMatch()) << log.toStdString();
    ASSERT_TRUE(post.hasMatch()) << log.toStdString();
    EXPECT_EQ(get.captured(1), post.captured(1));
    for (const char *method : {"OPTIONS", "DESCRIBE", "SETUP", "PLAY"})
        EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("REQ %1 rtsp://127.0.0.1:%2/h264v\\S* RTSP/1.0 "
                                                                   "cseq=\\d+ base64=yes")
                                                        .arg(method)
                                                        .arg(sim.port()))))
            << method;
    EXPECT_FALSE(log.contains(QStringLiteral("no GET for cookie")));
}

// The peer goes away and comes back on the same port: the client notices,
// keeps its run flag, and a reconnect sets the same URL up again.
TEST(Rtsp4Manager, ReconnectAfterThePeerRestartsRepeatsTheSetUp)
{
    const quint16 port = orvtest::freeTcpPort();
    auto peer = std::make_unique<GstPeer>();
    ASSERT_TRUE(peer->start({}, port));
    Sink sink;
    CRTSPManager manager(nullptr, nullptr, TestTimings());
    manager.SetStreamCallback(sink.callback());
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/h264v";
    ASSERT_TRUE(manager.ConnectRtsp(Target{Addr(port, "/h264v/"), "", ""}.info()));
    ASSERT_TRUE(sink.waitVideo(3)) << peer->log().toStdString();
    EXPECT_EQ(manager.Client()->Url(), url);
    peer->stop();
    ASSERT_TRUE(orvtest::waitUntil([&] { return !manager.IsRtspPlaying(); }, kLongWait));
    EXPECT_TRUE(manager.IsRtspRunning());
    peer = std::make_unique<GstPeer>();
    ASSERT_TRUE(peer->start({}, port));
    manager.ReconnectRtsp();
    ASSERT_TRUE(sink.waitVideo(3)) << peer->log().toStdString();
    EXPECT_EQ(manager.Client()->SetUps(), 2u);
    for (const char *method : {"OPTIONS", "DESCRIBE", "SETUP", "PLAY"})
        EXPECT_TRUE(peer->waitFor(QStringLiteral("^REQ ") + method)) << method;
    EXPECT_EQ(manager.Client()->Url(), url);
    manager.DisconnectRtsp();
    EXPECT_FALSE(manager.IsRtspRunning());
    EXPECT_TRUE(orvtest::waitUntil([&] { return !manager.IsRtspPlaying(); }));
}

// Without its thread the client's connect request stays pending: a second
// one is taken as done and keeps the first one's parameters.
TEST(Rtsp4Client, ASecondConnectWhileOneIsPendingChangesNothing)
{
    QThread idle;  // never started: what the client is asked waits in its queue
    CRTSP4 client(nullptr);
    client.moveToThread(&idle);
    EXPECT_FALSE(client.IsRunning());
    RtspConnectInfo first;
    first.address = "10.0.0.1/one";
    EXPECT_TRUE(client.Connect(first));
    EXPECT_TRUE(client.IsRunning());
    RtspConnectInfo second;
    second.address = "10.0.0.2:8554/two";
    second.port = 9000;
    EXPECT_TRUE(client.Connect(second));
    EXPECT_EQ(client.Url(), "rtsp://10.0.0.1:554/one");
    client.Disconnect();
    EXPECT_FALSE(client.IsRunning());
}

TEST(Rtsp4Manager, DestroyingWhilePlayingEndsTheThreadAndTheCallbacks)
{
    GstPeer peer;
    ASSERT_TRUE(peer.start());
    std::atomic<int> calls{0};
    auto manager = std::make_unique<CRTSPManager>(nullptr, nullptr, TestTimings());
    manager->SetStreamCallback([&](_PDISTREAMDATA *) { ++calls; });
    ASSERT_TRUE(manager->ConnectRtsp(Target{Addr(peer.port(), "/h264"), "", ""}.info()));
    ASSERT_TRUE(orvtest::waitUntil([&] { return calls > 10; }, kLongWait));
    EXPECT_EQ(ThreadsNamed(QStringLiteral("devport4_CRTSPM")), 1);
    manager.reset();
    const int after = calls;
    EXPECT_TRUE(orvtest::waitUntil([] { return ThreadsNamed(QStringLiteral("devport4_CRTSPM")) == 0; }));
    QThread::msleep(300);
    EXPECT_EQ(calls.load(), after);
}

// A camera that misbehaves: the set-up fails where it must, and streaming
// survives what it can.
TEST(Rtsp4Manager, HostileCameras)
{
    struct Row {
        const char *mode;
        bool plays;
        bool frames;
        const char *lastRequest;  // the last request the set-up gets to
    };
    const Row rows[] = {
        {"good", true, true, "PLAY"},
        {"metadata", true, true, "PLAY"},
        {"garbage-before-dollar", true, true, "PLAY"},
        {"rtcp-only", true, false, "PLAY"},
        {"rtp-v1", true, false, "PLAY"},
        {"big-length", false, false, "DESCRIBE"},
        {"second-401", false, false, "OPTIONS"},
        {"endless-answer", false, false, "DESCRIBE"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.mode);
        HostilePeer peer;
        ASSERT_TRUE(peer.start({"--mode", r.mode, "--every-ms", "50"}));
        Sink sink;
        Rtsp4Timings t = TestTimings();
        t.waitMs = 100;
        t.moreWaits = 15;
        CRTSPManager manager(nullptr, nullptr, t);
        manager.SetStreamCallback(sink.callback());
        ASSERT_TRUE(manager.ConnectRtsp(Target{Addr(peer.port(), "/cam"), "admin", "secret"}.info()));
        ASSERT_TRUE(peer.waitFor(QStringLiteral("^REQ ") + r.lastRequest)) << peer.log().toStdString();
        if (r.plays) {
            ASSERT_TRUE(orvtest::waitUntil([&] { return manager.IsRtspPlaying(); }, kLongWait));
            if (r.frames)
                EXPECT_TRUE(sink.waitVideo(3));
            else
                EXPECT_FALSE(orvtest::waitUntil([&] { return sink.video > 0; }, 600));
            EXPECT_TRUE(manager.IsRtspPlaying());
        } else {
            ASSERT_TRUE(Settled(manager));
            EXPECT_FALSE(manager.IsRtspPlaying());
            EXPECT_EQ(peer.count(QStringLiteral("^REQ SETUP")), 0);
        }
        if (std::string(r.mode) == "metadata") {
            // Delivered as they came, though their media was never set up.
            EXPECT_TRUE(orvtest::waitUntil([&] { return sink.metadata > 2; }, kLongWait));
            EXPECT_EQ(sink.wholeMetadata.load(), sink.metadata.load());
            EXPECT_EQ(peer.count(QStringLiteral("^REQ SETUP")), 1);
        } else {
            EXPECT_EQ(sink.metadata.load(), 0);
        }
        if (std::string(r.mode) == "second-401") {
            // The peer's log may come after the client has given up.
            EXPECT_TRUE(peer.waitFor(QStringLiteral("^REQ OPTIONS .*auth=Digest")));
            EXPECT_EQ(peer.count(QStringLiteral("^REQ OPTIONS")), 2);
            EXPECT_EQ(peer.count(QStringLiteral("^REQ OPTIONS .*auth=Digest")), 1);
        }
        EXPECT_EQ(peer.count(QStringLiteral("require=")), 0);
        EXPECT_EQ(sink.bad.load(), 0);
    }
}
