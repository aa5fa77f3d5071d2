// A PCM player: bytes written from any thread queue in a ring that the
// default output device pulls from, with silence while the ring is empty.
#pragma once

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QByteArray>
#include <QIODevice>
#include <QObject>

#include <atomic>
#include <mutex>
#include <shared_mutex>

class QAudioOutBuffer : public QIODevice
{
    Q_OBJECT
public:
    static constexpr int kSilenceSize = 30000;

    explicit QAudioOutBuffer(QObject *parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    void close() override;
    // Queues bytes from any thread; the oldest go when the ring is full.
    qint64 Append(const char *data, qint64 length);
    // Drops the pending bytes.
    void Clear();
    int PendingBytes() const;

protected:
    // Hands out pending bytes; with none pending, silence of the size asked for.
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 length) override;

private:
    QByteArray m_pending;
    QByteArray m_silence;
    mutable std::shared_mutex m_lock;
};

class CWaveAudioSink : public QObject
{
    Q_OBJECT
public:
    explicit CWaveAudioSink(QObject *parent = nullptr);
    ~CWaveAudioSink() override;

    // Asks the sink's thread to switch to this stream format.
    bool RequestOutDevice(int sampleRate, int channels, int sampleSize);
    // Queues PCM bytes of the current format; restarts a stopped output.
    bool Write(const char *data, int length);
    void StopOutput();

    void SetVolume(int percent);
    void SetMute(bool mute);
    int GetVolume() const;
    bool IsMuted() const;

    // Turns 16-bit samples of the other byte order around, in place.
    static void SwapSampleBytes(char *buffer, int length);

    QAudioFormat GetFormat() const;
    QAudioOutput *GetOutput() const { return m_output; }
    QAudioOutBuffer &GetBuffer() { return m_buffer; }

signals:
    void audioStart();
    void signalCreateOutDevice(int sampleRate, int channels, int sampleSize);

public slots:
    void slotStateChanged(QAudio::State state);
    void slotAudioStart();
    void slotCreateOutDevice(int sampleRate, int channels, int sampleSize);

private:
    void CreateOutput();
    void ApplyVolume();

    QAudioDeviceInfo m_device;
    // Replaced only on the sink's thread, under m_writeMutex.
    QAudioOutput *m_output = nullptr;
    // Follows the output's state, for writers on other threads.
    std::atomic<bool> m_active{false};
    QAudioFormat m_format;
    QAudioOutBuffer m_buffer;
    std::mutex m_writeMutex;
    mutable std::mutex m_formatMutex;
    mutable std::shared_mutex m_volumeLock;
    int m_volume = 50;
    bool m_mute = false;
};
