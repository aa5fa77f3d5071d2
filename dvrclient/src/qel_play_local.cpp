// Local playback of a backup on the PC: the main worker opens the backup
// reader on the search session's paths, turns the controls into reader
// operations, reads the frames due for each shown camera, queues them to
// the channel workers, paces the reading, skips gaps between recordings and
// reports position and no-data as remote playback does.
#include "qel_play.h"
#include "qel_live.h"
#include "qel_live_codec.h"
#include "rec/db6d.h"

#include "dl_common.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

namespace qelint {

namespace {

// Reader steps per second of play. At rate 1 one advance moves 1/60 s, and halting falls back to a
// step of this size.
constexpr int kFps = 60;
// Each camera owns a block of this many refs. Picks may count more than that, so the counts are
// cut to it before the refs are read.
constexpr int kMaxRefs = 64;

// The date is decimal year, month and day, the time seconds of that day. Date 0 with time -1 means
// the reader gave no status.
struct ReaderPos {
    uint32_t date = 0;
    double time = -1;
};

ReaderPos readerPos(qel_play_state &st)
{
    uint8_t table[kDmd6dStatusSize];
    ReaderPos p;
    if (db6d_status(table, st.reader) != 0)
        return p;
    uint32_t y, m, d;
    memcpy(&p.time, table + 12, 8);
    memcpy(&y, table + 780, 4);
    memcpy(&m, table + 908, 4);
    memcpy(&d, table + 1036, 4);
    // 2024, 3 and 7 become 20240307, the form the frames and the reported date use.
    p.date = y * 10000 + m * 100 + d;
    return p;
}

// The next recorded time while playing. One behind the position (a slot
// file holding an earlier part of the day) is no way on: sought to, it led
// back into the same gap, and the play never ended.
bool nextTime(qel_play_state &st, double *next)
{
    int day = -1;
    const double at = readerPos(st).time;
    if (db6d_next_time(st.reader, &day, next) != 0)
        return false;
    // A next time equal to the position is accepted in both directions. Rate 0 is judged like
    // forward play.
    return st.rate < 0 ? *next <= at : *next >= at;
}

// Counts the mask bits below the camera count, so an all-ones mask on a 16-camera backup gives 16
// and not 32.
int shownCount(qel_play_record *s)
{
    const int n = qel_play_cameras(s);
    int k = 0;
    for (int c = 0; c < n; ++c)
        k += (s->st.shown_mask.load() >> c) & 1;
    return k;
}

} // namespace

// Works out how far one advance moves and how wide a stretch each pick covers, both in seconds and
// signed like the rate. At rate 32 with 4 cameras shown, row 1 and column 1 give factor 4, so the
// step is 32/60 = 0.533 and the window 2.133.
qel_play_speed qel_play_local_step_table(double rate, int n, int cameras, uint32_t skip_mask)
{
    qel_play_speed out;
    const double a = std::fabs(rate);
    static const double table[6][4] = {
        {4.5, 5.5, 6.5, 10}, {2.5, 4, 6.5, 8}, {1, 1, 6, 8}, {1, 1, 8, 12}, {1, 1, 4, 5}, {1, 1, 2, 2.5},
    };
    const int col = n <= 1 ? 0 : n <= 6 ? 1 : n <= 12 ? 2 : 3;
    const int row = a >= 64 ? 0 : a >= 32 ? 1 : a >= 16 ? 2 : a >= 8 ? 3 : a >= 4 ? 4 : a >= 2 ? 5 : 6;
    // Row 6 stands for speeds below 2 and has no table line. There the window equals the step,
    // except in reverse from -1 on with two or more cameras shown, where it is half as wide again.
    const double factor = row < 6 ? table[row][col] : (col > 0 && rate <= -1) ? 1.5 : 1;
    out.step = rate / kFps;
    out.window = out.step * factor;
    // Showing more than half of the cameras lowers the limit. Of 16 cameras, 9 shown get all
    // frames below rate 4, while 8 shown get them below rate 8. Reverse play or any skip bit turns
    // it off.
    const bool all = skip_mask == 0 && rate > 0 && (2 * n > cameras ? rate < 4 : rate < 8);
    memset(out.all_frames, all ? 1 : 0, sizeof out.all_frames);
    return out;
}

namespace {

// Must run again after a change of the rate, the shown mask or the skip mask, as the step, the
// window and the all-frames flags derive from them. The flags go into the state first because the
// reader is handed the state's copy.
void localSpeed(qel_play_record *s)
{
    qel_play_state &st = s->st;
    const qel_play_speed sp = qel_play_local_step_table(st.rate, shownCount(s), qel_play_cameras(s), st.skip_mask);
    memcpy(st.all_frames, sp.all_frames, sizeof st.all_frames);
    db6d_set_speed(st.all_frames, st.reader, sp.step, sp.window);
}

// Unsets the pacing base and clears the channel times, so that times from before a jump are not
// compared with later ones. It leaves last_time and wait_key alone; a caller that wants a picture
// queued again uses forgetPrimed.
void localReset(qel_play_record *s)
{
    qel_play_state &st = s->st;
    st.base_frame = -1.0;
    st.base_wall = -1.0;
    for (int c = 0; c < kPlayCameras; ++c) {
        st.channels[c].shown_time = 0;
        st.channels[c].queued_time = 0;
        st.channels[c].taken_time = 0;
    }
}

void localHalt(qel_play_record *s)
{
    qel_play_state &st = s->st;
    // Taken before the rate is cleared below, so that single steps after the halt keep the
    // direction of play. A halt from rate 0 steps forward.
    const double step = st.rate < 0 ? -1.0 / kFps : 1.0 / kFps;
    db6d_set_speed(st.all_frames, st.reader, step, step);
    st.rate = 0.0;
    localReset(s);
}

// Reads one frame from the backup file and hands it to the channel's queue. decodeOnly marks a
// frame that is needed to build a later picture but is not to be shown itself.
bool localQueue(qel_play_record *s, int c, const dmd6_frame_ref &ref, uint32_t date, bool decodeOnly)
{
    qel_play_state &st = s->st;
    qel_play_slot &slot = st.channels[c];
    // A key frame ends the wait before the test below, so it is itself queued. Others are dropped
    // until one comes, as they build on pictures the decoder does not have.
    if (ref.key)
        slot.wait_key = 0;
    if (slot.wait_key)
        return false;
    const int kind = ref.b529 == 1 || ref.b529 == 2 ? 2 : ref.b529 == 4 ? 4 : 0;
    slot.codec_kind = kind;
    slot.pic_struct = 0;
    dmd6d *file = db6d_file(st.reader);
    // A frame that ends past the file (its length as opened, asked again
    // only then) is not read: its buffer, up to 16 MB, was made and
    // cleared for a read that came back short.
    const bool fits = file && ref.length > 0 && ref.length <= kMaxFrameBytes && ref.offset <= uint64_t(INT64_MAX) &&
                      (ref.offset + ref.length <= uint64_t(std::max<int64_t>(file->length, 0)) ||
                       ref.offset + ref.length <= uint64_t(std::max<int64_t>(dl_file_length(file->fd), 0)));
    std::vector<uint8_t> data(fits ? ref.length : 0u);
    if (!fits || pread(file->fd, data.data(), ref.length, off_t(ref.offset)) != ssize_t(ref.length)) {
        // What can't be read is not played: the slot waits for a key frame.
        slot.wait_key = 1;
        return false;
    }
    qel_play_frame f{};
    f.date = date;
    // Seconds become whole milliseconds, so 3661.5 is stored as 3661500. The shown and queued
    // times are compared in this unit.
    f.time = uint32_t(std::trunc(ref.time * 1000.0));
    f.key = ref.key ? 1 : 0;
    f.width = ref.width;
    f.height = ref.height;
    f.codec_kind = kind;
    f.decode_only = decodeOnly ? 1 : 0;
    f.rate = st.rate;
    return qel_play_queue(s, c, f, data.data(), int32_t(data.size()));
}

// Keeps the pacing base current, then holds the reading while the queued frames run too far ahead
// of the shown one. It runs on the main worker, so its waits are bounded to let controls through.
void localPace(qel_play_record *s)
{
    qel_play_state &st = s->st;
    vrk_thread *t = s->head.worker;
    const double pos = st.reported_time;
    // Dropping the base here lets the next test take a new one in the same call, provided play is
    // running and a position is known.
    if (pos > 0 && qel_play_delay(s, -1, pos) < -3000)
        st.base_frame = -1.0;
    const double now = dl_time_of_day_ms();
    // A wall time earlier than the base means the PC clock was set back, which makes the old base
    // useless.
    if (st.rate != 0.0 && (st.base_frame < 0 || st.base_wall < 0 || now < st.base_wall) && pos > 0) {
        st.base_frame = pos;
        st.base_wall = now;
    }
    // The permitted lead in recorded milliseconds. It is 500 up to rate 1 and grows with the
    // speed: 2000 at rate 4 or -4.
    const int64_t e = std::max<int64_t>(500, int64_t(std::fabs(st.rate.load()) * 500.0));
    // The absolute value serves reverse play, where the queued time lies below the shown one. The
    // casts keep that difference from wrapping as unsigned.
    auto gap = [&] { return std::llabs(int64_t(qel_play_queued_time(s)) - int64_t(qel_play_shown_time(s))); };
    // With nothing shown or nothing queued there is no lead to measure. The short sleep keeps the
    // loop from spinning meanwhile.
    if (!qel_play_shown_time(s) || !qel_play_queued_time(s)) {
        vrk_thread_msleep(t, 10);
        return;
    }
    // At most 500 sleeps of 1 ms, after which the pass ends even if the lead is still too large.
    for (int i = 0; i < 500 && !t->stop && qel_play_shown_time(s) && gap() >= e; ++i)
        vrk_thread_msleep(t, 1);
}

// Picks every camera's frames back to its key frame and queues them;
// with advance, steps on until something was queued.
void localPrime(qel_play_record *s, bool advance)
{
    qel_play_state &st = s->st;
    const int n = qel_play_cameras(s);
    // Kept so that a step past the last recording can return to where it began.
    const double before = readerPos(st).time;
    std::vector<dmd6_frame_ref> refs(kMaxRefs);
    // Bounded: a day has 86400 s, a step is at least 1/60 s.
    for (int round = 0; round < 86400 * kFps && !s->head.worker->stop; ++round) {
        if (advance)
            db6d_advance(st.reader);
        int queuedCams = 0, noRec = 0;
        uint32_t mask = 0;
        std::vector<std::vector<dmd6_frame_ref>> picked(n > 0 ? size_t(n) : 0u);
        for (int c = 0; c < n; ++c) {
            // Negative means no recording for this camera, zero nothing to queue, and positive the
            // number of refs, target frame first.
            const int k = db6d_pick_gop(st.reader, refs.data(), c, 0);
            if (k < 0) {
                ++noRec;
                mask |= 1u << c;
            } else if (k > 0) {
                // Copied because the next camera's pick overwrites refs.
                picked[size_t(c)].assign(refs.begin(), refs.begin() + std::min(k, kMaxRefs));
            }
        }
        // No camera has a recording here. If there is a next recorded time the reader jumps to it;
        // a step then goes round again to find a picture, while a plain prime leaves the picture
        // to the following passes.
        if (n > 0 && noRec == n) {
            int day = -1;
            double next = -1;
            if (db6d_next_time(st.reader, &day, &next) == 0) {
                db6d_seek(st.reader, -1, next);
            } else if (advance) {
                db6d_seek(st.reader, -1, before);
                localReset(s);
                return;
            }
            localReset(s);
            if (!advance)
                return;
            continue;
        }
        const ReaderPos p = readerPos(st);
        for (int c = 0; c < n; ++c) {
            auto &list = picked[size_t(c)];
            // The front frame is the one to show. If its time equals last_time it was already
            // queued, so a step keeps advancing until a camera has a new picture.
            if (list.empty() || list.front().time == st.channels[c].last_time)
                continue;
            // The list runs from the target back to the key frame, so it is queued from its end.
            // Of three refs, 2 and 1 are only decoded and 0 is shown.
            for (size_t i = list.size(); i-- > 0;)
                localQueue(s, c, list[i], p.date, i != 0);
            st.channels[c].last_time = list.front().time;
            ++queuedCams;
        }
        st.nodata = mask;
        qel_play_report_nodata(s);
        localPace(s);
        if (!advance || queuedCams > 0)
            return;
    }
}

// Without this, a prime at an unchanged position would take the picture for already queued and
// skip it, though a flush has dropped it.
void forgetPrimed(qel_play_state &st)
{
    for (int c = 0; c < kPlayCameras; ++c)
        st.channels[c].last_time = -1.0;
}

// The flush comes first so that no old frame follows the jump. Priming without advance puts up a
// picture even while paused. The reset comes last because pacing inside the prime may have set a
// base from the position before the jump.
void localSeek(qel_play_record *s, double position)
{
    qel_play_state &st = s->st;
    qel_play_flush(s);
    db6d_seek(st.reader, st.date, position);
    st.gap_countdown = 5;
    forgetPrimed(st);
    localPrime(s, false);
    localReset(s);
}

// An unchanged mask costs no flush. The reader wants the cameras to hide, hence the complement,
// and localSpeed follows because the number shown decides the window.
void setShown(qel_play_record *s, uint32_t mask)
{
    qel_play_state &st = s->st;
    if (mask == st.shown_mask)
        return;
    qel_play_flush(s);
    st.shown_mask = mask;
    db6d_set_hide_mask(~mask, st.reader);
    localSpeed(s);
}

void localOps(qel_play_record *s)
{
    qel_play_state &st = s->st;
    vrk_msg m;
    // At most one ring's worth is taken per call, so a steady flow of controls cannot keep frames
    // from being read.
    for (int n = 0; n < kVrkThreadRingSlots && vrk_thread_get(s->head.worker, &m, 1) == 0; ++n) {
        double real;
        memcpy(&real, &m.args[12], sizeof real);
        switch (m.op) {
        case kPlayOpSkipMode:
            st.skip_mode = m.args[0];
            break;
        case kPlayOpFramePerSpeed:
            st.frame_per_speed = real;
            break;
        case kPlayOpShowEx:
            st.ext_mask = uint32_t(m.args[0]);
            st.ext_mask2 = uint32_t(m.args[1]);
            setShown(s, uint32_t(m.args[0]) | uint32_t(m.args[1]));
            break;
        case kPlayOpShow:
            setShown(s, uint32_t(m.args[0]));
            break;
        case kPlayOpAudio:
            st.audio_channel = m.args[0];
            // Sound plays at rate 1.0 exactly; otherwise the reader gets -1. The chosen channel
            // stays in the state, from which the rate control restores it.
            db6d_set_audio(st.reader, st.rate == 1.0 ? m.args[0] : -1);
            break;
        case kPlayOpSkip:
            st.skip_mask = qel_skip_mask(st.skip_mask, m.args[0], m.args[1] != 0);
            localSpeed(s);
            break;
        case kPlayOpRate: {
            const double old = st.rate;
            if (real == old)
                break;
            // Zero counts with the reverse rates here: 1 to -1, 1 to 0 and 0 to 1 take this
            // branch, 1 to 4 does not.
            if ((old > 0) != (real > 0)) {
                const ReaderPos p = readerPos(st);
                const uint32_t shownAt = qel_play_shown_time(s);
                // The reader runs ahead of the screen. If it is over a second away from the shown
                // frame, it goes back there, so that the turn or pause starts from what the user
                // sees.
                if (shownAt && std::fabs(p.time * 1000.0 - shownAt) > 1000.0) {
                    qel_play_flush(s);
                    db6d_seek(st.reader, st.date, shownAt / 1000.0);
                }
                // Set before the next two calls, as both the step size and the rate stamped on
                // primed frames are read from the state.
                st.rate = real;
                localSpeed(s);
                forgetPrimed(st);
                localPrime(s, false);
                localReset(s);
            }
            st.rate = real;
            st.gap_countdown = 5;
            db6d_set_audio(st.reader, real == 1.0 ? st.audio_channel.load() : -1);
            localSpeed(s);
            st.base_frame = -1.0;
            st.base_wall = -1.0;
            break;
        }
        case kPlayOpPos:
            st.position = real;
            localSeek(s, real);
            break;
        case kPlayOpStep:
            // A step while paused moves on to a new picture. While playing, it first halts and
            // shows the picture at the reader's position, without moving.
            if (st.rate == 0.0) {
                localPrime(s, true);
            } else {
                localHalt(s);
                localPrime(s, false);
            }
            break;
        default:
            return;
        }
    }
}

// refs: room for kMaxRefs frames of every camera, kept from pass to pass
// and left uncleared (only the frames a pick counts are read).
void localRead(qel_play_record *s, dmd6_frame_ref *refs)
{
    qel_play_state &st = s->st;
    const int n = qel_play_cameras(s);
    int got[kPlayCameras];
    dmd6_frame_ref audio[4], text[4];
    // A shift by 32 is undefined, so 32 cameras or more get the full mask directly. Four cameras
    // give 0xF.
    const uint32_t cameras = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;
    // Cameras the reader has nothing of at this position are not picked:
    // they count as without recording at once, and only the others are
    // walked.
    const uint32_t pickable = db6d_pickable(st.reader) & cameras;
    uint32_t mask = cameras & ~pickable;
    int noRec = __builtin_popcount(mask);
    uint32_t queued = 0;
    // Each turn takes the lowest set bit and clears it: 0b1010 visits cameras 1 and 3. got is
    // filled for these alone, and read later just where queued has a bit.
    for (uint32_t left = pickable; left; left &= left - 1) {
        const int c = __builtin_ctz(left);
        const int k = db6d_pick_frames(c, audio, st.reader, &refs[size_t(c) * kMaxRefs], text);
        got[c] = std::min(k, kMaxRefs);
        if (k < 0) {
            ++noRec;
            mask |= 1u << c;
        } else if (k > 0) {
            queued |= 1u << c;
        }
    }
    const bool any = queued != 0;
    const ReaderPos p = readerPos(st);
    st.reported_date = int32_t(p.date);
    const bool none = n > 0 && noRec == n;
    if (any || !none) {
        // The mask changes on this thread only.
        for (uint32_t left = queued & st.shown_mask.load(); left; left &= left - 1) {
            const int c = __builtin_ctz(left);
            // Here the refs run forward, unlike in localPrime: of three, 0 and 1 are only decoded
            // and 2 is shown.
            for (int i = 0; i < got[c]; ++i)
                localQueue(s, c, refs[size_t(c) * kMaxRefs + size_t(i)], p.date, i + 1 < got[c]);
        }
        st.nodata = mask;
        qel_play_report_nodata(s);
        localPace(s);
    }
    // The advance precedes the gap test, so nextTime compares against the position already moved.
    db6d_advance(st.reader);
    if (none && st.gap_countdown < 1) {
        double next = -1;
        if (!nextTime(st, &next)) {
            localHalt(s);  // the end of the backup
        } else {
            db6d_seek(st.reader, -1, next);
            // Gives the channel workers up to about 2 s to play out what was queued before the
            // gap. The base is dropped after that, since recorded time has jumped while the wall
            // clock has not.
            for (int i = 0; i < 2000 && !s->head.worker->stop && qel_play_max_queued(s) > 0; ++i)
                vrk_thread_msleep(s->head.worker, 1);
            st.base_frame = -1.0;
            st.base_wall = -1.0;
        }
        st.nodata = mask;
        qel_play_report_nodata(s);
        localPace(s);
        localReset(s);
    }
    // Five empty passes in a row count this down from 5 to 0 and the sixth skips the gap, so a
    // short hole is simply walked through. A pass with any recording sets it back to 5.
    if (none && st.gap_countdown > 0) {
        --st.gap_countdown;
        return;
    }
    st.gap_countdown = 5;
}

// Puts the names stored in a single-file backup into the connection record, over the defaults. The
// count is checked before anything is written because it bounds the index into channels.
void localNames(qel_play_record *s)
{
    vrk_ra *ra = s->head.connection;
    dmd6d *file = db6d_file(s->st.reader);
    char dvr[256] = {}, model[256] = {};
    int count = 0;
    if (!file || dmd6d_get_camera_info(file, dvr, model, &count) != 0 || count <= 0 || count > kPlayCameras)
        return;
    dl_text_copy(ra->dvr_name, sizeof ra->dvr_name, dvr, sizeof dvr);
    dl_text_copy(ra->model, sizeof ra->model, model, sizeof model);
    ra->cameras = count;
    for (int c = 0; c < count; ++c) {
        char name[256] = {};
        if (dmd6d_get_camera_name(file, c, name) != 0 || !name[0])
            snprintf(name, sizeof name, "CH %d", c + 1);
        // Names stay UTF-8, cut at a character boundary.
        dl_text_copy(ra->channels[c].name, 256, name, 255);
    }
}

int localRun(qel_play_record *s)
{
    qel_play_state &st = s->st;
    vrk_thread *t = s->head.worker;
    if (db6d_seek(st.reader, st.date, st.position) == 0 && st.single_file)
        localNames(s);
    // The drain compares a show with the stored mask: it starts from all
    // shown.
    const bool show = !st.ext_mask && !st.ext_mask2;
    // Must come before the mask is overwritten below: the posted show control carries the stored
    // mask, and the drain then applies it as a change from all shown.
    qel_play_post_start_ops(s, false);
    if (show)
        st.shown_mask = 0xFFFFFFFFu;
    const int n = qel_play_cameras(s);
    for (int c = 0; c < n; ++c) {
        st.channels[c].wait_key = 1;
        st.channels[c].last_time = -1.0;
        qel_play_start_channel(s, c);
    }
    qel_play_start_channel(s, kPlayAudioSlot);
    db6d_set_hide_mask(~st.shown_mask.load(), st.reader);
    db6d_set_audio(st.reader, st.rate == 1.0 ? st.audio_channel.load() : -1);
    localSpeed(s);
    st.base_frame = -1.0;
    st.base_wall = -1.0;
    st.request_depth = 3;
    st.pending_steps = 0;
    st.gap_countdown = 5;
    st.nodata = st.last_nodata = 0xFFFFFFFFu;
    st.nodata_public = st.nodata;
    st.last_rate = 0.0;
    st.last_time = -1;
    qel_play_report(s, kPlayEvNoData, -1);
    uint32_t lastPos = 0;
    // Allocated on the first run and kept in the state for later ones. Camera c's block starts at
    // c * kMaxRefs.
    if (!st.local_refs)
        st.local_refs = {new dmd6_frame_ref[size_t(kPlayCameras) * kMaxRefs], [](dmd6_frame_ref *p) { delete[] p; }};
    dmd6_frame_ref *const refs = st.local_refs.get();
    // Bounded by the stop flag: every pass reads or sleeps.
    while (!t->stop) {
        localOps(s);
        qel_play_report_rate(s);
        // Drained queues leave the last position standing: that of the
        // last frame shown, which a pass may not have seen while queued.
        uint32_t pos = qel_play_shown_time(s);
        if (!pos)
            pos = qel_play_last_shown_time(s);
        if (pos && pos != lastPos) {
            lastPos = pos;
            qel_play_set_position(s, uint32_t(st.reported_date.load()), pos);
        }
        if (st.rate != 0.0)
            localRead(s, refs);
        else
            vrk_thread_msleep(t, 1);
    }
    return 0;
}

} // namespace

// Thread entry of local playback. It fills the connection record with default names and a full
// camera count, as a connect would, then opens the backup, reports the result and runs the loop.
// The outcome goes out through the connect event and qel_worker_end, not the return value.
int qel_play_local_worker(void *arg)
{
    auto *s = static_cast<qel_play_record *>(arg);
    qel_play_state &st = s->st;
    vrk_ra *ra = s->head.connection;
    qel_clear_reason_text(&s->head);
    ra->cameras = kPlayCameras;
    ra->big_endian = 1;
    for (int c = 0; c < kPlayCameras; ++c)
        snprintf(ra->channels[c].name, sizeof ra->channels[c].name, "CH %d", c + 1);
    db6d_close(st.reader);
    st.reader = db6d_open(st.db_path, st.folder, st.erec_only);
    st.single_file = dl_path_is_single_file(st.db_path);
    int result = 0;
    if (!st.reader) {
        qel_set_reason_text(&s->head, kReasonBackupOpen, st.db_path, strlen(st.db_path));
        result = -1;
    }
    qel_play_report(s, QEL_EV_CONNECT, result);
    if (st.reader) {
        // A codec left from an earlier run is dropped, and the pointer cleared with it.
        live_codec_delete(st.audio_codec);
        st.audio_codec = nullptr;
        result = localRun(s);
    }
    qel_worker_end(&s->head, s->rt, result);
    return 0;
}

} // namespace qelint
