// What the flat tables share as views: the kit's quiet pointer handling,
// and the ground, rows and edges painted in one order.
#pragma once

#include <widgets/kitquietview.h>

#include <QTableView>

class QColor;
class QPen;

namespace GUI_SKIN {
class CSkinEntry;
}

class QFlatTblView : public UI::KitQuietView<QTableView>
{
    Q_OBJECT

protected:
    using KitQuietView::KitQuietView;

    // A flat table's view: no ground of its own, no sorting, alternating
    // rows, drags, editing, frame, grid or row numbers; rows selected whole,
    // several at once; the pointer tracked; the skin's scroll bars.
    void setupFlat(GUI_SKIN::CSkinEntry *skin);

    // The ground with a grid line under every rowHeight, the rows when there
    // are any, then the edges (rightInset as tbllook::paintEdges takes it).
    void paintFlat(QPaintEvent *event, const QColor &ground, const QPen &grid, int rowHeight, bool rows,
                   int rightInset);
};
