// Replies of the recording CGI "/playback/search.php": an HTTP body of
// key=value pairs joined by "&", lists inside a value joined by "," and the
// fields of one event joined by "|".
#include "recordreplies.h"

#include <algorithm>
#include <utility>

namespace devport1 {

namespace {

// Flags of a comma-separated list: entry i sets flag i to '1' when its
// number is above 0, else '0'; empty entries leave their flag.
template <std::size_t N>
void ReadFlags(const QByteArray &list, char (&flags)[N])
{
    const QList<QByteArray> entries = list.split(',');
    for (int i = 0; i < entries.size() && i < int(N); ++i) {
        if (!entries[i].isEmpty())
            flags[i] = ReplyNumber(entries[i]) > 0 ? '1' : '0';
    }
}

struct EventCode
{
    int searchCode; // what the search object hands the manager
    int deviceCode; // what the device reports
    int hostBit;    // what the host names it by
    int pageKind;   // the host's event search page: 0 alarm, 1 motion, 2 video loss; -1 none
};
const EventCode kEventCodes[] = {
    {8, 1, 32, -1}, {6, 2, 64, 0}, {7, 3, 128, -1}, {2, 4, 256, 1}, {3, 5, 512, 2},
};
// The event search page's "All Event".
constexpr int kPageKindAll = 14;

QDateTime ReadingOf(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

// The to column of the first row whose from column holds value; 0 when none.
int Translate(int EventCode::*from, int value, int EventCode::*to)
{
    for (const EventCode &c : kEventCodes) {
        if (c.*from == value)
            return c.*to;
    }
    return 0;
}

// "&<side>_year=…&<side>_second=…", the six fields of one end of a range.
QString RangeEndFields(const char *side, const QDateTime &at)
{
    const QDate d = at.date();
    const QTime t = at.time();
    const std::pair<const char *, int> fields[] = {
        {"year", d.year()}, {"month", d.month()},   {"day", d.day()},
        {"hour", t.hour()}, {"minute", t.minute()}, {"second", t.second()},
    };
    QString q;
    for (const auto &f : fields)
        q += QLatin1Char('&') + QLatin1String(side) + QLatin1Char('_') + QLatin1String(f.first) + QLatin1Char('=')
             + QString::number(f.second);
    return q;
}

} // namespace

bool ParseSearchReply(const QByteArray &body, SearchReplyPairs *pairs)
{
    pairs->clear();
    if (body.isEmpty())
        return false;
    for (const QByteArray &part : body.split('&')) {
        if (part.isEmpty() || part == "=")
            continue;
        QList<QByteArray> pieces = part.split('=');
        pieces.removeAll(QByteArray());
        if (pieces.isEmpty())
            continue;
        pairs->emplace_back(pieces[0], pieces.size() > 1 ? pieces[1] : QByteArray());
    }
    return true;
}

int ReplyNumber(const QByteArray &value)
{
    bool ok = false;
    const int n = value.trimmed().toInt(&ok, 10);
    return ok ? n : 0;
}

void ReadRecordStatus(const SearchReplyPairs &pairs, RecordStatusReply *r)
{
    for (const auto &kv : pairs) {
        const QByteArray &k = kv.first;
        const QByteArray &v = kv.second;
        if (k == "year")
            r->year = std::int16_t(ReplyNumber(v));
        else if (k == "month")
            r->month = std::uint8_t(ReplyNumber(v));
        else if (k == "day")
            r->day = std::uint8_t(ReplyNumber(v));
        else if (k == "hour")
            r->hour = std::uint8_t(ReplyNumber(v));
        else if (k == "minute")
            r->minute = std::uint8_t(ReplyNumber(v));
        else if (k == "day_list")
            ReadFlags(v, r->dayFlags);
        else if (k == "hour_list")
            ReadFlags(v, r->hourFlags);
        else if (k == "minute_list")
            ReadFlags(v, r->minuteFlags);
    }
}

void ReadRecordEdge(const SearchReplyPairs &pairs, RecordEdgeReply *r)
{
    for (const auto &kv : pairs) {
        int *field = kv.first == "year"         ? &r->year
                     : kv.first == "month"      ? &r->month
                     : kv.first == "day"        ? &r->day
                     : kv.first == "hour"       ? &r->hour
                     : kv.first == "minute"     ? &r->minute
                     : kv.first == "time_index" ? &r->index
                                                : nullptr;
        if (field)
            *field = ReplyNumber(kv.second);
    }
}

qint64 ReadClipSize(const SearchReplyPairs &pairs)
{
    for (const auto &kv : pairs) {
        if (kv.first != "clipcopy_size")
            continue;
        bool ok = false;
        const qint64 size = kv.second.trimmed().toLongLong(&ok, 10);
        return ok && size > 0 ? size : 0;
    }
    return 0;
}

QList<RecordedEvent> ReadEventList(const SearchReplyPairs &pairs, const QDateTime &from, const QDateTime &to,
                                   const QList<int> &codes)
{
    QList<RecordedEvent> out;
    const qint64 first = from.toMSecsSinceEpoch();
    const qint64 last = to.toMSecsSinceEpoch();
    for (const auto &kv : pairs) {
        if (kv.first != "event_list")
            continue;
        for (const QByteArray &item : kv.second.split(',')) {
            const QList<QByteArray> fields = item.split('|');
            if (fields.size() < 4)
                continue;
            RecordedEvent e;
            e.code = ReplyNumber(fields[0]);
            e.value = ReplyNumber(fields[3]);
            e.time = ReadingOf(QDate::fromString(QString::fromLatin1(fields[1]), QStringLiteral("yyyy-MM-dd")),
                               QTime::fromString(QString::fromLatin1(fields[2]), QStringLiteral("hh:mm:ss")));
            if (!e.time.isValid() || !codes.contains(e.code))
                continue;
            const qint64 at = e.time.toMSecsSinceEpoch();
            if (at >= first && at <= last)
                out.append(e);
        }
    }
    return out;
}

QString EventText(const QList<RecordedEvent> &events, int first, int last)
{
    QString text;
    if (first < 0 || first >= events.size())
        return text;
    const int end = std::min(last, events.size() - 1);
    for (int i = first; i <= end; ++i) {
        if (i > first)
            text += QLatin1Char(',');
        text += QStringLiteral("%1|%2%3")
                    .arg(1)
                    .arg(EventBitOfDeviceCode(events[i].code))
                    .arg(events[i].time.toString(QStringLiteral("|yyyy-MM-dd|hh:mm:ss")));
    }
    return text;
}

int EventBitOfDeviceCode(int code)
{
    return Translate(&EventCode::deviceCode, code, &EventCode::hostBit);
}

int DeviceCodeOfSearchCode(int code)
{
    return Translate(&EventCode::searchCode, code, &EventCode::deviceCode);
}

QList<int> SearchCodesOfHostTypes(const QList<int> &types)
{
    QList<int> codes;
    for (const EventCode &c : kEventCodes) {
        for (int type : types) {
            if (type == c.hostBit || type == c.pageKind || type == kPageKindAll) {
                codes.append(c.searchCode);
                break;
            }
        }
    }
    return codes;
}

int SearchCodeOfHostBit(int bit)
{
    return Translate(&EventCode::hostBit, bit, &EventCode::searchCode);
}

QByteArray MonthQuery(int year, int month)
{
    return QStringLiteral("method=get_month&year=%1&month=%2").arg(year).arg(month).toLatin1();
}

QByteArray HourQuery(int year, int month, int day, int hour)
{
    return QStringLiteral("method=get_hour&year=%1&month=%2&day=%3&hour=%4&minute=0")
        .arg(year)
        .arg(month)
        .arg(day)
        .arg(hour)
        .toLatin1();
}

QByteArray EdgeQuery(bool first)
{
    return first ? QByteArray("method=gotofirst") : QByteArray("method=gotolast");
}

QByteArray EventQuery(const QDate &start, const QDate &end)
{
    return QStringLiteral("method=get_event&event_type=0&start_date=%1&end_date=%2")
        .arg(start.toString(QStringLiteral("yyyy-MM-dd")), end.toString(QStringLiteral("yyyy-MM-dd")))
        .toLatin1();
}

QByteArray ClipSizeQuery(bool audio, const QDateTime &start, const QDateTime &end)
{
    QString q = QStringLiteral("method=get_clipcopy&audio=%1").arg(audio ? 1 : 0);
    q += RangeEndFields("start", start);
    q += RangeEndFields("end", end);
    return q.toLatin1();
}

QDateTime LocalClockReading(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

QDateTime AsUtcReading(const QDateTime &time)
{
    return QDateTime(time.date(), time.time(), Qt::UTC);
}

} // namespace devport1
