// The recording files' records as field lists that serve both ways: one
// list names a record's fields at their offsets, Load fills them from the
// record's bytes and Store puts them there. The .dmd files of both
// generations share the lists' pieces; Be and Le are their byte orders.
#pragma once

#include "dl_common.h"
#include "dmd6.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include <fcntl.h>

namespace qelint {

// Each field is moved as one word: the records hold thousands of them and
// are read again at every seek.
template <bool Big>
struct rec_order {
    template <class T>
    static T swap(T v)
    {
        constexpr bool host_big = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
        if constexpr (Big == host_big)
            return v;
        else if constexpr (sizeof(T) == 2)
            return __builtin_bswap16(v);
        else if constexpr (sizeof(T) == 4)
            return __builtin_bswap32(v);
        else
            return __builtin_bswap64(v);
    }
    template <class T>
    static T get(const uint8_t *p)
    {
        T v;
        std::memcpy(&v, p, sizeof v);
        return swap(v);
    }
    template <class T>
    static void put(uint8_t *p, T v)
    {
        v = swap(v);
        std::memcpy(p, &v, sizeof v);
    }
    static uint16_t get16(const uint8_t *p) { return get<uint16_t>(p); }
    static uint32_t get32(const uint8_t *p) { return get<uint32_t>(p); }
    static uint64_t get64(const uint8_t *p) { return get<uint64_t>(p); }
    static void put16(uint8_t *p, uint16_t v) { put(p, v); }
    static void put32(uint8_t *p, uint32_t v) { put(p, v); }
    static void put64(uint8_t *p, uint64_t v) { put(p, v); }
    // A run of n words at once: the tables of a record are read whole. The
    // loops step by pointer: the fuzzing build traces every comparison of
    // integers, and these would add one for each of a record's thousands of
    // words, whose count no input decides.
    template <class T>
    static void gets(const uint8_t *p, T *v, size_t n)
    {
        std::memcpy(v, p, sizeof(T) * n);
        for (T *const end = v + n; v != end; ++v)
            *v = swap(*v);
    }
    template <class T>
    static void puts(uint8_t *p, const T *v, size_t n)
    {
        for (const T *const end = v + n; v != end; ++v, p += sizeof(T))
            put(p, *v);
    }
};

using rec_be = rec_order<true>;
using rec_le = rec_order<false>;

template <class Order>
struct rec_get {
    const uint8_t *p;
    uint8_t u8(size_t o) const { return p[o]; }
    uint16_t u16(size_t o) const { return Order::get16(p + o); }
    uint32_t u32(size_t o) const { return Order::get32(p + o); }
    uint64_t u64(size_t o) const { return Order::get64(p + o); }
};

template <class Order>
struct rec_put {
    uint8_t *p;
    void u8(size_t o, uint8_t v) { p[o] = v; }
    void u16(size_t o, uint16_t v) { Order::put16(p + o, v); }
    void u32(size_t o, uint32_t v) { Order::put32(p + o, v); }
    void u64(size_t o, uint64_t v) { Order::put64(p + o, v); }
};

template <class Order>
struct rec_load {
    rec_get<Order> r;
    void u8(size_t o, uint8_t &v) const { v = r.u8(o); }
    void u16(size_t o, uint16_t &v) const { v = r.u16(o); }
    void u32(size_t o, uint32_t &v) const { v = r.u32(o); }
    void u64(size_t o, uint64_t &v) const { v = r.u64(o); }
    void u32s(size_t o, uint32_t *v, size_t n) const { Order::gets(r.p + o, v, n); }
    void u64s(size_t o, uint64_t *v, size_t n) const { Order::gets(r.p + o, v, n); }
    void bytes(size_t o, void *to, size_t n) const { std::memcpy(to, r.p + o, n); }
};

template <class Order>
struct rec_store {
    rec_put<Order> w;
    void u8(size_t o, uint8_t v) { w.u8(o, v); }
    void u16(size_t o, uint16_t v) { w.u16(o, v); }
    void u32(size_t o, uint32_t v) { w.u32(o, v); }
    void u64(size_t o, uint64_t v) { w.u64(o, v); }
    void u32s(size_t o, const uint32_t *v, size_t n) { Order::puts(w.p + o, v, n); }
    void u64s(size_t o, const uint64_t *v, size_t n) { Order::puts(w.p + o, v, n); }
    void bytes(size_t o, const void *from, size_t n) { std::memcpy(w.p + o, from, n); }
};

// A record's bytes: on the stack when they fit (the records read at every
// seek do), else on the heap.
template <size_t Small>
struct rec_buffer {
    explicit rec_buffer(size_t size)
    {
        if (size > Small) {
            large.resize(size);
            p = large.data();
        }
    }
    rec_buffer(const rec_buffer &) = delete;
    rec_buffer &operator=(const rec_buffer &) = delete;
    uint8_t small[Small];
    std::vector<uint8_t> large;
    uint8_t *p = small;
};

// One record of size bytes at offset through its field list (fields(io,
// record)): the size read or written, 0 when the file gave or took less.
template <class Order, class Record, class Fields>
size_t rec_read(int fd, int64_t offset, size_t size, Record *out, Fields fields)
{
    rec_buffer<16384> b(size);
    if (dl_read_at(fd, offset, b.p, size) != int64_t(size))
        return 0;
    fields(rec_load<Order>{rec_get<Order>{b.p}}, *out);
    return size;
}

template <class Order, class Record, class Fields>
size_t rec_write(int fd, int64_t offset, size_t size, const Record &in, Fields fields)
{
    // The bytes no field covers are written as zero.
    rec_buffer<16384> b(size);
    std::memset(b.p, 0, size);
    fields(rec_store<Order>{rec_put<Order>{b.p}}, in);
    return dl_write_at(fd, offset, b.p, size) == int64_t(size) ? size : 0;
}

// The file header, the same in both generations but for the byte order.
template <class Io, class Header>
void rec_header_fields(Io io, Header &h)
{
    io.u32(0, h.magic);
    io.u16(4, h.version);
    io.u16(6, h.days);
    io.u64(8, h.first_day);
    io.u64(16, h.camera_info);
}

// A .dmd file opened for writing at base: missing, it is made with a fresh
// header of this version (as is a player copy, exe, whose header is not
// one); else its header must be of this version.
enum class rec_opened { failed, fresh, existing };

template <class Order>
rec_opened rec_open_dmd(const char *path, int64_t base, uint16_t version, bool exe, int *fd, dmd6_header *header)
{
    const auto fields = [](auto io, auto &h) { rec_header_fields(io, h); };
    const auto fresh = [&] {
        *header = dmd6_header{kDmdMagic, version, 0, 0, 0};
        return rec_write<Order>(*fd, base, kDmdHeaderSize, *header, fields) != 0 ? rec_opened::fresh
                                                                                  : rec_opened::failed;
    };
    *fd = open(path, O_RDWR | O_CLOEXEC);
    if (*fd < 0) {
        *fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        return *fd >= 0 ? fresh() : rec_opened::failed;
    }
    if (rec_read<Order>(*fd, base, kDmdHeaderSize, header, fields) != 0 && header->magic == kDmdMagic &&
        header->version == version)
        return rec_opened::existing;
    return exe ? fresh() : rec_opened::failed;
}

// What the writers of both .dmd generations hold alike: their file and where
// it starts, the header, the last day and the last event block.
template <class Header, class Day, class EventBlock>
struct rec_dmd_writer {
    int32_t validity = 0;
    int fd = -1;
    char path[256] = {};
    bool exe = false;
    int64_t base = 0;
    Header header{};
    int64_t dayOffset = 0;
    Day day{};
    int64_t eventNumber = 0;
    int64_t eventOffset = 0;
    bool eventLoaded = false;
    EventBlock events{};

    // The day just linked in at `at` becomes the last one.
    void enterDay(const Day &block, int64_t at)
    {
        day = block;
        dayOffset = at;
        header.days += 1;
    }
    // A new day starts with no event block of its own.
    void forgetEvents()
    {
        eventNumber = 0;
        eventOffset = 0;
        eventLoaded = false;
    }
};

// A .dmd writer's first steps: the writer made with its program flag and its
// base, and its file opened as above. A file that has days already is
// written on after its last day and event block, which findEnds finds
// (false when its chains are broken). Without a path nullptr; when the file
// could not be opened or continued, nullptr after report() and the file
// closed.
template <class Order, class Writer, class FindEnds, class Report>
std::unique_ptr<Writer> rec_open_writer(const char *path, int64_t base, uint16_t version, FindEnds findEnds,
                                        Report report)
{
    if (!path)
        return nullptr;
    auto w = std::make_unique<Writer>();
    w->exe = dl_path_contains(path, ".exe");
    w->base = base < 0 ? 0 : base;
    const rec_opened opened = rec_open_dmd<Order>(path, w->base, version, w->exe, &w->fd, &w->header);
    bool ok = opened != rec_opened::failed;
    if (opened == rec_opened::existing && w->header.first_day != 0)
        ok = findEnds(*w);
    if (!ok) {
        report();
        if (w->fd >= 0)
            ::close(w->fd);
        return nullptr;
    }
    return w;
}

// An hour's minutes or a minute's seconds: the n offsets, then the mask.
template <class Io, class Entry, class Mask>
void rec_table_fields(Io io, Entry *entries, size_t n, Mask &mask)
{
    io.u64s(0, entries, n);
    io.u64(8 * n, mask);
}

// One event entry at o: 16 bytes.
template <class Io, class Event>
void rec_event_fields(Io io, size_t o, Event &e)
{
    io.u8(o, e.kind);
    io.u8(o + 1, e.hour);
    io.u8(o + 2, e.minute);
    io.u8(o + 3, e.sec2);
    io.u32(o + 4, e.duration);
    io.u32(o + 8, e.text_offset);
    io.u32(o + 12, e.text_packed);
}

// An event block: the next block, a counter per event kind, then as many
// entries as the counters add up to (at most the block's room).
template <class Block>
uint64_t rec_events_used(const Block &b)
{
    uint64_t used = 0;
    for (uint32_t c : b.counters)
        used += c;
    const uint64_t room = std::size(b.entry);
    return used < room ? used : room;
}

template <class Order, class Block>
size_t rec_read_event_block(int fd, int64_t offset, size_t size, Block *out)
{
    // A block of either generation fits on the stack, as a record does.
    rec_buffer<20480> b(size);
    if (dl_read_at(fd, offset, b.p, size) != int64_t(size))
        return 0;
    const rec_load<Order> io{rec_get<Order>{b.p}};
    io.u64(0, out->next);
    const size_t kinds = std::size(out->counters);
    io.u32s(8, out->counters, kinds);
    const uint64_t used = rec_events_used(*out);
    std::memset(out->entry, 0, sizeof out->entry);
    for (uint64_t i = 0; i < used; ++i)
        rec_event_fields(io, 8 + 4 * kinds + 16 * i, out->entry[i]);
    return size;
}

template <class Order, class Block>
size_t rec_write_event_block(int fd, int64_t offset, size_t size, const Block &in)
{
    std::vector<uint8_t> b(size);
    rec_store<Order> io{rec_put<Order>{b.data()}};
    io.u64(0, in.next);
    const size_t kinds = std::size(in.counters);
    for (size_t i = 0; i < kinds; ++i)
        io.u32(8 + 4 * i, in.counters[i]);
    const uint64_t used = rec_events_used(in);
    for (uint64_t i = 0; i < used; ++i)
        rec_event_fields(io, 8 + 4 * kinds + 16 * i, in.entry[i]);
    return dl_write_at(fd, offset, b.data(), size) == int64_t(size) ? size : 0;
}

} // namespace qelint
