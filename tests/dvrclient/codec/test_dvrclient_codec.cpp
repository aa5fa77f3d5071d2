// The codec object: which types it makes, its sound records, its H.264
// pictures (the fields of tall pictures woven) against FFmpeg's, and the
// built-in parameter sets as FFmpeg's header trace reads them.
#include "dvr_test_util.h"
#include "h264_oracle.h"
#include "vrk_codec.h"

#include "dl_common.h"
#include "qel.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>

using namespace qelint;

using namespace h264test;
using h264sim::Frame;
using h264sim::Params;

// Allocations counted while a test asks.
namespace {
// The replaced operators serve whichever thread allocates, so the flag and the counter are atomic.
// While the flag is up, other threads' allocations count too.
std::atomic<bool> g_counting{false};
std::atomic<int> g_allocations{0};
// Returns null when memory runs out and leaves it to the caller to throw or pass the null on. A
// request for 0 bytes asks for 1, because malloc(0) may return null, which the throwing forms
// would take for exhaustion.
void *counted(size_t n)
{
    if (g_counting.load())
        ++g_allocations;
    return malloc(n ? n : 1);
}
} // namespace

// These definitions replace the global operators for the whole test program. Only memory asked for
// through new is counted; a direct call to malloc goes by unseen.
void *operator new(size_t n)
{
    if (void *p = counted(n))
        return p;
    throw std::bad_alloc();
}
void *operator new[](size_t n)
{
    if (void *p = counted(n))
        return p;
    throw std::bad_alloc();
}
void *operator new(size_t n, const std::nothrow_t &) noexcept { return counted(n); }
void *operator new[](size_t n, const std::nothrow_t &) noexcept { return counted(n); }
// Since every replaced new takes its memory from malloc, each delete form must be replaced as well
// and give it back with free. The sized forms have no use for the size.
void operator delete(void *p) noexcept { free(p); }
void operator delete[](void *p) noexcept { free(p); }
void operator delete(void *p, size_t) noexcept { free(p); }
void operator delete[](void *p, size_t) noexcept { free(p); }

namespace {

// The variable exists for its initialiser: it registers the environment before main runs, so
// qel_init comes before the first case. GoogleTest owns the environment and deletes it.
const auto *const kLibrary = ::testing::AddGlobalTestEnvironment(new dvrtest::LibraryEnvironment);

std::string g_log;
// The capture's own allocations are not the codec's.
void captureLog(const char *line)
{
    // Appending may grow the string and so allocate. Counting is switched off for that moment and
    // then put back as it was, or a logged line could spoil a row that expects no allocations.
    const bool was = g_counting.exchange(false);
    g_log += line;
    g_counting = was;
}

// Owns one codec for the length of a case, also when an ASSERT leaves it early. c is null when the
// type was refused, so cases check it first. Copying is barred because two owners would delete the
// same codec twice.
struct Codec {
    explicit Codec(uint32_t type) : c(vrk_codec_new(type)) {}
    ~Codec()
    {
        if (c)
            vrk_codec_delete(c);
    }
    Codec(const Codec &) = delete;
    Codec &operator=(const Codec &) = delete;
    vrk_codec *c;
};

TEST(CodecObject, MakesOnlyTheTypesItHasADecoderFor)
{
    // made says whether a codec comes back, allocates whether the call used new on the way. The
    // two differ for types 1, 2 and 4, which are refused only after something was allocated; 5, 0,
    // 257 and 0x80000000 are refused without any allocation.
    struct Row {
        uint32_t type;
        bool made;
        bool allocates;
    };
    const Row rows[] = {{1, false, true},    {2, false, true},    {3, true, true},   {4, false, true},
                        {5, false, false},   {0, false, false},   {256, true, true}, {512, true, true},
                        {1024, true, true},  {257, false, false}, {0x80000000u, false, false}};
    for (const Row &r : rows) {
        g_log.clear();
        dl_set_log_sink(captureLog);
        g_allocations = 0;
        // The flag is up for this one call only, so neither clearing the log nor building the
        // check messages below adds to the count.
        g_counting = true;
        vrk_codec *c = vrk_codec_new(r.type);
        g_counting = false;
        dl_set_log_sink(nullptr);
        EXPECT_EQ(c != nullptr, r.made) << r.type;
        if (r.allocates)
            EXPECT_GT(g_allocations.load(), 0) << r.type;
        else
            EXPECT_EQ(g_allocations.load(), 0) << r.type;
        // The success line must appear exactly when a codec was made. The space before the line
        // break belongs to the expected text.
        EXPECT_EQ(g_log.find("[codec] vrk_codec_new success \n") != std::string::npos, r.made) << r.type;
        if (c) {
            EXPECT_EQ(c->type, r.type);
            EXPECT_EQ(c->validity, 148);
            g_log.clear();
            dl_set_log_sink(captureLog);
            vrk_codec_delete(c);
            dl_set_log_sink(nullptr);
            EXPECT_NE(g_log.find("[codec] codec deleted \n"), std::string::npos);
        }
    }
}

TEST(CodecObject, NothingWorksBeforeTheLibraryIsInitialised)
{
    Codec g711(256);
    ASSERT_NE(g711.c, nullptr);
    // Ends the library that the global environment started, while g711 is still alive. It has to
    // be started again before the case ends, since later cases and the environment's own qel_exit
    // count on it.
    qel_exit();
    const uint8_t b[4] = {};
    EXPECT_EQ(vrk_codec_new(256), nullptr);
    EXPECT_EQ(vrk_codec_decode(4, b, g711.c, 0), -1);
    qel_picture p;
    EXPECT_EQ(vrk_codec_get_picture(g711.c, &p), -1);
    ASSERT_EQ(qel_init(), 0);
    // The codec made before the library ended decodes again after the restart, without being made
    // anew.
    EXPECT_EQ(vrk_codec_decode(4, b, g711.c, 0), 0);
}

TEST(CodecObject, SoundRecordsReportTheParameterAsTheirRate)
{
    Codec h264(3), g711(256), g726(512), ima(1024);
    ASSERT_TRUE(h264.c && g711.c && g726.c && ima.c);
    // A picture codec takes no parameter: the call fails and param stays 0. The calls below show
    // the same split for output, with no sound from an H.264 codec and no picture from a G.711
    // one.
    EXPECT_EQ(vrk_codec_set_param(h264.c, 8000), -1);
    EXPECT_EQ(h264.c->param, 0);
    EXPECT_EQ(vrk_codec_set_param(nullptr, 8000), -1);
    qel_audio a;
    EXPECT_EQ(vrk_codec_get_audio(h264.c, &a), -1);
    qel_picture p;
    EXPECT_EQ(vrk_codec_get_picture(g711.c, &p), -1);

    // Bytes run 0, 7, 14 and so on, modulo 256. Byte 0 must stay 0x00, as the G.711 check of the
    // first sample relies on it.
    std::vector<uint8_t> packet(320);
    for (size_t i = 0; i < packet.size(); ++i)
        packet[i] = uint8_t(i * 7);
    packet[2] = 20; // a valid step index for the IMA block
    // Never set: rate 0.
    ASSERT_EQ(vrk_codec_decode(60, packet.data(), g726.c, 0), 0);
    ASSERT_EQ(vrk_codec_get_audio(g726.c, &a), 0);
    EXPECT_EQ(a.valid, 1);
    EXPECT_EQ(a.sample_rate, 0);
    // Lengths are in bytes of 16-bit samples. Here 320 bytes are 160 samples, made from 60 bytes
    // or 480 bits, which comes to three bits a sample.
    EXPECT_EQ(a.length, 320);

    ASSERT_EQ(vrk_codec_set_param(g711.c, 6032), 0);
    // The packet shrinks by a byte each round, giving lengths 640, 638 and 636. This shows that
    // the length follows the current packet while the rate, set once, stays.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(vrk_codec_decode(320 - round, packet.data(), g711.c, 0), 0);
        ASSERT_EQ(vrk_codec_get_audio(g711.c, &a), 0);
        EXPECT_EQ(a.sample_rate, 6032);
        EXPECT_EQ(a.length, 2 * (320 - round));
        // -32124 is the mu-law value of 0x00; A-law would give another, so this also pins which
        // G.711 law is used.
        EXPECT_EQ(a.samples[0], -32124); // byte 0x00
    }
    ASSERT_EQ(vrk_codec_set_param(ima.c, 8000), 0);
    ASSERT_EQ(vrk_codec_decode(104, packet.data(), ima.c, 0), 0);
    ASSERT_EQ(vrk_codec_get_audio(ima.c, &a), 0);
    EXPECT_EQ(a.sample_rate, 8000);
    // An IMA block opens with a 4-byte header that itself holds the first sample. The other 100
    // bytes carry two samples each, so 104 bytes give 1 + 200 = 201 samples.
    EXPECT_EQ(a.length, 2 * 201);
    // A refused packet leaves the last record as it was.
    const qel_audio before = a;
    // The IMA step table has 89 entries, so 88 is the last valid index and 89 the first that must
    // be refused.
    packet[2] = 89;
    EXPECT_EQ(vrk_codec_decode(104, packet.data(), ima.c, 0), -1);
    ASSERT_EQ(vrk_codec_get_audio(ima.c, &a), 0);
    EXPECT_EQ(memcmp(&a, &before, sizeof a), 0);
}

// Feeds one frame of the test encoder through the codec.
int decodeFrame(vrk_codec *c, const Frame &f, int noWeave)
{
    // For H.264 the first argument of the decode call is the number of descriptors, not of bytes
    // as for sound. The named object keeps the descriptors alive until the call returns.
    FrameInput in(f);
    return vrk_codec_decode(int(in.descs.size()), in.descs.data(), c, noWeave);
}

Picture fromRecord(const qel_picture &p)
{
    const uint8_t *const src[3] = {p.y, p.u, p.v};
    const int stride[3] = {p.y_stride, p.u_stride, p.v_stride};
    return copyPlanes(p.width, p.height, src, stride);
}

// FFmpeg's picture with its two fields woven: row 2i from row i, row 2i + 1
// from row height/2 + i, in every plane.
Picture woven(const Picture &in)
{
    // Rows are read from the untouched input and written to a copy, since weaving in place would
    // overwrite rows still to be read. With 480 rows, output rows 0, 1, 2, 3 come from input rows
    // 0, 240, 1, 241.
    Picture out = in;
    for (int c = 0; c < 3; ++c) {
        // The chroma planes have half the width and height of luma. Rows lie packed without
        // padding, so row i starts at i * w.
        const int w = c ? in.width / 2 : in.width, h = c ? in.height / 2 : in.height;
        for (int i = 0; i < h / 2; ++i) {
            memcpy(&out.plane[c][size_t(2 * i * w)], &in.plane[c][size_t(i * w)], size_t(w));
            memcpy(&out.plane[c][size_t((2 * i + 1) * w)], &in.plane[c][size_t((h / 2 + i) * w)], size_t(w));
        }
    }
    return out;
}

// Sizes are in macroblocks of 16 pixels; weaves is the expected outcome. Of the sizes tried,
// 704x480 and 704x576 are woven when noWeave is 0, while 704x288 and 352x240 are left alone.
struct WeaveCase {
    int widthMbs, heightMbs;
    int noWeave;
    bool weaves;
};

class CodecPictures : public ::testing::TestWithParam<WeaveCase> {};

TEST_P(CodecPictures, TallPicturesComeWovenUnlessAskedNot)
{
    const WeaveCase wc = GetParam();
    Params p;
    p.widthMbs = wc.widthMbs;
    p.heightMbs = wc.heightMbs;
    // Each case gets a stream of its own: 44x30 uses seed 37 when woven and 38 when not.
    p.seed = uint32_t(7 + wc.heightMbs + wc.noWeave);
    p.frames = 3;
    p.idrInterval = 2;
    const auto frames = h264sim::encodeRandom(p);
    bool ok = false;
    const auto ref = ffDecodeAll(frames, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(ref.size(), frames.size());
    Codec codec(3);
    ASSERT_NE(codec.c, nullptr);
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(decodeFrame(codec.c, frames[i], wc.noWeave), 0) << i;
        qel_picture rec;
        ASSERT_EQ(vrk_codec_get_picture(codec.c, &rec), 0);
        EXPECT_EQ(rec.valid, 1);
        EXPECT_EQ(rec.width, wc.widthMbs * 16);
        EXPECT_EQ(rec.height, wc.heightMbs * 16);
        EXPECT_EQ(codec.c->picture_count, int(i + 1));
        if (wc.weaves) {
            // The woven picture lives in picture_b, and the record points straight into it instead
            // of holding a copy. Without weaving picture_b is never made, which the other branch
            // checks.
            ASSERT_NE(codec.c->picture_b, nullptr);
            EXPECT_EQ(rec.y, codec.c->picture_b->y);
            EXPECT_EQ(rec.v, codec.c->picture_b->v);
            EXPECT_EQ(firstDifference(fromRecord(rec), woven(ref[i]), int(i)), "");
        } else {
            EXPECT_EQ(codec.c->picture_b, nullptr);
            EXPECT_EQ(firstDifference(fromRecord(rec), ref[i], int(i)), "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CodecPictures,
                         ::testing::Values(WeaveCase{44, 30, 0, true}, WeaveCase{44, 30, 1, false},
                                           WeaveCase{44, 18, 0, false}, WeaveCase{44, 36, 0, true},
                                           WeaveCase{22, 15, 0, false}),
                         [](const ::testing::TestParamInfo<WeaveCase> &i) {
                             // GoogleTest wants unique names of letters, digits and underscores,
                             // such as 704x480NoWeave0. The flag is part of the name because
                             // 704x480 appears twice.
                             return std::to_string(i.param.widthMbs * 16) + "x" +
                                    std::to_string(i.param.heightMbs * 16) + "NoWeave" +
                                    std::to_string(i.param.noWeave);
                         });

TEST(CodecPictures, BadCountsKeepTheLastPictureAndFailuresClearIt)
{
    Params p;
    p.widthMbs = 22;
    p.heightMbs = 18;
    p.seed = 5;
    p.frames = 2;
    const auto frames = h264sim::encodeRandom(p);
    Codec codec(3);
    ASSERT_NE(codec.c, nullptr);
    ASSERT_EQ(decodeFrame(codec.c, frames[0], 0), 0);
    qel_picture good;
    ASSERT_EQ(vrk_codec_get_picture(codec.c, &good), 0);
    ASSERT_EQ(good.valid, 1);
    FrameInput in(frames[1]);
    // A frame has one to three descriptors, so 0, 4 and -1 lie just outside the range. They are
    // refused before the last picture is touched, unlike a frame that fails while being decoded.
    for (int count : {0, 4, -1}) {
        EXPECT_EQ(vrk_codec_decode(count, in.descs.data(), codec.c, 0), -1) << count;
        qel_picture now;
        ASSERT_EQ(vrk_codec_get_picture(codec.c, &now), 0);
        EXPECT_EQ(memcmp(&now, &good, sizeof now), 0) << count;
    }
    EXPECT_EQ(codec.c->picture_count, 1);

    // A slice cut in half fails in the decoder: all nine fields go to zero.
    Frame cut = frames[1];
    auto &rbsp = cut.nals.back().rbsp;
    rbsp.resize(rbsp.size() / 2);
    EXPECT_EQ(decodeFrame(codec.c, cut, 0), -1);
    qel_picture failed;
    // Filling the record with a pattern first proves that the zeros compared below were written by
    // the call and were not there already.
    memset(&failed, 0x5A, sizeof failed);
    ASSERT_EQ(vrk_codec_get_picture(codec.c, &failed), 0);
    const qel_picture zero{};
    EXPECT_EQ(memcmp(&failed, &zero, sizeof failed), 0);
    // And the codec goes on with the next good frame.
    EXPECT_EQ(decodeFrame(codec.c, frames[0], 0), 0);
    // Only decoded frames count: the three refused calls and the cut slice left the counter at 1.
    EXPECT_EQ(codec.c->picture_count, 2);
}

// The bits of an RBSP without its stop bit and alignment.
std::vector<bool> sliceBits(const std::vector<uint8_t> &rbsp)
{
    std::vector<bool> bits;
    for (uint8_t b : rbsp)
        for (int i = 7; i >= 0; --i)
            bits.push_back((b >> i) & 1);
    // The padding zeros go first, then the stop bit, which is the last 1. A final byte 10100000
    // shrinks to 101 and then to 10. Input that is empty or all zeros ends up empty.
    while (!bits.empty() && !bits.back())
        bits.pop_back();
    if (!bits.empty())
        bits.pop_back();
    return bits;
}

// A frame of two slices: the decoder reads its descriptors as one bit
// string, so a second slice right after the first one's last macroblock is
// read as a slice. It would decode into the picture the first had just made
// the reference, and after two IDR slices the codec's picture and the
// decoder's reference would be one picture, freed twice when the codec is
// deleted. The frame fails instead, and the stream goes on exactly.
TEST(CodecPictures, AFrameOfTwoSlicesFailsAndTheStreamGoesOn)
{
    Params p;
    p.widthMbs = 22;
    p.heightMbs = 18;
    p.seed = 11;
    p.frames = 3;
    // With an interval longer than the stream, the second frame is no IDR picture, so its slice
    // can serve as the type 1 case. The assertions below confirm both types.
    p.idrInterval = 10;
    const auto frames = h264sim::encodeRandom(p);
    bool ok = false;
    const auto ref = ffDecodeAll(frames, &ok);
    ASSERT_TRUE(ok);
    const Frame &idr = frames[0];
    ASSERT_EQ(idr.nals.back().type, 5);
    ASSERT_EQ(frames[1].nals.back().type, 1);
    for (int secondType : {5, 1}) {
        // SPS, PPS, then the IDR slice's bits followed by a second slice:
        // the IDR slice again, or the next frame's P slice.
        std::vector<bool> bits = sliceBits(idr.nals.back().rbsp);
        const auto &tail = secondType == 5 ? idr.nals.back().rbsp : frames[1].nals.back().rbsp;
        const std::vector<bool> more = sliceBits(tail);
        bits.insert(bits.end(), more.begin(), more.end());
        // The joined slices get a single new stop bit and zero padding up to a whole byte, so the
        // result is again one well-formed RBSP.
        bits.push_back(true);
        while (bits.size() % 8)
            bits.push_back(false);
        std::vector<uint8_t> both(bits.size() / 8, 0);
        // Bits are packed from the top of each byte down: bit 10 lands in byte 1 under the mask
        // 0x80 >> 2 = 0x20.
        for (size_t i = 0; i < bits.size(); ++i)
            if (bits[i])
                both[i / 8] = uint8_t(both[i / 8] | (0x80 >> (i % 8)));
        // The parameter sets first, on their own: a frame holds three
        // descriptors at most.
        Frame sets = idr, twice = idr;
        sets.nals.pop_back();
        twice.nals.erase(twice.nals.begin(), twice.nals.end() - 1);
        // The cut falls halfway through the first slice, not where the second begins. The
        // descriptor border therefore gives no hint of the second slice, which must be noticed
        // while the joined bits are read.
        const size_t cut = idr.nals.back().rbsp.size() / 2;
        twice.nals.back().rbsp.assign(both.begin(), both.begin() + long(cut));
        twice.nals.push_back({frames[1].nals.back().refIdc, secondType, {both.begin() + long(cut), both.end()}});

        Codec codec(3);
        ASSERT_NE(codec.c, nullptr);
        ASSERT_EQ(decodeFrame(codec.c, sets, 1), 0);
        g_log.clear();
        dl_set_log_sink(captureLog);
        EXPECT_EQ(decodeFrame(codec.c, twice, 1), -1) << secondType;
        dl_set_log_sink(nullptr);
        EXPECT_NE(g_log.find("a second slice in one frame"), std::string::npos) << g_log;
        EXPECT_NE(codec.c->picture_a, static_cast<h264_dec *>(codec.c->decoder)->ref);
        // Decoding restarts at the IDR frame, which needs no earlier picture, so every frame must
        // match the reference even after the failure.
        for (size_t i = 0; i < frames.size(); ++i) {
            ASSERT_EQ(decodeFrame(codec.c, frames[i], 1), 0) << i;
            qel_picture rec;
            ASSERT_EQ(vrk_codec_get_picture(codec.c, &rec), 0);
            EXPECT_EQ(firstDifference(fromRecord(rec), ref[i], int(i)), "");
        }
    }
}

// FFmpeg's header trace of one packet: per parameter set, name -> value.
std::map<std::string, std::map<std::string, long>> g_trace;
// Names such as seq_parameter_set_id occur in both parameter sets, so values are filed under the
// set whose heading came last.
std::string g_traceSection;

void traceLine(void *, int level, const char *fmt, va_list vl)
{
    // FFmpeg's levels grow with verbosity, so this drops everything chattier than the info level
    // at which the trace is written.
    if (level > AV_LOG_INFO)
        return;
    char line[512];
    vsnprintf(line, sizeof line, fmt, vl);
    const char *eq = strstr(line, " = ");
    if (!eq) {
        if (strstr(line, "Sequence Parameter Set"))
            g_traceSection = "sps";
        else if (strstr(line, "Picture Parameter Set"))
            g_traceSection = "pps";
        return;
    }
    char name[128];
    long position = 0;
    // A value line holds a bit position, a name, the raw bits and, after the equals sign, the
    // decimal value; only the name and that value are kept. The width 127 leaves room for the
    // terminator.
    if (sscanf(line, "%ld %127s", &position, name) == 2)
        g_trace[g_traceSection][name] = strtol(eq + 3, nullptr, 10);
}

bool traceHeaders(const uint8_t *bytes, int length)
{
    // Clearing the last trace keeps one size's values from passing for those of the next.
    g_trace.clear();
    g_traceSection.clear();
    const AVBitStreamFilter *f = av_bsf_get_by_name("trace_headers");
    AVBSFContext *ctx = nullptr;
    if (!f || av_bsf_alloc(f, &ctx) < 0)
        return false;
    // The filter chooses its parser by codec id during init, so the id has to be set before that.
    ctx->par_in->codec_id = AV_CODEC_ID_H264;
    bool ok = av_bsf_init(ctx) >= 0;
    AVPacket *pkt = av_packet_alloc();
    if (ok)
        ok = av_new_packet(pkt, length) >= 0;
    if (ok) {
        memcpy(pkt->data, bytes, size_t(length));
        // The log callback is global to FFmpeg, so it is swapped in only while the packet passes
        // through the filter and the default is restored whether or not that worked.
        av_log_set_callback(traceLine);
        ok = av_bsf_send_packet(ctx, pkt) >= 0 && av_bsf_receive_packet(ctx, pkt) >= 0;
        av_log_set_callback(av_log_default_callback);
    }
    av_packet_free(&pkt);
    av_bsf_free(&ctx);
    return ok;
}

TEST(CodecHeaders, EachBuiltInHeaderReadsAsItsSizeInFfmpegsTrace)
{
    const std::pair<int, int> sizes[] = {{44, 15}, {22, 15}, {44, 30}, {44, 18}, {22, 18}, {44, 36}};
    const std::map<std::string, long> sps = {
        {"profile_idc", 66},
        {"constraint_set0_flag", 0},
        {"constraint_set1_flag", 0},
        {"constraint_set2_flag", 0},
        {"level_idc", 30},
        {"seq_parameter_set_id", 0},
        {"log2_max_frame_num_minus4", 5},
        {"pic_order_cnt_type", 0},
        {"log2_max_pic_order_cnt_lsb_minus4", 6},
        {"max_num_ref_frames", 1},
        {"gaps_in_frame_num_allowed_flag", 0},
        {"frame_mbs_only_flag", 1},
        {"direct_8x8_inference_flag", 1},
        {"frame_cropping_flag", 0},
        {"vui_parameters_present_flag", 0},
    };
    const std::map<std::string, long> pps = {
        {"pic_parameter_set_id", 0},
        {"seq_parameter_set_id", 0},
        {"entropy_coding_mode_flag", 0},
        {"num_slice_groups_minus1", 0},
        {"num_ref_idx_l0_default_active_minus1", 0},
        {"weighted_pred_flag", 0},
        {"weighted_bipred_idc", 0},
        {"pic_init_qp_minus26", 0},
        {"pic_init_qs_minus26", 0},
        {"chroma_qp_index_offset", 2},
        {"deblocking_filter_control_present_flag", 0},
        {"constrained_intra_pred_flag", 1},
        {"redundant_pic_cnt_present_flag", 0},
    };
    for (const auto &s : sizes) {
        const uint8_t *h = nullptr;
        int n = 0;
        ASSERT_EQ(vrk_codec_get_header(s.first, s.second, &h, &n), 0);
        ASSERT_TRUE(h);
        const std::string what = std::to_string(s.first) + "x" + std::to_string(s.second);
        // Width and height are stored as Exp-Golomb codes, whose length grows with the value. For
        // 44x15 they take 11 + 7 = 18 bits and the SPS still fits in 9 bytes; for 44x30 they take
        // 11 + 9 = 20, which spills into a tenth.
        EXPECT_EQ(n, s.first == 44 && s.second != 15 ? 22 : 21) << what;
        ASSERT_TRUE(traceHeaders(h, n)) << what;
        // A name absent from the trace reads as -99. Plain indexing would create it as 0 and so
        // satisfy the many fields expected to be 0.
        for (const auto &f : sps)
            EXPECT_EQ(g_trace["sps"].count(f.first) ? g_trace["sps"][f.first] : -99, f.second) << what << " " << f.first;
        EXPECT_EQ(g_trace["sps"]["pic_width_in_mbs_minus1"], s.first - 1) << what;
        // As frame_mbs_only_flag is 1, a map unit is one macroblock row, so this field is simply
        // the height in macroblocks less one.
        EXPECT_EQ(g_trace["sps"]["pic_height_in_map_units_minus1"], s.second - 1) << what;
        for (const auto &f : pps)
            EXPECT_EQ(g_trace["pps"].count(f.first) ? g_trace["pps"][f.first] : -99, f.second) << what << " " << f.first;
    }
    const uint8_t *h = nullptr;
    int n = 0;
    ASSERT_EQ(vrk_codec_get_header(44, 36, &h, &n), 0);
    EXPECT_EQ(n, 22);
    // A four-byte start code, then the NAL header 0x67: reference importance 3 and type 7, a
    // sequence parameter set.
    const uint8_t start[5] = {0, 0, 0, 1, 0x67};
    EXPECT_EQ(memcmp(h, start, 5), 0);
    EXPECT_EQ(vrk_codec_get_header(40, 30, &h, &n), -1);
    // This is the supported 44x36 with its sides swapped, so a caller that mixes up width and
    // height gets an error.
    EXPECT_EQ(vrk_codec_get_header(36, 44, &h, &n), -1);
}

} // namespace
