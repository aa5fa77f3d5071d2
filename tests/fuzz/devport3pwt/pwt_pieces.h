// An input handed to a session in pieces, as its receive loop reads them:
// one copy of the bytes, of which only those received and not yet consumed
// can be read. The rest is poisoned under AddressSanitizer, so a handler
// that reads past what was received is caught at once; nothing is moved
// between the pieces.
#pragma once

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pwtfuzz {

// A compact input for a target whose replies run to hundreds of kilobytes,
// nearly all zero bytes (record maps, hourly record information): libFuzzer
// copies, hashes and mutates every byte of an input, the session reads only
// a few of them. A run of zero bytes is written as kRun and its length in
// three bytes, least significant first; a length of 0 stands for kRun's own
// two bytes, and a kRun with fewer than three bytes after it stands for
// itself. Every other byte stands for itself. What a run would add past
// kMaxExpanded is left out (a reply past the session's cap fails from its
// header alone).
namespace compact {

constexpr uint8_t kRun[2] = {0xE7, 0x5A};
constexpr size_t kMaxExpanded = size_t(1) << 20;

// Calls literal(from, n) and zeros(n) in order for what data stands for,
// until kMaxExpanded bytes; returns the expanded size.
template <class Literal, class Zeros>
size_t Walk(const uint8_t *data, size_t size, Literal literal, Zeros zeros)
{
    size_t out = 0;
    size_t pos = 0;
    auto take = [&](const uint8_t *from, size_t n, bool zero) {
        n = std::min(n, kMaxExpanded - out);
        if (zero)
            zeros(n);
        else
            literal(from, n);
        out += n;
    };
    while (pos < size && out < kMaxExpanded) {
        const void *hit = std::memchr(data + pos, kRun[0], size - pos);
        size_t at = hit ? size_t(static_cast<const uint8_t *>(hit) - data) : size;
        if (at + 5 > size || data[at + 1] != kRun[1]) {
            // No run starts here: up to and with the byte found stands for itself.
            at = std::min(size, at + 1);
            take(data + pos, at - pos, false);
            pos = at;
            continue;
        }
        take(data + pos, at - pos, false);
        const size_t n = size_t(data[at + 2]) | size_t(data[at + 3]) << 8 | size_t(data[at + 4]) << 16;
        if (n == 0)
            take(kRun, sizeof kRun, false);
        else
            take(nullptr, n, true);
        pos = at + 5;
    }
    return out;
}

} // namespace compact

// Which form a Pieces reads its input in.
enum class Form { Plain, Compact };

class Pieces {
public:
    // One Pieces at a time: every input is copied into the same storage
    // (warm memory, no allocation per input), poisoned whole in between.
    Pieces(const uint8_t *data, size_t size, Form form = Form::Plain)
        : m_bytes(Storage()),
          m_size(form == Form::Plain ? size : compact::Walk(data, size, [](const uint8_t *, size_t) {}, [](size_t) {}))
    {
        if (m_bytes.size() < m_size) {
            ASAN_UNPOISON_MEMORY_REGION(m_bytes.data(), m_bytes.size());
            m_bytes.resize(m_size);
            ASAN_POISON_MEMORY_REGION(m_bytes.data(), m_bytes.size());
        }
        ASAN_UNPOISON_MEMORY_REGION(m_bytes.data(), m_size);
        uint8_t *at = m_bytes.data();
        if (form == Form::Plain) {
            std::copy(data, data + size, at);
        } else {
            compact::Walk(
                data, size, [&at](const uint8_t *from, size_t n) { at = std::copy(from, from + n, at); },
                [&at](size_t n) { at = std::fill_n(at, n, uint8_t(0)); });
        }
        ASAN_POISON_MEMORY_REGION(m_bytes.data(), m_size);
    }
    ~Pieces() { ASAN_POISON_MEMORY_REGION(m_bytes.data(), m_size); }
    Pieces(const Pieces &) = delete;
    Pieces &operator=(const Pieces &) = delete;

    // The bytes received in all.
    size_t Size() const { return m_size; }
    // Receives up to piece more bytes; false once everything was received.
    bool Receive(size_t piece)
    {
        if (m_end == m_size)
            return false;
        const size_t n = std::min(piece, m_size - m_end);
        ASAN_UNPOISON_MEMORY_REGION(m_bytes.data() + m_end, n);
        m_end += n;
        return true;
    }
    uint8_t *Held() { return m_bytes.data() + m_begin; }
    size_t HeldSize() const { return m_end - m_begin; }
    // n <= HeldSize(): the session is done with them.
    void Consume(size_t n)
    {
        ASAN_POISON_MEMORY_REGION(m_bytes.data() + m_begin, n);
        m_begin += n;
    }

private:
    static std::vector<uint8_t> &Storage()
    {
        static std::vector<uint8_t> bytes;
        return bytes;
    }

    std::vector<uint8_t> &m_bytes;
    size_t m_size;
    size_t m_begin = 0;
    size_t m_end = 0;
};

} // namespace pwtfuzz
