/*
 * Checks that a helper copies a value while its mutex is locked and lets go of it afterwards,
 * first with a probe that sees the moment of copying, then with a real mutex.
 */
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

struct LockedProbe {
    const ProbeMutex *mutex = nullptr;
    mutable bool copiedUnderLock = false;
    LockedProbe() = default;
    // The copy is noted in the source, hence mutable; the new object keeps false.
    LockedProbe(const LockedProbe &other) : mutex(other.mutex) { other.copiedUnderLock = mutex && mutex->held; }
};

} // namespace

TEST(LockedCopy, CopiesWhileTheLockIsHeldAndReleasesIt)
{
    ProbeMutex mutex;
    LockedProbe value;
    value.mutex = &mutex;
    const LockedProbe copy = PDICOMMON::LockedCopy(mutex, value);
    EXPECT_TRUE(value.copiedUnderLock);
    EXPECT_FALSE(mutex.held);

    std::mutex real;
    const QString text = QStringLiteral("kept");
    EXPECT_EQ(PDICOMMON::LockedCopy(real, text), text);
    EXPECT_TRUE(real.try_lock());
    real.unlock();
}
