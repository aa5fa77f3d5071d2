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
#include <vector>

namespace pwtfuzz {

class Pieces {
public:
    // One Pieces at a time: every input is copied into the same storage
    // (warm memory, no allocation per input), poisoned whole in between.
    Pieces(const uint8_t *data, size_t size) : m_bytes(Storage()), m_size(size)
    {
        if (m_bytes.size() < size) {
            ASAN_UNPOISON_MEMORY_REGION(m_bytes.data(), m_bytes.size());
            m_bytes.resize(size);
            ASAN_POISON_MEMORY_REGION(m_bytes.data(), m_bytes.size());
        }
        ASAN_UNPOISON_MEMORY_REGION(m_bytes.data(), size);
        std::copy(data, data + size, m_bytes.begin());
        ASAN_POISON_MEMORY_REGION(m_bytes.data(), size);
    }
    ~Pieces() { ASAN_POISON_MEMORY_REGION(m_bytes.data(), m_size); }
    Pieces(const Pieces &) = delete;
    Pieces &operator=(const Pieces &) = delete;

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
