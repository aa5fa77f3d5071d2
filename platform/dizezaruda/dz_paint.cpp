// Drawing of the grid on the GUI thread: only the views that changed, each
// its picture or ground, then its marks and overlays, clipped to the view.
#include "dz_surface.h"

#include "dizezarudawindow.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <utility>

namespace dizezaruda {

namespace {

// kAccent marks what the user acts on: the selected view, editor cells, the PTZ drag arrow and
// buttons that are on.
const QColor kAccent(0x3d, 0x8e, 0xe6);
const QColor kAlarm(0xe5, 0x39, 0x35);
const QColor kMotion(0xff, 0xa0, 0x00);
const QColor kRecord(0xd3, 0x2f, 0x2f);
const QColor kSpot(0xff, 0xd6, 0x00);
const QColor kText(0xee, 0xee, 0xee);
const QColor kPanel(0, 0, 0, 170);

constexpr int kBarHeight = 14; // the time bar
// One hour in milliseconds. PaintRecordedMinutes divides it by 1000 because its marks are keyed in
// seconds.
constexpr qint64 kBarSpanMs = 3600 * 1000;

// Labels of the stand-in pictures drawn while the skin gave none.
const char *FallbackLabel(int type, bool on)
{
    // The result is a string literal, so callers need not keep or free it. The on flag matters for
    // play/pause alone, and a type without a case shows a question mark.
    switch (type) {
    case DBT_STATUS_RECORD: return "R";
    case DBT_STATUS_ALARM: return "A";
    case DBT_STATUS_MOTION: return "M";
    case DBT_STATUS_ERECORD: return "E";
    case DBT_EXIT: return "X";
    case DBT_ARROW_LEFT: case DBT_ROTATION_BACK: return "<";
    case DBT_ARROW_RIGHT: return ">";
    case DBT_MIC: return "MIC";
    case DBT_AUDIO: return "SND";
    case DBT_SNAPSHOT: case DBT_IP_SNAPSHOT: return "CAP";
    case DBT_INSTANT_PLAYBACK: return "IP";
    case DBT_PTZ: return "PTZ";
    case DBT_ROTATION: return "ROT";
    case DBT_SEQUENCE: return "SEQ";
    case DBT_DIGITAL_ZOOM: return "DZ";
    case DBT_EMERGENCY_RECORD: return "REC";
    case DBT_PTZ_ZOOM_IN: case DBT_PAD_ZOOM_IN: return "Z+";
    case DBT_PTZ_ZOOM_OUT: case DBT_PAD_ZOOM_OUT: return "Z-";
    case DBT_PTZ_IRIS_CLOSE: case DBT_PAD_IRIS_CLOSE: return "I-";
    case DBT_PTZ_IRIS_OPEN: case DBT_PAD_IRIS_OPEN: return "I+";
    case DBT_PTZ_FOCUS_NEAR: case DBT_PAD_FOCUS_NEAR: return "F-";
    case DBT_PTZ_FOCUS_FAR: case DBT_PAD_FOCUS_FAR: return "F+";
    case DBT_PTZ_SMART_FOCUS: return "SF";
    case DBT_PTZ_AUTO_FOCUS: return "AF";
    case DBT_PTZ_MANAGE: return "SET";
    case DBT_PAD_CENTER: return "o";
    case DBT_ROTATION_HANDLE: return "R";
    case DBT_IP_FAST_BACKWARD: return "<<";
    case DBT_IP_STEP_BACKWARD: return "|<";
    case DBT_IP_PLAY_PAUSE: return on ? "||" : ">";
    case DBT_IP_STEP_FORWARD: return ">|";
    case DBT_IP_FAST_FORWARD: return ">>";
    case DBT_IP_MOVE_TIME: return "T";
    case DBT_IP_EXPORT: return "EXP";
    default: return "?";
    }
}

} // namespace

QImage CDzSurface::ButtonImage(int type, int state) const
{
    // The type fills the upper 32 bits of the key and the state the lower 32. Going through
    // unsigned keeps a negative state from spreading its sign bit over the type.
    auto it = m_buttonImages.constFind(qint64(type) << 32 | qint64(unsigned(state)));
    if (it != m_buttonImages.constEnd() && !it->isNull())
        return *it;
    // A state without a picture of its own shows the face's normal picture.
    const int normal = (state & (DZ_BTN_ON_NORMAL | DZ_BTN_ON_PRESSED | DZ_BTN_ON_HOVER))
                           ? DZ_BTN_ON_NORMAL
                           : DZ_BTN_NORMAL;
    // The fallback keeps the on or off face: a missing "on, hovered" picture becomes "on, normal",
    // so the button does not look switched off while the pointer is over it.
    it = m_buttonImages.constFind(qint64(type) << 32 | normal);
    return it != m_buttonImages.constEnd() ? *it : QImage();
}

// Draws one pass into the backing store and flushes it. Bit v of dirty stands for view number v,
// counted over all pages, and full overrides the bits. Flush calls this after taking the newest
// pictures, so PaintView finds them in the slots.
void CDzSurface::Paint(bool full, quint64 dirty)
{
    // Counted before the exposure test, so passes that draw nothing are included.
    m_paints.fetch_add(1, std::memory_order_relaxed);
    if (!m_window || !m_window->isExposed())
        return;
    QBackingStore *store = m_window->backingStore();
    const QSize size = m_window->size();
    // The backing store has to have the window's size before painting starts, because all
    // rectangles below are in window coordinates.
    if (store->size() != size)
        store->resize(size);
    QRegion region;
    // The layout editor and the lock veil lie across the whole window, so while either is up a
    // pass repaints everything, whatever the dirty bits say.
    const bool whole = full || m_editor.IsActive() || m_lock;
    if (whole) {
        region = QRect(QPoint(0, 0), size);
    } else {
        // The bit is chosen by view number, not by place on the page. With 16 views per page, the
        // first place on page two is view 16 and tests bit 16.
        for (int i = 0; i < ShownCount(); ++i)
            if (dirty & (quint64(1) << (FirstShown() + i)))
                region += ViewRect(FirstShown() + i);
    }
    // Happens when the dirty views are all on other pages; there is then nothing to draw or flush.
    if (region.isEmpty())
        return;
    store->beginPaint(region);
    QPaintDevice *device = store->paintDevice();
    {
        // The block ends the painter before endPaint runs. Qt requires painters on the store's
        // device to be finished by then.
        QPainter p(device);
        p.setFont(m_font);
        // Only the views that changed are drawn; the lines between views
        // change with the whole grid.
        p.setClipRegion(region);
        // The stroke colour goes under everything, so it stays visible in the gaps that the views
        // leave between them.
        if (whole)
            p.fillRect(QRect(QPoint(0, 0), size), m_stroke);
        for (int i = 0; i < ShownCount(); ++i) {
            const int v = FirstShown() + i;
            if (region.intersects(ViewRect(v)))
                PaintView(p, v);
        }
        // The editor replaces the views drawn above: it fills the window again, then draws the
        // dotted raster, the numbered cells and the current selection on top.
        if (m_editor.IsActive()) {
            const CDzGrid &g = m_editor.Grid();
            p.fillRect(QRect(QPoint(0, 0), size), m_stroke);
            p.setPen(QPen(QColor(255, 255, 255, 40), 1, Qt::DotLine));
            // Starts at 1 because the outer edges need no line. Multiplying before dividing
            // spreads the rounding: 1000 pixels in 3 columns gives lines at 333 and 666.
            for (int x = 1; x < g.cols; ++x)
                p.drawLine(x * size.width() / g.cols, 0, x * size.width() / g.cols, size.height());
            for (int y = 1; y < g.rows; ++y)
                p.drawLine(0, y * size.height() / g.rows, size.width(), y * size.height() / g.rows);
            for (int i = 0; i < g.cells.size(); ++i) {
                const QRect r = g.PlaceCells(g.cells[i], size);
                p.fillRect(r, m_ground);
                p.setPen(kText);
                p.drawText(r, Qt::AlignCenter, QString::number(i + 1));
            }
            // The selection is in grid cells, like the cells themselves, and PlaceCells turns it
            // into window pixels.
            const QRect sel = m_editor.Selection();
            if (!sel.isEmpty()) {
                const QRect r = g.PlaceCells(sel, size);
                p.fillRect(r, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 90));
                p.setPen(QPen(kAccent, 2));
                // Pulled in by one pixel so that the 2 pixel pen stays inside the selected cells.
                p.drawRect(r.adjusted(1, 1, -1, -1));
            }
        }
        // Arrows appear only when there is a page to turn to. The clip region still applies, so in
        // a partial pass they are redrawn just where they cover changed views.
        if (m_hoverArrows && PageCount() > 1 && !m_editor.IsActive()) {
            const int s = 28;
            const QRect left(4, size.height() / 2 - s, s / 2 + 2, 2 * s);
            // Mirrors the left arrow with the same 4 pixel margin. In a window 800 wide, the left
            // arrow covers x 4 to 19 and the right one x 780 to 795.
            const QRect right(size.width() - s / 2 - 6, size.height() / 2 - s, s / 2 + 2, 2 * s);
            for (const auto &a : {std::make_pair(left, int(DBT_ARROW_LEFT)),
                                  std::make_pair(right, int(DBT_ARROW_RIGHT))}) {
                const QImage img = ButtonImage(a.second, DZ_BTN_NORMAL);
                if (!img.isNull()) {
                    p.drawImage(a.first, img);
                } else {
                    p.fillRect(a.first, kPanel);
                    p.setPen(kText);
                    p.drawText(a.first, Qt::AlignCenter, QLatin1String(FallbackLabel(a.second, false)));
                }
            }
        }
        // The veil goes on last, so views and arrows stay dimly visible beneath it. Buttons
        // returns an empty list while the lock is set, so no controls show through.
        if (m_lock) {
            const QRect all(QPoint(0, 0), size);
            p.fillRect(all, QColor(0, 0, 0, 170));
            // A padlock in the middle of the grid.
            const int u = std::max(12, std::min(size.width(), size.height()) / 12);
            // The unit u scales the padlock: a 1920x1080 window gives u = 90, so a body 270 wide
            // and 180 high. Its lower limit is 12.
            const QPoint c = all.center();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(kText, u / 4.0));
            p.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is the upper half
            // circle. It ends at c.y() - u, where the two straight legs take over.
            p.drawArc(QRect(c.x() - u, c.y() - 2 * u, 2 * u, 2 * u), 0, 180 * 16);
            p.drawLine(c.x() - u, c.y() - u, c.x() - u, c.y());
            p.drawLine(c.x() + u, c.y() - u, c.x() + u, c.y());
            p.setPen(Qt::NoPen);
            p.setBrush(kText);
            // Drawn after the shackle, with its top a quarter unit above the centre, so the body
            // covers the lower ends of the legs.
            p.drawRoundedRect(QRect(c.x() - u * 3 / 2, c.y() - u / 4, 3 * u, 2 * u), u / 4.0, u / 4.0);
        }
    }
    store->endPaint();
    store->flush(region);
    // Arrivals are reported after the flush, so the reported time includes drawing and handing
    // over the pixels. All pictures of one pass share the same end time.
    if (!m_paintedArrivals.isEmpty()) {
        const qint64 now = SteadyNs();
        // The list is moved out before the observer is called, so arrivals added during a callback
        // go to a fresh list and do not disturb the loop.
        const QVector<QPair<int, qint64>> painted = std::exchange(m_paintedArrivals, {});
        for (const auto &entry : painted) {
            if (m_paintObserver)
                m_paintObserver(m_paintObserverUser, entry.first, entry.second, now);
        }
    }
}

// Draws one view from back to front: picture, warning, caption, time, overlays, buttons, borders.
// Later steps cover earlier ones, so their order decides what stays visible.
void CDzSurface::PaintView(QPainter &p, int v)
{
    const QRect r = ViewRect(v);
    if (r.isEmpty())
        return;
    const CDzViewUi &u = m_ui[size_t(v)];
    // Paired with restore at the end, so the clip, pens and brushes set for this view do not reach
    // the next one.
    p.save();
    // Replaces the clip region of the pass with this view's rectangle, so long texts and overlays
    // cannot run into a neighbour.
    p.setClipRect(r);
    CDzPictureMeta meta;
    // The pointer is null while the view has no picture; meta is used for the time only when there
    // is one.
    const QImage *picture = m_slots[size_t(v)].Shown(&meta);
    PaintPicture(p, v, picture, meta);
    // A lost connection takes precedence over video loss when both are set. The veil is darker
    // over a picture, 170 against 90, so the message stays readable.
    if (u.disconnect || u.videoLoss) {
        p.fillRect(r, QColor(0, 0, 0, picture ? 170 : 90));
        p.setPen(u.disconnect ? kAlarm : kMotion);
        p.drawText(r, Qt::AlignCenter, u.disconnect ? m_disconnectMsg : QStringLiteral("Video Loss"));
    }
    // Computed once for both users: the caption must avoid the same buttons that PaintButtons
    // draws later.
    const QVector<CDzButton> buttons = Buttons(v);
    PaintCaption(p, v, buttons);
    if (picture)
        PaintDateTime(p, v, meta);
    PaintRotationInfo(p, v);
    PaintPtz(p, v);
    if (TimeBarVisible(v))
        PaintTimeBar(p, v);
    PaintButtons(p, v, buttons);
    // zoomRect is a fraction of the picture, so a width of 0.25 shows "x4.0". The limit of 0.999
    // hides the label for the whole picture despite rounding.
    if (u.zoom && u.zoomRect.width() < 0.999) {
        p.setPen(kText);
        p.drawText(r.adjusted(6, 0, 0, -6), Qt::AlignLeft | Qt::AlignBottom,
                   QStringLiteral("x%1").arg(1.0 / u.zoomRect.width(), 0, 'f', 1));
    }
    // Borders come last so that no overlay or button hides the event, selection or drop frame.
    PaintBorders(p, v);
    p.restore();
}

// The picture, turned and zoomed as the view asks, or the ground with the
// faded logo.
void CDzSurface::PaintPicture(QPainter &p, int v, const QImage *picture, const CDzPictureMeta &meta)
{
    // Turns are whole quarter turns, rounded from the angle: 90 gives 1, 270 gives 3 and 100 still
    // gives 1. A picture is thus never drawn at a slant, even if the angle lies between quarters.
    const QRect r = ViewRect(v);
    const CDzViewUi &u = m_ui[size_t(v)];
    const int turns = int(std::lround(u.angle / 90.0f));
    // A picture upright or upside down covers the whole view: no ground under it.
    if (!picture || turns % 2 != 0)
        p.fillRect(r, m_ground);

    if (picture) {
        // Counts drawings, so a picture redrawn for a hover or caption change is counted again.
        m_painted.fetch_add(1, std::memory_order_relaxed);
        // Each picture once, however often its view is drawn again.
        if (m_paintObserver && meta.arrivedNs != 0 && meta.arrivedNs != m_reportedArrival[size_t(v)]) {
            // An arrival time of 0 means the picture was not stamped. Remembering the last stamp
            // per view prevents a second report; Paint sends the list after its flush.
            m_reportedArrival[size_t(v)] = meta.arrivedNs;
            m_paintedArrivals.append({v, meta.arrivedNs});
        }
        const QSizeF ps = picture->size();
        // Turns the zoom fractions into picture pixels. For a 1920x1080 picture, the fractions
        // 0.25, 0.25, 0.5, 0.5 select 960x540 pixels starting at 480, 270.
        const QRectF source(u.zoomRect.x() * ps.width(), u.zoomRect.y() * ps.height(),
                            u.zoomRect.width() * ps.width(), u.zoomRect.height() * ps.height());
        if (turns % 4 == 0) {
            p.drawImage(QRectF(r), *picture, source);
        } else {
            // The origin moves to the view's centre first, so the rotation turns the picture in
            // place and the target box can be given symmetrically around zero.
            p.translate(QRectF(r).center());
            p.rotate(turns * 90.0);
            // For odd turns the box has the view's sides swapped. A 400x300 view uses a 300x400
            // box, which covers 400x300 once it is turned by 90 degrees.
            const QSizeF box = turns % 2 ? QSizeF(r.height(), r.width()) : QSizeF(r.size());
            p.drawImage(QRectF(QPointF(-box.width() / 2, -box.height() / 2), box), *picture, source);
            // This goes back to the plain window coordinates that the overlays use. It would also
            // wipe a transform set by a caller, so PaintView must not set one.
            p.resetTransform();
        }
    } else if (!m_bgImage.isNull()) {
        // The logo fits in a box of 60 percent of the view and keeps its shape. In a 500x500 view,
        // a 200x100 logo becomes 300x150.
        const QSize logo = m_bgImage.size().scaled(r.size() * 0.6, Qt::KeepAspectRatio);
        // In a very small view the scaled logo can shrink to nothing, and drawing is skipped.
        if (!logo.isEmpty()) {
            p.setOpacity(0.35);
            p.drawImage(QRect(r.center() - QPoint(logo.width() / 2, logo.height() / 2), logo),
                        m_bgImage);
            // Full opacity has to return here, since the overlays are drawn with the same painter
            // before its state is restored.
            p.setOpacity(1.0);
        }
    }
}

// Caption bar and status marks, left of the control row.
void CDzSurface::PaintCaption(QPainter &p, int v, const QVector<CDzButton> &buttons)
{
    // The free space is found from the buttons: those starting within 40 pixels of the top push
    // the right limit to their left edge. Rotation buttons can count here as well as the control
    // row.
    const QRect r = ViewRect(v);
    const CDzViewUi &u = m_ui[size_t(v)];
    const QFontMetrics fm(m_font);
    int right = r.right() - 2;
    for (const CDzButton &b : buttons)
        if (b.rect.top() < r.top() + 40 && b.rect.left() < right)
            right = b.rect.left() - 2;

    const int barH = fm.height() + 4;
    int x = r.left() + 4;
    // The caption gives way to the control row when they do not fit together.
    const int room = right - x - 14;
    // The caption is left out when fewer than six average characters fit; with characters 7 pixels
    // wide that is less than 42 pixels. Otherwise a long name is shortened with an ellipsis.
    if (m_showChannelName && !u.caption.isEmpty() && r.height() > barH && room >= fm.averageCharWidth() * 6) {
        const QString text = fm.elidedText(u.caption, Qt::ElideRight, room);
        const QRect bar(r.left(), r.top(), fm.horizontalAdvance(text) + 10, barH);
        p.fillRect(bar, u.captionBg);
        p.setPen(kText);
        p.drawText(bar.adjusted(5, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        // Status marks follow the caption; without one they start at the view's left edge.
        x = bar.right() + 4;
    }
    if (!m_showRecordStatus)
        return;
    // eventState gives at most one mark, while statusSignal and eRecord add theirs independently.
    // Recording during an alarm with eRecord set therefore shows three marks in a row.
    QVector<int> marks;
    if (u.statusSignal)
        marks << DBT_STATUS_RECORD;
    if (u.eventState == 2)
        marks << DBT_STATUS_ALARM;
    if (u.eventState == 3)
        marks << DBT_STATUS_MOTION;
    if (u.eventState == 4 || u.eRecord)
        marks << DBT_STATUS_ERECORD;
    for (int type : marks) {
        // Marks are 12 pixels square and centred on the caption's height: a bar 18 high puts them
        // 3 pixels down.
        const QRect m(x, r.top() + (barH - 12) / 2, 12, 12);
        const QImage img = ButtonImage(type, DZ_BTN_NORMAL);
        if (!img.isNull()) {
            p.drawImage(m, img);
        } else {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(type == DBT_STATUS_MOTION ? kMotion : type == DBT_STATUS_ALARM ? kAlarm : kRecord);
            p.drawEllipse(m);
            p.setRenderHint(QPainter::Antialiasing, false);
        }
        x += 14;
    }
}

// The picture's own time, bottom right.
void CDzSurface::PaintDateTime(QPainter &p, int v, const CDzPictureMeta &meta)
{
    // Formats the time stored with the picture, not the clock of this machine, and places it on a
    // panel as wide as the text.
    const QRect r = ViewRect(v);
    const CDzViewUi &u = m_ui[size_t(v)];
    const QFontMetrics fm(m_font);
    const int barH = fm.height() + 4;
    // The view must be more than two bars high, which leaves room for both the caption at the top
    // and the time at the bottom.
    if (!m_showDateTime || r.height() <= 2 * barH)
        return;
    // Read and formatted as UTC, so the local time zone of the machine does not shift the digits.
    const QString when = QDateTime::fromMSecsSinceEpoch(meta.timeSeconds * 1000 + meta.timeMs, Qt::UTC)
                             .toString(m_dateTimeFormat);
    const int w = fm.horizontalAdvance(when) + 10;
    // Above the PTZ lens row when it shows.
    const int s = std::clamp(std::min(r.width() / 12, r.height() / 6), 14, 28);
    // s must follow the same formula as in Buttons, or the time would overlap the lens row. In a
    // 480x360 view s is 28, so the box is lifted by 34 while the row starts 32 pixels above the
    // bottom.
    const int lift = u.ptz && u.showPtz && m_live ? s + 6 : 0;
    const QRect box(r.right() - w, r.bottom() - barH - lift, w, barH);
    // In instant playback the bottom belongs to the time bar, which writes its cursor's time
    // itself.
    if (!u.instPlay) {
        p.fillRect(box, kPanel);
        p.setPen(kText);
        p.drawText(box, Qt::AlignCenter, when);
    }
}

// Rotation overlay: the angle between the back button and the handle.
void CDzSurface::PaintRotationInfo(QPainter &p, int v)
{
    // The box is 72 wide, so it reaches 36 pixels to either side of the centre. Buttons places the
    // back button and the handle with the same 36 and the same top, so these numbers have to
    // change together.
    const CDzViewUi &u = m_ui[size_t(v)];
    if (!u.rotationMode)
        return;
    const QRect r = ViewRect(v);
    const int barH = QFontMetrics(m_font).height() + 4;
    const QRect info(r.center().x() - 36, r.top() + barH + 4, 72, 22);
    if (!m_rotInfoBg.isNull())
        p.drawImage(info, m_rotInfoBg);
    else
        p.fillRect(info, kPanel);
    p.setPen(kText);
    p.drawText(info, Qt::AlignCenter, QStringLiteral("%1\u00b0").arg(double(u.angle)));
}

// PTZ: the pad behind its buttons, and the direction of a drag.
void CDzSurface::PaintPtz(QPainter &p, int v)
{
    // Leaves two parts to the painter: the pad background, when PadRect finds room for it, and an
    // arrow while the pointer drags in this view.
    const QRect r = ViewRect(v);
    const CDzViewUi &u = m_ui[size_t(v)];
    const QRect pad = PadRect(v);
    if (!pad.isEmpty()) {
        if (!m_ptzBg.isNull()) {
            p.drawImage(pad, m_ptzBg);
        } else {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(kPanel);
            p.drawEllipse(pad);
            p.setRenderHint(QPainter::Antialiasing, false);
        }
    }
    // The arrow needs an active PTZ press in this very view and some speed; with pan and tilt both
    // 0 nothing is drawn.
    if (!u.ptz || m_press.kind != CDzPress::Ptz || m_press.view != v || !(m_ptzPan || m_ptzTilt))
        return;
    const QPointF c = QRectF(r).center();
    const QPointF d = m_press.last - c;
    // The arrow is drawn pointing up, hence the extra 90 degrees. Dragging right gives 0 + 90, a
    // clockwise quarter turn; dragging up gives -90 + 90, no turn.
    const double angle = std::atan2(d.y(), d.x()) * 180.0 / M_PI + 90.0;
    p.translate(c);
    p.rotate(angle);
    // The faster of the two speeds sets the length: pan 3 and tilt 5 give 10 + 6 * 5 = 40 pixels.
    const double len = 10.0 + 6.0 * std::max(m_ptzPan, m_ptzTilt);
    if (!m_ptzArrow.isNull()) {
        // Centred across the drag direction, with the picture's lower edge len pixels from the
        // centre.
        p.drawImage(QRectF(-m_ptzArrow.width() / 2.0, -len - m_ptzArrow.height(),
                           m_ptzArrow.width(), m_ptzArrow.height()),
                    m_ptzArrow);
    } else {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kAccent, 3));
        p.drawLine(QPointF(0, 0), QPointF(0, -len));
        p.drawLine(QPointF(0, -len), QPointF(-6, -len + 8));
        p.drawLine(QPointF(0, -len), QPointF(6, -len + 8));
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    // The overlays that follow use window coordinates, so the turn must not outlast the arrow.
    p.resetTransform();
}

// Instant playback: the hour of the time bar with its recorded minutes.
void CDzSurface::PaintTimeBar(QPainter &p, int v)
{
    const QFontMetrics fm(m_font);
    const QRect bar = TimeBarRect(v);
    qint64 start, cursor;
    int speed;
    QSharedPointer<const QMap<qint64, bool>> marks;
    {
        // The values are copied under the lock and drawn without it, so threads that update them
        // do not wait for painting. The shared pointer keeps the minutes alive after the lock is
        // released.
        std::lock_guard<std::mutex> lock(m_shared[size_t(v)].mutex);
        start = m_shared[size_t(v)].barStart;
        cursor = m_shared[size_t(v)].barCursor;
        speed = m_shared[size_t(v)].speed;
        marks = m_shared[size_t(v)].recInfo;
    }
    p.fillRect(bar.adjusted(0, -2, 0, 2), kPanel);
    p.fillRect(bar, QColor(0x40, 0x42, 0x48));
    // Without a start time the bar stays empty, though the speed label below can still appear.
    if (start != kNoTime) {
        if (marks)
            PaintRecordedMinutes(p, bar, start, *marks);
        if (cursor != kNoTime && cursor >= start && cursor <= start + kBarSpanMs) {
            // The division is done in double, as whole numbers would give 0 for nearly the entire
            // hour. Fifteen minutes into the hour on a bar 400 wide is 100 pixels from the left.
            const int cx = bar.left() + int(double(cursor - start) / kBarSpanMs * bar.width());
            // The handle has its own picture while the bar is being dragged. If the skin has none,
            // the resting picture is used, and without that a thin accent line.
            const int state = m_press.kind == CDzPress::TimeBar && m_press.view == v ? DBT_PLAY_HANDLE_DRAG : DBT_PLAY_HANDLE;
            const QImage handle = ButtonImage(state, DZ_BTN_NORMAL).isNull()
                                      ? ButtonImage(DBT_PLAY_HANDLE, DZ_BTN_NORMAL)
                                      : ButtonImage(state, DZ_BTN_NORMAL);
            if (!handle.isNull()) {
                p.drawImage(QPoint(cx - handle.width() / 2, bar.top() - 1), handle);
            } else {
                p.fillRect(QRect(cx - 1, bar.top() - 2, 3, bar.height() + 4), kAccent);
            }
            const QString when = QDateTime::fromMSecsSinceEpoch(cursor, Qt::UTC).toString(m_dateTimeFormat);
            p.setPen(kText);
            // The time stands at the right above the bar, and the speed at the left of the same
            // line.
            p.drawText(QRect(bar.left(), bar.top() - fm.height() - 3, bar.width(), fm.height()),
                       Qt::AlignRight | Qt::AlignVCenter, when);
        }
    }
    // Speed 0 has no label. A negative speed puts the sign in front, so -4 reads "-x4".
    if (speed != 0) {
        p.setPen(kText);
        p.drawText(QRect(bar.left(), bar.top() - fm.height() - 3, bar.width(), fm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   speed > 0 ? QStringLiteral("x%1").arg(speed) : QStringLiteral("-x%1").arg(-speed));
    }
}

// The recorded minutes of the bar's hour, green on the bar.
void CDzSurface::PaintRecordedMinutes(QPainter &p, const QRect &bar, qint64 start, const QMap<qint64, bool> &marks)
{
    // Keys are the second at which a minute begins, and a true value means it was recorded.
    // Positions are fractions of the hour, cut off at both ends of the bar.
    const qint64 first = start / 1000;
    // Starting 59 seconds early catches a minute that began before the bar but reaches into it. If
    // the bar starts at second 90, the minute at 60 is found and its last 30 seconds are drawn.
    for (auto it = marks.lowerBound(first - 59); it != marks.constEnd(); ++it) {
        // The map is sorted by key, so the first minute past the hour ends the search.
        if (it.key() >= first + kBarSpanMs / 1000)
            break;
        if (!it.value())
            continue;
        const double a = double(it.key() * 1000 - start) / kBarSpanMs;
        const double b = double((it.key() + 60) * 1000 - start) / kBarSpanMs;
        const int x0 = bar.left() + int(std::max(0.0, a) * bar.width());
        const int x1 = bar.left() + int(std::min(1.0, b) * bar.width());
        // A minute cut off by the bar's start can round to no width, so at least one pixel is
        // drawn.
        p.fillRect(QRect(x0, bar.top(), std::max(1, x1 - x0), bar.height()), QColor(0x43, 0xa0, 0x47));
    }
}

// The view's buttons in their state's picture, or a labelled stand-in.
void CDzSurface::PaintButtons(QPainter &p, int v, const QVector<CDzButton> &buttons)
{
    // A press takes precedence over hovering, and b.on then switches to the matching picture of
    // the on face. Press and hover are compared with both view and type, since other views can
    // have the same button.
    for (const CDzButton &b : buttons) {
        int state = DZ_BTN_NORMAL;
        const bool pressed = m_press.kind == CDzPress::Button && m_press.view == v && m_press.button == b.type;
        if (pressed)
            state = DZ_BTN_PRESSED;
        else if (m_hoverView == v && m_hoverButton == b.type)
            state = DZ_BTN_HOVER;
        if (b.on)
            state = state == DZ_BTN_PRESSED ? DZ_BTN_ON_PRESSED : state == DZ_BTN_HOVER ? DZ_BTN_ON_HOVER : DZ_BTN_ON_NORMAL;
        const QImage img = ButtonImage(b.type, state);
        if (!img.isNull()) {
            p.drawImage(b.rect, img);
            continue;
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor fill = b.on ? kAccent : kPanel;
        if (state == DZ_BTN_HOVER || state == DZ_BTN_ON_HOVER)
            fill = fill.lighter(150);
        p.setBrush(fill);
        p.drawRoundedRect(b.rect, 3, 3);
        p.setRenderHint(QPainter::Antialiasing, false);
        QFont small = m_font;
        // The label is a third of the button's height but at least 7 pixels: 9 for a button of 28,
        // and 7 for one of 14.
        small.setPixelSize(std::max(7, b.rect.height() / 3));
        small.setBold(true);
        p.setFont(small);
        p.setPen(kText);
        p.drawText(b.rect, Qt::AlignCenter, QLatin1String(FallbackLabel(b.type, b.on)));
        // The grid's font goes back in, because the zoom label after the buttons is drawn with it.
        p.setFont(m_font);
    }
}

// Borders: event state, event spot, selection, drop target.
void CDzSurface::PaintBorders(QPainter &p, int v)
{
    // Each frame is pulled inwards by enough for its pen width, since the view's clip would cut
    // off what lies outside.
    const QRect r = ViewRect(v);
    const CDzViewUi &u = m_ui[size_t(v)];
    p.setBrush(Qt::NoBrush);
    if (u.eventState == 2 || u.eventState == 3 || u.eventState == 4) {
        p.setPen(QPen(u.eventState == 3 ? kMotion : kAlarm, 3));
        p.drawRect(r.adjusted(1, 1, -2, -2));
    }
    if (u.eventChannel) {
        QPainterPath corner;
        // topRight is the last pixel inside the rectangle, so adding 1 reaches the true edge. The
        // triangle's two straight sides are 14 pixels long.
        corner.moveTo(r.topRight() + QPoint(1, 0));
        corner.lineTo(r.topRight() + QPoint(-13, 0));
        corner.lineTo(r.topRight() + QPoint(1, 14));
        corner.closeSubpath();
        p.fillPath(corner, kSpot);
    }
    // With a single view there is nothing to tell apart, so the selection is not framed.
    if (v == m_select && m_viewCount > 1) {
        p.setPen(QPen(kAccent, 2));
        p.drawRect(QRectF(r).adjusted(1, 1, -1, -1));
    }
    if (v == m_dropHover) {
        p.setPen(QPen(kSpot, 2, Qt::DashLine));
        // Set further in than the selection frame, so both can be seen on the same view.
        p.drawRect(QRectF(r).adjusted(3, 3, -3, -3));
    }
}

// ---- overlay geometry ---------------------------------------------------------

QRect CDzSurface::PadRect(int v) const
{
    // The pad needs a view of at least 260 pixels both ways, otherwise the result is empty and
    // neither pad nor ring buttons appear. Its size comes from the skin's background, or 114x114
    // without one.
    const CDzViewUi &u = m_ui[size_t(v)];
    const QRect r = ViewRect(v);
    if (!u.ptz || !u.showPtz || r.width() < 260 || r.height() < 260)
        return {};
    const QSize size = m_ptzBg.isNull() ? QSize(114, 114) : m_ptzBg.size();
    return QRect(r.center() - QPoint(size.width() / 2, size.height() / 2), size);
}

// Below 120x90 the bar is left out even during instant playback, as it needs space for its text
// and the transport row.
bool CDzSurface::TimeBarVisible(int v) const
{
    const QRect r = ViewRect(v);
    return m_ui[size_t(v)].instPlay && !r.isEmpty() && r.width() >= 120 && r.height() >= 90;
}

// Places the bar just above the transport row, using the same button size s as Buttons. In a
// 480x360 view at the origin the bar covers y 309 to 322 and the row begins at 327.
QRect CDzSurface::TimeBarRect(int v) const
{
    const QRect r = ViewRect(v);
    const int s = std::clamp(std::min(r.width() / 12, r.height() / 6), 14, 28);
    return QRect(r.left() + 8, r.bottom() - s - 8 - kBarHeight, r.width() - 16, kBarHeight);
}

// Works out which buttons a view has now, where they lie and whether they are on. Nothing is
// stored, so the list follows hover, mode and size on each call. It is empty for a view not shown,
// while editing and under the lock.
QVector<CDzButton> CDzSurface::Buttons(int v) const
{
    QVector<CDzButton> out;
    const QRect r = ViewRect(v);
    if (r.isEmpty() || m_editor.IsActive() || m_lock)
        return out;
    const CDzViewUi &u = m_ui[size_t(v)];
    // Button size follows the view within 14 to 28 pixels: a 200x150 view gives 16, a 480x360 view
    // 28. The time, the time bar and this list depend on the same formula.
    const int s = std::clamp(std::min(r.width() / 12, r.height() / 6), 14, 28);
    auto shown = [&](int type) { return !(u.hiddenButtons & (quint64(1) << type)); };
    bool micOn = false, audioOn = false, playing = false;
    {
        // The flags are copied together under the view's mutex, as they are shared with other
        // threads; the rest of the layout runs without it.
        std::lock_guard<std::mutex> lock(m_shared[size_t(v)].mutex);
        micOn = m_shared[size_t(v)].mic;
        audioOn = m_shared[size_t(v)].audio;
        playing = m_shared[size_t(v)].playing;
    }

    // The control row, top right, while the pointer is over the view.
    if (u.control && m_hoverView == v) {
        QVector<int> row;
        static const int kLiveOnly[] = {DBT_MIC, DBT_INSTANT_PLAYBACK, DBT_PTZ, DBT_EMERGENCY_RECORD};
        // During instant playback the top row keeps just the exit button, since the playback
        // controls have their own row below.
        if (!u.instPlay) {
            for (int t : {DBT_MIC, DBT_AUDIO, DBT_SNAPSHOT, DBT_INSTANT_PLAYBACK, DBT_PTZ, DBT_ROTATION,
                          DBT_SEQUENCE, DBT_DIGITAL_ZOOM, DBT_EMERGENCY_RECORD}) {
                if (!m_live && std::find(std::begin(kLiveOnly), std::end(kLiveOnly), t) != std::end(kLiveOnly))
                    continue;
                if (shown(t))
                    row << t;
            }
        }
        if (shown(DBT_EXIT))
            row << DBT_EXIT;
        // Each button takes s + 2 pixels. Buttons are dropped from the left when they do not fit,
        // so exit, added last, is the one that stays longest.
        const int room = std::max(0, (r.width() - 8) / (s + 2));
        while (row.size() > room && !row.isEmpty())
            row.removeFirst();
        // Counts back from the right edge. With s = 28, ten buttons and a right edge of 479, the
        // row starts at 178 and its last button ends at 475.
        int x = r.right() - 3 - row.size() * (s + 2) + 2;
        for (int t : row) {
            CDzButton b{t, QRect(x, r.top() + 3, s, s), false};
            b.on = (t == DBT_MIC && micOn) || (t == DBT_AUDIO && audioOn)
                   || (t == DBT_EMERGENCY_RECORD && u.eRecord) || (t == DBT_PTZ && u.ptz)
                   || (t == DBT_ROTATION && u.rotationMode) || (t == DBT_DIGITAL_ZOOM && u.zoom);
            out << b;
            x += s + 2;
        }
    }
    // Rotation overlay.
    if (u.rotationMode) {
        const QFontMetrics fm(m_font);
        const int top = r.top() + fm.height() + 4 + 4;
        out << CDzButton{DBT_ROTATION_BACK, QRect(r.center().x() - 36 - 4 - 22, top, 22, 22), false};
        out << CDzButton{DBT_ROTATION_HANDLE, QRect(r.center().x() + 36 + 4, top, 22, 22), false};
    }
    // PTZ lens row at the bottom, and the pad round the centre.
    if (u.ptz && u.showPtz && m_live) {
        QVector<int> row;
        // Walks the enum's values in order, so the order of these constants is the order on
        // screen, and a constant inserted between them would appear in this row.
        for (int t = DBT_PTZ_ZOOM_IN; t <= DBT_PTZ_MANAGE; ++t)
            if (shown(t))
                row << t;
        // The gap after the last button does not count, which centres the visible row.
        const int width = row.size() * (s + 2) - 2;
        int x = r.center().x() - width / 2;
        for (int t : row) {
            out << CDzButton{t, QRect(x, r.bottom() - s - 4, s, s), t == DBT_PTZ_AUTO_FOCUS && u.autoFocus};
            x += s + 2;
        }
        const QRect pad = PadRect(v);
        if (!pad.isEmpty()) {
            const QPoint c = pad.center();
            // For the 114 pixel pad the radius is 42 and a button is 22 wide, never less than 16.
            const int radius = pad.width() * 3 / 8;
            const int b = std::max(16, pad.width() / 5);
            static const int kRing[] = {DBT_PAD_ZOOM_IN, DBT_PAD_ZOOM_OUT, DBT_PAD_FOCUS_FAR,
                                        DBT_PAD_IRIS_OPEN, DBT_PAD_IRIS_CLOSE, DBT_PAD_FOCUS_NEAR};
            for (int i = 0; i < 6; ++i) {
                // Starts at the top and goes clockwise in steps of 60 degrees, as y grows
                // downwards. With radius 42 the second button lies at 36, -21 from the centre.
                const double a = (-90.0 + 60.0 * i) * M_PI / 180.0;
                const QPoint at = c + QPoint(int(std::lround(radius * std::cos(a))), int(std::lround(radius * std::sin(a))));
                out << CDzButton{kRing[i], QRect(at - QPoint(b / 2, b / 2), QSize(b, b)), false};
            }
            out << CDzButton{DBT_PAD_CENTER, QRect(c - QPoint(b / 2, b / 2), QSize(b, b)), false};
        }
    }
    // Instant playback transport under the time bar.
    if (u.instPlay && m_live) {
        QVector<int> row;
        for (int t = DBT_IP_FAST_BACKWARD; t <= DBT_IP_EXPORT; ++t)
            if (shown(t))
                row << t;
        const int room = std::max(0, (r.width() - 8) / (s + 2));
        // Here buttons are dropped from the right, so the export button goes first and the
        // transport keys on the left stay.
        while (row.size() > room && !row.isEmpty())
            row.removeLast();
        const int width = row.size() * (s + 2) - 2;
        int x = r.center().x() - width / 2;
        for (int t : row) {
            out << CDzButton{t, QRect(x, r.bottom() - s - 4, s, s), t == DBT_IP_PLAY_PAUSE && playing};
            x += s + 2;
        }
    }
    return out;
}

} // namespace dizezaruda
