/*
 * Appends frames and events to an indexed recording file. A frame's data goes at the end, then its
 * place is entered in a chain of day, hour, minute and ten-second records kept per camera in a
 * cache, written when the camera moves to another ten seconds, when new records are placed, or at
 * close. Events go into chained blocks counted in the day record. Frames and events need a current
 * day, found at open or started by a new-day call. The day record, file length and header are
 * shared by all cameras, so calls on one writer build on each other's state.
 */
#include "dmd6e.h"
#include "rec_fields.h"

#include "dl_common.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace qelint {

namespace {

// Bits for the records a flush must write. The two block bits equal 1 << k for stream index k,
// which the code relies on when it shifts.
enum : unsigned { kBlock0 = 1, kBlock1 = 2, kMinute = 4, kHour = 8, kDay = 0x10 };

// One camera's current records with their file offsets. A key of -1 marks a record as not loaded.
// The hour key is the hour, the minute key counts minutes of the day, and a block key is a full
// second of the day, so it is divided by ten before comparing.
struct Cache {
    int hourKey = -1;
    int64_t hourOffset = 0;
    dmd6_hour hour{};
    int minuteKey = -1;
    int64_t minuteOffset = 0;
    dmd6_minute minute{};
    int blockKey[2] = {-1, -1};
    int64_t blockOffset[2] = {0, 0};
    dmd6_second block[2][10]{};
    // Bits of records just given space in the file, as opposed to changed ones; a flush writes
    // both, and a nonzero value makes the frame writer flush at once.
    unsigned allocated = 0;
    unsigned changed = 0;
};

void trace(int line, const char *what)
{
    dl_log("dmd6e.cpp:%d %s (%s)", line, what, std::strerror(errno));
}

} // namespace

struct dmd6e : rec_dmd_writer<dmd6_header, dmd6_day, dmd6_event_block> {
    int64_t length = 0;
    dmd6_camera_info cameras{};
    uint32_t info[kDmdInfoWords] = {};
    // A camera's records, made at its first frame: 390 KB for all cameras,
    // cleared at each open, cost more than most uses of a writer.
    std::unique_ptr<Cache> cache[32];
};

namespace {

bool valid(const dmd6e *w) { return dl_valid(w, kDmd6eValidity); }

// Where the next record goes: past the file and past every record already
// placed, even one whose write failed and is still to be flushed.
int64_t endOf(const dmd6e *w)
{
    const int64_t length = dl_file_length(w->fd);
    return length > w->length ? length : w->length;
}

void dropCache(Cache &c)
{
    c = Cache{};
}

// Writes the marked records from the bottom up: blocks, minute, hour, then day, so that a parent
// reaches the file only after what it points to. With drop set, the cached records are emptied
// too, and the next frame loads or places them again. Returns 0 on success or when the camera has
// no cache, -1 on the first failed write.
int flush(dmd6e *w, int camera, bool drop)
{
    if (!w->cache[camera])
        return 0;
    Cache &c = *w->cache[camera];
    const unsigned flags = c.allocated | c.changed;
    for (int k = 0; k < 2; ++k) {
        if ((flags & (1u << k)) && dmd6_write_group(w->fd, c.blockOffset[k], c.block[k]) == 0)
            return -1;
        if (drop) {
            c.blockKey[k] = -1;
            c.blockOffset[k] = 0;
            std::memset(c.block[k], 0, sizeof c.block[k]);
        }
    }
    if ((flags & kMinute) && dmd6_write_minute(w->fd, c.minuteOffset, c.minute) == 0)
        return -1;
    if (drop) {
        c.minuteKey = -1;
        c.minuteOffset = 0;
        c.minute = {};
    }
    if ((flags & kHour) && dmd6_write_hour(w->fd, c.hourOffset, c.hour) == 0)
        return -1;
    if (drop) {
        c.hourKey = -1;
        c.hourOffset = 0;
        c.hour = {};
    }
    if ((flags & kDay) && dmd6_write_day(w->fd, w->dayOffset, w->day) == 0)
        return -1;
    // Reached only when every marked record was written; an earlier return leaves the flags set.
    c.allocated = c.changed = 0;
    return 0;
}

// Records the frame needs that are not cached: read from the file, or placed
// behind the frame data (ten-second block, minute record, hour record).
int64_t prepare(dmd6e *w, const dmd6_frame_desc &f, int64_t end)
{
    Cache &c = *w->cache[f.camera];
    const int t = f.time;
    const int h = t / 3600;
    const int m = t / 60 % 60;
    const int k = f.stream ? 1 : 0;
    bool newHour = false, newMinute = false, newBlock = false;
    if (c.hourKey < 0) {
        const uint64_t off = w->day.cam[f.camera].hour[h];
        if (off != 0) {
            if (off > uint64_t(INT64_MAX) || dmd6_read_hour(w->fd, int64_t(off), &c.hour) == 0)
                return -1;
            c.hourKey = h;
            c.hourOffset = int64_t(off);
        } else {
            newHour = true;
        }
    }
    if (c.minuteKey < 0) {
        // Without a loaded hour there is no link to follow, so a new hour always brings a new
        // minute record.
        const uint64_t off = c.hourKey >= 0 ? c.hour.minute[m] : 0;
        if (off != 0) {
            if (off > uint64_t(INT64_MAX) || dmd6_read_minute(w->fd, int64_t(off), &c.minute) == 0)
                return -1;
            c.minuteKey = t / 60;
            c.minuteOffset = int64_t(off);
        } else {
            newMinute = true;
        }
    }
    if (c.blockKey[k] < 0) {
        int64_t found = 0;
        if (c.minuteKey >= 0) {
            // Any linked second of the ten gives away where their block starts. For second 37 with
            // only 33 linked, s0 is 30, the link is found at i = 3, and the block begins three
            // second records before it.
            const int s0 = t % 60 / 10 * 10;
            for (int i = 0; i < 10; ++i) {
                const uint64_t e = c.minute.second[2 * (s0 + i) + k];
                if (e != 0) {
                    found = int64_t(e) - int64_t(kDmdSecondSize) * i;
                    break;
                }
            }
        }
        if (found > 0) {
            if (dmd6_read_seconds(w->fd, found, c.block[k], 10) == 0)
                return -1;
            c.blockOffset[k] = found;
        } else {
            // No second of this stream's ten is linked yet, so an empty block is placed at the
            // running end.
            std::memset(c.block[k], 0, sizeof c.block[k]);
            c.blockOffset[k] = end;
            end += kDmdGroupSize;
            newBlock = true;
        }
        c.blockKey[k] = t;
    }
    // Space is handed out in the order block, minute, hour. If all three are new and the frame
    // data ends at E, the minute lands at E + kDmdGroupSize and the hour kDmdMinuteSize after
    // that.
    if (newMinute) {
        c.minute = {};
        c.minuteKey = t / 60;
        c.minuteOffset = end;
        end += kDmdMinuteSize;
    }
    if (newHour) {
        c.hour = {};
        c.hourKey = h;
        c.hourOffset = end;
        end += kDmdHourSize;
    }
    // The new end is only returned; the caller stores it as the file length after the index is
    // updated.
    c.allocated = (newHour ? kHour : 0) | (newMinute ? kMinute : 0) | (newBlock ? (1u << k) : 0);
    return end;
}

// Enters the frame in its second record and links upward where a link is missing or an event bit
// is new. Needs the records that prepare loaded or placed.
void updateIndex(dmd6e *w, const dmd6_frame_desc &f, int64_t data)
{
    Cache &c = *w->cache[f.camera];
    const int t = f.time;
    const int h = t / 3600;
    const int m = t / 60 % 60;
    const int s = t % 60;
    const int k = f.stream ? 1 : 0;
    const bool event = f.mask[0] || f.mask[1] || f.mask[2];
    dmd6_second &sec = c.block[k][s % 10];
    // Low half of the entry: offset bits 32 to 39 on top, length in bits 3 to 23, key flag in bit
    // 2, format set in bit 1, trailer flag in bit 0. A key frame of 1000 bytes without trailer, at
    // an offset below 4 GB and in set 0, gives 8000 + 4 = 8004.
    uint32_t packed = uint32_t((uint64_t(data) >> 32) & 0xFF) << 24 | ((uint32_t(f.length) << 3) & 0xFFFFF8u) |
                      ((f.key & 1u) << 2) | (f.trailer ? 1u : 0u);
    if (f.slot < 60) {
        // A second holds two sets of rate and size. Once set 0 is filled, a frame that differs
        // from it in rate, width or height uses set 1. Slots 60 to 62 skip this and leave bit 1
        // clear.
        const bool zeroSet = sec.rate[0] && sec.width[0] && sec.height[0];
        const int fs = zeroSet && (sec.rate[0] != f.rate || sec.width[0] != f.width || sec.height[0] != f.height);
        sec.rate[fs] = f.rate;
        sec.kind[fs] = f.kind;
        sec.width[fs] = f.width;
        sec.height[fs] = f.height;
        packed |= uint32_t(fs) << 1;
    }
    // The low 32 bits of the offset form the upper half of the entry, which completes a 40-bit
    // offset.
    sec.entry[f.slot] = uint64_t(uint32_t(data)) << 32 | packed;
    for (int i = 0; i < 3; ++i)
        sec.mask[i] |= f.mask[i];
    sec.b529 = f.b12;
    sec.b530 = f.b13;
    c.changed |= 1u << k;

    const uint64_t secOffset = uint64_t(c.blockOffset[k]) + uint64_t(s % 10) * kDmdSecondSize;
    // An event marks one bit per level: at second 3757 (01:02:37) it sets bit 37 in the minute,
    // bit 2 in the hour and bit 1 in the day. A parent is marked for writing only if its mask or
    // link changes, so most frames of a running second touch just the block.
    uint64_t mask = c.minute.mask | (event ? uint64_t(1) << s : 0);
    if (mask != c.minute.mask || c.minute.second[2 * s + k] == 0) {
        c.minute.mask = mask;
        c.minute.second[2 * s + k] = secOffset;
        c.changed |= kMinute;
    }
    mask = c.hour.mask | (event ? uint64_t(1) << m : 0);
    if (mask != c.hour.mask || c.hour.minute[m] == 0) {
        c.hour.mask = mask;
        c.hour.minute[m] = uint64_t(c.minuteOffset);
        c.changed |= kHour;
    }
    auto &cam = w->day.cam[f.camera];
    mask = cam.mask | (event ? uint64_t(1) << h : 0);
    if (mask != cam.mask || cam.hour[h] == 0) {
        cam.mask = mask;
        cam.hour[h] = uint64_t(c.hourOffset);
        c.changed |= kDay;
    }
}

} // namespace

dmd6e *dmd6e_open(const char *path, int64_t base)
{
    // Opening succeeds only with a last day found; an event offset of 0 is accepted, a negative
    // one is not.
    const auto findEnds = [](dmd6e &e) {
        e.dayOffset = dmd6_find_last_day(e.header, e.fd, &e.day);
        e.eventOffset = e.dayOffset > 0 ? dmd6_find_last_event_block(e.fd, e.day) : -1;
        return e.dayOffset > 0 && e.eventOffset >= 0;
    };
    auto w = rec_open_writer<rec_be, dmd6e>(path, base, kDmdVersion, findEnds, [] { trace(__LINE__, "open failed"); });
    if (!w)
        return nullptr;
    w->length = dl_file_length(w->fd);
    dl_text_copy(w->path, sizeof w->path, path, std::strlen(path));
    w->validity = kDmd6eValidity;
    return w.release();
}

// Flushes all cameras first, so that the end used for the camera info lies behind their records.
void dmd6e_close(dmd6e *w)
{
    if (!valid(w))
        return;
    for (int c = 0; c < 32; ++c)
        flush(w, c, false);
    const int64_t end = endOf(w);
    bool wrote = false;
    if (end >= 0 && w->cameras.count > 0) {
        w->cameras.size = kDmdCameraInfoSize;
        wrote = dmd6_write_camera_info(w->fd, end, w->cameras) != 0;
        if (wrote)
            w->header.camera_info = uint64_t(end);
    }
    // With exe set the header goes to the very end, behind the camera info if that was written.
    // Otherwise it is rewritten at the base, and only when it has a new camera info offset to
    // carry.
    if (w->exe && end >= 0)
        dmd6_write_header(w->fd, end + (wrote ? int64_t(kDmdCameraInfoSize) : 0), w->header);
    else if (wrote)
        dmd6_write_header(w->fd, w->base, w->header);
    rec_dispose(w, &dmd6e::validity);
}

// Appends a day record and makes it current. Returns the header's day count less one, or -1 on
// failure.
int dmd6e_new_day(dmd6e *w, uint16_t year, uint8_t month, uint8_t day)
{
    if (!valid(w))
        return -1;
    if (w->header.days == UINT16_MAX)
        return -1;
    const int64_t end = endOf(w);
    if (end <= 0)
        return -1;
    dmd6_day block{};
    block.year = year;
    block.month = month;
    block.day = day;
    std::memcpy(block.info, w->info, sizeof block.info);
    if (dmd6_write_day(w->fd, end, block) == 0) {
        trace(__LINE__, "day write failed");
        return -1;
    }
    // The new record is already in the file when the previous day, or the header for a first day,
    // is made to point to it.
    if (w->header.days != 0) {
        w->day.next = uint64_t(end);
        if (dmd6_write_day(w->fd, w->dayOffset, w->day) == 0)
            return -1;
    } else {
        w->header.first_day = uint64_t(end);
    }
    w->enterDay(block, end);
    if (dmd6_write_header(w->fd, w->base, w->header) == 0)
        return -1;
    // Cache keys carry no date: hour 5 of the old day would otherwise pass for hour 5 of the new
    // one.
    for (auto &c : w->cache)
        if (c)
            dropCache(*c);
    w->forgetEvents();
    w->length = end + int64_t(kDmdDaySize);
    return w->header.days - 1;
}

// Returns the offset of the frame data, -2 if the data could not be written, and -1 for bad
// arguments or a failed index step.
int64_t dmd6e_write_frame(dmd6e *w, const dmd6_frame_desc *f)
{
    if (!valid(w) || !f)
        return -1;
    if (f->camera < 0 || f->camera > 31 || f->time < 0 || f->time > 86399 || f->slot < 0 || f->slot > 62 ||
        f->length <= 0 || f->length > kDmdMaxFrame || !f->data || w->dayOffset <= 0)
        return -1;
    const int64_t at = w->length;
    if (at <= 0)
        return -1;
    if (!w->cache[f->camera])
        w->cache[f->camera].reset(new (std::nothrow) Cache());
    if (!w->cache[f->camera])
        return -1;
    // The trailer bytes follow the frame and are written with it, but the index entry stores the
    // length without them.
    const size_t count = size_t(f->length) + f->trailer;
    const int64_t wrote = dl_write_at(w->fd, at, f->data, count);
    if (wrote != int64_t(count)) {
        trace(__LINE__, "frame write failed");
        return -2;
    }
    // Moved past the data before indexing, so that new records are placed behind the frame.
    w->length = at + wrote;
    Cache &c = *w->cache[f->camera];
    const int k = f->stream ? 1 : 0;
    const int group = c.blockKey[k] < 0 ? 0 : c.blockKey[k] / 10;
    // Seconds 37 and 39 share group 3, while 40 starts group 4. On a change all of the camera's
    // records are written and dropped, including the other stream's block.
    if (group != f->time / 10 && flush(w, f->camera, true) != 0)
        return -1;
    const int64_t end = prepare(w, *f, w->length);
    if (end < 0)
        return -1;
    updateIndex(w, *f, at);
    if (c.allocated) {
        // The space stays reserved when the flush fails: the flags are kept
        // and the next flush writes the records there.
        w->length = end;
        if (flush(w, f->camera, false) != 0)
            return -1;
    }
    return at;
}

// Appends one event to the current day and returns its number within the day, counted from 0.
int64_t dmd6e_add_event(dmd6e *w, const dmd6_event *entry)
{
    if (!valid(w) || !entry || w->dayOffset <= 0)
        return -1;
    // First event after opening a file that already has some: numbering continues from the day's
    // counters, and the last block is loaded so it can be extended.
    if (w->eventOffset > 0 && w->eventNumber == 0 && !w->eventLoaded) {
        w->eventNumber = int64_t(dmd6_event_total(w->day.counters));
        if (dmd6_read_event_block(w->fd, w->eventOffset, &w->events) == 0)
            return -1;
        w->eventLoaded = true;
    }
    const int64_t n = w->eventNumber;
    const int64_t end = endOf(w);
    if (end <= 0)
        return -1;
    if (w->day.event_head != 0 && w->eventOffset > 0) {
        // The count is a multiple of the block size, so the last block is full. The fresh block is
        // written before the old one is rewritten with the link to it.
        if (n % kDmdEventsPerBlock == 0) {
            w->events.next = uint64_t(end);
            dmd6_event_block fresh{};
            fresh.entry[0] = *entry;
            fresh.counters[entry->kind] = 1;
            if (dmd6_write_event_block(w->fd, end, fresh) == 0 ||
                dmd6_write_event_block(w->fd, w->eventOffset, w->events) == 0)
                return -1;
            w->events = fresh;
            w->eventOffset = end;
        } else {
            w->events.entry[n % kDmdEventsPerBlock] = *entry;
            w->events.counters[entry->kind] += 1;
            if (dmd6_write_event_block(w->fd, w->eventOffset, w->events) == 0) {
                // Takes the count back so that a repeated call does not count the event twice; the
                // entry itself is simply overwritten then.
                w->events.counters[entry->kind] -= 1;
                return -1;
            }
        }
    } else {
        dmd6_event_block fresh{};
        fresh.entry[0] = *entry;
        fresh.counters[entry->kind] = 1;
        if (dmd6_write_event_block(w->fd, end, fresh) == 0)
            return -1;
        w->events = fresh;
        w->eventOffset = end;
        // The day's first event block becomes the head of the chain, stored by the day write
        // below.
        w->day.event_head = uint64_t(end);
    }
    w->eventLoaded = true;
    w->day.counters[entry->kind] += 1;
    if (dmd6_write_day(w->fd, w->dayOffset, w->day) == 0)
        return -1;
    w->length = endOf(w);
    w->eventNumber = n + 1;
    return n;
}

// Kept in memory until close, which writes the camera info only if the count is above 0. A null
// text leaves the earlier one in place.
int dmd6e_set_camera(dmd6e *w, int count, const char *model, const char *dvr)
{
    if (!valid(w) || count < 0 || count > 32)
        return -1;
    w->cameras.count = uint32_t(count);
    if (model)
        dl_text_copy(w->cameras.model, 256, model, std::strlen(model));
    if (dvr)
        dl_text_copy(w->cameras.dvr, 256, dvr, std::strlen(dvr));
    return 0;
}

int dmd6e_set_channel_name(dmd6e *w, int camera, const char *name)
{
    if (!valid(w) || camera < 0 || camera > 31)
        return -1;
    if (name)
        dl_text_copy(w->cameras.names[camera], 256, name, std::strlen(name));
    return 0;
}

// The words are copied into day records created afterwards; the current day keeps what it has.
int dmd6e_store_info(dmd6e *w, const uint32_t info[kDmdInfoWords])
{
    if (!valid(w) || !info)
        return -1;
    std::memcpy(w->info, info, sizeof w->info);
    return 0;
}

} // namespace qelint
