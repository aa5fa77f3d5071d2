/*
 * Plays back a backup one day at a time: a seek takes the day's record from the index, the
 * position in seconds of the day selects a 10-minute slot, and reads go to the one frame reader
 * open on that slot's file. Slot files are opened late, by the first pick or time search that
 * needs them, through ensureSlot. Speed, audio view and hide mask are kept here as well as in the
 * open reader, because a reader opened later needs them too. In a folder a seek must come before
 * the first pick. A single-file target skips the index and forwards to one reader.
 */
#include "db6d.h"

#include "dl_common.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelint {

namespace {

void trace(int line, const char *what)
{
    dl_log("db6d.cpp:%d %s", line, what);
}

} // namespace

struct db6d {
    int32_t size = 0;
    // Stays -1 for a single file, which has no index.
    int fd = -1;
    char database[256] = {};
    char folder[256] = {};
    // When set, dmd is opened once in db6d_open and the slot logic is bypassed.
    bool single = false;
    // Bit c hides view c. enabled holds the same choice turned round, one byte per view; the mask
    // form is what a .dmd reader is opened with.
    uint32_t hide = 0;
    uint8_t enabled[32] = {};
    int eventsOnly = 0;
    db6_header header{};
    db6_day day{};
    // Offset of day in the index file; 0 or less means that no day has been chosen yet.
    int64_t dayOffset = 0;
    dmd6d *dmd = nullptr;
    int slot = -1;
    // Seconds of the day. first and last are -1 while no shown view has data.
    double position = -1, first = -1, last = -1;
    // 1 plays forward, 0 backward; step then holds only the size of a step.
    int direction = 1;
    double step = 1.0 / 30, window = 1.0 / 30;
    uint8_t allFrames[32] = {};
    int audio = -1;
    // The status word at offset 1164 as the last open reader gave it, reported again while no
    // reader is open.
    uint32_t lastInfo = 30;
    int opened = 0;
    // The slot whose file would not open at this position: the views of
    // one pass try it once, the next step or seek tries again.
    int failedSlot = -1;
    // The open file as it was when opened, and readers of slot files left
    // at a seek or a slot change: one is taken up again while its file is
    // the same, instead of opening and scanning the file anew.
    struct stat dmdStat {};
    struct Parked {
        dmd6d *dmd = nullptr;
        uint32_t day = 0;
        int slot = -1;
        struct stat st {};
    };
    Parked parked[2];
    // The parked place to be overwritten next; it alternates between 0 and 1, so the older reader
    // gives way.
    int parkNext = 0;
};

namespace {

bool valid(const db6d *r)
{
    return r && r->size == kDb6dValidity;
}

// A group is one 10-minute slot, six to the hour. Flag 0x40 says that the slot has a file, and the
// minute bits say whether a view still shown has data in it. Group 8 is hour 1 with bits 20 to 29,
// that is 01:20 to 01:29.
bool groupHasData(const db6d *r, int group)
{
    if (!(r->day.flags[group] & 0x40))
        return false;
    const int h = group / 6;
    const uint64_t minutes = uint64_t(0x3FF) << (group % 6 * 10);
    for (int c = 0; c < 32; ++c)
        if (r->enabled[c] && (r->day.rec[c][h] & minutes))
            return true;
    return false;
}

// The bounds are whole slots, not exact data times: data in slot 8 alone gives first 4800 and last
// 5399. They depend on enabled, so a change of the hide mask has to compute them again.
void computeTimes(db6d *r)
{
    r->first = r->last = -1;
    if (r->dayOffset <= 0)
        return;
    for (int g = 0; g < kDb6Slots; ++g)
        if (groupHasData(r, g)) {
            r->first = g * 600;
            break;
        }
    for (int g = kDb6Slots - 1; g >= 0; --g)
        if (groupHasData(r, g)) {
            r->last = g * 600 + 599;
            break;
        }
}

// Parks the open reader rather than closing it, and closes the one parked longest to make room. It
// is filed under the current day.id, so it must run before the day record is replaced, as
// db6d_seek does.
void closeDmd(db6d *r)
{
    if (r->dmd) {
        db6d::Parked &p = r->parked[r->parkNext];
        r->parkNext = (r->parkNext + 1) % 2;
        dmd6d_close(p.dmd);
        p.dmd = r->dmd;
        p.day = r->day.id;
        p.slot = r->slot;
        p.st = r->dmdStat;
    }
    r->dmd = nullptr;
    r->slot = -1;
}

void closeParked(db6d *r)
{
    for (auto &p : r->parked) {
        dmd6d_close(p.dmd);
        p.dmd = nullptr;
    }
}

// Device and inode tell a file put in place of the old one; size and modification time tell one
// that was written to.
bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A parked reader of the slot, its play state as a new reader's; nullptr
// when there is none or its file changed since it was opened.
dmd6d *unpark(db6d *r, int slot, const char *path)
{
    for (auto &p : r->parked) {
        if (!p.dmd || p.slot != slot || p.day != r->day.id)
            continue;
        dmd6d *d = p.dmd;
        // Taken out of its place before the tests, so the reader has one owner whether it is
        // handed back or closed.
        p.dmd = nullptr;
        struct stat now;
        // The hide mask counts as well: db6d_set_hide_mask updates the open reader but not the
        // parked ones, so one parked under another mask is closed and the file opened anew.
        if (d->excluded != r->hide || stat(path, &now) != 0 || !sameFile(now, p.st)) {
            dmd6d_close(d);
            return nullptr;
        }
        r->dmdStat = p.st;
        dmd6d_rewind(d);
        return d;
    }
    return nullptr;
}

// Day 3, slot 7 becomes folder/00000003/007.dmd. With reuse false no parked reader is touched;
// opened counts files really opened, not readers taken up again.
dmd6d *openSlotFile(db6d *r, int slot, bool reuse)
{
    char path[600];
    // A path cut short could name another file, so it is refused.
    if (std::snprintf(path, sizeof path, "%s/%08u/%03d.dmd", r->folder, r->day.id, slot) >= int(sizeof path))
        return nullptr;
    if (dmd6d *d = reuse ? unpark(r, slot, path) : nullptr)
        return d;
    dmd6d *d = dmd6d_open(path, r->hide, 0, r->eventsOnly, nullptr, nullptr);
    // With the file's state unknown, zeros keep sameFile from matching it later, and the parked
    // reader is not reused.
    if (d && fstat(d->fd, &r->dmdStat) != 0)
        std::memset(&r->dmdStat, 0, sizeof r->dmdStat);
    if (d)
        ++r->opened;
    return d;
}

// The view's .dmd reader on the slot of the position; seekTo is the time
// a newly opened file is sought to. -1 when it cannot be had.
int ensureSlot(db6d *r, int slot, double seekTo, bool failOnSeek)
{
    // No seek here: a reader already on the slot goes on from where it stands, which keeps steady
    // play cheap.
    if (r->dmd && r->slot == slot)
        return 0;
    // From here until the new reader is stored, dmd is null and slot is -1, so each failure below
    // leaves a consistent "nothing open" state.
    closeDmd(r);
    if (slot == r->failedSlot)
        return -1;
    dmd6d *d = openSlotFile(r, slot, true);
    if (!d) {
        r->failedSlot = slot;
        return -1;
    }
    dmd6d_set_play(d, r->direction, r->step, std::fabs(r->window), 0, r->allFrames);
    // A GOP pick insists on the seek; the other callers keep the reader even if it found nothing
    // at that time. A failed seek does not mark the slot as failed, since its file did open.
    if (dmd6d_seek(d, seekTo, 0) != 0 && failOnSeek) {
        dmd6d_close(d);
        return -1;
    }
    d->audio_camera = r->audio;
    r->dmd = d;
    r->slot = slot;
    return 0;
}

// Makes sure that the reader for the position is open before a pick. A hidden view, a position
// outside the day or a slot without a file is turned away before any file is touched. Position
// 4805.5 falls in slot 4805 / 600 = 8.
int prepareRead(db6d *r, int channel, bool gop)
{
    if (channel < 0 || channel > 31 || !r->enabled[channel] || r->position < 0 || r->position >= 86400 ||
        r->first < 0)
        return -1;
    const int slot = int(r->position) / 600;
    if (!(r->day.flags[slot] & 0x40))
        return -1;
    return ensureSlot(r, slot, r->position, gop);
}

} // namespace

db6d *db6d_open(const char *database, const char *folder, int events_only)
{
    if (!database)
        return nullptr;
    auto r = std::make_unique<db6d>();
    // One byte less than the field is copied, so the zero it was initialised with still ends a
    // long path.
    std::strncpy(r->database, database, sizeof r->database - 1);
    if (folder)
        std::strncpy(r->folder, folder, sizeof r->folder - 1);
    r->eventsOnly = events_only;
    for (auto &e : r->enabled)
        e = 1;
    r->single = dl_path_is_single_file(database);
    if (r->single) {
        r->dmd = dmd6d_open(database, 0, 0, events_only, nullptr, nullptr);
        if (!r->dmd)
            return nullptr;
    } else {
        r->fd = ::open(database, O_RDONLY | O_CLOEXEC);
        if (r->fd < 0) {
            trace(__LINE__, "cannot open the day index");
            return nullptr;
        }
        // db6_read_header answers 0 for failure, the reverse of the functions here.
        if (db6_read_header(r->fd, &r->header) == 0 || r->header.magic != kDb6Magic ||
            r->header.version != kDb6Version) {
            trace(__LINE__, "not a day index");
            ::close(r->fd);
            return nullptr;
        }
    }
    // Set last, so valid() accepts only an object that opened fully.
    r->size = kDb6dValidity;
    return r.release();
}

void db6d_close(db6d *r)
{
    if (!valid(r))
        return;
    dmd6d_close(r->dmd);
    closeParked(r);
    rec_dispose(r, &db6d::size);
}

// In a folder, day -1 keeps the current day, -3 takes the last one and other values are day ids;
// time -2 and -3 stand for the first and last data time. No slot file is opened here. If the day
// is not found, the old day and position stay, though the reader has been parked.
int db6d_seek(db6d *r, int day, double time)
{
    if (!valid(r))
        return -1;
    if (r->single)
        return dmd6d_seek(r->dmd, time, day);
    closeDmd(r);
    r->failedSlot = -1;
    if (day != -1 && (r->dayOffset <= 0 || day == -3 || uint32_t(day) != r->day.id)) {
        // Read into a local record, so a failed search cannot spoil the day in use.
        db6_day rec;
        const int64_t off = day == -3 ? db6_find_last_day(r->header, r->fd, &rec)
                                      : db6_find_day(r->header, r->fd, uint32_t(day), &rec);
        if (off <= 0) {
            trace(__LINE__, "day not in the index");
            return -1;
        }
        r->day = rec;
        r->dayOffset = off;
        computeTimes(r);
    }
    if (r->dayOffset <= 0)
        return -1;
    r->position = time == -2 ? r->first : time == -3 ? r->last : time;
    return 0;
}

int db6d_set_hide_mask(uint32_t mask, db6d *r)
{
    if (!valid(r))
        return -1;
    r->hide = mask;
    for (int c = 0; c < 32; ++c)
        r->enabled[c] = !((mask >> c) & 1);
    // Hiding a view can move the first and last data time; the position is left as it is.
    if (!r->single)
        computeTimes(r);
    if (r->dmd)
        dmd6d_set_excluded(r->dmd, mask);
    return 0;
}

// A null all_frames or a step of 0 leaves that setting alone. Step -0.5 with window 0.5 is kept as
// direction 0, step 0.5 and window -0.5.
int db6d_set_speed(const uint8_t *all_frames, db6d *r, double step, double window)
{
    if (!valid(r))
        return -1;
    if (all_frames)
        for (int c = 0; c < 32; ++c)
            r->allFrames[c] = all_frames[c] != 0;
    if (step != 0) {
        r->direction = step >= 0;
        r->step = std::fabs(step);
        r->window = step < 0 ? -std::fabs(window) : std::fabs(window);
    }
    // The .dmd reader scans its window away from the position in either
    // direction, so it gets the window's size.
    if (r->dmd)
        dmd6d_set_play(r->dmd, r->direction, r->step, std::fabs(r->window), r->dmd->play_count, r->allFrames);
    return 0;
}

int db6d_set_audio(db6d *r, int channel)
{
    if (!valid(r))
        return -1;
    r->audio = channel;
    if (r->dmd)
        r->dmd->audio_camera = channel;
    return 0;
}

int db6d_advance(db6d *r)
{
    if (!valid(r))
        return -1;
    const double d = r->direction ? r->step : -r->step;
    r->failedSlot = -1;
    if (!r->single)
        r->position += d;
    if (r->dmd) {
        dmd6d *m = r->dmd;
        // The reader's clocks move by the same amount, so play within a slot needs no seek. Once
        // the position passes into another slot, the next pick sees the new number and changes
        // files.
        m->current += d;
        for (auto &p : m->position)
            p += d;
        m->audio_pos += d;
        m->text_pos[0] += d;
        m->text_pos[1] += d;
    }
    return 0;
}

int db6d_status(uint8_t *out, db6d *r)
{
    if (!valid(r) || !out)
        return -1;
    std::memset(out, 0, kDmd6dStatusSize);
    // Copied bytewise because the doubles sit at offsets such as 12 and 268, which are not
    // multiples of 8.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(out + at, &v, 4); };
    auto putD = [&](size_t at, double v) { std::memcpy(out + at, &v, 8); };
    if (r->dmd) {
        dmd6d_get_status(r->dmd, out, 0);
        std::memcpy(&r->lastInfo, out + 1164, 4);
    } else {
        put32(8, uint32_t(r->audio));
        put32(1164, r->lastInfo);
    }
    put32(4, r->single ? 1 : 0);
    if (r->single)
        return 0;
    // Written after the reader has filled the table, so that the position, bounds and date of the
    // day replace the reader's own values.
    putD(12, r->position);
    putD(268, r->first);
    putD(524, r->last);
    put32(780, r->day.year);
    put32(908, r->day.month);
    put32(1036, r->day.day);
    return 0;
}

int db6d_pick_frames(int channel, dmd6_frame_ref *audio, db6d *r, dmd6_frame_ref *out, dmd6_frame_ref *text)
{
    if (!valid(r))
        return -1;
    if (!r->single && prepareRead(r, channel, false) != 0)
        return -1;
    return dmd6d_pick_frames(r->dmd, audio, channel, 0, out, text);
}

uint32_t db6d_pickable(db6d *r)
{
    if (!valid(r))
        return 0;
    if (!r->single) {
        // prepareRead refuses hidden views, so the first shown one is used to get the slot's file
        // open for all of them.
        int first = 0;
        while (first < 32 && !r->enabled[first])
            ++first;
        if (first == 32 || prepareRead(r, first, false) != 0)
            return 0;
    }
    uint32_t mask = dmd6d_pickable(r->dmd);
    if (!r->single)
        for (int c = 0; c < 32; ++c)
            if (!r->enabled[c])
                mask &= ~(1u << c);
    return mask;
}

int db6d_pick_gop(db6d *r, dmd6_frame_ref *out, int channel, int stream)
{
    if (!valid(r))
        return -1;
    if (!r->single && prepareRead(r, channel, true) != 0)
        return -1;
    return dmd6d_pick_gop(r->dmd, nullptr, channel, stream, out);
}

// Looks from the position in play direction for the next time with data, within the current day
// only; -1 means that none is left. With bounds 4800 and 5399, forward play from 100 gives 4800
// and from 5399 gives -1. The position itself is not moved, but the slot file reached stays open
// for the next pick.
int db6d_next_time(db6d *r, int *day, double *time)
{
    if (!valid(r) || !time)
        return -1;
    if (r->single)
        return dmd6d_next_time(r->dmd, time);
    if (day)
        *day = int(r->day.id);
    if (r->first < 0 || r->dayOffset <= 0)
        return -1;
    const double p = r->position;
    if (r->direction) {
        if (p < r->first) {
            *time = r->first;
            return 0;
        }
        if (p >= r->last)
            return -1;
    } else {
        if (p >= r->last) {
            *time = r->last;
            return 0;
        }
        if (p < r->first)
            return -1;
    }
    // The checks above leave the position between the bounds, so both numbers are real slots.
    const int from = int(p) / 600;
    const int to = int(r->direction ? r->last : r->first) / 600;
    for (int s = from; r->direction ? s <= to : s >= to; s += r->direction ? 1 : -1) {
        if (s < 0 || s >= kDb6Slots || !(r->day.flags[s] & 0x40))
            continue;
        const bool fresh = !(r->dmd && r->slot == s);
        // A file that will not open is passed over, and the search goes on with the next slot.
        if (ensureSlot(r, s, r->direction ? -2 : -3, false) != 0)
            continue;
        // A file opened here starts from its own edge; the one already open
        // goes on from the position.
        if (!fresh || s == from)
            r->dmd->current = p;
        // ensureSlot was told to ignore a failed seek, so the seek is repeated here to learn
        // whether the reader really stands on its edge.
        if (fresh && s != from && dmd6d_seek(r->dmd, r->direction ? -2 : -3, 0) == 0) {
            const double edge = r->dmd->current;
            if (r->direction ? edge >= p : edge <= p) {
                *time = edge;
                return 0;
            }
            // A file holding an earlier part of the day (a later one, going
            // back) than its slot: its edge lies behind the position, and
            // only its times on from the position count.
            r->dmd->current = p;
        }
        if (dmd6d_next_time(r->dmd, time) == 0)
            return 0;
    }
    return -1;
}

int db6d_info(uint32_t out[kDmdInfoWords], db6d *r)
{
    if (!valid(r) || !out)
        return -1;
    if (r->dmd)
        return dmd6d_get_info(r->dmd, out);
    if (r->dayOffset <= 0)
        return -1;
    // Uses a reader of its own and closes it again, so the question disturbs neither the play
    // position nor the parked readers.
    auto ask = [&](int slot) {
        dmd6d *d = openSlotFile(r, slot, false);
        if (!d)
            return -1;
        dmd6d_seek(d, r->position, 0);
        const int got = dmd6d_get_info(d, out);
        dmd6d_close(d);
        return got;
    };
    if (r->first >= 0)
        return ask(int(r->first) / 600);
    // Without bounds, for instance with all views hidden, the slots that have a file are asked in
    // order until one answers.
    for (int s = 0; s < kDb6Slots; ++s)
        if ((r->day.flags[s] & 0x40) && ask(s) == 0)
            return 0;
    return -1;
}

double db6d_first_time(const db6d *r)
{
    return valid(r) ? r->first : -1;
}

double db6d_last_time(const db6d *r)
{
    return valid(r) ? r->last : -1;
}

int db6d_open_slot(const db6d *r)
{
    return valid(r) ? r->slot : -1;
}

int db6d_files_opened(const db6d *r)
{
    return valid(r) ? r->opened : 0;
}

// The pointer is only lent: a seek or slot change parks the reader and may later close it, so ask
// again after each.
dmd6d *db6d_file(db6d *r)
{
    return valid(r) ? r->dmd : nullptr;
}

} // namespace qelint
