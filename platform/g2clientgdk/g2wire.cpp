/*
 * Turns the SDK's messages into payload bytes and back, and cuts a TCP byte stream into messages.
 * Outgoing data passes through an Encode function, which fills a Writer, and then through Framed,
 * which adds the length and type. Incoming bytes go to FrameReader::Feed, come out of Next as a
 * type and a payload, and go to the matching Decode function, which walks the payload with a
 * Reader. Encoder and decoder of a pair must agree on field order and limits, since the payload
 * carries no field tags. Apart from the FrameReader's buffer, no state outlives a call.
 */
#include "g2wire.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <algorithm>
#include <cstring>

namespace g2wire {
namespace {

// Appends fields to a growing byte buffer, low byte first whatever the host's order: U16(0x1234)
// gives 34 12. Take moves the buffer out, so a Writer serves for one message.
class Writer {
public:
    void U8(std::uint8_t v) { m_b.push_back(v); }
    void U16(std::uint16_t v)
    {
        U8(std::uint8_t(v));
        U8(std::uint8_t(v >> 8));
    }
    void U32(std::uint32_t v)
    {
        U16(std::uint16_t(v));
        U16(std::uint16_t(v >> 16));
    }
    void Raw(const void *data, std::size_t n)
    {
        const auto *p = static_cast<const std::uint8_t *>(data);
        m_b.insert(m_b.end(), p, p + n);
    }
    void Text(const std::uint16_t *units, std::size_t n)
    {
        U16(std::uint16_t(n));
        for (std::size_t i = 0; i < n; ++i)
            U16(units[i]);
    }
    void Text(const std::u16string &s) { Text(reinterpret_cast<const std::uint16_t *>(s.data()), s.size()); }
    // The struct's eight bytes are sent as they lie in memory, so the layout of g2_time is part of
    // the protocol; a changed or added member changes every message that holds a time.
    void Time(const g2_time &t) { Raw(&t, sizeof t); }
    Bytes Take() { return std::move(m_b); }

private:
    Bytes m_b;
};

// Reads fields in order from a payload it does not own, which must outlive it. Failure sticks:
// after one read past the end, later reads give 0 and consume nothing. Decoders can therefore read
// a run of fields unchecked and ask Ok or Done once at the end, but must check before using a
// value as a count or a choice.
class Reader {
public:
    explicit Reader(const Bytes &p) : m_p(p.data()), m_n(p.size()) {}
    // m_pos never passes m_n, so the subtraction cannot wrap; comparing m_pos + n with m_n could
    // overflow for a huge n.
    bool Has(std::size_t n) const { return m_ok && m_n - m_pos >= n; }
    std::uint8_t U8()
    {
        if (!Has(1))
            return Fail();
        return m_p[m_pos++];
    }
    std::uint16_t U16()
    {
        if (!Has(2))
            return Fail();
        const std::uint16_t v = std::uint16_t(m_p[m_pos] | (m_p[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    std::uint32_t U32()
    {
        // Two statements fix the order of the reads; within one expression the compiler could take
        // the high half first.
        const std::uint32_t lo = U16();
        const std::uint32_t hi = U16();
        return lo | (hi << 16);
    }
    bool Raw(void *out, std::size_t n)
    {
        if (!Has(n))
            return Fail();
        std::memcpy(out, m_p + m_pos, n);
        m_pos += n;
        return true;
    }
    // A text into a field of capacity units, leaving room for the
    // terminating zero; its length in units through length.
    bool Text(std::uint16_t *field, std::size_t capacity, std::uint16_t *length)
    {
        const std::uint16_t n = U16();
        // The count must be below capacity, so a field of 32 units takes at most 31 and the zero.
        // The bytes are checked before the first unit is stored, so a refused text leaves field
        // and length as they were.
        if (!m_ok || n >= capacity || !Has(std::size_t(n) * 2))
            return Fail();
        for (std::uint16_t i = 0; i < n; ++i)
            field[i] = U16();
        field[n] = 0;
        if (length)
            *length = n;
        return m_ok;
    }
    bool Text(std::u16string *out, std::size_t limit)
    {
        const std::uint16_t n = U16();
        // No terminator is needed here, so a text of exactly limit units is accepted. The check
        // comes before resize, so a false count allocates nothing.
        if (!m_ok || n > limit || !Has(std::size_t(n) * 2))
            return Fail();
        out->resize(n);
        for (std::uint16_t i = 0; i < n; ++i)
            (*out)[i] = char16_t(U16());
        return m_ok;
    }
    bool Time(g2_time *t) { return Raw(t, sizeof *t); }
    const std::uint8_t *Here() const { return m_p + m_pos; }
    std::size_t Left() const { return m_ok ? m_n - m_pos : 0; }
    void Skip(std::size_t n) { m_pos += std::min(n, Left()); }
    // True only if nothing failed and no byte is left over, so decoders ending with it also refuse
    // payloads that are too long.
    bool Done() const { return m_ok && m_pos == m_n; }
    bool Ok() const { return m_ok; }

private:
    // The 0 returned serves as the failed value of the integer reads and as false for the bool
    // ones.
    std::uint8_t Fail()
    {
        m_ok = false;
        return 0;
    }
    const std::uint8_t *m_p;
    std::size_t m_n;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

// A range takes 24 bytes: two times of 8 and two 32-bit integers. DecodeRanges relies on this
// size.
void PutRange(Writer &w, const g2_time_range &r)
{
    w.Time(r.begin);
    w.Time(r.end);
    w.U32(std::uint32_t(r.camera));
    w.U32(std::uint32_t(r.flags));
}

bool GetRange(Reader &r, g2_time_range *out)
{
    r.Time(&out->begin);
    r.Time(&out->end);
    out->camera = std::int32_t(r.U32());
    out->flags = std::int32_t(r.U32());
    return r.Ok();
}

void PutRecord(Writer &w, const g2_record_info &rec)
{
    // The clamped number is both written and used for the loop, so a count above the array's 1408
    // entries neither reads past it nor disagrees with what follows.
    const std::uint32_t n = std::min<std::uint32_t>(rec.count, 1408);
    w.U32(rec.kind);
    w.Time(rec.start);
    w.U16(rec.blocks);
    w.U16(rec.cameras);
    w.U32(std::uint32_t(rec.value));
    w.U16(std::uint16_t(n));
    for (std::uint32_t i = 0; i < n; ++i)
        PutRange(w, rec.ranges[i]);
}

// Reads one record and leaves the reader behind it, so that records can follow one another;
// checking for left-over bytes is up to the caller. Entries past count stay zero.
bool GetRecord(Reader &r, g2_record_info *rec)
{
    std::memset(rec, 0, sizeof *rec);
    rec->kind = r.U32();
    r.Time(&rec->start);
    rec->blocks = r.U16();
    rec->cameras = r.U16();
    rec->value = std::int32_t(r.U32());
    const std::uint16_t n = r.U16();
    // n indexes the fixed array below, so it must be checked before the loop.
    if (!r.Ok() || n > 1408)
        return false;
    rec->count = n;
    for (std::uint16_t i = 0; i < n; ++i) {
        if (!GetRange(r, &rec->ranges[i]))
            return false;
    }
    return true;
}

std::uint16_t Clamp(std::uint16_t length, std::size_t capacity)
{
    return std::uint16_t(std::min<std::size_t>(length, capacity));
}

} // namespace

// Adds received bytes, in pieces of any size, behind those not yet consumed. One call may complete
// several messages, so Next should be called until it returns Need. After an error further input
// is dropped.
void FrameReader::Feed(const std::uint8_t *data, std::size_t size)
{
    if (m_failed || size == 0)
        return;
    // m_start marks the end of what Next has consumed. A fully consumed buffer is just emptied;
    // otherwise the used front is cut off only once it exceeds 65536 bytes, so that small messages
    // don't each move the remainder.
    if (m_start > 0 && m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start > (1u << 16)) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(m_start));
        m_start = 0;
    }
    const std::size_t held = m_buffer.size();
    m_buffer.resize(held + size);
    std::memcpy(m_buffer.data() + held, data, size);
}

// Takes the next whole message off the buffer. On Need nothing is consumed, and the same bytes are
// looked at again after the next Feed. The payload is copied, so it stays valid when Feed moves
// the buffer.
FrameReader::Result FrameReader::Next(std::uint16_t *type, Bytes *payload)
{
    if (m_failed)
        return Error;
    const std::size_t have = m_buffer.size() - m_start;
    if (have < 4)
        return Need;
    const std::uint8_t *p = m_buffer.data() + m_start;
    const std::uint32_t length = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                                 (std::uint32_t(p[3]) << 24);
    // The length covers the two type bytes, so less than 2 is impossible. It is judged before the
    // body arrives, so an oversized message is not collected first. The error is final, because
    // without a believable length the start of the next message can't be found.
    if (length < 2 || length > kMaxPayload + 2) {
        m_failed = true;
        return Error;
    }
    if (have - 4 < length)
        return Need;
    *type = std::uint16_t(p[4] | (p[5] << 8));
    // With 3 payload bytes the length is 5: the payload is bytes 6 to 8, and m_start moves on by
    // 9.
    payload->assign(p + 6, p + 4 + length);
    m_start += 4 + length;
    return Message;
}

// An empty payload gives 6 bytes, with a length of 2. A payload over kMaxPayload makes the
// receiving FrameReader fail for good, so callers must stay within it.
Bytes Framed(std::uint16_t type, const Bytes &payload)
{
    Writer w;
    w.U32(std::uint32_t(payload.size() + 2));
    w.U16(type);
    w.Raw(payload.data(), payload.size());
    return w.Take();
}

Bytes EncodeHello(const std::uint8_t *challenge)
{
    return Bytes(challenge, challenge + kChallengeSize);
}

bool DecodeHello(const Bytes &p, std::uint8_t *challenge)
{
    if (p.size() != kChallengeSize)
        return false;
    std::memcpy(challenge, p.data(), kChallengeSize);
    return true;
}

Bytes EncodeLogin(std::uint8_t family, const std::u16string &user, const std::uint8_t *digest)
{
    Writer w;
    w.U8(family);
    w.Text(user);
    w.Raw(digest, kDigestSize);
    return w.Take();
}

bool DecodeLogin(const Bytes &p, std::uint8_t *family, std::u16string *user, std::uint8_t *digest)
{
    Reader r(p);
    *family = r.U8();
    // The results of the single reads can be ignored, since a failure in either makes Done false.
    // The outputs may then be partly filled and must not be used.
    r.Text(user, 256);
    r.Raw(digest, kDigestSize);
    return r.Done();
}

// Both ends must hash the same bytes in the same order: the challenge, then the password as UTF-8,
// not as the UTF-16 used for texts on the wire. An empty password leaves the hash of the challenge
// alone.
void LoginDigest(const std::uint8_t *challenge, const std::u16string &password, std::uint8_t *digest)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(reinterpret_cast<const char *>(challenge), int(kChallengeSize));
    hash.addData(QString::fromUtf16(password.data(), int(password.size())).toUtf8());
    const QByteArray result = hash.result();
    std::memcpy(digest, result.constData(), kDigestSize);
}

Bytes EncodeLoginOk(const std::u16string &model, const g2_device_record &record)
{
    Writer w;
    w.Text(model);
    // The record goes out as its 1024 bytes of memory, reserved parts included, so its layout is
    // fixed by the protocol.
    w.Raw(&record, sizeof record);
    return w.Take();
}

bool DecodeLoginOk(const Bytes &p, g2_product_info *info, g2_device_record *record)
{
    Reader r(p);
    *info = g2_product_info{};
    r.Text(info->model, 64, &info->model_length);
    r.Raw(record, sizeof *record);
    return r.Done();
}

// The sign survives the unsigned trip: -1 travels as FF FF FF FF and DecodeCode casts it back.
Bytes EncodeCode(std::int32_t code)
{
    return EncodeU32(std::uint32_t(code));
}

bool DecodeCode(const Bytes &p, std::int32_t *code)
{
    std::uint32_t v = 0;
    const bool ok = DecodeU32(p, &v);
    *code = std::int32_t(v);
    return ok;
}

Bytes EncodeFrame(const g2_frame &f)
{
    Writer w;
    w.U16(f.camera);
    w.U16(f.codec);
    w.U16(f.type);
    w.U16(f.width);
    w.U16(f.height);
    w.Time(f.time);
    // The data has no length of its own; it is whatever follows the 18 header bytes.
    w.Raw(f.data, f.length);
    return w.Take();
}

// Copies the header but not the data: f->data points into p and is valid only while p lives
// unchanged. A payload of 1018 bytes gives a length of 1000, one of 18 an empty frame.
bool DecodeFrame(const Bytes &p, g2_frame *f)
{
    Reader r(p);
    *f = g2_frame{};
    f->camera = r.U16();
    f->codec = r.U16();
    f->type = r.U16();
    f->width = r.U16();
    f->height = r.U16();
    r.Time(&f->time);
    if (!r.Ok())
        return false;
    f->data = r.Here();
    f->length = std::uint32_t(r.Left());
    return true;
}

Bytes EncodeEvent(const g2_event &e)
{
    Writer w;
    w.U32(std::uint32_t(e.kind));
    w.U32(std::uint32_t(e.channel));
    w.Time(e.time);
    return w.Take();
}

bool DecodeEvent(const Bytes &p, g2_event *e)
{
    Reader r(p);
    *e = g2_event{};
    e->kind = std::int32_t(r.U32());
    e->channel = std::int32_t(r.U32());
    r.Time(&e->time);
    return r.Done();
}

Bytes EncodeStatus(const g2_device_status &s)
{
    Writer w;
    // All 64 cameras are sent, used or not, so no count is needed. The clamp to 31 matches the
    // decoder, which keeps the last unit of the 32 for the zero.
    for (const g2_camera_status &c : s.cameras) {
        w.Text(c.name, Clamp(c.name_length, 31));
        w.U32(std::uint32_t(c.state));
        w.U32(std::uint32_t(c.flag));
        w.U32(std::uint32_t(c.level));
    }
    return w.Take();
}

bool DecodeStatus(const Bytes &p, g2_device_status *s)
{
    Reader r(p);
    *s = g2_device_status{};
    for (g2_camera_status &c : s->cameras) {
        r.Text(c.name, 32, &c.name_length);
        c.state = std::int32_t(r.U32());
        c.flag = std::int32_t(r.U32());
        c.level = std::int32_t(r.U32());
    }
    return r.Done();
}

// The kind decides which member of the union is read: 128 byte strings for 0, 256 UTF-16 entries
// otherwise. DecodePresetList accepts only 0 and 1.
Bytes EncodePresetList(std::uint16_t camera, const g2_ptz_preset_list &list)
{
    Writer w;
    w.U16(camera);
    w.U32(std::uint32_t(list.kind));
    if (list.kind == 0) {
        for (const auto &name : list.u.names) {
            // name is a reference to the array, so sizeof is 17 and at most 16 bytes are sent,
            // even if no zero is found.
            const std::size_t n = strnlen(name, sizeof name - 1);
            w.U16(std::uint16_t(n));
            w.Raw(name, n);
        }
    } else {
        for (const g2_preset_entry &e : list.u.entries)
            w.Text(e.name, Clamp(e.length, 32));
    }
    return w.Take();
}

bool DecodePresetList(const Bytes &p, std::uint16_t *camera, g2_ptz_preset_list *list)
{
    Reader r(p);
    std::memset(list, 0, sizeof *list);
    *camera = r.U16();
    list->kind = std::int32_t(r.U32());
    // Checked before the union is touched, because a failed read also gives 0 and would pass for a
    // list of names.
    if (!r.Ok() || (list->kind != 0 && list->kind != 1))
        return false;
    if (list->kind == 0) {
        for (auto &name : list->u.names) {
            const std::uint16_t n = r.U16();
            // At most 16 bytes fit; the terminating zero is the one left by the memset above.
            if (!r.Ok() || n >= sizeof name)
                return false;
            r.Raw(name, n);
        }
    } else {
        for (g2_preset_entry &e : list->u.entries)
            r.Text(e.name, 33, &e.length);
    }
    return r.Done();
}

Bytes EncodeCameraCode(std::uint16_t camera, std::int32_t code)
{
    Writer w;
    w.U16(camera);
    w.U32(std::uint32_t(code));
    return w.Take();
}

bool DecodeCameraCode(const Bytes &p, std::uint16_t *camera, std::int32_t *code)
{
    Reader r(p);
    *camera = r.U16();
    *code = std::int32_t(r.U32());
    return r.Done();
}

Bytes EncodeU32(std::uint32_t value)
{
    Writer w;
    w.U32(value);
    return w.Take();
}

bool DecodeU32(const Bytes &p, std::uint32_t *value)
{
    Reader r(p);
    *value = r.U32();
    return r.Done();
}

Bytes EncodeU16(std::uint16_t value)
{
    Writer w;
    w.U16(value);
    return w.Take();
}

bool DecodeU16(const Bytes &p, std::uint16_t *value)
{
    Reader r(p);
    *value = r.U16();
    return r.Done();
}

// The reserved words are not sent; DecodePtz sets them to zero.
Bytes EncodePtz(std::uint16_t camera, const g2_ptz_command &c)
{
    Writer w;
    w.U16(camera);
    w.U32(std::uint32_t(c.code));
    w.U32(std::uint32_t(c.parameter));
    return w.Take();
}

bool DecodePtz(const Bytes &p, std::uint16_t *camera, g2_ptz_command *c)
{
    Reader r(p);
    *c = g2_ptz_command{};
    *camera = r.U16();
    c->code = std::int32_t(r.U32());
    c->parameter = std::int32_t(r.U32());
    return r.Done();
}

// Gives null for an unknown number, so test the result before using it as text.
const char *OperationName(std::uint16_t op)
{
    switch (op) {
    case OpSetCameraList: return "set_camera_list";
    case OpReloadCurrent: return "reload_current";
    case OpPlayback: return "playback";
    case OpPause: return "pause";
    case OpRecordDate: return "record_date";
    case OpRecordTime: return "record_time";
    case OpRecordHour: return "record_hour";
    case OpG2Interest: return "g2_interest";
    case OpG2CameraList: return "g2_camera_list";
    case OpG2Play: return "g2_play";
    case OpG2Pause: return "g2_pause";
    case OpG2MoveToSpot: return "g2_move_to_spot";
    case OpG2MoveToLast: return "g2_move_to_last";
    case OpG2PlayControl: return "g2_play_control";
    case OpG2RecordInfo: return "g2_record_info";
    default: return nullptr;
    }
}

Bytes EncodeWords(std::uint16_t op, const std::vector<std::int64_t> &words)
{
    Writer w;
    w.U16(op);
    // The count and the loop share the limit kMaxWords; words beyond it are dropped.
    w.U16(std::uint16_t(std::min(words.size(), kMaxWords)));
    for (std::size_t i = 0; i < words.size() && i < kMaxWords; ++i) {
        w.U32(std::uint32_t(std::uint64_t(words[i])));
        // The cast comes before the shift so that a negative word is split by its bit pattern, the
        // low half going first.
        w.U32(std::uint32_t(std::uint64_t(words[i]) >> 32));
    }
    return w.Take();
}

bool DecodeWords(const Bytes &p, std::uint16_t *op, std::vector<std::int64_t> *words)
{
    Reader r(p);
    *op = r.U16();
    const std::uint16_t n = r.U16();
    // Three words need 24 bytes after the 4 of op and count. With that ensured the reads in the
    // loop can't fail, and the old content of words is cleared only for a payload long enough. op
    // is set even on failure.
    if (!r.Ok() || n > kMaxWords || !r.Has(std::size_t(n) * 8))
        return false;
    words->clear();
    for (std::uint16_t i = 0; i < n; ++i) {
        const std::uint64_t lo = r.U32();
        const std::uint64_t hi = r.U32();
        words->push_back(std::int64_t(lo | (hi << 32)));
    }
    return r.Done();
}

Bytes EncodeDates(const g2_date_array &dates)
{
    Writer w;
    // 366 is the size of the array, enough for each day of a leap year.
    const std::uint32_t n = std::min<std::uint32_t>(dates.count, 366);
    w.U16(std::uint16_t(n));
    for (std::uint32_t i = 0; i < n; ++i)
        w.Time(dates.dates[i]);
    return w.Take();
}

bool DecodeDates(const Bytes &p, g2_date_array *dates)
{
    Reader r(p);
    std::memset(dates, 0, sizeof *dates);
    const std::uint16_t n = r.U16();
    if (!r.Ok() || n > 366)
        return false;
    dates->count = n;
    for (std::uint16_t i = 0; i < n; ++i)
        r.Time(&dates->dates[i]);
    return r.Done();
}

Bytes EncodeRanges(const g2_time_range *ranges, std::size_t count)
{
    Writer w;
    const std::size_t n = std::min(count, kMaxRanges);
    w.U16(std::uint16_t(n));
    for (std::size_t i = 0; i < n; ++i)
        PutRange(w, ranges[i]);
    return w.Take();
}

bool DecodeRanges(const Bytes &p, std::vector<g2_time_range> *ranges)
{
    Reader r(p);
    const std::uint16_t n = r.U16();
    // The bytes are checked before assign, so a short payload with a large count allocates
    // nothing.
    if (!r.Ok() || n > kMaxRanges || !r.Has(std::size_t(n) * 24))
        return false;
    ranges->assign(n, g2_time_range{});
    for (auto &range : *ranges)
        GetRange(r, &range);
    return r.Done();
}

Bytes EncodeRecord(const g2_record_info &record)
{
    Writer w;
    PutRecord(w, record);
    return w.Take();
}

bool DecodeRecord(const Bytes &p, g2_record_info *record)
{
    Reader r(p);
    return GetRecord(r, record) && r.Done();
}

Bytes EncodeRecords(const std::vector<g2_record_info> &records)
{
    Writer w;
    const std::size_t n = std::min(records.size(), kMaxRecords);
    w.U16(std::uint16_t(n));
    for (std::size_t i = 0; i < n; ++i)
        PutRecord(w, records[i]);
    return w.Take();
}

bool DecodeRecords(const Bytes &p, std::vector<g2_record_info> *records)
{
    Reader r(p);
    const std::uint16_t n = r.U16();
    // Records vary in length, 22 bytes plus 24 for each range, so the total can't be checked up
    // front; GetRecord finds a shortage as it goes.
    if (!r.Ok() || n > kMaxRecords)
        return false;
    records->clear();
    for (std::uint16_t i = 0; i < n; ++i) {
        // The record is read in place, since one holds over 33000 bytes and would be costly to
        // copy. After a failure the vector still contains the records read so far, the broken one
        // last.
        records->emplace_back();
        if (!GetRecord(r, &records->back()))
            return false;
    }
    return r.Done();
}

// The payload is the spot's 20 bytes followed by exactly what EncodeFrame makes, so a change to
// the frame header must also be made in DecodePlaybackFrame, which reads those fields itself.
Bytes EncodePlaybackFrame(const g2_spot &spot, const g2_frame &frame)
{
    Writer w;
    w.Time(spot.time);
    w.U32(spot.position[0]);
    w.U32(spot.position[1]);
    w.U32(std::uint32_t(spot.valid));
    Bytes out = w.Take();
    const Bytes f = EncodeFrame(frame);
    out.insert(out.end(), f.begin(), f.end());
    return out;
}

bool DecodePlaybackFrame(const Bytes &p, g2_spot *spot, g2_frame *frame)
{
    // A payload too short for the spot is refused before either output is changed.
    if (p.size() < 20)
        return false;
    Reader r(p);
    *spot = g2_spot{};
    r.Time(&spot->time);
    spot->position[0] = r.U32();
    spot->position[1] = r.U32();
    spot->valid = std::int32_t(r.U32());
    // The frame's part, whose data points into p.
    *frame = g2_frame{};
    frame->camera = r.U16();
    frame->codec = r.U16();
    frame->type = r.U16();
    frame->width = r.U16();
    frame->height = r.U16();
    r.Time(&frame->time);
    if (!r.Ok())
        return false;
    // As in DecodeFrame, the data is not copied, so p must outlive the use of the frame. It begins
    // at byte 38, after the spot and the frame header.
    frame->data = r.Here();
    frame->length = std::uint32_t(r.Left());
    return true;
}

// Copies a fixed field up to its first zero, or whole if it has none, so an unterminated field is
// not read past its end. capacity is in units, not bytes.
std::u16string FieldText(const std::uint16_t *field, std::size_t capacity)
{
    std::size_t n = 0;
    while (n < capacity && field[n] != 0)
        ++n;
    return std::u16string(reinterpret_cast<const char16_t *>(field), n);
}

} // namespace g2wire
