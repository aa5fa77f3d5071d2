// The date and time picker: the shown wall-clock value comes back in UTC,
// every field change is announced, the range keeps typed values within the
// limits, the DST box shows only in the hour before the DST end and counts
// only with the DST flag, the popup calendar changes the date alone, and
// the fields follow the date and time preferences.
#include "calendarcells.h"

#include <config/globalconfig.h>
#include <playback/colorwidget.h>
#include <playback/datetimepickwidget.h>
#include <playback/ovcalendar.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/psbutton.h>

#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QTextTable>
#include <QTimeEdit>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds the expected values. The pickers report UTC, so a comparison with these doesn't depend on
// the machine's time zone.
QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Gives each test known preferences and puts the old ones back. The hub is a single instance for
// the whole process, so a format left changed by one test would alter the texts in the next.
class DateTimePick : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        hub = QGlobalConfig::instance();
        // The copy has to be taken before the two formats below are overwritten.
        saved = hub->m_preference;
        // Date format 0 shows year/month/day and time format 1 the 24-hour clock, as the
        // preferences test at the end spells out.
        hub->m_preference.date_format = 0;
        hub->m_preference.time_format = 1;
    }
    void TearDown() override { hub->m_preference = saved; }

    QGlobalConfig *hub = nullptr;
    PREFERENCE_STRUCT saved;
};

} // namespace

TEST_F(DateTimePick, ShownValueComesBackInUtcAndEveryChangeIsAnnounced)
{
    QVKTDateTimePickWidget picker(nullptr, false, nullptr, hub, QColor(8, 23, 35));
    EXPECT_FALSE(picker.isRangeLimited());
    EXPECT_EQ(picker.backgroundColor(), QColor(8, 23, 35));
    // The spy is attached after construction, so signals sent while the picker is being built are
    // not counted.
    QSignalSpy changes(&picker, &QVKTDateTimePickWidget::changeDateTime);

    // Each case must differ from the value before it in both date and time. The test expects
    // exactly two signals, one for each field; a case that kept the date would bring one.
    const struct {
        QDateTime set;
        QDateTime expected;
    } cases[] = {
        // A local value keeps its wall clock; only its time zone becomes UTC.
        {QDateTime(QDate(2026, 12, 17), QTime(8, 30, 5), Qt::LocalTime), utc(2026, 12, 17, 8, 30, 5)},
        {utc(1999, 1, 2, 23, 59, 59), utc(1999, 1, 2, 23, 59, 59)},
    };
    for (const auto &c : cases) {
        changes.clear();
        picker.setDateTime(c.set);
        EXPECT_EQ(picker.dateTime(), c.expected);
        // QDateTime compares points in time and not their time zones, so the comparison above
        // could pass for a local time as well. The zone needs its own check.
        EXPECT_EQ(picker.dateTime().timeSpec(), Qt::UTC);
        // Once per field that changed; the last one carries the value.
        ASSERT_EQ(changes.count(), 2);
        EXPECT_EQ(changes.last().at(0).toDateTime(), c.expected);
    }

    // An edit by the user.
    changes.clear();
    // Only the time field changes, hence one signal. The date is still 2 January 1999 from the
    // last case.
    picker.timeEdit()->setTime(QTime(1, 2, 3));
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(picker.dateTime(), utc(1999, 1, 2, 1, 2, 3));

    // An invalid value changes nothing.
    changes.clear();
    picker.setDateTime(QDateTime());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(picker.dateTime(), utc(1999, 1, 2, 1, 2, 3));
}

TEST_F(DateTimePick, TheRangeKeepsTypedAndSetValuesWithinTheLimits)
{
    // Both limits lie on the same day, so moving the date alone by a day is enough to leave the
    // range.
    const QDateTime lower = utc(2024, 3, 10, 8, 0, 0), upper = utc(2024, 3, 10, 18, 0, 0);
    QVKTDateTimePickWidget picker(nullptr, false, nullptr, hub);
    picker.setDateTimeRange(lower, upper);
    EXPECT_TRUE(picker.isRangeLimited());
    picker.setDateTime(utc(2024, 3, 10, 12, 0, 0));
    QSignalSpy changes(&picker, &QVKTDateTimePickWidget::changeDateTime);

    // The edits reach the picker by three ways, the time field, the date field and setDateTime,
    // because the limits must hold for each of them.
    const struct {
        const char *what;
        std::function<void()> edit;
        QDateTime expected;
    } cases[] = {
        {"typed after the upper limit", [&] { picker.timeEdit()->setTime(QTime(19, 30, 0)); }, upper},
        {"typed a day later", [&] { picker.dateEdit()->setDate(QDate(2024, 3, 11)); }, upper},
        {"typed before the lower limit", [&] { picker.timeEdit()->setTime(QTime(7, 59, 59)); }, lower},
        {"set after the upper limit", [&] { picker.setDateTime(utc(2025, 1, 1, 0, 0, 0)); }, upper},
        {"set before the lower limit", [&] { picker.setDateTime(utc(2020, 1, 1, 9, 0, 0)); }, lower},
        {"within the limits", [&] { picker.timeEdit()->setTime(QTime(9, 15, 0)); }, utc(2024, 3, 10, 9, 15, 0)},
    };
    for (const auto &c : cases) {
        // Each case starts from noon, inside the limits, so no case leans on the one before. The
        // spy is cleared after this, which leaves just the signals of the edit itself.
        picker.setDateTime(utc(2024, 3, 10, 12, 0, 0));
        changes.clear();
        c.edit();
        EXPECT_EQ(picker.dateTime(), c.expected) << c.what;
        // The fields are read as well as the value, so a picker that limited its result but still
        // showed the typed time would fail.
        EXPECT_EQ(QDateTime(picker.dateEdit()->date(), picker.timeEdit()->time(), Qt::UTC), c.expected) << c.what;
        // The number of signals is left open, since pulling a value back may change the fields
        // again. What matters is that the last one carries the final value.
        ASSERT_FALSE(changes.isEmpty()) << c.what;
        EXPECT_EQ(changes.last().at(0).toDateTime(), c.expected) << c.what;
        // No announcement leaves the limits for good: the last is within them.
        EXPECT_TRUE(lower <= changes.last().at(0).toDateTime() && changes.last().at(0).toDateTime() <= upper);
    }

    // Without the range flag the same values stand.
    QVKTDateTimePickWidget free(nullptr, false, nullptr, hub);
    // The same value was pulled back to the upper limit in the cases above; here no range was set.
    free.setDateTime(utc(2025, 1, 1, 0, 0, 0));
    EXPECT_EQ(free.dateTime(), utc(2025, 1, 1, 0, 0, 0));
}

// A lower limit before the upper one is stored as given. Otherwise the lower becomes the upper
// minus one second: with 09:00 as lower and 08:00 as upper, the stored limits are 07:59:59 and
// 08:00:00.
TEST_F(DateTimePick, AnEmptyOrReversedRangeStoresOneSecondBeforeTheUpperLimit)
{
    const QDateTime l = utc(2024, 3, 10, 8, 0, 0), u = utc(2024, 3, 10, 9, 0, 0);
    const struct {
        QDateTime lower, upper, storedLower;
    } cases[] = {
        {l, u, l},
        {l, l, l.addSecs(-1)},
        {u, l, l.addSecs(-1)},
    };
    for (const auto &c : cases) {
        QVKTDateTimePickWidget picker(nullptr, false, nullptr, hub);
        // The value is set before the range and lies years outside it, to show that setting a
        // range does not itself move the value.
        picker.setDateTime(utc(2030, 1, 1, 0, 0, 0));
        picker.setDateTimeRange(c.lower, c.upper);
        EXPECT_EQ(picker.lowerLimit(), c.storedLower);
        EXPECT_EQ(picker.upperLimit(), c.upper);
        // The current value waits for its next change.
        EXPECT_EQ(picker.dateTime(), utc(2030, 1, 1, 0, 0, 0));
    }
}

TEST_F(DateTimePick, TheDstFrameShowsOnlyInTheHourBeforeTheDstEnd)
{
    // With the end at 03:00 the clock goes back and the hour from 02:00 is passed twice. A
    // wall-clock time in that hour is ambiguous, and the frame is there to settle which pass is
    // meant.
    const QDateTime dstStart = utc(2024, 3, 31, 2, 0, 0), dstEnd = utc(2024, 10, 27, 3, 0, 0);
    QVKTDateTimePickWidget picker(nullptr, true, nullptr, hub);
    // As the search pages set it up.
    picker.setDateTimeRange(utc(2024, 1, 1, 0, 0, 0), utc(2024, 12, 31, 0, 0, 0));
    picker.setDateTime(utc(2024, 6, 1, 12, 0, 0));
    picker.setDSTEnabled(true);
    picker.setDSTRange(dstStart, dstEnd);
    EXPECT_TRUE(picker.dstFrame()->isHidden());

    // Both ends of the hour belong to it: 02:00:00 and 03:00:00 show the frame, 01:59:59 and
    // 03:00:01 do not. The last case is the right time of day on the day before, so a check of the
    // time alone would fail.
    const struct {
        qint64 offset;  // from the DST end
        bool shown;
    } cases[] = {
        {-3601, false}, {-3600, true}, {-1800, true}, {0, true}, {1, false}, {-86400, false},
    };
    for (const auto &c : cases) {
        picker.setDateTime(dstEnd.addSecs(c.offset));
        // The picker itself is never shown in this test, so isVisible would be false throughout.
        // isHidden tells whether the frame itself is hidden.
        EXPECT_EQ(!picker.dstFrame()->isHidden(), c.shown) << c.offset;
    }

    // An invalid end never shows it.
    picker.setDateTime(dstEnd.addSecs(-60));
    // Makes sure the frame is showing first; otherwise the checks after the invalid end would
    // prove nothing.
    ASSERT_FALSE(picker.dstFrame()->isHidden());
    picker.setDSTRange(dstStart, QDateTime());
    for (const auto &c : cases) {
        picker.setDateTime(dstEnd.addSecs(c.offset));
        // A step in the time field adds a change made through the editor, so the frame must stay
        // hidden after both ways of changing the value.
        picker.timeEdit()->stepUp();
        EXPECT_TRUE(picker.dstFrame()->isHidden()) << c.offset;
    }

    // Without the flag the frame is hidden and stays so.
    picker.setDSTRange(dstStart, dstEnd);
    picker.setDateTime(dstEnd.addSecs(-60));
    ASSERT_FALSE(picker.dstFrame()->isHidden());
    // Clearing the flag must hide the frame at once, with no change of the value. The value set
    // afterwards is still inside the hour and must not bring it back.
    picker.setDSTEnabled(false);
    EXPECT_TRUE(picker.dstFrame()->isHidden());
    picker.setDateTime(dstEnd.addSecs(-30));
    EXPECT_TRUE(picker.dstFrame()->isHidden());
}

TEST_F(DateTimePick, TheDstBoxCountsOnlyWithTheFlagAndItsToggleReannouncesTheValue)
{
    const QDateTime dstEnd = utc(2024, 10, 27, 3, 0, 0);
    QVKTDateTimePickWidget picker(nullptr, false, nullptr, hub);
    picker.setDSTEnabled(true);
    picker.setDSTRange(utc(2024, 3, 31, 2, 0, 0), dstEnd);
    // Ten minutes before the end, 02:50, is inside the ambiguous hour, so the frame with the box
    // is there to be clicked.
    picker.setDateTime(dstEnd.addSecs(-600));
    picker.show();
    ASSERT_FALSE(picker.dstFrame()->isHidden());
    QSignalSpy changes(&picker, &QVKTDateTimePickWidget::changeDateTime);

    QIvoraButton *box = picker.dstCheckBox()->button();
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(picker.dstCheckBox()->isChecked());
    ASSERT_EQ(changes.count(), 1);
    // The announced date and time are the same as before the click. The signal is still needed
    // because the meaning of that time has changed, which isDST reports.
    EXPECT_EQ(changes.at(0).at(0).toDateTime(), dstEnd.addSecs(-600));
    EXPECT_TRUE(picker.isDST());

    // The flag off: the box stays checked but does not count.
    picker.setDSTEnabled(false);
    EXPECT_TRUE(picker.dstCheckBox()->isChecked());
    EXPECT_FALSE(picker.isDST());
    // Setting the flag again makes the box count without another click, as its check mark was
    // kept.
    picker.setDSTEnabled(true);
    EXPECT_TRUE(picker.isDST());

    changes.clear();
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(picker.dstCheckBox()->isChecked());
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toDateTime(), dstEnd.addSecs(-600));
    EXPECT_FALSE(picker.isDST());
}

TEST_F(DateTimePick, ThePopupCalendarChangesTheDateOnlyAndHidesAtTheFirstReport)
{
    QVKTDateTimePickWidget picker(nullptr, false, nullptr, hub);
    // The time is an uncommon one, so the checks below would notice if choosing a day reset it.
    picker.setDateTime(utc(2024, 9, 5, 14, 20, 30));
    picker.show();
    QTest::mouseClick(picker.calendarButton(), Qt::LeftButton);
    OvCalendar *calendar = picker.calendar();
    ASSERT_TRUE(calendar->isVisible());
    EXPECT_EQ(calendar->shownDate(), QDate(2024, 9, 5));
    // The popup opens at the point (20, 34) of the picker, turned into screen coordinates.
    EXPECT_EQ(calendar->pos(), picker.mapToGlobal(QPoint(20, 34)));

    QSignalSpy reports(calendar, &OvCalendar::selectDate);
    QSignalSpy changes(&picker, &QVKTDateTimePickWidget::changeDateTime);
    // September 2024 begins on a Sunday: row 3, column 2 is the 18th.
    ASSERT_EQ(calendarcells::text(*calendar, 3 * 7 + 2), QStringLiteral("18"));
    // The columns begin with Monday. The 1st closes row 0, the 2nd opens row 1 and the 16th opens
    // row 3, which puts the 18th in column 2.
    const QPoint day18 = calendarcells::centre(*calendar, 3 * 7 + 2);
    calendarcells::doubleClick(calendar->grid()->viewport(), day18);
    // A double click presses twice, but one report is expected, as the popup hides at the first.
    EXPECT_EQ(reports.count(), 1);
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(picker.dateTime(), utc(2024, 9, 18, 14, 20, 30));
    // The time field is left alone, so the new date brings a single signal.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toDateTime(), utc(2024, 9, 18, 14, 20, 30));
}

TEST_F(DateTimePick, TheFieldsFollowTheDateAndTimePreferences)
{
    // The 5th of March tells the orders apart, as day and month differ. The last case has numbers
    // outside the known formats and must look like formats 0 and 1.
    const struct {
        int dateFormat, timeFormat;
        const char *date, *time;
    } cases[] = {
        {0, 0, "2024/03/05", "PM 03:04:05"},
        {0, 1, "2024/03/05", "15:04:05"},
        {1, 1, "05/03/2024", "15:04:05"},
        {2, 1, "03/05/2024", "15:04:05"},
        {7, 9, "2024/03/05", "15:04:05"},
    };
    // Preferences are set before the picker is made, and a new picker is made for each case, so
    // this part tests what the constructor takes over.
    for (const auto &c : cases) {
        hub->m_preference.date_format = c.dateFormat;
        hub->m_preference.time_format = c.timeFormat;
        QVKTDateTimePickWidget made(nullptr, false, nullptr, hub);
        made.setDateTime(utc(2024, 3, 5, 15, 4, 5));
        EXPECT_EQ(made.dateEdit()->text(), QString::fromLatin1(c.date)) << c.dateFormat;
        EXPECT_EQ(made.timeEdit()->text(), QString::fromLatin1(c.time)) << c.timeFormat;
    }

    // A picker made before the change follows the hub's signal.
    hub->m_preference.date_format = 0;
    hub->m_preference.time_format = 1;
    QVKTDateTimePickWidget picker(nullptr, false, nullptr, hub);
    picker.setDateTime(utc(2024, 3, 5, 15, 4, 5));
    hub->m_preference.time_format = 0;
    emit hub->signalPreferenceChange();
    // Runs any slot the signal has queued; without it the text could be read before the picker has
    // changed its format.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(picker.timeEdit()->text(), QStringLiteral("PM 03:04:05"));
    // The new format changes the text alone; the value stays the same to the second.
    EXPECT_EQ(picker.dateTime(), utc(2024, 3, 5, 15, 4, 5));
}
