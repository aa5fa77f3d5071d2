/*
 * Plays PCM sound through a QAudioOutput that pulls its bytes from a queue in m_buffer. Write
 * fills the queue from any thread, while the output is created, restarted and replaced on the
 * sink's thread, reached through queued signals. m_writeMutex guards the output pointer,
 * m_formatMutex the format and m_volumeLock the volume and mute; where they nest, they are taken
 * in the order format, write, volume.
 */
#include "waveaudiosink.h"

#include "audioformat.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <media/medialog.h>

namespace {

// About six seconds of 44.1 kHz stereo: a writer that outruns the device
// loses its oldest sound instead of growing the ring without end.
constexpr int kMaxPending = 1 << 20;
// Whole frames of the widest format (16-bit stereo) are dropped at a time.
constexpr int kFrameAlign = 4;

} // namespace

// ---------------------------------------------------------------- QAudioOutBuffer

QAudioOutBuffer::QAudioOutBuffer(QObject *parent) : QIODevice(parent), m_silence(kSilenceSize, '\0') {}

qint64 QAudioOutBuffer::bytesAvailable() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_pending.size() + QIODevice::bytesAvailable();
}

void QAudioOutBuffer::close()
{
    QIODevice::close();
}

void QAudioOutBuffer::Clear()
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_pending.clear();
}

int QAudioOutBuffer::PendingBytes() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_pending.size();
}

// Takes the exclusive lock because reading also removes. With 100 bytes pending and 4096 asked
// for, it returns those 100 without padding; silence is given only when nothing is pending.
qint64 QAudioOutBuffer::readData(char *data, qint64 maxSize)
{
    if (maxSize <= 0)
        return 0;
    std::unique_lock<std::shared_mutex> lock(m_lock);
    if (m_pending.isEmpty()) {
        // Silence keeps the device running between bursts of sound.
        std::memset(data, 0, size_t(maxSize));
        return maxSize;
    }
    const int count = int(std::min<qint64>(maxSize, m_pending.size()));
    std::memcpy(data, m_pending.constData(), size_t(count));
    m_pending.remove(0, count);
    return count;
}

qint64 QAudioOutBuffer::writeData(const char *data, qint64 length)
{
    return Append(data, length);
}

qint64 QAudioOutBuffer::Append(const char *data, qint64 length)
{
    if (length <= 0)
        return 0;
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_pending.append(data, int(length));
    // The excess is rounded up to whole frames, so 5 bytes too many drop 8; cutting inside a frame
    // would shift the samples of all the sound after it. The full length is still reported as
    // written.
    const int excess = m_pending.size() - kMaxPending;
    if (excess > 0)
        m_pending.remove(0, (excess + kFrameAlign - 1) / kFrameAlign * kFrameAlign);
    return length;
}

// ---------------------------------------------------------------- CWaveAudioSink

CWaveAudioSink::CWaveAudioSink(QObject *parent)
    : QObject(parent), m_device(QAudioDeviceInfo::defaultOutputDevice()),
      m_format(MakePcmFormat(8000, 1, 16))
{
    // Both run on the sink's thread: writers on other threads must not touch
    // the output, whose timers belong to this thread.
    connect(this, &CWaveAudioSink::audioStart, this, &CWaveAudioSink::slotAudioStart, Qt::QueuedConnection);
    connect(this, &CWaveAudioSink::signalCreateOutDevice, this, &CWaveAudioSink::slotCreateOutDevice,
            Qt::QueuedConnection);
    if (!m_device.isNull() && m_device.isFormatSupported(m_format))
        CreateOutput();
}

CWaveAudioSink::~CWaveAudioSink()
{
    StopOutput();
}

void CWaveAudioSink::CreateOutput()
{
    auto *output = new QAudioOutput(m_device, m_format, this);
    connect(output, &QAudioOutput::stateChanged, this, &CWaveAudioSink::slotStateChanged);
    // Unbuffered keeps QIODevice from holding bytes of its own, which Clear would not reach.
    if (!m_buffer.isOpen())
        m_buffer.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        m_output = output;
    }
    // Called after the block above has ended, because ApplyVolume locks m_writeMutex itself and
    // the mutex is not recursive.
    ApplyVolume();
    output->start(&m_buffer);
    m_active.store(output->state() == QAudio::ActiveState);
}

// Only queues the request: true does not mean that the device exists or supports the format.
bool CWaveAudioSink::RequestOutDevice(int sampleRate, int channels, int sampleSize)
{
    emit signalCreateOutDevice(sampleRate, channels, sampleSize);
    return true;
}

void CWaveAudioSink::slotCreateOutDevice(int sampleRate, int channels, int sampleSize)
{
    const QAudioFormat wanted = MakePcmFormat(sampleRate, channels, sampleSize);
    std::lock_guard<std::mutex> lock(m_formatMutex);
    // Without an output the same format is tried again rather than skipped.
    if (m_output && m_format == wanted)
        return;
    qCDebug(lcMedia) << "-----audio init----" << sampleRate << channels << sampleSize;
    m_format = wanted;
    // The old output would play the new stream in the old format.
    StopOutput();
    if (!m_device.isNull() && m_device.isFormatSupported(wanted))
        CreateOutput();
}

QAudioFormat CWaveAudioSink::GetFormat() const
{
    std::lock_guard<std::mutex> lock(m_formatMutex);
    return m_format;
}

// Sound that arrives while there is no output is dropped, yet the result is still true.
bool CWaveAudioSink::Write(const char *data, int length)
{
    std::lock_guard<std::mutex> lock(m_writeMutex);
    if (!m_output)
        return true;
    // Past QIODevice::write, whose bookkeeping belongs to the device's thread.
    m_buffer.Append(data, length);
    // Emitted with m_writeMutex held, which works only because the connection is queued: a direct
    // call would lock the same mutex again in slotAudioStart.
    if (!m_active.load())
        emit audioStart();
    return true;
}

void CWaveAudioSink::slotAudioStart()
{
    QAudioOutput *output;
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        output = m_output;
    }
    // Several writes may each have queued a start before the first one ran; the later ones find
    // the output active and stop here.
    if (!output || output->state() == QAudio::ActiveState)
        return;
    output->reset();
    // Drops what piled up before the restart, so playing resumes with the sound written from here
    // on.
    m_buffer.Clear();
    output->start(&m_buffer);
    m_active.store(output->state() == QAudio::ActiveState);
}

void CWaveAudioSink::slotStateChanged(QAudio::State state)
{
    m_active.store(state == QAudio::ActiveState);
    qCDebug(lcMedia) << "audio state" << state;
}

void CWaveAudioSink::StopOutput()
{
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        if (m_output) {
            // Disconnected first, so that stopping does not call back into slotStateChanged.
            m_output->disconnect(this);
            m_output->stop();
            delete m_output;
            m_output = nullptr;
        }
        m_active.store(false);
        m_buffer.close();
    }
    // Leftover bytes are in the old format. No Write can add more in between, as it finds m_output
    // null.
    m_buffer.Clear();
}

// The setters must let go of m_volumeLock before calling this, as it takes that lock again. A
// volume of 75 becomes 0.75 for the output.
void CWaveAudioSink::ApplyVolume()
{
    std::lock_guard<std::mutex> outputLock(m_writeMutex);
    std::shared_lock<std::shared_mutex> lock(m_volumeLock);
    if (m_output)
        m_output->setVolume(m_mute ? 0.0 : m_volume / 100.0);
}

void CWaveAudioSink::SetVolume(int percent)
{
    {
        std::unique_lock<std::shared_mutex> lock(m_volumeLock);
        m_volume = percent;
    }
    // A muted sink stays silent; the new volume applies once it is unmuted.
    ApplyVolume();
}

void CWaveAudioSink::SetMute(bool mute)
{
    {
        std::unique_lock<std::shared_mutex> lock(m_volumeLock);
        m_mute = mute;
    }
    ApplyVolume();
}

int CWaveAudioSink::GetVolume() const
{
    std::shared_lock<std::shared_mutex> lock(m_volumeLock);
    return m_volume;
}

bool CWaveAudioSink::IsMuted() const
{
    std::shared_lock<std::shared_mutex> lock(m_volumeLock);
    return m_mute;
}

// Changes the byte order of 16-bit samples in place. An odd last byte stays as it is: a length of
// 5 swaps bytes 0 and 1, then 2 and 3.
void CWaveAudioSink::SwapSampleBytes(char *buffer, int length)
{
    for (int i = 0; i + 1 < length; i += 2)
        std::swap(buffer[i], buffer[i + 1]);
}
