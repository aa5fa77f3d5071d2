// RTP packet parser and the mpeg4 depacketiser on packet sequences.
#include "fuzz_rtp_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzrtp::Run(
        "m=video 0 RTP/AVP 96\n"
        "a=rtpmap:96 MP4V-ES/90000\n",
        data, size);
}
