// The item model and filter proxy of the kit's trees. The model keeps an
// item count that its owner maintains and writes the drag format
// "QVkTreeItemModel/data" (see dragitems.h for the layout and its reader);
// the proxy keeps a row while it or any descendant matches and tells the
// view which rows to expand.
#pragma once

#include <QSortFilterProxyModel>
#include <QStandardItemModel>

namespace UI {

class QVkTreeItemModel : public QStandardItemModel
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

    // Qt's item-model list formats, then "QVkTreeItemModel/data".
    QStringList mimeTypes() const override;
    // Null for an empty list.
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    // Rows are dragged and dropped on; the root keeps the base flags.
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    void signalCountChange(int nCount);

private:
    int m_count = 0;
};

class QVkTreeItemProxyModel : public QSortFilterProxyModel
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
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};

} // namespace UI
