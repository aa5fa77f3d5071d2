/*
 * Fills a rectangle with one fixed colour and lets its owner replace that rectangle.
 */
#include "linegraphicitem.h"

#include <QPainter>

LineGraphicItem::LineGraphicItem(const QRectF &rect, QGraphicsItem *parent) : QGraphicsObject(parent), m_rect(rect) {}

void LineGraphicItem::setRect(const QRectF &rect)
{
    if (rect == m_rect)
        return;
    // Must run before m_rect changes, because the scene still tracks the old bounds.
    prepareGeometryChange();
    m_rect = rect;
    update();
}

void LineGraphicItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->fillRect(m_rect, QColor(59, 135, 192, 255));
}
