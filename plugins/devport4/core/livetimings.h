// The waits and the clock of Devport4's live object; tests shorten the
// waits and drive the clock.
#pragma once

#include <devport4/rtsp/crtsp4.h>

#include <cstdint>
#include <functional>

namespace devport4 {

struct Devport4Timings
{
    int checkerPassMs = 5000;    // between two passes of the device checker
    int onvifTimeoutMs = 3000;   // one ONVIF request
    int clientInitMs = 5000;     // for a new RTSP client's thread to be ready
    Rtsp4Timings rtsp;
    // Milliseconds since the epoch; empty: the system clock.
    std::function<int64_t()> clock;
};

} // namespace devport4
