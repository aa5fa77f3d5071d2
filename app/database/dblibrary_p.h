// Binding of the database-manager library and the plain statement patterns
// for the databases that keep no table records of their own (the activity
// log and the event database).
#pragma once

#include <dbmanager.h>

#include <QLibrary>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <functional>

namespace Database {

class DbLibrary {
public:
    using Binder = std::function<void(QSqlQuery &)>;
    using RowReader = std::function<void(QSqlQuery &)>;

    DbLibrary() = default;
    DbLibrary(const DbLibrary &) = delete;
    DbLibrary &operator=(const DbLibrary &) = delete;
    // Closes the connection name and frees the manager.
    ~DbLibrary();

    // Loads the library by absolute path from folder and creates the manager.
    void bind(const QString &folder, const QString &connectionName);
    bool hasManager() const { return m_manager != nullptr; }
    IDBManager *manager() const { return m_manager; }
    const QString &connectionName() const { return m_name; }

    bool open(const QString &path, const QString &driver, const QString &userName,
              const QString &password, const QString &hostName, const QString &connectOptions);
    // A transaction guard on connection, or null when none could begin.
    IDBTransactionGuard *beginTransaction(const QSharedPointer<IDBConnection> &connection) const;

    // One statement in a transaction of its own; true when prepare and exec
    // succeeded and the commit went through.
    bool write(const QString &sql, const Binder &bind = {}) const;
    // One SELECT on the calling thread's connection; false when prepare or
    // exec failed.
    bool read(const QString &sql, const Binder &bind, const RowReader &row) const;
    // CREATE statements, outcome unchecked.
    void define(const QString &sql) const;
    QStringList tableNames() const;
    QVariant column(QSqlQuery &query, const char *name) const;

private:
    QLibrary m_library;
    QString m_name;
    QString m_driver;
    IDBManager *m_manager = nullptr;
    PFN_CreateDBTransactionGuard m_createBasicGuard = nullptr;
};

} // namespace Database
