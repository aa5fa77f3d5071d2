// RTP packet parser and the h265 depacketiser on packet sequences.
#include "fuzz_rtp_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzrtp::Run(
        "m=video 0 RTP/AVP 96\n"
        "a=rtpmap:96 H265/90000\n"
        "a=fmtp:96 sprop-max-don-diff=0\n"
        "m=video 0 RTP/AVP 97\n"
        "a=rtpmap:97 H265/90000\n"
        "a=fmtp:97 sprop-max-don-diff=1\n",
        data, size);
}
