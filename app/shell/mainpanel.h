// The body of a main window: the embedded one (UID 0) that fills the main
// window, or a detached one of its own. It owns the program's user session:
// the login dialog and its check.
#pragma once

#include <config/favoriteseams.h>
#include <session/sessionshell.h>

#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QWidget>

class OvContainer;
class OvSetupDlg;
class QDialog;
class QGlobalConfig;

namespace UI {
class QProgramLogin;
}

namespace ORVALITEV2 {

class MainPanel : public QWidget, public IFavoriteMainPanel, public ISessionMainPanel
{
    Q_OBJECT

public:
    // popup: a detached panel, a top-level window of its own.
    MainPanel(quint16 uid, QWidget *parent, OvContainer *container, bool popup);
    ~MainPanel() override;

    quint16 getUID() const { return m_uid; }
    void setUID(quint16 uid) { m_uid = uid; }
    bool isPopup() const { return m_popup; }
    OvContainer *container() const { return m_container; }
    // The login dialog while it runs; null otherwise.
    UI::QProgramLogin *loginDialog() const;

    // The panel's record in a session favourite.
    int panelNumber() const override { return m_uid; }
    QList<IFavoriteDisplayPanel *> displayPanels() const override { return {}; }
    IFavoriteDisplayPanel *currentDisplayPanel() const override { return nullptr; }
    void removeAllTabs() override {}
    IFavoriteDisplayPanel *addDisplayTab(int) override { return nullptr; }
    void selectTabOfKind(int) override {}
    bool isSideMenuShown() const override { return m_sideShown; }
    void setSideMenuShown(bool shown) override { m_sideShown = shown; }
    bool isSectionOpen(Section section) const override { return m_openSections.contains(section); }
    void setSectionOpen(Section section, bool open) override;
    WindowMode windowMode() const override;
    void setWindowMode(WindowMode mode) override;
    QRect geometry() const override;
    void setGeometryAndRaise(const QRect &rect) override;

    void emitDeviceRename(const TySpDeviceInfo &device) override { emit signalDeviceRename(device); }

    // Exact comparison that takes the same time for every pair of the same
    // longer length.
    static bool passwordsEqual(const QString &a, const QString &b);

signals:
    void signalScreenLockChange(bool bLock);
    void signalTerminatePannel(quint16 uid);
    void signalDeviceRename(TySpDeviceInfo device);

public slots:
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

private:
    quint16 m_uid;
    OvContainer *m_container;
    bool m_popup;
    QPointer<UI::QProgramLogin> m_programLogin;
    bool m_sideShown = true;
    QSet<int> m_openSections;
    WindowMode m_ownMode = Normal;
    QPointer<QDialog> m_preferenceDialog;
    void releaseSetupCopy();
    static void carryRunTimeCapabilities(QGlobalConfig *live, QGlobalConfig *copy);
    QGlobalConfig *m_setupCopy = nullptr;
    QPointer<OvSetupDlg> m_setupDlg;
    mutable QMutex m_setupMutex;
};

} // namespace ORVALITEV2
