// What the DVR client library's tests share: the library started for a
// whole program, a faster library clock while a case runs, connected
// loopback socket pairs, a recorder of session callbacks that the test
// thread waits on with time-outs, and guards that delete sessions.
#pragma once

#include <dl_common.h>
#include <qel.h>
#include <vrk_thread.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dvrtest {

// The library's internals, which these helpers drive.
using namespace qelint;

// The library started before a program's first case and ended after its
// last, for programs whose cases do not start it themselves.
class LibraryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_GE(qel_init(), 0); }
    void TearDown() override { qel_exit(); }
};

// The library's clock runs `scale` times faster while it lives.
class ClockScope {
public:
    explicit ClockScope(double scale, int64_t wallStartMs = 1700000000000LL) : m_clock(scale, wallStartMs)
    {
        dl_set_clock(&m_clock);
    }
    ~ClockScope() { dl_set_clock(nullptr); }
    DlScaledClock &clock() { return m_clock; }

private:
    DlScaledClock m_clock;
};

// Polls done() in real time until it holds or ms pass; whether it held. A
// loop of library pauses would be bounded by a tenth of its time or less
// under a scaled clock.
inline bool AwaitState(const std::function<bool()> &done, int ms = 20000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Raises a session worker's stop flag and waits, in real time, until the
// worker thread has ended, so that the session's stop which follows finds it
// ended and a new start is taken. The stop's own give-up time is library
// time, which a scaled clock cuts to a tenth or less: too short for a loop
// on a loaded machine to see the flag, finish its goodbye exchange with the
// DVR and end.
inline bool AwaitWorkerEnd(vrk_thread *t, int ms = 30000)
{
    t->stop = 1;
    if (t->events_on) {
        t->wake->set();
        t->sleep->set();
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (t->running || vrk_thread_alive(t)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Two connected TCP sockets on 127.0.0.1: {ours, peer}; -1s when that fails.
inline std::pair<int, int> TcpPair()
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&a), &length) != 0) {
        if (listener >= 0)
            close(listener);
        return {-1, -1};
    }
    const int ours = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(ours, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(ours);
        close(listener);
        return {-1, -1};
    }
    const int peer = accept(listener, nullptr, nullptr);
    close(listener);
    return {ours, peer};
}

inline bool WriteAll(int fd, const void *data, size_t length)
{
    const auto *p = static_cast<const uint8_t *>(data);
    while (length) {
        const ssize_t n = send(fd, p, length, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

// Session events as the callback saw them.
class Events {
public:
    struct Event {
        int code;
        int64_t value;
    };
    static int Callback(void *user, int event, int64_t value)
    {
        auto *self = static_cast<Events *>(user);
        int answer = 0;
        {
            std::lock_guard<std::mutex> lock(self->m_lock);
            self->m_events.push_back({event, value});
            if (self->onEvent)
                answer = self->onEvent(event, value);
        }
        self->m_cond.notify_all();
        return answer;
    }
    // Called under the recorder's lock on the worker thread; its result is
    // the callback's.
    std::function<int(int, int64_t)> onEvent;

    std::vector<Event> all()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_events;
    }
    int count(int code)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        int n = 0;
        for (const Event &e : m_events)
            n += e.code == code;
        return n;
    }
    std::vector<int64_t> values(int code)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<int64_t> out;
        for (const Event &e : m_events)
            if (e.code == code)
                out.push_back(e.value);
        return out;
    }
    // Waits (real time) until the code has come `times` times.
    bool waitFor(int code, int times = 1, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            int n = 0;
            for (const Event &e : m_events)
                n += e.code == code;
            return n >= times;
        });
    }

    // Waits (real time) until the code has come with this value.
    bool waitForValue(int code, int64_t value, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            for (const Event &e : m_events)
                if (e.code == code && e.value == value)
                    return true;
            return false;
        });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    std::vector<Event> m_events;
};

} // namespace dvrtest

namespace dvrtest {

// Deletes a session at the end of a case, whatever failed first (declare
// it after what its callback uses); Delete is the session kind's delete.
template <auto Delete>
struct SessionGuard {
    qel_session s = nullptr;
    explicit SessionGuard(qel_session session) : s(session) {}
    ~SessionGuard()
    {
        if (s)
            Delete(s);
    }
    SessionGuard(const SessionGuard &) = delete;
    SessionGuard &operator=(const SessionGuard &) = delete;
};

// A new live session of client 1 logged in as admin to the DVR (or the
// simulator) on 127.0.0.1:port, its events going to `events`.
inline qel_session LoggedInLive(int port, Events &events, int multiView = 0)
{
    qel_session s = qel_live_new(1, multiView);
    qel_set_cb(s, &Events::Callback, &events);
    qel_set_login(s, "127.0.0.1", port, "admin", "1234", 5);
    return s;
}

using NsokGuard = SessionGuard<qel_nsok_delete>;
using PnpGuard = SessionGuard<qel_pnp_delete>;
using S4tGuard = SessionGuard<qel_s4t_delete>;
using UboxGuard = SessionGuard<qel_ubox_delete>;
using LiveGuard = SessionGuard<qel_live_delete>;
using SearchGuard = SessionGuard<qel_search_delete>;
using PlayGuard = SessionGuard<qel_play_delete>;
using BackupGuard = SessionGuard<qel_backup_delete>;

} // namespace dvrtest
