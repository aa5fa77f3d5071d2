// The backup session's record and the pieces its workers share: the day
// list read from the DVR, the range and cameras, the estimation's result,
// the targets of a download and the state of a frame-file copy.
#pragma once

#include "qel_rec_channel.h"
#include "qel_session.h"

#include <cstddef>
#include <cstdint>

namespace qelint {

struct db6e;

constexpr int32_t kBackupValidity = 21445;

enum : int32_t {
    kBackupKindAvi = 1,
    kBackupKindProgram = 2,
    kBackupKindCopy = 3,
};

enum : int32_t { kBackupOpDownload = 1, kBackupOpEstimate = 2, kBackupOpStop = 3 };

enum : int32_t {
    kReasonBackupBadPage = 37,
    kReasonBackupRange = 39,
    kReasonBackupNoCamera = 40,
    kReasonBackupNoPlayer = 41,
    kReasonBackupNoData = 42,
    kReasonBackupByUser = 43,
    kReasonBackupByDvr = 44,
    kReasonBackupRefused = 45,
    kReasonBackupNoEstimate = 46,
    kReasonBackupSession = 47,
    kReasonBackupEstimateStart = 48,
    kReasonBackupOnlyAvi = 59,
    kReasonBackupOnlyProgram = 60,
    kReasonBackupConnectRefused = 62,
    kReasonBackupNoRight = 63,
    kReasonBackupDbVersion = 64,
    kReasonBackupProgramFile = 99,
    kReasonBackupLocalIndex = 100,
};

// A day count above this (a hundred years of days) is a bad day list.
constexpr int32_t kBackupMaxDays = 36600;
constexpr int kBackupPage = 20;

// One recorded day of the DVR's list (332 bytes).
struct backup_day {
    int32_t year, month, day, unused, id;
    uint8_t spare[312];
};
static_assert(sizeof(backup_day) == 332, "day entry");

// The copy's progress record (like qel_time_stamp, two zero words at the end).
struct backup_progress {
    int32_t year, month, day, hour, minute, zero1, zero2;
};

struct backup_record {
    qel_session_head head;
    qel_session_rt *rt;
    int32_t kind;
    // Written by the worker, read by the exports under the worker's lock.
    int32_t date_count;
    backup_day *dates;
    int32_t busy;
    double size;
    int32_t result_from_id;
    double result_from_time;
    int32_t result_to_id;
    double result_to_time;
    int64_t result_size;
    // Settings: set by the exports and read by the worker, under the lock.
    int32_t range[4];  // from date id, from time, to date id, to time
    uint32_t cam_mask;
    int32_t cam_word;
    char target[256];
    char player[256];
    char password[33];
    uint32_t blind;
    uint8_t pc_schedule[168];
    int32_t copy_range[2];   // yyyymmdd
    int32_t copy_window[2];  // seconds of the day
    // Worker only.
    db6e *writer;
    uint32_t info[81];
    double part_size;
    int32_t part_number;
    char dvr_text[256];
    char title[512];
    char player_copy[260];
    int64_t player_size;
    qel_rec_channel recorders[32];
    // Frame-file copy.
    int32_t cur_day;        // yyyymmdd
    int32_t cur_slot;       // seconds of the day
    int32_t cur_id;         // DVR date id, -1 none
    int32_t last_id;
    int32_t clock_day;      // the DVR's clock, yyyymmdd
    int32_t clock_time;     // and seconds of the day
    backup_progress progress;
    int32_t first_block;
    double file_bytes;
    double fetch_start_ms;
    int64_t total_bytes;
    int32_t validity;
};

// The part of a self-playing backup and the AVI file size at which a new
// one begins; tests lower it.
extern int64_t g_backup_part_limit;
void backup_set_part_limit(int64_t bytes);

int backup_report(backup_record *s, int event, int64_t value);
bool backup_send(backup_record *s, uint16_t cmd, const void *body, uint32_t length);
// The body of the next reply of this command (a few frames of other
// commands are passed over); false with the connection's reason copied.
bool backup_recv_cmd(backup_record *s, uint16_t cmd, const uint8_t **body, uint32_t *length);
// Sends and receives one reply.
bool backup_exchange(backup_record *s, uint16_t cmd, const void *body, uint32_t length, const uint8_t **reply,
                     uint32_t *replyLength);
// The range selection an estimate and a download begin with: the camera
// mask inverted, the four range words and, on 0x5AA5 DVRs, the second
// word; its reply as backup_exchange gives it.
bool backup_select(backup_record *s, bool be, uint32_t mask, const int32_t range[4], int32_t second,
                   const uint8_t **reply, uint32_t *length);
int32_t backup_busy(backup_record *s);
void backup_set_busy(backup_record *s, int32_t busy);

// The DVR's backup session of the 0x5AA5 command set: open and read the day
// list (0x50003 reported), close and free it.
int qel_backup_open_be(backup_record *s);
int qel_backup_close_be(backup_record *s);
int qel_backup_open_le(backup_record *s);
int qel_backup_estimate_be(backup_record *s);
int qel_backup_estimate_le(backup_record *s);
int qel_backup_run_be(backup_record *s);
int qel_backup_run_le(backup_record *s);
int qel_backup_worker(void *arg);

// Range check of the estimation and the download: 0 valid, else the reason
// (39 or 40) is set and 0x50005 or 0x50001 is to be reported.
int backup_check_range(backup_record *s, const int32_t range[4], uint32_t mask);

// The frame-file copy (kind 3 on 0x5AA5 DVRs).
int qel_backup_copy(backup_record *s);
int qel_backup_next_day(int yyyymmdd);
// The DVR clock's answer text into day (yyyymmdd) and seconds; false when
// it is too short or not a time.
bool backup_parse_clock(const uint8_t *body, uint32_t length, int *day, int *seconds);

// Downloads of kinds 1 and 2.
int qel_backup_download_be(backup_record *s);
int qel_backup_download_le(backup_record *s);
// A download's handling of records without a DVR (the fuzzer's): the
// session's kind, the framing's records, the target folder or program.
struct backup_feed;
backup_feed *backup_feed_open(backup_record *s, bool be, const char *target);
// 1 when the record ends a download, -1 on a failure, else 0.
int backup_feed_record(backup_feed *f, const uint8_t *rec, uint32_t length);
void backup_feed_close(backup_feed *f);

// The channel's next AVI name in the target for a frame at this second of
// the day, stored in the recorder: 0, or -1.
int qel_backup_avi_name(int second, backup_record *s, qel_rec_channel *rec, int channel);

} // namespace qelint
