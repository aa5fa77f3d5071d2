// The session managers of one configuration, in index order: the hub
// creates one per registered device and writes its index into the device
// record and its channel records, and everything else finds the session by
// that index. The process-wide registry serves the live configuration; the
// setup window makes one of its own for its working copy.
//
// An atomic spin flag guards the list. It is never held across a call into
// a plug-in: a session is made before it joins the list, and leaves the list
// before it is disconnected.
#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class CPDIManage;
class QGlobalConfig;

using TySpPDIManage = std::shared_ptr<CPDIManage>;

class CPDIManageRegistry
{
public:
    static CPDIManageRegistry *Instance();

    CPDIManageRegistry() = default;
    ~CPDIManageRegistry();
    CPDIManageRegistry(const CPDIManageRegistry &) = delete;
    CPDIManageRegistry &operator=(const CPDIManageRegistry &) = delete;

    // The hub every new session is given; not owned.
    void SetConfig(QGlobalConfig *config) { m_config = config; }
    QGlobalConfig *GetConfig() const { return m_config; }

    // A new session under the lowest free index; the registry keeps it.
    CPDIManage *Create(int deviceType, const QString &deviceKey, int pdiModelId, bool cameraEvent);
    // Disconnects and drops the session of that index; the sessions after it
    // and their device records move down one index.
    void Remove(int index);
    // Valid only while the session is registered: other threads than the
    // GUI thread use FindShared or GetAll.
    CPDIManage *Find(int index);
    TySpPDIManage FindShared(int index);
    // A snapshot that keeps the sessions alive while the caller walks it.
    std::vector<TySpPDIManage> GetAll();
    // Disconnects every session and empties the registry.
    void DisconnectAll();

private:
    class SpinGuard;

    std::vector<TySpPDIManage> m_sessions;
    std::atomic<bool> m_spin{false};
    QGlobalConfig *m_config = nullptr;
};
