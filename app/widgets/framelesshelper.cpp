/*
 * Makes managed top-level widgets frameless and turns their mouse events into moves and edge
 * resizes. The helper's event filter looks up the widget's data object and hands the event on: a
 * press records the edge hit and grab offset, moves work from both, and a release ends the drag.
 * Changes go to the widget directly or to a rubber band whose geometry the widget takes at the
 * end. The data objects read one settings struct owned by their helper, so flags changed there
 * reach its widgets at once, while the border width is common to the whole process.
 */
#include "framelesshelper.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

namespace {

int g_borderWidth = 5;

} // namespace

void EdgeHit::locate(const QPoint &global, const QRect &frame, int border)
{
    const int x = global.x();
    const int y = global.y();
    const int left = frame.left();
    const int top = frame.top();
    const int width = frame.width();
    const int height = frame.height();
    // Traced with left 100, width 200 and border 5: the left zone is x 100 to 105 and the right
    // zone 295 to 300, though the frame's last column is 299. Each test looks at one axis only, so
    // the point is expected to lie within or next to the frame.
    onLeft = x >= left && x <= left + border;
    onRight = x >= left + width - border && x <= left + width;
    onTop = y >= top && y <= top + border;
    onBottom = y >= top + height - border && y <= top + height;
    // A corner is the overlap of two sides, and the side flags stay set with it. Callers must
    // therefore test corners before sides, or a corner would act as a plain edge.
    onTopLeft = onTop && onLeft;
    onBottomLeft = onBottom && onLeft;
    onTopRight = onTop && onRight;
    onBottomRight = onBottom && onRight;
    onEdges = onLeft || onRight || onTop || onBottom;
}

QRubberBandEx::QRubberBandEx(Shape shape, QWidget *parent) : QRubberBand(shape, parent)
{
    m_timer = new QTimer(this);
    // With interval 0 the timer fires each time the event loop has worked off its pending events,
    // so it must run only while a band is up.
    m_timer->setInterval(0);
    m_timer->setSingleShot(false);
    connect(m_timer, SIGNAL(timeout()), this, SLOT(sltTimeOut()));
}

QRubberBandEx::~QRubberBandEx()
{
    // The timer is also a child of the band; deleting it here takes it off the child list, so
    // QObject does not delete it again.
    if (m_timer) {
        m_timer->stop();
        delete m_timer;
        m_timer = nullptr;
    }
}

void QRubberBandEx::startHeartbeat()
{
    if (m_timer)
        m_timer->start();
}

void QRubberBandEx::stopHeartbeat()
{
    if (m_timer)
        m_timer->stop();
}

void QRubberBandEx::sltTimeOut()
{
    // A tick that arrives while the band is hidden is dropped, so the window is not repainted for
    // nothing.
    if (isVisible())
        emit sigHeartbeat();
}

VkWidgetData::VkWidgetData(VkFramelessSettings *settings, QWidget *widget)
    : m_settings(settings), m_widget(widget), m_savedFlags(widget->windowFlags())
{
    // Visibility is read before setWindowFlags(), which hides the window; read afterwards it would
    // be false and a shown window would stay hidden.
    const bool visible = m_widget->isVisible();
    m_widget->setAttribute(Qt::WA_MouseTracking, true);
    // Keep the window type: a managed window with a parent would otherwise
    // turn into a child widget of it.
    m_widget->setWindowFlags((m_savedFlags & Qt::WindowType_Mask) | Qt::CustomizeWindowHint
                             | Qt::FramelessWindowHint);
    m_widget->setAttribute(Qt::WA_Hover, true);
    syncRubberBand();
    // Changing the flags hides a visible window.
    m_widget->setVisible(visible);
}

VkWidgetData::~VkWidgetData()
{
    // Undoes the constructor in the same way, with visibility taken before the flags change. The
    // widget must still be alive here.
    const bool visible = m_widget->isVisible();
    m_widget->setAttribute(Qt::WA_MouseTracking, false);
    m_widget->setAttribute(Qt::WA_Hover, false);
    m_widget->setWindowFlags(m_savedFlags);
    m_widget->setVisible(visible);
    delete m_rubberBand;
    m_rubberBand = nullptr;
}

bool VkWidgetData::isRubberBandVisible() const
{
    return m_rubberBand && m_rubberBand->isVisible();
}

bool VkWidgetData::isMaximizedOrFullScreen() const
{
    return m_widget->isFullScreen() || m_widget->isMaximized();
}

// The casts rely on the event type alone, so a new case must cast to the class Qt uses for that
// type. Hover positions are local to the widget and become global first, since the edge tests work
// on global frame coordinates.
void VkWidgetData::dispatchMouseEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        beginDrag(static_cast<QMouseEvent *>(event));
        break;
    case QEvent::MouseButtonRelease:
        endDrag(static_cast<QMouseEvent *>(event));
        break;
    case QEvent::MouseMove:
        trackMove(static_cast<QMouseEvent *>(event));
        break;
    case QEvent::HoverMove:
        trackHover(m_widget->mapToGlobal(static_cast<QHoverEvent *>(event)->pos()));
        break;
    case QEvent::Leave:
        clearCursorOnLeave();
        break;
    default:
        break;
    }
}

void VkWidgetData::syncRubberBand()
{
    // One band serves both moving and resizing, so it goes only when both settings are off. If it
    // disappears during a drag, moveTo() and resizeTo() fall back to changing the widget itself.
    if (!m_settings->moveRubberBand && !m_settings->resizeRubberBand) {
        delete m_rubberBand;
        m_rubberBand = nullptr;
        return;
    }
    if (m_rubberBand)
        return;
    // Top-level, so it is placed in global coordinates.
    m_rubberBand = new QRubberBandEx(QRubberBand::Rectangle);
    m_rubberBand->setWindowOpacity(0.3);
    // The names are matched as strings at run time, so renaming the signal or the slot means
    // changing the text here too.
    connect(m_rubberBand, SIGNAL(sigHeartbeat()), this, SLOT(sltRubberHandHeartBeat()));
}

void VkWidgetData::commitRubberBand()
{
    // Drag state is cleared even with no band on screen, because this also ends live drags. A
    // second call finds the band hidden and leaves the geometry alone.
    m_leftButtonDown = false;
    m_pressHit.reset();
    if (isRubberBandVisible()) {
        m_rubberBand->hide();
        m_widget->setGeometry(m_rubberBand->geometry());
        m_rubberBand->stopHeartbeat();
    }
}

void VkWidgetData::sltRubberHandHeartBeat() { m_widget->update(); }

void VkWidgetData::beginDrag(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_leftButtonDown = true;
    // The button is noted as down before this return, but a maximized or full-screen window gets
    // no edge hit and no band.
    if (isMaximizedOrFullScreen())
        return;
    const QRect frame = m_widget->frameGeometry();
    m_pressHit.locate(event->globalPos(), frame, g_borderWidth);
    // Keeps the grabbed point under the cursor. A press at (130, 110) on a frame at (100, 100)
    // gives (30, 10); with the cursor later at (180, 160), moveTo() puts the frame at (150, 150).
    m_dragOffset = event->globalPos() - frame.topLeft();
    if (!m_rubberBand)
        return;
    // The press position decides which setting applies: resizing on an edge, moving elsewhere.
    // With that setting off, no band is shown even if one exists for the other.
    if (m_pressHit.onEdges ? !m_settings->resizeRubberBand : !m_settings->moveRubberBand)
        return;
    // Starting on the frame makes a click without movement harmless, as the commit then gives the
    // widget the geometry it already has.
    m_rubberBand->setGeometry(frame);
    m_rubberBand->show();
    m_rubberBand->startHeartbeat();
}

void VkWidgetData::endDrag(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        commitRubberBand();
}

void VkWidgetData::trackMove(QMouseEvent *event)
{
    // The edge hit stays as it was at the press, so the drag keeps its kind wherever the cursor
    // goes. An edge press with resizing off falls through to moving.
    if (m_leftButtonDown) {
        if (m_settings->resizeEnabled && m_pressHit.onEdges)
            resizeTo(event->globalPos());
        else if (m_settings->moveEnabled)
            moveTo(event->globalPos());
        return;
    }
    if (m_settings->resizeEnabled)
        refreshCursor(event->globalPos());
}

void VkWidgetData::trackHover(const QPoint &global)
{
    if (m_settings->resizeEnabled)
        refreshCursor(global);
}

void VkWidgetData::clearCursorOnLeave()
{
    // The cursor can outrun the widget during a drag, so the resize shape is kept while the button
    // is down.
    if (!m_leftButtonDown)
        m_widget->unsetCursor();
}

void VkWidgetData::moveTo(const QPoint &global)
{
    const QPoint target = global - m_dragOffset;
    if (m_settings->moveRubberBand && m_rubberBand)
        m_rubberBand->move(target);
    else
        m_widget->move(target);
}

void VkWidgetData::resizeTo(const QPoint &global)
{
    if (isMaximizedOrFullScreen())
        return;
    // Resizing starts from whichever rectangle is being changed. With a band that must be the
    // band, as the widget still has its old geometry until the commit.
    const bool banded = m_settings->resizeRubberBand && m_rubberBand;
    // The band is a frameless top-level: its geometry is its frame.
    const QRect start = banded ? m_rubberBand->geometry() : m_widget->frameGeometry();
    int left = start.left();
    int top = start.top();
    int right = start.right();
    int bottom = start.bottom();
    const int gx = global.x();
    const int gy = global.y();
    if (m_pressHit.onTopLeft) {
        left = gx;
        top = gy;
    } else if (m_pressHit.onBottomLeft) {
        left = gx;
        bottom = gy;
    } else if (m_pressHit.onTopRight) {
        right = gx;
        top = gy;
    } else if (m_pressHit.onBottomRight) {
        right = gx;
        bottom = gy;
    } else if (m_pressHit.onLeft) {
        left = gx;
    } else if (m_pressHit.onRight) {
        right = gx;
    } else if (m_pressHit.onTop) {
        top = gy;
    } else if (m_pressHit.onBottom) {
        bottom = gy;
    }
    // An edge dragged past its opposite drops the whole step, for both dimensions.
    if (right < left || bottom < top)
        return;
    // Below the minimum the dimension keeps its last accepted value.
    if (right - left + 1 < m_widget->minimumWidth()) {
        if (left == start.left())
            right = start.right();
        else
            left = start.left();
    }
    if (bottom - top + 1 < m_widget->minimumHeight()) {
        if (top == start.top())
            bottom = start.bottom();
        else
            top = start.top();
    }
    const QRect target(QPoint(left, top), QPoint(right, bottom));
    if (banded)
        m_rubberBand->setGeometry(target);
    else
        m_widget->setGeometry(target);
}

void VkWidgetData::refreshCursor(const QPoint &global)
{
    if (isMaximizedOrFullScreen()) {
        if (m_cursorChanged)
            m_widget->unsetCursor();
        return;
    }
    m_hoverHit.locate(global, m_widget->frameGeometry(), g_borderWidth);
    Qt::CursorShape shape;
    if (m_hoverHit.onTopLeft || m_hoverHit.onBottomRight)
        shape = Qt::SizeFDiagCursor;
    else if (m_hoverHit.onTopRight || m_hoverHit.onBottomLeft)
        shape = Qt::SizeBDiagCursor;
    else if (m_hoverHit.onLeft || m_hoverHit.onRight)
        shape = Qt::SizeHorCursor;
    else if (m_hoverHit.onTop || m_hoverHit.onBottom)
        shape = Qt::SizeVerCursor;
    else {
        // Unsetting only after a change made here keeps plain movement over the interior from
        // dropping a cursor the widget set itself.
        if (m_cursorChanged) {
            m_widget->unsetCursor();
            m_cursorChanged = false;
        }
        return;
    }
    m_widget->setCursor(shape);
    m_cursorChanged = true;
}

VkFramelessHelper::VkFramelessHelper(QObject *parent)
    : QObject(parent), m_settings(new VkFramelessSettings)
{
}

VkFramelessHelper::~VkFramelessHelper()
{
    // Works on a copy of the keys because take() changes the hash. Each entry is gone before its
    // data is deleted, so events raised while the flags are restored find no data; the settings go
    // last because the filter still reads them.
    const QList<QWidget *> widgets = m_settings->widgets.keys();
    for (QWidget *widget : widgets)
        delete m_settings->widgets.take(widget);
    delete m_settings;
}

void VkFramelessHelper::manageWidget(QWidget *widget)
{
    if (!widget || m_settings->widgets.contains(widget))
        return;
    // The data object is built first and reads the current settings, so a widget added later gets
    // its band at once if one is wanted.
    m_settings->widgets.insert(widget, new VkWidgetData(m_settings, widget));
    widget->installEventFilter(this);
}

void VkFramelessHelper::manageForResize(QWidget *widget)
{
    // The four settings belong to the helper, so this call also changes how its other widgets
    // behave, and does so even when the widget is null or already managed.
    manageWidget(widget);
    setMoveEnabled(false);
    setResizeEnabled(true);
    setMoveRubberBand(false);
    setResizeRubberBand(true);
}

void VkFramelessHelper::releaseWidget(QWidget *widget)
{
    // take() gives null for an unmanaged widget, which makes a repeated release harmless. The
    // filter comes off before the data's destructor changes the window flags.
    VkWidgetData *data = m_settings->widgets.take(widget);
    if (!data)
        return;
    widget->removeEventFilter(this);
    delete data;
}

void VkFramelessHelper::setMoveEnabled(bool enabled) { m_settings->moveEnabled = enabled; }
void VkFramelessHelper::setResizeEnabled(bool enabled) { m_settings->resizeEnabled = enabled; }

void VkFramelessHelper::setMoveRubberBand(bool enabled)
{
    m_settings->moveRubberBand = enabled;
    for (VkWidgetData *data : qAsConst(m_settings->widgets))
        data->syncRubberBand();
}

void VkFramelessHelper::setResizeRubberBand(bool enabled)
{
    m_settings->resizeRubberBand = enabled;
    for (VkWidgetData *data : qAsConst(m_settings->widgets))
        data->syncRubberBand();
}

bool VkFramelessHelper::moveEnabled() const { return m_settings->moveEnabled; }
bool VkFramelessHelper::resizeEnabled() const { return m_settings->resizeEnabled; }
bool VkFramelessHelper::moveRubberBand() const { return m_settings->moveRubberBand; }
bool VkFramelessHelper::resizeRubberBand() const { return m_settings->resizeRubberBand; }

void VkFramelessHelper::setBorderWidth(int width)
{
    if (width >= 0)
        g_borderWidth = width;
}

int VkFramelessHelper::borderWidth() { return g_borderWidth; }

VkWidgetData *VkFramelessHelper::widgetData(QWidget *widget) const
{
    return m_settings->widgets.value(widget, nullptr);
}

bool VkFramelessHelper::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Leave:
    case QEvent::HoverMove:
        if (!m_settings->widgets.isEmpty()) {
            // Objects without an entry, including those that are not widgets, give null here, as
            // manageWidget() never stores a null key.
            if (VkWidgetData *data = m_settings->widgets.value(qobject_cast<QWidget *>(watched))) {
                data->dispatchMouseEvent(event);
                m_rubberBandShown = data->isRubberBandVisible();
            }
        }
        break;
    default:
        break;
    }
    // A release outside the widget never reaches it: the next event seen
    // with the left button up ends the banded drag.
    if (m_rubberBandShown && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        bool anyVisible = false;
        // Only one flag records that a band was up, not whose, so all widgets are committed. Those
        // without a visible band merely have their drag state cleared.
        for (VkWidgetData *data : qAsConst(m_settings->widgets)) {
            data->commitRubberBand();
            anyVisible = anyVisible || data->isRubberBandVisible();
        }
        m_rubberBandShown = anyVisible;
    }
    // The event is never consumed, so the widget still handles its own clicks and moves.
    return false;
}
