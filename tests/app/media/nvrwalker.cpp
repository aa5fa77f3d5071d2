/*
 * Loads the whole export into memory and turns it into a Walk by reading little-endian fields
 * strictly in order. One reader takes the header, which supplies the channel counts, blob sizes
 * and absolute file positions that steer everything after it. A second reader then runs from the
 * channel names to the end of the file without being repositioned, so a field read with the wrong
 * width shifts all that follows. The record area and the segment list must each end exactly where
 * the header says. On a mismatch the walk stops with an entry in errors, keeping what was gathered
 * so far.
 */
#include "nvrwalker.h"

#include <QFile>
#include <QtEndian>

namespace nvrwalk {

namespace {

// Bounds-checked cursor. A read that does not fit returns zero or empty, leaves the position alone
// and clears m_ok for good. Later, smaller reads can still succeed, so callers must check Ok()
// before relying on a group of fields.
class Reader {
public:
    Reader(const QByteArray &bytes, std::uint64_t at) : m_bytes(bytes), m_at(at) {}
    bool Has(std::uint64_t n) const { return m_at + n <= std::uint64_t(m_bytes.size()); }
    std::uint32_t U32()
    {
        if (!Has(4)) { m_ok = false; return 0; }
        const auto v = qFromLittleEndian<quint32>(m_bytes.constData() + m_at);
        m_at += 4;
        return v;
    }
    std::uint64_t U64()
    {
        if (!Has(8)) { m_ok = false; return 0; }
        const auto v = qFromLittleEndian<quint64>(m_bytes.constData() + m_at);
        m_at += 8;
        return v;
    }
    QByteArray Bytes(std::uint64_t n)
    {
        if (!Has(n)) { m_ok = false; return {}; }
        const QByteArray b = m_bytes.mid(int(m_at), int(n));
        m_at += n;
        return b;
    }
    void Skip(std::uint64_t n) { Has(n) ? void(m_at += n) : void(m_ok = false); }
    std::uint64_t At() const { return m_at; }
    bool Ok() const { return m_ok; }

private:
    // Held by reference, so the byte array must outlive the reader.
    const QByteArray &m_bytes;
    std::uint64_t m_at;
    bool m_ok = true;
};

// Calls read once per element, in file order; count comes from the header, not from the table
// itself.
template <class T, class F>
std::vector<T> Table(std::uint32_t count, F read)
{
    std::vector<T> v;
    for (std::uint32_t i = 0; i < count; ++i)
        v.push_back(T(read()));
    return v;
}

// Shared by the data area and the segment list, which use the same record layout. With 1 to 32
// channels of each kind a record takes 108 + 40n + 20m bytes, so one video and one audio channel
// give 168.
bool ReadSegment(Reader &r, std::uint32_t n, std::uint32_t m, Segment &s, const QByteArray &file)
{
    s.position = r.At();
    if (r.U32() != 4)
        return false;
    s.number = r.U32();
    r.U32();
    s.bytes = r.U64();
    s.descBlock = r.U64();
    s.previous = r.U64();
    s.self = r.U64();
    s.endPosition = r.U64();
    s.startDate = r.U32();
    s.startTime = r.U32();
    s.lastDate = r.U32();
    s.lastTime = r.U32();
    s.firstFrame = Table<std::uint64_t>(n, [&] { return r.U64(); });
    s.firstKey = Table<std::uint64_t>(n, [&] { return r.U64(); });
    s.firstKeySize = Table<std::uint32_t>(n, [&] { return r.U32(); });
    s.videoCount = Table<std::uint32_t>(n, [&] { return r.U32(); });
    s.audioCount = Table<std::uint32_t>(m, [&] { return r.U32(); });
    r.U32();
    s.videoBytes = Table<std::uint64_t>(n, [&] { return r.U64(); });
    s.audioBytes = Table<std::uint64_t>(m, [&] { return r.U64(); });
    r.U64();
    s.videoRunning = Table<std::uint64_t>(n, [&] { return r.U64(); });
    s.audioRunning = Table<std::uint64_t>(m, [&] { return r.U64(); });
    r.U64();
    s.hasVideo = r.U32();
    // The channel flags take one 32-bit word per 32 channels and only the first is kept. For n =
    // 32 nothing is skipped; for n = 33 one further word, 4 bytes, is.
    r.Skip(((n - 1) / 32) * 4);
    s.hasAudio = r.U32();
    r.Skip(((m - 1) / 32) * 4);
    r.U64();
    r.U32();
    // The length is measured from the reader's movement, so it follows the channel counts.
    s.raw = file.mid(int(s.position), int(r.At() - s.position));
    return r.Ok();
}

} // namespace

Walk WalkFile(const QString &path, std::uint64_t viewerSize)
{
    Walk w;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        w.errors << "cannot open " + path;
        return w;
    }
    const QByteArray file = f.readAll();
    w.fileSize = std::uint64_t(file.size());

    Reader h(file, viewerSize);
    Header &hd = w.header;
    for (std::uint32_t &word : hd.words)
        word = h.U32();
    // Brings the reader to offset 1048 of the header: 12 bytes of words plus 1036 skipped. Six
    // more words then put word1072 at offset 1072.
    h.Skip(4 * 256 + 8 + 4);
    const std::uint32_t videoMul = h.U32();
    const std::uint32_t audioMul = h.U32();
    // Each channel count is stored as two factors. Both multipliers come first in the file, so
    // they are read before either product is formed.
    hd.videoChannels = videoMul * h.U32();
    hd.audioChannels = audioMul * h.U32();
    hd.videoBlob = h.U32();
    hd.audioBlob = h.U32();
    hd.word1072 = h.U32();
    h.Skip(8);
    hd.firstDate = h.U32();
    hd.firstTime = h.U32();
    hd.endPosition = h.U64();
    hd.latestDate = h.U32();
    hd.latestTime = h.U32();
    hd.segmentList = h.U64();
    hd.segmentCount = h.U32();
    const QByteArray password = h.Bytes(128);
    hd.password = password.left(password.indexOf('\0'));
    if (!h.Ok() || hd.videoChannels == 0 || hd.videoChannels > 128) {
        w.errors << "bad header";
        return w;
    }
    const std::uint32_t n = hd.videoChannels, m = hd.audioChannels;

    // Names start 4096 bytes after the viewer part, wherever the header fields ended.
    Reader r(file, viewerSize + 4096);
    for (std::uint32_t i = 0; i < n; ++i) {
        const QByteArray name = r.Bytes(256);
        // A name that fills all 256 bytes has no terminator and is taken whole.
        w.names << QString::fromUtf8(name.left(name.indexOf('\0') < 0 ? 256 : name.indexOf('\0')));
    }
    while (r.Ok() && r.At() < hd.segmentList) {
        const std::uint64_t at = r.At();
        // The kind is peeked with a separate reader because each branch consumes the record from
        // its first word, and ReadSegment checks that word again.
        Reader peek(file, at);
        const std::uint32_t kind = peek.U32();
        if (kind == 3) {
            DescBlock b;
            b.position = at;
            r.U32();
            b.first = r.U64();
            b.self = r.U64();
            b.next = r.U64();
            for (std::uint32_t i = 0; i < n; ++i) {
                VideoDesc d{};
                d.codec = r.U32();
                r.U32();
                d.channel = r.U32();
                d.width = r.U32();
                d.height = r.U32();
                r.Skip(20 + hd.videoBlob);
                b.video.push_back(d);
            }
            for (std::uint32_t i = 0; i < m; ++i) {
                AudioDesc d{};
                d.codec = r.U32();
                r.U32();
                d.channel = r.U32();
                d.sampleRate = r.U32();
                d.bitRate = r.U32();
                r.Skip(4 + hd.audioBlob);
                b.audio.push_back(d);
            }
            w.descBlocks.push_back(b);
        } else if (kind == 4) {
            Segment s;
            // The kind is already known to be 4, so this fails only when the file runs out. The
            // check after the loop then reports it.
            if (!ReadSegment(r, n, m, s, file))
                break;
            w.segments.push_back(s);
        } else if (kind == 5) {
            Frame fr;
            fr.position = at;
            r.U32();
            r.U32();
            fr.channel = r.U32();
            fr.length = r.U32();
            r.U32();
            fr.media = r.U32();
            fr.key = r.U32();
            fr.date = r.U32();
            fr.time = r.U32();
            fr.segment = r.U64();
            fr.latestKey = r.U64();
            fr.next = r.U64();
            // The payload follows 60 bytes of fixed fields. If length exceeds the file, the frame
            // is still stored with an empty payload, and the failed reader ends the loop.
            fr.payload = r.Bytes(fr.length);
            w.frames.push_back(fr);
        } else {
            w.errors << QStringLiteral("unknown record kind %1 at %2").arg(kind).arg(at);
            return w;
        }
    }
    // A last record reaching past the segment list also ends the loop, so the position must match
    // exactly.
    if (!r.Ok() || r.At() != hd.segmentList) {
        w.errors << QStringLiteral("data area ends at %1, segment list at %2").arg(r.At()).arg(hd.segmentList);
        return w;
    }
    while (r.Ok() && r.At() < hd.endPosition) {
        Segment s;
        if (!ReadSegment(r, n, m, s, file)) {
            w.errors << "bad segment list entry";
            return w;
        }
        w.segmentList.push_back(s);
    }
    if (r.At() != hd.endPosition) {
        w.errors << "segment list overruns its end";
        return w;
    }
    // Entries are 36 bytes. With 10 bytes left, the position is read but the digest fails, so the
    // entry is dropped and reported below.
    while (r.Ok() && r.At() < w.fileSize) {
        Hash e;
        e.position = r.U32();
        e.digest = r.Bytes(32);
        if (r.Ok())
            w.hashes.push_back(e);
    }
    if (!r.Ok())
        w.errors << "a partial hash entry at the end";
    return w;
}

} // namespace nvrwalk
