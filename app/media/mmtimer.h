// The play clock shared by the channels of one playback: a thread of its own
// ticks every period and, while the clock runs, advances the play position by
// the elapsed time times the speed and calls the listeners.
#pragma once

#include <QDateTime>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CMMTimer;

class CMMTimerListener
{
public:
    virtual ~CMMTimerListener() = default;
    // Brings one channel up to the clock; the timer itself never calls it.
    virtual void OnCatchUp(CMMTimer *timer, int parameter) = 0;
    // Called on the timer's thread at every running tick.
    virtual void OnTimer(CMMTimer *timer) = 0;
};

class CMMTimer
{
public:
    // A monotonic time; tests pass their own to step the clock by hand.
    using TimeSource = std::function<std::chrono::nanoseconds()>;

    explicit CMMTimer(int periodMs, TimeSource now = TimeSource());
    // Joins the timer's thread: a tick under way finishes first. Never call
    // it from a listener.
    virtual ~CMMTimer();
    CMMTimer(const CMMTimer &) = delete;
    CMMTimer &operator=(const CMMTimer &) = delete;

    // The same listener may be added twice; it is then called twice a tick.
    void AddListener(CMMTimerListener *listener);
    // Removes every entry of listener.
    void RemoveListener(CMMTimerListener *listener);
    // Calls every listener's OnTimer now, on this thread, leaving the clock alone.
    void NotifyListeners();

    // The clock runs from now on; the time it was stopped does not count.
    bool Start();
    // No tick moves the clock after Stop returns.
    void Stop();
    bool IsRunning() const { return m_running.load(); }

    // The play position (local wall-clock time tagged UTC); null until set.
    QDateTime GetClock() const;
    void SetClock(const QDateTime &clock);
    void SetSpeed(int speed) { m_speed.store(speed); }
    int GetSpeed() const { return m_speed.load(); }
    int GetPeriod() const { return m_period; }

private:
    void Arm();
    void OnTick(const asio::error_code &error);
    bool Advance();

    mutable std::mutex m_clockMutex;
    QDateTime m_clock;
    const int m_period;
    std::atomic<bool> m_running{false};
    std::vector<CMMTimerListener *> m_listeners;
    std::mutex m_listenerMutex;
    TimeSource m_now;
    // Under m_clockMutex: the time of the last running tick (or of Start) and
    // the part of a millisecond not yet added to the clock.
    std::chrono::nanoseconds m_lastTick{0};
    std::chrono::nanoseconds m_carry{0};
    std::atomic<int> m_speed{1};
    asio::io_context m_io;
    asio::steady_timer m_timer;
    std::thread m_thread;
};
