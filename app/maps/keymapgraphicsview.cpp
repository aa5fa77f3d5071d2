/*
 * Draws the fitted picture and keeps the rectangle over it in step with the main view, converting
 * both ways between picture pixels and scene units. A report from the commander arrives in picture
 * pixels, is scaled by the picture item's fit and places the rectangle; a drag runs the same
 * conversion backwards and leaves as sigCropMove. Both directions read the picture item's display
 * rectangle and scales, so the fit has to be current before either runs. The view keeps the scene
 * rectangle at its own size, and a change of that rectangle refits the picture.
 */
#include "keymapgraphicsview.h"

#include "mapcommander.h"

#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QImage>
#include <QMutexLocker>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace {

// The tolerance is relative: 1000 and 1000 + 1e-10 count as equal because the limit there is 1e-9,
// while 0 equals only 0, as the limit shrinks with the values.
bool nearlyEqual(qreal a, qreal b)
{
    return a == b || qAbs(a - b) <= 1e-12 * std::max(qAbs(a), qAbs(b));
}

} // namespace

// ---- picture

KeyMapGraphicsItem::KeyMapGraphicsItem(QGraphicsItem *parent) : DefaultGraphicsObjcet(parent) {}

void KeyMapGraphicsItem::setRect(const QRectF &rect)
{
    QWriteLocker locker(&m_lock);
    prepareGeometryChange();
    m_rect = rect;
    fit();
    update();
}

// A null picture also ends the placeholder, so the item then draws nothing.
bool KeyMapGraphicsItem::setPixmap(const QPixmap &pixmap)
{
    QWriteLocker locker(&m_lock);
    m_showPlaceholder = false;
    m_pixmap = pixmap;
    fit();
    update();
    return !m_pixmap.isNull();
}

// The fit is computed from the placeholder's own size, but paint() uses the result only to find
// the centre.
void KeyMapGraphicsItem::setPlaceholder(const QPixmap &pixmap)
{
    QWriteLocker locker(&m_lock);
    m_pixmap = pixmap;
    m_showPlaceholder = true;
    fit();
    update();
}

// Takes no lock itself: m_lock is not recursive, so the callers must already hold it for writing.
void KeyMapGraphicsItem::fit()
{
    const qreal pw = m_pixmap.width();
    const qreal ph = m_pixmap.height();
    const qreal W = m_rect.width();
    const qreal H = m_rect.height();
    if (m_pixmap.isNull() || pw <= 0 || ph <= 0) {
        m_displayRect = QRectF();
        return;
    }
    // The tighter side sets the scale. A 200 x 100 picture in a 100 x 100 item compares 0.5 with
    // 1, so the width is filled, the height becomes 100 * 100 / 200 = 50 and the picture starts at
    // y = 25.
    if (W / pw > H / ph) {
        const qreal w = pw * H / ph;
        m_displayRect = QRectF(W / 2 - w / 2, 0, w, H);
    } else {
        const qreal h = ph * W / pw;
        m_displayRect = QRectF(0, H / 2 - h / 2, W, h);
    }
}

QRectF KeyMapGraphicsItem::displayRect() const
{
    QReadLocker locker(&m_lock);
    return m_displayRect;
}

bool KeyMapGraphicsItem::showsPlaceholder() const
{
    QReadLocker locker(&m_lock);
    return m_showPlaceholder;
}

qreal KeyMapGraphicsItem::scaleX() const
{
    QReadLocker locker(&m_lock);
    return m_pixmap.isNull() ? 0 : m_displayRect.width() / m_pixmap.width();
}

qreal KeyMapGraphicsItem::scaleY() const
{
    QReadLocker locker(&m_lock);
    return m_pixmap.isNull() ? 0 : m_displayRect.height() / m_pixmap.height();
}

void KeyMapGraphicsItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    QReadLocker locker(&m_lock);
    if (m_pixmap.isNull())
        return;
    const QRectF &d = m_displayRect;
    if (m_showPlaceholder) {
        // The placeholder keeps its fixed size whatever the item's size; in a display rectangle
        // 200 wide it starts at (200 - 145) / 2 = 27.5, cut to 27.
        const QPixmap small = m_pixmap.scaled(kPlaceholderWidth, kPlaceholderHeight,
                                              Qt::IgnoreAspectRatio, Qt::FastTransformation);
        painter->drawPixmap(int(d.x() + (d.width() - kPlaceholderWidth) / 2),
                            int(d.y() + (d.height() - kPlaceholderHeight) / 2), small);
        return;
    }
    // Whole pixels only: a side under one pixel becomes 0, and there is nothing to scale to.
    const int w = int(d.width());
    const int h = int(d.height());
    if (w <= 0 || h <= 0)
        return;
    painter->drawPixmap(d.topLeft(),
                        m_pixmap.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

// ---- rectangle

KeyMapCropItem::KeyMapCropItem(QGraphicsItem *parent) : DefaultGraphicsObjcet(parent) {}

// Carries the size only in this scene's use; the place is set with setPos(), so a pure move emits
// no changeRect.
void KeyMapCropItem::setRect(const QRectF &rect)
{
    if (nearlyEqual(rect.x(), m_rect.x()) && nearlyEqual(rect.y(), m_rect.y())
        && nearlyEqual(rect.width(), m_rect.width()) && nearlyEqual(rect.height(), m_rect.height()))
        return;
    prepareGeometryChange();
    m_rect = rect;
    emit changeRect(rect, false, 0);
    update();
}

void KeyMapCropItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The fill is translucent so that the picture stays visible under the rectangle.
    painter->fillRect(m_rect, QColor(10, 133, 235, 180));
    painter->setPen(QPen(QColor(10, 133, 235, 255), 2));
    painter->drawRect(m_rect);
}

void KeyMapCropItem::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    // Only the direction of the wheel counts: one event is one zoom step, however large its delta.
    emit ZoomRect(event->delta() > 0 ? 1 : -1);
    event->accept();
}

// ---- scene

KeyMapGraphicsScene::KeyMapGraphicsScene(QObject *parent) : QGraphicsScene(parent)
{
    m_imageItem.setPlaceholder(
        QPixmap(QCoreApplication::applicationDirPath() + QStringLiteral("/images/video_loss_logo.png")));
    setBackgroundBrush(QColor(8, 23, 35, 255));
    addItem(&m_imageItem);
    m_cropItem = new KeyMapCropItem;
    // Sized before the connections below, so this first changeRect does not reach the scene and
    // show the rectangle.
    m_cropItem->setRect(QRectF(0, 0, 80, 30));
    // The scene now owns the rectangle. Added after the picture at the same Z value, it is drawn
    // on top.
    addItem(m_cropItem);
    m_cropItem->setFlags(QGraphicsItem::ItemIsFocusable);
    connect(m_cropItem, &KeyMapCropItem::changeRect, this,
            &KeyMapGraphicsScene::slotCropRectChangeFromKeyMap);
    connect(m_cropItem, &KeyMapCropItem::ZoomRect, this, &KeyMapGraphicsScene::slotZoomRect);
    connect(this, &QGraphicsScene::sceneRectChanged, this, [this] { fitPicture(); });
    // Stays hidden until a report from the main view gives it a new size.
    m_cropItem->hide();
}

KeyMapGraphicsScene::~KeyMapGraphicsScene()
{
    // The picture is a member: the scene must not delete it.
    removeItem(&m_imageItem);
}

void KeyMapGraphicsScene::fitPicture()
{
    m_imageItem.setRect(sceneRect());
}

void KeyMapGraphicsScene::sltAssignedMap(tySpMap spMap)
{
    if (!spMap)
        return;
    // Data that cannot be decoded gives a null picture, which still replaces the one shown before.
    m_imageItem.setPixmap(QPixmap::fromImage(QImage::fromData(spMap->_filedata)));
    fitPicture();
}

// During a drag the pointer decides the place; a report from the main view would pull the
// rectangle away from it.
void KeyMapGraphicsScene::sltMiniMapCropChange(QPointF pos, QSizeF size)
{
    if (!m_dragging)
        slotCropRectChangeFromMainMap(pos, size);
}

// From picture pixels to scene units. With the picture drawn at (0, 25) and scale 0.5, position
// (40, 20) and size 60 x 40 put a 30 x 20 rectangle at (20, 35).
void KeyMapGraphicsScene::slotCropRectChangeFromMainMap(QPointF pos, QSizeF size, bool)
{
    const QRectF d = m_imageItem.displayRect();
    const qreal sx = m_imageItem.scaleX();
    const qreal sy = m_imageItem.scaleY();
    const QPointF at(d.x() + sx * pos.x(), d.y() + sy * pos.y());
    const QRectF rect(0, 0, sx * size.width(), sy * size.height());
    // The main view reports on every paint; a repaint for the same place
    // would paint the main view again through the overlay.
    if (at == m_cropItem->pos() && rect == m_cropItem->rect())
        return;
    m_cropItem->setPos(at);
    m_cropItem->setRect(rect);
    update();
}

// The arguments are not needed: the signal only tells that the rectangle has a real size to show.
void KeyMapGraphicsScene::slotCropRectChangeFromKeyMap(QRectF, bool, int)
{
    m_cropItem->show();
}

void KeyMapGraphicsScene::slotZoomRect(int nZoom)
{
    if (nZoom > 0)
        emit sigZoomIn();
    else
        emit sigZoomOut();
}

void KeyMapGraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF p = event->scenePos();
    if (m_cropItem->sceneBoundingRect().contains(p)) {
        m_dragging = true;
        // Remembers where the rectangle was gripped, so it does not jump its corner to the pointer
        // on the first move.
        m_dragOffset = p - m_cropItem->pos();
    }
    event->accept();
}

void KeyMapGraphicsScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    event->accept();
    if (!m_dragging)
        return;
    QMutexLocker locker(&m_mutex);
    const QSizeF c = m_cropItem->rect().size();
    const QRectF d = m_imageItem.displayRect();
    QPointF p = event->scenePos() - m_dragOffset;
    // The far edges are limited first and the near edges last, so a rectangle larger than the
    // picture ends at the picture's top left corner. With a picture 100 wide at x = 0 and a
    // rectangle 30 wide, x stays within 0 to 70.
    p.setX(std::min(p.x(), d.x() + d.width() - c.width()));
    p.setY(std::min(p.y(), d.y() + d.height() - c.height()));
    p.setX(std::max(p.x(), d.x()));
    p.setY(std::max(p.y(), d.y()));
    m_cropItem->setPos(p);
    const qreal sx = m_imageItem.scaleX();
    const qreal sy = m_imageItem.scaleY();
    // Without a picture there is nothing to scroll to.
    if (sx == 0 || sy == 0)
        return;
    // The reverse of slotCropRectChangeFromMainMap(): the rectangle at (20, 35) in its example
    // gives position (40, 20) and size 60 x 40 again.
    emit sigCropMove(QPointF((p.x() - d.x()) / sx, (p.y() - d.y()) / sy),
                     QSizeF(c.width() / sx, c.height() / sy));
}

void KeyMapGraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    m_dragging = false;
    event->accept();
}

// ---- view

KeyMapGraphicsView::KeyMapGraphicsView(MapCommander *commander, QWidget *parent)
    : QGraphicsView(parent), m_scene(new KeyMapGraphicsScene(this)), m_commander(commander)
{
    setContentsMargins(0, 0, 0, 0);
    m_scene->setSceneRect(0, 0, 0, 0);
    setScene(m_scene);
    setFrameShape(QFrame::NoFrame);
    setCacheMode(QGraphicsView::CacheBackground);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without a commander the mini map still draws, but nothing drives it and its signals go
    // nowhere.
    if (commander) {
        connect(commander, &MapCommander::sigMiniMapCropChangeByView, m_scene,
                &KeyMapGraphicsScene::sltMiniMapCropChange);
        connect(m_scene, &KeyMapGraphicsScene::sigZoomIn, commander, &MapCommander::sigZoomInByMiniMap);
        connect(m_scene, &KeyMapGraphicsScene::sigZoomOut, commander,
                &MapCommander::sigZoomOutByMiniMap);
        connect(m_scene, &KeyMapGraphicsScene::sigCropMove, commander,
                &MapCommander::sigMiniMapCropChangeByMiniMap);
    }
}

void KeyMapGraphicsView::assignMap(const tySpMap &map)
{
    // A hidden widget gets its resize events only when shown.
    m_scene->setSceneRect(0, 0, width(), height());
    m_scene->sltAssignedMap(map);
}

void KeyMapGraphicsView::resizeEvent(QResizeEvent *event)
{
    // One scene unit stays one widget pixel, which leaves the view nothing to scroll.
    m_scene->setSceneRect(0, 0, event->size().width(), event->size().height());
    m_scene->fitPicture();
    QGraphicsView::resizeEvent(event);
}
