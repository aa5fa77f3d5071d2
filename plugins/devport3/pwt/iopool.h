// The one I/O service of the plug-in with its pool of workers: every socket,
// resolver and strand of every PWT connection lives on it, and every
// completion handler runs on one of its workers.
#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/io_context_strand.hpp>
#include <asio/ip/tcp.hpp>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace devport3 {

class CIoServicePool {
public:
    CIoServicePool();
    ~CIoServicePool();
    CIoServicePool(const CIoServicePool &) = delete;
    CIoServicePool &operator=(const CIoServicePool &) = delete;

    // Re-arms the service and starts one worker per logical processor (at
    // least one) on top of any already running.
    void Start();
    // Stops the service and joins every worker; queued handlers stay queued
    // for the next Start.
    void Stop();
    // The counted pair: the first reference starts the workers, the last
    // one stops them.
    void add_ref_service();
    void del_ref_service();

    asio::io_context &Service() { return m_service; }
    int WorkerCount() const;
    int RefCount() const;
    // Test seam: the workers a start adds; 0 is one per logical processor.
    void SetWorkersPerStart(unsigned n) { m_workersPerStart.store(n); }

private:
    void StartWorkersLocked();
    void StopWorkersLocked();

    asio::io_context m_service;
    asio::executor_work_guard<asio::io_context::executor_type> m_work;
    std::vector<std::thread> m_workers;
    int m_workerCount = 0;
    int m_refCount = 0;
    std::atomic<unsigned> m_workersPerStart{0};
    mutable std::mutex m_refMutex;
    mutable std::mutex m_startStopMutex;
};

// The I/O objects of one connection, all on the pool's service.
struct CIoConnection {
    explicit CIoConnection(asio::io_context &service) : strand(service), resolver(service), socket(service), io(service) {}

    asio::io_context::strand strand;
    asio::ip::tcp::resolver resolver;
    asio::ip::tcp::socket socket;
    asio::io_context &io;
};

void StartIoServicePool();
void StopIoServicePool();
// A new connection on the pool's service, owned by the caller; null when
// the allocation fails.
CIoConnection *CreateIoConnection();
// The static pool itself, for the counts.
CIoServicePool &IoServicePool();

} // namespace devport3
