// The item model and filter proxy of the kit's tables. The model writes the
// drag format "QVkTableViewItemModel/data" (one entry per dragged cell) and
// accepts drops on the empty area below the rows; the proxy keeps a row
// while it or any descendant matches.
#pragma once

#include "vkitemmodel.h"

namespace UI {

class QVkTableViewItemModel : public QVkItemModel
{
    Q_OBJECT

public:
    explicit QVkTableViewItemModel(QObject *parent = nullptr);
    ~QVkTableViewItemModel() override;

    // Cells are dragged and dropped on, and so is the root.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
};

class QVkTableViewItemProxyModel : public QVkItemProxyModel
{
    Q_OBJECT

public:
    explicit QVkTableViewItemProxyModel(QObject *parent = nullptr);
    ~QVkTableViewItemProxyModel() override;
};

} // namespace UI
