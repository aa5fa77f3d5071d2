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

void quiet(const char *, void *) {}

// The day folder of the scratch folder, made once; removed at exit after
// its files (registered before they are made).
const std::string &dayFolder()
{
    static const std::string folder = [] {
        const std::string f = fuzzrec::scratch("fuzz_db6_check") + "/00000001";
        mkdir(f.c_str(), 0755);
        std::atexit([] { rmdir((fuzzrec::scratch("fuzz_db6_check") + "/00000001").c_str()); });
        return f;
    }();
    return folder;
}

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
    // The check and the rebuild change the files in place and remove none:
    // they are written over by the next input.
    dayFolder();
    static const fuzzrec::InputFile dbFile("fuzz_db6_check", "data.db6");
    static const fuzzrec::InputFile firstFile("fuzz_db6_check", "00000001/000.dmd");
    static const fuzzrec::InputFile secondFile("fuzz_db6_check", "00000001/001.dmd");
    dbFile.put(data, a);
    firstFile.put(data + a, b);
    secondFile.put(data + a + b, size - a - b);
    const std::string dir = fuzzrec::scratch("fuzz_db6_check");
    const std::string &db = dbFile.path, &first = firstFile.path, &second = secondFile.path;
    db6_set_check_callback(quiet, nullptr);
    db6_set_rebuild_callback(quiet, nullptr);
    if (db6_check(dir.c_str(), db.c_str()) != 0)
        db6_rebuild(dir.c_str(), db.c_str());
    struct stat st;
    if (stat(first.c_str(), &st) != 0 || stat(second.c_str(), &st) != 0)
        abort();
    return 0;
}
