// How one live stream of a camera is reached: what the live manager hands
// its RTSP manager and client. The texts belong to the caller and need to
// live only through the call.
#pragma once

#include <cstdint>

namespace devport4 {

struct RtspConnectInfo
{
    enum Transport { kInterleaved = 1, kHttpTunnel = 2 };

    const char *address = nullptr;  // host[:port][/path][?query], "[v6]" for IPv6
    uint16_t port = 0;              // 0: the address's, or 554
    const char *login = nullptr;
    const char *password = nullptr;
    int transport = kInterleaved;
};

} // namespace devport4
