// Any bytes cut into a data.db6 and two .dmd files of one day folder (two
// 16-bit lengths first): check, then rebuild. Both end after bounded work,
// and no .dmd file is ever removed.
#include "fuzz_rec_scratch.h"

#include <rec/db6check.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qelint;

namespace {

// A plain buffer: the clean-up at exit runs after static strings are gone.
char g_dir[64];

void cleanUp()
{
    const std::string s = g_dir;
    for (const char *name : {"/data.db6", "/00000001/000.dmd", "/00000001/001.dmd"})
        unlink((s + name).c_str());
    rmdir((s + "/00000001").c_str());
    rmdir(s.c_str());
}

std::string scratch()
{
    if (!g_dir[0]) {
        std::snprintf(g_dir, sizeof g_dir, "%s/fuzz_db6_check.XXXXXX", fuzzrec::scratchRoot());
        if (!mkdtemp(g_dir))
            std::strcpy(g_dir, fuzzrec::scratchRoot());
        else
            std::atexit(cleanUp);
    }
    return g_dir;
}

void quiet(const char *, void *) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    if (size > fuzzrec::kMaxInput)
        size = fuzzrec::kMaxInput;
    size_t a = size_t(data[0] << 8 | data[1]) * 4;
    size_t b = size_t(data[2] << 8 | data[3]) * 4;
    data += 4;
    size -= 4;
    a = a < size ? a : size;
    b = b < size - a ? b : size - a;
    const std::string dir = scratch();
    const std::string db = dir + "/data.db6";
    const std::string first = dir + "/00000001/000.dmd", second = dir + "/00000001/001.dmd";
    mkdir((dir + "/00000001").c_str(), 0755);
    fuzzrec::writeFile(db, data, a);
    fuzzrec::writeFile(first, data + a, b);
    fuzzrec::writeFile(second, data + a + b, size - a - b);
    db6_set_check_callback(quiet, nullptr);
    db6_set_rebuild_callback(quiet, nullptr);
    if (db6_check(dir.c_str(), db.c_str()) != 0)
        db6_rebuild(dir.c_str(), db.c_str());
    struct stat st;
    if (stat(first.c_str(), &st) != 0 || stat(second.c_str(), &st) != 0)
        abort();
    return 0;
}
