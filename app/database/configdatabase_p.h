// Statement plumbing shared by the table files of QConfigDatabase.
#pragma once

#include "configdatabase.h"

#include <dbmanager/dbmanager.h>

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

// Relation statements; table and column names are our own constants.
inline QString relationInsertSql(const char *table, const char *first, const char *second)
{
    return QStringLiteral("INSERT OR REPLACE INTO %1 ( %2, %3 ) VALUES ( :%2, :%3 );")
        .arg(QLatin1String(table), QLatin1String(first), QLatin1String(second));
}

inline QString relationDeleteSql(const char *table, const char *keyColumn)
{
    return QStringLiteral("DELETE FROM %1 WHERE %2 = :%2;")
        .arg(QLatin1String(table), QLatin1String(keyColumn));
}

// A new unique key: the braced QUuid text (38 characters).
inline QString newUniqueKey()
{
    return QUuid::createUuid().toString(QUuid::WithBraces);
}

} // namespace Database
