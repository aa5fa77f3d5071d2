// A manager pointer that the services call through, with the guarantee that
// once Clear() has returned no call into the old manager is under way or can
// begin. Clear() waits for a call on another thread to end; called from
// within a call (the manager unregistering itself), it does not wait for
// that call, which is then the caller's own.
#pragma once

#include "livemanagersink.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace devport1 {

class CSinkGate {
public:
    explicit CSinkGate(ILiveManagerSink *sink = nullptr) : m_sink(sink) {}
    CSinkGate(const CSinkGate &) = delete;
    CSinkGate &operator=(const CSinkGate &) = delete;

    // Replaces the manager; calls into the previous one have ended on return.
    void Set(ILiveManagerSink *sink);
    void Clear() { Set(nullptr); }
    bool HasSink() const;

    // Runs f(sink) when a manager is set, without any lock held; false when not.
    template <class F> bool Call(F &&f)
    {
        ILiveManagerSink *sink = enter();
        if (!sink)
            return false;
        struct Leave {
            CSinkGate *gate;
            ~Leave() { gate->leave(); }
        } leave{this};
        f(sink);
        return true;
    }

private:
    ILiveManagerSink *enter();
    void leave();

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    ILiveManagerSink *m_sink;
    std::vector<std::thread::id> m_active;  // one entry per call under way
};

} // namespace devport1
