/*
 * Turns each of the three record maps into a PB_REC_INFO, bounding the span and the channel count
 * before a cell is copied. The half-hour and day maps share one block copier, while the minute
 * map, with an entry per channel and a second array for the repeated hour, is read by itself. The
 * result owns its cells and does not depend on the map after the call.
 */
#include "recordinfo.h"

#include <pdi/pdirecordmaps.h>

#include <algorithm>

namespace {

// The plug-in's count, kept within 0..limit.
std::size_t Span(std::int64_t count, std::int64_t perUnit, std::size_t limit)
{
    // A negative count would become a huge size in the unsigned result.
    if (count <= 0)
        return 0;
    // Dividing the limit, not multiplying the count first, keeps a huge count from overflowing.
    // With a limit of 48 and 2 cells per unit, a count of 30 is above 24 and gives 48; a count of
    // 10 gives 20.
    return count > std::int64_t(limit) / perUnit ? limit : std::size_t(count * perUnit);
}

// The half-hour and day maps keep the channels one after another in
// blocks of a fixed size.
PB_REC_INFO Blocks(const std::int32_t *cells, std::size_t total, std::size_t block, std::int64_t start,
                   std::int64_t count, std::int64_t perUnit, int channels)
{
    // Whole blocks only, so a channel below this number has n cells to read.
    const std::size_t held = total / block;
    PB_REC_INFO info;
    info.start = std::uint64_t(std::max<std::int64_t>(start, 0));
    info.spanCount = std::uint64_t(std::max<std::int64_t>(count, 0));
    const std::size_t n = Span(count, perUnit, block);
    info.channels.resize(std::size_t(std::max(channels, 0)));
    for (int c = 0; c < int(info.channels.size()); ++c) {
        std::vector<int> &out = info.channels[std::size_t(c)].cells;
        if (std::size_t(c) < held)
            out.assign(cells + std::size_t(c) * block, cells + std::size_t(c) * block + n);
        else
            out.assign(n, 0);
    }
    return info;
}

} // namespace

PB_REC_INFO RecordInfoOf(const MinuteRecordMap &map, int channels)
{
    PB_REC_INFO info;
    info.start = std::uint64_t(std::max<std::int64_t>(map.start, 0));
    info.spanCount = std::uint64_t(std::max<std::int64_t>(map.hours, 0));
    const std::size_t n = Span(map.hours, 60, MinuteRecordMap::kCells);
    info.channels.resize(std::size_t(std::max(channels, 0)));
    for (std::size_t c = 0; c < info.channels.size(); ++c) {
        PB_REC_INFO::Channel &out = info.channels[c];
        out.cells.assign(n, 0);
        out.dst.assign(n, 0);
        if (c >= map.entries.size())
            continue;
        const MinuteRecordEntry &entry = map.entries[c];
        std::copy_n(entry.minutes.begin(), std::min(n, entry.minutes.size()), out.cells.begin());
        std::copy_n(entry.second.begin(), std::min(n, entry.second.size()), out.dst.begin());
    }
    return info;
}

PB_REC_INFO RecordInfoOf(const HalfHourRecordMap &map, int channels)
{
    return Blocks(map.cells, HalfHourRecordMap::kCells, HalfHourRecordMap::kMaxCount, map.start, map.hours, 2, channels);
}

PB_REC_INFO RecordInfoOf(const DayRecordMap &map, int channels)
{
    return Blocks(map.cells, DayRecordMap::kCells, DayRecordMap::kMaxDays, map.start, map.days, 1, channels);
}
