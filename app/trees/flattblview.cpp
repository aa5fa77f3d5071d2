/*
 * Gives table views a flat look: setupFlat configures the view once, and paintFlat does the work
 * of a paint event in layers, each drawn over the one before.
 */
#include "flattblview.h"

#include "commontbllook.h"

#include <widgets/vkscrollbar.h>

#include <QHeaderView>
#include <QPainter>

void QFlatTblView::setupFlat(GUI_SKIN::CSkinEntry *skin)
{
    QPalette pal = palette();
    pal.setBrush(QPalette::All, backgroundRole(), Qt::NoBrush);
    setPalette(pal);
    setSortingEnabled(false);
    setAlternatingRowColors(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    UI::dressScrollBars(this, skin);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    verticalHeader()->hide();
}

void QFlatTblView::paintFlat(QPaintEvent *event, const QColor &ground, const QPen &grid, int rowHeight, bool rows,
                             int rightInset)
{
    {
        // The block ends this painter before QTableView::paintEvent opens its own: only one
        // painter may be active on the viewport at a time. The edges then need a second one.
        QPainter painter(viewport());
        tbllook::paintGround(this, painter, ground, grid, rowHeight);
    }
    if (rows)
        QTableView::paintEvent(event);
    QPainter painter(viewport());
    tbllook::paintEdges(this, painter, ground, rightInset);
}
