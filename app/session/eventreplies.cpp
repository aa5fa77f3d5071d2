/*
 * Turns the text a device sends back for an event search into event items. ParseEventReply picks
 * the format row for the reply kind, splits the reply into records and has ParseRecord read each
 * one. It then looks up the record's channel among those the search asked for and copies position,
 * channel and key from the match. Nothing is shared between calls.
 */
#include "eventreplies.h"

namespace {

// One reply record.
struct EventRecord {
    int channel = -1;  // 1-based as the device writes it
    QString kind;
    QDateTime time;
    QString text;  // the fields after the time (POS text)
};

// How the records of a reply are written: separators, where the kind, the
// time and any text stand, and how the time reads.
struct ReplyFormat {
    const char *recordSeparator;
    char fieldSeparator;
    int kindField;  // -1: none
    int timeField;  // the time's fields from here on, joined
    int timeFields;
    const char *timeFormat;
    bool textAfterTime;
};

// By EventReplyKind.
const ReplyFormat kFormats[] = {
    {",", '|', 1, 2, 2, "yyyy-MM-ddhh:mm:ss", false},
    {",", '|', 1, 2, 1, "yyyyMMddhhmmss", false},
    {"\r\n", ';', -1, 1, 1, "yyyy-MM-dd hh:mm:ss", true},
};

bool ParseRecord(const ReplyFormat &format, const QString &text, EventRecord *out)
{
    // For kind 0, "3|7|2024-01-05|10:20:30" gives four fields. The time starts at field 2 and
    // takes 2, so timeEnd is 4, and the joined "2024-01-0510:20:30" fits the format, which has no
    // space.
    const QStringList f = text.split(QLatin1Char(format.fieldSeparator));
    const int timeEnd = format.timeField + format.timeFields;
    if (text.isEmpty() || f.size() < timeEnd)
        return false;
    bool number = false;
    out->channel = f[0].toInt(&number);
    if (!number)
        return false;
    if (format.kindField >= 0)
        out->kind = f[format.kindField];
    out->time = QDateTime::fromString(f.mid(format.timeField, format.timeFields).join(QString()),
                                      QLatin1String(format.timeFormat));
    // The digits stay as written and are only declared to be UTC; no hours are shifted.
    out->time.setTimeSpec(Qt::UTC);
    // Text may hold the field separator itself, so the remaining fields are joined again with it.
    if (format.textAfterTime)
        out->text = f.mid(timeEnd).join(QLatin1Char(format.fieldSeparator));
    return true;
}

} // namespace

QList<PB_EVENT_ITEM> ParseEventReply(int kind, const QString &reply, const QList<EVENT_REPLY_CHANNEL> &channels,
                                     int maxEvents, const QString &deviceName)
{
    QList<PB_EVENT_ITEM> events;
    // The kind is used as the index into kFormats, so a value outside the three rows ends here
    // with an empty list.
    if (kind < kEventReplyNormal || kind > kEventReplyPOS)
        return events;
    const ReplyFormat &format = kFormats[kind];
    for (const QString &text : reply.split(QLatin1String(format.recordSeparator))) {
        if (maxEvents >= 0 && events.size() >= maxEvents)
            break;
        EventRecord record;
        if (!ParseRecord(format, text, &record))
            continue;
        const EVENT_REPLY_CHANNEL *match = nullptr;
        for (const EVENT_REPLY_CHANNEL &c : channels) {
            // Records count channels from 1, the search from 0: record channel 3 matches the entry
            // with channel 2.
            if (c.channel == record.channel - 1) {
                match = &c;
                break;
            }
        }
        if (!match)
            continue;
        PB_EVENT_ITEM item;
        item.position = match->position;
        item.channel = match->channel;
        item.channelKey = match->key;
        item.deviceName = deviceName;
        item.kind = record.kind;
        // A kind that is not a number, or the empty kind of a POS record, gives code 0.
        item.code = record.kind.toInt();
        item.time = record.time;
        item.text1 = record.text;
        events.append(item);
    }
    return events;
}
