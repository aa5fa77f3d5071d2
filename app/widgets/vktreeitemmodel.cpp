/*
 * Sends the tree model's count changes through setCount, which stores and announces the number,
 * and turns the proxy's filter hook into a signal that asks for a row to be expanded.
 */
#include "vktreeitemmodel.h"

#include "dragitems.h"

namespace UI {

QVkTreeItemModel::QVkTreeItemModel(QObject *parent) : QVkItemModel(kTreeItemDragFormat, parent)
{
}

QVkTreeItemModel::~QVkTreeItemModel() = default;

void QVkTreeItemModel::incrementCount() { setCount(m_count + 1); }

void QVkTreeItemModel::decrementCount() { setCount(m_count - 1); }

void QVkTreeItemModel::setCount(int count)
{
    m_count = count;
    emit signalCountChange(m_count);
}

QVkTreeItemProxyModel::QVkTreeItemProxyModel(QObject *parent) : QVkItemProxyModel(parent) {}

QVkTreeItemProxyModel::~QVkTreeItemProxyModel() = default;

void QVkTreeItemProxyModel::keptForDescendant(const QModelIndex &index) const
{
    // The hook is const while the signal is not, hence the cast.
    emit const_cast<QVkTreeItemProxyModel *>(this)->signalExpandIndex(index, true);
}

} // namespace UI
