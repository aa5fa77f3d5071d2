// The date and time picker: the shown wall-clock value comes back in UTC,
// and every change, the program's own included, is announced once.
#include <playback/datetimepickwidget.h>

#include <QDateEdit>
#include <QSignalSpy>
#include <QTimeEdit>
#include <gtest/gtest.h>

TEST(DateTimePick, ShownValueComesBackInUtcAndEveryChangeIsAnnounced)
{
    QVKTDateTimePickWidget picker(nullptr, false, nullptr, QColor(8, 23, 35));
    EXPECT_FALSE(picker.isRangeLimited());
    EXPECT_EQ(picker.backgroundColor(), QColor(8, 23, 35));
    QSignalSpy changes(&picker, &QVKTDateTimePickWidget::changeDateTime);

    const struct {
        QDateTime set;
        QDateTime expected;
    } cases[] = {
        // A local value keeps its wall clock; only its time zone becomes UTC.
        {QDateTime(QDate(2026, 12, 17), QTime(8, 30, 5), Qt::LocalTime),
         QDateTime(QDate(2026, 12, 17), QTime(8, 30, 5), Qt::UTC)},
        {QDateTime(QDate(1999, 1, 2), QTime(23, 59, 59), Qt::UTC),
         QDateTime(QDate(1999, 1, 2), QTime(23, 59, 59), Qt::UTC)},
    };
    for (const auto &c : cases) {
        changes.clear();
        picker.setDateTime(c.set);
        EXPECT_EQ(picker.dateTime(), c.expected);
        EXPECT_EQ(picker.dateTime().timeSpec(), Qt::UTC);
        ASSERT_EQ(changes.count(), 1);
        EXPECT_EQ(changes.at(0).at(0).toDateTime(), c.expected);
    }

    // An edit by the user.
    changes.clear();
    picker.timeEdit()->setTime(QTime(1, 2, 3));
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(picker.dateTime(), QDateTime(QDate(1999, 1, 2), QTime(1, 2, 3), Qt::UTC));

    // An invalid value changes nothing.
    changes.clear();
    picker.setDateTime(QDateTime());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(picker.dateTime(), QDateTime(QDate(1999, 1, 2), QTime(1, 2, 3), Qt::UTC));
}
