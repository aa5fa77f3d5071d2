/*
 * Picks one state from a widget's flags and draws the picture, background and border stored under
 * that state. stateOf() gives the index, paintFace() draws the fill and then the picture, and
 * paintFrame() draws the border. The state is used as an array index unchecked, so it must be a
 * valid state code.
 */
#include "statelook.h"

#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QWidget>

namespace UI {

// The first true flag in this order wins: a widget that is selected, pressed and hovered gives
// StateSelected, and disabling it gives StateDisabled.
int CStateLook::stateOf(bool disabled, bool focusedOrSelected, bool pressed, bool hovered)
{
    if (disabled)
        return StateDisabled;
    if (focusedOrSelected)
        return StateSelected;
    if (pressed)
        return StatePressed;
    return hovered ? StateHover : StateNormal;
}

void CStateLook::setPixmaps(QPixmap *normal, QPixmap *pressed, QPixmap *hover, QPixmap *disabled,
                            QPixmap *selected, quint8 paintMode)
{
    storeFive(pixmaps, normal, pressed, hover, disabled, selected);
    mode = paintMode;
}

void CStateLook::setBackgrounds(const QColor &normal, const QColor &pressed, const QColor &hover,
                                const QColor &disabled, const QColor &selected)
{
    storeFive(backgrounds, normal, pressed, hover, disabled, selected);
}

void CStateLook::setBorders(const QColor &normal, const QColor &pressed, const QColor &hover,
                            const QColor &disabled, const QColor &selected)
{
    storeFive(borders, normal, pressed, hover, disabled, selected);
}

QSize CStateLook::pixmapSize(int state, const QSize &widgetSize) const
{
    const QPixmap *pixmap = pixmaps[state];
    if (!pixmap || pixmap->isNull())
        return QSize(0, 0);
    if (mode == NaturalSize)
        return pixmap->size();
    if (mode == Scaled)
        return widgetSize;
    return QSize(0, 0);
}

void CStateLook::paintFace(QPainter &painter, const QWidget *widget, const QRect &paintRect,
                           int state) const
{
    const QColor &fill = backgrounds[state];
    // An unset colour becomes a transparent fill, which leaves what lies beneath visible under
    // normal composition.
    painter.fillRect(paintRect, fill.isValid() ? fill : QColor(Qt::transparent));
    const QPixmap *pixmap = pixmaps[state];
    if (!pixmap)
        return;
    // Natural size places the picture by alignment, while Scaled stretches it over paintRect. With
    // another mode only the background shows.
    if (mode == NaturalSize)
        widget->style()->drawItemPixmap(&painter, paintRect, int(alignment), *pixmap);
    else if (mode == Scaled)
        painter.drawPixmap(paintRect, *pixmap);
}

void CStateLook::paintFrame(QPainter &painter, const QRect &widgetRect, int state) const
{
    const QColor &colour = borders[state];
    if (!colour.isValid())
        return;
    painter.save();
    painter.setPen(QPen(colour, borderWidth));
    painter.setBrush(Qt::NoBrush);
    // An outline drawn with a one-pixel pen covers one pixel more than its rectangle each way. A
    // 100 by 40 widget therefore passes 99 by 39, which keeps the right and bottom edges inside.
    painter.drawRect(widgetRect.adjusted(0, 0, -1, -1));
    painter.restore();
}

} // namespace UI
