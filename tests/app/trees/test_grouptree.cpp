// The group tree over the real hub and its SQLite database: which groups
// and members it shows to whom, the connect requests, the drag decisions
// (inside the tree and from the device tree) as one table, devices added
// from the device tree with the panel's channel limit, and the order pass
// with what sqlite3 and a second hub read back, hidden members and parents
// of a restricted user included.
#include "treefixture.h"

#include <trees/vkdevicetreeview.h>
#include <trees/vkgrouptreeview.h>
#include <trees/vkstandarditem.h>
#include <widgets/panelseams.h>
#include <widgets/vkmenu.h>
#include <widgets/vktreeitemmodel.h>

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

// It is inline, so the same definition in another test file can be linked into one program. It
// stands in the global namespace, where GoogleTest looks for a printer of QString.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using namespace UI;
using treetest::TreeHub;

class GroupTree : public TreeHub
{
protected:
    // Both trees use the hub through raw pointers, so they are destroyed before the base class
    // ends it.
    void TearDown() override
    {
        tree.reset();
        devices.reset();
        TreeHub::TearDown();
    }
    // A user of that level; restricted to the given devices and groups
    // unless both lists are empty.
    void loginAs(int level, const QList<TySpDeviceInfo> &allowed = {},
                 const QList<TySpDeviceGroupInfo> &allowedGroups = {})
    {
        TySpUserInfo user(new USER_STRUCT);
        // The id depends only on the level, so two logins of one level in a test would share an
        // id.
        user->id = QStringLiteral("user%1").arg(level);
        user->permission_level = level;
        // One entry in either list is enough to restrict the user. A group listed without devices,
        // or the other way round, therefore hides whatever is not listed.
        user->all_access = allowed.isEmpty() && allowedGroups.isEmpty() ? 1 : 0;
        for (const TySpDeviceInfo &d : allowed)
            user->allowed_devices.insert(d->GetUuid(), d);
        for (const TySpDeviceGroupInfo &g : allowedGroups)
            user->allowed_device_groups.insert(g->group_key, g);
        ASSERT_TRUE(hub()->addUser(user, false));
        ASSERT_TRUE(hub()->setLoginUser(user->id, false));
    }
    // Adds the group to the hub and the database. The parent is stored by its index, so it must
    // have been added before its child; without a parent the index is 0 and the group stands at
    // the top.
    TySpDeviceGroupInfo addGroup(const QString &name, const QList<TySpDeviceInfo> &members,
                                 const TySpDeviceGroupInfo &parent = {}, int sequence = 0)
    {
        TySpDeviceGroupInfo group(new DEVICE_GROUP_INFO);
        group->device_group_name = name;
        group->device_list = QGlobalConfig::deviceIndexListText(members, true);
        group->parent_device_group_index = parent ? parent->device_group_index : 0;
        group->sequence = sequence;
        EXPECT_TRUE(hub()->addDeviceGroup(group, true));
        // The add fills in the index. Later groups and the expected database texts are built from
        // it, so a zero would make them all wrong.
        EXPECT_NE(group->device_group_index, 0);
        // The database numbers new groups in their own order.
        if (sequence) {
            group->sequence = sequence;
            EXPECT_TRUE(hub()->modifyDeviceGroup(group, true));
        }
        return group;
    }
    // Needs a user logged in beforehand, since rebuild shows only what that user may see. Rows are
    // expanded at the end, as rectOf gives an empty rectangle under a collapsed parent.
    void showTree(bool edit = true)
    {
        tree = std::make_unique<VkGroupTreeView>(nullptr, nullptr, hub(), hub(), hub());
        tree->resize(300, 600);
        tree->rebuild();
        tree->slotlEditBtnSelChange(edit);
        tree->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
        tree->expandAll();
    }
    QStandardItem *top(int row) const { return tree->itemModel()->item(row); }
    // The view works on a proxy, so indexes of the item model are mapped before they are used with
    // it.
    QModelIndex viewIndex(QStandardItem *item) const { return tree->proxyModel()->mapFromSource(item->index()); }
    QRect rectOf(QStandardItem *item) const { return tree->visualRect(viewIndex(item)); }
    // The rows as "name" with children in brackets, depth first.
    static QString shape(const QStandardItem *parent)
    {
        QStringList parts;
        for (int r = 0; r < parent->rowCount(); ++r) {
            const QStandardItem *child = parent->child(r);
            // Only group rows are followed downwards. A recorder prints as its name without its
            // channels, and an empty group has no brackets, as in "G2[G2a B S]".
            parts << child->text() + (child->rowCount() && child->data(TreeRole::Kind).toInt() == ItemKind::Group
                                          ? QStringLiteral("[") + shape(child) + QStringLiteral("]")
                                          : QString());
        }
        return parts.join(QLatin1Char(' '));
    }
    QString shape() const { return shape(tree->itemModel()->invisibleRootItem()); }
    QString sql(const QString &statement) const
    {
        const orvtest::ProcessResult r = orvtest::runProcess(
            QStringLiteral("sqlite3"), {QStringLiteral("-batch"), folder + QStringLiteral("/configDatabase.db3"), statement});
        // A failed statement also gives empty output, which could pass for an empty result. The
        // exit code keeps the two apart.
        EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
        return QString::fromUtf8(r.out).trimmed();
    }
    QString storedGroups() const
    {
        // One word per group in the order of the indexes, which is the order the tests add them.
        // The ifnull matters because joining text with NULL in SQL gives NULL, and the whole line
        // of a group without a member list would be lost.
        return sql(QStringLiteral("SELECT device_group_name || ':' || parent_device_group_index || ':' || sequence "
                                  "|| ':' || ifnull(device_list, '') FROM tbl_device_groups ORDER BY "
                                  "device_group_index;"))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    // Drops item's row at pos as a drag from this tree would, then removes
    // its old copy as Qt's drag does once the drop took the rows.
    bool moveRow(QStandardItem *item, const QPoint &pos)
    {
        // The drop inserts a second copy before the old one goes, which can shift the old row. The
        // persistent index follows it.
        const QPersistentModelIndex dragged(item->index());
        std::unique_ptr<QMimeData> data(tree->itemModel()->mimeData({item->index()}));
        QDropEvent event(pos, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        // Starts as a copy, so the check for a move below shows that dropRowsFrom itself changed
        // the action.
        event.setDropAction(Qt::CopyAction);
        const bool moved = tree->dropRowsFrom(&event, tree.get());
        if (moved) {
            EXPECT_EQ(event.dropAction(), Qt::MoveAction);
            tree->itemModel()->removeRow(dragged.row(), dragged.parent());
        }
        // Runs after a refused drop too, so work wrongly started by it would show in what the test
        // reads next.
        settle();
        return moved;
    }
    QStandardItem *deviceRow(const QString &name) const
    {
        // Searches all levels by exact text and takes the first hit, so device names in a test
        // should be unique. Null means there is no such row.
        const QList<QStandardItem *> found =
            devices->itemModel()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    std::unique_ptr<VkGroupTreeView> tree;
    std::unique_ptr<VkDeviceTreeView> devices;
};

TEST_F(GroupTree, groupsNestAndShowOnlyWhatTheUserMaySee)
{
    const TySpDeviceInfo seen = addDevice(QStringLiteral("Seen"), 2);
    const TySpDeviceInfo hidden = addDevice(QStringLiteral("Hidden"), 2);
    const TySpDeviceInfo nvr = addRecorder(QStringLiteral("NVR"), 2);
    const TySpDeviceGroupInfo secret = addGroup(QStringLiteral("Secret"), {seen}, {}, 1);
    const TySpDeviceGroupInfo lobby = addGroup(QStringLiteral("Lobby"), {seen, hidden}, secret, 3);
    // Desk is nested under Lobby and left out of the user's groups below, to show that a permitted
    // group brings its sub groups along.
    addGroup(QStringLiteral("Desk"), {}, lobby, 4);
    const TySpDeviceGroupInfo yard = addGroup(QStringLiteral("Yard"), {nvr}, {}, 2);
    loginAs(0, {seen, nvr}, {lobby, yard});
    showTree();
    // Lobby's parent is hidden: Lobby stands at the top; Desk is shown
    // under it though the rights do not list it.
    EXPECT_EQ(shape(), "Yard[NVR] Lobby[Desk Seen]");
    // Three groups are on screen but the count is 2: Desk, which stands inside Lobby, does not add
    // to it.
    EXPECT_EQ(tree->itemCount(), 2);
    const QStandardItem *recorder = top(0)->child(0);
    EXPECT_EQ(recorder->rowCount(), 2) << "a recorder brings its channels";
    EXPECT_EQ(recorder->child(0)->data(TreeRole::Kind).toInt(), ItemKind::Channel);
    EXPECT_EQ(top(1)->data(TreeRole::Key).toString(), lobby->group_key);

    // An empty id logs the user out. The tree is then told by its slot, as the application would
    // do.
    hub()->setLoginUser(QString(), false);
    tree->slotChangeLoginStatus(false);
    EXPECT_EQ(tree->itemModel()->rowCount(), 0) << "nobody logged in sees nothing";
}

TEST_F(GroupTree, rowsTakeTheSkinsTreeTextColoursWhileTheDeviceTreeKeepsItsOwn)
{
    // Each palette is copied while its temporary tree is still alive, so nothing below touches a
    // destroyed widget.
    const struct {
        const char *name;
        QPalette palette;
        quint16 text, disabled, highlighted;
        bool textColours;
    } cases[] = {
        {"group tree", VkGroupTreeView(nullptr, nullptr, hub(), hub(), hub()).palette(), 10, 12, 11, true},
        {"device tree", VkDeviceTreeView(nullptr, nullptr, false, hub(), hub(), hub()).palette(), 8, 16, 15, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The two trees take their colours from different tables of the skin: the group tree from
        // the text colours, the device tree from the defined colours. The same id would mean
        // another colour in the other table.
        const auto colour = [&](quint16 id) {
            return *(c.textColours ? skin->get_skin_text_color(id) : skin->get_define_color(id));
        };
        EXPECT_EQ(c.palette.color(QPalette::Active, QPalette::Text), colour(c.text));
        EXPECT_EQ(c.palette.color(QPalette::Disabled, QPalette::Text), colour(c.disabled)) << "offline rows";
        EXPECT_EQ(c.palette.color(QPalette::Active, QPalette::HighlightedText), colour(c.highlighted));
    }
}

TEST_F(GroupTree, deviceConnectSendsTheSelectedGroupsAndDevicesOnce)
{
    const TySpDeviceInfo camera = addDevice(QStringLiteral("Cam"), 2);
    addGroup(QStringLiteral("G1"), {camera}, {}, 1);
    addGroup(QStringLiteral("G2"), {}, {}, 2);
    loginAs(0);
    showTree();
    // The camera is not connected, so its row is disabled. Qt leaves disabled rows out of the
    // selected indexes, and the camera would be missing from the request.
    top(0)->child(0)->setEnabled(true);
    ORVALITEV2::PanelSeams seams;
    seams.popupMenu = [](QMenu *menu, const QPoint &) {
        const QList<ORVALITEV2::PanelMenuEntry> entries = ORVALITEV2::menuEntries(menu);
        if (const ORVALITEV2::PanelMenuEntry *e = ORVALITEV2::findMenuEntry(entries, QStringLiteral("Device Connect")))
            e->action->trigger();
    };
    ORVALITEV2::PanelSeams::Scope scope(seams);
    struct Sent {
        QList<TySpDeviceGroupInfo> groups;
        QList<TySpDeviceInfo> devices;
        int channel;
    };
    // Records each emission whole, so a request split into several signals would show as more than
    // one entry.
    QList<Sent> connects;
    QObject::connect(tree.get(), &VkGroupTreeView::signalDeviceItemConnect,
                     [&](const QList<TySpDeviceGroupInfo> &g, const QList<TySpDeviceInfo> &d, int c) {
                         connects << Sent{g, d, c};
                     });
    auto *selection = tree->selectionModel();
    // Select adds to what is already selected, so all three rows stay selected together.
    for (QStandardItem *row : {top(0), top(1), top(0)->child(0)})
        selection->select(viewIndex(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The menu is opened on G2 alone, but the request must cover the whole selection in one
    // signal.
    tree->showContextMenu(QPoint(), viewIndex(top(1)));
    ASSERT_EQ(connects.size(), 1);
    const QList<TySpDeviceGroupInfo> &groups = connects[0].groups;
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(QStringList({groups[0]->device_group_name, groups[1]->device_group_name}),
              QStringList({"G1", "G2"}));
    // The camera is selected itself and is also a member of the selected G1, yet it is listed
    // once.
    EXPECT_EQ(connects[0].devices, QList<TySpDeviceInfo>{camera});
    EXPECT_EQ(connects[0].channel, -1);
}

TEST_F(GroupTree, addAppendsAnEditableNewGroupsRowThatTheNextRebuildDrops)
{
    addGroup(QStringLiteral("G1"), {}, {}, 1);
    loginAs(0);
    showTree();
    // The lower-case text must do nothing; only the exact "Add" adds a row.
    tree->slotHeaderButtonClicked(QStringLiteral("add"));
    EXPECT_EQ(tree->itemModel()->rowCount(), 1) << "the text is compared exactly";
    tree->slotHeaderButtonClicked(QStringLiteral("Add"));
    ASSERT_EQ(tree->itemModel()->rowCount(), 2);
    QStandardItem *added = top(1);
    EXPECT_EQ(added->text(), "New Groups");
    // The new row has no kind, so code that asks for one must expect an invalid value. Nothing in
    // the hub stands behind the row yet.
    EXPECT_FALSE(added->data(TreeRole::Kind).isValid());
    EXPECT_EQ(tree->currentIndex(), viewIndex(added));
    // An item view opens its editors as children of its viewport, so that is where to look.
    const QLineEdit *editor = tree->viewport()->findChild<QLineEdit *>();
    EXPECT_TRUE(editor && editor->isVisible()) << "its editor is open";
    EXPECT_EQ(tree->itemCount(), 1) << "the count stays";
    // The slot rebuilds the tree from the hub, which knows only G1, so the unsaved row disappears.
    tree->slotChangeConfig(true);
    EXPECT_EQ(shape(), "G1");
}

// Both trees over one small site: G1 holds camera A and recorder R, G2 holds camera B, recorder S
// and the sub group G2a. Free belongs to no group and shows only in the device tree.
class GroupDrags : public GroupTree
{
protected:
    // Devices come before the groups that list them, and G2 before G2a, which needs its index. The
    // user logs in before either tree is built. The closing check pins down the starting shape, on
    // which the rows and positions of the tests depend.
    void build(int level, bool edit)
    {
        a = addDevice(QStringLiteral("A"), 2);
        b = addDevice(QStringLiteral("B"), 2);
        free = addDevice(QStringLiteral("Free"), 2);
        r = addRecorder(QStringLiteral("R"), 2);
        r2 = addRecorder(QStringLiteral("S"), 1);
        g1 = addGroup(QStringLiteral("G1"), {a, r}, {}, 1);
        g2 = addGroup(QStringLiteral("G2"), {b, r2}, {}, 2);
        g2a = addGroup(QStringLiteral("G2a"), {}, g2, 3);
        loginAs(level);
        showTree(edit);
        devices = std::make_unique<VkDeviceTreeView>(nullptr, nullptr, false, hub(), hub(), hub());
        devices->rebuildTree();
        ASSERT_EQ(shape(), "G1[A R] G2[G2a B S]");
    }
    // Returns null for an unknown name. The callers use the result straight away, so a misspelt
    // row name crashes the test instead of failing it.
    QStandardItem *row(const QString &name) const
    {
        const QList<QStandardItem *> found =
            tree->itemModel()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    // The caller owns the data. Several names make one drag of several rows, as a multiple
    // selection would.
    QMimeData *dragOf(const QStringList &names) const
    {
        QModelIndexList indexes;
        for (const QString &n : names)
            indexes << row(n)->index();
        return tree->itemModel()->mimeData(indexes);
    }

    TySpDeviceInfo a, b, free, r, r2;
    TySpDeviceGroupInfo g1, g2, g2a;
};

// For the table below, Above and Below mean 1 pixel inside the row's top or bottom edge, and On
// means its middle.
enum At { Above, On, Below, Viewport, TopStrip, BottomStrip };

TEST_F(GroupDrags, dragsInsideTheTreeFollowTheSevenRules)
{
    build(0, true);
    // Groups go on or beside groups or to the empty area, but not onto a device, onto themselves
    // or into their own sub groups. Devices go onto a group or beside another device, not beside a
    // group and not to the empty area. Mixed drags and drags with a channel in them are refused
    // everywhere tried here.
    const struct {
        QStringList dragged;
        const char *target;  // nullptr: the empty area
        At at;
        bool accepted;
    } cases[] = {
        {{"G1"}, "G2", On, true},           {{"G1"}, "G2", Above, true},
        {{"G1"}, nullptr, Viewport, true},  {{"G1"}, "A", On, false},
        {{"G1"}, "R ch1", On, false},       {{"G2"}, "G2", On, false},
        {{"G2"}, "G2a", On, false},         {{"G2"}, "G2a", Below, false},
        {{"G2a"}, "G1", On, true},          {{"A"}, "G2", On, true},
        {{"A"}, "G2", Above, false},        {{"A"}, "G2", Below, false},
        {{"A"}, nullptr, Viewport, false},  {{"A"}, "B", Above, true},
        {{"A"}, "B", Below, true},          {{"A"}, "A", Above, false},
        {{"A"}, "R ch1", Above, false},     {{"A", "B"}, "R", Below, true},
        {{"G1", "A"}, "G2", On, false},     {{"A", "R ch1"}, "G2", On, false},
        {{"R ch1", "R ch2"}, "G2", On, false}, {{"R ch1", "S ch1"}, "G2", On, false},
        {{"R ch1"}, nullptr, Viewport, false},
    };
    for (const auto &c : cases) {
        std::unique_ptr<QMimeData> data(dragOf(c.dragged));
        // The default is a point 3 pixels above the bottom of the viewport, which is empty because
        // the few rows do not reach down that far.
        QPoint pos(20, tree->viewport()->height() - 3);
        if (c.target) {
            const QRect rect = rectOf(row(QString::fromLatin1(c.target)));
            pos = c.at == Above ? QPoint(rect.center().x(), rect.top() + 1)
                  : c.at == Below ? QPoint(rect.center().x(), rect.bottom() - 1)
                                  : rect.center();
        }
        const QString what = c.dragged.join(QLatin1Char('+')) + QStringLiteral(" -> ")
                             + QString::fromLatin1(c.target ? c.target : "(empty)") + QStringLiteral(" at %1").arg(c.at);
        EXPECT_EQ(tree->acceptsDragAt(data.get(), tree.get(), pos), c.accepted) << what.toStdString();
    }
}

TEST_F(GroupDrags, devicesFromTheDeviceTreeDropOnlyInsideAGroupRow)
{
    build(0, true);
    // Shared by most of the cases, so their positions are measured from the edges of one row.
    const QRect g1 = rectOf(row("G1"));
    // The row has a strip at the top and bottom that takes no device: 4 pixels from either edge is
    // refused, 6 pixels from the top is accepted. A device row, the empty area and a channel
    // dragged from its recorder are refused as well.
    const struct {
        const char *device;
        QPoint pos;
        bool accepted;
    } cases[] = {
        {"Free", g1.center(), true},
        {"Free", QPoint(g1.center().x(), g1.top() + 4), false},
        {"Free", QPoint(g1.center().x(), g1.bottom() - 4), false},
        {"Free", QPoint(g1.center().x(), g1.top() + 6), true},
        {"Free", rectOf(row("A")).center(), false},
        {"Free", QPoint(20, tree->viewport()->height() - 3), false},
        {"R ch1", g1.center(), false},
    };
    for (const auto &c : cases) {
        QStandardItem *source = deviceRow(QString::fromLatin1(c.device));
        ASSERT_TRUE(source) << c.device;
        std::unique_ptr<QMimeData> data(devices->itemModel()->mimeData({source->index()}));
        EXPECT_EQ(tree->acceptsDragAt(data.get(), devices.get(), c.pos), c.accepted)
            << c.device << " at " << c.pos.y() - g1.top() << " of " << g1.height();
    }
    // A foreign program's drag names no item of this process.
    std::unique_ptr<QMimeData> data(devices->itemModel()->mimeData({deviceRow("Free")->index()}));
    EXPECT_FALSE(tree->acceptsDragAt(data.get(), nullptr, g1.center()));
}

TEST_F(GroupDrags, aPlainUserOrAViewOutsideEditModeTakesNoDrag)
{
    build(0, false);
    // Tries a move inside the tree, a drag from the device tree and a direct drop in turn. The
    // names are looked up on each call, so the rows are the current ones even after the user has
    // changed.
    const auto refused = [this](const char *what) {
        std::unique_ptr<QMimeData> data(dragOf({"A"}));
        EXPECT_FALSE(tree->acceptsDragAt(data.get(), tree.get(), rectOf(row("G2")).center())) << what;
        std::unique_ptr<QMimeData> outside(devices->itemModel()->mimeData({deviceRow("Free")->index()}));
        EXPECT_FALSE(tree->acceptsDragAt(outside.get(), devices.get(), rectOf(row("G1")).center())) << what;
        // Calls the drop without asking acceptsDragAt first, so dropRowsFrom must refuse by
        // itself. G1 keeps its two members, A and R.
        QDropEvent drop(rectOf(row("G1")).center(), Qt::CopyAction, outside.get(), Qt::LeftButton, Qt::NoModifier);
        EXPECT_FALSE(tree->dropRowsFrom(&drop, devices.get())) << what;
        EXPECT_EQ(g1->devices.size(), 2) << what;
    };
    refused("outside edit mode");
    // Edit mode goes on before the second user logs in, so in the second round only the level
    // stands in the way.
    tree->slotlEditBtnSelChange(true);
    loginAs(1);
    refused("level 1");
}

TEST_F(GroupTree, devicesDroppedFromTheDeviceTreeJoinTheGroupWithOneWarningPastTheLimit)
{
    // The group starts with 32 + 28 = 60 channels. Eight brings it to 68, which is where the
    // warning appears, and More to 72.
    const TySpDeviceInfo big = addRecorder(QStringLiteral("Big"), 32);
    const TySpDeviceInfo mid = addRecorder(QStringLiteral("Mid"), 28);
    const TySpDeviceInfo eight = addRecorder(QStringLiteral("Eight"), 8);
    const TySpDeviceInfo more = addRecorder(QStringLiteral("More"), 4);
    const TySpDeviceGroupInfo group = addGroup(QStringLiteral("Wall"), {big, mid}, {}, 1);
    loginAs(0);
    showTree(true);
    devices = std::make_unique<VkDeviceTreeView>(nullptr, nullptr, false, hub(), hub(), hub());
    devices->rebuildTree();
    QStringList messages;
    ORVALITEV2::PanelSeams seams;
    // Records the text and answers at once, since a real message box would stop the test until
    // someone closed it.
    seams.messageBox = [&](int, const QString &, const QString &text, int) {
        messages << text;
        return 0;
    };
    ORVALITEV2::PanelSeams::Scope scope(seams);
    // Each call makes new drag data from the device tree and drops it on the middle of the Wall
    // row.
    const auto dropFromDevices = [&](const QString &name) {
        std::unique_ptr<QMimeData> data(devices->itemModel()->mimeData({deviceRow(name)->index()}));
        QDropEvent drop(rectOf(top(0)).center(), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        return tree->dropRowsFrom(&drop, devices.get());
    };
    const QString indexes = QStringLiteral("%1,%2").arg(big->GetDeviceIndex()).arg(mid->GetDeviceIndex());
    const struct {
        QString device;
        // This is the running total, not the number for the step. It stays 1 after More, so going
        // further past the limit does not warn again.
        int messages;
        QString stored;
    } steps[] = {
        {QStringLiteral("Eight"), 1, indexes + QStringLiteral(",%1").arg(eight->GetDeviceIndex())},
        {QStringLiteral("More"), 1,
         indexes + QStringLiteral(",%1,%2").arg(eight->GetDeviceIndex()).arg(more->GetDeviceIndex())},
        {QStringLiteral("Eight"), 1,
         indexes + QStringLiteral(",%1,%2").arg(eight->GetDeviceIndex()).arg(more->GetDeviceIndex())},
    };
    for (const auto &s : steps) {
        EXPECT_TRUE(dropFromDevices(s.device)) << s.device.toStdString();
        EXPECT_EQ(messages.size(), s.messages) << s.device.toStdString();
        EXPECT_EQ(sql(QStringLiteral("SELECT device_list FROM tbl_device_groups;")), s.stored);
    }
    EXPECT_EQ(messages.value(0), "Panel MAX.CH Over");
    EXPECT_EQ(shape(), "Wall[Big Mid Eight More]");
    EXPECT_EQ(top(0)->child(2)->rowCount(), 8) << "the new row brings its channels";
    // Membership reaches down to the channels: a channel of the dropped recorder must list the
    // group, not only the recorder itself.
    EXPECT_EQ(eight->GetChildren().first()->GetGroupList(), QList<TySpDeviceGroupInfo>{group})
        << "the channels know their new group";
    EXPECT_EQ(tree->itemCount(), 1);
}

TEST_F(GroupDrags, movesStoreSequencesDepthFirstWithSubGroupsBeforeDevices)
{
    build(0, true);
    // G1 into G2, then A above B.
    ASSERT_TRUE(moveRow(row("G1"), rectOf(row("G2")).center()));
    // The row positions are measured again here, because the first move shifted the rows. A leaves
    // G1, which is by now inside G2, and lands above B.
    ASSERT_TRUE(moveRow(row("A"), QPoint(rectOf(row("B")).center().x(), rectOf(row("B")).top() + 1)));
    settle();
    EXPECT_EQ(shape(), "G2[G2a G1[R] A B S]");
    // name:parent:sequence:members, in the order the groups were stored.
    const QString expected = QStringLiteral("G1:%1:3:%2 G2:0:1:%3,%4,%5 G2a:%1:2:")
                                 .arg(g2->device_group_index)
                                 .arg(QGlobalConfig::deviceIndexListText({r}, true))
                                 .arg(a->GetDeviceIndex())
                                 .arg(b->GetDeviceIndex())
                                 .arg(QGlobalConfig::deviceIndexListText({r2}, true));
    EXPECT_EQ(storedGroups(), expected);

    // A second hub over the same database holds the same tree.
    QGlobalConfig second;
    // The devices are loaded first, because the groups refer to their members by device index.
    second.setConfigDatabase(db.get());
    second.loadDevices();
    second.loadDeviceGroups();
    const TySpDeviceGroupInfo back = second.getDeviceGroupInfoByIndex(int(g2->device_group_index));
    ASSERT_TRUE(back);
    QStringList children;
    for (const TySpDeviceGroupInfo &c : back->child_groups)
        children << c->device_group_name;
    // Sorted because only the membership of the sub groups is checked here; their order was
    // checked through the stored sequences.
    children.sort();
    EXPECT_EQ(children, QStringList({"G1", "G2a"}));
    QStringList members;
    for (const TySpDeviceInfo &d : back->devices)
        members << d->GetDeviceName();
    EXPECT_EQ(members.mid(0, 3), QStringList({"A", "B", "S"}));
    // Rebuilding from the hub must give the shape the moves left, which shows that the hub's
    // records were changed along with the rows.
    tree->rebuild();
    tree->expandAll();
    EXPECT_EQ(shape(), "G2[G2a G1[R] A B S]");
}

TEST_F(GroupTree, theOrderPassKeepsHiddenMembersChannelMembersAndAHiddenParent)
{
    const TySpDeviceInfo seen = addDevice(QStringLiteral("Seen"), 2);
    const TySpDeviceInfo other = addDevice(QStringLiteral("Other"), 2);
    const TySpDeviceInfo hidden = addDevice(QStringLiteral("Hidden"), 2);
    const TySpDeviceInfo nvr = addRecorder(QStringLiteral("NVR"), 2);
    const TySpDeviceInfo lone = addRecorder(QStringLiteral("Lone"), 2);
    const TySpDeviceInfo loneChannel = lone->GetChildren().first();
    const TySpDeviceGroupInfo secret = addGroup(QStringLiteral("Secret"), {}, {}, 1);
    // A member the user may not see, a recorder with its channels, and a
    // single channel whose recorder is no member.
    const QList<TySpDeviceInfo> members{seen, hidden, nvr, nvr->GetChildren()[0], nvr->GetChildren()[1],
                                        other, loneChannel};
    const TySpDeviceGroupInfo lobby = addGroup(QStringLiteral("Lobby"), members, secret, 2);
    // The user may see Lobby but neither its parent Secret nor its member Hidden. Lone is not
    // allowed as a recorder, only its first channel.
    loginAs(0, {seen, other, nvr, loneChannel}, {lobby});
    showTree(true);
    // Seven members give four rows: Seen, NVR, Other and the single channel. Hidden is left out,
    // and the two channels of NVR stand under their recorder instead of beside it.
    ASSERT_EQ(top(0)->rowCount(), 4) << shape().toStdString();
    // Other moves above the first row.
    QStandardItem *otherRow = nullptr;
    // Keeps the row found and passes over the others, so otherRow stays null if Other is not
    // shown.
    for (int r = 0; r < top(0)->rowCount(); ++r)
        otherRow = top(0)->child(r)->text() == "Other" ? top(0)->child(r) : otherRow;
    ASSERT_TRUE(otherRow);
    const QRect first = rectOf(top(0)->child(0));
    // One pixel under the top edge of the first row counts as above it.
    ASSERT_TRUE(moveRow(otherRow, QPoint(first.center().x(), first.top() + 1)));
    ASSERT_EQ(top(0)->child(0)->text(), "Other");
    QStringList shown;
    // Reads the device behind each row, so the list below is compared with what the user sees
    // after the move.
    for (int r = 0; r < top(0)->rowCount(); ++r)
        shown << QString::number(tree->deviceOfItem(top(0)->child(r))->GetDeviceIndex());

    const QStringList stored = sql(QStringLiteral("SELECT device_list FROM tbl_device_groups WHERE "
                                                  "device_group_name = 'Lobby';"))
                                   .split(QLatin1Char(','));
    // Stored are seven indexes. The first four must match the rows; the other three belong to
    // Hidden and the two channels of NVR, which have no row of their own in the group.
    EXPECT_EQ(stored.mid(0, 4), shown) << "the shown rows first, in their new order";
    QStringList all;
    for (const TySpDeviceInfo &d : members)
        all << QString::number(d->GetDeviceIndex());
    // Both lists are sorted as text, so the check is on which members are stored and how often,
    // wherever the unseen ones ended up.
    QStringList sortedStored = stored;
    sortedStored.sort();
    all.sort();
    EXPECT_EQ(sortedStored, all) << "hidden members and channels stay";
    EXPECT_EQ(sql(QStringLiteral("SELECT parent_device_group_index FROM tbl_device_groups WHERE "
                                 "device_group_name = 'Lobby';")),
              QString::number(secret->device_group_index))
        << "a parent the user may not see stays the parent";
    // Lobby is drawn at the top level, so taking its parent from the row would have cut the link.
    // The record in memory must keep it as the database does.
    EXPECT_EQ(lobby->parent_group_key, secret->group_key);
}

} // namespace
