// The view of one map window: its map's picture as the scene background, the
// map items on it, and two overlays floating over the picture (zoom buttons
// top-left, the mini map bottom-right). It zooms from the fitted picture up to
// 25 times; in view mode overlapping items collapse into counted clusters, in
// edit mode items move and drops from the trees add items, and leaving edit
// mode stores every item. It follows its commander, which passes on the hub's
// changes of the window's own map.
#pragma once

#include "mapitemdescription.h"
#include "mapmetatypes.h"

#include <config/deviceevent.h>
#include <database/records.h>
#include <devices/deviceinfo.h>

#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index_container.hpp>

#include <QGraphicsView>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QPixmap>
#include <QPointer>
#include <QReadWriteLock>
#include <QRecursiveMutex>
#include <QSharedPointer>
#include <QStringList>
#include <QWidget>

#include <string>

class MapCommander;
class MapGraphicsBaseItem;
class MapGraphicsGroupItem;
class MapGraphicsScene;
class KeyMapGraphicsView;
class IQuickView;
class QAction;
class QGlobalConfig;
class QGraphicsPixmapItem;
class QGraphicsProxyWidget;
class QMimeData;
class QIvoraButton;
class QVkMenu;

class MapGraphicsView;

// The column of zoom buttons over the picture's top-left corner.
class MapGraphicsViewZoomWidget : public QWidget
{
    Q_OBJECT

public:
    MapGraphicsViewZoomWidget(MapCommander *commander, MapGraphicsView *view, QWidget *parent = nullptr);

    QIvoraButton *zoomInButton() const { return m_zoomIn; }
    QIvoraButton *zoomOutButton() const { return m_zoomOut; }

signals:
    void sigZoomIn();
    void sigZoomOut();

private:
    QPointer<MapCommander> m_commander;
    MapGraphicsView *m_view;
    QIvoraButton *m_zoomIn = nullptr;
    QIvoraButton *m_zoomOut = nullptr;
};

class MapGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    // One record per (member item, cluster) pair, found by its own key, by
    // member and by cluster. Member lookups give the earliest record first.
    struct GroupMembership {
        std::string recordKey;
        std::string memberKey;
        std::string groupKey;
        MapGraphicsGroupItem *group = nullptr;
    };
    struct ByRecord {};
    struct ByMember {};
    struct ByGroup {};
    using MembershipTable = boost::multi_index_container<
        GroupMembership,
        boost::multi_index::indexed_by<
            boost::multi_index::hashed_unique<
                boost::multi_index::tag<ByRecord>,
                boost::multi_index::member<GroupMembership, std::string, &GroupMembership::recordKey>>,
            boost::multi_index::ordered_non_unique<
                boost::multi_index::tag<ByMember>,
                boost::multi_index::member<GroupMembership, std::string, &GroupMembership::memberKey>>,
            boost::multi_index::ordered_non_unique<
                boost::multi_index::tag<ByGroup>,
                boost::multi_index::member<GroupMembership, std::string, &GroupMembership::groupKey>>>>;

    static constexpr double kZoomStep = 1.15;
    static constexpr double kFineZoomStep = 1.01;
    static constexpr double kMaxZoom = 25.0;
    static constexpr double kMinZoom = 1.0;
    static constexpr int kMiniMapWidth = 208;
    static constexpr int kMiniMapHeight = 117;
    // Drops closer than this to the picture's right or bottom edge land at its origin.
    static constexpr int kDropMargin = 36;

    MapGraphicsView(MapCommander *commander, QWidget *parent = nullptr);
    ~MapGraphicsView() override;

    void setBackgroundImage(const QPixmap &pixmap);
    void resetZoomToFit();
    void refitKeepZoom();
    void zoomBy(int direction, double factor);
    void updateOverlays(bool reportVisibleRect);

    void applyAccessMode(int mode);
    void setItemsMovable(bool movable);
    void regroupItems();
    void clearGroups();
    MapGraphicsGroupItem *groupItemOf(const QString &itemKey) const;
    MapGraphicsGroupItem *groupItemByGroupKey(const QString &groupKey) const;
    QStringList selectedItemKeys() const;
    QPointF itemPosition(const QString &key) const;
    bool isInGroupFilter(const tySpMapItemGroup &group) const;
    void selectItemByKey(const QString &key);
    // What dropEvent does with a drop that came from source (a tree of
    // this program) at a viewport point; false for sources it ignores.
    bool dropFrom(QObject *source, const QMimeData *data, const QPoint &viewPos);

    // What the window, the gallery and the tests read.
    double zoom() const { return m_zoom; }
    int imageWidth() const { return m_imageWidth; }
    int imageHeight() const { return m_imageHeight; }
    int accessMode() const { return m_accessMode; }
    QPixmap backgroundPixmap() const { return m_bgPixmap; }
    QPixmap defaultPixmap() const { return m_defaultPixmap; }
    MapGraphicsScene *mapScene() const { return m_scene; }
    QGraphicsProxyWidget *zoomProxy() const { return m_zoomProxy; }
    QGraphicsProxyWidget *miniMapProxy() const { return m_miniMapProxy; }
    KeyMapGraphicsView *miniMap() const;
    MapGraphicsViewZoomWidget *zoomWidget() const;
    QVkMenu *contextMenu() const { return m_contextMenu; }
    QList<MapGraphicsBaseItem *> mapItems() const;
    MapGraphicsBaseItem *mapItem(const QString &key) const;
    // Every cluster item and its members, in creation order.
    QList<MapGraphicsGroupItem *> groupItems() const;
    int quickViewCount() const;
    // The alert or selection quick view of an item; null when none is open.
    QSharedPointer<IQuickView> quickView(const QString &itemKey) const;

signals:
    void sigScaleChange();
    void sigTitleEvent(QEvent *event);
    void sigNeedRepaint();
    void sigSnapShot();
    void sigShowGroupColor(bool bShow);
    void sigShowDeviceName(bool bShow);
    void sigShowSideToggle();
    void sigFullScreen();
    void sigCloseFullScreen();

public slots:
    void sltFitImage();
    virtual void showContextMenu(const QPoint &pos);

protected slots:
    void sltCloseByTitle();

public slots:
    void sltZoomIn();
    void sltZoomOut();
    void sltAssignedMap(tySpMap spMap);
    void sltClearMap();
    void sltAccessModeChange(eMapAccessMode eMode);
    void sltViewModeChange(eMapViewMode eMode);
    void sltSelectMapItem(tySpMapItem spMapItem);
    void sltAddMapItem(tySpMapItem spMapItem);
    void sltChangeMap(tySpMap spMap);
    void sltChangeMapItem(tySpMapItem spMapItem);
    void sltDeleteMapItem(tySpMapItem spMapItem);
    void sltChangeMapItemGroup(tySpMapItemGroup spMapItemGroup);
    void sltDeleteMapItemGroup(tySpMapItemGroup spMapItemGroup);
    void sltItemSelectedChange(QString sKey, bool bSelected);
    void sltItemDblClicked(QString sKey);
    void sltMiniMapCropChangeByMiniMap(QPointF pos, QSizeF size);
    void sltZoomInByMiniMap();
    void sltZoomOutByMiniMap();
    void sltShowItemGroupFilter(QStringList lst);
    void sltShowGroupColorChanged(bool bShow);
    void sltShowNameChanged(bool bShow);
    void sltActDeleteItem();
    void sltActSetGroup();
    void sltActRemoveGroup();
    void sltActQuickView();
    void sltActMultiView();
    void sltActCloseMap();
    void sltActCloseFullMode();
    void sltActGoToLinkMap();
    void sltActSnapShot();
    void sltActShowGroupColor();
    void sltActShowDeviceName();
    void sltActSideToggle();
    void sltActFullMode();
    void sltActAccessModeToggle();
    void sltSetMapItemGroup(tySpMapItemGroup spMapItemGroup);
    void sltPosChange(QPointF pos);
    void sltQuickViewClose();
    void sltEventOccur(QString sKey, VKDEVICE_EVENT_INFO_T evt);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    void drawItems(QPainter *painter, int numItems, QGraphicsItem *items[],
                   const QStyleOptionGraphicsItem options[]) override;

    virtual void drawImageOverlay(QPainter *, int, int) {}
    virtual void drawViewportOverlay(QPainter *, int, int) {}

private:
    QGlobalConfig *config() const;
    void createOverlays();
    void createActions();
    void addBackgroundItem();
    bool overlayEvent(QEvent *event);
    void setDragAndMovable(QGraphicsView::DragMode mode);
    MapGraphicsGroupItem *createGroupItem();
    // Applies a record's description to a new or changed item; false when a
    // camera's device is not registered.
    bool applyRecord(MapGraphicsBaseItem *item, const tySpMapItem &record, bool created);
    QString toolTipFor(const tySpMapItem &record, const TySpDeviceInfo &device) const;
    // The look read ahead for the record's key, when read from the record's
    // very text and type; the entry goes either way.
    bool takePrimedLook(const tySpMapItem &record, MapDescription::ItemLook &look);
    // An item's position changed: the commander hears it with the item's record.
    void posChanged(MapGraphicsBaseItem *item, QPointF pos);
    bool passesFilter(const tySpMapItem &record) const;
    // False for a camera item whose device the logged-in user may not see.
    bool mayShowToUser(const tySpMapItem &record) const;
    // Runs regroupItems once the current event-loop pass is over; changed
    // false: this change alone needs none.
    void scheduleRegroup(bool changed = true);
    QPointF dropPoint(const QPoint &viewPos) const;
    QPointF clampToScene(const QPointF &p) const;
    void dropDevices(const QPoint &viewPos, const QList<TySpDeviceInfo> &devices);
    void dropMaps(const QPoint &viewPos, QList<tySpMap> maps, const QList<tySpMapGroup> &groups);
    void fillContextMenu(const QStringList &selected);
    void addMenuTail();
    // Where an item's quick view opens on the screen: 25 screen pixels right
    // of and below the item's (or its cluster's) anchor.
    QPoint quickViewPosition(const QString &itemKey) const;
    // An alert or selection quick view, shown for seconds at at; null when
    // the main window makes none.
    // A video channel the logged-in user may watch live now.
    bool mayWatch(const TySpDeviceInfo &device) const;
    QSharedPointer<IQuickView> makeQuickView(const TySpDeviceInfo &device, const QString &itemKey, int seconds,
                                             const QPoint &at);
    // The registered device of a camera item; null for other items.
    TySpDeviceInfo selectedCameraDevice(const QString &key) const;

    QPixmap m_defaultPixmap;
    int m_accessMode = eMapAccessView;
    QPointer<MapCommander> m_commander;
    MapGraphicsScene *m_scene = nullptr;
    QGraphicsProxyWidget *m_zoomProxy = nullptr;
    QGraphicsProxyWidget *m_miniMapProxy = nullptr;
    QGraphicsPixmapItem *m_bgItem = nullptr;
    QPixmap m_bgPixmap;
    int m_imageWidth = -1;
    int m_imageHeight = -1;
    double m_zoomStep = kZoomStep;
    double m_fineZoomStep = kFineZoomStep;
    QVkMenu *m_groupMenu = nullptr;
    QVkMenu *m_contextMenu = nullptr;
    QAction *m_actDeleteItem = nullptr;
    QAction *m_actSetGroup = nullptr;
    QAction *m_actRemoveGroup = nullptr;
    QAction *m_actQuickView = nullptr;
    QAction *m_actMultiView = nullptr;
    QAction *m_actCloseMap = nullptr;
    QAction *m_actCloseFullScreen = nullptr;
    QAction *m_actGoToLinkMap = nullptr;
    QAction *m_actSnapShot = nullptr;
    QAction *m_actShowGroupColor = nullptr;
    QAction *m_actShowDeviceName = nullptr;
    QAction *m_actShowSideMenu = nullptr;
    QAction *m_actFullScreen = nullptr;
    QAction *m_actModeChange = nullptr;
    double m_zoom = 1.0;
    double m_maxZoom = kMaxZoom;
    double m_minZoom = kMinZoom;
    bool m_fitOnShow = true;
    QRecursiveMutex m_wheelMutex;
    mutable QReadWriteLock m_itemsLock;
    QMap<QString, MapGraphicsBaseItem *> m_items;
    MembershipTable m_groups;
    mutable QRecursiveMutex m_quickViewMutex;
    QMap<QString, QSharedPointer<IQuickView>> m_quickViews;
    // Quick views from the menu: not tied to an item, each until it closes.
    QList<QSharedPointer<IQuickView>> m_menuQuickViews;
    bool m_ctrlHeld = false;
    bool m_mouseDown = false;
    bool m_pressOnMiniMap = false;
    bool m_cursorClamped = false;
    bool m_closing = false;
    bool m_regroupPending = false;
    bool m_regroupDirty = false;
    // Looks of the descriptions just stored, read beside their writing: the
    // records come back from the hub one by one, and parsing each again on
    // the way in was most of the time leaving edit mode took.
    struct PrimedLook {
        QString text;
        int type = 0;
        MapDescription::ItemLook look;
    };
    QMutex m_primedLock;
    QHash<QString, PrimedLook> m_primedLooks;
};
