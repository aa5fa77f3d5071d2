// The AVI writer: the layout byte by byte (headers, chunks, pad, index),
// chunk kinds and flags, its refusals and failures, index growth, and
// FFmpeg reading what it wrote.
#include "avi_read_util.h"
#include "avie.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstring>
#include <memory>
#include <string>

using namespace qelint;

using avitest::File;
using avitest::readAvi;

namespace {

std::string scratch(const char *name) { return (orvtest::scratchDir() + "/" + name).toStdString(); }

TEST(AviWriter, OneOddChunkLaysOutAsTheGoldenFile)
{
    const std::string path = scratch("one.avi");
    avie *w = avie_open(path.c_str());
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(avie_set_format(w, 352, 288, 25.0, "H264", 0, 0), 0);
    // Exactly five bytes of the caller's, then a guard the writer must not touch.
    std::unique_ptr<uint8_t[]> buf(new uint8_t[6]);
    // An access unit delimiter: five bytes that FFmpeg takes as H.264.
    memcpy(buf.get(), "\x00\x00\x01\x09\xF0\xEE", 6);
    ASSERT_EQ(avie_write_chunk(w, buf.get(), 5, kAviKeyVideo), 0);
    EXPECT_EQ(buf[5], 0xEE);
    EXPECT_EQ(avie_close(w), 0);

    const File f = readAvi(path);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.bytes.size(), 4120u);
    EXPECT_EQ(f.id(0), "RIFF");
    EXPECT_EQ(f.u32(4), 4112u);
    EXPECT_EQ(f.id(8), "AVI ");
    EXPECT_EQ(f.id(12), "LIST");
    EXPECT_EQ(f.u32(16), 316u); // header list of 324
    EXPECT_EQ(f.id(20), "hdrl");
    EXPECT_EQ(f.id(24), "avih");
    EXPECT_EQ(f.u32(28), 56u);
    const uint32_t avih[14] = {40000, 1048576, 0, 0x810, 1, 0, 2, 0, 352, 288, 0, 0, 0, 0};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(f.u32(32 + 4 * size_t(i)), avih[i]) << "avih word " << i;
    EXPECT_EQ(f.id(88), "LIST");
    EXPECT_EQ(f.u32(92), 116u);
    EXPECT_EQ(f.id(100), "strh");
    EXPECT_EQ(f.id(108), "vids");
    EXPECT_EQ(f.id(112), "H264");
    EXPECT_EQ(f.u32(128), 40000u); // scale
    EXPECT_EQ(f.u32(132), 1000000u);
    EXPECT_EQ(f.u32(140), 1u); // length
    EXPECT_EQ(f.u16(160), 352);
    EXPECT_EQ(f.u16(162), 288);
    EXPECT_EQ(f.id(164), "strf");
    EXPECT_EQ(f.u32(172), 40u);
    EXPECT_EQ(f.u16(184), 1);
    EXPECT_EQ(f.u16(186), 24);
    EXPECT_EQ(f.id(188), "H264");
    EXPECT_EQ(f.u32(192), 352u * 288 * 2);
    EXPECT_EQ(f.id(212), "LIST");
    EXPECT_EQ(f.id(232), "txts");
    EXPECT_EQ(f.id(236), "QELW");
    EXPECT_EQ(f.u32(252), 1u);
    EXPECT_EQ(f.u32(256), 1u);
    EXPECT_EQ(f.u32(264), 1u); // no text chunk: length 1
    EXPECT_EQ(f.id(336), "JUNK");
    EXPECT_EQ(f.u32(340), 1692u);
    EXPECT_EQ(f.id(2036), "LIST");
    EXPECT_EQ(f.u32(2040), 18u);
    EXPECT_EQ(f.id(2044), "movi");
    EXPECT_EQ(f.id(2048), "00db");
    EXPECT_EQ(f.u32(2052), 5u);
    EXPECT_EQ(f.bytes[2060], 0xF0);
    EXPECT_EQ(f.bytes[2061], 0); // the pad byte
    EXPECT_EQ(f.id(2062), "JUNK");
    EXPECT_EQ(f.u32(2066), 2026u);
    EXPECT_EQ(f.id(4096), "idx1");
    EXPECT_EQ(f.u32(4100), 16u);
    EXPECT_EQ(f.id(4104), "00db");
    EXPECT_EQ(f.u32(4108), 0x10u);
    EXPECT_EQ(f.u32(4112), 4u);
    EXPECT_EQ(f.u32(4116), 5u);

    // FFmpeg opens it: an H.264 video stream of one frame and the text
    // stream (whose packets it does not count without a codec for them).
    const auto r = orvtest::runProcess("ffprobe", {"-v", "quiet", "-count_packets", "-show_entries",
                                                   "stream=codec_type,codec_name,nb_read_packets", "-of", "csv=p=0",
                                                   QString::fromStdString(path)});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.trimmed().toStdString(), "h264,video,1\nunknown,subtitle,N/A");
}

TEST(AviWriter, AudioStreamAndChunkKinds)
{
    const std::string path = scratch("kinds.avi");
    avie *w = avie_open(path.c_str());
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(avie_set_format(w, 704, 576, 10.0, "H264", 8000, 16000), 0);
    const uint8_t frame[4] = {0, 0, 0, 1};
    const int16_t pcm[3] = {1, -2, 3};
    ASSERT_EQ(avie_write_chunk(w, frame, 4, kAviVideo), 0);
    ASSERT_EQ(avie_write_chunk(w, frame, 4, kAviVideo), 0);
    ASSERT_EQ(avie_write_chunk(w, "[x]", 4, kAviText), 0);
    ASSERT_EQ(avie_write_chunk(w, pcm, 6, kAviAudio), 0);
    ASSERT_EQ(avie_write_chunk(w, nullptr, 0, kAviKeyVideo), 0);
    // Unknown kinds and bad arguments change nothing.
    for (int type : {0, 3, 5, 16, -1})
        EXPECT_EQ(avie_write_chunk(w, frame, 4, type), -1) << type;
    EXPECT_EQ(avie_write_chunk(w, nullptr, 4, kAviVideo), -1);
    EXPECT_EQ(avie_write_chunk(w, frame, -1, kAviVideo), -1);
    EXPECT_EQ(avie_set_format(w, 704, 576, 10.0, "H264", 0, 0), -1);
    ASSERT_EQ(avie_close(w), 0);

    const File f = readAvi(path);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.u32(16), 418u); // header list of 426
    EXPECT_EQ(f.u32(32), 100000u);
    EXPECT_EQ(f.u32(48), 3u);   // frames
    EXPECT_EQ(f.u32(56), 3u);   // streams
    EXPECT_EQ(f.u32(264), 1u);  // text chunks
    EXPECT_EQ(f.id(336), "LIST");
    EXPECT_EQ(f.u32(340), 94u);
    EXPECT_EQ(f.id(356), "auds");
    EXPECT_EQ(f.id(360), "    ");
    EXPECT_EQ(f.u32(376), 2u);      // scale
    EXPECT_EQ(f.u32(380), 16000u);  // rate
    EXPECT_EQ(f.u32(388), 3u);      // samples
    EXPECT_EQ(f.u32(392), 1208u);
    EXPECT_EQ(f.u32(400), 2u);
    EXPECT_EQ(f.id(412), "strf");
    EXPECT_EQ(f.u32(416), 18u);
    EXPECT_EQ(f.u16(420), 1);
    EXPECT_EQ(f.u16(422), 1);
    EXPECT_EQ(f.u32(424), 8000u);
    EXPECT_EQ(f.u32(428), 16000u);
    EXPECT_EQ(f.u16(432), 2);
    EXPECT_EQ(f.u16(434), 16);
    EXPECT_EQ(f.u16(436), 16000);
    EXPECT_EQ(f.id(438), "JUNK");
    EXPECT_EQ(f.u32(442), 1590u);

    struct Expect {
        const char *id;
        uint32_t flags, length;
    };
    const Expect want[] = {{"00db", 0x10, 4}, {"00dc", 0, 4}, {"01db", 0x10, 4}, {"02wb", 0x10, 6}, {"00db", 0x10, 0}};
    const auto chunks = f.chunks();
    uint32_t idx1 = 0;
    const auto index = f.index(&idx1);
    ASSERT_EQ(chunks.size(), 5u);
    ASSERT_EQ(index.size(), 5u);
    EXPECT_EQ(idx1 % 2048, 0u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(chunks[i].id, want[i].id) << i;
        EXPECT_EQ(index[i].id, want[i].id) << i;
        EXPECT_EQ(index[i].flags, want[i].flags) << i;
        EXPECT_EQ(index[i].length, want[i].length) << i;
        EXPECT_EQ(index[i].offset, chunks[i].at - 2044) << i;
    }
    EXPECT_EQ(f.u32(4), uint32_t(f.bytes.size() - 8));
}

TEST(AviWriter, ChunksOfEverySizeLandInOrder)
{
    // Small chunks are held and written in large writes, one over the
    // buffer's size goes out at once: both in the order they came.
    const std::string path = scratch("sizes.avi");
    avie *w = avie_open(path.c_str());
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(avie_set_format(w, 16, 16, 5.0, "H264", 8000, 16000), 0);
    const size_t b = kAviBuffer;
    const size_t sizes[] = {3, 100000, b - 100, b + 1, 5, b - 8, b - 7, 0, 7, 3 * b / 4, b / 2 + 1};
    std::vector<std::vector<uint8_t>> sent;
    for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
        std::vector<uint8_t> data(sizes[i]);
        for (size_t k = 0; k < data.size(); ++k)
            data[k] = uint8_t(k * 31 + i);
        ASSERT_EQ(avie_write_chunk(w, data.data(), int(data.size()), i % 2 ? kAviAudio : kAviVideo), 0) << i;
        sent.push_back(std::move(data));
    }
    ASSERT_EQ(avie_close(w), 0);
    const File f = readAvi(path);
    const auto chunks = f.chunks();
    ASSERT_EQ(chunks.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_TRUE(chunks[i].data == sent[i]) << i;
    EXPECT_EQ(f.index().size(), sent.size());
    EXPECT_EQ(f.u32(4), uint32_t(f.bytes.size() - 8));
}

TEST(AviWriter, RefusesWhatItCannotWriteAndStillClosesCleanly)
{
    EXPECT_EQ(avie_open(nullptr), nullptr);
    EXPECT_EQ(avie_open((orvtest::scratchDir() + "/no/such/folder/x.avi").toUtf8().constData()), nullptr);
    // 199 characters fit the writer's path field, 200 do not.
    const std::string base = orvtest::scratchDir().toStdString() + "/";
    ASSERT_LT(base.size() + 10, 199u);
    const std::string p199 = base + std::string(199 - base.size() - 4, 'a') + ".avi";
    const std::string p200 = base + std::string(200 - base.size() - 4, 'b') + ".avi";
    avie *w = avie_open(p199.c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->path, p199.c_str());
    const uint8_t b[2] = {1, 2};
    // A chunk before the format would land in the headers' room.
    EXPECT_EQ(avie_write_chunk(w, b, 2, kAviKeyVideo), -1);
    ASSERT_EQ(avie_set_format(w, 16, 16, 5.0, "H264", 0, 0), 0);
    // Sound without a sound stream.
    EXPECT_EQ(avie_write_chunk(w, b, 2, kAviAudio), -1);
    EXPECT_EQ(avie_close(w), 0);
    EXPECT_EQ(avie_open(p200.c_str()), nullptr);
    EXPECT_FALSE(readAvi(p200).ok);

    // A device that takes nothing: chunks are written out together, so a
    // chunk fails once the buffer is full; the close still frees.
    w = avie_open("/dev/full");
    if (w) {
        ASSERT_EQ(avie_set_format(w, 16, 16, 5.0, "H264", 0, 0), 0);
        std::vector<uint8_t> big(1000, 1);
        const int most = int(kAviBuffer / 1008) + 1;
        int written = 0;
        while (written <= most && avie_write_chunk(w, big.data(), int(big.size()), kAviKeyVideo) == 0)
            ++written;
        EXPECT_EQ(written, most - 1);
        // One chunk over the buffer goes out at once and fails at once.
        std::vector<uint8_t> huge(kAviBuffer + 1, 2);
        EXPECT_EQ(avie_write_chunk(w, huge.data(), int(huge.size()), kAviVideo), -1);
        EXPECT_EQ(avie_close(w), 0);
    }
}

TEST(AviWriter, ReopeningTruncatesAndAnEmptyFileIsAValidAvi)
{
    const std::string path = scratch("empty.avi");
    {
        FILE *fp = fopen(path.c_str(), "wb");
        ASSERT_TRUE(fp);
        std::vector<uint8_t> junk(10000, 0xAB);
        fwrite(junk.data(), 1, junk.size(), fp);
        fclose(fp);
    }
    avie *w = avie_open(path.c_str());
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(avie_set_format(w, 352, 240, 30.0, "H264", 8000, 16000), 0);
    ASSERT_EQ(avie_close(w), 0);
    const File f = readAvi(path);
    EXPECT_EQ(f.bytes.size(), 4104u); // index at 4096, empty
    EXPECT_EQ(f.u32(2040), 4u);
    uint32_t idx1 = 0;
    EXPECT_TRUE(f.index(&idx1).empty());
    EXPECT_EQ(idx1, 4096u);
    const auto r = orvtest::runProcess(
        "ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,codec_name", "-of", "csv=p=0",
                    QString::fromStdString(path)});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // The text stream has no codec FFmpeg knows; it shows it as a subtitle.
    EXPECT_EQ(r.out.trimmed().toStdString(), "h264,video\nunknown,subtitle\npcm_s16le,audio");
}

TEST(AviWriter, IndexGrowsByWholeStepsAndKeepsEveryEntry)
{
    const std::string path = scratch("many.avi");
    avie *w = avie_open(path.c_str());
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(avie_set_format(w, 16, 16, 60.0, "H264", 0, 0), 0);
    const uint8_t b = 7;
    for (int i = 0; i < kAviIndexStep; ++i)
        ASSERT_EQ(avie_write_chunk(w, &b, 1, kAviVideo), 0);
    EXPECT_EQ(w->index_capacity, uint32_t(kAviIndexStep));
    const avie_index_entry *first = &avie_index_at(w, 0);
    ASSERT_EQ(avie_write_chunk(w, &b, 1, kAviVideo), 0);
    EXPECT_EQ(w->index_capacity, uint32_t(2 * kAviIndexStep));
    // Growing copies no entry: the first block stays where it was.
    EXPECT_EQ(&avie_index_at(w, 0), first);
    EXPECT_EQ(w->index_count, uint32_t(kAviIndexStep + 1));
    ASSERT_EQ(avie_close(w), 0);
    const File f = readAvi(path);
    uint32_t idx1 = 0;
    const auto index = f.index(&idx1);
    ASSERT_EQ(index.size(), size_t(kAviIndexStep + 1));
    EXPECT_EQ(f.u32(48), uint32_t(kAviIndexStep + 1));
    EXPECT_EQ(index.front().id, "00db");
    EXPECT_EQ(index.back().id, "00dc");
    EXPECT_EQ(index.back().offset, 4u + 10u * kAviIndexStep);
    EXPECT_EQ(f.bytes.size(), size_t(idx1) + 8 + 16 * size_t(kAviIndexStep + 1));
}

} // namespace
