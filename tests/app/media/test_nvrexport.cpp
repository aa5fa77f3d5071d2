// Native exports read back with an independent walker of the format; the
// hash entries and the password digest are checked against sha256sum and
// md5sum.
#include "mediasamples.h"
#include "nvrwalker.h"

#include <media/nvrexport.h>

#include <devices/datastore.h>

#include <testsupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <memory>

using namespace mediatest;

namespace {

constexpr std::int64_t kStartMs = 1700000000000;
const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(kStartMs, Qt::UTC);

Frame Synthetic(int channel, std::uint32_t media, std::int64_t ms, bool key = false, int size = 200,
                std::uint16_t width = 160, std::uint16_t height = 120)
{
    Frame f;
    f.record = MakeStreamFrame();
    f.record.mediaType = media;
    f.record.channel = channel;
    SetStreamFrameTime(f.record, ms / 1000, std::uint32_t(ms % 1000));
    if (media == STREAM_MEDIA_VIDEO) {
        f.record.codec = STREAM_VIDEO_H264;
        f.record.media.video.keyFrame = key ? 1 : 0;
        f.record.width = width;
        f.record.height = height;
    } else {
        f.record.codec = STREAM_AUDIO_G711A;
        f.record.media.bitRate = 64000;
        f.record.sampleRate = 8000;
    }
    f.payload.resize(size);
    for (int i = 0; i < size; ++i)
        f.payload[i] = char((ms + i * 7 + channel) & 0xFF);
    return f;
}

Frame EndMarker(std::int64_t ms)
{
    Frame f;
    f.record = MakeStreamFrame();
    f.record.mediaType = STREAM_MEDIA_END;
    SetStreamFrameTime(f.record, ms / 1000, std::uint32_t(ms % 1000));
    return f;
}

// The hex digest a reference tool prints for bytes.
QString ToolDigest(const QString &tool, const QByteArray &bytes)
{
    const QString path = orvtest::makeTempDir("digest") + "/input";
    orvtest::writeFile(path, bytes);
    const orvtest::ProcessResult r = orvtest::runProcess(tool, {path});
    return QString::fromLatin1(r.out.left(r.out.indexOf(' ')));
}

class NvrExportTest : public testing::Test {
protected:
    void SetUp() override
    {
        viewer = QByteArray("MZ") + QByteArray(3000, '\x5A');
        ASSERT_TRUE(orvtest::writeFile(dir + "/RozeVozazu.exe", viewer));
        const std::u16string folder = dir.toStdU16String();
        store = std::make_unique<CDataStore>(folder.c_str(), folder.c_str());
    }

    std::unique_ptr<CNVRExport> Prepared(bool hash, const QList<QPair<int, QString>> &channels, int spanSeconds = 3600)
    {
        auto e = std::make_unique<CNVRExport>(hash);
        e->SetDataStore(store.get());
        e->SetChannels(channels);
        e->SetStartTime(kStart);
        e->SetEndTime(kStart.addSecs(spanSeconds));
        e->Prepare();
        return e;
    }

    void Push(CNVRExport &e, std::vector<Frame> &frames)
    {
        for (Frame &f : frames)
            e.PushFrame(f.Record());
    }

    nvrwalk::Walk Walk() const { return nvrwalk::WalkFile(out, std::uint64_t(viewer.size())); }

    QString dir = orvtest::makeTempDir();
    QString out = dir + "/export.exe";
    QByteArray viewer;
    std::unique_ptr<CDataStore> store;
};

} // namespace

// A single-channel export of real H.264 and G.711: viewer, header, name,
// descriptor chain, one-second segments, every frame, the segment list
// newest first and one hash entry per key frame.
TEST_F(NvrExportTest, single_channel_export_reads_back)
{
    std::vector<Frame> video = VideoFrames(Sample("h264", 3), STREAM_VIDEO_H264, kStartMs, 4);
    std::vector<Frame> audio = AudioFrames(Sample("alaw", 3), STREAM_AUDIO_G711A, kStartMs, 4);
    for (Frame &a : audio)
        a.record.sampleRate = 8000;
    std::vector<Frame> stream = Interleave(video, audio);
    const QString password = QStringLiteral("p\u00e4ssw\u00f6rd-\u6f22");

    auto e = Prepared(true, {{4, QStringLiteral("Front door \u00e9")}});
    e->SetPassword(password);
    ASSERT_TRUE(e->OpenOutput(out));
    Push(*e, stream);
    Frame end = EndMarker(kStartMs + 3000);
    e->PushFrame(end.Record());
    e->Stop();
    ASSERT_FALSE(e->HasFailed()) << e->GetErrorText().toStdString();

    const nvrwalk::Walk w = Walk();
    ASSERT_TRUE(w.errors.isEmpty()) << w.errors.join("; ").toStdString();
    EXPECT_EQ(orvtest::readFile(out).left(viewer.size()), viewer);
    // It carries the password's digest: for its owner alone.
    EXPECT_EQ(QFile(out).permissions() & 0x0077, QFileDevice::Permissions());
    EXPECT_EQ(w.header.words[0], 1u);
    EXPECT_EQ(w.header.words[1], 10100u);
    EXPECT_EQ(w.header.words[2], 1u);
    EXPECT_EQ(w.header.videoChannels, 1u);
    EXPECT_EQ(w.header.audioChannels, 1u);
    EXPECT_EQ(w.header.videoBlob, 1024u);
    EXPECT_EQ(w.header.word1072, 2u);
    EXPECT_EQ(w.names, QStringList{QStringLiteral("Front door \u00e9")});
    EXPECT_EQ(w.header.firstDate, 20231114u);  // 1700000000 is 2023-11-14 22:13:20 UTC
    EXPECT_EQ(w.header.firstTime, 221320000u);

    // Video first, then audio: two blocks, the first linked to the second.
    ASSERT_EQ(w.descBlocks.size(), 2u);
    EXPECT_EQ(w.descBlocks[0].next, w.descBlocks[1].position);
    EXPECT_EQ(w.descBlocks[1].first, w.descBlocks[0].position);
    EXPECT_EQ(w.descBlocks[1].next, 0u);
    EXPECT_EQ(w.descBlocks[0].video[0].codec, 5u);
    EXPECT_EQ(w.descBlocks[0].video[0].width, 160u);
    EXPECT_EQ(w.descBlocks[0].audio[0].codec, 0u);
    EXPECT_EQ(w.descBlocks[1].audio[0].codec, 4u);
    EXPECT_EQ(w.descBlocks[1].audio[0].sampleRate, 8000u);
    EXPECT_EQ(w.descBlocks[1].audio[0].bitRate, 64000u);

    // Every frame, in order, with its channel chain and key links: a record
    // points to the latest key frame when its successor was written.
    ASSERT_EQ(w.frames.size(), stream.size());
    std::uint64_t latestKey = 0, bytes = 0;
    for (size_t i = 0; i < w.frames.size(); ++i) {
        const nvrwalk::Frame &f = w.frames[i];
        EXPECT_EQ(f.payload, stream[i].payload) << i;
        EXPECT_EQ(f.channel, 0u);
        EXPECT_EQ(f.media, stream[i].record.mediaType);
        if (f.key)
            latestKey = f.position;
        const bool last = i + 1 == w.frames.size();
        const bool keyNext = !last && w.frames[i + 1].media == 1 && w.frames[i + 1].key;
        EXPECT_EQ(f.latestKey, keyNext ? w.frames[i + 1].position : latestKey) << i;
        EXPECT_EQ(f.next, last ? 0u : w.frames[i + 1].position) << i;
        bytes += 60 + f.length;
    }

    // Segments of about a second each, numbered from 1 and chained; the
    // list at the end holds the same records newest first.
    ASSERT_GE(w.segments.size(), 3u);
    EXPECT_EQ(w.header.segmentCount, w.segments.size());
    std::uint64_t segmentBytes = 0;
    for (size_t i = 0; i < w.segments.size(); ++i) {
        EXPECT_EQ(w.segments[i].number, i + 1);
        EXPECT_EQ(w.segments[i].self, w.segments[i].position);
        EXPECT_EQ(w.segments[i].previous, i ? w.segments[i - 1].position : 0u);
        segmentBytes += w.segments[i].bytes;
    }
    EXPECT_EQ(segmentBytes, bytes);
    for (const nvrwalk::Frame &f : w.frames) {
        const auto owner = std::find_if(w.segments.rbegin(), w.segments.rend(),
                                        [&](const nvrwalk::Segment &s) { return s.position < f.position; });
        ASSERT_NE(owner, w.segments.rend());
        EXPECT_EQ(f.segment, owner->position);
    }
    ASSERT_EQ(w.segmentList.size(), w.segments.size());
    for (size_t i = 0; i < w.segments.size(); ++i)
        EXPECT_EQ(w.segmentList[w.segments.size() - 1 - i].raw, w.segments[i].raw) << i;

    // One entry per video key frame: its record's position and sha256sum's
    // digest of its payload.
    std::vector<const nvrwalk::Frame *> keys;
    for (const nvrwalk::Frame &f : w.frames)
        if (f.media == 1 && f.key)
            keys.push_back(&f);
    ASSERT_EQ(w.hashes.size(), keys.size());
    ASSERT_EQ(keys.size(), 3u);
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(w.hashes[i].position, std::uint32_t(keys[i]->position));
        EXPECT_EQ(QString::fromLatin1(w.hashes[i].digest.toHex()), ToolDigest("sha256sum", keys[i]->payload));
    }
    EXPECT_FALSE(QFile::exists(dir + "/export.hash"));

    QByteArray utf16le;
    for (const QChar c : password)
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    EXPECT_EQ(QString::fromLatin1(w.header.password), ToolDigest("md5sum", utf16le));
}

// Frames of several channels are written in time order; on a full tie the
// later channel of the list goes first, and a channel outside the list is
// written as channel index 0.
TEST_F(NvrExportTest, channels_written_in_time_order)
{
    auto e = Prepared(false, {{3, "A"}, {7, "B"}, {8, "C"}});
    ASSERT_TRUE(e->OpenOutput(out));
    const std::int64_t t = kStartMs + 500;
    std::vector<Frame> frames = {
        Synthetic(8, STREAM_MEDIA_VIDEO, t - 1, true),  // C holds the others back at t - 1
        Synthetic(3, STREAM_MEDIA_VIDEO, t, true),
        Synthetic(7, STREAM_MEDIA_VIDEO, t, true),
        Synthetic(8, STREAM_MEDIA_VIDEO, t + 1),  // now A and B at t are due together
        Synthetic(9, STREAM_MEDIA_VIDEO, t + 2),
    };
    Push(*e, frames);
    Frame end = EndMarker(t + 10);
    e->PushFrame(end.Record());
    e->Stop();

    const nvrwalk::Walk w = Walk();
    ASSERT_TRUE(w.errors.isEmpty()) << w.errors.join("; ").toStdString();
    EXPECT_EQ(w.names, QStringList({"A", "B", "C"}));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> order;  // (channel index, ms)
    for (const nvrwalk::Frame &f : w.frames)
        order.emplace_back(f.channel, f.time % 1000);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
        {2, 499}, {1, 500}, {0, 500}, {2, 501}, {0, 502}};
    EXPECT_EQ(order, expected);
}

// A new resolution writes a new descriptor block, links the previous one
// to it and starts a new segment; frames past the requested span are dropped.
TEST_F(NvrExportTest, resolution_change_and_end_of_span)
{
    auto e = Prepared(false, {{0, "cam"}}, 2);
    ASSERT_TRUE(e->OpenOutput(out));
    std::vector<Frame> frames;
    for (int i = 0; i < 40; ++i) {  // 4 s at 10 fps, 320x240 from 1.5 s
        const bool big = i >= 15;
        frames.push_back(Synthetic(0, STREAM_MEDIA_VIDEO, kStartMs + i * 100, i % 10 == 0, 300,
                                   big ? 320 : 160, big ? 240 : 120));
    }
    Push(*e, frames);
    Frame end = EndMarker(kStartMs + 2000);
    e->PushFrame(end.Record());
    e->Stop();

    const nvrwalk::Walk w = Walk();
    ASSERT_TRUE(w.errors.isEmpty()) << w.errors.join("; ").toStdString();
    ASSERT_EQ(w.frames.size(), 30u);  // seconds 0, 1 and 2 of the span; 3 is past it
    ASSERT_EQ(w.descBlocks.size(), 2u);
    EXPECT_EQ(w.descBlocks[0].next, w.descBlocks[1].position);
    EXPECT_EQ(w.descBlocks[1].video[0].width, 320u);
    EXPECT_EQ(w.descBlocks[1].video[0].height, 240u);
    // The first 320x240 frame opens a segment under the new block.
    const auto changed = std::find_if(w.segments.begin(), w.segments.end(), [&](const nvrwalk::Segment &s) {
        return s.descBlock == w.descBlocks[1].position;
    });
    ASSERT_NE(changed, w.segments.end());
    EXPECT_EQ(changed->startTime % 100000, 21500u);  // hh:mm:21.500
    EXPECT_EQ(changed->firstFrame[0], w.frames[15].position);
}

// How a run ends on disk: a longer earlier file leaves nothing behind; a
// run stopped early, a missing viewer and failed writes leave no export;
// hashing off makes no side file.
TEST_F(NvrExportTest, file_outcomes)
{
    std::vector<Frame> frames;
    for (int i = 0; i < 30; ++i)
        frames.push_back(Synthetic(0, STREAM_MEDIA_VIDEO, kStartMs + i * 100, i % 10 == 0));
    Frame end = EndMarker(kStartMs + 3000);

    {
        SCOPED_TRACE("longer earlier file, hashing off");
        ASSERT_TRUE(orvtest::writeFile(out, QByteArray(1 << 20, '\x77')));
        auto e = Prepared(false, {{0, "cam"}});
        ASSERT_TRUE(e->OpenOutput(out));
        Push(*e, frames);
        e->PushFrame(end.Record());
        e->Stop();
        const nvrwalk::Walk w = Walk();
        EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join("; ").toStdString();
        EXPECT_EQ(w.frames.size(), frames.size());
        EXPECT_TRUE(w.hashes.empty());
        EXPECT_EQ(w.fileSize, w.header.endPosition);
        EXPECT_FALSE(QFile::exists(dir + "/export.hash"));
    }
    {
        SCOPED_TRACE("stopped before the end marker");
        auto e = Prepared(true, {{0, "cam"}});
        ASSERT_TRUE(e->OpenOutput(out));
        Push(*e, frames);
        e->Stop();
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_FALSE(QFile::exists(dir + "/export.hash"));
    }
    {
        SCOPED_TRACE("viewer missing, then empty");
        auto e = Prepared(false, {{0, "cam"}});
        QFile::remove(dir + "/RozeVozazu.exe");
        EXPECT_FALSE(e->OpenOutput(out));
        EXPECT_FALSE(QFile::exists(out));
        orvtest::writeFile(dir + "/RozeVozazu.exe", {});
        EXPECT_FALSE(e->OpenOutput(out));
        EXPECT_FALSE(QFile::exists(out));
        orvtest::writeFile(dir + "/RozeVozazu.exe", viewer);
    }
    {
        SCOPED_TRACE("the export cannot be reopened");
        auto e = Prepared(false, {{0, "cam"}});
        ASSERT_TRUE(e->OpenOutput(out));
        QFile::remove(out);
        QDir().mkdir(out);
        Push(*e, frames);
        e->PushFrame(end.Record());
        e->Stop();
        EXPECT_TRUE(e->HasFailed());
        QDir().rmdir(out);
    }
    {
        SCOPED_TRACE("the hash file cannot be made");
        QDir().mkdir(dir + "/export.hash");
        auto e = Prepared(true, {{0, "cam"}});
        ASSERT_TRUE(e->OpenOutput(out));
        Push(*e, frames);
        e->PushFrame(end.Record());
        e->Stop();
        EXPECT_TRUE(e->HasFailed());
        EXPECT_FALSE(QFile::exists(out));
        QDir().rmdir(dir + "/export.hash");
    }
    {
        SCOPED_TRACE("an export named like its side file");
        const QString named = dir + "/clip.hash";
        EXPECT_EQ(CNVRExport::HashFilePath(named), named + ".hash");
        EXPECT_EQ(CNVRExport::HashFilePath(dir + "/clip.v2.exe"), dir + "/clip.hash");
        auto e = Prepared(true, {{0, "cam"}});
        ASSERT_TRUE(e->OpenOutput(named));
        Push(*e, frames);
        e->PushFrame(end.Record());
        e->Stop();
        const nvrwalk::Walk w = nvrwalk::WalkFile(named, std::uint64_t(viewer.size()));
        EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join("; ").toStdString();
        EXPECT_EQ(w.hashes.size(), 3u);
    }
}

// Frames are written while the export runs, not held until its end.
TEST_F(NvrExportTest, written_as_frames_come)
{
    auto e = Prepared(false, {{0, "a"}, {1, "b"}});
    ASSERT_TRUE(e->OpenOutput(out));
    std::vector<Frame> frames;
    for (int i = 0; i < 100; ++i)
        frames.push_back(Synthetic(i % 2, STREAM_MEDIA_VIDEO, kStartMs + (i / 2) * 40, i < 2));
    Push(*e, frames);
    // Only the newest frame of the leading channel may wait for the other.
    EXPECT_TRUE(orvtest::waitUntil([&] { return e->QueuedFrameCount() <= 1; }, 10000));
    e->Stop();
}

// Ten minutes of two channels through a small queue: memory stays within
// the queue's limit and every frame reaches the file.
TEST_F(NvrExportTest, ten_minute_export_keeps_memory_bounded)
{
    constexpr qint64 kLimit = 256 * 1024;
    auto e = Prepared(true, {{0, "a"}, {1, "b"}});
    e->SetQueueLimit(kLimit);
    ASSERT_TRUE(e->OpenOutput(out));
    size_t pushed = 0, keys = 0;
    for (std::int64_t ms = 0; ms < 600 * 1000; ms += 20) {
        Frame audio = Synthetic(0, STREAM_MEDIA_AUDIO, kStartMs + ms, false, 160);
        e->PushFrame(audio.Record());
        ++pushed;
        if (ms % 40 == 0) {
            for (int channel = 0; channel < 2; ++channel) {
                const bool key = ms % 2000 == 0;
                Frame video = Synthetic(channel, STREAM_MEDIA_VIDEO, kStartMs + ms, key, 1000);
                e->PushFrame(video.Record());
                ++pushed;
                keys += key;
            }
        }
    }
    Frame end = EndMarker(kStartMs + 600 * 1000);
    e->PushFrame(end.Record());
    e->Stop();
    ASSERT_FALSE(e->HasFailed()) << e->GetErrorText().toStdString();
    EXPECT_LE(e->PeakQueuedBytes(), kLimit + 2000);

    const nvrwalk::Walk w = Walk();
    ASSERT_TRUE(w.errors.isEmpty()) << w.errors.join("; ").toStdString();
    EXPECT_EQ(w.frames.size(), pushed);
    EXPECT_EQ(w.hashes.size(), keys);
    EXPECT_GE(w.segments.size(), 600u);
}
