// What the configuration hub asks of the session layer, the event and status
// managers, the export executor and the main window. Those subsystems
// implement it; with none set the hub only keeps its caches.
#pragma once

#include <database/records.h>

#include <QString>

#include <functional>

class IHubServices
{
public:
    virtual ~IHubServices() = default;

    // Creates a device session; its index, or -1 when none was created.
    virtual int createSession(int deviceType, const QString &deviceKey, qint64 modelId) = 0;
    virtual void addDeviceStatus(const TySpDeviceInfo &device) = 0;
    virtual void clearDeviceStatus() = 0;
    // Disconnects every session; each device key it held is handed to
    // released so that the hub can clear that device's session id.
    virtual void releaseSessions(const std::function<void(const QString &deviceKey)> &released) = 0;
    // Login state for the status manager and then the event manager.
    virtual void changeLoginStatus(bool loggedIn) = 0;
    virtual void startExportExecuter() = 0;
    virtual void stopExportExecuter() = 0;
    // The main window's pass that connects the sessions of allowed devices.
    virtual void connectDeviceSessions() = 0;
};
