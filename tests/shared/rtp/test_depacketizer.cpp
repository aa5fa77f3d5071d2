// Depacketiser rules on hand-made packets: gaps, parameter-set caching,
// aggregation and fragmentation bounds, audio.
#include "rtp_test_util.h"

#include <gtest/gtest.h>

#include <string>

using namespace rtptest;

namespace {

const char kH264[] = "m=video 0 RTP/AVP 96\na=rtpmap:96 H264/90000\n";
const Bytes kSc = {0, 0, 0, 1};
// A baseline SPS for 320x240 and a PPS.
const Bytes kSps = {0x67, 0x42, 0xC0, 0x0D, 0xD9, 0x01, 0x41, 0xFB, 0x01, 0x10, 0x00, 0x00,
                    0x03, 0x00, 0x10, 0x00, 0x00, 0x03, 0x03, 0x20, 0xF1, 0x42, 0xA4, 0x80};
const Bytes kPps = {0x68, 0xCB, 0x83, 0xCB, 0x20};
const Bytes kIdr = {0x65, 0x88, 0x84, 0x00, 0x33, 0xFF};
const Bytes kP = {0x41, 0x9A, 0x02, 0x04, 0x05};

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

void Feed(RecordingOwner &o, const Bytes &packet)
{
    o.depacketizer.InputPacket(packet.data(), static_cast<int>(packet.size()));
}

Bytes Stap(std::initializer_list<Bytes> units)
{
    Bytes out = {0x18};
    for (const Bytes &u : units) {
        out.push_back(static_cast<uint8_t>(u.size() >> 8));
        out.push_back(static_cast<uint8_t>(u.size()));
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

} // namespace

TEST(Depacketizer, ParameterSetFramesPrecedeTheNextIdr)
{
    RecordingOwner o(kH264);
    // SPS+PPS as a frame of their own (marker), then an IDR, then a P frame.
    Feed(o, Packet(10, false, kSps));
    Feed(o, Packet(11, true, kPps));
    Feed(o, Packet(12, true, kIdr));
    Feed(o, Packet(13, true, kP));
    ASSERT_EQ(o.frames.size(), 2u);
    EXPECT_EQ(o.frames[0].data, Cat({kSc, kSps, kSc, kPps, kSc, kIdr}));
    EXPECT_EQ(o.frames[0].video.frameKind, kRtpKindKey);
    EXPECT_EQ(o.frames[0].video.width, 320);
    EXPECT_EQ(o.frames[0].video.height, 240);
    EXPECT_EQ(o.frames[1].data, Cat({kSc, kP}));
    EXPECT_EQ(o.frames[1].video.frameKind, kRtpKindSliceBase + 5);
}

TEST(Depacketizer, StartsAtAKeyFrameAndWaitsAfterAGap)
{
    RecordingOwner o(kH264);
    Feed(o, Packet(65534, true, kP)); // first packet counts as a gap
    Feed(o, Packet(65535, true, Stap({kSps, kPps, kIdr})));
    Feed(o, Packet(0, true, kP)); // 65535 -> 0 is not a gap
    Feed(o, Packet(2, true, kP)); // 1 lost
    Feed(o, Packet(3, true, kP));
    Feed(o, Packet(4, true, Stap({kSps, kPps, kIdr})));
    ASSERT_EQ(o.frames.size(), 3u);
    EXPECT_EQ(o.frames[0].video.frameKind, kRtpKindKey);
    EXPECT_EQ(o.frames[1].data, Cat({kSc, kP}));
    EXPECT_EQ(o.frames[2].video.frameKind, kRtpKindKey);
    EXPECT_TRUE(!o.depacketizer.IsWaitingForKeyFrame());
}

TEST(Depacketizer, SdpParameterSetsComeFirstWhenNoneInBand)
{
    RecordingOwner o("m=video 0 RTP/AVP 96\na=rtpmap:96 H264/90000\n"
                     "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0LADdkBQfsBEAAAAwAQAAADAyDxQqSA,aMuDyyA=\n");
    Feed(o, Packet(1, true, kIdr));
    ASSERT_EQ(o.frames.size(), 2u);
    EXPECT_EQ(o.frames[0].data, Cat({kSc, kSps, kSc, kPps}));
    EXPECT_EQ(o.frames[1].data, Cat({kSc, kIdr}));
    EXPECT_EQ(o.frames[1].video.width, 320);
}

TEST(Depacketizer, AggregationAndFragmentSizesStayInBounds)
{
    RecordingOwner o(kH264);
    // STAP-A whose second unit claims more bytes than are left: only the
    // first unit is taken.
    Bytes stap = Stap({kSps, kPps, kIdr});
    stap[1 + 2 + kSps.size()] = 0x7F;
    Feed(o, Packet(1, true, stap));
    // A STAP-A after other units of the same frame discards them.
    Feed(o, Packet(2, false, kP));
    Feed(o, Packet(3, true, Stap({kSps, kPps, kIdr})));
    // FU-A without E ends at the marker; truncated FU-A adds nothing.
    Feed(o, Packet(4, false, {0x7C, 0x85, 0x88, 0x84}));
    Feed(o, Packet(5, false, {0x7C}));
    Feed(o, Packet(6, true, {0x7C, 0x05, 0x00, 0x33}));
    ASSERT_EQ(o.frames.size(), 2u);
    EXPECT_EQ(o.frames[0].data, Cat({kSc, kSps, kSc, kPps, kSc, kIdr}));
    // The FU-A IDR gets the cached parameter sets in front.
    EXPECT_EQ(o.frames[1].data, Cat({kSc, kSps, kSc, kPps, kSc, Bytes{0x65, 0x88, 0x84, 0x00, 0x33}}));
}

TEST(Depacketizer, FrameWithoutMarkerIsBounded)
{
    RecordingOwner o(kH264);
    Feed(o, Packet(1, true, Stap({kSps, kPps, kIdr})));
    Bytes fragment(1400, 0x11);
    fragment[0] = 0x7C;
    fragment[1] = 0x05;
    const size_t packets = RtpDepacketizer::kMaxFrameBytes / 1398 + 10;
    for (size_t i = 0; i < packets; ++i) {
        fragment[1] = i == 0 ? 0x85 : 0x05;  // one IDR unit that never ends
        Feed(o, Packet(static_cast<uint16_t>(2 + i), false, fragment));
    }
    EXPECT_TRUE(o.depacketizer.IsWaitingForKeyFrame());
    Feed(o, Packet(static_cast<uint16_t>(2 + packets), true, fragment));
    EXPECT_EQ(o.frames.size(), 1u);
    Feed(o, Packet(static_cast<uint16_t>(3 + packets), true, Stap({kSps, kPps, kIdr})));
    EXPECT_EQ(o.frames.size(), 2u);
}

TEST(Depacketizer, H265LayerAndTemporalIds)
{
    RecordingOwner o("m=video 0 RTP/AVP 96\na=rtpmap:96 H265/90000\n");
    // IDR_W_RADL with TID 0 is taken as TID 1; a layer-1 packet is dropped;
    // PACI adds nothing.
    Feed(o, Packet(1, false, {0x26, 0x08, 0xAA}));
    Feed(o, Packet(2, false, {0x64, 0x01, 0xBB}));
    Feed(o, Packet(3, true, {0x26, 0x00, 0xCC}));
    ASSERT_EQ(o.frames.size(), 1u);
    EXPECT_EQ(o.frames[0].data, Cat({kSc, {0x26, 0x01, 0xCC}}));
    EXPECT_EQ(o.frames[0].video.frameKind, kRtpKindKey);
    // A fragmentation unit with S and E both set fails; a TRAIL_R follows.
    Feed(o, Packet(4, false, {0x62, 0x01, 0xC1, 0x99}));
    Feed(o, Packet(5, true, {0x02, 0x01, 0xDD}));
    ASSERT_EQ(o.frames.size(), 2u);
    EXPECT_EQ(o.frames[1].data, Cat({kSc, {0x02, 0x01, 0xDD}}));
    EXPECT_EQ(o.frames[1].video.frameKind, kRtpKindPredicted);
}

TEST(Depacketizer, AudioAndUnknownPayloads)
{
    RecordingOwner o("m=audio 0 RTP/AVP 0\nm=audio 0 RTP/AVP 97\na=rtpmap:97 mpeg4-generic/16000/1\n"
                     "a=fmtp:97 mode=AAC-hbr;config=1408;sizelength=13;indexlength=3;indexdeltalength=3\n");
    Feed(o, Packet(1, false, {1, 2, 3}, 0));
    Feed(o, Packet(9, true, {1, 2, 3}, 0));
    // AAC: one AU header of 16 bits giving 3 bytes, then the AU.
    Feed(o, Packet(1, true, {0x00, 0x10, 0x00, 0x18, 0xA, 0xB, 0xC}, 97));
    // An AU size beyond the packet is not delivered.
    Feed(o, Packet(2, true, {0x00, 0x10, 0xFF, 0xF8, 0xA}, 97));
    // AU header section longer than the payload.
    Feed(o, Packet(3, true, {0x7F, 0xFF, 0x00}, 97));
    Feed(o, Packet(4, true, {1}, 50));
    ASSERT_EQ(o.frames.size(), 3u);
    EXPECT_EQ(o.frames[0].mediaKind, kRtpMediaAudio);
    EXPECT_EQ(o.frames[0].audio.codec, kRtpAudioPcmu);
    EXPECT_EQ(o.frames[0].audio.rate, 16);
    EXPECT_EQ(o.frames[0].audio.clockRate, 8000);
    EXPECT_EQ(o.frames[2].data, (Bytes{0xA, 0xB, 0xC}));
    EXPECT_EQ(o.frames[2].audio.codec, kRtpAudioAac);
    EXPECT_EQ(o.frames[2].audio.clockRate, 16000);
    EXPECT_EQ(o.frames[2].audio.channels, 1);
    EXPECT_EQ(o.frames[2].audio.config[0], 2);
    EXPECT_EQ(o.frames[2].audioExtra, (Bytes{0x14, 0x08}));

    RecordingOwner playback("m=audio 0 RTP/AVP 0\n", RtpDepacketizer::kPlaybackStream);
    Feed(playback, Packet(1, true, {1, 2, 3}, 0));
    EXPECT_TRUE(playback.frames.empty());
}

TEST(Depacketizer, NotConnectedOrNotVersion2DeliversNothing)
{
    RecordingOwner o(kH264);
    o.connected = false;
    Feed(o, Packet(1, true, Stap({kSps, kPps, kIdr})));
    EXPECT_TRUE(o.frames.empty());
    Bytes v1 = Packet(2, true, kIdr);
    v1[0] = 0x40;
    EXPECT_EQ(o.depacketizer.InputPacket(v1.data(), static_cast<int>(v1.size())), -1);
}

TEST(Depacketizer, PlaybackSkipsFramesTheTimeCheckRejects)
{
    RecordingOwner o(kH264, RtpDepacketizer::kPlaybackStream);
    o.skipTimedFrames = true;
    Bytes stap = Stap({kSps, kPps, kIdr});
    Bytes packet = Packet(1, true, stap);
    // Add a header extension with an NTP time.
    packet[0] |= 0x10;
    Bytes ext = {0xAB, 0xAC, 0, 2, 0x83, 0xAA, 0x7E, 0x81, 0, 0, 0, 0};
    packet.insert(packet.begin() + 12, ext.begin(), ext.end());
    Feed(o, packet);
    EXPECT_TRUE(o.frames.empty());
    EXPECT_GE(o.timeChecks, 1);
    o.skipTimedFrames = false;
    Bytes next = packet;
    next[3] = 2;
    Feed(o, next);
    ASSERT_EQ(o.frames.size(), 1u);
    EXPECT_EQ(o.frames[0].utc.seconds, 1);
}

// What a hostile or broken sender makes of a frame's last packet: nothing of
// it reaches the owner, and each such frame is counted.
TEST(Depacketizer, EmptyAndHeadlessFramesAreDroppedAndCounted)
{
    const struct {
        const char *what;
        const char *sdp;
        uint8_t pt;
        std::vector<Bytes> payloads;  // the last one carries the marker
    } cases[] = {
        {"FU-A without its FU header", kH264, 96, {{0x7C}}},
        {"FU-A end fragment alone", kH264, 96, {{0x7C, 0x45, 0x88, 0x84}}},
        {"FU-A middle and end, no start", kH264, 96, {{0x7C, 0x05, 0x88}, {0x7C, 0x45, 0x84}}},
        {"STAP-A whose first unit overruns", kH264, 96, {{0x18, 0x7F, 0xFF, 0x65, 0x88}}},
        {"STAP-A header alone", kH264, 96, {{0x18}}},
        {"H.265 FU end fragment alone", "m=video 0 RTP/AVP 96\na=rtpmap:96 H265/90000\n", 96,
         {{0x62, 0x01, 0x41, 0xAA}}},
        {"H.265 AP whose unit overruns", "m=video 0 RTP/AVP 96\na=rtpmap:96 H265/90000\n", 96,
         {{0x60, 0x01, 0x7F, 0xFF, 0x02}}},
        {"MPEG-4 without payload", "m=video 0 RTP/AVP 96\na=rtpmap:96 MP4V-ES/90000\n", 96, {{}}},
        {"G.711 without payload", "m=audio 0 RTP/AVP 0\n", 0, {{}}},
        {"AAC unit of size 0", "m=audio 0 RTP/AVP 97\na=rtpmap:97 mpeg4-generic/16000/1\n"
                               "a=fmtp:97 mode=AAC-hbr;config=1408;sizelength=13;indexlength=3;indexdeltalength=3\n",
         97, {{0x00, 0x10, 0x00, 0x00, 0xA}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        RecordingOwner o(c.sdp);
        uint16_t seq = 1;
        const bool h264 = c.sdp == kH264;
        const bool h265 = std::string(c.sdp).find("H265") != std::string::npos;
        // A good key frame first, so that the stream does not wait for one.
        if (h264)
            Feed(o, Packet(seq++, true, Stap({kSps, kPps, kIdr})));
        if (h265)
            Feed(o, Packet(seq++, true, {0x26, 0x01, 0xCC}));
        if (std::string(c.sdp).find("MP4V") != std::string::npos)
            Feed(o, Packet(seq++, true, {0x00, 0x00, 0x01, 0xB0, 0x01}));
        const size_t before = o.frames.size();
        for (size_t i = 0; i < c.payloads.size(); ++i)
            Feed(o, Packet(seq++, i + 1 == c.payloads.size(), c.payloads[i], c.pt));
        EXPECT_EQ(o.frames.size(), before);
        EXPECT_EQ(o.depacketizer.DroppedFrames(), 1u);
        // The stream goes on with the next good frame.
        if (h264) {
            Feed(o, Packet(seq++, true, kP));
            ASSERT_EQ(o.frames.size(), before + 1);
            EXPECT_EQ(o.frames.back().data, Cat({kSc, kP}));
        }
    }
}
