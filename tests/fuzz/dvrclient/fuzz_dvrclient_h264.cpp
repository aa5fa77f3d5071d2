// The built-in H.264 decoder over any bytes: the first byte gives the count
// of descriptors (1..3), then per descriptor a type byte (bits 0..4 the NAL
// type, 5..6 nal_ref_idc) and a 16-bit big-endian length; the rest is the
// payloads, one after the other, the last taking what remains. One decoder
// lives across inputs, as a live channel's does.
#include "fuzz_nals.h"
#include "dl_common.h"
#include "h264/h264dec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace qelint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static h264_dec *dec = [] {
        // The refusals' lines are the library's log, not its parsing.
        dl_set_log_sink([](const char *) {});
        h264_dec_init();
        return h264_Dec_Open();
    }();
    static h264_img *img = h264_Alloc_Img();
    fuzzdvr::NalHeads heads;
    if (!fuzzdvr::readNalHeads(data, size, heads))
        return 0;
    // Exactly the payload bytes on the heap, so a read past them is caught.
    const size_t rest = size - heads.payloadAt;
    std::vector<uint8_t> copy(data + heads.payloadAt, data + size);
    uint8_t *payload = new uint8_t[rest ? rest : 1];
    if (rest)
        memcpy(payload, copy.data(), rest);
    h264_nal_desc descs[3];
    fuzzdvr::cutNals(heads, payload, rest, descs);
    std::lock_guard<std::mutex> lock(h264_dec_mutex());
    h264_dec_frame(dec, &img, descs, heads.count);
    delete[] payload;
    return 0;
}
