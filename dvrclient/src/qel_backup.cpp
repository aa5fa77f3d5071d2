// The backup session: the exports, the worker that holds the DVR's backup
// session open (either command set), its day list and the estimation of a
// range. Downloads and the frame-file copy live beside it.
#include "qel_backup.h"

#include "dl_common.h"
#include "vrk_ra_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qelint {

int64_t g_backup_part_limit = 4000000000LL;

void backup_set_part_limit(int64_t bytes) { g_backup_part_limit = bytes > 0 ? bytes : 4000000000LL; }

namespace {

enum : uint16_t {
    kBeOpen = 0x0500,
    kBeClose = 0x0501,
    kBePage = 0x0503,
    kBeSelect = 0x0504,
    kBeEstResult = 0x0508,
    kBeEstStart = 0x0509,
    kBeEstEnd = 0x050A,
    kBeEstPoll = 0x050B,
    kBeKeepAlive = 0x0102,
    kLeOpen = 0x1130,
    kLePage = 0x1133,
    kLeSelect = 0x1134,
    kLeEstResult = 0x1138,
    kLeEstStart = 0x1139,
    kLeEstEnd = 0x113A,
    kLeEstPoll = 0x113B,
    kLeKeepAlive = 0x0001,
};
constexpr uint32_t kBackupRight = 4;
// Frames of another command skipped while a reply is awaited.
constexpr int kSkipLimit = 8;

backup_record *find(qel_session session) { return qel_find_record<backup_record>(session, kBackupValidity); }

bool running(const backup_record *s) { return s->head.worker->running != 0; }

struct Locked {
    explicit Locked(backup_record *s) : t(s->head.worker) { vrk_thread_lock(t); }
    ~Locked() { vrk_thread_unlock(t); }
    vrk_thread *t;
};

uint32_t word(const uint8_t *body, uint32_t length, uint32_t offset, bool be)
{
    return vrk_ra_body_u32(body, length, offset, be);
}

void freeDates(backup_record *s)
{
    Locked l(s);
    free(s->dates);
    s->dates = nullptr;
    s->date_count = 0;
}

// The bad page of a day list: reason 37 on 0x5AA5 DVRs, 47 with detail -101
// on 0x55AA DVRs.
int badDayList(backup_record *s, bool be)
{
    if (be) {
        qel_set_reason(&s->head, kReasonBackupBadPage);
    } else {
        qel_set_reason_detail(&s->head, kReasonBackupSession, -101);
    }
    return -101;
}

int openSession(backup_record *s, bool be)
{
    std::vector<uint8_t> body;
    if (be)
        dl_put_u32(body, s->kind == kBackupKindAvi ? 1 : 0, true);
    const uint8_t *reply;
    uint32_t length;
    if (!backup_exchange(s, be ? kBeOpen : kLeOpen, body.data(), uint32_t(body.size()), &reply, &length))
        return -1;
    // A short answer is an empty one: no result, no days.
    const int32_t result = length >= 8 ? int32_t(word(reply, length, 0, be)) : 0;
    const int32_t count = length >= 8 ? int32_t(word(reply, length, 4, be)) : 0;
    if (result != 0) {
        qel_set_reason_detail(&s->head, kReasonBackupSession, result);
        return result;
    }
    if (count <= 0) {
        qel_set_reason_detail(&s->head, kReasonBackupSession, -102);
        return -102;
    }
    if (count > kBackupMaxDays)
        return badDayList(s, be);
    auto *days = static_cast<backup_day *>(calloc(size_t(count), sizeof(backup_day)));
    if (!days)
        return badDayList(s, be);
    const int pages = (count + kBackupPage - 1) / kBackupPage;
    for (int p = 0; p < pages; ++p) {
        std::vector<uint8_t> ask;
        dl_put_u32(ask, uint32_t(p * kBackupPage), be);
        dl_put_u32(ask, kBackupPage, be);
        if (!backup_send(s, be ? kBePage : kLePage, ask.data(), uint32_t(ask.size()))) {
            free(days);
            return -1;
        }
    }
    for (int p = 0; p < pages; ++p) {
        if (!backup_recv_cmd(s, be ? kBePage : kLePage, &reply, &length)) {
            free(days);
            return -1;
        }
        const int32_t first = int32_t(word(reply, length, 0, be));
        const int32_t n = int32_t(word(reply, length, 4, be));
        if (length < 8 || first < 0 || n < 0 || int64_t(first) + n > count ||
            uint64_t(length) < 8 + uint64_t(n) * 20) {
            free(days);
            return badDayList(s, be);
        }
        for (int32_t i = 0; i < n; ++i) {
            backup_day &d = days[first + i];
            const uint32_t at = 8 + uint32_t(i) * 20;
            d.year = int32_t(word(reply, length, at, be));
            d.month = int32_t(word(reply, length, at + 4, be));
            d.day = int32_t(word(reply, length, at + 8, be));
            d.unused = int32_t(word(reply, length, at + 12, be));
            d.id = int32_t(word(reply, length, at + 16, be));
        }
    }
    {
        Locked l(s);
        free(s->dates);
        s->dates = days;
        s->date_count = count;
    }
    backup_report(s, QEL_EV_BACKUP_DAYS, count);
    return 0;
}

int estimate(backup_record *s, bool be)
{
    int32_t range[4];
    uint32_t mask;
    int32_t second;
    {
        Locked l(s);
        memcpy(range, s->range, sizeof range);
        mask = s->cam_mask;
        second = s->cam_word;
    }
    if (backup_check_range(s, range, mask) != 0) {
        backup_report(s, QEL_EV_BACKUP_ESTI_REFUSED, -1);
        return 1;
    }
    {
        Locked l(s);
        s->result_from_id = -1;
        s->result_to_id = -1;
        s->result_from_time = 0;
        s->result_to_time = 0;
        s->result_size = 0;
    }
    const uint8_t *reply;
    uint32_t length;
    if (!backup_select(s, be, mask, range, second, &reply, &length))
        return -1;
    const int32_t selected = int32_t(word(reply, length, 0, be));
    if (selected < 0) {
        qel_set_reason(&s->head, kReasonBackupRefused);
        return selected;
    }
    bool failed = false;
    if (!backup_exchange(s, be ? kBeEstStart : kLeEstStart, nullptr, 0, &reply, &length))
        return -1;
    if (length != 4) {
        qel_set_reason(&s->head, kReasonBackupNoEstimate);
        failed = true;
    } else if (int32_t(word(reply, length, 0, be)) < 0) {
        qel_set_reason(&s->head, kReasonBackupEstimateStart);
        return int32_t(word(reply, length, 0, be));
    }
    bool stopped = false;
    if (!failed) {
        vrk_thread *t = s->head.worker;
        // A DVR that reports progress forever is stopped by the user.
        while (backup_busy(s)) {
            if (t->stop) {
                stopped = true;
                break;
            }
            vrk_msg m;
            if (vrk_thread_get(t, &m, 0) == 0 && m.op == kBackupOpStop) {
                backup_set_busy(s, 0);
                stopped = true;
                break;
            }
            if (!backup_exchange(s, be ? kBeEstPoll : kLeEstPoll, nullptr, 0, &reply, &length))
                return -1;
            if (length < (be ? 8u : 12u)) {
                qel_set_reason(&s->head, kReasonBackupNoEstimate);
                failed = true;
                break;
            }
            if (word(reply, length, 0, be) == 0)
                break;
            int64_t progress;
            if (be) {
                progress = word(reply, length, 4, true);
            } else {
                uint64_t bytes;
                memcpy(&bytes, reply + 4, 8);
                progress = int64_t(bytes / 1000000);
            }
            backup_report(s, QEL_EV_BACKUP_ESTI_PROGRESS, progress);
            vrk_thread_wait(t, 500);
        }
        if (!backup_exchange(s, be ? kBeEstEnd : kLeEstEnd, nullptr, 0, &reply, &length))
            return -1;
        if (!backup_exchange(s, be ? kBeEstResult : kLeEstResult, nullptr, 0, &reply, &length))
            return -1;
        if (be && length == 20) {
            Locked l(s);
            s->result_from_id = int32_t(word(reply, length, 0, true));
            s->result_from_time = double(word(reply, length, 4, true));
            s->result_to_id = int32_t(word(reply, length, 8, true));
            s->result_to_time = double(word(reply, length, 12, true));
            s->result_size = int64_t(word(reply, length, 16, true)) * 1000000;
        } else if (!be && length == 32) {
            Locked l(s);
            memcpy(&s->result_from_id, reply, 4);
            memcpy(&s->result_from_time, reply + 4, 8);
            memcpy(&s->result_to_id, reply + 12, 4);
            memcpy(&s->result_to_time, reply + 16, 8);
            memcpy(&s->result_size, reply + 24, 8);
        } else {
            qel_set_reason(&s->head, kReasonBackupNoEstimate);
            failed = true;
        }
    }
    if (stopped)
        qel_set_reason(&s->head, kReasonBackupByUser);
    backup_report(s, QEL_EV_BACKUP_ESTI_END, failed || stopped ? -1 : 0);
    return 0;
}

int runLoop(backup_record *s, bool be)
{
    const int opened = be ? qel_backup_open_be(s) : qel_backup_open_le(s);
    if (opened != 0)
        return opened;
    vrk_thread *t = s->head.worker;
    int64_t period = dl_clock().ticksMs() / 30000;
    while (!t->stop) {
        vrk_thread_wait(t, 1000);
        vrk_msg m;
        if (!t->stop && vrk_thread_get(t, &m, 0) == 0) {
            int r = 0;
            if (m.op == kBackupOpDownload) {
                backup_set_busy(s, 1);
                if (s->kind == kBackupKindCopy && be)
                    r = qel_backup_copy(s);
                else
                    r = be ? qel_backup_download_be(s) : qel_backup_download_le(s);
                backup_set_busy(s, 0);
            } else if (m.op == kBackupOpEstimate && !(be && s->kind == kBackupKindCopy)) {
                backup_set_busy(s, 1);
                r = be ? qel_backup_estimate_be(s) : qel_backup_estimate_le(s);
                backup_set_busy(s, 0);
            }
            if (r < 0)
                break;
        }
        const int64_t now = dl_clock().ticksMs() / 30000;
        if (now != period) {
            period = now;
            const uint8_t *reply;
            uint32_t length;
            if (!backup_send(s, be ? kBeKeepAlive : kLeKeepAlive, nullptr, 0) ||
                !backup_recv_cmd(s, be ? kBeKeepAlive : kLeKeepAlive, &reply, &length))
                break;
        }
    }
    if (be)
        qel_backup_close_be(s);
    return opened;
}

int stopWorker(backup_record *s) { return qel_delete_stop(&s->head, 500); }

void freeRecord(void *record)
{
    auto *s = static_cast<backup_record *>(record);
    for (qel_rec_channel &r : s->recorders)
        qel_rec_channel_close(&r);
    free(s->dates);
    s->dates = nullptr;
    s->validity = 0;
    qel_session_free(&s->head, s->rt);
}

int post(backup_record *s, int op)
{
    return vrk_thread_post_op(s->head.worker, op, {}, 1);
}

void copyText(char *out, size_t size, const char *in)
{
    if (!in) {
        out[0] = 0;
        return;
    }
    snprintf(out, size, "%s", in);
}

// The frame of the exports that only set or read fields: f runs on the
// record under its lock. -1 for a handle that is not a live backup
// session, else 0.
template <typename F>
int withLock(qel_session session, F f)
{
    backup_record *s = find(session);
    if (!s)
        return -1;
    Locked l(s);
    f(s);
    return 0;
}

// The getters of one field: f's value read under the lock, unknown for a
// handle that is not a live backup session.
template <typename R, typename F>
R readLocked(qel_session session, R unknown, F f)
{
    backup_record *s = find(session);
    if (!s)
        return unknown;
    Locked l(s);
    return f(s);
}

// The getters of the day list: f reads entry index under the lock; -1 for
// an unknown handle, no out, or an index outside the list.
template <typename F>
int withDay(qel_session session, const void *out, int index, F f)
{
    backup_record *s = find(session);
    if (!s || !out)
        return -1;
    Locked l(s);
    if (!s->dates || index < 0 || index >= s->date_count)
        return -1;
    f(s->dates[index]);
    return 0;
}

// The request exports: op goes to the worker's queue.
int postOp(qel_session session, int op)
{
    backup_record *s = find(session);
    if (!s)
        return -1;
    post(s, op);
    return 0;
}

} // namespace

int backup_report(backup_record *s, int event, int64_t value) { return qel_report(&s->head, s->rt, event, value); }

bool backup_send(backup_record *s, uint16_t cmd, const void *body, uint32_t length)
{
    return qel_send(&s->head, cmd, body, length);
}

bool backup_recv_cmd(backup_record *s, uint16_t cmd, const uint8_t **body, uint32_t *length)
{
    vrk_ra *ra = s->head.connection;
    for (int i = 0; i <= kSkipLimit; ++i) {
        const uint8_t *frame = vrk_ra_recv(ra);
        if (!frame) {
            qel_copy_reason(&s->head);
            return false;
        }
        uint32_t got;
        qel_frame_parts(ra, frame, &got, body, length);
        if (got == cmd)
            return true;
    }
    vrk_ra_set_reason(ra, kReasonRecvBody);
    qel_copy_reason(&s->head);
    return false;
}

bool backup_exchange(backup_record *s, uint16_t cmd, const void *body, uint32_t length, const uint8_t **reply,
                     uint32_t *replyLength)
{
    return backup_send(s, cmd, body, length) && backup_recv_cmd(s, cmd, reply, replyLength);
}

bool backup_select(backup_record *s, bool be, uint32_t mask, const int32_t range[4], int32_t second,
                   const uint8_t **reply, uint32_t *length)
{
    std::vector<uint8_t> body;
    dl_put_u32(body, ~mask, be);
    for (int i = 0; i < 4; ++i)
        dl_put_u32(body, uint32_t(range[i]), be);
    if (be)
        dl_put_u32(body, uint32_t(second), true);
    return backup_exchange(s, be ? kBeSelect : kLeSelect, body.data(), uint32_t(body.size()), reply, length);
}

int32_t backup_busy(backup_record *s)
{
    Locked l(s);
    return s->busy;
}

void backup_set_busy(backup_record *s, int32_t busy)
{
    Locked l(s);
    s->busy = busy;
}

int backup_check_range(backup_record *s, const int32_t r[4], uint32_t mask)
{
    for (int i = 0; i < 4; ++i)
        if (r[i] < 0) {
            qel_set_reason(&s->head, kReasonBackupRange);
            return kReasonBackupRange;
        }
    if (!(double(r[1]) < double(int64_t(r[2]) - r[0]) * 86400 + r[3])) {
        qel_set_reason(&s->head, kReasonBackupRange);
        return kReasonBackupRange;
    }
    if (mask == 0) {
        qel_set_reason(&s->head, kReasonBackupNoCamera);
        return kReasonBackupNoCamera;
    }
    return 0;
}

int qel_backup_open_be(backup_record *s) { return openSession(s, true); }
int qel_backup_open_le(backup_record *s) { return openSession(s, false); }

int qel_backup_close_be(backup_record *s)
{
    const bool sent = backup_send(s, kBeClose, nullptr, 0);
    freeDates(s);
    return sent ? 0 : -1;
}

int qel_backup_estimate_be(backup_record *s) { return estimate(s, true); }
int qel_backup_estimate_le(backup_record *s) { return estimate(s, false); }
int qel_backup_run_be(backup_record *s) { return runLoop(s, true); }
int qel_backup_run_le(backup_record *s) { return runLoop(s, false); }

int qel_backup_worker(void *arg)
{
    auto *s = static_cast<backup_record *>(arg);
    vrk_ra *ra = s->head.connection;
    qel_clear_reason_text_detail(&s->head);
    int r = vrk_ra_connect(ra);
    bool refused = false;
    if (s->head.cb && r == 0) {
        if (ra->mode1_login && s->kind != kBackupKindAvi) {
            qel_set_reason(&s->head, kReasonBackupOnlyAvi);
            refused = true;
        } else if (ra->mode2_login && s->kind != kBackupKindProgram) {
            qel_set_reason(&s->head, kReasonBackupOnlyProgram);
            refused = true;
        }
        if (refused)
            r = -1;
    }
    const int answer = backup_report(s, QEL_EV_CONNECT, r);
    if (answer < 0) {
        qel_set_reason(&s->head, kReasonBackupConnectRefused);
        r = -1;
    } else if (refused) {
        // the reason is set
    } else if (r < 0) {
        qel_copy_reason(&s->head);
    } else if (!(ra->authority & kBackupRight)) {
        qel_set_reason(&s->head, kReasonBackupNoRight);
        r = -1;
    } else if (ra->big_endian) {
        if (ra->login_word != 1552 && ra->login_word != 1568) {
            qel_set_reason_detail(&s->head, kReasonBackupDbVersion, int32_t(ra->login_word));
            r = -1;
        } else {
            r = qel_backup_run_be(s);
        }
    } else if (ra->protocol_mode == 2 || ra->protocol_mode == 3) {
        r = qel_backup_run_le(s);
    }
    qel_worker_end(&s->head, s->rt, r);
    return 0;
}

extern "C" {

QEL_API qel_session qel_backup_new(uint32_t client_id, int kind)
{
    auto *s = qel_session_new<backup_record>(kConnSearch, int(client_id), kBackupValidity);
    if (!s)
        return nullptr;
    s->kind = kind >= 1 && kind <= 3 ? kind : kBackupKindAvi;
    for (int i = 0; i < 4; ++i)
        s->range[i] = -1;
    s->result_from_id = -1;
    s->result_to_id = -1;
    s->copy_range[0] = s->copy_range[1] = -1;
    s->copy_window[0] = 0;
    s->copy_window[1] = 86400;
    s->cur_id = s->last_id = -1;
    for (int c = 0; c < 32; ++c)
        s->recorders[c].channel = c;
    return reinterpret_cast<qel_session>(s);
}

QEL_API void qel_backup_delete(qel_session session)
{
    backup_record *s = find(session);
    if (!s)
        return;
    qel_unregister(&s->head);
    post(s, kBackupOpStop);
    qel_mute(s->rt);
    stopWorker(s);
    vrk_ra_close(s->head.connection);
    qel_free_when_ended(&s->head, freeRecord,
                        "backup delete: the worker has not ended yet; it frees the session when it does");
}

QEL_API int qel_backup_connect(qel_session session)
{
    backup_record *s = find(session);
    if (!s || running(s) || vrk_thread_alive(s->head.worker))
        return -1;
    s->cur_id = s->last_id = -1;
    qel_unmute(s->rt);
    return vrk_thread_start(s->head.worker, qel_backup_worker, s) == 0 ? 0 : -1;
}

QEL_API int qel_backup_disconnect(qel_session session)
{
    backup_record *s = find(session);
    if (!s)
        return -1;
    const int r = stopWorker(s);
    s->cur_id = s->last_id = -1;
    return r == -1 ? -1 : 0;
}

QEL_API int qel_backup_start(qel_session session) { return postOp(session, kBackupOpDownload); }

QEL_API int qel_backup_esti(qel_session session) { return postOp(session, kBackupOpEstimate); }

QEL_API int qel_backup_stop(qel_session session) { return postOp(session, kBackupOpStop); }

QEL_API int qel_backup_busy(qel_session session)
{
    backup_record *s = find(session);
    if (!s)
        return 0;
    return backup_busy(s) ? 1 : 0;
}

QEL_API int qel_backup_set_name(qel_session session, const char *target)
{
    return withLock(session, [&](backup_record *s) { copyText(s->target, sizeof s->target, target); });
}

QEL_API int qel_backup_get_name(qel_session session, char *buffer, int length)
{
    backup_record *s = find(session);
    if (!s || !buffer)
        return -1;
    if (length <= 0)
        return 0;
    Locked l(s);
    strncpy(buffer, s->target, size_t(length));
    buffer[length - 1] = 0;
    return 0;
}

QEL_API int qel_backup_set_player(qel_session session, const char *path)
{
    return withLock(session, [&](backup_record *s) { copyText(s->player, sizeof s->player, path); });
}

QEL_API int qel_backup_set_password(qel_session session, const char *password)
{
    return withLock(session, [&](backup_record *s) { copyText(s->password, sizeof s->password, password); });
}

QEL_API int qel_backup_num_date(qel_session session)
{
    return readLocked(session, -1, [](backup_record *s) { return int(s->date_count); });
}

QEL_API int qel_backup_get_time(qel_session session, int index, qel_time_stamp *out)
{
    return withDay(session, out, index, [&](const backup_day &d) {
        *out = qel_time_stamp{};
        out->year = d.year;
        out->month = d.month;
        out->day = d.day;
    });
}

QEL_API int qel_backup_get_id(qel_session session, int index, int *out)
{
    return withDay(session, out, index, [&](const backup_day &d) { *out = d.id; });
}

QEL_API int qel_backup_set_from(qel_session session, int date_id, int seconds)
{
    return withLock(session, [&](backup_record *s) {
        s->range[0] = date_id;
        s->range[1] = seconds;
    });
}

QEL_API int qel_backup_set_to(qel_session session, int date_id, int seconds)
{
    return withLock(session, [&](backup_record *s) {
        s->range[2] = date_id;
        s->range[3] = seconds;
    });
}

QEL_API int qel_backup_set_cam(qel_session session, uint32_t mask, int second_word)
{
    return withLock(session, [&](backup_record *s) {
        s->cam_mask = mask;
        s->cam_word = second_word;
    });
}

QEL_API double qel_backup_size(qel_session session)
{
    return readLocked(session, -1.0, [](backup_record *s) { return double(s->size); });
}

QEL_API int qel_backup_get_range(qel_session session, int *from_id, double *from_time, int *to_id, double *to_time,
                                 double *size)
{
    return withLock(session, [&](backup_record *s) {
        if (from_id)
            *from_id = s->result_from_id;
        if (from_time)
            *from_time = s->result_from_time;
        if (to_id)
            *to_id = s->result_to_id;
        if (to_time)
            *to_time = s->result_to_time;
        if (size)
            *size = double(s->result_size);
    });
}

QEL_API int qel_backup_get_download_time(qel_session session, qel_time_stamp *out)
{
    find(session);
    if (out)
        *out = qel_time_stamp{};
    return -1;
}

QEL_API int qel_backup_get_avi_info(qel_session session)
{
    find(session);
    return -1;
}

QEL_API int qel_backup_set_blind(qel_session session, int channel, int on)
{
    backup_record *s = find(session);
    if (!s || channel < 0 || channel > 31)
        return -1;
    Locked l(s);
    if (on)
        s->blind |= 1u << channel;
    else
        s->blind &= ~(1u << channel);
    return 0;
}

QEL_API int qel_backup_get_blind(qel_session session, int channel)
{
    backup_record *s = find(session);
    if (!s || channel < 0 || channel > 31)
        return 0;
    Locked l(s);
    return (s->blind >> channel & 1) != 0;
}

QEL_API int qel_backup_set_pc_scheduler(qel_session session, const uint8_t schedule[168])
{
    backup_record *s = find(session);
    if (!s || !schedule)
        return -1;
    Locked l(s);
    memcpy(s->pc_schedule, schedule, sizeof s->pc_schedule);
    return 0;
}

QEL_API int qel_backup_set_dmd_range(qel_session session, const qel_date3 *from, const qel_date3 *to)
{
    return withLock(session, [&](backup_record *s) {
        if (from)
            s->copy_range[0] = from->year * 10000 + from->month * 100 + from->day;
        if (to)
            s->copy_range[1] = to->year * 10000 + to->month * 100 + to->day;
    });
}

QEL_API int qel_backup_set_dmd_scheduler(qel_session session, int hour1, int minute1, int hour2, int minute2)
{
    return withLock(session, [&](backup_record *s) {
        s->copy_window[0] = hour1 * 3600 + (minute1 / 10) * 600;
        s->copy_window[1] = hour2 * 3600 + (minute2 / 10) * 600;
    });
}

} // extern "C"

} // namespace qelint
