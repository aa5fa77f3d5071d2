// The built-in H.264 decoder over any bytes: the first byte gives the count
// of descriptors (1..3), then per descriptor a type byte (bits 0..4 the NAL
// type, 5..6 nal_ref_idc) and a 16-bit big-endian length; the rest is the
// payloads, one after the other, the last taking what remains. One decoder
// lives across inputs, as a live channel's does.
#include "h264/h264dec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static h264_dec *dec = [] {
        h264_dec_init();
        return h264_Dec_Open();
    }();
    static h264_img *img = h264_Alloc_Img();
    if (size < 1)
        return 0;
    const int count = 1 + data[0] % 3;
    size_t at = 1;
    if (size < at + size_t(count) * 3)
        return 0;
    int types[3], refs[3];
    size_t lens[3];
    for (int i = 0; i < count; ++i, at += 3) {
        types[i] = data[at] & 31;
        refs[i] = (data[at] >> 5) & 3;
        lens[i] = size_t(data[at + 1]) << 8 | data[at + 2];
    }
    // Exactly the payload bytes on the heap, so a read past them is caught.
    const size_t rest = size - at;
    std::vector<uint8_t> copy(data + at, data + size);
    uint8_t *payload = new uint8_t[rest ? rest : 1];
    if (rest)
        memcpy(payload, copy.data(), rest);
    h264_nal_desc descs[3];
    size_t used = 0;
    for (int i = 0; i < count; ++i) {
        size_t len = i == count - 1 ? rest - used : (lens[i] < rest - used ? lens[i] : rest - used);
        descs[i] = {refs[i], types[i], uint32_t(len), payload + used};
        used += len;
    }
    std::lock_guard<std::mutex> lock(h264_dec_mutex());
    h264_dec_frame(dec, &img, descs, count);
    delete[] payload;
    return 0;
}
