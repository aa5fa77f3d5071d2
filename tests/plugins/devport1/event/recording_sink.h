// A live manager stand-in that records what the device services call.
#pragma once

#include <devport1/event/livemanagersink.h>
#include <testsupport.h>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace eventtest {

// Keeps what the device services report in memory, so that a test can wait for calls, count them
// and look at their data. Each record or info is stored before its word is added to the call log,
// so once waitFor sees the word the data is there. One plain mutex guards all the lists and is
// taken anew by each helper, so no method may call another while holding it.
class RecordingSink : public devport1::ILiveManagerSink {
public:
    // Type and error become part of the logged word: type 3 with error 0 is found as "notify 3 0".
    void OnNotifyMsg(int type, int error) override { note("notify " + std::to_string(type) + " " + std::to_string(error)); }
    void ClearEventState() override { note("clear"); }
    void ParseEventRecord(const char *text, int length) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The length is used rather than a terminating zero, so the text is kept exactly as
            // passed.
            events.emplace_back(text, std::size_t(length));
        }
        note("event");
        // Runs on the caller's thread with the mutex free, so the hook may itself use calls() or
        // count().
        if (onRecord)
            onRecord();
    }
    void ParseVcaRecord(const char *text, int length) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            vcas.emplace_back(text, std::size_t(length));
        }
        note("vca");
    }
    void SetDeviceCheckInfo(const devport1::DeviceCheckInfo &info) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            infos.push_back(info);
        }
        note("info");
        if (onRecord)
            onRecord();
    }

    std::vector<std::string> calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    int count(const std::string &what)
    {
        int n = 0;
        // The whole word has to match, so "notify" alone finds nothing.
        for (const std::string &c : calls())
            n += c == what;
        return n;
    }
    int total() { return int(calls().size()); }
    bool waitFor(const std::string &what, int times = 1, int ms = 15000)
    {
        // The log is never emptied, so waiting for a further call means asking for a higher number
        // of times.
        return orvtest::waitUntil([&] { return count(what) >= times; }, ms);
    }
    std::vector<std::string> eventList()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return events;
    }
    devport1::DeviceCheckInfo lastInfo()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Gives a default-constructed info if none has come yet, since back() on an empty list is
        // undefined.
        return infos.empty() ? devport1::DeviceCheckInfo() : infos.back();
    }

    std::function<void()> onRecord;  // runs inside a record or info call

private:
    void note(const std::string &what)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(what);
    }

    std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<std::string> events, vcas;
    std::vector<devport1::DeviceCheckInfo> infos;
};

// Threads of the device services still alive (they name themselves "d1_...").
inline int serviceThreads()
{
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(t) + QStringLiteral("/comm"));
        // Linux lists each thread of the process as a folder with its name in "comm". A thread
        // that ends after the listing fails to open and is simply not counted.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("d1_"))
            ++n;
    }
    return n;
}

} // namespace eventtest
