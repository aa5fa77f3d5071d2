/*
 * Paints a slider from pictures and colours while QSlider keeps the value and the mouse logic. The
 * mouse handlers update the pressed flag or a timer and pass the event on; painting picks the
 * picture from that flag, the enabled state and the cursor.
 */
#include "vktcustomslider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

QPixmap copyOf(const QPixmap *pixmap)
{
    // A missing picture becomes a null pixmap, which paintEvent takes as no handle to draw.
    return pixmap ? *pixmap : QPixmap();
}

} // namespace

VKTCustomSlider::VKTCustomSlider(const QPixmap *normal, const QPixmap *pressed, const QPixmap *hover,
                                 const QPixmap *disabled, const QColor &groove, const QColor &track,
                                 QWidget *parent)
    : QSlider(parent)
    , m_groove(groove)
    , m_track(track)
    , m_normal(copyOf(normal))
    , m_pressed(copyOf(pressed))
    , m_hover(copyOf(hover))
    , m_disabled(copyOf(disabled))
{
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, true);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &VKTCustomSlider::OnTimeout);
}

QRect VKTCustomSlider::handleRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void VKTCustomSlider::mousePressEvent(QMouseEvent *event)
{
    // Set before the base handler, whose signals may lead a receiver to ask isHandlePressed(). A
    // press on the groove leaves it false.
    m_handlePressed = handleRect().contains(event->pos());
    QSlider::mousePressEvent(event);
}

void VKTCustomSlider::mouseMoveEvent(QMouseEvent *event)
{
    // Restarts the single shot, so it fires 500 ms after the last move.
    m_timer.start(500);
    QSlider::mouseMoveEvent(event);
}

void VKTCustomSlider::mouseReleaseEvent(QMouseEvent *event)
{
    m_handlePressed = false;
    QSlider::mouseReleaseEvent(event);
    emit SliderThumbMouseRelease();
}

void VKTCustomSlider::paintEvent(QPaintEvent *)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);

    QPainter painter(this);
    painter.fillRect(groove, m_groove);
    // With a thickness of 1 the halving gives 0, so the track lies one pixel below the centre.
    const int top = groove.center().y() - kTrackThickness / 2 + 1;
    painter.fillRect(QRect(0, top, groove.width(), kTrackThickness), m_track);

    const QPixmap *picture = &m_normal;
    // The order is the priority: disabled beats pressed, pressed beats hover.
    if (!isEnabled())
        picture = &m_disabled;
    else if (m_handlePressed)
        picture = &m_pressed;
    else if (underMouse() && handle.contains(mapFromGlobal(QCursor::pos())))
        picture = &m_hover;
    if (picture->isNull())
        return;
    const int x = handle.center().x() - picture->width() / 2;
    const int y = handle.center().y() - picture->height() / 2 + 1;
    painter.drawPixmap(x, y, *picture);
}
