/*
 * Shows either a placeholder or a delivered picture as one item of the scene and reacts to hover
 * and click. Picture bytes pass through m_frameBuffer into the item's pixmap, and m_dataTime
 * decides whether a click does anything. Hovering runs a single time line forwards or backwards:
 * its frames drive setFrame, and its end applies the stacking value held in m_zState.
 */
#include "thumbnailitem.h"
#include "playbacklog.h"
#include "thumbnaildecoder.h"
#include "vktplaybackctrlmanager.h"

#include <QDateTime>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPainter>
#include <QTimeLine>

#include <cstring>

namespace {

constexpr int kHoverMs = 100;
constexpr int kHoverFrames = 100;
// Frame 100 of the hover animation shows the item about 1.3 times its size.
constexpr double kGrowDivisor = 330.0;

// Yields an empty pixmap, not a null pointer, when the resource can't be loaded, since
// showPlaceholder dereferences the result unchecked.
std::shared_ptr<QPixmap> placeholderPixmap()
{
    const QPixmap source(QStringLiteral(":/OrvaliteV2/images/thumbnail_no_image.png"));
    if (source.isNull())
        return std::make_shared<QPixmap>();
    return std::make_shared<QPixmap>(source.scaled(ThumbnailDecoder::kWidth, ThumbnailDecoder::kHeight,
                                                   Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

} // namespace

// The time line is a child of this item and is deleted with it; the manager is only borrowed.
ThumbnailItem::ThumbnailItem(VKTPlayBackCtrlManager *manager)
    : m_rect(0, 0, ThumbnailDecoder::kWidth, ThumbnailDecoder::kHeight),
      m_placeholder(placeholderPixmap()),
      m_hoverTimeLine(new QTimeLine(kHoverMs, this)),
      m_normalPen(QColor(6, 65, 114, 255), 1),
      m_hoverPen(QColor(10, 133, 235, 255), 2),
      m_frameBuffer(new uchar[ThumbnailDecoder::kPictureBytes]()),
      m_manager(manager)
{
    m_hoverTimeLine->setFrameRange(0, kHoverFrames);
    connect(m_hoverTimeLine, &QTimeLine::frameChanged, this, &ThumbnailItem::setFrame);
    connect(m_hoverTimeLine, &QTimeLine::finished, this, &ThumbnailItem::updateItemPosition);
    showPlaceholder();
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setTransform(QTransform());
}

ThumbnailItem::~ThumbnailItem() = default;

QRectF ThumbnailItem::boundingRect() const
{
    return m_rect;
}

void ThumbnailItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    QGraphicsPixmapItem::paint(painter, option, widget);
    painter->setPen(m_hovered ? m_hoverPen : m_normalPen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(m_rect);
}

void ThumbnailItem::showPlaceholder()
{
    setPixmap(*m_placeholder);
}

void ThumbnailItem::setRange(quint64 start, quint64 end)
{
    m_rangeStart = start;
    m_rangeEnd = end;
}

void ThumbnailItem::setThumbnailData(const uchar *raw, int size)
{
    if (!raw || size != ThumbnailDecoder::kPictureBytes)
        return;
    // The QImage below only wraps the memory it is given, so the bytes go into the item's own
    // buffer first. QPixmap::fromImage then makes its own copy, which lets the next picture
    // overwrite the buffer.
    std::memcpy(m_frameBuffer.get(), raw, size_t(size));
    const QImage image(m_frameBuffer.get(), ThumbnailDecoder::kWidth, ThumbnailDecoder::kHeight,
                       ThumbnailDecoder::kWidth * 4, QImage::Format_RGB32);
    setPixmap(QPixmap::fromImage(image));
}

// Keeps the range, so the item still stands for its stretch of time; the zero time makes a click
// do nothing.
void ThumbnailItem::clearItem()
{
    m_dataTime = 0;
    showPlaceholder();
}

void ThumbnailItem::resetItem()
{
    m_rangeStart = m_rangeEnd = 0;
    clearItem();
}

void ThumbnailItem::setFrame(int frame)
{
    // Set from the frame alone: a transform built on the previous one
    // would grow without bound.
    const double s = frame / kGrowDivisor + 1.0;
    // QTransform applies the last call first: the centre (62.5, 39) moves to the origin, the
    // scaling happens there, and the centre moves back. The item thus grows evenly on all sides.
    const QPointF c = m_rect.center();
    QTransform t;
    t.translate(c.x(), c.y());
    t.scale(s, s);
    t.translate(-c.x(), -c.y());
    setTransform(t);
}

void ThumbnailItem::updateItemPosition()
{
    setZValue(m_zState);
}

void ThumbnailItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    m_hovered = true;
    m_hoverTimeLine->setDirection(QTimeLine::Forward);
    // Raised at once, so that the growing item covers its neighbours from the first frame.
    if (m_zState != 1) {
        m_zState = 1;
        setZValue(1);
    }
    // A running time line just turns round at its current frame, so a quick leave and return
    // doesn't make the size jump.
    if (m_hoverTimeLine->state() != QTimeLine::Running)
        m_hoverTimeLine->start();
    update();
    QGraphicsPixmapItem::hoverEnterEvent(event);
}

void ThumbnailItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    m_hovered = false;
    m_hoverTimeLine->setDirection(QTimeLine::Backward);
    // Only noted here. updateItemPosition applies it when the time line finishes, so the item
    // stays on top while it shrinks; a return before then sets it to 1 again.
    m_zState = 0;
    if (m_hoverTimeLine->state() != QTimeLine::Running)
        m_hoverTimeLine->start();
    update();
    QGraphicsPixmapItem::hoverLeaveEvent(event);
}

void ThumbnailItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    qCDebug(lcPlayback) << "Item time :" << QDateTime::fromSecsSinceEpoch(qint64(m_dataTime), Qt::UTC);
    // Taken, so that the release comes here.
    event->accept();
}

void ThumbnailItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_dataTime != 0 && m_manager) {
        m_manager->setCurrPlayTime(m_dataTime);
        qCDebug(lcPlayback) << "Item time :" << QDateTime::fromSecsSinceEpoch(qint64(m_dataTime), Qt::UTC);
    }
    QGraphicsPixmapItem::mouseReleaseEvent(event);
}
