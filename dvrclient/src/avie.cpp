// The AVI writer: chunks from offset 2048 on, the index and the headers at
// close.
#include "avie.h"

#include "dl_common.h"
#include "rec/dmd6.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <unistd.h>

namespace qelint {

namespace {

constexpr uint32_t kChunksAt = 2048; // the first chunk
constexpr uint32_t kMoviId = 2044;   // index offsets count from here
constexpr uint32_t kPendingFirst = 64 * 1024;

class Out {
public:
    explicit Out(uint8_t *p) : m_p(p) {}
    void id(const char *s) { bytes(s, 4); }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            *m_p++ = uint8_t(v >> (8 * i));
    }
    void u16(uint16_t v)
    {
        *m_p++ = uint8_t(v);
        *m_p++ = uint8_t(v >> 8);
    }
    void bytes(const void *s, size_t n)
    {
        memcpy(m_p, s, n);
        m_p += n;
    }
    // A stream's list up to its 56-byte header's type: the list's size,
    // "strl", "strh" and the type ("vids", "txts", "auds").
    void streamList(uint32_t listSize, const char *type)
    {
        id("LIST");
        u32(listSize);
        id("strl");
        id("strh");
        u32(56);
        id(type);
    }
    void zeros(size_t n)
    {
        memset(m_p, 0, n);
        m_p += n;
    }
    uint8_t *at() const { return m_p; }

private:
    uint8_t *m_p;
};

// A null writer is refused quietly; only a stale one is asserted.
bool checked(const avie *w) { return w && dl_valid(w, kAvieValidity); }

bool writeAll(int fd, const void *data, size_t n, off_t at) { return dl_write_at(fd, at, data, n) == int64_t(n); }

// Writes the chunks held back; they end where the file's chunks end. Short
// of the end, only up to the last whole page of the file: the kernel then
// never has to merge a part of a page, and the rest waits for more.
bool flushPending(avie *w, bool all)
{
    uint32_t n = w->pending_size;
    if (!all) {
        const uint64_t pageEnd = (w->pending_at + n) & ~uint64_t(4095);
        n = pageEnd > w->pending_at ? uint32_t(pageEnd - w->pending_at) : 0;
    }
    if (!n)
        return true;
    if (!writeAll(w->fd, w->pending, n, off_t(w->pending_at))) {
        w->pending_size = 0;
        dl_log("avie_write_chunk %s: %s", w->path, strerror(errno));
        DL_ASSERT();
        return false;
    }
    w->pending_size -= n;
    memmove(w->pending, w->pending + n, w->pending_size);
    w->pending_at += n;
    return true;
}

// The buffer grown to hold n bytes (n <= kAviBuffer), by doubling; false
// when it cannot grow (the chunks held stay where they are).
bool roomFor(avie *w, uint32_t n)
{
    if (n <= w->pending_room)
        return true;
    uint32_t room = w->pending_room;
    while (room < n)
        room = room < kAviBuffer / 2 ? 2 * room : kAviBuffer;
    auto *p = static_cast<uint8_t *>(realloc(w->pending, room));
    if (!p)
        return false;
    w->pending = p;
    w->pending_room = room;
    return true;
}

// One more block of entries; only the table of block pointers is ever
// copied, and it doubles.
bool growIndex(avie *w)
{
    const uint32_t blocks = w->index_capacity / kAviIndexStep;
    if (blocks == w->index_blocks_room) {
        const uint32_t room = w->index_blocks_room ? 2 * w->index_blocks_room : 16;
        auto *table = static_cast<avie_index_entry **>(realloc(w->index_blocks, size_t(room) * sizeof(void *)));
        if (!table)
            return false;
        w->index_blocks = table;
        w->index_blocks_room = room;
    }
    auto *block = static_cast<avie_index_entry *>(malloc(size_t(kAviIndexStep) * sizeof(avie_index_entry)));
    if (!block)
        return false;
    w->index_blocks[blocks] = block;
    w->index_capacity += kAviIndexStep;
    return true;
}

// The header region, offsets 0 to 2048, with the final values.
void headers(const avie *w, uint8_t *buf, uint32_t riffSize)
{
    Out o(buf);
    o.id("RIFF");
    o.u32(riffSize);
    o.id("AVI ");
    o.id("LIST");
    o.u32(uint32_t(w->header_list_size - 8));
    o.id("hdrl");
    o.id("avih");
    o.u32(56);
    o.u32(w->usec_per_frame);
    o.u32(1048576);
    o.u32(0);
    o.u32(0x810);
    o.u32(w->video_chunks);
    o.u32(0);
    o.u32(w->sample_rate > 0 ? 3 : 2);
    o.u32(0);
    o.u32(uint32_t(w->width));
    o.u32(uint32_t(w->height));
    o.zeros(16);

    o.streamList(116, "vids");
    o.bytes(w->fourcc, 4);
    o.u32(0);
    o.u16(0);
    o.u16(0);
    o.u32(0);
    o.u32(w->usec_per_frame);
    o.u32(1000000);
    o.u32(0);
    o.u32(w->video_chunks);
    o.u32(0);
    o.u32(0);
    o.u32(0);
    o.u16(0);
    o.u16(0);
    o.u16(uint16_t(w->width));
    o.u16(uint16_t(w->height));
    o.id("strf");
    o.u32(40);
    o.u32(40);
    o.u32(uint32_t(w->width));
    o.u32(uint32_t(w->height));
    o.u16(1);
    o.u16(24);
    o.bytes(w->fourcc, 4);
    o.u32(uint32_t(w->width) * uint32_t(w->height) * 2);
    o.zeros(16);

    o.streamList(116, "txts");
    o.id("QELW");
    o.zeros(12); // flags, priority, language, initial frames
    o.u32(1);    // scale
    o.u32(1);    // rate
    o.u32(0);    // start
    o.u32(w->text_chunks ? w->text_chunks : 1);
    o.zeros(20); // buffer, quality, sample size, frame
    o.id("strf");
    o.u32(40);
    o.zeros(40);

    if (w->sample_rate > 0) {
        o.streamList(94, "auds");
        o.id("    ");
        o.zeros(12);
        o.u32(2);
        o.u32(uint32_t(w->sample_rate) * 2);
        o.u32(0);
        o.u32(uint32_t(w->audio_bytes / 2));
        o.u32(1208);
        o.u32(0);
        o.u32(2);
        o.zeros(8);
        o.id("strf");
        o.u32(18);
        o.u16(1);
        o.u16(1);
        o.u32(uint32_t(w->sample_rate));
        o.u32(uint32_t(w->sample_rate) * 2);
        o.u16(2);
        o.u16(16);
        o.u16(w->audio_extra);
    }
    o.id("JUNK");
    o.u32(uint32_t(w->junk_size));
    o.zeros(size_t(w->junk_size));
    o.id("LIST");
    o.u32(w->movi_size);
    o.id("movi");
}

} // namespace

avie *avie_open(const char *path)
{
    if (!path || strlen(path) > 199)
        return nullptr;
    const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        dl_log("avie_open %s: %s", path, strerror(errno));
        DL_ASSERT();
        return nullptr;
    }
    auto *w = new (std::nothrow) avie();
    if (!w) {
        close(fd);
        return nullptr;
    }
    strcpy(w->path, path);
    w->fd = fd;
    w->validity = kAvieValidity;
    return w;
}

int avie_set_format(avie *w, int width, int height, double fps, const char *fourcc, int sample_rate,
                    uint16_t audio_extra)
{
    if (!checked(w) || w->formatted || !(fps > 0) || width < 0 || height < 0)
        return -1;
    w->width = width;
    w->height = height;
    w->usec_per_frame = uint32_t(1000000.0 / fps);
    memcpy(w->fourcc, fourcc && strlen(fourcc) >= 4 ? fourcc : "    ", 4);
    w->sample_rate = sample_rate > 0 ? sample_rate : 0;
    w->audio_extra = audio_extra;
    w->header_list_size = 76 + 124 + 124 + (w->sample_rate ? 102 : 0);
    w->junk_size = 2016 - w->header_list_size;
    w->movi_size = 4;
    w->video_chunks = w->audio_chunks = w->text_chunks = 0;
    w->audio_bytes = 0;
    w->end = kChunksAt;
    // Without the buffer every chunk is written at once.
    w->pending = static_cast<uint8_t *>(malloc(kPendingFirst));
    w->pending_room = w->pending ? kPendingFirst : 0;
    w->pending_size = 0;
    w->formatted = true;
    return 0;
}

int avie_write_chunk(avie *w, const void *data, int length, int type)
{
    if (!checked(w) || !w->formatted || w->fd < 0 || length < 0 || (length && !data))
        return -1;
    const char *id;
    uint32_t flags = 0x10;
    switch (type) {
    case kAviKeyVideo:
        id = "00db";
        break;
    case kAviVideo:
        // A file's first video chunk is always a key frame to a reader.
        id = w->video_chunks ? "00dc" : "00db";
        flags = w->video_chunks ? 0 : 0x10;
        break;
    case kAviAudio:
        if (!w->sample_rate)
            return -1;
        id = "02wb";
        break;
    case kAviText:
        id = "01db";
        break;
    default:
        return -1;
    }
    const uint64_t padded = uint64_t(length) + (length & 1);
    if (w->end + 8 + padded > 0xFFFFFFF0ull - 2048 * 2 - 16ull * (w->index_count + 1)) {
        // The RIFF sizes are 32-bit: the file cannot take this chunk.
        DL_ASSERT();
        return -1;
    }
    if (w->index_count == w->index_capacity && !growIndex(w)) {
        DL_ASSERT();
        return -1;
    }
    const uint32_t at = uint32_t(w->end);
    avie_index_entry &e = avie_index_at(w, w->index_count++);
    memcpy(e.id, id, 4);
    e.flags = flags;
    e.offset = at - kMoviId;
    e.length = uint32_t(length);
    switch (type) {
    case kAviAudio:
        if (!w->audio_chunks++)
            w->first_audio = at;
        w->audio_bytes += uint32_t(length);
        break;
    case kAviText:
        if (!w->text_chunks++)
            w->first_text = at;
        break;
    default:
        if (!w->video_chunks++)
            w->first_video = at;
        break;
    }
    w->movi_size += uint32_t(8 + padded);
    w->end += 8 + padded;

    uint8_t head[8];
    Out o(head);
    o.id(id);
    o.u32(uint32_t(length));
    // The pad byte is a zero of our own, never a byte behind the caller's data.
    const size_t want = 8 + size_t(padded);
    if (w->pending_size + want > kAviBuffer && !flushPending(w, false))
        return -1;
    // What is left of a page may still not make room; then all of it goes.
    if (w->pending_size + want > kAviBuffer && !flushPending(w, true))
        return -1;
    if (want <= kAviBuffer && w->pending && !roomFor(w, w->pending_size + uint32_t(want)) && !flushPending(w, true))
        return -1;
    if (want <= kAviBuffer && w->pending && w->pending_size + want <= w->pending_room) {
        if (!w->pending_size)
            w->pending_at = at;
        uint8_t *p = w->pending + w->pending_size;
        memcpy(p, head, 8);
        if (length)
            memcpy(p + 8, data, size_t(length));
        if (length & 1)
            p[want - 1] = 0;
        w->pending_size += uint32_t(want);
        return 0;
    }
    // A chunk larger than the buffer goes out on its own.
    static const uint8_t kZero = 0;
    if (writeAll(w->fd, head, 8, off_t(at)) && writeAll(w->fd, data, size_t(length), off_t(at) + 8) &&
        (!(length & 1) || writeAll(w->fd, &kZero, 1, off_t(at) + 8 + length)))
        return 0;
    dl_log("avie_write_chunk %s: %s", w->path, strerror(errno));
    DL_ASSERT();
    return -1;
}

avie_index_entry &avie_index_at(avie *w, uint32_t i)
{
    return w->index_blocks[i / kAviIndexStep][i % kAviIndexStep];
}

int avie_close(avie *w)
{
    if (!checked(w))
        return 0;
    if (w->fd >= 0 && w->formatted) {
        // The JUNK pad that brings "idx1" to a multiple of 2048, then the index.
        const uint32_t pad = uint32_t((2048 - (w->end + 8) % 2048) % 2048);
        const size_t indexBytes = size_t(w->index_count) * 16;
        const size_t tail = 8 + pad + 8 + indexBytes;
        auto *buf = static_cast<uint8_t *>(malloc(tail));
        bool ok = flushPending(w, true) && buf != nullptr;
        if (ok) {
            Out o(buf);
            o.id("JUNK");
            o.u32(pad);
            o.zeros(pad);
            o.id("idx1");
            o.u32(uint32_t(indexBytes));
            for (uint32_t i = 0; i < w->index_count; ++i) {
                const avie_index_entry &e = avie_index_at(w, i);
                o.bytes(e.id, 4);
                o.u32(e.flags);
                o.u32(e.offset);
                o.u32(e.length);
            }
            ok = writeAll(w->fd, buf, tail, off_t(w->end));
        }
        free(buf);
        if (ok) {
            const uint32_t riff = pad + w->movi_size + uint32_t(indexBytes) + uint32_t(w->junk_size) +
                                  uint32_t(w->header_list_size) + 36;
            uint8_t head[kChunksAt];
            headers(w, head, riff);
            if (!writeAll(w->fd, head, kChunksAt, 0))
                DL_ASSERT();
        } else {
            DL_ASSERT();
        }
    }
    if (w->fd >= 0)
        close(w->fd);
    for (uint32_t b = 0; b < w->index_capacity / kAviIndexStep; ++b)
        free(w->index_blocks[b]);
    free(w->index_blocks);
    free(w->pending);
    w->validity = 0;
    delete w;
    return 0;
}

} // namespace qelint
