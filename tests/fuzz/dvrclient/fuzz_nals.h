// One to three H.264 descriptors cut from a fuzz input: the first byte gives
// their count (1..3), then per descriptor a type byte (bits 0..4 the NAL
// type, 5..6 nal_ref_idc) and a 16-bit big-endian length; the rest is the
// payloads, one after the other, the last taking what remains.
#pragma once

#include "h264/h264dec.h"

#include <cstddef>
#include <cstdint>

namespace fuzzdvr {

// The library's internals, which these helpers drive.
using namespace qelint;

struct NalHeads {
    int count = 0;
    int types[3] = {}, refs[3] = {};
    size_t lens[3] = {};
    size_t payloadAt = 0;  // where the payloads start
};

// False when the input is too short for its heads.
inline bool readNalHeads(const uint8_t *data, size_t size, NalHeads &h)
{
    if (size < 1)
        return false;
    h.count = 1 + data[0] % 3;
    size_t at = 1;
    if (size < at + size_t(h.count) * 3)
        return false;
    for (int i = 0; i < h.count; ++i, at += 3) {
        h.types[i] = data[at] & 31;
        h.refs[i] = (data[at] >> 5) & 3;
        h.lens[i] = size_t(data[at + 1]) << 8 | data[at + 2];
    }
    h.payloadAt = at;
    return true;
}

// The descriptors over `payload`, the `rest` bytes after the heads.
inline void cutNals(const NalHeads &h, const uint8_t *payload, size_t rest, h264_nal_desc descs[3])
{
    size_t used = 0;
    for (int i = 0; i < h.count; ++i) {
        const size_t len = i == h.count - 1 ? rest - used : (h.lens[i] < rest - used ? h.lens[i] : rest - used);
        descs[i] = {h.refs[i], h.types[i], uint32_t(len), payload + used};
        used += len;
    }
}

} // namespace fuzzdvr
