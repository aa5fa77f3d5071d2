// Download records of both framings through the AVI and the program
// handling of a backup session, into a scratch target reused across inputs.
// Input: one byte (bit 0: 0x55AA records, bit 1: a program), then records,
// each a u16 length (little-endian) and its bytes. The frames of AVI inputs
// keep near one second of the day (below).
#include <qel.h>
#include <qel_backup.h>
#include <dl_common.h>

#include "fuzz_rec_scratch.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace qelint;

namespace {

void clearFolder(const std::string &dir);

// The scratch folder, made once and removed at exit.
char g_scratch[64] = "/tmp";

std::string scratch()
{
    static bool made = [] {
        char tmpl[64];
        snprintf(tmpl, sizeof tmpl, "%s/fuzz_backup_XXXXXX", fuzzrec::scratchRoot());
        if (!mkdtemp(tmpl))
            return false;
        snprintf(g_scratch, sizeof g_scratch, "%s", tmpl);
        atexit([] {
            clearFolder(g_scratch);
            rmdir(g_scratch);
        });
        return true;
    }();
    (void)made;
    return g_scratch;
}

void clearFolder(const std::string &dir)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            unlink((dir + "/" + e->d_name).c_str());
    closedir(d);
}

// The AVI recorder fills the slots between two frames with empty chunks (a
// fixed frame rate): frames are kept within 16 s of each other, so that an
// input spends its time on the records rather than on a day of padding.
void keepNear(std::vector<uint8_t> &rec, bool le)
{
    if (rec.size() < 4)
        return;
    const uint32_t type = le ? uint32_t(rec[0]) | uint32_t(rec[1]) << 8 | uint32_t(rec[2]) << 16 | uint32_t(rec[3]) << 24
                             : uint32_t(rec[0]) << 24 | uint32_t(rec[1]) << 16 | uint32_t(rec[2]) << 8 | rec[3];
    size_t at = 0;
    if (type == 2)
        at = 4 + 16;
    else if (type == 5 && !le)
        at = 4 + 28;
    else
        return;
    if (rec.size() < at + 4)
        return;
    const uint32_t t = 36000 + (rec[le ? at : at + 3] & 15);
    for (int i = 0; i < 4; ++i)
        rec[at + size_t(i)] = uint8_t(le ? t >> (8 * i) : t >> (24 - 8 * i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool started = [] {
        dl_set_log_sink([](const char *) {});
        return qel_init() == 0;
    }();
    (void)started;
    if (size < 1)
        return 0;
    const bool le = data[0] & 1;
    const bool program = data[0] & 2;
    static qel_session sessions[2] = {qel_backup_new(1, 1), qel_backup_new(1, 2)};
    auto *s = reinterpret_cast<backup_record *>(sessions[program ? 1 : 0]);
    const std::string dir = scratch();
    clearFolder(dir);
    const std::string target = program ? dir + "/backup.exe" : dir;
    backup_feed *feed = backup_feed_open(s, !le, target.c_str());
    size_t at = 1;
    for (int n = 0; n < 256 && at + 2 <= size; ++n) {
        const size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        const size_t take = length < size - at ? length : size - at;
        // Each record in a buffer of exactly its size.
        std::vector<uint8_t> rec(data + at, data + at + take);
        at += take;
        if (!program)
            keepNear(rec, le);
        if (backup_feed_record(feed, rec.empty() ? nullptr : rec.data(), uint32_t(rec.size())) != 0)
            break;
    }
    backup_feed_close(feed);
    return 0;
}
