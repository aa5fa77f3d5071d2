// One MP4 file per channel, named from the export's base name, with the
// channel records looked up in a configuration hub.
#include "mediasamples.h"

#include <media/mp4export.h>

#include <config/globalconfig.h>
#include <devices/deviceinfo.h>

#include <testsupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace mediatest;

namespace {

constexpr std::int64_t kStartMs = 1700000000000;

class Mp4ExportTest : public testing::Test {
protected:
    // A channel record with that channel number; its key is returned.
    QString AddChannel(int channel)
    {
        TySpDeviceInfo record(new DEVICE_INFO);
        record->SetDeviceChannel(channel);
        EXPECT_TRUE(hub.addDevice(record, false, false));
        return record->GetUuid();
    }

    QStringList Files() const { return QDir(dir).entryList(QDir::Files, QDir::Name); }

    QGlobalConfig hub;
    QString dir = orvtest::makeTempDir();
};

} // namespace

TEST_F(Mp4ExportTest, file_names)
{
    EXPECT_EQ(Mp4Export::ChannelFileName("/x/clip", 0), "/x/clip[1].mp4");
    EXPECT_EQ(Mp4Export::ChannelFileName("/x/clip[CH]", 3), "/x/clip[4].mp4");
    EXPECT_EQ(Mp4Export::ChannelFileName("/x/clip[CH]_old[CH].mp4", 11), "/x/clip[12].mp4");

    const QString ch2 = AddChannel(2);
    Mp4Export plain;
    plain.SetConfig(&hub);
    EXPECT_EQ(plain.Open(dir + "/rec", {ch2}, false), 0);
    EXPECT_EQ(plain.GetFileName(2), dir + "/rec.mp4");
    EXPECT_TRUE(Files().isEmpty());  // files come with the first key frame
}

// Two channels of one device become two files; frames of a channel with
// no record, or with a key that names no record, get -1.
TEST_F(Mp4ExportTest, channels_to_their_own_files)
{
    const QString ch0 = AddChannel(0);
    const QString ch1 = AddChannel(1);
    std::vector<Frame> a = VideoFrames(Sample("h264"), STREAM_VIDEO_H264, kStartMs, 0);
    std::vector<Frame> b = VideoFrames(Sample("h265", 3), STREAM_VIDEO_H265, kStartMs, 1);
    std::vector<Frame> stream = Interleave(std::move(a), std::move(b));

    Mp4Export exporter;
    exporter.SetConfig(&hub);
    ASSERT_EQ(exporter.Open(dir + "/clip[CH].mp4", {ch0, "{no such key}", ch1}, true), 0);
    for (Frame &f : stream)
        ASSERT_EQ(exporter.Write(f.Record()), 0);
    Frame stray = stream.front();
    stray.record.channel = 5;
    EXPECT_EQ(exporter.Write(stray.Record()), -1);
    exporter.Close();

    EXPECT_EQ(Files(), QStringList({"clip[1].mp4", "clip[2].mp4"}));
    EXPECT_EQ(StreamOf(Probe(dir + "/clip[1].mp4"), "video").value("codec_name").toString(), "h264");
    EXPECT_EQ(StreamOf(Probe(dir + "/clip[2].mp4"), "video").value("codec_name").toString(), "hevc");
    EXPECT_EQ(DecodedVideoFrames(dir + "/clip[1].mp4"), 50);
    EXPECT_EQ(DecodedVideoFrames(dir + "/clip[2].mp4"), 75);
}

// Two keys with one channel number leave the later key's writer, and a
// new open first finishes the files of the last one.
TEST_F(Mp4ExportTest, same_channel_and_reopen)
{
    const QString first = AddChannel(0);
    const QString second = AddChannel(0);
    std::vector<Frame> video = VideoFrames(Sample("h264"), STREAM_VIDEO_H264, kStartMs);

    Mp4Export exporter;
    exporter.SetConfig(&hub);
    exporter.Open(dir + "/a", {first, second}, false);
    EXPECT_EQ(exporter.GetFileName(0), dir + "/a.mp4");
    for (Frame &f : video)
        ASSERT_EQ(exporter.Write(f.Record()), 0);

    exporter.Open(dir + "/b", {second}, false);
    // a.mp4 was finished by the reopen: it is whole before b gets a frame.
    EXPECT_EQ(DecodedVideoFrames(dir + "/a.mp4"), int(video.size()));
    EXPECT_EQ(exporter.Write(video[0].Record()), 0);
    exporter.Close();
    EXPECT_EQ(Files(), QStringList({"a.mp4", "b.mp4"}));
    EXPECT_EQ(DecodedVideoFrames(dir + "/b.mp4"), 1);
}
