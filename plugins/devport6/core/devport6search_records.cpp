// The search object's record status, timelines, overlapped sections,
// export size and its event, text and video-analytics searches. Every
// reply block is read only as far as its own data length reaches.
#include "devport6search.h"

#include "devport6codecs.h"

#include <devport6/sdk/sdklog.h>

#include <common/serialization.h>
#include <pdi/pdiparams.h>
#include <pdi/pdirecordmaps.h>

#include <QMap>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace devport6 {

namespace {

// The first 32-bit word of a payload is compared with these two in DeliverTimeline; a payload that
// starts with another word is ignored.
constexpr std::uint32_t kDeviceInfo = 0x80000002;
constexpr std::uint32_t kTimeline = 0x80002000;
// Byte offset of the first timeline flag. ReportTimeline also uses it as the smallest block it
// will read.
constexpr std::size_t kTimelineFlagsAt = 92;
// Sent in place of an overlap id for whichever end of a search the host marks with its DST flag.
constexpr int kDstSectionId = 10000;

using devport6::BlockSize;
using devport6::I32;
using devport6::U32;
// A null block counts as 0 bytes, so the readers' length tests also keep them from dereferencing
// null.
std::size_t BlockSize(const SdkReplyBuffer &b) { return b ? b->size() : 0; }

// The device's times are clock readings counted as if they were UTC: midnight on 2 January 1970
// gives 86400 in any time zone of the host.
std::int32_t Seconds(const QDateTime &time) { return std::int32_t(Devport6AsUtc(time).toSecsSinceEpoch()); }

// Two digits for every field but the year and the leading number.
QString Stamp(std::uint32_t seconds, const QString &dateTimeSeparator)
{
    // Read back as UTC, the reverse of Seconds(), so the clock reading survives: 86400 with a
    // blank as separator gives "1970-01-02 00:00:00".
    const QDateTime t = QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
    const QDate d = t.date();
    const QTime h = t.time();
    return QStringLiteral("%1-%2-%3%4%5:%6:%7")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(dateTimeSeparator)
        .arg(h.hour(), 2, 10, QLatin1Char('0'))
        .arg(h.minute(), 2, 10, QLatin1Char('0'))
        .arg(h.second(), 2, 10, QLatin1Char('0'));
}

// Pairs a host event value with the device's bit for it. The same tables serve both directions,
// EventBits and EventValue.
struct Bit {
    int value;
    std::uint32_t bit;
};
// The order of the rows matters when several bits are set, because EventValue returns the first
// match: 0x03 gives 0, not 1.
const Bit kOrdinaryBits[] = {{0, 0x02}, {1, 0x01}, {2, 0x08}, {3, 0x20}, {4, 0x10}};
// The same bit stands for different values in the two tables: 0x08 is 8 here but 2 in the ordinary
// one, so the family must be passed correctly.
const Bit kAnalyticsBits[] = {{6, 0x01}, {7, 0x04}, {8, 0x08}, {9, 0x10}, {10, 0x40}, {11, 0x02}, {12, 0x80}, {13, 0x20}};

} // namespace

// Several flags can be set at once, and the order of the tests decides which one wins: 0x24 gives
// 23, 0x05 gives 20 and 0x0A gives 22. Flags with none of the low six bits set give 0.
int CPDISearch::RecordType(std::uint16_t flags)
{
    if (flags & 0x20)
        return 23;
    if (flags & 0x04)
        return 20;
    if (flags & 0x18)
        return 22;
    // Has to come before the test of 0x01, or 0x03 would give 22 instead of 21.
    if (flags & 0x02)
        return 21;
    if (flags & 0x01)
        return 22;
    return 0;
}

// Values missing from the family's table add nothing and duplicates do no harm, since bits are
// only ORed in. Ordinary types 0 and 3 give 0x02 | 0x20 = 0x22; an empty list gives 0.
std::uint32_t CPDISearch::EventBits(const QList<int> &types, bool analytics)
{
    std::uint32_t bits = 0;
    for (int type : types) {
        if (analytics) {
            for (const Bit &b : kAnalyticsBits)
                if (b.value == type)
                    bits |= b.bit;
        } else {
            for (const Bit &b : kOrdinaryBits)
                if (b.value == type)
                    bits |= b.bit;
        }
    }
    return bits;
}

// Reduces a bit set to one value, so it reverses EventBits only when a single bit is set.
int CPDISearch::EventValue(std::uint32_t bits, bool analytics)
{
    if (analytics) {
        for (const Bit &b : kAnalyticsBits)
            if (bits & b.bit)
                return b.value;
    } else {
        for (const Bit &b : kOrdinaryBits)
            if (bits & b.bit)
                return b.value;
    }
    // For ordinary events 0 is also the value of bit 0x02, so a caller can't tell that event from
    // an unmatched one. The analytics table has no value 0.
    return 0;
}

std::string CPDISearch::FilterKeyword(const QString &filter)
{
    // A key that occurs twice keeps its last value. Keys are compared exactly, with case and
    // blanks counting.
    QMap<QString, QString> values;
    for (const QString &part : filter.split(QLatin1Char(','))) {
        const QStringList pieces = part.split(QLatin1Char('='));
        // Only a part with exactly one "=" carries a value. A bare name is stored with an empty
        // one, and a part with more "=" signs is left out.
        if (pieces.size() == 2)
            values[pieces[0]] = pieces[1];
        else if (pieces.size() == 1)
            values[pieces[0]] = QString();
    }
    return values.value(QStringLiteral("Keyword")).toUtf8().toStdString();
}

// Second half of each blocking request: the Request call hands out the key, and this waits on it
// and collects the blocks. Callers see a timeout as an empty vector.
std::vector<SdkReplyBuffer> CPDISearch::Await(SdkDevice &device, int key, int ms) const
{
    if (!device.WaitReply(key, Wait(ms))) {
        // The key is known only to the call that is giving up, so nothing would collect this entry
        // later.
        device.RemovePendingReply(key);
        return {};
    }
    return device.TakeReply(key);
}

// Joins the ids of all blocks in the order they arrive; duplicates are kept.
std::vector<int> CPDISearch::ReadOverlapIds(const std::vector<SdkReplyBuffer> &replies)
{
    std::vector<int> ids;
    for (const SdkReplyBuffer &reply : replies) {
        const std::size_t size = BlockSize(reply);
        // The count occupies bytes 40 to 43, so a shorter block can't even be asked for it.
        if (size < 44)
            continue;
        // Signed, so a negative count simply skips the loop.
        const std::int32_t count = I32(reply->data(), 40);
        // Only the ids the reply holds.
        for (std::int32_t i = 0; i < count; ++i) {
            // Ids are four bytes each from byte 60. A block of 68 bytes that claims five ids
            // yields two: the third would end at byte 72.
            const std::size_t at = 60 + 4 * std::size_t(i);
            if (at + 4 > size)
                break;
            ids.push_back(I32(reply->data(), at));
        }
    }
    return ids;
}

// A refused request, a timeout and a device without overlapped sections all give an empty list.
// Can block for up to 3 seconds.
std::vector<int> CPDISearch::OverlapIds(SdkDevice &device, const QDateTime &time) const
{
    int key = 0;
    if (!device.RequestOverlapInfo(std::uint32_t(Seconds(time)), &key, true))
        return {};
    return ReadOverlapIds(Await(device, key, 3000));
}

// -1 stands for "no section" and goes into the requests as it is, so a failed overlap query
// doesn't stop the search that needed it.
int CPDISearch::FirstOverlapId(SdkDevice &device, const QDateTime &time) const
{
    const std::vector<int> ids = OverlapIds(device, time);
    return ids.empty() ? -1 : ids.front();
}

// The reply is the parsed request written back as text, not the record status. Status data reaches
// the host separately through NotifyCode, and a timeline request's own result isn't checked here.
bool CPDISearch::GetRecordStatus(const QString &request, QString *reply)
{
    CPDISearchRecStatusParam param;
    if (!CXmlSerializer::FromText(request, param) || param.GetStatusUnit() == 0)
        return false;
    const auto device = Device();
    if (!device)
        return false;
    const QDateTime time = Devport6AsUtc(param.GetRequestTime());
    const std::int32_t start = Seconds(time);
    const std::int32_t range = param.GetRange();
    // One item covers unit seconds, while span is the length of one step of the host's range. A
    // range of 24 with span 3600 ends 86400 seconds after start. The product is formed in 64 bits
    // before it is narrowed. Each call first asks the device for the overlap id, which can block.
    auto timeline = [&](std::uint32_t unit, std::int32_t span) {
        const int overlap = FirstOverlapId(*device, time);
        device->RequestTimeline(unit, start, std::int32_t(std::int64_t(start) + std::int64_t(range) * span), overlap,
                                overlap);
    };
    switch (param.GetStatusUnit()) {
    case PDI_RECORD_STATUS_UNIT_MONTH: qCDebug(lcDevport6Sdk, "PDI_RECORD_STATUS_UNIT_MONTH"); break;
    case PDI_RECORD_STATUS_UNIT_DAY: qCDebug(lcDevport6Sdk, "PDI_RECORD_STATUS_UNIT_DAY"); break;
    case PDI_RECORD_STATUS_UNIT_HOUR: qCDebug(lcDevport6Sdk, "PDI_RECORD_STATUS_UNIT_HOUR"); break;
    case PDI_RECORD_STATUS_UNIT_MINUTE: qCDebug(lcDevport6Sdk, "PDI_RECORD_STATUS_UNIT_MINUTE"); break;
    case PDI_RECORD_STATUS_UNIT_START_END_RANGE:
        qCDebug(lcDevport6Sdk, "PDI_RECORD_STATUS_UNIT_START_END_RANGE");
        device->RequestDeviceInfo();
        // Reports from the device information the session holds at this moment; a kDeviceInfo
        // reply arriving at OnTimeline reports the range again.
        ReportRange(*device);
        break;
    case PDI_RECORD_STATUS_UNIT_O2_1MIN:
        qCDebug(lcDevport6Sdk, "PDI_RECORD_STATUS_UNIT_O2_1MIN");
        // Minute items, with the range counted in hours.
        timeline(60, 3600);
        break;
    case PDI_RECORD_STATUS_UNIT_O2_30MIN:
        qCDebug(lcDevport6Sdk, "PDI_RECORD_STATUS_UNIT_O2_30MIN");
        timeline(1800, 3600);
        break;
    case PDI_RECORD_STATUS_UNIT_O2_1DAY:
        qCDebug(lcDevport6Sdk, "PDI_RECORD_STATUS_UNIT_O2_1DAY");
        // Here the range counts days, so 31 asks for 2678400 seconds.
        timeline(86400, 86400);
        break;
    default:
        break;
    }
    const QString text = CXmlSerializer::ToText(param);
    if (reply)
        *reply = text;
    return !text.isEmpty();
}

// The void pointer must have been made from a CPDISearch pointer: the class has two bases, and a
// pointer to one of them could be off after this cast.
void CPDISearch::OnTimeline(const unsigned char *payload, int, void *object)
{
    if (payload && object)
        static_cast<CPDISearch *>(object)->DeliverTimeline(payload);
}

void CPDISearch::DeliverTimeline(const unsigned char *payload)
{
    // A reply that comes in after the object has let its session go ends here.
    const auto device = Bound();
    if (!device)
        return;
    switch (U32(payload, 0)) {
    case kDeviceInfo: ReportRange(*device); return;
    case kTimeline: ReportTimeline(*device, payload); return;
    default: return;
    }
}

// Called on the host's thread by GetRecordStatus and on the SDK's by DeliverTimeline.
void CPDISearch::ReportRange(const SdkDevice &device)
{
    const auto tail = device.GetDeviceInfoTail();
    const auto info = device.GetDeviceInfo();
    // Widened to 64 bits so that taking off an hour below can't overflow.
    const qint64 dstEnd = I32(info.data(), 208);
    const QDateTime now = QDateTime::currentDateTime();
    RecordRangeTimes range;
    // The host's local clock reading relabelled as UTC, to be comparable with the device's times
    // beside it.
    range.now = QDateTime(now.date(), now.time(), Qt::UTC);
    range.first = QDateTime::fromSecsSinceEpoch(U32(tail.data(), 4), Qt::UTC);
    range.last = QDateTime::fromSecsSinceEpoch(U32(tail.data(), 8), Qt::UTC);
    // The hour before the DST end and the end itself: an end of 7200 gives 3600 and 7200.
    range.unused[0] = QDateTime::fromSecsSinceEpoch(dstEnd - 3600, Qt::UTC);
    range.unused[1] = QDateTime::fromSecsSinceEpoch(dstEnd, Qt::UTC);
    // The address is that of a local, so the receiver must finish with the range before this call
    // returns.
    NotifyCode(GetHandle(), PDI_NOTIFY_RECORD_RANGE, reinterpret_cast<intptr_t>(&range), 0);
}

// The seconds per item choose the map: up to 60 the minute map, up to 1800 the half-hour map, up
// to 86400 the day map. A larger unit notifies nothing.
void CPDISearch::ReportTimeline(const SdkDevice &device, const unsigned char *p)
{
    const std::size_t size = BlockSize(p);
    // Covers the fixed fields read below, the last of which ends at byte 68.
    if (size < kTimelineFlagsAt)
        return;
    const std::uint32_t unit = U32(p, 40);
    // Held in 64 bits so that end - start can't overflow.
    const std::int64_t start = I32(p, 44), end = I32(p, 48);
    const std::uint64_t n = U32(p, 60);
    // No device has more channels than the SDK numbers.
    const std::uint64_t c = std::min<std::uint64_t>(U32(p, 64), SdkDevice::kMaxChannel + 1);
    // The flags are the device's word: a reply that does not hold them all is dropped.
    if (n && c && n > (size - kTimelineFlagsAt) / 2 / c)
        return;
    // Flags are 16-bit little-endian, all items of one channel before the next: with n = 60,
    // channel 1 item 2 is at 92 + 2 * 62 = 216. The check above keeps this inside the block while
    // channel < c and item < n. A block of 100 bytes holds four flags, so two channels may have
    // two items each, not three.
    const auto flags = [&](std::uint64_t channel, std::uint64_t item) {
        const std::size_t at = kTimelineFlagsAt + 2 * std::size_t(channel * n + item);
        return std::uint16_t(p[at] | p[at + 1] << 8);
    };
    const std::int64_t hours = (end - start) / 3600;
    // The half-hour and day maps: `per` cells a channel, as many channels as the cells hold.
    const auto sendCells = [&](auto &map, const char *name, std::uint64_t per, int code) {
        const QLatin1String label(name);
        SDK_LOG(&device, QStringLiteral("== TIMELINE %1 Start ==").arg(label));
        SDK_LOG(&device, QStringLiteral("API_RESPONSE_TIMELINE Channel Cnt : %1").arg(c));
        SDK_LOG(&device, QStringLiteral("API_RESPONSE_TIMELINE Item Cnt : %1").arg(n));
        SDK_LOG(&device, QStringLiteral("== TIMELINE %1 End ==").arg(label));
        map.start = start;
        // The map has a fixed size, so channels and items beyond it are dropped.
        const std::uint64_t channels = std::uint64_t(std::size(map.cells)) / per;
        // Rows in the map are per cells apart, not n, so a channel's place doesn't depend on how
        // many items the device sent.
        for (std::uint64_t ch = 0; ch < std::min(c, channels); ++ch)
            for (std::uint64_t i = 0; i < std::min(n, per); ++i)
                map.cells[ch * per + i] = RecordType(flags(ch, i));
        NotifyCode(GetHandle(), code, reinterpret_cast<intptr_t>(&map), 0);
    };

    if (unit <= 60) {
        // The end cut down to whole hours from start: 0 to 5400 gives one hour and a window that
        // ends at 3600.
        const std::int64_t window = start + hours * 3600;
        const std::int64_t dstEnd = device.GetDstEndTime();
        const std::int64_t overlapStart = device.GetDstOverlapStart();
        const bool dstSet = device.IsDstEndSet();
        // Compared as unsigned, a negative time becomes huge and falls beyond the window instead
        // of before it.
        const auto u = [](std::int64_t v) { return std::uint64_t(v); };
        // Item index at which the repeated hour begins, or -1 when that moment is outside the
        // window. With start 0 and the overlap at 7200 it is 120.
        const std::int64_t first =
            u(start) <= u(overlapStart) && u(overlapStart) <= u(window) ? (overlapStart - start) / 60 : -1;
        std::int64_t last;
        // Item index of the DST end, counted from start: with start 0 and an end at 10800 it is
        // 180. An end before start gives -1, so no item is marked.
        if (u(start) <= u(dstEnd) && u(dstEnd) <= u(window))
            last = (dstEnd - start) / 60;
        else if (u(dstEnd) < u(window))
            last = -1;
        else
            last = first != 0 ? 1440 : -1;
        // One entry per channel, each with two parallel lists of n items: the record type and the
        // repeated-hour mark.
        MinuteRecordMap map;
        map.start = start;
        map.hours = hours;
        map.entries.resize(std::size_t(c));
        for (std::uint64_t ch = 0; ch < c; ++ch) {
            MinuteRecordEntry &entry = map.entries[std::size_t(ch)];
            entry.minutes.resize(std::size_t(n));
            entry.second.resize(std::size_t(n));
            for (std::uint64_t i = 0; i < n; ++i) {
                entry.minutes[std::size_t(i)] = RecordType(flags(ch, i));
                // Both limits are included: first 120 and last 180 mark items 120 to 180. Without
                // a DST end set on the device, nothing is marked.
                entry.second[std::size_t(i)] = dstSet && first <= std::int64_t(i) && std::int64_t(i) <= last ? 1 : 0;
            }
        }
        NotifyCode(GetHandle(), PDI_NOTIFY_MINUTE_MAP, reinterpret_cast<intptr_t>(&map), 0);
    } else if (unit <= 1800) {
        // Owned by this branch and freed when it ends, so the receiver can't keep the pointer
        // after NotifyCode.
        auto map = std::make_unique<HalfHourRecordMap>();
        map->hours = hours;
        sendCells(*map, "HalfHour", HalfHourRecordMap::kMaxCount, PDI_NOTIFY_HALF_HOUR_MAP);
    } else if (unit <= 86400) {
        auto map = std::make_unique<DayRecordMap>();
        // Whole days only; a remainder is cut off.
        map->days = (end - start) / 86400;
        sendCells(*map, "Day", DayRecordMap::kMaxDays, PDI_NOTIFY_DAY_MAP);
    }
}

// Returns the length of the reply text in UTF-16 units, or 0 on failure. The device's ids are
// added behind those already in the request.
int CPDISearch::GetOverlappedInfo(const QString &request, QString *reply)
{
    CPDISearchOverlappedInfoParam param;
    if (!CXmlSerializer::FromText(request, param) || m_slot.Handle() < 0)
        return 0;
    QList<int> ids = param.GetOverlappedIDs();
    // When the registry no longer has the device, the request's own ids are still sent back.
    if (const auto device = Device()) {
        for (int id : OverlapIds(*device, param.GetPlaybackTime()))
            ids.append(id);
    }
    param.SetOverlappedIDs(ids);
    const QString text = CXmlSerializer::ToText(param);
    if (!reply)
        return 0;
    *reply = text;
    return int(text.size());
}

// Only records the choice; the device isn't contacted.
bool CPDISearch::SelectOverlappedSection(const QString &xml)
{
    CPDISearchOverlappedInfoParam param;
    if (!CXmlSerializer::FromText(xml, param) || m_slot.Handle() < 0)
        return false;
    const QList<int> ids = param.GetOverlappedIDs();
    const int first = ids.isEmpty() ? 0 : ids.front();
    // Only the first id counts, and only the value 1 selects the later section: {1, 0} sets the
    // flag, while {0, 1}, {2} and an empty list clear it.
    m_laterSection = first == 1;
    qCDebug(lcDevport6Sdk, "Select OverlapID : %d", first);
    return true;
}

// Adds up the blocks' sizes; a block too short to hold the field at bytes 44 to 47 adds nothing.
quint64 CPDISearch::ReadSizeMiB(const std::vector<SdkReplyBuffer> &replies)
{
    quint64 mib = 0;
    for (const SdkReplyBuffer &reply : replies)
        if (BlockSize(reply) >= 48)
            mib += U32(reply->data(), 44);
    return mib;
}

// The return value is 0 on every path; the size goes out with PDI_NOTIFY_CLIP_SIZE. The early
// returns send no notification, while a refused or timed-out request reports size 0.
long long CPDISearch::CalcExportDataSize(const QString &xml)
{
    CPDIExportCalcSizeParam param;
    if (!ReadWhenConnected(xml, param))
        return 0;
    const auto device = Device();
    if (!device)
        return 0;
    m_exportSize = 0;
    const bool useStart = param.IsUseStartDst(), useEnd = param.IsUseEndDst();
    // With either DST flag set the overlap query is skipped and the unflagged end gets -1: only
    // the start flagged gives 10000 and -1. With neither, both ends share the first overlap id.
    const int base = useStart || useEnd ? -1 : FirstOverlapId(*device, param.GetStartTime());
    // Kept in a local because both iterators below must come from the same list.
    const QList<int> listed = param.GetChannels();
    const std::vector<int> channels(listed.begin(), listed.end());
    int key = 0;
    if (device->RequestBackupSize(!param.IsStream1(), Seconds(param.GetStartTime()), Seconds(param.GetEndTime()),
                                  useStart ? kDstSectionId : base, useEnd ? kDstSectionId : base, channels, &key, true)) {
        // From MiB to bytes: 3 becomes 3145728.
        m_exportSize = ReadSizeMiB(Await(*device, key, 30000)) << 20;
    }
    // Passes the address of a member, which outlives this call but is overwritten by the next
    // calculation.
    NotifyCode(GetHandle(), PDI_NOTIFY_CLIP_SIZE, reinterpret_cast<intptr_t>(&m_exportSize), 0);
    return 0;
}

// Builds the request that family and list select, and returns whether it was accepted. On success
// the key is what Await needs.
bool CPDISearch::SendSearch(Family family, bool list, SdkDevice &device, const CPDISearchEventParam &param, int *key)
{
    const QDateTime from = Devport6AsUtc(param.GetStartTime());
    // Not const because the cut below may move it: an ordinary search from 1 May 00:00 to 4 May
    // 00:00 ends at 2 May 00:00. The other families keep the full range.
    QDateTime to = Devport6AsUtc(param.GetEndTime());
    // The device searches ordinary events one day at a time.
    if (family == Ordinary && from.msecsTo(to) > 86400000)
        to = from.addSecs(86400);
    const bool useStart = param.IsUseStartDst(), useEnd = param.IsUseEndDst();
    // Same choice of section as in CalcExportDataSize. It can cost a wait of its own before the
    // search is even sent.
    const int base = useStart || useEnd ? -1 : FirstOverlapId(device, from);
    const int startId = useStart ? kDstSectionId : base, endId = useEnd ? kDstSectionId : base;
    const std::int32_t start = std::int32_t(from.toSecsSinceEpoch()), end = std::int32_t(to.toSecsSinceEpoch());
    const QList<int> listed = param.GetChannels();
    const std::vector<int> channels(listed.begin(), listed.end());
    switch (family) {
    case Ordinary: {
        // Types that the table doesn't know are lost here, so a list of only unknown ones sends 0.
        const std::uint32_t bits = EventBits(param.GetEventTypes(), false);
        // The ordinary list request carries the total stored by the last count. List() refuses
        // totals of 0 or less, so the cast never sees a negative number.
        return list ? device.RequestEventList(start, end, startId, endId, channels, bits, std::uint32_t(m_eventCount),
                                              key, true)
                    : device.RequestEventCount(start, end, startId, endId, channels, bits, key, true);
    }
    case Analytics: {
        const std::uint32_t bits = EventBits(param.GetEventTypes(), true);
        return list ? device.RequestVaEventList(start, end, startId, endId, channels, bits, key, true)
                    : device.RequestVaEventCount(start, end, startId, endId, channels, bits, key, true);
    }
    case Text: {
        // Text searches select by keyword; the host's event types aren't used.
        const std::string keyword = FilterKeyword(param.GetFilter());
        return list ? device.RequestTextEventList(start, end, startId, endId, channels, keyword, key, true)
                    : device.RequestTextEventCount(start, end, startId, endId, channels, keyword, key, true);
    }
    }
    return false;
}

std::vector<SdkReplyBuffer> CPDISearch::Search(Family family, bool list, const QString &xml)
{
    CPDISearchEventParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return {};
    // The shared pointer keeps the session alive through the long wait, even if another thread
    // disconnects meanwhile.
    const auto device = Device();
    if (!device)
        return {};
    int key = 0;
    if (!SendSearch(family, list, *device, param, &key))
        return {};
    // Ordinary searches may take up to 300 seconds and the others 30, with the calling thread
    // blocked throughout.
    return Await(*device, key, family == Ordinary ? 300000 : 30000);
}

// Sums the counts of all blocks. An ordinary block needs at least 64 bytes to be counted, the
// others 84.
std::int64_t CPDISearch::ReadCount(Family family, const std::vector<SdkReplyBuffer> &replies)
{
    const std::size_t countAt = family == Ordinary ? 60 : 80;
    // 64 bits, so that adding many 32-bit counts doesn't overflow; Count() clamps the result.
    std::int64_t total = 0;
    for (const SdkReplyBuffer &reply : replies)
        if (BlockSize(reply) >= countAt + 4)
            total += I32(reply->data(), countAt);
    return total;
}

QStringList CPDISearch::ReadLines(Family family, const std::vector<SdkReplyBuffer> &replies)
{
    QStringList lines;
    for (const SdkReplyBuffer &reply : replies) {
        if (!reply)
            continue;
        const unsigned char *b = reply->data();
        const std::size_t size = BlockSize(reply);
        const bool ordinary = family == Ordinary;
        // Ordinary entries are 40 bytes from byte 52; the other two families share a layout of
        // 1080-byte entries from byte 84.
        const std::size_t countAt = ordinary ? 48 : 80, entriesAt = ordinary ? 52 : 84, entry = ordinary ? 40 : 1080;
        // The length test comes first because the word at 44 may be read only once the block is
        // known to reach it. It also keeps the subtraction below from wrapping.
        if (size < entriesAt || (ordinary && U32(b, 44) == 1))
            continue;
        // Only the whole entries the reply holds.
        const std::int32_t counted = I32(b, countAt);
        // An ordinary block of 152 bytes holds (152 - 52) / 40 = 2 entries, so a claimed count of
        // 5 is cut to 2.
        const std::size_t held = (size - entriesAt) / entry;
        // A negative count must be caught before the cast, which would turn it into a huge one.
        const std::size_t n = counted > 0 ? std::min(std::size_t(counted), held) : 0;
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char *e = b + entriesAt + entry * i;
            const std::int32_t channel = I32(e, 0);
            const std::uint32_t time = U32(e, 4);
            if (family == Text) {
                const char *chars = reinterpret_cast<const char *>(e + 56);
                // The text has 1024 bytes at most and may fill them without a terminator, so the
                // search for the zero stops at the end of the entry.
                const void *nul = std::memchr(chars, 0, entry - 56);
                const int length = int(nul ? static_cast<const char *>(nul) - chars : std::ptrdiff_t(entry - 56));
                // Text and time go in with one two-argument arg() call, so a "%3" inside the
                // device's text isn't taken for a placeholder. The channel is written as the
                // device numbers it.
                lines << QStringLiteral("%1;%2;%3").arg(channel).arg(QString::fromUtf8(chars, length),
                                                                     Stamp(time, QStringLiteral(" ")));
            } else {
                const int value = EventValue(U32(e, ordinary ? 8 : 12), !ordinary);
                // Channels count from 1 here, unlike in text lines. Ordinary channel 0 with bit
                // 0x08 at 86400 gives "1|2|1970-01-02|00:00:00". The sum is widened so that the
                // largest channel number can't overflow.
                lines << QStringLiteral("%1|%2|%3").arg(qint64(channel) + 1).arg(value).arg(Stamp(time, QStringLiteral("|")));
            }
        }
    }
    return lines;
}

// Runs the count search and keeps the total for List(), which depends on it. Without a connection,
// both the caller's value and the stored total stay as they were.
bool CPDISearch::Count(Family family, const QString &xml, int *count)
{
    if (!IsConnected())
        return false;
    int &stored = family == Ordinary ? m_eventCount : family == Text ? m_textEventCount : m_vaEventCount;
    if (count)
        *count = 0;
    // Cleared before the search, so that after a failure List() doesn't go by an older total.
    stored = 0;
    const std::vector<SdkReplyBuffer> replies = Search(family, false, xml);
    // No blocks at all is a failure; blocks that add up to 0 are a success with count 0.
    if (replies.empty())
        return false;
    const std::int64_t total = ReadCount(family, replies);
    // Totals outside the int range are held at its limits instead of wrapping.
    const int sum = int(std::max<std::int64_t>(INT32_MIN, std::min<std::int64_t>(INT32_MAX, total)));
    if (count)
        *count = sum;
    stored = sum;
    qCDebug(lcDevport6Sdk, "%s%d",
            family == Ordinary ? "Event Count : " : family == Text ? "POS Event Count : " : "VA Event Count : ", sum);
    return true;
}

// Works only after a count of the same family found something: the initial -1 and a total of 0 are
// both refused without asking the device. The total isn't used up, so a list can be fetched again.
bool CPDISearch::List(Family family, const QString &xml, QString *text)
{
    const int stored = family == Ordinary ? m_eventCount : family == Text ? m_textEventCount : m_vaEventCount;
    if (!IsConnected() || stored <= 0)
        return false;
    const std::vector<SdkReplyBuffer> replies = Search(family, true, xml);
    if (replies.empty())
        return false;
    const QStringList lines = ReadLines(family, replies);
    // Appends, so text already in the caller's string stays in front, with no separator put
    // between.
    if (text)
        text->append(lines.join(family == Text ? QStringLiteral("\r\n") : QStringLiteral(",")));
    return true;
}

// The six host calls differ only in family and in count or list; the Pos pair uses the Text
// family. For each family the count must come before the list.
bool CPDISearch::GetEventCount(const QString &xml, int *count) { return Count(Ordinary, xml, count); }
bool CPDISearch::GetEvents(const QString &xml, QString *text) { return List(Ordinary, xml, text); }
bool CPDISearch::GetPosEventCount(const QString &xml, int *count) { return Count(Text, xml, count); }
bool CPDISearch::GetPosEvents(const QString &xml, QString *text) { return List(Text, xml, text); }
bool CPDISearch::GetVAEventCount(const QString &xml, int *count) { return Count(Analytics, xml, count); }
bool CPDISearch::GetVAEvents(const QString &xml, QString *text) { return List(Analytics, xml, text); }

} // namespace devport6
