// RTP fixed header, CSRC list, header extension and padding (RFC 3550 5.1,
// 5.3.1). The extension's first two words are read as an NTP timestamp, as
// the cameras send it. Not supported: RTP versions other than 2 (reported to
// the caller), RFC 8285 one- and two-byte extension elements.
#include "rtp_packet.h"

namespace {

uint16_t Be16(const uint8_t *p)
{
    // Network byte order puts the high byte first, so 0x01 0x02 reads as 258.
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t Be32(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16)
        | (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void PutBe16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void PutBe32(std::vector<uint8_t> &out, uint32_t v)
{
    PutBe16(out, static_cast<uint16_t>(v >> 16));
    PutBe16(out, static_cast<uint16_t>(v));
}

} // namespace

// Every length check runs before the header fields are filled, so a rejected packet keeps the
// defaults set here apart from raw and rawLength.
bool RTPPacket::Parse(const uint8_t *data, int length)
{
    *this = RTPPacket();
    raw = data;
    rawLength = length;
    if (!data || length < 12)
        return false;
    const size_t size = static_cast<size_t>(length);
    const uint8_t b0 = data[0];
    const uint8_t b1 = data[1];
    const uint8_t cc = b0 & 0x0f;
    // Each CSRC entry takes four bytes, so a count of 2 gives a 20-byte header.
    const size_t header = 12 + 4u * cc;
    if (header > size)
        return false;
    size_t payloadStart = header;
    size_t extensionWords = 0;
    if (b0 & 0x10) {
        if (header + 4 > size)
            return false;
        // The length field counts 32-bit words after the four-byte extension header: a value of 3
        // puts the payload 16 bytes past the CSRC list.
        extensionWords = Be16(data + header + 2);
        payloadStart = header + 4 + 4 * extensionWords;
        if (payloadStart > size)
            return false;
    }
    size_t pad = 0;
    if (b0 & 0x20) {
        pad = data[size - 1];
        // The padding count includes itself, so a zero count is malformed.
        if (pad == 0 || payloadStart + pad > size)
            return false;
    }

    version = b0 >> 6;
    csrcCount = cc;
    extension = (b0 >> 4) & 1;
    marker = b1 >> 7;
    payloadType = b1 & 0x7f;
    sequenceNumber = Be16(data + 2);
    timestamp = Be32(data + 4);
    ssrc = Be32(data + 8);
    // Covers the fixed header and the CSRC list only; a header extension is not counted.
    headerLength = static_cast<int32_t>(header);
    padding = static_cast<uint8_t>(pad);
    if (extension) {
        extensionProfile = Be16(data + header);
        extensionLength = static_cast<uint16_t>(extensionWords * 4);
        extensionData = data + header + 4;
        if (extensionWords >= 2) {
            // NTP seconds since 1900 turned into seconds since 1970.
            extensionSeconds = Be32(extensionData) + 2085978496u;
            // The second word is a binary fraction of a second, so 0x80000000 gives 500. The
            // product needs 64 bits before the shift.
            extensionMilliseconds =
                static_cast<uint32_t>((static_cast<uint64_t>(Be32(extensionData + 4)) * 1000u) >> 32);
        }
    }
    // Points into the caller's buffer, as raw and extensionData do, so those bytes must outlive
    // this object's use.
    payload = data + payloadStart;
    // Cannot go negative, because the checks above kept payloadStart plus pad within size; zero is
    // possible.
    payloadLength = static_cast<int32_t>(size - payloadStart - pad);
    return true;
}

std::vector<uint8_t> BuildRtpPacket(const RtpBuildParams &p)
{
    std::vector<uint8_t> out;
    out.reserve(4 + 12 + p.payloadLength);
    if (p.interleaved) {
        out.push_back('$');
        out.push_back(p.channel);
        // The interleaved length leaves out its own four-byte prefix: 160 payload bytes are
        // announced as 172.
        PutBe16(out, static_cast<uint16_t>(p.payloadLength + 12));
    }
    // 0x80 is version 2 with no padding and a CSRC count of zero.
    out.push_back(static_cast<uint8_t>(0x80 | (p.extension ? 0x10 : 0)));
    out.push_back(static_cast<uint8_t>((p.marker ? 0x80 : 0) | (p.payloadType & 0x7f)));
    PutBe16(out, p.sequenceNumber);
    PutBe32(out, p.timestamp);
    PutBe32(out, p.ssrc);
    if (p.payload && p.payloadLength)
        out.insert(out.end(), p.payload, p.payload + p.payloadLength);
    return out;
}
