// One picture of the timeline's thumbnail strip: the moment a recording
// shows around the middle of the stretch of time the item stands for. It
// grows a little and brightens its border under the mouse; a click on a
// delivered picture moves playback to the picture's moment.
#pragma once

#include <QGraphicsPixmapItem>
#include <QObject>
#include <QPen>
#include <QRectF>

#include <memory>

class QTimeLine;
class VKTPlayBackCtrlManager;

class ThumbnailItem : public QObject, public QGraphicsPixmapItem
{
    Q_OBJECT

public:
    explicit ThumbnailItem(VKTPlayBackCtrlManager *manager);
    ~ThumbnailItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void setRange(quint64 start, quint64 end);
    quint64 rangeStart() const { return m_rangeStart; }
    quint64 rangeEnd() const { return m_rangeEnd; }
    bool containsTime(quint64 t) const { return m_rangeStart <= t && t <= m_rangeEnd; }
    // A 125 x 78 BGRA picture of exactly 39000 bytes; any other size is ignored.
    void setThumbnailData(const uchar *raw, int size);
    // The scene sets the picture's time after delivering it; 0 while the
    // placeholder is shown.
    void setDataTime(quint64 time) { m_dataTime = time; }
    quint64 dataTime() const { return m_dataTime; }
    void clearItem();
    void resetItem();
    bool isHovered() const { return m_hovered; }
    QTimeLine *hoverTimeLine() const { return m_hoverTimeLine; }

public slots:
    void setFrame(int frame);
    void updateItemPosition();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void showPlaceholder();

    QRectF m_rect;
    std::shared_ptr<QPixmap> m_placeholder;
    QTimeLine *m_hoverTimeLine = nullptr;
    QPen m_normalPen;
    QPen m_hoverPen;
    std::unique_ptr<uchar[]> m_frameBuffer;
    int m_zState = 0;
    quint64 m_dataTime = 0;
    quint64 m_rangeStart = 0;
    quint64 m_rangeEnd = 0;
    bool m_hovered = false;
    VKTPlayBackCtrlManager *m_manager;
};
