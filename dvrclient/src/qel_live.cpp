// The live session's exports and its main worker's frame: connect, log in,
// report the result, carry the per-start values, take the ring's messages
// until told to stop, then tidy up and report the end.
#include "qel_live.h"
#include "qel_live_codec.h"

#include "dl_common.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qelint {

namespace {

// Many exports use this to choose between posting to the worker and writing the state directly. It
// is a different test from vrk_thread_alive, which the start uses before it reuses the thread.
bool running(const qel_live_record *s) { return s->head.worker->running != 0; }

// Frees the blocks of messages still in the ring (ops posted while the
// worker did not run); the next start clears the ring's counts.
void dropPending(vrk_thread *t)
{
    uint32_t r = t->read_count.load();
    const uint32_t w = t->write_count.load();
    // Both counts run on without being reduced; only the slot index is taken modulo the ring size.
    // Comparing with != therefore holds when they wrap past 32 bits, and n limits the walk to one
    // turn of the ring.
    for (int n = 0; r != w && n < kVrkThreadRingSlots; ++r, ++n) {
        vrk_msg &m = t->ring[r % kVrkThreadRingSlots];
        free(qel_live_msg_block(m));
        // The pointer lies across two 32-bit arguments. Zeroing both keeps a later pass over this
        // slot from freeing the block again.
        memset(&m.args[kLiveMsgBlockArg], 0, 2 * sizeof(int32_t));
    }
    t->read_count.store(w);
}

// Takes over block, which must come from malloc or be null: the ring's reader frees it, or this
// function does when the post fails. Callers must not touch it afterwards.
int post(qel_live_record *s, int32_t op, int32_t keep, std::initializer_list<int32_t> args, void *block = nullptr)
{
    vrk_msg m{};
    m.op = op;
    m.keep = keep;
    int i = 0;
    // Arguments beyond kLiveMsgBlockArg would overwrite the block's pointer, so they are dropped.
    // Unused ones stay 0 from the initialisation.
    for (int32_t a : args)
        if (i < kLiveMsgBlockArg)
            m.args[i++] = a;
    // Stored even when null, so that readers can free the block of any message without looking at
    // its op.
    memcpy(&m.args[kLiveMsgBlockArg], &block, sizeof block);
    const int result = vrk_thread_post(s->head.worker, &m);
    if (result < 0)
        free(block);  // never reached the ring: nobody else frees it
    return result;
}

// Posts when the worker runs, else -1.
int postRunning(qel_live_record *s, int32_t op, int32_t keep, std::initializer_list<int32_t> args = {})
{
    return running(s) ? post(s, op, keep, args) : -1;
}

// The cast turns -1 into 4294967295, so one comparison refuses negative channels as well as those
// too high.
bool badChannel(int channel) { return unsigned(channel) >= unsigned(kLiveCameras); }

// Each change is one atomic step, so threads switching different channels lose none of each
// other's bits. The caller must have checked the bit, since a shift by 32 or more is undefined.
void setBit(std::atomic<uint32_t> &mask, int bit, bool on)
{
    if (on)
        mask.fetch_or(1u << bit);
    else
        mask.fetch_and(~(1u << bit));
}

// out must hold 256 bytes. strncpy writes no NUL when the text has 255 characters or more, so the
// last byte is set here.
void copyPath(char *out, const char *in)
{
    strncpy(out, in, 255);
    out[255] = 0;
}

// Run after each successful login, because the rates depend on what the connection learned there,
// and before any loop, so that no counter of an earlier run is carried over.
void perStart(qel_live_record *s)
{
    qel_live_state &st = s->st;
    const vrk_ra *ra = s->head.connection;
    st.nominal_fps = ra->ntsc ? 30 : 25;
    // Seconds per picture: 0.04 is 25 a second. The 30-a-second period is used only for NTSC on
    // the connections that qel_live_loop_le serves.
    st.frame_period = (ra->ntsc && !ra->big_endian && !ra->dvrs) ? 1.0 / 30.0 : 0.04;
    st.request_depth = 2;
    st.skip_value = 5;
    st.skip_boost = 0;
    st.fps_wait = 0;
    st.fps_step_time = double(dl_clock().ticksMs());
    st.pc_bytes = 0.0;
    memset(st.tables, 0, sizeof st.tables);
    st.status_count = 0;
    st.frames_since_status = 0;
    for (auto &m : st.masks)
        m = 0;
    // Channels count from 0, so -1 names none.
    st.pacing_channel = -1;
}

// Loops not built for a framing take the ring's messages and drop them,
// freeing their blocks.
int dropLoop(qel_live_record *s)
{
    vrk_thread *t = s->head.worker;
    while (!t->stop) {
        vrk_msg m;
        // At most one ring's worth is taken per turn, so a caller that keeps posting cannot hold
        // the loop back from seeing stop.
        for (int n = 0; n < kVrkThreadRingSlots && vrk_thread_get(t, &m, 0) == 0; ++n)
            free(qel_live_msg_block(m));
        vrk_thread_wait(t, 100);
    }
    return 0;
}

// Frees the masked copies, which belong to the channel workers. It may run only after they have
// stopped, as freeRecord makes sure.
void releaseMasked(qel_live_record *s)
{
    for (qel_live_slot &slot : s->st.channels) {
        qel_live_free_picture(slot.masked);
        slot.masked = nullptr;
        slot.release_masked = 0;
    }
}

// The order matters: whatever still runs on the record is stopped before the parts it uses are
// freed, and the record itself goes last. If a worker will not stop, the function returns and
// leaves the record allocated.
void freeRecord(void *record)
{
    auto *s = static_cast<qel_live_record *>(record);
    qel_live_state &st = s->st;
    dropPending(s->head.worker);
    // The result is the number of channel workers still running after the stop.
    if (qel_live_stop_channels(s) > 0) {
        // They still use the record: it is left to them rather than freed.
        dl_log("qel_live_delete: channel workers still run; the session is not freed");
        return;
    }
    releaseMasked(s);
    live_codec_delete(st.sound_codec);
    // Cleared because the return below may leave the record in place.
    st.sound_codec = nullptr;
    // Null when qel_live_new could not create it.
    if (st.player_worker) {
        // The download uses the record; it is ended before the record goes.
        if (vrk_thread_stop(st.player_worker, 5000) != 0) {
            dl_log("qel_live_delete: the player download still runs; the session is not freed");
            return;
        }
        vrk_thread_free(st.player_worker);
    }
    qel_live_free_records(s);
    qel_free_state_record(s);
}

} // namespace

void *qel_live_msg_block(const vrk_msg &m)
{
    void *block;
    // The arguments are only aligned for 32-bit values, so the pointer is copied out bytewise
    // rather than read through a cast. The result is null for a message without a block.
    memcpy(&block, &m.args[kLiveMsgBlockArg], sizeof block);
    return block;
}

// Returns -1 so that a caller can record the connection's reason and fail in one statement.
int qel_live_failed(qel_live_record *s)
{
    qel_copy_reason(&s->head);
    return -1;
}

// text must not be null, since its length is measured here.
void qel_live_set_reason(qel_live_record *s, int code, const char *text)
{
    qel_set_reason_text(&s->head, code, text, strlen(text));
}

// The count comes from the connection and the per-camera arrays have kLiveCameras entries, so
// loops over them should use this value. A negative count gives 0.
int qel_live_cameras(const qel_live_record *s)
{
    return std::clamp(s->head.connection->cameras, 0, kLiveCameras);
}

// Fetches the callback together with its own user pointer. Both outputs are written even when it
// returns false, which means that no callback is set.
bool qel_live_event_cb(qel_live_record *s, qel_event_cb *cb, void **user)
{
    const auto ev = qel_state_cb(s->st, &qel_live_state::event_cb, &qel_live_state::event_user);
    *cb = ev.cb;
    *user = ev.user;
    return *cb != nullptr;
}

// Null for a handle that is not a live session; the exports rely on this as their first check.
qel_live_record *qel_live_find(qel_session session)
{
    return qel_find_record<qel_live_record>(session, kLiveValidity);
}

int qel_live_worker(void *arg)
{
    auto *s = static_cast<qel_live_record *>(arg);
    vrk_ra *ra = s->head.connection;
    qel_clear_reason_text(&s->head);
    const int login = vrk_ra_connect(ra);
    // Only one branch runs: a failed login leaves its reason, and a good one copies the dvrs flag,
    // by which qel_live_stop picks its timeout.
    if (login != 0)
        qel_copy_reason(&s->head);
    else
        s->st.dvrs = ra->dvrs;
    // Sent for a failed login too, with its code, so a caller sees one connect event per start
    // before the end is reported.
    qel_report(&s->head, s->rt, QEL_EV_CONNECT, login);
    int result = login;
    if (login == 0) {
        perStart(s);
        // big_endian is tested first, so it wins when dvrs is set as well. The big-endian loop's
        // result is passed on, while that of the dvrs loop is ignored and the end is reported as
        // 0.
        if (ra->big_endian) {
            result = qel_live_loop_be(s);
        } else if (ra->dvrs) {
            qel_live_loop_dvrs(s);
        } else {
            // A 1 is no error: the worker then stays in dropLoop until it is told to stop, and
            // ends with 0. Other values are passed on except in protocol mode 2.
            const int loop = qel_live_loop_le(s);
            if (loop == 1)
                dropLoop(s);  // protocol mode 2
            else if (ra->protocol_mode != 2)
                result = loop;
        }
    }
    qel_live_record_stop(s);
    // Must be the last use of s: when a delete came while the worker ran, the record is freed at
    // the worker's end.
    qel_worker_end(&s->head, s->rt, result);
    return 0;
}

extern "C" {

QEL_API qel_session qel_live_new(int client_id, int multi_view)
{
    auto *s = qel_session_new<qel_live_record>(kConnWatch, client_id, kLiveValidity, [&](qel_live_record &r) {
        // The state holds a mutex and atomics, which must be constructed before use, so it is
        // built in place inside the record.
        qel_live_state &st = *new (&r.st) qel_live_state();
        st.multi_view = multi_view;
        // Without it only the player download fails.
        st.player_worker = vrk_thread_new(1);
        // Each slot knows its number and its session, so code that is handed only a slot can reach
        // both.
        for (int i = 0; i < kLiveSlots; ++i) {
            st.channels[i].index = i;
            st.channels[i].session = &r;
        }
        st.storage.extra = st.health.extra = 55;
        for (auto &second : st.still_second)
            second = -1;
    });
    return reinterpret_cast<qel_session>(s);
}

// Takes the session out of the lookup and silences its callbacks first, then stops the workers,
// closes the connection they use and frees the record. The handle is not to be used after this
// call.
QEL_API int qel_live_delete(qel_session session)
{
    qel_live_record *s = qel_live_find(session);
    if (!s)
        return -1;
    qel_live_state &st = s->st;
    qel_state_unregister(s);
    {
        // Cleared under the lock before the workers are stopped, so that pictures or events still
        // on their way find no callback to call.
        std::lock_guard<std::mutex> lock(st.cb_lock);
        st.av_cb = nullptr;
        st.event_cb = nullptr;
        st.still_cb = nullptr;
    }
    qel_delete_stop(&s->head, 1000);
    qel_live_stop_channels(s);
    vrk_ra_close(s->head.connection);
    // Frees at once when the main worker has ended; otherwise the worker does it at its end, and 0
    // is returned in both cases.
    qel_free_when_ended(&s->head, freeRecord,
                        "qel_live_delete: the main worker has not ended yet; it frees the session when it does");
    return 0;
}

// Also serves as a restart: a running session is stopped first. It fails when the old worker is
// still alive after that, since two workers must not share one record.
QEL_API int qel_live_start(qel_session session)
{
    qel_live_record *s = qel_live_find(session);
    if (!s)
        return -1;
    if (running(s))
        qel_live_stop(session);
    if (vrk_thread_alive(s->head.worker))
        return -1;
    // Some exports post without asking whether the worker runs. Such messages are not carried out
    // by the new run, and their blocks are freed here.
    dropPending(s->head.worker);
    // The kind of DVR is unknown until the login, so an earlier run's flag must not set the
    // timeout of a stop that comes before it.
    s->st.dvrs = 0;
    // Comes before the thread starts, so that the connect event is not swallowed after an earlier
    // stop gave up on its worker.
    qel_unmute(s->rt);
    return vrk_thread_start(s->head.worker, qel_live_worker, s);
}

QEL_API int qel_live_stop(qel_session session)
{
    qel_live_record *s = qel_live_find(session);
    if (!s)
        return -1;
    // The channel workers are the main worker's to start: they are told to
    // stop once it has ended (or been given up on).
    const int timeout = s->st.dvrs ? 5000 : 1000;
    const int result = vrk_thread_stop(s->head.worker, timeout);
    // The worker did not end in time. The record stays valid for it, but a later start is refused
    // while it is alive.
    if (result == -1)
        qel_give_up_worker(&s->head, s->rt);
    qel_live_stop_channels(s);
    // Closed after the workers were told to stop, since they use this connection.
    vrk_ra_close(s->head.connection);
    return result == -1 ? -1 : 0;
}

// Returns first rather than 0 on success, so a caller should not take any non-zero value for a
// failure.
QEL_API int qel_live_decode_instance(qel_session session, int first, int second)
{
    qel_live_record *s = qel_live_find(session);
    if (!s)
        return -1;
    s->st.decode_instance[0] = first;
    s->st.decode_instance[1] = second;
    return first;
}

QEL_API int qel_live_set_av_cb(qel_session session, qel_av_cb cb, void *user_data)
{
    return qel_set_state_cb(qel_live_find(session), &qel_live_state::av_cb, &qel_live_state::av_user, cb, user_data);
}

QEL_API int qel_live_set_event_cb(qel_session session, qel_event_cb cb, void *user_data)
{
    return qel_set_state_cb(qel_live_find(session), &qel_live_state::event_cb, &qel_live_state::event_user, cb,
                            user_data);
}

QEL_API int qel_live_set_max_fps(qel_session session, int fps)
{
    return qel_store(qel_live_find(session), &qel_live_state::max_fps, fps);
}

QEL_API int qel_live_set_buffering(qel_session session, int ms)
{
    qel_live_record *s = qel_live_find(session);
    // The cast makes negative values huge, so this one test accepts exactly 0 to 5000.
    if (!s || unsigned(ms) > 5000u)
        return -1;
    s->st.buffering = double(ms);
    return 0;
}

// Checks the request here, so that the caller gets an answer at once: -1 for a bad channel, a
// stopped worker or an unsupported DVR, and -2 when the user lacks the right. The command itself
// is sent later by the worker.
QEL_API int qel_live_ptz(qel_session session, int command, int channel, int parameter)
{
    qel_live_record *s = qel_live_find(session);
    if (!s || !running(s))
        return -1;
    const vrk_ra *ra = s->head.connection;
    if (ra->big_endian) {
        if (channel < 0 || channel >= ra->cameras)
            return -1;
        if (!(ra->authority & 0x8))
            return -2;
    } else if (ra->dvrs) {
        return -1;
    } else {
        // In single view these DVRs are steered by the channel now shown, so the caller's number
        // is replaced. This comes before the range check, which then tests the channel really
        // used.
        if (!s->st.multi_view && (ra->protocol_mode == 1 || !ra->live_generation))
            channel = s->st.current_channel;
        if (channel < 0 || channel >= ra->cameras)
            return -1;
        // Below this version, mode 1 goes by the user name and not by the authority bits.
        // 0x01030500 is lower and needs "admin"; 0x01030600 itself already uses bit 0x8.
        if (ra->protocol_mode == 1 && ra->version < 0x01030600u) {
            if (strcmp(ra->user, "admin") != 0)
                return -2;
        } else if (!(ra->authority & 0x8)) {
            return -2;
        }
    }
    return post(s, kLiveOpPtz, 0, {command, channel, parameter});
}

QEL_API int qel_live_multi_view(qel_session session, int division, int first_channel)
{
    qel_live_record *s = qel_live_find(session);
    if (!s || !s->st.multi_view)
        return -1;
    // A request for 9 is served as 8, so the rounding below works in groups of 8.
    if (division == 9)
        division = 8;
    if (division != 1 && division != 4 && division != 8 && division != 16)
        return -1;
    // Rounds down to the first channel of its group: with division 4, channel 6 becomes 4, and
    // with division 8 it becomes 0.
    first_channel = first_channel / division * division;
    // Without a running worker the layout is only stored, and the camera count is not consulted.
    if (!running(s)) {
        s->st.division = division;
        s->st.first_channel = first_channel;
        return 0;
    }
    const int cameras = s->head.connection->cameras;
    // A division larger than the number of cameras is refused: with 4 cameras, 4 passes and 8 does
    // not.
    if (cameras < division || first_channel < 0 || first_channel >= cameras)
        return -1;
    return post(s, kLiveOpMultiView, 0, {division, first_channel});
}

QEL_API int qel_live_show(qel_session session, uint32_t mask)
{
    qel_live_record *s = qel_live_find(session);
    if (!s || s->st.multi_view)
        return -1;
    // While the worker runs, the channel selection is the worker's to change, so it is sent as a
    // message.
    if (running(s))
        return post(s, kLiveOpShow, 0, {int32_t(mask)});
    s->st.channel_mask = mask;
    // A plain selection replaces an extended one, so the values of the latter are cleared.
    s->st.ext_mask = s->st.ext_mask2 = s->st.ext_option = 0;
    s->st.pacing_channel = -1;
    return 0;
}

QEL_API int qel_live_show_ex(qel_session session, uint32_t mask, uint32_t second_mask, uint32_t option)
{
    qel_live_record *s = qel_live_find(session);
    if (!s || s->st.multi_view)
        return -1;
    if (running(s)) {
        // The starting worker may be reading the flag: an atomic store.
        __atomic_store_n(&s->st.ext_pending, 0, __ATOMIC_RELEASE);
        return post(s, kLiveOpShowEx, 0, {int32_t(mask), int32_t(second_mask), int32_t(option)});
    }
    // The three values are written before the flag, and the flag with release order. A worker that
    // reads the flag with acquire order and finds 1 therefore sees all three.
    s->st.ext_mask = mask;
    s->st.ext_mask2 = second_mask;
    s->st.ext_option = option;
    __atomic_store_n(&s->st.ext_pending, 1, __ATOMIC_RELEASE);
    s->st.pacing_channel = -1;
    return 0;
}

QEL_API int qel_live_audio(qel_session session, int channel)
{
    qel_live_record *s = qel_live_find(session);
    if (!s)
        return -1;
    // Stored unchecked, since the number of audio channels is known only from a connection.
    if (!running(s)) {
        s->st.audio_channel = channel;
        return 0;
    }
    const int audios = s->head.connection->audios;
    // Every number out of range becomes the same value, one past the last channel: with 4 audio
    // channels, both -1 and 9 are posted as 4.
    if (channel < 0 || channel >= audios)
        channel = audios;
    return post(s, kLiveOpAudio, 0, {channel});
}

QEL_API int qel_live_audio_ex(qel_session session, int channel, int on)
{
    qel_live_record *s = qel_live_find(session);
    if (!s || badChannel(channel))
        return -1;
    if (running(s))
        return post(s, kLiveOpAudioEx, 0, {channel, on});
    // The channel was checked above, which keeps the shift within the mask. The other channels'
    // bits stay as they were.
    if (on)
        s->st.audio_mask |= 1u << channel;
    else
        s->st.audio_mask &= ~(1u << channel);
    return 0;
}

QEL_API int qel_live_audio_link(qel_session session, int index)
{
    qel_live_record *s = qel_live_find(session);
    if (!s || badChannel(index))
        return -1;
    return s->head.connection->audio_links[index];
}

QEL_API int qel_live_set_dec_mode(qel_session session, int mode)
{
    return qel_store(qel_live_find(session), &qel_live_state::decode_mode, mode);
}

// Only queues the request. The return value tells whether it reached the ring, not what the DVR
// answered.
QEL_API int qel_live_check_sd_info(qel_session session)
{
    qel_live_record *s = qel_live_find(session);
    return s ? postRunning(s, kLiveOpStorage, 0) : -1;
}

QEL_API int qel_live_check_health(qel_session session)
{
    qel_live_record *s = qel_live_find(session);
    return s ? postRunning(s, kLiveOpHealth, 0) : -1;
}

QEL_API int qel_live_send_sound(qel_session session, int flag)
{
    qel_live_record *s = qel_live_find(session);
    if (!s || !running(s))
        return -1;
    qel_live_state &st = s->st;
    // Made on first use and kept for later calls until the record is freed, so later changes to
    // the audio flags or rate do not alter it.
    if (!st.sound_codec) {
        if (!st.audio_flags || !st.audio_rate)
            return -1;
        int kind = -1;
        // The highest of the three bits wins: flags of 0xA0000000 have the first and the third set
        // and give 1024. With none of them set there is no codec and the call fails.
        if (st.audio_flags & 0x80000000u)
            kind = 1024;
        else if (st.audio_flags & 0x40000000u)
            kind = 256;
        else if (st.audio_flags & 0x20000000u)
            kind = 512;
        if (kind < 0)
            return -1;
        st.sound_codec = live_codec_new(kind, st.audio_rate);
        if (!st.sound_codec)
            return -1;
    }
    if (flag != 0)
        return -1;
    return post(s, kLiveOpSound, 1, {});
}

QEL_API int qel_live_reboot_dvr(qel_session session)
{
    qel_live_record *s = qel_live_find(session);
    return s ? postRunning(s, kLiveOpReboot, 0) : -1;
}

QEL_API int qel_live_alarm(qel_session session, int output, int state)
{
    qel_live_record *s = qel_live_find(session);
    return s ? postRunning(s, kLiveOpAlarm, 1, {output, state}) : -1;
}

QEL_API int qel_live_check_alarm_name(qel_session session)
{
    qel_live_record *s = qel_live_find(session);
    return s ? postRunning(s, kLiveOpAlarmNames, 1) : -1;
}

// Copies a name already held in the state and asks the DVR nothing; qel_live_check_alarm_name
// posts the request. It needs a valid connection but no running worker.
QEL_API int qel_live_get_alarm_name(qel_session session, int output, char *buffer, int length)
{
    qel_live_record *s = qel_live_find(session);
    if (!s || !vrk_ra_valid(s->head.connection))
        return -1;
    const int alarms = s->head.connection->alarms;
    // Two limits apply: the number of outputs the DVR has, and the size of the name array.
    if (output < 0 || output >= alarms || badChannel(output))
        return -1;
    // length counts the NUL, so 8 gives at most 7 characters. Without a buffer the call only tells
    // whether the output exists.
    if (buffer && length > 0) {
        strncpy(buffer, s->st.alarm_names[output], size_t(length - 1));
        buffer[length - 1] = 0;
    }
    return 0;
}

QEL_API int qel_live_get_alarm_status(qel_session session, int *out)
{
    qel_live_record *s = qel_live_find(session);
    // The lambda uses s without a check, so it relies on qel_answer running it only when the
    // condition holds.
    return qel_answer(s && vrk_ra_valid(s->head.connection), out, [s] { return int(s->st.alarm_status.load()); });
}

QEL_API int qel_live_check_color(qel_session session)
{
    qel_live_record *s = qel_live_find(session);
    return s ? postRunning(s, kLiveOpCheckColour, 0) : -1;
}

QEL_API int qel_live_apply_color(qel_session session, int channel)
{
    qel_live_record *s = qel_live_find(session);
    return s ? postRunning(s, kLiveOpApplyColour, 0, {channel}) : -1;
}

QEL_API int qel_live_get_color(qel_session session, int channel, qel_colour *out)
{
    qel_live_record *s = qel_live_find(session);
    // Answers from the colours held in the state. The condition also guards the array index inside
    // the lambda.
    return qel_answer(s && !badChannel(channel), out, [s, channel] { return s->st.colours[channel]; });
}

QEL_API int qel_live_set_color(qel_session session, int channel, const qel_colour *in)
{
    qel_live_record *s = qel_live_find(session);
    if (!s || badChannel(channel) || !in || !running(s))
        return -1;
    const int32_t *v = in->value;
    // The channel comes from the parameter. value[0] and value[5] are not sent, so changes to them
    // have no effect here.
    return post(s, kLiveOpSetColour, 0, {channel, v[1], v[2], v[3], v[4], v[6]});
}

QEL_API int qel_live_panic_record(qel_session session, int on)
{
    qel_live_record *s = qel_live_find(session);
    return s ? postRunning(s, kLiveOpPanic, 0, {on}) : -1;
}

// A null path leaves the stored one as it is, so either can be changed alone.
QEL_API int qel_live_set_backup_name(qel_session session, const char *player_path, const char *target_path)
{
    qel_live_record *s = qel_live_find(session);
    if (!s)
        return -1;
    if (player_path)
        copyPath(s->st.player_path, player_path);
    if (target_path)
        copyPath(s->st.target_path, target_path);
    return 0;
}

QEL_API int qel_live_start_backup(qel_session session, int kind)
{
    qel_live_record *s = qel_live_find(session);
    return s ? postRunning(s, kLiveOpStartBackup, 0, {kind}) : -1;
}

QEL_API int qel_live_stop_backup(qel_session session)
{
    qel_live_record *s = qel_live_find(session);
    return s ? postRunning(s, kLiveOpStopBackup, 0) : -1;
}

QEL_API int qel_live_get_backup_info(qel_session session, double *size, qel_time_stamp *first, qel_time_stamp *last)
{
    qel_live_record *s = qel_live_find(session);
    if (!s)
        return -1;
    if (size)
        *size = s->st.pc_bytes;
    // Keeps the two stamps a matching pair while a worker may be updating them.
    std::lock_guard<std::mutex> lock(s->st.pc_lock);
    if (first)
        *first = s->st.pc_first;
    if (last)
        *last = s->st.pc_last;
    return 0;
}

QEL_API int qel_live_download_backup_player(qel_session session, const char *destination)
{
    qel_live_record *s = qel_live_find(session);
    if (!s || !running(s))
        return -1;
    // Copied before the post, so that the worker finds the new path when it takes the message.
    // Null keeps the earlier destination.
    if (destination)
        copyPath(s->st.player_destination, destination);
    return post(s, kLiveOpPlayer, 0, {});
}

QEL_API int qel_live_set_skipp(qel_session session, int channel, int on)
{
    qel_live_record *s = qel_live_find(session);
    // badChannel does not fit here, because -1 is also allowed; qel_skip_mask gives it its
    // meaning.
    if (!s || channel < -1 || channel >= kLiveCameras)
        return -1;
    if (running(s))
        return post(s, kLiveOpSkip, 0, {channel, on});
    s->st.skip_mask = qel_skip_mask(s->st.skip_mask, channel, on != 0);
    return 0;
}

QEL_API int qel_live_get_setup_type(qel_session session)
{
    qel_live_record *s = qel_live_find(session);
    if (!s)
        return -1;
    post(s, kLiveOpSetupType, 0, {});
    return 0;
}

QEL_API int qel_live_set_blind_type(qel_session session, int percent, int colour)
{
    return qel_set_blind_type(qel_live_find(session), percent, colour);
}

QEL_API int qel_live_set_still_shot_cb(qel_session session, qel_still_cb cb, void *user_data)
{
    return qel_set_state_cb(qel_live_find(session), &qel_live_state::still_cb, &qel_live_state::still_user, cb,
                            user_data);
}

QEL_API int qel_live_set_still_shot_interval(qel_session session, int seconds)
{
    qel_live_record *s = qel_live_find(session);
    if (!s)
        return -1;
    s->st.still_interval = seconds;
    // Each counter starts one short of the interval: with 10 seconds it is set to 9. Changing the
    // interval restarts all channels alike.
    for (auto &c : s->st.still_counter)
        c = seconds - 1;
    return 0;
}

QEL_API int qel_live_get_still_shot_interval(qel_session session)
{
    qel_live_record *s = qel_live_find(session);
    return s ? s->st.still_interval.load() : -1;
}

QEL_API int qel_live_set_still_shot_ch(qel_session session, int on, int channel)
{
    qel_live_record *s = qel_live_find(session);
    if (!s)
        return -1;
    // A bad channel gives 1 and an unknown session -1, so a caller can tell the two apart.
    if (badChannel(channel))
        return 1;
    setBit(s->st.still_mask, channel, on != 0);
    return 0;
}

QEL_API int qel_live_get_still_shot_ch(qel_session session, int channel)
{
    qel_live_record *s = qel_live_find(session);
    if (!s || badChannel(channel))
        return -1;
    // Returns the channel's bit itself and not 1: channel 3 switched on gives 8. Compare with 0,
    // after ruling out -1.
    return int(s->st.still_mask.load() & (1u << channel));
}

QEL_API int qel_live_set_blind(qel_session session, int channel, int on)
{
    qel_live_record *s = qel_live_find(session);
    if (!s || badChannel(channel))
        return -1;
    // The bit is atomic, so this may be called while the channel's worker is showing pictures.
    setBit(s->st.blind_mask, channel, on != 0);
    // The copy belongs to the channel's worker: it releases it before its
    // next picture (or at stop), so a callback may call this safely.
    if (!on)
        s->st.channels[channel].release_masked = 1;
    return 0;
}

QEL_API int qel_live_get_blind(qel_session session, int channel)
{
    qel_live_record *s = qel_live_find(session);
    // An unknown session or a bad channel gives 1, not -1, and so reads as blinded. Otherwise the
    // result is the bit, such as 4 for channel 2.
    if (!s || badChannel(channel))
        return 1;
    return int(s->st.blind_mask.load() & (1u << channel));
}

QEL_API int qel_live_sg_set_mode(qel_session session, int mode, const char *text)
{
    qel_live_record *s = qel_live_find(session);
    if (!s)
        return -1;
    char *block = nullptr;
    // The text is duplicated because the worker reads it after this call has returned, when the
    // caller's string may be gone. A null or empty text posts the mode with no block.
    if (text && *text) {
        block = strdup(text);
        if (!block)
            return -1;
    }
    return post(s, kLiveOpSgSet, 1, {mode}, block);
}

QEL_API int qel_live_sg_get_mode(qel_session session)
{
    qel_live_record *s = qel_live_find(session);
    return s ? postRunning(s, kLiveOpSgGet, 1) : -1;
}

QEL_API int qel_live_set_dvrname(qel_session session, const char *name)
{
    qel_live_record *s = qel_live_find(session);
    // The worker is checked before the name is duplicated, so nothing is allocated for a stopped
    // session. Unlike the text above, an empty name is posted as it is.
    if (!s || !name || !running(s))
        return -1;
    char *block = strdup(name);
    if (!block)
        return -1;
    return post(s, kLiveOpDvrName, 1, {}, block);
}

} // extern "C"

} // namespace qelint
