// One cell of the map tab's grid: a map window with its title bar (the map's
// name, the edit switch, close), the map view, the side panel (event dock
// over properties dock) and the bottom bar (item-group filter, colour and
// name switches, side and view/edit toggles). The window owns the commander
// every part is built with; it shows and hides its parts from the
// commander's modes and reports full screen, snapshot and close to the map
// tab with its cell index.
#pragma once

#include "mapmetatypes.h"

#include <config/deviceevent.h>
#include <database/records.h>
#include <widgets/pixmapwidget.h>

#include <QWidget>

class EventDockWidget;
class QGlobalConfig;
class MapBottomControl;
class MapCommander;
class MapGraphicsView;
class MapSidePanel;
class MapWidgetTitle;
class PropertiesDockWidget;
class QHBoxLayout;
class QIvoraButton;
class QIvoraCheckBox;
class QIvoraCombobox;
class QIvoraLabel;
class QSpacerItem;
class QVBoxLayout;
namespace GUI_SKIN {
class CSkinEntry;
}

// Shows the map's name and switches between view and edit through the commander. The text comes
// from outside, by way of titleLabel().
class MapWidgetTitle : public QWidget
{
    Q_OBJECT

public:
    // The commander may be null, and the edit switch then does nothing. The title is just the
    // first text of the label.
    MapWidgetTitle(QString title, MapCommander *commander, QWidget *parent);

    QIvoraLabel *titleLabel() const { return m_titleLabel; }
    // Null if the factory made no button, as the constructor allows for.
    QIvoraButton *editSwitch() const { return m_editSwitch; }
    QIvoraButton *closeButton() const { return m_closeButton; }
    bool isEditState() const { return m_editState; }

signals:
    void sigClose();
    void sigNormal();
    void sigMinimized();
    void sigMaximized();
    void sigRestore();

public slots:
    void sltAssignedMap(tySpMap);
    void sltClearMap();
    void sltAccessModeChange(eMapAccessMode eMode);
    void sltClickedEditSwitch();
    void sltClickedClose();
    void sltClickedMaxAndRestore();
    void sltClickedMin();

private:
    // Call after each write to m_editState.
    void updateEditImages();

    QWidget *m_owner;
    QIvoraLabel *m_titleLabel = nullptr;
    QIvoraLabel *m_modeLabel = nullptr;
    QIvoraButton *m_editSwitch = nullptr;
    // This bar's copy of the commander's mode, true for anything but view. It can trail the
    // commander until the queued signal arrives.
    bool m_editState = false;
    QIvoraButton *m_closeButton = nullptr;
    QIvoraButton *m_maxRestoreButton = nullptr;  // never made
    bool m_normalState = true;
    // Not owned, and has to outlive this bar.
    MapCommander *m_commander;
};

// Turns its controls into commander settings and follows the commander's signals in return. The
// two toggles read differently: a selected side toggle means the panel is hidden, a selected
// access toggle means edit mode. Controls come from a factory and are tested for null before use.
class MapBottomControl : public UI::PixmapWidget
{
    Q_OBJECT

public:
    MapBottomControl(MapCommander *commander, QWidget *parent);

    QIvoraCombobox *groupCombo() const { return m_groupCombo; }
    QIvoraCheckBox *groupColorBox() const { return m_showGroupColor; }
    QIvoraCheckBox *deviceNameBox() const { return m_showDeviceName; }
    QIvoraButton *sideToggle() const { return m_sideToggle; }
    QIvoraButton *accessModeToggle() const { return m_accessModeToggle; }
    // Set by sltAssignedMap() and empty again after sltClearMap().
    QString currentMapKey() const { return m_mapKey; }

signals:
    void sigClickedSnapShop();

public slots:
    void sltShowGroupColor(bool bShow);
    void sltShowDeviceName(bool bShow);
    void sltShowSideToggle();
    // The commander's news of the map and its item groups.
    void sltAssignedMap(tySpMap spMap);
    void sltClearMap();
    void sltAccessModeChange(eMapAccessMode eMode);
    void sltCreateMapItemGroup(tySpMapItemGroup spMapItemGroup);
    void sltChangeMapItemGroup(tySpMapItemGroup spMapItemGroup);
    void sltDeleteMapItemGroup(tySpMapItemGroup spMapItemGroup);

private slots:
    // These slots take the user's changes to the commander. sltShowSideChange() works the other
    // way and only sets the button.
    void sltClickedSideToggle(bool bSelected);
    void sltClickedAccessModeToggle(bool bSelected);
    void sltcbShowGroup();
    void sltShowGroupColorChange(bool bSelected);
    void sltShowDeviceNameChange(bool bSelected);
    void sltShowSideChange(bool bShow);

private:
    // Takes an eMapAccessMode value. It can be repeated freely, since it removes the old row first
    // and keeps the bar's own visibility.
    void arrange(int mode);
    // "All", then the groups of the map found in the hub.
    void addGroupEntries(const tySpMap &map);
    // Serves both a changed and a deleted group, and falls back to "All" when the chosen one no
    // longer has a row.
    void refillKeepingSelection(const tySpMapItemGroup &group);

    // Borrowed from the window; null is allowed and leaves the controls without effect.
    MapCommander *m_commander;
    QIvoraCombobox *m_groupCombo = nullptr;
    QIvoraCheckBox *m_showGroupColor = nullptr;
    QIvoraCheckBox *m_showDeviceName = nullptr;
    QIvoraButton *m_sideToggle = nullptr;
    QIvoraButton *m_accessModeToggle = nullptr;
    QHBoxLayout *m_layout = nullptr;
    // Owned by the layout while it is in the row. arrange() must not delete it, as it goes back in
    // on the same call.
    QSpacerItem *m_spacer = nullptr;
    QString m_mapKey;
};

// Decides which of its two docks show in each access mode. Whether the panel itself shows is up to
// the window, in sltShowSideChange().
class MapSidePanel : public UI::PixmapWidget
{
    Q_OBJECT

public:
    MapSidePanel(MapCommander *commander, QWidget *parent);

    EventDockWidget *eventDock() const { return m_eventDock; }
    PropertiesDockWidget *propertiesDock() const { return m_propertiesDock; }

public slots:
    // Both setters assume the docks exist, as the constructor makes them unconditionally.
    void sltSetVisibleProperties(bool bShow);
    void sltSetVisibleEvent(bool bShow);

private slots:
    void sltAccessModeChange(eMapAccessMode eMode);
    void sltSelectMapItem(tySpMapItem);
    void sltDeleteMapItem(tySpMapItem);

private:
    MapCommander *m_commander;
    EventDockWidget *m_eventDock = nullptr;
    PropertiesDockWidget *m_propertiesDock = nullptr;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    bool m_propertiesVisible = true;
    bool m_eventVisible = true;
};

// Wires the parts together, so the view and the bottom bar need not know of each other: a request
// from one reaches the other through connections made in the constructor.
class MapWidget : public QWidget
{
    Q_OBJECT

public:
    // hub: where the window's maps, devices and rights come from.
    explicit MapWidget(QGlobalConfig *hub, QWidget *parent = nullptr);
    // The pointers handed out by the getters below, the commander's included, end with the window.
    ~MapWidget() override;

    // The owner sets this before it relies on the signals below, which carry -1 until then.
    void setIndex(int index) { m_index = index; }
    int getIndex() const { return m_index; }
    MapCommander *getMapCommander() const { return m_commander; }

    MapWidgetTitle *titleBar() const { return m_title; }
    MapGraphicsView *mapView() const { return m_view; }
    MapSidePanel *sidePanel() const { return m_sidePanel; }
    MapBottomControl *bottomBar() const { return m_bottom; }

signals:
    // Comes from the window's close event. The title bar's close button does not raise it, as that
    // only clears the map.
    void sigClose(int index);
    void sigFullView(int index);
    void sigCloseFullView(int index);
    void sigSnapShot(int index);
    void sigNeedRepaint();

public slots:
    // nCurChannel is not read, so the window takes the mode whichever cell is current.
    void sltMapViewModeChange(int nCurChannel, int eViewMode);
    void sltFullModeChange(bool bFullMode);
    void sltFullScreen();
    void sltCloseFullScreen();
    void sltSnapShot();
    void sltTitleEvent(QEvent *event);
    void sltTitleClose();
    void sltNormal();
    void sltRestore();
    void sltMinimized();
    void sltMaximized();
    void sltAssignedMap(tySpMap spMap);
    void sltClearMap();
    void sltViewModeChange(eMapViewMode eMode);
    void sltEventOccur(QString sKey, VKDEVICE_EVENT_INFO_T evt);
    void sltChangeLoginStatus(bool bLogin);
    void sltShowSideChange(bool bShow);
    void sltShowBottomChange(bool bShow);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setTitles(const QString &text);

    MapWidgetTitle *m_title = nullptr;
    QVBoxLayout *m_mainLayout = nullptr;
    // Holds the view and the side panel side by side and is their Qt parent, so they are deleted
    // with it.
    QWidget *m_centre = nullptr;
    MapBottomControl *m_bottom = nullptr;
    MapGraphicsView *m_view = nullptr;
    MapSidePanel *m_sidePanel = nullptr;
    MapCommander *m_commander = nullptr;
    int m_index = -1;
};
