// The base of a device session: the four plug-in adapters of one device and
// the connection values last given to Connect. Its virtual operations are
// defaults without effect that the session manager overrides.
#pragma once

#include "pdiexportadapter.h"
#include "pdiliveadapter.h"
#include "pdisearchadapter.h"
#include "pdisetupadapter.h"

#include <devices/deviceinfo.h>

#include <QString>
#include <atomic>
#include <mutex>
#include <shared_mutex>

class CPDIBase
{
public:
    CPDIBase(int index, int deviceType, const QString &deviceKey);
    virtual ~CPDIBase();
    CPDIBase(const CPDIBase &) = delete;
    CPDIBase &operator=(const CPDIBase &) = delete;

    virtual bool Connect(const QString &address, int port, int webPort, const QString &user,
                         const QString &password, int option, bool flag);
    virtual void Disconnect() {}
    virtual bool Reconnect() { return false; }
    virtual bool IsConnected() { return m_connected.load(); }
    virtual void CloseAllStreams() {}
    virtual bool DoPTZCommand(const QString &xml) { return false; }
    virtual bool DoManualTrigger(int triggerNumber, int value) { return false; }
    virtual void ClearStreams() {}
    virtual void GetChannelStatus() {}
    virtual bool SetStreamType(int type) { return false; }
    virtual void SetEventChannel(TySpDeviceInfo device) {}
    virtual bool IsSupportDdvrls() { return false; }
    virtual void SetSupportDdvrls(bool on, QString server, QString id, QString protocol) {}

    // The registry's index of this session; renumbered when a session before it goes.
    int GetIndex() const { return m_index.load(); }
    void SetIndex(int index) { m_index.store(index); }
    QString GetDeviceKey() const { return m_deviceKey; }
    int GetDeviceType() const { return m_deviceType; }

    CPDILiveAdapter &GetLiveAdapter() { return m_live; }
    CPDISearchAdapter &GetSearchAdapter() { return m_search; }
    CPDIExportAdapter &GetExportAdapter() { return m_export; }
    CPDISetupAdapter &GetSetupAdapter() { return m_setup; }

protected:
    struct ConnectionValues
    {
        QString address;
        int port = 0;
        int webPort = 0;
        QString user;
        QString password;  // clear text, in memory only
    };
    // The stored values, read under the connection lock.
    ConnectionValues GetConnectionValues() const;
    void StoreConnectionValues(const ConnectionValues &values);

    std::atomic<int> m_index;
    mutable std::shared_mutex m_connectionLock;
    ConnectionValues m_connection;
    std::atomic<bool> m_connected{false};
    std::mutex m_notifyMutex;
    int m_connectOption = -1;
    bool m_connectFlag = false;
    const int m_deviceType;
    const QString m_deviceKey;
    CPDILiveAdapter m_live;
    CPDISearchAdapter m_search;
    CPDIExportAdapter m_export;
    CPDISetupAdapter m_setup;
};
