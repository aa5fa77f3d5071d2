// Binding of the database-manager library and the statement patterns every
// database object here runs through: the configuration database, the
// activity log and the event database.
#pragma once

#include <dbmanager/dbmanager.h>

#include <QLibrary>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace Database {

class DbLibrary {
public:
    using Binder = std::function<void(QSqlQuery &)>;
    using RowReader = std::function<void(QSqlQuery &)>;
    class Transaction;

    DbLibrary() = default;
    DbLibrary(const DbLibrary &) = delete;
    DbLibrary &operator=(const DbLibrary &) = delete;
    // Closes the connection name and frees the manager.
    ~DbLibrary();

    // Loads the library by absolute path from folder and creates the
    // manager; false when the library itself could not be loaded.
    bool bind(const QString &folder, const QString &connectionName);
    bool hasManager() const { return m_manager != nullptr; }
    IDBManager *manager() const { return m_manager; }
    const QString &connectionName() const { return m_name; }

    bool open(const QString &path, const QString &driver, const QString &userName,
              const QString &password, const QString &hostName, const QString &connectOptions);
    // The calling thread's connection; null without a manager or when it
    // cannot be opened.
    QSharedPointer<IDBConnection> connection() const;
    // A transaction guard on connection, or null when none could begin.
    IDBTransactionGuard *beginTransaction(const QSharedPointer<IDBConnection> &connection) const;

    // One statement in a transaction of its own; true when prepare and exec
    // succeeded and the commit went through. lastId receives the last insert
    // id before the commit.
    bool write(const QString &sql, const Binder &bind = {}, qint64 *lastId = nullptr) const;
    // One SELECT on the calling thread's connection; rows are handed to row
    // in order. False when prepare or exec failed.
    bool read(const QString &sql, const Binder &bind, const RowReader &row) const;
    // The rows of one SELECT, made by makeRow; out is cleared and receives
    // them only when the whole read succeeded.
    template <typename T, typename MakeRow>
    bool readRows(QList<T> &out, const QString &sql, const Binder &bind, MakeRow makeRow) const
    {
        out.clear();
        QList<T> rows;
        const bool ok = read(sql, bind, [&](QSqlQuery &q) { rows.append(makeRow(q)); });
        if (ok)
            out = rows;
        return ok;
    }
    // One statement on the calling thread's connection without a guard of
    // its own: inside the caller's transaction.
    bool execute(const QString &sql, const Binder &bind) const;
    // write() or execute(), as ownTransaction says.
    bool statement(bool ownTransaction, const QString &sql, const Binder &bind) const;
    // CREATE statements, outcome unchecked.
    void define(const QString &sql) const;
    QStringList tableNames() const;
    QVariant column(QSqlQuery &query, const char *name) const;

    // One transaction over everything the calling thread writes until
    // commitBatch or rollbackBatch: each Transaction of that thread becomes a
    // savepoint inside it, so a record that fails still undoes only itself,
    // and nothing is in the file before the batch commits. False when one
    // is open already or none could begin.
    bool beginBatch();
    bool commitBatch();
    void rollbackBatch();

private:
    bool inBatchHere() const;

    QLibrary m_library;
    QString m_name;
    QString m_driver;
    IDBManager *m_manager = nullptr;
    PFN_CreateDBTransactionGuard m_createBasicGuard = nullptr;
    // Set only by the batch's own thread; the others compare it with theirs.
    std::atomic<Qt::HANDLE> m_batchThread{nullptr};
    IDBTransactionGuard *m_batchGuard = nullptr;
    QSharedPointer<IDBConnection> m_batchConnection;
    mutable int m_savepoints = 0;
};

// One transaction guard over several statements on the calling thread's
// connection. Until commit() succeeds, leaving the scope rolls everything
// back.
class DbLibrary::Transaction {
public:
    explicit Transaction(const DbLibrary &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Prepares, binds (only after a successful prepare), executes; lastId
    // receives the last insert id.
    bool run(const QString &sql, const Binder &bind = {}, qint64 *lastId = nullptr);
    // For a statement run many times in one transaction: prepare compiles it
    // once on the transaction's connection, runPrepared binds and executes
    // it again without compiling it anew.
    bool prepare(QSqlQuery &query, const QString &sql);
    bool runPrepared(QSqlQuery &query, const Binder &bind);
    bool commit();
    void rollback();
    bool active() const { return m_guard != nullptr || !m_savepoint.isEmpty(); }

private:
    bool savepointStatement(const QString &verb);

    const DbLibrary &m_db;
    QSharedPointer<IDBConnection> m_connection;
    IDBTransactionGuard *m_guard = nullptr;
    // Inside the thread's batch: the savepoint that stands for this transaction.
    QString m_savepoint;
};

// What a database object offers over its one library binding: opening the
// file, whether the manager is there, the file's tables.
class DbFileAccess {
public:
    bool open(const QString &path, const QString &driver, const QString &userName = QString(),
              const QString &password = QString(), const QString &hostName = QString(),
              const QString &connectOptions = QString())
    {
        return m_db.open(path, driver, userName, password, hostName, connectOptions);
    }
    // True when the database-manager library and its manager are there.
    bool hasManager() const { return m_db.hasManager(); }
    QStringList tableNames() { return m_db.tableNames(); }

protected:
    DbFileAccess() = default;
    ~DbFileAccess() = default;

    DbLibrary m_db;
};

} // namespace Database
