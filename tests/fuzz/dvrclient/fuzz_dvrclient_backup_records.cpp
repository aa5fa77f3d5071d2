// Download records of both framings through the AVI and the program
// handling of a backup session, into a scratch target reused across inputs.
// Input: one byte (bit 0: 0x55AA records, bit 1: a program), then records,
// each a u16 length (little-endian) and its bytes.
#include <qel.h>
#include <qel_backup.h>
#include <dl_common.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string scratch()
{
    static std::string dir = [] {
        char tmpl[] = "/tmp/fuzz_backup_XXXXXX";
        const char *d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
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
        if (backup_feed_record(feed, rec.empty() ? nullptr : rec.data(), uint32_t(rec.size())) != 0)
            break;
    }
    backup_feed_close(feed);
    return 0;
}
