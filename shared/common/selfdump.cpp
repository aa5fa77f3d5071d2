#include "selfdump.h"

#include <os/oscrash.h>
#include <os/osfolders.h>

#include <QFileInfo>

#include <cstring>
#include <unistd.h>

namespace {

// Process-wide settings, kept as UTF-8 in fixed buffers for the signal handler.
char g_prefix[260 * 4 + 1];
char g_folder[1024 * 4 + 1];
char g_program[4096 + 1];
uint32_t g_sizeLimit = CSelfDump::DefaultSizeLimit;
int g_enable = 0;
CSelfDump::VetoCallback g_callback = nullptr;
void *g_argument = nullptr;

constexpr int kMaxPruneRounds = 32;
// The product name of the built-in work directory.
const char kProductName[] = "Orvalite2";

void store(char *buf, size_t size, const QString &text, int maxChars)
{
    const QByteArray utf8 = text.left(maxChars).toUtf8();
    const size_t n = qMin(size - 1, size_t(utf8.size()));
    std::memcpy(buf, utf8.constData(), n);
    buf[n] = 0;
}

QString defaultPrefix(const QString &program)
{
    const QString name = QFileInfo(program).fileName();
    if (name.isEmpty())
        return QStringLiteral("UnKnown");
    // Linux programs carry no ".exe": a name without a dot is used whole
    const int dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : (dot == 0 ? QStringLiteral("UnKnown") : name.left(dot));
}

void writeRecord(const os::LocalTime *time, const char *dumpPath, bool written)
{
    os::SafeText<64> section;
    const os::LocalTime zero;
    const os::LocalTime &t = time ? *time : zero;
    section.addInt(t.year, 4).addInt(t.month, 2).addInt(t.day, 2).add("_");
    section.addInt(t.hour, 2).addInt(t.minute, 2).addInt(t.second, 2).addInt(t.millisecond, 3);
    os::SafeText<24> pid;
    pid.addInt(getpid());
    const char *keys[] = {"Prefix", "DumpPath", "ProcessId", "CrashModulePath", "SuccessWriteDump"};
    const char *values[] = {g_prefix, dumpPath, pid.c_str(), g_program, written ? "yes" : "no"};
    os::SafeText<sizeof(g_folder) + 16> log;
    log.add(g_folder).add("/CrashDmp.log");
    os::AppendIniSection(log.c_str(), section.c_str(), keys, values, 5);
}

int crashFilter(const os::CrashContext &context)
{
    return CSelfDump::OnUnhandledException(context);
}

struct PruneScan {
    const char *prefix;
    size_t prefixLen;
    uint64_t total;
    char oldest[1024];
    bool found;
};

bool isDumpOf(const char *name, const char *prefix, size_t prefixLen)
{
    if (name[0] == '.' || std::strncmp(name, prefix, prefixLen) != 0 || name[prefixLen] != '_')
        return false;
    const size_t len = std::strlen(name);
    return len >= prefixLen + 1 + 4 && std::strcmp(name + len - 4, ".dmp") == 0;
}

void visitDump(const os::DirEntry &entry, void *arg)
{
    auto *scan = static_cast<PruneScan *>(arg);
    if (!isDumpOf(entry.name, scan->prefix, scan->prefixLen))
        return;
    scan->total += entry.size & 0xffffffffu;
    if (std::strlen(entry.name) >= sizeof(scan->oldest))
        return;
    if (!scan->found || std::strcmp(entry.name, scan->oldest) < 0) {
        std::strcpy(scan->oldest, entry.name);
        scan->found = true;
    }
}

} // namespace

CSelfDump::CSelfDump(const QString &prefix, int enable, uint32_t sizeLimit, const QString &folder,
                     VetoCallback callback, void *argument)
{
    Install(prefix, enable, sizeLimit, folder, callback, argument);
}

bool CSelfDump::Install(const QString &prefix, int enable, uint32_t sizeLimit, const QString &folder,
                        VetoCallback callback, void *argument)
{
    const QString program = os::ProgramFilePath();
    store(g_program, sizeof(g_program), program, 4096);
    store(g_prefix, sizeof(g_prefix), prefix.isEmpty() ? defaultPrefix(program) : prefix, 260);
    if (sizeLimit != DefaultSizeLimit)
        g_sizeLimit = sizeLimit;

    QString dir = folder;
    if (dir.isEmpty()) {
        // never beside the program: the work directory's own dump folder
        const QString work = os::WorkDirectory(QString::fromLatin1(kProductName));
        if (work.isEmpty())
            return false;
        dir = work + QStringLiteral("/Dump");
    }
    // Dumps hold the process's memory: passwords among it.
    if (!os::MakeOwnerOnlyFolder(dir))
        return false;
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    store(g_folder, sizeof(g_folder), dir, 1024);

    g_enable = enable;
    g_callback = callback;
    g_argument = argument;
    return os::SetCrashFilter(crashFilter);
}

void CSelfDump::ReadEnableFromRegistry(const QString &keyPath, const QString &valueName)
{
    int value = 0;
    if (os::ReadRegistryDword(os::LocalMachine, keyPath, valueName, value))
        g_enable = value;
}

int CSelfDump::OnUnhandledException(const os::CrashContext &context)
{
    if (!os::DirectoryExists(g_folder))
        return 0;
    if ((g_callback && g_callback(g_argument) == 0) || g_enable == -1) {
        writeRecord(nullptr, "", false);
        return 0;
    }
    const os::LocalTime t = os::CrashLocalTime();
    os::SafeText<sizeof(g_folder) + sizeof(g_prefix) + 32> path;
    path.add(g_folder).add("/").add(g_prefix).add("_");
    path.addInt(t.year, 4).addInt(t.month, 2).addInt(t.day, 2);
    path.addInt(t.hour, 2).addInt(t.minute, 2).addInt(t.second, 2).add(".dmp");
    const int fd = os::CreateFileAlways(path.c_str());
    if (fd < 0) {
        writeRecord(&t, path.c_str(), false);
        return 0;
    }
    PruneDumps(g_folder, g_prefix, g_sizeLimit);
    const bool written = os::WriteCoreDump(fd, context);
    writeRecord(&t, path.c_str(), written);
    os::CloseFile(fd);
    return 0;
}

void CSelfDump::PruneDumps(const char *folder, const char *prefix, uint64_t limit)
{
    static PruneScan scan;
    for (int round = 0; round < kMaxPruneRounds; ++round) {
        scan.prefix = prefix;
        scan.prefixLen = std::strlen(prefix);
        scan.total = 0;
        scan.found = false;
        if (!os::ListDirectory(folder, visitDump, &scan) || !scan.found || scan.total < limit)
            return;
        if (!os::RemoveFile(folder, scan.oldest))
            return;
    }
}

QString CSelfDump::DumpFolder()
{
    return QString::fromUtf8(g_folder);
}

QString CSelfDump::Prefix()
{
    return QString::fromUtf8(g_prefix);
}
