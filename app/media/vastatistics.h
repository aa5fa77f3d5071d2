// What a video-analytics statistics query counts, and the counts it gives.
#pragma once

#include <QDateTime>
#include <QMap>

class CVAStatisticsFilter
{
public:
    CVAStatisticsFilter();
    CVAStatisticsFilter(const CVAStatisticsFilter &other) = default;
    CVAStatisticsFilter &operator=(const CVAStatisticsFilter &other) = default;
    virtual ~CVAStatisticsFilter() = default;

    virtual void Assign(const CVAStatisticsFilter &other);
    // Categories 0 to 3 switched on with value 0, over today from 00:00:00
    // to 23:59:59 local time.
    void Reset();

    int m_value1 = 0;
    int m_value2 = 0;
    QMap<int, bool> m_categoryEnabled;
    QMap<int, int> m_categoryValue;
    QDateTime m_startTime;
    QDateTime m_endTime;
};

class CVAStatisticsResult
{
public:
    CVAStatisticsResult();
    CVAStatisticsResult(const CVAStatisticsResult &other) = default;
    CVAStatisticsResult &operator=(const CVAStatisticsResult &other) = default;
    virtual ~CVAStatisticsResult() = default;

    virtual void Assign(const CVAStatisticsResult &other);
    void Reset();

    int m_values[4] = {};
    QMap<int, int> m_counts1;
    QMap<int, int> m_counts2;
    int m_total = 0;
};
