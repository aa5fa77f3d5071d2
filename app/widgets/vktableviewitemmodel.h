// The item model and filter proxy of the kit's tables. The model writes the
// drag format "QVkTableViewItemModel/data" (one entry per dragged cell; see
// dragitems.h for the layout and its reader) and accepts drops on the empty
// area below the rows; the proxy keeps a row while it or any descendant
// matches.
#pragma once

#include <QSortFilterProxyModel>
#include <QStandardItemModel>

namespace UI {

class QVkTableViewItemModel : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit QVkTableViewItemModel(QObject *parent = nullptr);
    ~QVkTableViewItemModel() override;

    // Qt's item-model list formats, then "QVkTableViewItemModel/data".
    QStringList mimeTypes() const override;
    // Null for an empty list.
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    // Cells are dragged and dropped on, and so is the root.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
};

class QVkTableViewItemProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit QVkTableViewItemProxyModel(QObject *parent = nullptr);
    ~QVkTableViewItemProxyModel() override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};

} // namespace UI
