/*
 * Draws a camera's direction and cone of view and lets the mouse change both. The view hands its
 * calls to the scene, and the scene passes them to the disc, the coloured square and the icon.
 * Mouse input takes the opposite path: the disc works out an angle and emits it, the scene sends
 * it on to the view's listeners and keeps the icon in step. The drawn cone and the angle between
 * the handles are separate values, so dragging a handle reports a width without changing the cone.
 * A resize sets the scene's rectangle, which lays the items out again.
 */
#include "devicepropertyview.h"

#include <config/globalconfig.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>

#include <QFileInfo>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QtMath>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {

const QColor kHandleColor(250, 250, 250);

} // namespace

DeviceRangeItem::DeviceRangeItem(QGraphicsItem *parent) : DefaultGraphicsObjcet(parent)
{
    // The colours have no other starting value in the class, so the constructor derives all three
    // from one base.
    setColor(QColor(0, 72, 184));
}

qreal DeviceRangeItem::radius() const
{
    // Zero means "not worked out yet". An empty rectangle leaves it at zero, so a later call tries
    // again; the first usable one, say 120 x 100, gives 50 - 10 = 40, and later resizes keep that.
    if (m_radius == 0 && !m_rect.isEmpty())
        m_radius = std::min(m_rect.width(), m_rect.height()) / 2 - 10;
    return m_radius;
}

void DeviceRangeItem::setDirection(qreal degrees)
{
    // Stops echoes: a listener that answers the signal by setting the same direction again ends
    // here instead of looping.
    if (degrees == m_direction)
        return;
    m_direction = degrees;
    update();
    emit signalDirectionChange(degrees);
}

void DeviceRangeItem::setConeAngle(qreal degrees)
{
    if (degrees == m_coneAngle)
        return;
    m_coneAngle = degrees;
    update();
}

void DeviceRangeItem::setColor(const QColor &base)
{
    // The disc is 20 % opaque (51 of 255) and the cone 40 % (102). The direction line takes the
    // inverted base to stand out: (0, 72, 184) gives (255, 183, 71).
    m_rangeColor = QColor(base.red(), base.green(), base.blue(), 51);
    m_coneColor = QColor(base.red(), base.green(), base.blue(), 102);
    m_lineColor = QColor(255 - base.red(), 255 - base.green(), 255 - base.blue());
    update();
}

void DeviceRangeItem::setEditable(bool editable)
{
    m_editable = editable;
    update();
}

void DeviceRangeItem::slotDirectionChange(qreal degrees)
{
    setDirection(degrees);
}

void DeviceRangeItem::slotNeedColorChange(QColor color)
{
    setColor(color);
}

QPointF DeviceRangeItem::rimPoint(qreal degrees) const
{
    const QPointF c = m_rect.center();
    const qreal t = qDegreesToRadians(degrees);
    // Screen y grows downward, so the sine is subtracted to count counter-clockwise: 90 degrees
    // gives the point straight above the centre.
    return QPointF(c.x() + radius() * std::cos(t), c.y() - radius() * std::sin(t));
}

QRectF DeviceRangeItem::handleAt(qreal degrees) const
{
    const QPointF p = rimPoint(degrees);
    // The int casts put the square on whole pixels: a rim point at (100, 50) gives a square
    // starting at (98, 48).
    return QRectF(int(p.x() - 1.5), int(p.y() - 1.5), 5, 5);
}

QRectF DeviceRangeItem::firstHandle() const
{
    // The handles lie half the width to either side of the direction: direction 45 and width 45
    // put them at 67.5 and 22.5 degrees.
    return handleAt(m_direction + m_handleAngle / 2);
}

QRectF DeviceRangeItem::secondHandle() const
{
    return handleAt(m_direction - m_handleAngle / 2);
}

void DeviceRangeItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QPointF c = m_rect.center();
    const qreal r = radius();
    const QRect square(int(c.x() - r), int(c.y() - r), int(2 * r), int(2 * r));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // The painting order matters: the translucent cone goes over the disc, and the line and
    // handles over both.
    painter->setBrush(m_rangeColor);
    painter->drawEllipse(square);
    painter->setBrush(m_coneColor);
    painter->drawPie(square, MapRangePaint::pieStart(m_direction, m_coneAngle),
                     MapRangePaint::pieSpan(m_coneAngle));
    MapRangePaint::drawDirectionLine(painter, c, r, m_direction, m_lineColor);
    if (!m_editable)
        return;
    // The dotted edges use the handle angle, the filled pie the cone angle. During a drag the dots
    // therefore preview the new width while the pie keeps the old one.
    painter->setPen(QPen(kHandleColor, 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawLine(c, rimPoint(m_direction + m_handleAngle / 2));
    painter->drawLine(c, rimPoint(m_direction - m_handleAngle / 2));
    painter->fillRect(firstHandle(), kHandleColor);
    painter->fillRect(secondHandle(), kHandleColor);
}

void DeviceRangeItem::directionFrom(const QPointF &p)
{
    qreal d = 0;
    if (MapDeviceRangeItem::directionToward(m_rect.center(), p, &d))
        setDirection(d);
}

void DeviceRangeItem::handleAngleFrom(const QPointF &p)
{
    qreal t = 0;
    if (!MapDeviceRangeItem::directionToward(m_rect.center(), p, &t))
        return;
    // The two directions may lie on either side of zero, so the shorter way round is taken:
    // direction 10 and pointer 350 differ by 340, which becomes 20 and gives a width of 40. Both
    // handles mirror each other, so it does not matter which one is dragged.
    qreal m = std::fabs(m_direction - t);
    if (m > 180)
        m = 360 - m;
    // Whole degrees, halves upward; m is at most 180, so at most 360.
    const qreal angle = std::floor(2 * m + 0.5);
    if (angle == m_handleAngle)
        return;
    m_handleAngle = angle;
    emit signalPreAngleChange(angle);
    update();
}

void DeviceRangeItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // The base handler is not called, since it would ignore the press for an item that cannot be
    // moved or selected, and the moves that follow would not arrive here.
    const QPointF p = event->pos();
    m_dragFirst = m_dragSecond = false;
    // The margin makes the small handle easier to hit. The first handle is tested first, so it
    // wins where the two areas overlap; a press elsewhere turns the cone at once.
    if (m_editable && firstHandle().adjusted(-10, -10, 10, 10).contains(p))
        m_dragFirst = true;
    else if (m_editable && secondHandle().adjusted(-5, -5, 10, 10).contains(p))
        m_dragSecond = true;
    else
        directionFrom(p);
}

void DeviceRangeItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->buttons() == Qt::NoButton)
        return;
    // The choice made at the press holds for the whole drag, even when the pointer leaves the
    // handle. The flags are reset by the next press, not by the release.
    if (m_editable && (m_dragFirst || m_dragSecond))
        handleAngleFrom(event->pos());
    else
        directionFrom(event->pos());
}

DeviceBkItem::DeviceBkItem(QGraphicsItem *parent) : DefaultGraphicsItem(parent)
{
    m_rect = QRectF(0, 0, 36, 36);
}

void DeviceBkItem::setColor(const QColor &c)
{
    m_color = c;
    update();
}

void DeviceBkItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->fillRect(m_rect, m_color);
}

DeviceImageItem::DeviceImageItem(QGraphicsItem *parent) : DefaultGraphicsObjcet(parent)
{
    // The default picture is shown, but no path is kept until one is set.
    if (m_pixmap.load(QStringLiteral(":/OrvaliteV2/images/map_ic_device_nor.png")))
        m_rect = QRectF(m_pixmap.rect());
    setTransformOriginPoint(m_rect.center());
}

bool DeviceImageItem::setImage(const QString &path)
{
    // Loading into a local pixmap keeps the shown picture and its path intact when the file turns
    // out to be unreadable.
    QPixmap loaded;
    if (path.isEmpty() || !QFileInfo(path).isFile() || !loaded.load(path))
        return false;
    m_imagePath = path;
    m_pixmap = loaded;
    setRect(QRectF(m_pixmap.rect()));
    // The turning point must follow the new size, or the icon would swing around the old picture's
    // centre.
    setTransformOriginPoint(m_rect.center());
    return true;
}

void DeviceImageItem::setDirection(qreal degrees)
{
    m_direction = degrees;
    // Qt turns clockwise; the direction counts counter-clockwise.
    setRotation(360 - degrees);
}

void DeviceImageItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter->drawPixmap(QPointF(0, 0), m_pixmap);
}

DevicePropertyScene::DevicePropertyScene(QObject *parent)
    : QGraphicsScene(parent), m_range(new DeviceRangeItem), m_bk(new DeviceBkItem),
      m_image(new DeviceImageItem)
{
    // Items of equal depth stack in the order they are added: disc, square, icon on top. The scene
    // owns them from here on.
    addItem(m_range);
    addItem(m_bk);
    addItem(m_image);
    // Connections run in the order they are made, so outside listeners hear of a new direction
    // before the icon turns.
    connect(m_range, &DeviceRangeItem::signalDirectionChange, this,
            &DevicePropertyScene::sigDirectionChange);
    connect(m_range, &DeviceRangeItem::signalDirectionChange, this,
            &DevicePropertyScene::sltDirectionChange);
    connect(m_range, &DeviceRangeItem::signalPreAngleChange, this,
            &DevicePropertyScene::sigAngleChange);
    connect(m_range, &DeviceRangeItem::signalPreAngleChange, this,
            &DevicePropertyScene::sltAngleChange);
    connect(this, &QGraphicsScene::sceneRectChanged, this, &DevicePropertyScene::layout);
    // Comes after the connections on purpose: the disc starts at 45, so this counts as a change
    // and reaches the icon as well.
    m_range->setDirection(0);
}

void DevicePropertyScene::layout(const QRectF &area)
{
    // Only the size of the area is used, so the scene's rectangle has to start at (0, 0), as
    // resizeEvent sets it. In a 200 x 150 area the 36 x 36 square lands at (82, 57).
    m_range->setRect(QRectF(0, 0, area.width(), area.height()));
    const auto centre = [&area](QGraphicsItem *item) {
        const QSizeF own = item->boundingRect().size();
        item->setPos((area.width() - own.width()) / 2, (area.height() - own.height()) / 2);
    };
    centre(m_bk);
    centre(m_image);
}

void DevicePropertyScene::setDirection(qreal degrees)
{
    // The icon is set directly because the disc stays silent when its direction is already the
    // same. A new value is also emitted as sigDirectionChange, so listeners hear of calls as well
    // as drags.
    m_image->setDirection(degrees);
    m_range->setDirection(degrees);
    update();
}

void DevicePropertyScene::setAngle(qreal degrees)
{
    m_image->setAngle(degrees);
    m_range->setConeAngle(degrees);
    update();
}

void DevicePropertyScene::setColor(const QColor &c)
{
    m_bk->setColor(c);
    m_range->setColor(c);
    update();
}

void DevicePropertyScene::setEditable(bool editable)
{
    m_range->setEditable(editable);
}

void DevicePropertyScene::setDeviceImage(const QString &path)
{
    if (m_image->setImage(path)) {
        // The new picture may have another size, so it is centred again.
        layout(sceneRect());
        update();
    }
}

qreal DevicePropertyScene::getAngle() const
{
    // Answers the width between the handles; a width given to setAngle changes the cone and is not
    // returned here.
    return m_range->getHandleAngle();
}

void DevicePropertyScene::sltDirectionChange(const qreal degrees)
{
    m_image->setDirection(degrees);
}

void DevicePropertyScene::sltAngleChange(const qreal degrees)
{
    // The icon only keeps the number. The cone follows a drag once someone calls setAngle with the
    // reported width.
    m_image->setAngle(degrees);
}

DevicePropertyView::DevicePropertyView(QWidget *parent, IHubPreferences *preferences) : QGraphicsView(parent)
{
    setScene(&m_scene);
    setContentsMargins(0, 0, 0, 0);
    setFrameShape(QFrame::NoFrame);
    // The scene is exactly the view's size: nothing to scroll to.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (GUI_SKIN::CSkinEntry *skin = preferences ? preferences->getSkin() : nullptr)
        if (const QColor *background = skin->get_define_color(GUI_SKIN::kColorPanel))
            setBackgroundBrush(*background);
    setCacheMode(CacheBackground);
    connect(&m_scene, &DevicePropertyScene::sigDirectionChange, this,
            &DevicePropertyView::sigDirectionChange);
    connect(&m_scene, &DevicePropertyScene::sigAngleChange, this, &DevicePropertyView::sigAngleChange);
}

void DevicePropertyView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // A changed rectangle makes the scene emit sceneRectChanged, which runs its layout.
    m_scene.setSceneRect(0, 0, event->size().width(), event->size().height());
}
