// Statement plumbing shared by the table files of QConfigDatabase.
#pragma once

#include "configdatabase.h"

#include <dbmanager.h>

#include <QSqlQuery>
#include <QUuid>

namespace Database {

inline const QString kConnectionName = QStringLiteral("configDatabase");

inline void bindIn(QSqlQuery &q, const char *name, const QVariant &v)
{
    q.bindValue(QLatin1String(name), v, QSql::In);
}

// BLOB columns: binary input, so SQLite stores them as BLOBs.
inline void bindBlob(QSqlQuery &q, const char *name, const QByteArray &v)
{
    q.bindValue(QLatin1String(name), v, QSql::ParamType(QSql::In | QSql::Binary));
}

// A new unique key: the braced QUuid text (38 characters).
inline QString newUniqueKey()
{
    return QUuid::createUuid().toString(QUuid::WithBraces);
}

// One transaction guard over several statements. Until commit() succeeds,
// leaving the scope rolls everything back.
class QConfigDatabase::Transaction {
public:
    explicit Transaction(QConfigDatabase &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Prepares, binds (only after a successful prepare), executes; lastId
    // receives the last insert id.
    bool run(const QString &sql, const Binder &bind = {}, qint64 *lastId = nullptr);
    bool commit();
    void rollback();
    bool active() const { return m_guard != nullptr; }

private:
    QConfigDatabase &m_db;
    QSharedPointer<IDBConnection> m_connection;
    IDBTransactionGuard *m_guard = nullptr;
};

} // namespace Database
