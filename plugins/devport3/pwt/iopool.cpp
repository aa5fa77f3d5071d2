/*
 * Runs one shared asio service on a set of worker threads. Workers are started and joined either
 * by the reference count or directly by Start and Stop, which leave the count alone. A work guard
 * keeps idle workers inside run() until the service is stopped.
 */
#include "iopool.h"

#include "pwtlog.h"

#include <common/lockedcopy.h>

#include <QDebug>

#include <new>

namespace devport3 {

CIoServicePool::CIoServicePool() : m_work(asio::make_work_guard(m_service)) {}

CIoServicePool::~CIoServicePool()
{
    qCDebug(lcPwt) << "playback i/o service closed => refcnt :" << RefCount();
    qCDebug(lcPwt) << "i/o thread cnt : " << WorkerCount();
    Stop();
    m_work.reset();
}

void CIoServicePool::StartWorkersLocked()
{
    // A stopped io_context makes run() return at once, so it has to be re-armed before new workers
    // enter it.
    m_service.restart();
    unsigned n = m_workersPerStart.load();
    if (n == 0)
        n = std::thread::hardware_concurrency();
    if (n == 0)
        n = 1;  // an unknown count must not leave every connection without a worker
    for (unsigned i = 0; i < n; ++i) {
        m_workers.emplace_back([this] {
            // An exception leaving a thread function would terminate the process.
            try {
                m_service.run();
            } catch (const std::exception &e) {
                // handlers use the error-code forms; this is the event loop's own
                qCWarning(lcPwt, "i/o worker ended: %s", e.what());
            }
        });
        ++m_workerCount;
    }
}

// Must not be reached from a worker, since a thread cannot join itself.
void CIoServicePool::StopWorkersLocked()
{
    m_service.stop();
    for (std::thread &t : m_workers) {
        if (t.joinable())
            t.join();
    }
    m_workers.clear();
    m_workerCount = 0;
}

void CIoServicePool::Start()
{
    std::lock_guard<std::mutex> lock(m_startStopMutex);
    StartWorkersLocked();
}

void CIoServicePool::Stop()
{
    std::lock_guard<std::mutex> lock(m_startStopMutex);
    StopWorkersLocked();
}

void CIoServicePool::add_ref_service()
{
    // Lock order is m_refMutex, then m_startStopMutex. Holding the first throughout keeps a
    // concurrent last release from stopping workers just started.
    std::lock_guard<std::mutex> lock(m_refMutex);
    if (m_refCount == 0) {
        std::lock_guard<std::mutex> workers(m_startStopMutex);
        StartWorkersLocked();
        qCDebug(lcPwt) << "add_ref_service success ";
    }
    ++m_refCount;
}

void CIoServicePool::del_ref_service()
{
    std::lock_guard<std::mutex> lock(m_refMutex);
    // Each call must match an earlier add_ref_service, or the count misses zero.
    if (--m_refCount == 0) {
        std::lock_guard<std::mutex> workers(m_startStopMutex);
        StopWorkersLocked();
        qCDebug(lcPwt) << "del_ref_service success ";
    }
}

int CIoServicePool::WorkerCount() const
{
    return PDICOMMON::LockedCopy(m_startStopMutex, m_workerCount);
}

int CIoServicePool::RefCount() const
{
    return PDICOMMON::LockedCopy(m_refMutex, m_refCount);
}

CIoServicePool &IoServicePool()
{
    // Built on first use, which C++ makes thread-safe.
    static CIoServicePool pool;
    return pool;
}

void StartIoServicePool()
{
    IoServicePool().Start();
}

void StopIoServicePool()
{
    IoServicePool().Stop();
}

CIoConnection *CreateIoConnection()
{
    return new (std::nothrow) CIoConnection(IoServicePool().Service());
}

} // namespace devport3
