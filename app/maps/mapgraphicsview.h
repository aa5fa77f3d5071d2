// The view of one map window: its map's picture as the scene background, the
// map items on it, and two overlays floating over the picture (zoom buttons
// top-left, the mini map bottom-right). It zooms from the fitted picture up to
// 25 times; in view mode overlapping items collapse into counted clusters, in
// edit mode items move and drops from the trees add items, and leaving edit
// mode stores every item. It follows its commander, which passes on the hub's
// changes of the window's own map. The view keeps the picture, the zoom and
// the items; each other concern is a controller of its own that it hands
// its events to: modes and editing, clusters, drops, menus, alerts.
#pragma once

#include "mapmetatypes.h"
#include "mapviewhost.h"

#include <config/deviceevent.h>
#include <database/records.h>
#include <devices/deviceinfo.h>

#include <QGraphicsView>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QRecursiveMutex>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class MapAlertController;
class MapClusterController;
class MapCommander;
class MapDropController;
class MapEditController;
class MapMenuController;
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

class MapGraphicsView : public QGraphicsView, public MapViewHost
{
    Q_OBJECT

public:
    static constexpr double kZoomStep = 1.15;
    static constexpr double kFineZoomStep = 1.01;
    static constexpr double kMaxZoom = 25.0;
    static constexpr double kMinZoom = 1.0;
    static constexpr int kMiniMapWidth = 208;
    static constexpr int kMiniMapHeight = 117;

    MapGraphicsView(MapCommander *commander, QWidget *parent = nullptr);
    ~MapGraphicsView() override;

    // ---- Picture, zoom and overlays ---------------------------------------
    void setBackgroundImage(const QPixmap &pixmap);
    void resetZoomToFit();
    void refitKeepZoom();
    void zoomBy(int direction, double factor);
    void updateOverlays(bool reportVisibleRect);

    // ---- The items: the registry and what its queries answer --------------
    QList<MapGraphicsBaseItem *> mapItems() const;
    MapGraphicsBaseItem *mapItem(const QString &key) const;
    QStringList selectedItemKeys() const override;
    QPointF itemPosition(const QString &key) const override;
    bool isInGroupFilter(const tySpMapItemGroup &group) const;
    // Shown by the group filter and to the logged-in user.
    bool passesFilter(const tySpMapItem &record) const override;
    void selectItemByKey(const QString &key) override;
    void watchItem(MapGraphicsBaseItem *item) override;
    QReadWriteLock &itemsLock() const override { return m_itemsLock; }
    const QMap<QString, MapGraphicsBaseItem *> &itemTable() const override { return m_items; }

    // ---- The controllers, by concern ---------------------------------------
    // Access modes, input and the store when editing ends.
    MapEditController *edit() const override { return m_edit.get(); }
    MapClusterController *clusters() const override { return m_clusters.get(); }
    MapDropController *drops() const { return m_drops.get(); }
    MapMenuController *menus() const { return m_menus.get(); }
    // Alert, selection and menu quick views, and "Multi View".
    MapAlertController *alerts() const override { return m_alerts.get(); }

    // What the other parts of the window and the tests ask of the view.
    void applyAccessMode(int mode);
    int accessMode() const;
    void regroupItems();
    MapGraphicsGroupItem *groupItemOf(const QString &itemKey) const;
    MapGraphicsGroupItem *groupItemByGroupKey(const QString &groupKey) const;
    // Every cluster item, by first member.
    QList<MapGraphicsGroupItem *> groupItems() const;
    // What dropEvent does with a drop that came from source (a tree of
    // this program) at a viewport point; false for sources it ignores.
    bool dropFrom(QObject *source, const QMimeData *data, const QPoint &viewPos);
    int quickViewCount() const;
    // The alert or selection quick view of an item; null when none is open.
    QSharedPointer<IQuickView> quickView(const QString &itemKey) const;
    QVkMenu *contextMenu() const;

    QGraphicsView *graphicsView() override { return this; }
    MapCommander *commander() const override;
    QGlobalConfig *config() const override;
    double zoom() const { return m_zoom; }
    int imageWidth() const { return m_imageWidth; }
    int imageHeight() const { return m_imageHeight; }
    QPixmap backgroundPixmap() const { return m_bgPixmap; }
    QPixmap defaultPixmap() const { return m_defaultPixmap; }
    MapGraphicsScene *mapScene() const override { return m_scene; }
    QGraphicsPixmapItem *backgroundItem() const override { return m_bgItem; }
    QGraphicsProxyWidget *zoomProxy() const { return m_zoomProxy; }
    QGraphicsProxyWidget *miniMapProxy() const override { return m_miniMapProxy; }
    KeyMapGraphicsView *miniMap() const;
    MapGraphicsViewZoomWidget *zoomWidget() const;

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
    void sltZoomInByMiniMap();
    void sltZoomOutByMiniMap();
    void sltMiniMapCropChangeByMiniMap(QPointF pos, QSizeF size);
    // The commander's news of the window's map.
    void sltAssignedMap(tySpMap spMap);
    void sltClearMap();
    void sltAccessModeChange(eMapAccessMode eMode);
    void sltViewModeChange(eMapViewMode eMode);
    void sltAddMapItem(tySpMapItem spMapItem);
    void sltChangeMap(tySpMap spMap);
    void sltChangeMapItem(tySpMapItem spMapItem);
    void sltDeleteMapItem(tySpMapItem spMapItem);
    void sltChangeMapItemGroup(tySpMapItemGroup spMapItemGroup);
    void sltDeleteMapItemGroup(tySpMapItemGroup spMapItemGroup);
    void sltShowItemGroupFilter(QStringList lst);
    void sltShowGroupColorChanged(bool bShow);
    void sltShowNameChanged(bool bShow);
    void sltPosChange(QPointF pos);
    // Passed to the alerts.
    void sltSelectMapItem(tySpMapItem spMapItem);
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
    void connectCommander();
    void createOverlays();
    void addBackgroundItem();
    bool overlayEvent(QEvent *event);
    // Applies a record's description to a new or changed item; false when a
    // camera's device is not registered.
    bool applyRecord(MapGraphicsBaseItem *item, const tySpMapItem &record, bool created);
    QString toolTipFor(const tySpMapItem &record, const TySpDeviceInfo &device) const;
    // An item's position changed: the commander hears it with the item's record.
    void posChanged(MapGraphicsBaseItem *item, QPointF pos);
    // False for a camera item whose device the logged-in user may not see.
    bool mayShowToUser(const tySpMapItem &record) const;

    QPixmap m_defaultPixmap;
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
    double m_zoom = 1.0;
    double m_maxZoom = kMaxZoom;
    double m_minZoom = kMinZoom;
    bool m_fitOnShow = true;
    bool m_closing = false;
    // Cleared by the commander's current map switch.
    bool m_clearedForSwitch = false;
    QRecursiveMutex m_wheelMutex;
    mutable QReadWriteLock m_itemsLock;
    QMap<QString, MapGraphicsBaseItem *> m_items;
    // Made first, gone last: the items and quick views they reach go in
    // the destructor's body.
    std::unique_ptr<MapEditController> m_edit;
    std::unique_ptr<MapClusterController> m_clusters;
    std::unique_ptr<MapDropController> m_drops;
    std::unique_ptr<MapAlertController> m_alerts;
    std::unique_ptr<MapMenuController> m_menus;
};
