/*
 * Turns what a PWT session received into the host's records, along two independent paths.
 * PwtFrameToStream reads the kind word of a frame header and lets Video or Audio fill a
 * Devport3Frame, whose pointers lead into the session's payload and into that same Devport3Frame.
 * Channel status takes two steps: CopyChannelStatus copies out the entries the block really holds,
 * and ChannelStatusItems turns that copy into items, finding the fields through an offset table
 * for the short or long form. Nothing is kept between calls.
 */
#include "liveframes.h"

#include <devport3/pwt/pwtprotocol.h>
#include <pdi/pdistatustypes.h>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <cstring>

namespace devport3 {

namespace {

constexpr uint32_t kAudioPrefix = 4;

void SetReceiveTime(_PDISTREAMDATA &data, qint64 nowMs)
{
    data.localTime = nowMs / 1000;
    // 1700000000123 ms gives 1700000000 in localTime and 123 here.
    data.localMs = uint16_t(nowMs % 1000);
}

bool Video(const _PWTFRAMEDATA &frame, Devport3Frame &out)
{
    const uint8_t *v = frame.video;
    if (!pwt::ValidChannel(pwt::U32(v, 20)))
        return false;
    _PDIDATAVIDEO &video = out.video;
    const uint8_t codec = v[63];
    // A codec byte or picture word outside the known values becomes 0; the frame is still
    // delivered.
    video.codec = codec == 0x40 ? 3 : codec == 0x41 ? 4 : 0;
    video.width = int32_t(pwt::U32(v, 24));
    video.height = int32_t(pwt::U32(v, 28));
    const uint32_t picture = pwt::U32(v, 4);
    video.frameType = picture == 0 ? 1 : picture == 1 ? 2 : 0;
    const uint32_t flags = pwt::U32(v, 32);
    // With bit 1 set, the second byte of flags travels along: 0x0302 gives {1, 3, 0}, so reserved1
    // is 0x0301 and reserved2 is 0. Without it, bit 2 alone decides reserved2.
    uint8_t flagBytes[3] = {0, 0, 0};
    if (flags & 2) {
        flagBytes[0] = 1;
        flagBytes[1] = uint8_t(flags >> 8);
    } else {
        flagBytes[2] = (flags & 4) ? 1 : 0;
    }
    video.reserved1 = int16_t(uint16_t(flagBytes[0] | flagBytes[1] << 8));
    video.reserved2 = flagBytes[2];

    _PDISTREAMDATA &data = out.data;
    data.mediaType = 1;
    data.channel = int32_t(pwt::U32(v, 20));
    // The payload is not copied, so the record is good only as long as the session's buffer is.
    data.data = const_cast<unsigned char *>(frame.payload);
    data.dataLength = int32_t(pwt::U32(v, 0));
    data.captureTime = pwt::VideoDeviceSeconds(v);
    // The word is divided down to milliseconds and whole seconds are dropped: 1234567 gives 1234,
    // then 234.
    data.captureMs = uint16_t((pwt::U32(v, 52) / 1000) % 1000);
    // Points into out itself: a copied Devport3Frame would still refer to the descriptor of the
    // original.
    data.mediaHeader = &video;
    return true;
}

bool Audio(const _PWTFRAMEDATA &frame, uint32_t kind, Devport3Frame &out)
{
    const uint8_t *a = frame.audio;
    const uint32_t length = pwt::U32(a, 0);
    // Samples follow a 4-byte descriptor: a payload of no more has none.
    if (length <= kAudioPrefix || !frame.payload || !pwt::ValidChannel(pwt::U32(a, 4)))
        return false;
    _PDIDATAAUDIO &audio = out.audio;
    audio.codec = kind == pwt::kKindAudio2 ? 2 : 0;
    audio.channels = int32_t(pwt::U32(a, 4));
    audio.rate = 8000;
    audio.clockRate = 8000;

    _PDISTREAMDATA &data = out.data;
    data.mediaType = 2;
    data.channel = int32_t(pwt::U32(a, 4));
    data.data = const_cast<unsigned char *>(frame.payload) + kAudioPrefix;
    // The length is unsigned, so the test above also keeps this subtraction from wrapping; 164
    // bytes leave 160.
    data.dataLength = int32_t(length - kAudioPrefix);
    data.captureTime = qint64(pwt::U32(a, 8));
    data.captureMs = uint16_t((pwt::U32(a, 12) / 1000) % 1000);
    data.mediaHeader = &audio;
    return true;
}

} // namespace

bool PwtFrameToStream(const _PWTFRAMEDATA &frame, qint64 nowMs, Devport3Frame &out)
{
    // Clears whatever an earlier frame left, since Video and Audio set just the fields of their
    // own kind.
    out = Devport3Frame{};
    out.data.streamId = 1;
    SetReceiveTime(out.data, nowMs);
    const uint32_t kind = pwt::U32(frame.header, 8);
    if (kind == pwt::kKindVideo)
        return frame.payload && Video(frame, out);
    if (kind == pwt::kKindAudio || kind == pwt::kKindAudio2)
        return Audio(frame, kind, out);
    return false;
}

namespace {

// Byte offsets within one status entry; a member ending in End is the first byte past that text
// field. The two tables below let one loop read both forms.
struct Layout {
    size_t size;
    size_t connection, channel, firstText, firstTextEnd, ip, ipEnd, first, second, secondText, secondTextEnd,
        codec, third;
};

constexpr Layout kShort = {CPwtLiveCmdManager::kStatusEntry, 0, 4, 8, 48, 48, 60, 60, 64, 68, 80, 80, 84};
constexpr Layout kLong = {CPwtLiveCmdManager::kExtendedEntry, 8, 12, 16, 48, 48, 68, 68, 72, 76, 88, 88, 92};
constexpr size_t kLongHead = 8;

// The text of a field: up to its first NUL, never past the field's end.
QString FieldText(const uint8_t *entry, size_t begin, size_t end)
{
    const char *p = reinterpret_cast<const char *>(entry + begin);
    const size_t n = strnlen(p, end - begin);
    return QString::fromLatin1(p, int(n));
}

QString CodecName(uint32_t code)
{
    switch (code) {
    case 1: return QStringLiteral("MJPEG");
    case 2: return QStringLiteral("MPEG4");
    case 3: return QStringLiteral("H264");
    case 4: return QStringLiteral("H265");
    default: return QStringLiteral("Unknown");
    }
}

} // namespace

Devport3StatusCopy CopyChannelStatus(const PwtChannelStatusBlock &block)
{
    Devport3StatusCopy copy;
    copy.form = block.form;
    copy.firmware = block.version;
    if (block.form == 0) {
        // Division drops a trailing partial entry, so the copy below cannot run past the held
        // bytes.
        const uint32_t held = uint32_t(block.entries.size() / kShort.size);
        copy.count = std::min(block.count, held);
        copy.entries.assign(block.entries.begin(), block.entries.begin() + copy.count * kShort.size);
    } else {
        // The block holds 32 entries behind its head, whatever the count says.
        const size_t held = block.extended.size() > kLongHead ? (block.extended.size() - kLongHead) / kLong.size : 0;
        copy.count = std::min<uint32_t>({block.count, CPwtLiveCmdManager::kMaxExtendedEntries, uint32_t(held)});
        // A block shorter than its head would put the start past the end; the minimum stops it
        // there, and count is then 0.
        const auto from = block.extended.begin() + std::ptrdiff_t(std::min(kLongHead, block.extended.size()));
        copy.entries.assign(from, from + std::ptrdiff_t(copy.count * kLong.size));
    }
    return copy;
}

QList<CPDIChannelStatus> ChannelStatusItems(const Devport3StatusCopy &copy)
{
    QList<CPDIChannelStatus> items;
    const bool longForm = copy.form != 0;
    const Layout &l = longForm ? kLong : kShort;
    // The count is checked against the bytes again, because the copy is a plain struct that a
    // caller may fill by hand.
    const uint32_t count = std::min<uint32_t>(copy.count, uint32_t(copy.entries.size() / l.size));
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *e = copy.entries.data() + size_t(i) * l.size;
        const uint32_t connection = pwt::U32(e, l.connection);
        const bool connected = connection != 0;
        // counted from 1 on the wire; an entry of no channel we have is skipped
        const uint32_t wire = pwt::U32(e, l.channel);
        // Zero is tested first because wire - 1u would wrap to 0xFFFFFFFF; wire number 1 becomes
        // channel 0.
        if (wire == 0 || !pwt::ValidChannel(wire - 1u))
            continue;
        const int channel = int(wire - 1u);
        auto add = [&](int type, const QString &value) {
            CPDIChannelStatus item;
            item.SetChannel(channel);
            item.SetStatusType(type);
            item.SetValue(value);
            items.append(item);
        };
        // The word is read as signed, so 0xFFFFFFFF shows as "-1". A channel without a connection
        // reports "0" whatever its entry holds.
        auto number = [&](size_t offset) {
            return connected ? QString::number(int32_t(pwt::U32(e, offset))) : QStringLiteral("0");
        };
        const QString unknown = QStringLiteral("Unknown");
        if (connected)
            add(PDI_STATUS_CONNECTION, QString::number(connection));
        else
            add(PDI_STATUS_CONNECTION, FieldText(e, l.ip, l.ipEnd) != QLatin1String("0.0.0.0") ? QStringLiteral("2") : QStringLiteral("3"));
        add(PDI_STATUS_RECORDING1, number(l.third));
        add(PDI_STATUS_SIZE_A, number(l.first));
        add(PDI_STATUS_SIZE_B, number(l.second));
        add(PDI_STATUS_FRAME_RATE, number(l.first));
        add(PDI_STATUS_BIT_RATE, number(l.second));
        add(PDI_STATUS_CODEC, connected ? CodecName(pwt::U32(e, l.codec)) : unknown);
        add(PDI_STATUS_RESOLUTION, connected ? FieldText(e, l.secondText, l.secondTextEnd) : unknown);
        if (connected)
            add(PDI_STATUS_SPARE_TEXT, FieldText(e, l.firstText, l.firstTextEnd));
        add(PDI_STATUS_FIRMWARE, copy.firmware);
        if (!longForm)
            continue;
        // From here on the fixed offsets 96 to 104 belong to the long form, which is why short
        // entries have left the loop.
        add(PDI_STATUS_FISHEYE, connected && e[99] ? QStringLiteral("1") : QStringLiteral("0"));
        add(PDI_STATUS_LENS_CODE, number(100));
        if (connected) {
            add(PDI_STATUS_VA_SUPPORT, e[104] ? QStringLiteral("2") : QStringLiteral("0"));
            // The three bytes are merged bit by bit: 1, 0 and 2 give "3".
            add(PDI_STATUS_PTZ, QString::number(e[96] | e[97] | e[98]));
        }
    }
    return items;
}

} // namespace devport3
