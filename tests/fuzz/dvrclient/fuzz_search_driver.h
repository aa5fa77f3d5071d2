// The search session's exports walked as a host does, for the search
// targets: connect or open, dates, days, hour and minute maps, event lists.
// Every request must be answered (or the worker end) within half a minute.
#pragma once

#include <qel.h>
#include <dl_common.h>
#include <qel_session.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace fuzzsearch {

// The library's internals, which these helpers drive.
using namespace qelint;

// The library's own pauses (the worker's 100 ms polls, a stop's wait for
// the worker) take a hundredth of their time; its clock is the real one.
class ShortPauseClock : public DlClock {
public:
    int64_t ticksMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    int64_t wallMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    std::chrono::microseconds realPause(int64_t ms) override { return std::chrono::microseconds(ms * 10); }
};

inline void useShortPauses()
{
    static ShortPauseClock clock;
    dl_set_clock(&clock);
}

// Library time that passes only while the library waits: a pause of ms
// moves the clock on by ms at once and takes 20 ns a millisecond in real
// time. The peers' bytes are all written before a worker starts, so no
// wait is for them; what a worker does when idle for a while (a keep-alive
// every 30 s) comes after as many idle waits, not after that much real
// time. With no other thread to let run (a worker on the caller's thread),
// pauses take no real time at all: a sleep of a microsecond still costs
// the timer's slack.
class WaitDrivenClock : public DlClock {
public:
    explicit WaitDrivenClock(int64_t wallStartMs, bool realPauses = true)
        : m_wallStart(wallStartMs), m_realPauses(realPauses)
    {
    }
    int64_t ticksMs() override { return m_ms.load(); }
    int64_t wallMs() override { return m_wallStart + m_ms.load(); }
    std::chrono::microseconds realPause(int64_t ms) override
    {
        if (ms <= 0)
            return std::chrono::microseconds(0);
        m_ms += ms;
        return std::chrono::microseconds(m_realPauses ? (ms + 49) / 50 : 0);
    }

private:
    const int64_t m_wallStart;
    const bool m_realPauses;
    std::atomic<int64_t> m_ms{0};
};

struct Events {
    std::mutex lock;
    std::condition_variable cond;
    std::map<int, int> seen;
    std::vector<int64_t> connect;

    static int Callback(void *user, int event, int64_t value)
    {
        auto *self = static_cast<Events *>(user);
        {
            std::lock_guard<std::mutex> l(self->lock);
            ++self->seen[event];
            if (event == QEL_EV_CONNECT)
                self->connect.push_back(value);
        }
        self->cond.notify_all();
        return 0;
    }
    int count(int event)
    {
        std::lock_guard<std::mutex> l(lock);
        return seen[event];
    }
    // Until one more of the event, or the worker's end (one worker per
    // input); a request left unanswered for half a minute is a hang.
    bool await(int event, int before)
    {
        std::unique_lock<std::mutex> l(lock);
        if (!cond.wait_for(l, std::chrono::seconds(30),
                           [&] { return seen[event] > before || seen[QEL_EV_WORKER_END] > 0; }))
            __builtin_trap();
        return seen[event] > before;
    }
    void clear()
    {
        std::lock_guard<std::mutex> l(lock);
        seen.clear();
        connect.clear();
    }
};

// The request, then its answer (counted before the request is made).
template <typename Request>
bool ask(Events &e, int event, Request request)
{
    const int before = e.count(event);
    if (request() != 0)
        return false;
    return e.await(event, before);
}

// A session's worker run on the calling thread: what its start resets, then
// each request posted to it run at once by the worker's own step (run: -1
// when the worker ends on it), the host's callbacks on this thread too. No
// thread, no wait: a target drives the worker's handling of the peer's
// bytes at the speed of the handling.
struct InlineWorker {
    qel_session_head *head;
    qel_session_rt *rt;
    std::function<int(const vrk_msg &)> run;
    bool ended = false;

    InlineWorker(qel_session session, std::function<int(const vrk_msg &)> step) : run(std::move(step))
    {
        head = qel_find(session, 0, &rt);
        if (!head)
            __builtin_trap();
    }
    void begin()
    {
        vrk_thread *t = head->worker;
        t->stop = 0;
        t->write_count = 0;
        t->read_count = 0;
        t->running = 1;
        qel_unmute(rt);
        ended = false;
    }
    // The posted requests in order; false once one ended the worker.
    bool drain()
    {
        vrk_msg m;
        while (!ended && vrk_thread_get(head->worker, &m, 0) == 0)
            if (run(m) < 0)
                ended = true;
        return !ended;
    }
    // The request, then its answer (counted before the request is made).
    template <typename Request>
    bool ask(Events &e, int event, Request request)
    {
        const int before = e.count(event);
        if (ended || request() != 0)
            return false;
        drain();
        return e.count(event) > before;
    }
    // The worker's end with its result (the connection closed, the end
    // reported, the running flag cleared).
    void end(int result) { qel_worker_end(head, rt, result); }
};

// After the session reported its connect: the dates, up to three days of
// the first months, their maps (record mode) or lists (event mode). Each
// request goes through ask(event, request): made, then awaited.
template <typename Ask>
void walkWith(Events &events, qel_session session, bool eventMode, Ask ask)
{
    int connected;
    {
        std::lock_guard<std::mutex> l(events.lock);
        connected = events.connect.empty() ? -1 : int(events.connect.back());
    }
    if (connected == 0 && ask(QEL_EV_SEARCH_DATE_DONE, [&] { return qel_search_load_date_info(session); })) {
        const int months = qel_search_num_month(session);
        int y, m, d;
        qel_search_get_last_date(session, &y, &m, &d);
        int loaded = 0;
        for (int i = 0; i < months && i < 3 && loaded < 3; ++i) {
            int year, month, days[32];
            if (qel_search_get_month(session, i, &year, &month, days) != 0)
                continue;
            if (qel_search_month_index(session, year, month) > i)
                __builtin_trap();  // the first month of its kind is found
            for (int dd = 0; dd < 32 && loaded < 3; ++dd) {
                if (days[dd] <= 0)
                    continue;
                ++loaded;
                if (!ask(QEL_EV_SEARCH_DAY_DONE, [&] { return qel_search_load_rei(session, year, month, dd, 0); }))
                    continue;
                int dateId;
                qel_search_get_date_id(session, &dateId);
                if (!eventMode) {
                    int firstHour = -1;
                    for (int h = 0; h < 24; ++h) {
                        uint8_t rec[60], evt[60];
                        for (int c : {-1, 0, 31})
                            if (qel_search_get_rei_hour(session, h, c, rec, evt) == 0 && firstHour < 0 &&
                                (memchr(rec, 1, 60) || memchr(evt, 1, 60)))
                                firstHour = h;
                    }
                    if (firstHour >= 0) {
                        for (int minute : {0, 1, 59}) {
                            ask(QEL_EV_SEARCH_MINUTE_DONE,
                                [&] { return qel_search_load_rei_min(session, firstHour, minute); });
                            uint8_t rec[60], evt[60];
                            qel_search_get_rei_min(session, firstHour, minute, -1, rec, evt);
                            qel_search_get_rei_min(session, firstHour, minute, 1, rec, evt);
                        }
                    }
                } else {
                    const int listed = qel_search_num_list(session);
                    std::vector<search_list_entry_t> list(64);
                    const int got = qel_search_get_list(session, 0, 64, list.data());
                    // A day the DVR selects again with no count keeps the
                    // entries read before: bounded by those, not the count.
                    if (got > 64)
                        __builtin_trap();
                    for (int k = 0; k < got; ++k)
                        if (list[size_t(k)].event_class == 4 && list[size_t(k)].value_a)
                            (void)strlen(reinterpret_cast<const char *>(list[size_t(k)].value_a));
                    if (listed > 64)
                        qel_search_get_list(session, listed - 8, 64, list.data());
                }
            }
        }
        // Another show mask, then the dates again (a 0x5AA5 DVR's session
        // reads them at the show too, a 0x55AA one only keeps the mask).
        qel_search_show(session, 0x3);
        ask(QEL_EV_SEARCH_DATE_DONE, [&] { return qel_search_load_date_info(session); });
    }
}

// The same on a worker thread: each request awaited.
inline void walk(Events &events, qel_session session, bool eventMode)
{
    events.await(QEL_EV_CONNECT, 0);
    walkWith(events, session, eventMode,
             [&](int event, auto request) { return fuzzsearch::ask(events, event, request); });
}

} // namespace fuzzsearch
