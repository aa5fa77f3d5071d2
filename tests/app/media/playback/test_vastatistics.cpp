/*
 * Checks that a statistics filter starts with its defaults, that filters and results copy by
 * value, and that Reset on a copy brings the defaults back without touching the source.
 */
#include <media/vastatistics.h>

#include <gtest/gtest.h>

TEST(CVAStatisticsFilter, NewFilterCountsFourCategoriesOverToday)
{
    const QDate before = QDate::currentDate();
    CVAStatisticsFilter filter;
    const QDate after = QDate::currentDate();
    EXPECT_EQ(filter.m_categoryEnabled, (QMap<int, bool>{{0, true}, {1, true}, {2, true}, {3, true}}));
    EXPECT_EQ(filter.m_categoryValue, (QMap<int, int>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    // Across midnight the filter covers one of the two days, whole.
    const QDate day = filter.m_startTime.date();
    EXPECT_TRUE(day == before || day == after);
    EXPECT_EQ(filter.m_startTime, QDateTime(day, QTime(0, 0, 0)));
    EXPECT_EQ(filter.m_endTime, QDateTime(day, QTime(23, 59, 59)));
    // QDateTime equality compares instants, so where local time is UTC the checks above would also
    // pass for a UTC value.
    EXPECT_EQ(filter.m_startTime.timeSpec(), Qt::LocalTime);
}

TEST(CVAStatisticsFilter, CopyIsIndependentOfItsSource)
{
    CVAStatisticsFilter source;
    source.m_value1 = 7;
    source.m_categoryValue[2] = 40;
    CVAStatisticsFilter copy(source);
    EXPECT_EQ(copy.m_value1, 7);
    EXPECT_EQ(copy.m_categoryValue[2], 40);
    copy.m_categoryEnabled[1] = false;
    // Leaves three of the four categories, a count that neither an emptied map (0) nor a reset one
    // (4) would show below.
    copy.m_categoryValue.remove(3);
    EXPECT_TRUE(source.m_categoryEnabled[1]);
    EXPECT_TRUE(source.m_categoryValue.contains(3));

    // Self-assignment must keep the contents; clearing the target before copying would lose them.
    copy.Assign(copy);
    EXPECT_EQ(copy.m_categoryValue.size(), 3);
    copy.Reset();
    EXPECT_EQ(copy.m_value1, 0);
    EXPECT_EQ(copy.m_categoryValue.size(), 4);
}

TEST(CVAStatisticsResult, ResetEmptiesWhatAssignCopied)
{
    CVAStatisticsResult source;
    source.m_values[3] = 5;
    source.m_counts1[1] = 9;
    source.m_total = 14;
    CVAStatisticsResult copy;
    copy.Assign(source);
    EXPECT_EQ(copy.m_values[3], 5);
    // value() reads without inserting, while operator[] would add a missing key.
    EXPECT_EQ(copy.m_counts1.value(1), 9);
    EXPECT_EQ(copy.m_total, 14);
    copy.Reset();
    EXPECT_EQ(copy.m_values[3], 0);
    EXPECT_TRUE(copy.m_counts1.isEmpty());
    EXPECT_EQ(source.m_total, 14);
}
