// The host's side of a plug-in object as the export and setup tests see it:
// notify and stream handlers that keep copies of what reached them (the
// records live for the call only). Thread-safe; waits are timed out.
#pragma once

#include <pdi/pdirecords.h>

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

// Plays the host for a plug-in object by receiving its callbacks and keeping copies that a test
// can read later. The static handlers find their recorder through the user pointer, which must be
// a RecordingHost that outlives the callbacks. Each handler copies what the record points at
// before it takes the mutex, then appends the copy and wakes the waiters. The getters return
// copies of the lists, so a test can loop over them while callbacks continue.
struct HostNotify {
    int code = 0;
    intptr_t payload = 0;
    int value = 0;
    int channel = -99;         // codes 3 and 4: the stream parameter
    int streamDataType = -99;
    int64_t size = 0;          // code 73: what the payload points at
};

// video is filled for media type 1 and audio for media type 2, and only if the record had a
// header, so check data.mediaType before reading either.
struct HostFrame {
    _PDISTREAMDATA data;       // the pointers are not valid after the call
    _PDIDATAVIDEO video;
    _PDIDATAAUDIO audio;
    QByteArray bytes;
};

class RecordingHost {
public:
    static void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
    {
        auto *self = static_cast<RecordingHost *>(user);
        HostNotify n;
        n.code = msg->code;
        n.payload = msg->payload;
        n.value = msg->value;
        // The payload is a plain integer whose meaning depends on the code, so it is read as a
        // pointer only under the codes known to carry one.
        if ((n.code == 3 || n.code == 4) && msg->payload) {
            const auto *p = reinterpret_cast<const _PDIMSGSTREAMPARAM *>(msg->payload);
            n.channel = p->channel;
            n.streamDataType = p->streamDataType;
        }
        if (n.code == 73 && msg->payload)
            n.size = *reinterpret_cast<const int64_t *>(msg->payload);
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_notifies.push_back(n);
        }
        self->m_cv.notify_all();
    }

    static void OnStream(PDIHANDLE, _PDISTREAMDATA *data, void *user)
    {
        auto *self = static_cast<RecordingHost *>(user);
        HostFrame f;
        f.data = *data;
        if (data->mediaType == 1 && data->mediaHeader)
            f.video = *static_cast<const _PDIDATAVIDEO *>(data->mediaHeader);
        if (data->mediaType == 2 && data->mediaHeader)
            f.audio = *static_cast<const _PDIDATAAUDIO *>(data->mediaHeader);
        if (data->data && data->dataLength > 0)
            f.bytes = QByteArray(reinterpret_cast<const char *>(data->data), data->dataLength);
        // The struct copy took the pointers along; they are cleared so that no test follows them
        // after the call. The contents live on in bytes, video and audio.
        f.data.data = nullptr;
        f.data.mediaHeader = nullptr;
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_frames.push_back(f);
            // The frame is stored first, so it counts even when the handler throws. Unwinding
            // releases the lock but skips the wake-up, which WaitCode does not miss because it
            // looks at notifications only.
            if (self->m_throwOnFrame)
                throw std::runtime_error("handler");
        }
        self->m_cv.notify_all();
    }

    std::vector<HostNotify> Notifies() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notifies;
    }
    std::vector<int> Codes() const
    {
        std::vector<int> codes;
        // Notifies takes the mutex itself, so it must not be held here.
        for (const HostNotify &n : Notifies())
            codes.push_back(n.code);
        return codes;
    }
    std::vector<HostFrame> Frames() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notifies.clear();
        m_frames.clear();
    }
    void ThrowOnFrame(bool on)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_throwOnFrame = on;
    }
    bool WaitCode(int code, int times, int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition is tested before the first sleep, so earlier notifications count too:
        // without a Clear, waiting for a second one of the same code needs times to be 2.
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            int n = 0;
            for (const HostNotify &x : m_notifies)
                n += x.code == code;
            return n >= times;
        });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<HostNotify> m_notifies;
    std::vector<HostFrame> m_frames;
    bool m_throwOnFrame = false;
};
