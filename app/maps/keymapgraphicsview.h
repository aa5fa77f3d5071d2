// The mini map: the whole map picture, small, with a rectangle marking what
// the main view shows. Dragging the rectangle scrolls the main view and the
// wheel over it zooms it; the two talk only through the window's commander.
#pragma once

#include "mapgraphicsprimitives.h"
#include "mapmetatypes.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMutex>
#include <QPixmap>
#include <QPointer>
#include <QReadWriteLock>

class MapCommander;

// The picture, drawn aspect-fitted into the item's rectangle.
class KeyMapGraphicsItem : public DefaultGraphicsObjcet
{
    Q_OBJECT

public:
    static constexpr int kPlaceholderWidth = 145;
    static constexpr int kPlaceholderHeight = 52;

    explicit KeyMapGraphicsItem(QGraphicsItem *parent = nullptr);

    void setRect(const QRectF &rect) override;
    // False for a null picture.
    bool setPixmap(const QPixmap &pixmap);
    void setPlaceholder(const QPixmap &pixmap);
    QRectF displayRect() const;
    bool showsPlaceholder() const;
    // Drawn size over picture size; 0 for a null picture.
    qreal scaleX() const;
    qreal scaleY() const;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override;

private:
    void fit();

    mutable QReadWriteLock m_lock;
    QPixmap m_pixmap;
    QRectF m_displayRect;
    bool m_showPlaceholder = false;
};

// The blue rectangle; the scene moves it.
class KeyMapCropItem : public DefaultGraphicsObjcet
{
    Q_OBJECT

public:
    explicit KeyMapCropItem(QGraphicsItem *parent = nullptr);

    // The same rectangle again changes and announces nothing.
    void setRect(const QRectF &rect) override;
    QRectF rect() const { return m_rect; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override;

signals:
    void changeRect(QRectF rect, bool bToKeymap = false, int nZoom = 0);
    void ZoomRect(int nZoom = 0);

protected:
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;
};

class KeyMapGraphicsScene : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit KeyMapGraphicsScene(QObject *parent = nullptr);
    ~KeyMapGraphicsScene() override;

    KeyMapGraphicsItem *imageItem() { return &m_imageItem; }
    KeyMapCropItem *cropItem() const { return m_cropItem; }
    bool isDragging() const { return m_dragging; }
    // The picture item takes the scene rectangle.
    void fitPicture();

signals:
    void sigZoomIn();
    void sigZoomOut();
    void sigCropMove(QPointF pt, QSizeF size);

public slots:
    void sltAssignedMap(tySpMap spMap);
    void sltMiniMapCropChange(QPointF pos, QSizeF size);
    void slotCropRectChangeFromMainMap(QPointF pos, QSizeF size, bool bToKeymap = false);
    void slotCropRectChangeFromKeyMap(QRectF rect, bool bToKeymap = false, int nZoom = 0);
    void slotZoomRect(int nZoom = 0);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    QMutex m_mutex;
    KeyMapGraphicsItem m_imageItem;
    KeyMapCropItem *m_cropItem = nullptr;
    QPointF m_dragOffset;
    bool m_dragging = false;
};

class KeyMapGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    KeyMapGraphicsView(MapCommander *commander, QWidget *parent = nullptr);

    void assignMap(const tySpMap &map);
    KeyMapGraphicsScene *keyMapScene() const { return m_scene; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    KeyMapGraphicsScene *m_scene;
    QPointer<MapCommander> m_commander;
};
