// PCM capture from the default input device, handed to a receiver in blocks
// of a fixed size: the capture object behind the live streams' two-way audio.
#pragma once

#include "audiocapturesource.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioInput>
#include <QByteArray>
#include <QIODevice>
#include <QObject>

class CAudioCapture : public QObject, public IAudioCaptureSource
{
    Q_OBJECT
public:
    static constexpr int kBufferSize = 4096;

    explicit CAudioCapture(QObject *parent = nullptr);
    ~CAudioCapture() override;

    // Prepares an input in this format, not yet started; false (and no
    // input) when the device does not take the format or the block size is
    // not between 1 and kBufferSize.
    bool Setup(int sampleRate, int sampleSize, int channels, int blockSize,
               _IAudioCapture *receiver, void *user) override;
    // Starts the data flow; false when the input gives no device.
    bool Start() override;
    void Stop() override;
    // Deletes the input and forgets the receiver.
    void Release() override;

    // The microphone volume and mute, shared by every capture of the
    // process; set only through a capture that has an input.
    void SetCaptureVolume(int percent);
    void SetCaptureMute(bool mute);
    static int GetCaptureVolume();
    static bool IsCaptureMuted();

    bool IsSetup() const { return m_setup != 0; }
    int GetCarry() const { return m_carry; }
    QAudioFormat GetFormat() const { return m_format; }

    // Reads at most ready bytes from source (as far as the buffer has room
    // after the carried bytes) and hands every whole block to the receiver;
    // the rest is carried to the next read. The input's own road, open to
    // any other PCM source.
    void ReadCaptured(QIODevice *source, qint64 ready);

public slots:
    void slotRecordCaptureData();

private:
    void DeleteInput();

    QAudioFormat m_format;
    QIODevice *m_device = nullptr;
    QAudioInput *m_input = nullptr;
    QAudioDeviceInfo m_inputInfo;
    QByteArray m_buffer;
    int m_blockSize = 0;
    int m_setup = 0;
    void *m_user = nullptr;
    _IAudioCapture *m_receiver = nullptr;
    int m_carry = 0;
};
