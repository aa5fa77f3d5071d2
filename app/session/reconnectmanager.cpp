/*
 * Holds sessions waiting for a reconnect and connects the due ones on short-lived worker threads.
 * A session moves from m_entries to m_pending when due, and to m_calling while a worker talks to
 * it. One mutex guards all three lists and is released during the call itself. Remove takes a
 * session out of the first two and waits out the third, so its owner can then destroy it.
 */
#include "reconnectmanager.h"
#include "pdimanage.h"

#include <common/singleton.h>

#include <algorithm>
#include <chrono>
#include <session/sessionlog.h>

QReconnectManager *QReconnectManager::Instance()
{
    return PDICOMMON::singleton<QReconnectManager>::getInstance();
}

QReconnectManager::~QReconnectManager()
{
    Clear();
}

void QReconnectManager::Add(const Entry &entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_enabled || !entry.session)
        return;
    // The first entry wins: a session listed as due at 12:00:10 keeps that time when added again
    // with another.
    for (const Entry &e : qAsConst(m_entries)) {
        if (e.session == entry.session)
            return;
    }
    m_entries.append(entry);
}

void QReconnectManager::Remove(CPDIManage *session)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Walks backwards so that removing an entry does not shift those still to be checked.
    for (int i = m_entries.size() - 1; i >= 0; --i) {
        if (m_entries[i].session == session)
            m_entries.removeAt(i);
    }
    m_pending.removeAll(session);
    // A step thread may remove the session it is calling (a session torn
    // down from inside its reconnect); it cannot wait for itself. Another
    // thread's call of the session is waited for.
    const std::thread::id self = std::this_thread::get_id();
    const auto calledElsewhere = [&] {
        return std::any_of(m_calling.begin(), m_calling.end(),
                           [&](const auto &c) { return c.first == session && c.second != self; });
    };
    while (calledElsewhere()) {
        // The five seconds only pace the warning; the wait has no overall limit. A caller must
        // therefore hold no lock that the session's reconnect needs in order to return.
        if (!m_callDone.wait_for(lock, std::chrono::seconds(5), [&] { return !calledElsewhere(); }))
            qCWarning(lcSession, "reconnect manager: still waiting for a session's reconnect to return");
    }
}

bool QReconnectManager::FindEntry(CPDIManage *session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Entry &e : qAsConst(m_entries)) {
        if (e.session == session)
            return true;
    }
    return false;
}

void QReconnectManager::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Calls already running are neither stopped nor waited for; only Remove does that.
    m_entries.clear();
    m_pending.clear();
}

void QReconnectManager::SetEnabled(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Disabling only turns away new entries. Those already listed stay and are still connected
    // when due.
    m_enabled = on;
}

bool QReconnectManager::IsEnabled()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_enabled;
}

QDateTime QReconnectManager::Now()
{
    Clock clock;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied so that the clock runs without m_mutex held and may itself call the manager.
        clock = m_clock;
    }
    return clock ? clock() : QDateTime::currentDateTime();
}

void QReconnectManager::SetClock(Clock clock)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock = std::move(clock);
}

void QReconnectManager::Reconnect(int)
{
    std::lock_guard<std::mutex> step(m_stepMutex);
    // Read before m_mutex is taken, since Now locks that mutex too and it is not recursive.
    const QDateTime now = Now();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_entries.isEmpty())
        return;
    for (int i = 0; i < m_entries.size();) {
        // The comparison is strict: an entry due exactly now waits for the next step. After a
        // removal the index stays, because the next entry has moved into its place.
        if (m_entries[i].due < now) {
            m_pending.append(m_entries[i].session);
            m_entries.removeAt(i);
        } else {
            ++i;
        }
    }
    if (m_pending.isEmpty())
        return;
    // Each worker takes the next pending session until none is left; a
    // session removed meanwhile is no longer pending and is not called.
    const auto work = [this] {
        std::unique_lock<std::mutex> held(m_mutex);
        while (!m_pending.isEmpty()) {
            CPDIManage *session = m_pending.takeFirst();
            const std::pair<CPDIManage *, std::thread::id> call{session, std::this_thread::get_id()};
            // Recorded before the mutex is released, so Remove finds the session either pending or
            // being called, never in between.
            m_calling.push_back(call);
            held.unlock();
            // Connect blocks on the device; a disconnect notification that
            // arrives meanwhile may list the session again.
            if (!session->IsConnected())
                session->Reconnect();
            held.lock();
            m_calling.erase(std::find(m_calling.begin(), m_calling.end(), call));
            m_callDone.notify_all();
        }
    };
    // Three pending sessions get three threads; twenty get eight, which share the rest as they
    // finish.
    const int workers = std::min<int>(kParallelConnects, m_pending.size());
    std::vector<std::thread> threads;
    threads.reserve(size_t(workers));
    for (int i = 0; i < workers; ++i)
        threads.emplace_back(work);
    // The workers have been blocked on this mutex since they started; joining them while still
    // holding it would never end. m_stepMutex stays held until all have finished.
    lock.unlock();
    for (std::thread &t : threads)
        t.join();
}
