// What the session's service threads share: the hub and the main window
// they use and the clock they read, all three behind one mutex that the
// worker holds while it uses them, and the worker itself, a standard thread
// (its join is one the thread checker sees). Time is what the clock gives.
#pragma once

#include <QtGlobal>

#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include <pthread.h>

class ISessionShell;
class QGlobalConfig;

template <class Time>
class CServiceThread
{
public:
    using Clock = std::function<Time()>;

    // Not owned. Each call waits until the worker is not using the
    // previous one.
    void SetConfig(QGlobalConfig *config)
    {
        std::lock_guard<std::mutex> lock(m_servicesMutex);
        m_config = config;
    }
    void SetShell(ISessionShell *shell)
    {
        std::lock_guard<std::mutex> lock(m_servicesMutex);
        m_shell = shell;
    }
    void SetClock(Clock clock)
    {
        std::lock_guard<std::mutex> lock(m_servicesMutex);
        m_clock = std::move(clock);
    }

protected:
    CServiceThread() = default;
    // The owner's destructor has joined the worker.
    ~CServiceThread() = default;
    CServiceThread(const CServiceThread &) = delete;
    CServiceThread &operator=(const CServiceThread &) = delete;

    // Runs work on the worker, named name (15 characters at most).
    template <class Work>
    void StartWorker(const char *name, Work work)
    {
        m_thread = std::thread([name, work] {
            pthread_setname_np(pthread_self(), name);
            work();
        });
    }
    bool OnWorker() const { return std::this_thread::get_id() == m_thread.get_id(); }
    // Waits for the worker to end, unless called on it or it never ran.
    void JoinWorker()
    {
        if (m_thread.joinable() && !OnWorker())
            m_thread.join();
    }

    // Held while the worker uses the hub and the shell.
    std::mutex m_servicesMutex;
    QGlobalConfig *m_config = nullptr;
    ISessionShell *m_shell = nullptr;
    Clock m_clock;

private:
    std::thread m_thread;
};
