// The day-index writer on real data.db6 files, its .dmd mode, and merging
// whole .dmd files, checked against the fixture generator's reader.
#include "rec_test_util.h"

#include <rec/db6e.h>
#include <rec/dmd6e.h>

#include <QDir>

#include <fcntl.h>
#include <unistd.h>

using namespace qelint;

using namespace rectest;

namespace {

// Each test works on its own data.db6 in a fresh directory.
struct Db6 : ::testing::Test {
    QString dir = orvtest::makeTempDir();
    QString path(const QString &name) const { return dir + "/" + name; }
    // Returns a temporary, so a pointer taken from it is good only until the end of the full
    // expression that calls db().
    QByteArray db() const { return path("data.db6").toUtf8(); }
};

// Builds the 24-byte header apart from the library, so that the writer is not checked against
// itself. The version fills the upper half of its word, and the last word stays zero.
QByteArray header(uint32_t magic, uint16_t version, uint32_t count, uint32_t first, uint32_t free)
{
    QByteArray b(24, 0);
    // Words are stored with the high byte first, unlike those of the db5 index.
    auto put = [&](int o, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[o + i] = char(v >> (24 - 8 * i));
    };
    put(0, magic);
    put(4, uint32_t(version) << 16);
    put(8, count);
    put(12, first);
    put(16, free);
    return b;
}

} // namespace

TEST_F(Db6, NewFileAndDaysAreChained)
{
    db6e *w = db6e_open(db(), dir.toUtf8(), 0, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(orvtest::readFile(path("data.db6")), header(kDb6Magic, 1552, 0, 0, 0));
    int d = 0, s = 0, y = 0, m = 0;
    // With no day yet the call fails but still sets the day to -1; in the .dmd mode it leaves the
    // outputs alone.
    EXPECT_EQ(db6e_get_state(w, &d, &s, &y, &m), -1);
    EXPECT_EQ(d, -1);
    EXPECT_EQ(db6e_new_day(w, 2026, 12, 18), 1);
    QByteArray b = orvtest::readFile(path("data.db6"));
    // The first record follows the header directly, so count is 1 and the first link is 24.
    EXPECT_EQ(b.left(24), header(kDb6Magic, 1552, 1, 24, 0));
    EXPECT_EQ(be32(b, 24 + 4), 1u);
    EXPECT_EQ(db6e_new_day(w, 2026, 12, 19), 2);
    EXPECT_EQ(db6e_get_state(w, &d, &s, &y, &m), 2);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20261219);
    dmd6_event ev{};
    int out[2] = {7, 7};
    // A day index holds no frames, so both calls that would store one fail while a day is open.
    EXPECT_EQ(db6e_add_frame(w, &ev, out), -1);
    dmd6_frame_desc f{};
    EXPECT_EQ(db6e_write_frame(&f, w), -1);
    db6e_close(w);
    b = orvtest::readFile(path("data.db6"));
    ASSERT_EQ(b.size(), 24 + 2 * 13600);
    EXPECT_EQ(be32(b, 8), 2u);
    // The second record starts at 24 + 13600 = 13624, and the link to it sits at byte 8 of the
    // first.
    EXPECT_EQ(be32(b, 24 + 8), 24u + 13600u) << "the first day links the second";
    EXPECT_EQ(be32(b, 13624 + 4), 2u);
    // The date is packed into one word as year, month and day: the year in the upper half, then
    // one byte each.
    EXPECT_EQ(be32(b, 13624 + 12), 2026u << 16 | 12u << 8 | 19u);

    w = db6e_open(db(), nullptr, 0, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(db6e_new_day(w, 2026, 12, 20), 3) << "a reopened writer goes on from the newest day";
    db6e_close(w);
}

TEST_F(Db6, FilesThatAreNoDayIndexFailTheOpenUnchanged)
{
    const QString script = path("s.json");
    orvtest::writeFile(script, gen({"script"}));
    gen({"folder", path("loop"), R"({"days": [{"id": 1, "date": [2026, 12, 19], "slots": [6]}]})"});
    // Makes a file whose chain of days leads back into itself. The count in its header is so large
    // that it cannot serve to end the walk.
    gen({"damage", "db6loop", path("loop/data.db6"), path("loop.db6")});
    struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"version 1568", header(kDb6Magic, 1568, 0, 0, 0)},
        {"other magic", header(kDmdMagic, 1552, 0, 0, 0)},
        {"short header", header(kDb6Magic, 1552, 0, 0, 0).left(20)},
        {"chain looping under count 0xFFFFFFFF", orvtest::readFile(path("loop.db6"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        orvtest::writeFile(path("data.db6"), c.bytes);
        EXPECT_EQ(db6e_open(db(), nullptr, 0, 0), nullptr);
        // The bytes are compared because a failed open must not replace or repair the file.
        EXPECT_EQ(orvtest::readFile(path("data.db6")), c.bytes);
    }
}

TEST_F(Db6, FreeRecordIsReusedOnlyWhereItOverwritesNothing)
{
    struct Case {
        const char *name;
        uint32_t free;
        bool reused;
    } cases[] = {
        {"spare record behind the chain", 24 + 13600, true},
        {"the header", 8, false},
        {"the live day", 24, false},
        {"inside the live day", 100, false},
        {"past the end", 24 + 3 * 13600, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One live day at 24, one spare record behind it whose next is 0.
        QByteArray b = header(kDb6Magic, 1552, 1, 24, c.free);
        QByteArray day(13600, 0), spare(13600, 0);
        // The first 16 bytes are the magic, id 1, no next day and the date, where 07ea 0c 13 is
        // 2026, 12 and 19.
        day.replace(0, 16, QByteArray::fromHex("64623500000000010000000007ea0c13"));
        spare.replace(0, 4, QByteArray::fromHex("64623500"));
        b += day + spare;
        orvtest::writeFile(path("data.db6"), b);
        db6e *w = db6e_open(db(), nullptr, 0, 0);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(db6e_new_day(w, 2026, 12, 20), 2);
        db6e_close(w);
        const QByteArray a = orvtest::readFile(path("data.db6"));
        // The live day was the last in the chain, so its link now tells where the new day was put:
        // at 13624 when reused, else at 27224 behind the spare one.
        const uint32_t placed = be32(a, 24 + 8);
        EXPECT_EQ(placed, c.reused ? 24u + 13600u : 24u + 2 * 13600u);
        // Reusing the record moves the head of the free list on to the spare's own next, which is
        // 0. An offset that is not used stays in the header as it was.
        EXPECT_EQ(be32(a, 16), c.reused ? 0u : c.free);
        EXPECT_EQ(a.mid(0, 8), b.mid(0, 8));
        EXPECT_EQ(be32(a, 24 + 4), 1u) << "the live day keeps its id";
        EXPECT_EQ(be32(a, placed + 4), 2u);
        EXPECT_EQ(be32(a, 8), 2u);
    }
}

TEST_F(Db6, FreeListNamingTheHeaderLeavesItWhole)
{
    gen({"folder", dir, R"({"days": [{"id": 1, "date": [2026, 12, 19], "slots": [2]}]})"});
    // Sets the head of the free list to 8, a place within the header itself.
    gen({"damage", "freeheader", path("data.db6"), path("data.db6")});
    const QByteArray before = orvtest::readFile(path("data.db6"));
    db6e *w = db6e_open(db(), dir.toUtf8(), 0, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(db6e_new_day(w, 2026, 12, 20), 2);
    db6e_close(w);
    const QByteArray after = orvtest::readFile(path("data.db6"));
    EXPECT_EQ(after.size(), before.size() + 13600);
    EXPECT_EQ(after.left(8), before.left(8));
    EXPECT_EQ(be32(after, 16), 8u);
    // The comparison starts at byte 12 because the link before it has to change when the new day
    // is appended; all else in the old day stays.
    EXPECT_EQ(after.mid(24 + 12, 13600 - 12), before.mid(24 + 12, 13600 - 12));
}

TEST_F(Db6, MergingASlotSetsItsTenMinutesAndKeepsTheMarkBits)
{
    // A .dmd of slot 13 (02:10..02:19) with a frame in each minute of the
    // slot, one in 02:20 that is not the slot's, and an event frame at 02:15.
    QDir().mkpath(path("00000001"));
    const QString dmd = path("00000001/013.dmd");
    dmd6e *d = dmd6e_open(dmd.toUtf8(), 0);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(dmd6e_new_day(d, 2026, 12, 19), 0);
    const QByteArray data(40, 'a');
    // Eleven frames, from 02:10:07 to 02:20:07. Slot 13 starts at 13 * 10 = 130 minutes, so the
    // last frame belongs to slot 14 and must not be counted.
    for (int minute = 10; minute <= 20; ++minute) {
        dmd6_frame_desc f{};
        f.camera = 3;
        f.key = 1;
        f.time = 2 * 3600 + minute * 60 + 7;
        f.data = reinterpret_cast<const uint8_t *>(data.constData());
        f.length = data.size();
        // A bit in the mask makes this an event frame, which gets its minute marked in the second
        // table as well.
        f.mask[1] = minute == 15 ? 4 : 0;
        ASSERT_GT(dmd6e_write_frame(d, &f), 0);
    }
    dmd6_event ev{};
    ev.kind = 9;
    ASSERT_EQ(dmd6e_add_event(d, &ev), 0);
    dmd6e_close(d);

    db6e *w = db6e_open(db(), dir.toUtf8(), 0, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(db6e_merge_dmd(w, 13, dmd.toUtf8()), -1) << "no day yet";
    ASSERT_EQ(db6e_new_day(w, 2026, 12, 19), 1);
    EXPECT_EQ(db6e_merge_dmd(w, 13, path("00000001/missing.dmd").toUtf8()), -1);
    // A day has 24 * 6 = 144 slots, numbered 0 to 143.
    EXPECT_EQ(db6e_merge_dmd(w, 144, dmd.toUtf8()), -1);
    // The writer is closed before the file is edited directly, and opened again so that it works
    // on the edited record.
    db6e_close(w);
    // Bits 7 and 0 in the slot flag beforehand: 7 stays, 0 goes.
    QByteArray b = orvtest::readFile(path("data.db6"));
    // The slot flags start at byte 1168 of the day's record, one byte for each slot.
    b[24 + 1168 + 13] = char(0x81);
    orvtest::writeFile(path("data.db6"), b);
    w = db6e_open(db(), dir.toUtf8(), 0, 0);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(db6e_merge_dmd(w, 13, dmd.toUtf8()), 0);
    db6e_close(w);
    b = orvtest::readFile(path("data.db6"));
    // The merge sets bit 6, keeps bit 7 and clears bit 0: 0x81 becomes 0xC0.
    EXPECT_EQ(uint8_t(b.at(24 + 1168 + 13)), 0xC0);
    // The table at 1312 has a 64-bit word for each camera and hour with one bit per minute; camera
    // 3 at hour 2 is word 74. Bits 10 to 19 must be set, and bit 20 must not, though the file has
    // a frame there.
    EXPECT_EQ(be64(b, 24 + 1312 + 8 * (24 * 3 + 2)), ((uint64_t(1) << 20) - 1) & ~((uint64_t(1) << 10) - 1));
    // The event table follows 32 * 24 words of 8 bytes later, at 1312 + 6144 = 7456, and has the
    // bit of minute 15 alone.
    EXPECT_EQ(be64(b, 24 + 7456 + 8 * (24 * 3 + 2)), uint64_t(1) << 15);
    // The event counters start at byte 16, one word for each kind; the one event of kind 9 was
    // added up here.
    EXPECT_EQ(be32(b, 24 + 16 + 4 * 9), 1u);
    // The generator reads the same record out of the .dmd file.
    b[24 + 1168 + 13] = char(0x40);
    orvtest::writeFile(path("data.db6"), b);
    EXPECT_EQ(QJsonDocument::fromJson(gen({"dumpdb6", path("data.db6")})),
              QJsonDocument::fromJson(gen({"expectdb6", dir})));
}

TEST_F(Db6, DmdAndExeTargetsWriteOneDmdFile)
{
    // The ending of the name selects the .dmd mode, also with .part behind it.
    for (const char *name : {"backup.dmd", "player.exe", "x.dmd.part"}) {
        SCOPED_TRACE(name);
        db6e *w = db6e_open(path(name).toUtf8(), nullptr, 0, 0);
        ASSERT_NE(w, nullptr);
        int d = 5, s = 5, y = 5, m = 5;
        EXPECT_EQ(db6e_get_state(w, &d, &s, &y, &m), -1);
        EXPECT_EQ(d + s + y + m, 20) << "outputs untouched";
        // Days count from 0 here, and from 1 in a day index.
        EXPECT_EQ(db6e_new_day(w, 2026, 12, 19), 0);
        dmd6_event ev{};
        int out[2] = {-9, -9};
        // In this mode the call adds an event and returns its number within the day, 0 for the
        // first and 1 for the second.
        EXPECT_EQ(db6e_add_frame(w, &ev, out), 0);
        EXPECT_EQ(db6e_add_frame(w, &ev, out), 1);
        EXPECT_EQ(out[0], 1);
        EXPECT_EQ(out[1], 1);
        const QByteArray data(10, 'q');
        dmd6_frame_desc f{};
        f.time = 5;
        f.data = reinterpret_cast<const uint8_t *>(data.constData());
        f.length = data.size();
        EXPECT_GT(db6e_write_frame(&f, w), 0);
        // The limit is 32 cameras, so a count of 33 and a channel numbered 32 are refused.
        EXPECT_EQ(db6e_set_camera(33, w, "n", "t"), -1);
        EXPECT_EQ(db6e_set_channel_name(32, w, "n"), -1);
        db6e_close(w);
        EXPECT_EQ(be32(orvtest::readFile(path(name)), 0), kDmdMagic);
    }
}

// The walks of the day chain find a day by its id, the last day and the
// insert's place as a walk of whole records does: a day the file does not
// hold whole ends the walk, and the record handed out is the whole one.
TEST_F(Db6, ChainWalksStopWhereAWholeRecordWould)
{
    // The functions below work on a bare descriptor, so the test opens the file itself and keeps
    // it open through all the rows.
    const int fd = open(db().constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Gives the file offset of the i-th record when the days lie one after the other behind the
    // header.
    const auto at = [](int i) { return uint32_t(kDb6HeaderSize + size_t(i) * kDb6DaySize); };
    struct Row {
        const char *name;
        std::vector<uint32_t> ids;  // days in chain order, each at its place
        bool cut;                   // the file ends a byte short of the last day
        uint32_t find;              // the id looked for
        int64_t found;              // its place (-1: refused, 0: none)
        int64_t last;               // the last day's place (-1: refused)
    } rows[] = {
        {"whole", {3, 5, 9}, false, 5, 1, 2},
        {"not there", {3, 5, 9}, false, 7, -1, 2},
        {"last day cut", {3, 5, 9}, true, 9, -1, -1},
        {"found before the cut", {3, 5, 9}, true, 5, 1, -1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Empties the file so that no record of the row before is left behind a shorter one.
        ASSERT_EQ(ftruncate(fd, 0), 0);
        db6_header h{kDb6Magic, kDb6Version, 0, uint32_t(r.ids.size()), at(0), 0, 0};
        ASSERT_NE(db6_write_header(fd, h), 0u);
        for (size_t i = 0; i < r.ids.size(); ++i) {
            db6_day d{};
            d.magic = kDb6Magic;
            d.id = r.ids[i];
            d.next = i + 1 < r.ids.size() ? at(int(i + 1)) : 0;
            // Marks near the start, in the last slot flag and in the minute tables, different for
            // each day, show that the record handed out is the right one and was read through. The
            // 64-bit mark has its top and bottom bits set, so a lost half or a wrong byte order
            // shows.
            d.counters[0] = 100 + uint32_t(i);
            d.flags[143] = uint8_t(0x40 + i);
            d.rec[31][23] = 0x8000000000000001ull + i;
            ASSERT_NE(db6_write_day(fd, at(int(i)), d), 0u);
        }
        if (r.cut)
            ASSERT_EQ(ftruncate(fd, off_t(at(int(r.ids.size())) - 1)), 0);
        db6_day out{};
        const int64_t found = db6_find_day(h, fd, r.find, &out);
        EXPECT_EQ(found, r.found < 0 ? -1 : int64_t(at(int(r.found))));
        if (found > 0) {
            EXPECT_EQ(out.id, r.find);
            EXPECT_EQ(out.counters[0], 100 + uint32_t(r.found));
            EXPECT_EQ(out.rec[31][23], 0x8000000000000001ull + uint64_t(r.found));
        }
        // The head alone: found where the whole record is, its minute
        // tables left as they were.
        db6_day head{};
        // A value that no record holds, so a head read that touched the tables would be noticed.
        head.rec[31][23] = 7;
        EXPECT_EQ(db6_find_day_head(h, fd, r.find, &head), found);
        if (found > 0) {
            EXPECT_EQ(head.id, r.find);
            EXPECT_EQ(head.counters[0], 100 + uint32_t(r.found));
            EXPECT_EQ(head.flags[143], 0x40 + r.found);
            EXPECT_EQ(head.rec[31][23], 7u);
        }
        const int64_t last = db6_find_last_day(h, fd, &out);
        EXPECT_EQ(last, r.last < 0 ? -1 : int64_t(at(int(r.last))));
        if (last > 0)
            EXPECT_EQ(out.id, r.ids.back());
    }
    // A day inserted between two keeps the chain in id order, the day
    // before it whole.
    ASSERT_EQ(ftruncate(fd, 0), 0);
    db6_header h{kDb6Magic, kDb6Version, 0, 0, 0, 0, 0};
    ASSERT_NE(db6_write_header(fd, h), 0u);
    // Id 5 comes last and belongs between 3 and 9, so its insert has to relink day 3. The id is
    // also kept in a counter, which shows later that each record kept its own contents.
    for (uint32_t id : {3u, 9u, 5u}) {
        db6_day d{};
        d.magic = kDb6Magic;
        d.counters[1] = id;
        ASSERT_GT(db6_insert_day(&d, &h, fd, id), 0);
    }
    std::vector<uint32_t> order;
    // db6_insert_day updates the header passed to it, so the chain can be followed from h without
    // reading the header again.
    uint32_t offset = h.first;
    // One step more than the three days, so a chain that is too long or runs in a circle fails the
    // comparison instead of looping.
    for (int n = 0; n < 4 && offset != 0; ++n) {
        db6_day d{};
        ASSERT_NE(db6_read_day(fd, offset, &d), 0u);
        EXPECT_EQ(d.counters[1], d.id);
        order.push_back(d.id);
        offset = d.next;
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 5, 9}));
    close(fd);
}
