// The playback control manager against a real search session over the
// recording plug-in: the time model, the reports from the plug-in's
// threads, sessions and bookmarks on a real configuration database, the
// transport and the thumbnail requests.
#include "managerfixture.h"

#include <database/records.h>
#include <media/pbmanage.h>
#include <session/pdimanageregistry.h>

#include <QSignalSpy>

#include <thread>

using recordedtest::Clock;
using recordedtest::Notice;

namespace {

// The first day of the test recordings, and a time in it.
QDateTime At(int hour, int minute = 0, int second = 0)
{
    return Clock(hour, minute, second);
}

// A per-minute map of two hours from 10:00 for one channel.
std::unique_ptr<MinuteRecordMap> MinuteMap()
{
    auto map = std::make_unique<MinuteRecordMap>();
    // Entry 0 is read as channel 0 and entry 1 as channel 1 by the tests below, and a cell's index
    // is its minute from 10:00. Cells begin at 0, no record, so a test sets just the minutes it
    // needs.
    map->start = At(10).toSecsSinceEpoch();
    map->hours = 2;
    map->entries.resize(2);
    for (MinuteRecordEntry &e : map->entries) {
        e.minutes.assign(MinuteRecordMap::kCells, 0);
        e.second.assign(MinuteRecordMap::kCells, 0);
    }
    return map;
}

} // namespace

// ---------------------------------------------------------------- the time model

TEST_F(ManagerTest, the_span_chooses_the_resolution_and_the_count_of_a_record_information_request)
{
    // The unit follows the span: 7 up to a day, 8 up to 30 days, 9 up to 180 days, and nothing
    // beyond. The count is the whole hours or days plus two: 3600 s gives 1 + 2 = 3, and 2592000 s
    // gives 720 + 2 = 722. A full day would give 26 and is held at 24.
    OpenWithRange(At(0), At(23));
    const quint64 t = Secs(At(10));
    const struct {
        // The span is 64 bits wide, and the last case needs that: 1 << 32 cut to 32 bits would be
        // 0 and pass for a very short span.
        quint64 span;
        bool sent;
        QList<QPair<int, int>> requests;  // (unit, count) the plug-in sees
    } cases[] = {
        {86400, true, {{7, 24}}},  // a minute map holds one day at most
        {3600, true, {{7, 3}}},
        {86401, true, {{8, 26}}},
        {2592000, true, {{8, 722}}},
        {15552000, true, {{9, 182}}},
        {15552001, false, {}},
        {quint64(1) << 32, false, {}},
    };
    for (const auto &c : cases) {
        // The recorded calls are dropped before each case, so the list compared belongs to this
        // span alone.
        reset();
        EXPECT_EQ(manager->requestDeviceRecInfo(t, c.span), c.sent) << c.span;
        EXPECT_EQ(StatusRequests(), c.requests) << c.span;
    }
    // Each resolution refuses a span above its own limit by itself.
    reset();
    EXPECT_FALSE(manager->requestDevice1MinRecInfo(t, 86401));
    EXPECT_FALSE(manager->requestDevice30MinRecInfo(t, 2592001));
    EXPECT_FALSE(manager->requestDevice1DayRecInfo(t, 15552001));
    EXPECT_TRUE(StatusRequests().isEmpty());

    // Without an open search nothing is asked.
    manager->closeDevice();
    reset();
    // A span of 3600 was accepted above, so here the refusal comes from the closed search.
    EXPECT_FALSE(manager->requestDeviceRecInfo(t, 3600));
    EXPECT_TRUE(StatusRequests().isEmpty());
}

TEST_F(ManagerTest, the_time_range_is_at_least_an_hour_and_shows_its_last_hour)
{
    // 100 to 1000 is too short, and an hour before 1000 would lie below 0, so the start is held at
    // 0 and the end raised to 3600. 5000 to 4000 runs backwards: the end is kept and the start
    // becomes 4000 - 3600 = 400.
    const struct {
        quint64 start, end;
        quint64 rangeStart, rangeEnd, viewStart, viewEnd, play;
    } cases[] = {
        {100, 1000, 0, 3600, 0, 3600, 3600},
        {0, 7200, 0, 7200, 3600, 7200, 7200},
        {5000, 4000, 400, 4000, 400, 4000, 4000},
    };
    for (const auto &c : cases) {
        QSignalSpy device(manager.get(), &VKTPlayBackCtrlManager::changeDevice);
        manager->setTimeRange(c.start, c.end);
        EXPECT_EQ(manager->rangeStart(), c.rangeStart) << c.start << " " << c.end;
        EXPECT_EQ(manager->rangeEnd(), c.rangeEnd);
        EXPECT_EQ(manager->viewStart(), c.viewStart);
        EXPECT_EQ(manager->viewEnd(), c.viewEnd);
        EXPECT_EQ(manager->playTime(), c.play);
        EXPECT_EQ(manager->rangeIndex(), 0);
        // Setting a range by hand also announces a change of device, once and with a null device,
        // so listeners must accept an empty pointer.
        ASSERT_EQ(device.size(), 1);
        EXPECT_FALSE(device[0][0].value<TySpDeviceInfo>());
    }
}

TEST_F(ManagerTest, a_record_range_fits_the_view_into_it)
{
    // The first range: the view keeps its hour and ends at the range's end,
    // the play time goes to the middle of the view.
    OpenWithRange(At(1), At(11));
    EXPECT_EQ(manager->rangeStart(), Secs(At(1)));
    EXPECT_EQ(manager->rangeEnd(), Secs(At(11)));
    EXPECT_EQ(manager->limitStartTime(), At(1).addDays(-1));
    EXPECT_EQ(manager->viewStart(), Secs(At(10)));
    EXPECT_EQ(manager->viewEnd(), Secs(At(11)));
    EXPECT_EQ(manager->playTime(), Secs(At(10, 30)));

    // Each case starts from the view the one before it left, so their order matters. The view
    // shrinks to 10:10-10:50, keeps those 40 minutes and slides back to end at 10:30, then moves
    // on to begin at 15:00.
    const struct {
        QDateTime first, last;
        quint64 viewStart, viewEnd;
    } cases[] = {
        // 40 minutes under a one-hour view: the view becomes the range.
        {At(10, 10), At(10, 50), Secs(At(10, 10)), Secs(At(10, 50))},
        // Longer again: the view keeps the length it has, inside the range.
        {At(2), At(10, 30), Secs(At(9, 50)), Secs(At(10, 30))},
        // A range after the whole view: the view moves in whole.
        {At(15), At(20), Secs(At(15)), Secs(At(15, 40))},
    };
    for (const auto &c : cases) {
        QSignalSpy view(manager.get(), &VKTPlayBackCtrlManager::changeViewRange);
        SendRange(c.first, c.last);
        // The report comes in through the plug-in, so the test waits for the view's signal before
        // it reads the new values.
        ASSERT_TRUE(orvtest::waitUntil([&] { return view.size() > 0; }));
        EXPECT_EQ(manager->viewStart(), c.viewStart) << qPrintable(c.first.toString());
        EXPECT_EQ(manager->viewEnd(), c.viewEnd) << qPrintable(c.first.toString());
        EXPECT_TRUE(manager->isInView(manager->playTime())) << "the play time is clamped into the view";
    }

    // A report with a time of 0 seconds is ignored.
    QSignalSpy view(manager.get(), &VKTPlayBackCtrlManager::changeViewRange);
    SendRange(QDateTime::fromSecsSinceEpoch(0, Qt::UTC), At(20));
    EXPECT_EQ(view.size(), 0);
    EXPECT_EQ(manager->rangeStart(), Secs(At(15)));
}

TEST_F(ManagerTest, a_pending_jump_centres_the_first_view_on_its_time)
{
    // The jump has to be set before the search opens, because the first range report uses it up.
    // The hour's view is laid around 5:10, half an hour to each side, from 4:40 to 5:40.
    manager->setPendingJump(At(5, 10));
    OpenWithRange(At(1), At(11));
    EXPECT_EQ(manager->playTime(), Secs(At(5, 10)));
    EXPECT_EQ(manager->viewStart(), Secs(At(4, 40)));
    EXPECT_EQ(manager->viewEnd(), Secs(At(5, 40)));
    EXPECT_FALSE(manager->jumpPending());
    EXPECT_EQ(StatusRequests().last(), (QPair<int, int>{7, 3})) << "the view's record information is asked";
}

TEST_F(ManagerTest, a_calendar_day_shows_a_whole_day_and_asks_for_it_in_a_later_turn)
{
    OpenWithRange(At(0), At(11));
    reset();
    // The range is 11 hours long and the view a whole day, so the view is allowed to stick out of
    // it. For a day after the range it ends at 11:00 and begins at 11:00 the day before, 13 hours
    // ahead of the range's start.
    const struct {
        QDateTime day;
        quint64 viewStart, viewEnd;
    } cases[] = {
        {At(0).addDays(3), Secs(At(11)) - 86400, Secs(At(11))},  // after the range: its last day
        {At(2), Secs(At(2)), Secs(At(2)) + 86400},
        {At(0).addDays(-3), Secs(At(0)), Secs(At(0)) + 86400},  // before it: from its start
    };
    for (const auto &c : cases) {
        // The step is set back to 0 first, so the 3 expected below must come from setViewTime.
        // With its last argument true the end passed in, here 0, is not used and the view is made
        // a day long.
        manager->setRangeIndex(0);
        manager->setViewTime(Secs(c.day), 0, true);
        EXPECT_EQ(manager->viewStart(), c.viewStart) << qPrintable(c.day.toString());
        EXPECT_EQ(manager->viewEnd(), c.viewEnd);
        EXPECT_EQ(manager->rangeIndex(), 3);
    }
    EXPECT_TRUE(StatusRequests().isEmpty()) << "queued, not asked at once";
    // Running the event loop sends the waiting requests. The three changes are not merged into
    // one, hence three equal entries.
    Settle();
    // A device's minute map is one day at most: the view's day, not 26 hours.
    EXPECT_EQ(StatusRequests(), (QList<QPair<int, int>>{{7, 24}, {7, 24}, {7, 24}})) << "one request a change";

    // A move that would leave the range changes nothing.
    manager->setViewTime(Secs(At(9)), Secs(At(10)));
    // The view goes from 9:00-10:00 to 10:00-11:00 and touches the range's end exactly, which is
    // allowed. One second more is refused as a whole, not shortened. Going back, 11 hours would
    // begin before the range and is refused, while 10 hours land on its start.
    manager->moveViewBy(3600);
    EXPECT_EQ(manager->viewStart(), Secs(At(10)));
    manager->moveViewBy(1);
    EXPECT_EQ(manager->viewStart(), Secs(At(10)));
    manager->moveViewBy(-11 * 3600);
    EXPECT_EQ(manager->viewStart(), Secs(At(10)));
    manager->moveViewBy(-10 * 3600);
    EXPECT_EQ(manager->viewStart(), Secs(At(0)));
}

TEST_F(ManagerTest, zoom_steps_widen_only_while_the_range_is_longer)
{
    manager->setTimeRange(0, 36000);  // ten hours
    const struct {
        int from;
        int wider;
        int narrower;
    } cases[] = {{0, 1, 0}, {1, 2, 0}, {2, 2, 1}, {3, 3, 2}};
    // From step 2 the next one is the last, 86400 s, longer than the ten hours of the range, so
    // zooming out stays at 2. Zooming in stops at step 0. The step is set again before the second
    // half because zooming out has changed it.
    for (const auto &c : cases) {
        manager->setRangeIndex(c.from);
        EXPECT_EQ(manager->zoomOutRange(), manager->spans()[size_t(c.wider)]) << c.from;
        EXPECT_EQ(manager->rangeIndex(), c.wider) << c.from;
        manager->setRangeIndex(c.from);
        EXPECT_EQ(manager->zoomInRange(), manager->spans()[size_t(c.narrower)]) << c.from;
    }
    EXPECT_EQ(manager->setRangeIndex(9), 86400u) << "clamped to the last step";
}

TEST_F(ManagerTest, an_empty_view_maps_no_time_to_an_x_and_every_x_to_its_start)
{
    const QRectF rect(0, 0, 600, 20);
    // An hour on 600 pixels is 6 seconds a pixel, so x 300 stands for 7200 + 1800 = 9000. A time
    // outside the view has no place on the strip and gives -1.
    manager->setViewTime(7200, 10800);
    EXPECT_EQ(manager->timeAtX(rect, 300), 9000u);
    EXPECT_EQ(manager->timeAtX(rect, 900), 10800u) << "x is clamped to the width";
    EXPECT_DOUBLE_EQ(manager->xOfTime(rect, 9000), 300.0);
    EXPECT_DOUBLE_EQ(manager->xOfTime(rect, 10801), -1.0);

    // With start and end equal there is no length to divide by, so both conversions need an answer
    // of their own: the start for an x, and -1 even for the one time the view holds.
    manager->setViewTime(9000, 9000);
    EXPECT_EQ(manager->timeAtX(rect, 300), 9000u);
    EXPECT_DOUBLE_EQ(manager->xOfTime(rect, 9000), -1.0);
}

TEST_F(ManagerTest, the_overlapped_section_is_chosen_only_in_a_dst_minute_of_a_short_view_in_dst_mode)
{
    OpenWithRange(At(0), At(23));
    auto map = MinuteMap();
    map->entries[0].minutes[5] = 1;
    map->entries[0].second[5] = 1;   // 10:05 was recorded twice
    map->entries[0].minutes[6] = 1;  // 10:06 was not
    // The notice carries the map's address as a number, not a copy, so the map is owned by the
    // test until its end.
    Replay({Notice(PDI_NOTIFY_MINUTE_MAP, 0, reinterpret_cast<qint64>(map.get()))});
    CPBManage *engine = manager->pbManage();

    const struct {
        bool dstMode;
        quint64 viewSpan;
        QDateTime play;
        int section;
    } cases[] = {
        {true, 3600, At(10, 5, 30), 1},
        {false, 3600, At(10, 5, 30), -1},
        {true, 86400, At(10, 5, 30), 1},
        {true, 86401, At(10, 5, 30), -1},
        {true, 3600, At(10, 6, 30), -1},
    };
    // The view and the mode are set before the play time, since the section is judged when that is
    // set. A case expecting -1 comes right after one expecting 1, so the choice must also be taken
    // back, not just made.
    for (const auto &c : cases) {
        manager->setViewTime(Secs(At(10)), Secs(At(10)) + c.viewSpan);
        manager->setDstMode(c.dstMode);
        manager->setCurrPlayTime(Secs(c.play));
        EXPECT_EQ(engine->GetOverlappedSection(), c.section)
            << c.dstMode << " " << c.viewSpan << " " << qPrintable(c.play.toString());
    }
}

TEST_F(ManagerTest, a_drag_moves_the_play_time_without_seeking_until_the_release)
{
    OpenWithRange(At(0), At(11));
    reset();
    // While the handle is held the play time follows each move but the plug-in is not called. That
    // keeps a drag over many positions from becoming as many seeks.
    manager->setHandleDragging(true);
    manager->setCurrPlayTime(Secs(At(10, 20)));
    manager->setCurrPlayTime(Secs(At(10, 25)));
    EXPECT_EQ(manager->playTime(), Secs(At(10, 25)));
    EXPECT_TRUE(Calls("PDISEARCH_Seek").isEmpty() && Calls("PDISEARCH_DoPlayback").isEmpty());
    manager->setHandleDragging(false);
    manager->setCurrPlayTime(Secs(At(10, 26)));
    EXPECT_FALSE(CallNames().isEmpty()) << "the release seeks";
    // Beyond the range end the play time stops at it; before its start it is kept.
    manager->setCurrPlayTime(Secs(At(12)));
    EXPECT_EQ(manager->playTime(), Secs(At(11)));
    manager->setCurrPlayTime(60);
    EXPECT_EQ(manager->playTime(), 60u);
}

// ---------------------------------------------------------------- reports from the plug-in's threads

TEST_F(ManagerTest, the_tick_follows_the_engine_and_pages_the_view_at_its_end)
{
    OpenWithRange(At(0), At(11));
    manager->setViewTime(Secs(At(8)), Secs(At(9)));
    QSignalSpy played(manager.get(), &VKTPlayBackCtrlManager::changePlayTime);
    QSignalSpy dst(manager.get(), &VKTPlayBackCtrlManager::signalDstControlShow);
    CPBManage *engine = manager->pbManage();

    // The engine's clock is moved on by a playback thread.
    std::thread([&] { engine->UpdatePlayTime(At(8, 30), false); }).join();
    // The manager learns the new time from its own timer, not from the playback thread, so nothing
    // changes until the clock has moved by one timer period.
    clock->advance(VKTPlayBackCtrlManager::kPreciseTimerMs);
    EXPECT_EQ(manager->playTime(), Secs(At(8, 30)));
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(played[0][0].toULongLong(), Secs(At(8, 30)));
    EXPECT_EQ(dst.size(), 1);

    // At the view's end the view pages on and asks for its information.
    reset();
    std::thread([&] { engine->UpdatePlayTime(At(9, 0, 10), false); }).join();
    clock->advance(VKTPlayBackCtrlManager::kPreciseTimerMs);
    // The play time 9:00:10 has passed the view's end at 9:00. The view is moved, with its length
    // kept, until it ends one second after the play time, at 9:00:11. The hour's information is
    // then asked with a count of 3.
    EXPECT_EQ(manager->viewStart(), Secs(At(8, 0, 11)));
    EXPECT_EQ(manager->viewEnd(), Secs(At(9, 0, 11)));
    EXPECT_EQ(StatusRequests(), (QList<QPair<int, int>>{{7, 3}}));

    // Within 3 s of the range end the range is asked again.
    reset();
    // 10:59:58 is two seconds before the range end. It also lies past the view's end, so requests
    // for the view may come along, and the check looks for the range request among them.
    std::thread([&] { engine->UpdatePlayTime(At(10, 59, 58), false); }).join();
    clock->advance(VKTPlayBackCtrlManager::kPreciseTimerMs);
    EXPECT_TRUE(StatusRequests().contains({6, 0}));
    // And every minute.
    reset();
    clock->advance(VKTPlayBackCtrlManager::kRangeTimerMs);
    EXPECT_TRUE(StatusRequests().contains({6, 0}));
}

TEST_F(ManagerTest, cells_are_read_per_channel_and_for_any_channel)
{
    OpenWithRange(At(0), At(23));
    auto minutes = MinuteMap();
    minutes->entries[0].minutes[1] = 20;
    minutes->entries[1].minutes[1] = 21;
    minutes->entries[1].second[1] = 1;
    minutes->entries[1].minutes[2] = 23;
    minutes->entries[1].second[2] = 1;
    auto halfHours = std::make_unique<HalfHourRecordMap>();
    halfHours->start = At(0).toSecsSinceEpoch();
    halfHours->hours = 24;
    // The cells lie in one flat array, kMaxCount for each channel. 10:00 is half hour 20 counted
    // from midnight, so channel 2 finds it at kMaxCount * 2 + 20.
    halfHours->cells[HalfHourRecordMap::kMaxCount * 2 + 20] = 1;  // channel 2, 10:00
    auto days = std::make_unique<DayRecordMap>();
    // The map begins two days earlier and holds three days, so the test's day is index 2, the last
    // one reported.
    days->start = At(0).addDays(-2).toSecsSinceEpoch();
    days->days = 3;
    days->cells[DayRecordMap::kMaxDays * 3 + 2] = 1;  // channel 3, the test's day
    QSignalSpy updates(manager.get(), &VKTPlayBackCtrlManager::updateRecInfo);
    Replay({Notice(PDI_NOTIFY_MINUTE_MAP, 0, reinterpret_cast<qint64>(minutes.get())),
            Notice(PDI_NOTIFY_HALF_HOUR_MAP, 0, reinterpret_cast<qint64>(halfHours.get())),
            Notice(PDI_NOTIFY_DAY_MAP, 0, reinterpret_cast<qint64>(days.get()))});
    ASSERT_EQ(updates.size(), 3);
    EXPECT_EQ(updates[0][0].toULongLong(), Secs(At(10)));
    EXPECT_EQ(updates[0][1].toULongLong(), Secs(At(12)));

    const quint64 m1 = Secs(At(10, 1, 30)), m2 = Secs(At(10, 2));
    // Channel -1 asks for any channel, and the marker goes in and comes out through the same
    // argument. At 10:02 channel 0 has no record, so channel 1 answers 23 and its marker 1 joins
    // the given 4 to make 5. At 10:01 both have records and channel 0, being first, answers 20.
    const struct {
        int channel;
        quint64 time;
        int cell;
        int dstBefore, dstAfter;
    } minuteCases[] = {
        {0, m1, 20, 5, 0},    // a channel's own marker is assigned
        {1, m1, 21, 0, 1},
        {-1, m1, 20, 0, 0},   // the first channel in order with a record
        {-1, m2, 23, 0, 1},   // its marker OR-ed in
        {-1, m2, 23, 4, 5},
        {3, m1, 0, 0, 0},
        {4, m1, 0, 7, 7},     // beyond the table
        {0, Secs(At(12)), 0, 0, 0},  // after the cached cells
        {0, Secs(At(9, 59)), 0, 0, 0},
    };
    for (const auto &c : minuteCases) {
        // minuteCell changes its last argument, so every case works on its own copy of the
        // starting value.
        int dst = c.dstBefore;
        EXPECT_EQ(manager->minuteCell(c.channel, c.time, dst), c.cell) << c.channel << " " << c.time;
        EXPECT_EQ(dst, c.dstAfter) << c.channel << " " << c.time;
    }
    // A cell covers its start but not its end: 10:29 still belongs to the half hour from 10:00,
    // while 10:30 falls into the next cell, which is empty.
    EXPECT_TRUE(manager->halfHourCell(2, Secs(At(10, 29))));
    EXPECT_TRUE(manager->halfHourCell(-1, Secs(At(10, 10))));
    EXPECT_FALSE(manager->halfHourCell(1, Secs(At(10, 10))));
    EXPECT_FALSE(manager->halfHourCell(-1, Secs(At(10, 30))));
    EXPECT_EQ(manager->dayCell(3, Secs(At(10))), 1);
    EXPECT_EQ(manager->dayCell(-1, Secs(At(10))), 1);
    EXPECT_EQ(manager->dayCell(0, Secs(At(10))), 0);
    EXPECT_EQ(manager->dayCell(-1, Secs(At(10).addDays(1))), 0) << "past the days reported";
}

TEST_F(ManagerTest, a_ragged_empty_or_endless_table_answers_nothing_outside_its_arrays)
{
    OpenWithRange(At(0), At(23));
    const quint64 start = Secs(At(10));
    PB_REC_INFO ragged;
    ragged.start = start;
    // Two hours promise 120 cells, but the channels bring 120, 5 and none. The declared span
    // therefore cannot serve as the bound, and a reader has to check the length of each array.
    ragged.spanCount = 2;
    ragged.channels.resize(3);
    ragged.channels[0].cells.assign(120, 0);
    ragged.channels[0].dst.assign(120, 0);
    ragged.channels[1].cells.assign(5, 9);  // five minutes only
    ragged.channels[1].dst.assign(2, 1);    // and two markers
    PB_REC_INFO endless = ragged;
    // A span this large no longer fits in 64 bits once it is turned into seconds or minutes. An
    // end computed from it would wrap, which is why a far time and a near one are both tried.
    endless.spanCount = std::numeric_limits<quint64>::max() / 2;
    PB_REC_INFO empty;
    empty.start = start;
    empty.spanCount = 2;

    // At four minutes channel 1 still has its fifth cell but no marker, so 9 comes back and the
    // marker is left as it was. At ten minutes it has neither, and channel 0 holds a 0 there, so
    // asking for any channel finds no record.
    const struct {
        const char *name;
        const PB_REC_INFO *info;
        int channel;
        quint64 time;
        int cell;
        int dst;
    } cases[] = {
        {"inside both arrays", &ragged, 1, start + 60, 9, 1},
        {"past the markers", &ragged, 1, start + 4 * 60, 9, -1},
        {"past the channel's cells", &ragged, 1, start + 10 * 60, 0, -1},
        {"any channel, past the short one", &ragged, -1, start + 10 * 60, 0, -1},
        {"a channel without cells", &ragged, 2, start, 0, -1},
        {"far beyond an endless span", &endless, -1, start + (quint64(1) << 40), 0, -1},
        {"an endless span inside", &endless, 1, start + 60, 9, 1},
        {"an empty table", &empty, -1, start + 60, 0, -1},
    };
    for (const auto &c : cases) {
        QSignalSpy updates(manager.get(), &VKTPlayBackCtrlManager::updateRecInfo);
        PB_REC_INFO copy = *c.info;
        std::thread([&] { manager->onRecInfo1Min(session.get(), copy); }).join();
        ASSERT_TRUE(orvtest::waitUntil([&] { return updates.size() == 1; })) << c.name;
        // Starting at -1 tells a marker left alone from one that was set to 0.
        int dst = -1;
        EXPECT_EQ(manager->minuteCell(c.channel, c.time, dst), c.cell) << c.name;
        EXPECT_EQ(dst, c.dst) << c.name;
    }
}

TEST_F(ManagerTest, reports_take_effect_in_their_order_and_only_for_the_bound_session)
{
    OpenWithRange(At(0), At(11));
    // Two ranges from the plug-in's thread: the later one holds.
    RecordRangeTimes second = range;
    second.first = At(2);
    second.last = At(9);
    range.first = At(1);
    range.last = At(10);
    replay(SearchHandle(), {Notice(PDI_NOTIFY_RECORD_RANGE, 0, reinterpret_cast<qint64>(&range)),
                            Notice(PDI_NOTIFY_RECORD_RANGE, 0, reinterpret_cast<qint64>(&second))});
    // The plug-in's thread is done here but the GUI thread has not run its events, so both ranges
    // are still waiting and the old start holds. Settle() then applies them in the order they were
    // sent.
    ASSERT_TRUE(waitIdle(5000));
    EXPECT_EQ(manager->rangeStart(), Secs(At(0))) << "nothing before the GUI thread runs";
    Settle();
    EXPECT_EQ(manager->rangeStart(), Secs(At(2)));
    EXPECT_EQ(manager->rangeEnd(), Secs(At(9)));

    // A session that is not bound reports in vain.
    const std::shared_ptr<CPDIManage> other = NewSession(recorder);
    QDateTime first = At(3), last = At(4), a, b;
    std::thread([&] { manager->onRecordRange(other.get(), first, last, a, b); }).join();
    Settle();
    EXPECT_EQ(manager->rangeStart(), Secs(At(2)));
}

namespace {

// Connected by the signal's text, as a dialog built from names would be:
// the argument is copied as the type registered under its name.
class SizeReceiver : public QObject
{
    Q_OBJECT

public:
    QList<QPair<quintptr, qulonglong>> sizes;

public slots:
    // A connection made from text compares the parameter types by their names, so these have to be
    // written as in the signal. Because the class sits in a .cpp file, the moc output is included
    // at the end of it.
    void take(quintptr who, qulonglong bytes) { sizes.append({who, bytes}); }
};

} // namespace

TEST_F(ManagerTest, an_export_size_arrives_with_the_whole_session_pointer)
{
    OpenWithRange(At(0), At(11));
    SizeReceiver receiver;
    // A mismatch in a connection made from text shows at run time and not when compiling, so the
    // result is asserted.
    ASSERT_TRUE(QObject::connect(manager.get(), SIGNAL(signalExportSize(quintptr, qulonglong)), &receiver,
                                 SLOT(take(quintptr, qulonglong)), Qt::QueuedConnection));
    // The size is 8589934595, and cut to 32 bits it would arrive as 3, so a narrow type on the way
    // cannot go unnoticed.
    const qint64 bytes = (qint64(1) << 33) + 3;
    Replay({Notice(73, 0, bytes, 3)});
    ASSERT_TRUE(orvtest::waitUntil([&] { return !receiver.sizes.isEmpty(); }));
    static_assert(sizeof(quintptr) == sizeof(void *), "the native width");
    // This guards the test itself: with a session below the 32-bit limit a shortened pointer would
    // still compare equal and prove nothing.
    EXPECT_GT(reinterpret_cast<quintptr>(session.get()), quintptr(0xFFFFFFFFu)) << "a pointer above 32 bits";
    EXPECT_EQ(receiver.sizes[0].first, reinterpret_cast<quintptr>(session.get()));
    EXPECT_EQ(receiver.sizes[0].second, qulonglong(bytes));
}

// ---------------------------------------------------------------- sessions and bookmarks

namespace {

// One statement through the sqlite3 tool, as someone else would look.
QString sqlite3(const QString &path, const QString &sql)
{
    // The test's own connection has the same file open, so the tool is told to wait up to ten
    // seconds for a lock instead of failing at once.
    const orvtest::ProcessResult r = orvtest::runProcess(
        QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), path, sql});
    // EXPECT is used because a fatal assertion cannot stand in a function that returns a value.
    EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
    return QString::fromUtf8(r.out).trimmed();
}

void AddBookmarkRow(Database::QConfigDatabase *db, int device, const QString &name, qint64 when)
{
    BOOKMARK_STRUCT b;
    b.bookmark_name = name;
    b.device_index = device;
    // Channel -1 with the recorder's index is how addBookmark stores a marker too, as the row read
    // back in a later test shows.
    b.device_channel = -1;
    b.datetime = when;
    ASSERT_TRUE(db->insertBookmark(&b));
}

QStringList MarkerNames(const VKTPlayBackCtrlManager &m)
{
    QStringList names;
    for (BookmarkGraphicsItem *item : m.bookmarks())
        names << item->name();
    return names;
}

} // namespace

TEST_F(ManagerTest, a_recorders_channel_shows_the_recorders_bookmarks_once_a_second)
{
    // The recorder has index 7, and a marker is kept per second. Of the two at 9:00 the first
    // stays, and the row with index 100 is not loaded although a channel is what gets opened.
    AddBookmarkRow(db.get(), 7, "door", Secs(At(9)));
    AddBookmarkRow(db.get(), 7, "door again", Secs(At(9)));
    AddBookmarkRow(db.get(), 7, "gate", Secs(At(10)));
    AddBookmarkRow(db.get(), 100, "the channel's own", Secs(At(10, 30)));
    QSignalSpy device(manager.get(), &VKTPlayBackCtrlManager::changeDevice);
    EXPECT_EQ(manager->deviceChannelCount(), VKTPlayBackCtrlManager::kDefaultChannelCount);

    OpenWithRange(At(0), At(11));
    EXPECT_EQ(manager->device(), recorder);
    EXPECT_EQ(manager->deviceChannelCount(), kChannels);
    EXPECT_EQ(MarkerNames(*manager), (QStringList{"door", "gate"}));
    EXPECT_TRUE(manager->hasBookmarkAt(Secs(At(9))));
    ASSERT_FALSE(device.isEmpty());
    EXPECT_EQ(device.last()[0].value<TySpDeviceInfo>(), recorder);
    const QList<PDITestCall> opened = Calls("PDISEARCH_OpenStream");
    ASSERT_EQ(opened.size(), 1) << "the channel is shown in the search";
}

TEST_F(ManagerTest, a_second_channel_of_the_same_recorder_keeps_the_time_model)
{
    AddBookmarkRow(db.get(), 7, "door", Secs(At(9)));
    OpenWithRange(At(0), At(11));
    // The view and the play time are moved away from where opening leaves them, so a restart of
    // the time model by the second channel would show.
    manager->setViewTime(Secs(At(5)), Secs(At(6)));
    manager->setCurrPlayTime(Secs(At(5, 30)));
    // The pointer is kept and compared later, because a marker loaded again from the database
    // would have the same name and time but be another object.
    BookmarkGraphicsItem *marker = manager->bookmarks().value(Secs(At(9)));
    reset();

    QSignalSpy device(manager.get(), &VKTPlayBackCtrlManager::changeDevice);
    ASSERT_TRUE(manager->openDevice(session, Channel(1), 1));
    EXPECT_EQ(manager->rangeStart(), Secs(At(0)));
    EXPECT_EQ(manager->rangeEnd(), Secs(At(11)));
    EXPECT_EQ(manager->viewStart(), Secs(At(5)));
    EXPECT_EQ(manager->playTime(), Secs(At(5, 30)));
    EXPECT_EQ(manager->bookmarks().value(Secs(At(9))), marker) << "the same marker";
    EXPECT_TRUE(manager->isStarted());
    EXPECT_EQ(device.size(), 1);
    EXPECT_TRUE(Calls("PDISEARCH_Disconnect").isEmpty());
    EXPECT_EQ(session->GetSearchChannels().size(), 2u);

    // Another session starts afresh: the range is the last hour until it reports.
    const std::shared_ptr<CPDIManage> other = NewSession(recorder);
    // The range and the view belong to the session, not to the recorder. A new session on the same
    // recorder gets a provisional 11:00 to 12:00 in place of the old range, and the first
    // session's search is closed on the way.
    ASSERT_TRUE(manager->openDevice(other, Channel(2), 0));
    EXPECT_FALSE(manager->isStarted());
    EXPECT_EQ(manager->rangeEnd(), Secs(At(12)));
    EXPECT_EQ(manager->rangeLength(), 3600u);
    EXPECT_FALSE(session->IsSearchOpen()) << "the first session's search is closed";
    EXPECT_TRUE(other->IsSearchOpen());
    manager->closeDevice();
    EXPECT_FALSE(manager->device());
    EXPECT_FALSE(manager->session());
    EXPECT_FALSE(other->IsSearchOpen());
}

TEST_F(ManagerTest, a_failed_insert_or_delete_changes_no_marker)
{
    OpenWithRange(At(0), At(11));
    // Made on the heap because the manager keeps the marker once it is added. The two refused
    // further down live on the stack, which works since a failed add leaves them with the caller.
    auto *first = new BookmarkGraphicsItem(QStringLiteral("first"), 0, 0);
    ASSERT_TRUE(manager->addBookmark(Secs(At(9)), first));
    EXPECT_GT(first->bookmarkIndex(), 0);
    EXPECT_EQ(sqlite3(dbPath, "SELECT bookmark_name, device_index, device_channel, datetime FROM tbl_bookmarks;"),
              QStringLiteral("first|7|-1|%1").arg(Secs(At(9))));

    BookmarkGraphicsItem same(QStringLiteral("same second"), 0, 0);
    EXPECT_FALSE(manager->addBookmark(Secs(At(9)), &same)) << "one marker a second";

    // The database refuses: nothing changes.
    sqlite3(dbPath, "CREATE TRIGGER no_insert BEFORE INSERT ON tbl_bookmarks BEGIN SELECT RAISE(ABORT, 'no'); END;");
    sqlite3(dbPath, "CREATE TRIGGER no_delete BEFORE DELETE ON tbl_bookmarks BEGIN SELECT RAISE(ABORT, 'no'); END;");
    BookmarkGraphicsItem refused(QStringLiteral("refused"), 0, 0);
    EXPECT_FALSE(manager->addBookmark(Secs(At(10)), &refused));
    EXPECT_FALSE(manager->hasBookmarkAt(Secs(At(10))));
    EXPECT_FALSE(manager->deleteBookmark(Secs(At(9)), first->bookmarkIndex()));
    EXPECT_EQ(manager->bookmarks().value(Secs(At(9))), first);

    // Deleting is allowed again while inserting stays blocked. The first attempt names a second
    // without a marker and fails before the real one succeeds.
    sqlite3(dbPath, "DROP TRIGGER no_delete;");
    EXPECT_FALSE(manager->deleteBookmark(Secs(At(10)), 999)) << "no marker at that time";
    EXPECT_TRUE(manager->deleteBookmark(Secs(At(9)), first->bookmarkIndex()));
    EXPECT_FALSE(manager->hasBookmarkAt(Secs(At(9))));
    EXPECT_EQ(sqlite3(dbPath, "SELECT count(*) FROM tbl_bookmarks;"), "0");
}

TEST_F(ManagerTest, a_device_belongs_to_the_bound_session_when_its_registered_session_serves_the_same_key)
{
    CPDIManageRegistry registry;
    // The registry is a local object and the hub keeps a pointer to it, so that pointer has to be
    // taken back before the test ends.
    registry.SetConfig(hub.get());
    hub->setPDIManageRegistry(&registry);
    const TySpDeviceInfo otherRecorder = AddRecorder(1);
    const TySpDeviceInfo camera = AddCamera();
    // Each device gets a session of its own in the registry and is tied to it by the session's
    // index. These are other objects than the one bound to the manager, so a match has to be made
    // by key and not by pointer.
    for (const TySpDeviceInfo &d : {recorder, otherRecorder, camera}) {
        CPDIManage *registered = registry.Create(d->GetDeviceType(), d->GetUuid(), int(d->GetPdiModelID()), false);
        d->SetManageID(registered->GetIndex());
    }
    EXPECT_FALSE(manager->belongsToSession(recorder)) << "no session bound";

    OpenWithRange(At(0), At(11));
    TySpDeviceInfo orphan(new DEVICE_INFO);
    orphan->SetDeviceType(Channel(0)->GetDeviceType());
    // The parent named here is not known to the hub, so no recorder's key can be compared. The
    // table expects such a channel to count as belonging.
    orphan->SetParentUuid(QStringLiteral("{no such recorder}"));
    const struct {
        const char *name;
        TySpDeviceInfo device;
        bool belongs;
    } cases[] = {
        {"the recorder", recorder, true},
        {"its channel", Channel(3), true},
        {"another recorder", otherRecorder, false},
        {"another recorder's channel", otherRecorder->GetChildren().value(0), false},
        {"a channel of an unknown recorder", orphan, true},
        {"a camera of its own", camera, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(manager->belongsToSession(c.device), c.belongs) << c.name;
    // The manager lets go of its session first, then the registry's sessions are disconnected, and
    // the hub's pointer is cleared while the registry still exists.
    manager->closeDevice();
    registry.DisconnectAll();
    hub->setPDIManageRegistry(nullptr);
}

// ---------------------------------------------------------------- transport

TEST_F(ManagerTest, the_transport_buttons_step_the_engine)
{
    OpenWithRange(At(0), At(11));
    CPBManage *engine = manager->pbManage();
    enum Button { Forward, Rewind };
    // Each button moves the speed one step along a line from backward 5 to forward 5. Backward at
    // 3 goes to 2 on Forward, and backward at 1 turns to forward at 1. At the ends the step stays
    // at 5. When paused at 3, Forward lowers the step to 2 and the pause remains.
    const struct {
        const char *name;
        int state;
        int step;
        Button button;
        int stateAfter;
        int stepAfter;
    } cases[] = {
        {"forward at 5", CPBManage::kModeForward, 5, Forward, CPBManage::kModeForward, 5},
        {"forward at 2", CPBManage::kModeForward, 2, Forward, CPBManage::kModeForward, 3},
        {"backward at 1", CPBManage::kModeBackward, 1, Forward, CPBManage::kModeForward, 1},
        {"backward at 3", CPBManage::kModeBackward, 3, Forward, CPBManage::kModeBackward, 2},
        {"paused at 3", CPBManage::kModeForward | CPBManage::kPaused, 3, Forward,
         CPBManage::kModeForward | CPBManage::kPaused, 2},
        {"rewind forward at 1", CPBManage::kModeForward, 1, Rewind, CPBManage::kModeBackward, 1},
        {"rewind forward at 4", CPBManage::kModeForward, 4, Rewind, CPBManage::kModeForward, 3},
        {"rewind backward at 5", CPBManage::kModeBackward, 5, Rewind, CPBManage::kModeBackward, 5},
        {"rewind backward at 2", CPBManage::kModeBackward, 2, Rewind, CPBManage::kModeBackward, 3},
    };
    for (const auto &c : cases) {
        // State and step are set straight on the engine, so no case depends on what the button
        // before it did.
        engine->SetPlayState(c.state);
        engine->SetSpeed(c.step);
        c.button == Forward ? manager->fastForward() : manager->fastRewind();
        EXPECT_EQ(engine->GetPlayState(), c.stateAfter) << c.name;
        EXPECT_EQ(engine->GetSpeed(), c.stepAfter) << c.name;
    }

    const struct {
        int state;
        int step;
        // The sign is the direction, and a paused or stopped engine counts as 0 whatever step it
        // still holds. A paused step 4 gives 0, not 4.
        int speed;
    } speeds[] = {{CPBManage::kModeBackward, 3, -3},
                  {CPBManage::kModeForward, 2, 2},
                  {CPBManage::kModeForward | CPBManage::kPaused, 4, 0},
                  {CPBManage::kStopped, 2, 0}};
    for (const auto &s : speeds) {
        engine->SetPlayState(s.state);
        engine->SetSpeed(s.step);
        EXPECT_EQ(manager->signedSpeed(), s.speed) << s.state;
        EXPECT_EQ(manager->isStopped(), s.state == CPBManage::kStopped);
    }

    engine->SetPlayState(CPBManage::kModeForward | CPBManage::kPaused);
    // The result tells whether it plays after the call: true when the pause is lifted, false when
    // it is set. Without a session it is false as well.
    EXPECT_TRUE(manager->playPause());
    EXPECT_EQ(engine->GetPlayState(), CPBManage::kModeForward);
    EXPECT_FALSE(manager->playPause());
    EXPECT_TRUE(engine->IsPaused());

    // The ends of the range keep the view's length.
    manager->setViewTime(Secs(At(5)), Secs(At(6)));
    manager->moveFirst();
    EXPECT_EQ(manager->viewStart(), Secs(At(0)));
    EXPECT_EQ(manager->viewEnd(), Secs(At(1)));
    manager->moveLast();
    EXPECT_EQ(manager->viewStart(), Secs(At(10)));
    EXPECT_EQ(manager->viewEnd(), Secs(At(11)));
    // Moving to the last hour also takes the engine's play time to the range end, not just the
    // view.
    EXPECT_EQ(engine->GetPlayTime(), At(11));

    // Without a session nothing moves.
    manager->closeDevice();
    engine->SetSpeed(2);
    manager->fastForward();
    EXPECT_EQ(engine->GetSpeed(), 2);
    EXPECT_FALSE(manager->playPause());
}

// ---------------------------------------------------------------- thumbnail requests

TEST_F(ManagerTest, a_thumbnail_request_is_sent_once_per_span_and_channel)
{
    OpenWithRange(At(0), At(11));
    // This signal returns a value, which the manager gets from the connected slot. The 120 given
    // here turns up again as the third value of the recorded request.
    QObject::connect(manager.get(), &VKTPlayBackCtrlManager::getThumbnailTimeoffset, manager.get(),
            [] { return qulonglong(120); });
    QStringList order;
    QObject::connect(manager.get(), &VKTPlayBackCtrlManager::clearThumbnail, manager.get(), [&] {
        // The number of requests already made is written down with each clear, so the text proves
        // the order: clear 0 came before the first request, and clear 1 between the first and the
        // second.
        order << QStringLiteral("clear %1").arg(Calls("PDISEARCH_GetThumbnail").size());
    });
    reset();
    manager->setThumbnailChannel(2);
    manager->requestThumbnails(Secs(At(10)), Secs(At(11)));
    // The same channel and span again: the strip is already asked for, so the count below stays at
    // 1.
    manager->requestThumbnails(Secs(At(10)), Secs(At(11)));
    QList<PDITestCall> asked = Calls("PDISEARCH_GetThumbnail");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].values, (QList<qint64>{2, At(10).toMSecsSinceEpoch(), 120, 33, 0}));
    EXPECT_EQ(order, (QStringList{"clear 0"})) << "a channel other than the last request's";

    // Another channel clears the strip first.
    order.clear();
    manager->setThumbnailChannel(3);
    manager->requestThumbnails(Secs(At(10)), Secs(At(11)));
    asked = Calls("PDISEARCH_GetThumbnail");
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(order, (QStringList{"clear 1"}));
    EXPECT_EQ(asked[1].values.value(0), 3);

    // Hidden and shown again, the same span is asked again; a zero asks nothing.
    manager->setShowThumbnail(false);
    manager->setShowThumbnail(true);
    manager->requestThumbnails(Secs(At(10)), Secs(At(11)));
    manager->requestThumbnails(0, Secs(At(11)));
    EXPECT_EQ(Calls("PDISEARCH_GetThumbnail").size(), 3);
}

#include "test_playback_manager.moc"
