#include "oscrash.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <elf.h>
#include <fcntl.h>
#include <sys/procfs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

namespace os {

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

CrashFilter g_filter = nullptr;
std::atomic<int> g_crashState{0}; // 0 idle, 1 writing, 2 done

// Large enough for the sanitizers' instrumented frames as well.
alignas(16) char g_altStack[256 * 1024];

// Local-time offsets: from each start second on, the offset in seconds.
struct ZoneStep {
    long long from;
    long offset;
};
ZoneStep g_zone[16];
int g_zoneCount = 0;

long offsetAt(time_t t)
{
    struct tm tm;
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

void prepareZone()
{
    tzset();
    const time_t now = time(nullptr);
    g_zone[0] = {LLONG_MIN, offsetAt(now)};
    g_zoneCount = 1;
    // the transitions of the next three years, found day by day, then to the second
    for (time_t t = now + 86400; t < now + 3 * 366 * 86400 && g_zoneCount < 16; t += 86400) {
        if (offsetAt(t) == g_zone[g_zoneCount - 1].offset)
            continue;
        time_t lo = t - 86400, hi = t;
        while (hi - lo > 1) {
            const time_t mid = lo + (hi - lo) / 2;
            (offsetAt(mid) == g_zone[g_zoneCount - 1].offset ? lo : hi) = mid;
        }
        g_zone[g_zoneCount++] = {static_cast<long long>(hi), offsetAt(hi)};
    }
}

void waitBriefly()
{
    struct timespec ts{0, 10 * 1000 * 1000};
    nanosleep(&ts, nullptr);
}

void onCrashSignal(int sig, siginfo_t *info, void *ucontext)
{
    int idle = 0;
    if (g_crashState.compare_exchange_strong(idle, 1)) {
        if (g_filter) {
            CrashContext context;
            context.signal = sig;
            context.info = info;
            context.ucontext = ucontext;
            g_filter(context);
        }
        g_crashState.store(2);
    } else {
        // another thread is writing the dump: let it finish (bounded)
        for (int i = 0; i < 6000 && g_crashState.load() == 1; ++i)
            waitBriefly();
    }
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof(dfl));
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // A fault returns to its instruction and faults again under the default
    // action; a signal that was sent (abort, kill) is sent once more.
    if (!info || info->si_code <= 0 || sig == SIGABRT)
        raise(sig);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(long long z, int &y, int &m, int &d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

} // namespace

bool SetCrashFilter(CrashFilter filter)
{
    prepareZone();
    g_filter = filter;
    stack_t ss;
    std::memset(&ss, 0, sizeof(ss));
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof(g_altStack);
    if (sigaltstack(&ss, nullptr) != 0)
        return false;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_sigaction = onCrashSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    bool ok = true;
    for (int sig : kSignals)
        ok = sigaction(sig, &sa, nullptr) == 0 && ok;
    return ok;
}

LocalTime CrashLocalTime()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    long offset = g_zoneCount > 0 ? g_zone[0].offset : 0;
    for (int i = 1; i < g_zoneCount; ++i)
        if (static_cast<long long>(ts.tv_sec) >= g_zone[i].from)
            offset = g_zone[i].offset;
    const long long local = static_cast<long long>(ts.tv_sec) + offset;
    long long days = local / 86400;
    long long secs = local % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    LocalTime t;
    civilFromDays(days, t.year, t.month, t.day);
    t.hour = int(secs / 3600);
    t.minute = int(secs / 60 % 60);
    t.second = int(secs % 60);
    t.millisecond = int(ts.tv_nsec / 1000000);
    return t;
}

bool DirectoryExists(const char *path)
{
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int CreateFileAlways(const char *path)
{
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

void CloseFile(int fd)
{
    if (fd >= 0)
        close(fd);
}

bool WriteAll(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool AppendIniSection(const char *path, const char *section, const char *const *keys,
                      const char *const *values, int count)
{
    static SafeText<16384> text;
    text.clear();
    text.add("[").add(section).add("]\r\n");
    for (int i = 0; i < count; ++i)
        text.add(keys[i]).add("=").add(values[i]).add("\r\n");
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = WriteAll(fd, text.c_str(), text.size());
    close(fd);
    return ok;
}

namespace {
struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};
} // namespace

bool ListDirectory(const char *folder, void (*visit)(const DirEntry &entry, void *arg), void *arg)
{
    const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    alignas(8) char buf[8192];
    for (;;) {
        const long n = syscall(SYS_getdents64, dir, buf, sizeof(buf));
        if (n <= 0)
            break;
        for (long pos = 0; pos < n;) {
            const auto *e = reinterpret_cast<const LinuxDirent64 *>(buf + pos);
            if (e->d_reclen == 0)
                break;
            pos += e->d_reclen;
            struct stat st;
            if (fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                visit(DirEntry{e->d_name, uint64_t(st.st_size)}, arg);
        }
    }
    close(dir);
    return true;
}

bool RemoveFile(const char *folder, const char *name)
{
    const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const bool ok = unlinkat(dir, name, 0) == 0;
    close(dir);
    return ok;
}

// ---- core file

namespace {

constexpr uint64_t kMaxDumpedMapping = 1ull << 30;
constexpr size_t kChunk = 64 * 1024;

struct Mapping {
    uint64_t start, end;
    uint32_t flags;  // PF_R | PF_W | PF_X
    bool contents;
    uint64_t offset; // in the core file
    uint64_t fileOffset;
    const char *path; // file-backed mappings only, into g_mapsText
    size_t pathLen;
};

char g_mapsText[4 * 1024 * 1024];
Mapping g_mappings[16384];
alignas(8) char g_notes[256 * 1024];
alignas(8) char g_fileNote[192 * 1024];
alignas(8) unsigned char g_chunk[kChunk];
char g_auxv[4096];

size_t readWholeFile(const char *path, char *buf, size_t size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t used = 0;
    while (used < size) {
        const ssize_t n = read(fd, buf + used, size - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        used += size_t(n);
    }
    close(fd);
    return used;
}

uint64_t parseHex(const char *&p, const char *end)
{
    uint64_t v = 0;
    for (; p < end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9')
            v = v * 16 + uint64_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = v * 16 + uint64_t(c - 'a' + 10);
        else
            break;
    }
    return v;
}

bool startsWith(const char *p, const char *end, const char *text)
{
    for (; *text; ++text, ++p)
        if (p >= end || *p != *text)
            return false;
    return true;
}

// "start-end perms offset dev inode   path" per line.
int parseMaps(size_t size)
{
    int count = 0;
    const char *p = g_mapsText, *end = g_mapsText + size;
    while (p < end && count < int(sizeof(g_mappings) / sizeof(g_mappings[0]))) {
        const char *eol = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!eol)
            eol = end;
        const char *q = p;
        Mapping m{};
        m.start = parseHex(q, eol);
        if (q < eol && *q == '-')
            ++q;
        m.end = parseHex(q, eol);
        if (q < eol)
            ++q;
        const char *offsetField = q + 5;
        const bool r = q < eol && q[0] == 'r';
        const bool w = q + 1 < eol && q[1] == 'w';
        const bool x = q + 2 < eol && q[2] == 'x';
        // the path starts after the fifth field
        const char *path = q;
        for (int field = 0; field < 4 && path < eol; ++field) {
            while (path < eol && *path != ' ')
                ++path;
            while (path < eol && *path == ' ')
                ++path;
        }
        const bool anonymous = path >= eol || *path == '[';
        if (!anonymous && *path == '/') {
            const char *o = offsetField;
            m.fileOffset = o < eol ? parseHex(o, eol) : 0;
            m.path = path;
            m.pathLen = size_t(eol - path);
        }
        const bool kernelOnly = startsWith(path, eol, "[vsyscall]") || startsWith(path, eol, "[vvar]");
        if (r && !kernelOnly && m.end > m.start) {
            m.flags = PF_R | (w ? PF_W : 0) | (x ? PF_X : 0);
            m.contents = (w || anonymous) && m.end - m.start <= kMaxDumpedMapping;
            g_mappings[count++] = m;
        }
        p = eol + 1;
    }
    return count;
}

size_t addNote(size_t pos, uint32_t type, const void *desc, uint32_t descSize)
{
    const uint32_t nameSize = 5; // "CORE" and its NUL
    const size_t need = 12 + 8 + ((descSize + 3u) & ~3u);
    if (pos + need > sizeof(g_notes))
        return pos;
    uint32_t header[3] = {nameSize, descSize, type};
    std::memcpy(g_notes + pos, header, 12);
    std::memset(g_notes + pos + 12, 0, 8);
    std::memcpy(g_notes + pos + 12, "CORE", 5);
    std::memset(g_notes + pos + 20, 0, (descSize + 3u) & ~3u);
    std::memcpy(g_notes + pos + 20, desc, descSize);
    return pos + need;
}

void fillRegisters(elf_prstatus &status, const void *ucontextPtr)
{
#if defined(__x86_64__)
    if (!ucontextPtr)
        return;
    const auto *uc = static_cast<const ucontext_t *>(ucontextPtr);
    const greg_t *g = uc->uc_mcontext.gregs;
    // user_regs_struct order
    const int order[] = {REG_R15, REG_R14, REG_R13, REG_R12, REG_RBP, REG_RBX, REG_R11, REG_R10, REG_R9,
                         REG_R8, REG_RAX, REG_RCX, REG_RDX, REG_RSI, REG_RDI};
    for (int i = 0; i < 15; ++i)
        status.pr_reg[i] = static_cast<unsigned long long>(g[order[i]]);
    status.pr_reg[15] = ~0ull; // orig_rax
    status.pr_reg[16] = static_cast<unsigned long long>(g[REG_RIP]);
    status.pr_reg[17] = static_cast<unsigned long long>(g[REG_CSGSFS]) & 0xffff; // cs
    status.pr_reg[18] = static_cast<unsigned long long>(g[REG_EFL]);
    status.pr_reg[19] = static_cast<unsigned long long>(g[REG_RSP]);
    status.pr_reg[20] = 0x2b; // ss of user mode
#else
    (void)status;
    (void)ucontextPtr;
#endif
}

bool chunkIsZero(const unsigned char *p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

// Copies one mapping into the file; all-zero chunks stay holes (they read
// back as zeros) and pages that cannot be read are left as holes too.
void writeMapping(int fd, const Mapping &m)
{
    const pid_t self = getpid();
    for (uint64_t at = m.start; at < m.end; at += kChunk) {
        const size_t n = size_t(m.end - at < kChunk ? m.end - at : kChunk);
        struct iovec local{g_chunk, n};
        struct iovec remote{reinterpret_cast<void *>(at), n};
        // a kernel copy reports EFAULT instead of faulting in the handler
        const ssize_t got = syscall(SYS_process_vm_readv, self, &local, 1, &remote, 1, 0);
        const off_t where = off_t(m.offset + (at - m.start));
        if (got == ssize_t(n)) {
            if (!chunkIsZero(g_chunk, n))
                pwrite(fd, g_chunk, n, where);
        } else if (got < 0 && (errno == ENOSYS || errno == EPERM)) {
            pwrite(fd, reinterpret_cast<const void *>(at), n, where);
        }
    }
}

} // namespace

bool WriteCoreDump(int fd, const CrashContext &context)
{
    if (fd < 0)
        return false;
    const size_t mapsSize = readWholeFile("/proc/self/maps", g_mapsText, sizeof(g_mapsText));
    const int count = parseMaps(mapsSize);
    if (count == 0)
        return false;

    elf_prstatus status;
    std::memset(&status, 0, sizeof(status));
    status.pr_info.si_signo = context.signal;
    status.pr_info.si_code = context.info ? context.info->si_code : 0;
    status.pr_cursig = short(context.signal);
    status.pr_pid = pid_t(syscall(SYS_gettid));
    status.pr_ppid = getppid();
    status.pr_pgrp = getpgrp();
    status.pr_sid = getsid(0);
    fillRegisters(status, context.ucontext);

    elf_prpsinfo ps;
    std::memset(&ps, 0, sizeof(ps));
    ps.pr_sname = 'R';
    ps.pr_pid = getpid();
    ps.pr_ppid = getppid();
    ps.pr_uid = getuid();
    ps.pr_gid = getgid();
    char cmdline[ELF_PRARGSZ];
    const size_t cmdSize = readWholeFile("/proc/self/cmdline", cmdline, sizeof(cmdline) - 1);
    for (size_t i = 0; i < cmdSize; ++i)
        ps.pr_psargs[i] = cmdline[i] ? cmdline[i] : ' ';
    const char *base = cmdline;
    for (size_t i = 0; i < cmdSize && cmdline[i]; ++i)
        if (cmdline[i] == '/')
            base = cmdline + i + 1;
    for (size_t i = 0; i + 1 < sizeof(ps.pr_fname) && base + i < cmdline + cmdSize && base[i]; ++i)
        ps.pr_fname[i] = base[i];

    size_t notes = 0;
    notes = addNote(notes, NT_PRSTATUS, &status, sizeof(status));
    notes = addNote(notes, NT_PRPSINFO, &ps, sizeof(ps));
    const size_t auxvSize = readWholeFile("/proc/self/auxv", g_auxv, sizeof(g_auxv));
    if (auxvSize > 0)
        notes = addNote(notes, NT_AUXV, g_auxv, uint32_t(auxvSize));
    // the mapped files, so a debugger can place the program and its libraries
    const uint64_t pageSize = uint64_t(sysconf(_SC_PAGESIZE));
    {
        uint64_t files = 0;
        for (int i = 0; i < count; ++i)
            files += g_mappings[i].path ? 1 : 0;
        size_t pos = 16 + size_t(files) * 24;
        if (files > 0 && pos < sizeof(g_fileNote)) {
            uint64_t head[2] = {files, pageSize};
            std::memcpy(g_fileNote, head, 16);
            size_t entry = 16;
            uint64_t written = 0;
            for (int i = 0; i < count; ++i) {
                const Mapping &m = g_mappings[i];
                if (!m.path)
                    continue;
                if (pos + m.pathLen + 1 > sizeof(g_fileNote))
                    break;
                const uint64_t triple[3] = {m.start, m.end, m.fileOffset / pageSize};
                std::memcpy(g_fileNote + entry, triple, 24);
                entry += 24;
                std::memcpy(g_fileNote + pos, m.path, m.pathLen);
                g_fileNote[pos + m.pathLen] = 0;
                pos += m.pathLen + 1;
                ++written;
            }
            if (written == files)
                notes = addNote(notes, NT_FILE, g_fileNote, uint32_t(pos));
        }
    }

    const uint64_t headers = sizeof(Elf64_Ehdr) + sizeof(Elf64_Phdr) * uint64_t(count + 1);
    uint64_t offset = (headers + notes + pageSize - 1) / pageSize * pageSize;
    for (int i = 0; i < count; ++i) {
        g_mappings[i].offset = offset;
        if (g_mappings[i].contents)
            offset += g_mappings[i].end - g_mappings[i].start;
    }

    Elf64_Ehdr eh;
    std::memset(&eh, 0, sizeof(eh));
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = ELFCLASS64;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_ident[EI_OSABI] = ELFOSABI_NONE;
    eh.e_type = ET_CORE;
#if defined(__x86_64__)
    eh.e_machine = EM_X86_64;
#elif defined(__aarch64__)
    eh.e_machine = EM_AARCH64;
#endif
    eh.e_version = EV_CURRENT;
    eh.e_phoff = sizeof(Elf64_Ehdr);
    eh.e_ehsize = sizeof(Elf64_Ehdr);
    eh.e_phentsize = sizeof(Elf64_Phdr);
    eh.e_phnum = Elf64_Half(count + 1);
    if (!WriteAll(fd, &eh, sizeof(eh)))
        return false;

    Elf64_Phdr note;
    std::memset(&note, 0, sizeof(note));
    note.p_type = PT_NOTE;
    note.p_offset = headers;
    note.p_filesz = notes;
    if (!WriteAll(fd, &note, sizeof(note)))
        return false;
    for (int i = 0; i < count; ++i) {
        const Mapping &m = g_mappings[i];
        Elf64_Phdr ph;
        std::memset(&ph, 0, sizeof(ph));
        ph.p_type = PT_LOAD;
        ph.p_flags = m.flags;
        ph.p_offset = m.offset;
        ph.p_vaddr = m.start;
        ph.p_memsz = m.end - m.start;
        ph.p_filesz = m.contents ? m.end - m.start : 0;
        ph.p_align = pageSize;
        if (!WriteAll(fd, &ph, sizeof(ph)))
            return false;
    }
    if (!WriteAll(fd, g_notes, notes))
        return false;
    for (int i = 0; i < count; ++i)
        if (g_mappings[i].contents)
            writeMapping(fd, g_mappings[i]);
    // holes at the end still count towards the size
    return ftruncate(fd, off_t(offset)) == 0;
}

} // namespace os
