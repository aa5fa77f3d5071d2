// What the item models and filter proxies of the kit's tables and trees
// share. The model writes its drag format (one entry per dragged index;
// see dragitems.h for the layout and its reader) after Qt's item-model list
// formats, and drags and drops rows; the proxy sorts and filters
// dynamically and keeps a row while it or any descendant matches.
#pragma once

#include <QSortFilterProxyModel>
#include <QStandardItemModel>

namespace UI {

class QVkItemModel : public QStandardItemModel
{
    Q_OBJECT

public:
    ~QVkItemModel() override;

    // Qt's item-model list formats, then the drag format.
    QStringList mimeTypes() const override;
    // Null for an empty list.
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    // Rows are dragged and dropped on; the root keeps the base flags.
    Qt::ItemFlags flags(const QModelIndex &index) const override;

protected:
    // dragFormat: one of dragitems.h's; the model is registered under it.
    QVkItemModel(const char *dragFormat, QObject *parent);

private:
    const char *m_dragFormat;
};

class QVkItemProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    ~QVkItemProxyModel() override;

protected:
    explicit QVkItemProxyModel(QObject *parent);

    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    // index: the source index of a row kept for a matching descendant;
    // deeper rows come before their ancestors. Nothing here.
    virtual void keptForDescendant(const QModelIndex &index) const;
};

} // namespace UI
