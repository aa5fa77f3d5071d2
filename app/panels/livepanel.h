// The tab that shows live video: a grid of up to 64 views on one display
// surface above a strip of control buttons. Devices come into the views
// through their shared session (one live stream per device, whatever the
// number of views, panels and main panels that show it), and the stream a
// device is asked for suits the largest view that shows it.
#pragma once

#include "disppanel.h"
#include "instantplaybackcontroller.h"
#include "ptzcontroller.h"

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
                  public PtzHost
{
    Q_OBJECT

public:
    // Ids of the strip's buttons (the control mapper's integers).
    enum ControlId {
        kControlMicVolume = 0,
        kControlSpeakerVolume = 1,
        kControlSnapshot = 2,
        kControlEventSpot = 3,
        kControlLayout = 4,
        kControlFullscreen = 5,
        kControlDisconnectAll = 6,
        kControlCount = 11,
    };
    // The media selector every live view opens its stream with.
    static constexpr int kLiveMediaSelector = 7;
    static constexpr int kStripMarginH = 6;
    static constexpr int kButtonWidth = 36;
    static constexpr int kButtonHeight = 42;
    static constexpr int kTooltipMs = 3000;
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
    void hideActions() override;
    void showActions() override;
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

    // ---- For the tests and the other live Parts ---------------------------
    QWidget *control(int id) const;
    QIvoraPageNavi *pageNavigator() const { return m_pageNavi; }
    UI::PixmapWidget *controlsStrip() const { return m_controlsStrip; }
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
    // Process-wide mute flags shared by every live panel.
    static bool isMicMuted();
    static bool isSpeakerMuted();

    // ---- Search-session reports of the instant playbacks ------------------
    void onRecordRange(CPDIManage *session, QDateTime &first, QDateTime &last,
                       QDateTime &limitStart, QDateTime &limitEnd) override;
    void onRecInfo1Min(CPDIManage *session, PB_REC_INFO &info) override;
    void onADUPLogin(CPDIManage *session) override;
    bool hasChannelCount() override { return true; }
    int channelCount() override { return 1; }

signals:
    void clicked(int flag);
    void signalNeedConnectDevices(QList<TySpDeviceGroupInfo> lstGroupInfo,
                                  QList<TySpDeviceInfo> lstDeviceInfo, int nChannel);
    void signalNeedDisconnectDevices(QList<TySpDeviceGroupInfo> lstGroupInfo,
                                     QList<TySpDeviceInfo> lstDeviceInfo, int nChannel);
    void signalTimeJump(int nChannel, QDateTime dtCurTime);
    void signalUpdateRecInfo();
    void signalChangeLiveClose();
    void signalADUPLogin(CPDIManage *caller);

public slots:
    void slotNeedConnectDevices(QList<TySpDeviceGroupInfo> groups, QList<TySpDeviceInfo> devices,
                                int view);
    void slotNeedDisconnectDevices(QList<TySpDeviceGroupInfo> groups, QList<TySpDeviceInfo> devices,
                                   int view);
    void slotDropEvent(const QDizezarUdaDrop &drop, QObject *source, int view);

    // View actions.
    virtual void slotContextMenu(QMouseEvent *event);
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
    void slotClickMenuButtons(int id);
    void slotChangeMicValue(int volume);
    void slotChangeSpeakerValue(int volume);
    void slotMicClickedMute();
    void slotSpeakerClickedMute();
    void slotMicEscPress();
    void slotSpeakerEscPress();
    void slotSelectLayoutEscPress() override;
    void slotSelectChannelEvent(QMouseEvent *event);
    void slotSelectChViewCloseRequested();
    void slotClickedPrevBtn();
    void slotClickedNextBtn();
    void slotUpdateCurrentPage();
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

private:
    void construct(bool build);
    bool buildViewArea();
    bool buildControlStrip();
    QWidget *makeStripButton(quint32 image, int id, const QString &tooltip);
    void setButtonImage(int id, quint32 image);
    void wireSurface();
    // Releases the stream of a bound view as disconnectView does, without
    // touching its binding or marks; false when its record or session is gone.
    bool releaseViewStream(int view, const TySpDeviceInfo &device, CPDIManage *session);
    // The marks of a released view, and its instant playback closed.
    void resetViewMarks(int view);
    // Opens the stream of the view's device again and attaches the view
    // (the panel came back on screen).
    void reopenView(int view);
    // The second-stream choice for a device newly shown, told to its session.
    void applyStreamQuality(int view, const TySpDeviceInfo &device, CPDIManage *session);
    void showOverlayButtons(int view, const TySpDeviceInfo &device);
    // Pours a recorder's channels, or a camera or channel record, from view on.
    void pourDevice(int &view, const TySpDeviceInfo &device, bool manual);
    bool isCurrentDisplayPanel() const;
    int viewsPerPage() const;
    // The binding store of the base.
    void bindView(int view, const TySpDeviceInfo &device);
    void clearBinding(int view);

    UI::PixmapWidget *m_controlsStrip = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
    QHBoxLayout *m_stripLayout = nullptr;
    QIvoraPageNavi *m_pageNavi = nullptr;
    std::array<QWidget *, kControlCount> m_controls{};
    QSignalMapper *m_controlMapper = nullptr;
    bool m_liveControlsHidden = true;
    int m_stripMargin = 0;
    UI::PixmapWidget *m_liveViewArea = nullptr;
    QColor m_background;
    bool m_built = false;

    QVkMenu *m_contextMenu = nullptr;
    QVkMenu *m_fisheyeMenu = nullptr;
    QVkMenu *m_vcaMenu = nullptr;
    QVkMenu *m_digitalZoomMenu = nullptr;
    QVkMenu *m_rotationMenu = nullptr;
    QList<QAction *> m_viewActions;

    // Instant playback: the engines, their sessions and timers.
    std::unique_ptr<InstantPlaybackController> m_instant;
    UI::QMicSpeakerDialog *m_micPopup = nullptr;
    UI::QMicSpeakerDialog *m_speakerPopup = nullptr;
    QTimer *m_eventTimer = nullptr;
    QTimer *m_eRecordTimer = nullptr;
    QTimer *m_sequenceTimer = nullptr;
    bool m_saveDialogOpen = false;

    // ---- View actions (livepanel_actions.cpp) ----
public:
    // The fisheye modes of the view's live stream.
    void slotFisheyePanomorphCeiling(bool checked) override;
    void slotFisheyePanomorphWall(bool checked) override;
    void slotFisheyeQuadCeiling(bool checked) override;
    void slotFisheyeQuadWall(bool checked) override;
    QVkMenu *rotationMenu() const { return m_rotationMenu; }
    QVkMenu *digitalZoomMenu() const { return m_digitalZoomMenu; }
    bool isSaveDialogOpen() const { return m_saveDialogOpen; }
private:
    // The view menu's actions and those of the rotation and zoom menus.
    void createViewActions();
    // A user is logged in and the screen is not locked.
    bool mayOpenViewMenu() const;
    // The selected view's device; empty for a free view or a key the hub
    // no longer knows.
    TySpDeviceInfo selectedDevice(int *view = nullptr) const;
    void popupViewMenu(QVkMenu *menu, QMouseEvent *event);
    void rotateSelected(float angle);
    void applyLiveFisheye(int kind);

    QAction *m_actMicrophone = nullptr;
    QAction *m_actAudio = nullptr;
    QAction *m_actSnapshot = nullptr;
    QAction *m_actERecord = nullptr;
    QAction *m_actRuleOverlay = nullptr;
    QAction *m_actObjectOverlay = nullptr;
    QAction *m_actPtzControl = nullptr;
    QAction *m_actRotation = nullptr;
    QAction *m_actDigitalZoom = nullptr;
    QAction *m_actAspectRatio = nullptr;
    QAction *m_actOpenWebPage = nullptr;
    QAction *m_actDisconnect = nullptr;
    QAction *m_actCloseFullscreen = nullptr;
    std::array<QAction *, 6> m_rotationActions{};
    QAction *m_actDZoomExit = nullptr;

    // ---- Instant playback (instantplaybackcontroller.cpp) ----
public:
    InstantPlaybackController *instantPlayback() const { return m_instant.get(); }
    std::shared_ptr<CPBManage> instantPlaybackManager(int view) const;
    std::shared_ptr<CPBManage> createInstantPlaybackManager(int view);
    bool buildRecordMarks(int view, QMap<qint64, bool> &marks) const;
protected:
    // InstantPlaybackHost: the selected view with a known device starts the
    // live panel's own search session.
    int instantPlaybackStartView() const override;
    void startInstantPlayback(int view) override;
    void takeInstantSnapshot() override;

    // ---- PTZ and fisheye steering (ptzcontroller.cpp) ----
public:
    PtzController *ptz() const { return m_ptz.get(); }
    void computePtzDirection(const QRectF &rect, int dx, int dy, bool send);
private:
    std::unique_ptr<PtzController> m_ptz;

    // ---- Control strip, popups and timers (livepanel_strip.cpp) ----
public:
    // The volume popups while they exist; null otherwise.
    UI::QMicSpeakerDialog *micPopup() const { return m_micPopup; }
    UI::QMicSpeakerDialog *speakerPopup() const { return m_speakerPopup; }
    // The screen picture of the video area, as the "Snapshot" strip button
    // saves it; empty when no screen shows the area.
    QPixmap videoAreaPicture() const;
private:
    // Switches the channel of every bound view on or off for the page the
    // navigator shows, after the surface turned to it.
    void applyPageToChannels();
    void saveVideoAreaPicture();
    // The panel is a page of a main panel's tab widget.
    bool sitsInTabWidget() const;
    void leaveFullScreen();
    void showAudioControls(bool micAllowed, bool audioAllowed);

    // The one-view quick view works on the live panel's own state.
    friend class QuickViewDisplyaWidget;
};

} // namespace ORVALITEV2
