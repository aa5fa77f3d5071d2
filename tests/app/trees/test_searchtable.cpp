// The search result table over the common table model: column sets by
// table type, log and index rows without duplicates, time formats, width
// weights, the CSV lines (with quoting of fields that would split), and the
// full-screen context menu.
#include <trees/csvfield.h>
#include <trees/searchtblview.h>

#include <QAction>
#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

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
    data.key = no.toInt();
    return data;
}

class SearchTable : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void make(int type, int columns)
    {
        model = std::make_unique<QCommonTblListModel>(nullptr, columns, type, nullptr);
        view = std::make_unique<QSearchTblView>(nullptr, nullptr, false, type);
        view->setSearchType(type, model.get());
    }
    QStringList headerTitles() const
    {
        QStringList out;
        for (int c = 0; c < model->columnCount(); ++c)
            out << model->headerData(c, Qt::Horizontal).toString();
        return out;
    }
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
    EXPECT_TRUE(QSearchTblView::typeTitles(5).isEmpty());
    EXPECT_EQ(QSearchTblView::typeWeights(5), (QList<int>{28, 22, 50}));
}

TEST_F(SearchTable, LogRowsAreKeptOncePerKeyInTheGivenOrderWithTheHiddenTextLeftOut)
{
    make(9, 5);
    view->addResultRow(-1, logRow(7, QStringLiteral("cam 1")));
    view->addResultRow(-1, logRow(3, QStringLiteral("cam 2")));
    view->addResultRow(-1, logRow(7, QStringLiteral("again")));  // same key: skipped
    view->addResultRow(0, logRow(9, QStringLiteral("first")));
    ASSERT_EQ(view->resultCount(), 3);
    EXPECT_EQ(model->index(0, 1).data().toString(), "first");
    EXPECT_EQ(model->index(1, 1).data().toString(), "cam 1");
    EXPECT_EQ(model->index(2, 1).data().toString(), "cam 2");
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
    view->addResultRow(-1, indexRow("1", "door"));
    ASSERT_EQ(view->resultCount(), 2);
    EXPECT_EQ(model->index(1, 1).data().toString(), "gate");
    EXPECT_EQ(model->index(1, 0).data(QCommonTblListModel::kRecordRole)
                  .value<COMMON_INDEX_DATA>()
                  .key,
              2);
    EXPECT_TRUE(model->removeIndexRow(indexRow("1", "door")));
    EXPECT_FALSE(model->removeIndexRow(indexRow("1", "door")));
    EXPECT_EQ(view->resultCount(), 1);
}

TEST_F(SearchTable, WidthIsSharedByWeightAmongTheVisibleColumns)
{
    make(9, 5);
    view->resize(500, 300);
    view->show();
    view->resize(1000, 300);
    QCoreApplication::processEvents();
    ASSERT_FALSE(view->verticalScrollBar()->isVisible());
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(view->columnWidth(c), 200) << c;

    // A hand-sized column stays so while the width does not change.
    view->setColumnWidth(0, 50);
    QResizeEvent same(view->size(), view->size());
    QCoreApplication::sendEvent(view.get(), &same);
    EXPECT_EQ(view->columnWidth(0), 50);

    view->setColumnHidden(1, true);
    view->setColumnHidden(2, true);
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
    view->setColumnHidden(1, true);
    const QStringList lines = view->exportCsvLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "DATE TIME,USER,LOG,ABOUT,\n");
    EXPECT_EQ(lines[1], "2024-01-05  15:04:05,admin,L,A,\n");
    EXPECT_EQ(lines[2], "2024-01-05  15:04:05,admin,L,A,\n");
}

TEST_F(SearchTable, CsvQuotesOnlyTheFieldsThatWouldSplit)
{
    make(9, 5);
    view->setDateTimeFormat(0, 1);
    view->addResultRow(-1, logRow(1, QStringLiteral("Gate, north"), QStringLiteral("say \"hi\""),
                                  QStringLiteral("two\nlines")));
    const QStringList lines = view->exportCsvLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1],
              "2024-01-05  15:04:05,\"Gate, north\",admin,\"say \"\"hi\"\"\",\"two\nlines\",\n");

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

TEST_F(SearchTable, OnlyFullScreenModeOffersCloseFullscreen)
{
    make(9, 5);
    EXPECT_TRUE(view->contextMenuActions().isEmpty());
    view->setFullScreenMode(true);
    const QList<QAction *> actions = view->contextMenuActions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), "Close Fullscreen");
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
    EXPECT_TRUE(view->selectionModel()->hasSelection());
    QTest::keyRelease(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->selectionModel()->hasSelection());
}

} // namespace
