/*
 * Keeps the pool pointer atomic, so threads can read it without locking.
 */
#include "livedecodepool.h"

#include <atomic>

namespace {

std::atomic<CThreadPool *> g_pool{nullptr};

} // namespace

void SetLiveDecodePool(CThreadPool *pool)
{
    g_pool.store(pool);
}

CThreadPool *LiveDecodePool()
{
    return g_pool.load();
}
