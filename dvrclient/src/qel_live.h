// The live session: its record shared by the exports, the main worker and
// the channel workers; the queue entries the framing loops hand to the
// channel workers; and the internal entries that the loops, the tests and
// the fuzz targets reach (answer readers on bytes alone, the producer side
// of the queues, the pacing arithmetic).
#pragma once

#include "qel.h"
#include "qel_rec_channel.h"
#include "qel_session.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace qelint {

constexpr int32_t kLiveValidity = 37216;
constexpr int kLiveCameras = 32;
constexpr int kLiveSlots = 33;
constexpr int kLiveAudioSlot = 32;
constexpr int kLiveEventText = 2000;

// Operations of the live worker's ring.
enum : int32_t {
    kLiveOpPtz = 1,
    kLiveOpMultiView = 2,
    kLiveOpAudio = 4,
    kLiveOpShow = 5,
    kLiveOpStorage = 6,
    kLiveOpReboot = 7,
    kLiveOpSound = 8,
    kLiveOpShowEx = 9,
    kLiveOpAlarm = 10,
    kLiveOpCheckColour = 11,
    kLiveOpSetColour = 12,
    kLiveOpApplyColour = 13,
    kLiveOpPanic = 14,
    kLiveOpStartBackup = 15,
    kLiveOpStopBackup = 16,
    kLiveOpPlayer = 17,
    kLiveOpAlarmNames = 18,
    kLiveOpAudioEx = 19,
    kLiveOpSkip = 20,
    kLiveOpHealth = 21,
    kLiveOpSetupType = 22,
    kLiveOpSgSet = 30,
    kLiveOpSgGet = 31,
    kLiveOpDvrName = 32,
};
// Word 12 of a message (args 10 and 11) holds the block the worker frees.
constexpr int kLiveMsgBlockArg = 10;
void *qel_live_msg_block(const vrk_msg &m);

// Reason codes of the live family.
enum : int32_t { kReasonPlayerMissing = 65 };

// Status masks and the kinds of the event callback they feed.
enum : int {
    kMaskVideoLoss,
    kMaskSensor,
    kMaskMotion,
    kMaskKind5,
    kMaskKind5b,
    kMaskKind6,
    kMaskKind7,
    kMaskAlarm,
    kMaskExtra,
    kMaskKind20,
    kMaskKind21,
    kMaskKind22,
    kMaskCount
};

// One received frame in a channel queue; its payload follows the entry,
// then zero bytes (16, or 32 for DVRS frames) the decoder may read.
struct qel_live_entry {
    qel_live_entry *next;
    int32_t date;  // yyyymmdd
    int32_t time;  // ms of day
    int32_t key;
    int32_t seq;
    int32_t channel;  // audio entries
    int32_t fps1000;
    int32_t width;
    int32_t height;
    int32_t extra;
    int32_t length;
    int32_t capacity;  // payload bytes the allocation holds
    uint8_t *payload() { return reinterpret_cast<uint8_t *>(this + 1); }
};

struct vrk_codec;
struct qel_live_record;

struct qel_live_slot {
    int32_t index = 0;
    std::atomic<int32_t> kind{0};             // codec kind: 2, 4 (video), 256, 512, 1024 (audio), 3
    std::atomic<int32_t> skip_permission{0};  // non-key frames may pass at level A
    vrk_thread *worker = nullptr;
    std::atomic<vrk_codec *> codec{nullptr};
    qel_live_entry *head = nullptr;  // under the worker's lock
    qel_live_entry *tail = nullptr;
    int32_t count = 0;
    // Entries the worker is done with, kept for the next frames (under the
    // worker's lock): a frame costs no allocation.
    qel_live_entry *spare = nullptr;
    int32_t spare_count = 0;
    std::atomic<double> last_queued{-1.0};  // ms of day of the last queued entry; -1: nothing yet
    int32_t seq = 0;
    int32_t skip_counter = 0;
    qel_live_record *session = nullptr;
    // Ours: the next picture must follow a key frame; the kind whose codec
    // could not be made (no new attempt until the kind changes); the blind
    // copy's release asked for by the host.
    std::atomic<int32_t> wait_key{1};
    std::atomic<int32_t> failed_kind{-1};
    std::atomic<int32_t> release_masked{0};
    qel_picture *masked = nullptr;  // the worker's
    double last_taken = -1.0;
    // A full queue was emptied: frames are dropped up to the next key frame
    // (under the worker's lock). Frames this slot dropped.
    int32_t drop_to_key = 0;
    std::atomic<uint32_t> dropped{0};
};

// A DVR that sends faster than its frames are delivered fills the queues no
// further than this: frames per channel, and payload bytes of the session.
constexpr int32_t kLiveQueueFrames = 256;
constexpr int64_t kLiveQueueBytes = int64_t(64) << 20;

// The time base the producers set and the channel workers pace against;
// ms of day, -1 unset.
struct qel_live_pacing {
    double base_frame_time = -1.0;
    double base_tick = -1.0;
    double window_start = -1.0;
    double lag_sum = 0.0;
    int32_t frame_count = 0;
};
constexpr double kLiveLagWindowMs = 30000.0;

struct qel_live_levels {
    int32_t a = 0;
    int32_t b = 0;
    double last = -1.0;  // local ms of day of the last correction
};

struct db6e;

// The recording on the PC while a live stream runs (kind 1: AVI files per
// camera; kind 2: the DVR's player program with the recording appended).
struct qel_live_pc {
    int32_t on = 0;
    int32_t kind = 0;
    char temporary[300] = {};
    char current_target[300] = {};
    int64_t player_size = 0;
    db6e *writer = nullptr;
    int32_t day_index = -1;
    int32_t day_date = 0;  // yyyymmdd of the day index
    int32_t split = 0;
    double file_bytes = 0.0;
    double last_progress = 0.0;
    int32_t first_set = 0;
    uint32_t wait_key = 0;  // camera bits
    uint32_t info[81] = {};  // stream description handed to the writer
    int32_t frame_period_us = 0;
    uint8_t *audio = nullptr;
    int32_t audio_size = 0, audio_fill = 0, audio_channel = 0;
    int32_t audio_second = -1;
    char text[2001] = {};
    int32_t text_length = 0, text_camera = 0, text_second = -1;
    qel_rec_channel recorders[32] = {};
};
// The size at which a program is continued in its next part and an AVI file
// is closed; tests lower it.
extern double g_live_pc_split_bytes;

struct qel_live_state {
    int32_t multi_view = 0;
    std::atomic<int32_t> current_channel{0};
    int32_t request_depth = 2;
    int32_t skip_value = 5;
    int32_t skip_boost = 0;
    int32_t nominal_fps = 30;
    double frame_period = 1.0 / 30.0;
    std::atomic<int32_t> max_fps{0};
    std::atomic<uint32_t> channel_mask{0xFFFFFFFFu};
    uint32_t ext_mask = 0, ext_mask2 = 0, ext_option = 0;
    int32_t ext_pending = 0;
    std::atomic<uint32_t> masks[kMaskCount] = {};
    std::atomic<int32_t> pacing_channel{-1};
    int32_t division = 0, first_channel = 0;
    std::atomic<int32_t> audio_channel{-1};
    uint32_t audio_mask = 0, skip_mask = 0;

    std::mutex cb_lock;  // callbacks and their user data change together
    qel_av_cb av_cb = nullptr;
    void *av_user = nullptr;
    qel_event_cb event_cb = nullptr;
    void *event_user = nullptr;
    qel_still_cb still_cb = nullptr;
    void *still_user = nullptr;

    std::atomic<uint32_t> still_mask{0};
    std::atomic<int32_t> still_interval{0};
    std::atomic<int32_t> still_counter[kLiveCameras] = {};
    std::atomic<int32_t> still_second[kLiveCameras] = {};

    qel_live_slot channels[kLiveSlots];
    vrk_codec *sound_codec = nullptr;
    std::atomic<int32_t> decode_instance[2] = {};
    std::atomic<double> buffering{500.0};
    // Payload bytes the queues hold, and the frames they dropped.
    std::atomic<int64_t> queued_bytes{0};
    std::atomic<uint32_t> dropped{0};

    std::mutex pace_lock;
    qel_live_pacing pacing;
    qel_live_levels levels;

    // Media description read from the DVR at start.
    int32_t video_kind = 0, skip_permission = 0;
    // Read by the host's sound export and the audio worker while the main
    // worker may read the camera information again.
    std::atomic<uint32_t> audio_flags{0};
    std::atomic<int32_t> audio_rate{0};
    int32_t fps_table[60] = {};
    int32_t widths[64] = {}, heights[64] = {};

    std::atomic<int32_t> decode_mode{0};

    // Records handed by pointer; rewritten by the next answer of the kind.
    qel_storage_info storage = {};
    qel_health_info health = {};
    uint8_t tables[9][kLiveCameras] = {};
    qel_colour colours[kLiveCameras] = {};
    qel_time_stamp clock = {};
    qel_event_log_entry log_entry = {};
    qel_sg_answer sg = {};
    int32_t status_count = 0;
    int32_t frames_since_status = 0;
    int32_t current_date = 0;  // yyyymmdd of the last status; 0 unknown

    // PC recording: the totals the host reads, and the recording's own
    // state (the main worker's).
    std::atomic<double> pc_bytes{0.0};
    std::mutex pc_lock;  // pc_first, pc_last
    qel_time_stamp pc_first = {}, pc_last = {};
    char player_path[256] = {};
    char target_path[256] = {};
    qel_live_pc pc;

    vrk_thread *player_worker = nullptr;
    char player_destination[256] = {};
    char alarm_names[kLiveCameras][256] = {};

    std::atomic<uint32_t> blind_mask{0};
    std::atomic<int32_t> blind_percent{90};
    std::atomic<int32_t> blind_colour{0};
    std::atomic<int32_t> sg_mode{0};
    std::atomic<int32_t> dvrs{0};  // the login spoke DVRS (the stop waits longer)
    std::atomic<uint32_t> alarm_status{0};

    // DVRS: frames per camera since the last look, cameras reported lost.
    uint32_t dvrs_counters[kLiveCameras] = {};
    uint32_t dvrs_lost = 0;
    int32_t fps_wait = 0;      // the frame-skip control awaits one more round
    double fps_step_time = 0;  // local ms of the last step
};

struct qel_live_record : qel_state_record<qel_live_state> {};

// Words of a DVR answer read within its body, 0 past its end; be reads the
// 0x5AA5 byte order, else the 0x55AA one.
struct qel_live_reader {
    const uint8_t *p;
    uint32_t n;
    bool be = false;
    bool has(uint64_t offset, uint64_t size) const { return offset + size <= n; }
    uint32_t u32(uint64_t o) const
    {
        if (!has(o, 4))
            return 0;
        const uint8_t *q = p + o;
        return be ? (uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | q[3])
                  : (uint32_t(q[3]) << 24 | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0]);
    }
    uint32_t u16(uint64_t o) const
    {
        if (!has(o, 2))
            return 0;
        const uint8_t *q = p + o;
        return be ? (uint32_t(q[0]) << 8 | q[1]) : (uint32_t(q[1]) << 8 | q[0]);
    }
    uint32_t u8(uint64_t o) const { return has(o, 1) ? p[o] : 0; }
};

// The live record behind a handle, else nullptr (reported).
qel_live_record *qel_live_find(qel_session session);
// A loop's failure: the connection's reason copied into the session; -1.
int qel_live_failed(qel_live_record *s);
// A reason code with its own text.
void qel_live_set_reason(qel_live_record *s, int code, const char *text);
// The connection's camera count within the session's 32 cameras.
int qel_live_cameras(const qel_live_record *s);
// The event callback with its user data as they stand; false when there is
// none.
bool qel_live_event_cb(qel_live_record *s, qel_event_cb *cb, void **user);

// The main worker (started by qel_live_start on the session).
int qel_live_worker(void *arg);

// Answers of the DVR, each on its body alone: cmd and byte order say which
// (0x55AA: little-endian; 0x5AA5: big-endian). Reports through the session's
// callbacks. 0 when the answer was taken, -1 when it was ignored.
int qel_live_handle_answer(qel_live_record *s, uint32_t cmd, const uint8_t *body, uint32_t length, bool big_endian);
// The status-change step of every framing (0x55AA 0x811C, 0x5AA5 0x0305).
void qel_live_status(qel_live_record *s, const uint8_t *body, uint32_t length, bool big_endian);
// The type text of a DVR log or event entry.
void qel_live_event_text(int type, int flag, char *out, size_t size);
// Date word and time word (ms of day) as a stamp.
qel_time_stamp qel_live_stamp(int32_t date, int32_t time_ms);
// Frees the storage and health arrays.
void qel_live_free_records(qel_live_record *s);

// Pacing arithmetic (ms of day throughout).
void qel_live_time_base_update(qel_live_pacing &p, double frame_time, double now, double buffering);
double qel_live_pacing_value(const qel_live_pacing &p, double frame_time, double now, double buffering);
// The skip levels after a delay with `queued` entries waiting; at most one
// correction per 2000 ms.
void qel_live_skip_levels(qel_live_levels &l, double delay, int queued, double now);
// This camera's last queued frame is 200 ms or more ahead of the least
// advanced selected camera that shows pictures and has queued anything.
bool qel_live_ahead_of_others(qel_live_state &st, const qel_live_slot &slot);
// Steps 2..4 of the skip decision: true skips the frame.
bool qel_live_skip_by_level(int level_a, int level_b, int *skip_counter, bool key, bool permission);
// The YCbCr fill colour of a blind colour index 0..7.
struct dl_blind_colour_t {
    uint8_t y, cb, cr;
};
extern const dl_blind_colour_t dl_blind_colour[8];
// Paints the mask of `percent` into dst, a copy of src with its own planes
// (made or remade when the size changes); false when the percent is outside
// 50..99 or the planes can't be had.
bool qel_live_mask_picture(const qel_picture &src, qel_picture **dst, int percent, int colour);
// A copy of src's planes in *dst, made or remade when its size or a stride
// changes; false when src has no planes, or when a copy can't be had (and
// *dst is then none).
bool qel_live_copy_picture(const qel_picture &src, qel_picture **dst);
void qel_live_free_picture(qel_picture *p);

// The producer side (the framing loops): the time base update of a video
// frame, and a queued entry; false when the entry can't be made or was
// dropped. A full queue (kLiveQueueFrames, or the session's kLiveQueueBytes)
// is emptied and takes nothing up to the next key frame (audio: the frame
// that found it full); every drop is counted and a run of them reported
// (QEL_EV_LIVE_DROPPED).
void qel_live_update_time_base(qel_live_record *s, double frame_time);
bool qel_live_queue(qel_live_record *s, int slot, const qel_live_entry &fields, const uint8_t *payload,
                    int32_t length, int zero_tail = 16);
// Empties a slot's queue (under its worker's lock).
void qel_live_clear_queue(qel_live_slot &slot);
// An entry the slot's worker is done with: kept for reuse or freed.
void qel_live_recycle(qel_live_slot &slot, qel_live_entry *e);
// The body of every channel worker (arg: its slot).
int qel_live_channel_worker(void *arg);
// Starts a slot's channel worker (video 0..31, audio 32) on its worker
// object (made when it has none); the decoder kind and permission are the
// caller's. Entries may be queued to a worker object before it starts.
int qel_live_start_channel(qel_live_record *s, int slot);
// Asks every channel worker to stop, waits for each (2000 ms), frees the
// codecs, worker objects and queued entries; the number of workers that
// still run (their slots are left to them).
int qel_live_stop_channels(qel_live_record *s);

// The framing loops of the main worker (after a good login); each returns
// the loop's result (-1 with the session's reason set).
int qel_live_loop_be(qel_live_record *s);
int qel_live_loop_dvrs(qel_live_record *s);
int qel_live_loop_le(qel_live_record *s);
// The start of a framing loop: no status counted, no masks, no pacing
// channel, the current channel among the cameras; wait_keys has every
// camera's worker wait for a key frame (the loops that queue frames).
void qel_live_loop_reset(qel_live_record *s, bool wait_keys);
// A slot's worker started afresh for this decoder kind, its old codec freed.
void qel_live_restart_channel(qel_live_record *s, int slot, int kind);
// One received 0x5AA5 frame (status pacing and its next request are the
// loop's): 0 taken, -1 dropped or ignored.
int qel_live_be_frame(qel_live_record *s, uint32_t cmd, const uint8_t *body, uint32_t length);
// One reply of this command, waiting past others (bounded; each handed to
// other when given): its body and length, nullptr on failure.
const uint8_t *qel_live_await(qel_live_record *s, uint16_t cmd, uint32_t *length,
                              int (*other)(qel_live_record *, uint32_t, const uint8_t *, uint32_t));
// Camera information, second form (0x0306) or first (0x0300), into the
// media description; entries the body does not hold become 0.
void qel_live_camera_info(qel_live_record *s, uint32_t cmd, const uint8_t *body, uint32_t length);
// The wait before the next 0x5AA5 status request, ms.
int qel_live_status_wait(int64_t now, int64_t previous, double frame_period);
// One whole DVRS frame (header included) of the live loop: 0 queued.
int qel_live_dvrs_frame(qel_live_record *s, const uint8_t *frame, uint32_t length);
// The adaptive frame-skip control of 0x55AA DVRs (skip value and boost).
void qel_live_fps_step(int level, qel_live_record *s, int skip_echo);
// One received 0x55AA frame of the live loops that reads no socket:
// 0x8119, 0x811C, 0x811D, 0x811E, 0x100A and the rest of the answers.
int qel_live_le_frame(qel_live_record *s, uint32_t cmd, const uint8_t *body, uint32_t length);
// PC recording on the main worker: op 15 (args[0] the kind), op 16 and the
// end of every loop, and the hand-overs of the framing loops. rateIndex: the
// frame's rate is the frame-rate table's entry (first form), else rate is
// frames per second (second form).
void qel_live_record_start(const vrk_msg &m, qel_live_record *s);
void qel_live_record_stop(qel_live_record *s);
void qel_live_rec_video(qel_live_record *s, int camera, bool key, bool rateIndex, int rate, int width, int height,
                        int32_t time_ms, const uint8_t *data, int32_t length);
void qel_live_rec_audio(qel_live_record *s, int channel, int32_t time_ms, const uint8_t *data, int32_t length);
void qel_live_rec_text(qel_live_record *s, int camera, int32_t time_ms, const char *text);
// The player worker's body, and op 17 that (re)starts it.
int qel_live_player_download(void *session);
void qel_live_player_start(qel_live_record *s);
// The name of split part n of a program target.
void qel_live_split_name(const char *target, int n, char *out, size_t size);

// The first port number after "location.host" in a web page's text, or -1.
int qel_live_web_port(const uint8_t *text, uint32_t length, int *second);

} // namespace qelint
