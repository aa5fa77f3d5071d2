// Any bytes as a backup folder played: a 4-byte length, that many bytes of
// data.db6, the rest the .dmd file of slots 0 and 7 of its first day.
#include "fuzz_rec_scratch.h"

#include <rec/db6d.h>

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4 || size > fuzzrec::kMaxInput)
        return 0;
    size_t n = size_t(data[0]) << 8 | data[1];
    data += 4;
    size -= 4;
    if (n > size)
        n = size;
    const std::string dir = fuzzrec::scratch("fuzz_db6_reader");
    const std::string db = dir + "/data.db6";
    fuzzrec::writeFile(db, data, n);
    // The first day record's id names the day folder.
    uint32_t id = 0;
    if (n >= 40)
        id = uint32_t(data[28]) << 24 | uint32_t(data[29]) << 16 | uint32_t(data[30]) << 8 | data[31];
    char day[32];
    std::snprintf(day, sizeof day, "/%08u", id);
    const std::string folder = dir + day;
    mkdir(folder.c_str(), 0755);
    const std::string slots[] = {folder + "/000.dmd", folder + "/007.dmd"};
    for (const auto &s : slots)
        fuzzrec::writeFile(s, data + n, size - n);
    if (db6d *r = db6d_open(db.c_str(), dir.c_str(), 0)) {
        dmd6_frame_ref out[60];
        uint8_t status[kDmd6dStatusSize];
        uint32_t info[kDmdInfoWords];
        int dayId;
        double t;
        for (const int d : {int(id), -3}) {
            for (const double pos : {-2.0, -3.0, 5.0, 4205.0}) {
                if (db6d_seek(r, d, pos) != 0)
                    continue;
                db6d_set_speed(nullptr, r, pos < 0 ? -1.0 : 1.0, 1.0);
                for (int c = 0; c < 2; ++c) {
                    db6d_pick_frames(c, nullptr, r, out, nullptr);
                    db6d_pick_gop(r, out, c, 0);
                }
                db6d_advance(r);
                db6d_next_time(r, &dayId, &t);
                db6d_status(status, r);
                db6d_info(info, r);
            }
            db6d_set_hide_mask(1, r);
        }
        db6d_close(r);
    }
    for (const auto &s : slots)
        unlink(s.c_str());
    rmdir(folder.c_str());
    unlink(db.c_str());
    return 0;
}
