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
void qel_set_reason(qel_session_head *head, int32_t code);

// Command and body of a received frame of the connection's framing.
void qel_frame_parts(const vrk_ra *ra, const uint8_t *frame, uint32_t *cmd, const uint8_t **body, uint32_t *length);
// A send; false (with the connection's reason) when it fails.
bool qel_send(qel_session_head *head, uint16_t cmd, const void *body, uint32_t length);
// A send and one reply; false (with the connection's reason) when either
// fails. The reply's body, when asked for, stays in the connection's buffer.
bool qel_exchange(qel_session_head *head, uint16_t cmd, const void *body, uint32_t length,
                  const uint8_t **replyBody = nullptr, uint32_t *replyLength = nullptr);

// A client-id session's handling of one reply (the worker's, on its thread).
int qel_nsok_handle_frame(qel_session session, uint32_t cmd, const uint8_t *body, uint32_t length);

// Stops the worker within ms; when it had to be given up on (-1), closes
// the connection and waits 1000 ms. The result of vrk_thread_stop.
int qel_stop_worker(qel_session_head *head, int ms);

// The stop of the small watch-connection families: stop the worker within
// 1000 ms; when it had to be ended, close the connection and wait 1000 ms;
// a result other than 0 is reported as the worker's end; close.
int qel_watch_stop(qel_session_head *head, qel_session_rt *rt);
// The delete of those families: stop as above, then free the record through
// free_fn now or, when its worker still runs, when the worker ends.
void qel_watch_delete(qel_session_head *head, qel_session_rt *rt, void (*free_fn)(void *record));
// The end of a delete whose worker was told to stop: closes the connection,
// then frees the record (which begins with head) through free_fn now or,
// when its worker still runs, when the worker ends, logging notEnded.
void qel_close_and_free(qel_session_head *head, void (*free_fn)(void *record), const char *notEnded);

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

// Lets the session's callbacks through again, before a new start.
void qel_unmute(qel_session_rt *rt);

// A family's record R (the head first, then its rt and validity words):
// allocated with its connection and worker, registered; nullptr when an
// allocation fails.
template <typename R>
R *qel_session_new(int kind, int client_id, int32_t validity)
{
    qel_session_rt *rt = nullptr;
    auto *s = reinterpret_cast<R *>(qel_session_alloc(sizeof(R), kind, client_id, &rt));
    if (!s)
        return nullptr;
    s->rt = rt;
    s->validity = validity;
    qel_register(&s->head, validity, s->rt);
    return s;
}

// The start of a watch or setup worker: connect and log in (after_login runs
// once logged in, before the report), report QEL_EV_CONNECT. False when the
// worker ends here, with *result its end and the reason set: the host's
// negative answer, else the failed login's.
bool qel_worker_login(qel_session_head *head, qel_session_rt *rt, int *result,
                      const std::function<void()> &after_login = {});
