#include "mainpanel.h"

#include "ovviewer.h"
#include "programlogin.h"

#include <config/globalconfig.h>
#include <database/activelogdatabase.h>

#include <QPropertyAnimation>

namespace ORVALITEV2 {

namespace {
Database::QActiveLogDatabase *activityLog()
{
    Database::QActiveLogDatabase *log = QGlobalConfig::instance()->getActiveLogDatabase();
    return log ? log : Database::QActiveLogDatabase::instance();
}

enum SystemCode { SystemLogin = 4, SystemLoginFailed = 5, SystemLogout = 6 };
enum UserCode { UserLogin = 0, UserLogout = 1, UserLoginFailed = 2 };
} // namespace

MainPanel::MainPanel(quint16 uid, QWidget *parent, OvContainer *container, bool popup)
    : QWidget(parent), m_uid(uid), m_container(container), m_popup(popup)
{
    setObjectName(QStringLiteral("mainframe"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_openSections << Devices;
}

MainPanel::~MainPanel()
{
    delete m_programLogin.data();
    closeSetupUnapplied();
}

UI::QProgramLogin *MainPanel::loginDialog() const
{
    return m_programLogin.data();
}

bool MainPanel::passwordsEqual(const QString &a, const QString &b)
{
    const int length = qMax(a.size(), b.size());
    unsigned difference = unsigned(a.size() ^ b.size());
    for (int i = 0; i < length; ++i) {
        const ushort x = i < a.size() ? a.at(i).unicode() : 0;
        const ushort y = i < b.size() ? b.at(i).unicode() : 0;
        difference |= unsigned(x ^ y);
    }
    return difference == 0;
}

void MainPanel::setSectionOpen(Section section, bool open)
{
    if (open)
        m_openSections.insert(section);
    else
        m_openSections.remove(section);
}

IFavoriteMainPanel::WindowMode MainPanel::windowMode() const
{
    if (!m_popup && Ovviewer::hasInstance()) {
        const int mode = Ovviewer::instance()->getWindowMode();
        return mode >= Normal && mode <= FullScreen ? WindowMode(mode) : Normal;
    }
    return m_ownMode;
}

void MainPanel::setWindowMode(WindowMode mode)
{
    if (!m_popup && Ovviewer::hasInstance()) {
        Ovviewer::instance()->setWindowMode(mode);
        return;
    }
    m_ownMode = mode;
}

QRect MainPanel::geometry() const
{
    // The embedded panel's rectangle is the main window's.
    if (!m_popup && window())
        return window()->geometry();
    return QWidget::geometry();
}

void MainPanel::setGeometryAndRaise(const QRect &rect)
{
    QWidget *target = m_popup ? static_cast<QWidget *>(this) : window();
    target->setGeometry(rect);
    target->raise();
}

void MainPanel::slotProgramLogin()
{
    // A login queued before the shut-down began finds nothing to log in to.
    if (Ovviewer::hasInstance() && Ovviewer::instance()->isShuttingDown())
        return;
    QGlobalConfig *hub = QGlobalConfig::instance();
    if (hub->isLoggedIn()) {
        if (hub->isScreenLocked()) {
            hub->setScreenLocked(false);
            emit signalScreenLockChange(false);
        }
        const QString id = hub->getLoginUserId();
        hub->setLoginUser(QString(), true);
        activityLog()->addSystemLog(SystemLogout, id);
        activityLog()->addUserLog(UserLogout, id);
    }
    if (m_programLogin)
        return;  // already running further up the stack
    auto *dialog = new UI::QProgramLogin(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    connect(dialog, &UI::QBaseDialog::signalTryLogin, this, &MainPanel::slotProcessTryLogin,
            Qt::DirectConnection);
    m_programLogin = dialog;
    dialog->setFocus(Qt::OtherFocusReason);

    auto *fade = new QPropertyAnimation(dialog, "windowOpacity", dialog);
    fade->setDuration(2500);
    fade->setStartValue(0.01);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);

    // The shut-down may delete this panel, and the dialog with it, while the
    // dialog runs (a window-manager close during the login).
    QPointer<MainPanel> self(this);
    QPointer<UI::QProgramLogin> running(dialog);
    dialog->exec();
    if (!self)
        return;
    m_programLogin = nullptr;
    delete running.data();
}

void MainPanel::slotAutoLogin()
{
    const PREFERENCE_STRUCT &preference = QGlobalConfig::instance()->m_preference;
    // A silent login that fails must still leave a way in.
    if (!slotProcessTryLogin(preference.auto_login_id, preference.auto_login_password))
        slotProgramLogin();
}

bool MainPanel::slotProcessTryLogin(QString sId, QString sPW)
{
    QGlobalConfig *hub = QGlobalConfig::instance();
    const TySpUserInfo user = sId.isEmpty() ? TySpUserInfo() : hub->getUserInfo(sId);
    if (!user || !passwordsEqual(user->password, sPW)) {
        if (m_programLogin) {
            m_programLogin->setNoticeText(tr("Invalid User ID or Password"));
            m_programLogin->raise();
        }
        activityLog()->addSystemLog(SystemLoginFailed, sId);
        activityLog()->addUserLog(UserLoginFailed, sId);
        return false;
    }

    if (hub->m_preference.auto_login) {
        hub->m_preference.auto_login_id = sId;
        hub->m_preference.auto_login_password = sPW;
        hub->savePreference(hub->m_preference);
    }
    hub->setLoginUser(sId, true);
    if (m_programLogin)
        m_programLogin->close();
    if (Ovviewer::hasInstance())
        Ovviewer::instance()->setFirstLogin(false);
    activityLog()->addSystemLog(SystemLogin, sId);
    activityLog()->addUserLog(UserLogin, sId);
    return true;
}

} // namespace ORVALITEV2
