// The system menu, the program lock and unlock, the automatic lock or
// logout on a replaced clock, the input hook of the application object, the
// log-out confirmation, the docking gesture and the about box, on the started
// main window with users of permission levels 0, 999 and 3.
#include "tabsfixture.h"

#include <config/loginthrottle.h>
#include <database/activelogdatabase.h>
#include <dizezaruda/dizezaruda.h>
#include <os/osidle.h>
#include <shell/aboutdlg.h>
#include <shell/titlebarex.h>
#include <widgets/colormessagebox.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoralineedit.h>
#include <widgets/vkmenu.h>

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

using namespace ORVALITEV2;
using namespace shelltest;

namespace {
// Adds three users of different permission levels to the started window. The helpers log in, read
// the activity log, read the system menu and check the lock of the video surfaces.
class ShellLock : public tabstest::TabsWindow
{
protected:
    void SetUp() override
    {
        tabstest::TabsWindow::SetUp();
        hub = QGlobalConfig::instance();
        addLevelUser(QStringLiteral("op999"), 999);
        addLevelUser(QStringLiteral("op3"), 3);
        addLevelUser(QStringLiteral("op1"), 1);
        bar = window->titleBar();
        ASSERT_TRUE(bar && bar->systemMenuButton());
    }
    void TearDown() override
    {
        // The throttle, the tick source and the licence folder are shared by the whole process, so
        // a value left by one test would reach the next. The two clocks may still refer to
        // variables of the finished test body, so they are replaced before the window is taken
        // down.
        LoginThrottle::instance().recordSuccess();
        LoginThrottle::instance().setClock({});
        os::setTickSource({});
        AboutDlg::setLicenceFolder(QString());
        tabstest::TabsWindow::TearDown();
    }
    void addLevelUser(const QString &id, int level)
    {
        // The users share one password and hold the same rights to devices, groups and favourites.
        // Differences between them in a test therefore come from the level alone.
        TySpUserInfo user(new USER_STRUCT);
        user->id = id;
        user->password = QStringLiteral("pw");
        user->permission_level = level;
        user->all_devices = user->all_device_groups = user->all_favorites = true;
        ASSERT_TRUE(hub->addUser(user, true)) << id.toStdString();
    }
    // Logs in, then opens the unlock and log-out ID fields to any user.
    void login(const QString &id)
    {
        ASSERT_TRUE(embedded->slotProcessTryLogin(
            id, id == QLatin1String("admin") ? QStringLiteral("kvrtq") : QStringLiteral("pw")));
        // Set after the login, so a test that wants level 1 has to assign it after calling
        // login().
        hub->m_preference.auto_lockLogout_security_level = 0;
    }
    QStringList rowsAfterFlush(QStringList *texts = nullptr)
    {
        // The log is flushed in the background, so the rows are read only after waiting up to 5 s
        // for it. Tests take the rows before and after an action and compare what was added.
        EXPECT_TRUE(hub->getActiveLogDatabase()->waitForFlush(5000));
        return logRows(texts);
    }
    // The entries of the system menu as the button opens it ("-" a separator).
    QStringList menuEntries()
    {
        QStringList entries;
        QTimer poll;
        int rounds = 0;
        // The menu is read from a timer because the click below may not return while the menu is
        // open. The timer therefore has to be running before the click, and closing the menu lets
        // the click return.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QVkMenu *menu = bar->systemMenu();
            const bool open = menu && menu->isVisible();
            if (open) {
                for (QAction *action : menu->actions())
                    entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
                menu->close();
            }
            // Gives up after about 300 rounds of 10 ms, roughly 3 s. The list then stays empty and
            // the comparison in the test fails, instead of the timer running on.
            if (open || ++rounds > 300)
                poll.stop();
        });
        poll.start(10);
        bar->systemMenuButton()->click();
        return entries;
    }
    // Asks each created surface of each main panel, the detached ones included. The tests pass 1
    // for locked and 0 for unlocked. It is also true when no surface exists, so it is used
    // together with other checks.
    bool everySurfaceLocked(int state)
    {
        for (MainPanel *panel : window->getMainPanels())
            for (DispPanel *display : panel->tabWidget()->getDispPanelList())
                // The tabs without video have no surface window to lock.
                if (display->isSurfaceCreated() && display->GetDisplay()->GetLock() != state)
                    return false;
        return true;
    }
    QGlobalConfig *hub = nullptr;
    TitlebarEx *bar = nullptr;
};

// Replaces the tick source with a number that the test moves by hand, counted in milliseconds. The
// source refers to this object, so it must not be copied or moved, and TearDown removes the source
// again.
struct FakeClock {
    FakeClock() { os::setTickSource([this] { return now; }); }
    std::uint32_t now = 1000000;
};

// Delivers a mouse event straight to the widget, at a position given in global coordinates. The
// real cursor does not move, so the docking test also calls QCursor::setPos.
void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &global, Qt::MouseButton button)
{
    // Follows Qt's rules for mouse events: a release no longer lists its button as held, and a
    // move names no button of its own but lists the one held down.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                                                     : Qt::MouseButtons(button);
    QMouseEvent event(type, widget->mapFromGlobal(global), global,
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A widget that counts what reaches it.
class Recorder : public QWidget
{
public:
    int escapes = 0;
    int rightReleases = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Other keys are swallowed uncounted, so the number stands for Escape alone.
        if (event->key() == Qt::Key_Escape)
            ++escapes;
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::RightButton)
            ++rightReleases;
    }
};
} // namespace

TEST_F(ShellLock, SystemMenuFollowsTheUserAndTheLock)
{
    // The two menus differ in Setup and Preference, which the cases below expect for "admin" and
    // "op999" but not for "op3" and "op1".
    const QStringList full{"Logout", "Lock", "-", "Setup", "Preference", "About", "-", "Exit"};
    const QStringList plain{"Logout", "Lock", "-", "About", "-", "Exit"};
    const struct {
        const char *user;  // null: nobody logged in
        bool locked;
        QStringList entries;
    } cases[] = {
        {nullptr, false, {"Login", "Lock", "-", "About", "-", "Exit"}},
        {"admin", false, full},
        {"op999", false, full},
        {"op3", false, plain},
        {"op1", false, plain},
        {"op3", true, {"Logout", "UnLock"}},
        {"admin", true, {"Logout", "UnLock"}},
    };
    for (const auto &c : cases) {
        // Each row starts logged out, so nothing is left of the user before. The lock is set after
        // the login, and a row with no user keeps the "Login" entry.
        hub->setLoginUser(QString(), false);
        if (c.user)
            login(QString::fromLatin1(c.user));
        // The locked bar keeps its menu button usable.
        hub->setScreenLocked(c.locked);
        // The hub and the bar each hold their own lock state. Both are set here, as no panel
        // carries the change from one to the other in this test.
        bar->setLock(c.locked);
        EXPECT_EQ(menuEntries(), c.entries) << (c.user ? c.user : "nobody") << c.locked;
    }
    bar->setLock(false);
    hub->setScreenLocked(false);
}

TEST_F(ShellLock, ExitIsTheCloseButton)
{
    QWidget owner;
    // A separate bar, so that Exit presses its close button and not the one of the started window,
    // which would end the program under the test.
    TitlebarEx standalone(&owner, window, 9);
    ASSERT_TRUE(standalone.closeButton());
    QSignalSpy closes(standalone.closeButton(), &QAbstractButton::clicked);
    QAction *exit = nullptr;
    for (QAction *action : standalone.findChildren<QAction *>())
        if (action->text() == QLatin1String("Exit"))
            exit = action;
    ASSERT_TRUE(exit);
    exit->trigger();
    EXPECT_EQ(closes.count(), 1);
}

TEST_F(ShellLock, OnlyTheLoggedInUserWithHisOwnPasswordUnlocks)
{
    // A second main panel shows that the lock reaches more than the panel it was started from.
    MainPanel *detached = window->openDetachedPanel();
    ASSERT_TRUE(detached->addDisplayTab(-2));
    login(QStringLiteral("admin"));
    ASSERT_TRUE(embedded->tabWidget()->count() > 0);
    // Marks the end of the log so far. The check at the end looks only at the rows added after
    // this point.
    const QStringList before = rowsAfterFlush();

    QString lockTitle;
    {
        // While the program is unlocked, the same slot opens the dialog that locks it, and this
        // one wants a valid pair too.
        ModalWatcher locking([&](QWidget *modal) {
            auto *dialog = qobject_cast<UI::QProgramLockLogin *>(modal);
            ASSERT_TRUE(dialog);
            lockTitle = dialog->titleText();
            dialog->setLoginID(QStringLiteral("admin"));
            dialog->setLoginPassword(QStringLiteral("kvrtq"));
            dialog->okButton()->click();
        });
        embedded->slotNewScreenLock();
    }
    EXPECT_EQ(lockTitle, QStringLiteral("Program Lock"));
    EXPECT_EQ(embedded->lockDialog(), nullptr);
    EXPECT_TRUE(hub->isScreenLocked());
    // The detached panel follows a little later, so the test waits for it before it looks at the
    // remaining parts.
    ASSERT_TRUE(orvtest::waitUntil([&] { return !detached->centreArea()->isEnabled(); }, 5000));
    // The embedded panel is disabled as a whole. The detached one keeps its title bar enabled,
    // though marked as locked, and loses only its centre.
    EXPECT_FALSE(embedded->isEnabled());
    EXPECT_TRUE(bar->isLocked());
    EXPECT_TRUE(detached->titleBar()->isEnabled());
    EXPECT_TRUE(detached->titleBar()->isLocked());
    EXPECT_TRUE(everySurfaceLocked(1));

    // Another valid user, a wrong case, then the right pair: only the last
    // unlocks. Below security level 1 the ID field is open.
    QStringList notices;
    bool idOpen = false;
    {
        ModalWatcher unlocking([&](QWidget *modal) {
            auto *dialog = qobject_cast<UI::QProgramLockLogin *>(modal);
            ASSERT_TRUE(dialog);
            lockTitle = dialog->titleText();
            idOpen = dialog->loginIdEdit()->isEnabled();
            // The first pair is valid but belongs to another user. The second has the right user
            // with the password in capitals. The third is correct.
            const char *tries[][2] = {{"op3", "pw"}, {"admin", "KVRTQ"}, {"admin", "kvrtq"}};
            for (const auto &t : tries) {
                // Clears the notice of the try before, so that each recorded text was caused by
                // its own try.
                dialog->setNoticeText(QString());
                dialog->setLoginID(QString::fromLatin1(t[0]));
                dialog->setLoginPassword(QString::fromLatin1(t[1]));
                dialog->okButton()->click();
                // The try is queued to the panel.
                QCoreApplication::processEvents();
                // The right pair hides the dialog, and the loop ends before a notice is recorded.
                // That is why three tries give two notices.
                if (!dialog->isVisible())
                    break;
                notices << dialog->noticeText();
            }
        });
        embedded->slotNewScreenLock();
    }
    EXPECT_EQ(lockTitle, QStringLiteral("Program UnLock"));
    EXPECT_TRUE(idOpen);
    EXPECT_EQ(notices, (QStringList{"Invalid User ID or Password", "Invalid User ID or Password"}));
    EXPECT_FALSE(hub->isScreenLocked());
    ASSERT_TRUE(orvtest::waitUntil([&] { return detached->centreArea()->isEnabled(); }, 5000));
    EXPECT_TRUE(embedded->isEnabled());
    EXPECT_FALSE(bar->isLocked());
    EXPECT_TRUE(everySurfaceLocked(0));

    QStringList texts;
    const QStringList rows = rowsAfterFlush(&texts);
    // Four new rows for the four pairs that were entered: the lock, the two refused tries and the
    // unlock. Their texts are the IDs as typed, so "op3" appears although admin was logged in.
    EXPECT_EQ(rows.mid(before.size()), (QStringList{"0|7", "0|9", "0|9", "0|8"}));
    EXPECT_EQ(texts.mid(before.size()), (QStringList{"admin", "op3", "admin", "admin"}));
}

TEST_F(ShellLock, AtSecurityLevelOneTheUnlockIdIsTheLoggedInUsers)
{
    login(QStringLiteral("op3"));
    // Has to follow login(), which puts the level back to 0.
    hub->m_preference.auto_lockLogout_security_level = 1;
    // Only the hub's flag is set, without the dialog that locks. It is enough for the slot below
    // to open the unlocking dialog.
    hub->setScreenLocked(true);
    QString id;
    // Starts as the opposite of the expected value, so the check also fails if the dialog never
    // opens.
    bool idOpen = true;
    ModalWatcher watcher([&](QWidget *modal) {
        auto *dialog = qobject_cast<UI::QProgramLockLogin *>(modal);
        ASSERT_TRUE(dialog);
        id = dialog->loginIdEdit()->text();
        idOpen = dialog->loginIdEdit()->isEnabled();
        dialog->closeButton()->click();
    });
    embedded->slotNewScreenLock();
    EXPECT_EQ(id, QStringLiteral("op3"));
    EXPECT_FALSE(idOpen);
    // Closing the unlock dialog is no way out: the program stays locked.
    EXPECT_TRUE(hub->isScreenLocked());
    hub->setScreenLocked(false);
}

TEST_F(ShellLock, IdleTimeLocksAtTheFirstTickPastTheLimitAndInputRestartsIt)
{
    ASSERT_TRUE(embedded->idleTimer() && embedded->idleTimer()->isActive());
    EXPECT_EQ(embedded->idleTimer()->interval(), 5000);
    embedded->idleTimer()->stop();  // the test is the timer
    FakeClock clock;
    login(QStringLiteral("admin"));
    hub->m_preference.auto_lockLogout_enable = true;
    hub->m_preference.auto_lockLogout = 0;
    hub->m_preference.auto_lockLogout_time = 10;
    // Starts the idle time at the fake clock's present value. The input noted before this belongs
    // to another tick source and could not be compared with it.
    os::noteUserInput();
    const std::uint32_t start = clock.now;
    QSignalSpy locks(embedded, &MainPanel::signalScreenLockChange);
    MessageCapture capture;
    // One tick every 5 s; a key at 300 s restarts the count.
    int lockedAt = -1;
    // Without the key the lock would come at 600 s, ten minutes after the start. The key at 300 s
    // moves that to 300 + 600 = 900 s. The loop ends at 1000 s, leaving lockedAt at -1 if nothing
    // happens.
    for (int second = 5; second <= 1000 && lockedAt < 0; second += 5) {
        clock.now = start + std::uint32_t(second) * 1000u;
        if (second == 300) {
            // The clock is moved before the key is sent, so the noted tick is 1000000 + 300000 =
            // 1300000. Shift types nothing but still counts as input.
            QTest::keyClick(embedded, Qt::Key_Shift);
            EXPECT_EQ(os::lastInputTick(), clock.now);
        }
        embedded->slotAutoLockLogout();
        if (hub->isScreenLocked())
            lockedAt = second;
    }
    // At 900 s exactly 600 s have passed since the key, so reaching the limit is enough to lock.
    EXPECT_EQ(lockedAt, 900);
    ASSERT_EQ(locks.count(), 1);
    EXPECT_TRUE(locks.at(0).at(0).toBool());
    EXPECT_TRUE(capture.lines().contains(QStringLiteral("Auto Lock")));
    EXPECT_TRUE(orvtest::waitUntil([&] { return !embedded->isEnabled(); }, 5000));
    // Locked, later ticks change nothing.
    clock.now += 60000;
    // The idle time is now even longer, but a second lock signal would start the lock over again.
    embedded->slotAutoLockLogout();
    EXPECT_EQ(locks.count(), 1);
    hub->setScreenLocked(false);
    // Clearing the hub's flag does not enable the panels. This call passes the change on to them
    // before the window is taken down.
    window->slotScreenLockChange(false);
}

TEST_F(ShellLock, IdleActionsFollowThePreferences)
{
    embedded->idleTimer()->stop();
    FakeClock clock;
    login(QStringLiteral("admin"));
    os::noteUserInput();
    // An hour without input, far beyond the limit of ten minutes, so only the preferences decide
    // what the tick does.
    clock.now += 3600u * 1000u;
    hub->m_preference.auto_lockLogout_time = 10;

    // Off: nothing, however long the idle time.
    hub->m_preference.auto_lockLogout_enable = false;
    embedded->slotAutoLockLogout();
    EXPECT_FALSE(hub->isScreenLocked());
    EXPECT_TRUE(hub->isLoggedIn());

    // Logout: rows 6 and 1, then the login dialog.
    hub->m_preference.auto_lockLogout_enable = true;
    // The test before used 0 here and got the lock. With 1 the same tick logs the user out.
    hub->m_preference.auto_lockLogout = 1;
    const QStringList before = rowsAfterFlush();
    MessageCapture capture;
    // The log-out opens the login dialog, which would block the tick below. It is closed from a
    // posted call.
    ModalWatcher watcher([](QWidget *modal) {
        if (auto *dialog = qobject_cast<UI::QProgramLogin *>(modal))
            QTimer::singleShot(0, dialog, &QWidget::close);
    });
    embedded->slotAutoLockLogout();
    EXPECT_EQ(watcher.seen(), 1);
    EXPECT_FALSE(hub->isLoggedIn());
    EXPECT_FALSE(hub->isScreenLocked());
    EXPECT_TRUE(capture.lines().contains(QStringLiteral("Auto Logout")));
    EXPECT_EQ(rowsAfterFlush().mid(before.size()), (QStringList{"0|6", "1|1"}));
    // Nobody logged in: the next tick does nothing.
    embedded->slotAutoLockLogout();
    EXPECT_EQ(watcher.seen(), 1);
}

TEST_F(ShellLock, HookBringsTheLockBackOnlyWhileLocked)
{
    login(QStringLiteral("admin"));
    // A window of its own, neither a panel nor a title bar. A reaction to its input must therefore
    // come from the application object, and its counters show whether the events still arrive.
    Recorder recorder;
    recorder.resize(100, 100);
    recorder.show();
    QStringList seen;
    ModalWatcher watcher([&](QWidget *modal) {
        if (auto *lock = qobject_cast<UI::QProgramLockLogin *>(modal)) {
            seen << lock->titleText();
            QTimer::singleShot(0, lock, &QWidget::close);
        } else if (auto *box = qobject_cast<QColorMessageBox *>(modal)) {
            seen << box->message();
            ASSERT_TRUE(box->button(1));
            EXPECT_EQ(box->button(1)->text(), QStringLiteral("Cancel"));
            QTimer::singleShot(0, box->button(1), &QAbstractButton::click);
        }
    });

    // Unlocked: both events reach the widget and nothing opens.
    QTest::keyClick(&recorder, Qt::Key_Escape);
    QTest::mouseClick(&recorder, Qt::RightButton);
    // A few rounds of the event loop, so that anything queued by the two events has had its chance
    // to open before the test says that nothing did.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(watcher.seen(), 0);
    EXPECT_EQ(recorder.escapes, 1);
    EXPECT_EQ(recorder.rightReleases, 1);

    hub->setScreenLocked(true);
    bar->setLock(true);
    // Escape: the lock dialog comes back (queued to the panel).
    QTest::keyClick(&recorder, Qt::Key_Escape);
    ASSERT_TRUE(orvtest::waitUntil([&] { return seen.size() == 1; }, 5000));
    EXPECT_EQ(seen.at(0), QStringLiteral("Program UnLock"));
    // The first dialog has to be gone before the next input, or the right click would meet a lock
    // dialog that is still open.
    ASSERT_TRUE(orvtest::waitUntil([&] { return !embedded->lockDialog(); }, 5000));
    // A right release asks; Cancel changes nothing.
    QTest::mouseClick(&recorder, Qt::RightButton);
    // No wait is needed here: the question opens and is answered before mouseClick returns, unlike
    // the queued dialog after Escape.
    EXPECT_EQ(seen, (QStringList{"Program UnLock", "Do you want unlock?"}));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    // Two modals in all: after Cancel no unlock dialog may follow the question.
    EXPECT_EQ(watcher.seen(), 2);
    EXPECT_TRUE(hub->isScreenLocked());
    EXPECT_TRUE(bar->isLocked());
    // Both counters have gone up while locked, so the hook acts on the input without keeping it
    // from the widget.
    EXPECT_EQ(recorder.escapes, 2);
    EXPECT_EQ(recorder.rightReleases, 2);
    hub->setScreenLocked(false);
    bar->setLock(false);
}

TEST_F(ShellLock, MenuLogoutWantsAValidPairThenLogsOut)
{
    login(QStringLiteral("admin"));
    const QStringList before = rowsAfterFlush();
    QString notice;
    bool stayed = false;
    bool idOpen = false;
    bool logoutMode = false;
    // The callback serves two dialogs in turn. The first, with loginState() set, is the
    // confirmation and gets two tries. The second is the login dialog that follows the log-out,
    // and it is just closed.
    ModalWatcher watcher([&](QWidget *modal) {
        auto *dialog = qobject_cast<UI::QProgramLogin *>(modal);
        ASSERT_TRUE(dialog);
        if (!dialog->loginState()) {  // the login dialog after the log-out
            QTimer::singleShot(0, dialog, &QWidget::close);
            return;
        }
        logoutMode = true;
        idOpen = dialog->loginIdEdit()->isEnabled();
        dialog->setLoginID(QStringLiteral("admin"));
        // This is the password of the other users, so the first try has a known ID with a wrong
        // password.
        dialog->setLoginPassword(QStringLiteral("pw"));
        dialog->okButton()->click();
        notice = dialog->noticeText();
        stayed = dialog->isVisible();
        // Below security level 1 any user's pair confirms.
        dialog->setLoginID(QStringLiteral("op3"));
        dialog->setLoginPassword(QStringLiteral("pw"));
        dialog->okButton()->click();
    });
    bar->loginAction()->trigger();
    EXPECT_TRUE(logoutMode);
    EXPECT_TRUE(idOpen);
    EXPECT_EQ(notice, QStringLiteral("Invalid User ID or Password"));
    EXPECT_TRUE(stayed);
    // The trigger returns after the confirmation has closed, and the bar must not keep a pointer
    // to it.
    EXPECT_EQ(bar->logoutDialog(), nullptr);
    // The log-out itself is queued to the panel.
    ASSERT_TRUE(orvtest::waitUntil([&] { return watcher.seen() == 2; }, 5000));
    EXPECT_FALSE(hub->isLoggedIn());
    EXPECT_EQ(rowsAfterFlush().mid(before.size()), (QStringList{"0|6", "1|1"}));

    // Nobody logged in: the entry does nothing.
    bar->loginAction()->trigger();
    EXPECT_EQ(watcher.seen(), 2);
}

TEST_F(ShellLock, MenuLogoutAtSecurityLevelOneShowsTheUsersIdGreyed)
{
    login(QStringLiteral("op3"));
    hub->m_preference.auto_lockLogout_security_level = 1;
    QString id;
    bool idOpen = true;
    ModalWatcher watcher([&](QWidget *modal) {
        auto *dialog = qobject_cast<UI::QProgramLogin *>(modal);
        ASSERT_TRUE(dialog);
        id = dialog->loginIdEdit()->text();
        idOpen = dialog->loginIdEdit()->isEnabled();
        dialog->closeButton()->click();
    });
    bar->loginAction()->trigger();
    // One modal only: closing the confirmation logs nobody out, so no login dialog follows.
    EXPECT_EQ(watcher.seen(), 1);
    EXPECT_EQ(id, QStringLiteral("op3"));
    EXPECT_FALSE(idOpen);
    EXPECT_TRUE(hub->isLoggedIn());
}

TEST_F(ShellLock, DetachedPanelDocksOverAnotherTabBarButNeverWhileLocked)
{
    MainPanel *detached = window->openDetachedPanel();
    ASSERT_TRUE(detached->addDisplayTab(-2));
    // Size and place keep the dragged bar apart from the embedded panel's tab bar, so the small
    // move on its own bar further down does not count as being over the target.
    detached->resize(900, 600);
    detached->move(1300, 100);
    settle();
    TitlebarEx *dragBar = detached->titleBar();
    ASSERT_TRUE(dragBar);
    const int embeddedTabs = embedded->tabWidget()->count();
    TabBar *target = embedded->tabWidget()->displayTabBar();
    // The positions are worked out once, before any drag, and in global coordinates, because the
    // dragged window and its target are different windows.
    const QPoint overTarget = target->mapToGlobal(target->rect().center());
    const QPoint onBar = dragBar->mapToGlobal(QPoint(dragBar->width() / 2, dragBar->height() / 2));

    QSignalSpy docks(dragBar, &TitlebarEx::dockEvent);
    QSignalSpy drops(dragBar, &TitlebarEx::customDropEvent);
    QSignalSpy moves(dragBar, &UI::Titlebar::movePosition);

    // A press in the top resize border moves nothing.
    const QPoint topEdge = dragBar->mapToGlobal(QPoint(dragBar->width() / 2, 0));
    QCursor::setPos(topEdge);
    sendMouse(dragBar, QEvent::MouseButtonPress, topEdge, Qt::LeftButton);
    EXPECT_FALSE(dragBar->isDragging());
    sendMouse(dragBar, QEvent::MouseMove, topEdge + QPoint(0, 40), Qt::LeftButton);
    sendMouse(dragBar, QEvent::MouseButtonRelease, topEdge + QPoint(0, 40), Qt::LeftButton);
    EXPECT_EQ(moves.count(), 0);

    // Locked: over the tab bar and released there, docking never starts.
    dragBar->setLock(true);
    QCursor::setPos(onBar);
    sendMouse(dragBar, QEvent::MouseButtonPress, onBar, Qt::LeftButton);
    QCursor::setPos(overTarget);
    sendMouse(dragBar, QEvent::MouseMove, overTarget, Qt::LeftButton);
    sendMouse(dragBar, QEvent::MouseButtonRelease, overTarget, Qt::LeftButton);
    EXPECT_EQ(docks.count(), 0);
    EXPECT_EQ(drops.count(), 0);
    dragBar->setLock(false);

    // A drag over the embedded panel's tab bar, off it, back and released.
    QCursor::setPos(onBar);
    sendMouse(dragBar, QEvent::MouseButtonPress, onBar, Qt::LeftButton);
    EXPECT_TRUE(dragBar->isDragging());
    sendMouse(dragBar, QEvent::MouseMove, onBar + QPoint(1, 0), Qt::LeftButton);
    EXPECT_EQ(docks.count(), 0);  // its own bar is no drop target
    QCursor::setPos(overTarget);
    // The dock signals of this drag alternate: true on entering the target, false on leaving it,
    // true on coming back, and false on release. That makes four.
    sendMouse(dragBar, QEvent::MouseMove, overTarget, Qt::LeftButton);
    ASSERT_EQ(docks.count(), 1);
    EXPECT_TRUE(docks.at(0).at(0).toBool());
    // The point lies 300 pixels below the middle of the tab bar, well outside it.
    const QPoint away = overTarget + QPoint(0, 300);
    QCursor::setPos(away);
    sendMouse(dragBar, QEvent::MouseMove, away, Qt::LeftButton);
    ASSERT_EQ(docks.count(), 2);
    EXPECT_FALSE(docks.at(1).at(0).toBool());
    QCursor::setPos(overTarget);
    sendMouse(dragBar, QEvent::MouseMove, overTarget, Qt::LeftButton);
    EXPECT_EQ(docks.count(), 3);
    EXPECT_GT(moves.count(), 0);
    // The release takes back the docking state with a last false and reports one drop.
    sendMouse(dragBar, QEvent::MouseButtonRelease, overTarget, Qt::LeftButton);
    ASSERT_EQ(docks.count(), 4);
    EXPECT_FALSE(docks.at(3).at(0).toBool());
    EXPECT_EQ(drops.count(), 1);
    // Its tab moves to the embedded panel.
    EXPECT_TRUE(orvtest::waitUntil(
        [&] { return embedded->tabWidget()->count() == embeddedTabs + 1; }, 5000));
}

TEST_F(ShellLock, AboutBoxShowsTheTextsAndTheLicenceAndKeepsOpenOnKeys)
{
    QTemporaryDir empty;
    // The first case finds the licence in the default place. The second points at an empty folder,
    // where the box must still open but with no licence text.
    const struct {
        QString folder;  // empty: beside the test program
        bool licence;
    } cases[] = {{QString(), true}, {empty.path(), false}};
    QFile fixture(QStringLiteral(ORV_SHELL_FIXTURES "/eula.txt"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString licence = QString::fromUtf8(fixture.readAll());
    for (const auto &c : cases) {
        AboutDlg::setLicenceFolder(c.folder);
        QString version, date, text;
        bool stayed = false;
        QPoint moved;
        ModalWatcher watcher([&](QWidget *modal) {
            auto *about = qobject_cast<AboutDlg *>(modal);
            ASSERT_TRUE(about);
            version = about->versionLabel()->text();
            date = about->buildDateLabel()->text();
            text = about->licenceView()->toPlainText();
            // Escape, Return and Enter would normally close a dialog. All three are sent before
            // the visibility is read.
            QTest::keyClick(about, Qt::Key_Escape);
            QTest::keyClick(about, Qt::Key_Return);
            QTest::keyClick(about, Qt::Key_Enter);
            stayed = about->isVisible();
            const QPoint from = about->pos();
            // Emits the title bar's signal by hand with a distance, not a position: the box must
            // end up moved by exactly 7 and -3.
            about->titleBar()->movePosition(QPoint(7, -3));
            moved = about->pos() - from;
            about->titleBar()->closeButton()->click();
        });
        embedded->slotAboutDlg();
        EXPECT_EQ(watcher.seen(), 1);
        EXPECT_EQ(version, QStringLiteral("2.0.1.14  32bit"));
        EXPECT_EQ(date, QStringLiteral("2018.09.11"));
        // Trimmed on both sides, because the text view may not give back the line ends at the end
        // of the file.
        EXPECT_EQ(text.trimmed(), c.licence ? licence.trimmed() : QString()) << c.licence;
        EXPECT_TRUE(stayed);
        EXPECT_EQ(moved, QPoint(7, -3));
    }
}

// The menu's "Preference" entry opens the preference dialog for the
// administrator; the dialog's own Cancel ends it.
TEST_F(ShellLock, ThePreferenceEntryOpensThePreferenceDialog)
{
    login(QStringLiteral("admin"));
    QAction *preference = nullptr;
    for (QAction *action : bar->findChildren<QAction *>())
        if (action->text() == QLatin1String("Preference"))
            preference = action;
    ASSERT_TRUE(preference);
    QString opened;
    QTimer poll;
    poll.setInterval(20);
    // The trigger below may not return while the dialog is open, so the timer has to be running
    // first. It stops after the first modal, so that it closes nothing else.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            opened = QString::fromLatin1(modal->metaObject()->className());
            modal->close();
            poll.stop();
        }
    });
    poll.start();
    preference->trigger();
    EXPECT_TRUE(orvtest::waitUntil([&] { return !opened.isEmpty(); }, 10000));
    // The class name is compared with its namespace, so moving or renaming the dialog's class
    // fails here.
    EXPECT_EQ(opened, QStringLiteral("UI::QPreferenceDialog"));
    EXPECT_TRUE(orvtest::waitUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000));
}

TEST_F(ShellLock, TheLogoutConfirmationWaitsOutThePauseOfFailuresInARow)
{
    login(QStringLiteral("admin"));
    qint64 nowMs = 1000000;
    // The clock reads nowMs by reference, so the callback below can let the pause run out without
    // waiting.
    LoginThrottle::instance().setClock([&] { return nowMs; });
    QStringList notices;
    QList<bool> stayed;
    ModalWatcher watcher([&](QWidget *modal) {
        auto *dialog = qobject_cast<UI::QProgramLogin *>(modal);
        ASSERT_TRUE(dialog);
        if (!dialog->loginState()) {  // the login dialog after the log-out
            QTimer::singleShot(0, dialog, &QWidget::close);
            return;
        }
        // The third wrong password in a row starts the pause, and its notice already says so. The
        // right password at the same moment is refused with the same notice. The last row moves
        // the clock on by pauseAfter(3), and the same pair is then accepted.
        const struct {
            qint64 laterMs;
            const char *password;
        } tries[] = {{0, "a"}, {0, "b"}, {0, "c"}, {0, "kvrtq"}, {LoginThrottle::pauseAfter(3), "kvrtq"}};
        for (const auto &t : tries) {
            nowMs += t.laterMs;
            dialog->setLoginID(QStringLiteral("admin"));
            dialog->setLoginPassword(QString::fromLatin1(t.password));
            dialog->okButton()->click();
            notices << dialog->noticeText();
            stayed << dialog->isVisible();
        }
    });
    bar->loginAction()->trigger();
    const QString invalid = QStringLiteral("Invalid User ID or Password");
    // The fifth notice is left out, as the dialog has been accepted and closed by then. The list
    // of visible states below covers that try.
    EXPECT_EQ(notices.mid(0, 4),
              (QStringList{invalid, invalid, "Too many tries: wait 2 s", "Too many tries: wait 2 s"}));
    EXPECT_EQ(stayed, (QList<bool>{true, true, true, true, false}));
    ASSERT_TRUE(orvtest::waitUntil([&] { return watcher.seen() == 2; }, 5000));
    EXPECT_FALSE(hub->isLoggedIn());
}
