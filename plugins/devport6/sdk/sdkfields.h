// The readers of the fields of the SDK's blocks.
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

} // namespace devport6
