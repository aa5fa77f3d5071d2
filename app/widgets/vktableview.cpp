#include "vktableview.h"

#include "kitstates.h"
#include "vktableviewitemmodel.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>

namespace UI {

QVkTableView::QVkTableView(QWidget *parent) : QTableView(parent)
{
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragEnabled(true);
    setDropIndicatorShown(true);
    setShowGrid(false);
    setAttribute(Qt::WA_MouseTracking);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setWindowOpacity(m_opacity);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFrameShape(QFrame::NoFrame);
    setRoleBrush(viewport(), viewport()->backgroundRole(), QBrush(Qt::NoBrush));
    installEventFilter(this);
}

QVkTableView::~QVkTableView() = default;

void QVkTableView::setStateImages(QPixmap *normal, QPixmap *hover, QPixmap *focus)
{
    m_look.setImages(normal, hover, focus);
}

void QVkTableView::setStateMargins(int normalLeft, int normalTop, int normalRight,
                                   int normalBottom, int hoverLeft, int hoverTop, int hoverRight,
                                   int hoverBottom, int focusLeft, int focusTop, int focusRight,
                                   int focusBottom)
{
    m_look.setMargins(normalLeft, normalTop, normalRight, normalBottom, hoverLeft, hoverTop,
                      hoverRight, hoverBottom, focusLeft, focusTop, focusRight, focusBottom);
}

void QVkTableView::setColors(const QColor &normal, const QColor &hover, const QColor &focus)
{
    m_look.setColors(normal, hover, focus);
}

void QVkTableView::setTextColor(const QColor &color)
{
    setRoleBrush(this, QPalette::Text, QBrush(color));
}

void QVkTableView::setHighlightColor(const QColor &color)
{
    setRoleBrush(this, QPalette::Highlight, QBrush(color));
}

void QVkTableView::setHighlightedTextColor(const QColor &color)
{
    setRoleBrush(this, QPalette::HighlightedText, QBrush(color));
}

void QVkTableView::setDisabledTextColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setBrush(QPalette::Disabled, QPalette::Text, QBrush(color));
    setPalette(pal);
}

void QVkTableView::setOpacity(double opacity)
{
    m_opacity = opacity;
    setWindowOpacity(opacity);
}

void QVkTableView::setTopWidget(QWidget *widget)
{
    m_topWidget = widget;
    if (m_topWidget && m_topWidget->parentWidget() != this)
        m_topWidget->setParent(this);
    if (m_topWidget)
        placeTopWidget();
}

QModelIndexList QVkTableView::selectedItems(int column) const
{
    QModelIndexList items;
    const QModelIndexList selected = selectedIndexes();
    for (const QModelIndex &index : selected) {
        if (index.column() == column)
            items.append(index);
    }
    return items;
}

QModelIndexList QVkTableView::selectedIndexes() const { return QTableView::selectedIndexes(); }

void QVkTableView::scaleColumnWidths(int width)
{
    const int columns = horizontalHeader()->count();
    qint64 sum = 0;
    for (int c = 0; c < columns; ++c)
        sum += columnWidth(c);
    if (sum <= 0)
        return;
    const double factor = double(width) / double(sum);
    for (int c = 0; c < columns; ++c)
        setColumnWidth(c, int(columnWidth(c) * factor));
}

void QVkTableView::slotlEditBtnSelChange(bool bSelect) { m_editMode = bSelect; }

void QVkTableView::slotKeyboardSearch(QString search)
{
    auto *proxy = qobject_cast<QVkTableViewItemProxyModel *>(model());
    if (!proxy)
        return;
    proxy->setFilterRegularExpression(
        QRegularExpression(search, QRegularExpression::CaseInsensitiveOption));
}

bool QVkTableView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::KeyRelease
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        clearSelection();
    return QTableView::eventFilter(watched, event);
}

void QVkTableView::mousePressEvent(QMouseEvent *event)
{
    m_look.pressed = !m_look.pressed;
    passMouseEvent(event, true, [this](QMouseEvent *e) { QAbstractItemView::mousePressEvent(e); });
    emit signalMousePressEvent();
}

void QVkTableView::mouseReleaseEvent(QMouseEvent *event)
{
    passMouseEvent(event, true,
                   [this](QMouseEvent *e) { QAbstractItemView::mouseReleaseEvent(e); });
}

void QVkTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QAbstractItemView::mouseDoubleClickEvent(event);
    emit signalMouseDblClickEvent();
}

void QVkTableView::mouseMoveEvent(QMouseEvent *event)
{
    passMouseEvent(event, true, [this](QMouseEvent *e) { QAbstractItemView::mouseMoveEvent(e); });
}

void QVkTableView::focusInEvent(QFocusEvent *event)
{
    m_look.focus = true;
    QTableView::focusInEvent(event);
}

void QVkTableView::focusOutEvent(QFocusEvent *event)
{
    clearFocus();
    m_look.focus = false;
    m_look.pressed = false;
    QTableView::focusOutEvent(event);
}

void QVkTableView::enterEvent(QEvent *event)
{
    if (!m_look.focus)
        m_look.hover = true;
    QTableView::enterEvent(event);
}

void QVkTableView::leaveEvent(QEvent *event)
{
    m_look.hover = false;
    QTableView::leaveEvent(event);
}

void QVkTableView::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(viewport());
        painter.setBackgroundMode(Qt::TransparentMode);
        painter.setOpacity(m_opacity);
        m_look.paint(&painter, event->rect());
    }
    QTableView::paintEvent(event);
}

void QVkTableView::placeTopWidget()
{
    const int top = (horizontalHeader()->isVisible() ? horizontalHeader()->sizeHint().height() : 0)
                    + m_topWidget->sizeHint().height();
    setViewportMargins(0, top, 0, 0);
    m_topWidget->setGeometry(0, 0, viewport()->width(), m_topWidget->sizeHint().height());
}

void QVkTableView::resizeEvent(QResizeEvent *event)
{
    if (m_topWidget)
        placeTopWidget();
    else
        QTableView::resizeEvent(event);
}

void QVkTableView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid())
        emit signalShowContextMenu(QCursor::pos(), index);
    QTableView::contextMenuEvent(event);
}

void QVkTableView::showEvent(QShowEvent *event)
{
    if (m_topWidget)
        placeTopWidget();
    else
        QTableView::showEvent(event);
}

QVkTableViewHeader::QVkTableViewHeader(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent)
{
    for (QWidget *w : {static_cast<QWidget *>(this), viewport()}) {
        w->setAttribute(Qt::WA_TranslucentBackground);
        w->setAttribute(Qt::WA_NoSystemBackground);
        setRoleBrush(w, w->backgroundRole(), QBrush(Qt::transparent));
    }
}

QVkTableViewHeader::~QVkTableViewHeader() = default;

void QVkTableViewHeader::setBackgroundPixmap(QPixmap *pixmap)
{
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
        painter.setPen(textColor);
        int alignment = Qt::AlignCenter;
        QString text;
        if (source) {
            const QVariant align = source->headerData(i, orientation(), Qt::TextAlignmentRole);
            if (align.isValid())
                alignment = align.toInt();
            text = source->headerData(i, orientation(), Qt::DisplayRole).toString();
        }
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
