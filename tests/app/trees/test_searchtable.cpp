// The search result table over the common table model: column sets by
// table type, log and index rows without duplicates, the nine-row page of
// the search results, time formats, width weights, the play icon, the CSV
// lines (with quoting of fields that would split), and the full-screen
// context menu.
#include "../widgets/realskin.h"

#include <trees/commontblheaderview.h>
#include <trees/csvfield.h>
#include <trees/searchtblview.h>

#include <testsupport.h>

#include <QAction>
#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Builds a log row whose time is the same for all rows, so rows differ only by what the caller
// passes. The key is what the table uses to tell duplicates apart, and the hidden text is a marker
// that must not turn up in a cell.
SEARCH_LOG_ROW logRow(int key, const QString &name, const QString &log = QStringLiteral("L"),
                      const QString &about = QStringLiteral("A"))
{
    SEARCH_LOG_ROW row;
    row.time = QDateTime(QDate(2024, 1, 5), QTime(15, 4, 5));
    row.name = name;
    row.user = QStringLiteral("admin");
    row.log = log;
    row.about = about;
    row.hidden = QStringLiteral("never shown");
    row.key = key;
    return row;
}

COMMON_INDEX_DATA indexRow(const QString &no, const QString &name)
{
    COMMON_INDEX_DATA data;
    data.kind = 6;
    data.texts = QStringList{no, name};
    // The key follows the number text, so "2" gives 2; text that is not a number would give 0.
    data.key = no.toInt();
    return data;
}

// These tests run without a skin: model and view get null for it. The model is built with an
// explicit column count, and setSearchType then joins the two.
class SearchTable : public ::testing::Test
{
protected:
    // The C locale keeps texts such as PM the same on every machine.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void make(int type, int columns)
    {
        model = std::make_unique<QCommonTblListModel>(nullptr, columns, type, nullptr);
        view = std::make_unique<QSearchTblView>(nullptr, nullptr, false, type);
        view->setSearchType(type, model.get());
    }
    // Reads the titles through the model's headerData, so that they can be compared with the
    // labels the view keeps by itself.
    QStringList headerTitles() const
    {
        QStringList out;
        for (int c = 0; c < model->columnCount(); ++c)
            out << model->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    // Declared before the view, so it is destroyed after it and the view does not outlive the
    // model it shows.
    std::unique_ptr<QCommonTblListModel> model;
    std::unique_ptr<QSearchTblView> view;
};

TEST_F(SearchTable, EachTypeTitlesItsColumns)
{
    const struct {
        int type;
        int columns;
        QStringList titles;
    } rows[] = {
        {6, 2, {"NO", "PRESET NAME"}},
        {7, 2, {"ID", "TOUR NAME"}},
        {9, 5, {"DATE TIME", "NAME", "USER", "LOG", "ABOUT"}},
    };
    for (const auto &row : rows) {
        make(row.type, row.columns);
        EXPECT_EQ(view->labels(), row.titles) << row.type;
        EXPECT_EQ(headerTitles(), row.titles) << row.type;
        EXPECT_EQ(view->searchType(), row.type);
    }
    // A type without titles still gets weights: 28, 22 and 50 are returned for type 5 although its
    // title list is empty.
    EXPECT_TRUE(QSearchTblView::typeTitles(5).isEmpty());
    EXPECT_EQ(QSearchTblView::typeWeights(5), (QList<int>{28, 22, 50}));
}

TEST_F(SearchTable, LogRowsAreKeptOncePerKeyInTheGivenOrderWithTheHiddenTextLeftOut)
{
    make(9, 5);
    // Position -1 appends and position 0 inserts at the top. Keys 7 and 3 are appended, the second
    // 7 is dropped, and 9 goes in front, which leaves the order 9, 7, 3. The first row with a key
    // wins, so "cam 1" is not replaced by "again".
    view->addResultRow(-1, logRow(7, QStringLiteral("cam 1")));
    view->addResultRow(-1, logRow(3, QStringLiteral("cam 2")));
    view->addResultRow(-1, logRow(7, QStringLiteral("again")));  // same key: skipped
    view->addResultRow(0, logRow(9, QStringLiteral("first")));
    ASSERT_EQ(view->resultCount(), 3);
    EXPECT_EQ(model->index(0, 1).data().toString(), "first");
    EXPECT_EQ(model->index(1, 1).data().toString(), "cam 1");
    EXPECT_EQ(model->index(2, 1).data().toString(), "cam 2");
    // For a log row the record role holds just the integer key; an index row keeps its whole
    // record there.
    EXPECT_EQ(model->index(1, 0).data(QCommonTblListModel::kRecordRole).toInt(), 7);
    for (int c = 0; c < 5; ++c) {
        EXPECT_NE(model->index(0, c).data().toString(), "never shown");
        EXPECT_EQ(model->index(0, c).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    }
    view->removeAllRows();
    EXPECT_EQ(view->resultCount(), 0);
    view->removeAllRows();  // on an empty table: nothing
    EXPECT_EQ(view->resultCount(), 0);
}

TEST_F(SearchTable, TimeCellsFollowTheDateAndTimeFormatIndexes)
{
    // The date index picks year first (0), day first (1), month first (2) or no date at all (3).
    // The time index picks the 12-hour form with PM in front (0) or the 24-hour form (1). With 5
    // January at 15:04:05, index pair 1, 0 gives "05-01-2024  PM 03:04:05". Without a date, one
    // leading blank stays.
    const struct {
        int date;
        int time;
        const char *text;
    } rows[] = {
        {0, 1, "2024-01-05  15:04:05"},
        {1, 0, "05-01-2024  PM 03:04:05"},
        {2, 1, "01-05-2024  15:04:05"},
        {3, 1, " 15:04:05"},
    };
    for (const auto &row : rows) {
        make(9, 5);
        // The format is set before the row is added, so this test says nothing about cells that
        // already exist.
        view->setDateTimeFormat(row.date, row.time);
        view->addResultRow(-1, logRow(1, QStringLiteral("x")));
        EXPECT_EQ(model->index(0, 0).data().toString(), QString::fromLatin1(row.text))
            << row.date << "," << row.time;
    }
}

TEST_F(SearchTable, IndexRowsWithTheSameTextsAreAddedOnce)
{
    make(6, 2);
    view->addResultRow(-1, indexRow("1", "door"));
    view->addResultRow(-1, indexRow("2", "gate"));
    // Equal to the first row in every field, so it is skipped and the count stays at 2.
    view->addResultRow(-1, indexRow("1", "door"));
    ASSERT_EQ(view->resultCount(), 2);
    EXPECT_EQ(model->index(1, 1).data().toString(), "gate");
    EXPECT_EQ(model->index(1, 0).data(QCommonTblListModel::kRecordRole)
                  .value<COMMON_INDEX_DATA>()
                  .key,
              2);
    // The row is found by the record's content, not by its position. The second call finds no
    // match and reports false without touching the remaining "gate" row.
    EXPECT_TRUE(model->removeRecordRow(indexRow("1", "door")));
    EXPECT_FALSE(model->removeRecordRow(indexRow("1", "door")));
    EXPECT_EQ(view->resultCount(), 1);
}

TEST_F(SearchTable, WidthIsSharedByWeightAmongTheVisibleColumns)
{
    make(9, 5);
    view->resize(500, 300);
    view->show();
    // The second resize happens while the view is visible. The five equal weights then split 1000
    // into 200 each; a visible scroll bar would take part of that width, hence the check before
    // the columns are measured.
    view->resize(1000, 300);
    QCoreApplication::processEvents();
    ASSERT_FALSE(view->verticalScrollBar()->isVisible());
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(view->columnWidth(c), 200) << c;

    // A hand-sized column stays so while the width does not change.
    view->setColumnWidth(0, 50);
    // Old and new size are equal in this event, so it must not start a new sharing of the width,
    // or the 50 set by hand would be lost.
    QResizeEvent same(view->size(), view->size());
    QCoreApplication::sendEvent(view.get(), &same);
    EXPECT_EQ(view->columnWidth(0), 50);

    view->setColumnHidden(1, true);
    view->setColumnHidden(2, true);
    // With columns 1 and 2 hidden, the weights 30, 30 and 40 add up to 100 and share 1000 as 300,
    // 300 and 400. The hidden columns carry weight 0 but still need a place in the list, because
    // the weights are matched by column index.
    view->setColumnWidthRatios({30, 0, 0, 30, 40});
    EXPECT_EQ(view->columnWidth(0), 300);
    EXPECT_EQ(view->columnWidth(3), 300);
    EXPECT_EQ(view->columnWidth(4), 400);
    view->setColumnWidthRatios({50, 50});  // fewer weights than columns: nothing
    EXPECT_EQ(view->columnWidth(0), 300);
}

TEST_F(SearchTable, CsvHasTheVisibleColumnsWithACommaAfterEveryField)
{
    make(9, 5);
    view->setDateTimeFormat(0, 1);
    view->addResultRow(-1, logRow(1, QStringLiteral("cam")));
    view->addResultRow(-1, logRow(2, QStringLiteral("door")));
    // Hiding NAME must take it out of the title line and out of each row line alike, or titles and
    // values would no longer line up.
    view->setColumnHidden(1, true);
    const QStringList lines = view->exportCsvLines();
    // One title line and two rows. The rows look the same in the file because they differ only in
    // the hidden name, but their keys 1 and 2 keep them both in the table.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "DATE TIME,USER,LOG,ABOUT,\n");
    EXPECT_EQ(lines[1], "2024-01-05  15:04:05,admin,L,A,\n");
    EXPECT_EQ(lines[2], "2024-01-05  15:04:05,admin,L,A,\n");
}

TEST_F(SearchTable, CsvQuotesOnlyTheFieldsThatWouldSplit)
{
    make(9, 5);
    view->setDateTimeFormat(0, 1);
    // One field for each reason to quote: a comma, a double quote and a line break. The admin
    // field between them has none and stays bare.
    view->addResultRow(-1, logRow(1, QStringLiteral("Gate, north"), QStringLiteral("say \"hi\""),
                                  QStringLiteral("two\nlines")));
    const QStringList lines = view->exportCsvLines();
    ASSERT_EQ(lines.size(), 2);
    // A quote inside a field is doubled and the field is wrapped, so say "hi" becomes "say
    // ""hi""". The line break is kept as it is inside its quotes, so one exported entry can span
    // two lines of text.
    EXPECT_EQ(lines[1],
              "2024-01-05  15:04:05,\"Gate, north\",admin,\"say \"\"hi\"\"\",\"two\nlines\",\n");

    // Semicolons and single quotes do not cause quoting, and outer blanks are neither trimmed nor
    // quoted. A field that is a single double quote becomes four: two for the doubled character
    // and two around it.
    const struct {
        const char *in;
        const char *out;
    } fields[] = {
        {"", ""},
        {"plain text; semicolon 'quote'", "plain text; semicolon 'quote'"},
        {"a,b", "\"a,b\""},
        {"\"", "\"\"\"\""},
        {"cr\rhere", "\"cr\rhere\""},
        {" lead and trail ", " lead and trail "},
    };
    for (const auto &f : fields)
        EXPECT_EQ(csvField(QString::fromLatin1(f.in)), QString::fromLatin1(f.out)) << f.in;
}

TEST_F(SearchTable, CsvCellsASpreadsheetWouldRunAsFormulasStartWithAQuote)
{
    make(9, 5);
    view->setDateTimeFormat(0, 1);
    // The apostrophe goes in before the CSV quoting, so it ends up inside the wrapping quotes. The
    // first field starts with = and also holds quotes, so it gets both treatments; the other two
    // get only the apostrophe.
    view->addResultRow(-1, logRow(1, QStringLiteral("=HYPERLINK(\"http://x\")"), QStringLiteral("@SUM(A1)"),
                                  QStringLiteral("-2+3")));
    const QStringList lines = view->exportCsvLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], "2024-01-05  15:04:05,\"'=HYPERLINK(\"\"http://x\"\")\",admin,'@SUM(A1),'-2+3,\n");

    // Only the first character decides: =, +, -, @, tab or carriage return bring an apostrophe. A
    // lone "-" is the exception and stays, while "--" becomes "'--". An equals sign later in the
    // text, or after a leading blank, changes nothing. "\rx" needs the apostrophe for its start
    // and the quotes for its carriage return.
    const struct {
        const char *in;
        const char *out;
    } fields[] = {
        {"=1+1", "'=1+1"},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"-", "-"},
        {"--", "'--"},
        {"@cmd", "'@cmd"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"=a,b", "\"'=a,b\""},
        {"=\"q\"", "\"'=\"\"q\"\"\""},
        {"a=b", "a=b"},
        {" =lead space", " =lead space"},
        {"'", "'"},
    };
    for (const auto &f : fields)
        EXPECT_EQ(csvField(QString::fromLatin1(f.in)), QString::fromLatin1(f.out)) << f.in;
}

TEST_F(SearchTable, OnlyFullScreenModeOffersCloseFullscreen)
{
    make(9, 5);
    EXPECT_TRUE(view->contextMenuActions().isEmpty());
    view->setFullScreenMode(true);
    const QList<QAction *> actions = view->contextMenuActions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), "Close Fullscreen");
    // The spy has to be connected before the trigger, as it counts only what is emitted after it
    // exists.
    QSignalSpy closed(view.get(), &QSearchTblView::signalCloseFullScreen);
    actions[0]->trigger();
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(SearchTable, ReleasingEscapeClearsTheSelection)
{
    make(9, 5);
    view->addResultRow(-1, logRow(1, QStringLiteral("cam")));
    view->show();
    view->selectRow(0);
    ASSERT_TRUE(view->selectionModel()->hasSelection());
    QTest::keyPress(view.get(), Qt::Key_Escape);
    // The press alone must leave the selection; the clearing is tied to the release of the key.
    EXPECT_TRUE(view->selectionModel()->hasSelection());
    QTest::keyRelease(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->selectionModel()->hasSelection());
}

// ---- the search types, with the real skin

const QDateTime kTime(QDate(2024, 1, 5), QTime(15, 4, 5), Qt::UTC);

// The number n is used as ordinal, channel index and offset in seconds. Rows with different n
// therefore differ in time, and an announced time tells which row it came from: row 1 gives
// 15:04:06.
ST_EVENT_SEARCH_DATA eventRow(int n, const QString &device = QStringLiteral("cam"))
{
    ST_EVENT_SEARCH_DATA e;
    e.ordinal = n;
    e.channelIndex = n;
    e.deviceText = device;
    e.eventText = QStringLiteral("Motion");
    e.time = kTime.addSecs(n);
    return e;
}

// The id names the bookmark, its text and its time, so two calls with the same id give equal
// records. No device is set.
ST_BOOKMARK_SEARCH_DATA bookmarkRow(int id)
{
    ST_BOOKMARK_SEARCH_DATA b;
    b.bookmarkId = id;
    b.name = QStringLiteral("mark %1").arg(id);
    b.time = kTime.addSecs(id);
    return b;
}

// Like the event rows, n sets identity, bill text and time together, so no two rows of a loop are
// alike.
ST_POS_EVENT_SEARCH_DATA posRow(int n)
{
    ST_POS_EVENT_SEARCH_DATA p;
    p.identity = n;
    p.deviceText = QStringLiteral("till");
    p.billText = QStringLiteral("bill %1").arg(n);
    p.time = kTime.addSecs(n);
    return p;
}

// The same table with the real skin, needed where header, delegate and icon sizes matter. The
// column count comes from the type's own titles here instead of from the test.
class SkinnedSearchTable : public RealSkinTest
{
protected:
    void SetUp() override
    {
        RealSkinTest::SetUp();
        QLocale::setDefault(QLocale::c());
    }
    void make(int type)
    {
        // A type without titles would give zero columns; such a table gets one.
        const int columns = std::max(1, int(QSearchTblView::typeTitles(type).size()));
        // The old view still points to the old model, which the next line replaces, so the view
        // has to go first.
        view.reset();
        model = std::make_unique<QCommonTblListModel>(nullptr, columns, type, realskin::skin());
        view = std::make_unique<QSearchTblView>(nullptr, realskin::skin(), false, type);
        view->setSearchType(type, model.get());
    }
    void showAt(int width, int height = 400)
    {
        view->resize(width, height);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // Fills a style option as the view would when painting the cell, so the delegate can be asked
    // for its geometry without a paint. The rectangle comes from visualRect, so the view must
    // already be shown at its final size.
    QStyleOptionViewItem optionAt(const QModelIndex &index) const
    {
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.widget = view.get();
        option.font = view->font();
        option.rect = view->visualRect(index);
        return option;
    }
    // Asks the delegate itself where the icon is, so the mouse tests follow its layout instead of
    // carrying fixed coordinates. The icon sits in column 0.
    QRect iconAt(int row) const
    {
        const QModelIndex index = model->index(row, 0);
        return view->tableDelegate()->playIconRect(optionAt(index), index);
    }
    std::unique_ptr<QCommonTblListModel> model;
    std::unique_ptr<QSearchTblView> view;
};

TEST_F(SkinnedSearchTable, SearchResultsStopAtNineRowsWhileLogAndIndexRowsDoNot)
{
    // Twelve rows are offered to each type. The bookmark, event and POS types stop at nine, the
    // log and index types take all twelve. Each n gives a different record, so the stop at nine
    // cannot come from the duplicate check.
    const struct {
        int type;
        std::function<void(QSearchTblView &, int)> add;
        int expected;
    } cases[] = {
        {2, [](QSearchTblView &v, int n) { v.addResultRow(-1, bookmarkRow(n)); }, 9},
        {3, [](QSearchTblView &v, int n) { v.addResultRow(-1, eventRow(n)); }, 9},
        {11, [](QSearchTblView &v, int n) { v.addResultRow(-1, eventRow(n)); }, 9},
        {4, [](QSearchTblView &v, int n) { v.addResultRow(-1, posRow(n)); }, 9},
        {9, [](QSearchTblView &v, int n) { v.addResultRow(-1, logRow(n, "x")); }, 12},
        {6, [](QSearchTblView &v, int n) { v.addResultRow(-1, indexRow(QString::number(n), "p")); },
         12},
    };
    for (const auto &c : cases) {
        make(c.type);
        for (int n = 0; n < 12; ++n)
            c.add(*view, n);
        EXPECT_EQ(view->resultCount(), c.expected) << c.type;
    }
}

TEST_F(SkinnedSearchTable, ABookmarkIsShownOnceButTheSameEventTwice)
{
    make(2);
    view->addResultRow(-1, bookmarkRow(5));
    ST_BOOKMARK_SEARCH_DATA again = bookmarkRow(5);
    again.name = QStringLiteral("renamed");
    view->addResultRow(-1, again);
    EXPECT_EQ(view->resultCount(), 1);
    // The first record with an id stays as it was; a later one with the same id does not update
    // its name.
    EXPECT_EQ(model->index(0, 1).data().toString(), "mark 5");
    EXPECT_EQ(model->index(0, 2).data().toString(), "") << "no such device";

    make(3);
    view->addResultRow(-1, eventRow(1));
    view->addResultRow(-1, eventRow(1));
    // Events have no duplicate check: two equal records give two rows.
    EXPECT_EQ(view->resultCount(), 2);
    EXPECT_EQ(model->index(0, 0).data(QCommonTblListModel::kPressedRole).toInt(), 0);
}

TEST_F(SkinnedSearchTable, ColumnsShareTheWidthByTheTypesWeights)
{
    // Each width is the view's width times the column's weight. For 600 and weights 28, 22 and 50
    // that is 168, 132 and 300. Type 8 splits 500 as 20, 50 and 30 parts of a hundred, and type 9
    // shares 1000 evenly.
    const struct {
        int type;
        int width;
        QList<int> widths;
    } cases[] = {
        {2, 600, {168, 132, 300}},
        {3, 600, {168, 132, 300}},
        {4, 600, {168, 132, 300}},
        {11, 600, {168, 132, 300}},
        {9, 1000, {200, 200, 200, 200, 200}},
        {8, 500, {100, 250, 150}},
    };
    for (const auto &c : cases) {
        make(c.type);
        showAt(c.width);
        QCoreApplication::processEvents();
        ASSERT_FALSE(view->verticalScrollBar()->isVisible());
        for (int col = 0; col < c.widths.size(); ++col)
            EXPECT_EQ(view->columnWidth(col), c.widths[col]) << c.type << " column " << col;
    }
}

TEST_F(SkinnedSearchTable, TheHeaderIsTheCommonOneWithTheTypesTitles)
{
    make(3);
    ASSERT_NE(view->tableHeader(), nullptr);
    // The view must really use the common header, and not just keep it beside Qt's default one.
    EXPECT_EQ(view->horizontalHeader(), view->tableHeader());
    EXPECT_EQ(view->tableHeader()->headerLabels(), (QStringList{"TIME", "EVENT", "DEVICE"}));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "EVENT");
    EXPECT_EQ(view->itemDelegate(), view->tableDelegate());
}

TEST_F(SkinnedSearchTable, EventTimesFollowTheDayFirstTwelveHourFormat)
{
    make(3);
    // Date index 1 puts the day first and time index 0 picks the 12-hour form, so 15:04:05 reads
    // PM 03:04:05.
    view->setDateTimeFormat(1, 0);
    view->addResultRow(-1, eventRow(0));
    EXPECT_EQ(model->index(0, 0).data().toString(), "05-01-2024  PM 03:04:05");
}

TEST_F(SkinnedSearchTable, APressOnThePlayIconLightsItAndAReleaseOnItAnnouncesTheTime)
{
    make(3);
    for (int n = 0; n < 3; ++n)
        view->addResultRow(-1, eventRow(n));
    showAt(600);
    QSignalSpy announced(view.get(), &QSearchTblView::signalSearchTimeSet);
    const QRect icon = iconAt(1);
    // Guards the clicks below: if the icon's middle lay outside row 1, the presses would test some
    // other cell.
    ASSERT_TRUE(view->visualRect(model->index(1, 0)).contains(icon.center()));
    EXPECT_EQ(icon.width(), 22);
    EXPECT_EQ(icon.height(), 30);

    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, icon.center());
    // The lit look is kept in the model under the pressed role, so the test can read it without
    // looking at pixels.
    EXPECT_EQ(model->index(1, 0).data(QCommonTblListModel::kPressedRole).toInt(), 1);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, icon.center());
    EXPECT_EQ(model->index(1, 0).data(QCommonTblListModel::kPressedRole).toInt(), 0);
    ASSERT_EQ(announced.count(), 1);
    // The signal carries the record's time, one second after the base for row 1, and not the
    // cell's text.
    EXPECT_EQ(announced.first().first().toDateTime(), kTime.addSecs(1));

    // Pressed on the icon, released beside it in the same cell: the look
    // goes back and nothing is announced.
    announced.clear();
    // Two pixels in from the right edge is still the same cell but well away from the 22-pixel
    // icon, so only the position within the cell differs between the press and the release.
    const QRect cell = view->visualRect(model->index(2, 0));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, iconAt(2).center());
    EXPECT_EQ(model->index(2, 0).data(QCommonTblListModel::kPressedRole).toInt(), 1);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {},
                        QPoint(cell.right() - 2, cell.center().y()));
    EXPECT_EQ(model->index(2, 0).data(QCommonTblListModel::kPressedRole).toInt(), 0);
    EXPECT_EQ(announced.count(), 0);

    // A press beside the icon does not light it.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 2, cell.center().y()));
    EXPECT_EQ(model->index(2, 0).data(QCommonTblListModel::kPressedRole).toInt(), 0);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 2, cell.center().y()));
    EXPECT_EQ(announced.count(), 0);
}

TEST_F(SkinnedSearchTable, ADoubleClickAnnouncesItsRowAndOneBelowTheRowsNothing)
{
    make(2);
    view->addResultRow(-1, bookmarkRow(3));
    showAt(600);
    QSignalSpy announced(view.get(), &QSearchTblView::signalSearchTimeSet);
    // Column 2 has no play icon: a double click there announces the row too, unlike the single
    // click, which needs the icon.
    const QRect cell = view->visualRect(model->index(0, 2));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.first().first().toDateTime(), kTime.addSecs(3));
    announced.clear();
    // The table has one row and the view is 400 high, so y = 300 is empty space with no row to
    // announce.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(cell.center().x(), 300));
    EXPECT_EQ(announced.count(), 0);
}

TEST_F(SkinnedSearchTable, ARightClickOpensCloseFullscreenOnlyInFullScreenMode)
{
    make(9);
    view->addResultRow(-1, logRow(1, QStringLiteral("cam")));
    showAt(600);
    for (bool fullScreen : {false, true}) {
        view->setFullScreenMode(fullScreen);
        QStringList shown;
        // Armed before the event is sent, so it can fire while a menu is open, read its entries
        // and close it. A menu that runs its own event loop would otherwise hold up sendEvent.
        // Without a popup the cast gives null and the list stays empty.
        QTimer::singleShot(0, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *a : menu->actions())
                    shown << a->text();
                menu->close();
            }
        });
        const QPoint at(20, 20);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
        // Lets the timer fire in the pass without a menu, while the list it captured by reference
        // still exists.
        QCoreApplication::processEvents();
        if (fullScreen)
            EXPECT_EQ(shown, QStringList{"Close Fullscreen"});
        else
            EXPECT_TRUE(shown.isEmpty());
    }
}

TEST_F(SkinnedSearchTable, CsvGoldensOfTheEventAndLogTables)
{
    make(3);
    view->setDateTimeFormat(0, 1);
    view->addResultRow(-1, eventRow(0, QStringLiteral("Gate, north")));
    view->addResultRow(-1, eventRow(1, QStringLiteral("say \"hi\"")));
    view->addResultRow(-1, eventRow(2, QStringLiteral("plain")));
    // The trailing comma follows quoted fields as well as plain ones, and the seconds run 05, 06,
    // 07 because each row's offset is its number.
    EXPECT_EQ(view->exportCsvLines(),
              (QStringList{"TIME,EVENT,DEVICE,\n",
                           "2024-01-05  15:04:05,Motion,\"Gate, north\",\n",
                           "2024-01-05  15:04:06,Motion,\"say \"\"hi\"\"\",\n",
                           "2024-01-05  15:04:07,Motion,plain,\n"}));

    make(9);
    view->setDateTimeFormat(1, 0);
    view->addResultRow(-1, logRow(1, QStringLiteral("NVR, hall"), QStringLiteral("say \"hi\""),
                                  QStringLiteral("hidden, so not written")));
    // Column 4 is ABOUT. Its text must vanish together with its title, which leaves four fields in
    // both lines.
    view->setColumnHidden(4, true);
    EXPECT_EQ(view->exportCsvLines(),
              (QStringList{"DATE TIME,NAME,USER,LOG,\n",
                           "05-01-2024  PM 03:04:05,\"NVR, hall\",admin,\"say \"\"hi\"\"\",\n"}));
}

} // namespace

