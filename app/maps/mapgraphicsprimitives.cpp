/*
 * Draws the visible parts of a map item with QPainter: a picture, a filled square with a border, a
 * text label, a round badge and a camera's range with its fan. A part works in local coordinates
 * from 0, 0; its setters store a value and ask for a repaint, and those that change its size first
 * tell the scene. The picture passes mouse, hover and focus events on as signals, then mostly lets
 * Qt's own handling run. The range turns a press or drag into a direction and signals the change.
 * MapRangePaint holds the angle arithmetic for the fan and the dashed line.
 */
#include "mapgraphicsprimitives.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QtMath>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

BaseGraphicsObjcet::BaseGraphicsObjcet(QGraphicsItem *parent) : QGraphicsObject(parent)
{
    setFlag(ItemSendsGeometryChanges, true);
    // Dragging is off until an owner sets the flag; selecting works from the start.
    setFlag(ItemIsMovable, false);
    setFlag(ItemIsSelectable, true);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
}

void BaseGraphicsObjcet::setRect(const QRectF &rect)
{
    // A record coming back sets every part's size again; only a new one
    // moves the part in the scene's index (compared exactly: QRectF's ==
    // is fuzzy).
    if (rect.x() != m_rect.x() || rect.y() != m_rect.y() || rect.width() != m_rect.width()
        || rect.height() != m_rect.height())
        prepareGeometryChange();
    // Stored after the notice above, because the scene must still find the old boundingRect() when
    // it is told of a change.
    m_rect = rect;
    update();
}

QRectF BaseGraphicsObjcet::boundingRect() const
{
    // The rectangle's x and y are left out: a part is placed with setPos(), and setRect() gives it
    // a size.
    return QRectF(0, 0, m_rect.width(), m_rect.height());
}

// Tells the scene on every call, even for an equal rectangle, unlike
// BaseGraphicsObjcet::setRect().
void DefaultGraphicsItem::setRect(const QRectF &rect)
{
    prepareGeometryChange();
    m_rect = rect;
    update();
}

void DefaultGraphicsObjcet::setRect(const QRectF &rect)
{
    prepareGeometryChange();
    m_rect = rect;
    update();
}

// The default path is recorded here without loading its picture, so nothing is painted until
// setImagePath() succeeds. Passing that same path does load it, as the shortcut there also asks
// for a picture.
MapImageItem::MapImageItem(QGraphicsItem *parent)
    : BaseGraphicsObjcet(parent), m_imagePath(QStringLiteral(":/OrvaliteV2/images/map_ic_device_nor.png"))
{
    m_rect = QRectF(0, 0, 24, 24);
    // A move that changes both coordinates emits sigPosChange twice, once for each axis.
    connect(this, &QGraphicsObject::xChanged, this, &MapImageItem::sigPosChange);
    connect(this, &QGraphicsObject::yChanged, this, &MapImageItem::sigPosChange);
}

// An empty path clears the path but leaves the current picture in place. A path that cannot be
// loaded changes nothing: the picture goes into a local first, and path and picture are replaced
// together.
void MapImageItem::setImagePath(const QString &path)
{
    if (path.isEmpty()) {
        m_imagePath.clear();
        return;
    }
    // A resource never changes: the picture it gave stays. Files are read
    // again, they may have.
    if (path == m_imagePath && !m_picture.isNull() && path.startsWith(QLatin1String(":/")))
        return;
    // Only files and resources: a stored path naming a device or a pipe
    // would block the reader.
    QPixmap loaded;
    if (!QFileInfo(path).isFile() || !loaded.load(path))
        return;
    m_imagePath = path;
    m_picture = loaded;
    update();
}

void MapImageItem::setImageRotation(qreal degrees)
{
    m_rotation = degrees;
    update();
}

void MapImageItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (m_picture.isNull())
        return;
    const QRectF r = boundingRect();
    // Scaled and turned by the painter rather than by copies of the
    // picture, so a stored size never becomes a huge pixmap.
    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // With the origin at the centre, the picture turns about its middle; a 24 by 24 item is then
    // drawn from -12, -12.
    painter->translate(r.center());
    // QPainter turns clockwise for positive angles, so the difference makes m_rotation count
    // anticlockwise, as the range's direction does: 90 becomes 270 clockwise, a quarter turn to
    // the left.
    painter->rotate(360.0 - m_rotation);
    painter->drawPixmap(QRectF(-r.width() / 2, -r.height() / 2, r.width(), r.height()), m_picture,
                        QRectF(m_picture.rect()));
    painter->restore();
}

QVariant MapImageItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    // Qt sends this before the new state is stored: the value holds the coming selection while
    // isSelected() still returns the old one.
    if (change == ItemSelectedChange)
        emit sigSelectChange(value.toBool());
    return BaseGraphicsObjcet::itemChange(change, value);
}

void MapImageItem::focusInEvent(QFocusEvent *event)
{
    emit sigFocusInEvent(event);
    BaseGraphicsObjcet::focusInEvent(event);
}

void MapImageItem::focusOutEvent(QFocusEvent *event)
{
    emit sigFocusOutEvent(event);
    BaseGraphicsObjcet::focusOutEvent(event);
}

void MapImageItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    emit sigHoverEnterEvent(event);
    BaseGraphicsObjcet::hoverEnterEvent(event);
}

void MapImageItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    emit sigHoverMoveEvent(event);
    BaseGraphicsObjcet::hoverMoveEvent(event);
}

void MapImageItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    emit sigHoverLeaveEvent(event);
    BaseGraphicsObjcet::hoverLeaveEvent(event);
}

void MapImageItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Emitted before the base handler, so receivers run before the press changes the selection.
    // The event lives only as long as this delivery, so receivers need a direct connection.
    emit sigMousePressEvent(event);
    BaseGraphicsObjcet::mousePressEvent(event);
}

void MapImageItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    emit sigMouseMoveEvent(event);
    // The base handler does the dragging; the position is pulled back afterwards. Receivers of
    // sigPosChange can therefore see a place outside the area just before the corrected one.
    BaseGraphicsObjcet::mouseMoveEvent(event);
    if (!scene())
        return;
    // The scene rectangle is taken to start at 0, 0.
    const QRectF area = scene()->sceneRect();
    // Keeps the whole item inside: in an area 1000 wide, an item 24 wide stops at 976, and -5
    // becomes 0. The outer max makes an item larger than the area settle at 0.
    const qreal x = std::max(0.0, std::min(pos().x(), area.width() - m_rect.width()));
    const qreal y = std::max(0.0, std::min(pos().y(), area.height() - m_rect.height()));
    if (QPointF(x, y) != pos())
        setPos(x, y);
}

void MapImageItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    emit sigMouseReleaseEvent(event);
    BaseGraphicsObjcet::mouseReleaseEvent(event);
}

// The base handler is left out because it would call mousePressEvent(), and the second click would
// be signalled as another press.
void MapImageItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *)
{
    emit sigDblClicked();
}

MapBgItem::MapBgItem(QGraphicsItem *parent) : BaseGraphicsObjcet(parent)
{
    m_rect = QRectF(0, 0, 36, 36);
}

void MapBgItem::setColor(const QColor &c)
{
    m_color = c;
    update();
}

void MapBgItem::setBorderColor(const QColor &c)
{
    m_borderColor = c;
    update();
}

void MapBgItem::setBorderWidth(int width)
{
    m_borderWidth = width;
    update();
}

void MapBgItem::setBorderVisible(bool visible)
{
    m_borderVisible = visible;
    update();
}

void MapBgItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF r = boundingRect();
    painter->fillRect(r, m_color);
    // The width test matters because a QPen of width 0 still draws a one pixel line.
    if (!m_borderVisible || m_borderWidth <= 0)
        return;
    // Inset by half the pen, so the whole border lies inside the square.
    const qreal half = m_borderWidth / 2.0;
    painter->setPen(QPen(m_borderColor, m_borderWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(r.adjusted(half, half, -half, -half));
}

MapTextItem::MapTextItem(QGraphicsItem *parent) : BaseGraphicsObjcet(parent)
{
    m_rect = QRectF(0, 0, 69, 27);
}

void MapTextItem::setText(const QString &text)
{
    m_text = text;
    updateWidth();
}

void MapTextItem::setFont(const QFont &font)
{
    m_font = font;
    m_measured = false;
    updateWidth();
}

void MapTextItem::setBgColor(const QColor &c)
{
    m_bgColor = c;
    update();
}

void MapTextItem::setTextColor(const QColor &c)
{
    m_textColor = c;
    update();
}

// Fits the label to its text up to kWidest and keeps the height it has. A text that fits emits
// sigUpdateRect on every call, even at the same width; a longer one emits it only when the label
// was not yet at kWidest.
void MapTextItem::updateWidth()
{
    // A record coming back with its name unchanged is not shaped again: the
    // width and the elided text follow from the text and the font alone.
    const bool known = m_measured && m_measuredText == m_text;
    const QFontMetricsF metrics(m_font);
    if (!known)
        m_measuredWidth = int(metrics.horizontalAdvance(m_text));
    const int w = m_measuredWidth;
    if (w <= kWidestText) {
        setRect(QRectF(0, 0, w + kMargin, m_rect.height()));
        emit sigUpdateRect(m_rect);
    } else if (m_rect.width() != kWidest) {
        setRect(QRectF(0, 0, kWidest, m_rect.height()));
        emit sigUpdateRect(m_rect);
    }
    if (!known) {
        // Must follow setRect() above, as the room for the text is taken from the new width.
        m_shownText = metrics.elidedText(m_text, Qt::ElideRight, m_rect.width() - kMargin);
        m_measuredText = m_text;
        m_measured = true;
    }
    update();
}

void MapTextItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF r = boundingRect();
    painter->fillRect(r, m_bgColor);
    painter->setFont(m_font);
    painter->setPen(m_textColor);
    // A narrower label draws the full text: its width was cut to a whole number, so an advance of
    // 40.7 measured against 40 could come back elided although it fits.
    painter->drawText(r, Qt::AlignCenter, r.width() >= kWidest ? m_shownText : m_text);
}

MapBadgeItem::MapBadgeItem(QGraphicsItem *parent) : BaseGraphicsObjcet(parent)
{
    m_rect = QRectF(0, 0, 24, 24);
}

void MapBadgeItem::setText(const QString &text)
{
    m_text = text;
    updateSize();
    update();
}

void MapBadgeItem::setFont(const QFont &font)
{
    m_font = font;
    updateSize();
}

// Both sides have kSmallest as their floor, so a one-digit count does not shrink the badge; a
// longer text widens it into an ellipse.
void MapBadgeItem::updateSize()
{
    const QFontMetricsF metrics(m_font);
    prepareGeometryChange();
    m_textWidth = std::max(kSmallest, metrics.horizontalAdvance(m_text));
    m_textHeight = std::max(kSmallest, metrics.height());
}

// The size comes from the text, so setRect() has no effect on the badge's extent.
QRectF MapBadgeItem::boundingRect() const
{
    return QRectF(0, 0, m_textWidth, m_textHeight);
}

void MapBadgeItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF r = boundingRect();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    painter->drawEllipse(r);
    painter->setPen(m_textColor);
    painter->setFont(m_font);
    painter->drawText(r, Qt::AlignCenter, m_text);
}

MapDeviceRangeItem::MapDeviceRangeItem(QGraphicsItem *parent) : BaseGraphicsObjcet(parent)
{
    m_rect = QRectF(0, 0, 2 * m_radius, 2 * m_radius);
    setShown(false);
}

// The item grows from its top left corner and its centre moves to r, r. The position is not
// touched here, so keeping the centre still on the map is up to the caller.
void MapDeviceRangeItem::setRadius(qreal r)
{
    m_radius = r;
    setRect(QRectF(0, 0, 2 * r, 2 * r));
}

void MapDeviceRangeItem::setAngle(qreal degrees)
{
    if (degrees == m_angle)
        return;
    m_angle = degrees;
    update();
}

void MapDeviceRangeItem::setDirection(qreal degrees)
{
    // Ends the loop when a receiver of the signal sets the same direction back; for this the value
    // is stored before the signal goes out. Angles are compared as given, so 0 and 360 count as
    // different.
    if (degrees == m_direction)
        return;
    m_direction = degrees;
    update();
    emit signalDirectionChange(degrees);
}

void MapDeviceRangeItem::setColors(const QColor &fanColor, const QColor &rangeColor)
{
    m_fanColor = fanColor;
    m_rangeColor = rangeColor;
    update();
}

// paint() and the mouse handlers test m_shown themselves, so a bare setVisible(true) does not
// bring the range back.
void MapDeviceRangeItem::setShown(bool shown)
{
    m_shown = shown;
    setVisible(shown);
    setFlag(ItemIsSelectable, shown);
}

// Gives the angle from c to p in degrees, anticlockwise from the right, with y growing downwards.
// The arctangent of the absolute distances gives 0 to 90, and the quadrant does the rest: from 50,
// 50 the point 50, 0 gives 90, 0, 100 gives 180 + 45 = 225, and 100, 100 gives 360 - 45 = 315. On
// false, degrees is left unwritten.
bool MapDeviceRangeItem::directionToward(const QPointF &c, const QPointF &p, qreal *degrees)
{
    // On the centre there is no direction (0/0 would store NaN).
    if (c == p)
        return false;
    const qreal a = qRadiansToDegrees(std::atan2(std::fabs(c.y() - p.y()), std::fabs(c.x() - p.x())));
    const bool right = c.x() <= p.x();
    const bool above = c.y() >= p.y();
    if (right && above)
        *degrees = a;
    else if (above)
        *degrees = 180 - a;
    else if (c.x() >= p.x())
        *degrees = 180 + a;
    else
        *degrees = 360 - a;
    return true;
}

void MapDeviceRangeItem::turnToward(const QPointF &p)
{
    qreal d = 0;
    if (directionToward(boundingRect().center(), p, &d))
        setDirection(d);
}

void MapDeviceRangeItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_editable || !m_shown) {
        BaseGraphicsObjcet::mousePressEvent(event);
        return;
    }
    // The base handler is skipped, so a press that turns the fan does not also select the range.
    // Either accepted button turns it.
    turnToward(event->pos());
}

void MapDeviceRangeItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_editable || !m_shown || event->buttons() == Qt::NoButton) {
        BaseGraphicsObjcet::mouseMoveEvent(event);
        return;
    }
    turnToward(event->pos());
}

void MapDeviceRangeItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!m_shown)
        return;
    const int side = int(2 * m_radius);
    const QRect square(0, 0, side, side);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_rangeColor);
    // Painted from the back forwards: the full circle, the fan over it, then the direction line.
    painter->drawEllipse(square);
    painter->setBrush(m_fanColor);
    painter->drawPie(square, MapRangePaint::pieStart(m_direction, m_angle),
                     MapRangePaint::pieSpan(m_angle));
    MapRangePaint::drawDirectionLine(painter, QPointF(m_radius, m_radius), m_radius, m_direction,
                                     m_lineColor);
}

namespace MapRangePaint {

// drawPie() takes sixteenths of a degree, anticlockwise from the right. A direction of 90 with an
// angle of 60 starts at 60, so 960. A start below zero is fine: 10 with 60 gives -20, so -320.
int pieStart(qreal direction, qreal angle)
{
    // Whole turns taken off first: sixteenths of a large angle overflow int.
    const qreal start = std::fmod(direction - angle / 2, 360.0);
    return std::isfinite(start) ? int(start * 16) : 0;
}

int pieSpan(qreal angle)
{
    // Tested before the clamp, since std::min(360.0, NaN) returns 360 and would paint a full disc.
    if (!std::isfinite(angle))
        return 0;
    return int(std::max(-360.0, std::min(360.0, angle)) * 16);
}

void drawDirectionLine(QPainter *painter, const QPointF &centre, qreal radius, qreal direction,
                       const QColor &color)
{
    // Dashes are made for the whole length: past any screen's size the
    // line is cut, as no screen shows more of it.
    const qreal length = std::min(radius, 8192.0);
    const qreal d = qDegreesToRadians(direction);
    QPainterPath line(centre);
    // The sine is subtracted because y grows downwards: direction 90 from 50, 50 with radius 50
    // ends at 50, 0.
    line.lineTo(centre.x() + length * std::cos(d), centre.y() - length * std::sin(d));
    QPainterPathStroker stroker;
    stroker.setWidth(1);
    stroker.setCapStyle(Qt::FlatCap);
    // Dash lengths count in stroke widths; at width 1 this is 4 units drawn and 2 left out.
    stroker.setDashPattern(QVector<qreal>{4, 2});
    // The stroke is filled as a shape, so the line does not depend on the painter's pen, which
    // paint() has switched off.
    painter->fillPath(stroker.createStroke(line), color);
}

} // namespace MapRangePaint
