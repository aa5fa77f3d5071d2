// An event session's owner that keeps what reached it: each event record
// (header, and the payload of an event text, copied during the call),
// notifications and the clears of its tables. Thread-safe.
#pragma once

#include <devport3/pwt/pwteventcmdmanager.h>

#include <pdi/pdirecords.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// Which fields are filled depends on the command: an event text sets just the payload, any other
// record just the masks and the flag. The rest keep their zero or empty defaults.
struct RecordedEvent {
    uint32_t command = 0;
    uint32_t masks[3] = {};
    uint32_t flag = 0;
    std::string payload;  // event texts only
};

class RecordingEventOwner : public devport3::IPwtEventOwner {
public:
    static void OnEvent(devport3::_PWTEVENTRECORD *record, void *owner)
    {
        // The session hands back an IPwtEventOwner pointer as void, so it is cast to that type
        // first and only then down to this class.
        static_cast<RecordingEventOwner *>(static_cast<IPwtEventOwner *>(owner))->Keep(*record);
    }
    void Keep(const devport3::_PWTEVENTRECORD &record)
    {
        RecordedEvent e;
        e.command = devport3::pwt::U32(record.header, 12);
        if (e.command == devport3::CPwtEventCmdManager::kEventText) {
            // Offset 24 has two meanings: the payload length in an event text, the second of the
            // masks at 20, 24 and 28 in other records. The command has to be read first.
            e.payload.assign(reinterpret_cast<const char *>(record.payload), devport3::pwt::U32(record.header, 24));
        } else {
            for (int i = 0; i < 3; ++i)
                e.masks[i] = devport3::pwt::U32(record.header, 20 + 4 * size_t(i));
            e.flag = devport3::pwt::U32(record.header, 32);
        }
        {
            // The record is complete by now, so the lock covers just the append.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(std::move(e));
        }
        m_cv.notify_all();
    }
    void NotifyMessage(_PDINOTIFYMSG *msg) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_codes.push_back(msg->code);
        }
        m_cv.notify_all();
    }
    void ClearChannelStatusTables() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // No waiter is woken, as no wait depends on this count.
        ++m_clears;
    }

    std::vector<RecordedEvent> Events() const
    {
        // A copy is returned, so a test can walk it while the session adds more.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::vector<int> Codes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_codes;
    }
    int Clears() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_clears;
    }
    bool WaitEvents(size_t count, int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The count covers everything since construction. False means that the time ran out first.
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_events.size() >= count; });
    }
    bool WaitCodes(size_t count, int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_codes.size() >= count; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<RecordedEvent> m_events;
    std::vector<int> m_codes;
    int m_clears = 0;
};
