// The setup window: a frameless modal window titled "Setup" that works on a
// working copy of the configuration, never on the running one. Its tabs
// record what they changed in the copy's change word; closing it tells the
// main panel, which applies the copy and deletes the window.
#pragma once

#include <setup/framework/setupuxcallback.h>

#include <QColor>
#include <QDialog>
#include <QPen>
#include <QRect>

class OvContainer;
class QBackupDlg;
class QColorMessageBox;
class QDeviceDlg;
class QEventDlg;
class QGlobalConfig;
class QIvoraButton;
class QKeyEvent;
class QSetupTab;
class QUserDlg;
struct SetupContext;

namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class Titlebar;
}

class OvSetupDlg : public QDialog, public SetupUxCallback
{
    Q_OBJECT

public:
    enum WindowMode : quint8 { ModeNormal = 0, ModeMinimized = 1, ModeMaximized = 2, ModeFullScreen = 3 };
    // Bits of the change word.
    enum ChangeFlag { ChangedDevices = 1, ChangedUsers = 2, ChangedEvents = 4 };

    OvSetupDlg(QWidget *parent, Qt::WindowFlags flags, OvContainer *container,
               QGlobalConfig *config);
    // Leaves the setup context without this window and its copy.
    ~OvSetupDlg() override;

    void setWindowActive(bool active) override;
    // 1 when there was nothing to do or the changes were discarded.
    int applyChangedConfig(bool saving);

    QGlobalConfig *config() const { return m_config; }
    OvContainer *container() const { return m_container; }
    QIvoraButton *saveButton() const { return m_buttons[0]; }
    QIvoraButton *closeButton() const { return m_buttons[1]; }
    UI::Titlebar *titleBar() const { return m_titleBar; }
    QSetupTab *tabWidget() const { return m_tabWidget; }
    QDeviceDlg *deviceTab() const { return m_deviceTab; }
    QUserDlg *userTab() const { return m_userTab; }
    QEventDlg *eventTab() const { return m_eventTab; }
    QBackupDlg *backupTab() const { return m_backupTab; }
    quint8 windowMode() const { return m_windowMode; }
    QRect savedNormalGeometry() const { return m_normalGeometry; }
    QRect savedMaximizedGeometry() const { return m_maximizedGeometry; }

signals:
    void signalClose();

public slots:
    void moveWindow(QPoint pt);
    void closeWindow();
    void slotSaveConfig();
    void slotCurrentTabChanged(int index);
    void setWindowMode(int flag);
    void setMaxMode(bool isReset);

protected:
    // Escape must not close the window behind the main panel's back; Return
    // and Enter do nothing.
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Null when the box cannot be made; the caller then goes on without it.
    virtual QColorMessageBox *makeMessageBox(int kind, const QString &text, int buttonSet);

private:
    void initUI();
    bool initTitleBar();
    bool initTabWidget();
    void loadSkinColors();
    void initTabs();
    QRect availableGeometry() const;

    OvContainer *m_container;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    UI::Titlebar *m_titleBar = nullptr;
    QIvoraButton *m_buttons[2] = {};
    QGlobalConfig *m_config;
    QColor m_backgroundColor;
    QColor m_activeColor;
    QColor m_inactiveColor;
    quint8 m_windowMode = ModeNormal;
    QPen m_borderPen;
    QSetupTab *m_tabWidget = nullptr;
    QDeviceDlg *m_deviceTab = nullptr;
    QUserDlg *m_userTab = nullptr;
    QEventDlg *m_eventTab = nullptr;
    QBackupDlg *m_backupTab = nullptr;
    quint8 m_modeBeforeMinimize = ModeNormal;
    QRect m_normalGeometry;
    QRect m_maximizedGeometry;
    SetupContext *m_context;
};
