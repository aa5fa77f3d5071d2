// SQLite connections over QtSql, one QSqlDatabase per (name, thread).
#include "dbmanager.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QSqlDriver>
#include <QSqlRecord>
#include <QSqlResult>
#include <QStringList>
#include <QThreadStorage>

#include <sqlite3.h>

#include <mutex>

namespace {

// Every QSqlDatabase this library added, so that close() and thread exit can
// remove them again.
// std::mutex rather than QMutex: the thread checker sees through it.
std::mutex g_registryMutex;
QSet<QString> g_liveConnections;

void removeConnection(const QString &qtName)
{
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        if (!g_liveConnections.remove(qtName))
            return;
    }
    {
        QSqlDatabase db = QSqlDatabase::database(qtName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(qtName);
}

// Removes the connections a thread opened when the thread ends, so a
// connection never outlives its thread.
struct ThreadConnections {
    quint64 id = 0;
    QStringList names;
    ~ThreadConnections()
    {
        // The main thread's storage goes away during static destruction,
        // after Qt's own connection table; leave those to the process exit.
        if (!QCoreApplication::instance())
            return;
        for (const QString &n : qAsConst(names))
            removeConnection(n);
    }
};

QThreadStorage<ThreadConnections *> g_threadConnections;
QAtomicInteger<quint64> g_nextThreadId(1);

ThreadConnections &threadConnections()
{
    if (!g_threadConnections.hasLocalData()) {
        auto *tc = new ThreadConnections;
        tc->id = g_nextThreadId.fetchAndAddRelaxed(1);
        g_threadConnections.setLocalData(tc);
    }
    return *g_threadConnections.localData();
}

// The field names of a query's result without the current row's values:
// QSqlQuery::record() copies every column of the row, which made reading a
// row by column names quadratic in its width. QSqlResult::record() is
// protected; a pointer to it taken through a subclass calls it.
struct ResultFields : QSqlResult {
    static QSqlRecord of(const QSqlQuery &query)
    {
        const QSqlResult *result = query.result();
        return result ? (result->*(&ResultFields::record))() : QSqlRecord();
    }
};

// Whether a statement's result columns are its own: one that takes them
// from a table (SELECT *) gets others when SQLite compiles it again after a
// schema change.
bool columnsFromTable(const QString &sql)
{
    for (int at = sql.indexOf(QLatin1Char('*')); at >= 0; at = sql.indexOf(QLatin1Char('*'), at + 1)) {
        int next = at + 1;
        while (next < sql.size() && sql.at(next).isSpace())
            ++next;
        // COUNT(*) is one column.
        if (next >= sql.size() || sql.at(next) != QLatin1Char(')'))
            return true;
    }
    return false;
}

// QtSql's SQLite driver sizes the row it reads by the statement's column
// count before its first step; when that step compiles the statement again
// (the schema changed since it was compiled: by this connection, or by
// another one that this connection has not heard from yet, which even a
// statement just prepared can meet) and the columns come from a table, the
// row has other columns than that and the driver writes past it. Such a
// read is stepped once here and reset, so that SQLite has compiled it for
// the schema of now when the driver looks. The step runs with the values of
// the last run or none (a read has no effects) and may fail on them; the
// schema is checked before anything runs. False when a lock stopped it
// before that check, or the schema kept changing.
bool settleColumns(QSqlQuery &query)
{
    const QSqlResult *result = query.result();
    if (!result || !query.driver() || query.driver()->dbmsType() != QSqlDriver::SQLite)
        return true;
    const QVariant handle = result->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return true;
    sqlite3_stmt *const statement = *static_cast<sqlite3_stmt *const *>(handle.constData());
    if (!statement || !sqlite3_stmt_readonly(statement) || sqlite3_column_count(statement) == 0
        || !columnsFromTable(query.lastQuery()))
        return true;
    const int stepped = sqlite3_step(statement) & 0xff;
    sqlite3_reset(statement);
    return stepped != SQLITE_BUSY && stepped != SQLITE_LOCKED && stepped != SQLITE_SCHEMA;
}

class Connection : public IDBConnection {
public:
    explicit Connection(const QString &qtName) : m_qtName(qtName) {}
    QSqlDatabase database() override { return QSqlDatabase::database(m_qtName, false); }

private:
    QString m_qtName;
};

class Manager : public IDBManager {
public:
    ~Manager() override
    {
        const QStringList names = m_entries.keys();
        for (const QString &n : names)
            close(n);
    }

    bool open(const QString &name, const QString &path, const QString &driver,
              const QString &userName, const QString &password, const QString &hostName,
              const QString &connectOptions) override
    {
        Entry e;
        e.path = path;
        e.driver = driver;
        e.userName = userName;
        e.password = password;
        e.hostName = hostName;
        e.options = connectOptions;
        bool same = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_entries.constFind(name);
            same = it != m_entries.constEnd() && it->sameSettings(e);
        }
        // Other threads may be in the middle of a statement on their own
        // connections of this name: reopening the same file renews only the
        // calling thread's.
        if (same) {
            closeOwn(name);
            return !connection(name, 0).isNull();
        }
        close(name);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_entries.insert(name, e);
        }
        return !connection(name, 0).isNull();
    }

    void close(const QString &name) override
    {
        QSet<QString> qtNames;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_entries.find(name);
            if (it == m_entries.end())
                return;
            qtNames = it->qtNames;
            m_entries.erase(it);
        }
        // A connection may only be closed on its own thread: another
        // thread's is renewed at its next use there or goes with its thread.
        ThreadConnections &tc = threadConnections();
        const QString own = qtNameFor(name, tc);
        if (qtNames.contains(own)) {
            tc.names.removeAll(own);
            removeConnection(own);
        }
    }

    QSharedPointer<IDBConnection> connection(const QString &name, int) override
    {
        ThreadConnections &tc = threadConnections();
        const QString qtName = qtNameFor(name, tc);
        Entry e;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_entries.constFind(name);
            if (it == m_entries.constEnd())
                return {};
            e = *it;
        }
        // Left from before the name was closed on another thread.
        if (!e.qtNames.contains(qtName) && QSqlDatabase::contains(qtName)) {
            tc.names.removeAll(qtName);
            removeConnection(qtName);
        }
        if (!QSqlDatabase::contains(qtName)) {
            QSqlDatabase db = QSqlDatabase::addDatabase(e.driver, qtName);
            db.setDatabaseName(e.path);
            db.setUserName(e.userName);
            db.setPassword(e.password);
            db.setHostName(e.hostName);
            // Several threads write the same file; wait for a lock instead of
            // failing at once.
            db.setConnectOptions(e.options.isEmpty() && e.driver == QLatin1String("QSQLITE")
                                     ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000")
                                     : e.options);
            {
                std::lock_guard<std::mutex> lock(g_registryMutex);
                g_liveConnections.insert(qtName);
            }
            tc.names.append(qtName);
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_entries.find(name);
            if (it != m_entries.end())
                it->qtNames.insert(qtName);
        }
        QSqlDatabase db = QSqlDatabase::database(qtName, false);
        if (!db.isOpen() && !db.open())
            return {};
        return QSharedPointer<IDBConnection>(new Connection(qtName));
    }

    QVariant value(QSqlQuery &query, const QString &column, const QVariant &def) override
    {
        const int i = ResultFields::of(query).indexOf(column);
        return i < 0 ? def : query.value(i);
    }

    bool exec(QSqlQuery &query) override
    {
        // Not handed to the driver when that step failed: a later step
        // that gets through (a lock let go) would compile it then.
        if (!settleColumns(query))
            return false;
        return query.exec();
    }

    bool execDirect(const QString &name, const QString &sql) override
    {
        QSharedPointer<IDBConnection> c = connection(name, 0);
        if (!c)
            return false;
        QSqlQuery q(c->database());
        const bool ok = q.exec(sql);
        q.finish();
        return ok;
    }

    bool prepare(QSqlQuery &query, const QString &sql) override { return query.prepare(sql); }

private:
    struct Entry {
        QString path, driver, userName, password, hostName, options;
        QSet<QString> qtNames;
        bool sameSettings(const Entry &o) const
        {
            return path == o.path && driver == o.driver && userName == o.userName
                && password == o.password && hostName == o.hostName && options == o.options;
        }
    };

    QString qtNameFor(const QString &name, const ThreadConnections &tc) const
    {
        return QStringLiteral("%1#%2#%3")
            .arg(name)
            .arg(reinterpret_cast<quintptr>(this), 0, 16)
            .arg(tc.id);
    }

    // Closes the calling thread's connection of the name only.
    void closeOwn(const QString &name)
    {
        ThreadConnections &tc = threadConnections();
        const QString qtName = qtNameFor(name, tc);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_entries.find(name);
            if (it != m_entries.end())
                it->qtNames.remove(qtName);
        }
        tc.names.removeAll(qtName);
        removeConnection(qtName);
    }

    std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
};

class TransactionGuard : public IDBTransactionGuard {
public:
    TransactionGuard(const QSharedPointer<IDBConnection> &connection, bool immediate)
        : m_connection(connection)
    {
        if (!m_connection)
            return;
        QSqlDatabase db = m_connection->database();
        if (!db.isOpen())
            return;
        if (immediate) {
            QSqlQuery q(db);
            m_active = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        } else {
            m_active = db.transaction();
        }
    }
    ~TransactionGuard() override
    {
        if (m_active)
            rollback();
    }
    bool commit() override
    {
        if (!m_active)
            return false;
        m_active = false;
        QSqlDatabase db = m_connection->database();
        if (db.commit())
            return true;
        // A failed COMMIT (a busy lock, for one) leaves the transaction open.
        db.rollback();
        return false;
    }
    bool rollback() override
    {
        if (!m_active)
            return false;
        m_active = false;
        return m_connection->database().rollback();
    }
    bool isActive() const override { return m_active; }

private:
    QSharedPointer<IDBConnection> m_connection;
    bool m_active = false;
};

} // namespace

extern "C" {

IDBManager *CreateDBManager() { return new Manager; }

IDBTransactionGuard *CreateDBBasicTransactionGuard(const QSharedPointer<IDBConnection> &connection)
{
    return new TransactionGuard(connection, false);
}

IDBTransactionGuard *CreateDBImmediateTransactionGuard(
    const QSharedPointer<IDBConnection> &connection)
{
    return new TransactionGuard(connection, true);
}
}
