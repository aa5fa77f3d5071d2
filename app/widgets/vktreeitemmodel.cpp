#include "vktreeitemmodel.h"

#include "dragitems.h"

#include <QMimeData>

namespace UI {

QVkTreeItemModel::QVkTreeItemModel(QObject *parent) : QStandardItemModel(parent)
{
    DragItems::registerModel(this, QString::fromLatin1(kTreeItemDragFormat));
}

QVkTreeItemModel::~QVkTreeItemModel() { DragItems::unregisterModel(this); }

void QVkTreeItemModel::incrementCount() { setCount(m_count + 1); }

void QVkTreeItemModel::decrementCount() { setCount(m_count - 1); }

void QVkTreeItemModel::setCount(int count)
{
    m_count = count;
    emit signalCountChange(m_count);
}

QStringList QVkTreeItemModel::mimeTypes() const
{
    QStringList types = QStandardItemModel::mimeTypes();
    types.append(QString::fromLatin1(kTreeItemDragFormat));
    return types;
}

QMimeData *QVkTreeItemModel::mimeData(const QModelIndexList &indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    return DragItems::withItems(QStandardItemModel::mimeData(indexes), this, indexes,
                                kTreeItemDragFormat);
}

bool QVkTreeItemModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row,
                                    int column, const QModelIndex &parent)
{
    return QStandardItemModel::dropMimeData(data, action, row, column, parent);
}

Qt::DropActions QVkTreeItemModel::supportedDropActions() const
{
    return QStandardItemModel::supportedDropActions();
}

Qt::DropActions QVkTreeItemModel::supportedDragActions() const
{
    return QAbstractItemModel::supportedDragActions();
}

Qt::ItemFlags QVkTreeItemModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags base = QStandardItemModel::flags(index);
    if (!index.isValid())
        return base;
    return base | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QVkTreeItemProxyModel::QVkTreeItemProxyModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
}

QVkTreeItemProxyModel::~QVkTreeItemProxyModel() = default;

bool QVkTreeItemProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent))
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    const int children = sourceModel()->rowCount(index);
    for (int child = 0; child < children; ++child) {
        if (filterAcceptsRow(child, index)) {
            emit const_cast<QVkTreeItemProxyModel *>(this)->signalExpandIndex(index, true);
            return true;
        }
    }
    return false;
}

bool QVkTreeItemProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    return QSortFilterProxyModel::lessThan(left, right);
}

} // namespace UI
