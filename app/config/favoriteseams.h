// What the favourite manager needs of the main window and its display
// panels. The shell and the display panels implement these; the manager
// reads and rebuilds the screens only through them.
#pragma once

#include <database/records.h>
#include <devices/deviceinfo.h>

#include <QList>
#include <QRect>
#include <QString>

#include <functional>

// One display panel (a tab of a main window panel).
class IFavoriteDisplayPanel
{
public:
    virtual ~IFavoriteDisplayPanel() = default;

    virtual int getPanelKind() const = 0;
    // The panel's own layout value and its rendering surface's.
    virtual int viewLayout() const = 0;
    virtual void setViewLayout(int code) = 0;
    // Places a device, or a recorder's channels, into a view and connects it.
    virtual void connectChannel(const TySpDeviceInfo &device, int view) = 0;
    virtual qint64 currentPage() const = 0;
    virtual void setCurrentPage(int page) = 0;
    virtual qint64 selectedChannel() const = 0;
    virtual void setSelectedChannel(qint64 view) = 0;
    virtual QString eventSpotChannels() const = 0;
    virtual void setEventSpotChannels(const QString &views) = 0;
    virtual bool isDoubleClicked() const = 0;
    virtual void setDoubleClicked(bool on) = 0;
    // One record per occupied view and per open map window.
    virtual QList<FAVORITE_VIDEO> occupiedViews() const = 0;
    virtual QList<FAVORITE_MAP> openMapWindows() const = 0;
    // Runs fill once, after the panel is built.
    virtual void runWhenBuilt(const std::function<void()> &fill) = 0;
};

// One main window panel with its tabs.
class IFavoriteMainPanel
{
public:
    enum WindowMode { Normal = 0, Minimized = 1, Maximized = 2, FullScreen = 3 };

    virtual ~IFavoriteMainPanel() = default;

    virtual int panelNumber() const = 0;
    virtual QList<IFavoriteDisplayPanel *> displayPanels() const = 0;
    virtual IFavoriteDisplayPanel *currentDisplayPanel() const = 0;
    virtual void removeAllTabs() = 0;
    // A new display tab of that panel kind; null when none can be made.
    virtual IFavoriteDisplayPanel *addDisplayTab(int panelKind) = 0;
    virtual void selectTabOfKind(int panelKind) = 0;
    virtual bool isSideMenuShown() const = 0;
    virtual void setSideMenuShown(bool shown) = 0;
    // Side panel sections: devices, groups, favourites, events, maps.
    enum Section { Devices, Groups, Favorites, Events, Maps };
    virtual bool isSectionOpen(Section section) const = 0;
    virtual void setSectionOpen(Section section, bool open) = 0;
    virtual WindowMode windowMode() const = 0;
    virtual void setWindowMode(WindowMode mode) = 0;
    virtual QRect geometry() const = 0;
    virtual void setGeometryAndRaise(const QRect &rect) = 0;
};

// The main window.
class IFavoriteMainWindow
{
public:
    virtual ~IFavoriteMainWindow() = default;

    virtual void hide() = 0;
    virtual void show() = 0;
    virtual QList<IFavoriteMainPanel *> getMainPanels() const = 0;
    // Closes a panel; the others are numbered from 0 again.
    virtual void deleteMainPanel(int number) = 0;
    virtual IFavoriteMainPanel *openMainPanel() = 0;
};
