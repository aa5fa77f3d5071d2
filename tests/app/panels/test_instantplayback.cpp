// The record information of a view's instant playback: the minute marks of
// its time bar and the store that the notification thread writes into.
#include <panels/instantplayback.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace ORVALITEV2;

namespace {

constexpr std::uint64_t kStart = 1706745600;  // 2024-02-01 00:00 UTC

RecordInfoBlock Report(std::uint64_t spanHours, const std::vector<std::vector<int>> &rows)
{
    RecordInfoBlock info;
    info.start = kStart;
    info.spanCount = spanHours;
    for (const auto &cells : rows) {
        PB_REC_INFO::Channel channel;
        channel.cells = cells;
        info.channels.push_back(channel);
    }
    return info;
}

std::vector<int> Minutes(std::size_t count, std::initializer_list<std::size_t> recorded, int type = 1)
{
    std::vector<int> cells(count, 0);
    for (std::size_t m : recorded)
        cells[m] = type;
    return cells;
}

} // namespace

// One mark per minute of the span, keyed by the minute's start, true where
// the channel row's record type is not 0; a missing row gives none; a span
// longer than the row's cells (a device's count) stops at the cells.
TEST(RecordMarks, OneMarkPerMinuteOfTheChannelsRow)
{
    const struct {
        const char *name;
        std::uint64_t span;
        int row;
        bool ok;
        int count;
        std::vector<qint64> recorded;  // minute indexes
    } cases[] = {
        {"first row, one hour", 1, 0, true, 60, {0, 59}},
        {"second row, its own minutes", 1, 1, true, 60, {7}},
        {"row past the report", 1, 2, false, 0, {}},
        {"negative row", 1, -1, false, 0, {}},
        {"span shorter than the cells", 0, 0, true, 0, {}},
        {"span longer than the cells", 3, 0, true, 60, {0, 59}},
        {"span of a broken report", UINT64_MAX, 0, true, 60, {0, 59}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RecordInfoBlock info = Report(c.span, {Minutes(60, {0, 59}), Minutes(60, {7}, 4)});
        QMap<qint64, bool> marks;
        EXPECT_EQ(buildRecordMarks(info, c.row, marks), c.ok);
        ASSERT_EQ(marks.size(), c.count);
        if (c.count == 0)
            continue;
        EXPECT_EQ(marks.firstKey(), qint64(kStart));
        EXPECT_EQ(marks.lastKey(), qint64(kStart + 59 * 60));
        std::vector<qint64> recorded;
        for (auto it = marks.cbegin(); it != marks.cend(); ++it) {
            if (it.value())
                recorded.push_back((it.key() - qint64(kStart)) / 60);
        }
        EXPECT_EQ(recorded, c.recorded);
    }
}

// A view has a block from the start of its playback; reports replace it,
// the close empties it, and a report for a view without one adds nothing.
TEST(RecordInfoStore, BlocksFollowTheViewsPlayback)
{
    RecordInfoStore store;
    QMap<qint64, bool> marks;
    EXPECT_FALSE(store.buildRecordMarks(3, 0, marks));

    store.replace(3, Report(1, {Minutes(60, {1})}));
    EXPECT_FALSE(store.contains(3));

    store.ensure(3);
    EXPECT_FALSE(store.buildRecordMarks(3, 0, marks));  // an empty report has no rows
    store.replace(3, Report(1, {Minutes(60, {1})}));
    EXPECT_TRUE(store.buildRecordMarks(3, 0, marks));
    EXPECT_TRUE(marks.value(qint64(kStart + 60)));

    store.ensure(3);  // a second start keeps the report
    marks.clear();
    EXPECT_TRUE(store.buildRecordMarks(3, 0, marks));

    store.clear(3);
    EXPECT_TRUE(store.contains(3));
    EXPECT_FALSE(store.buildRecordMarks(3, 0, marks));
    store.removeAll();
    EXPECT_FALSE(store.contains(3));
}

// Reports from a notification thread while the GUI thread builds marks:
// every build sees one whole report (ThreadSanitizer sees any race).
TEST(RecordInfoStore, ReportsAndMarksRunOnTwoThreads)
{
    RecordInfoStore store;
    store.ensure(0);
    std::atomic<bool> done{false};
    std::thread reports([&] {
        for (int i = 0; i < 300; ++i)
            store.replace(0, Report(1, {Minutes(60, {}, 0), Minutes(60, {std::size_t(i % 60)})}));
        done = true;
    });
    for (int i = 0; i < 100000 && !done; ++i) {
        QMap<qint64, bool> marks;
        if (store.buildRecordMarks(0, 1, marks)) {
            EXPECT_EQ(marks.size(), 60);
            EXPECT_EQ(std::count(marks.cbegin(), marks.cend(), true), 1);
        }
    }
    reports.join();
    QMap<qint64, bool> marks;
    EXPECT_TRUE(store.buildRecordMarks(0, 1, marks));
    EXPECT_TRUE(marks.value(qint64(kStart + 299 % 60 * 60)));
}
