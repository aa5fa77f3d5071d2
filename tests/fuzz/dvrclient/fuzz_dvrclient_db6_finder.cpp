// Any bytes as a backup folder searched: the input cut as fuzzrec::BackupFolder
// says (data.db6, then the .dmd file of slots 0 and 7 of its first day), then
// the finder's months, days, hour, minute and second masks and event pages,
// with and without filters.
#include "fuzz_rec_scratch.h"

#include <rec/db6f.h>

#include <cstdio>

using namespace qelint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzzrec::BackupFolder backup("fuzz_db6_finder", data, size);
    if (!backup.ok)
        return 0;
    const uint8_t mode = backup.mode;
    if (db6f *f = db6f_open(mode & 1, backup.db.c_str(), backup.dir.c_str(), mode & 2 ? 0x5u : 0u)) {
        uint8_t flags[kDmdEventKinds] = {};
        for (int pass = 0; pass < 2; ++pass) {
            const int months = db6f_num_month(f);
            const int days = db6f_num_day(f);
            int year, month, dayOfMonth, count, dayId, list[32];
            for (int i = -1; i < 3 && i <= months; ++i)
                db6f_get_month(f, i, &year, &month, list);
            for (int i = -1; i < 3 && i <= days; ++i) {
                if (db6f_day_info(&year, &month, &dayOfMonth, &count, &dayId, i, f) == 1) {
                    const int found = db6f_find_day(f, year, month, dayOfMonth, 0);
                    if (found < 0 || found > i)  // a listed day is found, at its place or before
                        __builtin_trap();
                }
                uint64_t rec[32], evt[32];
                db6f_hour_masks(i, f, rec, evt);
                for (const int hour : {0, 1, 23, 24})
                    db6f_minute_masks(f, i, hour, rec, evt);
                for (const int minute : {0, 5, 75, 59})
                    db6f_second_masks(f, i, 1, minute, rec, evt);
                dmd6f_event page[kDb6fEventPage];
                for (int first = 0, read = kDb6fEventPage; read == kDb6fEventPage && first < 4 * kDb6fEventPage;
                     first += read)
                    read = db6f_read_events(first, f, i, page);
            }
            flags[mode % kDmdEventKinds] = 1;
            db6f_set_event_filter(flags, f);
            db6f_set_record_filter(f, mode >> 4);
        }
        db6f_close(f);
    }
    return 0;
}
