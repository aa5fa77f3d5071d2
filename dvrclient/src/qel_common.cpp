// The library frame (start-up, clean-up, version) and the common exports
// that work on a session of any family.
#include "qel_session.h"

#include "dl_common.h"
#include "h264/h264dec.h"
#include "vrk_codec.h"

#include <cstdio>
#include <dlfcn.h>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

namespace qelint {

namespace {

// Acts as a flag although it is named a count: it only ever holds 0 or 1, so one qel_exit undoes
// any number of qel_init calls.
int g_initCount = 0;

// What the table knows of a live session. validity is the tag of the session's family and is
// compared in qel_find; rt is the C++ side of the session, kept apart from the plain record.
struct Entry {
    int32_t validity;
    qel_session_rt *rt;
};
// Guards g_table alone. It is held for one lookup or change at a time and not while a host
// callback runs.
std::mutex g_tableLock;
// A session's reason fields: the worker sets them, the host reads them.
std::mutex g_reasonLock;
// Keyed by the record's address, which is also the handle the host holds. A stale or made-up
// handle can thus be refused by comparing addresses, without reading the memory it points to.
std::unordered_map<const void *, Entry> g_table;

// One line of the table that turns a reason code into text. When arg is 's' or 'd', text is a
// printf format and must hold exactly one placeholder of the matching type; with arg 0 it is
// copied as plain text.
struct ReasonRow {
    int code;
    const char *text;
    char arg;  // 0 fixed text, 's' reason text, 'd' reason detail
};

// Searched from the top by qel_get_reason, and the first row with the code wins. Codes 1 and 47
// are handled there before the search and need no row. A code without a row, such as 38, comes out
// as "reason:38".
const ReasonRow kReasons[] = {
    {0, "Success", 0},
    {3, "socket failed!!", 0},
    {4, "Error: gethostbyname %s failed!!", 's'},
    {5, "WSAGetLastError WSANOTINITIALISED", 0},
    {6, "WSAGetLastError WSAENETDOWN", 0},
    {7, "WSAGetLastError WSAHOST_NOT_FOUND", 0},
    {8, "WSAGetLastError WSATRY_AGAIN", 0},
    {9, "WSAGetLastError WSANO_RECOVERY", 0},
    {10, "WSAGetLastError WSANO_DATA", 0},
    {11, "WSAGetLastError WSAEINPROGRESS", 0},
    {12, "WSAGetLastError WSAEFAULT", 0},
    {13, "WSAGetLastError WSAEINTR", 0},
    {14, "WSAGetLastError %d", 'd'},
    {15, "Ip or Port Invalid!!", 0},
    {16, "Function send Error!!", 0},
    {17, "Function send retry Error!!", 0},
    {18, "Function Netowrk recv Error!! errno = %d", 'd'},
    {19, "Function Netowrk recv SYNC Error!!", 0},
    {20, "Function malloc failed!!", 0},
    {21, "sock_read %d failed!!", 'd'},
    {22, "Invalid Model!!", 0},
    {23, "Too Old Version!!", 0},
    {24, "Login Failed!! Invalid User Id or Password", 0},
    {25, "invalid user id", 0},
    {26, "invalid password", 0},
    {27, "No Network Authority!!", 0},
    {28, "[vrk_ra_timeout] sock_wait error!!", 0},
    {29, "%s open failed!!", 's'},
    {30, "DVR File %s open failed!!", 's'},
    {31, "cbf_progress error!!", 0},
    {32, "DVR File %s get info failed!!", 's'},
    {33, "Execessive number of connection!!", 0},
    {34, "Kill!!", 0},
    {35, "DVR Storage is not initialized!!", 0},
    {36, "Network Port Mismatched!!", 0},
    {37, "Invalid Parameter!!", 0},
    {39, "Invalid Backup Range!!", 0},
    {40, "No Camera Selected!!", 0},
    {41, "Unzip Backup Error!!", 0},
    {42, "No Backup Data!!", 0},
    {43, "Stopped by user!!", 0},
    {44, "Stopped by DVR!!", 0},
    {45, "Backup Range Error!!", 0},
    {46, "Backup Estimation Not Support!!", 0},
    {48, "Backup Estimation Start Error!!", 0},
    {49, "DVR Storage is not initialized!!", 0},
    {50, "DB Version Mismatch!!", 0},
    {51, "DB sizeof(info_record_t) Mismatch!!", 0},
    {52, "DB sizeof(day_record_t) Mismatch!!", 0},
    {53, "DB sizeof(item_record_t) Mismatch!!", 0},
    {54, "Exit By User!!", 0},
    {55, "No Data!!", 0},
    {56, "Stopped by DVR!! File Changed!!", 0},
    {57, "vrk_ra_new failed!!", 0},
    {58, "Disconnected by DVR!!", 0},
    {59, "Only support AVI or AUTO!!", 0},
    {60, "Only support EXE or AUTO!!", 0},
    {61, "Error!! Firmware %s (At Least 1.3.8.0)", 's'},
    {62, "qel_backup CB_QEL_CONNECT error!!", 0},
    {63, "No Backup Authority!!", 0},
    {64, "DB Ver%04x Not supported!!", 'd'},
    {65, "File %s not exist!!", 's'},
    {66, "Invalid File Name!!", 0},
    {67, "Already Upgrade Started!!", 0},
    {68, "FWR file error!!", 0},
    {69, "FWR checksum error!!", 0},
    {70, "fn_notify CB_QEL_CONNECT failed!!", 0},
    {71, "NOT Supported Model!!", 0},
    {72, "H.264 Decoder Open Failed!!", 0},
    {73, "ALL Network Channel used!!", 0},
    {74, "Network Port Mismatched!!", 0},
    {75, "DNPC_WATCH_START return not DNPR_SUCCESS!!", 0},
    {76, "Disconnected by DVR!! DVR backup!!", 0},
    {77, "MPEG4 Decoder Open Failed!!", 0},
    {78, "No Play Authority!!", 0},
    {79, "No Memory!!", 0},
    {80, "%s Open Failed!!", 's'},
    {81, "No Search Authority!!", 0},
    {82, "Invalid Parameter!! wnd is NULL!!", 0},
    {83, "DNPC_RS_CAPS Packet Error!!", 0},
    {84, "DNPC_RS_CAPS Filter Error!!", 0},
    {85, "DNPC_RS_CAPS Parse Error!!", 0},
    {86, "DNPC_RS_START return not DNPR_SUCCESS!!", 0},
    {87, "LoadLibrary %s Fail!!", 's'},
    {88, "New in %s Not Found!!", 's'},
    {89, "Delete in %s Not Found!!", 's'},
    {90, "SetLogin in %s Not Found!!", 's'},
    {91, "SetCfg2 in %s Not Found!!", 's'},
    {92, "DoModal in %s Not Found!!", 's'},
    {93, "Exit in %s Not Found!!", 's'},
    {94, "init in %s Not Found!!", 's'},
    {95, "New in %s Fail!!", 's'},
    {96, "SetCfg in %s Not Found!!", 's'},
    {97, "SetLang in %s Not Found!!", 's'},
    {98, "Dll Path Not Initialized!!", 0},
    {99, "File %s Not Found!!", 's'},
    {100, "create in %s Fail!!", 's'},
    {101, "No Setup Authority!!", 0},
    {102, "Get UBOX Info Failed!!", 0},
    {103, "User Connection is Full!", 0},
    {110, "P2P Master Server Error!", 0},
    {111, "P2P Master Server Connect Timeout!", 0},
    {112, "P2P Master Server Join Failed!", 0},
    {113, "P2P Device Not Found!", 0},
    {114, "P2P Device Not Connected!", 0},
    {115, "P2P Server Not Found!", 0},
    {120, "P2P Server Error!", 0},
    {121, "P2P Server Connect Timeout!", 0},
    {122, "P2P Server Join Failed!", 0},
    {123, "P2P Device Disconnected!", 0},
    {124, "P2P Server Program Update!", 0},
    {127, "P2P Device Not Connected!", 0},
    {130, "P2P::WaitPacket Timeout!", 0},
    {3001, "Invalid P2P Device Name!", 0},
};

// Accepts a session of any family, since validity 0 skips the family check in qel_find. An unknown
// handle and a connection that fails vrk_ra_valid both give nullptr, so callers need one check
// only.
vrk_ra *connectionOf(qel_session session)
{
    qel_session_head *head = qel_find(session, 0);
    return head && vrk_ra_valid(head->connection) ? head->connection : nullptr;
}

void copyOut(char *buffer, int length, const char *text) { dl_export_copy(buffer, length, text); }

// A count or word of the session's connection, 0 without one.
template <typename T>
int connectionNumber(qel_session session, T vrk_ra::*field)
{
    // The pointer to member lets one function serve all the number exports; T is deduced, so
    // fields of different number types all end up as int.
    const vrk_ra *ra = connectionOf(session);
    return ra ? int(ra->*field) : 0;
}

// A text of the session's connection into the buffer (left as it is
// without a connection); 0.
int copyConnectionText(qel_session session, char *buffer, int length, char (vrk_ra::*text)[256])
{
    // The parameter type fixes the field at exactly 256 chars, so a text field of another size
    // will not compile here. As the result is 0 in either case, a host that must notice a missing
    // connection has to preset its buffer.
    if (const vrk_ra *ra = connectionOf(session))
        copyOut(buffer, length, ra->*text);
    return 0;
}

// The session's connection when it has this camera, else nullptr.
const vrk_ra *cameraConnection(qel_session session, int channel)
{
    // The index must be below both the device's camera count and 32. With 16 cameras, channel 15
    // passes and 16 does not; with a count of 40, channel 31 passes and 32 is refused.
    const vrk_ra *ra = connectionOf(session);
    return ra && channel >= 0 && channel < ra->cameras && channel < 32 ? ra : nullptr;
}

} // namespace

// Builds the parts that sessions of all families share. record_size is the size of the family's
// own record, which must start with a qel_session_head. The new session is not in the table yet:
// handles work only after qel_register.
qel_session_head *qel_session_alloc(size_t record_size, int kind, int client_id, qel_session_rt **rt)
{
    if (record_size < sizeof(qel_session_head) || !rt)
        return nullptr;
    // The record is zeroed raw memory and no constructors run on it, so it may hold plain data
    // only; the mutex and other C++ state live in qel_session_rt. Zeroing also means there is no
    // callback and reason 0 at the start.
    auto *head = static_cast<qel_session_head *>(calloc(1, record_size));
    if (!head)
        return nullptr;
    // A client id of 0 asks for a generated one, taken from the clock in seconds.
    head->connection = vrk_ra_new(kind, client_id ? client_id : int(dl_time_s()));
    head->worker = vrk_thread_new(1);
    *rt = new (std::nothrow) qel_session_rt;
    // The three parts are checked together, so any of them may be missing here; qel_session_free
    // copes with a half-built session.
    if (!head->connection || !head->worker || !*rt) {
        qel_session_free(head, *rt);
        *rt = nullptr;
        return nullptr;
    }
    return head;
}

// Releases what qel_session_alloc made, and skips parts that are null. It does not touch the
// table, so a registered session must go through qel_unregister first, and its worker must no
// longer be using the record.
void qel_session_free(qel_session_head *head, qel_session_rt *rt)
{
    if (!head)
        return;
    // The worker goes before the connection that it works on.
    if (head->worker)
        vrk_thread_free(head->worker);
    if (head->connection)
        vrk_ra_delete(head->connection);
    delete rt;
    free(head);
}

// The last thing a worker does with its session. The connection is closed before the host hears of
// the end, and vrk_thread_finish comes last because a session handed over by qel_free_when_ended
// may be freed from then on: head and rt must not be used after it.
void qel_worker_end(qel_session_head *head, qel_session_rt *rt, int result)
{
    vrk_ra_close(head->connection);
    qel_report(head, rt, QEL_EV_WORKER_END, result);
    vrk_thread_finish(head->worker);
}

// Makes the record's address a valid handle. Registering the same address again replaces the
// earlier entry.
void qel_register(qel_session_head *head, int32_t validity, qel_session_rt *rt)
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    g_table[head] = Entry{validity, rt};
}

void qel_unregister(qel_session_head *head)
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    g_table.erase(head);
}

// Checks a handle and returns its record. A validity of 0 accepts every family; any other value
// must equal the one given to qel_register. On failure *rt is left unset. The lock covers the
// lookup only, so the record stays usable just as long as nobody deletes the session.
qel_session_head *qel_find(qel_session session, int32_t validity, qel_session_rt **rt)
{
    std::lock_guard<std::mutex> lock(g_tableLock);
    const auto it = g_table.find(session);
    if (!session || it == g_table.end() || (validity && it->second.validity != validity)) {
        DL_ASSERT();
        return nullptr;
    }
    if (rt)
        *rt = it->second.rt;
    return reinterpret_cast<qel_session_head *>(session);
}

// Calls the host's callback and returns its answer. A return of 0 can also mean that nobody was
// called, because the session is muted or has no callback; pass called to tell the two apart.
// evenMuted lets a final event through after qel_mute.
int qel_report(qel_session_head *head, qel_session_rt *rt, int event, int64_t value, bool *called, bool evenMuted)
{
    // Held during the callback itself, so qel_mute and qel_set_cb on another thread wait until a
    // running callback has returned. The mutex is recursive so that the host may call back into
    // the library for the same session from inside its callback.
    std::lock_guard<std::recursive_mutex> gate(rt->gate);
    if (called)
        *called = false;
    if ((rt->muted && !evenMuted) || !head->cb)
        return 0;
    if (called)
        *called = true;
    return head->cb(head->user_data, event, value);
}

// Once this returns, no ordinary report reaches the host, and none is still running on another
// thread. Only reports made with evenMuted still go out.
void qel_mute(qel_session_rt *rt)
{
    std::lock_guard<std::recursive_mutex> gate(rt->gate);
    rt->muted = true;
}

void qel_copy_reason(qel_session_head *head) { qel_copy_reason_of(head, head->connection); }

// Takes the reason from a connection that need not be the session's own. Code, text and detail are
// copied under one lock, so the host does not see a new code with an old text.
void qel_copy_reason_of(qel_session_head *head, const vrk_ra *ra)
{
    std::lock_guard<std::mutex> lock(g_reasonLock);
    head->reason = ra->reason;
    memcpy(head->reason_text, ra->reason_text, sizeof head->reason_text);
    // Ends the text even if the copied bytes fill the whole field.
    head->reason_text[sizeof head->reason_text - 1] = 0;
    head->reason_detail = ra->reason_detail;
}

// Leaves the code and the detail as they are.
void qel_clear_reason_text(qel_session_head *head)
{
    std::lock_guard<std::mutex> lock(g_reasonLock);
    head->reason_text[0] = 0;
}

void qel_clear_reason_text_detail(qel_session_head *head)
{
    std::lock_guard<std::mutex> lock(g_reasonLock);
    head->reason_text[0] = 0;
    head->reason_detail = 0;
}

// For codes whose text shows a number, the 'd' rows of kReasons. The text is emptied so that none
// is left from an earlier failure.
void qel_set_reason_detail(qel_session_head *head, int32_t code, int32_t detail)
{
    std::lock_guard<std::mutex> lock(g_reasonLock);
    head->reason = code;
    head->reason_text[0] = 0;
    head->reason_detail = detail;
}

// For codes with a fixed text: clears both the text and the detail.
void qel_set_reason(qel_session_head *head, int32_t code)
{
    std::lock_guard<std::mutex> lock(g_reasonLock);
    head->reason = code;
    head->reason_text[0] = 0;
    head->reason_detail = 0;
}

// Changes the code alone. Text and detail stay, so a row with a placeholder will show whatever was
// stored before.
void qel_set_reason_code(qel_session_head *head, int32_t code)
{
    std::lock_guard<std::mutex> lock(g_reasonLock);
    head->reason = code;
}

// For code 1 and the 's' rows of kReasons, which show this text. count limits how much of text is
// taken, and the size of reason_text limits it again.
void qel_set_reason_text(qel_session_head *head, int32_t code, const char *text, size_t count)
{
    std::lock_guard<std::mutex> lock(g_reasonLock);
    head->reason = code;
    dl_text_copy(head->reason_text, sizeof head->reason_text, text, count);
    head->reason_detail = 0;
}

// Splits a received frame into command, body and body length. The body points into the frame and
// is not copied, so it is good only as long as the frame is.
void qel_frame_parts(const vrk_ra *ra, const uint8_t *frame, uint32_t *cmd, const uint8_t **body, uint32_t *length)
{
    if (ra->dvrs && !ra->big_endian) {
        vrk_dvrs_hdr h;
        // Copied out instead of cast, since the frame bytes need not be aligned for the header
        // struct.
        memcpy(&h, frame, sizeof h);
        *cmd = h.cmd;
        *body = frame + kDvrsHeader;
        *length = h.total - kDvrsHeader;
        return;
    }
    // In this layout the header's len counts the body alone, while total in the other layout
    // includes the header. A 20-byte body therefore reads as len 20 here and as total kDvrsHeader
    // + 20 there.
    vrk_hdr h;
    memcpy(&h, frame, sizeof h);
    *cmd = h.cmd;
    *body = frame + kFrameHeader;
    *length = h.len;
}

// Waits for the next frame and splits it. On failure the connection's reason is copied to the
// session, and the three outputs are left unset.
const uint8_t *qel_recv_frame(qel_session_head *head, uint32_t *cmd, const uint8_t **body, uint32_t *length)
{
    vrk_ra *ra = head->connection;
    const uint8_t *frame = vrk_ra_recv(ra);
    if (!frame) {
        qel_copy_reason(head);
        return nullptr;
    }
    qel_frame_parts(ra, frame, cmd, body, length);
    return frame;
}

bool qel_send(qel_session_head *head, uint16_t cmd, const void *body, uint32_t length)
{
    // Only a negative result is a failure here; qel_exchange is stricter and wants more than 0.
    if (vrk_ra_send_cmd(head->connection, cmd, body, length) < 0) {
        qel_copy_reason(head);
        return false;
    }
    return true;
}

// Sends a command and takes the next frame as its reply. Either output may be null. The reply's
// command is not passed on, so a caller that must check it should use qel_send and qel_recv_frame.
bool qel_exchange(qel_session_head *head, uint16_t cmd, const void *body, uint32_t length, const uint8_t **replyBody,
                  uint32_t *replyLength)
{
    vrk_ra *ra = head->connection;
    const uint8_t *frame = nullptr;
    if (vrk_ra_send_cmd(ra, cmd, body, length) > 0)
        frame = vrk_ra_recv(ra);
    // Reached both when the send did not succeed and when no reply came; the connection's reason
    // tells which.
    if (!frame) {
        qel_copy_reason(head);
        return false;
    }
    uint32_t c;
    const uint8_t *b;
    uint32_t l;
    qel_frame_parts(ra, frame, &c, &b, &l);
    if (replyBody)
        *replyBody = b;
    if (replyLength)
        *replyLength = l;
    return true;
}

void qel_unmute(qel_session_rt *rt)
{
    std::lock_guard<std::recursive_mutex> gate(rt->gate);
    rt->muted = false;
}

// Logs in and tells the host. True means the worker may go on; on false, *result holds the value
// to end with. after_login runs only after a successful login and before the host hears of it, so
// what it sets up is ready when the callback runs.
bool qel_worker_login(qel_session_head *head, qel_session_rt *rt, int *result,
                      const std::function<void()> &after_login)
{
    const int login = vrk_ra_connect(head->connection);
    *result = login;
    if (login == 0 && after_login)
        after_login();
    bool called = false;
    const int answer = qel_report(head, rt, QEL_EV_CONNECT, login, &called);
    // A negative answer is a refusal and outranks the login's own result: with login 0 and answer
    // -5, *result becomes -5 and the reason kReasonNotifyFailed. Without a callback nobody can
    // refuse, hence the check of called.
    if (called && answer < 0) {
        qel_set_reason(head, kReasonNotifyFailed);
        *result = answer;
        return false;
    }
    if (login != 0) {
        // A failed login ends the worker whatever the host answered.
        qel_copy_reason(head);
        return false;
    }
    return true;
}

// For a worker that did not stop in time. Muting comes first so that the worker's own late reports
// are dropped and the host gets a single end event, the one sent here with evenMuted. Closing the
// connection and waiting a second gives a worker stuck on the network a chance to get out.
void qel_give_up_worker(qel_session_head *head, qel_session_rt *rt)
{
    qel_mute(rt);
    vrk_ra_close(head->connection);
    dl_sleep_ms(1000);
    qel_report(head, rt, QEL_EV_WORKER_END, -1, nullptr, true);
}

// Stops the worker and closes the connection but keeps the session. A result of 0 from
// vrk_thread_stop sends no event from here; -1 goes through qel_give_up_worker, and any other
// result is reported as the end value.
int qel_watch_stop(qel_session_head *head, qel_session_rt *rt)
{
    const int result = vrk_thread_stop(head->worker, 1000);
    if (result == -1)
        qel_give_up_worker(head, rt);
    else if (result != 0)  // reported as for a worker that was ended
        qel_report(head, rt, QEL_EV_WORKER_END, result, nullptr, true);
    vrk_ra_close(head->connection);
    return result;
}

// The stop for a session about to be deleted: unlike qel_watch_stop it reports nothing to the
// host. After a timeout the connection is closed and the worker gets one more second, yet it may
// still be running on return.
int qel_delete_stop(qel_session_head *head, int timeout_ms)
{
    const int result = vrk_thread_stop(head->worker, timeout_ms);
    if (result == -1) {
        vrk_ra_close(head->connection);
        dl_sleep_ms(1000);
    }
    return result;
}

// The order matters. Unregistering first makes new calls with the handle fail, and muting then
// keeps the callback from running during the stop. The record is released last, since the steps
// before it still use it.
void qel_watch_delete(qel_session_head *head, qel_session_rt *rt, void (*free_fn)(void *record))
{
    qel_unregister(head);
    qel_mute(rt);
    qel_delete_stop(head, 1000);
    vrk_ra_close(head->connection);
    qel_free_when_ended(head, free_fn,
                        "delete: the session's worker has not ended yet; it frees the session when it does");
}

// Settles who frees the record. If vrk_thread_orphan takes free_fn over, the worker does it at its
// end and head must not be used here again, not even for the log line; otherwise it is freed at
// once.
void qel_free_when_ended(qel_session_head *head, void (*free_fn)(void *record), const char *why)
{
    if (vrk_thread_orphan(head->worker, free_fn)) {
        dl_log("%s", why);
        return;
    }
    free_fn(head);
}

bool qel_library_ready() { return g_initCount != 0; }

extern "C" {

QEL_API int qel_get_version(char *buffer, unsigned length)
{
    static const char kVersion[] = "0.7.4.8";
    if (!buffer)
        return 0;
    const unsigned n = length < 8 ? length : 8;
    memcpy(buffer, kVersion, n);
    buffer[n] = 0;
    return 0;
}

// Returns 0 when it did the set-up and 1 when the library was already set up.
QEL_API int qel_init(void)
{
    if (g_initCount)
        return 1;
    dl_load_settings();
    dl_codec_lock_create();
    h264_dec_init();
    g_initCount = 1;
    return 0;
}

QEL_API int qel_exit(void)
{
    if (!g_initCount)
        return 0;
    // Workers that a delete had to leave running end first: the host may
    // unmap code they return into.
    if (!vrk_thread_wait_all(5000)) {
        // The host may unload us next: a worker still running (in a host
        // callback, say) keeps our code mapped for as long as the process.
        dl_log("qel_exit: workers still run after 5 s; the library stays loaded");
        // Finds the path of this library from the address of one of its own functions. RTLD_NOLOAD
        // then loads nothing new and only adds RTLD_NODELETE to the library already in memory; the
        // handle is dropped on purpose, as nothing will close it.
        Dl_info self{};
        if (dladdr(reinterpret_cast<void *>(&qel_exit), &self) && self.dli_fname)
            dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
    h264_dec_cleanup();
    dl_codec_lock_destroy();
    g_initCount = 0;
    return 0;
}

QEL_API int qel_set_p2p_master(qel_session session, const char *host, int port, const char *path)
{
    vrk_ra *ra = connectionOf(session);
    if (!ra || !host || !path)
        return -1;
    return vrk_ra_set_p2p(ra, host, port, path);
}

QEL_API int qel_set_login(qel_session session, const char *host, int port, const char *user,
                          const char *password, int connect_timeout)
{
    vrk_ra *ra = connectionOf(session);
    if (!ra)
        return -1;
    return vrk_ra_set_login(ra, host, port, user, password, connect_timeout);
}

// Callback and user data change together under the gate that qel_report holds, so a callback is
// not called with another one's data. When this returns, no call of the old callback is still
// running on another thread.
QEL_API int qel_set_cb(qel_session session, qel_session_cb cb, void *user_data)
{
    qel_session_rt *rt = nullptr;
    qel_session_head *head = qel_find(session, 0, &rt);
    if (!head)
        return -1;
    std::lock_guard<std::recursive_mutex> gate(rt->gate);
    head->cb = cb;
    head->user_data = user_data;
    return 0;
}

// With a null callback qel_report skips the call and returns 0.
QEL_API int qel_del_cb(qel_session session) { return qel_set_cb(session, nullptr, nullptr); }

QEL_API int qel_num_cam(qel_session session) { return connectionNumber(session, &vrk_ra::cameras); }

QEL_API int qel_num_audio(qel_session session) { return connectionNumber(session, &vrk_ra::audios); }

QEL_API int qel_num_sensor(qel_session session) { return connectionNumber(session, &vrk_ra::sensors); }

QEL_API int qel_num_alarm(qel_session session) { return connectionNumber(session, &vrk_ra::alarms); }

QEL_API int qel_num_textin(qel_session session) { return connectionNumber(session, &vrk_ra::textins); }

QEL_API int qel_client_id(qel_session session) { return connectionNumber(session, &vrk_ra::client_id); }

QEL_API int qel_cam_valid(qel_session session, int channel)
{
    const vrk_ra *ra = cameraConnection(session, channel);
    // A channel in range can still be marked as not present, which also gives 0.
    return ra && ra->channels[channel].present ? 1 : 0;
}

// Returns the code and writes its text to the buffer; -1 means an unknown session. For example,
// code 4 with the stored text "dvr1" gives "Error: gethostbyname dvr1 failed!!".
QEL_API int qel_get_reason(qel_session session, char *buffer, int length)
{
    qel_session_head *head = qel_find(session, 0);
    if (!head)
        return -1;
    // A snapshot: the worker may set the reason meanwhile.
    int code;
    int32_t detail;
    char reasonText[sizeof head->reason_text];
    {
        // Held only for the copy, so the worker is not kept waiting while the text is formatted.
        std::lock_guard<std::mutex> lock(g_reasonLock);
        code = head->reason;
        detail = head->reason_detail;
        memcpy(reasonText, head->reason_text, sizeof reasonText);
    }
    reasonText[sizeof reasonText - 1] = 0;
    char text[256];
    // The fallback, overwritten below when the code has a text of its own.
    snprintf(text, sizeof text, "reason:%d", code);
    // Code 1 carries its whole message in the reason text. It goes through "%s" so that a percent
    // sign in it is not taken as a format.
    if (code == 1) {
        snprintf(text, sizeof text, "%s", reasonText);
    } else if (code == 47) {
        // Code 47 is explained by its detail; a detail other than these three leaves "reason:47".
        if (detail == -100)
            snprintf(text, sizeof text, "%s", "Network Port Mismatched!!");
        else if (detail == -101)
            snprintf(text, sizeof text, "%s", "Invalid Parameter!!");
        else if (detail == -102)
            snprintf(text, sizeof text, "%s", "DVR Storage is not initialized!!");
    } else {
        for (const ReasonRow &row : kReasons) {
            if (row.code != code)
                continue;
            // The row's text is the format here and is cut to fit text if the result is too long.
            // Row 64 with detail 258 gives "DB Ver0102 Not supported!!", as its placeholder prints
            // hexadecimal.
            if (row.arg == 's')
                snprintf(text, sizeof text, row.text, reasonText);
            else if (row.arg == 'd')
                snprintf(text, sizeof text, row.text, detail);
            else
                snprintf(text, sizeof text, "%s", row.text);
            break;
        }
    }
    copyOut(buffer, length, text);
    return code;
}

QEL_API int qel_get_model(qel_session session, char *buffer, int length)
{
    return copyConnectionText(session, buffer, length, &vrk_ra::model);
}

QEL_API int qel_get_ptz_driver(qel_session session, int channel, char *buffer, int length)
{
    const vrk_ra *ra = cameraConnection(session, channel);
    if (!ra)
        return -1;
    copyOut(buffer, length, ra->channels[channel].ptz_driver);
    return 0;
}

QEL_API int qel_get_cam_name(qel_session session, int channel, char *buffer, int length)
{
    const vrk_ra *ra = cameraConnection(session, channel);
    if (!ra)
        return -1;
    copyOut(buffer, length, ra->channels[channel].name);
    return 0;
}

// Gives 1 only while the worker runs and the connection is logged in: a worker still connecting
// counts as not connected, and so does one that has ended.
QEL_API int qel_connected(qel_session session)
{
    qel_session_head *head = qel_find(session, 0);
    if (!head || !head->connection || !head->worker)
        return 0;
    return head->worker->running && head->connection->logged_in ? 1 : 0;
}

// The one key it knows is "dvr version", and only after login. Anything else gives -1 and leaves
// *value as it was.
QEL_API int qel_get_data(qel_session session, const char *key, int *value)
{
    const vrk_ra *ra = connectionOf(session);
    if (!ra || !key || !value || strcmp(key, "dvr version") != 0 || !ra->logged_in)
        return -1;
    *value = int(ra->version);
    return 0;
}

// The one key it knows is "timesync". Unlike qel_get_data it needs no login, and the value is
// stored without a range check.
QEL_API int qel_set_data(qel_session session, const char *key, const int *value)
{
    vrk_ra *ra = connectionOf(session);
    if (!ra || !key || !value || strcmp(key, "timesync") != 0)
        return -1;
    ra->time_sync = *value;
    return 0;
}

QEL_API int qel_get_dvr_name(qel_session session, char *buffer, int length)
{
    return copyConnectionText(session, buffer, length, &vrk_ra::dvr_name);
}

// Returns 0 whether or not the key matched, so the result tells the host nothing.
QEL_API int qel_set_oem(qel_session session, const char *key)
{
    vrk_ra *ra = connectionOf(session);
    if (ra && key && dl_settings().oemKey == key)
        ra->oem = 1;
    return 0;
}

QEL_API int qel_get_oem(qel_session session, char *buffer, int length)
{
    return copyConnectionText(session, buffer, length, &vrk_ra::oem_text);
}

QEL_API int qel_get_authority(qel_session session) { return connectionNumber(session, &vrk_ra::authority); }

} // extern "C"

} // namespace qelint
