// The RTSP clients' address splitter over any text: the port is a real one,
// the result says whether a host was found, the path begins with its "/".
#include <rtp/rtspurl.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string host, path, query;
    uint16_t port = 0;
    const bool hasHost = ParseRtspUrl(text, host, port, path, query);
    if (port == 0 || hasHost == host.empty())
        std::abort();
    if (!path.empty() && path[0] != '/')
        std::abort();
    return 0;
}
