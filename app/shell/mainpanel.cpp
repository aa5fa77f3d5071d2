/*
 * Runs the main frame's login and passes window mode and geometry on to the main window when the
 * panel is embedded in it. A typed pair and the stored automatic one both end in
 * slotProcessTryLogin, which checks it, sets the user, opens the tabs of a first login and closes
 * those the user has no right to. Default tabs open over several turns of the event loop.
 * m_loginTabsSerial tells a queued turn whether it is still wanted, and m_loginTabsPending whether
 * the busy pointer is set, so both must change together with the queue.
 */
#include "mainpanel.h"

#include "loginpace.h"
#include "ovviewer.h"
#include "programlogin.h"

#include <config/globalconfig.h>
#include <database/activelogdatabase.h>

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/colormessagebox.h>
#include <widgets/framelesshelper.h>
#include <config/favoritemanager.h>
#include <panels/disppanel.h>

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QTimer>

#include <iterator>

namespace ORVALITEV2 {

namespace {
// The configuration's own log comes first; the shared instance stands in when there is none.
Database::QActiveLogDatabase *activityLog()
{
    Database::QActiveLogDatabase *log = QGlobalConfig::instance()->getActiveLogDatabase();
    return log ? log : Database::QActiveLogDatabase::instance();
}

// The two logs number the same events differently: a login is 4 in the system log and 0 in the
// user log, so the enums must not be mixed.
enum SystemCode { SystemLogin = 4, SystemLoginFailed = 5, SystemLogout = 6 };
enum UserCode { UserLogin = 0, UserLogout = 1, UserLoginFailed = 2 };

// The default tabs of a first login: the request, the right it needs (0: always).
struct FirstLoginTab {
    int kind;
    quint64 right;
};
// The order here is the order of opening. Queued turns refer to an entry by its place in this
// table.
const FirstLoginTab kFirstLoginTabs[] = {
    {TabWidget::KindLiveRequest, Rights::kLive},
    {TabWidget::KindPlaybackRequest, Rights::kPlayback},
    {TabWidget::KindEvent, 0},
    {TabWidget::KindMapRequest, Rights::kMap},
    {TabWidget::KindStatus, Rights::kStatus},
    {TabWidget::KindLog, Rights::kLog},
};
} // namespace

MainPanel::MainPanel(quint16 uid, QWidget *parent, OvContainer *container, bool popup)
    : UI::PixmapWidget(parent), m_uid(uid), m_container(container), m_popup(popup)
{
    setObjectName(QStringLiteral("mainframe"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_openSections << Devices;
    setAttribute(Qt::WA_Hover);
    installEventFilter(this);
    setAttribute(Qt::WA_MouseTracking);
    // Only the embedded panel is set up here; the constructor does not call initialize for a
    // popup.
    if (!m_popup)
        initialize(nullptr);
    GUI_SKIN::CSkinEntry *skin = m_container ? m_container->skin() : nullptr;
    if (GUI_SKIN::LINEINFO *line = skin ? skin->get_skin_line_info(GUI_SKIN::kLineBorder) : nullptr) {
        setBorderWidth(line->width);
        setBorderColor(line->color);
    }
}

MainPanel::~MainPanel()
{
    if (m_idleTimer)
        m_idleTimer->stop();
    // The override cursor belongs to the whole program and would outlast the panel if it went
    // while tabs were still waiting. The waiting turns need no care: their timers are bound to
    // this object.
    if (m_loginTabsPending)
        QGuiApplication::restoreOverrideCursor();
    // The window's frameless helper outlives this panel.
    if (m_popup && m_container && m_container->framelessHelper())
        m_container->framelessHelper()->releaseWidget(this);
    delete m_programLogin.data();
    delete m_lockDialog.data();
    closeSetupUnapplied();
    // The tabs go before the rest of the frame, while their owner still stands.
    delete m_tabWidget;
    m_tabWidget = nullptr;
}

UI::QProgramLogin *MainPanel::loginDialog() const
{
    return m_programLogin.data();
}

void MainPanel::setSectionOpen(Section section, bool open)
{
    if (open)
        m_openSections.insert(section);
    else
        m_openSections.remove(section);
}

// An embedded panel answers with the main window's mode while that window exists. A number outside
// Normal to FullScreen reads as Normal, so the cast cannot yield a mode the enum lacks.
IFavoriteMainPanel::WindowMode MainPanel::windowMode() const
{
    if (!m_popup && Ovviewer::hasInstance()) {
        const int mode = Ovviewer::instance()->getWindowMode();
        return mode >= Normal && mode <= FullScreen ? WindowMode(mode) : Normal;
    }
    return m_windowMode <= FullScreen ? WindowMode(m_windowMode) : Normal;
}

void MainPanel::setWindowMode(WindowMode mode)
{
    if (!m_popup && Ovviewer::hasInstance()) {
        Ovviewer::instance()->setWindowMode(mode);
        return;
    }
    // The cast selects the overload that takes an int; without it this method would call itself
    // without end.
    setWindowMode(int(mode));
}

QRect MainPanel::geometry() const
{
    // The embedded panel's rectangle is the main window's.
    if (!m_popup && window())
        return window()->geometry();
    return QWidget::geometry();
}

// The counterpart of geometry(): an embedded panel moves the main window, so a rectangle read
// there can be put back here.
void MainPanel::setGeometryAndRaise(const QRect &rect)
{
    QWidget *target = m_popup ? static_cast<QWidget *>(this) : window();
    target->setGeometry(rect);
    target->raise();
}

// Serves as logout too: whoever is logged in is logged out before the dialog appears.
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
        // Taken before setLoginUser clears it, because both log entries need the ID.
        const QString id = hub->getLoginUserId();
        hub->setLoginUser(QString(), true);
        activityLog()->addSystemLog(SystemLogout, id);
        activityLog()->addUserLog(UserLogout, id);
    }
    if (m_programLogin)
        return;  // already running further up the stack
    auto *dialog = new UI::QProgramLogin(this);
    // slotProcessTryLogin closes the dialog from inside the dialog's own signal, so closing must
    // not delete it as well.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    connect(dialog, &UI::QBaseDialog::signalTryLogin, this, &MainPanel::slotProcessTryLogin,
            Qt::DirectConnection);
    m_programLogin = dialog;
    dialog->setFocus(Qt::OtherFocusReason);

    // The animation is a child of the dialog and goes with it if the login ends early. The opacity
    // rises evenly, to about half after 1.25 s.
    auto *fade = new QPropertyAnimation(dialog, "windowOpacity", dialog);
    fade->setDuration(2500);
    fade->setStartValue(0.01);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);

    // A window-manager close during the login may shut the program down.
    runHeldDialog(m_programLogin);
}

// The stored pair takes the same way as a typed one, so a running pause refuses it too and leads
// to the dialog.
void MainPanel::slotAutoLogin()
{
    const PREFERENCE_STRUCT &preference = QGlobalConfig::instance()->m_preference;
    // A silent login that fails must still leave a way in.
    if (!slotProcessTryLogin(preference.auto_login_id, preference.auto_login_password))
        slotProgramLogin();
}

// The strings are copies on purpose: slotAutoLogin passes fields of m_preference, which this
// method may overwrite. Returns true only once the user is set.
bool MainPanel::slotProcessTryLogin(QString sId, QString sPW)
{
    QGlobalConfig *hub = QGlobalConfig::instance();
    // Asked before the password check, so a try during a pause is neither checked nor logged nor
    // counted.
    if (!LoginPace::mayTry(m_programLogin))
        return false;
    if (!hub->checkPassword(sId, sPW)) {
        activityLog()->addSystemLog(SystemLoginFailed, sId);
        activityLog()->addUserLog(UserLoginFailed, sId);
        LoginPace::failed(m_programLogin, sId, tr("Invalid User ID or Password"));
        return false;
    }
    LoginPace::succeeded();

    // Reached only after the check has passed, so a mistyped pair cannot replace the one that
    // slotAutoLogin uses.
    if (hub->m_preference.auto_login) {
        hub->m_preference.auto_login_id = sId;
        hub->m_preference.auto_login_password = sPW;
        hub->savePreference(hub->m_preference);
    }
    // Read before the user is set, so that it is the session as it stood before this login.
    const QString restoreFavorite = hub->getInformation(QStringLiteral("RESTORE_FAVORITE"));
    hub->setLoginUser(sId, true);
    if (m_programLogin)
        m_programLogin->close();
    if (Ovviewer::hasInstance() && Ovviewer::instance()->isFirstLogin()) {
        openFirstLoginTabs(restoreFavorite);
        Ovviewer::instance()->setFirstLogin(false);
    }
    // Follows the opening of tabs because a restored favourite may bring some this user may not
    // have. At a later login it is the step that adapts the tabs left by the previous user.
    closeForbiddenTabs();
    activityLog()->addSystemLog(SystemLogin, sId);
    activityLog()->addUserLog(UserLogin, sId);
    return true;
}

// Tries three sources and stops at the first that works: the default favourite if this user may
// use it, the last session if the operator agrees, then the default tabs.
void MainPanel::openFirstLoginTabs(const QString &restoreFavorite)
{
    QGlobalConfig *hub = QGlobalConfig::instance();
    const QString userId = hub->getLoginUserId();
    QFavoriteManager manager(hub);
    IFavoriteMainWindow *window = Ovviewer::instance()->favoriteWindow();

    const QString defaultKey = hub->getDefaultFavoriteKey();
    if (!defaultKey.isEmpty() && hub->isFavoriteAllowed(userId, defaultKey)) {
        if (const TySpFavoriteInfo favorite = hub->getFavoriteInfo(defaultKey)) {
            manager.applySessionFavorite(*favorite, window);
            return;
        }
    }
    if (!restoreFavorite.isEmpty() && hub->m_preference.auto_restore_enable) {
        if (askRestoreLastSession() == QColorMessageBox::IdYes) {
            FAVORITE_STRUCT favorite = manager.fromFavoriteXml(restoreFavorite);
            favorite.favorite_xml = restoreFavorite;
            manager.applySessionFavorite(favorite, window);
            return;
        }
    }
    if (!m_tabWidget)
        return;
    // Places in kFirstLoginTabs of the tabs this user may have.
    QList<int> kinds;
    // A user with only the live and log rights gets places 0, 2 and 5, as the event tab needs no
    // right. Place 0 opens at once; 2 and 5 are queued.
    for (int i = 0; i < int(std::size(kFirstLoginTabs)); ++i) {
        if (!kFirstLoginTabs[i].right || hub->loginUserHolds(kFirstLoginTabs[i].right))
            kinds << i;
    }
    if (kinds.isEmpty()) {
        selectLiveTab();
        return;
    }
    // The first tab now, so that the window paints at once; each of the
    // others in a turn of its own (a map display alone builds 64 views),
    // with the busy pointer until the last is in.
    openDefaultTab(kFirstLoginTabs[kinds.takeFirst()].kind);
    if (kinds.isEmpty()) {
        selectLiveTab();
        return;
    }
    // Override cursors stack up, so a second one must not be set while tabs are pending;
    // finishLoginTabs restores just one.
    if (!m_loginTabsPending) {
        m_loginTabsPending = true;
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    }
    // Turns queued earlier carry a lower number and give up when they see the new one.
    const quint64 serial = ++m_loginTabsSerial;
    QTimer::singleShot(0, this, [this, kinds, userId, serial] { openNextLoginTab(kinds, userId, serial); });
}

void MainPanel::openDefaultTab(int kind)
{
    // The requests are never stored as kinds: ask for the group.
    if (m_tabWidget->countDispPanels(kind, true) == 0)
        m_tabWidget->addDispPanel(kind);
}

// Without a live tab the index is -1 and the current tab stays.
void MainPanel::selectLiveTab()
{
    const int live = m_tabWidget ? m_tabWidget->indexOfKind(TabWidget::KindLive1) : -1;
    if (live >= 0)
        m_tabWidget->setCurrentIndex(live);
}

void MainPanel::openNextLoginTab(QList<int> kinds, const QString &userId, quint64 serial)
{
    if (serial != m_loginTabsSerial)
        return;  // a later login took over
    QGlobalConfig *hub = QGlobalConfig::instance();
    // A logout or another user meanwhile: what is left is not this user's.
    if (!m_tabWidget || hub->getLoginUserId() != userId) {
        finishLoginTabs();
        return;
    }
    const FirstLoginTab &tab = kFirstLoginTabs[kinds.takeFirst()];
    // Asked again because the right may have changed since the turn was queued.
    if (!tab.right || hub->loginUserHolds(tab.right)) {
        // The operator keeps looking at the live display meanwhile.
        const int current = m_tabWidget->currentIndex();
        openDefaultTab(tab.kind);
        if (current >= 0)
            m_tabWidget->setCurrentIndex(current);
    }
    if (!kinds.isEmpty()) {
        // Each turn takes a copy of the shortened list: 2 and 5 become 5, then nothing, and the
        // last turn finishes.
        QTimer::singleShot(0, this, [this, kinds, userId, serial] { openNextLoginTab(kinds, userId, serial); });
        return;
    }
    selectLiveTab();
    finishLoginTabs();
}

// Raising the serial cancels any turn still queued. The pending flag makes sure that the cursor is
// restored and the signal sent once for each run.
void MainPanel::finishLoginTabs()
{
    ++m_loginTabsSerial;
    if (!m_loginTabsPending)
        return;
    m_loginTabsPending = false;
    QGuiApplication::restoreOverrideCursor();
    emit signalLoginTabsOpened();
}

int MainPanel::askRestoreLastSession()
{
    // When s_restoreQuestion is set, its answer replaces the message box; it has to return the
    // same button values.
    if (s_restoreQuestion)
        return s_restoreQuestion();
    return QColorMessageBox::ask(QColorMessageBox::KindWarning,
                                 tr("Are you sure you want to last session restore?"),
                                 QColorMessageBox::YesNo, this,
                                 m_container ? m_container->skin() : nullptr, true);
}

void MainPanel::closeForbiddenTabs()
{
    if (!m_tabWidget)
        return;
    QGlobalConfig *hub = QGlobalConfig::instance();
    // Runs from the back because closing a tab shifts those behind it: with three tabs, closing 1
    // moves 2 into its place, and that one has been checked already.
    for (int i = m_tabWidget->count() - 1; i >= 0; --i) {
        DispPanel *panel = m_tabWidget->dispPanelAt(i);
        if (!panel)
            continue;
        const quint64 needed = TabWidget::rightNeededFor(panel->getPanelKind());
        if (needed && !hub->loginUserHolds(needed))
            m_tabWidget->slotTabCloseRequested(panel->closeButton());
    }
}

} // namespace ORVALITEV2
