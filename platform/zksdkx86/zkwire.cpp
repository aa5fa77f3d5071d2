/*
 * Turns key/value pairs plus a binary block into length-prefixed frames and cuts such frames back
 * out of a byte stream that arrives in arbitrary pieces. Received bytes go in through Feed, and
 * Next is then called until it stops returning HaveFrame, since one read may hold several frames.
 * A malformed frame ends the reader for good, because no later frame boundary can be trusted. The
 * remaining functions keep no state: they size request blocks, check replies, pick a socket kind
 * and parse numbers.
 */
#include "zkwire.h"

#include <cstring>

namespace zkwire {

namespace {

constexpr std::size_t kMaxBlock = 4u << 20;

std::uint32_t U32(const unsigned char *p)
{
    // Each byte is widened before its shift; left as int, a top byte of 128 or more shifted by 24
    // would not fit the signed type.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t U16(const unsigned char *p) { return std::uint16_t(p[0] | p[1] << 8); }

void Put32(std::vector<unsigned char> &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((unsigned char)(v >> (8 * i)));
}

void Put16(std::vector<unsigned char> &out, std::uint16_t v)
{
    out.push_back((unsigned char)v);
    out.push_back((unsigned char)(v >> 8));
}

void PutText(std::vector<unsigned char> &out, const std::string &text)
{
    // The cut counts bytes, so it can split a multi-byte character.
    const std::size_t n = text.size() < kZkMaxText ? text.size() : kZkMaxText;
    Put16(out, std::uint16_t(n));
    out.insert(out.end(), text.begin(), text.begin() + std::ptrdiff_t(n));
}

// Base size plus per-item size times a count read from the block.
std::size_t Counted(std::size_t base, std::size_t each, std::uint64_t n)
{
    // The sum is done in 64 bits, so a huge 32-bit count cannot wrap to a small size; it exceeds
    // the limit and gives 0. For command 7 with a count of 2 the result is 32 + 368 * 2 = 768.
    const std::uint64_t size = base + each * n;
    return size > kMaxBlock ? 0 : std::size_t(size);
}

} // namespace

const std::string *Frame::Find(const std::string &key) const
{
    for (const auto &p : pairs)
        if (p.first == key)
            return &p.second;
    return nullptr;
}

std::vector<unsigned char> Encode(const Pairs &pairs, const unsigned char *block, std::size_t blockSize)
{
    std::vector<unsigned char> out;
    out.reserve(16 + blockSize);
    // Holds the place of the frame length, which is known only once everything else is written.
    Put32(out, 0);
    const std::size_t n = pairs.size() < kZkMaxPairs ? pairs.size() : kZkMaxPairs;
    Put16(out, std::uint16_t(n));
    for (std::size_t i = 0; i < n; ++i) {
        PutText(out, pairs[i].first);
        PutText(out, pairs[i].second);
    }
    Put32(out, std::uint32_t(blockSize));
    if (blockSize)
        out.insert(out.end(), block, block + blockSize);
    // The length excludes its own 4 bytes: a frame without pairs or block is 10 bytes long and
    // carries 6, the least that Next accepts.
    const std::uint32_t rest = std::uint32_t(out.size() - 4);
    for (int i = 0; i < 4; ++i)
        out[std::size_t(i)] = (unsigned char)(rest >> (8 * i));
    return out;
}

void FrameReader::Feed(const unsigned char *data, std::size_t size)
{
    if (m_broken || size == 0)
        return;
    // Consumed bytes are dropped lazily: at once when nothing is left unread, otherwise only after
    // more than 64 KiB, so that small frames don't each move the buffer.
    if (m_start > 0 && m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start > (64u << 10)) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(m_start));
        m_start = 0;
    }
    m_buffer.insert(m_buffer.end(), data, data + size);
}

FrameReader::Status FrameReader::Fail(const char *why)
{
    m_broken = true;
    m_error = why;
    m_buffer.clear();
    m_start = 0;
    return Broken;
}

FrameReader::Status FrameReader::Next(Frame *out)
{
    if (m_broken)
        return Broken;
    const std::size_t have = m_buffer.size() - m_start;
    if (have < 4)
        return NeedMore;
    const unsigned char *p = m_buffer.data() + m_start;
    const std::uint32_t length = U32(p);
    // Both limits are tested before waiting for the body, so a bad length fails at once instead of
    // making the buffer grow.
    if (length > kZkMaxFrame)
        return Fail("frame too long");
    if (length < 6)
        return Fail("frame too short");
    // Nothing has been consumed yet, so the next call starts again at the same length field.
    if (have - 4 < length)
        return NeedMore;
    const unsigned char *q = p + 4;
    const unsigned char *end = q + length;
    Frame f;
    const unsigned count = U16(q);
    q += 2;
    if (count > kZkMaxPairs)
        return Fail("too many pairs");
    for (unsigned i = 0; i < count; ++i) {
        std::string texts[2];
        for (std::string &t : texts) {
            if (end - q < 2)
                return Fail("pair cut short");
            const unsigned n = U16(q);
            q += 2;
            if (n > kZkMaxText)
                return Fail("text too long");
            if (std::size_t(end - q) < n)
                return Fail("pair cut short");
            t.assign(reinterpret_cast<const char *>(q), n);
            // Records hand texts on as C strings, where an embedded NUL would silently shorten the
            // value.
            if (t.find('\0') != std::string::npos)
                return Fail("text holds a NUL");
            q += n;
        }
        f.pairs.emplace_back(std::move(texts[0]), std::move(texts[1]));
    }
    if (end - q < 4)
        return Fail("block length missing");
    const std::uint32_t blockSize = U32(q);
    q += 4;
    if (std::size_t(end - q) != blockSize)
        return Fail("block length does not match the frame");
    f.block.assign(q, end);
    // The position moves only after the whole frame has parsed, and *out is written only then, so
    // a failed call leaves the caller's frame unchanged.
    m_start += 4 + length;
    *out = std::move(f);
    return HaveFrame;
}

// Duplicate keys all get a slot, and a lookup finds the first; pairs with an empty key are skipped
// by Add.
RecordHolder::RecordHolder(const Pairs &pairs)
    : record(pairs.empty() ? 1 : int(pairs.size()), kZkMaxText + 1)
{
    for (const auto &p : pairs)
        record.Add(p.first.c_str(), p.second.c_str());
}

// The block must be readable up to the count field of its command, for example 204 bytes for
// 16385, because the count is read before any size is known.
std::size_t RequestBlockSize(std::uint32_t command, const unsigned char *b)
{
    if (!b)
        return 0;
    switch (command) {
    case 1: return 96;
    case 2: case 3: case 5: return 32;
    case 7: return Counted(32, 368, U16(b + 2));
    case 9: return Counted(48, 4, U32(b + 12));
    case 4096: return U32(b + 8) == 8 ? Counted(56, 96, U32(b + 52)) : 56;
    // With 8000 at offset 8, the count at offset 28 is a byte length and must be at least 4; a
    // count of 100 gives 164.
    case 4352: return U32(b + 8) == 8000 ? (U32(b + 28) < 4 ? 0 : Counted(64, 1, U32(b + 28))) : 64;
    case 8192: return 60;
    case 8448: return Counted(164, 4, U32(b + 160));
    case 8449: return Counted(176, 4, U32(b + 172));
    case 8450: case 8960: return Counted(60, 1080, U32(b + 56));
    case 8704: return 452;
    case 12288: return Counted(36, 4, U32(b + 32));
    case 16384: return Counted(64, 96, U32(b + 60));
    case 16385: return Counted(204, 96, U32(b + 200));
    case 20480: return Counted(12, 4, U32(b + 8));
    case 20482: return 64;
    case 24576: return 88;
    case 28672: return 20;
    case 36864: return 40;
    case 196608: return 1076;
    default: return 0;
    }
}

bool IsWholeReply(const std::vector<unsigned char> &block)
{
    // The size test comes first so that offset 4 can be read. The 64-bit sum matters: in 32 bits a
    // length of 0xFFFFFFFF plus 36 would wrap to 35.
    return block.size() >= 36 && std::uint64_t(U32(block.data() + 4)) + 36 == block.size();
}

// Ranges go by the command's high digits: 12288 (0x3000) still belongs to search, while 24576
// (0x6000) and 196608 fall through to the command socket.
int SocketForCommand(std::uint32_t command)
{
    if (command == 1)
        return ZK_SOCKET_LOGIN;
    if (command >= 0x1000 && command < 0x2000)
        return ZK_SOCKET_LIVE;
    if (command >= 0x2000 && command < 0x4000)
        return ZK_SOCKET_SEARCH;
    if (command >= 0x4000 && command < 0x5000)
        return ZK_SOCKET_EXPORT;
    if (command >= 0x5000 && command < 0x6000)
        return ZK_SOCKET_EVENT;
    return ZK_SOCKET_CMD;
}

// Values past 32 bits wrap, so "4294967296" gives 0; "12ab" gives 12 and "-5" gives 0.
std::uint32_t ParseUnsigned(const char *text)
{
    std::uint32_t v = 0;
    if (!text)
        return 0;
    for (const char *p = text; *p >= '0' && *p <= '9'; ++p)
        v = v * 10 + std::uint32_t(*p - '0');
    return v;
}

} // namespace zkwire
