// Idle time of the user: the last key or mouse input the application saw,
// against a steady millisecond tick that wraps at 32 bits. Differences of
// two ticks are taken in unsigned 32-bit arithmetic, so the wrap is harmless.
#pragma once

#include <cstdint>
#include <functional>

namespace os {

// Milliseconds since the first call on a steady clock (wraps at 32 bits).
std::uint32_t tickCount();
// Replaces the clock behind tickCount (tests); an empty function restores it.
void setTickSource(std::function<std::uint32_t()> source);

// Records tickCount() as the time of the last user input.
void noteUserInput();
std::uint32_t lastInputTick();
// tickCount() minus lastInputTick(), wrap-safe.
std::uint32_t idleMilliseconds();

} // namespace os
