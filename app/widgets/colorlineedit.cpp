/*
 * Line edits whose text, background and border colours follow one state: normal, hover, focus or
 * disabled. Event handlers keep the focus and press flags, currentState() turns them into an
 * index, and paintEvent() puts that state's colours into the palette before QLineEdit paints, then
 * adds the border. QColorLineEdit adds an optional button at the right end. QColorIpEdit joins an
 * input mask with a validator, and the two must agree on where spaces may stand.
 */
#include "colorlineedit.h"

#include "fieldkeys.h"
#include "kitstates.h"
#include "psbutton.h"

#include <QKeyEvent>
#include <QPainter>
#include <QRegExp>
#include <QRegExpValidator>

namespace {

// The colours are stored by the values currentState() returns, so its result can index the arrays
// directly.
void storeFour(QColor (&to)[QColorEditBase::StateCount], const QColor &normal,
               const QColor &hover, const QColor &focus, const QColor &disabled)
{
    to[QColorEditBase::Normal] = normal;
    to[QColorEditBase::Hover] = hover;
    to[QColorEditBase::Focus] = focus;
    to[QColorEditBase::Disabled] = disabled;
}

// The address pattern. An octet may have the mask's blanks (spaces) around
// it. While an address is being typed or cleared some octets are still
// blank; such text must be Intermediate, never Invalid, or QLineEdit undoes
// the edit that made it. The second branch gives that: it ends in a '#' the
// mask never lets in, so it is never Acceptable itself.
QString addressPattern()
{
    // The three branches cover 0 to 199 with optional leading zeros, 200 to 249 and 250 to 255:
    // "007" and "255" match, "256" does not.
    const QString octet = QStringLiteral("(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])");
    const QString full = QStringLiteral(" *") + octet + QStringLiteral(" *");
    const QString blank = QStringLiteral(" *(?:") + octet + QStringLiteral(")? *");
    const QString dot = QStringLiteral("\\.");
    const QString address = full + dot + full + dot + full + dot + full;
    // With two octets typed and two still blank, the text matches this branch up to the missing
    // '#', so the validator reports Intermediate and typing can go on.
    const QString typing = blank + dot + blank + dot + blank + dot + blank + QStringLiteral("#");
    return QStringLiteral("^(?:") + address + QStringLiteral("|") + typing + QStringLiteral(")$");
}

} // namespace

QColorEditBase::QColorEditBase(QWidget *parent) : KitHover(parent)
{
    setWindowOpacity(m_opacity);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    setFrame(false);
}

QColorEditBase::~QColorEditBase() = default;

void QColorEditBase::setTextColors(const QColor &normal, const QColor &hover, const QColor &focus,
                                   const QColor &disabled)
{
    storeFour(m_textColors, normal, hover, focus, disabled);
    // Sets the starting colour only; paintEvent() replaces it with that of the current state.
    setPaletteColor(QPalette::Text, normal);
    update();
}

void QColorEditBase::setBackgroundColors(const QColor &normal, const QColor &hover,
                                         const QColor &focus, const QColor &disabled)
{
    storeFour(m_backgroundColors, normal, hover, focus, disabled);
    setPaletteColor(QPalette::Base, normal);
    update();
}

void QColorEditBase::setBorderColors(const QColor &normal, const QColor &hover,
                                     const QColor &focus, const QColor &disabled)
{
    storeFour(m_borderColors, normal, hover, focus, disabled);
    update();
}

void QColorEditBase::setTextColor(const QColor &color)
{
    setTextColors(color, color, color, color);
}

void QColorEditBase::setBackgroundColor(const QColor &color)
{
    setBackgroundColors(color, color, color, color);
}

void QColorEditBase::setHighlightColor(const QColor &color)
{
    setPaletteColor(QPalette::Highlight, color);
}

void QColorEditBase::setHighlightedTextColor(const QColor &color)
{
    setPaletteColor(QPalette::HighlightedText, color);
}

void QColorEditBase::setPaletteColor(QPalette::ColorRole role, const QColor &color)
{
    // Before any colour is given the palette keeps the application's.
    if (color.isValid())
        UI::setRoleBrush(this, role, QBrush(color));
}

void QColorEditBase::setBorder(bool visible, int width)
{
    m_borderVisible = visible;
    m_borderWidth = width;
}

void QColorEditBase::applyOpacity(double opacity)
{
    m_opacity = opacity;
    setWindowOpacity(opacity);
    update();
}

int QColorEditBase::currentState() const
{
    // The order is the priority: a disabled field ignores focus and press, and a focused one
    // ignores hover.
    if (!isEnabled())
        return Disabled;
    if (m_focus || m_pressed)
        return Focus;
    return isHovered() ? Hover : Normal;
}

QColor QColorEditBase::borderColor() const { return m_borderColors[currentState()]; }

QColor QColorEditBase::backgroundColor() const { return m_backgroundColors[currentState()]; }

QColor QColorEditBase::textColor() const { return m_textColors[currentState()]; }

void QColorEditBase::mousePressEvent(QMouseEvent *event)
{
    // A second press clears the flag again, and the release leaves it alone. While the field has
    // focus this does not show, since m_focus alone gives the Focus state.
    m_pressed = !m_pressed;
    update();
    UI::forwardToParent(this, event);
    QLineEdit::mousePressEvent(event);
}

void QColorEditBase::mouseMoveEvent(QMouseEvent *event)
{
    UI::forwardToParent(this, event);
    QLineEdit::mouseMoveEvent(event);
}

void QColorEditBase::mouseReleaseEvent(QMouseEvent *event)
{
    UI::forwardToParent(this, event);
    QLineEdit::mouseReleaseEvent(event);
}

void QColorEditBase::focusInEvent(QFocusEvent *event)
{
    // Set before the base call, so painting done from there on already uses the Focus colours.
    m_focus = true;
    QLineEdit::focusInEvent(event);
    UI::forwardToParent(this, event);
}

void QColorEditBase::focusOutEvent(QFocusEvent *event)
{
    m_focus = false;
    // Without this a field that had been pressed would keep its Focus colours after losing the
    // focus.
    m_pressed = false;
    QLineEdit::focusOutEvent(event);
    UI::forwardToParent(this, event);
}

void QColorEditBase::paintEvent(QPaintEvent *event)
{
    // QLineEdit paints from the palette, so the colours must be in place before the base call. A
    // colour that was not given is invalid and leaves the palette as it is; an invalid border
    // colour draws no border.
    setPaletteColor(QPalette::Base, backgroundColor());
    setPaletteColor(QPalette::Text, textColor());
    QLineEdit::paintEvent(event);
    const QColor border = borderColor();
    if (!m_borderVisible || !border.isValid())
        return;
    // A painter of its own after the base's: one held open across
    // QLineEdit's painting can crash. The border runs one pixel inside the
    // right and bottom edges.
    QPainter painter(this);
    painter.save();
    painter.setPen(QPen(border, m_borderWidth));
    painter.setBrush(Qt::NoBrush);
    // QRect's right and bottom are inclusive, so a field 120 by 30 gets its right line at x = 118
    // and its bottom line at y = 28.
    const QRect edge = rect().adjusted(0, 0, -1, -1);
    // A polyline does not close itself, so the first corner is repeated as the fifth point.
    const QPoint corners[] = {edge.topLeft(), edge.topRight(), edge.bottomRight(), edge.bottomLeft(),
                              edge.topLeft()};
    painter.drawPolyline(corners, 5);
    painter.restore();
}

QColorLineEdit::QColorLineEdit(QWidget *parent) : QColorEditBase(parent)
{
    setAlignment(Qt::AlignVCenter);
    setTextMargins(10, 0, 10, 0);
}

QColorLineEdit::~QColorLineEdit() = default;

void QColorLineEdit::setBorderColor(const QColor &color)
{
    setBorderColors(color, color, color, color);
}

void QColorLineEdit::createEditButton(QPixmap *normal, QPixmap *hover, QPixmap *pressed,
                                      QPixmap *selected, QPixmap *disabled)
{
    // The button is a child of the field, which deletes it. Its position is set in resizeEvent(),
    // so create it before the field gets its size.
    m_editButton = new UI::PsButton(this, 0, QStringLiteral("Edit tool button"));
    m_editButton->setStatePixmaps(normal, hover, pressed, selected, disabled, 5);
    // Signal to signal: a click on the button comes out as the field's own signalSearchStart().
    connect(m_editButton, SIGNAL(clicked()), this, SIGNAL(signalSearchStart()));
    connect(m_editButton, SIGNAL(signalMouseOver(bool)), this, SLOT(slotButtonMouseOver(bool)));
    if (!m_editButtonEnabled)
        placeEditButton();
}

void QColorLineEdit::setEditButtonEnabled(bool enabled)
{
    m_editButtonEnabled = enabled;
    placeEditButton();
    // Replaces all four margins, including the 10 pixels at the left and right from the
    // constructor. A button 20 wide gives a right margin of 26, so the text ends where the button
    // begins; with no button, or a disabled one, it is 0.
    setTextMargins(0, 0, enabled && m_editButton ? m_editButton->width() + 6 : 0, 0);
}

void QColorLineEdit::placeEditButton()
{
    if (!m_editButton)
        return;
    // A disabled button is hidden too; its position is left to resizeEvent().
    m_editButton->setEnabled(m_editButtonEnabled);
    m_editButton->setVisible(m_editButtonEnabled);
}

void QColorLineEdit::enterEvent(QEvent *event) { QColorEditBase::enterEvent(event); }

void QColorLineEdit::leaveEvent(QEvent *event) { QColorEditBase::leaveEvent(event); }

void QColorLineEdit::slotButtonMouseOver(bool bOver)
{
    if (bOver) {
        // Entering and leaving must alternate: a second entry in a row would save the arrow as the
        // cursor to restore.
        m_savedCursor = cursor();
        setCursor(Qt::ArrowCursor);
    } else {
        setCursor(m_savedCursor);
    }
}

void QColorLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (!UI::handleReturnKeys(this, event, true))
        QLineEdit::keyPressEvent(event);
}

void QColorLineEdit::resizeEvent(QResizeEvent *event)
{
    // Keeps 6 pixels free at the right, the same 6 that setEditButtonEnabled() adds to the margin.
    // In a field 200 by 30 a button 20 by 16 goes to 174, 7.
    if (m_editButton)
        m_editButton->move(width() - m_editButton->width() - 6,
                           (height() - m_editButton->height()) / 2);
    QLineEdit::resizeEvent(event);
}

QColorIpEdit::QColorIpEdit(QWidget *parent) : QColorEditBase(parent)
{
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // setValidator() takes no ownership, so the field is given as the validator's parent.
    setValidator(new QRegExpValidator(QRegExp(addressPattern(), Qt::CaseSensitive, QRegExp::RegExp),
                                      this));
    // Each 0 takes a digit or stays blank, and the space after the semicolon is the blank
    // character. The other spaces and the dots are fixed. Typing 10 in the first group gives " 10
    // .", which is why addressPattern() allows spaces on both sides of an octet.
    setInputMask(QStringLiteral(" 000 . 000 . 000 . 000; "));
}

QColorIpEdit::~QColorIpEdit() = default;

void QColorIpEdit::enterEvent(QEvent *event) { QColorEditBase::enterEvent(event); }

void QColorIpEdit::leaveEvent(QEvent *event) { QColorEditBase::leaveEvent(event); }

void QColorIpEdit::keyPressEvent(QKeyEvent *event)
{
    // The keypad's Enter goes to QLineEdit, whose acceptable-input rule
    // decides about returnPressed().
    if (!UI::handleReturnKeys(this, event, false))
        QLineEdit::keyPressEvent(event);
}

// The base is not called, so a double click selects no text and only reports itself.
void QColorIpEdit::mouseDoubleClickEvent(QMouseEvent *) { emit doubleClicked(); }

void QColorIpEdit::resizeEvent(QResizeEvent *) {}
