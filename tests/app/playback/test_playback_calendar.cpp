// The month calendars: the six-week grid of a month from Monday, the
// clicks that choose a day or turn the page, and the playback search
// calendar over a control manager bound to a real session of the recording
// plug-in, whose per-day record information marks the days and whose chosen
// day becomes the timeline's view.
#include "calendarcells.h"
#include "managerfixture.h"

#include <config/globalconfig.h>
#include <playback/vktsearchcalendar.h>
#include <widgets/psbutton.h>

#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

using recordedtest::Clock;
using recordedtest::Notice;

namespace {

const QColor kWhite(Qt::white);
const QColor kGrey(19, 52, 81);
const QColor kSearchGrey(19, 57, 90);
const QColor kRecorded(24, 114, 188);

quint64 midnight(const QDate &d)
{
    return quint64(QDateTime(d, QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
}

struct Locale {
    Locale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

} // namespace

TEST(MonthCalendar, TheGridShowsSixWeeksFromTheMondayOnOrBeforeTheFirst)
{
    Locale locale;
    QGlobalConfig::instance()->m_preference.date_format = 0;
    OvCalendar calendar(nullptr, QGlobalConfig::instance());
    const struct {
        QDate month;
        QDate firstCell;
        int before;  // grey days of the month before
        int days;    // days of the month itself
        const char *title;
    } cases[] = {
        {QDate(2024, 4, 17), QDate(2024, 4, 1), 0, 30, "2024 April"},      // starts on a Monday
        {QDate(2024, 9, 30), QDate(2024, 8, 26), 6, 30, "2024 September"},  // on a Sunday
        {QDate(2021, 2, 1), QDate(2021, 2, 1), 0, 28, "2021 February"},    // four rows, two of March
        {QDate(2024, 12, 31), QDate(2024, 11, 25), 6, 31, "2024 December"},
    };
    for (const auto &c : cases) {
        calendar.setDate(c.month);
        EXPECT_EQ(calendar.titleLabel()->text(), QString::fromLatin1(c.title));
        for (int i = 0; i < OvCalendar::kCells; ++i) {
            const QDate expected = c.firstCell.addDays(i);
            EXPECT_EQ(calendar.cellDates()[size_t(i)], expected) << c.title << " " << i;
            EXPECT_EQ(calendarcells::text(calendar, i), QString::number(expected.day())) << c.title << " " << i;
            const bool shownMonth = i >= c.before && i < c.before + c.days;
            EXPECT_EQ(calendarcells::colour(calendar, i), shownMonth ? kWhite : kGrey) << c.title << " " << i;
        }
    }
    // The weekday header runs from Monday to Sunday.
    EXPECT_TRUE(calendar.weekHeader()->toPlainText().trimmed().startsWith(QStringLiteral("MON")))
        << qPrintable(calendar.weekHeader()->toPlainText());
    EXPECT_TRUE(calendar.weekHeader()->toPlainText().trimmed().endsWith(QStringLiteral("SUN")));
}

TEST(MonthCalendar, AGreyDayTurnsThePageAndOnlyDaysOfTheShownMonthAreReported)
{
    Locale locale;
    OvCalendar calendar(nullptr, QGlobalConfig::instance());
    calendar.setDate(QDate(2021, 2, 10));
    calendar.show();
    QSignalSpy reports(&calendar, &OvCalendar::selectDate);
    QWidget *grid = calendar.grid()->viewport();

    // 2021-03-01, a grey day of the next month (cell 28).
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, calendarcells::centre(calendar, 28));
    EXPECT_EQ(calendar.shownDate(), QDate(2021, 3, 10));
    EXPECT_TRUE(reports.isEmpty());
    // March 2021 starts on a Monday too; 2021-04-05 is cell 35, grey.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, calendarcells::centre(calendar, 35));
    EXPECT_EQ(calendar.shownDate(), QDate(2021, 4, 10));
    // April starts on a Thursday: cell 0 is 2021-03-29, of the month before.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, calendarcells::centre(calendar, 0));
    EXPECT_EQ(calendar.shownDate(), QDate(2021, 3, 10));
    EXPECT_TRUE(reports.isEmpty());

    // Below the table nothing is reported, nor turned.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, calendarcells::belowTable(calendar));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(calendar.shownDate(), QDate(2021, 3, 10));

    // A day of the shown month: one report per press, and one for the double click.
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, calendarcells::centre(calendar, 16));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.at(0).at(0).toDate(), QDate(2021, 3, 17));
    reports.clear();
    calendarcells::doubleClick(grid, calendarcells::centre(calendar, 16));
    EXPECT_EQ(reports.count(), 2);
    // A double click on a grey day chooses nothing (its press turns the page).
    reports.clear();
    calendarcells::doubleClick(grid, calendarcells::centre(calendar, 41));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(calendar.shownDate(), QDate(2021, 4, 10));

    // The month buttons.
    QTest::mouseClick(calendar.nextButton(), Qt::LeftButton);
    EXPECT_EQ(calendar.shownDate(), QDate(2021, 5, 10));
    QTest::mouseClick(calendar.previousButton(), Qt::LeftButton);
    QTest::mouseClick(calendar.previousButton(), Qt::LeftButton);
    EXPECT_EQ(calendar.shownDate(), QDate(2021, 3, 10));
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST(MonthCalendar, RedrawingTheGridInEveryPaintAsksNoFurtherPaint)
{
    Locale locale;
    OvCalendar calendar(nullptr, QGlobalConfig::instance());
    calendar.setDate(QDate(2024, 9, 1));
    calendar.show();
    calendar.repaint();
    PaintCounter counter;
    calendar.installEventFilter(&counter);
    calendar.update();
    ASSERT_TRUE(orvtest::waitUntil([&] { return counter.paints > 0; }, 5000));
    // The paint rebuilt the grid; nothing asks the calendar to paint again.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    EXPECT_EQ(calendarcells::text(calendar, 6), QStringLiteral("1"));
}

TEST(MonthCalendar, ANewDateFormatReachesTheTitleAtTheNextTurn)
{
    Locale locale;
    QGlobalConfig *hub = QGlobalConfig::instance();
    hub->m_preference.date_format = 0;
    OvCalendar calendar(nullptr, QGlobalConfig::instance());
    calendar.setDate(QDate(2024, 5, 5));
    EXPECT_EQ(calendar.titleLabel()->text(), QStringLiteral("2024 May"));
    hub->m_preference.date_format = 2;
    emit hub->signalPreferenceChange();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(calendar.titleLabel()->text(), QStringLiteral("2024 May"));
    calendar.nextMonth();
    EXPECT_EQ(calendar.titleLabel()->text(), QStringLiteral("June 2024"));
    hub->m_preference.date_format = 0;
}

// ---------------------------------------------------------------- the search calendar

class SearchCalendarTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Per-day record information from first over days, one cell per (channel, day).
    void SendDays(const QDate &first, int days, const QList<QPair<int, QDate>> &recorded)
    {
        auto map = std::make_unique<DayRecordMap>();
        map->start = qint64(midnight(first));
        map->days = days;
        for (const auto &r : recorded)
            map->cells[DayRecordMap::kMaxDays * r.first + int(first.daysTo(r.second))] = 1;
        Replay({Notice(PDI_NOTIFY_DAY_MAP, 0, reinterpret_cast<qint64>(map.get()))});
    }
    // The per-day record-status requests the plug-in got: (request time, range).
    QList<QPair<QDateTime, int>> DayRequests() const
    {
        QList<QPair<QDateTime, int>> out;
        for (const PDITestCall &c : Calls("PDISEARCH_GetRecordStatus")) {
            CPDISearchRecStatusParam p;
            EXPECT_EQ(CXmlSerializer::FromText(c.documents.value(0), p), 1);
            if (p.GetStatusUnit() == 9)
                out.append({p.GetRequestTime().toUTC(), p.GetRange()});
        }
        return out;
    }
    int IndexOf(OvCalendar &calendar, const QDate &date) const
    {
        for (int i = 0; i < OvCalendar::kCells; ++i) {
            if (calendar.cellDates()[size_t(i)] == date)
                return i;
        }
        return -1;
    }
};

TEST_F(SearchCalendarTest, DaysWithRecordingsAreMarkedInTheShownMonthOnlyAndTurningAsksForTheMonth)
{
    OpenWithRange(Clock(0, 0, 0), Clock(23, 0, 0));
    VKTSearchCalendar calendar(manager.get(), nullptr);
    calendar.setDate(QDate(2024, 3, 10));
    calendar.show();
    // The grid of March 2024 runs from 26 February to 7 April.
    const QDate feb28(2024, 2, 28), mar5(2024, 3, 5), mar10(2024, 3, 10), mar25(2024, 3, 25), apr2(2024, 4, 2);
    for (const QDate &d : {feb28, mar5, mar10, mar25, apr2})
        EXPECT_EQ(calendarcells::colour(calendar, IndexOf(calendar, d)), d.month() == 3 ? kWhite : kSearchGrey)
            << "no information yet";

    SendDays(QDate(2024, 2, 26), 42, {{0, feb28}, {0, mar5}, {2, mar10}, {3, mar25}, {1, apr2}});
    // The repaint the report asks for draws the marks.
    ASSERT_TRUE(orvtest::waitUntil(
        [&] { return calendarcells::colour(calendar, IndexOf(calendar, mar5)) == kRecorded; }, 5000));
    const struct {
        QDate day;
        QColor colour;
    } marked[] = {
        {feb28, kSearchGrey}, {mar5, kRecorded}, {mar10, kRecorded}, {mar25, kRecorded},
        {QDate(2024, 3, 6), kWhite}, {apr2, kSearchGrey},
    };
    for (const auto &m : marked)
        EXPECT_EQ(calendarcells::colour(calendar, IndexOf(calendar, m.day)), m.colour) << qPrintable(m.day.toString());

    // Turning the month asks for 31 days from its first midnight, which the
    // plug-in gets as a per-day request (31 days and two more).
    reset();
    QTest::mouseClick(calendar.nextButton(), Qt::LeftButton);
    EXPECT_EQ(calendar.shownDate(), QDate(2024, 4, 10));
    EXPECT_EQ(DayRequests(), (QList<QPair<QDateTime, int>>{{QDateTime(QDate(2024, 4, 1), QTime(0, 0), Qt::UTC), 33}}));
    // April's own days are looked up now.
    EXPECT_EQ(calendarcells::colour(calendar, IndexOf(calendar, apr2)), kRecorded);

    reset();
    QTest::mouseClick(calendar.previousButton(), Qt::LeftButton);
    QTest::mouseClick(calendar.previousButton(), Qt::LeftButton);
    EXPECT_EQ(calendar.shownDate(), QDate(2024, 2, 10));
    EXPECT_EQ(DayRequests(), (QList<QPair<QDateTime, int>>{
                                 {QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC), 33},
                                 {QDateTime(QDate(2024, 2, 1), QTime(0, 0), Qt::UTC), 33}}));
    EXPECT_EQ(calendarcells::colour(calendar, IndexOf(calendar, feb28)), kRecorded);

    // A day outside the span the manager now holds is white.
    calendar.setDate(mar10);
    SendDays(QDate(2024, 2, 26), 20, {{0, mar5}});
    ASSERT_TRUE(orvtest::waitUntil(
        [&] { return calendarcells::colour(calendar, IndexOf(calendar, mar25)) == kWhite; }, 5000));
    EXPECT_EQ(calendarcells::colour(calendar, IndexOf(calendar, mar5)), kRecorded);
    EXPECT_EQ(calendarcells::colour(calendar, IndexOf(calendar, mar10)), kWhite);
}

TEST_F(SearchCalendarTest, AChosenDayBecomesAOneDayViewOfTheManager)
{
    const QDateTime first(QDate(2024, 12, 1), QTime(0, 0), Qt::UTC);
    const QDateTime last(QDate(2025, 1, 10), QTime(12, 0), Qt::UTC);
    OpenWithRange(first, last);
    VKTSearchCalendar calendar(manager.get(), nullptr);
    // As the function bar wires it.
    QObject::connect(&calendar, &VKTSearchCalendar::selectTimeRange, manager.get(),
                     qOverload<qulonglong, qulonglong, bool>(&VKTPlayBackCtrlManager::setViewTime));
    calendar.setDate(QDate(2024, 12, 1));
    calendar.show();
    QSignalSpy ranges(&calendar, &VKTSearchCalendar::selectTimeRange);

    const int dec31 = IndexOf(calendar, QDate(2024, 12, 31));
    ASSERT_GE(dec31, 0);
    QTest::mouseClick(calendar.grid()->viewport(), Qt::LeftButton, Qt::NoModifier, calendarcells::centre(calendar, dec31));
    ASSERT_EQ(ranges.count(), 1);
    EXPECT_EQ(ranges.at(0).at(0).toULongLong(), midnight(QDate(2024, 12, 31)));
    EXPECT_EQ(ranges.at(0).at(1).toULongLong(), midnight(QDate(2025, 1, 1)));
    EXPECT_TRUE(ranges.at(0).at(2).toBool());
    EXPECT_EQ(manager->viewStart(), midnight(QDate(2024, 12, 31)));
    EXPECT_EQ(manager->viewEnd(), midnight(QDate(2025, 1, 1)));
    EXPECT_EQ(manager->rangeIndex(), 3);
    EXPECT_TRUE(calendar.isVisible()) << "the search calendar stays open";

    // A double click reports twice.
    ranges.clear();
    const int dec3 = IndexOf(calendar, QDate(2024, 12, 3));
    calendarcells::doubleClick(calendar.grid()->viewport(), calendarcells::centre(calendar, dec3));
    ASSERT_EQ(ranges.count(), 2);
    for (const QList<QVariant> &r : ranges)
        EXPECT_EQ(r.at(0).toULongLong(), midnight(QDate(2024, 12, 3)));
    EXPECT_EQ(manager->viewStart(), midnight(QDate(2024, 12, 3)));
}
