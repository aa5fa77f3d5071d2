/*
 * Shows folder and file rows through a proxy: the view deals in proxy indexes while the items live
 * in the source model, so itemAt translates before a row is read. Each row made by addFileItem
 * carries its whole entry, from which currentPath rebuilds a path. Double-clicking a folder emits
 * sigSubSearch with the items from the top level down to it, and a listener can then add children
 * under the last of them with addFileItem.
 */
#include "vkdecfiletreeview.h"

#include "vkstandarditem.h"
#include "vktreeitemmodels.h"

#include <skin/skinentry.h>
#include <widgets/vkmenu.h>
#include <widgets/vktreeitemmodel.h>

#include <QMouseEvent>
#include <QStandardItem>
#include <skin/skinids.h>

namespace UI {

namespace {
}

VkDECFileTreeView::VkDECFileTreeView(QWidget *parent, GUI_SKIN::CSkinEntry *skin)
    : QVkTreeView(parent), m_proxy(nullptr), m_skin(skin)
{
    static const int registered = qRegisterMetaType<DEC_FILE_ENTRY>("PDI_PATH");
    Q_UNUSED(registered);
    setObjectName(QStringLiteral("VkDECFileTreeView"));
    // The proxy must exist before setupView, which hands it to the view as its model. The source
    // model can follow later, because the view only knows the proxy.
    m_proxy = new QVkTreeItemProxyModel(this);
    setupView();
    m_model = new VkDECFileTreeItemModel(this);
    m_proxy->setSourceModel(m_model);
    setHeaderHidden(true);
}

VkDECFileTreeView::~VkDECFileTreeView() = default;

void VkDECFileTreeView::setupView()
{
    if (!m_menu)
        m_menu = new QVkMenu(this);
    applySideTreeLook(this, m_look, m_skin);
    setModel(m_proxy);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    connect(this, &QTreeView::expanded, this, &VkDECFileTreeView::sltExpanded);
    connect(this, &QVkTreeView::signalShowContextMenu, this, &VkDECFileTreeView::showContextMenu);
}

void VkDECFileTreeView::addFileItem(QStandardItem *parent, const PDI_PATH &entry)
{
    if (!parent)
        return;
    auto *row = new QVkStandardItem(entry.name);
    row->setDragEnabled(false);
    row->setDropEnabled(false);
    row->setEditable(false);
    row->setData(int(Qt::AlignVCenter), Qt::TextAlignmentRole);
    row->setData(entry.directory ? kFolderKind : kFileKind, kKindRole);
    row->setData(QVariant::fromValue(entry), kEntryRole);
    if (entry.directory) {
        GUI_SKIN::ICONIMG *icon = m_skin ? m_skin->get_icon_image(GUI_SKIN::kIconListGroup) : nullptr;
        // The skin may have the record but no icon in it, so both pointers are tested; the row
        // then simply stays without a picture.
        if (icon && icon->icon)
            row->setIcon(*icon->icon);
    }
    parent->appendRow(row);
}

void VkDECFileTreeView::clear()
{
    if (m_model)
        m_model->clear();
}

void VkDECFileTreeView::removeChildren(QStandardItem *item)
{
    if (item && item->rowCount() > 0)
        item->removeRows(0, item->rowCount());
}

QStandardItem *VkDECFileTreeView::itemAt(const QModelIndex &viewIndex) const
{
    if (!viewIndex.isValid())
        return nullptr;
    // A view index belongs to the proxy, and itemFromIndex only understands indexes of the source
    // model.
    return m_model->itemFromIndex(m_proxy->mapToSource(viewIndex));
}

QList<PDI_PATH> VkDECFileTreeView::currentPath() const
{
    QList<PDI_PATH> path;
    QStandardItem *item = itemAt(currentIndex());
    if (!item || !item->data(kEntryRole).canConvert<DEC_FILE_ENTRY>())
        return path;
    // parent() is null for a top-level item, so the invisible root is not included. For file c in
    // folder b in folder a, the prepends give c, then b c, then a b c.
    for (; item; item = item->parent())
        path.prepend(item->data(kEntryRole).value<DEC_FILE_ENTRY>());
    return path;
}

void VkDECFileTreeView::setOpacity(double opacity)
{
    QVkTreeView::setOpacity(opacity);
    repaint();
}

void VkDECFileTreeView::slotHeaderButtonClicked(const QString &) {}

void VkDECFileTreeView::showContextMenu(QPoint, QModelIndex index)
{
    QStandardItem *item = itemAt(index);
    if (item && item->isEnabled())
        m_menu->clear();
}

void VkDECFileTreeView::sltExpanded(const QModelIndex &) {}

void VkDECFileTreeView::mousePressEvent(QMouseEvent *event)
{
    // The delegate paints the branch inside the row: a press right of the
    // indentation is taken as one on the row itself.
    pressRowOrBranch(this, event, [this](QMouseEvent *e) { QVkTreeView::mousePressEvent(e); });
}

void VkDECFileTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    QVkTreeView::mouseReleaseEvent(event);
}

bool VkDECFileTreeView::viewportEvent(QEvent *event)
{
    return QVkTreeView::viewportEvent(event);
}

void VkDECFileTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QStandardItem *item = itemAt(indexAt(event->pos()));
    if (!item)
        return;
    const QVariant entry = item->data(kEntryRole);
    if (entry.canConvert<DEC_FILE_ENTRY>() && entry.value<DEC_FILE_ENTRY>().directory) {
        QList<QStandardItem *> chain;
        for (QStandardItem *it = item; it; it = it->parent())
            chain.prepend(it);
        // Sent before the base class handles the double click, so a directly connected listener
        // can add the children before the row expands or collapses.
        emit sigSubSearch(chain);
    }
    QTreeView::mouseDoubleClickEvent(event);
}

} // namespace UI
