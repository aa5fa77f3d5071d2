/*
 * Keeps the count of failures in a row and the clock time until which the next try has to wait.
 * Nothing here blocks: recordFailure only stores the end of the pause, and a dialog has to ask
 * remainingMs before it checks a try.
 */
#include "loginthrottle.h"

#include <QElapsedTimer>

#include <utility>

namespace {
qint64 steadyMs()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}
} // namespace

LoginThrottle::LoginThrottle(Clock clock) : m_clock(std::move(clock)) {}

LoginThrottle &LoginThrottle::instance()
{
    static LoginThrottle throttle;
    return throttle;
}

qint64 LoginThrottle::pauseAfter(int failures)
{
    if (failures < kFreeFailures)
        return 0;
    // Failure 3 gives 2000 ms, 4 gives 4000, 5 gives 8000 and 6 gives 16000; failure 7 doubles to
    // 32000 and is cut to 30000.
    qint64 pause = kFirstPauseMs;
    // Bounded: the cap is reached long before the count runs out.
    for (int i = kFreeFailures; i < failures && pause < kMaxPauseMs; ++i)
        pause *= 2;
    return qMin(pause, kMaxPauseMs);
}

qint64 LoginThrottle::now() const
{
    return m_clock ? m_clock() : steadyMs();
}

qint64 LoginThrottle::remainingMs() const
{
    const qint64 left = m_pausedUntil - now();
    return left > 0 ? left : 0;
}

int LoginThrottle::remainingSeconds() const
{
    // 1 ms left still shows as 1 s, so 0 appears only when the pause is over.
    return int((remainingMs() + 999) / 1000);
}

qint64 LoginThrottle::recordFailure()
{
    if (m_failures < 1000000)
        ++m_failures;
    const qint64 pause = pauseAfter(m_failures);
    if (pause > 0)
        m_pausedUntil = now() + pause;
    return pause;
}

void LoginThrottle::recordSuccess()
{
    m_failures = 0;
    m_pausedUntil = 0;
}

void LoginThrottle::setClock(Clock clock)
{
    m_clock = std::move(clock);
}
