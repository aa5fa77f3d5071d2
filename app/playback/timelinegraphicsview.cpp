/*
 * Lays out the timeline's items for the visible time range and feeds pointer, wheel and menu input
 * to the manager. A resize of the view sets the scene rect, which leads to rectChange; a new view
 * range from the manager leads to moveTimeRange; both place the pins, the play handle and the
 * thumbnails again. Time and x are converted against the manager's view range and m_sceneRect, so
 * that rect has to be current before a layout step runs. One time line animates zooms by setting
 * the view range frame by frame, another delays thumbnail requests until the view has settled.
 * Bookmark pins belong to the manager and are only lent to the scene.
 */
#include "timelinegraphicsview.h"
#include "bookmarkgraphicsitem.h"
#include "bookmarkregisterwidget.h"
#include "linegraphicitem.h"
#include "playbacklog.h"
#include "thumbnailitem.h"
#include "timelinebkgraphicsitem.h"
#include "timelineexportrangeitem.h"
#include "vktplaybackctrlmanager.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/panelseams.h>
#include <widgets/skinlook.h>

#include <QAction>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QTimeLine>

#include <algorithm>

namespace {

constexpr int kZoomMs = 1000;
constexpr int kZoomStepMs = 20;
// Half of kZoomMs: a wheel step during a running zoom is ignored before this point and restarts
// the animation after it.
constexpr int kRestartMs = 500;
// Serves as both duration and update interval of the thumbnail time line, which is used purely as
// a delay.
constexpr int kThumbnailWaitMs = 300;

// Gives the skin's picture, or a plain block of the fallback size and colour when the skin, the
// image or its pixmap is missing, so callers can rely on a pixmap with a real size.
QPixmap skinPixmap(GUI_SKIN::CSkinEntry *skin, quint32 id, const QSize &fallbackSize, const QColor &fallback)
{
    if (skin)
        if (GUI_SKIN::PIXIMG *image = skin->get_pixmap_image(id))
            if (image->pixmap && !image->pixmap->isNull())
                return *image->pixmap;
    QPixmap pixmap(fallbackSize);
    pixmap.fill(fallback);
    return pixmap;
}

} // namespace

TimeLineGraphicsScene::TimeLineGraphicsScene(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin)
    : m_background(new TimeLineBKGraphicsItem(manager, skin, manager->viewStart(), manager->viewEnd())),
      m_playHandle(
          new PixmapGraphicItem(skinPixmap(skin, GUI_SKIN::kPixmapPlayHandle, QSize(15, 17), QColor(10, 133, 235)))),
      m_playLine(new LineGraphicItem(QRectF(0, 0, 1, 200))),
      m_exportRange(new TimeLineExportRangeItem(manager, skin)),
      m_zoomTargetSpan(manager->spans()[0]),
      m_newBookmarkPixmap(skinPixmap(skin, GUI_SKIN::kPixmapBookmarkNew, QSize(9, 14), QColor(230, 180, 40))),
      m_savedBookmarkPixmap(skinPixmap(skin, GUI_SKIN::kPixmapBookmarkSaved, QSize(9, 14), QColor(230, 90, 40))),
      m_zoomTimeLine(new QTimeLine(kZoomMs, this)),
      m_manager(manager),
      m_skin(skin),
      m_registerDialog(new BookMarkRegisterWidget(skin, manager->ownerPanel())),
      m_bookmarkMenu(new QMenu()),
      m_thumbnailTimeLine(new QTimeLine(kThumbnailWaitMs, this))
{
    setBackgroundBrush(UI::defineColor(skin, GUI_SKIN::kColorDeep, QColor(20, 24, 30)));
    m_playHandle->setPos(0, 11);
    m_playLine->setPos(m_playHandle->boundingRect().width() / 2, m_playHandle->boundingRect().height() + 11);
    m_exportRange->setPos(0, kScaleBottom);
    m_exportRange->hide();
    m_background->setZValue(0);
    m_exportRange->setZValue(2);
    m_playHandle->setZValue(3);
    m_playLine->setZValue(4);

    m_zoomTimeLine->setFrameRange(0, 100);
    m_zoomTimeLine->setUpdateInterval(kZoomStepMs);
    connect(m_zoomTimeLine, &QTimeLine::frameChanged, this, &TimeLineGraphicsScene::zoomChange);
    connect(m_zoomTimeLine, &QTimeLine::finished, this, &TimeLineGraphicsScene::zoomChangeFinish);
    connect(m_registerDialog, &BookMarkRegisterWidget::endJob, this, &TimeLineGraphicsScene::blinkBookMarkProc);
    m_deleteAction = m_bookmarkMenu->addAction(tr("&Delete"));
    connect(m_deleteAction, &QAction::triggered, this, &TimeLineGraphicsScene::deleteBookmark);
    m_thumbnailTimeLine->setFrameRange(0, 100);
    m_thumbnailTimeLine->setUpdateInterval(kThumbnailWaitMs);
    connect(m_thumbnailTimeLine, &QTimeLine::finished, this, &TimeLineGraphicsScene::slotRequestThumbnailData);

    addItem(m_playHandle);
    addItem(m_playLine);
    addItem(m_background);
    addItem(m_exportRange);
    for (ThumbnailItem *&item : m_thumbnails) {
        item = new ThumbnailItem(manager);
        item->setPos(0, kThumbnailTop);
        item->hide();
        item->setDataTime(0);
        addItem(item);
    }

    connect(manager, &VKTPlayBackCtrlManager::changeViewRange, this, &TimeLineGraphicsScene::moveTimeRange);
    connect(manager, &VKTPlayBackCtrlManager::changePlayTime, this, &TimeLineGraphicsScene::playHandleFlagMove);
    connect(manager, &VKTPlayBackCtrlManager::updateRecInfo, this, &TimeLineGraphicsScene::recinfoUpdate);
    connect(manager, &VKTPlayBackCtrlManager::receviceThumbnailData, this,
            &TimeLineGraphicsScene::receviceThumbnailData);
    connect(manager, &VKTPlayBackCtrlManager::getThumbnailTimeoffset, this,
            &TimeLineGraphicsScene::getThumbnailTimeoffset);
    connect(manager, &VKTPlayBackCtrlManager::clearThumbnail, this, &TimeLineGraphicsScene::clearThumbnailItem);
    connect(manager, &VKTPlayBackCtrlManager::changeDevice, this, [this](const TySpDeviceInfo &device) {
        // A closed device's pictures must not stay in the strip.
        if (!device)
            clearThumbnailItem();
        update();
    });
    connect(m_exportRange, &TimeLineExportRangeItem::changeExportTimeRange, manager,
            &VKTPlayBackCtrlManager::setExportRange);
    connect(manager, &VKTPlayBackCtrlManager::changeExportRange, m_exportRange,
            &TimeLineExportRangeItem::setExportRangeChange);
    // Queued because deleteBookmark emits this from the menu's own action, while the pin still
    // reports its menu as open. The deletion then runs in a later pass of the event loop.
    connect(this, &TimeLineGraphicsScene::removeBookmarkItem, this, &TimeLineGraphicsScene::slotDeleteBookmarkItem,
            Qt::QueuedConnection);
}

// The base class destructor deletes the items that are still in the scene, which takes care of the
// background, play handle, play line and export range. Whatever has to live on must therefore be
// taken out here.
TimeLineGraphicsScene::~TimeLineGraphicsScene()
{
    qCDebug(lcPlayback) << "scene distroy";
    for (ThumbnailItem *&item : m_thumbnails) {
        removeItem(item);
        delete item;
        item = nullptr;
    }
    // The manager's bookmark pins outlive the scene.
    for (BookmarkGraphicsItem *item : m_manager->bookmarks())
        if (item->scene() == this)
            removeItem(item);
    // A pin taken out for deletion is still the manager's.
    delete m_bookmarkMenu;
    // Gone already when the owner panel, its parent, went first.
    delete m_registerDialog.data();
}

// Guards the conversions against dividing by an empty time range or an empty width, as before the
// first resize.
bool TimeLineGraphicsScene::hasSpan() const
{
    return m_manager->viewEnd() > m_manager->viewStart() && m_sceneRect.width() > 0;
}

// Clamps t to the view first, so a time outside it lands on the nearer edge. In a view from 1000
// to 1600 on a width of 1200, 1300 gives 600 and 900 gives 0. Callers that must not draw at the
// edge ask isInView beforehand.
double TimeLineGraphicsScene::timeToPos(quint64 t) const
{
    if (!hasSpan())
        return 0;
    const quint64 s = m_manager->viewStart(), e = m_manager->viewEnd();
    t = std::clamp(t, s, e);
    return (m_sceneRect.width() / double(e - s)) * double(t - s);
}

quint64 TimeLineGraphicsScene::posToTime(double x) const
{
    return m_manager->timeAtX(m_sceneRect, x);
}

// ---------------------------------------------------------------- layout

void TimeLineGraphicsScene::moveTimeRange(qulonglong, qulonglong)
{
    updateBookmarkItems();
    playHandleFlagMove(m_manager->playTime());
    updateThumbnailItems();
    m_background->setRange(m_manager->viewStart(), m_manager->viewEnd());
    m_exportRange->update();
}

void TimeLineGraphicsScene::rectChange(QRectF rect)
{
    // Stored first, since the calls below convert times with the new width.
    m_sceneRect = rect;
    updateBookmarkItems();
    playHandleFlagMove(m_manager->playTime());
    updateThumbnailItems();
    m_background->setRect(rect);
    m_exportRange->setRect(rect);
    // After construction the scene shows or hides the strip only here, so a change of
    // isThumbnailShown becomes visible with the next rect change. Items being hidden are also
    // reset, so they don't come back with old contents.
    const bool shown = m_manager->isThumbnailShown();
    for (ThumbnailItem *item : m_thumbnails) {
        if (!shown && item->isVisible()) {
            item->hide();
            item->resetItem();
        } else if (shown) {
            item->show();
        }
    }
    emit scenechangeRect(m_sceneRect);
}

void TimeLineGraphicsScene::playHandleFlagMove(qulonglong time)
{
    if (!m_manager->isInView(time) || !hasSpan()) {
        m_manager->setPlayHandleVisible(false);
        m_playHandle->hide();
        m_playLine->hide();
        return;
    }
    m_manager->setPlayHandleVisible(true);
    m_playHandle->show();
    m_playLine->show();
    const double x = timeToPos(time);
    m_playLine->setPos(int(x), kHandleTop + m_playHandle->boundingRect().height());
    // The 7 is half of the 15 pixel handle, which centres it on the line: x 100 puts the line at
    // 100 and the handle at 93. A handle picture of another width needs another offset.
    m_playHandle->setPos(int(x - 7.0), kHandleTop);
}

void TimeLineGraphicsScene::recinfoUpdate(qulonglong, qulonglong)
{
    update();
}

void TimeLineGraphicsScene::updateBookmarkItems()
{
    const QMap<quint64, BookmarkGraphicsItem *> marks = m_manager->bookmarks();
    for (auto it = marks.begin(); it != marks.end(); ++it) {
        BookmarkGraphicsItem *item = it.value();
        // deleteBookmark has taken this pin out of the scene while the manager still lists it;
        // without the check a layout in between would add it again.
        if (item == m_bookmarkToDelete)
            continue;
        if (m_manager->isInView(it.key()) && hasSpan()) {
            // A pin without a pixmap has not been set up by this scene yet, so it gets its look,
            // menu and stacking here, the first time it comes into view. Pins made by addBookMark
            // already have a pixmap.
            if (item->pixmap().isNull()) {
                item->setPixmap(m_savedBookmarkPixmap);
                item->setContextMenu(m_bookmarkMenu);
                item->setZValue(1);
            }
            if (item->scene() != this)
                addItem(item);
            item->setPos(timeToPos(it.key()) - item->boundingRect().width() / 2, kBookmarkTop);
            item->show();
        } else {
            item->hide();
        }
    }
}

// ---------------------------------------------------------------- zoom

void TimeLineGraphicsScene::zoomChange(int frame)
{
    // The change in span at this frame, split so that the time at the anchor stays at its place.
    // From 1000 to 4600 with target 1800 and anchor 0.25, frame 100 gives d = 1800 and a view of
    // 1450 to 3250; time 1900 lies at a quarter of both. Zooming out makes d negative.
    const double d = (double(m_zoomFromEnd - m_zoomFromStart) - double(m_zoomTargetSpan)) / 100.0 * frame;
    // Signed: before any record range arrives the limits are 0, and a
    // zoom out near 0 goes below it.
    qint64 start = qint64(double(m_zoomFromStart) + m_zoomAnchor * d);
    qint64 end = qint64(double(m_zoomFromEnd) - (1.0 - m_zoomAnchor) * d);
    const qint64 limitStart = qint64(m_manager->limitStart());
    const qint64 limitEnd = qint64(m_manager->limitEnd());
    // A view that crosses a limit is shifted, not cut: with limits 1000 to 5000, 800 to 3800
    // becomes 1000 to 4000. The end is checked second because the first shift can push it over; if
    // the span is wider than the limits, the view becomes exactly the limits.
    if (limitEnd > limitStart) {
        if (start < limitStart) {
            end += limitStart - start;
            start = limitStart;
        }
        if (end > limitEnd) {
            start = std::max(start - (end - limitEnd), limitStart);
            end = limitEnd;
        }
    }
    start = std::max<qint64>(start, 0);
    if (end <= start)
        return;
    m_manager->setViewTime(quint64(start), quint64(end), false);
}

// Record info and thumbnails are asked for once, when the animation ends, not for its frames in
// between. The range comes from the background, which moveTimeRange keeps in step with the
// manager. requestDeviceRecInfo takes a start and a length, not an end.
void TimeLineGraphicsScene::zoomChangeFinish()
{
    const quint64 s = m_background->viewStartTime(), e = m_background->viewEndTime();
    m_manager->requestDeviceRecInfo(s, e - s);
    m_manager->setViewTime(s, e, false);
    if (m_manager->isThumbnailShown())
        m_manager->requestThumbnails(s, e);
}

// Takes the present view as the animation's starting point. Call it before starting or rewinding
// the time line: both can emit frameChanged at once, and zoomChange would then work from the
// previous zoom's values.
void TimeLineGraphicsScene::startZoom(quint64 target, double anchor)
{
    m_zoomFromStart = m_manager->viewStart();
    m_zoomFromEnd = m_manager->viewEnd();
    m_zoomAnchor = anchor;
    m_zoomTargetSpan = target;
}

void TimeLineGraphicsScene::updateViewRange(int rangeindex)
{
    if (rangeindex == m_rangeIndex)
        return;
    if (m_zoomTimeLine->state() != QTimeLine::Running) {
        m_rangeIndex = rangeindex;
        startZoom(m_manager->setRangeIndex(rangeindex), 0.5);
        m_zoomTimeLine->setDirection(QTimeLine::Forward);
        m_zoomTimeLine->start();
        return;
    }
    m_rangeIndex = rangeindex;
    startZoom(m_manager->setRangeIndex(rangeindex), 0.5);
    // Rewinding gives the new target the full animation time. Frame 0 makes d zero in zoomChange,
    // so the rewind itself does not move the view.
    if (m_zoomTimeLine->currentTime() > kRestartMs)
        m_zoomTimeLine->setCurrentTime(0);
}

// Zooms one step around the time under the pointer. Steps are dropped at the first or last span,
// when zooming out with the whole range between the limits already in view, during the first half
// of a running zoom, and while the view is empty.
void TimeLineGraphicsScene::wheelZoom(int delta, double sceneX)
{
    const auto &spans = m_manager->spans();
    const bool out = delta < 0;
    const quint64 viewSpan = m_manager->viewEnd() - m_manager->viewStart();
    if (out && (m_zoomTargetSpan == spans.back()
                || viewSpan == m_manager->limitEnd() - m_manager->limitStart()))
        return;
    if (!out && m_zoomTargetSpan == spans.front())
        return;
    const bool running = m_zoomTimeLine->state() == QTimeLine::Running;
    if (running && m_zoomTimeLine->currentTime() < kRestartMs)
        return;
    if (viewSpan == 0)
        return;
    const quint64 tm = posToTime(std::clamp(sceneX, 0.0, std::max(0.0, m_sceneRect.width())));
    // The pointer's place as a fraction of the view: time 1900 in a view from 1000 to 4600 gives
    // 0.25. The zero check on viewSpan above protects this division.
    const double anchor = double(tm - m_manager->viewStart()) / double(viewSpan);
    // Keeps the index in step with the manager's own range, so that updateViewRange can tell
    // whether a requested index is already set.
    m_rangeIndex += out ? 1 : -1;
    startZoom(out ? m_manager->zoomOutRange() : m_manager->zoomInRange(), anchor);
    if (running) {
        m_zoomTimeLine->setCurrentTime(0);
    } else {
        m_zoomTimeLine->setDirection(QTimeLine::Forward);
        m_zoomTimeLine->start();
    }
}

// Without an event the zoom is anchored at the middle of the scene.
void TimeLineGraphicsScene::zoomStart(int delta, QGraphicsSceneWheelEvent *mev)
{
    wheelZoom(delta, mev ? mev->scenePos().x() : m_sceneRect.width() / 2);
}

void TimeLineGraphicsScene::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    wheelZoom(event->delta(), event->scenePos().x());
    event->accept();
}

// ---------------------------------------------------------------- pointer

bool TimeLineGraphicsScene::overHandle(const QPointF &pos) const
{
    return m_playHandle->isVisible()
           && m_playHandle->sceneBoundingRect().contains(QPointF(pos.x(), m_playHandle->pos().y()));
}

void TimeLineGraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && hasSpan()) {
        const QPointF p = event->scenePos();
        if (p.y() >= kScaleBottom) {
            // A press on the thumbnail strip neither seeks nor pans. With the strip shown, seeking
            // starts below 139, so y 100 does nothing; without it, seeking starts below 61.
            const double bandEdge = m_manager->isThumbnailShown() ? kThumbnailBottom : kThumbnailTop;
            if (p.y() > bandEdge) {
                m_manager->setHandleDragging(true);
                m_manager->setCurrPlayTime(posToTime(p.x()));
            }
        } else if (overHandle(p)) {
            // Taking hold of the handle does not seek yet; the play time changes with the first
            // move or on release.
            m_manager->setHandleDragging(true);
        } else if (m_panAnchor.x() == 0.0) {
            // An x of 0 in the anchor means that no pan is under way; the release handler sets it
            // back.
            m_manager->setTimelinePanning(true);
            m_panAnchor = p;
        }
    }
    QGraphicsScene::mousePressEvent(event);
}

void TimeLineGraphicsScene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF p = event->scenePos();
    if (m_manager->handleDragging() && hasSpan()) {
        m_manager->setCurrPlayTime(posToTime(p.x()));
    } else if (m_manager->timelinePanning() && hasSpan()) {
        // Both times are read before the view moves, so they refer to the same range. Signed,
        // because the difference is negative when dragging to the right: from time 1200 to 1300
        // the view is moved by -100.
        const qint64 t0 = qint64(posToTime(m_panAnchor.x()));
        const qint64 t1 = qint64(posToTime(p.x()));
        m_panAnchor = p;
        m_manager->moveViewBy(t0 - t1);
    }
    QGraphicsScene::mouseMoveEvent(event);
}

void TimeLineGraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (m_manager->handleDragging()) {
            // Dragging is switched off before the last seek, so the manager receives that seek as
            // an ordinary one.
            m_manager->setHandleDragging(false);
            if (hasSpan())
                m_manager->setCurrPlayTime(posToTime(event->scenePos().x()));
        } else if (m_manager->timelinePanning()) {
            m_manager->setTimelinePanning(false);
            // Records are requested once at the end of a pan rather than for each mouse move.
            m_manager->requestDeviceRecInfo(m_manager->viewStart(), m_manager->viewEnd() - m_manager->viewStart());
        }
    }
    m_panAnchor = QPointF(0, 0);
    QGraphicsScene::mouseReleaseEvent(event);
}

// States are Qt::CursorShape numbers, with 0 for none. ArrowCursor has the value 0 as well, so it
// cannot be set this way.
void TimeLineGraphicsScene::setCursorState(int state)
{
    m_cursorState = state;
    if (views().isEmpty() || state == 0)
        return;
    views().first()->setCursor(Qt::CursorShape(state));
}

// Picks the cursor before the base class passes the event to the mouse handlers: a pointing hand
// over the play handle or below the scale, a closed hand while pressed elsewhere, otherwise an
// open hand.
bool TimeLineGraphicsScene::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        setCursorState(Qt::OpenHandCursor);
        break;
    case QEvent::Leave:
        m_cursorState = 0;
        break;
    case QEvent::GraphicsSceneMouseMove: {
        const QPointF p = static_cast<QGraphicsSceneMouseEvent *>(event)->scenePos();
        // During moves the cursor is set only when it has to change, and a closed hand is left
        // alone on the scale, so it lasts through a pan.
        if (overHandle(p) || p.y() >= kScaleBottom) {
            if (m_cursorState != Qt::PointingHandCursor)
                setCursorState(Qt::PointingHandCursor);
        } else if (m_cursorState != Qt::OpenHandCursor && m_cursorState != Qt::ClosedHandCursor) {
            setCursorState(Qt::OpenHandCursor);
        }
        break;
    }
    case QEvent::GraphicsSceneMousePress: {
        const QPointF p = static_cast<QGraphicsSceneMouseEvent *>(event)->scenePos();
        setCursorState(overHandle(p) || p.y() >= kScaleBottom ? Qt::PointingHandCursor : Qt::ClosedHandCursor);
        break;
    }
    case QEvent::GraphicsSceneMouseRelease:
        setCursorState(m_cursorState == Qt::PointingHandCursor ? Qt::PointingHandCursor : Qt::OpenHandCursor);
        break;
    default:
        break;
    }
    return QGraphicsScene::event(event);
}

// ---------------------------------------------------------------- bookmarks

void TimeLineGraphicsScene::addBookMark()
{
    if (!m_registerDialog || m_manager->isStopped())
        return;
    // Read once before the dialog opens, so the bookmark keeps this time even if playback goes on
    // meanwhile.
    const quint64 t = m_manager->playTime();
    if (m_manager->hasBookmarkAt(t))
        return;
    auto *item = new BookmarkGraphicsItem();
    item->setPixmap(m_newBookmarkPixmap);
    item->setZValue(1);
    // The pin is already visible while the dialog asks for a name. Until addBookmark accepts it,
    // it belongs to this method, which deletes it on cancel and on refusal.
    addItem(item);
    item->setPos(timeToPos(t) - item->boundingRect().width() / 2, kBookmarkTop);
    m_registerDialog->setName(tr("Bookmark #%1").arg(m_manager->bookmarks().size() + 1));
    if (QWidget *owner = m_manager->ownerPanel()) {
        const QPoint local(owner->width() / 2 - m_registerDialog->width() / 2, owner->height() / 3);
        m_registerDialog->move(owner->mapToGlobal(local));
    }
    m_registerDialog->setModal(true);
    if (ORVALITEV2::seams::runModal(m_registerDialog) != 0) {
        // The name is set before the call so that the manager finds it on the pin it is given.
        item->setName(m_registerDialog->name());
        if (m_manager->addBookmark(t, item)) {
            item->setName(m_registerDialog->name());
            item->setTime(t);
            item->setContextMenu(m_bookmarkMenu);
            item->setPixmap(m_savedBookmarkPixmap);
            return;
        }
    }
    delete item;
}

void TimeLineGraphicsScene::blinkBookMarkProc(bool ok)
{
    const QMap<quint64, BookmarkGraphicsItem *> marks = m_manager->bookmarks();
    const auto it = marks.find(m_pendingBookmarkTime);
    if (it == marks.end())
        return;
    if (ok) {
        it.value()->setPixmap(m_savedBookmarkPixmap);
        m_pendingBookmarkTime = 0;
    } else {
        m_manager->deleteBookmark(it.key(), it.value()->bookmarkIndex());
    }
}

void TimeLineGraphicsScene::deleteBookmark()
{
    if (m_bookmarkToDelete)
        return;
    const QMap<quint64, BookmarkGraphicsItem *> marks = m_manager->bookmarks();
    // All pins share one menu, so the action cannot say which pin was meant; the pin whose menu is
    // open is the one.
    for (BookmarkGraphicsItem *item : marks) {
        if (!item->isMenuOpen())
            continue;
        removeItem(item);
        m_bookmarkToDelete = item;
        emit removeBookmarkItem();
        return;
    }
}

void TimeLineGraphicsScene::slotDeleteBookmarkItem()
{
    BookmarkGraphicsItem *item = m_bookmarkToDelete;
    if (!item)
        return;
    // Cleared before the manager is asked: if the pin has to go back, updateBookmarkItems would
    // skip it while this still pointed at it.
    m_bookmarkToDelete = nullptr;
    if (m_manager->deleteBookmark(item->time(), item->bookmarkIndex()))
        return;
    // Still stored: the pin goes back where it was.
    addItem(item);
    updateBookmarkItems();
}

// ---------------------------------------------------------------- thumbnails

qulonglong TimeLineGraphicsScene::getThumbnailTimeoffset()
{
    if (!hasSpan())
        return 0;
    const double width = m_sceneRect.width();
    const quint64 s = m_manager->viewStart(), e = m_manager->viewEnd();
    const double w = std::max(0.0, std::min(double(kSlotWidth), width));
    return quint64(double(s) + w / (width / double(e - s))) - s;
}

void TimeLineGraphicsScene::updateThumbnailItems()
{
    if (m_manager->limitStart() == 0 || m_sceneRect.height() < 100 || !m_manager->isThumbnailShown())
        return;
    const quint64 step = getThumbnailTimeoffset();
    if (step == 0)
        return;
    const quint64 s = m_manager->viewStart(), e = m_manager->viewEnd();
    // The items form a ring indexed by absolute slot number, so an item keeps its time and picture
    // while the view pans. With step 512 and a view start of 1300, q is 2 and item 2 comes first;
    // from 1536 on, item 3 does, still covering the same time as before.
    const quint64 q = s / step;
    const size_t first = size_t(q % kThumbnailCount);
    const quint64 base = q * step;
    // Measured from the next slot, because base can lie left of the view, where timeToPos would
    // clamp it to 0. The 63 is half of kSlotWidth and centres each slot on a multiple of step.
    const double x0 = timeToPos(base + step) - kSlotWidth - 63;
    const bool hasSession = bool(m_manager->session());
    for (int i = 0; i < kThumbnailCount; ++i) {
        ThumbnailItem *item = m_thumbnails[(first + size_t(i)) % kThumbnailCount];
        // Tests the range the item had so far, so this has to happen before setRange below. An
        // item with neither end in view loses its old contents.
        const bool startIn = s <= item->rangeStart() && item->rangeStart() <= e;
        const bool endIn = s <= item->rangeEnd() && item->rangeEnd() <= e;
        if ((!startIn && !endIn) || !hasSession)
            item->resetItem();
        item->setPos(x0 + double(kSlotWidth) * i, kThumbnailTop);
        // Ranges begin half a step early to match the centring: with base 1024 and step 512 the
        // slots run 768 to 1280, 1280 to 1792 and so on. The min keeps a base of 0 from wrapping
        // below zero.
        const quint64 from = base - std::min(base, step / 2) + quint64(i) * step;
        item->setRange(from, from + step);
    }
    // Each further layout during the wait rewinds it, so a pan or zoom ends in one request instead
    // of one per step.
    if (m_thumbnailTimeLine->state() != QTimeLine::Running && hasSession) {
        m_thumbnailTimeLine->setDirection(QTimeLine::Forward);
        m_thumbnailTimeLine->start();
    } else {
        m_thumbnailTimeLine->setCurrentTime(0);
    }
}

void TimeLineGraphicsScene::slotRequestThumbnailData()
{
    // Asked again because the strip may have been switched off during the wait.
    if (m_manager->isThumbnailShown())
        m_manager->requestThumbnails(m_manager->viewStart(), m_manager->viewEnd());
}

void TimeLineGraphicsScene::receviceThumbnailData(qulonglong time, uchar *raw, int size)
{
    const quint64 step = getThumbnailTimeoffset();
    if (step == 0)
        return;
    const quint64 s = m_manager->viewStart(), e = m_manager->viewEnd();
    // Up to one step beyond the view is accepted, since border slots are partly visible. Adding
    // step to time avoids the unsigned wrap that s - step could cause.
    if (time + step < s || time > e + step)
        return;
    // The search starts at the slot number of the time, but slots begin half a step early, so the
    // match can be the next item: with step 512, time 1300 starts at item 2, which ends at 1280,
    // and is found in item 3.
    const size_t first = size_t((time / step) % kThumbnailCount);
    for (size_t k = 0; k < kThumbnailCount; ++k) {
        ThumbnailItem *item = m_thumbnails[(first + k) % kThumbnailCount];
        if (item->containsTime(time)) {
            item->setThumbnailData(raw, size);
            item->setDataTime(time);
            return;
        }
        if (item->dataTime() == 0)
            item->clearItem();
    }
}

// A data time of 0 marks an item as having no picture, which receviceThumbnailData relies on.
void TimeLineGraphicsScene::clearThumbnailItem()
{
    for (ThumbnailItem *item : m_thumbnails) {
        item->setDataTime(0);
        item->clearItem();
    }
}

// ---------------------------------------------------------------- export

void TimeLineGraphicsScene::prepareExport(qulonglong start, qulonglong end)
{
    if (m_manager->isStopped())
        return;
    // The limits go first, because setExportRangeChange cuts the range to them.
    m_exportRange->setLimits(m_manager->limitStart(), m_manager->limitEnd());
    m_exportRange->setExportRangeChange(start, end);
    m_exportRange->setPos(0, m_manager->isThumbnailShown() ? TimeLineBKGraphicsItem::kBarTopWithThumbnails
                                                            : kScaleBottom);
    m_exportRange->show();
}

void TimeLineGraphicsScene::prepareEndExport()
{
    m_exportRange->hide();
}

// ---------------------------------------------------------------- view

TimeLineGraphicsView::TimeLineGraphicsView(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin,
                                           QWidget *parent)
    : QGraphicsView(parent), m_scene(new TimeLineGraphicsScene(manager, skin))
{
    setScene(m_scene);
    setFixedHeight(83);
    setContentsMargins(0, 0, 0, 0);
    setFrameStyle(0);
    setCacheMode(QGraphicsView::CacheBackground);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(m_scene, &QGraphicsScene::sceneRectChanged, m_scene, &TimeLineGraphicsScene::rectChange);
    m_scene->setSceneRect(0, 0, 0, 0);
}

TimeLineGraphicsView::~TimeLineGraphicsView()
{
    qCDebug(lcPlayback) << "distroy";
    // The scene has no parent, so the view deletes it, after detaching itself to avoid working
    // with a scene that is being torn down.
    setScene(nullptr);
    delete m_scene;
}

void TimeLineGraphicsView::resizeEvent(QResizeEvent *event)
{
    // Keeps the scene the size of the view, one pixel narrower; the change of rect is what
    // triggers rectChange and the new layout.
    m_scene->setSceneRect(0, 0, event->size().width() - 1, event->size().height());
    QGraphicsView::resizeEvent(event);
}
