// Annex B helpers for the frame buffers the H.264 and H.265 handlers fill:
// every NAL unit there follows a four-byte start code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rtp {

// Position of the next 00 00 00 01 at or after from, or npos.
inline size_t FindStartCode(const std::vector<uint8_t> &buf, size_t from)
{
    for (size_t i = from; i + 4 <= buf.size(); ++i) {
        if (buf[i] == 0 && buf[i + 1] == 0 && buf[i + 2] == 0 && buf[i + 3] == 1)
            return i;
    }
    return std::string::npos;
}

} // namespace rtp
