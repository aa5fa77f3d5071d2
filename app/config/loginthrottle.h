// Failed logins slow the next try down: the program login, the logout
// confirmation and the screen unlock share one count, so that guessing
// cannot move from one dialog to another. After kFreeFailures failures in a
// row every further failure starts a pause (kFirstPauseMs, doubling up to
// kMaxPauseMs) during which no try is taken; a success resets the count.
// GUI thread only.
#pragma once

#include <QtGlobal>

#include <functional>

class LoginThrottle
{
public:
    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;

    static constexpr int kFreeFailures = 3;
    static constexpr qint64 kFirstPauseMs = 2000;
    static constexpr qint64 kMaxPauseMs = 30000;

    explicit LoginThrottle(Clock clock = Clock());

    // The program's one count.
    static LoginThrottle &instance();

    // The pause that the failure numbered failures (1 = the first in a
    // row) starts; 0 for none.
    static qint64 pauseAfter(int failures);

    // How long before a try may be taken; 0 when it may be now.
    qint64 remainingMs() const;
    // Whole seconds of remainingMs, rounded up, as a dialog shows them.
    int remainingSeconds() const;
    // A try was checked and failed; the pause it starts (0 for none).
    qint64 recordFailure();
    void recordSuccess();
    int failures() const { return m_failures; }

    // Tests move the clock; an empty one is the steady clock again.
    void setClock(Clock clock);

private:
    qint64 now() const;

    Clock m_clock;
    int m_failures = 0;
    qint64 m_pausedUntil = 0;
};
