// The reply wait: it ends on the flag from another thread, on threads with
// and without an event dispatcher, and keeps the main thread's events moving.
#include <common/replywait.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <thread>

TEST(ReplyWait, AThreadWithoutDispatcherWaitsForTheFlagOrTheDeadline)
{
    CWaitFlag flag;
    bool got = false;
    qint64 waited = 0;
    std::thread waiter([&] {
        QElapsedTimer t;
        t.start();
        got = flag.Wait(QDeadlineTimer(20000));
        waited = t.elapsed();
    });
    std::thread setter([&] { flag.Set(); });
    setter.join();
    waiter.join();
    EXPECT_TRUE(got);
    EXPECT_LT(waited, 15000);

    flag.Clear();
    std::thread timeout([&] {
        QElapsedTimer t;
        t.start();
        got = flag.Wait(QDeadlineTimer(200));
        waited = t.elapsed();
    });
    timeout.join();
    EXPECT_FALSE(got);
    EXPECT_GE(waited, 200);
}

TEST(ReplyWait, TheMainThreadRunsItsEventsWhileItWaits)
{
    CWaitFlag flag;
    // only a processed timer event sets the flag
    QTimer::singleShot(30, [&] { flag.Set(); });
    EXPECT_TRUE(flag.Wait(QDeadlineTimer(20000)));
    EXPECT_TRUE(flag.IsSet());
    EXPECT_TRUE(flag.Wait(QDeadlineTimer(0)));
}
