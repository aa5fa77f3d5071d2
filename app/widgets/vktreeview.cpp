#include "vktreeview.h"

#include "kitstates.h"
#include "vktreeitemmodel.h"
#include "vkviewheader.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QScrollBar>

namespace UI {

QVkTreeView::QVkTreeView(QWidget *parent) : QTreeView(parent)
{
    header()->hide();
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragEnabled(true);
    setDropIndicatorShown(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(true);

    setWindowOpacity(m_opacity);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    header()->setCascadingSectionResizes(true);

    setRoleBrush(viewport(), viewport()->backgroundRole(), QBrush(Qt::NoBrush));

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->hide();
    horizontalScrollBar()->resize(0, 0);

    connect(this, SIGNAL(expanded(QModelIndex)), this, SLOT(slotExpanded(QModelIndex)));
    connect(this, SIGNAL(collapsed(QModelIndex)), this, SLOT(slotCollapsed(QModelIndex)));
    installEventFilter(this);
}

QVkTreeView::~QVkTreeView() = default;

void QVkTreeView::setStateImages(QPixmap *normal, QPixmap *hover, QPixmap *focus)
{
    m_look.setImages(normal, hover, focus);
}

void QVkTreeView::setStateMargins(int normalLeft, int normalTop, int normalRight,
                                  int normalBottom, int hoverLeft, int hoverTop, int hoverRight,
                                  int hoverBottom, int focusLeft, int focusTop, int focusRight,
                                  int focusBottom)
{
    m_look.setMargins(normalLeft, normalTop, normalRight, normalBottom, hoverLeft, hoverTop,
                      hoverRight, hoverBottom, focusLeft, focusTop, focusRight, focusBottom);
}

void QVkTreeView::setTextColor(const QColor &color)
{
    setRoleBrush(this, QPalette::Text, QBrush(color));
}

void QVkTreeView::setHighlightColor(const QColor &color)
{
    setRoleBrush(this, QPalette::Highlight, QBrush(color));
}

void QVkTreeView::setHighlightedTextColor(const QColor &color)
{
    setRoleBrush(this, QPalette::HighlightedText, QBrush(color));
}

void QVkTreeView::setDisabledTextColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setBrush(QPalette::Disabled, QPalette::Text, QBrush(color));
    setPalette(pal);
}

void QVkTreeView::setViewHeader(QVkViewHeader *header)
{
    m_viewHeader = header;
    if (m_viewHeader && m_viewHeader->parentWidget() != this)
        m_viewHeader->setParent(this);
    if (m_viewHeader)
        placeViewHeader();
}

int QVkTreeView::indexDepth(const QAbstractItemModel *model, const QModelIndex &index)
{
    if (!model)
        return 0;
    int depth = 0;
    for (QModelIndex parent = model->parent(index); parent.isValid();
         parent = model->parent(parent))
        ++depth;
    return depth;
}

QModelIndexList QVkTreeView::selectedIndexes() const { return QTreeView::selectedIndexes(); }

void QVkTreeView::setOpacity(double opacity)
{
    m_opacity = opacity;
    setWindowOpacity(opacity);
    viewport()->setWindowOpacity(opacity);
    viewport()->update();
}

void QVkTreeView::slotlEditBtnSelChange(bool bSelect) { m_editMode = bSelect; }

void QVkTreeView::slotKeyboardSearch(QString search)
{
    m_searchText = search;
    auto *proxy = qobject_cast<QVkTreeItemProxyModel *>(model());
    if (!proxy)
        return;
    proxy->setFilterRegularExpression(
        QRegularExpression(search, QRegularExpression::CaseInsensitiveOption));
}

void QVkTreeView::slotExpanded(QModelIndex) {}

void QVkTreeView::slotCollapsed(QModelIndex) {}

bool QVkTreeView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::KeyRelease
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        clearSelection();
    return QTreeView::eventFilter(watched, event);
}

void QVkTreeView::mousePressEvent(QMouseEvent *event)
{
    m_look.pressed = !m_look.pressed;
    passMouseEvent(event, true, [this](QMouseEvent *e) { QTreeView::mousePressEvent(e); });
}

void QVkTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    passMouseEvent(event, true, [this](QMouseEvent *e) { QTreeView::mouseReleaseEvent(e); });
}

void QVkTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeView::mouseDoubleClickEvent(event);
}

void QVkTreeView::mouseMoveEvent(QMouseEvent *event)
{
    passMouseEvent(event, true, [this](QMouseEvent *e) { QTreeView::mouseMoveEvent(e); });
}

void QVkTreeView::focusInEvent(QFocusEvent *event)
{
    m_look.focus = true;
    QTreeView::focusInEvent(event);
    viewport()->update();
}

void QVkTreeView::focusOutEvent(QFocusEvent *event)
{
    clearFocus();
    m_look.focus = false;
    m_look.pressed = false;
    QTreeView::focusOutEvent(event);
    viewport()->update();
}

void QVkTreeView::enterEvent(QEvent *event)
{
    if (m_look.focus) {
        QTreeView::enterEvent(event);
        return;
    }
    m_look.hover = true;
    QTreeView::enterEvent(event);
    viewport()->update();
}

void QVkTreeView::leaveEvent(QEvent *event)
{
    m_look.hover = false;
    QTreeView::leaveEvent(event);
    viewport()->update();
}

void QVkTreeView::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(viewport());
        painter.setBackgroundMode(Qt::TransparentMode);
        painter.setOpacity(m_opacity);
        m_look.paint(&painter, event->rect());
    }
    QTreeView::paintEvent(event);
}

void QVkTreeView::placeViewHeader()
{
    const int top = (header()->isVisible() ? header()->sizeHint().height() : 0)
                    + m_viewHeader->sizeHint().height();
    setViewportMargins(0, top, 0, 0);
    m_viewHeader->setGeometry(0, 0, viewport()->width(), m_viewHeader->sizeHint().height());
}

void QVkTreeView::scaleColumns(int width)
{
    const int columns = header()->count();
    qint64 sum = 0;
    for (int c = 0; c < columns; ++c)
        sum += columnWidth(c);
    if (sum <= 0)
        return;
    const double factor = double(width) / double(sum);
    for (int c = 0; c < columns; ++c)
        setColumnWidth(c, int(columnWidth(c) * factor));
}

void QVkTreeView::resizeEvent(QResizeEvent *event)
{
    if (m_viewHeader)
        placeViewHeader();
    else
        QTreeView::resizeEvent(event);
    scaleColumns(event->size().width());
}

void QVkTreeView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid())
        emit signalShowContextMenu(QCursor::pos(), index);
    QTreeView::contextMenuEvent(event);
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

void QVkTreeView::showEvent(QShowEvent *event)
{
    if (m_viewHeader)
        placeViewHeader();
    else
        QTreeView::showEvent(event);
}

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
