/*
 * Fills a tree with a row per listed device, hangs a recorder's channels beneath it, and turns
 * clicks, menu commands and drags into actions on the device records. Rows carry a kind and a key:
 * handlers go from a view index through sourceItem to the item, and through registeredRecord to
 * the record, and either step can come back empty. The row order lives in the records' sequence
 * numbers, which slotReorderItems writes after a move and rebuildTree sorts by. Renames and
 * reorders both end in the shared m_devices store.
 */
#include "devicerowtreeview.h"

#include "renamedialog.h"
#include "treeslog.h"
#include "vkstandarditem.h"
#include "vktreeviewstyleditemdelegate.h"

#include <config/hubinterfaces.h>
#include <config/snapshotpath.h>
#include <devices/devicewebpage.h>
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
#include <QFileInfo>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>

namespace UI {

namespace {

constexpr int kToolTipNameLength = 12;
constexpr int kSnapshotCameraType = 2;
constexpr int kMessageInformation = 1;
constexpr int kMessageWarning = 2;
constexpr int kOneButton = 2;

// Sorts its own copy of the list, so the caller's order is untouched. The sort is stable: devices
// with equal sequence numbers keep the order they came in.
QList<TySpDeviceInfo> bySequence(QList<TySpDeviceInfo> devices)
{
    std::stable_sort(devices.begin(), devices.end(), [](const TySpDeviceInfo &a, const TySpDeviceInfo &b) {
        return a->GetSequence() < b->GetSequence();
    });
    return devices;
}

bool containsKey(const QList<TySpDeviceInfo> &devices, const QString &key)
{
    return std::any_of(devices.cbegin(), devices.cend(),
                       [&](const TySpDeviceInfo &d) { return d->GetUuid() == key; });
}

} // namespace

VkDeviceRowTreeView::VkDeviceRowTreeView(QWidget *parent, OvContainer *container,
                                         OvContainer::TreeKind kind, const QString &name,
                                         const QString &title, IHubDevices *devices, IHubUsers *users,
                                         IHubPreferences *preferences)
    : VkDeviceSectionTreeView(parent, container, kind, name, title, users, preferences), m_devices(devices)
{
    setupView();
}

VkDeviceRowTreeView::~VkDeviceRowTreeView() = default;

void VkDeviceRowTreeView::setupView()
{
    applySideTreeLook(this, m_look, preferences()->getSkin());
    setupDeviceRows();
    m_actSetup = menuAction(tr("Open device web page"), SLOT(slotActDeviceSetup()));
    m_actRename = menuAction(tr("Rename"), SLOT(slotActDeviceRename()));

    connectSectionSignals();
}

TySpDeviceInfo VkDeviceRowTreeView::registeredRecord(const QStandardItem *item) const
{
    return recordOfKey(m_devices, item);
}

void VkDeviceRowTreeView::setOpacity(double opacity)
{
    QVkTreeView::setOpacity(opacity);
    repaint();
}

// ---- rows --------------------------------------------------------------------

void VkDeviceRowTreeView::rebuildTree()
{
    QVkTreeItemModel *model = clearedModel();
    if (!model)
        return;
    for (const TySpDeviceInfo &device : bySequence(m_devices->getDeviceList(false))) {
        if (!device || !listsDevice(device))
            continue;
        appendDeviceRow(model->invisibleRootItem(), device, ItemKind::Device);
        // Counts top-level rows only; the channels that appendDeviceRow adds beneath a recorder
        // are not counted here.
        model->incrementCount();
    }
}

// Builds one row and calls itself for a recorder's channels, so devices and channels share the
// same icon, decoration and update steps and differ in the kind stored on the item.
void VkDeviceRowTreeView::appendDeviceRow(QStandardItem *parent, const TySpDeviceInfo &device, int kind)
{
    auto *item = new QVkStandardItem(treeSkinIcon(preferences()->getSkin(), initialIcon(device)),
                                     device->GetDeviceName(true));
    // Enabled by the item's first update, which runs as soon as the row is in
    // its place: a rebuild (every Save of the setup) keeps a connected
    // device's row usable instead of greying it until the next status pass.
    item->setEnabled(false);
    decorateRow(item, device);
    // The row has to be in the tree before slotUpdate runs below, and the channels are added only
    // after their parent row is in place.
    appendDeviceItem(parent, item, m_devices, device, kind);
    if (startsFromRecordState())
        item->slotUpdate();

    const int type = device->GetDeviceType();
    // A type that counts as both camera and recorder gets no child rows. Channels are sorted by
    // their own sequence numbers and pass their own filter, listsChannel.
    if (!DEVICE_INFO::IsCameraType(type) && DEVICE_INFO::IsRecorderType(type)) {
        for (const TySpDeviceInfo &channel : bySequence(device->GetChildren())) {
            if (channel && listsChannel(channel))
                appendDeviceRow(item, channel, ItemKind::Channel);
        }
    }
}

void VkDeviceRowTreeView::selectDevice(TySpDeviceInfo device)
{
    QVkTreeItemModel *model = itemModel();
    if (!device || !model || !proxyModel() || !selectionModel())
        return;
    const QString key = device->GetUuid();
    // Only top-level rows are compared, so a channel's key matches none of the rows beneath a
    // recorder and the selection stays as it was.
    for (int row = 0; row < model->rowCount(); ++row) {
        QStandardItem *item = model->item(row);
        if (item && item->data(TreeRole::Key).toString() == key) {
            // The selection model works on the proxy's indexes, not the source model's. A row the
            // proxy filters out maps to an invalid index and is not selected.
            const QModelIndex view = proxyModel()->mapFromSource(item->index());
            if (view.isValid())
                selectionModel()->select(view, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        viewport()->repaint();
    }
}

void VkDeviceRowTreeView::slotExpandIndex(QModelIndex index, bool expand)
{
    const QModelIndex view = rowToExpand(index);
    if (!view.isValid())
        return;
    QStandardItem *item = sourceItem(view);
    // A recorder's own row ignores this request in both directions; it is opened and closed by the
    // double-click handler instead. Groups and other rows go on to setExpanded.
    if (item && item->data(TreeRole::Kind).toInt() == ItemKind::Device) {
        const TySpDeviceInfo record = registeredRecord(item);
        if (record && DEVICE_INFO::IsRecorderType(record->GetDeviceType()))
            return;
    }
    setExpanded(view, expand);
}

void VkDeviceRowTreeView::slotChangeConfig(int)
{
    resetRows();
}

// ---- mouse, selection and menu ------------------------------------------------

void VkDeviceRowTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The event is not handed to the base class, so a double-click does only what is written here:
    // it toggles a recorder or asks for a connection to one group, device or channel.
    const QModelIndex view = indexAt(event->pos());
    QStandardItem *item = sourceItem(view);
    if (!item)
        return;
    QList<TySpDeviceGroupInfo> groups;
    QList<TySpDeviceInfo> devices;
    switch (item->data(TreeRole::Kind).toInt()) {
    case ItemKind::Device:
    case ItemKind::Channel: {
        const TySpDeviceInfo record = registeredRecord(item);
        if (!record)
            return;
        if (item->data(TreeRole::Kind).toInt() == ItemKind::Device
            && DEVICE_INFO::IsRecorderType(record->GetDeviceType())) {
            // Returns before the enabled test at the end, so a greyed recorder can still be opened
            // and closed.
            setExpanded(view, !isExpanded(view));
            return;
        }
        devices << record;
        break;
    }
    case ItemKind::Group: {
        const TySpDeviceGroupInfo group =
            m_devices->getDeviceGroupInfo(item->data(TreeRole::Key).toString());
        if (!group)
            return;
        groups << group;
        break;
    }
    default:
        return;
    }
    // By now exactly one of the two lists holds one entry. A disabled row emits nothing.
    if (item->isEnabled())
        emit signalDeviceItemConnect(groups, devices, -1);
}

void VkDeviceRowTreeView::collectSelection(QList<TySpDeviceGroupInfo> &groups,
                                           QList<TySpDeviceInfo> &devices) const
{
    // Appends to the caller's lists and stops at the first row whose item or record cannot be
    // found, keeping what was gathered before it. With three rows selected and the second
    // unresolved, only the first is returned.
    for (const QModelIndex &index : selectedIndexes()) {
        QStandardItem *item = sourceItem(index);
        if (!item)
            return;
        const int kind = item->data(TreeRole::Kind).toInt();
        if (kind == ItemKind::Group) {
            const TySpDeviceGroupInfo group =
                m_devices->getDeviceGroupInfo(item->data(TreeRole::Key).toString());
            if (!group)
                return;
            groups << group;
        } else if (kind == ItemKind::Device || kind == ItemKind::Channel) {
            const TySpDeviceInfo record = registeredRecord(item);
            if (!record)
                return;
            devices << record;
        }
    }
}

void VkDeviceRowTreeView::showContextMenu(QPoint point, QModelIndex index)
{
    if (!startDeviceMenu(index))
        return;
    m_menu->addSeparator();
    m_menu->addAction(m_actSetup);
    // Renaming works on the current index alone, so it is offered only while a single index is
    // selected; the web page command takes the whole selection.
    if (selectedIndexes().size() == 1) {
        m_menu->addSeparator();
        m_menu->addAction(m_actRename);
    }
    ORVALITEV2::seams::popupMenu(m_menu, point);
}

void VkDeviceRowTreeView::slotActDeviceSetup()
{
    QList<TySpDeviceGroupInfo> groups;
    QList<TySpDeviceInfo> devices;
    collectSelection(groups, devices);
    for (const TySpDeviceInfo &device : qAsConst(devices)) {
        QString host = device->GetAddress();
        // A recorder with this option enabled is reached under the address its session resolves.
        // Without a session the record's stored address is used.
        if (DEVICE_INFO::IsRecorderType(device->GetDeviceType()) && device->IsEnableDvrns()) {
            if (CPDIManage *session = CPDIManageRegistry::Instance()->Find(device->GetManageID()))
                host = session->ResolveDdnsAddress();
        }
        const QUrl url = deviceWebPageUrl(host, device->GetSetupPort());
        // An empty URL means no usable address came out; it is logged and the loop goes on with
        // the next device.
        if (url.isEmpty())
            qCWarning(lcTrees) << "[VkDeviceTreeView::slotActDeviceSetup] not a host address for"
                               << device->GetDeviceName(true);
        else
            ORVALITEV2::seams::openUrl(url);
    }
}

void VkDeviceRowTreeView::slotActDeviceRename()
{
    const auto message = [this](int kind, const QString &text) {
        ORVALITEV2::seams::messageBox(this, kind, QString(), text, kOneButton);
    };
    // Takes the current row, not the selection. The rename needs a session for the record as well
    // as the record itself, and both are checked before the user is asked for a name.
    const TySpDeviceInfo record = registeredRecord(sourceItem(currentIndex()));
    if (!record || !CPDIManageRegistry::Instance()->Find(record->GetManageID())) {
        message(kMessageWarning, tr("Rename failed."));
        return;
    }

    QString name;
    {
        // The inner scope destroys the dialog before any of the message boxes below opens; only
        // the name outlives it.
        std::unique_ptr<QRenameDialog> dialog(new QRenameDialog(nullptr, QString()));
        dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
        dialog->setTitleText(tr("Rename Device"));
        dialog->setName(record->GetDeviceName(true));
        if (ORVALITEV2::seams::runModal(dialog.get()) != QDialog::Accepted)
            return;
        name = dialog->name();
    }

    const int type = record->GetDeviceType();
    // These child devices need a name unique under their parent and have it set through
    // CPDIManage. Other types skip the block and are renamed only in the record.
    if (DEVICE_INFO::IsChildType(type) && type != 12 && type != 14) {
        const TySpDeviceInfo parent = m_devices->getDeviceInfo(record->GetParentUuid());
        if (!parent)
            return;
        for (const TySpDeviceInfo &sibling : parent->GetChildren()) {
            // The record itself is left out by its key, so confirming an unchanged name is not
            // reported as a duplicate.
            if (sibling && sibling->GetUuid() != record->GetUuid() && sibling->GetDeviceName(true) == name) {
                message(kMessageWarning, tr("Rename failed. already has same name"));
                return;
            }
        }
        // Runs before the record is touched, so a failure leaves the old name both in the record
        // and in the tree.
        if (!CPDIManage::SetCameraName(record, name)) {
            message(kMessageWarning, tr("Rename failed."));
            return;
        }
    }
    message(kMessageInformation, tr("Rename Success."));
    if (name.isEmpty())
        return;
    // The record takes the new name first, because the signal, the container and the store that
    // follow are all handed or read this same record.
    record->SetDeviceName(name);
    emit record->signalUpdate();
    if (OvContainer *shell = container())
        shell->notifyDeviceRename(record);
    m_devices->modifyDevice(record, true);
}

// ---- drag and drop -------------------------------------------------------------

bool VkDeviceRowTreeView::mayReorder() const
{
    return administratorInEditMode();
}

QList<TySpDeviceInfo> VkDeviceRowTreeView::decodeDraggedDevices(const QMimeData *data, QObject *source) const
{
    QList<TySpDeviceInfo> devices;
    // Items without a registered device record, such as groups, are dropped from the result, so an
    // empty list does not mean that nothing was dragged.
    for (QStandardItem *item : draggedItems(data, source, QString::fromLatin1(kTreeItemDragFormat))) {
        if (const TySpDeviceInfo record = registeredRecord(item))
            devices << record;
    }
    return devices;
}

void VkDeviceRowTreeView::startDrag(Qt::DropActions supportedActions)
{
    if (container() && container()->isDragLocked())
        return;
    qCDebug(lcTrees) << objectName() + QStringLiteral(" : ") << supportedActions;
    VkSectionTreeView::startDrag(supportedActions);
}

void VkDeviceRowTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!mayReorder()) {
        event->ignore();
        return;
    }
    // A drag within this view moves rows; one from any other source, including another program, is
    // offered as a copy.
    event->setDropAction(event->source() == this ? Qt::MoveAction : Qt::CopyAction);
    QVkTreeView::dragEnterEvent(event);
}

void VkDeviceRowTreeView::dragLeaveEvent(QDragLeaveEvent *event)
{
    QVkTreeView::dragLeaveEvent(event);
}

void VkDeviceRowTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!mayReorder()) {
        event->ignore();
        return;
    }
    QVkTreeView::dragMoveEvent(event);
    // Set after the base handler, so that the action and verdict chosen here are the ones that
    // stand.
    event->setDropAction(event->source() == this ? Qt::MoveAction : Qt::CopyAction);
    event->setAccepted(acceptsDragAt(event->mimeData(), event->source(), event->pos()));
}

bool VkDeviceRowTreeView::acceptsDragAt(const QMimeData *data, QObject *source, const QPoint &pos) const
{
    if (!mayReorder())
        return false;
    QStandardItem *target = sourceItem(indexAt(pos));
    // From another source, only the empty area or a group row accepts the drag. The rules below
    // apply to the view's own rows.
    if (source != this)
        return !target || target->data(TreeRole::Kind).toInt() == ItemKind::Group;
    const QList<TySpDeviceInfo> dragged = decodeDraggedDevices(data, source);
    for (const TySpDeviceInfo &device : dragged) {
        // A single child device among the dragged rows refuses the whole drag, which keeps
        // channels under their recorder.
        if (DEVICE_INFO::IsChildType(device->GetDeviceType()))
            return false;
    }
    if (!target)
        return true;
    const TySpDeviceInfo record = registeredRecord(target);
    if (!record)
        return false;
    // Dragged devices may not land on a channel or on one of themselves. When no device was
    // decoded, any row with a record accepts.
    return dragged.isEmpty()
           || (target->data(TreeRole::Kind).toInt() != ItemKind::Channel
               && !containsKey(dragged, record->GetUuid()));
}

bool VkDeviceRowTreeView::dropRowsFrom(QDropEvent *event, QObject *source)
{
    if (!mayReorder()) {
        event->ignore();
        return false;
    }
    if (source != this) {
        event->setDropAction(Qt::CopyAction);
        event->ignore();
        return false;
    }
    const QList<TySpDeviceInfo> dragged = decodeDraggedDevices(event->mimeData(), source);
    // The child test is repeated here, so the drop itself enforces the rule whatever the drag-over
    // answer was.
    for (const TySpDeviceInfo &device : dragged) {
        if (DEVICE_INFO::IsChildType(device->GetDeviceType())) {
            event->ignore();
            return false;
        }
    }
    QPoint at = event->pos();
    const QModelIndex target = indexAt(at);
    if (target.isValid() && !dragged.isEmpty()) {
        // Dropped on a row, the devices land below it, not beneath it.
        at.setY(visualRect(target).bottom() - 1);
    }
    return moveDroppedRows(event, at, event->possibleActions());
}

void VkDeviceRowTreeView::slotReorderItems()
{
    QVkTreeItemModel *model = reorderModel();
    if (!model)
        return;
    // Rows a move brought are new items: they follow their records again.
    followRecords(model->invisibleRootItem(), m_devices,
                  [this](const QStandardItem *item) { return registeredRecord(item); });
    QList<TySpDeviceInfo> ordered;
    // One running number covers devices and channels in display order: a recorder with two
    // channels followed by a camera gives 1, then 2 and 3, then 4. A top-level row without a
    // record uses no number and its children are skipped.
    int sequence = 1;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStandardItem *item = model->item(row);
        const TySpDeviceInfo record = registeredRecord(item);
        if (!record)
            continue;
        record->SetSequence(sequence++);
        ordered << record;
        for (int c = 0; c < item->rowCount(); ++c) {
            if (const TySpDeviceInfo channel = registeredRecord(item->child(c))) {
                channel->SetSequence(sequence++);
                ordered << channel;
            }
        }
    }
    // Stored in one call after the loop, so the store receives the complete new order at once.
    m_devices->modifyDevices(ordered, true);
}

// ---- tool tips -------------------------------------------------------------------

QString VkDeviceRowTreeView::toolTipText(const QStandardItem *item) const
{
    const TySpDeviceInfo record = registeredRecord(item);
    if (!record)
        return QString();
    QString name = record->GetDeviceName(true);
    // Cut before the escaping below, since cutting escaped text could split an entity such as
    // &amp;. A name of 15 characters shows its first 12 and three dots.
    if (name.size() > kToolTipNameLength)
        name = name.left(kToolTipNameLength) + QStringLiteral("...");
    // Rich text: what the device reported or the user typed shows as typed.
    const QString shownName = name.toHtmlEscaped();
    const QString address = record->GetAddress().toHtmlEscaped();
    const QString mac = record->GetMacAddress().toHtmlEscaped();
    // A greyed row says why it takes no click, in the status tab's word.
    if (!item->isEnabled())
        return QStringLiteral("<font color=#aabece>%1<br>%2<br>%3<br>%4</font>")
            .arg(shownName, address, mac, tr("Disconnect").toHtmlEscaped());
    // The texts go to one arg call, which replaces all markers in a single pass, so a %1 typed
    // into a device name is not taken for a marker.
    if (record->GetDeviceType() != kSnapshotCameraType)
        return QStringLiteral("<font color=#aabece>%1<br>%2<br>%3</font>").arg(shownName, address, mac);
    const QString file = snapshotFilePath(*preferences(), record->GetAddress(), record->GetDeviceChannel());
    // The saved picture is used only if its file exists; otherwise the built-in placeholder is
    // shown at the same size.
    if (QFileInfo::exists(file))
        return QStringLiteral("<img src='%1' width=108 height=86><br><font color=#aabece>%2<br>%3<br>%4</font>")
            .arg(file.toHtmlEscaped(), shownName, address, mac);
    return QStringLiteral("<img src='qrc:/OrvaliteV2/images/thumbnail_connecting_image.png' width=108 "
                          "height=86><br><font color=#aabece>%1<br>%2<br>%3</font>")
        .arg(shownName, address, mac);
}

bool VkDeviceRowTreeView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        QStandardItem *item = sourceItem(indexAt(help->pos()));
        // The text is built when the tip is requested and set before the base handler runs, so
        // that the handler shows the current name, address and state. Channel and group rows are
        // left as they are.
        if (item && item->data(TreeRole::Kind).toInt() == ItemKind::Device)
            item->setToolTip(toolTipText(item));
    }
    return QVkTreeView::viewportEvent(event);
}

} // namespace UI
