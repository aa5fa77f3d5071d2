// The kit's two drag formats: what the item models write for the dragged
// indexes, and the one reader that hands items back only for a drag of this
// process whose every address is an item of a live kit model.
#include <widgets/dragitems.h>
#include <widgets/vktableview.h>
#include <widgets/vktableviewitemmodel.h>
#include <widgets/vktreeitemmodel.h>
#include <widgets/vktreeview.h>

#include <QDataStream>
#include <QMimeData>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kTree = QString::fromLatin1(UI::kTreeItemDragFormat);
const QString kTable = QString::fromLatin1(UI::kTableItemDragFormat);

// Four top-level rows, the second with one child.
void fillTree(QStandardItemModel &model)
{
    // appendRow hands the new item to the model, which deletes it together with itself, so the
    // tests free no items by hand.
    for (int r = 0; r < 4; ++r)
        model.appendRow(new QStandardItem(QStringLiteral("row %1").arg(r)));
    model.item(1)->appendRow(new QStandardItem(QStringLiteral("child")));
}

// Builds a payload by hand so that a test can make its parts disagree: a 4-byte big-endian count,
// then the addresses one after the other. The count is a separate argument and is not taken from
// the list, so countAndAddresses(1, {good, good}) announces one entry but carries two.
QByteArray countAndAddresses(qint32 count, const QList<const void *> &addresses)
{
    // The four bytes must exist before qToBigEndian writes into them; appending starts behind
    // them.
    QByteArray bytes(4, '\0');
    qToBigEndian<qint32>(count, bytes.data());
    for (const void *a : addresses) {
        // An address goes in as the pointer's own memory, in host byte order and host size, unlike
        // the count. That is enough for a format meant to be read in the same process.
        const quintptr v = reinterpret_cast<quintptr>(a);
        bytes.append(reinterpret_cast<const char *>(&v), sizeof v);
    }
    return bytes;
}

// Stores the bytes under exactly one format, so asking the reader for the other format finds
// nothing. The caller owns the result.
std::unique_ptr<QMimeData> mime(const QString &format, const QByteArray &bytes)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(format, bytes);
    return data;
}

TEST(DragItems, threeSelectedTreeRowsReadBackAsTheSourceItems)
{
    UI::QVkTreeItemModel model;
    fillTree(model);
    UI::QVkTreeView view;
    view.setModel(&model);
    view.selectionModel()->select(model.index(0, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.selectionModel()->select(model.index(2, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.selectionModel()->select(model.index(0, 0, model.index(1, 0)),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The order of the selected indexes is left to the view, so the items read back are compared
    // with this list position by position and not with fixed rows.
    const QModelIndexList dragged = view.selectedIndexes();
    ASSERT_EQ(dragged.size(), 3);

    // mimeData returns an object the caller must delete, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(model.mimeData(dragged));
    ASSERT_TRUE(data);
    const QByteArray bytes = data->data(kTree);
    // With 8-byte pointers this is 4 + 3 * 8 = 28 bytes, so the payload holds nothing besides the
    // count and the addresses.
    ASSERT_EQ(bytes.size(), 4 + 3 * int(sizeof(void *)));
    EXPECT_EQ(qFromBigEndian<qint32>(bytes.constData()), 3);
    // The standard item-model list travels along.
    EXPECT_TRUE(data->hasFormat(QStringLiteral("application/x-qstandarditemmodeldatalist")));

    const QList<QStandardItem *> items = UI::draggedItems(data.get(), &view, kTree);
    ASSERT_EQ(items.size(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(items[k], model.itemFromIndex(dragged[k])) << k;
}

TEST(DragItems, oneRowOfAThreeColumnTableIsThreeEntries)
{
    UI::QVkTableViewItemModel model;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            model.setItem(r, c, new QStandardItem(QStringLiteral("%1,%2").arg(r).arg(c)));
    UI::QVkTableView view;
    view.setModel(&model);
    // Selecting row 1 selects its three cells, and the table model writes one address per selected
    // cell. Whoever handles a table drop therefore gets a row as several items and must not take
    // the count for a number of rows.
    view.selectRow(1);
    std::unique_ptr<QMimeData> data(model.mimeData(view.selectedIndexes()));
    ASSERT_TRUE(data);
    const QByteArray bytes = data->data(kTable);
    ASSERT_EQ(bytes.size(), 4 + 3 * int(sizeof(void *)));
    EXPECT_EQ(qFromBigEndian<qint32>(bytes.constData()), 3);
    const QList<QStandardItem *> items = UI::draggedItems(data.get(), &view, kTable);
    ASSERT_EQ(items.size(), 3);
    for (QStandardItem *item : items)
        EXPECT_EQ(item->row(), 1);
}

// The kit models add their own format behind those of QStandardItemModel: with the last entry cut
// off, the tree's list must equal the plain model's. For an empty index list mimeData returns
// null, so callers must check the pointer before use.
TEST(DragItems, kitFormatComesLastAndEmptyListsGiveNoData)
{
    UI::QVkTreeItemModel tree;
    UI::QVkTableViewItemModel table;
    EXPECT_EQ(tree.mimeTypes().last(), kTree);
    EXPECT_EQ(table.mimeTypes().last(), kTable);
    EXPECT_EQ(tree.mimeTypes().mid(0, tree.mimeTypes().size() - 1),
              QStandardItemModel().mimeTypes());
    EXPECT_EQ(tree.mimeData({}), nullptr);
    EXPECT_EQ(table.mimeData({}), nullptr);
}

TEST(DragItems, nullEntriesAreSkippedAndZeroItemsAreValid)
{
    UI::QVkTreeItemModel model;
    fillTree(model);
    // A bare QObject is enough as the source: the reader accepts these payloads although the
    // source is neither a view nor connected to the model.
    QObject source;
    // The null address counts as one of the two entries, so the size check needs it, but it gives
    // no item: two entries in, one item out. It does not make the reader refuse the whole drag.
    auto data = mime(kTree, countAndAddresses(2, {nullptr, model.item(3)}));
    EXPECT_EQ(UI::draggedItems(data.get(), &source, kTree), QList<QStandardItem *>{model.item(3)});
    // A count of 0 with no addresses is a complete payload of 4 bytes.
    data = mime(kTree, countAndAddresses(0, {}));
    EXPECT_TRUE(UI::draggedItems(data.get(), &source, kTree).isEmpty());
}

TEST(DragItems, refusesWhatIsNotThisProcessesLiveItems)
{
    UI::QVkTreeItemModel model;
    fillTree(model);
    UI::QVkTableViewItemModel table;
    table.setItem(0, 0, new QStandardItem(QStringLiteral("cell")));
    QStandardItemModel plain;
    plain.appendRow(new QStandardItem(QStringLiteral("not a kit model")));
    QStandardItem loose(QStringLiteral("in no model"));
    // Holds the address of an item whose model is destroyed at the end of the block below. It is
    // kept as a plain address and must not be dereferenced; the reader has to refuse it by looking
    // through the live models.
    const void *dead;
    {
        UI::QVkTreeItemModel gone;
        gone.appendRow(new QStandardItem(QStringLiteral("gone")));
        dead = gone.item(0);
    }
    QStandardItem *good = model.item(0);
    // The reference payload: one live item, 12 bytes with 8-byte pointers. Several cases below are
    // this payload with one thing changed, so a refusal can be put down to that change.
    const QByteArray valid = countAndAddresses(1, {good});
    QObject source;

    struct Case
    {
        const char *what;
        QByteArray bytes;
        bool withSource;
    };
    // The size must match the count exactly, so one byte less (11 instead of 12) and one byte more
    // (13) are both refused. For the overflow case, 0x7fffffff * 8 is 17179869176, which does not
    // fit in 32 bits, so the size check must not be done in 32-bit arithmetic. The last cases have
    // a correct size and fail on the address alone; one foreign item spoils the whole list, even
    // beside a good one.
    const Case cases[] = {
        {"a drag from another program (no source)", valid, false},
        {"shorter than the count", valid.left(4 + int(sizeof(void *)) - 1), true},
        {"longer than the count", valid + QByteArray(1, '\0'), true},
        {"one entry too many", countAndAddresses(1, {good, good}), true},
        {"no count at all", QByteArray(3, '\0'), true},
        {"a negative count", countAndAddresses(-1, {}), true},
        {"a count that overflows the size", countAndAddresses(0x7fffffff, {good}), true},
        {"an address of a deleted model", countAndAddresses(1, {dead}), true},
        {"an item of a model of the other format", countAndAddresses(1, {table.item(0, 0)}), true},
        {"an item of a plain model", countAndAddresses(1, {plain.item(0)}), true},
        {"an item in no model", countAndAddresses(1, {&loose}), true},
        {"one good, one foreign", countAndAddresses(2, {good, &loose}), true},
        {"an arbitrary address",
         countAndAddresses(1, {reinterpret_cast<const void *>(quintptr(0x1000))}), true},
    };
    for (const Case &c : cases) {
        auto data = mime(kTree, c.bytes);
        // A null source is how a drag from another program looks to the reader; the bytes of that
        // case are otherwise valid.
        EXPECT_TRUE(UI::draggedItems(data.get(), c.withSource ? &source : nullptr, kTree).isEmpty())
            << c.what;
    }
    // The control: the same good entry is taken.
    auto data = mime(kTree, valid);
    // Without this check a reader that refused everything would pass the whole loop above.
    EXPECT_EQ(UI::draggedItems(data.get(), &source, kTree).size(), 1);
    EXPECT_TRUE(UI::draggedItems(data.get(), &source, kTable).isEmpty()) << "wrong format asked";
    EXPECT_TRUE(UI::draggedItems(nullptr, &source, kTree).isEmpty());
}

} // namespace
