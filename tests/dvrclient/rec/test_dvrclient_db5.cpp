// The db5 writer and its facade, read back by the fixture generator.
#include "rec_test_util.h"

#include <rec/dmde.h>

#include <QFileInfo>

#include <unistd.h>

using namespace qelint;

using namespace rectest;

namespace {

// Holds what the tests share: a fresh directory, the frame data and the way to read an image back
// through the generator rather than through the library.
struct Db5 : ::testing::Test {
    QString dir = orvtest::makeTempDir();
    QString path(const char *name) const { return dir + "/" + name; }
    QByteArray data = QByteArray(300, 'd');
    // The descriptor points into the fixture's data and copies nothing, so data must not change
    // while a descriptor is in use. A format of 0x0102 is split into 1 and 2.
    dmde_frame_desc frame(int camera, int time, int slot, uint16_t format = 0x0102) const
    {
        dmde_frame_desc f{};
        f.camera = uint8_t(camera);
        f.slot = int8_t(slot);
        f.key = 1;
        f.format_high = uint8_t(format >> 8);
        f.format_low = uint8_t(format);
        f.time = time;
        f.data = reinterpret_cast<const uint8_t *>(data.constData());
        f.length = data.size();
        return f;
    }
    // Has the generator read the image and returns what it found as JSON. base is where the image
    // starts, which is 0 unless something stands in front of it.
    QJsonObject dump(const char *name, int base = 0)
    {
        return QJsonDocument::fromJson(gen({"dumpdb5", path(name), QString::number(base)})).object();
    }
};

// Makes a new QFileInfo on each call, as one that is kept may answer with a size it has cached.
int64_t size(const QString &p)
{
    return QFileInfo(p).size();
}

} // namespace

TEST_F(Db5, DmdImageReadsBackAsWritten)
{
    dbe *f = dbe_open(path("b.dmd").toUtf8(), 0);
    ASSERT_NE(f, nullptr);
    // An image takes up to 16 cameras, numbered 0 to 15, so a count of 17 and a channel numbered
    // 16 both fail.
    EXPECT_EQ(dbe_set_camera(f, "dvr", 17), -1);
    EXPECT_EQ(dbe_set_camera(f, "dvr", 2), 0);
    EXPECT_EQ(dbe_set_channel_name(f, "x", 16), -1);
    EXPECT_EQ(dbe_set_model(f, "model"), 0);
    auto early = frame(0, 100, 0);
    EXPECT_EQ(dbe_write_frame(f, &early), -1) << "no day yet";
    ASSERT_EQ(dbe_new_day(f, 2026, 12, 19), 0);
    // One byte above the limit. The array has to outlive the loop below, since the descriptor only
    // points to it.
    const QByteArray big(kDmdeMaxFrame + 1, 'b');
    auto tooLong = frame(0, 100, 0);
    tooLong.data = reinterpret_cast<const uint8_t *>(big.constData());
    tooLong.length = big.size();
    struct Refused {
        const char *name;
        dmde_frame_desc d;
    } refused[] = {{"camera 16", frame(16, 100, 0)}, {"slot 32", frame(0, 100, 32)},
                   {"time 86400", frame(0, 86400, 0)}, {"slot -1", frame(0, 100, -1)},
                   {"longer than an entry can name", tooLong}};
    // The file size is compared as well, because a refused frame must not leave data behind that
    // no entry names.
    for (const auto &r : refused) {
        SCOPED_TRACE(r.name);
        const int64_t before = size(path("b.dmd"));
        EXPECT_EQ(dbe_write_frame(f, &r.d), -1);
        EXPECT_EQ(size(path("b.dmd")), before);
    }
    auto a = frame(0, 100, 0);
    const int64_t first = dbe_write_frame(f, &a);
    ASSERT_GT(first, 0);
    // The second frame of the same second rewrites the second record in place.
    auto b = frame(0, 100, 1, 0x0304);
    const int64_t before = size(path("b.dmd"));
    // The data starts exactly at the old end and the file grows by the data alone, which shows
    // that no new record was added for this frame.
    EXPECT_EQ(dbe_write_frame(f, &b), before);
    EXPECT_EQ(size(path("b.dmd")), before + data.size());
    auto c = frame(0, 100, 2, 0x0506);
    EXPECT_GT(dbe_write_frame(f, &c), 0);
    auto text = frame(0, 100, 30);
    EXPECT_GT(dbe_write_frame(f, &text), 0);
    auto nextHour = frame(1, 3700, 0);
    EXPECT_GT(dbe_write_frame(f, &nextHour), 0);
    dmd6_event ev{};
    // The highest event kind is 95; 96 is refused.
    ev.kind = 95;
    ev.hour = 1;
    EXPECT_EQ(dbe_add_event(f, &ev), 0);
    ev.kind = 96;
    EXPECT_EQ(dbe_add_event(f, &ev), -1);
    dbe_close(f);

    const QJsonObject d = dump("b.dmd");
    EXPECT_EQ(d.value("magic").toString(), "00646d64");
    EXPECT_EQ(d.value("version").toString(), "0005");
    EXPECT_EQ(d.value("days").toInt(), 1);
    EXPECT_GT(d.value("camera_info").toInt(), 0);
    const QJsonArray frames = d.value("frames").toArray();
    ASSERT_EQ(frames.size(), 5);
    // The frames are expected in the order written, the last one in the next hour and on another
    // camera.
    struct Want {
        int camera, time, slot, fs;
    } want[] = {{0, 100, 0, 0}, {0, 100, 1, 1}, {0, 100, 2, 1}, {0, 100, 30, 0}, {1, 3700, 0, 0}};
    for (int i = 0; i < 5; ++i) {
        const QJsonObject fr = frames.at(i).toObject();
        EXPECT_EQ(fr.value("camera").toInt(), want[i].camera) << i;
        EXPECT_EQ(fr.value("time").toInt(), want[i].time) << i;
        EXPECT_EQ(fr.value("slot").toInt(), want[i].slot) << i;
        EXPECT_EQ(fr.value("fs").toInt(), want[i].fs) << i;
        EXPECT_EQ(fr.value("length").toInt(), data.size()) << i;
        EXPECT_EQ(fr.value("key").toInt(), 1) << i;
    }
    EXPECT_EQ(frames.at(0).toObject().value("offset").toInt(), first);
    const QJsonArray events = d.value("events").toArray();
    ASSERT_EQ(events.size(), 1);
    // The event reads back as its kind, hour 1 and zeros for what was left unset.
    EXPECT_EQ(events.at(0).toArray(), (QJsonArray{95, 1, 0, 0}));
}

TEST_F(Db5, ANewDayGetsItsOwnRecordsAtTheSameTime)
{
    dmde *w = dmde_open(path("days.dmd").toUtf8(), 0);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(dmde_new_day(w, 2026, 12, 18), 0);
    // The same camera, time and slot are used on both days, so a writer that took up the first
    // day's records again would show here as a wrong day number.
    auto f = frame(0, 100, 0);
    ASSERT_GT(dmde_write_frame(w, &f), 0);
    ASSERT_EQ(dmde_new_day(w, 2026, 12, 19), 1);
    ASSERT_GT(dmde_write_frame(w, &f), 0);
    dmde_close(w);
    const QJsonArray frames = dump("days.dmd").value("frames").toArray();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames.at(0).toObject().value("day").toInt(), 0);
    EXPECT_EQ(frames.at(1).toObject().value("day").toInt(), 1);
}

TEST_F(Db5, SelfPlayingImageEndsWithCameraBlockAndHeaderCopy)
{
    // The 500 bytes stand in for a player program. The image is opened behind them and must leave
    // them as they are.
    orvtest::writeFile(path("p.exe"), QByteArray(500, 'P'));
    dbe *f = dbe_open(path("p.exe").toUtf8(), 500);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(dbe_set_camera(f, "dvr", 1), 0);
    ASSERT_EQ(dbe_new_day(f, 2026, 12, 19), 0);
    auto fr = frame(0, 10, 0);
    ASSERT_GT(dbe_write_frame(f, &fr), 500);
    dbe_close(f);
    const QByteArray b = orvtest::readFile(path("p.exe"));
    EXPECT_EQ(b.left(500), QByteArray(500, 'P'));
    EXPECT_EQ(b.mid(b.size() - 24, 4), QByteArray::fromHex("00646d64"));
    // The copy of the header fills the last 24 bytes, and the camera block of 4616 bytes stands
    // right before it, so it starts 4640 from the end. Its first word is its own size, low byte
    // first: 0x1208 is 4616.
    EXPECT_EQ(b.mid(b.size() - 4640, 4), QByteArray::fromHex("08120000")) << "own size 4616";
    EXPECT_EQ(dump("p.exe", 500).value("frames").toArray().size(), 1);
}

TEST_F(Db5, IndexModeKeepsDaysAndRefusesFramesAndEvents)
{
    // A name without .dmd or .exe selects the index mode here: a 20-byte header, then one record
    // of 6688 bytes for each day. Day numbers start at 1, not at 0 as in an image.
    dbe *f = dbe_open(path("index").toUtf8(), 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(size(path("index")), 20);
    EXPECT_EQ(dbe_new_day(f, 2026, 12, 18), 1);
    EXPECT_EQ(dbe_new_day(f, 2026, 12, 19), 2);
    auto fr = frame(0, 10, 0);
    EXPECT_EQ(dbe_write_frame(f, &fr), -1);
    dmd6_event ev{};
    EXPECT_EQ(dbe_add_event(f, &ev), -1);
    dbe_close(f);
    QByteArray b = orvtest::readFile(path("index"));
    ASSERT_EQ(b.size(), 20 + 2 * 6688);
    // The link at byte 8 of the first record reads 0x1A34, that is 6708 or 20 + 6688, where the
    // second record starts.
    EXPECT_EQ(b.mid(20 + 8, 4), QByteArray::fromHex("341a0000")) << "first links second at 6708";
    // A free list naming the header or the live day is not reused.
    for (uint32_t bad : {4u, 20u + 6688u}) {
        b.replace(16, 4, QByteArray(reinterpret_cast<const char *>(&bad), 4));
        orvtest::writeFile(path("index"), b);
        f = dbe_open(path("index").toUtf8(), 0);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(dbe_new_day(f, 2026, 12, 20), 3);
        dbe_close(f);
        const QByteArray a = orvtest::readFile(path("index"));
        EXPECT_EQ(a.size(), 20 + 3 * 6688);
        EXPECT_EQ(a.mid(0, 4), b.mid(0, 4));
        EXPECT_EQ(a.mid(20 + 6688 + 4, 4), QByteArray::fromHex("02000000"));
        // Puts the file back to two days, so that the next round also gets number 3.
        orvtest::writeFile(path("index"), b);
    }
    // A file of the header's size that is not such an index must fail the open and keep its bytes,
    // not be started afresh.
    const QByteArray other = QByteArray::fromHex("0035626400060000000000000000000000000000");
    orvtest::writeFile(path("index"), other);
    EXPECT_EQ(dbe_open(path("index").toUtf8(), 0), nullptr);
    EXPECT_EQ(orvtest::readFile(path("index")), other);
}

TEST_F(Db5, DataThatWouldStartAt4GiBIsRefused)
{
    dmde *w = dmde_open(path("big.dmd").toUtf8(), 0);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(dmde_new_day(w, 2026, 12, 19), 0);
    // A sparse file reaching 4 GiB: entries hold only 32-bit data offsets.
    ASSERT_EQ(truncate(path("big.dmd").toUtf8(), int64_t(1) << 32), 0);
    auto f = frame(0, 10, 0);
    EXPECT_EQ(dmde_write_frame(w, &f), -1);
    EXPECT_EQ(size(path("big.dmd")), int64_t(1) << 32);
    // The start is what counts: 4294966296 still fits 32 bits, and the 300 bytes of data end below
    // 4 GiB too.
    ASSERT_EQ(truncate(path("big.dmd").toUtf8(), (int64_t(1) << 32) - 1000), 0);
    EXPECT_EQ(dmde_write_frame(w, &f), (int64_t(1) << 32) - 1000) << "below 4 GiB it is written";
    dmde_close(w);
    // The file is sparse but has a length of almost 4 GiB, which a tool that copies the directory
    // might write out in full.
    QFile::remove(path("big.dmd"));
}
