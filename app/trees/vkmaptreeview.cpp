/*
 * Shows the stored maps and map groups as nested rows and writes the user's changes back through
 * m_maps. Rows carry only their record's kind, key and a pointer; the methods fetch the record
 * again by key each time they need it, so a row whose record has gone yields null and is skipped.
 * Creating, renaming and deleting change the hub first and then patch the affected rows, while a
 * hub update rebuilds the tree. A drag goes the other way: acceptsDragAt decides whether it may
 * land, and slotReorderItems later reads order and grouping back from the rows into the records.
 * m_depth guards the recursion that adds rows, and m_reordered the walk that numbers maps.
 */
#include "vkmaptreeview.h"

#include "treeslog.h"
#include "vkstandarditem.h"
#include "vktreeviewstyleditemdelegate.h"

#include <config/hubinterfaces.h>
#include <config/rights.h>
#include <widgets/dragitems.h>
#include <widgets/panelseams.h>
#include <widgets/vkmenu.h>
#include <widgets/vktoolboxheader.h>
#include <widgets/vktreeitemmodel.h>

#include <QAction>
#include <QCursor>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>
#include <skin/skinids.h>

namespace UI {

namespace {

// A stored cycle of maps or groups is not followed past this depth.
constexpr int kMaxDepth = 64;

// Gives -1 for a null item or a row without a kind, so callers may pass the parent of a top-level
// row or a failed look-up unchecked.
int kindOf(const QStandardItem *item)
{
    const QVariant kind = item ? item->data(TreeRole::Kind) : QVariant();
    return kind.isValid() ? kind.toInt() : -1;
}

// A row's item showing name, also as its tool tip.
QVkStandardItem *namedItem(GUI_SKIN::CSkinEntry *skin, quint16 icon, const QString &name)
{
    auto *item = new QVkStandardItem(treeSkinIcon(skin, icon), name);
    item->setToolTip(name);
    return item;
}

} // namespace

VkMapTreeView::VkMapTreeView(QWidget *parent, OvContainer *container, IHubMaps *maps, IHubUsers *users,
                             IHubPreferences *preferences)
    : VkSectionTreeView(parent, container, OvContainer::kMapTree, QStringLiteral("VkMapTreeView"), tr("Map"), users,
                        preferences),
      m_maps(maps), m_sidePanel(parent)
{
    setupView();
}

VkMapTreeView::~VkMapTreeView() = default;

void VkMapTreeView::setupView()
{
    applySideTreeLook(this, m_look, preferences()->getSkin());
    m_menu = new QVkMenu(this);
    m_headerMenu = new QVkMenu(this);
    m_actAddGroup = menuAction(tr("Add Map Group"), SLOT(sltActAddMapGroup()));
    m_actAddMap = menuAction(tr("Add Map"), SLOT(sltActAddMap()));
    m_actDelete = menuAction(tr("Delete"), SLOT(sltActDelete()));
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(true);

    connectSectionSignals();
    // The hub's update signal ends in a full rebuild, so no item pointer may be kept across it.
    m_maps->connectMapTreeUpdate(this, [this] { slotMaptreeUpdate(); });
}

// A null item leaves at the kind check, before it is dereferenced. An empty key gives a null
// record without asking the hub.
tySpMapGroup VkMapTreeView::getMapGroup(const QStandardItem *item) const
{
    if (kindOf(item) != ItemKind::MapGroup)
        return {};
    const QString key = item->data(TreeRole::Key).toString();
    return key.isEmpty() ? tySpMapGroup() : m_maps->getMapGroup(key);
}

tySpMap VkMapTreeView::getMap(const QStandardItem *item) const
{
    if (kindOf(item) != ItemKind::Map)
        return {};
    const QString key = item->data(TreeRole::Key).toString();
    return key.isEmpty() ? tySpMap() : m_maps->getMap(key);
}

// Walks the rows of every level and returns the first with this key. A map shown under two groups
// has two rows with the same key, and just one of them is found.
QStandardItem *VkMapTreeView::findItemByKey(const QString &key) const
{
    if (key.isEmpty() || !itemModel())
        return nullptr;
    for (QStandardItem *item :
         itemModel()->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive)) {
        const QVariant stored = item->data(TreeRole::Key);
        if (stored.isValid() && stored.toString() == key)
            return item;
    }
    return nullptr;
}

// ---- rows --------------------------------------------------------------------

void VkMapTreeView::rebuildTree()
{
    QVkTreeItemModel *model = clearedModel();
    if (!model)
        return;
    // Only groups without a parent start here; addMapGroupItem reaches the nested ones through
    // _child_keys.
    for (const tySpMapGroup &group : m_maps->getMapGroupList()) {
        if (group && group->_parent_key.isEmpty())
            addMapGroupItem(model->invisibleRootItem(), group);
    }
    for (const tySpMap &map : m_maps->getMapList()) {
        // A map with a parent or a group is left to the recursion, or it would appear twice. With
        // "g1" in its _group_keys it is skipped here and shown under g1 if g1's _map_keys names
        // it.
        if (map && map->_parent_key.isEmpty() && map->_group_keys.isEmpty())
            addMapItem(model->invisibleRootItem(), map);
    }
}

void VkMapTreeView::addMapGroupItem(QStandardItem *parent, const tySpMapGroup &group)
{
    if (!group || !parent)
        return;
    QStandardItem *item = namedItem(preferences()->getSkin(), GUI_SKIN::kIconListGroup, group->_name);
    appendSectionRow(parent, item, ItemKind::MapGroup, QVariant::fromValue(pst_map_group(group.data())), group->_key);
    // The row is added before the depth is checked, so the last level is shown without children. A
    // top-level row is added at m_depth 0 and one at 64 is the deepest, which makes 65 levels at
    // most. Groups and maps share the counter, so a mixed chain is bounded too.
    if (m_depth >= kMaxDepth)
        return;
    ++m_depth;
    // Works on a copy of the key list, so a change to the record during the recursion does not
    // disturb the loop. A key that yields no record adds no row.
    for (const QString &key : QStringList(group->_child_keys))
        addMapGroupItem(item, m_maps->getMapGroup(key));
    for (const QString &key : QStringList(group->_map_keys))
        addMapItem(item, m_maps->getMap(key));
    --m_depth;
}

void VkMapTreeView::addMapItem(QStandardItem *parent, const tySpMap &map)
{
    if (!map || !parent)
        return;
    // Counts rows, not maps: one listed by two groups counts twice. dropStaleRows takes the count
    // back by the same measure, and the two must stay in step.
    itemModel()->incrementCount();
    QStandardItem *item = namedItem(preferences()->getSkin(), GUI_SKIN::kIconListMap, map->_name);
    appendSectionRow(parent, item, ItemKind::Map, QVariant::fromValue(pst_map(map.data())), map->_key);
    if (m_depth >= kMaxDepth)
        return;
    ++m_depth;
    for (const QString &key : QStringList(map->_child_keys))
        addMapItem(item, m_maps->getMap(key));
    --m_depth;
}

void VkMapTreeView::slotExpandIndex(QModelIndex, bool) {}

void VkMapTreeView::slotMaptreeUpdate()
{
    showItemCount(0);
    rebuildTree();
}

// ---- menus and actions -------------------------------------------------------------

bool VkMapTreeView::mayAddMaps() const
{
    return users()->loginUserHolds(Rights::kMap);
}

void VkMapTreeView::slotHeaderButtonClicked(const QString &text)
{
    // The popup checks what the context menu checks.
    if (text != QLatin1String("Add") || !mayAddMaps())
        return;
    // QMenu::clear() deletes actions the menu itself owns, so the shared actions need another
    // owner to survive being added again.
    m_headerMenu->clear();
    m_headerMenu->addAction(m_actAddGroup);
    m_headerMenu->addAction(m_actAddMap);
    ORVALITEV2::seams::popupMenu(m_headerMenu, QCursor::pos());
}

// The index only chooses the entries. The actions work on currentIndex(), which mousePressEvent
// has set to the clicked row, or cleared on empty space, before the menu opens.
void VkMapTreeView::showContextMenu(QPoint point, QModelIndex index)
{
    Q_UNUSED(point);
    if (!mayAddMaps())
        return;
    m_menu->clear();
    if (index.isValid()) {
        QStandardItem *item = sourceItem(index);
        if (!item || !item->isEnabled())
            return;
        const int kind = kindOf(item);
        // A map row offers no "Add Map Group", because groups nest only in groups.
        if (kind == ItemKind::Map) {
            m_menu->addAction(m_actAddMap);
            m_menu->addAction(m_actDelete);
        } else if (kind == ItemKind::MapGroup) {
            m_menu->addAction(m_actAddGroup);
            m_menu->addAction(m_actAddMap);
            m_menu->addAction(m_actDelete);
        } else {
            return;
        }
    } else {
        m_menu->addAction(m_actAddGroup);
        m_menu->addAction(m_actAddMap);
    }
    ORVALITEV2::seams::popupMenu(m_menu, QCursor::pos());
}

// The current row becomes the parent if it is a group; a map row or no row means the top level. If
// the group's record is gone the action stops, so the new group does not land at the top level by
// surprise.
void VkMapTreeView::sltActAddMapGroup()
{
    qCDebug(lcTrees) << "sltActAddMapGroup";
    QStandardItem *item = sourceItem(currentIndex());
    tySpMapGroup parent;
    if (kindOf(item) == ItemKind::MapGroup) {
        parent = getMapGroup(item);
        if (!parent)
            return;
    }
    qCDebug(lcTrees) << "sltActAddMapGroup Parent : " << (parent ? parent->_name : QString());
    if (container())
        sltCreateMapGroup(container()->addMapGroup(sidePanel(), parent));
}

void VkMapTreeView::sltActAddMap()
{
    qCDebug(lcTrees) << "sltActAddMap";
    QStandardItem *item = sourceItem(currentIndex());
    tySpMap parentMap;
    QString selectedGroup;
    // A current map becomes the parent, a current group is passed on as the selected one, and with
    // neither both stay empty. A null result from the container ends in sltCreateMap.
    if (kindOf(item) == ItemKind::Map) {
        parentMap = getMap(item);
        if (!parentMap)
            return;
    } else if (kindOf(item) == ItemKind::MapGroup) {
        const tySpMapGroup group = getMapGroup(item);
        if (!group)
            return;
        selectedGroup = group->_key;
    }
    if (container())
        sltCreateMap(container()->addMap(sidePanel(), parentMap, m_maps->getMapGroupList(),
                                         selectedGroup));
}

void VkMapTreeView::sltCreateMapGroup(tySpMapGroup group)
{
    if (!group)
        return;
    // Stored before the row is added, since everything later done with the row looks its record up
    // in the hub.
    m_maps->upsertMapGroup(group, true);
    QStandardItem *parent = group->_parent_key.isEmpty() ? nullptr : findItemByKey(group->_parent_key);
    addMapGroupItem(parent ? parent : itemModel()->invisibleRootItem(), group);
}

void VkMapTreeView::sltModifyMapGroup(tySpMapGroup group)
{
    if (!group)
        return;
    m_maps->upsertMapGroup(group, true);
    if (QStandardItem *row = findItemByKey(group->_key))
        row->setText(group->_name);
}

void VkMapTreeView::sltCreateMap(tySpMap map)
{
    if (!map)
        return;
    m_maps->upsertMap(map, true);
    QStandardItem *parent = nullptr;
    // A parent map takes precedence: the group keys are looked at only when there is none. If no
    // row is found, the map goes to the top level.
    if (!map->_parent_key.isEmpty()) {
        parent = findItemByKey(map->_parent_key);
    } else {
        for (const QString &key : QStringList(map->_group_keys))
            parent = findItemByKey(key);
    }
    addMapItem(parent ? parent : itemModel()->invisibleRootItem(), map);
}

void VkMapTreeView::sltModifyMap(tySpMap map)
{
    if (!map)
        return;
    m_maps->upsertMap(map, true);
    if (QStandardItem *row = findItemByKey(map->_key))
        row->setText(map->_name);
}

// Removes each row whose record the hub no longer returns, together with its whole subtree, and
// descends into the rows that stay. Rows are visited from last to first because a removal shifts
// only those after it: taking out row 2 of 4 moves row 3, which is already done.
void VkMapTreeView::dropStaleRows(QStandardItem *parent)
{
    for (int row = parent->rowCount() - 1; row >= 0; --row) {
        QStandardItem *child = parent->child(row);
        const int kind = kindOf(child);
        const bool gone = (kind == ItemKind::Map && !getMap(child)) || (kind == ItemKind::MapGroup && !getMapGroup(child));
        if (!gone) {
            dropStaleRows(child);
            continue;
        }
        // The map rows of the subtree leave the count with it.
        int maps = 0;
        // Counted before removeRow, which deletes the items. A removed group holding two maps, one
        // with a child map, gives 3 and so three decrements.
        QList<const QStandardItem *> pending{child};
        while (!pending.isEmpty()) {
            const QStandardItem *next = pending.takeFirst();
            maps += kindOf(next) == ItemKind::Map ? 1 : 0;
            for (int r = 0; r < next->rowCount(); ++r)
                pending << next->child(r);
        }
        parent->removeRow(row);
        for (int i = 0; i < maps; ++i)
            itemModel()->decrementCount();
    }
}

void VkMapTreeView::sltActDelete()
{
    QStandardItem *item = sourceItem(currentIndex());
    if (!item)
        return;
    const int kind = kindOf(item);
    if (kind == ItemKind::Map) {
        const tySpMap map = getMap(item);
        if (!map)
            return;
        // The hub must forget the record first, because dropStaleRows finds the rows to remove by
        // asking for their records.
        m_maps->deleteMap(map, true);
    } else if (kind == ItemKind::MapGroup) {
        const tySpMapGroup group = getMapGroup(item);
        if (!group)
            return;
        m_maps->deleteMapGroup(group, true);
    } else {
        return;
    }
    // Every row of what the hub removed goes: a map listed by two groups
    // leaves no row behind.
    dropStaleRows(itemModel()->invisibleRootItem());
}

// ---- mouse and keys -------------------------------------------------------------

void VkMapTreeView::keyPressEvent(QKeyEvent *event)
{
    // clearSelection() leaves the current index in place, and the add actions read that index.
    // Resetting it too makes the next "Add" go to the top level.
    if (event->key() == Qt::Key_Escape) {
        clearSelection();
        setCurrentIndex(QModelIndex());
    }
    QTreeView::keyPressEvent(event);
}

void VkMapTreeView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    // A press on empty space drops the current row as well, so that adding from there targets the
    // top level.
    if (!index.isValid()) {
        clearSelection();
        setCurrentIndex(QModelIndex());
        QVkTreeView::mousePressEvent(event);
        return;
    }
    if (!sourceItem(index))
        return;
    if (event->button() == Qt::LeftButton) {
        if (toolBoxHeader())
            toolBoxHeader()->setEnabled(true);
        if (pressShiftedByIndent(event, indentation(), [this](QMouseEvent *e) { QVkTreeView::mousePressEvent(e); }))
            return;
    } else if (event->button() == Qt::RightButton) {
        // Makes the clicked row the only selected and the current one before the context menu
        // appears, so the menu's actions hit the row under the cursor.
        clearSelection();
        setCurrentIndex(index);
    }
    QVkTreeView::mousePressEvent(event);
}

void VkMapTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || event->button() != Qt::LeftButton) {
        QVkTreeView::mouseDoubleClickEvent(event);
        return;
    }
    QStandardItem *item = sourceItem(index);
    if (!item)
        return;
    if (kindOf(item) == ItemKind::MapGroup && toolBoxHeader())
        toolBoxHeader()->setEnabled(true);
    setExpanded(index, !isExpanded(index));
    if (pressShiftedByIndent(event, indentation(), [this](QMouseEvent *e) { QVkTreeView::mousePressEvent(e); }))
        return;
    QTreeView::mouseDoubleClickEvent(event);
}

// ---- drag and drop ------------------------------------------------------------------

void VkMapTreeView::readDragItems(const QMimeData *data, QObject *source, QList<tySpMap> &maps,
                                  QList<tySpMapGroup> &groups) const
{
    // Emptied before the source check, so a foreign drag yields two empty lists and not a caller's
    // old content.
    maps.clear();
    groups.clear();
    // Only this view's own rows are read.
    if (source != this)
        return;
    for (QStandardItem *item : draggedItems(data, source, QString::fromLatin1(kTreeItemDragFormat))) {
        if (item->model() != itemModel())
            continue;
        // getMap gives null for a group row, which then falls to the second test. A row whose
        // record is gone matches neither and is left out.
        if (const tySpMap map = getMap(item))
            maps << map;
        else if (const tySpMapGroup group = getMapGroup(item))
            groups << group;
    }
}

// Appends the group's own key and those of all groups beneath it. The list doubles as the set of
// visited groups and is not cleared, so calls for several dragged groups can share it. G1 holding
// G2 holding G3 gives G1, G2, G3.
void VkMapTreeView::collectGroupKeys(const tySpMapGroup &group, QStringList &keys) const
{
    QList<tySpMapGroup> pending{group};
    // Each group is taken once, so a stored cycle ends.
    while (!pending.isEmpty()) {
        const tySpMapGroup next = pending.takeFirst();
        if (!next || keys.contains(next->_key))
            continue;
        keys << next->_key;
        for (const QString &key : QStringList(next->_child_keys))
            pending << m_maps->getMapGroup(key);
    }
}

QAbstractItemView::DropIndicatorPosition VkMapTreeView::indicatorAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    // indexAt also answers for the indentation left of a row, which visualRect leaves out. A drop
    // there counts as one on the empty viewport.
    if (!index.isValid() || !visualRect(index).contains(pos))
        return OnViewport;
    const QRect rect = visualRect(index);
    DropIndicatorPosition at = edgeIndicator(rect, pos, OnItem);
    // A row that takes no drops is split at its middle instead. With its top at 100 and a height
    // of 20 the centre is 109, so y 108 means above and 109 below.
    if (at == OnItem && !(index.flags() & Qt::ItemIsDropEnabled))
        at = pos.y() < rect.center().y() ? AboveItem : BelowItem;
    return at;
}

// Decides by what is dragged and where it would land. Groups and maps may not be mixed, and over
// the viewport there is no target row, so kind is -1 and either sort may go to the top level.
bool VkMapTreeView::acceptsDragAt(const QMimeData *data, QObject *source, const QPoint &pos) const
{
    if (!administratorInEditMode() || source != this)
        return false;
    QList<tySpMap> maps;
    QList<tySpMapGroup> groups;
    readDragItems(data, source, maps, groups);
    const DropIndicatorPosition at = indicatorAt(pos);
    QStandardItem *target = at == OnViewport ? nullptr : sourceItem(indexAt(pos));
    const int kind = kindOf(target);
    if (!maps.isEmpty() && !groups.isEmpty())
        return false;
    if (maps.isEmpty() && groups.isEmpty())
        return true;
    if (maps.isEmpty()) {
        // Holds the dragged groups and all their descendants. A target among them is refused even
        // above or below its row: dragging G1 over its child G2 would otherwise put G1 inside
        // itself.
        QStringList below;
        for (const tySpMapGroup &g : qAsConst(groups))
            collectGroupKeys(g, below);
        if (kind == ItemKind::MapGroup) {
            const tySpMapGroup group = getMapGroup(target);
            return !(group && below.contains(group->_key));
        }
        // A group may be placed beside a map but not in it.
        if (kind == ItemKind::Map)
            return at != OnItem;
        return true;
    }
    // Maps may go above or below a map that is not itself being dragged, never onto one, so a drop
    // does not make a map the child of another.
    if (kind == ItemKind::Map) {
        const tySpMap map = getMap(target);
        const bool dragged = map && std::any_of(maps.cbegin(), maps.cend(), [&](const tySpMap &m) {
                                 return m->_key == map->_key;
                             });
        return !dragged && at != OnItem;
    }
    // On a group row, maps can only be dropped into the group, not between groups.
    if (kind == ItemKind::MapGroup)
        return at != AboveItem && at != BelowItem;
    return true;
}

void VkMapTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    // The base class runs first for its scrolling and drop indicator. It also sets the event's
    // acceptance, so the verdict of acceptsDragAt has to come after it.
    QTreeView::dragMoveEvent(event);
    event->setDropAction(Qt::MoveAction);
    event->setAccepted(acceptsDragAt(event->mimeData(), event->source(), event->pos()));
}

bool VkMapTreeView::dropRowsFrom(QDropEvent *event, QObject *source)
{
    // The position of the release is checked again by the same rules as during the move, before
    // any row is touched.
    if (!acceptsDragAt(event->mimeData(), source, event->pos())) {
        event->ignore();
        return false;
    }
    return moveDroppedRows(event, event->pos(), Qt::MoveAction);
}

void VkMapTreeView::slotReorderItems()
{
    QVkTreeItemModel *model = reorderModel();
    if (!model)
        return;
    // Both counters run through the whole tree, depth first, and do not restart in each group. For
    // G1 holding M1 and G2, G2 holding M2, and then M3 at the top level, the groups get 1 and 2
    // and the maps 1, 2 and 3.
    int groupOrder = 1;
    int mapOrder = 1;
    m_reordered.clear();
    for (int row = 0; row < model->rowCount(); ++row)
        reorder(model->item(row), &groupOrder, &mapOrder);
    m_reordered.clear();
    // Stored only after the whole walk, because a map's group list is complete only once every
    // group showing it has been visited. This relies on the hub's lists handing out the records
    // that reorder changed.
    for (const tySpMapGroup &group : m_maps->getMapGroupList())
        m_maps->upsertMapGroup(group, true);
    for (const tySpMap &map : m_maps->getMapList())
        m_maps->upsertMap(map, true);
}

void VkMapTreeView::reorder(QStandardItem *item, int *groupOrder, int *mapOrder)
{
    if (!item)
        return;
    const int kind = kindOf(item);
    // Null for a top-level row, or one whose parent is not a group.
    const tySpMapGroup owner = getMapGroup(item->parent());
    if (kind == ItemKind::MapGroup) {
        const tySpMapGroup group = getMapGroup(item);
        if (!group)
            return;
        group->_order = (*groupOrder)++;
        // The lists must be emptied before the children are walked, since each child enters itself
        // in its owner's lists. An empty parent key is also what makes rebuildTree show the group
        // at the top level.
        group->_map_keys.clear();
        group->_child_keys.clear();
        group->_parent_key.clear();
        if (owner) {
            group->_parent_key = owner->_key;
            owner->_child_keys << group->_key;
        }
        for (int row = 0; row < item->rowCount(); ++row)
            reorder(item->child(row, 0), groupOrder, mapOrder);
    } else if (kind == ItemKind::Map) {
        const tySpMap map = getMap(item);
        if (!map)
            return;
        // A map listed by several groups is numbered and emptied once, so
        // every group that shows it keeps it.
        if (!m_reordered.contains(map->_key)) {
            m_reordered.insert(map->_key);
            map->_order = (*mapOrder)++;
            map->_group_keys.clear();
        }
        // The check keeps a map with two rows in one group from being listed twice. M1 under G1
        // and G2 ends with both group keys and is named by both groups. At the top level there is
        // no owner, so the group list stays empty, as rebuildTree expects of a top-level map.
        if (owner && !map->_group_keys.contains(owner->_key)) {
            map->_group_keys << owner->_key;
            owner->_map_keys << map->_key;
        }
    }
}

} // namespace UI
