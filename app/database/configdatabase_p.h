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

// A new unique key: the braced QUuid text (38 characters).
inline QString newUniqueKey()
{
    return QUuid::createUuid().toString(QUuid::WithBraces);
}

} // namespace Database
