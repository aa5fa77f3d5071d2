// Smart Discovery: finds the devices on the LAN, logs in to each with one
// login and turns those that answer into device records ready to register.
// The main window makes the program's one engine at start-up; the device
// tree starts interactive runs, the shell's background thread quiet ones
// that only notice registered devices whose address or ports changed.
#pragma once

#include <devices/deviceinfo.h>
#include <devsearch/devsearch.h>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QRunnable>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>

class IHubDevices;

class QThreadPool;
class QEasyInstall;

using TySpDeviceInfoT = std::shared_ptr<DEVICE_INFO_T>;
using TySpQDeviceInfo = std::shared_ptr<QDeviceInfo>;

// The search library's reports, handed to the engine.
class QEasyInstallSearchCallBack : public IDeviceInfoCallback
{
public:
    explicit QEasyInstallSearchCallBack(QEasyInstall *engine) : m_engine(engine) {}
    void OnNotify(quint32, quint32) override {}
    void OnDeviceInfo(const DEVICE_INFO_T *info) override;

private:
    QEasyInstall *m_engine;
};

// One of the pool's eight checkers: takes found devices off the queue and
// checks them until the run is over or it is stopped.
class QDeviceCheckWorker : public QRunnable
{
public:
    explicit QDeviceCheckWorker(QEasyInstall *engine);
    ~QDeviceCheckWorker() override;
    void run() override;
    void stop() { m_stop.store(true); }

private:
    // The record for one attempt: at the second address or at the IP address.
    _CONNECTION_INFO_T connectionFor(const DEVICE_INFO_T &found, bool secondAddress) const;

    std::atomic<bool> m_stop{false};
    QEasyInstall *m_engine;
};

class QEasyInstall : public QObject
{
    Q_OBJECT

public:
    static constexpr int kWorkers = 8;
    static constexpr int kPollMs = 100;
    static constexpr int kTimerMs = 1000;
    // Login page request of a check.
    static constexpr int kPageTimeoutMs = 10000;
    // A running check ends by the library's default time-out and the page's.
    static constexpr int kCheckBoundMs = DevSearch::kDefaultTimeoutMs + kPageTimeoutMs + 1000;

    explicit QEasyInstall(QObject *parent = nullptr);
    // Waits for the workers at most one check's time-outs.
    ~QEasyInstall() override;

    // Quiet: no timer and no start or stop signals; lasts until stopped.
    void startEasyInstall(bool quiet);
    // -1 (and nothing else) for an interactive run without its timer.
    int stopEasyInstall();

    void setLogin(const QString &loginId, const QString &password);
    void getLogin(QString &loginId, QString &password) const;

    // How long one interactive run lasts.
    void setSearchTime(quint64 ms) { m_searchTimeMs.store(ms); }
    quint64 searchTime() const { return m_searchTimeMs.load(); }
    // Any thread.
    bool isRunning() const { return m_running.load(); }
    bool isQuiet() const { return m_quiet.load(); }
    bool isSearchFinished() const { return m_searchFinished.load(); }

    // One device check; on success *info is a new QDeviceInfo the caller
    // owns, otherwise null with *code saying why (102, 103, 104 or the
    // library's status).
    virtual bool checkDevice(_CONNECTION_INFO_T *connection, quint8 channel, QDeviceInfo **info, int *code,
                     const QString &modelType);

    // On the library's threads, for every found device.
    virtual void onDeviceFound(TySpDeviceInfoT found) = 0;
    // On a worker's thread, for every device that passed the check.
    virtual void makeDeviceInfo(TySpQDeviceInfo info) = 0;

    // Major code in the top byte, the minor code's low byte below it.
    quint32 m_brandCode = 0;

signals:
    void signalFinishDiscovery();
    void signalDiscoveryDevice(TySpDeviceInfo spDeviceInfo);
    void signalGetDeviceInfo(TySpDeviceInfo spDeviceInfo);
    void signalDiscoveryDeviceFailedReason(QString sMac, QString sIP, int nRet);
    void signalEasyInstallStart();
    void signalEasyInstallStop();

protected:
    void timerEvent(QTimerEvent *event) override;
    // Queues a found device unless (MAC, channel) was queued in this run;
    // true when it was queued.
    bool enqueue(const TySpDeviceInfoT &found);
    // Hands a record made on another thread to the engine's thread.
    void adopt(const TySpDeviceInfo &record);
    // Stops the search and the workers and waits for them (at most one
    // check's time-outs); the concrete engine's destructor calls it first.
    void shutDown();

private:
    friend class QDeviceCheckWorker;
    // The next queued device, or null.
    TySpDeviceInfoT takeFront();
    // True when the worker should end: the run is over and the queue is
    // empty; the first to see it emits signalFinishDiscovery.
    bool finishIfDone();
    void removeWorker(QDeviceCheckWorker *worker);
    void stopWorkers();
    void installCallback();

    std::atomic<bool> m_searchFinished{false};
    std::atomic<bool> m_quiet{false};
    // Standard locks: the thread checker sees them (it does not see Qt's).
    std::shared_mutex m_queueLock;
    QList<TySpDeviceInfoT> m_queue;
    QList<QPair<QString, int>> m_seenKeys;
    QThreadPool *m_pool = nullptr;
    std::mutex m_workersMutex;
    QList<QDeviceCheckWorker *> m_workers;
    // Workers not yet destroyed, stopped or not; the destructor waits for
    // them here (the pool's own wait is invisible to the thread checker).
    int m_liveWorkers = 0;
    std::condition_variable m_workersGone;
    std::unique_ptr<QEasyInstallSearchCallBack> m_callback;
    DevSearch *m_search = nullptr;
    std::atomic<quint64> m_searchTimeMs{30000};
    QDateTime m_startTime;
    int m_timerId = -1;
    mutable std::mutex m_loginMutex;
    QString m_loginId;
    QString m_password;
    bool m_finishEmitted = false;
    std::atomic<bool> m_running{false};
};

// The program's engine: provisional records of found devices and complete
// records of checked ones.
class QEasyInstallEx : public QEasyInstall
{
    Q_OBJECT

public:
    // devices: the registered ones a quiet search looks for, and the model list.
    explicit QEasyInstallEx(IHubDevices *devices, QObject *parent = nullptr)
        : QEasyInstall(parent), m_devices(devices)
    {
    }
    ~QEasyInstallEx() override { shutDown(); }

    void onDeviceFound(TySpDeviceInfoT found) override;
    void makeDeviceInfo(TySpQDeviceInfo info) override;

private:
    IHubDevices *m_devices;
};
