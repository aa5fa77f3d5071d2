// The playback reader of a backup: over a folder's data.db6 it finds the day,
// the stretch that holds data and the 10-minute .dmd file under the play
// position, and reads through one .dmd reader at a time; a single .dmd file
// goes to that reader directly. One object per playback, one worker thread.
#pragma once

#include "dmd6d.h"

namespace qelint {

constexpr int32_t kDb6dValidity = 437712;

struct db6d;

db6d *db6d_open(const char *database, const char *folder, int events_only);
void db6d_close(db6d *r);
int db6d_seek(db6d *r, int day, double time);
int db6d_set_hide_mask(uint32_t mask, db6d *r);
int db6d_set_speed(const uint8_t *all_frames, db6d *r, double step, double window);
int db6d_set_audio(db6d *r, int channel);
int db6d_advance(db6d *r);
// The status table of dmd6d_get_status for view 0, word 1 the single-file flag.
int db6d_status(uint8_t *out, db6d *r);
int db6d_pick_frames(int channel, dmd6_frame_ref *audio, db6d *r, dmd6_frame_ref *out, dmd6_frame_ref *text);
int db6d_pick_gop(db6d *r, dmd6_frame_ref *out, int channel, int stream);
// The views db6d_pick_frames can find frames of at this position (bit c),
// the position's file opened as a pick opens it; a pick of any other
// answers -1.
uint32_t db6d_pickable(db6d *r);
int db6d_next_time(db6d *r, int *day, double *time);
int db6d_info(uint32_t out[kDmdInfoWords], db6d *r);
// The frame file the reader reads now (a single file's own reader), or
// nullptr; the frame references' offsets are within it.
dmd6d *db6d_file(db6d *r);

// For the tests: the view's first and last data time, the slot open (-1 none)
// and how many .dmd files were opened so far.
double db6d_first_time(const db6d *r);
double db6d_last_time(const db6d *r);
int db6d_open_slot(const db6d *r);
int db6d_files_opened(const db6d *r);

} // namespace qelint
