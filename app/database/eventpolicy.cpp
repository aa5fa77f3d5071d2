#include "eventpolicy.h"

#include <QObject>
#include <QtEndian>

EVENTPOLICY_STRUCT::EVENTPOLICY_STRUCT() : schedule(Database::defaultSchedule()) {}

namespace {

struct CodeName {
    int code;
    const char *name;
};

const CodeName kEventInNames[] = {
    {0, QT_TRANSLATE_NOOP("QObject", "Alarm1(Camera)")},   {1, QT_TRANSLATE_NOOP("QObject", "Alarm2(Camera)")},
    {2, QT_TRANSLATE_NOOP("QObject", "Motion")},           {3, QT_TRANSLATE_NOOP("QObject", "Trigger")},
    {4, QT_TRANSLATE_NOOP("QObject", "Disconnect")},       {5, QT_TRANSLATE_NOOP("QObject", "VideoLoss")},
    {7, QT_TRANSLATE_NOOP("QObject", "Audio Detection")},  {8, QT_TRANSLATE_NOOP("QObject", "VA Line")},
    {9, QT_TRANSLATE_NOOP("QObject", "VA Field")},         {10, QT_TRANSLATE_NOOP("QObject", "VA Absent")},
    {11, QT_TRANSLATE_NOOP("QObject", "VA Motion")},       {12, QT_TRANSLATE_NOOP("QObject", "VA Intrusion")},
    {13, QT_TRANSLATE_NOOP("QObject", "VA Loitering")},    {14, QT_TRANSLATE_NOOP("QObject", "VA Human Detect")},
    {15, QT_TRANSLATE_NOOP("QObject", "Flame Detect")},    {16, QT_TRANSLATE_NOOP("QObject", "HDD Error")},
    {17, QT_TRANSLATE_NOOP("QObject", "Tampering")},       {18, QT_TRANSLATE_NOOP("QObject", "Alarm3(Camera)")},
    {19, QT_TRANSLATE_NOOP("QObject", "Alarm4(Camera)")},  {20, QT_TRANSLATE_NOOP("QObject", "Alarm(Recorder)")},
};

const CodeName kEventOutNames[] = {
    {0, QT_TRANSLATE_NOOP("QObject", "PTZ")},          {1, QT_TRANSLATE_NOOP("QObject", "Popup")},
    {2, QT_TRANSLATE_NOOP("QObject", "Event Spot")},   {3, QT_TRANSLATE_NOOP("QObject", "Trigger")},
    {4, QT_TRANSLATE_NOOP("QObject", "Sound")},        {5, QT_TRANSLATE_NOOP("QObject", "Emergency Record")},
    {6, QT_TRANSLATE_NOOP("QObject", "Message Popup")},
};

template <size_t N>
QMap<QString, int> codesByName(const CodeName (&table)[N])
{
    QMap<QString, int> out;
    for (const CodeName &row : table)
        out.insert(QObject::tr(row.name), row.code);
    return out;
}

QString nameOf(const QMap<QString, int> &codes, int code)
{
    for (auto it = codes.cbegin(); it != codes.cend(); ++it)
        if (it.value() == code)
            return it.key();
    return QString();
}

} // namespace

const QMap<QString, int> &eventInCodes()
{
    static const QMap<QString, int> codes = codesByName(kEventInNames);
    return codes;
}

const QMap<QString, int> &eventOutCodes()
{
    static const QMap<QString, int> codes = codesByName(kEventOutNames);
    return codes;
}

QString eventInName(int code)
{
    return nameOf(eventInCodes(), code);
}

QString eventOutName(int code)
{
    return nameOf(eventOutCodes(), code);
}

namespace Database {

namespace {

constexpr int kDays = 7;
constexpr int kHours = 24;
constexpr quint32 kNullText = 0xFFFFFFFFu;

void putU32(QByteArray &out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

void putText(QByteArray &out, const QString &s)
{
    if (s.isNull()) {
        putU32(out, kNullText);
        return;
    }
    putU32(out, quint32(s.size()) * 2);
    for (QChar c : s) {
        char b[2];
        qToBigEndian(c.unicode(), b);
        out.append(b, 2);
    }
}

// Bounds-checked cursor: every read first checks the bytes left, and once a
// read fails every later one fails too.
class Reader {
public:
    explicit Reader(const QByteArray &bytes)
        : m_p(reinterpret_cast<const uchar *>(bytes.constData())), m_left(bytes.size())
    {
    }
    bool ok() const { return m_ok; }
    qint64 left() const { return m_left; }

    quint32 u32()
    {
        if (!need(4))
            return 0;
        const quint32 v = qFromBigEndian<quint32>(m_p);
        skip(4);
        return v;
    }
    quint8 u8()
    {
        if (!need(1))
            return 0;
        const quint8 v = *m_p;
        skip(1);
        return v;
    }
    QString text()
    {
        const quint32 bytes = u32();
        if (!m_ok || bytes == kNullText)
            return QString();
        if ((bytes & 1u) || !need(bytes)) {
            m_ok = false;
            return QString();
        }
        QString s(int(bytes / 2), Qt::Uninitialized);
        QChar *d = s.data();
        for (quint32 i = 0; i < bytes / 2; ++i)
            d[i] = QChar(qFromBigEndian<quint16>(m_p + 2 * i));
        skip(bytes);
        if (s.isNull())  // an empty non-null text stays non-null
            s = QLatin1String("");
        return s;
    }

private:
    bool need(qint64 n)
    {
        if (m_ok && n <= m_left)
            return true;
        m_ok = false;
        return false;
    }
    void skip(qint64 n)
    {
        m_p += n;
        m_left -= n;
    }

    const uchar *m_p;
    qint64 m_left;
    bool m_ok = true;
};

// flagSize 4: one signed 32-bit integer per flag; 1: one byte per flag.
// left receives the bytes after the last day.
bool readSchedule(const QByteArray &bytes, int flagSize, EventSchedule &result, qint64 &left)
{
    result.clear();
    // A repeated day keeps every entry, as Qt's reader does.
    QMultiMap<int, QList<int>> out;
    Reader r(bytes);
    const quint32 days = r.u32();
    // Each day needs at least its number and its flag count: a count larger
    // than the bytes can hold is refused before anything is read.
    if (!r.ok() || days > quint64(r.left()) / 8)
        return false;
    for (quint32 d = 0; d < days; ++d) {
        const int day = int(r.u32());
        const quint32 flags = r.u32();
        if (!r.ok() || flags > quint64(r.left()) / quint64(flagSize)) {
            return false;
        }
        QList<int> list;
        list.reserve(int(flags));
        for (quint32 h = 0; h < flags; ++h) {
            const quint32 v = flagSize == 4 ? r.u32() : r.u8();
            list.append(flagSize == 4 ? int(v) : (v != 0 ? 1 : 0));
        }
        out.insert(day, list);
    }
    left = r.left();
    result = out;
    return true;
}

} // namespace

EventSchedule defaultSchedule()
{
    EventSchedule s;
    QList<int> hours;
    for (int h = 0; h < kHours; ++h)
        hours.append(1);
    for (int d = 1; d <= kDays; ++d)
        s.insert(d, hours);
    return s;
}

QByteArray encodeValueMap(const QMap<QString, QString> &map)
{
    QByteArray out;
    putU32(out, quint32(map.size()));
    // Qt's writer walks the map from its greatest key down.
    for (auto it = map.constEnd(); it != map.constBegin();) {
        --it;
        putText(out, it.key());
        putText(out, it.value());
    }
    return out;
}

QMap<QString, QString> decodeValueMap(const QByteArray &bytes)
{
    QMultiMap<QString, QString> map;
    Reader r(bytes);
    const quint32 n = r.u32();
    // Every entry holds at least two 4-byte lengths.
    if (!r.ok() || n > quint64(r.left()) / 8)
        return {};
    for (quint32 i = 0; i < n; ++i) {
        const QString k = r.text();
        const QString v = r.text();
        if (!r.ok())
            return {};
        map.insert(k, v);
    }
    return map;
}

QByteArray encodeSchedule(const EventSchedule &schedule)
{
    QByteArray out;
    putU32(out, quint32(schedule.size()));
    for (auto it = schedule.constEnd(); it != schedule.constBegin();) {
        --it;
        putU32(out, quint32(it.key()));
        putU32(out, quint32(it.value().size()));
        for (int f : it.value())
            putU32(out, quint32(f));
    }
    return out;
}

EventSchedule decodeSchedule(const QByteArray &bytes)
{
    EventSchedule s;
    qint64 left = 0;
    if (readSchedule(bytes, 4, s, left))
        return s;
    // The one-byte form was always written alone in its BLOB; asking it to
    // fill the bytes exactly keeps a cut-short new form from passing as it.
    if (readSchedule(bytes, 1, s, left) && left == 0)
        return s;
    return {};
}

} // namespace Database
