// The setup session against real configuration and activity-log files: the
// working copy, what closing applies and logs, the export before the close,
// and the passes over devices, groups and users.
#include "setupfixture.h"

#include "../widgets/realskin.h"
#include "../../sim/camera/camera_peer.h"

#include <database/activelogdatabase.h>
#include <dizezaruda/dizezaruda.h>
#include <panels/disppanel.h>
#include <session/deviceeventmanager.h>
#include <session/hubsessionservices.h>
#include <session/pdimanage.h>
#include <session/pdimanageregistry.h>
#include <setup/devices/qdevicedlg.h>
#include <setup/devices/qdeviceregistergroupdlg.h>
#include <setup/discovery/qdiscoverydlg.h>
#include <setup/ovsetupdlg.h>
#include <setup/trees/qsetupdevicetreeview.h>
#include <shell/mainpanel.h>
#include <shell/tabwidget.h>
#include <widgets/colormessagebox.h>
#include <widgets/ovcontainer.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace shelltest;

namespace {
TySpDeviceInfo camera(const QString &name, const QString &address)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetDeviceType(ONVIF_CAMERA);
    d->SetDeviceName(name);
    d->SetAddress(address);
    d->SetHttpPort(80);
    return d;
}

} // namespace

namespace {

// The session services the program's main window gives the hub.
struct WithSessionServices {
    // The services are attached to the hub for the life of this object. The destructor body runs
    // before the members are destroyed, so the hub lets go of the pointer while the services still
    // exist.
    explicit WithSessionServices(QGlobalConfig *hub) : hub(hub), services(hub) { hub->setServices(&services); }
    ~WithSessionServices() { hub->setServices(nullptr); }
    QGlobalConfig *hub;
    CHubSessionServices services;
};

} // namespace

TEST_F(SetupSession, OpensOnlyForAnUnlockedAdministrator)
{
    // The two refusals are tried one at a time: first the lock alone, for both dialogs, then an
    // unlocked screen with nobody logged in.
    hub->setScreenLocked(true);
    panel->slotSetupDlg();
    panel->slotPreference();
    EXPECT_FALSE(panel->setupDialog());
    EXPECT_FALSE(panel->preferenceDialog());
    hub->setScreenLocked(false);
    hub->setLoginUser(QString(), false);
    panel->slotSetupDlg();
    EXPECT_FALSE(panel->setupDialog());

    ASSERT_TRUE(hub->setLoginUser(QStringLiteral("admin"), false));
    QGlobalConfig *copy = open();
    ASSERT_TRUE(copy);
    // The session works on a configuration of its own, with its own session registry, so edits in
    // the setup window do not touch the live sessions. The login is carried over to it.
    EXPECT_NE(copy, hub);
    EXPECT_TRUE(copy->getPDIManageRegistry());
    EXPECT_NE(copy->getPDIManageRegistry(), CPDIManageRegistry::Instance());
    EXPECT_EQ(copy->getLoginUserId(), QStringLiteral("admin"));
}

TEST_F(SetupSession, CloseWithoutChangesWritesAndReloadsNothing)
{
    QGlobalConfig *copy = open();
    ASSERT_TRUE(copy);
    // The device goes into the copy without a call to update(), so the close takes the copy as
    // unchanged and drops the device.
    copy->addDevice(camera(QStringLiteral("unsaved"), QStringLiteral("127.0.0.9")), false, false);
    // The log rows are read and the spies attached after the session is open, so what opening
    // itself writes or signals is not counted against the close.
    const QStringList before = rowsAfterFlush();
    QSignalSpy reloads(hub, &QGlobalConfig::SignalMapTreeUpdate);
    QSignalSpy userReloads(hub, &QGlobalConfig::signalChangeUserConfig);
    panel->slotSetupDlgClose();
    EXPECT_FALSE(panel->setupCopy());
    EXPECT_FALSE(panel->setupDialog());
    EXPECT_EQ(rowsAfterFlush(), before);
    EXPECT_EQ(userReloads.count(), 0);
    // Only the closing map-tree refresh.
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM tbl_devices")), QStringLiteral("0"));
}

TEST_F(SetupSession, SavedKindsAreLoggedInOrderAndUsersReload)
{
    QGlobalConfig *copy = open();
    ASSERT_TRUE(copy);
    // Three kinds of change are marked at once, and the close is expected to write one log row for
    // each of them in a fixed order: 3, 5, 4, which is not the order of their numbers.
    copy->update(0x1 | 0x2 | 0x4);
    const QStringList before = rowsAfterFlush();
    QSignalSpy userReloads(hub, &QGlobalConfig::signalChangeUserConfig);
    panel->slotSetupDlgClose();
    const QStringList expected = before + QStringList{"1|3", "1|5", "1|4"};
    EXPECT_EQ(rowsAfterFlush(), expected);
    EXPECT_EQ(userReloads.count(), 1);
    EXPECT_FALSE(panel->setupCopy());
}

TEST_F(SetupSession, AddedDeviceIsStoredOnceWithStatusAndEventsEvenAfterAnExport)
{
    WithSessionServices services(hub);
    QGlobalConfig *copy = open();
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->addDevice(camera(QStringLiteral("door"), QStringLiteral("127.0.0.2")),
                                false, false));
    copy->update(0x1);
    // The export stores the copy's devices while the session stays open, so "door" is in the
    // database before the close. The close that follows must recognise it as stored and add "yard"
    // alone.
    panel->UpdateConfigDatabase();
    ASSERT_EQ(sql(QStringLiteral("SELECT device_name FROM tbl_devices")), QStringLiteral("door"));
    // Saved again after the export, with one more camera.
    ASSERT_TRUE(copy->addDevice(camera(QStringLiteral("yard"), QStringLiteral("127.0.0.3")),
                                false, false));
    copy->update(0x1);
    panel->slotSetupDlgClose();

    // Two rows in index order show both that "door" was not inserted a second time and that it
    // kept its place ahead of "yard".
    EXPECT_EQ(sql(QStringLiteral("SELECT device_name FROM tbl_devices ORDER BY device_index")),
              QStringLiteral("door\nyard"));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM tbl_devices WHERE event_enable = 1")),
              QStringLiteral("2"));
    const QList<TySpDeviceInfo> live = hub->getDeviceList(true);
    ASSERT_EQ(live.size(), 2);
    for (const TySpDeviceInfo &d : live) {
        // For each live device three things must be in place right after the close: a status entry
        // under its UUID, the event flag, and a session that its manage ID leads to.
        TySpDevStatus status;
        EXPECT_TRUE(QDeviceEventManager::instance()->FindDeviceStatus(d->GetUuid(), status))
            << d->GetDeviceName().toStdString();
        EXPECT_TRUE(d->IsEventEnable());
        // A view can connect it at once, without a restart.
        const CPDIManage *session = CPDIManageRegistry::Instance()->Find(d->GetManageID());
        ASSERT_TRUE(session) << d->GetDeviceName().toStdString();
        EXPECT_EQ(session->GetDeviceKey(), d->GetUuid());
    }
}

TEST_F(SetupSession, GroupsAndUsersFollowTheCopy)
{
    // A stored recorder with two channels, a user group and its user.
    TySpDeviceInfo recorder(new DEVICE_INFO);
    recorder->SetDeviceType(NVR);
    recorder->SetDeviceName(QStringLiteral("nvr"));
    // The recorder is stored before its channels because they name their parent by its device
    // index, which is read from the record once it has been added. The user below likewise takes
    // the index of a group added first.
    ASSERT_TRUE(hub->addDevice(recorder, true, false));
    for (int ch = 0; ch < 2; ++ch) {
        TySpDeviceInfo channel(new DEVICE_INFO);
        channel->SetDeviceType(CHILD_CAMERA);
        channel->SetDeviceChannel(ch);
        channel->SetParentDeviceIndex(recorder->GetDeviceIndex());
        channel->SetDeviceName(QStringLiteral("ch%1").arg(ch));
        ASSERT_TRUE(hub->addDevice(channel, true, false));
    }
    TySpUserGroupInfo group(new USERGROUP_STRUCT);
    group->user_group_name = QStringLiteral("night");
    group->permission_level = 1;
    ASSERT_TRUE(hub->addUserGroup(group, true));
    TySpUserInfo user(new USER_STRUCT);
    user->id = QStringLiteral("guard");
    user->password = QStringLiteral("pw");
    user->user_group_index = group->user_group_index;
    ASSERT_TRUE(hub->addUser(user, true));

    QGlobalConfig *copy = open();
    ASSERT_TRUE(copy);
    // A group of the recorder and both its channels, and one of a camera
    // added in the same session.
    TySpDeviceGroupInfo all(new DEVICE_GROUP_INFO);
    all->device_group_name = QStringLiteral("all");
    // The group is given the recorder and both channels, yet the stored list is expected to hold
    // just the recorder's index: "all:1" if that index is 1.
    for (const TySpDeviceInfo &d : copy->getDeviceList(true))
        all->devices << d;
    ASSERT_TRUE(copy->addDeviceGroup(all, false));
    // When this camera joins the group it is new in the copy. The save has to store the camera and
    // write its new database index into the group's list, which the query for newIndex checks.
    const TySpDeviceInfo added = camera(QStringLiteral("new"), QStringLiteral("127.0.0.4"));
    ASSERT_TRUE(copy->addDevice(added, false, false));
    TySpDeviceGroupInfo fresh(new DEVICE_GROUP_INFO);
    fresh->device_group_name = QStringLiteral("fresh");
    fresh->devices << added;
    ASSERT_TRUE(copy->addDeviceGroup(fresh, false));
    // The copy holds its own record of the user group. The unique key finds it there, and the key
    // passed to the deletion is then taken from the copy's record, not the hub's.
    const TySpUserGroupInfo copyGroup = copy->getUserGroupInfoByUniqueKey(group->unique_key);
    ASSERT_TRUE(copyGroup);
    ASSERT_TRUE(copy->deleteUserGroup(copyGroup->user_group_key, false));
    copy->update(0x1 | 0x2);
    panel->slotSetupDlgClose();

    const QString recorderIndex = QString::number(recorder->GetDeviceIndex());
    const QString newIndex =
        sql(QStringLiteral("SELECT device_index FROM tbl_devices WHERE device_name = 'new'"));
    EXPECT_EQ(sql(QStringLiteral("SELECT device_group_name || ':' || device_list FROM "
                                 "tbl_device_groups ORDER BY device_group_name")),
              QStringLiteral("all:%1\nfresh:%2").arg(recorderIndex, newIndex));
    // The user "guard" is not deleted by name anywhere; his row has to go along with his group.
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM tbl_users WHERE id = 'guard'")),
              QStringLiteral("0"));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM tbl_user_groups WHERE "
                                 "user_group_name = 'night'")),
              QStringLiteral("0"));
}

TEST_F(SetupSession, AStoredIndexWithoutADeviceIsReported)
{
    TySpDeviceGroupInfo group(new DEVICE_GROUP_INFO);
    group->device_group_name = QStringLiteral("stale");
    // No device has been stored here, so index 77 leads nowhere when the groups are linked.
    group->device_list = QStringLiteral("77");
    ASSERT_TRUE(hub->addDeviceGroup(group, true));
    // The capture is set up directly before the call, so the message it finds comes from the
    // relinking.
    MessageCapture messages;
    panel->relinkDeviceGroups();
    EXPECT_TRUE(messages.lines().contains(QStringLiteral("device not exist")));
    EXPECT_TRUE(group->devices.isEmpty());
    // The stored text is kept although it could not be resolved, so relinking does not by itself
    // erase a group's membership.
    EXPECT_EQ(group->device_list, QStringLiteral("77"));
}

TEST_F(SetupSession, AutomaticLockClosesBothDialogsUnapplied)
{
    QGlobalConfig *copy = open();
    ASSERT_TRUE(copy);
    copy->addDevice(camera(QStringLiteral("unsaved"), QStringLiteral("127.0.0.5")), false, false);
    // The copy is marked as changed, so an ordinary close would store the device. The empty table
    // at the end therefore shows that the lock discards the session.
    copy->update(0x1);
    bool preferenceWasOpen = false;
    // slotPreference() does not return while its dialog is open. The zero timer fires from the
    // event loop that runs meanwhile, notes that the dialog is there, and then closes both as the
    // lock does.
    QTimer::singleShot(0, [&] {
        preferenceWasOpen = panel->preferenceDialog() != nullptr;
        panel->closeConfigurationDialogs();
    });
    // If the lock failed to close the preference dialog, the test would hang in slotPreference().
    // After 10 s this timer closes it, so the run can go on.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (panel->preferenceDialog())
            panel->preferenceDialog()->close();
    });
    guard.start(10000);
    panel->slotPreference();
    // Without this check the test would also pass if the preference dialog had not opened at all.
    EXPECT_TRUE(preferenceWasOpen);
    EXPECT_FALSE(panel->preferenceDialog());
    EXPECT_FALSE(panel->setupDialog());
    EXPECT_FALSE(panel->setupCopy());
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM tbl_devices")), QStringLiteral("0"));
}

// A device changed only in its name gets a new session; an unchanged one
// keeps its own; a removed recorder goes with its channels and the map
// camera items that name it.
TEST_F(SetupSession, DevicePassRecreatesChangedSessionsAndRemovesWhatWentInTheCopy)
{
    CPDIManageRegistry *registry = CPDIManageRegistry::Instance();
    registry->SetConfig(hub);
    // Unique keys are kept instead of the records themselves, because the live records are looked
    // up again after reloadLiveDevices().
    auto stored = [&](const TySpDeviceInfo &d) {
        EXPECT_TRUE(hub->addDevice(d, true, false));
        return d->GetUniqueKey();
    };
    const QString renamedKey = stored(camera(QStringLiteral("gate"), QStringLiteral("127.0.0.6")));
    const QString steadyKey = stored(camera(QStringLiteral("hall"), QStringLiteral("127.0.0.7")));
    TySpDeviceInfo nvr(new DEVICE_INFO);
    nvr->SetDeviceType(NVR);
    nvr->SetDeviceName(QStringLiteral("nvr"));
    const QString recorderKey = stored(nvr);
    for (int ch = 0; ch < 2; ++ch) {
        TySpDeviceInfo channel(new DEVICE_INFO);
        channel->SetDeviceType(CHILD_CAMERA);
        channel->SetDeviceChannel(ch);
        channel->SetParentDeviceIndex(nvr->GetDeviceIndex());
        ASSERT_TRUE(hub->addDevice(channel, true, false));
    }
    reloadLiveDevices();
    const TySpDeviceInfo renamed = hub->getDeviceInfoByUniqueKey(renamedKey);
    const TySpDeviceInfo steady = hub->getDeviceInfoByUniqueKey(steadyKey);
    const TySpDeviceInfo recorder = hub->getDeviceInfoByUniqueKey(recorderKey);
    ASSERT_TRUE(renamed && steady && recorder);
    // Sessions are made by hand for the two cameras and the recorder, three in all; the channels
    // get none. After the close two are left, since the recorder's goes with it.
    for (const TySpDeviceInfo &d : {renamed, steady, recorder})
        d->SetManageID(registry->Create(d->GetDeviceType(), d->GetUuid(), 0, true)->GetIndex());
    tySpMap map(new st_map);
    map->_name = QStringLiteral("floor");
    ASSERT_TRUE(hub->upsertMap(map, true));
    // The item carries the device key twice, as its name and inside the XML of its extra
    // information, so it can be tied to the device it shows.
    auto mapItem = [&](const QString &deviceKey) {
        tySpMapItem item(new st_map_item);
        item->_map_key = map->_key;
        item->_type = 1;
        item->_name = deviceKey;
        item->_ext_info = QStringLiteral("<cam><device>%1</device></cam>").arg(deviceKey);
        EXPECT_TRUE(hub->upsertMapItem(item, true));
        return item;
    };
    const tySpMapItem recorderItem = mapItem(recorder->GetUniqueKey());
    const tySpMapItem steadyItem = mapItem(steady->GetUniqueKey());
    // Holding the shared pointers keeps the old session objects alive. A new session therefore
    // cannot be given the same address, and comparing pointers later tells a recreated session
    // from a kept one.
    const TySpPDIManage renamedBefore = registry->FindShared(renamed->GetManageID());
    const TySpPDIManage steadyBefore = registry->FindShared(steady->GetManageID());

    QGlobalConfig *copy = open();
    ASSERT_TRUE(copy);
    // The name alone changes, while the address, port and type stay as they were. That is enough
    // for the device pass to make the session again.
    copy->getDeviceInfoByUniqueKey(renamed->GetUniqueKey())->SetDeviceName(QStringLiteral("gate 2"));
    // The recorder and its channels are both deleted in the copy, leaving the two cameras.
    for (const TySpDeviceInfo &d : copy->getDeviceList(true)) {
        if (d->GetDeviceType() == NVR || d->GetDeviceType() == CHILD_CAMERA) {
            ASSERT_TRUE(copy->deleteDevice(d, false));
        }
    }
    copy->update(0x1);
    panel->slotSetupDlgClose();

    EXPECT_EQ(sql(QStringLiteral("SELECT device_name FROM tbl_devices ORDER BY device_index")),
              QStringLiteral("gate 2\nhall"));
    EXPECT_EQ(hub->getDeviceList(true).size(), 2);
    // One session each, under the keys of their records.
    for (const TySpDeviceInfo &d : {renamed, steady}) {
        CPDIManage *session = registry->Find(d->GetManageID());
        ASSERT_TRUE(session) << d->GetDeviceName().toStdString();
        EXPECT_EQ(session->GetDeviceKey(), d->GetUuid());
    }
    EXPECT_EQ(registry->GetAll().size(), 2u);
    // The renamed device must have a different session object from before, and the untouched one
    // the very same object, so a view on it would not be disturbed.
    EXPECT_NE(registry->FindShared(renamed->GetManageID()), renamedBefore);
    EXPECT_EQ(registry->FindShared(steady->GetManageID()), steadyBefore);
    // The item naming the removed recorder is gone from the hub, while the item of the camera that
    // stayed remains, in memory and in the table.
    EXPECT_FALSE(hub->getMapItem(recorderItem->_key));
    EXPECT_TRUE(hub->getMapItem(steadyItem->_key));
    EXPECT_EQ(sql(QStringLiteral("SELECT _name FROM tbl_map_item")), steady->GetUniqueKey());
}

// What the device pass does to the display tabs: a changed device and the
// channels of a removed recorder let go of their views, in live and playback
// tabs; a channel changed in its name keeps its view.
TEST_F(SetupSession, ChangedAndRemovedDevicesReleaseTheirViews)
{
    REQUIRE_SKIN();
    container.setSkin(realskin::skin());
    hub->setSkin(realskin::skin());
    UI::setCurrentSkin(realskin::skin());
    // The panel is made anew once the container, the hub and the widgets have the skin, so that
    // its display panels are built with it. It replaces the fixture's panel, which the rest of the
    // test then uses through the same pointer.
    panel = std::make_unique<ORVALITEV2::MainPanel>(1, nullptr, &container, true);
    ASSERT_TRUE(panel->initialize(nullptr));
    ORVALITEV2::DispPanel *live = panel->tabWidget()->addDispPanel(0);
    ORVALITEV2::DispPanel *playback = panel->tabWidget()->addDispPanel(5);
    ASSERT_TRUE(live && playback);

    auto stored = [&](const TySpDeviceInfo &d) {
        EXPECT_TRUE(hub->addDevice(d, true, false));
        return d->GetUniqueKey();
    };
    // The channels are named after their recorder, for example "old ch0" and "old ch1". The
    // deletion further down relies on this when it picks devices by the prefix "old".
    auto recorderWithChannels = [&](const QString &name) {
        TySpDeviceInfo nvr(new DEVICE_INFO);
        nvr->SetDeviceType(NVR);
        nvr->SetDeviceName(name);
        stored(nvr);
        for (int ch = 0; ch < 2; ++ch) {
            TySpDeviceInfo channel(new DEVICE_INFO);
            channel->SetDeviceType(CHILD_CAMERA);
            channel->SetDeviceChannel(ch);
            channel->SetParentDeviceIndex(nvr->GetDeviceIndex());
            channel->SetDeviceName(name + QStringLiteral(" ch%1").arg(ch));
            stored(channel);
        }
        return nvr->GetUniqueKey();
    };
    const QString gateKey = stored(camera(QStringLiteral("gate"), QStringLiteral("127.0.0.6")));
    const QString hallKey = stored(camera(QStringLiteral("hall"), QStringLiteral("127.0.0.7")));
    const QString removedKey = recorderWithChannels(QStringLiteral("old"));
    const QString keptKey = recorderWithChannels(QStringLiteral("kept"));
    reloadLiveDevices();
    const TySpDeviceInfo gate = hub->getDeviceInfoByUniqueKey(gateKey);
    const TySpDeviceInfo hall = hub->getDeviceInfoByUniqueKey(hallKey);
    const TySpDeviceInfo removed = hub->getDeviceInfoByUniqueKey(removedKey);
    const TySpDeviceInfo kept = hub->getDeviceInfoByUniqueKey(keptKey);
    ASSERT_TRUE(gate && hall && removed && kept);
    // The views below are bound to children of the live recorders, so the reload must have
    // attached both channels to each before at(0) and at(1) are read.
    ASSERT_EQ(removed->GetChildCount(), 2);
    ASSERT_EQ(kept->GetChildCount(), 2);
    const TySpDeviceInfo keptChannel = kept->GetChildren().first();
    // Bound without streams: the devices have no sessions here.
    live->setViewDeviceKey(0, gate->GetUuid());
    // The live views cover the four outcomes: view 0 shows a changed camera, view 1 an untouched
    // one, view 2 a channel of the removed recorder and view 3 a channel that is just renamed.
    live->setViewDeviceKey(1, hall->GetUuid());
    live->setViewDeviceKey(2, removed->GetChildren().at(0)->GetUuid());
    live->setViewDeviceKey(3, keptChannel->GetUuid());
    // The playback tab holds the other removed channel and the changed camera, so both of its
    // views are expected to be empty after the close.
    playback->connectChannel(removed->GetChildren().at(1), 0);
    playback->connectChannel(gate, 1);

    QGlobalConfig *copy = open();
    ASSERT_TRUE(copy);
    copy->getDeviceInfoByUniqueKey(gate->GetUniqueKey())->SetDeviceName(QStringLiteral("gate 2"));
    // The camera and the channel get the same kind of change, a new name, but the outcomes differ:
    // the camera's views are released while the channel keeps its own.
    copy->getDeviceInfoByUniqueKey(keptChannel->GetUniqueKey())
        ->SetDeviceName(QStringLiteral("porch"));
    for (const TySpDeviceInfo &d : copy->getDeviceList(true)) {
        if (d->GetDeviceName().startsWith(QStringLiteral("old"))) {
            ASSERT_TRUE(copy->deleteDevice(d, false));
        }
    }
    copy->update(0x1);
    panel->slotSetupDlgClose();

    EXPECT_EQ(live->getViewDeviceKey(0), QString());
    EXPECT_EQ(live->getViewDeviceKey(1), hall->GetUuid());
    EXPECT_EQ(live->getViewDeviceKey(2), QString());
    EXPECT_EQ(live->getViewDeviceKey(3), keptChannel->GetUuid());
    EXPECT_EQ(playback->getViewDeviceKey(0), QString());
    EXPECT_EQ(playback->getViewDeviceKey(1), QString());
    // keptChannel was fetched before the session. That it reads "porch" now shows that the live
    // record was updated in place and not replaced by another object.
    EXPECT_EQ(keptChannel->GetDeviceName(), QStringLiteral("porch"));
    // The kept view shows the channel's new name.
    EXPECT_EQ(live->GetDisplay()->GetCaption(3), keptChannel->GetDeviceName(true));
    // Two empty captions would satisfy the comparison above, so the text is checked for content
    // too.
    EXPECT_FALSE(live->GetDisplay()->GetCaption(3).isEmpty());
    EXPECT_EQ(sql(QStringLiteral("SELECT device_name FROM tbl_devices WHERE device_name LIKE "
                                 "'old%'")),
              QString());
}

// A device added in one session reads in the next session's copy as it reads
// live, so saving that session without touching it leaves it alone. Its
// stream as the setup window made it carries a codec text that the stored
// stream list does not keep: the live record must read as loaded too.
TEST_F(SetupSession, ADeviceAddedEarlierIsUnchangedInTheNextSession)
{
    WithSessionServices services(hub);
    TySpDeviceInfo recorder(new DEVICE_INFO);
    recorder->SetDeviceType(NVR);
    recorder->SetDeviceName(QStringLiteral("nvr"));
    DEVICE_STREAM_ENTRY stream;
    stream.url = QStringLiteral("rtsp://127.0.0.1/main");
    stream.resolution = QStringLiteral("1920x1080");
    stream.codecText = QStringLiteral("H.264");
    stream.codecId = 3;
    stream.fps = 30;
    recorder->AddStream(stream, true);
    // The XML is made from the recorder's streams, so it has to follow AddStream(); made earlier,
    // it would lack this stream.
    recorder->SetStreamUrlXml(MakeChannelStreamXml(*recorder));
    // Writes every stream as one line of text in a fixed field order, so two records can be
    // compared at once and a failure prints the differing values.
    const auto streamsOf = [](const TySpDeviceInfo &d) {
        QStringList out;
        for (const DEVICE_STREAM_ENTRY &e : d->GetStreams())
            out << QStringLiteral("%1 %2 %3 %4 %5").arg(e.url, e.resolution, e.codecText).arg(e.codecId).arg(e.fps);
        return out.join(QStringLiteral("; ")).toStdString();
    };
    QGlobalConfig *copy = open();
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->addDevice(recorder, false, false));
    copy->update(0x1);
    panel->slotSetupDlgClose();
    const QList<TySpDeviceInfo> devices = hub->getDeviceList(true);
    ASSERT_EQ(devices.size(), 1);
    const TySpDeviceInfo live = devices.first();
    // The shared pointer keeps this session alive to the end of the test. If the second close made
    // a new session, the later comparison would see a different object.
    const TySpPDIManage session = CPDIManageRegistry::Instance()->FindShared(live->GetManageID());
    EXPECT_TRUE(session);

    copy = open();
    ASSERT_TRUE(copy);
    const TySpDeviceInfo next = copy->getDeviceInfoByUniqueKey(live->GetUniqueKey());
    ASSERT_TRUE(next);
    // The live record and the copy's record are compared before anything is edited. A difference
    // here would make the next close take the device for changed and recreate its session.
    EXPECT_TRUE(QGlobalConfig::isSameDevice(live, next));
    EXPECT_EQ(streamsOf(live), streamsOf(next));
    // The two spaces in a row are the empty codec text between the resolution and the codec ID 3.
    // The recorder was given "H.264" above, so the live record shows the stream as the database
    // gives it back.
    EXPECT_EQ(streamsOf(live), "rtsp://127.0.0.1/main 1920x1080  3 30");
    EXPECT_EQ(live->IsPtzEnable(), next->IsPtzEnable());
    // The devices are marked as changed though none was edited. This sends the close through the
    // device pass, which has to find out for itself that nothing differs.
    copy->update(0x1);
    panel->slotSetupDlgClose();
    // Not taken for changed: its session was not made again.
    EXPECT_EQ(CPDIManageRegistry::Instance()->FindShared(live->GetManageID()), session);
    EXPECT_EQ(CPDIManageRegistry::Instance()->GetAll().size(), 1u);
}

// Devices registered on the Devices page reach the running system and the
// database at the close, with stored indexes in place of the temporary
// ones, and the next session lists them.
TEST_F(SetupSession, DevicesRegisteredOnTheDevicesPageAreAppliedAtTheClose)
{
    camtest::CameraSim first, second, recorderSim;
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(recorderSim.start());
    // The recorder's camera name page is replaced with two lines, one for each channel. The body
    // travels in a query string, so it is encoded with the URL alphabet of Base64 and without
    // padding, which avoids characters with a meaning of their own there.
    ASSERT_TRUE(recorderSim.control(QStringLiteral("/sim/page?path=/cgi-bin/av_camera_name.cgi&status=200&body=")
                                    + QString::fromLatin1(QByteArray("Gate\nYard\n").toBase64(
                                        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))));
    auto onSim = [](int type, const QString &model, const camtest::CameraSim &sim) {
        TySpDeviceInfo d(new DEVICE_INFO);
        d->SetDeviceType(type);
        d->SetModelName(model);
        d->SetAddress(QStringLiteral("127.0.0.1"));
        d->SetHttpPort(sim.port());
        d->SetWebserverPort(sim.port());
        d->SetID(QStringLiteral("admin"));
        d->SetPassword(QStringLiteral("admin"));
        return d;
    };
    QGlobalConfig *copy = open();
    ASSERT_TRUE(copy);
    QDeviceRegisterGroupDlg *page = panel->setupDialog()->deviceTab()->registerPage();
    ASSERT_TRUE(page);
    // Message boxes raised by the page or by the close would wait for a person. The watcher
    // answers them, with Yes where the choice is Yes or No and with Done otherwise.
    ModalWatcher answer([](QWidget *modal) {
        if (auto *box = qobject_cast<QColorMessageBox *>(modal))
            box->slotClickedMenuButton(box->buttonSet() == QColorMessageBox::YesNo ? QColorMessageBox::IdYes
                                                                                 : QColorMessageBox::IdDone);
    });

    QDiscoveryDlg *search = page->makeDiscoveryDialog();
    // The search dialog's signal is emitted by hand in place of a real search, so the path from
    // the dialog to the page is tested without any discovery.
    emit search->signalDeviceRegister(onSim(ZELKOR_CAMERA, QStringLiteral("CAM-A"), first), 0);
    emit search->signalDeviceRegister(onSim(ZELKOR_CAMERA, QStringLiteral("CAM-B"), second), 0);
    // The dialog goes before the changes are applied, so the page must hold the pending
    // registrations on its own.
    delete search;
    EXPECT_TRUE(copy->getDeviceList(true).isEmpty()) << "pending until applied";
    // Applying moves the pending devices into the working copy. The live system gets them at the
    // close.
    panel->setupDialog()->slotSaveConfig();
    EXPECT_EQ(copy->getDeviceList(true).size(), 2);

    const TySpDeviceInfo nvr = onSim(NVR, QStringLiteral("NVR-4"), recorderSim);
    nvr->SetDeviceName(QStringLiteral("Lobby"));
    nvr->SetDeviceMaxChannel(2);
    // The channels are added without names. "Gate" and "Yard" in the results can therefore come
    // from nothing but the name page set up on the simulator.
    for (int ch = 0; ch < 2; ++ch) {
        TySpDeviceInfo channel(new DEVICE_INFO);
        channel->SetDeviceType(CHILD_CAMERA);
        channel->SetDeviceChannel(ch);
        nvr->AddChild(channel);
    }
    // No slotSaveConfig() follows this registration, so the recorder is still pending when the
    // window is closed, and the close has to take it along.
    page->slotDeviceMenualRegister(nvr, 0);
    panel->setupDialog()->closeWindow();
    // The dialog may outlive closeWindow() for a while, so the test waits until the panel has let
    // go of it before reading the hub.
    ASSERT_TRUE(orvtest::waitUntil([&] { return !panel->setupDialog(); }, 10000));

    QStringList live;
    for (const TySpDeviceInfo &d : hub->getDeviceList(true)) {
        // An index above zero is what marks a record as stored here; the same condition stands in
        // the database query below.
        EXPECT_GT(d->GetDeviceIndex(), 0) << d->GetDeviceName().toStdString();
        live << d->GetDeviceName();
    }
    live.sort();
    // The five names are the two cameras, the recorder and its two channels. Sorting first makes
    // the check independent of the order in which they were registered.
    EXPECT_EQ(live, QStringList({"CAM-A", "CAM-B", "Gate", "Lobby", "Yard"}));
    EXPECT_EQ(sql(QStringLiteral("SELECT device_name FROM tbl_devices WHERE device_index > 0 ORDER BY device_name")),
              QStringLiteral("CAM-A\nCAM-B\nGate\nLobby\nYard"));

    copy = open();
    ASSERT_TRUE(copy);
    QList<TySpDeviceInfo> shown;
    // The names are read from the tree on the page, not from the copy, so this checks what the
    // next session really lists.
    ASSERT_TRUE(panel->setupDialog()->deviceTab()->registerPage()->deviceTree()->getDeviceList(shown));
    QStringList names;
    for (const TySpDeviceInfo &d : qAsConst(shown))
        names << d->GetDeviceName();
    names.sort();
    EXPECT_EQ(names, live);
    panel->slotSetupDlgClose();
}

// The user pages leave what they allow in the records' maps, holding the
// copy's records; the live user sees those devices and groups at once, and
// the database lists them for the next start.
TEST_F(SetupSession, ANewUserSeesWhatHisPagesAllowAtOnce)
{
    TySpFavoriteInfo night(new FAVORITE_STRUCT);
    night->favorite_name = QStringLiteral("night");
    // The favorite is stored before the session opens, so the copy contains it and the user can be
    // given the copy's record below.
    ASSERT_TRUE(hub->addFavorite(night, true));
    QGlobalConfig *copy = open();
    ASSERT_TRUE(copy);
    const QList<TySpFavoriteInfo> favorites = copy->getFavoriteList(true);
    ASSERT_EQ(favorites.size(), 1);
    const TySpDeviceInfo gate = camera(QStringLiteral("gate"), QStringLiteral("127.0.0.5"));
    const TySpDeviceInfo yard = camera(QStringLiteral("yard"), QStringLiteral("127.0.0.6"));
    ASSERT_TRUE(copy->addDevice(gate, false, false));
    ASSERT_TRUE(copy->addDevice(yard, false, false));
    TySpDeviceGroupInfo site(new DEVICE_GROUP_INFO);
    site->device_group_name = QStringLiteral("site");
    site->devices << gate << yard;
    ASSERT_TRUE(copy->addDeviceGroup(site, false));
    TySpUserGroupInfo guards(new USERGROUP_STRUCT);
    guards->user_group_name = QStringLiteral("guards");
    guards->permission_level = 1;
    guards->authority = 0x17;
    // The group allows both cameras but the user below allows just the gate. The difference later
    // shows that the user's own map decides what he sees.
    guards->allowed_devices.insert(gate->GetUuid(), gate);
    guards->allowed_devices.insert(yard->GetUuid(), yard);
    ASSERT_TRUE(copy->addUserGroup(guards, false));
    TySpUserInfo guard(new USER_STRUCT);
    guard->id = QStringLiteral("guard");
    guard->password = QStringLiteral("pw");
    guard->permission_level = 1;
    guard->authority = 0x17;
    // The key is read after addUserGroup(), when the group is part of the copy, and it ties the
    // user to that group.
    guard->user_group_key = guards->user_group_key;
    guard->allowed_devices.insert(gate->GetUuid(), gate);
    guard->allowed_device_groups.insert(site->group_key, site);
    guard->allowed_favorites.insert(favorites.first()->favorite_key, favorites.first());
    ASSERT_TRUE(copy->addUser(guard, false));
    copy->update(0x1 | 0x2);
    panel->slotSetupDlgClose();

    const QString gateIndex = sql(QStringLiteral("SELECT device_index FROM tbl_devices WHERE device_name = 'gate'"));
    // The row is expected to hold database indexes, joined as device, device group and favorite;
    // indexes 1, 2 and 3 would read "1|2|3". The gate and the group were new in the copy, so their
    // indexes are looked up in the tables after the save.
    EXPECT_EQ(sql(QStringLiteral("SELECT allow_device || '|' || allow_device_group || '|' || allow_favorite "
                                 "FROM tbl_users WHERE id = 'guard'")),
              gateIndex + QLatin1Char('|')
                  + sql(QStringLiteral("SELECT device_group_index FROM tbl_device_groups WHERE device_group_name = 'site'"))
                  + QLatin1Char('|') + QString::number(night->favorite_index));
    // The users' reload asks for a new login.
    ASSERT_TRUE(hub->setLoginUser(QStringLiteral("guard"), false));
    TySpDeviceInfo liveGate, liveYard;
    for (const TySpDeviceInfo &d : hub->getDeviceList(true))
        (d->GetDeviceName() == QStringLiteral("gate") ? liveGate : liveYard) = d;
    ASSERT_TRUE(liveGate && liveYard);
    // With false the list is limited to what the logged-in user may see, so the gate alone
    // remains; the loop above asked with true and got both.
    EXPECT_EQ(hub->getDeviceList(false), QList<TySpDeviceInfo>{liveGate});
    EXPECT_FALSE(hub->isDeviceAllowed(QStringLiteral("guard"), liveYard->GetUuid()));
    const QList<TySpDeviceGroupInfo> groups = hub->getDeviceGroupList(false);
    // The group "site" also contains the yard, which this user may not see, and it is still listed
    // for him because it was allowed as a group.
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.first()->device_group_name, QStringLiteral("site"));
    EXPECT_TRUE(hub->isFavoriteAllowed(QStringLiteral("guard"), night->favorite_key));
    const TySpUserGroupInfo liveGuards = hub->getUserGroupInfoByUniqueKey(guards->unique_key);
    ASSERT_TRUE(liveGuards);
    // The group's permissions must survive under the live device's UUID, including the yard that
    // the user himself was not given.
    EXPECT_TRUE(liveGuards->allowed_devices.contains(liveYard->GetUuid()));
}
