// The bottom layer of the timeline: the time scale, with ticks and labels
// chosen by how many seconds fall on 8 pixels, and the bars of recorded
// periods of the playback's device. It keeps its own copy of the view
// range, which the scene refreshes on every view change.
#pragma once

#include <QFont>
#include <QGraphicsObject>
#include <QPen>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QVector>

#include <array>
#include <map>

class VKTPlayBackCtrlManager;
namespace GUI_SKIN {
class CSkinEntry;
}

class TimeLineBKGraphicsItem : public QGraphicsObject
{
    Q_OBJECT

public:
    static constexpr int kScaleHeight = 60;
    static constexpr int kBarHeight = 21;
    static constexpr int kBarTopWithThumbnails = 141;

    // What the scale draws; x in item coordinates.
    struct Mark {
        enum Kind { DateLabel, DateStep, Major, Minor };
        Kind kind;
        double x;
        QString text; // a DateStep or Major label; empty: the line only
    };
    struct Scale {
        quint64 minorStep = 0;
        quint64 majorStep = 0;
        quint64 dateStep = 0;
        bool daily = false;
        bool labelsFit = false;
        QVector<Mark> marks;
    };
    // A recorded run: [x, x + width) of the bar row.
    struct Run {
        int x;
        int width;
    };

    TimeLineBKGraphicsItem(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin, quint64 viewStart,
                           quint64 viewEnd);

    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void setRect(const QRectF &rect);
    void setRange(const quint64 &start, const quint64 &end);
    quint64 viewStartTime() const { return m_viewStart; }
    quint64 viewEndTime() const { return m_viewEnd; }
    quint64 viewSpan() const { return m_viewEnd - m_viewStart; }
    quint64 tickStep() const { return m_tickStep; }

    // The scale of the current range and rectangle; empty for a zero span
    // or width.
    Scale scale();
    // The recorded runs; sets the manager's DST-section flag as a paint does.
    QVector<Run> recordRuns() const;
    // The label of a tick at t for the minor step a.
    static QString tickLabel(quint64 t, quint64 a);

public slots:
    void setTime(qulonglong val);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *) override {}
    void hoverMoveEvent(QGraphicsSceneHoverEvent *) override {}
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *) override {}
    void mousePressEvent(QGraphicsSceneMouseEvent *) override {}
    void mouseMoveEvent(QGraphicsSceneMouseEvent *) override {}
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *) override {}

private:
    double xOf(quint64 t) const;
    void fineScale(Scale &scale) const;
    void dayScale(Scale &scale) const;
    bool leftLabelWanted(quint64 firstTick, quint64 boundary) const;

    const std::map<quint64, std::array<quint64, 3>> *m_tickLevels;
    QRectF m_rect;
    quint64 m_viewStart;
    quint64 m_viewEnd;
    quint64 m_span;
    quint64 m_tickStep = 0;
    QFont m_dateFont;
    QFont m_majorFont;
    QFont m_minorFont;
    QPixmap m_barPixmap;
    VKTPlayBackCtrlManager *m_manager;
    GUI_SKIN::CSkinEntry *m_skin;
    QPen m_majorPen;
    QPen m_tickPen;
    QPen m_labelPen;
};
