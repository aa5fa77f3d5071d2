#include "vktableviewitemmodel.h"

#include "dragitems.h"

#include <QMimeData>

namespace UI {

QVkTableViewItemModel::QVkTableViewItemModel(QObject *parent) : QStandardItemModel(parent)
{
    DragItems::registerModel(this, QString::fromLatin1(kTableItemDragFormat));
}

QVkTableViewItemModel::~QVkTableViewItemModel() { DragItems::unregisterModel(this); }

QStringList QVkTableViewItemModel::mimeTypes() const
{
    QStringList types = QStandardItemModel::mimeTypes();
    types.append(QString::fromLatin1(kTableItemDragFormat));
    return types;
}

QMimeData *QVkTableViewItemModel::mimeData(const QModelIndexList &indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    return DragItems::withItems(QStandardItemModel::mimeData(indexes), this, indexes,
                                kTableItemDragFormat);
}

bool QVkTableViewItemModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row,
                                         int column, const QModelIndex &parent)
{
    return QStandardItemModel::dropMimeData(data, action, row, column, parent);
}

Qt::DropActions QVkTableViewItemModel::supportedDropActions() const
{
    return QStandardItemModel::supportedDropActions();
}

Qt::DropActions QVkTableViewItemModel::supportedDragActions() const
{
    return QAbstractItemModel::supportedDragActions();
}

Qt::ItemFlags QVkTableViewItemModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags base = QStandardItemModel::flags(index);
    if (!index.isValid())
        return base | Qt::ItemIsDropEnabled;
    return base | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QVkTableViewItemProxyModel::QVkTableViewItemProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
}

QVkTableViewItemProxyModel::~QVkTableViewItemProxyModel() = default;

bool QVkTableViewItemProxyModel::filterAcceptsRow(int sourceRow,
                                                  const QModelIndex &sourceParent) const
{
    if (QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent))
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    const int children = sourceModel()->rowCount(index);
    for (int child = 0; child < children; ++child) {
        if (filterAcceptsRow(child, index))
            return true;
    }
    return false;
}

bool QVkTableViewItemProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    return QSortFilterProxyModel::lessThan(left, right);
}

} // namespace UI
