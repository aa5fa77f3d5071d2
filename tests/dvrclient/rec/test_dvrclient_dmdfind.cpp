// The .dmd finder: day lists, calendar, record maps and event lists of files
// our writer makes, and the day-wide counts over a folder's 10-minute files.
#include "dmd_read_util.h"

#include <rec/dmd6f.h>

using namespace qelint;

using namespace rectest;
using namespace dmdtest;

namespace {

// Slot 61 is the first of the two text slots of a second. The generated payload is replaced by
// body, so the tests know the exact string to search for and compare.
Frame text(int camera, int time, const char *body)
{
    Frame f = frame(camera, 0, time, 61, 0);
    f.data = body;
    return f;
}

struct Fixture : ::testing::Test {
    QString dir = orvtest::makeTempDir();
    QString path(const char *name) const { return dir + "/" + name; }
    QString file;
    QByteArray before;
    // Camera 0 records 1:00:00-1:00:02 with an event frame at 1:00:01, camera 1
    // 2:01:40, camera 2 holds two texts; kinds 1, 3, 130 (text input 2).
    void SetUp() override
    {
        file = path("f.dmd");
        std::vector<Frame> frames{text(2, 5, "alarm one"), frame(0, 0, 3600, 0, 1), frame(0, 0, 3601, 0, 1),
                                  frame(0, 0, 3602, 0, 1), frame(1, 0, 7300, 0, 1), text(2, 86390, "Gate OPEN")};
        // Index 2 is camera 0's frame at 3601, because the text at 5 s stands first in the list.
        frames[2].event = 1;
        // An event is kind, start second, duration and, for a text event, the index in frames of
        // the frame holding its text. The kind of a text event is 128 plus its input, so 130
        // belongs to camera 2; index 0 is "alarm one" and index 5 is "Gate OPEN".
        const std::vector<Event> events{{1, 5, 0}, {130, 5, 1, 0}, {3, 3601, 2}, {130, 86390, 0, 5}};
        std::vector<int64_t> offsets;
        writeFile(file, frames, 1, 0, 3, events, &offsets);
        before = sha(file);
    }
    // Runs after each test of the fixture, also after one that failed an ASSERT, so a finder call
    // that changes the shared file is caught wherever it happens.
    void TearDown() override { EXPECT_EQ(sha(file), before); }
    dmd6f *open(bool maps, uint32_t textMask = 0)
    {
        // The third argument is a bit mask of excluded cameras; 0 leaves every camera in. Without
        // maps the handle refuses the map calls, as the first test checks.
        return dmd6f_open(file.toUtf8().constData(), maps, 0, textMask);
    }
    // Kinds and times of all matches of list entry 0.
    static std::vector<std::pair<int, int>> events(dmd6f *f, std::vector<std::string> *texts = nullptr)
    {
        int count = 0;
        EXPECT_EQ(dmd6f_get_day(f, 0, nullptr, nullptr, nullptr, &count, nullptr), 1);
        // One entry more than the day's count: a list that yields more matches than it announced
        // then shows up as n == count + 1, and the buffer is not empty when nothing matches.
        std::vector<dmd6f_event> out(size_t(count) + 1);
        std::vector<uint32_t> numbers(out.size());
        const int n = dmd6f_get_events(f, 0, 0, count + 1, out.data(), numbers.data());
        EXPECT_EQ(n, count);
        // Asking from the first position past the end is refused with -1; it is not answered with
        // an empty page.
        EXPECT_EQ(dmd6f_get_events(f, 0, count, 1, out.data(), nullptr), -1);
        std::vector<std::pair<int, int>> got;
        for (int i = 0; i < n; ++i) {
            // sec2 counts half seconds, so it is halved to get back to the second of the day:
            // 23:59:50 has sec2 100 and gives 82800 + 3540 + 50 = 86390.
            got.emplace_back(out[size_t(i)].kind, out[size_t(i)].hour * 3600 + out[size_t(i)].minute * 60 +
                                                      out[size_t(i)].sec2 / 2);
            // Events without a text have a null pointer here. The string is built from text_length
            // and does not depend on a terminator.
            if (texts && out[size_t(i)].text)
                texts->emplace_back(out[size_t(i)].text, out[size_t(i)].text_length);
        }
        return got;
    }
};

using Got = std::vector<std::pair<int, int>>;

// One handle is used throughout, so each setting must take effect on the next count and list
// without a new open, and an earlier filter must be lifted before the next one is tried.
TEST_F(Fixture, EventListsFollowKindsRangeAndText)
{
    dmd6f *f = open(false);
    ASSERT_NE(f, nullptr);
    int y = 0, m = 0, d = 0, index = -1, count = 0;
    ASSERT_EQ(dmd6f_get_day(f, 0, &y, &m, &d, &count, &index), 1);
    // Folds the date into one number, 2026 * 10000 + 12 * 100 + 17, so a single comparison covers
    // all three parts.
    EXPECT_EQ(y * 10000 + m * 100 + d, 20261217);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(events(f), (Got{{1, 5}, {130, 5}, {3, 3601}, {130, 86390}}));
    // 23:59:50 counts with end 86400; 00:00:05 does not with start 10.
    ASSERT_EQ(dmd6f_set_range(f, 10, 86400), 0);
    EXPECT_EQ(events(f), (Got{{3, 3601}, {130, 86390}}));
    ASSERT_EQ(dmd6f_set_range(f, 0, 5), 0);
    // The end of the range is inclusive: both events that start at second 5 count with end 5.
    EXPECT_EQ(events(f), (Got{{1, 5}, {130, 5}}));
    // A text matches in another letter case; other kinds still count.
    ASSERT_EQ(dmd6f_set_range(f, 0, 86400), 0);
    ASSERT_EQ(dmd6f_set_text(f, "gATe", 1u << 2), 0);
    std::vector<std::string> texts;
    // The mask 1u << 2 aims the search at input 2. Its event at 5 s holds "alarm one" and drops
    // out, while kinds 1 and 3 are not text kinds and stay.
    EXPECT_EQ(events(f, &texts), (Got{{1, 5}, {3, 3601}, {130, 86390}}));
    EXPECT_EQ(texts, std::vector<std::string>{"Gate OPEN"});
    // Only kind 3 on.
    uint8_t kinds[kDmdEventKinds] = {};
    kinds[3] = 1;
    ASSERT_EQ(dmd6f_set_kinds(f, kinds), 0);
    ASSERT_EQ(dmd6f_set_text(f, "", 0), 0);
    EXPECT_EQ(events(f), (Got{{3, 3601}}));
    uint64_t a[32], b[32];
    // The handle was opened without maps, so both the hour map and the events-only switch answer
    // -1.
    EXPECT_EQ(dmd6f_hour_map(f, 0, a, b), -1);
    EXPECT_EQ(dmd6f_set_event_only(f, 1), -1);
    dmd6f_close(f);
}

TEST_F(Fixture, PagesOfAListOverSeveralBlocksJoinUpToTheWholeList)
{
    // 2,500 events over three blocks, every third of kind 4 (the rest kind
    // 5): a list of kind 4 alone skips entries in every block.
    std::vector<Event> many;
    // The loop index is at once the event's start second and its position in the file's list,
    // which lets the checks below compute both from the match number.
    for (int i = 0; i < 2500; ++i)
        many.push_back({i % 3 == 0 ? 4 : 5, i, 0});
    const QString big = path("many.dmd");
    writeFile(big, {frame(0, 0, 10, 0, 1)}, 1, 0, 1, many);
    dmd6f *f = dmd6f_open(big.toUtf8().constData(), 0, 0, 0);
    ASSERT_NE(f, nullptr);
    uint8_t kinds[kDmdEventKinds] = {};
    kinds[4] = 1;
    ASSERT_EQ(dmd6f_set_kinds(f, kinds), 0);
    int count = 0;
    ASSERT_EQ(dmd6f_get_day(f, 0, nullptr, nullptr, nullptr, &count, nullptr), 1);
    // The matches are 0, 3, 6 and so on up to 2499, which makes 2499 / 3 + 1 = 834.
    ASSERT_EQ(count, 834);
    // Single entries, pages with a short rest (834 = 8 * 100 + 34 and 2 * 341 + 152), and the
    // whole list in one call.
    for (const int page : {1, 100, 341, 834}) {
        SCOPED_TRACE(page);
        std::vector<dmd6f_event> out(static_cast<size_t>(page));
        std::vector<uint32_t> numbers(out.size());
        for (int n = 0; n < count; n += page) {
            const int got = dmd6f_get_events(f, 0, n, page, out.data(), numbers.data());
            // The last page may be short: with pages of 100 the call at 800 returns 34.
            ASSERT_EQ(got, std::min(page, count - n)) << n;
            for (int i = 0; i < got; ++i) {
                // Match k is event 3k of the file. Entry 5 of the page starting at 100 is
                // therefore event 315, at second 315.
                const int at = (n + i) * 3;
                ASSERT_EQ(out[size_t(i)].kind, 4) << n + i;
                ASSERT_EQ(out[size_t(i)].hour * 3600 + out[size_t(i)].minute * 60 + out[size_t(i)].sec2 / 2, at);
                // The numbers are positions in the unfiltered list, so the skipped events of kind
                // 5 are counted in them.
                ASSERT_EQ(numbers[size_t(i)], uint32_t(at)) << n + i;
            }
        }
    }
    dmd6f_close(f);
}

TEST_F(Fixture, OpenTable)
{
    // A text-input mask whose kinds hold nothing on the first day fails the open.
    dmd6f *f = open(false, 1u << 5);
    EXPECT_EQ(f, nullptr);
    f = open(false, 1u << 2);
    // Input 2 has text events on this day, so the same kind of mask lets the open succeed.
    EXPECT_NE(f, nullptr);
    dmd6f_close(f);
    // A file without day blocks.
    dmd6e *w = dmd6e_open(path("empty.dmd").toUtf8().constData(), 0);
    ASSERT_NE(w, nullptr);
    // Closed without a dmd6e_new_day call, so the file exists but holds no day to list; the open
    // below then has to return null just as for a missing path.
    dmd6e_close(w);
    EXPECT_EQ(dmd6f_open(path("empty.dmd").toUtf8().constData(), 1, 0, 0), nullptr);
    EXPECT_EQ(dmd6f_open(path("missing.dmd").toUtf8().constData(), 1, 0, 0), nullptr);
}

TEST_F(Fixture, RecordMaps)
{
    dmd6f *f = open(true);
    ASSERT_NE(f, nullptr);
    uint64_t rec[32], ev[32];
    ASSERT_EQ(dmd6f_hour_map(f, 0, rec, ev), 0);
    // The index is the camera and the bit is the hour. Camera 0 records in hour 1, camera 1 at
    // 7300 s in hour 2, and camera 2's texts at 5 s and 86390 s set bits 0 and 23, so text records
    // count as recorded too.
    EXPECT_EQ(rec[0], 1u << 1);
    EXPECT_EQ(rec[1], 1u << 2);
    EXPECT_EQ(rec[2], (1u << 0) | (1u << 23));
    EXPECT_EQ(ev[0], 1u << 1);
    EXPECT_EQ(ev[1], 0u);
    ASSERT_EQ(dmd6f_minute_map(f, 0, 2, rec, ev), 0);
    // 7300 s is 100 s into hour 2, hence minute 1. Camera 0 has nothing in that hour and stays 0.
    EXPECT_EQ(rec[1], 1u << 1);
    EXPECT_EQ(rec[0], 0u);
    ASSERT_EQ(dmd6f_second_map(f, 0, 1, 0, rec, ev), 0);
    // Seconds 0, 1 and 2 of 1:00 are recorded, giving binary 111 = 7; the event frame at second 1
    // alone gives 2.
    EXPECT_EQ(rec[0], 7u);
    EXPECT_EQ(ev[0], 2u);
    // Hours run from 0 to 23, so 24 is refused.
    EXPECT_EQ(dmd6f_second_map(f, 0, 24, 0, rec, ev), -1);
    EXPECT_EQ(dmd6f_get_events(f, 0, 0, 1, nullptr, nullptr), -1);
    // Events-only maps: recorded bits stay clear.
    ASSERT_EQ(dmd6f_set_event_only(f, 1), 0);
    ASSERT_EQ(dmd6f_hour_map(f, 0, rec, ev), 0);
    EXPECT_EQ(rec[0], 0u);
    EXPECT_EQ(ev[0], 1u << 1);
    dmd6f_close(f);
    // An excluded camera's maps are empty.
    f = dmd6f_open(file.toUtf8().constData(), 1, 1u << 0, 0);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(dmd6f_hour_map(f, 0, rec, ev), 0);
    EXPECT_EQ(rec[0] | ev[0], 0u);
    // The mask hides camera 0 alone; camera 1 keeps its bit for hour 2.
    EXPECT_EQ(rec[1], 1u << 2);
    dmd6f_close(f);
}

TEST_F(Fixture, TwoDaysOfOneDateAndTheCalendar)
{
    const QString multi = path("multi.dmd");
    dmd6e *w = dmd6e_open(multi.toUtf8().constData(), 0);
    ASSERT_NE(w, nullptr);
    const Frame fr = frame(0, 0, 100, 0, 1);
    // Deliberately not in date order, with one date twice: the day list keeps the order of
    // writing, while the calendar sorts by month.
    const int dates[][3] = {{2026, 12, 19}, {2026, 12, 19}, {2026, 11, 30}};
    for (const auto &dt : dates) {
        ASSERT_GE(dmd6e_new_day(w, uint16_t(dt[0]), uint8_t(dt[1]), uint8_t(dt[2])), 0);
        dmd6_frame_desc x{};
        x.key = 1, x.width = 640, x.height = 360, x.rate = 25, x.time = 100;
        // The descriptor points into fr's bytes, so fr has to outlive each write call.
        x.data = reinterpret_cast<const uint8_t *>(fr.data.constData());
        x.length = int32_t(fr.data.size());
        ASSERT_GT(dmd6e_write_frame(w, &x), 0);
    }
    dmd6e_close(w);
    dmd6f *f = dmd6f_open(multi.toUtf8().constData(), 1, 0, 0);
    ASSERT_NE(f, nullptr);
    // The last argument picks among days of the same date, counting from 0, and the result is the
    // index in the day list. November was written last and so has index 2, although its date is
    // the earliest.
    EXPECT_EQ(dmd6f_find_day(f, 2026, 12, 19, 0), 0);
    EXPECT_EQ(dmd6f_find_day(f, 2026, 12, 19, 1), 1);
    EXPECT_EQ(dmd6f_find_day(f, 2026, 12, 19, 2), -1);
    EXPECT_EQ(dmd6f_find_day(f, 2026, 11, 30, 0), 2);
    // counts is indexed by the day of the month, 1 to 31, hence 32 entries.
    int y, m, counts[32];
    ASSERT_EQ(dmd6f_get_month(f, 0, &y, &m, counts), 1);
    EXPECT_EQ(y * 100 + m, 202611);
    EXPECT_EQ(counts[30], 1);
    ASSERT_EQ(dmd6f_get_month(f, 1, &y, &m, counts), 1);
    EXPECT_EQ(y * 100 + m, 202612);
    EXPECT_EQ(counts[19], 2);
    // Only two months occur, so index 2 is past the end and yields 0 where the others yield 1.
    EXPECT_EQ(dmd6f_get_month(f, 2, &y, &m, counts), 0);
    uint64_t rec[32], ev[32];
    ASSERT_EQ(dmd6f_hour_map(f, 1, rec, ev), 0);
    // The second day of the shared date has a map of its own; its frame at 100 s lies in hour 0.
    EXPECT_EQ(rec[0], 1u);
    dmd6f_close(f);
}

TEST_F(Fixture, DayWideCountsSkipSlotsWithoutTheirFlag)
{
    const QString folder = path("backup");
    ASSERT_TRUE(QDir().mkpath(folder + "/00000001"));
    db6_day record{};
    // Three equal copies of the fixture's file become 000.dmd, 002.dmd and 003.dmd, so differences
    // between the slots can come only from the record.
    for (const int slot : {0, 2, 3})
        ASSERT_TRUE(QFile::copy(file, folder + QString("/00000001/%1.dmd").arg(slot, 3, 10, QChar('0'))));
    record.flags[0] = record.flags[2] = 0xC0;
    // Slot 3 has its file but lacks the bit 0x40 that slots 0 and 2 carry, and must be left out of
    // the lists below.
    record.flags[3] = 0x80;
    record.counters[3] = 7;
    record.counters[130] = 2;
    const auto hashes = folderHashes(folder);
    uint8_t kinds[kDmdEventKinds] = {};
    kinds[3] = kinds[130] = 1;
    // Sums the record's own counters of the chosen kinds, 7 + 2. These numbers differ on purpose
    // from what the files hold.
    EXPECT_EQ(db6_count_kinds(record, kinds), 9u);
    dmd6f_day_list *list = dmd6f_day_list_new(folder.toUtf8().constData(), 1, dmd6f_setup{0, 0, kinds, nullptr});
    ASSERT_NE(list, nullptr);
    // Counted from the files: each copy has one event of kind 3 and two of kind 130, so two slots
    // give 2 * 3 = 6, not the record's 9.
    EXPECT_EQ(dmd6f_day_count_events(list, 0, 86399, record), 6);
    const dmd6f_slot_item *items = nullptr;
    ASSERT_EQ(dmd6f_day_items(list, &items), 2);
    EXPECT_EQ(items[0].slot, 0);
    EXPECT_EQ(items[1].slot, 2);
    // first is the day-wide position of the slot's first match; slot 0 holds matches 0 to 2, so
    // slot 2 begins at 3.
    EXPECT_EQ(items[1].first, 3);
    dmd6f_event out[8];
    uint32_t numbers[8];
    // Starts at match 2, the last of slot 0, and runs on into slot 2: of the six matches four are
    // left, though eight were asked for.
    ASSERT_EQ(dmd6f_day_get_events(list, 2, 8, numbers, out), 4);
    EXPECT_EQ(numbers[0], 3u);
    // The slot sits above bit 24 and the event's position in its file's unfiltered list below.
    // Position 0 is of kind 1 and filtered out, so slot 2 starts with 1.
    EXPECT_EQ(numbers[1], 2u << 24 | 1u);
    EXPECT_EQ(numbers[3], 2u << 24 | 3u);
    // The first and last entries come from different files; both texts must be readable after the
    // one call that went through both.
    EXPECT_STREQ(out[0].text, "Gate OPEN");
    EXPECT_STREQ(out[3].text, "Gate OPEN");
    dmd6f_day_list_free(list);
    EXPECT_EQ(folderHashes(folder), hashes);
}

TEST_F(Fixture, DamagedFilesFailAfterBoundedWork)
{
    const QString script = path("s.json");
    orvtest::writeFile(script, gen({"script", "--cameras", "1", "--fps", "2", "--seconds", "3", "--events", "3"}));
    gen({"dmd", script, path("good.dmd")});
    for (const char *kind : {"cut", "daycycle", "daylong", "eventloop"}) {
        const QString f = path(kind) + QString(".dmd");
        gen({"damage", kind, path("good.dmd"), f});
        const QByteArray h = sha(f);
        for (int maps = 0; maps < 2; ++maps) {
            // Either outcome of the open is accepted. What counts is that every call returns and
            // that the file's hash stays the same.
            dmd6f *x = dmd6f_open(f.toUtf8().constData(), maps, 0, 0);
            if (!x)
                continue;
            uint64_t rec[32], ev[32];
            dmd6f_event out[16];
            // The indices go past the days the file may have, so calls for absent days are covered
            // along with damaged ones.
            for (int i = 0; i < 4; ++i) {
                dmd6f_hour_map(x, i, rec, ev);
                dmd6f_second_map(x, i, 1, 0, rec, ev);
                dmd6f_get_events(x, i, 0, 16, out, nullptr);
            }
            dmd6f_set_range(x, 3600, 3602);
            dmd6f_get_events(x, 0, 0, 16, out, nullptr);
            dmd6f_close(x);
        }
        EXPECT_EQ(sha(f), h) << kind;
    }
}

} // namespace
