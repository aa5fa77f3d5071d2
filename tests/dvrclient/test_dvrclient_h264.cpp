// The built-in H.264 decoder against FFmpeg's on streams of the test
// encoder, its parameter sets, its reference rule and its refusals.
#include "h264/h264_internal.h"
#include "h264/h264_tables.h"
#include "h264_oracle.h"
#include "qel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace h264test;
using h264sim::Frame;
using h264sim::Params;

namespace {

// Registered as a global environment, so qel_init runs once before the first test and qel_exit
// once after the last. A negative result from qel_init is a fatal failure.
class Library : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_GE(qel_init(), 0); }
    void TearDown() override { qel_exit(); }
};
// The initializer runs before main, early enough for googletest to see the environment. googletest
// owns the object from then on, so nothing here deletes it.
const auto *const kLibrary = ::testing::AddGlobalTestEnvironment(new Library);

struct Size {
    int w, h;
};
// Sizes count macroblocks of 16 by 16 pixels: {44, 15} is 704x240.
const Size kSizes[] = {{44, 15}, {22, 15}, {44, 30}, {44, 18}, {22, 18}, {44, 36}};

// Decodes the stream with both decoders and returns the first difference.
std::string compareWithFfmpeg(const std::vector<Frame> &frames)
{
    bool ok = false;
    const auto ref = ffDecodeAll(frames, &ok);
    if (!ok)
        return "FFmpeg refused the stream";
    // Equal counts keep ref[i] in range in the loop below.
    if (ref.size() != frames.size())
        return "FFmpeg gave " + std::to_string(ref.size()) + " pictures for " + std::to_string(frames.size());
    // Held until the function returns. It is declared before the decoder, so the decoder is also
    // destroyed under the lock.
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
    auto check = [](const char *const *codes, int n, const std::string &name) {
        // A code of length L takes 2^-L of the tree, and a prefix-free set cannot sum to more than
        // 1. For example 1, 01 and 001 take 0.5 + 0.25 + 0.125 = 0.875.
        double kraft = 0;
        for (int i = 0; i < n; ++i) {
            const size_t li = strlen(codes[i]);
            // An empty entry has no code to check, and as a prefix it would match all the others.
            if (!li)
                continue;
            kraft += 1.0 / double(1ull << li);
            for (int j = 0; j < n; ++j)
                if (i != j && strlen(codes[j]) >= li)
                    EXPECT_NE(std::string(codes[j]).compare(0, li, codes[i]), 0) << name << " " << i << " " << j;
        }
        EXPECT_LE(kraft, 1.0) << name;
    };
    for (int t = 0; t < 3; ++t)
        check(h264::kCoeffToken[t], 68, "coeff_token " + std::to_string(t));
    check(h264::kCoeffToken[3], 20, "coeff_token chroma DC");
    // The tables shrink as t grows, from 16 codes at t = 0 to 2 at t = 14.
    for (int t = 0; t < 15; ++t)
        check(h264::kTotalZeros[t], 16 - t, "total_zeros " + std::to_string(t + 1));
    for (int t = 0; t < 3; ++t)
        check(h264::kTotalZerosDc[t], 4 - t, "total_zeros DC " + std::to_string(t + 1));
    for (int t = 0; t < 7; ++t)
        check(h264::kRunBefore[t], t < 6 ? t + 2 : 15, "run_before " + std::to_string(t + 1));
    // Each value from 0 to 47 must turn up in the table at least once.
    bool seen[48] = {};
    for (uint8_t v : h264::kCbpInter)
        seen[v] = true;
    for (bool s : seen)
        EXPECT_TRUE(s);
}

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
    p.deblockControl = c.deblock == 1 || c.seed % 2 == 0;
    p.seed = c.seed;
    p.frames = 6;
    p.idrInterval = 4;
    // Both widths stay within 4 to 16 bits. The factor 7 makes them differ: seed 1 gives 5 here
    // and 11 below.
    p.log2MaxFrameNum = 4 + int(c.seed % 13);
    p.log2MaxPocLsb = 4 + int((c.seed * 7) % 13);
    EXPECT_EQ(compareWithFfmpeg(h264sim::encodeRandom(p)), "");
}

std::vector<RandomCase> randomCases()
{
    // Six sizes, five QPs and two filter settings give 60 cases with seeds 1 to 60.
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
                             // The first case is named 704x240_qp0_filter_seed1. The seed alone
                             // already makes each name unique.
                             return std::to_string(kSizes[i.param.size].w * 16) + "x" +
                                    std::to_string(kSizes[i.param.size].h * 16) + "_qp" + std::to_string(i.param.qp) +
                                    (i.param.deblock ? "_nofilter" : "_filter") + "_seed" + std::to_string(i.param.seed);
                         });

} // namespace
