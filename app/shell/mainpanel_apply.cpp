// Bringing the live configuration in line with the setup window's working
// copy, kind by kind. Copy records that existed before carry their stored
// key; new ones have none. References between records are stored indexes,
// so each is translated to the live record with the same stored key.
#include "mainpanel.h"

#include <config/globalconfig.h>
#include <session/deviceeventmanager.h>
#include <session/pdimanage.h>
#include <session/pdimanageregistry.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDomDocument>
#include <shell/shelllog.h>

namespace ORVALITEV2 {

namespace {
// Parses a comma-separated list of stored indexes. Blank parts and parts that are not whole
// numbers are skipped, so "3,,x, 7" gives 3 and 7. Order and repeats are kept; a caller that needs
// each index once has to check for that itself.
QList<qint64> indexesOf(const QString &text)
{
    QList<qint64> out;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 index = part.trimmed().toLongLong(&ok);
        if (ok)
            out << index;
    }
    return out;
}

// The live devices of copy records, in order; records without a live
// counterpart are dropped.
QList<TySpDeviceInfo> liveDevices(QGlobalConfig *live, const QList<TySpDeviceInfo> &copies)
{
    QList<TySpDeviceInfo> out;
    for (const TySpDeviceInfo &c : copies) {
        // An empty key means the copy's record has not been stored, so there is nothing live to
        // look up. Once an add has written the new key back into the copy, the same record
        // resolves here like an old one.
        if (!c || c->GetUniqueKey().isEmpty())
            continue;
        const TySpDeviceInfo d = live->getDeviceInfoByUniqueKey(c->GetUniqueKey());
        if (d && !out.contains(d))
            out << d;
    }
    return out;
}

// The indexes in the text count in the copy's numbering, so they are looked up in the copy. The
// result still holds the copy's records and must pass through liveDevices before it goes into a
// live record.
QList<TySpDeviceInfo> copyDevices(QGlobalConfig *copy, const QString &text)
{
    QList<TySpDeviceInfo> out;
    for (qint64 index : indexesOf(text))
        if (const TySpDeviceInfo d = copy->getDeviceInfoByIndex(int(index)))
            out << d;
    return out;
}

// Goes from index to copy record, to stored key, to live record. If the text says 4, the copy's
// group 4 has some key, and the live group with that key has index 9, the result is live group 9,
// not live group 4.
QList<TySpDeviceGroupInfo> liveGroups(QGlobalConfig *live, QGlobalConfig *copy,
                                      const QString &text)
{
    QList<TySpDeviceGroupInfo> out;
    for (qint64 index : indexesOf(text)) {
        const TySpDeviceGroupInfo c = copy->getDeviceGroupInfoByIndex(int(index));
        if (!c || c->unique_key.isEmpty())
            continue;
        if (const TySpDeviceGroupInfo g = live->getDeviceGroupInfoByUniqueKey(c->unique_key))
            out << g;
    }
    return out;
}

// The same translation for records already in hand, without the index step. A live group that two
// entries lead to is taken once.
QList<TySpDeviceGroupInfo> liveGroups(QGlobalConfig *live, const QList<TySpDeviceGroupInfo> &copies)
{
    QList<TySpDeviceGroupInfo> out;
    for (const TySpDeviceGroupInfo &c : copies) {
        if (!c || c->unique_key.isEmpty())
            continue;
        const TySpDeviceGroupInfo g = live->getDeviceGroupInfoByUniqueKey(c->unique_key);
        if (g && !out.contains(g))
            out << g;
    }
    return out;
}

// The live favourites of the copy's: favourites keep their stored index
// in both, their keys are made per configuration.
QList<TySpFavoriteInfo> liveFavorites(QGlobalConfig *live, const QMap<QString, TySpFavoriteInfo> &copies,
                                      const QString &text)
{
    QList<qint64> indexes;
    for (const TySpFavoriteInfo &f : copies)
        if (f)
            indexes << f->favorite_index;
    // The map wins over the text; the text is read only when the map has no entries at all.
    if (copies.isEmpty())
        indexes = indexesOf(text);
    QList<TySpFavoriteInfo> out;
    for (qint64 index : qAsConst(indexes))
        if (const TySpFavoriteInfo f = live->getFavoriteInfoByIndex(int(index)); f && !out.contains(f))
            out << f;
    return out;
}

// The look-up maps hold the copy's records under the copy's keys, which
// the live configuration does not know: they are rebuilt from its records.
template <typename Record>
void linkLiveDevicesAndFavorites(QGlobalConfig *live, Record &r, const QList<TySpDeviceInfo> &devices)
{
    // Has to come before the map is cleared further down, because liveFavorites takes its indexes
    // from that map. The stored text is then written from the translated list, so text and map
    // name the same favourites.
    const QList<TySpFavoriteInfo> favorites = liveFavorites(live, r.allowed_favorites, r.allow_favorite);
    r.allow_favorite = QGlobalConfig::favoriteIndexListText(favorites);
    r.allowed_favorites.clear();
    for (const TySpFavoriteInfo &f : favorites)
        r.allowed_favorites.insert(f->favorite_key, f);
    // The devices arrive already translated, so this map can simply be filled again under the live
    // uuids.
    r.allowed_devices.clear();
    for (const TySpDeviceInfo &d : devices)
        r.allowed_devices.insert(d->GetUuid(), d);
}

// The overload picks what is relinked for the record type. For a user group the allowed device
// groups stay as stored text, and no map is rebuilt from it.
void linkLiveAllowLists(QGlobalConfig *live, USERGROUP_STRUCT &r, const QList<TySpDeviceInfo> &devices)
{
    linkLiveDevicesAndFavorites(live, r, devices);
}

void linkLiveAllowLists(QGlobalConfig *live, USER_STRUCT &r, const QList<TySpDeviceInfo> &devices)
{
    linkLiveDevicesAndFavorites(live, r, devices);
    // At this point allow_device_group already holds live indexes, because translateAllowLists
    // rewrites it before calling here. That is why it is looked up in the live configuration and
    // not in the copy.
    r.allowed_device_groups.clear();
    for (qint64 index : indexesOf(r.allow_device_group))
        if (const TySpDeviceGroupInfo g = live->getDeviceGroupInfoByIndex(int(index)))
            r.allowed_device_groups.insert(g->group_key, g);
}

// The device groups a user's page chose: the records in its map, or the
// stored list of a record the page did not touch.
QList<TySpDeviceGroupInfo> allowedGroups(QGlobalConfig *live, QGlobalConfig *copy, const USER_STRUCT &r)
{
    return r.allowed_device_groups.isEmpty() ? liveGroups(live, copy, r.allow_device_group)
                                             : liveGroups(live, r.allowed_device_groups.values());
}
// For a user group the choice of device groups is read from the stored text alone.
QList<TySpDeviceGroupInfo> allowedGroups(QGlobalConfig *live, QGlobalConfig *copy, const USERGROUP_STRUCT &r)
{
    return liveGroups(live, copy, r.allow_device_group);
}

// The stored allow lists of a user or user group, translated.
template <typename Record>
void translateAllowLists(QGlobalConfig *live, QGlobalConfig *copy, Record &r)
{
    // As with favourites, the map of chosen devices comes first and the stored text is used only
    // if the map is empty. Both hold the copy's records or numbering and are translated in the
    // next step.
    QList<TySpDeviceInfo> copies = r.allowed_devices.values();
    if (copies.isEmpty())
        copies = copyDevices(copy, r.allow_device);
    const QList<TySpDeviceInfo> devices = liveDevices(live, copies);
    r.allow_device = QGlobalConfig::deviceIndexListText(devices, true);
    // Must stay ahead of linkLiveAllowLists: allowedGroups may read the map which that call
    // clears, and the call in turn reads the text written here.
    r.allow_device_group = QGlobalConfig::groupIndexListText(allowedGroups(live, copy, r));
    linkLiveAllowLists(live, r, devices);
}

// Events are switched off first, so that the device does not add new ones after its old ones are
// removed. A caller that keeps the device has to note its event state beforehand and restore it
// afterwards.
void drainEvents(const TySpDeviceInfo &device)
{
    device->SetEventEnableAll(false);
    QDeviceEventManager::instance()->RemoveDeviceEvents(device->GetUuid());
}

// Disconnected on the way out; the later sessions and their records move
// down one index.
void dropSession(int index)
{
    CPDIManageRegistry::Instance()->Remove(index);
}

// Returns the new session's index, or -1 when none could be created. That is also the value a
// record without a session carries, so the result can be stored without a check.
int createSession(const TySpDeviceInfo &device)
{
    CPDIManage *session = CPDIManageRegistry::Instance()->Create(
        device->GetDeviceType(), device->GetUuid(), int(device->GetPdiModelID()), true);
    return session ? session->GetIndex() : -1;
}

// What the start-up load derives from the stored fields, so that the next
// setup session's copy (read from the database) compares equal.
void readAsLoaded(DEVICE_INFO &d)
{
    // Cleared first, so that the streams come from the stored XML alone and not from what the
    // record held before.
    d.ClearStreams();
    d.SetStreamsFromXml(d.GetStreamUrlXml());
    d.ParsePtzOptions();
}

// A live record of a copy record that was never stored.
TySpDeviceInfo liveRecordOf(const TySpDeviceInfo &c)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->CopyFrom(*c);
    d->SetDeviceChannel(c->GetDeviceChannel());
    // The uuid, the children and the session index belong to the copy's record. Keeping the
    // children would hang copy records into the live tree; the caller adds live ones in their
    // place, one by one.
    d->SetUuid(QString());
    d->ClearChildren();
    d->SetManageID(-1);
    readAsLoaded(*d);
    return d;
}

// Declared ahead because the device pass calls it, while its body stands at the end of the file.
// Both unnamed namespace blocks are one and the same within this source file.
bool isCameraItemOf(const tySpMapItem &item, const QString &uniqueKey);

// A group of the copy by its key: once the User page has renumbered the tree
// and the copy has given new groups indexes of its own, two copy groups can
// share an index. Records without a key are found by index.
TySpUserGroupInfo copyGroupOf(QGlobalConfig *copy, const QString &key, int index)
{
    // A key that is not found gives null and does not fall back to the index, since the index
    // could belong to a different group.
    if (!key.isEmpty())
        return copy->getUserGroupInfoByKey(key);
    // Index 0 stands for no group and is not looked up.
    return index ? copy->getUserGroupInfo(index) : TySpUserGroupInfo();
}
} // namespace

void MainPanel::applyConfigChanges(QGlobalConfig *copy)
{
    if (!copy)
        return;
    // The passes write record by record; a crash or kill in between must
    // leave the stored configuration old or new, never half of each.
    QGlobalConfig *live = QGlobalConfig::instance();
    // When no batch could be opened, the passes still run and write one record at a time. The
    // result is kept because only an opened batch may be committed at the end.
    const bool whole = live->beginStoreBatch();
    if (!whole)
        qCWarning(lcShell) << "setup save: no transaction over the whole save";
    // Here and between the passes, waiting events are handled so that the windows keep repainting
    // during a long save.
    QCoreApplication::processEvents();
    // The order of the passes matters. Each one writes the stored keys of its new records back
    // into the copy, and later passes translate references through those keys: device groups need
    // the devices, user groups need both, users need their user groups, and event policies need
    // the devices.
    applyDeviceChanges(copy);
    QCoreApplication::processEvents();
    applyDeviceGroupChanges(copy);
    QCoreApplication::processEvents();
    applyUserGroupChanges(copy);
    QCoreApplication::processEvents();
    applyUserChanges(copy);
    QCoreApplication::processEvents();
    applyEventPolicyChanges(copy);
    if (whole && !live->commitStoreBatch())
        qCCritical(lcShell) << "setup save: the database could not store the changes; it keeps the previous setup";
    QCoreApplication::processEvents();
}

// Works in two sweeps. The first adds the copy's new devices together with their children; the
// second goes through the live devices and updates, leaves or deletes each one. The live list is
// taken before the adds, so the second sweep does not meet the devices just added.
void MainPanel::applyDeviceChanges(QGlobalConfig *copy)
{
    QGlobalConfig *live = QGlobalConfig::instance();
    const QList<TySpDeviceInfo> liveList = live->getDeviceList(true);
    const QList<TySpDeviceInfo> copyList = copy->getDeviceList(true);

    for (const TySpDeviceInfo &c : copyList) {
        QCoreApplication::processEvents();
        // A record with a key is already stored and is handled in the second sweep. Channels are
        // not added on their own here: those of a new recorder follow it below, once its live
        // index and uuid are known.
        if (!c->GetUniqueKey().isEmpty() || DEVICE_INFO::IsChildType(c->GetDeviceType()))
            continue;
        const TySpDeviceInfo d = liveRecordOf(c);
        // Added with its session: without one the device would show as
        // offline and connect to no view until the next start.
        if (!live->addDevice(d, true, true))
            continue;
        d->SetEventEnableAll(true);
        // The copy's record is stored now: a later apply of the same copy
        // (an export before the close) must find it as it is, not add it
        // again.
        c->SetUniqueKey(d->GetUniqueKey());
        c->SetDeviceIndex(d->GetDeviceIndex());
        c->SetEventEnableAll(true);
        for (const TySpDeviceInfo &cc : c->GetChildren()) {
            const TySpDeviceInfo child = liveRecordOf(cc);
            // The parent's index exists only since the parent was added, so it is set now and
            // replaces the one that came from the copy.
            child->SetParentDeviceIndex(d->GetDeviceIndex());
            child->SetParentUuid(d->GetUuid());
            if (!live->addDevice(child, true, true))
                continue;
            child->SetEventEnableAll(true);
            // The child may already have been linked while it was added; the check keeps it from
            // being listed twice.
            if (!d->GetChildren().contains(child))
                d->AddChild(child);
            cc->SetUniqueKey(child->GetUniqueKey());
            cc->SetDeviceIndex(child->GetDeviceIndex());
            cc->SetParentDeviceIndex(d->GetDeviceIndex());
            cc->SetEventEnableAll(true);
        }
    }

    for (const TySpDeviceInfo &d : liveList) {
        QCoreApplication::processEvents();
        const TySpDeviceInfo c = copy->getDeviceInfoByUniqueKey(d->GetUniqueKey());
        if (c) {
            // An unchanged device keeps its session and its views, so saving the setup does not
            // interrupt its picture.
            if (QGlobalConfig::isSameDevice(d, c))
                continue;
            // Read before drainEvents, which switches the events off. They are turned on again at
            // the end only if they were on here.
            const bool eventsOn = d->IsEventEnable();
            drainEvents(d);
            const bool channel = DEVICE_INFO::IsChildType(d->GetDeviceType());
            // A channel uses its recorder's session and has none of its own to drop. For other
            // devices the views are released first, while the session they show still exists.
            if (!channel) {
                disconnectDeviceViews(d);
                dropSession(d->GetManageID());
            }
            // The old index must not stay. With sessions 0, 1 and 2, dropping 1 makes the former 2
            // the new 1, so a kept 1 would lead to another device's connection.
            d->SetManageID(-1);
            // The live record is changed in place and not replaced, because device groups and
            // allow lists refer to this same record.
            d->CopySettingsFrom(*c);
            readAsLoaded(*d);
            if (DEVICE_INFO::IsRecorderType(d->GetDeviceType())) {
                const int session = createSession(d);
                d->SetManageID(session);
                // The children share the recorder's session, so they follow it to the new index,
                // or to -1 if it could not be created.
                for (const TySpDeviceInfo &child : d->GetChildren())
                    child->SetManageID(session);
            }
            // A channel takes the uuid and the current session index from its live parent, which
            // replaces the -1 set above. If the recorder itself is updated later in this loop, it
            // hands the new index to its children again.
            if (channel) {
                if (const TySpDeviceInfo parent =
                        live->getDeviceInfoByIndex(int(d->GetParentDeviceIndex()))) {
                    d->SetParentUuid(parent->GetUuid());
                    d->SetManageID(parent->GetManageID());
                    if (!parent->GetChildren().contains(d))
                        parent->AddChild(d);
                }
                setViewCaptions(d);
            }
            if (DEVICE_INFO::IsCameraType(d->GetDeviceType()))
                d->SetManageID(createSession(d));
            live->modifyDevice(d, true);
            if (eventsOn)
                d->SetEventEnableAll(true);
            continue;
        }
        drainEvents(d);
        disconnectDeviceViews(d);
        if (!DEVICE_INFO::IsChildType(d->GetDeviceType())) {
            const int session = d->GetManageID();
            dropSession(session);
            qCDebug(lcShell).noquote() << QStringLiteral("Delete PDIManage::%1\n").arg(session);
        }
        // Kept aside because map items name their camera by this key, and they are searched only
        // after the device is deleted.
        const QString removedKey = d->GetUniqueKey();
        live->deleteDevice(d, true);
        for (const tySpMapItem &item : live->getMapItemList())
            if (isCameraItemOf(item, removedKey))
                live->deleteMapItem(item, true);
    }
}

void MainPanel::applyDeviceGroupChanges(QGlobalConfig *copy)
{
    QGlobalConfig *live = QGlobalConfig::instance();
    // A recorder and its own channels are not both members.
    auto storedMembers = [&](const TySpDeviceGroupInfo &c) {
        QList<TySpDeviceInfo> members = liveDevices(live, c->devices);
        QList<TySpDeviceInfo> kept;
        // Example: with recorder 5 and its channels 6 and 7 all listed, 6 and 7 are dropped
        // because their parent index 5 is in the list, and only 5 is stored. Without 5 in the
        // list, 6 and 7 both stay.
        for (const TySpDeviceInfo &m : members) {
            bool parentListed = false;
            if (DEVICE_INFO::IsChildType(m->GetDeviceType()))
                for (const TySpDeviceInfo &other : members)
                    parentListed |= other->GetDeviceIndex() == m->GetParentDeviceIndex();
            if (!parentListed)
                kept << m;
        }
        return QGlobalConfig::deviceIndexListText(kept, false);
    };
    auto takeParent = [&](const TySpDeviceGroupInfo &c, DEVICE_GROUP_INFO &into) {
        // Starts as a top-level group, with parent index 0 and no key. It stays one if the copy
        // names no parent or the parent has no live counterpart. A new parent is found only once
        // its own add has written its key back.
        into.parent_device_group_index = 0;
        into.parent_group_key.clear();
        if (c->parent_device_group_index == 0)
            return;
        const TySpDeviceGroupInfo copyParent =
            copy->getDeviceGroupInfoByIndex(int(c->parent_device_group_index));
        const TySpDeviceGroupInfo parent = copyParent
            ? live->getDeviceGroupInfoByUniqueKey(copyParent->unique_key) : TySpDeviceGroupInfo();
        if (parent) {
            into.parent_device_group_index = parent->device_group_index;
            into.parent_group_key = parent->group_key;
        }
    };

    // Taken before the adds, so that the second loop handles only the groups that existed before
    // this save.
    const QList<TySpDeviceGroupInfo> liveList = live->getDeviceGroupList(true);
    for (const TySpDeviceGroupInfo &c : copy->getDeviceGroupList(true)) {
        if (!c->unique_key.isEmpty())
            continue;
        TySpDeviceGroupInfo g(new DEVICE_GROUP_INFO);
        g->device_group_name = c->device_group_name;
        g->device_list = storedMembers(c);
        takeParent(c, *g);
        if (live->addDeviceGroup(g, true)) {
            c->unique_key = g->unique_key;
            c->device_group_index = g->device_group_index;
        }
    }
    for (const TySpDeviceGroupInfo &g : liveList) {
        const TySpDeviceGroupInfo c = copy->getDeviceGroupInfoByUniqueKey(g->unique_key);
        if (!c) {
            live->deleteDeviceGroup(g, true);
            continue;
        }
        g->device_group_name = c->device_group_name;
        g->device_list = storedMembers(c);
        takeParent(c, *g);
        live->modifyDeviceGroup(g, true);
    }
    // The loops above set names, member texts and parent indexes. The links between the records
    // are rebuilt from these once, after the adds and deletes are done.
    relinkDeviceGroups();
}

void MainPanel::relinkDeviceGroups()
{
    QGlobalConfig *live = QGlobalConfig::instance();
    const QList<TySpDeviceGroupInfo> groups = live->getDeviceGroupList(true);
    // Every group is emptied before any is linked. If this were done inside the next loop, a child
    // standing ahead of its parent would be linked first and then lost when the parent's turn came
    // to be cleared.
    for (const TySpDeviceGroupInfo &g : groups) {
        g->devices.clear();
        g->child_groups.clear();
    }
    for (const TySpDeviceGroupInfo &g : groups) {
        if (g->parent_device_group_index != 0)
            if (const TySpDeviceGroupInfo parent =
                    live->getDeviceGroupInfoByIndex(int(g->parent_device_group_index))) {
                g->parent_group_key = parent->group_key;
                parent->child_groups.append(g);
            }
        for (qint64 index : indexesOf(g->device_list)) {
            const TySpDeviceInfo d = live->getDeviceInfoByIndex(int(index));
            // An index without a live device is passed over; the stored text itself is not changed
            // here.
            if (!d) {
                qCDebug(lcShell) << "device not exist";
                continue;
            }
            // A channel that is a member in its own right is also put under its recorder if it is
            // missing there. For other devices the parent stays null and this step does nothing.
            const TySpDeviceInfo parent = DEVICE_INFO::IsChildType(d->GetDeviceType())
                ? live->getDeviceInfoByIndex(int(d->GetParentDeviceIndex())) : TySpDeviceInfo();
            if (parent && !parent->GetChildren().contains(d))
                parent->AddChild(d);
            if (!g->devices.contains(d))
                g->devices << d;
        }
    }
}

void MainPanel::applyUserGroupChanges(QGlobalConfig *copy)
{
    QGlobalConfig *live = QGlobalConfig::instance();
    auto takeParent = [&](const TySpUserGroupInfo &c, USERGROUP_STRUCT &into) {
        into.parent_user_group_index = 0;
        into.parent_user_group_key.clear();
        const TySpUserGroupInfo copyParent = copyGroupOf(copy, c->parent_user_group_key,
                                                         c->parent_user_group_index);
        const TySpUserGroupInfo parent = copyParent
            ? live->getUserGroupInfoByUniqueKey(copyParent->unique_key) : TySpUserGroupInfo();
        if (parent) {
            into.parent_user_group_index = parent->user_group_index;
            into.parent_user_group_key = parent->user_group_key;
        }
    };
    const QList<TySpUserGroupInfo> liveList = live->getUserGroupList();
    for (const TySpUserGroupInfo &c : copy->getUserGroupList()) {
        if (!c->unique_key.isEmpty())
            continue;
        // Works on a duplicate, because the translation rewrites the lists in live terms. The
        // copy's record has to keep its own numbering, as the same copy may be applied again.
        TySpUserGroupInfo g(new USERGROUP_STRUCT(*c));
        g->user_group_key.clear();
        g->child_groups.clear();
        translateAllowLists(live, copy, *g);
        takeParent(c, *g);
        if (live->addUserGroup(g, true)) {
            c->unique_key = g->unique_key;
            c->user_group_index = g->user_group_index;
        }
    }
    for (const TySpUserGroupInfo &g : liveList) {
        const TySpUserGroupInfo c = copy->getUserGroupInfoByUniqueKey(g->unique_key);
        if (!c) {
            live->deleteUserGroup(g->user_group_key, true);
            continue;
        }
        // Starts from the copy's settings, then gets back the live key, index and child groups.
        // Without the live key and index the record would carry the copy's identity into
        // modifyUserGroup.
        TySpUserGroupInfo changed(new USERGROUP_STRUCT(*c));
        changed->user_group_key = g->user_group_key;
        changed->user_group_index = g->user_group_index;
        changed->child_groups = g->child_groups;
        translateAllowLists(live, copy, *changed);
        takeParent(c, *changed);
        live->modifyUserGroup(changed, true);
    }
}

void MainPanel::applyUserChanges(QGlobalConfig *copy)
{
    QGlobalConfig *live = QGlobalConfig::instance();
    // Finds the live index of the user's group through the group's stored key. The result is 0
    // when the group has no live counterpart.
    auto liveGroupIndex = [&](const TySpUserInfo &c) {
        const TySpUserGroupInfo copyGroup = copyGroupOf(copy, c->user_group_key, c->user_group_index);
        const TySpUserGroupInfo group = copyGroup
            ? live->getUserGroupInfoByUniqueKey(copyGroup->unique_key) : TySpUserGroupInfo();
        return group ? group->user_group_index : 0;
    };
    // Users that existed before are handled first and the new ones added afterwards. This pass
    // relies on applyUserGroupChanges having run, since it needs the live indexes of new user
    // groups.
    const QList<TySpUserInfo> liveList = live->getUserList();
    for (const TySpUserInfo &u : liveList) {
        const TySpUserInfo c = copy->getUserInfoByUniqueKey(u->unique_key);
        const TySpUserGroupInfo group = live->getUserGroupInfo(u->user_group_index);
        // A user whose group went in the same session goes too.
        const bool groupKept = group && copy->getUserGroupInfoByUniqueKey(group->unique_key);
        if (!c || !groupKept) {
            live->deleteUser(u->user_key, true);
            continue;
        }
        TySpUserInfo changed(new USER_STRUCT(*c));
        changed->user_key = u->user_key;
        changed->user_index = u->user_index;
        changed->user_group_index = liveGroupIndex(c);
        translateAllowLists(live, copy, *changed);
        live->modifyUser(changed, true);
    }
    for (const TySpUserInfo &c : copy->getUserList()) {
        if (!c->unique_key.isEmpty())
            continue;
        TySpUserInfo u(new USER_STRUCT(*c));
        u->user_key.clear();
        u->user_group_index = liveGroupIndex(c);
        translateAllowLists(live, copy, *u);
        if (live->addUser(u, true)) {
            // The key written back marks the user as stored, so a second apply of this copy
            // updates him and does not add him again.
            c->unique_key = u->unique_key;
            c->user_index = u->user_index;
        }
    }
}

void MainPanel::applyEventPolicyChanges(QGlobalConfig *copy)
{
    QGlobalConfig *live = QGlobalConfig::instance();
    // Each side of the policy is taken from its device list, or from its stored text if that list
    // is empty. The new texts are written from the translated lists, so both name the same live
    // devices.
    auto translate = [&](EVENTPOLICY_STRUCT &p, const EVENTPOLICY_STRUCT &c) {
        QList<TySpDeviceInfo> in = c.eventin_devices.isEmpty()
            ? copyDevices(copy, c.eventin_device_list) : c.eventin_devices;
        QList<TySpDeviceInfo> out = c.eventout_devices.isEmpty()
            ? copyDevices(copy, c.eventout_device_list) : c.eventout_devices;
        p.eventin_devices = liveDevices(live, in);
        p.eventout_devices = liveDevices(live, out);
        p.eventin_device_list = QGlobalConfig::deviceIndexListText(p.eventin_devices, true);
        p.eventout_device_list = QGlobalConfig::deviceIndexListText(p.eventout_devices, true);
    };
    const QList<TySpEventPolicy> liveList = live->getEventPolicyList();
    for (const TySpEventPolicy &c : copy->getEventPolicyList()) {
        if (!c->unique_key.isEmpty())
            continue;
        TySpEventPolicy p(new EVENTPOLICY_STRUCT(*c));
        // The key belongs to the copy's configuration and is cleared before the policy is added to
        // the live one.
        p->key.clear();
        translate(*p, *c);
        if (live->addEventPolicy(p, true)) {
            c->unique_key = p->unique_key;
            c->event_policy_index = p->event_policy_index;
        }
    }
    for (const TySpEventPolicy &p : liveList) {
        const TySpEventPolicy c = copy->getEventPolicyInfoByUniqueKey(p->unique_key);
        if (!c) {
            live->deleteEventPolicy(p->key, true);
            continue;
        }
        // The copy's settings under the live key and index, with the device lists then translated
        // to live records.
        TySpEventPolicy changed(new EVENTPOLICY_STRUCT(*c));
        changed->key = p->key;
        changed->event_policy_index = p->event_policy_index;
        translate(*changed, *c);
        live->modifyEventPolicy(changed, true);
    }
}

namespace {
bool isCameraItemOf(const tySpMapItem &item, const QString &uniqueKey)
{
    // Only items of type 1 are compared with a device. An empty key is refused, because it would
    // equal the text of an empty device element.
    if (!item || item->_type != 1 || uniqueKey.isEmpty())
        return false;
    QDomDocument doc;
    // Text that does not parse as XML counts as no match, so the map item is kept.
    if (!doc.setContent(item->_ext_info))
        return false;
    // A missing element gives a null element, and searching inside that gives null again, so one
    // check at the end covers both levels.
    const QDomElement device = doc.firstChildElement(QStringLiteral("cam"))
                                   .firstChildElement(QStringLiteral("device"));
    return !device.isNull() && device.text() == uniqueKey;
}
} // namespace

} // namespace ORVALITEV2
