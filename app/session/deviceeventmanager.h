// The engine that turns device events into actions. Sessions queue events
// from the plug-ins' threads; the manager's own thread, while a user is
// logged in, matches each against the event policies through the hub,
// checks each policy's weekly schedule and carries its action out, mostly
// by signals the main window handles, then lists the event and announces it
// through the hub and the device record. Beside the queue it keeps the last
// occurrence of each event type per device and the status record of every
// registered device.
#pragma once

#include "servicethread.h"

#include <database/eventpolicy.h>
#include <devices/devicestatus.h>

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

class ISessionShell;
class QGlobalConfig;

// The device event types of the plug-ins' event notifications.
enum DeviceEventType : int {
    kEventConnectionLost = 0,
    kEventMotion = 2,
    kEventVideoLoss = 3,
    kEventDisconnect = 5,
    kEventAlarm = 6,
    kEventTrigger = 7,
    kEventAudio = 9,
    kEventHdd = 11,
    kEventVaMetadata = 14,
    kEventVaMotion = 15,
    kEventVaLine = 16,
    kEventVaField = 17,
    kEventVaAbsent = 18,
    kEventVaLoitering = 19,
    kEventTampering = 20,
    kEventVaHumanDetect = 21,
    kEventVaIntrusion = 22,
    kEventFlame = 23,
};

// A device event as the windows receive it.
struct NOTIFY_DEVICE_EVENT
{
    QDateTime time = QDateTime::currentDateTime();
    int type = 0;
    QString device;  // the device key
    int value = 0;
    QString text;
    int number = -1;
    QStringList policyKeys;  // run-time keys of the policies that fired
};
typedef NOTIFY_DEVICE_EVENT *PNOTIFY_DEVICE_EVENT;
Q_DECLARE_METATYPE(NOTIFY_DEVICE_EVENT)
Q_DECLARE_METATYPE(PNOTIFY_DEVICE_EVENT)

// One queued device event.
struct QUEUED_DEVICE_EVENT
{
    static constexpr int kPayloadBytes = 144;

    int type = 0;
    QString deviceKey;  // of the device or channel record that raised it
    DEVSTATUS_TIME time;
    // The first words of the plug-in's event data; the first is the event
    // number (alarm input, relay, line or field).
    std::int32_t payload[kPayloadBytes / 4] = {};
    QString text;
};

class QDeviceEventManager : public QObject, public CServiceThread<QDateTime>
{
    Q_OBJECT

public:
    static constexpr int kDefaultRecentWindowMs = 3000;
    static constexpr int kCycleMs = 100;
    // Events kept while nobody is logged in; the oldest go first.
    static constexpr int kMaxQueuedEvents = 1000;

    static QDeviceEventManager *instance();

    // Starts the worker thread.
    QDeviceEventManager();
    ~QDeviceEventManager() override;

    // SetConfig: the hub (policies, devices, login); SetShell: the main
    // window; SetClock: the local time schedules are read at, the wall
    // clock unless replaced.

    // Queues an event of the types 2 to 23 that the engine handles; time
    // null means now. payload holds at least 32 bytes.
    void PushEvent(int type, const QString &deviceKey, const DEVSTATUS_TIME *time,
                   const void *payload);
    void SetRecentEvent(const QString &deviceKey, int type, const DEVSTATUS_TIME *time, int value,
                        int value2 = 0);
    // The OR of the event types of the device seen less than the recent
    // window before time (every type when time is null); 0 for none.
    int GetRecentEventMask(const QString &deviceKey, const DEVSTATUS_TIME *time);
    void SetRecentWindow(int seconds);
    int GetRecentWindow();
    // The display's event alert time: how long a device's events count as current.
    void setEventAlertTime(int seconds) { SetRecentWindow(seconds); }

    TySpDevStatus AddDeviceStatus(const TySpDeviceInfo &device);
    bool FindDeviceStatus(const QString &deviceKey, TySpDevStatus &status);
    // Replaces the entry only when the key has one.
    bool UpdateDeviceStatus(const QString &deviceKey, const TySpDevStatus &status);
    void ClearDeviceStatus();
    // Drops the device's queued events, then waits while the worker handles one.
    void RemoveDeviceEvents(const QString &deviceKey);
    int GetQueuedEventCount();

    // Ends the worker loop (flag true) and waits for the thread.
    void Stop(bool flag);
    // Runs the worker again after Stop(true): for a window started after
    // one that ended in the same process.
    void Start();

signals:
    void finished();
    void signalNewDeviceEvent(NOTIFY_DEVICE_EVENT event);
    void signalNewDeviceEventList(QList<NOTIFY_DEVICE_EVENT> &events);
    void signalPlaySound(QString sSoundFilePath);
    void signalShowEventPopupWindow(TySpDeviceInfo spDeviceInfo, int nScreenIndex, int nDwellTime);
    void signalShowEventPopupDisconnectMessage(TySpDeviceInfo spDeviceInfo);
    void signalShowEventPopupVideolossMessage(TySpDeviceInfo spDeviceInfo);
    void signalShowEventPopupHddErrorMessage(TySpDeviceInfo spDeviceInfo);
    void signalShowEventPopupTamperErrorMessage(TySpDeviceInfo spDeviceInfo);
    void signalShowEventPopupFlameDetectMessage(TySpDeviceInfo spDeviceInfo);
    void signalDoManualTrigger(TySpDeviceInfo spDeviceInfo, TySpEventPolicy spEventPolicy);
    void signalDoPTZ(TySpDeviceInfo spDeviceInfo, TySpEventPolicy spEventPolicy);
    void signalViewEventChannel(int eClassifcation, NOTIFY_DEVICE_EVENT NotifyEvent);

public slots:
    void process();
    void slotChangeLogginStatus(bool bLogin);

private:
    struct RecentEntry
    {
        int value = 0;
        DEVSTATUS_TIME time;
        int value2 = 0;
    };
    using TySpQueuedEvent = std::shared_ptr<QUEUED_DEVICE_EVENT>;

    // Runs the policies that match (device, code, number); the keys of those that fired.
    QStringList EvaluatePolicies(const TySpDeviceInfo &device, int code, int number);
    void Act(const TySpEventPolicy &policy, const TySpDeviceInfo &device, int panelCount);
    void EmergencyRecord(const TySpEventPolicy &policy);
    // On the GUI thread: starts the target's recording unless one runs, and
    // marks it when it starts.
    void StartEmergencyRecord(const TySpDeviceInfo &target);
    void HandleEvent(const QUEUED_DEVICE_EVENT &event);
    QDateTime LocalNow();
    void SetCurrentDevice(const QString &deviceKey);

    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    bool m_woken = false;

    std::shared_mutex m_queueLock;
    std::condition_variable_any m_currentDone;
    QList<TySpQueuedEvent> m_queue;
    QString m_currentDevice;
    bool m_overflowWarned = false;

    std::shared_mutex m_recentLock;
    QMap<QString, QMap<int, RecentEntry>> m_recent;
    std::mutex m_windowMutex;
    int m_recentWindowMs = kDefaultRecentWindowMs;

    std::shared_mutex m_statusLock;
    QMap<QString, TySpDevStatus> m_status;

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
};
