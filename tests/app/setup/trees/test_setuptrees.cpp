// The setup trees over the real hub and the real skin: the device tree's
// menu, models, rows, filter and painting; the device group tree and the
// user group tree with their numbering and searches. Every record is
// stored through the hub and read back by a second hub, as start-up does.
#include "hubfixture.h"
#include "../setupfixture.h"

#include <setup/trees/qcmnsetuptreeheaderview.h>
#include <setup/trees/qgrouptreeview.h>
#include <setup/trees/qsetupdevicetreeitemdelegate.h>
#include <setup/trees/qsetupdevicetreelistmodel.h>
#include <setup/trees/qsetupdevicetreeview.h>
#include <setup/users/qusergrouptreeview.h>
#include <widgets/panelseams.h>
#include <widgets/vkmenu.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <map>
#include <memory>

namespace {

using ORVALITEV2::PanelMenuEntry;

// Both roles are read straight from the cells below. In kCheck, 2 means checked and 0 unchecked,
// the values of Qt::Checked and Qt::Unchecked; kDevice holds the shared pointer to the record, so
// comparing it compares identity and not contents.
constexpr int kCheck = QSetupDeviceTreeListModel::kCheckRole;
constexpr int kDevice = QSetupDeviceTreeListModel::kDeviceRole;

// Records go in through the inherited hub and come back through loaded(), which also becomes the
// config of the shared SetupContext. Views are built over those loaded records with the container
// as their owner. Tests keep their views as locals, so these are gone before TearDown takes the
// menu hook away and puts the context back.
class SetupTrees : public HubTest
{
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        REQUIRE_SKIN();
        QGlobalConfig::instance()->setSkin(realskin::skin());
        UI::setCurrentSkin(realskin::skin());
        container.setSkin(realskin::skin());
        // The copy has to be taken before the assignments below. They point the process-wide
        // context at members of this fixture, and TearDown needs the earlier values so that no
        // pointer to a destroyed fixture stays behind.
        m_savedContext = *SetupContext::instance();
        SetupContext *context = SetupContext::instance();
        context->owner = &container;
        context->skin = realskin::skin();
        context->config = &hub;
        ORVALITEV2::PanelSeams hooks;
        // Stands in for showing the menu, so no test waits for a user. The entries are noted while
        // the menu still exists, then the choice is made: without a chooser the result is null, as
        // when a menu is dismissed.
        hooks.execMenu = [this](QMenu *menu, const QPoint &) -> QAction * {
            menus.append(ORVALITEV2::menuEntries(menu));
            return choose ? choose(menu) : nullptr;
        };
        m_seams = std::make_unique<ORVALITEV2::PanelSeams::Scope>(hooks);
    }
    void TearDown() override
    {
        // The hook captured this fixture, so its scope ends here, while menus and choose still
        // exist.
        m_seams.reset();
        *SetupContext::instance() = m_savedContext;
    }

    // Stores one device through the hub; the table numbers it.
    TySpDeviceInfo store(int type, const QString &name, qint64 parentIndex = 0, int channel = 0)
    {
        // A parentIndex of 0 means no parent. The record is handed to the hub as a shared pointer,
        // and callers read its index from the same object after addDevice has numbered it.
        TySpDeviceInfo d(new DEVICE_INFO);
        d->SetDeviceType(type);
        d->SetDeviceName(name);
        d->SetParentDeviceIndex(parentIndex);
        d->SetDeviceChannel(channel);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so work
        // only in void functions. A failed store is reported with the device's name and the test
        // goes on.
        EXPECT_TRUE(hub.addDevice(d, true, false)) << name.toStdString();
        return d;
    }
    // The recorder has to be stored first, since its channels need the index it gets as their
    // parent. With 16 channels, "Store NVR" gives 17 records: the recorder, then "Store NVR ch1"
    // on channel 0 up to "Store NVR ch16" on channel 15. A channelType of -1 derives the type from
    // the recorder's; the decoder passes its monitor type instead.
    TySpDeviceInfo storeRecorder(int type, const QString &name, int channels, int channelType = -1)
    {
        TySpDeviceInfo r = store(type, name);
        for (int c = 0; c < channels; ++c)
            store(channelType < 0 ? DeviceTypes::ChannelTypeOf(type) : channelType,
                  QStringLiteral("%1 ch%2").arg(name).arg(c + 1), r->GetDeviceIndex(), c);
        return r;
    }
    // A second hub over the same file, loaded as the program starts.
    QGlobalConfig &loaded()
    {
        // Loading happens once, on the first call. A test therefore has to store its records
        // before it first calls loaded() or load(); what it adds to the hub later is not picked up
        // here.
        if (!m_loaded) {
            m_loaded = std::make_unique<QGlobalConfig>();
            m_loaded->setConfigDatabase(db.get());
            m_loaded->loadDevices();
            m_loaded->loadDeviceGroups();
            m_loaded->loadUserGroups();
            // From here on, code that asks the context for its config gets the same loaded records
            // that the views hold, not the objects of the hub that stored them.
            SetupContext::instance()->config = m_loaded.get();
        }
        return *m_loaded;
    }
    // Gives the loaded twin of a stored record, matched by index. It is a different object, and
    // the expectations compare pointers, so tests have to use the twin and not what store()
    // returned.
    TySpDeviceInfo load(const TySpDeviceInfo &stored)
    {
        const TySpDeviceInfo d = loaded().getDeviceInfoByIndex(int(stored->GetDeviceIndex()));
        EXPECT_TRUE(d) << stored->GetDeviceName().toStdString();
        return d;
    }

    // The devices of the Devices page's usual fill, as loaded.
    struct Devices {
        TySpDeviceInfo camera, bare, ptz, nvr, idis, x4, decoder;
    };
    // Stores the whole set before loading a record, because the first load() reads the database
    // once and for the rest of the test. The result holds loaded records; the stored ones in s are
    // needed just for their indexes.
    Devices storeDevices()
    {
        Devices s;
        s.camera = store(ZELKOR_CAMERA, QStringLiteral("Lobby Cam"));
        s.camera->SetModelName(QStringLiteral("IPC-A100"));
        s.camera->SetAddress(QStringLiteral("192.168.10.21"));
        s.camera->SetMacAddress(QStringLiteral("00:1A:2B:00:00:01"));
        s.camera->SetFirmware(QStringLiteral("2.4.1"));
        // store() has already written the record, so the fields set since then reach the database
        // only through this second write. The same goes for the PTZ camera below.
        EXPECT_TRUE(hub.modifyDevice(s.camera, true));
        s.bare = store(ONVIF_CAMERA, QStringLiteral("Parking"));
        s.ptz = store(ZELKOR_CAMERA, QStringLiteral("Gate"));
        s.ptz->SetConfigOptions(QStringLiteral("PTZ"));
        s.ptz->SetModelName(QStringLiteral("PTZ-9"));
        EXPECT_TRUE(hub.modifyDevice(s.ptz, true));
        s.nvr = storeRecorder(NVR, QStringLiteral("Store NVR"), 16);
        s.idis = storeRecorder(IDIS, QStringLiteral("Yard DVR"), 1);
        s.x4 = storeRecorder(X4_RECODER, QStringLiteral("Dock DVR"), 1);
        s.decoder = storeRecorder(VK_DEVICE_ZELKOR_SDK_DECODER, QStringLiteral("Wall"), 2,
                                  VK_DEVICE_ZELKOR_SDK_MONITOR);
        Devices l;
        l.camera = load(s.camera);
        l.bare = load(s.bare);
        l.ptz = load(s.ptz);
        l.nvr = load(s.nvr);
        l.idis = load(s.idis);
        l.x4 = load(s.x4);
        l.decoder = load(s.decoder);
        return l;
    }

    // Rows as the Devices page adds them: the device, then its channels.
    static void addTo(QSetupDeviceTreeView &view, const TySpDeviceInfo &device, int status = 0)
    {
        // The device's row comes first so that its channels find a parent row to go under. Both
        // calls act on the view's current model, so which model is shown decides where the rows
        // land.
        view.addDevice(device, status);
        for (const TySpDeviceInfo &channel : device->GetChildren())
            view.addDeviceItem(device, channel);
    }

    // The proxy index of a device's row in the view.
    static QModelIndex rowOf(const QSetupDeviceTreeView &view, const TySpDeviceInfo &device)
    {
        // Goes from the record to its item in the current source model, then through the proxy,
        // since the view and its selection model work with proxy indexes. Column 0 is taken
        // because child rows and the check state hang there. The result is invalid when the device
        // has no row or the search hides it.
        QStandardItem *item = view.getModel()->findItem(device);
        if (!item)
            return {};
        const QModelIndex source = item->index();
        return view.proxyModel()->mapFromSource(source.sibling(source.row(), 0));
    }

    // Right click at the first row; the entries of the menu, if one showed.
    QList<PanelMenuEntry> rightClick(QSetupDeviceTreeView &view)
    {
        // Clearing first makes the returned entries those of this click. An empty result can mean
        // that no menu showed or that it had no entries, so callers that care look at menus
        // themselves. The event is sent and not posted: the menu has been recorded by the time
        // sendEvent returns.
        menus.clear();
        const QPoint at(5, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &event);
        return menus.isEmpty() ? QList<PanelMenuEntry>() : menus.last();
    }

    // The owner handed to the views and to the SetupContext. As a member it outlives the views,
    // which are locals of the tests.
    SetupTestContainer container;
    // One inner list for each menu shown since the last clear, in the order they showed.
    QList<QList<PanelMenuEntry>> menus;
    // Picks an action from the live menu. While it is empty, menus are recorded and nothing is
    // chosen. A test that sets it to a lambda over its own locals has to reset it before those
    // locals go.
    std::function<QAction *(QMenu *)> choose;

private:
    // The context as it was before SetUp changed it; a copy by value, so later changes to the
    // shared object do not reach it.
    SetupContext m_savedContext;
    std::unique_ptr<ORVALITEV2::PanelSeams::Scope> m_seams;
    // Created by the first loaded() call and kept until the fixture goes, since the context's
    // config points to it from then on.
    std::unique_ptr<QGlobalConfig> m_loaded;
};

// Enabled entries of a device menu by their texts, submenu as "Maintenance".
QStringList enabledEntries(const QList<PanelMenuEntry> &entries)
{
    QStringList out;
    for (const PanelMenuEntry &e : entries)
        if (!e.separator && e.enabled)
            out << e.text;
    return out;
}

} // namespace

// Drives the menu through a table of checked and selected rows, then through real picks, and ends
// with the modes that have no menu and one that counts as mode 0.
TEST_F(SetupTrees, TheMenuFollowsWhatIsCheckedOrSelected)
{
    const Devices d = storeDevices();
    QSetupDeviceTreeView view(nullptr, 0, &container);
    ASSERT_TRUE(view.addModel(QStringLiteral("all"), true));
    for (const TySpDeviceInfo &device : {d.camera, d.nvr, d.idis, d.x4, d.decoder})
        addTo(view, device);
    // The recorder's first channel as a proxy index. A plain QModelIndex holds only while the rows
    // stay put, so the five devices are added before it is taken, and the cases change just check
    // states and selection.
    const QModelIndex channel = view.proxyModel()->index(0, 0, rowOf(view, d.nvr));
    ASSERT_TRUE(view.getDevice(channel));

    // The entries in menu order; QStringList comparison makes the order part of the expectation.
    // The view in mode 9 at the end of the test is held to the same list.
    const QStringList all{"Modify Device", "Delete Device", "Check Device", "Maintenance",
                          "Quick View",    "F/W Upgrade",   "Open device web page"};
    struct Case {
        const char *name;
        QList<TySpDeviceInfo> checked;
        bool selectChannel;
        QStringList enabled;  // empty: no menu
    };
    // Read against the full list, a single recorder loses "Quick View", and those of type 11 and
    // 13 lose "F/W Upgrade" as well. Several devices lose what makes sense for one only: "Modify
    // Device", "Quick View" and the web page. "F/W Upgrade" stays there although the type 13
    // recorder is among the three.
    const Case cases[] = {
        {"one recorder", {d.nvr}, false,
         {"Modify Device", "Delete Device", "Check Device", "Maintenance", "F/W Upgrade", "Open device web page"}},
        {"a recorder of type 11", {d.idis}, false,
         {"Modify Device", "Delete Device", "Check Device", "Maintenance", "Open device web page"}},
        {"a recorder of type 13", {d.x4}, false,
         {"Modify Device", "Delete Device", "Check Device", "Maintenance", "Open device web page"}},
        {"a decoder counts as a recorder", {d.decoder}, false,
         {"Modify Device", "Delete Device", "Check Device", "Maintenance", "F/W Upgrade", "Open device web page"}},
        {"any other device", {d.camera}, false, all},
        {"three devices, whatever is selected", {d.camera, d.nvr, d.x4}, true,
         {"Delete Device", "Check Device", "Maintenance", "F/W Upgrade"}},
        {"nothing checked, one channel row selected", {}, true, {"Quick View"}},
        {"nothing checked, nothing selected", {}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each device is set to true or false explicitly, so no check mark from the case before
        // carries over.
        for (const TySpDeviceInfo &device : {d.camera, d.nvr, d.idis, d.x4, d.decoder})
            view.getModel()->setDeviceCheckState(device, c.checked.contains(device));
        // The right click is a bare context menu event with no mouse press, and so selects nothing
        // by itself. That is why the last case can expect no menu although the click lands on the
        // first row.
        view.clearSelection();
        if (c.selectChannel)
            view.selectionModel()->select(channel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        const QList<PanelMenuEntry> entries = rightClick(view);
        // Tells a missing menu from one whose entries are all disabled, which the comparison of
        // the enabled entries alone could not.
        EXPECT_EQ(menus.isEmpty(), c.enabled.isEmpty());
        EXPECT_EQ(enabledEntries(entries), c.enabled);
    }

    // A right click on one device while others are checked: the checked ones.
    view.getModel()->setDeviceCheckState(d.camera, true);
    view.getModel()->setDeviceCheckState(d.x4, true);
    // The recorder is selected but not checked, while the camera and the type 13 recorder are
    // checked. The picks below have to act on those two and leave the selected one out.
    view.selectionModel()->select(rowOf(view, d.nvr), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QSignalSpy popup(&view, &QSetupDeviceTreeView::signalPopupMenu);
    // Each text is chosen through the hook, and the first argument of signalPopupMenu is compared
    // with the number beside it: 1 for "Delete Device", 12 for "Restart", 13 for "Default".
    for (const auto &pick : std::map<QString, int>{{"Delete Device", 1}, {"Restart", 12}, {"Default", 13}}) {
        // Runs inside the menu hook, while the menu and its actions exist. The found entry points
        // into the local list, so just its action is handed back. A text that is not found gives
        // null, which counts as choosing nothing and makes the signal check below fail.
        choose = [&](QMenu *menu) {
            const QList<PanelMenuEntry> entries = ORVALITEV2::menuEntries(menu);
            const PanelMenuEntry *e = ORVALITEV2::findMenuEntry(entries, pick.first);
            return e ? e->action : nullptr;
        };
        EXPECT_FALSE(enabledEntries(rightClick(view)).contains("Modify Device")) << "two devices";
        ASSERT_FALSE(popup.isEmpty());
        // Taking the signal off the spy keeps it from satisfying the emptiness check of the next
        // pick.
        EXPECT_EQ(popup.takeLast()[0].toInt(), pick.second) << pick.first.toStdString();
    }
    // The chooser refers to the loop's map, which is gone.
    choose = nullptr;
    QList<TySpDeviceInfo> acted;
    // The indexes returned for checked rows belong to the source model, whereas rowOf and the view
    // use proxy indexes; getDevice accepts both kinds.
    for (const QModelIndex &index : view.getCheckedDevices(false, true))
        acted << view.getDevice(index);
    EXPECT_EQ(acted, (QList<TySpDeviceInfo>{d.camera, d.x4}));
    EXPECT_EQ(view.getCurrentDevice(), d.x4) << "the later one in row order";

    // The pickers have no menu at all.
    for (int mode = 2; mode <= 6; ++mode) {
        // No addModel is needed: a new view already shows its "dummy_model", and addTo fills that
        // one.
        QSetupDeviceTreeView picker(nullptr, mode, &container);
        addTo(picker, d.camera);
        picker.selectionModel()->select(picker.proxyModel()->index(0, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // A current device has to be there, or the missing menu would prove nothing about the
        // mode.
        ASSERT_TRUE(picker.getCurrentDevice()) << mode;
        EXPECT_EQ(picker.contextMenu(), nullptr) << mode;
        menus.clear();
        rightClick(picker);
        EXPECT_TRUE(menus.isEmpty()) << mode;
    }

    // A mode above 6 is the Devices page's mode in every respect.
    QSetupDeviceTreeView wide(nullptr, 9, &container);
    addTo(wide, d.camera);
    // Columns, cell texts, device lookup, painter and menu are each compared with what mode 0
    // gives, so that a part which treats the mode number differently shows up.
    ASSERT_EQ(wide.getModel()->columnCount(), 5);
    EXPECT_EQ(wide.getModel()->item(0, 3)->text(), QStringLiteral("00:1A:2B:00:00:01"));
    EXPECT_EQ(wide.getDevice(wide.proxyModel()->index(0, 0)), d.camera);
    EXPECT_EQ(wide.rowPainter()->columnKinds().size(), 5);
    wide.getModel()->setDeviceCheckState(d.camera, true);
    EXPECT_EQ(enabledEntries(rightClick(wide)), all);
}

TEST_F(SetupTrees, ModelsAreRegisteredByNameAndShownOneAtATime)
{
    const Devices d = storeDevices();
    QSetupDeviceTreeView view(nullptr, 0, &container);
    EXPECT_EQ(view.modelNames(), QStringList{"dummy_model"});
    // The model made by the constructor is not a main model. That role comes from passing true to
    // addModel.
    EXPECT_EQ(view.getMainModel(), nullptr);
    ASSERT_TRUE(view.addModel(QStringLiteral("g1"), true));
    QSetupDeviceTreeListModel *g1 = view.getModel();
    addTo(view, d.camera);
    // A name that is already taken is refused, and the refusal changes nothing: g1 stays current
    // and keeps its row.
    EXPECT_FALSE(view.addModel(QStringLiteral("g1"), false)) << "a known name";
    EXPECT_EQ(view.getModel(), g1);
    EXPECT_EQ(g1->rowCount(), 1);

    ASSERT_TRUE(view.addModel(QStringLiteral("g2"), false));
    // addModel makes the new model the current one, so getModel gives it and the rows added next
    // go there. The main model is still g1, as false was passed.
    QSetupDeviceTreeListModel *g2 = view.getModel();
    addTo(view, d.nvr);
    addTo(view, d.camera);
    EXPECT_EQ(g2->columnCount(), 5);
    EXPECT_EQ(g2->headerData(3, Qt::Horizontal).toString(), QStringLiteral("MAC"));

    // Checked rows of the model to be shown are cleared once the queued
    // select-all signal arrives.
    g2->setDeviceCheckState(d.nvr, true);
    g2->setDeviceCheckState(d.camera, true);
    ASSERT_TRUE(view.setCurrentModel(QStringLiteral("g1")));
    // The header's box reaches the rows through a queued connection, so the model changes only
    // when events are processed.
    view.treeHeader()->setSelectAllChecked(true);
    QCoreApplication::processEvents();
    ASSERT_EQ(g1->getCheckedIndexes(false).size(), 1) << "the header's box checks the shown model";
    QSignalSpy boxes(view.treeHeader(), &QCmnHeaderView::signalSelectAllCheckBox);
    // Switching clears the header's box, which emits its signal at once, so the spy already counts
    // one. The slot is still waiting in the queue and g2 keeps both check marks until
    // processEvents. By then g2 is the shown model, so it is the one cleared and g1 keeps its
    // checked row.
    EXPECT_TRUE(view.setCurrentModel(QStringLiteral("g2")));
    EXPECT_FALSE(view.treeHeader()->selectAllChecked());
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(g2->getCheckedIndexes(false).size(), 2) << "queued: not yet";
    QCoreApplication::processEvents();
    EXPECT_TRUE(g2->getCheckedIndexes(false).isEmpty());
    EXPECT_EQ(g1->getCheckedIndexes(false).size(), 1) << "the model left keeps its rows";
    EXPECT_EQ(view.proxyModel()->sourceModel(), g2);
    EXPECT_EQ(view.proxyModel()->rowCount(), 2);
    // False covers both "nothing to do" and "no such name"; a caller can't tell the two apart by
    // the result.
    EXPECT_FALSE(view.setCurrentModel(QStringLiteral("g2"))) << "already shown";
    EXPECT_FALSE(view.setCurrentModel(QStringLiteral("nope")));

    // Removing binds the header to the next name, or the one before the last.
    ASSERT_TRUE(view.addModel(QStringLiteral("g3"), false));
    // The names are now dummy_model, g1, g2, g3. Removing g2 binds the header to g3, which follows
    // it; removing g3, the last name, binds it to g1.
    QSetupDeviceTreeListModel *g3 = view.getModel();
    ASSERT_TRUE(view.removeModel(QStringLiteral("g2")));
    EXPECT_EQ(view.treeHeader()->model(), g3);
    ASSERT_TRUE(view.removeModel(QStringLiteral("g3")));
    EXPECT_EQ(view.treeHeader()->model(), g1);
    EXPECT_FALSE(view.removeModel(QStringLiteral("g3")));
    EXPECT_EQ(view.modelNames(), (QStringList{"dummy_model", "g1"}));
    // The header's binding and the current model are separate: after g3 goes the header shows g1,
    // yet no model is current. addDevice then does nothing until setCurrentModel names one.
    EXPECT_EQ(view.getModel(), nullptr) << "the current one went";
    view.addDevice(d.bare, 0);
    EXPECT_EQ(g1->rowCount(), 1) << "no current model: nothing added";
    ASSERT_TRUE(view.setCurrentModel(QStringLiteral("g1")));
    EXPECT_EQ(view.getMainModel(), g1);

    QList<TySpDeviceInfo> none;
    // An unknown name still gives true and leaves the list empty, unlike getDeviceList, which
    // gives false without a main model. Callers have to look at the list.
    EXPECT_TRUE(view.getModelDeviceList(QStringLiteral("unknown"), none));
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(SetupTrees, CheckedRowsWinOverTheSelection)
{
    const Devices d = storeDevices();
    QSetupDeviceTreeView view(nullptr, 0, &container);
    ASSERT_TRUE(view.addModel(QStringLiteral("all"), true));
    addTo(view, d.camera);
    view.addDevice(d.nvr, 0);
    // Only the first two of the 16 channels get rows, which keeps the expected lists short.
    const QList<TySpDeviceInfo> channels = d.nvr->GetChildren();
    view.addDeviceItem(d.nvr, channels[0]);
    view.addDeviceItem(d.nvr, channels[1]);
    QSetupDeviceTreeListModel *model = view.getModel();
    // Source model indexes, since getCheckedDevices returns those for checked rows.
    const QModelIndex recorder = model->findItem(d.nvr)->index();
    const QModelIndex camera = model->findItem(d.camera)->index();
    const QModelIndex ch1 = model->index(0, 0, recorder), ch2 = model->index(1, 0, recorder);
    EXPECT_EQ(ch1.data(kCheck).toInt(), 2) << "channel rows start checked";
    EXPECT_EQ(recorder.data(kCheck).toInt(), 0) << "device rows start unchecked";

    view.selectionModel()->select(rowOf(view, d.camera), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The first argument lets channel rows in, the second allows the selection to stand in when
    // nothing is checked.
    EXPECT_TRUE(view.getCheckedDevices(false, false).isEmpty()) << "the selection only when asked";
    const QModelIndexList selected = view.getCheckedDevices(false, true);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(view.getDevice(selected[0]), d.camera);
    // The camera is still selected, but with channels let in, the two channel rows count as
    // checked from the start. The selection is a fallback only, so it is not used here.
    EXPECT_EQ(view.getCheckedDevices(true, true), (QModelIndexList{ch1, ch2}));

    model->setDeviceCheckState(d.nvr, true);
    EXPECT_EQ(view.getCheckedDevices(false, true), QModelIndexList{recorder});
    EXPECT_EQ(view.getCheckedDevices(true, true), (QModelIndexList{recorder, ch1, ch2}));
    model->setDeviceCheckState(d.camera, true);
    // The recorder was checked first, yet the camera comes first: the list follows the rows, not
    // the order of checking. getCurrentDevice then takes the last of them, the recorder.
    EXPECT_EQ(view.getCheckedDevices(false, true), (QModelIndexList{camera, recorder}));
    EXPECT_EQ(view.getCurrentDevice(), d.nvr);
}

TEST_F(SetupTrees, TheDeviceListHoldsTheMainModelsDevicesWithTheirChannels)
{
    const Devices d = storeDevices();
    QSetupDeviceTreeView view(nullptr, 0, &container);
    QList<TySpDeviceInfo> out;
    EXPECT_FALSE(view.getDeviceList(out)) << "no main model yet";
    ASSERT_TRUE(view.addModel(QStringLiteral("all"), true));
    for (const TySpDeviceInfo &device : {d.camera, d.nvr, d.decoder})
        addTo(view, device);
    DEVICE_STREAM_ENTRY stream;
    stream.streamId = 0;
    stream.channelId = 1;
    // Puts a child row without a device record under the camera, to show that the device list
    // passes it over.
    view.addStream(d.camera, stream);
    ASSERT_TRUE(view.addModel(QStringLiteral("group"), false));
    // Goes to "group", the current model. addMainDevice below reaches "all" although that one is
    // not shown.
    addTo(view, d.idis);
    view.addMainDevice(d.ptz, 0);
    // The camera already has a row in the main model, so this must not list it twice.
    view.addMainDevice(d.camera, 0);

    ASSERT_TRUE(view.getDeviceList(out));
    QList<TySpDeviceInfo> expected{d.camera};
    expected << d.nvr << d.nvr->GetChildren() << d.decoder << d.decoder->GetChildren() << d.ptz;
    // One camera, the recorder with 16 channels, the decoder with 2 monitors and the PTZ camera: 1
    // + 17 + 3 + 1 = 22.
    ASSERT_EQ(out.size(), 1 + 17 + 3 + 1);
    EXPECT_EQ(out, expected) << "each recorder's channels right after it, no stream rows";
    QList<TySpDeviceInfo> group;
    ASSERT_TRUE(view.getModelDeviceList(QStringLiteral("group"), group));
    EXPECT_EQ(group, (QList<TySpDeviceInfo>{d.idis, d.idis->GetChildren()[0]}));
}

TEST_F(SetupTrees, UpdatesReachTheCurrentModelOrEveryModel)
{
    const Devices d = storeDevices();
    QSetupDeviceTreeView view(nullptr, 0, &container);
    ASSERT_TRUE(view.addModel(QStringLiteral("a"), true));
    addTo(view, d.camera);
    ASSERT_TRUE(view.addModel(QStringLiteral("b"), false));
    addTo(view, d.camera);
    QSetupDeviceTreeListModel *a = view.findModel(QStringLiteral("a"));
    QSetupDeviceTreeListModel *b = view.findModel(QStringLiteral("b"));
    auto cell = [&](QSetupDeviceTreeListModel *m, int column) { return m->item(0, column)->text(); };

    // Both models refer to this one record, but their cells hold texts of their own. A renamed
    // device therefore keeps its old name on screen until the model is updated, which is what
    // tells updateDevice from updateDeviceAll here.
    d.camera->SetDeviceName(QStringLiteral("Front Door"));
    d.camera->SetAddress(QString());
    EXPECT_TRUE(view.updateDevice(d.camera));
    EXPECT_EQ(cell(b, 1), QStringLiteral("Front Door"));
    EXPECT_EQ(cell(b, 2), QStringLiteral("-"));
    EXPECT_EQ(cell(a, 1), QStringLiteral("Lobby Cam")) << "only the current model";
    EXPECT_TRUE(view.updateDeviceAll(d.camera));
    EXPECT_EQ(cell(a, 1), QStringLiteral("Front Door"));
    // 0x84 is Qt::AlignVCenter (0x80) with Qt::AlignHCenter (0x04). An address that is set is left
    // aligned, 0x81, so the update has to change the alignment along with the text.
    EXPECT_EQ(a->item(0, 2)->data(Qt::TextAlignmentRole).toInt(), 0x84);
    EXPECT_FALSE(view.updateDevice(TySpDeviceInfo()));

    EXPECT_TRUE(view.setDeviceStatusAll(d.camera, 2));
    EXPECT_EQ(a->item(0, 0)->data(QSetupDeviceTreeListModel::kStatusRole).toInt(), 2);
    EXPECT_EQ(b->item(0, 0)->data(QSetupDeviceTreeListModel::kStatusRole).toInt(), 2);
    view.removeDeviceAll(d.camera);
    // Row counts can't be negative, so a sum of 0 means that both models lost the row.
    EXPECT_EQ(a->rowCount() + b->rowCount(), 0);
}

TEST_F(SetupTrees, RowsAreFoundUntilTheyGoByWhateverRoute)
{
    const Devices d = storeDevices();
    // value(3) gives a null pointer instead of asserting when there are fewer channels, and the
    // next line then ends the test cleanly.
    const TySpDeviceInfo channel = d.nvr->GetChildren().value(3);
    ASSERT_TRUE(channel);
    // Looks the row up at the moment of removal, in the model of the route being tried.
    auto rowOfNvr = [&](QSetupDeviceTreeListModel *m) { return m->findItem(d.nvr)->row(); };
    // Every route takes the channel's row; what else stays is in the flags.
    const struct {
        const char *name;
        // The ways differ in who does the work. takeRow hands the items to the caller, who has to
        // delete them; the call qualified with QStandardItemModel bypasses the subclass's own
        // clear(). Replacing the first cell deletes the old item with its children, so the channel
        // goes while the recorder's row stays. In each case the lookup by record must not return
        // an item that is gone.
        std::function<void(QSetupDeviceTreeListModel *)> remove;
        bool nvrStays;
        bool cameraStays;
    } routes[] = {
        {"removeDevice", [&](QSetupDeviceTreeListModel *m) { m->removeDevice(d.nvr); }, false, true},
        {"removeRows", [&](QSetupDeviceTreeListModel *m) { m->removeRows(rowOfNvr(m), 1); }, false, true},
        {"takeRow", [&](QSetupDeviceTreeListModel *m) { qDeleteAll(m->takeRow(rowOfNvr(m))); }, false, true},
        {"the channel alone", [&](QSetupDeviceTreeListModel *m) { m->removeDevice(channel); }, true, true},
        {"clear", [](QSetupDeviceTreeListModel *m) { m->clear(); }, false, false},
        {"the model's reset", [](QSetupDeviceTreeListModel *m) { m->QStandardItemModel::clear(); }, false, false},
        {"setRowCount", [](QSetupDeviceTreeListModel *m) { m->setRowCount(0); }, false, false},
        // The record's cell stays: the row is still the recorder's.
        {"a replaced first cell",
         [&](QSetupDeviceTreeListModel *m) { m->setItem(rowOfNvr(m), 0, new QStandardItem); }, true, true},
    };
    // A new view for each route, so that one removal can't influence the next.
    for (const auto &route : routes) {
        SCOPED_TRACE(route.name);
        QSetupDeviceTreeView view(nullptr, 0, &container);
        ASSERT_TRUE(view.addModel(QStringLiteral("all"), true));
        addTo(view, d.camera);
        addTo(view, d.nvr);
        QSetupDeviceTreeListModel *m = view.getModel();
        ASSERT_NE(m->findItem(channel), nullptr);
        route.remove(m);
        EXPECT_EQ(m->findItem(channel), nullptr);
        ASSERT_EQ(m->findItem(d.nvr) != nullptr, route.nvrStays);
        ASSERT_EQ(m->findItem(d.camera) != nullptr, route.cameraStays);
        if (route.cameraStays) {
            // The neighbour must still be found, and through a cell that carries its own record,
            // not one left over from the removed row.
            EXPECT_EQ(m->findDeviceCell(d.camera)->data(kDevice).value<TySpDeviceInfo>(), d.camera);
        }
        // What went can come back, and is found in its new row.
        if (!route.nvrStays) {
            EXPECT_TRUE(m->addDevice(d.nvr, 0));
        }
        // Adding the channel again gives true just because its old entry is gone; a stale one
        // would pass for an existing row.
        EXPECT_TRUE(m->addDeviceItem(d.nvr, channel));
        QStandardItem *again = m->findItem(channel);
        ASSERT_NE(again, nullptr);
        // The channel has to hang from the item that findItem gives now. After the first cell was
        // replaced, that is the new item and not the deleted one.
        EXPECT_EQ(again->parent(), m->findItem(d.nvr));
        EXPECT_EQ(m->findDeviceCell(channel)->data(kDevice).value<TySpDeviceInfo>(), channel);
    }
}

TEST_F(SetupTrees, CellsShowDefaultsAndTheRecordKeepsItsTexts)
{
    const Devices d = storeDevices();
    QSetupDeviceTreeView view(nullptr, 0, &container);
    addTo(view, d.bare);
    addTo(view, d.camera);
    addTo(view, d.decoder);
    view.addDevice(d.bare, 0);
    QSetupDeviceTreeListModel *model = view.getModel();
    // Adding the parking camera a second time makes no row, so the rows used below are 0 for it, 1
    // for the lobby camera and 2 for the decoder.
    ASSERT_EQ(model->rowCount(), 3) << "the same device once";

    struct Case {
        const char *name;
        int row, column;
        QString text;
        // The Qt flags as a number: 0x81 is left and vertically centred, 0x84 centred both ways.
        int alignment;
    };
    // An empty address or firmware turns from left aligned to centred with its "-". The MAC is
    // centred either way, and the model name stays left aligned and gets three leading spaces
    // instead.
    const Case cases[] = {
        {"empty model name", 0, 0, QStringLiteral("   -"), 0x81},
        {"empty address", 0, 2, QStringLiteral("-"), 0x84},
        {"empty MAC", 0, 3, QStringLiteral("-"), 0x84},
        {"empty firmware", 0, 4, QStringLiteral("-"), 0x84},
        {"model name", 1, 0, QStringLiteral("IPC-A100"), 0x81},
        {"address", 1, 2, QStringLiteral("192.168.10.21"), 0x81},
        {"MAC", 1, 3, QStringLiteral("00:1A:2B:00:00:01"), 0x84},
        {"firmware", 1, 4, QStringLiteral("2.4.1"), 0x81},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(model->item(c.row, c.column)->text(), c.text);
        EXPECT_EQ(model->item(c.row, c.column)->data(Qt::TextAlignmentRole).toInt(), c.alignment);
    }
    // The first column is drawn from this image item and not from the cell's plain text, so the
    // default has to be in both.
    const auto image = model->item(0, 0)->data(QSetupDeviceTreeListModel::kImageRole).value<QSetupDeviceTreeImageItem>();
    EXPECT_EQ(image.text(), QStringLiteral("   -"));

    // The working copy's record stays as stored, so applying it stores no "-".
    for (const TySpDeviceInfo &record : {d.bare, hub.getDeviceInfoByIndex(int(d.bare->GetDeviceIndex()))}) {
        // Checked on the loaded record and on the hub's own, because a "-" written into either
        // could end up in the database with the next save.
        EXPECT_TRUE(record->GetModelName().isEmpty());
        EXPECT_TRUE(record->GetFirmware().isEmpty());
        EXPECT_TRUE(record->GetMacAddress().isEmpty());
    }
    EXPECT_TRUE(view.updateDevice(d.bare));
    EXPECT_EQ(model->item(0, 3)->text(), QStringLiteral("-")) << "the defaults also after an update";
    EXPECT_TRUE(d.bare->GetMacAddress().isEmpty());

    // Monitors under their decoder, channels numbered from 1.
    const QStandardItem *decoder = model->findItem(d.decoder);
    ASSERT_EQ(decoder->rowCount(), 2);
    // The second monitor has channel 1 and is labelled "#2": labels count from 1, the stored
    // channel from 0.
    const auto monitor = decoder->child(1, 0)->data(QSetupDeviceTreeListModel::kImageRole).value<QSetupDeviceTreeImageItem>();
    EXPECT_EQ(monitor.text(), QStringLiteral("- Monitor #2"));
    EXPECT_TRUE(decoder->child(1, 3)->data(QSetupDeviceTreeListModel::kChildRole).toBool());
    EXPECT_EQ(decoder->child(0, 2)->text(), QStringLiteral("H264 / MPEG4 / MJPEG"));
    // Every role of a channel row's cells, under its parent and on its own.
    const TySpDeviceInfo lone = d.nvr->GetChildren().value(0);
    // With a null parent the channel becomes a top-level row. Its recorder has no row in this
    // view, so nothing else can hold it.
    ASSERT_TRUE(view.getModel()->addDeviceItem(TySpDeviceInfo(), lone));
    // Compared for equality, so the editable and drop-enabled flags that a QStandardItem has by
    // default must have been taken away.
    const Qt::ItemFlags flags =
        Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    // The order matters: present is collected in this order and compared as a list with expected,
    // which is built the same way. kShowCheckRole is listed but never expected, so setting it on a
    // channel row would fail.
    const int kRoles[] = {Qt::DisplayRole, Qt::TextAlignmentRole, Qt::DecorationRole, kCheck, kDevice,
                          QSetupDeviceTreeListModel::kImageRole, QSetupDeviceTreeListModel::kStatusRole,
                          QSetupDeviceTreeListModel::kChildRole, QSetupDeviceTreeListModel::kShowCheckRole};
    for (const bool under : {true, false}) {
        SCOPED_TRACE(under ? "under its decoder" : "on its own");
        const TySpDeviceInfo channel = under ? d.decoder->GetChildren().value(1) : lone;
        QStandardItem *first = model->findItem(channel);
        ASSERT_NE(first, nullptr);
        // QStandardItem::parent() is null for a top-level item; its siblings are then reached
        // through the invisible root.
        const QStandardItem *parent = first->parent() ? first->parent() : model->invisibleRootItem();
        // By column. The last two are empty but still set, so their display role counts as present
        // below.
        const QString texts[] = {channel->GetDeviceName(true), channel->GetDeviceName(true),
                                 QStringLiteral("H264 / MPEG4 / MJPEG"), QString(), QString()};
        const int alignments[] = {0x81, 0x81, 0x81, 0x84, 0x81};
        for (int c = 0; c < 5; ++c) {
            SCOPED_TRACE(c);
            const QStandardItem *cell = parent->child(first->row(), c);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->flags(), flags);
            QList<int> present;
            for (const int role : kRoles)
                if (cell->data(role).isValid())
                    present << role;
            QList<int> expected{Qt::DisplayRole, Qt::TextAlignmentRole};
            // The first cell carries what the row is drawn and found by: icon, check state,
            // record, image item and status. Column 3 has the record too, so the row stays
            // identifiable when its first cell is replaced.
            if (c == 0)
                expected << Qt::DecorationRole << kCheck << kDevice << QSetupDeviceTreeListModel::kImageRole
                         << QSetupDeviceTreeListModel::kStatusRole;
            if (c == 3)
                expected << kDevice;
            expected << QSetupDeviceTreeListModel::kChildRole;
            EXPECT_EQ(present, expected);
            EXPECT_EQ(cell->text(), texts[c]);
            EXPECT_EQ(cell->data(Qt::TextAlignmentRole).toInt(), alignments[c]);
            // The child role is set on each cell of the row, and its value tells a channel under a
            // parent from one on its own.
            EXPECT_EQ(cell->data(QSetupDeviceTreeListModel::kChildRole).toBool(), under);
            if (c == 0 || c == 3) {
                EXPECT_EQ(cell->data(kDevice).value<TySpDeviceInfo>(), channel);
            }
        }
        EXPECT_EQ(first->data(kCheck).toInt(), 2);
        EXPECT_EQ(first->data(QSetupDeviceTreeListModel::kStatusRole).toInt(), 0);
        const auto label = first->data(QSetupDeviceTreeListModel::kImageRole).value<QSetupDeviceTreeImageItem>();
        EXPECT_EQ(label.text(), under ? QStringLiteral("- Monitor #2") : QStringLiteral("- CH #1"));
    }
    // Reads the kind from the first cell's image item, which decides the icon the row is drawn
    // with.
    const auto kindOf = [&](const TySpDeviceInfo &device) {
        return model->findItem(device)->data(QSetupDeviceTreeListModel::kImageRole).value<QSetupDeviceTreeImageItem>().kind();
    };
    EXPECT_EQ(kindOf(d.decoder), QSetupDeviceTreeImageItem::kRecorder);
    EXPECT_EQ(kindOf(d.camera), QSetupDeviceTreeImageItem::kCamera);
    view.addDevice(d.ptz, 0);
    EXPECT_EQ(kindOf(d.ptz), QSetupDeviceTreeImageItem::kPtzCamera);

    // A stream row under a camera.
    DEVICE_STREAM_ENTRY stream;
    // The two ids are labelled differently: stream 0 shows as "Stream1" and "Strm #1", while
    // channel 1 shows as "Ch #1", unchanged.
    stream.streamId = 0;
    stream.channelId = 1;
    stream.codecId = 5;
    view.addStream(d.camera, stream);
    const QStandardItem *camera = model->findItem(d.camera);
    ASSERT_EQ(camera->rowCount(), 1);
    EXPECT_EQ(camera->child(0, 1)->text(), QStringLiteral("Stream1"));
    EXPECT_EQ(camera->child(0, 2)->text(), QString()) << "unknown codec";
    EXPECT_EQ(camera->child(0, 3)->text(), QString()) << "no resolution, no rate";
    EXPECT_EQ(camera->child(0, 0)->data(QSetupDeviceTreeListModel::kImageRole).value<QSetupDeviceTreeImageItem>().text(),
              QStringLiteral("Ch #1 - Strm #1"));
    EXPECT_TRUE(model->isExistStream(d.camera, stream));
}

TEST_F(SetupTrees, StatusVariantsPickTheirIcons)
{
    GUI_SKIN::CSkinEntry *skin = realskin::skin();
    // The size of icon 6 serves for all the icons compared here.
    const QSize size(skin->get_icon_image(6)->width, skin->get_icon_image(6)->height);
    struct Case {
        quint8 kind;
        int variant;
        quint16 icon;
        QIcon::Mode mode;
    };
    // For kinds 0 and 1, variant 1 draws the icon of variant 0 in disabled mode, and variant 2
    // takes another icon: kind 0 goes from 6 to 12, kind 1 from 24 to 30.
    const Case cases[] = {
        {0, 0, 6, QIcon::Normal},  {0, 1, 6, QIcon::Disabled},  {0, 2, 12, QIcon::Normal},
        {1, 0, 24, QIcon::Normal}, {1, 1, 24, QIcon::Disabled}, {1, 2, 30, QIcon::Normal},
        {2, 0, 53, QIcon::Normal}, {2, 2, 57, QIcon::Normal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " variant " << c.variant);
        QSetupDeviceTreeImageItem item(&container, QString(), c.kind);
        QImage painted(80, 40, QImage::Format_ARGB32);
        painted.fill(Qt::black);
        {
            // The painter lives in its own block so that it has finished with the image before the
            // images are compared.
            QPainter painter(&painted);
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, 80, 40);
            // The text is empty, so the icon is all that can differ from the black ground.
            item.paint(&painter, option, c.variant, Qt::AlignLeft | Qt::AlignVCenter, QFont());
        }
        QImage expected(80, 40, QImage::Format_ARGB32);
        expected.fill(Qt::black);
        {
            QPainter painter(&expected);
            // The expected icon sits at the left edge, centred in the 40 pixel high row, and is
            // drawn from the skin directly.
            painter.drawPixmap(0, (40 - size.height()) / 2,
                               skin->get_icon_image(c.icon)->icon->pixmap(size, c.mode, QIcon::Off));
        }
        EXPECT_EQ(painted, expected);
    }
    // Another variant draws no icon.
    QSetupDeviceTreeImageItem item(&container, QString(), 0);
    QImage painted(80, 40, QImage::Format_ARGB32);
    painted.fill(Qt::black);
    QPainter painter(&painted);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 80, 40);
    item.paint(&painter, option, 3, Qt::AlignLeft, QFont());
    // This painter shares its scope with the comparison, so it has to be ended by hand first.
    painter.end();
    QImage black(80, 40, QImage::Format_ARGB32);
    black.fill(Qt::black);
    EXPECT_EQ(painted, black);
}

TEST_F(SetupTrees, TheSearchFiltersTopLevelRowsWithTheirChildren)
{
    const Devices d = storeDevices();
    // Set before the rows are made, so the firmware cell gets the text. "Parking" has no "cam" in
    // its name; the search can match it through this column only.
    d.bare->SetFirmware(QStringLiteral("CAM-2.0"));
    QSetupDeviceTreeView view(nullptr, 0, &container);
    for (const TySpDeviceInfo &device : {d.camera, d.bare, d.nvr, d.decoder})
        addTo(view, device);
    QSortFilterProxyModel *proxy = view.proxyModel();
    // Lists the devices of the visible top-level rows in proxy order; channel rows are counted
    // separately below.
    auto shown = [&] {
        QList<TySpDeviceInfo> out;
        for (int r = 0; r < proxy->rowCount(); ++r)
            out << view.getDevice(proxy->index(r, 0));
        return out;
    };
    struct Case {
        const char *name;
        QString text;
        QList<TySpDeviceInfo> rows;
    };
    // "(cam" lacks its closing bracket and is no valid expression. The empty text comes right
    // after it and shows that the view recovers with every row back.
    const Case cases[] = {
        {"any column, any case", QStringLiteral("cam"), {d.camera, d.bare}},
        {"a recorder", QStringLiteral("STORE"), {d.nvr}},
        {"an invalid expression hides every row", QStringLiteral("(cam"), {}},
        {"empty: all", QString(), {d.camera, d.bare, d.nvr, d.decoder}},
    };
    // The string form is needed because the proxy is held as a QSortFilterProxyModel, which does
    // not declare this signal; the name is looked up on the real object at run time.
    QSignalSpy expand(proxy, SIGNAL(signalExpandIndex(QModelIndex, bool)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        view.slotKeyboardSearch(c.text);
        EXPECT_EQ(shown(), c.rows);
    }
    EXPECT_FALSE(expand.isEmpty());
    view.slotKeyboardSearch(QStringLiteral("store"));
    ASSERT_EQ(proxy->rowCount(), 1);
    EXPECT_EQ(proxy->rowCount(proxy->index(0, 0)), 16) << "the recorder keeps its channels";
    view.slotKeyboardSearch(QStringLiteral("lobby"));
    EXPECT_EQ(shown(), QList<TySpDeviceInfo>{d.camera}) << "a recorder that does not match hides its channels";
}

TEST_F(SetupTrees, CheckBoxClicksAndTheirPropagationInTheDevicePicker)
{
    const Devices d = storeDevices();
    const QList<TySpDeviceInfo> channels = d.nvr->GetChildren();
    // Mode 0 has independent boxes, mode 2 ties a recorder to its channels, and mode 3 has no
    // boxes.
    for (int mode : {0, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        QSetupDeviceTreeView view(nullptr, mode, &container);
        view.resize(600, 400);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.addDevice(d.nvr, 0);
        view.addDeviceItem(d.nvr, channels[0]);
        view.addDeviceItem(d.nvr, channels[1]);
        // A collapsed channel has an empty visualRect, and the click would then have no place to
        // land.
        view.expandAll();
        QSetupDeviceTreeItemDelegate *painter = view.rowPainter();
        // Hands the delegate a mouse release in the middle of the box, with the row's rectangle
        // taken from the shown view. Going to editorEvent directly gives back its result, which
        // says whether the click was taken.
        auto click = [&](const QModelIndex &index) {
            QStyleOptionViewItem option;
            option.initFrom(&view);
            option.rect = view.visualRect(index);
            const QPoint at = painter->checkBoxRect(option).center();
            QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            return painter->editorEvent(&release, view.model(), option, index);
        };
        QSetupDeviceTreeListModel *model = view.getModel();
        // The first cell of the device's row holds its state.
        auto checked = [&](const TySpDeviceInfo &device) {
            const QStandardItem *cell = model->findItem(device);
            const QStandardItem *parent = cell->parent() ? cell->parent() : model->invisibleRootItem();
            return parent->child(cell->row(), 0)->data(kCheck).toInt() == 2;
        };
        const QModelIndex recorder = rowOf(view, d.nvr);
        const QModelIndex first = view.proxyModel()->index(0, 0, recorder);
        if (mode == 3) {
            EXPECT_FALSE(click(recorder)) << "no boxes in mode 3";
            EXPECT_FALSE(checked(d.nvr));
            continue;
        }
        if (mode == 0) {
            ASSERT_TRUE(click(recorder));
            EXPECT_TRUE(checked(d.nvr));
            // The channel was checked from the start, so this shows that the recorder's click did
            // not toggle it; the next click unchecks it and leaves the recorder alone.
            EXPECT_TRUE(checked(channels[0])) << "the channels keep their own state";
            ASSERT_TRUE(click(first));
            EXPECT_FALSE(checked(channels[0]));
            EXPECT_TRUE(checked(d.nvr));
            ASSERT_TRUE(click(recorder));
            EXPECT_FALSE(checked(d.nvr));
            continue;
        }
        // Mode 2: the recorder and its channels follow each other; the 14
        // channel records without a row do not count.
        ASSERT_TRUE(click(recorder));
        EXPECT_TRUE(checked(d.nvr) && checked(channels[0]) && checked(channels[1]));
        ASSERT_TRUE(click(first));
        EXPECT_FALSE(checked(channels[0]));
        EXPECT_FALSE(checked(d.nvr));
        EXPECT_TRUE(checked(channels[1]));
        ASSERT_TRUE(click(first));
        EXPECT_TRUE(checked(d.nvr)) << "the last unchecked channel checked";
    }
}

TEST_F(SetupTrees, TheDeviceTreePaintsItsGridAndEdges)
{
    const Devices d = storeDevices();
    GUI_SKIN::CSkinEntry *skin = realskin::skin();
    const QColor background = *skin->get_define_color(10);
    const QColor grid = *skin->get_define_color(9);
    const QColor selected = *skin->get_define_color(2);
    QSetupDeviceTreeView view(nullptr, 0, &container);
    // The header takes the 44 pixels, leaving a viewport of 100; the probes below rely on that, so
    // the height is asserted.
    view.resize(600, 44 + 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(view.viewport()->height(), 100);
    ASSERT_EQ(view.gridPen().color(), grid);

    struct Probe {
        int x, y;
        QColor colour;
    };
    // Grabs the viewport alone, so y counts from below the header. Each call takes a new picture,
    // which lets the same points be compared after a change.
    auto check = [&](const char *name, const QList<Probe> &probes) {
        SCOPED_TRACE(name);
        const QImage shot = view.viewport()->grab().toImage();
        for (const Probe &p : probes)
            EXPECT_EQ(QColor(shot.pixel(p.x, p.y)), p.colour) << p.x << "," << p.y;
    };
    // Empty: only the grid, no tree.
    check("empty", {{300, 32, grid}, {300, 65, grid}, {300, 98, grid}, {300, 31, background},
                    {300, 50, background}, {0, 65, background}});

    addTo(view, d.camera);
    // The selected row must be coloured at x 300 but not at x 0, where the leading edge is painted
    // over it. Grid lines fall on every 33rd pixel row, 32, 65 and 98, and go on below the last
    // device.
    view.selectionModel()->select(rowOf(view, d.camera), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    check("one selected row", {{300, 3, selected}, {0, 3, background}, {300, 65, grid}, {300, 98, grid},
                               {300, 50, background}});
    // An empty model shown: no tree, although the selection model still holds the row.
    ASSERT_TRUE(view.addModel(QStringLiteral("empty"), false));
    check("an empty model", {{300, 3, background}, {0, 3, background}, {300, 32, grid}});
    // The camera was added while this model was shown, so switching back brings its row back for
    // the resize.
    ASSERT_TRUE(view.setCurrentModel(QStringLiteral("dummy_model")));
    // Resizing to 1000 pixels lays the columns out by their weights.
    view.resize(1000, 44 + 100);
    // Lets the resize and the layout it sets off finish before the widths are read.
    QCoreApplication::processEvents();
    const QList<int> widths{260, 200, 180, 160};
    for (int c = 0; c < widths.size(); ++c)
        EXPECT_EQ(view.columnWidth(c), widths[c]) << c;
}

TEST_F(SetupTrees, DeviceGroupsNumberInTreeOrder)
{
    // Three levels under a second top-level group; "Lobby" twice.
    auto storeGroup = [&](const QString &name, qint64 parent) {
        // The hub fills in the index, and the next group needs it as its parent, so parents are
        // stored before their children.
        TySpDeviceGroupInfo g(new DEVICE_GROUP_INFO);
        g->device_group_name = name;
        g->parent_device_group_index = parent;
        EXPECT_TRUE(hub.addDeviceGroup(g, true));
        return g->device_group_index;
    };
    const qint64 all = storeGroup(QStringLiteral("All Group"), 0);
    storeGroup(QStringLiteral("Lobby"), all);
    const qint64 building = storeGroup(QStringLiteral("Building"), 0);
    const qint64 floor = storeGroup(QStringLiteral("Floor 1"), building);
    storeGroup(QStringLiteral("Lobby"), floor);
    QList<TySpDeviceGroupInfo> groups;
    // The five groups were numbered 1 to 5 in the order stored: All Group, its Lobby, Building,
    // Floor 1 and the deep Lobby. In the list they are groups[0] to groups[4].
    for (int i = 1; i <= 5; ++i)
        groups << loaded().getDeviceGroupInfoByIndex(i);
    ASSERT_EQ(groups.size(), 5);
    for (const TySpDeviceGroupInfo &g : groups)
        ASSERT_TRUE(g);

    QWidget page;
    // Owned by the page, which deletes it; a tree on the stack would not need the pointer but
    // could not show this ownership.
    auto *tree = new QGroupTreeView(&page, &container, 33, false, false);
    QSignalSpy current(tree, &QGroupTreeView::signalCurrentChanged);
    // The parent is found by key among the loaded groups and is null for a top-level group. Going
    // in index order adds each parent before its children.
    for (const TySpDeviceGroupInfo &g : groups)
        tree->addGroup(loaded().getDeviceGroupInfo(g->parent_group_key), g);
    QStandardItemModel *model = tree->listModel();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(tree->groupAt(model->index(0, 0)), groups[0]) << "the All Group first";
    const TySpDeviceGroupInfo lobbyDeep = groups[4];
    EXPECT_EQ(tree->getSubtreeGroups(groups[2]), (QList<TySpDeviceGroupInfo>{groups[2], groups[3], lobbyDeep}));
    EXPECT_EQ(tree->findGroup(lobbyDeep->group_key), lobbyDeep) << "by key, not by name";
    EXPECT_TRUE(tree->hasGroup(groups[1]));

    // With true the All Group and its Lobby are left out and the rest is renumbered from 1,
    // written into the records themselves: Building goes from 3 to 1, Floor 1 from 4 to 2 and the
    // deep Lobby from 5 to 3, each with its parent's new number.
    const QList<TySpDeviceGroupInfo> saved = tree->getGroupList(true);
    EXPECT_EQ(saved, (QList<TySpDeviceGroupInfo>{groups[2], groups[3], lobbyDeep}));
    EXPECT_EQ(groups[2]->device_group_index, 1);
    EXPECT_EQ(groups[2]->parent_device_group_index, 0);
    EXPECT_EQ(groups[3]->device_group_index, 2);
    EXPECT_EQ(groups[3]->parent_device_group_index, 1);
    EXPECT_EQ(lobbyDeep->device_group_index, 3);
    EXPECT_EQ(lobbyDeep->parent_device_group_index, 2);
    // Renumbers the same records again, now counting all five, so the numbers in a record are
    // those of the last call. child_groups is rebuilt and not appended to, or Building would now
    // list Floor 1 twice.
    const QList<TySpDeviceGroupInfo> full = tree->getGroupList(false);
    ASSERT_EQ(full.size(), 5);
    EXPECT_EQ(groups[1]->device_group_index, 2);
    EXPECT_EQ(groups[1]->parent_device_group_index, 1);
    EXPECT_EQ(groups[2]->child_groups, QList<TySpDeviceGroupInfo>{groups[3]}) << "once, however often";

    // Three levels down; the other "Lobby" keeps its name.
    tree->selectGroup(lobbyDeep);
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current[0][0].toString(), lobbyDeep->group_key);
    EXPECT_EQ(tree->getSelectedGroups(), lobbyDeep);
    EXPECT_EQ(tree->getSelectedParentGroup(), groups[3]);
    tree->selectGroup(lobbyDeep);
    EXPECT_EQ(current.count(), 1) << "the current group again: nothing";
    // A copy with the same key but a new object. updateGroup puts it in place of the old record,
    // and the key still finds it.
    TySpDeviceGroupInfo renamed(new DEVICE_GROUP_INFO(*lobbyDeep));
    renamed->device_group_name = QStringLiteral("Reception");
    tree->updateGroup(lobbyDeep, renamed);
    EXPECT_EQ(tree->findGroup(lobbyDeep->group_key), renamed);
    // Reads the other Lobby by its position under the All Group, because a lookup by name could
    // not tell the two apart.
    EXPECT_EQ(model->index(0, 0, model->index(0, 0)).data().toString(), QStringLiteral("Lobby"));
    EXPECT_TRUE(tree->removeGroup(groups[2]));
    EXPECT_FALSE(tree->hasGroup(renamed)) << "the subtree goes with it";
    EXPECT_EQ(model->rowCount(), 1);
}

TEST_F(SetupTrees, TheCheckableGroupTreeFiltersAndToggles)
{
    QList<TySpDeviceGroupInfo> groups;
    for (const char *name : {"All Group", "Cameras", "Doors"}) {
        TySpDeviceGroupInfo g(new DEVICE_GROUP_INFO);
        g->device_group_name = QString::fromLatin1(name);
        // These groups never pass through the hub, so they need keys made here; the tree finds
        // groups by key.
        g->group_key = QGlobalConfig::createUniqueKey();
        groups << g;
    }
    TySpDeviceGroupInfo sub(new DEVICE_GROUP_INFO);
    sub->device_group_name = QStringLiteral("Back Doors");
    sub->group_key = QGlobalConfig::createUniqueKey();
    QGroupTreeView tree(nullptr, &container, 34, true, true);
    tree.resize(300, 300);
    for (const TySpDeviceGroupInfo &g : groups)
        tree.addGroup(TySpDeviceGroupInfo(), g);
    tree.addGroup(groups[2], sub);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    tree.expandAll();

    QSortFilterProxyModel *proxy = tree.proxyModel();
    tree.slotKeyboardSearch(QStringLiteral("DOOR"));
    // "Doors" matches whatever the case of the search text. Its sub-group stays below it and does
    // not count as a row of its own at the top.
    ASSERT_EQ(proxy->rowCount(), 1);
    EXPECT_EQ(proxy->rowCount(proxy->index(0, 0)), 1) << "with its sub-groups";
    tree.slotKeyboardSearch(QString());
    EXPECT_EQ(proxy->rowCount(), 3);

    QGroupTreeItemDelegate *painter = tree.rowPainter();
    QSignalSpy clicks(painter, &QGroupTreeItemDelegate::signalCheckClicked);
    // Taken after the search is cleared, since filtering changes the proxy's rows; row 2 is
    // "Doors", the third group added.
    const QModelIndex doors = proxy->index(2, 0);
    QStyleOptionViewItem option;
    option.initFrom(&tree);
    option.rect = tree.visualRect(doors);
    QMouseEvent release(QEvent::MouseButtonRelease, painter->checkBoxRect(option).center(), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // Unlike the device tree's delegate, this one toggles the box and still reports the event as
    // not handled, so the view's own treatment of the click follows.
    EXPECT_FALSE(painter->editorEvent(&release, proxy, option, doors)) << "the view goes on";
    EXPECT_TRUE(tree.isGroupChecked(groups[2]));
    EXPECT_FALSE(tree.isGroupChecked(sub)) << "no propagation";
    ASSERT_EQ(clicks.count(), 1);
    // The signal's second argument is the new state of the box.
    EXPECT_TRUE(clicks[0][1].toBool());
    tree.setGroupChecked(groups[2], false);
    EXPECT_FALSE(tree.isGroupChecked(groups[2]));
}

TEST_F(SetupTrees, UserGroupsNumberAndSearchByKey)
{
    // A (A1, A2) and B; C is stored before its parent P (under B); two
    // groups "Staff", one three levels down.
    auto storeGroup = [&](const QString &name, int parent) {
        TySpUserGroupInfo g(new USERGROUP_STRUCT);
        g->user_group_name = name;
        g->parent_user_group_index = parent;
        g->authority = 1055;
        EXPECT_TRUE(hub.addUserGroup(g, true));
        return g->user_group_index;
    };
    const int a = storeGroup(QStringLiteral("A"), 0);
    const int a1 = storeGroup(QStringLiteral("A1"), a);
    storeGroup(QStringLiteral("A2"), a);
    const int staffTop = storeGroup(QStringLiteral("Staff"), a1);
    const int b = storeGroup(QStringLiteral("B"), 0);
    // C names its parent before that exists. Counting on from the top Staff group, B gets +1, C
    // gets +2 and P gets +3; the two assertions below confirm that the guess was right.
    const int c = storeGroup(QStringLiteral("C"), staffTop + 3);
    const int p = storeGroup(QStringLiteral("P"), b);
    ASSERT_EQ(c, staffTop + 2);
    ASSERT_EQ(p, staffTop + 3) << "C's parent is stored after it";
    storeGroup(QStringLiteral("Staff"), p);

    QUserGroupTreeView tree(nullptr, &container);
    QSignalSpy current(&tree, &QUserGroupTreeView::signalCurrentChanged);
    const QList<TySpUserGroupInfo> list = loaded().getUserGroupList();
    // C's parent is known by key, but P has no row yet when C is added. C therefore goes to the
    // top level, and it stays there when P arrives.
    for (const TySpUserGroupInfo &g : list)
        tree.addGroup(loaded().getUserGroupInfoByKey(g->parent_user_group_key), g);
    // The counter goes down only on a matching name, because && stops before it otherwise. So nth
    // picks among groups of that name, and a null pointer says there are too few.
    auto byName = [&](const QString &name, int nth = 0) {
        for (const TySpUserGroupInfo &g : list)
            if (g->user_group_name == name && nth-- == 0)
                return g;
        return TySpUserGroupInfo();
    };
    const TySpUserGroupInfo A = byName("A"), A1 = byName("A1"), A2 = byName("A2"), B = byName("B"),
                            C = byName("C"), P = byName("P");
    QUserGroupTreeModel *model = tree.treeModel();
    QStringList top;
    for (int r = 0; r < model->rowCount(); ++r)
        top << model->item(r)->text();
    EXPECT_EQ(top, (QStringList{"A", "B", "C"})) << "a group whose parent comes later: top level";
    EXPECT_EQ(model->findItemByKey(P)->parent()->text(), QStringLiteral("B"));

    // The four groups alone, as the User page sees A (A1, A2) and B.
    QUserGroupTreeView small(nullptr, &container);
    for (const TySpUserGroupInfo &g : {A, B})
        small.addGroup(TySpUserGroupInfo(), g);
    for (const TySpUserGroupInfo &g : {A1, A2})
        small.addGroup(A, g);
    // The second pass has to give the same numbers and children as the first, which fails if a
    // call appends to child_groups.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // Has to come first: this call writes the indexes that the next expectations read. Depth
        // first from 1, that gives A 1, A1 2, A2 3 and B 4, with A1 and A2 under parent 1.
        EXPECT_EQ(small.getGroupList(false), (QList<TySpUserGroupInfo>{A, A1, A2, B}));
        EXPECT_EQ((QList<int>{A->user_group_index, A1->user_group_index, A2->user_group_index, B->user_group_index}),
                  (QList<int>{1, 2, 3, 4}));
        EXPECT_EQ((QList<int>{A->parent_user_group_index, A1->parent_user_group_index,
                              A2->parent_user_group_index, B->parent_user_group_index}),
                  (QList<int>{0, 1, 1, 0}));
        EXPECT_EQ(A->child_groups, (QList<TySpUserGroupInfo>{A1, A2}));
    }
    // Leaves out the first top-level group with what is under it, so B is alone and its number
    // drops from 4 to 1.
    EXPECT_EQ(small.getGroupList(true), QList<TySpUserGroupInfo>{B});
    EXPECT_EQ(B->user_group_index, 1);
    EXPECT_EQ(small.getSubtreeGroups(A), (QList<TySpUserGroupInfo>{A, A1, A2}));
    EXPECT_EQ(small.getSubtreeGroups(A1), QList<TySpUserGroupInfo>{A1});

    // Two groups of one name stay apart; three levels down works as the top.
    const TySpUserGroupInfo deepStaff = byName("Staff", 0), otherStaff = byName("Staff", 1);
    ASSERT_TRUE(deepStaff && otherStaff);
    EXPECT_EQ(tree.getSubtreeGroups(otherStaff), QList<TySpUserGroupInfo>{otherStaff});
    tree.selectGroup(deepStaff);
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current[0][0].toString(), deepStaff->user_group_key);
    EXPECT_EQ(tree.getSelectedGroup(), deepStaff);
    tree.selectGroup(deepStaff);
    EXPECT_EQ(current.count(), 1) << "the current group again: nothing";
    // Here the record is changed in place and updateGroup refreshes its row, whereas the device
    // group tree is given the old and the new record.
    deepStaff->user_group_name = QStringLiteral("Guards");
    tree.updateGroup(deepStaff);
    EXPECT_EQ(model->findItemByKey(deepStaff)->text(), QStringLiteral("Guards"));
    EXPECT_EQ(model->findItemByKey(otherStaff)->text(), QStringLiteral("Staff"));
    EXPECT_EQ(tree.groupAt(model->findItemByKey(C)->index()), C);

    tree.selectGroup(A);
    // Removes A, the current group, together with A1, A2 and the Staff group below A1. P under B
    // has to stay.
    tree.removeCurrentGroup();
    for (const TySpUserGroupInfo &g : {A, A1, A2, deepStaff})
        EXPECT_EQ(model->findItemByKey(g), nullptr) << g->user_group_name.toStdString();
    EXPECT_NE(model->findItemByKey(P), nullptr);
}

TEST_F(SetupTrees, GroupTreesPaintTheirEdgesInTheBackgroundColour)
{
    const QColor background = *realskin::skin()->get_define_color(10);
    const QColor selected = *realskin::skin()->get_define_color(2);
    TySpUserGroupInfo group(new USERGROUP_STRUCT);
    group->user_group_name = QStringLiteral("Operators");
    // The key is set by hand because the group is not stored through the hub.
    group->user_group_key = QGlobalConfig::createUniqueKey();
    QUserGroupTreeView tree(nullptr, &container);
    tree.resize(300, 44 + 120);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    // Taken before there is a group, so the background colour here can't come from a row.
    const QImage empty = tree.viewport()->grab().toImage();
    EXPECT_EQ(QColor(empty.pixel(150, 10)), background);
    EXPECT_EQ(QColor(empty.pixel(0, 60)), background);

    tree.addGroup(TySpUserGroupInfo(), group);
    // Selecting colours the row, which makes the background-coloured edges below stand out against
    // it.
    tree.selectGroup(group);
    EXPECT_EQ(tree.columnWidth(0), tree.viewport()->width()) << "the one column fills the view";
    const QImage shot = tree.viewport()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(150, 3)), selected);
    EXPECT_EQ(QColor(shot.pixel(0, 3)), background) << "the leading edge over the row";
    EXPECT_EQ(QColor(shot.pixel(150, tree.viewport()->height() - 1)), background) << "the bottom line";
}
