// Devport4's device checker: a thread that, every pass while the live
// session is connected, restarts RTSP streams that dropped and asks the
// camera for its device status; the answer decides the connected state
// (notify 1 when it turns on, notify 2 at every failed pass).
#pragma once

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace devport4 {

class CLiveManager;

class CDeviceChecker {
public:
    CDeviceChecker(CLiveManager *manager, int passMs);
    ~CDeviceChecker();
    CDeviceChecker(const CDeviceChecker &) = delete;
    CDeviceChecker &operator=(const CDeviceChecker &) = delete;

    void Start();
    // Pauses, ends a status request in progress and joins the thread.
    void Stop();
    void SetPause(bool pause);
    void SetManager(CLiveManager *manager);
    bool IsConnected() const { return m_connected; }

private:
    void Run();
    void StatusPass(CLiveManager *manager);
    bool Paused();

    std::unique_ptr<QThread> m_thread;
    mutable std::mutex m_mutex;  // the flags below and the manager pointer
    std::condition_variable m_wake;
    CLiveManager *m_manager;
    bool m_stop = false;
    bool m_pause = true;
    std::atomic<bool> m_connected{false};
    const int m_passMs;
};

} // namespace devport4
