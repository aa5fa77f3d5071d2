// The tab that shows live video: a grid of up to 64 views on one display
// surface above a strip of control buttons. Devices come into the views
// through their shared session (one live stream per device, whatever the
// number of views, panels and main panels that show it), and the stream a
// device is asked for suits the largest view that shows it.
#pragma once

#include "controlstrip.h"
#include "disppanel.h"
#include "instantplaybackcontroller.h"
#include "ptzcontroller.h"
#include "viewmenu.h"

#include <common/customlayout.h>
#include <session/pdimanage.h>
#include <session/searchcallback.h>

#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QReadWriteLock>

#include <array>
#include <memory>
#include <shared_mutex>

class CPBManage;
class QAction;
struct QDizezarUdaDrop;
class QHBoxLayout;
class QIvoraPageNavi;
class QKeyEvent;
class QMouseEvent;
class QSignalMapper;
class QTimer;
class QVBoxLayout;
class QVkMenu;
struct FAVORITE_LAYOUT;
struct FAVORITE_STRUCT;
struct NOTIFY_DEVICE_EVENT;

namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class PixmapWidget;
class QMicSpeakerDialog;
}

namespace ORVALITEV2 {

struct RecordInfoBlock;

class LivePanel : public DispPanel,
                  public PDISearchMessageCallback,
                  public InstantPlaybackHost,
                  public PtzHost,
                  public ViewMenuHost,
                  public ControlStripHost
{
    Q_OBJECT

public:
    // Ids of the strip's buttons (the control mapper's integers).
    enum ControlId {
        kControlMicVolume = ControlStripController::kMicVolume,
        kControlSpeakerVolume = ControlStripController::kSpeakerVolume,
        kControlSnapshot = ControlStripController::kSnapshot,
        kControlEventSpot = ControlStripController::kEventSpot,
        kControlLayout = ControlStripController::kLayout,
        kControlFullscreen = ControlStripController::kFullscreen,
        kControlDisconnectAll = ControlStripController::kDisconnectAll,
        kControlCount = 11,
    };
    // The media selector every live view opens its stream with.
    static constexpr int kLiveMediaSelector = 7;
    static constexpr int kTooltipMs = ControlStripController::kTooltipMs;
    static constexpr int kInstantPlaybackDurationMs = 3600000;

    LivePanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
              MainFrame_callback *frameCallback, int tabIndex);
    // build false: the subclass builds the panel itself.
    LivePanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
              MainFrame_callback *frameCallback, int tabIndex, bool build);
    ~LivePanel() override;

    // ---- The panel interface --------------------------------------------
    bool isInstantPlaybackView(int view, const TySpDeviceInfo &device) const override;
    void setViewCaption(int view, const QString &text) override;
    void initUI() override;
    // False when the skin is missing or the strip cannot be made.
    bool buildPanel();
    void applyUserRights() override;
    void setLayoutById(int code) override;
    void setLayoutButtonEnabled(bool on) override;
    void setMicMute(bool mute) override;
    void setAudioMute(bool mute) override;
    void setControlsHidden(bool hidden) override;
    int getCurrentPage() const override;
    void setCurrentPage(int page) override;
    void disconnectView(int view) override;
    void setEmergencyRecordState(const QString &deviceKey, bool on) override;
    void disconnectTreeSignals() override;
    void connectTreeSignals() override;
    void applyStreamPreference() override;
    void dropChannel(int view, const QString &deviceKey) override;
    void runFavorite(const FAVORITE_LAYOUT &favorite, bool manual) override;
    void runLayoutSequence(const FAVORITE_STRUCT &favorite) override;
    void showDeviceEvent(const NOTIFY_DEVICE_EVENT &event) override;
    // A favourite's filler puts a device into a view through the connect road.
    void connectChannel(const TySpDeviceInfo &device, int view) override;

    // ---- Operations the live panel adds -----------------------------------
    virtual void applyViewLayoutToStreams(int viewsPerPage);
    virtual void disconnectAllViews();
    void closeInstantPlayback(int view) override;
    // view advances past every view filled.
    virtual void connectGroup(int &view, const TySpDeviceGroupInfo &group);
    virtual bool connectChannel(int &view, const TySpDeviceInfo &device, bool manual);
    void DoPtzAction(const TySpDeviceInfo &device, int command, int parameter) override;

    // ---- Stream choice ----------------------------------------------------
    // May the device's live stream be the second stream? excludedView is a
    // view of this panel left out of the decision, or -1.
    bool useSecondStream(const TySpDeviceInfo &device, int excludedView) const;
    // Does a view shown by any live panel of any main panel show the device?
    bool isShownInAnyLivePanel(const TySpDeviceInfo &device) const;
    // The views of the built-in custom layouts that are large.
    static bool isSmallView(int layoutCode, int view);
    // live_stream 1 gives 0, 2 gives 1, anything else 2 (automatic).
    static int streamTypeOfPreference(int liveStream);

    // ---- For the tests and the other live controllers ---------------------
    // The strip below the grid and the actions of the view menus.
    ControlStripController *strip() const { return m_strip.get(); }
    ViewMenuController *viewMenu() const { return m_viewMenu.get(); }
    QVkMenu *contextMenu() const { return m_contextMenu; }
    // Every menu and action the panel makes; a second run makes nothing.
    void createActions();
    // The views bound to the device's key, ascending.
    QList<int> viewsOfDevice(const TySpDeviceInfo &device) const { return getViewsOfDevice(device); }
    // The device record of a view's binding; empty when the view is free or
    // the record is gone.
    TySpDeviceInfo viewDevice(int view) const;
    // The session of a device; null without one.
    static CPDIManage *sessionOf(const TySpDeviceInfo &device);
    // The live panels (kinds 0 to 3) of every main panel, this one included.
    QList<LivePanel *> livePanels() const;

    // ---- Search-session reports of the instant playbacks ------------------
    void onRecordRange(CPDIManage *session, QDateTime &first, QDateTime &last,
                       QDateTime &limitStart, QDateTime &limitEnd) override;
    void onRecInfo1Min(CPDIManage *session, PB_REC_INFO &info) override;
    void onADUPLogin(CPDIManage *session) override;
    bool hasChannelCount() override { return true; }
    int channelCount() override { return 1; }

signals:
    void clicked(int flag);
    void signalTimeJump(int nChannel, QDateTime dtCurTime);
    void signalUpdateRecInfo();
    void signalChangeLiveClose();
    void signalADUPLogin(CPDIManage *caller);

public slots:
    void slotNeedConnectDevices(QList<TySpDeviceGroupInfo> groups, QList<TySpDeviceInfo> devices,
                                int view);

    // View actions.
    virtual void slotContextMenu(QMouseEvent *event);
    void slotDisconnect(int view);
    void slotExchangeChannel(int first, int second);
    virtual void slotVideoDropOtherPanel(QObject *target, QPoint position, int view);
    void slotExport(int view);

    // Instant playback; the transport and the duration entries are the
    // controller's (instantPlayback()).
    void slotInstantPlayback(int view);
    virtual void slotInstPlayContextMenu(QMouseEvent *pEvent);
    virtual void slotInstantPBFisheyePanomorphCeiling(bool checked);
    virtual void slotInstantPBFisheyePanomorphWall(bool checked);
    virtual void slotInstantPBFisheyeQuadCeiling(bool checked);
    virtual void slotInstantPBFisheyeQuadWall(bool checked);

    // The fisheye drag; the PTZ slots are the controller's (ptz()).
    virtual void slotFisheyePtzStart();
    virtual void slotFisheyePtzStop();
    virtual void slotFisheyePtzMouseMove(int nChannel, int nBlock, QPointF pt);
    virtual void slotFisheyePtzZoom(int nChannel, int nBlock, int zoom);

    // Control strip, popups, pages and timers.
    void slotSelectLayoutEscPress() override;
    void slotUpdatePage(int layout, int page, bool update);
    void slotChangeLayout(CLayoutItem *item) override;
    void slotChangeSelectChannel(int view);
    void slotKeyPress(QKeyEvent *event);
    void slotKeyPressChildWidget();
    void slotChangeLoginStatus(bool loggedIn);
    void slotPreferenceChange();
    void slotChangeConfig();
    void slotEventTimer();
    void slotSeqlayoutTimer();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // What the live panel and the quick view build alike: the skin, the view
    // area with the surface's window in it, the panel's layout with the area
    // at its top, the surface on the current layout with the client's
    // background picture; false without a skin.
    bool buildViewSurface();
    // Pours a recorder's channels, or a camera or channel record, from view on.
    void pourDevice(int &view, const TySpDeviceInfo &device, bool manual);
    // The view's last picture and caption go with its binding: an unbound
    // view must not look live, nor show a camera the next user may not see.
    void blankView(int view);

private:
    void construct(bool build);
    bool buildControlStrip();
    void wireSurface();
    // Releases the stream of a bound view as disconnectView does, without
    // touching its binding or marks; false when its record or session is gone.
    bool releaseViewStream(int view, const TySpDeviceInfo &device, CPDIManage *session);
    // Opens the stream of the view's device again and attaches the view
    // (the panel came back on screen).
    void reopenView(int view) override;
    void releaseHiddenView(int view) override;
    // The second-stream choice for a device newly shown, told to its session.
    void applyStreamQuality(int view, const TySpDeviceInfo &device, CPDIManage *session);
    void showOverlayButtons(int view, const TySpDeviceInfo &device);
    bool isCurrentDisplayPanel() const override;
    int viewsPerPage() const;
    // The binding store of the base.
    void bindView(int view, const TySpDeviceInfo &device);
    void clearBinding(int view);

    UI::PixmapWidget *m_controlsStrip = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
    bool m_liveControlsHidden = true;
    UI::PixmapWidget *m_liveViewArea = nullptr;
    QColor m_background;
    bool m_built = false;

    QVkMenu *m_contextMenu = nullptr;
    QAction *m_actPtzControl = nullptr;

    // Instant playback: the engines, their sessions and timers.
    std::unique_ptr<InstantPlaybackController> m_instant;
    QTimer *m_eventTimer = nullptr;
    QTimer *m_eRecordTimer = nullptr;
    QTimer *m_sequenceTimer = nullptr;

    // ---- View actions (viewmenu.cpp) ----
public:
    // The fisheye modes of the view's live stream.
    void slotFisheyePanomorphCeiling(bool checked) override;
    void slotFisheyePanomorphWall(bool checked) override;
    void slotFisheyeQuadCeiling(bool checked) override;
    void slotFisheyeQuadWall(bool checked) override;
protected:
    // ViewMenuHost: the selected view, its device through the registered
    // sessions.
    int viewMenuView() const override;
    TySpDeviceInfo viewMenuDevice(int view) const override { return viewDevice(view); }
    CPDIManage *viewMenuSession(const TySpDeviceInfo &device) const override { return sessionOf(device); }
    int webPagePort(const TySpDeviceInfo &device) const override;
private:
    void applyLiveFisheye(int kind);
    std::unique_ptr<ViewMenuController> m_viewMenu;

    // ---- Instant playback (instantplaybackcontroller.cpp) ----
public:
    InstantPlaybackController *instantPlayback() const { return m_instant.get(); }
protected:
    // InstantPlaybackHost: the selected view with a known device starts the
    // live panel's own search session.
    int instantPlaybackStartView() const override;
    void startInstantPlayback(int view) override;
    void takeInstantSnapshot() override;

    // ---- PTZ and fisheye steering (ptzcontroller.cpp) ----
public:
    PtzController *ptz() const { return m_ptz.get(); }
private:
    std::unique_ptr<PtzController> m_ptz;

    // ---- Control strip, popups and timers (livepanel_strip.cpp) ----
public:
    // The screen picture of the video area, as the "Snapshot" strip button
    // saves it; empty when no screen shows the area.
    QPixmap videoAreaPicture() const;
protected:
    // ControlStripHost
    void stripSnapshot() override { saveVideoAreaPicture(); }
    void stripFullScreen() override;
    void stripDisconnectAll() override { disconnectAllViews(); }
    void stripPageTurned() override { applyPageToChannels(); }
    CDizezarUda *stripSurface() const override { return GetDisplay(); }
private:
    // Switches the channel of every bound view on or off for the page the
    // navigator shows, after the surface turned to it.
    void applyPageToChannels();
    void saveVideoAreaPicture();
    // The panel is a page of a main panel's tab widget.
    bool sitsInTabWidget() const;
    void leaveFullScreen();
    void showAudioControls(bool micAllowed, bool audioAllowed);
    std::unique_ptr<ControlStripController> m_strip;
};

} // namespace ORVALITEV2
