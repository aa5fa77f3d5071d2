// RTP packet parser and the jpeg depacketiser on packet sequences.
#include "fuzz_rtp_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzrtp::Run(
        "m=video 0 RTP/AVP 26\n",
        data, size);
}
