// The event search dialog over the recording test plug-in: page counts and
// paging of the event page (also from the held answer of an SDK-family
// device), what the kind, event-kind and channel combos send, the Start box,
// the POS keyword, the CSV export's file name, quoting and page requests,
// and the event-type selector.
#include "managerfixture.h"

#include <common/serialization.h>
#include <pdi/pdiparams.h>
#include <playback/bookmarksearchwidget.h>
#include <playback/datetimepickwidget.h>
#include <playback/eventsearchpopupdlg.h>
#include <playback/eventsearchwidget.h>
#include <playback/eventtypeselectorwidget.h>
#include <playback/poseventsearchwidget.h>
#include <playback/vaeventsearchwidget.h>
#include <trees/commontbllistmodel.h>
#include <trees/eventtypetblview.h>
#include <trees/searchtblview.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/ivoracommonwidget.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>
#include <widgets/ivorapagenavi.h>
#include <widgets/ivorasearch.h>
#include <widgets/loaddingdlg.h>
#include <widgets/panelseams.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTranslator>

using recordedtest::Clock;

namespace {

// Turns a logged request document back into its parameter object. A parse failure is recorded with
// EXPECT, since ASSERT cannot be used in a function that returns a value; the test then goes on
// with whatever was read.
template <class Param>
Param Read(const QString &text)
{
    Param p;
    EXPECT_EQ(CXmlSerializer::FromText(text, p), 1) << qPrintable(text);
    return p;
}

// n normal event records of channel 1, one a minute from 10:00, kinds 0 and 1 by turns.
QString EventReply(int n)
{
    // For n = 2 this gives "1|0|2024-03-10|10:00:00,1|1|2024-03-10|10:01:00", and for n = 0 an
    // empty text. The date is written out and must stay the day that Clock uses, or the time
    // comparisons fail.
    QStringList records;
    for (int i = 0; i < n; ++i)
        records << QStringLiteral("1|%1|2024-03-10|%2").arg(i % 2).arg(Clock(10, 0, 0).addSecs(60 * i).toString("hh:mm:ss"));
    return records.join(',');
}

// A final newline leaves one empty piece after the split, which is dropped so that the size equals
// the number of lines written. Just one is dropped, so an extra blank line still shows up. A file
// that cannot be opened gives an empty list.
QStringList ReadLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class EventSearchTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // The locale and both formats are fixed before a page is built, so the expected texts do
        // not depend on the machine's settings. Date format 0 with time format 1 is year first
        // with a 24-hour clock.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        hub->m_preference.date_format = 0;
        hub->m_preference.time_format = 1;
    }

    // Reads the records behind the rows through kRecordRole, so tests compare fields such as
    // ordinal and channelIndex and not the displayed text. A row holding another record type would
    // come back as a default record.
    static QList<ST_EVENT_SEARCH_DATA> Rows(EventSearchPage &page)
    {
        QList<ST_EVENT_SEARCH_DATA> rows;
        QCommonTblListModel *model = page.table()->tableModel();
        for (int r = 0; r < model->rowCount(); ++r)
            rows << model->index(r, 0).data(QCommonTblListModel::kRecordRole).value<ST_EVENT_SEARCH_DATA>();
        return rows;
    }
    static QList<QDateTime> RowTimes(EventSearchPage &page)
    {
        QList<QDateTime> times;
        for (const ST_EVENT_SEARCH_DATA &r : Rows(page))
            times << r.time;
        return times;
    }
    // The first and last index of every page request since the last reset.
    QList<QPair<int, int>> PageRequests(const QString &exportName = QStringLiteral("PDISEARCH_GetEvents")) const
    {
        QList<QPair<int, int>> out;
        for (const PDITestCall &c : Calls(exportName)) {
            // Start and end index are both inclusive: with nine rows to a page, the first page is
            // 0 to 8 and the second 9 to 17.
            const auto p = Read<CPDISearchEventParam>(c.documents.value(0));
            out << qMakePair(p.GetStartIndex(), p.GetEndIndex());
        }
        return out;
    }
    // The times EventReply gives to records from the given index on. Minutes(9, 9), for example,
    // is 10:09 to 10:17, the second page of a long answer.
    static QList<QDateTime> Minutes(int from, int count)
    {
        QList<QDateTime> out;
        for (int i = from; i < from + count; ++i)
            out << Clock(10, 0, 0).addSecs(60 * i);
        return out;
    }
};

TEST_F(EventSearchTest, PageCountsNineToAPageAndNoRowQueryForNone)
{
    OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
    // The page count is the found number divided by nine, rounded up, but at least one: 18 gives
    // 2, 19 gives 3, and 0 still gives one empty page.
    const struct {
        int found;
        int pages;
        int rows;
    } cases[] = {{0, 1, 0}, {9, 1, 9}, {10, 2, 9}, {18, 2, 9}, {19, 3, 9}};
    for (const auto &c : cases) {
        reset();
        // For the zero case nothing is scripted after the reset, and the search ends with a total
        // of 0.
        if (c.found > 0)
            setReturn("PDISEARCH_GetEventCount", c.found);
        // The scripted answer is cut to nine records, since a device of this kind is asked for one
        // page at a time.
        setReply("PDISEARCH_GetEvents", EventReply(std::min(c.found, 9)));
        EventSearchWidget page(manager.get(), nullptr);
        // The whole search runs inside this emit, so the checks can follow directly without
        // waiting.
        emit page.searchButton()->clicked();
        EXPECT_EQ(page.total(), c.found);
        EXPECT_EQ(page.pageCount(), c.pages) << c.found;
        EXPECT_EQ(page.pageNavigator()->pageCount(), c.pages) << c.found;
        EXPECT_EQ(page.pageNavigator()->currentPage(), 0);
        EXPECT_EQ(page.table()->resultCount(), c.rows) << c.found;
        EXPECT_EQ(Calls("PDISEARCH_GetEventCount").size(), 1);
        const QList<QPair<int, int>> rowQueries =
            c.found ? QList<QPair<int, int>>{qMakePair(0, 8)} : QList<QPair<int, int>>();
        EXPECT_EQ(PageRequests(), rowQueries) << c.found;
        EXPECT_EQ(page.waitDialog(), nullptr) << "the wait dialog closes with the search";
        EXPECT_FALSE(page.isBusy());
    }

    // Paging asks the device for the page, the last one wrapping to the first.
    reset();
    setReturn("PDISEARCH_GetEventCount", 19);
    setReply("PDISEARCH_GetEvents", EventReply(9));
    EventSearchWidget page(manager.get(), nullptr);
    emit page.searchButton()->clicked();
    emit page.pageNavigator()->sigClickedNextBtn();
    emit page.pageNavigator()->sigClickedPrevBtn();
    emit page.pageNavigator()->sigClickedPrevBtn();
    // The search asks for 0 to 8, Next for 9 to 17, Prev for 0 to 8 again, and Prev on the first
    // page wraps to the last. That page is asked for as 18 to 26 although 19 results end at index
    // 18: the end index is not cut to the total.
    EXPECT_EQ(PageRequests(), (QList<QPair<int, int>>{{0, 8}, {9, 17}, {0, 8}, {18, 26}}));
    const QList<ST_EVENT_SEARCH_DATA> rows = Rows(page);
    ASSERT_EQ(rows.size(), 9);
    // The ordinal counts across pages: the first row of the third page is 2 * 9 + 0 = 18.
    EXPECT_EQ(rows[0].ordinal, 18);
    EXPECT_EQ(rows[0].tableType, 3);
    EXPECT_EQ(rows[0].eventText, QStringLiteral("Alarm"));
    EXPECT_EQ(rows[1].eventText, QStringLiteral("Motion"));
    EXPECT_EQ(rows[0].deviceText, QStringLiteral("NVR"));
    EXPECT_EQ(rows[0].channelIndex, 0);
    // The same scripted answer serves every page request, so the last page also begins at 10:00.
    EXPECT_EQ(rows[0].time, Clock(10, 0, 0));
}

TEST_F(EventSearchTest, AnSdkAnswerOfTwentyFiveIsPagedFromTheHeldResults)
{
    OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
    // Of the maker SDK family: the session keeps the whole answer.
    recorder->SetDeviceType(15);
    reset();
    setReturn("PDISEARCH_GetEventCount", 25);
    setReply("PDISEARCH_GetEvents", EventReply(25));
    // The first pass uses the event script set above. The second resets the log and the script and
    // sets up the VA calls, whose records carry the date and time as one run of digits.
    for (bool va : {false, true}) {
        if (va) {
            reset();
            setReturn("PDISEARCH_GetVAEventCount", 25);
            QStringList records;
            for (int i = 0; i < 25; ++i)
                records << QStringLiteral("1|7|%1").arg(Clock(10, 0, 0).addSecs(60 * i).toString("yyyyMMddhhmmss"));
            setReply("PDISEARCH_GetVAEvents", records.join(','));
        }
        const QString requests = va ? QStringLiteral("PDISEARCH_GetVAEvents") : QStringLiteral("PDISEARCH_GetEvents");
        std::unique_ptr<EventKindSearchPage> page;
        if (va)
            page = std::make_unique<VAEventSearchWidget>(manager.get(), nullptr);
        else
            page = std::make_unique<EventSearchWidget>(manager.get(), nullptr);
        emit page->searchButton()->clicked();
        EXPECT_EQ(page->pageCount(), 3);
        EXPECT_EQ(RowTimes(*page), Minutes(0, 9)) << va;
        const struct {
            int page;
            int from;
            int rows;
        } steps[] = {{1, 9, 9}, {2, 18, 7}, {0, 0, 9}};
        // Three presses of Next walk the 25 results as 9, 7 and then the first 9 again, because
        // Next on the last page wraps to the first. The times prove that each page is the right
        // slice of the held answer.
        for (const auto &s : steps) {
            emit page->pageNavigator()->sigClickedNextBtn();
            EXPECT_EQ(page->pageNavigator()->currentPage(), s.page);
            EXPECT_EQ(RowTimes(*page), Minutes(s.from, s.rows)) << va << " page " << s.page;
        }
        EXPECT_EQ(Calls(requests).size(), 1) << "no new query for a held page";
        if (va) {
            EXPECT_EQ(Rows(*page).value(0).eventText, QStringLiteral("Line Detect"));
        }
    }
}

TEST_F(EventSearchTest, AFailedCountKeepsTheEnginesPreviousTotal)
{
    OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
    setReturn("PDISEARCH_GetEventCount", 10);
    setReply("PDISEARCH_GetEvents", EventReply(9));
    EventSearchWidget page(manager.get(), nullptr);
    emit page.searchButton()->clicked();
    ASSERT_EQ(page.total(), 10);
    // Clears the first search from the log, so the page requests checked at the end belong to the
    // second search alone.
    reset();
    setReturn("PDISEARCH_GetEventCount", 0);  // the count request fails
    emit page.searchButton()->clicked();
    EXPECT_EQ(page.total(), 10);
    // The kept total of 10 still makes two pages, and since it is not zero the first page is asked
    // for again.
    EXPECT_EQ(page.pageCount(), 2);
    EXPECT_EQ(PageRequests(), (QList<QPair<int, int>>{{0, 8}}));
}

TEST_F(EventSearchTest, TheKindComboShowsAnotherPageAndKeepsItsOwnKind)
{
    OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
    EventSearchPopupDlg dialog(manager.get(), nullptr);
    EXPECT_EQ(dialog.size(), QSize(686, 544));
    EXPECT_EQ(dialog.pages()->currentIndex(), 0);
    EXPECT_EQ(dialog.buttonRow(), nullptr);
    const QList<QIvoraCombobox *> combos{dialog.eventPage()->kindCombo(), dialog.vaEventPage()->kindCombo(),
                                         dialog.bookmarkPage()->kindCombo(), dialog.posEventPage()->kindCombo()};
    // Listed by page index, as the combos above are: the value each page's own combo must show.
    const int ownKinds[] = {3, 11, 2, 4};
    for (int page = 0; page < 4; ++page) {
        QStringList texts;
        for (QIvoraDroplistItem *row : combos[page]->items())
            texts << row->itemData()->text;
        EXPECT_EQ(texts, (QStringList{"Event", "VA Evnet", "Book Mark", "POS Event"})) << page;
        EXPECT_EQ(combos[page]->currentItemData()->value, ownKinds[page]);
    }
    const struct {
        int kind;
        int index;
    } targets[] = {{3, 0}, {11, 1}, {2, 2}, {4, 3}};
    // Goes through all twelve moves from one page to another. The combo that was used must fall
    // back to its own kind, or the page would name a different kind when it is shown again.
    for (int from = 0; from < 4; ++from) {
        for (const auto &t : targets) {
            if (t.index == from)
                continue;
            // Selects the starting page directly on the stack, so the move under test is the one
            // made through the combo.
            dialog.pages()->setCurrentIndex(from);
            combos[from]->setCurrentValue(t.kind);
            EXPECT_EQ(dialog.pages()->currentIndex(), t.index) << from << " to " << t.kind;
            EXPECT_EQ(combos[from]->currentItemData()->value, ownKinds[from]) << from << " to " << t.kind;
        }
    }
    // A kind no page has changes nothing.
    dialog.pages()->setCurrentIndex(1);
    dialog.changeSearchType(5);
    EXPECT_EQ(dialog.pages()->currentIndex(), 1);
}

TEST_F(EventSearchTest, EveryCheckedKindAndChannelIsSent)
{
    OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
    setReturn("PDISEARCH_GetEventCount", 1);
    setReturn("PDISEARCH_GetVAEventCount", 1);
    EventSearchWidget events(manager.get(), nullptr);
    VAEventSearchWidget va(manager.get(), nullptr);
    // In these lists 14 is the entry for all kinds. Once a kind is unchecked, 14 drops out too and
    // just the remaining kinds are sent. Both event cases share one page, as do both VA cases, so
    // the full case has to run before the one that unchecks.
    const struct {
        const char *what;
        EventKindSearchPage *page;
        const char *count;
        QList<int> unchecked;
        QList<int> sent;
    } cases[] = {
        {"events, all", &events, "PDISEARCH_GetEventCount", {}, {14, 0, 1, 2, 3, 4}},
        {"events, without panic", &events, "PDISEARCH_GetEventCount", {4}, {0, 1, 2, 3}},
        {"va, all", &va, "PDISEARCH_GetVAEventCount", {}, {14, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"va, without tamper and intrusion", &va, "PDISEARCH_GetVAEventCount", {11, 13}, {6, 7, 8, 9, 10, 12}},
    };
    for (const auto &c : cases) {
        // Choosing a checked entry takes its check away, so each value listed here is missing from
        // what is sent.
        for (int value : c.unchecked)
            c.page->eventKindCombo()->setCurrentValue(value);
        emit c.page->searchButton()->clicked();
        EXPECT_EQ(c.page->eventKinds(), c.sent) << c.what;
        // The kinds are read from the count request, the first thing a search sends, and must
        // equal what the page itself reports.
        const auto sent = Read<CPDISearchEventParam>(LastDocument(c.count));
        EXPECT_EQ(sent.GetEventTypes(), c.sent) << c.what;
        // "All Ch" is sent as "14", which names no channel; the four channels go by key.
        EXPECT_EQ(c.page->channels().value(0), QStringLiteral("14")) << c.what;
        EXPECT_EQ(c.page->channels().mid(1), (QStringList{ChannelKey(recorder, 0), ChannelKey(recorder, 1),
                                                          ChannelKey(recorder, 2), ChannelKey(recorder, 3)}));
        EXPECT_EQ(sent.GetChannels(), (QList<int>{0, 1, 2, 3})) << c.what;
    }

    // The channel entries: "All Ch" and the recorder's channels, or only
    // "All Ch" for a recorder without channel records.
    QStringList texts;
    for (const QIvoraComboboxItem *item : events.channelCombo()->itemsOfKind(QIvoraComboboxItem::Check))
        texts << item->text;
    EXPECT_EQ(texts, (QStringList{"All Ch", "Cam 1", "Cam 2", "Cam 3", "Cam 4"}));
    // The recorder without channels gets its own session and manager, which leaves the fixture's
    // open device alone.
    const TySpDeviceInfo bare = AddRecorder(0);
    const std::shared_ptr<CPDIManage> bareSession = NewSession(bare);
    VKTPlayBackCtrlManager bareManager(hub.get(), db.get());
    ASSERT_TRUE(bareManager.openDevice(bareSession, bare, 0));
    // The page has a raw pointer to bareManager. Being declared after it, the page is destroyed
    // first.
    EventSearchWidget barePage(&bareManager, nullptr);
    texts.clear();
    for (const QIvoraComboboxItem *item : barePage.channelCombo()->itemsOfKind(QIvoraComboboxItem::Check))
        texts << item->text;
    EXPECT_EQ(texts, QStringList{"All Ch"});
    bareManager.closeDevice();
}

TEST_F(EventSearchTest, StartAndEndBoxesTakeTheRecordRangeAndGreyThePickers)
{
    OpenWithRange(Clock(1, 0, 0), Clock(23, 0, 0));
    EventSearchWidget page(manager.get(), nullptr);
    // Before any box is ticked, the pickers cover the last hour of the record range, here 22:00 to
    // 23:00.
    EXPECT_EQ(page.startPicker()->dateTime(), Clock(22, 0, 0));
    EXPECT_EQ(page.endPicker()->dateTime(), Clock(23, 0, 0));
    EXPECT_TRUE(page.startPicker()->isDSTEnabled());
    EXPECT_EQ(page.startPicker()->dstEnd(), manager->limitEndTime());
    // Ticking the box moves the picker to the start of the record range and disables it. Unticking
    // enables it again but keeps 01:00; the earlier 22:00 does not come back.
    page.startCheck()->setChecked(true);
    EXPECT_EQ(page.startPicker()->dateTime(), Clock(1, 0, 0));
    EXPECT_FALSE(page.startPicker()->isEnabled());
    page.startCheck()->setChecked(false);
    EXPECT_EQ(page.startPicker()->dateTime(), Clock(1, 0, 0));
    EXPECT_TRUE(page.startPicker()->isEnabled());
    page.endCheck()->setChecked(true);
    EXPECT_EQ(page.endPicker()->dateTime(), Clock(23, 0, 0));
    EXPECT_FALSE(page.endPicker()->isEnabled());

    // A start after the end goes out as it is.
    page.endCheck()->setChecked(false);
    page.endPicker()->setDateTime(Clock(2, 0, 0));
    page.startPicker()->setDateTime(Clock(20, 0, 0));
    // 20:00 to 02:00 on the same day must reach the device neither swapped nor cut to the range.
    emit page.searchButton()->clicked();
    const auto sent = Read<CPDISearchEventParam>(LastDocument("PDISEARCH_GetEventCount"));
    EXPECT_EQ(sent.GetStartTime().toString("hh:mm"), QStringLiteral("20:00"));
    EXPECT_EQ(sent.GetEndTime().toString("hh:mm"), QStringLiteral("02:00"));
}

TEST_F(EventSearchTest, PosKeywordIsACaseSensitiveWholeWordAndPagingKeepsTheSearchedOne)
{
    OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
    PosEventSearchWidget page(manager.get(), nullptr);
    EXPECT_EQ(page.kindCombo()->currentItemData()->value, 4);
    // An empty keyword: an empty match with both flags.
    emit page.searchField()->sigBtnClicked();
    EXPECT_EQ(Read<CPDISearchEventParam>(LastDocument("PDISEARCH_GetPosEventCount")).GetFilter(),
              QStringLiteral("Keyword=,CaseSensitive=1,WholeWord=1"));
    // No count is scripted yet, so the search finds nothing: one empty page and no request for
    // rows.
    EXPECT_EQ(page.pageCount(), 1);
    EXPECT_TRUE(Calls("PDISEARCH_GetPosEvents").isEmpty());

    setReturn("PDISEARCH_GetPosEventCount", 10);
    // The count says 10 but the answer holds two records. The page count follows the first number,
    // the table the second. POS records end in a line break and separate their fields with
    // semicolons.
    setReply("PDISEARCH_GetPosEvents", "1;2024-03-10 11:00:00;SALE 42\r\n1;2024-03-10 11:01:00;SALE 43");
    page.searchField()->lineEdit()->setText(QStringLiteral("SALE"));
    emit page.searchField()->sigBtnClicked();
    EXPECT_EQ(page.pageCount(), 2);
    ASSERT_EQ(page.table()->resultCount(), 2);
    const auto row = page.table()->tableModel()->index(0, 0).data(QCommonTblListModel::kRecordRole)
                         .value<ST_POS_EVENT_SEARCH_DATA>();
    EXPECT_EQ(row.billText, QStringLiteral("SALE 42"));
    EXPECT_EQ(row.deviceText, QStringLiteral("NVR"));
    EXPECT_EQ(row.time, Clock(11, 0, 0));

    // The field is edited without a new search. Paging must go on with SALE, or the second page
    // would belong to a different result set than the first.
    page.searchField()->lineEdit()->setText(QStringLiteral("VOID"));
    emit page.pageNavigator()->sigClickedNextBtn();
    const auto paged = Read<CPDISearchEventParam>(LastDocument("PDISEARCH_GetPosEvents"));
    EXPECT_EQ(paged.GetFilter(), QStringLiteral("Keyword=SALE,CaseSensitive=1,WholeWord=1"));
    // Index 9 is the first row of the second page.
    EXPECT_EQ(paged.GetStartIndex(), 9);
    EXPECT_EQ(page.keyword(), QStringLiteral("SALE"));
}

TEST_F(EventSearchTest, ExportWritesTheHeaderOnceAndAPageRequestPerPageWithDeviceNamesQuoted)
{
    OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
    // The comma forces quotes around the whole field, and the quotes inside it have to be doubled,
    // so one name exercises both CSV rules.
    recorder->SetDeviceName(QStringLiteral("Gate, \"North\""));
    setReturn("PDISEARCH_GetEventCount", 20);
    setReply("PDISEARCH_GetEvents", EventReply(2));
    EventSearchWidget page(manager.get(), nullptr);
    emit page.searchButton()->clicked();
    ASSERT_EQ(page.pageCount(), 3);

    const QString out = orvtest::makeTempDir(QStringLiteral("csv")) + QStringLiteral("/events.csv");
    QString offered;
    // Starts from the seams in force and replaces the file chooser alone, so the export gets its
    // path without opening a dialog. What it offers as the folder is a full path including the
    // suggested file name.
    ORVALITEV2::PanelSeams seams = ORVALITEV2::PanelSeams::current();
    seams.saveFileName = [&](const QString &, const QString &folder, const QString &) {
        offered = folder;
        return out;
    };
    ORVALITEV2::PanelSeams::Scope scope(seams);
    reset();  // the call log, and the script with it
    // The row answer has to be scripted again after the reset, but the count does not: the export
    // takes its three pages from the search already made.
    setReply("PDISEARCH_GetEvents", EventReply(2));
    emit page.exportButton()->clicked();
    EXPECT_EQ(PageRequests(), (QList<QPair<int, int>>{{0, 8}, {9, 17}, {18, 26}}));
    const QStringList lines = ReadLines(out);
    // Each of the three page requests gets the same two records, so the file has 1 + 3 * 2 = 7
    // lines.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("Time,Device,Event"));
    EXPECT_EQ(lines[1], QStringLiteral("2024-03-10 10:00:00,\"Gate, \"\"North\"\"\",Alarm"));
    EXPECT_EQ(lines[2], QStringLiteral("2024-03-10 10:01:00,\"Gate, \"\"North\"\"\",Motion"));
    EXPECT_EQ(lines.filter(QStringLiteral("Time,")).size(), 1);
    EXPECT_EQ(page.table()->resultCount(), 2) << "the table is not touched";
    EXPECT_EQ(QFileInfo(offered).absolutePath(),
              QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).absolutePath());

    // A cancelled dialog, or a file that cannot be opened, asks nothing and writes nothing.
    for (const QString &answer : {QString(), out + QStringLiteral(".missing/x.csv")}) {
        seams.saveFileName = [&](const QString &, const QString &, const QString &) { return answer; };
        ORVALITEV2::PanelSeams::Scope inner(seams);
        reset();
        emit page.exportButton()->clicked();
        EXPECT_TRUE(Calls("PDISEARCH_GetEvents").isEmpty()) << qPrintable(answer);
        EXPECT_FALSE(QFileInfo::exists(answer)) << qPrintable(answer);
    }
}

TEST_F(EventSearchTest, TheSuggestedFileNameStaysInTheDesktopFolder)
{
    OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
    const QString desktop = QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).absolutePath();
    // Date formats 0, 1 and 2 put year, day and month first. Time format 1 is the 24-hour clock;
    // format 0 writes PM before the 12-hour digits, so 15:15 becomes PM031500 and 23:00 becomes
    // PM110000.
    const struct {
        QString device;
        int dateFormat;
        int timeFormat;
        QString name;
    } cases[] = {
        {QStringLiteral("NVR"), 0, 1, QStringLiteral("Event_NVR_20240310151500~20240310230000.csv")},
        {QStringLiteral("NVR"), 1, 0, QStringLiteral("Event_NVR_10032024PM031500~10032024PM110000.csv")},
        {QStringLiteral("NVR"), 2, 1, QStringLiteral("Event_NVR_03102024151500~03102024230000.csv")},
    };
    for (const auto &c : cases) {
        hub->m_preference.date_format = c.dateFormat;
        hub->m_preference.time_format = c.timeFormat;
        recorder->SetDeviceName(c.device);
        VAEventSearchWidget page(manager.get(), nullptr);
        // Just the start is moved; the end stays at 23:00, the end of the opened range, and gives
        // the second half of each name.
        page.startPicker()->setDateTime(Clock(15, 15, 0));
        emit page.searchButton()->clicked();
        EXPECT_EQ(page.suggestedFileName(), c.name);
    }

    // A device name that climbs out of the folder gives a file inside it.
    setReturn("PDISEARCH_GetEventCount", 1);
    for (const QString &name : {QStringLiteral("../x"), QStringLiteral("a/../../b"), QStringLiteral("..")}) {
        recorder->SetDeviceName(name);
        EventSearchWidget page(manager.get(), nullptr);
        emit page.searchButton()->clicked();
        QString offered;
        ORVALITEV2::PanelSeams seams = ORVALITEV2::PanelSeams::current();
        seams.saveFileName = [&](const QString &, const QString &folder, const QString &) {
            offered = folder;
            // An empty answer cancels the export, so the test sees the offered path without a file
            // being written.
            return QString();
        };
        ORVALITEV2::PanelSeams::Scope scope(seams);
        emit page.exportButton()->clicked();
        ASSERT_FALSE(offered.isEmpty()) << qPrintable(name);
        const QFileInfo file(offered);
        EXPECT_EQ(file.absolutePath(), desktop) << qPrintable(offered);
        // Cleaning the path resolves any ".." left in it, so a name that climbs out would show up
        // here as another folder.
        EXPECT_EQ(QFileInfo(QDir::cleanPath(offered)).absolutePath(), desktop) << qPrintable(offered);
        // A backslash is a folder separator on Windows, so it must not reach the name either.
        EXPECT_FALSE(offered.contains(QLatin1Char('\\')));
        EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("Event_"))) << qPrintable(offered);
    }
}

TEST_F(EventSearchTest, AnSdkExportWritesEachResultOnce)
{
    OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
    recorder->SetDeviceType(15);
    setReturn("PDISEARCH_GetEventCount", 25);
    setReply("PDISEARCH_GetEvents", EventReply(25));
    EventSearchWidget page(manager.get(), nullptr);
    emit page.searchButton()->clicked();
    const QString out = orvtest::makeTempDir(QStringLiteral("csv")) + QStringLiteral("/sdk.csv");
    ORVALITEV2::PanelSeams seams = ORVALITEV2::PanelSeams::current();
    seams.saveFileName = [&](const QString &, const QString &, const QString &) { return out; };
    ORVALITEV2::PanelSeams::Scope scope(seams);
    // Every page request is answered with all 25 records. Written out in full, three pages would
    // give 75 lines; taking 9, 9 and 7 of them gives each record once.
    emit page.exportButton()->clicked();
    const QStringList lines = ReadLines(out);
    ASSERT_EQ(lines.size(), 26) << "each answer holds all 25; a page writes its nine";
    QStringList times;
    // The header is skipped and the first column taken. The records are a minute apart, so the
    // time identifies a record, and 25 different times mean that none is missing or repeated.
    for (const QString &line : lines.mid(1))
        times << line.section(',', 0, 0);
    times.removeDuplicates();
    EXPECT_EQ(times.size(), 25);
}

// ---------------------------------------------------------------- the event-type selector

namespace {

// Every text of every context read as "T:" + text.
class MarkingTranslator : public QTranslator
{
public:
    QString translate(const char *, const char *source, const char * = nullptr, int = -1) const override
    {
        return QStringLiteral("T:") + QString::fromLatin1(source);
    }
    // Qt regards a translator that has loaded no file as empty; the override says that this one
    // has texts to give.
    bool isEmpty() const override { return false; }
};

// Sets every row one way or the other, so nothing carries over from the case before. Rows are
// matched by their displayed text, and a label the table does not have is silently ignored.
void SetChecked(EventTypeSelectorWidget &selector, const QStringList &labels)
{
    QAbstractItemModel *model = selector.table()->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        const bool on = labels.contains(model->index(r, 0).data().toString());
        model->setData(model->index(r, 0), on ? Qt::Checked : Qt::Unchecked, QCommonTblListModel::kCheckRole);
    }
}

} // namespace

TEST(EventTypeSelector, CheckedTypesGiveTheirFilterValuesInRowOrder)
{
    EventTypeSelectorWidget selector(nullptr);
    EXPECT_TRUE(selector.windowFlags() & Qt::Popup);
    EXPECT_EQ(selector.table()->size(), QSize(203, 165));
    ASSERT_EQ(selector.table()->model()->rowCount(), 30);
    QList<int> all;
    selector.getSelectedEventTypes(all);
    // Thirty rows give 29 values, because "All Event" has none of its own. Many types share 1024,
    // and the value is repeated for each of them, not merged.
    const QList<int> expected{64,      256,     32,      128,     512,  1024, 2048, 1 << 16, 1 << 17, 1 << 18,
                              1 << 19, 1 << 20, 1 << 23, 1024,    1024, 1024, 1024, 1024,    1024,    1024,
                              1024,    1024,    1024,    1024,    1024, 1024, 1024, 1024,    1024};
    EXPECT_EQ(all, expected) << "every row starts checked";

    const struct {
        QStringList checked;
        QList<int> values;
    } cases[] = {
        {{"All Event"}, {}},
        {{"Network Loss", "Text"}, {1024, 1024}},
        {{"Alarm", "VA Face", "Voice Recognition"}, {64, 1 << 23, 1024}},
        {{}, {}},
    };
    for (const auto &c : cases) {
        SetChecked(selector, c.checked);
        // The list starts with a 7 to show that the values are appended and that what the caller
        // already had is kept.
        QList<int> out{7};
        selector.getSelectedEventTypes(out);
        EXPECT_EQ(out, QList<int>{7} + c.values) << qPrintable(c.checked.join(','));
    }

    QSignalSpy changes(&selector, &EventTypeSelectorWidget::signalEventSelectChange);
    // The selector passes the table's text on unchanged, and once.
    emit selector.table()->selectEventString(QStringLiteral("Alarm,Motion"));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toString(), QStringLiteral("Alarm,Motion"));
}

TEST(EventTypeSelector, UnmarkedLabelsStayEnglish)
{
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // The translator is installed just while the selector is built, so the labels read below show
    // which texts were translated during construction. It is a local object and has to be removed
    // before it goes out of scope.
    EventTypeSelectorWidget selector(nullptr);
    QCoreApplication::removeTranslator(&translator);
    QStringList labels;
    for (int r = 0; r < selector.table()->model()->rowCount(); ++r)
        labels << selector.table()->model()->index(r, 0).data().toString();
    const QStringList marked{"All Event", "Alarm", "Motion", "Video Loss", "Text"};
    for (const QString &label : labels) {
        // Taking the "T:" off gives the English source in both cases. The check then works both
        // ways: a listed label must carry the mark and any other must not.
        const QString source = label.startsWith("T:") ? label.mid(2) : label;
        EXPECT_EQ(label.startsWith("T:"), marked.contains(source)) << qPrintable(label);
    }
    // Makes sure that untranslated labels were really among those compared above; an empty table
    // would have passed the loop unnoticed.
    EXPECT_TRUE(labels.contains("On Boot"));
    EXPECT_TRUE(labels.contains("VA Scene Change"));
}
