// The four map tables. Each upsert writes its row and rewrites the record's
// link sets in one transaction: a failed link write rolls the row back too.
#include "configdatabase_p.h"

#include <database/databaselog.h>

namespace Database {

namespace {

// REPLACE removes the old row before adding the new one, so the position has to be looked up and
// carried over in the same statement. A map stored with _order 2 keeps 2; a new key in a table of
// four rows gets 5. The placeholder :_key occurs several times but is bound once by name. The
// other upserts below work the same way.
const QString kUpsertMap = QStringLiteral(
    "INSERT OR REPLACE INTO tbl_map ( _key, _parent_key, _name, _filepath, _filename, _filedata, "
    "_order ) VALUES ( :_key, :_parent_key, :_name, :_filepath, :_filename, :_filedata, CASE WHEN "
    "EXISTS( SELECT 1 FROM tbl_map WHERE _key = :_key LIMIT 1 ) THEN (SELECT _order FROM tbl_map "
    "WHERE _key = :_key ) ELSE ( ( SELECT COALESCE( COUNT(*), 0 ) FROM tbl_map ) + 1 ) END );");
const QString kUpsertMapGroup = QStringLiteral(
    "INSERT OR REPLACE INTO tbl_map_group ( _key, _parent_key, _name, _order ) VALUES ( :_key, "
    ":_parent_key, :_name, CASE WHEN EXISTS( SELECT 1 FROM tbl_map_group WHERE _key = :_key LIMIT "
    "1 ) THEN (SELECT _order FROM tbl_map_group WHERE _key = :_key ) ELSE ( ( SELECT COALESCE( "
    "COUNT(*), 0 ) FROM tbl_map_group ) + 1 ) END );");
// Names every column it stores; with REPLACE, a column left out would fall back to its default
// instead of keeping its old value.
const QString kUpsertMapItem = QStringLiteral(
    "INSERT OR REPLACE INTO tbl_map_item ( _key, _map_key, _type, _name, _group_key, _ext_info, "
    "_order ) VALUES ( :_key, :_map_key, :_type, :_name, :_group_key, :_ext_info, CASE WHEN "
    "EXISTS( SELECT 1 FROM tbl_map_item WHERE _key = :_key LIMIT 1 ) THEN (SELECT _order FROM "
    "tbl_map_item WHERE _key = :_key ) ELSE ( ( SELECT COALESCE( COUNT(*), 0 ) FROM tbl_map_item "
    ") + 1 ) END );");
const QString kUpsertMapItemGroup = QStringLiteral(
    "INSERT OR REPLACE INTO tbl_map_item_group ( _key, _map_key, _name, _rgba, _order ) VALUES ( "
    ":_key, :_map_key, :_name, :_rgba, CASE WHEN EXISTS( SELECT 1 FROM tbl_map_item_group WHERE "
    "_key = :_key LIMIT 1 ) THEN (SELECT _order FROM tbl_map_item_group WHERE _key = :_key ) ELSE "
    "( ( SELECT COALESCE( COUNT(*), 0 ) FROM tbl_map_item_group ) + 1 ) END );");

// The link tables, each a set of key pairs. Some are used from both ends:
// tbl_relation_map_to_group is read by map key for a map's groups and by group key for a group's
// maps. Which end is meant is decided by the column names passed along with the table.
const char *const kMapChild = "tbl_relation_map_child";
const char *const kGroupChild = "tbl_relation_map_group_child";
const char *const kMapToGroup = "tbl_relation_map_to_group";
const char *const kMapToItem = "tbl_relation_map_to_map_item";
const char *const kItemToGroup = "tbl_relation_map_item_to_group";
const char *const kMapToItemGroup = "tbl_relation_map_to_map_item_group";

} // namespace

// --- reads ---------------------------------------------------------------

bool QConfigDatabase::readMaps(QList<tySpMap> &out)
{
    // Maps come back in their stored order, each with the keys of its child maps, items, groups
    // and item groups. Only keys are loaded; the caller joins them with the records from the other
    // reads.
    return m_db.readRows(out,
        QStringLiteral("SELECT * FROM tbl_map WHERE 1 = 1 ORDER BY _order ASC;"), {},
        [&](QSqlQuery &q) {
            tySpMap m(new st_map);
            m->_key = m_db.column(q, "_key").toString();
            m->_parent_key = m_db.column(q, "_parent_key").toString();
            m->_name = m_db.column(q, "_name").toString();
            m->_filepath = m_db.column(q, "_filepath").toString();
            m->_filename = m_db.column(q, "_filename").toString();
            m->_filedata = m_db.column(q, "_filedata").toByteArray();
            m->_order = m_db.column(q, "_order").toInt();
            // The map's own key must be read before this point, as it selects the links. These
            // lookups run inside the row callback, so ten maps mean forty calls on top of the main
            // query.
            readRelation(kMapChild, "_key", "_child_key", m->_key, m->_child_keys);
            readRelation(kMapToItem, "_map_key", "_item_key", m->_key, m->_item_keys);
            readRelation(kMapToGroup, "_map_key", "_group_key", m->_key, m->_group_keys);
            readRelation(kMapToItemGroup, "_map_key", "_map_item_group_key", m->_key,
                         m->_item_group_keys);
            return m;
        });
}

bool QConfigDatabase::readMapGroups(QList<tySpMapGroup> &out)
{
    return m_db.readRows(out,
        QStringLiteral("SELECT * FROM tbl_map_group WHERE 1 = 1 ORDER BY _order ASC;"), {},
        [&](QSqlQuery &q) {
            tySpMapGroup g(new st_map_group);
            g->_key = m_db.column(q, "_key").toString();
            g->_parent_key = m_db.column(q, "_parent_key").toString();
            g->_name = m_db.column(q, "_name").toString();
            g->_order = m_db.column(q, "_order").toInt();
            readRelation(kGroupChild, "_key", "_child_key", g->_key, g->_child_keys);
            // The same table that readMaps uses, read from the other end: the group key is given
            // and the map keys are collected.
            readRelation(kMapToGroup, "_group_key", "_map_key", g->_key, g->_map_keys);
            return g;
        });
}

namespace {
// Shared by the two item reads. The column lookup comes in as a function because a free function
// cannot reach m_db.
void readItemRow(QSqlQuery &q, st_map_item &i, const std::function<QVariant(const char *)> &col)
{
    i._map_key = col("_map_key").toString();
    i._key = col("_key").toString();
    i._type = col("_type").toInt();
    i._name = col("_name").toString();
    i._group_key = col("_group_key").toString();
    i._ext_info = col("_ext_info").toString();
    i._order = col("_order").toInt();
}
} // namespace

bool QConfigDatabase::readMapItems(QList<tySpMapItem> &out)
{
    return m_db.readRows(out,
        QStringLiteral("SELECT * FROM tbl_map_item WHERE 1 = 1 ORDER BY _order ASC;"), {},
        [&](QSqlQuery &q) {
            tySpMapItem i(new st_map_item);
            readItemRow(q, *i, [&](const char *n) { return m_db.column(q, n); });
            return i;
        });
}

// Goes by the item's own _map_key column, not by the link table, so an item that is merely linked
// to this map is not returned. deleteMapItemsOfMap depends on this to find what it is about to
// remove.
bool QConfigDatabase::readMapItemsOfMap(QList<tySpMapItem> &out, const QString &mapKey)
{
    return m_db.readRows(out,
        QStringLiteral("SELECT * FROM tbl_map_item WHERE _map_key = :_map_key ORDER BY _order ASC;"),
        [&](QSqlQuery &q) { bindIn(q, ":_map_key", mapKey); },
        [&](QSqlQuery &q) {
            tySpMapItem i(new st_map_item);
            readItemRow(q, *i, [&](const char *n) { return m_db.column(q, n); });
            return i;
        });
}

bool QConfigDatabase::readMapItemGroups(QList<tySpMapItemGroup> &out)
{
    return m_db.readRows(out,
        QStringLiteral("SELECT * FROM tbl_map_item_group WHERE 1 = 1 ORDER BY _order ASC;"), {},
        [&](QSqlQuery &q) {
            tySpMapItemGroup g(new st_map_item_group);
            g->_map_key = m_db.column(q, "_map_key").toString();
            g->_name = m_db.column(q, "_name").toString();
            g->_key = m_db.column(q, "_key").toString();
            // Read as unsigned because values with the top bit set do not fit an int: 4278190080
            // is above the int limit of 2147483647.
            g->_rgba = m_db.column(q, "_rgba").toUInt();
            g->_order = m_db.column(q, "_order").toInt();
            // The members of the group come from the link table, looked up by group key, and not
            // from the _group_key column of the items.
            readRelation(kItemToGroup, "_group_key", "_item_key", g->_key, g->_item_keys);
            return g;
        });
}

// --- upserts -------------------------------------------------------------

bool QConfigDatabase::upsertMap(const tySpMap &map)
{
    Transaction t(m_db);
    // A null pointer leaves here with nothing written, and the transaction just opened ends
    // without a commit.
    if (!map)
        return false;
    // The chain stops at the first step that fails, and ok then keeps the commit from being
    // reached. The lists in the record are taken as complete: a key missing from _child_keys or
    // the other lists loses its link.
    const bool ok =
        t.run(kUpsertMap,
              [&](QSqlQuery &q) {
                  bindIn(q, ":_key", map->_key);
                  bindIn(q, ":_parent_key", map->_parent_key);
                  bindIn(q, ":_name", map->_name);
                  bindIn(q, ":_filepath", map->_filepath);
                  bindIn(q, ":_filename", map->_filename);
                  bindBlob(q, ":_filedata", map->_filedata);
              }) &&
        rewriteRelation(kMapChild, "_key", "_child_key", map->_key, map->_child_keys, true) &&
        rewriteRelation(kMapToItem, "_map_key", "_item_key", map->_key, map->_item_keys, true) &&
        rewriteRelation(kMapToGroup, "_map_key", "_group_key", map->_key, map->_group_keys, true) &&
        rewriteRelation(kMapToItemGroup, "_map_key", "_map_item_group_key", map->_key,
                        map->_item_group_keys, true);
    return ok && t.commit();
}

bool QConfigDatabase::upsertMapGroup(const tySpMapGroup &group)
{
    Transaction t(m_db);
    if (!group)
        return false;
    // The map links written here are the same rows that upsertMap writes from the map's side.
    // Whichever record is saved last decides, so _map_keys of the group and _group_keys of the
    // maps have to agree in memory before either is saved.
    const bool ok =
        t.run(kUpsertMapGroup,
              [&](QSqlQuery &q) {
                  bindIn(q, ":_key", group->_key);
                  bindIn(q, ":_parent_key", group->_parent_key);
                  bindIn(q, ":_name", group->_name);
              }) &&
        rewriteRelation(kGroupChild, "_key", "_child_key", group->_key, group->_child_keys, true) &&
        rewriteRelation(kMapToGroup, "_group_key", "_map_key", group->_key, group->_map_keys, false);
    return ok && t.commit();
}

// The four statements an item's row and links take, compiled once per
// transaction and bound anew for each item.
struct QConfigDatabase::MapItemStatements {
    // Named after their part in writeMapItem: the row itself, its link to the map, the removal of
    // its old group links and the link to its present group.
    QSqlQuery item, toMap, ungroup, toGroup;
    // Stops at the first statement that does not compile. All four must be ready before
    // writeMapItem is called.
    bool prepare(Transaction &t)
    {
        return t.prepare(item, kUpsertMapItem) &&
               t.prepare(toMap, relationInsertSql(kMapToItem, "_map_key", "_item_key")) &&
               t.prepare(ungroup, relationDeleteSql(kItemToGroup, "_item_key")) &&
               t.prepare(toGroup, relationInsertSql(kItemToGroup, "_item_key", "_group_key"));
    }
};

// Writes one item with its links in the caller's transaction. It neither commits nor rolls back,
// so after a false return the caller must drop the transaction, as the row may already be written.
bool QConfigDatabase::writeMapItem(Transaction &t, MapItemStatements &s, const st_map_item &item)
{
    bool ok = t.runPrepared(s.item, [&](QSqlQuery &q) {
        bindIn(q, ":_key", item._key);
        bindIn(q, ":_map_key", item._map_key);
        bindIn(q, ":_type", item._type);
        bindIn(q, ":_name", item._name);
        bindIn(q, ":_group_key", item._group_key);
        bindIn(q, ":_ext_info", item._ext_info);
    });
    // Links of the item to other maps stay; its item-group link is replaced.
    ok = ok && t.runPrepared(s.toMap, [&](QSqlQuery &q) {
        bindIn(q, ":_map_key", item._map_key);
        bindIn(q, ":_item_key", item._key);
    });
    // The old group links go even when the item has no group now; otherwise an item taken out of
    // its group would still be listed there by readMapItemGroups.
    if (ok) {
        ok = t.runPrepared(s.ungroup, [&](QSqlQuery &q) { bindIn(q, ":_item_key", item._key); });
        if (!ok)
            qCWarning(lcDatabase).noquote() << QStringLiteral("relation delete failed:")
                                            << QLatin1String(kItemToGroup);
    }
    // An empty group key means the item belongs to no group, so no link is added after the removal
    // above.
    if (ok && !item._group_key.isEmpty())
        ok = t.runPrepared(s.toGroup, [&](QSqlQuery &q) {
            bindIn(q, ":_item_key", item._key);
            bindIn(q, ":_group_key", item._group_key);
        });
    return ok;
}

// Runs as a batch of one, so a single item gets the same checks and the same order of steps. A
// null item is refused by the check in upsertMapItems.
bool QConfigDatabase::upsertMapItem(const tySpMapItem &item)
{
    return upsertMapItems({item});
}

bool QConfigDatabase::upsertMapItems(const QList<tySpMapItem> &items)
{
    Transaction t(m_db);
    // Without a transaction the rows would commit one by one.
    if (!t.active())
        return false;
    // All entries are checked before the first write, so one null item rejects the whole list.
    // This differs from insertDevices, which skips null entries.
    for (const tySpMapItem &item : items) {
        if (!item)
            return false;
    }
    // Destroyed before t, so no statement outlives the transaction.
    MapItemStatements s;
    if (!s.prepare(t))
        return false;
    // The first item that fails ends the method without a commit, which takes back the items
    // before it. An empty list is no error: the loop does nothing and the result is that of the
    // commit.
    for (const tySpMapItem &item : items) {
        if (!writeMapItem(t, s, *item))
            return false;
    }
    return t.commit();
}

bool QConfigDatabase::upsertMapItemGroup(const tySpMapItemGroup &group)
{
    Transaction t(m_db);
    if (!group)
        return false;
    // The group's item links are replaced by _item_keys, but its link to the map is only added. A
    // rewrite by map key would drop the links of the map's other item groups.
    const bool ok =
        t.run(kUpsertMapItemGroup,
              [&](QSqlQuery &q) {
                  bindIn(q, ":_key", group->_key);
                  bindIn(q, ":_map_key", group->_map_key);
                  bindIn(q, ":_name", group->_name);
                  bindIn(q, ":_rgba", group->_rgba);
              }) &&
        rewriteRelation(kItemToGroup, "_group_key", "_item_key", group->_key, group->_item_keys,
                        false) &&
        insertRelation(kMapToItemGroup, "_map_key", "_map_item_group_key", group->_map_key,
                       group->_key, false);
    return ok && t.commit();
}

// --- deletes -------------------------------------------------------------

namespace {
// Runs body inside a guard of its own when asked; commits only when it
// succeeded.
template <typename Tx, typename F>
bool inTransaction(Tx *t, F body)
{
    // Without a transaction the steps would commit one by one.
    if (t && !t->active())
        return false;
    // With a null t the body runs as part of a transaction the caller already holds, and its
    // result is passed on for the caller to act on.
    const bool ok = body();
    if (!t)
        return ok;
    if (!ok) {
        // The rollback is made here because the guard belongs to the calling method and is still
        // alive when this function returns.
        t->rollback();
        return false;
    }
    return t->commit();
}
} // namespace

// Removes a map with its own items and links, while its child maps stay and lose only their
// parent. The steps are all called with false, so they join this transaction instead of each
// opening one. Pass ownTransaction as false only when the caller has a transaction open and acts
// on the result.
bool QConfigDatabase::deleteMap(const QString &key, bool ownTransaction)
{
    // A null pointer stands for "no transaction of its own", which inTransaction reads as leaving
    // the commit to the caller.
    std::unique_ptr<Transaction> t(ownTransaction ? new Transaction(m_db) : nullptr);
    return inTransaction(t.get(), [&] {
        // Every step decides: a map is gone with all its links, or not at all.
        return m_db.execute(QStringLiteral("DELETE FROM tbl_map WHERE _key = :_key;"),
                            [&](QSqlQuery &q) { bindIn(q, ":_key", key); }) &&
               detachChildMaps(key, false) && deleteRelation(kMapChild, "_key", key, false) &&
               deleteRelation(kMapToItem, "_map_key", key, false) &&
               deleteRelation(kMapToGroup, "_map_key", key, false) &&
               deleteRelation(kMapToItemGroup, "_map_key", key, false) &&
               deleteMapItemsOfMap(key, false);
    });
}

// The maps of the group are not deleted, only their links to it. Child groups stay as well and are
// detached from this parent in the last step.
bool QConfigDatabase::deleteMapGroup(const QString &key, bool ownTransaction)
{
    std::unique_ptr<Transaction> t(ownTransaction ? new Transaction(m_db) : nullptr);
    return inTransaction(t.get(), [&] {
        return m_db.execute(QStringLiteral("DELETE FROM tbl_map_group WHERE _key = :_key;"),
                            [&](QSqlQuery &q) { bindIn(q, ":_key", key); }) &&
               deleteRelation(kGroupChild, "_key", key, false) &&
               deleteRelation(kMapToGroup, "_group_key", key, false) &&
               detachChildMapGroups(key, false);
    });
}

// Both link tables are cleared by item key, so the item disappears from its group and from every
// map it was linked to, not just the one in its _map_key.
bool QConfigDatabase::deleteMapItem(const QString &key, bool ownTransaction)
{
    std::unique_ptr<Transaction> t(ownTransaction ? new Transaction(m_db) : nullptr);
    return inTransaction(t.get(), [&] {
        return m_db.execute(QStringLiteral("DELETE FROM tbl_map_item WHERE _key = :_key;"),
                            [&](QSqlQuery &q) { bindIn(q, ":_key", key); }) &&
               deleteRelation(kItemToGroup, "_item_key", key, false) &&
               deleteRelation(kMapToItem, "_item_key", key, false);
    });
}

bool QConfigDatabase::deleteMapItemsOfMap(const QString &mapKey, bool ownTransaction)
{
    std::unique_ptr<Transaction> t(ownTransaction ? new Transaction(m_db) : nullptr);
    return inTransaction(t.get(), [&] {
        // The items must be read before they are deleted: their keys are needed below to find the
        // group links, and after the delete no row would name them.
        QList<tySpMapItem> items;
        if (!readMapItemsOfMap(items, mapKey))
            return false;
        if (!m_db.execute(QStringLiteral("DELETE FROM tbl_map_item WHERE _map_key = :_map_key;"),
                          [&](QSqlQuery &q) { bindIn(q, ":_map_key", mapKey); }))
            return false;
        // Item-to-group links hold no map key, so they are removed item by item. The first failure
        // ends the loop and, through inTransaction or the caller, undoes the delete above.
        for (const tySpMapItem &i : qAsConst(items)) {
            if (!deleteRelation(kItemToGroup, "_item_key", i->_key, false))
                return false;
        }
        return true;
    });
}

// The items of the group stay in their table; what goes is the group's row and the links that tie
// items to it.
bool QConfigDatabase::deleteMapItemGroup(const QString &key, bool ownTransaction)
{
    std::unique_ptr<Transaction> t(ownTransaction ? new Transaction(m_db) : nullptr);
    return inTransaction(t.get(), [&] {
        return m_db.execute(QStringLiteral("DELETE FROM tbl_map_item_group WHERE _key = :_key;"),
                            [&](QSqlQuery &q) { bindIn(q, ":_key", key); }) &&
               deleteRelation(kItemToGroup, "_group_key", key, false);
    });
}

// Turns the direct children of a map into maps without a parent, marked by an empty text rather
// than NULL. Deeper levels keep their parents, so a subtree stays together. If there are no
// children, no row matches and nothing changes.
bool QConfigDatabase::detachChildMaps(const QString &parentKey, bool ownTransaction)
{
    return m_db.statement(ownTransaction,
                          QStringLiteral("UPDATE tbl_map SET _parent_key = '' WHERE _parent_key = "
                                         ":_parent_key;"),
                          [&](QSqlQuery &q) { bindIn(q, ":_parent_key", parentKey); });
}

// Does for map groups what detachChildMaps does for maps. deleteMapGroup passes false here so that
// the change is committed or undone with the delete.
bool QConfigDatabase::detachChildMapGroups(const QString &parentKey, bool ownTransaction)
{
    return m_db.statement(ownTransaction,
                          QStringLiteral("UPDATE tbl_map_group SET _parent_key = '' WHERE _parent_key "
                                         "= :_parent_key;"),
                          [&](QSqlQuery &q) { bindIn(q, ":_parent_key", parentKey); });
}

} // namespace Database
