// The login: the check of a typed pair against the user records with its
// activity-log rows, the login dialog's confirmation and close, and the
// automatic-login values the login stores.
#include "shellfixture.h"

#include <config/loginthrottle.h>
#include <database/activelogdatabase.h>
#include <shell/mainpanel.h>
#include <shell/ovviewer.h>
#include <shell/programlogin.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoralineedit.h>

#include <testsupport.h>

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace shelltest;

namespace {
// A hub loaded from an empty work folder: the built-in administrator only.
class ShellLogin : public ::testing::Test
{
protected:
    // A failed ASSERT here makes gtest skip the test body but still run TearDown, so a hub without
    // its administrator shows up as one clear failure.
    void SetUp() override
    {
        hub = QGlobalConfig::instance();
        hub->initialize();
        ASSERT_TRUE(hub->getUserInfo(QStringLiteral("admin")));
        // Cases share the process's hub: each starts logged out, without
        // the automatic login an earlier case may have stored.
        hub->setLoginUser(QString(), false);
        hub->m_preference.auto_login = false;
        // The throttle reads its time from nowMs, so a case moves through a pause by adding to
        // that field and never has to sleep.
        LoginThrottle::instance().setClock([this] { return nowMs; });
        // The failure count belongs to the process-wide throttle, not to the fixture. Without this
        // reset, failures left by an earlier case could pause the first try of the next one.
        LoginThrottle::instance().recordSuccess();
    }
    void TearDown() override
    {
        LoginThrottle::instance().recordSuccess();
        // The clock's lambda holds this fixture's address, and gtest destroys the fixture after
        // the case. The throttle lives on, so the lambda must be taken out here or a later reading
        // would go through a dangling pointer.
        LoginThrottle::instance().setClock({});
    }
    // Waits up to 5 s for the log to be written before reading it, since rows may still be queued
    // when a slot returns. The rows of earlier cases can be among them, so callers take a baseline
    // first and compare what was added. EXPECT is used because gtest's ASSERT needs a void
    // function.
    QStringList rowsAfterFlush(QStringList *texts = nullptr)
    {
        EXPECT_TRUE(hub->getActiveLogDatabase()->waitForFlush(5000));
        return logRows(texts);
    }
    QGlobalConfig *hub = nullptr;
    // Milliseconds of the fake clock. It stands still unless a case adds to it.
    qint64 nowMs = 1000000;
};

struct LoginCase {
    const char *id;
    const char *password;
    bool accepted;
};
} // namespace

TEST_F(ShellLogin, ExactIdAndPasswordWithTheirLogRows)
{
    const LoginCase cases[] = {
        {"admin", "kvrtq", true},   {"Admin", "kvrtq", false}, {"admin", "KVRTQ", false},
        {"admin", "kvrtq ", false}, {"admin", "", false},      {"", "", false},
        {"nobody", "kvrtq", false}, {"admin ", "kvrtq", false}, {"admin", "kvrt", false},
    };
    ORVALITEV2::MainPanel panel(0, nullptr, nullptr, false);
    // The expected list starts with what the log already holds and grows by two rows a try: nine
    // tries, one accepted and eight refused, add 18 rows in that order.
    QStringList expectedRows = rowsAfterFlush();
    for (const LoginCase &c : cases) {
        // The accepted first pair would otherwise still be logged in when the refused pairs check
        // isLoggedIn(). With false as second argument the logout is expected to leave no rows, so
        // the list below counts the tries alone.
        hub->setLoginUser(QString(), false);
        // Each pair on its own: the pause after failures in a row is below.
        LoginThrottle::instance().recordSuccess();
        const QString id = QString::fromLatin1(c.id);
        EXPECT_EQ(panel.slotProcessTryLogin(id, QString::fromLatin1(c.password)), c.accepted)
            << c.id << "/" << c.password;
        EXPECT_EQ(hub->isLoggedIn(), c.accepted) << c.id;
        if (c.accepted) {
            EXPECT_EQ(hub->getLoginUserId(), id);
        }
        expectedRows << (c.accepted ? QStringList{"0|4", "1|0"} : QStringList{"0|5", "1|2"});
    }
    QStringList texts;
    // The search below uses "kvrt" because it is the common start of "kvrtq", "kvrtq " and the
    // shortened "kvrt", so one test covers all three.
    EXPECT_EQ(rowsAfterFlush(&texts), expectedRows);
    // The rows carry the typed ID, never a password.
    for (const QString &text : texts)
        EXPECT_FALSE(text.contains(QStringLiteral("kvrt"))) << text.toStdString();
}

TEST_F(ShellLogin, ProgramLoginLogsTheCurrentUserOutFirst)
{
    ORVALITEV2::MainPanel panel(0, nullptr, nullptr, false);
    ASSERT_TRUE(panel.slotProcessTryLogin(QStringLiteral("admin"), QStringLiteral("kvrtq")));
    hub->setScreenLocked(true);
    // Created after the screen is locked, so the one signal counted below is the unlock done by
    // slotProgramLogin().
    QSignalSpy locks(&panel, &ORVALITEV2::MainPanel::signalScreenLockChange);
    const QStringList before = rowsAfterFlush();
    // The watcher has to exist before the slot is called, because the slot does not return while
    // its modal dialog is open. The zero timer closes the dialog after the handler has returned,
    // and having the dialog as context drops the call if it is gone by then.
    ModalWatcher watcher([](QWidget *modal) { QTimer::singleShot(0, modal, &QWidget::close); });
    panel.slotProgramLogin();
    EXPECT_EQ(watcher.seen(), 1);
    EXPECT_FALSE(hub->isLoggedIn());
    EXPECT_FALSE(hub->isScreenLocked());
    ASSERT_EQ(locks.count(), 1);
    EXPECT_FALSE(locks.at(0).at(0).toBool());
    EXPECT_EQ(rowsAfterFlush(), before + QStringList({"0|6", "1|1"}));
    EXPECT_EQ(panel.loginDialog(), nullptr);
}

TEST_F(ShellLogin, DialogAsksForBothFieldsAndHandsThePairOn)
{
    UI::QProgramLogin dialog;
    // The dialog is on the stack: with delete-on-close, Qt would call delete on an object that was
    // never allocated with new.
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.show();
    QSignalSpy tries(&dialog, &UI::QBaseDialog::signalTryLogin);
    QSignalSpy escapes(&dialog, &UI::QBaseDialog::signalKeyPressEsc);

    dialog.setLoginID(QStringLiteral("admin"));
    dialog.okButton()->click();
    EXPECT_EQ(dialog.noticeText(), QStringLiteral("Please Insert your ID or Password"));
    EXPECT_EQ(tries.count(), 0);

    dialog.setLoginPassword(QStringLiteral("kvrtq"));
    // Return in the password field must take the same path as the button, and a complete pair also
    // clears the notice of the try before.
    QTest::keyClick(dialog.passwordEdit(), Qt::Key_Return);
    ASSERT_EQ(tries.count(), 1);
    EXPECT_EQ(tries.at(0).at(0).toString(), QStringLiteral("admin"));
    EXPECT_EQ(tries.at(0).at(1).toString(), QStringLiteral("kvrtq"));
    EXPECT_TRUE(dialog.noticeText().isEmpty());
    EXPECT_EQ(dialog.passwordEdit()->echoMode(), QLineEdit::Password);

    // Escape is reported by a signal and leaves the dialog open; what follows is up to the
    // receiver.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(escapes.count(), 1);
    EXPECT_TRUE(dialog.isVisible());

    dialog.setLoginState(true);
    EXPECT_EQ(dialog.okButton()->text(), QStringLiteral("LOG OUT"));
    dialog.setLoginState(false);
    EXPECT_EQ(dialog.okButton()->text(), QStringLiteral("LOG IN"));
}

// The login's work runs before the event loop turns again: meanwhile the
// pointer is busy, and it is given back afterwards.
TEST_F(ShellLogin, WhileTheLoginWorksThePointerIsBusy)
{
    UI::QProgramLogin dialog;
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.show();
    int cursor = -1;
    // The lambda runs inside click(), so it samples the pointer in the middle of the login's work.
    // The value -1 stands for no override, which tells a missing busy pointer from a wrong shape.
    QObject::connect(&dialog, &UI::QBaseDialog::signalTryLogin, [&] {
        cursor = QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : -1;
    });
    dialog.setLoginID(QStringLiteral("admin"));
    dialog.setLoginPassword(QStringLiteral("kvrtq"));
    dialog.okButton()->click();
    EXPECT_EQ(cursor, int(Qt::WaitCursor));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the pointer is given back";
}

TEST_F(ShellLogin, WrongPairShowsTheNoticeAndKeepsTheDialog)
{
    ORVALITEV2::MainPanel panel(0, nullptr, nullptr, false);
    QString notice;
    bool stillOpen = false;
    ModalWatcher watcher([&](QWidget *modal) {
        auto *login = qobject_cast<UI::QProgramLogin *>(modal);
        ASSERT_NE(login, nullptr);
        login->setLoginID(QStringLiteral("admin"));
        login->setLoginPassword(QStringLiteral("wrong"));
        login->okButton()->click();
        notice = login->noticeText();
        stillOpen = login->isVisible();
        // The ID typed for the first try is still in its field, so the password alone is replaced.
        // This second try must succeed: it ends the modal dialog and lets slotProgramLogin()
        // return.
        login->setLoginPassword(QStringLiteral("kvrtq"));
        login->okButton()->click();
    });
    panel.slotProgramLogin();
    EXPECT_EQ(notice, QStringLiteral("Invalid User ID or Password"));
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(hub->isLoggedIn());
}

TEST_F(ShellLogin, CloseAsksAndOnlyYesExits)
{
    struct {
        // Any answer other than kExitConfirmed must count as a no, which is why a plain 0 is tried
        // as well.
        int answer;
        bool exits;
    } const cases[] = {{Ovviewer::kExitDeclined, false}, {0, false}, {Ovviewer::kExitConfirmed, true}};
    for (const auto &c : cases) {
        // Fetched anew in every round, because the round before ended with releaseWindow().
        Ovviewer *window = Ovviewer::instance();
        int asked = 0;
        // Takes the place of the real question, which would wait for a user. It refers to locals
        // of this round and must not be called after the round ends.
        window->setExitQuestion([&] {
            ++asked;
            return c.answer;
        });
        UI::QProgramLogin dialog;
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        dialog.show();
        dialog.closeButton()->click();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(dialog.isVisible(), !c.exits) << c.answer;
        // Lets work queued by the close run before the shutdown state is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(window->isShuttingDown(), c.exits) << c.answer;

        // Log-out mode closes at once.
        UI::QProgramLogin logout;
        logout.setAttribute(Qt::WA_DeleteOnClose, false);
        logout.setLoginState(true);
        logout.show();
        logout.closeButton()->click();
        // Still 1 from the first dialog: closing in log-out mode did not ask again.
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(logout.isVisible());
        shelltest::releaseWindow();
    }
}

TEST_F(ShellLogin, AutoLoginStoresThePairEnciphered)
{
    // Must be set before the login, since the pair is stored while the login is processed.
    hub->m_preference.auto_login = true;
    ORVALITEV2::MainPanel panel(0, nullptr, nullptr, false);
    ASSERT_TRUE(panel.slotProcessTryLogin(QStringLiteral("admin"), QStringLiteral("kvrtq")));
    EXPECT_EQ(hub->m_preference.auto_login_id, QStringLiteral("admin"));
    EXPECT_EQ(hub->m_preference.auto_login_password, QStringLiteral("kvrtq"));
    const QByteArray file =
        orvtest::readFile(hub->getWorkDirectory() + QStringLiteral("/Preference.xml"));
    ASSERT_FALSE(file.isEmpty());
    EXPECT_FALSE(file.contains("kvrtq"));
    EXPECT_FALSE(file.contains(">admin<"));
    // Wiping the values in memory proves that the password compared below was read back and
    // deciphered from the file.
    hub->m_preference = PREFERENCE_STRUCT();
    hub->loadPreference();
    EXPECT_EQ(hub->m_preference.auto_login_password, QStringLiteral("kvrtq"));
}

TEST_F(ShellLogin, ThreeFailuresInARowPauseTheNextTryAndTheDialogSaysSo)
{
    ORVALITEV2::MainPanel panel(0, nullptr, nullptr, false);
    const QStringList before = rowsAfterFlush();
    QStringList notices;
    QList<bool> loggedIn;
    ModalWatcher watcher([&](QWidget *modal) {
        auto *login = qobject_cast<UI::QProgramLogin *>(modal);
        ASSERT_NE(login, nullptr);
        const struct {
            qint64 laterMs;
            // Traced from 1000000: the third failure pauses until 1002000. The right password is
            // refused at 1000000 with 2 s left, and at 1001999 with 1 ms left, which is rounded up
            // to 1 s. At 1002000 it is accepted, so refused tries do not lengthen the pause.
            const char *password;
        } tries[] = {{0, "one"}, {0, "two"}, {0, "three"}, {0, "kvrtq"}, {1999, "kvrtq"}, {1, "kvrtq"}};
        for (const auto &t : tries) {
            nowMs += t.laterMs;
            login->setLoginID(QStringLiteral("admin"));
            login->setLoginPassword(QString::fromLatin1(t.password));
            login->okButton()->click();
            notices << login->noticeText();
            loggedIn << hub->isLoggedIn();
        }
    });
    panel.slotProgramLogin();
    const QString invalid = QStringLiteral("Invalid User ID or Password");
    // The right pair is not even checked while the pause runs.
    EXPECT_EQ(notices, (QStringList{invalid, invalid, "Too many tries: wait 2 s", "Too many tries: wait 2 s",
                                    "Too many tries: wait 1 s", ""}));
    EXPECT_EQ(loggedIn, (QList<bool>{false, false, false, false, false, true}));
    QStringList texts;
    const QStringList rows = rowsAfterFlush(&texts);
    // The two refused tries add no failure rows of their own; the whole pause shows as a single
    // "0|10".
    EXPECT_EQ(rows.mid(before.size()),
              (QStringList{"0|5", "1|2", "0|5", "1|2", "0|5", "1|2", "0|10", "0|4", "1|0"}));
    EXPECT_TRUE(texts.contains(QStringLiteral("admin (2 s)")));

    // The success started the count again: one failure is no pause.
    EXPECT_FALSE(panel.slotProcessTryLogin(QStringLiteral("admin"), QStringLiteral("four")));
    EXPECT_EQ(LoginThrottle::instance().remainingMs(), 0);
}

TEST_F(ShellLogin, TheUnlockAndTheLoginCountTheirFailuresTogether)
{
    ORVALITEV2::MainPanel panel(0, nullptr, nullptr, false);
    ASSERT_TRUE(panel.slotProcessTryLogin(QStringLiteral("admin"), QStringLiteral("kvrtq")));
    const QStringList before = rowsAfterFlush();
    EXPECT_FALSE(panel.slotProcessTryLockLogin(QStringLiteral("admin"), QStringLiteral("a")));
    EXPECT_FALSE(panel.slotProcessTryLockLogin(QStringLiteral("admin"), QStringLiteral("b")));
    // Two failed unlocks and this failed login make three, so the right password on the next line
    // is refused.
    EXPECT_FALSE(panel.slotProcessTryLogin(QStringLiteral("admin"), QStringLiteral("c")));
    EXPECT_FALSE(panel.slotProcessTryLockLogin(QStringLiteral("admin"), QStringLiteral("kvrtq")));
    EXPECT_FALSE(hub->isScreenLocked());
    nowMs += LoginThrottle::pauseAfter(3);
    EXPECT_TRUE(panel.slotProcessTryLockLogin(QStringLiteral("admin"), QStringLiteral("kvrtq")));
    EXPECT_TRUE(hub->isScreenLocked());
    // A failed try in the lock slot writes one row, "0|9", where a failed login writes two.
    EXPECT_EQ(rowsAfterFlush().mid(before.size()), (QStringList{"0|9", "0|9", "0|5", "1|2", "0|10", "0|7"}));
    // The hub outlives the case and SetUp does not reset the lock, so it is released here for the
    // next one.
    hub->setScreenLocked(false);
}
