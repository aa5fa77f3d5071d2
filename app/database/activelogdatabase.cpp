/*
 * Queues activity log entries in memory and writes them to the table tlb_log from a thread of its
 * own, so that adding an entry does not wait for the database. enqueue stamps and queues an entry,
 * run takes the whole queue at once, and writeBatch commits it in one transaction. m_queueMutex
 * guards the queue and the writer's state; m_wake calls the writer, and m_flushed tells
 * waitForFlush that a pass has ended. Entries are held until checkReady finds the table. The
 * writer also purges old rows, once a day.
 */
#include "activelogdatabase.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSqlError>

#include <chrono>
#include <database/databaselog.h>

namespace Database {

namespace {

const QString kLogConnection = QStringLiteral("activeLogDatabase");

// writeBatch binds these seven values by position, 0 to 6, so a change of order here has to be
// made there too. seq is left out because SQLite numbers the rows itself.
const QString kInsertLog = QStringLiteral(
    "INSERT INTO tlb_log ( dt, category, user, device_idx, device_name, log, etc) VALUES ( :dt, "
    ":category, :user, :device_idx, :device_name, :log, :etc )");

// The writer idles this long between passes when there is nothing to write.
// A queue this long wakes the idle writer at once.
constexpr size_t kWakeBatch = 1000;
// Entries held while the database is not ready; beyond this the oldest go.
constexpr size_t kHeldLimit = 100000;
// A batch that the database refuses as a whole is tried this often.
constexpr int kMaxAttempts = 3;

// Names of the codes, by category; the log panel translates them under the
// category's context.
const char *const kSystemNames[] = {
    "SYSTEM START", "SYSTEM CLOSE", "SETUP CHANGED", "PREFERENCE CHANGED", "SYSTEM LOGIN",
    "SYSTEM LOGIN FAILED", "SYSTEM LOGOUT", "SYSTEM LOCK", "SYSTEM UNLOCK", "SYSTEM LOCK FAILED",
    "SYSTEM LOGIN DELAYED", "FILE RIGHTS NARROWED"};
// A code is the position in its table: user code 2 is "USER LOGIN FAILED". The database stores the
// bare number, so a name inserted in the middle would rename rows already written; new names
// belong at the end.
const char *const kUserNames[] = {
    "USER LOGIN", "USER LOGOUT", "USER LOGIN FAILED", "SETUP DEVICE CHANGED",
    "SETUP USER CHANGED", "SETUP EVENT CHANGED", "SETUP EXPORT SUCCESS", "SETUP EXPORT FAILED",
    "SETUP IMPORT SUCCESS", "SETUP IMPORT FAILED", "PREFERENCE CHANGED",
    "PREFERENCE SYSTEM CHANGED", "PREFERENCE DEVICE CHANGED", "PREFERENCE DISPLAY CHANGED",
    "PREFERENCE USER CHANGED", "PREFERENCE LOG CHANGED", "PREFERENCE ERECORD CHANGED",
    "CUSTOM LAYOUT ADD", "CUSTOM LAYOUT DELETE", "CUSTOM LAYOUT MODIFY", "LAYOUT CHANGED",
    "FAVORITE ADD", "FAVORITE DELETE", "FAVORITE MODIFY", "FAVORITE APPLY",
    "SMART DISCOVERY START", "SMART DISCOVERY STOP"};
const char *const kDeviceNames[] = {
    "DEVICE CONNECT", "DEVICE CONNECT FAILED", "DEVICE DISCONNECT", "DEVICE LOGIN",
    "DEVICE LOGIN FAILED", "DEVICE EXPORT SUCCESS", "DEVICE EXPORT FAILED",
    "DEVICE PLAYBACK CONTROL", "DEVICE EMERGENCY RECORD START", "DEVICE EMERGENCY RECORD STOP"};

// Errors that belong to one row (a constraint, a trigger, a value the column
// refuses) rather than to the database as a whole.
bool isRowError(const QSqlError &e)
{
    bool ok = false;
    // SQLite may report an extended code, which carries the primary one in its low byte: 2067, a
    // broken unique constraint, is 8 * 256 + 19 and becomes 19. A code that is not a number leaves
    // ok false and counts as a failure of the database.
    const int code = e.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == 19 /* constraint */ || code == 20 /* mismatch */ ||
                  code == 18 /* too big */ || code == 25 /* range */);
}

} // namespace

QActiveLogDatabase *QActiveLogDatabase::instance()
{
    // Made, and its writer thread started, on first use; kept for the life
    // of the process.
    static QActiveLogDatabase *const log = [] {
        auto *l = new QActiveLogDatabase(nullptr);
        l->start(QThread::InheritPriority);
        // Lets open tell the process-wide log, which it restarts and stops at exit, from other
        // instances.
        s_processLog = l;
        return l;
    }();
    return log;
}

void QActiveLogDatabase::stopProcessLog()
{
    QActiveLogDatabase *log = s_processLog.load();
    log->stop();
    if (!log->wait(30000))
        qCWarning(lcDatabase, "Activity log: the writer did not stop within 30 s");
}

QActiveLogDatabase::QActiveLogDatabase(QObject *parent) : QThread(parent)
{
    init(QCoreApplication::applicationDirPath());
}

QActiveLogDatabase::QActiveLogDatabase(const QString &libraryFolder, QObject *parent)
    : QThread(parent)
{
    init(libraryFolder);
}

void QActiveLogDatabase::init(const QString &libraryFolder)
{
    // Needed before an entry can travel between threads as the argument of a queued signal.
    qRegisterMetaType<ACTIVE_LOG_ENTRY>("ACTIVE_LOG_ENTRY");
    m_db.bind(libraryFolder, kLogConnection);
}

QActiveLogDatabase::~QActiveLogDatabase()
{
    // The writer uses the members of this object, and a QThread must not be destroyed while it
    // runs, so it is told to stop before anything goes.
    stop();
    // The writer leaves within one idle step or one busy wait of SQLite.
    wait(30000);
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queue.clear();
}

bool QActiveLogDatabase::open(const QString &path, const QString &driver, const QString &userName,
                              const QString &password, const QString &hostName,
                              const QString &connectOptions)
{
    // From here on entries are held, until checkReady finds the table in the newly opened
    // database; after a failed open they go on being held.
    m_ready = false;
    // The process's writer ends with the window that stopped it; a window
    // started after it in the same process logs again.
    if (this == s_processLog && m_stop) {
        // start does nothing on a thread that is still running, so the old writer has to be gone
        // first. m_stop is cleared only after that, or the old writer could miss the request to
        // end.
        wait(30000);
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            m_stop = false;
        }
        start(QThread::InheritPriority);
    }
    const bool ok = DbFileAccess::open(path, driver, userName, password, hostName, connectOptions);
    // The process-wide writer must be gone before Qt SQL drops its
    // connections when the application object goes, since a batch still
    // uses them. Clean-ups run last added first, and Qt SQL adds its own
    // with the first connection: add ours after it.
    static std::once_flag stopAtExit;
    // open can run again in the same process; the clean-up must be registered only once.
    if (ok && this == s_processLog)
        std::call_once(stopAtExit, [] { qAddPostRoutine(&QActiveLogDatabase::stopProcessLog); });
    if (ok)
        checkReady();
    return ok;
}

void QActiveLogDatabase::createTables()
{
    if (!m_db.hasManager())
        return;
    if (!tableNames().contains(QLatin1String("tlb_log"))) {
        m_db.define(QStringLiteral(
            "CREATE TABLE tlb_log ( seq INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, dt INT, "
            "category TEXT, user TEXT, device_idx INT, device_name TEXT,log INT, etc TEXT);"));
        // This index serves the purge, which filters on dt alone; the next one serves
        // queryLogByCodes, which asks for one category and a range of dt.
        m_db.define(QStringLiteral("CREATE INDEX idx_log_dt ON tlb_log (dt);"));
        m_db.define(QStringLiteral("CREATE INDEX idx_log_category_dt ON tlb_log (category, dt);"));
    }
    // Looks for the table afresh instead of relying on the calls above, and so also covers a table
    // that was there before.
    checkReady();
}

void QActiveLogDatabase::checkReady()
{
    // Asked before the lock is taken, so that adding entries does not wait for this query.
    const bool ready = tableNames().contains(QLatin1String("tlb_log"));
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_ready = ready;
    }
    // The writer's wait ends early only for kWakeBatch entries or a waiting flush; fewer held
    // entries go out when its idle time is over.
    if (ready)
        m_wake.notify_all();
}

void QActiveLogDatabase::addLog(int category, int logCode, const QString &user, const QString &deviceName,
                                const QString &etc)
{
    ACTIVE_LOG_ENTRY e;
    e.category = category;
    e.log_code = logCode;
    e.user = user;
    e.device_name = deviceName;
    e.etc = etc;
    enqueue(e);
}

void QActiveLogDatabase::addSystemLog(int logCode, const QString &etc)
{
    addLog(SystemLog, logCode, QString(), QString(), etc);
}

void QActiveLogDatabase::addUserLog(int logCode, const QString &user, const QString &deviceName,
                                    const QString &etc)
{
    addLog(UserLog, logCode, user, deviceName, etc);
}

// Takes the device name before the user, the reverse of addUserLog. Both are strings, so a call
// with the two swapped still compiles.
void QActiveLogDatabase::addDeviceLog(int logCode, const QString &deviceName,
                                      const QString &user, const QString &etc)
{
    addLog(DeviceLog, logCode, user, deviceName, etc);
}

void QActiveLogDatabase::enqueue(const ACTIVE_LOG_ENTRY &entry)
{
    ACTIVE_LOG_ENTRY e = entry;
    // Stamped when queued, not when written, so an entry that is held or tried again keeps the
    // time it was logged.
    if (!e.time.isValid())
        e.time = QDateTime::currentDateTime();
    bool wake = false;
    bool dropped = false;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // The limit counts only while the database is not ready. With 100000 entries held, the
        // next one pushes out the oldest and the size stays the same.
        if (!m_ready && m_queue.size() >= kHeldLimit) {
            m_queue.pop_front();
            // True for the first loss only, so a long outage does not print a warning for each
            // entry.
            dropped = !m_droppedHeld;
            m_droppedHeld = true;
        }
        m_queue.push_back(std::move(e));
        // Decided under the lock but acted on after it is released, so that the woken writer does
        // not run straight into a locked mutex. A single entry normally wakes nobody; it waits for
        // the end of the idle time.
        wake = m_ready && (m_queue.size() >= kWakeBatch || m_flushWaiters > 0);
    }
    if (dropped)
        qCWarning(lcDatabase, "Activity log not open: oldest held entries dropped");
    if (wake)
        m_wake.notify_one();
}

void QActiveLogDatabase::setStoragePeriod(int months)
{
    std::lock_guard<std::mutex> lock(m_periodMutex);
    m_storageMonths = months;
    // A day that is not today makes the next purgeIfDue purge at once, so a new period does not
    // have to wait until tomorrow.
    m_lastPurge = QDateTime(QDate(1970, 1, 1), QTime(0, 0));
}

bool QActiveLogDatabase::purgeOlderThan(const QDateTime &cutoff)
{
    // dt holds whole seconds since 1970, and the comparison is strict: a row of the cutoff second
    // itself stays.
    return m_db.write(QStringLiteral("DELETE FROM tlb_log WHERE dt< :date"), [&](QSqlQuery &q) {
        q.bindValue(QStringLiteral(":date"), cutoff.toSecsSinceEpoch(), QSql::In);
    });
}

void QActiveLogDatabase::purgeIfDue()
{
    if (!m_ready)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    int months = -1;
    {
        std::lock_guard<std::mutex> lock(m_periodMutex);
        if (m_lastPurge.isValid() && m_lastPurge.date() == now.date())
            return;
        // The day is marked as done before the delete runs. The delete itself happens outside the
        // lock, so setStoragePeriod does not wait for it.
        m_lastPurge = now;
        months = m_storageMonths;
    }
    // A negative period turns purging off, and 0 removes whatever is older than this moment.
    // addMonths keeps to valid dates: three months before 31 May is the last day of February.
    if (months >= 0)
        purgeOlderThan(now.addMonths(-months));
}

// True means that nothing is queued or being written, not that each entry reached the table:
// refused rows and batches given up by run are gone as well. A negative timeout waits without a
// limit.
bool QActiveLogDatabase::waitForFlush(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    // An empty queue alone proves nothing, because run empties it before it writes; m_writing
    // covers the time in between.
    auto idle = [&] { return m_queue.empty() && !m_writing; };
    if (idle())
        return true;
    // Held entries wait for the database; a stopped writer writes nothing.
    if (!m_ready || m_stop || !isRunning())
        return false;
    // While this count is above 0 the writer leaves its idle wait for a single entry instead of
    // waiting for kWakeBatch of them.
    ++m_flushWaiters;
    m_wake.notify_all();
    auto giveUp = [&] { return !m_ready || m_stop || !isRunning(); };
    if (timeoutMs >= 0) {
        m_flushed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return idle() || giveUp(); });
    } else {
        // Slices, so that a writer that ended is noticed.
        while (!idle() && !giveUp())
            m_flushed.wait_for(lock, std::chrono::milliseconds(100));
    }
    --m_flushWaiters;
    return idle();
}

void QActiveLogDatabase::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // Set under the mutex, so that the writer cannot check the flag, miss the notification and
        // then go to sleep.
        m_stop = true;
    }
    m_wake.notify_all();
    // Callers in waitForFlush have to give up too, since a stopped writer writes nothing more.
    m_flushed.notify_all();
}

void QActiveLogDatabase::run()
{
    bool retryLater = false;
    for (;;) {
        // Runs before the lock is taken, so entries can be added while old rows are deleted.
        purgeIfDue();
        std::unique_lock<std::mutex> lock(m_queueMutex);
        // Ends the previous pass whichever way it went. After a failure the batch is back in the
        // queue by now, so waitForFlush does not take it for written.
        m_writing = false;
        m_flushed.notify_all();
        // Entries still queued stay in m_queue, where a writer restarted by open finds them; a
        // caller that needs them written before the stop calls waitForFlush first.
        if (m_stop)
            break;
        // Without the library nothing can ever be written.
        if (!m_db.hasManager())
            m_queue.clear();
        // Entries that arrived during the last write skip the wait and are written right away.
        // retryLater forces the wait after a failure, although the queue is not empty.
        if (!m_ready || m_queue.empty() || retryLater) {
            retryLater = false;
            m_wake.wait_for(lock, m_idle, [&] {
                return m_stop || (m_ready && !m_queue.empty() &&
                                  (m_flushWaiters > 0 || m_queue.size() >= kWakeBatch));
            });
            if (m_stop)
                break;
            // A wait that simply ran out goes on to write however few entries there are. With
            // nothing to write, the return to the top gives purgeIfDue its chance on a quiet day.
            if (!m_ready || m_queue.empty())
                continue;
        }
        std::deque<ACTIVE_LOG_ENTRY> batch;
        // Taking the whole queue by swap keeps the lock short; the slow write then runs without
        // it.
        batch.swap(m_queue);
        m_writing = true;
        lock.unlock();

        if (writeBatch(batch) == BatchResult::Written) {
            m_failedAttempts = 0;
            continue;
        }
        // The database refused the batch as a whole (locked, full, gone):
        // keep it in front of what came since and try again after an idle.
        lock.lock();
        // Counts failures in a row, not tries per entry. The first two put the batch back and the
        // third drops it, together with the entries that joined it in the meantime.
        if (++m_failedAttempts >= kMaxAttempts) {
            qCWarning(lcDatabase, "Activity log: %d entries could not be written", int(batch.size()));
            m_failedAttempts = 0;
        } else {
            // Put in front to keep the order of logging. Rows that writeBatch has already refused
            // are no longer in the batch and do not come back.
            m_queue.insert(m_queue.begin(), std::make_move_iterator(batch.begin()),
                           std::make_move_iterator(batch.end()));
        }
        retryLater = true;
    }
    qCDebug(lcDatabase, "Log Thread stop");
}

// Changes the caller's batch: refused rows are erased and a commit empties it. After
// DatabaseFailed it holds the entries that are still to be written.
QActiveLogDatabase::BatchResult QActiveLogDatabase::writeBatch(std::deque<ACTIVE_LOG_ENTRY> &batch)
{
    IDBManager *manager = m_db.manager();
    QSharedPointer<IDBConnection> connection = m_db.connection();
    if (!connection)
        return BatchResult::DatabaseFailed;
    // Each pass either commits every remaining entry or rolls back; a row
    // the database refuses is reported and left out of the next pass, so
    // the loop ends after at most one pass per entry.
    while (!batch.empty()) {
        // Owned by this loop, so every way out of the pass has to delete it.
        IDBTransactionGuard *guard = m_db.beginTransaction(connection);
        if (!guard)
            return BatchResult::DatabaseFailed;
        bool databaseFailed = false;
        // The batch size stands for "no row refused", since it is no valid index.
        size_t failedRow = batch.size();
        {
            // The block ends the query before the commit or rollback, as a statement still open
            // can keep SQLite from ending the transaction.
            QSqlQuery q(connection->database());
            if (!manager->prepare(q, kInsertLog)) {
                databaseFailed = true;
            } else {
                for (size_t i = 0; i < batch.size(); ++i) {
                    const ACTIVE_LOG_ENTRY &e = batch[i];
                    q.bindValue(0, e.time.toSecsSinceEpoch());
                    q.bindValue(1, e.category);
                    q.bindValue(2, e.user);
                    q.bindValue(3, e.device_index);
                    q.bindValue(4, e.device_name);
                    q.bindValue(5, e.log_code);
                    q.bindValue(6, e.etc);
                    if (!manager->exec(q)) {
                        // If row 2 of 5 is refused, rows 0 and 1 are rolled back with it, and the
                        // next pass writes the four that are left.
                        if (isRowError(q.lastError()))
                            failedRow = i;
                        else
                            databaseFailed = true;
                        break;
                    }
                }
                q.finish();
                q.clear();
            }
        }
        if (databaseFailed || failedRow < batch.size()) {
            guard->rollback();
            delete guard;
            if (databaseFailed)
                return BatchResult::DatabaseFailed;
            const ACTIVE_LOG_ENTRY &bad = batch[failedRow];
            qCWarning(lcDatabase, "Activity log entry not written (category %d, code %d, queued %s)",
                      bad.category, bad.log_code,
                      qPrintable(bad.time.toString(Qt::ISODate)));
            batch.erase(batch.begin() + long(failedRow));
            continue;
        }
        const bool committed = guard->commit();
        delete guard;
        if (!committed)
            return BatchResult::DatabaseFailed;
        batch.clear();
    }
    return BatchResult::Written;
}

// Both ends of the time range are included. An empty list of codes means every code of the
// category, and SQLite takes a negative limit as none.
bool QActiveLogDatabase::queryLogByCodes(const QDateTime &start, const QDateTime &end,
                                         int category, const QList<int> &codes, int limit,
                                         QList<ACTIVE_LOG_ENTRY> &out)
{
    // Only placeholders are built here; every value is bound.
    QString filter;
    if (!codes.isEmpty()) {
        QStringList names;
        for (int i = 0; i < codes.size(); ++i)
            names.append(QStringLiteral(":code%1").arg(i));
        // Two codes give " AND (log in(:code0,:code1))".
        filter = QStringLiteral(" AND (log in(") + names.join(QLatin1Char(',')) +
                 QStringLiteral("))");
    }
    const QString sql = QStringLiteral("SELECT * FROM tlb_log WHERE dt >= :start AND dt <= :end "
                                       "AND category = :category") +
                        filter + QStringLiteral(" LIMIT :limit");
    return m_db.readRows(
        out, sql,
        [&](QSqlQuery &q) {
            q.bindValue(QStringLiteral(":start"), start.toSecsSinceEpoch(), QSql::In);
            q.bindValue(QStringLiteral(":end"), end.toSecsSinceEpoch(), QSql::In);
            // The column is TEXT, so SQLite turns the bound number into text for the comparison,
            // just as it did when the row was stored.
            q.bindValue(QStringLiteral(":category"), category, QSql::In);
            for (int i = 0; i < codes.size(); ++i)
                q.bindValue(QStringLiteral(":code%1").arg(i), codes[i], QSql::In);
            q.bindValue(QStringLiteral(":limit"), limit, QSql::In);
        },
        [&](QSqlQuery &q) {
            ACTIVE_LOG_ENTRY e;
            // Read by name, so the order in which SELECT * returns the columns does not matter.
            e.seq = m_db.column(q, "seq").toInt();
            e.time = QDateTime::fromSecsSinceEpoch(m_db.column(q, "dt").toLongLong());
            e.category = m_db.column(q, "category").toInt();
            e.user = m_db.column(q, "user").toString();
            e.device_index = m_db.column(q, "device_idx").toInt();
            e.device_name = m_db.column(q, "device_name").toString();
            e.log_code = m_db.column(q, "log").toInt();
            e.etc = m_db.column(q, "etc").toString();
            return e;
        });
}

QString QActiveLogDatabase::logCodeName(int category, int logCode)
{
    auto pick = [logCode](const char *const *names, int count) {
        // A code outside the table, such as one stored by a program with more names, gives an
        // empty string.
        return logCode >= 0 && logCode < count ? QString::fromLatin1(names[logCode]) : QString();
    };
    switch (category) {
    case SystemLog:
        return pick(kSystemNames, int(std::size(kSystemNames)));
    case UserLog:
        return pick(kUserNames, int(std::size(kUserNames)));
    case DeviceLog:
        return pick(kDeviceNames, int(std::size(kDeviceNames)));
    }
    return {};
}

QString QActiveLogDatabase::logContext(int category)
{
    switch (category) {
    case SystemLog:
        return QStringLiteral("SystemLog");
    case UserLog:
        return QStringLiteral("UserLog");
    case DeviceLog:
        return QStringLiteral("DeviceLog");
    }
    return {};
}

} // namespace Database
