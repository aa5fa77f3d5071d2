/*
 * Sets up a tree with its header hidden and no horizontal scroll bar, and scales its columns to
 * the width on each resize. The drag, drop and double-click handlers pass the event straight to
 * Qt's view classes; the context-menu hook becomes a signal, and a change of look or opacity
 * repaints the viewport. A search text is kept and, when the model is the kit's tree proxy, set as
 * its filter.
 */
#include "vktreeview.h"

#include "vktreeitemmodel.h"
#include "vkviewheader.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QRegularExpression>
#include <QScrollBar>

namespace UI {

QVkTreeView::QVkTreeView(QWidget *parent) : ViewLook<QTreeView>(parent)
{
    header()->hide();
    // Lets the view measure one row and use that height for the rest, so the rows must really be
    // equally high.
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    header()->setCascadingSectionResizes(true);

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->hide();
    horizontalScrollBar()->resize(0, 0);

    connect(this, SIGNAL(expanded(QModelIndex)), this, SLOT(slotExpanded(QModelIndex)));
    connect(this, SIGNAL(collapsed(QModelIndex)), this, SLOT(slotCollapsed(QModelIndex)));
}

QVkTreeView::~QVkTreeView() = default;

void QVkTreeView::setViewHeader(QVkViewHeader *header) { setOverlay(header); }

QVkViewHeader *QVkTreeView::viewHeader() const
{
    // Relies on the overlay being the header that setViewHeader put there; a null overlay stays
    // null.
    return static_cast<QVkViewHeader *>(overlay());
}

int QVkTreeView::indexDepth(const QAbstractItemModel *model, const QModelIndex &index)
{
    if (!model)
        return 0;
    int depth = 0;
    // The walk starts at the parent, so the row itself is not counted: a grandchild of a top-level
    // row gives 2. index must belong to model.
    for (QModelIndex parent = model->parent(index); parent.isValid();
         parent = model->parent(parent))
        ++depth;
    return depth;
}

void QVkTreeView::setOpacity(double opacity)
{
    setLookOpacity(opacity);
    viewport()->setWindowOpacity(opacity);
    viewport()->update();
}

void QVkTreeView::slotKeyboardSearch(QString search)
{
    // Kept even when the model is of another type and no filter gets set.
    m_searchText = search;
    auto *proxy = qobject_cast<QVkTreeItemProxyModel *>(model());
    if (!proxy)
        return;
    proxy->setFilterRegularExpression(
        QRegularExpression(search, QRegularExpression::CaseInsensitiveOption));
}

void QVkTreeView::slotExpanded(QModelIndex) {}

void QVkTreeView::slotCollapsed(QModelIndex) {}

void QVkTreeView::lookChanged() { viewport()->update(); }

void QVkTreeView::contextMenuAt(QPoint point, QModelIndex index)
{
    emit signalShowContextMenu(point, index);
}

void QVkTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeView::mouseDoubleClickEvent(event);
}

void QVkTreeView::resizeEvent(QResizeEvent *event)
{
    ViewLook<QTreeView>::resizeEvent(event);
    // In a scroll area the event carries the viewport's size, without a visible vertical scroll
    // bar.
    scaleColumns(event->size().width());
}

void QVkTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    QAbstractItemView::dragEnterEvent(event);
}

void QVkTreeView::dragMoveEvent(QDragMoveEvent *event) { QTreeView::dragMoveEvent(event); }

void QVkTreeView::dragLeaveEvent(QDragLeaveEvent *event)
{
    QAbstractItemView::dragLeaveEvent(event);
}

void QVkTreeView::dropEvent(QDropEvent *event) { QAbstractItemView::dropEvent(event); }

void QVkTreeView::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const
{
    QTreeView::drawRow(painter, option, index);
}

void QVkTreeView::drawBranches(QPainter *, const QRect &, const QModelIndex &) const {}

void QVkTreeView::drawTree(QPainter *painter, const QRegion &region) const
{
    QTreeView::drawTree(painter, region);
}

} // namespace UI
