// The .dmd writer against the record tables and against the fixture
// generator, which lays the same frames out from the tables alone.
#include "rec_test_util.h"

#include <rec/dmd6e.h>
#include <rec/rec_fields.h>

#include <algorithm>
#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace qelint;

using namespace rectest;

namespace {

// Writes a generator script through the library into path.
void writeScript(const QString &scriptPath, const QString &path)
{
    const QJsonObject script = loadScript(scriptPath);
    const QByteArray h264 = orvtest::readFile(script.value("h264").toString());
    dmd6e *w = dmd6e_open(path.toUtf8().constData(), 0);
    ASSERT_NE(w, nullptr);
    const auto date = script.value("date").toArray();
    // A day has to exist before the first frame, as the writer refuses frames without one.
    ASSERT_EQ(dmd6e_new_day(w, uint16_t(date.at(0).toInt()), uint8_t(date.at(1).toInt()), uint8_t(date.at(2).toInt())), 0);
    // Declared outside the loop so that it outlives each descriptor that scriptFrame makes with
    // it.
    QByteArray store;
    for (const auto &f : script.value("frames").toArray()) {
        const dmd6_frame_desc d = scriptFrame(f.toObject(), h264, &store);
        // Success is the file offset at which the frame's data was put. Data lies behind the
        // header and the day, so a good result is above zero.
        ASSERT_GT(dmd6e_write_frame(w, &d), 0);
    }
    int64_t n = 0;
    for (const auto &e : script.value("events").toArray()) {
        const dmd6_event ev = scriptEvent(e.toObject());
        // The result is the event's index within the day, counted from 0, which is why it is
        // compared with a running number.
        ASSERT_EQ(dmd6e_add_event(w, &ev), n++);
    }
    dmd6e_close(w);
}

// Builds a key frame of 640x360 that passes the writer's checks, for tests to vary. The descriptor
// borrows the bytes, so data must outlive it; an empty array gives length 0.
dmd6_frame_desc frame(int camera, int time, int slot, const QByteArray &data)
{
    dmd6_frame_desc d{};
    d.camera = int8_t(camera);
    d.slot = int8_t(slot);
    d.key = 1;
    d.width = 640;
    d.height = 360;
    d.rate = 25;
    d.time = time;
    d.data = reinterpret_cast<const uint8_t *>(data.constData());
    d.length = int32_t(data.size());
    return d;
}

struct Fixture : ::testing::Test {
    QString dir = orvtest::makeTempDir();
    QString path(const char *name) const { return dir + "/" + name; }
};

} // namespace

TEST_F(Fixture, GoldenFileHasTheTablesOffsetsAndTheGeneratorsBytes)
{
    const QString script = path("golden.json");
    orvtest::writeFile(script, QJsonDocument(QJsonObject{
        {"date", QJsonArray{2026, 12, 19}},
        {"h264", orvtest::fixturesDir() + "/rtp/h264_640x360.h264"},
        {"frames", QJsonArray{QJsonObject{{"camera", 0}, {"time", 3600}, {"slot", 0}, {"key", 1}, {"width", 640},
                                          {"height", 360}, {"rate", 25}, {"src", QJsonArray{0, 100}}}}}}).toJson());
    writeScript(script, path("ours.dmd"));
    const QByteArray b = orvtest::readFile(path("ours.dmd"));
    // The parts follow one another: data at 7924, the ten-second block at 8024, the minute record
    // at 13384 and the hour record at 14352, which ends at 14840.
    ASSERT_EQ(b.size(), 14840);
    EXPECT_EQ(be32(b, 0), kDmdMagic);
    EXPECT_EQ(uint16_t(be32(b, 4) >> 16), 1568);
    EXPECT_EQ(uint16_t(be32(b, 4)), 1);      // day count
    EXPECT_EQ(be64(b, 8), 24u);              // first day
    // The day's entries start 16 bytes into it, eight bytes per hour for camera 0. Time 3600 is
    // hour 1, so its entry is at 24 + 16 + 8 = 48.
    EXPECT_EQ(be64(b, 48), 14352u);          // day entry (camera 0, hour 1) -> hour record
    EXPECT_EQ(be64(b, 14352), 13384u);       // hour entry minute 0 -> minute record
    EXPECT_EQ(be64(b, 13384), 8024u);        // minute entry second 0 -> ten-second block
    EXPECT_EQ(be32(b, 8024), 7924u);         // slot 0: data offset
    // The length sits above three low bits: 100 * 8 = 800, plus 4 for the key frame bit, is 804 or
    // 0x324. The format bit, value 2, is clear.
    EXPECT_EQ(be32(b, 8028), 0x324u);        // 100 bytes, key frame
    EXPECT_EQ(b.mid(7924, 100), orvtest::readFile(orvtest::fixturesDir() + "/rtp/h264_640x360.h264").left(100));
    gen({"dmd", script, path("gen.dmd")});
    // Compared inside EXPECT_TRUE so that a failure does not print both files in full.
    EXPECT_TRUE(b == orvtest::readFile(path("gen.dmd"))) << "generator bytes differ";
}

TEST_F(Fixture, ScriptedRecordingsMatchTheGenerator)
{
    // The starts are chosen for their borders: 3590 plus 25 seconds runs over 3600, and 7195 plus
    // 12 runs over 7200. An event block holds 1024 events, so 1030 leave six in a second block.
    struct Case {
        const char *name;
        QStringList args;
    } cases[] = {
        {"four cameras over a minute change", {"--cameras", "4", "--fps", "5", "--seconds", "25", "--start", "3590"}},
        {"hour change", {"--cameras", "2", "--fps", "2", "--seconds", "12", "--start", "7195"}},
        {"1030 events over two blocks", {"--cameras", "1", "--fps", "1", "--seconds", "3", "--events", "1030"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString script = path("s.json");
        orvtest::writeFile(script, gen(QStringList{"script"} + c.args));
        writeScript(script, path("ours.dmd"));
        gen({"dmd", script, path("gen.dmd")});
        EXPECT_EQ(sha(path("ours.dmd")), sha(path("gen.dmd")));
        // The writer carries on with a file that already exists, so the next row would otherwise
        // append to this recording.
        QFile::remove(path("ours.dmd"));
    }
}

TEST_F(Fixture, RefusedFramesWriteNothing)
{
    dmd6e *w = dmd6e_open(path("r.dmd").toUtf8().constData(), 0);
    ASSERT_NE(w, nullptr);
    const QByteArray data(100, 'x');
    auto before = frame(0, 10, 0, data);
    // The frame itself is valid; the lack of a day is the reason for refusing it.
    EXPECT_EQ(dmd6e_write_frame(w, &before), -1) << "no day yet";
    ASSERT_EQ(dmd6e_new_day(w, 2026, 12, 19), 0);
    // Kept in a variable of its own because the descriptor in the table only points to the bytes.
    const QByteArray big(kDmdMaxFrame + 1, 'y');
    struct Case {
        const char *name;
        dmd6_frame_desc d;
    } cases[] = {
        {"camera 32", frame(32, 10, 0, data)},   {"camera -1", frame(-1, 10, 0, data)},
        {"time 86400", frame(0, 86400, 0, data)}, {"time -1", frame(0, -1, 0, data)},
        {"slot 63", frame(0, 10, 63, data)},      {"length 0", frame(0, 10, 0, QByteArray())},
        {"longer than an entry can name", frame(0, 10, 0, big)},
    };
    // Read after the day was made, so it holds header and day. A refused frame must leave even
    // these bytes as they are, not merely add no data.
    const QByteArray start = orvtest::readFile(path("r.dmd"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dmd6e_write_frame(w, &c.d), -1);
        EXPECT_EQ(orvtest::readFile(path("r.dmd")), start);
    }
    dmd6e_close(w);
}

TEST_F(Fixture, AudioTakesNoFormatSlotAndAThirdSizeReplacesSlotOne)
{
    dmd6e *w = dmd6e_open(path("f.dmd").toUtf8().constData(), 0);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(dmd6e_new_day(w, 2026, 12, 19), 0);
    const QByteArray data(50, 'p');
    // Slot 60 is given as audio, without size or rate. The three video sizes compete for the two
    // formats a block has room for.
    struct Step {
        int slot, width, height;
    } steps[] = {{0, 640, 360}, {60, 0, 0}, {1, 1280, 720}, {2, 320, 240}};
    for (const auto &s : steps) {
        auto d = frame(0, 0, s.slot, data);
        d.width = uint16_t(s.width);
        d.height = uint16_t(s.height);
        d.rate = s.slot == 60 ? 0 : 25;
        d.key = s.slot == 60 ? 0 : 1;
        ASSERT_GT(dmd6e_write_frame(w, &d), 0);
    }
    dmd6e_close(w);
    const QByteArray b = orvtest::readFile(path("f.dmd"));
    // Time 0 of camera 0 uses the first entry at each level, so three reads lead from the day's
    // entry at 24 + 16 to the hour record, the minute record and the ten-second block.
    const qsizetype sec = qsizetype(be64(b, qsizetype(be64(b, qsizetype(be64(b, 24 + 16))))));
    ASSERT_GT(sec, 0);
    // A slot's entry is eight bytes, the data offset and then the word with length and bits. Slot
    // n therefore has its bits at n * 8 + 4, and value 2 among them selects the format.
    EXPECT_EQ(be32(b, sec + 4) & 2, 0u);            // slot 0: format 0
    EXPECT_EQ(be32(b, sec + 60 * 8 + 4) & 6, 0u);   // audio: no key, no format bit
    EXPECT_EQ(be32(b, sec + 8 + 4) & 2, 2u);        // slot 1: format 1
    EXPECT_EQ(be32(b, sec + 16 + 4) & 2, 2u);       // slot 2: format 1 again
    // The upper half belongs to format 0 and the lower half to format 1. The heights in the next
    // word are packed the same way.
    EXPECT_EQ(be32(b, sec + 520), 640u << 16 | 320u); // widths: 640 kept, 1280 replaced by 320
    EXPECT_EQ(be32(b, sec + 524), 360u << 16 | 240u);
    EXPECT_EQ(uint8_t(b.at(sec + 516)), 25);
}

TEST_F(Fixture, EventsOpenASecondBlockAndAReopenedWriterGoesOn)
{
    dmd6e *w = dmd6e_open(path("e.dmd").toUtf8().constData(), 0);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(dmd6e_new_day(w, 2026, 12, 19), 0);
    dmd6_event ev{};
    ev.kind = 3;
    // One event more than a block holds, so the last of these opens the second block.
    for (int i = 0; i < 1025; ++i)
        ASSERT_EQ(dmd6e_add_event(w, &ev), i);
    dmd6e_close(w);
    w = dmd6e_open(path("e.dmd").toUtf8().constData(), 0);
    ASSERT_NE(w, nullptr);
    ev.kind = 200;
    // The reopened writer has to find the end of the event chain in the file: the numbering goes
    // on at 1025 instead of starting again at 0.
    EXPECT_EQ(dmd6e_add_event(w, &ev), 1025);
    EXPECT_EQ(dmd6e_add_event(w, &ev), 1026);
    dmd6e_close(w);
    const QByteArray b = orvtest::readFile(path("e.dmd"));
    // The day's totals cover all its blocks, 1025 of kind 3, while the counts inside the blocks
    // below split into 1024 and 1.
    EXPECT_EQ(be32(b, 24 + 6424 + 4 * 3), 1025u);
    EXPECT_EQ(be32(b, 24 + 6424 + 4 * 200), 2u);
    // The day names its first event block at byte 6416, and a block begins with the offset of the
    // next one.
    const qsizetype first = qsizetype(be64(b, 24 + 6416));
    const qsizetype second = qsizetype(be64(b, first));
    ASSERT_GT(second, first);
    EXPECT_EQ(be32(b, first + 8 + 4 * 3), 1024u);
    EXPECT_EQ(be32(b, second + 8 + 4 * 3), 1u);
    EXPECT_EQ(be32(b, second + 8 + 4 * 200), 2u);
    // Entries of 16 bytes start at 1160 in a block. Event 1026 is entry 1026 - 1024 = 2 here,
    // behind the last of kind 3 and the first of kind 200.
    EXPECT_EQ(uint8_t(b.at(second + 1160 + 16 * 2)), 200);
}

TEST_F(Fixture, SelfPlayingProgramEndsWithCameraBlockAndHeaderCopy)
{
    const QByteArray player(1000, 'P');
    orvtest::writeFile(path("b.exe"), player);
    // The second argument is the base, the length of the program in front. Header and day go
    // behind it, yet the offsets stored and returned count from the start of the file.
    dmd6e *w = dmd6e_open(path("b.exe").toUtf8().constData(), 1000);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(dmd6e_set_camera(w, 33, "m", "d"), -1);
    ASSERT_EQ(dmd6e_set_camera(w, 2, "model", "dvr"), 0);
    ASSERT_EQ(dmd6e_set_channel_name(w, 32, "x"), -1);
    ASSERT_EQ(dmd6e_set_channel_name(w, 1, std::string(300, 'n').c_str()), 0);
    ASSERT_EQ(dmd6e_new_day(w, 2026, 12, 19), 0);
    const QByteArray data(64, 'v');
    const auto d = frame(1, 100, 0, data);
    ASSERT_GT(dmd6e_write_frame(w, &d), 1000);
    dmd6e_close(w);
    const QByteArray b = orvtest::readFile(path("b.exe"));
    EXPECT_EQ(b.left(1000), player);
    // The camera block of 8716 bytes and the 24-byte header copy close the file: 8716 + 24 = 8740.
    const qsizetype info = b.size() - 8740;
    EXPECT_EQ(be32(b, info + 4), 8716u);
    EXPECT_EQ(be32(b, info + 8), 2u);
    EXPECT_EQ(b.mid(info + 8460, 6), QByteArray("model", 6));
    // Names are fields of 256 bytes from 268 on, so channel 1 is at 268 + 256. The 300 characters
    // are cut to 255 to leave room for the terminating zero, where this QByteArray stops.
    EXPECT_EQ(QByteArray(b.constData() + info + 268 + 256).size(), 255);
    const qsizetype copy = b.size() - 24;
    EXPECT_EQ(be32(b, copy), kDmdMagic);
    // The first day lies behind the program and the header at the base: 1000 + 24 = 1024.
    EXPECT_EQ(be64(b, copy + 8), 1024u);
    EXPECT_EQ(be64(b, copy + 16), uint64_t(info));
    EXPECT_EQ(be64(b, 1000 + 16), 0u) << "the header at the base is left as it was";
}

TEST_F(Fixture, FilesTheWriterMustNotTouchFailTheOpenUnchanged)
{
    const QString script = path("s.json");
    orvtest::writeFile(script, gen({"script", "--cameras", "1", "--events", "3"}));
    gen({"dmd", script, path("good.dmd")});
    gen({"dmd", script, path("v1552.dmd"), "--version", "1552"});
    for (const char *kind : {"cut", "daycycle", "daylong", "eventloop"})
        gen({"damage", kind, path("good.dmd"), path(kind) + QString(".dmd")});
    for (const char *name : {"v1552.dmd", "cut.dmd", "daycycle.dmd", "daylong.dmd", "eventloop.dmd"}) {
        SCOPED_TRACE(name);
        const QByteArray before = sha(path(name));
        // The open has to judge the file before it writes anything, since the hash below must not
        // change even by a header update.
        EXPECT_EQ(dmd6e_open(path(name).toUtf8().constData(), 0), nullptr);
        EXPECT_EQ(sha(path(name)), before);
    }
    const int fd = open(path("eventloop.dmd").toUtf8().constData(), O_RDONLY);
    dmd6_header h;
    dmd6_day day;
    ASSERT_TRUE(dmd6_read_header_and_day(fd, &h, &day));
    // Asks the chain walk directly as well: on a chain that loops it gives up with -1 instead of
    // naming a block to append to.
    EXPECT_EQ(dmd6_find_last_event_block(fd, day), -1);
    close(fd);
}

TEST_F(Fixture, RecordsWhoseWriteFailedKeepTheirPlace)
{
    dmd6e *w = dmd6e_open(path("full.dmd").toUtf8().constData(), 0);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(dmd6e_new_day(w, 2026, 12, 19), 0);
    const QByteArray first(100, '1'), second(100, '2');
    // A full disk after the first frame's data: its records cannot be written.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Writing past the size limit raises SIGXFSZ, which ends the process by default. Ignored, it
    // turns into a failed write that the writer can report.
    auto *oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // The limit of 8024 bytes ends exactly behind the 100 bytes of frame data at 7924. Only the
    // soft limit is lowered, so that it can be raised again.
    small.rlim_cur = 7924 + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto a = frame(0, 3600, 0, first);
    const int64_t failed = dmd6e_write_frame(w, &a);
    // Put back before the result is judged, so that a failed expectation cannot leave the limit on
    // the rest of the process.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(failed, -1);
    auto b = frame(0, 3600, 1, second);
    // The first frame's records would end at 14840, as in the golden file. Data placed any earlier
    // would be overwritten once they are written.
    EXPECT_EQ(dmd6e_write_frame(w, &b), 14840) << "behind the records still to be written";
    dmd6e_close(w);
    const QByteArray bytes = orvtest::readFile(path("full.dmd"));
    ASSERT_EQ(bytes.size(), 14940);
    EXPECT_EQ(be64(bytes, 48), 14352u);
    EXPECT_EQ(be64(bytes, 14352), 13384u);
    EXPECT_EQ(be64(bytes, 13384), 8024u);
    // The frame reported as failed still has its entry in slot 0, with the second one in slot 1
    // eight bytes on.
    EXPECT_EQ(be32(bytes, 8024), 7924u);
    EXPECT_EQ(be32(bytes, 8032), 14840u);
    EXPECT_EQ(bytes.mid(14840, 100), second);
}

// A day by its place in the chain is the day a walk from the first day
// reaches: a chain that comes back to a day it passed goes round again, and
// a day that cannot be read whole ends the walk.
TEST_F(Fixture, DaysByPlaceFollowTheChainAsItStands)
{
    const int fd = open(path("chain.dmd").toUtf8().constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Days are laid end to end behind the header, so a day's number gives its offset and a number
    // beyond the last gives an offset past the end of the file.
    const auto at = [](int i) { return int64_t(kDmdHeaderSize) + int64_t(i) * int64_t(kDmdDaySize); };
    struct Row {
        const char *name;
        std::vector<int> next;  // the day after day i (-1: none)
        uint16_t days;
        bool cut;               // the file ends a byte short of its last day
        std::vector<int> want;  // the day at each place (-1: refused)
    } rows[] = {
        {"straight", {1, 2, -1}, 3, false, {0, 1, 2}},
        {"ends before its count", {1, -1}, 4, false, {0, 1, -1, -1}},
        {"onto itself", {1, 1}, 5, false, {0, 1, 1, 1, 1}},
        {"round two after one", {1, 2, 1}, 7, false, {0, 1, 2, 1, 2, 1, 2}},
        {"back to the first", {1, 2, 0}, 7, false, {0, 1, 2, 0, 1, 2, 0}},
        {"on past the end", {1, 9}, 4, false, {0, 1, -1, -1}},
        {"last day cut", {1, 2, -1}, 3, true, {0, 1, -1}},
        {"round onto a cut day", {1, 2, 1}, 5, true, {0, 1, -1, -1, -1}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(ftruncate(fd, 0), 0);
        const dmd6_header h{kDmdMagic, kDmdVersion, r.days, uint64_t(at(0)), 0};
        ASSERT_NE(dmd6_write_header(fd, 0, h), 0u);
        for (size_t i = 0; i < r.next.size(); ++i) {
            dmd6_day d{};
            // The year marks the day, so the result shows which one the walk reached.
            d.year = uint16_t(2000 + i);
            d.next = r.next[i] < 0 ? 0 : uint64_t(at(r.next[i]));
            ASSERT_NE(dmd6_write_day(fd, at(int(i)), d), 0u);
        }
        // One byte less makes the last day unreadable as a whole and leaves the days before it
        // intact.
        if (r.cut)
            ASSERT_EQ(ftruncate(fd, at(int(r.next.size())) - 1), 0);
        // With the chain 1, 2, 1 the places run 0, 1, 2, 1, 2, 1, 2: from day 2 the walk returns
        // to day 1, not to the first day.
        for (size_t k = 0; k < r.want.size(); ++k) {
            dmd6_day out{};
            const int got = dmd6_read_day_by_index(h, fd, int(k), &out);
            EXPECT_EQ(got, r.want[k] < 0 ? -1 : 0) << "place " << k;
            if (got == 0)
                EXPECT_EQ(out.year, 2000 + r.want[k]) << "place " << k;
        }
        dmd6_day out{};
        // The header's count bounds the places even where the chain goes on. In "back to the
        // first" place 7 would be day 1 again, but 7 days end at place 6.
        EXPECT_EQ(dmd6_read_day_by_index(h, fd, r.days, &out), -1);
    }
    close(fd);
}

// The records' tables move in runs of words: at every length and word width
// each word lands where a move word by word puts it, in either byte order,
// and nothing past the table is touched.
template <class Order, class T>
void expectTableMoves(const char *what)
{
    SCOPED_TRACE(what);
    for (size_t n = 0; n <= 70; ++n) {
        SCOPED_TRACE(n);
        // The spare byte on either side is a guard, and starting at byte 1 keeps the table off the
        // word's alignment.
        std::vector<uint8_t> bytes(1 + n * sizeof(T) + 1);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 37 + 11);
        // The extra last word keeps its 0x5A in both vectors, so comparing them whole also shows
        // that gets wrote nothing past n words, and nothing at all for n = 0.
        std::vector<T> words(n + 1, T(0x5A)), want(n + 1, T(0x5A));
        Order::gets(bytes.data() + 1, words.data(), n);
        for (size_t i = 0; i < n; ++i)
            want[i] = Order::template get<T>(bytes.data() + 1 + i * sizeof(T));
        ASSERT_EQ(words, want);
        std::vector<uint8_t> back(bytes.size(), 0xEE);
        Order::puts(back.data() + 1, words.data(), n);
        EXPECT_EQ(back.front(), 0xEE);
        EXPECT_EQ(back.back(), 0xEE);
        // Reading and writing back must give the original bytes, whichever order the machine
        // itself uses.
        EXPECT_TRUE(std::equal(back.begin() + 1, back.end() - 1, bytes.begin() + 1));
    }
}

TEST(RecordTables, RunsOfWordsMoveAsWordByWord)
{
    expectTableMoves<rec_be, uint16_t>("big 16");
    expectTableMoves<rec_be, uint32_t>("big 32");
    expectTableMoves<rec_be, uint64_t>("big 64");
    expectTableMoves<rec_le, uint16_t>("little 16");
    expectTableMoves<rec_le, uint32_t>("little 32");
    expectTableMoves<rec_le, uint64_t>("little 64");
}
