/*
 * Turns pointer offsets into PTZ directions and speeds, and sends commands as request text to a
 * device session. computePtzDirection fills PtzMouseState with a pending command; the send
 * functions filter out repeated stops, build the request and record what was sent. That record
 * drives both the next change check and the choice of stop command. Fisheye drags keep their own
 * state and produce a control record instead of a request.
 */
#include "ptzcontrol.h"

#include "ptzactionrequest.h"

#include <session/pdimanage.h>
#include <session/pdimanageregistry.h>

#include <QDebug>

#include <algorithm>
#include <cstdlib>
#include <panels/panelslog.h>

namespace ORVALITEV2 {

namespace {

constexpr int kDeadZone = 20;  // pixels around the centre that do not move an axis
constexpr int kMaxSpeed = 8;

// Maps the distance from the centre to a speed of 0 to 8. With half 320 and step 40, 19 gives 0,
// 25 gives 1, 100 gives 100 / 40 + 1 = 3, and 320 gives 9, capped to 8. The first two tests also
// protect the division: step is 0 only when half is below 8, and then one of them has returned.
int axisSpeed(int offset, int half, int step)
{
    const int a = std::abs(offset);
    if (a > half)
        return kMaxSpeed;
    if (a < kDeadZone)
        return 0;
    if (a < step)
        return 1;
    return std::min(a / step + 1, kMaxSpeed);
}

bool isStop(int command)
{
    return command == kPtzStop || command == kPtzFocusStop || command == kPtzIrisStop
        || command == kPtzZoomStop;
}

} // namespace

bool computePtzDirection(PtzMouseState &state, const QRectF &viewRect, int dx, int dy)
{
    const int halfW = int(viewRect.width() * 0.5);
    const int halfH = int(viewRect.height() * 0.5);
    state.panSpeed = axisSpeed(dx, halfW, halfW / 8);
    state.tiltSpeed = axisSpeed(dy, halfH, halfH / 8);

    // In a 640 by 480 view, dx -100 and dy 30 give pan 3 and tilt 2, so the command is
    // kPtzDownLeft.
    int command;
    if (state.panSpeed == 0 && state.tiltSpeed == 0)
        command = kPtzStop;
    else if (state.panSpeed == 0)
        command = dy < 0 ? kPtzUp : kPtzDown;
    else if (dx < 0)
        command = state.tiltSpeed == 0 ? kPtzLeft : (dy > 0 ? kPtzDownLeft : kPtzUpLeft);
    else
        command = state.tiltSpeed == 0 ? kPtzRight : (dy < 0 ? kPtzUpRight : kPtzDownRight);
    state.pendingCommand = command;

    // The last speeds are updated below, but lastSentCommand changes only in send. A new direction
    // that was not sent is therefore reported again, while an unsent change of speed alone is
    // reported once.
    if (command == state.lastSentCommand && state.panSpeed == state.lastPanSpeed
        && state.tiltSpeed == state.lastTiltSpeed)
        return false;
    state.lastPanSpeed = state.panSpeed;
    state.lastTiltSpeed = state.tiltSpeed;
    return true;
}

int ptzStopCommand(int lastSent)
{
    // A stop is its own stop: a second release repeats it, and the repeat is
    // not sent, rather than a pan/tilt stop after a lens stop.
    switch (lastSent) {
    case kPtzZoomOut:
    case kPtzZoomIn:
    case kPtzZoomStop:
        return kPtzZoomStop;
    case kPtzFocusNear:
    case kPtzFocusFar:
    case kPtzFocusStop:
        return kPtzFocusStop;
    case kPtzIrisClose:
    case kPtzIrisOpen:
    case kPtzIrisStop:
        return kPtzIrisStop;
    default:
        return kPtzStop;
    }
}

namespace {

// Nothing goes out without a device, and a stop only once.
bool nothingToSend(const PtzMouseState &state, const TySpDeviceInfo &device, int command)
{
    qCDebug(lcPanels) << "DoPtzAction";
    return !device || (isStop(command) && command == state.lastSentCommand);
}

// Hands one request to the session and records it. The state's speeds go into lens commands as
// well as movements.
bool send(PtzMouseState &state, CPDIManage *session, const TySpDeviceInfo &device, int command,
          int parameter)
{
    if (!session)
        return false;
    QByteArray request;
    if (!PtzActionRequestBuilder().buildPtzActionRequest(device->GetUuid(), command, parameter, request,
                                                          device->IsManualPtz(), state.panSpeed,
                                                          state.tiltSpeed, quint32(device->GetDeviceChannel())))
        return false;
    session->DoPTZCommand(QString::fromUtf8(request));
    // What the device was asked, for tracing a camera that did not move.
    qCDebug(lcPanels).noquote() << "PTZActionReq sent" << QString::fromUtf8(request);
    state.lastSentCommand = command;
    // Cleared after the request was built, so the stop itself still carries the last speeds. Lens
    // stops leave the speeds alone.
    if (command == kPtzStop) {
        state.panSpeed = state.tiltSpeed = 0;
        state.lastPanSpeed = state.lastTiltSpeed = 0;
    }
    return true;
}

} // namespace

bool sendPtzAction(PtzMouseState &state, CPDIManage *session, const TySpDeviceInfo &device, int command,
                   int parameter)
{
    return !nothingToSend(state, device, command) && send(state, session, device, command, parameter);
}

bool DoPtzAction(PtzMouseState &state, CPDIManageRegistry *registry, const TySpDeviceInfo &device,
                 int command, int parameter)
{
    // Checked before the registry lookup, which dereferences device.
    if (nothingToSend(state, device, command) || !registry)
        return false;
    return send(state, registry->Find(device->GetManageID()), device, command, parameter);
}

// With no view or region set, isActive is false until the first move arrives.
void FisheyeDragState::start()
{
    view = region = -1;
}

void FisheyeDragState::stop()
{
    view = region = -1;
    control.pan = control.tilt = control.zoom = 0.0f;
}

void FisheyeDragState::move(int v, int r, const QPointF &delta)
{
    view = v;
    region = r;
    control.zoom = 0.0f;
    control.region = r;
    // A delta of (100, 50) gives pan 3.0 and tilt -1.5; tilt is negated because y grows downwards.
    control.pan = float(delta.x() * 0.03);
    control.tilt = float(-(delta.y() * 0.03));
}

// Pan and tilt stay at their zero defaults, and a running drag is not touched.
FISHEYE_PTZ_CONTROL FisheyeDragState::zoomControl(int region, int zoom)
{
    FISHEYE_PTZ_CONTROL c;
    c.zoom = float(zoom);
    c.region = region;
    return c;
}

} // namespace ORVALITEV2
