// What the setup trees share around Qt's tree view: the skin's picture
// scroll bars, the repaints their sliders ask for, the spread of the width
// over the columns by weight, and the edge lines in the background colour.
#pragma once

#include <QColor>
#include <QList>

#include <functional>

class QIcon;
class QPainter;
class QPen;
class QTreeView;

namespace GUI_SKIN {
class CSkinEntry;
}

namespace UI {
class QVkScrollBar;
}

namespace setuptree {

// The open and closed folder pictures (button images 40 and 37, normal and
// selected); false, icon untouched, when the skin lacks either.
bool folderIcon(GUI_SKIN::CSkinEntry *skin, QIcon &icon);

// Two bars, children of view, dressed from the skin; not installed yet.
void makeScrollBars(QTreeView *view, GUI_SKIN::CSkinEntry *skin, UI::QVkScrollBar **vertical,
                    UI::QVkScrollBar **horizontal);
// Installs them, with horizontal scrolling per pixel.
void installScrollBars(QTreeView *view, UI::QVkScrollBar *vertical, UI::QVkScrollBar *horizontal);
// Moving a slider repaints the viewport, and the header for the horizontal one.
void connectSliderRepaints(QTreeView *view, UI::QVkScrollBar *vertical, UI::QVkScrollBar *horizontal);

// Each visible column gets available * weight / sum; a weight of 0 sizes
// the column to its contents, taking its width less contentsSlack away.
void spreadColumns(QTreeView *view, const QList<int> &weights, int available, int contentsSlack);

// The line along the viewport's leading edge.
void paintLeadingEdge(QPainter &painter, const QTreeView *view, const QColor &color);
// The line along the viewport's bottom while the horizontal bar is hidden.
void paintBottomEdge(QPainter &painter, const QTreeView *view, const QColor &color);

// The whole viewport: the ground, the ruled lines every rowHeight pixels
// when there is a grid, then the rows through paintRows when there are
// any, then the edge lines.
void paintViewport(QTreeView *view, const QColor &ground, const QPen *grid, int rowHeight, bool hasRows,
                   const std::function<void()> &paintRows);

} // namespace setuptree
