// The frame-file copy of a backup session over any DVR answers. Input: byte
// 0 the number of listed days (bits 0-1) and whether a second copy over the
// same answers resumes after the first (bit 2), byte 1 the first slot of the copy window,
// byte 2 its length in slots (at most 7), then per listed day two bytes (days
// after 2026-12-19, the DVR's date id); the rest is what the DVR answers
// (clock, file opens and blocks, day-list pages), read from a socket pair.
// The copy's range is 2026-12-19 alone.
// Must hold: the copy ends when the answers end, its clock stays a valid
// date, and nothing it writes leaves the scratch folder. The input's zero
// runs are packed (fuzz_zero_runs.h).
#include <qel.h>
#include <qel_backup.h>
#include <dl_common.h>
#include <vrk_ra.h>

#include "fuzz_rec_scratch.h"
#include "fuzz_zero_runs.h"

#include <ftw.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace qelint;

namespace {

// The copy's pauses (waiting for the DVR's clock and the PC schedule) take
// no real time; each pause is followed by another answer read.
class NoPauseClock : public DlClock {
public:
    int64_t ticksMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    int64_t wallMs() override { return 1797508800000LL; }  // 2026-12-19 12:00 UTC
    std::chrono::microseconds realPause(int64_t) override { return std::chrono::microseconds(0); }
};

int removeEntry(const char *path, const struct stat *, int, struct FTW *at)
{
    if (at->level > 0)
        remove(path);
    return 0;
}

void clearFolder(const std::string &dir) { nftw(dir.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS); }

int dateAfter(int days)
{
    int date = 20261219;
    for (int i = 0; i < days; ++i)
        date = qel_backup_next_day(date);
    return date;
}

bool copyOnce(backup_record *s, const std::string &dir, int firstSlot, int slots, const uint8_t *data, size_t size)
{
    snprintf(s->target, sizeof s->target, "%s", dir.c_str());
    s->copy_range[0] = 20261219;
    s->copy_range[1] = 20261219;  // one day: the window bounds the slots
    s->copy_window[0] = firstSlot * 600;
    s->copy_window[1] = (firstSlot + slots) * 600;
    memset(s->pc_schedule, 1, sizeof s->pc_schedule);
    s->clock_day = s->clock_time = 0;

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return false;
    // The requests the copy sends meanwhile stay in the pair's buffer.
    const int room = 1 << 20;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    if (size && write(pair[1], data, size) != ssize_t(size))
        abort();
    shutdown(pair[1], SHUT_WR);
    vrk_ra *ra = s->head.connection;
    vrk_ra_adopt_socket(ra, pair[0]);
    ra->big_endian = 1;
    ra->logged_in = 1;

    qel_backup_copy(s);
    if (s->clock_day != 0 && (s->clock_day < 101 || s->clock_time < 0 || s->clock_time > 86400))
        __builtin_trap();
    if (s->writer)
        __builtin_trap();

    vrk_ra_close_socket(ra);
    close(pair[1]);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *packed, size_t packedSize)
{
    static NoPauseClock clock;
    static qel_session session = [] {
        dl_set_log_sink([](const char *) {});
        dl_set_clock(&clock);
        qel_init();
        return qel_backup_new(1, 3);
    }();
    // Room for two slot files: the resume compares the second with the first.
    const fuzzzero::Unpacked<131072> input(packed, packedSize);
    const uint8_t *data = input.data;
    size_t size = input.size;
    if (size < 3)
        return 0;
    auto *s = reinterpret_cast<backup_record *>(session);
    const int listed = data[0] & 3;
    const int passes = (data[0] & 4) ? 2 : 1;
    const int firstSlot = data[1] % 144;
    const int slots = data[2] % 8;
    data += 3;
    size -= 3;
    if (size < size_t(listed) * 2)
        return 0;
    std::vector<backup_day> listedDays(static_cast<size_t>(listed));
    for (auto &day : listedDays) {
        const int date = dateAfter(data[0] % 3);
        day.year = date / 10000;
        day.month = date / 100 % 100;
        day.day = date % 100;
        day.id = data[1];
        data += 2;
        size -= 2;
    }

    static const std::string dir = [] {
        const std::string made = fuzzrec::scratch("fuzz_backup_copy");
        // Emptied before fuzzrec's own clean-up removes the folder.
        std::atexit([] { clearFolder(fuzzrec::dirName()); });
        return made;
    }();
    clearFolder(dir);
    // The second copy finds the first one's folder and index.
    for (int pass = 0; pass < passes; ++pass) {
        s->date_count = listed;
        s->dates = listed ? static_cast<backup_day *>(calloc(size_t(listed), sizeof(backup_day))) : nullptr;
        if (listed)
            memcpy(s->dates, listedDays.data(), listedDays.size() * sizeof(backup_day));
        const bool ran = copyOnce(s, dir, firstSlot, slots, data, size);
        free(s->dates);
        s->dates = nullptr;
        s->date_count = 0;
        if (!ran)
            break;
    }
    return 0;
}
