// The thin bar under the timeline: where the visible period lies within the
// searchable period (a thumb as wide as the visible fraction) and the play
// position (a one-pixel flag). Clicking beside the thumb, dragging it and
// the owner's two step buttons move the view through the manager.
#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPointF>
#include <QRectF>

class VKTPlayBackCtrlManager;
class IHubPreferences;

class Flag : public QGraphicsObject
{
    Q_OBJECT

public:
    explicit Flag(QGraphicsItem *parent = nullptr) : QGraphicsObject(parent) {}
    QRectF boundingRect() const override { return QRectF(0, 0, 1, 18); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
};

class Scroll : public QGraphicsObject
{
    Q_OBJECT

public:
    explicit Scroll(const QColor &color, QGraphicsItem *parent = nullptr);
    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void setRect(const QRectF &rect);
    QRectF rect() const { return m_rect; }

private:
    QRectF m_rect{0, 0, 30, 18};
    QColor m_color;
};

class ScrollGraphicsScene : public QGraphicsScene
{
    Q_OBJECT

public:
    static constexpr double kMinimumThumb = 10;

    // hub: where the skin and the drag lock are read (null: the process-wide one).
    explicit ScrollGraphicsScene(VKTPlayBackCtrlManager *manager, IHubPreferences *hub = nullptr);

    Scroll *thumb() const { return m_thumb; }
    Flag *playFlag() const { return m_playFlag; }

    // The mappings; all 0 (no move) while a span or the width is 0.
    QRectF thumbRect() const;
    double thumbPos(quint64 t) const;
    quint64 thumbPosToTime(double x) const;
    int flagPos(quint64 t) const;

public slots:
    void moveLeftOneStep();
    void moveRightOneStep();
    void rectChange(QRectF rect);
    void setPlayFlag(qulonglong val);
    void updateTimeRange(qulonglong start = 0, qulonglong end = 0);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    bool dragLocked() const;
    bool hasSpans() const;
    void showSpan(quint64 start);
    void askForView();

    QPointF m_dragAnchor;
    QRectF m_sceneRect;
    Scroll *m_thumb;
    Flag *m_playFlag;
    VKTPlayBackCtrlManager *m_manager;
    IHubPreferences *m_hub;
};

class ScrollGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit ScrollGraphicsView(VKTPlayBackCtrlManager *manager, QWidget *parent = nullptr,
                                IHubPreferences *hub = nullptr);

    ScrollGraphicsScene *scrollScene() { return &m_scene; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ScrollGraphicsScene m_scene;
};
