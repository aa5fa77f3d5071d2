// Mouse and lens PTZ of a live view: the direction and speeds a pointer
// offset asks for, the stop that ends a press, and the send step that turns
// an internal command into a request for the device's live session. Fisheye
// views get a software PTZ record for the decoder instead.
#pragma once

#include <devices/deviceinfo.h>

#include <QPointF>
#include <QRectF>

#include <cstdint>

class CPDIManage;
class CPDIManageRegistry;

namespace ORVALITEV2 {

// The panels' internal PTZ command numbers (the request builder's table).
enum PtzCommand : int {
    kPtzStop = -1,
    kPtzUp = 0,
    kPtzUpRight = 1,
    kPtzRight = 2,
    kPtzDownRight = 3,
    kPtzDown = 4,
    kPtzDownLeft = 5,
    kPtzLeft = 6,
    kPtzUpLeft = 7,
    kPtzZoomOut = 8,
    kPtzZoomIn = 9,
    kPtzFocusNear = 10,
    kPtzFocusFar = 11,
    kPtzIrisClose = 12,
    kPtzIrisOpen = 13,
    kPtzGoPreset = 14,
    kPtzSavePreset = 15,
    kPtzGoTour = 17,
    kPtzFocusStop = 20,
    kPtzIrisStop = 21,
    kPtzZoomStop = 22,
    kPtzSmartFocus = 30,
    kPtzAutoFocusOn = 31,
    kPtzAutoFocusOff = 32,
};

// One per live panel: the last view acted on is the target of the resend
// timer and of the release.
struct PtzMouseState {
    TySpDeviceInfo target;
    int panSpeed = 0;          // 0..8, from the last pointer position
    int tiltSpeed = 0;
    int pendingCommand = kPtzStop;
    int lastSentCommand = kPtzStop;
    int lastPanSpeed = 0;
    int lastTiltSpeed = 0;
    bool buttonDown = false;
    bool timerFired = false;
};

// Evaluates a pointer offset from the view's centre (y downwards): sets the
// speeds and the pending command, and returns true when that differs from
// what was last sent, in which case the caller sends the pending command.
bool computePtzDirection(PtzMouseState &state, const QRectF &viewRect, int dx, int dy);

// The command that ends a press after the given last sent command; a stop
// ends in itself.
int ptzStopCommand(int lastSent);

// Builds the request for device and hands it to session; a repeated stop, a
// missing device or session, or a request the builder refuses sends nothing
// and leaves the state as it was. True when sent.
bool sendPtzAction(PtzMouseState &state, CPDIManage *session, const TySpDeviceInfo &device, int command,
                   int parameter);

// The live panel's send step: the device's session is its registered live
// session.
bool DoPtzAction(PtzMouseState &state, CPDIManageRegistry *registry, const TySpDeviceInfo &device,
                 int command, int parameter);

// The software PTZ record a fisheye decoder reads: pan, tilt and zoom, a
// word this panel never sets, the region. The decoder reads six words, so
// the record carries a sixth, always zero.
struct FISHEYE_PTZ_CONTROL {
    float pan = 0.0f;
    float tilt = 0.0f;
    float zoom = 0.0f;
    std::uint32_t reserved = 0;
    std::int32_t region = 0;
    std::uint32_t pad = 0;
};
static_assert(sizeof(FISHEYE_PTZ_CONTROL) == 6 * sizeof(std::int32_t), "six words");

// A running fisheye drag; the panel's 30 ms timer resends the control.
struct FisheyeDragState {
    int view = -1;
    int region = -1;
    FISHEYE_PTZ_CONTROL control;

    bool isActive() const { return view != -1 && region != -1; }
    // Start and stop of a drag: nothing targeted, stop clears the deltas.
    void start();
    void stop();
    // A pointer move of delta on the dewarped picture of view's region.
    void move(int view, int region, const QPointF &delta);
    // The one-off record of a wheel turn.
    static FISHEYE_PTZ_CONTROL zoomControl(int region, int zoom);
};

} // namespace ORVALITEV2
