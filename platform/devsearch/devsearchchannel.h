// One search channel: its own thread that probes every second for the
// search's time and reports what answers.
#pragma once

#include "devsearchtransport.h"

#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <thread>

class DevSearch;

class DevSearchChannel
{
public:
    // Probe rounds are this far apart; a reply is read within kSliceMs.
    static constexpr int kProbeIntervalMs = 1000;
    static constexpr int kSliceMs = 50;
    // Devices one search tells apart; further ones are not reported.
    static constexpr int kMaxDevices = 4096;

    DevSearchChannel(DevSearch *owner, quint16 channel) : m_owner(owner), m_channel(channel) {}
    ~DevSearchChannel() { stop(); }

    bool start(const DevSearchTransport &transport, quint64 timeoutMs, quint32 brandCode);
    // Ends the search and waits for its thread, except when called on it.
    void stop();
    bool running() const { return m_running.load(); }

private:
    void run(int fd, DevSearchTransport transport, quint64 timeoutMs, quint32 brandCode);

    DevSearch *m_owner;
    const quint16 m_channel;
    std::mutex m_mutex;   // guards m_thread
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
};
