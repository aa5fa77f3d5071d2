// libFuzzer flags a target adds to its own command line from
// LLVMFuzzerInitialize (the replay driver skips them).
#pragma once

#include <initializer_list>
#include <vector>

namespace fuzzflags {

// Puts the flags right after the program name, so the command line's own
// flags still win.
inline void add(int *argc, char ***argv, std::initializer_list<const char *> flags)
{
    static std::vector<char *> args;
    args.assign(*argv, *argv + *argc);
    auto at = args.begin() + (*argc > 0 ? 1 : 0);
    for (const char *flag : flags)
        at = args.insert(at, const_cast<char *>(flag)) + 1;
    *argc = int(args.size());
    args.push_back(nullptr);
    *argv = args.data();
}

// For a target whose inputs keep long-lived objects (a started I/O pool,
// Qt's caches, a view reused across inputs): the per-input leak check then
// scans the whole heap after nearly every input. Leaks are still found by
// the check at exit, over the whole run.
inline void noLeakCheckPerInput(int *argc, char ***argv)
{
    add(argc, argv, {"-detect_leaks=0"});
}

} // namespace fuzzflags
