// RTSP receive framing over a byte stream cut into reads: the first byte
// chooses the read size and, when odd, answers matched to several requests
// in flight as the live client does; the rest is the stream.
#include "fuzz_rtp_common.h"

#include <rtp/rtsp_framing.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzrtp::Quiet();
    if (size < 1)
        return 0;
    const size_t chunk = 1 + data[0] * 8u;
    fuzzrtp::Owner owner("m=video 0 RTP/AVP 96\na=rtpmap:96 H264/90000\na=control:rtsp://cam/t1\n"
                         "m=audio 0 RTP/AVP 0\na=control:rtsp://cam/t2\n");
    owner.SdpSession()->GetMedia(0)->setupSeq = 2;
    RtpDepacketizer depacketizer(&owner, RtpDepacketizer::kLiveStream);
    RtspReceiveState state;
    state.cseq = 2;
    state.sdp = owner.SdpSession();
    state.depacketizer = &depacketizer;
    int answers = 0;
    state.dispatch = [&answers](int, int) { ++answers; };
    if (data[0] & 1)
        state.stepOf = [](int cseq, int *step) {
            *step = cseq % 7;
            return cseq >= 1 && cseq <= 5;
        };

    std::vector<uint8_t> buffer;
    size_t pos = 1;
    while (pos < size) {
        const size_t n = std::min(chunk, size - pos);
        buffer.insert(buffer.end(), data + pos, data + pos + n);
        pos += n;
        // Like the client: a bounded receive buffer, dropped on result 1.
        for (int i = 0; i < 64 && !buffer.empty(); ++i) {
            const size_t before = buffer.size();
            const int rc = RunRtspFraming(buffer, state);
            if (rc == kRtspReadUnusable)
                buffer.clear();
            if (rc == kRtspReadIncomplete || buffer.size() == before)
                break;
        }
        if (buffer.size() > (1u << 20))
            buffer.clear();
    }
    return 0;
}
