// Crash dump writer: on a fatal signal it writes a core file of the process
// into the dump folder, keeps the dumps of one prefix below a total size and
// records every crash as a section of the INI file "CrashDmp.log" there.
// The dump is an ELF core file (readable with gdb), named *.dmp.
#pragma once

#include <QString>
#include <cstdint>

namespace os {
struct CrashContext;
}

class CSelfDump
{
public:
    // Returns 0 to veto the dump.
    using VetoCallback = int (*)(void *argument);
    static constexpr uint32_t DefaultSizeLimit = 1048576;

    // Same as Install; the settings are process-wide.
    CSelfDump(const QString &prefix = QString(), int enable = 0, uint32_t sizeLimit = DefaultSizeLimit,
              const QString &folder = QString(), VetoCallback callback = nullptr, void *argument = nullptr);
    virtual ~CSelfDump() {}

    // An empty prefix means the program's file name up to its first "."; an
    // empty folder the work directory's "Dump" folder, created owner-only.
    // A size limit of 1048576 leaves the current limit. Enable -1 disables
    // dump writing (crashes are still logged).
    static bool Install(const QString &prefix, int enable, uint32_t sizeLimit, const QString &folder,
                        VetoCallback callback, void *argument);
    // The enable flag from a 32-bit value under HKEY_LOCAL_MACHINE (see os::ReadRegistryDword).
    static void ReadEnableFromRegistry(const QString &keyPath, const QString &valueName);

    // The crash filter: runs on the crashing thread with async-signal-safe calls only.
    static int OnUnhandledException(const os::CrashContext &context);
    // Deletes the oldest "<prefix>_*.dmp" files of folder, at most 32, until
    // their total size is below limit. Async-signal-safe.
    static void PruneDumps(const char *folder, const char *prefix, uint64_t limit);

    // The folder and prefix in use (empty before Install).
    static QString DumpFolder();
    static QString Prefix();
};
