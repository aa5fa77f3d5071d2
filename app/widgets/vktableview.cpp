/*
 * Turns mouse input on the table into signals and paints the table's header by hand. The view's
 * press and double-click handlers run inherited handling first and emit afterwards, so a slot
 * finds whatever that handling did to the selection already done. The header takes its texts and
 * alignments from the model on each paint, and its colours, line and indent from values stored by
 * the setters. setBackgroundPixmap asks for a repaint itself, while setSectionLine only stores
 * what the next paint will use.
 */
#include "vktableview.h"

#include "kitstates.h"
#include "vktableviewitemmodel.h"

#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>

namespace UI {

QVkTableView::QVkTableView(QWidget *parent) : ViewLook<QTableView>(parent)
{
    setShowGrid(false);
    setAttribute(Qt::WA_MouseTracking);
}

QVkTableView::~QVkTableView() = default;

QModelIndexList QVkTableView::selectedItems(int column) const
{
    QModelIndexList items;
    const QModelIndexList selected = selectedIndexes();
    // With whole rows selected every cell is listed, so filtering by column leaves one index per
    // row: two selected rows of three columns give six indexes, of which two are returned.
    for (const QModelIndex &index : selected) {
        if (index.column() == column)
            items.append(index);
    }
    return items;
}

void QVkTableView::slotKeyboardSearch(QString search)
{
    // Without the kit's proxy as the direct model the search does nothing. The text is used as a
    // pattern, not literally, so "a.c" also finds "abc".
    auto *proxy = qobject_cast<QVkTableViewItemProxyModel *>(model());
    if (!proxy)
        return;
    proxy->setFilterRegularExpression(
        QRegularExpression(search, QRegularExpression::CaseInsensitiveOption));
}

void QVkTableView::mousePressEvent(QMouseEvent *event)
{
    ViewLook<QTableView>::mousePressEvent(event);
    emit signalMousePressEvent();
}

void QVkTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Names QAbstractItemView directly, so anything ViewLook does for double clicks is bypassed,
    // unlike in mousePressEvent.
    QAbstractItemView::mouseDoubleClickEvent(event);
    emit signalMouseDblClickEvent();
}

void QVkTableView::contextMenuAt(QPoint point, QModelIndex index)
{
    emit signalShowContextMenu(point, index);
}

QVkTableViewHeader::QVkTableViewHeader(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent)
{
    // A header view is a scroll area whose viewport is a widget of its own, so both need the
    // transparent setup. The cast gives the braced list a single element type.
    for (QWidget *w : {static_cast<QWidget *>(this), viewport()}) {
        w->setAttribute(Qt::WA_TranslucentBackground);
        w->setAttribute(Qt::WA_NoSystemBackground);
        setRoleBrush(w, w->backgroundRole(), QBrush(Qt::transparent));
    }
}

QVkTableViewHeader::~QVkTableViewHeader() = default;

void QVkTableViewHeader::setBackgroundPixmap(QPixmap *pixmap)
{
    // Only the pointer is kept and every paint reads it, so the pixmap must outlive the header or
    // be replaced by null first.
    m_backgroundPixmap = pixmap;
    viewport()->update();
}

void QVkTableViewHeader::setSectionLine(bool shown, const QColor &color, int width)
{
    m_lineShown = shown;
    m_lineColor = color;
    m_lineWidth = width;
}

void QVkTableViewHeader::setViewportTextColor(const QColor &color)
{
    setRoleBrush(viewport(), QPalette::Text, QBrush(color));
}

QSize QVkTableViewHeader::sizeHint() const
{
    const int width = m_sectionWidth != -1 ? m_sectionWidth : QHeaderView::sizeHint().width();
    return QSize(width, m_sectionHeight);
}

void QVkTableViewHeader::mousePressEvent(QMouseEvent *event)
{
    // The lambda names QHeaderView's handler explicitly; an unqualified call would land in this
    // override again and recurse.
    passMouseEvent(event, true, [this](QMouseEvent *e) { QHeaderView::mousePressEvent(e); });
}

void QVkTableViewHeader::mouseReleaseEvent(QMouseEvent *event)
{
    passMouseEvent(event, true, [this](QMouseEvent *e) { QHeaderView::mouseReleaseEvent(e); });
}

void QVkTableViewHeader::mouseMoveEvent(QMouseEvent *event)
{
    passMouseEvent(event, true, [this](QMouseEvent *e) { QHeaderView::mouseMoveEvent(e); });
}

// QHeaderView's own painting is not called, so nothing the style would draw, such as a sort arrow,
// appears. Fill, pixmap and sections are drawn in that order, each over the last.
void QVkTableViewHeader::paintEvent(QPaintEvent *)
{
    // The sections' viewport positions already hold the scroll offset, so
    // the painter is not shifted by it again.
    QPainter painter(viewport());
    const QRect whole = viewport()->rect();
    painter.fillRect(whole, m_fillColor.isValid() ? m_fillColor : QColor(Qt::transparent));
    if (m_backgroundPixmap && !m_backgroundPixmap->isNull())
        painter.drawPixmap(whole, *m_backgroundPixmap);

    const bool horizontal = orientation() == Qt::Horizontal;
    const QColor textColor = viewport()->palette().color(QPalette::Text);
    const QAbstractItemModel *source = model();
    for (int i = 0; i < count(); ++i) {
        const int position = sectionViewportPosition(i);
        const int size = sectionSize(i);
        const QRect section = horizontal ? QRect(position, 0, size, whole.height())
                                         : QRect(0, position, whole.width(), size);
        // Set again for every section, because the separator code below leaves its own pen in the
        // painter.
        painter.setPen(textColor);
        int alignment = Qt::AlignCenter;
        QString text;
        if (source) {
            const QVariant align = source->headerData(i, orientation(), Qt::TextAlignmentRole);
            if (align.isValid())
                alignment = align.toInt();
            text = source->headerData(i, orientation(), Qt::DisplayRole).toString();
        }
        // Only the left edge moves: a section at 100, 80 wide, with an indent of 6 gets a text
        // area at 106, 74 wide.
        painter.drawText(section.adjusted(m_textIndent, 0, 0, 0), alignment, text);
        if (m_lineShown && i != 0) {
            painter.setPen(QPen(m_lineColor, m_lineWidth));
            if (horizontal)
                painter.drawLine(section.left() - 1, section.top(), section.left() - 1,
                                 section.top() + section.height());
            else
                painter.drawLine(section.left(), section.top() - 1, section.right(),
                                 section.top() - 1);
        }
    }
}

} // namespace UI
