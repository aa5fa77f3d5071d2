#include "dblibrary_p.h"

#include <QSqlRecord>

namespace Database {

DbLibrary::~DbLibrary()
{
    if (m_manager) {
        m_manager->close(m_name);
        delete m_manager;
    }
}

void DbLibrary::bind(const QString &folder, const QString &connectionName)
{
    m_name = connectionName;
    // Only by absolute path from the given folder, never the search path.
    m_library.setFileName(folder + QLatin1Char('/') + QLatin1String(ORV_DBMANAGER_FILE));
    if (!m_library.isLoaded() && !m_library.load())
        return;
    auto create = reinterpret_cast<PFN_CreateDBManager>(m_library.resolve("CreateDBManager"));
    m_createBasicGuard = reinterpret_cast<PFN_CreateDBTransactionGuard>(
        m_library.resolve("CreateDBBasicTransactionGuard"));
    if (create && !m_manager)
        m_manager = create();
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

bool DbLibrary::write(const QString &sql, const Binder &bind) const
{
    if (!m_manager)
        return false;
    QSharedPointer<IDBConnection> connection = m_manager->connection(m_name, 0);
    IDBTransactionGuard *guard = beginTransaction(connection);
    if (!guard)
        return false;
    bool ok = false;
    {
        QSqlQuery q(connection->database());
        if (m_manager->prepare(q, sql)) {
            if (bind)
                bind(q);
            ok = m_manager->exec(q);
            if (ok) {
                q.finish();
                q.clear();
            }
        }
    }
    ok = ok ? guard->commit() : (guard->rollback(), false);
    delete guard;
    return ok;
}

bool DbLibrary::read(const QString &sql, const Binder &bind, const RowReader &row) const
{
    if (!m_manager)
        return false;
    QSharedPointer<IDBConnection> connection = m_manager->connection(m_name, 0);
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

void DbLibrary::define(const QString &sql) const
{
    if (m_manager)
        m_manager->execDirect(m_name, sql);
}

QStringList DbLibrary::tableNames() const
{
    QStringList names;
    if (!read(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table';"), {},
              [&](QSqlQuery &q) { names.append(column(q, "name").toString()); }))
        return {};
    return names;
}

QVariant DbLibrary::column(QSqlQuery &query, const char *name) const
{
    return m_manager->value(query, QLatin1String(name), QVariant());
}

} // namespace Database
