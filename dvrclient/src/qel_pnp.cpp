// The LAN-discovery session: one UDP probe, then every answer that comes
// within the receive time-out of the one before is reported as a record.
// It logs in nowhere and never reports the connect or the worker's end.
#include "qel_session.h"
#include "qel_watch.h"

#include "dl_common.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

namespace qelint {

static_assert(sizeof(qel_pnp_info) == 308, "the discovery record is 308 bytes");

namespace {

constexpr uint16_t kCmdProbe = 0x0130;
constexpr uint16_t kProbePort = 8000;
constexpr int kReceiveTimeoutMs = 5000;
// At most this much of a datagram is read; the buffer holds one byte more so
// that the text always ends.
constexpr size_t kAnswerBytes = 1000;

struct pnp_record {
    qel_session_head head;
    int32_t client_id;
    int sock;
    uint8_t running;  // atomic: the host clears it while the worker reads it
    sockaddr_in target;
    qel_session_rt *rt;
};

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A decimal the way "%d" reads one (leading blanks, a sign); values beyond
// an int are held at its limits.
const char *readInt(const char *p, int32_t *out)
{
    while (isBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return nullptr;
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v <= int64_t(INT_MAX) + 1)
            v = v * 10 + (*p - '0');
    v = negative ? -v : v;
    *out = int32_t(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
    return p;
}

// The number after key anywhere in text.
void readKeyInt(const char *text, const char *key, int32_t *out)
{
    if (const char *k = strstr(text, key))
        readInt(k + strlen(key), out);
}

// The first word after key: its start and length (0 when none).
const char *readWord(const char *after, size_t *length)
{
    while (isBlank(*after))
        ++after;
    size_t n = 0;
    while (after[n] && !isBlank(after[n]))
        ++n;
    *length = n;
    return after;
}

bool readAddress(const char *text, int32_t parts[4])
{
    if (strncmp(text, "ip:", 3) != 0)
        return false;
    const char *p = text + 3;
    for (int i = 0; i < 4; ++i) {
        if (i && *p++ != '.')
            return false;
        if (!(p = readInt(p, &parts[i])))
            return false;
    }
    return true;
}

pnp_record *find(qel_session session)
{
    return reinterpret_cast<pnp_record *>(qel_find(session, kPnpTag));
}

void setRunning(pnp_record *s, uint8_t v) { __atomic_store_n(&s->running, v, __ATOMIC_SEQ_CST); }
bool running(pnp_record *s) { return __atomic_load_n(&s->running, __ATOMIC_SEQ_CST) != 0; }

int report(pnp_record *s, int event, int64_t value) { return qel_report(&s->head, s->rt, event, value); }

int worker(void *arg)
{
    auto *s = static_cast<pnp_record *>(arg);
    vrk_thread *t = s->head.worker;
    const int on = 1, size = 131072;
    const auto pause = dl_clock().realPause(kReceiveTimeoutMs);
    timeval tv{};
    tv.tv_sec = time_t(pause.count() / 1000000);
    tv.tv_usec = suseconds_t(pause.count() % 1000000);
    if (tv.tv_sec == 0 && tv.tv_usec == 0)
        tv.tv_usec = 1;  // zero would mean no limit
    if (setsockopt(s->sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        setsockopt(s->sock, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0 ||
        setsockopt(s->sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
        setRunning(s, 0);
        vrk_thread_finish(t);
        report(s, QEL_EV_PNP_ENDED, -1);
        return 0;
    }
    setRunning(s, 1);
    report(s, QEL_EV_PNP_PROBE_SENT, 0);
    uint8_t probe[8] = {0x5A, 0xA5, kCmdProbe >> 8, kCmdProbe & 0xFF, 0, 0, 0, 0};
    if (sendto(s->sock, probe, sizeof probe, MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&s->target),
               sizeof s->target) != ssize_t(sizeof probe))
        dl_log("discovery: the probe was not sent (errno %d)", errno);
    uint8_t buffer[kAnswerBytes + 1];
    while (running(s)) {
        memset(buffer, 0, sizeof buffer);
        const ssize_t n = recvfrom(s->sock, buffer, kAnswerBytes, 0, nullptr, nullptr);
        if (n < 0)
            break;  // the time-out, or the socket was shut down
        qel_pnp_info info;
        if (qel_pnp_parse_answer(buffer, size_t(n), &info))
            report(s, QEL_EV_PNP_ANSWER, int64_t(intptr_t(&info)));
    }
    setRunning(s, 0);
    vrk_thread_finish(t);
    report(s, QEL_EV_PNP_ENDED, 0);
    return 0;
}

void freeRecord(void *record)
{
    auto *s = static_cast<pnp_record *>(record);
    if (s->sock >= 0)
        close(s->sock);
    qel_session_free(&s->head, s->rt);
}

} // namespace

bool qel_pnp_parse_answer(const uint8_t *datagram, size_t length, qel_pnp_info *info)
{
    if (!datagram || !info || length < 8 || ((datagram[2] << 8) | datagram[3]) != kCmdProbe)
        return false;
    char text[kAnswerBytes + 1];
    const size_t n = length - 8 < kAnswerBytes ? length - 8 : kAnswerBytes;
    memcpy(text, datagram + 8, n);
    text[n] = 0;
    memset(info, 0, sizeof *info);
    int32_t ip[4];
    if (readAddress(text, ip))
        snprintf(info->address, sizeof info->address, "%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]);
    readKeyInt(text, "port:", &info->port);
    readKeyInt(text, "num_vin:", &info->video_inputs);
    size_t wordLength = 0;
    const char *model = strstr(text, "model:");
    const char *word = model ? readWord(model + 6, &wordLength) : nullptr;
    if (wordLength)
        dl_text_copy(info->model, sizeof info->model, word, wordLength);
    else
        memcpy(info->model, "IPC", 4);
    // The nickname may hold blanks: it runs from its first word to the end.
    if (const char *nick = strstr(text, "nickname:")) {
        word = readWord(nick + 9, &wordLength);
        if (wordLength)
            dl_text_copy(info->nickname, sizeof info->nickname, word, strlen(word));
    }
    return true;
}

int qel_pnp_set_target(qel_session session, const sockaddr_in &target)
{
    pnp_record *s = find(session);
    if (!s)
        return -1;
    s->target = target;
    return 0;
}

extern "C" {

QEL_API qel_session qel_pnp_new(int client_id)
{
    qel_session_rt *rt = nullptr;
    auto *s = reinterpret_cast<pnp_record *>(qel_session_alloc(sizeof(pnp_record), kConnDiscovery, client_id, &rt));
    if (!s)
        return nullptr;
    s->rt = rt;
    s->client_id = client_id;
    s->sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s->sock < 0) {
        qel_session_free(&s->head, rt);
        return nullptr;
    }
    s->target.sin_family = AF_INET;
    s->target.sin_port = htons(kProbePort);
    s->target.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    qel_register(&s->head, kPnpTag, s->rt);
    return reinterpret_cast<qel_session>(s);
}

QEL_API int qel_pnp_delete(qel_session session)
{
    pnp_record *s = find(session);
    if (!s)
        return 0;
    qel_unregister(&s->head);
    qel_mute(s->rt);
    setRunning(s, 0);
    // A shut-down socket ends a waiting receive at once; it is closed only
    // when the worker no longer uses it, so its number cannot be reused
    // under the worker.
    shutdown(s->sock, SHUT_RDWR);
    if (vrk_thread_stop(s->head.worker, 1000) == -1)
        dl_sleep_ms(1000);
    qel_free_when_ended(&s->head, freeRecord,
                        "discovery delete: the worker has not ended yet; it frees the session when it does");
    return 0;
}

QEL_API int qel_pnp_start(qel_session session)
{
    pnp_record *s = find(session);
    if (!s)
        return -1;
    // A discovery that reported its end is only returning: a new start right
    // after that end waits for it (not on the worker itself).
    vrk_thread *t = s->head.worker;
    const uint32_t self = uint32_t(syscall(SYS_gettid));
    for (int i = 0; i < 100 && !t->running && t->thread_id != self && vrk_thread_alive(t); ++i)
        dl_sleep_ms(10);
    if (vrk_thread_alive(t))
        return -1;
    qel_unmute(s->rt);
    return vrk_thread_start(s->head.worker, worker, s) == 0 ? 0 : -1;
}

QEL_API void qel_pnp_stop(qel_session session)
{
    if (pnp_record *s = find(session))
        setRunning(s, 0);
}

} // extern "C"

} // namespace qelint
