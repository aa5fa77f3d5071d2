// The one ordered shut-down and its session favourite, the auto-save
// thread's stop, and the main window's modes.
#include "shellfixture.h"

#include <devsearch/devsearch.h>
#include <media/audiocapture.h>
#include <media/audiocapturesource.h>
#include <session/deviceeventmanager.h>
#include <session/devicestatusmanager.h>
#include <shell/mainpanel.h>
#include <shell/ovviewer.h>
#include <shell/programlogin.h>
#include <shell/quietdiscovery.h>
#include <skin/skinentry.h>
#include <widgets/loaddingdlg.h>
#include <widgets/skinlook.h>

#include <testsupport.h>

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <gtest/gtest.h>

using namespace shelltest;

namespace {
// Cases share the process's hub: each starts logged out, on a fresh work
// folder, with nothing of an earlier case's records.
class ShellShutdown : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QGlobalConfig *hub = QGlobalConfig::instance();
        hub->forgetRecords();
        hub->setLoginUser(QString(), false);
        QDir(hub->workDirectoryUnder(os::SpecialFolderPath(os::FolderLocalAppData))).removeRecursively();
    }
};

// A started window; with autoLogin the queued login is the silent one as
// the built-in administrator, else the queued login dialog never opens (the
// shut-down comes first).
Ovviewer *startWindow(bool autoLogin)
{
    PREFERENCE_STRUCT preference;
    preference.auto_login = autoLogin;
    preference.auto_login_id = QStringLiteral("admin");
    preference.auto_login_password = QStringLiteral("kvrtq");
    EXPECT_TRUE(writePreference(preference));
    Ovviewer *window = Ovviewer::instance();
    window->setPauseFunction([](int) { QCoreApplication::processEvents(); });
    window->start();
    return window;
}
} // namespace

TEST_F(ShellShutdown, RunsOnceWhateverAsksForIt)
{
    Ovviewer *window = startWindow(true);
    QGlobalConfig *hub = QGlobalConfig::instance();
    ASSERT_TRUE(orvtest::waitUntil([&] { return hub->isLoggedIn(); }, 5000));
    // The kit draws with the skin the window loaded, until the window unloads it.
    ASSERT_NE(hub->getSkin(), nullptr);
    EXPECT_EQ(UI::currentSkin(), hub->getSkin());

    MessageCapture messages;
    // Called on the workers as they end; gone with the case (the managers
    // live on, and run again for the next window).
    QObject scope;
    QObject::connect(QDeviceStatusManager::instance(), &QDeviceStatusManager::finished, &scope,
                     [&] { messages.add(QStringLiteral("status manager stopped")); }, Qt::DirectConnection);
    QObject::connect(QDeviceEventManager::instance(), &QDeviceEventManager::finished, &scope,
                     [&] { messages.add(QStringLiteral("event manager stopped")); }, Qt::DirectConnection);
    ASSERT_NE(DevSearchsingleton<DevSearch>::getInstance(), nullptr);
    ASSERT_NE(window->quietDiscovery(), nullptr);
    EXPECT_TRUE(window->quietDiscovery()->isRunning());

    // Only a confirmed exit question shuts down; declined or dismissed boxes keep the program.
    for (int answer : {Ovviewer::kExitDeclined, -1, 0, 1}) {
        window->setExitQuestion([answer] { return answer; });
        window->closeWindow();
        EXPECT_FALSE(window->isShuttingDown()) << answer;
    }
    window->setExitQuestion([] { return Ovviewer::kExitConfirmed; });

    // Two window-manager closes, the exit question, the sequence itself and
    // the destructor.
    for (int i = 0; i < 2; ++i) {
        QCloseEvent close;
        QApplication::sendEvent(window, &close);
        EXPECT_FALSE(close.isAccepted());
    }
    window->closeWindow();
    window->closeWindowEx();
    EXPECT_TRUE(window->isShuttingDown());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->getMainPanels().isEmpty());
    EXPECT_EQ(hub->getSkin(), nullptr);
    EXPECT_EQ(UI::currentSkin(), nullptr);
    EXPECT_EQ(window->titleBar(), nullptr);
    EXPECT_FALSE(DevSearchsingleton<DevSearch>::HasInstance());
    EXPECT_FALSE(window->quietDiscovery()->isRunning());
    shelltest::releaseWindow();

    const QStringList lines = messages.lines();
    EXPECT_EQ(lines.count(QStringLiteral("ERecorderManager::Release() Start")), 1);
    EXPECT_EQ(lines.count(QStringLiteral("ERecorderManager::Release() End")), 1);
    const int start = lines.indexOf(QStringLiteral("ERecorderManager::Release() Start"));
    const int end = lines.indexOf(QStringLiteral("ERecorderManager::Release() End"));
    const int status = lines.indexOf(QStringLiteral("status manager stopped"));
    const int events = lines.indexOf(QStringLiteral("event manager stopped"));
    EXPECT_LT(start, end);
    EXPECT_GE(status, 0);
    EXPECT_GE(events, 0);
    EXPECT_LT(status, start);
    EXPECT_LT(events, start);

    const QStringList rows = logRows();
    EXPECT_EQ(rows.count(QStringLiteral("0|1")), 1);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.last(), QStringLiteral("0|1"));

    // The session favourite of the logged-in user: one panel, the password
    // only in its enciphered form.
    const QString favorite = hub->getInformation(QStringLiteral("RESTORE_FAVORITE"));
    EXPECT_EQ(favorite.count(QStringLiteral("<Panel")), 1) << favorite.toStdString();
    EXPECT_TRUE(favorite.contains(QStringLiteral("loginPW=")));
    EXPECT_FALSE(favorite.contains(QStringLiteral("kvrtq")));
}

TEST_F(ShellShutdown, NobodyLoggedInKeepsTheStoredSessionAndTheThreadJoinsAtOnce)
{
    Ovviewer *window = startWindow(false);
    QGlobalConfig *hub = QGlobalConfig::instance();
    ASSERT_TRUE(hub->setInformation(QStringLiteral("RESTORE_FAVORITE"), QStringLiteral("<kept/>")));
    ASSERT_TRUE(window->isAutoSaveRunning());
    // Its idle wait is 10 s; the stop must not wait it out.
    QElapsedTimer timer;
    timer.start();
    window->closeWindowEx();
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_FALSE(window->isAutoSaveRunning());
    // Nor the quiet-run thread its 180000 ms.
    EXPECT_FALSE(window->quietDiscovery()->isRunning());
    EXPECT_FALSE(hub->isLoggedIn());
    EXPECT_EQ(hub->getInformation(QStringLiteral("RESTORE_FAVORITE")), QStringLiteral("<kept/>"));
    shelltest::releaseWindow();
}

TEST_F(ShellShutdown, TheWindowGivesTalkSessionsAMicrophoneUntilItGoes)
{
    SetAudioCaptureFactory(nullptr);
    Ovviewer *window = startWindow(false);
    std::unique_ptr<IAudioCaptureSource> capture = CreateAudioCapture();
    EXPECT_NE(dynamic_cast<CAudioCapture *>(capture.get()), nullptr);
    capture.reset();
    window->closeWindowEx();
    EXPECT_EQ(CreateAudioCapture(), nullptr);
    shelltest::releaseWindow();
}

TEST_F(ShellShutdown, TheWaitDialogClosedWhileTheSequencePumpsIsDeletedOnce)
{
    Ovviewer *window = startWindow(false);
    QPointer<QLoaddingDlg> wait;
    bool found = false;
    // Runs in the sequence's first pump, as an Escape or a window-manager close would.
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QLoaddingDlg *>(w)) {
                wait = dialog;
                found = true;
                dialog->close();
            }
        }
    });
    window->closeWindowEx();
    EXPECT_TRUE(found);
    EXPECT_TRUE(wait.isNull());  // gone with the sequence, not before it by a second owner
    shelltest::releaseWindow();
}

TEST_F(ShellShutdown, ASecondWindowOfTheProcessPaintsWithALoadedSkin)
{
    Ovviewer *first = startWindow(false);
    ASSERT_NE(first->skin(), nullptr);
    first->closeWindowEx();
    shelltest::releaseWindow();

    Ovviewer *second = startWindow(false);
    GUI_SKIN::CSkinEntry *skin = second->skin();
    ASSERT_NE(skin, nullptr);
    EXPECT_TRUE(skin->isLoad());
    EXPECT_NE(skin->get_font(27), nullptr);
    EXPECT_EQ(QGlobalConfig::instance()->getSkin(), skin);
    second->closeWindowEx();
    EXPECT_EQ(QGlobalConfig::instance()->getSkin(), nullptr);
    shelltest::releaseWindow();
}

TEST_F(ShellShutdown, WhileTheLoginDialogRuns)
{
    Ovviewer *window = startWindow(false);
    QGlobalConfig *hub = QGlobalConfig::instance();
    bool closedInside = false;
    ModalWatcher watcher([&](QWidget *modal) {
        ASSERT_NE(qobject_cast<UI::QProgramLogin *>(modal), nullptr);
        // A window-manager close reaches the window while the dialog's own
        // loop runs; the panel that runs the dialog goes with the sequence.
        QCloseEvent close;
        QApplication::sendEvent(window, &close);
        closedInside = window->isShuttingDown();
    });
    EXPECT_TRUE(orvtest::waitUntil([&] { return watcher.seen() == 1 && closedInside; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->getMainPanels().isEmpty());
    EXPECT_FALSE(hub->isLoggedIn());
    shelltest::releaseWindow();
}

TEST_F(ShellShutdown, AutoSaveStoresTheSessionOnTheGuiThread)
{
    PREFERENCE_STRUCT preference;
    preference.auto_login = true;
    preference.auto_login_id = QStringLiteral("admin");
    preference.auto_login_password = QStringLiteral("kvrtq");
    preference.auto_restore_enable = true;
    preference.auto_restore_min = 0;  // read as 5 minutes
    ASSERT_TRUE(writePreference(preference));
    Ovviewer *window = Ovviewer::instance();
    window->setPauseFunction([](int) { QCoreApplication::processEvents(); });
    window->start();
    QGlobalConfig *hub = QGlobalConfig::instance();
    ASSERT_TRUE(orvtest::waitUntil([&] { return hub->isLoggedIn(); }, 5000));
    // The first step comes within the idle wait after the login.
    EXPECT_TRUE(orvtest::waitUntil(
        [&] { return hub->getInformation(QStringLiteral("RESTORE_FAVORITE")).contains("<Panel"); },
        15000));
    shelltest::releaseWindow();
}

namespace {
struct ModeCase {
    const char *name;
    QList<int> modes;  // -1: full screen on, -2: full screen off
    int mode;
    bool normalGeometry;     // at the remembered normal size
    bool availableGeometry;  // at the available area
};
} // namespace

TEST(ShellModes, ResultingModeOverThePreviousOne)
{
    const ModeCase cases[] = {
        {"full screen from normal and back", {3, 4}, 0, true, false},
        {"full screen from maximised and back", {2, 3, 4}, 2, false, true},
        {"container full screen from normal", {-1, -2}, 0, true, false},
        {"container full screen from maximised", {2, -1, -2}, 2, false, true},
        {"minimised then normal", {1, 0}, 0, true, false},
        {"maximised then normal", {2, 0}, 0, true, false},
        {"minimised from full screen's return", {1, 4}, 0, true, false},
    };
    for (const ModeCase &c : cases) {
        Ovviewer *window = Ovviewer::instance();
        // The offscreen screen is smaller than the window's least size.
        window->setMinimumSize(200, 200);
        window->setGeometry(100, 80, 600, 400);
        window->show();
        for (int mode : c.modes) {
            if (mode == -1 || mode == -2)
                window->containerCallback(3, 0, reinterpret_cast<void *>(qintptr(mode == -1)), 0);
            else
                window->setWindowMode(mode);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(window->getWindowMode(), c.mode) << c.name;
        EXPECT_FALSE(window->isFullScreen()) << c.name;
        if (c.normalGeometry) {
            EXPECT_EQ(window->geometry().size(), QSize(600, 400)) << c.name;
        }
        if (c.availableGeometry) {
            EXPECT_EQ(window->geometry(), window->availableGeometryRect()) << c.name;
        }
        shelltest::releaseWindow();
    }
}
