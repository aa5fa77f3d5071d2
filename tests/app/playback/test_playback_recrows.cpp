// The per-channel record rows under the timeline, over the control manager
// of a recorder on the recording test plug-in: the resolution of the walk,
// the record kinds, the channel names, the play line and the pointer.
#include "timelinefixture.h"

#include <playback/devicerecinfoview.h>
#include <playback/linegraphicitem.h>

#include <QScrollBar>
#include <QSignalSpy>

using recordedtest::Clock;
using recordedtest::Notice;
using namespace timelinetest;

using RowRun = CamRecInfoGraphicsItem::Run;

// All four fields take part, so comparing two vectors of runs fails on a wrong start or width as
// well as on a wrong row or value.
static bool operator==(const RowRun &a, const RowRun &b)
{
    return a.row == b.row && a.value == b.value && a.x == b.x && a.width == b.width;
}

// Lets a failed comparison print each run's numbers instead of its raw bytes.
static std::ostream &operator<<(std::ostream &os, const RowRun &r)
{
    return os << "{row " << r.row << ", value " << r.value << ", x " << r.x << ", width " << r.width << "}";
}

// Every test starts with a fresh view over the manager, with the range from 0:00 to 23:00 opened.
// The base SetUp has to run first, because it provides the manager and recorder used here.
class RecRowsTest : public ManagerTest
{
protected:
    static constexpr int kRows = 8;

    void SetUp() override
    {
        ManagerTest::SetUp();
        // The channel count is raised before the view is built. Eight rows of 22 pixels need 176,
        // twice the view's height of 88, which leaves the wheel test something to scroll.
        recorder->SetDeviceMaxChannel(kRows);
        view = std::make_unique<DeviceRecinfoView>(manager.get(), nullptr);
        view->setFixedSize(986, 88);
        view->show();
        OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
        // The timeline's scene: 800 pixels of bars after the names.
        view->recScene()->recinfoRectUpdate(QRectF(0, 0, 800, 83));
    }
    void TearDown() override
    {
        // The view was built on a raw pointer to the manager, so it goes before the base class
        // tears the manager down.
        view.reset();
        ManagerTest::TearDown();
    }
    DeviceRecInfoScene *scene() const { return view->recScene(); }

    std::unique_ptr<DeviceRecinfoView> view;
};

TEST_F(RecRowsTest, the_walk_takes_minutes_for_a_day_half_hours_to_thirty_days_then_days)
{
    ASSERT_EQ(manager->deviceChannelCount(), kRows);
    const quint64 s = Secs(Clock(0, 0, 0));
    // Spans sit on and just past each limit, and a part cell counts as a whole one. 86401 seconds
    // in half hours is 48 cells and one second, hence 49; 2592001 in days is 30 and one second,
    // hence 31.
    const struct {
        quint64 span;
        quint64 cell;
        int cellsPerRow;
    } cases[] = {
        {86400, 60, 1440},
        {86401, 1800, 49},
        {2592000, 1800, 1440},
        {2592001, 86400, 31},
        {15552000, 86400, 180},
    };
    for (const auto &c : cases) {
        manager->setViewTime(s, s + c.span, false);
        EXPECT_EQ(scene()->recordItem()->cellSeconds(), c.cell) << c.span;
        // The count covers the walk over all rows, so it is compared with cells per row times
        // kRows, such as 49 * 8 = 392.
        int cells = 0;
        scene()->recordItem()->runs(&cells);
        EXPECT_EQ(cells, c.cellsPerRow * kRows) << c.span;
    }
}

TEST_F(RecRowsTest, each_row_draws_its_channels_runs_by_kind)
{
    auto map = Minutes(Clock(10, 0, 0), 1, kChannels);
    for (int m = 0; m < 10; ++m)
        map->entries[0].minutes[size_t(m)] = 20;      // 10:00-10:10 motion
    for (int m = 10; m < 20; ++m)
        map->entries[0].minutes[size_t(m)] = 19;      // then alarm, without a gap
    for (int m = 30; m < 60; ++m)
        map->entries[2].minutes[size_t(m)] = 21;      // 10:30 to the end of the view
    // The notice carries the map's address as an integer, so the map must stay alive until the
    // replay is over.
    Replay({Notice(PDI_NOTIFY_MINUTE_MAP, 0, reinterpret_cast<qint64>(map.get()))});
    manager->setViewTime(Secs(Clock(10, 0, 0)), Secs(Clock(10, 40, 0)), false);
    const QVector<RowRun> runs = scene()->recordItem()->runs();
    // Forty minutes over 800 pixels make 20 pixels a minute, after 186 pixels of names. Minute 10
    // starts at 186 + 200 = 386 and minute 30 at 786. The last run is cut to 200 wide because the
    // view ends at 10:40, though its minutes go on to 10:59. Touching runs of different kinds stay
    // separate.
    const QVector<RowRun> expected = {
        {0, 20, 186, 200},
        {0, 19, 386, 200},
        {2, 21, 786, 200},
    };
    EXPECT_EQ(runs, expected);
}

TEST_F(RecRowsTest, a_recorder_names_its_channel_rows_and_the_rest_by_number)
{
    const QList<ChannelNameRectItem *> &names = scene()->nameItems();
    ASSERT_EQ(names.size(), kRows);
    for (int i = 0; i < kChannels; ++i)
        EXPECT_EQ(names[i]->text(), Channel(i)->GetDeviceName(true));
    // Rows past the recorder's real channels fall back to a number counted from one, so row index
    // 4 would read "CAM 5".
    for (int i = kChannels; i < kRows; ++i)
        EXPECT_EQ(names[i]->text(), QStringLiteral("CAM %1").arg(i + 1));
    for (int i = 0; i < kRows; ++i)
        EXPECT_EQ(names[i]->pos(), QPointF(-1, 22 * i));
    EXPECT_EQ(scene()->sceneRect().height(), 22.0 * kRows);

    // The same device again keeps the rows.
    view->changeDeviceInfo(recorder);
    EXPECT_EQ(scene()->nameItems().first(), names.first());
}

TEST_F(RecRowsTest, the_line_follows_play_time_and_a_left_press_or_drag_seeks)
{
    manager->setViewTime(Secs(Clock(10, 0, 0)), Secs(Clock(11, 0, 0)), false);
    manager->setCurrPlayTime(Secs(Clock(10, 30, 0)));
    LineGraphicItem *line = scene()->lineItem();
    EXPECT_TRUE(line->isVisible());
    // An hour over 800 pixels is 4.5 seconds a pixel, so 10:30, 1800 seconds in, lies 400 pixels
    // after the names. At 12:00 the time is outside the view and the line is hidden, not held at
    // the edge.
    EXPECT_EQ(line->pos().x(), 186.0 + 400);
    manager->setCurrPlayTime(Secs(Clock(12, 0, 0)));
    EXPECT_FALSE(line->isVisible());
    manager->setCurrPlayTime(Secs(Clock(10, 15, 0)));
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->pos().x(), 186.0 + 200);

    QWidget *port = view->viewport();
    // Pixel 586 stands for 10:30 while play time is 10:15, so a wrongly accepted press would show
    // as a changed time.
    Press(port, {586, 30}, Qt::RightButton);
    Release(port, {586, 30}, Qt::RightButton);
    EXPECT_EQ(manager->playTime(), Secs(Clock(10, 15, 0))) << "a right press does not seek";
    Move(port, {586, 30}, Qt::NoButton);
    EXPECT_EQ(manager->playTime(), Secs(Clock(10, 15, 0))) << "a move without a press does nothing";

    reset();
    Press(port, {586, 30});
    EXPECT_TRUE(manager->handleDragging());
    EXPECT_EQ(manager->playTime(), Secs(Clock(10, 30, 0)));
    // Pixel 686 is 500 pixels into the bars, and 500 * 4.5 = 2250 seconds, which is 37:30 past
    // ten.
    Move(port, {686, 30});
    EXPECT_EQ(manager->playTime(), Secs(Clock(10, 37, 30)));
    EXPECT_TRUE(Calls("PDISEARCH_Seek").isEmpty()) << "no seek while dragging";
    Release(port, {686, 30});
    EXPECT_FALSE(manager->handleDragging());
    EXPECT_EQ(manager->playTime(), Secs(Clock(10, 37, 30)));
}

TEST_F(RecRowsTest, a_wheel_over_the_names_scrolls_and_over_the_bars_zooms)
{
    QSignalSpy zooms(view.get(), &DeviceRecinfoView::signalMouseWheel);
    QScrollBar *bar = view->verticalScrollBar();
    // Without a scroll range, and a start at the top, the checks below could not tell a scrolled
    // view from a still one.
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_EQ(bar->value(), 0);
    Wheel(view->viewport(), {50, 40}, -120);
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(zooms.isEmpty());

    const int scrolled = bar->value();
    // Pixel 400 lies past the 186 pixels of names, so this turn must leave the scroll bar alone
    // and pass its delta on unchanged through the signal.
    Wheel(view->viewport(), {400, 40}, 120);
    EXPECT_EQ(bar->value(), scrolled);
    ASSERT_EQ(zooms.size(), 1);
    EXPECT_EQ(zooms[0][0].toInt(), 120);
}
