// A thin filled rectangle that its owner places and sizes directly: the
// play-position line of the timeline and of the record rows.
#pragma once

#include <QGraphicsObject>
#include <QGraphicsPixmapItem>
#include <QRectF>

class LineGraphicItem : public QGraphicsObject
{
    Q_OBJECT

public:
    explicit LineGraphicItem(const QRectF &rect = QRectF(0, 0, 1, 20), QGraphicsItem *parent = nullptr);

    void setRect(const QRectF &rect);
    QRectF rect() const { return m_rect; }
    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QRectF m_rect;
};

// A plain pixmap item: the play handle.
class PixmapGraphicItem : public QGraphicsPixmapItem
{
public:
    using QGraphicsPixmapItem::QGraphicsPixmapItem;
};
