/*
 * Runs the title bar's two kinds of input, the system menu and the mouse gesture. The menu is
 * refilled from the hub's login and lock state at each opening, and its entries emit a signal,
 * click the close button or run the modal log-out confirmation. A press stores the grab point and
 * decides whether dragging may start, moves report offsets and docking changes, and the release
 * ends the gesture. Menu and dialog run nested event loops, so the bar can be gone when they
 * return.
 */
#include "titlebarex.h"

#include "loginpace.h"
#include "mainpanel.h"
#include "ovviewer.h"
#include "programlogin.h"

#include <config/globalconfig.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/ivorabutton.h>
#include <widgets/ovcontainer.h>
#include <widgets/vkmenu.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>

namespace ORVALITEV2 {

void TitlebarEx::dragWindow(QWidget *window, const TitlebarEx *bar, int windowMode, QPoint delta,
                            const std::function<void()> &restore)
{
    // The restore has to come first, because the new position is computed from the width the
    // window has afterwards. The delta is dropped for this step, as the window is placed afresh
    // and not shifted.
    if (windowMode == 1 || windowMode == 2) {
        restore();
        // The grab point keeps its relative place on the title bar.
        window->move(restoredTopLeft(bar, window->width()));
        return;
    }
    window->move(window->pos() + delta);
}

TitlebarEx::TitlebarEx(QWidget *parent, OvContainer *container, int flags)
    : UI::Titlebar(parent, container, flags), m_container(container)
{
    m_loginAction = makeAction(tr("Login"), &TitlebarEx::slotActProgramLogin);
    m_lockAction = makeAction(tr("Lock"), &TitlebarEx::slotActProgramLock);
    m_setupAction = makeAction(tr("Setup"), &TitlebarEx::slotActVKTSetup);
    m_preferenceAction = makeAction(tr("Preference"), &TitlebarEx::slotActPreference);
    m_aboutAction = makeAction(tr("About"), &TitlebarEx::slotActAbout);
    m_exitAction = makeAction(tr("Exit"), &TitlebarEx::slotActExit);
    connect(this, &UI::Titlebar::clickedSysMenuButton, this, &TitlebarEx::slotDisplayMenu);

    GUI_SKIN::CSkinEntry *skin = container ? container->skin() : nullptr;
    if (GUI_SKIN::LINEINFO *line = skin ? skin->get_skin_line_info(GUI_SKIN::kLineBorder) : nullptr) {
        setBorderWidth(line->width);
        setBorderColor(line->color);
    }
    setContentsMargins(1, 1, 1, 0);
}

TitlebarEx::~TitlebarEx()
{
    // The QPointer is null when no confirmation is open, and deleting null does nothing.
    delete m_programLogin.data();
}

UI::QProgramLogin *TitlebarEx::logoutDialog() const
{
    return m_programLogin.data();
}

QAction *TitlebarEx::makeAction(const QString &text, void (TitlebarEx::*slot)())
{
    auto *action = new QAction(text, this);
    connect(action, &QAction::triggered, this, slot);
    return action;
}

void TitlebarEx::fillMenu()
{
    QGlobalConfig *hub = QGlobalConfig::instance();
    const TySpUserInfo user = hub->loginUser();
    const bool locked = hub->isScreenLocked();
    m_loginAction->setText(hub->isLoggedIn() ? tr("Logout") : tr("Login"));
    m_lockAction->setText(locked ? tr("UnLock") : tr("Lock"));

    if (!m_menu)
        m_menu = new QVkMenu(this);
    // The actions are children of the bar, not of the menu, so clearing removes them without
    // deleting them and the same objects are added again.
    m_menu->clear();
    m_menu->addAction(m_loginAction);
    m_menu->addAction(m_lockAction);
    // While the screen is locked the menu ends here, with only the login and lock entries.
    if (locked)
        return;
    m_menu->addSeparator();
    // Setup and Preference need a known user at level 0 or 999; with no user both stay out.
    if (user && (user->permission_level == 0 || user->permission_level == 999)) {
        m_menu->addAction(m_setupAction);
        m_menu->addAction(m_preferenceAction);
    }
    m_menu->addAction(m_aboutAction);
    m_menu->addSeparator();
    m_menu->addAction(m_exitAction);
}

void TitlebarEx::slotDisplayMenu()
{
    QIvoraButton *button = systemMenuButton();
    if (!button)
        return;
    fillMenu();
    m_menu->setMinimumWidth(185);
    QPointer<TitlebarEx> self(this);
    m_menu->exec(mapToGlobal(QPoint(button->x(), button->height())));
    // A choice may have closed the window under the menu.
    if (!self || !systemMenuButton())
        return;
    systemMenuButton()->clearFocus();
    systemMenuButton()->resetState();
}

void TitlebarEx::slotActProgramLogin()
{
    QGlobalConfig *hub = QGlobalConfig::instance();
    if (!hub->isLoggedIn())
        return;
    // The pointer is cleared after each run, so a dialog is normally built anew and the connection
    // below is made once per dialog.
    if (!m_programLogin)
        m_programLogin = new UI::QProgramLogin(this);
    UI::QProgramLogin *dialog = m_programLogin;
    dialog->setLoginState(true);
    // At level 1 the ID is filled in with the current user's and cannot be edited, leaving only
    // the password to enter.
    if (hub->m_preference.auto_lockLogout_security_level == 1) {
        dialog->setLoginID(hub->getLoginUserId());
        dialog->setLoginIDEnabled(false);
    }
    // Closing must not delete the dialog: the password slot closes it while exec() is still on the
    // stack, and this method deletes it afterwards.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFocus(Qt::OtherFocusReason);
    connect(dialog, &UI::QBaseDialog::signalTryLogin, this, &TitlebarEx::sltLogoutCheckIDPW,
            Qt::DirectConnection);
    QPointer<TitlebarEx> self(this);
    dialog->exec();
    // Receivers of signalProgramLogin run inside exec() and may destroy the bar. Its destructor
    // has then deleted the dialog, so no member may be touched here.
    if (!self)
        return;
    delete m_programLogin.data();
    m_programLogin = nullptr;
}

// Called directly by the dialog's signal while slotActProgramLogin waits in exec(). LoginPace
// decides first whether a try is allowed, and is told the outcome of each password check. The
// dialog is closed before the signal goes out, but exec() returns only after the receivers have
// finished.
void TitlebarEx::sltLogoutCheckIDPW(QString sId, QString sPW)
{
    if (!LoginPace::mayTry(m_programLogin))
        return;
    if (QGlobalConfig::instance()->checkPassword(sId, sPW)) {
        LoginPace::succeeded();
        if (m_programLogin)
            m_programLogin->close();
        emit signalProgramLogin();
        return;
    }
    LoginPace::failed(m_programLogin, sId, tr("Invalid User ID or Password"));
}

void TitlebarEx::slotActProgramLock() { emit lockScreen(); }
void TitlebarEx::slotActVKTSetup() { emit setupDlg(); }
void TitlebarEx::slotActPreference() { emit signalPreference(); }
void TitlebarEx::slotActAbout() { emit aboutDlg(); }

void TitlebarEx::slotActExit()
{
    // Exit takes the same path as a click on the close button; a bar without that button does
    // nothing.
    if (QIvoraButton *button = closeButton())
        button->click();
}

void TitlebarEx::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_lastGlobalPos = event->globalPos();
        m_pressPos = event->pos();
    } else if (event->button() == Qt::RightButton) {
        m_lastGlobalPos = event->globalPos();
    }
    m_edgeState.reset();
    // The bar's rectangle is mapped to global coordinates to match the cursor position it is
    // tested against.
    m_edgeState.locate(event->globalPos(), QRect(mapToGlobal(QPoint(0, 0)), size()),
                       VkFramelessHelper::borderWidth());
    // The side and top edges belong to the window's resizing.
    const bool onResizeEdge = m_edgeState.onLeft || m_edgeState.onRight || m_edgeState.onTop
                              || m_edgeState.onTopLeft || m_edgeState.onTopRight;
    m_dragging = !onResizeEdge;
    // Stored as percentages so that the grab point can be carried over to another width: a press
    // at x 200 on a bar 800 wide gives 25. An empty bar gives 0 instead of dividing by zero.
    m_pressXPercent = width() > 0 ? double(event->pos().x()) / width() * 100.0 : 0.0;
    m_pressYPercent = height() > 0 ? double(event->pos().y()) / height() * 100.0 : 0.0;
    // Clears a docking state that a release under lock left set.
    m_docking = false;
    // Calls QWidget's handler directly, so the press handling of UI::Titlebar is passed over. The
    // move and release handlers do the same.
    QWidget::mousePressEvent(event);
}

void TitlebarEx::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        const QPoint offset = event->globalPos() - m_lastGlobalPos;
        // Advanced on every move, so each offset covers one step only. With a start distance of 10
        // and steps of 4 pixels to the right, the third move is the first to be reported, as 4 and
        // not 12.
        m_lastGlobalPos = event->globalPos();
        MainPanel *embedded = Ovviewer::hasInstance() ? Ovviewer::instance()->mainPanelAt(0)
                                                      : nullptr;
        // Without a main panel at index 0 the bar neither docks nor reports movement.
        if (embedded) {
            // Asked for the panel that owns this bar, so the panel being
            // dragged never counts as its own drop target and the embedded
            // panel does count as one.
            auto *owner = qobject_cast<MainPanel *>(parentWidget());
            MainPanel *asker = owner ? owner : embedded;
            const bool over = m_container
                              && m_container->containerCallback(1, 0, asker, 0) != 0;
            // dockEvent goes out only when the state changes, not on every move over a target. A
            // locked bar skips docking but can still report movement.
            if (!isLocked()) {
                if (over && !m_docking) {
                    m_docking = true;
                    emit dockEvent(true);
                } else if (!over && m_docking) {
                    m_docking = false;
                    emit dockEvent(false);
                }
            }
            if ((event->pos() - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
                emit movePosition(offset);
        }
    }
    QWidget::mouseMoveEvent(event);
}

void TitlebarEx::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    // Receivers hear that docking has ended before they get the drop itself. A release away from a
    // target emits neither signal.
    if (m_docking && !isLocked()) {
        m_docking = false;
        emit dockEvent(false);
        emit customDropEvent();
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace ORVALITEV2
