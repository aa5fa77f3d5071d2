// Shared by the reader and finder tests: frames and events written through
// our writer.
#pragma once

#include "rec_test_util.h"

#include <rec/dmd6e.h>

#include <vector>

namespace dmdtest {

// The library's internals, which these helpers drive.
using namespace qelint;

// frame() fills this struct by position, so a field added or moved here must be matched there.
// writeFile() stores order as b13 and event as the first mask word.
struct Frame {
    int camera, stream, time, slot, key;
    int width = 640, height = 360, rate = 25;
    QByteArray data;
    int order = 0;
    int event = 0;
};

// An event; text names the frame (by index) holding its text, -1 = none.
struct Event {
    // time counts seconds from midnight. text has an effect only when writeFile() is also given an
    // offsets vector.
    int kind, time, duration;
    int text = -1;
};

// The text differs for each camera, stream, time and slot, so a test that gets the wrong frame
// back sees it in the bytes.
inline QByteArray bytesOf(int camera, int stream, int time, int slot)
{
    return QStringLiteral("frame %1/%2 at %3.%4 ").arg(camera).arg(stream).arg(time).arg(slot).toUtf8().repeated(3);
}

// Writes the frames through our writer; the info words set the slots per second.
inline void writeFile(const QString &path, const std::vector<Frame> &frames, int days = 1, uint32_t perSecond = 0,
                      int cameras = 32, const std::vector<Event> &events = {}, std::vector<int64_t> *offsets = nullptr)
{
    dmd6e *w = dmd6e_open(path.toUtf8().constData(), 0);
    ASSERT_NE(w, nullptr);
    uint32_t info[kDmdInfoWords] = {perSecond};
    ASSERT_EQ(dmd6e_store_info(w, info), 0);
    ASSERT_EQ(dmd6e_set_camera(w, cameras, "model", "dvr"), 0);
    for (int d = 0; d < days; ++d) {
        // Day numbers count from 0 and dates from 17 December 2026; the same frames and events are
        // written again on each day.
        ASSERT_EQ(dmd6e_new_day(w, 2026, 12, uint8_t(17 + d)), d);
        for (const auto &f : frames) {
            dmd6_frame_desc x{};
            x.camera = int8_t(f.camera);
            x.stream = uint8_t(f.stream);
            x.time = f.time;
            x.slot = int8_t(f.slot);
            x.key = uint8_t(f.key);
            x.width = uint16_t(f.width);
            x.height = uint16_t(f.height);
            x.rate = uint8_t(f.rate);
            x.b13 = uint8_t(f.order);
            x.data = reinterpret_cast<const uint8_t *>(f.data.constData());
            x.length = int32_t(f.data.size());
            x.mask[0] = uint32_t(f.event);
            const int64_t at = dmd6e_write_frame(w, &x);
            ASSERT_GT(at, 0);
            if (offsets)
                offsets->push_back(at);
        }
        for (const auto &e : events) {
            dmd6_event ev{};
            ev.kind = uint8_t(e.kind);
            ev.hour = uint8_t(e.time / 3600);
            ev.minute = uint8_t(e.time / 60 % 60);
            // Seconds are stored doubled: time 3725 gives hour 1, minute 2 and sec2 10.
            ev.sec2 = uint8_t(e.time % 60 * 2);
            ev.duration = uint32_t(e.duration);
            if (e.text >= 0 && offsets) {
                // The index counts from the start of offsets, so with a vector that came in empty
                // the events of later days also name the first day's frame, whose bytes are the
                // same.
                const int64_t at = (*offsets)[size_t(e.text)];
                ev.text_offset = uint32_t(at);
                // Offset bits from 32 up go into the top byte and the length starts at bit 3, so
                // 66 bytes at an offset below 4 GiB give 528.
                ev.text_packed = uint32_t(at >> 32) << 24 | uint32_t(frames[size_t(e.text)].data.size()) << 3;
            }
            ASSERT_GE(dmd6e_add_event(w, &ev), 0);
        }
    }
    dmd6e_close(w);
}

// Builds a key or non-key frame at the default size and rate, with its data made by bytesOf() from
// the same four numbers.
inline Frame frame(int camera, int stream, int time, int slot, int key)
{
    Frame f{camera, stream, time, slot, key, 640, 360, 25, {}, 0, 0};
    f.data = bytesOf(camera, stream, time, slot);
    return f;
}

} // namespace dmdtest
