// The actions of a view's menus: microphone and audio, snapshot, emergency
// recording, rotation and its menu, digital zoom and its menu, aspect
// ratio, the device's web page, the analytics overlays, disconnecting and
// leaving full screen. Each panel composes its own view menu from these
// actions; the live panel, the quick view and the decoder tab own one each
// and answer through ViewMenuHost which view, device and session an action
// works on.
#pragma once

#include <devices/deviceinfo.h>

#include <QObject>
#include <QPoint>

#include <array>

class CDizezarUda;
class QAction;
class QDizezarUdaWindow;
class QMouseEvent;
class QVkMenu;
class CPDIManage;

class QGlobalConfig;

namespace ORVALITEV2 {

class DispPanel;

// What the actions ask of the panel that owns them.
class ViewMenuHost
{
public:
    // The view the actions work on; -1 without one.
    virtual int viewMenuView() const = 0;
    // The record of a bound view's device; empty for a free view or a key
    // the hub no longer knows.
    virtual TySpDeviceInfo viewMenuDevice(int view) const = 0;
    // The session that streams the device; null without one.
    virtual CPDIManage *viewMenuSession(const TySpDeviceInfo &device) const = 0;
    // The port of the device's web page.
    virtual int webPagePort(const TySpDeviceInfo &device) const = 0;

protected:
    ~ViewMenuHost() = default;
};

class ViewMenuController : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMenuMinWidth = 185;
    static constexpr int kRotationEntries = 6;

    // Menus and actions are the panel's children.
    ViewMenuController(DispPanel *panel, ViewMenuHost *host);

    // The menus and actions; a second run makes nothing.
    void createActions();
    // The surface's snapshot, audio, digital zoom and rotation requests
    // reach these slots (the microphone is the caller's: playback has none).
    void followSurface(QDizezarUdaWindow *surface);
    // Pops menu up where the mouse event was (the cursor without one).
    void popup(QVkMenu *menu, QMouseEvent *event);
    // A user is logged in, the screen is not locked and the surface exists.
    bool menusAllowed() const;

    // Pieces of the panels' view menus, each action checked as view has it.
    // Microphone (withMicrophone and the program's microphone on), audio
    // (the program's audio on), then snapshot for a user with the right.
    void addSoundAndSnapshot(QVkMenu *menu, QGlobalConfig *config, CDizezarUda *surface, int view,
                             bool withMicrophone) const;
    // The analytics overlays' submenu.
    void addOverlayMenu(QVkMenu *menu, CDizezarUda *surface, int view) const;
    // Aspect ratio, which a rotated view does not offer.
    void addAspectRatio(QVkMenu *menu, bool on, bool rotated) const;
    // Disconnect, then leaving full screen where the controls are hidden.
    void addDisconnect(QVkMenu *menu, bool controlsHidden) const;

    QAction *microphoneAction() const { return m_actMicrophone; }
    QAction *audioAction() const { return m_actAudio; }
    QAction *snapshotAction() const { return m_actSnapshot; }
    QAction *eRecordAction() const { return m_actERecord; }
    QAction *ruleOverlayAction() const { return m_actRuleOverlay; }
    QAction *objectOverlayAction() const { return m_actObjectOverlay; }
    QAction *rotationAction() const { return m_actRotation; }
    QAction *digitalZoomAction() const { return m_actDigitalZoom; }
    QAction *aspectRatioAction() const { return m_actAspectRatio; }
    QAction *webPageAction() const { return m_actOpenWebPage; }
    QAction *disconnectAction() const { return m_actDisconnect; }
    QAction *closeFullscreenAction() const { return m_actCloseFullscreen; }
    QVkMenu *vcaMenu() const { return m_vcaMenu; }
    QVkMenu *rotationMenu() const { return m_rotationMenu; }
    QVkMenu *digitalZoomMenu() const { return m_digitalZoomMenu; }
    // The snapshot save dialog is open.
    bool isSaveDialogOpen() const { return m_saveDialogOpen; }
    // Where the last menu popped up, in global coordinates.
    QPoint lastMenuPosition() const { return m_lastMenuPos; }

public slots:
    void slotActMicrophone();
    void slotActAudio();
    void slotActSnapShot();
    void slotActEmergencyRecord();
    void slotEmergencyRecord(int view);
    void slotERecordTimer();
    void slotActRotation();
    void slotActRotClock0();
    void slotActRotClock90();
    void slotActRotClock180();
    void slotActRotCounterClock90();
    void slotActRotCounterClock180();
    void slotActRotExit();
    void slotRotContextMenu(QMouseEvent *event);
    // Keeps the view's rotation in its device's record.
    void slotExitRotation(int view, float angle);
    void slotActDigitalZoom();
    void slotActDZoomExit();
    void slotDigitalZoomContextMenu(QMouseEvent *event);
    void slotActAspectRatio();
    void slotActOpenWebPage();
    void slotActDisconnect();
    void slotActCloseFullscreen();
    void slotShowVARuleOverlay(bool checked);
    void slotShowVAObjectOverlay(bool checked);

private:
    // The selected view's device; empty for a free view or a key the hub
    // no longer knows.
    TySpDeviceInfo selectedDevice(int *view) const;
    void rotateSelected(float angle);
    // The logged-in user may, now, use right on the device of view.
    bool mayUse(quint64 right, int view) const;

    DispPanel *m_panel;
    ViewMenuHost *m_host;
    bool m_saveDialogOpen = false;
    QPoint m_lastMenuPos;

    QVkMenu *m_vcaMenu = nullptr;
    QVkMenu *m_digitalZoomMenu = nullptr;
    QVkMenu *m_rotationMenu = nullptr;
    QAction *m_actMicrophone = nullptr;
    QAction *m_actAudio = nullptr;
    QAction *m_actSnapshot = nullptr;
    QAction *m_actERecord = nullptr;
    QAction *m_actRuleOverlay = nullptr;
    QAction *m_actObjectOverlay = nullptr;
    QAction *m_actRotation = nullptr;
    QAction *m_actDigitalZoom = nullptr;
    QAction *m_actAspectRatio = nullptr;
    QAction *m_actOpenWebPage = nullptr;
    QAction *m_actDisconnect = nullptr;
    QAction *m_actCloseFullscreen = nullptr;
    std::array<QAction *, kRotationEntries> m_rotationActions{};
    QAction *m_actDZoomExit = nullptr;
};

} // namespace ORVALITEV2
