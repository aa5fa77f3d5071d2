// The I/O box session: reads the box's digital inputs and relays with their
// names, polls the "as" value and both masks once a second, reports changes
// and switches relays. Commands in the 0x55AA framing.
#include "qel_session.h"
#include "qel_watch.h"

#include "dl_common.h"

#include <cstring>

namespace qelint {

namespace {

enum : uint16_t {
    kCmdSetAs = 0xE100,
    kCmdAsPoll = 0xE101,
    kCmdInputPoll = 0xE102,
    kCmdInputInfo = 0xE103,
    kCmdSwitchRelay = 0xE105,
    kCmdRelayPoll = 0xE106,
    kCmdRelayInfo = 0xE107,
};
// The API calls post these operations and runLoop, on the worker, turns them into commands.
enum : int32_t { kOpSetAs = 1, kOpSwitchRelay = 2 };
constexpr int kMaxPorts = 32;
// One less than the name arrays hold, which leaves room for the closing NUL.
constexpr size_t kNameKept = 255;

// Counts, masks, states and the as value are read by the host while the
// worker writes them: they go through relaxed atomics. Kinds, values and
// names are written once, before the loop starts.
struct ubox_record {
    qel_session_head head;
    int32_t as_value;
    int32_t input_count;
    int8_t input_kind[kMaxPorts];
    uint32_t input_mask;
    int8_t input_state[kMaxPorts];
    int32_t input_value[kMaxPorts];
    char input_name[kMaxPorts][256];
    int32_t relay_count;
    uint32_t relay_mask;
    int8_t relay_state[kMaxPorts];
    char relay_name[kMaxPorts][256];
    // Nonzero makes the next poll round report its values even when unchanged. runLoop sets it
    // after its first poll, and the relay poll's reply, the last of a round, clears it.
    int32_t first_report;
    qel_session_rt *rt;
    int32_t validity;
};

// Relaxed access prevents torn values but orders nothing between fields: a host thread may see a
// new port state beside the old mask.
template <typename T> T load(const T &v) { return __atomic_load_n(&v, __ATOMIC_RELAXED); }
template <typename T> void store(T &v, T value) { __atomic_store_n(&v, value, __ATOMIC_RELAXED); }

int report(ubox_record *s, int event, int64_t value) { return qel_report(&s->head, s->rt, event, value); }

// A name that ends within the n bytes at p: its length, else -1.
int nameLength(const uint8_t *p, int64_t n)
{
    if (n <= 0)
        return -1;
    const void *end = memchr(p, 0, size_t(n));
    return end ? int(static_cast<const uint8_t *>(end) - p) : -1;
}

// Longer names are cut without notice: of a 300-byte name the first 255 bytes stay. The caller's
// length must lie within the reply, as readPorts has checked.
void keepName(char *out, const uint8_t *name, int length)
{
    const size_t n = size_t(length) < kNameKept ? size_t(length) : kNameKept;
    memcpy(out, name, n);
    out[n] = 0;
}

// A port list: its count, then per port headBytes bytes and a name that
// must end within the reply; each(i, port, nameLength) keeps one port. The
// count, else -1.
template <typename Each>
int readPorts(const uint8_t *body, uint32_t length, int headBytes, Each each)
{
    // A count of 0 is a valid empty list, and bytes after the last port are ignored. For headBytes
    // 2 and the six bytes 1, kind, value, 'A', 'B', 0, r starts at 5, the name length is 2, and
    // the step of 2 + 2 + 1 leaves r at 0.
    if (length == 0 || body[0] > kMaxPorts)
        return -1;
    const int count = body[0];
    const uint8_t *p = body + 1;
    int64_t r = int64_t(length) - 1;
    for (int i = 0; i < count; ++i) {
        // The check on r comes first so that p + headBytes is not searched beyond the reply; with
        // no byte left for the name, nameLength gives -1.
        const int n = r >= headBytes ? nameLength(p + headBytes, r - headBytes) : -1;
        if (n < 0)
            return -1;
        each(i, p, n);
        p += headBytes + n + 1;
        r -= headBytes + n + 1;
    }
    return count;
}

int readInputs(ubox_record *s, const uint8_t *body, uint32_t length)
{
    // kind, value, then the name
    const int count = readPorts(body, length, 2, [s](int i, const uint8_t *p, int n) {
        s->input_kind[i] = int8_t(p[0]);
        s->input_value[i] = p[1];
        keepName(s->input_name[i], p + 2, n);
    });
    if (count < 0)
        return -1;
    // Stored after the whole list has parsed, so a broken reply leaves the previous count
    // standing, although ports before the break may already be overwritten.
    store(s->input_count, count);
    return 0;
}

int readRelays(ubox_record *s, const uint8_t *body, uint32_t length)
{
    const int count =
        readPorts(body, length, 0, [s](int i, const uint8_t *p, int n) { keepName(s->relay_name[i], p, n); });
    if (count < 0)
        return -1;
    store(s->relay_count, count);
    return 0;
}

// A polled input or relay mask: the ports' states and the event when it
// changed, or on the first report of a run.
void takeMask(ubox_record *s, uint32_t mask, bool first, const int32_t &count, uint32_t &kept,
              int8_t (&state)[kMaxPorts], int event)
{
    // The kept mask decides whether there is anything to do. With three ports, a mask of 5 gives
    // the states 1, 0, 1; bits above the count reach no state but still count as a change and go
    // out in the event.
    if (mask == load(kept) && !first)
        return;
    // readPorts refuses more than 32 ports, which keeps the shift below the width of the mask.
    const int n = load(count);
    for (int i = 0; i < n; ++i)
        store(state[i], int8_t((mask >> i) & 1));
    store(kept, mask);
    report(s, event, int32_t(mask));
}

void handleFrame(ubox_record *s, uint32_t cmd, const uint8_t *body, uint32_t length)
{
    // Replies too short for their words are not answers.
    const bool first = s->first_report != 0;
    switch (cmd) {
    case kCmdSetAs:
        // Two words: the value now in force, reported if it differs, then a word passed on
        // unchanged with QEL_EV_UBOX_SET_AS. The second event is sent even when the value stayed
        // the same.
        if (length >= 8) {
            const int32_t as = int32_t(dl_le32(body));
            if (as != load(s->as_value)) {
                store(s->as_value, as);
                report(s, QEL_EV_UBOX_AS, as);
            }
            report(s, QEL_EV_UBOX_SET_AS, int32_t(dl_le32(body + 4)));
        }
        break;
    case kCmdAsPoll:
        if (length >= 4) {
            const int32_t as = int32_t(dl_le32(body));
            if (as != load(s->as_value) || first) {
                store(s->as_value, as);
                report(s, QEL_EV_UBOX_AS, as);
            }
        }
        break;
    case kCmdInputPoll:
        if (length >= 4)
            takeMask(s, dl_le32(body), first, s->input_count, s->input_mask, s->input_state, QEL_EV_UBOX_INPUTS);
        break;
    case kCmdRelayPoll:
        if (length >= 4)
            takeMask(s, dl_le32(body), first, s->relay_count, s->relay_mask, s->relay_state, QEL_EV_UBOX_RELAYS);
        // Cleared here because poll asks for the relays last; clearing it earlier in the round
        // would suppress the forced report of the relays.
        s->first_report = 0;
        break;
    // The answer to kCmdSwitchRelay ends here too, so a switched relay shows its new state with
    // the next relay poll.
    default:
        break;
    }
}

// The box's commands are built in the 0x55AA framing whatever the login
// spoke; a failed send leaves reason 58.
bool send(ubox_record *s, uint16_t cmd, const void *body, uint32_t length)
{
    // Eight bytes fit the largest body sent, the index and state words of kCmdSwitchRelay; a
    // command with a longer body needs a larger buffer.
    uint8_t frame[kFrameHeader + 8];
    const vrk_hdr h{kMagicLe, cmd, length};
    memcpy(frame, &h, sizeof h);
    if (length)
        memcpy(frame + kFrameHeader, body, length);
    if (vrk_ra_send(s->head.connection, frame) >= 0)
        return true;
    qel_set_reason(&s->head, kReasonDisconnected);
    return false;
}

const uint8_t *receive(ubox_record *s, uint32_t *cmd, const uint8_t **body, uint32_t *length)
{
    return qel_recv_frame(&s->head, cmd, body, length);
}

int handleReply(ubox_record *s)
{
    return qel_watch_reply(s, handleFrame);
}

// Each request waits for its answer before the next is sent, and the first failure ends the chain.
// The counts read here set how many states takeMask fills, so this has to come before polling.
bool readDescription(ubox_record *s)
{
    uint32_t cmd, length;
    const uint8_t *body;
    return send(s, kCmdInputInfo, nullptr, 0) && receive(s, &cmd, &body, &length) &&
           readInputs(s, body, length) == 0 && send(s, kCmdRelayInfo, nullptr, 0) &&
           receive(s, &cmd, &body, &length) && readRelays(s, body, length) == 0;
}

// One command is outstanding at a time, and the first failed send or reply ends the round. The
// relay poll must stay last, since its reply clears first_report.
bool poll(ubox_record *s)
{
    for (const uint16_t cmd : {kCmdAsPoll, kCmdInputPoll, kCmdRelayPoll})
        if (!send(s, cmd, nullptr, 0) || handleReply(s) != 0)
            return false;
    return true;
}

// Each pass serves at most one posted operation and then polls if the clock's second has changed.
// Started at second 10, passes that still read 10 just wait, and the first that reads 11 polls. A
// requested stop ends the loop with 0, a failed exchange with -1; either way the end is reported.
int runLoop(ubox_record *s)
{
    vrk_thread *t = s->head.worker;
    report(s, QEL_EV_LOOP_START, 0);
    int64_t t0 = dl_time_s();
    int result = poll(s) ? 0 : -1;
    // Set after the opening poll, which thus reports just what differs from the kept values; the
    // next round then reports them whether changed or not.
    s->first_report = 1;
    while (result == 0 && !t->stop) {
        vrk_msg m;
        if (vrk_thread_get(t, &m, 0) == 0) {
            bool ok = true;
            if (m.op == kOpSetAs) {
                // The reply is awaited before anything else is sent, so a posted operation and a
                // poll do not overlap on the connection.
                const uint32_t body = uint32_t(m.args[0]);
                ok = send(s, kCmdSetAs, &body, sizeof body) && handleReply(s) == 0;
            } else if (m.op == kOpSwitchRelay) {
                const uint32_t body[2] = {uint32_t(m.args[0]), uint32_t(m.args[1])};
                ok = send(s, kCmdSwitchRelay, body, sizeof body) && handleReply(s) == 0;
            }
            if (!ok) {
                result = -1;
                break;
            }
        }
        const int64_t now = dl_time_s();
        if (now == t0)
            vrk_thread_wait(t, 100);
        else if (!poll(s))
            result = -1;
        t0 = now;
    }
    report(s, QEL_EV_LOOP_END, result);
    return result;
}

int worker(void *arg)
{
    return qel_watch_worker(static_cast<ubox_record *>(arg), kReasonUboxInfo, readDescription, runLoop);
}

ubox_record *find(qel_session session) { return qel_find_record<ubox_record>(session, kUboxValidity); }

void copyName(char *name, int length, const char *text)
{
    if (!name || length <= 0)
        return;
    // strncpy leaves no NUL when the text fills the buffer, so the last byte is set by hand: with
    // length 4, "Door" becomes "Doo".
    strncpy(name, text, size_t(length));
    name[length - 1] = 0;
}

} // namespace

int qel_ubox_read_inputs(qel_session session, const uint8_t *body, uint32_t length)
{
    ubox_record *s = find(session);
    return s ? readInputs(s, body, length) : -1;
}

int qel_ubox_read_relays(qel_session session, const uint8_t *body, uint32_t length)
{
    ubox_record *s = find(session);
    return s ? readRelays(s, body, length) : -1;
}

int qel_ubox_handle_frame(qel_session session, uint32_t cmd, const uint8_t *body, uint32_t length)
{
    return qel_watch_frame<ubox_record>(session, kUboxValidity, handleFrame, cmd, body, length);
}

extern "C" {

QEL_API qel_session qel_ubox_new(int client_id)
{
    return reinterpret_cast<qel_session>(qel_session_new<ubox_record>(kConnWatch, client_id, kUboxValidity));
}

QEL_API int qel_ubox_delete(qel_session session)
{
    return qel_watch_delete_record<ubox_record>(session, kUboxValidity);
}

QEL_API int qel_ubox_start(qel_session session)
{
    // The reset lets the opening poll of a new run compare with the kept values instead of
    // reporting regardless.
    return qel_watch_start_record<ubox_record>(session, kUboxValidity, worker,
                                               [](ubox_record &r) { r.first_report = 0; });
}

QEL_API int qel_ubox_stop(qel_session session)
{
    return qel_watch_stop_record<ubox_record>(session, kUboxValidity);
}

QEL_API int qel_ubox_set_as(qel_session session, int value)
{
    // This queues the request; the box's answer arrives later as QEL_EV_UBOX_SET_AS.
    return qel_watch_post(find(session), kOpSetAs, {value});
}

QEL_API int qel_ubox_set_relay(qel_session session, int index, int on)
{
    ubox_record *s = find(session);
    // The index is checked against the relays the box described, before it is posted; the state
    // word goes to the box as given.
    if (s && (index < 0 || index >= load(s->relay_count)))
        return -1;
    return qel_watch_post(s, kOpSwitchRelay, {index, on});
}

QEL_API int qel_ubox_get_info(qel_session session, int *input_count, int *relay_count)
{
    ubox_record *s = find(session);
    if (!s)
        return -1;
    if (input_count)
        *input_count = load(s->input_count);
    if (relay_count)
        *relay_count = load(s->relay_count);
    return 0;
}

QEL_API int qel_ubox_get_as(qel_session session, int *value)
{
    ubox_record *s = find(session);
    return qel_answer(s != nullptr, value, [s] { return load(s->as_value); });
}

QEL_API int qel_ubox_get_relay(qel_session session, int index, int *state, char *name, int length)
{
    ubox_record *s = find(session);
    if (!s || index < 0 || index >= load(s->relay_count))
        return -1;
    // The state is the one from the last relay poll, so a switch just posted may not show yet.
    if (state)
        *state = load(s->relay_state[index]);
    copyName(name, length, s->relay_name[index]);
    return 0;
}

QEL_API int qel_ubox_get_di(qel_session session, int index, int *kind, int *state, int *value, char *name,
                            int length)
{
    ubox_record *s = find(session);
    if (!s || index < 0 || index >= load(s->input_count))
        return -1;
    // Kind and value date from the description, while the state follows the input polls.
    if (kind)
        *kind = s->input_kind[index];
    if (state)
        *state = load(s->input_state[index]);
    if (value)
        *value = s->input_value[index];
    copyName(name, length, s->input_name[index]);
    return 0;
}

} // extern "C"

} // namespace qelint
