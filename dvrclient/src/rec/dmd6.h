// Records of the recording files: .dmd frame files (big-endian, 64-bit
// values as two words, high word first) and the data.db6 day index. Each
// record has a native form here and is packed field by field on the way to
// and from the file; nothing is cast over file bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include <fcntl.h>
#include <unistd.h>

namespace qelint {

// Positioned access: -1 when the offset is unusable, else the bytes moved.
int64_t dl_read_at(int fd, int64_t offset, void *buffer, size_t count);
int64_t dl_write_at(int fd, int64_t offset, const void *buffer, size_t count);
int64_t dl_write_at32(int fd, uint32_t offset, const void *buffer, size_t count);
// Length of an open file, -1 when it cannot be asked.
int64_t dl_file_length(int fd);

constexpr uint32_t kDmdMagic = 0x646D6400;
constexpr uint16_t kDmdVersion = 1568;
constexpr uint16_t kDmdVersionOld = 1552;
constexpr size_t kDmdHeaderSize = 24;
constexpr size_t kDmdDaySize = 7900;
constexpr size_t kDmdHourSize = 488;
constexpr size_t kDmdMinuteSize = 968;
constexpr size_t kDmdSecondSize = 536;
constexpr size_t kDmdGroupSize = 5360;
constexpr size_t kDmdEventBlockSize = 17544;
constexpr size_t kDmdCameraInfoSize = 8716;
constexpr size_t kDmdInfoWords = 81;
constexpr int kDmdEventsPerBlock = 1024;
constexpr int kDmdEventKinds = 288;
// Longest frame a 21-bit entry length can name.
constexpr int32_t kDmdMaxFrame = 2097151;

struct dmd6_header {
    uint32_t magic;
    uint16_t version;
    uint16_t days;
    uint64_t first_day;
    uint64_t camera_info;
};

struct dmd6_day {
    uint16_t year;
    uint8_t month;
    uint8_t day;
    uint32_t mark;
    uint64_t next;
    struct {
        uint64_t hour[24];
        uint64_t mask;
    } cam[32];
    uint64_t event_head;
    uint32_t counters[kDmdEventKinds];
    uint32_t info[kDmdInfoWords];
};

struct dmd6_hour {
    uint64_t minute[60];
    uint64_t mask;
};

struct dmd6_minute {
    uint64_t second[120];
    uint64_t mask;
};

// One frame entry as the 64-bit value (offset bits 0..31) << 32 | packed word.
struct dmd6_second {
    uint64_t entry[63];
    uint32_t mask[3];
    uint8_t rate[2];
    uint8_t kind[2];
    uint16_t width[2];
    uint16_t height[2];
    uint8_t reserved528;
    uint8_t b529;
    uint8_t b530;
};

struct dmd6_event {
    uint8_t kind;
    uint8_t hour;
    uint8_t minute;
    uint8_t sec2;
    uint32_t duration;
    uint32_t text_offset;
    uint32_t text_packed;
};

struct dmd6_event_block {
    uint64_t next;
    uint32_t counters[kDmdEventKinds];
    dmd6_event entry[kDmdEventsPerBlock];
};

struct dmd6_camera_info {
    uint32_t reserved;
    uint32_t size;
    uint32_t count;
    char dvr[256];
    char names[32][256];
    char model[256];
};

// A frame handed to the writers.
struct dmd6_frame_desc {
    int8_t camera;
    int8_t slot;
    uint8_t stream;
    uint8_t key;
    uint16_t width;
    uint16_t height;
    uint8_t rate;
    uint8_t kind;
    uint8_t trailer;
    uint8_t unused;
    uint8_t b12;
    uint8_t b13;
    uint32_t mask[3];
    int32_t time;
    const uint8_t *data;
    int32_t length;
};

size_t dmd6_read_header(int fd, int64_t offset, dmd6_header *out);
// The header of a .dmd image to read: at 0 for a plain file; a finished
// self-playing program has its player there and a copy as its last bytes.
bool dmd6_read_image_header(int fd, dmd6_header *out);
size_t dmd6_write_header(int fd, int64_t offset, const dmd6_header &in);
size_t dmd6_read_camera_info(int fd, int64_t offset, dmd6_camera_info *out);
size_t dmd6_write_camera_info(int fd, int64_t offset, const dmd6_camera_info &in);
size_t dmd6_read_day(int fd, int64_t offset, dmd6_day *out);
size_t dmd6_write_day(int fd, int64_t offset, const dmd6_day &in);
size_t dmd6_read_hour(int fd, int64_t offset, dmd6_hour *out);
size_t dmd6_write_hour(int fd, int64_t offset, const dmd6_hour &in);
size_t dmd6_read_minute(int fd, int64_t offset, dmd6_minute *out);
size_t dmd6_write_minute(int fd, int64_t offset, const dmd6_minute &in);
// A version-1552 minute record: 60 second offsets and the mask at 480.
size_t dmd6_read_minute_v1552(int fd, int64_t offset, dmd6_hour *out);
// A version-1552 second record: entries, two masks, and its eight code
// bytes (512..519) as they stand.
struct dmd6_second_v1552 {
    uint64_t entry[63];
    uint32_t mask[2];
    uint8_t codes[8];
};
size_t dmd6_read_second_v1552(int fd, int64_t offset, dmd6_second_v1552 *out);
size_t dmd6_read_seconds(int fd, int64_t offset, dmd6_second *out, int count);
size_t dmd6_write_group(int fd, int64_t offset, const dmd6_second group[10]);
size_t dmd6_read_event_block(int fd, int64_t offset, dmd6_event_block *out);
size_t dmd6_write_event_block(int fd, int64_t offset, const dmd6_event_block &in);

uint64_t dmd6_event_total(const uint32_t counters[kDmdEventKinds]);
// Offset of the last day block (copied out); 0 without days; -1 on a failed
// read or a chain longer than the day count or than the file can hold.
int64_t dmd6_find_last_day(const dmd6_header &header, int fd, dmd6_day *out);
int dmd6_read_day_by_index(const dmd6_header &header, int fd, int index, dmd6_day *out);
// Reads the header at 0 and the first day block, and closes fd in every case.
int dmd6_read_first_day(int fd, dmd6_day *out);
// Offset of the day's last event block; 0 without events; -1 on a broken chain.
int64_t dmd6_find_last_event_block(int fd, const dmd6_day &day);
// Header and first day block of a .dmd file (version 1552 or 1568, a day).
bool dmd6_read_header_and_day(int fd, dmd6_header *header, dmd6_day *day);
// The file at path opened with flags and its header and first day block
// read: its descriptor, or -1 (nothing left open) when either failed.
int dmd6_open_header_and_day(const char *path, int flags, dmd6_header *header, dmd6_day *day);

// data.db6
constexpr uint32_t kDb6Magic = 0x64623500;
constexpr uint16_t kDb6Version = 1552;
constexpr size_t kDb6HeaderSize = 24;
constexpr size_t kDb6DaySize = 13600;
constexpr int kDb6Slots = 144;

struct db6_header {
    uint32_t magic;
    uint16_t version;
    uint16_t pad;
    uint32_t count;
    uint32_t first;
    uint32_t free;
    uint32_t reserved;
};

struct db6_day {
    uint32_t magic;
    uint32_t id;
    uint32_t next;
    uint16_t year;
    uint8_t month;
    uint8_t day;
    uint32_t counters[kDmdEventKinds];
    uint8_t flags[kDb6Slots];
    uint64_t rec[32][24];
    uint64_t evt[32][24];
};

size_t db6_read_header(int fd, db6_header *out);
size_t db6_write_header(int fd, const db6_header &in);
size_t db6_read_day(int fd, uint32_t offset, db6_day *out);
// The id and next link of the day record at offset alone, for a walk of the
// chain (a record is 13 KB): 0 where db6_read_day would fail, the file being
// length bytes long.
size_t db6_read_day_link(int fd, int64_t length, uint32_t offset, uint32_t *id, uint32_t *next);
// The day record's head alone (all but its minute tables, 1.3 KB of its
// 13 KB; those are left as they were): 0 where db6_read_day would fail.
size_t db6_read_day_head(int fd, int64_t length, uint32_t offset, db6_day *out);
size_t db6_write_day(int fd, uint32_t offset, const db6_day &in);
// Most records the file can hold: every chain walk ends after this many.
uint32_t db6_walk_limit(const db6_header &header, int fd);
int64_t db6_find_last_day(const db6_header &header, int fd, db6_day *out);
int64_t db6_find_day(const db6_header &header, int fd, uint32_t id, db6_day *out);
// As db6_find_day with the record's head alone read.
int64_t db6_find_day_head(const db6_header &header, int fd, uint32_t id, db6_day *out);
// Appends the record with this id, links it in id order, writes all three.
int64_t db6_insert_day(db6_day *record, db6_header *header, int fd, uint32_t id);
// Folds a .dmd day block's minute masks for one slot into the record.
void db6_fold_minutes(db6_day *record, int fd, const dmd6_day &block, int slot);

// An index file opened for writing, made when missing, and its header put
// at its start by write(fd): its descriptor, or -1 with nothing left open.
template <typename Write>
int rec_open_with_header(const char *path, Write write)
{
    const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    if (write(fd))
        return fd;
    ::close(fd);
    return -1;
}

// The end of a recording file's reader or writer: its file closed when
// open, its validity word cleared so that a stale copy of the handle is
// refused, the handle freed.
template <typename T, typename Holder>
void rec_dispose(T *handle, int32_t Holder::*word)
{
    if (handle->fd >= 0)
        ::close(handle->fd);
    handle->*word = 0;
    delete handle;
}

} // namespace qelint
