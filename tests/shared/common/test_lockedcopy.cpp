#include <common/lockedcopy.h>

#include <gtest/gtest.h>

#include <QString>

#include <mutex>

namespace {

// Records whether the lock was held while the value was copied.
struct ProbeMutex {
    bool held = false;
    void lock() { held = true; }
    void unlock() { held = false; }
};

struct Probe {
    const ProbeMutex *mutex = nullptr;
    mutable bool copiedUnderLock = false;
    Probe() = default;
    Probe(const Probe &other) : mutex(other.mutex) { other.copiedUnderLock = mutex && mutex->held; }
};

} // namespace

TEST(LockedCopy, CopiesWhileTheLockIsHeldAndReleasesIt)
{
    ProbeMutex mutex;
    Probe value;
    value.mutex = &mutex;
    const Probe copy = PDICOMMON::LockedCopy(mutex, value);
    EXPECT_TRUE(value.copiedUnderLock);
    EXPECT_FALSE(mutex.held);

    std::mutex real;
    const QString text = QStringLiteral("kept");
    EXPECT_EQ(PDICOMMON::LockedCopy(real, text), text);
    EXPECT_TRUE(real.try_lock());
    real.unlock();
}
