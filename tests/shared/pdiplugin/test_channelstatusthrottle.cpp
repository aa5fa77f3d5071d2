#include <pdiplugin/channelstatusthrottle.h>

#include <QDateTime>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A working day's moment; the throttle reads no clock of its own.
const qint64 kT0 = QDateTime(QDate(2024, 3, 5), QTime(9, 30), Qt::UTC).toMSecsSinceEpoch();

struct Request {
    qint64 atMs;  // from kT0
    bool answered;
};

} // namespace

TEST(CChannelStatusThrottle, answers_once_every_ten_seconds_counted_from_the_last_answer)
{
    // The session started the ten seconds at kT0 (its creation).
    const Request script[] = {
        {0, false},        // the first ten seconds stay quiet
        {5000, false},
        {9999, false},     // one millisecond short
        {10000, true},     // ten seconds exactly
        {15000, false},    // counted from the answer, not from the first request
        {19999, false},
        {20000, true},
        {45000, true},     // a long pause answers at once
        {50000, false},
        {40000, false},    // a clock set back answers nothing ...
        {54999, false},
        {55000, true},     // ... until ten seconds past the last answer
    };
    CChannelStatusThrottle throttle(kT0);
    for (const Request &r : script)
        EXPECT_EQ(throttle.Pass(kT0 + r.atMs), r.answered) << "at +" << r.atMs << " ms";
}

TEST(CChannelStatusThrottle, a_new_throttle_answers_at_once_and_a_restarted_one_waits)
{
    CChannelStatusThrottle fresh;
    EXPECT_TRUE(fresh.Pass(kT0)) << "a last answer long ago: the first request is answered";
    EXPECT_FALSE(fresh.Pass(kT0 + 1000));

    CChannelStatusThrottle restarted;
    restarted.Restart(kT0);
    EXPECT_FALSE(restarted.Pass(kT0 + 9000)) << "restarted at creation: quiet for ten seconds";
    EXPECT_TRUE(restarted.Pass(kT0 + 10000));

    // The long-ago start is the local midnight that begins 2000.
    EXPECT_EQ(CChannelStatusThrottle::LongAgo(), QDateTime(QDate(2000, 1, 1), QTime(0, 0)).toMSecsSinceEpoch());
}

TEST(CChannelStatusThrottle, requests_from_several_threads_at_one_moment_get_one_answer)
{
    constexpr int kThreads = 8;
    CChannelStatusThrottle throttle(kT0);
    std::atomic<int> ready{0};
    std::atomic<int> answers{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int step = 0; step < 200; ++step) {
                if (throttle.Pass(kT0 + 10000 + step))
                    answers.fetch_add(1);
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(answers.load(), 1);
}
