// The play session's channel workers: one per camera takes its queue in
// order, waits until each frame is due by its time stamp, decodes it or
// passes it through undecoded, masks blinded channels and calls the host;
// one more does the same for sound. Also the pacing helpers that the main
// workers share: delay, shown and queued times, throttle, flush.
#include "qel_play.h"
#include "qel_live.h"
#include "qel_live_codec.h"
#include "qel_slot_queue.h"

#include "dl_common.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace qelint {

namespace {

double nowMs() { return dl_time_of_day_ms(); }

bool shown(const qel_play_state &st, int channel) { return (st.shown_mask.load() >> channel) & 1; }

bool stopping(const qel_play_slot &slot) { return slot.worker->stop != 0; }

qel_play_frame *take(qel_play_slot &slot)
{
    std::lock_guard<std::mutex> lock(slot.worker->lock);
    qel_play_frame *f = qel_slot_take_first(slot);
    if (f) {
        if (!f->text) {
            slot.shown_time = f->time;
            slot.taken_time = f->time;
        }
    }
    return f;
}

void markEmpty(qel_play_slot &slot)
{
    std::lock_guard<std::mutex> lock(slot.worker->lock);
    if (!slot.head) {
        slot.shown_time = 0;
        slot.queued_time = 0;
    }
}

void deleteCodec(qel_play_record *s, qel_play_slot &slot)
{
    // A slot seen without codec already waits for its key frame.
    slot.wait_key = 1;
    vrk_thread_lock(s->head.worker);
    live_codec_delete(slot.codec.exchange(nullptr));
    vrk_thread_unlock(s->head.worker);
}

void codecUpkeep(qel_play_record *s, qel_play_slot &slot)
{
    qel_play_state &st = s->st;
    const int ch = slot.index;
    if (slot.codec) {
        if (st.decode_instance == 1 && !shown(st, ch)) {
            dl_log("[codec] vrk_codec_delete: %02d ", ch);
            deleteCodec(s, slot);
        }
        return;
    }
    if (st.decode_mode != 0 || !shown(st, ch))
        return;
    const bool be = s->head.connection->big_endian != 0;
    const int kind = be ? (slot.codec_kind ? slot.codec_kind.load() : st.stream.video_kind.load()) : 2;
    // A kind the library cannot decode is tried again only once it changes.
    if (kind == slot.failed_kind)
        return;
    if (st.memory_management)
        vrk_thread_msleep(slot.worker, 100);
    vrk_thread_lock(s->head.worker);
    vrk_codec *c = live_codec_new(kind, 0);
    slot.codec = c;
    vrk_thread_unlock(s->head.worker);
    slot.failed_kind = c ? -1 : kind;
    slot.wait_key = 1;
}

struct Callbacks {
    qel_av_cb av;
    void *av_user;
    qel_event_cb ev;
    void *ev_user;
};

Callbacks callbacks(qel_play_state &st)
{
    std::lock_guard<std::mutex> lock(st.cb_lock);
    return Callbacks{st.av_cb, st.av_user, st.event_cb, st.event_user};
}

// A wait of 1 .. 1000 ms on the sleep event, or the sync wait when late.
void paceFrame(qel_play_record *s, qel_play_slot &slot, int delay)
{
    if (delay > 1000)
        delay = 1000;
    if (delay >= 1)
        vrk_thread_msleep(slot.worker, delay);
    else if (delay < 0)
        qel_play_sync_wait(s, slot);
}

void releaseMaskedIfAsked(qel_play_state &st, int ch)
{
    if (ch < kPlayCameras && st.release_masked[ch].exchange(0)) {
        qel_live_free_picture(st.masked[ch]);
        st.masked[ch] = nullptr;
    }
}

// One frame on a video slot; false ends the worker.
bool handleVideo(qel_play_record *s, qel_play_slot &slot, qel_play_frame &f)
{
    qel_play_state &st = s->st;
    const int ch = slot.index;
    const Callbacks cbs = callbacks(st);
    if (f.text) {
        if (cbs.ev) {
            const qel_time_stamp stamp = qel_live_stamp(int32_t(f.date ? f.date : uint32_t(st.reported_date)),
                                                        int32_t(f.time));
            cbs.ev(cbs.ev_user, &stamp, 1, ch, reinterpret_cast<const char *>(f.data()));
        }
        return true;
    }
    if (f.key)
        slot.wait_key = 0;
    if (f.rate != 0.0 && (!shown(st, ch) || slot.wait_key))
        return true;
    if (!f.date) {
        for (int i = 0; i < 5 && !slot.dated && !st.reported_date && !stopping(slot); ++i)
            vrk_thread_msleep(slot.worker, 100);
        f.date = uint32_t(st.reported_date.load());
    }
    if (f.date)
        slot.dated = 1;
    const qel_time_stamp stamp = qel_live_stamp(int32_t(f.date), int32_t(f.time));
    const qel_frame_info info{st.stream.video_kind == 2 ? 1 : 0, f.length, f.data(), f.width, f.height,
                              f.key ? 1 : 0, f.decode_only ? 0 : 1};
    const int delay = qel_play_delay(s, f.time, st.offset);
    if (st.decode_mode != 0) {
        if (!cbs.av)
            return true;
        if (st.rate != 0.0)
            paceFrame(s, slot, delay);
        if (stopping(slot))
            return false;
        cbs.av(cbs.av_user, ch, &stamp, nullptr, &info, nullptr);
        return true;
    }
    vrk_codec *codec = slot.codec;
    if (!codec)
        return true;
    qel_picture picture{};
    int r = live_codec_decode_video(codec, f.data(), f.length, &picture);
    const bool toShow = !f.decode_only;
    if (r == 0 && toShow && f.rate == 0.0 && f.pic_struct == 2)
        r = live_codec_decode_video(codec, f.data(), f.length, &picture);
    if (r < 0) {
        deleteCodec(s, slot);
        return true;
    }
    if (r > 0 || !toShow)
        return true;
    paceFrame(s, slot, delay);
    if (stopping(slot))
        return false;
    if (!cbs.av)
        return true;
    if ((st.blind_mask.load() >> ch) & 1)
        qel_play_mask_picture(picture, s, ch, stamp, info);
    else
        cbs.av(cbs.av_user, ch, &stamp, &picture, &info, nullptr);
    return true;
}

// What a video slot's worker does at each wake: its codec kept, then the
// queued frames handled; false ends the worker.
bool videoRound(qel_play_record *s, qel_play_slot &slot)
{
    vrk_thread *t = slot.worker;
    codecUpkeep(s, slot);
    bool goOn = true;
    // Bounded by the queue: the producer adds at most what it reads.
    for (int n = 0; n < 100000 && goOn && !t->stop; ++n) {
        releaseMaskedIfAsked(s->st, slot.index);
        qel_play_frame *f = take(slot);
        if (!f)
            break;
        goOn = handleVideo(s, slot, *f);
        free(f);
    }
    markEmpty(slot);
    return goOn;
}

// A slot worker's wakes (every 10 ms, or at a post) until it is stopped or
// round answers false.
template <typename Round>
void wakes(vrk_thread *t, Round round)
{
    while (!t->stop) {
        vrk_thread_wait(t, 10);
        if (!round())
            break;
    }
}

int videoWorker(void *arg)
{
    auto &slot = *static_cast<qel_play_slot *>(arg);
    qel_play_record *s = slot.session;
    vrk_thread *t = slot.worker;
    wakes(t, [s, &slot] { return videoRound(s, slot); });
    releaseMaskedIfAsked(s->st, slot.index);
    vrk_thread_finish(t);
    return 0;
}

// One queued sound frame of the sound slot, decoded, paced and handed to
// the host; false ends the worker.
bool audioFrame(qel_play_record *s, qel_play_slot &slot, qel_play_frame *f)
{
    qel_play_state &st = s->st;
    vrk_thread *t = slot.worker;
    if (!st.audio_codec) {
        vrk_thread_lock(s->head.worker);
        st.audio_codec = live_codec_new(st.stream.audio_type, st.stream.audio_param);
        vrk_thread_unlock(s->head.worker);
    }
    qel_audio audio{};
    if (st.audio_codec && live_codec_decode_audio(st.audio_codec, f->data(), f->length, &audio) == 0) {
        int delay = qel_play_delay(s, f->time, 0);
        if (delay > 500)
            delay = 500;
        if (delay >= 1)
            vrk_thread_wait(t, delay);
        if (t->stop) {
            free(f);
            return false;
        }
        const Callbacks cbs = callbacks(st);
        if (cbs.av && f->audio_channel == st.audio_channel) {
            const qel_time_stamp stamp = qel_live_stamp(int32_t(f->date), int32_t(f->time));
            cbs.av(cbs.av_user, f->audio_channel, &stamp, nullptr, nullptr, &audio);
        }
    }
    free(f);
    return true;
}

enum class AudioStep { Empty, Next, End };

// The sound slot's next queued frame handled: Empty when there was none
// (the slot is marked empty), End when the worker is to end.
AudioStep audioStep(qel_play_record *s, qel_play_slot &slot)
{
    qel_play_frame *f = take(slot);
    if (!f) {
        markEmpty(slot);
        return AudioStep::Empty;
    }
    return audioFrame(s, slot, f) ? AudioStep::Next : AudioStep::End;
}

int audioWorker(void *arg)
{
    auto &slot = *static_cast<qel_play_slot *>(arg);
    qel_play_record *s = slot.session;
    vrk_thread *t = slot.worker;
    wakes(t, [s, &slot] { return audioStep(s, slot) != AudioStep::End; });
    vrk_thread_finish(t);
    return 0;
}

// The same on the queueing thread, for a session without channel threads:
// what is queued, handled now.
void inlineRound(qel_play_record *s, qel_play_slot &slot)
{
    if (slot.index != kPlayAudioSlot) {
        videoRound(s, slot);
        return;
    }
    // Bounded by the queue, as a video slot's round.
    for (int n = 0; n < 100000 && !slot.worker->stop; ++n)
        if (audioStep(s, slot) != AudioStep::Next)
            return;
}

} // namespace

int qel_play_channel_worker(void *arg)
{
    auto &slot = *static_cast<qel_play_slot *>(arg);
    return slot.index == kPlayAudioSlot ? audioWorker(arg) : videoWorker(arg);
}

int qel_play_delay(qel_play_record *s, double frame_time, double offset)
{
    if (!s->head.connection->time_sync)
        return 0;
    const qel_play_state &st = s->st;
    const double bf = st.base_frame, bw = st.base_wall, rate = st.rate, now = nowMs();
    if (bf < 0 || bw < 0 || now < bw || rate == 0.0)
        return -1;
    // A DVR's frame time far from the base gives a delay past an int: held
    // at about 12 days either way, which every caller takes as far ahead or
    // far behind, with room left for the callers' own sums.
    constexpr double kFar = double(1 << 30);
    const double delay = std::trunc((frame_time - bf) / rate + offset - (now - bw));
    if (delay >= kFar)
        return int(kFar);
    if (!(delay > -kFar))
        return -int(kFar);
    return int(delay);
}

namespace {

enum class PlayTime { Shown, Queued, Taken };

uint32_t pickTime(qel_play_record *s, PlayTime which)
{
    qel_play_state &st = s->st;
    const bool forward = st.rate >= 0.0;
    const bool largest = which == PlayTime::Shown ? !forward : forward;
    std::atomic<uint32_t> qel_play_slot::*const field = which == PlayTime::Shown    ? &qel_play_slot::shown_time
                                                        : which == PlayTime::Queued ? &qel_play_slot::queued_time
                                                                                    : &qel_play_slot::taken_time;
    const int n = qel_play_cameras(s);
    // The shown cameras' bits alone, the choices made before the walk
    // (called several times a pass).
    const uint32_t cameras = st.shown_mask.load() & (n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1);
    uint32_t best = 0;
    if (largest) {
        for (uint32_t left = cameras; left; left &= left - 1) {
            const uint32_t t = (st.channels[__builtin_ctz(left)].*field).load();
            best = t > best ? t : best;
        }
        return best;
    }
    // The smallest time set: 0 is none, and one less wraps it round to the
    // largest, so it is never picked while any camera has a time.
    uint32_t least = 0xFFFFFFFFu;
    for (uint32_t left = cameras; left; left &= left - 1) {
        const uint32_t t = (st.channels[__builtin_ctz(left)].*field).load() - 1;
        least = t < least ? t : least;
    }
    return least + 1;
}

} // namespace

uint32_t qel_play_shown_time(qel_play_record *s) { return pickTime(s, PlayTime::Shown); }

uint32_t qel_play_queued_time(qel_play_record *s) { return pickTime(s, PlayTime::Queued); }

uint32_t qel_play_last_shown_time(qel_play_record *s) { return pickTime(s, PlayTime::Taken); }

int qel_play_max_queued(qel_play_record *s)
{
    qel_play_state &st = s->st;
    const int n = qel_play_cameras(s);
    int most = 0;
    for (int c = 0; c < n; ++c) {
        qel_play_slot &slot = st.channels[c];
        if (!shown(st, c) || !slot.worker)
            continue;
        std::lock_guard<std::mutex> lock(slot.worker->lock);
        most = std::max(most, slot.count);
    }
    return most;
}

void qel_play_throttle(qel_play_record *s)
{
    qel_play_state &st = s->st;
    auto holds = [&] {
        const int64_t b = qel_play_shown_time(s), c = qel_play_queued_time(s);
        const int64_t k = int64_t(std::max(1.0, std::fabs(st.rate.load())));
        return b == 0 || st.buffering >= std::llabs(c - b) / k;
    };
    if (holds())
        return;
    const int times = st.buffering / 2;
    for (int i = 0; i < times && !s->head.worker->stop; ++i) {
        vrk_thread_msleep(s->head.worker, 2);
        if (holds())
            return;
    }
}

void qel_play_sync_wait(qel_play_record *s, qel_play_slot &slot)
{
    vrk_thread_msleep(slot.worker, 1);
    for (int i = 0; i < 100 && !stopping(slot); ++i) {
        const int64_t pos = qel_play_shown_time(s);
        const int64_t gap = std::max<int64_t>(200, int64_t(std::fabs(s->st.rate.load()) * 200.0));
        if (!pos || std::llabs(int64_t(slot.shown_time.load()) - pos) < gap)
            return;
        vrk_thread_msleep(slot.worker, 1);
    }
}

void qel_play_clear_slot(qel_play_slot &slot)
{
    if (!slot.worker)
        return;
    qel_play_frame *f;
    {
        std::lock_guard<std::mutex> lock(slot.worker->lock);
        f = slot.head;
        slot.head = slot.tail = nullptr;
        slot.count = 0;
        slot.shown_time = 0;
        slot.queued_time = 0;
        slot.taken_time = 0;
    }
    for (int n = 0; f && n < (1 << 30); ++n) {
        qel_play_frame *next = f->next;
        free(f);
        f = next;
    }
}

void qel_play_flush(qel_play_record *s)
{
    for (qel_play_slot &slot : s->st.channels)
        qel_play_clear_slot(slot);
}

namespace {

// The masked copy of src in *dst; false when its planes can't be had.
bool maskCopy(const qel_picture &src, qel_picture **dst, int percent, int colour)
{
    if (!qel_live_copy_picture(src, dst))
        return false;
    qel_picture *p = *dst;
    const int w = src.width, h = src.height;
    const int m = int(float(w) - float(w) * (float(percent) / 100.0f));
    const int c = m > 0 ? m / 2 : 10;
    // A picture no larger than both borders is delivered unfilled.
    if (w <= 2 * c || h <= 2 * c)
        return true;
    const dl_blind_colour_t k = dl_blind_colour[unsigned(colour) < 8u ? colour : 0];
    for (int r = c; r < h - c; ++r)
        memset(p->y + size_t(r) * size_t(p->y_stride) + size_t(c), k.y, size_t(w - 2 * c));
    const size_t cw = size_t((w - 2 * c) / 2);
    for (int r = c / 2; r < (h - c) / 2; ++r) {
        memset(p->u + size_t(r) * size_t(p->u_stride) + size_t(c / 2), k.cb, cw);
        memset(p->v + size_t(r) * size_t(p->v_stride) + size_t(c / 2), k.cr, cw);
    }
    return true;
}

} // namespace

void qel_play_mask_picture(const qel_picture &picture, qel_play_record *s, int channel, const qel_time_stamp &stamp,
                           const qel_frame_info &info)
{
    qel_play_state &st = s->st;
    const Callbacks cbs = callbacks(st);
    if (!cbs.av || channel < 0 || channel >= kPlayCameras)
        return;
    const int percent = st.blind_percent;
    if (percent < 50 || percent > 99) {
        cbs.av(cbs.av_user, channel, &stamp, &picture, &info, nullptr);
        return;
    }
    // A copy that can't be had is not delivered.
    if (maskCopy(picture, &st.masked[channel], percent, st.blind_colour))
        cbs.av(cbs.av_user, channel, &stamp, st.masked[channel], &info, nullptr);
}

void qel_play_release_decoders(qel_play_record *s)
{
    // Hidden channels give their decoders back in their workers; wait
    // until they did (bounded).
    qel_play_state &st = s->st;
    for (int i = 0; i < 200; ++i) {
        bool any = false;
        for (int c = 0; c < kPlayCameras; ++c)
            any = any || (st.channels[c].codec && !shown(st, c) && st.channels[c].worker);
        if (!any || st.decode_instance != 1)
            return;
        vrk_thread_msleep(s->head.worker, 10);
    }
}

bool qel_play_queue(qel_play_record *s, int index, const qel_play_frame &fields, const uint8_t *data, int32_t length)
{
    if (index < 0 || index >= kPlaySlots || length < 0 || (length && !data))
        return false;
    qel_play_slot &slot = s->st.channels[index];
    if (!slot.worker)
        return false;
    const size_t tail = fields.text ? 1 : 16;
    auto *f = static_cast<qel_play_frame *>(malloc(sizeof(qel_play_frame) + size_t(length) + tail));
    if (!f)
        return false;
    *f = fields;
    f->next = nullptr;
    f->length = length + (fields.text ? 1 : 0);
    if (length)
        memcpy(f->data(), data, size_t(length));
    memset(f->data() + length, 0, tail);
    {
        std::lock_guard<std::mutex> lock(slot.worker->lock);
        qel_slot_append(slot, f);
        if (!f->text)
            slot.queued_time = f->time;
    }
    vrk_thread_wake(slot.worker);
    if (s->st.channels_inline)
        inlineRound(s, slot);
    return true;
}

namespace {

// A session without channel threads makes a worker object (16 KB, its
// events) for every camera at each start, no thread behind it: those objects
// are kept here when freed and handed to the next such start, as new.
struct InlineSpares {
    std::mutex lock;
    std::vector<vrk_thread *> list;
};

InlineSpares &inlineSpares()
{
    static auto *spares = new InlineSpares;  // never freed: sessions may outlive statics
    return *spares;
}

vrk_thread *newChannelWorker(const qel_play_record *s)
{
    if (s->st.channels_inline) {
        InlineSpares &spares = inlineSpares();
        std::lock_guard<std::mutex> lock(spares.lock);
        if (!spares.list.empty()) {
            vrk_thread *t = spares.list.back();
            spares.list.pop_back();
            t->stop = 0;
            t->reason = 0;
            t->write_count = 0;
            t->read_count = 0;
            t->wake->reset();
            t->sleep->reset();
            return t;
        }
    }
    return vrk_thread_new(1);
}

void freeChannelWorker(const qel_play_record *s, vrk_thread *t)
{
    if (t && s && s->st.channels_inline) {
        InlineSpares &spares = inlineSpares();
        std::lock_guard<std::mutex> lock(spares.lock);
        if (spares.list.size() < size_t(kPlaySlots)) {
            spares.list.push_back(t);
            return;
        }
    }
    vrk_thread_free(t);
}

} // namespace

int qel_play_start_channel(qel_play_record *s, int index)
{
    if (index < 0 || index >= kPlaySlots)
        return -1;
    qel_play_slot &slot = s->st.channels[index];
    std::lock_guard<std::mutex> lock(s->st.channel_lock);
    if (slot.worker) {
        slot.worker->stop = 1;
        vrk_thread_wake(slot.worker);
        if (slot.worker->sleep)
            slot.worker->sleep->set();
        vrk_thread_stop(slot.worker, 2000);
        if (vrk_thread_alive(slot.worker))
            return -1;
        qel_play_clear_slot(slot);
        freeChannelWorker(s, slot.worker);
        slot.worker = nullptr;
    }
    slot.worker = newChannelWorker(s);
    if (!slot.worker)
        return -1;
    slot.failed_kind = -1;
    slot.dated = 0;
    if (s->st.channels_inline)
        return 0;
    return vrk_thread_start(slot.worker, qel_play_channel_worker, &slot);
}

void qel_play_signal_channels(qel_play_record *s)
{
    std::lock_guard<std::mutex> lock(s->st.channel_lock);
    for (qel_play_slot &slot : s->st.channels)
        if (slot.worker)
            vrk_thread_ask_stop(slot.worker);
}

namespace {

// A slot whose worker has ended: its queue, codec and worker object go.
void releaseSlot(qel_play_slot &slot)
{
    qel_play_clear_slot(slot);
    live_codec_delete(slot.codec.exchange(nullptr));
    freeChannelWorker(slot.session, slot.worker);
    slot.worker = nullptr;
}

// A left channel worker's end (its thread, under the worker table's lock).
void channelLeft(void *arg)
{
    auto &slot = *static_cast<qel_play_slot *>(arg);
    qel_play_record *s = slot.session;
    releaseSlot(slot);
    if (s->st.left_to_channels.fetch_sub(1) == 1)
        s->st.last_out(s);
}

} // namespace

void qel_play_stop_channels(qel_play_record *s)
{
    qel_play_state &st = s->st;
    std::lock_guard<std::mutex> stopping(st.stop_lock);
    qel_play_signal_channels(s);
    for (qel_play_slot &slot : st.channels) {
        if (!slot.worker) {
            // Mode 2 decodes on the main worker into slots without workers.
            live_codec_delete(slot.codec.exchange(nullptr));
            continue;
        }
        if (!vrk_thread_stop_wait(slot.worker, 2000, 500)) {
            dl_log("play: channel worker %d has not ended; its slot is left to it", slot.index);
            continue;
        }
        releaseSlot(slot);
    }
    // A sound worker left in the host's callback may still read what the
    // codec decoded.
    if (!st.channels[kPlayAudioSlot].worker) {
        live_codec_delete(st.audio_codec);
        st.audio_codec = nullptr;
    }
}

bool qel_play_leave_to_channels(qel_play_record *s, void (*last_out)(qel_play_record *s))
{
    qel_play_state &st = s->st;
    st.last_out = last_out;
    // Ours until every worker left has been handed the record.
    st.left_to_channels = 1;
    int left = 0;
    for (qel_play_slot &slot : st.channels) {
        if (!slot.worker)
            continue;
        ++st.left_to_channels;
        if (vrk_thread_orphan(slot.worker, channelLeft)) {
            ++left;
            continue;
        }
        --st.left_to_channels;
        releaseSlot(slot);  // it ended meanwhile
    }
    if (left)
        dl_log("play: %d channel worker(s) still in the host's callback free the session when they end", left);
    return st.left_to_channels.fetch_sub(1) != 1;
}

} // namespace qelint
