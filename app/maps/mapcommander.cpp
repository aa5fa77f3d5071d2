/*
 * Holds one map window's state and turns each change into a signal. Members guarded by m_lock are
 * changed under the write lock, which is released before the signal goes out, so a directly
 * connected slot can call the getters without deadlock. Hub changes arrive queued; upserts are
 * compared with the current map before they are passed on. New items and groups are filled in
 * here, handed to the hub and announced only if it accepts them. The item key index has a mutex of
 * its own, apart from m_lock.
 */
#include "mapcommander.h"

#include "mapitemdescription.h"
#include "mapslog.h"

#include <config/globalconfig.h>
#include <widgets/widgetfactory.h>

#include <QReadLocker>
#include <QScopedValueRollback>
#include <QWriteLocker>

namespace {

// A copy of a member taken under the commander's lock, and a member set under it.
template <typename T>
T readLocked(QReadWriteLock &lock, const T &value)
{
    // The return value is copied before the locker is destroyed, so the copy is complete while
    // writers are still shut out.
    QReadLocker locker(&lock);
    return value;
}

// The lock is gone when this returns, which lets the caller emit its signal straight afterwards.
template <typename T>
void writeLocked(QReadWriteLock &lock, T &member, const T &value)
{
    QWriteLocker locker(&lock);
    member = value;
}

} // namespace

MapCommander::MapCommander(QGlobalConfig *config)
    : QObject(nullptr), m_config(config)
{
    // Queued connections copy their arguments through Qt's meta-type system, so the types must be
    // registered before a connection below delivers anything.
    registerMapMetaTypes();
    // The hub's changes come queued, so a slot never runs inside the hub's
    // own change and may call back into it.
    const struct {
        // The SIGNAL and SLOT macros yield plain strings, which lets a table hold them. Qt
        // normalises a const reference to the bare type, so these entries match slots that take
        // their argument by value.
        const char *signal;
        const char *slot;
    } links[] = {
        {SIGNAL(sigUpsertMap(const tySpMap &)), SLOT(sltUpsertMap(const tySpMap &))},
        {SIGNAL(sigDeleteMap(const tySpMap &)), SLOT(sltDeleteMap(const tySpMap &))},
        {SIGNAL(sigUpsertMapGroup(const tySpMapGroup &)), SLOT(sltUpsertMapGroup(const tySpMapGroup &))},
        {SIGNAL(sigDeleteMapGroup(const tySpMapGroup &)), SLOT(sltDeleteMapGroup(const tySpMapGroup &))},
        {SIGNAL(sigUpsertMapItem(const tySpMapItem &)), SLOT(sltUpsertMapItem(const tySpMapItem &))},
        {SIGNAL(sigDeleteMapItem(const tySpMapItem &)), SLOT(sltDeleteMapItem(const tySpMapItem &))},
        {SIGNAL(sigUpsertMapItemGroup(const tySpMapItemGroup &)),
         SLOT(sltUpsertMapItemGroup(const tySpMapItemGroup &))},
        {SIGNAL(sigDeleteMapItemGroup(const tySpMapItemGroup &)),
         SLOT(sltDeleteMapItemGroup(const tySpMapItemGroup &))},
    };
    for (const auto &link : links)
        if (m_config)
            connect(m_config, link.signal, this, link.slot, Qt::QueuedConnection);
}

MapCommander::~MapCommander()
{
    // This call cuts the listeners of the commander's own signals; the hub's connections to it
    // need the second one. The QPointer reads null if the hub was destroyed first.
    disconnect();
    if (m_config)
        m_config->disconnect(this);
}

void MapCommander::assignMaps(const QList<tySpMap> &maps)
{
    if (maps.isEmpty())
        return;
    // The flag returns to its former value when the function ends, after directly connected slots
    // of both the clear and sigAssignedMap have run. A queued slot runs later and no longer sees
    // it set.
    const QScopedValueRollback<bool> switching(m_switchingMap, true);
    clearMap();
    tySpMap assigned;
    {
        QWriteLocker locker(&m_lock);
        m_assignedMaps = maps;
        m_map = maps.first();
        // Taken under the lock, because reading m_map in the emit below would be an unguarded
        // read.
        assigned = m_map;
    }
    emit sigAssignedMap(assigned);
}

void MapCommander::clearMap()
{
    // The selection goes first, while the map is still set, so a slot reacting to the empty
    // selection can still ask for the map being left.
    setSelectedMapItem(tySpMapItem());
    bool leftEdit = false;
    {
        QWriteLocker locker(&m_lock);
        m_map.reset();
        m_assignedMaps.clear();
        m_itemGroupFilter.clear();
        // Access falls back to viewing with the map, while the view mode and the show flags keep
        // their values. The change is only noted here, since its signal has to wait until the lock
        // is released.
        if (m_accessMode != eMapAccessView) {
            m_accessMode = eMapAccessView;
            leftEdit = true;
        }
    }
    if (leftEdit)
        emit sigAccessModeChange(eMapAccessView);
    emit sigClearMap();
}

tySpMap MapCommander::getMap() const
{
    return readLocked(m_lock, m_map);
}

QList<tySpMap> MapCommander::getAssignedMaps() const
{
    return readLocked(m_lock, m_assignedMaps);
}

eMapAccessMode MapCommander::getAccessMode() const
{
    return readLocked(m_lock, m_accessMode);
}

void MapCommander::setAccessMode(eMapAccessMode mode)
{
    {
        QWriteLocker locker(&m_lock);
        // Comparing and writing under one lock makes the change a single step. A repeated mode
        // emits nothing, so a slot that sets the same mode again cannot start a loop.
        if (m_accessMode == mode)
            return;
        m_accessMode = mode;
    }
    emit sigAccessModeChange(mode);
}

eMapViewMode MapCommander::getViewMode() const
{
    return readLocked(m_lock, m_viewMode);
}

eMapViewMode MapCommander::getPrevViewMode() const
{
    return readLocked(m_lock, m_prevViewMode);
}

void MapCommander::setViewMode(eMapViewMode mode)
{
    {
        QWriteLocker locker(&m_lock);
        if (m_viewMode == mode)
            return;
        // Because a repeat returns early, the previous mode differs from the current one as soon
        // as one change has been made; until then both hold the initial mode.
        m_prevViewMode = m_viewMode;
        m_viewMode = mode;
    }
    emit sigViewModeChange(mode);
}

tySpMapItem MapCommander::getSelectedMapItem() const
{
    return readLocked(m_lock, m_selectedItem);
}

void MapCommander::setSelectedMapItem(const tySpMapItem &item)
{
    tySpMapItem stored;
    {
        QWriteLocker locker(&m_lock);
        // Null clears the selection. Equal items are not filtered out, so selecting the same item
        // again emits again.
        m_selectedItem = item;
        stored = m_selectedItem;
    }
    emit sigSelectMapItem(stored);
}

void MapCommander::setShowSide(bool show)
{
    // The previous flag follows every call, not just real changes: from false, one call with true
    // leaves it false, and a second makes it true.
    m_prevShowSide = m_showSide;
    m_showSide = show;
    emit sigShowSideChange(show);
}

void MapCommander::setShowBottom(bool show)
{
    m_prevShowBottom = m_showBottom;
    m_showBottom = show;
    emit sigShowBottomChange(show);
}

bool MapCommander::isShowGroupColor() const
{
    return readLocked(m_lock, m_showGroupColor);
}

void MapCommander::setShowGroupColor(bool show)
{
    writeLocked(m_lock, m_showGroupColor, show);
    emit sigShowGroupColorChanged(show);
}

bool MapCommander::isShowName() const
{
    return readLocked(m_lock, m_showName);
}

void MapCommander::setShowName(bool show)
{
    writeLocked(m_lock, m_showName, show);
    emit sigShowNameChanged(show);
}

QStringList MapCommander::getItemGroupFilter() const
{
    return readLocked(m_lock, m_itemGroupFilter);
}

void MapCommander::setItemGroupFilter(const QStringList &groupKeys)
{
    {
        QWriteLocker locker(&m_lock);
        if (m_itemGroupFilter != groupKeys)
            m_itemGroupFilter = groupKeys;
    }
    // Sent even when the list equals the stored one, so listeners must accept a repeated filter.
    emit sigShowItemGroupFilter(groupKeys);
}

void MapCommander::addCamMapItem(const TySpDeviceInfo &device, const QPointF &pt)
{
    const tySpMap map = getMap();
    if (!map || !device || hasCamMapItem(device))
        return;
    const PREFERENCE_STRUCT &preference = m_config->m_preference;
    tySpMapItem item(new st_map_item);
    item->_map_key = map->_key;
    item->_key = createUuidString();
    item->_type = MapDescription::kCamType;
    item->_name = device->GetDeviceName(true);
    item->_order = -1;
    // The device key is stored in this description, and hasCamMapItem reads it back from there to
    // detect a duplicate. Both must keep to the same format.
    item->_ext_info = MapDescription::makeCamDescription(
        device->GetUniqueKey(), device->IsPtzEnable(), preference.event_alert,
        preference.event_alert_sec, pt);
    if (m_config->upsertMapItem(item, true))
        emit sigAddMapItem(item);
}

void MapCommander::addLinkMapItem(const tySpMap &target, const QPointF &pt)
{
    const tySpMap map = getMap();
    if (!map || !target || hasLinkMapItem(target))
        return;
    tySpMapItem item(new st_map_item);
    item->_map_key = map->_key;
    item->_key = createUuidString();
    item->_type = MapDescription::kLinkMapType;
    item->_name = target->_name;
    item->_order = -1;
    // Holds the target map's key, the value hasLinkMapItem compares; the item's name plays no part
    // in finding duplicates.
    item->_ext_info = MapDescription::makeLinkMapDescription(target->_key, pt);
    if (m_config->upsertMapItem(item, true))
        emit sigAddMapItem(item);
}

bool MapCommander::hasCamMapItem(const TySpDeviceInfo &device) const
{
    const tySpMap map = getMap();
    if (!map || !device)
        return false;
    const QString key = device->GetUniqueKey();
    // The loop runs over its own copy of the list, so a change to the map's keys during the hub
    // calls cannot invalidate it. Keys for which the hub returns no item are skipped.
    for (const QString &itemKey : QStringList(map->_item_keys)) {
        const tySpMapItem item = m_config->getMapItem(itemKey);
        if (item && item->_type == MapDescription::kCamType
            && MapDescription::camDeviceKey(item->_ext_info) == key)
            return true;
    }
    return false;
}

bool MapCommander::hasLinkMapItem(const tySpMap &target) const
{
    const tySpMap map = getMap();
    if (!map || !target)
        return false;
    for (const QString &itemKey : QStringList(map->_item_keys)) {
        const tySpMapItem item = m_config->getMapItem(itemKey);
        // The type is tested first, so only link items have their description read for a map key.
        if (item && item->_type == MapDescription::kLinkMapType
            && MapDescription::linkMapKey(item->_ext_info) == target->_key)
            return true;
    }
    return false;
}

bool MapCommander::createMapItemGroup(const QString &name, const QColor &color)
{
    const tySpMap map = getMap();
    if (!map)
        return false;
    tySpMapItemGroup group(new st_map_item_group);
    group->_map_key = map->_key;
    group->_key = createUuidString();
    group->_name = name;
    // Packs alpha, red, green and blue into one 32-bit value: an opaque QColor(184, 0, 8) becomes
    // 0xFFB80008.
    group->_rgba = color.rgba();
    group->_order = -1;
    const bool stored = m_config->upsertMapItemGroup(group, true);
    if (stored)
        emit sigCreateMapItemGroup(group);
    return stored;
}

void MapCommander::deleteMapItems(const QStringList &itemKeys)
{
    for (const QString &key : itemKeys) {
        // Fetched before the deletion, because the signal needs the record afterwards and this
        // pointer keeps it alive. Unknown keys are passed over.
        const tySpMapItem item = m_config->getMapItem(key);
        if (!item)
            continue;
        m_config->deleteMapItem(item, true);
        emit sigDeleteMapItem(item);
    }
}

bool MapCommander::listsItem(const tySpMap &map, const QString &itemKey) const
{
    if (!map)
        return false;
    // Held through the lookup as well, since another thread asking about a different map could
    // replace the set meanwhile.
    QMutexLocker locker(&m_keyIndexLock);
    // A list changes by copy on write: one that still shares the indexed
    // list's data holds the same keys.
    if (!m_indexedKeys.isSharedWith(map->_item_keys)) {
        // Keeping this copy is what makes the sharing test work: while it holds the data, any edit
        // of the map's list must detach to new data, and the next call rebuilds the set.
        m_indexedKeys = map->_item_keys;
        m_keyIndex = QSet<QString>(m_indexedKeys.cbegin(), m_indexedKeys.cend());
    }
    return m_keyIndex.contains(itemKey);
}

QDomElement MapCommander::elementByPath(const QDomDocument &doc, const QString &path)
{
    // The first element of a name below a node, in document order, walked
    // without recursion (a stored text may nest deeply); never the node itself.
    const auto firstBelow = [](const QDomNode &top, const QStringRef &name) {
        QDomNode n = top.firstChild();
        while (!n.isNull()) {
            if (n.isElement() && n.toElement().tagName() == name)
                return n.toElement();
            // Children come before siblings, which gives document order.
            if (n.hasChildNodes()) {
                n = n.firstChild();
                continue;
            }
            // Climbs to the nearest ancestor with a next sibling. Reaching top ends the search, so
            // it never strays into top's own siblings.
            while (n.nextSibling().isNull()) {
                n = n.parentNode();
                if (n.isNull() || n == top)
                    return QDomElement();
            }
            n = n.nextSibling();
        }
        return QDomElement();
    };
    // Views into the path: no copy of each name.
    const QVector<QStringRef> parts = path.splitRef(QLatin1Char('/'));
    QDomElement found = firstBelow(doc, parts.first());
    if (found.isNull())
        return found;
    // A part matches at any depth, and a missing one is skipped. With a holding only c, the path
    // a/b/c finds a, stays there for b, then finds c; a/b returns a, so the result may not bear
    // the last name.
    for (int i = 1; i < parts.size(); ++i) {
        const QDomElement next = firstBelow(found, parts.at(i));
        if (!next.isNull())
            found = next;
    }
    return found;
}

void MapCommander::sltUpsertMap(tySpMap spMap)
{
    qCDebug(lcMaps) << "sltUpsertMap";
    tySpMap changed;
    {
        QWriteLocker locker(&m_lock);
        // Compared under the same lock as the replacement, so the window cannot switch maps
        // between the two.
        if (!spMap || !m_map || spMap->_key != m_map->_key)
            return;
        // The hub now caches the incoming record: the window takes it, or it
        // would keep the old name and picture.
        for (tySpMap &entry : m_assignedMaps)
            if (entry && entry->_key == spMap->_key)
                entry = spMap;
        m_map = spMap;
        changed = m_map;
    }
    emit sigChangeMap(changed);
}

void MapCommander::sltDeleteMap(tySpMap spMap)
{
    qCDebug(lcMaps) << "sltDeleteMap";
    const tySpMap map = getMap();
    // The comparison uses a copy because clearMap takes the write lock itself. Clearing also
    // empties the assigned list, so no other map takes the deleted one's place.
    if (spMap && map && spMap->_key == map->_key)
        clearMap();
}

void MapCommander::sltUpsertMapGroup(tySpMapGroup)
{
    // Map groups are no part of the window's state, so their changes are only logged.
    qCDebug(lcMaps) << "sltUpsertMapGroup";
}

void MapCommander::sltDeleteMapGroup(tySpMapGroup)
{
    qCDebug(lcMaps) << "sltDeleteMapGroup";
}

void MapCommander::sltUpsertMapItem(tySpMapItem spMapItem)
{
    qCDebug(lcMaps) << "sltUpsertMapItem";
    const tySpMap map = getMap();
    // With no map open listsItem returns false, so the change is dropped here too.
    if (spMapItem && listsItem(map, spMapItem->_key))
        emit sigChangeMapItem(spMapItem);
}

void MapCommander::sltDeleteMapItem(tySpMapItem spMapItem)
{
    qCDebug(lcMaps) << "sltDeleteMapItem";
    // Unlike the upsert, this does not consult the map's keys: while a map is open, the deletion
    // of any item is passed on.
    if (spMapItem && getMap())
        emit sigDeleteMapItem(spMapItem);
}

void MapCommander::sltUpsertMapItemGroup(tySpMapItemGroup spMapItemGroup)
{
    qCDebug(lcMaps) << "sltUpsertMapItemGroup";
    const tySpMap map = getMap();
    if (spMapItemGroup && map && map->_item_group_keys.contains(spMapItemGroup->_key)) {
        emit sigChangeMapItemGroup(spMapItemGroup);
        // Repeats the unchanged flag so that its listeners run again, after direct listeners have
        // received the changed group.
        emit sigShowGroupColorChanged(isShowGroupColor());
    }
}

void MapCommander::sltDeleteMapItemGroup(tySpMapItemGroup spMapItemGroup)
{
    qCDebug(lcMaps) << "sltDeleteMapItemGroup";
    // Needs only an open map; the group's key is not looked up in it.
    if (spMapItemGroup && getMap())
        emit sigDeleteMapItemGroup(spMapItemGroup);
}
