/*
 * Checks the parsing of RTP headers and the building of interleaved packets on hand-written bytes.
 * One test walks through a packet that uses all optional parts, the next feeds lengths that do not
 * fit the bytes present, and the last builds a packet and parses it back. Parse reports bad
 * lengths by returning false, so its fields are read only after it has succeeded.
 */
#include "rtp_test_util.h"

#include <rtp/rtp_packet.h>

#include <gtest/gtest.h>

using rtptest::Bytes;

TEST(RtpPacket, HeaderExtensionAfterCsrcsAndPadding)
{
    // V2, P, X, CC 2; M, PT 96; two CSRCs; extension of 2 words holding an
    // NTP time; 3 payload bytes; 4 padding octets.
    Bytes p = {0xB2, 0xE0, 0x12, 0x34, 0, 0, 0, 9, 0xAA, 0xBB, 0xCC, 0xDD,
               0, 0, 0, 1, 0, 0, 0, 2,
               0xAB, 0xAC, 0, 2,
               0x83, 0xAA, 0x7E, 0x80, 0x80, 0, 0, 0, // 1970-01-01 + 0 s, 0.5 s
               1, 2, 3, 0, 0, 0, 4};
    RTPPacket r;
    ASSERT_TRUE(r.Parse(p.data(), static_cast<int>(p.size())));
    EXPECT_EQ(r.version, 2);
    EXPECT_EQ(r.marker, 1);
    EXPECT_EQ(r.payloadType, 96);
    EXPECT_EQ(r.sequenceNumber, 0x1234);
    EXPECT_EQ(r.timestamp, 9u);
    EXPECT_EQ(r.ssrc, 0xAABBCCDDu);
    // 12 fixed bytes and two CSRCs of 4 bytes each; the extension is counted apart, in
    // extensionLength.
    EXPECT_EQ(r.headerLength, 20);
    EXPECT_EQ(r.extensionProfile, 0xABAC);
    EXPECT_EQ(r.extensionLength, 8);
    // NTP seconds start in 1900, so 0x83AA7E80 is subtracted to reach 1970 and leaves 0. The
    // fraction 0x80000000 is half of 2^32, hence 500 ms.
    EXPECT_EQ(r.extensionSeconds, 0u);
    EXPECT_EQ(r.extensionMilliseconds, 500u);
    EXPECT_EQ(r.padding, 4);
    ASSERT_EQ(r.payloadLength, 3);
    EXPECT_EQ(r.payload[0], 1);
    EXPECT_EQ(r.payload[2], 3);
}

TEST(RtpPacket, LengthsFromThePacketAreCheckedAgainstTheBytes)
{
    struct Case { const char *what; Bytes packet; };
    const Case cases[] = {
        {"shorter than the fixed header", {0x80, 0x60, 0, 1}},
        {"CSRC count beyond the packet", {0x8F, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}},
        {"no room for the extension header", {0x90, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"extension longer than the packet",
         {0x90, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 1, 2, 3, 4}},
        {"padding beyond the payload", {0xA0, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 200}},
        {"zero padding count", {0xA0, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0}},
    };
    for (const Case &c : cases) {
        RTPPacket r;
        EXPECT_FALSE(r.Parse(c.packet.data(), static_cast<int>(c.packet.size()))) << c.what;
    }
    // Padding that takes the whole payload is legal and leaves nothing.
    Bytes allPad = {0xA0, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4};
    // The packet has 16 bytes, 12 of header and 4 of padding, so the padding count of 4 is the
    // largest that fits.
    RTPPacket r;
    ASSERT_TRUE(r.Parse(allPad.data(), static_cast<int>(allPad.size())));
    EXPECT_EQ(r.payloadLength, 0);
}

TEST(RtpPacket, BuildInterleaved)
{
    const uint8_t payload[3] = {7, 8, 9};
    RtpBuildParams p;
    p.interleaved = true;
    p.channel = 2;
    p.marker = true;
    p.payloadType = 0;
    p.payload = payload;
    p.payloadLength = 3;
    p.sequenceNumber = 0x0102;
    p.timestamp = 0x03040506;
    p.ssrc = 0x0708090A;
    Bytes out = BuildRtpPacket(p);
    // The prefix is '$', the channel and a length of 15, which is 12 + 3 and leaves out the prefix
    // itself. In the second 0x80 of the RTP header the marker bit is set over payload type 0.
    Bytes expected = {'$', 2, 0, 15, 0x80, 0x80, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 7, 8, 9};
    EXPECT_EQ(out, expected);
    RTPPacket r;
    // The parser expects the RTP header first, so the 4 prefix bytes are skipped.
    ASSERT_TRUE(r.Parse(out.data() + 4, static_cast<int>(out.size() - 4)));
    EXPECT_EQ(r.payloadLength, 3);
}
