// orv_crashhelper MODE FOLDER PREFIX: installs the crash writer (FOLDER and
// PREFIX "-" for the defaults), leaves a marker on the heap and crashes.
// MODE: segv, abort, stack, veto, disabled.
#include <common/selfdump.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

int veto(void *)
{
    return 0;
}

// A volatile store: no optimiser may drop it (a plain store through the
// null pointer was, at -O2).
__attribute__((no_sanitize("address", "undefined"), noinline)) void writeThroughNull()
{
    volatile int *volatile p = nullptr;
    *p = 1;
}

__attribute__((no_sanitize("address", "undefined"), noinline)) int recurse(int depth)
{
    volatile char frame[4096];
    frame[0] = char(depth);
    if (depth < 100000000)
        return recurse(depth + 1) + frame[0];
    return frame[0];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString folder = std::strcmp(argv[2], "-") == 0 ? QString() : QString::fromLocal8Bit(argv[2]);
    const QString prefix = std::strcmp(argv[3], "-") == 0 ? QString() : QString::fromLocal8Bit(argv[3]);
    const bool vetoed = mode == QLatin1String("veto");
    const int enable = mode == QLatin1String("disabled") ? -1 : 0;
    if (!CSelfDump::Install(prefix, enable, CSelfDump::DefaultSizeLimit, folder, vetoed ? veto : nullptr, nullptr))
        return 3;

    char *marker = static_cast<char *>(std::malloc(64));
    std::snprintf(marker, 64, "ORV-HEAP-MARKER-%d", int(getpid()));
    std::printf("installed %s\n", marker);
    std::fflush(stdout);

    if (mode == QLatin1String("abort"))
        std::abort();
    if (mode == QLatin1String("stack"))
        return recurse(0);
    writeThroughNull();
    return 4;
}
