// The program's title bar: the kit's title bar with the program's border,
// the system menu, the log-out confirmation, window moving and the docking
// gesture of detached main panels. It acts on nothing itself: its owners
// connect its signals.
#pragma once

#include <widgets/framelesshelper.h>
#include <widgets/titlebar.h>

#include <QPointer>

#include <functional>

class OvContainer;
class QAction;
class QVkMenu;

namespace UI {
class QProgramLogin;
}

namespace ORVALITEV2 {

class TitlebarEx : public UI::Titlebar
{
    Q_OBJECT

public:
    // flags: the kit's button set (9 for the main window: system menu and
    // flip; 12 or 4 for detached panels; 36 for the about box).
    TitlebarEx(QWidget *parent, OvContainer *container, int flags);
    ~TitlebarEx() override;

    OvContainer *container() const { return m_container; }
    // For owners and tests: the menu once it was shown, the log-out
    // confirmation while it runs, the docking state.
    QVkMenu *systemMenu() const { return m_menu; }
    UI::QProgramLogin *logoutDialog() const;
    bool isDocking() const { return m_docking; }
    // A drag of bar by delta moves window; a maximised or full-screen window
    // (windowMode 1 or 2) is first restored through restore and placed so
    // that the bar stays under the cursor.
    static void dragWindow(QWidget *window, const TitlebarEx *bar, int windowMode, QPoint delta,
                           const std::function<void()> &restore);
    QAction *loginAction() const { return m_loginAction; }
    QAction *lockAction() const { return m_lockAction; }

signals:
    void customDropEvent();
    void dockEvent(bool bEnable);
    void aboutDlg();
    void lockScreen();
    void setupDlg();
    void signalProgramLogin();
    void signalPreference();

public slots:
    void slotDisplayMenu();

private slots:
    void slotActProgramLogin();
    void slotActProgramLock();
    void slotActVKTSetup();
    void slotActPreference();
    void slotActAbout();
    void slotActExit();
    void sltLogoutCheckIDPW(QString sId, QString sPW);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The menu's entries for the current user and lock state.
    void fillMenu();
    QAction *makeAction(const QString &text, void (TitlebarEx::*slot)());

    OvContainer *m_container;
    QPoint m_pressPos;
    bool m_docking = false;
    QVkMenu *m_menu = nullptr;
    QAction *m_loginAction = nullptr;
    QAction *m_lockAction = nullptr;
    QAction *m_setupAction = nullptr;
    QAction *m_preferenceAction = nullptr;
    QAction *m_aboutAction = nullptr;
    QAction *m_exitAction = nullptr;
    QPointer<UI::QProgramLogin> m_programLogin;
    EdgeHit m_edgeState;
};

} // namespace ORVALITEV2
