/*
 * Paints a push button from colour and picture tables indexed by state, in place of the style's
 * own drawing. The table setters store values without asking for a repaint; paintEvent hands its
 * painter to drawButton, which takes the slot from lookState and lays down the face, then picture
 * and text, then a frame or underline. A press may flip the selection and switches the tool tip
 * before Qt's button handling sees it. The line pen is owned here or borrowed, and m_pen points at
 * the one in force.
 */
#include "textcolorbutton.h"

#include "kitstates.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>

namespace UI {

namespace {

// Side margins of the picture-at-the-right mode.
constexpr int kRightModeMargin = 13;
// Room between picture and text in the picture-and-text mode.
constexpr int kPixmapTextGap = 7;

} // namespace

QTextColorButton::QTextColorButton(QWidget *parent, quint16 mode, const QString &name)
    : KitLeftClick(parent), m_name(name), m_ownPen(std::make_unique<QPen>()), m_mode(mode)
{
    m_pen = m_ownPen.get();
    setText(QString());
    setObjectName(name);
    setFlat(true);
    setAutoFillBackground(true);
    setRoleBrush(this, backgroundRole(), QBrush(Qt::NoBrush));
}

// Defined here because the header only declares QPen, and unique_ptr needs the full type to delete
// it.
QTextColorButton::~QTextColorButton() = default;

void QTextColorButton::setTextColors(const QColor &normal, const QColor &hover,
                                     const QColor &pressed, const QColor &selected,
                                     const QColor &disabled)
{
    storeInSetterOrder(m_faceColors, normal, hover, pressed, selected, disabled);
}

void QTextColorButton::setBackgroundColors(const QColor &normal, const QColor &hover,
                                           const QColor &pressed, const QColor &selected,
                                           const QColor &disabled)
{
    // Only the normal, pressed and selected entries reach the screen, and an invalid colour there
    // means no line at all.
    storeInSetterOrder(m_frameColors, normal, hover, pressed, selected, disabled);
}

void QTextColorButton::setFrameColors(const QColor &normal, const QColor &hover,
                                      const QColor &pressed, const QColor &selected,
                                      const QColor &disabled)
{
    storeInSetterOrder(m_textColors, normal, hover, pressed, selected, disabled);
}

void QTextColorButton::setStatePixmaps(QPixmap *normal, QPixmap *hover, QPixmap *pressed,
                                       QPixmap *fourth, QPixmap *selected)
{
    // The fourth takes the disabled slot and is never drawn.
    storeInSetterOrder(m_statePixmaps, normal, hover, pressed, selected, fourth);
    // The right-hand layout is tested by equality, so adding the bit would turn 0x41 into 0x61 and
    // lose it.
    if (m_mode != kPixmapRight)
        m_mode |= PixmapAndText;
}

void QTextColorButton::setFramePen(int width, const QColor &color)
{
    // Null only after setUnderlinePen(nullptr). With a borrowed pen in force, the width and colour
    // below go into the caller's pen.
    if (!m_pen) {
        m_ownPen = std::make_unique<QPen>();
        m_pen = m_ownPen.get();
    }
    m_pen->setWidth(width);
    m_pen->setColor(color);
    m_mode |= Frame;
}

void QTextColorButton::setUnderlinePen(QPen *pen)
{
    // A null pen is accepted: drawButton then stops before the frame and line until setFramePen
    // makes a new one.
    m_pen = pen;
    m_ownPen.reset();
    m_mode |= Underline;
}



void QTextColorButton::select()
{
    m_selected = true;
    update();
}

void QTextColorButton::unselect()
{
    m_selected = false;
    update();
}

void QTextColorButton::setToolTipText(const QString &text, int durationMs)
{
    // The kept text wins over the argument: after "Open", a call with "Close" or an empty string
    // shows "Open" again. This is how mousePressEvent brings back a tip that clearToolTip took
    // away.
    if (!m_toolTip.isEmpty()) {
        setToolTip(m_toolTip);
    } else {
        setToolTip(text);
        m_toolTip = text;
    }
    setToolTipDuration(durationMs);
}

void QTextColorButton::clearToolTip()
{
    setToolTip(QString());
    setToolTipDuration(0);
}

void QTextColorButton::setButtonTextColor(const QColor &color)
{
    m_buttonTextColor = color;
    m_buttonPalette.setBrush(QPalette::All, QPalette::ButtonText, QBrush(color));
    setPalette(m_buttonPalette);
}

QColor QTextColorButton::buttonTextColor() const { return m_buttonTextColor; }



// Does not report disabled; drawButton tests for that itself, and only for the colours.
int QTextColorButton::lookState() const
{
    if (isDown())
        return StatePressed;
    if (m_selected)
        return StateSelected;
    return isHovered() ? StateHover : StateNormal;
}

void QTextColorButton::drawButton(QPainter *painter)
{
    if (!painter)
        return;
    QRect r = rect();
    // Set here as well as in paintEvent, since a caller can bring its own painter; setOpacity
    // replaces the value, so the two do not multiply.
    painter->setOpacity(m_box.opacity());

    const int look = lookState();
    // Disabled takes its colours, not its picture: the fourth is never drawn.
    const int colours = testAttribute(Qt::WA_Disabled) ? int(StateDisabled) : look;
    if (m_faceColors[colours].isValid())
        painter->fillRect(r, m_faceColors[colours]);
    const QColor &textColour = m_textColors[colours];
    painter->setPen(textColour.isValid() ? textColour : palette().color(QPalette::ButtonText));

    const QPixmap *pixmap = m_statePixmaps[look];
    const QString label = text();
    const QFontMetrics metrics = fontMetrics();
    const bool besideText = m_mode & PixmapAndText;
    const bool atRight = m_mode == kPixmapRight;
    if (!pixmap || (!besideText && !atRight)) {
        painter->drawText(r, Qt::AlignCenter, label);
    } else if (besideText) {
        const int pw = pixmap->width();
        const int ph = pixmap->height();
        if (label.isEmpty()) {
            painter->drawPixmap(r.left() + (r.width() - pw) / 2, r.top() + (r.height() - ph) / 2,
                                *pixmap);
        } else {
            // The pair is centred as one block: a width of 200, a text of 80 and a picture of 33
            // give (200 - 80 - 33 - 7) / 2 = 40. The picture starts at 40, and the text is centred
            // in the 87 pixels from 73 on, its own 80 plus the gap.
            const int margin = (r.width() - metrics.horizontalAdvance(label) - pw - kPixmapTextGap) / 2;
            r.adjust(margin, 0, -margin, 0);
            painter->drawPixmap(r.left(), r.top() + (r.height() - ph) / 2, *pixmap);
            painter->drawText(QRect(QPoint(r.left() + pw, r.top()), r.bottomRight()),
                              Qt::AlignCenter, label);
        }
    } else {
        const int pw = pixmap->width();
        const int ph = pixmap->height();
        QString elided;
        if (!label.isEmpty()) {
            // Measured on the full widget: with a width of 200, dots of 9 and a picture of 20, the
            // label is elided beyond 199 - 9 - 20 - 13 = 157 pixels.
            const int room = rect().right() - metrics.horizontalAdvance(QStringLiteral("...")) - pw
                             - kRightModeMargin;
            elided = metrics.elidedText(label, Qt::ElideRight, room);
        }
        r.adjust(kRightModeMargin, 0, -kRightModeMargin, 0);
        painter->drawPixmap(r.right() - pw - 1, r.top() + (r.height() - ph) / 2, *pixmap);
        if (!label.isEmpty())
            painter->drawText(QRect(r.topLeft(), QPoint(r.right() - pw, r.bottom())),
                              Qt::AlignLeft | Qt::AlignVCenter, elided);
    }
    m_contentRect = r;

    if (!m_pen)
        return;
    // Draws with a copy, so the table's colour replaces the pen's own without altering a borrowed
    // pen; width and style come through.
    auto strokeWith = [&](const QColor &color, auto draw) {
        if (!color.isValid())
            return;
        painter->save();
        QPen pen(*m_pen);
        pen.setColor(color);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        draw();
        painter->restore();
    };
    // The frame wins: with both bits set no underline is drawn.
    if (m_mode & Frame) {
        strokeWith(m_frameColors[isDown() ? StatePressed : StateNormal],
                   [&] { painter->drawRect(rect().adjusted(0, 0, -1, -1)); });
    } else if ((m_mode & Underline) && m_selected) {
        strokeWith(m_frameColors[isDown() ? StatePressed : StateSelected],
                   [&] { painter->drawLine(r.bottomLeft(), r.bottomRight()); });
    }
}

void QTextColorButton::mousePressEvent(QMouseEvent *event)
{
    if (UI::refuseRightClick(event))
        return;
    if (m_mode & Selectable) {
        // Flips on the press, so it counts even if the pointer leaves before the release, and
        // listeners hear of it before Qt's pressed().
        m_selected = !m_selected;
        emit signalSelectChange(m_selected);
    }
    if (m_selected)
        clearToolTip();
    else
        setToolTipText(QString(), 1000);
    QAbstractButton::mousePressEvent(event);
}

void QTextColorButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_box.opacity());
    drawButton(&painter);
}

} // namespace UI
