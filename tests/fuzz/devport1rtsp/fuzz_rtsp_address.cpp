// The live RTSP client's address splitter over any text: the port is a
// real one and the path keeps what the text gave it.
#include <devport1/rtsp/rtspclient.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string host, path, query;
    uint16_t port = 0;
    SplitRtspAddress(text, host, port, path, query);
    if (port == 0)
        std::abort();
    if (!path.empty() && path[0] != '/')
        std::abort();
    return 0;
}
