#include "reconnectmanager.h"
#include "pdimanage.h"

#include <common/singleton.h>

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
    for (const Entry &e : qAsConst(m_entries)) {
        if (e.session == entry.session)
            return;
    }
    m_entries.append(entry);
}

void QReconnectManager::Remove(CPDIManage *session)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (int i = m_entries.size() - 1; i >= 0; --i) {
        if (m_entries[i].session == session)
            m_entries.removeAt(i);
    }
    m_pending.removeAll(session);
    // The step's own thread may remove the session it is calling (a
    // session torn down from inside its reconnect); it cannot wait for itself.
    while (m_calling == session && m_stepThread != std::this_thread::get_id()) {
        if (!m_callDone.wait_for(lock, std::chrono::seconds(5), [&] { return m_calling != session; }))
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
    m_entries.clear();
    m_pending.clear();
}

void QReconnectManager::SetEnabled(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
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
    const QDateTime now = Now();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_entries.isEmpty())
        return;
    for (int i = 0; i < m_entries.size();) {
        if (m_entries[i].due < now) {
            m_pending.append(m_entries[i].session);
            m_entries.removeAt(i);
        } else {
            ++i;
        }
    }
    m_stepThread = std::this_thread::get_id();
    while (!m_pending.isEmpty()) {
        CPDIManage *session = m_pending.takeFirst();
        m_calling = session;
        lock.unlock();
        // Connect blocks on the device; a disconnect notification that
        // arrives meanwhile may list the session again.
        if (!session->IsConnected())
            session->Reconnect();
        lock.lock();
        m_calling = nullptr;
        m_callDone.notify_all();
    }
    m_stepThread = std::thread::id();
}
