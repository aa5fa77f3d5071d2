// What a search manager hands its owner: notifications with copies of
// their payloads (valid only during the call) and stream records.
#pragma once

#include <devport1/search/searchmanager.h>
#include <pdi/pdirecordmaps.h>
#include <testsupport.h>

#include <mutex>
#include <vector>

namespace searchtest {

// Records what a search manager reports so that a test can wait for it and inspect it afterwards.
// A notification is copied into a Notice while the manager's call is still running and then
// appended under the recorder's mutex; a stream record leaves only its capture time. Waiting polls
// the list for the n-th notice of a code, counted since the last Clear and not since the last
// wait.
struct Notice {
    int code = 0;
    std::intptr_t payload = 0;
    std::vector<int> cells;        // 57 to 59
    std::int64_t start = 0, count = 0;
    std::vector<QDateTime> times;  // 56
    qint64 size = -1;              // 73
};

// Copies a notification's payload by its code.
inline Notice Copy(const _PDINOTIFYMSG *msg)
{
    Notice n;
    n.code = msg->code;
    n.payload = msg->payload;
    switch (msg->code) {
    case PDI_NOTIFY_RECORD_RANGE: {
        const auto *r = reinterpret_cast<const RecordRangeTimes *>(msg->payload);
        // Tests index this list by position: 1 is the first recording, 2 the last, 3 and 4 the
        // unused entries they expect to be null.
        n.times = {r->now, r->first, r->last, r->unused[0], r->unused[1]};
        break;
    }
    case PDI_NOTIFY_MINUTE_MAP: {
        const auto *m = reinterpret_cast<const MinuteRecordMap *>(msg->payload);
        // One cell per minute from the start: with a start of 10:00, 11:30 is cell 90. The count
        // kept beside the cells is in hours.
        n.cells.assign(m->entries.at(0).minutes.begin(), m->entries.at(0).minutes.end());
        n.start = m->start;
        n.count = m->hours;
        break;
    }
    case PDI_NOTIFY_HALF_HOUR_MAP: {
        const auto *m = reinterpret_cast<const HalfHourRecordMap *>(msg->payload);
        n.cells.assign(m->cells, m->cells + HalfHourRecordMap::kMaxCount);
        n.start = m->start;
        n.count = m->hours;
        break;
    }
    case PDI_NOTIFY_DAY_MAP: {
        const auto *m = reinterpret_cast<const DayRecordMap *>(msg->payload);
        n.cells.assign(m->cells, m->cells + DayRecordMap::kMaxDays);
        n.start = m->start;
        n.count = m->days;
        break;
    }
    case PDI_NOTIFY_CLIP_SIZE:
        // A reported size of 0 stays distinct from the -1 of a notice that carries no size.
        n.size = *reinterpret_cast<const qint64 *>(msg->payload);
        break;
    default:
        break;
    }
    return n;
}

class Recorder : public devport1::ISearchManagerOwner {
public:
    void NotifyFromSearch(_PDINOTIFYMSG *msg) override { Add(Copy(msg)); }
    void StreamFromSearch(_PDISTREAMDATA *data) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        frames.push_back(data->captureTime);
    }
    void Add(const Notice &n)
    {
        std::lock_guard<std::mutex> lock(mutex);
        notices.push_back(n);
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        notices.clear();
        frames.clear();
    }
    int Count(int code)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int c = 0;
        for (const Notice &n : notices)
            c += n.code == code;
        return c;
    }
    // Waits for the n-th notification of code and returns it.
    bool WaitFor(int code, Notice *out = nullptr, int n = 1, int ms = 20000)
    {
        // Count locks the non-recursive mutex at each poll, so it must not be held yet here.
        if (!orvtest::waitUntil([&] { return Count(code) >= n; }, ms))
            return false;
        std::lock_guard<std::mutex> lock(mutex);
        int seen = 0;
        for (const Notice &x : notices) {
            // seen equals n for one match only, so out gets the second of three when n is 2.
            if (x.code == code && ++seen == n && out)
                *out = x;
        }
        return true;
    }

    std::mutex mutex;
    std::vector<Notice> notices;
    std::vector<std::int64_t> frames;
};

} // namespace searchtest
