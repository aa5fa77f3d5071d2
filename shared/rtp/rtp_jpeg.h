// Rebuilds the JPEG headers that RFC 2435 payloads leave out.
#pragma once

#include <cstddef>
#include <cstdint>

class CDecodeMjpeg
{
public:
    static constexpr int kHeaderLength = 623;
    static constexpr int kHeaderLengthWithRestart = 629;

    CDecodeMjpeg();
    virtual ~CDecodeMjpeg() = default;

    // Reads the RTP/JPEG headers of a first fragment (payload of the RTP
    // packet) and brings the header buffer up to date. Null when the
    // fragment is shorter than the headers and tables it announces.
    const uint8_t *BuildHeader(const uint8_t *fragment, size_t length);
    int HeaderLength() const { return m_restartInterval ? kHeaderLengthWithRestart : kHeaderLength; }
    int PayloadOffset() const { return m_payloadOffset; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    // RFC 2435 Appendix A: both tables for Q, in zigzag order.
    static void MakeTables(int q, uint8_t *luminance, uint8_t *chrominance);

private:
    int ReadHeaders(const uint8_t *fragment, size_t length);

    int m_width = 320;
    int m_height = 240;
    uint8_t m_lastType = 1;
    uint8_t m_lastQ = 75;
    int m_restartInterval = 0;
    int m_payloadOffset = 8;
    uint8_t m_tableMode = 0;
    uint8_t m_header[kHeaderLengthWithRestart] = {};
    uint8_t m_tables[128] = {};
    bool m_builtOnce = false;
};
