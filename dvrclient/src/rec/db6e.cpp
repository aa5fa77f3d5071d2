/*
 * Writes the day index of a backup folder. Opening reads the header and the last day or starts a
 * new index, a new day is linked to the end of the chain, and a merge folds one fetched .dmd file
 * into that day. day and dayOffset mirror the last record; a merge changes the copy in memory and
 * writes it back whole, so a day must exist first. For a single-file target dmdMode is set, and
 * days, entries and frames go to one .dmd writer instead.
 */
#include "db6e.h"

#include "dl_common.h"
#include "dmd6e.h"

#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace qelint {

struct db6e {
    // Set only once opening has succeeded; until then valid() refuses the object.
    int32_t validity = 0;
    int fd = -1;
    char target[256] = {};
    char folder[256] = {};
    bool dmdMode = false;
    db6_header header{};
    db6_day day{};
    dmd6e *dmd = nullptr;
    // The highest slot with a file on the last day, looked up at opening; -1 when there is none or
    // a new day has begun.
    int slot = -1;
    // 0 means no day yet. The header lies at the start of the file, so no record can have that
    // offset.
    uint32_t dayOffset = 0;
    int channels = 0;
    char title[256] = {};
    char names[32][256] = {};
    uint32_t info[kDmdInfoWords] = {};
};

namespace {

bool valid(const db6e *w) { return dl_valid(w, kDb6eValidity); }

// out must hold 256 bytes; a null text leaves what was there before.
void copyText(char *out, const char *in)
{
    if (in)
        dl_text_copy(out, 256, in, std::strlen(in));
}

// A free record may be reused only where no header or live day would be
// overwritten by it.
bool freeRecordUsable(db6e *w, uint32_t offset)
{
    const int64_t length = dl_file_length(w->fd);
    if (offset < kDb6HeaderSize || int64_t(offset) + int64_t(kDb6DaySize) > length)
        return false;
    // The limit ends the walk even if damaged links form a loop.
    const uint32_t limit = db6_walk_limit(w->header, w->fd);
    uint32_t at = w->header.first;
    db6_day rec;
    for (uint32_t n = 0; n < limit && at != 0; ++n) {
        // Tests for overlap rather than equal offsets, so a free record that begins in the middle
        // of a live day is refused too.
        if (at < offset + kDb6DaySize && offset < at + kDb6DaySize)
            return false;
        // If the chain cannot be read to its end, nothing proves the place free, and the new day
        // is appended to the file instead.
        if (db6_read_day(w->fd, at, &rec) == 0)
            return false;
        at = rec.next;
    }
    return true;
}

} // namespace

db6e *db6e_open(const char *target, const char *folder, uint32_t startLow, uint32_t startHigh)
{
    if (!target)
        return nullptr;
    auto w = std::make_unique<db6e>();
    copyText(w->target, target);
    copyText(w->folder, folder);
    if (dl_path_is_single_file(target)) {
        w->dmdMode = true;
        // The start time comes in two halves: high 1 and low 2 make 0x100000002.
        w->dmd = dmd6e_open(target, int64_t(uint64_t(startHigh) << 32 | startLow));
        if (!w->dmd)
            return nullptr;
        dmd6e_store_info(w->dmd, w->info);
        w->validity = kDb6eValidity;
        return w.release();
    }
    w->fd = open(target, O_RDWR | O_CLOEXEC);
    if (w->fd >= 0) {
        if (db6_read_header(w->fd, &w->header) == 0 || w->header.magic != kDb6Magic ||
            w->header.version != kDb6Version) {
            dl_log("db6e: %s is no day index", w->target);
            close(w->fd);
            return nullptr;
        }
        // Below 0 is a read failure and 0 an index without days, which is still a good one to add
        // to.
        const int64_t last = db6_find_last_day(w->header, w->fd, &w->day);
        if (last < 0) {
            close(w->fd);
            return nullptr;
        }
        w->dayOffset = uint32_t(last);
        if (last > 0)
            for (int s = kDb6Slots - 1; s >= 0; --s)
                if (w->day.flags[s] & 0x40) {
                    w->slot = s;
                    break;
                }
    } else {
        w->header = db6_header{kDb6Magic, kDb6Version, 0, 0, 0, 0, 0};
        w->fd = rec_open_with_header(target, [&](int fd) { return db6_write_header(fd, w->header) != 0; });
        if (w->fd < 0)
            return nullptr;
    }
    w->validity = kDb6eValidity;
    return w.release();
}

void db6e_close(db6e *w)
{
    if (!valid(w))
        return;
    if (w->dmd)
        dmd6e_close(w->dmd);
    rec_dispose(w, &db6e::validity);
}

// Adds a day and returns its id, or -1. The new record is written before the previous day or the
// header points to it, so the chain does not lead to a record not yet on disk.
int db6e_new_day(db6e *w, int year, int month, int day)
{
    if (!valid(w))
        return -1;
    if (w->dmdMode)
        return dmd6e_new_day(w->dmd, uint16_t(year), uint8_t(month), uint8_t(day));
    w->slot = -1;
    uint32_t at = 0;
    if (w->header.free != 0 && freeRecordUsable(w, w->header.free)) {
        db6_day freeRec;
        if (db6_read_day(w->fd, w->header.free, &freeRec) == 0)
            return -1;
        at = w->header.free;
        // The record leaves the free list, on disk as well, before it is filled, so it cannot be
        // both free and in use.
        w->header.free = freeRec.next;
        if (db6_write_header(w->fd, w->header) == 0)
            return -1;
    } else {
        const int64_t end = dl_file_length(w->fd);
        // Offsets in the index are 32 bits wide, so the whole new record has to end within that
        // range.
        if (end < int64_t(kDb6HeaderSize) || end > int64_t(UINT32_MAX - kDb6DaySize))
            return -1;
        at = uint32_t(end);
    }
    db6_day rec{};
    rec.magic = kDb6Magic;
    // Ids run on from the last day, starting at 1. The id also names the day's folder.
    rec.id = w->dayOffset ? w->day.id + 1 : 1;
    rec.year = uint16_t(year);
    rec.month = uint8_t(month);
    rec.day = uint8_t(day);
    if (db6_write_day(w->fd, at, rec) == 0)
        return -1;
    // Linking rewrites the previous last day whole from memory, with only next changed.
    if (w->dayOffset != 0) {
        w->day.next = at;
        if (db6_write_day(w->fd, w->dayOffset, w->day) == 0)
            return -1;
    }
    w->day = rec;
    w->dayOffset = at;
    if (w->header.first == 0)
        w->header.first = at;
    w->header.count += 1;
    if (db6_write_header(w->fd, w->header) == 0)
        return -1;
    return int(rec.id);
}

int64_t db6e_add_frame(db6e *w, const dmd6_event *entry, int out[2])
{
    if (!valid(w) || !entry || !out)
        return -1;
    // A folder backup fetches whole .dmd files and merges them; it has no
    // slot writer to add entries through.
    if (!w->dmdMode)
        return -1;
    const int64_t r = dmd6e_add_event(w->dmd, entry);
    out[0] = out[1] = int(r);
    return r;
}

int64_t db6e_mark_minute(db6e *w, const dmd6_frame_desc *frame)
{
    if (!valid(w) || !frame)
        return -1;
    return -1;
}

int64_t db6e_write_frame(const dmd6_frame_desc *frame, db6e *w)
{
    if (!valid(w))
        return -1;
    if (w->dmdMode)
        return dmd6e_write_frame(w->dmd, frame);
    return db6e_mark_minute(w, frame);
}

// Returns the id of the current day; each output may be null. Slot 8 is reported as its start in
// seconds, 4800. Without a day the outputs are set to -1.
int db6e_get_state(db6e *w, int *day, int *slotStart, int *year, int *month)
{
    if (!valid(w) || w->dmdMode)
        return -1;
    if (w->dayOffset == 0) {
        if (day)
            *day = -1;
        if (slotStart)
            *slotStart = -1;
        if (year)
            *year = -1;
        if (month)
            *month = -1;
        return -1;
    }
    if (day)
        *day = w->day.day;
    if (slotStart)
        *slotStart = w->slot * 600;
    if (year)
        *year = w->day.year;
    if (month)
        *month = w->day.month;
    return int(w->day.id);
}

// The values are kept here in both modes and passed on only when a .dmd writer is open. A null
// title keeps the former one.
int db6e_set_camera(int count, db6e *w, const char *name, const char *title)
{
    if (!valid(w) || count < 0 || count > 32)
        return -1;
    w->channels = count;
    copyText(w->title, title);
    if (w->dmd)
        dmd6e_set_camera(w->dmd, count, name, title);
    return 0;
}

int db6e_set_channel_name(int channel, db6e *w, const char *name)
{
    if (!valid(w) || channel < 0 || channel > 31)
        return -1;
    copyText(w->names[channel], name);
    if (w->dmd)
        dmd6e_set_channel_name(w->dmd, channel, name);
    return 0;
}

int dmd6e_set_info(const uint32_t info[kDmdInfoWords], db6e *w)
{
    if (!valid(w) || !info)
        return -1;
    std::memcpy(w->info, info, sizeof w->info);
    if (w->dmd)
        dmd6e_store_info(w->dmd, w->info);
    return 0;
}

int db6e_merge_dmd(db6e *w, int slot, const char *path)
{
    if (!valid(w) || w->dmdMode || !path || slot < 0 || slot >= kDb6Slots || w->dayOffset == 0)
        return -1;
    dmd6_header header;
    dmd6_day block;
    const int fd = dmd6_open_header_and_day(path, O_RDONLY, &header, &block);
    if (fd < 0)
        return -1;
    // Keeps the two top bits, clears the lower six and marks the slot as having a file: 0x85
    // becomes 0xC0.
    w->day.flags[slot] = uint8_t((w->day.flags[slot] & 0xC0) | 0x40);
    // Counters are added to the day's sums, not replaced, so each slot file is to be merged once.
    for (int i = 0; i < kDmdEventKinds; ++i)
        w->day.counters[i] += block.counters[i];
    // Works from the open file, which is why it is closed only afterwards.
    db6_fold_minutes(&w->day, fd, block, slot);
    close(fd);
    // db6_write_day answers nonzero for success, turned here into 0 or -1.
    return db6_write_day(w->fd, w->dayOffset, w->day) != 0 ? 0 : -1;
}

} // namespace qelint
