// The fold-out rows under the timeline: one row per channel of the opened
// device with the kinds of recording in the visible time, a column of
// channel names and the play-position line. Drawn from the control
// manager's view, play time and record-information caches; a press or drag
// on the rows moves the play position.
#pragma once

#include <QGraphicsObject>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QFont>
#include <QList>
#include <QPen>
#include <QPixmap>
#include <QRectF>
#include <QVector>

#include <devices/deviceinfo.h>

class LineGraphicItem;
class VKTPlayBackCtrlManager;
class QGlobalConfig;
namespace GUI_SKIN {
class CSkinEntry;
}
namespace UI {
class QVkScrollBar;
class QVkScrollBarStyle;
}

class ChannelNameRectItem : public QGraphicsRectItem
{
public:
    explicit ChannelNameRectItem(const QRectF &rect, GUI_SKIN::CSkinEntry *skin = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QString m_text;
    QPen m_borderPen;
    QPen m_textPen;
    QFont m_font;
};

class CamRecInfoGraphicsItem : public QGraphicsObject
{
    Q_OBJECT

public:
    // One drawn run of a row.
    struct Run {
        int row;
        int value;
        int x;
        int width;
    };

    explicit CamRecInfoGraphicsItem(VKTPlayBackCtrlManager *manager);
    void setRect(const QRectF &rect);
    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The cell size of the current view: 60, 1800 or 86400 seconds; 0 for
    // an empty view.
    quint64 cellSeconds() const;
    // The runs a paint draws; cells counts the queries made.
    QVector<Run> runs(int *cells = nullptr) const;

private:
    double xOf(quint64 t) const;
    const QPixmap &pixmapFor(int value) const;

    QRectF m_rect;
    VKTPlayBackCtrlManager *m_manager;
    QPixmap m_alarmPixmap;  // types 19 and 23
    QPixmap m_motionPixmap; // type 20
    QPixmap m_sensorPixmap; // type 21
    QPixmap m_otherPixmap;
};

class DeviceRecInfoScene : public QGraphicsScene
{
    Q_OBJECT

public:
    static constexpr int kNameWidth = 186;
    static constexpr int kRowHeight = 22;

    DeviceRecInfoScene(VKTPlayBackCtrlManager *manager, int nameCells);

    void setDevice(TySpDeviceInfo device);
    TySpDeviceInfo device() const { return m_device; }
    const QList<ChannelNameRectItem *> &nameItems() const { return m_nameItems; }
    CamRecInfoGraphicsItem *recordItem() const { return m_recordItem; }
    LineGraphicItem *lineItem() const { return m_lineItem; }
    QRectF drawRect() const { return m_drawRect; }
    // The time at a scene x; viewStart for an empty view or drawing rectangle.
    quint64 timeAt(double x) const;

public slots:
    void rectChange(QRectF rect);
    void recinfoRectUpdate(QRectF rect);
    void playHandleFlagMove(qulonglong time);
    void moveTimeRange(qulonglong s, qulonglong e);
    void recinfoUpdate(qulonglong s, qulonglong e);

protected:
    bool event(QEvent *event) override;

private:
    void placeNames();

    VKTPlayBackCtrlManager *m_manager;
    QRectF m_drawRect;
    CamRecInfoGraphicsItem *m_recordItem;
    LineGraphicItem *m_lineItem;
    QList<ChannelNameRectItem *> m_nameItems;
    TySpDeviceInfo m_device;
};

class DeviceRecinfoView : public QGraphicsView
{
    Q_OBJECT

public:
    DeviceRecinfoView(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin, QWidget *parent = nullptr);
    ~DeviceRecinfoView() override;

    DeviceRecInfoScene *recScene() const { return m_scene; }
    int rows() const { return m_rows; }

signals:
    void signalMouseWheel(int delta);

public slots:
    void changeDeviceInfo(TySpDeviceInfo parentDeviceInfo);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    GUI_SKIN::CSkinEntry *m_skin;
    VKTPlayBackCtrlManager *m_manager;
    DeviceRecInfoScene *m_scene;
    UI::QVkScrollBar *m_verticalBar;
    UI::QVkScrollBarStyle *m_barStyle;
    int m_rows = 32;
};
