// Two-way audio as the live streams see it: a capture object hands PCM from
// the default input device, cut into fixed blocks, to an _IAudioCapture.
// The capture objects are CAudioCapture; the live streams only drive them
// through IAudioCaptureSource and get them from the factory the program
// installs, so a test can hand the streams a capture of its own.
#pragma once

#include <functional>
#include <memory>

class _IAudioCapture
{
public:
    // One block of blockSize bytes; user is the value given to Setup.
    virtual void OnAudioCaptured(const unsigned char *block, int blockSize, void *user) = 0;

protected:
    ~_IAudioCapture() = default;
};

class IAudioCaptureSource
{
public:
    virtual ~IAudioCaptureSource() = default;
    // Prepares the input for 16-bit or 8-bit PCM at rate with channels, to
    // be delivered to receiver in blocks of blockSize bytes; false when the
    // default input device does not take that format. Starts nothing.
    virtual bool Setup(int rate, int sampleSize, int channels, int blockSize,
                       _IAudioCapture *receiver, void *user) = 0;
    // Starts the flow of blocks; false when the input gives no device.
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    // Drops the input and forgets the receiver.
    virtual void Release() = 0;
};

using AudioCaptureFactory = std::function<std::unique_ptr<IAudioCaptureSource>()>;

// Installed once at start-up (and by tests); an empty factory leaves every
// live stream without a microphone.
void SetAudioCaptureFactory(AudioCaptureFactory factory);
// A new capture object, or null when no factory is installed.
std::unique_ptr<IAudioCaptureSource> CreateAudioCapture();
