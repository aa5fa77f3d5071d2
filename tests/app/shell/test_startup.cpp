// The program's start: the high-DPI rule, the single-instance segment, the
// announced stages behind the splash, the splash itself and the login step
// the start-up queues.
#include "shellfixture.h"

#include <setup/discovery/easyinstall.h>
#include <shell/mainpanel.h>
#include <shell/ovviewer.h>
#include <shell/programlogin.h>
#include <shell/splashdialog.h>
#include <shell/startupguards.h>
#include <widgets/animateimage.h>

#include <testsupport.h>

#include <QFile>
#include <QKeyEvent>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QThread>
#include <QTranslator>
#include <QUuid>
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <thread>

using namespace shelltest;

namespace {
// The variables whose mere presence turns the automatic scaling off. The test also clears them
// between its rows.
const char *const kScalingVariables[] = {"QT_DEVICE_PIXEL_RATIO", "QT_AUTO_SCREEN_SCALE_FACTOR",
                                         "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS"};

// One environment and the answer expected under it.
struct EnvCase {
    const char *name;  // null: none set
    const char *value;
    // What wantsAutoHighDpiScaling() must return with only this variable set.
    bool scaling;
};
} // namespace

// Presence decides, not the value: an empty QT_SCALE_FACTOR and a "0" for
// QT_AUTO_SCREEN_SCALE_FACTOR both give false. The rounding policy is no scaling variable, so
// setting it leaves the answer true.
TEST(ShellGuards, HighDpiScalingOnlyWithoutAnyScalingVariable)
{
    const EnvCase cases[] = {
        {nullptr, nullptr, true},
        {"QT_SCALE_FACTOR", "", false},
        {"QT_SCALE_FACTOR", "2", false},
        {"QT_DEVICE_PIXEL_RATIO", "auto", false},
        {"QT_AUTO_SCREEN_SCALE_FACTOR", "0", false},
        {"QT_SCREEN_SCALE_FACTORS", "", false},
        {"QT_SCALE_FACTOR_ROUNDING_POLICY", "Round", true},
    };
    for (const EnvCase &c : cases) {
        // Clears what the machine or the row before has set, otherwise a leftover variable would
        // decide the result of this row.
        for (const char *name : kScalingVariables)
            qunsetenv(name);
        qunsetenv("QT_SCALE_FACTOR_ROUNDING_POLICY");
        if (c.name)
            qputenv(c.name, QByteArray(c.value));
        EXPECT_EQ(Shell::wantsAutoHighDpiScaling(), c.scaling) << (c.name ? c.name : "none");
    }
}

// Two QSharedMemory objects with one key play the two program instances. The second attempt must
// fail and stay detached, and it succeeds once the first has let go.
TEST(ShellGuards, OneHolderOfTheSegmentAtATime)
{
    // A new UUID in the key keeps the test apart from a running program and from other test runs.
    const QString key = QStringLiteral("OrvaliteApplicationTest-") + QUuid::createUuid().toString();
    QSharedMemory first(key), second(key);
    ASSERT_TRUE(Shell::acquireSingleInstance(first));
    EXPECT_TRUE(first.isAttached());
    EXPECT_FALSE(Shell::acquireSingleInstance(second));
    EXPECT_FALSE(second.isAttached());
    // The running instance keeps its segment through the other's attempt.
    EXPECT_TRUE(first.isAttached());
    // The first was the only one attached, so from here on nobody holds the segment.
    first.detach();
    EXPECT_TRUE(Shell::acquireSingleInstance(second));
}

TEST(ShellGuards, ASegmentThatNobodyHoldsIsTakenOver)
{
    const QString key = QStringLiteral("OrvaliteApplicationTest-") + QUuid::createUuid().toString();
    QSharedMemory segment(key);
    const QString file = segment.nativeKey();
    if (!file.startsWith(QDir::tempPath()))
        GTEST_SKIP() << "Qt keeps its segments without key files here";
    // What a killed instance leaves: the key file and a segment that nobody
    // is attached to.
    QFile keyFile(file);
    // The file has to exist before ftok() is called, which derives its key from an existing path.
    ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
    keyFile.close();
    // shmget() creates the segment without attaching to it, so its attach count stays 0, as after
    // a killed process. IPC_EXCL makes the call fail if the key is already in use, and the
    // assertion below then stops the test.
    const int left = shmget(ftok(QFile::encodeName(file).constData(), 'Q'), 1,
                            IPC_CREAT | IPC_EXCL | 0600);
    ASSERT_NE(left, -1);
    EXPECT_TRUE(Shell::acquireSingleInstance(segment));
    EXPECT_TRUE(segment.isAttached());
    shmid_ds info;
    // The old id must be gone, not merely reused: asking for its state has to fail.
    EXPECT_EQ(shmctl(left, IPC_STAT, &info), -1) << "the left-over segment stays";
    // Runs when the expectation above has failed, and removes the segment so that it does not
    // outlive the test run.
    if (shmctl(left, IPC_STAT, &info) == 0)
        shmctl(left, IPC_RMID, nullptr);
    segment.detach();
}

// The expected values are the halved sum of the area's edges minus the halved sum of the window's
// edges, with QRect's right edge at left + width - 1. First row: (0 + 1279) / 2 = 639, 629 / 2 =
// 314, x = 325. Second row: (-1920 - 1) / 2 = -960 as integer division rounds towards zero, 959 /
// 2 = 479, x = -1439. Halving the difference of the widths would give -1440 there.
TEST(ShellGuards, CentredTopLeftByHalvedEdgeSums)
{
    struct {
        QRect available;
        QSize size;
        QPoint expected;
    } const cases[] = {
        {QRect(0, 0, 1280, 800), QSize(630, 414), QPoint(325, 193)},
        {QRect(-1920, 0, 1920, 1080), QSize(960, 600), QPoint(-1439, 240)},
        {QRect(0, 0, 801, 601), QSize(801, 601), QPoint(0, 0)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Shell::centredTopLeft(c.available, c.size), c.expected);
}

TEST(ShellSplash, KeysTextsAndFrames)
{
    UI::QSplashDialog splash;
    EXPECT_EQ(splash.progressText(), QStringLiteral("Initialization..."));
    EXPECT_EQ(splash.noticeText().size(), 79);
    EXPECT_EQ(splash.size(), QSize(630, 414));
    // Without branding pictures the sixteen skin pictures play, when the
    // hub has a skin; with none the animator has nothing to play.
    EXPECT_EQ(splash.animator()->frameCount(),
              QGlobalConfig::instance()->getSkin() ? UI::QSplashDialog::kSkinFrameCount : 0);

    splash.show();
    QSignalSpy escapes(&splash, &UI::QSplashDialog::signalKeyPressEsc);
    // Escape alone gives the signal, hence the count of 1 for three keys. A plain QDialog would
    // also close on Escape, while the splash has to stay visible.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&splash, &press);
    }
    EXPECT_EQ(escapes.count(), 1);
    EXPECT_TRUE(splash.isVisible());

    // The signal is emitted from another thread, the way background work reports progress. The
    // thread has ended before the wait starts, but the text may appear only once the event loop of
    // this thread runs.
    std::thread poster([&splash] { emit splash.signalChangeProgressText(QStringLiteral("posted")); });
    poster.join();
    EXPECT_TRUE(orvtest::waitUntil([&] { return splash.progressText() == "posted"; }, 3000));
}

// The pause function replaces the real waiting and records what the splash shows at each stop.
// Five pauses fall on four different texts because the GUI stage pauses twice. The splash must
// exist at every pause and be gone when start() returns.
TEST(ShellStartup, FourStagesAndFivePausesBehindTheSplash)
{
    Ovviewer *window = Ovviewer::instance();
    QStringList seen;
    int pauses = 0;
    window->setPauseFunction([&](int ms) {
        // The replacement gets the same length that the real pause would have.
        EXPECT_EQ(ms, Ovviewer::kStagePauseMs);
        ++pauses;
        seen << (window->splash() ? window->splash()->progressText() : QStringLiteral("<none>"));
        if (window->splash()) {
            EXPECT_TRUE(window->splash()->isVisible());
        }
        QThread::msleep(10);
        QCoreApplication::processEvents();
    });
    window->start();

    EXPECT_EQ(pauses, 5);
    EXPECT_EQ(seen, (QStringList{"Initialization of Data...", "Initialization of Modules...",
                                 "Initialization of GUI...", "Initialization of GUI...",
                                 "Initialization of Internal Process..."}));
    // From here on the finished window is checked: one main panel, window mode 2, the running
    // auto-save and the hub pointing back to the window as its container.
    EXPECT_EQ(window->splash(), nullptr);
    ASSERT_NE(window->mainPanelAt(0), nullptr);
    EXPECT_EQ(window->mainPanelAt(0)->objectName(), QStringLiteral("mainframe"));
    EXPECT_EQ(window->getWindowMode(), 2);
    EXPECT_EQ(window->previousMode(), 2);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orvalite2"));
    EXPECT_TRUE(window->isAutoSaveRunning());
    ASSERT_NE(window->easyInstall(), nullptr);
    EXPECT_EQ(window->easyInstall()->searchTime(), 30000u);
    EXPECT_NE(window->fileDownloader(), nullptr);
    EXPECT_EQ(QGlobalConfig::instance()->getContainer(), static_cast<OvContainer *>(window));
    // English (0) names a file that is not installed: silently untranslated.
    ASSERT_NE(window->translator(), nullptr);
    EXPECT_TRUE(window->translator()->isEmpty());
    shelltest::releaseWindow();
}

// The index in the list is the language number, so 0 gives "/translations/ovviewer_en.qm" and 6
// the French file. Numbers outside 0 to 6 give an empty name, with 7 as the first one past the
// end.
TEST(ShellStartup, TranslatorFileByLanguage)
{
    const QStringList expected = {"en", "ko", "it", "ja", "ru", "de", "fr"};
    for (int language = 0; language < expected.size(); ++language)
        EXPECT_EQ(Ovviewer::translationFileFor(language),
                  QStringLiteral("/translations/ovviewer_%1.qm").arg(expected.at(language)));
    for (int language : {7, -1, 100})
        EXPECT_TRUE(Ovviewer::translationFileFor(language).isEmpty()) << language;
}

namespace {
// Stored preferences and whether they must lead to a login without a dialog.
struct AutoLoginCase {
    bool autoLogin;
    const char *id;
    const char *password;
    bool silentlyLoggedIn;
};

class ShellAutoLogin : public ::testing::TestWithParam<AutoLoginCase>
{
};
} // namespace

// What the start-up queues: a silent login with both stored values, and the
// login dialog in every other case, a failed silent login included.
TEST_P(ShellAutoLogin, QueuesTheSilentLoginOrTheDialog)
{
    const AutoLoginCase c = GetParam();
    PREFERENCE_STRUCT preference;
    preference.auto_login = c.autoLogin;
    preference.auto_login_id = QString::fromLatin1(c.id);
    preference.auto_login_password = QString::fromLatin1(c.password);
    // Written before the window starts, since the start-up takes its decision from the stored
    // preference.
    ASSERT_TRUE(writePreference(preference));

    Ovviewer *window = Ovviewer::instance();
    window->setPauseFunction([](int) { QCoreApplication::processEvents(); });
    window->start();
    // Set up after start() because the login step is only queued there and runs in the waits
    // below. The dialog is closed by a zero timer, which fires inside the dialog's own event loop
    // and so ends it.
    ModalWatcher watcher([](QWidget *modal) {
        if (auto *login = qobject_cast<UI::QProgramLogin *>(modal))
            QTimer::singleShot(0, login, &QWidget::close);
    });
    QGlobalConfig *hub = QGlobalConfig::instance();
    if (c.silentlyLoggedIn) {
        EXPECT_TRUE(orvtest::waitUntil([&] { return hub->isLoggedIn(); }, 5000));
        EXPECT_EQ(hub->getLoginUserId(), QString::fromLatin1(c.id));
        // One more round of events gives a dialog queued behind the login the chance to appear
        // before the count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(watcher.seen(), 0);
    } else {
        // Waits for the dialog and not for a login state, as "not logged in" is already true
        // before the queued step has run.
        EXPECT_TRUE(orvtest::waitUntil([&] { return watcher.seen() == 1; }, 5000));
        EXPECT_FALSE(hub->isLoggedIn());
    }
    shelltest::releaseWindow();
}

// The first row has everything a silent login needs. Each of the others spoils one thing: no
// password, no id, a wrong password, and the option switched off with both values still stored.
INSTANTIATE_TEST_SUITE_P(Table, ShellAutoLogin,
                         ::testing::Values(AutoLoginCase{true, "admin", "kvrtq", true},
                                           AutoLoginCase{true, "admin", "", false},
                                           AutoLoginCase{true, "", "kvrtq", false},
                                           AutoLoginCase{true, "admin", "wrong", false},
                                           AutoLoginCase{false, "admin", "kvrtq", false}));
