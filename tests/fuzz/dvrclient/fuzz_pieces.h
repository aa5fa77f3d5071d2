// What the DVR client library's fuzz targets share: the library started
// once per process, and inputs cut into pieces of [head, u16 length
// (little-endian), body].
#pragma once

#include <qel.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzdvr {

inline void startLibrary()
{
    static const bool ready = qel_init() >= 0;
    (void)ready;
}

// At most 256 pieces from `at` on, the last body cut at the input's end.
// Each body lies in a buffer of exactly its size, so that a read past it is
// caught.
class Pieces {
public:
    // `headBytes` (1 or 2) bytes before each piece's length.
    Pieces(const uint8_t *data, size_t size, size_t at, size_t headBytes)
        : m_data(data), m_size(size), m_at(at), m_headBytes(headBytes)
    {
    }
    // Takes the next piece; false when there is none.
    bool next()
    {
        if (m_count == 256 || m_at + m_headBytes + 2 > m_size)
            return false;
        ++m_count;
        m_head = 0;
        for (size_t i = 0; i < m_headBytes; ++i)
            m_head |= uint32_t(m_data[m_at + i]) << (8 * i);
        m_at += m_headBytes;
        const size_t length = std::min<size_t>(size_t(m_data[m_at]) | size_t(m_data[m_at + 1]) << 8, m_size - m_at - 2);
        m_at += 2;
        m_body = std::vector<uint8_t>(m_data + m_at, m_data + m_at + length);
        m_at += length;
        return true;
    }
    uint32_t head() const { return m_head; }
    std::vector<uint8_t> &body() { return m_body; }
    size_t length() const { return m_body.size(); }
    // The body, or null when it is empty.
    uint8_t *bodyOrNull() { return m_body.empty() ? nullptr : m_body.data(); }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at;
    size_t m_headBytes;
    int m_count = 0;
    uint32_t m_head = 0;
    std::vector<uint8_t> m_body;
};

} // namespace fuzzdvr
