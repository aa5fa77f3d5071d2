// The finder of search over a backup folder's data.db6: the days that
// qualify, their months, per-day hour masks, per-hour minute masks, the
// second masks of a minute (from its 10-minute .dmd file) and a day's event
// list. A single-file backup (a ".dmd" or ".exe" path) goes to the .dmd
// finder. One object per search index, owned by one worker thread.
#pragma once

#include "dmd6f.h"

namespace qelint {

constexpr int32_t kDb6fValidity = 9420;
constexpr int kDb6fEventPage = 100;

struct db6f;

db6f *db6f_open(int record_mode, const char *db_path, const char *folder, uint32_t hide_mask);
void db6f_close(db6f *f);
int db6f_num_month(db6f *f);
int db6f_num_day(db6f *f);
int db6f_get_month(db6f *f, int index, int *year, int *month, int days[32]);
int db6f_find_day(db6f *f, int year, int month, int day, int rank);
int db6f_day_info(int *year, int *month, int *day, int *count, int *id, int index, db6f *f);
int db6f_hour_masks(int index, db6f *f, uint64_t rec[32], uint64_t evt[32]);
int db6f_minute_masks(db6f *f, int index, int hour, uint64_t rec[32], uint64_t evt[32]);
int db6f_second_masks(db6f *f, int index, int hour, int minute, uint64_t rec[32], uint64_t evt[32]);
int db6f_set_event_filter(const uint8_t flags[kDmdEventKinds], db6f *f);
int db6f_set_record_filter(db6f *f, int value);
// Up to kDb6fEventPage events of the day from the first one on; texts stay
// valid until the next read.
int db6f_read_events(int first, db6f *f, int index, dmd6f_event out[kDb6fEventPage]);

} // namespace qelint
