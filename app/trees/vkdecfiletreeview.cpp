#include "vkdecfiletreeview.h"

#include <config/globalconfig.h>
#include <skin/skinentry.h>
#include <widgets/vktreeitemmodel.h>

#include <QMouseEvent>
#include <QStandardItem>

namespace UI {

VkDECFileTreeView::VkDECFileTreeView(QWidget *parent)
    : QVkTreeView(parent), m_model(new QVkTreeItemModel(this)), m_proxy(new QVkTreeItemProxyModel(this))
{
    static const int registered = qRegisterMetaType<DEC_FILE_ENTRY>("PDI_PATH");
    Q_UNUSED(registered);
    setObjectName(QStringLiteral("VkDECFileTreeView"));
    m_proxy->setSourceModel(m_model);
    setModel(m_proxy);
    setHeaderHidden(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setMinimumSize(0, 0);
    if (GUI_SKIN::CSkinEntry *skin = QGlobalConfig::instance()->getSkin()) {
        setIndentation(skin->get_coordinate_size(21));
        if (QColor *c = skin->get_define_color(8))
            setTextColor(*c);
        if (QColor *c = skin->get_define_color(16))
            setDisabledTextColor(*c);
        if (QColor *c = skin->get_define_color(15))
            setHighlightedTextColor(*c);
        if (QColor *c = skin->get_define_color(2))
            setHighlightColor(*c);
        if (QFont *f = skin->get_font(18))
            setFont(*f);
    }
}

VkDECFileTreeView::~VkDECFileTreeView() = default;

void VkDECFileTreeView::addFileItem(QStandardItem *parent, const PDI_PATH &entry)
{
    if (!parent)
        return;
    auto *row = new QStandardItem(entry.name);
    row->setDragEnabled(false);
    row->setDropEnabled(false);
    row->setEditable(false);
    row->setData(int(Qt::AlignVCenter), Qt::TextAlignmentRole);
    row->setData(entry.directory ? kFolderKind : kFileKind, kKindRole);
    row->setData(QVariant::fromValue(entry), kEntryRole);
    if (entry.directory) {
        GUI_SKIN::CSkinEntry *skin = QGlobalConfig::instance()->getSkin();
        GUI_SKIN::ICONIMG *icon = skin ? skin->get_icon_image(14) : nullptr;
        if (icon && icon->icon)
            row->setIcon(*icon->icon);
    }
    parent->appendRow(row);
}

void VkDECFileTreeView::clear()
{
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
    return m_model->itemFromIndex(m_proxy->mapToSource(viewIndex));
}

QList<PDI_PATH> VkDECFileTreeView::currentPath() const
{
    QList<PDI_PATH> path;
    QStandardItem *item = itemAt(currentIndex());
    if (!item || !item->data(kEntryRole).canConvert<DEC_FILE_ENTRY>())
        return path;
    for (; item; item = item->parent())
        path.prepend(item->data(kEntryRole).value<DEC_FILE_ENTRY>());
    return path;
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
        emit sigSubSearch(chain);
    }
    QVkTreeView::mouseDoubleClickEvent(event);
}

} // namespace UI
