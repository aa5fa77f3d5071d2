// What the live object makes of the event session's records: status records
// (per-channel motion, alarm and video-loss masks and the device-wide flag)
// and text records (analytics events, rule sets and detected objects as
// key=value lines) become the host's device events, repeats held back.
// Socket-free, so tests and fuzzers drive it; it is called on one thread
// at a time (the event session's receive path), apart from the device
// flag, which the watchdog and a lost link clear from elsewhere.
#pragma once

#include <pdi/pdirecords.h>
#include <pdi/vcadata.h>

#include <QByteArray>
#include <QHash>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace devport3 {

struct _PWTEVENTRECORD;

// This plug-in's names of the analytics blocks the host receives: the same
// records as every plug-in's, since the host reads them by one layout.
using VcaChannelInfo = VcaData;
using VcaRuleInfo = VcaRule;
using VcaObjectInfo = VcaObject;

// The host's event type for a DVR rule type, 0 for one not in the table.
int Devport3VcaEventType(int dvrRuleType);

// The key=value lines of one text, lower-cased; a later line wins.
class CDevport3TextKeys {
public:
    explicit CDevport3TextKeys(const QByteArray &text);
    bool Has(const QByteArray &key) const { return m_values.contains(key); }
    QByteArray Text(const QByteArray &key) const { return m_values.value(key); }
    // 0 for an absent key or a value that is not a decimal integer.
    int Number(const QByteArray &key) const;
    // A count the text gives, cut to the number of lines it holds: no loop
    // over it runs longer than the text could describe.
    int Bounded(int count) const { return count < m_lines ? count : m_lines; }

private:
    QHash<QByteArray, QByteArray> m_values;
    int m_lines = 0;
};

class CDevport3Events {
public:
    static constexpr int kChannels = 32;
    static constexpr uint32_t kStatusRecord = 35;
    static constexpr uint32_t kTextRecord = 82;
    static constexpr size_t kMaxTextPiece = 2048;      // taken of one record
    static constexpr int kMaxPendingText = 64 * 1024;  // per channel, unterminated
    static constexpr int kMaxCounterTexts = 1024;      // per channel
    static constexpr int kSuppressSeconds = 3;
    static constexpr int kStatusHold = 2000;
    static constexpr int kTextHold = 3000;

    enum EventType {
        kMotion = 2,
        kVideoLoss = 3,
        kAlarmInput = 6,
        kDeviceFlag = 11,
        kVcaSet = 14,
        kLineCounter = 16,
    };

    // send gets each event; the record and what it points to live for the
    // call only. nowMs is the clock (ms since 1970) repeats are held by.
    typedef std::function<void(_PDIEVENTDATA *event)> Sender;
    typedef std::function<qint64()> Clock;

    CDevport3Events(Sender send, Clock nowMs);

    // A record of the event session: status (35) or text (82); others are
    // ignored. A text's payload pointer must cover its length.
    void OnRecord(const _PWTEVENTRECORD &record);
    void OnStatus(const uint8_t *header);
    // The channel is the record's; one outside 0 to 31 is dropped.
    void OnText(uint32_t channel, uint32_t time, const uint8_t *text, size_t length);

    // The device-wide flag: set by a status record, cleared by a lost link
    // or the watchdog (any thread).
    bool DeviceFlag() const { return m_deviceFlag.load(); }
    void ClearDeviceFlag() { m_deviceFlag.store(false); }

    // The stored rule set of a channel (0 to 31).
    const VcaChannelInfo &Rules(int channel) const { return m_vca[channel & (kChannels - 1)]; }
    // Text still waiting for its end, per channel.
    int PendingText(int channel) const { return m_pending[channel & (kChannels - 1)].size(); }

    // A status record's date bytes read as local time; 0 when they make no date.
    static int32_t StatusTime(const uint8_t *header);
    // A text record's time: its UTC reading taken as local time.
    static int32_t TextTime(uint32_t time);

private:
    typedef std::pair<int, int> Key;  // (event type, channel)

    void StatusBit(int type, int channel, bool set, int subKind, int32_t time, bool &active);
    bool Pass(int type, int channel);
    void Send(_PDIEVENTDATA &event);
    void ParseText(int channel, uint32_t time, const QByteArray &text);
    void ParseEvents(int channel, uint32_t time, const CDevport3TextKeys &keys);
    int Direction(int channel, int rule, const QByteArray &counter, int &packed);
    void ParseRules(int channel, const CDevport3TextKeys &keys);
    void ParseObjects(int channel, const CDevport3TextKeys &keys);

    Sender m_send;
    Clock m_now;
    bool m_motion[kChannels] = {};
    bool m_alarm[kChannels] = {};
    bool m_videoLoss[kChannels] = {};
    std::atomic<bool> m_deviceFlag{false};
    std::map<Key, qint64> m_last;  // ms of the last event sent
    QByteArray m_pending[kChannels];
    VcaChannelInfo m_vca[kChannels];
    // The last line-counter text per channel and rule number.
    std::map<int, QByteArray> m_counters[kChannels];
};

} // namespace devport3
