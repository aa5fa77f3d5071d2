// A small view in which the user turns a camera's view cone and widens or
// narrows it with the mouse: a range disc, the cone around the direction, the
// camera icon turned to the direction on a coloured square, and (editable)
// two handles at the cone's edges. Angles are degrees counter-clockwise from
// the right of the screen.
#pragma once

#include "mapgraphicsprimitives.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPixmap>

// The disc, cone, direction line and handles; the only item taking the mouse.
class IHubPreferences;

class DeviceRangeItem : public DefaultGraphicsObjcet
{
    Q_OBJECT

public:
    explicit DeviceRangeItem(QGraphicsItem *parent = nullptr);

    void setDirection(qreal degrees);
    qreal getDirection() const { return m_direction; }
    // The drawn cone; the handles stay where they are.
    void setConeAngle(qreal degrees);
    qreal getConeAngle() const { return m_coneAngle; }
    qreal getHandleAngle() const { return m_handleAngle; }
    void setColor(const QColor &base);
    QColor getRangeColor() const { return m_rangeColor; }
    QColor getConeColor() const { return m_coneColor; }
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    // Half the smaller side less 10, fixed when first needed.
    qreal radius() const;
    // The handles' 5 x 5 rectangles at the cone's edges.
    QRectF firstHandle() const;
    QRectF secondHandle() const;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override;

signals:
    void signalDirectionChange(const qreal degrees);
    void signalPreAngleChange(const qreal degrees);

public slots:
    void slotDirectionChange(qreal degrees);
    void slotNeedColorChange(QColor color);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *) override {}

private:
    QPointF rimPoint(qreal degrees) const;
    QRectF handleAt(qreal degrees) const;
    void directionFrom(const QPointF &p);
    void handleAngleFrom(const QPointF &p);

    mutable qreal m_radius = 0;
    qreal m_coneAngle = 45;
    qreal m_handleAngle = 45;
    qreal m_direction = 45;
    QColor m_rangeColor;
    QColor m_coneColor;
    QColor m_lineColor;
    bool m_editable = false;
    bool m_dragFirst = false;
    bool m_dragSecond = false;
};

// The coloured square behind the icon.
class DeviceBkItem : public DefaultGraphicsItem
{
public:
    explicit DeviceBkItem(QGraphicsItem *parent = nullptr);
    void setColor(const QColor &c);
    QColor getColor() const { return m_color; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override;

private:
    QColor m_color{0, 72, 184, 255};
};

// The camera icon, turned about its centre to the direction.
class DeviceImageItem : public DefaultGraphicsObjcet
{
    Q_OBJECT

public:
    explicit DeviceImageItem(QGraphicsItem *parent = nullptr);

    // False, and the previous image kept, when path does not load.
    bool setImage(const QString &path);
    QString getImagePath() const { return m_imagePath; }
    const QPixmap &pixmap() const { return m_pixmap; }
    void setDirection(qreal degrees);
    qreal getDirection() const { return m_direction; }
    void setAngle(qreal degrees) { m_angle = degrees; }
    qreal getAngle() const { return m_angle; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override;

private:
    QString m_imagePath;
    QPixmap m_pixmap;
    qreal m_direction = 0;
    qreal m_angle = 0;
};

class DevicePropertyScene : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit DevicePropertyScene(QObject *parent = nullptr);

    void setDirection(qreal degrees);
    void setAngle(qreal degrees);
    void setColor(const QColor &c);
    void setEditable(bool editable);
    void setDeviceImage(const QString &path);
    qreal getAngle() const;

    DeviceRangeItem *rangeItem() const { return m_range; }
    DeviceBkItem *bkItem() const { return m_bk; }
    DeviceImageItem *imageItem() const { return m_image; }

signals:
    void sigDirectionChange(const qreal degrees);
    void sigAngleChange(const qreal degrees);

public slots:
    void sltDirectionChange(const qreal degrees);
    void sltAngleChange(const qreal degrees);

private:
    void layout(const QRectF &area);

    DeviceRangeItem *m_range;
    DeviceBkItem *m_bk;
    DeviceImageItem *m_image;
};

class DevicePropertyView : public QGraphicsView
{
    Q_OBJECT

public:
    // preferences: the skin of the ground; none leaves the default one.
    explicit DevicePropertyView(QWidget *parent = nullptr, IHubPreferences *preferences = nullptr);

    void setDirection(qreal degrees) { m_scene.setDirection(degrees); }
    void setAngle(qreal degrees) { m_scene.setAngle(degrees); }
    void setColor(const QColor &c) { m_scene.setColor(c); }
    void setEditable(bool editable) { m_scene.setEditable(editable); }
    void setDeviceImage(const QString &path) { m_scene.setDeviceImage(path); }
    qreal getAngle() const { return m_scene.getAngle(); }
    DevicePropertyScene *propertyScene() { return &m_scene; }

signals:
    void sigDirectionChange(const qreal degrees);
    void sigAngleChange(const qreal degrees);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    DevicePropertyScene m_scene;
};
