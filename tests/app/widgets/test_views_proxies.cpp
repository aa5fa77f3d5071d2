// The filter proxies of the base views: a row stays while it or a
// descendant matches; the tree's proxy tells which rows to expand, deeper
// rows first. And the tree model's count signal.
#include <widgets/vktableview.h>
#include <widgets/vktableviewitemmodel.h>
#include <widgets/vktreeitemmodel.h>
#include <widgets/vktreeview.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// "site" > "camera" > "lens"; "door" alone.
class ProxyTest : public ::testing::Test
{
protected:
    // Builds the tree and chains view, proxy and model, so a search typed into the view filters
    // what the proxy lets through.
    void SetUp() override
    {
        auto *site = new QStandardItem(QStringLiteral("Site"));
        auto *camera = new QStandardItem(QStringLiteral("Camera"));
        camera->appendRow(new QStandardItem(QStringLiteral("Lens")));
        site->appendRow(camera);
        tree.appendRow(site);
        tree.appendRow(new QStandardItem(QStringLiteral("Door")));
        proxy.setSourceModel(&tree);
        view.setModel(&proxy);
    }
    // Reads the proxy and not the view, so whether a row is expanded makes no difference. Child
    // rows are not listed.
    QStringList visibleTopRows() const
    {
        QStringList rows;
        for (int r = 0; r < proxy.rowCount(); ++r)
            rows << proxy.index(r, 0).data().toString();
        return rows;
    }

    // The order matters for destruction, which runs backwards: the view goes first, then the
    // proxy, then the model they read from.
    UI::QVkTreeItemModel tree;
    UI::QVkTreeItemProxyModel proxy;
    UI::QVkTreeView view;
};

TEST_F(ProxyTest, aChildMatchKeepsItsParentAndAsksToExpandIt)
{
    // The spy must exist before the search, because the signals are sent while the filter runs.
    QSignalSpy expand(&proxy, SIGNAL(signalExpandIndex(QModelIndex, bool)));
    view.slotKeyboardSearch(QStringLiteral("camera"));
    EXPECT_EQ(visibleTopRows(), QStringList{QStringLiteral("Site")});
    ASSERT_EQ(proxy.rowCount(proxy.index(0, 0)), 1);
    // At least one, not exactly one: the filter may look at a row more than once and announce it
    // again.
    ASSERT_GE(expand.count(), 1);
    // The signal carries an index of the source model, not of the proxy. A receiver that wants to
    // expand it in the view has to map it first.
    EXPECT_EQ(expand.first().at(0).value<QModelIndex>(), tree.index(0, 0));
    EXPECT_TRUE(expand.first().at(1).toBool());
    EXPECT_EQ(view.searchText(), QStringLiteral("camera"));
}

TEST_F(ProxyTest, aGrandchildMatchAnnouncesTheChildBeforeTheParent)
{
    QSignalSpy expand(&proxy, SIGNAL(signalExpandIndex(QModelIndex, bool)));
    // Upper case on purpose: the search ignores case, so this finds "Lens".
    view.slotKeyboardSearch(QStringLiteral("LENS"));
    EXPECT_EQ(visibleTopRows(), QStringList{QStringLiteral("Site")});
    ASSERT_GE(expand.count(), 2);
    const QModelIndex site = tree.index(0, 0);
    // The match is two levels down, so two rows must open: first Camera, the direct parent of the
    // match, then Site. The proxy reaches a row's verdict through its children, which puts the
    // deeper row first.
    EXPECT_EQ(expand.at(0).at(0).value<QModelIndex>(), tree.index(0, 0, site));
    EXPECT_EQ(expand.at(1).at(0).value<QModelIndex>(), site);
}

TEST_F(ProxyTest, anEmptyTextAcceptsEveryRow)
{
    // Starts from a filtered state, so the empty text has to bring the hidden Site row back.
    view.slotKeyboardSearch(QStringLiteral("door"));
    EXPECT_EQ(visibleTopRows(), QStringList{QStringLiteral("Door")});
    view.slotKeyboardSearch(QString());
    EXPECT_EQ(visibleTopRows(), (QStringList{QStringLiteral("Site"), QStringLiteral("Door")}));
}

// The view sits directly on the model with no proxy between. The search must then do nothing: the
// rows stay, and the fixture's proxy, which serves another view, keeps its empty pattern.
TEST_F(ProxyTest, aViewOnAPlainModelIsNotFiltered)
{
    UI::QVkTreeView plainView;
    plainView.setModel(&tree);
    plainView.slotKeyboardSearch(QStringLiteral("door"));
    EXPECT_EQ(tree.rowCount(), 2);
    EXPECT_EQ(proxy.filterRegularExpression().pattern(), QString());
}

TEST(TableProxy, keepsParentsOfMatchesWithoutASignal)
{
    UI::QVkTableViewItemModel model;
    auto *group = new QStandardItem(QStringLiteral("Group"));
    // A table view does not show child rows, yet the filter looks at them: "Motion" keeps its
    // parent Group in view, while Alarm has no match and goes.
    group->appendRow(new QStandardItem(QStringLiteral("Motion")));
    model.appendRow(group);
    model.appendRow(new QStandardItem(QStringLiteral("Alarm")));
    UI::QVkTableViewItemProxyModel proxy;
    proxy.setSourceModel(&model);
    UI::QVkTableView view;
    view.setModel(&proxy);
    // The signature is written without spaces because indexOfSignal expects the normalized form. A
    // result of -1 means the class has no such signal.
    EXPECT_EQ(proxy.metaObject()->indexOfSignal("signalExpandIndex(QModelIndex,bool)"), -1);
    // The filter slot is private; the view reaches it by name.
    ASSERT_TRUE(QMetaObject::invokeMethod(&view, "slotKeyboardSearch",
                                          Q_ARG(QString, QStringLiteral("MOTION"))));
    ASSERT_EQ(proxy.rowCount(), 1);
    EXPECT_EQ(proxy.index(0, 0).data().toString(), QStringLiteral("Group"));
}

TEST(TreeModel, everyCountChangeIsAnnouncedEvenWithoutAChange)
{
    UI::QVkTreeItemModel model;
    QSignalSpy spy(&model, SIGNAL(signalCountChange(int)));
    model.setCount(5);
    model.setCount(5);
    model.incrementCount();
    model.decrementCount();
    ASSERT_EQ(spy.count(), 4);
    // The second setCount(5) changes nothing but is announced all the same, hence 5 twice; then 6
    // after the increment and 5 after the decrement. Receivers cannot take a signal as proof of a
    // new value.
    const int expected[] = {5, 5, 6, 5};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(spy.at(k).at(0).toInt(), expected[k]);
    EXPECT_EQ(model.count(), 5);
}

TEST(ItemFlags, rowsDragAndDropAndOnlyTheTablesRootAcceptsDrops)
{
    UI::QVkTreeItemModel tree;
    tree.appendRow(new QStandardItem(QStringLiteral("a")));
    UI::QVkTableViewItemModel table;
    table.appendRow(new QStandardItem(QStringLiteral("a")));
    for (QStandardItemModel *m :
         {static_cast<QStandardItemModel *>(&tree), static_cast<QStandardItemModel *>(&table)}) {
        const Qt::ItemFlags row = m->flags(m->index(0, 0));
        EXPECT_TRUE(row & Qt::ItemIsDragEnabled);
        EXPECT_TRUE(row & Qt::ItemIsDropEnabled);
    }
    // An invalid index stands for the root, that is, a drop on the empty area. The table must
    // accept drops there, while the tree must report just what a plain QStandardItemModel does.
    EXPECT_TRUE(table.flags(QModelIndex()) & Qt::ItemIsDropEnabled);
    EXPECT_EQ(tree.flags(QModelIndex()), QStandardItemModel().flags(QModelIndex()));
}

} // namespace
