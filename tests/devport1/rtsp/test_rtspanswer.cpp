#include "rtspanswer.h"

#include <gtest/gtest.h>

#include <string>

namespace {
RtspHeaderResult parse(const std::string &text, RtspAnswer &a)
{
    return ParseRtspAnswer(reinterpret_cast<const uint8_t *>(text.data()), text.size(), 4096, 1000, a);
}
} // namespace

TEST(RtspAnswer, HeaderLinesCaseInsensitive)
{
    RtspAnswer a;
    ASSERT_EQ(parse("RTSP/1.0 401 Unauthorized\r\ncseq: 7\r\ncontent-length: 5\r\n"
                    "WWW-Authenticate: Basic realm=\"x\"\r\nWWW-Authenticate: Digest realm=\"x\", nonce=\"n\"\r\n"
                    "session: abc;timeout=60\r\ncontent-base: rtsp://h/p/\r\n\r\nbody!",
                    a),
              kRtspHeaderOk);
    EXPECT_EQ(a.status, 401);
    EXPECT_EQ(a.cseq, 7);
    EXPECT_EQ(a.bodyLength, 5u);
    ASSERT_EQ(a.challenges.size(), 2u);
    EXPECT_EQ(a.challenges[1], "Digest realm=\"x\", nonce=\"n\"");
    EXPECT_EQ(a.session, "session: abc");
    EXPECT_EQ(a.contentBase, "rtsp://h/p/");
}

TEST(RtspAnswer, BoundsOnHeaderAndBody)
{
    RtspAnswer a;
    EXPECT_EQ(parse("RTSP/1.0 200 OK\r\nCSeq: 1\r\n", a), kRtspHeaderIncomplete);
    EXPECT_EQ(parse("RTSP/1.0 200 OK\r\n" + std::string(5000, 'x'), a), kRtspHeaderUnusable);
    EXPECT_EQ(parse("RTSP/1.0 200 OK\r\nContent-Length: 1001\r\n\r\n", a), kRtspHeaderUnusable);
    EXPECT_EQ(parse("RTSP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", a), kRtspHeaderUnusable);
    ASSERT_EQ(parse("RTSP/1.0 200 OK\r\nCSeq: 99999999999\r\n\r\n", a), kRtspHeaderOk);
    EXPECT_EQ(a.cseq, -1);
}

TEST(RtspAnswer, TransportParameters)
{
    const RtspTransport t = ParseRtspTransport("RTP/AVP/TCP;unicast;interleaved=2-3;ssrc=1A2B3C4D;mode=\"PLAY\"");
    EXPECT_TRUE(t.haveChannels);
    EXPECT_EQ(t.channel1, 2);
    EXPECT_EQ(t.channel2, 3);
    EXPECT_EQ(t.ssrc, 0x1A2B3C4Du);
    const RtspTransport bad = ParseRtspTransport("RTP/AVP/TCP;interleaved=300-301;server_port=70000");
    EXPECT_FALSE(bad.haveChannels);
    EXPECT_EQ(bad.serverPort, 0);
}
