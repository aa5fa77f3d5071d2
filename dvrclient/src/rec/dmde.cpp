/*
 * Writes a .dmd recording as a tree of fixed-size little-endian records: the header leads to a
 * chain of days, a day to hour tables per camera, and those to minutes, seconds and frame data,
 * while a second chain under each day holds its events. New records go to the end of the file, and
 * the record above is then rewritten in place to point at them; offset 0 stands for "none yet".
 * The writer keeps the last day, the last event block and each camera's latest index records in
 * memory. A day must exist before frames or events are accepted.
 */
#include "dmde.h"
#include "rec_fields.h"

#include "dl_common.h"

#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace qelint {

namespace {

using Le = rec_le;

// Sizes on disk, which must agree with the field lists: an event block is 8 + 96 * 4 + 1024 * 16 =
// 16776 bytes. The day's fields end at 3220 + 96 * 4 = 3604, so the last 4 of its 3608 bytes are
// written as zero.
constexpr size_t kHeader = 24, kDay = 3608, kHour = 488, kMinute = 488, kSecond = 264, kEventBlock = 16776,
                 kCameraInfo = 4616;
// Changing this moves the entries of an event block on disk, since they follow the counters.
constexpr int kKinds = 96;

using Header = dmd6_header;

struct Day {
    uint16_t year = 0;
    uint8_t month = 0, day = 0;
    uint64_t next = 0;
    // Offsets of the camera's 24 hour tables; bit h of the mask is set once a frame of hour h
    // carried an event.
    struct {
        uint64_t hour[24];
        uint64_t mask;
    } cam[16] = {};
    uint64_t eventHead = 0;
    uint32_t counters[kKinds] = {};
};

// Serves both as an hour (offsets of 60 minutes) and as a minute (offsets of 60 seconds); bit i of
// the mask marks an event under entry i.
struct Table {
    uint64_t at[60] = {};
    uint64_t mask = 0;
};

// Frames of one camera in one second, by slot: offset and packed at the same index describe the
// same frame, and bit 30 of packed picks which of the two formats it has.
struct Second {
    uint32_t offset[32] = {};
    uint32_t packed[32] = {};
    uint16_t mask1 = 0, mask2 = 0;
    uint16_t format[2] = {};
};

struct EventBlock {
    uint64_t next = 0;
    uint32_t counters[kKinds] = {};
    dmd6_event entry[1024] = {};
};

bool readAt(int fd, int64_t at, std::vector<uint8_t> &b, size_t n)
{
    b.assign(n, 0);
    return dl_read_at(fd, at, b.data(), n) == int64_t(n);
}

bool writeAt(int fd, int64_t at, const std::vector<uint8_t> &b)
{
    return dl_write_at(fd, at, b.data(), b.size()) == int64_t(b.size());
}

// One list for both directions: D is a plain Day when loading and a const Day when storing. A
// camera takes 200 bytes, so hour 5 of camera 2 lies at 12 + 400 + 40 = 452.
template <class Io, class D>
void dayFields(Io io, D &d)
{
    io.u16(0, d.year);
    io.u8(2, d.month);
    io.u8(3, d.day);
    io.u64(4, d.next);
    for (int c = 0; c < 16; ++c) {
        for (int h = 0; h < 24; ++h)
            io.u64(12 + 200 * c + 8 * h, d.cam[c].hour[h]);
        io.u64(12 + 200 * c + 192, d.cam[c].mask);
    }
    io.u64(3212, d.eventHead);
    for (int i = 0; i < kKinds; ++i)
        io.u32(3220 + 4 * i, d.counters[i]);
}

// Offset and packed word alternate on disk although they are separate arrays in memory: slot 3 has
// them at bytes 24 and 28.
template <class Io, class S>
void secondFields(Io io, S &s)
{
    for (int i = 0; i < 32; ++i) {
        io.u32(8 * i, s.offset[i]);
        io.u32(8 * i + 4, s.packed[i]);
    }
    io.u16(256, s.mask1);
    io.u16(258, s.mask2);
    io.u16(260, s.format[0]);
    io.u16(262, s.format[1]);
}

bool writeHeader(int fd, int64_t at, const Header &h)
{
    return rec_write<Le>(fd, at, kHeader, h, [](auto io, auto &x) { rec_header_fields(io, x); }) != 0;
}

// Offsets come from the file as unsigned words; one above INT64_MAX would turn negative in the
// cast, so it is refused before reading. readTable and readSecond keep the same rule.
bool readDay(int fd, uint64_t at, Day *d)
{
    return at <= uint64_t(INT64_MAX) &&
           rec_read<Le>(fd, int64_t(at), kDay, d, [](auto io, auto &x) { dayFields(io, x); }) != 0;
}

bool writeDay(int fd, int64_t at, const Day &d)
{
    return rec_write<Le>(fd, at, kDay, d, [](auto io, auto &x) { dayFields(io, x); }) != 0;
}

bool readTable(int fd, uint64_t at, Table *t)
{
    const auto fields = [](auto io, auto &x) { rec_table_fields(io, x.at, 60, x.mask); };
    return at <= uint64_t(INT64_MAX) && rec_read<Le>(fd, int64_t(at), kHour, t, fields) != 0;
}

bool writeTable(int fd, int64_t at, const Table &t)
{
    return rec_write<Le>(fd, at, kHour, t, [](auto io, auto &x) { rec_table_fields(io, x.at, 60, x.mask); }) != 0;
}

bool readSecond(int fd, uint64_t at, Second *s)
{
    return at <= uint64_t(INT64_MAX) &&
           rec_read<Le>(fd, int64_t(at), kSecond, s, [](auto io, auto &x) { secondFields(io, x); }) != 0;
}

bool writeSecond(int fd, int64_t at, const Second &s)
{
    return rec_write<Le>(fd, at, kSecond, s, [](auto io, auto &x) { secondFields(io, x); }) != 0;
}

// Summed in 64 bits, as 96 counters of 32 bits can exceed 32 bits together.
uint64_t eventTotal(const uint32_t *counters)
{
    uint64_t t = 0;
    for (int i = 0; i < kKinds; ++i)
        t += counters[i];
    return t;
}

bool readEventBlock(int fd, int64_t at, EventBlock *e)
{
    return rec_read_event_block<Le>(fd, at, kEventBlock, e) != 0;
}

bool writeEventBlock(int fd, int64_t at, const EventBlock &e)
{
    return rec_write_event_block<Le>(fd, at, kEventBlock, e) != 0;
}

void fail(int line, const char *text)
{
    dl_log("dmde.cpp:%d %s", line, text);
}

// A null text leaves the old one in place, and the setters still report success for it.
void copyText(char *out, const char *in)
{
    if (in)
        dl_text_copy(out, 256, in, std::strlen(in));
}

struct Camera {
    // Second of the day of the last frame written, or -1 while nothing is cached.
    int last = -1;
    int64_t hourOffset = 0, minuteOffset = 0, secondOffset = 0;
    Table hour, minute;
    Second second;
};

} // namespace

struct dmde : rec_dmd_writer<Header, Day, EventBlock> {
    uint32_t cameraCount = 0;
    char dvr[256] = {};
    char names[16][256] = {};
    char model[256] = {};
    Camera cam[16];
};

namespace {

bool valid(const dmde *w)
{
    if (w && w->validity == kDmdeValidity)
        return true;
    fail(__LINE__, "dmd is NULL");
    DL_ASSERT();
    return false;
}

// Last day block, bounded by the day count and what the file can hold.
int64_t findLastDay(dmde *w)
{
    const int64_t length = dl_file_length(w->fd);
    const uint64_t fits = length > 0 ? uint64_t(length) / kDay : 0;
    uint64_t at = w->header.first_day;
    for (uint64_t n = 1; n <= w->header.days && n <= fits; ++n) {
        if (!readDay(w->fd, at, &w->day))
            return -1;
        // On success w->day is left holding the last day, which findLastEventBlock and the later
        // rewrites rely on.
        if (w->day.next == 0)
            return int64_t(at);
        at = w->day.next;
    }
    return -1;
}

// Returns 0 for a day without events and -1 for a broken chain. Needs w->day to be loaded already,
// so findLastDay has to run first.
int64_t findLastEventBlock(dmde *w)
{
    const uint64_t total = eventTotal(w->day.counters);
    if (total == 0)
        return 0;
    // Blocks are filled completely before the next is begun, so the count gives the chain's
    // length: 1024 events need 1 block, 1025 need 2.
    const uint64_t blocks = (total + 1023) / 1024;
    const int64_t length = dl_file_length(w->fd);
    // Also ensures that the file is at least one block long, without which the subtraction in the
    // loop would wrap around.
    if (length <= 0 || blocks > uint64_t(length) / kEventBlock)
        return -1;
    uint64_t at = w->day.eventHead;
    std::vector<uint8_t> link;
    for (uint64_t n = 1;; ++n) {
        if (at == 0 || at > uint64_t(length) - kEventBlock)
            return -1;
        if (n == blocks)
            return int64_t(at);
        // Only the leading link is read here; the block itself is loaded by the first
        // dmde_add_event.
        if (!readAt(w->fd, int64_t(at), link, 8))
            return -1;
        at = rec_get<Le>{link.data()}.u64(0);
    }
}

} // namespace

dmde *dmde_open(const char *path, int64_t base)
{
    // Run only for an existing file whose header names a first day. An event offset of 0 is
    // accepted because the last day may have no events yet, while a day offset must be positive.
    const auto findEnds = [](dmde &e) {
        e.dayOffset = e.header.days ? findLastDay(&e) : -1;
        e.eventOffset = e.dayOffset > 0 ? findLastEventBlock(&e) : -1;
        return e.dayOffset > 0 && e.eventOffset >= 0;
    };
    auto w = rec_open_writer<Le, dmde>(path, base, kDmdeVersion, findEnds, [] { fail(__LINE__, "num_day error!!"); });
    if (!w)
        return nullptr;
    copyText(w->path, path);
    w->validity = kDmdeValidity;
    return w.release();
}

void dmde_close(dmde *w)
{
    if (!valid(w))
        return;
    for (auto &c : w->cam)
        if (c.last >= 0 && c.secondOffset > 0)
            writeSecond(w->fd, c.secondOffset, c.second);
    // Taken once, before the camera record is appended, so that the header's link and the header's
    // own place in a player copy can both be worked out from it.
    const int64_t end = dl_file_length(w->fd);
    bool wrote = false;
    // Without a camera count from dmde_set_camera, no camera record is written, and names and
    // model stay out of the file too.
    if (end >= 0 && w->cameraCount > 0) {
        std::vector<uint8_t> b(kCameraInfo);
        rec_put<Le> le{b.data()};
        le.u32(0, kCameraInfo);
        le.u32(4, w->cameraCount);
        std::memcpy(&b[8], w->dvr, 256);
        std::memcpy(&b[264], w->names, 16 * 256);
        std::memcpy(&b[4360], w->model, 256);
        wrote = writeAt(w->fd, end, b);
        if (wrote)
            w->header.camera_info = uint64_t(end);
    }
    // A player copy gets its final header as the last 24 bytes of the file, behind the camera
    // record if that was written; other files have it rewritten at base.
    if (w->exe && end >= 0)
        writeHeader(w->fd, end + (wrote ? int64_t(kCameraInfo) : 0), w->header);
    else if (!w->exe)
        writeHeader(w->fd, w->base, w->header);
    rec_dispose(w, &dmde::validity);
}

// Returns the zero-based number of the new day, or -1. The limit on days keeps the 16-bit count in
// the header from wrapping to 0.
int dmde_new_day(dmde *w, int year, int month, int day)
{
    if (!valid(w) || w->header.days == UINT16_MAX)
        return -1;
    const int64_t end = dl_file_length(w->fd);
    if (end <= 0)
        return -1;
    Day block;
    block.year = uint16_t(year);
    block.month = uint8_t(month);
    block.day = uint8_t(day);
    // The new block is on disk before anything points at it, so a failure here leaves the existing
    // chain intact.
    if (!writeDay(w->fd, end, block))
        return -1;
    if (w->header.days != 0 && w->dayOffset > 0) {
        w->day.next = uint64_t(end);
        if (!writeDay(w->fd, w->dayOffset, w->day))
            return -1;
    } else {
        w->header.first_day = uint64_t(end);
    }
    w->enterDay(block, end);
    if (!writeHeader(w->fd, w->base, w->header))
        return -1;
    // The cached records belong to the previous day: a frame of the new day
    // at the same time would otherwise land in the old day's index.
    for (auto &c : w->cam)
        c = Camera{};
    w->forgetEvents();
    return w->header.days - 1;
}

// Appends the frame and updates the index from the second upwards. Returns the file offset of the
// frame's data, or a negative code that tells which step failed.
int64_t dmde_write_frame(dmde *w, const dmde_frame_desc *f)
{
    if (!valid(w))
        return -1;
    if (!f) {
        fail(__LINE__, "item is NULL");
        return -1;
    }
    if (f->camera > 15 || f->time < 0 || f->time > 86399 || f->slot < 0 || f->slot > 31 || f->length <= 0 ||
        f->length > kDmdeMaxFrame || !f->data) {
        fail(__LINE__, "mmd->secs is out of range!!");
        return -1;
    }
    // The data and any new index records are placed by this one reading of the file's end, so
    // nothing else may append to the file until the call is done.
    const int64_t at = dl_file_length(w->fd);
    if (at <= 0 || w->dayOffset <= 0) {
        fail(__LINE__, "off_date is zero!!");
        return -1;
    }
    // Entries hold 32-bit data offsets.
    if (at > int64_t(UINT32_MAX)) {
        fail(__LINE__, "off_data is zero!!");
        return -1;
    }
    Camera &c = w->cam[f->camera];
    // Time 3725 gives h = 1, m = 2, s = 5.
    const int t = f->time, h = t / 3600, m = t / 60 % 60, s = t % 60;
    // Work is done on a copy, so the cache stays as it was if a read or write fails on the way.
    Camera next = c;
    bool newHour = false, newMinute = false, newSecond = false;
    // A further frame of the same second reuses the cached records and reads nothing from the
    // file.
    if (c.last != t || next.secondOffset == 0) {
        const bool reloadAll = c.last < 0;
        if (reloadAll || c.last / 3600 != h) {
            next.hour = Table{};
            next.hourOffset = int64_t(w->day.cam[f->camera].hour[h]);
            if (next.hourOffset && !readTable(w->fd, uint64_t(next.hourOffset), &next.hour))
                return -4;
            newHour = next.hourOffset == 0;
        }
        // Compares whole minutes of the day, so a change of hour reloads the minute too: going
        // from 3599 to 3600 compares 59 with 60. An hour without a table has only zero offsets,
        // which makes its minute and second new as well.
        if (reloadAll || c.last / 60 != t / 60) {
            next.minute = Table{};
            next.minuteOffset = int64_t(next.hour.at[m]);
            if (next.minuteOffset && !readTable(w->fd, uint64_t(next.minuteOffset), &next.minute))
                return -5;
            newMinute = next.minuteOffset == 0;
        }
        next.second = Second{};
        next.secondOffset = int64_t(next.minute.at[s]);
        if (next.secondOffset && !readSecond(w->fd, uint64_t(next.secondOffset), &next.second))
            return -6;
        newSecond = next.secondOffset == 0;
    }
    if (dl_write_at(w->fd, at, f->data, size_t(f->length)) != f->length) {
        fail(__LINE__, "size mismatch!!");
        return -2;
    }
    // New index records follow the data without a gap. With 1000 bytes of data at 5000 and
    // everything new, the second goes to 6000, the minute to 6264, the hour to 6752, and the file
    // ends at 7240.
    int64_t end = at + f->length;
    if (newSecond) {
        next.secondOffset = end;
        end += kSecond;
    }
    if (newMinute) {
        next.minuteOffset = end;
        end += kMinute;
    }
    if (newHour) {
        next.hourOffset = end;
        end += kHour;
    }
    Second &sec = next.second;
    const uint16_t format = uint16_t(f->format_high << 8 | f->format_low);
    // Length sits in bits 8 to 25, b2 in 26, key in 27, b4 in 28 and 29, b7 in 31. A key frame of
    // 1000 bytes with the other flags clear gives 256000 + 134217728 = 134473728. The length check
    // above ensures that the 18-bit mask cuts nothing off.
    uint32_t packed = (uint32_t(f->length) & 0x3FFFF) << 8 | uint32_t(f->b2 & 1) << 26 | uint32_t(f->key & 1) << 27 |
                      uint32_t(f->b4 & 3) << 28 | uint32_t(f->b7 & 1) << 31;
    if (f->slot < 30) {
        // The first format seen in the second takes place 0, a differing one place 1: after
        // 0x0102, a frame with 0x0103 is stored in format[1] and gets bit 30 set. Slots 30 and 31
        // record no format.
        const int fs = sec.format[0] && sec.format[0] != format ? 1 : 0;
        sec.format[fs] = format;
        packed |= uint32_t(fs) << 30;
    }
    // A frame in a slot already used within this second replaces that entry.
    sec.offset[f->slot] = uint32_t(at);
    sec.packed[f->slot] = packed;
    sec.mask1 |= uint16_t(f->mask1);
    sec.mask2 |= uint16_t(f->mask2);
    const bool event = f->mask1 || f->mask2;
    // Records are written from the bottom up, so a parent is not pointed at a child that failed to
    // be written.
    if (!writeSecond(w->fd, next.secondOffset, sec))
        return -7;
    // An event at time 3725 sets bit 5 in the minute, bit 2 in the hour and bit 1 in the camera's
    // day mask. Bits are only added, so an event stays marked when later frames have none.
    uint64_t mask = next.minute.mask | (event ? uint64_t(1) << s : 0);
    // The minute is rewritten only when its link or mask changes, which spares most frames of a
    // running second this write; hour and day follow the same pattern.
    if (newSecond || newMinute || mask != next.minute.mask || next.minute.at[s] != uint64_t(next.secondOffset)) {
        next.minute.mask = mask;
        next.minute.at[s] = uint64_t(next.secondOffset);
        if (!writeTable(w->fd, next.minuteOffset, next.minute))
            return -8;
    }
    mask = next.hour.mask | (event ? uint64_t(1) << m : 0);
    if (newMinute || newHour || mask != next.hour.mask || next.hour.at[m] != uint64_t(next.minuteOffset)) {
        next.hour.mask = mask;
        next.hour.at[m] = uint64_t(next.minuteOffset);
        if (!writeTable(w->fd, next.hourOffset, next.hour))
            return -9;
    }
    auto &dc = w->day.cam[f->camera];
    mask = dc.mask | (event ? uint64_t(1) << h : 0);
    if (mask != dc.mask || dc.hour[h] != uint64_t(next.hourOffset)) {
        // The in-memory day is replaced only after the file has taken the change.
        Day changed = w->day;
        changed.cam[f->camera].mask = mask;
        changed.cam[f->camera].hour[h] = uint64_t(next.hourOffset);
        if (!writeDay(w->fd, w->dayOffset, changed))
            return -10;
        w->day = changed;
    }
    next.last = t;
    c = next;
    return at;
}

// Returns the event's zero-based number within the day, or -1. The kind is checked because it
// indexes the counters.
int64_t dmde_add_event(dmde *w, const dmd6_event *entry)
{
    if (!valid(w))
        return -1;
    if (!entry || entry->kind >= kKinds || w->dayOffset <= 0) {
        fail(__LINE__, "item is NULL");
        return -1;
    }
    // True for the first event after opening a file whose last day already has some: the count is
    // restored from the day's counters and the last block is loaded to be continued.
    if (w->eventOffset > 0 && w->eventNumber == 0 && !w->eventLoaded) {
        w->eventNumber = int64_t(eventTotal(w->day.counters));
        if (!readEventBlock(w->fd, w->eventOffset, &w->events))
            return -1;
        w->eventLoaded = true;
    }
    const int64_t n = w->eventNumber;
    const int64_t end = dl_file_length(w->fd);
    if (end <= 0)
        return -1;
    auto fresh = std::make_unique<EventBlock>();
    fresh->entry[0] = *entry;
    fresh->counters[entry->kind] = 1;
    if (w->day.eventHead != 0 && w->eventOffset > 0) {
        // The last block is full: event 1024 becomes entry 0 of a new block, event 1025 its entry
        // 1.
        if (n % 1024 == 0) {
            w->events.next = uint64_t(end);
            // The new block is written first, then the link to it in the old one.
            if (!writeEventBlock(w->fd, end, *fresh) || !writeEventBlock(w->fd, w->eventOffset, w->events))
                return -1;
            w->events = *fresh;
            w->eventOffset = end;
        } else {
            EventBlock changed = w->events;
            changed.entry[n % 1024] = *entry;
            // Must go with the entry, as the number of entries stored and loaded for a block is
            // the sum of its counters.
            changed.counters[entry->kind] += 1;
            if (!writeEventBlock(w->fd, w->eventOffset, changed))
                return -1;
            w->events = changed;
        }
    } else {
        if (!writeEventBlock(w->fd, end, *fresh))
            return -1;
        w->events = *fresh;
        w->eventOffset = end;
        w->day.eventHead = uint64_t(end);
    }
    w->eventLoaded = true;
    // These totals cover the whole day, and findLastEventBlock derives the length of the chain
    // from them when the file is reopened.
    w->day.counters[entry->kind] += 1;
    if (!writeDay(w->fd, w->dayOffset, w->day))
        return -1;
    w->eventNumber = n + 1;
    return n;
}

// The count and the texts stay in memory until dmde_close writes them.
int dmde_set_camera(dmde *w, const char *dvr, int count)
{
    if (!valid(w) || count < 0 || count > 16)
        return -1;
    w->cameraCount = uint32_t(count);
    copyText(w->dvr, dvr);
    return 0;
}

int dmde_set_model(dmde *w, const char *model)
{
    if (!valid(w))
        return -1;
    copyText(w->model, model);
    return 0;
}

int dmde_set_channel_name(dmde *w, const char *name, int camera)
{
    if (!valid(w) || camera < 0 || camera > 15)
        return -1;
    copyText(w->names[camera], name);
    return 0;
}

} // namespace qelint
