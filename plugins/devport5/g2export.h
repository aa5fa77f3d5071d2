// Export sessions: playback of a recording from a start time over an SDK
// instance of the session's own, of the search family (g2Export) or of
// search_g2 (g2Export_g2), reporting to the export object's listener.
#pragma once

#include "gdkcontext.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace devport5 {

class IfIDISExport {
public:
    // Pauses of the given milliseconds (the 1 s pauses between requests).
    typedef std::function<void(int)> Sleep;

    virtual ~IfIDISExport();
    virtual bool Startup() = 0;
    virtual void Shutdown() = 0;
    virtual bool Connect(const g2_connect_info &info, bool flag, int a, int b) = 0;
    virtual void Disconnect() = 0;
    virtual bool SetChannels(const g2_time &t, const std::list<int> &channels) = 0;
    virtual bool SetChannel(const g2_time &t, int channel) = 0;
    virtual void RemoveChannel(int channel) = 0;
    virtual bool HasChannel(int channel) = 0;
    virtual bool StartAt(const g2_time &t) = 0;
    virtual void Reserved() {}

    bool Connected() const { return m_connected; }
    bool Running() const { return m_running; }
    void SetRunning(bool on) { m_running = on; }
    void SetClosing() { m_closing = true; }
    std::set<int> Channels() const;
    // Keeps the frame's stamp and time; returns the trace's millisecond count.
    int TraceFrame(std::int64_t stamp, std::int64_t seconds);

    // A recorded month: its first day and the recorder's word for it.
    struct MonthEntry {
        g2_time month{};
        std::int32_t id = 0;
        std::uint32_t days = 0;  // bit d for day d
    };

protected:
    IfIDISExport(lfg2_listener *listener, lfg2_g2_listener *g2listener, Sleep sleep);
    bool WaitFor(const std::function<bool()> &pred, int limitMs);
    void Changed();
    const MonthEntry *FindMonth(const g2_time &t);
    // The start spot at t in its recorded month, kept as the session's
    // spot; false when the month has no recordings.
    bool KeepSpotAt(const g2_time &t, g2_spot *spot);

    G2_HANDLE m_h = nullptr;
    std::atomic<int> m_channel{-1};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_running{false};
    lfg2_listener *m_listener;
    lfg2_g2_listener *m_g2listener;
    Sleep m_sleep;

    mutable std::mutex m_mutex;  // the members below
    std::condition_variable m_changed;
    std::set<int> m_channels;
    std::vector<MonthEntry> m_months;
    g2_spot m_spot{};
    std::int64_t m_stamp = 0, m_prevStamp = 0, m_seconds = 0, m_prevSeconds = 0;
    int m_ms = 0;
};

// What both generations' sessions do alike: the instance of the session's
// own, started by Startup and ended by Shutdown (the session calls them
// once its members are made and before they go), the callbacks' way to the
// session through its gate, and one channel set as a list of one.
template <class S>
class g2ExportInstance : public IfIDISExport {
public:
    bool Startup() override;
    void Shutdown() override;
    bool SetChannel(const g2_time &t, int channel) override { return SetChannels(t, {channel}); }

    static intptr_t Dispatch(int index, intptr_t instance, intptr_t channel, intptr_t a, intptr_t b);

protected:
    g2ExportInstance(lfg2_listener *listener, lfg2_g2_listener *g2listener, Sleep sleep, S *self);

    std::shared_ptr<CGDKGate<S>> m_gate;
};

class g2Export : public g2ExportInstance<g2Export> {
public:
    g2Export(lfg2_listener *listener, Sleep sleep);
    ~g2Export() override;
    bool Connect(const g2_connect_info &info, bool flag, int a, int b) override;
    void Disconnect() override;
    bool SetChannels(const g2_time &t, const std::list<int> &channels) override;
    void RemoveChannel(int channel) override;
    bool HasChannel(int channel) override;
    bool StartAt(const g2_time &t) override;

private:
    friend class g2ExportInstance<g2Export>;
    intptr_t Handle(int index, intptr_t a, intptr_t b);
    std::atomic<int> m_playStatus{0};
    std::atomic<bool> m_playStatusSeen{false};
};

class g2Export_g2 : public g2ExportInstance<g2Export_g2> {
public:
    g2Export_g2(lfg2_g2_listener *listener, Sleep sleep);
    ~g2Export_g2() override;
    bool Connect(const g2_connect_info &info, bool flag, int a, int b) override;
    void Disconnect() override;
    bool SetChannels(const g2_time &t, const std::list<int> &channels) override;
    void RemoveChannel(int channel) override;
    bool HasChannel(int channel) override;
    bool StartAt(const g2_time &t) override;

private:
    friend class g2ExportInstance<g2Export_g2>;
    intptr_t Handle(int index, intptr_t a, intptr_t b);
    bool WriteSet(bool wait);
    std::atomic<bool> m_listAck{false};
    std::atomic<bool> m_suppress{false};
    std::vector<MonthEntry> m_second;  // on the SDK thread of the channel
};

extern template class g2ExportInstance<g2Export>;
extern template class g2ExportInstance<g2Export_g2>;

} // namespace devport5
