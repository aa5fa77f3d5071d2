// The Event page over the real hub and skin, offscreen: adding the default
// policy, the change report against the snapshot, the schedule panel and
// its attachment to the current row, the search box and the button widths.
#include "../eventhubfixture.h"

#include <setup/events/qeventdlg.h>
#include <setup/events/qeventregisterdlg.h>
#include <setup/events/qeventscheduletableview.h>
#include <setup/events/qeventtblmodel.h>
#include <setup/events/qeventtblview.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivorasearch.h>
#include <widgets/vktableview.h>

#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Counts nonzero flags in the days the map holds. A full week gives 7 * 24 = 168; a missing day
// adds nothing.
int onCount(const EventSchedule &schedule)
{
    int on = 0;
    for (const QList<int> &day : schedule)
        for (int flag : day)
            on += flag != 0;
    return on;
}

// Logs the administrator in over the hub; a test then calls open() with the number of policies to
// store and works on the page through its buttons and table.
class EventPage : public EventHubTest
{
protected:
    void SetUp() override
    {
        EventHubTest::SetUp();
        // A fatal failure in the base SetUp ends just that function, so it is checked here before
        // the login uses the hub.
        if (HasFatalFailure() || IsSkipped())
            return;
        login("admin");
    }
    void TearDown() override
    {
        // The tab works over the hub, so it goes before the base class takes its fixture down.
        tab.reset();
        EventHubTest::TearDown();
    }

public:
    // Stored policies the hub loads, then the tab over the hub.
    void open(int stored)
    {
        // Even rows get device 8 and odd rows device 4, so three policies list Lobby, Gate, Lobby,
        // which the search test counts on.
        for (int i = 0; i < stored; ++i) {
            TySpEventPolicy p(new EVENTPOLICY_STRUCT);
            p->eventin_type = 2;
            p->eventout_type = 4;
            p->eventin_devices << hub.getDeviceInfoByIndex(i % 2 ? 4 : 8);
            p->eventout_map.insert(QStringLiteral("SOUND_PATH"), QStringLiteral("/srv/sounds/bell.wav"));
            ASSERT_TRUE(hub.addEventPolicy(p, true));
        }
        // Built after the policies are in the hub, so that setConfig() finds them and takes them
        // into its snapshot.
        tab = std::make_unique<QEventDlg>(nullptr, Qt::WindowFlags());
        page = tab->registerPage();
        ASSERT_TRUE(page && page->table() && page->scheduleGrid());
        tab->setConfig(&hub);
        tab->resize(1260, 800);
        tab->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
        page->table()->viewport()->repaint();
    }
    int rows() const { return page->table()->sourceModel()->rowCount(); }
    // Counts the rows left after the search filter, whereas rows() counts all in the source model.
    int shownRows() const { return page->table()->proxyModel()->rowCount(); }
    // Rows are days and columns are hours, both from 0: (2, 5) is Wednesday 05.
    QPoint cellCentre(int day, int hour) const
    {
        UI::QEventScheduleTableView *grid = page->scheduleGrid();
        return grid->visualRect(grid->model()->index(day, hour)).center();
    }
    // Pending events run first so that the cell's rectangle is final when it is read. The schedule
    // panel must be showing for the click to land on a cell.
    void clickCell(int day, int hour)
    {
        QCoreApplication::processEvents();
        QTest::mouseClick(page->scheduleGrid()->viewport(), Qt::LeftButton, {}, cellCentre(day, hour));
    }

    std::unique_ptr<QEventDlg> tab;
    // Owned by the tab and valid as long as it is; open() sets both anew.
    QEventRegisterDlg *page = nullptr;
};

} // namespace

TEST_F(EventPage, AddEventAppendsTheDefaultPolicyOnlyWithAVisibleDevice)
{
    // This user sees no devices, which is asserted below once the login has switched; without a
    // device the add button must leave the table alone.
    ASSERT_TRUE(hub.addUser(makeUser("visitor", 1, 4, QString()), false));
    open(1);
    ASSERT_EQ(rows(), 1);
    login("visitor");
    ASSERT_TRUE(hub.getDeviceList(false).isEmpty());
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    EXPECT_EQ(rows(), 1);

    login("admin");
    // Counted just before the click, so the check below sees exactly one more policy in the hub.
    const int cached = hub.getEventPolicyList().size();
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    ASSERT_EQ(rows(), 2);
    const TySpEventPolicy added = page->table()->policyAt(1);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->eventin_type, 20);
    EXPECT_EQ(added->eventout_type, 0);
    EXPECT_EQ(added->eventout_map, (QMap<QString, QString>{{"PTZ_PRESET", "0"}}));
    // A new policy is on around the clock: 7 * 24 = 168 hours.
    EXPECT_EQ(onCount(added->schedule), 168);
    EXPECT_FALSE(added->key.isEmpty());
    // Compares pointers: the table row and the hub share one policy object, so an edit in the page
    // is seen by the hub too.
    EXPECT_EQ(hub.getEventPolicyInfo(added->key), added);
    EXPECT_EQ(hub.getEventPolicyList().size(), cached + 1);
    // The one row is the policy stored by open(1); the added one has not been written to the
    // database yet.
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM tbl_eventpolicy")), QStringLiteral("1"))
        << "the cache only";
}

TEST_F(EventPage, ChangesAreReportedAgainstTheSnapshot)
{
    // The edit runs on a fresh page with two stored policies, then applyChanges() is called once
    // per entry in saves. In {1, 0} the first call reports a change and the second none, because
    // the first one became the new snapshot.
    struct Case {
        const char *name;
        std::function<void(EventPage &)> edit;
        QList<int> saves;
    };
    const Case cases[] = {
        {"add, then save twice", [](EventPage &t) { QTest::mouseClick(t.page->addButton(), Qt::LeftButton); },
         {1, 0}},
        {"delete one and add one",
         [](EventPage &t) {
             t.page->table()->selectRow(0);
             QTest::mouseClick(t.page->deleteButton(), Qt::LeftButton);
             QTest::mouseClick(t.page->addButton(), Qt::LeftButton);
             // The number of rows is 2 again, so a comparison of counts alone would miss this
             // change.
             ASSERT_EQ(t.rows(), 2);
         },
         {1, 0}},
        {"one hour off",
         [](EventPage &t) {
             // The order matters: the row is selected and the panel opened before a cell can be
             // clicked.
             t.page->table()->selectRow(1);
             QTest::mouseClick(t.page->scheduleButton(), Qt::LeftButton);
             t.clickCell(2, 5);
         },
         {1, 0}},
        {"an hour off and on again",
         [](EventPage &t) {
             // The second click restores the hour, so the result is 0: the policies' content is
             // compared, not whether somebody clicked.
             t.page->table()->selectRow(1);
             QTest::mouseClick(t.page->scheduleButton(), Qt::LeftButton);
             t.clickCell(2, 5);
             t.clickCell(2, 5);
         },
         {0}},
        {"nothing", [](EventPage &) {}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Policies left by the case before are removed from the hub, so open(2) starts from
        // exactly two.
        for (const TySpEventPolicy &p : hub.getEventPolicyList())
            ASSERT_TRUE(hub.deleteEventPolicy(p->key, true));
        open(2);
        c.edit(*this);
        QList<int> saves;
        for (int i = 0; i < c.saves.size(); ++i)
            saves << tab->applyChanges(&hub, 1);
        EXPECT_EQ(saves, c.saves);
    }
}

TEST_F(EventPage, TheSchedulePanelFollowsTheCurrentRow)
{
    open(2);
    QWidget *panel = page->schedulePanel();
    UI::QEventScheduleTableView *grid = page->scheduleGrid();
    ASSERT_TRUE(panel->isHidden());

    // No current row: the panel shows empty; a second click hides it.
    QTest::mouseClick(page->scheduleButton(), Qt::LeftButton);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(grid->schedule(), nullptr);
    QTest::mouseClick(page->scheduleButton(), Qt::LeftButton);
    EXPECT_TRUE(panel->isHidden());

    page->table()->selectRow(1);
    // Compares addresses: the grid works on the policy's own map, so its edits need no copying
    // back.
    EXPECT_EQ(grid->schedule(), &page->table()->policyAt(1)->schedule) << "attached while hidden too";
    QTest::mouseClick(page->scheduleButton(), Qt::LeftButton);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(grid->schedule(), &page->table()->policyAt(1)->schedule);
    // Row 1 is still the current one; hiding alone drops the schedule, and the next click attaches
    // it again.
    QTest::mouseClick(page->scheduleButton(), Qt::LeftButton);
    EXPECT_EQ(grid->schedule(), nullptr) << "hiding detaches";

    QTest::mouseClick(page->scheduleButton(), Qt::LeftButton);
    ASSERT_EQ(grid->schedule(), &page->table()->policyAt(1)->schedule);
    // In Qt, clearing the selection leaves the current index as it was. Here the current index
    // must become invalid too, or the grid would stay tied to a row nobody has selected.
    page->table()->clearSelection();
    EXPECT_EQ(grid->schedule(), nullptr) << "an emptied selection detaches while shown";
    EXPECT_FALSE(page->table()->currentIndex().isValid());
    EXPECT_FALSE(panel->isHidden());
}

TEST_F(EventPage, DeletingTheAttachedPolicyDetachesTheGrid)
{
    open(2);
    page->table()->selectRow(0);
    QTest::mouseClick(page->scheduleButton(), Qt::LeftButton);
    ASSERT_TRUE(page->scheduleGrid()->schedule());
    // The grid points into the policy being deleted, so it has to let go of it along with the row.
    QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(page->scheduleGrid()->schedule(), nullptr);
    // A click on the grid afterwards edits nothing.
    clickCell(0, 0);
    // The other policy has moved up to row 0; its full 168 hours show that the click did not reach
    // it.
    EXPECT_EQ(onCount(page->table()->policyAt(0)->schedule), 168);
}

TEST_F(EventPage, TheSearchIsACaseBlindExpression)
{
    open(3);  // devices: Lobby, Gate, Lobby
    // The text is a pattern: "L.bby" finds Lobby and "." matches all three. A broken pattern such
    // as "(" shows no rows, while an empty text shows them all.
    const struct {
        const char *text;
        int rows;
    } cases[] = {
        {"lobby", 2}, {"LOBBY", 2}, {"gAtE", 1}, {"L.bby", 2}, {".", 3}, {"(", 0}, {"nowhere", 0}, {"", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        page->searchBox()->lineEdit()->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(shownRows(), c.rows);
    }
}

TEST_F(EventPage, ButtonsAreWideEnoughForTheirTexts)
{
    // The rule has a step. A text of 104 still gets 118, and one of 105 gets 105 + 20 = 125;
    // adding 20 throughout would already pass 118 at a text of 99.
    const struct {
        int text;
        int button;
    } widths[] = {{0, 118}, {60, 118}, {104, 118}, {105, 125}, {140, 160}};
    for (const auto &w : widths)
        EXPECT_EQ(QEventRegisterDlg::buttonWidth(w.text), w.button) << w.text;

    open(0);
    // The expected widths are measured with the skin's font 19, so the check follows the real
    // texts instead of fixed numbers.
    const QFontMetrics metrics(*realskin::skin()->get_font(19));
    for (QIvoraButton *button : {page->addButton(), page->scheduleButton(), page->deleteButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_EQ(button->width(), QEventRegisterDlg::buttonWidth(metrics.horizontalAdvance(button->text())));
        EXPECT_EQ(button->height(), 34);
    }
    EXPECT_EQ(page->searchBox()->size(), QSize(340, 34));
    // Panel and grid share the width of 1216; the panel is 335 - 282 = 53 pixels taller than the
    // grid it holds.
    EXPECT_EQ(page->schedulePanel()->size(), QSize(1216, 335));
    EXPECT_EQ(page->scheduleGrid()->size(), QSize(1216, 282));
}
