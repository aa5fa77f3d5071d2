// Any bytes as a backup folder played: the input cut as fuzzrec::BackupFolder
// says (data.db6, then the .dmd file of slots 0 and 7 of its first day). The
// mode byte picks where each of the two passes seeks (bits 0-1 for the first
// day, 2-3 for the last day with camera 0 hidden): one seek a pass, as each
// seek reopens and scans a slot file.
#include "fuzz_rec_scratch.h"

#include <rec/db6d.h>

#include <cstdio>

using namespace qelint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzzrec::BackupFolder backup("fuzz_db6_reader", data, size);
    if (!backup.ok)
        return 0;
    if (db6d *r = db6d_open(backup.db.c_str(), backup.dir.c_str(), 0)) {
        dmd6_frame_ref out[60];
        uint8_t status[kDmd6dStatusSize];
        uint32_t info[kDmdInfoWords];
        int dayId;
        double t;
        static const double positions[4] = {-2.0, -3.0, 5.0, 4205.0};
        int pass = 0;
        for (const int d : {int(backup.dayId), -3}) {
            const double pos = positions[(backup.mode >> (2 * pass++)) & 3];
            if (db6d_seek(r, d, pos) == 0) {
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
            if (pass == 1)
                db6d_set_hide_mask(1, r);
        }
        db6d_close(r);
    }
    return 0;
}
