#include "dragitems.h"

#include <QByteArray>
#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QMimeData>
#include <QSet>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QVector>
#include <QtEndian>

#include <cstring>
#include <mutex>
#include <shared_mutex>

namespace UI {

const char *const kTreeItemDragFormat = "QVkTreeItemModel/data";
const char *const kTableItemDragFormat = "QVkTableViewItemModel/data";

namespace {

constexpr int kCountBytes = 4;
constexpr int kAddressBytes = int(sizeof(quintptr));

// The live kit models and the format each writes.
struct Registry
{
    std::shared_mutex lock;
    QHash<const QStandardItemModel *, QString> models;
};

Registry &registry()
{
    // Never destroyed: a model may outlive the statics (a container held
    // in a static unregisters its models at exit).
    static Registry *const r = new Registry;
    return *r;
}

// Finds the wanted addresses among the items under parent; found maps an
// address to its item. Stops once every address is found.
void collect(QStandardItem *parent, const QSet<quintptr> &wanted,
             QHash<quintptr, QStandardItem *> &found)
{
    const int rows = parent->rowCount();
    const int columns = parent->columnCount();
    for (int r = 0; r < rows && found.size() < wanted.size(); ++r) {
        for (int c = 0; c < columns; ++c) {
            QStandardItem *item = parent->child(r, c);
            if (!item)
                continue;
            const quintptr address = reinterpret_cast<quintptr>(item);
            if (wanted.contains(address))
                found.insert(address, item);
            if (item->hasChildren())
                collect(item, wanted, found);
        }
    }
}

} // namespace

QList<QStandardItem *> draggedItems(const QMimeData *data, const QObject *source,
                                    const QString &format)
{
    // A drag from another program has no source; its bytes are never read.
    if (!data || !source || !data->hasFormat(format))
        return {};
    const QByteArray bytes = data->data(format);
    if (bytes.size() < kCountBytes)
        return {};
    const qint32 count = qFromBigEndian<qint32>(bytes.constData());
    if (count < 0 || qint64(bytes.size()) != kCountBytes + qint64(count) * kAddressBytes)
        return {};

    // The addresses are compared with the items of the live models, never
    // followed: what comes back is the model's own item pointer.
    QVector<quintptr> entries(count);
    QSet<quintptr> wanted;
    for (qint32 k = 0; k < count; ++k) {
        quintptr address = 0;
        std::memcpy(&address, bytes.constData() + kCountBytes + qint64(k) * kAddressBytes,
                    kAddressBytes);
        entries[k] = address;
        if (address)
            wanted.insert(address);
    }
    QHash<quintptr, QStandardItem *> found;
    if (!wanted.isEmpty()) {
        Registry &r = registry();
        std::shared_lock<std::shared_mutex> guard(r.lock);
        for (auto it = r.models.cbegin(); it != r.models.cend() && found.size() < wanted.size();
             ++it) {
            if (it.value() == format)
                collect(it.key()->invisibleRootItem(), wanted, found);
        }
        if (found.size() != wanted.size())
            return {};
    }
    QList<QStandardItem *> items;
    items.reserve(count);
    for (quintptr address : qAsConst(entries)) {
        if (address)
            items.append(found.value(address));
    }
    return items;
}

namespace DragItems {

QByteArray encode(const QStandardItemModel *model, const QModelIndexList &indexes)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The count in the stream's big-endian order, the addresses raw.
    stream << qint32(indexes.size());
    for (const QModelIndex &index : indexes) {
        const quintptr address = reinterpret_cast<quintptr>(model->itemFromIndex(index));
        stream.writeRawData(reinterpret_cast<const char *>(&address), kAddressBytes);
    }
    return bytes;
}

QMimeData *withItems(QMimeData *data, const QStandardItemModel *model,
                     const QModelIndexList &indexes, const char *format)
{
    if (indexes.isEmpty()) {
        delete data;
        return nullptr;
    }
    if (!data)
        data = new QMimeData;
    data->setData(QString::fromLatin1(format), encode(model, indexes));
    return data;
}

void registerModel(const QStandardItemModel *model, const QString &format)
{
    Registry &r = registry();
    std::unique_lock<std::shared_mutex> guard(r.lock);
    r.models.insert(model, format);
}

void unregisterModel(const QStandardItemModel *model)
{
    Registry &r = registry();
    std::unique_lock<std::shared_mutex> guard(r.lock);
    r.models.remove(model);
}

} // namespace DragItems

} // namespace UI
