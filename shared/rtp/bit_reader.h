// MSB-first bit reader for parameter sets. Reads past the end yield zero bits,
// so a truncated set gives a size computed from zeros instead of a read out of
// bounds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rtp {

class CBitReader
{
public:
    CBitReader(const uint8_t *data, size_t length) : m_p(data), m_end(data + length) {}

    uint32_t ReadBit()
    {
        if (m_p >= m_end)
            return 0;
        uint32_t bit = (*m_p >> (m_bitsLeft - 1)) & 1u;
        if (--m_bitsLeft == 0) {
            ++m_p;
            m_bitsLeft = 8;
        }
        return bit;
    }

    uint32_t ReadBits(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 1) | ReadBit();
        return v;
    }

    void SkipBits(int n)
    {
        for (int i = 0; i < n && m_p < m_end; ++i)
            ReadBit();
    }

    // ue(v). The prefix is clamped to 31 zeros so the value fits 32 bits.
    uint32_t ReadUe()
    {
        int zeros = 0;
        while (zeros < 31 && m_p < m_end && ReadBit() == 0)
            ++zeros;
        if (zeros == 0)
            return 0;
        return ((1u << zeros) - 1u) + ReadBits(zeros);
    }

    int32_t ReadSe()
    {
        uint32_t k = ReadUe();
        if (k & 1u)
            return static_cast<int32_t>((k + 1u) / 2u);
        return -static_cast<int32_t>(k / 2u);
    }

    bool AtEnd() const { return m_p >= m_end; }

private:
    const uint8_t *m_p;
    const uint8_t *m_end;
    int m_bitsLeft = 8;
};

} // namespace rtp
