// The base of every page of a main panel's tab widget. It owns one display
// surface of 64 views, keeps the panel's kind, name and tab index, which
// device each view shows, and the virtual operations through which the main
// window, the main panel and the tab widget drive any panel.
#pragma once

#include <config/favoriteseams.h>
#include <session/displaypanel.h>

#include <QMutex>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class CDizezarUda;
class MainFrame_callback;
class QGlobalConfig;

namespace UI {
class CSkinHolder;
}

namespace ORVALITEV2 {

class MainPanel;

// Which device a view shows: the device's run-time key, empty when free.
struct VIEW_BINDING {
    QString deviceKey;
    qint32 view = 0;
};

class DispPanel : public QWidget, public IDisplayPanel, public IFavoriteDisplayPanel
{
    Q_OBJECT

public:
    static constexpr int kViewCount = 64;
    static constexpr int kDefaultLayout = 10003;

    // skinContext: the main panel's container; frameCallback: the owning
    // main panel; tabIndex: the tab widget's page count at creation.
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
    void setCurrentPage(int page) override;
    qint64 selectedChannel() const override;
    void setSelectedChannel(qint64 view) override;
    QString eventSpotChannels() const override { return m_eventSpotChannels; }
    void setEventSpotChannels(const QString &views) override { m_eventSpotChannels = views; }
    bool isDoubleClicked() const override { return m_doubleClicked; }
    void setDoubleClicked(bool on) override { m_doubleClicked = on; }
    QList<FAVORITE_VIDEO> occupiedViews() const override;
    QList<FAVORITE_MAP> openMapWindows() const override { return {}; }
    void runWhenBuilt(const std::function<void()> &fill) override;

    // The virtual interface every panel kind fills in.
    virtual void hideActions() {}
    virtual void showActions() {}
    virtual void setViewCaption(int view, const QString &text);
    virtual QString getPanelName() const { return m_panelName; }
    virtual void setPanelName(const QString &name) { m_panelName = name; }
    virtual void setControlsHidden(bool hidden) { m_controlsHidden = hidden; }
    virtual int getCurrentPage() const;
    virtual void setLayoutButtonEnabled(bool) {}
    virtual void setMicMute(bool) {}
    virtual void setAudioMute(bool) {}
    virtual void disconnectView(int view);
    virtual void setEmergencyRecordState(const QString &, bool) {}
    virtual void disconnectTreeSignals() {}
    virtual void connectTreeSignals() {}
    int getPanelKind() const override { return m_panelKind; }
    void setPanelKind(int kind) { m_panelKind = kind; }

    bool areControlsHidden() const { return m_controlsHidden; }
    int tabIndex() const { return m_tabIndex; }
    void setTabIndex(int index) { m_tabIndex = index; }
    QWidget *closeButton() const { return m_closeButton; }
    void setCloseButton(QWidget *button) { m_closeButton = button; }
    MainFrame_callback *frameCallback() const { return m_frameCallback; }
    void setFrameCallback(MainFrame_callback *callback) { m_frameCallback = callback; }
    // Under the panel's own lock: drops the wiring to the old main panel's
    // side-panel trees, stores the new one and wires it again.
    void setMainPanel(MainPanel *panel);
    MainPanel *getMainPanel() const;
    // The tab bar that carries the custom-layout buttons while this panel
    // edits a layout.
    QWidget *layoutTabBar() const { return m_layoutTabBar; }
    void setLayoutTabBar(QWidget *tabBar) { m_layoutTabBar = tabBar; }

    QString getViewDeviceKey(int view) const;
    QWidget *surfaceContainer() const { return m_surfaceContainer; }
    UI::CSkinHolder *skinContext() const { return m_skinContext; }
    QGlobalConfig *hub() const { return m_hub; }

signals:
    void signalChangeSelectChannel(int ch);

public slots:
    void slotActMerge();
    void slotActUnmerge();
    void slotActSaveLayout();
    void slotActCancelLayout();
    void closeWindow() { close(); }

protected:
    // Builds the surface window and its container; live: the surface shows
    // live video.
    void initUI(bool live);

private:
    QGlobalConfig *m_hub;
    UI::CSkinHolder *m_skinContext;
    MainFrame_callback *m_frameCallback;
    MainPanel *m_mainPanel = nullptr;
    mutable QMutex m_mainPanelMutex;
    CDizezarUda *m_surface = nullptr;
    QWidget *m_surfaceContainer = nullptr;
    QPointer<QWidget> m_closeButton;
    QPointer<QWidget> m_layoutTabBar;
    std::array<VIEW_BINDING, kViewCount> m_bindings;
    QString m_panelName;
    QString m_eventSpotChannels;
    int m_panelKind = -1;
    int m_tabIndex;
    int m_layoutCode = kDefaultLayout;
    bool m_controlsHidden = false;
    bool m_doubleClicked = false;
};

} // namespace ORVALITEV2
