// The hardware decoder tab: its views show the channels (monitors) of
// decoders, and its menus send division, audio-output, alarm-output,
// file-playback and channel-assignment commands to the decoder.
#pragma once

#include "controlstrip.h"
#include "decoderbinding.h"
#include "decodercommands.h"
#include "disppanel.h"
#include "viewmenu.h"

#include <session/searchcallback.h>

#include <QPoint>
#include <QPointer>
#include <QTabBar>
#include <QVector>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QDialog;
struct QDizezarUdaDrop;
class QKeyEvent;
class QHBoxLayout;
class QIvoraButton;
class QIvoraPageNavi;
class QMouseEvent;
class QSignalMapper;
class QVBoxLayout;
class QVkMenu;

namespace UI {
class PixmapWidget;
class QMicSpeakerDialog;
}

namespace ORVALITEV2 {

// What the decoder tab needs of the shell's decoder dialogs. The shell
// links the panels, not the other way round, so the main window installs
// its side of this; without one no dialog opens and nothing is sent.
class IDecoderPanelDialogs
{
public:
    virtual ~IDecoderPanelDialogs() = default;
    // The channel assignment over the dropped devices (not run).
    virtual QDialog *createChannelAssignDialog(QWidget *parent, int channelCount,
                                               const QList<TySpDeviceInfo> &devices) = 0;
    virtual QList<TySpDeviceInfo> assignedDevices(QDialog *dialog) const = 0;
    virtual int assignStartChannel(QDialog *dialog) const = 0;
    // The file browser of the decoder's storage (not run).
    virtual QDialog *createLoadFileDialog(QWidget *parent, const TySpDeviceInfo &record) = 0;
    virtual QString loadFilePath(QDialog *dialog) const = 0;
};

IDecoderPanelDialogs *decoderPanelDialogs();
// Installs dialogs (or none); returns the ones it replaces.
IDecoderPanelDialogs *setDecoderPanelDialogs(IDecoderPanelDialogs *dialogs);

class DecoderPanel : public DispPanel,
                     public PDISearchMessageCallback,
                     public ViewMenuHost,
                     public ControlStripHost
{
    Q_OBJECT

public:
    static constexpr int kDecoderLayout = 10001;
    static constexpr int kMenuEntries = 64;

    DecoderPanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
                 MainFrame_callback *frameCallback, int tabIndex);
    ~DecoderPanel() override;

    void initUI() override;
    void applyUserRights() override;
    void setControlsHidden(bool hidden) override;
    // The page navigator's page, 0-based.
    int getCurrentPage() const override;
    void setCurrentPage(int page) override;
    void setLayoutButtonEnabled(bool on) override;
    void setLayoutById(int code) override;
    void setViewCaption(int view, const QString &text) override;
    void setMicMute(bool on) override;
    void setAudioMute(bool on) override;

    // Favourites, sequences and the tab's visibility.
    void runFavorite(const FAVORITE_LAYOUT &layout, bool manual) override;
    void runLayoutSequence(const FAVORITE_STRUCT &sequence) override;
    void showDeviceEvent(const NOTIFY_DEVICE_EVENT &event) override;
    void applyStreamPreference() override;
    void connectTreeSignals() override;
    void disconnectTreeSignals() override;
    // Re-chooses every bound view's stream for a layout of viewCount views.
    virtual void applyViewLayout(int viewCount);

    // Binds record at view *pView and moves *pView on; false when refused
    // (not a decoder's or monitor's record, or past the last view).
    virtual bool connectChannel(int *pView, const TySpDeviceInfo &record, bool stopSequence);
    void disconnectView(int view) override;
    virtual void disconnectAll();
    void dropChannel(int view, const QString &deviceKey) override;
    // True when a visible view of any decoder tab shows record.
    bool isShownInDecoderPanel(const TySpDeviceInfo &record) const;
    // True while record may use its small stream; excludedView is a view of
    // this tab being released (null: none).
    bool isMonitorSubStreamOnly(const TySpDeviceInfo &record, int *excludedView) const;

    // The layout-size menus for a decoder of channelCount channels.
    void buildLayoutMenus(int channelCount);
    // Assigns dropped cameras to the channels of the decoder shown in view.
    void assignChannels(int view, const QList<TySpDeviceInfo> &devices);

    UI::PixmapWidget *displayArea() const { return m_displayArea; }
    // The strip below the grid and the actions of the view menus.
    ControlStripController *strip() const { return m_strip.get(); }
    ViewMenuController *viewMenu() const { return m_viewActions.get(); }
    QVkMenu *layoutSettingMenu() const { return m_layoutSetting; }
    QVkMenu *audioOutputMenu() const { return m_audioOutput; }
    QVkMenu *alarmOutputMenu() const { return m_alarmOutput; }
    QVkMenu *layoutSizeMenu(int index) const;
    QAction *audioOutputAction(int i) const;
    QAction *alarmOutputAction(int i) const;
    QAction *loadFileAction(int i) const;
    PanelTimer *sequenceTimer() const { return m_sequenceTimer; }
    QVkMenu *contextMenu() const { return m_viewMenu; }

signals:
    void clicked(int flag);
    void signalChangeLiveClose();

public slots:
    // Connects decoder channels from nChannel on (-1: the first free view
    // from the current page), or starts the channel assignment when the
    // devices are cameras dropped on a view.
    void slotNeedConnectDevices(QList<TySpDeviceGroupInfo> lstGroupInfo, QList<TySpDeviceInfo> lstDeviceInfo,
                                int nChannel);
    void slotDisconnect(int nChannel) { disconnectView(nChannel); }
    void slotExchangeChannel(int nFromChannel, int nToChannel);
    void slotChangeSelectChannel(int ch);
    // Hands view's record to the panel under target.
    virtual void slotVideoDropOtherPanel(QObject *target, QPoint point, int view);

    // Pages and layouts.
    void slotChangeLayout(CLayoutItem *pLayoutItem) override;
    void slotUpdatePage(int nViewLayout, int nCurPage, bool bUpdatePage);
    void slotSeqlayoutTimer();
    void slotChangeConfig(int nFlag);
    void slotSelectChannelEvent(int);
    void slotSelectChViewCloseRequested();
    void slotSelectLayoutEscPress() override;

    // The view's menu with the decoder's sub-menus, over the selected view.
    virtual void slotContextMenu(QMouseEvent *pEvent);
    void slotKeyPress(QKeyEvent *pEvent);
    void slotKeyPressChildWidget();
    void slotPreferenceChange();
    void slotChangeLoginStatus(bool bLogin);
    void sltActLayoutSetting1x1();
    void sltActLayoutSetting2x2();
    void sltActLayoutSetting3x3();
    void sltActLayoutSetting4x4();
    void sltActLayoutSetting5x5();
    void sltActLayoutSetting6x6();
    void sltActLayoutSetting7x7();
    void sltActLayoutSetting8x8();
    void sltActAudioOutput();
    void sltActAlarmOutput();
    void sltActLoadFile();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    // False without a skin (no surface and no controls then).
    bool initDecoderUI();

    // ViewMenuHost: the selected view's monitor record and its session.
    int viewMenuView() const override { return selectedView(); }
    TySpDeviceInfo viewMenuDevice(int view) const override { return viewRecord(view); }
    CPDIManage *viewMenuSession(const TySpDeviceInfo &record) const override { return decoderSessionOf(record); }
    int webPagePort(const TySpDeviceInfo &record) const override;
    // ControlStripHost
    void stripSnapshot() override { saveDisplayPicture(); }
    void stripFullScreen() override;
    void stripDisconnectAll() override { disconnectAll(); }
    void stripPageTurned() override;
    CDizezarUda *stripSurface() const override;

private:
    void createActions();
    bool createDisplayArea();
    bool createControlStrip();
    // The record of the selected view when it is a decoder's or monitor's,
    // with its session; null otherwise.
    TySpDeviceInfo commandTarget(CPDIManage **session) const;
    TySpDeviceInfo viewRecord(int view) const;
    QVector<DecoderViewOfRecord> viewsShowing(const TySpDeviceInfo &record) const;
    // Releases the view's stream and, with resetMarks, its overlays; the
    // binding stays.
    void releaseView(int view, const TySpDeviceInfo &record, bool resetMarks = true);
    void sendDivision(int windows);
    int actionData() const;
    void wireSurface();
    // The selected view, -1 without a surface.
    int selectedView() const;
    // The display area's picture from the screen, saved through the dialog.
    void saveDisplayPicture();
    // Reopens a bound view's stream and attaches it again (tab shown).
    void reopenView(int view) override;
    void releaseHiddenView(int view) override;
    // Re-chooses every bound view's stream for a layout of viewCount views;
    // sendViewLayout also sends each session its view layout first.
    void chooseStreams(int viewCount, bool sendViewLayout);
    void requestFullScreen(bool on);

    QPointer<QTabBar> m_tabBar;
    UI::PixmapWidget *m_displayArea = nullptr;
    UI::PixmapWidget *m_stripArea = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
    std::unique_ptr<ControlStripController> m_strip;
    std::unique_ptr<ViewMenuController> m_viewActions;
    PanelTimer *m_sequenceTimer = nullptr;

    QVkMenu *m_viewMenu = nullptr;
    QVkMenu *m_layoutSetting = nullptr;
    QVkMenu *m_audioOutput = nullptr;
    QVkMenu *m_alarmOutput = nullptr;
    QVkMenu *m_loadFile = nullptr;
    std::array<QVkMenu *, kDecoderLayoutSizes> m_layoutSizes{};
    std::array<QAction *, kMenuEntries> m_audioActions{};
    std::array<QAction *, kMenuEntries> m_alarmActions{};
    std::array<QAction *, kMenuEntries> m_loadActions{};
};

} // namespace ORVALITEV2
