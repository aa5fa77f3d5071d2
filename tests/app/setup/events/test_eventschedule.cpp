// The weekly schedule grid over the real skin: the "ALL", day and hour
// switches, rubber-band drags, the copy to the other selected policies at
// the release, detaching, and short or missing days in a loaded schedule.
#include "../setupfixture.h"

#include <setup/events/qeventscheduletableview.h>
#include <setup/events/qeventtblmodel.h>
#include <widgets/vktableviewitemmodel.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

namespace {

using UI::QEventScheduleTableView;

// Asks isHourOn() for all 168 hours instead of walking the map, so short or missing days can be
// counted as well. Its day counts from 0, while the map's keys start at 1.
int onCount(const EventSchedule &s)
{
    int n = 0;
    for (int day = 0; day < 7; ++day)
        for (int hour = 0; hour < 24; ++hour)
            n += QEventScheduleTableView::isHourOn(s, day, hour) ? 1 : 0;
    return n;
}

// Counts what the cells show. Read beside onCount(), it tells whether the display and the map
// agree.
int shownOnCount(const QEventScheduleTableView &grid)
{
    int n = 0;
    for (int day = 0; day < 7; ++day)
        for (int hour = 0; hour < 24; ++hour)
            n += grid.sourceModel()->item(day, hour)->data(QEventScheduleTableView::kOnRole).toInt() != 0;
    return n;
}

// Holds a visible grid and a default schedule that are not yet connected: a test attaches the
// schedule itself with setSchedule(). The trailing underscore keeps the name apart from the
// EventSchedule type used inside.
class EventSchedule_ : public SetupSkinTest
{
protected:
    void SetUp() override
    {
        SetupSkinTest::SetUp();
        grid.reset(new QEventScheduleTableView);
        grid->resize(1260, 320);
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
        schedule = Database::defaultSchedule();
    }
    void TearDown() override
    {
        // The grid may still point at the schedule member, and it was built over the skin, so it
        // is destroyed before either goes.
        grid.reset();
        SetupSkinTest::TearDown();
    }

    QPoint centre(int day, int hour) const
    {
        return grid->visualRect(grid->model()->index(day, hour)).center();
    }
    // Sends a mouse event the way Qt describes a real one: a move names no button but holds the
    // left one, and a release names the left button with none held any more. sendEvent() delivers
    // at once, so the schedule can be checked right after.
    void send(QEvent::Type type, const QPoint &pos)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, grid->viewport()->mapToGlobal(pos), button, held, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &event);
    }
    // Presses, moves through the points and releases at the last. An empty list makes it a plain
    // click on the starting point.
    void drag(const QPoint &from, const QList<QPoint> &through)
    {
        send(QEvent::MouseButtonPress, from);
        for (const QPoint &p : through)
            send(QEvent::MouseMove, p);
        send(QEvent::MouseButtonRelease, through.isEmpty() ? from : through.last());
    }
    // Clicks the middle of a section. The position along the header is x for the hour header and y
    // for the day header, hence the two forms of the point.
    void clickHeader(QHeaderView *header, int section)
    {
        const int middle = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
        const QPoint at = header->orientation() == Qt::Horizontal ? QPoint(middle, header->height() / 2)
                                                                  : QPoint(header->width() / 2, middle);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    std::unique_ptr<QEventScheduleTableView> grid;
    EventSchedule schedule;
};

TEST_F(EventSchedule_, HeadersAndCornerReadAsTheGridsLabels)
{
    const QAbstractItemModel *m = grid->model();
    EXPECT_EQ(m->rowCount(), 7);
    EXPECT_EQ(m->columnCount(), 24);
    EXPECT_EQ(m->headerData(0, Qt::Vertical).toString(), QStringLiteral("MON"));
    EXPECT_EQ(m->headerData(6, Qt::Vertical).toString(), QStringLiteral("SUN"));
    EXPECT_EQ(m->headerData(23, Qt::Horizontal).toString(), QStringLiteral("23"));
    ASSERT_NE(grid->cornerButton(), nullptr);
    EXPECT_EQ(grid->cornerButton()->text(), QStringLiteral("ALL"));
    // The cells take 24 * 49 = 1176 by 7 * 35 = 245 pixels of the 1260 by 320 grid. The remaining
    // 84 and 75 leave room for the headers, so the cells the tests aim at are in view.
    EXPECT_EQ(grid->rowHeight(0), 35);
    EXPECT_EQ(grid->columnWidth(0), 49);
    // The corner's paint is taken over by the grid's style; drawing must work.
    EXPECT_FALSE(grid->grab().isNull());
}

TEST_F(EventSchedule_, AllSwitchesEveryHourOffThenOn)
{
    grid->setSchedule(&schedule);
    EXPECT_EQ(shownOnCount(*grid), 168);
    // With all hours on, the corner switches them off; the next click finds none on and switches
    // them all back.
    QTest::mouseClick(grid->cornerButton(), Qt::LeftButton);
    EXPECT_EQ(onCount(schedule), 0);
    EXPECT_EQ(shownOnCount(*grid), 0);
    QTest::mouseClick(grid->cornerButton(), Qt::LeftButton);
    EXPECT_EQ(onCount(schedule), 168);
    EXPECT_EQ(shownOnCount(*grid), 168);
}

TEST_F(EventSchedule_, DayAndHourHeadersSwitchTheirGroup)
{
    // A case names the header section to click and one hour inside that section that is off
    // beforehand.
    struct Case {
        bool day;      // the day header, else the hour header
        int section;   // day row or hour column
        int offDay, offHour;
    };
    const Case cases[] = {{true, 0, 0, 5}, {true, 6, 6, 23}, {false, 8, 3, 8}, {false, 0, 6, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.day ? "day " : "hour ") << c.section);
        schedule = Database::defaultSchedule();
        // The map's keys start at 1 for Monday, the grid's rows at 0. The case {false, 8, 3, 8}
        // clears schedule[4][8], Thursday 08, which lies in the clicked hour column.
        schedule[c.offDay + 1][c.offHour] = 0;
        // Attached anew in each round so that the cells show the map that was just replaced.
        grid->setSchedule(&schedule);
        QHeaderView *header = c.day ? grid->verticalHeader() : grid->horizontalHeader();
        const int size = c.day ? 24 : 7;
        clickHeader(header, c.section);
        // A group that is not fully on is first completed, which brings the week back to 168.
        EXPECT_EQ(onCount(schedule), 168);
        clickHeader(header, c.section);
        // Now the group is full and goes off: 168 - 24 = 144 for a day, 168 - 7 = 161 for an hour.
        EXPECT_EQ(onCount(schedule), 168 - size);
        for (int i = 0; i < size; ++i) {
            const int day = c.day ? c.section : i;
            const int hour = c.day ? i : c.section;
            EXPECT_FALSE(QEventScheduleTableView::isHourOn(schedule, day, hour));
        }
    }
}

TEST_F(EventSchedule_, ClickTogglesOneHour)
{
    grid->setSchedule(&schedule);
    // Row 2 is key 3 in the map, so this is Wednesday 14.
    drag(centre(2, 14), {});
    EXPECT_EQ(schedule[3][14], 0);
    EXPECT_EQ(onCount(schedule), 167);
    drag(centre(2, 14), {});
    EXPECT_EQ(schedule[3][14], 1);
}

TEST_F(EventSchedule_, DragTogglesTheBandOnceAndShrinkingRestores)
{
    grid->setSchedule(&schedule);
    // Monday 08 to Friday 17: 5 days of 10 hours.
    drag(centre(0, 8), {centre(2, 12), centre(4, 17)});
    // The drag stops at Wednesday 12 on its way, with 3 * 5 = 15 cells in the band. Those must not
    // flip again when the band grows; if they did, 35 hours would be off instead of 50.
    EXPECT_EQ(onCount(schedule), 168 - 50);
    for (int day = 0; day < 7; ++day)
        for (int hour = 0; hour < 24; ++hour)
            EXPECT_EQ(QEventScheduleTableView::isHourOn(schedule, day, hour),
                      !(day <= 4 && hour >= 8 && hour <= 17))
                << day << " " << hour;
    // The same band again switches its hours back on. A single move to the far corner is enough,
    // as the band is the whole rectangle and not the cells passed over.
    drag(centre(0, 8), {centre(4, 17)});
    EXPECT_EQ(onCount(schedule), 168);

    // Out to Friday 17, back to Tuesday 10: only Monday-Tuesday 08-10 stay off.
    send(QEvent::MouseButtonPress, centre(0, 8));
    send(QEvent::MouseMove, centre(4, 17));
    // The map changes while the button is still down, not first at the release.
    EXPECT_EQ(onCount(schedule), 168 - 50);
    send(QEvent::MouseMove, centre(1, 10));
    // Two days of three hours, 2 * 3 = 6, remain in the smaller band; the 44 cells it gave up got
    // their old state back.
    EXPECT_EQ(onCount(schedule), 168 - 6);
    send(QEvent::MouseButtonRelease, centre(1, 10));
    EXPECT_EQ(onCount(schedule), 168 - 6);
    EXPECT_FALSE(QEventScheduleTableView::isHourOn(schedule, 1, 10));
    EXPECT_TRUE(QEventScheduleTableView::isHourOn(schedule, 2, 10));
    // The marks a drag leaves on its cells must be gone after the release, so that the next drag
    // starts afresh.
    for (int day = 0; day < 7; ++day)
        for (int hour = 0; hour < 24; ++hour)
            EXPECT_EQ(grid->sourceModel()->item(day, hour)->data(QEventScheduleTableView::kTouchedRole).toInt(), 0);
}

TEST_F(EventSchedule_, SelectedPoliciesReceiveTheScheduleAtTheRelease)
{
    // Four policies in a table of five columns, with the policy pointer in each cell of its row,
    // so a policy can be found from any selected cell.
    QEventTblModel model(nullptr, 5, nullptr);
    QList<TySpEventPolicy> policies;
    for (int row = 0; row < 4; ++row) {
        TySpEventPolicy policy(new EVENTPOLICY_STRUCT);
        policy->schedule = Database::defaultSchedule();
        // The encoded bytes are kept in step with the map, since both are compared after the copy.
        policy->event_schedule = Database::encodeSchedule(policy->schedule);
        policies << policy;
        QList<QStandardItem *> cells;
        for (int c = 0; c < 5; ++c) {
            auto *item = new QEventTblItem;
            item->setData(QVariant::fromValue(policy), QEventTblModel::kPolicyRole);
            cells << item;
        }
        model.insertRow(row, cells);
    }
    // The table shows the proxy, so the selected rows the grid reads are proxy rows and have to
    // lead back to the policies.
    QEventTblProxyModel proxy(nullptr);
    proxy.setSourceModel(&model);
    QTableView table;
    table.setModel(&proxy);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setSelectionMode(QAbstractItemView::MultiSelection);
    // Row 0 is the policy attached below, rows 1 and 3 are to receive its schedule, and row 2
    // stays unselected as the control.
    for (int row : {0, 1, 3})
        table.selectRow(row);
    grid->SetEventTableView(&table);

    // The attached policy's bytes were stored with one hour off.
    policies[0]->schedule[1][0] = 0;
    policies[0]->event_schedule = Database::encodeSchedule(policies[0]->schedule);
    grid->setSchedule(&policies[0]->schedule);
    send(QEvent::MouseButtonPress, centre(0, 8));
    send(QEvent::MouseMove, centre(0, 9));
    // Three hours are off: Monday 00 from the setup, and 08 and 09 from the drag. Policy 1 is
    // still full, because nothing is copied before the release.
    EXPECT_EQ(onCount(policies[0]->schedule), 168 - 3);
    EXPECT_EQ(onCount(policies[1]->schedule), 168);
    send(QEvent::MouseButtonRelease, centre(0, 9));
    for (int row : {1, 3}) {
        // The whole schedule is copied, not just the dragged cells, so Monday 00 is off in the
        // receivers too. The encoded bytes must match those of the attached policy as well.
        EXPECT_EQ(policies[row]->schedule, policies[0]->schedule) << row;
        EXPECT_EQ(policies[row]->event_schedule, policies[0]->event_schedule) << row;
    }
    EXPECT_EQ(onCount(policies[2]->schedule), 168);

    // A header click copies at once.
    clickHeader(grid->verticalHeader(), 6);
    // Sunday was fully on, so its header takes all 24 hours off: 168 - 3 - 24 = 141. No release of
    // a drag was needed for this to reach policy 3.
    EXPECT_EQ(onCount(policies[3]->schedule), 168 - 3 - 24);
    EXPECT_EQ(onCount(policies[2]->schedule), 168);
}

TEST_F(EventSchedule_, DetachedShowsOffAndEditsNothing)
{
    grid->setSchedule(&schedule);
    // Detaching after a real schedule was shown proves that the cells are reset, not merely off
    // from the start.
    grid->setSchedule(nullptr);
    EXPECT_EQ(shownOnCount(*grid), 0);
    drag(centre(0, 0), {centre(3, 3)});
    QTest::mouseClick(grid->cornerButton(), Qt::LeftButton);
    clickHeader(grid->verticalHeader(), 0);
    clickHeader(grid->horizontalHeader(), 0);
    // The grid has dropped the pointer, so neither the drag nor the three header clicks reach the
    // map it showed before.
    EXPECT_EQ(schedule, Database::defaultSchedule());
    EXPECT_EQ(shownOnCount(*grid), 0);
}

TEST_F(EventSchedule_, ShortAndMissingDaysReadOffAndAreCompletedOnWrite)
{
    // A fresh map has no days at all; the test puts in two flawed ones.
    EventSchedule damaged;
    damaged[1] = QList<int>{1, 1, 1};  // Monday: three hours only
    damaged[4] = QList<int>();          // Thursday: empty; others missing
    grid->setSchedule(&damaged);
    EXPECT_EQ(shownOnCount(*grid), 3);

    // Monday's list ends after hour 2, so hour 20 reads off and the click turns it on. The list
    // grows to 24 entries: the three old hours stay, and the gap from 3 to 19 is filled with off.
    drag(centre(0, 20), {});
    drag(centre(2, 5), {});
    ASSERT_EQ(damaged[1].size(), 24);
    EXPECT_EQ(damaged[1][20], 1);
    EXPECT_EQ(damaged[1][2], 1);
    EXPECT_EQ(damaged[1][3], 0);
    // Key 3, Wednesday, did not exist; the click on row 2 created it as a full day.
    ASSERT_EQ(damaged[3].size(), 24);
    // Monday 00, 01, 02 and 20 plus Wednesday 05 make 5.
    EXPECT_EQ(onCount(damaged), 5);

    // In an empty map the hour header makes all seven days.
    EventSchedule empty;
    grid->setSchedule(&empty);
    clickHeader(grid->horizontalHeader(), 0);
    EXPECT_EQ(empty.size(), 7);
    // No hour in the column was on, so the header switched it on: one hour in each of the seven
    // days it created.
    EXPECT_EQ(onCount(empty), 7);
    // With just 7 of 168 hours on the week is not full, so the corner switches everything on
    // rather than off.
    QTest::mouseClick(grid->cornerButton(), Qt::LeftButton);
    EXPECT_EQ(onCount(empty), 168);
}

} // namespace
