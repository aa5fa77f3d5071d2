// The day-index writer: keeps data.db6 of a backup folder, or, for a ".dmd"
// or ".exe" target, passes everything to one .dmd writer.
#pragma once

#include "dmd6.h"

namespace qelint {

constexpr int32_t kDb6eValidity = 36816;

struct db6e;

db6e *db6e_open(const char *target, const char *folder, uint32_t startLow, uint32_t startHigh);
void db6e_close(db6e *writer);
int db6e_new_day(db6e *writer, int year, int month, int day);
int64_t db6e_add_frame(db6e *writer, const dmd6_event *entry, int out[2]);
int64_t db6e_mark_minute(db6e *writer, const dmd6_frame_desc *frame);
int64_t db6e_write_frame(const dmd6_frame_desc *frame, db6e *writer);
int db6e_get_state(db6e *writer, int *day, int *slotStart, int *year, int *month);
int db6e_set_camera(int count, db6e *writer, const char *name, const char *title);
int db6e_set_channel_name(int channel, db6e *writer, const char *name);
int dmd6e_set_info(const uint32_t info[kDmdInfoWords], db6e *writer);
int db6e_merge_dmd(db6e *writer, int slot, const char *path);

} // namespace qelint
