// What the flat tables share as views: hovering alone changes nothing, a
// wheel turn repaints the ground, and the ground, rows and edges are painted
// in one order.
#pragma once

#include <QTableView>

class QColor;
class QPen;

class QFlatTblView : public QTableView
{
    Q_OBJECT

protected:
    using QTableView::QTableView;

    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

    // The ground with a grid line under every rowHeight, the rows when there
    // are any, then the edges (rightInset as tbllook::paintEdges takes it).
    void paintFlat(QPaintEvent *event, const QColor &ground, const QPen &grid, int rowHeight, bool rows,
                   int rightInset);
};
