// What Devport7's objects hand the host: notify messages (with the payloads
// that matter copied) and stream records, awaited with time-outs.
#pragma once

#include <pdi/pdirecords.h>

#include <testsupport.h>

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace dp7test {

// Copied by value while the handler runs: stream is filled for codes 2, 3 and 4, event for code
// 50. With another code, or without a payload, a test must read neither.
struct Notice {
    int code = 0;
    _PDIMSGSTREAMPARAM stream;
    _PDIEVENTDATA event;
    bool hasPayload = false;
};

// Pointers inside data still refer to the sender's buffers, so a test reads the picture bytes from
// payload and the header from video.
struct Frame {
    _PDISTREAMDATA data;
    _PDIDATAVIDEO video;
    QByteArray payload;
};

class Recorder {
public:
    static void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
    {
        auto *self = static_cast<Recorder *>(user);
        Notice n;
        n.code = msg->code;
        n.hasPayload = msg->payload != 0;
        if (n.hasPayload && (n.code == 2 || n.code == 3 || n.code == 4))
            n.stream = *reinterpret_cast<const _PDIMSGSTREAMPARAM *>(msg->payload);
        if (n.hasPayload && n.code == 50)
            n.event = *reinterpret_cast<const _PDIEVENTDATA *>(msg->payload);
        // Called without m_mutex held, so the hook may query the recorder. Because the notice is
        // kept afterwards, a test that waitNotice has released can count on the hook having
        // finished with that message.
        if (self->onNotify)
            self->onNotify(*msg);
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_notices.push_back(n);
        }
        self->m_changed.notify_all();
    }
    static void OnStream(PDIHANDLE, _PDISTREAMDATA *data, void *user)
    {
        auto *self = static_cast<Recorder *>(user);
        Frame f;
        f.data = *data;
        // Taken without a check, so a delivered record must carry a video header and dataLength
        // readable bytes. QByteArray makes its own copy of them.
        f.video = *static_cast<const _PDIDATAVIDEO *>(data->mediaHeader);
        f.payload = QByteArray(reinterpret_cast<const char *>(data->data), data->dataLength);
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_frames.push_back(f);
        }
        self->m_changed.notify_all();
    }

    // Runs on the delivering thread, before the notice is kept.
    std::function<void(const _PDINOTIFYMSG &)> onNotify;

    std::vector<Notice> notices()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notices;
    }
    std::vector<Notice> of(int code)
    {
        std::vector<Notice> out;
        // notices() returns a copy and has released the lock again, so the filter needs none of
        // its own.
        for (const Notice &n : notices())
            if (n.code == code)
                out.push_back(n);
        return out;
    }
    std::vector<Frame> frames()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notices.clear();
        m_frames.clear();
    }
    // Counts the notices held since the last clear(), not since this call: with one of a code
    // already kept, waiting for 3 needs two more.
    bool waitNotice(int code, std::size_t times = 1, int ms = 10000)
    {
        return waitUntil([&] {
            std::size_t n = 0;
            for (const Notice &x : m_notices)
                n += x.code == code;
            return n >= times;
        }, ms);
    }
    bool waitFrames(std::size_t count, int ms = 15000)
    {
        return waitUntil([&] { return m_frames.size() >= count; }, ms);
    }

private:
    // The predicate runs with m_mutex held, so it must read the vectors directly; calling
    // notices() or frames() from it would lock the mutex twice. On time-out the result is the
    // predicate's final value.
    template <class F>
    bool waitUntil(F f, int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), f);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Notice> m_notices;
    std::vector<Frame> m_frames;
};

// Recordings of 2026-11-30 (slot 143, 23:50), 2026-12-19 (slots 0 and 1,
// 00:00 and 00:10) and 2026-12-20 (slot 30, 05:00), cameras 0 and 1.
inline QString RecordingFolder()
{
    const QString folder = orvtest::scratchDir() + QStringLiteral("/dp7_dvr");
    QProcess gen;
    gen.start(QStringLiteral("/usr/bin/python3"),
              {orvtest::sourceDir() + QStringLiteral("/tests/fixtures/dvrdb/dvrdb_gen.py"), QStringLiteral("folder"),
               folder,
               QStringLiteral(R"({"days": [{"id": 1, "date": [2026, 11, 30], "slots": [143]},
                                         {"id": 2, "date": [2026, 12, 19], "slots": [0, 1]},
                                         {"id": 3, "date": [2026, 12, 20], "slots": [30]}],
                                  "events": 1, "masks": true})")});
    // An empty string stands for a generator that did not start, ran past 30 seconds or reported
    // an error; callers test for it.
    if (!gen.waitForFinished(30000) || gen.exitCode() != 0)
        return QString();
    return folder;
}

} // namespace dp7test
