// Owner of every live RTSP session of the plug-in: one asio I/O service with
// a worker per hardware thread, a registry from stream key to session, and a
// loop that reopens sessions marked for reconnection every period and sends
// keep-alives every sixth wake.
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
    void ReconnectLoop();
    std::vector<std::shared_ptr<CRtspClient>> snapshot();

    const RtspMgrTimings m_timings;
    asio::io_context m_ioService;
    asio::executor_work_guard<asio::io_context::executor_type> m_work;
    std::vector<std::thread> m_workers;
    std::thread m_loopThread;
    std::mutex m_registryMutex;
    std::atomic<bool> m_closing{false};
    std::unordered_map<std::string, std::shared_ptr<CRtspClient>> m_registry;
    std::condition_variable m_loopWake;
    std::mutex m_loopMutex;
    bool m_stopped = false;
    std::mutex m_stopMutex;
};
