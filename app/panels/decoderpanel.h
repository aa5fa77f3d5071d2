// The hardware decoder tab: its views show the channels (monitors) of
// decoders, and its menus send division, audio-output, alarm-output,
// file-playback and channel-assignment commands to the decoder.
#pragma once

#include "decoderbinding.h"
#include "decodercommands.h"
#include "disppanel.h"

#include <session/searchcallback.h>

#include <QPoint>
#include <QPointer>
#include <QTabBar>
#include <QVector>

#include <array>
#include <functional>

class QAction;
class QDialog;
class QHBoxLayout;
class QIvoraButton;
class QIvoraPageNavi;
class QMouseEvent;
class QSignalMapper;
class QTimer;
class QVBoxLayout;
class QVkMenu;

namespace UI {
class PixmapWidget;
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

class DecoderPanel : public DispPanel, public PDISearchMessageCallback
{
    Q_OBJECT

public:
    // Strip entries by id.
    enum StripButton {
        kMicVolume = 0,
        kAudioVolume = 1,
        kSnapshot = 2,
        kEventSpot = 3,
        kLayout = 4,
        kFullscreen = 5,
        kDisconnectAll = 6,
        kStripButtons = 7,
    };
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
    UI::PixmapWidget *controlStrip() const { return m_strip; }
    QIvoraButton *stripButton(int id) const;
    QIvoraPageNavi *pageNavigator() const { return m_pageNavi; }
    QVkMenu *layoutSettingMenu() const { return m_layoutSetting; }
    QVkMenu *layoutSizeMenu(int index) const;
    QAction *audioOutputAction(int i) const;
    QAction *alarmOutputAction(int i) const;
    QAction *loadFileAction(int i) const;
    QTimer *sequenceTimer() const { return m_sequenceTimer; }
    QVkMenu *viewMenu() const { return m_viewMenu; }
    // Where the last menu popped up, in global coordinates.
    QPoint lastMenuPosition() const { return m_lastMenuPos; }

signals:
    void clicked(int flag);
    void signalNeedConnectDevices(QList<TySpDeviceGroupInfo> lstGroupInfo, QList<TySpDeviceInfo> lstDeviceInfo,
                                  int nChannel);
    void signalNeedDisconnectDevices(QList<TySpDeviceGroupInfo> lstGroupInfo, QList<TySpDeviceInfo> lstDeviceInfo,
                                     int nChannel);
    void signalChangeLiveClose();

public slots:
    // Connects decoder channels from nChannel on (-1: the first free view
    // from the current page), or starts the channel assignment when the
    // devices are cameras dropped on a view.
    void slotNeedConnectDevices(QList<TySpDeviceGroupInfo> lstGroupInfo, QList<TySpDeviceInfo> lstDeviceInfo,
                                int nChannel);
    void slotDisconnect(int nChannel) { disconnectView(nChannel); }
    // The view's menu with the decoder's sub-menus, over the selected view.
    virtual void slotContextMenu(QMouseEvent *pEvent);
    void slotActDisconnect();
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

    // False without a skin (no surface and no controls then).
    bool initDecoderUI();

private:
    void createActions();
    bool createDisplayArea();
    bool createControlStrip();
    // The record of the selected view when it is a decoder's or monitor's,
    // with its session; null otherwise.
    TySpDeviceInfo commandTarget(CPDIManage **session) const;
    TySpDeviceInfo viewRecord(int view) const;
    QVector<DecoderViewOfRecord> viewsShowing(const TySpDeviceInfo &record) const;
    // Releases the view's stream and overlays; the binding stays.
    void releaseView(int view, const TySpDeviceInfo &record);
    void resetOverlays(int view);
    void sendDivision(int windows);
    int actionData() const;

    QPointer<QTabBar> m_tabBar;
    UI::PixmapWidget *m_displayArea = nullptr;
    UI::PixmapWidget *m_strip = nullptr;
    QHBoxLayout *m_stripLayout = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
    std::array<QIvoraButton *, kStripButtons> m_buttons{};
    QIvoraPageNavi *m_pageNavi = nullptr;
    QSignalMapper *m_mapper = nullptr;
    int m_stripMargin = 0;
    QTimer *m_sequenceTimer = nullptr;
    QPoint m_lastMenuPos;

    QVkMenu *m_viewMenu = nullptr;
    QVkMenu *m_layoutSetting = nullptr;
    QVkMenu *m_audioOutput = nullptr;
    QVkMenu *m_alarmOutput = nullptr;
    QVkMenu *m_loadFile = nullptr;
    std::array<QVkMenu *, kDecoderLayoutSizes> m_layoutSizes{};
    std::array<QAction *, kMenuEntries> m_audioActions{};
    std::array<QAction *, kMenuEntries> m_alarmActions{};
    std::array<QAction *, kMenuEntries> m_loadActions{};
    // The view actions of the menu.
    QAction *m_actSnapshot = nullptr;
    QAction *m_actRotation = nullptr;
    QAction *m_actDigitalZoom = nullptr;
    QAction *m_actAspectRatio = nullptr;
    QAction *m_actWebPage = nullptr;
    QAction *m_actDisconnect = nullptr;
    QAction *m_actCloseFullscreen = nullptr;
};

} // namespace ORVALITEV2
