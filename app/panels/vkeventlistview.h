// The table of device events, newest first. Every side panel has one and the
// event panel two; the lists that ask for it show the one shared model that
// the device event manager feeds, a frozen list owns a model its owner fills
// by copying rows. The list adds the columns and their widths, the skinned
// look, the "Live" and "Playback" quick views and the date-time format of
// the preferences, and empties itself when the login changes.
#pragma once

#include <config/hubinterfaces.h>
#include <widgets/vktableview.h>

#include <QList>
#include <QPointer>
#include <QString>

class OvContainer;
class QAction;
class QStandardItemModel;
class QVkMenu;

namespace GUI_SKIN {
class CSkinEntry;
}

namespace UI {

class QVkScrollBar;
class QVkScrollBarStyle;
class QVkTableViewHeader;
class QVkTableViewStyledItemDelegate;
class QVkToolBoxHeader;
class VkEventTableItemModel;

// What an event list and its model read of the hub.
struct EventListHub {
    IHubDevices *devices;
    IHubUsers *users;
    IHubEventPolicies *policies;
    IHubPreferences *preferences;
};

class VkEventListView : public QVkTableView
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 33;
    static constexpr int kHeaderHeight = 42;

    // sharedModel: show the container's shared model (made by the first
    // such list); columnMode 1 shows DEVICE, EVENT and TIME only.
    VkEventListView(QWidget *parent, OvContainer *container, bool sharedModel, int columnMode,
                    const EventListHub &hub);
    ~VkEventListView() override;

    QStandardItemModel *itemModel() const;
    VkEventTableItemModel *eventModel() const;
    // Replaces the own model's rows with clones of source's.
    void copyRowsFrom(QStandardItemModel *source);
    // Kept, not used: the list shows no count and has no header buttons.
    void setToolBoxHeader(QVkToolBoxHeader *header) { m_sectionHeader = header; }
    QString dateTimeFormat() const { return m_dateTimeFormat; }
    int columnMode() const { return m_columnMode; }
    QList<int> hiddenColumns() const { return m_hiddenColumns; }
    QVkMenu *contextMenu() const { return m_contextMenu; }

    // The format of the date_format and time_format preferences.
    static QString formatFor(int dateFormat, int timeFormat);
    // Column widths for an available width; false when nothing is weighted.
    static bool columnWidths(int columnMode, const QList<int> &hidden, int available,
                             int currentEventWidth, QList<int> *widths);

    // Set by the event panel while it is in full screen.
    bool m_bFullScreen = false;

signals:
    void signalCloseFullScreen();

public slots:
    void showContextMenu(QPoint point, QModelIndex index);
    void slotChangeLoginStatus(bool bLogin);
    void slotActLiveConnect();
    void slotActPlayBackConnect();
    void slotPreferenceChange();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void setupView();
    void setupHeaderAndModel();
    void applyColumnWidths();
    void openQuickViews(bool live);

    OvContainer *m_container;
    EventListHub m_hub;
    GUI_SKIN::CSkinEntry *m_skin = nullptr;
    QPointer<VkEventTableItemModel> m_model;
    int m_columnMode;
    QList<int> m_hiddenColumns;
    QString m_dateTimeFormat = QStringLiteral("yyyy/MM/dd hh:mm:ss");
    int m_lastWidth = 0;
    QVkTableViewStyledItemDelegate *m_delegate = nullptr;
    QVkScrollBar *m_verticalBar = nullptr;
    QVkScrollBar *m_horizontalBar = nullptr;
    QVkScrollBarStyle *m_scrollBarStyle = nullptr;
    QVkTableViewHeader *m_header = nullptr;
    QVkMenu *m_contextMenu = nullptr;
    QAction *m_liveAction = nullptr;
    QAction *m_playbackAction = nullptr;
    QAction *m_closeFullScreenAction = nullptr;
    QVkToolBoxHeader *m_sectionHeader = nullptr;
};

} // namespace UI
