// Every action that reaches a camera asks the hub's one authorisation step
// when it runs, whatever the menus offered: a table of the actions against
// a user without the right, a user with the right but not the camera and a
// user with both. The views are set up by an operator who may do anything;
// then the case's user logs in and the action runs. The recording test
// plug-in is the spy: nothing connects and the camera's password reaches it
// only when both are allowed.
#include "../../panels/live/livefixture.h"

#include <solidpicture.h>
#include <dizezaruda/dizezaruda.h>
#include <maps/eventdockwidget.h>
#include <maps/mapcommander.h>
#include <maps/mapgraphicsview.h>
#include <maps/mapitemdescription.h>
#include <media/erecordermanager.h>
#include <panels/controlstrip.h>
#include <panels/playbackpanel.h>
#include <panels/quickviewdlg.h>
#include <panels/ptzcontroller.h>
#include <panels/quickviewpanel.h>
#include <panels/viewmenu.h>
#include <panels/vkeventlistview.h>
#include <panels/vkeventtableitemmodel.h>
#include <widgets/iquickview.h>
#include <widgets/panelseams.h>
#include <widgets/vkmenu.h>

#include <QApplication>
#include <QDir>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace livetest;
using ORVALITEV2::PlaybackPanel;
using ORVALITEV2::QuickViewDisplyaWidget;

namespace {

const QString kPassword = QStringLiteral("gate-secret-7");

using orvtest::SolidPicture;

// The fixture turns these values into a user's rights and camera list: RightMissing has the camera
// but no rights, CameraNotAllowed has the right but an empty camera list, BothAllowed has both.
// The two refusals differ in one condition each, so a failure tells which check was skipped.
enum class Case { RightMissing, CameraNotAllowed, BothAllowed };

const char *caseName(Case c)
{
    switch (c) {
    case Case::RightMissing: return "right missing";
    case Case::CameraNotAllowed: return "camera not allowed";
    case Case::BothAllowed: return "both allowed";
    }
    // Reached only for a value outside the three enumerators. The switch has no default, so a
    // compiler can warn when a new Case has no name here.
    return "";
}

} // namespace

// Fixture that puts live, playback, map, event list and quick view widgets over one hub, with file
// dialogs, message boxes and menus replaced by lambdas that write down what they were asked.
// Set-up leaves the hub as the base fixture logged it in; a test then calls loginAs to switch to a
// limited user, runs an action, and judges it by the plug-in's recorded calls, by asked or by
// menus.
class RightsActions : public LiveTest
{
protected:
    void SetUp() override
    {
        // Switched on before the base set-up and off after the base tear-down, so the whole life
        // of the base fixture lies within the recording.
        CDizezarUda::SetRecording(true);
        LiveTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function. Without this check the
        // code below would go on with a hub or window that may not exist.
        if (HasFatalFailure())
            return;
        ORVALITEV2::PanelSeams seams;
        // An empty name is what a cancelled file dialog returns, so a snapshot stops after asking.
        // The caption kept in asked is the proof that the action got that far.
        seams.saveFileName = [this](const QString &caption, const QString &, const QString &) {
            asked << caption;
            return QString();
        };
        // Message texts go into the same list as dialog captions. Entries that test for a
        // non-empty asked therefore also demand that a refused action shows no message.
        seams.messageBox = [this](int, const QString &, const QString &text, int) {
            asked << text;
            return 1;
        };
        // 0 is QDialog::Rejected, so a modal dialog counts as dismissed and the test never blocks
        // on it.
        seams.runModal = [](QDialog *) { return 0; };
        seams.popupMenu = [this](QMenu *menu, const QPoint &) { menus << ORVALITEV2::menuEntries(menu); };
        // Returns null as QMenu::exec does when the menu is closed without a choice, so recording
        // the entries triggers none of them.
        seams.execMenu = [this](QMenu *menu, const QPoint &) -> QAction * {
            menus << ORVALITEV2::menuEntries(menu);
            return nullptr;
        };
        // The lambdas capture this fixture, so the scope is held as a member and released in
        // TearDown after the widgets that may call them.
        m_seams = std::make_unique<ORVALITEV2::PanelSeams::Scope>(seams);

        gate = addCamera(QStringLiteral("Gate"));
        gate->SetID(QStringLiteral("viewer"));
        gate->SetPassword(kPassword);
        // A fixed unique key, because the map item, the favourite layout and the map event name
        // the camera by this key and not by its UUID.
        gate->SetUniqueKey(QStringLiteral("{gate}"));
        gate->SetManualPtz(true);
        recorder = addRecorder(2);
        recorder->SetID(QStringLiteral("viewer"));
        // The recorder shares the camera's password, so the search in reached() also notices a
        // call made for the recorder.
        recorder->SetPassword(kPassword);
        group = TySpDeviceGroupInfo(new DEVICE_GROUP_INFO);
        group->group_key = QStringLiteral("{yard-group}");
        group->device_group_name = QStringLiteral("Yard");
        // The group holds Gate alone. A request for the group can thus connect something only by
        // connecting Gate, which makes the group entries depend on the same camera permission.
        group->devices << gate;
        ASSERT_TRUE(hub->addDeviceGroup(group, false));
        // A fresh temporary folder as the record path keeps the emergency record entry away from
        // real recordings.
        hub->m_preference.record_path = orvtest::makeTempDir(QStringLiteral("records"));
        hub->m_preference.event_alert = true;

        live = addLivePanel(&liveMain);
        ASSERT_TRUE(live);
        playbackMain = window->openDetachedPanel();
        ASSERT_TRUE(playbackMain && playbackMain->tabWidget());
        playback = qobject_cast<PlaybackPanel *>(playbackMain->tabWidget()->addDispPanel(TabWidget::KindPlaybackRequest));
        ASSERT_TRUE(playback);
        playbackMain->resize(1280, 900);
        // Delivers the pending resize and layout events before the other widgets are built.
        QCoreApplication::processEvents();
        // As the started window does: quick views come from it.
        hub->setContainer(window);
        commander = std::make_unique<MapCommander>(hub);
        mapHost = std::make_unique<QWidget>();
        // A raw pointer is enough because mapHost is the parent and deletes the view. The view
        // also uses the commander, so mapHost must go before commander.
        mapView = new MapGraphicsView(commander.get(), mapHost.get());
        commander->setAccessMode(eMapAccessView);
        dock = std::make_unique<DockEventTableView>(hub, hub, hub);
        eventList = std::make_unique<UI::VkEventListView>(nullptr, window, false, 0,
                                                          UI::EventListHub{hub, hub, hub, hub});
        // The alert's item is stored; its view is on screen.
        ASSERT_TRUE(hub->upsertMapItem(gateMapItem(), false));
        mapHost->resize(400, 300);
        mapHost->show();
    }

    void TearDown() override
    {
        // Runs even when SetUp stopped half way, so the members may still be null; resetting an
        // empty pointer does nothing. Quick views, lists and the map host go first, then the
        // commander they depend on, and the hub's own fixture last.
        quickViews.clear();
        quickPanel.reset();
        eventList.reset();
        dock.reset();
        mapHost.reset();
        commander.reset();
        // The recorder manager is a process-wide instance, so a recording left in it would carry
        // over to the next test. gate is null if SetUp failed before creating it, hence the empty
        // key.
        ERecorderManager::Instance()->Remove(gate ? gate->GetUuid() : QString());
        m_seams.reset();
        LiveTest::TearDown();
        CDizezarUda::SetRecording(false);
    }

    // Lets queued calls and deferred deletions run.
    static void settle()
    {
        // Outside a running event loop processEvents does not carry out deleteLater requests, so
        // those are sent explicitly. One round may post new events, such as a queued call that
        // deletes a widget; five rounds let such chains run out without risking an endless loop.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    void asOperator() { ASSERT_TRUE(hub->setLoginUser(QStringLiteral("operator"), false)); }

    // A user of exactly rights, allowed the camera and the recorder or nothing.
    void loginAs(quint64 rights, bool allowed)
    {
        TySpUserInfo user(new USER_STRUCT);
        // The counter gives each login a new id, as all users of a test are added to the same hub.
        // The action table has 26 entries with three cases each, so it runs from case1 to case78.
        user->id = QStringLiteral("case%1").arg(++m_users);
        user->authority = rights;
        // Groups and favourites are open to every case user, so a refused group or favourite entry
        // can be put down to the right or the camera and not to these two lists.
        user->all_device_groups = user->all_favorites = true;
        if (allowed) {
            // The map is keyed by UUID. When allowed is false it stays empty, which leaves the
            // user without any camera.
            for (const TySpDeviceInfo &device : {gate, recorder})
                user->allowed_devices.insert(device->GetUuid(), device);
        }
        ASSERT_TRUE(hub->addUser(user, false));
        // From here on the hub answers for the new user. Widgets built earlier stay as they are,
        // which is how an action prepared by the operator comes to run under someone else.
        ASSERT_TRUE(hub->setLoginUser(user->id, false));
    }

    // Connect, open and login calls the plug-in received since the last
    // reset, and the calls that carried the camera's password.
    struct Reached {
        QStringList connects;
        int passwords = 0;
    };
    Reached reached() const
    {
        // Goes through all calls since the last reset(). The name filter decides what counts as a
        // connection, while the password is looked for in every call's documents whatever its
        // name, so a leak through some other call is found too.
        Reached r;
        for (const PDITestCall &c : Calls()) {
            if (c.name.endsWith(QLatin1String("_Connect")) || c.name.contains(QLatin1String("OpenStream"))
                || c.name.contains(QLatin1String("OpenRecord")) || c.name.endsWith(QLatin1String("LoginInfo")))
                r.connects << c.name;
            for (const QString &document : c.documents)
                if (document.contains(kPassword)) {
                    // Counts calls, not documents: after the first match the break skips the rest,
                    // so a call with the password in two documents adds 1.
                    ++r.passwords;
                    break;
                }
        }
        return r;
    }

    // As the operator: Gate live in view 0 with a picture, selected.
    void gateLiveInView0()
    {
        int view = 0;
        ASSERT_TRUE(live->connectChannel(view, gate, true));
        // Makes sure the camera really sits in view 0. Otherwise a later "nothing happened" could
        // come from an empty view instead of a refusal.
        ASSERT_EQ(live->getViewDeviceKey(0), gate->GetUuid());
        const SolidPicture picture(64, 48);
        const _MEDIA_INFO_T info = picture.info(0);
        // Puts a 64 by 48 frame into view 0, so the view has an image when a snapshot is asked
        // for.
        ASSERT_TRUE(live->GetDisplay()->MediaRender(&info, false));
        // The menu slots for snapshot, microphone and speaker are called without a view number, so
        // the view is selected beforehand.
        live->GetDisplay()->SetSelect(0);
    }

    tySpMapItem gateMapItem() const
    {
        // Builds a new object on each call, always with the key "{gate-item}". The item stored in
        // SetUp and the ones handed to the map view later are tied together by that key and not by
        // the pointer.
        tySpMapItem item(new st_map_item);
        item->_key = QStringLiteral("{gate-item}");
        item->_type = MapDescription::kCamType;
        item->_ext_info = MapDescription::makeCamDescription(gate->GetUniqueKey(), false, true, 10, QPointF(10, 10));
        return item;
    }

    // Holds a reference so that the quick view outlives the action that made it, until quickViews
    // is cleared. A null result, as from a refused request, is left out, so the list's size counts
    // real views.
    void keep(const QSharedPointer<IQuickView> &view)
    {
        if (view)
            quickViews << view;
    }

    TySpDeviceInfo gate, recorder;
    TySpDeviceGroupInfo group;
    ORVALITEV2::MainPanel *liveMain = nullptr;
    ORVALITEV2::MainPanel *playbackMain = nullptr;
    LivePanel *live = nullptr;
    PlaybackPanel *playback = nullptr;
    std::unique_ptr<MapCommander> commander;
    std::unique_ptr<QWidget> mapHost;
    MapGraphicsView *mapView = nullptr;
    std::unique_ptr<DockEventTableView> dock;
    std::unique_ptr<UI::VkEventListView> eventList;
    std::unique_ptr<QuickViewDisplyaWidget> quickPanel;
    QList<QSharedPointer<IQuickView>> quickViews;
    QStringList asked;
    QList<QList<ORVALITEV2::PanelMenuEntry>> menus;

private:
    std::unique_ptr<ORVALITEV2::PanelSeams::Scope> m_seams;
    int m_users = 0;
};

// Runs each table entry three times through the same steps: clean up and prepare as the operator,
// clear the records, log in the case's user, act, then compare. To cover a new action, add an
// entry whose done() is false after the clean-up and true only through that action.
TEST_F(RightsActions, EveryActionAsksForItsRightAndItsCameraWhenItRuns)
{
    // Evaluated when called, so it sees the plug-in calls since the reset that follows prepare().
    const auto connected = [this] { return !reached().connects.isEmpty(); };
    const auto nothing = [] {};
    struct Entry {
        const char *name;
        // The single right given to the user in the cases that have it. With no other right set,
        // the last case also proves that this one is enough.
        quint64 right;
        // As the operator, before the case's user logs in.
        std::function<void()> prepare;
        std::function<void()> act;
        // Whether the action took place; by default: something connected.
        std::function<bool()> done;
        // False for an action of the right alone (no camera of its own).
        bool aboutCamera = true;
    };
    const Entry entries[] = {
        {"live: the side panel's request (a tree, the side panel)", Rights::kLive, nothing,
         [&] { live->slotNeedConnectDevices({}, {gate}, 0); }, connected},
        {"live: a drop onto a view", Rights::kLive, nothing, [&] { live->dropChannel(0, gate->GetUuid()); }, connected},
        {"live: a device group", Rights::kLive, nothing, [&] { live->slotNeedConnectDevices({group}, {}, 0); },
         connected},
        {"live: a favourite layout", Rights::kLive, nothing,
         [&] {
             // The smallest usable layout: one view whose rectangle covers the whole area, one
             // row, one column, and one channel that names Gate by its unique key.
             FAVORITE_LAYOUT layout;
             layout.numberOfView = 1;
             layout.views.insert(0, QRectF(0, 0, 1, 1));
             layout.rowCount = layout.colCount = 1;
             FAVORITE_VIDEO video;
             video.deviceUniqueID = gate->GetUniqueKey();
             layout.channels << video;
             live->runFavorite(layout, true);
         },
         connected},
        {"map: Multi View", Rights::kLive, nothing, [&] { window->openMultiView({gate}); }, connected},
        {"quick view: live (map, event dock, event list)", Rights::kLive, nothing,
         [&] { keep(window->createQuickView(gate, true, QDateTime::currentDateTime())); }, connected},
        {"quick view: playback (event dock, event list)", Rights::kPlayback, nothing,
         [&] { keep(window->createQuickView(gate, false, QDateTime::currentDateTime().addSecs(-60))); }, connected},
        {"quick view panel's own session", Rights::kLive, nothing,
         [&] {
             // Builds the panel directly instead of through createQuickView, so the panel's own
             // check is tested and not the one of its usual caller.
             quickPanel = std::make_unique<QuickViewDisplyaWidget>(hub, gate, window, CPDIManageRegistry::Instance(), 0,
                                                                  QDateTime::currentDateTime(), nullptr);
         },
         connected},
        {"map: selecting a camera item", Rights::kLive, nothing, [&] { mapView->sltSelectMapItem(gateMapItem()); },
         connected},
        {"map: a camera item's alert", Rights::kLive, nothing,
         [&] {
             // The event carries just the camera's unique key, so the map view has to find the
             // device itself before it can open anything.
             VKDEVICE_EVENT_INFO_T event;
             event.type = 2;  // motion
             event.device = gate->GetUniqueKey();
             mapView->sltEventOccur(gateMapItem()->_key, event);
         },
         connected},
        {"event list (event tab): Live", Rights::kLive,
         [&] {
             // Clean-up emptied the model, so the new row is row 0. It is selected because the
             // slot takes no argument.
             eventList->eventModel()->addEventRow(gate, 2, QDateTime::currentDateTime(), {}, -1);
             eventList->selectRow(0);
         },
         [&] { eventList->slotActLiveConnect(); }, connected},
        {"event list (event tab): Playback", Rights::kPlayback,
         [&] {
             // Dated 60 seconds back so that the playback request points to a time in the past.
             eventList->eventModel()->addEventRow(gate, 2, QDateTime::currentDateTime().addSecs(-60), {}, -1);
             eventList->selectRow(0);
         },
         [&] { eventList->slotActPlayBackConnect(); }, connected},
        {"map event dock: Live", Rights::kLive,
         [&] {
             dock->addEvent(gate, 1, QDateTime::currentDateTime(), 0);
             // Lets queued work from addEvent finish before row 0 is selected.
             settle();
             dock->selectRow(0);
         },
         [&] { dock->slotActLiveConnect(); }, connected},
        {"map event dock: Playback", Rights::kPlayback,
         [&] {
             dock->addEvent(gate, 1, QDateTime::currentDateTime().addSecs(-60), 0);
             settle();
             dock->selectRow(0);
         },
         [&] { dock->slotActPlayBackConnect(); }, connected},
        {"event popup window", Rights::kLive,
         [&] {
             const TySpPDIManage session = CPDIManageRegistry::Instance()->FindShared(gate->GetManageID());
             ASSERT_TRUE(session);
             // Connects the session as the operator, so the popup finds it already open. These
             // calls carry the password, but the reset after prepare() drops them, and just what
             // the popup itself triggers is counted.
             session->Connect(gate->GetAddress(), gate->GetStreamPort(), gate->GetWebserverPort(), gate->GetID(),
                              gate->GetPassword(), -1, true);
             ASSERT_TRUE(session->IsConnected());
         },
         [&] { window->slotShowEventPopupWindow(gate, -1, 5); }, connected},
        {"instant playback of a live view", Rights::kPlayback, [&] { gateLiveInView0(); },
         [&] { live->slotInstantPlayback(0); }, connected},
        {"snapshot of a live view (menu and button)", Rights::kSnapshot, [&] { gateLiveInView0(); },
         [&] { live->viewMenu()->slotActSnapShot(); }, [&] { return asked.contains(QStringLiteral("Save As")); }},
        {"the control strip's picture of the whole video area", Rights::kSnapshot, [&] { gateLiveInView0(); },
         [&] { live->strip()->slotClickMenuButtons(ORVALITEV2::ControlStripController::kSnapshot); },
         [&] { return !asked.isEmpty(); }, false},
        {"the playback tab's picture of its views", Rights::kSnapshot, nothing,
         [&] { playback->slotClickMenuButtons(PlaybackPanel::kSnapshot); }, [&] { return !asked.isEmpty(); }, false},
        {"microphone of a live view", Rights::kAudio, [&] { gateLiveInView0(); },
         [&] { live->viewMenu()->slotActMicrophone(); },
         // The mark may fall back when the device cannot talk; the request is what counts.
         [&] { return !Calls(QStringLiteral("PDILIVE_EnableAudioTwoWay")).isEmpty(); }},
        {"speaker of a live view", Rights::kAudio, [&] { gateLiveInView0(); },
         [&] { live->viewMenu()->slotActAudio(); }, [&] { return live->GetDisplay()->IsEnableAudio(0); }},
        {"PTZ of a live view", Rights::kPtz, [&] { gateLiveInView0(); }, [&] { live->ptz()->sendLensCommand(0, ORVALITEV2::kPtzZoomIn); },
         [&] { return !Calls(QStringLiteral("PDILIVE_DoPTZAction")).isEmpty() || !Calls(QStringLiteral("PDILIVE_SetPTZAction")).isEmpty(); }},
        {"emergency record of a live view", Rights::kBackup, [&] { gateLiveInView0(); },
         [&] { live->viewMenu()->slotEmergencyRecord(0); },
         [&] { return ERecorderManager::Instance()->Contains(gate->GetUuid()); }},
        {"playback: a camera", Rights::kPlayback, nothing,
         [&] { playback->slotNeedConnectDevice({}, {gate}, -1); }, connected},
        {"playback: all channels of a recorder", Rights::kPlayback, nothing,
         [&] { playback->slotNeedConnectDevice({}, {recorder}, -1); }, connected},
        {"playback: a device group", Rights::kPlayback, nothing,
         [&] { playback->slotNeedConnectDevice({group}, {}, -1); }, connected},
    };
    for (const Entry &entry : entries) {
        for (const Case c : {Case::RightMissing, Case::CameraNotAllowed, Case::BothAllowed}) {
            // Adds the entry's name and the case to any failure message inside the loop, as all
            // entries share the same expectations.
            SCOPED_TRACE(std::string(entry.name) + ", " + caseName(c));
            // A clean start: nothing on screen, nothing recorded.
            asOperator();
            live->disconnectAllViews();
            // The speaker entry reads its result from this mark, so one left over from an earlier
            // case would pass for success.
            live->GetDisplay()->SetEnableMic(0, false);
            live->GetDisplay()->SetEnableAudio(0, false);
            playback->closeAllCameras();
            quickViews.clear();
            quickPanel.reset();
            // The popup window is not held by the fixture, so it is searched for among the
            // top-level widgets. topLevelWidgets() returns a list of its own, which closing a
            // window does not change under the loop.
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *popup = qobject_cast<QuickViewDlg *>(top))
                    popup->closeWindow();
            // The emergency record entry asks the manager whether Gate is being recorded; an
            // earlier allowed case would otherwise answer yes.
            ERecorderManager::Instance()->Remove(gate->GetUuid());
            // Ends a session left open by the previous case or by the popup entry's preparation,
            // so that the next case has to connect anew.
            CPDIManageRegistry::Instance()->FindShared(gate->GetManageID())->Disconnect();
            dock->slotChangeConfig(0);
            eventList->eventModel()->clearEvents();
            mapView->sltClearMap();
            entry.prepare();
            settle();
            // Must come after prepare() and settle(): the operator's preparation may connect with
            // the password, also through queued calls, and would otherwise be held against the
            // case's user.
            reset();
            asked.clear();

            // For the PTZ entry the three logins are: no rights with the camera, kPtz without the
            // camera, kPtz with the camera.
            const quint64 rights = c == Case::RightMissing ? 0 : entry.right;
            loginAs(rights, c != Case::CameraNotAllowed);
            entry.act();
            // Asked before and after the queued calls, because some effects show up only later
            // while others, like a mark that falls back, are gone by then. Either one counts as
            // done, so a refused action must fail both looks.
            const bool doneAtOnce = entry.done();
            settle();

            // An action with no camera of its own needs the right alone. The control strip's
            // picture is thus expected in two of the three cases, a live view's snapshot in one.
            const bool allowed = c == Case::BothAllowed || (c == Case::CameraNotAllowed && !entry.aboutCamera);
            const Reached r = reached();
            if (!allowed) {
                // Checked separately from done(), since an action such as a snapshot could be
                // refused and still have opened a connection on the way.
                EXPECT_TRUE(r.connects.isEmpty()) << r.connects.join(' ').toStdString();
                EXPECT_EQ(r.passwords, 0) << "the camera's password reached the plug-in";
            }
            EXPECT_EQ(doneAtOnce || entry.done(), allowed) << "done at once: " << doneAtOnce;
        }
    }
}

// The texts of the last menu that popped up, separators left out.
static QStringList entryTexts(const QList<QList<ORVALITEV2::PanelMenuEntry>> &menus)
{
    QStringList texts;
    // No menu at all and a menu without texts both give an empty list, which is what the "neither"
    // case expects.
    if (!menus.isEmpty())
        for (const ORVALITEV2::PanelMenuEntry &entry : menus.last())
            if (!entry.text.isEmpty())
                texts << entry.text;
    return texts;
}

// The user has the camera and Playback but not Live. The quick view must therefore reach the
// recording directly instead of opening the live stream first.
TEST_F(RightsActions, APlaybackQuickViewOfAUserWithoutLiveNeverOpensTheLiveStream)
{
    loginAs(Rights::kPlayback, true);
    reset();
    keep(window->createQuickView(gate, false, QDateTime::currentDateTime().addSecs(-60)));
    settle();
    // Without a quick view the two checks for absent live calls would pass for the wrong reason.
    ASSERT_EQ(quickViews.size(), 1);
    // Fails only when both lists are empty: a search connect or an opened search stream is enough
    // as proof of playback.
    EXPECT_FALSE(Calls(QStringLiteral("PDISEARCH_Connect")).isEmpty() && Calls(QStringLiteral("PDISEARCH_OpenStream")).isEmpty())
        << "the recording is played";
    EXPECT_TRUE(Calls(QStringLiteral("PDILIVE_Connect")).isEmpty());
    EXPECT_TRUE(Calls(QStringLiteral("PDILIVE_OpenStream")).isEmpty());
}

TEST_F(RightsActions, MenusOfferOnlyWhatTheUserMayDo)
{
    const struct {
        const char *name;
        quint64 rights;
        QStringList dock;      // the map event dock's menu
        QStringList eventList; // the event tab's list menu
    } cases[] = {
        {"Live only", Rights::kLive, {"Live"}, {"Live"}},
        {"Playback only", Rights::kPlayback, {"Playback"}, {"Playback"}},
        {"both", Rights::kLive | Rights::kPlayback, {"Live", "Playback"}, {"Live", "Playback"}},
        {"neither", Rights::kStatus, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The camera is allowed in all four cases, so differences between the menus come from the
        // rights alone.
        loginAs(c.rights, true);
        // entryTexts reads the last recorded menu, so one from the previous case must not remain
        // if nothing pops up now.
        menus.clear();
        dock->showContextMenu(QPoint(), QModelIndex());
        EXPECT_EQ(entryTexts(menus), c.dock);
        eventList->showContextMenu(QPoint(), QModelIndex());
        QStringList texts;
        // This list's entries are read from its own menu object, unlike the dock's, which come
        // from the recorded menus.
        for (QAction *action : eventList->contextMenu()->actions())
            if (!action->isSeparator())
                texts << action->text();
        eventList->contextMenu()->hide();
        EXPECT_EQ(texts, c.eventList);
    }

    // The quick view's instant playback offers Snapshot only with its right.
    for (const bool snapshot : {false, true}) {
        SCOPED_TRACE(snapshot ? "with Snapshot" : "without Snapshot");
        loginAs(Rights::kPlayback | (snapshot ? Rights::kSnapshot : 0), true);
        quickPanel = std::make_unique<QuickViewDisplyaWidget>(hub, gate, window, CPDIManageRegistry::Instance(), 1,
                                                              QDateTime::currentDateTime().addSecs(-60), nullptr);
        // Shows that the panel took the camera. An empty panel might lack the Snapshot entry for
        // another reason than the missing right.
        ASSERT_EQ(quickPanel->getViewDeviceKey(0), gate->GetUuid());
        menus.clear();
        // A made-up right click, handed straight to the slot instead of being sent through the
        // event system.
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        quickPanel->slotInstPlayContextMenu(&click);
        EXPECT_EQ(entryTexts(menus).contains(QStringLiteral("Snapshot")), snapshot);
        // Ends this panel's session before the next user logs in.
        quickPanel.reset();
    }
}
