// Devport3's device events: status records and analytics texts of the event
// session turned into the host's events on a clock the tests set, with the
// analytics fixtures of tests/fixtures/devport3/vca; the DVR's logs as
// numbered lines; then the live object against the PWT DVR simulator
// (events through the event session, logs, the device flag's clearing).
#include "pwt_peer.h"

#include <common/serialization.h>
#include <devport3/core/devport3objects.h>
#include <devport3/core/liveevents.h>
#include <devport3/core/livelogs.h>
#include <devport3/pwt/iopool.h>
#include <devport3/pwt/pwteventcmdmanager.h>
#include <devport3/pwt/pwtprotocol.h>
#include <pdi/pdiparams.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>

#include <cstring>
#include <mutex>
#include <vector>

using namespace devport3;

namespace {

// One event as the host got it, with the analytics block copied during the
// call (the block is gone or changed afterwards).
struct Got {
    int type, value, subKind, channel;
    std::intptr_t index;
    int counter, time;
    VcaData vca;
};

struct Recorder {
    void operator()(_PDIEVENTDATA *e)
    {
        Got g{e->eventType, e->value, e->subKind, e->channel, e->vaData, e->vaData2, e->eventTime, VcaData()};
        if (e->eventType == 14)
            g.vca = *reinterpret_cast<const VcaData *>(e->vaData);
        std::lock_guard<std::mutex> lock(mutex);
        got.push_back(g);
    }
    std::vector<Got> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Got> out;
        out.swap(got);
        return out;
    }
    std::mutex mutex;
    std::vector<Got> got;
};

std::vector<uint8_t> StatusHeader(uint32_t motion, uint32_t alarm, uint32_t loss, uint32_t flag,
                                  const QDateTime &at = QDateTime(QDate(2026, 6, 1), QTime(12, 0, 0)))
{
    std::vector<uint8_t> h(76, 0);
    pwt::PutU32(h.data(), 8, 5);
    pwt::PutU32(h.data(), 12, 35);
    pwt::PutU32(h.data(), 20, motion);
    pwt::PutU32(h.data(), 24, alarm);
    pwt::PutU32(h.data(), 28, loss);
    pwt::PutU32(h.data(), 32, flag);
    h[36] = uint8_t(at.date().year() - 2000);
    h[37] = uint8_t(at.date().month());
    h[38] = uint8_t(at.date().day());
    h[39] = uint8_t(at.time().hour());
    h[40] = uint8_t(at.time().minute());
    h[41] = uint8_t(at.time().second());
    return h;
}

// A fixture's text with its line ends as the DVR writes them.
QByteArray Fixture(const char *name)
{
    QByteArray text = orvtest::readFile(orvtest::sourceDir() + QStringLiteral("/tests/fixtures/devport3/vca/")
                                        + QString::fromLatin1(name));
    EXPECT_FALSE(text.isEmpty()) << name;
    return text.replace("\r\n", "\n").replace("\n", "\r\n");
}

QByteArray Lines(std::initializer_list<const char *> lines)
{
    QByteArray out;
    for (const char *l : lines)
        out += QByteArray(l) + "\r\n";
    return out + "\r\n";
}

class Devport3Events : public ::testing::Test {
protected:
    void Text(int channel, const QByteArray &text, uint32_t time = 0)
    {
        events.OnText(uint32_t(channel), time, reinterpret_cast<const uint8_t *>(text.constData()), size_t(text.size()));
    }
    void Status(uint32_t motion, uint32_t alarm = 0, uint32_t loss = 0, uint32_t flag = 0)
    {
        _PWTEVENTRECORD record{};
        const std::vector<uint8_t> h = StatusHeader(motion, alarm, loss, flag);
        std::memcpy(record.header, h.data(), 76);
        events.OnRecord(record);
    }
    void At(double seconds) { nowMs = kStart + qint64(seconds * 1000); }

    static constexpr qint64 kStart = 1780000000000;
    qint64 nowMs = kStart;
    Recorder rec;
    CDevport3Events events{[this](_PDIEVENTDATA *e) { rec(e); }, [this] { return nowMs; }};
};

std::vector<int> Types(const std::vector<Got> &got)
{
    std::vector<int> out;
    for (const Got &g : got)
        out.push_back(g.type);
    return out;
}

} // namespace

TEST_F(Devport3Events, StatusBitsAndTheDeviceFlag)
{
    // channel 1 motion, channel 4 alarm input, channel 31 video loss, the flag
    Status(1u << 1, 1u << 4, 1u << 31, 1);
    const std::vector<Got> got = rec.Take();
    ASSERT_EQ(Types(got), (std::vector<int>{2, 6, 3, 11}));
    const int channels[] = {1, 4, 31, 0};
    const int subKinds[] = {-1, 0, -1, -1};
    const int time = int(QDateTime(QDate(2026, 6, 1), QTime(12, 0, 0)).toSecsSinceEpoch());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].channel, channels[i]);
        EXPECT_EQ(got[i].subKind, subKinds[i]);
        EXPECT_EQ(got[i].value, 2000);
        EXPECT_EQ(got[i].index, 0);
        EXPECT_EQ(got[i].counter, 0);
        EXPECT_EQ(got[i].time, time);
    }
    EXPECT_TRUE(events.DeviceFlag());

    // the flag held: nothing new; a flag other than 1 clears it
    At(10);
    Status(0, 0, 0, 1);
    EXPECT_TRUE(rec.Take().empty());
    Status(0, 0, 0, 2);
    EXPECT_FALSE(events.DeviceFlag());
    At(20);
    Status(0, 0, 0, 1);
    EXPECT_EQ(Types(rec.Take()), std::vector<int>{11});
    // cleared from outside (a lost link, the watchdog): set again goes out
    events.ClearDeviceFlag();
    At(30);
    Status(0, 0, 0, 1);
    EXPECT_EQ(Types(rec.Take()), std::vector<int>{11});
}

// Under TZ=Europe/Berlin (the test runner's zone): either side of both of
// 2026's clock changes.
TEST(Devport3EventTimes, LocalTimesEitherSideOfAClockChange)
{
    if (qgetenv("TZ") != "Europe/Berlin")
        GTEST_SKIP() << "the expectations are Berlin's";
    const struct {
        QDate date;
        QTime wall;
        int32_t epoch;
    } rows[] = {
        {QDate(2026, 3, 29), QTime(1, 30), 1774744200},   // CET
        {QDate(2026, 3, 29), QTime(3, 30), 1774747800},   // CEST
        {QDate(2026, 10, 25), QTime(1, 30), 1792884600},  // CEST
        {QDate(2026, 10, 25), QTime(3, 30), 1792895400},  // CET
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.wall.toString().toStdString() + " " + row.date.toString(Qt::ISODate).toStdString());
        const std::vector<uint8_t> h = StatusHeader(1, 0, 0, 0, QDateTime(row.date, row.wall));
        EXPECT_EQ(CDevport3Events::StatusTime(h.data()), row.epoch);
        // the text record counts the DVR's wall clock as if it were UTC
        const uint32_t asUtc = uint32_t(QDateTime(row.date, row.wall, Qt::UTC).toSecsSinceEpoch());
        EXPECT_EQ(CDevport3Events::TextTime(asUtc), row.epoch);
    }
    // date bytes that make no date give 0
    std::vector<uint8_t> bad = StatusHeader(1, 0, 0, 0);
    bad[37] = 13;
    EXPECT_EQ(CDevport3Events::StatusTime(bad.data()), 0);
}

TEST_F(Devport3Events, AnalyticsTextsFromTheFixtures)
{
    // both texts of one record
    Text(2, Fixture("two_texts.txt"));
    std::vector<Got> got = rec.Take();
    ASSERT_EQ(got.size(), 2u);
    const Got &rules = got[0];
    EXPECT_EQ(rules.type, 14);
    EXPECT_EQ(rules.subKind, 0);
    EXPECT_EQ(rules.channel, 2);
    EXPECT_EQ(rules.value, 3000);
    EXPECT_EQ(rules.time, 0);
    EXPECT_EQ(rules.index, reinterpret_cast<std::intptr_t>(&events.Rules(2)));  // the stored set
    EXPECT_EQ(rules.vca.time, 0);
    EXPECT_EQ(rules.vca.inputWidth, 1920);
    EXPECT_EQ(rules.vca.inputHeight, 1080);
    ASSERT_EQ(rules.vca.rules.size(), 2);  // rule 2 has type 0
    const VcaRule &line = rules.vca.rules[0];
    EXPECT_EQ(line.number, 1);
    EXPECT_EQ(line.type, 1);
    EXPECT_EQ(line.name, QStringLiteral("gate line"));  // the text is read lower-cased
    EXPECT_EQ(line.points, (QVector<QPoint>{{10, 20}, {300, 400}}));
    EXPECT_EQ(line.lineCounter, QVariant(0));  // no counter reported yet
    EXPECT_TRUE(line.map.isEmpty());
    const VcaRule &yard = rules.vca.rules[1];
    EXPECT_EQ(yard.number, 3);
    EXPECT_EQ(yard.type, 2);
    EXPECT_EQ(yard.mode, 1);
    EXPECT_EQ(yard.gridColumns, 8);
    EXPECT_EQ(yard.gridRows, 6);
    EXPECT_EQ(yard.map, QStringLiteral("ffff00"));
    EXPECT_EQ(yard.points.size(), 3);

    const Got &objects = got[1];
    EXPECT_EQ(objects.type, 14);
    EXPECT_EQ(objects.subKind, 1);
    EXPECT_EQ(objects.channel, 2);
    EXPECT_EQ(objects.vca.time, nowMs);  // the parse time
    EXPECT_TRUE(objects.vca.rules.isEmpty());
    EXPECT_EQ(objects.vca.inputWidth, -1);
    ASSERT_EQ(objects.vca.objects.size(), 2);
    EXPECT_EQ(objects.vca.objects[0].id, 7);
    EXPECT_EQ(objects.vca.objects[0].points, (QVector<QPoint>{{5, 6}, {15, 26}}));
    EXPECT_EQ(objects.vca.objects[0].classify, 1);
    EXPECT_EQ(objects.vca.objects[0].eventType, 17);
    EXPECT_EQ(objects.vca.objects[1].eventType, 0);  // object event type 4 is not in the table
    EXPECT_TRUE(objects.vca.fireObjects.isEmpty());

    // one text over two records: parsed once its end arrives
    const QByteArray split = Fixture("split_rules.txt");
    Text(5, split.left(40));
    EXPECT_TRUE(rec.Take().empty());
    EXPECT_EQ(events.PendingText(5), 40);
    Text(5, split.mid(40));
    got = rec.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].channel, 5);
    ASSERT_EQ(got[0].vca.rules.size(), 1);
    EXPECT_EQ(got[0].vca.rules[0].type, 14);
    EXPECT_EQ(events.PendingText(5), 0);
    EXPECT_EQ(events.Rules(5).rules.size(), 1);
    // an object text reads the rules too, and brought none
    EXPECT_TRUE(events.Rules(2).rules.isEmpty());

    // bad points drop only their rule or object
    Text(2, Fixture("bad_points.txt"));
    got = rec.Take();
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[0].vca.rules.size(), 2);
    EXPECT_EQ(got[0].vca.rules[0].number, 2);
    EXPECT_EQ(got[0].vca.rules[1].number, 3);
    EXPECT_TRUE(got[0].vca.rules[1].points.isEmpty());
    EXPECT_EQ(got[0].vca.inputWidth, 1920);  // the size stays when not reported
    ASSERT_EQ(got[1].vca.objects.size(), 1);
    EXPECT_EQ(got[1].vca.objects[0].id, 2);
    EXPECT_EQ(got[1].vca.objects[0].eventType, 15);
}

TEST_F(Devport3Events, AnalyticsEventsAndLineCounters)
{
    const uint32_t stamp = uint32_t(QDateTime(QDate(2021, 3, 5), QTime(9, 7, 3), Qt::UTC).toSecsSinceEpoch());
    Text(6, Fixture("events.txt"), stamp);
    std::vector<Got> got = rec.Take();
    // type 4 is skipped; no rule set in the text, so none is sent
    ASSERT_EQ(Types(got), (std::vector<int>{16, 17, 22}));
    for (const Got &g : got) {
        EXPECT_EQ(g.channel, 6);
        EXPECT_EQ(g.value, 3000);
        EXPECT_EQ(g.time, CDevport3Events::TextTime(stamp));
    }
    EXPECT_EQ(got[0].index, 1);
    EXPECT_EQ(got[0].subKind, 0);  // a first report with both set
    EXPECT_EQ(got[0].counter, 0x30005);
    EXPECT_EQ(got[1].index, 3);
    EXPECT_EQ(got[1].subKind, 1);  // the enter mode
    EXPECT_EQ(got[2].subKind, 2);

    // direction from the previous report of the same channel and rule
    const struct {
        std::vector<const char *> counters;
        int direction;
        int counter;
    } rows[] = {
        {{"3,5", "4,5"}, 1, 0x40005}, {{"3,5", "3,6"}, 2, 0x30006}, {{"0,7"}, 2, 7},
        {{"4,0"}, 1, 0x40000},        {{"4,5"}, 0, 0x40005},        {{"3,5", "3,5"}, 0, 0x30005},
        {{"3,5", "0,6"}, 2, 6},       {{"3,5", "3,0"}, 1, 0x30000}, {{"3,5", "0,0"}, 0, 0},
        {{"3", "4,5"}, 0, 0x40005},  // a previous text without two parts is not used
    };
    int rule = 10;
    double second = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.counters.back());
        ++rule;
        Got last{};
        for (const char *counter : row.counters) {
            second += 4;  // past the repeat hold
            At(second);
            Text(6, Lines({"event_time=1", "vca=1", "event_total_count=1", "event_rule_type_1=1",
                           QByteArray("event_rule_index_1=" + QByteArray::number(rule)).constData(),
                           QByteArray("event_line_counter_1=" + QByteArray(counter)).constData()}));
            got = rec.Take();
            ASSERT_EQ(got.size(), 1u);
            last = got[0];
        }
        EXPECT_EQ(last.index, rule);
        EXPECT_EQ(last.subKind, row.direction);
        EXPECT_EQ(last.counter, row.counter);
    }

    // a rule set then carries rule 1's last counter text
    Text(6, Lines({"vca_rule=1", "rule_total_count=1", "rule_type_1=1"}));
    got = rec.Take();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].vca.rules.size(), 1);
    EXPECT_EQ(got[0].vca.rules[0].lineCounter, QVariant(QStringLiteral("3,5")));

    // an event text read with "vca" 0 still brings its rules
    At(second + 10);
    Text(7, Lines({"event_time=1", "vca=0", "event_total_count=1", "event_rule_type_1=2", "vca_rule=1",
                   "rule_total_count=1", "rule_type_1=3"}));
    EXPECT_EQ(Types(rec.Take()), std::vector<int>{14});
    // keys are matched as written: an upper-case text is neither kind
    Text(7, Lines({"EVENT_TIME=1", "VCA=1", "EVENT_TOTAL_COUNT=1", "EVENT_RULE_TYPE_1=2"}));
    EXPECT_TRUE(rec.Take().empty());
}

TEST_F(Devport3Events, BadTextsAreDroppedWithinBounds)
{
    // channels beyond 31
    const QByteArray rules = Lines({"vca_rule=1", "rule_total_count=1", "rule_type_1=1"});
    for (uint32_t channel : {32u, 255u, 0xFFFFFFFFu})
        events.OnText(channel, 0, reinterpret_cast<const uint8_t *>(rules.constData()), size_t(rules.size()));
    EXPECT_TRUE(rec.Take().empty());

    // a text that never ends is dropped once it outgrows its buffer, and
    // the channel takes the next text
    const QByteArray piece(5000, 'a');  // one record gives at most 2048 bytes
    for (int i = 0; i < 40; ++i) {
        Text(1, piece);
        ASSERT_LE(events.PendingText(1), CDevport3Events::kMaxPendingText);
    }
    Text(1, "\r\n\r\n");  // the rest of the dropped text ends: neither kind
    EXPECT_TRUE(rec.Take().empty());
    Text(1, Fixture("split_rules.txt"));
    EXPECT_EQ(Types(rec.Take()), std::vector<int>{14});
    EXPECT_EQ(events.PendingText(1), 0);

    // counts far beyond the lines the text holds end with its lines
    QElapsedTimer timer;
    timer.start();
    Text(3, Lines({"vca_rule=1", "vca_object=1", "rule_total_count=2147483647", "rule_type_1=2",
                   "rule_point_size_1=2147483647", "rule_type_2=2", "object_total_count=2147483647",
                   "object_point_size_1=2147483647", "object_point_1_1=1,1"}));
    Text(3, Lines({"event_time=1", "vca=1", "event_total_count=2147483647", "event_rule_type_1=3"}));
    EXPECT_LT(timer.elapsed(), 2000);
    std::vector<Got> got = rec.Take();
    // the points of rule 1 and of object 1 run out: both dropped; rule 2
    // stays; the objects after the first are read (empty) up to the lines
    ASSERT_EQ(Types(got), (std::vector<int>{14, 14, 18}));
    ASSERT_EQ(got[0].vca.rules.size(), 1);
    EXPECT_EQ(got[0].vca.rules[0].number, 2);
    EXPECT_LE(got[1].vca.objects.size(), 9);

    // points without commas, sizes without a number
    Text(4, Lines({"vca_rule=1", "input_size=640", "rule_total_count=2", "rule_type_1=2", "rule_point_size_1=1",
                   "rule_point_1_1=1020", "rule_type_2=x", "vca_object=1", "object_total_count=1",
                   "object_point_size_1=1", "object_point_1_1=1;2"}));
    EXPECT_TRUE(rec.Take().empty());
    EXPECT_EQ(events.Rules(4).inputWidth, -1);
}

TEST(Devport3LogLines, NumberedLines)
{
    const auto entry = [](int y, int mo, int d, int h, int mi, int s, const char *text) {
        std::vector<uint8_t> e(108, 0);
        const int tm[9] = {s, mi, h, d, mo - 1, y - 1900, 0, 0, 0};
        for (int k = 0; k < 9; ++k)
            pwt::PutU32(e.data(), size_t(k) * 4, uint32_t(tm[k]));
        std::memcpy(e.data() + 44, text, std::min<size_t>(std::strlen(text), 64));
        return e;
    };
    const auto block = [&](int n) {
        PwtLogBlock b;
        for (int i = 0; i < n; ++i) {
            const std::vector<uint8_t> e = entry(2021, 3, 5, 9, 7, 3 + i, i == 0 ? "Power On" : "Rec\xe9");
            b.entries.insert(b.entries.end(), e.begin(), e.end());
        }
        b.received = uint32_t(n);
        return b;
    };
    const struct {
        PwtLogBlock block;
        int first, maximum;
        QString text;
    } rows[] = {
        {block(1), 0, 30, QStringLiteral("1 [2021-03-05 09:07:03] Power On")},
        {block(3), 20, 30,
         QStringLiteral("21 [2021-03-05 09:07:03] Power On\r\n22 [2021-03-05 09:07:04] Rec\u00e9\r\n"
                        "23 [2021-03-05 09:07:05] Rec\u00e9")},
        {block(5), 0, 2, QStringLiteral("1 [2021-03-05 09:07:03] Power On\r\n2 [2021-03-05 09:07:04] Rec\u00e9")},
        {block(2), 4, -1, QStringLiteral("5 [2021-03-05 09:07:03] Power On\r\n6 [2021-03-05 09:07:04] Rec\u00e9")},
        {block(0), 0, 30, QString()},
        {[&] { PwtLogBlock b = block(2); b.entries.resize(150); return b; }(), 0, 30, QString()},  // not all there
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        QString out = QStringLiteral("kept|");
        AppendLogLines(row.block, row.first, row.maximum, out);
        EXPECT_EQ(out, QStringLiteral("kept|") + row.text);
    }
    // a text filling its 64 bytes without a NUL ends there
    PwtLogBlock full;
    full.entries = entry(2021, 3, 5, 9, 7, 3, "");
    std::memset(full.entries.data() + 44, 'x', 64);
    full.received = 1;
    QString out;
    AppendLogLines(full, 0, 1, out);
    EXPECT_EQ(out, QStringLiteral("1 [2021-03-05 09:07:03] ") + QString(64, QLatin1Char('x')));

    // The DVR's words at their limits: the sums are printed, none overflows.
    PwtLogBlock edge;
    edge.entries.assign(108, 0);
    pwt::PutU32(edge.entries.data(), 5 * 4, 0x7FFFFFFFu);  // year - 1900
    pwt::PutU32(edge.entries.data(), 4 * 4, 0x7FFFFFFFu);  // month - 1
    pwt::PutU32(edge.entries.data(), 3 * 4, 0x80000000u);  // day
    edge.received = 1;
    QString extreme;
    AppendLogLines(edge, INT32_MAX, 1, extreme);
    EXPECT_EQ(extreme, QStringLiteral("2147483648 [2147485547-2147483648--2147483648 00:00:00] "));
}

namespace {

struct Notes {
    static void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
    {
        auto *self = static_cast<Notes *>(user);
        Got g{};
        g.type = -msg->code;
        if (msg->code == 50) {
            const auto *e = reinterpret_cast<const _PDIEVENTDATA *>(msg->payload);
            g = Got{e->eventType, e->value, e->subKind, e->channel, e->vaData, e->vaData2, e->eventTime, VcaData()};
            if (e->eventType == 14)
                g.vca = *reinterpret_cast<const VcaData *>(e->vaData);
        }
        std::lock_guard<std::mutex> lock(self->mutex);
        self->got.push_back(g);
    }
    std::vector<Got> Events()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Got> out;
        for (const Got &g : got)
            if (g.type > 0)
                out.push_back(g);
        return out;
    }
    int Count(int code)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(std::count_if(got.begin(), got.end(), [&](const Got &g) { return g.type == -code; }));
    }
    std::vector<Got> Take()
    {
        std::vector<Got> out = Events();
        std::lock_guard<std::mutex> lock(mutex);
        got.clear();
        return out;
    }
    std::mutex mutex;
    std::vector<Got> got;
};

QString ConnText(quint16 port)
{
    CPDILiveConnParam p;
    p.SetAddress(QStringLiteral("127.0.0.1"));
    p.SetPort(port);
    p.SetWebport(80);
    p.SetUser(QStringLiteral("admin"));
    p.SetPassword(QStringLiteral("secret"));
    return CXmlSerializer::ToText(p);
}

QString StatusRequest()
{
    CPDIChannelStatusParam p;
    p.SetMaxChannel(16);
    return CXmlSerializer::ToText(p);
}

QString FixturePath(const char *name)
{
    return orvtest::sourceDir() + QStringLiteral("/tests/fixtures/devport3/vca/") + QString::fromLatin1(name);
}

struct TestClock {
    QDateTime Now()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return now;
    }
    void SecondsFromNow(int seconds)
    {
        std::lock_guard<std::mutex> lock(mutex);
        now = QDateTime::currentDateTime().addSecs(seconds);
    }
    void Set(const QDateTime &t)
    {
        std::lock_guard<std::mutex> lock(mutex);
        now = t;
    }
    std::mutex mutex;
    QDateTime now = QDateTime::currentDateTime();
};

class Devport3EventsLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        pwttest::InstallTestMask();
        CPwtConnection::SetWaitScale(20);
        StartIoServicePool();
    }
    void TearDown() override
    {
        if (live)
            live->Uninitialize();
        live.reset();
        StopIoServicePool();
        CPwtConnection::SetWaitScale(1000);
    }
    // Connected to a simulator with these options; with logs, once the
    // active session read the DVR's capability text.
    void Connected(const QStringList &args, bool events = false)
    {
        ASSERT_TRUE(sim.start(args));
        live = std::make_unique<CPDILive>([this] { return clock.Now(); });
        live->RegisterNotifyHandler(&Notes::OnNotify, &notes);
        if (events)
            live->SetEventChannel(1);
        ASSERT_TRUE(live->Connect(ConnText(sim.port())));
        ASSERT_TRUE(orvtest::waitUntil(
            [&] { return live->IsConnected() && live->UIThread().IsEventConnected(); }, 15000));
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ kind=5 cmd=72 "), 2));
    }
    bool LogsKnown()
    {
        return orvtest::waitUntil([&] { return live->UIThread().GetActiveCmdManager()->HasLogSearch(); }, 5000);
    }

    pwttest::PwtSim sim;
    TestClock clock;
    Notes notes;
    std::unique_ptr<CPDILive> live;
};

const QDateTime kFrom(QDate(2021, 3, 1), QTime(0, 0));
const QDateTime kTo(QDate(2021, 3, 31), QTime(23, 59, 59));

} // namespace

// The live object's own clock seam and the host's notify handlers; the
// records handed in as the event session hands them.
TEST_F(Devport3EventsLive, RepeatsAreHeldBackForThreeSeconds)
{
    const uint32_t ch3 = 1u << 3;
    const struct {
        const char *name;
        std::vector<std::pair<double, bool>> timeline;  // second, motion on channel 3
        std::vector<double> sentAt;
    } rows[] = {
        {"on every second for 10 s", {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}},
         {0}},
        {"on, off, on at 2", {{0, 1}, {1, 0}, {2, 1}}, {0}},
        {"on, off, on at 5", {{0, 1}, {1, 0}, {5, 1}}, {0, 5}},
        {"on, off, on at 3.9 (three whole seconds)", {{0, 1}, {1, 0}, {3.9, 1}}, {0}},
        {"toggling each second", {{0, 1}, {1, 0}, {2, 1}, {3, 0}, {4, 1}, {5, 0}, {8, 1}}, {0, 4, 8}},
    };
    const QDateTime start(QDate(2026, 6, 1), QTime(12, 0, 0));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        clock.Set(start);
        Notes got;
        CPDILive fresh([this] { return clock.Now(); });
        fresh.RegisterNotifyHandler(&Notes::OnNotify, &got);
        std::vector<double> sentAt;
        for (const auto &step : row.timeline) {
            clock.Set(start.addMSecs(qint64(step.first * 1000)));
            _PWTEVENTRECORD record{};
            const std::vector<uint8_t> h = StatusHeader(step.second ? ch3 : 0, 0, 0, 0);
            std::memcpy(record.header, h.data(), 76);
            CPDILive::OnEvent(&record, static_cast<IPwtEventOwner *>(&fresh));
            for (const Got &g : got.Take()) {
                EXPECT_EQ(g.type, 2);
                EXPECT_EQ(g.channel, 3);
                sentAt.push_back(step.first);  // the first of a pair goes out at once
            }
        }
        EXPECT_EQ(sentAt, row.sentAt);
        fresh.Uninitialize();
    }
}

TEST_F(Devport3EventsLive, StatusAndTextRecordsReachTheHost)
{
    // the first status with a set bit restates the DVR's old state and is
    // not handed on; the text of channel 5 comes in two records
    const QString script = QStringLiteral("s:8,0,0,0;s:0,0,0,0;s:8,0,0,1;x:2:0:%1;x:5:0:%2:40")
                               .arg(FixturePath("two_texts.txt"), FixturePath("split_rules.txt"));
    Connected({"--events", script, "--event-pieces", "3"}, true);
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^EVREQ conn=\\d+ cmd=35 p16=1 ")));
    ASSERT_TRUE(orvtest::waitUntil([&] { return notes.Events().size() >= 5; }, 10000));
    const std::vector<Got> got = notes.Events();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(Types(got), (std::vector<int>{2, 11, 14, 14, 14}));
    EXPECT_EQ(got[0].channel, 3);
    EXPECT_EQ(got[2].channel, 2);
    EXPECT_EQ(got[2].vca.rules.size(), 2);
    EXPECT_EQ(got[3].subKind, 1);
    EXPECT_EQ(got[3].vca.objects.size(), 2);
    EXPECT_EQ(got[4].channel, 5);
    EXPECT_EQ(got[4].vca.rules.size(), 1);
    EXPECT_TRUE(live->DeviceEventFlag());

    // the host switches the events off: request 35 with 0, once
    live->SetEventChannel(0);
    live->SetEventChannel(0);
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^EVREQ conn=\\d+ cmd=35 p16=0 ")));
    EXPECT_EQ(sim.count(QStringLiteral("^EVREQ conn=\\d+ cmd=35 p16=0 ")), 1);

    // a lost link clears the device flag
    sim.stop();
    ASSERT_TRUE(orvtest::waitUntil([&] { return notes.Count(2) >= 1; }, 10000));
    EXPECT_FALSE(live->DeviceEventFlag());
}

TEST_F(Devport3EventsLive, TheWatchdogClearsTheDeviceFlag)
{
    Connected({"--events", "s:1,0,0,0;s:0,0,0,1"}, true);
    ASSERT_TRUE(orvtest::waitUntil([&] { return live->DeviceEventFlag(); }, 10000));
    QString reply;
    ASSERT_TRUE(sim.setMute(true));
    clock.SecondsFromNow(61);
    EXPECT_EQ(live->GetChannelStatus(StatusRequest(), &reply), 0);
    EXPECT_EQ(notes.Count(2), 1);
    EXPECT_FALSE(live->DeviceEventFlag());
}

TEST_F(Devport3EventsLive, LogsAsNumberedLines)
{
    Connected({"--devinfo", "VER=1.0 LOG_SEARCH=Y", "--log-total", "5"});
    ASSERT_TRUE(LogsKnown());
    EXPECT_EQ(live->GetEventLogCount(1, 2, kFrom, kTo, -1), 5);
    EXPECT_EQ(live->GetSystemLogCount(3, kFrom, kTo, -1), 5);

    QString text = QStringLiteral("before\r\n");
    EXPECT_TRUE(live->GetEventLog(1, 2, 20, kFrom, kTo, 3, &text));
    EXPECT_EQ(text, QStringLiteral("before\r\n21 [2018-08-23 14:05:09] event entry 20\r\n"
                                   "22 [2018-08-23 14:05:09] event entry 21\r\n"
                                   "23 [2018-08-23 14:05:09] event entry 22"));
    text.clear();
    EXPECT_TRUE(live->GetSystemLog(3, 0, kFrom, kTo, 2, &text));
    EXPECT_EQ(text, QStringLiteral("1 [2018-08-23 14:05:09] system entry 0\r\n"
                                   "2 [2018-08-23 14:05:09] system entry 1"));
    // the request went out as asked: event log, selections 2 (at 16) and 1 (at 36), start 20, 3 wanted
    const QList<QByteArray> sent = sim.received(5, 75);
    ASSERT_FALSE(sent.isEmpty());
    const auto *r = reinterpret_cast<const uint8_t *>(sent.last().constData());
    EXPECT_EQ(pwt::U32(r, 16), 2u);
    EXPECT_EQ(pwt::U32(r, 20), 20u);
    EXPECT_EQ(pwt::U32(r, 24), 3u);
    EXPECT_EQ(pwt::U32(r, 36), 1u);
}

TEST_F(Devport3EventsLive, ALogEntryOfTheDvr)
{
    Connected({"--devinfo", "VER=1.0 LOG_SEARCH=Y", "--log-entry", "2021-03-05 09:07:03 Power On"});
    ASSERT_TRUE(LogsKnown());
    QString text;
    EXPECT_TRUE(live->GetSystemLog(0, 0, kFrom, kTo, 30, &text));
    EXPECT_EQ(text, QStringLiteral("1 [2021-03-05 09:07:03] Power On"));
}

TEST_F(Devport3EventsLive, ADvrWithoutLogs)
{
    Connected({"--devinfo", "VER=1.0 CONFIG_TXT=Y", "--log-total", "5"});
    ASSERT_TRUE(orvtest::waitUntil([&] { return live->UIThread().GetActiveCmdManager()->HasConfigText(); }, 5000));
    QString text = QStringLiteral("kept");
    EXPECT_FALSE(live->GetEventLog(0, 0, 0, kFrom, kTo, 3, &text));
    EXPECT_FALSE(live->GetSystemLog(0, 0, kFrom, kTo, 3, &text));
    EXPECT_EQ(text, QStringLiteral("kept"));
    EXPECT_EQ(live->GetEventLogCount(0, 0, kFrom, kTo, -1), -1);
    EXPECT_EQ(live->GetSystemLogCount(0, kFrom, kTo, -1), -1);
    EXPECT_TRUE(sim.received(5, 74).isEmpty());
    EXPECT_TRUE(sim.received(5, 75).isEmpty());
}

TEST_F(Devport3EventsLive, ADvrThatNeverAnswersALogRequest)
{
    Connected({"--devinfo", "VER=1.0 LOG_SEARCH=Y", "--log-total", "5", "--ignore", "74", "--ignore", "75"});
    ASSERT_TRUE(LogsKnown());
    QString text = QStringLiteral("kept");
    EXPECT_FALSE(live->GetEventLog(0, 0, 0, kFrom, kTo, 3, &text));
    EXPECT_EQ(text, QStringLiteral("kept"));  // nothing held from before
    EXPECT_EQ(live->GetEventLogCount(0, 0, kFrom, kTo, -1), 0);
    EXPECT_EQ(live->GetSystemLogCount(0, kFrom, kTo, -1), 0);

    // once at the full 30 s
    CPwtConnection::SetWaitScale(1000);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(live->GetSystemLog(0, 0, kFrom, kTo, 3, &text));
    EXPECT_GE(timer.elapsed(), 29500);
    EXPECT_LT(timer.elapsed(), 40000);
    EXPECT_EQ(text, QStringLiteral("kept"));
}
