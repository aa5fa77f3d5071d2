// A description and the packets that follow it, both from the peer: the
// fmtp values (AAC size and index lengths, parameter sets, DON) size what
// the depacketiser reads. The input is a 16-bit length, that many bytes of
// SDP text, then packets as in a capture (16-bit length, packet, ...).
#include "fuzz_rtp_common.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    size_t sdpLength = (static_cast<size_t>(data[0]) << 8) | data[1];
    if (sdpLength > size - 2)
        sdpLength = size - 2;
    const std::string sdp(reinterpret_cast<const char *>(data) + 2, sdpLength);
    return fuzzrtp::Run(sdp.c_str(), data + 2 + sdpLength, size - 2 - sdpLength);
}
