// The Devices page over the real skin and a working configuration:
// registration into the copy as pending records, the apply of device and
// group changes, and the maintenance commands against the camera and
// discovery simulators on loopback, with boxes and file dialogs answered
// through the panel seams.
#include "../setupfixture.h"

#include "../../../sim/camera/camera_peer.h"

#include <discovery_sim.h>
#include <pditestcontrol.h>

#include <devsearch/devsearch.h>
#include <setup/devices/qaddgroupdlg.h>
#include <setup/devices/qdeviceregistergroupdlg.h>
#include <setup/devices/qpollingcamerastatus.h>
#include <setup/trees/qgrouptreeview.h>
#include <setup/trees/qsetupdevicetreelistmodel.h>
#include <setup/trees/qsetupdevicetreeview.h>
#include <widgets/iquickview.h>
#include <widgets/ivoralineedit.h>
#include <widgets/ivorasearch.h>
#include <widgets/loaddingdlg.h>
#include <widgets/panelseams.h>

#include <QFile>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>

using ORVALITEV2::PanelSeams;

namespace {

// Runs f on every turn of the event loop until it answers true.
class EveryTurn : public QObject
{
public:
    // A timer with interval 0 fires only when control returns to an event loop, so f runs while
    // the code under test is letting events through, for example during a maintenance pass. An f
    // that keeps answering false runs until this object is destroyed, so whatever it captures by
    // reference must live as long.
    explicit EveryTurn(std::function<bool()> f) : m_f(std::move(f))
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_f())
                m_timer.stop();
        });
        m_timer.start();
    }

private:
    std::function<bool()> m_f;
    QTimer m_timer;
};

// The system picks a free port for the listener, which closes when the function returns. A
// connection to that port on loopback is then refused at once instead of waiting for a timeout,
// which is how the tests get a device that does not answer.
quint16 deadPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// Port 0 means a port where nobody listens, so a test that gives no simulator port cannot reach a
// device by accident. The record has no UUID and no device index yet: registration fills them in,
// while tests that show a record directly must set the UUID themselves.
TySpDeviceInfo record(int type, const QString &name, quint16 port = 0, const QString &address = "127.0.0.1")
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetDeviceType(type);
    d->SetDeviceName(name);
    d->SetModelName(QStringLiteral("IPC-A100"));
    d->SetModelType(QStringLiteral("HModel"));
    d->SetAddress(address);
    d->SetHttpPort(port ? port : deadPort());
    d->SetWebserverPort(d->GetHttpPort());
    d->SetID(QStringLiteral("admin"));
    d->SetPassword(QStringLiteral("admin"));
    return d;
}

// The children have empty names, so each name seen later was given by the registration. They share
// the parent's HTTP port, and the same record is returned so that calls can be nested.
TySpDeviceInfo withChildren(const TySpDeviceInfo &d, int childType, int count)
{
    for (int i = 0; i < count; ++i)
        d->AddChild(record(childType, QString(), d->GetHttpPort()));
    return d;
}

class DevicesPage : public SetupSkinTest
{
public:
    // The page works for a logged-in user, so an administrator with full access is added and
    // logged in before a test builds its page.
    void SetUp() override
    {
        SetupSkinTest::SetUp();
        REQUIRE_SKIN();
        TySpUserInfo admin(new USER_STRUCT);
        admin->id = QStringLiteral("admin");
        admin->permission_level = 0;
        admin->all_access = 1;
        config.addUser(admin, false);
        ASSERT_TRUE(config.setLoginUser(admin->id, false));
    }
    void TearDown() override
    {
        // The page holds pointers to the configuration and the search, so it goes before the base
        // class takes its part of the fixture down.
        page.reset();
        SetupSkinTest::TearDown();
    }
    // The search is handed over before the configuration is loaded. Devices and groups a test
    // wants loaded must be stored before this call, because setConfig reads them here. Calling it
    // again in one test replaces the page.
    void makePage()
    {
        page = std::make_unique<QDeviceRegisterGroupDlg>();
        page->setDevSearch(&search);
        ASSERT_NE(page->deviceTree(), nullptr);
        ASSERT_EQ(page->setConfig(&config), 0);
        // Showing a group clears its ticks by a queued call: let it land
        // before a case ticks rows.
        QCoreApplication::processEvents();
    }
    // A device the copy holds already, as if loaded from the database.
    TySpDeviceInfo stored(const TySpDeviceInfo &d, qint64 index)
    {
        // A new UUID replaces whatever the record had. The index is positive, unlike the negative
        // temporary ones of devices that wait for an apply.
        d->SetUuid(QUuid::createUuid().toString());
        d->SetDeviceIndex(index);
        config.addDevice(d, false, false);
        return d;
    }
    // The members must have been stored first, since the index list text is made from their
    // records. Both the pointers and the text are filled in, so the group looks the same whichever
    // of the two a reader uses.
    TySpDeviceGroupInfo storedGroup(const QString &name, const QList<TySpDeviceInfo> &members)
    {
        TySpDeviceGroupInfo g(new DEVICE_GROUP_INFO);
        g->group_key = QUuid::createUuid().toString();
        g->unique_key = QUuid::createUuid().toString();
        g->device_group_index = 1;
        g->device_group_name = name;
        g->devices = members;
        g->device_list = config.deviceIndexListText(members, false);
        config.addDeviceGroup(g, false);
        return g;
    }
    // Checks the device's row in the model shown now.
    void check(const TySpDeviceInfo &d)
    {
        // Only rows of the group shown at the moment can be ticked, so select the group before
        // calling this. The assertion leaves this helper alone when it fails: the calling test is
        // marked as failed but runs on.
        ASSERT_TRUE(page->deviceTree()->getModel()->setDeviceCheckState(d, true));
    }
    // Names come in the order of the main model, where the channels follow their recorder. That
    // makes the result fit for comparing order and duplicates in one step.
    QStringList mainNames()
    {
        QList<TySpDeviceInfo> devices;
        page->deviceTree()->getDeviceList(devices);
        QStringList names;
        for (const TySpDeviceInfo &d : qAsConst(devices))
            names << d->GetDeviceName();
        return names;
    }
    // Looks in the list of applied devices only. A pending device can be found by its UUID through
    // getDeviceInfo and still give false here.
    bool listed(const TySpDeviceInfo &d) { return config.getDeviceList(true).contains(d); }

    // Declared before the page, so that it is destroyed after it: the page still uses the search
    // while it ends.
    DevSearch search;
    std::unique_ptr<QDeviceRegisterGroupDlg> page;
};

// --- building ------------------------------------------------------------------

TEST_F(DevicesPage, BuildsItsButtonsTreesAndAllGroup)
{
    makePage();
    const struct {
        int id;
        const char *text;
    } buttons[] = {{0, ""}, {1, ""}, {2, ""}, {3, "Device Search"}, {4, "Add Device"}, {5, "Device Modify"},
                   {6, "Delete"}};
    for (const auto &b : buttons) {
        auto *button = qobject_cast<QAbstractButton *>(page->menuButton(b.id));
        ASSERT_NE(button, nullptr) << b.id;
        EXPECT_EQ(button->text(), QString::fromLatin1(b.text)) << b.id;
        EXPECT_EQ(button->height(), 34);
        // The first three buttons have no text and are 34 by 34 squares, while the others may grow
        // with their text but not shrink below 118.
        if (b.id < 3)
            EXPECT_EQ(button->width(), 34);
        else
            EXPECT_GE(button->width(), 118);
    }
    const QList<TySpDeviceGroupInfo> groups = page->groupTree()->getGroupList(false);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.at(0)->device_group_name, "All Group");
    EXPECT_TRUE(groups.at(0)->flag);
    EXPECT_EQ(groups.at(0)->group_key, page->allGroupKey());
    EXPECT_FALSE(page->menuButton(1)->isEnabled()) << "the All Group cannot be modified";
    EXPECT_FALSE(page->menuButton(2)->isEnabled());
    // The main model is simply the one filed under the All Group's key, not a separate model
    // beside the group models.
    EXPECT_EQ(page->deviceTree()->getMainModel(), page->deviceTree()->findModel(page->allGroupKey()));
    // The poller thread starts along with the page, without any call from the test.
    EXPECT_TRUE(page->poller()->isRunning());

    // Typing filters the device tree; the search button changes nothing.
    for (const char *name : {"Door", "Yard"}) {
        const TySpDeviceInfo d = record(3, name);
        d->SetUuid(QUuid::createUuid().toString());
        page->showDevice(d, 0);
    }
    QAbstractItemModel *shown = page->deviceTree()->model();
    ASSERT_EQ(shown->rowCount(), 2);
    // The filter ignores case and matches a part of the name: "yar" leaves Yard and hides Door, so
    // the count goes from 2 to 1. Clearing the text brings both rows back.
    page->searchWidget()->lineEdit()->setText("yar");
    EXPECT_EQ(shown->rowCount(), 1);
    emit page->searchWidget()->sigBtnClicked();
    EXPECT_EQ(shown->rowCount(), 1);
    page->searchWidget()->lineEdit()->setText(QString());
    EXPECT_EQ(shown->rowCount(), 2);
}

TEST_F(DevicesPage, LoadsTheCopysDevicesAndGroups)
{
    const TySpDeviceInfo cam = stored(record(ZELKOR_CAMERA, "Door"), 1);
    const TySpDeviceInfo nvr = stored(record(4, "NVR"), 2);
    for (int i = 0; i < 2; ++i) {
        // The two channels are stored with indexes 3 and 4, after the camera at 1 and the recorder
        // at 2. Each is linked both ways, by the parent's UUID and by the parent's child list.
        const TySpDeviceInfo ch = stored(record(5, QStringLiteral("CH%1").arg(i + 1)), 3 + i);
        ch->SetParentUuid(nvr->GetUuid());
        nvr->AddChild(ch);
    }
    const TySpDeviceGroupInfo g = storedGroup("Lobby", {nvr});
    const TySpDeviceGroupInfo porch = storedGroup("Porch", {cam});
    makePage();
    EXPECT_EQ(mainNames(), QStringList({"Door", "NVR", "CH1", "CH2"}));
    QList<TySpDeviceInfo> members;
    page->deviceTree()->getModelDeviceList(g->group_key, members);
    EXPECT_EQ(members.size(), 3) << "the recorder with its channels";
    EXPECT_EQ(page->deviceTree()->getModel(), page->deviceTree()->getMainModel()) << "the All Group is shown";
    // Loading also links the other way: the recorder now knows the one group that lists it.
    EXPECT_EQ(nvr->GetGroupList().size(), 1);
    // The view shows the current group's rows, and every group's model has its titles.
    QAbstractItemModel *shown = page->deviceTree()->model();
    // Two rows for four devices, since rowCount without a parent counts top-level rows and the
    // channels are rows under the recorder.
    EXPECT_EQ(shown->rowCount(), 2);
    for (const QString &key : {page->allGroupKey(), g->group_key, porch->group_key})
        EXPECT_EQ(page->deviceTree()->findModel(key)->headerData(1, Qt::Horizontal).toString(), "NAME") << qPrintable(key);

    page->selectGroup(g->group_key);
    EXPECT_TRUE(page->menuButton(1)->isEnabled());
    EXPECT_TRUE(page->menuButton(2)->isEnabled());
    EXPECT_EQ(page->deviceTree()->getModel(), page->deviceTree()->findModel(g->group_key));
    // The same model object stays in the view when the group changes. Its content now follows
    // Lobby, whose only top-level row is the recorder.
    EXPECT_EQ(shown->rowCount(), 1);

    // Loaded again while the All Group is current: its model is shown.
    page->selectGroup(page->allGroupKey());
    const TySpDeviceGroupInfo second = storedGroup("Yard", {cam});
    // The same page loads the same copy a second time, now with one more group. Devices it already
    // shows must not be added again.
    ASSERT_EQ(page->setConfig(&config), 0);
    EXPECT_EQ(page->deviceTree()->getModel(), page->deviceTree()->getMainModel());
    EXPECT_EQ(mainNames(), QStringList({"Door", "NVR", "CH1", "CH2"})) << "nothing twice";
}

// --- registration --------------------------------------------------------------

TEST_F(DevicesPage, AFoundCameraTakesTheFirstTemporaryIndexAndItsModelName)
{
    makePage();
    // The name is different from the model name on purpose, so that the replacement during the
    // registration can be seen.
    const TySpDeviceInfo cam = record(ZELKOR_CAMERA, "Reported");
    page->slotDeviceRegister(cam, 0);
    EXPECT_EQ(cam->GetDeviceIndex(), -1);
    EXPECT_EQ(cam->GetDeviceName(), "IPC-A100");
    EXPECT_TRUE(cam->IsPendingAdd());
    EXPECT_FALSE(cam->GetUuid().isEmpty());
    EXPECT_EQ(config.getDeviceInfo(cam->GetUuid()), cam) << "in the copy's cache";
    EXPECT_FALSE(listed(cam)) << "but not in its list until applied";
    EXPECT_EQ(mainNames(), QStringList({"IPC-A100"}));

    const TySpDeviceInfo typed = record(ZELKOR_CAMERA, "Typed");
    page->slotDeviceMenualRegister(typed, 103);
    // Temporary indexes count down from -1 and are shared by both ways of registering, so the
    // second device gets -2.
    EXPECT_EQ(typed->GetDeviceIndex(), -2);
    EXPECT_EQ(typed->GetDeviceName(), "Typed") << "a typed device keeps its name";

    // The two pending devices are counted once each. The apply then clears the pending mark, which
    // is why the call after it finds nothing to do.
    EXPECT_EQ(page->applyChanges(&config, 0), 2);
    EXPECT_FALSE(cam->IsPendingAdd());
    EXPECT_TRUE(listed(cam));
    EXPECT_TRUE(listed(typed));
    EXPECT_EQ(page->applyChanges(&config, 0), 0) << "a second apply finds nothing";
}

TEST_F(DevicesPage, ARecordersChannelsAreNamedFromTheDevice)
{
    camtest::CameraSim sim;
    ASSERT_TRUE(sim.start());
    // Three names for four channels.
    ASSERT_TRUE(sim.control(QStringLiteral("/sim/page?path=/cgi-bin/av_camera_name.cgi&status=200&body=")
                            + QString::fromLatin1(QByteArray("North\nSouth\nEast\n").toBase64(
                                QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))));
    makePage();
    const TySpDeviceInfo nvr = withChildren(record(4, "Lobby NVR", sim.port()), 5, 4);
    nvr->SetDeviceMaxChannel(4);
    page->slotDeviceMenualRegister(nvr, 0);
    EXPECT_EQ(nvr->GetDeviceIndex(), -1);
    const QList<TySpDeviceInfo> channels = nvr->GetChildren();
    ASSERT_EQ(channels.size(), 4);
    // The first three names come from the simulator's reply. The reply has no fourth line, so the
    // last channel gets a default name made from its position, 4.
    const char *names[] = {"North", "South", "East", "Cam 04"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The recorder takes -1 before its channels, so they get -2, -3, -4 and -5. The channels
        // refer to their parent by this temporary index as well as by UUID.
        EXPECT_EQ(channels.at(i)->GetDeviceIndex(), -2 - i);
        EXPECT_EQ(channels.at(i)->GetParentDeviceIndex(), -1);
        EXPECT_EQ(channels.at(i)->GetParentUuid(), nvr->GetUuid());
        EXPECT_EQ(channels.at(i)->GetDeviceName(), names[i]);
        EXPECT_TRUE(channels.at(i)->IsPendingAdd());
    }
    EXPECT_EQ(mainNames(), QStringList({"Lobby NVR", "North", "South", "East", "Cam 04"}));

    // Two channels: the surplus name is not used.
    const TySpDeviceInfo small = withChildren(record(4, "Gate NVR", sim.port()), 5, 2);
    small->SetDeviceMaxChannel(2);
    page->slotDeviceMenualRegister(small, 0);
    QStringList smallNames;
    for (const TySpDeviceInfo &c : small->GetChildren())
        smallNames << c->GetDeviceName();
    EXPECT_EQ(smallNames, QStringList({"North", "South"}));

    // A decoder of four channels with six records: two monitors.
    const TySpDeviceInfo decoder = withChildren(record(22, "Wall"), 23, 6);
    // The maximum of four channels is the border: records 1 to 4 are named as cameras, and records
    // 5 and 6 are past it and are counted from 1 again as monitors.
    decoder->SetDeviceMaxChannel(4);
    page->slotDeviceMenualRegister(decoder, 0);
    QStringList decoderNames;
    for (const TySpDeviceInfo &c : decoder->GetChildren())
        decoderNames << c->GetDeviceName();
    EXPECT_EQ(decoderNames, QStringList({"Cam 01", "Cam 02", "Cam 03", "Cam 04", "Monitor 01", "Monitor 02"}));
    // Eight temporary indexes are taken by now: -1 to -5 by the first recorder and its four
    // channels, -6 to -8 by the second with its two. The decoder therefore gets -9.
    EXPECT_EQ(decoder->GetDeviceIndex(), -9);

    EXPECT_TRUE(config.getDeviceList(true).isEmpty());
    // Channels count as devices of their own: 1 + 4 for the first recorder, 1 + 2 for the second
    // and 1 + 6 for the decoder make 15.
    EXPECT_EQ(page->applyChanges(&config, 0), 15);
    EXPECT_EQ(config.getDeviceList(true).size(), 15);
}

TEST_F(DevicesPage, RegisteredMacsLeaveOutChannelsAndDevicesWithoutOne)
{
    makePage();
    const struct {
        int type;
        // Both a dash and an empty text stand for a device without a MAC address, and neither may
        // appear in the list.
        const char *mac;
    } rows[] = {{3, "00:1A:2B:00:00:07"}, {3, "-"}, {3, ""}, {3, "00:1A:2B:00:00:08"}};
    QList<TySpDeviceInfo> devices;
    for (const auto &r : rows) {
        const TySpDeviceInfo d = record(r.type, r.mac);
        d->SetUuid(QUuid::createUuid().toString());
        d->SetMacAddress(QString::fromLatin1(r.mac));
        ASSERT_TRUE(page->showDevice(d, 0));
        devices << d;
    }
    const TySpDeviceInfo nvr = record(4, "NVR");
    nvr->SetUuid(QUuid::createUuid().toString());
    nvr->SetMacAddress("00:1A:2B:00:00:09");
    // The channel is given a MAC address although it must not be listed, so that it is left out
    // for being a channel and not for lacking an address.
    const TySpDeviceInfo channel = record(5, "CH");
    channel->SetMacAddress("00:1A:2B:00:00:10");
    nvr->AddChild(channel);
    page->showDevice(nvr, 0);
    EXPECT_EQ(page->getMacAddressList(),
              QStringList({"00:1A:2B:00:00:07", "00:1A:2B:00:00:08", "00:1A:2B:00:00:09"}));
    // The UUID passed in names a device to leave out, so the list holds the addresses of the other
    // devices only. The first row's address ending in 07 is gone and 08 and 09 remain.
    EXPECT_EQ(page->getMacAddressList(devices.at(0)->GetUuid()),
              QStringList({"00:1A:2B:00:00:08", "00:1A:2B:00:00:09"}));
}

TEST_F(DevicesPage, ThePageLetsGoOfTheSearchWhenItEnds)
{
    discoverytest::DiscoverySim sim;
    ASSERT_TRUE(sim.start({"--device", "name=cam1,channel=0"}));
    search.SetTransport(sim.transport());
    makePage();
    // This search is given a long time, so that it is certainly still running when the page is
    // destroyed. If it ended by itself, the check after the reset would prove nothing.
    ASSERT_TRUE(search.StartSearch(0, 10000, 0, false, QString(), QString(), 0));
    ASSERT_TRUE(search.IsStartSearch());
    page.reset();
    EXPECT_FALSE(search.IsStartSearch()) << "the page stops the search it leaves";
    // The device's answers to a later search reach nobody (a report to the
    // page that went would be caught by the address checker).
    ASSERT_TRUE(search.StartSearch(0, 1000, 0, false, QString(), QString(), 0));
    // This shorter search has to end by itself, since no page is left to stop it. Waiting for that
    // also means no search is running when the simulator, a local of this test, goes away.
    EXPECT_TRUE(orvtest::waitUntil([&] { return !search.IsStartSearch(); }, 10000));
}

// --- apply ----------------------------------------------------------------------

TEST_F(DevicesPage, ApplyWritesOnlyWhatChanged)
{
    // Each case starts from the same copy: cameras Door and Yard, and a group Lobby with Door as
    // its member. The action changes that through the page, and the other fields say what the copy
    // must hold after the page has been left.
    struct Case {
        const char *name;
        std::function<void(DevicesPage &, const TySpDeviceInfo &, const TySpDeviceGroupInfo &)> act;
        // Compared only as zero or not zero, against the configuration's change flag.
        int written;
        bool cameraKept;
        int groupMembers;
        QStringList groupNames;
    };
    // Gives every message box the same answer, 1 to confirm or 0 to refuse, so that no real box
    // stops the test.
    const auto answer = [](int yes) {
        PanelSeams seams;
        seams.messageBox = [yes](int, const QString &, const QString &, int) { return yes; };
        return seams;
    };
    const Case cases[] = {
        {"no change", [](DevicesPage &, const TySpDeviceInfo &, const TySpDeviceGroupInfo &) {}, 0, true, 1,
         {"Lobby"}},
        {"deleting in the All Group removes the device everywhere",
         [&](DevicesPage &t, const TySpDeviceInfo &cam, const TySpDeviceGroupInfo &) {
             // The answers are in force only while the scope object lives, which is until the
             // action returns. Leaving the page afterwards runs without them.
             PanelSeams::Scope scope(answer(1));
             t.check(cam);
             t.page->deleteDevices();
         },
         2, false, 0, {"Lobby"}},
        {"a refused confirmation deletes nothing",
         [&](DevicesPage &t, const TySpDeviceInfo &cam, const TySpDeviceGroupInfo &) {
             PanelSeams::Scope scope(answer(0));
             t.check(cam);
             t.page->deleteDevices();
         },
         0, true, 1, {"Lobby"}},
        {"deleting inside a group takes only the membership",
         [&](DevicesPage &t, const TySpDeviceInfo &cam, const TySpDeviceGroupInfo &g) {
             PanelSeams::Scope scope(answer(1));
             // The group must be current before the tick, both because check works on the shown
             // model and because the current group decides what a deletion means: here it takes
             // the membership and leaves the device in the copy.
             t.page->selectGroup(g->group_key);
             t.check(cam);
             t.page->deleteDevices();
         },
         1, true, 0, {"Lobby"}},
        {"a rename writes one group",
         [&](DevicesPage &t, const TySpDeviceInfo &, const TySpDeviceGroupInfo &g) {
             PanelSeams seams;
             // Runs in place of the dialog's modal loop. It works the dialog as a user would and
             // returns the result, 1 for accepted. A dialog of another class gives 0, so the page
             // goes on as if it had been cancelled.
             seams.runModal = [](QDialog *d) {
                 auto *dialog = qobject_cast<QAddGroupDlg *>(d);
                 EXPECT_TRUE(dialog && dialog->isModify());
                 if (!dialog)
                     return 0;
                 EXPECT_EQ(dialog->nameEdit()->text(), "Lobby");
                 EXPECT_EQ(dialog->selectedDevices().size(), 1) << "the members are offered";
                 dialog->nameEdit()->setText("Hall");
                 dialog->slotOkButton();
                 return 1;
             };
             PanelSeams::Scope scope(seams);
             t.page->selectGroup(g->group_key);
             t.page->slotClickedMenuButton(QDeviceRegisterGroupDlg::kModifyGroup);
         },
         1, true, 1, {"Hall"}},
        {"a group added and deleted before the apply never arrives",
         [&](DevicesPage &t, const TySpDeviceInfo &, const TySpDeviceGroupInfo &) {
             PanelSeams seams = answer(1);
             seams.runModal = [](QDialog *d) {
                 auto *dialog = qobject_cast<QAddGroupDlg *>(d);
                 if (!dialog)
                     return 0;
                 dialog->nameEdit()->setText("Temp");
                 dialog->slotOkButton();
                 return 1;
             };
             PanelSeams::Scope scope(seams);
             t.page->selectGroup(t.page->allGroupKey());
             t.page->slotClickedMenuButton(QDeviceRegisterGroupDlg::kAddGroup);
             // Three groups are the All Group, Lobby and the new Temp. The new one is selected at
             // once, so the delete command below acts on it without a further selection, and two
             // groups are left.
             ASSERT_EQ(t.page->groupTree()->getGroupList(false).size(), 3);
             EXPECT_EQ(t.page->groupTree()->getSelectedGroups()->device_group_name, "Temp");
             t.page->slotClickedMenuButton(QDeviceRegisterGroupDlg::kDeleteGroup);
             EXPECT_EQ(t.page->groupTree()->getGroupList(false).size(), 2);
         },
         0, true, 1, {"Lobby"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old page goes first, so that no page is showing the records while the copy is
        // emptied for the next case.
        page.reset();
        config.update(0);
        // Members and groups point at each other: unlink them as they go.
        for (const TySpDeviceGroupInfo &g : config.getDeviceGroupList(true)) {
            g->devices.clear();
            config.deleteDeviceGroup(g, false);
        }
        for (const TySpDeviceInfo &d : config.getDeviceList(true)) {
            d->ClearGroups();
            config.deleteDevice(d, false);
        }
        const TySpDeviceInfo cam = stored(record(3, "Door"), 1);
        stored(record(3, "Yard"), 2);
        const TySpDeviceGroupInfo g = storedGroup("Lobby", {cam});
        makePage();
        c.act(*this, cam, g);
        // Leaving the page is what applies the changes here. The flag and the lists are read after
        // this, and the explicit apply further down must find nothing left.
        page->setActive(false);
        EXPECT_EQ(config.changeFlags(), c.written ? 1 : 0);
        EXPECT_EQ(listed(cam), c.cameraKept);
        EXPECT_EQ(config.getDeviceList(true).size(), c.cameraKept ? 2 : 1) << "the other device stays";
        QStringList names;
        // Starts at -1 so that a copy without any group cannot be taken for a group with 0
        // members.
        int members = -1;
        for (const TySpDeviceGroupInfo &stored : config.getDeviceGroupList(true)) {
            names << stored->device_group_name;
            members = stored->devices.size();
        }
        EXPECT_EQ(names, c.groupNames);
        EXPECT_EQ(members, c.groupMembers);
        EXPECT_EQ(page->applyChanges(&config, 0), 0) << "a second apply writes nothing";
        page->setActive(true);
    }
    // The counts, apart from the flag.
    page.reset();
}

// --- maintenance -----------------------------------------------------------------

class DevicesMaintenance : public DevicesPage
{
protected:
    // Cameras on their own simulators, shown and checked in this order.
    void cameras(int count)
    {
        makePage();
        for (int i = 0; i < count; ++i) {
            sims.push_back(std::make_unique<camtest::CameraSim>());
            ASSERT_TRUE(sims.back()->start());
            const TySpDeviceInfo d = record(ZELKOR_CAMERA, QStringLiteral("Cam%1").arg(i), sims.back()->port());
            d->SetUuid(QUuid::createUuid().toString());
            page->showDevice(d, 0);
            check(d);
            devices << d;
        }
    }
    // The pattern is anchored at both ends, so it counts complete log lines for answered restarts
    // and nothing else.
    int restarts(int i) { return sims.at(i)->count("^REQ /system/restart.php auth=none status=200$"); }

    // Held by pointer, so a simulator stays at the same address when the vector grows. The
    // fixture's TearDown has dropped the page before these are destroyed.
    std::vector<std::unique_ptr<camtest::CameraSim>> sims;
    QList<TySpDeviceInfo> devices;
};

TEST_F(DevicesMaintenance, RestartGoesFromTheLastToTheFirstAndCounts)
{
    cameras(3);
    QStringList texts;
    // Samples the wait dialog's text on each turn and keeps only changes. It answers false
    // throughout, so that it goes on watching until the end of the test.
    EveryTurn watch([&] {
        if (QLoaddingDlg *wait = page->loadingDialog())
            if (texts.isEmpty() || texts.last() != wait->textLabel()->text())
                texts << wait->textLabel()->text();
        return false;
    });
    page->slotPopupMenu(QSetupDeviceTreeView::kMenuRestart);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sims.at(i)->waitFor("^REQ /system/restart.php auth=none status=200$")) << i;
    // The number in the text counts finished steps upwards, although the rows are taken from the
    // last to the first.
    EXPECT_EQ(texts.last(), "Restart device(s) 3 / 3");
    EXPECT_EQ(page->loadingDialog(), nullptr) << "the wait dialog goes at the end";

    // A device that does not answer ends the pass there: the first checked
    // row is reached last, so only a silent last row shows the order.
    page->deviceTree()->getModel()->setDeviceCheckState(devices.at(0), false);
    // Uses a port without a listener, so its restart fails. Being added last, it is the first row
    // the next pass reaches.
    const TySpDeviceInfo silent = record(ZELKOR_CAMERA, "Silent");
    silent->SetUuid(QUuid::createUuid().toString());
    page->showDevice(silent, 0);
    check(silent);
    page->restartDevices();
    // Both still have the 1 from the first pass. A pass that began at the top would have restarted
    // Cam1 and Cam2 again before it came to the silent device, and both counts would be 2.
    EXPECT_EQ(restarts(1), 1) << "not reached after the silent device";
    EXPECT_EQ(restarts(2), 1);
}

TEST_F(DevicesMaintenance, CancellingEndsThePassBeforeTheNextDevice)
{
    cameras(3);
    EveryTurn cancel([&] {
        QLoaddingDlg *wait = page->loadingDialog();
        // "1 / 3" is the step of the last row, Cam2. Cancelling there lets that restart finish,
        // and the pass must stop before it turns to Cam1.
        if (!wait || wait->textLabel()->text() != "Restart device(s) 1 / 3")
            return false;
        emit wait->signalExitLoading();
        // Answering true stops the timer, so the second pass below is not cancelled as well.
        return true;
    });
    page->restartDevices();
    ASSERT_TRUE(sims.at(2)->waitFor("^REQ /system/restart.php auth=none status=200$"));
    EXPECT_EQ(restarts(1), 0);
    EXPECT_EQ(restarts(0), 0);
    // The next pass starts with the flag cleared.
    page->restartDevices();
    // Cam0 is the last one a pass reaches, so its request shows that the second pass ran through
    // all three rows.
    EXPECT_TRUE(sims.at(0)->waitFor("^REQ /system/restart.php auth=none status=200$"))
        << restarts(0) << restarts(1) << restarts(2);
}

// The pass works on the devices chosen when it started: rows that move
// while it lets the event loop run do not send a command to another device.
TEST_F(DevicesMaintenance, APassKeepsToTheDevicesItStartedWith)
{
    cameras(3);
    EveryTurn shift([&] {
        QLoaddingDlg *wait = page->loadingDialog();
        if (!wait || wait->textLabel()->text() != "Restart device(s) 1 / 3")
            return false;
        // The first row goes: every later row moves up by one.
        page->deviceTree()->removeDeviceAll(devices.at(0));
        // The removal must happen once only, in the middle of the pass, so the timer stops here.
        return true;
    });
    page->restartDevices();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sims.at(i)->waitFor("^REQ /system/restart.php auth=none status=200$")) << i;
    // A pass that went by row number would fail this: after Cam2 at row 2, Cam0 is removed and
    // Cam2 moves to row 1, so Cam2 would be restarted twice and Cam0 not at all. Cam0 still gets
    // its command although its row is gone.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(restarts(i), 1) << i;
}

TEST_F(DevicesMaintenance, ResetAndDefaultOfSystemCommandTypesGoThroughTheSearch)
{
    discoverytest::DiscoverySim sim;
    ASSERT_TRUE(sim.start({"--password", "kvrtq", "--device", "name=nvr1,channel=0"}));
    search.SetTransport(sim.transport());
    makePage();
    const discoverytest::SimDevice s = sim.device("nvr1");
    // The record takes port, address, MAC and password from the simulated device, so that the
    // commands find it and are accepted.
    const TySpDeviceInfo nvr = record(4, "NVR", s.httpPort, s.address);
    nvr->SetUuid(QUuid::createUuid().toString());
    nvr->SetMacAddress(s.mac);
    nvr->SetPassword("kvrtq");
    page->showDevice(nvr, 0);
    check(nvr);
    page->slotPopupMenu(QSetupDeviceTreeView::kMenuReset);
    page->slotPopupMenu(QSetupDeviceTreeView::kMenuDefault);
    // The requests arrive through the simulator's own log, so the test waits for both lines before
    // it looks at their order.
    ASSERT_TRUE(sim.waitForLines("REQ nvr1 system", 2)) << sim.lines().join("\n").toStdString();
    QStringList requests;
    for (const QString &l : sim.lines())
        if (l.startsWith("REQ nvr1 system"))
            requests << l;
    // Lines of other kinds have been filtered out, so this compares just the two commands, each
    // sent once and in the order of the menu calls.
    EXPECT_EQ(requests, QStringList({"REQ nvr1 system.cgi action=reset", "REQ nvr1 system.cgi action=default"}));
}

TEST_F(DevicesMaintenance, ACheckShowsTheCodeAndReadsTheConfiguration)
{
    cameras(1);
    ASSERT_TRUE(sims.at(0)->control("/sim/page?path=/system/network.php&status=200&body=T0s"));
    // The version the simulator will report in its configuration, which the check goes on to read
    // once the device has answered it with 200.
    ASSERT_TRUE(sims.at(0)->control("/sim/config?firmware=3.0.1"));
    page->slotPopupMenu(QSetupDeviceTreeView::kMenuCheckDevice);
    QList<TySpDeviceInfo> shown;
    page->deviceTree()->getDeviceList(shown);
    ASSERT_EQ(shown.size(), 1);
    // After the read the row holds another object with the same UUID. The old pointer in devices
    // no longer stands for the row, so the steps below use shown.at(0).
    EXPECT_NE(shown.at(0), devices.at(0)) << "the row holds the record read back";
    EXPECT_EQ(shown.at(0)->GetUuid(), devices.at(0)->GetUuid());
    EXPECT_TRUE(sims.at(0)->waitFor("^REQ /config.txt "));

    // 401 shows the refused-login state.
    ASSERT_TRUE(sims.at(0)->control("/sim/page?path=/system/network.php&status=401"));
    page->checkDevice(shown.at(0));
    // The lookup may give a cell of another column, while the status is kept in the first one, so
    // the index is moved to column 0 before reading.
    const QModelIndex cell =
        page->deviceTree()->getMainModel()->findDeviceCell(shown.at(0))->index();
    EXPECT_EQ(cell.siblingAtColumn(0).data(QSetupDeviceTreeListModel::kStatusRole).toInt(), 2);
}

TEST_F(DevicesMaintenance, FirmwareUpgradeWantsOneModel)
{
    makePage();
    QStringList boxes, filters;
    PanelSeams seams;
    seams.messageBox = [&](int, const QString &, const QString &text, int) {
        boxes << text;
        return 1;
    };
    seams.openFileName = [&](const QString &, const QString &, const QString &filter) {
        filters << filter;
        // An empty name is what a file dialog returns when it is cancelled, so the upgrade goes no
        // further than asking.
        return QString();
    };
    PanelSeams::Scope scope(seams);
    QList<TySpDeviceInfo> two;
    for (const char *model : {"IPC-A100", "IPC-B200"}) {
        const TySpDeviceInfo d = record(3, model);
        d->SetUuid(QUuid::createUuid().toString());
        d->SetModelName(model);
        page->showDevice(d, 0);
        check(d);
        two << d;
    }
    page->slotPopupMenu(QSetupDeviceTreeView::kMenuFwUpgrade);
    // With two different models ticked, the refusal comes before the file dialog, which is why no
    // filter has been recorded.
    EXPECT_EQ(boxes, QStringList({"You can not update it at once some kind of model"}));
    EXPECT_TRUE(filters.isEmpty());

    // With one row unticked a single model remains, and the same command now gets as far as the
    // file dialog.
    page->deviceTree()->getModel()->setDeviceCheckState(two.at(1), false);
    page->upgradeFirmware();
    EXPECT_EQ(filters, QStringList({"img Files (*.img);;All Files (*)"}));
    EXPECT_EQ(page->upgradeDialog(), nullptr) << "no file chosen: no dialog";
}

TEST_F(DevicesMaintenance, WebPagesOpenAtTheSetupPort)
{
    makePage();
    QList<QUrl> opened;
    PanelSeams seams;
    seams.openUrl = [&](const QUrl &url) {
        opened << url;
        return true;
    };
    PanelSeams::Scope scope(seams);
    for (const char *address : {"10.0.0.7", "::1", "10.0.0.8:81", "evil@host:81/x"}) {
        // ONVIF cameras: the firmware poller leaves them alone.
        const TySpDeviceInfo d = record(3, address, 0, address);
        d->SetUuid(QUuid::createUuid().toString());
        d->SetSetupPort(8080);
        page->showDevice(d, 0);
        check(d);
    }
    page->slotPopupMenu(QSetupDeviceTreeView::kMenuOpenWebPage);
    QStringList texts;
    for (const QUrl &u : qAsConst(opened))
        texts << u.toString();
    // Four addresses give three URLs, in row order. The IPv6 address is put in brackets, the port
    // 81 carried by the third address gives way to the setup port, and the address with a user
    // part before the host opens nothing.
    EXPECT_EQ(texts, QStringList({"http://10.0.0.7:8080", "http://[::1]:8080", "http://10.0.0.8:8080"}));
}


// A recorder behind the location service opens what the recording test
// plug-in resolves for it, a port it carries replaced by the setup port;
// nothing resolved opens nothing.
TEST_F(DevicesMaintenance, AResolvedRecorderOpensAtItsSetupPort)
{
    const QString folder = orvtest::makeTempDir(QStringLiteral("plugins"));
    ASSERT_TRUE(QFile::link(orvtest::binDir() + "/pditest.pdi", folder + "/pditest.pdi"));
    // The two files form a chain: model 1 names protocol 1, and protocol 1 names the file pditest
    // with the extension pdi, which is the link made above. The recorder further down uses model
    // number 1 to get there.
    ASSERT_TRUE(orvtest::writeFile(folder + "/DeviceModels.xml",
                                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceModels>\n<DeviceModel>"
                                   "<DeviceModelID>1</DeviceModelID><Name>Model 1</Name>"
                                   "<ProtocolID>1</ProtocolID><UseSearch>true</UseSearch></DeviceModel>\n"
                                   "</DeviceModels>\n"));
    ASSERT_TRUE(orvtest::writeFile(folder + "/Protocols.xml",
                                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Protocols>\n<Protocol>"
                                   "<ProtocolID>1</ProtocolID><Name>pditest</Name><FileName>pditest</FileName>"
                                   "<FileExtName>pdi</FileExtName></Protocol>\n</Protocols>\n"));
    // The folder must be set before the catalogues are loaded, since they are read from it.
    config.SetFolder(1, folder);
    // Only the two lists a session needs are there: the others fail.
    config.LoadCatalogues();
    // The library the sessions load: its replies are set here.
    QLibrary plugin(orvtest::binDir() + "/pditest.pdi");
    ASSERT_TRUE(plugin.load()) << qPrintable(plugin.errorString());
    const auto reset = reinterpret_cast<PFN_PDITEST_Reset>(plugin.resolve("PDITEST_Reset"));
    const auto setReply = reinterpret_cast<PFN_PDITEST_SetReply>(plugin.resolve("PDITEST_SetReply"));
    // Both functions are called through these pointers below, so a name the library does not
    // export must end the test here.
    ASSERT_TRUE(reset && setReply);

    const TySpDeviceInfo nvr = stored(record(4, "NVR"), 1);
    nvr->SetPdiModelID(1);
    nvr->SetParentDeviceIndex(0);
    // With the location service switched on and an ID set, the host comes from what the plug-in
    // resolves. The record's own loopback address must not appear in the opened URL.
    nvr->SetEnableDvrns(true);
    nvr->SetDvrnsID(QStringLiteral("NVR0001"));
    nvr->SetSetupPort(8080);
    makePage();
    QList<QUrl> opened;
    PanelSeams seams;
    seams.openUrl = [&](const QUrl &url) {
        opened << url;
        return true;
    };
    PanelSeams::Scope scope(seams);
    check(nvr);
    for (const char *resolved : {"host:81", "", "evil@host:81"}) {
        SCOPED_TRACE(resolved);
        // The plug-in keeps its replies between calls, so each round clears the former one before
        // setting its own.
        reset();
        setReply("PDILIVE_GetDdvrlsAddress", QString::fromLatin1(resolved));
        opened.clear();
        page->slotPopupMenu(QSetupDeviceTreeView::kMenuOpenWebPage);
        QStringList texts;
        for (const QUrl &u : qAsConst(opened))
            texts << u.toString();
        // Only "host:81" begins with h and opens a page, with 81 replaced by 8080. The empty reply
        // and the one with a user part must both open nothing.
        EXPECT_EQ(texts, *resolved == 'h' ? QStringList{"http://host:8080"} : QStringList());
    }
    // Leaves no reply behind for other tests in the same process that use this library.
    reset();
}

// A device whose "/config.txt" is larger than any reply is taken: the read
// is dropped and the row keeps its record.
TEST_F(DevicesMaintenance, AnOversizedConfigurationIsRefused)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int served = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, [socket, &served] {
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            ++served;
            // The body is 16 MiB plus the 15 bytes of the first line. The firmware line stands at
            // the very front, so a reader that cut the reply short and used what it had would show
            // 9.9.9 instead of keeping 1.0.
            const QByteArray body = "firmware=9.9.9\n" + QByteArray(16 * 1024 * 1024, 'x');
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        });
    });
    makePage();
    const TySpDeviceInfo cam = record(ZELKOR_CAMERA, "Big", server.serverPort());
    cam->SetUuid(QUuid::createUuid().toString());
    cam->SetFirmware("1.0");
    page->showDevice(cam, 0);
    page->refreshDeviceConfig(cam);
    // Shows that the configuration really was asked for. Without this, an unchanged record could
    // just mean that no read took place.
    EXPECT_EQ(served, 1);
    QList<TySpDeviceInfo> shown;
    page->deviceTree()->getDeviceList(shown);
    ASSERT_EQ(shown.size(), 1);
    // The same object is still in the row, unlike after a successful read, which puts a new record
    // there.
    EXPECT_EQ(shown.at(0), cam);
    EXPECT_EQ(cam->GetFirmware(), "1.0");
}

// Stands in for a quick view window without any video. Only closing does something: it emits the
// signal by which the page learns that the view can go.
class FakeQuickView : public IQuickView
{
public:
    QWidget *widget() const override { return m_widget.get(); }
    void setKeepOpenOnFocus(bool) override {}
    void setItemKey(const QString &key) override { m_key = key; }
    QString itemKey() const override { return m_key; }
    void showWithTimeout(int) override {}
    void closeWindow() override { emit signalClosed(); }

private:
    // The view owns its widget, so a pointer taken from widget() is valid only as long as the page
    // or somebody else holds the view.
    std::unique_ptr<QWidget> m_widget = std::make_unique<QWidget>();
    QString m_key;
};

class QuickViewContainer : public SetupTestContainer
{
public:
    // Notes what was asked for and hands out a new fake each time, so a test can check the device
    // and the live flag as well as the number of requests.
    QSharedPointer<IQuickView> createQuickView(const TySpDeviceInfo &device, bool live, const QDateTime &) override
    {
        asked << qMakePair(device, live);
        return QSharedPointer<IQuickView>(new FakeQuickView);
    }
    QList<QPair<TySpDeviceInfo, bool>> asked;
};

TEST_F(DevicesPage, QuickViewOpensLiveForVideoDevicesOnly)
{
    makePage();
    QuickViewContainer quick;
    quick.setSkin(realskin::skin());
    // Replaces the fixture's owner after the page was built. The page has to look up the owner
    // when the menu is used, or the request would not reach this container.
    SetupContext::instance()->owner = &quick;
    const TySpDeviceInfo nvr = record(4, "NVR");
    nvr->SetUuid(QUuid::createUuid().toString());
    const TySpDeviceInfo cam = record(3, "Cam", 0, "10.0.0.9");
    cam->SetUuid(QUuid::createUuid().toString());
    page->showDevice(nvr, 0);
    page->showDevice(cam, 0);
    check(nvr);
    page->slotPopupMenu(QSetupDeviceTreeView::kMenuQuickView);
    EXPECT_TRUE(quick.asked.isEmpty()) << "a recorder has no quick view";
    // The recorder must be unticked first, because the command takes all ticked rows and the next
    // check is about the camera alone.
    page->deviceTree()->getModel()->setDeviceCheckState(nvr, false);
    check(cam);
    page->slotPopupMenu(QSetupDeviceTreeView::kMenuQuickView);
    ASSERT_EQ(quick.asked.size(), 1);
    EXPECT_EQ(quick.asked.at(0).first, cam);
    EXPECT_TRUE(quick.asked.at(0).second) << "live";
    ASSERT_EQ(page->quickViews().size(), 1);
    QWidget *view = page->quickViews().at(0)->widget();
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->windowFlags() & Qt::WindowStaysOnTopHint);
    // Closed, it is let go; what is left goes with the page.
    page->quickViews().at(0)->closeWindow();
    // The page may drop the view on a later turn of the event loop, so the test waits for the list
    // to empty. The widget pointer taken above must not be used after this.
    ASSERT_TRUE(orvtest::waitUntil([&] { return page->quickViews().isEmpty(); }, 5000));
}


// The status and the tick of a channel belong to its row's first cell,
// where the row painter and the checked list read them.
TEST_F(DevicesPage, AChannelsStatusAndTickLandOnItsRow)
{
    makePage();
    const TySpDeviceInfo nvr = record(4, "NVR");
    nvr->SetUuid(QUuid::createUuid().toString());
    const TySpDeviceInfo channel = record(5, "CH1");
    channel->SetUuid(QUuid::createUuid().toString());
    nvr->AddChild(channel);
    // Only the recorder is shown. Its channel gets a row because it was added as a child before
    // this call.
    page->showDevice(nvr, 0);
    ASSERT_TRUE(page->setDeviceStatus(channel, 103));
    QSetupDeviceTreeListModel *model = page->deviceTree()->getMainModel();
    const QModelIndex row = model->findDeviceCell(channel)->index().siblingAtColumn(0);
    // Code 103 becomes status 2, the same value a check answered with 401 leaves on a row.
    EXPECT_EQ(row.data(QSetupDeviceTreeListModel::kStatusRole).toInt(), 2);
    // Unticked first and ticked afterwards, so both directions are seen to reach the channel's own
    // row.
    ASSERT_TRUE(model->setDeviceCheckState(channel, false));
    EXPECT_EQ(row.data(QSetupDeviceTreeListModel::kCheckRole).toInt(), 0);
    ASSERT_TRUE(model->setDeviceCheckState(channel, true));
    // The checked list holds indexes of the first column, so the tick must be stored there for the
    // row to be found.
    EXPECT_TRUE(model->getCheckedIndexes(true).contains(row));
}
} // namespace
