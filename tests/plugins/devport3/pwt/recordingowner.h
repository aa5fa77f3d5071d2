// A live session's owner that keeps what reached it: notifications, frames
// (payload bytes per kind and channel, copied during the call), and the
// clears of its channel tables. Thread-safe; tests and fuzzers read it.
#pragma once

#include <devport3/pwt/pwtlivecmdmanager.h>

#include <QMutex>

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct RecordedNotify {
    int code = 0;
    uint8_t flags[18] = {};
};

// pictureType and codec are set for video only and stay 0 for other kinds.
struct RecordedFrame {
    uint32_t kind = 0;
    uint32_t channel = 0;
    uint32_t pictureType = 0;
    uint8_t codec = 0;
    std::string payload;
};

class RecordingOwner : public devport3::IPwtLiveOwner {
public:
    void NotifyMessage(_PDINOTIFYMSG *msg) override
    {
        RecordedNotify n;
        n.code = msg->code;
        // The flags are copied because the message belongs to the caller and is not kept past the
        // call.
        std::memcpy(n.flags, msg->flags, sizeof n.flags);
        {
            // The lock ends before the waiters are woken, so they do not wake just to block on it.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_notifies.push_back(n);
        }
        m_cv.notify_all();
    }
    void ClearChannelStatusTables() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_clears;
    }
    // A mutex separate from m_mutex and not locked by the recorder itself, so a session that holds
    // it can still call the methods here without a deadlock.
    QMutex &StatusMutex() override { return m_status; }

    // The frame callback the session is given with this owner.
    static void OnFrame(devport3::_PWTFRAMEDATA *frame, void *owner)
    {
        // The void pointer is taken back to the interface it was passed as before the cast down to
        // this class.
        static_cast<RecordingOwner *>(static_cast<IPwtLiveOwner *>(owner))->Keep(*frame);
    }
    void Keep(const devport3::_PWTFRAMEDATA &frame)
    {
        RecordedFrame f;
        f.kind = devport3::pwt::U32(frame.header, 8);
        // The kind decides which header is valid. Video has its length at 0, picture type at 4,
        // channel at 20 and codec in byte 63; other kinds have length at 0 and channel at 4.
        if (f.kind == devport3::pwt::kKindVideo) {
            f.pictureType = devport3::pwt::U32(frame.video, 4);
            f.channel = devport3::pwt::U32(frame.video, 20);
            f.codec = frame.video[63];
            f.payload.assign(reinterpret_cast<const char *>(frame.payload), devport3::pwt::U32(frame.video, 0));
        } else {
            f.channel = devport3::pwt::U32(frame.audio, 4);
            const uint32_t length = devport3::pwt::U32(frame.audio, 0);
            // what the owner hands on: the payload without its 4-byte prefix
            f.payload.assign(reinterpret_cast<const char *>(frame.payload) + 4, length - 4);
        }
        {
            // Payloads are copied before the lock is taken, so a large frame does not hold up the
            // readers.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_frames.push_back(std::move(f));
        }
        m_cv.notify_all();
    }

    std::vector<RecordedNotify> Notifies() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notifies;
    }
    int CountCode(int code) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const RecordedNotify &r : m_notifies)
            n += r.code == code;
        return n;
    }
    std::vector<RecordedFrame> Frames() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    size_t FrameCount() const
    {
        // Gives the number without copying every payload, as Frames() would.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames.size();
    }
    int Clears() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_clears;
    }
    // Waits for a notification count or a frame count, up to ms.
    bool WaitCode(int code, int times, int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            // Counted here rather than through CountCode, which would lock m_mutex a second time
            // in the same thread. Earlier notifications count too, so the wait can end at once.
            int n = 0;
            for (const RecordedNotify &r : m_notifies)
                n += r.code == code;
            return n >= times;
        });
    }
    bool WaitFrames(size_t count, int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_frames.size() >= count; });
    }

private:
    // Mutable so that the const readers can lock it. It guards the two lists and m_clears.
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<RecordedNotify> m_notifies;
    std::vector<RecordedFrame> m_frames;
    int m_clears = 0;
    QMutex m_status;
};
