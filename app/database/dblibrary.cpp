/*
 * Loads the database manager from a shared library at run time and sends the program's SQL through
 * it. bind() has to come first, then open(), and only then statements. Reads run directly on a
 * connection, while writes go through a Transaction that rolls back unless it is committed. During
 * a batch, transactions on the batch's thread become savepoints inside one outer transaction;
 * other threads open their own.
 */
#include "dblibrary_p.h"

#include <QSqlRecord>
#include <QThread>

namespace Database {

// The manager belongs to this object, and its connection is closed by name before it is deleted.
DbLibrary::~DbLibrary()
{
    if (m_manager) {
        m_manager->close(m_name);
        delete m_manager;
    }
}

// True means that the library was loaded, not that both functions were found. Without
// CreateDBManager, open() fails; without the guard function, no transaction can start.
bool DbLibrary::bind(const QString &folder, const QString &connectionName)
{
    m_name = connectionName;
    // Only by absolute path from the given folder, never the search path.
    m_library.setFileName(folder + QLatin1Char('/') + QLatin1String(ORV_DBMANAGER_FILE));
    if (!m_library.isLoaded() && !m_library.load())
        return false;
    auto create = reinterpret_cast<PFN_CreateDBManager>(m_library.resolve("CreateDBManager"));
    m_createBasicGuard = reinterpret_cast<PFN_CreateDBTransactionGuard>(
        m_library.resolve("CreateDBBasicTransactionGuard"));
    // Calling bind() again keeps the existing manager.
    if (create && !m_manager)
        m_manager = create();
    return true;
}

bool DbLibrary::open(const QString &path, const QString &driver, const QString &userName,
                     const QString &password, const QString &hostName,
                     const QString &connectOptions)
{
    if (!m_manager)
        return false;
    m_driver = driver;
    return m_manager->open(m_name, path, driver, userName, password, hostName, connectOptions);
}

QSharedPointer<IDBConnection> DbLibrary::connection() const
{
    if (!m_manager)
        return {};
    return m_manager->connection(m_name, 0);
}

// The caller owns the returned guard and must delete it. Null means that no transaction is open.
IDBTransactionGuard *DbLibrary::beginTransaction(const QSharedPointer<IDBConnection> &connection) const
{
    if (!m_createBasicGuard || !connection)
        return nullptr;
    IDBTransactionGuard *guard = m_createBasicGuard(connection);
    // A guard that could not begin would let statements commit one by one.
    if (guard && !guard->isActive()) {
        delete guard;
        return nullptr;
    }
    return guard;
}

// Runs one statement in its own transaction, or in its own savepoint during a batch. If run()
// fails, the commit is skipped and the destructor rolls back.
bool DbLibrary::write(const QString &sql, const Binder &bind, qint64 *lastId) const
{
    Transaction t(*this);
    return t.run(sql, bind, lastId) && t.commit();
}

// Calls row once for each result row, without opening a transaction. False means there was no
// connection, or the statement could not be prepared or run.
bool DbLibrary::read(const QString &sql, const Binder &bind, const RowReader &row) const
{
    QSharedPointer<IDBConnection> connection = this->connection();
    if (!connection)
        return false;
    QSqlQuery q(connection->database());
    if (!m_manager->prepare(q, sql))
        return false;
    if (bind)
        bind(q);
    if (!m_manager->exec(q))
        return false;
    while (q.next())
        row(q);
    q.finish();
    q.clear();
    return true;
}

// Discards any rows and starts no transaction of its own, unlike write().
bool DbLibrary::execute(const QString &sql, const Binder &bind) const
{
    return read(sql, bind, [](QSqlQuery &) {});
}

bool DbLibrary::statement(bool ownTransaction, const QString &sql, const Binder &bind) const
{
    return ownTransaction ? write(sql, bind) : execute(sql, bind);
}

// The outcome is not reported, and without a manager nothing happens.
void DbLibrary::define(const QString &sql) const
{
    if (m_manager)
        m_manager->execDirect(m_name, sql);
}

// sqlite_master exists only in SQLite. An empty list can mean a failed query as well as a database
// without tables.
QStringList DbLibrary::tableNames() const
{
    QStringList names;
    if (!read(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table';"), {},
              [&](QSqlQuery &q) { names.append(column(q, "name").toString()); }))
        return {};
    return names;
}

// Needs a manager, so call it from a row callback, where one is sure to exist.
QVariant DbLibrary::column(QSqlQuery &query, const char *name) const
{
    return m_manager->value(query, QLatin1String(name), QVariant());
}

// --- batch ---------------------------------------------------------------

bool DbLibrary::inBatchHere() const
{
    return m_batchThread.load() == QThread::currentThreadId();
}

// One batch can be open at a time, and it belongs to the thread that began it. The other threads'
// transactions do not join it.
bool DbLibrary::beginBatch()
{
    if (m_batchThread.load() || !m_manager || !m_createBasicGuard)
        return false;
    m_batchConnection = connection();
    m_batchGuard = beginTransaction(m_batchConnection);
    if (!m_batchGuard) {
        m_batchConnection.reset();
        return false;
    }
    // Stored last, so that inBatchHere() turns true only once the guard and connection are in
    // place.
    m_batchThread.store(QThread::currentThreadId());
    return true;
}

// Only the thread that began the batch can end it. The batch is over even when the commit fails,
// so a new one can begin.
bool DbLibrary::commitBatch()
{
    if (!inBatchHere())
        return false;
    const bool ok = m_batchGuard->commit();
    delete m_batchGuard;
    m_batchGuard = nullptr;
    m_batchConnection.reset();
    m_batchThread.store(nullptr);
    return ok;
}

void DbLibrary::rollbackBatch()
{
    if (!inBatchHere())
        return;
    m_batchGuard->rollback();
    delete m_batchGuard;
    m_batchGuard = nullptr;
    m_batchConnection.reset();
    m_batchThread.store(nullptr);
}

// --- transaction ---------------------------------------------------------

DbLibrary::Transaction::Transaction(const DbLibrary &db) : m_db(db)
{
    if (!db.m_manager || !db.m_createBasicGuard)
        return;
    if (db.inBatchHere()) {
        m_connection = db.m_batchConnection;
        // The counter gives each savepoint its own name, such as record1 and then record2, so
        // RELEASE and ROLLBACK TO reach the right one.
        const QString name = QStringLiteral("record%1").arg(++db.m_savepoints);
        QSqlQuery q(m_connection->database());
        // If this fails, the name stays empty and commit() returns false.
        if (q.exec(QStringLiteral("SAVEPOINT ") + name))
            m_savepoint = name;
        return;
    }
    m_connection = db.connection();
    m_guard = db.beginTransaction(m_connection);
}

DbLibrary::Transaction::~Transaction()
{
    rollback();
}

bool DbLibrary::Transaction::savepointStatement(const QString &verb)
{
    QSqlQuery q(m_connection->database());
    return q.exec(verb + m_savepoint);
}

bool DbLibrary::Transaction::run(const QString &sql, const Binder &bind, qint64 *lastId)
{
    if (!active())
        return false;
    QSqlQuery q(m_connection->database());
    if (!m_db.m_manager->prepare(q, sql))
        return false;
    if (bind)
        bind(q);
    if (!m_db.m_manager->exec(q))
        return false;
    // Has to be read before clear() resets the query.
    if (lastId)
        *lastId = q.lastInsertId().toLongLong();
    q.finish();
    q.clear();
    return true;
}

bool DbLibrary::Transaction::prepare(QSqlQuery &query, const QString &sql)
{
    if (!active())
        return false;
    query = QSqlQuery(m_connection->database());
    return m_db.m_manager->prepare(query, sql);
}

// The query must have been set up by prepare(); each call binds new values to the same statement.
bool DbLibrary::Transaction::runPrepared(QSqlQuery &query, const Binder &bind)
{
    if (!active())
        return false;
    if (bind)
        bind(query);
    if (!m_db.m_manager->exec(query))
        return false;
    // Keeps the compiled statement for the next run.
    query.finish();
    return true;
}

bool DbLibrary::Transaction::commit()
{
    if (!m_savepoint.isEmpty()) {
        // RELEASE only merges the changes into the batch; they become permanent when commitBatch()
        // succeeds.
        const bool ok = savepointStatement(QStringLiteral("RELEASE "));
        if (!ok)
            rollback();
        m_savepoint.clear();
        return ok;
    }
    if (!m_guard)
        return false;
    const bool ok = m_guard->commit();
    delete m_guard;
    // Clearing the guard, like clearing the savepoint name, turns the destructor's rollback into a
    // no-op.
    m_guard = nullptr;
    return ok;
}

void DbLibrary::Transaction::rollback()
{
    if (!m_savepoint.isEmpty()) {
        // Undoes this record's statements; the batch goes on.
        savepointStatement(QStringLiteral("ROLLBACK TO "));
        // ROLLBACK TO undoes the changes but leaves the savepoint on the stack, so it must still
        // be released.
        savepointStatement(QStringLiteral("RELEASE "));
        m_savepoint.clear();
        return;
    }
    if (!m_guard)
        return;
    m_guard->rollback();
    delete m_guard;
    m_guard = nullptr;
}

} // namespace Database
