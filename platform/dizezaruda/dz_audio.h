// Sound of the views: a ring of decoded PCM per view (filled by the render
// threads), the mixer that resamples every view whose audio is on to the
// output format and adds them at the surface's volume, and the output
// device that pulls from the mixer on a thread of its own.
#pragma once

#include <QtGlobal>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QThread;
struct SwrContext;

namespace dizezaruda {

constexpr int kOutRate = 48000;
constexpr int kOutChannels = 2;

// Signed 16-bit interleaved PCM of one format, at most half a second of it:
// live sound that falls behind is cut from the front.
class CDzPcmRing
{
public:
    CDzPcmRing();
    // Any thread; a new format empties the ring.
    void Write(const int16_t *pcm, int frames, int channels, int rate);
    // Up to maxFrames frames of the current format; returns frames read.
    // clears counts the ring's Clear calls, so that a reader drops what it
    // had taken before one.
    int Read(int16_t *out, int maxFrames, int *channels, int *rate, quint64 *clears);
    void Clear();
    int Frames() const;

private:
    mutable std::mutex m_mutex;
    std::vector<int16_t> m_buffer; // allocated once
    int m_channels = 0;
    int m_rate = 0;
    size_t m_read = 0;  // in samples, modulo the capacity
    size_t m_fill = 0;  // samples
    quint64 m_clears = 0;
};

// Mixes up to 64 rings into the output format. One caller at a time.
class CDzAudioMixer
{
public:
    ~CDzAudioMixer();
    // rings[v] null or the view's ring; on[v] the view's audio switch.
    int Mix(int16_t *out, int frames, CDzPcmRing *const *rings, const bool *on, int count,
            int volume, bool muted);

private:
    struct Track {
        SwrContext *swr = nullptr;
        int channels = 0;
        int rate = 0;
        quint64 clears = 0;
        std::vector<int16_t> fifo; // converted, output format
    };
    bool Fill(Track &t, CDzPcmRing &ring, int frames);

    std::array<Track, 64> m_tracks;
    std::vector<int16_t> m_in;
    std::vector<int16_t> m_conv;
    std::vector<int32_t> m_sum;
};

// The output device: a thread of its own that opens a QAudioOutput, pulls
// through pull(user, out, frames) until stopped, and closes it again.
class CDzAudioOutput
{
public:
    using Pull = int (*)(void *user, int16_t *out, int frames);
    CDzAudioOutput(Pull pull, void *user);
    ~CDzAudioOutput();
    CDzAudioOutput(const CDzAudioOutput &) = delete;
    CDzAudioOutput &operator=(const CDzAudioOutput &) = delete;
    // Opens the default device on a thread of its own; tried once.
    void Start();
    bool IsStarted() const { return m_thread != nullptr; }

private:
    Pull m_pull;
    void *m_user;
    bool m_tried = false;
    QThread *m_thread = nullptr;
};

} // namespace dizezaruda
