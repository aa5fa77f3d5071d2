/*
 * Gives the side trees their common base: a source model that trees of one kind share through the
 * container, and a proxy of each tree's own between model and view. appendSectionRow() stores
 * kind, object and key in each row it adds, and recordOfKey() finds a device again by that key. A
 * drop emits signalReorderItems, whose queued slot may arrive while the drag still runs;
 * reorderModel() then puts the work off and runDrag() does it afterwards. The device tree adds the
 * connect and disconnect menu and ties rows to the updates of their records.
 */
#include "sectiontreeview.h"

#include "sidetreelook.h"
#include "vkstandarditem.h"
#include "vktreeitemmodels.h"

#include <config/hubinterfaces.h>
#include <widgets/vklabel.h>
#include <widgets/vkmenu.h>
#include <widgets/vktoolboxheader.h>
#include <widgets/vktreeitemmodel.h>

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>

namespace UI {

namespace {

constexpr int kAdministrator = 0;

QVkTreeItemModel *makeModel(OvContainer::TreeKind kind, QObject *parent)
{
    switch (kind) {
    case OvContainer::kDeviceTree:
        return new VkDeviceTreeItemModel(parent);
    case OvContainer::kDecoderTree:
        return new VkDECTreeItemModel(parent);
    case OvContainer::kGroupTree:
        return new VkGroupTreeItemModel(parent);
    case OvContainer::kFavoriteTree:
        return new VkFavoriteTreeItemModel(parent);
    case OvContainer::kMapTree:
    case OvContainer::kTreeKinds:
        break;
    }
    return new VkMapTreeItemModel(parent);
}

} // namespace

VkSectionTreeView::VkSectionTreeView(QWidget *parent, OvContainer *container,
                                     OvContainer::TreeKind kind, const QString &name,
                                     const QString &title, IHubUsers *users,
                                     IHubPreferences *preferences)
    : QVkTreeView(parent), m_container(container), m_users(users), m_preferences(preferences)
{
    setObjectName(name);
    m_model = container ? container->treeModel(kind) : nullptr;
    if (!m_model) {
        // The first tree of its kind makes the model that the trees of the
        // other main panels then share.
        m_model = makeModel(kind, container ? nullptr : this);
        // With a container the model has no parent and is owned through the unique_ptr; without
        // one this tree is the parent. Having both owners would delete the model twice.
        if (container)
            container->setTreeModel(kind, m_model, std::unique_ptr<QObject>(m_model));
        m_model->setHorizontalHeaderLabels({title});
        m_model->setCount(0);
    }
    m_proxy = new QVkTreeItemProxyModel(this);
    m_proxy->setSourceModel(m_model);
    setModel(m_proxy);
    connect(this, &VkSectionTreeView::signalReorderItems, this, &VkSectionTreeView::slotReorderItems,
            Qt::QueuedConnection);
}

VkSectionTreeView::~VkSectionTreeView() = default;

void VkSectionTreeView::setToolBoxHeader(QVkToolBoxHeader *header)
{
    m_header = header;
}

int VkSectionTreeView::itemCount() const
{
    return m_model ? m_model->count() : 0;
}

void VkSectionTreeView::slotHeaderButtonClicked(const QString &) {}

// A count of 0 clears the label instead of showing a zero. Without a header, or without that label
// in it, nothing happens.
void VkSectionTreeView::showItemCount(int count)
{
    if (!m_header)
        return;
    if (QVkLabel *label = m_header->findLabel(QStringLiteral("volumeLabel")))
        label->setText(count == 0 ? QString() : QString::number(count));
}

void VkSectionTreeView::slotChangeLoginStatus(bool loggedIn)
{
    if (!loggedIn)
        showItemCount(0);
    rebuildRows();
}

void VkSectionTreeView::resetRows()
{
    showItemCount(0);
    rebuildRows();
}

// Call it once per tree, with users set: a second call would connect the lambdas again.
void VkSectionTreeView::connectSectionSignals()
{
    connect(m_model, &QVkTreeItemModel::signalCountChange, this, [this](int count) { showItemCount(count); },
            Qt::QueuedConnection);
    connect(m_proxy, &QVkTreeItemProxyModel::signalExpandIndex, this, &VkSectionTreeView::slotExpandIndex,
            Qt::QueuedConnection);
    connect(this, &QVkTreeView::signalShowContextMenu, this, &VkSectionTreeView::showContextMenu);
    m_users->connectLoginChanged(this, [this](bool loggedIn) { slotChangeLoginStatus(loggedIn); });
}

QStandardItem *VkSectionTreeView::sourceItem(const QModelIndex &viewIndex) const
{
    if (!viewIndex.isValid() || !proxyModel() || !itemModel())
        return nullptr;
    const QModelIndex source =
        viewIndex.model() == proxyModel() ? proxyModel()->mapToSource(viewIndex) : viewIndex;
    return itemModel()->itemFromIndex(source);
}

// Both flags are cleared before reorder() runs; with m_dragRunning still set, reorderModel() would
// put the work off again. Several requests during one drag end in a single reorder.
void VkSectionTreeView::runDrag(Qt::DropActions actions, const std::function<void()> &reorder)
{
    if (container() && container()->isDragLocked())
        return;
    m_dragRunning = true;
    QVkTreeView::startDrag(actions);
    m_dragRunning = false;
    if (m_reorderAfterDrag) {
        m_reorderAfterDrag = false;
        reorder();
    }
}

void VkSectionTreeView::mousePressEvent(QMouseEvent *event)
{
    // The delegate paints the branch inside the row.
    pressRowOrBranch(this, event, [this](QMouseEvent *e) { QVkTreeView::mousePressEvent(e); });
}

void VkSectionTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    QAbstractItemView::dragEnterEvent(event);
}

void VkSectionTreeView::dragLeaveEvent(QDragLeaveEvent *event)
{
    QAbstractItemView::dragLeaveEvent(event);
}

bool VkSectionTreeView::reorderWaitsForDrag()
{
    if (m_dragRunning)
        m_reorderAfterDrag = true;
    return m_dragRunning;
}

// The roles are set before appendRow(), so the model announces a finished row and not a bare one
// with changes to follow. The parent owns the item afterwards.
void VkSectionTreeView::appendSectionRow(QStandardItem *parent, QStandardItem *item, int kind,
                                         const QVariant &object, const QString &key)
{
    item->setDragEnabled(true);
    // The kit's model lets every row take drops; the handlers decide.
    item->setDropEnabled(false);
    item->setEditable(false);
    item->setData(int(Qt::AlignVCenter), Qt::TextAlignmentRole);
    item->setData(kind, TreeRole::Kind);
    item->setData(object, TreeRole::Object);
    item->setData(key, TreeRole::Key);
    parent->appendRow(item);
}

// index belongs to the source model, the result to the proxy. The result is invalid if the proxy
// does not show the row or the row is already open.
QModelIndex VkSectionTreeView::rowToExpand(const QModelIndex &index) const
{
    if (!index.isValid() || !m_proxy)
        return {};
    const QModelIndex view = m_proxy->mapFromSource(index);
    return view.isValid() && !isExpanded(view) ? view : QModelIndex();
}

// Rows and count are reset together, as the count feeds the number in the header. A shared model
// is emptied for each tree that shows it.
QVkTreeItemModel *VkSectionTreeView::clearedModel()
{
    if (!m_model)
        return nullptr;
    m_model->clear();
    m_model->setCount(0);
    return m_model;
}

// Null means that no rows may be moved now: there is no model, or a drag is running and runDrag()
// will ask again.
QVkTreeItemModel *VkSectionTreeView::reorderModel()
{
    if (!m_model || reorderWaitsForDrag())
        return nullptr;
    return m_model;
}

void VkSectionTreeView::startDrag(Qt::DropActions supportedActions)
{
    runDrag(supportedActions, [this] { slotReorderItems(); });
}

// The base call comes first because it sets its own acceptance, which the last line replaces. A
// drag from this tree moves rows; one from elsewhere copies them.
void VkSectionTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    QTreeView::dragMoveEvent(event);
    event->setDropAction(event->source() == this ? Qt::MoveAction : Qt::CopyAction);
    event->setAccepted(acceptsDragAt(event->mimeData(), event->source(), event->pos()));
}

void VkSectionTreeView::dropEvent(QDropEvent *event)
{
    dropRowsFrom(event, event->source());
}

bool VkSectionTreeView::moveDroppedRows(QDropEvent *event, const QPoint &at, Qt::DropActions actions)
{
    const bool taken = dropAsMove(event, at, actions, [this](QDropEvent *e) { QVkTreeView::dropEvent(e); });
    emit signalReorderItems();
    return taken;
}

// slot is a SLOT() string that Qt looks up at run time, so a wrong name still compiles and shows
// only as a warning.
QAction *VkSectionTreeView::menuAction(const QString &text, const char *slot, const QString &toolTip)
{
    auto *action = new QAction(text, this);
    action->setToolTip(toolTip.isNull() ? text : toolTip);
    connect(action, SIGNAL(triggered()), this, slot);
    return action;
}

// Example: a row 33 high has a margin of 33 / 5.5 = 6. With top 0 and bottom 32, y 0 to 5 is
// above, 27 to 32 below and the rest inside. A height of 100 would give 18 and is held to 12.
QAbstractItemView::DropIndicatorPosition VkSectionTreeView::edgeIndicator(const QRect &rect, const QPoint &pos,
                                                                         DropIndicatorPosition inside)
{
    // The margins of QAbstractItemView's own indicator.
    const int margin = qBound(2, qRound(qreal(rect.height()) / 5.5), 12);
    if (pos.y() - rect.top() < margin)
        return AboveItem;
    if (rect.bottom() - pos.y() < margin)
        return BelowItem;
    return inside;
}

bool VkSectionTreeView::administratorInEditMode() const
{
    const TySpUserInfo user = m_users->loginUser();
    return user && user->permission_level == kAdministrator && editMode();
}

void VkDeviceSectionTreeView::slotActDeviceConnect()
{
    QList<TySpDeviceGroupInfo> groups;
    QList<TySpDeviceInfo> devices;
    collectSelection(groups, devices);
    emit signalDeviceItemConnect(groups, devices, -1);
}

void VkDeviceSectionTreeView::slotActDeviceDisconnect()
{
    QList<TySpDeviceGroupInfo> groups;
    QList<TySpDeviceInfo> devices;
    collectSelection(groups, devices);
    emit signalDeviceItemDisconnect(groups, devices, -1);
}

// Must run before startDeviceMenu(), which uses the menu and the actions made here.
void VkDeviceSectionTreeView::setupDeviceRows()
{
    m_menu = new QVkMenu(this);
    m_actConnect = menuAction(tr("Device Connect"), SLOT(slotActDeviceConnect()));
    m_actDisconnect = menuAction(tr("Device Disconnect"), SLOT(slotActDeviceDisconnect()));
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

// Fills the menu but does not open it. For a missing or disabled row it returns false and leaves
// the menu's old entries in place.
bool VkDeviceSectionTreeView::startDeviceMenu(const QModelIndex &index)
{
    QStandardItem *item = sourceItem(index);
    if (!item || !item->isEnabled())
        return false;
    m_menu->clear();
    m_menu->addAction(m_actConnect);
    m_menu->addAction(m_actDisconnect);
    return true;
}

TySpDeviceInfo VkDeviceSectionTreeView::recordOfKey(IHubDevices *devices, const QStandardItem *item)
{
    const QString key = item ? item->data(TreeRole::Key).toString() : QString();
    return key.isEmpty() ? TySpDeviceInfo() : devices->getDeviceInfo(key);
}

// device must not be null. The row stores the bare pointer and the uuid, not the shared holder, so
// it does not keep the record alive.
void VkDeviceSectionTreeView::appendDeviceItem(QStandardItem *parent, QVkStandardItem *item, IHubDevices *devices,
                                               const TySpDeviceInfo &device, int kind)
{
    item->setHub(devices, preferences());
    connect(device.data(), SIGNAL(signalUpdate()), item, SLOT(slotUpdate()), Qt::QueuedConnection);
    appendSectionRow(parent, item, kind, QVariant::fromValue(LPDEVICE_INFO(device.data())), device->GetUuid());
}

// Walks all levels, also below rows that are not a QVkStandardItem, and ties each item with a
// record to that record. The unique connection lets it run again over the same rows: slotUpdate()
// is still called once per update.
void VkDeviceSectionTreeView::followRecords(QStandardItem *parent, IHubDevices *devices,
                                            const std::function<TySpDeviceInfo(const QStandardItem *)> &recordOf)
{
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem *child = parent->child(row);
        auto *item = dynamic_cast<QVkStandardItem *>(child);
        if (const TySpDeviceInfo record = item ? recordOf(item) : TySpDeviceInfo()) {
            item->setHub(devices, preferences());
            connect(record.data(), SIGNAL(signalUpdate()), item, SLOT(slotUpdate()),
                    Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        }
        if (child)
            followRecords(child, devices, recordOf);
    }
}

} // namespace UI
