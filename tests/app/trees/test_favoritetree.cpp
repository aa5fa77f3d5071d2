// The favourite tree over the real hub and its SQLite database, with a
// container that plays the shell: the rows and their count, the menu by
// type and current panel, running rows, the default flag with the XML read
// back, deletes, and reordering by drag and drop.
#include "treefixture.h"

#include <config/favoritemanager.h>
#include <trees/vkfavoritetreeview.h>
#include <trees/vkstandarditem.h>
#include <widgets/ovcontainer.h>
#include <widgets/panelseams.h>
#include <widgets/vkmenu.h>
#include <widgets/vktreeitemmodel.h>

#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

// GoogleTest finds this by argument lookup, so it must stand in QString's own global namespace,
// outside the anonymous one. Without it a failed comparison would print the text as a sequence of
// characters instead of a readable string.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using namespace UI;
using treetest::TreeHub;

// The tree with its drag move handler open to the tests.
class DragProbe : public VkFavoriteTreeView
{
public:
    using VkFavoriteTreeView::VkFavoriteTreeView;
    using VkFavoriteTreeView::dragMoveEvent;
};

// What the tree asks of the shell, recorded.
class ShellStub : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
    // The menu entries and the running of layouts depend on this answer. The tests flip the field
    // between steps without rebuilding the tree.
    bool isLivePanel(QWidget *) const override { return live; }
    void runFavorite(QWidget *, const FAVORITE_LAYOUT &layout) override { calls << "layout:" + layout.name; }
    void runLayoutSequence(QWidget *, const FAVORITE_STRUCT &sequence) override
    {
        calls << "sequence:" + sequence.favorite_name;
    }
    // Agrees to each removal, so the tree goes on to take the step's row away. The log entry names
    // both, as in "remove:Tour/B".
    bool removeSequenceStep(QWidget *, FAVORITE_STRUCT *sequence, FAVORITE_STRUCT *step) override
    {
        calls << "remove:" + sequence->favorite_name + "/" + step->favorite_name;
        return true;
    }
    // Save and Rename: an accepted one leaves the favourite named newName.
    bool modifyFavorite(QWidget *, FavoriteKind, FAVORITE_STRUCT *favorite, FAVORITE_STRUCT *sequence) override
    {
        return edit("save:", favorite, sequence);
    }
    bool renameFavorite(QWidget *, FavoriteKind, FAVORITE_STRUCT *favorite, FAVORITE_STRUCT *sequence) override
    {
        return edit("rename:", favorite, sequence);
    }
    // Save and Rename share this. The call is logged before the name changes, so the log holds the
    // old name: a save of step A in Tour reads "save:Tour/A", while a top-level favourite has a
    // null sequence and reads "save:Desk 2". A refusal returns false and leaves the favourite
    // untouched.
    bool edit(const QString &what, FAVORITE_STRUCT *favorite, FAVORITE_STRUCT *sequence)
    {
        calls << what + (sequence ? sequence->favorite_name + "/" : QString()) + favorite->favorite_name;
        if (accept)
            favorite->favorite_name = newName;
        return accept;
    }
    bool live = false;
    bool accept = true;
    // Written into the favourite by each accepted Save or Rename, so a test sets it before
    // choosing either.
    QString newName;
    QStringList calls;
};

class FavoriteTree : public TreeHub
{
protected:
    // The tree works with raw pointers to the hub, so it must go before the base class takes the
    // hub down.
    void TearDown() override
    {
        tree.reset();
        TreeHub::TearDown();
    }
    // Stores a favourite in the hub and its database and hands back the shared record. The tests
    // later read the key, the XML and the default flag from this same record, so they see what the
    // tree does to it.
    TySpFavoriteInfo addFavorite(const QString &name, const QString &type, int sequence,
                                 const QList<QPair<QString, int>> &steps = {})
    {
        TySpFavoriteInfo f(new FAVORITE_STRUCT);
        f->favorite_name = name;
        f->type = type;
        f->sequence = sequence;
        f->layout.name = name;
        f->layout.dwellTime = 5;
        f->layout.rowCount = f->layout.colCount = 2;
        for (int i = 0; i < steps.size(); ++i) {
            TySpFavoriteInfo step(new FAVORITE_STRUCT);
            step->favorite_name = steps[i].first;
            // The key is built from the sequence's name and the step's position, so the second
            // step of Tour gets "step-Tour-1".
            step->favorite_key = QStringLiteral("step-%1-%2").arg(name).arg(i);
            step->type = QStringLiteral("Live_Layout_Seq_Child");
            step->layout.name = steps[i].first;
            step->layout.dwellTime = steps[i].second;
            f->sequence_items.insert(i, step);
        }
        QFavoriteManager manager(hub());
        // Each kind has its own XML writer, and a type that is neither a layout nor a sequence
        // takes the session writer. The text is made after the steps are in place, so a sequence's
        // XML can include them.
        f->favorite_xml = type == "Live_Layout"       ? manager.toLayoutFavoriteXml(*f)
                          : type == "Live_Layout_Seq" ? manager.toSequenceFavoriteXml(*f)
                                                      : manager.toSessionFavoriteXml(*f);
        // A fatal assertion cannot be used in a function that returns a value, so a failed add is
        // reported and the test goes on.
        EXPECT_TRUE(hub()->addFavorite(f, true));
        // Sets the wanted position again after the add, so the tree sorts by the test's number
        // whatever the add left in the record.
        f->sequence = sequence;
        return f;
    }
    // The user logs in before the tree is built, because the rows depend on the user's rights.
    // Expanding comes last: a row under a collapsed parent has an empty rectangle, and rectOf
    // could not aim at it.
    void showTree(int level = 0, bool edit = true)
    {
        login(level);
        tree = std::make_unique<DragProbe>(nullptr, &shell, hub(), hub(), hub());
        tree->resize(300, 400);
        tree->rebuild();
        tree->slotlEditBtnSelChange(edit);
        tree->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
        tree->expandAll();
    }
    QStandardItem *top(int row) const { return tree->itemModel()->item(row); }
    // The view shows a proxy over the item model, so an item's own index means nothing to the view
    // and has to be mapped first.
    QModelIndex viewIndex(QStandardItem *item) const { return tree->proxyModel()->mapFromSource(item->index()); }
    QRect rectOf(QStandardItem *item) const { return tree->visualRect(viewIndex(item)); }
    QStringList topTexts() const
    {
        QStringList out;
        for (int r = 0; r < tree->itemModel()->rowCount(); ++r)
            out << top(r)->text();
        return out;
    }
    // The menu of a row as texts ("-" for a separator).
    QStringList menuOf(QStandardItem *item, const QString &choose = QString())
    {
        // Opens the row's menu, collects its texts and, when choose names an entry, triggers that
        // entry. An unknown text triggers nothing and the caller still gets the full list.
        QStringList texts;
        ORVALITEV2::PanelSeams seams;
        // Runs in place of the popup, which would otherwise wait for a user. The entry is
        // triggered in here, while the menu and its actions still exist.
        seams.popupMenu = [&](QMenu *menu, const QPoint &) {
            const QList<ORVALITEV2::PanelMenuEntry> entries = ORVALITEV2::menuEntries(menu);
            for (const auto &e : entries)
                texts << (e.separator ? QStringLiteral("-") : e.text);
            if (const ORVALITEV2::PanelMenuEntry *e = ORVALITEV2::findMenuEntry(entries, choose))
                e->action->trigger();
        };
        // Texts pile up in messages over several calls, so a test that compares them row by row
        // clears the list first.
        seams.messageBox = [&](int, const QString &, const QString &text, int) {
            messages << text;
            return 0;
        };
        // The seams hold references to locals of this function, so they may stay installed only
        // until it returns.
        ORVALITEV2::PanelSeams::Scope scope(seams);
        tree->setCurrentIndex(viewIndex(item));
        tree->showContextMenu(QPoint(), viewIndex(item));
        return texts;
    }
    // Asks the sqlite3 program, not the hub, so only what really reached the database file counts.
    // A missing row gives empty output, which toInt turns into 0; the delete test uses that as the
    // sign that the row is gone.
    int storedSequence(const QString &name) const
    {
        const orvtest::ProcessResult r = orvtest::runProcess(
            QStringLiteral("sqlite3"),
            {QStringLiteral("-batch"), folder + QStringLiteral("/configDatabase.db3"),
             QStringLiteral("SELECT sequence FROM tbl_favorites WHERE favorite_name = '%1';").arg(name)});
        return QString::fromUtf8(r.out).trimmed().toInt();
    }

    // Declared before the tree, so it outlives it: the tree keeps a pointer to this stub.
    ShellStub shell;
    // Held as the base type, though showTree makes a DragProbe. The drag test casts it back to
    // reach the protected handler.
    std::unique_ptr<VkFavoriteTreeView> tree;
    QStringList messages;
};

TEST_F(FavoriteTree, rowsShowEachKindAndASequenceCountsItsSteps)
{
    addFavorite(QStringLiteral("Morning"), QStringLiteral("All"), 1);
    addFavorite(QStringLiteral("Tour"), QStringLiteral("Live_Layout_Seq"), 3,
                {{QStringLiteral("A"), 5}, {QStringLiteral("B"), 10}, {QStringLiteral("C"), 5}});
    addFavorite(QStringLiteral("Desk"), QStringLiteral("Live_Layout"), 2);
    showTree();
    // Added as Morning, Tour, Desk but numbered 1, 3, 2, so the order shown comes from the
    // sequence numbers and not from the order of adding.
    EXPECT_EQ(topTexts(), (QStringList{"Morning", "Desk", "Tour"}));
    QStringList steps;
    for (int r = 0; r < top(2)->rowCount(); ++r)
        steps << top(2)->child(r)->text();
    // A step's text is its name with its dwell time in brackets.
    EXPECT_EQ(steps, (QStringList{"A(5)", "B(10)", "C(5)"}));
    // Morning and Desk count one each, Tour counts itself and its three steps: 2 + 4 = 6.
    EXPECT_EQ(tree->itemCount(), 6) << "the sequence adds 4";
    EXPECT_EQ(top(2)->child(1)->data(TreeRole::Key).toString(), "step-Tour-1");
    EXPECT_EQ(tree->favoriteOfItem(top(2)->child(1))->favorite_name, "B")
        << "a step is found through its sequence";
}

TEST_F(FavoriteTree, theMenuFollowsTheTypeAndTheCurrentPanel)
{
    addFavorite(QStringLiteral("Morning"), QStringLiteral("All"), 1);
    addFavorite(QStringLiteral("Desk"), QStringLiteral("Live_Layout"), 2);
    addFavorite(QStringLiteral("Tour"), QStringLiteral("Live_Layout_Seq"), 3, {{QStringLiteral("A"), 5}});
    showTree();
    // The session menu is the same with and without a live panel, so both of its cases share this
    // text. Layouts, sequences and steps lose all but Rename and Delete when no live panel is
    // current.
    const QString session = "'Morning' Execution,-,Default Execution Setting,Rename,Save,Delete";
    const struct {
        int row;
        int child;  // -1: the top-level row
        bool live;
        QString entries;
    } cases[] = {
        {0, -1, false, session},
        {0, -1, true, session},
        {1, -1, true, "'Desk' Execution,-,Rename,Save,Delete"},
        {1, -1, false, "Rename,Delete"},
        {2, -1, true, "'Tour' Execution,-,Add Layout,Rename,Delete"},
        {2, -1, false, "Rename,Delete"},
        {2, 0, true, "'A(5)' Execution,-,Rename,Save,Delete"},
        {2, 0, false, "Rename,Delete"},
    };
    for (const auto &c : cases) {
        shell.live = c.live;
        QStandardItem *item = c.child < 0 ? top(c.row) : top(c.row)->child(c.child);
        EXPECT_EQ(menuOf(item).join(','), c.entries) << item->text().toStdString() << " live " << c.live;
    }
    // The header's creation menu.
    QStringList header;
    ORVALITEV2::PanelSeams seams;
    seams.popupMenu = [&](QMenu *menu, const QPoint &) {
        header.clear();
        for (const auto &e : ORVALITEV2::menuEntries(menu))
            header << e.text;
    };
    ORVALITEV2::PanelSeams::Scope scope(seams);
    // A single layout can be created only from a live panel, so "Layout" is missing from the first
    // pass.
    for (bool live : {false, true}) {
        shell.live = live;
        tree->slotHeaderButtonClicked(QStringLiteral("Add"));
        EXPECT_EQ(header, live ? QStringList({"Over All", "Layout", "Layout Sequence"})
                               : QStringList({"Over All", "Layout Sequence"}));
    }
}

TEST_F(FavoriteTree, runningASessionEmitsItsKeyAndALayoutGoesToTheLivePanel)
{
    const TySpFavoriteInfo all = addFavorite(QStringLiteral("All"), QStringLiteral("All"), 1);
    addFavorite(QStringLiteral("Desk"), QStringLiteral("Live_Layout"), 2);
    addFavorite(QStringLiteral("Tour"), QStringLiteral("Live_Layout_Seq"), 3, {{QStringLiteral("A"), 5}});
    showTree();
    QSignalSpy applied(tree.get(), &VkFavoriteTreeView::signalApplyFavorite);
    // Double-clicks the middle of the row as the user would, so the event takes the view's own
    // path from the position to the item.
    const auto doubleClick = [&](QStandardItem *item) {
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, rectOf(item).center());
    };
    doubleClick(top(0));
    ASSERT_EQ(applied.count(), 1);
    EXPECT_EQ(applied[0][0].toString(), all->favorite_key);

    shell.live = false;
    doubleClick(top(1));
    EXPECT_TRUE(shell.calls.isEmpty()) << "no live panel, nothing applied";
    shell.live = true;
    doubleClick(top(1));
    doubleClick(top(2));
    doubleClick(top(2)->child(0));
    // Three double clicks were made with a live panel, but only two calls arrive: the sequence row
    // in the middle adds none, and its step runs as a layout of its own.
    EXPECT_EQ(shell.calls, (QStringList{"layout:Desk", "layout:A"})) << "a sequence row starts nothing";
    // The menu entry is the way to start the whole sequence.
    menuOf(top(2), QStringLiteral("'Tour' Execution"));
    EXPECT_EQ(shell.calls.last(), "sequence:Tour");
}

TEST_F(FavoriteTree, aFavouriteRunsOnlyForAUserAllowedItWhenItRuns)
{
    const TySpFavoriteInfo all = addFavorite(QStringLiteral("All"), QStringLiteral("All"), 1);
    const TySpFavoriteInfo desk = addFavorite(QStringLiteral("Desk"), QStringLiteral("Live_Layout"), 2);
    addFavorite(QStringLiteral("Tour"), QStringLiteral("Live_Layout_Seq"), 3, {{QStringLiteral("A"), 5}});
    showTree();
    shell.live = true;
    QSignalSpy applied(tree.get(), &VkFavoriteTreeView::signalApplyFavorite);
    // The tree stays as it was built; the next user is allowed "Desk" only.
    TySpUserInfo user(new USER_STRUCT);
    // The new user gets no access to everything, only an entry for Desk. The rows of the other
    // favourites stay visible because the tree is not rebuilt, so a refusal must come from a check
    // made at the moment of running.
    user->id = QStringLiteral("desk only");
    user->allowed_favorites.insert(desk->favorite_key, desk);
    ASSERT_TRUE(hub()->addUser(user, false));
    ASSERT_TRUE(hub()->setLoginUser(user->id, false));
    const auto doubleClick = [&](QStandardItem *item) {
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, rectOf(item).center());
    };
    doubleClick(top(0));
    EXPECT_EQ(applied.count(), 0) << "the session favourite is not his";
    doubleClick(top(1));
    EXPECT_EQ(shell.calls, QStringList{"layout:Desk"});
    // The menu path must make the same check as the double click, so the list of calls does not
    // grow.
    menuOf(top(2), QStringLiteral("'Tour' Execution"));
    EXPECT_EQ(shell.calls, QStringList{"layout:Desk"}) << "nor is the sequence";
    Q_UNUSED(all);
}

TEST_F(FavoriteTree, theDefaultMovesOrClearsAndOnlyTheFlagChangesInTheXml)
{
    const TySpFavoriteInfo m = addFavorite(QStringLiteral("M"), QStringLiteral("All"), 1);
    const TySpFavoriteInfo n = addFavorite(QStringLiteral("N"), QStringLiteral("All"), 2);
    const TySpFavoriteInfo l = addFavorite(QStringLiteral("L"), QStringLiteral("Live_Layout"), 3);
    // Taken before the first menu choice. The map holds copies of the texts, so later changes to
    // the shared records do not reach it.
    const QMap<QString, QString> original{{"M", m->favorite_xml}, {"N", n->favorite_xml}, {"L", l->favorite_xml}};
    showTree();
    // Choosing the entry for M makes M the default, choosing it for N moves the flag from M to N,
    // and choosing it for N again leaves no default at all.
    const struct {
        int row;
        QString defaultName;  // empty: none
    } steps[] = {{0, "M"}, {1, "N"}, {1, ""}};
    for (const auto &s : steps) {
        menuOf(top(s.row), QStringLiteral("Default Execution Setting"));
        for (const TySpFavoriteInfo &f : {m, n, l}) {
            const bool expected = f->favorite_name == s.defaultName;
            EXPECT_EQ(f->is_default, expected) << f->favorite_name.toStdString();
            QString normal = f->favorite_xml;
            // Turning the flag back to 0 must give the original text exactly. Any other difference
            // in the XML would show here.
            normal.replace(QStringLiteral("default=\"1\""), QStringLiteral("default=\"0\""));
            EXPECT_EQ(normal, original.value(f->favorite_name)) << "only the flag changes";
            EXPECT_EQ(f->favorite_xml.contains(QStringLiteral("default=\"1\"")), expected);
        }
        // The stored texts say the same.
        const orvtest::ProcessResult r = orvtest::runProcess(
            QStringLiteral("sqlite3"), {QStringLiteral("-batch"), folder + QStringLiteral("/configDatabase.db3"),
                                        QStringLiteral("SELECT favorite_name FROM tbl_favorites WHERE "
                                                       "favorite_xml LIKE '%default=\"1\"%';")});
        // The whole output is compared, so two stored defaults would give two lines and fail, and
        // the last step expects no line at all.
        EXPECT_EQ(QString::fromUtf8(r.out).trimmed(), s.defaultName);
    }
    EXPECT_EQ(menuOf(top(0)).value(2), "Default Execution Setting");
}

TEST_F(FavoriteTree, deletesRemoveRowsCountThemAndHandStepsToTheShell)
{
    addFavorite(QStringLiteral("Desk"), QStringLiteral("Live_Layout"), 1);
    addFavorite(QStringLiteral("Tour"), QStringLiteral("Live_Layout_Seq"), 2,
                {{QStringLiteral("A"), 5}, {QStringLiteral("B"), 10}, {QStringLiteral("C"), 5}});
    showTree();
    shell.live = true;
    // Desk is one, Tour with its three steps is four.
    ASSERT_EQ(tree->itemCount(), 5);
    menuOf(top(1)->child(1), QStringLiteral("Delete"));
    // A step has no table row of its own to delete, so the tree hands it to the shell together
    // with its sequence.
    EXPECT_EQ(shell.calls, QStringList{"remove:Tour/B"});
    EXPECT_EQ(top(1)->rowCount(), 2);
    EXPECT_EQ(tree->itemCount(), 4);

    menuOf(top(1), QStringLiteral("Delete"));
    // Tour and its two remaining steps leave the count: 4 - 3 = 1.
    EXPECT_EQ(tree->itemCount(), 1) << "the sequence's steps go with it";
    EXPECT_EQ(topTexts(), QStringList{"Desk"});
    EXPECT_EQ(storedSequence(QStringLiteral("Tour")), 0) << "its table row is gone";
    EXPECT_TRUE(messages.isEmpty()) << "deletes ask and tell nothing";
}

// Save and Rename hand the row's favourite (a step with its sequence) to the
// shell and the row shows the name the shell left; Save tells the user, but
// not after the shell refused a step.
TEST_F(FavoriteTree, saveAndRenameShowTheNameTheShellLeavesOnTheRow)
{
    addFavorite(QStringLiteral("Desk"), QStringLiteral("Live_Layout"), 1);
    addFavorite(QStringLiteral("Tour"), QStringLiteral("Live_Layout_Seq"), 2, {{QStringLiteral("A"), 5}});
    showTree();
    shell.live = true;
    // The cases run in this order and build on each other: Desk becomes Desk 2 and then Desk 3,
    // and the refused save leaves step A as it was for the next case. Moving a case would break
    // the expected call of those after it.
    const struct {
        int row;
        int child;  // -1: the top-level row
        const char *action;
        bool accept;
        QString newName;
        QString call;
        QString text;
        QStringList messages;
    } cases[] = {
        {0, -1, "Rename", true, "Desk 2", "rename:Desk", "Desk 2", {}},
        {0, -1, "Save", true, "Desk 3", "save:Desk 2", "Desk 3", {"Your favorite saving is completed. - 'Desk 3'"}},
        {1, 0, "Save", false, "B", "save:Tour/A", "A(5)", {}},
        {1, 0, "Save", true, "B", "save:Tour/A", "B(5)", {"Your favorite saving is completed. - 'B(5)'"}},
        {1, 0, "Rename", true, "C", "rename:Tour/B", "C(5)", {}},
    };
    for (const auto &c : cases) {
        shell.accept = c.accept;
        shell.newName = c.newName;
        shell.calls.clear();
        messages.clear();
        QStandardItem *item = c.child < 0 ? top(c.row) : top(c.row)->child(c.child);
        menuOf(item, QString::fromLatin1(c.action));
        EXPECT_EQ(shell.calls, QStringList{c.call}) << c.action << " " << c.call.toStdString();
        // The row shows a step's new name with its dwell time, so B appears as "B(5)", and the
        // saved message quotes that row text.
        EXPECT_EQ(item->text(), c.text) << c.call.toStdString();
        EXPECT_EQ(messages, c.messages) << c.call.toStdString();
    }
    // The Rename set the tool tip. The Save after it changed the row's text to "Desk 3" but not
    // the tip.
    EXPECT_EQ(top(0)->toolTip(), QStringLiteral("Desk 2")) << "a rename names the tool tip too";
}

TEST_F(FavoriteTree, aFavoriteDroppedOnAnotherLandsBelowItAndTheOrderIsStored)
{
    addFavorite(QStringLiteral("One"), QStringLiteral("All"), 1);
    addFavorite(QStringLiteral("Two"), QStringLiteral("All"), 2);
    addFavorite(QStringLiteral("Three"), QStringLiteral("All"), 3);
    showTree();
    // Builds the data from the item model's own indexes, without the proxy. The caller owns the
    // result.
    const auto dragOf = [&](QStandardItem *item) { return tree->itemModel()->mimeData({item->index()}); };
    std::unique_ptr<QMimeData> data(dragOf(top(0)));
    EXPECT_FALSE(tree->acceptsDragAt(data.get(), tree.get(), rectOf(top(0)).center())) << "onto itself";
    EXPECT_FALSE(tree->acceptsDragAt(data.get(), nullptr, rectOf(top(1)).center())) << "from elsewhere";
    EXPECT_TRUE(tree->acceptsDragAt(data.get(), tree.get(), rectOf(top(1)).center()));

    // Moving over the tree asks the same decision: a drag of no source of
    // this tree is a copy, and refused.
    QDragMoveEvent move(rectOf(top(1)).center(), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
    // The event starts as an accepted move, so the handler's change to a refused copy can be seen.
    // An event made by hand, outside a running drag, has no source widget.
    move.setDropAction(Qt::MoveAction);
    move.accept();
    static_cast<DragProbe *>(tree.get())->dragMoveEvent(&move);
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    EXPECT_FALSE(move.isAccepted());

    // For a moment the dropped row exists twice. A persistent index keeps pointing at the old copy
    // even if the insert shifts it.
    const QPersistentModelIndex dragged(top(0)->index());
    QDropEvent event(rectOf(top(1)).center(), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                     Qt::NoModifier);
    ASSERT_TRUE(tree->dropRowsFrom(&event, tree.get()));
    EXPECT_EQ(event.dropAction(), Qt::MoveAction);
    // dropRowsFrom only inserts. Removing the old row is what Qt's drag does after a move action,
    // so the test does it here, before the final order can be read.
    tree->itemModel()->removeRow(dragged.row(), dragged.parent());
    settle();
    EXPECT_EQ(topTexts(), (QStringList{"Two", "One", "Three"})) << "below, not inside";
    // The row was dropped on the middle of Two and must become its next sibling, not its child.
    EXPECT_EQ(top(1)->rowCount(), 0);
    EXPECT_EQ(storedSequence(QStringLiteral("Two")), 1);
    EXPECT_EQ(storedSequence(QStringLiteral("One")), 2);
    EXPECT_EQ(storedSequence(QStringLiteral("Three")), 3);
}

TEST_F(FavoriteTree, aPlainUserOrAViewOutsideEditModeReordersNothing)
{
    addFavorite(QStringLiteral("One"), QStringLiteral("All"), 1);
    addFavorite(QStringLiteral("Two"), QStringLiteral("All"), 2);
    // Level 1 with edit mode on: the user's level alone must refuse the drag. Next comes level 0
    // without edit mode, and only level 0 in edit mode is accepted.
    showTree(1, true);
    std::unique_ptr<QMimeData> data(tree->itemModel()->mimeData({top(0)->index()}));
    EXPECT_FALSE(tree->acceptsDragAt(data.get(), tree.get(), rectOf(top(1)).center())) << "level 1";
    login(0);
    tree->slotlEditBtnSelChange(false);
    EXPECT_FALSE(tree->acceptsDragAt(data.get(), tree.get(), rectOf(top(1)).center())) << "not editing";
    tree->slotlEditBtnSelChange(true);
    EXPECT_TRUE(tree->acceptsDragAt(data.get(), tree.get(), rectOf(top(1)).center()));
}

} // namespace
