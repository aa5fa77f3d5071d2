/*
 * Mouse and focus events set two flags and ask for a repaint; hover comes from the base class. The
 * colours for the resulting state are chosen at paint time and written to the palette just before
 * the label draws its text. Most setters therefore only store a value, and setting the selected
 * state from code uses the same flags as real focus.
 */
#include "vklabel.h"

#include "kitstates.h"

#include <QPainter>

namespace UI {

namespace {

// An invalid colour leaves the role alone, so a state without a colour of its own keeps the last
// valid one applied.
void applyIfValid(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    if (color.isValid())
        setRoleBrush(widget, role, QBrush(color));
}

} // namespace

QVkLabel::QVkLabel(const QString &text, QWidget *parent, Qt::WindowFlags flags)
    : KitHover(text, parent, flags)
{
}

QVkLabel::QVkLabel(QWidget *parent, Qt::WindowFlags flags) : KitHover(parent, flags) {}

QVkLabel::~QVkLabel() = default;

void QVkLabel::setTextColor(const QColor &color)
{
    m_textNormal = color;
    applyIfValid(this, QPalette::WindowText, color);
}

void QVkLabel::setTextColors(const QColor &color)
{
    m_textNormal = m_textHover = m_textSelected = color;
    applyIfValid(this, QPalette::WindowText, color);
}

void QVkLabel::setHoverTextColor(const QColor &color) { m_textHover = color; }

void QVkLabel::setSelectedTextColor(const QColor &color) { m_textSelected = color; }

void QVkLabel::setBackgroundColor(const QColor &color)
{
    // Goes through the virtual four-colour version, so a subclass that overrides it sees this call
    // too.
    setBackgroundColors(color, color, color, color);
}

void QVkLabel::setBackgroundColors(const QColor &normal, const QColor &hover,
                                   const QColor &selected, const QColor &disabled)
{
    m_backgroundNormal = normal;
    m_backgroundHover = hover;
    m_backgroundSelected = selected;
    m_backgroundDisabled = disabled;
    update();
}

void QVkLabel::setFillBackground(bool fill)
{
    m_fillBackground = fill;
    setAutoFillBackground(fill);
}

// Asks for no repaint; the frame changes with the next one.
void QVkLabel::setFrame(bool shown, const QColor &color)
{
    m_frameShown = shown;
    m_frameColor = color;
}

void QVkLabel::setLabelName(const QString &name) { m_labelName = name; }

QString QVkLabel::labelName() const { return m_labelName; }

// Sets the flags without taking keyboard focus. Releasing the mouse clears only the pressed flag,
// so a label selected this way stays selected after a click.
void QVkLabel::setSelect(bool bSel)
{
    m_focus = bSel;
    m_pressed = bSel;
    update();
}

void QVkLabel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    QLabel::mousePressEvent(event);
    update();
}

void QVkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    // Any release counts, whatever the button or position. The pressed flag is cleared first, so a
    // slot may call setSelect(true) and have it last. The label is still used after the signal, so
    // a slot must not delete it directly; deleteLater() is fine.
    emit clicked();
    QLabel::mouseReleaseEvent(event);
    update();
}

void QVkLabel::focusInEvent(QFocusEvent *event)
{
    m_focus = true;
    QLabel::focusInEvent(event);
    update();
}

void QVkLabel::focusOutEvent(QFocusEvent *event)
{
    m_focus = false;
    m_pressed = false;
    QLabel::focusOutEvent(event);
    update();
}

void QVkLabel::paintEvent(QPaintEvent *event)
{
    const bool selected = m_focus || m_pressed;
    applyIfValid(this, QPalette::WindowText,
                 selected ? m_textSelected : isHovered() ? m_textHover : m_textNormal);
    if (m_fillBackground) {
        // Disabled comes first here, while the text has no disabled case: a disabled label that is
        // selected gets the disabled background with the selected text colour.
        const QColor &background = !isEnabled() ? m_backgroundDisabled
                                   : selected   ? m_backgroundSelected
                                   : isHovered()    ? m_backgroundHover
                                                : m_backgroundNormal;
        applyIfValid(this, QPalette::Window, background);
        // The automatic fill ran before this paint with the palette as it
        // was: the state's colour is filled here so it shows in this paint.
        if (background.isValid()) {
            QPainter painter(this);
            painter.fillRect(rect(), background);
        }
    }
    // Drawn between fill and frame, so the text covers the background and the frame lies on top.
    QLabel::paintEvent(event);
    if (m_frameShown) {
        QPainter painter(this);
        painter.setPen(m_frameColor);
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen draws one pixel past the rectangle's size, so 100 by 20 is reduced to 99
        // by 19 and the lines land on columns 0 and 99 and rows 0 and 19.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace UI
