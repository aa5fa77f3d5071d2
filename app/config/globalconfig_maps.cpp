// The hub's map records: loading, look-ups, lists, and changes that keep the
// key lists of neighbouring records in step, each announced by its signal.
#include "globalconfig.h"

#include <database/configdatabase.h>

#include <QHash>
#include <QSet>


#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace {

// Sorts its own copy, so the caller's list keeps its order. Every pointer is dereferenced, so the
// list must hold no null. Records with equal _order come out in no fixed sequence, since std::sort
// is not stable.
template <typename T>
QList<T> byOrder(QList<T> records)
{
    std::sort(records.begin(), records.end(),
              [](const T &a, const T &b) { return a->_order < b->_order; });
    return records;
}

// Null entries are skipped, which keeps the caches free of the nulls that byOrder would
// dereference. When two records share a key, the later one replaces the earlier.
template <typename Hash, typename List>
void fill(Hash &hash, const List &records)
{
    for (const auto &record : records)
        if (record)
            hash.insert(record->_key, record);
}

// Puts key into (or takes it out of) one key list of a related record and
// saves that record, when the list did not already say so.
template <typename Record>
void linkKey(QGlobalConfig *config, bool (QGlobalConfig::*save)(QSharedPointer<Record>, bool),
             const QSharedPointer<Record> &owner, QStringList Record::*keys, const QString &key)
{
    // This test also ends the recursion: saving the owner through an upsert links that owner to
    // its own neighbours, and the chain stops at the first list that already holds the key. The
    // key is therefore appended before the save. A map naming itself as parent is appended once,
    // saved, and found listed on the second pass. The save goes to the database even when the
    // caller only cached its own record.
    if (!owner || (owner.data()->*keys).contains(key))
        return;
    (owner.data()->*keys).append(key);
    (config->*save)(owner, true);
}

template <typename Record>
void unlinkKey(QGlobalConfig *config, bool (QGlobalConfig::*save)(QSharedPointer<Record>, bool),
               const QSharedPointer<Record> &owner, QStringList Record::*keys, const QString &key)
{
    // A missing owner is normal here: cascading deletes take a record out of its cache first, so
    // its dependants find no owner and do not save it again.
    if (!owner || !(owner.data()->*keys).contains(key))
        return;
    (owner.data()->*keys).removeAll(key);
    (config->*save)(owner, true);
}

template <typename Record>
using MapRecordCache = QHash<QString, QSharedPointer<Record>>;

// The cached records in their order, copied under the read lock.
template <typename Record>
QList<QSharedPointer<Record>> orderedRecords(std::shared_mutex &lock, const MapRecordCache<Record> &cache)
{
    std::shared_lock locker(lock);
    const QList<QSharedPointer<Record>> copy = cache.values();
    // Sorting needs no lock, because it works on the copied pointers; writers wait only for the
    // copy.
    locker.unlock();
    return byOrder(copy);
}

// An unknown key gives an empty pointer, which callers must test. A found record is shared with
// the cache, not cloned, so a change made through the pointer shows in the cached record too.
template <typename Record>
QSharedPointer<Record> cachedRecord(std::shared_mutex &lock, const MapRecordCache<Record> &cache,
                                    const QString &key)
{
    std::shared_lock locker(lock);
    return cache.value(key);
}

// A record without a key gets one; it is saved when asked. False without a
// record or when the save fails.
template <typename Record, typename Save>
bool keyAndSaveMapRecord(const QSharedPointer<Record> &record, bool saveToDb, Save save)
{
    if (!record)
        return false;
    // The key must exist before the save, as the record is stored and cached under it. It stays on
    // the record when the save fails, so a retry uses the same key.
    if (record->_key.isEmpty())
        record->_key = QGlobalConfig::createUniqueKey();
    return !saveToDb || save(record);
}

// Keyed and saved as above (a failed save leaves the cache as it was), then
// cached under its key.
template <typename Record, typename Save>
bool storeMapRecord(const QSharedPointer<Record> &record, bool saveToDb, Save save, std::shared_mutex &lock,
                    MapRecordCache<Record> &cache)
{
    if (!keyAndSaveMapRecord(record, saveToDb, save))
        return false;
    // Taken only after the save, so readers are not held up by the database. It is released on
    // return, which the callers rely on: their next look-ups lock the same mutex, and that mutex
    // is not recursive.
    std::unique_lock locker(lock);
    cache.insert(record->_key, record);
    return true;
}

// The record leaves the database when asked (a failed delete keeps it
// cached), then the cache.
template <typename Record, typename Drop>
bool dropMapRecord(const QSharedPointer<Record> &record, bool fromDb, Drop drop, std::shared_mutex &lock,
                   MapRecordCache<Record> &cache)
{
    if (!record)
        return false;
    if (fromDb && !drop(record->_key))
        return false;
    std::unique_lock locker(lock);
    // Removing a key that is not cached does nothing and still counts as success, so the caller's
    // clean-up of neighbours runs either way.
    cache.remove(record->_key);
    return true;
}

} // namespace

void QGlobalConfig::loadMaps()
{
    // Held across all four reads, so no reader sees a half-loaded set. Nothing below may call the
    // getters or upserts, which would lock the same mutex again. A read that fails leaves its
    // cache empty, and no signals are emitted.
    std::unique_lock locker(m_lock);
    m_maps.clear();
    m_mapGroups.clear();
    m_mapItems.clear();
    m_mapItemGroups.clear();
    QList<tySpMapItem> items;
    if (configDatabase()->readMapItems(items))
        fill(m_mapItems, items);
    QList<tySpMapItemGroup> itemGroups;
    if (configDatabase()->readMapItemGroups(itemGroups))
        fill(m_mapItemGroups, itemGroups);
    QList<tySpMapGroup> groups;
    if (configDatabase()->readMapGroups(groups))
        fill(m_mapGroups, groups);
    QList<tySpMap> maps;
    if (configDatabase()->readMaps(maps))
        fill(m_maps, maps);
}

tySpMap QGlobalConfig::getMap(const QString &key) const
{
    return cachedRecord(m_lock, m_maps, key);
}

tySpMapGroup QGlobalConfig::getMapGroup(const QString &key) const
{
    return cachedRecord(m_lock, m_mapGroups, key);
}

tySpMapItem QGlobalConfig::getMapItem(const QString &key) const
{
    return cachedRecord(m_lock, m_mapItems, key);
}

tySpMapItemGroup QGlobalConfig::getMapItemGroup(const QString &key) const
{
    return cachedRecord(m_lock, m_mapItemGroups, key);
}

QList<tySpMap> QGlobalConfig::getMapList() const
{
    return orderedRecords(m_lock, m_maps);
}

QList<tySpMapGroup> QGlobalConfig::getMapGroupList() const
{
    return orderedRecords(m_lock, m_mapGroups);
}

QList<tySpMapItem> QGlobalConfig::getMapItemList() const
{
    return orderedRecords(m_lock, m_mapItems);
}

bool QGlobalConfig::upsertMap(tySpMap map, bool saveToDb)
{
    const auto save = [this](const tySpMap &record) { return configDatabase()->upsertMap(record); };
    if (!storeMapRecord(map, saveToDb, save, m_lock, m_maps))
        return false;
    // Without a cached parent the pointer is empty and linkKey does nothing.
    const tySpMap parent = getMap(map->_parent_key);
    linkKey(this, &QGlobalConfig::upsertMap, parent, &st_map::_child_keys, map->_key);
    for (const QString &groupKey : QStringList(map->_group_keys)) {
        const tySpMapGroup group = getMapGroup(groupKey);
        linkKey(this, &QGlobalConfig::upsertMapGroup, group, &st_map_group::_map_keys, map->_key);
    }
    // Comes after the links, so a slot finds the neighbours already updated. A new map under a
    // parent gives the parent's signal first, then its own.
    emit sigUpsertMap(map);
    return true;
}

bool QGlobalConfig::upsertMapGroup(tySpMapGroup group, bool saveToDb)
{
    const auto save = [this](const tySpMapGroup &record) { return configDatabase()->upsertMapGroup(record); };
    if (!storeMapRecord(group, saveToDb, save, m_lock, m_mapGroups))
        return false;
    const tySpMapGroup parent = getMapGroup(group->_parent_key);
    linkKey(this, &QGlobalConfig::upsertMapGroup, parent, &st_map_group::_child_keys, group->_key);
    emit sigUpsertMapGroup(group);
    return true;
}

bool QGlobalConfig::upsertMapItem(tySpMapItem item, bool saveToDb)
{
    const auto save = [this](const tySpMapItem &record) { return configDatabase()->upsertMapItem(record); };
    // Only keyed and saved here; takeMapItem does the caching, so that single items and batches
    // share one path.
    if (!keyAndSaveMapRecord(item, saveToDb, save))
        return false;
    takeMapItem(item);
    return true;
}

bool QGlobalConfig::upsertMapItems(const QList<tySpMapItem> &items, bool saveToDb)
{
    // The whole batch is checked before any record is touched: one null item refuses it with no
    // keys given and nothing saved.
    for (const tySpMapItem &item : items) {
        if (!item)
            return false;
    }
    for (const tySpMapItem &item : items) {
        if (item->_key.isEmpty())
            item->_key = createUniqueKey();
    }
    if (saveToDb && (!configDatabase()->upsertMapItems(items)))
        return false;
    // A batch mostly moves the items of one map: its key list is searched
    // through a set made once, not item by item.
    QHash<QString, QSet<QString>> mapKeys;
    // With 200 items already listed in one map, searching the list each time could take some
    // 20,000 string comparisons; the set takes one pass to build and 200 look-ups.
    for (const tySpMapItem &item : items)
        takeMapItem(item, &mapKeys);
    return true;
}

void QGlobalConfig::takeMapItem(const tySpMapItem &item, QHash<QString, QSet<QString>> *mapKeys)
{
    {
        // The inner block frees the lock before the look-ups below, which take it again.
        std::unique_lock locker(m_lock);
        m_mapItems.insert(item->_key, item);
    }
    const tySpMapItemGroup group = getMapItemGroup(item->_group_key);
    linkKey(this, &QGlobalConfig::upsertMapItemGroup, group, &st_map_item_group::_item_keys, item->_key);
    const tySpMap map = getMap(item->_map_key);
    bool listed = false;
    if (map && mapKeys) {
        auto known = mapKeys->find(map->_key);
        if (known == mapKeys->end()) {
            // Built from the list as it stands before this item is added; later items of the same
            // map reuse the set.
            const QStringList &keys = map->_item_keys;
            known = mapKeys->insert(map->_key, QSet<QString>(keys.cbegin(), keys.cend()));
        }
        listed = known->contains(item->_key);
        // Keeps the set in step with the append below, so an item that occurs twice in the batch
        // is listed once.
        if (!listed)
            known->insert(item->_key);
    } else if (map) {
        listed = map->_item_keys.contains(item->_key);
    }
    if (map && !listed) {
        // Appended before the save, so that the stored map includes the new key. Items already
        // listed cause no save of the map.
        map->_item_keys.append(item->_key);
        upsertMap(map, true);
    }
    emit sigUpsertMapItem(item);
}

bool QGlobalConfig::upsertMapItemGroup(tySpMapItemGroup group, bool saveToDb)
{
    const auto save = [this](const tySpMapItemGroup &record) {
        return configDatabase()->upsertMapItemGroup(record);
    };
    if (!storeMapRecord(group, saveToDb, save, m_lock, m_mapItemGroups))
        return false;
    const tySpMap map = getMap(group->_map_key);
    linkKey(this, &QGlobalConfig::upsertMap, map, &st_map::_item_group_keys, group->_key);
    emit sigUpsertMapItemGroup(group);
    return true;
}

bool QGlobalConfig::deleteMap(tySpMap map, bool fromDb)
{
    const auto drop = [this](const QString &key) { return configDatabase()->deleteMap(key, true); };
    // The map must leave the cache before the cascade. Otherwise each deleted item would find it,
    // take its key out of the list and save the map back into the database. It also ends loops: if
    // A and B list each other as children, deleting A deletes B, which no longer finds A.
    if (!dropMapRecord(map, fromDb, drop, m_lock, m_maps))
        return false;
    // The lists are walked from copies: the nested operations change records.
    for (const QString &key : QStringList(map->_item_group_keys))
        if (const tySpMapItemGroup group = getMapItemGroup(key))
            deleteMapItemGroup(group, true);
    // Items that went with their groups are no longer cached and are skipped; this loop deletes
    // the rest.
    for (const QString &key : QStringList(map->_item_keys))
        if (const tySpMapItem item = getMapItem(key))
            deleteMapItem(item, true);
    const tySpMap parent = getMap(map->_parent_key);
    unlinkKey(this, &QGlobalConfig::upsertMap, parent, &st_map::_child_keys, map->_key);
    for (const QString &key : QStringList(map->_group_keys)) {
        const tySpMapGroup group = getMapGroup(key);
        unlinkKey(this, &QGlobalConfig::upsertMapGroup, group, &st_map_group::_map_keys, map->_key);
    }
    for (const QString &key : QStringList(map->_child_keys))
        if (const tySpMap child = getMap(key))
            deleteMap(child, true);
    emit sigDeleteMap(map);
    return true;
}

bool QGlobalConfig::deleteMapGroup(tySpMapGroup group, bool fromDb)
{
    const auto drop = [this](const QString &key) { return configDatabase()->deleteMapGroup(key, true); };
    if (!dropMapRecord(group, fromDb, drop, m_lock, m_mapGroups))
        return false;
    // A listed map is deleted outright, even when other groups list it too; deleteMap then takes
    // its key out of those groups.
    for (const QString &key : QStringList(group->_map_keys))
        if (const tySpMap map = getMap(key))
            deleteMap(map, true);
    const tySpMapGroup parent = getMapGroup(group->_parent_key);
    unlinkKey(this, &QGlobalConfig::upsertMapGroup, parent, &st_map_group::_child_keys, group->_key);
    for (const QString &key : QStringList(group->_child_keys))
        if (const tySpMapGroup child = getMapGroup(key))
            deleteMapGroup(child, true);
    emit sigDeleteMapGroup(group);
    return true;
}

bool QGlobalConfig::deleteMapItem(tySpMapItem item, bool fromDb)
{
    const auto drop = [this](const QString &key) { return configDatabase()->deleteMapItem(key, true); };
    if (!dropMapRecord(item, fromDb, drop, m_lock, m_mapItems))
        return false;
    // Empty while the item's group is itself being deleted, so that group is not saved again.
    const tySpMapItemGroup group = getMapItemGroup(item->_group_key);
    unlinkKey(this, &QGlobalConfig::upsertMapItemGroup, group, &st_map_item_group::_item_keys, item->_key);
    const tySpMap map = getMap(item->_map_key);
    unlinkKey(this, &QGlobalConfig::upsertMap, map, &st_map::_item_keys, item->_key);
    emit sigDeleteMapItem(item);
    return true;
}

bool QGlobalConfig::deleteMapItemGroup(tySpMapItemGroup group, bool fromDb)
{
    const auto drop = [this](const QString &key) { return configDatabase()->deleteMapItemGroup(key, true); };
    if (!dropMapRecord(group, fromDb, drop, m_lock, m_mapItemGroups))
        return false;
    const tySpMap map = getMap(group->_map_key);
    unlinkKey(this, &QGlobalConfig::upsertMap, map, &st_map::_item_group_keys, group->_key);
    // Each item also updates the map if that is still cached: a group of three listed items saves
    // the map four times, once for the group and once per item.
    for (const QString &key : QStringList(group->_item_keys))
        if (const tySpMapItem item = getMapItem(key))
            deleteMapItem(item, true);
    emit sigDeleteMapItemGroup(group);
    return true;
}
