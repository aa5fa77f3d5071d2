#include <media/mmtimer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// A monotonic time that moves only when the test says so.
struct FakeTime {
    std::atomic<long long> ns{1'000'000'000};
    CMMTimer::TimeSource source()
    {
        return [this] { return nanoseconds(ns.load()); };
    }
    void advance(nanoseconds by) { ns += by.count(); }
};

// Counts ticks and lets the test wait for them.
class TickCounter : public CMMTimerListener {
public:
    void OnCatchUp(CMMTimer *, int) override {}
    void OnTimer(CMMTimer *) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_ticks;
        }
        m_cond.notify_all();
    }
    int ticks()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ticks;
    }
    bool waitFor(int count, milliseconds timeout = 5000ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, timeout, [&] { return m_ticks >= count; });
    }
    // Returns once a tick has begun after this call, so it saw everything
    // the test changed before.
    bool waitForFreshTick() { return waitFor(ticks() + 2); }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_ticks = 0;
};

const QDateTime kStart(QDate(2024, 3, 1), QTime(12, 0, 0), Qt::UTC);

qint64 advancedMs(const CMMTimer &timer) { return kStart.msecsTo(timer.GetClock()); }

} // namespace

struct ClockCase {
    int speed;
    milliseconds run1;   // running
    milliseconds pause;  // stopped in between
    milliseconds run2;   // running again
    qint64 expectedMs;
};

void PrintTo(const ClockCase &c, std::ostream *os)
{
    *os << "speed " << c.speed << ", pause " << c.pause.count() << " ms";
}

class ClockArithmetic : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockArithmetic, AdvancesByRunningTimeTimesSpeedOnly)
{
    const ClockCase c = GetParam();
    FakeTime time;
    TickCounter ticks;
    CMMTimer timer(1, time.source());
    timer.AddListener(&ticks);
    timer.SetClock(kStart);
    timer.SetSpeed(c.speed);

    // Time that passes before the first Start never counts.
    time.advance(3s);
    timer.Start();
    time.advance(c.run1);
    ASSERT_TRUE(ticks.waitForFreshTick());
    timer.Stop();
    time.advance(c.pause);
    // A stopped clock keeps its time.
    EXPECT_EQ(advancedMs(timer), c.run1.count() * c.speed);
    timer.Start();
    time.advance(c.run2);
    ASSERT_TRUE(ticks.waitForFreshTick());
    EXPECT_EQ(advancedMs(timer), c.expectedMs);
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, ClockArithmetic,
    ::testing::Values(ClockCase{1, 100ms, 0ms, 50ms, 150}, ClockCase{2, 100ms, 0ms, 50ms, 300},
                      ClockCase{4, 100ms, 0ms, 50ms, 600},
                      // The pause is not added at the next Start (it once was, times the speed).
                      ClockCase{1, 100ms, 5000ms, 100ms, 200}, ClockCase{2, 100ms, 5000ms, 100ms, 400}),
    [](const ::testing::TestParamInfo<ClockCase> &info) {
        return "speed" + std::to_string(info.param.speed) + "_pause" + std::to_string(info.param.pause.count());
    });

class ClockDrift : public ::testing::TestWithParam<int> {};

TEST_P(ClockDrift, SixtySecondsInUnevenTicksLoseNothing)
{
    const int speed = GetParam();
    FakeTime time;
    TickCounter ticks;
    CMMTimer timer(1, time.source());
    timer.AddListener(&ticks);
    timer.SetClock(kStart);
    timer.SetSpeed(speed);
    timer.Start();
    // 600 ticks of 100.0123 ms: dropping the fraction at each tick would
    // lose more than 7 ms of the minute.
    const nanoseconds step = 100ms + 12300ns;
    for (int i = 0; i < 600; ++i) {
        time.advance(step);
        ASSERT_TRUE(ticks.waitForFreshTick()) << "tick " << i;
    }
    const qint64 expected = duration_cast<milliseconds>(step * 600).count() * speed;
    EXPECT_EQ(advancedMs(timer), expected);
}

INSTANTIATE_TEST_SUITE_P(Speeds, ClockDrift, ::testing::Values(1, 2));

TEST(CMMTimer, NullClockStaysNullUntilSet)
{
    FakeTime time;
    TickCounter ticks;
    CMMTimer timer(1, time.source());
    timer.AddListener(&ticks);
    timer.Start();
    time.advance(500ms);
    ASSERT_TRUE(ticks.waitForFreshTick());
    EXPECT_TRUE(timer.GetClock().isNull());
    timer.SetClock(kStart);
    time.advance(10ms);
    ASSERT_TRUE(ticks.waitForFreshTick());
    EXPECT_EQ(advancedMs(timer), 10);
}

TEST(CMMTimer, ListenerAddedTwiceIsCalledTwiceAndRemovedAtOnce)
{
    TickCounter twice, once;
    CMMTimer timer(1000);
    timer.AddListener(&twice);
    timer.AddListener(&once);
    timer.AddListener(&twice);
    timer.NotifyListeners();
    EXPECT_EQ(twice.ticks(), 2);
    EXPECT_EQ(once.ticks(), 1);
    timer.RemoveListener(&twice);
    timer.NotifyListeners();
    EXPECT_EQ(twice.ticks(), 2);
    EXPECT_EQ(once.ticks(), 2);
}

// The real steady clock: each tick's clock against the real time at that tick.
class RealTimeProbe : public CMMTimerListener {
public:
    explicit RealTimeProbe(steady_clock::time_point start) : m_start(start) {}
    void OnCatchUp(CMMTimer *, int) override {}
    void OnTimer(CMMTimer *timer) override
    {
        const qint64 real = duration_cast<milliseconds>(steady_clock::now() - m_start).count();
        const qint64 clock = kStart.msecsTo(timer->GetClock());
        std::lock_guard<std::mutex> lock(m_mutex);
        m_samples.push_back({real, clock});
        m_cond.notify_all();
    }
    bool waitForRealMs(qint64 ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, 10s, [&] { return !m_samples.empty() && m_samples.back().first >= ms; });
    }
    std::pair<qint64, qint64> last()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_samples.back();
    }

private:
    steady_clock::time_point m_start;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::pair<qint64, qint64>> m_samples;
};

TEST(CMMTimer, RealTimerTicksAndKeepsPaceAtDoubleSpeed)
{
    CMMTimer timer(10);
    timer.SetClock(kStart);
    timer.SetSpeed(2);
    RealTimeProbe probe(steady_clock::now());
    timer.AddListener(&probe);
    timer.Start();
    ASSERT_TRUE(probe.waitForRealMs(300));
    timer.RemoveListener(&probe);
    const auto [real, clock] = probe.last();
    // The clock counts from Start, which came a moment after the probe's zero.
    EXPECT_LE(clock, 2 * real + 2);
    EXPECT_GE(clock, 2 * real - 40);
}
