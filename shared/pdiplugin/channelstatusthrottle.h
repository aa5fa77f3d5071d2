// How often a plug-in answers the host's channel-status request: the host
// asks every few seconds, a device is asked at most once every ten seconds,
// and the requests between are answered with nothing. Times are the
// plug-in's own clock in milliseconds since 1970, so tests move them.
#pragma once

#include <QtGlobal>

#include <mutex>

class CChannelStatusThrottle {
public:
    static constexpr qint64 kIntervalMs = 10000;

    // 2000-01-01 00:00 local time: a last answer so long ago that the first
    // request is answered.
    static qint64 LongAgo();

    // The ten seconds run from lastMs; a session that starts them at its
    // creation stays quiet for its first ten seconds.
    explicit CChannelStatusThrottle(qint64 lastMs = LongAgo()) : m_lastMs(lastMs) {}
    CChannelStatusThrottle(const CChannelStatusThrottle &) = delete;
    CChannelStatusThrottle &operator=(const CChannelStatusThrottle &) = delete;

    // The ten seconds start again at nowMs.
    void Restart(qint64 nowMs);
    // True, and the ten seconds start again at nowMs, when they have passed
    // since the last answer. A clock set back keeps the requests unanswered
    // until it has passed the last answer by ten seconds again.
    bool Pass(qint64 nowMs);

private:
    std::mutex m_mutex;  // the host may ask from more than one thread
    qint64 m_lastMs;
};
