#include "pixmapwidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

namespace UI {

PixmapWidget::PixmapWidget(QWidget *parent, const QString &text)
    : QWidget(parent), m_text(text)
{
    setAttribute(Qt::WA_MouseTracking);
}

PixmapWidget::~PixmapWidget() = default;

void PixmapWidget::setStatePixmaps(QPixmap *normal, QPixmap *pressed, QPixmap *hover,
                                   QPixmap *disabled, QPixmap *selected, quint8 mode)
{
    m_look.setPixmaps(normal, pressed, hover, disabled, selected, mode);
    update();
}

void PixmapWidget::setStatePixmap(QPixmap *pixmap, quint8 mode)
{
    setStatePixmaps(pixmap, pixmap, pixmap, pixmap, pixmap, mode);
}

void PixmapWidget::setBackgroundColors(const QColor &normal, const QColor &pressed,
                                       const QColor &hover, const QColor &disabled,
                                       const QColor &selected)
{
    m_look.setBackgrounds(normal, pressed, hover, disabled, selected);
}

void PixmapWidget::setBackgroundColor(const QColor &color)
{
    m_look.setBackgrounds(color, color, color, color, color);
}

void PixmapWidget::setBorderColors(const QColor &normal, const QColor &pressed,
                                   const QColor &hover, const QColor &disabled,
                                   const QColor &selected)
{
    m_look.setBorders(normal, pressed, hover, disabled, selected);
}

void PixmapWidget::setBorderColor(const QColor &color)
{
    m_look.setBorders(color, color, color, color, color);
}

void PixmapWidget::setBorderWidth(int width) { m_look.borderWidth = width; }

void PixmapWidget::setImageMargins(int left, int top, int right, int bottom)
{
    m_imageMargins = QMargins(left, top, right, bottom);
}

void PixmapWidget::setSelected(bool selected) { m_selected = selected; }

void PixmapWidget::setAlignment(Qt::Alignment alignment)
{
    m_look.alignment = alignment;
    update();
}

void PixmapWidget::setOpacity(double opacity)
{
    m_look.opacity = opacity;
    update();
}

int PixmapWidget::currentState() const
{
    return CStateLook::stateOf(!isEnabled(), m_focused || m_selected, m_pressed, m_hovered);
}

QPixmap *PixmapWidget::currentPixmap() const { return m_look.pixmaps[currentState()]; }

QColor PixmapWidget::currentBackgroundColor() const { return m_look.backgrounds[currentState()]; }

QColor PixmapWidget::currentBorderColor() const { return m_look.borders[currentState()]; }

QSize PixmapWidget::pixmapSize() const { return m_look.pixmapSize(currentState(), size()); }

void PixmapWidget::enterEvent(QEvent *event)
{
    if (!m_focused)
        m_hovered = true;
    QWidget::enterEvent(event);
    update();
}

void PixmapWidget::leaveEvent(QEvent *event)
{
    m_hovered = false;
    QWidget::leaveEvent(event);
    update();
}

void PixmapWidget::focusInEvent(QFocusEvent *event)
{
    m_focused = true;
    QWidget::focusInEvent(event);
    update();
}

void PixmapWidget::focusOutEvent(QFocusEvent *event)
{
    m_focused = false;
    QWidget::focusOutEvent(event);
    update();
}

void PixmapWidget::mousePressEvent(QMouseEvent *event)
{
    emit clicked();
    m_pressed = true;
    // QWidget's handler leaves the press unaccepted, so the parent sees it too.
    QWidget::mousePressEvent(event);
}

void PixmapWidget::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

void PixmapWidget::resizeEvent(QResizeEvent *event)
{
    emit signalResizeEvent(event);
    QWidget::resizeEvent(event);
}

void PixmapWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setOpacity(m_look.opacity);
    m_paintRect = rect().adjusted(m_imageMargins.left(), m_imageMargins.top(),
                                  m_imageMargins.right(), m_imageMargins.bottom());
    const int state = currentState();
    m_look.paintFace(painter, this, m_paintRect, state);
    QWidget::paintEvent(event);
    m_look.paintFrame(painter, rect(), state);
}

} // namespace UI
