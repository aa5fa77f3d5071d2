#include "flattblview.h"

#include "commontbllook.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

void QFlatTblView::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        QTableView::mouseMoveEvent(event);
}

void QFlatTblView::wheelEvent(QWheelEvent *event)
{
    QTableView::wheelEvent(event);
    viewport()->update();
}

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
