// The LAN discovery library's process-wide object. The program reaches it
// only through DevSearchsingleton<DevSearch>; the program's shut-down drops
// it.
//
// Search: WS-Discovery Probe / ProbeMatches over UDP, probed again every
// second while a search runs. Channel 1 ("Onvif Device") asks for ONVIF
// network video transmitters and builds its record from the match alone;
// channels 0 ("IP Device") and 2 ("IP Device v2") ask for types of our own
// whose matches carry the record's fields. Every found device is reported
// through the callback on the channel's own thread: kind 1 the first time,
// kind 2 for every later probe round it answers. No login goes out while
// searching.
//
// Requests are unicast HTTP to one device: channel 1 the ONVIF device
// service (WS-Security UsernameToken), channels 0 and 2 a key=value CGI set
// with HTTP authentication (Basic only after a Basic challenge, Digest).
#pragma once

#include "deviceinfot.h"
#include "devsearchtransport.h"
#include "qdeviceinfo.h"

#include <common/httprequest.h>

#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <mutex>

// Statuses of GetDeviceInfo.
enum _RT_DEVICEINFO : int {
    RT_DEVICEINFO_OK = 0,
    RT_DEVICEINFO_NO_CONNECTION = 102,
    RT_DEVICEINFO_LOGIN_REFUSED = 103,
    RT_DEVICEINFO_MODEL_UNSUPPORTED = 107,
    RT_DEVICEINFO_FAILED = 109,          // an unreadable or unexpected answer
};

// Search channels.
enum : quint16 {
    DEVSEARCH_CHANNEL_IP = 0,
    DEVSEARCH_CHANNEL_ONVIF = 1,
    DEVSEARCH_CHANNEL_IP_V2 = 2,
    DEVSEARCH_CHANNEL_COUNT = 3,
};

class IDeviceInfoCallback
{
public:
    virtual ~IDeviceInfoCallback() = default;
    // Not used by this library.
    virtual void OnNotify(quint32 value1, quint32 value2) = 0;
    // A found device, on the search's own thread; copy the record before
    // returning.
    virtual void OnDeviceInfo(const DEVICE_INFO_T *info) = 0;
};

class DevSearchChannel;

class DevSearch : public QObject
{
    Q_OBJECT

public:
    // Default request time-out when a caller passes 0.
    static constexpr int kDefaultTimeoutMs = 5000;

    explicit DevSearch(QObject *parent = nullptr);
    // Stops every search; no callback comes after it has returned.
    ~DevSearch() override;

    // Where searches probe (group, port, sending interface, unicast targets).
    // Takes effect at the next StartSearch.
    void SetTransport(const DevSearchTransport &transport);
    DevSearchTransport Transport() const;

    // One callback for all channels; null stops the reports.
    void SetDeviceCallback(IDeviceInfoCallback *callback);
    // True while a search of any channel runs.
    bool IsStartSearch() const;
    // Searches one channel for timeoutMs; a search already running on it is
    // stopped first. The login is not used: no login goes out while
    // searching. False for an unknown channel or when no socket can be made.
    bool StartSearch(quint16 channel, quint64 timeoutMs, int unused, bool unused2, const QString &loginId,
                     const QString &password, quint32 brandCode);
    // Stops one channel (all with no argument); no callback of it comes
    // after the call has returned (unless called from that callback).
    void StopSearch(quint16 channel);
    void StopSearch();

    // Asks one device for its information; a new QDeviceInfo the caller
    // deletes, or null with status set. timeoutMs 0: kDefaultTimeoutMs.
    QDeviceInfo *GetDeviceInfo(_CONNECTION_INFO_T *connection, quint16 channel, int timeoutMs, _RT_DEVICEINFO &status);

    bool RequestAssignIp(_CONNECTION_INFO_T connection, const QString &address, const QString &subnetMask,
                         const QString &gateway, quint16 channel);
    bool RequestReboot(_CONNECTION_INFO_T connection, quint16 channel);
    // Resets the settings but keeps the network ones (soft default).
    bool RequestReset(_CONNECTION_INFO_T connection, quint16 channel);
    // Every setting back to the factory's (hard default).
    bool RequestFactoryDefault(_CONNECTION_INFO_T connection, quint16 channel);

    // Registers "DEVICE_INFO_T" and "QDeviceInfo" with Qt's meta types
    // (done by the constructor too).
    static void RegisterMetaTypes();

private:
    friend class DevSearchChannel;
    // Hands a found device to the callback, under the callback's lock so
    // that SetDeviceCallback waits for a report in progress.
    void report(const DEVICE_INFO_T &info);

    mutable std::mutex m_mutex;
    DevSearchTransport m_transport;
    std::recursive_mutex m_callbackMutex;
    IDeviceInfoCallback *m_callback = nullptr;
    std::array<std::unique_ptr<DevSearchChannel>, DEVSEARCH_CHANNEL_COUNT> m_channels;
};

template <class T>
class DevSearchsingleton
{
public:
    // Made on first use (no parent); the same object afterwards.
    static T *getInstance()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (!s_single)
            s_single = std::make_shared<T>();
        return s_single.get();
    }
    // Drops the object (deleted with its last reference); nothing when none.
    static void ReleaseInstance()
    {
        std::shared_ptr<T> released;
        {
            std::lock_guard<std::mutex> lock(s_mutex);
            released.swap(s_single);
        }
    }
    static bool HasInstance()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        return bool(s_single);
    }

private:
    static inline std::shared_ptr<T> s_single;
    static inline std::mutex s_mutex;
};
