// What the setup tables share besides their models, headers and painters:
// a palette without a background brush, the skinned scroll bars, the flat
// check-box style, repaints while a slider moves, the spreading of the
// width over the visible columns by fixed weights, and the viewport: the
// ground colour, a ruled line at every row height whether rows exist or
// not, and the edge lines that hide the first column's border.
#pragma once

#include <QColor>
#include <QModelIndexList>
#include <QPen>
#include <QVector>

#include <functional>

class QAbstractItemModel;
class QAbstractItemView;
class QHeaderView;
class QModelIndex;
class QPaintEvent;
class QPainter;
class QSortFilterProxyModel;
class QStyleOptionViewItem;
class QTableView;
class QWidget;

namespace GUI_SKIN {
class CSkinEntry;
}

namespace setuptable {

// The view paints its own background.
void clearBackground(QAbstractItemView *view);

// A flat style over the widget's style, installed on it. With indicators
// the check pictures come from button images 79 and 80; when either is
// missing nothing is installed and the result is false.
bool installFlatStyle(QWidget *widget, GUI_SKIN::CSkinEntry *skin, bool indicators);

// The viewport (and the header, for the horizontal bar) repaints while a
// scroll bar's slider is pressed, moved or released.
void repaintOnSliders(QTableView *view);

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

// A row's display text in the painters' common way: elided at the right,
// after the row's 18-pixel icon when it has one; a selected row's text in
// the highlighted-text colour where that stands out from the highlight.
// option is the view's, item the one the painter prepared from it.
void paintRowText(QPainter *painter, const QStyleOptionViewItem &option, const QStyleOptionViewItem &item,
                  const QModelIndex &index);

// The first cell of the source row whose display text the proxy's filter
// expression finds; invalid when there is none.
QModelIndex matchingCell(const QSortFilterProxyModel *proxy, int sourceRow, const QModelIndex &sourceParent);

// The cells of the column whose role holds true, top to bottom.
QModelIndexList checkedCells(const QAbstractItemModel *model, int column, int role);

} // namespace setuptable
