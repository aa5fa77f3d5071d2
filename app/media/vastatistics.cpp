#include "vastatistics.h"

namespace {
constexpr int kCategoryCount = 4;
}

CVAStatisticsFilter::CVAStatisticsFilter()
{
    Reset();
}

CVAStatisticsFilter::CVAStatisticsFilter(const CVAStatisticsFilter &other)
{
    Assign(other);
}

CVAStatisticsFilter &CVAStatisticsFilter::operator=(const CVAStatisticsFilter &other)
{
    Assign(other);
    return *this;
}

void CVAStatisticsFilter::Assign(const CVAStatisticsFilter &other)
{
    if (&other == this)
        return;
    m_value1 = other.m_value1;
    m_value2 = other.m_value2;
    m_categoryEnabled = other.m_categoryEnabled;
    m_categoryValue = other.m_categoryValue;
    m_startTime = other.m_startTime;
    m_endTime = other.m_endTime;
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
    const QDate today = QDate::currentDate();
    m_startTime = QDateTime(today, QTime(0, 0, 0, 0));
    m_endTime = QDateTime(today, QTime(23, 59, 59, 0));
}

CVAStatisticsResult::CVAStatisticsResult()
{
    Reset();
}

CVAStatisticsResult::CVAStatisticsResult(const CVAStatisticsResult &other)
{
    Assign(other);
}

CVAStatisticsResult &CVAStatisticsResult::operator=(const CVAStatisticsResult &other)
{
    Assign(other);
    return *this;
}

void CVAStatisticsResult::Assign(const CVAStatisticsResult &other)
{
    if (&other == this)
        return;
    for (int i = 0; i < 4; ++i)
        m_values[i] = other.m_values[i];
    m_counts1 = other.m_counts1;
    m_counts2 = other.m_counts2;
    m_total = other.m_total;
}

void CVAStatisticsResult::Reset()
{
    for (int &value : m_values)
        value = 0;
    m_counts1.clear();
    m_counts2.clear();
    m_total = 0;
}
