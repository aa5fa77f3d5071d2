// The six map relation tables: one row per link between two record keys.
#include "configdatabase_p.h"

#include <QDebug>
#include <QSqlError>
#include <database/databaselog.h>

namespace Database {

// Stores and looks up links between map records through four generic helpers that take the table
// and column names as arguments. The public methods further down fix those names for one table and
// one direction and pass the caller's keys on. The helpers build the SQL text from the names, bind
// the keys as values and leave execution to m_db. A link can be followed or deleted from either
// end, because the key column and the other column are simply swapped. Callers choose through
// ownTransaction how m_db.statement runs a single insert or delete; rewriteRelation always passes
// false.
bool QConfigDatabase::insertRelation(const char *table, const char *first, const char *second,
                                     const QString &firstKey, const QString &secondKey,
                                     bool ownTransaction)
{
    // Table and column names go into the text because SQL placeholders can stand only for values,
    // not for identifiers.
    const QString sql = relationInsertSql(table, first, second);
    return m_db.statement(ownTransaction, sql, [&](QSqlQuery &q) {
        // The placeholder is a colon plus the column name, which must match what relationInsertSql
        // writes: for _key the text holds :_key and the same string is bound here.
        q.bindValue(QLatin1Char(':') + QLatin1String(first), firstKey, QSql::In);
        q.bindValue(QLatin1Char(':') + QLatin1String(second), secondKey, QSql::In);
    });
}

bool QConfigDatabase::readRelation(const char *table, const char *keyColumn,
                                   const char *otherColumn, const QString &key, QStringList &out)
{
    // The column name fills both places of %2, so reading by _child_key gives WHERE _child_key =
    // :_child_key. There is no ORDER BY, so callers must not rely on the order of the keys they
    // get.
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2 = :%2;")
                            .arg(QLatin1String(table), QLatin1String(keyColumn));
    // The first function binds the key before the query runs, the second turns a result row into
    // one string, the key at the other end of the link.
    return m_db.readRows(
        out, sql, [&](QSqlQuery &q) { q.bindValue(QLatin1Char(':') + QLatin1String(keyColumn), key, QSql::In); },
        [&](QSqlQuery &q) { return m_db.column(q, otherColumn).toString(); });
}

bool QConfigDatabase::deleteRelation(const char *table, const char *keyColumn, const QString &key,
                                     bool ownTransaction)
{
    const QString sql = relationDeleteSql(table, keyColumn);
    const bool ok = m_db.statement(ownTransaction, sql, [&](QSqlQuery &q) {
        q.bindValue(QLatin1Char(':') + QLatin1String(keyColumn), key, QSql::In);
    });
    // The table name is logged because this one helper serves all the relation tables; the result
    // still goes back to the caller, who decides whether to go on.
    if (!ok)
        qCWarning(lcDatabase).noquote() << QStringLiteral("relation delete failed:") << QLatin1String(table);
    return ok;
}

// Replaces the links of one key by deleting them and inserting the new list. With key K and others
// A and B, K's old rows go and the pairs K-A and K-B are stored; an empty list just clears K's
// links. A failure returns at once and nothing is undone here, so a caller who needs all or
// nothing must hold a transaction around the call.
bool QConfigDatabase::rewriteRelation(const char *table, const char *keyColumn,
                                      const char *otherColumn, const QString &key,
                                      const QStringList &others, bool keyFirst)
{
    if (!deleteRelation(table, keyColumn, key, false))
        return false;
    for (const QString &other : others) {
        // The values travel with their column names, so both branches store the same row; keyFirst
        // only sets the order in which the columns are written in the statement.
        const bool ok = keyFirst ? insertRelation(table, keyColumn, otherColumn, key, other, false)
                                 : insertRelation(table, otherColumn, keyColumn, other, key, false);
        if (!ok)
            return false;
    }
    return true;
}

// The primary key of the table is the pair of both columns, so inserting the same link twice
// leaves one row.
bool QConfigDatabase::insertRelationMapChild(const QString &first, const QString &second,
                                       bool ownTransaction)
{
    return insertRelation("tbl_relation_map_child", "_key", "_child_key", first, second, ownTransaction);
}
bool QConfigDatabase::readRelationMapChildByKey(QStringList &out, const QString &key)
{
    return readRelation("tbl_relation_map_child", "_key", "_child_key", key, out);
}
bool QConfigDatabase::readRelationMapChildByChildKey(QStringList &out, const QString &key)
{
    return readRelation("tbl_relation_map_child", "_child_key", "_key", key, out);
}
// Removes only links with the key in _key. Rows that hold it in _child_key stay, and the table
// declares no foreign keys, so removing a record completely also takes the delete by child key.
bool QConfigDatabase::deleteRelationMapChildByKey(const QString &key, bool ownTransaction)
{
    return deleteRelation("tbl_relation_map_child", "_key", key, ownTransaction);
}
bool QConfigDatabase::deleteRelationMapChildByChildKey(const QString &key, bool ownTransaction)
{
    return deleteRelation("tbl_relation_map_child", "_child_key", key, ownTransaction);
}

// The columns have the same names as in tbl_relation_map_child, so a mixed-up table name here
// would raise no SQL error and would store the link in the wrong table.
bool QConfigDatabase::insertRelationMapGroupChild(const QString &first, const QString &second,
                                       bool ownTransaction)
{
    return insertRelation("tbl_relation_map_group_child", "_key", "_child_key", first, second, ownTransaction);
}
bool QConfigDatabase::readRelationMapGroupChildByKey(QStringList &out, const QString &key)
{
    return readRelation("tbl_relation_map_group_child", "_key", "_child_key", key, out);
}
bool QConfigDatabase::readRelationMapGroupChildByChildKey(QStringList &out, const QString &key)
{
    return readRelation("tbl_relation_map_group_child", "_child_key", "_key", key, out);
}
bool QConfigDatabase::deleteRelationMapGroupChildByKey(const QString &key, bool ownTransaction)
{
    return deleteRelation("tbl_relation_map_group_child", "_key", key, ownTransaction);
}
bool QConfigDatabase::deleteRelationMapGroupChildByChildKey(const QString &key, bool ownTransaction)
{
    return deleteRelation("tbl_relation_map_group_child", "_child_key", key, ownTransaction);
}

// The map key comes first and the group key second. Both are plain strings, so swapped arguments
// compile and end up in the wrong columns.
bool QConfigDatabase::insertRelationMapToGroup(const QString &first, const QString &second,
                                       bool ownTransaction)
{
    return insertRelation("tbl_relation_map_to_group", "_map_key", "_group_key", first, second, ownTransaction);
}
bool QConfigDatabase::readRelationMapToGroupByMapKey(QStringList &out, const QString &key)
{
    return readRelation("tbl_relation_map_to_group", "_map_key", "_group_key", key, out);
}
bool QConfigDatabase::readRelationMapToGroupByGroupKey(QStringList &out, const QString &key)
{
    return readRelation("tbl_relation_map_to_group", "_group_key", "_map_key", key, out);
}
bool QConfigDatabase::deleteRelationMapToGroupByMapKey(const QString &key, bool ownTransaction)
{
    return deleteRelation("tbl_relation_map_to_group", "_map_key", key, ownTransaction);
}
bool QConfigDatabase::deleteRelationMapToGroupByGroupKey(const QString &key, bool ownTransaction)
{
    return deleteRelation("tbl_relation_map_to_group", "_group_key", key, ownTransaction);
}

// Writes the link row only; the _map_key column that tbl_map_item has itself is not touched.
bool QConfigDatabase::insertRelationMapToMapItem(const QString &first, const QString &second,
                                       bool ownTransaction)
{
    return insertRelation("tbl_relation_map_to_map_item", "_map_key", "_item_key", first, second, ownTransaction);
}
bool QConfigDatabase::readRelationMapToMapItemByMapKey(QStringList &out, const QString &key)
{
    return readRelation("tbl_relation_map_to_map_item", "_map_key", "_item_key", key, out);
}
bool QConfigDatabase::readRelationMapToMapItemByItemKey(QStringList &out, const QString &key)
{
    return readRelation("tbl_relation_map_to_map_item", "_item_key", "_map_key", key, out);
}
bool QConfigDatabase::deleteRelationMapToMapItemByMapKey(const QString &key, bool ownTransaction)
{
    return deleteRelation("tbl_relation_map_to_map_item", "_map_key", key, ownTransaction);
}
bool QConfigDatabase::deleteRelationMapToMapItemByItemKey(const QString &key, bool ownTransaction)
{
    return deleteRelation("tbl_relation_map_to_map_item", "_item_key", key, ownTransaction);
}

// Here the item key comes first, while in the tables that link from a map the map key does.
bool QConfigDatabase::insertRelationMapItemToGroup(const QString &first, const QString &second,
                                       bool ownTransaction)
{
    return insertRelation("tbl_relation_map_item_to_group", "_item_key", "_group_key", first, second, ownTransaction);
}
bool QConfigDatabase::readRelationMapItemToGroupByItemKey(QStringList &out, const QString &key)
{
    return readRelation("tbl_relation_map_item_to_group", "_item_key", "_group_key", key, out);
}
bool QConfigDatabase::readRelationMapItemToGroupByGroupKey(QStringList &out, const QString &key)
{
    return readRelation("tbl_relation_map_item_to_group", "_group_key", "_item_key", key, out);
}
bool QConfigDatabase::deleteRelationMapItemToGroupByItemKey(const QString &key, bool ownTransaction)
{
    return deleteRelation("tbl_relation_map_item_to_group", "_item_key", key, ownTransaction);
}
bool QConfigDatabase::deleteRelationMapItemToGroupByGroupKey(const QString &key, bool ownTransaction)
{
    return deleteRelation("tbl_relation_map_item_to_group", "_group_key", key, ownTransaction);
}

// The second column is _map_item_group_key, not _group_key as in the other two tables that link to
// a group.
bool QConfigDatabase::insertRelationMapToMapItemGroup(const QString &first, const QString &second,
                                       bool ownTransaction)
{
    return insertRelation("tbl_relation_map_to_map_item_group", "_map_key", "_map_item_group_key", first, second, ownTransaction);
}
bool QConfigDatabase::readRelationMapToMapItemGroupByMapKey(QStringList &out, const QString &key)
{
    return readRelation("tbl_relation_map_to_map_item_group", "_map_key", "_map_item_group_key", key, out);
}
bool QConfigDatabase::readRelationMapToMapItemGroupByMapItemGroupKey(QStringList &out, const QString &key)
{
    return readRelation("tbl_relation_map_to_map_item_group", "_map_item_group_key", "_map_key", key, out);
}
bool QConfigDatabase::deleteRelationMapToMapItemGroupByMapKey(const QString &key, bool ownTransaction)
{
    return deleteRelation("tbl_relation_map_to_map_item_group", "_map_key", key, ownTransaction);
}
bool QConfigDatabase::deleteRelationMapToMapItemGroupByMapItemGroupKey(const QString &key, bool ownTransaction)
{
    return deleteRelation("tbl_relation_map_to_map_item_group", "_map_item_group_key", key, ownTransaction);
}

} // namespace Database
