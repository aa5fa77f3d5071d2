// The play session's exports: settings stored while stopped, controls
// posted to the main worker while it runs, start (remote or local by the
// search session given), stop and delete; and the reports the workers share.
#include "qel_play.h"
#include "qel_live_codec.h"
#include "qel_live.h"
#include "qel_search.h"
#include "rec/db6d.h"

#include "dl_common.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace qelint {

namespace {

bool running(const qel_play_record *s) { return s->head.worker->running != 0; }

// Discards what is queued by moving the read count up to the write count. qel_play_start does this
// before the thread exists, so no reader is disturbed.
void dropPending(vrk_thread *t) { t->read_count.store(t->write_count.load()); }

int post(qel_play_record *s, int32_t op, int32_t keep, int32_t a = 0, int32_t b = 0, double real = 0.0)
{
    vrk_msg m{};
    m.op = op;
    m.keep = keep;
    m.args[0] = a;
    m.args[1] = b;
    // The double is copied as raw bytes into the arguments from slot 12 on, as it does not fit in
    // one of them. The worker has to read it back the same way.
    memcpy(&m.args[12], &real, sizeof real);
    return vrk_thread_post(s->head.worker, &m);
}

// Whether a control's answer is the post's, or 0 however the post went.
enum class Answer { Post, Zero };

// A control: while the main worker runs it is posted (an integral value in
// the first argument, a real one in the real slot), else its value is
// stored for the next start.
template <typename T, typename V>
int control(qel_session session, T qel_play_state::*field, V value, int32_t op, int32_t keep, Answer answer)
{
    qel_play_record *s = qel_play_find(session);
    if (!s)
        return -1;
    // The value goes to one place only: while the worker runs the field is left alone here, and
    // applying the value is up to the worker.
    if (!running(s)) {
        s->st.*field = value;
        return 0;
    }
    int posted;
    if constexpr (std::is_floating_point<V>::value)
        posted = post(s, op, keep, 0, 0, value);
    else
        posted = post(s, op, keep, int32_t(value));
    return answer == Answer::Post ? posted : 0;
}

void freeMasked(qel_play_state &st, int channel)
{
    qel_live_free_picture(st.masked[channel]);
    st.masked[channel] = nullptr;
}

// What goes once no channel worker runs: the masked copies and the sound
// codec they may still hand the host, the reader, the record.
void freeRest(qel_play_record *s)
{
    qel_play_state &st = s->st;
    for (int c = 0; c < kPlayCameras; ++c)
        freeMasked(st, c);
    live_codec_delete(st.audio_codec);
    st.audio_codec = nullptr;
    db6d_close(st.reader);
    st.reader = nullptr;
    qel_free_state_record(s);
}

void freeRecord(void *record)
{
    auto *s = static_cast<qel_play_record *>(record);
    // The channel workers are stopped before anything is freed, since they use the masked copies
    // and the codec.
    qel_play_stop_channels(s);
    // Workers a stop left in the host's callback still use the record.
    if (!qel_play_leave_to_channels(s, freeRest))
        freeRest(s);
}

} // namespace

qel_play_record *qel_play_find(qel_session session)
{
    return qel_find_record<qel_play_record>(session, kPlayValidity);
}

int qel_play_report(qel_play_record *s, int event, int64_t value)
{
    return qel_report(&s->head, s->rt, event, value);
}

// Called with each new position, but the event goes out only when the milliseconds differ from the
// last ones. The stamp is filled first because the event passes its address; the host has to copy
// it if it wants to keep it.
void qel_play_set_position(qel_play_record *s, uint32_t date, uint32_t time_ms)
{
    qel_play_state &st = s->st;
    st.reported_date = int32_t(date);
    st.time = qel_live_stamp(int32_t(date), int32_t(time_ms));
    if (int32_t(time_ms) != st.last_time) {
        st.last_time = int32_t(time_ms);
        st.reported_time = int32_t(time_ms);
        qel_play_report(s, kPlayEvTime, int64_t(reinterpret_cast<intptr_t>(&st.time)));
    }
}

void qel_play_report_nodata(qel_play_record *s)
{
    qel_play_state &st = s->st;
    // The public copy is refreshed on each call, changed or not; qel_play_get_nodata reads this
    // copy and not the working value.
    st.nodata_public = st.nodata;
    if (st.nodata != st.last_nodata) {
        st.last_nodata = st.nodata;
        qel_play_report(s, kPlayEvNoData, int64_t(int32_t(st.nodata)));
    }
}

void qel_play_report_rate(qel_play_record *s)
{
    qel_play_state &st = s->st;
    // The rate is read once, so the value compared, stored and reported is the same even if
    // another thread changes it meanwhile.
    const double r = st.rate;
    if (r != st.last_rate) {
        st.last_rate = r;
        // The event carries whole thousandths: 1.5 goes out as 1500 and -0.25 as -250. Finer
        // digits are cut off.
        qel_play_report(s, kPlayEvRate, int64_t(r * 1000.0));
    }
}

// The count comes from the connection; holding it between 0 and kPlayCameras lets callers use it
// as a loop bound over per-camera arrays.
int qel_play_cameras(const qel_play_record *s)
{
    const int n = s->head.connection->cameras;
    return n < 0 ? 0 : n > kPlayCameras ? kPlayCameras : n;
}

extern "C" {

QEL_API qel_session qel_play_new(uint32_t client_id)
{
    auto *s = qel_session_new<qel_play_record>(kConnSearch, int(client_id), kPlayValidity, [](qel_play_record &r) {
        // The state has members such as a mutex that need their constructor, so it is built in
        // place inside the record before anything in it is used.
        new (&r.st) qel_play_state();
        // Each slot gets its number and a pointer back to the record, which is all a channel
        // worker needs to find its session.
        for (int i = 0; i < kPlaySlots; ++i) {
            r.st.channels[i].index = i;
            r.st.channels[i].session = &r;
        }
        dl_export_copy(r.head.connection->client_type, 256, "search");
    });
    return reinterpret_cast<qel_session>(s);
}

// The order matters: the session is unregistered and its callbacks cleared, then the channels are
// signalled and the main worker is stopped, then the connection is closed, and only then may the
// record be freed. If the main worker has not ended after the wait, it frees the record itself
// through freeRecord.
QEL_API void qel_play_delete(qel_session session)
{
    qel_play_record *s = qel_play_find(session);
    if (!s)
        return;
    qel_play_state &st = s->st;
    qel_state_unregister(s);
    {
        std::lock_guard<std::mutex> lock(st.cb_lock);
        st.av_cb = nullptr;
        st.event_cb = nullptr;
    }
    qel_play_signal_channels(s);
    qel_delete_stop(&s->head, 2000);
    vrk_ra_close(s->head.connection);
    qel_free_when_ended(&s->head, freeRecord,
                        "qel_play_delete: the main worker has not ended yet; it frees the session when it does");
}

QEL_API void qel_play_decode_instance(qel_session session, int value)
{
    qel_store(qel_play_find(session), &qel_play_state::decode_instance, value);
}

QEL_API void qel_play_memory_management(qel_session session, int value)
{
    qel_store(qel_play_find(session), &qel_play_state::memory_management, value);
}

QEL_API void qel_play_buffering_time(qel_session session, int ms)
{
    qel_store(qel_play_find(session), &qel_play_state::buffering, ms);
}

QEL_API int qel_play_start(qel_session session, qel_session search)
{
    qel_play_record *s = qel_play_find(session);
    // Both tests are needed: a worker that did not end in time at a stop can still be alive though
    // it is no longer marked as running, and a second one must not share its record.
    if (!s || running(s) || vrk_thread_alive(s->head.worker))
        return -1;
    qel_play_state &st = s->st;
    vrk_ra *ra = s->head.connection;
    bool local = false;
    if (search) {
        qel_session_head *sh = qel_find(search, kSearchValidity);
        // An invalid search session is turned away before the connection is changed.
        if (!sh)
            return -1;
        const vrk_ra *from = sh->connection;
        // Address, login and timeout are copied, so the play connection has its own and does not
        // read those of the search session later. Without a search session the connection's
        // present settings are used.
        dl_export_copy(ra->host, 256, from->host);
        ra->port = from->port;
        dl_export_copy(ra->user, 256, from->user);
        dl_export_copy(ra->password, 256, from->password);
        ra->connect_timeout = from->connect_timeout;
        st.search = search;
        // If the search session works on local files, this fills in the database path and the
        // folder, and the local worker is chosen below.
        local = qel_search_local_paths(search, st.db_path, st.folder) == 0;
    }
    // Requests left over from an earlier run must not act on this one. Both this and the unmute
    // have to come before the thread starts, or its first requests and reports could be lost.
    dropPending(s->head.worker);
    qel_unmute(s->rt);
    return vrk_thread_start(s->head.worker, local ? qel_play_local_worker : qel_play_worker, s) == 0 ? 0 : -1;
}

// Waits up to 2 s for the main worker. The channels are signalled first, so that they are already
// ending while the main worker is waited for.
QEL_API int qel_play_stop(qel_session session)
{
    qel_play_record *s = qel_play_find(session);
    if (!s)
        return -1;
    qel_play_signal_channels(s);
    int result = 0;
    if (vrk_thread_stop(s->head.worker, 2000) == -1) {
        qel_give_up_worker(&s->head, s->rt);
        result = -1;
    }
    // A main worker that is still alive may be using the channels, so they are stopped only once
    // it has ended. Otherwise they are left for a later stop or delete.
    if (!vrk_thread_alive(s->head.worker))
        qel_play_stop_channels(s);
    return result;
}

QEL_API int qel_play_set_av_cb(qel_session session, qel_av_cb cb, void *user_data)
{
    return qel_set_state_cb(qel_play_find(session), &qel_play_state::av_cb, &qel_play_state::av_user, cb, user_data);
}

QEL_API int qel_play_set_event_cb(qel_session session, qel_event_cb cb, void *user_data)
{
    return qel_set_state_cb(qel_play_find(session), &qel_play_state::event_cb, &qel_play_state::event_user, cb,
                            user_data);
}

QEL_API int qel_play_set_date(qel_session session, int date_id)
{
    return qel_store(qel_play_find(session), &qel_play_state::date, date_id);
}

QEL_API int qel_play_rate(qel_session session, double rate)
{
    // Gives 0 for a valid session even if the post failed; qel_play_pos, by contrast, passes the
    // result of the post on.
    return control(session, &qel_play_state::rate, rate, kPlayOpRate, 0, Answer::Zero);
}

QEL_API int qel_play_pos(qel_session session, double position)
{
    return control(session, &qel_play_state::position, position, kPlayOpPos, 0, Answer::Post);
}

QEL_API int qel_play_show(qel_session session, uint32_t mask)
{
    return control(session, &qel_play_state::shown_mask, mask, kPlayOpShow, 1, Answer::Post);
}

QEL_API int qel_play_show_ex(qel_session session, uint32_t mask, uint32_t mask2)
{
    qel_play_record *s = qel_play_find(session);
    if (!s)
        return -1;
    // Both masks travel in one message, so the worker never sees the new first mask with the old
    // second one.
    if (running(s))
        return post(s, kPlayOpShowEx, 1, int32_t(mask), int32_t(mask2));
    qel_play_set_ext_masks(s->st, mask, mask2);
    return 0;
}

QEL_API int qel_play_audio(qel_session session, int channel)
{
    return control(session, &qel_play_state::audio_channel, channel, kPlayOpAudio, 0, Answer::Post);
}

QEL_API int qel_play_step(qel_session session, int direction)
{
    qel_play_record *s = qel_play_find(session);
    // A step makes sense only in a running session, so unlike the other controls it is refused,
    // not stored, while stopped.
    if (!s || !running(s))
        return -1;
    return post(s, kPlayOpStep, 1, direction);
}

QEL_API int qel_play_get_time(qel_session session, qel_time_stamp *out)
{
    qel_play_record *s = qel_play_find(session);
    return qel_answer(s && running(s), out, [s] {
        // The stamp is rebuilt from the two stored numbers instead of being copied from st.time,
        // which the worker may be rewriting at that moment.
        const int32_t date = s->st.reported_date, t = s->st.reported_time;
        return qel_live_stamp(date, t);
    });
}

QEL_API int qel_play_get_rate(qel_session session, double *out)
{
    qel_play_record *s = qel_play_find(session);
    // Also answers while stopped, with the rate stored for the next start. During a run, a rate
    // just set shows only once the worker has applied it.
    return qel_answer(s != nullptr, out, [s] { return s->st.rate.load(); });
}

QEL_API int qel_play_get_nodata(qel_session session, int *out)
{
    qel_play_record *s = qel_play_find(session);
    return qel_answer(s && running(s), out, [s] { return int(s->st.nodata_public.load()); });
}

QEL_API int qel_play_set_dec_mode(qel_session session, int mode)
{
    return qel_store(qel_play_find(session), &qel_play_state::decode_mode, mode);
}

QEL_API int qel_play_set_skipp(qel_session session, int channel, int on)
{
    qel_play_record *s = qel_play_find(session);
    // A channel of -1 is accepted besides 0 to 31 and is passed on as it is, to the worker or to
    // qel_skip_mask.
    if (!s || channel < -1 || channel > 31)
        return -1;
    if (running(s)) {
        post(s, kPlayOpSkip, 0, channel, on);
        return 0;
    }
    s->st.skip_mask = qel_skip_mask(s->st.skip_mask, channel, on != 0);
    return 0;
}

QEL_API int qel_play_set_erec_only(qel_session session, int flag)
{
    return qel_store(qel_play_find(session), &qel_play_state::erec_only, flag);
}

QEL_API int qel_play_set_frame_per_speed(qel_session session, double value)
{
    return control(session, &qel_play_state::frame_per_speed, value, kPlayOpFramePerSpeed, 0, Answer::Zero);
}

QEL_API int qel_play_set_skip_mode(qel_session session, int mode)
{
    return control(session, &qel_play_state::skip_mode, mode, kPlayOpSkipMode, 0, Answer::Zero);
}

QEL_API int qel_play_set_blind_type(qel_session session, int percent, int colour)
{
    return qel_set_blind_type(qel_play_find(session), percent, colour);
}

// Takes effect at once, running or not, without a message: the mask is changed by atomic
// operations, so calls for different channels do not undo each other. A wrong session or channel
// gives 1, not -1.
QEL_API int qel_play_set_blind(qel_session session, int channel, int on)
{
    qel_play_record *s = qel_play_find(session);
    if (!s || channel < 0 || channel > 31)
        return 1;
    // The cached copy belongs to the channel worker: it drops it at its
    // next picture.
    s->st.release_masked[channel] = 1;
    if (on)
        s->st.blind_mask.fetch_or(1u << channel);
    else
        s->st.blind_mask.fetch_and(~(1u << channel));
    return 0;
}

QEL_API int qel_play_get_blind(qel_session session, int channel)
{
    qel_play_record *s = qel_play_find(session);
    if (!s || channel < 0 || channel > 31)
        return 0;
    // Gives the bit itself and not 1: channel 3 gives 8, and channel 31 gives a negative number.
    // Callers should test for non-zero. An invalid session or channel cannot be told from an
    // unblinded one.
    return int(s->st.blind_mask.load() & (1u << channel));
}

} // extern "C"

} // namespace qelint
