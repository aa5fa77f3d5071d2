// The stretch of time to be exported, drawn on the timeline as a frame
// between two draggable handles. A handle drag sends the new range to the
// manager; a range set elsewhere comes back through the manager and moves
// the handles.
#pragma once

#include <QGraphicsObject>
#include <QGraphicsPixmapItem>
#include <QObject>
#include <QRectF>

class VKTPlayBackCtrlManager;
namespace GUI_SKIN {
class CSkinEntry;
}

class ExportHandle : public QObject, public QGraphicsPixmapItem
{
    Q_OBJECT

public:
    explicit ExportHandle(const QPixmap &pixmap, QGraphicsItem *parent);

signals:
    void xChanged(qreal x);
    void yChanged(qreal y);

protected:
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
};

class TimeLineExportRangeItem : public QGraphicsObject
{
    Q_OBJECT

public:
    // The handles never come closer than this many seconds.
    static constexpr quint64 kMinimumSeconds = 5;

    TimeLineExportRangeItem(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin);

    void setLimits(quint64 start, quint64 end);
    void setRect(const QRectF &rect);
    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    quint64 exportStart() const { return m_exportStart; }
    quint64 exportEnd() const { return m_exportEnd; }
    ExportHandle *leftHandle() const { return m_leftHandle; }
    ExportHandle *rightHandle() const { return m_rightHandle; }
    int handleWidth() const { return m_handleWidth; }
    // The frame a paint draws; empty when nothing is drawn.
    QRect frameRect() const;

signals:
    void changeExportTimeRange(qulonglong start, qulonglong end);

public slots:
    void setExportRangeChange(qulonglong start, qulonglong end);
    void adjustRangeHandle(qulonglong s = 0, qulonglong e = 0);

protected slots:
    void rightHandleItemMove(double xPos);
    void leftHandleItemMove(double xPos);

private:
    VKTPlayBackCtrlManager *m_manager;
    GUI_SKIN::CSkinEntry *m_skin;
    QRectF m_rect;
    ExportHandle *m_rightHandle;
    ExportHandle *m_leftHandle;
    quint64 m_exportStart;
    quint64 m_exportEnd;
    int m_handleWidth = 0;
    int m_handleHeight = 0;
    quint64 m_limitStart = 0;
    quint64 m_limitEnd = 0;
};
