// The library's small utilities: the assertion hook, its log output, its one
// replaceable clock, manual-reset events, settings, text, files, Base64 and
// byte order. No Qt here: the library stands on the C and C++ run times.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace qelint {

// Checks that fail call the hook and carry on; the callers return their
// failure value without touching the bad object.
int dl_assert(const char *file, int line);
#define DL_ASSERT() dl_assert(__FILE__, __LINE__)

// An object of the library's own: not null and marked with its kind's
// validity word. A null, stale or foreign one calls the hook.
template <typename T>
bool dl_valid(const T *object, int32_t validity)
{
    if (object && object->validity == validity)
        return true;
    DL_ASSERT();
    return false;
}

// The library's log output (stderr unless a sink is set). Never given user
// names, passwords or scrambled credentials.
void dl_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
using dl_log_sink = void (*)(const char *line);
void dl_set_log_sink(dl_log_sink sink);

// Time of day, ticks and timed waits all go through one clock, so tests can
// run the library's pauses faster without changing its behaviour.
class DlClock {
public:
    virtual ~DlClock() = default;
    // Monotonic milliseconds.
    virtual int64_t ticksMs() = 0;
    // Milliseconds since 1970 (UTC).
    virtual int64_t wallMs() = 0;
    // The real time a pause of ms library milliseconds takes.
    virtual std::chrono::microseconds realPause(int64_t ms) = 0;
};
// The clock in use; the system clock unless a test set another.
DlClock &dl_clock();
// nullptr restores the system clock. Only while no worker runs.
void dl_set_clock(DlClock *clock);

// A clock running `scale` times faster than the system's, starting at the
// given wall time (ms since 1970); for tests.
class DlScaledClock : public DlClock {
public:
    DlScaledClock(double scale, int64_t wallStartMs);
    int64_t ticksMs() override;
    int64_t wallMs() override;
    std::chrono::microseconds realPause(int64_t ms) override;

private:
    double m_scale;
    int64_t m_wallStart;
    std::chrono::steady_clock::time_point m_start;
};

void dl_sleep_ms(int64_t ms);
// Seconds since 1970 on the library's clock (the C library's `time`).
int64_t dl_time_s();

// Manual-reset event on one futex word: a set nobody waits for costs no
// system call, and a wait costs one (the channel workers wait per frame).
class DlEvent {
public:
    DlEvent() = default;
    DlEvent(const DlEvent &) = delete;
    DlEvent &operator=(const DlEvent &) = delete;
    void set();
    void reset();
    // Waits up to ms (negative: no limit); true when the event was set.
    bool wait(int64_t ms);

private:
    static constexpr uint32_t kSet = 1, kWaiters = 2;
    std::atomic<uint32_t> m_state{0};
};

// Settings from "$XDG_CONFIG_HOME/qel-no-decode.conf", read by qel_init.
struct DlSettings {
    uint8_t scrambleTable[15] = {};
    std::string oemKey = "XMGA-KCUEK";
    // The P2P master server (empty: no master attempt can start) and its
    // connection password (8 bytes on the wire; never logged).
    std::string p2pMasterHost;
    std::string p2pMasterPassword = "K7WQMZTD";
    // SHA-256 digests (lower-case hex) of the setup modules and programs
    // that may be loaded or started; empty: none may.
    std::vector<std::string> trustedSetupFiles;
};
const DlSettings &dl_settings();
// Reads the settings file again (absent keys take their defaults).
void dl_load_settings();

// Bounded copies of texts from the wire: at most `count` bytes of in (up to
// its first NUL), cut so that no UTF-8 sequence is split, NUL-terminated in
// out, which holds outSize bytes.
void dl_text_copy(char *out, size_t outSize, const void *in, size_t count);
// File-name tests in any case: backups come from Windows machines as "X.EXE".
bool dl_path_contains(const char *path, const char *part);
bool dl_path_ends_with(const char *path, const char *tail);
// A single-file backup: a ".dmd" file or a self-playing ".exe" program.
bool dl_path_is_single_file(const char *path);
// strncpy of at most min(length, 255) bytes, the way the exports copy texts.
void dl_export_copy(char *buffer, int length, const char *text);

int dl_acp_to_utf8(char *out, const char *in);
double dl_time_of_day_ms();
int dl_delete_file(const char *path);
int dl_move_file(const char *from, const char *to);
int dl_copy_file(const char *from, const char *to);
int dl_home_dir(char *out);
int dl_file_exists(const char *path);
int dl_file_size(const char *path);
int dl_make_dir(const char *path);
int dl_codec_lock();
int dl_codec_unlock();

struct dl_node {
    dl_node *next;
};
void dl_list_append(dl_node **head, dl_node *node);

void dl_base64_encode(const uint8_t *in, char *out, unsigned count);
char *dl_base64_321(const uint8_t *in);
int64_t dl_swap64_pair(uint32_t first, uint32_t second);
int64_t dl_swap64(int64_t value);
// Appends v to a request body in the byte order of the DVR's framing.
void dl_put_u32(std::vector<uint8_t> &out, uint32_t v, bool big_endian);

// Fields of the wire read and written a byte at a time: any alignment, the
// same on either host order.
inline uint32_t dl_be32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint16_t dl_be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t dl_le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t dl_le16(const uint8_t *p) { return uint16_t(p[1] << 8 | p[0]); }
inline void dl_put_be32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline void dl_put_le32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// XORs length bytes of text with the scramble table (byte i with table byte
// i mod 15) into out and writes a NUL after them.
int dl_scramble(const char *text, char *out, int length);

// The global codec lock made by qel_init (validity word 28).
bool dl_codec_lock_create();
void dl_codec_lock_destroy();

} // namespace qelint
