// JPEG over RTP (RFC 2435): types 0-1 and 64-65 (4:2:2 and 4:2:0 baseline,
// with and without restart markers), Q 1-99 tables computed as in Appendix
// A, Q 128-255 tables in band. Not supported: types 2-63 and 66-127 (read as
// their base type's sampling), restart-marker fragment reordering, tables
// sent once and reused for a later Q of 128-254 (recomputed instead).
#include "rtp_jpeg.h"

#include "rtp_depacketizer.h"
#include "sdp.h"

#include <algorithm>
#include <cstring>

namespace {

// Maps a position in zigzag order to its index in natural order: position 2 holds 8, the first
// coefficient of the second row.
const uint8_t kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// ITU-T T.81 Annex K.1, natural order.
const uint8_t kLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const uint8_t kChrominance[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// ITU-T T.81 Annex K.3.
const uint8_t kLumDcBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
// Entry i counts the codes that are i + 1 bits long, so the entries must add up to the count
// passed to Huffman: here 3 + 9 = 12.
const uint8_t kChmDcBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t kLumAcBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const uint8_t kLumAcValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
    0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
    0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
    0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
    0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
    0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
    0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
    0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const uint8_t kChmAcBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t kChmAcValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
    0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
    0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
    0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
    0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
    0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
    0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
    0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
    0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Offsets into the header (the SOS moves 6 bytes back without DRI).
constexpr int kLumTableAt = 25;
// The offsets follow from the segments WriteTemplate emits: the first table ends at 25 + 64 = 89,
// and 5 bytes of marker, length and id lead to 94. Changing a segment's size there moves the
// offsets behind it.
constexpr int kChmTableAt = 94;
constexpr int kHeightAt = 163;
constexpr int kWidthAt = 165;
constexpr int kSamplingAt = 169;
constexpr int kRestartAt = 613;

// ReadHeaders reports these so that BuildHeader can patch single header fields. kRestartToggled
// means the interval went to or from 0, which adds or removes the DRI segment and so needs a fresh
// template; a change from 8 to 16 does not.
enum ChangeFlags { kTypeChanged = 1, kQChanged = 2, kWidthChanged = 4, kHeightChanged = 8,
                   kRestartChanged = 16, kRestartToggled = 32, kAllChanged = 127 };

// Writes JPEG segments, big-endian, at a moving position. The caller's buffer must hold the whole
// header: 629 bytes with the DRI segment, 623 without.
class HeaderWriter
{
public:
    explicit HeaderWriter(uint8_t *out) : m_out(out) {}
    void Bytes(const uint8_t *data, size_t n) { std::memcpy(m_out + m_at, data, n); m_at += n; }
    void Byte(uint8_t b) { m_out[m_at++] = b; }
    void Be16(int v) { Byte(static_cast<uint8_t>(v >> 8)); Byte(static_cast<uint8_t>(v)); }
    void Marker(uint8_t m) { Byte(0xFF); Byte(m); }
    void Huffman(int classId, const uint8_t *bits, const uint8_t *values, int count)
    {
        Marker(0xC4);
        // The length counts itself, the class byte, the 16 counts and the values, but not the
        // marker: 31 for 12 values, 181 for 162.
        Be16(2 + 1 + 16 + count);
        Byte(static_cast<uint8_t>(classId));
        Bytes(bits, 16);
        Bytes(values, static_cast<size_t>(count));
    }
    size_t at() const { return m_at; }

private:
    uint8_t *m_out;
    size_t m_at = 0;
};

// The fixed header for 320x240 4:2:0, with or without the DRI segment.
void WriteTemplate(uint8_t *out, bool restart)
{
    static const uint8_t jfif[14] = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    HeaderWriter w(out);
    w.Marker(0xD8);
    w.Marker(0xE0);
    w.Be16(16);
    w.Bytes(jfif, sizeof jfif);
    for (int table = 0; table < 2; ++table) {
        w.Marker(0xDB);
        // 2 length bytes, 1 table id and 64 entries. The zeros hold the place of the tables that
        // BuildHeader copies in.
        w.Be16(67);
        w.Byte(static_cast<uint8_t>(table));
        for (int i = 0; i < 64; ++i)
            w.Byte(0);
    }
    w.Marker(0xC0);
    w.Be16(17);
    w.Byte(8);
    w.Be16(240);
    w.Be16(320);
    w.Byte(3);
    // Three bytes per component: id, sampling factors, quantization table. 0x22 gives luminance
    // two samples each way for one of chrominance; that byte is the one at kSamplingAt.
    const uint8_t components[9] = {1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
    w.Bytes(components, sizeof components);
    w.Huffman(0x00, kLumDcBits, kDcValues, 12);
    w.Huffman(0x10, kLumAcBits, kLumAcValues, 162);
    w.Huffman(0x01, kChmDcBits, kDcValues, 12);
    w.Huffman(0x11, kChmAcBits, kChmAcValues, 162);
    if (restart) {
        w.Marker(0xDD);
        w.Be16(4);
        w.Be16(0);
    }
    // Starts with its own length, 12. After the component count of 3 come pairs of component id
    // and Huffman tables: 0x11 selects DC table 1 and AC table 1.
    const uint8_t sos[12] = {0, 12, 3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0};
    w.Marker(0xDA);
    w.Bytes(sos, sizeof sos);
}

// RTP/JPEG gives sizes in units of 8 pixels: 40 means 320 and 255 means 2040. A 0 is read as 256
// units.
int Side(uint8_t b)
{
    return b == 0 ? 2048 : b * 8;
}

} // namespace

CDecodeMjpeg::CDecodeMjpeg() = default;

void CDecodeMjpeg::MakeTables(int q, uint8_t *luminance, uint8_t *chrominance)
{
    // The scale is a percentage: q 25 gives 5000 / 25 = 200 and doubles the base tables, q 75
    // gives 200 - 150 = 50 and halves them. The clamp prevents a division by zero for q 0, and
    // makes q 128 and above count as 99, where the scale would otherwise turn negative.
    const int factor = std::clamp(q, 1, 99);
    const int scale = q < 50 ? 5000 / factor : 200 - factor * 2;
    for (int i = 0; i < 64; ++i) {
        // Entries come out in the zigzag order a DQT segment uses. At q 75 the first luminance
        // entry is (16 * 50 + 50) / 100 = 8, the added 50 rounding to nearest. The clamp below
        // keeps an entry from becoming 0 or outgrowing one byte.
        const int lq = (kLuminance[kZigzag[i]] * scale + 50) / 100;
        const int cq = (kChrominance[kZigzag[i]] * scale + 50) / 100;
        luminance[i] = static_cast<uint8_t>(std::clamp(lq, 1, 255));
        chrominance[i] = static_cast<uint8_t>(std::clamp(cq, 1, 255));
    }
}

// Returns the change flags, or -1 when the announced headers or tables do
// not fit in the fragment.
int CDecodeMjpeg::ReadHeaders(const uint8_t *p, size_t length)
{
    // The length checks all come before the first member is changed, so a -1 leaves the state of
    // the previous picture as it was.
    if (length < 8)
        return -1;
    const uint8_t type = p[4];
    const uint8_t q = p[5];
    const int width = Side(p[6]);
    const int height = Side(p[7]);
    int offset = 8;
    int restart = 0;
    if (type >= 64) {
        if (length < 12)
            return -1;
        offset = 12;
        restart = (p[8] << 8) | p[9];
    }
    int tableBytes = 0;
    size_t tableStart = 0;
    uint8_t mode = 0;
    if (q >= 128) {
        if (length < static_cast<size_t>(offset) + 4)
            return -1;
        // The last two bytes of the table header are the length. Length 0 with q 255 is taken as
        // 128 table bytes; with q 128 to 254 no tables are read and BuildHeader computes them.
        const int tableLength = (p[offset + 2] << 8) | p[offset + 3];
        if (tableLength == 64) {
            mode = 1;
            tableBytes = 64;
        } else if (tableLength != 0 || q == 255) {
            mode = 2;
            tableBytes = 128;
        }
        // The tables must lie inside the packet; the scan data start behind
        // the announced table length.
        tableStart = static_cast<size_t>(offset) + 4;
        const size_t announced = tableLength ? static_cast<size_t>(tableLength) : 0;
        if (length < tableStart + std::max(announced, static_cast<size_t>(tableBytes)))
            return -1;
        // For type 1, q 255 and a length of 128, the tables start at 12 and the scan data at 8 + 4
        // + 128 = 140; a fragment shorter than that was refused above.
        offset += 4 + static_cast<int>(announced ? announced : static_cast<size_t>(tableBytes));
    }

    int flags = m_builtOnce ? 0 : kAllChanged;
    if (type != m_lastType) {
        m_lastType = type;
        flags |= kTypeChanged;
    }
    if (q != m_lastQ || m_lastQ == 255) {
        m_lastQ = q;
        flags |= kQChanged;
    }
    if (width != m_width) {
        m_width = width;
        flags |= kWidthChanged;
    }
    if (height != m_height) {
        m_height = height;
        flags |= kHeightChanged;
    }
    if (restart != m_restartInterval) {
        flags |= kRestartChanged;
        if (!(restart && m_restartInterval))
            flags |= kRestartToggled;
        m_restartInterval = restart;
    }
    m_tableMode = mode;
    if (mode)
        std::memcpy(m_tables, p + tableStart, static_cast<size_t>(tableBytes));
    m_payloadOffset = offset;
    return flags;
}

// The result points into m_header, which the next call may rewrite, so HandleJpeg copies it into
// m_frame at once. nullptr means ReadHeaders refused the fragment.
const uint8_t *CDecodeMjpeg::BuildHeader(const uint8_t *fragment, size_t length)
{
    int flags = ReadHeaders(fragment, length);
    if (flags < 0)
        return nullptr;
    const bool restartTemplate = m_lastType >= 64;
    if (!m_builtOnce || (flags & kRestartToggled)) {
        // A fresh template holds the default size and sampling: rewrite all.
        WriteTemplate(m_header, restartTemplate && m_restartInterval);
        flags = kAllChanged;
    }
    // Without a DRI segment, offset 613 lies inside the SOS segment, so the interval is written
    // only when the template has one.
    if (restartTemplate && m_restartInterval && (flags & kRestartChanged)) {
        m_header[kRestartAt] = static_cast<uint8_t>(m_restartInterval >> 8);
        m_header[kRestartAt + 1] = static_cast<uint8_t>(m_restartInterval);
    }
    if (flags & kHeightChanged) {
        m_header[kHeightAt] = static_cast<uint8_t>(m_height >> 8);
        m_header[kHeightAt + 1] = static_cast<uint8_t>(m_height);
    }
    if (flags & kWidthChanged) {
        m_header[kWidthAt] = static_cast<uint8_t>(m_width >> 8);
        m_header[kWidthAt + 1] = static_cast<uint8_t>(m_width);
    }
    if (m_tableMode != 2)
        MakeTables(m_lastQ, m_tables, m_tables + 64);
    // Copied on every call whatever the flags say, because tables sent in band can change while q
    // stays the same.
    std::memcpy(m_header + kLumTableAt, m_tables, 64);
    std::memcpy(m_header + kChmTableAt, m_tables + 64, 64);
    // An odd type is 4:2:0 (0x22), an even one 4:2:2 (0x21: two luminance samples across, one
    // down).
    if (flags & kTypeChanged)
        m_header[kSamplingAt] = (m_lastType & 1) ? 0x22 : 0x21;
    m_builtOnce = true;
    return m_header;
}

int RtpDepacketizer::HandleJpeg(CSdpMedia *media)
{
    SequenceCheck();
    m_video.codec = kRtpVideoJpeg;
    const uint8_t *pl = m_packet.payload;
    const size_t n = static_cast<size_t>(m_packet.payloadLength);
    if (n < 8)
        return -1;
    // Later fragments repeat the main and restart headers but carry no tables, so their data start
    // at 8 or 12. For a first fragment, PayloadOffset() replaces this value.
    size_t scanOffset = pl[4] < 64 ? 8 : 12;
    const bool first = pl[1] == 0 && pl[2] == 0 && pl[3] == 0;
    if (first) {
        if (!m_jpeg)
            m_jpeg = std::make_unique<CDecodeMjpeg>();
        const uint8_t *header = m_jpeg->BuildHeader(pl, n);
        if (!header) {
            // Closing the frame makes the picture's remaining fragments stop at the m_frameOpen
            // test below instead of joining older data.
            m_frameOpen = false;
            return -1;
        }
        if (m_jpeg->width() != m_video.width || m_jpeg->height() != m_video.height) {
            PictureSize size;
            size.width = m_jpeg->width();
            size.height = m_jpeg->height();
            UpdateSize(media, size);
        }
        m_frame.assign(header, header + m_jpeg->HeaderLength());
        m_frameOpen = true;
        scanOffset = static_cast<size_t>(m_jpeg->PayloadOffset());
        m_waiting = false;
    }
    if (!m_frameOpen) {
        // A picture whose first fragment was lost.
        if (m_packet.marker)
            ++m_droppedFrames;
        return 0;
    }
    if (scanOffset < n)
        Append(pl + scanOffset, n - scanOffset);
    if (!m_packet.marker)
        return 0;
    // The first fragment cleared m_waiting; if it has been set again since, the picture is closed
    // without delivery.
    if (!m_waiting) {
        // The template opens the image with SOI but holds no end marker, so EOI is added behind
        // the last scan data.
        static const uint8_t eoi[2] = {0xFF, 0xD9};
        Append(eoi, 2);
        m_video.frameKind = kRtpKindKey;
        StampFrameTime();
        if (!m_waiting)
            Deliver(m_frame.data(), m_frame.size(), true);
    }
    CloseFrame();
    return 0;
}
