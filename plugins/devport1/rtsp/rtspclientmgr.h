// Owner of every live RTSP session of the plug-in: a worker thread per
// hardware thread, each running its own asio I/O service, a registry from
// stream key to session, and a loop that reopens sessions marked for
// reconnection every period and sends keep-alives every sixth wake.
//
// A session is bound to the least loaded worker for its whole life: its
// handlers never change threads and never wake another worker, while the
// sessions of different cameras still spread over the workers, so one slow
// handler stalls only the sessions that share its worker.
#pragma once

#include "rtspclient.h"

#include <asio.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace devport1 {

struct RtspMgrTimings {
    int loopMs = 3000;        // reconnect pass period
    int keepAliveEvery = 6;   // every n-th wake is a keep-alive pass
    RtspTimings client;
};

class CRtspClientMgr {
public:
    explicit CRtspClientMgr(RtspMgrTimings timings = RtspMgrTimings());
    ~CRtspClientMgr();
    CRtspClientMgr(const CRtspClientMgr &) = delete;
    CRtspClientMgr &operator=(const CRtspClientMgr &) = delete;

    // The plug-in's single instance (null when none); created and destroyed
    // by the plug-in-wide service start and end.
    static CRtspClientMgr *GetInstance();
    static CRtspClientMgr *CreateInstance(RtspMgrTimings timings = RtspMgrTimings());
    static void DestroyInstance();

    bool AddClient(const std::string &key, RtpStreamCallback streamCallback,
                   CRtspClient::StateCallback stateCallback);
    bool RemoveClient(const std::string &key);
    bool OpenClient(const std::string &key, const RtspOpenParams &params);
    bool CloseClient(const std::string &key);
    bool PlayClient(const std::string &key);
    bool PauseClient(const std::string &key);
    bool IsClientOpen(const std::string &key);
    bool RequestReconnect(const std::string &key);
    bool EnableBackChannel(const std::string &key, bool on);
    bool SendBackChannelAudio(const std::string &key, const uint8_t *bytes, int32_t length);
    void Stop();

    std::shared_ptr<CRtspClient> FindClient(const std::string &key);

private:
    struct Worker {
        asio::io_context io{1};  // run by this worker's thread alone
        asio::executor_work_guard<asio::io_context::executor_type> work{asio::make_work_guard(io)};
        std::thread thread;
        int sessions = 0;  // bound to it; under m_registryMutex
    };
    struct Entry {
        std::shared_ptr<CRtspClient> client;
        Worker *worker;
    };

    void ReconnectLoop();
    std::vector<std::shared_ptr<CRtspClient>> snapshot();
    Worker *leastLoaded();

    const RtspMgrTimings m_timings;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::size_t m_nextWorker = 0;  // where the search for the least loaded starts
    std::thread m_loopThread;
    std::mutex m_registryMutex;
    std::atomic<bool> m_closing{false};
    std::unordered_map<std::string, Entry> m_registry;
    std::condition_variable m_loopWake;
    std::mutex m_loopMutex;
    bool m_stopped = false;
    std::mutex m_stopMutex;
};

} // namespace devport1
