// Search and playback sessions of a search object: one over the SDK's
// search instance (g2Search), one over its search_g2 instance (g2Search_g2)
// for newer recorders. Both report to their owner through its listener, on
// the SDK's threads.
#pragma once

#include "gdkcontext.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace devport5 {

class IfIDISSearch {
public:
    IfIDISSearch();
    virtual ~IfIDISSearch();

    virtual void RegisterCallbacks() = 0;
    virtual void Reserved() {}
    virtual bool Connect(const g2_connect_info &record, bool flag, int a, int b) = 0;
    virtual void Disconnect() = 0;
    virtual bool OpenStreams(std::uint32_t time, const std::list<int> &cameras) = 0;
    virtual bool OpenStream(std::uint32_t time, int camera) = 0;
    virtual void CloseStream(int camera) = 0;
    virtual bool IsStreamOpened(int camera) = 0;
    // code 0 pause, 2 play, 1000003 go to spot (the spot); other codes give
    // code - 1000003 and send nothing.
    virtual int PlayControl(int code, const g2_spot *spot = nullptr) = 0;
    virtual void RequestRecordRange() = 0;
    virtual void RequestMinuteInfo(const g2_time &from, const g2_time &to) = 0;
    virtual void RequestHourInfo(const g2_time &from, const g2_time &to) = 0;
    virtual void RequestDayInfo() = 0;
    // The cameras opened (kept by g2Search_g2 only).
    virtual std::set<int> OpenCameras() const { return {}; }

    bool Disconnected() const { return m_disconnected; }
    bool Ready() const { return m_ready; }
    bool Playing() const { return m_playing; }
    void SetClosing() { m_closing = true; }
    g2_spot CurrentSpot() const;
    void SetCurrentSpot(const g2_spot &spot);
    int ChannelId() const { return m_channel; }

protected:
    // Waits until pred holds or limitMs pass; pred is read under m_stateMutex.
    bool WaitState(const std::function<bool()> &pred, int limitMs);
    void ChangeState(const std::function<void()> &change);

    G2_HANDLE m_h = nullptr;
    std::atomic<int> m_channel{-1};
    std::list<g2_record_info> m_received;  // on the SDK thread of the channel
    std::atomic<bool> m_disconnected{true};
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_playing{false};

    mutable std::mutex m_stateMutex;
    std::condition_variable m_stateChanged;

private:
    mutable std::mutex m_spotMutex;
    g2_spot m_spot{};
};

class g2Search : public IfIDISSearch {
public:
    explicit g2Search(lfg2_listener *listener);
    ~g2Search() override;

    void RegisterCallbacks() override;
    bool Connect(const g2_connect_info &record, bool flag, int a, int b) override;
    void Disconnect() override;
    bool OpenStreams(std::uint32_t time, const std::list<int> &cameras) override;
    bool OpenStream(std::uint32_t time, int camera) override;
    void CloseStream(int camera) override;
    bool IsStreamOpened(int camera) override;
    int PlayControl(int code, const g2_spot *spot = nullptr) override;
    void RequestRecordRange() override;
    void RequestMinuteInfo(const g2_time &from, const g2_time &to) override;
    void RequestHourInfo(const g2_time &, const g2_time &) override {}
    void RequestDayInfo() override;

    // Callback index of the SDK, on its thread.
    static intptr_t Dispatch(int index, intptr_t channel, intptr_t a, intptr_t b);

private:
    typedef CGDKChannelTable<g2Search>::Gate Gate;
    intptr_t Handle(int index, intptr_t a, intptr_t b);
    void Post(std::function<void()> task);
    void StopEventWorker();
    void JoinRecordRange();
    int Pause();
    void RecordRange();

    lfg2_listener *m_listener;
    Gate m_gate;

    g2_time m_firstDate{};
    g2_time m_lastDate{};
    bool m_dateReceived = false;               // under m_stateMutex
    std::vector<g2_time_range> m_recordTimes;  // under m_stateMutex
    bool m_recordTimeReceived = false;         // under m_stateMutex
    bool m_hourReceived = false;               // under m_stateMutex

    std::mutex m_taskMutex;
    std::condition_variable m_taskWake;
    std::function<void()> m_task;
    bool m_taskPending = false;
    bool m_stopWorker = false;
    std::thread m_eventWorker;
    std::thread m_recordRangeWorker;
    std::mutex m_workerMutex;  // the two threads' objects
    std::mutex m_requestMutex;
};

class g2Search_g2 : public IfIDISSearch {
public:
    explicit g2Search_g2(lfg2_g2_listener *listener);
    ~g2Search_g2() override;

    void RegisterCallbacks() override;
    bool Connect(const g2_connect_info &record, bool flag, int a, int b) override;
    void Disconnect() override;
    bool OpenStreams(std::uint32_t time, const std::list<int> &cameras) override;
    bool OpenStream(std::uint32_t time, int camera) override;
    void CloseStream(int camera) override;
    bool IsStreamOpened(int camera) override;
    int PlayControl(int code, const g2_spot *spot = nullptr) override;
    void RequestRecordRange() override;
    void RequestMinuteInfo(const g2_time &from, const g2_time &to) override;
    void RequestHourInfo(const g2_time &from, const g2_time &to) override;
    void RequestDayInfo() override {}
    std::set<int> OpenCameras() const override;

    // Callback index of the SDK, on its thread.
    static intptr_t Dispatch(int index, intptr_t channel, intptr_t a, intptr_t b);

private:
    typedef CGDKChannelTable<g2Search_g2>::Gate Gate;
    intptr_t Handle(int index, intptr_t a, intptr_t b);
    bool ApplySet(std::uint32_t time, bool keepSpot);

    lfg2_g2_listener *m_listener;
    Gate m_gate;
    mutable std::mutex m_setMutex;
    std::set<int> m_cameras;
    bool m_movedToLast = false;  // on the SDK thread of the channel
};

} // namespace devport5
