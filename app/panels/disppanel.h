// The base of every page of a main panel's tab widget. It owns one display
// surface of 64 views and keeps what every panel shares: which device each
// view shows, its event spots (EventSpots) and the editing of custom
// layouts (CustomLayoutEditor), the current layout, the layout-sequence
// state, the panel's name and kind, the side panel's disconnects and drops,
// the drops between panels, the build prelude and full screen, and the
// virtual operations through which the main window, the main panel and the
// tab widget drive any panel.
//
// Everything runs on the GUI thread; the event spots' mutex is the one a
// session thread may take (see eventspots.h).
#pragma once

#include "customlayouteditor.h"
#include "eventspots.h"
#include "layoutsequence.h"
#include "panelshell.h"

#include <common/customlayout.h>
#include <config/favoriteseams.h>
#include <devices/deviceinfo.h>
#include <media/displaypanel.h>
#include <session/deviceeventmanager.h>
#include <widgets/panelseams.h>

#include <QColor>
#include <QDateTime>
#include <QEvent>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QReadWriteLock>
#include <QRecursiveMutex>
#include <QRect>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CDizezarUda;
class LayoutWidget;
struct QDizezarUdaDrop;
class MainFrame_callback;
class QAction;
class QGlobalConfig;
class QMenu;
class QMouseEvent;
class QTabBar;
class QVBoxLayout;
class QVkMenu;

namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class CSkinHolder;
}

namespace ORVALITEV2 {

class MainPanel;

// Which device a view shows: the device's run-time key (the stream key of
// its session), empty when the view is free.
struct VIEW_BINDING {
    QString deviceKey;
    qint32 view = 0;
};

// The panels' own events. The type is registered once per process and
// shared by the whole family.
class O2Event : public QEvent
{
public:
    static constexpr int kRequestedType = 1001;
    static QEvent::Type registeredType();
    O2Event() : QEvent(registeredType()) {}
};

// A view dragged from one panel and dropped on another: the drop point (in
// global coordinates) and the dragged view's device key.
class O2VideoDropEvent : public O2Event
{
public:
    O2VideoDropEvent(qint32 x, qint32 y, const QString &deviceKey)
        : m_x(x), m_y(y), m_deviceKey(deviceKey)
    {
    }
    qint32 x() const { return m_x; }
    qint32 y() const { return m_y; }
    QString deviceKey() const { return m_deviceKey; }

private:
    qint32 m_x;
    qint32 m_y;
    QString m_deviceKey;
};

class DispPanel : public QWidget, public IDisplayPanel, public IFavoriteDisplayPanel
{
    Q_OBJECT

public:
    static constexpr int kViewCount = 64;
    static constexpr int kMaxEventSpots = EventSpots::kMaxEventSpots;
    static constexpr int kDefaultLayout = 10003;
    // The built-in "VIEW 8X8", also the code of a fresh CLayoutItem: saving
    // a custom layout from it makes a new stored layout.
    static constexpr int kNewLayoutCode = CLayoutItem::kEmptyViewLayout;
    // Fisheye filters of the four fisheye actions.
    static constexpr int kFisheyePanomorphCeiling = 0x10000000;
    static constexpr int kFisheyePanomorphWall = 0x20000000;
    static constexpr int kFisheyeQuadCeiling = 0x100000;
    static constexpr int kFisheyeQuadWall = 0x200000;
    static constexpr int kLayoutMenuMinWidth = 185;

    // skinContext: the main panel's container (its skin() is the skin);
    // frameCallback: the owning main panel; tabIndex: the tab widget's page
    // count at creation.
    DispPanel(QGlobalConfig *hub, QWidget *parent, UI::CSkinHolder *skinContext,
              MainFrame_callback *frameCallback, int tabIndex);
    ~DispPanel() override;

    // IDisplayPanel
    CDizezarUda *GetDisplay() const override { return m_surface; }
    bool IsPanelVisible() const override { return isVisible(); }
    bool isInstantPlaybackView(int, const TySpDeviceInfo &) const override { return false; }

    // IFavoriteDisplayPanel
    int viewLayout() const override { return m_layoutCode; }
    void setViewLayout(int code) override;
    void connectChannel(const TySpDeviceInfo &device, int view) override;
    qint64 currentPage() const override { return getCurrentPage(); }
    qint64 selectedChannel() const override;
    void setSelectedChannel(qint64 view) override;
    QString eventSpotChannels() const override { return m_eventSpotChannels; }
    void setEventSpotChannels(const QString &views) override { m_eventSpotChannels = views; }
    bool isDoubleClicked() const override { return m_doubleClicked; }
    void setDoubleClicked(bool on) override { m_doubleClicked = on; }
    QList<FAVORITE_VIDEO> occupiedViews() const override;
    QList<FAVORITE_MAP> openMapWindows() const override { return {}; }
    void runWhenBuilt(const std::function<void()> &fill) override;

    // The panel interface, in its order. Each panel kind fills in what it
    // has; the base's bodies are the defaults.
    // Logs the drop; a panel that takes drops binds the device to view.
    virtual void dropChannel(int view, const QString &deviceKey);
    // A layout favourite; manual false keeps a running layout sequence going.
    virtual void runFavorite(const FAVORITE_LAYOUT &layout, bool manual);
    virtual void runLayoutSequence(const FAVORITE_STRUCT &sequence);
    // The panel left or came back on screen: a running layout sequence
    // pauses or goes on; otherwise each bound view lets go of its stream or
    // opens it again.
    virtual void hideActions();
    virtual void showActions();
    // The side panel's sections that fit the panel's kind.
    virtual void updateSidePanelSections();
    virtual void setViewCaption(int view, const QString &text);
    virtual QString getPanelName() const { return m_panelName; }
    // Loads "images/<name>.<any extension>" beside the program into the
    // video-loss picture; 1 always.
    virtual int loadVideoLossLogo(const QString &name);
    // Builds the panel (each kind its own); the base does nothing.
    virtual void initUI() {}
    // Follows the logged-in user's rights; a panel whose right is gone
    // closes itself.
    virtual void applyUserRights() {}
    virtual void setPanelName(const QString &name) { m_panelName = name; }
    virtual void setControlsHidden(bool hidden) { m_controlsHidden = hidden; }
    virtual int getCurrentPage() const;
    // page: 0-based.
    void setCurrentPage(int page) override;
    // The base shows the code on its surface.
    virtual void setLayoutById(int code);
    // Opens the layout chooser, or closes it when it is showing.
    virtual void showLayoutSelector();
    virtual void setLayoutButtonEnabled(bool) {}
    virtual void setMicMute(bool) {}
    virtual void setAudioMute(bool) {}
    virtual void showDeviceEvent(const NOTIFY_DEVICE_EVENT &event) { Q_UNUSED(event); }
    virtual void disconnectView(int view);
    virtual void setEmergencyRecordState(const QString &, bool) {}
    virtual void disconnectTreeSignals() {}
    virtual void connectTreeSignals() {}
    // Connects (or disconnects) the side panel's device and group trees'
    // connect and disconnect requests to this panel's signals.
    void linkDeviceTreeSignals(bool link);
    virtual void applyStreamPreference() {}
    // A panel with instant playback closes the view's.
    virtual void closeInstantPlayback(int view) { Q_UNUSED(view); }
    int getPanelKind() const override { return m_panelKind; }
    void setPanelKind(int kind) { m_panelKind = kind; }

    // The display panels of this panel's main panel (none without one) and
    // of every main panel, through the installed shell.
    QList<DispPanel *> panelsOfMainPanel() const;
    static QList<DispPanel *> allPanels();

    // Views and devices.
    QString getViewDeviceKey(int view) const;
    // The record of the view's device; false for a free view or a key the
    // hub does not know.
    bool getDeviceInfo(int view, TySpDeviceInfo &out) const;
    // The views bound to device's key, ascending.
    QList<int> getViewsOfDevice(const TySpDeviceInfo &device) const;
    // Binds (or, with an empty key, frees) a view; false out of range.
    bool setViewDeviceKey(int view, const QString &deviceKey);

    // Owner, layout, display options.
    // Under the main-panel mutex: drops the wiring to the old main panel's
    // side-panel trees, stores the new one and wires it again.
    void setMainPanel(MainPanel *panel);
    MainPanel *getMainPanel() const;
    void setCurrentLayout(int code) { m_layoutCode = code; }
    int currentLayoutCode() const { return m_layoutCode; }
    const CLayoutItem &currentLayoutItem() const { return m_currentLayout; }
    void setCurrentLayoutItem(const CLayoutItem &item) { m_currentLayout = item; }
    // Pushes the date/time format and the overlay switches into the surface.
    void applyDisplayOptions();
    void applyBackgroundColor();
    // The surface's view under a point in global coordinates; 0 before the
    // surface's window exists.
    int viewAt(QPoint globalPoint) const;
    // True once the surface's window exists (custom layouts reach only such
    // panels).
    bool isSurfaceCreated() const;

    // The surface's view count.
    int viewCount() const { return m_count; }
    // Event spots.
    EventSpots *eventSpots() const { return m_eventSpots.get(); }

    // Layout sequence.
    LayoutSequence *layoutSequence() const { return m_sequence.get(); }

    // The editing of custom layouts on the surface.
    CustomLayoutEditor *customLayouts() const { return m_customLayouts.get(); }
    // Built menus, for the panel's own pop-up and for tests.
    QVkMenu *fisheyeMenu() const { return m_fisheyeMenu; }
    QWidget *layoutChooser() const { return m_layoutChooser; }

    bool areControlsHidden() const { return m_controlsHidden; }
    int tabIndex() const { return m_tabIndex; }
    void setTabIndex(int index) { m_tabIndex = index; }
    QWidget *closeButton() const { return m_closeButton; }
    void setCloseButton(QWidget *button) { m_closeButton = button; }
    MainFrame_callback *frameCallback() const { return m_frameCallback; }
    void setFrameCallback(MainFrame_callback *callback) { m_frameCallback = callback; }
    QWidget *surfaceContainer() const { return m_surfaceContainer; }
    // The screen's picture of the surface's container, taken from the
    // screen that shows it, which need not be the primary one.
    QPixmap containerPicture() const;
    UI::CSkinHolder *skinContext() const { return m_skinContext; }
    GUI_SKIN::CSkinEntry *skin() const { return m_skin; }
    QGlobalConfig *hub() const { return m_hub; }
    const QPixmap &videoLossPicture() const { return m_videoLossPicture; }
    QColor backgroundColor() const { return m_backgroundColor; }
    LayoutWidget *layoutSource() const { return m_layoutSource; }
    QWidget *viewArea() const { return m_viewArea; }

signals:
    void signalNeedConnectDevices(QList<TySpDeviceGroupInfo> lstGroupInfo, QList<TySpDeviceInfo> lstDeviceInfo,
                                  int nChannel);
    void signalNeedDisconnectDevices(QList<TySpDeviceGroupInfo> lstGroupInfo,
                                     QList<TySpDeviceInfo> lstDeviceInfo, int nChannel);
    void signalChangeSelectChannel(int ch);
    void signalReCreateAudioDevice(int ch, int sample_rate);
    void signalVideoDrag(QPoint point);

public slots:
    // The side panel's disconnect: every view of the devices (a recorder's
    // channels) lets go, in the current display panel only.
    void slotNeedDisconnectDevices(QList<TySpDeviceGroupInfo> groups, QList<TySpDeviceInfo> devices, int view);
    // A drop from the side panel on view; asks for the devices it carries
    // to be connected from there.
    void slotDropEvent(const QDizezarUdaDrop &drop, QObject *source, int view);
    // The panel's full-screen buttons.
    void slotFullScreen();
    void slotCloseFullScreen();
    void slotPreferenceChange();
    virtual void slotFisheyePanomorphCeiling(bool check);
    virtual void slotFisheyePanomorphWall(bool check);
    virtual void slotFisheyeQuadCeiling(bool check);
    virtual void slotFisheyeQuadWall(bool check);
    void closeWindow() { close(); }
    // The layout chooser's choice and its Esc key; each panel kind its own.
    virtual void slotChangeLayout(CLayoutItem *pLayoutItem);
    virtual void slotSelectLayoutEscPress();

protected:
    // Builds the surface window and its container in the panel; live: the
    // surface shows live video. Wires the surface's drop slots to the
    // panel's drag and drop signals and the custom-layout menu signal.
    void initUI(bool live);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;
    // The spots' countdown; a subclass with timers of its own passes the
    // ids it does not know on to this.
    void timerEvent(QTimerEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    // For the subclasses' initUI. What every panel's build starts with: it
    // takes drops and filters its own events, and with the main panel's
    // skin paints its background; the skin, or null without one. With
    // column, the panel also grows both ways and gets a vertical layout
    // without margins or spacing, returned there.
    GUI_SKIN::CSkinEntry *beginBuild(QVBoxLayout **column = nullptr);
    // The tab widget's current page is this panel.
    virtual bool isCurrentDisplayPanel() const;
    // What hideActions and showActions do to one bound view.
    virtual void releaseHiddenView(int view) { Q_UNUSED(view); }
    virtual void reopenView(int view) { Q_UNUSED(view); }
    // The marks of a released view back to a free view's, and its instant
    // playback closed; keepVideoLoss leaves the video-loss drawing.
    void resetViewMarks(int view, bool keepVideoLoss = false);
    void setSkin(GUI_SKIN::CSkinEntry *skin) { m_skin = skin; }
    void setLayoutSource(LayoutWidget *source) { m_layoutSource = source; }
    void setViewArea(QWidget *area) { m_viewArea = area; }
    // The surface's view count, set before initUI: 1 to kViewCount.
    void setViewCount(int count) { m_count = count < 1 ? 1 : count > kViewCount ? kViewCount : count; }
    // The four checkable fisheye actions in their menu; made on first use.
    void createFisheyeActions();
    QAction *fisheyeAction(int which) const { return m_fisheyeActions[size_t(which)]; }


private:
    void applyFisheye(int filter, int checkedAction);

    MainFrame_callback *m_frameCallback;
    MainPanel *m_mainPanel = nullptr;
    UI::CSkinHolder *m_skinContext;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    QPixmap m_videoLossPicture;
    CDizezarUda *m_surface = nullptr;
    LayoutWidget *m_layoutSource = nullptr;
    QWidget *m_surfaceContainer = nullptr;
    std::array<VIEW_BINDING, kViewCount> m_bindings;
    qint32 m_count = kViewCount;
    qint32 m_tabIndex;
    qint32 m_layoutCode = kDefaultLayout;
    CLayoutItem m_currentLayout;
    QPointer<QWidget> m_layoutChooser;
    std::unique_ptr<CustomLayoutEditor> m_customLayouts;
    QVkMenu *m_fisheyeMenu = nullptr;
    std::array<QAction *, 4> m_fisheyeActions{};
    QWidget *m_viewArea = nullptr;
    QGlobalConfig *m_hub;
    std::unique_ptr<EventSpots> m_eventSpots;
    std::unique_ptr<LayoutSequence> m_sequence;
    QColor m_backgroundColor;
    QRect m_paintRect;
    double m_opacity = 1.0;
    QString m_panelName;
    qint32 m_panelKind = -1;
    // Recursive: the rewiring may ask for the main panel it is wiring to.
    mutable QRecursiveMutex m_mainPanelMutex;

    QPointer<QWidget> m_closeButton;
    QString m_eventSpotChannels;
    bool m_controlsHidden = false;
    bool m_doubleClicked = false;
};

} // namespace ORVALITEV2
