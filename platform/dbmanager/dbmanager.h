// Database-manager interface: named SQLite connections and their
// transactions, in a shared library the program loads at run time.
//
// A connection name stands for one database file; every thread that asks for
// it gets a QSqlDatabase of its own, because a QSqlDatabase must never be
// used from a thread other than the one that opened it. Nothing here writes a
// bound value, a statement or an error text to the log.
#pragma once

#include <QSharedPointer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#if defined(ORV_DBMANAGER_BUILD)
#define ORV_DBMANAGER_EXPORT __attribute__((visibility("default")))
#else
#define ORV_DBMANAGER_EXPORT
#endif

// One thread's handle on a named connection.
class IDBConnection {
public:
    virtual ~IDBConnection() = default;
    // The calling thread's database; build every QSqlQuery on it.
    virtual QSqlDatabase database() = 0;
};

class IDBManager {
public:
    virtual ~IDBManager() = default;
    // Registers the connection name for the file and opens it on the calling
    // thread; true when open. connectOptions go to the driver unchanged.
    // Opening a name again with the same settings reopens only the calling
    // thread's connection; other settings close it on every thread first
    // (see close).
    virtual bool open(const QString &name, const QString &path, const QString &driver,
                      const QString &userName, const QString &password, const QString &hostName,
                      const QString &connectOptions) = 0;
    // Closes the name on every thread that opened it: the calling thread's
    // connection at once, another thread's on that thread, at its next use
    // or when the thread ends.
    virtual void close(const QString &name) = 0;
    // The calling thread's connection of that name (opened on first use);
    // null when the name was never opened or its file cannot be opened.
    virtual QSharedPointer<IDBConnection> connection(const QString &name, int flag) = 0;
    // A column of the query's current row by name; def when there is none.
    virtual QVariant value(QSqlQuery &query, const QString &column, const QVariant &def) = 0;
    // Runs a prepared query.
    virtual bool exec(QSqlQuery &query) = 0;
    // Runs one statement outside any transaction guard.
    virtual bool execDirect(const QString &name, const QString &sql) = 0;
    virtual bool prepare(QSqlQuery &query, const QString &sql) = 0;
};

// A transaction begun on one connection. Deleting a guard that was neither
// committed nor rolled back rolls it back.
class IDBTransactionGuard {
public:
    virtual ~IDBTransactionGuard() = default;
    virtual bool commit() = 0;
    virtual bool rollback() = 0;
    // True while the transaction is open: it began and was neither committed
    // nor rolled back.
    virtual bool isActive() const = 0;
};

extern "C" {
typedef IDBManager *(*PFN_CreateDBManager)();
typedef IDBTransactionGuard *(*PFN_CreateDBTransactionGuard)(
    const QSharedPointer<IDBConnection> &connection);

ORV_DBMANAGER_EXPORT IDBManager *CreateDBManager();
// BEGIN (deferred): the lock is taken at the first write.
ORV_DBMANAGER_EXPORT IDBTransactionGuard *CreateDBBasicTransactionGuard(
    const QSharedPointer<IDBConnection> &connection);
// BEGIN IMMEDIATE: the write lock is taken at once.
ORV_DBMANAGER_EXPORT IDBTransactionGuard *CreateDBImmediateTransactionGuard(
    const QSharedPointer<IDBConnection> &connection);
}

// File name of the library in the program's folder.
#define ORV_DBMANAGER_FILE "DBManager.so"
