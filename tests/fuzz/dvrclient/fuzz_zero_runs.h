// Inputs whose zero runs are packed: a 0x00 byte and the byte after it (n)
// stand for n + 1 zero bytes (a 0x00 at the very end for one). Recording
// files and index folders are mostly zeros: packed, an input is a tenth of
// the size, so the fuzzer's own work per input (copies, hashes, mutations
// over the whole input) shrinks, while every unpacked file stays reachable.
// tests/fuzz/dvrclient/pack_zero_runs.py packs seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzzzero {

// The bound of an unpacked recording file or backup folder: about what the
// fuzzer's length bound (its largest seed's) held them to unpacked; a few
// bytes can unpack to far more, and the files' checks grow with their size.
constexpr size_t kUnpackedFiles = 64 * 1024;

// The unpacked bytes, at most kLimit of them (the rest dropped), in one
// buffer that serves every input (the targets write it into files or a
// socket; the parsers never read it in place). Not instrumented for
// coverage: its branches would only count zero runs.
template <size_t kLimit>
struct Unpacked {
    const uint8_t *data = nullptr;
    size_t size = 0;

    __attribute__((no_sanitize("coverage"))) Unpacked(const uint8_t *in, size_t inSize)
    {
        static uint8_t *const buffer = new uint8_t[kLimit];
        const uint8_t *end = in + inSize;
        size_t n = 0;
        while (in < end && n < kLimit) {
            const auto *zero = static_cast<const uint8_t *>(std::memchr(in, 0, size_t(end - in)));
            size_t literal = size_t((zero ? zero : end) - in);
            if (literal > kLimit - n)
                literal = kLimit - n;
            std::memcpy(buffer + n, in, literal);
            n += literal;
            if (!zero)
                break;
            const bool counted = end - zero > 1;
            size_t zeros = counted ? size_t(zero[1]) + 1 : 1;
            if (zeros > kLimit - n)
                zeros = kLimit - n;
            std::memset(buffer + n, 0, zeros);
            n += zeros;
            in = zero + (counted ? 2 : 1);
        }
        data = buffer;
        size = n;
    }
};

} // namespace fuzzzero
