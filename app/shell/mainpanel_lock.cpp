// The main panel's program lock: the lock and unlock dialog with its check,
// the automatic lock or logout after idle time, and the about dialog.
#include "mainpanel.h"

#include "aboutdlg.h"
#include "loginpace.h"
#include "ovviewer.h"
#include "programlogin.h"
#include "titlebarex.h"

#include <config/globalconfig.h>
#include <database/activelogdatabase.h>
#include <os/osidle.h>

#include <QDebug>
#include <QPointer>
#include <shell/shelllog.h>

namespace ORVALITEV2 {

namespace {
// Locks and unlocks the program and acts on idle time. slotNewScreenLock() runs one dialog for
// both directions; its login attempts arrive queued in slotProcessTryLockLogin(), which checks the
// password and flips the lock state held by QGlobalConfig. The idle timer leads to
// slotAutoLockLogout(), which sets the same state without a dialog. Both announce a change through
// signalScreenLockChange.
enum SystemCode { SystemLock = 7, SystemUnlock = 8, SystemLockFailed = 9 };

// Falls back to the shared instance when the configuration has no log of its own.
Database::QActiveLogDatabase *activityLog()
{
    Database::QActiveLogDatabase *log = QGlobalConfig::instance()->getActiveLogDatabase();
    return log ? log : Database::QActiveLogDatabase::instance();
}
} // namespace

UI::QProgramLockLogin *MainPanel::lockDialog() const
{
    return m_lockDialog.data();
}

void MainPanel::slotNewScreenLock()
{
    // One dialog at a time: a second request while it is open does nothing.
    if (m_lockDialog)
        return;
    QGlobalConfig *hub = QGlobalConfig::instance();
    auto *dialog = new UI::QProgramLockLogin(nullptr);
    dialog->setWindowFlags(dialog->windowFlags() | Qt::WindowStaysOnTopHint);
    // Closing must not delete the dialog, since m_lockDialog is still in use when its event loop
    // returns.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    if (hub->isScreenLocked()) {
        dialog->setTitleText(tr("Program UnLock"));
        // At level 1 the user ID is filled in and fixed, leaving only the password to enter.
        if (hub->m_preference.auto_lockLogout_security_level == 1) {
            dialog->setLoginID(hub->getLoginUserId());
            dialog->setLoginIDEnabled(false);
        }
    } else {
        dialog->setTitleText(tr("Program Lock"));
    }
    // Queued: the lock state changes from the event loop, never inside the
    // dialog's own button handling.
    connect(dialog, &UI::QBaseDialog::signalTryLogin, this, &MainPanel::slotProcessTryLockLogin,
            Qt::QueuedConnection);
    m_lockDialog = dialog;
    dialog->setFocus(Qt::OtherFocusReason);

    // The panel's destructor deletes a dialog that is still running.
    if (!runHeldDialog(m_lockDialog))
        return;

    if (Ovviewer::hasInstance()) {
        if (TitlebarEx *bar = Ovviewer::instance()->titleBar(); bar && bar->isLocked()) {
            bar->activateWindow();
            bar->setFocus(Qt::OtherFocusReason);
        }
    }
}

// Locking needs the password just as unlocking does. Only the user who is logged in is accepted,
// even if another ID comes with a valid password.
bool MainPanel::slotProcessTryLockLogin(QString sId, QString sPW)
{
    QGlobalConfig *hub = QGlobalConfig::instance();
    if (!LoginPace::mayTry(m_lockDialog))
        return false;
    const TySpUserInfo current = hub->isLoggedIn() ? hub->loginUser() : TySpUserInfo();
    const bool accepted = current && current->id == sId && hub->checkPassword(sId, sPW);
    if (!accepted) {
        activityLog()->addSystemLog(SystemLockFailed, sId);
        LoginPace::failed(m_lockDialog, sId, tr("Invalid User ID or Password"));
        return false;
    }
    LoginPace::succeeded();
    // Read before the change, as the new state, the signal and the log entry all derive from it.
    const bool wasLocked = hub->isScreenLocked();
    hub->setScreenLocked(!wasLocked);
    emit signalScreenLockChange(!wasLocked);
    if (m_lockDialog)
        m_lockDialog->close();
    activityLog()->addSystemLog(wasLocked ? SystemUnlock : SystemLock, sId);
    return true;
}

void MainPanel::slotAutoLockLogout()
{
    QGlobalConfig *hub = QGlobalConfig::instance();
    const PREFERENCE_STRUCT &preference = hub->m_preference;
    // Read afresh on every tick, so a changed preference takes effect without restarting the
    // timer.
    m_lockEnabled = preference.auto_lockLogout_enable;
    if (!m_lockEnabled || !hub->isLoggedIn())
        return;
    const quint32 idleSeconds = os::idleMilliseconds() / 1000u;
    // The preference is in minutes: 10 gives a limit of 600 seconds. The product is formed in 64
    // bits so that it cannot overflow.
    const qint64 limit = qint64(preference.auto_lockLogout_time) * 60;
    if (qint64(idleSeconds) < limit)
        return;
    // An open setup window goes unapplied, the preference dialog unsaved.
    closeConfigurationDialogs();

    if (preference.auto_lockLogout == 1) {
        qCDebug(lcShell) << "Auto Logout";
        slotProgramLogin();
    } else {
        qCDebug(lcShell) << "Auto Lock";
        // The timer keeps ticking while the program is locked; the check avoids announcing the
        // lock again each time.
        if (!hub->isScreenLocked()) {
            hub->setScreenLocked(true);
            emit signalScreenLockChange(true);
        }
    }
}

void MainPanel::slotAboutDlg()
{
    // The dialog lives on the stack, so it is gone once exec() has returned.
    AboutDlg dialog(nullptr, Qt::WindowFlags(), m_container, QString());
    dialog.versionText = QStringLiteral("2.0.1.14");
    dialog.architectureText = QStringLiteral("32bit");
    dialog.buildDateText = QStringLiteral("2018.09.11");
    dialog.iconPath = QGlobalConfig::instance()->getClientInfo()->exec_icon;
    dialog.buildUi();
    dialog.exec();
}

} // namespace ORVALITEV2
