// What the host's notify and stream handlers of a Devport5 object got.
#pragma once

#include <pdi/pdirecordmaps.h>
#include <pdi/pdirecords.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

// Keeps copies of what the notify and stream callbacks deliver, so that a test thread can wait for
// them and compare them afterwards. Both callbacks find the recorder through the user pointer,
// build their record without the lock, then append it and wake waiters under the mutex. Wait
// sleeps until a predicate over the two vectors holds or the time runs out; Notes and Frames
// return copies that stay stable while callbacks go on. The recorder has to outlive the object it
// is registered with, as the callbacks write through that raw pointer.
struct Devport5Recorder {
    struct Note {
        int code = 0;
        int channel = 0;  // stream notices and events
        int type = 0;     // stream data type, or event type
        int eventTime = 0;
        int duration = 0;
        int index = 0;
        // Record notifications: 56 first and last; 57 camera-major minute
        // cells (1440 each); 58 and 59 the map's cells, start and count.
        QDateTime first, last;
        std::vector<std::int32_t> cells;
        std::int64_t start = 0;
        std::int64_t count = 0;
    };
    struct Frame {
        int channel = 0;
        int codec = 0;
        int frameType = 0;
        int width = 0;
        int height = 0;
        std::int64_t captureTime = 0;
        std::int64_t localTime = 0;
        int localMs = 0;
        int streamId = 0;
        std::vector<std::uint8_t> data;
    };

    static void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
    {
        auto *r = static_cast<Devport5Recorder *>(user);
        Note n;
        n.code = msg->code;
        // Codes 3 and 4 share one payload layout. With a null payload the note is still recorded,
        // with its other fields at 0.
        if ((msg->code == 3 || msg->code == 4) && msg->payload) {
            const auto *p = reinterpret_cast<const _PDIMSGSTREAMPARAM *>(msg->payload);
            n.channel = p->channel;
            n.type = p->streamDataType;
        } else if (msg->code == 50 && msg->payload) {
            const auto *e = reinterpret_cast<const _PDIEVENTDATA *>(msg->payload);
            n.channel = e->channel;
            n.type = e->eventType;
            n.eventTime = e->eventTime;
            n.duration = e->value;
            n.index = e->subKind;
        } else if (msg->code == PDI_NOTIFY_RECORD_RANGE && msg->payload) {
            // This r hides the recorder inside the branch; the lock and the append below use the
            // outer one again.
            const auto *r = reinterpret_cast<const RecordRangeTimes *>(msg->payload);
            n.first = r->first;
            n.last = r->last;
        } else if (msg->code == PDI_NOTIFY_MINUTE_MAP && msg->payload) {
            const auto *m = reinterpret_cast<const MinuteRecordMap *>(msg->payload);
            // Entries are laid end to end, so minute 5 of the second entry is cell 1440 + 5 =
            // 1445.
            for (const auto &e : m->entries)
                n.cells.insert(n.cells.end(), e.minutes.begin(), e.minutes.end());
            n.start = m->start;
        } else if (msg->code == PDI_NOTIFY_HALF_HOUR_MAP && msg->payload) {
            const auto *m = reinterpret_cast<const HalfHourRecordMap *>(msg->payload);
            n.cells.assign(m->cells, m->cells + HalfHourRecordMap::kCells);
            n.start = m->start;
            n.count = m->hours;
        } else if (msg->code == PDI_NOTIFY_DAY_MAP && msg->payload) {
            const auto *m = reinterpret_cast<const DayRecordMap *>(msg->payload);
            n.cells.assign(m->cells, m->cells + DayRecordMap::kCells);
            n.start = m->start;
            n.count = m->days;
        }
        // Under the lock: a waiter that saw the record may destroy r.
        std::lock_guard<std::mutex> lock(r->mutex);
        r->notes.push_back(n);
        r->changed.notify_all();
    }

    static void OnStream(PDIHANDLE, _PDISTREAMDATA *data, void *user)
    {
        auto *r = static_cast<Devport5Recorder *>(user);
        Frame f;
        f.channel = data->channel;
        f.captureTime = data->captureTime;
        f.localTime = data->localTime;
        f.localMs = data->localMs;
        f.streamId = data->streamId;
        // Without a media header, codec, frame type, width and height stay 0.
        if (data->mediaHeader) {
            const auto *v = static_cast<const _PDIDATAVIDEO *>(data->mediaHeader);
            f.codec = v->codec;
            f.frameType = v->frameType;
            f.width = v->width;
            f.height = v->height;
        }
        // The bytes are copied, so a recorded frame does not depend on the caller's buffer after
        // the callback returns.
        f.data.assign(data->data, data->data + data->dataLength);
        std::lock_guard<std::mutex> lock(r->mutex);
        r->frames.push_back(std::move(f));
        r->changed.notify_all();
    }

    template <class Pred>
    bool Wait(Pred pred, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate runs with the mutex held, so it reads notes and frames directly. Calling
        // Notes, Frames or Clear from it would lock the same mutex twice. On timeout the result is
        // the predicate's last value.
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(); });
    }
    // Counts from the last Clear, not from the call: a code 1 already recorded satisfies count 1
    // at once, so waiting for a second connect takes a Clear first or count 2.
    bool WaitCode(int code, int count = 1, int timeoutMs = 5000)
    {
        return Wait([&] { return Count(code) >= count; }, timeoutMs);
    }
    // Under the mutex (inside Wait) or after the traffic ended.
    int Count(int code) const
    {
        int n = 0;
        for (const Note &note : notes)
            n += note.code == code;
        return n;
    }
    std::vector<Note> Notes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return notes;
    }
    std::vector<Frame> Frames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
    // Forgets what has arrived so far; a callback still under way can append right after it.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        notes.clear();
        frames.clear();
    }

    // Guards notes and frames.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Note> notes;
    std::vector<Frame> frames;
};
