#include "mapclustercontroller.h"

#include "mapcommander.h"
#include "mapgraphicsitems.h"
#include "mapgraphicsscene.h"
#include "mapviewhost.h"

#include <config/globalconfig.h>
#include <widgets/skinlook.h>
#include <widgets/widgetfactory.h>

#include <QHash>
#include <QReadLocker>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

const QString kClusterPicture = QStringLiteral(":/OrvaliteV2/images/map_ic_group_nor.png");

QFont clusterFont(int id)
{
    const QFont *f = UI::skinFont(UI::currentSkin(), quint16(id));
    return f ? *f : QFont();
}

std::string memberKeyOf(const QString &key) { return key.toStdString(); }

// The scene box an item covers for clustering: from its position to the
// bottom-right of its background.
QRectF clusterBox(MapGraphicsBaseItem *item)
{
    return QRectF(item->scenePos(), item->getBgBottomRight()).normalized();
}

} // namespace

MapClusterController::MapClusterController(MapViewHost *view) : m_view(view) {}

QList<MapGraphicsGroupItem *> MapClusterController::groupItems() const
{
    QList<MapGraphicsGroupItem *> groups;
    for (const GroupMembership &m : m_groups.get<ByRecord>())
        if (m.group && !groups.contains(m.group))
            groups << m.group;
    // By first member, so the order does not follow the fresh keys.
    std::sort(groups.begin(), groups.end(), [](MapGraphicsGroupItem *a, MapGraphicsGroupItem *b) {
        return a->members().value(0) < b->members().value(0);
    });
    return groups;
}

MapGraphicsGroupItem *MapClusterController::groupItemOf(const QString &itemKey) const
{
    const auto &byMember = m_groups.get<ByMember>();
    const auto it = byMember.lower_bound(memberKeyOf(itemKey));
    return it != byMember.end() && it->memberKey == memberKeyOf(itemKey) ? it->group : nullptr;
}

MapGraphicsGroupItem *MapClusterController::groupItemByGroupKey(const QString &groupKey) const
{
    const auto &byGroup = m_groups.get<ByGroup>();
    const auto it = byGroup.find(memberKeyOf(groupKey));
    return it != byGroup.end() ? it->group : nullptr;
}

MapGraphicsGroupItem *MapClusterController::createGroupItem()
{
    auto *g = new MapGraphicsGroupItem(m_view->commander(), m_view->graphicsView(), m_view->mapScene());
    g->setKey(createUuidString());
    g->setImageMovable(false);
    g->setImagePath(kClusterPicture);
    g->setImagePos(0, 0);
    g->setImageSize(QSizeF(16.8, 16.8));
    g->setNameFont(clusterFont(36));
    g->setBadgeFont(clusterFont(32));
    g->setNameBgColor(QColor(8, 8, 8, 255));
    g->setNameColor(QColor(180, 0, 8, 255));
    g->setBorderColor(QColor(16, 168, 42, 255));
    g->setBgColor(QColor(146, 18, 120, 255));
    g->setBgSize(QSizeF(25.2, 25.2));
    g->setName(QString());
    g->setNameVisible(false);
    g->setToolTip(QStringLiteral("<font color=#aabece>%1</font>").arg(QStringLiteral("Group")));
    m_view->watchItem(g);
    return g;
}

void MapClusterController::clearGroups()
{
    // Each cluster's members go at once (one at a time recounted the badge
    // per member); the emptied ones go in the order they would empty.
    struct Leaving {
        QSet<QString> keys;
        int last = 0;
    };
    QHash<MapGraphicsGroupItem *, Leaving> leaving;
    QList<MapGraphicsGroupItem *> order;
    int index = 0;
    for (const GroupMembership &m : m_groups.get<ByRecord>()) {
        ++index;
        if (!m.group)
            continue;
        auto it = leaving.find(m.group);
        if (it == leaving.end()) {
            it = leaving.insert(m.group, Leaving());
            order << m.group;
        }
        it->keys.insert(QString::fromStdString(m.memberKey));
        it->last = index;
    }
    QList<MapGraphicsGroupItem *> emptied;
    for (MapGraphicsGroupItem *g : qAsConst(order)) {
        g->removeMembers(leaving.value(g).keys);
        if (g->memberCount() == 0)
            emptied << g;
    }
    std::sort(emptied.begin(), emptied.end(), [&leaving](MapGraphicsGroupItem *a, MapGraphicsGroupItem *b) {
        return leaving.value(a).last < leaving.value(b).last;
    });
    m_groups.clear();
    for (MapGraphicsGroupItem *g : qAsConst(emptied)) {
        g->setAllVisible(false);
        m_view->mapScene()->removeItem(g);
        delete g;
    }
}

void MapClusterController::regroupItems()
{
    m_regroupPending = false;
    m_regroupDirty = false;
    if (!m_view->mapScene())
        return;
    QReadLocker locker(&m_view->itemsLock());
    clearGroups();
    const bool showName = m_view->commander() && m_view->commander()->isShowName();
    const bool editing = m_view->commander() && m_view->commander()->getAccessMode() == eMapAccessEdit;
    const QGlobalConfig *hub = m_view->config();
    const int count = m_view->itemTable().size();
    std::vector<MapGraphicsBaseItem *> walkItems;
    walkItems.reserve(size_t(count));
    for (auto it = m_view->itemTable().cbegin(); it != m_view->itemTable().cend(); ++it)
        walkItems.push_back(it.value());
    // Items the group filter hides take no part in clustering.
    std::vector<char> filtered(static_cast<size_t>(count), 0);
    if (hub) {
        int i = 0;
        for (auto it = m_view->itemTable().cbegin(); it != m_view->itemTable().cend(); ++it, ++i)
            if (const tySpMapItem r = hub->getMapItem(it.key()); r && !m_view->passesFilter(r))
                filtered[size_t(i)] = 1;
    }
    // The walk decides what shows; the items are shown or hidden once it is
    // over, so shown[] stands for each item's visibility as the walk leaves
    // it: all but the filtered ones at the start, each shown at its turn and
    // hidden when a cluster takes it.
    std::vector<char> shown(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        shown[size_t(i)] = !filtered[size_t(i)];
    // The cluster each item joined first (the one groupItemOf gives).
    std::vector<MapGraphicsGroupItem *> firstCluster(static_cast<size_t>(count), nullptr);
    struct Cluster {
        MapGraphicsGroupItem *group = nullptr;
        std::string key;
        QSet<int> members;
        QStringList memberKeys;  // in the order they joined
        QRectF box;
    };
    std::vector<Cluster> clusters;
    QHash<MapGraphicsGroupItem *, int> clusterIndex;
    QSet<QString> clusterKeys;
    // Membership records need keys of their own only: a count does.
    quint64 record = 0;
    if (!editing) {
        // The items' boxes do not move during the walk: taken once, and
        // sorted by left edge, so each item meets only the boxes that can
        // reach it instead of every other item.
        std::vector<QRectF> walkBoxes;
        walkBoxes.reserve(size_t(count));
        for (MapGraphicsBaseItem *item : walkItems)
            walkBoxes.push_back(item->sceneBoundingRect());
        std::vector<int> byLeft(walkItems.size());
        std::iota(byLeft.begin(), byLeft.end(), 0);
        std::sort(byLeft.begin(), byLeft.end(),
                  [&](int a, int b) { return walkBoxes[a].left() < walkBoxes[b].left(); });
        qreal widest = 0;
        for (const QRectF &b : walkBoxes)
            widest = std::max(widest, b.width());
        std::vector<std::string> memberKeys(static_cast<size_t>(count));
        std::vector<int> overlaps;
        for (int index = 0; index < count; ++index) {
            if (filtered[size_t(index)])
                continue;
            shown[size_t(index)] = 1;
            bool clustered = false;
            const QRectF box = walkBoxes[size_t(index)];
            // A box left of box.left() - widest ends before this one starts.
            overlaps.clear();
            auto from = std::lower_bound(byLeft.cbegin(), byLeft.cend(), box.left() - widest,
                                         [&](int a, qreal left) { return walkBoxes[a].left() < left; });
            for (; from != byLeft.cend() && walkBoxes[*from].left() <= box.right(); ++from)
                if (*from != index && box.intersects(walkBoxes[*from]))
                    overlaps.push_back(*from);
            // Met in the items' own order, as the clusters depend on it.
            std::sort(overlaps.begin(), overlaps.end());
            // Items a cluster took earlier in the walk are hidden and do not
            // collide any more.
            for (const int other : overlaps) {
                if (filtered[size_t(other)] || !shown[size_t(other)])
                    continue;
                if (clusterKeys.contains(walkItems[size_t(other)]->getKey()))
                    continue;
                MapGraphicsGroupItem *g = firstCluster[size_t(other)];
                if (!g)
                    g = firstCluster[size_t(index)];
                int c;
                if (g) {
                    c = clusterIndex.value(g);
                } else {
                    g = createGroupItem();
                    c = int(clusters.size());
                    clusters.push_back({g, memberKeyOf(g->getKey()), {}, {}, {}});
                    clusterIndex.insert(g, c);
                    clusterKeys.insert(g->getKey());
                }
                Cluster &cluster = clusters[size_t(c)];
                for (const int joining : {index, other}) {
                    if (cluster.members.contains(joining))
                        continue;
                    MapGraphicsBaseItem *item = walkItems[size_t(joining)];
                    std::string &memberKey = memberKeys[size_t(joining)];
                    if (memberKey.empty())
                        memberKey = memberKeyOf(item->getKey());
                    cluster.members.insert(joining);
                    cluster.memberKeys << item->getKey();
                    m_groups.insert({std::to_string(++record), memberKey, cluster.key, g});
                    if (!firstCluster[size_t(joining)])
                        firstCluster[size_t(joining)] = g;
                    // As the clusters always grew: the walked item's box is
                    // taken as it is, the other's united with itself.
                    const QRectF joined = clusterBox(item);
                    const bool first = cluster.members.size() == 1;
                    if (joining == index)
                        cluster.box = first ? joined : cluster.box.united(joined);
                    else
                        cluster.box = (first ? joined : cluster.box).united(joined);
                    shown[size_t(joining)] = 0;
                }
                clustered = true;
            }
            shown[size_t(index)] = !clustered;
        }
    }
    // Each cluster stands on the middle of its members' boxes and counts them.
    for (const Cluster &c : clusters) {
        c.group->centerImageOn(c.box.center());
        c.group->addMembers(c.memberKeys);
        c.group->setAllVisible(true);
        c.group->setNameVisible(false);
    }
    // A cluster stands for all its members.
    for (int i = 0; i < count; ++i) {
        MapGraphicsBaseItem *item = walkItems[size_t(i)];
        const bool visible = !filtered[size_t(i)] && !firstCluster[size_t(i)];
        item->setAllVisible(visible);
        item->setNameVisible(visible && showName);
    }
}

void MapClusterController::scheduleRegroup(bool changed)
{
    if (changed)
        m_regroupDirty = true;
    if (m_regroupPending)
        return;
    m_regroupPending = true;
    QTimer::singleShot(0, this, [this] {
        if (!m_regroupPending)
            return;
        // Changes that moved, showed or hid nothing leave the clusters the
        // last regrouping made.
        if (m_regroupDirty)
            regroupItems();
        else
            m_regroupPending = false;
    });
}

