// The activity log "activeLogDatabase.db3" (table tlb_log): who did what to
// the system, the user configuration and the devices, and when.
//
// Any thread queues entries without waiting; a thread of the object's own
// writes them in batches, one transaction per batch, and purges entries older
// than the retention once a day. Entries queued before the database is open
// and its table exists are held, not lost. Every thread that reads or writes
// uses a connection of its own.
#pragma once

#include "dblibrary_p.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace Database {

struct ACTIVE_LOG_ENTRY {
    int seq = 0;
    QDateTime time;  // local
    int category = 0;
    QString user;
    int device_index = -1;
    QString device_name;
    int log_code = -1;
    QString etc;
};

class QActiveLogDatabase : public QThread, public DbFileAccess {
    Q_OBJECT
public:
    enum Category { SystemLog = 0, UserLog = 1, DeviceLog = 2 };
    enum SystemCode {
        SystemStart, SystemClose, SetupChanged, PreferenceChanged, SystemLogin,
        SystemLoginFailed, SystemLogout, SystemLock, SystemUnlock, SystemLockFailed,
        SystemLoginDelayed, SystemFileNarrowed
    };
    enum UserCode {
        UserLogin, UserLogout, UserLoginFailed, SetupDeviceChanged, SetupUserChanged,
        SetupEventChanged, SetupExportSuccess, SetupExportFailed, SetupImportSuccess,
        SetupImportFailed, UserPreferenceChanged, PreferenceSystemChanged,
        PreferenceDeviceChanged, PreferenceDisplayChanged, PreferenceUserChanged,
        PreferenceLogChanged, PreferenceERecordChanged, CustomLayoutAdd, CustomLayoutDelete,
        CustomLayoutModify, LayoutChanged, FavoriteAdd, FavoriteDelete, FavoriteModify,
        FavoriteApply, SmartDiscoveryStart, SmartDiscoveryStop
    };
    enum DeviceCode {
        DeviceConnect, DeviceConnectFailed, DeviceDisconnect, DeviceLogin, DeviceLoginFailed,
        DeviceExportSuccess, DeviceExportFailed, DevicePlaybackControl,
        DeviceEmergencyRecordStart, DeviceEmergencyRecordStop
    };

    // The process-wide object; its thread starts when it is created.
    static QActiveLogDatabase *instance();

    // Binds the database-manager library from the program's folder.
    explicit QActiveLogDatabase(QObject *parent = nullptr);
    // Binds it from libraryFolder instead.
    QActiveLogDatabase(const QString &libraryFolder, QObject *parent);
    // Stops the thread (bounded wait), closes the connection, drops what is
    // still queued.
    ~QActiveLogDatabase() override;

    // Also restarts the process's writer after a stop and readies the queue.
    bool open(const QString &path, const QString &driver, const QString &userName = QString(),
              const QString &password = QString(), const QString &hostName = QString(),
              const QString &connectOptions = QString());
    // Creates tlb_log and its indexes when the table is missing; from then on
    // the writer takes queued entries.
    void createTables();

    void addSystemLog(int logCode, const QString &etc = QString());
    void addUserLog(int logCode, const QString &user, const QString &deviceName = QString(),
                    const QString &etc = QString());
    void addDeviceLog(int logCode, const QString &deviceName, const QString &user = QString(),
                      const QString &etc = QString());
    void enqueue(const ACTIVE_LOG_ENTRY &entry);

    // Retention in months, -1 keeps everything; the next pass purges.
    void setStoragePeriod(int months);
    bool purgeOlderThan(const QDateTime &cutoff);
    // Waits until every queued entry is written. A negative timeout waits
    // without limit, but never while the database is not ready or the
    // writer is not running. True when nothing is left to write.
    bool waitForFlush(int timeoutMs);
    // Sets the stop flag and wakes the thread, which ends at once (or after
    // the batch it is writing).
    void stop();
    // Stops the process-wide log's writer and waits for it; runs when the
    // application object goes.
    static void stopProcessLog();
    // The idle step between two looks at the queue when nothing wakes the
    // thread (510 ms); tests stretch it. Set before start().
    void setIdleStep(std::chrono::milliseconds step) { m_idle = step; }

    // Rows of one category within [start, end], limited to codes unless that
    // list is empty.
    bool queryLogByCodes(const QDateTime &start, const QDateTime &end, int category,
                         const QList<int> &codes, int limit, QList<ACTIVE_LOG_ENTRY> &out);

    // The untranslated name of a code and the translation context of its
    // category ("SystemLog", "UserLog", "DeviceLog"); empty when unknown.
    static QString logCodeName(int category, int logCode);
    static QString logContext(int category);

protected:
    void run() override;

private:
    enum class BatchResult { Written, DatabaseFailed };

    void init(const QString &libraryFolder);
    void addLog(int category, int logCode, const QString &user, const QString &deviceName, const QString &etc);
    void checkReady();
    void purgeIfDue();
    BatchResult writeBatch(std::deque<ACTIVE_LOG_ENTRY> &batch);

    // Pending entries and the writer's state, under m_queueMutex.
    std::mutex m_queueMutex;
    std::condition_variable m_wake;     // writer: work, stop or a flush waiter
    std::condition_variable m_flushed;  // waiters: a pass ended
    std::deque<ACTIVE_LOG_ENTRY> m_queue;
    bool m_writing = false;
    int m_flushWaiters = 0;
    int m_failedAttempts = 0;
    bool m_droppedHeld = false;

    std::atomic<bool> m_stop{false};
    static inline std::atomic<QActiveLogDatabase *> s_processLog{nullptr};  // instance()
    std::atomic<bool> m_ready{false};
    std::chrono::milliseconds m_idle{510};

    std::mutex m_periodMutex;
    int m_storageMonths = -1;
    QDateTime m_lastPurge;
};

} // namespace Database

Q_DECLARE_METATYPE(Database::ACTIVE_LOG_ENTRY)
