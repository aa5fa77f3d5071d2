// The MP4 writer against real encoder output: the files it makes pass
// ffprobe and a full decode by the ffmpeg program.
#include "mediasamples.h"

#include <media/fffilewriter.h>
#include <media/nalunits.h>

#include <testsupport.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <cstring>

using namespace mediatest;

namespace {

constexpr std::int64_t kStartMs = 1700000000000;

struct Combination {
    const char *video;
    std::uint32_t videoCodec;
    const char *videoName;  // ffprobe's codec name
    const char *audio;
    std::uint32_t audioCodec;
};

void PrintTo(const Combination &c, std::ostream *os)
{
    *os << c.video << "+" << c.audio;
}

class Mp4Writer : public testing::TestWithParam<Combination> {
};

int WriteAll(FFFileWriter &writer, std::vector<Frame> &frames)
{
    int failures = 0;
    for (Frame &f : frames)
        failures += writer.Write(f.Record()) < 0;
    return failures;
}

} // namespace

// Each stream begins with a second of P-frames and audio before its first
// key frame; the file starts at that key frame and holds AAC at 8000 Hz mono.
TEST_P(Mp4Writer, file_from_real_streams_passes_ffprobe_and_decodes)
{
    const Combination c = GetParam();
    const QString videoPath = Sample(c.video, 3);
    const QString audioPath = Sample(c.audio, 3);
    ASSERT_FALSE(videoPath.isEmpty());
    ASSERT_FALSE(audioPath.isEmpty());
    std::vector<Frame> video = VideoFrames(videoPath, c.videoCodec, kStartMs);
    ASSERT_GT(video.size(), 50u);
    ASSERT_EQ(video[0].record.media.video.keyFrame, 1);
    video.erase(video.begin());  // the first key frame is now at 1 s
    const auto firstKey = std::find_if(video.begin(), video.end(),
                                       [](const Frame &f) { return f.record.media.video.keyFrame; });
    ASSERT_NE(firstKey, video.end());
    const std::int64_t keyMs = StreamFrameMs(firstKey->record);
    const size_t writtenVideo = size_t(video.end() - firstKey);
    std::vector<Frame> stream = Interleave(std::move(video), AudioFrames(audioPath, c.audioCodec, kStartMs));

    const QString out = orvtest::makeTempDir() + "/out.mp4";
    {
        FFFileWriter writer;
        writer.SetPath(out);
        EXPECT_EQ(WriteAll(writer, stream), 0);
        writer.Close();
    }
    const QJsonObject probe = Probe(out);
    ASSERT_FALSE(probe.isEmpty());
    EXPECT_EQ(StreamOf(probe, "video").value("codec_name").toString(), c.videoName);
    const QJsonObject audio = StreamOf(probe, "audio");
    EXPECT_EQ(audio.value("codec_name").toString(), "aac");
    EXPECT_EQ(audio.value("profile").toString(), "LC");
    EXPECT_EQ(audio.value("sample_rate").toString(), "8000");
    EXPECT_EQ(audio.value("channels").toInt(), 1);

    const QJsonArray videoPackets = PacketsOf(probe, "video");
    ASSERT_EQ(size_t(videoPackets.size()), writtenVideo);
    EXPECT_TRUE(videoPackets[0].toObject().value("flags").toString().startsWith('K'));
    EXPECT_EQ(Number(videoPackets[0], "pts"), 0);
    EXPECT_TRUE(DtsIncrease(videoPackets));

    // The audio from before the key frame is left out; the tail is kept.
    const QJsonArray audioPackets = PacketsOf(probe, "audio");
    ASSERT_FALSE(audioPackets.isEmpty());
    EXPECT_TRUE(DtsIncrease(audioPackets));
    const double audioEnd = Number(audioPackets.last(), "pts_time") + Number(audioPackets.last(), "duration_time");
    const double clipAfterKey = 3.0 - double(keyMs - kStartMs) / 1000;
    EXPECT_NEAR(audioEnd, clipAfterKey, 0.15);
    EXPECT_GE(Number(audioPackets[0], "pts_time"), -0.129);

    EXPECT_EQ(DecodeErrors(out), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Mp4Writer,
    testing::Values(Combination{"h264", STREAM_VIDEO_H264, "h264", "alaw", STREAM_AUDIO_G711A},
                    Combination{"h264", STREAM_VIDEO_H264, "h264", "aac", STREAM_AUDIO_AAC},
                    Combination{"h265", STREAM_VIDEO_H265, "hevc", "mulaw", STREAM_AUDIO_G711U},
                    Combination{"h265", STREAM_VIDEO_H265, "hevc", "aac", STREAM_AUDIO_AAC},
                    Combination{"h264", STREAM_VIDEO_H264, "h264", "g726", STREAM_AUDIO_G726},
                    Combination{"mpeg4", STREAM_VIDEO_MPEG4, "mpeg4", "alaw", STREAM_AUDIO_G711A}));

// Devices stamp in milliseconds; several frames of one millisecond, and a
// clock that steps back, still reach the file in order.
TEST(Mp4WriterTimes, frames_in_one_millisecond_and_late_frames)
{
    std::vector<Frame> video = VideoFrames(Sample("h264"), STREAM_VIDEO_H264, kStartMs);
    ASSERT_GT(video.size(), 20u);
    for (size_t i = 0; i < video.size(); ++i) {
        const std::int64_t ms = kStartMs + std::int64_t(i / 2) * 80;  // pairs share a millisecond
        SetStreamFrameTime(video[i].record, ms / 1000, std::uint32_t(ms % 1000));
    }
    Frame early = video[5];
    SetStreamFrameTime(early.record, kStartMs / 1000 - 1, 0);
    const QString out = orvtest::makeTempDir() + "/same.mp4";
    {
        FFFileWriter writer;
        writer.SetPath(out);
        for (size_t i = 0; i < video.size(); ++i) {
            ASSERT_EQ(writer.Write(video[i].Record()), 0) << "frame " << i;
            if (i == 10) {
                EXPECT_EQ(writer.Write(early.Record()), -1);  // before the file's start
            }
        }
        writer.Close();
    }
    const QJsonArray packets = PacketsOf(Probe(out), "video");
    EXPECT_EQ(size_t(packets.size()), video.size());
    EXPECT_TRUE(DtsIncrease(packets));
    // ffmpeg's own decode-to-null would squeeze these times onto a 25 fps
    // grid; a plain decode of every picture is the check here.
    EXPECT_EQ(DecodedVideoFrames(out), int(video.size()));
}

// What never makes a file: no container for the name, a JPEG stream, and
// key frames that lack their parameter sets until one carries them.
TEST(Mp4WriterStart, streams_that_cannot_start_a_file)
{
    const QString dir = orvtest::makeTempDir();
    std::vector<Frame> video = VideoFrames(Sample("h264"), STREAM_VIDEO_H264, kStartMs);
    std::vector<Frame> audio = AudioFrames(Sample("alaw"), STREAM_AUDIO_G711A, kStartMs);

    {
        FFFileWriter writer;
        writer.SetPath(dir + "/clip.nocontainer");
        EXPECT_EQ(writer.Write(video[0].Record()), -1);
        EXPECT_EQ(writer.Write(video[1].Record()), -1);
        writer.Close();
        EXPECT_EQ(QFileInfo(dir + "/clip.nocontainer").size(), 0);
    }
    {
        Frame jpeg = video[0];
        jpeg.record.codec = STREAM_VIDEO_JPEG;
        FFFileWriter writer;
        writer.SetPath(dir + "/jpeg.mp4");
        EXPECT_EQ(writer.Write(jpeg.Record()), 0);
        EXPECT_EQ(writer.Write(audio[0].Record()), -1);  // no audio stream to write to
        writer.Close();
        EXPECT_FALSE(QFile::exists(dir + "/jpeg.mp4"));
    }
    {
        // The first key frame stripped of its SPS and PPS is skipped.
        Frame bare = video[0];
        QByteArray units;
        for (const NalSpan &nal : SplitAnnexB(reinterpret_cast<const std::uint8_t *>(bare.payload.constData()),
                                              size_t(bare.payload.size()))) {
            const int type = H264NalType(nal);
            if (type != kH264NalSps && type != kH264NalPps)
                units += QByteArray("\0\0\0\1", 4) + QByteArray(reinterpret_cast<const char *>(nal.data), int(nal.size));
        }
        bare.payload = units;
        FFFileWriter writer;
        writer.SetPath(dir + "/bare.mp4");
        EXPECT_EQ(writer.Write(bare.Record()), 0);
        EXPECT_FALSE(QFile::exists(dir + "/bare.mp4"));
        for (size_t i = 1; i < video.size(); ++i)
            EXPECT_EQ(writer.Write(video[i].Record()), 0);
        writer.Close();
        const QJsonArray packets = PacketsOf(Probe(dir + "/bare.mp4"), "video");
        ASSERT_FALSE(packets.isEmpty());
        EXPECT_EQ(size_t(packets.size()), video.size() - 25);  // from the key frame at 1 s
        EXPECT_EQ(DecodeErrors(dir + "/bare.mp4"), QString());
    }
}

// A muxer write that fails is reported, not passed off as written.
TEST(Mp4WriterErrors, failed_write_returns_minus_one)
{
    const QString link = orvtest::makeTempDir() + "/full.mp4";
    ASSERT_TRUE(QFile::link("/dev/full", link));
    std::vector<Frame> video = VideoFrames(Sample("h264", 3), STREAM_VIDEO_H264, kStartMs);
    FFFileWriter writer;
    writer.SetPath(link);
    int failures = 0;
    for (Frame &f : video)
        failures += writer.Write(f.Record()) == -1;
    writer.Close();
    EXPECT_GT(failures, 0);
}

// The decoder configuration is picked by unit type, whatever stands before
// or between the parameter sets.
TEST(ParameterSets, picked_by_type)
{
    auto unit = [](std::initializer_list<int> bytes) {
        QByteArray u("\0\0\1", 3);
        for (int b : bytes)
            u.append(char(b));
        return u;
    };
    const QByteArray aud = unit({0x09, 0xF0});
    const QByteArray sei = unit({0x06, 0x05, 0x01, 0xAA, 0x80});
    const QByteArray sps = unit({0x67, 0x42, 0x00, 0x1E, 0xAB});
    const QByteArray pps = unit({0x68, 0xCE, 0x3C, 0x80});
    const QByteArray idr = unit({0x65, 0x88, 0x84, 0x00});
    const QByteArray vps5 = unit({0x40, 0x01, 0x0C});
    const QByteArray sps5 = unit({0x42, 0x01, 0x01});
    const QByteArray pps5 = unit({0x44, 0x01, 0xC1});
    const QByteArray aud5 = unit({0x46, 0x01, 0x50});
    const QByteArray idr5 = unit({0x26, 0x01, 0xAF});
    auto annexB4 = [](QByteArray u) { return QByteArray(1, '\0') + u; };

    struct Case {
        const char *name;
        std::uint32_t codec;
        QByteArray frame;
        QByteArray expected;
    } cases[] = {
        {"h264 plain", STREAM_VIDEO_H264, sps + pps + idr, annexB4(sps) + annexB4(pps)},
        {"h264 delimiter and SEI first", STREAM_VIDEO_H264, aud + sei + sps + pps + idr,
         annexB4(sps) + annexB4(pps)},
        {"h264 4-byte start codes", STREAM_VIDEO_H264, annexB4(aud) + annexB4(sps) + annexB4(pps) + annexB4(idr),
         annexB4(sps) + annexB4(pps)},
        {"h264 without PPS", STREAM_VIDEO_H264, sps + idr, {}},
        {"h265 with delimiter", STREAM_VIDEO_H265, aud5 + vps5 + sps5 + pps5 + idr5,
         annexB4(vps5) + annexB4(sps5) + annexB4(pps5)},
        {"h265 without VPS", STREAM_VIDEO_H265, sps5 + pps5 + idr5, {}},
        {"mpeg4 headers before the picture", STREAM_VIDEO_MPEG4,
         unit({0xB0, 0x01}) + unit({0xB5, 0x09}) + unit({0x00}) + unit({0x20, 0x08}) + unit({0xB6, 0x10}),
         unit({0xB0, 0x01}) + unit({0xB5, 0x09}) + unit({0x00}) + unit({0x20, 0x08})},
        {"jpeg", STREAM_VIDEO_JPEG, sps + pps + idr, {}},
        {"a start code cut off at the end", STREAM_VIDEO_H264, sps + pps + QByteArray("\0\0", 2),
         annexB4(sps) + annexB4(pps)},
    };
    for (const Case &c : cases) {
        const std::vector<std::uint8_t> got =
            ParameterSets(c.codec, reinterpret_cast<const std::uint8_t *>(c.frame.constData()), size_t(c.frame.size()));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(got.data()), int(got.size())).toHex(),
                  c.expected.toHex())
            << c.name;
    }
}

// The calendar fields are the UTC reading of the frame time, with the week
// starting on Monday.
TEST(StreamFrameTime, utc_calendar_fields)
{
    struct Case {
        std::int64_t seconds;
        std::uint16_t year, month, dayOfWeek, day, hour, minute, second;
    } cases[] = {
        {1700000000, 2023, 11, 2, 14, 22, 13, 20},  // a Tuesday
        {1704585600, 2024, 1, 7, 7, 0, 0, 0},       // a Sunday
        {1704671999, 2024, 1, 7, 7, 23, 59, 59},    // its last second
        {1704672000, 2024, 1, 1, 8, 0, 0, 0},       // the Monday after
        {951782400, 2000, 2, 2, 29, 0, 0, 0},       // a leap day
    };
    for (const Case &c : cases) {
        STREAM_FRAME f = MakeStreamFrame();
        SetStreamFrameTime(f, c.seconds, 999);
        EXPECT_EQ(f.year, c.year) << c.seconds;
        EXPECT_EQ(f.month, c.month) << c.seconds;
        EXPECT_EQ(f.dayOfWeek, c.dayOfWeek) << c.seconds;
        EXPECT_EQ(f.day, c.day) << c.seconds;
        EXPECT_EQ(f.hour, c.hour) << c.seconds;
        EXPECT_EQ(f.minute, c.minute) << c.seconds;
        EXPECT_EQ(f.second, c.second) << c.seconds;
        EXPECT_EQ(f.time, std::uint32_t(c.seconds));
        EXPECT_EQ(StreamFrameMs(f), c.seconds * 1000 + 999);
    }
}

// A copy carries every value and blocks of its own; an assignment lets go of
// the blocks it had (ASan sees a leak or a double free).
TEST(FileWriterOpenParams, copies_keep_values_and_own_their_blocks)
{
    const std::uint8_t video[] = {0, 0, 0, 1, 0x67, 0x42};
    const std::uint8_t audio[] = {0x12, 0x10};
    FileWriterOpenParam p;
    p.videoCodecId = 27;
    p.width = 1920;
    p.height = 1080;
    p.timeBaseDen = 25;
    p.audioCodecId = 86018;
    p.audioChannels = 2;
    p.audioSampleRate = 48000;
    p.openWord = 5;
    p.lastWord = 9;
    p.SetVideoExtradata(video, int(sizeof video));
    p.SetAudioExtradata(audio, int(sizeof audio));

    const auto same = [&](const FileWriterOpenParam &q) {
        EXPECT_EQ(q.videoCodecId, 27);
        EXPECT_EQ(q.width, 1920);
        EXPECT_EQ(q.height, 1080);
        EXPECT_EQ(q.timeBaseNum, 1);
        EXPECT_EQ(q.timeBaseDen, 25);
        EXPECT_EQ(q.gopSize, 30);
        EXPECT_EQ(q.audioCodecId, 86018);
        EXPECT_EQ(q.unusedWord, -1);
        EXPECT_EQ(q.audioChannels, 2);
        EXPECT_EQ(q.audioSampleRate, 48000);
        EXPECT_EQ(q.openWord, 5);
        EXPECT_EQ(q.lastWord, 9);
        ASSERT_EQ(q.videoExtradataLength, int(sizeof video));
        ASSERT_EQ(q.audioExtradataLength, int(sizeof audio));
        EXPECT_NE(q.videoExtradata, p.videoExtradata);
        EXPECT_NE(q.audioExtradata, p.audioExtradata);
        EXPECT_EQ(0, std::memcmp(q.videoExtradata, video, sizeof video));
        EXPECT_EQ(0, std::memcmp(q.audioExtradata, audio, sizeof audio));
    };
    const FileWriterOpenParam copied(p);
    same(copied);

    FileWriterOpenParam assigned;
    assigned.SetVideoExtradata(audio, int(sizeof audio));
    assigned = p;
    same(assigned);
    const FileWriterOpenParam &itself = assigned;
    assigned = itself;
    same(assigned);

    FileWriterOpenParam empty;
    assigned = empty;
    EXPECT_EQ(assigned.videoCodecId, 0);
    EXPECT_EQ(assigned.videoExtradata, nullptr);
    EXPECT_EQ(assigned.audioExtradataLength, 0);
}
