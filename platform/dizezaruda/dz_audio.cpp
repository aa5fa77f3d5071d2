/*
 * Moves decoded sound to the output device in three steps that share little state. Writers put
 * 16-bit samples into a ring under its mutex, and the ring drops its oldest sound when it is full.
 * Mix calls Fill to draw each ring into that track's fifo at the output format, then sums the
 * fifos into one clamped buffer. The output side knows only a function pointer, which the device's
 * thread calls whenever it needs more. A ring's Clear also reaches sound already in a fifo,
 * through a counter that Read hands over with the samples.
 */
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

// That is 96000 samples; more channels make it shorter: 8 channels at 48000 Hz fill it in a
// quarter of a second.
constexpr size_t kRingSamples = size_t(kOutRate) * kOutChannels; // one second at the most
constexpr int kChunkFrames = 1024;
// Write refuses more channels than this, so a buffer of kChunkFrames times this holds whatever
// Read returns.
constexpr int kMaxChannels = 8;

} // namespace

CDzPcmRing::CDzPcmRing() : m_buffer(kRingSamples) {}

void CDzPcmRing::Write(const int16_t *pcm, int frames, int channels, int rate)
{
    if (!pcm || frames <= 0 || channels <= 0 || channels > kMaxChannels || rate <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Old samples cannot be read in the new format. m_clears stays as it is: Fill sees the change
    // by the channels and rate it gets.
    if (channels != m_channels || rate != m_rate) {
        m_channels = channels;
        m_rate = rate;
        m_read = 0;
        m_fill = 0;
    }
    // Rounded down to whole frames so that a wrap never splits one: 7 channels give 95998, not
    // 96000. Read must compute the same value.
    const size_t cap = m_buffer.size() / size_t(channels) * size_t(channels);
    // Half a second of delay at most: live sound must not lag the picture.
    const size_t limit = std::min(cap, size_t(rate / 2) * size_t(channels));
    size_t samples = size_t(frames) * size_t(channels);
    if (samples > limit) {
        pcm += samples - limit;
        samples = limit;
    }
    // Mono at 8000 Hz has a limit of 4000: with 3900 held and 320 coming, the oldest 220 go. The
    // cut never exceeds m_fill, because samples is within the limit already.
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

// Format, clear count and samples are taken under one lock, so they belong together. The caller
// learns the channel count only afterwards, so out needs room for maxFrames frames of the widest
// format.
int CDzPcmRing::Read(int16_t *out, int maxFrames, int *channels, int *rate, quint64 *clears)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    *channels = m_channels;
    *rate = m_rate;
    *clears = m_clears;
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
    // Lets Fill notice the call even if new sound arrives before its next read.
    ++m_clears;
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

// Tops up the fifo until it holds the wanted frames or the ring runs dry; both return true. Only a
// resampler that cannot be set up gives false.
bool CDzAudioMixer::Fill(Track &t, CDzPcmRing &ring, int frames)
{
    m_in.resize(size_t(kChunkFrames) * kMaxChannels);
    for (;;) {
        const int missing = frames - int(t.fifo.size() / kOutChannels);
        if (missing <= 0)
            return true;
        // Only what this pull needs: sound left in the ring can still be cleared.
        const int rate = t.rate > 0 ? t.rate : kOutRate;
        // Rounded up, so that a short read does not leave a gap: 100 missing frames at 8000 Hz ask
        // for 17, not 16. Longer needs take several passes.
        const int want = std::clamp(int((int64_t(missing) * rate + kOutRate - 1) / kOutRate), 1, kChunkFrames);
        int channels = 0, inRate = 0;
        quint64 clears = 0;
        const int got = ring.Read(m_in.data(), want, &channels, &inRate, &clears);
        if (clears != t.clears) {
            t.clears = clears;
            t.fifo.clear();
            t.channels = 0; // the resampler's held samples go too
        }
        if (got <= 0)
            return true;
        if (channels != t.channels || inRate != t.rate) {
            swr_free(&t.swr);
            t.fifo.clear();
            t.channels = channels;
            t.rate = inRate;
            // Mono plays at full level on both sides: it is resampled as mono
            // and doubled here, not mixed down by the resampler.
            const int outChannels = channels == 1 ? 1 : kOutChannels;
            if (channels != outChannels || inRate != kOutRate) {
                AVChannelLayout inLayout, outLayout;
                av_channel_layout_default(&inLayout, channels);
                av_channel_layout_default(&outLayout, outChannels);
                if (swr_alloc_set_opts2(&t.swr, &outLayout, AV_SAMPLE_FMT_S16, kOutRate,
                                        &inLayout, AV_SAMPLE_FMT_S16, inRate, 0, nullptr) < 0
                    || swr_init(t.swr) < 0) {
                    // Zero channels make the next read that brings sound try the setup again.
                    swr_free(&t.swr);
                    t.channels = 0;
                    return false;
                }
            }
        }
        const int16_t *pcm = m_in.data();
        int made = got;
        if (t.swr) {
            // 160 frames at 8000 Hz give 960 at 48000 Hz, so room is 1216; the spare part takes
            // samples held from earlier calls.
            const int room = int(int64_t(got) * kOutRate / inRate) + 256;
            m_conv.resize(size_t(room) * kOutChannels);
            uint8_t *outPlanes[1] = {reinterpret_cast<uint8_t *>(m_conv.data())};
            const uint8_t *inPlanes[1] = {reinterpret_cast<const uint8_t *>(m_in.data())};
            made = swr_convert(t.swr, outPlanes, room, inPlanes, got);
            pcm = m_conv.data();
            if (made <= 0)
                continue;
        }
        if (channels == 1) {
            for (int i = 0; i < made; ++i)
                t.fifo.insert(t.fifo.end(), {pcm[i], pcm[i]});
        } else {
            t.fifo.insert(t.fifo.end(), pcm, pcm + size_t(made) * kOutChannels);
        }
    }
}

// Writes the full number of frames whatever the rings hold, with silence where sound is short.
// Track v keeps the state of ring v, so the index must stay with its view.
int CDzAudioMixer::Mix(int16_t *out, int frames, CDzPcmRing *const *rings, const bool *on,
                       int count, int volume, bool muted)
{
    if (frames <= 0)
        return 0;
    const size_t samples = size_t(frames) * kOutChannels;
    // 32 bits are enough: 64 tracks at full level reach about 2.1 million, and a sample times 100
    // about 3.3 million.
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
        // Frames beyond this pull stay for the next one.
        t.fifo.erase(t.fifo.begin(), t.fifo.begin() + long(n));
    }
    // Loud views together can pass 16 bits: 30000 + 10000 becomes 32767 instead of wrapping to a
    // negative value.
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
        // A frame is 4 bytes, so 4096 bytes ask for 1024 frames; a partial frame at the end is not
        // filled.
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

// Must describe exactly what Mix writes, since the pulled bytes go to the device unconverted.
QAudioFormat OutputFormat()
{
    QAudioFormat format;
    format.setSampleRate(kOutRate);
    format.setChannelCount(kOutChannels);
    format.setSampleSize(16);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    return format;
}

// The device is opened, pulled from and closed on the thread alone.
class CDzAudioThread : public QThread
{
public:
    CDzAudioThread(const QAudioDeviceInfo &device, CDzAudioOutput::Pull pull, void *user)
        : m_device(device), m_pull(pull), m_user(user)
    {
        setObjectName(QStringLiteral("DizezarUdaAudio"));
    }

protected:
    void run() override
    {
        CDzPullDevice pullDevice(m_pull, m_user);
        pullDevice.open(QIODevice::ReadOnly);
        QAudioOutput output(m_device, OutputFormat());
        output.setBufferSize(kOutRate * 2 * kOutChannels / 10); // 100 ms
        output.start(&pullDevice);
        // Blocks until quit. Stopping the output before the locals are destroyed ends the pulls
        // while pullDevice still exists.
        exec();
        output.stop();
    }

private:
    const QAudioDeviceInfo m_device;
    CDzAudioOutput::Pull m_pull;
    void *m_user;
};

} // namespace

CDzAudioOutput::CDzAudioOutput(Pull pull, void *user) : m_pull(pull), m_user(user) {}

// Waits for the thread, so pull is not called once this returns; user has to live at least that
// long.
CDzAudioOutput::~CDzAudioOutput()
{
    if (!m_thread)
        return;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void CDzAudioOutput::Start()
{
    if (m_thread || m_tried)
        return;
    // Set before the search, so a failure is not repeated on later calls.
    m_tried = true;
    // Asked here, on the thread that made the surface: the audio plug-in is
    // loaded once, by the thread that also unloads it at exit.
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
    if (device.isNull() || !device.isFormatSupported(OutputFormat())) {
        qDebug() << "[CDizezarUda::Audio] ERROR - no output device for 48000 Hz stereo";
        return;
    }
    m_thread = new CDzAudioThread(device, m_pull, m_user);
    m_thread->start();
}

} // namespace dizezaruda
