// The live RTSP client against a camera that misbehaves on purpose
// (tests/sim/rtsp/hostile_rtsp_peer.py): what it sends must neither keep a
// dead session up nor reach the owner as frames.
#include "rtsp_peers.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace devport1;

using namespace rtsptest;

namespace {

const char kKey[] = "cam_strm1";

RtspMgrTimings hostileTimings()
{
    RtspMgrTimings t;
    t.loopMs = 200;
    t.keepAliveEvery = 2;  // keep-alives (and their answers) come often
    t.client.connectMs = 5000;
    t.client.answerMs = 1500;
    t.client.silenceMs = 1500;
    return t;
}

struct HostileSession {
    Recorder rec;
    HostilePeer peer;
    std::unique_ptr<CRtspClientMgr> mgr;

    bool start(const char *mode, int everyMs = 200, const std::string &user = {})
    {
        if (!peer.start({QStringLiteral("--mode"), QString::fromLatin1(mode), QStringLiteral("--every-ms"),
                         QString::number(everyMs)}))
            return false;
        mgr = std::make_unique<CRtspClientMgr>(hostileTimings());
        Open open{addr(peer.port(), "/cam"), user, user.empty() ? std::string() : "secret", 1};
        const RtspOpenParams p = open.params();
        return mgr->AddClient(kKey, rec.frames(), rec.states()) && mgr->OpenClient(kKey, p) && mgr->PlayClient(kKey);
    }
    // Milliseconds from now until the session is reported lost; -1 when it
    // is not within ms.
    long long msUntilFailed(int ms)
    {
        QElapsedTimer t;
        t.start();
        return orvtest::waitUntil([&] { return rec.failed >= 1; }, ms) ? t.elapsed() : -1;
    }
};

} // namespace

// Bytes that complete nothing are no sign of life: an answer trickled a byte
// at a time, media trickled the same way and a stream of RTCP reports
// without media each end the session within its time-out, as silence does.
TEST(RtspClientHostile, TricklingPeersAreEndedLikeSilentOnes)
{
    for (const char *mode : {"trickle-answer", "trickle-media", "rtcp-only"}) {
        SCOPED_TRACE(mode);
        HostileSession s;
        ASSERT_TRUE(s.start(mode, 150));
        ASSERT_TRUE(s.peer.waitFor(QStringLiteral("^REQ DESCRIBE")));
        if (std::string(mode) != "trickle-answer") {
            ASSERT_TRUE(s.peer.waitFor(QStringLiteral("^REQ PLAY")));
        }
        EXPECT_GE(s.msUntilFailed(8000), 0) << s.peer.log().constData();
        EXPECT_FALSE(s.mgr->IsClientOpen(kKey));
        EXPECT_EQ(s.rec.video, 0);
    }
}

// The same rules leave a healthy camera alone: media keeps it up past many
// time-outs, with keep-alives answered on the way.
TEST(RtspClientHostile, AStreamWithMediaStaysUp)
{
    HostileSession s;
    ASSERT_TRUE(s.start("good", 100));
    ASSERT_TRUE(s.rec.waitVideo(5, kLongWait)) << s.peer.log().constData();
    EXPECT_LT(s.msUntilFailed(4000), 0);
    EXPECT_TRUE(s.mgr->IsClientOpen(kKey));
    EXPECT_GE(s.peer.count(QStringLiteral("^REQ OPTIONS cseq=\\d+ session=4711 auth=-$")), 2);
}

// Damaged frames with the marker bit (truncated FU-A, overrunning STAP-A,
// headless fragments, empty payloads) never reach the owner; the good key
// frames between them do.
TEST(RtspClientHostile, DamagedFramesNeverReachTheOwner)
{
    HostileSession s;
    ASSERT_TRUE(s.start("broken-frames", 50));
    ASSERT_TRUE(s.rec.waitVideo(10, kLongWait)) << s.peer.log().constData();
    s.mgr->Stop();
    EXPECT_EQ(s.rec.empty, 0);
    EXPECT_EQ(s.rec.failed, 0);
}

// A description of a thousand media: the client sets up the first video and
// the first audio only, on channels 0-1 and 2-3.
TEST(RtspClientHostile, ADescriptionOfAThousandMediaGivesTwoSetups)
{
    HostileSession s;
    ASSERT_TRUE(s.start("many-media", 100));
    ASSERT_TRUE(s.peer.waitFor(QStringLiteral("^REQ PLAY")));
    ASSERT_TRUE(s.rec.waitVideo(3, kLongWait));
    const QString log = QString::fromUtf8(s.peer.log());
    EXPECT_EQ(s.peer.count(QStringLiteral("^REQ SETUP")), 2) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("transport=RTP/AVP/TCP;unicast;interleaved=0-1")));
    EXPECT_TRUE(log.contains(QStringLiteral("transport=RTP/AVP/TCP;unicast;interleaved=2-3")));
    const auto media = s.mgr->FindClient(kKey)->GetMediaList();
    ASSERT_EQ(media.size(), 2u);
    EXPECT_EQ(media[0].first, "video");
    EXPECT_EQ(media[1].first, "audio");
    EXPECT_EQ(media[1].second, "rtsp://127.0.0.1:" + std::to_string(s.peer.port()) + "/cam/track500");
}

// Answers a client cannot take: a negative Content-Length ends the
// connection at once, with nothing sent after it; a Digest challenge
// without a nonce gets no Digest answer.
TEST(RtspClientHostile, MalformedAnswersAreRefused)
{
    {
        HostileSession s;
        ASSERT_TRUE(s.start("bad-length"));
        EXPECT_GE(s.msUntilFailed(kLongWait), 0);
        EXPECT_EQ(s.peer.count(QStringLiteral("^REQ DESCRIBE")), 0) << s.peer.log().constData();
    }
    {
        HostileSession s;
        ASSERT_TRUE(s.start("nonce-less", 200, "admin"));
        EXPECT_GE(s.msUntilFailed(kLongWait), 0);
        EXPECT_GE(s.peer.count(QStringLiteral("^REQ OPTIONS")), 1);
        EXPECT_EQ(s.peer.count(QStringLiteral("auth=Digest")), 0) << s.peer.log().constData();
    }
}
