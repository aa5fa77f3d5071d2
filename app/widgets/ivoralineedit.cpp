/*
 * Paints a text field whose look follows its state, and shares its mouse and focus events with the
 * parent. The colour, picture and font setters fill per-state arrays; paintEvent takes its index
 * from currentState, sets palette and font, and lets QLineEdit paint between the background
 * picture and the border lines. The focus handlers keep m_focused, KitHover keeps the hover flag,
 * and currentState reads both. The cursor width goes another way, through a style object of the
 * field's own.
 */
#include "ivoralineedit.h"

#include "bordersides.h"
#include "fieldkeys.h"
#include "kitstates.h"

#include <QFont>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>


namespace {


void setValidRole(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    if (color.isValid())
        UI::setRoleBrush(widget, role, QBrush(color));
}

} // namespace

QIvoraLineEditStyle::QIvoraLineEditStyle() = default;

QIvoraLineEditStyle::~QIvoraLineEditStyle() = default;

void QIvoraLineEditStyle::setCursorWidth(int width) { m_cursorWidth = width; }

int QIvoraLineEditStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
                                     const QWidget *widget) const
{
    if (metric == PM_TextCursorWidth)
        return m_cursorWidth;
    return QCommonStyle::pixelMetric(metric, option, widget);
}

QIvoraLineEdit::QIvoraLineEdit(QWidget *parent, int attributes)
    : KitHover(parent), m_attributes(eLineEditAttributes(attributes))
{
    setObjectName(QStringLiteral("QIvoraLineEdit"));
    // A child, so it goes with the field, after the field's own teardown.
    m_style = new QIvoraLineEditStyle;
    m_style->setParent(this);
    m_style->setCursorWidth(m_cursorWidth);
    // setStyle does not take ownership, hence the parent set above; the style already holds the
    // width when the field starts using it.
    setStyle(m_style);
    setFrame(false);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setWindowOpacity(m_opacity);
    setAlignment(m_textAlignment);
}

QIvoraLineEdit::~QIvoraLineEdit() = default;

int QIvoraLineEdit::attributes() const { return int(m_attributes); }

void QIvoraLineEdit::setAttributes(int attributes)
{
    m_attributes = eLineEditAttributes(attributes);
}

// Values are stored by name because the setters list hovered before empty while the enum has Empty
// at 1 and Hovered at 2: arguments a, b, c, d, e end up in the array as a, c, b, d, e.
// UI::storeFive stores by index and would mix up the two.
template <typename T>
void QIvoraLineEdit::storeFive(T (&to)[StateCount], const T &normal, const T &hovered,
                               const T &empty, const T &focused, const T &disabled)
{
    to[Normal] = normal;
    to[Hovered] = hovered;
    to[Empty] = empty;
    to[Focused] = focused;
    to[Disabled] = disabled;
    update();
}

void QIvoraLineEdit::setBorderColors(const QColor &normal, const QColor &hovered,
                                     const QColor &empty, const QColor &focused,
                                     const QColor &disabled)
{
    storeFive(m_borderColors, normal, hovered, empty, focused, disabled);
}

void QIvoraLineEdit::setTextColors(const QColor &normal, const QColor &hovered,
                                   const QColor &empty, const QColor &focused,
                                   const QColor &disabled)
{
    storeFive(m_textColors, normal, hovered, empty, focused, disabled);
    setValidRole(this, QPalette::Text, normal);
}

void QIvoraLineEdit::setBackgroundColors(const QColor &normal, const QColor &hovered,
                                         const QColor &empty, const QColor &focused,
                                         const QColor &disabled)
{
    storeFive(m_backgroundColors, normal, hovered, empty, focused, disabled);
    // Holds until the next paint, where paintEvent puts the current state's background, or
    // transparent, into Base.
    setValidRole(this, QPalette::Base, normal);
}

void QIvoraLineEdit::setBackgroundPixmaps(QPixmap *normal, QPixmap *hovered, QPixmap *empty,
                                          QPixmap *focused, QPixmap *disabled)
{
    storeFive(m_backgroundPixmaps, normal, hovered, empty, focused, disabled);
}

void QIvoraLineEdit::setFonts(QFont *normal, QFont *hovered, QFont *empty, QFont *focused,
                              QFont *disabled)
{
    storeFive(m_fonts, normal, hovered, empty, focused, disabled);
}

void QIvoraLineEdit::setTextColor(const QColor &color)
{
    setTextColors(color, color, color, color, color);
}

void QIvoraLineEdit::setTextFont(QFont *font) { setFonts(font, font, font, font, font); }

// A state outside 0 to 4 gives an invalid colour. kitEntry takes arrays of UI::StateCount entries,
// so this class's StateCount must stay equal to it, though the codes differ: 1 is Empty here and
// StatePressed there.
QColor QIvoraLineEdit::borderColor(int state) const
{
    return UI::kitEntry(m_borderColors, state);
}

QColor QIvoraLineEdit::textColor(int state) const
{
    return UI::kitEntry(m_textColors, state);
}

QColor QIvoraLineEdit::backgroundColor(int state) const
{
    return UI::kitEntry(m_backgroundColors, state);
}

QPixmap *QIvoraLineEdit::backgroundPixmap(int state) const
{
    return UI::kitEntry(m_backgroundPixmaps, state);
}

QFont *QIvoraLineEdit::stateFont(int state) const { return UI::kitEntry(m_fonts, state); }

// Several conditions can hold at once, so the order of the tests decides: an enabled, unfocused
// field without text is Hovered (2) while the pointer is on it and turns Empty (1) when the
// pointer leaves.
int QIvoraLineEdit::currentState() const
{
    if (!isEnabled())
        return Disabled;
    if (m_focused)
        return Focused;
    if (isHovered())
        return Hovered;
    if (text().isEmpty() && !hasFocus())
        return Empty;
    return Normal;
}

void QIvoraLineEdit::setHighlightColor(const QColor &color)
{
    setPaletteColor(QPalette::Highlight, color);
}

void QIvoraLineEdit::setHighlightedTextColor(const QColor &color)
{
    setPaletteColor(QPalette::HighlightedText, color);
}

void QIvoraLineEdit::setPaletteColor(QPalette::ColorRole role, const QColor &color)
{
    setPaletteBrush(role, QBrush(color));
}

void QIvoraLineEdit::setPaletteBrush(QPalette::ColorRole role, const QBrush &brush)
{
    UI::setRoleBrush(this, role, brush);
}

void QIvoraLineEdit::setBorderWidth(int width) { m_borderWidth = width; }

void QIvoraLineEdit::setOpacity(double opacity)
{
    m_opacity = opacity;
    setWindowOpacity(opacity);
    update();
}

void QIvoraLineEdit::setCursorWidth(int width)
{
    m_cursorWidth = width;
    m_style->setCursorWidth(width);
}

void QIvoraLineEdit::setTextAlignment(Qt::Alignment alignment)
{
    m_textAlignment = alignment;
}

void QIvoraLineEdit::setForwardEvents(bool forward) { m_forwardEvents = forward; }

void QIvoraLineEdit::forward(QEvent *event)
{
    if (m_forwardEvents)
        UI::forwardToParent(this, event);
}

// QLineEdit gets the key only when the helper returns false. Unlike mouse and focus events, keys
// do not go through forward().
void QIvoraLineEdit::keyPressEvent(QKeyEvent *event)
{
    // Both Returns: the base never validates them.
    if (!UI::handleReturnKeys(this, event, true, &QIvoraLineEdit::sigEscPressed,
                              &QIvoraLineEdit::sigShiftReturnPressed))
        QLineEdit::keyPressEvent(event);
}

// Here the signal and the parent come before the base, so a directly connected slot runs before
// QLineEdit reacts; the page navigator calls startPageEntry from it.
void QIvoraLineEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    emit sigDoubleClicked();
    forward(event);
    QLineEdit::mouseDoubleClickEvent(event);
}

void QIvoraLineEdit::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    forward(event);
}

void QIvoraLineEdit::mouseMoveEvent(QMouseEvent *event)
{
    QLineEdit::mouseMoveEvent(event);
    forward(event);
}

void QIvoraLineEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    forward(event);
}

// The flag is set first, so currentState already answers Focused during the base's and the
// parent's handling. It also turns takesHover off: a pointer coming in from now on does not set
// the hover flag.
void QIvoraLineEdit::focusInEvent(QFocusEvent *event)
{
    m_focused = true;
    QLineEdit::focusInEvent(event);
    forward(event);
}

// A hover flag set before the focus came is still there, so with the pointer still inside, an
// enabled field goes back to Hovered.
void QIvoraLineEdit::focusOutEvent(QFocusEvent *event)
{
    m_focused = false;
    QLineEdit::focusOutEvent(event);
    forward(event);
}

void QIvoraLineEdit::paintEvent(QPaintEvent *event)
{
    eLineEditAttributes attributes;
    double opacity;
    int borderWidth;
    QColor background;
    QColor text;
    QColor border;
    QPixmap *picture;
    QFont *font;
    const int state = currentState();
    attributes = m_attributes;
    opacity = m_opacity;
    borderWidth = m_borderWidth;
    background = m_backgroundColors[state];
    text = m_textColors[state];
    border = m_borderColors[state];
    picture = m_backgroundPixmaps[state];
    font = m_fonts[state];

    // Without the flag or a valid colour the fill is transparent and lets the picture drawn below
    // show.
    const QColor base = (attributes & eLEA_DrawBGColor) && background.isValid()
                            ? background
                            : QColor(Qt::transparent);
    UI::setRoleBrush(this, QPalette::Base, QBrush(base));
    UI::setRoleBrush(this, backgroundRole(), QBrush(base));
    if ((attributes & eLEA_DrawBGImage) && picture && !picture->isNull()) {
        // Closed again before the base paints: a painter held open across
        // QLineEdit's own painting can crash.
        QPainter painter(this);
        painter.setOpacity(opacity);
        painter.setBackgroundMode(Qt::TransparentMode);
        painter.drawPixmap(rect(), *picture);
    }
    // With a null font, as with an invalid text colour below, the field keeps the one it last had.
    if (font)
        setFont(*font);
    setValidRole(this, QPalette::Text, text);

    QLineEdit::paintEvent(event);

    // eLEA_DrawBorder is the four side bits together, 8 + 16 + 32 + 64 = 120, so any one side gets
    // past this test: attributes of 24 draw the left and top lines only.
    if (!border.isValid() || !(attributes & eLEA_DrawBorder))
        return;
    QPainter painter(this);
    painter.setOpacity(opacity);
    painter.setBackgroundMode(Qt::TransparentMode);
    // The right and bottom edges move in by the pen width: a 100 by 28 field has its bottom right
    // at (99, 27), and with a width of 1 the lines use (98, 26).
    UI::drawBorderSides(
        painter, QRect(rect().topLeft(), rect().bottomRight() - QPoint(borderWidth, borderWidth)),
        QPen(border, borderWidth),
        {bool(attributes & eLEA_DrawBorder_Left), bool(attributes & eLEA_DrawBorder_Top),
         bool(attributes & eLEA_DrawBorder_Right), bool(attributes & eLEA_DrawBorder_Bottom)});
}
