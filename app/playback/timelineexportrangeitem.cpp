/*
 * Places two handles over a time range, keeps them within bounds and paints the frame between
 * them. A drag runs from the handle's mouse move through xChanged to the left or right slot, which
 * turns x into a time and holds the two ends apart. A range from outside enters through
 * setExportRangeChange and is cut to the limits, so setLimits has to come first. Both paths write
 * m_exportStart and m_exportEnd, from which the handle positions and the frame are worked out
 * again when the view or the rect changes.
 */
#include "timelineexportrangeitem.h"
#include "vktplaybackctrlmanager.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

QPixmap handlePixmap(GUI_SKIN::CSkinEntry *skin)
{
    if (skin)
        if (GUI_SKIN::PIXIMG *image = skin->get_pixmap_image(GUI_SKIN::kPixmapExportRange))
            if (image->pixmap && !image->pixmap->isNull())
                return *image->pixmap;
    QPixmap fallback(8, 21);
    fallback.fill(QColor(221, 142, 29));
    return fallback;
}

} // namespace

ExportHandle::ExportHandle(const QPixmap &pixmap, QGraphicsItem *parent) : QGraphicsPixmapItem(pixmap, parent)
{
    setFlag(QGraphicsItem::ItemIsMovable);
}

void ExportHandle::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsPixmapItem::mouseMoveEvent(event);
    // With a parent narrower than the handle the limit is negative; the outer max then still gives
    // 0.
    const double limit = parentItem() ? parentItem()->boundingRect().width() - boundingRect().width() : 0.0;
    const double x = std::max(0.0, std::min(pos().x(), limit));
    setPos(x, 0);
    emit xChanged(x);
}

TimeLineExportRangeItem::TimeLineExportRangeItem(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin)
    : m_manager(manager),
      m_skin(skin),
      m_rightHandle(new ExportHandle(handlePixmap(skin), this)),
      m_leftHandle(new ExportHandle(handlePixmap(skin), this)),
      m_exportStart(manager->viewStart()),
      m_exportEnd(manager->viewEnd())
{
    setObjectName(QStringLiteral("TimeLineExportRangeItem"));
    m_handleWidth = int(unsigned(m_leftHandle->boundingRect().width()));
    m_handleHeight = int(unsigned(m_leftHandle->boundingRect().height()));
    connect(manager, &VKTPlayBackCtrlManager::changeViewRange, this, &TimeLineExportRangeItem::adjustRangeHandle);
    connect(m_rightHandle, &ExportHandle::xChanged, this, &TimeLineExportRangeItem::rightHandleItemMove);
    connect(m_leftHandle, &ExportHandle::xChanged, this, &TimeLineExportRangeItem::leftHandleItemMove);
}

void TimeLineExportRangeItem::setLimits(quint64 start, quint64 end)
{
    m_limitStart = start;
    m_limitEnd = end;
}

void TimeLineExportRangeItem::setRect(const QRectF &rect)
{
    // Has to run before m_rect changes, because boundingRect returns m_rect and the scene must
    // still see the old area.
    prepareGeometryChange();
    m_rect = rect;
    adjustRangeHandle();
}

// The arguments are unused; the view is asked through the manager. The outer edges mark the range:
// an end at x 300 puts an 8 pixel wide right handle at 292.
void TimeLineExportRangeItem::adjustRangeHandle(qulonglong, qulonglong)
{
    const bool startShown = m_manager->isInView(m_exportStart);
    m_leftHandle->setVisible(startShown);
    if (startShown)
        m_leftHandle->setPos(std::max(0.0, m_manager->xOfTime(m_rect, m_exportStart)), 0);
    const bool endShown = m_manager->isInView(m_exportEnd);
    m_rightHandle->setVisible(endShown);
    if (endShown)
        m_rightHandle->setPos(m_manager->xOfTime(m_rect, m_exportEnd) - m_handleWidth, 0);
    update();
}

void TimeLineExportRangeItem::setExportRangeChange(qulonglong start, qulonglong end)
{
    start = std::max<quint64>(start, m_limitStart);
    end = std::min<quint64>(end, m_limitEnd);
    // A drag has already stored its range, so the same values coming back from the manager stop
    // here.
    if (start == m_exportStart && end == m_exportEnd)
        return;
    m_exportStart = start;
    m_exportEnd = end;
    adjustRangeHandle();
}

void TimeLineExportRangeItem::leftHandleItemMove(double xPos)
{
    const quint64 t = m_manager->timeAtX(m_rect, xPos);
    // With an end of 1000 the start can be 995 at the latest; an end below 5 gives 0 instead of
    // wrapping the unsigned value.
    const quint64 latest = m_exportEnd >= kMinimumSeconds ? m_exportEnd - kMinimumSeconds : 0;
    if (t > latest) {
        m_leftHandle->setPos(std::max(0.0, m_manager->xOfTime(m_rect, latest)), 0);
        m_exportStart = latest;
    } else {
        m_exportStart = t;
        emit changeExportTimeRange(t, m_exportEnd);
    }
    update();
}

void TimeLineExportRangeItem::rightHandleItemMove(double xPos)
{
    // xPos is the handle's left edge, while the end time sits at its right edge.
    const quint64 t = m_manager->timeAtX(m_rect, xPos + m_handleWidth);
    const quint64 earliest = m_exportStart + kMinimumSeconds;
    if (t < earliest) {
        const double x = m_manager->xOfTime(m_rect, earliest);
        if (x >= 0)
            m_rightHandle->setPos(x - m_handleWidth, 0);
        m_exportEnd = earliest;
    } else {
        m_exportEnd = t;
        emit changeExportTimeRange(m_exportStart, t);
    }
    update();
}

QRect TimeLineExportRangeItem::frameRect() const
{
    const quint64 s = m_manager->viewStart(), e = m_manager->viewEnd();
    if (m_exportStart == 0 || m_exportEnd == 0 || e <= s || m_exportStart > e || m_exportEnd < s)
        return QRect();
    // An end outside the view is put one pixel past the rect, so the frame reaches the border.
    // Start at x 100 and end at x 300 give left 101 and width 198; a range past both sides of a
    // 400 wide rect gives left 0 and width 400.
    const double x1 = m_exportStart >= s ? m_manager->xOfTime(m_rect, m_exportStart) : -1.0;
    const double x2 = m_exportEnd <= e ? m_manager->xOfTime(m_rect, m_exportEnd) : m_rect.width() + 1.0;
    return QRect(int(x1 + 1.0), 0, int(x2 - x1 - 2.0), m_handleHeight - 1);
}

void TimeLineExportRangeItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRect frame = frameRect();
    if (frame.isNull())
        return;
    painter->setPen(QColor(221, 142, 29, 255));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(frame);
}
