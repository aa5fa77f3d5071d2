/*
 * Turns lists of time records into day, minute and half-hour maps of which camera recorded when. A
 * record is a grid of blocks by cameras, read through Blocks and Entry, which keep its stated
 * counts within the array. Times are handled as wall-clock values labelled UTC, so record starts
 * and host times compare directly. DayRecordsFromDates builds records in the layout RecordedDates
 * reads, and DayMap needs the date order RecordedDates gives.
 */
#include "devport5records.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

namespace devport5 {

// An invalid time gives 0, which is also the start of 1970, so callers that must tell them apart
// test valid themselves.
std::int64_t Seconds(const g2_time &t)
{
    return t.valid ? g2_time_to_time32_t(&t) : 0;
}

QDateTime WallAsUtc(const g2_time &t)
{
    return QDateTime::fromSecsSinceEpoch(Seconds(t), Qt::UTC);
}

// Keeps the local date and time but relabels them UTC: at UTC+9, 00:00 UTC becomes 09:00 UTC. A
// second pass would shift it again.
QDateTime WallAsUtc(const QDateTime &t)
{
    const QDateTime local = t.toLocalTime();
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

void SortByStart(std::list<g2_record_info> &records)
{
    records.sort([](const g2_record_info &a, const g2_record_info &b) { return Seconds(a.start) < Seconds(b.start); });
}

// Entries lie block after block: with 16 cameras, block 2, camera 3 is entry 35. Null means the
// record holds no such entry, so callers test for it.
const g2_time_range *Entry(const g2_record_info &record, int block, int camera)
{
    const std::size_t capacity = std::min<std::size_t>(record.count, sizeof record.ranges / sizeof record.ranges[0]);
    if (block < 0 || camera < 0 || block >= record.blocks || camera >= record.cameras)
        return nullptr;
    const std::size_t i = std::size_t(block) * record.cameras + std::size_t(camera);
    return i < capacity ? &record.ranges[i] : nullptr;
}

// The blocks a record really holds: its block count as far as its entries
// reach, so that a record's counts alone cannot make a long loop.
int Blocks(const g2_record_info &record)
{
    const std::size_t capacity = std::min<std::size_t>(record.count, sizeof record.ranges / sizeof record.ranges[0]);
    if (record.cameras == 0)
        return 0;
    // Rounds up so that a partly filled last block counts: 100 entries at 16 cameras allow 7
    // blocks, and Entry returns null for the last 12 places.
    return int(std::min<std::size_t>(record.blocks, (capacity + record.cameras - 1) / record.cameras));
}

namespace {

// Each record that starts within [from, to], with its start in seconds
// after from.
template <class Take>
void ForRecordsIn(const std::list<g2_record_info> &records, std::int64_t from, std::int64_t to, Take take)
{
    for (const auto &r : records) {
        const std::int64_t t = Seconds(r.start);
        if (r.start.valid && t >= from && t <= to)
            take(r, t - from);
    }
}

// Each recorded entry of one block whose camera the maps hold.
template <class Mark>
void ForRecordedEntries(const g2_record_info &record, int block, Mark mark)
{
    for (int c = 0; c < record.cameras; ++c) {
        const g2_time_range *e = Entry(record, block, c);
        if (e && e->flags && e->camera >= 0 && e->camera < kCameras)
            mark(*e);
    }
}

} // namespace

// Gives each recorded day once, in date order, with the value of the first record that showed it.
// Table columns count from the first recorded day met, so records should come sorted by start: an
// earlier day met later is returned but misses the table.
std::vector<RecordedDate> RecordedDates(const std::list<g2_record_info> &records, DayRecordMap *table)
{
    if (table)
        *table = DayRecordMap();
    std::map<QDate, std::int32_t> days;
    QDate first;
    for (const auto &r : records) {
        const QDate start = WallAsUtc(r.start).date();
        if (!r.start.valid || !start.isValid())
            continue;
        // Day blocks count from 1: block 1 is the start date, block 5 is four days later, and
        // block 0 is skipped.
        for (int k = 1; k < Blocks(r); ++k) {
            const QDate day = start.addDays(k - 1);
            bool any = false;
            for (int c = 0; c < r.cameras; ++c) {
                const g2_time_range *e = Entry(r, k, c);
                if (!e || !e->flags)
                    continue;
                any = true;
                if (!table)
                    continue;
                if (!first.isValid())
                    first = day;
                const qint64 i = first.daysTo(day);
                if (e->camera >= 0 && e->camera < kCameras && i >= 0 && i < DayRecordMap::kMaxDays)
                    table->cells[e->camera * DayRecordMap::kMaxDays + i] = 1;
            }
            if (any && !days.count(day))
                days[day] = r.value;
        }
    }
    std::vector<RecordedDate> out;
    for (const auto &d : days)
        out.push_back({d.first, d.second});
    return out;
}

// Fills one cell per day from the request date, in the first kMaxDays cells only: a request on 10
// March puts 12 March in cell 2.
void DayMap(const std::vector<RecordedDate> &dates, const QDateTime &requestTime, DayRecordMap *map)
{
    *map = DayRecordMap();
    const QDateTime request = WallAsUtc(requestTime);
    map->start = request.toSecsSinceEpoch();
    map->days = DayRecordMap::kMaxDays;
    for (const auto &d : dates) {
        if (d.date < request.date())
            continue;
        const qint64 i = request.date().daysTo(d.date);
        // Stopping here relies on ascending dates, as RecordedDates returns them.
        if (i >= DayRecordMap::kMaxDays)
            break;
        map->cells[i] = 1;
    }
}

void MinuteMap(const std::list<g2_record_info> &records, const QDateTime &rangeStart, const QDateTime &rangeEnd,
               MinuteRecordMap *map)
{
    QDateTime start = WallAsUtc(rangeStart);
    // Minute 0 is the top of the hour: a range from 10:20 also takes records that start from 10:00
    // on.
    start.setTime(QTime(start.time().hour(), 0));
    const std::int64_t from = start.toSecsSinceEpoch();
    const std::int64_t to = WallAsUtc(rangeEnd).toSecsSinceEpoch();
    map->entries.assign(kCameras, MinuteRecordEntry());
    // Copied from a block of zeros: one move per row instead of a loop per cell.
    static const std::int32_t kNone[MinuteRecordMap::kCells] = {};
    for (auto &e : map->entries) {
        e.minutes.assign(std::begin(kNone), std::end(kNone));
        e.second.assign(std::begin(kNone), std::end(kNone));
    }
    map->start = from;
    map->hours = (to - from) / 3600;
    ForRecordsIn(records, from, to, [map](const g2_record_info &r, std::int64_t offset) {
        const std::int64_t m = offset / 60;
        if (m > 1380)
            return;
        for (int k = 0; k < Blocks(r); ++k) {
            const std::int64_t i = m + k;
            if (i >= MinuteRecordMap::kCells)
                continue;
            ForRecordedEntries(r, k, [map, i](const g2_time_range &e) {
                // Bit 0x8 wins over 0x2, and a later record overwrites what an earlier one set for
                // the same minute.
                map->entries[std::size_t(e.camera)].minutes[std::size_t(i)] =
                    (e.flags & 0x8) ? 23 : (e.flags & 0x2) ? 21 : 1;
            });
        }
    });
}

// Cells count from midnight of the start day. A block covers one hour and sets two cells: for a
// record starting at 05:30, h is 5 and block 1 sets cells 12 and 13.
void HalfHourMap(const std::list<g2_record_info> &records, const QDateTime &rangeStart, const QDateTime &rangeEnd,
                 HalfHourRecordMap *map)
{
    std::memset(map->cells, 0, sizeof map->cells);
    const QDateTime start(WallAsUtc(rangeStart).date(), QTime(0, 0), Qt::UTC);
    const std::int64_t from = start.toSecsSinceEpoch();
    const std::int64_t to = WallAsUtc(rangeEnd).toSecsSinceEpoch();
    map->start = from;
    map->hours = (to - from) / 3600;
    ForRecordsIn(records, from, to, [map](const g2_record_info &r, std::int64_t offset) {
        const std::int64_t h = offset / 3600;
        for (int j = 0; j < Blocks(r); ++j) {
            const std::int64_t cell = 2 * (h + j);
            if (cell + 1 >= HalfHourRecordMap::kMaxCount)
                break;
            ForRecordedEntries(r, j, [map, cell](const g2_time_range &e) {
                map->cells[e.camera * HalfHourRecordMap::kMaxCount + cell] = 1;
                map->cells[e.camera * HalfHourRecordMap::kMaxCount + cell + 1] = 1;
            });
        }
    });
}

std::list<g2_record_info> DayRecordsFromDates(const g2_date_array &dates)
{
    std::list<g2_record_info> out;
    const std::uint32_t n = std::min<std::uint32_t>(dates.count, sizeof dates.dates / sizeof dates.dates[0]);
    g2_record_info *month = nullptr;
    for (std::uint32_t i = 0; i < n; ++i) {
        const g2_time &d = dates.dates[i];
        // The day picks one of the 32 blocks below, so values outside 1 to 31 must not pass.
        if (!d.valid || d.day < 1 || d.day > 31)
            continue;
        if (!month || month->start.year != d.year || month->start.month != d.month) {
            out.emplace_back();
            // The pointer stays good while the list grows, because std::list never moves its
            // elements.
            month = &out.back();
            std::memset(month, 0, sizeof *month);
            month->kind = 2;
            g2_time_from_elements(&month->start, d.year, d.month, 1, 0, 0, 0);
            month->blocks = 32;
            month->cameras = kCameras;
            month->count = 32 * kCameras;
            for (int k = 0; k < 32; ++k) {
                for (int c = 0; c < kCameras; ++c)
                    month->ranges[k * kCameras + c].camera = c;
            }
        }
        for (int c = 0; c < kCameras; ++c)
            month->ranges[d.day * kCameras + c].flags = 1;
    }
    return out;
}

} // namespace devport5
