// RTSP answer headers and Transport values as a camera may send them.
#include "rtspanswer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RtspAnswer a;
    const RtspHeaderResult r = ParseRtspAnswer(data, size, 4096, 1u << 20, a);
    if (r == kRtspHeaderOk && (a.headerLength > size || a.headerLength > 4096 || a.bodyLength > (1u << 20)))
        __builtin_trap();
    const RtspTransport t = ParseRtspTransport(a.transport);
    if (t.haveChannels && (t.channel1 < 0 || t.channel1 > 255 || t.channel2 > 255))
        __builtin_trap();
    return 0;
}
