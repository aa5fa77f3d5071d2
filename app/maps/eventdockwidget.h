// The "Event" dock of a map window's side panel: the alerts of the cameras
// on the window's map, newest first, at most 500, each with its icon, the
// device and the time; from a row the operator opens a quick view of the
// device, live or from the event's own time.
#pragma once

#include <config/deviceevent.h>
#include <devices/deviceinfo.h>
#include <session/deviceeventmanager.h>
#include <widgets/vktableview.h>
#include <widgets/vktableviewitemmodel.h>

#include <QDockWidget>
#include <QList>
#include <QMutex>
#include <QPen>
#include <QSharedPointer>

class IHubDevices;
class IHubPreferences;
class IHubUsers;
class IQuickView;
class MapCommander;
class OvContainer;
class QAction;
class QVkMenu;
namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class QDockEventViewStyledItemDelegate;
class QVkScrollBar;
class QVkScrollBarStyle;
}

class DockEventTableViewModel : public UI::QVkTableViewItemModel
{
    Q_OBJECT

public:
    static constexpr int kMaxRows = 500;

    explicit DockEventTableViewModel(QObject *owner);

    // Every row removed, also against a batch being added.
    void clearRows();
    QMutex &rowMutex() { return m_rowMutex; }

signals:
    void signalAddItems(QList<NOTIFY_DEVICE_EVENT> events);

public slots:
    void slotNewDeviceEvent(NOTIFY_DEVICE_EVENT event);
    void slotAddItems(QList<NOTIFY_DEVICE_EVENT> events);

private:
    QObject *m_owner;
    QList<NOTIFY_DEVICE_EVENT> m_pending;
    QMutex m_pendingMutex;
    QMutex m_rowMutex;
    bool m_clearing = false;
    bool m_paused = false;
};

class DockEventTableView : public UI::QVkTableView
{
    Q_OBJECT

public:
    enum Column { ColumnIcon = 0, ColumnDevice = 1, ColumnTime = 2, kColumnCount = 3 };
    static constexpr int kDeviceRole = 257;
    static constexpr int kKindRole = 260;
    // The event's own time, for Playback whatever the format is by then.
    static constexpr int kTimeRole = 261;
    static constexpr int kRowHeight = 22;

    // What the rows, the menu and the time format read of the hub.
    DockEventTableView(IHubDevices *devices, IHubUsers *users, IHubPreferences *preferences,
                       QWidget *parent = nullptr);
    ~DockEventTableView() override;

    DockEventTableViewModel *eventModel() const { return m_model; }
    QString dateTimeFormat() const { return m_dateTimeFormat; }
    // Nothing sets it here; whoever shows the dock full screen does.
    void setFullScreen(bool on) { m_fullScreen = on; }
    QVkMenu *contextMenu() const { return m_menu; }
    QAction *liveAction() const { return m_live; }
    QAction *playbackAction() const { return m_playback; }
    // Quick views opened from the list; they close with it.
    int openQuickViews() const { return m_quickViews.size(); }
    QList<QSharedPointer<IQuickView>> quickViews() const { return m_quickViews; }

    // The label of an event kind, with the event's index where it takes one.
    static QString kindLabel(int kind, int index, int *iconId = nullptr);
    static QString formatFor(int dateFormat, int timeFormat);

    // Adds a row at the top for device; false when nothing was listed.
    bool addEvent(const TySpDeviceInfo &device, int kind, const QDateTime &time, int index);

signals:
    void signalCloseFullScreen();

public slots:
    void slotHeaderButtonClicked(QString text);
    void showContextMenu(QPoint point, QModelIndex index);
    void slotNewDeviceEvent(NOTIFY_DEVICE_EVENT event);
    void slotNewDeviceEventList(QList<NOTIFY_DEVICE_EVENT> events);
    void slotChangeLoginStatus(bool bLogin);
    void slotChangeConfig(int flags);
    void sltEventOccur(QString sKey, VKDEVICE_EVENT_INFO_T evt);
    void slotActLiveConnect();
    void slotActPlayBackConnect();
    void slotPreferenceChange();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void setupHeader();
    void openQuickViews(bool live);

    OvContainer *m_container = nullptr;
    IHubDevices *m_devices;
    IHubUsers *m_users;
    IHubPreferences *m_preferences;
    QString m_dateTimeFormat = QStringLiteral("yyyy/MM/dd hh:mm:ss");
    QPen m_rowPen;
    bool m_fullScreen = false;
    DockEventTableViewModel *m_model = nullptr;
    UI::QDockEventViewStyledItemDelegate *m_delegate = nullptr;
    UI::QVkScrollBar *m_verticalBar = nullptr;
    UI::QVkScrollBar *m_horizontalBar = nullptr;
    UI::QVkScrollBarStyle *m_barStyle = nullptr;
    QVkMenu *m_menu = nullptr;
    UI::QVkTableViewHeader *m_header = nullptr;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    QAction *m_live = nullptr;
    QAction *m_playback = nullptr;
    QAction *m_closeFullScreen = nullptr;
    QList<QSharedPointer<IQuickView>> m_quickViews;
};

class EventDockWidget : public QDockWidget
{
    Q_OBJECT

public:
    EventDockWidget(MapCommander *source, const QString &title, QWidget *parent = nullptr,
                    Qt::WindowFlags flags = Qt::WindowFlags());

    DockEventTableView *tableView() const { return m_view; }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    DockEventTableView *m_view = nullptr;
    MapCommander *m_source = nullptr;
};
