// The play session: its record shared by the exports, the main worker
// (remote or local) and the 33 channel workers; the queued frame the main
// workers hand to the channel workers; and the internal entries that the
// workers, the tests and the fuzz target reach.
#pragma once

#include "qel.h"
#include "qel_session.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace qelint {

constexpr int32_t kPlayValidity = 26488;
constexpr int kPlayCameras = 32;
constexpr int kPlaySlots = 33;
constexpr int kPlayAudioSlot = 32;

// Operations of the play worker's ring.
enum : int32_t {
    kPlayOpStep = -1,
    kPlayOpPos = -2,
    kPlayOpRate = -3,
    kPlayOpSkip = -4,
    kPlayOpAudio = -5,
    kPlayOpShow = -6,
    kPlayOpShowEx = -7,
    kPlayOpFramePerSpeed = -8,
    kPlayOpSkipMode = -9,
};

// Reason codes of the play family.
enum : int32_t { kReasonNoPlayAuthority = 78 };
constexpr int32_t kReasonBackupOpen = 29;

// Session events of playback.
enum : int32_t {
    kPlayEvRate = 0x30001,
    kPlayEvTime = 0x30002,
    kPlayEvNoData = 0x30003,
    kPlayEvStatus = 0x30004,
};

// One received frame in a channel queue; its data follows the entry, then
// 16 zero bytes (video) or the text's NUL.
struct qel_play_frame {
    qel_play_frame *next;
    uint32_t date;  // yyyymmdd; 0 not yet known
    uint32_t time;  // ms of day
    int32_t key;
    int32_t width, height;
    int32_t decode_only;
    int32_t seq;
    int32_t codec_kind;
    int32_t pic_struct;
    int32_t text;
    double rate;
    int32_t audio_channel;
    int32_t length;
    uint8_t *data() { return reinterpret_cast<uint8_t *>(this + 1); }
};

struct vrk_codec;
struct qel_play_record;
struct db6d;
struct dmd6_frame_ref;

struct qel_play_slot {
    int32_t index = 0;
    std::atomic<vrk_codec *> codec{nullptr};
    std::atomic<int32_t> codec_kind{0};
    std::atomic<int32_t> pic_struct{0};
    vrk_thread *worker = nullptr;
    qel_play_frame *head = nullptr;  // under the worker's lock
    qel_play_frame *tail = nullptr;
    int32_t count = 0;
    std::atomic<uint32_t> shown_time{0};
    std::atomic<uint32_t> queued_time{0};
    // The last frame shown; unlike shown_time it stays when the queue drains.
    std::atomic<uint32_t> taken_time{0};
    int32_t seq = 0;
    std::atomic<int32_t> wait_key{1};
    double last_time = -1.0;  // local playback: seconds of the last primed frame
    qel_play_record *session = nullptr;
    // Ours: the worker has dated a frame; the kind whose codec could not be
    // made (not tried again until the kind changes).
    int32_t dated = 0;
    int32_t failed_kind = -1;
};

// What the DVR says of its streams at the start of a 0x5AA5 playback.
// The channel workers read it while the main worker may rewrite it.
struct qel_play_stream_info {
    std::atomic<int32_t> video_kind{0};
    std::atomic<int32_t> audio_type{0};
    std::atomic<int32_t> audio_param{0};
    int32_t widths[8] = {}, heights[8] = {};
};

struct qel_play_state {
    qel_play_slot channels[kPlaySlots];
    // Guards the slots' worker objects while the main worker makes them and
    // a host's stop signals them.
    std::mutex channel_lock;
    // One stop of the channel workers at a time: the host's stop and the
    // main worker's end may both stop them, and each worker is freed once.
    std::mutex stop_lock;
    // A delete that found channel workers still in a host callback leaves
    // the record to them: the count of them (plus one while it is handed
    // over) and what the last one out calls to free the rest.
    std::atomic<int32_t> left_to_channels{0};
    void (*last_out)(qel_play_record *s) = nullptr;
    vrk_codec *audio_codec = nullptr;
    std::atomic<int32_t> decode_instance{0};
    std::atomic<int32_t> memory_management{0};
    int32_t request_depth = 3;
    std::atomic<double> rate{0.0};
    double position = 0.0;
    qel_time_stamp time = {};
    std::atomic<uint32_t> shown_mask{0xFFFFFFFFu};
    uint32_t ext_mask = 0, ext_mask2 = 0;
    int32_t date = 0;
    std::atomic<int32_t> reported_date{0};
    std::atomic<int32_t> reported_time{0};
    double last_rate = 0.0;
    int32_t last_time = -1;
    uint32_t nodata = 0, last_nodata = 0;
    std::atomic<uint32_t> nodata_public{0};
    uint32_t skip_mask = 0;
    uint32_t status_word = 0;
    std::atomic<int32_t> audio_channel{-1};
    qel_play_stream_info stream;
    int32_t erec_only = 0;
    std::atomic<double> base_frame{-1.0};
    std::atomic<double> base_wall{-1.0};
    double offset = 0.0;
    std::atomic<int32_t> pending_steps{0};
    std::atomic<int32_t> buffering{500};
    double frame_per_speed = 0.0;
    int32_t skip_mode = 0;
    std::atomic<int32_t> decode_mode{0};

    std::mutex cb_lock;  // callbacks and their user data change together
    qel_av_cb av_cb = nullptr;
    void *av_user = nullptr;
    qel_event_cb event_cb = nullptr;
    void *event_user = nullptr;

    qel_session search = nullptr;
    db6d *reader = nullptr;
    // The local play's frame lists (80 KB), made at its first start and
    // kept for the next ones; freed by the local play's own function.
    std::unique_ptr<dmd6_frame_ref[], void (*)(dmd6_frame_ref *)> local_refs{nullptr, nullptr};
    char db_path[256] = {};
    char folder[256] = {};
    int32_t single_file = 0;
    int32_t gap_countdown = 5;
    int32_t blocks_since_burst = 0;
    uint8_t all_frames[32] = {};

    std::atomic<uint32_t> blind_mask{0};
    std::atomic<int32_t> blind_percent{90};
    std::atomic<int32_t> blind_colour{0};
    // Per channel: the cached masked copy (the channel worker's), and the
    // host's wish to have it rebuilt.
    qel_picture *masked[kPlayCameras] = {};
    std::atomic<int32_t> release_masked[kPlayCameras] = {};
    // No channel threads: each queued frame is handled at once on the
    // thread that queued it (a caller that runs the main worker itself).
    bool channels_inline = false;
};

struct qel_play_record : qel_state_record<qel_play_state> {};

// The two extended camera masks; the cameras shown are those of either.
inline void qel_play_set_ext_masks(qel_play_state &st, uint32_t mask, uint32_t mask2)
{
    st.ext_mask = mask;
    st.ext_mask2 = mask2;
    st.shown_mask = mask | mask2;
}

qel_play_record *qel_play_find(qel_session session);

// The main workers (started by qel_play_start on the session).
int qel_play_worker(void *arg);
int qel_play_local_worker(void *arg);

// Reports through the session callback (muted after a delete).
int qel_play_report(qel_play_record *s, int event, int64_t value);
// Sets the session's position stamp from date and time; reports 0x30002
// when the time changed.
void qel_play_set_position(qel_play_record *s, uint32_t date, uint32_t time_ms);
// Reports 0x30003 when the no-data mask changed since its last report.
void qel_play_report_nodata(qel_play_record *s);
// Reports 0x30001 when the rate differs from the last reported one.
void qel_play_report_rate(qel_play_record *s);

// Channel workers and pacing (the channel module).
int qel_play_channel_worker(void *arg);
int qel_play_delay(qel_play_record *s, double frame_time, double offset);
uint32_t qel_play_shown_time(qel_play_record *s);
uint32_t qel_play_queued_time(qel_play_record *s);
// The furthest frame the shown cameras showed since the last seek, drained
// or not; 0 for none.
uint32_t qel_play_last_shown_time(qel_play_record *s);
int qel_play_max_queued(qel_play_record *s);
void qel_play_throttle(qel_play_record *s);
void qel_play_sync_wait(qel_play_record *s, qel_play_slot &slot);
void qel_play_flush(qel_play_record *s);
void qel_play_mask_picture(const qel_picture &picture, qel_play_record *s, int channel, const qel_time_stamp &stamp,
                           const qel_frame_info &info);
void qel_play_release_decoders(qel_play_record *s);
// The cameras the session plays (the connection's count, at most 32).
int qel_play_cameras(const qel_play_record *s);
// Appends a frame to a slot's queue; false when the slot has no worker
// object or memory is short. fields' next, seq and length are set here.
bool qel_play_queue(qel_play_record *s, int slot, const qel_play_frame &fields, const uint8_t *data, int32_t length);
// Starts a slot's channel worker on a fresh worker object.
int qel_play_start_channel(qel_play_record *s, int slot);
// Stop flags and wake-ups to every channel worker.
void qel_play_signal_channels(qel_play_record *s);
// Stops every channel worker (2000 ms each), deletes the channel codecs,
// frees the worker objects and queued frames, deletes the audio codec.
void qel_play_stop_channels(qel_play_record *s);
// After a stop of the channel workers: the record is left to those still
// running, and the last of them to end calls last_out(s). True when one
// does; false when none runs (the caller calls it).
bool qel_play_leave_to_channels(qel_play_record *s, void (*last_out)(qel_play_record *s));
void qel_play_clear_slot(qel_play_slot &slot);

// Remote playback, the frame handlers on one frame or block (the main
// worker's, and the fuzz target's). pacing: called from the main loop.
void qel_play_on_frame_be(qel_play_record *s, uint32_t cmd, const uint8_t *body, uint32_t length, bool pacing);
void qel_play_on_frame_le(qel_play_record *s, uint32_t cmd, const uint8_t *body, uint32_t length);
void qel_play_block_mode2(qel_play_record *s, const uint8_t *body, uint32_t length);
void qel_play_block_mode3(qel_play_record *s, const uint8_t *body, uint32_t length);
// Posts the stored show (and, not le, frame-per-speed and skip-mode)
// requests to the own ring at a start.
void qel_play_post_start_ops(qel_play_record *s, bool le);
// The stream information record at body (320 bytes).
void qel_play_stream_info_read(qel_play_stream_info &out, const uint8_t *body);
// The 0x0480 body of the session's start values (28 bytes).
void qel_play_start_body_be(const qel_play_record *s, uint8_t out[28]);

// Local playback: the speed table.
struct qel_play_speed {
    double step = 0, window = 0;
    uint8_t all_frames[32] = {};
};
qel_play_speed qel_play_local_step_table(double rate, int shown, int cameras, uint32_t skip_mask);

} // namespace qelint
