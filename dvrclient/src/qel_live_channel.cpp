// The live session's channel workers: one per camera takes its queue,
// paces it against the DVR's clock, thins it when delivery falls behind,
// decodes it or forwards it undecoded, masks blinded channels, takes still
// shots and calls the host; one more does the same for the audio channel.
#include "qel_live.h"
#include "qel_live_codec.h"
#include "qel_slot_queue.h"

#include "dl_common.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/prctl.h>

namespace qelint {

// Indexed by the host's blind colour; qel_live_mask_picture uses entry 0 for an index outside
// 0..7, so the order and the length of 8 belong together with that check.
const dl_blind_colour_t dl_blind_colour[8] = {
    {16, 128, 128}, {81, 90, 240}, {145, 54, 34}, {41, 240, 110},
    {170, 166, 16}, {106, 202, 222}, {210, 16, 146}, {235, 128, 128},
};

namespace {

// Entries are allocated in steps of this, kept for reuse up to the size of
// a large key frame, at most so many per channel.
constexpr int64_t kLiveEntryGrain = 16384;
// An entry with more capacity than this is freed after use, so one unusually large frame does not
// keep its memory for the rest of the session.
constexpr int32_t kLiveEntryKeepMost = 1 << 20;
// Spare entries are not part of queued_bytes. With the limit above, an idle slot holds at most 8
// MiB of them.
constexpr int32_t kLiveSpareEntries = 8;
// Every camera's frames fall due in the same millisecond: a timer slack of
// a fifth of a (library) millisecond on the video workers lets the kernel
// end their pacing sleeps together instead of one interrupt each.
constexpr int64_t kPaceSlackPerMs = 5;

// Local milliseconds since midnight, the same unit as the DVR's frame times. The value falls back
// to near 0 at midnight, which is why the pacing code checks for a clock that went backwards.
double nowMs() { return dl_time_of_day_ms(); }

struct Callbacks {
    qel_av_cb av;
    void *av_user;
    qel_still_cb still;
    void *still_user;
};

// Copies the callbacks together with their user data under cb_lock, so a function is never paired
// with the user pointer of another. The lock is free again before the host is called, so a call
// already under way may still use the earlier pair.
Callbacks callbacks(qel_live_state &st)
{
    std::lock_guard<std::mutex> lock(st.cb_lock);
    return Callbacks{st.av_cb, st.av_user, st.still_cb, st.still_user};
}

// Takes camera numbers 0..31 only, because the number is a shift count into 32-bit masks. The
// audio slot, 32, must not be passed here or to selected().
bool hidden(const qel_live_state &st, int channel)
{
    const uint32_t m = st.masks[kMaskVideoLoss] | st.masks[kMaskKind6] | st.masks[kMaskKind7];
    return (m >> channel) & 1;
}

bool selected(const qel_live_state &st, int channel) { return (st.channel_mask.load() >> channel) & 1; }

qel_live_entry *take(qel_live_slot &slot, int *left)
{
    std::lock_guard<std::mutex> lock(slot.worker->lock);
    qel_live_entry *e = qel_slot_take_first(slot);
    if (e) {
        // The bytes given back are the entry's capacity, not its payload length, because
        // qel_live_queue charged the capacity. Both sides must use the same measure or the
        // session's total drifts.
        slot.last_taken = e->time;
        slot.session->st.queued_bytes -= e->capacity;
    }
    *left = slot.count;
    return e;
}

// Asked again after every pacing wait, so that a stop which ended the wait keeps the frame from
// being delivered.
bool stopping(const qel_live_slot &slot) { return slot.worker->stop != 0; }

// A wait of 1 .. cap ms on the sleep event (video; only a stop ends it
// early) or the wake event (audio).
void paceWait(qel_live_slot &slot, double delay, double cap, bool onWake)
{
    if (delay > cap)
        delay = cap;
    // Late frames and the -1 that means "no pacing" end here without a sleep. Fractions are cut
    // off below: with a cap of 500, a delay of 740 waits 500 ms and one of 1.9 waits 1 ms.
    if (delay < 1.0)
        return;
    if (onWake)
        vrk_thread_wait(slot.worker, int(delay));
    else
        vrk_thread_msleep(slot.worker, int(delay));
}

double pacingValue(qel_live_state &st, double frameTime)
{
    std::lock_guard<std::mutex> lock(st.pace_lock);
    return qel_live_pacing_value(st.pacing, frameTime, nowMs(), st.buffering);
}

} // namespace

// The slot itself takes part in the search when it is selected and shown, so a lone camera
// compares with itself and is never ahead. With the slowest camera at 5200 and this one at 5400
// the lead is 200 and the answer is true. Cameras that have queued nothing are passed over, or
// they would hold back all the others.
bool qel_live_ahead_of_others(qel_live_state &st, const qel_live_slot &slot)
{
    const double mine = slot.last_queued;
    double least = -1.0;
    for (int n = 0; n < kLiveCameras; ++n) {
        const double t = st.channels[n].last_queued;
        if (t < 0 || !selected(st, n) || hidden(st, n))
            continue;
        if (least < 0 || t < least)
            least = t;
    }
    return least >= 0 && mine - least >= 200.0;
}

namespace {

// Frames waiting beyond which a late worker is behind: it catches up by
// skipping and never waits for the other cameras.
constexpr int kLiveBacklog = 6;

bool skipDecision(qel_live_state &st, qel_live_slot &slot, double delay, const qel_live_entry &e, int queued)
{
    // A late worker with few frames waiting gives slower cameras up to 50 naps of 1 ms to come
    // closer. The loop is bounded so that a camera which stopped sending can't stall this one.
    if (delay < 0 && queued < kLiveBacklog) {
        for (int i = 0; i < 50 && !stopping(slot) && qel_live_ahead_of_others(st, slot); ++i)
            vrk_thread_msleep(slot.worker, 1);
    }
    int a, b;
    {
        // The levels are shared by all video workers and are copied under the lock, while the skip
        // counter belongs to this worker alone and needs none.
        std::lock_guard<std::mutex> lock(st.pace_lock);
        a = st.levels.a;
        b = st.levels.b;
    }
    return qel_live_skip_by_level(a, b, &slot.skip_counter, e.key != 0, slot.skip_permission != 0);
}

void releaseMaskedIfAsked(qel_live_slot &slot)
{
    // The exchange takes the request and clears it in one step, so a new request made meanwhile is
    // not lost. The host only sets the flag: the picture may be in use by the worker, which
    // therefore frees it itself.
    if (slot.release_masked.exchange(0)) {
        qel_live_free_picture(slot.masked);
        slot.masked = nullptr;
    }
}

void codecUpkeep(qel_live_state &st, qel_live_slot &slot)
{
    const int ch = slot.index;
    if (slot.codec) {
        // Losing the selection frees the decoder only when decode_instance[0] is 1. Otherwise the
        // decoder stays and can be used again as soon as the camera is selected.
        if (st.decode_instance[0] == 1 && !selected(st, ch)) {
            live_codec_delete(slot.codec);
            slot.codec = nullptr;
            dl_log("[codec] vrk_codec_delete: %02d ", ch);
        }
        return;
    }
    if (st.decode_mode != 0 || !selected(st, ch))
        return;
    // A kind without codec is tried again only once the kind changes.
    const int kind = slot.kind;
    if (kind == slot.failed_kind)
        return;
    slot.codec = live_codec_new(kind, 0);
    dl_log("[codec] vrk_codec_new: %02d ", ch);
    // Remembers a kind that gave no codec, so the worker does not try again on every round.
    // Success resets it to -1.
    slot.failed_kind = slot.codec ? -1 : kind;
}

void deliverPicture(qel_live_state &st, qel_live_slot &slot, const Callbacks &cbs, const qel_time_stamp &stamp,
                    const qel_picture &picture, const qel_frame_info &info, bool still)
{
    const int ch = slot.index;
    // A blinded camera is finished inside this branch, so it never reaches the still callback
    // below.
    if ((st.blind_mask.load() >> ch) & 1) {
        if (!cbs.av || !cbs.av_user)
            return;
        // The mask is painted into the slot's own copy, because the decoder's planes may still
        // serve as reference for the following frames.
        if (qel_live_mask_picture(picture, &slot.masked, st.blind_percent, st.blind_colour))
            cbs.av(cbs.av_user, ch, &stamp, slot.masked, &info, nullptr);
        else
            cbs.av(cbs.av_user, ch, &stamp, &picture, &info, nullptr);
        return;
    }
    if (still && cbs.still && cbs.still_user)
        cbs.still(cbs.still_user, ch, &stamp, &picture, &info, nullptr);
    if (cbs.av && cbs.av_user)
        cbs.av(cbs.av_user, ch, &stamp, &picture, &info, nullptr);
}

// One entry on a video slot; false ends the worker.
bool handleVideo(qel_live_state &st, qel_live_slot &slot, qel_live_entry &e, int queued)
{
    const int ch = slot.index;
    // A key frame ends the wait, but a camera that is not selected goes straight back to waiting.
    // After it is selected again its first picture therefore comes from a key frame and not from
    // one whose predecessors were never decoded.
    if (e.key)
        slot.wait_key = 0;
    if (!selected(st, ch) || slot.wait_key) {
        slot.wait_key = 1;
        return true;
    }
    const qel_time_stamp stamp = qel_live_stamp(e.date, e.time);
    const Callbacks cbs = callbacks(st);
    bool still = false;
    const int interval = st.still_interval;
    // Counts changes of the stamp's second, not frames. With an interval of 3 and a last second of
    // 9, frames at seconds 10, 10, 11 and 12 count 1, 1, 2 and 3, so the first frame of second 12
    // becomes the still shot and the count starts again.
    if (((st.still_mask.load() >> ch) & 1) && cbs.still && cbs.still_user && interval >= 1 &&
        stamp.second != st.still_second[ch]) {
        st.still_second[ch] = stamp.second;
        if (++st.still_counter[ch] >= interval) {
            st.still_counter[ch] = 0;
            still = true;
        }
    }
    double delay;
    {
        // One hold of the lock the other channels' workers share.
        std::lock_guard<std::mutex> lock(st.pace_lock);
        const double now = nowMs();
        // Milliseconds until the frame is due, negative when it is late. The same value and the
        // same clock reading feed the skip levels, so the two can't disagree about how late the
        // frame is.
        delay = qel_live_pacing_value(st.pacing, e.time, now, st.buffering);
        qel_live_skip_levels(st.levels, delay, queued, now);
    }
    const double buffering = st.buffering;
    // The info points into the queue entry, which is recycled as soon as this function returns. A
    // host that needs the bytes after its callback must copy them.
    qel_frame_info info{slot.kind == 2 ? 1 : 0, e.length, e.payload(), e.width, e.height, e.key ? 1 : 0, 1};

    // Frames are forwarded undecoded here: the host gets a null picture and finds the compressed
    // data through the info.
    if (st.decode_mode != 0) {
        if (!cbs.av && !still)
            return true;
        paceWait(slot, delay, buffering, false);
        if (stopping(slot))
            return false;
        if (!skipDecision(st, slot, delay, e, queued) && cbs.av && !hidden(st, ch))
            cbs.av(cbs.av_user, ch, &stamp, nullptr, &info, nullptr);
        return true;
    }
    // The skip decision comes before decoding, so a skipped frame costs no decoder time. Without a
    // codec the decision is not asked at all and the skip counter stays as it is.
    if (!slot.codec || skipDecision(st, slot, delay, e, queued))
        return true;
    qel_picture picture{};
    // After a failed decode the codec is replaced. The new one has no reference pictures, so
    // wait_key holds back everything up to the next key frame.
    if (live_codec_decode_video(slot.codec, e.payload(), e.length, &picture) != 0) {
        live_codec_delete(slot.codec);
        slot.codec = live_codec_new(slot.kind, 0);
        slot.failed_kind = slot.codec ? -1 : slot.kind.load();
        slot.wait_key = 1;
        return true;
    }
    paceWait(slot, delay, buffering, false);
    if (stopping(slot))
        return false;
    if ((cbs.av || still) && !hidden(st, ch)) {
        // Sizes the DVR did not send are filled in from the decoded picture, and only when both
        // are 0.
        if (!info.width && !info.height) {
            info.width = picture.width;
            info.height = picture.height;
        }
        deliverPicture(st, slot, cbs, stamp, picture, info, still);
    }
    return true;
}

int videoWorker(qel_live_slot &slot)
{
    qel_live_state &st = slot.session->st;
    vrk_thread *t = slot.worker;
    // Read once when the worker starts, so a later change of the frame period has no effect on a
    // running worker. A period of 1/30 s gives 33 ms, and the lower bound of 1 keeps the wait from
    // becoming 0.
    const int periodMs = std::max(1, int(st.frame_period * 1000.0));
    const int64_t slackNs = std::chrono::nanoseconds(dl_clock().realPause(1)).count() / kPaceSlackPerMs;
    // The slack applies to the calling thread, so each video worker must set its own. The value is
    // kept at 1 or more because 0 would restore the default slack.
    prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(std::max<int64_t>(1, slackNs)));
    while (!t->stop) {
        int pending;
        {
            std::lock_guard<std::mutex> lock(t->lock);
            pending = slot.count;
        }
        // With fewer than four frames waiting the worker rests for up to one frame period; with
        // four or more it goes straight to the next, so a backlog drains without added pauses.
        if (pending < 4)
            vrk_thread_wait(t, periodMs);
        releaseMaskedIfAsked(slot);
        int left = 0;
        qel_live_entry *e = take(slot, &left);
        // Runs even when no entry came, so a camera whose frames have stopped still gets its
        // decoder freed after losing its selection.
        codecUpkeep(st, slot);
        if (!e)
            continue;
        const bool goOn = handleVideo(st, slot, *e, left);
        // The entry goes back before the stop is acted on, so a worker that ends in the middle of
        // a frame does not leak it.
        qel_live_recycle(slot, e);
        if (!goOn)
            break;
    }
    releaseMaskedIfAsked(slot);
    vrk_thread_finish(t);
    return 0;
}

int audioWorker(qel_live_slot &slot)
{
    qel_live_state &st = slot.session->st;
    vrk_thread *t = slot.worker;
    while (!t->stop) {
        int pending;
        {
            std::lock_guard<std::mutex> lock(t->lock);
            pending = slot.count;
        }
        // Every queued entry and the stop wake it: an idle channel does not
        // poll.
        if (!pending)
            vrk_thread_wait(t, 1000);
        int left = 0;
        qel_live_entry *e = take(slot, &left);
        if (!e)
            continue;
        if (!slot.codec) {
            // The decoder is made when the first block arrives, with the sample rate known at that
            // time. Failure ends the worker; unlike the video workers it does not wait for another
            // kind.
            slot.codec = live_codec_new(slot.kind, st.audio_rate);
            if (!slot.codec) {
                qel_live_recycle(slot, e);
                break;
            }
        }
        qel_audio audio{};
        if (live_codec_decode_audio(slot.codec, e->payload(), e->length, &audio) == 0) {
            double delay = pacingValue(st, e->time);
            // The limit is applied before the comparison with the buffering time. With 500 ms of
            // buffering, a delay of 300 waits and one of 800 is played at once; with 1200 ms of
            // buffering, a delay of 5000 becomes 1000 and does wait. A newly queued block may end
            // the wait early.
            if (delay > 1000.0)
                delay = 1000.0;
            if (delay <= st.buffering)
                paceWait(slot, delay, 1000.0, true);
            if (t->stop) {
                qel_live_recycle(slot, e);
                break;
            }
            const Callbacks cbs = callbacks(st);
            if (cbs.av) {
                const qel_time_stamp stamp = qel_live_stamp(e->date, e->time);
                // Picture and info are both null for sound. The channel comes from the entry,
                // because the slot's own index is always 32 here.
                cbs.av(cbs.av_user, e->channel, &stamp, nullptr, nullptr, &audio);
            }
        }
        qel_live_recycle(slot, e);
    }
    vrk_thread_finish(t);
    return 0;
}

} // namespace

// The slot's index alone chooses the loop, so it must be set before the worker starts.
int qel_live_channel_worker(void *arg)
{
    auto &slot = *static_cast<qel_live_slot *>(arg);
    return slot.index == kLiveAudioSlot ? audioWorker(slot) : videoWorker(slot);
}

// Ties a DVR frame time to the local moment of its arrival, so only differences on each clock
// matter and the two clocks need not agree. The pair is taken anew when it is unset or when either
// clock has gone back, as both do at midnight.
void qel_live_time_base_update(qel_live_pacing &p, double frame_time, double now, double buffering)
{
    if (p.base_frame_time < 0 || p.base_frame_time > frame_time || p.base_tick < 0 || p.base_tick > now) {
        p.base_frame_time = frame_time;
        p.base_tick = now;
        p.window_start = frame_time;
        p.lag_sum = 0;
        p.frame_count = 0;
    }
    ++p.frame_count;
    p.lag_sum += frame_time - now;
    if (frame_time - p.window_start >= kLiveLagWindowMs) {
        p.lag_sum = 0;
        p.frame_count = 0;
        p.window_start = frame_time;
        // Both bases move back by the buffering time, so frames already queued do not lie before
        // the new base. With frame time 100000, now 50000 and buffering 500 the bases are 99500
        // and 49500: the current frame is due in 500 ms, and a queued one of 99600 in 100 ms.
        p.base_frame_time = frame_time - buffering;
        p.base_tick = now - buffering;
    }
}

// A frame is due at its distance from the base frame plus the buffering time. With bases 1000 and
// 50000, buffering 500, frame time 1100 and now 50200, the target is 600, 200 ms have passed and
// 400 remain. The -1 for "no pacing" suits the callers: it is too small to sleep on and not late
// enough to raise the skip levels.
double qel_live_pacing_value(const qel_live_pacing &p, double frame_time, double now, double buffering)
{
    if (p.base_frame_time < 0 || p.base_tick < 0 || frame_time < p.base_frame_time || now < p.base_tick)
        return -1.0;
    const double target = buffering + (frame_time - p.base_frame_time);
    // A frame ten minutes or more past the base is taken as a jump in time and not as something to
    // wait for.
    if (target >= 600000.0)
        return -1.0;
    return target - (now - p.base_tick);
}

void qel_live_skip_levels(qel_live_levels &l, double delay, int queued, double now)
{
    // A clock that has gone back past midnight counts as a new period; otherwise corrections would
    // stop until the old time of day came round again.
    if (l.last >= 0 && now >= l.last && now - l.last < 2000.0)
        return;
    // One frame on time clears both levels. A delay between 0 and -1000, or a short queue, changes
    // nothing and does not start a new 2000 ms period.
    if (delay >= 0) {
        l.a = l.b = 0;
        l.last = now;
    } else if (delay < -1000.0 && queued >= 6) {
        const int d = int(delay);
        if (d >= -5000) {
            l.b = 0;
            // Integer division cuts toward zero: -1500 gives level 1, -2500 gives 3 and -4000
            // gives 7. Between -4000 and -5000 the level is 30, which lets very few non-key frames
            // through.
            l.a = d >= -4000 ? -1 - (d / 1000) * 2 : 30;
        } else {
            l.a = 0;
            // Beyond five seconds only key frames count: -5500 gives level 1 and -7500 gives 3. At
            // most one of the two levels is above 0 after a correction.
            l.b = 1 - (d + 5000) / 1000;
        }
        l.last = now;
    }
}

bool qel_live_skip_by_level(int level_a, int level_b, int *skip_counter, bool key, bool permission)
{
    // Level B drops every non-key frame and passes one key frame in level_b + 1. At level 2 the
    // counter runs 0, 1, 2, and the key frame that meets 0 passes.
    if (level_b > 0) {
        if (!key)
            return true;
        const bool pass = *skip_counter <= 0;
        *skip_counter = (*skip_counter + 1) % (level_b + 1);
        return !pass;
    }
    if (level_a <= 0)
        return false;
    // At level A key frames always pass and set the counter to 1, as if they were the first frame
    // of a new group.
    if (key) {
        *skip_counter = 1;
        return false;
    }
    if (!permission)
        return true;
    // At level 3 the third non-key frame after a key frame passes, then every fourth, because the
    // counter restarts from 0 and not from 1.
    if (++*skip_counter >= level_a + 1) {
        *skip_counter = 0;
        return false;
    }
    return true;
}

// Accepts a picture with some planes missing, which is how qel_live_copy_picture gives up one it
// could only half allocate. The planes must come from malloc, so a decoder's picture must not be
// passed.
void qel_live_free_picture(qel_picture *p)
{
    if (!p)
        return;
    free(p->y);
    free(p->u);
    free(p->v);
    free(p);
}

bool qel_live_copy_picture(const qel_picture &src, qel_picture **dst)
{
    // Strides smaller than the picture are refused here, because the mask writes rows by width
    // into planes allocated by stride.
    if (!dst || !src.y || !src.u || !src.v || src.width <= 0 || src.height <= 0 || src.y_stride < src.width ||
        src.u_stride < src.width / 2 || src.v_stride < src.width / 2)
        return false;
    const int w = src.width, h = src.height;
    qel_picture *p = *dst;
    if (!p || p->height != h || p->width != w || p->y_stride != src.y_stride || p->u_stride != src.u_stride ||
        p->v_stride != src.v_stride) {
        qel_live_free_picture(p);
        *dst = nullptr;
        p = static_cast<qel_picture *>(calloc(1, sizeof(qel_picture)));
        if (!p)
            return false;
        *p = src;
        // Room for the chroma row more that an odd height has.
        p->y = static_cast<uint8_t *>(malloc(size_t(src.y_stride) * size_t(h)));
        p->u = static_cast<uint8_t *>(malloc(size_t(src.u_stride) * size_t(h / 2 + 1)));
        p->v = static_cast<uint8_t *>(malloc(size_t(src.v_stride) * size_t(h / 2 + 1)));
        // By now all three plane pointers copied from src have been overwritten, so freeing the
        // unfinished copy can't touch the source's planes.
        if (!p->y || !p->u || !p->v) {
            qel_live_free_picture(p);
            return false;
        }
        *dst = p;
    }
    p->valid = src.valid;
    memcpy(p->y, src.y, size_t(src.y_stride) * size_t(h));
    memcpy(p->u, src.u, size_t(src.u_stride) * size_t(h / 2));
    memcpy(p->v, src.v, size_t(src.v_stride) * size_t(h / 2));
    return true;
}

bool qel_live_mask_picture(const qel_picture &src, qel_picture **dst, int percent, int colour)
{
    if (percent < 50 || percent > 99 || !qel_live_copy_picture(src, dst))
        return false;
    qel_picture *p = *dst;
    const int w = src.width, h = src.height;
    // The margin comes from the width and is used for rows and columns alike. At 704 x 480 and 90
    // percent, 633 columns are covered, 71 remain and the border is 35: luma rows 35..444 are
    // painted, 634 bytes each.
    int border = w - w * percent / 100;
    border = border <= 0 ? 10 : border / 2;
    // The unsigned cast turns a negative index into a large number, so one comparison sends both
    // ends of the range to entry 0.
    const dl_blind_colour_t c = dl_blind_colour[unsigned(colour) < 8u ? colour : 0];
    const int yw = w - 2 * border;
    for (int r = border; yw > 0 && r < h - border; ++r)
        memset(p->y + size_t(r) * size_t(p->y_stride) + size_t(border), c.y, size_t(yw));
    const int cw = yw / 2;
    // The chroma planes have half the resolution, so border, width and last row are halved. In the
    // 704 x 480 example these are rows 17..221 with 317 bytes each.
    for (int r = border / 2; cw > 0 && r < (h - border) / 2 && r < h / 2; ++r) {
        memset(p->u + size_t(r) * size_t(p->u_stride) + size_t(border / 2), c.cb, size_t(cw));
        memset(p->v + size_t(r) * size_t(p->v_stride) + size_t(border / 2), c.cr, size_t(cw));
    }
    return true;
}

void qel_live_update_time_base(qel_live_record *s, double frame_time)
{
    qel_live_state &st = s->st;
    std::lock_guard<std::mutex> lock(st.pace_lock);
    qel_live_time_base_update(st.pacing, frame_time, nowMs(), st.buffering);
}

namespace {

// Takes a list that is already detached from its slot, so it needs no lock. The callers run it
// after unlocking, which keeps the worker from waiting while many entries are freed.
void freeList(qel_live_entry *e)
{
    while (e) {
        qel_live_entry *next = e->next;
        free(e);
        e = next;
    }
}

// Under the worker's lock: the slot's queue taken out of it, its bytes given
// back to the session; the number of entries.
int32_t detachQueue(qel_live_slot &slot, qel_live_entry **list)
{
    // Adds up capacities, matching what was charged when the entries were queued.
    int64_t bytes = 0;
    for (qel_live_entry *e = slot.head; e; e = e->next)
        bytes += e->capacity;
    slot.session->st.queued_bytes -= bytes;
    *list = slot.head;
    const int32_t n = slot.count;
    slot.head = slot.tail = nullptr;
    slot.count = 0;
    return n;
}

// Whether an entry of `need` bytes may be queued; a full queue is emptied
// into *flushed (under the worker's lock).
bool admit(qel_live_slot &slot, bool key, int64_t need, qel_live_entry **flushed, uint32_t *drops, bool *runStarts)
{
    qel_live_state &st = slot.session->st;
    // Once a queue has been emptied, later non-key frames would refer to pictures that are gone,
    // so they are counted and refused until a key frame comes.
    if (slot.drop_to_key && !key) {
        ++*drops;
        return false;
    }
    // The byte limit is shared by the whole session, so a slot with a short queue can meet it
    // because of other channels. Only the slot that meets it gives up its queue.
    if (slot.count >= kLiveQueueFrames || st.queued_bytes + need > kLiveQueueBytes) {
        // What waits is stale by now: the worker starts again from this key
        // frame, or from the next one.
        *drops += uint32_t(detachQueue(slot, flushed));
        *runStarts = !slot.drop_to_key;
        slot.drop_to_key = 1;
        // Even a key frame is refused when emptying this slot did not free enough of the session's
        // bytes; the slot then goes on waiting for a later one.
        if (!key || st.queued_bytes + need > kLiveQueueBytes) {
            ++*drops;
            return false;
        }
    }
    slot.drop_to_key = 0;
    return true;
}

} // namespace

bool qel_live_queue(qel_live_record *s, int index, const qel_live_entry &fields, const uint8_t *payload,
                    int32_t length, int zero_tail)
{
    if (index < 0 || index >= kLiveSlots || length < 0 || zero_tail < 0)
        return false;
    qel_live_state &st = s->st;
    qel_live_slot &slot = st.channels[index];
    if (!slot.worker)
        return false;  // no worker takes this slot's frames
    const int64_t need = int64_t(length) + int64_t(zero_tail);
    // Leaves room for rounding up and for the entry's header, so the capacity always fits its
    // 32-bit field.
    if (need > INT32_MAX - kLiveEntryGrain - int64_t(sizeof(qel_live_entry)))
        return false;
    // Sound has no key frames: every block starts afresh.
    const bool key = fields.key != 0 || index == kLiveAudioSlot;
    qel_live_entry *e = nullptr;
    qel_live_entry *flushed = nullptr;
    uint32_t drops = 0;
    bool runStarts = false;
    bool admitted;
    // Rounded up, so the next frames of a camera fit the same entry.
    const int64_t rounded = (need + kLiveEntryGrain - 1) / kLiveEntryGrain * kLiveEntryGrain;
    {
        std::lock_guard<std::mutex> lock(slot.worker->lock);
        // The bytes counted are those the entry will hold.
        const int64_t charge = slot.spare && slot.spare->capacity >= need ? slot.spare->capacity : rounded;
        admitted = admit(slot, key, charge, &flushed, &drops, &runStarts);
        // The spare leaves the list under the lock and belongs to this call alone from then on, so
        // it can be filled without holding up the worker.
        if (admitted && slot.spare) {
            e = slot.spare;
            slot.spare = e->next;
            --slot.spare_count;
        }
    }
    freeList(flushed);
    if (drops) {
        slot.dropped += drops;
        const uint32_t total = st.dropped += drops;
        if (runStarts) {
            dl_log("live: channel %d falls behind; %u frames dropped so far", index, total);
            qel_report(&s->head, s->rt, QEL_EV_LIVE_DROPPED, int64_t(total));
        }
    }
    if (!admitted)
        return false;
    // A spare too small for this frame is replaced and not enlarged. A need of 20016 bytes is
    // rounded to 32768, so a spare of 16384 is freed here.
    if (e && e->capacity < need) {
        free(e);
        e = nullptr;
    }
    if (!e) {
        e = static_cast<qel_live_entry *>(malloc(sizeof(qel_live_entry) + size_t(rounded)));
        if (!e)
            return false;
        e->capacity = int32_t(rounded);
    }
    // The assignment below overwrites the whole header with the caller's fields, so the true size
    // of the allocation is saved and put back.
    const int32_t capacity = e->capacity;
    *e = fields;
    e->capacity = capacity;
    e->next = nullptr;
    e->length = length;
    if (length)
        memcpy(e->payload(), payload, size_t(length));
    // A reused entry still holds bytes of an older frame, so the tail must be cleared each time
    // and not only when the entry is allocated.
    memset(e->payload() + length, 0, size_t(zero_tail));
    {
        // The entry becomes visible to the worker only here, complete. The bytes are charged under
        // the same lock, before the worker can take the entry and give them back.
        std::lock_guard<std::mutex> lock(slot.worker->lock);
        qel_slot_append(slot, e);
        st.queued_bytes += e->capacity;
        slot.last_queued = e->time;
    }
    vrk_thread_wake(slot.worker);
    return true;
}

void qel_live_recycle(qel_live_slot &slot, qel_live_entry *e)
{
    if (!e)
        return;
    // Needs the worker object for its lock. Entries that are too large, or that find the spare
    // list full, fall through to free() outside the lock.
    if (slot.worker && e->capacity <= kLiveEntryKeepMost) {
        std::lock_guard<std::mutex> lock(slot.worker->lock);
        if (slot.spare_count < kLiveSpareEntries) {
            e->next = slot.spare;
            slot.spare = e;
            ++slot.spare_count;
            return;
        }
    }
    free(e);
}

void qel_live_clear_queue(qel_live_slot &slot)
{
    if (!slot.worker)
        return;
    qel_live_entry *e;
    {
        std::lock_guard<std::mutex> lock(slot.worker->lock);
        detachQueue(slot, &e);
        // An empty queue starts without the drop state, so the next frame is admitted whether it
        // is a key frame or not.
        slot.drop_to_key = 0;
    }
    freeList(e);
}

int qel_live_start_channel(qel_live_record *s, int index)
{
    if (index < 0 || index >= kLiveSlots)
        return -1;
    qel_live_slot &slot = s->st.channels[index];
    if (!slot.worker) {
        slot.worker = vrk_thread_new(1);
        if (!slot.worker)
            return -1;
    }
    // These fields are reset before the thread starts because the worker uses them without a lock.
    // The -1 in last_queued keeps the slot out of the comparison between cameras until it queues a
    // frame.
    slot.wait_key = 1;
    slot.failed_kind = -1;
    slot.skip_counter = 0;
    slot.last_queued = -1.0;
    return vrk_thread_start(slot.worker, qel_live_channel_worker, &slot);
}

int qel_live_stop_channels(qel_live_record *s)
{
    int left = 0;
    qel_live_state &st = s->st;
    // All workers are asked before any is waited for, so they wind down at the same time. Asking
    // and waiting one by one could take 2000 ms for each of the 33 slots.
    for (qel_live_slot &slot : st.channels)
        if (slot.worker)
            for (int i = 0; i < 2; ++i)
                vrk_thread_ask_stop(slot.worker);
    for (qel_live_slot &slot : st.channels) {
        if (!slot.worker)
            continue;
        // A channel worker never blocks on the DVR: one still running is in
        // a decode or a host callback. Its slot stays its own until it ends.
        if (!vrk_thread_stop_wait(slot.worker, 2000, 1000)) {
            dl_log("live: channel worker %d has not ended; its slot is left to it", slot.index);
            ++left;
            continue;
        }
        // The queue is emptied while the worker object still exists, because its lock guards the
        // queue, and the object itself is freed last. No framing loop may still be queueing to
        // this slot at that point.
        qel_live_clear_queue(slot);
        freeList(slot.spare);
        slot.spare = nullptr;
        slot.spare_count = 0;
        live_codec_delete(slot.codec);
        slot.codec = nullptr;
        releaseMaskedIfAsked(slot);
        vrk_thread_free(slot.worker);
        slot.worker = nullptr;
    }
    // When this is not 0 the session record must stay alive, because the workers still running
    // reach it through their slots.
    return left;
}

} // namespace qelint
