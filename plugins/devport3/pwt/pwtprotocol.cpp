/*
 * Builds and reads the DVR's records by fixed byte offset and cuts a received stream into them. A
 * request starts as a zeroed record from NewRequest and is then filled in place, so a byte nobody
 * writes goes out as zero. CutPwtRecords hands each record to the handler, whose return value
 * decides how far the stream moves on.
 */
#include "pwtprotocol.h"


#include <common/credentialmask.h>
#include <pdi/pdirecords.h>


#include <algorithm>
#include <cstring>
#include <mutex>

namespace devport3 {

namespace pwt {

namespace {

// Longer text is cut at width and then has no zero after it; shorter text relies on rec being
// zeroed already. A 10-byte user name goes in as 8 bytes at offset 16 and whole at offset 48.
void PutField(uint8_t *rec, size_t off, size_t width, const std::string &text)
{
    std::memcpy(rec + off, text.data(), std::min(width, text.size()));
}

} // namespace

bool ParseCredentialMask(const QString &hex, std::array<uint8_t, kMaskSize> &mask)
{
    return ParseCredentialMaskText(hex, mask);
}

const std::array<uint8_t, kMaskSize> &CredentialMask()
{
    return SettingsCredentialMask();
}

void ApplyMask(uint8_t *data, size_t size, const std::array<uint8_t, kMaskSize> &mask)
{
    ApplyCredentialMask(data, size, mask);
}

std::vector<uint8_t> NewRequest(uint32_t kind, uint32_t command, size_t extra)
{
    std::vector<uint8_t> rec(kHeaderSize + extra, 0);
    std::memcpy(rec.data(), kMagic, sizeof kMagic);
    PutU32(rec.data(), 8, kind);
    PutU32(rec.data(), 12, command);
    return rec;
}

std::vector<uint8_t> BuildLoginRecord(const LoginParams &params, bool scrambled,
                                      const std::array<uint8_t, kMaskSize> &mask)
{
    std::vector<uint8_t> rec = NewRequest(kKindLogin, kLoginCommand);
    uint8_t *r = rec.data();
    PutField(r, 16, 8, params.user);
    PutField(r, 24, 12, params.password);
    PutU32(r, 40, params.sessionCode);
    PutU32(r, 44, params.field44);
    PutField(r, 48, 16, params.user);
    // Four bytes, so the zero after the letters lands at offset 67.
    std::memcpy(r + 64, "OEM", 4);
    // Just the top and the bottom byte travel: 0x12345678 gives 0x12 and 0x78.
    r[69] = uint8_t(params.oemCode >> 24);
    r[70] = uint8_t(params.oemCode);
    r[72] = scrambled ? kScrambledMarker : 0;
    if (scrambled) {
        ApplyMask(r + 16, 8, mask);
        ApplyMask(r + 24, 12, mask);
        ApplyMask(r + 48, 16, mask);
    }
    return rec;
}

LoginReply ParseLoginReply(const uint8_t *record)
{
    LoginReply reply;
    reply.accepted = U32(record, 12) == kLoginAccepted;
    reply.marker = record[73];
    reply.channels = U32(record, 40);
    // With any other result the information keeps its defaults, which permit everything.
    if (U32(record, 64) == kLoginInfoResult) {
        reply.infoPresent = true;
        std::memcpy(reply.info.flags, record + 68, 4);
        reply.info.flag = record[72];
        reply.info.masks[0] = U32(record, 48);
        reply.info.masks[1] = U32(record, 52);
        reply.info.masks[2] = U32(record, 56);
    }
    return reply;
}

void FillConnectedNotify(_PDINOTIFYMSG &msg, const LoginInfo &info, bool present)
{
    static_assert(sizeof msg.flags >= 18, "presence, five flag bytes and three masks");
    msg.code = 1;
    msg.payload = 0;
    msg.value = 0;
    std::memset(msg.flags, 0, sizeof msg.flags);
    if (!present)
        return;
    msg.flags[0] = 1;
    std::memcpy(msg.flags + 1, info.flags, 4);
    msg.flags[5] = info.flag;
    // The masks start at bytes 6, 10 and 14, so the last one ends at byte 17, within the 18
    // asserted above.
    for (int i = 0; i < 3; ++i)
        PutU32(msg.flags, 6 + 4 * size_t(i), info.masks[i]);
}

uint32_t PackDateTime(const DateTime &t)
{
    // The low six bits of year - 16 equal the year less 2000 up to 2063, as 1984 is a multiple of
    // 64: 2024 gives 2008, and 2008 & 63 = 24.
    return (uint32_t(t.year - 16) & 0x3F) | (uint32_t(t.month) & 0x0F) << 6 | (uint32_t(t.day) & 0x1F) << 10
           | (uint32_t(t.hour) & 0x1F) << 15 | (uint32_t(t.minute) & 0x3F) << 20 | (uint32_t(t.second) & 0x3F) << 26;
}

DateTime ToDateTime(const QDateTime &t)
{
    DateTime d;
    d.year = t.date().year();
    d.month = t.date().month();
    d.day = t.date().day();
    d.hour = t.time().hour();
    d.minute = t.time().minute();
    d.second = t.time().second();
    return d;
}

void PutDate(uint8_t *r, size_t off, const DateTime &t)
{
    r[off] = uint8_t(t.year - 2000);
    r[off + 1] = uint8_t(t.month);
    r[off + 2] = uint8_t(t.day);
    r[off + 3] = uint8_t(t.hour);
    r[off + 4] = uint8_t(t.minute);
    r[off + 5] = uint8_t(t.second);
}

qint64 VideoDeviceSeconds(const uint8_t *video)
{
    const QDate date(2000 + video[44], video[45], video[46]);
    const QTime time(video[47], video[60], video[61]);
    if (!date.isValid() || !time.isValid())
        return 0;
    return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
}

QByteArray TextAt(const uint8_t *record, size_t offset, size_t recordLength)
{
    if (offset >= recordLength)
        return QByteArray();
    const uint8_t *begin = record + offset;
    const uint8_t *end = record + recordLength;
    const uint8_t *zero = std::find(begin, end, uint8_t(0));
    return QByteArray(reinterpret_cast<const char *>(begin), int(zero - begin));
}

} // namespace pwt

PwtCutResult CutPwtRecords(uint8_t *data, size_t size, IPwtRecordHandler &handler)
{
    PwtCutResult result;
    size_t pos = 0;
    // pos never passes size, so the unsigned difference cannot wrap.
    while (size - pos >= pwt::kHeaderSize) {
        uint8_t *rec = data + pos;
        if (std::memcmp(rec, pwt::kMagic, sizeof pwt::kMagic) != 0) {
            // Resynchronise at the next byte that can start a record: a
            // comparison at every byte made long garbage cost dearly.
            const size_t last = size - pwt::kHeaderSize;
            const void *next = std::memchr(rec + 1, pwt::kMagic[0], last - pos);
            // Without a candidate, last + 1 leaves 75 bytes: too few for a header, so the loop
            // ends and they stay for the next call.
            pos = next ? size_t(static_cast<const uint8_t *>(next) - data) : last + 1;
            continue;
        }
        const int64_t used = handler.HandleRecord(rec, size - pos, pwt::U32(rec, 8));
        if (used == pwt::kFail) {
            result.failed = true;
            break;
        }
        if (used <= 0)
            break;
        // Clamped, because a handler's larger value would push pos past size and wrap the loop's
        // test.
        pos += std::min<size_t>(size_t(used), size - pos);
    }
    result.consumed = pos;
    return result;
}

} // namespace devport3
