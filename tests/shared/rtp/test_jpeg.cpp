/*
 * Checks how RTP/JPEG fragments become complete JPEG images. The first two tests hand single
 * fragments to CDecodeMjpeg and look at fixed byte offsets in the JPEG header it builds; the last
 * sends packets through the depacketizer and reads the recorded frame. The header is 623 bytes
 * long, or 629 when a restart interval is present, and the offsets checked follow from that
 * layout.
 */
#include "rtp_test_util.h"

#include <rtp/rtp_jpeg.h>

#include <gtest/gtest.h>

using namespace rtptest;

namespace {

// Width and height count units of 8 pixels, so 80 and 60 mean 640x480. The offset is the
// fragment's byte position in the scan data, stored in 24 bits, high byte first.
Bytes JpegHeader(uint8_t type, uint8_t q, uint8_t w, uint8_t h, uint32_t offset = 0)
{
    return {0, static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 8),
            static_cast<uint8_t>(offset), type, q, w, h};
}

int Be16(const uint8_t *p)
{
    return (p[0] << 8) | p[1];
}

} // namespace

TEST(Jpeg, HeaderForType1Q80)
{
    CDecodeMjpeg d;
    Bytes frag = JpegHeader(1, 80, 80, 60);
    frag.insert(frag.end(), {1, 2, 3});
    const uint8_t *h = d.BuildHeader(frag.data(), frag.size());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(d.HeaderLength(), 623);
    EXPECT_EQ(d.PayloadOffset(), 8);
    EXPECT_EQ(h[0], 0xFF);
    EXPECT_EQ(h[1], 0xD8);
    EXPECT_EQ(Be16(h + 163), 480);
    EXPECT_EQ(Be16(h + 165), 640);
    EXPECT_EQ(h[169], 0x22);
    uint8_t lum[64], chm[64];
    CDecodeMjpeg::MakeTables(80, lum, chm);
    // Each 64-byte table follows 5 bytes of marker, length and table id, so the second one begins
    // at 25 + 64 + 5 = 94.
    EXPECT_EQ(0, memcmp(h + 25, lum, 64));
    EXPECT_EQ(0, memcmp(h + 94, chm, 64));
    EXPECT_EQ(lum[0], (16 * 40 + 50) / 100); // scale 200 - 160
    EXPECT_EQ(h[609], 0xFF);
    EXPECT_EQ(h[610], 0xDA);
}

TEST(Jpeg, RestartMarkersInBandTablesAndWideFrames)
{
    CDecodeMjpeg d;
    Bytes frag = JpegHeader(65, 200, 0, 30);
    frag.insert(frag.end(), {0, 20, 0xFF, 0xFF}); // restart interval 20
    frag.insert(frag.end(), {0, 0, 0, 128});      // 128 bytes of tables
    for (int i = 0; i < 128; ++i)
        frag.push_back(static_cast<uint8_t>(i + 1));
    frag.push_back(0xAA);
    const uint8_t *h = d.BuildHeader(frag.data(), frag.size());
    ASSERT_NE(h, nullptr);
    // The restart interval adds a 6-byte segment at 609; its marker and length take 4 bytes, which
    // puts the value at 613.
    EXPECT_EQ(d.HeaderLength(), 629);
    EXPECT_EQ(Be16(h + 613), 20);
    EXPECT_EQ(Be16(h + 165), 2048);
    EXPECT_EQ(h[169], 0x22);
    EXPECT_EQ(h[25], 1);
    EXPECT_EQ(h[94], 65);
    EXPECT_EQ(d.PayloadOffset(), 12 + 4 + 128);

    // Type 0 (4:2:2), tables computed again, no restart: the short header.
    Bytes plain = JpegHeader(0, 50, 40, 30);
    // The same decoder is used again, so the tables and the restart interval of the fragment
    // before must not show up here.
    h = d.BuildHeader(plain.data(), plain.size());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(d.HeaderLength(), 623);
    EXPECT_EQ(h[169], 0x21);
    EXPECT_EQ(Be16(h + 165), 320);
    EXPECT_EQ(h[609], 0xFF);
    EXPECT_EQ(h[610], 0xDA);

    // Announced tables that do not fit in the fragment.
    Bytes cut = JpegHeader(1, 255, 40, 30);
    cut.insert(cut.end(), {0, 0, 0, 128, 1, 2, 3});
    EXPECT_EQ(d.BuildHeader(cut.data(), cut.size()), nullptr);
}

TEST(Jpeg, FragmentsBecomeOneImage)
{
    RecordingOwner o("m=video 0 RTP/AVP 26\n");
    Bytes first = JpegHeader(65, 80, 40, 30);
    first.insert(first.end(), {0, 20, 0xFF, 0xFF, 0x11, 0x22});
    Bytes second = JpegHeader(65, 80, 40, 30, 2);
    second.insert(second.end(), {0, 20, 0xFF, 0xFF, 0x33, 0xFF, 0xD9});
    // A fragment before any first fragment is dropped.
    o.depacketizer.InputPacket(Packet(1, true, second, 26).data(), 12 + static_cast<int>(second.size()));
    Bytes p1 = Packet(2, false, first, 26), p2 = Packet(3, true, second, 26);
    o.depacketizer.InputPacket(p1.data(), static_cast<int>(p1.size()));
    o.depacketizer.InputPacket(p2.data(), static_cast<int>(p2.size()));
    ASSERT_EQ(o.frames.size(), 1u);
    const Bytes &img = o.frames[0].data;
    // 629 header bytes, 2 + 3 payload bytes, and a 2-byte end marker that is appended although the
    // payload already ends with one.
    ASSERT_EQ(img.size(), 629u + 2 + 3 + 2);
    EXPECT_EQ(Bytes(img.end() - 7, img.end()), (Bytes{0x11, 0x22, 0x33, 0xFF, 0xD9, 0xFF, 0xD9}));
    EXPECT_EQ(o.frames[0].video.width, 320);
    EXPECT_EQ(o.frames[0].video.frameKind, kRtpKindKey);
    EXPECT_EQ(o.frames[0].video.codec, kRtpVideoJpeg);
}
