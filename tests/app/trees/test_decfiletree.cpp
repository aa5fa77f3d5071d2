// The decoder storage tree: rows by entry kind, the folder chain it asks to
// list and the path it gives back.
#include <trees/vkdecfiletreeview.h>
#include <widgets/vktreeitemmodel.h>

#include <QStandardItem>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using UI::VkDECFileTreeView;

// Sets the third field to the opposite of the folder flag, so an entry made here is either a
// folder or a file. A test that needs neither fills the struct itself.
DEC_FILE_ENTRY entry(const char *name, bool folder) { return {QString::fromUtf8(name), folder, !folder}; }

class DecTree : public ::testing::Test
{
protected:
    // Builds folder A holding folder B and file F, with top.mp4 beside A. The tree is shown,
    // expanded and given a round of events because visualRect gives an empty rectangle for rows
    // inside a closed folder.
    void SetUp() override
    {
        tree.resize(300, 300);
        QStandardItem *root = tree.model()->invisibleRootItem();
        tree.addFileItem(root, entry("A", true));
        tree.addFileItem(root, entry("top.mp4", false));
        a = root->child(0);
        tree.addFileItem(a, entry("B", true));
        tree.addFileItem(a, entry("F", false));
        tree.show();
        tree.expandAll();
        QCoreApplication::processEvents();
    }
    QPoint centreOf(QStandardItem *item)
    {
        // The tree's own model() returns the item model, while the view works on a proxy over it.
        // The qualified call reaches that proxy, and an item's index must be mapped through it
        // before the view can use it.
        auto *proxy = static_cast<QAbstractProxyModel *>(tree.QTreeView::model());
        return tree.visualRect(proxy->mapFromSource(item->index())).center();
    }
    void makeCurrent(QStandardItem *item)
    {
        auto *proxy = static_cast<QAbstractProxyModel *>(tree.QTreeView::model());
        tree.setCurrentIndex(proxy->mapFromSource(item->index()));
    }
    VkDECFileTreeView tree{nullptr, nullptr};
    QStandardItem *a = nullptr;
};

TEST_F(DecTree, RowsCarryTheirKindAndEntry)
{
    EXPECT_EQ(a->data(VkDECFileTreeView::kKindRole).toInt(), 6);
    EXPECT_EQ(a->child(1)->data(VkDECFileTreeView::kKindRole).toInt(), 7);
    // The two flags are joined with "or" under EXPECT_FALSE, so the check passes just when the row
    // can be neither edited nor dragged.
    EXPECT_FALSE(a->child(1)->isEditable() || a->child(1)->isDragEnabled());
    DEC_FILE_ENTRY neither{QStringLiteral("odd"), false, false};
    tree.addFileItem(tree.model()->invisibleRootItem(), neither);
    // Row 2 follows A and top.mp4. An entry with neither flag set gets kind 7, the same as a file,
    // so the folder flag alone decides the kind.
    EXPECT_EQ(tree.model()->item(2)->data(VkDECFileTreeView::kKindRole).toInt(), 7);
}

TEST_F(DecTree, DoubleClickingAFolderAsksForItsChain)
{
    QList<QList<QStandardItem *>> asked;
    QObject::connect(&tree, &VkDECFileTreeView::sigSubSearch,
                     [&](const QList<QStandardItem *> &chain) { asked << chain; });
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, centreOf(a->child(0)));
    ASSERT_EQ(asked.size(), 1);
    // The chain runs from the top folder down to the one clicked and includes both ends.
    EXPECT_EQ(asked.at(0), (QList<QStandardItem *>{a, a->child(0)}));
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, centreOf(a->child(1)));
    // This point is near the bottom of the 300-pixel view, below its four short rows, so the click
    // meets no row.
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, QPoint(150, 290));
    EXPECT_EQ(asked.size(), 1) << "a file or empty space asks for nothing";
}

TEST_F(DecTree, CurrentPathRunsFromTheTopDown)
{
    // With no current index the path is empty, not a path with one blank step.
    tree.setCurrentIndex(QModelIndex());
    EXPECT_TRUE(tree.currentPath().isEmpty());
    makeCurrent(a->child(1));
    const QList<PDI_PATH> path = tree.getSelectPath();
    ASSERT_EQ(path.size(), 2);
    EXPECT_EQ(path.at(0).name, QStringLiteral("A"));
    EXPECT_EQ(path.at(1).name, QStringLiteral("F"));
    // removeChildren empties the folder but keeps its row, so a can still be read. After clear()
    // no row is left, and a must not be used again.
    tree.removeChildren(a);
    EXPECT_EQ(a->rowCount(), 0);
    tree.clear();
    EXPECT_EQ(tree.model()->rowCount(), 0);
}

} // namespace
