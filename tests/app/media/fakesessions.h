// Recording fakes of the device sessions the export executor and the
// emergency-recording registry drive: every call is written to a shared
// log, and the test decides what each call answers.
#pragma once

#include <media/exportsession.h>
#include <media/recordsession.h>

#include <common/messagesender.h>

#include <QMap>
#include <QSet>
#include <QStringList>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Lines are kept as standard strings so that no Qt value is shared across
// threads: the thread checker cannot see Qt's own reference counting.
class CallLog
{
public:
    // The text is converted before the lock is taken, so threads wait for each other only during
    // the append.
    void Add(const QString &line)
    {
        const std::string text = line.toStdString();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(text);
    }
    // Copies the lines under the lock and converts them after releasing it. The result is a
    // snapshot: calls logged later do not appear in it.
    QStringList Lines() const
    {
        std::vector<std::string> lines;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            lines = m_lines;
        }
        QStringList out;
        for (const std::string &line : lines)
            out << QString::fromStdString(line);
        return out;
    }
    // Compares whole lines, session prefix included: "7:connect 1" is found, "connect 1" or
    // "7:connect" is not.
    bool Has(const QString &line) const { return Lines().contains(line); }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// An export session whose answers are fixed when it is built. It keeps a reference to the log and
// writes to it even from its destructor, so the log must outlive the session.
class FakeExportSession : public IExportSession
{
public:
    // The defaults describe a session where everything succeeds; a test changes only the field
    // whose failure or value it wants to see.
    struct Behaviour {
        bool connects = true;
        bool starts = true;
        quint64 estimate = 4096;
        int kept = 0;
        // Called at the end of StartExport, on the executor's thread.
        std::function<void(FakeExportSession &)> onStart;
    };

    FakeExportSession(qint64 id, CallLog &log, Behaviour behaviour)
        : m_id(id), m_log(log), m_behaviour(std::move(behaviour))
    {
        // Runs after all members are initialised, so the line can already carry the session's id.
        Log("create");
    }
    ~FakeExportSession() override { Log("delete"); }

    // Posts a notification as a session does, on its own delivery thread.
    void Report(int code, intptr_t data = 0) { m_sender.Post(code, intptr_t(m_id), data, true); }

    qint64 GetSessionId() const override { return m_id; }
    int GetKeptFlag() const override { return m_behaviour.kept; }
    // The sender is a member, so the returned pointer stays owned by the session and is valid only
    // as long as the session lives.
    CMessageSender *GetMessageSender() override { return &m_sender; }
    void SetExportOption(std::uint8_t choice) override { Log(QStringLiteral("option %1").arg(choice)); }
    // Logs before answering, so a refused connection leaves a line too.
    bool ConnectExport(std::uint8_t hash) override
    {
        Log(QStringLiteral("connect %1").arg(hash));
        return m_behaviour.connects;
    }
    void OpenExportStream(const QString &key, const QDateTime &, int selector) override
    {
        Log(QStringLiteral("open %1 %2").arg(key).arg(selector));
    }
    // Keys are joined with commas and the time is left out: session 7 with keys a and b and
    // selector 2 logs "7:open-all a,b 2".
    void OpenExportStreams(const QStringList &keys, const QDateTime &, int selector) override
    {
        Log(QStringLiteral("open-all %1 %2").arg(keys.join(',')).arg(selector));
    }
    void SetExportPassword(const QString &p) override { Log("password " + p); }
    void SetExportPath(const QString &p) override { Log("path " + p); }
    void SetExportKind(int kind) override { Log(QStringLiteral("kind %1").arg(kind)); }
    void SetExportFlag(std::uint8_t flag) override { Log(QStringLiteral("flag %1").arg(flag)); }
    void SetExportValue(int value) override { Log(QStringLiteral("value %1").arg(value)); }
    // Flags are logged as 1 or 0 and the two times are left out. For session 7, true, false,
    // section 0, viewer true and channels 1 and 2 give "7:start 1 0 0 1 1,2".
    bool StartExport(const QDateTime &, const QDateTime &, bool startDst, bool endDst, int section,
                     bool viewer, const QList<int> &channels) override
    {
        QStringList numbers;
        for (int c : channels)
            numbers << QString::number(c);
        Log(QStringLiteral("start %1 %2 %3 %4 %5").arg(startDst).arg(endDst).arg(section).arg(viewer).arg(numbers.join(',')));
        // Runs before the return, so a hook that calls Report posts its notification while the
        // caller is still inside StartExport. It also runs when the answer is going to be false.
        if (m_behaviour.onStart)
            m_behaviour.onStart(*this);
        return m_behaviour.starts;
    }
    quint64 CalcDataSize(const QList<int> &, const QDateTime &, const QDateTime &, bool, bool, int section,
                         bool viewer, int kind) override
    {
        Log(QStringLiteral("size %1 %2 %3").arg(section).arg(viewer).arg(kind));
        return m_behaviour.estimate;
    }
    void CloseExport() override { Log("close"); }

private:
    void Log(const QString &what) { m_log.Add(QStringLiteral("%1:%2").arg(m_id).arg(what)); }

    const qint64 m_id;
    CallLog &m_log;
    Behaviour m_behaviour;
    CMessageSender m_sender;
};

// A recording session whose state moves only when told to: the test adds streams, marks them idle
// and sets their remaining time, while most requests are merely logged.
class FakeRecordSession : public IRecordSession
{
public:
    FakeRecordSession(const QString &deviceKey, CallLog &log) : m_deviceKey(deviceKey), m_log(log) {}

    void AddStream(const QString &key) { m_streams.insert(key); }
    void SetIdle(const QString &key, bool idle)
    {
        if (idle)
            m_idle.insert(key);
        else
            m_idle.remove(key);
    }

    QString GetDeviceKey() const override { return m_deviceKey; }
    int GetStreamCount() override { return m_streams.size(); }
    // An unknown key counts as idle, so a stream is idle before AddStream and again after
    // CloseStream, whatever SetIdle said.
    bool IsRecordIdle(const QString &key) override { return !m_streams.contains(key) || m_idle.contains(key); }
    QString GetRecordFileName(const QString &key) override { return "/rec/EmergencyRecording/" + key + ".mp4"; }
    QString GetRecordFolder(const QString &) override { return "/rec/EmergencyRecording"; }
    // Only logs the request; the stream stays busy until the test calls SetIdle, which lets it
    // choose when the recording ends.
    void FinishRecording(const QString &key) override { m_log.Add(m_deviceKey + ":finish " + key); }
    // Gives -1 when no time was set for the key, which keeps that case apart from a time of 0.
    qint64 GetRemainingTime(const QString &key) override { return m_remaining.value(key, -1); }
    // Does not add the minutes to the remaining time; a test that needs the new value sets it
    // through SetRemainingTime.
    void ExtendRecording(const QString &key, int minutes) override
    {
        m_log.Add(QStringLiteral("%1:extend %2 %3").arg(m_deviceKey, key).arg(minutes));
    }
    void SetRemainingTime(const QString &key, qint64 ms) { m_remaining[key] = ms; }
    // Removes the stream but keeps its idle mark and remaining time, so a key added again still
    // has both.
    void CloseStream(const QString &key) override
    {
        m_streams.remove(key);
        m_log.Add(m_deviceKey + ":close " + key);
    }
    void Disconnect() override { m_log.Add(m_deviceKey + ":disconnect"); }

private:
    const QString m_deviceKey;
    CallLog &m_log;
    QSet<QString> m_streams;
    QSet<QString> m_idle;
    QMap<QString, qint64> m_remaining;
};
