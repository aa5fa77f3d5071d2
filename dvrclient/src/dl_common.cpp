/*
 * Provides the shared services of the client: logging, a replaceable clock, a waitable event,
 * settings, text and path helpers, small file operations, the codec lock and byte encodings.
 * Sleeps, event timeouts and time readings go through the clock set by dl_set_clock, so a scaled
 * clock speeds all of them up together. Failed assertions are logged through dl_log and execution
 * goes on. Settings are one global object that dl_load_settings replaces as a whole and
 * dl_scramble reads its table from. The codec lock has to be created before it is taken and
 * destroyed after its last use.
 */
#include "dl_common.h"

#include <atomic>
#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <strings.h>
#include <linux/futex.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qelint {

// Logs and returns, never aborts, so the caller still has to handle the failed condition itself.
int dl_assert(const char *file, int line)
{
    dl_log("dl_assert %s:%d", file ? file : "?", line);
    return 1;
}

namespace {

std::atomic<dl_log_sink> g_sink{nullptr};

class SystemClock : public DlClock {
public:
    // Steady time does not jump when the system's date is set, so differences between two readings
    // hold. Its origin is arbitrary; wallMs is the one that gives a date.
    int64_t ticksMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    int64_t wallMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    std::chrono::microseconds realPause(int64_t ms) override { return std::chrono::milliseconds(ms); }
};

SystemClock g_systemClock;
std::atomic<DlClock *> g_clock{&g_systemClock};

// No lock guards this object, so it has to be loaded before other threads read it.
DlSettings g_settings;

struct CodecLock {
    std::mutex mutex;
    int validity = 28;
};
CodecLock *g_codecLock = nullptr;

} // namespace

void dl_log(const char *format, ...)
{
    char line[1024];
    va_list ap;
    va_start(ap, format);
    // Longer messages are cut to 1023 characters. The sink gets a pointer into this stack buffer
    // and must copy the text if it wants to keep it.
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    if (dl_log_sink sink = g_sink.load())
        sink(line);
    else
        fprintf(stderr, "qel: %s\n", line);
}

void dl_set_log_sink(dl_log_sink sink) { g_sink.store(sink); }

DlClock &dl_clock() { return *g_clock.load(); }
// The clock is not owned: it has to outlive its use here. Null brings the system clock back.
void dl_set_clock(DlClock *clock) { g_clock.store(clock ? clock : &g_systemClock); }

// A scale that is zero, negative or not a number becomes 1, which keeps the division in realPause
// valid.
DlScaledClock::DlScaledClock(double scale, int64_t wallStartMs)
    : m_scale(scale > 0 ? scale : 1), m_wallStart(wallStartMs), m_start(std::chrono::steady_clock::now())
{
}

int64_t DlScaledClock::ticksMs()
{
    const auto real = std::chrono::steady_clock::now() - m_start;
    return int64_t(std::chrono::duration<double, std::milli>(real).count() * m_scale);
}

int64_t DlScaledClock::wallMs() { return m_wallStart + ticksMs(); }

// The inverse of ticksMs: at scale 10, a pause of 500 ms lasts 50000 microseconds, in which the
// scaled clock advances by those 500 ms.
std::chrono::microseconds DlScaledClock::realPause(int64_t ms)
{
    return std::chrono::microseconds(int64_t(double(ms) * 1000.0 / m_scale));
}

void dl_sleep_ms(int64_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(dl_clock().realPause(ms));
}

int64_t dl_time_s() { return dl_clock().wallMs() / 1000; }

namespace {

// Waits while *word holds value, at most `left` when it is not negative.
void futexWait(std::atomic<uint32_t> &word, uint32_t value, std::chrono::nanoseconds left)
{
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex word is 32 bits");
    timespec ts{};
    timespec *timeout = nullptr;
    // A negative time leaves the timeout null, which the kernel takes as a wait without end.
    if (left.count() >= 0) {
        ts.tv_sec = time_t(left.count() / 1000000000);
        ts.tv_nsec = long(left.count() % 1000000000);
        timeout = &ts;
    }
    // The kernel sleeps only if the word still holds value, so a set() that slips in after the
    // caller's load is not missed. The result is not looked at: a wake, a signal and a timeout all
    // lead back to the loop in DlEvent::wait, which checks again.
    syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), FUTEX_WAIT_PRIVATE, value, timeout, nullptr, 0);
}

} // namespace

void DlEvent::set()
{
    // The exchange sets the event and clears the waiters bit in one step, so the system call is
    // made only when a thread may be asleep. All sleepers are woken, and the event stays set until
    // reset().
    if (m_state.exchange(kSet) & kWaiters)
        syscall(SYS_futex, reinterpret_cast<uint32_t *>(&m_state), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr,
                0);
}

void DlEvent::reset() { m_state.fetch_and(~kSet); }

// True once the event is set, false when the time is up; a negative ms waits without end and 0
// only polls.
bool DlEvent::wait(int64_t ms)
{
    using Clock = std::chrono::steady_clock;
    const bool forever = ms < 0;
    // The deadline is fixed once in real time, so early wakes do not lengthen the wait.
    const Clock::time_point deadline = forever ? Clock::time_point::max() : Clock::now() + dl_clock().realPause(ms);
    for (;;) {
        uint32_t s = m_state.load();
        // Checked before the time left, so an event already set is reported even when the deadline
        // has passed.
        if (s & kSet)
            return true;
        std::chrono::nanoseconds left{-1};
        if (!forever) {
            left = deadline - Clock::now();
            if (left.count() <= 0)
                return false;
        }
        // The waiters bit has to be in the word before the thread sleeps, or set() would skip the
        // wake. If the exchange fails, the word may have changed, perhaps to set, so it is read
        // afresh.
        if (!(s & kWaiters)) {
            if (!m_state.compare_exchange_weak(s, s | kWaiters))
                continue;
            // The local copy must equal the word in memory, or the futex call would return at once
            // and the loop would spin.
            s |= kWaiters;
        }
        futexWait(m_state, s, left);
    }
}

const DlSettings &dl_settings() { return g_settings; }

static int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

static std::string trimmed(const std::string &s)
{
    size_t b = 0, e = s.size();
    // The cast matters: isspace is undefined for negative values, which bytes above 127 are where
    // char is signed.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

void dl_load_settings()
{
    // Starts from the defaults and is assigned to the global at the end, so a key removed from the
    // file falls back to its default on the next load. Without a file the defaults apply.
    DlSettings settings;
    std::string path;
    const char *xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg)
        path = xdg;
    else if (const char *home = getenv("HOME"))
        path = std::string(home) + "/.config";
    path += "/qel-no-decode.conf";
    if (FILE *f = fopen(path.c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, f)) {
            const std::string text = line;
            // Split at the first equals sign, so a value may contain more of them. Lines without
            // one are skipped.
            const size_t eq = text.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = trimmed(text.substr(0, eq));
            const std::string value = trimmed(text.substr(eq + 1));
            if (key == "LoginScrambleTable") {
                uint8_t table[15];
                bool ok = value.size() == 30;
                // Two digits make a byte, high one first: "1f" gives 1 * 16 + 15 = 31. The loop
                // stops at the first bad pair, and the local table is copied only when all 15
                // bytes were read.
                for (size_t i = 0; ok && i < 15; ++i) {
                    const int hi = hexValue(value[2 * i]), lo = hexValue(value[2 * i + 1]);
                    ok = hi >= 0 && lo >= 0;
                    table[i] = uint8_t(hi * 16 + lo);
                }
                if (ok)
                    memcpy(settings.scrambleTable, table, sizeof table);
                else
                    dl_log("LoginScrambleTable is not 30 hexadecimal digits; the zero table is used");
            } else if (key == "OemKey") {
                settings.oemKey = value;
            } else if (key == "P2PMasterHost") {
                settings.p2pMasterHost = value;
            } else if (key == "P2PMasterPassword") {
                settings.p2pMasterPassword = value;
            } else if (key == "TrustedSetupFile") {
                std::string digest;
                // Lowered first, so the check needs one case only and the list holds one spelling.
                // Each valid line adds an entry, whereas a repeated single-valued key keeps its
                // last valid value.
                for (char c : value)
                    digest += char(std::tolower(static_cast<unsigned char>(c)));
                if (digest.size() == 64 && digest.find_first_not_of("0123456789abcdef") == std::string::npos)
                    settings.trustedSetupFiles.push_back(digest);
                else
                    dl_log("TrustedSetupFile is not 64 hexadecimal digits; the line is ignored");
            }
        }
        fclose(f);
    }
    g_settings = settings;
}

bool dl_path_contains(const char *path, const char *part)
{
    return path && part && strcasestr(path, part) != nullptr;
}

bool dl_path_ends_with(const char *path, const char *tail)
{
    if (!path || !tail)
        return false;
    const size_t n = strlen(path), m = strlen(tail);
    // The length test comes first, as path + n - m would otherwise point before the string. Case
    // is ignored.
    return n >= m && strcasecmp(path + n - m, tail) == 0;
}

bool dl_path_is_single_file(const char *path)
{
    // The extension may stand anywhere in the path and in either case, so "a.DMD.bak" counts too.
    return dl_path_contains(path, ".dmd") || dl_path_contains(path, ".exe");
}

void dl_text_copy(char *out, size_t outSize, const void *in, size_t count)
{
    if (!out || outSize == 0)
        return;
    const auto *src = static_cast<const unsigned char *>(in);
    size_t n = 0;
    if (src) {
        // Stops one byte short of outSize to keep room for the terminator; with a null source the
        // result is an empty string.
        while (n < count && n + 1 < outSize && src[n] != 0)
            ++n;
        // A cut inside a sequence drops the sequence's started bytes.
        if (n < count && src[n] != 0 && n > 0) {
            // Steps back over continuation bytes to the lead byte and compares the bytes kept with
            // the length it announces. With outSize 4 and the bytes 61 E2 82 AC, n is 3, the lead
            // E2 needs 3 bytes but has 2, so n becomes 1. A complete sequence stays.
            size_t start = n;
            while (start > 0 && (src[start - 1] & 0xC0) == 0x80)
                --start;
            if (start > 0 && src[start - 1] >= 0xC0) {
                const unsigned char lead = src[start - 1];
                const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
                if (n - (start - 1) < need)
                    n = start - 1;
            }
        }
        memcpy(out, src, n);
    }
    out[n] = 0;
}

void dl_export_copy(char *buffer, int length, const char *text)
{
    if (!buffer || length <= 0)
        return;
    strncpy(buffer, text ? text : "", size_t(length < 255 ? length : 255));
}

int dl_acp_to_utf8(char *out, const char *in)
{
    if (!out)
        return 0;
    // The bytes are copied as they are, with no conversion. The caller's buffer must hold 255
    // bytes, terminator included.
    dl_text_copy(out, 255, in, in ? strlen(in) : 0);
    return 0;
}

double dl_time_of_day_ms()
{
    const int64_t wall = dl_clock().wallMs();
    const time_t seconds = time_t(wall / 1000);
    // The local time of a second is looked up once per thread: localtime_r
    // takes the C library's time-zone lock, which every live channel worker
    // would otherwise contend for several times a frame.
    thread_local time_t cachedSecond = -1;
    thread_local int cachedMs = 0;
    if (seconds != cachedSecond) {
        struct tm local;
        localtime_r(&seconds, &local);
        // Milliseconds since local midnight: 01:02:03 gives 3723 * 1000 = 3723000, and the part
        // below a second is added on return, outside the cache.
        cachedMs = (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000;
        cachedSecond = seconds;
    }
    return double(cachedMs + int(wall % 1000));
}

int dl_delete_file(const char *path)
{
    if (path)
        unlink(path);
    return 0;
}

int dl_move_file(const char *from, const char *to)
{
    // An existing target is replaced. The result is not reported, so a caller that needs to know
    // has to check the files.
    if (from && to)
        rename(from, to);
    return 0;
}

int dl_copy_file(const char *from, const char *to)
{
    if (!from || !to)
        return 0;
    // The source is opened first, so a missing one does not truncate an existing target.
    FILE *in = fopen(from, "rb");
    if (!in)
        return 0;
    if (FILE *out = fopen(to, "wb")) {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
            if (fwrite(buffer, 1, n, out) != n)
                break;
        fclose(out);
    }
    fclose(in);
    return 0;
}

int dl_home_dir(char *out)
{
    if (!out)
        return -1;
    const char *drive = getenv("HOMEDRIVE");
    const char *path = getenv("HOMEPATH");
    int n;
    // Either of the two variables is enough to take precedence over HOME. The caller's buffer must
    // hold 256 bytes.
    if (drive || path) {
        n = snprintf(out, 256, "%s%s", drive ? drive : "", path ? path : "");
    } else {
        const char *home = getenv("HOME");
        n = snprintf(out, 256, "%s", home ? home : "");
    }
    // Cut to 255 bytes without splitting a sequence.
    if (n >= 255) {
        char whole[256];
        memcpy(whole, out, 256);
        dl_text_copy(out, 256, whole, 255);
    }
    return n < 0 ? 0 : n;
}

namespace {

// An existing file opened for reading; nullptr without a path.
FILE *openForReading(const char *path) { return path ? fopen(path, "rb") : nullptr; }

} // namespace

int dl_file_exists(const char *path)
{
    // A file that cannot be opened for reading counts as absent.
    FILE *f = openForReading(path);
    if (!f)
        return 0;
    fclose(f);
    return 1;
}

int dl_file_size(const char *path)
{
    FILE *f = openForReading(path);
    if (!f)
        return 0;
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    fclose(f);
    return size < 0 ? 0 : int(size);
}

int dl_make_dir(const char *path)
{
    if (!path)
        return -1;
    // A name that already exists counts as success. Parent directories are not created.
    if (mkdir(path, 0777) == 0 || errno == EEXIST)
        return 0;
    return -1;
}

bool dl_codec_lock_create()
{
    // Repeated calls keep the existing lock. The pointer itself is unguarded, so creation belongs
    // before the threads that use it and destruction after them.
    if (!g_codecLock)
        g_codecLock = new CodecLock;
    return true;
}

void dl_codec_lock_destroy()
{
    if (g_codecLock && g_codecLock->validity != 28)
        DL_ASSERT();
    delete g_codecLock;
    g_codecLock = nullptr;
}

namespace {

// The codec lock is made; its absence is asserted.
bool codecLockMade()
{
    if (g_codecLock && g_codecLock->validity == 28)
        return true;
    DL_ASSERT();
    return false;
}

} // namespace

int dl_codec_lock()
{
    // Returns 0 even when there is no lock and nothing was taken. The mutex is not recursive: a
    // thread must not lock it twice, and the one that locked it has to unlock it.
    if (codecLockMade())
        g_codecLock->mutex.lock();
    return 0;
}

int dl_codec_unlock()
{
    if (codecLockMade())
        g_codecLock->mutex.unlock();
    return 0;
}

void dl_list_append(dl_node **head, dl_node *node)
{
    if (!head || !node)
        return;
    // Cuts off whatever followed the node, so nodes are appended one at a time. The walk to the
    // end makes each append cost the list's length.
    node->next = nullptr;
    if (!*head) {
        *head = node;
        return;
    }
    dl_node *last = *head;
    while (last->next)
        last = last->next;
    last->next = node;
}

void dl_base64_encode(const uint8_t *in, char *out, unsigned count)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (!out)
        return;
    unsigned o = 0;
    // Each group of up to three bytes makes four characters, so out needs 4 * ((count + 2) / 3) +
    // 1 bytes. A null input gives an empty string.
    for (unsigned i = 0; in && i < count; i += 3) {
        const unsigned rest = count - i;
        // Absent bytes count as zero bits and their characters become "=": the two bytes "Ma" give
        // v = 0x4D6100 and "TWE=".
        const uint32_t v = uint32_t(in[i]) << 16 | (rest > 1 ? uint32_t(in[i + 1]) << 8 : 0) | (rest > 2 ? in[i + 2] : 0);
        out[o++] = alphabet[(v >> 18) & 63];
        out[o++] = alphabet[(v >> 12) & 63];
        out[o++] = rest > 1 ? alphabet[(v >> 6) & 63] : '=';
        out[o++] = rest > 2 ? alphabet[v & 63] : '=';
    }
    out[o] = 0;
}

char *dl_base64_321(const uint8_t *in)
{
    if (!in)
        return nullptr;
    // 321 bytes are 107 groups, so 428 characters and the terminator. The caller releases the
    // result with free; it is null when memory is short.
    char *out = static_cast<char *>(malloc(429));
    if (out)
        dl_base64_encode(in, out, 321);
    return out;
}

int64_t dl_swap64_pair(uint32_t first, uint32_t second)
{
    // Each word is swapped on its own and the first becomes the high half: first 0 and second
    // 0x01000000 give 1.
    return int64_t((uint64_t(__builtin_bswap32(first)) << 32) + __builtin_bswap32(second));
}

int64_t dl_swap64(int64_t value) { return int64_t(__builtin_bswap64(uint64_t(value))); }

void dl_put_u32(std::vector<uint8_t> &out, uint32_t v, bool big_endian)
{
    // The bytes are appended as they lie in memory, so without the flag the order is the host's.
    // On a little-endian host 1 becomes 01 00 00 00, or 00 00 00 01 with the flag.
    const uint32_t x = big_endian ? htonl(v) : v;
    const auto *p = reinterpret_cast<const uint8_t *>(&x);
    out.insert(out.end(), p, p + 4);
}

int dl_scramble(const char *text, char *out, int length)
{
    if (!out)
        return 0;
    const uint8_t *table = g_settings.scrambleTable;
    // The table repeats every 15 bytes, and a second pass with the same table restores the text.
    // Exactly length bytes are read, with no stop at a zero byte, and out needs length + 1. The
    // result may contain zeros, so its length has to be carried separately.
    for (int i = 0; text && i < length; ++i)
        out[i] = char(uint8_t(text[i]) ^ table[i % 15]);
    out[length > 0 ? length : 0] = 0;
    return 0;
}

} // namespace qelint
