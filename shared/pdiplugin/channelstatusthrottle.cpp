#include "channelstatusthrottle.h"

#include <QDateTime>

qint64 CChannelStatusThrottle::LongAgo()
{
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
}

void CChannelStatusThrottle::Restart(qint64 nowMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastMs = nowMs;
}

bool CChannelStatusThrottle::Pass(qint64 nowMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (nowMs - m_lastMs < kIntervalMs)
        return false;
    m_lastMs = nowMs;
    return true;
}
