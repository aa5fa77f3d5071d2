// SDP parser on arbitrary text, then the lookups the clients make.
#include "fuzz_rtp_common.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzrtp::Quiet();
    const std::string text(reinterpret_cast<const char *>(data), size);
    CSdpSession s;
    s.SetContentBase("rtsp://127.0.0.1/live/");
    s.Parse(text.c_str());
    for (int i = 0; i < s.GetMediaCount(); ++i) {
        CSdpMedia *m = s.GetMedia(i);
        for (uint16_t pt : m->payloadTypes)
            s.FindMediaByPayloadType(pt);
        s.FindMediaByControl(m->control);
    }
    s.FindMediaBySetupSeq(0);
    s.Parse(text.c_str());
    return 0;
}
