/*
 * Drives timed quiet discovery from a worker thread that reaches the engine through queued calls.
 * start() launches loop(), which sleeps in waitFor(), posts a start, sleeps for the run time and
 * posts a stop; stop() sets m_stop, wakes the sleeper and joins it. The waits, the pause flag and
 * the counters are atomics, while m_stop is guarded by m_mutex.
 */
#include "quietdiscovery.h"

#include <setup/discovery/easyinstall.h>

#include <QMetaObject>

#include <chrono>

QuietDiscoveryThread::QuietDiscoveryThread(QEasyInstall *engine) : m_engine(engine) {}

QuietDiscoveryThread::~QuietDiscoveryThread()
{
    stop();
}

void QuietDiscoveryThread::setWaits(int runMs, int intervalMs)
{
    m_runMs.store(runMs);
    m_intervalMs.store(intervalMs);
}

void QuietDiscoveryThread::start()
{
    if (m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Clears the flag left by an earlier stop(); otherwise the new thread would end at its
        // first wait.
        m_stop = false;
    }
    m_thread = std::thread([this] { loop(); });
}

void QuietDiscoveryThread::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void QuietDiscoveryThread::setPaused(bool paused)
{
    m_paused.store(paused);
    m_wake.notify_all();
}

bool QuietDiscoveryThread::waitFor(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate filters out spurious wake-ups and ends the wait at once if m_stop was set
    // before it began.
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop; });
    return !m_stop;
}

void QuietDiscoveryThread::loop()
{
    // The engine lives on the GUI thread: posted calls run there; the posting
    // side never touches the engine itself. Shut-down joins this thread
    // before it deletes the engine.
    QEasyInstall *engine = m_engine.data();
    if (!engine)
        return;
    for (;;) {
        // The first run waits a full interval: start-up has enough to do.
        if (!waitFor(m_intervalMs.load()))
            return;
        if (!m_paused.load()) {
            // Counts requests as they are posted, even if the engine proves busy and the start is
            // skipped.
            m_requestedRuns.fetch_add(1);
            QMetaObject::invokeMethod(
                engine,
                [engine] {
                    if (!engine->isRunning())
                        engine->startEasyInstall(true);
                },
                Qt::QueuedConnection);
            if (!waitFor(m_runMs.load()))
                return;
            QMetaObject::invokeMethod(
                engine,
                [engine] {
                    if (engine->isRunning() && engine->isQuiet())
                        engine->stopEasyInstall();
                },
                Qt::QueuedConnection);
        }
        m_rounds.fetch_add(1);
    }
}
