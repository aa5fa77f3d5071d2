/*
 * Blocks a caller until a condition guarded by a mutex holds or a deadline passes.
 * WaitForCondition does the waiting, in slices with event processing between them on the main
 * thread; the flag class lends it its own mutex, condition variable and test.
 */
#include "replywait.h"

#include <common/lockedcopy.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace {

bool PumpsEvents()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread() && QAbstractEventDispatcher::instance() != nullptr;
}

constexpr qint64 kSliceMs = 10;

} // namespace

bool WaitForCondition(std::mutex &mutex, std::condition_variable &cv, const std::function<bool()> &done,
                      QDeadlineTimer deadline)
{
    const bool pump = PumpsEvents();
    for (;;) {
        // Runs before the lock is taken, since an event handler that sets the condition on this
        // thread would otherwise block on the mutex.
        if (pump)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::unique_lock<std::mutex> lock(mutex);
        if (done())
            return true;
        const qint64 left = deadline.remainingTime();  // -1: forever
        if (left == 0)
            return false;
        // Without a deadline each sleep lasts 1000 ms, or 10 ms when events are pumped.
        qint64 slice = left < 0 ? kSliceMs * 100 : left;
        if (pump)
            slice = std::min(slice, kSliceMs);
        if (cv.wait_for(lock, std::chrono::milliseconds(slice), done))
            return true;
    }
}

void CWaitFlag::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
    }
    m_cv.notify_all();
}

void CWaitFlag::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool CWaitFlag::IsSet() const
{
    return PDICOMMON::LockedCopy(m_mutex, m_set);
}

bool CWaitFlag::Wait(QDeadlineTimer deadline)
{
    return WaitForCondition(m_mutex, m_cv, [this] { return m_set; }, deadline);
}
