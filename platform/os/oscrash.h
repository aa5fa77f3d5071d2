// Crash handling on POSIX signals: a filter called on an alternate stack for
// the fatal signals, and the async-signal-safe pieces such a filter may use
// (fixed-buffer text, local time, file calls, an ELF core file of the
// process). Nothing here allocates or locks once installed.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

namespace os {

struct CrashContext {
    int signal = 0;
    const siginfo_t *info = nullptr;
    const void *ucontext = nullptr;
};

// Called on the crashing thread; its result is not used (the process always
// goes on to the signal's default action: termination with a core).
using CrashFilter = int (*)(const CrashContext &context);

// Installs filter for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP and
// SIGSYS, with an alternate stack for the calling thread, so a stack overflow
// still reaches it. Also fixes the local-time offsets CrashLocalTime uses.
bool SetCrashFilter(CrashFilter filter);

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
// The local time without the time-zone lock: offsets taken at installation
// for the next few years of transitions.
LocalTime CrashLocalTime();

// A NUL-terminated text in a fixed buffer; appends that do not fit are cut.
template <size_t N>
class SafeText {
public:
    SafeText &add(const char *s)
    {
        while (s && *s && m_len + 1 < N)
            m_buf[m_len++] = *s++;
        m_buf[m_len] = 0;
        return *this;
    }
    // Decimal, zero-padded to width digits.
    SafeText &addInt(long long v, int width = 0)
    {
        char tmp[24];
        int n = 0;
        const bool neg = v < 0;
        unsigned long long u = neg ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        do {
            tmp[n++] = char('0' + u % 10);
            u /= 10;
        } while (u && n < 20);
        while (n < width && n < 20)
            tmp[n++] = '0';
        if (neg && m_len + 1 < N)
            m_buf[m_len++] = '-';
        while (n > 0 && m_len + 1 < N)
            m_buf[m_len++] = tmp[--n];
        m_buf[m_len] = 0;
        return *this;
    }
    void clear() { m_len = 0; m_buf[0] = 0; }
    const char *c_str() const { return m_buf; }
    size_t size() const { return m_len; }
    bool full() const { return m_len + 1 >= N; }

private:
    char m_buf[N] = {0};
    size_t m_len = 0;
};

// Async-signal-safe file calls (plain system calls).
bool DirectoryExists(const char *path);
// Created anew (truncated), owner read/write only; -1 on failure.
int CreateFileAlways(const char *path);
void CloseFile(int fd);
bool WriteAll(int fd, const void *data, size_t size);
// Appends one INI section "[section]" with key=value lines to path.
bool AppendIniSection(const char *path, const char *section, const char *const *keys,
                      const char *const *values, int count);

// One directory entry as ListDirectory reports it.
struct DirEntry {
    const char *name;
    uint64_t size;
};
// Calls visit for every regular file of folder; false when it cannot be read.
bool ListDirectory(const char *folder, void (*visit)(const DirEntry &entry, void *arg), void *arg);
bool RemoveFile(const char *folder, const char *name);

// Writes an ELF core file of the process to fd: the crashing thread's
// registers and signal, the process record, the auxiliary vector and the
// contents of every readable mapping that is writable or anonymous
// (file-backed read-only mappings are listed without contents, as the
// kernel's own default does; mappings above 1 GiB, such as sanitizer
// shadow reservations, likewise).
bool WriteCoreDump(int fd, const CrashContext &context);

} // namespace os
