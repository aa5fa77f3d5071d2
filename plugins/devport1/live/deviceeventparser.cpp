/*
 * Turns text records of the device into event records and analytics blocks, and hands them to a
 * sender that the caller passes in. An event record is split into a key table, then read in a
 * fixed order: plain state events, voice, analytics events, rule set. One output record is reused
 * all the way through, so a qualifier or wait time set by one event can carry over to the next.
 * Two tables indexed by slot hold when an event was last sent and whether it still lasts.
 * Detection reports take a separate path and go out without repeat suppression.
 */
#include "deviceeventparser.h"

#include <QDateTime>
#include <QStringList>
#include <QVector>

#include <algorithm>

namespace devport1 {

namespace {

// Event slots: one repeat-suppression entry per kind of event.
enum EventSlot {
    kSlotMotion = 0,
    kSlotAlarm1 = 1,
    kSlotTriggerAny = 5,
    kSlotTrigger1 = 6,
    kSlotOnBoot = 10,
    kSlotVideoLoss = 11,
    kSlotVoice = 12,
    kSlotTampering = 30,
    kSlotFlame = 36,
};

// Values for the eventType field of an outgoing record. 0 is not used here, because Fire takes it
// to mean that there is nothing to send.
enum EventType {
    kEventMotion = 2,
    kEventVideoLoss = 3,
    kEventAlarmIn = 6,
    kEventTrigger = 7,
    kEventBoot = 8,
    kEventVoice = 9,
    kEventVca = 14,
    kEventLineCounter = 16,
    kEventTampering = 20,
    kEventFlame = 23,
};

// How a state event sets the qualifier when it is sent.
enum QualifierKind {
    // Relies on the record being shared: with alarm2=1 and vloss=1 in one record, both due, alarm2
    // sets the qualifier to 1 and vloss goes out with that same 1.
    kKeep,        // whatever an earlier event of the record left
    kWhenOne,     // the number when the value is 1, else kept
    kFixed,       // always the number
};

// One row per plain key: the slot that suppresses its repeats, the type that is sent, and the rule
// for the qualifier. A new row needs a slot below kSlotCount.
struct StateEvent {
    const char *key;
    int slot;
    int type;
    QualifierKind kind;
    int qualifier;
};

// In the order they are looked at; "alarm" and "record" come between
// "alarm4" and "vloss".
const StateEvent kLeadingEvents[] = {
    {"onboot", kSlotOnBoot, kEventBoot, kKeep, 0},
    {"trigger1", kSlotTrigger1, kEventTrigger, kWhenOne, 1},
    {"trigger2", kSlotTrigger1 + 1, kEventTrigger, kWhenOne, 2},
    {"trigger3", kSlotTrigger1 + 2, kEventTrigger, kWhenOne, 3},
    {"trigger4", kSlotTrigger1 + 3, kEventTrigger, kWhenOne, 4},
    {"trigger", kSlotTriggerAny, kEventTrigger, kWhenOne, -1},
    {"motion", kSlotMotion, kEventMotion, kKeep, 0},
    {"flamedetect", kSlotFlame, kEventFlame, kKeep, 0},
    {"alarm1", kSlotAlarm1, kEventAlarmIn, kFixed, 0},
    {"alarm2", kSlotAlarm1 + 1, kEventAlarmIn, kFixed, 1},
    {"alarm3", kSlotAlarm1 + 2, kEventAlarmIn, kFixed, 2},
    {"alarm4", kSlotAlarm1 + 3, kEventAlarmIn, kFixed, 3},
};
// Kept apart from the leading table because the order decides which qualifier a kKeep row
// inherits.
const StateEvent kTrailingEvents[] = {
    {"vloss", kSlotVideoLoss, kEventVideoLoss, kKeep, 0},
    {"tampering", kSlotTampering, kEventTampering, kKeep, 0},
};

// Analytics rule types: their slot and device event type.
struct RuleKind {
    // Rule types 10 and 15 share their slots with the plain "tampering" and "flamedetect" keys. A
    // rule event therefore also holds back the plain one, and the other way round for the wait
    // time.
    int ruleType;
    int slot;
    int type;
};
const RuleKind kRuleKinds[] = {
    {1, 15, kEventLineCounter}, {2, 16, 17}, {3, 17, 18}, {10, kSlotTampering, kEventTampering},
    {11, 13, 15}, {12, 35, 22}, {13, 19, 19}, {14, 34, 21}, {15, kSlotFlame, kEventFlame},
};

// Returns null for a type that is not in the table; callers then skip the event or report type 0.
const RuleKind *FindRuleKind(int ruleType)
{
    for (const RuleKind &k : kRuleKinds) {
        if (k.ruleType == ruleType)
            return &k;
    }
    return nullptr;
}

// Reads "key=value" lines; a later line of the same key wins. A value that
// itself holds "=" is skipped unless secondOfMany is set.
QHash<QString, QString> ReadLines(const QString &record, bool secondOfMany)
{
    // The whole record is put in lower case first, values included, so lookups must use lower-case
    // keys and rule names come out in lower case.
    QHash<QString, QString> keys;
    const QString text = record.toLower();
    const QVector<QStringRef> lines = text.splitRef(QStringLiteral("\r\n"), Qt::KeepEmptyParts);
    for (const QStringRef &line : lines) {
        if (line.isEmpty())
            continue;
        // "key=" has only one part left after empty ones are skipped, so it is not stored and
        // counts as an absent key. With secondOfMany, "a=b=c" stores "b" under "a".
        const QVector<QStringRef> parts = line.split(QLatin1Char('='), Qt::SkipEmptyParts);
        if (parts.size() == 2 || (parts.size() > 2 && secondOfMany))
            keys.insert(parts[0].toString(), parts[1].toString());
    }
    return keys;
}

// A missing key gives an empty string and so 0 as well. Code that must tell "absent" from "0" has
// to test the table with contains or constFind.
int Number(const QString &text)
{
    return text.toInt(nullptr, 10);  // 0 when it is not a number
}

int Number(const QHash<QString, QString> &keys, const QString &key)
{
    return Number(keys.value(key));
}

QString Numbered(const char *pattern, int n)
{
    return QString::fromLatin1(pattern).arg(n);
}

// "12,34" gives (12, 34), and "12" alone gives (12, 0).
QPoint Point(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    return QPoint(Number(parts.value(0)), parts.size() > 1 ? Number(parts.value(1)) : 0);
}

// Counts from the record ("object_total_count", point counts) are capped by
// the entries that are really there, so a record cannot make the parser
// loop or allocate beyond its own size. Per item: how many point keys
// "<prefix><point>_<item>" it has.
QHash<int, int> PointKeysPerItem(const QHash<QString, QString> &keys, const QString &prefix)
{
    QHash<int, int> counts;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        // For the prefix "rule_point_", the key "rule_point_2_3" leaves "2_3" and adds one to item
        // 3. "rule_point_size_3" has the same prefix, but "size" is not a number, so it is not
        // counted.
        const QStringRef rest = it.key().midRef(prefix.size());
        const int sep = rest.indexOf(QLatin1Char('_'));
        if (sep <= 0)
            continue;
        bool okPoint = false, okItem = false;
        rest.left(sep).toInt(&okPoint, 10);
        const int item = rest.mid(sep + 1).toInt(&okItem, 10);
        if (okPoint && okItem)
            ++counts[item];
    }
    return counts;
}

QVector<QPoint> ReadPoints(const QHash<QString, QString> &keys, const char *pattern, int item, int count,
                           const QHash<int, int> &present)
{
    QVector<QPoint> points;
    // A stated count of 5 with 3 point keys present reads 3 points. A negative count, or an item
    // without point keys, gives an empty list.
    const int n = std::min(count, present.value(item));
    for (int p = 1; p <= n; ++p)
        points.append(Point(keys.value(QString::fromLatin1(pattern).arg(p).arg(item))));
    return points;
}

} // namespace

CDeviceEventParser::CDeviceEventParser(Clock clock) : m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // Both tables are filled explicitly, since before C++20 a default-constructed atomic holds no
    // defined value. A last time of 0 lies so far back on a clock counting from 1970 that the
    // first event is due at once.
    for (int i = 0; i < kSlotCount; ++i) {
        m_lastEventTime[i] = 0;
        m_eventState[i] = 0;
    }
}

// The last times stay, so an event that returns within the wait time after a lost stream is still
// held back. ClearAll resets those too.
void CDeviceEventParser::ClearEventState()
{
    for (auto &s : m_eventState)
        s = 0;
}

void CDeviceEventParser::ClearAll()
{
    for (int i = 0; i < kSlotCount; ++i) {
        m_lastEventTime[i] = 0;
        m_eventState[i] = 0;
    }
}

// The wait must be exceeded, not just reached: after a report at 10000 with duration 3000, 13000
// is too early and 13001 is due. If the clock steps back, the difference is negative and the slot
// stays quiet until time catches up.
bool CDeviceEventParser::Due(int slot, qint64 now, int duration) const
{
    return now - m_lastEventTime[slot].load() > duration;
}

// Time and state are written before the sender runs, so a handler that clears the tables during
// the call is not overwritten afterwards. They are written without a sender too, so the event
// counts as reported. Only eventType is reset at the end; the other fields stay for later events
// of the record.
void CDeviceEventParser::Fire(int slot, qint64 now, int type, _PDIEVENTDATA &rec, const Sender &send)
{
    m_lastEventTime[slot] = now;
    rec.eventType = type;
    m_eventState[slot] = 1;
    if (rec.eventType != 0 && send)
        send(&rec);
    rec.eventType = 0;
}

void CDeviceEventParser::ParseEventRecord(const QString &record, const Sender &send)
{
    if (record.isEmpty() || record.size() > kMaxEventRecord)
        return;
    const qint64 now = m_clock();
    _PDIEVENTDATA rec;
    rec.eventType = 0;
    // Doubles as the wait time passed to Due, so changing this field changes the suppression of
    // the events that follow in the record.
    rec.value = kDuration;
    rec.subKind = -1;
    rec.channel = 0;
    rec.vaData = 0;
    const Keys keys = ReadLines(record, false);

    StateEvents(keys, now, rec, send);

    const QString voice = QStringLiteral("voice_recognition");
    if (keys.contains(voice)) {
        const QString status = QStringLiteral("voice_recognition_status");
        // A missing status ends the voice event just as a value of 0 does, since there would be
        // nothing to put in vaData.
        if (Number(keys, voice) == 0 || !keys.contains(status)) {
            m_eventState[kSlotVoice] = 0;
        } else if (m_eventState[kSlotVoice] == 0 && Due(kSlotVoice, now, rec.value)) {
            rec.vaData = Number(keys, status);
            Fire(kSlotVoice, now, kEventVoice, rec, send);
        }
    }

    const QString vca = QStringLiteral("vca");
    if (keys.contains(vca)) {
        // vca=0 skips only the events; the rule set is still read. It comes second because it
        // copies the line counters that AnalyticsEvents has just stored.
        if (Number(keys, vca) != 0)
            AnalyticsEvents(keys, now, rec, send);
        RuleSet(keys, send);
    }
}

// Reports a state when it begins, not while it lasts: an entry goes out only when its slot is idle
// and its wait time is over. A key with the value 0, or one that is not a number, sets the slot
// idle again.
void CDeviceEventParser::StateEvents(const Keys &keys, qint64 now, _PDIEVENTDATA &rec, const Sender &send)
{
    auto one = [&](const StateEvent &e) {
        const QString key = QString::fromLatin1(e.key);
        auto it = keys.constFind(key);
        // Absence ends only trigger1 to trigger4, slots 6 to 9. For the other keys it says
        // nothing, and the last known state stays.
        if (it == keys.cend()) {
            // A trigger that is no longer reported has ended.
            if (e.slot >= kSlotTrigger1 && e.slot < kSlotTrigger1 + 4)
                m_eventState[e.slot] = 0;
            return;
        }
        const int value = Number(*it);
        if (value == 0) {
            m_eventState[e.slot] = 0;
            return;
        }
        // An event that is not yet due leaves the slot idle, so the next record tries again. With
        // reports of 1, 0 and 1 at 0, 1000 and 2000 ms after a first send at 0, the last is
        // silent, but a further 1 at 3001 is sent.
        if (m_eventState[e.slot] != 0 || !Due(e.slot, now, rec.value))
            return;
        if (e.kind == kFixed || (e.kind == kWhenOne && value == 1))
            rec.subKind = e.qualifier;
        Fire(e.slot, now, e.type, rec, send);
    };

    for (const StateEvent &e : kLeadingEvents)
        one(e);
    auto alarm = keys.constFind(QStringLiteral("alarm"));
    // Ends all four alarms at once. It runs after the alarm rows, so alarm=0 also ends an alarm
    // that was sent from this same record.
    if (alarm != keys.cend() && Number(*alarm) == 0) {
        for (int s = kSlotAlarm1; s < kSlotAlarm1 + 4; ++s)
            m_eventState[s] = 0;
    }
    auto recording = keys.constFind(QStringLiteral("record"));
    if (recording != keys.cend())
        m_recordingState = Number(*recording);
    for (const StateEvent &e : kTrailingEvents)
        one(e);
}

void CDeviceEventParser::AnalyticsEvents(const Keys &keys, qint64 now, _PDIEVENTDATA &rec, const Sender &send)
{
    // Capped by the number of keys, which bounds the loop when the stated total is huge. A
    // negative total runs it not at all.
    const int total = std::min(Number(keys, QStringLiteral("event_total_count")), int(keys.size()));
    for (int j = 1; j <= total; ++j) {
        const RuleKind *kind = FindRuleKind(Number(keys, Numbered("event_rule_type_%1", j)));
        if (!kind)
            continue;
        // Set before Due is asked, so a type 10 rule is itself judged by the 5 ms wait instead of
        // 3000, and so are the rules after it in the record.
        if (kind->ruleType == 10)
            rec.value = 5;  // for the rest of this record
        else if (kind->ruleType == 12)
            rec.subKind = Number(keys, Numbered("event_enter_mode_%1", j));
        // Only the time is tested, not the state, so a lasting rule event is sent again after each
        // wait. Two rules of one kind in one record share a slot: once the first is sent, the
        // second is held back. Skipping here also leaves the stored line counts alone, so the next
        // comparison is against the counts last sent.
        if (!Due(kind->slot, now, rec.value))
            continue;
        const int rule = Number(keys, Numbered("event_rule_index_%1", j));
        rec.vaData = rule;
        if (kind->ruleType == 2) {
            rec.subKind = Number(keys, Numbered("event_enter_mode_%1", j));
        } else if (kind->ruleType == 1) {
            const QString text = keys.value(Numbered("event_line_counter_%1", j));
            const QStringList counts = text.split(QLatin1Char(','));
            // The first count goes into the upper 16 bits and the second into the lower: "3,5"
            // becomes 3 * 65536 + 5 = 196613. The shift is done unsigned to avoid signed overflow.
            rec.vaData2 = int((unsigned(Number(counts.value(0))) << 16) | unsigned(Number(counts.value(1))));
            rec.subKind = LineCounterQualifier(rule, text);
        }
        Fire(kind->slot, now, kind->type, rec, send);
    }
}

// Which of the two counts moved: 1 the first, 2 the second, 0 neither.
int CDeviceEventParser::LineCounterQualifier(int rule, const QString &text)
{
    const QStringList now = text.split(QLatin1Char(','));
    const QString a = now.value(0), b = now.value(1);
    const int na = Number(a), nb = Number(b);
    QVariant &stored = m_lineCounters[rule];
    const QString previous = stored.toString();
    const QStringList before = previous.split(QLatin1Char(','));
    int qualifier = 0;
    // With nothing to compare against, a single non-zero count tells which one moved. Two non-zero
    // counts cannot, so the result is 0.
    if (previous.isEmpty() || before.size() != 2) {
        if (na != 0 && nb != 0)
            qualifier = 0;
        else if (na != 0)
            qualifier = 1;
        else if (nb != 0)
            qualifier = 2;
    } else if (a != before[0]) {
        // The first count is looked at first: from "3,5" to "4,6" gives 1. If it fell to 0 the
        // second decides, so "3,5" to "0,6" gives 2.
        qualifier = na != 0 ? 1 : nb != 0 ? 2 : 0;
    } else if (b != before[1]) {
        qualifier = nb != 0 ? 2 : na != 0 ? 1 : 0;
    }
    stored = QVariant(text);
    return qualifier;
}

// Rebuilds the stored rule set from the record and sends it if at least one rule was found.
// Without a non-zero "vca_rule" the earlier set stays as it is. An absent "input_size" keeps the
// earlier width and height.
void CDeviceEventParser::RuleSet(const Keys &keys, const Sender &send)
{
    if (Number(keys, QStringLiteral("vca_rule")) == 0)
        return;
    m_vcaData.rules.clear();
    auto size = keys.constFind(QStringLiteral("input_size"));
    if (size != keys.cend()) {
        // "1920x1080" gives 1920 and 1080. An upper-case X works too, as the record is already in
        // lower case.
        const QStringList wh = size->split(QLatin1Char('x'));
        if (wh.size() >= 2) {
            m_vcaData.inputWidth = Number(wh[0]);
            m_vcaData.inputHeight = Number(wh[1]);
        }
    }
    const QHash<int, int> pointKeys = PointKeysPerItem(keys, QStringLiteral("rule_point_"));
    const int total = std::min(Number(keys, QStringLiteral("rule_total_count")), int(keys.size()));
    for (int i = 1; i <= total; ++i) {
        const int type = Number(keys, Numbered("rule_type_%1", i));
        // Type 15 is a fixed grid rule that only rule 9 carries.
        if (type == 0 || (type == 15 && i != 9))
            continue;
        VcaRule rule;
        rule.number = i;
        // Takes the text stored by LineCounterQualifier for the same number, so a rule whose
        // counts have not been seen yet has no counter here.
        if (type == 1 && m_lineCounters.contains(i))
            rule.lineCounter = m_lineCounters.value(i);
        rule.name = keys.value(Numbered("rule_name_%1", i));
        rule.type = type;
        const QString map = Numbered("rule_map_%1", i);
        if (keys.contains(map)) {
            if (type == 15) {
                rule.gridColumns = Number(keys, Numbered("rule_grid_col_%1", i));
                rule.gridRows = Number(keys, Numbered("rule_grid_row_%1", i));
            } else {
                // Other types share one grid size for the whole record, while type 15 has its own
                // keys per rule.
                rule.gridColumns = Number(keys, QStringLiteral("grid_col"));
                rule.gridRows = Number(keys, QStringLiteral("grid_row"));
            }
            rule.map = keys.value(map);
        }
        const QString mode = Numbered("rule_mode_%1", i);
        if (keys.contains(mode))
            rule.mode = Number(keys, mode);
        const QString pointSize = Numbered("rule_point_size_%1", i);
        if (keys.contains(pointSize))
            rule.points = ReadPoints(keys, "rule_point_%1_%2", i, Number(keys, pointSize), pointKeys);
        m_vcaData.time = 0;
        m_vcaData.rules.append(rule);
    }
    if (!m_vcaData.rules.isEmpty())
        SendVca(0, m_vcaData, send);
}

void CDeviceEventParser::ParseVcaRecord(const QString &record, const Sender &send)
{
    const Keys keys = ReadLines(record, true);
    // Local to this call, unlike the stored rule set; the sender gets its address and must not
    // keep it.
    VcaData block;
    const qint64 now = m_clock();
    if (Number(keys, QStringLiteral("vca_rule")) == 0 || Number(keys, QStringLiteral("vca_object")) == 0)
        return;
    const int total = std::min(Number(keys, QStringLiteral("object_total_count")), int(keys.size()));
    if (total <= 0)
        return;
    const QHash<int, int> pointKeys = PointKeysPerItem(keys, QStringLiteral("object_point_"));
    for (int i = 1; i <= total; ++i) {
        VcaObject object;
        object.id = Number(keys, Numbered("object_id_%1", i));
        object.points = ReadPoints(keys, "object_point_%1_%2", i,
                                   Number(keys, Numbered("object_point_size_%1", i)), pointKeys);
        object.classify = Number(keys, Numbered("object_classify_%1", i));
        const int eventType = Number(keys, Numbered("object_event_type_%1", i));
        const RuleKind *kind = FindRuleKind(eventType);
        // Translates the rule type to the device event type, for example 2 to 17; an unknown one
        // becomes 0.
        object.eventType = kind ? kind->type : 0;
        block.time = now;
        if (eventType == 15 || object.classify == 6)
            block.fireObjects.append(object);
        else
            block.objects.append(object);
    }
    SendVca(1, block, send);
}

// The record carries the address of data as an integer in vaData. Neither Due nor Fire is
// involved, so these blocks are not held back as repeats.
void CDeviceEventParser::SendVca(int subKind, VcaData &data, const Sender &send)
{
    if (!send)
        return;
    _PDIEVENTDATA rec;
    rec.eventType = kEventVca;
    rec.value = kDuration;
    rec.subKind = subKind;
    rec.channel = 0;
    rec.vaData = reinterpret_cast<std::intptr_t>(&data);
    send(&rec);
}

} // namespace devport1
