/*
 * Sorts each record by its type word and takes one of two paths to the same sender. Status masks
 * go bit by bit through StatusBit, which reacts to a bit that was clear before; text is collected
 * per channel until a blank line ends it, then split into keys for the event, rule and object
 * parsers. Status and analytics events share the repeat filter in Pass, while rule and object sets
 * go out unfiltered. Events are parsed before rules, because they store the counter texts that the
 * rules then copy.
 */
#include "liveevents.h"

#include "devport3log.h"

#include <devport3/pwt/pwteventcmdmanager.h>
#include <devport3/pwt/pwtprotocol.h>

#include <QDateTime>
#include <QDebug>
#include <QList>

namespace devport3 {

namespace {

const QByteArray kTerminator("\r\n\r\n");

int ToNumber(const QByteArray &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

// "x,y" into a point; false unless it splits into exactly two parts.
bool ReadPoint(const QByteArray &text, QPoint &point)
{
    const QList<QByteArray> parts = text.split(',');
    if (parts.size() != 2)
        return false;
    // Only the split is checked, not the numbers: "7,x" still reads, as (7, 0).
    point = QPoint(ToNumber(parts[0]), ToNumber(parts[1]));
    return true;
}

QByteArray Indexed(const char *pattern, int a)
{
    return QByteArray(pattern).replace("%1", QByteArray::number(a));
}

QByteArray Indexed(const char *pattern, int a, int b)
{
    // "rule_point_%1_%2" with 3 and 1 gives "rule_point_3_1".
    return Indexed(pattern, a).replace("%2", QByteArray::number(b));
}

// Points 1 to count of item's outline, each under pattern (%1 the point,
// %2 the item); false at the first one that does not read.
bool ReadOutline(const CDevport3TextKeys &keys, const char *pattern, int count, int item, QVector<QPoint> *points)
{
    for (int p = 1; p <= count; ++p) {
        QPoint point;
        const bool good = ReadPoint(keys.Text(Indexed(pattern, p, item)), point);
        // A point that fails is appended all the same, so after false the list is partial and both
        // callers drop the whole item. A missing key fails too, while a count of 0 succeeds with
        // no points.
        points->append(point);
        if (!good)
            return false;
    }
    return true;
}

// The analytics set of a channel for the host: its rules (kind 0) or its
// objects (kind 1).
_PDIEVENTDATA VcaSetEvent(int channel, int kind, void *set)
{
    _PDIEVENTDATA event;
    event.eventType = CDevport3Events::kVcaSet;
    event.value = CDevport3Events::kTextHold;
    event.subKind = kind;
    event.channel = channel;
    // Only the address travels in the event. An object set lives on ParseObjects' stack, so the
    // receiver must be done with it when the sender returns.
    event.vaData = reinterpret_cast<std::intptr_t>(set);
    return event;
}

} // namespace

// An unlisted type gives 0, which the callers treat differently: ParseEvents skips the event,
// ParseObjects keeps the object with type 0.
int Devport3VcaEventType(int dvrRuleType)
{
    switch (dvrRuleType) {
    case 1: return 16;
    case 2: return 17;
    case 3: return 18;
    case 10: return 20;
    case 11: return 15;
    case 12: return 22;
    case 13: return 19;
    case 14: return 21;
    default: return 0;
    }
}

CDevport3TextKeys::CDevport3TextKeys(const QByteArray &text)
{
    const QByteArray lower = text.toLower();
    int from = 0;
    while (from <= lower.size()) {
        int end = lower.indexOf("\r\n", from);
        if (end < 0)
            end = lower.size();
        const QByteArray line = lower.mid(from, end - from);
        // Steps over the two-byte line break. On the last line, end is the text's size, so from
        // passes it and the loop stops.
        from = end + 2;
        if (line.isEmpty())
            continue;
        // Lines that yield no key count as well; Bounded needs an upper limit, not the number of
        // keys.
        ++m_lines;
        const QList<QByteArray> all = line.split('=');
        QList<QByteArray> parts;
        for (const QByteArray &p : all) {
            if (!p.isEmpty())
                parts.append(p);
        }
        // Empty parts are already gone, so "a==b" stores b under a, "a=" stores nothing and Has
        // stays false for it, and "a=b=c" is dropped.
        if (parts.size() == 2)
            m_values.insert(parts[0], parts[1]);
    }
}

int CDevport3TextKeys::Number(const QByteArray &key) const
{
    return ToNumber(m_values.value(key));
}

CDevport3Events::CDevport3Events(Sender send, Clock nowMs) : m_send(std::move(send)), m_now(std::move(nowMs))
{
    if (!m_now)
        m_now = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

void CDevport3Events::OnRecord(const _PWTEVENTRECORD &record)
{
    switch (pwt::U32(record.header, 12)) {
    case kStatusRecord:
        OnStatus(record.header);
        break;
    case kTextRecord:
        if (record.payload)
            OnText(pwt::U32(record.header, 20), pwt::U32(record.header, 28), record.payload,
                   pwt::U32(record.header, 24));
        break;
    default:
        break;
    }
}

// Bytes 36 to 41 are year, month, day, hour, minute and second, the year counted from 2000: 24, 3,
// 9, 14, 5, 0 is 2024-03-09 14:05:00 local time.
int32_t CDevport3Events::StatusTime(const uint8_t *header)
{
    const QDate date(2000 + header[36], header[37], header[38]);
    const QTime time(header[39], header[40], header[41]);
    if (!date.isValid() || !time.isValid())
        return 0;
    return int32_t(QDateTime(date, time, Qt::LocalTime).toSecsSinceEpoch());
}

int32_t CDevport3Events::TextTime(uint32_t time)
{
    // The DVR counts its own wall clock as if it were UTC.
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(qint64(time), Qt::UTC);
    // Keeps the date and clock reading and changes only the zone. On a host two hours ahead of
    // UTC, 7200 reads as 02:00 and gives 0.
    return int32_t(QDateTime(utc.date(), utc.time(), Qt::LocalTime).toSecsSinceEpoch());
}

bool CDevport3Events::Pass(int type, int channel)
{
    const qint64 now = m_now();
    // A pair seen for the first time starts 5000 ms in the past, so its first event passes. Whole
    // seconds are compared: after 3999 ms the result is 3 and the event is held, after 4000 ms it
    // passes. A held event leaves the stored time alone, so steady repeats cannot extend the wait.
    const auto found = m_last.emplace(Key(type, channel), now - 5000).first;
    if ((now - found->second) / 1000 <= kSuppressSeconds)
        return false;
    found->second = now;
    return true;
}

void CDevport3Events::Send(_PDIEVENTDATA &event)
{
    if (m_send)
        m_send(&event);
}

void CDevport3Events::StatusBit(int type, int channel, bool set, int subKind, int32_t time, bool &active)
{
    if (!set) {
        active = false;
        return;
    }
    if (!active && Pass(type, channel)) {
        _PDIEVENTDATA event;
        event.eventType = type;
        event.value = kStatusHold;
        event.subKind = subKind;
        event.channel = channel;
        event.eventTime = time;
        Send(event);
    }
    // Set even when Pass held the event back, so a bit that simply stays set is not reported
    // later; it must clear and rise again.
    active = true;
}

void CDevport3Events::OnStatus(const uint8_t *header)
{
    const uint32_t motion = pwt::U32(header, 20);
    const uint32_t alarm = pwt::U32(header, 24);
    const uint32_t videoLoss = pwt::U32(header, 28);
    const int32_t time = StatusTime(header);
    for (int n = 0; n < kChannels; ++n) {
        const uint32_t bit = 1u << n;
        StatusBit(kMotion, n, motion & bit, -1, time, m_motion[n]);
        StatusBit(kAlarmInput, n, alarm & bit, 0, time, m_alarm[n]);
        StatusBit(kVideoLoss, n, videoLoss & bit, -1, time, m_videoLoss[n]);
    }
    bool device = m_deviceFlag.load();
    // The whole word must equal 1, it is not a mask. Once ClearDeviceFlag has run, a record that
    // still carries the flag counts as a new rise.
    StatusBit(kDeviceFlag, 0, pwt::U32(header, 32) == 1, -1, time, device);
    m_deviceFlag.store(device);
}

void CDevport3Events::OnText(uint32_t channel, uint32_t time, const uint8_t *text, size_t length)
{
    // The channel indexes the per-channel arrays here and in the parsers called below, which do
    // not check it again.
    if (channel >= uint32_t(kChannels)) {
        qCDebug(lcDevport3) << "[CPDILive::OnEventText] text of channel" << channel << "dropped";
        return;
    }
    QByteArray &pending = m_pending[channel];
    // Bytes of a record past kMaxTextPiece are discarded, not kept for the next call.
    pending.append(reinterpret_cast<const char *>(text), int(length < kMaxTextPiece ? length : kMaxTextPiece));
    int end;
    // One record may complete several texts, and a text may span records; it then gets the time of
    // the record that completed it. The remainder stays pending.
    while ((end = pending.indexOf(kTerminator)) >= 0) {
        const QByteArray one = pending.left(end + kTerminator.size());
        pending.remove(0, one.size());
        ParseText(int(channel), time, one);
    }
    // Checked after the complete texts are taken out, so only an unfinished remainder can trigger
    // the drop.
    if (pending.size() > kMaxPendingText) {
        qCDebug(lcDevport3) << "[CPDILive::OnEventText] unterminated text of" << pending.size() << "bytes on channel"
                            << channel << "dropped";
        pending.clear();
    }
}

void CDevport3Events::ParseText(int channel, uint32_t time, const QByteArray &text)
{
    // A text with event_time may bring rules too, but objects are read only from texts without it.
    if (text.contains("event_time")) {
        const CDevport3TextKeys keys(text);
        ParseEvents(channel, time, keys);
        ParseRules(channel, keys);
    } else if (text.contains("vca_rule")) {
        const CDevport3TextKeys keys(text);
        ParseRules(channel, keys);
        ParseObjects(channel, keys);
    }
}

// Tells which of the two counts in "a,b" moved since the rule's last text: 1 for the first, 2 for
// the second, 0 when undecided. The new text then replaces the old one.
int CDevport3Events::Direction(int channel, int rule, const QByteArray &counter, int &packed)
{
    const QList<QByteArray> parts = counter.split(',');
    const QByteArray a = parts.value(0);
    const QByteArray b = parts.value(1);
    const int av = ToNumber(a);
    const int bv = ToNumber(b);
    // The first count takes the high 16 bits: "4,1" packs to 4 * 65536 + 1 = 262145.
    packed = int(uint32_t(av) << 16 | uint32_t(bv));
    std::map<int, QByteArray> &texts = m_counters[channel];
    const auto before = texts.find(rule);
    int direction = 0;
    const QList<QByteArray> previous = before != texts.end() ? before->second.split(',') : QList<QByteArray>();
    if (before != texts.end() && !before->second.isEmpty() && previous.size() == 2) {
        // The first count is compared first: "3,5" to "4,5" gives 1, to "3,6" gives 2. A count
        // that changed to 0 is not reported as moved; the other one is named if it is non-zero, so
        // "3,5" to "0,5" gives 2 and to "0,0" gives 0.
        direction = a != previous[0] ? 1 : (b != previous[1] ? 2 : 0);
        if (direction == 1 && av == 0)
            direction = bv != 0 ? 2 : 0;
        else if (direction == 2 && bv == 0)
            direction = av != 0 ? 1 : 0;
    } else {
        // With no usable earlier text, a direction is given only when exactly one count is
        // non-zero.
        direction = av && bv ? 0 : av ? 1 : bv ? 2 : 0;
    }
    // Known rules are updated even at the limit; only new rule numbers are refused, which bounds
    // the map whatever numbers the texts carry.
    if (before != texts.end())
        before->second = counter;
    else if (int(texts.size()) < kMaxCounterTexts)
        texts.emplace(rule, counter);
    return direction;
}

void CDevport3Events::ParseEvents(int channel, uint32_t time, const CDevport3TextKeys &keys)
{
    if (keys.Number("vca") == 0)
        return;
    const int total = keys.Bounded(keys.Number("event_total_count"));
    for (int k = 1; k <= total; ++k) {
        const int type = Devport3VcaEventType(keys.Number(Indexed("event_rule_type_%1", k)));
        if (type == 0)
            continue;
        _PDIEVENTDATA event;
        event.eventType = type;
        event.value = kTextHold;
        event.channel = channel;
        const int rule = keys.Number(Indexed("event_rule_index_%1", k));
        event.vaData = rule;
        event.subKind = -1;
        event.vaData2 = 0;
        if (type == kLineCounter) {
            int packed = 0;
            // Runs ahead of Pass, so the counter text is stored even when the event is then held
            // back.
            event.subKind = Direction(channel, rule, keys.Text(Indexed("event_line_counter_%1", k)), packed);
            event.vaData2 = packed;
        } else if (type == 17 || type == 22) {
            event.subKind = keys.Number(Indexed("event_enter_mode_%1", k));
        }
        event.eventTime = TextTime(time);
        // The filter knows type and channel but not the rule: of two events of one type in the
        // same text, only the first can go out.
        if (Pass(type, channel))
            Send(event);
    }
}

void CDevport3Events::ParseRules(int channel, const CDevport3TextKeys &keys)
{
    if (keys.Number("vca_rule") == 0)
        return;
    VcaChannelInfo &info = m_vca[channel];
    // The stored set is replaced, not merged. The input size survives when the text gives none.
    info.rules.clear();
    if (keys.Has("input_size")) {
        const QList<QByteArray> size = keys.Text("input_size").split('x');
        if (size.size() == 2) {
            info.inputWidth = ToNumber(size[0]);
            info.inputHeight = ToNumber(size[1]);
        }
    }
    int stored = 0;
    const int total = keys.Bounded(keys.Number("rule_total_count"));
    for (int r = 1; r <= total; ++r) {
        VcaRuleInfo rule;
        rule.type = keys.Number(Indexed("rule_type_%1", r));
        if (rule.type == 0)
            continue;
        rule.number = r;
        rule.name = QString::fromUtf8(keys.Text(Indexed("rule_name_%1", r)));
        rule.lineCounter = 0;
        if (rule.type == 1) {
            // Finds the text ParseEvents stored under the same number, which must therefore match
            // the rule's position r here.
            const auto counter = m_counters[channel].find(r);
            if (counter != m_counters[channel].end())
                rule.lineCounter = QString::fromUtf8(counter->second);
        }
        const QByteArray map = Indexed("rule_map_%1", r);
        if (keys.Has(map)) {
            rule.gridColumns = keys.Number("grid_col");
            rule.gridRows = keys.Number("grid_row");
            rule.map = QString::fromUtf8(keys.Text(map));
        }
        const QByteArray mode = Indexed("rule_mode_%1", r);
        if (keys.Has(mode))
            rule.mode = keys.Number(mode);
        const QByteArray pointCount = Indexed("rule_point_size_%1", r);
        // A rule without a point count is kept with no outline; one whose outline does not read is
        // left out.
        if (keys.Has(pointCount)
            && !ReadOutline(keys, "rule_point_%1_%2", keys.Bounded(keys.Number(pointCount)), r, &rule.points))
            continue;
        info.rules.append(rule);
        info.time = 0;
        ++stored;
    }
    // No event goes out for an empty set, though the earlier rules are already cleared.
    if (stored == 0)
        return;
    _PDIEVENTDATA event = VcaSetEvent(channel, 0, &info);
    Send(event);
}

void CDevport3Events::ParseObjects(int channel, const CDevport3TextKeys &keys)
{
    if (keys.Number("vca_rule") == 0 || keys.Number("vca_object") == 0)
        return;
    // Built afresh for each text, so nothing carries over from the channel's last objects, unlike
    // the rules in m_vca.
    VcaChannelInfo found;
    found.time = m_now();
    const int total = keys.Bounded(keys.Number("object_total_count"));
    for (int g = 1; g <= total; ++g) {
        VcaObjectInfo object;
        object.id = keys.Number(Indexed("object_id_%1", g));
        const int points = keys.Bounded(keys.Number(Indexed("object_point_size_%1", g)));
        if (!ReadOutline(keys, "object_point_%1_%2", points, g, &object.points))
            continue;
        object.classify = keys.Number(Indexed("object_classify_%1", g));
        object.eventType = Devport3VcaEventType(keys.Number(Indexed("object_event_type_%1", g)));
        found.objects.append(object);
    }
    // When no object could be read, the host is not told, so it gets no empty set.
    if (found.objects.isEmpty())
        return;
    _PDIEVENTDATA event = VcaSetEvent(channel, 1, &found);
    Send(event);
}

} // namespace devport3
