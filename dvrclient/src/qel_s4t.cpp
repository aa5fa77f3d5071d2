// The motion session: a logged-in connection to a 0x5AA5 DVR that sends it
// two-value motion settings on request and keeps the connection alive about
// every 20 s.
#include "qel_session.h"
#include "qel_watch.h"

#include "dl_common.h"

#include <arpa/inet.h>

#include <cstring>

namespace qelint {

namespace {

// Neither value is a reply code of its own: kCmdMotion goes out with the setting and also marks
// the DVR's answer, so handleFrame tells an answer by this command and its length.
enum : uint16_t { kCmdMotion = 0xFF20, kCmdKeepAlive = 0x0102 };
enum : int32_t { kOpSetMotion = 1 };
constexpr int kKeepAliveSeconds = 20;

struct s4t_record {
    qel_session_head head;
    qel_session_rt *rt;
    int32_t validity;
};

int report(s4t_record *s, int event, int64_t value) { return qel_report(&s->head, s->rt, event, value); }

// Packs the answer's two big-endian words into one event value, the first in the upper half: words
// 1 and 2 give 0x00010002. The upper 16 bits of the first word are shifted out, while the second
// is ORed in whole, so a value above 0xFFFF there would mix into the first.
void handleFrame(s4t_record *s, uint32_t cmd, const uint8_t *body, uint32_t length)
{
    // A reply too short for both words is not an answer.
    if (cmd == kCmdMotion && length >= 8)
        report(s, QEL_EV_S4T_ANSWER, int32_t((dl_be32(body) << 16) | dl_be32(body + 4)));
}

int handleReply(s4t_record *s)
{
    return qel_watch_reply(s, handleFrame);
}

int runLoop(s4t_record *s)
{
    vrk_thread *t = s->head.worker;
    vrk_ra *ra = s->head.connection;
    report(s, QEL_EV_LOOP_START, 0);
    int64_t t0 = dl_time_s();
    int result = 0;
    while (!t->stop) {
        vrk_msg m;
        if (vrk_thread_get(t, &m, 0) == 0 && m.op == kOpSetMotion) {
            // Both values go out in network byte order, 8 bytes in all.
            const uint32_t body[2] = {htonl(uint32_t(m.args[0])), htonl(uint32_t(m.args[1]))};
            if (vrk_ra_send_cmd(ra, kCmdMotion, body, sizeof body) < 0) {
                qel_set_reason(&s->head, kReasonDisconnected);
                result = -1;
                break;
            }
            if (handleReply(s) != 0) {
                result = -1;
                break;
            }
        }
        const int64_t now = dl_time_s();
        // Time is cut into fixed 20 s windows, so the first keep-alive can come early: a loop
        // begun at second 39 sends one at 40, then at 60. Until the window changes, each pass
        // waits here and then looks for a request.
        if (now / kKeepAliveSeconds == t0 / kKeepAliveSeconds) {
            vrk_thread_wait(t, 100);
            continue;
        }
        // The window moves on before the send, so a keep-alive that fails is not repeated until
        // the next window.
        t0 = now;
        // The keep-alive's outcome shows in the next motion setting.
        if (ra->big_endian && vrk_ra_send_cmd(ra, kCmdKeepAlive, nullptr, 0) >= 0)
            handleReply(s);
    }
    report(s, QEL_EV_LOOP_END, result);
    return result;
}

int worker(void *arg)
{
    const auto served = [](s4t_record *r) { return r->head.connection->protocol_mode == 4; };
    return qel_watch_worker(static_cast<s4t_record *>(arg), kReasonNotSupported, served, runLoop);
}

s4t_record *find(qel_session session) { return qel_find_record<s4t_record>(session, kS4tValidity); }

} // namespace

int qel_s4t_handle_frame(qel_session session, uint32_t cmd, const uint8_t *body, uint32_t length)
{
    return qel_watch_frame<s4t_record>(session, kS4tValidity, handleFrame, cmd, body, length);
}

extern "C" {

QEL_API qel_session qel_s4t_new(int client_id)
{
    return reinterpret_cast<qel_session>(qel_session_new<s4t_record>(kConnWatch, client_id, kS4tValidity));
}

QEL_API int qel_s4t_delete(qel_session session)
{
    return qel_watch_delete_record<s4t_record>(session, kS4tValidity);
}

QEL_API int qel_s4t_start(qel_session session)
{
    return qel_watch_start_record<s4t_record>(session, kS4tValidity, worker);
}

QEL_API int qel_s4t_stop(qel_session session)
{
    return qel_watch_stop_record<s4t_record>(session, kS4tValidity);
}

// Posts to the worker, which sends the setting; the DVR's answer arrives later as
// QEL_EV_S4T_ANSWER.
QEL_API int qel_s4t_set_motion(qel_session session, int a, int b)
{
    return qel_watch_post(find(session), kOpSetMotion, {a, b});
}

} // extern "C"

} // namespace qelint
