// The body of a main window: the embedded one (UID 0) that fills the main
// window, or a detached one in a window of its own with its own title bar.
// The display tabs and the side panel sit side by side in a splitter. It
// owns the program's user session: the login dialog and its check, and the
// tabs a user's rights allow.
#pragma once

#include "tabwidget.h"

#include <config/favoriteseams.h>
#include <panels/mainframecallback.h>
#include <session/sessionshell.h>
#include <widgets/pixmapwidget.h>

#include <QMutex>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>

#include <functional>

class OvContainer;
class OvSetupDlg;
class QDialog;
class QGlobalConfig;
class QHBoxLayout;
class QSplitter;
class QTimer;
class QVBoxLayout;

namespace UI {
class QProgramLogin;
class QProgramLockLogin;
class QVkSidePanel;
}

namespace ORVALITEV2 {

class DispPanel;
class TitlebarEx;

class MainPanel : public UI::PixmapWidget,
                  public MainFrame_callback,
                  public IFavoriteMainPanel,
                  public ISessionMainPanel
{
    Q_OBJECT

public:
    // popup: a detached panel, a top-level window of its own.
    MainPanel(quint16 uid, QWidget *parent, OvContainer *container, bool popup);
    ~MainPanel() override;

    static constexpr int kIdleCheckMs = 5000;
    static constexpr int kMinimumWidth = 960;
    static constexpr int kMinimumHeight = 600;

    // Builds the frame around panel (a detached panel's first tab; null for
    // the embedded one). False when nothing could be built.
    bool initialize(DispPanel *panel);
    // The map's multi-view window around one live panel: always a title bar
    // (the full one or the short one), the side panel only when asked.
    bool initializeMultiView(DispPanel *panel, bool fullTitleBar, bool showSide);
    bool isMultiView() const { return m_multiView; }
    // True while the first login's default tabs are still opening.
    bool loginTabsPending() const { return m_loginTabsPending; }

    quint16 getUID() const { return m_uid; }
    void setUID(quint16 uid) { m_uid = uid; }
    bool isPopup() const { return m_popup; }
    TabWidget *tabWidget() const { return m_tabWidget; }
    TitlebarEx *titleBar() const { return m_titleBar; }
    QSplitter *splitter() const { return m_splitter; }
    QWidget *sideHost() const { return m_sideHost; }
    QWidget *tabHost() const { return m_tabHost; }
    QWidget *centreArea() const { return m_centreArea; }
    QTimer *idleTimer() const { return m_idleTimer; }
    double windowOpacityValue() const { return m_opacity; }
    QRect normalGeometryRect() const { return m_normalGeometry; }
    QRect availableGeometryRect() const { return m_availableGeometry; }
    int previousMode() const { return m_previousMode; }

    // Display tabs of a panel kind (the tab widget's counting rule).
    int countDisplaysOfKind(int kind) const;
    void setFullScreenParts(bool on);
    void setTabBarHidden(bool hidden);
    // Only with a title bar; an empty title shows the application name.
    void setTitle(const QString &title);
    bool isCursorOutsideTabBar() const;
    bool isCursorOutsideDropArea(bool useTitleBar) const;
    // Disables the panel and locks every display surface, or the reverse.
    void lockPanel();
    void unlockPanel();
    void setPanelLocked(bool locked);
    // Closes every tab the logged-in user may not see.
    void closeForbiddenTabs();

    // The last-session question answers through this when set (tests).
    static void setRestoreQuestion(std::function<int()> question) { s_restoreQuestion = std::move(question); }

    // MainFrame_callback
    void requestFullScreen(bool on) override;
    UI::QVkSidePanel *getSidePanel() override;
    OvContainer *container() const { return m_container; }
    // The login dialog while it runs; null otherwise.
    UI::QProgramLogin *loginDialog() const;
    // The lock dialog while it runs; null otherwise.
    UI::QProgramLockLogin *lockDialog() const;

    // The panel's record in a session favourite.
    int panelNumber() const override { return m_uid; }
    QList<IFavoriteDisplayPanel *> displayPanels() const override;
    IFavoriteDisplayPanel *currentDisplayPanel() const override;
    void removeAllTabs() override;
    IFavoriteDisplayPanel *addDisplayTab(int panelKind) override;
    void selectTabOfKind(int panelKind) override;
    bool isSideMenuShown() const override { return m_sideShown; }
    void setSideMenuShown(bool shown) override;
    bool isSectionOpen(Section section) const override { return m_openSections.contains(section); }
    void setSectionOpen(Section section, bool open) override;
    WindowMode windowMode() const override;
    void setWindowMode(WindowMode mode) override;
    QRect geometry() const override;
    void setGeometryAndRaise(const QRect &rect) override;

    void emitDeviceRename(const TySpDeviceInfo &device) override { emit signalDeviceRename(device); }

signals:
    void signalTerminatePannel(quint16 uid);
    void signalScreenLockChange(bool bLock);
    void signalDeviceRename(TySpDeviceInfo device);
    // The first login's default tabs, opening over several turns of the
    // event loop, are all in, or stopped when the user left meanwhile.
    void signalLoginTabsOpened();

public slots:
    void slotDockEvent(bool bEnable);
    void closeWindow();
    void slotFirstTabName(QString strTitle);
    void slotSplitterMoved(int pos, int index);
    void terminateFromUser(quint16);
    void moveWindow(QPoint pt);
    void setWindowMode(int flag);
    int getWindowMode() const { return m_windowMode; }
    void slotTabAttachRequested(int index, ORVALITEV2::DispPanel *p);
    void slotTabAttachAllRequested(DispList pList);
    void slotToggleSideVisible();
    void slotScreenLockChange(bool bLock);
    void slotScreenUnLock() { unlockPanel(); }
    bool isPopupPanel() const { return m_popup; }
    void slotDeviceRename(TySpDeviceInfo spDeviceInfo);
    // The idle check of the embedded panel: the automatic lock or logout.
    void slotAutoLockLogout();
    // The lock or unlock dialog; a second request while it runs does nothing.
    void slotNewScreenLock();
    // Only the logged-in user with his own password locks or unlocks.
    bool slotProcessTryLockLogin(QString sId, QString sPW);
    void slotAboutDlg();
    // Logs the current user out, then runs the login dialog.
    void slotProgramLogin();
    // The stored automatic-login pair; the login dialog when it fails.
    void slotAutoLogin();
    // True when the pair logged in.
    bool slotProcessTryLogin(QString sId, QString sPW);
    // Runs the preference dialog, then hands the log's storage period on.
    void slotPreference();
    // Opens the setup window on a working copy of the configuration.
    void slotSetupDlg();
    // Applies the copy when it was saved, then drops it and its sessions.
    void slotSetupDlgClose();
    // The setup window is about to export the database: apply first.
    void UpdateConfigDatabase();

public:
    // Setup and preferences open only for a logged-in, unlocked user of
    // permission level 0 or 999.
    static bool mayConfigure();
    // The preference dialog while it runs; null otherwise.
    QDialog *preferenceDialog() const;
    // The automatic lock: the preference dialog and the setup window close
    // without applying anything.
    void closeConfigurationDialogs();

    // The setup session's working copy and window; null outside a session.
    QGlobalConfig *setupCopy() const;
    OvSetupDlg *setupDialog() const;
    // The setup window closes without applying anything.
    void closeSetupUnapplied();

    // Brings the live configuration in line with copy, kind by kind.
    void applyConfigChanges(QGlobalConfig *copy);
    void applyDeviceChanges(QGlobalConfig *copy);
    void applyDeviceGroupChanges(QGlobalConfig *copy);
    void applyUserGroupChanges(QGlobalConfig *copy);
    void applyUserChanges(QGlobalConfig *copy);
    void applyEventPolicyChanges(QGlobalConfig *copy);
    // Releases every view that shows the device (for a recorder: any of
    // its channels); sets the captions of a channel's views.
    void disconnectDeviceViews(const TySpDeviceInfo &device);
    void setViewCaptions(const TySpDeviceInfo &channel);
    // The live group tree again from the groups' stored member texts.
    void relinkDeviceGroups();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool createTitleBar();
    bool createTabWidget(DispPanel *panel);
    bool createSidePanel();
    bool createCentreArea();
    void setupFramelessHelper();
    // Puts the side host and the tab host in the order of side_panel_pos.
    void orderPanes();
    // The first successful login's tabs: a default favourite, the last
    // session, or the default tabs of the user's rights.
    void openFirstLoginTabs(const QString &restoreFavorite);
    void openDefaultTab(int kind);
    void selectLiveTab();
    // One more default tab of the first login, then the next in a later turn.
    // kinds: places in the table of first-login tabs still to open.
    void openNextLoginTab(QList<int> kinds, const QString &userId, quint64 serial);
    void finishLoginTabs();
    // The last-session question; the message box's answer id.
    int askRestoreLastSession();
    void showFullScreenParts();
    QRect screenAvailableGeometry() const;
    void applyNormalGeometry();
    // Runs the panel's login dialog held in held. The shut-down may delete
    // this panel, and the dialog with it, while the dialog runs: false then;
    // else the dialog is let go and deleted.
    template <class Dialog>
    bool runHeldDialog(QPointer<Dialog> &held);

    TitlebarEx *m_titleBar = nullptr;
    QWidget *m_centreArea = nullptr;
    QWidget *m_tabHost = nullptr;
    QWidget *m_sideHost = nullptr;
    QVBoxLayout *m_sideHostLayout = nullptr;
    QVBoxLayout *m_tabHostLayout = nullptr;
    QHBoxLayout *m_centreLayout = nullptr;
    QVBoxLayout *m_mainLayout = nullptr;
    UI::QVkSidePanel *m_sidePanel = nullptr;
    QSplitter *m_splitter = nullptr;
    QList<int> m_splitterSizes;
    QRect m_normalGeometry{0, 0, -1, -1};
    QRect m_availableGeometry{0, 0, -1, -1};
    quint8 m_windowMode = 0;
    quint8 m_previousMode = 0;
    double m_opacity = 1.0;
    QTimer *m_idleTimer = nullptr;
    bool m_multiView = false;
    bool m_lockEnabled = false;
    int m_multiViewTitleFlags = 4;
    TabWidget *m_tabWidget = nullptr;
    quint16 m_uid;
    OvContainer *m_container;
    bool m_popup;
    QPointer<UI::QProgramLogin> m_programLogin;
    QPointer<UI::QProgramLockLogin> m_lockDialog;
    bool m_sideShown = true;
    QSet<int> m_openSections;
    QPointer<QDialog> m_preferenceDialog;
    void releaseSetupCopy();
    static void carryRunTimeCapabilities(QGlobalConfig *live, QGlobalConfig *copy);
    QGlobalConfig *m_setupCopy = nullptr;
    QPointer<OvSetupDlg> m_setupDlg;
    mutable QMutex m_setupMutex;
    static inline std::function<int()> s_restoreQuestion;
    bool m_loginTabsPending = false;
    quint64 m_loginTabsSerial = 0;
};

template <class Dialog>
bool MainPanel::runHeldDialog(QPointer<Dialog> &held)
{
    QPointer<MainPanel> self(this);
    QPointer<Dialog> running(held);
    running->exec();
    if (!self)
        return false;
    held = nullptr;
    delete running.data();
    return true;
}

} // namespace ORVALITEV2
