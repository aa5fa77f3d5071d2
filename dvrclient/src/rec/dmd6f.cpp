/*
 * Lists the days of one .dmd file and, for those days, either record maps or events passing a
 * filter of kinds, text and time. Opening reads the header and the first day; the chain of days is
 * walked on the first query, and the list is kept until a setter drops it. Event pages come from
 * the blocks of one day at a time, loaded on demand and replaced when another day is asked for. A
 * day list on top runs a finder over each flagged 10-minute file, numbers the matches through the
 * day and copies their texts, because it keeps just one finder open.
 */
#include "dmd6f.h"

#include "dl_common.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace qelint {

namespace {

void trace(int line, const char *what)
{
    dl_log("dmd6f.cpp:%d %s", line, what);
}

// A listed day. index is its position in the file's chain, which differs from its position in the
// list once a day without matches is passed over. start and end are the seconds of the day
// searched, kept so that a later reload finds the same matches as count.
struct DayEntry {
    uint64_t offset;
    int index;
    int count;
    int start;
    int end;
    uint16_t year;
    uint8_t month;
    uint8_t day;
};

// counts is indexed by the day of the month itself, so 1 to 31 are used and the sum is the number
// of listed days in the month.
struct Month {
    int year;
    int month;
    int counts[32];
};

struct Block {
    uint64_t offset = 0;
    // The number within the day of the block's entry 0, counting entries that don't match too:
    // 2048 for the third block of 1024.
    int first = 0;
    int before = 0;
    int matches = 0;
    dmd6_event_block block{};
    // One item per entry the block uses: most blocks use few of their 1024,
    // and a block no kind of the filter is in needs none.
    std::vector<std::unique_ptr<char[]>> texts;
    std::vector<uint32_t> textLength;
    // The entries that match, in order: a page of results starts at its
    // match at once, not by counting matches from the block's start.
    std::vector<uint16_t> hits;
};

// The 32 text kinds, one per text input: bit i of a text mask stands for kind 128 + i.
bool isText(int kind)
{
    return kind >= 128 && kind < 160;
}

// Seconds since midnight. sec2 counts half seconds, so 10:15 with sec2 61 gives 36000 + 900 + 30 =
// 36930.
int eventTime(const dmd6_event &e)
{
    return e.hour * 3600 + e.minute * 60 + e.sec2 / 2;
}

// Works in place. The cast matters because tolower is undefined for the negative values a plain
// char can have.
void lower(char *s)
{
    for (; *s; ++s)
        *s = char(std::tolower(static_cast<unsigned char>(*s)));
}

} // namespace

struct dmd6f {
    // Holds kDmd6fValidity once opening has succeeded; the public calls test it through valid()
    // before they use the object.
    int32_t size = 0;
    int fd = -1;
    char path[256] = {};
    dmd6_header header{};
    bool v1568 = false;
    bool mapMode = false;
    uint32_t excluded = 0;
    uint8_t kinds[kDmdEventKinds] = {};
    char text[256] = {};
    bool eventsOnly = false;
    // The range runs from second start of chain day firstDay to second end of chain day lastDay,
    // both ends included. The default end of 86400 lies past the last second, 86399, and so cuts
    // nothing off.
    int firstDay = 0, start = 0, lastDay = 0, end = 86400;
    // Read while opening and kept, so a file with a single day needs no further day read.
    dmd6_day first{};
    int64_t length = 0;
    // Set as soon as the walk begins, so a walk that failed isn't repeated until a setter drops
    // the lists.
    bool listed = false;
    std::vector<DayEntry> days;
    std::vector<Month> calendar;
    // Held one by one: a deque of blocks makes its first 17 KB node with
    // every finder, used or not.
    std::vector<std::unique_ptr<Block>> results;
    // The index in days whose matches results holds, or -1 for none.
    int loaded = -1;
    // The loaded day's info words, which fillResult needs to turn version-1552 codes into picture
    // values.
    uint32_t loadedInfo[kDmdInfoWords] = {};
    int64_t total = 0;
    int loadedStart = 0, loadedEnd = 0;
};

namespace {

bool valid(const dmd6f *f)
{
    return f && f->size == kDmd6fValidity;
}

// Frees the texts as well, so text pointers from earlier results end here.
void dropResults(dmd6f *f)
{
    f->results.clear();
    f->loaded = -1;
    f->total = 0;
}

// Each setter calls this before it changes the filter, since the listed days, their counts and the
// calendar all depend on it.
void dropAll(dmd6f *f)
{
    dropResults(f);
    f->days.clear();
    f->calendar.clear();
    f->listed = false;
}

// The most records of this size that the file could hold. It bounds the walk along a chain whose
// links form a loop; with a length of 0 or less no record is followed.
uint64_t chainLimit(const dmd6f *f, size_t recordSize)
{
    return f->length > 0 ? uint64_t(f->length) / recordSize : 0;
}

// Sum over the enabled kinds of a block's counters, and the text kinds' part.
void countFiltered(const dmd6f *f, const uint32_t counters[kDmdEventKinds], uint64_t *enabled, uint64_t *text)
{
    *enabled = *text = 0;
    for (int k = 0; k < kDmdEventKinds; ++k) {
        if (!f->kinds[k])
            continue;
        *enabled += counters[k];
        if (isText(k))
            *text += counters[k];
    }
}

// Replaces the held results with the day's entries that pass kinds, time and text, and returns how
// many there are. An unreadable block ends the walk, and the matches found before it are kept and
// counted. The caller sets loaded afterwards, because dropResults resets it.
int64_t loadDayEvents(dmd6f *f, const dmd6_day &day, int start, int end)
{
    dropResults(f);
    std::memcpy(f->loadedInfo, day.info, sizeof f->loadedInfo);
    const uint64_t total = dmd6_event_total(day.counters);
    // Rounded up to whole blocks: with 1024 per block, 1025 events need 2.
    const uint64_t blocks =
        std::min<uint64_t>((total + kDmdEventsPerBlock - 1) / kDmdEventsPerBlock, chainLimit(f, kDmdEventBlockSize));
    uint64_t off = day.event_head;
    int64_t matches = 0;
    for (uint64_t bn = 0; bn < blocks && off != 0; ++bn) {
        Block b;
        if (off > uint64_t(INT64_MAX) || dmd6_read_event_block(f->fd, int64_t(off), &b.block) == 0) {
            trace(__LINE__, "event block unreadable");
            break;
        }
        const uint64_t next = b.block.next;
        uint64_t enabled = 0, text = 0;
        countFiltered(f, b.block.counters, &enabled, &text);
        // The block's own counters show whether an enabled kind occurs in it, which saves looking
        // at the entries of the other blocks.
        if (enabled > 0) {
            // Capped at the size of the entry array, so counters that claim more can't lead the
            // loop past its end.
            const uint64_t used = std::min<uint64_t>(dmd6_event_total(b.block.counters), kDmdEventsPerBlock);
            b.texts.resize(used);
            b.textLength.resize(used);
            for (uint64_t i = 0; i < used; ++i) {
                const dmd6_event &e = b.block.entry[i];
                const int t = eventTime(e);
                if (!f->kinds[e.kind] || t < start || t > end)
                    continue;
                if (isText(e.kind)) {
                    // A 40-bit file offset: text_offset gives the low 32 bits and the top byte of
                    // text_packed the high 8. A top byte of 1 with text_offset 0x10 gives
                    // 0x100000010.
                    const uint64_t toff = e.text_offset | uint64_t(e.text_packed >> 24) << 32;
                    // The length is the 21 bits from bit 3 up, so 0x28 means 5 bytes. The cap of
                    // 1999 bounds the allocation whatever the file says.
                    const uint32_t len = std::min<uint32_t>((e.text_packed >> 3) & 0x1FFFFF, 1999);
                    if (toff != 0 && len != 0 && toff <= uint64_t(INT64_MAX)) {
                        // One byte more than the text, all zeroed, so the string is terminated
                        // even when the file's bytes hold no NUL.
                        std::unique_ptr<char[]> buf(new char[len + 1]());
                        if (dl_read_at(f->fd, int64_t(toff), buf.get(), len) == int64_t(len)) {
                            b.texts[i] = std::move(buf);
                            // The text ends at its first NUL, which can make it shorter than the
                            // stored length.
                            b.textLength[i] = uint32_t(std::strlen(b.texts[i].get()));
                        }
                    }
                    // The needle was lowered when it was set, so lowering a copy here makes the
                    // search ignore case while the kept text stays as read. An event whose text
                    // didn't load can't match; kinds without text aren't tested against the
                    // needle.
                    if (f->text[0]) {
                        if (!b.texts[i])
                            continue;
                        std::string low(b.texts[i].get());
                        lower(low.data());
                        if (low.find(f->text) == std::string::npos)
                            continue;
                    }
                }
                b.hits.push_back(uint16_t(i));
                ++b.matches;
            }
        }
        // Blocks without a match are not kept. first still counts them, as it comes from the
        // block's place in the chain.
        if (b.matches > 0) {
            b.offset = off;
            b.first = int(bn * kDmdEventsPerBlock);
            b.before = int(matches);
            matches += b.matches;
            f->results.push_back(std::make_unique<Block>(std::move(b)));
        }
        off = next;
    }
    f->total = matches;
    f->loadedStart = start;
    f->loadedEnd = end;
    return matches;
}

// Keeps the months sorted by the key year * 100 + month, such as 202403, so one binary search
// finds either the month or the place to insert it.
void addToCalendar(dmd6f *f, const dmd6_day &day)
{
    const int key = day.year * 100 + day.month;
    auto it = std::lower_bound(f->calendar.begin(), f->calendar.end(), key,
                               [](const Month &m, int k) { return m.year * 100 + m.month < k; });
    if (it == f->calendar.end() || it->year * 100 + it->month != key)
        it = f->calendar.insert(it, Month{day.year, day.month, {}});
    // The day comes from the file, and a value above 31 would write past counts.
    if (day.day < 32)
        it->counts[day.day] += 1;
}

// Walks the chain once and lists the days that hold something for the current mode and filter. It
// gives -1 only on the call whose walk fails; later calls give 0 with the days found so far, so
// callers check their index against days.
int buildDays(dmd6f *f)
{
    if (f->listed)
        return 0;
    f->listed = true;
    const uint64_t limit = std::min<uint64_t>(f->header.days, chainLimit(f, kDmdDaySize));
    uint64_t off = f->header.first_day;
    dmd6_day day;
    for (uint64_t n = 0; n < limit; ++n) {
        if (n == 0) {
            day = f->first;
        } else if (off == 0 || off > uint64_t(INT64_MAX) || dmd6_read_day(f->fd, int64_t(off), &day) == 0) {
            trace(__LINE__, "day block unreadable");
            return -1;
        }
        const uint64_t here = n == 0 ? f->header.first_day : off;
        DayEntry e{here, int(n), 0, 0, 86400, day.year, day.month, day.day};
        bool list = false;
        // In map mode a day is listed when a camera has an event bit, or, without the events-only
        // flag, a record offset for some hour.
        if (f->mapMode) {
            for (int c = 0; c < 32 && !list; ++c) {
                if (f->eventsOnly)
                    list = day.cam[c].mask != 0;
                else
                    for (int h = 0; h < 24 && !list; ++h)
                        list = day.cam[c].hour[h] != 0;
            }
        } else if (int(n) >= f->firstDay && int(n) <= f->lastDay) {
            // Only the outer days are cut. With days 0 to 2, start 3600 and end 7200, day 0 runs
            // 3600 to 86400, day 1 is whole and day 2 runs 0 to 7200.
            e.start = int(n) == f->firstDay ? f->start : 0;
            e.end = int(n) == f->lastDay ? f->end : 86400;
            // A needle or a cut range has to be tested entry by entry. For a whole day without a
            // needle the day's counters give the count with no event block read.
            if (f->text[0] || e.start > 0 || e.end < 86400) {
                const int64_t m = loadDayEvents(f, day, e.start, e.end);
                e.count = int(std::min<int64_t>(m, INT32_MAX));
                list = m > 0;
                // The index this day is about to get, so this must run before the push_back below.
                // The results stay loaded for the first page unless a later day replaces them.
                if (list)
                    f->loaded = int(f->days.size());
            } else {
                uint64_t enabled = 0, text = 0;
                countFiltered(f, day.counters, &enabled, &text);
                e.count = int(std::min<uint64_t>(enabled, INT32_MAX));
                list = enabled > 0;
            }
        }
        if (list) {
            f->days.push_back(e);
            addToCalendar(f, day);
        }
        off = day.next;
    }
    f->days.shrink_to_fit();
    return 0;
}

// Reads the block of a listed day. A list cut short by a failed walk still serves the days it has.
int dayOf(dmd6f *f, int index, dmd6_day *day)
{
    if (buildDays(f) < 0 && f->days.empty())
        return -1;
    if (index < 0 || index >= int(f->days.size()))
        return -1;
    if (f->header.days == 1) {
        *day = f->first;
        return 0;
    }
    const uint64_t off = f->days[size_t(index)].offset;
    if (off == 0 || off > uint64_t(INT64_MAX) || dmd6_read_day(f->fd, int64_t(off), day) == 0) {
        trace(__LINE__, "day block unreadable");
        return -1;
    }
    return 0;
}

// Text pointers in the result are borrowed from the block and end with it. A text that couldn't be
// loaded comes out as null with length 0.
void fillResult(const dmd6f *f, const Block &b, int i, dmd6f_event *out)
{
    const dmd6_event &e = b.block.entry[i];
    dmd6f_event r{};
    r.kind = e.kind;
    r.hour = e.hour;
    r.minute = e.minute;
    r.sec2 = e.sec2;
    r.duration = e.duration;
    if (isText(e.kind)) {
        r.text = b.texts[size_t(i)].get();
        r.text_length = r.text ? b.textLength[size_t(i)] : 0;
    } else if (f->v1568) {
        r.packed = e.text_packed;
        r.offset = e.text_offset;
    } else {
        // Version 1552: bytes 12..15 of the entry carry rate, two values and a resolution code.
        const int res = (e.text_packed & 0xFF) > 7 ? 0 : int(e.text_packed & 0xFF);
        // Codes out of range fall back to 0. For a packed word of 0x1E000002 the resolution code 2
        // picks width info[63] and height info[71], and the rate code 30 picks info[31], where
        // 25000 becomes 25.
        const int rate = (e.text_packed >> 24) > 59 ? 0 : int(e.text_packed >> 24);
        r.height = uint16_t(f->loadedInfo[69 + res]);
        r.width = uint16_t(f->loadedInfo[61 + res]);
        r.rate = uint8_t(f->loadedInfo[1 + rate] / 1000);
        r.b13 = uint8_t(e.text_packed >> 16);
        r.b14 = uint8_t(e.text_packed >> 8);
    }
    *out = r;
}

// The map bits of the n offsets that name a record.
uint64_t recordedBits(const uint64_t *offsets, int n)
{
    // The shifted 1 has to be 64 bits wide, as the 60 minutes or seconds go past bit 31. Offsets
    // at places 0 and 3 give 9.
    uint64_t bits = 0;
    for (int i = 0; i < n; ++i)
        if (offsets[i] != 0)
            bits |= uint64_t(1) << i;
    return bits;
}

// The cameras' records of one hour of the day in turn, each camera's map
// bits cleared first: each(c, hour) for the cameras not left out that have
// one. -1 when a record can't be read or each gives -1, else 0.
template <typename Each>
int eachCameraHour(dmd6f *f, const dmd6_day &day, int hour, uint64_t recorded[32], uint64_t events[32], Each each)
{
    for (int c = 0; c < 32; ++c) {
        // Cleared before the camera can be skipped, so one left out or without a record reads as
        // empty. After a failure the cameras behind the failing one keep what the caller had in
        // the arrays.
        recorded[c] = events[c] = 0;
        const uint64_t off = day.cam[c].hour[hour];
        if (((f->excluded >> c) & 1) || off == 0)
            continue;
        dmd6_hour h;
        if (off > uint64_t(INT64_MAX) || dmd6_read_hour(f->fd, int64_t(off), &h) == 0) {
            trace(__LINE__, "hour record unreadable");
            return -1;
        }
        if (each(c, h) < 0)
            return -1;
    }
    return 0;
}

} // namespace

// Returns a finder the caller must close, or null. The early returns free the object through the
// unique_ptr, and fail closes the descriptor.
dmd6f *dmd6f_open(const char *path, int map_mode, uint32_t excluded, uint32_t text_mask)
{
    if (!path)
        return nullptr;
    auto f = std::make_unique<dmd6f>();
    f->fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (f->fd < 0) {
        trace(__LINE__, "cannot open the file");
        return nullptr;
    }
    auto fail = [&](int line, const char *what) {
        trace(line, what);
        ::close(f->fd);
        return nullptr;
    };
    if (!dmd6_read_image_header(f->fd, &f->header))
        return fail(__LINE__, "not a .dmd file: no frame-file header at its start or end");
    f->v1568 = f->header.version == kDmdVersion;
    f->mapMode = map_mode != 0;
    f->excluded = excluded;
    f->lastDay = int(f->header.days) - 1;
    std::fill(f->kinds, f->kinds + kDmdEventKinds, uint8_t(1));
    // A camera owns one kind in each of five groups of 32: leaving out camera 3 turns off kinds 3,
    // 35, 67, 99 and 131.
    for (int c = 0; c < 32; ++c)
        if ((excluded >> c) & 1)
            for (int g = 0; g < 5; ++g)
                f->kinds[c + 32 * g] = 0;
    if (f->header.days == 0 || f->header.first_day == 0 || f->header.first_day > uint64_t(INT64_MAX))
        return fail(__LINE__, "the file holds no day");
    if (dmd6_read_day(f->fd, int64_t(f->header.first_day), &f->first) == 0)
        return fail(__LINE__, "first day block unreadable");
    // Judged by the first day's counters alone, before any filter is set.
    if (!f->mapMode && text_mask != 0) {
        uint64_t sum = 0;
        for (int i = 0; i < 32; ++i)
            if ((text_mask >> i) & 1)
                sum += f->first.counters[128 + i];
        if (sum == 0)
            return fail(__LINE__, "no text event of the asked inputs");
    }
    // chainLimit depends on this length; without it no further day or event block would be
    // followed.
    f->length = dl_file_length(f->fd);
    std::strncpy(f->path, path, sizeof f->path - 1);
    f->size = kDmd6fValidity;
    return f.release();
}

// Ignores null, which the day list relies on when it has no finder open.
void dmd6f_close(dmd6f *f)
{
    if (!valid(f))
        return;
    rec_dispose(f, &dmd6f::size);
}

// Overwrites the flags of the text kinds too, so a text mask has to be set after the kinds.
int dmd6f_set_kinds(dmd6f *f, const uint8_t kinds[kDmdEventKinds])
{
    if (!valid(f) || f->mapMode || !kinds)
        return -1;
    dropAll(f);
    std::memcpy(f->kinds, kinds, sizeof f->kinds);
    for (int c = 0; c < 32; ++c)
        if ((f->excluded >> c) & 1)
            f->kinds[c] = f->kinds[c + 64] = f->kinds[c + 96] = 0;
    return 0;
}

// The mask only adds text kinds to those already enabled. A null or empty text removes the needle,
// and a longer one is cut to 255 bytes.
int dmd6f_set_text(dmd6f *f, const char *text, uint32_t text_mask)
{
    if (!valid(f) || f->mapMode)
        return -1;
    dropAll(f);
    std::memset(f->text, 0, sizeof f->text);
    if (text)
        std::strncpy(f->text, text, sizeof f->text - 1);
    lower(f->text);
    for (int i = 0; i < 32; ++i)
        if ((text_mask >> i) & 1)
            f->kinds[128 + i] = 1;
    return 0;
}

// Narrows the search to the first day of the file, from second start to second end, both included.
int dmd6f_set_range(dmd6f *f, int start, int end)
{
    if (!valid(f) || f->mapMode)
        return -1;
    dropAll(f);
    f->firstDay = f->lastDay = 0;
    f->start = start;
    f->end = end;
    return 0;
}

int dmd6f_set_event_only(dmd6f *f, int flag)
{
    if (!valid(f) || !f->mapMode)
        return -1;
    dropAll(f);
    f->eventsOnly = flag != 0;
    return 0;
}

// Several chain days can carry the same date; n picks among them from 0. The n-- comes last in the
// condition, so it counts down only on days whose date matches.
int dmd6f_find_day(dmd6f *f, int year, int month, int day, int n)
{
    if (!valid(f))
        return -1;
    buildDays(f);
    for (size_t i = 0; i < f->days.size(); ++i) {
        const DayEntry &e = f->days[i];
        if (e.year == year && e.month == month && e.day == day && n-- == 0)
            return int(i);
    }
    return -1;
}

// index is the place in the list, while day_index receives the place in the file's chain. Gives 1
// or -1, unlike dmd6f_get_month, which gives 1 or 0.
int dmd6f_get_day(dmd6f *f, int index, int *year, int *month, int *day, int *count, int *day_index)
{
    if (!valid(f))
        return -1;
    buildDays(f);
    if (index < 0 || index >= int(f->days.size()))
        return -1;
    const DayEntry &e = f->days[size_t(index)];
    rec_day_out(e, year, month, day, count);
    if (day_index)
        *day_index = e.index;
    return 1;
}

int dmd6f_get_month(dmd6f *f, int n, int *year, int *month, int counts[32])
{
    if (!valid(f))
        return 0;
    buildDays(f);
    if (n < 0 || n >= int(f->calendar.size()))
        return 0;
    const Month &m = f->calendar[size_t(n)];
    if (year)
        *year = m.year;
    if (month)
        *month = m.month;
    if (counts)
        std::memcpy(counts, m.counts, sizeof m.counts);
    return 1;
}

// Bit h stands for hour h. With the events-only flag the recorded maps stay 0.
int dmd6f_hour_map(dmd6f *f, int index, uint64_t recorded[32], uint64_t events[32])
{
    dmd6_day day;
    if (!valid(f) || !f->mapMode || !recorded || !events || dayOf(f, index, &day) < 0)
        return -1;
    for (int c = 0; c < 32; ++c) {
        recorded[c] = events[c] = 0;
        if ((f->excluded >> c) & 1)
            continue;
        if (!f->eventsOnly)
            recorded[c] = recordedBits(day.cam[c].hour, 24);
        events[c] = day.cam[c].mask;
    }
    return 0;
}

int dmd6f_minute_map(dmd6f *f, int index, int hour, uint64_t recorded[32], uint64_t events[32])
{
    dmd6_day day;
    if (!valid(f) || !f->mapMode || !recorded || !events || hour < 0 || hour > 23 || dayOf(f, index, &day) < 0)
        return -1;
    return eachCameraHour(f, day, hour, recorded, events, [&](int c, const dmd6_hour &h) {
        if (!f->eventsOnly)
            recorded[c] = recordedBits(h.minute, 60);
        events[c] = h.mask;
        return 0;
    });
}

int dmd6f_second_map(dmd6f *f, int index, int hour, int minute, uint64_t recorded[32], uint64_t events[32])
{
    dmd6_day day;
    if (!valid(f) || !f->mapMode || !recorded || !events || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        dayOf(f, index, &day) < 0)
        return -1;
    return eachCameraHour(f, day, hour, recorded, events, [&](int c, const dmd6_hour &h) {
        const uint64_t moff = h.minute[minute];
        // No record for this minute: the camera's maps stay cleared and the next camera follows.
        if (moff == 0)
            return 0;
        uint64_t seconds[60] = {};
        uint64_t mask = 0;
        if (moff > uint64_t(INT64_MAX))
            return -1;
        if (f->v1568) {
            dmd6_minute m;
            if (dmd6_read_minute(f->fd, int64_t(moff), &m) == 0)
                return -1;
            // The array is read in steps of two, so second s has its offset at 2 * s, up to place
            // 118.
            for (int s = 0; s < 60; ++s)
                seconds[s] = m.second[2 * s];
            mask = m.mask;
        } else {
            // A version-1552 minute is read into the hour layout, whose 60 minute places then hold
            // the offsets of the seconds.
            dmd6_hour m;
            if (dmd6_read_minute_v1552(f->fd, int64_t(moff), &m) == 0)
                return -1;
            std::copy(m.minute, m.minute + 60, seconds);
            mask = m.mask;
        }
        if (!f->eventsOnly)
            recorded[c] = recordedBits(seconds, 60);
        events[c] |= mask;
        return 0;
    });
}

// Fills out with up to count matches of a listed day, starting at match n, and returns how many
// were written. n must be below the day's count, else -1. The texts belong to the finder and last
// until it loads another day or its filter changes.
int dmd6f_get_events(dmd6f *f, int index, int n, int count, dmd6f_event *out, uint32_t *numbers)
{
    if (!valid(f) || f->mapMode || !out || count < 0)
        return -1;
    buildDays(f);
    if (index < 0 || index >= int(f->days.size()))
        return -1;
    const DayEntry e = f->days[size_t(index)];
    if (n < 0 || n >= e.count)
        return -1;
    // The reload uses the entry's own start and end, so match n is the same one that was counted.
    if (f->loaded != index) {
        dmd6_day day;
        if (dayOf(f, index, &day) < 0 || loadDayEvents(f, day, e.start, e.end) <= 0)
            return -1;
        f->loaded = index;
    }
    int written = 0;
    int skip = n;
    for (const auto &held : f->results) {
        const Block &b = *held;
        if (written >= count)
            break;
        if (b.offset == 0)
            return -1;
        // Whole blocks are skipped by their match count. With blocks of 3 and 5 matches and n = 4,
        // the first is passed, skip becomes 1 and the second starts at hits[1].
        if (skip >= b.matches) {
            skip -= b.matches;
            continue;
        }
        for (size_t h = size_t(skip); h < b.hits.size() && written < count; ++h) {
            const int i = b.hits[h];
            fillResult(f, b, i, &out[written]);
            // The entry's place among all events of the day, not among the matches: entry 10 of a
            // block with first 2048 gives 2058.
            if (numbers)
                numbers[written] = uint32_t(b.first + i);
            ++written;
        }
        skip = 0;
    }
    return written;
}

// The filter is stored here because it has to be applied again to each slot's finder as that is
// opened.
struct dmd6f_day_list {
    std::string folder;
    uint32_t dayId = 0;
    uint32_t excluded = 0;
    uint32_t textMask = 0;
    bool hasKinds = false;
    uint8_t kinds[kDmdEventKinds] = {};
    std::string text;
    int start = 0, end = 86400;
    std::vector<dmd6f_slot_item> items;
    dmd6f *open = nullptr;
    int openSlot = -1;
    // A deque, because adding at its end leaves the strings in place and the pointers already
    // handed out stay valid.
    std::deque<std::string> texts;
};

namespace {

dmd6f *openSlot(const dmd6f_day_list *list, int slot)
{
    char path[512];
    // Day 7 and slot 5 give "/00000007/005.dmd" after the folder. A result of the buffer's size or
    // more means the path was cut, and a cut path must not be opened.
    if (std::snprintf(path, sizeof path, "%s/%08u/%03d.dmd", list->folder.c_str(), list->dayId, slot) >=
        int(sizeof path))
        return nullptr;
    dmd6f *f = dmd6f_open(path, 0, list->excluded, list->textMask);
    if (!f)
        return nullptr;
    // Kinds go before text: dmd6f_set_kinds replaces all flags and would undo the inputs the text
    // mask turns on.
    if (list->hasKinds)
        dmd6f_set_kinds(f, list->kinds);
    if (!list->text.empty() || list->textMask)
        dmd6f_set_text(f, list->text.c_str(), list->textMask);
    dmd6f_set_range(f, list->start, list->end);
    return f;
}

} // namespace

// Copies the folder, kinds and text, so the caller's setup needn't outlive the call.
dmd6f_day_list *dmd6f_day_list_new(const char *folder, uint32_t day_id, const dmd6f_setup &setup)
{
    if (!folder)
        return nullptr;
    auto *l = new dmd6f_day_list;
    l->folder = folder;
    l->dayId = day_id;
    l->excluded = setup.excluded;
    l->textMask = setup.text_mask;
    if (setup.kinds) {
        l->hasKinds = true;
        std::memcpy(l->kinds, setup.kinds, sizeof l->kinds);
    }
    if (setup.text)
        l->text = setup.text;
    return l;
}

void dmd6f_day_list_free(dmd6f_day_list *list)
{
    if (!list)
        return;
    dmd6f_close(list->open);
    delete list;
}

// Counts the matches from second start to second end and builds the slot items that the paging
// below relies on, so it has to run first. Slots whose file doesn't open are passed over.
int64_t dmd6f_day_count_events(dmd6f_day_list *list, int start, int end, const db6_day &record)
{
    if (!list || start < 0 || end < start)
        return -1;
    // The open finder still carries the previous range and would give matches that no longer fit
    // the new items.
    dmd6f_close(list->open);
    list->open = nullptr;
    list->openSlot = -1;
    list->items.clear();
    list->start = start;
    list->end = end;
    int64_t total = 0;
    // A slot covers 600 seconds: 3700 to 7300 visits slots 6 to 12. The cap of 143 is needed
    // because an end of 86400 would give 144.
    for (int slot = start / 600; slot <= std::min(end / 600, 143); ++slot) {
        if (!(record.flags[slot] & 0x40))
            continue;
        dmd6f *f = openSlot(list, slot);
        if (!f)
            continue;
        int count = 0;
        // The day's events are numbered in ints: a slot whose count would
        // pass them (a damaged file's) is left out.
        if (dmd6f_get_day(f, 0, nullptr, nullptr, nullptr, &count, nullptr) == 1 && count > 0 &&
            total + count <= INT32_MAX) {
            // first is the running total, so slots with 3 and 5 matches start at 0 and 3 and the
            // numbering has no gaps.
            list->items.push_back(dmd6f_slot_item{slot, int(total), count});
            total += count;
        }
        dmd6f_close(f);
    }
    return total;
}

int dmd6f_day_items(const dmd6f_day_list *list, const dmd6f_slot_item **items)
{
    if (!list)
        return -1;
    // Points into the list's own vector, so it holds until the next count or the list's end.
    if (items)
        *items = list->items.data();
    return int(list->items.size());
}

// Here n counts matches through the whole day, and a page can run over several slots. -1 also
// comes when a needed slot can't be opened.
int dmd6f_day_get_events(dmd6f_day_list *list, int n, int count, uint32_t *numbers, dmd6f_event *out)
{
    if (!list || !out || n < 0 || count < 0)
        return -1;
    int written = 0;
    for (const dmd6f_slot_item &item : list->items) {
        if (written >= count)
            break;
        // The next match wanted, in day numbering. With items at 0 to 2 and 3 to 7 and n = 4, the
        // first item is passed and the second is asked for its match 1.
        const int64_t want = int64_t(n) + written;
        if (want >= int64_t(item.first) + item.count || want < item.first)
            continue;
        // The finder stays open between calls, so further pages from the same slot need no new
        // open or load.
        if (list->openSlot != item.slot) {
            dmd6f_close(list->open);
            list->open = openSlot(list, item.slot);
            list->openSlot = list->open ? item.slot : -1;
            if (!list->open)
                return -1;
        }
        const int got = dmd6f_get_events(list->open, 0, int(want - item.first), count - written, out + written,
                                         numbers ? numbers + written : nullptr);
        if (got <= 0)
            break;
        for (int i = written; i < written + got; ++i) {
            // The slot goes in the top 8 bits, where up to 143 fits, and the entry's number in the
            // low 24: slot 5, entry 7 gives 0x05000007.
            if (numbers)
                numbers[i] = (numbers[i] & 0x00FFFFFF) | uint32_t(item.slot) << 24;
            // The slot's finder goes away with the next slot: the list keeps the texts.
            if (out[i].text) {
                list->texts.emplace_back(out[i].text, out[i].text_length);
                out[i].text = list->texts.back().c_str();
            }
        }
        written += got;
    }
    return written;
}

// A null kinds counts every kind. The sum is 64 bits wide, so adding up the counters doesn't wrap
// at 32.
uint64_t db6_count_kinds(const db6_day &record, const uint8_t kinds[kDmdEventKinds])
{
    uint64_t sum = 0;
    for (int k = 0; k < kDmdEventKinds; ++k)
        if (!kinds || kinds[k])
            sum += record.counters[k];
    return sum;
}

} // namespace qelint
