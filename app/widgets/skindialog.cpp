#include "skindialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace UI {

QSkinDialog::QSkinDialog(QWidget *parent, const QString &text, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_text(text)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

QSkinDialog::~QSkinDialog() = default;

void QSkinDialog::setStatePixmaps(QPixmap *normal, QPixmap *pressed, QPixmap *hover,
                                  QPixmap *disabled, QPixmap *focused, quint8 mode)
{
    m_look.setPixmaps(normal, pressed, hover, disabled, focused, mode);
    update();
}

void QSkinDialog::setStatePixmap(QPixmap *pixmap, quint8 mode)
{
    setStatePixmaps(pixmap, pixmap, pixmap, pixmap, pixmap, mode);
}

void QSkinDialog::setBackgroundColors(const QColor &normal, const QColor &pressed,
                                      const QColor &hover, const QColor &disabled,
                                      const QColor &focused)
{
    m_look.setBackgrounds(normal, pressed, hover, disabled, focused);
}

void QSkinDialog::setBackgroundColor(const QColor &color)
{
    m_look.setBackgrounds(color, color, color, color, color);
}

void QSkinDialog::setBorderColors(const QColor &normal, const QColor &pressed,
                                  const QColor &hover, const QColor &disabled,
                                  const QColor &focused)
{
    m_look.setBorders(normal, pressed, hover, disabled, focused);
}

void QSkinDialog::setBorderColor(const QColor &color)
{
    m_look.setBorders(color, color, color, color, color);
}

void QSkinDialog::setBorderWidth(int width) { m_look.borderWidth = width; }

void QSkinDialog::setAlignment(Qt::Alignment alignment)
{
    m_look.alignment = alignment;
    update();
}

void QSkinDialog::setOpacity(double opacity)
{
    m_look.opacity = opacity;
    update();
}

int QSkinDialog::currentState() const
{
    return CStateLook::stateOf(!isEnabled(), m_focused, m_pressed, m_hovered);
}

QPixmap *QSkinDialog::currentPixmap() const { return m_look.pixmaps[currentState()]; }

QColor QSkinDialog::currentBackgroundColor() const { return m_look.backgrounds[currentState()]; }

QColor QSkinDialog::currentBorderColor() const { return m_look.borders[currentState()]; }

QSize QSkinDialog::pixmapSize() const { return m_look.pixmapSize(currentState(), size()); }

void QSkinDialog::mousePressEvent(QMouseEvent *event)
{
    emit clicked();
    m_pressed = true;
    // The plain widget handler leaves the press unaccepted.
    QWidget::mousePressEvent(event);
}

void QSkinDialog::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

void QSkinDialog::focusInEvent(QFocusEvent *event)
{
    m_focused = true;
    QDialog::focusInEvent(event);
    update();
}

void QSkinDialog::focusOutEvent(QFocusEvent *event)
{
    // A press that loses the focus never sees its release.
    m_focused = false;
    m_pressed = false;
    QDialog::focusOutEvent(event);
    update();
}

void QSkinDialog::enterEvent(QEvent *event)
{
    if (!m_focused)
        m_hovered = true;
    QDialog::enterEvent(event);
    update();
}

void QSkinDialog::leaveEvent(QEvent *event)
{
    m_hovered = false;
    QDialog::leaveEvent(event);
    update();
}

void QSkinDialog::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setOpacity(m_look.opacity);
    m_paintRect = rect();
    const int state = currentState();
    m_look.paintFace(painter, this, m_paintRect, state);
    QWidget::paintEvent(event);
    m_look.paintFrame(painter, rect(), state);
}

} // namespace UI
