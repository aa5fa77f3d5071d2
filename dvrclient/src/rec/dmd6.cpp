/*
 * Reads and writes the records of .dmd files and of the data.db6 day index, with numbers in
 * big-endian order. A record's layout is stated once, as a template over its fields, and run with
 * a loading or a storing object, so both directions agree. Days are chained by absolute file
 * offsets with 0 as the end, and the walks along them are bounded, so a looping chain still ends.
 * No state is kept between calls: descriptors come from the caller, and the searches for a day
 * start from a header that was read before.
 */
#include "dmd6.h"
#include "rec_fields.h"

#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelint {

namespace {

using Get = rec_get<rec_be>;
using Put = rec_put<rec_be>;
using Load = rec_load<rec_be>;
using Store = rec_store<rec_be>;

template <class Io, class Second>
void secondFields(Io io, Second &s)
{
    io.u64s(0, s.entry, 63);
    io.u32s(504, s.mask, 3);
    for (int i = 0; i < 2; ++i) {
        io.u8(516 + i, s.rate[i]);
        io.u8(518 + i, s.kind[i]);
        io.u16(520 + 2 * i, s.width[i]);
        io.u16(524 + 2 * i, s.height[i]);
    }
    io.u8(528, s.reserved528);
    io.u8(529, s.b529);
    io.u8(530, s.b530);
}

template <class Io, class Info>
void cameraInfoFields(Io io, Info &c)
{
    io.u32(0, c.reserved);
    io.u32(4, c.size);
    io.u32(8, c.count);
    io.bytes(12, c.dvr, 256);
    io.bytes(268, c.names, 32 * 256);
    io.bytes(8460, c.model, 256);
}

// Each camera takes 200 bytes, 24 hour offsets and a mask: camera 1 starts at 216, and event_head
// follows the last camera at 16 + 32 * 200 = 6416. dmd6_read_day_by_index reads `next` at byte 8
// by itself, so moving that field means changing both places.
template <class Io, class Day>
void dayFields(Io io, Day &d)
{
    io.u16(0, d.year);
    io.u8(2, d.month);
    io.u8(3, d.day);
    io.u32(4, d.mark);
    io.u64(8, d.next);
    for (int c = 0; c < 32; ++c) {
        io.u64s(16 + 200 * size_t(c), d.cam[c].hour, 24);
        io.u64(16 + 200 * size_t(c) + 192, d.cam[c].mask);
    }
    io.u64(6416, d.event_head);
    io.u32s(6424, d.counters, kDmdEventKinds);
    io.u32s(7576, d.info, kDmdInfoWords);
}

template <class Io, class Header>
void db6HeaderFields(Io io, Header &h)
{
    io.u32(0, h.magic);
    io.u16(4, h.version);
    io.u16(6, h.pad);
    io.u32(8, h.count);
    io.u32(12, h.first);
    io.u32(16, h.free);
    io.u32(20, h.reserved);
}

// A day record's head: everything before its minute tables.
constexpr size_t kDb6DayHeadSize = 1312;

// db6_read_day_link takes id and next straight from bytes 4 and 8, so these offsets must stay in
// step with it.
template <class Io, class Day>
void db6DayHeadFields(Io io, Day &d)
{
    io.u32(0, d.magic);
    io.u32(4, d.id);
    io.u32(8, d.next);
    io.u16(12, d.year);
    io.u8(14, d.month);
    io.u8(15, d.day);
    io.u32s(16, d.counters, kDmdEventKinds);
    io.bytes(1168, d.flags, kDb6Slots);
}

// Both tables are stored flat, camera by camera: 32 * 24 masks of 8 bytes fill 6144 bytes, so evt
// begins at 1312 + 6144 = 7456, and camera 1, hour 0 of rec lies at 1312 + 192 = 1504.
template <class Io, class Day>
void db6DayFields(Io io, Day &d)
{
    db6DayHeadFields(io, d);
    io.u64s(kDb6DayHeadSize, &d.rec[0][0], 32 * 24);
    io.u64s(7456, &d.evt[0][0], 32 * 24);
}

bool readAll(int fd, int64_t offset, uint8_t *buffer, size_t count)
{
    return dl_read_at(fd, offset, buffer, count) == int64_t(count);
}

bool writeAll(int fd, int64_t offset, const uint8_t *buffer, size_t count)
{
    return dl_write_at(fd, offset, buffer, count) == int64_t(count);
}

// An upper bound for walks, not a count of records: the length also covers the header and records
// of other kinds. A failed length query (-1) gives 0.
uint64_t fileRecords(int fd, size_t recordSize)
{
    const int64_t length = dl_file_length(fd);
    return length > 0 ? uint64_t(length) / recordSize : 0;
}

} // namespace

// Repeats pread, since it may deliver less than asked or be interrupted by a signal. The result
// falls below `count` at the end of the file or on an error, so callers compare it with the size
// they wanted; -1 stands for a negative offset. The descriptor's own position is not used.
int64_t dl_read_at(int fd, int64_t offset, void *buffer, size_t count)
{
    if (offset < 0)
        return -1;
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(fd, static_cast<uint8_t *>(buffer) + done, count - done, offset + int64_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return int64_t(done);
}

int64_t dl_write_at(int fd, int64_t offset, const void *buffer, size_t count)
{
    if (offset < 0)
        return -1;
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pwrite(fd, static_cast<const uint8_t *>(buffer) + done, count - done, offset + int64_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return int64_t(done);
}

// Widening to 64 bits keeps offsets between 2 GB and 4 GB positive.
int64_t dl_write_at32(int fd, uint32_t offset, const void *buffer, size_t count)
{
    return dl_write_at(fd, int64_t(offset), buffer, count);
}

int64_t dl_file_length(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -1;
    return int64_t(st.st_size);
}

size_t dmd6_read_header(int fd, int64_t offset, dmd6_header *out)
{
    return rec_read<rec_be>(fd, offset, kDmdHeaderSize, out, [](auto io, auto &h) { rec_header_fields(io, h); });
}

// The header is looked for at offset 0, then in the file's last kDmdHeaderSize bytes, for an image
// that does not start with one. Both tries fill the same *out, so its content means nothing after
// false.
bool dmd6_read_image_header(int fd, dmd6_header *out)
{
    const auto valid = [](const dmd6_header &h) {
        return h.magic == kDmdMagic && (h.version == kDmdVersion || h.version == kDmdVersionOld);
    };
    if (dmd6_read_header(fd, 0, out) != 0 && valid(*out))
        return true;
    // Offsets in the copy are absolute, so nothing else needs the player's size.
    const int64_t length = dl_file_length(fd);
    return length > int64_t(kDmdHeaderSize) && dmd6_read_header(fd, length - int64_t(kDmdHeaderSize), out) != 0
           && valid(*out);
}

size_t dmd6_write_header(int fd, int64_t offset, const dmd6_header &in)
{
    return rec_write<rec_be>(fd, offset, kDmdHeaderSize, in, [](auto io, auto &h) { rec_header_fields(io, h); });
}

size_t dmd6_read_camera_info(int fd, int64_t offset, dmd6_camera_info *out)
{
    if (rec_read<rec_be>(fd, offset, kDmdCameraInfoSize, out, [](auto io, auto &c) { cameraInfoFields(io, c); }) == 0)
        return 0;
    // The last byte is forced to 0, so a stored text that fills all 256 bytes still ends inside
    // its field.
    out->dvr[255] = out->model[255] = 0;
    for (auto &n : out->names)
        n[255] = 0;
    return kDmdCameraInfoSize;
}

size_t dmd6_write_camera_info(int fd, int64_t offset, const dmd6_camera_info &in)
{
    return rec_write<rec_be>(fd, offset, kDmdCameraInfoSize, in, [](auto io, auto &c) { cameraInfoFields(io, c); });
}

size_t dmd6_read_day(int fd, int64_t offset, dmd6_day *out)
{
    return rec_read<rec_be>(fd, offset, kDmdDaySize, out, [](auto io, auto &d) { dayFields(io, d); });
}

size_t dmd6_write_day(int fd, int64_t offset, const dmd6_day &in)
{
    return rec_write<rec_be>(fd, offset, kDmdDaySize, in, [](auto io, auto &d) { dayFields(io, d); });
}

size_t dmd6_read_hour(int fd, int64_t offset, dmd6_hour *out)
{
    return rec_read<rec_be>(fd, offset, kDmdHourSize, out,
                            [](auto io, auto &h) { rec_table_fields(io, h.minute, 60, h.mask); });
}

size_t dmd6_write_hour(int fd, int64_t offset, const dmd6_hour &in)
{
    return rec_write<rec_be>(fd, offset, kDmdHourSize, in,
                             [](auto io, auto &h) { rec_table_fields(io, h.minute, 60, h.mask); });
}

// In this version the minute record has the layout of an hour record, 60 entries and a mask, so it
// is returned in that struct; dmd6_read_minute handles the layout with 120 entries.
size_t dmd6_read_minute_v1552(int fd, int64_t offset, dmd6_hour *out)
{
    return dmd6_read_hour(fd, offset, out);
}

size_t dmd6_read_minute(int fd, int64_t offset, dmd6_minute *out)
{
    return rec_read<rec_be>(fd, offset, kDmdMinuteSize, out,
                            [](auto io, auto &m) { rec_table_fields(io, m.second, 120, m.mask); });
}

size_t dmd6_write_minute(int fd, int64_t offset, const dmd6_minute &in)
{
    return rec_write<rec_be>(fd, offset, kDmdMinuteSize, in,
                             [](auto io, auto &m) { rec_table_fields(io, m.second, 120, m.mask); });
}

size_t dmd6_read_second_v1552(int fd, int64_t offset, dmd6_second_v1552 *out)
{
    uint8_t b[520];
    if (!readAll(fd, offset, b, sizeof b))
        return 0;
    Get r{b};
    for (int i = 0; i < 63; ++i)
        out->entry[i] = r.u64(8 * i);
    out->mask[0] = r.u32(504);
    out->mask[1] = r.u32(508);
    std::memcpy(out->codes, b + 512, 8);
    return sizeof b;
}

size_t dmd6_read_seconds(int fd, int64_t offset, dmd6_second *out, int count)
{
    // The buffer is sized for one group of ten records, hence the range; other counts read
    // nothing. The records come in a single request, so either all of them are decoded or `out` is
    // left alone.
    if (count <= 0 || count > 10)
        return 0;
    uint8_t b[kDmdGroupSize];
    const size_t size = kDmdSecondSize * size_t(count);
    if (!readAll(fd, offset, b, size))
        return 0;
    for (int i = 0; i < count; ++i)
        secondFields(Load{Get{b + kDmdSecondSize * size_t(i)}}, out[i]);
    return size;
}

size_t dmd6_write_group(int fd, int64_t offset, const dmd6_second group[10])
{
    // Zeroed first, so bytes of a record that no field covers reach the file as 0.
    uint8_t b[kDmdGroupSize] = {};
    for (int i = 0; i < 10; ++i)
        secondFields(Store{Put{b + kDmdSecondSize * size_t(i)}}, group[i]);
    return writeAll(fd, offset, b, sizeof b) ? sizeof b : 0;
}

uint64_t dmd6_event_total(const uint32_t counters[kDmdEventKinds])
{
    uint64_t total = 0;
    for (int i = 0; i < kDmdEventKinds; ++i)
        total += counters[i];
    return total;
}

size_t dmd6_read_event_block(int fd, int64_t offset, dmd6_event_block *out)
{
    return rec_read_event_block<rec_be>(fd, offset, kDmdEventBlockSize, out);
}

size_t dmd6_write_event_block(int fd, int64_t offset, const dmd6_event_block &in)
{
    return rec_write_event_block<rec_be>(fd, offset, kDmdEventBlockSize, in);
}

// Gives 0 when there are no days, the last day's offset when it is found, and -1 when a record
// cannot be read or the chain does not end within header.days records or the number the file could
// hold. The walk reads into *out, so it may have changed on -1 too.
int64_t dmd6_find_last_day(const dmd6_header &header, int fd, dmd6_day *out)
{
    if (header.first_day == 0)
        return 0;
    const uint64_t limit = fileRecords(fd, kDmdDaySize);
    uint64_t offset = header.first_day;
    for (uint64_t n = 1; n <= header.days && n <= limit; ++n) {
        if (offset > uint64_t(INT64_MAX) || dmd6_read_day(fd, int64_t(offset), out) == 0)
            return -1;
        if (out->next == 0)
            return int64_t(offset);
        offset = out->next;
    }
    return -1;
}

int dmd6_read_day_by_index(const dmd6_header &header, int fd, int index, dmd6_day *out)
{
    if (header.days == 0 || index < 0 || index >= header.days)
        return -1;
    // On the way only each day's link is read (a day record is 7.9 KB), from
    // a record that could be read whole. A chain that comes back to a day it
    // passed repeats from there: the day at index is then known at once.
    const int64_t length = dl_file_length(fd);
    std::vector<uint64_t> passed;
    std::unordered_map<uint64_t, int> at;
    uint64_t offset = header.first_day;
    for (int n = 0; n < index; ++n) {
        if (offset == 0 || offset > uint64_t(length) || uint64_t(length) - offset < kDmdDaySize)
            return -1;
        const auto seen = at.emplace(offset, n);
        if (!seen.second) {
            // `passed` holds the offsets in walking order and `at` the position of each. With days
            // A, B, C and C linking back to B, B comes again at n = 3 with start = 1, a loop of 2;
            // index 6 gives 1 + (6 - 1) % 2 = 2, which is C.
            const int start = seen.first->second;
            offset = passed[size_t(start + (index - start) % (n - start))];
            break;
        }
        passed.push_back(offset);
        uint8_t link[8];
        if (!readAll(fd, int64_t(offset) + 8, link, sizeof link))
            return -1;
        offset = rec_be::get64(link);
    }
    if (offset == 0 || offset > uint64_t(INT64_MAX) || dmd6_read_day(fd, int64_t(offset), out) == 0)
        return -1;
    return 0;
}

// Closes `fd` whether or not the day was read, so the caller must not use it afterwards.
int dmd6_read_first_day(int fd, dmd6_day *out)
{
    dmd6_header header;
    const bool ok = dmd6_read_header_and_day(fd, &header, out);
    close(fd);
    return ok ? 0 : -1;
}

bool dmd6_read_header_and_day(int fd, dmd6_header *header, dmd6_day *day)
{
    // Looks at offset 0 alone, unlike dmd6_read_image_header. A first_day above INT64_MAX would
    // turn negative as a file offset.
    if (dmd6_read_header(fd, 0, header) == 0 || header->magic != kDmdMagic ||
        (header->version != kDmdVersion && header->version != kDmdVersionOld) || header->first_day == 0 ||
        header->first_day > uint64_t(INT64_MAX))
        return false;
    return dmd6_read_day(fd, int64_t(header->first_day), day) != 0;
}

// On success the descriptor stays open and belongs to the caller; on failure nothing is left to
// close.
int dmd6_open_header_and_day(const char *path, int flags, dmd6_header *header, dmd6_day *day)
{
    const int fd = open(path, flags | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (dmd6_read_header_and_day(fd, header, day))
        return fd;
    close(fd);
    return -1;
}

// 0 means the day has no events, -1 that the chain breaks off or cannot fit. The number of blocks
// to follow comes from the day's counters, not from a 0 link, so the counters must agree with the
// blocks written.
int64_t dmd6_find_last_event_block(int fd, const dmd6_day &day)
{
    const uint64_t total = dmd6_event_total(day.counters);
    if (total == 0)
        return 0;
    const uint64_t blocks = (total + kDmdEventsPerBlock - 1) / kDmdEventsPerBlock;
    // A looping chain under a huge total would read for ever: the file
    // cannot hold more blocks than its length allows.
    if (blocks > fileRecords(fd, kDmdEventBlockSize))
        return -1;
    uint64_t offset = day.event_head;
    std::vector<uint8_t> link(8);
    for (uint64_t n = 1;; ++n) {
        if (offset == 0 || offset > uint64_t(INT64_MAX))
            return -1;
        // The last block's own link is not read; it is enough that the block fits in the file.
        if (n == blocks)
            return dl_file_length(fd) >= int64_t(offset + kDmdEventBlockSize) ? int64_t(offset) : -1;
        if (!readAll(fd, int64_t(offset), link.data(), 8))
            return -1;
        offset = Get{link.data()}.u64(0);
    }
}

// data.db6

size_t db6_read_header(int fd, db6_header *out)
{
    return rec_read<rec_be>(fd, 0, kDb6HeaderSize, out, [](auto io, auto &h) { db6HeaderFields(io, h); });
}

size_t db6_write_header(int fd, const db6_header &in)
{
    return rec_write<rec_be>(fd, 0, kDb6HeaderSize, in, [](auto io, auto &h) { db6HeaderFields(io, h); });
}

size_t db6_read_day(int fd, uint32_t offset, db6_day *out)
{
    return rec_read<rec_be>(fd, offset, kDb6DaySize, out, [](auto io, auto &d) { db6DayFields(io, d); });
}

size_t db6_write_day(int fd, uint32_t offset, const db6_day &in)
{
    return rec_write<rec_be>(fd, offset, kDb6DaySize, in, [](auto io, auto &d) { db6DayFields(io, d); });
}

uint32_t db6_walk_limit(const db6_header &header, int fd)
{
    const uint64_t fits = fileRecords(fd, kDb6DaySize);
    return uint32_t(fits < header.count ? fits : header.count);
}

// The minute tables in *out keep their old content, yet the record must lie whole within `length`.
// The result is the full record size although fewer bytes were read, so test it against 0.
size_t db6_read_day_head(int fd, int64_t length, uint32_t offset, db6_day *out)
{
    if (int64_t(offset) + int64_t(kDb6DaySize) > length)
        return 0;
    if (rec_read<rec_be>(fd, offset, kDb6DayHeadSize, out, [](auto io, auto &d) { db6DayHeadFields(io, d); }) == 0)
        return 0;
    return kDb6DaySize;
}

// Lets a walk read 12 bytes per day in place of the whole record. `length` is passed in so that
// the walk asks for it once.
size_t db6_read_day_link(int fd, int64_t length, uint32_t offset, uint32_t *id, uint32_t *next)
{
    if (int64_t(offset) + int64_t(kDb6DaySize) > length)
        return 0;
    uint8_t b[12];
    if (!readAll(fd, int64_t(offset), b, sizeof b))
        return 0;
    *id = rec_be::get32(b + 4);
    *next = rec_be::get32(b + 8);
    return kDb6DaySize;
}

int64_t db6_find_last_day(const db6_header &header, int fd, db6_day *out)
{
    if (header.first == 0)
        return 0;
    const int64_t length = dl_file_length(fd);
    const uint32_t limit = db6_walk_limit(header, fd);
    uint32_t offset = header.first;
    for (uint32_t n = 0; n < limit; ++n) {
        uint32_t id, next;
        if (db6_read_day_link(fd, length, offset, &id, &next) == 0)
            return -1;
        if (next == 0)
            return db6_read_day(fd, offset, out) != 0 ? offset : -1;
        offset = next;
    }
    return -1;
}

namespace {

// An empty index gives 0, while an id that is missing from a chain with days gives -1. Ids are
// compared for equality, so the search does not rely on their order, and the first match wins.
int64_t findDay(const db6_header &header, int fd, uint32_t id, db6_day *out, bool headOnly)
{
    if (header.first == 0)
        return 0;
    const int64_t length = dl_file_length(fd);
    const uint32_t limit = db6_walk_limit(header, fd);
    uint32_t offset = header.first;
    for (uint32_t n = 0; n < limit && offset != 0; ++n) {
        uint32_t at, next;
        if (db6_read_day_link(fd, length, offset, &at, &next) == 0)
            return -1;
        if (at == id) {
            const size_t got = headOnly ? db6_read_day_head(fd, length, offset, out) : db6_read_day(fd, offset, out);
            return got != 0 ? offset : -1;
        }
        offset = next;
    }
    return -1;
}

} // namespace

int64_t db6_find_day(const db6_header &header, int fd, uint32_t id, db6_day *out)
{
    return findDay(header, fd, id, out, false);
}

int64_t db6_find_day_head(const db6_header &header, int fd, uint32_t id, db6_day *out)
{
    return findDay(header, fd, id, out, true);
}

// Keeps the chain in ascending id order while new records are appended at the file's end. With ids
// 3 and 7 stored, id 5 stops the walk at 7, takes 7's offset as its next and becomes 3's next. An
// id already present is not refused: the new record goes in front of the old one.
int64_t db6_insert_day(db6_day *record, db6_header *header, int fd, uint32_t id)
{
    const int64_t end = dl_file_length(fd);
    if (end < int64_t(kDb6HeaderSize) || end > int64_t(UINT32_MAX - kDb6DaySize))
        return -1;
    record->id = id;
    const uint32_t limit = db6_walk_limit(*header, fd);
    uint32_t prevOffset = 0;
    uint32_t offset = header->first;
    for (uint32_t n = 0; n < limit && offset != 0; ++n) {
        uint32_t at, next;
        if (db6_read_day_link(fd, end, offset, &at, &next) == 0)
            return -1;
        if (at >= id)
            break;
        prevOffset = offset;
        offset = next;
    }
    // The previous day is read whole because it is written back whole with its changed link.
    db6_day prev{};
    if (prevOffset && db6_read_day(fd, prevOffset, &prev) == 0)
        return -1;
    record->next = prevOffset ? prev.next : header->first;
    // Written before any link leads to it; the header with the new count goes last.
    if (db6_write_day(fd, uint32_t(end), *record) == 0)
        return -1;
    if (prevOffset) {
        prev.next = uint32_t(end);
        if (db6_write_day(fd, prevOffset, prev) == 0)
            return -1;
    } else {
        header->first = uint32_t(end);
    }
    header->count += 1;
    if (db6_write_header(fd, *header) == 0)
        return -1;
    return end;
}

// Adds the minutes of one 10-minute slot to the day record; bits already set stay. `slot` must be
// 0 to 143, as it selects the hour: slot 50 starts at minute 500, so hour 8 and minutes 20 to 29.
// Cameras without a readable hour table are passed over.
void db6_fold_minutes(db6_day *record, int fd, const dmd6_day &block, int slot)
{
    const int hour = slot * 10 / 60;
    const int first = slot * 10 % 60;
    for (int c = 0; c < 32; ++c) {
        const uint64_t offset = block.cam[c].hour[hour];
        dmd6_hour h;
        if (offset == 0 || offset > uint64_t(INT64_MAX) || dmd6_read_hour(fd, int64_t(offset), &h) == 0)
            continue;
        for (int m = first; m < first + 10; ++m)
            if (h.minute[m] != 0)
                record->rec[c][hour] |= uint64_t(1) << m;
        // Unlike the minutes above, the mask is merged for the whole hour, not just for the slot's
        // ten minutes.
        record->evt[c][hour] |= h.mask;
    }
}

} // namespace qelint
