// Keeps the connection state of every registered device up to date without
// blocking the windows. Its thread wakes every second; every 5 s it asks
// each session of the registry whether its device is connected, writes the
// answer into the device record and its status record, refreshes the
// channel names and channel status of connected devices, and tells the
// panels to refresh once the user's status interval has passed. On the same
// tick it runs the reconnect manager's step. Nothing runs while nobody is
// logged in, and logging out pauses it.
#pragma once

#include "servicethread.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <thread>

class ISessionShell;
class QGlobalConfig;

class QDeviceStatusManager : public QObject, public CServiceThread<qint64>
{
    Q_OBJECT

public:
    static constexpr qint64 kStatusIntervalSeconds = 5;
    static constexpr qint64 kReconnectTickMs = 3500;
    static constexpr int kLoopMs = 1000;
    static constexpr int kSessionPauseMs = 5;
    static constexpr int kSetupApplyPauseMs = 1000;

    static QDeviceStatusManager *instance();

    // Starts the worker thread.
    QDeviceStatusManager();
    ~QDeviceStatusManager() override;

    // SetConfig: the hub (login, preferences, devices, its session
    // registry); SetShell: the main window; SetClock: the worker's clock in
    // milliseconds since 1970, the wall clock unless replaced.

    // One status pass at now; first runs it even while paused.
    void StatusPass(qint64 nowMs, bool first);
    // Runs the reconnect step when the last one is more than 3.5 s ago, or
    // when one was asked for and not run yet.
    void ReconnectTick(qint64 nowMs);
    // Wakes the worker for a reconnect step now: the sessions a
    // configuration load lists connect at once, not at the next tick. A
    // step held back by a running setup apply runs when it has ended.
    void RequestReconnect();
    // Ends the worker loop (flag true) and waits for the thread.
    void Stop(bool flag);
    // Runs the worker again after Stop(true): for a window started after
    // one that ended in the same process.
    void Start();

signals:
    void finished();
    void signalNeedStatusUpdate(bool bFirst);

public slots:
    void process();
    // Logout waits until no session is being updated, then pauses; login resumes.
    void slotChangeLogginStatus(bool bLogin);
    void slotPreferenceChange() {}

private:
    bool IsPaused();
    bool IsStopping();
    // Sleeps up to ms; false when the manager is stopping.
    bool Pause(int ms);
    bool IsLoggedIn();
    void UpdateSession(class CPDIManage *session);

    qint64 m_lastPass = 0;
    qint64 m_lastSignal = 0;
    qint64 m_lastReconnect = 0;
    std::mutex m_passMutex;
    std::mutex m_reconnectMutex;
    std::shared_mutex m_pauseLock;
    bool m_paused = false;
    bool m_stop = false;

    std::mutex m_busyMutex;
    std::condition_variable m_busyDone;
    bool m_busy = false;

    std::mutex m_sleepMutex;
    std::condition_variable m_wake;
    // Under the sleep mutex: the wake-ups asked for, and those a sleep has
    // ended for.
    quint64 m_wakeups = 0;
    quint64 m_seenWakeups = 0;
    std::atomic<bool> m_reconnectAsked{false};
};
