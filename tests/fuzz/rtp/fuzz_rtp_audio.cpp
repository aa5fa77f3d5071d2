// RTP packet parser and the audio depacketiser on packet sequences.
#include "fuzz_rtp_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzrtp::Run(
        "m=audio 0 RTP/AVP 0 8\n"
        "m=audio 0 RTP/AVP 97\n"
        "a=rtpmap:97 mpeg4-generic/16000/1\n"
        "a=fmtp:97 mode=AAC-hbr;config=1408;sizelength=13;indexlength=3;indexdeltalength=3\n"
        "m=audio 0 RTP/AVP 98\n"
        "a=rtpmap:98 G726-32/8000\n"
        "m=audio 0 RTP/AVP 99\n"
        "a=rtpmap:99 L16/16000\n"
        "m=application 0 RTP/AVP 100\n"
        "a=rtpmap:100 vnd.onvif.metadata/90000\n",
        data, size);
}
