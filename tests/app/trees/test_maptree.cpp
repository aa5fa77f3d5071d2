// The map tree over the real hub and its SQLite database, with a container
// that plays the map dialogs: rows and their count, the drag decisions as
// one table, moves with the order read back by a rebuild, deletes that
// leave no stale row, what "Add Map" hands its dialog, Escape, and the
// header's popup.
#include "treefixture.h"

#include <trees/vkmaptreeview.h>
#include <trees/vkstandarditem.h>
#include <widgets/ovcontainer.h>
#include <widgets/panelseams.h>
#include <widgets/vkmenu.h>
#include <widgets/vktreeitemmodel.h>

#include <QDropEvent>
#include <QMimeData>
#include <QTest>

// Stays in the global namespace because GoogleTest finds PrintTo by argument-dependent lookup on
// QString. Moved into the unnamed namespace below, it would no longer be picked up for failure
// messages.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using namespace UI;
using treetest::TreeHub;

// The map dialogs, recorded; they answer the record set beforehand.
class MapShell : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
    tySpMapGroup addMapGroup(QWidget *, const tySpMapGroup &parent) override
    {
        // The request is logged before the answer is given, so a null answer still leaves a trace.
        // A null parent logs as "group parent:" with nothing after it.
        asked << "group parent:" + (parent ? parent->_name : QString());
        return nextGroup;
    }
    tySpMap addMap(QWidget *, const tySpMap &parent, const QList<tySpMapGroup> &groups,
                   const QString &selected) override
    {
        // The selected key is turned into a name through the offered groups only. "None" therefore
        // means that no offered group has that key, and a name in the log proves the group was on
        // offer too.
        QString selectedName = QStringLiteral("None");
        for (const tySpMapGroup &g : groups)
            selectedName = g->_key == selected ? g->_name : selectedName;
        asked << "map parent:" + (parent ? parent->_name : QString()) + " group:" + selectedName;
        return nextMap;
    }
    QStringList asked;
    // Both answers start out null; a test sets the one it needs before it triggers the action.
    tySpMapGroup nextGroup;
    tySpMap nextMap;
};

// Tests add their records first and then call showTree(), which creates the view and fills it from
// the hub.
class MapTree : public TreeHub
{
protected:
    void TearDown() override
    {
        // The view was constructed with pointers to the hub, so it is destroyed before the base
        // fixture tears down.
        tree.reset();
        TreeHub::TearDown();
    }
    tySpMapGroup addGroup(const QString &name, const tySpMapGroup &parent = {})
    {
        tySpMapGroup g(new st_map_group);
        g->_name = name;
        // Groups and maps draw from one counter, so the order of the add calls is the order of the
        // records: G1, G2, then a map get 1, 2 and 3.
        g->_order = ++m_order;
        g->_parent_key = parent ? parent->_key : QString();
        // EXPECT rather than ASSERT, since ASSERT needs a function returning void. A failed store
        // is reported and the test goes on.
        EXPECT_TRUE(hub()->upsertMapGroup(g, true));
        return g;
    }
    tySpMap addMap(const QString &name, const QList<tySpMapGroup> &groups = {}, const tySpMap &parent = {})
    {
        tySpMap m(new st_map);
        m->_name = name;
        m->_order = ++m_order;
        m->_parent_key = parent ? parent->_key : QString();
        // The link is written on the map's side only; the group's own _map_keys is not touched
        // here.
        for (const tySpMapGroup &g : groups)
            m->_group_keys << g->_key;
        EXPECT_TRUE(hub()->upsertMap(m, true));
        return m;
    }
    void showTree(int level = 0, bool edit = true)
    {
        login(level);
        tree = std::make_unique<VkMapTreeView>(nullptr, &shell, hub(), hub(), hub());
        // A fixed size keeps the row geometry usable: tests aim at real pixels, and one drop needs
        // free space below the last row.
        tree->resize(300, 500);
        tree->rebuildTree();
        tree->slotlEditBtnSelChange(edit);
        tree->show();
        // A failed ASSERT leaves only this helper; the calling test carries on with the rows
        // unexpanded.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
        // visualRect() gives an empty rectangle for rows under a collapsed parent, so rectOf()
        // depends on this.
        tree->expandAll();
    }
    // Writes the tree as one line, siblings separated by spaces and children in brackets. A group
    // G2 holding G2a and Shared gives "G2[G2a Shared]"; a row without children gets no brackets.
    static QString shape(const QStandardItem *parent)
    {
        QStringList parts;
        for (int r = 0; r < parent->rowCount(); ++r) {
            const QStandardItem *child = parent->child(r);
            parts << child->text() + (child->rowCount() ? "[" + shape(child) + "]" : QString());
        }
        return parts.join(' ');
    }
    QString shape() const { return shape(tree->itemModel()->invisibleRootItem()); }
    QStandardItem *row(const QString &name, int nth = 0) const
    {
        const QList<QStandardItem *> found =
            tree->itemModel()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        // value() yields null when there are fewer than nth + 1 matches. viewIndex() dereferences
        // its item, so a wrong name crashes there instead of failing an expectation.
        return found.value(nth);
    }
    // Items belong to the source model while the view shows the proxy, so an index must be mapped
    // before the view can use it.
    QModelIndex viewIndex(QStandardItem *item) const { return tree->proxyModel()->mapFromSource(item->index()); }
    QRect rectOf(QStandardItem *item) const { return tree->visualRect(viewIndex(item)); }
    void makeCurrent(QStandardItem *item)
    {
        tree->setCurrentIndex(item ? viewIndex(item) : QModelIndex());
    }

    MapShell shell;
    std::unique_ptr<VkMapTreeView> tree;
    int m_order = 0;
};

TEST_F(MapTree, groupsNestAndEveryMapRowCounts)
{
    const tySpMapGroup g1 = addGroup(QStringLiteral("G1"));
    const tySpMapGroup g2 = addGroup(QStringLiteral("G2"));
    addGroup(QStringLiteral("G2a"), g2);
    const tySpMap shared = addMap(QStringLiteral("Shared"), {g1, g2});
    const tySpMap site = addMap(QStringLiteral("Site"));
    addMap(QStringLiteral("Floor"), {}, site);
    showTree();
    EXPECT_EQ(shape(), "G1[Shared] G2[G2a Shared] Site[Floor]");
    // Shared under G1, Shared under G2, Site and Floor make 4; the three groups add nothing.
    EXPECT_EQ(tree->mapCount(), 4) << "a map listed by two groups counts per row";
    EXPECT_EQ(row("Shared")->data(TreeRole::Key).toString(), shared->_key);
}

class MapDrags : public MapTree
{
protected:
    void build(int level = 0, bool edit = true)
    {
        g1 = addGroup(QStringLiteral("G1"));
        g2 = addGroup(QStringLiteral("G2"));
        g2a = addGroup(QStringLiteral("G2a"), g2);
        m1 = addMap(QStringLiteral("M1"), {g1});
        m2 = addMap(QStringLiteral("M2"), {g1});
        top = addMap(QStringLiteral("Top"));
        showTree(level, edit);
        // The drag tests find rows by name and position, so they rest on exactly this starting
        // tree.
        ASSERT_EQ(shape(), "G1[M1 M2] G2[G2a] Top");
    }
    // Takes source model indexes, not proxy ones. The caller owns the returned object, hence the
    // unique_ptr at each call.
    QMimeData *dragOf(const QStringList &names) const
    {
        QModelIndexList indexes;
        for (const QString &n : names)
            indexes << row(n)->index();
        return tree->itemModel()->mimeData(indexes);
    }
    tySpMapGroup g1, g2, g2a;
    tySpMap m1, m2, top;
};

// Unscoped so that it streams as a number in the failure text: 0 is Above, 3 is Empty.
enum At { Above, On, Below, Empty };

TEST_F(MapDrags, dragsFollowTheRulesOfGroupsAndMaps)
{
    build();
    // A group may not land on itself or its own descendant, nor on a map. A map goes onto a group
    // but not beside one, and may be placed next to another map but not on it. A selection mixing
    // a group and a map is refused.
    const struct {
        QStringList dragged;
        const char *target;
        At at;
        bool accepted;
    } cases[] = {
        {{"G2"}, "G2a", On, false},   {{"G2"}, "G2", On, false},    {{"G1"}, "G2a", On, true},
        {{"G1"}, "M1", On, false},    {{"G1"}, "M1", Above, true},  {{"G1"}, nullptr, Empty, true},
        {{"M1"}, "Top", On, false},   {{"M1"}, "M1", Above, false}, {{"M1"}, "M2", Below, true},
        {{"M1"}, "G2", Above, false}, {{"M1"}, "G2", Below, false}, {{"M1"}, "G2", On, true},
        {{"M1"}, nullptr, Empty, true}, {{"G1", "Top"}, "G2", On, false},
    };
    for (const auto &c : cases) {
        std::unique_ptr<QMimeData> data(dragOf(c.dragged));
        // The default point lies 3 pixels above the viewport's bottom edge, under the last row,
        // and serves the cases without a target.
        QPoint pos(20, tree->viewport()->height() - 3);
        if (c.target) {
            const QRect rect = rectOf(row(QString::fromLatin1(c.target)));
            // One pixel inside the top or bottom edge still hits the target row but counts as
            // above or below it; the centre counts as on it.
            pos = QPoint(rect.center().x(), c.at == Above ? rect.top() + 1 : c.at == Below ? rect.bottom() - 1
                                                                                             : rect.center().y());
        }
        EXPECT_EQ(tree->acceptsDragAt(data.get(), tree.get(), pos), c.accepted)
            << c.dragged.join('+').toStdString() << " -> " << (c.target ? c.target : "(empty)") << " " << c.at;
    }
    std::unique_ptr<QMimeData> data(dragOf({"M1"}));
    // The same drop, M1 onto G2, is accepted in the table when the tree itself is the source, so
    // only the null source can cause the refusal.
    EXPECT_FALSE(tree->acceptsDragAt(data.get(), nullptr, rectOf(row("G2")).center())) << "from elsewhere";
}

TEST_F(MapDrags, aPlainUserOrAViewOutsideEditModeMovesNothing)
{
    build(1, true);
    std::unique_ptr<QMimeData> data(dragOf({"M1"}));
    EXPECT_FALSE(tree->acceptsDragAt(data.get(), tree.get(), rectOf(row("G2")).center())) << "level 1";
    // Level 0 is restored before edit mode goes off, so each of the two checks lacks just one
    // condition.
    login(0);
    tree->slotlEditBtnSelChange(false);
    EXPECT_FALSE(tree->acceptsDragAt(data.get(), tree.get(), rectOf(row("G2")).center())) << "not editing";
}

TEST_F(MapDrags, aMoveIsStoredAndTheRebuildShowsTheSameTree)
{
    build();
    // The drop inserts rows, which can shift plain indexes; a persistent one keeps following the
    // original row until it is removed.
    const QPersistentModelIndex dragged(row("M2")->index());
    std::unique_ptr<QMimeData> data(dragOf({"M2"}));
    // Copy and move are both offered, so the later check on dropAction() shows that the view
    // itself picked the move.
    QDropEvent event(rectOf(row("G2")).center(), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                     Qt::NoModifier);
    ASSERT_TRUE(tree->dropRowsFrom(&event, tree.get()));
    EXPECT_EQ(event.dropAction(), Qt::MoveAction);
    // Plays the source side of a drag: Qt's item views remove the dragged rows once a move drop is
    // done, and no real drag runs here.
    tree->itemModel()->removeRow(dragged.row(), dragged.parent());
    settle();
    EXPECT_EQ(shape(), "G1[M1] G2[G2a M2] Top");
    // Both ends of the link must agree: the map names its new group, the old group has dropped the
    // map and the new one lists it. G2's child groups stay as they were.
    EXPECT_EQ(m2->_group_keys, QStringList{g2->_key});
    EXPECT_EQ(g1->_map_keys, QStringList{m1->_key});
    EXPECT_EQ(g2->_map_keys, QStringList{m2->_key});
    EXPECT_EQ(g2->_child_keys, QStringList{g2a->_key});
    // Rebuilding discards the rows edited by the drop, so an equal shape shows the order was
    // stored and not just displayed.
    tree->rebuildTree();
    tree->expandAll();
    EXPECT_EQ(shape(), "G1[M1] G2[G2a M2] Top");
}

TEST_F(MapTree, aMoveKeepsEveryGroupOfAMapListedTwice)
{
    const tySpMapGroup g1 = addGroup(QStringLiteral("G1"));
    const tySpMapGroup g2 = addGroup(QStringLiteral("G2"));
    const tySpMap shared = addMap(QStringLiteral("Shared"), {g1, g2});
    addMap(QStringLiteral("Other"), {g2});
    showTree();
    ASSERT_EQ(shape(), "G1[Shared] G2[Shared Other]");
    // Other moves above Shared inside G2.
    const QPersistentModelIndex dragged(row("Other")->index());
    std::unique_ptr<QMimeData> data(tree->itemModel()->mimeData({row("Other")->index()}));
    // Index 1 picks the Shared row inside G2; index 0 would be the one in G1, a different drop.
    const QRect target = rectOf(row("Shared", 1));
    QDropEvent event(QPoint(target.center().x(), target.top() + 1), Qt::MoveAction, data.get(), Qt::LeftButton,
                     Qt::NoModifier);
    ASSERT_TRUE(tree->dropRowsFrom(&event, tree.get()));
    tree->itemModel()->removeRow(dragged.row(), dragged.parent());
    settle();
    EXPECT_EQ(shape(), "G1[Shared] G2[Other Shared]");
    // Reordering inside G2 must not cost Shared its link to G1. The extra parentheses keep the
    // comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(shared->_group_keys, (QStringList{g1->_key, g2->_key}));
}

TEST_F(MapTree, deletesTakeEveryRowOfWhatTheHubRemovedAndCountThem)
{
    const tySpMapGroup g1 = addGroup(QStringLiteral("G1"));
    const tySpMapGroup g2 = addGroup(QStringLiteral("G2"));
    const tySpMap shared = addMap(QStringLiteral("Shared"), {g1, g2});
    addMap(QStringLiteral("Inner"), {}, shared);
    const tySpMap site = addMap(QStringLiteral("Site"));
    addMap(QStringLiteral("Floor"), {}, site);
    addMap(QStringLiteral("Only"), {g2});
    showTree();
    ASSERT_EQ(shape(), "G1[Shared[Inner]] G2[Shared[Inner] Only] Site[Floor]");
    ASSERT_EQ(tree->mapCount(), 7);
    // The steps build on each other. Site takes Floor along, 7 to 5; Shared goes from both groups
    // with an Inner under each, 5 to 1; G2 takes Only, leaving 0.
    const struct {
        QString current;
        QString shape;
        int count;
    } steps[] = {
        {"Site", "G1[Shared[Inner]] G2[Shared[Inner] Only]", 5},
        {"Shared", "G1 G2[Only]", 1},
        {"G2", "G1", 0},
    };
    for (const auto &s : steps) {
        // The row is looked up afresh each time, as earlier deletes destroy items. For Shared this
        // is the row in G1, yet the one in G2 must vanish too.
        makeCurrent(row(s.current));
        tree->sltActDelete();
        EXPECT_EQ(shape(), s.shape) << s.current.toStdString();
        EXPECT_EQ(tree->mapCount(), s.count) << s.current.toStdString();
        QStringList stored;
        for (const tySpMap &m : hub()->getMapList())
            stored << m->_name;
        for (const tySpMapGroup &g : hub()->getMapGroupList())
            stored << g->_name;
        EXPECT_FALSE(stored.contains(s.current)) << s.current.toStdString();
    }
    // The loop checks only the deleted name; this also catches children such as Floor or Inner
    // left behind in the hub.
    EXPECT_TRUE(hub()->getMapList().isEmpty());
}

TEST_F(MapTree, addHandsTheDialogItsParentAndShowsTheNewRecord)
{
    const tySpMapGroup g1 = addGroup(QStringLiteral("G1"));
    addMap(QStringLiteral("Site"));
    showTree();
    const auto newMap = [](const QString &name, const QString &parentKey, const QStringList &groups) {
        tySpMap m(new st_map);
        m->_name = name;
        m->_order = 100;
        m->_parent_key = parentKey;
        m->_group_keys = groups;
        return m;
    };
    makeCurrent(row("Site"));
    // Site is the only map stored so far, so first() is certain to be it.
    shell.nextMap = newMap(QStringLiteral("Inside"), hub()->getMapList().first()->_key, {});
    tree->sltActAddMap();
    makeCurrent(row("G1"));
    shell.nextMap = newMap(QStringLiteral("Grouped"), QString(), {g1->_key});
    tree->sltActAddMap();
    makeCurrent(nullptr);
    // A null answer means nothing gets added: the dialog is still asked, without parent or group,
    // but the count below stays at 3 for Site, Inside and Grouped.
    shell.nextMap = tySpMap();
    tree->sltActAddMap();
    makeCurrent(row("Site"));
    tySpMapGroup group(new st_map_group);
    group->_name = QStringLiteral("New");
    shell.nextGroup = group;
    tree->sltActAddMapGroup();
    EXPECT_EQ(shell.asked, (QStringList{"map parent:Site group:None", "map parent: group:G1",
                                        "map parent: group:None", "group parent:"}));
    tree->expandAll();
    EXPECT_EQ(shape(), "G1[Grouped] Site[Inside] New") << "a map row current gives a top-level group";
    EXPECT_EQ(tree->mapCount(), 3);
    EXPECT_TRUE(hub()->getMapGroup(group->_key));

    // Escape clears the selection and the current row.
    tree->selectionModel()->select(viewIndex(row("Site")), QItemSelectionModel::ClearAndSelect);
    // The key click goes to the tree widget, which takes focus first as it would for a user.
    tree->setFocus();
    QTest::keyClick(tree.get(), Qt::Key_Escape);
    EXPECT_FALSE(tree->currentIndex().isValid());
    EXPECT_TRUE(tree->selectionModel()->selectedIndexes().isEmpty());
}

TEST_F(MapTree, theHeaderPopupWaitsForALoggedInUser)
{
    addMap(QStringLiteral("Site"));
    showTree();
    QStringList shown;
    ORVALITEV2::PanelSeams seams;
    seams.popupMenu = [&](QMenu *menu, const QPoint &) {
        shown.clear();
        for (const auto &e : ORVALITEV2::menuEntries(menu))
            shown << e.text;
        // The closing mark proves that a popup was requested even if its menu had no entries. Each
        // popup clears the list first, so only the latest one is seen.
        shown << "|";
    };
    ORVALITEV2::PanelSeams::Scope scope(seams);
    tree->slotHeaderButtonClicked(QStringLiteral("Add"));
    EXPECT_EQ(shown, (QStringList{"Add Map Group", "Add Map", "|"}));
    // Without this, a popup that never came would leave the previous, identical list and the next
    // check would pass.
    shown.clear();
    tree->showContextMenu(QPoint(), QModelIndex());
    EXPECT_EQ(shown, (QStringList{"Add Map Group", "Add Map", "|"})) << "the empty area";
    tree->showContextMenu(QPoint(), viewIndex(row("Site")));
    EXPECT_EQ(shown, (QStringList{"Add Map", "Delete", "|"}));

    hub()->setLoginUser(QString(), false);
    shown.clear();
    tree->slotHeaderButtonClicked(QStringLiteral("Add"));
    tree->showContextMenu(QPoint(), QModelIndex());
    // Not even the closing mark may appear, so neither the header button nor the context menu got
    // as far as a popup.
    EXPECT_TRUE(shown.isEmpty()) << "nobody logged in";
}

} // namespace
