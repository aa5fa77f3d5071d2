// The main window's background thread of quiet Smart Discovery runs: every
// round it starts a quiet run when the engine is idle, lets it look for
// registered devices whose address or ports changed, stops it and waits for
// the next round. The start and the stop are posted to the engine's thread,
// where the test of the engine's state and the action run together, so an
// interactive run started there is never ended by a quiet stop.
#pragma once

#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class QEasyInstall;

class QuietDiscoveryThread
{
public:
    static constexpr int kDefaultRunMs = 20000;
    static constexpr int kDefaultIntervalMs = 180000;

    explicit QuietDiscoveryThread(QEasyInstall *engine);
    // Stops the thread.
    ~QuietDiscoveryThread();

    // For tests: how long a quiet run lasts and the wait between runs.
    void setWaits(int runMs, int intervalMs);
    void start();
    // Wakes the thread and joins it; it posts nothing afterwards.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

    // While set, no quiet run starts.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused.load(); }

    // Rounds the thread has gone through and quiet runs it asked for.
    int rounds() const { return m_rounds.load(); }
    int requestedRuns() const { return m_requestedRuns.load(); }

private:
    void loop();
    // False when woken to stop.
    bool waitFor(int ms);

    QPointer<QEasyInstall> m_engine;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_paused{false};
    std::atomic<int> m_runMs{kDefaultRunMs};
    std::atomic<int> m_intervalMs{kDefaultIntervalMs};
    std::atomic<int> m_rounds{0};
    std::atomic<int> m_requestedRuns{0};
};
