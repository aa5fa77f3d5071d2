/*
 * Draws a text label whose look follows its state. The setters store one value per state; each
 * paint works out the current state once, puts its colours and font into the label's palette and
 * font, draws background and border lines, and leaves the content to QLabel. The mouse handlers
 * keep the pressed and selected flags from which that state is derived, and a release emits the
 * click.
 */
#include "ivoralabel.h"

#include "bordersides.h"
#include "kitstates.h"

#include <QFont>
#include <QMouseEvent>
#include <QPainter>


namespace {

using UI::storeFive;

} // namespace

QIvoraLabel::QIvoraLabel(const QString &text, QWidget *parent, int flags,
                         Qt::WindowFlags windowFlags)
    : KitHover(text, parent, windowFlags), m_flags(flags)
{
    setObjectName(QStringLiteral("QIvoraLabel"));
}

QIvoraLabel::QIvoraLabel(QWidget *parent, int flags, Qt::WindowFlags windowFlags)
    : QIvoraLabel(QString(), parent, flags, windowFlags)
{
}

QIvoraLabel::~QIvoraLabel() = default;

// The array and the five values share one type, so the same code stores font pointers and colours.
template <typename T>
void QIvoraLabel::storeAndUpdate(T (&to)[StateCount], const T &normal, const T &hover,
                                 const T &pressed, const T &selected, const T &disabled)
{
    storeFive(to, normal, hover, pressed, selected, disabled);
    update();
}

// Only the pointers are kept, and painting reads through them, so the fonts must outlive their use
// here. A null entry is allowed.
void QIvoraLabel::setTextFonts(QFont *normal, QFont *hover, QFont *pressed, QFont *selected,
                               QFont *disabled)
{
    storeAndUpdate(m_fonts, normal, hover, pressed, selected, disabled);
}

void QIvoraLabel::setTextFont(QFont *font) { setTextFonts(font, font, font, font, font); }

void QIvoraLabel::setTextColors(const QColor &normal, const QColor &hover, const QColor &pressed,
                                const QColor &selected, const QColor &disabled)
{
    storeFive(m_textColors, normal, hover, pressed, selected, disabled);
    setPaletteColor(QPalette::WindowText, normal);
    update();
}

void QIvoraLabel::setTextColor(const QColor &color)
{
    setTextColors(color, color, color, color, color);
}

void QIvoraLabel::setBackgroundColors(const QColor &normal, const QColor &hover,
                                      const QColor &pressed, const QColor &selected,
                                      const QColor &disabled)
{
    storeAndUpdate(m_backgroundColors, normal, hover, pressed, selected, disabled);
}

void QIvoraLabel::setBorderColors(const QColor &normal, const QColor &hover, const QColor &pressed,
                                  const QColor &selected, const QColor &disabled)
{
    storeAndUpdate(m_borderColors, normal, hover, pressed, selected, disabled);
}

// Asks for no repaint; the new width shows with the next paint.
void QIvoraLabel::setBorderWidth(int width) { m_borderWidth = width; }

// Replaces the whole set of flags rather than adding to it, and asks for no repaint.
void QIvoraLabel::setFlags(int flags) { m_flags = flags; }

void QIvoraLabel::setSelected(bool selected) { m_selected = selected; }

void QIvoraLabel::clearSelected() { setSelected(false); }

void QIvoraLabel::setTextColorBySelection(bool bySelection)
{
    // On a label that isn't selectable the call does nothing, even with false, so the Selectable
    // flag has to be set first.
    if (flags() & Selectable)
        m_textColorBySelection = bySelection;
}

void QIvoraLabel::setTag(const QString &tag) { m_tag = tag; }

void QIvoraLabel::setPaletteColor(int role, const QColor &color)
{
    // An invalid colour leaves the palette role as it was.
    if (color.isValid())
        UI::setRoleBrush(this, role, QBrush(color));
}

int QIvoraLabel::flags() const { return m_flags; }

bool QIvoraLabel::isSelected() const { return m_selected; }

// The first match wins: a selected label that is held down gives 2, not 3, and a disabled one
// gives 4 whatever else is set. The selected flag counts only on selectable labels.
int QIvoraLabel::currentState() const
{
    if (testAttribute(Qt::WA_Disabled))
        return Disabled;
    if (m_pressed)
        return Pressed;
    if ((m_flags & Selectable) && m_selected)
        return Selected;
    return isHovered() ? Hover : Normal;
}

QColor QIvoraLabel::backgroundColor(int state) const { return UI::kitEntry(m_backgroundColors, state); }

QColor QIvoraLabel::textColor(int state) const { return UI::kitEntry(m_textColors, state); }

QColor QIvoraLabel::borderColor(int state) const { return UI::kitEntry(m_borderColors, state); }

QFont *QIvoraLabel::textFont(int state) const { return UI::kitEntry(m_fonts, state); }

QString QIvoraLabel::tag() const { return m_tag; }

void QIvoraLabel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    QLabel::mousePressEvent(event);
    update();
}

// Neither the button nor the position is checked, so a release outside the label also counts as a
// click.
void QIvoraLabel::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    if (m_flags & Selectable)
        m_selected = !m_selected;
    // Emitted after the flip, so slots calling isSelected() get the new value. The label is still
    // used afterwards, so a directly connected slot must not delete it.
    emit sigClicked();
    QLabel::mouseReleaseEvent(event);
    update();
}

void QIvoraLabel::focusInEvent(QFocusEvent *event) { QLabel::focusInEvent(event); }

void QIvoraLabel::focusOutEvent(QFocusEvent *event) { QLabel::focusOutEvent(event); }

void QIvoraLabel::paintEvent(QPaintEvent *event)
{
    int flags;
    int borderWidth;
    QColor background;
    QColor textColour;
    QColor border;
    QFont *font;
    const int state = currentState();
    flags = m_flags;
    borderWidth = m_borderWidth;
    // Indexed without a range check, as currentState() returns only 0 to 4.
    background = m_backgroundColors[state];
    border = m_borderColors[state];
    font = m_fonts[state];
    // In this mode hover, pressed and disabled have no effect on the text colour.
    if (m_textColorBySelection)
        textColour = m_textColors[m_selected ? Selected : Normal];
    else
        textColour = m_textColors[state];

    // The palette and font set here are what QLabel paints the content with.
    if (flags & BackgroundColors)
        setPaletteColor(QPalette::Window, background.isValid() ? background
                                                               : QColor(Qt::transparent));
    // Without a font for this state the label keeps the one set last.
    if (font)
        setFont(*font);
    setPaletteColor(QPalette::WindowText, textColour);

    {
        // The inner block ends this painter before QLabel opens its own, since a widget can have
        // only one active painter at a time.
        QPainter painter(this);
        painter.setBackgroundMode(Qt::TransparentMode);
        // The label fills no background of its own: the state's colour is
        // painted here so it shows in this paint.
        if ((flags & BackgroundColors) && background.isValid())
            painter.fillRect(rect(), background);
        // An invalid colour draws no lines. For a 100 by 20 label with border width 1 the
        // rectangle's corners are (0, 0) and (98, 18); with width 3 the second is (96, 16). Flags
        // of 0x18 ask for the left and top lines only.
        if (border.isValid())
            UI::drawBorderSides(
                painter,
                QRect(QPoint(0, 0), QPoint(width() - 1 - borderWidth, height() - 1 - borderWidth)),
                QPen(border, borderWidth),
                {bool(flags & LeftBorder), bool(flags & TopBorder), bool(flags & RightBorder),
                 bool(flags & BottomBorder)});
    }
    // Comes last so that the text lies over the background and the border lines.
    QLabel::paintEvent(event);
}
