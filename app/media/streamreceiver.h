// The receiving side of a plug-in session's notifications and packets, as
// the session hands them on to its streams.
#pragma once

#include <pdi/pdirecords.h>

class _IStreamReceiver5
{
public:
    virtual ~_IStreamReceiver5() = default;
    // A plug-in notification, valid only during the call.
    virtual void OnNotify(_PDINOTIFYMSG *record) = 0;
    // A plug-in packet, valid only during the call.
    virtual void OnStreamData(_PDISTREAMDATA *record) = 0;
};
