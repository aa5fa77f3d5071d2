// Any bytes as a backup on the PC searched through the search session's
// exports: the input cut as the folder player's (a 2-byte length, a mode
// byte, a spare byte, that many bytes of data.db6, the rest the .dmd file of
// slots 0 and 7 of its first day). Mode bit 0: the event list (else the
// record maps), bit 1: the slot file opened alone, bits 2-3: a class filter,
// bits 4-7: the record filter. The session is opened, checked (and
// rebuilt), its dates, days, hour and minute maps and event lists read.
// Must hold: every request is answered (no hang), listed counts stay in the
// table's bounds and class 4 texts are terminated within their length.
#include <qel.h>
#include <dl_common.h>

#include "fuzz_rec_scratch.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Events events;
    static qel_session session = [] {
        dl_set_log_sink([](const char *) {});
        qel_init();
        qel_session s = qel_search_new(0x43);
        qel_set_cb(s, &Events::Callback, &events);
        return s;
    }();
    if (size < 4 || size > fuzzrec::kMaxInput)
        return 0;
    size_t n = size_t(data[0]) << 8 | data[1];
    const uint8_t mode = data[2];
    data += 4;
    size -= 4;
    if (n > size)
        n = size;
    const std::string dir = fuzzrec::scratch("fuzz_search_local");
    const std::string db = dir + "/data.db6";
    fuzzrec::writeFile(db, data, n);
    uint32_t id = 0;
    if (n >= 40)
        id = uint32_t(data[28]) << 24 | uint32_t(data[29]) << 16 | uint32_t(data[30]) << 8 | data[31];
    char day[32];
    std::snprintf(day, sizeof day, "/%08u", id);
    const std::string folder = dir + day;
    mkdir(folder.c_str(), 0755);
    const std::string slots[] = {folder + "/000.dmd", folder + "/007.dmd"};
    for (const auto &s : slots)
        fuzzrec::writeFile(s, data + n, size - n);

    events.clear();
    qel_search_show(session, -1);
    const bool eventMode = mode & 1;
    qel_search_set_mode(session, eventMode ? 1 : 0);
    const int classes = (mode >> 2) & 3;
    qel_search_set_filter_type(session, classes == 0 ? -1 : 1 << classes, -1, classes == 1 ? 0 : -1, -1, -1);
    qel_search_set_filter_rei(session, mode >> 4);
    const std::string path = (mode & 2) ? slots[0] : dir;
    if (qel_search_open(session, path.c_str()) == 0) {
        events.await(QEL_EV_CONNECT, 0);
        int connected;
        {
            std::lock_guard<std::mutex> l(events.lock);
            connected = events.connect.empty() ? -1 : int(events.connect.back());
        }
        if (connected == 0 && ask(events, QEL_EV_SEARCH_DATE_DONE, [&] { return qel_search_load_date_info(session); })) {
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
                    if (!ask(events, QEL_EV_SEARCH_DAY_DONE, [&] { return qel_search_load_rei(session, year, month, dd, 0); }))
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
                                ask(events, QEL_EV_SEARCH_MINUTE_DONE,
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
                        if (got > 64 || (listed >= 0 && got > listed))
                            __builtin_trap();
                        for (int k = 0; k < got; ++k)
                            if (list[size_t(k)].event_class == 4 && list[size_t(k)].value_a)
                                (void)strlen(reinterpret_cast<const char *>(list[size_t(k)].value_a));
                        if (listed > 64)
                            qel_search_get_list(session, listed - 8, 64, list.data());
                    }
                }
            }
            // Another show mask reads the dates again.
            ask(events, QEL_EV_SEARCH_DATE_DONE, [&] { return qel_search_show(session, 0x3); });
        }
    }
    qel_search_close(session);
    for (const auto &s : slots)
        unlink(s.c_str());
    rmdir(folder.c_str());
    unlink(db.c_str());
    return 0;
}
