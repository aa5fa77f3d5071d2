// The host's readers of a plug-in's search-side payloads over any bytes:
// byte 0 picks the payload and byte 1 the search stream's channel count (0
// to 40); then the per-minute map (a start, an hour count, per channel
// entry two cell arrays of any length), the half-hour or day map (a start,
// a count, the cells), or a stream record with its media header (in a
// buffer of exactly the header's length, its size field that length) for
// the clip writer's frame. Must hold: one channel of cells per channel
// asked, never more cells than the map covers or holds.
#include <session/recordinfo.h>
#include <session/writerframe.h>

#include <pdi/pdirecordmaps.h>
#include <pdi/pdirecords.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Reader {
    const uint8_t *p;
    size_t n;
    int64_t i64()
    {
        int64_t v = 0;
        const size_t k = std::min<size_t>(8, n);
        memcpy(&v, p, k);
        p += k;
        n -= k;
        return v;
    }
    uint16_t u16()
    {
        uint16_t v = 0;
        const size_t k = std::min<size_t>(2, n);
        memcpy(&v, p, k);
        p += k;
        n -= k;
        return v;
    }
    std::vector<int32_t> cells(size_t count)
    {
        count = std::min(count, n / 4);
        std::vector<int32_t> out(count);
        if (count)
            memcpy(out.data(), p, count * 4);
        p += count * 4;
        n -= count * 4;
        return out;
    }
};

void check(const PB_REC_INFO &info, int channels, size_t limit)
{
    if (info.channels.size() != size_t(channels))
        __builtin_trap();
    for (const PB_REC_INFO::Channel &c : info.channels)
        if (c.cells.size() > limit)
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 256 * 1024)
        return 0;
    const int which = data[0] % 4;
    const int channels = data[1] % 41;
    Reader r{data + 2, size - 2};
    switch (which) {
    case 0: {
        MinuteRecordMap map;
        map.start = r.i64();
        map.hours = r.i64();
        for (int c = 0; c < 40 && r.n; ++c) {
            MinuteRecordEntry e;
            e.minutes = r.cells(r.u16());
            e.second = r.cells(r.u16());
            map.entries.push_back(std::move(e));
        }
        check(RecordInfoOf(map, channels), channels, MinuteRecordMap::kCells);
        break;
    }
    case 1: {
        auto map = std::make_unique<HalfHourRecordMap>();
        map->start = r.i64();
        map->hours = r.i64();
        const std::vector<int32_t> cells = r.cells(HalfHourRecordMap::kCells);
        std::copy(cells.begin(), cells.end(), map->cells);
        check(RecordInfoOf(*map, channels), channels, HalfHourRecordMap::kMaxCount);
        break;
    }
    case 2: {
        auto map = std::make_unique<DayRecordMap>();
        map->start = r.i64();
        map->days = r.i64();
        const std::vector<int32_t> cells = r.cells(DayRecordMap::kCells);
        std::copy(cells.begin(), cells.end(), map->cells);
        check(RecordInfoOf(*map, channels), channels, DayRecordMap::kMaxDays);
        break;
    }
    default: {
        // The record: media type, channel, capture time, then the header.
        _PDISTREAMDATA packet;
        packet.mediaType = channels % 3;
        packet.channel = int32_t(r.u16());
        const int64_t seconds = r.i64();
        packet.captureMs = r.u16();
        const size_t headerLength = std::min<size_t>(r.u16() % 128, r.n);
        std::vector<uint8_t> header(r.p, r.p + headerLength);
        r.p += headerLength;
        r.n -= headerLength;
        if (headerLength >= 4) {
            const int32_t own = int32_t(headerLength);
            memcpy(header.data(), &own, sizeof own);
        }
        std::vector<uint8_t> bytes(r.p, r.p + r.n);
        packet.mediaHeader = headerLength >= 4 ? header.data() : nullptr;
        packet.data = bytes.empty() ? nullptr : bytes.data();
        packet.dataLength = int32_t(bytes.size());
        STREAM_FRAME frame;
        if (FillWriterFrame(frame, packet, seconds) && frame.length != bytes.size())
            __builtin_trap();
        break;
    }
    }
    return 0;
}
