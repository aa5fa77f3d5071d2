// The graphics items a map item is made of: icon, background square, name
// label, range with view fan and count badge. Each is a top-level item of the
// map scene, positioned, scaled and coloured by its map item. Also the two
// plain rectangle holders that the mini map and the direction editor draw
// their own items on.
#pragma once

#include <QColor>
#include <QFocusEvent>
#include <QFont>
#include <QGraphicsItem>
#include <QGraphicsObject>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPixmap>
#include <QRectF>
#include <QString>


class BaseGraphicsObjcet : public QGraphicsObject
{
    Q_OBJECT

public:
    explicit BaseGraphicsObjcet(QGraphicsItem *parent = nullptr);

    // 0 for the parts here, 1 to 4 for the map items.
    virtual int itemKind() const { return m_kind; }
    virtual void setRect(const QRectF &rect);
    QRectF rect() const { return m_rect; }

    QRectF boundingRect() const override;
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}

signals:
    void sigUpdateRect(QRectF rect);

protected:
    QRectF m_rect;
    int m_kind = 0;
};

class DefaultGraphicsItem : public QGraphicsItem
{
public:
    explicit DefaultGraphicsItem(QGraphicsItem *parent = nullptr) : QGraphicsItem(parent) {}
    virtual void setRect(const QRectF &rect);
    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}

protected:
    QRectF m_rect;
};

class DefaultGraphicsObjcet : public QGraphicsObject
{
    Q_OBJECT

public:
    explicit DefaultGraphicsObjcet(QGraphicsItem *parent = nullptr) : QGraphicsObject(parent) {}
    virtual void setRect(const QRectF &rect);
    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}

protected:
    QRectF m_rect;
};

// The icon. Reports its moves, selection and pointer events; dragged, it
// stays inside the scene rectangle.
class MapImageItem : public BaseGraphicsObjcet
{
    Q_OBJECT

public:
    explicit MapImageItem(QGraphicsItem *parent = nullptr);

    // A path that does not load changes nothing; an empty one keeps the
    // picture but forgets the path.
    void setImagePath(const QString &path);
    QString getImagePath() const { return m_imagePath; }
    const QPixmap &picture() const { return m_picture; }
    // Degrees counter-clockwise on screen.
    void setImageRotation(qreal degrees);
    qreal getImageRotation() const { return m_rotation; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override;

signals:
    void sigPosChange();
    void sigSelectChange(bool bSelected);
    void sigDblClicked();
    void sigFocusInEvent(QFocusEvent *event);
    void sigFocusOutEvent(QFocusEvent *event);
    void sigHoverEnterEvent(QGraphicsSceneHoverEvent *event);
    void sigHoverMoveEvent(QGraphicsSceneHoverEvent *event);
    void sigHoverLeaveEvent(QGraphicsSceneHoverEvent *event);
    void sigMousePressEvent(QGraphicsSceneMouseEvent *event);
    void sigMouseMoveEvent(QGraphicsSceneMouseEvent *event);
    void sigMouseReleaseEvent(QGraphicsSceneMouseEvent *event);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

private:
    qreal m_rotation = 0;
    QString m_imagePath;
    QPixmap m_picture;
};

// The square behind the icon; its border marks a selected item.
class MapBgItem : public BaseGraphicsObjcet
{
    Q_OBJECT

public:
    explicit MapBgItem(QGraphicsItem *parent = nullptr);

    void setColor(const QColor &c);
    QColor getColor() const { return m_color; }
    void setBorderColor(const QColor &c);
    QColor getBorderColor() const { return m_borderColor; }
    void setBorderWidth(int width);
    int getBorderWidth() const { return m_borderWidth; }
    void setBorderVisible(bool visible);
    bool isBorderVisible() const { return m_borderVisible; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override;

private:
    QColor m_color{0, 72, 184};
    QColor m_borderColor{16, 168, 42};
    int m_borderWidth = 2;
    bool m_borderVisible = false;
};

// The name label: as wide as its text plus 14, at most 120 with the text
// elided.
class MapTextItem : public BaseGraphicsObjcet
{
    Q_OBJECT

public:
    static constexpr int kMargin = 14;
    static constexpr int kWidestText = 105;
    static constexpr int kWidest = 120;

    explicit MapTextItem(QGraphicsItem *parent = nullptr);

    void setText(const QString &text);
    QString getText() const { return m_text; }
    QString shownText() const { return m_shownText; }
    void setFont(const QFont &font);
    QFont getFont() const { return m_font; }
    void setBgColor(const QColor &c);
    QColor getBgColor() const { return m_bgColor; }
    void setTextColor(const QColor &c);
    QColor getTextColor() const { return m_textColor; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override;

private:
    void updateWidth();

    QFont m_font;
    QColor m_bgColor{0, 0, 0};
    QColor m_textColor{103, 0, 46};
    QString m_text;
    QString m_shownText;
    // The text m_shownText and m_measuredWidth were worked out for in m_font.
    bool m_measured = false;
    QString m_measuredText;
    int m_measuredWidth = 0;
};

// The round member count of a cluster.
class MapBadgeItem : public BaseGraphicsObjcet
{
    Q_OBJECT

public:
    static constexpr qreal kSmallest = 16.8;

    explicit MapBadgeItem(QGraphicsItem *parent = nullptr);

    void setText(const QString &text);
    QString getText() const { return m_text; }
    void setFont(const QFont &font);
    QFont getFont() const { return m_font; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override;

private:
    void updateSize();

    QFont m_font;
    QColor m_color{233, 162, 26};
    QColor m_textColor{255, 255, 255};
    QString m_text;
    qreal m_textWidth = 0;
    qreal m_textHeight = 0;
};

// A camera's range circle with its view fan and direction line. While
// editable and shown, a press or drag turns the fan toward the pointer.
class MapDeviceRangeItem : public BaseGraphicsObjcet
{
    Q_OBJECT

public:
    explicit MapDeviceRangeItem(QGraphicsItem *parent = nullptr);

    void setRadius(qreal r);
    qreal getRadius() const { return m_radius; }
    void setAngle(qreal degrees);
    qreal getAngle() const { return m_angle; }
    void setDirection(qreal degrees);
    qreal getDirection() const { return m_direction; }
    void setColors(const QColor &fanColor, const QColor &rangeColor);
    QColor getRangeColor() const { return m_rangeColor; }
    QColor getFanColor() const { return m_fanColor; }
    QColor getLineColor() const { return m_lineColor; }
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    void setEditable(bool editable) { m_editable = editable; }
    bool isEditable() const { return m_editable; }

    // The direction of p seen from c in degrees, [0, 360), counter-clockwise
    // from the right on screen; false for p on c, which has none.
    static bool directionToward(const QPointF &c, const QPointF &p, qreal *degrees);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override;

signals:
    void signalDirectionChange(double degrees);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void turnToward(const QPointF &p);

    qreal m_radius = 80;
    qreal m_angle = 45;
    qreal m_direction = 0;
    QColor m_rangeColor{0, 72, 184, 51};
    QColor m_fanColor{0, 72, 184, 102};
    QColor m_lineColor{255, 183, 71};
    bool m_editable = false;
    bool m_shown = false;
};

// Pie and line drawing shared with the direction editor.
namespace MapRangePaint {
// Start and span of a fan in sixteenths of a degree, safe for any finite
// direction and angle.
int pieStart(qreal direction, qreal angle);
int pieSpan(qreal angle);
// The dashed direction line from the centre of square to its rim.
void drawDirectionLine(QPainter *painter, const QPointF &centre, qreal radius, qreal direction,
                       const QColor &color);
} // namespace MapRangePaint
