// Edge resizing (and optional moving) for windows without a window-system
// frame. One helper watches any number of top-level widgets through an
// event filter; each gets a VkWidgetData that makes it frameless, sets the
// resize cursors over its edges and moves or resizes it while the left
// button is held. With a rubber band on, the band takes the new geometry
// and the widget follows when the button comes up.
#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRubberBand>

class QEvent;
class QMouseEvent;
class QTimer;
class QWidget;
class VkWidgetData;

// Where a global point lies against a frame rectangle's edge zones.
struct EdgeHit
{
    bool onEdges = false;
    bool onLeft = false;
    bool onRight = false;
    bool onTop = false;
    bool onBottom = false;
    bool onTopLeft = false;
    bool onBottomLeft = false;
    bool onTopRight = false;
    bool onBottomRight = false;

    void reset() { *this = EdgeHit(); }
    // Each zone is border + 1 pixels deep; the right and bottom zones reach
    // one pixel past the frame's last column and row.
    void locate(const QPoint &global, const QRect &frame, int border);
};

// Settings one helper shares with the data of all its widgets.
struct VkFramelessSettings
{
    QHash<QWidget *, VkWidgetData *> widgets;
    bool moveEnabled = true;
    bool resizeEnabled = true;
    bool resizeRubberBand = false;
    bool moveRubberBand = false;
};

// A rubber band whose zero-interval heartbeat lets the window under it keep
// repainting while it is shown.
class QRubberBandEx : public QRubberBand
{
    Q_OBJECT

public:
    QRubberBandEx(Shape shape, QWidget *parent = nullptr);
    ~QRubberBandEx() override;

    void startHeartbeat();
    void stopHeartbeat();

signals:
    void sigHeartbeat();

private slots:
    void sltTimeOut();

private:
    QTimer *m_timer = nullptr;
};

class VkWidgetData : public QObject
{
    Q_OBJECT

public:
    // Makes the widget frameless at once (keeping its window type).
    VkWidgetData(VkFramelessSettings *settings, QWidget *widget);
    // Gives the widget back its flags.
    ~VkWidgetData() override;

    void dispatchMouseEvent(QEvent *event);
    // Creates or deletes the band to match the rubber-band settings.
    void syncRubberBand();
    // Ends a drag whose release the widget never saw, applying the band.
    void commitRubberBand();

    QWidget *widget() const { return m_widget; }
    QRubberBandEx *rubberBand() const { return m_rubberBand; }
    bool isRubberBandVisible() const;
    bool isLeftButtonDown() const { return m_leftButtonDown; }
    bool isCursorChanged() const { return m_cursorChanged; }
    const EdgeHit &pressHit() const { return m_pressHit; }
    const EdgeHit &hoverHit() const { return m_hoverHit; }
    Qt::WindowFlags savedFlags() const { return m_savedFlags; }

private slots:
    void sltRubberHandHeartBeat();

private:
    void beginDrag(QMouseEvent *event);
    void endDrag(QMouseEvent *event);
    void trackMove(QMouseEvent *event);
    void trackHover(const QPoint &global);
    void clearCursorOnLeave();
    void moveTo(const QPoint &global);
    void resizeTo(const QPoint &global);
    void refreshCursor(const QPoint &global);
    bool isMaximizedOrFullScreen() const;

    VkFramelessSettings *const m_settings;
    QRubberBandEx *m_rubberBand = nullptr;
    bool m_leftButtonDown = false;
    QWidget *const m_widget;
    QPoint m_dragOffset;
    EdgeHit m_pressHit;
    EdgeHit m_hoverHit;
    bool m_cursorChanged = false;
    Qt::WindowFlags m_savedFlags;
};

class VkFramelessHelper : public QObject
{
    Q_OBJECT

public:
    explicit VkFramelessHelper(QObject *parent = nullptr);
    // Gives every managed widget back its flags.
    ~VkFramelessHelper() override;

    // The widget must outlive its place under the helper (or be released).
    void manageWidget(QWidget *widget);
    // Manages widget and leaves the helper resizing only, through a rubber
    // band: moving belongs to the title bar.
    void manageForResize(QWidget *widget);
    void releaseWidget(QWidget *widget);

    void setMoveEnabled(bool enabled);
    void setResizeEnabled(bool enabled);
    void setMoveRubberBand(bool enabled);
    void setResizeRubberBand(bool enabled);
    bool moveEnabled() const;
    bool resizeEnabled() const;
    bool moveRubberBand() const;
    bool resizeRubberBand() const;

    // Depth of the edge zones, shared by every helper; negatives are ignored.
    static void setBorderWidth(int width);
    static int borderWidth();

    // Null for a widget that is not managed.
    VkWidgetData *widgetData(QWidget *widget) const;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    VkFramelessSettings *m_settings;
    bool m_rubberBandShown = false;
};
