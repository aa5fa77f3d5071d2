// The remote-setup session: its worker logs in, checks the setup right,
// fetches the module the DVR offers with its configuration (and image),
// reusing local copies whose size and CRC-32 match, and then shows the
// module inside the host's window (0x55AA DVRs) or leaves the setup
// program to qel_setup_run (0x5AA5 DVRs). Nothing the DVR sent is unpacked,
// loaded or started unless its SHA-256 is one of the trusted digests, and
// what was checked is what runs: a sealed copy (qel_setup_seal). The archive
// goes into a fresh private folder of its own, never the home folder.
#include "qel_session.h"

#include "dl_common.h"
#include "qel_setup.h"
#include "qel_setup_caps.h"
#include "qel_setup_unpack.h"
#include "vrk_ra_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <mutex>
#include <new>
#include <vector>

namespace qelint {

namespace {

constexpr int32_t kSetupValidity = 3913;
constexpr size_t kField = kSetupFieldMax + 1;

enum : int32_t {
    kReasonNoWindow = 82,
    kReasonLoad = 87,
    kReasonNoNew = 88,
    kReasonNoDelete = 89,
    kReasonNoSetLogin = 90,
    kReasonNoDoModal = 92,
    kReasonNoExit = 93,
    kReasonNoGetWnd = 94,
    kReasonNewFailed = 95,
    kReasonNoSetCfg = 96,
    kReasonNoSetLang = 97,
    kReasonNoGivenModule = 98,
    kReasonGivenMissing = 99,
    kReasonCreateFailed = 100,
    kReasonNoSetupRight = 101,
};
enum : uint16_t { kLeCheck = 0x1312, kLeModuleNumber = 0x1311, kBeCaps = 0x0600, kBeStart = 0x0601 };
constexpr uint32_t kSetupRight = 0x1;
constexpr const char *kProgramName = "rs.win32.exe";

struct setup_record {
    qel_session_head head;
    char module_path[kField];
    char cfg_path[kField];
    char img_path[kField];
    char log_word[kField];
    char given[kField];
    char lang[kField];
    char folder[kField];
    // The private folder the archive went into ("" when none), and the
    // SHA-256 of the setup program as it was unpacked there.
    char unpacked[kField];
    char program_digest[65];
    unsigned long host_window;
    void *library;
    // The sealed copy the library was loaded from, open while it is loaded
    // (its name must not be reused by another copy meanwhile).
    int module_fd;
    int32_t x, y, width, height;
    unsigned long module_window;
    intptr_t object;
    qel_module_exit_fn exit_fn;
    qel_module_delete_fn delete_fn;
    std::atomic<uint32_t> shown;
    // Set by disconnect and delete under the worker's lock: a module not
    // shown by then is not shown at all.
    int32_t closing;
    qel_session_rt *rt;
    int32_t validity;
};

std::atomic<uint32_t> g_unique{0};

// Setup programs started and not yet reaped. They are never waited for:
// each new session, run and delete reaps those that have ended (a thread
// left waiting could outlive the library's code).
std::mutex g_childrenLock;
std::vector<pid_t> g_children;

void reapChildren(pid_t started = -1)
{
    std::lock_guard<std::mutex> lock(g_childrenLock);
    if (started > 0)
        g_children.push_back(started);
    for (size_t i = 0; i < g_children.size();) {
        if (waitpid(g_children[i], nullptr, WNOHANG) != 0) {
            g_children[i] = g_children.back();
            g_children.pop_back();
        } else {
            ++i;
        }
    }
}

int report(setup_record *s, int event, int64_t value) { return qel_report(&s->head, s->rt, event, value); }

setup_record *find(qel_session session) { return qel_find_record<setup_record>(session, kSetupValidity); }

void setReason(setup_record *s, int32_t code, const std::string &text = std::string())
{
    qel_set_reason(&s->head, code);
    dl_text_copy(s->head.reason_text, sizeof s->head.reason_text, text.c_str(), text.size());
}

// A field of the record, under the worker's lock (the host reads them).
void store(setup_record *s, char *field, const std::string &value)
{
    vrk_thread_lock(s->head.worker);
    dl_text_copy(field, kField, value.c_str(), kSetupFieldMax);
    vrk_thread_unlock(s->head.worker);
}

std::string load(setup_record *s, const char *field)
{
    vrk_thread_lock(s->head.worker);
    std::string value(field);
    vrk_thread_unlock(s->head.worker);
    return value;
}

// The configuration file goes with the module that used it.
void removeConfiguration(setup_record *s)
{
    vrk_thread_lock(s->head.worker);
    if (s->cfg_path[0])
        unlink(s->cfg_path);
    s->cfg_path[0] = 0;
    vrk_thread_unlock(s->head.worker);
}

// Exit on a module that shows (from the host's thread); under the lock, so
// that the worker cannot delete the object meanwhile, nor start showing one
// after it.
void exitModule(setup_record *s)
{
    vrk_thread_lock(s->head.worker);
    s->closing = 1;
    if (s->object && s->exit_fn)
        s->exit_fn(s->object);
    vrk_thread_unlock(s->head.worker);
}

// Takes the module object out of the record and deletes it.
void deleteModule(setup_record *s)
{
    vrk_thread_lock(s->head.worker);
    const intptr_t object = s->object;
    const qel_module_delete_fn del = s->delete_fn;
    s->object = 0;
    s->exit_fn = nullptr;
    s->delete_fn = nullptr;
    s->module_window = 0;
    vrk_thread_unlock(s->head.worker);
    if (object && del)
        del(object);
}

void freeLibrary(setup_record *s)
{
    vrk_thread_lock(s->head.worker);
    void *library = s->library;
    const int fd = s->module_fd;
    s->library = nullptr;
    s->module_fd = -1;
    vrk_thread_unlock(s->head.worker);
    if (library)
        dlclose(library);
    if (fd >= 0)
        close(fd);
}

int removeOne(const char *path, const struct stat *, int type, struct FTW *)
{
    if (type == FTW_DP)
        rmdir(path);
    else
        unlink(path);
    return 0;
}

// Takes the private folder of an earlier unpacking away, links and all
// (never following one).
void removeUnpacked(setup_record *s)
{
    vrk_thread_lock(s->head.worker);
    const std::string folder = s->unpacked;
    s->unpacked[0] = 0;
    s->program_digest[0] = 0;
    vrk_thread_unlock(s->head.worker);
    if (!folder.empty())
        nftw(folder.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}

// The folder of the local files: the module folder, or the home directory
// (always for the 0x55AA modules).
std::string folderOf(setup_record *s, bool homeOnly)
{
    if (!homeOnly) {
        const std::string folder = load(s, s->folder);
        if (!folder.empty())
            return folder;
    }
    char home[256];
    dl_home_dir(home);
    return home;
}

bool exchange(setup_record *s, uint16_t cmd, const void *body, uint32_t length, const uint8_t **replyBody,
              uint32_t *replyLength)
{
    return qel_exchange(&s->head, cmd, body, length, replyBody, replyLength);
}

// A local name the record's fields can hold; false (reason 29) otherwise.
bool fits(setup_record *s, const std::string &path)
{
    if (path.size() <= kSetupFieldMax)
        return true;
    setReason(s, kReasonLocalFile, path.substr(0, 200));
    return false;
}

std::string hex8(uint32_t v)
{
    char text[9];
    snprintf(text, sizeof text, "%08x", v);
    return text;
}

std::string dec(int v, int width)
{
    char text[16];
    snprintf(text, sizeof text, "%0*d", width, v);
    return text;
}

// Two numbers no other file of this process uses.
std::string uniquePart()
{
    return hex8(uint32_t(getpid())) + "." + hex8(g_unique.fetch_add(1) + uint32_t(dl_clock().ticksMs()));
}

// Fetches a DVR file to "<local>.tmp" and moves it over the local name; a
// fetch that brought no bytes fails.
int download(setup_record *s, const std::string &dvrPath, const std::string &local)
{
    const std::string tmp = local + ".tmp";
    const int64_t got = vrk_ra_fetch_file(s->head.connection, dvrPath.c_str(), tmp.c_str(), nullptr, nullptr);
    if (got < 0) {
        qel_copy_reason(&s->head);
        return -1;
    }
    if (got == 0) {
        setReason(s, kReasonDvrFile, dvrPath);
        return -1;
    }
    if (rename(tmp.c_str(), local.c_str()) != 0) {
        setReason(s, kReasonLocalFile, local);
        return -1;
    }
    return 0;
}

// The local copy is kept when its size and CRC-32 are the DVR's; else the
// step is reported (when one is given) and the file fetched.
int fetchIfChanged(setup_record *s, const std::string &dvrPath, const std::string &local, uint32_t crc,
                   uint32_t size, int step)
{
    uint32_t localCrc = 0, localSize = 0;
    if (qel_setup_local_crc(local.c_str(), &localCrc, &localSize) == 0 && localCrc == crc && localSize == size)
        return 0;
    if (step >= 0)
        report(s, QEL_EV_SETUP_STEP, step);
    return download(s, dvrPath, local);
}

bool fileInfo(setup_record *s, const std::string &dvrPath, uint32_t *crc, uint32_t *size)
{
    if (vrk_ra_file_info(s->head.connection, dvrPath.c_str(), crc, size) != 0) {
        qel_copy_reason(&s->head);
        return false;
    }
    return true;
}

// A DVR file kept as stem + its CRC-32 + ext (fetched unless the local copy
// has its size and CRC-32), the local name stored in field.
int fetchByCrc(setup_record *s, const std::string &dvrPath, const std::string &stem, const char *ext, int step,
               char *field)
{
    uint32_t crc = 0, size = 0;
    if (!fileInfo(s, dvrPath, &crc, &size))
        return -1;
    const std::string local = stem + hex8(crc) + ext;
    if (!fits(s, local) || fetchIfChanged(s, dvrPath, local, crc, size, step) != 0)
        return -1;
    store(s, field, local);
    return 0;
}

// Where the private folders of the archives go: "tmp" in the module folder
// (the host's work area) when one is set, else the system's temporary
// folder; never the home or the current folder.
std::string unpackParent(setup_record *s)
{
    const std::string folder = load(s, s->folder);
    if (!folder.empty()) {
        const std::string tmp = folder + "/tmp";
        if (mkdir(tmp.c_str(), 0700) != 0 && errno != EEXIST)
            return std::string();
        struct stat st;
        // Ours and a folder, not a link to one elsewhere.
        if (lstat(tmp.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            return std::string();
        return tmp;
    }
    const char *tmpdir = getenv("TMPDIR");
    return tmpdir && tmpdir[0] == '/' ? tmpdir : "/tmp";
}

// The unpacker's listing, line by line through the library's log.
struct ListingLog {
    std::string pending;
};

ssize_t listingWrite(void *cookie, const char *buffer, size_t size)
{
    auto *l = static_cast<ListingLog *>(cookie);
    l->pending.append(buffer, size);
    for (size_t at; (at = l->pending.find('\n')) != std::string::npos;) {
        if (at)
            dl_log("%s", l->pending.substr(0, at).c_str());
        l->pending.erase(0, at + 1);
    }
    return ssize_t(size);
}

int listingClose(void *cookie)
{
    auto *l = static_cast<ListingLog *>(cookie);
    if (!l->pending.empty())
        dl_log("%s", l->pending.c_str());
    delete l;
    return 0;
}

FILE *openListing()
{
    static const cookie_io_functions_t io = {nullptr, listingWrite, nullptr, listingClose};
    auto *l = new (std::nothrow) ListingLog;
    FILE *f = l ? fopencookie(l, "w", io) : nullptr;
    if (!f)
        delete l;
    return f;
}

// The archive checked (from a sealed copy) before anything of it is
// written, then unpacked from that copy into a fresh private folder (0700).
// An untrusted or broken archive leaves nothing.
void unpackArchive(setup_record *s, const std::string &archive)
{
    removeUnpacked(s);
    std::string digest;
    const int sealed = qel_setup_seal(archive.c_str(), &digest);
    if (sealed < 0) {
        dl_log("setup: the archive %s cannot be read", archive.c_str());
        return;
    }
    if (!qel_setup_trusted_digest(digest, archive.c_str())) {
        close(sealed);
        return;
    }
    const std::string parent = unpackParent(s);
    std::string folder = parent + "/rs.XXXXXX";
    if (parent.empty() || folder.size() > kSetupFieldMax || !mkdtemp(&folder[0])) {
        dl_log("setup: no private folder for the archive can be made");
        close(sealed);
        return;
    }
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::vector<qel_unpacked_file> written;
    FILE *listing = openListing();
    const int result = dir < 0 || !listing ? 1 : qel_setup_unpack_fd(dir, sealed, listing, &written);
    if (listing)
        fclose(listing);
    if (dir >= 0)
        close(dir);
    close(sealed);
    std::string program;
    for (const qel_unpacked_file &f : written)
        if (f.name == kProgramName)
            program = f.sha256;
    vrk_thread_lock(s->head.worker);
    dl_text_copy(s->unpacked, kField, folder.c_str(), kSetupFieldMax);
    dl_text_copy(s->program_digest, sizeof s->program_digest, program.c_str(), program.size());
    vrk_thread_unlock(s->head.worker);
    // Half an archive is no setup program.
    if (result != 0)
        removeUnpacked(s);
}

// 0x5AA5 DVRs: the capability text, the start check, then the archive, its
// unpacking, the configuration and the image.
int prepareArchive(setup_record *s)
{
    vrk_ra *ra = s->head.connection;
    if (!s->head.cb)
        return -1;
    report(s, QEL_EV_SETUP_STEP, 0);
    const uint32_t zero = 0;
    const uint8_t *body;
    uint32_t length;
    if (!exchange(s, kBeCaps, &zero, 4, &body, &length))
        return -1;
    qel_setup_caps caps;
    if (const int reason = qel_setup_parse_caps(body, length, &caps)) {
        setReason(s, reason);
        return -1;
    }
    if (!exchange(s, kBeStart, nullptr, 0, &body, &length))
        return -1;
    if (vrk_ra_body_u32(body, length, 0, true) != 0) {
        setReason(s, kReasonSetupStart);
        return -1;
    }
    report(s, QEL_EV_SETUP_STEP, 1);
    const std::string folder = folderOf(s, false);
    const std::string model = qel_setup_name_part(ra->model);
    std::string module = load(s, s->given);
    if (module.empty()) {
        uint32_t crc = 0, size = 0;
        if (!fileInfo(s, caps.dll, &crc, &size))
            return -1;
        module = folder + "/rs.win32#" + model + "#" + hex8(crc) + "#" + hex8(size) + ".7z";
        if (!fits(s, module) || fetchIfChanged(s, caps.dll, module, crc, size, 2) != 0)
            return -1;
    }
    store(s, s->module_path, module);
    dl_make_dir(folder.c_str());
    report(s, QEL_EV_SETUP_STEP, 3);
    // Its result does not stop the preparation; without a program
    // qel_setup_run starts nothing.
    unpackArchive(s, module);

    const std::string stem = folder + "/" + model + "#";
    if (fetchByCrc(s, caps.conf, stem, ".conf", 4, s->cfg_path) != 0 ||
        fetchByCrc(s, caps.img, stem, ".png", 5, s->img_path) != 0)
        return -1;
    store(s, s->log_word, caps.log);
    report(s, QEL_EV_SETUP_STEP, 5);
    return 0;
}

// 0x1312: 0 allowed; else the refusal's value (reason 47) or -1.
int checkAllowed(setup_record *s)
{
    const uint8_t *body;
    uint32_t length;
    if (!exchange(s, kLeCheck, nullptr, 0, &body, &length))
        return -1;
    int32_t detail = 0;
    if (qel_setup_parse_check(body, length, &detail) != 0) {
        setReason(s, kReasonSetupRefused);
        s->head.reason_detail = detail;
        return detail;
    }
    return 0;
}

// Mode 3: the module "/dvr/rs.dll" by size and CRC-32, and for WM DVRs
// their configuration under a name of this session. Local copies of the
// module libraries end in ".so"; the DVR's names stay as they are.
int prepareWm(setup_record *s)
{
    vrk_ra *ra = s->head.connection;
    if (const int refused = checkAllowed(s))
        return refused;
    const std::string folder = folderOf(s, true);
    const std::string oem = qel_setup_name_part(ra->oem_text);
    std::string module = load(s, s->given);
    if (module.empty()) {
        const std::string dvrModule = "/dvr/rs.dll";
        uint32_t crc = 0, size = 0;
        if (!fileInfo(s, dvrModule, &crc, &size))
            return -1;
        module = folder + "/rs#" + oem + "-" + qel_setup_name_part(ra->model) + "#" + hex8(crc) + "#" + hex8(size) +
                 ".so";
        if (!fits(s, module) || fetchIfChanged(s, dvrModule, module, crc, size, -1) != 0)
            return -1;
    }
    store(s, s->module_path, module);
    if (ra->generation == 0) {
        const std::string cams = dec(ra->cameras, 2);
        const std::string dvrCfg = std::string("/dvr/") + ra->oem_text + "-WM" + cams + ".conf";
        const std::string cfg = folder + "/" + oem + "-WM" + cams + "." + uniquePart() + ".conf";
        if (!fits(s, cfg) || download(s, dvrCfg, cfg) != 0)
            return -1;
        store(s, s->cfg_path, cfg);
    }
    return 0;
}

// Mode 2: the module by its number (a local copy of that number is used as
// it is) and the configuration of the DVR's generation.
int prepareSt(setup_record *s)
{
    vrk_ra *ra = s->head.connection;
    if (const int refused = checkAllowed(s))
        return refused;
    const uint8_t *body;
    uint32_t length;
    int number = 0;
    if (!exchange(s, kLeModuleNumber, nullptr, 0, &body, &length))
        return -1;
    if (qel_setup_parse_module_number(body, length, &number) != 0) {
        qel_copy_reason(&s->head);
        return -1;
    }
    const std::string folder = folderOf(s, true);
    std::string module = load(s, s->given);
    if (module.empty()) {
        module = folder + "/rs#" + qel_setup_name_part(ra->model) + "#" + qel_setup_name_part(ra->oem_text) + "#" +
                 dec(number, 4) + ".so";
        if (!fits(s, module))
            return -1;
        if (!dl_file_exists(module.c_str()) && download(s, qel_setup_st_module_path(number), module) != 0)
            return -1;
    }
    store(s, s->module_path, module);
    const std::string cams = dec(ra->cameras, 2);
    const char *name = ra->generation == 2 ? "MXV0-ST" : ra->generation == 3 ? "MXV1-ST" : "ZI-DU";
    const std::string unique = uniquePart();
    const std::string cfg = folder + "/" + name + cams + "." + unique + ".conf";
    if (!fits(s, cfg) || download(s, std::string("/dvr/") + name + cams + ".conf", cfg) != 0)
        return -1;
    store(s, s->cfg_path, cfg);
    if (ra->generation != 2 && ra->generation != 3)
        download(s, std::string("/dvr/") + name + cams + ".dev", folder + "/" + name + cams + "." + unique + ".dev");
    return 0;
}

// Loads a module after its trust check, from the sealed copy that was
// checked (by its /proc name, never by a search); nullptr with reason 87.
// *fd is the copy's descriptor, to be closed once the library is.
void *openModule(setup_record *s, const std::string &path, int *fd)
{
    void *library = nullptr;
    std::string digest;
    *fd = qel_setup_seal(path.c_str(), &digest);
    if (*fd >= 0 && qel_setup_trusted_digest(digest, path.c_str())) {
        library = dlopen(qel_setup_fd_path(*fd).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            dl_log("setup: %s", dlerror());
    }
    if (!library) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
        setReason(s, kReasonLoad, path);
    }
    return library;
}

struct Entries {
    qel_module_new_fn create = nullptr;
    qel_module_delete_fn del = nullptr;
    qel_module_set_login_fn setLogin = nullptr;
    qel_module_set_cfg_fn setCfg = nullptr;
    qel_module_do_modal_fn doModal = nullptr;
    qel_module_exit_fn exit = nullptr;
    qel_module_set_lang_fn setLang = nullptr;
    qel_module_get_wnd_fn getWnd = nullptr;
};

// Finds the entry points in the order given; the first one missing sets its
// reason with the module's path.
bool findEntries(setup_record *s, void *library, const std::string &path, Entries *e, bool withWnd)
{
    struct Want {
        const char *name;
        void **slot;
        int32_t reason;
    };
    const Want wants[] = {
        {"New", reinterpret_cast<void **>(&e->create), kReasonNoNew},
        {"Delete", reinterpret_cast<void **>(&e->del), kReasonNoDelete},
        {"SetLogin", reinterpret_cast<void **>(&e->setLogin), kReasonNoSetLogin},
        {"SetCfg", reinterpret_cast<void **>(&e->setCfg), kReasonNoSetCfg},
        {"DoModal", reinterpret_cast<void **>(&e->doModal), kReasonNoDoModal},
        {"Exit", reinterpret_cast<void **>(&e->exit), kReasonNoExit},
        {"SetLang", reinterpret_cast<void **>(&e->setLang), kReasonNoSetLang},
        {"GetWndHandle", reinterpret_cast<void **>(&e->getWnd), kReasonNoGetWnd},
    };
    for (const Want &w : wants) {
        if (!withWnd && w.slot == reinterpret_cast<void **>(&e->getWnd))
            continue;
        *w.slot = dlsym(library, w.name);
        if (!*w.slot) {
            setReason(s, w.reason, path);
            return false;
        }
    }
    return true;
}

// The end of a showing: the object deleted, the configuration removed, the
// library freed.
void endShowing(setup_record *s)
{
    deleteModule(s);
    removeConfiguration(s);
    freeLibrary(s);
}

// The loaded module goes into the record, where disconnect and delete find
// it; false when they came first (the module is then not shown).
bool keepModule(setup_record *s, void *library, int fd, intptr_t object, const Entries &e)
{
    vrk_thread_lock(s->head.worker);
    s->library = library;
    s->module_fd = fd;
    s->object = object;
    s->exit_fn = e.exit;
    s->delete_fn = e.del;
    const bool show = !s->closing;
    vrk_thread_unlock(s->head.worker);
    return show;
}

uint32_t nowShown()
{
    const uint32_t t = uint32_t(dl_clock().ticksMs());
    return t ? t : 1;
}

// What a showing reads of the record once its module is kept.
struct Showing {
    Entries e;
    intptr_t object = 0;
    unsigned long host = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::string cfg, lang;
};

// The start of a showing: the module loaded, its entry points found
// (GetWndHandle when withWnd), its object made (newFailed: the reason when
// New gives none) and kept in the record, the host window's box read and
// the login handed to the module. -1 when any of that fails, 0 when a
// disconnect or delete came first (nothing is shown), 1 to show it.
int startShowing(setup_record *s, bool withWnd, int32_t newFailed, Showing *w)
{
    vrk_ra *ra = s->head.connection;
    const std::string path = load(s, s->module_path);
    int fd = -1;
    void *library = openModule(s, path, &fd);
    if (!library)
        return -1;
    auto unload = [&] {
        dlclose(library);
        close(fd);
    };
    if (!findEntries(s, library, path, &w->e, withWnd)) {
        unload();
        return -1;
    }
    w->object = w->e.create();
    if (!w->object) {
        setReason(s, newFailed, path);
        unload();
        return -1;
    }
    if (!keepModule(s, library, fd, w->object, w->e)) {
        endShowing(s);
        return 0;
    }
    vrk_thread_lock(s->head.worker);
    w->host = s->host_window;
    w->x = s->x;
    w->y = s->y;
    w->width = s->width;
    w->height = s->height;
    w->cfg = s->cfg_path;
    w->lang = s->lang;
    vrk_thread_unlock(s->head.worker);
    w->e.setLogin(w->object, ra->host, ra->port, ra->user, ra->password);
    return 1;
}

// Modes 2 and 3: the module's window becomes a child of the host window.
int showEmbedded(setup_record *s)
{
    vrk_ra *ra = s->head.connection;
    Showing w;
    const int loaded = startShowing(s, true, kReasonNewFailed, &w);
    if (loaded <= 0)
        return loaded;
    w.e.setCfg(w.object, w.cfg.c_str(), ra->model, ra->ntsc, 0, 0);
    const unsigned long window = w.e.getWnd(w.object);
    vrk_thread_lock(s->head.worker);
    s->module_window = window;
    vrk_thread_unlock(s->head.worker);
    if (qel_setup_embed(w.host, window, w.x, w.y, w.width, w.height, nullptr) != 0)
        dl_log("setup: the module's window stays where the module put it");
    s->shown = nowShown();
    w.e.doModal(w.object, w.host, 0, 0, 0, 0);
    endShowing(s);
    return 0;
}

// Mode 1: the given module as a dialog of its own.
int showPlain(setup_record *s)
{
    Showing w;
    const int loaded = startShowing(s, false, kReasonCreateFailed, &w);
    if (loaded <= 0)
        return loaded;
    w.e.setLang(w.object, w.lang.c_str());
    // Noted here too, so that a disconnect does not wait for it in vain.
    s->shown = nowShown();
    const int result = w.e.doModal(w.object, w.host, w.x, w.y, w.width, w.height);
    endShowing(s);
    return result;
}

void setLoggedIn(vrk_ra *ra, int32_t value)
{
    std::lock_guard<std::mutex> lock(*ra->sock_lock);
    ra->logged_in = value;
}

int runSession(setup_record *s)
{
    vrk_ra *ra = s->head.connection;
    if (!(ra->authority & kSetupRight)) {
        vrk_ra_close(ra);
        setReason(s, kReasonNoSetupRight);
        return -1;
    }
    int result;
    if (ra->big_endian) {
        result = prepareArchive(s);
    } else {
        switch (ra->protocol_mode) {
        case 1: {
            const std::string given = load(s, s->given);
            if (given.empty()) {
                setReason(s, kReasonNoGivenModule);
                return -1;
            }
            if (!dl_file_exists(given.c_str())) {
                setReason(s, kReasonGivenMissing, given);
                return -1;
            }
            store(s, s->module_path, given);
            result = 0;
            break;
        }
        case 2:
            result = prepareSt(s);
            break;
        case 3:
            result = prepareWm(s);
            break;
        default:
            setReason(s, kReasonNotSupported);
            return -1;
        }
    }
    if (result != 0)
        return result;
    report(s, QEL_EV_SETUP_READY, 0);
    vrk_ra_close(ra);
    // Under the connection's lock, as a close from the host clears it.
    setLoggedIn(ra, 1);
    if (!ra->big_endian)
        result = ra->protocol_mode == 1 ? showPlain(s) : showEmbedded(s);
    setLoggedIn(ra, 0);
    return result;
}

int worker(void *arg)
{
    auto *s = static_cast<setup_record *>(arg);
    s->head.reason_text[0] = 0;
    int result = 0;
    if (qel_worker_login(&s->head, s->rt, &result))
        result = runSession(s);
    qel_worker_end(&s->head, s->rt, result);
    return 0;
}

void freeRecord(void *record)
{
    auto *s = static_cast<setup_record *>(record);
    // The worker has ended: nobody else reads the record now.
    if (s->library)
        dlclose(s->library);
    s->library = nullptr;
    if (s->module_fd >= 0)
        close(s->module_fd);
    s->module_fd = -1;
    if (s->unpacked[0])
        nftw(s->unpacked, removeOne, 16, FTW_DEPTH | FTW_PHYS);
    qel_free_record<setup_record>(record);
}

// The exports that set one text field: -1 for an unknown handle or no text.
int storeText(qel_session session, char (setup_record::*field)[kField], const char *text)
{
    setup_record *s = find(session);
    if (!s || !text)
        return -1;
    store(s, s->*field, text);
    return 0;
}

} // namespace

extern "C" {

QEL_API qel_session qel_setup_new(int client_id)
{
    reapChildren();
    auto *s = qel_session_new<setup_record>(kConnSetup, client_id, kSetupValidity,
                                            [](setup_record &r) { r.module_fd = -1; });
    return reinterpret_cast<qel_session>(s);
}

QEL_API int qel_setup_delete(qel_session session)
{
    setup_record *s = find(session);
    if (!s)
        return -1;
    reapChildren();
    qel_unregister(&s->head);
    qel_mute(s->rt);
    exitModule(s);
    qel_delete_stop(&s->head, 1000);
    vrk_ra_close(s->head.connection);
    // A worker still inside the module ends it and frees the session.
    if (vrk_thread_orphan(s->head.worker, freeRecord)) {
        dl_log("setup: the module has not returned yet; the session is freed when it does");
        return 0;
    }
    deleteModule(s);
    freeRecord(s);
    return 0;
}

QEL_API int qel_setup_get_qt_version(qel_session session) { return find(session) ? 0 : -1; }

QEL_API int qel_setup_set_dll_path(qel_session session, const char *folder)
{
    setup_record *s = find(session);
    if (!s || !folder)
        return -1;
    dl_make_dir(folder);
    store(s, s->folder, folder);
    return 0;
}

QEL_API int qel_setup_connect(qel_session session)
{
    setup_record *s = find(session);
    if (!s)
        return -1;
    vrk_thread_lock(s->head.worker);
    const bool window = s->host_window != 0;
    vrk_thread_unlock(s->head.worker);
    if (!window) {
        qel_set_reason(&s->head, kReasonNoWindow);
        return -1;
    }
    if (vrk_thread_alive(s->head.worker))
        return -1;
    qel_unmute(s->rt);
    s->shown = 0;
    vrk_thread_lock(s->head.worker);
    s->closing = 0;
    vrk_thread_unlock(s->head.worker);
    return vrk_thread_start(s->head.worker, worker, s) == 0 ? 0 : -1;
}

QEL_API int qel_setup_disconnect(qel_session session)
{
    setup_record *s = find(session);
    if (!s)
        return -1;
    vrk_thread *t = s->head.worker;
    if (t->running && !s->shown) {
        for (int i = 0; i < 40 && t->running && !s->shown; ++i)
            dl_sleep_ms(100);
        dl_sleep_ms(300);
    }
    exitModule(s);
    const int result = qel_delete_stop(&s->head, 2000);
    // A module whose DoModal has not returned yet is deleted by the worker
    // when it does, never under it.
    if (!vrk_thread_alive(t)) {
        deleteModule(s);
        removeConfiguration(s);
    }
    return result;
}

QEL_API int qel_setup_run(qel_session session)
{
    setup_record *s = find(session);
    if (!s)
        return 1;
    const vrk_ra *ra = s->head.connection;
    reapChildren();
    const std::string cfg = load(s, s->cfg_path), img = load(s, s->img_path);
    const std::string host = ra->host, user = ra->user, password = ra->password;
    const int port = ra->port;
    if (host.empty() || user.empty() || cfg.empty() || img.empty() || port < 0 || port > 65534)
        return 1;
    // The program as it came out of the trusted archive, from a sealed
    // copy: a file put in its place since is not started.
    vrk_thread_lock(s->head.worker);
    const std::string folder = s->unpacked, expected = s->program_digest;
    vrk_thread_unlock(s->head.worker);
    if (folder.empty() || expected.empty())
        return 1;
    const std::string program = folder + "/" + kProgramName;
    std::string digest;
    const int sealed = qel_setup_seal(program.c_str(), &digest);
    if (sealed < 0)
        return 1;
    if (digest != expected) {
        dl_log("setup: %s is not the program the archive held; it is not run", program.c_str());
        close(sealed);
        return 1;
    }
    // One argument per value, no shell: nothing the DVR or the user sent
    // can become a command.
    const std::string portText = std::to_string(port);
    std::vector<std::string> args{program, "-i", host, "-p", portText, "-c", cfg, "-r", img, user, password};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const pid_t pid = qel_setup_start_sealed(sealed, folder.c_str(), argv.data());
    close(sealed);
    for (std::string &a : args)
        std::fill(a.begin(), a.end(), '\0');
    if (pid < 0)
        return 1;
    reapChildren(pid);
    return 0;
}

QEL_API int qel_setup_set_wnd(qel_session session, unsigned long window, int x, int y, int width, int height)
{
    setup_record *s = find(session);
    if (!s)
        return -1;
    vrk_thread_lock(s->head.worker);
    s->host_window = window;
    s->x = x;
    s->y = y;
    s->width = width;
    s->height = height;
    vrk_thread_unlock(s->head.worker);
    return 0;
}

QEL_API int qel_setup_set_dll(qel_session session, const char *path)
{
    return storeText(session, &setup_record::given, path);
}

QEL_API int qel_setup_set_lang(qel_session session, const char *language)
{
    return storeText(session, &setup_record::lang, language);
}

} // extern "C"

} // namespace qelint
