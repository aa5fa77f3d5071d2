// The firmware-upload session: its worker logs in, keeps the connection
// alive and uploads an image file with vrk_ra_put_file, then asks the DVR
// to install it (0x55AA on protocol modes 2 and 3, 0x5AA5 on mode 4).
#include "qel_session.h"

#include "dl_common.h"
#include "qel_fwr.h"
#include "vrk_ra_file.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace qelint {

namespace {

// The tag given to qel_session_new at creation and to each later lookup and the delete. All of
// them must use the same value for the session to be found again.
constexpr int32_t kFwrValidity = 812;
enum : int32_t { kOpUpload = 1, kOpStop = 2 };
// kReasonOther goes with text the DVR sent in its finish reply; the rest are set here without such
// text, or with the path for a missing image.
enum : int32_t {
    kReasonOther = 1,
    kReasonByUser = 54,
    kReasonNoImage = 65,
    kReasonImageName = 66,
    kReasonUpgrading = 67,
    kReasonImageError = 68,
    kReasonChecksum = 69,
};
// The kLe commands belong to uploadLe and the kBe commands to uploadBe. The two keep-alives are
// chosen by protocol mode in runLoop.
enum : uint16_t {
    kLeAnnounce = 0x0010,
    kLeFinish = 0x0011,
    kLeCancel = 0x0012,
    kLeKeepAlive = 0x0001,
    kBeAnnounce = 0x0220,
    kBeFinish = 0x0221,
    kBeCancel = 0x0222,
    kBeKeepAlive = 0x0102,
};
constexpr size_t kVersionMax = 111;

// Shared by the caller's thread and the worker: image_path is touched only under the worker's lock
// and stop_request only through atomics. Only the connect and disconnect exports use connected, so
// it stays 1 when the worker ends by itself.
struct fwr_record {
    qel_session_head head;
    char image_path[256];
    int32_t stop_request;
    int32_t connected;
    qel_session_rt *rt;
    int32_t validity;
};

int report(fwr_record *s, int event, int64_t value) { return qel_report(&s->head, s->rt, event, value); }

fwr_record *find(qel_session session) { return qel_find_record<fwr_record>(session, kFwrValidity); }

// The progress step of vrk_ra_put_file.
int progressStep(void *context, int percent)
{
    auto *s = static_cast<fwr_record *>(context);
    // Reported before the stop test, so a callback that calls qel_fwr_stop is obeyed in this same
    // step.
    report(s, QEL_EV_FWR_PROGRESS, percent);
    // -1 cancels the transfer. The worker's own stop flag counts too, so that a disconnect need
    // not wait for the whole image to be sent.
    return __atomic_load_n(&s->stop_request, __ATOMIC_ACQUIRE) || s->head.worker->stop ? -1 : 0;
}

bool exchange(fwr_record *s, uint16_t cmd, const void *body, uint32_t length, const uint8_t **replyBody = nullptr,
              uint32_t *replyLength = nullptr)
{
    return qel_exchange(&s->head, cmd, body, length, replyBody, replyLength);
}

// The image's own name: a folder on its path says nothing of the image.
const char *imageName(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Opens the image only to test it. Both uploads call it before their first event or command, so a
// missing image never reaches the DVR; the path becomes the reason's text.
bool imageOpens(fwr_record *s, const char *path)
{
    FILE *f = fopen(path, "rb");
    if (!f) {
        qel_set_reason_text(&s->head, kReasonNoImage, path, strlen(path));
        return false;
    }
    fclose(f);
    return true;
}

int64_t fileSize(const char *path)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return 0;
    int64_t size = 0;
    if (fseeko(f, 0, SEEK_END) == 0)
        size = ftello(f);
    fclose(f);
    return size;
}

// "fname:/dvr/fwr.tmp size:%d ver:%s" with its NUL.
std::string announcement(const char *path)
{
    // An image "/tmp/ST-1.2.fwr" of 1000 bytes ends the text with " size:1000 ver:1.2". The
    // string's size leaves out the NUL, so both callers send size() + 1 bytes.
    std::string text = "fname:";
    text += kFirmwareDvrPath;
    text += " size:" + std::to_string(int32_t(fileSize(path))) + " ver:" + qel_fwr_version(path);
    return text;
}

// The failed upload's reason: the connection's text, and 54 when the
// progress step cancelled it.
void uploadFailed(fwr_record *s)
{
    vrk_ra *ra = s->head.connection;
    // Noted before the reason is copied, since the connection's own code is what tells a cancel
    // from a broken transfer.
    const bool cancelled = ra->reason == kReasonProgress;
    qel_copy_reason(&s->head);
    if (cancelled)
        qel_set_reason_code(&s->head, kReasonByUser);
}

// Announce, transfer, then finish or cancel. Failing early gives -1, but a finish the DVR refuses
// still gives 0, and only the end event carries its -1. upload never ends the worker for either.
int uploadLe(fwr_record *s, const char *path, bool nameCheck)
{
    vrk_ra *ra = s->head.connection;
    if (!imageOpens(s, path))
        return -1;
    // Both parts must be in the file name, in this case of letters: "ST-1.2.fwr" passes,
    // "st-1.2.fwr" does not. Only mode 2 asks for this check.
    if (nameCheck && !(strstr(imageName(path), "ST") && strstr(imageName(path), ".fwr"))) {
        qel_set_reason(&s->head, kReasonImageName);
        return -1;
    }
    report(s, QEL_EV_FWR_BEGIN, 0);
    const std::string text = announcement(path);
    if (!exchange(s, kLeAnnounce, text.c_str(), uint32_t(text.size() + 1)))
        return -1;
    // Runs the whole transfer on the worker's thread, so no message is taken and no keep-alive is
    // sent until it returns.
    if (vrk_ra_put_file(ra, path, progressStep, s) != 0) {
        uploadFailed(s);
        // The finish is sent, its reply never read.
        vrk_ra_send_cmd(ra, kLeFinish, nullptr, 0);
        return -1;
    }
    bool ok;
    // A stop can still arrive after the last progress step. The image is then complete on the
    // DVR's side, so a cancel is sent in place of the finish that would install it.
    if (__atomic_load_n(&s->stop_request, __ATOMIC_ACQUIRE)) {
        if (!exchange(s, kLeCancel, nullptr, 0))
            return -1;
        __atomic_store_n(&s->stop_request, 0, __ATOMIC_RELEASE);
        ok = false;
    } else {
        const uint8_t *body;
        uint32_t length;
        if (!exchange(s, kLeFinish, nullptr, 0, &body, &length))
            return -1;
        ok = vrk_ra_body_is_success(body, length);
        if (!ok) {
            qel_set_reason_text(&s->head, kReasonOther, reinterpret_cast<const char *>(body), length);
        }
    }
    report(s, QEL_EV_FWR_END, ok ? 0 : -1);
    return 0;
}

// Unlike uploadLe it reads the reply to the announcement, where the DVR may refuse, and it returns
// -1 for every failure, which makes upload end the worker.
int uploadBe(fwr_record *s, const char *path)
{
    vrk_ra *ra = s->head.connection;
    if (!imageOpens(s, path))
        return -1;
    if (!strstr(imageName(path), ".fwr")) {
        qel_set_reason(&s->head, kReasonImageName);
        return -1;
    }
    report(s, QEL_EV_FWR_BEGIN, 0);
    const std::string text = announcement(path);
    const uint8_t *body;
    uint32_t length;
    if (!exchange(s, kBeAnnounce, text.c_str(), uint32_t(text.size() + 1), &body, &length))
        return -1;
    if (vrk_ra_body_u32(body, length, 0, true) != 0) {
        qel_set_reason(&s->head, kReasonUpgrading);
        return -1;
    }
    if (vrk_ra_put_file(ra, path, progressStep, s) != 0) {
        uploadFailed(s);
        // The cancel is an exchange of its own and may leave another reason. The failed upload's
        // code is kept across it, so that the caller learns why the transfer ended.
        const int reason = s->head.reason;
        exchange(s, kBeCancel, nullptr, 0);
        qel_set_reason_code(&s->head, reason);
        __atomic_store_n(&s->stop_request, 0, __ATOMIC_RELEASE);
        return -1;
    }
    if (!exchange(s, kBeFinish, nullptr, 0, &body, &length))
        return -1;
    // The reply holds two 32-bit values: the result at offset 0 and a detail at offset 4. With
    // result 1, a detail of -3 gives reason 68, 0 gives 69, and 5 leaves the reason as it was.
    const uint32_t result = vrk_ra_body_u32(body, length, 0, true);
    const int32_t detail = int32_t(vrk_ra_body_u32(body, length, 4, true));
    if (result != 0) {
        if (detail < 0)
            qel_set_reason(&s->head, kReasonImageError);
        else if (detail == 0)
            qel_set_reason(&s->head, kReasonChecksum);
    }
    report(s, QEL_EV_FWR_END, result == 0 ? 0 : -1);
    return result == 0 ? 0 : -1;
}

// One upload by protocol mode; *end when the worker must end after it.
int upload(fwr_record *s, bool *end)
{
    vrk_ra *ra = s->head.connection;
    char path[256];
    // qel_fwr_start writes the path under this lock from the caller's thread. The upload works on
    // its own copy, so a start during a transfer cannot change the name halfway.
    vrk_thread_lock(s->head.worker);
    memcpy(path, s->image_path, sizeof path);
    vrk_thread_unlock(s->head.worker);
    // Mode 1 ends the worker, and a failed mode 4 upload does too. Modes 2 and 3 leave it running
    // for another start, and an unknown mode does nothing and counts as success.
    switch (ra->protocol_mode) {
    case 1:
        qel_set_reason(&s->head, kReasonNotSupported);
        *end = true;
        return -1;
    case 2:
        return uploadLe(s, path, true);
    case 3:
        return uploadLe(s, path, false);
    case 4: {
        const int result = uploadBe(s, path);
        *end = result != 0;
        return result;
    }
    default:
        return 0;
    }
}

// A posted upload or stop; true when the worker must end after it (with
// *result its end).
bool takeMessage(fwr_record *s, const vrk_msg &m, int *result)
{
    if (m.op == kOpUpload) {
        bool end = false;
        *result = upload(s, &end);
        return end;
    }
    if (m.op == kOpStop)
        __atomic_store_n(&s->stop_request, 1, __ATOMIC_RELEASE);
    return false;
}

// The worker's start: false when it ends at the login (*result its end).
bool beginWorker(fwr_record *s, int *result)
{
    // A stop left from an earlier run must not cancel the first upload of this one.
    __atomic_store_n(&s->stop_request, 0, __ATOMIC_RELEASE);
    qel_clear_reason_text(&s->head);
    *result = 0;
    return qel_worker_login(&s->head, s->rt, result);
}

int runLoop(fwr_record *s)
{
    vrk_thread *t = s->head.worker;
    vrk_ra *ra = s->head.connection;
    int result = 0;
    // Time is counted in slots of 30 seconds: 59000 ms is slot 1 and 60000 ms is slot 2. A
    // keep-alive goes out when the slot changes, so the first may follow the login by less than 30
    // seconds.
    int64_t lastAlive = dl_clock().ticksMs() / 30000;
    while (!t->stop) {
        vrk_thread_wait(t, 1000);
        vrk_msg m;
        if (vrk_thread_get(t, &m, 0) == 0 && takeMessage(s, m, &result))
            break;
        const int64_t now = dl_clock().ticksMs() / 30000;
        if (now != lastAlive) {
            lastAlive = now;
            // The reply is received at once, so that it is not left on the connection to be taken
            // for the answer to the next command.
            if (vrk_ra_send_cmd(ra, ra->protocol_mode == 4 ? kBeKeepAlive : kLeKeepAlive, nullptr, 0) <= 0 ||
                !vrk_ra_recv(ra)) {
                qel_copy_reason(&s->head);
                break;
            }
        }
    }
    return result;
}

int worker(void *arg)
{
    auto *s = static_cast<fwr_record *>(arg);
    int result = 0;
    if (beginWorker(s, &result))
        result = runLoop(s);
    qel_worker_end(&s->head, s->rt, result);
    return 0;
}

} // namespace

bool qel_fwr_begin(qel_session session, int *result)
{
    // An unknown session returns false with *result at -1.
    fwr_record *s = find(session);
    *result = -1;
    return s && beginWorker(s, result);
}

bool qel_fwr_take(qel_session session, const vrk_msg &m, int *result)
{
    fwr_record *s = find(session);
    return !s || takeMessage(s, m, result);
}

std::string qel_fwr_version(const char *path)
{
    // Looked for in the file name, so that a folder's "-" or "_" is never
    // taken for the version's start.
    const char *name = strrchr(path, '/');
    name = name ? name + 1 : path;
    const char *start = nullptr;
    // p points one past the character tested, so the scan from the end stays inside the name, even
    // an empty one, and p is already the version's start. "ST_1.0-b2.fwr" gives "b2".
    for (const char *p = name + strlen(name); p > name; --p)
        if (p[-1] == '#' || p[-1] == '-' || p[-1] == '_') {
            start = p;
            break;
        }
    if (!start)
        return std::string();
    std::string version(start);
    const size_t cut = version.find(".fwr");
    if (cut != std::string::npos)
        version.resize(cut);
    if (version.size() > kVersionMax)
        version.resize(kVersionMax);
    return version;
}

extern "C" {

QEL_API qel_session qel_fwr_new(int client_id)
{
    return reinterpret_cast<qel_session>(qel_session_new<fwr_record>(kConnSetup, client_id, kFwrValidity));
}

QEL_API int qel_fwr_delete(qel_session session)
{
    return qel_watch_delete_record<fwr_record>(session, kFwrValidity);
}

QEL_API int qel_fwr_disconnect(qel_session session)
{
    fwr_record *s = find(session);
    if (!s)
        return -1;
    const int result = vrk_thread_stop(s->head.worker, 5000);
    // -1 means the worker did not end in time. Muting it keeps its late end from being reported a
    // second time.
    if (result == -1)
        qel_mute(s->rt);  // its end is reported here
    if (result != 0 && s->head.cb) {
        qel_report(&s->head, s->rt, QEL_EV_WORKER_END, result, nullptr, true);
        vrk_ra *ra = s->head.connection;
        if (ra->logged_in && ra->protocol_mode == 2)
            vrk_ra_send_cmd(ra, kLeFinish, nullptr, 0);
    }
    // Closed last, since the finish above still needs the connection.
    vrk_ra_close(s->head.connection);
    s->connected = 0;
    return result;
}

QEL_API int qel_fwr_connect(qel_session session)
{
    fwr_record *s = find(session);
    if (!s)
        return -1;
    if (s->connected)
        qel_fwr_disconnect(session);
    // A worker that outlived the disconnect still uses the record, so no second one is started on
    // it.
    if (vrk_thread_alive(s->head.worker))
        return -1;
    // Undoes the mute of an earlier disconnect, and does so before the start so that the new login
    // is reported.
    qel_unmute(s->rt);
    if (vrk_thread_start(s->head.worker, worker, s) != 0)
        return -1;
    s->connected = 1;
    return 0;
}

// Only stores the path and posts the upload, so 0 does not mean that the image exists or was
// accepted. The outcome comes through the events and the reason.
QEL_API int qel_fwr_start(qel_session session, const char *image_path)
{
    fwr_record *s = find(session);
    if (!s || !image_path)
        return -1;
    vrk_thread_lock(s->head.worker);
    dl_text_copy(s->image_path, sizeof s->image_path, image_path, 255);
    vrk_thread_unlock(s->head.worker);
    vrk_thread_post_op(s->head.worker, kOpUpload);
    return 0;
}

QEL_API int qel_fwr_stop(qel_session session)
{
    fwr_record *s = find(session);
    if (!s)
        return -1;
    // Also set here: the worker takes no message while an upload runs, and
    // the upload's progress step must see the request at its next block.
    __atomic_store_n(&s->stop_request, 1, __ATOMIC_RELEASE);
    vrk_thread_post_op(s->head.worker, kOpStop);
    return 0;
}

} // extern "C"

} // namespace qelint
