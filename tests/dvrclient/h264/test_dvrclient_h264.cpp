// The built-in H.264 decoder against FFmpeg's on streams of the test
// encoder, its parameter sets, its reference rule and its refusals.
#include "h264/h264_internal.h"
#include "h264/h264_tables.h"
#include "dvr_test_util.h"
#include "h264_oracle.h"
#include "qel.h"
#include "dl_common.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

using namespace qelint;

using namespace h264test;
using h264sim::Frame;
using h264sim::BitWriter;
using h264sim::Nal;
using h264sim::Params;

namespace {

// Registers the environment during static initialisation, before the tests run. GoogleTest takes
// ownership of it, so the pointer is never deleted here.
const auto *const kLibrary = ::testing::AddGlobalTestEnvironment(new dvrtest::LibraryEnvironment);

struct Size {
    int w, h;
};
// In macroblocks of 16 by 16 samples: {44, 15} is 704x240 and {22, 18} is 352x288. The test cases
// refer to these by index, so a new size belongs at the end.
const Size kSizes[] = {{44, 15}, {22, 15}, {44, 30}, {44, 18}, {22, 18}, {44, 36}};

// Decodes the stream with both decoders and returns the first difference.
std::string compareWithFfmpeg(const std::vector<Frame> &frames)
{
    bool ok = false;
    const auto ref = ffDecodeAll(frames, &ok);
    if (!ok)
        return "FFmpeg refused the stream";
    // With equal counts ref[i] exists for every frame in the loop below.
    if (ref.size() != frames.size())
        return "FFmpeg gave " + std::to_string(ref.size()) + " pictures for " + std::to_string(frames.size());
    // Taken here, so a caller must not hold the mutex already: it is not recursive and the test
    // would hang. The decoder is declared after the lock and is therefore closed before the mutex
    // is released.
    std::lock_guard<std::mutex> lock(h264_dec_mutex());
    OurDecoder ours;
    for (size_t i = 0; i < frames.size(); ++i) {
        Picture p;
        if (ours.decode(frames[i], &p) != 0)
            return "frame " + std::to_string(i) + ": decoder failed";
        const std::string d = firstDifference(p, ref[i], int(i));
        if (!d.empty())
            return d;
    }
    return "";
}

TEST(H264Tables, CodesArePrefixFreeAndFitTheirTrees)
{
    // Checks one table of codes written as strings of 0 and 1. An empty string marks a combination
    // without a code and is skipped. Each code of length n adds 1/2^n to the Kraft sum, so "01"
    // adds 0.25, and a sum above 1 could not belong to a prefix-free set.
    auto check = [](const char *const *codes, int n, const std::string &name) {
        double kraft = 0;
        for (int i = 0; i < n; ++i) {
            const size_t li = strlen(codes[i]);
            if (!li)
                continue;
            kraft += 1.0 / double(1ull << li);
            // Codes of equal length are compared too, so a code entered twice is also found.
            for (int j = 0; j < n; ++j)
                if (i != j && strlen(codes[j]) >= li)
                    EXPECT_NE(std::string(codes[j]).compare(0, li, codes[i]), 0) << name << " " << i << " " << j;
        }
        EXPECT_LE(kraft, 1.0) << name;
    };
    for (int t = 0; t < 3; ++t)
        check(h264::kCoeffToken[t], 68, "coeff_token " + std::to_string(t));
    check(h264::kCoeffToken[3], 20, "coeff_token chroma DC");
    // A block with t + 1 coefficients can have 0 to 15 - t zeros before the last one, which makes
    // 16 - t codes: 16 for one coefficient, 2 for fifteen.
    for (int t = 0; t < 15; ++t)
        check(h264::kTotalZeros[t], 16 - t, "total_zeros " + std::to_string(t + 1));
    for (int t = 0; t < 3; ++t)
        check(h264::kTotalZerosDc[t], 4 - t, "total_zeros DC " + std::to_string(t + 1));
    // With t + 1 zeros left the run can be 0 to t + 1, so t + 2 codes. The last table serves every
    // count above six, where runs go up to 14, hence 15 codes.
    for (int t = 0; t < 7; ++t)
        check(h264::kRunBefore[t], t < 6 ? t + 2 : 15, "run_before " + std::to_string(t + 1));
    // The mapping must reach each of the 48 coded block patterns. A value entered twice would
    // leave another one unseen.
    bool seen[48] = {};
    for (uint8_t v : h264::kCbpInter)
        seen[v] = true;
    for (bool s : seen)
        EXPECT_TRUE(s);
}

// size is an index into kSizes. deblock is the value of disable_deblocking_filter_idc, so 1 turns
// the filter off.
struct RandomCase {
    int size;
    int qp;
    int deblock;
    uint32_t seed;
};

class H264RandomStreams : public ::testing::TestWithParam<RandomCase> {};

TEST_P(H264RandomStreams, DecodeBitExactWithFfmpeg)
{
    const RandomCase c = GetParam();
    Params p;
    p.widthMbs = kSizes[c.size].w;
    p.heightMbs = kSizes[c.size].h;
    p.qp = c.qp;
    p.deblockIdc = c.deblock;
    // A slice header without the deblocking fields means idc 0, so a stream with the filter off
    // has to carry them.
    p.deblockControl = c.deblock == 1 || c.seed % 2 == 0;
    p.seed = c.seed;
    p.frames = 6;
    p.idrInterval = 4;
    // Both field widths run over 4 to 16, the range the standard allows. Seed 5 gives 9 bits for
    // the frame number and, as 35 % 13 is 9, 13 bits for the picture order count. The factor 7
    // keeps the two from moving in step.
    p.log2MaxFrameNum = 4 + int(c.seed % 13);
    p.log2MaxPocLsb = 4 + int((c.seed * 7) % 13);
    EXPECT_EQ(compareWithFfmpeg(h264sim::encodeRandom(p)), "");
}

// Six sizes, five QPs including both ends of the range, and the filter on and off give 60 cases
// with seeds 1 to 60. The seed also selects the header field widths, so a value inserted in a loop
// changes the streams of the cases after it.
std::vector<RandomCase> randomCases()
{
    std::vector<RandomCase> out;
    uint32_t seed = 1;
    for (int s = 0; s < 6; ++s)
        for (int qp : {0, 12, 26, 36, 51})
            for (int d : {0, 1})
                out.push_back({s, qp, d, seed++});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Table, H264RandomStreams, ::testing::ValuesIn(randomCases()),
                         [](const ::testing::TestParamInfo<RandomCase> &i) {
                             // GoogleTest accepts letters, digits and underscores in these names
                             // and needs them unique. The first case becomes
                             // 704x240_qp0_filter_seed1.
                             return std::to_string(kSizes[i.param.size].w * 16) + "x" +
                                    std::to_string(kSizes[i.param.size].h * 16) + "_qp" + std::to_string(i.param.qp) +
                                    (i.param.deblock ? "_nofilter" : "_filter") + "_seed" + std::to_string(i.param.seed);
                         });

// source is the name of an FFmpeg lavfi source, and size is an index into kSizes.
struct VideoCase {
    const char *source;
    int size;
    int qp;
};
class H264VideoStreams : public ::testing::TestWithParam<VideoCase> {};

TEST_P(H264VideoStreams, DecodeBitExactWithFfmpeg)
{
    const VideoCase c = GetParam();
    Params p;
    p.widthMbs = kSizes[c.size].w;
    p.heightMbs = kSizes[c.size].h;
    p.qp = c.qp;
    p.frames = 6;
    p.idrInterval = 5;
    const auto raw = h264sim::lavfiFrames(c.source, p.widthMbs * 16, p.heightMbs * 16, p.frames);
    // Stops the test if FFmpeg delivered fewer pictures than asked for, before the encoder is
    // given the incomplete set.
    ASSERT_EQ(int(raw.size()), p.frames);
    EXPECT_EQ(compareWithFfmpeg(h264sim::encodeVideo(p, raw)), "");
}

// Sizes 4 and 5 are 352x288 and 704x576, so the first name is testsrc2_352x288_qp28.
INSTANTIATE_TEST_SUITE_P(Table, H264VideoStreams,
                         ::testing::Values(VideoCase{"testsrc2", 4, 28}, VideoCase{"mandelbrot", 4, 20},
                                           VideoCase{"testsrc2", 5, 36}, VideoCase{"mandelbrot", 5, 28}),
                         [](const ::testing::TestParamInfo<VideoCase> &i) {
                             return std::string(i.param.source) + "_" + std::to_string(kSizes[i.param.size].w * 16) +
                                    "x" + std::to_string(kSizes[i.param.size].h * 16) + "_qp" + std::to_string(i.param.qp);
                         });

TEST(H264Simd, Sse2TransformsGiveThePlainPictures)
{
    std::vector<std::vector<Frame>> corpus;
    uint32_t seed = 100;
    for (int qp : {0, 20, 36}) {
        Params p;
        p.qp = qp;
        p.seed = seed++;
        p.frames = 4;
        corpus.push_back(h264sim::encodeRandom(p));
    }
    // The size is left at its default, which has to be 22 by 18 macroblocks to match the 352x288
    // source pictures below.
    Params v;
    v.qp = 20;
    corpus.push_back(h264sim::encodeVideo(v, h264sim::lavfiFrames("mandelbrot", 352, 288, v.frames)));
    std::lock_guard<std::mutex> lock(h264_dec_mutex());
    for (const auto &stream : corpus) {
        // Each decoder predicts from its own earlier pictures, so an error in one transform is not
        // hidden by a shared reference.
        OurDecoder plain, simd;
        for (size_t i = 0; i < stream.size(); ++i) {
            Picture a, b;
            // The switch applies to all decoders, not to one, so it is set again before each
            // decode. The mutex held for the whole test keeps it from changing under another
            // decoder.
            h264::useSimd(false);
            ASSERT_EQ(plain.decode(stream[i], &a), 0);
            h264::useSimd(true);
            ASSERT_EQ(simd.decode(stream[i], &b), 0);
            EXPECT_EQ(firstDifference(b, a, int(i)), "");
        }
    }
}

TEST(H264ParameterSets, BuiltInHeadersGiveTheirSizesAndThePpsFollowsTheSps)
{
    struct Row {
        int w, h;
        std::vector<uint8_t> sps;
    };
    const Row rows[] = {{44, 15, {0x42, 0x00, 0x1e, 0x9a, 0x74, 0x05, 0x83, 0xf2}},
                        {22, 15, {0x42, 0x00, 0x1e, 0x9a, 0x74, 0x0b, 0x0f, 0xc8}},
                        {44, 30, {0x42, 0x00, 0x1e, 0x9a, 0x74, 0x05, 0x81, 0xec, 0x80}},
                        {44, 18, {0x42, 0x00, 0x1e, 0x9a, 0x74, 0x05, 0x81, 0x2c, 0x80}},
                        {22, 18, {0x42, 0x00, 0x1e, 0x9a, 0x74, 0x0b, 0x04, 0xb2}},
                        {44, 36, {0x42, 0x00, 0x1e, 0x9a, 0x74, 0x05, 0x80, 0x93, 0x20}}};
    std::lock_guard<std::mutex> lock(h264_dec_mutex());
    for (const Row &r : rows) {
        // Both parameter sets lie one after the other in one buffer. The descriptors point into
        // it, so they are made after the insert, which may move the bytes.
        std::vector<uint8_t> bytes = r.sps;
        bytes.insert(bytes.end(), {0xce, 0x32, 0x28});
        const h264_nal_desc d[2] = {{3, 7, uint32_t(r.sps.size()), bytes.data()},
                                    {3, 8, 3, bytes.data() + r.sps.size()}};
        OurDecoder ours;
        // The frame holds parameter sets and no slice. It must still succeed and fill in the
        // decoder's fields.
        ASSERT_EQ(h264_dec_frame(ours.dec(), &ours.img(), d, 2), 0);
        EXPECT_EQ(ours.dec()->width, r.w * 16);
        EXPECT_EQ(ours.dec()->height, r.h * 16);
        EXPECT_EQ(ours.dec()->log2_max_frame_num, 9);
        EXPECT_EQ(ours.dec()->log2_max_poc_lsb, 10);
        EXPECT_EQ(ours.dec()->qp, 26);
    }
}

TEST(H264ParameterSets, QpIsPicInitQpWhateverTheDeltasSay)
{
    Params p;
    p.qp = 28;
    p.seed = 5;
    p.frames = 4;
    const auto plain = h264sim::encodeRandom(p);
    p.writeQpDeltas = true;
    const auto withDeltas = h264sim::encodeRandom(p);
    // Runs before the lock, because compareWithFfmpeg takes the same mutex.
    ASSERT_EQ(compareWithFfmpeg(plain), "");
    std::lock_guard<std::mutex> lock(h264_dec_mutex());
    OurDecoder a, b;
    for (size_t i = 0; i < plain.size(); ++i) {
        // Makes sure the deltas really changed the slice. If the two streams were equal, the
        // comparison below would prove nothing.
        ASSERT_NE(plain[i].nals.back().rbsp, withDeltas[i].nals.back().rbsp);
        Picture pa, pb;
        ASSERT_EQ(a.decode(plain[i], &pa), 0);
        ASSERT_EQ(b.decode(withDeltas[i], &pb), 0);
        // The stream with deltas is compared with our pictures of the plain one, not with
        // FFmpeg's, since a decoder that follows the standard would apply the deltas.
        EXPECT_EQ(firstDifference(pb, pa, int(i)), "");
    }
}

// The VUI fields a DVR's encoder writes: timing information (two 32-bit
// fields and a flag) and bitstream restriction (a flag and six ue). The
// reader runs on from the SPS into the PPS, so a field read short or left
// out shifts the PPS: its QP and the pictures differ from FFmpeg's.
struct VuiCase {
    const char *name;
    bool timing, restriction;
    uint32_t tick, scale;
};
// GoogleTest finds this by overload lookup and prints the case's name where it would otherwise
// dump the bytes of the struct.
void PrintTo(const VuiCase &c, std::ostream *out) { *out << c.name; }
class H264Vui : public ::testing::TestWithParam<VuiCase> {};

TEST_P(H264Vui, SpsWithTheseFieldsDecodesAsFfmpeg)
{
    const VuiCase c = GetParam();
    Params p;
    p.qp = 31;
    p.seed = 9;
    p.frames = 3;
    // The slices are encoded for the field widths and the size in p, so the SPS written below has
    // to state the same ones. Otherwise the slice headers would be read at the wrong positions.
    std::vector<Frame> frames = h264sim::encodeRandom(p);
    BitWriter w;
    // Baseline profile, no constraint flags, level 3.0.
    w.u(8, 66), w.u(8, 0), w.u(8, 30);
    w.ue(0), w.ue(uint32_t(p.log2MaxFrameNum - 4)), w.ue(0), w.ue(uint32_t(p.log2MaxPocLsb - 4));
    // One reference frame, no gaps in the frame numbers, then the size in macroblocks, each less
    // one.
    w.ue(1), w.bit(0), w.ue(uint32_t(p.widthMbs - 1)), w.ue(uint32_t(p.heightMbs - 1));
    w.bit(1), w.bit(1), w.bit(0);
    w.bit(1);                  // vui_parameters_present_flag
    w.bit(0);                  // aspect_ratio_info_present_flag
    w.u(3, 0);                 // overscan, video signal type, chroma location
    w.bit(c.timing);
    if (c.timing)
        w.u(32, c.tick), w.u(32, c.scale), w.bit(1);
    w.u(3, 0);                 // nal and vcl HRD, pic_struct
    w.bit(c.restriction);
    if (c.restriction) {
        // The last value is nine bits long: one left out moves the end of
        // the SPS past a byte boundary.
        w.bit(1);
        // In Exp-Golomb coding 16 is written as 17 in binary behind four zeros, 000010001, which
        // gives the nine bits.
        for (uint32_t v : {2u, 1u, 16u, 15u, 0u, 16u})
            w.ue(v);
    }
    w.trailing();
    // Guards the replacement below: overwriting another NAL would leave the encoder's own SPS in
    // the stream.
    ASSERT_EQ(frames[0].nals[0].type, 7);
    frames[0].nals[0].rbsp = w.take();
    EXPECT_EQ(compareWithFfmpeg(frames), "");
    std::lock_guard<std::mutex> lock(h264_dec_mutex());
    OurDecoder ours;
    ASSERT_EQ(ours.decode(frames[0], nullptr), 0);
    EXPECT_EQ(ours.dec()->qp, 31);
    EXPECT_EQ(ours.dec()->width, p.widthMbs * 16);
    EXPECT_EQ(ours.dec()->log2_max_poc_lsb, p.log2MaxPocLsb);
}

// The frame rate is scale / (2 * tick): 50 / 2 is 25 and 60000 / 2002 is about 29.97. The wide
// values have their top bit set, so a reader that handles fewer than 32 bits at once is caught.
INSTANTIATE_TEST_SUITE_P(Table, H264Vui,
                         ::testing::Values(VuiCase{"timing_25fps", true, false, 1, 50},
                                           VuiCase{"timing_ntsc", true, false, 1001, 60000},
                                           VuiCase{"timing_wide_values", true, false, 0x8765A1B3u, 0xF0E1D2C3u},
                                           VuiCase{"restriction", false, true, 0, 0},
                                           VuiCase{"timing_and_restriction", true, true, 0x5A5AC3C3u, 0x9C3E0F17u},
                                           VuiCase{"neither", false, false, 0, 0}),
                         [](const ::testing::TestParamInfo<VuiCase> &i) { return std::string(i.param.name); });

TEST(H264References, FirstNonIdrFramePredictsFromTheInitialPicture)
{
    Params p;
    p.widthMbs = 22;
    p.heightMbs = 15;
    std::lock_guard<std::mutex> lock(h264_dec_mutex());
    OurDecoder ours;
    Picture pic;
    // No picture has been decoded yet, so the skipped macroblocks copy whatever the decoder starts
    // with. This pins down that content.
    ASSERT_EQ(ours.decode(h264sim::skipFrame(p, true), &pic), 0);
    EXPECT_EQ(pic.width, 352);
    EXPECT_EQ(pic.height, 240);
    EXPECT_EQ(pic.plane[0], std::vector<uint8_t>(352 * 240, 16));
    // The expected chroma value is 129, not the neutral 128, and a change to the start picture has
    // to keep it.
    EXPECT_EQ(pic.plane[1], std::vector<uint8_t>(176 * 120, 129));
    EXPECT_EQ(pic.plane[2], std::vector<uint8_t>(176 * 120, 129));
}

// A closed decoder's pictures are kept for the next one: it must still start
// from the flat picture, not from the last stream's samples.
TEST(H264References, ADecoderAfterAClosedOneStartsFromTheFlatPicture)
{
    Params p;
    p.widthMbs = 22;
    p.heightMbs = 15;
    p.seed = 5;
    p.frames = 2;
    std::lock_guard<std::mutex> lock(h264_dec_mutex());
    {
        // Lives only inside the inner block, so it is closed before the next decoder is made. Both
        // use the same size, which lets the kept pictures fit the second one.
        OurDecoder before;
        for (const Frame &f : h264sim::encodeRandom(p))
            ASSERT_EQ(before.decode(f, nullptr), 0);
    }
    OurDecoder ours;
    Picture pic;
    ASSERT_EQ(ours.decode(h264sim::skipFrame(p, true), &pic), 0);
    EXPECT_EQ(pic.plane[0], std::vector<uint8_t>(352 * 240, 16));
    EXPECT_EQ(pic.plane[1], std::vector<uint8_t>(176 * 120, 129));
    EXPECT_EQ(pic.plane[2], std::vector<uint8_t>(176 * 120, 129));
}

TEST(H264References, OnlyIdrPicturesBecomeTheReference)
{
    Params p;
    p.seed = 9;
    p.frames = 4;
    // Larger than the number of frames, so the first picture is the only IDR.
    p.idrInterval = 100;
    const auto frames = h264sim::encodeRandom(p);
    std::lock_guard<std::mutex> lock(h264_dec_mutex());
    OurDecoder ours;
    h264_img *first = ours.img();
    Picture idr;
    ASSERT_EQ(ours.decode(frames[0], &idr), 0);
    // Decoding the IDR swaps the two pictures: the one just filled becomes the reference, and
    // output goes to the other. The P pictures after it must not swap again, so each of them
    // overwrites this same buffer.
    h264_img *other = ours.img();
    EXPECT_NE(other, first);
    EXPECT_EQ(ours.dec()->ref, first);
    for (int i = 1; i < 4; ++i) {
        ASSERT_EQ(ours.decode(frames[size_t(i)], nullptr), 0);
        EXPECT_EQ(ours.img(), other);
        EXPECT_EQ(ours.dec()->ref, first);
    }
    // A frame of skipped macroblocks copies the IDR picture, not the P
    // picture decoded before it.
    Picture skipped;
    ASSERT_EQ(ours.decode(h264sim::skipFrame(p, false), &skipped), 0);
    EXPECT_EQ(firstDifference(skipped, idr, 4), "");
}

TEST(H264References, DecodersOfDifferentSizesTakingTurnsDecodeAsAlone)
{
    Params a;
    a.widthMbs = 22;
    a.heightMbs = 18;
    a.seed = 11;
    a.frames = 5;
    a.log2MaxFrameNum = 5;
    a.log2MaxPocLsb = 7;
    // Keeps a's frame count, so one index serves both streams in the loop below. Size, QP and
    // header field widths differ, so state that leaks from one decoder into the other shows up in
    // the pictures.
    Params b = a;
    b.widthMbs = 44;
    b.heightMbs = 36;
    b.seed = 12;
    b.log2MaxFrameNum = 12;
    b.log2MaxPocLsb = 16;
    b.qp = 40;
    const auto sa = h264sim::encodeRandom(a), sb = h264sim::encodeRandom(b);
    std::lock_guard<std::mutex> lock(h264_dec_mutex());
    std::vector<Picture> aloneA, aloneB;
    {
        // The first stream is decoded to its end before the second begins, which gives the
        // pictures to expect without any switching.
        OurDecoder da, db;
        for (const auto &f : sa) {
            aloneA.emplace_back();
            ASSERT_EQ(da.decode(f, &aloneA.back()), 0);
        }
        for (const auto &f : sb) {
            aloneB.emplace_back();
            ASSERT_EQ(db.decode(f, &aloneB.back()), 0);
        }
    }
    OurDecoder da, db;
    for (size_t i = 0; i < sa.size(); ++i) {
        Picture pa, pb;
        ASSERT_EQ(da.decode(sa[i], &pa), 0);
        ASSERT_EQ(db.decode(sb[i], &pb), 0);
        EXPECT_EQ(firstDifference(pa, aloneA[i], int(i)), "");
        EXPECT_EQ(firstDifference(pb, aloneB[i], int(i)), "");
    }
}

// ---- refusals ----

struct SpsOpts {
    // The defaults describe a stream the decoder takes: 352x288, 5 + 4 = 9 bits of frame number
    // and 6 + 4 = 10 bits of picture order count. makeSlice writes exactly these widths, so it
    // does not follow a change here.
    int w = 22, h = 18, log2FrameMinus4 = 5, pocType = 0, log2PocMinus4 = 6;
    bool frameMbsOnly = true, cropping = false, vui = false, aspect = false;
};
std::vector<uint8_t> makeSps(const SpsOpts &o)
{
    BitWriter w;
    w.u(8, 66), w.u(8, 0), w.u(8, 30);
    w.ue(0), w.ue(uint32_t(o.log2FrameMinus4)), w.ue(uint32_t(o.pocType));
    // Only type 0 has this field. For type 1 the fields of its own are not written, so that SPS
    // serves just to have the type refused.
    if (o.pocType == 0)
        w.ue(uint32_t(o.log2PocMinus4));
    w.ue(1), w.bit(0), w.ue(uint32_t(o.w - 1)), w.ue(uint32_t(o.h - 1));
    w.bit(o.frameMbsOnly);
    // The flag for switching between frame and field macroblocks exists only when field coding is
    // allowed.
    if (!o.frameMbsOnly)
        w.bit(0);
    w.bit(1), w.bit(o.cropping);
    // Left, right, top and bottom in units of two luma samples, so four columns and four rows are
    // cut off.
    if (o.cropping)
        w.ue(0), w.ue(2), w.ue(0), w.ue(2);
    w.bit(o.vui);
    if (o.vui) {
        w.bit(o.aspect);
        if (o.aspect)
            w.u(8, 1);
        w.u(9, 0);
    }
    w.trailing();
    return w.take();
}
// The fields written for slice groups fit groups = 1, which means two groups: the map type and one
// run length for each. The QP is stored relative to 26, so 26 gives 52, one above the highest
// valid value.
std::vector<uint8_t> makePps(bool cabac = false, int groups = 0, int qpMinus26 = 0)
{
    BitWriter w;
    w.ue(0), w.ue(0), w.bit(cabac), w.bit(0), w.ue(uint32_t(groups));
    if (groups)
        w.ue(0), w.ue(0), w.ue(0);
    w.ue(0), w.ue(0), w.bit(0), w.u(2, 0), w.se(qpMinus26), w.se(0), w.se(0), w.bit(0), w.bit(0), w.bit(0);
    w.trailing();
    return w.take();
}
// A slice of the default SPS (log2 9 and 10) whose first macroblock is written by mb.
std::vector<uint8_t> makeSlice(int type, const std::function<void(BitWriter &)> &mb)
{
    BitWriter w;
    w.ue(0), w.ue(uint32_t(type)), w.ue(0), w.u(9, type == 2 ? 0 : 1);
    if (type == 2)
        w.ue(0);
    w.u(10, 0);
    // Keeps the default number of references and leaves their order alone.
    if (type != 2)
        w.bit(0), w.bit(0);
    // The two reference marking flags of an IDR picture. The other slices are sent as
    // non-reference pictures and have no such fields.
    if (type == 2)
        w.u(2, 0);
    w.se(0);
    mb(w);
    // Bits after the macroblock, so that a decoder which accepted it would have data to read on
    // and would not fail merely because the slice ended.
    w.u(32, 0xffffffff), w.u(32, 0);
    w.trailing();
    return w.take();
}
// The NAL type has to agree with the fields makeSlice wrote: type 2 goes out as an IDR slice, any
// other as a non-reference slice.
Frame frameOf(std::vector<uint8_t> sps, std::vector<uint8_t> pps, int sliceType, std::vector<uint8_t> slice)
{
    Frame f;
    f.nals.push_back({3, 7, std::move(sps)});
    f.nals.push_back({3, 8, std::move(pps)});
    f.nals.push_back({sliceType == 2 ? 3 : 0, sliceType == 2 ? 5 : 1, std::move(slice)});
    return f;
}

// The log sink is a plain function without a context argument, so the text collects in a global.
// The refusal test clears it before each case.
std::string g_log;
void captureLog(const char *line) { g_log += line; }

// Decodes f from a heap copy of exactly its size, so a read past the payloads
// stops the test under AddressSanitizer.
int decodeExact(OurDecoder &d, const Frame &f)
{
    const auto bytes = h264sim::concatPayloads(f);
    std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
    uint8_t *base = exact.get() + 1; // nothing valid before it either
    memcpy(base, bytes.data(), bytes.size());
    std::vector<h264_nal_desc> descs;
    size_t at = 0;
    // The payloads lie back to back, and the slice comes last in the frames built here, so reading
    // past its end leaves the allocation at once.
    for (const Nal &n : f.nals)
        descs.push_back({n.refIdc, n.type, uint32_t(n.rbsp.size()), base + at}), at += n.rbsp.size();
    return h264_dec_frame(d.dec(), &d.img(), descs.data(), int(descs.size()));
}

std::vector<Frame> libx264Frames()
{
    // FFmpeg runs once, on the first call, and later calls get copies. If it cannot be started the
    // list stays empty, which the refusal test reports as a failure.
    static std::vector<Frame> frames = [] {
        std::vector<Frame> out;
        FILE *p = popen("ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 3 "
                        "-c:v libx264 -preset ultrafast -profile:v baseline -f h264 - 2>/dev/null",
                        "r");
        if (!p)
            return out;
        std::vector<uint8_t> s;
        uint8_t buf[65536];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
            s.insert(s.end(), buf, buf + n);
        pclose(p);
        Frame cur;
        for (Nal &n : h264sim::splitAnnexB(s)) {
            // A slice opens a new frame when the current one already ends with a slice: NAL types
            // 7 8 5 1 1 become {7 8 5}, {1} and {1}.
            if ((n.type == 1 || n.type == 5) && cur.nals.size() >= 1 && (cur.nals.back().type == 1 || cur.nals.back().type == 5))
                out.push_back(std::move(cur)), cur = Frame();
            // Other NALs, such as SEI, are dropped, because the frames are to hold just parameter
            // sets and slices.
            if (n.type == 7 || n.type == 8 || n.type == 1 || n.type == 5)
                cur.nals.push_back(std::move(n));
        }
        if (!cur.nals.empty())
            out.push_back(std::move(cur));
        return out;
    }();
    return frames;
}

// make is a function so that the streams, including the FFmpeg run, are produced when the test
// runs and not while the table is set up.
struct Refusal {
    const char *name;
    std::function<std::vector<Frame>()> make;
    const char *trace; // expected in the log output, or ""
};

std::vector<Frame> one(Frame f) { return {std::move(f)}; }
// A 16x16 intra macroblock. Types 1 to 4 select vertical, horizontal, DC and plane prediction
// without coded coefficients. After the zero QP delta, the single 1 bit is the code for an empty
// block of luma DC coefficients.
auto iMb(uint32_t type, uint32_t chroma)
{
    return [=](BitWriter &w) { w.ue(type), w.ue(chroma), w.se(0), w.code("1"); };
}
// The leading zero is the count of skipped macroblocks before this one. The type is followed by a
// zero motion vector difference and an empty coded block pattern.
auto pMb(uint32_t type)
{
    return [=](BitWriter &w) { w.ue(0), w.ue(type), w.se(0), w.se(0), w.ue(0); };
}

// The header rows use the DC macroblock iMb(3, 0), which needs no neighbours and has no residual,
// so that the header and not the macroblock causes the refusal. Several rows sit one step past a
// limit: 45 by 37 macroblocks against 44 by 36, 17 bits against 16, QP 52 against 51.
const Refusal kRefusals[] = {
    {"luma plane mode", [] { return one(frameOf(makeSps({}), makePps(), 2, makeSlice(2, iMb(4, 0)))); }, ""},
    {"chroma plane mode", [] { return one(frameOf(makeSps({}), makePps(), 2, makeSlice(2, iMb(1, 3)))); }, ""},
    {"I_NxN", [] { return one(frameOf(makeSps({}), makePps(), 2, makeSlice(2, [](BitWriter &w) { w.ue(0); }))); }, ""},
    {"I_PCM", [] { return one(frameOf(makeSps({}), makePps(), 2, makeSlice(2, [](BitWriter &w) { w.ue(25); }))); }, ""},
    {"P mb_type 1", [] { return one(frameOf(makeSps({}), makePps(), 0, makeSlice(0, pMb(1)))); }, ""},
    {"P mb_type 2", [] { return one(frameOf(makeSps({}), makePps(), 0, makeSlice(0, pMb(2)))); }, ""},
    {"P mb_type 3", [] { return one(frameOf(makeSps({}), makePps(), 0, makeSlice(0, pMb(3)))); }, "d_c2\n"},
    {"P mb_type 4", [] { return one(frameOf(makeSps({}), makePps(), 0, makeSlice(0, pMb(4)))); }, "d_c2\n"},
    // Differences near the 32-bit ends: the sums are out of range, not overflowed.
    {"mvd x past the 32-bit limit",
     [] {
         return one(frameOf(makeSps({}), makePps(), 0,
                            makeSlice(0, [](BitWriter &w) {
                                // A vector at the top of the range, then the largest difference on it.
                                w.ue(0), w.ue(0), w.se(32764), w.se(0), w.ue(0);
                                // The second macroblock is predicted from the first, its only
                                // neighbour: 32764 + 2147483647 is 2147516411, more than a 32-bit
                                // int holds.
                                w.ue(0), w.ue(0), w.se(INT32_MAX), w.se(0), w.ue(0);
                            })));
     },
     ""},
    {"mvd y past the 32-bit limit",
     [] {
         return one(frameOf(makeSps({}), makePps(), 0,
                            makeSlice(0, [](BitWriter &w) {
                                // The same at the lower end: -32768 - 2147483647 is -2147516415,
                                // below the smallest 32-bit int.
                                w.ue(0), w.ue(0), w.se(0), w.se(-32768), w.ue(0);
                                w.ue(0), w.ue(0), w.se(0), w.se(-INT32_MAX), w.ue(0);
                            })));
     },
     ""},
    {"coded_block_pattern 48",
     [] {
         // The codes for coded block patterns run from 0 to 47, so 48 is the first one without an
         // entry in the table.
         return one(frameOf(makeSps({}), makePps(), 0,
                            makeSlice(0, [](BitWriter &w) { w.ue(0), w.ue(0), w.se(0), w.se(0), w.ue(48); })));
     },
     "d_c3 \n"},
    {"45 macroblocks wide", [] { SpsOpts o; o.w = 45; return one(frameOf(makeSps(o), makePps(), 2, makeSlice(2, iMb(3, 0)))); }, ""},
    {"37 macroblocks high", [] { SpsOpts o; o.h = 37; return one(frameOf(makeSps(o), makePps(), 2, makeSlice(2, iMb(3, 0)))); }, ""},
    {"log2_max_frame_num 17", [] { SpsOpts o; o.log2FrameMinus4 = 13; return one(frameOf(makeSps(o), makePps(), 2, makeSlice(2, iMb(3, 0)))); }, ""},
    {"log2_max_pic_order_cnt_lsb 17", [] { SpsOpts o; o.log2PocMinus4 = 13; return one(frameOf(makeSps(o), makePps(), 2, makeSlice(2, iMb(3, 0)))); }, ""},
    {"pic_order_cnt_type 1", [] { SpsOpts o; o.pocType = 1; return one(frameOf(makeSps(o), makePps(), 2, makeSlice(2, iMb(3, 0)))); }, ""},
    {"pic_order_cnt_type 2", [] { SpsOpts o; o.pocType = 2; return one(frameOf(makeSps(o), makePps(), 2, makeSlice(2, iMb(3, 0)))); }, ""},
    {"field coding", [] { SpsOpts o; o.frameMbsOnly = false; return one(frameOf(makeSps(o), makePps(), 2, makeSlice(2, iMb(3, 0)))); }, ""},
    {"frame cropping", [] { SpsOpts o; o.cropping = true; return one(frameOf(makeSps(o), makePps(), 2, makeSlice(2, iMb(3, 0)))); }, ""},
    {"aspect ratio", [] { SpsOpts o; o.vui = o.aspect = true; return one(frameOf(makeSps(o), makePps(), 2, makeSlice(2, iMb(3, 0)))); }, ""},
    {"CABAC", [] { return one(frameOf(makeSps({}), makePps(true), 2, makeSlice(2, iMb(3, 0)))); }, ""},
    {"slice groups", [] { return one(frameOf(makeSps({}), makePps(false, 1), 2, makeSlice(2, iMb(3, 0)))); }, ""},
    {"pic_init_qp 52", [] { return one(frameOf(makeSps({}), makePps(false, 0, 26), 2, makeSlice(2, iMb(3, 0)))); }, ""},
    // A direction without its neighbour would copy samples from outside the picture.
    {"vertical without top",
     [] {
         return one(frameOf(makeSps({}), makePps(), 2, makeSlice(2, [](BitWriter &w) {
                                w.ue(3), w.ue(0), w.se(0), w.code("1"); // DC, no residual
                                // The second macroblock has a left neighbour but none above, so
                                // the missing row alone rules this mode out.
                                w.ue(1), w.ue(0), w.se(0), w.code("1"); // vertical in the top row
                            })));
     },
     ""},
    {"horizontal chroma without left",
     [] {
         SpsOpts o;
         // With a single column the second macroblock starts row 1: it has a neighbour above and
         // none to its left.
         o.w = 1;
         return one(frameOf(makeSps(o), makePps(), 2, makeSlice(2, [](BitWriter &w) {
                                w.ue(3), w.ue(0), w.se(0), w.code("1");
                                w.ue(3), w.ue(1), w.se(0), w.code("1"); // chroma horizontal in column 0
                            })));
     },
     ""},
    {"B slice", [] { return one(frameOf(makeSps({}), makePps(), 1, makeSlice(1, iMb(3, 0)))); }, ""},
    {"libx264 frames", [] { return libx264Frames(); }, ""},
};

class H264Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(H264Refusals, FailTheFrameAndTheNextIdrDecodesExactly)
{
    Params p;
    p.seed = 21;
    p.frames = 1;
    const auto idr = h264sim::encodeRandom(p);
    bool ok = false;
    const auto ref = ffDecodeAll(idr, &ok);
    ASSERT_TRUE(ok);
    const auto frames = GetParam().make();
    ASSERT_FALSE(frames.empty());
    std::lock_guard<std::mutex> lock(h264_dec_mutex());
    g_log.clear();
    dl_set_log_sink(captureLog);
    OurDecoder ours;
    // From setting the sink to removing it only EXPECT is used, so a failing check cannot return
    // early and leave the sink installed for later tests.
    for (const Frame &f : frames)
        EXPECT_EQ(decodeExact(ours, f), -1);
    dl_set_log_sink(nullptr);
    EXPECT_NE(g_log.find(GetParam().trace), std::string::npos) << g_log;
    Picture after;
    // Uses the decoder that has just refused the frames: whatever state they left behind must not
    // affect the next IDR picture.
    ASSERT_EQ(ours.decode(idr[0], &after), 0);
    EXPECT_EQ(firstDifference(after, ref[0], 0), "");
}

INSTANTIATE_TEST_SUITE_P(Table, H264Refusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal> &i) {
                             std::string n;
                             // Turns "P mb_type 1" into P_mb_type_1. Two names that differ only in
                             // punctuation would collide. The cast is needed because isalnum is
                             // undefined for negative char values.
                             for (const char *c = i.param.name; *c; ++c)
                                 n += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return n;
                         });

TEST(H264Refusals, EveryTruncationFailsWithoutReadingPastThePayloads)
{
    Params p;
    // A small picture keeps the test short, since the slice is decoded once for nearly every byte
    // it has.
    p.widthMbs = 4;
    p.heightMbs = 3;
    p.qp = 36;
    p.seed = 31;
    p.frames = 2;
    p.idrInterval = 100;
    const auto frames = h264sim::encodeRandom(p);
    bool ok = false;
    const auto ref = ffDecodeAll(frames, &ok);
    ASSERT_TRUE(ok);
    std::lock_guard<std::mutex> lock(h264_dec_mutex());
    for (size_t which = 0; which < frames.size(); ++which) {
        const std::vector<uint8_t> full = frames[which].nals.back().rbsp;
        OurDecoder ours;
        // The P frame needs its parameter sets and its reference picture first, so that the
        // truncation is the reason it fails.
        if (which)
            ASSERT_EQ(ours.decode(frames[0], nullptr), 0);
        // Ends one short of the full size, so the slice keeps at least one byte.
        for (size_t cut = 1; cut < full.size(); ++cut) {
            Frame f = frames[which];
            f.nals.back().rbsp.assign(full.begin(), full.begin() + long(full.size() - cut));
            // Only the stop bit's byte may go without harm.
            const int r = decodeExact(ours, f);
            if (cut > 1)
                ASSERT_EQ(r, -1) << "frame " << which << " cut " << cut;
        }
        Picture pic;
        // The same decoder has been through all the failed frames and must still give the exact
        // IDR picture.
        ASSERT_EQ(ours.decode(frames[0], &pic), 0);
        EXPECT_EQ(firstDifference(pic, ref[0], 0), "");
    }
}

} // namespace
