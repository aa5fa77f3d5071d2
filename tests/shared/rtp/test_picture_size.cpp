#include "rtp_test_util.h"

#include <rtp/picture_size.h>

#include <gtest/gtest.h>

using namespace rtptest;

namespace {

// Writes fields MSB first, as an encoder lays out an SPS.
class BitWriter
{
public:
    void Bits(uint32_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            Bit((v >> i) & 1);
    }
    void Bit(int b)
    {
        if (m_used == 0)
            m_bytes.push_back(0);
        if (b)
            m_bytes.back() |= static_cast<uint8_t>(0x80 >> m_used);
        m_used = (m_used + 1) % 8;
    }
    void Ue(uint32_t v)
    {
        uint64_t x = uint64_t(v) + 1;
        int len = 0;
        while ((x >> len) > 1)
            ++len;
        Bits(0, len);
        Bits(static_cast<uint32_t>(x), len + 1);
    }
    Bytes bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
    int m_used = 0;
};

struct H264Sps
{
    uint32_t profile;
    uint32_t widthMbsMinus1;
    uint32_t heightMapUnitsMinus1;
    bool frameMbsOnly;
    uint32_t cropBottom;
    int width;
    int height;
};

Bytes MakeH264Sps(const H264Sps &s)
{
    BitWriter w;
    w.Bits(s.profile, 8);
    w.Bits(0, 8);
    w.Bits(40, 8);
    w.Ue(0); // sps id
    if (s.profile == 100) {
        w.Ue(1); // chroma 4:2:0
        w.Ue(0);
        w.Ue(0);
        w.Bit(0);
        w.Bit(1); // scaling matrix present
        for (int i = 0; i < 8; ++i) {
            w.Bit(i == 0);
            if (i == 0)
                for (int j = 0; j < 16; ++j)
                    w.Ue(j == 0 ? 2 : 0); // se(+1) then zeros
        }
    }
    w.Ue(0); // log2_max_frame_num_minus4
    w.Ue(0); // poc type 0
    w.Ue(0);
    w.Ue(1); // refs
    w.Bit(0);
    w.Ue(s.widthMbsMinus1);
    w.Ue(s.heightMapUnitsMinus1);
    w.Bit(s.frameMbsOnly);
    if (!s.frameMbsOnly)
        w.Bit(0);
    w.Bit(1);
    w.Bit(s.cropBottom ? 1 : 0);
    if (s.cropBottom) {
        w.Ue(0);
        w.Ue(0);
        w.Ue(0);
        w.Ue(s.cropBottom);
    }
    w.Bit(0); // no VUI
    w.Bit(1);
    return w.bytes();
}

} // namespace

TEST(PictureSize, H264SpsTable)
{
    const H264Sps cases[] = {
        {66, 119, 67, true, 4, 1920, 1080},  // baseline skips the chroma fields
        {100, 119, 67, true, 4, 1920, 1080}, // high with a scaling list
        {77, 39, 29, true, 0, 640, 480},
        {100, 119, 33, false, 2, 1920, 1080}, // interlaced: map units are field pairs
    };
    for (const H264Sps &c : cases) {
        SCOPED_TRACE(c.profile);
        Bytes sps = MakeH264Sps(c);
        PictureSize size;
        H264SpsWorkspace ws;
        ASSERT_TRUE(ParseH264SpsSize(sps.data(), sps.size(), &ws, &size));
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

TEST(PictureSize, TruncatedOrHostileSetsStayInBounds)
{
    Bytes sps = MakeH264Sps({100, 119, 67, true, 4, 1920, 1080});
    for (size_t n = 0; n < sps.size(); ++n) {
        PictureSize size;
        ParseH264SpsSize(sps.data(), n, nullptr, &size);
        ParseH265SpsSize(sps.data(), n, &size);
    }
    // All zero bits: the Exp-Golomb prefix is clamped and the huge value is
    // refused as a picture size.
    Bytes zeros(64, 0);
    PictureSize size;
    EXPECT_FALSE(ParseH264SpsSize(zeros.data(), zeros.size(), nullptr, &size));
    EXPECT_FALSE(ParseH265SpsSize(zeros.data(), zeros.size(), &size));
}

// The SPS of the real 1080p captures: H.264 codes 1088 lines and crops 8,
// H.265 codes 1088 and its conformance window gives 1080.
TEST(PictureSize, RealEncoderSpsGive1080Lines)
{
    struct Case { const char *file; bool h265; };
    for (const Case &c : {Case{"h264_1920x1080.rtp", false}, Case{"h265_1920x1080.rtp", true}}) {
        SCOPED_TRACE(c.file);
        bool found = false;
        for (const Bytes &p : ReadCapture(FixturePath(c.file))) {
            const uint8_t *pl = p.data() + 12;
            const size_t n = p.size() - 12;
            PictureSize size;
            if (!c.h265 && (pl[0] & 0x1f) == 7) {
                ASSERT_TRUE(ParseH264SpsSize(pl + 1, n - 1, nullptr, &size));
            } else if (c.h265 && ((pl[0] >> 1) & 0x3f) == 33) {
                ASSERT_TRUE(ParseH265SpsSize(pl, n, &size));
            } else {
                continue;
            }
            EXPECT_EQ(size.width, 1920);
            EXPECT_EQ(size.height, 1080);
            found = true;
            break;
        }
        EXPECT_TRUE(found);
    }
}

TEST(PictureSize, Mpeg4VolAndVop)
{
    // VOS header, then a VOL for 352x288 rectangular, resolution 30000.
    BitWriter w;
    w.Bits(0, 1);    // random_accessible_vol
    w.Bits(1, 8);    // simple object
    w.Bit(0);        // no layer identifier
    w.Bits(1, 4);    // square pixels
    w.Bit(0);        // no control parameters
    w.Bits(0, 2);    // rectangular
    w.Bit(1);
    w.Bits(30000, 16);
    w.Bit(1);
    w.Bit(0);        // no fixed rate
    w.Bit(1);
    w.Bits(352, 13);
    w.Bit(1);
    w.Bits(288, 13);
    w.Bit(1);
    Bytes data = {0, 0, 1, 0xB0, 1, 0, 0, 1, 0x20};
    Bytes vol = w.bytes();
    data.insert(data.end(), vol.begin(), vol.end());
    PictureSize size;
    ASSERT_TRUE(ParseMpeg4VolSize(data.data(), data.size(), &size));
    EXPECT_EQ(size.width, 352);
    EXPECT_EQ(size.height, 288);

    Bytes shaped = data;
    shaped[9 + 1] |= 0x00;
    BitWriter s;
    s.Bits(0, 1); s.Bits(1, 8); s.Bit(0); s.Bits(1, 4); s.Bit(0); s.Bits(2, 2); s.Bit(1);
    Bytes binary = {0, 0, 1, 0x21};
    Bytes sb = s.bytes();
    binary.insert(binary.end(), sb.begin(), sb.end());
    binary.resize(binary.size() + 8, 0xff);
    EXPECT_FALSE(ParseMpeg4VolSize(binary.data(), binary.size(), &size));

    Bytes vop = {0, 0, 1, 0xB6, 0x40, 0};
    EXPECT_EQ(FindMpeg4VopType(vop.data(), vop.size()), 1);
    Bytes lastFour = {9, 0, 0, 1, 0xB6};
    EXPECT_EQ(FindMpeg4VopType(lastFour.data(), lastFour.size() - 1), -1);
}
