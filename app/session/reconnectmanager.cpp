#include "reconnectmanager.h"
#include "pdimanage.h"


QReconnectManager *QReconnectManager::Instance()
{
    static QReconnectManager manager;
    return &manager;
}

void QReconnectManager::Add(const Entry &entry)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_enabled || !entry.session || FindEntry(entry.session->GetIndex()))
        return;
    m_entries.append(entry);
}

void QReconnectManager::RemoveIndex(int index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].session->GetIndex() == index) {
            m_entries.removeAt(i);
            return;
        }
    }
}

bool QReconnectManager::FindEntry(int index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const Entry &e : qAsConst(m_entries)) {
        if (e.session->GetIndex() == index)
            return true;
    }
    return false;
}
