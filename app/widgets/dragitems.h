// The drag formats of the kit's item models and their one checked reader.
//
// "QVkTreeItemModel/data" and "QVkTableViewItemModel/data" hold N, a 32-bit
// signed count in big-endian order, then N item addresses of the native
// width in host order (null for an index without an item): 4 + N * 8 bytes
// here. The addresses mean something only inside this process while their
// model lives, so a drop handler never reads them itself: it calls
// UI::draggedItems, which hands back items only when the drag came from this
// process and every address is an item of a live kit model.
#pragma once

#include <QList>
#include <QModelIndexList>
#include <QString>

class QMimeData;
class QObject;
class QStandardItem;
class QStandardItemModel;

namespace UI {

extern const char *const kTreeItemDragFormat;  // "QVkTreeItemModel/data"
extern const char *const kTableItemDragFormat; // "QVkTableViewItemModel/data"

// The items a drop carries in format: data is the drop's mime data and
// source what QDropEvent::source() gives (null for a drag from another
// program). Empty unless source is not null, the format's bytes are exactly
// 4 + N * pointer size with N >= 0, and every non-null address is an item
// of a live kit model that writes format. Null entries are skipped; the
// items keep the order of the entries. Use the items only while handling
// the drop; never store them. GUI thread.
QList<QStandardItem *> draggedItems(const QMimeData *data, const QObject *source,
                                    const QString &format);

namespace DragItems {

// The format's bytes for the items of indexes (itemFromIndex of model).
QByteArray encode(const QStandardItemModel *model, const QModelIndexList &indexes);
// data (what QStandardItemModel wrote, may be null) with the format's
// bytes added; null for an empty list.
QMimeData *withItems(QMimeData *data, const QStandardItemModel *model,
                     const QModelIndexList &indexes, const char *format);

// A kit model announces itself for format while it lives: the reader takes
// addresses only from announced models.
void registerModel(const QStandardItemModel *model, const QString &format);
void unregisterModel(const QStandardItemModel *model);

} // namespace DragItems

} // namespace UI
