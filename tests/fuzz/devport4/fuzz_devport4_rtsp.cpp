// Devport4's client reading a camera: the first byte chooses the size of
// the reads (at least a 512th of the input, so that a long input read byte
// by byte does not take most of the fuzzing time), the second how many
// set-up replies come before streaming (each awaited with the next CSeq,
// as the client does); the rest is what the camera sent. Records of the
// depacketiser and the metadata dispatch are read whole.
#include "fuzz_rtp_common.h"

#include <devport4/rtsp/rtp4dispatch.h>
#include <devport4/rtsp/rtsp4reader.h>

#include <algorithm>

using namespace devport4;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzrtp::Quiet();
    if (size < 2)
        return 0;
    const size_t chunk = std::max<size_t>(1 + data[0] * 8u, size / 512 + 1);
    int replies = data[1] % 8;
    fuzzrtp::Owner owner("m=video 0 RTP/AVP 96\na=rtpmap:96 H264/90000\na=control:rtsp://cam/t0\n"
                         "m=audio 0 RTP/AVP 0\na=rtpmap:0 PCMU/8000\na=control:rtsp://cam/t1\n"
                         "m=video 0 RTP/AVP 98\na=rtpmap:98 H265/90000\na=control:rtsp://cam/t2\n"
                         "m=application 0 RTP/AVP 107\na=rtpmap:107 vnd.onvif.metadata/90000\n"
                         "a=control:rtsp://cam/t3\n");
    RtpDepacketizer depacketizer(&owner, RtpDepacketizer::kLiveStream);
    uint8_t sum = 0;
    auto touch = [&sum](const uint8_t *p, int n) {
        for (int i = 0; i < n; ++i)
            sum ^= p[i];
    };
    depacketizer.SetStreamCallback([&](const std::string &, const RtpFrame &f) { touch(f.data, f.length); });
    CRtp4Dispatcher dispatcher(
        owner.SdpSession(), &depacketizer, [] { return true; },
        [&](_PDISTREAMDATA *r) { touch(r->data, r->dataLength); });
    CRtsp4Reader reader(owner.SdpSession(),
                        [&](const uint8_t *p, int n) { return dispatcher.Input(p, n); });
    int cseq = 1;
    reader.ExpectReply(cseq);
    for (size_t pos = 2; pos < size;) {
        const size_t n = std::min(chunk, size - pos);
        if (replies > 0) {
            const int r = reader.TakeReply(data + pos, n);
            if (r != CRtsp4Reader::kReplyIncomplete) {
                --replies;
                reader.ExpectReply(++cseq);
            }
        } else {
            reader.TakeStream(data + pos, n);
        }
        pos += n;
        if (reader.Buffered() > CRtsp4Reader::kMaxBufferBytes)
            __builtin_trap();
    }
    const RtspReceiveState &st = reader.State();
    for (uint8_t b : st.body)
        sum ^= b;
    return sum == 0x100;
}
