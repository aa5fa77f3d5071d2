#include "flattblview.h"

#include "commontbllook.h"

#include <QPainter>

void QFlatTblView::paintFlat(QPaintEvent *event, const QColor &ground, const QPen &grid, int rowHeight, bool rows,
                             int rightInset)
{
    {
        QPainter painter(viewport());
        tbllook::paintGround(this, painter, ground, grid, rowHeight);
    }
    if (rows)
        QTableView::paintEvent(event);
    QPainter painter(viewport());
    tbllook::paintEdges(this, painter, ground, rightInset);
}
