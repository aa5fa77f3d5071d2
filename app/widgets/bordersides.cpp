/*
 * Pairs each side's flag with its line along the rectangle and draws the wanted ones with the
 * given pen.
 */
#include "bordersides.h"

#include <QLine>
#include <QPainter>
#include <QPen>
#include <QRect>

namespace UI {

void drawBorderSides(QPainter &painter, const QRect &edge, const QPen &pen, BorderSides sides)
{
    // QRect corners are inclusive: for a rectangle at 0,0 sized 10 by 5, the right line runs at x
    // = 9.
    const struct {
        bool wanted;
        QLine line;
    } lines[] = {
        {sides.left, QLine(edge.topLeft(), edge.bottomLeft())},
        {sides.top, QLine(edge.topLeft(), edge.topRight())},
        {sides.right, QLine(edge.topRight(), edge.bottomRight())},
        {sides.bottom, QLine(edge.bottomLeft(), edge.bottomRight())},
    };
    painter.save();
    painter.setPen(pen);
    for (const auto &side : lines)
        if (side.wanted)
            painter.drawLine(side.line);
    painter.restore();
}

} // namespace UI
