// The item model and filter proxy of the kit's trees. The model keeps an
// item count that its owner maintains and writes the drag format
// "QVkTreeItemModel/data"; the proxy keeps a row while it or any descendant
// matches and tells the view which rows to expand.
#pragma once

#include "vkitemmodel.h"

namespace UI {

class QVkTreeItemModel : public QVkItemModel
{
    Q_OBJECT

public:
    explicit QVkTreeItemModel(QObject *parent = nullptr);
    ~QVkTreeItemModel() override;

    int count() const { return m_count; }
    // Each announces the new count, also when it did not change.
    void incrementCount();
    void decrementCount();
    void setCount(int count);

signals:
    void signalCountChange(int nCount);

private:
    int m_count = 0;
};

class QVkTreeItemProxyModel : public QVkItemProxyModel
{
    Q_OBJECT

public:
    explicit QVkTreeItemProxyModel(QObject *parent = nullptr);
    ~QVkTreeItemProxyModel() override;

signals:
    // index: the source index of a row kept for a matching descendant;
    // deeper rows are announced before their ancestors.
    void signalExpandIndex(QModelIndex index, bool expand);

protected:
    void keptForDescendant(const QModelIndex &index) const override;
};

} // namespace UI
