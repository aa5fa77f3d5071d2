/*
 * Gives a widget base class a face that follows its state. Event handlers keep the focused and
 * pressed flags, and currentState() combines them with the enabled, selected and hovered
 * conditions each time it is asked, so no state code is stored. paintEvent() and the current-value
 * getters use that code to index m_look, which holds the pictures and colours. The template bodies
 * live here, and the instantiations at the end make them available to other sources.
 */
#include "statesurface.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace UI {

template <class Base>
void CStateSurface<Base>::setStatePixmaps(QPixmap *normal, QPixmap *pressed, QPixmap *hover,
                                          QPixmap *disabled, QPixmap *selected, quint8 mode)
{
    m_look.setPixmaps(normal, pressed, hover, disabled, selected, mode);
    this->update();
}

template <class Base>
void CStateSurface<Base>::setStatePixmap(QPixmap *pixmap, quint8 mode)
{
    setStatePixmaps(pixmap, pixmap, pixmap, pixmap, pixmap, mode);
}

template <class Base>
void CStateSurface<Base>::setBackgroundColors(const QColor &normal, const QColor &pressed,
                                              const QColor &hover, const QColor &disabled,
                                              const QColor &selected)
{
    // Stores the colours without asking for a repaint, unlike the pixmap setters; they show at the
    // next paint.
    m_look.setBackgrounds(normal, pressed, hover, disabled, selected);
}

template <class Base>
void CStateSurface<Base>::setBackgroundColor(const QColor &color)
{
    setBackgroundColors(color, color, color, color, color);
}

template <class Base>
void CStateSurface<Base>::setBorderColors(const QColor &normal, const QColor &pressed,
                                          const QColor &hover, const QColor &disabled,
                                          const QColor &selected)
{
    m_look.setBorders(normal, pressed, hover, disabled, selected);
}

template <class Base>
void CStateSurface<Base>::setBorderColor(const QColor &color)
{
    setBorderColors(color, color, color, color, color);
}

template <class Base>
void CStateSurface<Base>::setBorderWidth(int width)
{
    m_look.borderWidth = width;
}

template <class Base>
void CStateSurface<Base>::setAlignment(Qt::Alignment alignment)
{
    m_look.alignment = alignment;
    this->update();
}

template <class Base>
void CStateSurface<Base>::setOpacity(double opacity)
{
    m_look.opacity = opacity;
    this->update();
}

template <class Base>
int CStateSurface<Base>::currentState() const
{
    // Focus and selection share one code that outranks pressed, so a focused widget shows its
    // selected look even while the button is down.
    return CStateLook::stateOf(!this->isEnabled(), m_focused || m_selected, m_pressed, this->isHovered());
}

template <class Base>
QPixmap *CStateSurface<Base>::currentPixmap() const
{
    return m_look.pixmaps[currentState()];
}

template <class Base>
QColor CStateSurface<Base>::currentBackgroundColor() const
{
    return m_look.backgrounds[currentState()];
}

template <class Base>
QColor CStateSurface<Base>::currentBorderColor() const
{
    return m_look.borders[currentState()];
}

template <class Base>
QSize CStateSurface<Base>::pixmapSize() const
{
    // Depends on the current state: pictures of different sizes in natural mode give a different
    // answer as the state changes.
    return m_look.pixmapSize(currentState(), this->size());
}

template <class Base>
void CStateSurface<Base>::focusInEvent(QFocusEvent *event)
{
    m_focused = true;
    Base::focusInEvent(event);
    this->update();
}

template <class Base>
void CStateSurface<Base>::focusOutEvent(QFocusEvent *event)
{
    m_focused = false;
    // A press normally lasts until the release arrives. With this flag set, losing focus ends it
    // too, so a release that never comes cannot leave the pressed look behind.
    if (m_focusOutEndsPress)
        m_pressed = false;
    Base::focusOutEvent(event);
    this->update();
}

template <class Base>
void CStateSurface<Base>::mousePressEvent(QMouseEvent *event)
{
    // The click is reported on the press, for whichever button, and before m_pressed is set. Code
    // run from here still sees the state from before the press.
    notifyClicked();
    m_pressed = true;
    // The plain widget handler leaves the press unaccepted, so the parent
    // sees it too.
    QWidget::mousePressEvent(event);
}

template <class Base>
void CStateSurface<Base>::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

template <class Base>
void CStateSurface<Base>::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setOpacity(m_look.opacity);
    // adjusted() adds all four values, so right and bottom margins must be negative to inset the
    // picture. At width 100, left 4 and right -4 leave 92 pixels.
    m_paintRect = this->rect().adjusted(m_imageMargins.left(), m_imageMargins.top(),
                                        m_imageMargins.right(), m_imageMargins.bottom());
    // Read once, so the face and the frame are drawn for the same state.
    const int state = currentState();
    m_look.paintFace(painter, this, m_paintRect, state);
    QWidget::paintEvent(event);
    // Drawn last and along the whole widget, so the border lies over the picture and ignores the
    // image margins.
    m_look.paintFrame(painter, this->rect(), state);
}

// A further base class needs its own line here, or its users will fail to link.
template class CStateSurface<QWidget>;
template class CStateSurface<QDialog>;

} // namespace UI
