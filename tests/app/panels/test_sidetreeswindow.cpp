// The group and favourite trees in the started main window: a group
// connect fills the current live panel only with the devices the user may
// see, and deleting a step of a layout sequence through the shell's dialog
// renumbers the remaining steps and stores the sequence.
#include "panelhost.h"

#include <testsupport.h>

#include <config/favoritemanager.h>
#include <panels/livepanel.h>
#include <shell/sidepanel.h>
#include <trees/vkfavoritetreeview.h>
#include <trees/vkgrouptreeview.h>
#include <trees/vkstandarditem.h>
#include <widgets/vktreeitemmodel.h>

#include <QItemSelectionModel>

namespace {

using namespace panelhost;

// Drives the side panel's trees through their context menus and checks the effect outside the
// tree: in the views of a live panel, in the hub's favourite object and in the database file. Both
// tests log in first, give the hub its data, add a live panel and rebuild the tree, because the
// rows have to reflect the data and the user of that moment. The menu entry to pick is put into
// menuChoice before showContextMenu is called, and settle runs the queued work before the results
// are read.
class SideTreesInWindow : public PanelHost
{
protected:
    UI::QVkSidePanel *side() const { return mainPanel(0)->getSidePanel(); }
};

TEST_F(SideTreesInWindow, aGroupConnectShowsOnlyTheDevicesTheUserMaySee)
{
    ASSERT_TRUE(login(8191));
    const TySpDeviceInfo seen = addTestPluginCamera(QStringLiteral("Seen"));
    const TySpDeviceInfo hidden = addTestPluginCamera(QStringLiteral("Hidden"));
    ASSERT_TRUE(seen && hidden);
    TySpDeviceGroupInfo group(new DEVICE_GROUP_INFO);
    group->device_group_name = QStringLiteral("Lobby");
    // Both devices are members and the hidden one comes first, so a single row or view later on
    // cannot come from a short group or from stopping at the first member.
    group->device_list = QGlobalConfig::deviceIndexListText({hidden, seen}, true);
    ASSERT_TRUE(hub()->addDeviceGroup(group, true));
    // A user who may see the group but only one of its devices.
    TySpUserInfo user(new USER_STRUCT);
    user->id = QStringLiteral("restricted");
    user->authority = 8191;
    user->permission_level = 0;
    user->all_device_groups = true;
    // The map is keyed by uuid and gets one of the two members; all_device_groups concerns the
    // group, not what is in it.
    user->allowed_devices.insert(seen->GetUuid(), seen);
    ASSERT_TRUE(hub()->addUser(user, false));
    ASSERT_TRUE(hub()->setLoginUser(user->id, false));

    auto *live = addPanel<ORVALITEV2::LivePanel>(0, TabWidget::KindLiveRequest);
    ASSERT_TRUE(live);
    UI::VkGroupTreeView *tree = side()->getGroupTreeView();
    tree->rebuild();
    QStandardItem *row = tree->itemModel()->item(0);
    ASSERT_TRUE(row);
    ASSERT_EQ(row->rowCount(), 1) << "the tree lists the allowed member only";
    // The selection and the menu work on proxy indexes while itemModel holds the source rows, so
    // the row's index has to be mapped first.
    tree->selectionModel()->select(tree->proxyModel()->mapFromSource(row->index()),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    menuChoice = QStringLiteral("Device Connect");
    tree->showContextMenu(QPoint(), tree->proxyModel()->mapFromSource(row->index()));
    settle();
    QStringList shown;
    // All filled views are collected, so a hidden device or a second copy of the seen one in any
    // of the 16 views breaks the comparison.
    for (int view = 0; view < 16; ++view) {
        if (!live->getViewDeviceKey(view).isEmpty())
            shown << live->getViewDeviceKey(view);
    }
    EXPECT_EQ(shown, QStringList{seen->GetUuid()});
}

TEST_F(SideTreesInWindow, deletingAStepRenumbersTheSequenceAndStoresIt)
{
    ASSERT_TRUE(login(8191));
    TySpFavoriteInfo tour(new FAVORITE_STRUCT);
    tour->favorite_name = QStringLiteral("Tour");
    tour->type = QStringLiteral("Live_Layout_Seq");
    int i = 0;
    // B gets a dwell time different from its neighbours; it shows up again in the menu text as
    // 'B(10)'.
    for (const auto &step : {qMakePair(QStringLiteral("A"), 5), qMakePair(QStringLiteral("B"), 10),
                             qMakePair(QStringLiteral("C"), 5)}) {
        TySpFavoriteInfo s(new FAVORITE_STRUCT);
        s->favorite_name = s->layout.name = step.first;
        s->favorite_key = QStringLiteral("step-%1").arg(step.first);
        s->type = QStringLiteral("Live_Layout_Seq_Child");
        s->layout.dwellTime = step.second;
        tour->sequence_items.insert(i++, s);
    }
    // The XML is made from sequence_items, so it has to be built after the three steps are in the
    // map and before the favourite is stored.
    tour->favorite_xml = QFavoriteManager(hub()).toSequenceFavoriteXml(*tour);
    ASSERT_TRUE(hub()->addFavorite(tour, true));
    ASSERT_TRUE(addPanel<ORVALITEV2::LivePanel>(0, TabWidget::KindLiveRequest));

    UI::VkFavoriteTreeView *tree = side()->getFavoriteTreeView();
    tree->rebuild();
    QStandardItem *sequence = tree->itemModel()->item(0);
    ASSERT_TRUE(sequence);
    ASSERT_EQ(sequence->rowCount(), 3);
    const int count = tree->itemCount();
    // The middle step is the one to delete, since removing the last would leave the keys 0 and 1
    // without any renumbering.
    const QModelIndex b = tree->proxyModel()->mapFromSource(sequence->child(1)->index());
    tree->setCurrentIndex(b);
    menuChoice = QStringLiteral("Delete");
    tree->showContextMenu(QPoint(), b);
    settle();
    ASSERT_FALSE(menus.isEmpty());
    EXPECT_EQ(menus.last().first().text, "'B(10)' Execution") << "a live panel is current";

    EXPECT_EQ(sequence->rowCount(), 2);
    EXPECT_EQ(tree->itemCount(), count - 1);
    // The keys were 0, 1 and 2; taking out B alone would leave 0 and 2, so C has to move down to
    // 1.
    ASSERT_EQ(tour->sequence_items.keys(), (QList<int>{0, 1}));
    EXPECT_EQ(tour->sequence_items.value(0)->favorite_name, "A");
    EXPECT_EQ(tour->sequence_items.value(1)->favorite_name, "C");
    // What the table holds now reads back as the two steps.
    const orvtest::ProcessResult r = orvtest::runProcess(
        QStringLiteral("sqlite3"), {QStringLiteral("-batch"),
                                    hub()->getWorkDirectory() + QStringLiteral("/configDatabase.db3"),
                                    QStringLiteral("SELECT favorite_xml FROM tbl_favorites;")});
    ASSERT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
    const FAVORITE_STRUCT back = QFavoriteManager(hub()).fromFavoriteXml(QString::fromUtf8(r.out).trimmed());
    QStringList stored;
    for (int index : back.sequence_items.keys())
        stored << QStringLiteral("%1:%2").arg(index).arg(back.sequence_items.value(index)->favorite_name);
    EXPECT_EQ(stored, QStringList({"0:A", "1:C"}));
}

} // namespace
