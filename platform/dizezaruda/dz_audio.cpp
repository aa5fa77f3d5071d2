#include "dz_audio.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QDebug>
#include <QIODevice>
#include <QThread>

#include <algorithm>
#include <cstring>

namespace dizezaruda {

namespace {

constexpr size_t kRingSamples = size_t(kOutRate) * kOutChannels; // one second at the most
constexpr int kChunkFrames = 1024;
constexpr int kMaxChannels = 8;

} // namespace

CDzPcmRing::CDzPcmRing() : m_buffer(kRingSamples) {}

void CDzPcmRing::Write(const int16_t *pcm, int frames, int channels, int rate)
{
    if (!pcm || frames <= 0 || channels <= 0 || channels > kMaxChannels || rate <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (channels != m_channels || rate != m_rate) {
        m_channels = channels;
        m_rate = rate;
        m_read = 0;
        m_fill = 0;
    }
    const size_t cap = m_buffer.size() / size_t(channels) * size_t(channels);
    // Half a second of delay at most: live sound must not lag the picture.
    const size_t limit = std::min(cap, size_t(rate / 2) * size_t(channels));
    size_t samples = size_t(frames) * size_t(channels);
    if (samples > limit) {
        pcm += samples - limit;
        samples = limit;
    }
    if (m_fill + samples > limit) {
        const size_t cut = m_fill + samples - limit;
        m_read = (m_read + cut) % cap;
        m_fill -= cut;
    }
    size_t pos = (m_read + m_fill) % cap;
    size_t left = samples;
    while (left > 0) {
        const size_t n = std::min(left, cap - pos);
        std::memcpy(m_buffer.data() + pos, pcm, n * sizeof(int16_t));
        pcm += n;
        left -= n;
        pos = (pos + n) % cap;
    }
    m_fill += samples;
}

int CDzPcmRing::Read(int16_t *out, int maxFrames, int *channels, int *rate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    *channels = m_channels;
    *rate = m_rate;
    if (m_channels <= 0 || maxFrames <= 0)
        return 0;
    const size_t cap = m_buffer.size() / size_t(m_channels) * size_t(m_channels);
    const size_t samples = std::min(m_fill, size_t(maxFrames) * size_t(m_channels));
    size_t left = samples;
    while (left > 0) {
        const size_t n = std::min(left, cap - m_read);
        std::memcpy(out, m_buffer.data() + m_read, n * sizeof(int16_t));
        out += n;
        left -= n;
        m_read = (m_read + n) % cap;
    }
    m_fill -= samples;
    return int(samples / size_t(m_channels));
}

void CDzPcmRing::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_read = 0;
    m_fill = 0;
}

int CDzPcmRing::Frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_channels > 0 ? int(m_fill / size_t(m_channels)) : 0;
}

CDzAudioMixer::~CDzAudioMixer()
{
    for (Track &t : m_tracks)
        swr_free(&t.swr);
}

bool CDzAudioMixer::Fill(Track &t, CDzPcmRing &ring, int frames)
{
    m_in.resize(size_t(kChunkFrames) * kMaxChannels);
    while (int(t.fifo.size() / kOutChannels) < frames) {
        int channels = 0, rate = 0;
        const int got = ring.Read(m_in.data(), kChunkFrames, &channels, &rate);
        if (got <= 0)
            break;
        if (channels != t.channels || rate != t.rate) {
            swr_free(&t.swr);
            t.fifo.clear();
            t.channels = channels;
            t.rate = rate;
            if (channels != kOutChannels || rate != kOutRate) {
                AVChannelLayout inLayout, outLayout;
                av_channel_layout_default(&inLayout, channels);
                av_channel_layout_default(&outLayout, kOutChannels);
                if (swr_alloc_set_opts2(&t.swr, &outLayout, AV_SAMPLE_FMT_S16, kOutRate,
                                        &inLayout, AV_SAMPLE_FMT_S16, rate, 0, nullptr) < 0
                    || swr_init(t.swr) < 0) {
                    swr_free(&t.swr);
                    t.channels = 0; // try again with the next block
                    return false;
                }
            }
        }
        if (!t.swr) {
            t.fifo.insert(t.fifo.end(), m_in.data(), m_in.data() + size_t(got) * kOutChannels);
            continue;
        }
        const int room = int(int64_t(got) * kOutRate / rate) + 256;
        m_conv.resize(size_t(room) * kOutChannels);
        uint8_t *outPlanes[1] = {reinterpret_cast<uint8_t *>(m_conv.data())};
        const uint8_t *inPlanes[1] = {reinterpret_cast<const uint8_t *>(m_in.data())};
        const int made = swr_convert(t.swr, outPlanes, room, inPlanes, got);
        if (made > 0)
            t.fifo.insert(t.fifo.end(), m_conv.data(), m_conv.data() + size_t(made) * kOutChannels);
    }
    return true;
}

int CDzAudioMixer::Mix(int16_t *out, int frames, CDzPcmRing *const *rings, const bool *on,
                       int count, int volume, bool muted)
{
    if (frames <= 0)
        return 0;
    const size_t samples = size_t(frames) * kOutChannels;
    m_sum.assign(samples, 0);
    const int gain = muted ? 0 : std::clamp(volume, 0, 100);
    for (int v = 0; v < count && v < int(m_tracks.size()); ++v) {
        Track &t = m_tracks[size_t(v)];
        if (!rings[v] || !on[v]) {
            t.fifo.clear();
            continue;
        }
        Fill(t, *rings[v], frames);
        const size_t n = std::min(samples, t.fifo.size());
        // A muted surface still takes the sound, so it does not pile up.
        for (size_t i = 0; i < n && gain > 0; ++i)
            m_sum[i] += int32_t(t.fifo[i]) * gain / 100;
        t.fifo.erase(t.fifo.begin(), t.fifo.begin() + long(n));
    }
    for (size_t i = 0; i < samples; ++i)
        out[i] = int16_t(std::clamp<int32_t>(m_sum[i], -32768, 32767));
    return frames;
}

namespace {

class CDzPullDevice : public QIODevice
{
public:
    CDzPullDevice(CDzAudioOutput::Pull pull, void *user) : m_pull(pull), m_user(user) {}

protected:
    qint64 readData(char *data, qint64 maxlen) override
    {
        const int frames = int(std::min<qint64>(maxlen / (2 * kOutChannels), kOutRate));
        if (frames <= 0)
            return 0;
        return qint64(m_pull(m_user, reinterpret_cast<int16_t *>(data), frames)) * 2 * kOutChannels;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    CDzAudioOutput::Pull m_pull;
    void *m_user;
};

} // namespace

CDzAudioOutput::CDzAudioOutput(Pull pull, void *user) : m_pull(pull), m_user(user) {}

CDzAudioOutput::~CDzAudioOutput()
{
    if (!m_thread)
        return;
    QMetaObject::invokeMethod(
        m_worker,
        [this] {
            if (m_output)
                m_output->stop();
            delete m_output;
            m_output = nullptr;
            delete m_device;
            m_device = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    delete m_thread;
}

void CDzAudioOutput::Start()
{
    if (m_thread)
        return;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("DizezarUdaAudio"));
    m_worker = new QObject;
    m_worker->moveToThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(m_worker, [this] { Open(); }, Qt::QueuedConnection);
}

void CDzAudioOutput::Open()
{
    QAudioFormat format;
    format.setSampleRate(kOutRate);
    format.setChannelCount(kOutChannels);
    format.setSampleSize(16);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    if (device.isNull() || !device.isFormatSupported(format)) {
        qDebug() << "[CDizezarUda::Audio] ERROR - no output device for 48000 Hz stereo";
        return;
    }
    m_device = new CDzPullDevice(m_pull, m_user);
    m_device->open(QIODevice::ReadOnly);
    m_output = new QAudioOutput(device, format);
    m_output->setBufferSize(kOutRate * 2 * kOutChannels / 10); // 100 ms
    m_output->start(m_device);
}

} // namespace dizezaruda
