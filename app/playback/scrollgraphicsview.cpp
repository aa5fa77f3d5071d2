/*
 * Draws the strip that places the visible period and the play time within the limits, and turns
 * mouse input into view changes. The scene keeps no times of its own: it reads limits, view and
 * play time from the manager and maps them to pixels and back. A press or drag only asks the
 * manager for a new view; the thumb follows when the manager's changeViewRange signal reaches
 * updateTimeRange. Records, and thumbnails if shown, are requested on release. A resize of the
 * view sets the scene rectangle, whose change signal lays out thumb and flag again.
 */
#include "scrollgraphicsview.h"

#include <skin/skinids.h>
#include "playbacklog.h"
#include "vktplaybackctrlmanager.h"

#include <config/globalconfig.h>
#include <widgets/ovcontainer.h>
#include <widgets/skinlook.h>

#include <QGraphicsSceneMouseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <limits>

namespace {

constexpr double kHeight = 18;

// Keeps a position inside int: a play time far before the limits must not
// overflow the conversion.
int toInt(double x)
{
    // Both int limits are exact as doubles, so a clamped value always fits the cast.
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return int(std::clamp(x, lo, hi));
}

// t - from as a double, signed.
double signedDiff(quint64 t, quint64 from)
{
    // The operands are unsigned, so a plain t - from would wrap to a huge value whenever t lies
    // before from.
    return t >= from ? double(t - from) : -double(from - t);
}

} // namespace

void Flag::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->fillRect(boundingRect(), QColor(59, 135, 192, 255));
}

Scroll::Scroll(const QColor &color, QGraphicsItem *parent) : QGraphicsObject(parent), m_color(color) {}

void Scroll::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->fillRect(m_rect, m_color);
}

void Scroll::setRect(const QRectF &rect)
{
    // Must run before m_rect changes, because the scene still needs the old bounds to update its
    // index and repaint the area left behind.
    prepareGeometryChange();
    m_rect = rect;
    update();
}

ScrollGraphicsScene::ScrollGraphicsScene(VKTPlayBackCtrlManager *manager, IHubPreferences *hub)
    : m_manager(manager), m_hub(hub ? hub : (manager ? manager->hub() : nullptr))
{
    GUI_SKIN::CSkinEntry *skin = m_hub ? m_hub->getSkin() : nullptr;
    m_thumb = new Scroll(UI::defineColor(skin, GUI_SKIN::kColorTextDim, QColor(90, 100, 115)));
    m_playFlag = new Flag();
    // The scene takes ownership of both items. The flag is added second and so is drawn over the
    // thumb.
    addItem(m_thumb);
    addItem(m_playFlag);
    setBackgroundBrush(UI::defineColor(skin, GUI_SKIN::kColorShadow, QColor(10, 12, 15)));
    connect(manager, &VKTPlayBackCtrlManager::changeViewRange, this, &ScrollGraphicsScene::updateTimeRange);
    connect(manager, &VKTPlayBackCtrlManager::changePlayTime, this, &ScrollGraphicsScene::setPlayFlag);
}

bool ScrollGraphicsScene::dragLocked() const
{
    OvContainer *container = m_hub ? m_hub->getContainer() : nullptr;
    return container && container->isDragLocked();
}

bool ScrollGraphicsScene::hasSpans() const
{
    // Guards the divisions in the mappings: with this true, neither the limits' length nor the
    // strip's width is 0.
    return m_manager->limitEnd() > m_manager->limitStart() && m_manager->viewEnd() > m_manager->viewStart()
           && m_sceneRect.width() > 0;
}

QRectF ScrollGraphicsScene::thumbRect() const
{
    if (!hasSpans())
        return QRectF(0, 0, kMinimumThumb, kHeight);
    // On a strip 1000 wide with limits 86400 long, a view of 21600 gives a thumb of 250. A view of
    // 360 would give about 4 and is widened to kMinimumThumb.
    const double perSecond = m_sceneRect.width() / double(m_manager->limitEnd() - m_manager->limitStart());
    const double width = perSecond * signedDiff(m_manager->viewEnd(), m_manager->limitStart())
                         - perSecond * signedDiff(m_manager->viewStart(), m_manager->limitStart());
    return QRectF(0, 0, std::max(kMinimumThumb, width), kHeight);
}

double ScrollGraphicsScene::thumbPos(quint64 t) const
{
    if (!hasSpans())
        return 0;
    const quint64 limit = m_manager->limitEnd() - m_manager->limitStart();
    const quint64 span = m_manager->viewEnd() - m_manager->viewStart();
    if (limit <= span)
        return 0;
    // The thumb's left edge can travel only the strip's width less its own, and that travel stands
    // for the limits less the view. With width 1000, thumb 250, limits 86400 and view 21600, a
    // start 43200 after the limit start lands at 750 / 64800 * 43200 = 500. The thumb's rectangle
    // must therefore be current before this is called.
    const double free = m_sceneRect.width() - m_thumb->rect().width();
    return toInt(free / double(limit - span) * signedDiff(t, m_manager->limitStart()));
}

// The inverse of thumbPos, giving the view start for a thumb position: in the same example 500
// maps back to 43200 after the limit start. At or past the end of the travel the result is the
// limit end less the span, so the view ends exactly on the limit without rounding.
quint64 ScrollGraphicsScene::thumbPosToTime(double x) const
{
    const quint64 span = m_manager->viewEnd() - m_manager->viewStart();
    const quint64 ls = m_manager->limitStart(), le = m_manager->limitEnd();
    const double free = m_sceneRect.width() - m_thumb->rect().width();
    if (x >= free)
        return le >= span ? le - span : 0;
    if (x <= 0 || !hasSpans() || le - ls <= span || !(free > 0))
        return ls;
    return quint64(double(ls) + x / (free / double(le - ls - span)));
}

int ScrollGraphicsScene::flagPos(quint64 t) const
{
    if (!hasSpans())
        return 0;
    // The flag is scaled over the full width, not over the thumb's travel: halfway through the
    // limits it stands at 500 of 1000.
    return toInt(m_sceneRect.width() / double(m_manager->limitEnd() - m_manager->limitStart())
                 * signedDiff(t, m_manager->limitStart()));
}

void ScrollGraphicsScene::rectChange(QRectF rect)
{
    m_sceneRect = rect;
    // Size before position: thumbPos reads the width set here to work out the travel.
    m_thumb->setRect(thumbRect());
    m_thumb->setPos(thumbPos(m_manager->viewStart()), 0);
    m_playFlag->setPos(flagPos(m_manager->playTime()), 0);
    update();
}

void ScrollGraphicsScene::updateTimeRange(qulonglong, qulonglong)
{
    // The signal's values are not used; the manager's current view is read instead.
    m_thumb->setRect(thumbRect());
    m_thumb->setPos(thumbPos(m_manager->viewStart()), 0);
}

void ScrollGraphicsScene::setPlayFlag(qulonglong val)
{
    m_playFlag->setPos(flagPos(val), 0);
    update();
}

void ScrollGraphicsScene::askForView()
{
    // The second argument is the view's length, not its end.
    m_manager->requestDeviceRecInfo(m_manager->viewStart(), m_manager->viewEnd() - m_manager->viewStart());
}

void ScrollGraphicsScene::moveLeftOneStep()
{
    qCDebug(lcPlayback) << "moveLeftOneStep";
    const quint64 span = m_manager->viewEnd() - m_manager->viewStart();
    if (span == 0)
        return;
    const quint64 ls = m_manager->limitStart();
    // Tests before subtracting, since the times are unsigned. Stopping at the limit keeps the
    // span: with the limit start at 1000, a view of 1500 to 2500 moves to 1000 to 2000.
    quint64 start = m_manager->viewStart() >= span ? m_manager->viewStart() - span : 0;
    if (start < ls)
        start = ls;
    m_manager->setViewTime(start, start + span, false);
    askForView();
}

void ScrollGraphicsScene::moveRightOneStep()
{
    qCDebug(lcPlayback) << "moveRightOneStep";
    const quint64 span = m_manager->viewEnd() - m_manager->viewStart();
    if (span == 0)
        return;
    const quint64 le = m_manager->limitEnd();
    quint64 end = m_manager->viewEnd() + span;
    // Stops at the limit end with the span kept; taking at least span as the end keeps end - span
    // from wrapping below 0.
    if (end > le)
        end = std::max(le, span);
    m_manager->setViewTime(end - span, end, false);
    askForView();
}

// Moves the view and keeps its length, without requesting records, so a drag can call it for each
// mouse move.
void ScrollGraphicsScene::showSpan(quint64 start)
{
    const quint64 span = m_manager->viewEnd() - m_manager->viewStart();
    if (span == 0)
        return;
    m_manager->setViewTime(start, start + span, false);
}

void ScrollGraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (dragLocked())
        return;
    const QPointF p = event->scenePos();
    // A press beside the thumb centres it under the pointer, within its travel. With a thumb of
    // 250 and a travel of 750, a press at 600 gives 475, one at 100 gives 0 and one at 950 gives
    // 750. A press on the thumb moves nothing.
    if (hasSpans() && !m_thumb->sceneBoundingRect().contains(p)) {
        m_dragAnchor = p;
        const double thumbW = m_thumb->rect().width();
        const double free = m_sceneRect.width() - thumbW;
        const double c = m_thumb->rect().x() + thumbW / 2;
        double nx = 0;
        if (c <= p.x())
            nx = p.x() - c <= free ? p.x() - c : free;
        showSpan(thumbPosToTime(nx));
    }
    QGraphicsScene::mousePressEvent(event);
}

void ScrollGraphicsScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (dragLocked())
        return;
    const QPointF p = event->scenePos();
    // An anchor x of 0 means no drag has begun. After a press on the thumb, the first move with
    // the left button only records the anchor, and the moves after it shift the view.
    if (m_dragAnchor.x() == 0.0 || !hasSpans()) {
        if (event->buttons() & Qt::LeftButton)
            m_dragAnchor = p;
        QGraphicsScene::mouseMoveEvent(event);
        return;
    }
    const double free = m_sceneRect.width() - m_thumb->rect().width();
    double nx = (p.x() - m_dragAnchor.x()) + m_thumb->pos().x();
    // Either the thumb reaching an end of its travel or the pointer leaving the strip on that side
    // snaps the position to that end.
    if (thumbPosToTime(nx) <= m_manager->limitStart() || p.x() <= 0)
        nx = 0;
    if (p.x() > m_sceneRect.width() || nx > free)
        nx = free;
    // The anchor follows the pointer, because the next shift is added to the thumb's position at
    // that time, not to where the drag began.
    m_dragAnchor.setX(p.x());
    showSpan(thumbPosToTime(nx));
    QGraphicsScene::mouseMoveEvent(event);
}

void ScrollGraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // Data is requested once here, for the view the drag ended on.
    askForView();
    if (m_manager->isThumbnailShown())
        m_manager->requestThumbnails(m_manager->viewStart(), m_manager->viewEnd());
    // Back to the "no drag" value that mouseMoveEvent tests for.
    m_dragAnchor = QPointF(0, 0);
    QGraphicsScene::mouseReleaseEvent(event);
}

ScrollGraphicsView::ScrollGraphicsView(VKTPlayBackCtrlManager *manager, QWidget *parent, IHubPreferences *hub)
    : QGraphicsView(parent), m_scene(manager, hub)
{
    const IHubPreferences *config = hub ? hub : (manager ? manager->hub() : nullptr);
    setScene(&m_scene);
    setFrameStyle(0);
    setContentsMargins(0, 0, 0, 0);
    setBackgroundBrush(UI::defineColor(config ? config->getSkin() : nullptr, 11, QColor(20, 24, 30)));
    setCacheMode(QGraphicsView::CacheBackground);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Connected before any resize, so the first scene rectangle already reaches rectChange.
    connect(&m_scene, &QGraphicsScene::sceneRectChanged, &m_scene, &ScrollGraphicsScene::rectChange);
}

namespace {
QMouseEvent copyOf(const QMouseEvent *event)
{
    return QMouseEvent(event->type(), QPointF(event->pos()), event->button(), event->buttons(), event->modifiers());
}
} // namespace

// Each event goes on as a copy of its integer position, and is then left
// for the parent widget too.
void ScrollGraphicsView::mousePressEvent(QMouseEvent *event)
{
    QMouseEvent copy = copyOf(event);
    QGraphicsView::mousePressEvent(&copy);
    event->ignore();
}

void ScrollGraphicsView::mouseMoveEvent(QMouseEvent *event)
{
    QMouseEvent copy = copyOf(event);
    QGraphicsView::mouseMoveEvent(&copy);
    event->ignore();
}

void ScrollGraphicsView::mouseReleaseEvent(QMouseEvent *event)
{
    QMouseEvent copy = copyOf(event);
    QGraphicsView::mouseReleaseEvent(&copy);
    event->ignore();
}

void ScrollGraphicsView::resizeEvent(QResizeEvent *event)
{
    // Changing the scene rectangle is what triggers the layout; it follows the view's size, so a
    // scene unit is one pixel.
    m_scene.setSceneRect(0, 0, event->size().width() - 1, event->size().height());
    QGraphicsView::resizeEvent(event);
}
