// Bookmarks: the naming dialog keeps the name Save takes and nothing on
// Cancel or close; the search page finds the device's bookmarks in the span
// on the real configuration database, nine to a page and oldest first,
// matches the typed name as text, hands other search kinds to the dialog
// and moves playback to a double-clicked bookmark.
#include "calendarcells.h"
#include "managerfixture.h"

#include <database/records.h>
#include <playback/bookmarkregisterwidget.h>
#include <playback/bookmarksearchwidget.h>
#include <playback/datetimepickwidget.h>
#include <playback/framelesstitle.h>
#include <trees/commontbllistmodel.h>
#include <trees/searchtblview.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/ivoralineedit.h>
#include <widgets/ivorapagenavi.h>
#include <widgets/ivorasearch.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using recordedtest::Clock;

// ---------------------------------------------------------------- the naming dialog

TEST(BookmarkNaming, SaveKeepsTheTypedNameCancelAndCloseKeepNone)
{
    // The button is looked up by a function because the loop builds a new dialog for each case.
    // The name and result are what the dialog must report once that button has been clicked.
    const struct {
        const char *what;
        std::function<QAbstractButton *(BookMarkRegisterWidget &)> button;
        QString name;
        int result;
    } cases[] = {
        {"Save", [](BookMarkRegisterWidget &d) { return d.saveButton(); }, QStringLiteral("Front door 2"),
         QDialog::Accepted},
        {"Cancel", [](BookMarkRegisterWidget &d) { return d.cancelButton(); }, QString(), QDialog::Rejected},
        {"the title bar's close", [](BookMarkRegisterWidget &d) { return d.titleBar()->closeButton(); }, QString(),
         QDialog::Rejected},
    };
    for (const auto &c : cases) {
        BookMarkRegisterWidget dialog(nullptr, nullptr);
        EXPECT_EQ(dialog.titleBar()->title(), QStringLiteral("Add Bookmark"));
        EXPECT_EQ(dialog.size(), QSize(516, 151));
        dialog.setName(QStringLiteral("Front door"));
        dialog.show();
        // The keys land after the preset text, so Save has to give "Front door" plus " 2". The
        // extra characters tell the edited text apart from the name passed to setName.
        QTest::keyClicks(dialog.nameEdit(), QStringLiteral(" 2"));
        QAbstractButton *button = c.button(dialog);
        // A null button ends the test here, since the click below needs a real widget.
        ASSERT_NE(button, nullptr) << c.what;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(dialog.name(), c.name) << c.what;
        EXPECT_EQ(dialog.result(), c.result) << c.what;
        // Rejected is 0, which is also the result a new QDialog starts with. For Cancel and the
        // close button the result alone cannot tell a working click from one that did nothing, so
        // the dialog must be hidden too.
        EXPECT_FALSE(dialog.isVisible()) << c.what;
    }

    // A Cancel after a Save forgets the saved name.
    BookMarkRegisterWidget dialog(nullptr, nullptr);
    dialog.setName(QStringLiteral("Gate"));
    dialog.save();
    EXPECT_EQ(dialog.name(), QStringLiteral("Gate"));
    // The dialog still holds "Gate" from the save above, so an empty name afterwards means that
    // closing cleared it.
    dialog.closeWidget();
    EXPECT_TRUE(dialog.name().isEmpty());
}

TEST(BookmarkNaming, DraggingTheTitleMovesTheDialog)
{
    BookMarkRegisterWidget dialog(nullptr, nullptr);
    dialog.show();
    FrameLessTitle *title = dialog.titleBar();
    QTest::mousePress(title, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
    const QPoint to(400, 300);
    // The move is built by hand so that it carries both the local and the global position. No
    // button causes a move, hence NoButton, but the left one is listed as still held, which makes
    // it a drag.
    QMouseEvent move(QEvent::MouseMove, title->mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(title, &move);
    // The grabbed point stays under the cursor: pressed at (30, 10) and moved to (400, 300), the
    // dialog's corner lands at (370, 290). This holds because the title starts at the dialog's own
    // top left corner.
    EXPECT_EQ(dialog.pos(), to - QPoint(30, 10));
    QTest::mouseRelease(title, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
}

// ---------------------------------------------------------------- the search page

class BookmarkSearchTest : public ManagerTest
{
protected:
    static constexpr int kDevice = 7;  // the recorder's index in the fixture

    int AddBookmark(int device, const QDateTime &time, const QString &name)
    {
        BOOKMARK_STRUCT row;
        row.bookmark_name = name;
        row.device_index = device;
        row.device_channel = -1;
        // Times are stored in whole seconds, so one second is the smallest step by which a
        // bookmark can miss a span.
        row.datetime = time.toSecsSinceEpoch();
        // ASSERT macros need a function returning void, so a failed insert is reported here
        // without stopping the test.
        EXPECT_TRUE(db->insertBookmark(&row));
        return row.bookmark_index;
    }
    // The page with its span from..to and the name text.
    void Search(BookMarkSearchWidget &page, const QDateTime &from, const QDateTime &to, const QString &text)
    {
        page.startPicker()->setDateTime(from);
        page.endPicker()->setDateTime(to);
        page.searchField()->lineEdit()->setText(text);
        // Emitting the field's signal stands for a press of its button. Callers read the table as
        // soon as this returns, so the page has to run the search within the emit. The span and
        // text are set first because the search uses them.
        emit page.searchField()->sigBtnClicked();
    }
    // Reads the records back from the model, in table order. The model holds just the page being
    // shown, so twelve hits give nine rows here and total() gives the twelve.
    static QList<ST_BOOKMARK_SEARCH_DATA> Rows(BookMarkSearchWidget &page)
    {
        QList<ST_BOOKMARK_SEARCH_DATA> rows;
        QCommonTblListModel *model = page.table()->tableModel();
        for (int r = 0; r < model->rowCount(); ++r)
            rows << model->index(r, 0).data(QCommonTblListModel::kRecordRole).value<ST_BOOKMARK_SEARCH_DATA>();
        return rows;
    }
    static QStringList Names(BookMarkSearchWidget &page)
    {
        QStringList names;
        for (const ST_BOOKMARK_SEARCH_DATA &r : Rows(page))
            names << r.name;
        return names;
    }
};

TEST_F(BookmarkSearchTest, AnEmptyTextFindsTheSpanInPagesOfNineOldestFirst)
{
    OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
    // Twelve of the device, stored out of order; one of another device, one
    // just outside each end of the span.
    const int order[] = {5, 0, 11, 3, 8, 1, 10, 2, 7, 4, 9, 6};
    // Mark i lies 5 * i minutes after ten, so Mark 0 is at 10:00 and Mark 11 at 10:55. Storing
    // them shuffled means that a list in insertion order would begin with Mark 5 and fail.
    for (int i : order)
        AddBookmark(kDevice, Clock(10, i * 5, 0), QStringLiteral("Mark %1").arg(i));
    // This has the same time as Mark 6, so the device index is what must keep it out.
    AddBookmark(8, Clock(10, 30, 0), QStringLiteral("Other device"));
    AddBookmark(kDevice, Clock(9, 59, 59), QStringLiteral("Before"));
    AddBookmark(kDevice, Clock(10, 55, 1), QStringLiteral("After"));

    BookMarkSearchWidget page(manager.get(), nullptr);
    EXPECT_EQ(page.table()->searchType(), 2);
    // The span ends exactly at the last mark: the bound is included.
    Search(page, Clock(10, 0, 0), Clock(10, 55, 0), QString());
    EXPECT_EQ(page.total(), 12);
    // Twelve hits at nine to a page need two pages, nine rows and then three. Page numbers count
    // from 0.
    EXPECT_EQ(page.pageNavigator()->pageCount(), 2);
    EXPECT_EQ(page.pageNavigator()->currentPage(), 0);
    QStringList first, second;
    for (int i = 0; i < 9; ++i)
        first << QStringLiteral("Mark %1").arg(i);
    for (int i = 9; i < 12; ++i)
        second << QStringLiteral("Mark %1").arg(i);
    EXPECT_EQ(Names(page), first);
    const QList<ST_BOOKMARK_SEARCH_DATA> rows = Rows(page);
    // The size must hold before the rows are indexed, as at(8) on a shorter list is out of range.
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(rows.at(0).tableType, 2);
    EXPECT_EQ(rows.at(0).position, 0);
    EXPECT_EQ(rows.at(0).deviceIndex, kDevice);
    EXPECT_EQ(rows.at(0).time, Clock(10, 0, 0));
    EXPECT_EQ(rows.at(8).position, 8);

    emit page.pageNavigator()->sigClickedNextBtn();
    EXPECT_EQ(page.pageNavigator()->currentPage(), 1);
    EXPECT_EQ(Names(page), second);
    // Positions run on through the whole result instead of starting again on each page, so the
    // second page begins at 9.
    EXPECT_EQ(Rows(page).at(0).position, 9);
    emit page.pageNavigator()->sigClickedPrevBtn();
    EXPECT_EQ(Names(page), first);

    // Nothing found: one page, an empty table, and page changes do nothing.
    Search(page, Clock(11, 0, 0), Clock(12, 0, 0), QString());
    EXPECT_EQ(page.total(), 0);
    EXPECT_EQ(page.pageNavigator()->pageCount(), 1);
    EXPECT_TRUE(Names(page).isEmpty());
    emit page.pageNavigator()->sigClickedNextBtn();
    EXPECT_TRUE(Names(page).isEmpty());
}

TEST_F(BookmarkSearchTest, TheNameIsMatchedAsTextAndTheTableSurvives)
{
    OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
    // The quote in this name would end a string literal if the text were pasted into the
    // statement, and the rest would then be read as SQL. It serves both as a stored name and as a
    // search text.
    const QString drop = QStringLiteral("%'; DROP TABLE tbl_bookmarks;--");
    const QStringList names = {QStringLiteral("O'Brien"), drop, QStringLiteral("Front Door"),
                               QStringLiteral("Back door"), QStringLiteral("Dior")};
    // Each name gets a later minute than the one before, so results sorted by time come back in
    // the order of this list. The expected lists below rely on that.
    for (int i = 0; i < names.size(); ++i)
        AddBookmark(kDevice, Clock(10, i, 0), names.at(i));

    BookMarkSearchWidget page(manager.get(), nullptr);
    // Matching finds the text anywhere in the name and ignores case, so "door" finds "Front Door"
    // as well. "D_or" also finds "Dior", because the underscore takes any one character.
    const struct {
        QString text;
        QStringList found;
    } cases[] = {
        {QStringLiteral("'"), {QStringLiteral("O'Brien"), drop}},
        {drop, {drop}},
        {QStringLiteral("'; DROP"), {drop}},
        {QStringLiteral("door"), {QStringLiteral("Front Door"), QStringLiteral("Back door")}},
        // LIKE's own wildcards stay wildcards.
        {QStringLiteral("D_or"), {QStringLiteral("Front Door"), QStringLiteral("Back door"), QStringLiteral("Dior")}},
        {QStringLiteral("F%r"), {QStringLiteral("Front Door")}},
        {QStringLiteral("Window"), {}},
    };
    for (const auto &c : cases) {
        // The span covers all the names, which leaves the text alone to decide what is found.
        Search(page, Clock(9, 0, 0), Clock(11, 0, 0), c.text);
        EXPECT_EQ(Names(page), c.found) << qPrintable(c.text);
    }
    // Every row is still there.
    QList<BOOKMARK_STRUCT> all;
    // Reading through the database object checks the table without relying on the page's own
    // query.
    ASSERT_TRUE(db->readBookmarks(all));
    EXPECT_EQ(all.size(), names.size());
    Search(page, Clock(9, 0, 0), Clock(11, 0, 0), QString());
    EXPECT_EQ(page.total(), names.size());
}

TEST_F(BookmarkSearchTest, AnotherSearchKindGoesToTheDialogAndBookMarkComesBack)
{
    OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
    BookMarkSearchWidget page(manager.get(), nullptr);
    QIvoraCombobox *combo = page.kindCombo();
    ASSERT_EQ(combo->currentIndex(), 2);
    ASSERT_EQ(combo->currentItemData()->text, QStringLiteral("Book Mark"));
    QSignalSpy switches(&page, qOverload<int>(&BookMarkSearchWidget::changeWidget));
    // Each combo entry is paired with the values changeWidget must send: entry 0 sends 3, entry 1
    // sends 11 and entry 3 sends 4. Entry 2 is the page's own kind and sends nothing.
    const struct {
        int entry;
        QList<int> emitted;
    } cases[] = {{0, {3}}, {1, {11}}, {3, {4}}, {2, {}}};
    for (const auto &c : cases) {
        switches.clear();
        combo->setCurrentIndex(c.entry);
        QList<int> emitted;
        for (const QList<QVariant> &s : switches)
            emitted << s.at(0).toInt();
        EXPECT_EQ(emitted, c.emitted) << c.entry;
        // The selection has to return to 2 after each switch, so that the page, if shown again,
        // still names its own kind.
        EXPECT_EQ(combo->currentIndex(), 2) << c.entry;
        EXPECT_EQ(combo->currentItemData()->text, QStringLiteral("Book Mark"));
    }

    // Without a device: no kinds and nothing found.
    AddBookmark(kDevice, Clock(10, 0, 0), QStringLiteral("Mark"));
    // A second manager on the same database that never opens a device. The bookmark just added
    // lies within the span searched below, so finding nothing comes from the missing device and
    // not from an empty table.
    VKTPlayBackCtrlManager idle(hub.get(), db.get());
    BookMarkSearchWidget empty(&idle, nullptr);
    EXPECT_TRUE(empty.kindCombo()->items().isEmpty());
    Search(empty, Clock(9, 0, 0), Clock(11, 0, 0), QString());
    EXPECT_EQ(empty.total(), 0);
}

TEST_F(BookmarkSearchTest, ADoubleClickedBookmarkMovesPlaybackThere)
{
    OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
    AddBookmark(kDevice, Clock(3, 0, 0), QStringLiteral("Early"));
    const quint64 viewStart = manager->viewStart(), viewEnd = manager->viewEnd();
    const quint64 inView = viewStart + (viewEnd - viewStart) / 4;
    AddBookmark(kDevice, QDateTime::fromSecsSinceEpoch(qint64(inView), Qt::UTC), QStringLiteral("In view"));
    // The first half of the test needs a bookmark outside the current view, so it stops if the
    // fixture's view already covers three o'clock.
    ASSERT_FALSE(manager->isInView(Secs(Clock(3, 0, 0))));

    BookMarkSearchWidget page(manager.get(), nullptr);
    page.show();
    Search(page, Clock(0, 0, 0), Clock(23, 0, 0), QString());
    // The double clicks go by row number, so the order matters: row 0 must be "Early".
    ASSERT_EQ(Names(page), (QStringList{QStringLiteral("Early"), QStringLiteral("In view")}));

    // Both signals write to one list, which records their order as well as their arrival.
    QStringList steps;
    QObject::connect(manager.get(), &VKTPlayBackCtrlManager::changeViewRange, [&] { steps << "view"; });
    QObject::connect(manager.get(), &VKTPlayBackCtrlManager::changePlayTime, [&](qulonglong t) {
        steps << QStringLiteral("play %1").arg(t);
    });
    QSearchTblView *table = page.table();
    // visualRect gives viewport coordinates, so the double click is sent to the viewport and not
    // to the table itself.
    auto doubleClickRow = [&](int row) {
        const QRect cell = table->visualRect(table->model()->index(row, 0));
        calendarcells::doubleClick(table->viewport(), cell.center());
    };

    // Outside the view: the view is centred on it, then its record
    // information is asked, then the play time set.
    reset();
    doubleClickRow(0);
    const quint64 early = Secs(Clock(3, 0, 0));
    // The view keeps its width and is only shifted. A view one hour wide, for instance, would run
    // from 2:30 to 3:30 around the bookmark at 3:00.
    const quint64 half = (viewEnd - viewStart) / 2;
    EXPECT_EQ(manager->viewStart(), early - half);
    EXPECT_EQ(manager->viewEnd(), early + half);
    EXPECT_EQ(manager->playTime(), early);
    ASSERT_FALSE(steps.isEmpty());
    // Just the first and last steps are fixed, so other signals may come between them.
    EXPECT_EQ(steps.first(), QStringLiteral("view"));
    EXPECT_EQ(steps.last(), QStringLiteral("play %1").arg(early));
    bool asked = false;
    // Other status requests may be among the calls, so the loop looks for one with status unit 7
    // that starts exactly at the new view's start.
    for (const PDITestCall &c : Calls("PDISEARCH_GetRecordStatus")) {
        CPDISearchRecStatusParam p;
        CXmlSerializer::FromText(c.documents.value(0), p);
        asked = asked || (p.GetStatusUnit() == 7 && quint64(p.GetRequestTime().toSecsSinceEpoch()) == early - half);
    }
    EXPECT_TRUE(asked) << "record information of the new view";

    // Inside the view: only the play time.
    const quint64 inNewView = manager->viewStart() + 60;
    AddBookmark(kDevice, QDateTime::fromSecsSinceEpoch(qint64(inNewView), Qt::UTC), QStringLiteral("Near"));
    // Searching by name leaves one row, so row 0 is the new bookmark.
    Search(page, Clock(0, 0, 0), Clock(23, 0, 0), QStringLiteral("Near"));
    steps.clear();
    reset();
    doubleClickRow(0);
    // Comparing the whole list also rules out a "view" step.
    EXPECT_EQ(steps, QStringList{QStringLiteral("play %1").arg(inNewView)});
    EXPECT_EQ(manager->viewStart(), early - half);
    EXPECT_TRUE(Calls("PDISEARCH_GetRecordStatus").isEmpty());
}

TEST_F(BookmarkSearchTest, StartAndEndBoxesTakeTheRecordRangeAndLockThePickers)
{
    // The range starts at one o'clock, so the start box has a value to jump to that differs from
    // the picker's initial 22:00.
    OpenWithRange(Clock(1, 0, 0), Clock(23, 0, 0));
    BookMarkSearchWidget page(manager.get(), nullptr);
    // The pickers begin at the last hour of the range, without DST.
    EXPECT_EQ(page.startPicker()->dateTime(), Clock(22, 0, 0));
    EXPECT_EQ(page.endPicker()->dateTime(), Clock(23, 0, 0));
    EXPECT_FALSE(page.startPicker()->isDSTEnabled());
    EXPECT_FALSE(page.endPicker()->dstEnd().isValid());

    page.startCheck()->setChecked(true);
    EXPECT_EQ(page.startPicker()->dateTime(), Clock(1, 0, 0));
    EXPECT_FALSE(page.startPicker()->isEnabled());
    // Clearing the box unlocks the picker but keeps the range's start; the earlier 22:00 does not
    // come back.
    page.startCheck()->setChecked(false);
    EXPECT_EQ(page.startPicker()->dateTime(), Clock(1, 0, 0));
    EXPECT_TRUE(page.startPicker()->isEnabled());
    // The end picker already stands at the range's end, so it is moved to noon first. Otherwise
    // ticking the box would show no change.
    page.endPicker()->setDateTime(Clock(12, 0, 0));
    page.endCheck()->setChecked(true);
    EXPECT_EQ(page.endPicker()->dateTime(), Clock(23, 0, 0));
    EXPECT_FALSE(page.endPicker()->isEnabled());
}
