// What every session record shares: the head that the common exports rely
// on, the table of live records that every export checks its handle in, the
// callback gate and the pieces of the worker frame.
#pragma once

#include "qel.h"
#include "vrk_ra.h"
#include "vrk_thread.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace qelint {

// Validity words of the session families (the last word of each record).
enum : int32_t { kNsokValidity = 17308, kUboxValidity = 16924, kS4tValidity = 292 };
// The discovery record has no validity word; its table entry carries this tag.
constexpr int32_t kPnpTag = -6;

// Reason codes the session frame and the families set.
enum : int32_t {
    kReasonKill = 34,
    kReasonDisconnected = 58,
    kReasonNotifyFailed = 70,
    kReasonNotSupported = 71,
    kReasonUboxInfo = 102,
};

struct qel_session_head {
    vrk_ra *connection;
    vrk_thread *worker;
    int32_t reason;
    int32_t spare;
    char reason_text[256];
    int32_t reason_detail;
    int32_t spare2;
    qel_session_cb cb;
    void *user_data;
};

// Per session, beside the record: host callbacks pass through the gate, so
// that none runs once a delete (or a stop that reported for its worker) has
// muted the session.
struct qel_session_rt {
    std::recursive_mutex gate;
    bool muted = false;
};

// A zero-filled record of record_size bytes that begins with the head, with
// its connection (kind, client id; 0: the time in seconds) and its worker
// object; nullptr when any allocation fails (nothing is left allocated).
// The family fills its fields, writes its validity word and registers it.
qel_session_head *qel_session_alloc(size_t record_size, int kind, int client_id, qel_session_rt **rt);
// Frees what qel_session_alloc made; the worker must have ended.
void qel_session_free(qel_session_head *head, qel_session_rt *rt);

// The end of every worker: close the connection, report the worker's end
// with its result, clear the running flag.
void qel_worker_end(qel_session_head *head, qel_session_rt *rt, int result);

// The table of live records: a handle is used only while it is listed.
void qel_register(qel_session_head *head, int32_t validity, qel_session_rt *rt);
void qel_unregister(qel_session_head *head);
// The record behind a handle of that family (validity 0: any family), else
// nullptr after a report to dl_assert.
qel_session_head *qel_find(qel_session session, int32_t validity, qel_session_rt **rt = nullptr);

// Calls the session callback on the worker; 0 when there is none or it is
// muted (unless evenMuted: a stop reporting for a worker it gave up on).
int qel_report(qel_session_head *head, qel_session_rt *rt, int event, int64_t value, bool *called = nullptr,
               bool evenMuted = false);
void qel_mute(qel_session_rt *rt);
// Copies the connection's reason code, text and detail into the head.
void qel_copy_reason(qel_session_head *head);
// The same from another connection of the session.
void qel_copy_reason_of(qel_session_head *head, const vrk_ra *ra);
// Clears only the text.
void qel_clear_reason_text(qel_session_head *head);
// Clears the text and the detail: a worker's start.
void qel_clear_reason_text_detail(qel_session_head *head);
void qel_set_reason(qel_session_head *head, int32_t code);
// Only the code; the text and detail stay.
void qel_set_reason_code(qel_session_head *head, int32_t code);
// The code with a text of its own (count bytes, cut to the field).
void qel_set_reason_text(qel_session_head *head, int32_t code, const char *text, size_t count);
// The code with a detail and no text.
void qel_set_reason_detail(qel_session_head *head, int32_t code, int32_t detail);

// Command and body of a received frame of the connection's framing.
void qel_frame_parts(const vrk_ra *ra, const uint8_t *frame, uint32_t *cmd, const uint8_t **body, uint32_t *length);
// The next frame on the session's connection, split into its parts; nullptr
// with the connection's reason copied when none came.
const uint8_t *qel_recv_frame(qel_session_head *head, uint32_t *cmd, const uint8_t **body, uint32_t *length);
// A send; false (with the connection's reason) when it fails.
bool qel_send(qel_session_head *head, uint16_t cmd, const void *body, uint32_t length);
// A send and one reply; false (with the connection's reason) when either
// fails. The reply's body, when asked for, stays in the connection's buffer.
bool qel_exchange(qel_session_head *head, uint16_t cmd, const void *body, uint32_t length,
                  const uint8_t **replyBody = nullptr, uint32_t *replyLength = nullptr);

// A client-id session's handling of one reply (the worker's, on its thread).
int qel_nsok_handle_frame(qel_session session, uint32_t cmd, const uint8_t *body, uint32_t length);

// A stop that gave up on its worker (it did not stop in time): the worker
// calls the host no more, its connection is closed under it, it gets
// 1000 ms, and its end (-1) is reported here.
void qel_give_up_worker(qel_session_head *head, qel_session_rt *rt);

// A delete's stop of the worker, the session already muted (also the stop
// of a disconnect): within timeout_ms, else its connection is closed under
// it and it gets 1000 ms. The result of vrk_thread_stop.
int qel_delete_stop(qel_session_head *head, int timeout_ms);

// The stop of the small watch-connection families: stop the worker within
// 1000 ms; when it had to be ended, close the connection and wait 1000 ms;
// a result other than 0 is reported as the worker's end; close.
int qel_watch_stop(qel_session_head *head, qel_session_rt *rt);
// The delete of those families: stop as above, then free the record as
// qel_free_when_ended does.
void qel_watch_delete(qel_session_head *head, qel_session_rt *rt, void (*free_fn)(void *record));
// The end of a delete: free the record through free_fn now or, when its
// worker still runs, when the worker ends (logging why it waits).
void qel_free_when_ended(qel_session_head *head, void (*free_fn)(void *record), const char *why);

// The record of a family that keeps its state in one object st: the head
// first, its rt, the state, the validity word last. A family derives its
// record from it, so that the record stays a type of its own.
template <typename State>
struct qel_state_record {
    qel_session_head head;
    qel_session_rt *rt;
    State st;
    int32_t validity;
};

// Frees such a record, its state built in place: the validity word is
// cleared first, so that a stale handle is refused.
template <typename State>
void qel_free_state_record(qel_state_record<State> *s)
{
    s->validity = 0;
    s->st.~State();
    qel_session_free(&s->head, s->rt);
}

// The setters of such records answer -1 for a handle that found no record
// (s is nullptr), else 0. qel_store: a value into a field of the state.
template <typename State, typename T, typename V>
int qel_store(qel_state_record<State> *s, T State::*field, V value)
{
    if (!s)
        return -1;
    s->st.*field = value;
    return 0;
}

// The getters answer -1 when the record cannot answer (no record for the
// handle, or not in the state asked for), else 0 with value() in *out when
// out is given.
template <typename T, typename Value>
int qel_answer(bool answers, T *out, Value value)
{
    if (!answers)
        return -1;
    if (out)
        *out = value();
    return 0;
}

// A host callback with its user data: the two change together, under the
// state's cb_lock.
template <typename State, typename Cb>
int qel_set_state_cb(qel_state_record<State> *s, Cb State::*cb, void *State::*user, Cb value, void *user_data)
{
    if (!s)
        return -1;
    std::lock_guard<std::mutex> lock(s->st.cb_lock);
    s->st.*cb = value;
    s->st.*user = user_data;
    return 0;
}

// A host callback with its user data as they stand (cb nullptr when there
// is none), read together under the state's cb_lock.
template <typename Cb>
struct qel_host_cb {
    Cb cb;
    void *user;
};

template <typename State, typename Cb>
qel_host_cb<Cb> qel_state_cb(State &st, Cb State::*cb, void *State::*user)
{
    std::lock_guard<std::mutex> lock(st.cb_lock);
    return {st.*cb, st.*user};
}

// The fill of the masked pictures: percent 50..99 (else 90), colour 0..7
// (else 0).
template <typename State>
int qel_set_blind_type(qel_state_record<State> *s, int percent, int colour)
{
    if (!s)
        return -1;
    s->st.blind_percent = percent < 50 || percent > 99 ? 90 : percent;
    s->st.blind_colour = colour < 0 || colour > 7 ? 0 : colour;
    return 0;
}

// The start of a live or playback delete: the masked-picture settings back
// to their defaults, the handle out of the table, the callbacks muted.
template <typename State>
void qel_state_unregister(qel_state_record<State> *s)
{
    s->st.blind_mask = 0;
    s->st.blind_percent = 90;
    s->st.blind_colour = 0;
    qel_unregister(&s->head);
    qel_mute(s->rt);
}

// A skip request applied to a camera mask: a negative channel is all of
// them.
inline uint32_t qel_skip_mask(uint32_t mask, int32_t channel, bool on)
{
    const uint32_t bits = channel < 0 ? 0xFFFFFFFFu : 1u << (channel & 31);
    return on ? mask | bits : mask & ~bits;
}

// The record behind a handle of the family whose validity word is given.
template <typename R>
R *qel_find_record(qel_session session, int32_t validity)
{
    return reinterpret_cast<R *>(qel_find(session, validity));
}

// Frees a family's record R; its validity word is cleared first, so that a
// stale handle is refused.
template <typename R>
void qel_free_record(void *record)
{
    auto *s = static_cast<R *>(record);
    s->validity = 0;
    qel_session_free(&s->head, s->rt);
}

// The delete and stop exports of the watch-connection families.
template <typename R>
int qel_watch_delete_record(qel_session session, int32_t validity)
{
    R *s = qel_find_record<R>(session, validity);
    if (!s)
        return -1;
    qel_watch_delete(&s->head, s->rt, qel_free_record<R>);
    return 0;
}

template <typename R>
int qel_watch_stop_record(qel_session session, int32_t validity)
{
    R *s = qel_find_record<R>(session, validity);
    return s ? qel_watch_stop(&s->head, s->rt) : -1;
}

// A received frame handed to a watch family's handler; -1 for a handle that
// is not one of the family's.
template <typename R>
int qel_watch_frame(qel_session session, int32_t validity, void (*handle)(R *, uint32_t, const uint8_t *, uint32_t),
                    uint32_t cmd, const uint8_t *body, uint32_t length)
{
    R *s = qel_find_record<R>(session, validity);
    if (!s)
        return -1;
    handle(s, cmd, body, length);
    return 0;
}

// Waits for the answer to a watch family's request and hands it to the
// family's handler; -1 when none came.
template <typename R>
int qel_watch_reply(R *s, void (*handle)(R *, uint32_t, const uint8_t *, uint32_t))
{
    uint32_t cmd, length;
    const uint8_t *body;
    if (!qel_recv_frame(&s->head, &cmd, &body, &length))
        return -1;
    handle(s, cmd, body, length);
    return 0;
}

// Posts op with its args to a watch family's worker; -1 without a record or
// while its worker does not run.
template <typename R>
int qel_watch_post(R *s, int32_t op, std::initializer_list<int32_t> args = {})
{
    if (!s || !s->head.worker->running)
        return -1;
    return vrk_thread_post_op(s->head.worker, op, args);
}

// Lets the session's callbacks through again, before a new start.
void qel_unmute(qel_session_rt *rt);

// A family's record R (the head first, then its rt and validity words):
// allocated with its connection and worker, made ready by init(*s) (before
// it is registered, so that no handle finds it half made), registered;
// nullptr when an allocation fails.
template <typename R, typename Init>
R *qel_session_new(int kind, int client_id, int32_t validity, Init init)
{
    qel_session_rt *rt = nullptr;
    auto *s = reinterpret_cast<R *>(qel_session_alloc(sizeof(R), kind, client_id, &rt));
    if (!s)
        return nullptr;
    s->rt = rt;
    init(*s);
    s->validity = validity;
    qel_register(&s->head, validity, s->rt);
    return s;
}

template <typename R>
R *qel_session_new(int kind, int client_id, int32_t validity)
{
    return qel_session_new<R>(kind, client_id, validity, [](R &) {});
}

// The start of a watch or setup worker: connect and log in (after_login runs
// once logged in, before the report), report QEL_EV_CONNECT. False when the
// worker ends here, with *result its end and the reason set: the host's
// negative answer, else the failed login's.
bool qel_worker_login(qel_session_head *head, qel_session_rt *rt, int *result,
                      const std::function<void()> &after_login = {});

// The body of a watch family's worker: log in, then run its loop once
// ready(s) says the device is one the family serves (else the reason is set
// and the worker ends with -1).
template <typename R, typename Ready, typename Loop>
int qel_watch_worker(R *s, int32_t reason, Ready ready, Loop loop, const std::function<void()> &after_login = {})
{
    qel_clear_reason_text(&s->head);
    s->head.spare2 = 0;
    int result = 0;
    if (qel_worker_login(&s->head, s->rt, &result, after_login)) {
        if (!ready(s)) {
            qel_set_reason(&s->head, reason);
            result = -1;
        } else {
            result = loop(s);
        }
    }
    qel_worker_end(&s->head, s->rt, result);
    return 0;
}

// The start export of a watch family: refused while its worker still runs;
// before_start(*s) resets what a new run begins from.
template <typename R, typename Before>
int qel_watch_start_record(qel_session session, int32_t validity, vrk_thread_fn worker, Before before_start)
{
    R *s = qel_find_record<R>(session, validity);
    if (!s || vrk_thread_alive(s->head.worker))
        return -1;
    qel_unmute(s->rt);
    before_start(*s);
    return vrk_thread_start(s->head.worker, worker, s);
}

template <typename R>
int qel_watch_start_record(qel_session session, int32_t validity, vrk_thread_fn worker)
{
    return qel_watch_start_record<R>(session, validity, worker, [](R &) {});
}

} // namespace qelint
