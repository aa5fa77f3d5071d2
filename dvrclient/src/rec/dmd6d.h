// The .dmd reader of playback: for one day of one file it tells which frames
// of a camera lie in the play window, where the next frame is and which
// frames show a still picture. It hands out references; the caller reads and
// decodes. One object per open file, owned by one worker thread.
#pragma once

#include "dmd6.h"

#include <sys/stat.h>

namespace qelint {

constexpr int32_t kDmd6dValidity = 4536368;

// One frame found by the reader (audio and text use camera, time, offset and
// length only).
struct dmd6_frame_ref {
    uint8_t camera;
    uint8_t key;
    uint8_t trailer;
    uint8_t kind;
    uint8_t rate;
    uint8_t b529;
    uint8_t b530;
    uint16_t width;
    uint16_t height;
    double time;
    uint64_t offset;
    uint32_t length;
};

// The reader's state. The folder reader sets the audio camera, the direction
// and the audio position directly between calls.
struct dmd6d {
    int32_t size;
    int fd;
    char path[256];
    int64_t base;
    dmd6_header header;
    dmd6_camera_info cameras;
    bool cameras_valid;
    int64_t length;

    uint32_t excluded;
    uint8_t enabled[32];
    int events_only;
    uint8_t filter[kDmdEventKinds];
    bool filter_active;
    char text[256];
    int64_t stored;

    int day_index;
    dmd6_day day;
    // The hours any camera's event mask of the day marks (bit h).
    uint32_t event_hours;
    int frame_slots;
    bool v1568;

    int hour_key[32];
    dmd6_hour hour[32];
    // A camera's record caches are made when it first reads a record, and
    // read only where their keys (and second_absent) say a record was read:
    // 4.4 MB for all cameras, cleared at each open, cost more than most
    // uses of a file.
    int minute_key[32][10];
    dmd6_minute *minute[32];
    int second_key[32][120][2];
    bool second_absent[32][120][2];
    dmd6_second (*second[32])[2];
    // The offset of the hour record (and of each minute slot's record) whose
    // read last failed, 0 for none: a damaged table sends every second of a
    // scan to the same unreadable record. Retried after a seek.
    uint64_t hour_unread[32];
    uint64_t minute_unread[32][10];

    int direction;
    double step;
    double window;
    double current;
    double first[32][2];
    double last[32][2];
    double first_all[2];
    double last_all[2];
    // The file (size and times) when the first and the last times were found,
    // and the cameras whose times were found then: while the day and the
    // file stay, a camera shown before and still shown keeps them.
    struct stat first_file;
    struct stat last_file;
    uint32_t first_known;
    uint32_t last_known;
    double position[32];
    double cam_window[32];
    uint8_t need_key[32][2];
    uint8_t all_frames[32];
    int audio_camera;
    double audio_pos;
    double text_pos[2];
    int order_mode;
    int play_count;

    uint64_t marks[1440];
};

dmd6d *dmd6d_open(const char *path, uint32_t excluded, int64_t stored, int events_only, const uint8_t *filter,
                  const char *text);
void dmd6d_close(dmd6d *r);
int dmd6d_set_play(dmd6d *r, int direction, double step, double window, int count, const uint8_t all_frames[32]);
int dmd6d_seek(dmd6d *r, double time, int day);
int dmd6d_pick_frames(dmd6d *r, dmd6_frame_ref *audio, int camera, int stream, dmd6_frame_ref *out,
                      dmd6_frame_ref *text);
int dmd6d_pick_gop(dmd6d *r, dmd6_frame_ref *text, int camera, int stream, dmd6_frame_ref *out);
int dmd6d_next_time(dmd6d *r, double *time);
// The cameras whose picks on stream 0 can find frames (bit c): a pick of
// any other answers -1 at once.
uint32_t dmd6d_pickable(const dmd6d *r);
// The play state back to a freshly opened reader's; what was read of the
// file (its index, first and last times, caches) stays.
void dmd6d_rewind(dmd6d *r);
int dmd6d_set_excluded(dmd6d *r, uint32_t excluded);
int dmd6d_get_camera_info(dmd6d *r, char *dvr, char *model, int *count);
int dmd6d_get_camera_name(dmd6d *r, int camera, char *name);
int dmd6d_get_info(dmd6d *r, uint32_t out[kDmdInfoWords]);
// Status table slot i: native values at the byte offsets the playback
// worker reads (at least 1292 bytes).
constexpr size_t kDmd6dStatusSize = 1292;
int dmd6d_get_status(dmd6d *r, uint8_t *table, int i);

// Exposed for the tests: the thinning of a picture group, newest first.
int dmd6d_reorder(dmd6_frame_ref *list, int count, int mode);
void dmd6d_build_event_marks(dmd6d *r);

} // namespace qelint
