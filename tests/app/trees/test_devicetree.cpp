// The device status tree view: rows kept once per device, the CSV lines
// (quoting fields that would split), emptying every model at logout, the
// keyed models, column weights, clicks that open and close a recorder,
// Escape, the full-screen context menu, and a view built without a skin.
#include "statustreefixture.h"

#include <trees/commontreeheaderview.h>
#include <trees/devicetreedelegate.h>
#include <trees/devicetreeview.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

using statustree::channelOf;
using statustree::Figures;
using statustree::record;
using statustree::setStatus;

// A fresh view is built for each test, while the configuration object it is wired to is one shared
// instance whose signals reach the view. Tests feed rows through the view's own methods and then
// check either the source model, through cell(), or the proxy the view displays, through shown().
// The two index kinds do not mix: geometry, expansion and selection need the proxy's indexes.
class DeviceTree : public statustree::SkinnedTest
{
protected:
    // Reads the text from the current source model. With child left at -1 the cell is in the
    // top-level row itself; otherwise child is the row number below it. There is no check for a
    // missing item, so tests assert the row counts first.
    QString cell(int row, int column, int child = -1) const
    {
        QStandardItem *first = view.currentModel()->item(row, 0);
        if (child < 0)
            return view.currentModel()->item(row, column)->text();
        // Channel rows hang below the item in column 0, whichever of their columns is wanted.
        return first->child(child, column)->text();
    }
    // The view's index of a top-level row's cell.
    QModelIndex shown(int row, int column = 1) const { return view.model()->index(row, column); }
    // Column widths and click positions are meaningful once the window is exposed. The ASSERT
    // leaves this helper alone and not the calling test.
    void show()
    {
        view.resize(1000, 400);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    QDeviceTreeView view{nullptr, false, &holder, QGlobalConfig::instance()};
};

// Status is stored before any row exists, so the texts come from looking it up while a row is
// written. The figures pass through formatting: "1080P" becomes "1920X1080", and the frame rate
// left unset becomes "-".
TEST_F(DeviceTree, ARecorderRowShowsItsRecordAndStatusAndItsChannelsBelow)
{
    const TySpDeviceInfo nvr = record(QStringLiteral("{nvr}"), QStringLiteral("Lobby NVR"));
    const TySpDeviceInfo ch1 = channelOf(nvr, 0, QStringLiteral("Door"));
    const TySpDeviceInfo ch2 = channelOf(nvr, 1, QStringLiteral("Gate"));
    Figures f;
    f.bitrate = 2048;
    f.resolution = QStringLiteral("1080P");
    f.codec = QStringLiteral("H264");
    f.record2 = true;
    setStatus(nvr, f);

    view.addDevice(nvr, 1);
    view.addChannel(nvr, ch1);
    view.addChannel(nvr, ch2);
    view.addChannel(nvr, ch1);  // already shown: rewritten, not added
    ASSERT_EQ(view.currentRowCount(), 1);
    ASSERT_EQ(view.currentModel()->item(0, 0)->rowCount(), 2);
    // Record, at index 8, is still "-" here although record2 is already set. A row's first writing
    // leaves that column open, and the rewrite further down fills it.
    const QStringList device = {"NR-16", "Lobby NVR", "127.0.0.1", "00:11:22:33:44:55", "2048",
                                "-",     "1920X1080", "H264",      "-",                 "2.1"};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(cell(0, c), device[c]) << c;
    EXPECT_EQ(cell(0, 1, 1), "Gate");
    // A channel has no version of its own, so the last column stays "-" even though its recorder
    // shows "2.1".
    EXPECT_EQ(cell(0, 9, 1), "-");
    // This channel was added twice, so its Record column has been filled in, with "No" for want of
    // a status.
    EXPECT_EQ(cell(0, 8, 0), "No");  // the rewritten channel has no status of its own

    view.addDevice(nvr, 1);  // again: the row is rewritten, now with its recording state
    EXPECT_EQ(view.currentRowCount(), 1);
    EXPECT_EQ(cell(0, 8), "Yes");
    // Column 3 also hands back the device record, so the role is not limited to the first column.
    EXPECT_EQ(view.currentModel()->item(0, 3)->data(QDeviceTreeView::kRecordRole)
                  .value<TySpDeviceInfo>(),
              nvr);
}

// The fallback row is filed under the channel and not under the recorder passed with it. That is
// why the recorder still counts as absent afterwards, while the row borrows the recorder's model
// text for column 0.
TEST_F(DeviceTree, AChannelWithoutItsDeviceGetsATopLevelDeviceRow)
{
    const TySpDeviceInfo nvr = record(QStringLiteral("{nvr}"), QStringLiteral("NVR"));
    const TySpDeviceInfo ch = channelOf(nvr, 0, QStringLiteral("Door"));
    view.addChannel(nvr, ch);
    ASSERT_EQ(view.currentRowCount(), 1);
    EXPECT_EQ(cell(0, 1), "Door");
    EXPECT_EQ(cell(0, 0), "NR-16");
    EXPECT_TRUE(view.containsDevice(ch));
    EXPECT_FALSE(view.containsDevice(nvr));
}

TEST_F(DeviceTree, CsvLinesAreTheTitlesThenEachDeviceWithItsChannels)
{
    // An empty model still yields the title line. Every line ends with a comma after its last
    // field and then the line break.
    EXPECT_EQ(view.getCsvLines(),
              QStringList{"Model,Name,Address,Mac,Bps,Fps,Resolution,Codec,Record,Ver,\n"});
    // The comma in this name would split the field, so the whole field is expected in quotes.
    const TySpDeviceInfo nvr = record(QStringLiteral("{nvr}"), QStringLiteral("Hall, east"));
    Figures f;
    f.bitrate = 4096;
    f.frameRate = 30;
    f.resolution = QStringLiteral("720P");
    f.codec = QStringLiteral("H265");
    f.record1 = true;
    setStatus(nvr, f);
    view.addDevice(nvr, 1);
    // Quotes inside a field are doubled and the field is then wrapped: A "cam" becomes "A
    // ""cam""". The name appears twice in the line because a channel row shows it in the Model
    // column as well.
    const TySpDeviceInfo a = channelOf(nvr, 0, QStringLiteral("A \"cam\""));
    a->SetMacAddress(QStringLiteral("00:11:22:33:44:66"));
    setStatus(a, f);
    view.addChannel(nvr, a);
    // Without a status this channel gets "-" from Bps onwards, but it still has an address and a
    // MAC.
    view.addChannel(nvr, channelOf(nvr, 1, QStringLiteral("B")));
    // Rewriting the recorder fills its Record column with "Yes" and must keep the channels already
    // below it. Both channels were written once, so theirs stays "-".
    view.addDevice(nvr, 1);
    EXPECT_EQ(view.getCsvLines(),
              (QStringList{
                  "Model,Name,Address,Mac,Bps,Fps,Resolution,Codec,Record,Ver,\n",
                  "NR-16,\"Hall, east\",127.0.0.1,00:11:22:33:44:55,4096,30,1280X720,H265,Yes,2.1,\n",
                  "\"A \"\"cam\"\"\",\"A \"\"cam\"\"\",127.0.0.1,00:11:22:33:44:66,4096,30,1280X720,"
                  "H265,-,-,\n",
                  "B,B,127.0.0.1,00:11:22:33:44:55,-,-,-,-,-,-,\n",
              }));
}

TEST_F(DeviceTree, LoggingOutEmptiesEveryModelAndLoggingInLeavesThem)
{
    // Adding a model also makes it the current one, so device B lands in "other". Switching back
    // before adding A leaves one row in each model.
    ASSERT_TRUE(view.addModel(QStringLiteral("other"), false));
    view.addDevice(record(QStringLiteral("{b}"), QStringLiteral("B")), 1);
    ASSERT_TRUE(view.setCurrentModel(QStringLiteral("dummy_model")));
    view.addDevice(record(QStringLiteral("{a}"), QStringLiteral("A")), 1);
    emit QGlobalConfig::instance()->ChangeLogginStatus(true);
    EXPECT_EQ(view.getModel(QStringLiteral("dummy_model"))->rowCount(), 1);
    EXPECT_EQ(view.getModel(QStringLiteral("other"))->rowCount(), 1);
    // The model that is not current must be emptied too, or its rows would reappear at the next
    // switch.
    emit QGlobalConfig::instance()->ChangeLogginStatus(false);
    EXPECT_EQ(view.getModel(QStringLiteral("dummy_model"))->rowCount(), 0);
    EXPECT_EQ(view.getModel(QStringLiteral("other"))->rowCount(), 0);
}

TEST_F(DeviceTree, ModelsAreKeptUnderTheirKeysAndARemovedOneGivesWayToItsNeighbour)
{
    EXPECT_EQ(view.currentKey(), "dummy_model");
    EXPECT_EQ(view.defaultModel(), nullptr);
    // A key that is already taken is refused, and the request to become the default is dropped
    // with it.
    EXPECT_FALSE(view.addModel(QStringLiteral("dummy_model"), true));
    EXPECT_EQ(view.defaultModel(), nullptr);
    ASSERT_TRUE(view.addModel(QStringLiteral("b"), true));
    ASSERT_TRUE(view.addModel(QStringLiteral("c"), false));
    EXPECT_EQ(view.currentKey(), "c");
    EXPECT_EQ(view.defaultModel(), view.getModel(QStringLiteral("b")));
    // False means that nothing changed: the key is either current already or unknown.
    EXPECT_FALSE(view.setCurrentModel(QStringLiteral("c")));
    EXPECT_FALSE(view.setCurrentModel(QStringLiteral("none")));
    ASSERT_TRUE(view.setCurrentModel(QStringLiteral("b")));
    EXPECT_EQ(view.proxy()->sourceModel(), view.getModel(QStringLiteral("b")));

    // Keys run b, c, dummy_model: c follows b.
    view.removeModel(QStringLiteral("b"));
    EXPECT_EQ(view.currentKey(), "c");
    // The removed model was also the default, and the neighbour that becomes current does not
    // inherit that role.
    EXPECT_EQ(view.defaultModel(), nullptr);
    EXPECT_EQ(view.proxy()->sourceModel(), view.currentModel());
    ASSERT_TRUE(view.setCurrentModel(QStringLiteral("dummy_model")));
    // The last entry gives way to the one before it.
    view.removeModel(QStringLiteral("dummy_model"));
    EXPECT_EQ(view.currentKey(), "c");
    view.removeModel(QStringLiteral("c"));
    EXPECT_EQ(view.currentModel(), nullptr);
    EXPECT_EQ(view.currentKey(), "");
    EXPECT_EQ(view.currentRowCount(), 0);
    // Without a model rows go nowhere and every device counts as shown.
    view.addDevice(record(QStringLiteral("{a}"), QStringLiteral("A")), 1);
    EXPECT_TRUE(view.containsDevice(record(QStringLiteral("{a}"), QStringLiteral("A"))));
    // With no model even the title line is missing, unlike the empty model, which still gives one.
    EXPECT_TRUE(view.getCsvLines().isEmpty());
    view.resize(600, 200);
    // Showing the view makes it lay out and paint with no source model behind the proxy.
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
}

TEST_F(DeviceTree, ColumnsShareTheWidthByTheirWeightsOncePerWidth)
{
    show();
    // The weights stand in the proportion 24:20:13:15:8:5:10:9:9:8, which adds up to 121, and each
    // share is rounded down. At 1000 pixels column 3 gets 1000 * 15 / 121 = 123.97, so 123. The
    // widths add up to 996, and the last 4 pixels stay unused.
    const int widths[] = {198, 165, 107, 123, 66, 41, 82, 74, 74, 66};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(view.columnWidth(c), widths[c]) << c;
    // The same width again leaves a hand-made width alone.
    view.setColumnWidth(1, 50);
    view.addDevice(record(QStringLiteral("{a}"), QStringLiteral("A")), 1);
    EXPECT_EQ(view.columnWidth(1), 50);
    // 1210 is ten times 121, so the shares come out whole: 24 gives 240 and 20 gives 200. The new
    // width also replaces the hand-made 50.
    view.resize(1210, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.columnWidth(0), 240);
    EXPECT_EQ(view.columnWidth(1), 200);
}

TEST_F(DeviceTree, ASingleClickOpensARecorderAndASecondClosesIt)
{
    const TySpDeviceInfo nvr = record(QStringLiteral("{nvr}"), QStringLiteral("NVR"));
    view.addDevice(nvr, 1);
    // The recorder needs a child row, since there is nothing to open without one.
    view.addChannel(nvr, channelOf(nvr, 0, QStringLiteral("Door")));
    view.addDevice(record(QStringLiteral("{cam}"), QStringLiteral("Cam"), ZELKOR_CAMERA), 1);
    show();
    // Expansion belongs to the index in column 0, whichever column is clicked.
    const QModelIndex row = shown(0, 0);
    // Each pass ends with the row closed, so the next column starts from the same state.
    for (int column : {1, 6}) {
        const QPoint at = view.visualRect(shown(0, column)).center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(view.isExpanded(row)) << column;
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        EXPECT_FALSE(view.isExpanded(row)) << column;
    }
    // The click picks the row.
    EXPECT_TRUE(view.selectionModel()->isRowSelected(0, QModelIndex()));
    // The spot a check box would take does nothing.
    const QStyleOptionViewItem option = [&] {
        // The delegate works out the spot from the cell's rectangle, so an option for column 2 is
        // built by hand. The row is closed at this point, and a click that got through would open
        // it.
        QStyleOptionViewItem o;
        o.initFrom(&view);
        o.rect = view.visualRect(shown(0, 2));
        return o;
    }();
    const QPoint hot = view.deviceDelegate()->hotRect(option).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, hot);
    EXPECT_FALSE(view.isExpanded(row));
}

TEST_F(DeviceTree, ReleasingEscapeClearsTheSelectionAndPressingItDoesNot)
{
    view.addDevice(record(QStringLiteral("{a}"), QStringLiteral("A")), 1);
    view.addDevice(record(QStringLiteral("{b}"), QStringLiteral("B")), 1);
    show();
    view.selectAll();
    ASSERT_EQ(view.selectionModel()->selectedRows().size(), 2);
    // Both events are sent straight to the view and handled before sendEvent returns, so neither
    // keyboard focus nor waiting plays a part.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    EXPECT_EQ(view.selectionModel()->selectedRows().size(), 2);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &release);
    EXPECT_TRUE(view.selectionModel()->selectedRows().isEmpty());
}

TEST_F(DeviceTree, OnlyFullScreenModeOffersCloseFullscreen)
{
    show();
    QStringList offered;
    bool popped = false;
    auto rightClick = [&] {
        offered.clear();
        popped = false;
        // The menu runs its own loop: read it from there and close it.
        QTimer::singleShot(50, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                popped = true;
                for (QAction *a : menu->actions())
                    offered << a->text();
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), view.mapToGlobal(QPoint(10, 10)));
        QCoreApplication::sendEvent(view.viewport(), &event);
        // If no menu opened, the timer is still pending. Waiting past its 50 ms lets it find no
        // popup, and keeps it from firing later, when the variables it refers to may be gone.
        QTest::qWait(100);
    };
    rightClick();
    EXPECT_FALSE(popped);
    EXPECT_TRUE(view.contextMenuActions().isEmpty());

    view.setFullScreenMode(true);
    rightClick();
    EXPECT_TRUE(popped);
    EXPECT_EQ(offered, QStringList{"Close Fullscreen"});
    ASSERT_EQ(view.contextMenuActions().size(), 1);
    // The spy starts after the menu has closed, so it counts just the direct trigger below.
    QSignalSpy closed(&view, &QDeviceTreeView::signalCloseFullScreen);
    view.contextMenuActions()[0]->trigger();
    EXPECT_EQ(closed.count(), 1);
}

// A parent that offers the delegate's slot.
class CheckListener : public QWidget
{
    Q_OBJECT
public:
    QList<QPair<int, bool>> heard;
public slots:
    // Being declared as a slot makes this method visible to Qt's meta-object system. Q_OBJECT
    // inside a .cpp file is also why the .moc file is included at the end.
    void slotCheckClicked(int row, bool on) { heard << qMakePair(row, on); }
};

TEST_F(DeviceTree, TheDelegateTalksOnlyToAParentThatHasTheSlot)
{
    QStringList warnings;
    // A message handler is a plain function pointer, so its lambda cannot capture anything and
    // reaches the list through this static pointer.
    static QStringList *sink = nullptr;
    sink = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type != QtDebugMsg && sink)
                *sink << text;
        });
    // Each parent is declared before its view. The view is then destroyed first and leaves its
    // parent, which would otherwise try to delete an object on the stack.
    QWidget plain;
    QDeviceTreeView quiet(&plain, false, &holder, QGlobalConfig::instance());
    CheckListener listener;
    QDeviceTreeView heard(&listener, false, &holder, QGlobalConfig::instance());
    // The old handler returns before the checks, and the pointer is cleared so that it does not
    // outlive the local list.
    qInstallMessageHandler(previous);
    sink = nullptr;
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    emit heard.deviceDelegate()->signalCheckClicked(3, true);
    EXPECT_EQ(listener.heard, (QList<QPair<int, bool>>{{3, true}}));
}

TEST(DeviceTreeWithoutSkin, TheViewKeepsItsPartsAndLacksOnlyTheLook)
{
    // This holder has had no skin loaded into it, in contrast to the fixture's.
    UI::CSkinHolder none;
    QDeviceTreeView view(nullptr, false, &none, QGlobalConfig::instance());
    EXPECT_TRUE(view.treeHeader());
    EXPECT_EQ(view.header(), view.treeHeader());
    EXPECT_EQ(view.itemDelegate(), view.deviceDelegate());
    EXPECT_EQ(view.model(), view.proxy());
    EXPECT_TRUE(view.hasModel(QStringLiteral("dummy_model")));
    view.addDevice(record(QStringLiteral("{a}"), QStringLiteral("A")), 1);
    EXPECT_EQ(view.currentRowCount(), 1);
    EXPECT_EQ(view.treeHeader()->labels(), QDeviceTreeView::columnTitles());
    view.resize(1000, 300);
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The same 198 as with a skin: column weights do not depend on it.
    EXPECT_EQ(view.columnWidth(0), 198);
    emit QGlobalConfig::instance()->ChangeLogginStatus(false);
    EXPECT_EQ(view.currentRowCount(), 0);
}

} // namespace

#include "test_devicetree.moc"
