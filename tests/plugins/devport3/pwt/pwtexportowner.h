// An export session's owner that keeps what reached it: notifications (the
// size of code 73 read during the call), frames, export stops and the
// overlap block. Its export stop behaves as the plug-in's export object:
// while an export runs it closes the session through the facade and reports
// 71. Thread-safe; tests and fuzzers read it.
#pragma once

#include <devport3/pwt/pwtexportuithread.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

struct ExportedFrame {
    uint32_t kind = 0;
    uint32_t channel = 0;
    uint32_t stamp = 0;  // audio and other media: the adjusted time stamp
    std::string payload;
};

class ExportOwner : public devport3::IPwtExportOwner {
public:
    void NotifyMessage(_PDINOTIFYMSG *msg) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_codes.push_back(msg->code);
        if (msg->code == devport3::CPwtExportCmdManager::kNotifyDataSize)
            m_sizes.push_back(*reinterpret_cast<const int64_t *>(msg->payload));
        m_cv.notify_all();
    }
    void StopExport() override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_facade && m_running) {
            m_running = false;
            devport3::CPwtExportUIThread *facade = m_facade;
            lock.unlock();
            facade->Stop();
            lock.lock();
            m_codes.push_back(71);
        }
        // Counted once the stop is done, so a waiter sees its 71 too.
        ++m_stops;
        m_cv.notify_all();
    }
    unsigned char *OverlapBlock() override { return m_block; }

    static void OnFrame(devport3::_PWTFRAMEDATA *frame, void *user)
    {
        static_cast<ExportOwner *>(static_cast<IPwtExportOwner *>(user))->Keep(*frame);
    }
    void Keep(const devport3::_PWTFRAMEDATA &frame)
    {
        ExportedFrame f;
        f.kind = devport3::pwt::U32(frame.header, 8);
        if (f.kind == devport3::pwt::kKindVideo) {
            f.channel = devport3::pwt::U32(frame.video, 20);
            f.payload.assign(reinterpret_cast<const char *>(frame.payload), devport3::pwt::U32(frame.video, 0));
        } else {
            f.channel = devport3::pwt::U32(frame.audio, 4);
            f.stamp = devport3::pwt::U32(frame.audio, 8);
            f.payload.assign(reinterpret_cast<const char *>(frame.payload), devport3::pwt::U32(frame.audio, 0));
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back(std::move(f));
        m_cv.notify_all();
    }

    // The facade whose Stop the export stop calls, and whether an export runs.
    void Attach(devport3::CPwtExportUIThread *facade)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_facade = facade;
    }
    void SetRunning(bool running)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = running;
    }

    std::vector<int> Codes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_codes;
    }
    std::vector<int64_t> Sizes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sizes;
    }
    std::vector<ExportedFrame> Frames() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    int Stops() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stops;
    }
    uint32_t BlockU32(size_t off) const { return devport3::pwt::U32(m_block, off); }
    const unsigned char *Block() const { return m_block; }
    bool WaitStops(int times, int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_stops >= times; });
    }
    bool WaitFrames(size_t count, int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_frames.size() >= count; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<int> m_codes;
    std::vector<int64_t> m_sizes;
    std::vector<ExportedFrame> m_frames;
    int m_stops = 0;
    bool m_running = false;
    devport3::CPwtExportUIThread *m_facade = nullptr;
    unsigned char m_block[IPwtExportOwner::kOverlapBlockSize] = {};
};
