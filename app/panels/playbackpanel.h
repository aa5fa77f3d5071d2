// The tab that plays recordings: the grid of 64 views on one display
// surface above the control area, which holds the control strip (sound,
// snapshot, export status, the DST choice, the transport buttons with the
// speed slider, the step controls, the page navigator and the layout, full
// screen and disconnect-all buttons) and the playback control area with its
// timeline. The panel plays the channels of one recorder, or one camera,
// at a time through a session of its own, never the shared live one; its
// control manager keeps the time model and owns the playback engine.
//
// Everything runs on the GUI thread.
#pragma once

#include "disppanel.h"
#include "ptzcontrol.h"
#include "viewmenu.h"

#include <common/customlayout.h>

#include <QPointer>

#include <array>
#include <list>
#include <memory>

class CPDIManage;
class PlayBackCtrlWidget;
class QActionGroup;
class QSignalMapper;
class QHBoxLayout;
class QIvoraCheckBox;
class QIvoraPageNavi;
class QKeyEvent;
class QLabel;
class QSplitter;
class QTimer;
class VKTCustomSlider;
class VKTPlayBackCtrlManager;
struct QDizezarUdaDrop;

namespace UI {
class PixmapWidget;
class QMicSpeakerDialog;
class QVkLabel;
}

// One view of a favourite's playback views.
struct PLAYBACKDEVICEINFO {
    int view = 0;
    QString deviceKey;
};

namespace ORVALITEV2 {

class PlaybackPanel : public DispPanel, public ViewMenuHost
{
    Q_OBJECT

public:
    // The strip's controls by id (the button mapper's integers).
    enum ButtonId {
        kSound = 0,
        kSnapshot = 1,
        kExportStatus = 2,
        kPageNavigator = 3,
        kLayout = 4,
        kFullscreen = 5,
        kDisconnectAll = 6,
        kMoveFirst = 7,
        kFastRewind = 8,
        kPlay = 9,
        kFastForward = 10,
        kMoveLast = 11,
        kSpeedSlider = 12,
        kStepBackward = 13,
        kStepLabel = 14,
        kStepChange = 15,
        kStepForward = 16,
        kButtonCount = 17,
    };
    static constexpr int kTooltipMs = 3000;
    static constexpr int kStepCount = 7;
    // The branding whose fast speeds have names.
    static constexpr int kNamedSpeedsBrand = 7;
    // Below this width of the video area the page navigator hides.
    static constexpr int kPageNavigatorMinWidth = 777;
    static constexpr int kFirstPlaybackKind = 4;
    static constexpr int kLastPlaybackKind = 6;
    // The built-in layouts tried after a connect, smallest first.
    static constexpr std::array<int, 8> kAutoLayouts{{10000, 10001, 10002, 10003, 10004, 10005, 10006, 10007}};

    PlaybackPanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
                  MainFrame_callback *frameCallback, int tabIndex);
    ~PlaybackPanel() override;

    // The panel a view dropped on target goes to: the first display panel
    // among target and its ancestors, when it is of a playback kind.
    static DispPanel *dropTargetOf(QObject *target);

    // ---- the panel interface ----
    void initUI() override;
    // False without a skin, or when the strip cannot be made.
    bool buildPanel();
    void applyUserRights() override;
    void hideActions() override;
    void showActions() override {}
    void dropChannel(int view, const QString &deviceKey) override;
    void setViewCaption(int view, const QString &text) override;
    void setControlsHidden(bool hidden) override;
    int getCurrentPage() const override;
    void setCurrentPage(int page) override;
    void setLayoutById(int code) override;
    void setLayoutButtonEnabled(bool on) override;
    void setAudioMute(bool mute) override;
    void disconnectView(int view) override { disconnectCamera(view, false); }
    void disconnectTreeSignals() override;
    void connectTreeSignals() override;

    // ---- views ----
    // Releases one view; keepPlaying leaves the others' playback running,
    // otherwise the last view released closes it.
    void disconnectCamera(int view, bool keepPlaying = false);
    // Releases every view and closes the playback.
    void closeAllCameras();
    // The channels of the bound views on the page on screen go to the
    // session, with the view count.
    void updatePlaybackChannels(int viewCount);

    // ---- transport ----
    // The play button, the slider and the speed text follow the engine.
    void refreshSpeedControls();
    void playbackStep(bool forward);
    static QString speedText(int speed, int brand);
    // "1 Frame" ... "10 Minute"; empty outside 0..6.
    static QString stepText(int index);
    // Seconds of a timed step; 0 for the frame step and outside 0..6.
    static int stepSeconds(int index);

    void updateLayoutGeometry();

    // ---- for the tests ----
    VKTPlayBackCtrlManager *controlManager() const { return m_ctrlManager; }
    PlayBackCtrlWidget *controlWidget() const { return m_ctrlWidget; }
    QWidget *button(int id) const { return id >= 0 && id < kButtonCount ? m_buttons[size_t(id)] : nullptr; }
    VKTCustomSlider *speedSlider() const { return m_speedSlider; }
    QLabel *speedLabel() const { return m_speedLabel; }
    UI::QVkLabel *stepLabel() const { return m_stepLabel; }
    int stepIndex() const { return m_stepIndex; }
    QVkMenu *stepMenu() const { return m_stepMenu; }
    QIvoraPageNavi *pageNavigator() const { return m_pageNavi; }
    QIvoraCheckBox *dstCheck() const { return m_dstCheck; }
    UI::PixmapWidget *videoArea() const { return m_videoArea; }
    UI::PixmapWidget *controlArea() const { return m_ctrlArea; }
    QSplitter *splitter() const { return m_splitter; }
    ViewMenuController *viewMenu() const { return m_viewMenu.get(); }
    QVkMenu *contextMenu() const { return m_contextMenu; }
    UI::QMicSpeakerDialog *speakerPopup() const { return m_speakerPopup; }
    bool isFisheyeDragTicking() const;
    // The screen picture of the display container, as "Snapshot" saves it.
    QPixmap surfacePicture() const;

signals:
    void clicked(int flag);
    void showExportStatus();
    void signalChangeLiveClose();

public slots:
    void slotClickMenuButtons(int id);
    void slotNeedConnectDevice(QList<TySpDeviceGroupInfo> lstGroupInfo, QList<TySpDeviceInfo> lstDeviceInfo,
                               int nChannel);
    void slotNeedConnectDevice(std::list<PLAYBACKDEVICEINFO> lstDeviceInfo);
    void slotDropEvent(const QDizezarUdaDrop &drop, QObject *source, int nChannel);
    void slotDisconnect(int nChannel) { disconnectCamera(nChannel, false); }
    void slotExchangeChannel(int nFromChannel, int nToChannel);
    void slotVideoDropOtherPanel(QObject *target, QPoint pt, int view);
    void slotChangeSelectChannel(int ch);
    void slotClickedPrevBtn();
    void slotClickedNextBtn();
    void slotUpdateCurrentPage();
    void slotUpdatePage(int nViewLayout, int nCurPage, bool bUpdatePage);
    void slotChangeLayout(CLayoutItem *pLayoutItem) override;
    void slotSelectLayoutEscPress() override;
    void slotChangeLoginStatus(bool bLogin);
    void slotPreferenceChange();
    void slotKeyPress(QKeyEvent *pEvent);
    void slotKeyPressChildWidget();

    // Transport.
    void slotPlaybackSpeedChange();
    void slotPlaybackSpeedSliderValueChange();
    void slotPlaybackSpeedSliderMouseRelease();
    void slotPlaybackStepAct(QAction *pAct);
    void slotTimeJumpSetup();

    // View actions.
    void slotContextMenu(QMouseEvent *pEvent);
    void slotDstControlShow(bool bshow);
    void slotADUPLogin(CPDIManage *caller);
    void slotChangeSpeakerValue(int nValue);
    void slotSpeakerClickedMute();
    void slotSpeakerEscPress();
    void slotFisheyePanomorphCeiling(bool check) override;
    void slotFisheyePanomorphWall(bool check) override;
    void slotFisheyeQuadCeiling(bool check) override;
    void slotFisheyeQuadWall(bool check) override;
    void slotFisheyePtzStart();
    void slotFisheyePtzStop();
    void slotFisheyePtzMouseMove(int nChannel, int nBlock, QPointF pt);
    void slotFisheyePtzZoom(int nChannel, int nBlock, int zoom);
    void slotFisheyeCtrlTimer();

    // Sizes.
    void slotDisplayWidgetSizeChange();
    void slotPlaybackCtrlWidgetSizeChange();
    void slotSplitterMoved(int pos, int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // ViewMenuHost
    int viewMenuView() const override;
    TySpDeviceInfo viewMenuDevice(int view) const override;
    CPDIManage *viewMenuSession(const TySpDeviceInfo &) const override;
    int webPagePort(const TySpDeviceInfo &) const override { return 0; }

private:
    bool buildStrip();
    QWidget *makeButton(int id, quint32 image, const QString &tip, int type, int width, int height);
    void buildTransport(QHBoxLayout *strip);
    void createStepMenu();
    void wireSurface();
    void leaveFullView();
    // Puts a channel into a view: its key, controls, caption and stored
    // rotation.
    void placeChannel(int view, const TySpDeviceInfo &channel);
    // Releases the marks of a view on the surface and empties its key.
    void releaseView(int view, bool audioOff);
    // The session the panel plays a recorder through: the bound one for
    // the recorder already played, else a new one beside the registry's.
    std::shared_ptr<CPDIManage> sessionFor(const TySpDeviceInfo &recorder, bool newRecorder) const;
    void applyLayoutFor(int channelCount);
    void syncPageNavigator();
    void applyFisheyeFilter(unsigned int code);
    void showPlayImage(bool playing);
    void toggleSpeakerPopup();
    // The "Sound" button's pixmaps for the mute state, in place.
    void showSoundMuted(bool muted);
    void saveSurfacePicture();
    bool isCurrentTab() const;

    VKTPlayBackCtrlManager *m_ctrlManager = nullptr;
    UI::PixmapWidget *m_videoArea = nullptr;
    UI::PixmapWidget *m_ctrlStrip = nullptr;
    PlayBackCtrlWidget *m_ctrlWidget = nullptr;
    UI::PixmapWidget *m_ctrlArea = nullptr;
    QVBoxLayout *m_mainLayout = nullptr;
    QHBoxLayout *m_stripLayout = nullptr;
    QIvoraPageNavi *m_pageNavi = nullptr;
    std::array<QWidget *, kButtonCount> m_buttons{};
    QIvoraCheckBox *m_dstCheck = nullptr;
    QSignalMapper *m_buttonMapper = nullptr;
    QVkMenu *m_stepMenu = nullptr;
    QActionGroup *m_stepGroup = nullptr;
    UI::PixmapWidget *m_stepBar = nullptr;
    UI::QVkLabel *m_stepLabel = nullptr;
    int m_stepIndex = 0;
    VKTCustomSlider *m_speedSlider = nullptr;
    QLabel *m_speedLabel = nullptr;
    bool m_ignoreSpeedChange = false;
    QSplitter *m_splitter = nullptr;
    QVkMenu *m_contextMenu = nullptr;
    std::unique_ptr<ViewMenuController> m_viewMenu;
    QTimer *m_fisheyeTimer = nullptr;
    // The six-word record the decoders read; region -1 while idle.
    static FISHEYE_PTZ_CONTROL idleFisheyeControl();
    FISHEYE_PTZ_CONTROL m_fisheyeCtrl = idleFisheyeControl();
    int m_fisheyeChannel = -1;
    bool m_controlsHidden = false;
    UI::QMicSpeakerDialog *m_speakerPopup = nullptr;
    bool m_built = false;
    bool m_closing = false;
};

} // namespace ORVALITEV2
