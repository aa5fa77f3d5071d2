// The channel AVI recorder: its slots, empty chunks, stamps and sound gaps
// read back chunk by chunk, its names and refusals, and a ten-second
// recording with a gap read by ffprobe and decoded by FFmpeg.
#include "avi_read_util.h"
#include "dvr_test_util.h"
#include "h264_subset_encoder.h"
#include "qel.h"
#include "qel_rec_channel.h"
#include "rec_test_util.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>

#include <cstring>
#include <memory>
#include <string>

using namespace qelint;

using avitest::Chunk;
using avitest::File;
using avitest::readAvi;

namespace {

const auto *const kLibrary = ::testing::AddGlobalTestEnvironment(new dvrtest::LibraryEnvironment);

// A recorder as its owner keeps it: zero-filled, with name and date.
std::unique_ptr<qel_rec_channel> makeRecorder(const char *name = "Cam 1")
{
    std::unique_ptr<qel_rec_channel> r(new qel_rec_channel());
    memset(r.get(), 0, sizeof *r);
    r->last_slot = -1;
    snprintf(r->name, sizeof r->name, "%s", name);
    r->year = 2026;
    r->month = 12;
    r->day = 19;
    return r;
}

std::string newDir(const char *prefix) { return orvtest::makeTempDir(prefix).toStdString(); }

std::string text(const Chunk &c) { return c.data.empty() ? "" : std::string(reinterpret_cast<const char *>(c.data.data())); }

const uint8_t kFrame[7] = {0, 0, 0, 1, 0x65, 0x88, 0x80};

TEST(Recorder, FirstFrameStartsItsSecondWithEmptySlotsAndOneStamp)
{
    const std::string dir = newDir("first");
    auto rec = makeRecorder();
    ASSERT_EQ(qel_rec_channel_name(dir.c_str(), 36000, rec.get(), 0), 0);
    EXPECT_EQ(std::string(rec->path), dir + "/ch01_20261219100000.avi");
    ASSERT_EQ(qel_rec_channel_open(288, rec.get(), rec->path, 1, 352, 10, 0, 0), 0);
    // 10:00:00.500 at 10 fps.
    const int slot = 36000 * 10 + 500 * 1000 / 100000;
    ASSERT_EQ(slot, 360005);
    ASSERT_EQ(qel_rec_channel_write_video(rec.get(), kFrame, 7, 1, slot), 0);
    EXPECT_EQ(rec->last_slot, slot);
    EXPECT_EQ(rec->frames_written, 1);
    const std::string path = rec->path;
    EXPECT_EQ(qel_rec_channel_close(rec.get()), 0);
    EXPECT_EQ(qel_rec_channel_close(rec.get()), 0); // closing twice is harmless

    const File f = readAvi(path);
    const auto chunks = f.chunks();
    ASSERT_EQ(chunks.size(), 7u);
    // The writer names a file's first video chunk "00db" whatever its kind.
    EXPECT_EQ(chunks[0].id, "00db");
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(chunks[size_t(i)].data.empty()) << i;
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(chunks[size_t(i)].id, "00dc") << i;
    EXPECT_EQ(chunks[5].id, "00db");
    EXPECT_EQ(chunks[5].data, std::vector<uint8_t>(kFrame, kFrame + 7));
    EXPECT_EQ(chunks[6].id, "01db");
    EXPECT_EQ(text(chunks[6]), "[Cam 1] 2026/12/19 10:00:00");
    EXPECT_EQ(chunks[6].data.size(), strlen("[Cam 1] 2026/12/19 10:00:00") + 1);
    EXPECT_EQ(f.u32(48), 6u); // six video slots
}

TEST(Recorder, GapsGetAStampPerSecondAndSoundOfTheLastSample)
{
    const std::string dir = newDir("gaps");
    auto rec = makeRecorder();
    ASSERT_EQ(qel_rec_channel_name(dir.c_str(), 100, rec.get(), 2), 0);
    ASSERT_EQ(qel_rec_channel_open(16, rec.get(), rec->path, 2, 16, 2, kRecAudioPcm16, 4), 0);
    // Second 100 has video and sound ending in 77; second 103 is next.
    ASSERT_EQ(qel_rec_channel_write_video(rec.get(), kFrame, 7, 1, 200), 0);
    const int16_t pcm[4] = {1, 2, 3, 77};
    ASSERT_EQ(qel_rec_channel_write_audio(rec.get(), pcm, 8, 100), 0);
    EXPECT_EQ(rec->last_sample, 77);
    ASSERT_EQ(qel_rec_channel_write_video(rec.get(), kFrame, 7, 0, 206), 0);
    const int16_t later[4] = {9, 9, 9, 9};
    ASSERT_EQ(qel_rec_channel_write_audio(rec.get(), later, 8, 103), 0);
    // A slot at or before the last gets no filling.
    ASSERT_EQ(qel_rec_channel_write_video(rec.get(), kFrame, 7, 0, 206), 0);
    EXPECT_EQ(rec->audio_chunks, 2);
    const double bytes = rec->bytes_written;
    const std::string path = rec->path;
    ASSERT_EQ(qel_rec_channel_close(rec.get()), 0);

    std::vector<std::string> ids, stamps;
    std::vector<std::vector<uint8_t>> sound;
    for (const Chunk &c : readAvi(path).chunks()) {
        ids.push_back(c.id);
        if (c.id == "01db")
            stamps.push_back(text(c));
        if (c.id == "02wb")
            sound.push_back(c.data);
    }
    const std::vector<std::string> wantIds = {"00db", "01db", "02wb", "00dc", "00dc", "00dc", "00dc", "00dc",
                                              "00dc", "01db", "01db", "01db", "02wb", "02wb", "02wb", "00dc"};
    EXPECT_EQ(ids, wantIds);
    EXPECT_EQ(stamps, (std::vector<std::string>{"[Cam 1] 2026/12/19 00:01:40", "[Cam 1] 2026/12/19 00:01:41",
                                                 "[Cam 1] 2026/12/19 00:01:42", "[Cam 1] 2026/12/19 00:01:43"}));
    ASSERT_EQ(sound.size(), 4u);
    const auto pcmBytes = [](std::initializer_list<int16_t> v) {
        std::vector<uint8_t> out;
        for (int16_t s : v)
            out.push_back(uint8_t(s)), out.push_back(uint8_t(uint16_t(s) >> 8));
        return out;
    };
    EXPECT_EQ(sound[0], pcmBytes({1, 2, 3, 77}));
    EXPECT_EQ(sound[1], pcmBytes({77, 77, 77, 77})); // 101
    EXPECT_EQ(sound[2], pcmBytes({77, 77, 77, 77})); // 102
    EXPECT_EQ(sound[3], pcmBytes({9, 9, 9, 9}));
    // Frames, stamps with their zeros, sound and padding.
    EXPECT_EQ(bytes, 3 * 7 + 4 * 28 + 8 + 2 * 8 + 8);
}

// A frame further than a few seconds from the last, either way, is a jump
// of the DVR's clock (its owner starts a new file on it).
TEST(Recorder, AClockJumpIsTold)
{
    const std::string dir = newDir("jump");
    auto rec = makeRecorder();
    ASSERT_EQ(qel_rec_channel_name(dir.c_str(), 100, rec.get(), 0), 0);
    ASSERT_EQ(qel_rec_channel_open(16, rec.get(), rec->path, 1, 16, 25, kRecAudioPcm16, 8000), 0);
    const int start = 100 * 25;
    EXPECT_FALSE(qel_rec_channel_jumps(rec.get(), start + 23 * 3600 * 25)) << "no frame yet";
    ASSERT_EQ(qel_rec_channel_write_video(rec.get(), kFrame, 7, 1, start), 0);
    struct Case {
        int slot;
        bool jumps;
    };
    const Case cases[] = {{start + 5 * 25, false}, {start + 5 * 25 + 1, true}, {start - 5 * 25 - 1, true},
                          {start + 23 * 3600 * 25, true}, {start - 1, false}};
    for (const Case &c : cases)
        EXPECT_EQ(qel_rec_channel_jumps(rec.get(), c.slot), c.jumps) << c.slot;
    ASSERT_EQ(qel_rec_channel_close(rec.get()), 0);
    // A sound rate beyond what the DVRs' codecs run at opens no file.
    auto loud = makeRecorder();
    ASSERT_EQ(qel_rec_channel_name(dir.c_str(), 200, loud.get(), 0), 0);
    EXPECT_EQ(qel_rec_channel_open(16, loud.get(), loud->path, 1, 16, 25, kRecAudioPcm16, kRecMaxSampleRate + 1), -1);
    EXPECT_EQ(loud->pcm, nullptr);
}

TEST(Recorder, SoundKindsAndWhatCannotBeWritten)
{
    const std::string dir = newDir("kinds");
    struct Row {
        uint32_t kind;
        std::vector<uint8_t> in;
        std::vector<int16_t> out; // empty: nothing written
    };
    const Row rows[] = {
        {kRecAudioPcm8, {0x01, 0xFF, 0x80}, {256, -256, -32768}},
        {kRecAudioPcm16, {0x01, 0x02, 0x03}, {0x0201}},
        {kRecAudioG711, {0xFF, 0x00, 0x80}, {0, -32124, 32124}},
        {0x01000000u, {1, 2, 3, 4}, {}},
    };
    for (const Row &r : rows) {
        auto rec = makeRecorder();
        const std::string path = dir + "/k" + std::to_string(r.kind) + ".avi";
        ASSERT_EQ(qel_rec_channel_open(16, rec.get(), path.c_str(), 1, 16, 5, r.kind, 8000), 0);
        // Sound before any frame has no second to go to.
        EXPECT_EQ(qel_rec_channel_write_audio(rec.get(), r.in.data(), int(r.in.size()), 10), -1);
        ASSERT_EQ(qel_rec_channel_write_video(rec.get(), kFrame, 7, 1, 50), 0);
        EXPECT_EQ(qel_rec_channel_write_audio(rec.get(), r.in.data(), int(r.in.size()), 10), 0);
        EXPECT_EQ(rec->audio_chunks, r.out.empty() ? 0 : 1) << r.kind;
        ASSERT_EQ(qel_rec_channel_close(rec.get()), 0);
        std::vector<std::vector<uint8_t>> sound;
        for (const Chunk &c : readAvi(path).chunks())
            if (c.id == "02wb")
                sound.push_back(c.data);
        ASSERT_EQ(sound.size(), 1u) << r.kind;
        if (r.out.empty()) {
            // Nothing from the data: one second of padding at close.
            EXPECT_EQ(sound[0], std::vector<uint8_t>(16000, 0)) << r.kind;
        } else {
            ASSERT_EQ(sound[0].size(), 2 * r.out.size()) << r.kind;
            EXPECT_EQ(memcmp(sound[0].data(), r.out.data(), sound[0].size()), 0) << r.kind;
        }
    }
    auto rec = makeRecorder();
    EXPECT_EQ(qel_rec_channel_write_video(rec.get(), kFrame, 7, 1, 0), -1);
    EXPECT_EQ(qel_rec_channel_write_audio(rec.get(), kFrame, 7, 0), -1);
}

TEST(Recorder, ClosingWithoutSoundPadsEverySecondOfVideo)
{
    const std::string dir = newDir("pad");
    auto rec = makeRecorder();
    const std::string path = dir + "/pad.avi";
    ASSERT_EQ(qel_rec_channel_open(16, rec.get(), path.c_str(), 1, 16, 4, 0, 100), 0);
    for (int slot = 40; slot < 52; slot += 3)
        ASSERT_EQ(qel_rec_channel_write_video(rec.get(), kFrame, 7, 1, slot), 0);
    ASSERT_EQ(qel_rec_channel_close(rec.get()), 0);
    const File f = readAvi(path);
    int sound = 0;
    for (const Chunk &c : f.chunks())
        if (c.id == "02wb") {
            ++sound;
            EXPECT_EQ(c.data, std::vector<uint8_t>(200, 0));
        }
    EXPECT_EQ(sound, 3); // seconds 10, 11, 12
    EXPECT_EQ(f.u32(388), 300u);
}

TEST(Recorder, BadOpensMakeNoFileAndNamesCountUp)
{
    const std::string dir = newDir("open");
    auto rec = makeRecorder();
    const std::string path = dir + "/x.avi";
    struct Bad {
        const char *path;
        int width, height, fps;
    };
    const Bad bad[] = {{path.c_str(), 352, 288, 61}, {path.c_str(), 352, 288, 0}, {path.c_str(), 0, 288, 10},
                       {path.c_str(), 352, -1, 10},  {nullptr, 352, 288, 10}};
    for (const Bad &b : bad) {
        EXPECT_EQ(qel_rec_channel_open(b.height, rec.get(), b.path, 1, b.width, b.fps, 0, 8000), -1);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
        EXPECT_EQ(rec->avi, nullptr);
    }
    // An unknown video kind fails with the file made and held until close.
    EXPECT_EQ(qel_rec_channel_open(288, rec.get(), path.c_str(), 3, 352, 10, 0, 8000), -1);
    EXPECT_NE(rec->avi, nullptr);
    EXPECT_EQ(qel_rec_channel_write_video(rec.get(), kFrame, 7, 1, 0), -1);
    EXPECT_EQ(qel_rec_channel_close(rec.get()), 0);
    EXPECT_EQ(rec->avi, nullptr);

    // Two recordings of channel 1 starting in the same second.
    auto a = makeRecorder(), b = makeRecorder(), c = makeRecorder();
    ASSERT_EQ(qel_rec_channel_name(dir.c_str(), 3723, a.get(), 0), 0);
    ASSERT_EQ(qel_rec_channel_open(16, a.get(), a->path, 1, 16, 10, 0, 0), 0);
    ASSERT_EQ(qel_rec_channel_name(dir.c_str(), 3723, b.get(), 0), 0);
    ASSERT_EQ(qel_rec_channel_open(16, b.get(), b->path, 1, 16, 10, 0, 0), 0);
    ASSERT_EQ(qel_rec_channel_name(dir.c_str(), 3723, c.get(), 0), 0);
    EXPECT_EQ(std::string(a->path), dir + "/ch01_20261219010203.avi");
    EXPECT_EQ(std::string(b->path), dir + "/ch01_20261219010203_0.avi");
    EXPECT_EQ(std::string(c->path), dir + "/ch01_20261219010203_1.avi");
    qel_rec_channel_close(a.get());
    qel_rec_channel_close(b.get());
    // A name that does not fit 255 characters leaves no path.
    const std::string deep = dir + "/" + std::string(240, 'd');
    EXPECT_EQ(qel_rec_channel_name(deep.c_str(), 0, c.get(), 31), -1);
    EXPECT_STREQ(c->path, "");
    EXPECT_EQ(qel_rec_channel_open(16, c.get(), c->path, 1, 16, 10, 0, 0), -1);
}

// One "key=value|key=value" line of ffprobe's compact output per stream.
QList<QMap<QString, QString>> probe(const std::string &path)
{
    const auto r = orvtest::runProcess("ffprobe", {"-v", "error", "-count_packets", "-show_entries",
                                                   "stream=codec_type,nb_frames,nb_read_packets,duration", "-of",
                                                   "compact=p=0", QString::fromStdString(path)});
    QList<QMap<QString, QString>> out;
    if (!r.finished || r.exitCode != 0)
        return out;
    for (const QByteArray &line : r.out.trimmed().split('\n'))
        out.append(rectest::compactFields(line));
    return out;
}

// The picture checksums of FFmpeg's decoding, one a frame, in order.
QStringList pictureMd5s(const QStringList &input)
{
    QStringList args = {"-v", "error"};
    args << input << QStringList{"-map", "0:v", "-fps_mode", "passthrough", "-f", "framemd5", "-"};
    const auto r = orvtest::runProcess("ffmpeg", args, {}, 60000);
    QStringList out;
    if (!r.finished || r.exitCode != 0)
        return out;
    for (const QByteArray &line : r.out.split('\n'))
        if (!line.startsWith('#') && line.count(',') >= 5)
            out << QString::fromUtf8(line.mid(line.lastIndexOf(',') + 1).trimmed());
    return out;
}

TEST(Recorder, TenSecondsWithAGapReadByFfprobeAndFfmpeg)
{
    const std::string dir = newDir("ten");
    h264sim::Params p;
    p.widthMbs = 22;
    p.heightMbs = 18;
    p.seed = 92;
    p.frames = 70;
    p.idrInterval = 10;
    const auto frames = h264sim::encodeRandom(p);
    ASSERT_EQ(frames.size(), 70u);

    auto rec = makeRecorder();
    ASSERT_EQ(qel_rec_channel_name(dir.c_str(), 36000, rec.get(), 0), 0);
    ASSERT_EQ(qel_rec_channel_open(288, rec.get(), rec->path, 1, 352, 10, kRecAudioG711, 8000), 0);
    std::vector<uint8_t> source, second(8000);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = uint8_t(i * 13);
    size_t next = 0;
    for (int s = 0; s < 10; ++s) {
        if (s >= 3 && s <= 5)
            continue; // three seconds without a frame or a sound
        for (int k = 0; k < 10; ++k, ++next) {
            const auto bytes = frames[next].annexB();
            source.insert(source.end(), bytes.begin(), bytes.end());
            ASSERT_EQ(qel_rec_channel_write_video(rec.get(), bytes.data(), int(bytes.size()), frames[next].idr,
                                                  (36000 + s) * 10 + k),
                      0);
        }
        ASSERT_EQ(qel_rec_channel_write_audio(rec.get(), second.data(), int(second.size()), 36000 + s), 0);
    }
    EXPECT_EQ(rec->frames_written, 70);
    const std::string path = rec->path;
    ASSERT_EQ(qel_rec_channel_close(rec.get()), 0);
    const std::string src = dir + "/source.h264";
    ASSERT_TRUE(orvtest::writeFile(QString::fromStdString(src), QByteArray(reinterpret_cast<const char *>(source.data()),
                                                                             int(source.size()))));

    const auto streams = probe(path);
    ASSERT_EQ(streams.size(), 3);
    EXPECT_EQ(streams[0]["codec_type"], "video");
    EXPECT_EQ(streams[0]["nb_frames"], "100");      // every slot, empty ones too
    EXPECT_EQ(streams[0]["nb_read_packets"], "70"); // the frames
    EXPECT_EQ(streams[1]["codec_type"], "subtitle");
    EXPECT_EQ(streams[1]["nb_read_packets"], "10"); // a stamp a second
    EXPECT_DOUBLE_EQ(streams[0]["duration"].toDouble(), 10.0);
    // FFmpeg gives PCM in AVI no duration; its sample count and the bytes of
    // its packets make ten seconds at 8000 Hz.
    EXPECT_EQ(streams[2]["codec_type"], "audio");
    EXPECT_EQ(streams[2]["nb_frames"], "80000");
    const auto sizes = orvtest::runProcess("ffprobe", {"-v", "error", "-select_streams", "a", "-show_entries",
                                                       "packet=size", "-of", "csv=p=0", QString::fromStdString(path)});
    qint64 audioBytes = 0;
    for (const QByteArray &line : sizes.out.trimmed().split('\n'))
        audioBytes += line.toLongLong();
    EXPECT_EQ(audioBytes, 2 * 80000);

    const QStringList ours = pictureMd5s({"-i", QString::fromStdString(path)});
    const QStringList ref = pictureMd5s({"-f", "h264", "-i", QString::fromStdString(src)});
    EXPECT_EQ(ours.size(), 70);
    EXPECT_EQ(ours, ref);
}

} // namespace
