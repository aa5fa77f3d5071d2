/*
 * Keeps one shared list of device sessions and hands them out by index. Creating and removing
 * change the list under the spin flag, while building, disconnecting and waiting for a running
 * reconnect happen outside it. Lookups give either a raw pointer, good only while the registry
 * holds the session, or a shared one that outlives removal.
 */
#include "pdimanageregistry.h"
#include "pdimanage.h"
#include "reconnectmanager.h"

#include <common/singleton.h>
#include <config/globalconfig.h>

#include <thread>

class CPDIManageRegistry::SpinGuard
{
public:
    explicit SpinGuard(std::atomic<bool> &flag) : m_flag(flag)
    {
        // The exchange returns the old value, so the loop ends for the one thread that found it
        // false. The flag is not recursive: code holding a guard must not call another method that
        // takes one, such as Find.
        while (m_flag.exchange(true, std::memory_order_acquire))
            std::this_thread::yield();
    }
    ~SpinGuard() { m_flag.store(false, std::memory_order_release); }
    SpinGuard(const SpinGuard &) = delete;
    SpinGuard &operator=(const SpinGuard &) = delete;

private:
    std::atomic<bool> &m_flag;
};

CPDIManageRegistry *CPDIManageRegistry::Instance()
{
    return PDICOMMON::singleton<CPDIManageRegistry>::getInstance();
}

CPDIManageRegistry::~CPDIManageRegistry()
{
    DisconnectAll();
}

CPDIManage *CPDIManageRegistry::Create(int deviceType, const QString &deviceKey, int pdiModelId,
                                       bool cameraEvent)
{
    // Made outside the flag: binding loads the plug-in and calls into it.
    // It takes its index once it is in the list.
    auto session = std::make_shared<CPDIManage>(-1, deviceType, deviceKey, pdiModelId, m_config, cameraEvent);
    SpinGuard guard(m_spin);
    int index = int(m_sessions.size());
    // Remove keeps each index equal to its position, so with sessions 0, 1 and 2 no mismatch is
    // found and the new one gets 3.
    for (int p = 0; p < int(m_sessions.size()); ++p) {
        if (m_sessions[p]->GetIndex() != p) {
            index = p;
            break;
        }
    }
    session->SetIndex(index);
    m_sessions.push_back(session);
    return session.get();
}

void CPDIManageRegistry::Remove(int index)
{
    // Declared outside the block so that the session is not destroyed while the flag is held.
    TySpPDIManage removed;
    {
        SpinGuard guard(m_spin);
        for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
            if ((*it)->GetIndex() == index) {
                removed = *it;
                m_sessions.erase(it);
                break;
            }
        }
        if (!removed)
            return;
        // Taking 1 out of 0, 1, 2 leaves the old 2 at position 1; its session, device record and
        // child records all get 1 before the flag is released.
        for (int p = 0; p < int(m_sessions.size()); ++p) {
            CPDIManage *session = m_sessions[p].get();
            const TySpDeviceInfo device =
                m_config ? m_config->getDeviceInfo(session->GetDeviceKey()) : TySpDeviceInfo();
            if (device) {
                device->SetManageID(p);
                for (const TySpDeviceInfo &child : device->GetChildren())
                    child->SetManageID(p);
            }
            session->SetIndex(p);
        }
    }
    // The reconnect list comes second, so an entry added during the disconnect is dropped too.
    // That call also waits for a reconnect running on another thread, which uses the raw pointer.
    removed->Disconnect();
    QReconnectManager::Instance()->Remove(removed.get());
    // Destroyed here unless a snapshot still holds it.
}

CPDIManage *CPDIManageRegistry::Find(int index)
{
    return FindShared(index).get();
}

TySpPDIManage CPDIManageRegistry::FindShared(int index)
{
    SpinGuard guard(m_spin);
    for (const TySpPDIManage &session : m_sessions) {
        if (session->GetIndex() == index)
            return session;
    }
    return TySpPDIManage();
}

std::vector<TySpPDIManage> CPDIManageRegistry::GetAll()
{
    SpinGuard guard(m_spin);
    return m_sessions;
}

void CPDIManageRegistry::DisconnectAll()
{
    std::vector<TySpPDIManage> sessions;
    {
        SpinGuard guard(m_spin);
        // Lookups find nothing from here on, and a second call has nothing to do. The local list
        // keeps the sessions alive through both loops.
        sessions.swap(m_sessions);
    }
    for (const TySpPDIManage &session : sessions)
        session->Disconnect();
    for (const TySpPDIManage &session : sessions)
        QReconnectManager::Instance()->Remove(session.get());
}
