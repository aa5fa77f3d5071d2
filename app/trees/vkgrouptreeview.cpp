/*
 * Shows the device groups as a tree of sub-groups and member devices, with channels beneath their
 * recorders, and writes changes made by drag and drop back to the group records. rebuild picks the
 * top groups, and addGroupItem and addDeviceItem build everything beneath them. A drag from this
 * tree moves rows, after which slotReorderItems derives ranks, parents and member lists from the
 * rows; a drag from another tree adds devices to a group and stores it at once. Rows refer to
 * records by key, and the records are shared with the device hub and changed in place. Members
 * that have no row must survive such a rewrite, which storeTreeOrder takes care of.
 */
#include "vkgrouptreeview.h"

#include "treeslog.h"
#include "vkstandarditem.h"
#include "vktreeviewstyleditemdelegate.h"

#include <config/globalconfig.h>
#include <config/hubinterfaces.h>
#include <session/pdimanage.h>
#include <session/pdimanageregistry.h>
#include <widgets/dragitems.h>
#include <widgets/panelseams.h>
#include <widgets/vkmenu.h>
#include <widgets/vktreeitemmodel.h>

#include <QAction>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>
#include <skin/skinids.h>

namespace UI {

namespace {

// The views of one display panel.
constexpr int kPanelChannels = 64;
// Rows take no external drop this close to their top or bottom edge.
constexpr int kDropStrip = 5;
constexpr int kMessageWarning = 2;
constexpr int kOneButton = 2;
constexpr int kMaxGroupDepth = 64;

// Devices are compared by UUID, so two objects for the same device count as one. Empty entries in
// the list are skipped, but device itself must not be null.
bool containsDevice(const QList<TySpDeviceInfo> &devices, const TySpDeviceInfo &device)
{
    return std::any_of(devices.cbegin(), devices.cend(), [&](const TySpDeviceInfo &d) {
        return d && d->GetUuid() == device->GetUuid();
    });
}

bool containsGroup(const QList<TySpDeviceGroupInfo> &groups, const TySpDeviceGroupInfo &group)
{
    return std::any_of(groups.cbegin(), groups.cend(), [&](const TySpDeviceGroupInfo &g) {
        return g && g->group_key == group->group_key;
    });
}

// The channels a record brings to a display panel.
int channelCount(const TySpDeviceInfo &device)
{
    // A record with a parent is a channel and counts as 1; any other counts its children, so a
    // recorder with 16 channels brings 16.
    return device->GetParentDeviceIndex() != 0 ? 1 : device->GetChildren().size();
}

// A channel member shown under its recorder, which the group also holds.
bool shownUnderRecorder(const TySpDeviceInfo &device, const QList<TySpDeviceInfo> &members)
{
    if (!DEVICE_INFO::IsChildType(device->GetDeviceType()))
        return false;
    // If a group holds a recorder and also channel 3 of it, the channel already appears beneath
    // the recorder and gets no row of its own. If the recorder is not a member, the channel is
    // shown directly under the group.
    const QString parent = device->GetParentUuid();
    return !parent.isEmpty() && std::any_of(members.cbegin(), members.cend(), [&](const TySpDeviceInfo &d) {
        return d && d->GetUuid() == parent;
    });
}

} // namespace

VkGroupTreeView::VkGroupTreeView(QWidget *parent, OvContainer *container, IHubDevices *devices,
                                 IHubUsers *users, IHubPreferences *preferences)
    : VkDeviceSectionTreeView(parent, container, OvContainer::kGroupTree, QStringLiteral("VkGroupTreeView"),
                        tr("Groups"), users, preferences),
      m_devices(devices)
{
    setupView();
}

VkGroupTreeView::~VkGroupTreeView() = default;

void VkGroupTreeView::setupView()
{
    m_look.skinTextColours = true;
    applySideTreeLook(this, m_look, preferences()->getSkin());
    setupDeviceRows();

    connectSectionSignals();
}

TySpDeviceGroupInfo VkGroupTreeView::groupOfItem(const QStandardItem *item) const
{
    // A row whose kind was not set, like the one the "Add" button appends, is no group here and
    // gives an empty record.
    if (!item || !item->data(TreeRole::Kind).isValid() || item->data(TreeRole::Kind).toInt() != ItemKind::Group)
        return {};
    const QString key = item->data(TreeRole::Key).toString();
    return key.isEmpty() ? TySpDeviceGroupInfo() : m_devices->getDeviceGroupInfo(key);
}

TySpDeviceInfo VkGroupTreeView::deviceOfItem(const QStandardItem *item) const
{
    return recordOfKey(m_devices, item);
}

// ---- rows --------------------------------------------------------------------

void VkGroupTreeView::rebuild()
{
    QVkTreeItemModel *model = clearedModel();
    if (!model)
        return;
    const QList<TySpDeviceGroupInfo> visible = m_devices->getDeviceGroupList(false);
    QList<qint64> visibleIndexes;
    for (const TySpDeviceGroupInfo &group : visible)
        visibleIndexes << group->device_group_index;
    QList<TySpDeviceGroupInfo> tops;
    for (const TySpDeviceGroupInfo &group : visible) {
        // A group goes to the top level when none of the groups above it is visible. With A over B
        // over C and A hidden from the user, B has no visible ancestor and becomes a top row,
        // while C finds B and is left to appear beneath it.
        const QList<qint64> ancestors = m_devices->getParentGroupIndexes(int(group->device_group_index));
        const bool nested = std::any_of(ancestors.cbegin(), ancestors.cend(),
                                        [&](qint64 index) { return visibleIndexes.contains(index); });
        if (!nested)
            tops << group;
    }
    // Groups of equal rank keep the hub's order. Sub-groups are not sorted here; they appear in
    // the order of their parent's child_groups.
    std::stable_sort(tops.begin(), tops.end(), [](const TySpDeviceGroupInfo &a, const TySpDeviceGroupInfo &b) {
        return a->sequence < b->sequence;
    });
    // The count covers the top groups alone, not the rows beneath them.
    model->setCount(tops.size());
    for (const TySpDeviceGroupInfo &group : qAsConst(tops))
        addGroupItem(model->invisibleRootItem(), group);
}

void VkGroupTreeView::addGroupItem(QStandardItem *parent, const TySpDeviceGroupInfo &group)
{
    auto *item = new QVkStandardItem(treeSkinIcon(preferences()->getSkin(), GUI_SKIN::kIconListGroup),
                                     group->device_group_name);
    item->setToolTip(group->device_group_name);
    appendSectionRow(parent, item, ItemKind::Group, QVariant::fromValue(LPDEVICE_GROUP_INFO(group.data())),
                     group->group_key);

    // A stored cycle of groups is not followed past this depth.
    if (m_groupDepth < kMaxGroupDepth) {
        // The depth is raised and lowered in pairs, so it is back at 0 once a top group is done. A
        // group reached at depth 64 still gets its row and its devices, but no sub-groups.
        ++m_groupDepth;
        for (const TySpDeviceGroupInfo &child : qAsConst(group->child_groups)) {
            if (child)
                addGroupItem(item, child);
        }
        --m_groupDepth;
    }
    const QString user = users()->getLoginUserId();
    // Devices come after the sub-groups, the same order that storeTreeOrder restores after a move.
    for (const TySpDeviceInfo &device : qAsConst(group->devices)) {
        if (!device || shownUnderRecorder(device, group->devices))
            continue;
        // A member the user may not see gets no row but stays in the group's list, so the rows
        // alone never tell the whole membership.
        if (users()->isDeviceAllowed(user, device->GetUuid()))
            addDeviceItem(item, device, ItemKind::Device);
    }
}

void VkGroupTreeView::addDeviceItem(QStandardItem *parent, const TySpDeviceInfo &device, int kind)
{
    const int type = device->GetDeviceType();
    auto *item = new QVkStandardItem(
        treeSkinIcon(preferences()->getSkin(), DEVICE_INFO::IsRecorderType(type) ? GUI_SKIN::kIconListRecorder
                                                                                 : GUI_SKIN::kIconListDevice),
        device->GetDeviceName(true));
    item->setToolTip(device->GetDeviceName(true));
    CPDIManage *session = CPDIManageRegistry::Instance()->Find(device->GetManageID());
    // With no session, or one that is not connected, the row starts disabled, and
    // mouseDoubleClickEvent then refuses to connect it.
    item->setEnabled(session && session->IsConnected());
    appendDeviceItem(parent, item, m_devices, device, kind);
    // The rows beneath a recorder are made by the same method with the channel kind. A type that
    // also counts as a camera gets none.
    if (!DEVICE_INFO::IsCameraType(type) && DEVICE_INFO::IsRecorderType(type)) {
        for (const TySpDeviceInfo &channel : device->GetChildren()) {
            if (channel)
                addDeviceItem(item, channel, ItemKind::Channel);
        }
    }
}

void VkGroupTreeView::slotExpandIndex(QModelIndex index, bool expand)
{
    const QModelIndex view = rowToExpand(index);
    if (!view.isValid())
        return;
    QStandardItem *item = sourceItem(view);
    // Device rows open only for recorders. Groups pass without this check, and a device whose
    // record is gone is left as it is.
    if (item && item->data(TreeRole::Kind).toInt() == ItemKind::Device) {
        const TySpDeviceInfo record = deviceOfItem(item);
        if (!record || DEVICE_INFO::IsRecorderType(record->GetDeviceType()))
            return;
    }
    setExpanded(view, expand);
}

void VkGroupTreeView::slotHeaderButtonClicked(const QString &text)
{
    if (text != QLatin1String("Add") || !itemModel())
        return;
    // The new row has neither kind nor key, so no group record stands behind it and groupOfItem
    // finds none.
    auto *item = new QVkStandardItem(treeSkinIcon(preferences()->getSkin(), GUI_SKIN::kIconSetupTabDevices),
                                     tr("New Groups"));
    item->setToolTip(tr("New Groups"));
    item->setDragEnabled(true);
    item->setDropEnabled(false);
    item->setEditable(true);
    itemModel()->invisibleRootItem()->appendRow(item);
    // The view works on a proxy model, so the source index has to be mapped, and the item has an
    // index only once it is in the model.
    const QModelIndex view = proxyModel()->mapFromSource(item->index());
    setFocus(Qt::OtherFocusReason);
    if (selectionModel())
        selectionModel()->select(view, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    setCurrentIndex(view);
    scrollTo(view, QAbstractItemView::EnsureVisible);
    // The editor opens last, when the row is current and scrolled into view, so that the user can
    // type the name at once.
    edit(view);
}

void VkGroupTreeView::slotChangeConfig(bool)
{
    // The flag is not read: the rows are reset in either case.
    resetRows();
}

// ---- mouse, selection and menu ------------------------------------------------

void VkGroupTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex view = indexAt(event->pos());
    QStandardItem *item = sourceItem(view);
    if (!item)
        return;
    // The value -1 marks a row without a kind. Reading the empty value directly would give 0,
    // which cannot be told from a kind of 0.
    const int kind = item->data(TreeRole::Kind).isValid() ? item->data(TreeRole::Kind).toInt() : -1;
    if (kind == ItemKind::Group) {
        // The base handler is not called, so expanding and collapsing are done by hand here and
        // for recorders below.
        setExpanded(view, !isExpanded(view));
        return;
    }
    if (kind != ItemKind::Device && kind != ItemKind::Channel)
        return;
    const TySpDeviceInfo record = deviceOfItem(item);
    if (!record)
        return;
    if (kind == ItemKind::Device && DEVICE_INFO::IsRecorderType(record->GetDeviceType())) {
        setExpanded(view, !isExpanded(view));
        return;
    }
    // What is left is a channel or a device that is no recorder. It is sent alone, with no group,
    // and only while its row is enabled.
    if (item->isEnabled())
        emit signalDeviceItemConnect({}, {record}, -1);
}

void VkGroupTreeView::collectSelection(QList<TySpDeviceGroupInfo> &groups, QList<TySpDeviceInfo> &devices) const
{
    if (!selectionModel())
        return;
    // Asking for column 0 gives one index for a selected row, so no row is taken twice. The
    // results are appended, so the caller passes empty lists if it wants this selection alone. A
    // selected group adds itself, not its devices.
    for (const QModelIndex &index : selectionModel()->selectedRows(0)) {
        QStandardItem *item = sourceItem(index);
        if (!item || !item->data(TreeRole::Kind).isValid())
            continue;
        const int kind = item->data(TreeRole::Kind).toInt();
        if (kind == ItemKind::Group) {
            if (const TySpDeviceGroupInfo group = groupOfItem(item))
                groups << group;
        } else if (kind == ItemKind::Device || kind == ItemKind::Channel) {
            if (const TySpDeviceInfo record = deviceOfItem(item))
                devices << record;
        }
    }
}

void VkGroupTreeView::showContextMenu(QPoint point, QModelIndex index)
{
    if (!startDeviceMenu(index))
        return;
    ORVALITEV2::seams::popupMenu(m_menu, point);
}

// ---- drag and drop -------------------------------------------------------------

void VkGroupTreeView::readDragItems(const QMimeData *data, QObject *source, QList<TySpDeviceGroupInfo> &groups,
                                    QList<TySpDeviceInfo> &devices) const
{
    groups.clear();
    devices.clear();
    // The items may belong to another tree of this process, so what they stand for is looked up by
    // key in this view's hub. Items whose record is not found are left out without notice.
    for (QStandardItem *item : draggedItems(data, source, QString::fromLatin1(kTreeItemDragFormat))) {
        const int kind = item->data(TreeRole::Kind).isValid() ? item->data(TreeRole::Kind).toInt() : -1;
        if (kind == ItemKind::Group) {
            const QString key = item->data(TreeRole::Key).toString();
            if (const TySpDeviceGroupInfo group =
                    key.isEmpty() ? TySpDeviceGroupInfo() : m_devices->getDeviceGroupInfo(key))
                groups << group;
        } else if (kind == ItemKind::Device || kind == ItemKind::Channel) {
            if (const TySpDeviceInfo record = deviceOfItem(item))
                devices << record;
        }
    }
}

void VkGroupTreeView::collectDescendants(const TySpDeviceGroupInfo &group, QList<TySpDeviceGroupInfo> &out)
{
    // Walks the levels below the group breadth first: for A over B over C the result for A is B,
    // then C. The group itself appears only if a cycle leads back to it. The list may already hold
    // results of earlier calls; a child found there is not walked again, because its own children
    // were collected when it was added.
    QList<TySpDeviceGroupInfo> pending{group};
    // Each group is taken once, so a stored cycle ends.
    while (!pending.isEmpty()) {
        const TySpDeviceGroupInfo next = pending.takeFirst();
        for (const TySpDeviceGroupInfo &child : qAsConst(next->child_groups)) {
            if (child && !containsGroup(out, child)) {
                out << child;
                pending << child;
            }
        }
    }
}

QModelIndex VkGroupTreeView::dropIndexAt(const QPoint &pos) const
{
    // Left of a row's rectangle (in its indentation) the view drops at the
    // top level, as on the empty area.
    const QModelIndex index = indexAt(pos);
    return index.isValid() && visualRect(index).contains(pos) ? index : QModelIndex();
}

QAbstractItemView::DropIndicatorPosition VkGroupTreeView::indicatorAt(const QPoint &pos) const
{
    const QModelIndex index = dropIndexAt(pos);
    if (!index.isValid())
        return OnViewport;
    const QRect rect = visualRect(index);
    // The test is for the inside without the border, so a point on the outermost pixels that is
    // not an edge hit counts as off the row.
    DropIndicatorPosition at = edgeIndicator(rect, pos, rect.contains(pos, true) ? OnItem : OnViewport);
    // A row that takes no drops is split at its middle, so a point on it means above or below. For
    // a row 20 pixels high from y = 40 the middle is 49: y = 45 gives above and y = 52 gives
    // below.
    if (at == OnItem && !(index.flags() & Qt::ItemIsDropEnabled))
        at = pos.y() < rect.center().y() ? AboveItem : BelowItem;
    return at;
}

bool VkGroupTreeView::acceptsDragAt(const QMimeData *data, QObject *source, const QPoint &pos) const
{
    if (!administratorInEditMode())
        return false;
    // A drag from this tree rearranges rows, one from elsewhere adds members to a group, and the
    // two have different rules.
    return source == this ? acceptsInternal(data, source, pos) : acceptsExternal(data, source, pos);
}

bool VkGroupTreeView::acceptsInternal(const QMimeData *data, QObject *source, const QPoint &pos) const
{
    QList<TySpDeviceGroupInfo> groups;
    QList<TySpDeviceInfo> devices;
    readDragItems(data, source, groups, devices);
    QList<TySpDeviceInfo> channels, others;
    // Channels are told apart by the type in their record and not by the kind of their row, since
    // a channel that is a direct member of a group has a row of the device kind.
    for (const TySpDeviceInfo &d : qAsConst(devices))
        (DEVICE_INFO::IsChildType(d->GetDeviceType()) ? channels : others) << d;
    QStandardItem *target = sourceItem(dropIndexAt(pos));
    const int kind = target && target->data(TreeRole::Kind).isValid() ? target->data(TreeRole::Kind).toInt() : -1;
    const DropIndicatorPosition at = indicatorAt(pos);

    // Groups and devices follow different target rules, so a drag that mixes them is refused as a
    // whole.
    if (!groups.isEmpty() && !devices.isEmpty())
        return false;
    if (!others.isEmpty() && !channels.isEmpty())
        return false;
    if (!channels.isEmpty()) {
        const QString parent = channels.first()->GetParentUuid();
        for (const TySpDeviceInfo &c : qAsConst(channels)) {
            if (c->GetParentUuid() != parent)
                return false;
        }
    }
    if (!groups.isEmpty()) {
        if (kind == ItemKind::Device || kind == ItemKind::Channel)
            return false;
        // Away from any group the dragged groups go to the top level.
        if (kind != ItemKind::Group)
            return true;
        const TySpDeviceGroupInfo group = groupOfItem(target);
        if (!group || containsGroup(groups, group))
            return false;
        // A group must not end up beneath itself. With A over B over C, dragging A to C collects B
        // and C, finds the target among them and refuses. The descendants of all the dragged
        // groups are gathered in one list, so one lookup is enough.
        QList<TySpDeviceGroupInfo> below;
        for (const TySpDeviceGroupInfo &g : qAsConst(groups))
            collectDescendants(g, below);
        return !containsGroup(below, group);
    }
    if (devices.isEmpty())
        return false;
    if (!others.isEmpty()) {
        // A device has to be in a group, so the empty area is no target for it.
        if (at == OnViewport)
            return false;
        // Above or below a group's row the device would land beside the group, so it has to be
        // dropped onto the row.
        if (kind == ItemKind::Group)
            return at == OnItem;
        if (kind == ItemKind::Channel)
            return false;
        if (kind == ItemKind::Device) {
            // Beside another device is fine, since that row's parent takes the dropped one, but
            // onto it is not. A place beside one of the dragged devices is refused too.
            if (at == OnItem)
                return false;
            const TySpDeviceInfo record = deviceOfItem(target);
            return record && !containsDevice(devices, record);
        }
        return true;
    }
    // Channel records never move inside the group tree.
    return false;
}

bool VkGroupTreeView::acceptsExternal(const QMimeData *data, QObject *source, const QPoint &pos) const
{
    const QModelIndex index = dropIndexAt(pos);
    QStandardItem *target = sourceItem(index);
    if (!target)
        return false;
    // For a row 20 pixels high from y = 40, y = 45 to 54 accepts the drop. Nearer the edges the
    // point would read as between two rows, while this kind of drop always goes into a group.
    if (!visualRect(index).adjusted(0, kDropStrip, 0, -kDropStrip).contains(pos))
        return false;
    QList<TySpDeviceGroupInfo> groups;
    QList<TySpDeviceInfo> devices;
    readDragItems(data, source, groups, devices);
    // Nothing of this process's trees, nothing to add.
    if (devices.isEmpty())
        return false;
    // One channel among the devices refuses the whole drag, so a drop never takes just a part of
    // it.
    for (const TySpDeviceInfo &d : qAsConst(devices)) {
        if (DEVICE_INFO::IsChildType(d->GetDeviceType()))
            return false;
    }
    return target->data(TreeRole::Kind).isValid() && target->data(TreeRole::Kind).toInt() == ItemKind::Group;
}

bool VkGroupTreeView::dropRowsFrom(QDropEvent *event, QObject *source)
{
    if (!editMode()) {
        event->ignore();
        return false;
    }
    if (source != this)
        return dropExternal(event, source);
    // The conditions are tested again at the drop and not taken over from the drag, because the
    // edit mode or the records may have changed since.
    if (!acceptsInternal(event->mimeData(), source, event->pos()) || !administratorInEditMode()) {
        event->ignore();
        return false;
    }
    return moveDroppedRows(event, event->pos(), Qt::MoveAction);
}

bool VkGroupTreeView::dropExternal(QDropEvent *event, QObject *source)
{
    // The devices stay where they came from. This is set before the checks so that a refused drop
    // does not count as a move either, which could make the source remove its rows.
    event->setDropAction(Qt::CopyAction);
    const QModelIndex index = dropIndexAt(event->pos());
    QStandardItem *target = sourceItem(index);
    const TySpDeviceGroupInfo group = groupOfItem(target);
    if (!administratorInEditMode() || !group || !acceptsExternal(event->mimeData(), source, event->pos())) {
        event->ignore();
        return false;
    }
    qCDebug(lcTrees) << "target group name" << target->text();
    // Only items of this process's kit trees come back, so the log names
    // nothing a foreign drag made up.
    QList<TySpDeviceInfo> dropped;
    for (QStandardItem *item : draggedItems(event->mimeData(), source, QString::fromLatin1(kTreeItemDragFormat))) {
        qCDebug(lcTrees) << "Drop Item" << item->text();
        // Other kinds in the same drag, such as groups, are passed over.
        if (item->data(TreeRole::Kind).toInt() != ItemKind::Device)
            continue;
        if (const TySpDeviceInfo record = deviceOfItem(item))
            dropped << record;
    }
    for (const TySpDeviceInfo &device : qAsConst(dropped)) {
        // The list grows within this loop, so the test also catches the same device coming twice
        // in one drop.
        if (containsDevice(group->devices, device))
            continue;
        // The link is kept on both sides: the device and its channels learn of the group here, and
        // the group lists the device below.
        device->AddGroup(group->group_key, group);
        for (const TySpDeviceInfo &channel : device->GetChildren()) {
            if (channel)
                channel->AddGroup(group->group_key, group);
        }
        int existing = 0;
        for (const TySpDeviceInfo &held : qAsConst(group->devices)) {
            if (held)
                existing += channelCount(held);
        }
        // The warning does not stop the device from being added, and it comes only when the limit
        // is crossed. With 60 channels present a device with 8 makes 68 and warns; the next one
        // finds 68, already over 64, and is added without another message.
        if (existing <= kPanelChannels && existing + channelCount(device) > kPanelChannels)
            ORVALITEV2::seams::messageBox(this, kMessageWarning, QString(), tr("Panel MAX.CH Over"), kOneButton);
        group->devices << device;
        // The index text must match the device list: "3,7" becomes "3,7,9" for a device of index
        // 9, and an empty text gets no leading comma.
        if (!group->device_list.isEmpty())
            group->device_list += QLatin1Char(',');
        group->device_list += QString::number(device->GetDeviceIndex());
        m_devices->modifyDeviceGroup(group, true);
        // The row is appended directly, so the tree needs no rebuild and keeps its expanded rows.
        addDeviceItem(target, device, ItemKind::Device);
    }
    event->accept();
    return true;
}

// ---- storing the order -----------------------------------------------------------

void VkGroupTreeView::slotReorderItems()
{
    QVkTreeItemModel *model = reorderModel();
    if (!model)
        return;
    // Rows a move brought are new items: they follow their records again.
    followRecords(model->invisibleRootItem(), m_devices, [this](const QStandardItem *item) {
        const int kind = item->data(TreeRole::Kind).toInt();
        return kind == ItemKind::Device || kind == ItemKind::Channel ? deviceOfItem(item) : TySpDeviceInfo();
    });
    // One counter runs through the whole tree, so no two groups get the same rank.
    int counter = 0;
    QList<TySpDeviceGroupInfo> stored;
    for (int row = 0; row < model->rowCount(); ++row)
        storeTreeOrder(model->item(row), stored, counter);
    // Storing waits until the walk is complete, because a group's members and sub-groups are still
    // being filled in while the rows beneath it are visited. The index text, emptied by the walk,
    // is made again here from the final list.
    for (const TySpDeviceGroupInfo &group : qAsConst(stored)) {
        group->device_list = QGlobalConfig::deviceIndexListText(group->devices, true);
        m_devices->modifyDeviceGroup(group, true);
    }
}

// Rewrites the records from the rows, a group before the rows beneath it. This order matters: a
// group's lists are emptied on its own visit, and its rows then enter themselves again. Groups are
// numbered on the way down: for A with sub-group A1, followed by B, the ranks are A 1, A1 2 and B
// 3. Device rows take no number.
void VkGroupTreeView::storeTreeOrder(QStandardItem *item, QList<TySpDeviceGroupInfo> &groups, int &counter)
{
    if (!item)
        return;
    const QVariant kindData = item->data(TreeRole::Kind);
    // A row without a kind passes as a group here and then stops at groupOfItem, which requires
    // the kind to be set.
    const int kind = kindData.isValid() ? kindData.toInt() : ItemKind::Group;
    QStandardItem *parent = item->parent();
    if (kind == ItemKind::Device || kind == ItemKind::Channel) {
        const TySpDeviceGroupInfo owner = groupOfItem(parent);
        const TySpDeviceInfo record = deviceOfItem(item);
        // The owner's list was emptied before its rows are visited, so appending gives it the
        // order of the rows, with a repeated device taken once. The rows beneath a recorder are
        // not visited, as the method returns here.
        if (owner && record && !containsDevice(owner->devices, record))
            owner->devices << record;
        return;
    }
    const TySpDeviceGroupInfo group = groupOfItem(item);
    if (!group)
        return;
    const QString user = users()->getLoginUserId();
    // What the rows do not show stays: members the user may not see, the
    // channels shown under their recorder, and a parent the user may not see.
    const QList<TySpDeviceInfo> before = group->devices;
    QList<TySpDeviceInfo> kept;
    for (const TySpDeviceInfo &device : before) {
        if (device && (!users()->isDeviceAllowed(user, device->GetUuid()) || shownUnderRecorder(device, before)))
            kept << device;
    }
    const TySpDeviceGroupInfo oldParent = group->parent_group_key.isEmpty()
                                              ? TySpDeviceGroupInfo()
                                              : m_devices->getDeviceGroupInfo(group->parent_group_key);
    // A group may stand at the top merely because the user cannot see its parent. Its stored
    // parent is then left alone; otherwise one user's reordering would pull the group out of its
    // place for the others.
    const bool hiddenParent = !parent && oldParent && !users()->isDeviceGroupAllowed(user, oldParent->group_key);

    group->child_groups.clear();
    group->devices.clear();
    group->device_list.clear();
    if (!hiddenParent) {
        // A group now at the top level also leaves the list of its former parent, so that both
        // ends of the link agree.
        if (oldParent && !parent)
            oldParent->child_groups.removeAll(group);
        // The link is emptied first and filled in below if the row has a group above it, so a
        // group moved to the top level ends with none.
        group->parent_device_group_index = 0;
        group->parent_group_key.clear();
    }
    group->sequence = ++counter;
    groups << group;
    if (const TySpDeviceGroupInfo owner = groupOfItem(parent)) {
        group->parent_device_group_index = owner->device_group_index;
        group->parent_group_key = owner->group_key;
        // The parent was visited earlier in the walk and its list emptied then, so its sub-groups
        // line up in row order.
        owner->child_groups << group;
    }
    for (int row = 0; row < item->rowCount(); ++row)
        storeTreeOrder(item->child(row), groups, counter);
    // Members without a row go behind the shown ones. With members D1, H and D2, H being hidden
    // and D2 moved to the front, the result is D2, D1, H. The test skips a device that has
    // meanwhile come in through a row.
    for (const TySpDeviceInfo &device : qAsConst(kept)) {
        if (!containsDevice(group->devices, device))
            group->devices << device;
    }

    // Sub-groups before devices, each kind in its row order.
    QList<int> order;
    for (int row = 0; row < item->rowCount(); ++row)
        order << row;
    const auto kindOf = [item](int row) {
        const QVariant k = item->child(row)->data(TreeRole::Kind);
        return k.isValid() ? k.toInt() : ItemKind::Group;
    };
    // The sort goes by the number of the kind, so it relies on groups having a lower one than
    // devices. Being stable, it keeps the row order within a kind: rows D1, G1, D2 give the order
    // 1, 0, 2.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return kindOf(a) < kindOf(b); });
    bool sorted = true;
    // If the order is already 0, 1, 2 and so on, the rows are not touched.
    for (int row = 0; row < order.size(); ++row)
        sorted = sorted && order[row] == row;
    if (!sorted) {
        QList<QList<QStandardItem *>> rows;
        for (int row = 0; row < item->rowCount(); ++row)
            rows << QList<QStandardItem *>();
        // Rows are taken from the last to the first, so that removing one does not shift the
        // numbers of those still to come. takeRow hands the items over without deleting them, and
        // they keep their children. The loops above go by row number, so this has to come after
        // them.
        for (int row = item->rowCount() - 1; row >= 0; --row)
            rows[row] = item->takeRow(row);
        for (int row : qAsConst(order))
            item->appendRow(rows[row]);
    }
}

} // namespace UI
