/*
 * Gives the tables their model and filter proxy, leaving all but the drag format and the root's
 * drop flag to the base classes.
 */
#include "vktableviewitemmodel.h"

#include "dragitems.h"

namespace UI {

QVkTableViewItemModel::QVkTableViewItemModel(QObject *parent)
    : QVkItemModel(kTableItemDragFormat, parent)
{
}

QVkTableViewItemModel::~QVkTableViewItemModel() = default;

Qt::ItemFlags QVkTableViewItemModel::flags(const QModelIndex &index) const
{
    // An invalid index means the root, which needs the drop flag for drops outside the cells.
    const Qt::ItemFlags base = QVkItemModel::flags(index);
    return index.isValid() ? base : base | Qt::ItemIsDropEnabled;
}

QVkTableViewItemProxyModel::QVkTableViewItemProxyModel(QObject *parent)
    : QVkItemProxyModel(parent)
{
}

QVkTableViewItemProxyModel::~QVkTableViewItemProxyModel() = default;

} // namespace UI
