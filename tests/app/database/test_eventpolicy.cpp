// Event-policy BLOB encodings and tbl_eventpolicy.
#include "dbfixture.h"

#include <database/eventpolicy.h>

#include <QDataStream>
#include <QtEndian>

using namespace Database;

namespace {

// Qt's own serialisation of a value, the reference the hand-written encoders are compared with.
template <typename T> QByteArray qtStream(const T &value)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << value;
    return out;
}

// Four bytes, highest first, as QDataStream writes integers by default. The tests build counts and
// lengths from it.
QByteArray be32(quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    return QByteArray(b, 4);
}

TEST(EventPolicyCodes, NamesAndCodesGoBothWays)
{
    struct Case {
        int code;
        const char *in;
        const char *out;
    };
    // An empty name means the code does not exist on that side: 6 is an action but no event, 7 and
    // 20 are events but no actions, and -1 is neither.
    const Case cases[] = {
        {0, "Alarm1(Camera)", "PTZ"}, {3, "Trigger", "Trigger"}, {6, "", "Message Popup"},
        {7, "Audio Detection", ""},   {20, "Alarm(Recorder)", ""}, {-1, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(eventInName(c.code), QString::fromLatin1(c.in));
        EXPECT_EQ(eventOutName(c.code), QString::fromLatin1(c.out));
    }
    EXPECT_EQ(eventInCodes().size(), 20) << "every code from 0 to 20 but 6";
    EXPECT_EQ(eventOutCodes().size(), 7);
    // The code table maps names to codes, so going back from each code must give the name it was
    // found under.
    for (auto it = eventInCodes().cbegin(); it != eventInCodes().cend(); ++it)
        EXPECT_EQ(eventInName(it.value()), it.key());
}

TEST(EventPolicyEncoding, NewRecordEncodesToTheGoldenBytes)
{
    const EVENTPOLICY_STRUCT p;
    EXPECT_EQ(p.eventin_type, -1);
    EXPECT_EQ(p.eventout_type, -1);
    const QByteArray schedule = encodeSchedule(p.schedule);
    // 4 bytes for the number of days, then for each of 7 days a 4-byte key, a 4-byte hour count
    // and 24 flags of 4 bytes: 4 + 7 * 104 = 732.
    ASSERT_EQ(schedule.size(), 732);
    // Seven days, then the first entry: day 7, as the greatest key comes first, its 24 hours, and
    // the first flag, 1.
    EXPECT_EQ(schedule.left(16).toHex(), "00000007000000070000001800000001");
    EXPECT_EQ(schedule, qtStream(p.schedule));
    // An empty map is just its count of 0.
    EXPECT_EQ(encodeValueMap(p.eventin_map).toHex(), "00000000");
}

TEST(EventPolicyEncoding, ValueMapsMatchQtsStreamForm)
{
    QMap<QString, QString> sound;
    // A null string and an empty one are different in the stream: null has the length 0xFFFFFFFF,
    // empty the length 0. The mixed map below has the empty kind.
    sound.insert(QStringLiteral("SOUND_TYPE"), QString());
    sound.insert(QStringLiteral("SOUND_PATH"), QStringLiteral("/usr/share/s\u00e9.wav"));
    QMap<QString, QString> mixed;
    mixed.insert(QStringLiteral("DWELL_TIME"), QStringLiteral("4"));
    mixed.insert(QStringLiteral("MONITOR"), QLatin1String(""));
    // One character outside the basic plane takes two UTF-16 units, so its stored length is 4
    // bytes.
    mixed.insert(QStringLiteral("b"), QStringLiteral("\U0001F600"));
    for (const auto &m : {QMap<QString, QString>(), sound, mixed}) {
        const QByteArray bytes = encodeValueMap(m);
        EXPECT_EQ(bytes, qtStream(m));
        const QMap<QString, QString> back = decodeValueMap(bytes);
        EXPECT_EQ(back, m);
        // QString compares null and empty as equal, so the map comparison above cannot notice when
        // one turns into the other.
        for (auto it = m.begin(); it != m.end(); ++it)
            EXPECT_EQ(back.value(it.key()).isNull(), it.value().isNull());
    }
    // Greatest key first: "SOUND_TYPE", then its null value as 0xFFFFFFFF.
    const QByteArray s = encodeValueMap(sound);
    // Two entries, then the length of the first key in bytes: SOUND_TYPE has 10 characters of 2
    // bytes each.
    EXPECT_EQ(s.left(8), be32(2) + be32(20));
    // The value begins after the count, the key length and the key: 4 + 4 + 20 = 28.
    EXPECT_EQ(s.mid(28, 4), be32(0xFFFFFFFFu));
}

TEST(EventPolicyEncoding, OneBytePerFlagFormStillReads)
{
    QMap<int, QList<bool>> old;
    QList<bool> day;
    for (int h = 0; h < 24; ++h)
        day.append(true);
    for (int d = 1; d <= 7; ++d)
        old.insert(d, day);
    // A single cleared flag, so that a shift by an hour or a day shows in the checks below.
    old[3][5] = false;
    const QByteArray bytes = qtStream(old);
    // With one byte for a flag, a day takes 4 + 4 + 24 = 32 bytes: 4 + 7 * 32 = 228.
    ASSERT_EQ(bytes.size(), 228);
    const EventSchedule s = decodeSchedule(bytes);
    ASSERT_EQ(s.keys(), QList<int>({1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(s.value(3).value(5), 0);
    EXPECT_EQ(s.value(3).value(6), 1);
    EXPECT_EQ(s.value(7).size(), 24);
}

TEST(EventPolicyEncoding, DamagedOrHostileBlobsReadEmpty)
{
    const QByteArray full = encodeSchedule(defaultSchedule());
    // Every cut of a good schedule is refused: the new form runs short and
    // the old form does not fill it exactly.
    for (int n = 0; n < full.size(); ++n)
        EXPECT_TRUE(decodeSchedule(full.left(n)).isEmpty()) << n;
    QMap<QString, QString> m;
    m.insert(QStringLiteral("TRIGGER"), QStringLiteral("2"));
    const QByteArray map = encodeValueMap(m);
    // Starts at length 0, so a blob with no bytes at all is covered as well.
    for (int n = 0; n < map.size(); ++n)
        EXPECT_TRUE(decodeValueMap(map.left(n)).isEmpty()) << n;

    // Counts that claim gigabytes are refused before anything is reserved
    // (under AddressSanitizer a reservation of that size would abort).
    const QByteArray hostile[] = {
        be32(0xFFFFFFFFu),
        be32(0x7FFFFFFF) + be32(1) + be32(0x7FFFFFFF),
        be32(1) + be32(1) + be32(0x3FFFFFFF) + QByteArray(64, '\1'),
        be32(1) + be32(0x7FFFFFFE) + QByteArray(16, 'a'),
        be32(1) + be32(3) + QByteArray("abc") + be32(0),  // odd text length
    };
    // Each blob goes through both decoders, since both begin with a count that has to be checked
    // against the bytes that follow.
    for (const QByteArray &h : hostile) {
        EXPECT_TRUE(decodeSchedule(h).isEmpty()) << h.toHex().constData();
        EXPECT_TRUE(decodeValueMap(h).isEmpty()) << h.toHex().constData();
    }

    // One day, one flag: too short for the four-byte form, one byte too
    // long for the one-byte form, which must fill its bytes exactly.
    EXPECT_TRUE(decodeSchedule(QByteArray::fromHex("0000000100000001000000010000")).isEmpty());
    // 13 bytes: one day, key 1, one flag, and the flag itself as a single 0 byte.
    EXPECT_EQ(decodeSchedule(QByteArray::fromHex("00000001000000010000000100")), (EventSchedule{{1, {0}}}));

    // Bytes after the last counted entry of the four-byte form are ignored.
    EXPECT_EQ(decodeSchedule(full + QByteArray("junk")), defaultSchedule());
    EXPECT_EQ(decodeValueMap(map + QByteArray(9, '\0')), m);
}

TEST_F(ConfigDbTest, NewPolicyIsStoredAsTheGoldenBlobsAndReadsBack)
{
    db->createTables();
    TySpEventPolicy p(new EVENTPOLICY_STRUCT);
    ASSERT_TRUE(db->insertEventPolicy(p));
    EXPECT_EQ(p->event_policy_index, 1);
    EXPECT_EQ(p->unique_key.size(), 38);
    // An empty value map is stored as its four zero bytes, not as NULL, and an unset type as -1.
    EXPECT_EQ(sql("SELECT typeof(event_schedule), length(event_schedule), hex(eventin_values), "
                  "hex(eventout_values), eventin_type, eventout_type, unique_key FROM "
                  "tbl_eventpolicy;"),
              "blob|732|00000000|00000000|-1|-1|" + p->unique_key);
    // SQLite's hex() writes capital letters, so the expected text is raised to match.
    EXPECT_EQ(sql("SELECT hex(event_schedule) FROM tbl_eventpolicy;"),
              QString::fromLatin1(encodeSchedule(defaultSchedule()).toHex().toUpper()));

    QList<TySpEventPolicy> back;
    ASSERT_TRUE(db->readEventPolicies(back));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0]->schedule, defaultSchedule());
    EXPECT_TRUE(back[0]->eventin_map.isEmpty());
    EXPECT_EQ(back[0]->eventin_type, -1);
    EXPECT_TRUE(back[0]->eventin_device_list.isEmpty());
    EXPECT_EQ(back[0]->unique_key, p->unique_key);

    // A second insert of the same record is a new row with a new key.
    const QString firstKey = p->unique_key;
    // The record still carries index 1 and its key from the first insert. Both are replaced, and
    // neither is used to find a row.
    ASSERT_TRUE(db->insertEventPolicy(p));
    EXPECT_EQ(p->event_policy_index, 2);
    EXPECT_NE(p->unique_key, firstKey);
}

TEST_F(ConfigDbTest, UpdateRewritesBlobsAndKeepsTheKey)
{
    db->createTables();
    TySpEventPolicy p(new EVENTPOLICY_STRUCT);
    p->eventin_type = 3;
    p->eventin_map.insert(QStringLiteral("TRIGGER"), QStringLiteral("0"));
    p->eventout_type = 4;
    p->eventout_map.insert(QStringLiteral("SOUND_TYPE"), QString());
    p->eventout_map.insert(QStringLiteral("SOUND_PATH"), QStringLiteral("/tmp/a.wav"));
    p->eventin_device_list = QStringLiteral("5");
    // One hour differs from the default, so a schedule that was replaced by the default on reading
    // would be noticed.
    p->schedule[2][7] = 0;
    ASSERT_TRUE(db->insertEventPolicy(p));
    const QString key = p->unique_key;

    // Taking out an entry makes the blob shorter, so the stored length below shows that the update
    // rewrote it.
    p->eventout_map.remove(QStringLiteral("SOUND_PATH"));
    p->eventout_type = 6;
    ASSERT_TRUE(db->updateEventPolicy(p));
    EXPECT_EQ(sql("SELECT length(eventout_values), eventout_type, eventin_device_list, "
                  "unique_key FROM tbl_eventpolicy;"),
              QStringLiteral("%1|6|5|%2").arg(encodeValueMap(p->eventout_map).size()).arg(key));

    QList<TySpEventPolicy> back;
    ASSERT_TRUE(db->readEventPolicies(back));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0]->eventin_map, p->eventin_map);
    EXPECT_EQ(back[0]->eventout_map, p->eventout_map);
    EXPECT_EQ(back[0]->schedule.value(2).value(7), 0);
    // The hour after the cleared one is still on.
    EXPECT_EQ(back[0]->schedule.value(2).value(8), 1);

    EXPECT_TRUE(db->deleteEventPolicy(p->event_policy_index));
    ASSERT_TRUE(db->readEventPolicies(back));
    // The list held one policy before this read, so the read clears it even when there are no
    // rows.
    EXPECT_TRUE(back.isEmpty());
}

TEST_F(ConfigDbTest, DamagedStoredBlobsReadAsEmptyMapsAndTheRowStays)
{
    db->createTables();
    // The first row has counts far larger than the bytes behind them, and a NULL. The second
    // claims one entry that is not there, and has a zero-length blob and a NULL schedule.
    sql("INSERT INTO tbl_eventpolicy ( eventin_type, eventin_values, eventout_values, "
        "event_schedule ) VALUES ( 2, X'FFFFFFFF00', NULL, X'7FFFFFFF00000007' ), "
        "( 5, X'00000001', X'', NULL );");
    QList<TySpEventPolicy> back;
    ASSERT_TRUE(db->readEventPolicies(back));
    ASSERT_EQ(back.size(), 2);
    for (const TySpEventPolicy &p : back) {
        EXPECT_TRUE(p->eventin_map.isEmpty());
        EXPECT_TRUE(p->eventout_map.isEmpty());
        EXPECT_TRUE(p->schedule.isEmpty());  // no days, not the all-true default
    }
    // The plain columns of a row with damaged blobs are still read.
    EXPECT_EQ(back[1]->eventin_type, 5);
}

TEST_F(ConfigDbTest, FailedPolicyInsertKeepsNothingButTheNewKey)
{
    db->createTables();
    // Makes the database refuse a policy whose eventin_type is 9, the type set below.
    failInsertsWhere(path, "tbl_eventpolicy", "eventin_type", "9");
    TySpEventPolicy p(new EVENTPOLICY_STRUCT);
    p->eventin_type = 9;
    // A marker: a failed insert has no new index to give, so this must still be there afterwards.
    p->event_policy_index = 42;
    EXPECT_FALSE(db->insertEventPolicy(p));
    // The key is put into the record before the row is written, and a failure does not take it
    // back.
    EXPECT_EQ(p->unique_key.size(), 38);
    EXPECT_EQ(p->event_policy_index, 42);
    EXPECT_EQ(sql("SELECT count(*) FROM tbl_eventpolicy;"), "0");
    QList<TySpEventPolicy> back;
    ASSERT_TRUE(db->readEventPolicies(back));
    EXPECT_TRUE(back.isEmpty());
}

} // namespace
