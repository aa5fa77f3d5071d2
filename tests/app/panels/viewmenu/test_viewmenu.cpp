// The live view's actions in the started main window over the real session
// core and the recording test plug-in: the view menu as rights, picture,
// full screen, rotation, fisheye and analytics decide it; snapshots written
// and read back; the rotation kept in the device's stored record; the
// emergency-record stop and watchdog; swapping views, handing a view to
// another panel and the device's web page.
#include "panelhost.h"

#include <solidpicture.h>
#include <panels/mainframecallback.h>

#include <media/erecordermanager.h>
#include <media/recordsession.h>
#include <panels/livepanel.h>
#include <panels/panelkinds.h>
#include <panels/viewactions.h>
#include <session/pdimanageregistry.h>
#include <testsupport.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>

#include <cstring>
#include <functional>
#include <vector>

using namespace ORVALITEV2;

namespace {

using orvtest::SolidPicture;

// A recording the registry holds, idle or writing as the test says.
class FakeRecording : public IRecordSession
{
public:
    // The idle state is fixed at construction and the same for any key, so a recording made as
    // stalled stays stalled until it is removed.
    FakeRecording(const QString &device, bool idle) : m_device(device), m_idle(idle) {}
    QString GetDeviceKey() const override { return m_device; }
    int GetStreamCount() override { return 0; }
    bool IsRecordIdle(const QString &) override { return m_idle; }
    // The name is built from the key passed in, not from the device key. The tests compare it with
    // the file name in the reports, which shows the key the caller used.
    QString GetRecordFileName(const QString &key) override { return "rec_" + key; }
    QString GetRecordFolder(const QString &) override { return QStringLiteral("/tmp"); }
    void FinishRecording(const QString &) override {}
    qint64 GetRemainingTime(const QString &) override { return -1; }
    void ExtendRecording(const QString &, int) override {}
    void CloseStream(const QString &) override {}
    void Disconnect() override {}

private:
    QString m_device;
    bool m_idle;
};

// A separator becomes a dash, so one comparison covers the wording, the order and the grouping of
// a menu.
QStringList texts(const QList<PanelMenuEntry> &entries)
{
    QStringList out;
    for (const PanelMenuEntry &e : entries)
        out << (e.separator ? QStringLiteral("-") : e.text);
    return out;
}

// Each test starts logged in with the rights 8191 and with one live panel in the first main panel.
// The panel belongs to the window, so live and surface are plain pointers that are valid only
// until the base TearDown.
class ViewMenuTest : public panelhost::PanelHost
{
protected:
    void SetUp() override
    {
        PanelHost::SetUp();
        // A failed assertion in the base SetUp returns from that function only; without this check
        // the set-up would go on with a window that may not be there.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(login(8191));
        live = addPanel<LivePanel>(0, TabWidget::KindLiveRequest);
        ASSERT_TRUE(live);
        surface = live->GetDisplay();
        ASSERT_TRUE(surface && surface->IsCreated());
        scratch = orvtest::makeTempDir(QStringLiteral("viewmenu"));
    }

    void TearDown() override
    {
        // The registry lives as long as the process, so recordings left by a failed test are taken
        // out here. Those the main window has already stopped are still in the list and are
        // removed a second time.
        for (const QString &key : recordings)
            ERecorderManager::Instance()->Remove(key);
        live = nullptr;
        PanelHost::TearDown();
    }

    TySpDeviceInfo connectCamera(int view, const QString &name = QStringLiteral("Lobby"))
    {
        const TySpDeviceInfo camera = addTestPluginCamera(name);
        // The ASSERT macros cannot be used in a function that returns a value, so the failure is
        // noted here and null is returned below. Callers check the result themselves.
        EXPECT_TRUE(camera && LivePanel::sessionOf(camera)) << "a camera with its session";
        if (!camera)
            return {};
        // The call gets a variable of its own, so the check after it still looks at the view that
        // was asked for, even if the call changes its argument.
        int at = view;
        EXPECT_TRUE(live->connectChannel(at, camera, true));
        EXPECT_EQ(live->getViewDeviceKey(view), camera->GetUuid());
        return camera;
    }

    void showPicture(int view)
    {
        // The frame is the plain red one of 64 by 48 pixels; the snapshot test later looks for
        // that colour.
        const _MEDIA_INFO_T info = red.info(view);
        ASSERT_TRUE(surface->MediaRender(&info, false));
        ASSERT_TRUE(surface->IsVideoOn(view));
    }

    // The view menu of the selected view as it would pop up; null when none did.
    const QList<PanelMenuEntry> *openViewMenu()
    {
        // Clearing first means that a menu left from an earlier call cannot be taken for this one.
        // It also ends the life of the entry list returned before, so callers must not keep that
        // pointer across calls.
        menus.clear();
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(20, 20), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        live->slotContextMenu(&click);
        return menus.isEmpty() ? nullptr : &menus.last();
    }

    void openRotationMenu(const QString &choice)
    {
        // The choice holds for this one menu and is cleared again, so later menus opened by the
        // test are only recorded. Unlike openViewMenu, this does not empty menus, and tests can
        // count on older menus still being there.
        menuChoice = choice;
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(20, 20), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        live->viewMenu()->slotRotContextMenu(&click);
        menuChoice.clear();
    }

    LivePanel *live = nullptr;
    CDizezarUda *surface = nullptr;
    QString scratch;
    QStringList recordings;
    SolidPicture red{64, 48, 0xff0000};
};

// ---- the view menu ---------------------------------------------------------------

struct MenuCase {
    const char *name;
    quint64 rights;
    // True selects view 0, which holds the camera; false selects view 5, which stays free.
    bool bound;
    bool video;
    bool fullScreen;
    float rotation;
    QStringList expected; // empty: no menu
    bool aspectEnabled;
};

// All rows run on one panel and one camera, so each row sets the login, picture, rotation and full
// screen state anew and inherits nothing from the row before.
TEST_F(ViewMenuTest, TheViewMenuFollowsRightsPictureFullScreenAndRotation)
{
    // The entries common to the menus with a picture. It starts with the separator, so that it can
    // be appended to a list ending in a comma and split together with it.
    const QString tail = "-,Aspect Ratio,Open device web page,-,Disconnect";
    // The rows isolate single rights. 1055 is 0x41f and lacks 0x40, and its menu has no Emergency
    // Record; 0x1 with 0x40 brings that entry back but none of the entries for sound, snapshot or
    // PTZ. Image Rotation and Digital Zoom stay in every row with a picture.
    const MenuCase cases[] = {
        {"every right", 8191, true, true, false, 0.0f,
         ("Microphone,Audio,Snapshot,Instant Playback,PTZ Control,Image Rotation,Digital Zoom,"
          "Emergency Record," + tail).split(','), true},
        {"1055: no playback, no backup", 1055, true, true, false, 0.0f,
         ("Microphone,Audio,Snapshot,PTZ Control,Image Rotation,Digital Zoom," + tail).split(','), true},
        {"0x8 without 0x40", 0x1 | 0x8, true, true, false, 0.0f,
         ("Image Rotation,Digital Zoom," + tail).split(','), true},
        {"0x40 alone", 0x1 | 0x40, true, true, false, 0.0f,
         ("Image Rotation,Digital Zoom,Emergency Record," + tail).split(','), true},
        {"rotated view", 8191, true, true, false, -90.0f,
         ("Microphone,Audio,Snapshot,Instant Playback,PTZ Control,Image Rotation,Digital Zoom,"
          "Emergency Record," + tail).split(','), false},
        {"no picture", 8191, true, false, false, 0.0f, {"Disconnect"}, true},
        {"no picture, full screen", 8191, true, false, true, 0.0f, {"Disconnect", "-", "Close Fullscreen"},
         true},
        {"empty view", 8191, false, false, false, 0.0f, {}, true},
        {"empty view, full screen", 8191, false, false, true, 0.0f, {"Close Fullscreen"}, true},
    };
    const TySpDeviceInfo camera = connectCamera(0);
    ASSERT_TRUE(camera);
    camera->SetPtz(true);
    for (const MenuCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The camera stays connected while the user changes, so the menu has to go by the rights
        // at the moment it opens.
        ASSERT_TRUE(login(c.rights));
        const int view = c.bound ? 0 : 5;
        surface->SetSelect(view);
        if (c.video)
            showPicture(view);
        else
            surface->ClearVideo(view);
        // Only the angle is set; the rotation mode itself stays off. That is enough to disable
        // Aspect Ratio in the row with -90, and the 0 in the following rows turns the view back.
        surface->SetEnableRotation(view, false, c.rotation);
        live->setControlsHidden(c.fullScreen);

        const QList<PanelMenuEntry> *menu = openViewMenu();
        if (c.expected.isEmpty()) {
            // No menu at all is expected, which is different from a menu without entries.
            EXPECT_FALSE(menu);
            continue;
        }
        ASSERT_TRUE(menu);
        EXPECT_EQ(texts(*menu), c.expected);
        // Menus without this entry skip the check, so aspectEnabled has no effect in the rows
        // without a picture.
        if (const PanelMenuEntry *aspect = findMenuEntry(*menu, "Aspect Ratio")) {
            EXPECT_EQ(aspect->enabled, c.aspectEnabled);
        }
        if (const PanelMenuEntry *instant = findMenuEntry(*menu, "Instant Playback")) {
            EXPECT_EQ(instant->children.size(), 7);
        }
    }
}

TEST_F(ViewMenuTest, NoMenuWithoutLoginWhileLockedOrForAKeyTheHubForgot)
{
    const TySpDeviceInfo camera = connectCamera(0);
    ASSERT_TRUE(camera);
    surface->SetSelect(0);
    showPicture(0);
    // The menu does open at first, so each missing menu below is due to the one thing changed just
    // before it.
    ASSERT_TRUE(openViewMenu());

    hub()->setScreenLocked(true);
    EXPECT_FALSE(openViewMenu());
    // Unlocked again before the logout, so that the next check is about the login alone.
    hub()->setScreenLocked(false);

    logout();
    EXPECT_FALSE(openViewMenu());
    ASSERT_TRUE(login(8191));

    // The view has a key, but no device in the hub belongs to it; this is not the same as an empty
    // view, whose key is empty.
    live->setViewDeviceKey(0, QStringLiteral("{no-such-device}"));
    EXPECT_FALSE(openViewMenu());
}

struct FisheyeCase {
    const char *name;
    unsigned int mode; // set on the live stream's decoder; 0 none
    const char *checked; // null: none
};

TEST_F(ViewMenuTest, TheFisheyeEntriesShowTheModeOfTheLiveStream)
{
    // The modes are set on the session directly, not through the menu, so the test covers only how
    // the menu reads them. A mode the menu has no entry for must leave all four unmarked.
    const FisheyeCase cases[] = {
        {"no mode", 0, nullptr},
        {"quad ceiling", 0x100000, "Quad ceiling"},
        {"panomorph wall", 0x20000000, "Panomorph wall"},
        {"a kind the menu does not know", 0x4000, nullptr},
    };
    const TySpDeviceInfo camera = connectCamera(0);
    ASSERT_TRUE(camera);
    camera->SetSupportFisheye(true);
    CPDIManage *session = LivePanel::sessionOf(camera);
    surface->SetSelect(0);
    showPicture(0);
    for (const FisheyeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Choosing the mode in force turns it off: start from none each time.
        if (const unsigned int now = session->GetVideoFilterMode(camera->GetUuid()))
            session->SetVideoFilterOption(camera->GetUuid(), now, QString());
        if (c.mode)
            session->SetVideoFilterOption(camera->GetUuid(), c.mode, QString());
        // Guards the start: if the switching above left another mode, the marks below would be
        // judged against the wrong one.
        ASSERT_EQ(session->GetVideoFilterMode(camera->GetUuid()), c.mode);

        const QList<PanelMenuEntry> *menu = openViewMenu();
        ASSERT_TRUE(menu);
        const PanelMenuEntry *fisheye = findMenuEntry(*menu, "Fisheye Filter");
        ASSERT_TRUE(fisheye);
        EXPECT_EQ(texts(fisheye->children),
                  QStringList({"Panomorph ceiling", "Panomorph wall", "Quad ceiling", "Quad wall"}));
        // Collects all marks rather than looking for the expected one, so a second checked entry
        // fails too.
        QStringList checked;
        for (const PanelMenuEntry &e : fisheye->children)
            if (e.checked)
                checked << e.text;
        EXPECT_EQ(checked, c.checked ? QStringList{c.checked} : QStringList());
    }
}

TEST_F(ViewMenuTest, AFisheyeChoiceReachesTheLiveStreamAndTheAnalyticsOverlaysTheView)
{
    const TySpDeviceInfo camera = connectCamera(0);
    ASSERT_TRUE(camera);
    camera->SetSupportFisheye(true);
    camera->SetSupportVA(1);
    surface->SetSelect(0);
    showPicture(0);
    // The overlay is switched on before the menu is built, since the check marks show the state at
    // opening: Rule starts marked, Object does not.
    surface->SetShowVARuleOverlay(0, true);

    const QList<PanelMenuEntry> *menu = openViewMenu();
    ASSERT_TRUE(menu);
    const PanelMenuEntry *vca = findMenuEntry(*menu, "VCA Overlay");
    ASSERT_TRUE(vca);
    ASSERT_EQ(texts(vca->children), QStringList({"Rule", "Object"}));
    EXPECT_TRUE(vca->children[0].checked);
    EXPECT_FALSE(vca->children[1].checked);

    // This and the following triggers all go to the menu opened above, so its actions have to keep
    // working after it was shown and after other entries were used.
    vca->children[1].action->trigger();
    EXPECT_TRUE(surface->IsShowVAObjectOverlay(0));
    vca->children[0].action->trigger();
    EXPECT_FALSE(surface->IsShowVARuleOverlay(0));

    // The overlay is hidden first, so that finding it shown afterwards can only come from the
    // choice.
    surface->ShowPtzControl(0, false);
    findMenuEntry(*menu, "Quad wall")->action->trigger();
    EXPECT_EQ(LivePanel::sessionOf(camera)->GetVideoFilterMode(camera->GetUuid()), 0x200000u);
    EXPECT_TRUE(surface->IsShowPtzControl(0)) << "a view without filter shows its PTZ overlay";
    // The mode of the stream and the filter of the surface are separate states. Choosing Quad wall
    // changed the stream to 0x200000 but left the surface without a filter, so the test sets it by
    // hand to reach the filtered case. The next choice then hides the PTZ overlay.
    surface->SetFisheyeFilter(0, 0x200000);
    findMenuEntry(*menu, "Quad ceiling")->action->trigger();
    EXPECT_EQ(LivePanel::sessionOf(camera)->GetVideoFilterMode(camera->GetUuid()), 0x100000u);
    EXPECT_FALSE(surface->IsShowPtzControl(0)) << "a filtered view hides it";
}

// ---- per-view switches --------------------------------------------------------------

TEST_F(ViewMenuTest, TheSwitchesOfAViewToggleItsStateAndTheirCheckMarks)
{
    const TySpDeviceInfo camera = connectCamera(0);
    ASSERT_TRUE(camera);
    surface->SetSelect(0);
    showPicture(0);

    struct Switch {
        const char *entry;
        // Reads the surface and not the menu, so a mark that changes without its effect is
        // noticed.
        std::function<bool()> state;
    } switches[] = {
        {"Audio", [&] { return surface->IsEnableAudio(0); }},
        {"Aspect Ratio", [&] { return surface->IsEnableAspectRatio(0); }},
    };
    for (const Switch &s : switches) {
        SCOPED_TRACE(s.entry);
        // The first round goes from off to on, the second back. The menu is opened again each time
        // because its marks are taken when it is built: in the first round the mark is still off,
        // in the second it is on.
        for (const bool expected : {true, false}) {
            const QList<PanelMenuEntry> *menu = openViewMenu();
            ASSERT_TRUE(menu);
            const PanelMenuEntry *entry = findMenuEntry(*menu, s.entry);
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->checked, !expected) << "the mark shows the state before";
            entry->action->trigger();
            EXPECT_EQ(s.state(), expected);
        }
    }

    // Digital zoom has no mark; its overlay's own menu leaves it.
    for (const bool expected : {true, false}) {
        const QList<PanelMenuEntry> *menu = openViewMenu();
        ASSERT_TRUE(menu);
        findMenuEntry(*menu, "Digital Zoom")->action->trigger();
        EXPECT_EQ(surface->IsEnableDigitalZoom(0), expected);
    }
    // The two rounds above ended with the zoom off, so this turns it on for the overlay's menu to
    // close.
    live->viewMenu()->slotActDigitalZoom();
    ASSERT_TRUE(surface->IsEnableDigitalZoom(0));
    menuChoice = "Close Digital Zoom";
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    live->viewMenu()->slotDigitalZoomContextMenu(&click);
    EXPECT_FALSE(surface->IsEnableDigitalZoom(0));

    // A free view's audio is left alone; its microphone mark follows the operator.
    surface->SetSelect(7);
    live->viewMenu()->slotActAudio();
    EXPECT_FALSE(surface->IsEnableAudio(7));
    live->viewMenu()->slotActMicrophone();
    EXPECT_TRUE(surface->IsEnableMic(7));
}

TEST_F(ViewMenuTest, TheMicrophoneMarkOfADeviceWithoutSessionFollowsTheOperator)
{
    const TySpDeviceInfo camera = addCamera("No session");
    ASSERT_TRUE(camera);
    ASSERT_FALSE(LivePanel::sessionOf(camera));
    // The key is set directly because there is no session that a connect could use.
    live->setViewDeviceKey(6, camera->GetUuid());
    surface->SetSelect(6);
    showPicture(6);
    for (const bool expected : {true, false}) {
        const QList<PanelMenuEntry> *menu = openViewMenu();
        ASSERT_TRUE(menu);
        const PanelMenuEntry *entry = findMenuEntry(*menu, "Microphone");
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->checked, !expected);
        entry->action->trigger();
        EXPECT_EQ(surface->IsEnableMic(6), expected);
        // The entry keeps the mark it had when the menu was built, while the action carries the
        // current one, so the action has to be asked after the trigger.
        EXPECT_EQ(entry->action->isChecked(), expected);
    }
}

// ---- snapshots ----------------------------------------------------------------------

TEST(SnapshotNames, CaptionsBecomeOneFileNameAndAnEmptyCaptionTheLocalTime)
{
    // A fixed local time makes the name for an empty caption predictable: 20240131_235959.
    const QDateTime at(QDate(2024, 1, 31), QTime(23, 59, 59), Qt::LocalTime);
    // Each slash, backslash and pair of dots becomes one underscore. In "../../etc/passwd" the
    // leading "../../" gives four of them and the slash before passwd a fifth. In "a...b" the
    // first two dots are replaced and the third stays, giving "a_.b".
    const struct {
        QString caption;
        QString part;
    } cases[] = {
        {"Lobby", "/Lobby."},
        {"", "/20240131_235959."},
        {"../../etc/passwd", "/____etc_passwd."},
        {"Gate\\1/..\\x", "/Gate_1___x."},
        {"a...b", "/a_.b."},
        {"Cam 1: Entrance", "/Cam 1: Entrance."},
    };
    for (const auto &c : cases) {
        const QString part = viewactions::snapshotFilePart(c.caption, at);
        EXPECT_EQ(part, c.part) << qPrintable(c.caption);
        // The one slash is the leading separator, and no pair of dots is left, so a caption cannot
        // move the file out of the chosen folder.
        EXPECT_EQ(part.count('/'), 1);
        EXPECT_FALSE(part.contains(".."));
    }
    // The part already ends in a dot, so only the extension is appended. With an empty folder, as
    // in the next check, the current directory takes its place.
    EXPECT_EQ(viewactions::snapshotDefaultName("/pictures", "", at), "/pictures/20240131_235959.bmp");
    EXPECT_EQ(viewactions::snapshotDefaultName("", "Lobby", at), QDir::currentPath() + "/Lobby.bmp");
    EXPECT_EQ(viewactions::snapshotFilter(), "BMP Files (*.bmp);;JPG Files (*.jpg);;All Files (*)");
}

struct SnapshotCase {
    const char *name;
    QString caption;
    QString chosen;       // in the scratch folder; empty: cancelled
    QByteArray format;    // what QImageReader finds; empty: nothing written
};

TEST_F(ViewMenuTest, ASnapshotIsSavedInTheFormatItsNameAsksFor)
{
    // The extension decides the format, even for png, which the filter does not list. A name
    // without extension writes nothing, just as a cancelled dialog does.
    const SnapshotCase cases[] = {
        {"jpeg", "Lobby", "shot.jpg", "jpeg"},
        {"png despite the filter", "", "shot.png", "png"},
        {"bmp", "Lobby", "shot.bmp", "bmp"},
        {"no extension", "Lobby", "shot", ""},
        {"cancelled", "Lobby", "", ""},
    };
    const TySpDeviceInfo camera = connectCamera(0);
    ASSERT_TRUE(camera);
    surface->SetSelect(0);
    showPicture(0);
    hub()->m_preference.snapshot_path = scratch;
    // The snapshot with an empty caption is named after the clock, so the clock is fixed before
    // the first row runs.
    clock().setNow(QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59), Qt::LocalTime).toMSecsSinceEpoch());

    for (const SnapshotCase &c : cases) {
        SCOPED_TRACE(c.name);
        surface->SetCaption(0, c.caption);
        QString proposed, filter, caption;
        // The flag can only be seen from inside the hook, while the dialog would be open. It has
        // to be true there and false again once the slot has returned, also after a cancel.
        bool openDuringDialog = false;
        const QString chosen = c.chosen.isEmpty() ? QString() : scratch + "/" + c.chosen;
        // The hook refers to variables of this round, so it is set anew in every round and must
        // not be called after the loop.
        PanelSeams::current().saveFileName = [&](const QString &title, const QString &name,
                                                 const QString &filters) {
            caption = title;
            proposed = name;
            filter = filters;
            openDuringDialog = live->viewMenu()->isSaveDialogOpen();
            return chosen;
        };
        live->viewMenu()->slotActSnapShot();
        EXPECT_EQ(caption, "Save As");
        // The proposal ends in .bmp in every row; the other formats come only from the name the
        // user picks.
        EXPECT_EQ(proposed, scratch + (c.caption.isEmpty() ? "/20240131_235959.bmp" : "/Lobby.bmp"));
        EXPECT_EQ(filter, viewactions::snapshotFilter());
        EXPECT_TRUE(openDuringDialog);
        EXPECT_FALSE(live->viewMenu()->isSaveDialogOpen());

        // A cancelled dialog gives no name to look for, so the name from the row before is used,
        // which must not exist either.
        const QString file = chosen.isEmpty() ? scratch + "/shot" : chosen;
        if (c.format.isEmpty()) {
            EXPECT_FALSE(QFile::exists(file));
            continue;
        }
        QImageReader reader(file);
        EXPECT_EQ(reader.format(), c.format);
        const QImage saved = reader.read();
        ASSERT_FALSE(saved.isNull());
        QImage shown;
        QString name;
        // The surface is asked for the same picture, so the size is compared with what it really
        // gives and not with the 64 by 48 frame.
        ASSERT_TRUE(surface->GetImage(0, shown, name));
        EXPECT_EQ(saved.size(), shown.size());
        const QColor middle = saved.pixelColor(saved.width() / 2, saved.height() / 2);
        // JPEG is lossy, so the red is checked within limits and not for exact values.
        EXPECT_GT(middle.red(), 200);
        EXPECT_LT(middle.green(), 60);
        // Removed so that the next row cannot find a file it did not write.
        QFile::remove(file);
    }
}

TEST_F(ViewMenuTest, AViewWithoutPictureOffersNoSnapshotDialog)
{
    const TySpDeviceInfo camera = connectCamera(0);
    ASSERT_TRUE(camera);
    surface->SetSelect(0);
    // The camera stays bound to the view; only its picture is gone, so the missing picture alone
    // has to keep the dialog away.
    surface->ClearVideo(0);
    bool asked = false;
    PanelSeams::current().saveFileName = [&](const QString &, const QString &, const QString &) {
        asked = true;
        return QString();
    };
    live->viewMenu()->slotActSnapShot();
    EXPECT_FALSE(asked);
}

// ---- rotation -----------------------------------------------------------------------

TEST_F(ViewMenuTest, ARotationLeftAtMinus90IsStoredAndComesBackWithTheStoredRecord)
{
    const TySpDeviceInfo camera = connectCamera(0);
    ASSERT_TRUE(camera);
    surface->SetSelect(0);
    showPicture(0);

    const QList<PanelMenuEntry> *menu = openViewMenu();
    ASSERT_TRUE(menu);
    findMenuEntry(*menu, "Image Rotation")->action->trigger();
    EXPECT_TRUE(surface->IsEnableRotation(0));
    // Entering the rotation mode does not turn the picture; only a choice from its own menu does.
    EXPECT_EQ(surface->GetRotationAngle(0), 0.0f);

    openRotationMenu("Counterclockwise 90 degrees");
    ASSERT_FALSE(menus.isEmpty());
    EXPECT_EQ(texts(menus.last()),
              QStringList({"0 degree", "Clockwise 90 degrees", "Clockwise 180 degrees",
                           "Counterclockwise 90 degrees", "Counterclockwise 180 degrees", "-",
                           "Close Image Rotaion"}));
    EXPECT_EQ(surface->GetRotationAngle(0), -90.0f);
    EXPECT_TRUE(surface->IsEnableRotation(0));

    // Leaving the mode is the step after which the angle is looked for in the device and its XML;
    // until here only the surface was checked.
    openRotationMenu("Close Image Rotaion");
    EXPECT_FALSE(surface->IsEnableRotation(0));
    EXPECT_EQ(surface->GetRotationAngle(0), -90.0f) << "the picture stays turned";
    EXPECT_EQ(camera->GetRotationAngle(), -90.0f);
    EXPECT_TRUE(camera->GetInfoXml().contains("angle=\"-90\"")) << qPrintable(camera->GetInfoXml());

    // A hub made afresh reads the angle from the configuration database.
    QGlobalConfig fresh;
    fresh.loadDevices();
    // This record is an object of the fresh hub and not camera itself, so its angle can only have
    // come from the database.
    const TySpDeviceInfo stored = fresh.getDeviceInfoByIndex(int(camera->GetDeviceIndex()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetRotationAngle(), -90.0f);

    // The stored record turns a view it is opened in.
    viewactions::restoreRotation(surface, 9, stored);
    EXPECT_EQ(surface->GetRotationAngle(9), -90.0f);
    EXPECT_FALSE(surface->IsEnableRotation(9));
    // The same has to happen on the ordinary way, when the camera is taken off one view and
    // connected to another. View 3 has not been turned before, so its -90 comes from the device.
    live->disconnectView(0);
    int view = 3;
    ASSERT_TRUE(live->connectChannel(view, camera, true));
    EXPECT_EQ(surface->GetRotationAngle(3), -90.0f);
}

TEST_F(ViewMenuTest, TheRotationAndZoomMenusNeedABoundViewAndALogin)
{
    surface->SetSelect(4);
    openRotationMenu("0 degree");
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    live->viewMenu()->slotDigitalZoomContextMenu(&click);
    // The helper does not empty the list, so one check covers both the rotation and the zoom menu.
    EXPECT_TRUE(menus.isEmpty());

    // The camera is connected while the login still holds; after the logout only the missing user
    // can be the reason for no menu.
    ASSERT_TRUE(connectCamera(4));
    logout();
    openRotationMenu("0 degree");
    live->viewMenu()->slotDigitalZoomContextMenu(&click);
    EXPECT_TRUE(menus.isEmpty());
}

// ---- emergency recording ------------------------------------------------------------

TEST_F(ViewMenuTest, StoppingAnEmergencyRecordingAsksAndOnYesReportsItsFile)
{
    const TySpDeviceInfo camera = connectCamera(0);
    ASSERT_TRUE(camera);
    const QString key = camera->GetUuid();
    // The recording is registered under the device's key and says it is writing, so the watchdog
    // has no cause to report it.
    ERecorderManager::Instance()->Add(key, std::make_shared<FakeRecording>(key, false));
    recordings << key;
    // With the mark on, the slot takes the call as a stop and asks first; with the mark off, as
    // for view 13 below, it tries to start.
    surface->SetEnableERecord(0, true);
    QSignalSpy reports(Ovviewer::instance(), &Ovviewer::signalERecordError);

    // 0 declines and 1 agrees. After declining, nothing may be reported and the mark has to stay.
    messageAnswer = 0;
    live->viewMenu()->slotEmergencyRecord(0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, "Are you sure you want to stop recording?");
    EXPECT_EQ(messages[0].kind, 4);
    EXPECT_EQ(messages[0].buttonSet, 1);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_TRUE(surface->IsEnableERecord(0));

    messageAnswer = 1;
    live->viewMenu()->slotEmergencyRecord(0);
    ASSERT_EQ(reports.size(), 1);
    // A stop by the operator is reported with 6, where the watchdog test expects 5 for a stalled
    // recording.
    EXPECT_EQ(reports[0][0].toInt(), 6);
    EXPECT_EQ(reports[0][1].toString(), key);
    EXPECT_EQ(reports[0][2].toString(), "rec_" + key);
    EXPECT_FALSE(surface->IsEnableERecord(0));
    // The mark goes off at once, but the recording is removed by the main window in response to
    // the report, so its events have to run before the registry is checked.
    settle();
    EXPECT_FALSE(ERecorderManager::Instance()->Contains(key)) << "the main window stopped it";

    // A free view asks nothing.
    messages.clear();
    live->viewMenu()->slotEmergencyRecord(12);
    EXPECT_TRUE(messages.isEmpty());

    // A start the main window refuses (no session to record from) leaves the mark off.
    Ovviewer::setFreeSpaceQuery([](const QString &) { return qint64(1) << 40; });
    const TySpDeviceInfo alone = addCamera("No session");
    ASSERT_TRUE(alone);
    live->setViewDeviceKey(13, alone->GetUuid());
    live->viewMenu()->slotEmergencyRecord(13);
    Ovviewer::setFreeSpaceQuery({});
    EXPECT_FALSE(surface->IsEnableERecord(13));
    EXPECT_FALSE(ERecorderManager::Instance()->Contains(alone->GetUuid()));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ViewMenuTest, TheWatchdogReportsOneStalledRecordingPerTick)
{
    ERecorderManager *registry = ERecorderManager::Instance();
    // The registry keys differ from the device names given to the recordings, so the reports show
    // which of the two is used. a and c are stalled, b is writing.
    const QStringList keys = {"{erec-a}", "{erec-b}", "{erec-c}"};
    registry->Add(keys[0], std::make_shared<FakeRecording>("dev-a", true));
    registry->Add(keys[1], std::make_shared<FakeRecording>("dev-b", false));
    registry->Add(keys[2], std::make_shared<FakeRecording>("dev-c", true));
    recordings << keys;
    // Only the ticks the test makes.
    for (QTimer *timer : live->findChildren<QTimer *>())
        timer->stop();
    QSignalSpy reports(Ovviewer::instance(), &Ovviewer::signalERecordError);

    const QString expected[] = {keys[0], keys[2]};
    // The first tick reports a, the second c. The main window has to remove a in between, which is
    // why settle comes before the next round; b is passed over.
    for (const QString &key : expected) {
        live->viewMenu()->slotERecordTimer();
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0][0].toInt(), 5);
        EXPECT_EQ(reports[0][1].toString(), key);
        EXPECT_EQ(reports[0][2].toString(), "rec_" + key);
        reports.clear();
        settle(); // the main window stops it
        EXPECT_FALSE(registry->Contains(key));
    }
    live->viewMenu()->slotERecordTimer();
    EXPECT_TRUE(reports.isEmpty()) << "a recording that writes is left alone";
    EXPECT_TRUE(registry->Contains(keys[1]));
}

// ---- moving views -------------------------------------------------------------------

TEST_F(ViewMenuTest, SwappingViewsMovesDevicesAndEventSpots)
{
    const TySpDeviceInfo a = connectCamera(0, "A");
    const TySpDeviceInfo b = connectCamera(1, "B");
    ASSERT_TRUE(a && b);
    // Only view 0 has a spot, so after the exchange it must be found at view 1 and nowhere else of
    // the two.
    live->eventSpots()->setEventSpot(0, true);

    // The three moves follow on from one another. A and B start in views 0 and 1 and change
    // places; A then goes from 1 to 5, and B from 0 to 2.
    live->slotExchangeChannel(0, 1);
    EXPECT_EQ(live->getViewDeviceKey(0), b->GetUuid());
    EXPECT_EQ(live->getViewDeviceKey(1), a->GetUuid());
    EXPECT_FALSE(live->eventSpots()->isEventSpot(0));
    EXPECT_TRUE(live->eventSpots()->isEventSpot(1));

    // Onto an empty view: the device moves, the first view is left empty.
    live->slotExchangeChannel(1, 5);
    EXPECT_TRUE(live->getViewDeviceKey(1).isEmpty());
    EXPECT_EQ(live->getViewDeviceKey(5), a->GetUuid());
    // Exactly one view is listed, so the move left no second entry for the device behind.
    EXPECT_EQ(live->viewsOfDevice(a), QList<int>{5});

    // From an empty view: the second view's device comes over.
    live->slotExchangeChannel(2, 0);
    EXPECT_EQ(live->getViewDeviceKey(2), b->GetUuid());
    EXPECT_TRUE(live->getViewDeviceKey(0).isEmpty());
    // After two moves of B its session still counts one view; a move that opened the new one
    // without closing the old would give more.
    EXPECT_EQ(LivePanel::sessionOf(b)->GetViewCount(b->GetUuid()), 1);
}

TEST_F(ViewMenuTest, AViewDroppedOnAPlaybackPanelStaysAndOnALivePanelMoves)
{
    const TySpDeviceInfo camera = connectCamera(0);
    ASSERT_TRUE(camera);

    auto *playback = addPanel<PlaybackPanel>(1, TabWidget::KindPlaybackRequest);
    ASSERT_TRUE(playback);
    // The drop lands on a child of the panel, so the target has to be found through its parents.
    QWidget inside(playback);
    live->slotVideoDropOtherPanel(&inside, QPoint(10, 10), 0);
    // Gives a move that was only queued the time to happen before the view is checked as
    // unchanged.
    settle();
    EXPECT_EQ(live->getViewDeviceKey(0), camera->GetUuid());

    auto *other = addPanel<LivePanel>(1, TabWidget::KindLiveRequest);
    ASSERT_TRUE(other);
    live->slotVideoDropOtherPanel(other, QPoint(10, 10), 0);
    EXPECT_TRUE(live->getViewDeviceKey(0).isEmpty()) << "the video moved";

    // Anything else drops the request.
    const TySpDeviceInfo second = connectCamera(1, "Second");
    // Not even a widget, so there is no panel to be found from it, and the view has to keep its
    // device.
    QObject stranger;
    live->slotVideoDropOtherPanel(&stranger, QPoint(10, 10), 1);
    EXPECT_EQ(live->getViewDeviceKey(1), second->GetUuid());
}

// The owner's side of full screen, as the panel asks it.
class RecordingFrame : public MainFrame_callback
{
public:
    // Only records the request, so the window of the test does not really change its state.
    void requestFullScreen(bool on) override { requests << on; }
    UI::QVkSidePanel *getSidePanel() override { return nullptr; }
    QList<bool> requests;
};

TEST_F(ViewMenuTest, CloseFullscreenAsksTheOwnerToLeaveFullScreen)
{
    RecordingFrame frame;
    // The real owner is put back before the test ends, because the panel lives longer than the
    // local frame. Nothing between the two calls can leave the test early.
    MainFrame_callback *owner = live->frameCallback();
    live->setFrameCallback(&frame);
    // The panel takes hidden controls for full screen, and only then does the menu have the entry;
    // view 3 is free, so that is all it offers.
    live->setControlsHidden(true);
    surface->SetSelect(3);
    menuChoice = "Close Fullscreen";
    openViewMenu();
    live->setFrameCallback(owner);
    EXPECT_EQ(frame.requests, QList<bool>{false});
}

TEST_F(ViewMenuTest, TheWebPageOpensOnlyForAHostAddressAndDisconnectEmptiesTheView)
{
    const TySpDeviceInfo camera = connectCamera(0);
    ASSERT_TRUE(camera);
    camera->SetSetupPort(8080);
    surface->SetSelect(0);
    // An IPv6 address gets brackets, so that its colons are not read as the start of the port.
    // Text with a path, a query or a user part is no plain host and opens nothing, and neither
    // does an empty address.
    const struct {
        const char *address;
        const char *url; // null: nothing opened
    } pages[] = {
        {"127.0.0.1", "http://127.0.0.1:8080"},
        {"camera.local", "http://camera.local:8080"},
        {"::1", "http://[::1]:8080"},
        {"evil.example/login?x=", nullptr},
        {"user:pw@127.0.0.1", nullptr},
        {"", nullptr},
    };
    for (const auto &page : pages) {
        SCOPED_TRACE(page.address);
        // Emptied for each row, so that a page opened earlier cannot hide a refused one.
        openedUrls.clear();
        camera->SetAddress(page.address);
        live->viewMenu()->slotActOpenWebPage();
        if (!page.url) {
            EXPECT_TRUE(openedUrls.isEmpty()) << qPrintable(openedUrls.value(0).toString());
            continue;
        }
        ASSERT_EQ(openedUrls.size(), 1);
        EXPECT_EQ(openedUrls[0].toString(), page.url);
    }
    {
        // The refused text may hold credentials: the line names the device instead.
        const orvtest::LogCapture log(QStringLiteral("orvalite.*.debug=true"));
        camera->SetAddress("user:pw@127.0.0.1");
        live->viewMenu()->slotActOpenWebPage();
        const auto messages = log.messages();
        // Without at least one line the loop below would pass without having checked anything.
        ASSERT_FALSE(messages.isEmpty());
        for (const auto &m : messages)
            EXPECT_FALSE(m.text.contains("user:pw")) << qPrintable(m.text);
    }

    // The menu entry clears the spot together with the device.
    live->eventSpots()->setEventSpot(0, true);
    live->viewMenu()->slotActDisconnect();
    EXPECT_TRUE(live->getViewDeviceKey(0).isEmpty());
    EXPECT_FALSE(live->eventSpots()->isEventSpot(0));

    // The close button keeps the spot.
    ASSERT_TRUE(connectCamera(2, "Two"));
    live->eventSpots()->setEventSpot(2, true);
    live->slotDisconnect(2);
    EXPECT_TRUE(live->getViewDeviceKey(2).isEmpty());
    EXPECT_TRUE(live->eventSpots()->isEventSpot(2));
}

} // namespace
