// The device's event records: key=value lines from the HTTP event stream,
// turned into device events (notification 50 with a _PDIEVENTDATA) with
// per-event repeat suppression, and the analytics rule set and detection
// reports handed on as VcaData blocks.
//
// One parser per live manager. Records are parsed on the HTTP client's
// worker thread; the state tables may be cleared from a host thread at the
// same time, so they are atomic words and no lock is held while an event
// goes out (a handler may call back into the live object).
#pragma once

#include <pdi/pdirecords.h>
#include <pdi/vcadata.h>

#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>

#include <array>
#include <atomic>
#include <functional>

namespace devport1 {

class CDeviceEventParser {
public:
    static constexpr int kSlotCount = 37;
    // Longest event record that is read, in characters.
    static constexpr int kMaxEventRecord = 4096;
    // Least time between two reports of one event, in ms.
    static constexpr int kDuration = 3000;

    // Milliseconds since 1970 UTC; tests give their own clock.
    using Clock = std::function<qint64()>;
    // Sends one event; the record and what it points to live for the call only.
    using Sender = std::function<void(_PDIEVENTDATA *event)>;

    explicit CDeviceEventParser(Clock clock = Clock());
    CDeviceEventParser(const CDeviceEventParser &) = delete;
    CDeviceEventParser &operator=(const CDeviceEventParser &) = delete;

    // A record that holds "event_time". Nothing for an empty record or one
    // longer than kMaxEventRecord characters.
    void ParseEventRecord(const QString &record, const Sender &send);
    // A detection report: a record with "vca_rule" and no "event_time".
    void ParseVcaRecord(const QString &record, const Sender &send);

    // The event stream was lost: every event counts as ended.
    void ClearEventState();
    // Disconnected: ended, and reported again at once when it comes back.
    void ClearAll();

    // The last "record" value of the event stream.
    int RecordingState() const { return m_recordingState.load(); }
    // The device's rule set as last reported (worker thread only).
    const VcaData &Rules() const { return m_vcaData; }

private:
    typedef QHash<QString, QString> Keys;

    void StateEvents(const Keys &keys, qint64 now, _PDIEVENTDATA &rec, const Sender &send);
    void AnalyticsEvents(const Keys &keys, qint64 now, _PDIEVENTDATA &rec, const Sender &send);
    void RuleSet(const Keys &keys, const Sender &send);
    int LineCounterQualifier(int rule, const QString &text);
    bool Due(int slot, qint64 now, int duration) const;
    void Fire(int slot, qint64 now, int type, _PDIEVENTDATA &rec, const Sender &send);
    // An analytics record (subKind 0 the rules, 1 the objects) over data.
    static void SendVca(int subKind, VcaData &data, const Sender &send);

    Clock m_clock;
    std::array<std::atomic<qint64>, kSlotCount> m_lastEventTime;
    std::array<std::atomic<qint64>, kSlotCount> m_eventState;
    std::atomic<int> m_recordingState{0};
    // Worker thread only.
    VcaData m_vcaData;
    QMap<int, QVariant> m_lineCounters;
};

} // namespace devport1
