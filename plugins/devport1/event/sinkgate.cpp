/*
 * Keeps a list of the threads now inside a call, so that a change of manager can wait for the
 * others. enter reads the pointer and notes the thread in one locked step; leave takes one note
 * away and wakes the waiters.
 */
#include "sinkgate.h"

#include "eventlog.h"

#include <algorithm>
#include <chrono>

namespace devport1 {

void CSinkGate::Set(ILiveManagerSink *sink)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (sink == m_sink)
        return;
    // Changed before the wait: from here on enter hands out the new pointer, so no further call
    // can begin on the old one.
    m_sink = sink;
    // Calls on this thread are the caller's own (a manager unregistering
    // itself from inside a call): only calls on other threads are waited for.
    const std::thread::id self = std::this_thread::get_id();
    const auto othersBusy = [&] {
        return std::any_of(m_active.begin(), m_active.end(), [&](std::thread::id id) { return id != self; });
    };
    int waitedSeconds = 0;
    while (othersBusy()) {
        if (m_idle.wait_for(lock, std::chrono::seconds(1)) == std::cv_status::timeout && ++waitedSeconds % 5 == 0)
            qCWarning(lcD1Event, "device service: still waiting for a call into a live manager to end (%d s)", waitedSeconds);
    }
}

bool CSinkGate::HasSink() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sink != nullptr;
}

ILiveManagerSink *CSinkGate::enter()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_sink)
        m_active.push_back(std::this_thread::get_id());
    return m_sink;
}

void CSinkGate::leave()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Nested calls note their thread once each. Only one note goes per leave, so the outer call
    // stays counted.
    const auto it = std::find(m_active.begin(), m_active.end(), std::this_thread::get_id());
    if (it != m_active.end())
        m_active.erase(it);
    m_idle.notify_all();
}

} // namespace devport1
