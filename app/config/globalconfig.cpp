/*
 * Keeps the stored configuration in memory and answers lookups, list requests and rights checks
 * from it. Loaders file records under text keys and turn the database's index texts into links, so
 * devices must be loaded before groups, policies and users, and user groups before users. m_lock
 * guards the maps and is not recursive: methods ending in Locked expect it held, the others take
 * it themselves where they need it. Changes to users refresh m_loginUser, which decides the
 * login's rights. An announced login or logout creates or releases the device sessions through
 * m_services.
 */
#include "globalconfig.h"
#include "favoritemanager.h"

#include <database/activelogdatabase.h>
#include <database/configdatabase.h>

#include <QCoreApplication>
#include <QDebug>
#include <QUuid>

#include <algorithm>
#include <config/configlog.h>

namespace {

// The first element of a cache that satisfies pred, or a null pointer.
template <typename Container, typename Pred>
auto findFirst(const Container &items, Pred pred)
{
    using Item = std::decay_t<decltype(*items.begin())>;
    // With several matches the first in iteration order wins. The pointer is returned by value, so
    // the record stays alive even if it is removed from the container after the caller has
    // released its lock.
    for (const Item &item : items)
        if (pred(item))
            return item;
    // A default-made item is a null pointer, so callers test the result instead of comparing
    // iterators.
    return Item{};
}

// Turns a stored list such as "3,7" into 3 and 7, in text order. Each part gives one entry: "3,,7"
// reads as 3, 0, 7. An empty text would give a single 0, because split returns one empty part for
// it, so the resolve methods return before calling this with an empty text.
QList<qint64> parseIndexText(const QString &text)
{
    QList<qint64> out;
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString &part : parts)
        out.append(part.toLongLong());  // a part that is no number reads 0
    return out;
}

// Copies the map's values under a shared lock that ends on return, so callers can sort the list or
// call methods that lock again. Only the list is new: its pointers still lead to the cached
// records, and a write through them changes the cache.
template <typename Map>
QList<typename Map::mapped_type> valuesOf(std::shared_mutex &lock, const Map &map)
{
    std::shared_lock locker(lock);
    return map.values();
}

constexpr int kLogLayoutAdd = 17;
constexpr int kLogLayoutDelete = 18;

} // namespace

// C++ initialises a local static once even when several threads arrive together, so no lock is
// needed here. The object is reached through a plain pointer that nothing deletes at exit, so the
// destructor does not run for this instance when the process ends.
QGlobalConfig *QGlobalConfig::instance()
{
    // Made on first use and kept for the life of the process.
    static QGlobalConfig *const hub = new QGlobalConfig;
    return hub;
}

QGlobalConfig::QGlobalConfig(QObject *parent) : CDataStore(nullptr, nullptr, parent)
{
    // Qt needs the type registered by name before a queued connection can copy the argument of
    // SignalDeviceEvent to another thread.
    qRegisterMetaType<VKDEVICE_EVENT_INFO_T>("VKDEVICE_EVENT_INFO_T");
    m_layouts.InitDefaultLayouts();
    loadClientInfo();
}

void QGlobalConfig::loadClientInfo()
{
    Branding::readClientInfo(QCoreApplication::applicationDirPath(), m_clientInfo);
}

QGlobalConfig::~QGlobalConfig()
{
    // The hub owns the favourite manager. Deleting it is harmless when none was made, since the
    // pointer is then null.
    delete m_favoriteManager;
    m_layouts.Clear();
    // A device and each of its groups point at each other; drop both
    // sides so that records nobody else holds are freed, deleted devices
    // still listed by a group among them.
    for (const TySpDeviceInfo &device : qAsConst(m_devices))
        device->ClearGroups();
    for (const TySpDeviceGroupInfo &group : qAsConst(m_deviceGroups))
        group->devices.clear();
}

// A random UUID as text, braces included. Such keys identify records in the cache, whereas the
// stored lists and parent fields refer to records by database index.
QString QGlobalConfig::createUniqueKey() { return QUuid::createUuid().toString(); }

// ---- loaders ---------------------------------------------------------------

void QGlobalConfig::loadInformations()
{
    // Read into a local map first: a failed read leaves the cached values as they were, and
    // readers wait only for the assignment, not for the database.
    QMap<QString, QString> values;
    if (!configDatabase()->readInformations(values))
        return;
    std::unique_lock locker(m_lock);
    m_informations = values;
}

void QGlobalConfig::loadDevices()
{
    QList<TySpDeviceInfo> records;
    if (!configDatabase()->readDevices(records))
        return;
    // Channels are linked in a second pass. A channel's row may come before its parent's, and the
    // parent is looked up in m_devices, so every device has to be filed first.
    QList<TySpDeviceInfo> channels;
    for (const TySpDeviceInfo &device : qAsConst(records)) {
        if (!device)
            continue;
        if (device->GetUuid().isEmpty())
            device->SetUuid(createUniqueKey());
        device->SetStreamsFromXml(device->GetStreamUrlXml());
        if (DEVICE_INFO::IsChildType(device->GetDeviceType()))
            channels.append(device);
        device->ParsePtzOptions();
        // Taken for each device after its key, streams and PTZ options are set, so readers do not
        // meet a half-prepared record. It has to be released before the second pass, which locks
        // again inside getDeviceInfoByIndex.
        std::unique_lock locker(m_lock);
        m_devices.insert(device->GetUuid(), device);
        // The counter tells getDeviceInfoByUniqueKey that its index is out of date. Code that
        // changes m_devices must step it under the same exclusive lock, or that lookup can return
        // a record that is no longer cached.
        ++m_devicesChanges;
    }
    for (const TySpDeviceInfo &channel : qAsConst(channels)) {
        const TySpDeviceInfo parent = getDeviceInfoByIndex(int(channel->GetParentDeviceIndex()));
        if (!parent)
            continue;
        // Sessions are made for recorders and cameras, so a channel carries its parent's session
        // ID. A channel whose parent index finds no device stays cached, but unlinked.
        channel->SetParentUuid(parent->GetUuid());
        channel->SetManageID(parent->GetManageID());
        parent->AddChild(channel);
    }
}

// Links both ways: each device learns of the group under the group's key, and the group lists the
// device. A channel already listed is not added again. It locks through resolveDevices, so it must
// be called without m_lock, and the devices must be cached by then, since unknown indexes are
// dropped.
void QGlobalConfig::linkGroupMembers(const TySpDeviceGroupInfo &group) const
{
    if (group->device_list.isEmpty())
        return;
    for (const TySpDeviceInfo &device : resolveDevices(group->device_list)) {
        device->AddGroup(group->group_key, group);
        if (DEVICE_INFO::IsChildType(device->GetDeviceType()) && group->devices.contains(device))
            continue;
        group->devices.append(device);
    }
}

void QGlobalConfig::loadDeviceGroups()
{
    QList<TySpDeviceGroupInfo> records;
    if (!configDatabase()->readDeviceGroups(records))
        return;
    // Groups with a parent wait for a second pass, when all groups are filed and the parent can be
    // found whatever the row order. A parent index of 0 marks a top-level group.
    QList<TySpDeviceGroupInfo> children;
    for (const TySpDeviceGroupInfo &group : qAsConst(records)) {
        if (!group)
            continue;
        if (group->group_key.isEmpty())
            group->group_key = createUniqueKey();
        // Done before the group is filed and outside the lock below, because linking takes m_lock
        // itself.
        linkGroupMembers(group);
        {
            std::unique_lock locker(m_lock);
            m_deviceGroups.insert(group->group_key, group);
        }
        if (group->parent_device_group_index != 0)
            children.append(group);
    }
    for (const TySpDeviceGroupInfo &group : qAsConst(children)) {
        const TySpDeviceGroupInfo parent =
            getDeviceGroupInfoByIndex(int(group->parent_device_group_index));
        if (!parent)
            continue;
        group->parent_group_key = parent->group_key;
        parent->child_groups.append(group);
    }
}

// Builds the drawable layout from the record's XML and stamps it with the record's key and index,
// so that an item found in m_layouts can be traced back to its row.
CLayoutItem QGlobalConfig::layoutItemOf(const LAYOUT_STRUCT &layout) const
{
    CLayoutItem item(layout.layout_xml);
    item.UniqueKey = layout.layout_key;
    item.LayoutIndex = qint32(layout.layout_index);
    return item;
}

void QGlobalConfig::loadLayouts()
{
    QList<TySpLayoutInfo> records;
    // A reload replaces what an earlier load cached: a row gone from the
    // database must not linger.
    m_layouts.Clear();
    {
        std::unique_lock locker(m_lock);
        m_layoutRecords.clear();
    }
    if (!configDatabase()->readLayouts(records))
        return;
    for (const TySpLayoutInfo &layout : qAsConst(records)) {
        if (!layout)
            continue;
        if (layout->layout_key.isEmpty())
            layout->layout_key = createUniqueKey();
        // Panels and favourites name a layout by its stored code, so it is
        // filed under that code rather than under a fresh id.
        m_layouts.SetLayout(layout->view_layout, layoutItemOf(*layout));
        std::unique_lock locker(m_lock);
        m_layoutRecords.insert(layout->layout_key, layout);
    }
}

void QGlobalConfig::loadUserGroups()
{
    QList<TySpUserGroupInfo> records;
    if (!configDatabase()->readUserGroups(records))
        return;
    QList<TySpUserGroupInfo> children;
    for (const TySpUserGroupInfo &group : qAsConst(records)) {
        if (!group)
            continue;
        if (group->user_group_key.isEmpty())
            group->user_group_key = createUniqueKey();
        // The index text is resolved against the cached devices, so an index that finds nothing is
        // missing from the allow map. Loading the devices later does not add it.
        for (const TySpDeviceInfo &device : resolveDevices(group->allow_device))
            group->allowed_devices.insert(device->GetUuid(), device);
        for (const TySpFavoriteInfo &favorite : resolveFavorites(group->allow_favorite))
            group->allowed_favorites.insert(favorite->favorite_key, favorite);
        {
            std::unique_lock locker(m_lock);
            m_userGroups.insert(group->user_group_key, group);
        }
        if (group->parent_user_group_index != 0)
            children.append(group);
    }
    // As with device groups, parents are looked up once all groups are filed. A group whose parent
    // is not found keeps its place in the cache without a link.
    for (const TySpUserGroupInfo &group : qAsConst(children)) {
        const TySpUserGroupInfo parent = getUserGroupInfo(group->parent_user_group_index);
        if (!parent)
            continue;
        group->parent_user_group_key = parent->user_group_key;
        parent->child_groups.append(group);
    }
}

// Turns the three index texts into maps by key, because rights checks ask by key. Entries are only
// added: one that has gone from the text stays in a map that already held it, so the full effect
// needs a record with empty maps.
void QGlobalConfig::linkUserAllowLists(const TySpUserInfo &user) const
{
    for (const TySpFavoriteInfo &favorite : resolveFavorites(user->allow_favorite))
        user->allowed_favorites.insert(favorite->favorite_key, favorite);
    for (const TySpDeviceInfo &device : resolveDevices(user->allow_device))
        user->allowed_devices.insert(device->GetUuid(), device);
    for (const TySpDeviceGroupInfo &group : resolveGroups(user->allow_device_group))
        user->allowed_device_groups.insert(group->group_key, group);
}

void QGlobalConfig::loadUsers()
{
    QList<TySpUserInfo> records;
    if (!configDatabase()->readUsers(records))
        return;
    for (const TySpUserInfo &user : qAsConst(records)) {
        if (!user)
            continue;
        if (user->user_key.isEmpty())
            user->user_key = createUniqueKey();
        // The row names its group by index while the cache uses keys, so the key is filled in
        // here. This is why user groups are loaded first; without a match the user's group key is
        // left alone.
        if (const TySpUserGroupInfo group = getUserGroupInfo(user->user_group_index))
            user->user_group_key = group->user_group_key;
        // This user gets access to all devices, favourites and device groups, whatever the stored
        // lists say. The rights checks test these flags before they look into the allow maps.
        if (user->permission_level == 0 && user->user_index == 1) {
            user->all_devices = true;
            user->all_favorites = true;
            user->all_device_groups = true;
        }
        linkUserAllowLists(user);
        std::unique_lock locker(m_lock);
        m_users.insert(user->user_key, user);
        // The insert may have replaced the record m_loginUser points at. Refreshing under the same
        // lock keeps rights checks from using the old record.
        refreshLoginUserLocked();
    }
}

void QGlobalConfig::loadEventPolicies()
{
    QList<TySpEventPolicy> records;
    if (!configDatabase()->readEventPolicies(records))
        return;
    for (const TySpEventPolicy &policy : qAsConst(records)) {
        if (!policy)
            continue;
        if (policy->key.isEmpty())
            policy->key = createUniqueKey();
        // Devices are resolved once here, so findEventPolicies can compare records without parsing
        // text for each event. The devices must therefore be cached before the policies are
        // loaded.
        policy->eventin_devices = resolveDevices(policy->eventin_device_list);
        policy->eventout_devices = resolveDevices(policy->eventout_device_list);
        std::unique_lock locker(m_lock);
        m_eventPolicies.insert(policy->key, policy);
    }
}

// Gives the devices in the order of the text and leaves out indexes that match nothing. The lock
// is taken anew for each index, so callers must not hold m_lock, and the list as a whole is not
// one snapshot of the cache.
QList<TySpDeviceInfo> QGlobalConfig::resolveDevices(const QString &text) const
{
    QList<TySpDeviceInfo> out;
    if (text.isEmpty())
        return out;
    for (qint64 index : parseIndexText(text)) {
        std::shared_lock locker(m_lock);
        if (const TySpDeviceInfo device = findDeviceByIndexLocked(index))
            out.append(device);
        else
            qCDebug(lcConfig) << "device not exist";
    }
    return out;
}

QList<TySpDeviceGroupInfo> QGlobalConfig::resolveGroups(const QString &text) const
{
    QList<TySpDeviceGroupInfo> out;
    if (text.isEmpty())
        return out;
    for (qint64 index : parseIndexText(text)) {
        std::shared_lock locker(m_lock);
        if (const TySpDeviceGroupInfo group = findGroupByIndexLocked(index))
            out.append(group);
        else
            qCDebug(lcConfig) << "device group not exist";
    }
    return out;
}

// ---- lookups -----------------------------------------------------------------

TySpDeviceInfo QGlobalConfig::findDeviceByIndexLocked(qint64 index) const
{
    return findFirst(m_devices, [&](const TySpDeviceInfo &device) { return device->GetDeviceIndex() == index; });
}

TySpDeviceGroupInfo QGlobalConfig::findGroupByIndexLocked(qint64 index) const
{
    return findFirst(m_deviceGroups, [&](const TySpDeviceGroupInfo &group) { return group->device_group_index == index; });
}

TySpUserGroupInfo QGlobalConfig::findUserGroupByIndexLocked(int index) const
{
    return findFirst(m_userGroups, [&](const TySpUserGroupInfo &group) { return group->user_group_index == index; });
}

TySpUserInfo QGlobalConfig::findUserLocked(const QString &id) const
{
    return findFirst(m_users, [&](const TySpUserInfo &user) { return user->id == id; });
}

// Points m_loginUser at the cached record that now carries the login ID. If that user was removed
// or given another ID, the pointer becomes null while m_loginUserId stays: the program still
// counts as logged in, but loginUserMay refuses everything. The caller holds m_lock exclusively.
void QGlobalConfig::refreshLoginUserLocked()
{
    m_loginUser = m_loginUserId.isEmpty() ? TySpUserInfo() : findUserLocked(m_loginUserId);
}

TySpDeviceInfo QGlobalConfig::getDeviceInfo(const QString &key) const
{
    if (key.isEmpty())
        return {};
    std::shared_lock locker(m_lock);
    return m_devices.value(key);
}

TySpDeviceInfo QGlobalConfig::getDeviceInfoByIndex(const int &index) const
{
    std::shared_lock locker(m_lock);
    return findDeviceByIndexLocked(index);
}

TySpDeviceInfo QGlobalConfig::getDeviceInfoByMac(const QString &mac) const
{
    if (mac.isEmpty())
        return {};
    std::shared_lock locker(m_lock);
    // A parent index of 0 limits the search to top-level devices, so a channel with the same MAC
    // address is not returned in place of its recorder.
    return findFirst(m_devices, [&](const TySpDeviceInfo &device) { return device->GetParentDeviceIndex() == 0 && device->GetMacAddress() == mac; });
}

TySpDeviceInfo QGlobalConfig::getDeviceInfoByUniqueKey(const QString &key) const
{
    if (key.isEmpty())
        return {};
    // Several threads may hold this shared lock at once, and any of them may rebuild the index, so
    // the index has a mutex of its own. The order is m_lock first, then the mutex, as in
    // deleteDevice and forgetRecords; the reverse order could deadlock.
    std::shared_lock locker(m_lock);
    std::lock_guard<std::mutex> index(m_uniqueKeyIndexMutex);
    // Read before the sweep: a key written meanwhile makes the next call sweep again.
    const quint64 keys = DEVICE_INFO::UniqueKeyWrites();
    // The index is rebuilt on demand, when the set of devices or any unique key has changed since
    // the last sweep. Otherwise the lookup costs a single map access instead of a walk through all
    // devices.
    if (m_uniqueKeyIndexDevices != m_devicesChanges || m_uniqueKeyIndexKeys != keys) {
        m_uniqueKeyIndex.clear();
        for (const TySpDeviceInfo &device : m_devices) {
            const QString own = device->GetUniqueKey();
            // Devices without a unique key are not indexed. When two share a key, the first one in
            // the order of m_devices is kept.
            if (!own.isEmpty() && !m_uniqueKeyIndex.contains(own))
                m_uniqueKeyIndex.insert(own, device);
        }
        m_uniqueKeyIndexDevices = m_devicesChanges;
        m_uniqueKeyIndexKeys = keys;
    }
    return m_uniqueKeyIndex.value(key);
}

TySpDeviceGroupInfo QGlobalConfig::getDeviceGroupInfo(const QString &key) const
{
    std::shared_lock locker(m_lock);
    return m_deviceGroups.value(key);
}

TySpDeviceGroupInfo QGlobalConfig::getDeviceGroupInfoByIndex(const int &index) const
{
    std::shared_lock locker(m_lock);
    return findGroupByIndexLocked(index);
}

TySpDeviceGroupInfo QGlobalConfig::getDeviceGroupInfoByUniqueKey(const QString &key) const
{
    if (key.isEmpty())
        return {};
    std::shared_lock locker(m_lock);
    return findFirst(m_deviceGroups, [&](const TySpDeviceGroupInfo &group) { return group->unique_key == key; });
}

QList<qint64> QGlobalConfig::getParentGroupIndexes(int index) const
{
    // Lists the ancestors from the nearest upwards, without the group itself. If group 7 lies in
    // 4, and 4 lies in the top-level group 2, the result is 4, 2. An unknown index gives an empty
    // list.
    QList<qint64> out;
    std::shared_lock locker(m_lock);
    TySpDeviceGroupInfo group = findGroupByIndexLocked(index);
    // Bounded by the number of groups, so a stored cycle cannot loop forever.
    for (int steps = 0; group && steps < m_deviceGroups.size(); ++steps) {
        group = findGroupByIndexLocked(group->parent_device_group_index);
        if (!group || group->device_group_index == 0)
            break;
        out.append(group->device_group_index);
    }
    return out;
}

TySpEventPolicy QGlobalConfig::getEventPolicyInfo(const QString &key) const
{
    std::shared_lock locker(m_lock);
    return m_eventPolicies.value(key);
}

TySpEventPolicy QGlobalConfig::getEventPolicyInfoByUniqueKey(const QString &key) const
{
    std::shared_lock locker(m_lock);
    return findFirst(m_eventPolicies, [&](const TySpEventPolicy &policy) { return policy->unique_key == key; });
}

TySpLayoutInfo QGlobalConfig::getLayoutInfoByIndex(const int &index) const
{
    std::shared_lock locker(m_lock);
    const TySpLayoutInfo found =
        findFirst(m_layoutRecords, [&](const TySpLayoutInfo &layout) { return layout->layout_index == index; });
    // A copy: an edit reaches the cache only through modifyLayout.
    return found ? TySpLayoutInfo(new LAYOUT_STRUCT(*found)) : TySpLayoutInfo();
}

namespace {
// Adds the implied rights to a copy, so the cached record keeps its authority as stored and the
// extra bits do not show up in comparisons or saved rows. Edits to the returned record do not
// reach the cache either. A null user stays null.
TySpUserInfo withImpliedRights(const TySpUserInfo &user)
{
    if (!user)
        return {};
    TySpUserInfo copy(new USER_STRUCT(*user));
    copy->authority |= Rights::kImplied;
    return copy;
}
} // namespace

TySpUserInfo QGlobalConfig::getUserInfo(const QString &id) const
{
    std::shared_lock locker(m_lock);
    return withImpliedRights(findUserLocked(id));
}

TySpUserInfo QGlobalConfig::getUserInfoByUniqueKey(const QString &key) const
{
    std::shared_lock locker(m_lock);
    for (const TySpUserInfo &user : m_users)
        if (user->unique_key == key)
            return withImpliedRights(user);
    return {};
}

TySpUserGroupInfo QGlobalConfig::getUserGroupInfo(int index) const
{
    std::shared_lock locker(m_lock);
    return findUserGroupByIndexLocked(index);
}

TySpUserGroupInfo QGlobalConfig::getUserGroupInfoByKey(const QString &key) const
{
    std::shared_lock locker(m_lock);
    return m_userGroups.value(key);
}

TySpUserGroupInfo QGlobalConfig::getUserGroupInfoByUniqueKey(const QString &key) const
{
    if (key.isEmpty())
        return {};
    std::shared_lock locker(m_lock);
    return findFirst(m_userGroups, [&](const TySpUserGroupInfo &group) { return group->unique_key == key; });
}

QString QGlobalConfig::getInformation(const QString &key) const
{
    std::shared_lock locker(m_lock);
    return m_informations.value(key);
}

// ---- list getters ------------------------------------------------------------

QList<TySpDeviceInfo> QGlobalConfig::getDeviceList(bool all) const
{
    // The login ID and the device list are copied in one locked block, which must end before the
    // loop: isDeviceAllowed takes m_lock again. An ID without a cached user gives an empty list,
    // even when all is set.
    QString userId;
    QList<TySpDeviceInfo> devices;
    {
        std::shared_lock locker(m_lock);
        userId = m_loginUserId;
        if (userId.isEmpty() || !findUserLocked(userId))
            return {};
        devices = m_devices.values();
    }
    QList<TySpDeviceInfo> out;
    for (const TySpDeviceInfo &device : qAsConst(devices)) {
        // Devices marked as pending are left out even when all is set.
        if (device->IsPendingAdd())
            continue;
        if (all || isDeviceAllowed(userId, device->GetUuid()))
            out.append(device);
    }
    // Stored devices come first in ascending order, then those without a positive index in
    // descending order. The indexes -2, 3, 0, -1, 1 come out as 1, 3, 0, -1, -2.
    std::sort(out.begin(), out.end(), [](const TySpDeviceInfo &a, const TySpDeviceInfo &b) {
        const qint64 ia = a->GetDeviceIndex();
        const qint64 ib = b->GetDeviceIndex();
        if ((ia > 0) != (ib > 0))
            return ia > 0;
        return ia > 0 ? ia < ib : ia > ib;
    });
    return out;
}

QList<TySpDeviceGroupInfo> QGlobalConfig::getDeviceGroupList(bool all) const
{
    if (!isLoggedIn())
        return {};
    const QString userId = getLoginUserId();
    QList<TySpDeviceGroupInfo> out;
    // valuesOf has released the lock before the loop body runs, so isDeviceGroupAllowed can take
    // it again for each group.
    for (const TySpDeviceGroupInfo &group : valuesOf(m_lock, m_deviceGroups))
        if (all || isDeviceGroupAllowed(userId, group->group_key))
            out.append(group);
    // Top-level groups come before nested ones, each part ascending by index. Group 9 without a
    // parent therefore precedes group 2 that has one.
    std::sort(out.begin(), out.end(),
              [](const TySpDeviceGroupInfo &a, const TySpDeviceGroupInfo &b) {
                  const bool ta = a->parent_device_group_index == 0;
                  const bool tb = b->parent_device_group_index == 0;
                  if (ta != tb)
                      return ta;
                  return a->device_group_index < b->device_group_index;
              });
    return out;
}

QList<TySpEventPolicy> QGlobalConfig::getEventPolicyList() const
{
    if (!isLoggedIn())
        return {};
    QList<TySpEventPolicy> out = valuesOf(m_lock, m_eventPolicies);
    // Stored policies ascending; policies not saved yet (index 0) last.
    std::sort(out.begin(), out.end(), [](const TySpEventPolicy &a, const TySpEventPolicy &b) {
        const bool sa = a->event_policy_index != 0;
        const bool sb = b->event_policy_index != 0;
        if (sa != sb)
            return sa;
        return a->event_policy_index < b->event_policy_index;
    });
    return out;
}

QList<TySpEventPolicy> QGlobalConfig::getEventPolicyListCopy() const
{
    // Each policy record is duplicated, so an editor can change the copies freely and hand a
    // finished one to modifyEventPolicy. Unlike them, the records from getEventPolicyList are the
    // cached ones.
    QList<TySpEventPolicy> out;
    for (const TySpEventPolicy &policy : getEventPolicyList())
        out.append(TySpEventPolicy(new EVENTPOLICY_STRUCT(*policy)));
    return out;
}

QList<TySpLayoutInfo> QGlobalConfig::getLayoutList() const
{
    QList<TySpLayoutInfo> out = valuesOf(m_lock, m_layoutRecords);
    std::sort(out.begin(), out.end(), [](const TySpLayoutInfo &a, const TySpLayoutInfo &b) {
        return a->layout_index < b->layout_index;
    });
    return out;
}

QList<TySpUserInfo> QGlobalConfig::getUserList() const
{
    QList<TySpUserInfo> out = valuesOf(m_lock, m_users);
    std::sort(out.begin(), out.end(), [](const TySpUserInfo &a, const TySpUserInfo &b) {
        return a->user_index < b->user_index;
    });
    return out;
}

QList<TySpUserGroupInfo> QGlobalConfig::getUserGroupList() const
{
    QList<TySpUserGroupInfo> out = valuesOf(m_lock, m_userGroups);
    std::sort(out.begin(), out.end(), [](const TySpUserGroupInfo &a, const TySpUserGroupInfo &b) {
        const bool ta = a->parent_user_group_index == 0;
        const bool tb = b->parent_user_group_index == 0;
        if (ta != tb)
            return ta;
        return a->user_group_index < b->user_group_index;
    });
    return out;
}

// ---- adding ----------------------------------------------------------------

void QGlobalConfig::createSessionFor(const TySpDeviceInfo &device)
{
    // Without services no session or status entry can be made, and the device is simply left as it
    // is. The parent lookup below takes m_lock, so this must run before the caller takes it.
    if (!m_services)
        return;
    const int type = device->GetDeviceType();
    // A session ID of -1 means that the device has none. A device that already has one keeps it
    // and only gets its status entry.
    if (device->GetManageID() == -1) {
        if (DEVICE_INFO::IsRecorderType(type) || DEVICE_INFO::IsCameraType(type)) {
            const int session =
                m_services->createSession(type, device->GetUuid(), device->GetPdiModelID());
            // A negative result leaves the ID at -1, so a later call tries again. A recorder's
            // channels take over its ID in either case.
            if (session >= 0)
                device->SetManageID(session);
            if (DEVICE_INFO::IsRecorderType(type))
                for (const TySpDeviceInfo &child : device->GetChildren())
                    child->SetManageID(device->GetManageID());
        } else if (DEVICE_INFO::IsChildType(type)) {
            // A channel gets no session of its own but uses its parent's. It is also added to the
            // parent's children unless it is there already, so that a later session of the
            // recorder reaches it.
            if (const TySpDeviceInfo parent =
                    getDeviceInfoByIndex(int(device->GetParentDeviceIndex()))) {
                device->SetParentUuid(parent->GetUuid());
                device->SetManageID(parent->GetManageID());
                if (!parent->GetChildren().contains(device))
                    parent->AddChild(device);
            }
        }
    }
    m_services->addDeviceStatus(device);
}

// The database comes first when saving is asked for: if the insert fails, no session is made and
// the cache is untouched. The session is made before the device is filed, so that readers find it
// ready and the session code runs without the lock.
bool QGlobalConfig::addDevice(TySpDeviceInfo device, bool saveToDb, bool createSession)
{
    if (!device)
        return false;
    {
        std::shared_lock locker(m_lock);
        // The sequence is the number of devices cached before this one: with five cached, the new
        // device gets 5.
        device->SetSequence(m_devices.size());
    }
    if (saveToDb && (!configDatabase()->insertDevice(device)))
        return false;
    if (device->GetUuid().isEmpty())
        device->SetUuid(createUniqueKey());
    if (createSession)
        createSessionFor(device);
    std::unique_lock locker(m_lock);
    m_devices.insert(device->GetUuid(), device);
    ++m_devicesChanges;
    return true;
}

// The group is linked to its members and its parent before it is filed, because both steps look up
// records and take m_lock themselves. A parent that is not cached leaves the group unlinked but
// still added.
bool QGlobalConfig::addDeviceGroup(TySpDeviceGroupInfo group, bool saveToDb)
{
    if (!group)
        return false;
    if (saveToDb && (!configDatabase()->insertDeviceGroup(group)))
        return false;
    if (group->group_key.isEmpty())
        group->group_key = createUniqueKey();
    linkGroupMembers(group);
    if (group->parent_device_group_index != 0) {
        if (const TySpDeviceGroupInfo parent =
                getDeviceGroupInfoByIndex(int(group->parent_device_group_index))) {
            group->parent_group_key = parent->group_key;
            parent->child_groups.append(group);
        }
    }
    std::unique_lock locker(m_lock);
    m_deviceGroups.insert(group->group_key, group);
    return true;
}

bool QGlobalConfig::addEventPolicy(TySpEventPolicy policy, bool saveToDb)
{
    if (!policy)
        return false;
    if (saveToDb && (!configDatabase()->insertEventPolicy(policy)))
        return false;
    if (policy->key.isEmpty())
        policy->key = createUniqueKey();
    std::unique_lock locker(m_lock);
    m_eventPolicies.insert(policy->key, policy);
    return true;
}

bool QGlobalConfig::addLayout(TySpLayoutInfo layout)
{
    // A layout has no cache-only form: it is written to the database first, and a failed insert
    // leaves both the records and the drawable layouts unchanged.
    if (!layout || !configDatabase()->insertLayout(layout))
        return false;
    if (layout->layout_key.isEmpty())
        layout->layout_key = createUniqueKey();
    {
        std::unique_lock locker(m_lock);
        m_layoutRecords.insert(layout->layout_key, layout);
        m_layouts.SetLayout(layout->view_layout, layoutItemOf(*layout));
    }
    // Logged after the locked block has ended, since logActivity reads the login ID under m_lock
    // and would block on a lock this thread still held.
    logActivity(kLogLayoutAdd, QString(), layout->layout_name);
    return true;
}

bool QGlobalConfig::addUser(TySpUserInfo user, bool saveToDb)
{
    if (!user)
        return false;
    {
        // Login and rights lookups go by user ID and take the first match, so a second user with
        // the same ID is refused before anything is written.
        std::shared_lock locker(m_lock);
        if (findUserLocked(user->id))
            return false;
    }
    if (user->user_key.isEmpty())
        user->user_key = createUniqueKey();
    if (saveToDb && (!configDatabase()->insertUser(user)))
        return false;
    std::unique_lock locker(m_lock);
    m_users.insert(user->user_key, user);
    // The new user may carry the current login ID, for example when that user was deleted and is
    // added again; the login then regains a record.
    refreshLoginUserLocked();
    return true;
}

bool QGlobalConfig::addUserGroup(TySpUserGroupInfo group, bool saveToDb)
{
    if (!group)
        return false;
    // The key is made before the duplicate check, so that a group without a key is not mistaken
    // for another one. A group whose key is cached already is refused; changing it is the task of
    // modifyUserGroup.
    if (group->user_group_key.isEmpty())
        group->user_group_key = createUniqueKey();
    {
        std::shared_lock locker(m_lock);
        if (m_userGroups.contains(group->user_group_key))
            return false;
    }
    if (saveToDb && (!configDatabase()->insertUserGroup(group)))
        return false;
    std::unique_lock locker(m_lock);
    m_userGroups.insert(group->user_group_key, group);
    return true;
}

// ---- changing ------------------------------------------------------------------

bool QGlobalConfig::modifyDevice(TySpDeviceInfo device, bool saveToDb)
{
    if (!device)
        return false;
    // The exclusive lock spans the check, the database write and the replacement, so no other
    // writer can remove the device in between. The price is that readers wait for the database.
    std::unique_lock locker(m_lock);
    if (!m_devices.contains(device->GetUuid()))
        return false;
    if (saveToDb) {
        if (!configDatabase()->updateDevice(device))
            return false;
        // A recorder's channels have rows of their own and are written along with it. If one of
        // them fails, the method returns false and the cached entry is not replaced.
        if (DEVICE_INFO::IsRecorderType(device->GetDeviceType()))
            for (const TySpDeviceInfo &child : device->GetChildren())
                if (!configDatabase()->updateDevice(child))
                    return false;
    }
    m_devices.insert(device->GetUuid(), device);
    ++m_devicesChanges;
    return true;
}

bool QGlobalConfig::modifyDevices(const QList<TySpDeviceInfo> &devices, bool saveToDb)
{
    std::unique_lock locker(m_lock);
    if (saveToDb && (!configDatabase()->updateDevices(devices)))
        return false;
    // The cache is touched only after the database has accepted the batch. Null entries are
    // skipped, and one step of the change counter covers the whole batch.
    for (const TySpDeviceInfo &device : devices)
        if (device)
            m_devices.insert(device->GetUuid(), device);
    ++m_devicesChanges;
    return true;
}

namespace {
// Finds key, writes through save when asked, then puts record in its place.
template <typename Map, typename Save>
bool replaceCached(std::shared_mutex &lock, Map &map, const QString &key,
                   const typename Map::mapped_type &record, bool saveToDb, Save save)
{
    // The exclusive lock is held while save runs, so save must not call anything that takes
    // m_lock. An unknown key or a failed save returns false with the old record still in place.
    std::unique_lock locker(lock);
    if (!map.contains(key))
        return false;
    if (saveToDb && !save())
        return false;
    map.insert(key, record);
    return true;
}
} // namespace

bool QGlobalConfig::modifyDeviceGroup(TySpDeviceGroupInfo group, bool saveToDb)
{
    if (!group)
        return false;
    return replaceCached(m_lock, m_deviceGroups, group->group_key, group, saveToDb,
                         [&] { return configDatabase()->updateDeviceGroup(group); });
}

// Writes the record the cache already holds, for changes made directly on it. An unknown key
// returns false without a call to the database.
bool QGlobalConfig::saveDeviceGroup(const QString &key)
{
    std::unique_lock locker(m_lock);
    const TySpDeviceGroupInfo group = m_deviceGroups.value(key);
    return group && configDatabase()->updateDeviceGroup(group);
}

bool QGlobalConfig::modifyEventPolicy(TySpEventPolicy policy, bool saveToDb)
{
    if (!policy)
        return false;
    return replaceCached(m_lock, m_eventPolicies, policy->key, policy, saveToDb,
                         [&] { return configDatabase()->updateEventPolicy(policy); });
}

bool QGlobalConfig::modifyUser(TySpUserInfo user, bool saveToDb)
{
    if (!user)
        return false;
    if (!replaceCached(m_lock, m_users, user->user_key, user, saveToDb,
                       [&] { return configDatabase()->updateUser(user); }))
        return false;
    // replaceCached has released its lock, so it is taken again here. If the edit changed the ID
    // of the logged-in user, the refresh finds no match and the login loses its rights.
    std::unique_lock locker(m_lock);
    refreshLoginUserLocked();
    return true;
}

bool QGlobalConfig::modifyUserGroup(TySpUserGroupInfo group, bool saveToDb)
{
    if (!group)
        return false;
    return replaceCached(m_lock, m_userGroups, group->user_group_key, group, saveToDb,
                         [&] { return configDatabase()->updateUserGroup(group); });
}

bool QGlobalConfig::modifyLayout(TySpLayoutInfo layout)
{
    if (!layout)
        return false;
    std::unique_lock locker(m_lock);
    if (!m_layoutRecords.contains(layout->layout_key) || !configDatabase()->updateLayout(layout))
        return false;
    // Kept as a copy, so the caller's record stays its own.
    m_layoutRecords.insert(layout->layout_key, TySpLayoutInfo(new LAYOUT_STRUCT(*layout)));
    // Records are filed by key and drawable layouts by code, so both places need the new version;
    // otherwise the panels would go on drawing the old arrangement.
    m_layouts.SetLayout(layout->view_layout, layoutItemOf(*layout));
    return true;
}

bool QGlobalConfig::saveLayout(const QString &key)
{
    TySpLayoutInfo layout;
    {
        std::shared_lock locker(m_lock);
        layout = m_layoutRecords.value(key);
    }
    if (!layout)
        return false;
    // No new record comes in here: the drawable layout is rebuilt from the cached record, and then
    // the same record is written to the database.
    m_layouts.SetLayout(layout->view_layout, layoutItemOf(*layout));
    return configDatabase()->updateLayout(layout);
}

bool QGlobalConfig::setInformation(const QString &key, const QString &value)
{
    if (!configDatabase()->saveInformation(key, value))
        return false;
    // The cache follows only after the database has taken the value, so getInformation does not
    // report a setting that was not saved. A new key is added, a known one overwritten.
    std::unique_lock locker(m_lock);
    m_informations.insert(key, value);
    return true;
}

// ---- removing ------------------------------------------------------------------

bool QGlobalConfig::deleteDevice(TySpDeviceInfo device, bool fromDb)
{
    if (!device)
        return false;
    // Held through the database call, so the device cannot be changed between the check and the
    // removal. When the delete fails, the device stays cached.
    std::unique_lock locker(m_lock);
    if (!m_devices.contains(device->GetUuid()))
        return false;
    if (fromDb && (!configDatabase()->deleteDevice(int(device->GetDeviceIndex()))))
        return false;
    m_devices.remove(device->GetUuid());
    ++m_devicesChanges;
    {
        // The index must not keep the record alive.
        std::lock_guard<std::mutex> index(m_uniqueKeyIndexMutex);
        m_uniqueKeyIndex.clear();
    }
    return true;
}

bool QGlobalConfig::deleteDeviceGroup(TySpDeviceGroupInfo group, bool fromDb)
{
    if (!group || group->group_key.isEmpty())
        return false;
    std::unique_lock locker(m_lock);
    if (!m_deviceGroups.contains(group->group_key))
        return false;
    if (fromDb && (!configDatabase()->deleteDeviceGroup(int(group->device_group_index))))
        return false;
    // Members and group point at each other: unlink them, or the group is
    // never freed.
    const TySpDeviceGroupInfo cached = m_deviceGroups.take(group->group_key);
    // The caller's record can be another object than the cached one, for instance an edited copy
    // with other members. Walking both lists reaches the devices of either. The links are removed
    // by key, so doing it twice for a shared member is meant to have no further effect.
    for (const TySpDeviceGroupInfo &g : {group, cached})
        for (const TySpDeviceInfo &device : qAsConst(g->devices))
            device->RemoveGroup(group->group_key);
    return true;
}

bool QGlobalConfig::deleteEventPolicy(const QString &key, bool fromDb)
{
    std::unique_lock locker(m_lock);
    // The cache is searched by key but the row is deleted by index, so the record has to be
    // fetched before either is removed.
    const TySpEventPolicy policy = m_eventPolicies.value(key);
    if (!policy)
        return false;
    if (fromDb && (!configDatabase()->deleteEventPolicy(policy->event_policy_index)))
        return false;
    m_eventPolicies.remove(key);
    return true;
}

bool QGlobalConfig::deleteLayout(const QString &key)
{
    TySpLayoutInfo layout;
    {
        std::unique_lock locker(m_lock);
        layout = m_layoutRecords.value(key);
        if (!layout)
            return false;
        m_layouts.RemoveLayout(layout->view_layout);
        if (!configDatabase()->deleteLayout(int(layout->layout_index)))
            return false;
        m_layoutRecords.remove(key);
    }
    logActivity(kLogLayoutDelete, QString(), layout->layout_name);
    return true;
}

bool QGlobalConfig::deleteUser(const QString &key, bool fromDb)
{
    std::unique_lock locker(m_lock);
    const TySpUserInfo user = m_users.value(key);
    if (!user)
        return false;
    if (fromDb && (!configDatabase()->deleteUser(user->user_index)))
        return false;
    m_users.remove(key);
    // When the logged-in user is deleted, this sets m_loginUser to null, and rights checks for the
    // login fail from then on, although its ID is kept.
    refreshLoginUserLocked();
    return true;
}

bool QGlobalConfig::deleteUserGroup(const QString &key, bool fromDb)
{
    std::unique_lock locker(m_lock);
    const TySpUserGroupInfo group = m_userGroups.value(key);
    if (!group)
        return false;
    if (fromDb && (!configDatabase()->deleteUserGroup(group->user_group_index)))
        return false;
    m_userGroups.remove(key);
    return true;
}

void QGlobalConfig::forgetRecords()
{
    // Empties the whole cache and ends the login, without touching the database, emitting a signal
    // or releasing sessions. The layouts go back to the defaults set up in the constructor, not to
    // an empty set.
    m_layouts.Clear();
    m_layouts.InitDefaultLayouts();
    std::unique_lock locker(m_lock);
    // Members and groups point at each other: every link goes, or what
    // they hold is never freed.
    QList<TySpDeviceInfo> devices = m_devices.values();
    for (const TySpDeviceInfo &device : m_devices)
        devices += device->GetChildren();
    // Groups are gathered from the map and from the devices themselves, because a device may still
    // point at a group that is no longer cached. In the same way, children are added to the device
    // list above, since they need not be filed in m_devices.
    QList<TySpDeviceGroupInfo> groups = m_deviceGroups.values();
    for (const TySpDeviceInfo &device : qAsConst(devices))
        groups += device->GetGroupList();
    for (const TySpDeviceGroupInfo &group : qAsConst(groups)) {
        if (!group)
            continue;
        // A group may list a device that has already been removed from the cache. Its links back
        // are cleared here, because the loop over the gathered devices would not reach it.
        for (const TySpDeviceInfo &member : qAsConst(group->devices))
            if (member)
                member->ClearGroups();
        group->devices.clear();
    }
    for (const TySpDeviceInfo &device : qAsConst(devices))
        if (device)
            device->ClearGroups();
    m_deviceGroups.clear();
    m_devices.clear();
    ++m_devicesChanges;
    {
        std::lock_guard<std::mutex> index(m_uniqueKeyIndexMutex);
        m_uniqueKeyIndex.clear();
    }
    m_favorites.clear();
    m_userGroups.clear();
    m_eventPolicies.clear();
    m_layoutRecords.clear();
    m_maps.clear();
    m_mapGroups.clear();
    m_mapItems.clear();
    m_mapItemGroups.clear();
    m_users.clear();
    m_informations.clear();
    // The login goes with the records: m_loginUser would otherwise keep a forgotten user alive,
    // and that user's rights in force.
    m_loginUserId.clear();
    m_loginUser.reset();
    m_defaultFavoriteKey.clear();
    m_screenLocked = false;
}

void QGlobalConfig::update(int flags)
{
    // Only the low 16 bits count: if they are all zero, the collected flags are reset. Otherwise
    // the bits 1, 2, 4 and 8 are added to those already set. So update(5) followed by update(2)
    // leaves 7, update(16) changes nothing, and update(0x10000) resets to 0.
    if ((flags & 0xFFFF) == 0) {
        m_changeFlags = 0;
        return;
    }
    m_changeFlags |= quint16(flags & (1 | 2 | 4 | 8));
}

// Does nothing when there is no log database. It takes m_lock to read the login ID, so callers
// must have released theirs.
void QGlobalConfig::logActivity(int code, const QString &deviceName, const QString &text)
{
    if (m_activeLogDb)
        m_activeLogDb->addUserLog(code, getLoginUserId(), deviceName, text);
}

// ---- comparisons -----------------------------------------------------------------

namespace {
// Compares the settings both public comparisons have in common. The UUID, the parent and the RTSP
// port are left to the callers, since the two treat them differently. The device name counts too,
// so a renamed device is reported as changed.
bool sameConnection(const DEVICE_INFO &a, const DEVICE_INFO &b)
{
    return a.GetDeviceChannel() == b.GetDeviceChannel() && a.GetDeviceType() == b.GetDeviceType()
        && a.GetDeviceMaxChannel() == b.GetDeviceMaxChannel()
        && a.GetDeviceName() == b.GetDeviceName() && a.GetModelName() == b.GetModelName()
        && a.GetModelType() == b.GetModelType() && a.GetProtocolType() == b.GetProtocolType()
        && a.GetAddress() == b.GetAddress() && a.GetHttpPort() == b.GetHttpPort()
        && a.GetHttpsPort() == b.GetHttpsPort() && a.IsSslEnable() == b.IsSslEnable()
        && a.GetMacAddress() == b.GetMacAddress()
        && a.GetZeroConfAddress() == b.GetZeroConfAddress() && a.GetID() == b.GetID()
        && a.GetPassword() == b.GetPassword() && a.GetStreamUrlXml() == b.GetStreamUrlXml()
        && a.IsEventEnable() == b.IsEventEnable() && a.IsAudioEnable() == b.IsAudioEnable()
        && a.IsPtzEnable() == b.IsPtzEnable() && a.GetStreamPort() == b.GetStreamPort()
        && a.GetSetupPort() == b.GetSetupPort() && a.GetSearchPort() == b.GetSearchPort()
        && a.GetWebserverPort() == b.GetWebserverPort() && a.GetOnvifUrl() == b.GetOnvifUrl()
        && a.GetOnvifPtz() == b.GetOnvifPtz() && a.IsEnableDvrns() == b.IsEnableDvrns()
        && a.GetDvrnsID() == b.GetDvrnsID() && a.GetDvrnsPassword() == b.GetDvrnsPassword()
        && a.GetInfoXml() == b.GetInfoXml() && a.GetHighStream() == b.GetHighStream()
        && a.GetLowStream() == b.GetLowStream() && a.GetConfigOptions() == b.GetConfigOptions()
        && a.GetPtzOptions() == b.GetPtzOptions() && a.GetConfigTxt() == b.GetConfigTxt();
}
} // namespace

// Both must be the same device by UUID, and the parent, firmware, fisheye and P2P settings must
// match as well. A null on either side makes them unequal, even if both are null.
bool QGlobalConfig::isEqualDevice(const TySpDeviceInfo &a, const TySpDeviceInfo &b)
{
    if (!a || !b || a->GetUuid() != b->GetUuid())
        return false;
    return a->GetParentUuid() == b->GetParentUuid() && sameConnection(*a, *b)
        && a->GetRtspPort() == b->GetRtspPort() && a->GetFirmware() == b->GetFirmware()
        && a->IsSupportFisheye() == b->IsSupportFisheye()
        && a->GetFisheyeLensModel() == b->GetFisheyeLensModel()
        && a->GetFisheyeLensModelCode() == b->GetFisheyeLensModelCode()
        && a->IsEnableP2p() == b->IsEnableP2p() && a->GetP2pPeerID() == b->GetP2pPeerID();
}

bool QGlobalConfig::isEqualDeviceConnection(const TySpDeviceInfo &a, const TySpDeviceInfo &b)
{
    if (!a || !b || !sameConnection(*a, *b))
        return false;
    // The RTSP port matters for cameras only; recorders and channels that differ in nothing else
    // count as the same connection. The UUIDs are not compared, so two separate records can match.
    // Testing one type is enough, because sameConnection has found both types equal.
    if (DEVICE_INFO::IsCameraType(b->GetDeviceType()))
        return a->GetRtspPort() == b->GetRtspPort();
    return true;
}

bool QGlobalConfig::isEqualDeviceGroup(const TySpDeviceGroupInfo &a, const TySpDeviceGroupInfo &b)
{
    if (!a || !b || a->group_key != b->group_key)
        return false;
    // The members are compared through the stored index text and their number, not one by one. The
    // count shows a change in the linked devices that has not been written to the text yet.
    return a->parent_group_key == b->parent_group_key
        && a->device_group_name == b->device_group_name && a->device_list == b->device_list
        && a->devices.size() == b->devices.size();
}

bool QGlobalConfig::isEqualDeviceList(const QList<TySpDeviceInfo> &a,
                                      const QList<TySpDeviceInfo> &b)
{
    // The order does not matter. The sizes are compared first, because the loop looks only for
    // entries of a and would miss an extra one in b.
    if (a.size() != b.size())
        return false;
    for (const TySpDeviceInfo &device : a)
        if (!b.contains(device))
            return false;
    return true;
}

bool QGlobalConfig::isEqualValueMap(const QMap<QString, QString> &a,
                                    const QMap<QString, QString> &b)
{
    if (a.size() != b.size())
        return false;
    // The contains test is needed because value() returns an empty string for a missing key.
    // Without it, a map with A set to an empty text would equal one that has B instead.
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        if (!b.contains(it.key()) || b.value(it.key()) != it.value())
            return false;
    return true;
}

namespace {

// The hourly flags of days 1 to 7 as on or off; a missing day or hour is off.
bool isSameWeek(const EventSchedule &a, const EventSchedule &b)
{
    // A flag counts as on when it is not zero, so stored values of 1 and 5 compare as equal. A
    // schedule with no entry for a day equals one that lists 24 zeros for it.
    const auto on = [](const EventSchedule &s, int day, int hour) {
        const auto it = s.constFind(day);
        return it != s.constEnd() && hour < it->size() && it->at(hour) != 0;
    };
    for (int day = 1; day <= 7; ++day)
        for (int hour = 0; hour < 24; ++hour)
            if (on(a, day, hour) != on(b, day, hour))
                return false;
    return true;
}

} // namespace

bool QGlobalConfig::isEqualEventPolicy(const TySpEventPolicy &a, const TySpEventPolicy &b)
{
    if (!a || !b || a->key != b->key)
        return false;
    // The name of a policy plays no part here: the two are equal when they react to the same
    // events from the same devices, with the same outputs and hours.
    return a->eventin_type == b->eventin_type && isEqualValueMap(a->eventin_map, b->eventin_map)
        && isEqualDeviceList(a->eventin_devices, b->eventin_devices)
        && a->eventout_type == b->eventout_type
        && isEqualValueMap(a->eventout_map, b->eventout_map)
        && isEqualDeviceList(a->eventout_devices, b->eventout_devices)
        && isSameWeek(a->schedule, b->schedule);
}

bool QGlobalConfig::isEqualUserGroup(const TySpUserGroupInfo &a, const TySpUserGroupInfo &b)
{
    if (!a || !b || a->user_group_key != b->user_group_key)
        return false;
    // Rights and allow lists are compared in their stored form, and child groups by number only. A
    // change inside a child group does not make its parent unequal.
    return a->parent_user_group_key == b->parent_user_group_key
        && a->user_group_name == b->user_group_name && a->permission_level == b->permission_level
        && a->authority == b->authority && a->allow_device == b->allow_device
        && a->allow_favorite == b->allow_favorite
        && a->allow_device_group == b->allow_device_group
        && a->child_groups.size() == b->child_groups.size();
}

bool QGlobalConfig::isEqualUser(const TySpUserInfo &a, const TySpUserInfo &b)
{
    if (!a || !b || a->user_index != b->user_index)
        return false;
    // Every field the user editor can change, so that no edit is missed.
    return a->user_key == b->user_key && a->permission_level == b->permission_level
        && a->authority == b->authority && a->all_access == b->all_access
        && a->id == b->id && a->user_name == b->user_name
        && a->password == b->password && a->previous_password == b->previous_password
        && a->allow_device == b->allow_device
        && a->allow_favorite == b->allow_favorite
        && a->allow_device_group == b->allow_device_group
        && a->allowed_devices.keys() == b->allowed_devices.keys()
        && a->allowed_device_groups.keys() == b->allowed_device_groups.keys()
        && a->allowed_favorites.keys() == b->allowed_favorites.keys();
}

namespace {
// Joins the indexes of the records with commas; index reads the number and skip leaves a record
// out. With a channel of index 4 before a recorder of index 7 and channels skipped, the text is
// ",7"; in the other order it is "7". A null entry does not count as the first element.
template <typename List, typename Index, typename Skip>
QString indexListText(const List &records, Index index, Skip skip)
{
    QString text;
    bool first = true;
    for (const auto &record : records) {
        if (!record)
            continue;
        // The separator goes before every element but the list's first, even
        // when the first was skipped: stored texts rely on that form.
        const bool isFirst = first;
        first = false;
        if (skip(record))
            continue;
        if (!isFirst)
            text += QLatin1Char(',');
        text += QString::number(index(record));
    }
    return text;
}
} // namespace

QString QGlobalConfig::deviceIndexListText(const QList<TySpDeviceInfo> &devices, bool withChannels)
{
    // Without withChannels, only devices that are not channels are written. A recorder's channels
    // need no entry in a user's list, because isDeviceAllowedLocked accepts a channel whose parent
    // is listed.
    return indexListText(
        devices, [](const TySpDeviceInfo &d) { return d->GetDeviceIndex(); },
        [withChannels](const TySpDeviceInfo &d) {
            return !withChannels && DEVICE_INFO::IsChildType(d->GetDeviceType());
        });
}

QString QGlobalConfig::groupIndexListText(const QList<TySpDeviceGroupInfo> &groups)
{
    return indexListText(
        groups, [](const TySpDeviceGroupInfo &g) { return g->device_group_index; },
        [](const TySpDeviceGroupInfo &) { return false; });
}

QString QGlobalConfig::favoriteIndexListText(const QList<TySpFavoriteInfo> &favorites)
{
    return indexListText(
        favorites, [](const TySpFavoriteInfo &f) { return f->favorite_index; },
        [](const TySpFavoriteInfo &) { return false; });
}

// ---- login and rights ------------------------------------------------------------

bool QGlobalConfig::passwordsMatch(const QString &a, const QString &b)
{
    // The loop covers the longer text and collects differences instead of stopping at the first,
    // so its running time does not show where the texts part. The sizes are mixed in at the start
    // because missing characters read as 0: a text ending in a zero character would otherwise
    // match the same text without it.
    const int length = qMax(a.size(), b.size());
    unsigned difference = unsigned(a.size() ^ b.size());
    for (int i = 0; i < length; ++i) {
        const ushort x = i < a.size() ? a.at(i).unicode() : 0;
        const ushort y = i < b.size() ? b.at(i).unicode() : 0;
        difference |= unsigned(x ^ y);
    }
    return difference == 0;
}

bool QGlobalConfig::checkPassword(const QString &userId, const QString &password) const
{
    if (userId.isEmpty())
        return false;
    // The stored password is copied under the lock and compared after it is released. An empty or
    // unknown user ID fails before any comparison.
    QString stored;
    {
        std::shared_lock locker(m_lock);
        const TySpUserInfo user = findUserLocked(userId);
        if (!user)
            return false;
        stored = user->password;
    }
    return passwordsMatch(stored, password);
}

bool QGlobalConfig::setLoginUser(const QString &userId, bool notify)
{
    // An empty ID means logout and counts as known, so the result is true. An unknown ID also logs
    // out, but returns false.
    bool known = userId.isEmpty();
    {
        // The ID and the record change under one lock, so readers do not see a new ID with the old
        // user's rights. The block must end before the notifications, because isLoggedIn and the
        // session methods take m_lock again.
        std::unique_lock locker(m_lock);
        const TySpUserInfo user = userId.isEmpty() ? TySpUserInfo() : findUserLocked(userId);
        // An unknown ID must not keep the previous user's rights.
        if (user) {
            known = true;
            m_loginUserId = userId;
        } else {
            m_loginUserId.clear();
        }
        m_loginUser = user;
    }
    if (!notify)
        return known;
    // The state is read back instead of being taken from userId: after an unknown ID, listeners
    // have to be told that nobody is logged in. Sessions are made or released last, when the login
    // already has its new value.
    const bool loggedIn = isLoggedIn();
    if (m_services)
        m_services->changeLoginStatus(loggedIn);
    emit ChangeLogginStatus(loggedIn);
    if (loggedIn) {
        if (m_services)
            m_services->startExportExecuter();
        createDeviceSessions();
    } else {
        if (m_services)
            m_services->stopExportExecuter();
        releaseDeviceSessions();
    }
    return known;
}

QString QGlobalConfig::getLoginUserId() const
{
    std::shared_lock locker(m_lock);
    return m_loginUserId;
}

bool QGlobalConfig::isLoggedIn() const
{
    std::shared_lock locker(m_lock);
    return !m_loginUserId.isEmpty();
}

TySpUserInfo QGlobalConfig::loginUser() const
{
    std::shared_lock locker(m_lock);
    // The caller gets a copy with the implied rights added, or null when nobody is logged in or
    // the user's record is gone.
    return withImpliedRights(m_loginUser);
}

bool QGlobalConfig::loginUserHolds(quint64 right) const
{
    return loginUserMay(right);
}

void QGlobalConfig::createDeviceSessions()
{
    if (!m_services)
        return;
    // Covers only the devices this user may see. The list is a copy taken before the loop, so the
    // lookups and service calls inside run without m_lock.
    for (const TySpDeviceInfo &device : getDeviceList(false)) {
        m_services->addDeviceStatus(device);
        const int type = device->GetDeviceType();
        if (DEVICE_INFO::IsRecorderType(type) || DEVICE_INFO::IsCameraType(type)) {
            const int session =
                m_services->createSession(type, device->GetUuid(), device->GetPdiModelID());
            // A device without a session is left unconnected; the others
            // still get theirs.
            if (session < 0)
                continue;
            device->SetManageID(session);
            if (DEVICE_INFO::IsRecorderType(type))
                for (const TySpDeviceInfo &child : device->GetChildren())
                    child->SetManageID(session);
        } else if (DEVICE_INFO::IsChildType(type)) {
            if (const TySpDeviceInfo parent = getDeviceInfo(device->GetParentUuid()))
                device->SetManageID(parent->GetManageID());
        }
    }
    // Connecting waits until the session IDs are handed out, so that the channels carry theirs by
    // then.
    m_services->connectDeviceSessions();
}

void QGlobalConfig::releaseDeviceSessions()
{
    if (!m_services)
        return;
    m_services->clearDeviceStatus();
    // The services name the device of a session by key, and its ID goes back to -1. That value
    // lets createSessionFor make a new session later. The callback takes m_lock, so this method
    // must be called without it.
    m_services->releaseSessions([this](const QString &deviceKey) {
        if (const TySpDeviceInfo device = getDeviceInfo(deviceKey))
            device->SetManageID(-1);
    });
}

void QGlobalConfig::reloadConfig(int flag)
{
    // A flag of 0 or less keeps the login: its state is announced again, and the status entries
    // and connections are renewed without making new sessions. A positive flag logs out first, so
    // that listeners of signalChangeUserConfig already find no user and no sessions in use. The
    // map tree is refreshed either way.
    if (flag <= 0) {
        const bool loggedIn = isLoggedIn();
        if (m_services)
            m_services->changeLoginStatus(loggedIn);
        emit ChangeLogginStatus(loggedIn);
        if (m_services) {
            for (const TySpDeviceInfo &device : getDeviceList(false))
                m_services->addDeviceStatus(device);
            m_services->connectDeviceSessions();
        }
    } else {
        setLoginUser(QString(), true);
        emit signalChangeUserConfig(flag);
    }
    emit SignalMapTreeUpdate();
}

bool QGlobalConfig::isDeviceAllowedLocked(const TySpUserInfo &user, const QString &deviceKey) const
{
    if (!user)
        return false;
    if (user->all_access != 0 || user->all_devices)
        return true;
    // A channel is allowed when its recorder is on the user's list, even if the channel is not.
    // With recorder R listed, each of its channels passes. The channel has to be cached for this,
    // because its parent is read from the record.
    const TySpDeviceInfo device = deviceKey.isEmpty() ? TySpDeviceInfo() : m_devices.value(deviceKey);
    if (device && DEVICE_INFO::IsChildType(device->GetDeviceType())
        && user->allowed_devices.contains(device->GetParentUuid()))
        return true;
    return user->allowed_devices.contains(deviceKey);
}

bool QGlobalConfig::isDeviceAllowed(const QString &userId, const QString &deviceKey) const
{
    // Takes the lock for the user lookup and the check together, so both see the same state. An
    // unknown user ID gives a null user and therefore false.
    std::shared_lock locker(m_lock);
    return isDeviceAllowedLocked(findUserLocked(userId), deviceKey);
}

bool QGlobalConfig::isDeviceGroupAllowed(const QString &userId, const QString &groupKey) const
{
    std::shared_lock locker(m_lock);
    const TySpUserInfo user = findUserLocked(userId);
    if (!user)
        return false;
    if (user->all_access != 0 || user->all_device_groups)
        return true;
    return user->allowed_device_groups.contains(groupKey);
}

bool QGlobalConfig::isActionAllowedLocked(const TySpUserInfo &user, quint64 right,
                                          const Rights::Target &target) const
{
    // Two tests must pass: the user holds the right, and the target is one he may use. With kNone
    // only the target is tested.
    if (!user)
        return false;
    if (right != Rights::kNone) {
        // The implied rights are added before the test. One shared bit is enough: right 4 against
        // a combined value of 6 leaves 4 and passes, against 3 it leaves 0 and is refused. A
        // combined value equal to kAll passes without the bit test.
        const quint64 rights = user->authority | Rights::kImplied;
        if (rights != Rights::kAll && (rights & right) == 0)
            return false;
    }
    switch (target.kind) {
    case Rights::Target::Nothing:
        return true;
    case Rights::Target::Device:
        // An unknown key names nothing the user may use, whatever his lists say.
        return !target.key.isEmpty() && m_devices.contains(target.key)
               && isDeviceAllowedLocked(user, target.key);
    case Rights::Target::DeviceGroup:
        // The group must be cached, even for a user with full access; a key that was deleted or
        // never existed is refused. Favourites below follow the same rule.
        return !target.key.isEmpty() && m_deviceGroups.contains(target.key)
               && (user->all_access != 0 || user->all_device_groups
                   || user->allowed_device_groups.contains(target.key));
    case Rights::Target::Favorite:
        return !target.key.isEmpty() && m_favorites.contains(target.key)
               && (user->all_access != 0 || user->all_favorites
                   || user->allowed_favorites.contains(target.key));
    }
    // Reached only by a kind that none of the cases handles; it is refused rather than let
    // through.
    return false;
}

bool QGlobalConfig::isActionAllowed(const QString &userId, quint64 right, const Rights::Target &target) const
{
    std::shared_lock locker(m_lock);
    return isActionAllowedLocked(findUserLocked(userId), right, target);
}

bool QGlobalConfig::loginUserMay(quint64 right, const Rights::Target &target) const
{
    std::shared_lock locker(m_lock);
    // The login's own record: a user renamed or removed since holds nothing.
    return isActionAllowedLocked(m_loginUser, right, target);
}

bool QGlobalConfig::loginUserMay(quint64 right, const TySpDeviceInfo &device) const
{
    // A null device is refused here. Handing on an empty target instead would test the right alone
    // and could allow the action.
    return device && loginUserMay(right, Rights::Target::device(device->GetUuid()));
}

bool QGlobalConfig::getAudioEnableState() const
{
    // The preference is tested first: when sound is switched off there, the user's rights are not
    // looked at. Both have to agree for sound to be on.
    if (!m_preference.osd_enable_audio)
        return false;
    // Nobody logged in: no user, no audio right.
    return loginUserHolds(Rights::kAudio);
}

bool QGlobalConfig::getMicEnableState() const
{
    if (!m_preference.osd_enable_mic)
        return false;
    return loginUserHolds(Rights::kAudio);
}

QList<TySpEventPolicy> QGlobalConfig::findEventPolicies(const TySpDeviceInfo &device, int eventCode,
                                                        int value) const
{
    QList<TySpEventPolicy> policies;
    {
        std::shared_lock locker(m_lock);
        if (m_loginUserId.isEmpty())
            return {};
        // The policies are copied under the lock and matched after it is released. With nobody
        // logged in, no policy applies.
        policies = m_eventPolicies.values();
    }
    QList<TySpEventPolicy> out;
    for (const TySpEventPolicy &policy : qAsConst(policies)) {
        // A policy applies only if it lists this very device and has this event type. The value is
        // then tested for the types below; other types need no further match.
        if (!policy->eventin_devices.contains(device) || policy->eventin_type != eventCode)
            continue;
        bool applies = true;
        switch (eventCode) {
        case 3:
            // The stored trigger counts from 0 and the event value from 1: a stored "0" matches
            // value 1 and "2" matches 3. A missing or unreadable entry reads as 0 and so matches
            // value 1.
            applies = policy->eventin_map.value(QStringLiteral("TRIGGER")).toInt() + 1 == value;
            break;
        case 8:
        case 9:
        case 12: {
            const char *name = eventCode == 8 ? "VALINE" : eventCode == 9 ? "VAFIELD" : "VAINTRUSION";
            const int wanted = policy->eventin_map.value(QLatin1String(name)).toInt();
            // A stored 0 matches any value, and so does a missing entry, because toInt gives 0 for
            // it. With "2" stored, only an event with value 2 applies.
            applies = wanted == 0 || wanted == value;
            break;
        }
        default:
            break;
        }
        if (applies && !out.contains(policy))
            out.append(policy);
    }
    return out;
}

int QGlobalConfig::getLiveStreamIndex() const
{
    return Preference::liveStreamType(m_preference.live_stream);
}

void QGlobalConfig::emitDeviceEvent(VKDEVICE_EVENT_INFO_T event) { emit SignalDeviceEvent(event); }

QMetaObject::Connection QGlobalConfig::connectLoginChanged(QObject *context,
                                                           std::function<void(bool loggedIn)> slot) const
{
    // Qt ends the connection when context is destroyed, so the slot cannot run on a dead object.
    // Being bound to context, the slot also runs in that object's thread when the signal comes
    // from another one.
    return connect(this, &QGlobalConfig::ChangeLogginStatus, context, std::move(slot));
}

QMetaObject::Connection QGlobalConfig::connectMapTreeUpdate(QObject *context, std::function<void()> slot) const
{
    return connect(this, &QGlobalConfig::SignalMapTreeUpdate, context, std::move(slot));
}

QMetaObject::Connection QGlobalConfig::connectPreferenceChange(QObject *context, std::function<void()> slot,
                                                               Qt::ConnectionType type) const
{
    // The caller picks the connection type. With a direct connection the slot runs in the emitting
    // thread; with a queued one it waits for the event loop of context's thread.
    return connect(this, &QGlobalConfig::signalPreferenceChange, context, std::move(slot), type);
}

// Only passes the request on as a signal; the import itself is left to whatever is connected, and
// no result comes back to the caller.
void QGlobalConfig::importDatabase(QString strQuery) { emit signalImportDatabase(strQuery); }

void QGlobalConfig::importEventDatabase(QString strQuery, QByteArray pIndata, QByteArray pOutdata,
                                        QByteArray pSchedule)
{
    emit signalImportEventDatabase(strQuery, pIndata, pOutdata, pSchedule);
}
