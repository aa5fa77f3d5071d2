// The hardware decoder tab: its views show the channels (monitors) of
// decoders, and its menus send division, audio-output, alarm-output,
// file-playback and channel-assignment commands to the decoder.
#pragma once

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
class QHBoxLayout;
class QIvoraButton;
class QIvoraPageNavi;
class QSignalMapper;
class QTimer;
class QVBoxLayout;
class QVkMenu;

namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class PixmapWidget;
}

namespace ORVALITEV2 {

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

    void setControlsHidden(bool hidden) override;
    void setLayoutButtonEnabled(bool on) override;

    // The layout-size menus for a decoder of channelCount channels.
    void buildLayoutMenus(int channelCount);
    // Assigns dropped cameras to the channels of the decoder shown in view.
    void assignChannels(int view, const QList<TySpDeviceInfo> &devices);

    // How the panel asks before an assignment and picks a file of the
    // decoder's storage (the shell's dialogs, run modally).
    std::function<bool(QWidget *parent)> confirmAssign;
    std::function<bool(QWidget *parent, int channelCount, const QList<TySpDeviceInfo> &dropped,
                       QList<TySpDeviceInfo> *sources, int *startChannel)>
        runAssignDialog;
    std::function<QString(QWidget *parent, const TySpDeviceInfo &record)> runLoadFileDialog;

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

signals:
    void clicked(int flag);
    void signalNeedConnectDevices(QList<TySpDeviceGroupInfo> lstGroupInfo, QList<TySpDeviceInfo> lstDeviceInfo,
                                  int nChannel);
    void signalNeedDisconnectDevices(QList<TySpDeviceGroupInfo> lstGroupInfo, QList<TySpDeviceInfo> lstDeviceInfo,
                                     int nChannel);
    void signalChangeLiveClose();

public slots:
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

    bool initDecoderUI();
    // Returns false when the panel closes itself for want of the Live right.
    bool applyUserRights();

private:
    void createActions();
    bool createDisplayArea();
    bool createControlStrip();
    // The record of the selected view when it is a decoder's or monitor's,
    // with its session; null otherwise.
    TySpDeviceInfo commandTarget(CPDIManage **session) const;
    TySpDeviceInfo viewRecord(int view) const;
    void sendDivision(int windows);
    int actionData() const;

    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    QPointer<QTabBar> m_tabBar;
    UI::PixmapWidget *m_displayArea = nullptr;
    UI::PixmapWidget *m_strip = nullptr;
    QHBoxLayout *m_stripLayout = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
    std::array<QIvoraButton *, kStripButtons> m_buttons{};
    QIvoraPageNavi *m_pageNavi = nullptr;
    QSignalMapper *m_mapper = nullptr;
    int m_stripMargin = 0;
    QWidget *m_container = nullptr;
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
};

} // namespace ORVALITEV2
