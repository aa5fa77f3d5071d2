// The DVRs' three sound decoders against FFmpeg's on FFmpeg's own codings:
// G.711 u-law code by code, G.726 at 24 kbit/s in packets that split the
// code groups, IMA ADPCM in blocks of the block-split rule.
#include "audio_oracle.h"
#include "codec_audio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace qelint;

using audiotest::FfAudio;
using audiotest::ffEncode;

namespace {

// "" when equal, else where and how the two first differ.
std::string firstDifference(const int16_t *ours, size_t n, const std::vector<int16_t> &ref)
{
    if (n != ref.size())
        return "ours " + std::to_string(n) + " samples, FFmpeg " + std::to_string(ref.size());
    for (size_t i = 0; i < n; ++i)
        if (ours[i] != ref[i])
            return "sample " + std::to_string(i) + ": " + std::to_string(ours[i]) + " vs " + std::to_string(ref[i]);
    return "";
}

TEST(G711, EveryCodeExpandsAsFfmpegsMuLaw)
{
    std::vector<uint8_t> codes(256);
    for (int i = 0; i < 256; ++i)
        codes[size_t(i)] = uint8_t(i);
    FfAudio ff(AV_CODEC_ID_PCM_MULAW, 8, 1);
    std::vector<int16_t> ref;
    ASSERT_TRUE(ff.decode(codes.data(), codes.size(), ref));

    g711_dec *dec = g711_new();
    ASSERT_NE(dec, nullptr);
    qel_audio a{};
    ASSERT_EQ(g711_decode(dec, codes.data(), 256, &a), 0);
    EXPECT_EQ(a.valid, 1);
    EXPECT_EQ(a.length, 512);
    EXPECT_EQ(firstDifference(a.samples, size_t(a.length / 2), ref), "");
    EXPECT_EQ(a.samples[0xFF], 0);
    EXPECT_EQ(a.samples[0x00], -32124);
    EXPECT_EQ(a.samples[0x80], 32124);
    g711_delete(dec);
}

TEST(G711, StreamOfFfmpegsEncoderDecodesAlikeInPacketsOf320)
{
    const auto coded = ffEncode({"-c:a", "pcm_mulaw", "-f", "mulaw"}, "sound.mulaw");
    ASSERT_GT(coded.size(), 40000u);
    FfAudio ff(AV_CODEC_ID_PCM_MULAW, 8, 1);
    g711_dec *dec = g711_new();
    qel_audio a{};
    std::vector<int16_t> ours;
    std::vector<int16_t> ref;
    for (size_t at = 0; at + 320 <= coded.size(); at += 320) {
        ASSERT_EQ(g711_decode(dec, coded.data() + at, 320, &a), 0);
        ASSERT_EQ(a.length, 640);
        ours.insert(ours.end(), a.samples, a.samples + 320);
        ASSERT_TRUE(ff.decode(coded.data() + at, 320, ref));
    }
    EXPECT_EQ(firstDifference(ours.data(), ours.size(), ref), "");
    g711_delete(dec);
}

// FFmpeg's step size: it mixes the fast and slow scale factors as
// (yl + (yu - yl / 64) * al) / 64, keeping yl's six fraction bits that the
// standard's MIX drops before the product is added.
int ffmpegStepSize(const g726_state *s)
{
    if (s->ap >= 256)
        return s->yu;
    return (s->yl + (s->yu - (s->yl >> 6)) * (s->ap >> 2)) >> 6;
}

// The 3-bit codes of a stream packed least significant bit first.
std::vector<int> unpackCodes(const std::vector<uint8_t> &bytes)
{
    std::vector<int> codes;
    const size_t n = bytes.size() * 8 / 3;
    for (size_t k = 0; k < n; ++k) {
        int c = 0;
        for (int b = 0; b < 3; ++b) {
            const size_t bit = 3 * k + size_t(b);
            c |= ((bytes[bit / 8] >> (bit % 8)) & 1) << b;
        }
        codes.push_back(c);
    }
    return codes;
}

// Packets of `packet` bytes holding packet * 8 / 3 codes each, in order;
// the bits left over at each packet's end are zero.
std::vector<std::vector<uint8_t>> packCodes(const std::vector<int> &codes, int packet)
{
    const size_t per = size_t(packet) * 8 / 3;
    std::vector<std::vector<uint8_t>> out;
    for (size_t at = 0; at + per <= codes.size(); at += per) {
        std::vector<uint8_t> p(size_t(packet), 0);
        for (size_t k = 0; k < per; ++k)
            for (int b = 0; b < 3; ++b) {
                const size_t bit = 3 * k + size_t(b);
                p[bit / 8] = uint8_t(p[bit / 8] | ((codes[at + k] >> b) & 1) << (bit % 8));
            }
        out.push_back(std::move(p));
    }
    return out;
}

// The sound in packets of 60 bytes (160 codes) and of 61 bytes (162 codes,
// two bits to spare): the state carries from packet to packet. FFmpeg's
// decoder and ours part only at the step size's rounding: a decoder that
// takes FFmpeg's step size and our every other step equals FFmpeg's output
// sample for sample, and ours leaves it first at a sample where the two
// step sizes differ.
class G726Packets : public ::testing::TestWithParam<int> {};

TEST_P(G726Packets, MatchFfmpegButForTheStandardsStepSizeRounding)
{
    const int packet = GetParam();
    const auto coded = ffEncode({"-c:a", "g726le", "-code_size", "3", "-f", "g726le"}, "sound.g726le");
    ASSERT_GT(coded.size(), 15000u);
    const std::vector<int> codes = unpackCodes(coded);
    const auto packets = packCodes(codes, packet);
    const size_t per = size_t(packet) * 8 / 3;

    FfAudio ff(AV_CODEC_ID_ADPCM_G726LE, 3, 0);
    g726_dec *dec = g726_new();
    ASSERT_NE(dec, nullptr);
    std::vector<int16_t> ours, ref;
    for (const auto &p : packets) {
        qel_audio a{};
        ASSERT_EQ(g726_decode(dec, p.data(), packet, &a), 0);
        ASSERT_EQ(size_t(a.length), 2 * per);
        ours.insert(ours.end(), a.samples, a.samples + per);
        ASSERT_TRUE(ff.decode(p.data(), p.size(), ref));
    }
    g726_delete(dec);
    ASSERT_EQ(ours.size(), ref.size());

    // Code by code through one state: what the packets gave, so nothing
    // was lost or reset at a packet's edge.
    g726_state standard, ffmpegLike;
    g726_reset(&standard);
    g726_reset(&ffmpegLike);
    std::vector<int16_t> oneState, model;
    size_t firstDiff = ours.size(), firstStepDiff = ours.size();
    for (size_t k = 0; k < ours.size(); ++k) {
        if (firstDiff == ours.size() && ours[k] != ref[k])
            firstDiff = k;
        if (firstStepDiff == ours.size() && g726_step_size(&standard) != ffmpegStepSize(&ffmpegLike)) {
            firstStepDiff = k;
            // Until here both states took the same steps.
            EXPECT_EQ(memcmp(&standard, &ffmpegLike, sizeof standard), 0);
            printf("step sizes part at sample %zu: code %d yl %d yu %d ap %d: standard %d, FFmpeg %d\n", k,
                   codes[k], standard.yl, standard.yu, standard.ap, g726_step_size(&standard),
                   ffmpegStepSize(&standard));
        }
        oneState.push_back(g726_decode_code(&standard, codes[k]));
        model.push_back(g726_decode_step(&ffmpegLike, codes[k], ffmpegStepSize(&ffmpegLike)));
    }
    EXPECT_EQ(firstDifference(ours.data(), ours.size(), oneState), "");
    EXPECT_EQ(firstDifference(model.data(), model.size(), ref), "");
    // The outputs part no earlier than the step sizes do.
    EXPECT_LE(firstStepDiff, firstDiff);
    printf("outputs part at sample %zu of %zu\n", firstDiff, ours.size());
}

INSTANTIATE_TEST_SUITE_P(Sizes, G726Packets, ::testing::Values(60, 61),
                         [](const ::testing::TestParamInfo<int> &i) { return "Bytes" + std::to_string(i.param); });

TEST(G726, PartialGroupReadsLeastSignificantBitFirst)
{
    // Two decoders in step: one fed code by code, one fed packed bytes
    // whose codes follow the packing rule, four bytes (ten codes) at a time.
    g726_state ref;
    g726_reset(&ref);
    g726_dec *dec = g726_new();
    const uint8_t bytes[4] = {0xB5, 0x3C, 0xE7, 0x5A};
    std::vector<int16_t> expected;
    uint32_t bits = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    for (int k = 0; k < 10; ++k)
        expected.push_back(g726_decode_code(&ref, int(bits >> (3 * k)) & 7));
    qel_audio a{};
    ASSERT_EQ(g726_decode(dec, bytes, 4, &a), 0);
    ASSERT_EQ(a.length, 20);
    EXPECT_EQ(firstDifference(a.samples, 10, expected), "");
    g726_delete(dec);
}

struct ImaCase {
    int blockSize; // FFmpeg's block
    int packet;    // bytes handed to our decoder at once
};

class ImaBlocks : public ::testing::TestWithParam<ImaCase> {};

TEST_P(ImaBlocks, EqualFfmpegsImaWavDecoder)
{
    const ImaCase c = GetParam();
    const QString block = QString::number(c.blockSize);
    const auto coded =
        ffEncode({"-c:a", "adpcm_ima_wav", "-block_size", block, "-f", "data"}, "sound.ima" + block);
    ASSERT_GT(coded.size(), 20000u);
    FfAudio ff(AV_CODEC_ID_ADPCM_IMA_WAV, 4, c.blockSize);
    adpcm_dec *dec = adpcm_new();
    qel_audio a{};
    std::vector<int16_t> ours;
    std::vector<int16_t> ref;
    const int perPacket = (c.packet / c.blockSize) * (2 * c.blockSize - 7);
    for (size_t at = 0; at + size_t(c.packet) <= coded.size(); at += size_t(c.packet)) {
        ASSERT_EQ(adpcm_decode(dec, coded.data() + at, c.packet, &a), 0);
        ASSERT_EQ(a.length, 2 * perPacket);
        ours.insert(ours.end(), a.samples, a.samples + perPacket);
        for (int b = 0; b < c.packet / c.blockSize; ++b)
            ASSERT_TRUE(ff.decode(coded.data() + at + size_t(b * c.blockSize), size_t(c.blockSize), ref));
    }
    EXPECT_GT(ours.size(), 40000u);
    EXPECT_EQ(firstDifference(ours.data(), ours.size(), ref), "");
    adpcm_delete(dec);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ImaBlocks, ::testing::Values(ImaCase{64, 64}, ImaCase{128, 128}, ImaCase{128, 256}),
                         [](const ::testing::TestParamInfo<ImaCase> &i) {
                             return "Block" + std::to_string(i.param.blockSize) + "Packet" +
                                    std::to_string(i.param.packet);
                         });

TEST(Ima, PacketsSplitIntoBlocksBySize)
{
    struct Row {
        int n, blocks, blockSize, samples;
    };
    const Row rows[] = {{64, 1, 64, 121},   {104, 1, 104, 201}, {105, 1, 105, 203},
                        {208, 2, 104, 402}, {209, 2, 104, 402}, {210, 2, 105, 406}};
    adpcm_dec *dec = adpcm_new();
    for (const Row &r : rows) {
        int blocks = 0, size = 0;
        adpcm_split(r.n, &blocks, &size);
        EXPECT_EQ(blocks, r.blocks) << r.n;
        EXPECT_EQ(size, r.blockSize) << r.n;
        // Each block restarts from its own header: a distinct first sample.
        std::vector<uint8_t> packet(size_t(r.n), 0x77);
        for (int b = 0; b < r.blocks; ++b) {
            packet[size_t(b * size)] = uint8_t(10 * b + 1);
            packet[size_t(b * size + 1)] = 0;
            packet[size_t(b * size + 2)] = uint8_t(20 + b);
        }
        qel_audio a{};
        ASSERT_EQ(adpcm_decode(dec, packet.data(), r.n, &a), 0) << r.n;
        EXPECT_EQ(a.length, 2 * r.samples) << r.n;
        for (int b = 0; b < r.blocks; ++b)
            EXPECT_EQ(a.samples[b * (2 * size - 7)], 10 * b + 1) << r.n;
    }
    adpcm_delete(dec);
}

TEST(Ima, ShortPacketsAndStepIndexesOutsideTheTableAreRefused)
{
    adpcm_dec *dec = adpcm_new();
    std::vector<uint8_t> good(64, 0x31);
    good[2] = 40;
    good[3] = 0;
    qel_audio a{};
    ASSERT_EQ(adpcm_decode(dec, good.data(), 64, &a), 0);
    const qel_audio before = a;
    const std::vector<int16_t> samples(a.samples, a.samples + a.length / 2);
    struct Bad {
        std::vector<uint8_t> bytes;
        const char *what;
    };
    std::vector<uint8_t> index89 = good, indexNeg = good, secondBad(208, 0x10);
    index89[2] = 89;
    indexNeg[2] = 0xFF;
    secondBad[2] = 5;
    secondBad[104 + 2] = 100;
    const Bad bad[] = {{{}, "empty"},          {{1, 2, 3}, "3 bytes"},     {index89, "index 89"},
                       {indexNeg, "index -1"}, {secondBad, "second block"}};
    for (const Bad &b : bad) {
        const uint8_t dummy = 0;
        EXPECT_EQ(adpcm_decode(dec, b.bytes.empty() ? &dummy : b.bytes.data(), int(b.bytes.size()), &a), -1)
            << b.what;
        EXPECT_EQ(memcmp(&a, &before, sizeof a), 0) << b.what;
        EXPECT_EQ(firstDifference(a.samples, size_t(a.length / 2), samples), "") << b.what;
    }
    adpcm_delete(dec);
}

TEST(AudioDecoders, BadArgumentsAndWrongValidityFailCleanly)
{
    g711_dec *g711 = g711_new();
    g726_dec *g726 = g726_new();
    adpcm_dec *ima = adpcm_new();
    qel_audio a{};
    const uint8_t b[8] = {};
    EXPECT_EQ(g711_decode(g711, b, -1, &a), -1);
    EXPECT_EQ(g726_decode(g726, b, -1, &a), -1);
    EXPECT_EQ(g711_decode(g711, nullptr, 4, &a), -1);
    EXPECT_EQ(g726_decode(g726, b, kAudioMaxInput + 1, &a), -1);
    EXPECT_EQ(adpcm_decode(ima, b, 8, nullptr), -1);
    EXPECT_EQ(g711_decode(nullptr, b, 8, &a), -1);
    g711->validity = 0;
    EXPECT_EQ(g711_decode(g711, b, 8, &a), -1);
    g711->validity = kG711Validity;
    // An empty packet is a valid one of no samples.
    EXPECT_EQ(g711_decode(g711, b, 0, &a), 0);
    EXPECT_EQ(a.length, 0);
    g711_delete(g711);
    g726_delete(g726);
    adpcm_delete(ima);
}

} // namespace
