// The drag formats' reader on arbitrary bytes: it returns only items of the
// live kit models, and nothing for bytes that are not exactly a count and
// that many addresses. The first byte picks how the rest is used: raw as the
// tree format, raw as the table format, or as a count and item numbers that
// become real addresses (entries past the items stay garbage), so that the
// accepting path is reached as well.
#include <widgets/dragitems.h>
#include <widgets/vktableviewitemmodel.h>
#include <widgets/vktreeitemmodel.h>

#include <QMimeData>
#include <QSet>
#include <QtEndian>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct Models
{
    Models()
    {
        for (int r = 0; r < 3; ++r) {
            auto *item = new QStandardItem(QStringLiteral("row"));
            item->appendRow(new QStandardItem(QStringLiteral("child")));
            tree.appendRow(item);
            table.appendRow(
                {new QStandardItem(QStringLiteral("a")), new QStandardItem(QStringLiteral("b"))});
        }
        for (int r = 0; r < 3; ++r) {
            items << tree.item(r) << tree.item(r)->child(0) << table.item(r, 0) << table.item(r, 1);
        }
        for (QStandardItem *item : items)
            live.insert(item);
    }
    UI::QVkTreeItemModel tree;
    UI::QVkTableViewItemModel table;
    QList<QStandardItem *> items;
    QSet<QStandardItem *> live;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Models models;
    static QObject source;
    if (size == 0 || size > 4096)
        return 0;
    const uint8_t mode = data[0] % 3;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), int(size - 1));
    QByteArray bytes = rest;
    if (mode == 2 && rest.size() >= 1) {
        // A count byte, then one byte per entry naming an item.
        const int count = uint8_t(rest[0]);
        bytes = QByteArray(4, '\0');
        qToBigEndian<qint32>(count, bytes.data());
        for (int k = 1; k < rest.size(); ++k) {
            const int n = uint8_t(rest[k]);
            const quintptr address = n < models.items.size()
                                         ? reinterpret_cast<quintptr>(models.items[n])
                                         : quintptr(n) * 4096u + 1;
            bytes.append(reinterpret_cast<const char *>(&address), sizeof address);
        }
    }
    for (const char *format : {UI::kTreeItemDragFormat, UI::kTableItemDragFormat}) {
        QMimeData mime;
        mime.setData(QString::fromLatin1(format), bytes);
        const QList<QStandardItem *> got
            = UI::draggedItems(&mime, &source, QString::fromLatin1(format));
        for (QStandardItem *item : got) {
            if (!models.live.contains(item))
                abort();
        }
        if (!got.isEmpty()
            && bytes.size()
                   != 4
                          + qint64(qFromBigEndian<qint32>(bytes.constData()))
                                * qint64(sizeof(void *)))
            abort();
        if (!UI::draggedItems(&mime, nullptr, QString::fromLatin1(format)).isEmpty())
            abort();
    }
    return 0;
}
