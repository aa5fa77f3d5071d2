/*
 * Turns the tree items dragged onto a map view into placed or opened records. dropFrom accepts two
 * source trees by object name, looks each carried record up again in the hub and sorts the results
 * by kind. It then thins the lists so that a channel, device or map is not handled beside a
 * dropped parent that covers it, and hands the rest to dropDevices or dropMaps. Those two read the
 * commander's access mode to decide what happens, and share dropPoint and clampToScene to keep new
 * items inside the picture.
 */
#include "mapdropcontroller.h"

#include "mapcommander.h"
#include "mapviewhost.h"

#include <QGraphicsView>
#include "mapslog.h"

#include <config/globalconfig.h>
#include <widgets/dragitems.h>

#include <QMimeData>
#include <QSet>
#include <QStandardItem>

#include <algorithm>
#include <functional>

namespace {

// Item data roles just above Qt::UserRole (256); they must match the roles under which the trees
// store the kind and the record.
constexpr int kTreeKindRole = 257;
constexpr int kTreeObjectRole = 258;

// The hub's record a tree item carries, looked up again by its key. A
// plain pointer is never followed, only compared with the hub's records.
template <typename Shared>
Shared carriedShared(const QVariant &value)
{
    // Another carried type gives a null pointer, so callers need only one test.
    return value.canConvert<Shared>() ? value.value<Shared>() : Shared();
}

template <typename Plain, typename Shared>
Shared carriedPlain(const QVariant &value, const QList<Shared> &records)
{
    if (!value.canConvert<Plain>())
        return Shared();
    const Plain carried = value.value<Plain>();
    // A null or outdated pointer matches no record and ends as null.
    for (const Shared &r : records)
        if (carried && r.data() == carried)
            return r;
    return Shared();
}

TySpDeviceInfo droppedDevice(const QGlobalConfig *hub, const QVariant &value)
{
    const TySpDeviceInfo d = carriedShared<TySpDeviceInfo>(value);
    return d ? hub->getDeviceInfo(d->GetUuid()) : TySpDeviceInfo();
}

TySpDeviceGroupInfo droppedDeviceGroup(const QGlobalConfig *hub, const QVariant &value)
{
    const TySpDeviceGroupInfo g = carriedPlain<LPDEVICE_GROUP_INFO>(value, hub->getDeviceGroupList(true));
    return g ? hub->getDeviceGroupInfo(g->group_key) : TySpDeviceGroupInfo();
}

tySpMap droppedMap(const QGlobalConfig *hub, const QVariant &value)
{
    // A map item may carry either form; the search through the hub's list runs only when there is
    // no shared pointer.
    tySpMap m = carriedShared<tySpMap>(value);
    if (!m)
        m = carriedPlain<pst_map>(value, hub->getMapList());
    return m ? hub->getMap(m->_key) : tySpMap();
}

tySpMapGroup droppedMapGroup(const QGlobalConfig *hub, const QVariant &value)
{
    tySpMapGroup g = carriedShared<tySpMapGroup>(value);
    if (!g)
        g = carriedPlain<pst_map_group>(value, hub->getMapGroupList());
    return g ? hub->getMapGroup(g->_key) : tySpMapGroup();
}

} // namespace

MapDropController::MapDropController(MapViewHost *view) : m_view(view) {}

QPointF MapDropController::clampToScene(const QPointF &p) const
{
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow: a
    // scene 20 wide would give 20 - 36 = -16, and 0 is used instead. A scene 1000 wide lets x
    // reach 964.
    const QRectF r = m_view->graphicsView()->sceneRect();
    return QPointF(std::clamp(p.x(), 0.0, std::max(0.0, r.width() - kDropMargin)),
                   std::clamp(p.y(), 0.0, std::max(0.0, r.height() - kDropMargin)));
}

// Takes and returns viewport coordinates, which callers map to the scene themselves. One
// coordinate out of range sends the whole point to the origin: in a scene 1000 wide, x = 970 is
// past 964, so y is given up too.
QPointF MapDropController::dropPoint(const QPoint &viewPos) const
{
    const QPointF p = m_view->graphicsView()->mapToScene(viewPos);
    const QRectF r = m_view->graphicsView()->sceneRect();
    if (p.x() < 0 || p.x() > r.width() - kDropMargin || p.y() < 0 || p.y() > r.height() - kDropMargin)
        return m_view->graphicsView()->mapFromScene(QPointF(0, 0));
    return viewPos;
}

bool MapDropController::dropFrom(QObject *source, const QMimeData *data, const QPoint &viewPos)
{
    // Qt reports no source widget for a drag that began in another program.
    if (!source)
        return false;
    const QString from = source->objectName();
    qCDebug(lcMaps) << "MapDropController::dropEvent - from : " << from;
    const bool mapDrop = from == QLatin1String("VkMapTreeView");
    const bool deviceDrop = from == QLatin1String("VkDeviceTreeView");
    if (from == QLatin1String("VkFavoriteTreeView"))
        qCDebug(lcMaps) << from;
    if (!mapDrop && !deviceDrop)
        return false;

    const QGlobalConfig *hub = m_view->config();
    QList<TySpDeviceGroupInfo> deviceGroups;
    QList<TySpDeviceInfo> devices;
    QList<TySpDeviceInfo> channels;
    QList<tySpMap> maps;
    QList<tySpMapGroup> mapGroups;
    const QList<QStandardItem *> dragged =
        UI::draggedItems(data, source, QString::fromLatin1(UI::kTreeItemDragFormat));
    for (QStandardItem *treeItem : dragged) {
        // Without a hub the lists stay empty, so the later loops that use hub never reach it.
        if (!hub)
            break;
        const QVariant object = treeItem->data(kTreeObjectRole);
        // An item without the kind role reads as 0 and takes the group branch, where its lack of a
        // record yields null and it is skipped.
        switch (treeItem->data(kTreeKindRole).toInt()) {
        case 0:
            if (const TySpDeviceGroupInfo found = droppedDeviceGroup(hub, object))
                deviceGroups << found;
            break;
        case 1:
            if (const TySpDeviceInfo found = droppedDevice(hub, object))
                devices << found;
            break;
        case 2:
            if (const TySpDeviceInfo found = droppedDevice(hub, object))
                channels << found;
            break;
        case 4:
            if (const tySpMap found = droppedMap(hub, object))
                maps << found;
            break;
        case 5:
            if (const tySpMapGroup found = droppedMapGroup(hub, object))
                mapGroups << found;
            break;
        default:
            break;
        }
    }
    // A channel whose recorder is dropped too comes with the recorder.
    QSet<QString> deviceIds;
    for (const TySpDeviceInfo &d : qAsConst(devices))
        deviceIds.insert(d->GetUuid());
    for (const TySpDeviceInfo &c : qAsConst(channels)) {
        // Parent index 0 skips the lookup, and a parent the hub no longer has does not match
        // either; in both cases the channel is kept as a device of its own.
        if (c->GetParentDeviceIndex() != 0) {
            const TySpDeviceInfo parent = hub->getDeviceInfo(c->GetParentUuid());
            if (parent && deviceIds.contains(parent->GetUuid()))
                continue;
        }
        devices << c;
    }
    // So does a device of a dropped group, and a map of a dropped map group.
    QSet<QString> groupKeys;
    for (const TySpDeviceGroupInfo &g : qAsConst(deviceGroups))
        groupKeys.insert(g->group_key);
    devices.erase(std::remove_if(devices.begin(), devices.end(),
                                 [&](const TySpDeviceInfo &d) {
                                     // One dropped group among the device's groups is enough to
                                     // remove it from the list.
                                     for (const TySpDeviceGroupInfo &g : d->GetGroupList())
                                         if (g && groupKeys.contains(g->group_key))
                                             return true;
                                     return false;
                                 }),
                  devices.end());
    QSet<QString> mapGroupKeys;
    for (const tySpMapGroup &g : qAsConst(mapGroups))
        mapGroupKeys.insert(g->_key);
    maps.erase(std::remove_if(maps.begin(), maps.end(),
                              [&](const tySpMap &m) {
                                  for (const QString &k : m->_group_keys)
                                      if (mapGroupKeys.contains(k))
                                          return true;
                                  return false;
                              }),
               maps.end());

    // The source tree picks the path, not the kinds found. The result is true even when the access
    // mode lets nothing be placed, as it only tells that the source was recognised.
    if (mapDrop)
        dropMaps(viewPos, maps, mapGroups);
    else
        dropDevices(viewPos, devices);
    return true;
}

void MapDropController::dropDevices(const QPoint &viewPos, const QList<TySpDeviceInfo> &devices)
{
    if (!m_view->commander() || m_view->commander()->getAccessMode() != eMapAccessEdit)
        return;
    QPointF at = dropPoint(viewPos);
    // The 2 pixel step is made in viewport coordinates, so the cascade looks equally wide at each
    // zoom: a drop at (100, 50) puts the next items at (102, 52) and (104, 54). Clamping comes
    // after the mapping, so a long cascade stops at the margin.
    const auto place = [&](const TySpDeviceInfo &device) {
        m_view->commander()->addCamMapItem(device, clampToScene(m_view->graphicsView()->mapToScene(at.toPoint())));
        at += QPointF(2, 2);
    };
    for (const TySpDeviceInfo &device : devices) {
        // A recorder is not placed itself; its channels stand in for it, and one without channels
        // adds nothing.
        if (DEVICE_INFO::IsRecorderType(device->GetDeviceType())) {
            for (const TySpDeviceInfo &channel : device->GetChildren())
                if (channel)
                    place(channel);
        } else {
            place(device);
        }
    }
}

void MapDropController::dropMaps(const QPoint &viewPos, QList<tySpMap> maps, const QList<tySpMapGroup> &groups)
{
    const QGlobalConfig *hub = m_view->config();
    if (!m_view->commander() || !hub)
        return;
    // Seeded with the maps dropped directly, so a group that also holds one does not add it twice.
    // Dropping map A with group G, which owns B and has a child group owning A and C, gives A, C,
    // B.
    QSet<QString> listed;
    for (const tySpMap &m : qAsConst(maps))
        listed.insert(m->_key);
    // Child groups first, then the group's own maps; an imported database may
    // hold a cycle, so every group is walked once.
    QSet<QString> visited;
    std::function<void(const tySpMapGroup &)> walk = [&](const tySpMapGroup &group) {
        if (!group || visited.contains(group->_key))
            return;
        // Marked before the children are walked; marking afterwards would let a cycle recurse
        // without end.
        visited.insert(group->_key);
        for (const QString &child : group->_child_keys)
            walk(hub->getMapGroup(child));
        for (const QString &key : group->_map_keys) {
            const tySpMap map = hub->getMap(key);
            if (map && !listed.contains(map->_key)) {
                listed.insert(map->_key);
                maps << map;
            }
        }
    };
    for (const tySpMapGroup &g : groups)
        walk(g);
    if (m_view->commander()->getAccessMode() == eMapAccessView) {
        m_view->commander()->assignMaps(maps);
    } else if (m_view->commander()->getAccessMode() == eMapAccessEdit) {
        // The links share one point, unlike the cascade that dropDevices makes.
        const QPointF at = clampToScene(m_view->graphicsView()->mapToScene(dropPoint(viewPos).toPoint()));
        for (const tySpMap &map : qAsConst(maps))
            m_view->commander()->addLinkMapItem(map, at);
    }
}
