// The session side of what the configuration hub asks of the program:
// sessions made in the hub's registry, status records with the device event
// manager, the login state handed to the managers, the export executor
// started and stopped with the login, and the connect pass that gives every
// session its device's address and login and queues it for connection.
#pragma once

#include <config/hubservices.h>

class CPDIManageRegistry;
class QGlobalConfig;

class CHubSessionServices : public IHubServices
{
public:
    // hub: the configuration these services serve; not owned. Its sessions
    // live in its registry (the process-wide one when it names none).
    explicit CHubSessionServices(QGlobalConfig *hub) : m_hub(hub) {}

    int createSession(int deviceType, const QString &deviceKey, qint64 modelId) override;
    void addDeviceStatus(const TySpDeviceInfo &device) override;
    void clearDeviceStatus() override;
    void releaseSessions(const std::function<void(const QString &deviceKey)> &released) override;
    void changeLoginStatus(bool loggedIn) override;
    void startExportExecuter() override;
    void stopExportExecuter() override;
    void connectDeviceSessions() override;

private:
    CPDIManageRegistry *Registry() const;

    QGlobalConfig *m_hub;
};
