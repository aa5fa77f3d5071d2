/*
 * Narrows the shared setup header to one mouse action, toggling the select-all box, and draws the
 * sort arrow next to a centred label when the section has room for it.
 */
#include "qeventtblheaderview.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

QEventTblHeaderView::QEventTblHeaderView(QWidget *tableView, OvContainer *container)
    : QCmnHeaderView(tableView, container, true)
{
    setSectionsClickable(true);
}

QEventTblHeaderView::~QEventTblHeaderView() = default;

void QEventTblHeaderView::mousePressEvent(QMouseEvent *event)
{
    // Only the box answers a press.
    if (toggleSelectAllAt(event->pos()))
        viewport()->update();
}

void QEventTblHeaderView::paintSortArrow(QPainter &painter, const QRect &hoverRect, int column,
                                         const QString &title)
{
    const int s = int(0.3 * hoverRect.height());
    const int w = QFontMetrics(font()).horizontalAdvance(title);
    const int m = (hoverRect.width() - w) / 2;
    // The label must take less than a third of the section: at width 200 a title of 60 leaves
    // margins of 70 and gets the arrow, one of 70 leaves 65 and gets none.
    if (w >= m)
        return;
    const QPixmap pixmap = sortPixmap(column, s);
    if (pixmap.isNull())
        return;
    // From the label's left edge to s + 9 pixels past its right edge.
    const QRect box(hoverRect.left() + m, hoverRect.top(), w + s + 9, hoverRect.height());
    viewport()->style()->drawItemPixmap(&painter, box, Qt::AlignRight | Qt::AlignVCenter, pixmap);
}
