/*
 * Draws and handles a tree header with an optional select-all box and sort arrows. A press is
 * offered to the box first and reaches QHeaderView when the box did not take it. Painting reads
 * the select-all state and sort section that the press, setSelectAllChecked and
 * sortIndicatorChanged leave behind, and it records where the box was drawn.
 */
#include "qcmnsetuptreeheaderview.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

QCmnSetupTreeHeaderView::QCmnSetupTreeHeaderView(QWidget *parent, OvContainer *container, bool selectAllBox)
    : QCmnHeaderView(parent, container, selectAllBox)
{
    setSectionsClickable(true);
}

QCmnSetupTreeHeaderView::~QCmnSetupTreeHeaderView() = default;

bool QCmnSetupTreeHeaderView::applySkin()
{
    const bool selectAll = m_selectAll;
    const bool done = QCmnHeaderView::applySkin();
    // Puts back the state from before the base call, so a change of skin does not alter the user's
    // choice.
    m_selectAll = selectAll;
    return done;
}

QSize QCmnSetupTreeHeaderView::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    size.setHeight(m_heightHint);
    return size;
}

void QCmnSetupTreeHeaderView::setSelectAllChecked(bool checked)
{
    // Set before the signal, so a slot that reads the state sees the new value. The signal goes
    // out even for an equal value, so a slot must not call back here unconditionally.
    m_selectAll = checked;
    emit signalSelectAllCheckBox(checked);
    viewport()->update();
}

void QCmnSetupTreeHeaderView::sortIndicatorChanged(int localIndex, Qt::SortOrder order)
{
    m_sortOrders[localIndex] = int(order);
    m_sortSection = localIndex;
}

void QCmnSetupTreeHeaderView::drawArrow(QPainter &painter, const QRect &area, int column,
                                        const QString &title, bool strict)
{
    const int s = int(0.3 * area.height());
    // For an area 200 wide and 44 high with a title of 60, s is 13 and block is 60 + 13 + 16 = 89,
    // so the band starts 55 pixels in. The full title is measured, so a title too long for the
    // area gets no arrow.
    const int block = QFontMetrics(font()).horizontalAdvance(title) + s + 16;
    // Strict drops the arrow at an exact fit as well.
    if (strict ? block >= area.width() : block > area.width())
        return;
    const QPixmap pixmap = sortPixmap(column, s);
    if (pixmap.isNull())
        return;
    const QRect band(area.left() + (area.width() - block) / 2, area.top(), block, area.height());
    viewport()->style()->drawItemPixmap(&painter, band, Qt::AlignRight | Qt::AlignVCenter, pixmap);
}

void QCmnSetupTreeHeaderView::paintSelectAllSection(QPainter &painter, const QRect &section,
                                                    const QString &title, int hovered)
{
    const QString elided = QFontMetrics(font()).elidedText(title, Qt::ElideRight, section.width());
    QStyleOptionButton option;
    option.rect = section.adjusted(12, 0, 0, 0);
    option.text = elided;
    option.state = (m_selectAll ? QStyle::State_On : QStyle::State_Off) | QStyle::State_Off;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    m_checkBoxRect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option);
    QRect titleRect = section;
    // QRect::right() is left + width - 1, so a box 18 wide adds 17 and the title area starts 12 +
    // 17 + 13 = 42 pixels into the section.
    titleRect.setLeft(section.left() + 12 + m_checkBoxRect.right() - m_checkBoxRect.left() + 13);
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter, elided);
    if (m_sortSection == hovered)
        drawArrow(painter, titleRect, 0, title, true);
}

void QCmnSetupTreeHeaderView::paintSortArrow(QPainter &painter, const QRect &hoverRect, int column,
                                             const QString &title)
{
    drawArrow(painter, hoverRect, column, title, false);
}

void QCmnSetupTreeHeaderView::contextMenuEvent(QContextMenuEvent *event)
{
    // The trees keep every column.
    event->accept();
}

void QCmnSetupTreeHeaderView::mousePressEvent(QMouseEvent *event)
{
    if (m_hasSelectAll) {
        const bool was = m_selectAll;
        if (toggleSelectAllAt(event->pos())) {
            qDebug().noquote() << "check data : " + QString::number(uint(was));
            viewport()->update();
            // Neither a section press nor a sort.
            return;
        }
        viewport()->update();
    }
    // Goes straight to QHeaderView, which does the section press and, with clickable sections, the
    // sorting.
    QHeaderView::mousePressEvent(event);
}
