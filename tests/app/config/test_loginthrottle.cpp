// The failed-login pause: free tries, then a pause that doubles up to its
// cap, no try taken before it has run out, and a success that starts the
// count again.
#include <config/loginthrottle.h>

#include <gtest/gtest.h>

namespace {
struct ManualClock {
    qint64 ms = 1000000;
    LoginThrottle::Clock clock()
    {
        return [this] { return ms; };
    }
};
} // namespace

TEST(LoginThrottle, theFailureCountGivesThePause)
{
    const struct {
        int failures;
        qint64 pauseMs;
    } cases[] = {{0, 0},     {1, 0},     {2, 0},     {3, 2000},  {4, 4000},    {5, 8000},
                 {6, 16000}, {7, 30000}, {8, 30000}, {50, 30000}, {1 << 30, 30000}};
    for (const auto &c : cases)
        EXPECT_EQ(LoginThrottle::pauseAfter(c.failures), c.pauseMs) << c.failures << " failures";
}

TEST(LoginThrottle, noTryBeforeThePauseHasRunOutAndASuccessResetsTheCount)
{
    ManualClock now;
    LoginThrottle throttle(now.clock());
    EXPECT_EQ(throttle.recordFailure(), 0);
    EXPECT_EQ(throttle.recordFailure(), 0);
    EXPECT_EQ(throttle.remainingMs(), 0);
    EXPECT_EQ(throttle.recordFailure(), 2000);
    EXPECT_EQ(throttle.remainingSeconds(), 2);
    now.ms += 1001;
    EXPECT_EQ(throttle.remainingMs(), 999);
    EXPECT_EQ(throttle.remainingSeconds(), 1);
    now.ms += 999;
    EXPECT_EQ(throttle.remainingMs(), 0);
    // The next failure in a row doubles it.
    EXPECT_EQ(throttle.recordFailure(), 4000);
    EXPECT_EQ(throttle.remainingSeconds(), 4);

    throttle.recordSuccess();
    EXPECT_EQ(throttle.failures(), 0);
    EXPECT_EQ(throttle.remainingMs(), 0);
    EXPECT_EQ(throttle.recordFailure(), 0);
}

TEST(LoginThrottle, manyFailuresInARowPauseForTheCapOnly)
{
    ManualClock now;
    LoginThrottle throttle(now.clock());
    for (int i = 0; i < 10; ++i)
        throttle.recordFailure();
    EXPECT_EQ(throttle.remainingMs(), LoginThrottle::kMaxPauseMs);
    now.ms += LoginThrottle::kMaxPauseMs;
    EXPECT_EQ(throttle.remainingMs(), 0);
}
