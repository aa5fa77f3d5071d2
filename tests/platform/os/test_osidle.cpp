// Idle time on a replaced clock: input restarts it and the 32-bit wrap of
// the tick does not turn a short idle time into a long one.
#include <os/osidle.h>

#include <gtest/gtest.h>

namespace {
struct FakeClock {
    FakeClock() { os::setTickSource([this] { return now; }); }
    ~FakeClock() { os::setTickSource({}); }
    std::uint32_t now = 0;
};
} // namespace

TEST(OsIdle, InputRestartsTheIdleTimeAcrossTheTickWrap)
{
    FakeClock clock;
    const std::uint32_t starts[] = {1000u, 0xFFFFFFFFu - 2000u};
    for (std::uint32_t start : starts) {
        clock.now = start;
        os::noteUserInput();
        EXPECT_EQ(os::lastInputTick(), start);
        EXPECT_EQ(os::idleMilliseconds(), 0u);
        clock.now = start + 600000u;  // wraps for the second start
        EXPECT_EQ(os::idleMilliseconds(), 600000u) << start;
        os::noteUserInput();
        clock.now += 5u;
        EXPECT_EQ(os::idleMilliseconds(), 5u) << start;
    }
}

TEST(OsIdle, TheSteadyClockComesBackWhenTheFakeGoes)
{
    {
        FakeClock clock;
        clock.now = 0xF0000000u;
        EXPECT_EQ(os::tickCount(), 0xF0000000u);
    }
    const std::uint32_t a = os::tickCount();
    const std::uint32_t b = os::tickCount();
    EXPECT_LT(a, 0xF0000000u);
    EXPECT_LE(a, b);
}
