// What the setup tables share besides their models, headers and painters:
// a palette without a background brush, the skinned scroll bars, the flat
// check-box style, repaints while a slider moves, the spreading of the
// width over the visible columns by fixed weights, and the viewport: the
// ground colour, a ruled line at every row height whether rows exist or
// not, and the edge lines that hide the first column's border.
#pragma once

#include <QColor>
#include <QPen>
#include <QVector>

#include <functional>

class QAbstractItemView;
class QHeaderView;
class QPaintEvent;
class QTableView;
class QWidget;

namespace GUI_SKIN {
class CSkinEntry;
}

namespace setuptable {

// The view paints its own background.
void clearBackground(QAbstractItemView *view);

// Two skinned scroll bars (button images 31 to 36, slider inset from size
// 26) installed on the view; horizontal scrolling per pixel.
void dressScrollBars(QTableView *view, GUI_SKIN::CSkinEntry *skin);

// A flat style over the widget's style, installed on it. With indicators
// the check pictures come from button images 79 and 80; when either is
// missing nothing is installed and the result is false.
bool installFlatStyle(QWidget *widget, GUI_SKIN::CSkinEntry *skin, bool indicators);

// The viewport (and the header, for the horizontal bar) repaints while a
// scroll bar's slider is pressed, moved or released.
void repaintOnSliders(QTableView *view);

// The view's width less the vertical bar while that bar shows.
int availableWidth(const QTableView *view);

// Gives every visible column available × weight / sum of the visible
// weights (integers); a visible column of weight 0 takes its contents'
// width first. Only when the available width differs from fittedWidth,
// which then takes it; true when the columns were spread.
bool spreadColumns(QTableView *view, const QVector<int> &weights, int &fittedWidth);

// The whole viewport: ground, ruled lines every rowHeight pixels, then the
// cells through paintCells when there are rows, then the edge lines.
void paintViewport(QTableView *view, const QColor &background, const QPen &grid, int rowHeight,
                   bool hasRows, const std::function<void()> &paintCells);

// Grid pen from line style 1: its width, and its colour or the given one.
bool gridPen(GUI_SKIN::CSkinEntry *skin, QPen *pen, const QColor *colour = nullptr);

} // namespace setuptable
