/*
 * Keeps the one process-wide factory behind a mutex and makes capture objects from it.
 */
#include "audiocapturesource.h"

#include <mutex>

namespace {

std::mutex &FactoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

AudioCaptureFactory &Factory()
{
    static AudioCaptureFactory factory;
    return factory;
}

} // namespace

void SetAudioCaptureFactory(AudioCaptureFactory factory)
{
    std::lock_guard<std::mutex> lock(FactoryMutex());
    Factory() = std::move(factory);
}

std::unique_ptr<IAudioCaptureSource> CreateAudioCapture()
{
    // Copied so that it runs unlocked: a factory may then call SetAudioCaptureFactory itself.
    AudioCaptureFactory factory;
    {
        std::lock_guard<std::mutex> lock(FactoryMutex());
        factory = Factory();
    }
    return factory ? factory() : nullptr;
}
