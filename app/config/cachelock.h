// The hub's one cache lock: non-recursive, many readers or one writer. On
// std::shared_mutex so that the thread checker sees every acquisition.
#pragma once

#include <shared_mutex>

// Holds one shared mutex and two scoped guards over it. Each guard takes the lock in its
// constructor and gives it back in its destructor, or sooner through unlock(). The guards keep a
// bare pointer, so the CacheLock must outlive them, and a thread that holds it in either mode must
// not ask for it again.
class CacheLock
{
public:
    void lockForRead() { m_mutex.lock_shared(); }
    void lockForWrite() { m_mutex.lock(); }
    void unlockRead() { m_mutex.unlock_shared(); }
    void unlockWrite() { m_mutex.unlock(); }

private:
    std::shared_mutex m_mutex;
};

class CacheReadLocker
{
public:
    explicit CacheReadLocker(CacheLock *lock) : m_lock(lock) { m_lock->lockForRead(); }
    ~CacheReadLocker() { unlock(); }
    CacheReadLocker(const CacheReadLocker &) = delete;
    CacheReadLocker &operator=(const CacheReadLocker &) = delete;
    void unlock()
    {
        // The flag makes unlock() repeatable: after an early call the destructor finds it false
        // and does not release the mutex twice.
        if (m_locked)
            m_lock->unlockRead();
        m_locked = false;
    }

private:
    CacheLock *m_lock;
    bool m_locked = true;
};

class CacheWriteLocker
{
public:
    explicit CacheWriteLocker(CacheLock *lock) : m_lock(lock) { m_lock->lockForWrite(); }
    ~CacheWriteLocker() { unlock(); }
    CacheWriteLocker(const CacheWriteLocker &) = delete;
    CacheWriteLocker &operator=(const CacheWriteLocker &) = delete;
    void unlock()
    {
        if (m_locked)
            m_lock->unlockWrite();
        m_locked = false;
    }

private:
    CacheLock *m_lock;
    bool m_locked = true;
};
