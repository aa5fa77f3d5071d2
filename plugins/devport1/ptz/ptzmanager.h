// The PTZ command thread: callers queue one item per user action and this
// thread carries them out one by one through the PTZ library, whose calls
// block while it talks to the device.
#pragma once

#include <redavo/qredavo.h>

#include <QSharedPointer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace devport1 {

// One queued command with the connection it was queued for.
struct PtzItem
{
    enum : quint16 { kAction = 0, kPanSpeed = 1, kTiltSpeed = 2 };

    quint16 command = kAction;
    quint16 speed = 0;              // commands 1 and 2
    qint32 parameter = 0;           // second argument of DoPtzControl
    qint32 action = 0;              // an _EnumPtzAction value
    _PTZ_CONNECT_PARAM connection;
};

class CPTZManager : public QThread
{
    Q_OBJECT
public:
    explicit CPTZManager(QObject *parent = nullptr);
    ~CPTZManager() override;

    bool IsRunning() const { return m_running.load(); }
    // Marks the thread running; done once before start().
    void SetRunning();

    // Builds and stores the connection record of the device the next
    // actions are for; its connect-needed byte tells whether it changed.
    void SetConnectParams(const QString &address, quint16 port, const QString &user,
                          const QString &password, const QString &optionText, int protocolNumber);

    // At once on the caller's thread, when running, PTZ capable and the
    // library exists; the last speeds also go to a library made later.
    void SetPanSpeed(int speed);
    void SetTiltSpeed(int speed);

    // Queues an action for the stored connection. False, with nothing
    // queued, when the thread does not run or the device is not PTZ capable.
    bool QueueAction(int action, int parameter);
    // SetConnectParams and QueueAction in one step, so that an action queued
    // from one thread cannot take another thread's device.
    bool QueueActionFor(const QString &address, quint16 port, const QString &user,
                        const QString &password, const QString &optionText, int protocolNumber,
                        int action, int parameter);

    // Append an item; false, with nothing queued, once the thread has stopped.
    bool AddQueuePtzItem(quint16 command, quint16 speed, const _PTZ_CONNECT_PARAM &connection);
    bool AddQueuePtzItem(quint16 command, int action, int parameter, const _PTZ_CONNECT_PARAM &connection);

    // Ends the thread (an action waiting for the device is cut short), drops
    // the queue and deletes the library; the manager then refuses new items.
    void Stop();

    // The record a fresh manager holds and the one SetConnectParams builds.
    static _PTZ_CONNECT_PARAM DefaultConnectParams();
    static _PTZ_CONNECT_PARAM BuildConnectParams(const QString &address, quint16 port, const QString &user,
                                                 const QString &password, const QString &optionText,
                                                 int protocolNumber);
    // Whether two records name the same device with the same login.
    static bool SameDevice(const _PTZ_CONNECT_PARAM &a, const _PTZ_CONNECT_PARAM &b);

    // A copy of the stored record and the number of items waiting (for
    // tests and diagnostics).
    _PTZ_CONNECT_PARAM ConnectParams() const;
    int QueuedCount() const;

protected:
    void run() override;

private:
    void StoreConnectParams(const QString &address, quint16 port, const QString &user,
                            const QString &password, const QString &optionText, int protocolNumber);
    bool QueueStoredAction(int action, int parameter);
    bool Append(const QSharedPointer<PtzItem> &item);
    void Perform(const PtzItem &item);
    void ApplySpeed(std::atomic<int> &kept, int speed, void (QREDAvo::*apply)(int));

    std::atomic<bool> m_running{false};
    std::atomic<int> m_panSpeed{0};
    std::atomic<int> m_tiltSpeed{0};

    // Standard locks rather than QMutex, so the thread checker sees them.
    // Guards the stored connection record (written from host threads).
    mutable std::mutex m_connMutex;
    _PTZ_CONNECT_PARAM m_connection;

    // Guards the library pointer against the speed calls of other threads.
    std::mutex m_libMutex;
    QREDAvo *m_library = nullptr;

    mutable std::mutex m_queueMutex;
    std::condition_variable m_queueWake;
    bool m_stopped = false;         // under m_queueMutex
    std::deque<QSharedPointer<PtzItem>> m_queue;
};

} // namespace devport1
