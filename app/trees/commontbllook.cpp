/*
 * Paints a table's empty ground and edge lines over the whole viewport rectangle and leaves the
 * column sizing to the shared spreading helper. Both paint functions leave their pen set on the
 * painter, so the caller sets its own before drawing more.
 */
#include "commontbllook.h"

#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/columnspread.h>
#include <widgets/vkscrollbar.h>

#include <QPainter>
#include <QScrollBar>
#include <QTableView>

namespace tbllook {

void fitColumns(QTableView *view, int columnCount, const QList<int> &weights, int available)
{
    UI::spreadColumnsByWeight(view, columnCount, weights, available, 1);
}

void paintGround(QTableView *view, QPainter &painter, const QColor &background, const QPen &grid,
                 int rowHeight)
{
    const QRect area = view->viewport()->rect();
    painter.setOpacity(1.0);
    painter.fillRect(area, background);
    painter.setPen(grid);
    // Testing rowHeight first keeps the division from a zero height. A viewport 100 high with rows
    // of 30 gets k = 1 to 3, lines at y 29, 59 and 89.
    for (int k = 1; rowHeight > 0 && k <= area.height() / rowHeight; ++k) {
        const int y = area.top() - 1 + k * rowHeight;
        painter.drawLine(area.left(), y, area.right(), y);
    }
}

void paintEdges(QTableView *view, QPainter &painter, const QColor &background, int rightInset)
{
    const QRect area = view->viewport()->rect();
    painter.setPen(background);
    const int edge = view->isRightToLeft() ? area.right() - rightInset : area.left();
    painter.drawLine(edge, area.top(), edge, area.bottom());
    if (!view->horizontalScrollBar()->isVisible())
        painter.drawLine(0, area.bottom(), area.right(), area.bottom());
}

} // namespace tbllook
