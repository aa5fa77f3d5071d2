// The services that every live session of the plug-in shares: the event
// stream receiver, the device checker, the RTSP client manager and the PTZ
// command thread. They are made before the first live object and ended when
// the plug-in's last object closes; users fetch a pointer under the
// service's own mutex and skip their work when it is null.
#pragma once

namespace devport1 {

class CEventReceiver;
class CDeviceChecker;
class CRtspClientMgr;
class CPTZManager;

namespace LiveServices {

// Makes the services that are missing; a new PTZ thread is started.
void Start();
// Ends every service that exists (RTSP manager first) and clears its pointer.
void End();

CEventReceiver *Receiver();
CDeviceChecker *Checker();
CRtspClientMgr *Rtsp();
CPTZManager *Ptz();

} // namespace LiveServices

} // namespace devport1
