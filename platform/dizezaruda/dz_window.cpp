// The surface's window and what the operator's mouse, keys and drops do.
#include "dizezarudawindow.h"

#include "dz_surface.h"

#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyleHints>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace dizezaruda {

namespace {

// The time bar covers one hour: 3600 s times 1000 gives 3,600,000 ms between its left and right
// ends.
constexpr qint64 kBarSpanMs = 3600 * 1000;

// Tells the buttons that act while held: ButtonAction starts them on press and ends them with one
// common signal on release. Both tests are ranges, so they depend on the order of the DBT_
// enumerators; a value inserted between the ends of a range becomes a lens button too.
bool IsLensButton(int type)
{
    return (type >= DBT_PTZ_ZOOM_IN && type <= DBT_PTZ_AUTO_FOCUS)
           || (type >= DBT_PAD_IRIS_CLOSE && type <= DBT_PAD_ZOOM_OUT);
}

} // namespace

// Moves the hover to a view and button, where -1 stands for no view and 0 for no button. Returns
// early when nothing changed, so plain mouse motion within a button causes no repaint or tooltip
// call.
void CDzSurface::SetHover(int view, int button)
{
    if (view == m_hoverView && button == m_hoverButton)
        return;
    // Crossing into another view repaints both: the old one still shows its hover state, the new
    // one has yet to show it.
    if (m_hoverView != view) {
        MarkDirty(m_hoverView);
        MarkDirty(view);
    } else {
        MarkDirty(view);
    }
    m_hoverView = view;
    m_hoverButton = button;
    // QToolTip belongs to the widgets module, so tips are skipped when the program runs on a plain
    // QGuiApplication and the cast gives null.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (app && m_window) {
        // A button without an entry in m_tooltips yields an empty string, which hides a tip left
        // over from the previous button.
        const QString tip = button ? m_tooltips.value(button) : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(QCursor::pos(), tip);
    }
}

// Picks the cursor by priority: view drag, then button, then PTZ mode, then the window's default.
// It reads m_press and the hover state, so it is called after those have changed.
void CDzSurface::UpdateCursor()
{
    if (!m_window)
        return;
    // Uses the configured image when there is one, otherwise the given standard shape.
    auto imageCursor = [](const QImage &image, Qt::CursorShape fallback) {
        return image.isNull() ? QCursor(fallback) : QCursor(QPixmap::fromImage(image));
    };
    // While something is pressed, the pressed view decides, even if the pointer has moved on over
    // another view.
    const int v = m_press.kind != CDzPress::None ? m_press.view : m_hoverView;
    if (m_press.kind == CDzPress::ViewDrag) {
        m_window->setCursor(Qt::ClosedHandCursor);
    } else if (m_hoverButton || m_press.kind == CDzPress::Button) {
        m_window->setCursor(m_press.kind == CDzPress::Button
                                ? imageCursor(m_fingerClick, Qt::PointingHandCursor)
                                : imageCursor(m_fingerOver, Qt::PointingHandCursor));
    } else if (v >= 0 && m_ui[size_t(v)].ptz) {
        m_window->setCursor(m_press.kind == CDzPress::Ptz ? imageCursor(m_handClick, Qt::ClosedHandCursor)
                                                          : imageCursor(m_handOver, Qt::OpenHandCursor));
    } else {
        m_window->unsetCursor();
    }
}

// Gives the quadrant of the view that holds pos: 0 upper left, 1 upper right, 2 lower left, 3
// lower right. In a 200 x 100 view at the origin the centre is (99, 49), so (150, 20) gives 1 and
// (150, 80) gives 3.
int CDzSurface::FisheyeRegion(int view, const QPoint &pos) const
{
    int kind = 0;
    {
        // The lock covers just the copy of the shared value; the geometry below is worked out
        // without it.
        std::lock_guard<std::mutex> lock(m_shared[size_t(view)].mutex);
        kind = m_shared[size_t(view)].pictureFisheye;
    }
    const QRect r = ViewRect(view);
    if ((kind != 3 && kind != 4) || r.isEmpty())
        return 0; // the panomorph modes show one picture
    const bool rightHalf = pos.x() > r.center().x();
    const bool lowerHalf = pos.y() > r.center().y();
    return (lowerHalf ? 2 : 0) + (rightHalf ? 1 : 0);
}

// Runs twice for a click: with press true from MousePress, then with press false from MouseRelease
// if the release counts. Lens buttons start on the press and stop on the release; the other
// buttons act on the release, so the operator can still slide off to cancel.
void CDzSurface::ButtonAction(int v, int type, bool press)
{
    QDizezarUdaWindow *w = m_window;
    CDzViewUi &u = m_ui[size_t(v)];
    if (press) {
        switch (type) {
        case DBT_PTZ_ZOOM_IN: case DBT_PAD_ZOOM_IN: emit w->signalPtzZoomIn(v); break;
        case DBT_PTZ_ZOOM_OUT: case DBT_PAD_ZOOM_OUT: emit w->signalPtzZoomOut(v); break;
        case DBT_PTZ_IRIS_CLOSE: case DBT_PAD_IRIS_CLOSE: emit w->signalPtzIrisClose(v); break;
        case DBT_PTZ_IRIS_OPEN: case DBT_PAD_IRIS_OPEN: emit w->signalPtzIrisOpen(v); break;
        case DBT_PTZ_FOCUS_NEAR: case DBT_PAD_FOCUS_NEAR: emit w->signalPtzFocusNear(v); break;
        case DBT_PTZ_FOCUS_FAR: case DBT_PAD_FOCUS_FAR: emit w->signalPtzFocusFar(v); break;
        case DBT_PTZ_SMART_FOCUS: emit w->signalSmartFocus(v); break;
        case DBT_PTZ_AUTO_FOCUS:
            // The state flips on the press; the release then goes through the lens branch below
            // like that of the other held buttons.
            u.autoFocus = !u.autoFocus;
            emit w->signalAutoFocus(v);
            break;
        default: break;
        }
        return;
    }
    // One signal ends the movement whichever lens button started it.
    if (IsLensButton(type)) {
        emit w->signalPtzMouseLButtonUp();
        return;
    }
    switch (type) {
    case DBT_EXIT:
        // The same button closes instant playback while that runs, and disconnects the view
        // otherwise.
        if (u.instPlay)
            emit w->signalCloseInstantPlayback(v);
        else
            emit w->signalDisconnect(v);
        break;
    case DBT_MIC: emit w->signalMic(); break;
    case DBT_AUDIO: emit w->signalAudio(); break;
    case DBT_SNAPSHOT: case DBT_IP_SNAPSHOT: emit w->signalSnapshot(); break;
    case DBT_INSTANT_PLAYBACK: emit w->signalInstantPlayback(v); break;
    // The PTZ, rotation and zoom buttons switch the view's mode themselves.
    case DBT_PTZ: m_owner->SetEnablePTZ(v, !u.ptz); break;
    case DBT_ROTATION: m_owner->SetEnableRotation(v, !u.rotationMode, u.angle); break;
    case DBT_DIGITAL_ZOOM: m_owner->SetEnableDigitalZoom(v, !u.zoom); break;
    case DBT_EMERGENCY_RECORD: emit w->signalEmergencyRecord(v); break;
    case DBT_PTZ_MANAGE: emit w->signalPtzManage(); break;
    case DBT_ROTATION_HANDLE: {
        // Turns by a quarter and keeps the angle at 180 or below: 90 becomes 180, and 180 becomes
        // 270, which wraps to -90.
        float next = u.angle + 90.0f;
        if (next > 180.0f)
            next -= 360.0f;
        m_owner->SetEnableRotation(v, true, next);
        break;
    }
    case DBT_ROTATION_BACK: {
        // Copied first because u refers to the live state; the owner's call and the signal then
        // get the same angle whatever SetEnableRotation does to it.
        const float angle = u.angle;
        m_owner->SetEnableRotation(v, false, angle);
        emit w->signalExitRotation(v, angle);
        break;
    }
    case DBT_IP_FAST_BACKWARD: emit w->signalFastBackwardPlay(v); break;
    case DBT_IP_STEP_BACKWARD: emit w->signalStepBackward(v); break;
    case DBT_IP_PLAY_PAUSE: {
        // The face flips at once, without waiting for playback to answer, and askPlay carries the
        // new state to the signal. The signal goes out after the lock is released, since a
        // directly connected slot that needs this view's mutex would otherwise deadlock.
        bool askPlay = false;
        {
            std::lock_guard<std::mutex> lock(m_shared[size_t(v)].mutex);
            askPlay = !m_shared[size_t(v)].playing;
            m_shared[size_t(v)].playing = askPlay;
        }
        emit w->signalPlayPause(v, askPlay);
        break;
    }
    case DBT_IP_STEP_FORWARD: emit w->signalStepForward(v); break;
    case DBT_IP_FAST_FORWARD: emit w->signalFastForwardPlay(v); break;
    case DBT_IP_MOVE_TIME: emit w->signalTimeJumpWidget(v, m_owner->GetCurTimeBar(v)); break;
    case DBT_IP_EXPORT: emit w->signalExport(v); break;
    default: break; // the sequence button has no action of its own
    }
    MarkDirty(v);
}

// Starts a press and records in m_press what it is, which MouseMove and MouseRelease then follow.
// The tests run from the topmost item down: page arrow, layout editor, context menu, button, time
// bar, and last the picture itself.
void CDzSurface::MousePress(QMouseEvent *e)
{
    // A nonzero m_lock blocks new presses, moves, wheel steps and keys.
    if (m_lock || !m_window)
        return;
    const QPoint pos = e->pos();
    // The arrows lie over the views, so they are tested first. On an 800 x 600 surface the hit
    // zones are x below 20 or above 780, with y between 272 and 328. The page turns on release.
    if (e->button() == Qt::LeftButton && m_hoverArrows && PageCount() > 1 && !m_editor.IsActive()) {
        const QSize size = SurfaceSize();
        if (pos.y() > size.height() / 2 - 28 && pos.y() < size.height() / 2 + 28
            && (pos.x() < 20 || pos.x() > size.width() - 20)) {
            m_press = CDzPress{};
            m_press.kind = CDzPress::PageArrow;
            m_press.button = pos.x() < 20 ? DBT_ARROW_LEFT : DBT_ARROW_RIGHT;
            return;
        }
    }
    const int v = ViewAt(pos);
    if (v < 0)
        return;
    // The selection moves before the mouse button is looked at, so a right click selects its view
    // too.
    if (v != m_select) {
        MarkDirty(m_select);
        MarkDirty(v);
        m_select = v;
    }
    QDizezarUdaWindow *w = m_window;
    // While the editor is active the views get no clicks: a left press anchors a cell selection,
    // which MouseMove stretches, and a right press asks for the editor's menu.
    if (m_editor.IsActive()) {
        if (e->button() == Qt::LeftButton) {
            m_press = CDzPress{};
            m_press.kind = CDzPress::EditCells;
            m_press.anchorCell = m_editor.CellAt(pos, SurfaceSize());
            m_editor.SetSelection(m_press.anchorCell, m_press.anchorCell);
            MarkAllDirty();
        } else if (e->button() == Qt::RightButton) {
            emit w->signalCustomLayoutContextMenu(e);
        }
        return;
    }
    const CDzViewUi &u = m_ui[size_t(v)];
    // Modes can be on together, so the order decides which menu appears: rotation, zoom, PTZ,
    // instant playback, then the general one. No press is started.
    if (e->button() == Qt::RightButton) {
        if (u.rotationMode)
            emit w->signalRotContextMenu(e);
        else if (u.zoom)
            emit w->signalDigitalZoomContextMenu(e);
        else if (u.ptz)
            emit w->signalPtzContextMenu(e);
        else if (u.instPlay)
            emit w->signalInstPlayContextMenu(e);
        else
            emit w->signalContextMenu(e);
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    emit w->signalChannelSelect(v);
    // Starts from a blank press so that nothing from an earlier one, such as its button or zoom
    // rectangle, carries over.
    m_press = CDzPress{};
    m_press.view = v;
    m_press.start = m_press.last = pos;
    for (const CDzButton &b : Buttons(v)) {
        if (b.rect.contains(pos)) {
            m_press.kind = CDzPress::Button;
            m_press.button = b.type;
            ButtonAction(v, b.type, true);
            MarkDirty(v);
            UpdateCursor();
            return;
        }
    }
    // The bar takes clicks up to 4 pixels above and below its rectangle, which makes a thin bar
    // easier to hit.
    if (TimeBarVisible(v) && TimeBarRect(v).adjusted(0, -4, 0, 4).contains(pos)) {
        m_press.kind = CDzPress::TimeBar;
        m_barClickView.store(v);
        // Handles the press as a first move, so a click without motion also puts the bar's cursor
        // under the pointer.
        MouseMove(e);
        return;
    }
    // Published as an atomic so that other threads can ask which view is held; MouseRelease sets
    // it back to -1.
    m_bgClickView.store(v);
    int fisheye = 0;
    {
        std::lock_guard<std::mutex> lock(m_shared[size_t(v)].mutex);
        fisheye = m_shared[size_t(v)].pictureFisheye;
    }
    // A fisheye picture takes the drag ahead of PTZ and zoom, even if those modes are on. A plain
    // background press may still become a view drag in MouseMove.
    if (fisheye != 0) {
        m_press.kind = CDzPress::Fisheye;
        emit w->signalFisheyePtzStart();
    } else if (u.ptz) {
        m_press.kind = CDzPress::Ptz;
        emit w->signalPtzMouseLButtonDown(v);
    } else if (u.zoom) {
        m_press.kind = CDzPress::Zoom;
        // The drag is measured from this rectangle, not from the last move.
        m_press.zoomAtStart = u.zoomRect;
    } else {
        m_press.kind = CDzPress::Background;
    }
    UpdateCursor();
}

// Without a press this tracks the hover; with one it continues whatever MousePress began. Cases
// that break fall through to the repaint of the pressed view, while hover and button presses
// return before it.
void CDzSurface::MouseMove(QMouseEvent *e)
{
    if (m_lock || !m_window)
        return;
    const QPoint pos = e->pos();
    QDizezarUdaWindow *w = m_window;
    const int v = m_press.view;
    switch (m_press.kind) {
    case CDzPress::None:
    case CDzPress::PageArrow: {
        const int over = ViewAt(pos);
        int button = 0;
        if (over >= 0)
            for (const CDzButton &b : Buttons(over))
                if (b.rect.contains(pos))
                    button = b.type;
        const QSize size = SurfaceSize();
        // The arrows appear within 40 pixels of either side, wider than the 20 that take a click,
        // so they are visible before the pointer reaches them.
        const bool arrows = pos.x() < 40 || pos.x() > size.width() - 40;
        if (arrows != m_hoverArrows) {
            m_hoverArrows = arrows;
            MarkAllDirty();
        }
        SetHover(over, button);
        UpdateCursor();
        return;
    }
    case CDzPress::Button:
        // Motion does not change a held button; MouseRelease decides by where the pointer ends up.
        return;
    case CDzPress::TimeBar: {
        const QRect bar = TimeBarRect(v);
        CDzViewShared &s = m_shared[size_t(v)];
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.barStart != kNoTime && bar.width() > 0) {
            // Turns the pointer's place on the bar into a time. With the bar's left at 100 and
            // width 400, x = 200 gives 0.25, or 900,000 ms: 15 minutes after barStart. Clamping
            // holds the cursor at an end when the pointer leaves the bar.
            const double f = std::clamp(double(pos.x() - bar.left()) / bar.width(), 0.0, 1.0);
            s.barCursor = s.barStart + qint64(f * kBarSpanMs);
        }
        break;
    }
    case CDzPress::Ptz: {
        const QRect r = ViewRect(v);
        // Both start at 0 and are read back after the signal returns, so they stay 0 if no slot
        // answers during the call.
        int pan = 0, tilt = 0;
        emit w->signalPtzMouseMove(QRectF(r), pos - r.center(), pan, tilt);
        m_ptzPan = pan;
        m_ptzTilt = tilt;
        break;
    }
    case CDzPress::Fisheye:
        // The region comes from the press point, so a drag stays with the quadrant it began in.
        // The offset is the whole way since the press, not the step since the last event.
        emit w->signalFisheyePtzMouseMove(v, FisheyeRegion(v, m_press.start), QPointF(pos - m_press.start));
        break;
    case CDzPress::Zoom: {
        CDzViewUi &u = m_ui[size_t(v)];
        const QRect r = ViewRect(v);
        if (r.width() > 0 && r.height() > 0) {
            // Scales pixels to picture units: with a zoom width of 0.5 in a view 400 pixels wide,
            // 100 pixels to the right give 0.125. The rectangle moves the opposite way, so the
            // picture follows the pointer.
            const QPointF d(double(pos.x() - m_press.start.x()) / r.width() * m_press.zoomAtStart.width(),
                            double(pos.y() - m_press.start.y()) / r.height() * m_press.zoomAtStart.height());
            QRectF z = m_press.zoomAtStart.translated(-d);
            // Keeps the rectangle inside the picture: at width 0.5 its left edge stays between 0
            // and 0.5.
            z.moveLeft(std::clamp(z.left(), 0.0, 1.0 - z.width()));
            z.moveTop(std::clamp(z.top(), 0.0, 1.0 - z.height()));
            u.zoomRect = z;
        }
        break;
    }
    case CDzPress::EditCells:
        m_editor.SetSelection(m_press.anchorCell, m_editor.CellAt(pos, SurfaceSize()));
        MarkAllDirty();
        break;
    case CDzPress::Background:
        // A press becomes a drag once it has moved the platform's drag distance, so a shaky click
        // stays a click. The view must have video or be under control, otherwise there is nothing
        // to carry.
        if ((pos - m_press.start).manhattanLength() >= QGuiApplication::styleHints()->startDragDistance()
            && (m_slots[size_t(v)].HasVideo() || m_ui[size_t(v)].control)) {
            m_press.kind = CDzPress::ViewDrag;
            UpdateCursor();
        } else {
            break;
        }
        [[fallthrough]];
    case CDzPress::ViewDrag: {
        // The pointer can leave the surface during a drag; there is then no view to highlight as
        // the target.
        const int target = QRect(QPoint(0, 0), SurfaceSize()).contains(pos) ? ViewAt(pos) : -1;
        if (target != m_dropHover) {
            MarkDirty(m_dropHover);
            m_dropHover = target;
        }
        break;
    }
    }
    m_press.last = pos;
    MarkDirty(v);
}

// Ends the press and carries out its result. m_lock is not tested, so a press begun before locking
// still ends and its PTZ or fisheye stop signal goes out.
void CDzSurface::MouseRelease(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_window)
        return;
    // Works on a copy and clears m_press before signals go out, so a slot that runs its own event
    // loop finds no press in progress.
    const CDzPress press = m_press;
    m_press = CDzPress{};
    m_bgClickView.store(-1);
    m_barClickView.store(-1);
    QDizezarUdaWindow *w = m_window;
    const QPoint pos = e->pos();
    const int v = press.view;
    switch (press.kind) {
    case CDzPress::Button: {
        // A lens button counts as released inside wherever the pointer is, because the movement
        // begun on the press has to be stopped. Other buttons need the pointer still on them.
        bool inside = IsLensButton(press.button);
        for (const CDzButton &b : Buttons(v))
            if (b.type == press.button && b.rect.contains(pos))
                inside = true;
        if (inside)
            ButtonAction(v, press.button, false);
        break;
    }
    case CDzPress::TimeBar:
        emit w->signalTimeJump(v, m_owner->GetCurTimeBar(v));
        break;
    case CDzPress::Ptz:
        m_ptzPan = m_ptzTilt = 0;
        emit w->signalPtzMouseLButtonUp();
        break;
    case CDzPress::Fisheye:
        emit w->signalFisheyePtzStop();
        break;
    case CDzPress::ViewDrag: {
        MarkDirty(m_dropHover);
        m_dropHover = -1;
        // Inside the surface the two views trade channels, unless the drop is on the same view or
        // on none. Outside, listeners get the widget under the pointer, which is null when the
        // program has none there.
        if (QRect(QPoint(0, 0), SurfaceSize()).contains(pos)) {
            const int target = ViewAt(pos);
            if (target >= 0 && target != v)
                emit w->signalExchangeChannel(v, target);
        } else {
            QWidget *target = nullptr;
            if (qobject_cast<QApplication *>(QCoreApplication::instance()))
                target = QApplication::widgetAt(e->globalPos());
            emit w->signalVideoDropOtherPanel(target, e->globalPos(), v);
        }
        break;
    }
    case CDzPress::PageArrow:
        TurnPage(press.button == DBT_ARROW_LEFT ? -1 : 1);
        break;
    default:
        break;
    }
    MarkDirty(v);
    UpdateCursor();
}

// Enlarges or restores a view. Double clicks on buttons and the time bar are left out, since there
// they are just two quick clicks.
void CDzSurface::MouseDoubleClick(QMouseEvent *e)
{
    if (m_lock || m_editor.IsActive() || e->button() != Qt::LeftButton)
        return;
    const int v = ViewAt(e->pos());
    if (v < 0)
        return;
    for (const CDzButton &b : Buttons(v))
        if (b.rect.contains(e->pos()))
            return;
    if (TimeBarVisible(v) && TimeBarRect(v).adjusted(0, -4, 0, 4).contains(e->pos()))
        return;
    ToggleMaximize(v);
}

void CDzSurface::Wheel(QWheelEvent *e)
{
    if (m_lock || !m_window)
        return;
    const QPoint pos = e->position().toPoint();
    const int v = ViewAt(pos);
    // Qt reports 120 for one notch of a usual wheel; the integer division turns smaller deltas
    // into 0 steps, which end here.
    const int steps = e->angleDelta().y() / 120;
    if (v < 0 || steps == 0)
        return;
    CDzViewUi &u = m_ui[size_t(v)];
    int fisheye = 0;
    {
        std::lock_guard<std::mutex> lock(m_shared[size_t(v)].mutex);
        fisheye = m_shared[size_t(v)].pictureFisheye;
    }
    if (u.zoom) {
        const QRect r = ViewRect(v);
        // One notch forward shows 0.8 of the former width, one back 1.25 times it. The width stays
        // between 1/8 and the full picture, so enlargement ends at 8 times.
        const double scale = std::pow(0.8, steps);
        const double width = std::clamp(u.zoomRect.width() * scale, 1.0 / 8, 1.0);
        // Zoom about the point under the pointer.
        const double fx = double(pos.x() - r.left()) / std::max(1, r.width());
        const double fy = double(pos.y() - r.top()) / std::max(1, r.height());
        // Keeps the picture point under the pointer in place. From the full picture with fx = 0.25
        // and one notch, the width is 0.8 and the left edge 0.25 - 0.2 = 0.05; the pointer is
        // still at 0.05 + 0.25 * 0.8 = 0.25.
        const QPointF at(u.zoomRect.left() + fx * u.zoomRect.width(), u.zoomRect.top() + fy * u.zoomRect.height());
        // Width and height are equal fractions of the picture, so zooming does not distort it.
        QRectF z(at.x() - fx * width, at.y() - fy * width, width, width);
        // Near an edge, staying inside the picture wins over holding the point under the pointer.
        z.moveLeft(std::clamp(z.left(), 0.0, 1.0 - width));
        z.moveTop(std::clamp(z.top(), 0.0, 1.0 - width));
        u.zoomRect = z;
        MarkDirty(v);
    } else if (fisheye != 0) {
        // Just the direction is sent: several notches in one event count as one step.
        emit m_window->signalFisheyePtzZoom(v, FisheyeRegion(v, pos), steps > 0 ? 1 : -1);
    }
}

// Clears the hover when the pointer leaves the window. m_press stays as it is, so a drag under way
// goes on.
void CDzSurface::Leave()
{
    if (m_hoverArrows) {
        m_hoverArrows = false;
        MarkAllDirty();
    }
    SetHover(-1, 0);
}

} // namespace dizezaruda

using dizezaruda::CDzSurface;

// Copies a drop event into a value that can outlive it. The event's mime data belongs to the drag,
// so the bytes are read out here format by format, in the order the source lists them.
QDizezarUdaDrop QDizezarUdaDrop::of(const QDropEvent &event)
{
    QDizezarUdaDrop drop;
    drop.position = event.posF();
    drop.possibleActions = event.possibleActions();
    drop.dropAction = event.dropAction();
    drop.buttons = event.mouseButtons();
    drop.modifiers = event.keyboardModifiers();
    if (const QMimeData *source = event.mimeData())
        for (const QString &format : source->formats())
            drop.data.append(qMakePair(format, source->data(format)));
    return drop;
}

// Rebuilds mime data from the copied pairs; the caller owns the result.
std::unique_ptr<QMimeData> QDizezarUdaDrop::mimeData() const
{
    auto copy = std::make_unique<QMimeData>();
    for (const QPair<QString, QByteArray> &entry : data)
        copy->setData(entry.first, entry.second);
    return copy;
}

QDizezarUdaWindow::QDizezarUdaWindow(CDzSurface *surface) : m_surface(surface), m_store(this)
{
    // The static's initializer runs once per process, however many windows are made. Queued
    // connections need these types registered; for the event pointers they would copy the pointer,
    // not the event.
    static const bool registered = [] {
        qRegisterMetaType<QDizezarUdaDrop>("QDizezarUdaDrop");
        qRegisterMetaType<QMouseEvent *>("QMouseEvent*");
        qRegisterMetaType<QKeyEvent *>("QKeyEvent*");
        qRegisterMetaType<QFocusEvent *>("QFocusEvent*");
        return true;
    }();
    Q_UNUSED(registered);
}

QDizezarUdaWindow::~QDizezarUdaWindow() = default;

// Gives a null rectangle when the view does not exist or does not show that button at present.
QRect QDizezarUdaWindow::buttonRect(int view, int buttonType) const
{
    if (!m_surface->ViewOk(view))
        return {};
    for (const dizezaruda::CDzButton &b : m_surface->Buttons(view))
        if (b.type == buttonType)
            return b.rect;
    return {};
}

QRect QDizezarUdaWindow::timeBarRect(int view) const
{
    return m_surface->ViewOk(view) && m_surface->TimeBarVisible(view) ? m_surface->TimeBarRect(view)
                                                                       : QRect();
}

// Highlights the view under a drag and returns it, or -1 when there is none. Repaints happen just
// when the target changes, as moves arrive in quick succession.
int QDizezarUdaWindow::slotVideoDrag(QPoint globalPosition)
{
    const int v = m_surface->ViewAt(mapFromGlobal(globalPosition));
    if (v != m_surface->m_dropHover) {
        m_surface->MarkDirty(m_surface->m_dropHover);
        m_surface->m_dropHover = v;
        m_surface->MarkDirty(v);
    }
    return v;
}

// Ends the highlight and returns the view at the given position. event() calls it with (-1, -1)
// for the clearing alone and ignores the result.
int QDizezarUdaWindow::slotVideoDrop(QPoint globalPosition)
{
    m_surface->MarkDirty(m_surface->m_dropHover);
    m_surface->m_dropHover = -1;
    return m_surface->ViewAt(mapFromGlobal(globalPosition));
}

bool QDizezarUdaWindow::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Drag enter and drag move events derive from QDropEvent, so one cast serves both.
        auto *d = static_cast<QDropEvent *>(e);
        d->acceptProposedAction();
        slotVideoDrag(mapToGlobal(d->pos()));
        return true;
    }
    case QEvent::DragLeave:
        slotVideoDrop(QPoint(-1, -1));
        return true;
    case QEvent::Drop: {
        auto *d = static_cast<QDropEvent *>(e);
        slotVideoDrop(QPoint(-1, -1));
        // The target comes from the event's own position, since the call above was made just to
        // clear the highlight.
        const int view = m_surface->ViewAt(d->pos());
        d->acceptProposedAction();
        // The source is null when the drag comes from another application.
        emit signalDropEvent(QDizezarUdaDrop::of(*d), d->source(), view);
        return true;
    }
    case QEvent::Leave:
        // Breaks instead of returning, so the base class sees the leave event too.
        m_surface->Leave();
        break;
    case QEvent::UpdateRequest:
        m_surface->Paint(true);
        return true;
    default:
        break;
    }
    return QWindow::event(e);
}

void QDizezarUdaWindow::exposeEvent(QExposeEvent *)
{
    // Expose events also come when the window gets hidden, and then there is nothing to paint.
    if (isExposed())
        m_surface->Paint(true);
}

void QDizezarUdaWindow::resizeEvent(QResizeEvent *)
{
    // Resizes can arrive while the surface is not created or already destroyed. The layout is
    // redone before painting because the views' rectangles depend on the new size.
    if (m_surface->Alive()) {
        m_surface->Relayout();
        if (isExposed())
            m_surface->Paint(true);
    }
}

void QDizezarUdaWindow::mousePressEvent(QMouseEvent *e) { m_surface->MousePress(e); }
void QDizezarUdaWindow::mouseReleaseEvent(QMouseEvent *e) { m_surface->MouseRelease(e); }
void QDizezarUdaWindow::mouseDoubleClickEvent(QMouseEvent *e) { m_surface->MouseDoubleClick(e); }
void QDizezarUdaWindow::mouseMoveEvent(QMouseEvent *e) { m_surface->MouseMove(e); }
void QDizezarUdaWindow::wheelEvent(QWheelEvent *e) { m_surface->Wheel(e); }

void QDizezarUdaWindow::keyPressEvent(QKeyEvent *e)
{
    // A locked surface drops the key; otherwise it goes out as a signal and the base class is not
    // called.
    if (!m_surface->m_lock)
        emit signalKeyPress(e);
}

void QDizezarUdaWindow::focusInEvent(QFocusEvent *e)
{
    emit sigFocusIn(e);
}

void QDizezarUdaWindow::focusOutEvent(QFocusEvent *e)
{
    emit sigFocusOut(e);
}
