// What the flat tables share besides model, delegate, header and the kit's
// skinned scroll bars: the ground they paint under and past the rows, and
// the sharing of the width among the columns by weights.
#pragma once

#include <QColor>
#include <QList>
#include <QPen>

class QPainter;
class QTableView;

namespace GUI_SKIN {
class CSkinEntry;
}

namespace tbllook {

// Shares available among the visible columns by weights (one per column);
// a visible column of weight 0 is sized to its contents first.
void fitColumns(QTableView *view, int columnCount, const QList<int> &weights, int available);

// The viewport filled with background and a grid line under every whole
// row that fits, rows or not.
void paintGround(QTableView *view, QPainter &painter, const QColor &background, const QPen &grid,
                 int rowHeight);

// The line along the leading edge that hides the first column's border, and
// along the bottom while the horizontal bar is hidden; rightInset: the
// leading line of a right-to-left view lies this far inside the right edge.
void paintEdges(QTableView *view, QPainter &painter, const QColor &background, int rightInset);

} // namespace tbllook
