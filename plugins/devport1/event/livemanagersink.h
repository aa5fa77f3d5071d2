// What the event receiver and the device checker call on a device's live
// manager. Calls come on the services' HTTP worker threads, with no lock of
// the services held. A manager that unregisters itself (SetDevice with null)
// gets no call after that returns: SetDevice waits for a call under way on
// another thread, so the manager must not hold a lock that these operations
// take while it calls SetDevice(key, nullptr). From inside one of these
// calls SetDevice(key, nullptr) does not wait for that call.
#pragma once

#include "devicecheckinfo.h"

namespace devport1 {

class ILiveManagerSink {
public:
    virtual ~ILiveManagerSink() = default;
    // type 1: event stream connected; 2: failed or lost (error 0 from the receiver).
    virtual void OnNotifyMsg(int type, int error) = 0;
    // The event stream was lost: forget which events are active.
    virtual void ClearEventState() = 0;
    // One record of the event stream, its closing blank line included (UTF-8
    // bytes, length in bytes; may hold zero bytes). "event_time" records go
    // to the first, other "vca_rule" records to the second.
    virtual void ParseEventRecord(const char *text, int length) = 0;
    virtual void ParseVcaRecord(const char *text, int length) = 0;
    // After every configuration reply.
    virtual void SetDeviceCheckInfo(const DeviceCheckInfo &info) = 0;
};

} // namespace devport1
