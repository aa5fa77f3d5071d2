// The db5 facade: one db5 .dmd writer for a ".dmd" or ".exe" target, else
// a db5 day-index file, which takes day records but no frames or events.
#include "dmde.h"

#include "dl_common.h"

#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace qelint {

namespace {

constexpr uint32_t kIndexMagic = 0x64623500;
// The header's 20 bytes are one 32-bit field, two 16-bit fields and three more 32-bit fields;
// readIndexHeader and writeIndexHeader place them by hand, so a change of layout touches both.
constexpr size_t kIndexHeader = 20, kIndexDay = 6688;

// A new index is written from these defaults, so they describe an empty file. `first` and `free`
// are byte offsets of day records; 0 means there is none.
struct IndexHeader {
    uint32_t magic = kIndexMagic;
    uint16_t version = kDmdeVersion;
    uint16_t reserved = 0;
    uint32_t count = 0, first = 0, free = 0;
};

// The fields of a db5 day record that the facade changes; the rest of the
// record is kept as bytes.
struct IndexDay {
    // Starts zeroed, so a fresh record has next() == 0 and ends the chain as it is.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kIndexDay);
    uint32_t get(size_t o) const
    {
        return uint32_t(bytes[o]) | uint32_t(bytes[o + 1]) << 8 | uint32_t(bytes[o + 2]) << 16 |
               uint32_t(bytes[o + 3]) << 24;
    }
    // Low byte first: 6708 (0x1A34) is stored as 34 1A 00 00.
    void put(size_t o, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[o + i] = uint8_t(v >> (8 * i));
    }
    uint32_t seq() const { return get(4); }
    uint32_t next() const { return get(8); }
};

bool readIndexHeader(int fd, IndexHeader *h)
{
    uint8_t b[kIndexHeader];
    if (dl_read_at(fd, 0, b, sizeof b) != int64_t(sizeof b))
        return false;
    auto g32 = [&](int o) { return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24; };
    h->magic = g32(0);
    h->version = uint16_t(b[4] | b[5] << 8);
    h->reserved = uint16_t(b[6] | b[7] << 8);
    h->count = g32(8);
    h->first = g32(12);
    h->free = g32(16);
    return true;
}

bool writeIndexHeader(int fd, const IndexHeader &h)
{
    uint8_t b[kIndexHeader];
    auto p32 = [&](int o, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[o + i] = uint8_t(v >> (8 * i));
    };
    p32(0, h.magic);
    b[4] = uint8_t(h.version);
    b[5] = uint8_t(h.version >> 8);
    b[6] = uint8_t(h.reserved);
    b[7] = uint8_t(h.reserved >> 8);
    p32(8, h.count);
    p32(12, h.first);
    p32(16, h.free);
    return dl_write_at(fd, 0, b, sizeof b) == int64_t(sizeof b);
}

bool readIndexDay(int fd, uint32_t at, IndexDay *d)
{
    return dl_read_at(fd, at, d->bytes.data(), kIndexDay) == int64_t(kIndexDay);
}

bool writeIndexDay(int fd, uint32_t at, const IndexDay &d)
{
    return dl_write_at32(fd, at, d.bytes.data(), kIndexDay) == int64_t(kIndexDay);
}

void copyText(char *out, const char *in)
{
    if (in)
        dl_text_copy(out, 256, in, std::strlen(in));
}

} // namespace

struct dbe {
    int32_t validity = 0;
    int fd = -1;
    char path[256] = {};
    IndexHeader header;
    IndexDay day;
    // File offset of `day`, the last record of the chain; 0 while the index has no day.
    uint32_t dayOffset = 0;
    int slot = -1;
    int cameraCount = 0;
    char dvr[256] = {};
    char model[256] = {};
    char names[16][256] = {};
    dmde *writers[2] = {nullptr, nullptr};
};

namespace {

bool valid(const dbe *f)
{
    if (f && f->validity == kDbeValidity)
        return true;
    dl_log("dbe.cpp: db is NULL");
    DL_ASSERT();
    return false;
}

// Bounds a walk along the day chain, so that links forming a loop cannot keep it running. With two
// days the file has 20 + 2 * 6688 = 13396 bytes, and 13396 / 6688 gives 2 even if the header
// claims 50. An unknown length gives 0.
uint32_t walkLimit(const dbe *f)
{
    const int64_t length = dl_file_length(f->fd);
    const uint64_t fits = length > 0 ? uint64_t(length) / kIndexDay : 0;
    return uint32_t(fits < f->header.count ? fits : f->header.count);
}

// A free record may be reused only where it overwrites neither the header
// nor a live day record.
bool freeUsable(dbe *f, uint32_t at)
{
    const int64_t length = dl_file_length(f->fd);
    if (at < kIndexHeader || int64_t(at) + int64_t(kIndexDay) > length)
        return false;
    uint32_t cur = f->header.first;
    IndexDay d;
    const uint32_t limit = walkLimit(f);
    for (uint32_t n = 0; n < limit && cur != 0; ++n) {
        // Two ranges overlap when each starts before the other ends. With a live day at 20, a free
        // record at 6708 passes, since 6708 < 20 + 6688 is false; one at 6000 is refused.
        if (cur < at + kIndexDay && at < cur + kIndexDay)
            return false;
        // A chain that cannot be read counts as not usable; dbe_new_day then appends instead.
        if (!readIndexDay(f->fd, cur, &d))
            return false;
        cur = d.next();
    }
    return true;
}

} // namespace

dbe *dbe_open(const char *path, int64_t base)
{
    if (!path)
        return nullptr;
    auto f = std::make_unique<dbe>();
    copyText(f->path, path);
    if (dl_path_is_single_file(path)) {
        f->writers[0] = dmde_open(path, base);
        if (!f->writers[0])
            return nullptr;
        f->validity = kDbeValidity;
        return f.release();
    }
    f->fd = open(path, O_RDWR | O_CLOEXEC);
    if (f->fd >= 0) {
        if (!readIndexHeader(f->fd, &f->header) || f->header.magic != kIndexMagic ||
            f->header.version != kDmdeVersion) {
            close(f->fd);
            return nullptr;
        }
        // Follows the chain to its last day, which stays in f->day with its offset so that
        // dbe_new_day can link the next one without a walk. An empty index (first == 0) needs no
        // walk, and a chain with no end within the limit makes the open fail.
        uint32_t at = f->header.first;
        const uint32_t limit = walkLimit(f.get());
        bool found = at == 0;
        for (uint32_t n = 0; n < limit && !found; ++n) {
            if (!readIndexDay(f->fd, at, &f->day))
                break;
            if (f->day.next() == 0) {
                f->dayOffset = at;
                found = true;
            }
            at = f->day.next();
        }
        if (!found) {
            close(f->fd);
            return nullptr;
        }
        if (f->dayOffset != 0)
            for (int s = 143; s >= 0; --s)
                if (f->day.bytes[400 + size_t(s)] & 4) {
                    dl_log("dbe.cpp: not accetped!!");
                    break;
                }
    } else {
        // Reached when no existing file could be opened; the new one starts with the default
        // header and no days.
        f->fd = rec_open_with_header(path, [&](int fd) { return writeIndexHeader(fd, f->header); });
        if (f->fd < 0)
            return nullptr;
    }
    // Set after everything that can fail, because valid() takes this value as the mark of a usable
    // object.
    f->validity = kDbeValidity;
    return f.release();
}

void dbe_close(dbe *f)
{
    if (!valid(f))
        return;
    for (auto *w : f->writers)
        if (w)
            dmde_close(w);
    rec_dispose(f, &dbe::validity);
}

// In index mode the result is the new day's sequence number, counted on from the last day's, or 1
// for the first. The date is neither checked nor compared with earlier days, so the same date
// twice makes two records.
int dbe_new_day(dbe *f, int year, int month, int day)
{
    if (!valid(f))
        return -1;
    if (f->writers[0])
        return dmde_new_day(f->writers[0], year, month, day);
    uint32_t at = 0;
    if (f->header.free != 0 && freeUsable(f, f->header.free)) {
        IndexDay spare;
        if (!readIndexDay(f->fd, f->header.free, &spare))
            return -1;
        at = f->header.free;
        // The link to the next free record lies inside the record about to be overwritten, so it
        // is first moved to the header and saved there.
        f->header.free = spare.next();
        if (!writeIndexHeader(f->fd, f->header))
            return -1;
    } else {
        const int64_t end = dl_file_length(f->fd);
        // The upper bound keeps the whole record within 32-bit offsets, as the links and the
        // header hold no more.
        if (end < int64_t(kIndexHeader) || end > int64_t(UINT32_MAX - kIndexDay))
            return -1;
        at = uint32_t(end);
    }
    IndexDay rec;
    rec.put(0, kIndexMagic);
    rec.put(4, f->dayOffset ? f->day.seq() + 1 : 1);
    rec.bytes[12] = uint8_t(year);
    rec.bytes[13] = uint8_t(year >> 8);
    rec.bytes[14] = uint8_t(month);
    rec.bytes[15] = uint8_t(day);
    // The record is written before anything points to it, then the previous day's link, then the
    // header. In an empty file the first day lands at 20 and the second at 6708, and the first
    // one's next becomes 6708.
    if (!writeIndexDay(f->fd, at, rec))
        return -1;
    if (f->dayOffset != 0) {
        f->day.put(8, at);
        if (!writeIndexDay(f->fd, f->dayOffset, f->day))
            return -1;
    }
    f->day = rec;
    f->dayOffset = at;
    if (f->header.first == 0)
        f->header.first = at;
    f->header.count += 1;
    if (!writeIndexHeader(f->fd, f->header))
        return -1;
    return int(rec.seq());
}

int64_t dbe_write_frame(dbe *f, const dmde_frame_desc *frame)
{
    // The time is in seconds of the day, 0 to 86399.
    if (!valid(f) || !frame || frame->time < 0 || frame->time > 86399)
        return -1;
    if (!f->writers[0]) {
        dl_log("dbe.cpp: not accetped!!");
        return -1;
    }
    return dmde_write_frame(f->writers[0], frame);
}

int64_t dbe_add_event(dbe *f, const dmd6_event *entry)
{
    if (!valid(f))
        return -1;
    if (!f->writers[0]) {
        dl_log("dbe.cpp: not accetped!!");
        return -1;
    }
    return dmde_add_event(f->writers[0], entry);
}

int dbe_set_camera(dbe *f, const char *dvr, int count)
{
    if (!valid(f) || count < 0 || count > 16)
        return -1;
    // Kept here as well as handed to the writer, so the call also succeeds for an index, which has
    // no writer.
    f->cameraCount = count;
    copyText(f->dvr, dvr);
    for (auto *w : f->writers)
        if (w)
            dmde_set_camera(w, dvr, count);
    return 0;
}

int dbe_set_channel_name(dbe *f, const char *name, int camera)
{
    if (!valid(f) || camera < 0 || camera > 15)
        return -1;
    copyText(f->names[camera], name);
    for (auto *w : f->writers)
        if (w)
            dmde_set_channel_name(w, name, camera);
    return 0;
}

int dbe_set_model(dbe *f, const char *model)
{
    if (!valid(f))
        return -1;
    copyText(f->model, model);
    for (auto *w : f->writers)
        if (w)
            dmde_set_model(w, model);
    return 0;
}

} // namespace qelint
