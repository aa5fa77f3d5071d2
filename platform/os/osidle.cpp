/*
 * Measures user idle time as the distance between the current millisecond tick and the tick stored
 * by noteUserInput. Until input is noted, the stored tick is 0, so the idle time equals the tick
 * itself.
 */
#include "osidle.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace os {

namespace {
std::mutex s_sourceMutex;
std::function<std::uint32_t()> s_source;
std::atomic<std::uint32_t> s_lastInput{0};

std::uint32_t steadyTick()
{
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return std::uint32_t(duration_cast<milliseconds>(steady_clock::now() - start).count());
}
} // namespace

std::uint32_t tickCount()
{
    // The source is copied under the lock but called outside it, so it may call setTickSource
    // without a deadlock.
    std::function<std::uint32_t()> source;
    {
        std::lock_guard<std::mutex> lock(s_sourceMutex);
        source = s_source;
    }
    return source ? source() : steadyTick();
}

void setTickSource(std::function<std::uint32_t()> source)
{
    std::lock_guard<std::mutex> lock(s_sourceMutex);
    s_source = std::move(source);
}

void noteUserInput()
{
    s_lastInput.store(tickCount(), std::memory_order_relaxed);
}

std::uint32_t lastInputTick()
{
    return s_lastInput.load(std::memory_order_relaxed);
}

std::uint32_t idleMilliseconds()
{
    // With the last input at 4294967290 and the tick wrapped to 4, the result is 10.
    return tickCount() - lastInputTick();
}

} // namespace os
