/*
 * The model extends Qt's standard item model with one extra drag format, and it stays registered
 * with the drag helper from construction to destruction. A drag starts from the mime data Qt
 * builds, to which the helper adds the dragged indexes. The proxy works apart from that: it widens
 * Qt's row filter by searching downwards, so that a matching row is not lost with its parents.
 */
#include "vkitemmodel.h"

#include "dragitems.h"

#include <QMimeData>

namespace UI {

// The format pointer is stored, not the text, so the string must live as long as the model; a
// literal does.
QVkItemModel::QVkItemModel(const char *dragFormat, QObject *parent)
    : QStandardItemModel(parent), m_dragFormat(dragFormat)
{
    DragItems::registerModel(this, QString::fromLatin1(m_dragFormat));
}

QVkItemModel::~QVkItemModel() { DragItems::unregisterModel(this); }

QStringList QVkItemModel::mimeTypes() const
{
    QStringList types = QStandardItemModel::mimeTypes();
    types.append(QString::fromLatin1(m_dragFormat));
    return types;
}

QMimeData *QVkItemModel::mimeData(const QModelIndexList &indexes) const
{
    // Qt's views start no drag when they get null here.
    if (indexes.isEmpty())
        return nullptr;
    return DragItems::withItems(QStandardItemModel::mimeData(indexes), this, indexes,
                                m_dragFormat);
}

bool QVkItemModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row,
                                int column, const QModelIndex &parent)
{
    return QStandardItemModel::dropMimeData(data, action, row, column, parent);
}

Qt::DropActions QVkItemModel::supportedDropActions() const
{
    return QStandardItemModel::supportedDropActions();
}

Qt::DropActions QVkItemModel::supportedDragActions() const
{
    // The base version answers with supportedDropActions(), so what can be dragged follows what
    // can be dropped.
    return QAbstractItemModel::supportedDragActions();
}

Qt::ItemFlags QVkItemModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags base = QStandardItemModel::flags(index);
    if (!index.isValid())
        return base;
    // Added on top of the item's own flags, so switching drag or drop off on a single item has no
    // effect.
    return base | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QVkItemProxyModel::QVkItemProxyModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
}

QVkItemProxyModel::~QVkItemProxyModel() = default;

// With A > B > C and only C matching, the call for A recurses to B and then to C; the hook runs
// for B, then for A, and not for C, which matched by itself. The search stops at the first child
// that is kept. A matching parent does not keep children that fail the filter.
bool QVkItemProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent))
        return true;
    // Children are looked up under column 0, where Qt item models keep them by convention.
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    const int children = sourceModel()->rowCount(index);
    for (int child = 0; child < children; ++child) {
        if (filterAcceptsRow(child, index)) {
            keptForDescendant(index);
            return true;
        }
    }
    return false;
}

void QVkItemProxyModel::keptForDescendant(const QModelIndex &) const {}

} // namespace UI
