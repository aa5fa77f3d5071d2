/*
 * Finds the frames of one day in a .dmd recording by camera, stream and time, and hands out where
 * they lie in the file, not their bytes. Opening makes a reader without a day; a seek must then
 * load a day block and work out the first and last picture times before frames can be picked.
 * Lookups go from the day's hour offsets to an hour, a minute and a second record, through caches
 * in the reader keyed by time of day. Picks work from the position, step and direction held in the
 * reader and do not advance them. A handle without its validity word is refused, and only the pool
 * of closed readers is locked.
 */
#include "dmd6d.h"

#include "dl_common.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace qelint {

namespace {

void trace(int line, const char *what)
{
    dl_log("dmd6d.cpp:%d %s", line, what);
}

// Empty means that the 40-bit file offset is zero, whatever the length and flag bits say.
// fillFrame relies on this: it strikes out an unusable entry by keeping only its two lowest bits.
bool entryEmpty(uint64_t e)
{
    return (e >> 32) == 0 && ((e >> 24) & 0xFF) == 0;
}

// The upper word holds offset bits 0..31 and bits 24..31 of the lower word hold offset bits
// 32..39. So 0x0000100002000000 gives 0x200001000.
uint64_t entryOffset(uint64_t e)
{
    return (e >> 32) | ((e >> 24) & 0xFF) << 32;
}

// Bits 3..23 are the length in bytes; the three bits below them are flags that fillFrame takes
// apart.
uint32_t entryLength(uint64_t e)
{
    return uint32_t(e >> 3) & 0x1FFFFF;
}

// The count comes from the file, so it is capped at the 32 entries of the per-camera arrays.
// Without a valid camera record it is 0, and loops bounded by it then look at no camera.
int cameraCount(const dmd6d *r)
{
    return r->cameras_valid ? int(std::min<uint32_t>(r->cameras.count, 32)) : 0;
}

// With 30 slots, slot 15 of second 100 is 100.5. A slot count outside 1..60 gives the whole
// second, which also keeps zero out of the division.
double slotTime(const dmd6d *r, int second, int slot)
{
    return r->frame_slots >= 1 && r->frame_slots <= 60 ? second + double(slot) / r->frame_slots : second;
}

// A version-1552 second record in the 536-byte layout, with the day's code tables.
void convertSecond(const dmd6d *r, const dmd6_second_v1552 &in, dmd6_second *out)
{
    // Clearing first leaves width, height and rate of the second format at 0 when the record has
    // none, and fillFrame refuses a frame with such a format.
    std::memset(out, 0, sizeof *out);
    std::memcpy(out->entry, in.entry, sizeof out->entry);
    out->mask[0] = in.mask[0];
    out->mask[1] = in.mask[1];
    out->mask[2] = in.codes[6];
    out->kind[0] = in.codes[4];
    out->kind[1] = in.codes[5];
    const uint32_t *info = r->day.info;
    out->reserved528 = info[0] == 0 ? 30 : uint8_t(info[0]);
    out->b529 = uint8_t(info[77]);
    out->b530 = (in.codes[7] & 1) ? 0 : uint8_t(r->order_mode);
    // The code bytes are indexes into the day's info words: 1..60 rates, 61..68 widths, 69..76
    // heights. A code out of range falls back to the first entry of its table, so the index stays
    // inside it. Rates are stored times 1000: 25000 becomes 25.
    auto format = [&](int f, uint8_t rateCode, uint8_t resCode) {
        const int rc = rateCode > 59 ? 0 : rateCode;
        const int res = resCode > 7 ? 0 : resCode;
        out->rate[f] = uint8_t(info[1 + rc] / 1000);
        out->width[f] = uint16_t(info[61 + res]);
        out->height[f] = uint16_t(info[69 + res]);
    };
    format(0, in.codes[0] & 0x7F, in.codes[2]);
    // The top bit of this byte says that the record has a second format; the lower seven bits are
    // its rate code.
    if (in.codes[1] & 0x80)
        format(1, in.codes[1] & 0x7F, in.codes[3]);
}

bool readSecond(const dmd6d *r, uint64_t offset, dmd6_second *out)
{
    // An offset above INT64_MAX would turn negative in the cast below.
    if (offset == 0 || offset > uint64_t(INT64_MAX))
        return false;
    if (r->v1568)
        return dmd6_read_seconds(r->fd, int64_t(offset), out, 1) != 0;
    dmd6_second_v1552 old;
    if (dmd6_read_second_v1552(r->fd, int64_t(offset), &old) == 0)
        return false;
    convertSecond(r, old, out);
    return true;
}

bool readMinute(const dmd6d *r, uint64_t offset, dmd6_minute *out)
{
    if (offset > uint64_t(INT64_MAX))
        return false;
    if (r->v1568)
        return dmd6_read_minute(r->fd, int64_t(offset), out) != 0;
    // The hour structure serves as the buffer because the old minute record has the same shape, 60
    // offsets and a mask.
    dmd6_hour old;
    if (dmd6_read_minute_v1552(r->fd, int64_t(offset), &old) == 0)
        return false;
    // Old files have one stream. Its offsets go to the even places, where stream 0 is looked up,
    // and the odd places stay 0, which reads as no stream 1 record.
    std::memset(out, 0, sizeof *out);
    for (int s = 0; s < 60; ++s)
        out->second[2 * s] = old.minute[s];
    out->mask = old.mask;
    return true;
}

// An offset at or past end (a file length; -1: unknown) names no record: it
// fails as its read would, without the read.
bool pastEnd(uint64_t offset, int64_t end)
{
    return end >= 0 && offset >= uint64_t(end);
}

// Hour record of camera c and hour h, then the minute record of minute m of
// that hour; end as pastEnd takes it.
int loadHourMinute(dmd6d *r, int m, int c, int h, bool force, int64_t end = -1)
{
    // The key is dropped before the read, so a failed or partial read never passes for a cached
    // record. An offset that failed is remembered and not read again until forgetUnread or a
    // forced call, which spares a scan the same failing read for second after second.
    if (r->hour_key[c] != h || force) {
        const uint64_t off = r->day.cam[c].hour[h];
        r->hour_key[c] = -1;
        // No hour record is a valid answer, not a failure: an all-zero record is cached, and its
        // minutes all read as unrecorded.
        if (off == 0) {
            std::memset(&r->hour[c], 0, sizeof r->hour[c]);
        } else if (off > uint64_t(INT64_MAX) || pastEnd(off, end) || (!force && off == r->hour_unread[c]) ||
                   dmd6_read_hour(r->fd, int64_t(off), &r->hour[c]) == 0) {
            r->hour_unread[c] = off;
            return -1;
        }
        r->hour_key[c] = h;
    }
    // A negative minute asks for the hour record alone.
    if (m < 0)
        return 0;
    // Each camera keeps ten minute records, placed by the last digit of the minute of the day.
    // 10:07 is minute 607 in slot 7, and loading minute 617 evicts it.
    const int key = h * 60 + m;
    const int slot = key % 10;
    if (r->minute_key[c][slot] == key && !force)
        return 0;
    // Dropped before the allocation and the read for the same reason as the hour key: each failure
    // below must leave the slot without a valid record.
    r->minute_key[c][slot] = -1;
    if (!r->minute[c])
        r->minute[c] = new (std::nothrow) dmd6_minute[10];
    if (!r->minute[c])
        return -1;
    const uint64_t off = r->hour[c].minute[m];
    if (off == 0) {
        std::memset(&r->minute[c][slot], 0, sizeof r->minute[c][slot]);
    } else if (pastEnd(off, end) || (!force && off == r->minute_unread[c][slot]) ||
               !readMinute(r, off, &r->minute[c][slot])) {
        r->minute_unread[c][slot] = off;
        return -1;
    }
    r->minute_key[c][slot] = key;
    return 0;
}

// Looks only in the cache and reads nothing, so loadHourMinute has to run first for the minute
// wanted. The pointer holds until another minute with the same last digit is loaded for this
// camera.
const dmd6_minute *cachedMinute(const dmd6d *r, int c, int minuteOfDay)
{
    const int slot = minuteOfDay % 10;
    return r->minute_key[c][slot] == minuteOfDay ? &r->minute[c][slot] : nullptr;
}

// One word per minute of the day, one bit per second. The caller must keep t within 0..86399.
bool markSet(const dmd6d *r, int t)
{
    return (r->marks[t / 60] >> (t % 60)) & 1;
}

// Some camera's cached minute record marks second t as an event second.
bool eventSecond(const dmd6d *r, int t)
{
    // A set mask bit counts only where the camera also has a stream 0 record in that second.
    for (int cc = 0; cc < cameraCount(r); ++cc) {
        const dmd6_minute *mr = cachedMinute(r, cc, t / 60);
        if (mr && mr->second[2 * (t % 60)] != 0 && ((mr->mask >> (t % 60)) & 1))
            return true;
    }
    return false;
}

// A second without a frame record, and when the whole of its minute or hour
// has none (the camera's table names no record there, or it cannot be
// read), the first and last second of that span.
struct NoSecond {
    // The default span, 0 to -1, contains no second.
    int from = 0, to = -1;
    void span(int t, int length)
    {
        // For t 3725 and length 60 the span is 3720..3779.
        from = t / length * length;
        to = from + length - 1;
    }
};

// Gives the second record of stream k, or null, and remembers both answers. Each camera and stream
// has 120 places, so second 130 replaces second 10 and a returned pointer holds only until then.
// The tests run from cheap to costly, with file reads as late as possible. On a null result, none
// tells a scan how many seconds around t it may skip.
dmd6_second *getSecond(dmd6d *r, int t, int c, int k, NoSecond *none = nullptr)
{
    NoSecond ignored;
    NoSecond &no = none ? *none : ignored;
    no.from = no.to = t;
    if (t < 0 || t >= 86400 || c < 0 || c >= 32 || k < 0 || k > 1)
        return nullptr;
    const int slot = t % 120;
    // A remembered answer is given before the filter marks are looked at, so whoever changes the
    // marks has to drop these keys.
    if (r->second_key[c][slot][k] == t)
        return r->second_absent[c][slot][k] ? nullptr : &r->second[c][slot][k];
    // Nothing is remembered here, and the span stays at this one second, as the next one may be
    // marked.
    if (r->filter_active && !markSet(r, t))
        return nullptr;
    const int h = t / 3600, m = t / 60 % 60, s = t % 60;
    // event_hours joins the hour masks of all cameras, so a clear bit rules out the whole hour
    // without reading a record.
    if ((r->events_only && !((r->event_hours >> h) & 1)) || r->day.cam[c].hour[h] == 0) {
        no.span(t, 3600);
        return nullptr;
    }
    if (loadHourMinute(r, m, c, h, false) < 0) {
        no.span(t, 60);
        return nullptr;
    }
    if (r->events_only) {
        // A minute is kept when the hour record of some camera has it both recorded and flagged,
        // not just camera c's. The loads also fill the minute cache, the only place where
        // eventSecond looks.
        bool any = false;
        for (int cc = 0; cc < cameraCount(r) && !any; ++cc) {
            if (r->day.cam[cc].hour[h] == 0 || loadHourMinute(r, m, cc, h, false) < 0)
                continue;
            any = r->hour[cc].minute[m] != 0 && ((r->hour[cc].mask >> m) & 1);
        }
        // Loading other cameras may not evict camera c's records: each has its own.
        if (!any) {
            no.span(t, 60);
            return nullptr;
        }
    }
    if (r->hour[c].minute[m] == 0) {
        no.span(t, 60);
        return nullptr;
    }
    // Entered as absent before the remaining tests, so each return from here on leaves a
    // remembered miss. Only a completed read takes the mark back, and a failed read is therefore
    // not tried again while the key stands.
    r->second_key[c][slot][k] = t;
    r->second_absent[c][slot][k] = true;
    if (r->events_only && !eventSecond(r, t))
        return nullptr;
    const dmd6_minute *mr = cachedMinute(r, c, t / 60);
    if (!mr)
        return nullptr;
    // The two streams of a second lie side by side: second 5 has stream 0 at place 10 and stream 1
    // at place 11.
    const uint64_t off = mr->second[2 * s + k];
    if (off == 0)
        return nullptr;
    if (!r->second[c])
        r->second[c] = new (std::nothrow) dmd6_second[120][2];
    if (!r->second[c] || !readSecond(r, off, &r->second[c][slot][k]))
        return nullptr;
    r->second_absent[c][slot][k] = false;
    return &r->second[c][slot][k];
}

// The second records of a slot scan: each second is asked of getSecond once,
// not once for each of its slots (its answer stays the same meanwhile), and
// a minute or hour without records once, not once for each of its seconds.
struct SecondScan {
    dmd6d *r;
    int c, k;
    int at = -1;
    dmd6_second *sec = nullptr;
    NoSecond none;
    dmd6_second *operator()(int second)
    {
        // Tested first, so the seconds of an empty minute or hour cost no call.
        if (second >= none.from && second <= none.to)
            return nullptr;
        if (second != at) {
            at = second;
            sec = getSecond(r, second, c, k, &none);
            // getSecond sets the span to the asked second even when it finds a record. Without
            // this reset, the next slot of the same second would be taken as missing.
            if (sec)
                none = NoSecond{};
        }
        return sec;
    }
};

// Turns entry j into a frame reference. Bit 0 is the trailer flag, bit 1 picks one of the record's
// two formats, bit 2 marks a key frame. The reference is built aside, so out is left as it was
// when the entry is refused.
bool fillFrame(dmd6d *r, dmd6_second *sec, int j, double time, int c, int k, dmd6_frame_ref *out)
{
    const uint64_t e = sec->entry[j];
    const int f = (e >> 1) & 1;
    dmd6_frame_ref ref{};
    ref.camera = uint8_t(c);
    ref.key = (e >> 2) & 1;
    ref.trailer = e & 1;
    ref.rate = sec->rate[f];
    ref.kind = sec->kind[f];
    ref.width = sec->width[f];
    ref.height = sec->height[f];
    ref.b529 = sec->b529;
    ref.b530 = sec->b530;
    ref.time = time;
    ref.offset = entryOffset(e);
    ref.length = entryLength(e);
    if (ref.width == 0 || ref.height == 0 || ref.rate < 1 || ref.rate > 60 || ref.length == 0) {
        // Clears offset, length and key flag in the cached record, so later scans see an empty
        // slot. The stream then waits for a key frame, since frames after the refused one may
        // build on it.
        sec->entry[j] = e & 3;
        r->need_key[c][k] = 1;
        return false;
    }
    *out = ref;
    return true;
}

// The last picture times of camera c's streams that have a first one (the
// rest -1), as a walk back from the day's end for each stream would find
// them: one walk serves both. It reads each hour and minute record afresh,
// the file may have grown since; it ends at end (as pastEnd takes it).
void cameraLasts(dmd6d *r, int c, const double first[2], double edge[2], int64_t end)
{
    edge[0] = edge[1] = -1;
    // Counts the streams still to be found. Streams without a first picture are left out,
    // otherwise the walk would go through the whole day for them.
    int left = 0;
    for (int k = 0; k < 2; ++k)
        left += first[k] >= 0;
    dmd6_second sec;
    for (int h = 23; h >= 0 && left; --h) {
        if (r->day.cam[c].hour[h] == 0 || loadHourMinute(r, -1, c, h, true, end) < 0)
            continue;
        for (int m = 59; m >= 0 && left; --m) {
            // The minute's key and failure note are dropped by hand, because forcing the load
            // would read the hour record again for each of its minutes.
            r->minute_key[c][(h * 60 + m) % 10] = -1;
            r->minute_unread[c][(h * 60 + m) % 10] = 0;
            if (r->hour[c].minute[m] == 0 || loadHourMinute(r, m, c, h, false, end) < 0)
                continue;
            const dmd6_minute *mr = cachedMinute(r, c, h * 60 + m);
            for (int s = 59; s >= 0 && mr && left; --s) {
                for (int k = 0; k < 2; ++k) {
                    const uint64_t off = mr->second[2 * s + k];
                    if (first[k] < 0 || edge[k] >= 0 || off == 0 || pastEnd(off, end) || !readSecond(r, off, &sec))
                        continue;
                    // Only picture slots are looked at, from the last one down. Places 60 to 62 of
                    // a record hold audio and other data and must not count as a picture.
                    for (int j = r->frame_slots - 1; j >= 0; --j)
                        if (!entryEmpty(sec.entry[j])) {
                            edge[k] = slotTime(r, h * 3600 + m * 60 + s, j);
                            --left;
                            break;
                        }
                }
            }
        }
    }
}

// The first picture times of camera c's streams below streams (the rest
// -1): one walk of the hour and minute records serves both streams.
void cameraFirsts(dmd6d *r, int c, int streams, double edge[2], int64_t end)
{
    edge[0] = edge[1] = -1;
    // Ends early once each stream has its first picture; a stream without pictures makes the walk
    // run to the end of the day.
    int left = streams;
    dmd6_second sec;
    for (int h = 0; h < 24 && left; ++h) {
        if (r->day.cam[c].hour[h] == 0 || loadHourMinute(r, -1, c, h, false, end) < 0)
            continue;
        for (int m = 0; m < 60 && left; ++m) {
            if (r->hour[c].minute[m] == 0 || loadHourMinute(r, m, c, h, false, end) < 0)
                continue;
            const dmd6_minute *mr = cachedMinute(r, c, h * 60 + m);
            for (int s = 0; s < 60 && mr && left; ++s) {
                for (int k = 0; k < streams; ++k) {
                    const uint64_t off = mr->second[2 * s + k];
                    if (edge[k] >= 0 || off == 0 || pastEnd(off, end) || !readSecond(r, off, &sec))
                        continue;
                    for (int j = 0; j < r->frame_slots; ++j)
                        if (!entryEmpty(sec.entry[j])) {
                            edge[k] = slotTime(r, h * 3600 + m * 60 + s, j);
                            --left;
                            break;
                        }
                }
            }
        }
    }
}

// The edges walk records a damaged day table can point anywhere: the file's
// length now (it may have grown since the open) spares the reads past it.
// The file's state now, and whether it is the one known (known is false
// when the file cannot be asked).
bool sameFile(int fd, const struct stat &was, struct stat *now, bool *known)
{
    *known = fstat(fd, now) == 0;
    // Size alone would miss a rewrite in place; the times with their nanoseconds and the inode
    // number catch that and a replaced file.
    return *known && was.st_size == now->st_size && was.st_mtim.tv_sec == now->st_mtim.tv_sec &&
           was.st_mtim.tv_nsec == now->st_mtim.tv_nsec && was.st_ctim.tv_sec == now->st_ctim.tv_sec &&
           was.st_ctim.tv_nsec == now->st_ctim.tv_nsec && was.st_ino == now->st_ino;
}

// Works out the first picture time per camera and stream and the earliest over the enabled
// cameras. A bit in first_known means the camera's times still hold, so with an unchanged file
// only newly enabled cameras are walked.
void computeFirst(dmd6d *r)
{
    struct stat now;
    bool known = false;
    if (!sameFile(r->fd, r->first_file, &now, &known))
        r->first_known = 0;
    const int64_t end = known ? int64_t(now.st_size) : -1;
    // -2 means looked for and not found, as against -1, not looked for yet. dmd6d_seek tests for
    // both.
    r->first_all[0] = r->first_all[1] = -2;
    for (int c = 0; c < 32; ++c) {
        const uint32_t bit = 1u << c;
        if (!r->enabled[c] || !(r->first_known & bit)) {
            // The last times go with the first ones, because cameraLasts walks only streams that
            // have a first. computeLast therefore has to run after this.
            r->first_known &= ~bit;
            r->last_known &= ~bit;
            r->first[c][0] = r->first[c][1] = -1;
            if (!r->enabled[c])
                continue;
            cameraFirsts(r, c, r->v1568 ? 2 : 1, r->first[c], end);
            if (known)
                r->first_known |= bit;
        }
        // The test for a negative value lets the first time found replace the -2; from then on the
        // smaller one wins.
        for (int k = 0; k < 2; ++k)
            if (r->first[c][k] >= 0 && (r->first_all[k] < 0 || r->first[c][k] < r->first_all[k]))
                r->first_all[k] = r->first[c][k];
    }
    // Without a known file state no camera bit was set either, so the next call walks again.
    if (known)
        r->first_file = now;
}

// Counterpart of computeFirst for the last picture times; it needs the first times already in
// place. -3 stands for none found, and any real time is larger, so a plain comparison is enough
// for the maximum.
void computeLast(dmd6d *r)
{
    struct stat now;
    bool known = false;
    if (!sameFile(r->fd, r->last_file, &now, &known))
        r->last_known = 0;
    const int64_t end = known ? int64_t(now.st_size) : -1;
    r->last_all[0] = r->last_all[1] = -3;
    for (int c = 0; c < 32; ++c) {
        const uint32_t bit = 1u << c;
        if (!r->enabled[c] || !(r->last_known & bit)) {
            r->last_known &= ~bit;
            r->last[c][0] = r->last[c][1] = -1;
            if (!r->enabled[c])
                continue;
            cameraLasts(r, c, r->first[c], r->last[c], end);
            if (known)
                r->last_known |= bit;
        }
        for (int k = 0; k < 2; ++k)
            if (r->last[c][k] >= 0 && r->last[c][k] > r->last_all[k])
                r->last_all[k] = r->last[c][k];
    }
    if (known)
        r->last_file = now;
}

// Takes entry 60 of the one whole second in the range above audio_pos up to audio_pos + 1. At 100
// that is second 101, and at 100.5 it is 101 as well. The reference is left untouched when that
// second has no audio or the position is more than a step ahead.
void pickAudio(dmd6d *r, int c, dmd6_frame_ref *audio)
{
    const double a = r->audio_pos;
    if (!(a <= r->current + r->step))
        return;
    for (int i = int(std::floor(a)); i <= int(std::floor(a)) + 1; ++i) {
        if (!(a < i && i <= a + 1))
            continue;
        dmd6_second *sec = getSecond(r, i, c, 0);
        if (sec && !entryEmpty(sec->entry[60])) {
            *audio = dmd6_frame_ref{};
            audio->camera = uint8_t(c);
            audio->time = i;
            audio->offset = entryOffset(sec->entry[60]);
            audio->length = entryLength(sec->entry[60]);
        }
    }
}

// Fills up to two references, from entries 61 and 62 of a stream 0 record, each with its own
// position. Forward the range is above q up to q + 1, backward above q - 1 up to q: at 100 it
// takes second 101 forward and second 100 backward.
void pickAux(dmd6d *r, int c, dmd6_frame_ref *text)
{
    for (int o = 0; o < 2; ++o) {
        const double q = r->text_pos[o];
        int lo, hi;
        double a, b;
        if (r->direction) {
            if (!(q <= r->current + r->step))
                continue;
            lo = int(std::floor(q)), hi = lo + 1, a = q, b = q + 1;
        } else {
            if (!(r->current - r->step <= q))
                continue;
            lo = int(std::floor(q - 1)), hi = int(std::floor(q)), a = q - 1, b = q;
        }
        for (int i = lo; i <= hi; ++i) {
            if (!(a < i && i <= b))
                continue;
            dmd6_second *sec = getSecond(r, i, c, 0);
            if (sec && !entryEmpty(sec->entry[61 + o])) {
                text[o] = dmd6_frame_ref{};
                text[o].camera = uint8_t(c);
                text[o].time = i;
                text[o].offset = entryOffset(sec->entry[61 + o]);
                text[o].length = entryLength(sec->entry[61 + o]);
            }
        }
    }
}

// Answers 0 when a second record lies between lo and hi, else -1. It goes by the minute tables and
// cached records and does not open the second record, so 0 does not promise a usable frame.
int anyFrame(dmd6d *r, int c, int k, double lo, double hi)
{
    // Narrowed to the stream's own first and last picture, so that seconds without any chance of a
    // frame cost no lookup.
    lo = std::max(lo, r->first[c][k]);
    hi = std::min(hi, r->last[c][k]);
    if (lo > hi || r->first[c][k] < 0)
        return -1;
    const int from = std::max(0, int(std::floor(lo))), to = std::min(86399, int(std::floor(hi)));
    for (int t = from; t <= to; ++t) {
        const int slot = t % 120;
        if (r->second_key[c][slot][k] == t && !r->second_absent[c][slot][k])
            return 0;
        if (r->filter_active && !markSet(r, t))
            continue;
        const int h = t / 3600, m = t / 60 % 60;
        if (r->day.cam[c].hour[h] == 0 || loadHourMinute(r, m, c, h, false) < 0)
            continue;
        if (r->events_only && !eventSecond(r, t))
            continue;
        const dmd6_minute *mr = cachedMinute(r, c, t / 60);
        if (mr && mr->second[2 * (t % 60) + k] != 0)
            return 0;
    }
    return -1;
}

// Version 1552 files have no second stream, so stream 1 is refused for them. The index checks come
// before the array accesses.
bool playable(const dmd6d *r, int c, int k)
{
    return c >= 0 && c < 32 && k >= 0 && k < 2 && !(k == 1 && !r->v1568) && r->enabled[c] && r->first[c][k] >= 0 &&
           r->day_index >= 0;
}

// Lets offsets that failed once be read again: a file still being written may have the record by
// now.
void forgetUnread(dmd6d *r)
{
    std::memset(r->hour_unread, 0, sizeof r->hour_unread);
    std::memset(r->minute_unread, 0, sizeof r->minute_unread);
}

// Every cached record key to -1 (all bits set): a reader opens and changes
// day often, and these are some 8,000 keys.
void forgetRecords(dmd6d *r)
{
    std::memset(r->hour_key, 0xFF, sizeof r->hour_key);
    std::memset(r->minute_key, 0xFF, sizeof r->minute_key);
    std::memset(r->second_key, 0xFF, sizeof r->second_key);
    forgetUnread(r);
}

// No shown camera has a record in hour h: no second of it has a frame (and
// looking costs nothing but time). Marks the cameras' keys as a look would.
bool hourUnrecorded(dmd6d *r, int h, int count)
{
    if (h < 0 || h >= 24)
        return false;
    for (int c = 0; c < count; ++c)
        if (r->enabled[c] && r->day.cam[c].hour[h] != 0)
            return false;
    for (int c = 0; c < count; ++c)
        if (r->enabled[c])
            r->need_key[c][0] = r->need_key[c][1] = 1;
    return true;
}

// Slot index range of the day.
int64_t clampSlot(const dmd6d *r, double v)
{
    // Cut to -1 through the slot count of the day before the cast, so a far-off position cannot
    // overflow the integer. With 30 slots, 100.5 seconds is slot 3015, and the upper limit is
    // 2592000, one past the last slot.
    const double lim = 86400.0 * r->frame_slots;
    // Positions are sums of steps: one that drifted a hair below a slot
    // boundary still names that slot.
    return int64_t(std::max(-1.0, std::min(lim, std::floor(v + 1e-6))));
}

} // namespace

namespace {

// The last closed readers, kept with their record caches for the next
// opens: a player opens one slot file after another, and each open made the
// reader (85 KB) and the caches of every camera it read (138 KB each) again.
// As many as one player holds at once: its open file and two parked ones.
constexpr size_t kSpareReaders = 3;

// A small stack: the first count pointers are closed readers that the pool owns, with their cache
// blocks still attached.
struct SpareReaders {
    std::mutex lock;
    dmd6d *readers[kSpareReaders] = {};
    size_t count = 0;
};

SpareReaders &spareReaders()
{
    static auto *spare = new SpareReaders;  // never freed: readers may close at exit
    return *spare;
}

// A reader as new, its caches those of a spare one (their keys unset).
dmd6d *newReader()
{
    dmd6d *r = nullptr;
    {
        // The lock covers only taking the reader out; after that no other thread can get it from
        // the pool, and it is reset without the lock.
        SpareReaders &spare = spareReaders();
        std::lock_guard<std::mutex> lock(spare.lock);
        if (spare.count > 0)
            r = spare.readers[--spare.count];
    }
    if (!r)
        return new (std::nothrow) dmd6d();
    // The cache pointers are put aside while the reader is destroyed and built again in place,
    // which would lose them. The old records stay in those blocks, so dmd6d_open must unset the
    // keys before the first lookup.
    dmd6_minute *minute[32];
    dmd6_second(*second[32])[2];
    std::memcpy(minute, r->minute, sizeof minute);
    std::memcpy(second, r->second, sizeof second);
    r->~dmd6d();
    new (r) dmd6d();
    std::memcpy(r->minute, minute, sizeof minute);
    std::memcpy(r->second, second, sizeof second);
    return r;
}

// Takes ownership of a reader whose file is already closed. It goes to the pool when there is
// room; otherwise its cache blocks are freed one by one before the reader itself.
void freeReader(dmd6d *r)
{
    {
        SpareReaders &spare = spareReaders();
        std::lock_guard<std::mutex> lock(spare.lock);
        if (spare.count < kSpareReaders) {
            spare.readers[spare.count++] = r;
            return;
        }
    }
    for (int c = 0; c < 32; ++c) {
        delete[] r->minute[c];
        delete[] r->second[c];
    }
    delete r;
}

} // namespace

// Returns a reader without a day, or null with the file closed again. Bit c of excluded hides
// camera c. Filter has one byte per event kind and may be null, as may text, the search word for
// events that carry text.
dmd6d *dmd6d_open(const char *path, uint32_t excluded, int64_t stored, int events_only, const uint8_t *filter,
                  const char *text)
{
    if (!path)
        return nullptr;
    // The header first: a file that is no .dmd costs no reader.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        trace(__LINE__, "cannot open the file");
        return nullptr;
    }
    dmd6_header header{};
    if (!dmd6_read_image_header(fd, &header)) {
        trace(__LINE__, "not a .dmd file: no frame-file header at its start or end");
        ::close(fd);
        return nullptr;
    }
    dmd6d *r = newReader();
    if (!r) {
        trace(__LINE__, "no memory");
        ::close(fd);
        return nullptr;
    }
    r->fd = fd;
    r->header = header;
    r->excluded = excluded;
    for (int c = 0; c < 32; ++c)
        r->enabled[c] = !((excluded >> c) & 1);
    r->stored = stored;
    r->events_only = events_only;
    // A filter of zeros only counts as no filter at all, so it does not hide the whole day.
    if (filter) {
        std::memcpy(r->filter, filter, sizeof r->filter);
        r->filter_active = std::any_of(r->filter, r->filter + kDmdEventKinds, [](uint8_t b) { return b != 0; });
    }
    if (text) {
        // Put in lower case once here; event texts are lowered when they are compared, so the
        // search ignores case.
        std::strncpy(r->text, text, sizeof r->text - 1);
        for (char &ch : r->text)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
    }
    // Camera info is optional: when it is absent, unreadable or does not state its own size of
    // 8716, the file still opens. The camera count is then 0 and the name calls are refused.
    if (r->header.camera_info != 0 && r->header.camera_info <= uint64_t(INT64_MAX) &&
        dmd6_read_camera_info(r->fd, int64_t(r->header.camera_info), &r->cameras) != 0 &&
        r->cameras.size == kDmdCameraInfoSize)
        r->cameras_valid = true;
    else
        std::memset(&r->cameras, 0, sizeof r->cameras);
    std::strncpy(r->path, path, sizeof r->path - 1);
    r->length = dl_file_length(r->fd);
    for (int c = 0; c < 32; ++c)
        for (int k = 0; k < 2; ++k)
            r->first[c][k] = r->last[c][k] = -1;
    forgetRecords(r);
    // -1 makes the first seek compute the edge times.
    r->first_all[0] = r->first_all[1] = -1;
    r->last_all[0] = r->last_all[1] = -1;
    r->current = -1.0;
    r->step = 1.0 / 30;
    r->direction = 1;
    r->day_index = -1;
    // Stands until a day block names a slot count of its own within 1..60.
    r->frame_slots = 60;
    r->v1568 = r->header.version == kDmdVersion;
    // Set last, when the rest of the reader is filled in, since each call checks this word first.
    r->size = kDmd6dValidity;
    return r;
}

// The word is cleared before the reader goes to the pool, so a second close is refused while it
// waits there.
void dmd6d_close(dmd6d *r)
{
    if (!r || r->size != kDmd6dValidity)
        return;
    ::close(r->fd);
    r->size = 0;
    freeReader(r);
}

// Sets how to play from the current position on. Each camera's position goes back to current, so
// the next pick starts its window there.
int dmd6d_set_play(dmd6d *r, int direction, double step, double window, int count, const uint8_t all_frames[32])
{
    if (!r || r->size != kDmd6dValidity)
        return -1;
    for (int c = 0; c < 32; ++c) {
        const uint8_t a = all_frames ? uint8_t(all_frames[c] != 0) : 0;
        // A change between key frames only and all frames, or of the play count, makes both
        // streams wait for a key frame, as frames in between cannot be shown without it.
        if (a != r->all_frames[c] || count != r->play_count)
            r->need_key[c][0] = r->need_key[c][1] = 1;
        r->all_frames[c] = a;
    }
    r->play_count = count;
    r->direction = direction;
    r->step = step;
    r->window = window;
    for (int c = 0; c < 32; ++c) {
        r->cam_window[c] = window;
        r->position[c] = r->current;
    }
    // Audio and text go by whole seconds: from 100.4 they start at 100, and forward play then
    // picks second 101.
    r->audio_pos = r->text_pos[0] = r->text_pos[1] = std::floor(r->current);
    return 0;
}

// Day -1 means the loaded day and -3 the last one of the file; time -2 means the first picture and
// -3 the last. It fails when no enabled camera has a stream 0 picture, but the day stays loaded
// then.
int dmd6d_seek(dmd6d *r, double time, int day)
{
    if (!r || r->size != kDmd6dValidity)
        return -1;
    if (day == -1)
        day = r->day_index;
    else if (day == -3)
        day = int(r->header.days) - 1;
    if (day < 0)
        return -1;
    forgetUnread(r);
    if (day != r->day_index) {
        if (dmd6_read_day_by_index(r->header, r->fd, day, &r->day) != 0) {
            trace(__LINE__, "day block unreadable");
            // The failed read may have left r->day half changed, so no day counts as loaded and
            // picks are refused until a seek succeeds.
            r->day_index = -1;
            return -1;
        }
        r->order_mode = 0;
        r->day_index = day;
        r->event_hours = 0;
        // Bits 0..23 of a camera's mask stand for the hours of the day.
        for (const auto &cam : r->day.cam)
            r->event_hours |= uint32_t(cam.mask & 0xFFFFFF);
        // Above 60 the slot scans would run past a second record's entries.
        if (r->day.info[0] >= 1 && r->day.info[0] <= 60)
            r->frame_slots = int(r->day.info[0]);
        // Cache keys and edge times are times of day: another day's records
        // would answer under the same keys.
        r->first_all[0] = r->first_all[1] = r->last_all[0] = r->last_all[1] = -1;
        r->first_known = r->last_known = 0;
        forgetRecords(r);
    }
    if (r->first_all[0] == -1) {
        // The marks depend on the day and the filter, so they are built once per loaded day,
        // before the first pick can ask for them.
        if (r->filter_active)
            dmd6d_build_event_marks(r);
        computeFirst(r);
    }
    if (r->last_all[0] == -1)
        computeLast(r);
    if (r->first_all[0] == -2 || r->last_all[0] == -3)
        return -1;
    r->current = time == -2 ? r->first_all[0] : time == -3 ? r->last_all[0] : time;
    for (int c = 0; c < 32; ++c) {
        // After a jump, the frames between key frames have lost the ones they build on.
        if (r->all_frames[c])
            r->need_key[c][0] = r->need_key[c][1] = 1;
        r->position[c] = time;
        r->cam_window[c] = r->window;
    }
    r->audio_pos = r->text_pos[0] = r->text_pos[1] = std::floor(time);
    return 0;
}

// Bit c is set when camera c has pictures in stream 0 on the loaded day. A refused handle gives 0.
uint32_t dmd6d_pickable(const dmd6d *r)
{
    uint32_t mask = 0;
    if (r && r->size == kDmd6dValidity)
        for (int c = 0; c < 32; ++c)
            if (playable(r, c, 0))
                mask |= 1u << c;
    return mask;
}

// Puts the play state back to the start but keeps the file, the loaded day, its edge times and the
// caches, so a seek to the same day does not read its block again.
void dmd6d_rewind(dmd6d *r)
{
    if (!r || r->size != kDmd6dValidity)
        return;
    r->current = -1.0;
    r->step = 1.0 / 30;
    r->direction = 1;
    r->window = 0;
    std::memset(r->position, 0, sizeof r->position);
    std::memset(r->cam_window, 0, sizeof r->cam_window);
    std::memset(r->need_key, 0, sizeof r->need_key);
    std::memset(r->all_frames, 0, sizeof r->all_frames);
    r->audio_camera = 0;
    r->audio_pos = r->text_pos[0] = r->text_pos[1] = 0;
    r->play_count = 0;
}

// Returns the number of frames put in out, 0 when there is none now but the stream goes on nearby,
// and -1 when there is nothing near or the call is refused. With all frames on, out must have room
// for 60.
int dmd6d_pick_frames(dmd6d *r, dmd6_frame_ref *audio, int c, int k, dmd6_frame_ref *out, dmd6_frame_ref *text)
{
    if (!r || r->size != kDmd6dValidity || !out || !playable(r, c, k))
        return -1;
    const double t = r->current;
    const double first = r->first[c][k], last = r->last[c][k];
    // The position is a sum of steps: a drift of a few ulps at either edge
    // must not hide the first or the last frame.
    constexpr double kDrift = 1e-6;
    // Up to two seconds outside the recorded range the answer is 0, further off -1. With the first
    // picture at 100, 98.5 gives 0 and 97 gives -1.
    if (t < first - kDrift || t > last + kDrift)
        return (t < first - 2 || t > last + 2) ? -1 : 0;
    const int n = r->frame_slots;
    if (r->direction && c == r->audio_camera && audio)
        pickAudio(r, c, audio);
    if (text)
        pickAux(r, c, text);
    const double p = r->position[c], w = r->cam_window[c];
    bool visited = false;
    if (r->direction) {
        if (p <= t + r->step) {
            int count = 0;
            // The window is half open: position 100 with a window of 0.5 and 30 slots covers slots
            // 3000..3014, and the next window starts at 3015, so no slot is picked twice.
            const int64_t from = std::max<int64_t>(0, clampSlot(r, p * n));
            const int64_t to = clampSlot(r, (p + w) * n) - 1;
            SecondScan scan{r, c, k};
            for (int64_t i = from; i <= to; ++i) {
                dmd6_second *sec = scan(int(i / n));
                if (!sec)
                    continue;
                // A record in the window settles the answer, even when it has no frame to give.
                // Only a window without records goes on to the wider look below.
                visited = true;
                const int j = int(i % n);
                const uint64_t e = sec->entry[j];
                if (entryEmpty(e))
                    continue;
                const double time = slotTime(r, int(i / n), j);
                // A key frame always goes to out[0]. In all-frames mode it starts the list over,
                // so frames gathered before it in this window are dropped.
                if ((e >> 2) & 1) {
                    if (fillFrame(r, sec, j, time, c, k, &out[0])) {
                        r->need_key[c][k] = 0;
                        if (!r->all_frames[c])
                            return 1;
                        count = 1;
                    }
                } else if (r->all_frames[c] && !r->need_key[c][k] && count < 60) {
                    if (fillFrame(r, sec, j, time, c, k, &out[count]))
                        ++count;
                }
            }
            if (visited)
                return count;
        }
    } else if (p >= t - r->step) {
        // Backward the window ends just below the position: from 100 with 0.5 and 30 slots it runs
        // from slot 2999 down to 2985. Only key frames are taken, as the ones in between would
        // need decoding forward.
        const int64_t from = clampSlot(r, p * n) - 1;
        const int64_t to = std::max<int64_t>(0, clampSlot(r, (p - w) * n));
        SecondScan scan{r, c, k};
        for (int64_t i = from; i >= to; --i) {
            dmd6_second *sec = scan(int(i / n));
            if (!sec)
                continue;
            visited = true;
            const int j = int(i % n);
            const uint64_t e = sec->entry[j];
            if (entryEmpty(e) || !((e >> 2) & 1))
                continue;
            if (fillFrame(r, sec, j, slotTime(r, int(i / n), j), c, k, &out[0])) {
                r->need_key[c][k] = 0;
                return 1;
            }
        }
        if (visited)
            return 0;
    }
    // Step 1/30 with 30 slots makes this 3, so the look reaches three seconds beyond the position
    // in play direction.
    const double span = 3 * r->step * n;
    if (r->direction)
        return anyFrame(r, c, k, std::min(last, t), std::min(t + span, last));
    return anyFrame(r, c, k, std::max(first, t - span), std::max(first, t));
}

// Collects the frames from the current time back to the nearest key frame, newest first with the
// key frame last, and then thins them out with dmd6d_reorder. Returns 0 when no key frame turns up
// within 60 seconds or 60 frames; out must have room for 60.
int dmd6d_pick_gop(dmd6d *r, dmd6_frame_ref *text, int c, int k, dmd6_frame_ref *out)
{
    if (!r || r->size != kDmd6dValidity || !out || !playable(r, c, k))
        return -1;
    const double t = r->current;
    if (t < r->first[c][k] || t > r->last[c][k])
        return -1;
    if (text)
        pickAux(r, c, text);
    const int n = r->frame_slots;
    SecondScan scan{r, c, k};
    int64_t start = clampSlot(r, t * n);
    // Backward play first moves up to the next recorded slot, at most 60 seconds ahead, so that
    // the walk back starts at a frame.
    if (!r->direction) {
        const int64_t limit = clampSlot(r, (t + 60) * n);
        int64_t i = start;
        for (; i <= limit && i < 86400 * int64_t(n); ++i) {
            dmd6_second *sec = scan(int(i / n));
            // With 30 slots, slot 3005 goes to 3029, and the loop's step then lands on 3030, the
            // first slot of the next second.
            if (!sec)
                i += n - 1 - i % n;  // a second without its record: on to the next
            else if (!entryEmpty(sec->entry[i % n]))
                break;
        }
        if (i > limit || i >= 86400 * int64_t(n))
            return 0;
        start = i;
    }
    const int64_t floorSlot = std::max<int64_t>(0, clampSlot(r, (t - 60) * n));
    int count = 0;
    // A time at the end of the day gives a slot one past the last, hence the cap.
    for (int64_t i = std::min<int64_t>(start, 86400 * int64_t(n) - 1); i >= floorSlot; --i) {
        dmd6_second *sec = scan(int(i / n));
        if (!sec) {
            i -= i % n;  // a second without its record: on to the one before
            continue;
        }
        const int j = int(i % n);
        const uint64_t e = sec->entry[j];
        if (entryEmpty(e))
            continue;
        if (!fillFrame(r, sec, j, slotTime(r, int(i / n), j), c, k, &out[count]))
            continue;
        ++count;
        if (out[count - 1].key) {
            r->need_key[c][k] = 0;
            // Newer files name the mode in each second record, and the key frame's record decides;
            // older ones have one mode for the day.
            const int mode = r->v1568 ? out[count - 1].b530 : r->order_mode;
            return dmd6d_reorder(out, count, mode);
        }
        if (count == 60)
            return 0;
    }
    return 0;
}

// Thins a list in place and returns the new length; other modes and lengths outside 3..16 leave it
// as it is. The first and last entries always stay, the last being the key frame in
// dmd6d_pick_gop's lists. Mode 3 keeps every second one: of 7 frames 0, 2, 4 and 6. Mode 2 keeps
// every fourth counted from the end: of 8 frames 0, 1, 3 and 7.
int dmd6d_reorder(dmd6_frame_ref *list, int n, int mode)
{
    if (!list || n < 3 || n > 16 || (mode != 2 && mode != 3))
        return n;
    bool keep[16] = {};
    keep[0] = true;
    for (int j = 1; j <= n - 1; ++j) {
        if (mode == 3)
            keep[j] = (j % 2) == ((n - 1) % 2);
        else
            keep[j] = ((n - 1 - j) % 4) == 0 || (j == 1 && n % 4 == 0);
    }
    int out = 0;
    // Kept entries only move towards the front, so none is overwritten before it is read.
    for (int j = 0; j < n; ++j)
        if (keep[j])
            list[out++] = list[j];
    return out;
}

namespace {

// The recorded slot time in second s nearest after t (forward) or before it
// over the enabled cameras, -1 when there is none; each camera looked at will
// start again from a key frame.
double nearestInSecond(dmd6d *r, int s, double t, int count, bool forward)
{
    const int n = r->frame_slots;
    double best = -1;
    for (int c = 0; c < count; ++c) {
        if (!r->enabled[c])
            continue;
        r->need_key[c][0] = r->need_key[c][1] = 1;
        const dmd6_second *sec = getSecond(r, s, c, 0);
        // Slots are tried in play order, so the first hit is this camera's nearest. The comparison
        // is strict: a frame exactly at t is not found again.
        for (int k = 0; sec && k < n; ++k) {
            const int j = forward ? k : n - 1 - k;
            const double v = slotTime(r, s, j);
            if (!entryEmpty(sec->entry[j]) && (forward ? v > t : v < t)) {
                if (best < 0 || (forward ? v < best : v > best))
                    best = v;
                break;
            }
        }
    }
    return best;
}

} // namespace

// Finds the next recorded time in play direction without moving the position. Outside the recorded
// range, time is set to the nearer edge; the result is 0 when play is heading towards that edge
// and -1 when it is leaving it.
int dmd6d_next_time(dmd6d *r, double *time)
{
    if (!r || r->size != kDmd6dValidity || !time || r->day_index < 0)
        return -1;
    const double first = r->first_all[0], last = r->last_all[0];
    if (first < 0 || last < 0)
        return -1;
    const double t = r->current;
    if (t < first) {
        *time = first;
        return r->direction ? 0 : -1;
    }
    if (t > last) {
        *time = last;
        return r->direction ? -1 : 0;
    }
    const int count = cameraCount(r);
    const bool forward = r->direction != 0;
    const int end = int(std::floor(forward ? last : first));
    // Starts in the second of the current time, as later or earlier slots of it may still hold a
    // frame.
    for (int s = int(std::floor(t)); forward ? s <= end : s >= end; s += forward ? 1 : -1) {
        if (hourUnrecorded(r, s / 3600, count)) {
            // On to the hour's far edge; the step then leaves the hour.
            const int edge = s / 3600 * 3600 + (forward ? 3599 : 0);
            s = forward ? std::min(end, edge) : std::max(end, edge);
            continue;
        }
        const double best = nearestInSecond(r, s, t, count, forward);
        if (best >= 0) {
            *time = best;
            return 0;
        }
    }
    return -1;
}

namespace {

// Seconds lo..hi of a minute's mark word.
uint64_t secondBits(int64_t lo, int64_t hi)
{
    // Seconds 5..7 give 0xE0. At most 60 bits are asked for, so the shift stays below the word's
    // width.
    return ((uint64_t(1) << (hi - lo + 1)) - 1) << lo;
}

// The whole minutes events cover, as runs counted where they start and end
// and marked in one pass at the end: an event can last the whole day, and a
// block holds a thousand of them.
struct WholeMinutes {
    // Holds, per minute, how many runs start less how many end there. add(10, 13) puts +1 at 10
    // and -1 at 13, and the running sum then marks 10, 11 and 12.
    int64_t change[1441] = {};
    // These bounds start out reversed, so without any run mark() touches nothing.
    int64_t lo = 1440, hi = 0;
    // Minutes first up to (not including) end.
    void add(int64_t first, int64_t end)
    {
        // An event that ends in the minute after its start has no whole minute in between.
        if (first >= end)
            return;
        ++change[first];
        --change[end];
        lo = std::min(lo, first);
        hi = std::max(hi, end);
    }
    void mark(uint64_t marks[1440]) const
    {
        int64_t open = 0;
        for (int64_t m = lo; m < hi; ++m) {
            open += change[m];
            if (open > 0)
                marks[m] = secondBits(0, 59);
        }
    }
};

} // namespace

// Sets a bit in marks for each second covered by an event that passes the filter. It needs the day
// block loaded and must run again when the day or the excluded cameras change.
void dmd6d_build_event_marks(dmd6d *r)
{
    std::memset(r->marks, 0, sizeof r->marks);
    uint8_t filter[kDmdEventKinds];
    std::memcpy(filter, r->filter, sizeof filter);
    // Kinds 0..159 are five groups of 32, one kind per camera in each group, so an excluded
    // camera's events are dropped in a copy of the filter. The reader's own filter stays whole for
    // a later change.
    for (int c = 0; c < 32; ++c)
        if (!r->enabled[c])
            for (int g = 0; g < 5; ++g)
                filter[c + 32 * g] = 0;
    const uint64_t total = dmd6_event_total(r->day.counters);
    // Rounded up: 1025 events need two blocks. The bound also ends the walk when the chain of
    // blocks loops.
    uint64_t blocks = (total + kDmdEventsPerBlock - 1) / kDmdEventsPerBlock;
    // A chain cannot hold more blocks than the file has room for.
    blocks = std::min<uint64_t>(blocks, r->length > 0 ? uint64_t(r->length) / kDmdEventBlockSize : 0);
    std::vector<dmd6_event_block> holder(1);
    dmd6_event_block &b = holder[0];
    uint64_t off = r->day.event_head;
    std::vector<char> textBuf;
    WholeMinutes whole;
    for (uint64_t n = 0; n < blocks && off != 0; ++n) {
        if (off > uint64_t(INT64_MAX) || dmd6_read_event_block(r->fd, int64_t(off), &b) == 0) {
            trace(__LINE__, "event block unreadable");
            break;
        }
        // The counters come from the file and may add up to more than the 1024 entries of a block.
        const uint64_t used = std::min<uint64_t>(dmd6_event_total(b.counters), kDmdEventsPerBlock);
        for (uint64_t i = 0; i < used; ++i) {
            const dmd6_event &e = b.entry[i];
            if (!filter[e.kind])
                continue;
            if (e.kind >= 128 && e.kind < 160 && r->text[0]) {
                // Offset and length are packed as in the frame entries: the top byte of the packed
                // word extends the offset, bits 3..23 are the length.
                const uint64_t toff = e.text_offset | uint64_t(e.text_packed >> 24) << 32;
                const uint32_t tlen = std::min<uint32_t>((e.text_packed >> 3) & 0x1FFFFF, 1999);
                if (tlen == 0)
                    continue;
                if (toff != 0) {
                    // The extra zero byte ends the string for strstr.
                    textBuf.assign(tlen + 1, 0);
                    // Only a text that was read and lacks the search word rules the event out;
                    // with no offset or a failed read the event is still marked.
                    if (toff <= uint64_t(INT64_MAX) &&
                        dl_read_at(r->fd, int64_t(toff), textBuf.data(), tlen) == int64_t(tlen)) {
                        for (char &ch : textBuf)
                            ch = char(std::tolower(static_cast<unsigned char>(ch)));
                        if (!std::strstr(textBuf.data(), r->text))
                            continue;
                    }
                }
            }
            // sec2 counts half seconds: 61 is second 30.
            const int64_t from = int64_t(e.hour) * 3600 + int64_t(e.minute) * 60 + e.sec2 / 2;
            const int64_t to = std::min<int64_t>(from + int64_t(e.duration), 86399);
            // Drops events that would start after the day's last second, so hour and minute bytes
            // out of range cannot index past the marks.
            if (from > to)
                continue;
            const int64_t first = from / 60, last = to / 60;
            if (first == last) {
                r->marks[first] |= secondBits(from % 60, to % 60);
                continue;
            }
            // An event from 10:00:50 lasting 130 seconds marks seconds 50..59 of minute 600 and
            // second 0 of minute 603; minutes 601 and 602 go in as whole ones.
            r->marks[first] |= secondBits(from % 60, 59);
            r->marks[last] |= secondBits(0, to % 60);
            whole.add(first + 1, last);
        }
        off = b.next;
    }
    whole.mark(r->marks);
}

// Changes which cameras are shown without a new seek; the position stays. Without a loaded day
// only the flags are set, and the next seek does the rest.
int dmd6d_set_excluded(dmd6d *r, uint32_t excluded)
{
    if (!r || r->size != kDmd6dValidity)
        return -1;
    r->excluded = excluded;
    for (int c = 0; c < 32; ++c)
        r->enabled[c] = !((excluded >> c) & 1);
    if (r->day_index < 0)
        return 0;
    if (r->filter_active)
        dmd6d_build_event_marks(r);
    // Seconds remembered as absent may have been hidden by the old marks.
    std::memset(r->second_key, 0xFF, sizeof r->second_key);
    forgetUnread(r);
    // In this order, since the last times are looked for only where a first one exists. Cameras
    // that were shown before keep their times while the file is unchanged.
    computeFirst(r);
    computeLast(r);
    return 0;
}

// Each output may be null. The texts are copied with their ending zero, so the caller's buffers
// should match the 256-byte fields they come from.
int dmd6d_get_camera_info(dmd6d *r, char *dvr, char *model, int *count)
{
    if (!r || r->size != kDmd6dValidity || !r->cameras_valid)
        return -1;
    if (dvr)
        std::memcpy(dvr, r->cameras.dvr, std::strlen(r->cameras.dvr) + 1);
    if (model)
        std::memcpy(model, r->cameras.model, std::strlen(r->cameras.model) + 1);
    if (count)
        *count = cameraCount(r);
    return 0;
}

// The index is checked against the 32 name fields, not against the camera count.
int dmd6d_get_camera_name(dmd6d *r, int camera, char *name)
{
    if (!r || r->size != kDmd6dValidity || !r->cameras_valid || camera < 0 || camera >= 32 || !name)
        return -1;
    std::memcpy(name, r->cameras.names[camera], std::strlen(r->cameras.names[camera]) + 1);
    return 0;
}

int dmd6d_get_info(dmd6d *r, uint32_t out[kDmdInfoWords])
{
    if (!r || r->size != kDmd6dValidity || !out || r->day_index < 0)
        return -1;
    std::memcpy(out, r->day.info, sizeof r->day.info);
    return 0;
}

// Fills row i of a table with 32 rows, laid out column by column: doubles at 12, 268 and 524, then
// words at 780, 908, 1036 and 1164, 1292 bytes in all. The direction and audio camera words at its
// start are shared by the rows, so the last call wins. Bytes 4..7 are not written.
int dmd6d_get_status(dmd6d *r, uint8_t *table, int i)
{
    if (!r || r->size != kDmd6dValidity || !table || i < 0 || i >= 32)
        return -1;
    // Copied bytewise because the doubles start at offset 12, which is not a multiple of 8.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(table + at, &v, 4); };
    auto putD = [&](size_t at, double v) { std::memcpy(table + at, &v, 8); };
    put32(0, uint32_t(r->direction));
    put32(8, uint32_t(r->audio_camera));
    putD(12 + 8 * size_t(i), r->current);
    putD(268 + 8 * size_t(i), r->first_all[0]);
    putD(524 + 8 * size_t(i), r->last_all[0]);
    // Without a loaded day the date and slot count are 0, as r->day may hold leftovers of a failed
    // read.
    put32(780 + 4 * size_t(i), r->day_index >= 0 ? r->day.year : 0);
    put32(908 + 4 * size_t(i), r->day_index >= 0 ? r->day.month : 0);
    put32(1036 + 4 * size_t(i), r->day_index >= 0 ? r->day.day : 0);
    put32(1164 + 4 * size_t(i), r->day_index >= 0 ? r->day.info[0] : 0);
    return 0;
}

} // namespace qelint
