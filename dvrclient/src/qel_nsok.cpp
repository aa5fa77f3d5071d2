// The client-id session: on a DVR of protocol mode 3 it reads the MAC
// address once, polls the DVR's mode every 2 s, sets the mode and asks the
// DVR about a client id. Commands in the 0x55AA framing.
#include "qel_session.h"

#include "dl_common.h"

#include <cstring>

namespace qelint {

namespace {

enum : uint16_t {
    kCmdMacAddr = 0x0008,
    kCmdSetMode = 0xE120,
    kCmdModePoll = 0xE121,
    kCmdClientId = 0xE122,
};
enum : int32_t { kOpSetMode = 1, kOpClientId = 3 };

// The worker and the host's threads share this record. The mode is exchanged and loaded
// atomically, and client_id_text is written and read under the worker's lock.
struct nsok_record {
    qel_session_head head;
    int32_t mode;
    int32_t first_report;
    char client_id_text[256];
    char mac[256];
    qel_session_rt *rt;
    int32_t validity;
};

int report(nsok_record *s, int event, int64_t value) { return qel_report(&s->head, s->rt, event, value); }

// A failed send leaves reason 58 in the session.
bool send(nsok_record *s, uint16_t cmd, const void *body, uint32_t length)
{
    if (vrk_ra_send_cmd(s->head.connection, cmd, body, length) >= 0)
        return true;
    qel_set_reason(&s->head, kReasonDisconnected);
    return false;
}

// Turns each answer into one event for the host. An answer too short for its value reports -1 for
// a set or a client id, while a short poll answer is ignored and leaves the mode as it was.
void handleFrame(nsok_record *s, uint32_t cmd, const uint8_t *body, uint32_t length)
{
    switch (cmd) {
    case kCmdMacAddr:
        memset(s->mac, 0, sizeof s->mac);
        dl_text_copy(s->mac, sizeof s->mac, body, length);
        report(s, QEL_EV_NSOK_MACADDR, int64_t(intptr_t(s->mac)));
        break;
    case kCmdSetMode:
        // The value reported is the second word of the answer. The stored mode is not touched
        // here; it follows at the next poll.
        report(s, QEL_EV_NSOK_SET_MODE, length >= 8 ? int64_t(int32_t(dl_le32(body + 4))) : -1);
        break;
    case kCmdModePoll:
        if (length >= 4) {
            const int32_t mode = int32_t(dl_le32(body));
            // Storing the new mode and fetching the old one is a single step, so qel_nsok_get_mode
            // on another thread sees one or the other.
            const int32_t old = __atomic_exchange_n(&s->mode, mode, __ATOMIC_RELAXED);
            if (mode != old || s->first_report)
                report(s, QEL_EV_NSOK_MODE, mode);
            s->first_report = 0;
        }
        break;
    case kCmdClientId:
        report(s, QEL_EV_NSOK_CLIENT_ID, length >= 4 ? int64_t(int32_t(dl_le32(body))) : -1);
        break;
    default:
        break;
    }
}

int handleReply(nsok_record *s)
{
    return qel_watch_reply(s, handleFrame);
}

bool poll(nsok_record *s) { return send(s, kCmdModePoll, nullptr, 0); }

// Each pass takes at most one posted request and then polls if a new 2 s slot has begun. A request
// that cannot be sent or gets no good reply ends the loop with -1.
int runLoop(nsok_record *s)
{
    vrk_thread *t = s->head.worker;
    report(s, QEL_EV_LOOP_START, 0);
    int64_t t0 = dl_time_s();
    if (poll(s))
        handleReply(s);
    // Raised after the opening poll, so the next poll answer is reported even if the mode is
    // unchanged; handleFrame then clears it.
    s->first_report = 1;
    int result = 0;
    while (!t->stop) {
        vrk_msg m;
        if (vrk_thread_get(t, &m, 0) == 0) {
            bool ok = false;
            if (m.op == kOpSetMode) {
                const int32_t body[2] = {m.args[0], m.args[1]};
                ok = send(s, kCmdSetMode, body, sizeof body) && handleReply(s) == 0;
            } else if (m.op == kOpClientId) {
                char body[16] = {};
                vrk_thread_lock(t);
                // At most 15 characters are taken, so the last byte stays 0. The text is copied
                // out under the lock, which is released before the send and the wait for a reply.
                memcpy(body, s->client_id_text, strnlen(s->client_id_text, 15));  // NUL-padded to 16
                vrk_thread_unlock(t);
                ok = send(s, kCmdClientId, body, sizeof body) && handleReply(s) == 0;
            } else {
                // An unknown request is dropped without ending the loop.
                ok = true;
            }
            if (!ok) {
                result = -1;
                break;
            }
        }
        const int64_t now = dl_time_s();
        // Seconds are compared by slot, not by distance: from 11 to 12 the slot goes from 5 to 6
        // and a poll is due after one second, while from 12 it is due at 14. Until then the thread
        // waits up to 100 ms a turn, so requests are picked up soon.
        if (now / 2 == t0 / 2) {
            vrk_thread_wait(t, 100);
            continue;
        }
        // A lost connection shows in the poll's reply.
        if (poll(s) && handleReply(s) != 0) {
            result = -1;
            break;
        }
        t0 = now;
    }
    report(s, QEL_EV_LOOP_END, result);
    return result;
}

int worker(void *arg)
{
    auto *s = static_cast<nsok_record *>(arg);
    const auto askMac = [s] {
        if (send(s, kCmdMacAddr, nullptr, 0))
            handleReply(s);
    };
    const auto served = [](nsok_record *r) { return r->head.connection->protocol_mode == 3; };
    return qel_watch_worker(s, kReasonNotSupported, served, runLoop, askMac);
}

nsok_record *find(qel_session session) { return qel_find_record<nsok_record>(session, kNsokValidity); }

} // namespace

int qel_nsok_handle_frame(qel_session session, uint32_t cmd, const uint8_t *body, uint32_t length)
{
    return qel_watch_frame<nsok_record>(session, kNsokValidity, handleFrame, cmd, body, length);
}

extern "C" {

QEL_API qel_session qel_nsok_new(int client_id)
{
    // Until the DVR has answered a poll, qel_nsok_get_mode gives this 3. A DVR that answers 3
    // shows no change, which is why first_report is needed.
    auto *s = qel_session_new<nsok_record>(kConnWatch, client_id, kNsokValidity, [](nsok_record &r) { r.mode = 3; });
    return reinterpret_cast<qel_session>(s);
}

QEL_API int qel_nsok_delete(qel_session session)
{
    return qel_watch_delete_record<nsok_record>(session, kNsokValidity);
}

QEL_API int qel_nsok_start(qel_session session)
{
    return qel_watch_start_record<nsok_record>(session, kNsokValidity, worker,
                                               [](nsok_record &r) { r.first_report = 0; });
}

QEL_API int qel_nsok_stop(qel_session session)
{
    return qel_watch_stop_record<nsok_record>(session, kNsokValidity);
}

// The value is read here and travels in the message, so the caller's variable need not outlive the
// call. The result of the set arrives as an event.
QEL_API int qel_nsok_set_mode(qel_session session, int mode, const int *value)
{
    nsok_record *s = find(session);
    if (!value)
        return -1;
    return qel_watch_post(s, kOpSetMode, {mode, *value});
}

QEL_API int qel_nsok_get_mode(qel_session session, int *out)
{
    nsok_record *s = find(session);
    return qel_answer(s != nullptr, out, [s] { return __atomic_load_n(&s->mode, __ATOMIC_RELAXED); });
}

QEL_API int qel_nsok_check_client_id(qel_session session, const char *text)
{
    nsok_record *s = find(session);
    if (!s || !text || !s->head.worker->running)
        return -1;
    // The message has no room for the text, so it goes through the record and must be stored
    // before the request is posted. The worker sends only its first 15 characters.
    vrk_thread_lock(s->head.worker);
    dl_text_copy(s->client_id_text, sizeof s->client_id_text, text, 255);
    vrk_thread_unlock(s->head.worker);
    return vrk_thread_post_op(s->head.worker, kOpClientId);
}

// The whole array is copied whatever the length of the address, so the buffer must hold 256 bytes.
// A null buffer is accepted and only tests the session.
QEL_API int qel_nsok_get_macaddr(qel_session session, char *buffer)
{
    nsok_record *s = find(session);
    if (!s)
        return -1;
    if (buffer)
        memcpy(buffer, s->mac, sizeof s->mac);
    return 0;
}

} // extern "C"

} // namespace qelint
