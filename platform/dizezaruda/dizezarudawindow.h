// The window of a display surface (CDizezarUda::GetSurface): it draws the
// view grid and turns the operator's mouse, keys and drops into the
// signals below. All signals come from the GUI thread.
#pragma once

#include <dizezaruda/dizezaruda_codec.h>

#include <QBackingStore>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWindow>

#include <memory>

class QDropEvent;
class QFocusEvent;
class QKeyEvent;
class QMimeData;
class QMouseEvent;

namespace dizezaruda {
class CDzSurface;
}

// A drop on the grid as a value: where it fell in the window, its actions,
// buttons and modifiers, and a copy of the dragged data, each format with
// its bytes in the drag's order. Every receiver gets its own copy; nothing
// is left to delete.
struct DZ_API QDizezarUdaDrop
{
    QPointF position;
    Qt::DropActions possibleActions;
    Qt::DropAction dropAction = Qt::IgnoreAction;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    QList<QPair<QString, QByteArray>> data;

    static QDizezarUdaDrop of(const QDropEvent &event);
    // A new mime data of the formats, for readers that take one.
    std::unique_ptr<QMimeData> mimeData() const;
};
Q_DECLARE_METATYPE(QDizezarUdaDrop)

class DZ_API QDizezarUdaWindow : public QWindow
{
    Q_OBJECT
public:
    explicit QDizezarUdaWindow(dizezaruda::CDzSurface *surface);
    ~QDizezarUdaWindow() override;

    // Where an overlay button of a view is drawn now (the control row shows
    // while the pointer is over the view); null when it is not shown.
    QRect buttonRect(int view, int buttonType) const;
    // The time bar of a view in instant playback; null when not shown.
    QRect timeBarRect(int view) const;
    QBackingStore *backingStore() { return &m_store; }

signals:
    // A drop on the grid: the drop, the drag's source and the view.
    void signalDropEvent(const QDizezarUdaDrop &drop, QObject *source, int view);
    // A view dragged out of the surface and let go over target, the widget
    // under the cursor (receivers look for their panel among its ancestors),
    // at the global position.
    void signalVideoDropOtherPanel(QObject *target, QPoint position, int view);
    // A view dragged onto another view of this surface.
    void signalExchangeChannel(int from, int to);
    void signalChannelSelect(int view);
    // The surface changed layout or page itself (maximising a view,
    // custom-layout editing, a deleted layout, the page arrows); follow:
    // the receiver's page navigator should follow.
    void signalUpdatePage(int layout, int page, bool follow);
    void signalKeyPress(QKeyEvent *event);
    void sigFocusIn(QFocusEvent *event);
    void sigFocusOut(QFocusEvent *event);

    // One context-menu signal per mode of the view under the mouse; the
    // view is selected first.
    void signalContextMenu(QMouseEvent *event);
    void signalCustomLayoutContextMenu(QMouseEvent *event);
    void signalPtzContextMenu(QMouseEvent *event);
    void signalInstPlayContextMenu(QMouseEvent *event);
    void signalDigitalZoomContextMenu(QMouseEvent *event);
    void signalRotContextMenu(QMouseEvent *event);

    // Overlay buttons; those without a view act on the selected view.
    void signalMic();
    void signalAudio();
    void signalSnapshot();
    void signalDisconnect(int view);
    void signalEmergencyRecord(int view);
    void signalInstantPlayback(int view);
    void signalExitRotation(int view, float angle);

    // PTZ mode: a drag on the picture, the lens buttons and the menu.
    void signalPtzMouseLButtonDown(int view);
    // Offset of the pointer from the view's centre (y grows downwards); the
    // receiver writes the pan and tilt speeds it chose (0 to 8), so connect
    // it directly.
    void signalPtzMouseMove(QRectF viewRect, QPoint offset, int &pan, int &tilt);
    // The button let go after a drag or a lens button.
    void signalPtzMouseLButtonUp();
    void signalPtzIrisClose(int view);
    void signalPtzIrisOpen(int view);
    void signalPtzFocusNear(int view);
    void signalPtzFocusFar(int view);
    void signalPtzZoomOut(int view);
    void signalPtzZoomIn(int view);
    void signalSmartFocus(int view);
    void signalAutoFocus(int view);
    void signalPtzManage();

    // Fisheye views: drags and wheel turns on the dewarped picture; region
    // is the part of the picture (0 to 3 in the quad modes, else 0).
    void signalFisheyePtzStart();
    void signalFisheyePtzStop();
    void signalFisheyePtzMouseMove(int view, int region, QPointF delta);
    void signalFisheyePtzZoom(int view, int region, int zoom);

    // Instant playback overlay. signalPlayPause's flag is true when the
    // press asks to play (the button showed its play face).
    void signalPlayPause(int view, bool play);
    void signalFastBackwardPlay(int view);
    void signalStepBackward(int view);
    void signalStepForward(int view);
    void signalFastForwardPlay(int view);
    void signalExport(int view);
    void signalCloseInstantPlayback(int view);
    // A time chosen on the bar; the cursor for "Move Time".
    void signalTimeJump(int view, QDateTime time);
    void signalTimeJumpWidget(int view, QDateTime time);

public slots:
    // A drag from another panel over / onto this surface at a global
    // position: the view under it (-1 none). Drag marks the view.
    int slotVideoDrag(QPoint globalPosition);
    int slotVideoDrop(QPoint globalPosition);

protected:
    bool event(QEvent *event) override;
    void exposeEvent(QExposeEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    dizezaruda::CDzSurface *m_surface;
    QBackingStore m_store; // goes with the window
};
