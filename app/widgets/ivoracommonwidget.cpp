/*
 * Paints the closed face and the list rows of the combo box from a style record and an item
 * record. Both paint handlers let the base widget draw first, then try drawPictureItem for the
 * kinds they share, and handle the remaining kinds themselves; textWidth supplies the room at
 * which text is elided. The colour state picks the text colour and the face's arrow and is kept
 * apart from the base widget's pressed flag, so showPressed moves both together. The item record
 * is only borrowed: it is read again at each paint and must stay alive while a widget points to
 * it.
 */
#include "ivoracommonwidget.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>

#include <iterator>

namespace {

// Side of the square colour sample. The drawing and both width calculations use it, so text and
// swatch stay in step when it changes.
constexpr int kSwatch = 12;

// The separator's two hairlines.
const QColor kSeparatorDark(0, 0, 0, 51);
const QColor kSeparatorLight(255, 255, 255, 25);

// The top of a picture of height h centred in a widget of height total.
int centredTop(int total, int h) { return total / 2 - h / 2; }

// Relies on the numeric order of Qt::PenStyle: 2 to 5 are the dashed styles, while 0, 1 and the
// custom dash style 6 fall outside.
bool dashed(int style) { return style >= Qt::DashLine && style <= Qt::DashDotDotLine; }

} // namespace

// The style is copied, so later changes to the caller's record don't reach this widget; the font
// is still shared through its pointer. The item may be null, as it is for a new face.
QIvoraCommonWidget::QIvoraCommonWidget(const COMBO_STYLE_T &style, QIvoraComboboxItem *item)
    : UI::PixmapWidget(nullptr, QString()), m_style(style), m_item(item)
{
    setContentsMargins(0, 0, 0, 0);
    setMinimumWidth(92);
    using S = COMBO_STYLE_T;
    // The base's state-code order: normal, pressed, hover, disabled, selected.
    const QColor *b = m_style.backgroundColors;
    // The indices passed are 0, 2, 1, 4, 3. Handing the colours over in the record's own order
    // would swap pressed with hovered and disabled with selected.
    setBackgroundColors(b[S::Normal], b[S::Pressed], b[S::Hovered], b[S::Disabled], b[S::Selected]);
    const QColor *f = m_style.borderColors;
    setBorderColors(f[S::Normal], f[S::Pressed], f[S::Hovered], f[S::Disabled], f[S::Selected]);
    setBorderWidth(1);
}

QIvoraCommonWidget::~QIvoraCommonWidget() = default;

// Changes the pointer in this widget's copy of the style only, and asks for no repaint.
void QIvoraCommonWidget::setTextFont(QFont *font) { m_style.font = font; }

QFont *QIvoraCommonWidget::textFont() const { return m_style.font; }

void QIvoraCommonWidget::setStateTextColor(int state, const QColor &color)
{
    if (state >= 0 && state < COMBO_STYLE_T::StateCount)
        m_style.textColors[state] = color;
}

void QIvoraCommonWidget::setTextColor(const QColor &color)
{
    for (QColor &c : m_style.textColors)
        c = color;
}

QColor QIvoraCommonWidget::stateTextColor(int state) const
{
    return UI::kitEntry(m_style.textColors, state);
}

QColor QIvoraCommonWidget::currentTextColor() const
{
    return penColor();
}

QString QIvoraCommonWidget::text() const
{
    return m_item ? m_item->text : QString();
}

// Takes the left margin off twice and the spacing once, plus the room of a swatch or icon. With
// the default margins a 92 pixel wide widget leaves 92 - (8 + 24) = 60 for plain text and 40
// beside a swatch.
int QIvoraCommonWidget::textWidth() const
{
    int extra = 0;
    if (m_item && m_item->kind == QIvoraComboboxItem::Color)
        extra = m_spacing + kSwatch;
    else if (m_item && m_item->kind == QIvoraComboboxItem::Icon && !m_item->icon.isNull())
        extra = m_item->icon.width() + m_spacing;
    return width() - (m_spacing + 2 * m_left + extra);
}

QIvoraComboboxItem *QIvoraCommonWidget::itemData() const { return m_item; }

// The former record is not deleted. Since the repaint runs inside this call, the new record should
// be filled in beforehand.
void QIvoraCommonWidget::setItemData(QIvoraComboboxItem *item)
{
    m_item = item;
    repaint();
}

QColor QIvoraCommonWidget::itemColor() const
{
    return m_item ? m_item->color : QColor();
}

int QIvoraCommonWidget::itemLineStyle() const
{
    return m_item ? m_item->lineStyle : int(Qt::NoPen);
}

int QIvoraCommonWidget::colorState() const { return m_colorState; }

// Stores the value unchecked; the readers clamp it, so 9 draws like 4 and -1 like 0.
void QIvoraCommonWidget::setColorState(int state) { m_colorState = state; }

void QIvoraCommonWidget::setPressed(bool pressed)
{
    setPressedFlag(pressed);
}

void QIvoraCommonWidget::setFocused(bool focused)
{
    setFocusedFlag(focused);
}

QColor QIvoraCommonWidget::penColor() const
{
    return m_style.textColors[qBound(0, m_colorState, COMBO_STYLE_T::StateCount - 1)];
}

void QIvoraCommonWidget::drawText(QPainter &painter, int x, const QString &text, int width,
                                  int alignment) const
{
    // The font has to be set before the metrics are read below, or the text would be elided by the
    // measure of another font.
    if (m_style.font)
        painter.setFont(*m_style.font);
    painter.setPen(penColor());
    // A narrow widget can make the width negative, which counts as 0 here.
    const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, qMax(0, width));
    painter.drawText(QRect(x, 0, this->width() - x, height()), alignment, shown);
}

void QIvoraCommonWidget::drawSwatch(QPainter &painter, bool outlined) const
{
    // Centred vertically: at height 22 the top is 11 - 6 = 5, so the swatch covers pixel rows 5 to
    // 16.
    const QRect swatch(m_left, height() / 2 - kSwatch / 2, kSwatch, kSwatch);
    painter.fillRect(swatch, m_item->color);
    if (!outlined)
        return;
    painter.save();
    painter.setPen(penColor());
    painter.setBrush(Qt::NoBrush);
    // A one pixel outline reaches one pixel past its rectangle at the right and bottom; the shrunk
    // rectangle keeps it on the swatch's own edge.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    painter.restore();
}

void QIvoraCommonWidget::drawPicture(QPainter &painter, const QPixmap &picture) const
{
    painter.drawPixmap(m_left, centredTop(height(), picture.height()), picture);
}

void QIvoraCommonWidget::drawStroke(QPainter &painter, int length) const
{
    // Integer division on purpose or not, heights 22 and 23 both give 11.
    const qreal y = height() / 2;
    QPainterPath path(QPointF(m_left, y));
    path.lineTo(m_left + length, y);
    QPainterPathStroker stroker;
    stroker.setWidth(3);
    // Flat caps end the stroke exactly at the path's ends; round or square ones would add 1.5
    // pixels on either side.
    stroker.setCapStyle(Qt::FlatCap);
    // Any style but the four dashed ones strokes a solid line.
    if (dashed(m_item->lineStyle))
        stroker.setDashPattern(Qt::PenStyle(m_item->lineStyle));
    painter.fillPath(stroker.createStroke(path), QBrush(penColor()));
}

// Needs an item: both callers test for null first. The room passed in already excludes the swatch
// or icon.
bool QIvoraCommonWidget::drawPictureItem(QPainter &painter, int room, bool outlined, int cut) const
{
    switch (m_item->kind) {
    case QIvoraComboboxItem::Color:
        drawSwatch(painter, outlined);
        drawText(painter, m_left + kSwatch + m_spacing, m_item->text, room, 129);
        return true;
    case QIvoraComboboxItem::Icon:
        drawPicture(painter, m_item->icon);
        drawText(painter, m_left + m_item->icon.width() + m_spacing, m_item->text, room, 129);
        return true;
    case QIvoraComboboxItem::LineStyle:
        if (m_item->lineStyle == Qt::NoPen)
            drawText(painter, m_left, m_item->text, room - cut, 132);
        else
            drawStroke(painter, room - cut);
        return true;
    default:
        return false;
    }
}

// A release goes back to normal whatever the colour state was before the press.
void QIvoraCommonWidget::showPressed(bool pressed)
{
    setPressedFlag(pressed);
    m_colorState = pressed ? COMBO_STYLE_T::Pressed : COMBO_STYLE_T::Normal;
    update();
}

// The slots run before the pressed look is set, so a directly connected slot must not delete this
// widget.
void QIvoraCommonWidget::mousePressEvent(QMouseEvent *)
{
    emit clicked();
    showPressed(true);
}

void QIvoraCommonWidget::mouseReleaseEvent(QMouseEvent *) { showPressed(false); }

QIvoraDropdown::QIvoraDropdown(const COMBO_STYLE_T &style) : QIvoraCommonWidget(style, nullptr)
{
    setMinimumSize(92, 22);
}

QIvoraDropdown::~QIvoraDropdown() = default;

void QIvoraDropdown::setText(const QString &text) { m_summary = text; }

QString QIvoraDropdown::summaryText() const { return m_summary; }

void QIvoraDropdown::setArrowPixmaps(QPixmap *closed, QPixmap *open)
{
    m_arrows[COMBO_STYLE_T::Normal] = closed;
    m_arrows[COMBO_STYLE_T::Pressed] = open;
}

// A 200 pixel wide face with a text item and a 10 pixel arrow leaves 200 - 32 - 10 = 158.
int QIvoraDropdown::textWidth() const
{
    const QPixmap *closed = m_arrows[COMBO_STYLE_T::Normal];
    return QIvoraCommonWidget::textWidth() - (closed ? closed->width() : 0);
}

void QIvoraDropdown::mousePressEvent(QMouseEvent *) { emit clicked(); }

// Left empty so that the base handler doesn't put the colour state back to normal on release,
// which would also switch the arrow back.
void QIvoraDropdown::mouseReleaseEvent(QMouseEvent *) {}

void QIvoraDropdown::paintEvent(QPaintEvent *event)
{
    QIvoraCommonWidget::paintEvent(event);
    QPainter painter(this);
    const int room = m_item ? textWidth() : 0;
    // A line style keeps 25 pixels more free before the arrow.
    if (m_item && !drawPictureItem(painter, room, false, 25)) {
        if (m_item->kind == QIvoraComboboxItem::Text)
            drawText(painter, m_left, m_item->text, room, 129);
        else if (m_item->kind == QIvoraComboboxItem::Check)
            drawText(painter, m_left, m_summary, room, 129);
    }
    const QPixmap *closed = m_arrows[COMBO_STYLE_T::Normal];
    // States 1, 3 and 4 have no picture, so no arrow is drawn in them.
    const QPixmap *arrow = m_arrows[qBound(0, m_colorState, COMBO_STYLE_T::StateCount - 1)];
    // Both arrows are placed by the closed one's size, so they share a top left corner. A 10 by 6
    // arrow on a 200 by 22 face goes to x = 200 - 12 - 10 = 178, y = 11 - 3 = 8.
    if (closed && arrow && !arrow->isNull())
        painter.drawPixmap(width() - m_right - closed->width(),
                           centredTop(height(), closed->height()), *arrow);
}

QIvoraDroplistItem::QIvoraDroplistItem(const COMBO_STYLE_T &style, QIvoraComboboxItem *item)
    : QIvoraCommonWidget(style, item)
{
    // Left margin, right margin and spacing by kind.
    struct Room
    {
        int left, right, spacing;
    };
    static const Room kRooms[] = {{11, 20, 0}, {7, 20, 12}, {11, 20, 8},
                                  {11, 20, 8}, {11, 12, 0}, {1, 2, 0}};
    const int kind = item ? item->kind : -1;
    // The table is indexed by kind, so a new kind needs its entry at the matching position; a
    // missing item or unknown kind gets the fallback. The margins are settled here and don't
    // follow a record of another kind set later.
    const Room room = kind >= 0 && kind < int(std::size(kRooms)) ? kRooms[kind] : Room{12, 12, 8};
    m_left = room.left;
    m_right = room.right;
    m_spacing = room.spacing;
}

QIvoraDroplistItem::~QIvoraDroplistItem() = default;

int QIvoraDroplistItem::textWidth() const
{
    int extra = 0;
    if (m_item) {
        switch (m_item->kind) {
        case QIvoraComboboxItem::Check:
            // Counted whether or not the row is ticked, so ticking never changes where the text is
            // elided. At width 200 with a 14 pixel mark and no icon, 200 - (7 + 20 + 12 + 26) =
            // 135 remain.
            if (m_item->checkMark)
                extra += m_item->checkMark->width() + m_spacing;
            if (!m_item->icon.isNull())
                extra += m_item->icon.width() + m_spacing;
            break;
        case QIvoraComboboxItem::Color:
            extra = m_spacing + kSwatch;
            break;
        case QIvoraComboboxItem::Icon:
            if (!m_item->icon.isNull())
                extra = m_item->icon.width() + m_spacing;
            break;
        default:
            break;
        }
    }
    return width() - (m_left + m_right + m_spacing + extra);
}

void QIvoraDroplistItem::mousePressEvent(QMouseEvent *) { showPressed(true); }

void QIvoraDroplistItem::mouseReleaseEvent(QMouseEvent *)
{
    // The row is still used after the slots return. The list's clear() only hides its rows, which
    // keeps the next call valid when a slot empties the list.
    emit clicked();
    showPressed(false);
}

void QIvoraDroplistItem::paintEvent(QPaintEvent *event)
{
    QIvoraCommonWidget::paintEvent(event);
    QPainter painter(this);
    if (!m_item)
        return;
    const int room = textWidth();
    // The chosen row's swatch gets an outline. Nothing is cut from the room, as a row has no
    // arrow.
    if (drawPictureItem(painter, room, isFocused(), 0))
        return;
    switch (m_item->kind) {
    case QIvoraComboboxItem::Text:
        drawText(painter, m_left, m_item->text, room, 129);
        break;
    case QIvoraComboboxItem::Check: {
        // An unticked row keeps the mark's room before its text.
        const QPixmap *mark = m_item->checkMark;
        if (m_item->checked && mark)
            drawPicture(painter, *mark);
        drawText(painter, m_left + (mark ? mark->width() : 0) + m_spacing, m_item->text, room, 129);
        break;
    }
    // The two lines fill pixel rows 0 and 1, the whole height of 2 that the list gives a
    // separator.
    case QIvoraComboboxItem::Separator:
        painter.setPen(kSeparatorDark);
        painter.drawLine(m_left, 0, width() - m_right, 0);
        painter.setPen(kSeparatorLight);
        painter.drawLine(m_left, 1, width() - m_right, 1);
        break;
    default:
        break;
    }
}
