// A search session's owner that keeps what reached it: notifications (code
// and word), notify callbacks (code, size-bounded copy of what they point
// at), playback frames, and the owner fields the session writes.
// Thread-safe; tests and fuzzers read it.
#pragma once

#include <devport3/pwt/pwtsearchcmdmanager.h>

#include <pdi/pdirecords.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// Collects what a search session reports so that a test can wait for it and then inspect it. The
// session calls in on its own threads, through the interface's virtual methods and through two
// static callbacks that receive the owner as a void pointer. Each report is turned into a
// self-contained record, appended under one mutex, and followed by a wake-up of the waiting test.
// Readers get copies of the lists, and the wait methods count over everything stored since the
// last Clear.
struct RecordedSearchNotify {
    int code = 0;
    intptr_t word = 0;
    int64_t size = 0;  // code 73: the value the word points at
};

struct RecordedCallback {
    int code = 0;
    uint32_t requestId = 0;    // record maps
    int64_t requestTime = 0;   // record maps
    std::string head;          // the first 64 bytes of the payload
};

struct RecordedPlayFrame {
    uint32_t kind = 0;
    uint32_t channel = 0;
    // Stays 0 for video, since the video branch of OnFrame never fills it.
    uint32_t time = 0;  // audio: the delivered time field
    std::string payload;
};

class RecordingSearchOwner : public devport3::IPwtSearchOwner {
public:
    void NotifyMessage(_PDINOTIFYMSG *msg) override
    {
        RecordedSearchNotify n;
        n.code = msg->code;
        n.word = msg->payload;
        // Only code 73 carries a pointer that is followed here. Its value is copied at once, so a
        // later reader need not touch the pointer; for the other codes the word is kept as a plain
        // number.
        if (msg->code == 73 && msg->payload)
            n.size = *reinterpret_cast<const int64_t *>(msg->payload);
        {
            // The inner scope releases the mutex before the wake-up, so a woken waiter does not
            // run straight into a lock still held here.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_notifies.push_back(n);
        }
        m_cv.notify_all();
    }
    bool IsPauseReported() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pauseReported;
    }
    void SetPauseReported(bool reported) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pauseReported = reported;
    }
    int GetRecordingChoice() const override { return recordingChoice; }
    void SetSyncPlayback(bool on) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        syncPlayback = on;
    }
    void SetDstValid(bool valid) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dstValid = valid;
    }
    void SetDstWindow(int64_t start, int64_t end) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dstStart = start;
        dstEnd = end;
    }
    void ClearRequestDate() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++dateClears;
    }

    static void OnNotify(void *data, int code, void *owner)
    {
        // The void pointer must have been made from an IPwtSearchOwner pointer. Going back through
        // that type first lets the second cast apply the base-to-derived adjustment, which a
        // direct cast from void would skip.
        auto *self = static_cast<RecordingSearchOwner *>(static_cast<IPwtSearchOwner *>(owner));
        RecordedCallback c;
        c.code = code;
        const uint8_t *payload = static_cast<const uint8_t *>(data);
        // For these three codes data points at a map request, not at the bytes themselves, so the
        // id and time are taken from it and the payload pointer is moved to the one it holds.
        if (code == 90 || code == 91 || code == 92) {
            const auto *entry = static_cast<const devport3::PwtRecordMapRequest *>(data);
            c.requestId = entry->requestId;
            c.requestTime = entry->requestTime;
            payload = entry->payload;
        }
        // A null payload leaves head empty. Otherwise exactly 64 bytes are copied, zeros included,
        // so the caller must supply at least that many.
        if (payload)
            c.head.assign(reinterpret_cast<const char *>(payload), 64);
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_callbacks.push_back(c);
        }
        self->m_cv.notify_all();
    }
    static void OnFrame(devport3::_PWTFRAMEDATA *frame, void *owner)
    {
        auto *self = static_cast<RecordingSearchOwner *>(static_cast<IPwtSearchOwner *>(owner));
        RecordedPlayFrame f;
        // The kind at header offset 8 decides which descriptor is read: video has its length at 0
        // and channel at 20, audio its length at 0, channel at 4 and time at 8.
        f.kind = devport3::pwt::U32(frame->header, 8);
        if (IsVideo(f.kind)) {
            f.channel = devport3::pwt::U32(frame->video, 20);
            f.payload.assign(reinterpret_cast<const char *>(frame->payload), devport3::pwt::U32(frame->video, 0));
        } else {
            f.channel = devport3::pwt::U32(frame->audio, 4);
            f.time = devport3::pwt::U32(frame->audio, 8);
            f.payload.assign(reinterpret_cast<const char *>(frame->payload), devport3::pwt::U32(frame->audio, 0));
        }
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_frames.push_back(std::move(f));
        }
        self->m_cv.notify_all();
    }

    // Returns a copy, so a test can walk it while the session goes on appending.
    std::vector<RecordedSearchNotify> Notifies() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notifies;
    }
    std::vector<int> Codes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<int> out;
        for (const RecordedSearchNotify &n : m_notifies)
            out.push_back(n.code);
        return out;
    }
    std::vector<RecordedCallback> Callbacks() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_callbacks;
    }
    std::vector<RecordedPlayFrame> Frames() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    // Empties the three lists only; the pause flag, the playback fields and dateClears keep their
    // values.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notifies.clear();
        m_callbacks.clear();
        m_frames.clear();
    }
    // Matches stored before the call count too, so a notification that arrives early is not
    // missed. A times of 0 succeeds at once, and false means the time ran out.
    bool WaitCode(int code, int times, int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            int n = 0;
            for (const RecordedSearchNotify &r : m_notifies)
                n += r.code == code;
            return n >= times;
        });
    }
    static bool IsVideo(uint32_t kind) { return kind == devport3::pwt::kKindVideo || kind == devport3::pwt::kKindPlayVideo; }
    // Waits until at least count frames of kind (0: either video kind)
    // arrived for channel.
    bool WaitFrames(uint32_t kind, uint32_t channel, size_t count, int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            size_t n = 0;
            for (const RecordedPlayFrame &f : m_frames)
                n += (kind ? f.kind == kind : IsVideo(f.kind)) && f.channel == channel;
            return n >= count;
        });
    }

    // The getter reads this without the lock, so set it before the session starts asking.
    int recordingChoice = 0;
    // Written by the session under the owner's lock; read once it is quiet.
    bool syncPlayback = false;
    bool dstValid = false;
    int64_t dstStart = 0;
    int64_t dstEnd = 0;
    int dateClears = 0;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_pauseReported = false;
    std::vector<RecordedSearchNotify> m_notifies;
    std::vector<RecordedCallback> m_callbacks;
    std::vector<RecordedPlayFrame> m_frames;
};
