/*
 * Carries out the hub's requests by passing them on to the session registry and the process-wide
 * managers. Login work ends in connectDeviceSessions, which fills in each session's address and
 * queues it with the reconnect manager, whose step the status manager's worker then runs.
 * releaseSessions goes the other way and empties that queue before it disconnects the sessions.
 * The class keeps no state besides the hub pointer, which may be null.
 */
#include "hubsessionservices.h"
#include "deviceeventmanager.h"
#include "devicestatusmanager.h"
#include "pdimanage.h"
#include "pdimanageregistry.h"
#include "reconnectmanager.h"

#include <common/singleton.h>
#include <config/globalconfig.h>
#include <media/exportexecuter.h>

CPDIManageRegistry *CHubSessionServices::Registry() const
{
    CPDIManageRegistry *registry = m_hub ? m_hub->getPDIManageRegistry() : nullptr;
    return registry ? registry : CPDIManageRegistry::Instance();
}

int CHubSessionServices::createSession(int deviceType, const QString &deviceKey, qint64 modelId)
{
    // Sessions the hub makes ask their devices for events.
    CPDIManage *session = Registry()->Create(deviceType, deviceKey, int(modelId), true);
    // Callers get the session's index, or -1 when the registry made none.
    return session ? session->GetIndex() : -1;
}

void CHubSessionServices::addDeviceStatus(const TySpDeviceInfo &device)
{
    QDeviceEventManager::instance()->AddDeviceStatus(device);
}

void CHubSessionServices::clearDeviceStatus()
{
    QDeviceEventManager::instance()->ClearDeviceStatus();
}

void CHubSessionServices::releaseSessions(const std::function<void(const QString &)> &released)
{
    QReconnectManager *reconnect = QReconnectManager::Instance();
    // The queue holds plain session pointers, so reconnecting is switched off and the queue
    // emptied before the first session is disconnected. It is switched on again only after the
    // last one, or a later login could not reconnect.
    reconnect->SetEnabled(false);
    reconnect->Clear();
    CPDIManageRegistry *registry = Registry();
    for (const TySpPDIManage &session : registry->GetAll()) {
        session->Disconnect();
        if (released)
            released(session->GetDeviceKey());
    }
    registry->DisconnectAll();
    reconnect->SetEnabled(true);
}

void CHubSessionServices::changeLoginStatus(bool loggedIn)
{
    // On logout this call returns only once no session is being updated, so the event manager is
    // told after that.
    QDeviceStatusManager::instance()->slotChangeLogginStatus(loggedIn);
    QDeviceEventManager::instance()->slotChangeLogginStatus(loggedIn);
}

void CHubSessionServices::startExportExecuter()
{
    PDICOMMON::singleton<CExportExecuter>::getInstance()->Start();
}

void CHubSessionServices::stopExportExecuter()
{
    PDICOMMON::singleton<CExportExecuter>::getInstance()->Stop();
}

void CHubSessionServices::connectDeviceSessions()
{
    if (!m_hub)
        return;
    CPDIManageRegistry *registry = Registry();
    QReconnectManager *reconnect = QReconnectManager::Instance();
    for (const TySpDeviceInfo &device : m_hub->getDeviceList(false)) {
        device->ParsePtzOptions();
        const int type = device->GetDeviceType();
        if (!DEVICE_INFO::IsCameraType(type) && !DEVICE_INFO::IsRecorderType(type))
            continue;
        const TySpPDIManage session = registry->FindShared(device->GetManageID());
        // A session that is already connected keeps its connection and its login data; only the
        // others are queued.
        if (!session || session->IsConnected())
            continue;
        // The stream port is the session's port and the web server port its
        // second one, as the plug-ins read them.
        session->SetConnectionInfo(device->GetAddress(), device->GetStreamPort(),
                                   device->GetWebserverPort(), device->GetID(), device->GetPassword());
        reconnect->Add({session.get(), reconnect->Now()});
    }
    // Asked for once after the loop, so that a single wake-up serves all the sessions queued
    // above.
    QDeviceStatusManager::instance()->RequestReconnect();
}
