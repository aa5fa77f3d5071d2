/*
 * Sets the starting values of a statistics query's filter and of its result. Both constructors go
 * through Reset, so a new object and a reset one begin alike.
 */
#include "vastatistics.h"

namespace {
constexpr int kCategoryCount = 4;
}

CVAStatisticsFilter::CVAStatisticsFilter()
{
    Reset();
}

// Every member copies itself.
void CVAStatisticsFilter::Assign(const CVAStatisticsFilter &other)
{
    *this = other;
}

void CVAStatisticsFilter::Reset()
{
    m_value1 = 0;
    m_value2 = 0;
    m_categoryEnabled.clear();
    m_categoryValue.clear();
    for (int category = 0; category < kCategoryCount; ++category) {
        m_categoryEnabled.insert(category, true);
        m_categoryValue.insert(category, 0);
    }
    // The date is read once, so both ends fall on the same day even if midnight passes in between.
    const QDate today = QDate::currentDate();
    m_startTime = QDateTime(today, QTime(0, 0, 0, 0));
    m_endTime = QDateTime(today, QTime(23, 59, 59, 0));
}

CVAStatisticsResult::CVAStatisticsResult()
{
    Reset();
}

// Every member copies itself.
void CVAStatisticsResult::Assign(const CVAStatisticsResult &other)
{
    *this = other;
}

void CVAStatisticsResult::Reset()
{
    for (int &value : m_values)
        value = 0;
    m_counts1.clear();
    m_counts2.clear();
    m_total = 0;
}
