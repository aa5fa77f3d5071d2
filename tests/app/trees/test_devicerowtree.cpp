// The device and decoder trees over the real hub and its SQLite database:
// which rows each lists, the decoder rows' badges and first icon, the drag
// data of a row and the reader that refuses strange ones, the
// administrator's reordering in edit mode with the order a second hub
// reads back, the snapshot tool tips, double clicks and the context menu.
#include "treefixture.h"

#include <config/snapshotpath.h>
#include <trees/vkdectreeview.h>
#include <trees/vkdevicetreeview.h>
#include <trees/vkdecfiletreeview.h>
#include <trees/vkstandarditem.h>
#include <trees/vktreeviewstyleditemdelegate.h>
#include <widgets/dragitems.h>
#include <widgets/panelseams.h>
#include <widgets/vklabel.h>
#include <widgets/vktreeitemmodel.h>
#include <widgets/vktoolboxheader.h>

#include <QDir>
#include <QHelpEvent>
#include <QUrl>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

namespace {

using namespace UI;
using treetest::TreeHub;

// The helpers keep two models apart: rows are read from itemModel(), which holds every item, while
// anything asked of the view goes through proxyModel().
class DeviceRows : public TreeHub
{
protected:
    // Lists top-level rows in source order. Channels are children of their recorder's row and do
    // not appear.
    QStringList topTexts(VkDeviceRowTreeView &tree) const
    {
        QStringList texts;
        for (int r = 0; r < tree.itemModel()->rowCount(); ++r)
            texts << tree.itemModel()->item(r)->text();
        return texts;
    }
    static QStandardItem *top(VkDeviceRowTreeView &tree, int row) { return tree.itemModel()->item(row); }
    // An item's own index belongs to the item model. The view knows the proxy's indexes, so
    // visualRect, isExpanded and the selection need the mapped one.
    static QModelIndex viewIndex(VkDeviceRowTreeView &tree, QStandardItem *item)
    {
        return tree.proxyModel()->mapFromSource(item->index());
    }
};

TEST_F(DeviceRows, theDeviceTreeListsCamerasAndRecordersWithChannelsAndNoDecoders)
{
    login(0);
    addDevice(QStringLiteral("Gate"), 2);
    addRecorder(QStringLiteral("NVR"), 2);
    // A device of type 22 with channels of type 23. Neither the device nor its channels may show
    // up in this tree, and the next test uses the same type 22 for the row the decoder tree does
    // list.
    addRecorder(QStringLiteral("Decoder"), 2, 22, 23);
    addDevice(QStringLiteral("Dome"), 3);
    VkDeviceTreeView tree(nullptr, nullptr, true, QGlobalConfig::instance(), QGlobalConfig::instance(),
                          QGlobalConfig::instance());
    QWidget host;
    QVkToolBoxHeader header(&host, nullptr, false);
    auto *count = new QVkLabel(QStringLiteral("x"));
    // The tree finds the label to write its count into by this name, so the name has to be set
    // before the header is handed over.
    count->setLabelName(QStringLiteral("volumeLabel"));
    header.addLabel(count);
    tree.setToolBoxHeader(&header);

    tree.slotChangeConfig(0);
    EXPECT_EQ(topTexts(tree), (QStringList{"Gate", "NVR", "Dome"}));
    ASSERT_EQ(top(tree, 1)->rowCount(), 2);
    EXPECT_EQ(top(tree, 1)->child(1)->text(), QStringLiteral("NVR ch2"));
    EXPECT_EQ(top(tree, 1)->child(1)->data(TreeRole::Kind).toInt(), ItemKind::Channel);
    // Gate, NVR and Dome make 3. The recorder's two channels have rows but are not counted.
    EXPECT_EQ(tree.deviceCount(), 3);
    // The label may change later than the rows do, so it is polled for up to two seconds instead
    // of being read once.
    QTRY_COMPARE_WITH_TIMEOUT(count->text(), QStringLiteral("3"), 2000);
    EXPECT_EQ(iconOf(top(tree, 0)), 6);
    EXPECT_EQ(iconOf(top(tree, 1)), 24);

    // An empty user name ends the login. The rows go, and the label becomes blank where a count of
    // 0 might be expected.
    hub()->setLoginUser(QString(), true);
    QTRY_COMPARE_WITH_TIMEOUT(count->text(), QString(), 2000);
    EXPECT_EQ(tree.itemModel()->rowCount(), 0);
}

TEST_F(DeviceRows, theDecoderTreeListsDecodersWithBadgedChannelsButNoMonitors)
{
    login(0);
    addDevice(QStringLiteral("Gate"), 2);
    TySpDeviceInfo decoder = addRecorder(QStringLiteral("Decoder"), 3, 22, 16);
    // The monitor is tied to the decoder both by parent index and through the child list, so it is
    // its type that must keep it out. The stand-alone monitor below covers the same rule at top
    // level.
    TySpDeviceInfo monitor(new DEVICE_INFO);
    monitor->SetDeviceType(23);
    monitor->SetDeviceName(QStringLiteral("Monitor"));
    monitor->SetParentDeviceIndex(decoder->GetDeviceIndex());
    store(monitor);
    decoder->AddChild(monitor);
    addDevice(QStringLiteral("Lone monitor"), 23);
    VkDECTreeView tree(nullptr, nullptr, QGlobalConfig::instance(), QGlobalConfig::instance(),
                       QGlobalConfig::instance());
    tree.rebuildTree();

    ASSERT_EQ(topTexts(tree), QStringList{"Decoder"});
    QStandardItem *row = top(tree, 0);
    ASSERT_EQ(row->rowCount(), 3) << "the monitor has no row";
    EXPECT_EQ(iconOf(row), 28);
    // Channel numbers start at 0. Every channel but the last stores its number under
    // ChannelNumber, and the last stores it under LastChannelNumber instead, so a row has one role
    // or the other and never both.
    EXPECT_EQ(row->child(0)->data(TreeRole::ChannelNumber), QVariant(0));
    EXPECT_FALSE(row->child(0)->data(TreeRole::LastChannelNumber).isValid());
    EXPECT_EQ(row->child(1)->data(TreeRole::ChannelNumber), QVariant(1));
    EXPECT_EQ(row->child(2)->data(TreeRole::LastChannelNumber), QVariant(2));
    EXPECT_FALSE(row->child(2)->data(TreeRole::ChannelNumber).isValid());
    // The badge is the stored number plus one, padded to two digits, so 0 reads "01". The last of
    // the three channels reads "SUB", although its number is 2.
    EXPECT_EQ(QVkTreeViewStyledItemDelegate::badgeText(viewIndex(tree, row->child(0))), QStringLiteral("01"));
    EXPECT_EQ(QVkTreeViewStyledItemDelegate::badgeText(viewIndex(tree, row->child(2))), QStringLiteral("SUB"));

    // The first update makes it a disconnected recorder.
    emit decoder->signalUpdate();
    // Lets the update reach the row. The icon goes from 28 to 24, the one a recorder has in the
    // device tree, and with no connection the row is disabled.
    settle();
    EXPECT_EQ(iconOf(row), 24);
    EXPECT_FALSE(row->isEnabled());
}

TEST_F(DeviceRows, aRowsDragDataIsItsCountAndAddressAndOnlyLiveItemsAreRead)
{
    login(0);
    addDevice(QStringLiteral("Gate"), 2);
    VkDeviceTreeView tree(nullptr, nullptr, false, QGlobalConfig::instance(), QGlobalConfig::instance(),
                          QGlobalConfig::instance());
    tree.rebuildTree();
    QStandardItem *row = top(tree, 0);
    // mimeData() gives its caller a new object to own, so it is held in a unique_ptr here and in
    // the tests below.
    std::unique_ptr<QMimeData> data(tree.itemModel()->mimeData({row->index()}));
    const QByteArray bytes = data->data(QString::fromLatin1(kTreeItemDragFormat));
    // The data is a count of 4 bytes, high byte first, followed by one 8-byte address for the
    // single dragged item.
    ASSERT_EQ(bytes.size(), 4 + 8);
    EXPECT_EQ(qFromBigEndian<qint32>(bytes.constData()), 1);
    const QString format = QString::fromLatin1(kTreeItemDragFormat);
    // The second argument is the widget the drag started from. It is null for a drag out of
    // another process, where the address would mean nothing, so the same bytes then give an empty
    // list.
    EXPECT_EQ(draggedItems(data.get(), &tree, format), QList<QStandardItem *>{row});
    EXPECT_TRUE(draggedItems(data.get(), nullptr, format).isEmpty()) << "from another process";

    QByteArray forged = bytes;
    // The address of the view itself is a live object in this process but not an item. The reader
    // has to match an address against items it knows before using it as one.
    const quintptr stranger = reinterpret_cast<quintptr>(&tree);
    // Skips the 4-byte count, which stays 1, and overwrites just the address. It is copied in the
    // machine's own byte order, unlike the count.
    memcpy(forged.data() + 4, &stranger, sizeof stranger);
    QMimeData unknown;
    unknown.setData(format, forged);
    EXPECT_TRUE(draggedItems(&unknown, &tree, format).isEmpty()) << "an address of no item";
}

// Starts from rows A, R and C, where R is a recorder with two channels, and replays drags by
// calling the tree's drop methods directly.
class Reorder : public DeviceRows
{
protected:
    void build(int level, bool edit)
    {
        login(level);
        a = addDevice(QStringLiteral("A"), 2);
        recorder = addRecorder(QStringLiteral("R"), 2);
        c = addDevice(QStringLiteral("C"), 2);
        // The tree gets the fixture's hub for all three of its hub arguments, so a reorder changes
        // the same records that the tests read back.
        tree = std::make_unique<VkDeviceTreeView>(nullptr, nullptr, false, hub(), hub(), hub());
        tree->resize(300, 400);
        tree->rebuildTree();
        tree->slotlEditBtnSelChange(edit);
        tree->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
        ASSERT_EQ(topTexts(*tree), (QStringList{"A", "R", "C"}));
    }
    // Drops item onto the row of target as a drag from this tree would,
    // then removes the dragged row's old copy as Qt's drag does once the
    // drop took the rows.
    bool drop(QStandardItem *item, QStandardItem *target)
    {
        // The drop inserts a new row before the old one is removed, which can move the old one.
        // Dragging C from row 2 to below A puts the copy at row 1 and pushes the original to row
        // 3, and the persistent index follows it there.
        const QPersistentModelIndex dragged(item->index());
        std::unique_ptr<QMimeData> data(tree->itemModel()->mimeData({item->index()}));
        const QPoint at = tree->visualRect(viewIndex(*tree, target)).center();
        // The view proposes Copy, as its own drag does.
        QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        // Starting from Copy makes the check for MoveAction below meaningful, since only
        // dropRowsFrom can have changed it.
        event.setDropAction(Qt::CopyAction);
        const bool moved = tree->dropRowsFrom(&event, tree.get());
        // A refused drop leaves the dragged row as the only one for its device, so it must not be
        // removed.
        if (moved) {
            EXPECT_EQ(event.dropAction(), Qt::MoveAction) << "the drag ends as a move";
            EXPECT_TRUE(event.isAccepted());
            tree->itemModel()->removeRow(dragged.row(), dragged.parent());
        }
        // Lets queued work finish, so that callers can read the rows and sequences at once.
        settle();
        return moved;
    }
    // Lists the sequence numbers by device in a fixed order: A, R, R's two channels, C. The
    // positions never change with the rows, only the numbers do.
    QList<int> sequences() const
    {
        QList<int> out;
        for (const TySpDeviceInfo &d : {a, recorder, recorder->GetChildren()[0], recorder->GetChildren()[1], c})
            out << d->GetSequence();
        return out;
    }

    TySpDeviceInfo a, recorder, c;
    std::unique_ptr<VkDeviceTreeView> tree;
};

TEST_F(Reorder, aDeviceDroppedOnAnotherLandsBelowItAndTheOrderIsStored)
{
    build(0, true);
    std::unique_ptr<QMimeData> dragged(tree->itemModel()->mimeData({top(*tree, 2)->index()}));
    // A drag is checked in two steps, while it hovers and again when it is dropped. This is the
    // first step, for C over A.
    EXPECT_TRUE(tree->acceptsDragAt(dragged.get(), tree.get(),
                                    tree->visualRect(viewIndex(*tree, top(*tree, 0))).center()));

    // C is dropped on A and lands right below it, ahead of R. Numbers run down the tree from 1 and
    // count channels too, so A gets 1, C 2, R 3 and its channels 4 and 5, which reads 1, 3, 4, 5,
    // 2 in the order of sequences().
    ASSERT_TRUE(drop(top(*tree, 2), top(*tree, 0)));
    EXPECT_EQ(topTexts(*tree), (QStringList{"A", "C", "R"}));
    // A, C, R, R's channels.
    EXPECT_EQ(sequences(), (QList<int>{1, 3, 4, 5, 2}));
    // The drop creates a new row object, so its type is checked, and then its link to the device:
    // a row cut off from its record would stay disabled after the update.
    auto *moved = dynamic_cast<QVkStandardItem *>(top(*tree, 1));
    ASSERT_TRUE(moved);
    c->SetConnectStatus(1);
    emit c->signalUpdate();
    settle();
    EXPECT_TRUE(moved->isEnabled()) << "the moved row follows its record again";

    // A second hub over the same database reads that order back.
    QGlobalConfig second;
    // This hub has loaded nothing so far, so whatever order it reports must have been written to
    // the database.
    second.setConfigDatabase(db.get());
    second.loadDevices();
    QList<int> stored;
    // The second hub makes its own device objects, so they are looked up by device index and not
    // compared by pointer.
    for (const TySpDeviceInfo &d : {a, recorder, recorder->GetChildren()[0], recorder->GetChildren()[1], c})
        stored << second.getDeviceInfoByIndex(int(d->GetDeviceIndex()))->GetSequence();
    EXPECT_EQ(stored, (QList<int>{1, 3, 4, 5, 2}));
    // A rebuild throws away the rows the drop arranged. The same order afterwards shows that it
    // comes from the devices' sequence numbers.
    tree->rebuildTree();
    EXPECT_EQ(topTexts(*tree), (QStringList{"A", "C", "R"}));
}

TEST_F(Reorder, onlyAnAdministratorInEditModeReordersAndNeverAChannel)
{
    // Each case breaks one condition and keeps the other two, so a refusal can be put down to that
    // condition alone.
    const struct {
        const char *name;
        int level;
        bool edit;
        bool channel;
    } cases[] = {
        {"level 1 in edit mode", 1, true, false},
        {"administrator outside edit mode", 0, false, false},
        {"a channel", 0, true, true},
    };
    // The loop switches between the users level0 and level1, so both logins are made before it
    // starts.
    build(0, true);
    login(1);
    // Inside the loop c is the case and hides the fixture's device of the same name. Device C is
    // reached through its row, top(*tree, 2).
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(hub()->setLoginUser(QStringLiteral("level%1").arg(c.level), false));
        tree->slotlEditBtnSelChange(c.edit);
        const QList<int> before = sequences();
        QStandardItem *item = c.channel ? top(*tree, 1)->child(1) : top(*tree, 2);
        std::unique_ptr<QMimeData> data(tree->itemModel()->mimeData({item->index()}));
        EXPECT_FALSE(tree->acceptsDragAt(data.get(), tree.get(),
                                         tree->visualRect(viewIndex(*tree, top(*tree, 0))).center()));
        // The drop is tried even though the hover was refused, because it has to refuse by itself
        // as well. Nothing may have changed after it: not the rows, the recorder's channels or the
        // numbers.
        EXPECT_FALSE(drop(item, top(*tree, 0)));
        EXPECT_EQ(topTexts(*tree), (QStringList{"A", "R", "C"}));
        EXPECT_EQ(top(*tree, 1)->rowCount(), 2);
        EXPECT_EQ(sequences(), before);
    }
}

TEST_F(Reorder, dragsOverOwnRowsChannelsOrFromElsewhereAreTold)
{
    build(0, true);
    std::unique_ptr<QMimeData> cData(tree->itemModel()->mimeData({top(*tree, 2)->index()}));
    // Works out the rectangle when called and not in advance, so it stays right after expandAll()
    // has moved the rows.
    const auto over = [&](QStandardItem *row) { return tree->visualRect(viewIndex(*tree, row)).center(); };
    // Channel rows have no rectangle while their recorder is closed, so the tree is opened before
    // one is aimed at.
    tree->expandAll();
    EXPECT_FALSE(tree->acceptsDragAt(cData.get(), tree.get(), over(top(*tree, 2)))) << "onto itself";
    EXPECT_FALSE(tree->acceptsDragAt(cData.get(), tree.get(), over(top(*tree, 1)->child(0)))) << "onto a channel";
    // The view is 400 pixels high and its five rows end well above 390, so this point is on no
    // row. Empty space accepts the drag whichever source it has.
    EXPECT_TRUE(tree->acceptsDragAt(cData.get(), tree.get(), QPoint(5, 390))) << "onto empty space";
    // Any object other than the tree serves as a foreign source. A row that accepts C from this
    // tree refuses the same data from elsewhere.
    QObject elsewhere;
    EXPECT_FALSE(tree->acceptsDragAt(cData.get(), &elsewhere, over(top(*tree, 0))));
    EXPECT_TRUE(tree->acceptsDragAt(cData.get(), &elsewhere, QPoint(5, 390)));
}

class ToolTips : public DeviceRows
{
protected:
    // Builds a new tree for each call, so the tip reflects the device as it is now. The row is
    // found by its key, the device's uuid, and a missing row gives a text that matches no expected
    // tip.
    QString tipOf(const TySpDeviceInfo &device)
    {
        VkDeviceTreeView tree(nullptr, nullptr, false, QGlobalConfig::instance(), QGlobalConfig::instance(),
                              QGlobalConfig::instance());
        tree.rebuildTree();
        for (int r = 0; r < tree.itemModel()->rowCount(); ++r) {
            QStandardItem *row = top(tree, r);
            if (row->data(TreeRole::Key).toString() == device->GetUuid()) {
                // The state is set by hand because these devices have no connection, and the tip
                // depends on whether the row is enabled.
                row->setEnabled(enabled);
                return tree.toolTipText(row);
            }
        }
        return QStringLiteral("no row");
    }
    bool enabled = true;
};

TEST_F(ToolTips, theTipShowsTheSnapshotNameAddressAndMacAsTyped)
{
    login(0);
    // The picture expected for a camera that has no snapshot file yet.
    const QString connecting = QStringLiteral("qrc:/OrvaliteV2/images/thumbnail_connecting_image.png");
    // The name limit is 12 characters: "Camera 12345" has exactly 12 and stays whole, while the
    // next one has 13 and keeps its first 12 followed by three dots.
    const TySpDeviceInfo twelve = addDevice(QStringLiteral("Camera 12345"), 2);
    const TySpDeviceInfo thirteen = addDevice(QStringLiteral("Camera 123456"), 2);
    // The limit counts the name as typed. This one has 10 characters and is not cut, although its
    // escaped form is far longer than 12.
    const TySpDeviceInfo marked = addDevice(QStringLiteral("<b>A&B</b>"), 2);
    marked->SetAddress(QStringLiteral("10.0.0.9"));
    const TySpDeviceInfo recorder = addRecorder(QStringLiteral("NVR"), 1);
    const TySpDeviceInfo snapped = addDevice(QStringLiteral("Snap"), 2);
    snapped->SetAddress(QStringLiteral("127.0.0.7"));
    const QString file = snapshotFilePath(*hub(), QStringLiteral("127.0.0.7"), 0);
    ASSERT_TRUE(file.startsWith(folder + QStringLiteral("/images/snapshot/")));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    // The content is no real picture. The tip names the file's path in its markup and nothing here
    // decodes it, so it is enough that the file exists.
    ASSERT_TRUE(orvtest::writeFile(file, "jpeg"));

    const struct {
        const char *name;
        TySpDeviceInfo device;
        QString tip;
    } cases[] = {
        {"12 characters whole", twelve,
         "<img src='" + connecting + "' width=108 height=86><br><font color=#aabece>Camera 12345<br>"
         "127.0.0.1<br>00:11:22:33:44:55</font>"},
        {"13 characters cut", thirteen,
         "<img src='" + connecting + "' width=108 height=86><br><font color=#aabece>Camera 12345...<br>"
         "127.0.0.1<br>00:11:22:33:44:55</font>"},
        {"markup shown as typed", marked,
         "<img src='" + connecting + "' width=108 height=86><br><font color=#aabece>&lt;b&gt;A&amp;B&lt;/b&gt;"
         "<br>10.0.0.9<br>00:11:22:33:44:55</font>"},
        {"a recorder has no picture", recorder,
         "<font color=#aabece>NVR<br>127.0.0.1<br>00:11:22:33:44:55</font>"},
        {"the snapshot file", snapped,
         "<img src='" + file + "' width=108 height=86><br><font color=#aabece>Snap<br>127.0.0.7<br>"
         "00:11:22:33:44:55</font>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tipOf(c.device), c.tip);
    }
    // A row greyed while its device is not connected says so.
    enabled = false;
    // A disabled row gains the "Disconnect" line and loses its picture, as the camera shows. The
    // recorder had no picture to lose, so just the line is added.
    EXPECT_EQ(tipOf(twelve), QStringLiteral("<font color=#aabece>Camera 12345<br>127.0.0.1<br>00:11:22:33:44:55<br>"
                                            "Disconnect</font>"));
    EXPECT_EQ(tipOf(recorder), QStringLiteral("<font color=#aabece>NVR<br>127.0.0.1<br>00:11:22:33:44:55<br>"
                                              "Disconnect</font>"));
}

TEST_F(ToolTips, aReportedAddressNamesNoOtherFolder)
{
    hub()->setWorkDirectory(folder);
    // The address would climb out of the snapshot folder if it were put into the path unchanged.
    const QString file = snapshotFilePath(*hub(), QStringLiteral("../../etc/x"), 3);
    EXPECT_TRUE(file.startsWith(folder + QStringLiteral("/images/snapshot/")));
    // The 17 characters skipped after the folder are "/images/snapshot/". What remains must be a
    // bare file name, so it may hold no further slash.
    EXPECT_FALSE(file.mid(folder.size() + 17).contains(QLatin1Char('/')));
    EXPECT_FALSE(file.contains(QStringLiteral("..")));
    // The channel number passed in, 3, ends the file name, which keeps the channels of one address
    // apart.
    EXPECT_TRUE(file.endsWith(QStringLiteral("-3.jpg")));
}

class Clicks : public DeviceRows
{
protected:
    void SetUp() override
    {
        // The base fixture sets up the hub that login and the trees below rely on, so it has to
        // run first.
        DeviceRows::SetUp();
        login(0);
        camera = addDevice(QStringLiteral("Gate"), 2);
        recorder = addRecorder(QStringLiteral("NVR"), 2);
        tree = std::make_unique<VkDeviceTreeView>(nullptr, nullptr, false, hub(), hub(), hub());
        tree->resize(300, 300);
        tree->rebuildTree();
        // The clicks are aimed by row rectangles and sent to the viewport, so the tree must be on
        // screen before a test starts.
        tree->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
        // Menus and web pages go through replaceable functions. The replacements record what was
        // asked for, so no menu blocks the test and no browser opens.
        ORVALITEV2::PanelSeams seams;
        seams.popupMenu = [this](QMenu *menu, const QPoint &) {
            // The entries are noted before one is triggered, so menus holds the menu as it was
            // offered. Later on the tests read just their texts.
            menus << ORVALITEV2::menuEntries(menu);
            if (const ORVALITEV2::PanelMenuEntry *e = ORVALITEV2::findMenuEntry(menus.last(), menuChoice))
                e->action->trigger();
        };
        seams.openUrl = [this](const QUrl &url) {
            urls << url;
            return true;
        };
        // The replacements last as long as this object, so it is a member and not a local of
        // SetUp, which would restore the real functions before the test body ran.
        scope = std::make_unique<ORVALITEV2::PanelSeams::Scope>(seams);
    }
    QPoint centre(QStandardItem *row) const { return tree->visualRect(viewIndex(*tree, row)).center(); }
    QStringList texts(const QList<ORVALITEV2::PanelMenuEntry> &entries) const
    {
        QStringList out;
        for (const auto &e : entries)
            out << (e.separator ? QStringLiteral("-") : e.text);
        return out;
    }

    TySpDeviceInfo camera, recorder;
    std::unique_ptr<VkDeviceTreeView> tree;
    std::unique_ptr<ORVALITEV2::PanelSeams::Scope> scope;
    QList<QList<ORVALITEV2::PanelMenuEntry>> menus;
    QString menuChoice;
    QList<QUrl> urls;
};

TEST_F(Clicks, aDoubleClickConnectsAnEnabledCameraAndTogglesARecorder)
{
    // No status was added for these devices, so their rows start disabled and the first double
    // click must do nothing.
    QSignalSpy connects(tree.get(), &VkDeviceRowTreeView::signalDeviceItemConnect);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre(top(*tree, 0)));
    EXPECT_EQ(connects.count(), 0) << "a disabled row connects nothing";

    top(*tree, 0)->setEnabled(true);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre(top(*tree, 0)));
    ASSERT_EQ(connects.count(), 1);
    // The signal's second argument is the list of devices to connect. It holds the camera's own
    // record, not a copy, since the shared pointers compare equal.
    EXPECT_EQ(connects[0][1].value<QList<TySpDeviceInfo>>(), QList<TySpDeviceInfo>{camera});
    EXPECT_EQ(connects[0][2].toInt(), -1);

    top(*tree, 1)->setEnabled(true);
    // The index is taken before the click and still serves afterwards, because opening a row
    // changes no rows in the model.
    const QModelIndex nvr = viewIndex(*tree, top(*tree, 1));
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre(top(*tree, 1)));
    EXPECT_TRUE(tree->isExpanded(nvr));
    EXPECT_EQ(connects.count(), 1) << "a recorder only opens";
}

TEST_F(Clicks, theMenuOffersRenameForOneRowAndNothingOverADisabledRow)
{
    const QModelIndex gate = viewIndex(*tree, top(*tree, 0));
    // The row is selected as well, so it is its disabled state and not a missing selection that
    // holds back the menu.
    tree->selectionModel()->select(gate, QItemSelectionModel::ClearAndSelect);
    tree->showContextMenu(QPoint(), gate);
    EXPECT_TRUE(menus.isEmpty()) << "no menu over a disabled row";

    top(*tree, 0)->setEnabled(true);
    tree->showContextMenu(QPoint(), gate);
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(texts(menus[0]),
              (QStringList{"Device Connect", "Device Disconnect", "-", "Open device web page", "-", "Rename"}));
    top(*tree, 1)->setEnabled(true);
    // Select adds to the selection where ClearAndSelect would replace it, so two rows are selected
    // now. Renaming takes a single row, so "Rename" goes, together with the separator before it.
    tree->selectionModel()->select(viewIndex(*tree, top(*tree, 1)), QItemSelectionModel::Select);
    tree->showContextMenu(QPoint(), gate);
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(texts(menus[1]), (QStringList{"Device Connect", "Device Disconnect", "-", "Open device web page"}));
}

TEST_F(Clicks, theWebPageOpensAtTheSetupPortOfAHostAddressOnly)
{
    // An IPv6 address is put in brackets, so that its colons are not read as the start of a port,
    // and blanks around a host name are dropped. Text with an @ or a slash would become a user
    // name or a path in the URL, so nothing opens for it.
    const struct {
        const char *name;
        QString address;
        QString url;  // empty: nothing opens
    } cases[] = {
        {"an IPv4 address", "127.0.0.1", "http://127.0.0.1:8181"},
        {"an IPv6 literal", "::1", "http://[::1]:8181"},
        {"a host name", " cam.local ", "http://cam.local:8181"},
        {"a path and credentials", "evil@127.0.0.1/x", ""},
        {"nothing", "", ""},
    };
    // From here on the replaced popup triggers this entry as soon as a menu is shown.
    menuChoice = QStringLiteral("Open device web page");
    QStandardItem *row = top(*tree, 0);
    row->setEnabled(true);
    camera->SetSetupPort(8181);
    const QModelIndex gate = viewIndex(*tree, row);
    tree->selectionModel()->select(gate, QItemSelectionModel::ClearAndSelect);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that a page opened by an earlier case cannot pass for this
        // one.
        urls.clear();
        // The address changes after the tree was built and without a rebuild, so it has to be read
        // from the device when the page is opened.
        camera->SetAddress(c.address);
        tree->showContextMenu(QPoint(), gate);
        EXPECT_EQ(urls, c.url.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(c.url)});
    }
}

TEST_F(Clicks, theFilterExpandsAMatchingChannelsRowButNeverARecorder)
{
    // The spy is in place before the search, so that a row opened and closed again in between
    // would still be counted.
    QSignalSpy expanded(tree.get(), &QTreeView::expanded);
    tree->slotKeyboardSearch(QStringLiteral("ch2"));
    settle();
    // One row is left: the recorder stays because its channel "NVR ch2" matches, and Gate goes.
    // The recorder is kept closed all the same.
    EXPECT_EQ(tree->model()->rowCount(), 1);
    EXPECT_FALSE(tree->isExpanded(viewIndex(*tree, top(*tree, 1))));
    EXPECT_EQ(expanded.count(), 0);
}

TEST_F(Clicks, aToolTipEventSetsTheTipOfTheRowUnderThePointer)
{
    QStandardItem *row = top(*tree, 0);
    row->setEnabled(true);
    const QPoint at = centre(row);
    // Sent straight to the viewport, so the test need not wait for the pointer to rest there.
    QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(tree->viewport(), &help);
    EXPECT_TRUE(row->toolTip().contains(QStringLiteral("Gate<br>127.0.0.1"))) << row->toolTip().toStdString();
    row->setEnabled(false);
    // The same event is sent again after the state changed. The tip must be worked out anew each
    // time and not kept from the first event.
    QCoreApplication::sendEvent(tree->viewport(), &help);
    EXPECT_TRUE(row->toolTip().endsWith(QStringLiteral("<br>Disconnect</font>"))) << row->toolTip().toStdString();
}

// A rebuild (the one every Save of the setup makes) draws each row from its
// device's state at once: a connected camera's row takes a double click
// straight away, one still connecting takes none and says why in its tool
// tip, until its connection tells the row.
TEST_F(Clicks, aRebuiltRowStartsFromItsDevicesStateAndFollowsItsConnection)
{
    const TySpDeviceInfo connecting = addDevice(QStringLiteral("Yard"), 2);
    addStatus(camera, true);
    const TySpDevStatus yardStatus = addStatus(connecting, false);
    addStatus(recorder, true);
    // The channels are offline by their own status while the recorder is online. Their rows must
    // still come out enabled, so it is the recorder's state that decides.
    for (const TySpDeviceInfo &channel : recorder->GetChildren())
        addStatus(channel, false);
    // The statuses have to be in place before this call, since rows take their state while they
    // are built. It also replaces the rows made in SetUp, so the items are fetched after it.
    tree->rebuildTree();
    // Opening the recorder moves Yard's row down. Its centre is worked out later, at each click,
    // so the clicks still meet it.
    tree->expandAll();
    QStandardItem *gate = top(*tree, 0);
    QStandardItem *nvr = top(*tree, 1);
    QStandardItem *yard = top(*tree, 2);
    ASSERT_EQ(yard->text(), QStringLiteral("Yard"));
    EXPECT_TRUE(gate->isEnabled()) << "a connected camera greyed until the next status pass";
    EXPECT_TRUE(nvr->isEnabled());
    EXPECT_TRUE(nvr->child(0)->isEnabled()) << "a channel follows its connected recorder";
    EXPECT_FALSE(yard->isEnabled());

    QSignalSpy connects(tree.get(), &VkDeviceRowTreeView::signalDeviceItemConnect);
    // No row is enabled by hand in this test, so the click succeeds just because of the state the
    // rebuild gave the row.
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre(gate));
    ASSERT_EQ(connects.count(), 1) << "the double click on a connected camera's fresh row was lost";
    EXPECT_EQ(connects[0][1].value<QList<TySpDeviceInfo>>(), QList<TySpDeviceInfo>{camera});
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre(yard));
    EXPECT_EQ(connects.count(), 1) << "a row still connecting connects nothing";
    const QPoint at = centre(yard);
    QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(tree->viewport(), &help);
    EXPECT_TRUE(yard->toolTip().endsWith(QStringLiteral("<br>Disconnect</font>"))) << yard->toolTip().toStdString();

    // What the session does when the camera answers.
    yardStatus->SetOnline(true);
    // The status was changed without telling anyone. It is this signal that makes the row look at
    // it again, and settle() gives the row time to do so.
    emit connecting->signalUpdate();
    settle();
    EXPECT_TRUE(yard->isEnabled());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre(yard));
    ASSERT_EQ(connects.count(), 2);
    EXPECT_EQ(connects[1][1].value<QList<TySpDeviceInfo>>(), QList<TySpDeviceInfo>{connecting});
}

// Works without the hub fixture, so the test loads a skin itself and gives it both to the global
// hub and to the tree.
TEST(StorageRows, aFolderRowTakesSkinIcon14AndRowsAreTreeItems)
{
    GUI_SKIN::CSkinEntry *skin = loadSkin(0, 0);
    ASSERT_TRUE(skin && skin->isLoad());
    QGlobalConfig::instance()->setSkin(skin);
    VkDECFileTreeView tree(nullptr, skin);
    QStandardItem *root = tree.model()->invisibleRootItem();
    tree.addFileItem(root, {QStringLiteral("clips"), true, false});
    tree.addFileItem(root, {QStringLiteral("a.mp4"), false, true});
    // QIcon has no equality operator, so the cache keys are compared. Copies of one icon share a
    // key, and a newly loaded icon would have another even with the same picture.
    EXPECT_EQ(root->child(0)->icon().cacheKey(), skin->get_icon_image(14)->icon->cacheKey());
    EXPECT_TRUE(root->child(1)->icon().isNull());
    // Storage rows must be of the same class as the rows of the device trees, which a plain
    // QStandardItem would not satisfy.
    EXPECT_TRUE(dynamic_cast<QVkStandardItem *>(root->child(0)));
    EXPECT_EQ(root->child(1)->data(TreeRole::Kind).toInt(), ItemKind::StorageFile);
}

} // namespace
