// A depacketised frame as the plug-in's stream record for the host.
#pragma once

#include <pdi/pdirecords.h>
#include "rtp_depacketizer.h"

// The record and its media header for one frame of a device's channel;
// the record points into frame's buffers and into the header given, and is
// valid as long as they are.
struct StreamRecord
{
    StreamRecord(const RtpFrame &frame, int channel);
    StreamRecord(const StreamRecord &) = delete;
    StreamRecord &operator=(const StreamRecord &) = delete;

    _PDISTREAMDATA data;
    _PDIDATAVIDEO video;
    _PDIDATAAUDIO audio;
};
