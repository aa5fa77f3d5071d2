// The SDK's codec values in the PDI descriptors and the readers of its
// blocks' fields, shared by the live, recorded and export streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace devport6 {

// A 32-bit field at a byte offset, unaligned.
inline std::int32_t I32(const unsigned char *b, std::size_t at)
{
    std::int32_t v;
    std::memcpy(&v, b + at, 4);
    return v;
}
inline std::uint32_t U32(const unsigned char *b, std::size_t at) { return std::uint32_t(I32(b, at)); }

// The block's whole size as the dispatcher checked it: header and data.
inline std::size_t BlockSize(const unsigned char *b) { return 36 + std::size_t(U32(b, 4)); }

} // namespace devport6

// Video: 1 H.264, 2 H.265, 4 JPEG; anything else counts as MPEG-4.
inline int Devport6VideoCodec(int sdk)
{
    switch (sdk) {
    case 1: return 3;
    case 2: return 4;
    case 4: return 1;
    default: return 2;
    }
}

// Audio; a value the table lacks leaves the descriptor's 0.
inline int Devport6AudioCodec(int sdk)
{
    switch (sdk) {
    case 1: return 2;
    case 2: return 3;
    case 4: return 1;
    case 8: return 5;
    default: return 0;
    }
}
