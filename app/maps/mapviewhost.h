// What the controllers of one map view ask of the view that owns them: the
// view as Qt draws it, its commander and hub, the registry of its items and
// the answers it gives about them, and the other controllers. The map view
// implements it; the controllers know no more of the view than this.
#pragma once

#include <database/records.h>

#include <QMap>
#include <QPointF>
#include <QString>
#include <QStringList>

class MapAlertController;
class MapClusterController;
class MapCommander;
class MapEditController;
class MapGraphicsBaseItem;
class MapGraphicsScene;
class QGlobalConfig;
class QGraphicsPixmapItem;
class QGraphicsProxyWidget;
class QGraphicsView;
class QReadWriteLock;

class MapViewHost
{
public:
    // The view's own widget: its drag mode, transform, viewport and geometry.
    virtual QGraphicsView *graphicsView() = 0;
    virtual MapGraphicsScene *mapScene() const = 0;
    virtual MapCommander *commander() const = 0;
    virtual QGlobalConfig *config() const = 0;

    // The items by key: hold itemsLock() for reading while itemTable() is read.
    virtual QReadWriteLock &itemsLock() const = 0;
    virtual const QMap<QString, MapGraphicsBaseItem *> &itemTable() const = 0;
    virtual QStringList selectedItemKeys() const = 0;
    // The scene position of an item's picture, or of its cluster's.
    virtual QPointF itemPosition(const QString &key) const = 0;
    // Shown by the group filter and to the logged-in user.
    virtual bool passesFilter(const tySpMapItem &record) const = 0;
    virtual void selectItemByKey(const QString &key) = 0;
    // A new item (a cluster too) reports its selections and double clicks
    // where the view takes them.
    virtual void watchItem(MapGraphicsBaseItem *item) = 0;
    virtual QGraphicsPixmapItem *backgroundItem() const = 0;
    virtual QGraphicsProxyWidget *miniMapProxy() const = 0;

    // The other controllers.
    virtual MapClusterController *clusters() const = 0;
    virtual MapEditController *edit() const = 0;
    virtual MapAlertController *alerts() const = 0;

protected:
    ~MapViewHost() = default;
};
