// Devport7's objects in process, logged in to the DVR simulator: the live
// object's event table, frame times and channel status on its clock seam;
// the search object's range discovery, record maps, playback and seek.

#include "devport7_recorder.h"

#include <devport7/devport7live.h>
#include <devport7/devport7search.h>

#include <common/serialization.h>
#include <dvr_peer.h>
#include <pdi/pdiparams.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QtEndian>

#include <map>
#include <mutex>
#include <vector>

using namespace devport7;

using dp7test::Recorder;

namespace {

class Devport7Live : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dvrtest::WriteSettings());
        ASSERT_TRUE(sim.start({"--framing", "be", "--model", "XR-1600", "--version", "2.1.4.7", "--cameras", "4"}));
        // The clock reads the fixture's now at each call, so a test moves the object's time by
        // assigning to that field.
        live = std::make_unique<CPDILive>([this] { return now; });
        live->RegisterNotifyHandler(&Recorder::OnNotify, &rec);
        live->RegisterStreamHandler(&Recorder::OnStream, &rec);
        CPDILiveConnParam p;
        p.SetAddress(QStringLiteral("127.0.0.1"));
        p.SetPort(sim.port());
        p.SetUser(QStringLiteral("admin"));
        p.SetPassword(QStringLiteral("1234"));
        ASSERT_EQ(live->ConnectResult(CXmlSerializer::ToText(p)), 1);
        // Login is reported by notify 1. It is waited for and then cleared, so that it cannot mix
        // with what a test records.
        ASSERT_TRUE(rec.waitNotice(1));
        ASSERT_EQ(live->ChannelCount(), 4);
        rec.clear();
    }
    // Calls the library callback directly on the test's thread, with no DVR traffic. EventTable
    // reads the recorder straight afterwards without waiting, so it relies on the notice being
    // delivered before this returns.
    int Event(int type, int index, const char *text)
    {
        return CPDILive::OnLiveEvent(live.get(), nullptr, type, index, text);
    }

    QDateTime now = QDateTime(QDate(2025, 6, 1), QTime(12, 0, 0), Qt::UTC);
    dvrtest::DvrSim sim;
    // Declared before the object, so it outlives the object's threads.
    Recorder rec;
    std::unique_ptr<CPDILive> live;
};

} // namespace

TEST_F(Devport7Live, EventTable)
{
    struct Row {
        // The first three are the report passed to Event(); result is its return value, 0 for a
        // report taken and -1 for one refused. A report can be taken and still send nothing.
        int type, index;
        const char *text;
        int result;
        int kind;  // of the notify 50 sent, 0 for none
        int channel, subKind;
    };
    // Order matters, because one object sees all the rows: the two equal rows of type 4 on index 1
    // differ in outcome through the state the first one leaves. With four cameras the indices 0 to
    // 3 exist, so 4, 9 and -1 are refused; types 0, 9 and 11 are refused even with index 0.
    const Row rows[] = {
        {1, 2, "0", 0, 0, 0, 0},      // sensor off: nothing
        {8, 2, "0", 0, 0, 0, 0},      // alarm output off: nothing
        {1, 2, "1", 0, 6, 2, 2},      // sensor on: alarm input
        {8, 1, "1", 0, 6, 1, 1},
        {1, 4, "1", -1, 0, 0, 0},     // past the count
        {8, -1, "1", -1, 0, 0, 0},
        {2, 3, "1", 0, 2, 3, -1},     // motion
        {2, 3, "0", 0, 0, 0, 0},
        {2, 9, "1", -1, 0, 0, 0},
        {4, 1, "1", 0, 0, 0, 0},      // the first video-loss report only sets the state
        {4, 1, "1", 0, 3, 1, -1},     // a later loss is video loss, not motion
        {4, 1, "0", 0, 0, 0, 0},
        {4, 4, "1", -1, 0, 0, 0},
        {5, 2, "2", 0, 0, 0, 0},
        {5, 4, "1", -1, 0, 0, 0},
        {9, 0, "1", -1, 0, 0, 0},
        {3, 1, "Door", 0, 0, 0, 0},
        {10, 0, "x", 0, 0, 0, 0},
        {0, 0, "1", -1, 0, 0, 0},
        {11, 0, "1", -1, 0, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.type << " " << r.index << " " << r.text);
        // Drops the notices of the previous row but not the state the live object has built up.
        rec.clear();
        EXPECT_EQ(Event(r.type, r.index, r.text), r.result);
        const auto sent = rec.of(50);
        if (!r.kind) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].event.eventType, r.kind);
        EXPECT_EQ(sent[0].event.value, 3000);
        EXPECT_EQ(sent[0].event.channel, r.channel);
        EXPECT_EQ(sent[0].event.subKind, r.subKind);
        // The report carries no time of its own; the stamp is the injected clock's.
        EXPECT_EQ(sent[0].event.eventTime, now.toTime_t());
    }
}

TEST_F(Devport7Live, FramesCarryTheDvrWallClockAsIfUtc)
{
    const qel_time_stamp stamp{2024, 1, 2, 3, 4, 5, 678};
    const uint8_t payload[] = {0, 0, 0, 1, 0x65, 1, 2, 3};
    qel_frame_info info{1, int32_t(sizeof payload), payload, 704, 576, 1, 1};
    for (const char *zone : {"Europe/Berlin", "America/New_York", "UTC"}) {
        SCOPED_TRACE(zone);
        qputenv("TZ", zone);
        // Makes the C library take up the changed TZ, so a conversion that went through local time
        // would give a different number in each round.
        tzset();
        rec.clear();
        ASSERT_EQ(CPDILive::OnLiveFrame(live.get(), 1, &stamp, nullptr, &info, nullptr), 0);
        const auto frames = rec.frames();
        ASSERT_EQ(frames.size(), 1u);
        // This is 2024-01-02 03:04:05 read as UTC. Read as Berlin time it would be 3600 lower, as
        // New York time 18000 higher.
        EXPECT_EQ(frames[0].data.localTime, 1704164645);
        EXPECT_EQ(frames[0].data.localMs, 678);
        // The capture time comes from the injected clock in 2025, not from the DVR's stamp in
        // 2024.
        EXPECT_EQ(frames[0].data.captureTime, now.toSecsSinceEpoch());
        EXPECT_EQ(frames[0].data.channel, 1);
        EXPECT_EQ(frames[0].video.frameType, 1);
        EXPECT_EQ(frames[0].video.width, 704);
        EXPECT_EQ(frames[0].payload, QByteArray(reinterpret_cast<const char *>(payload), sizeof payload));
    }
    // TZ belongs to the whole process, so the zone set here outlasts this test.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    rec.clear();
    // Not a key frame; channels past the count and frames of another
    // decoder kind are refused; a delivery without frame information is not one.
    info.key = 0;
    EXPECT_EQ(CPDILive::OnLiveFrame(live.get(), 0, &stamp, nullptr, &info, nullptr), 0);
    EXPECT_EQ(CPDILive::OnLiveFrame(live.get(), 4, &stamp, nullptr, &info, nullptr), -1);
    EXPECT_EQ(CPDILive::OnLiveFrame(live.get(), -1, &stamp, nullptr, &info, nullptr), -1);
    EXPECT_EQ(CPDILive::OnLiveFrame(live.get(), 0, &stamp, nullptr, nullptr, nullptr), 0);
    info.kind2 = 0;
    EXPECT_EQ(CPDILive::OnLiveFrame(live.get(), 0, &stamp, nullptr, &info, nullptr), -1);
    // Of the five calls above, just the first may add a frame: the refused ones return -1, while
    // the one without frame information returns 0 and still records nothing.
    const auto frames = rec.frames();
    ASSERT_EQ(frames.size(), 1u);
    // A cleared key gives frame type 2, where the loop above got 1.
    EXPECT_EQ(frames[0].video.frameType, 2);
}

TEST_F(Devport7Live, ChannelStatusEveryTenSeconds)
{
    // Sets up distinct values for the snapshot: on type 4, text 0 reads back as status 1 and text
    // 1 as status 2, while channel 3, which gets no report, stays at 0. The type 5 text comes back
    // unchanged under 0x10000.
    Event(4, 0, "0");
    Event(4, 2, "1");
    Event(5, 1, "2");
    CPDIChannelStatusParam request;
    // More than the table holds: the reply echoes 40 as its maximum but still describes 32
    // channels.
    request.SetMaxChannel(40);
    const QString text = CXmlSerializer::ToText(request);
    QString reply;
    const int length = live->GetChannelStatus(text, &reply);
    ASSERT_GT(length, 0);
    EXPECT_EQ(length, reply.size());
    CPDIChannelStatusParam answer;
    ASSERT_TRUE(CXmlSerializer::FromText(reply, answer));
    // Keyed by channel and status type, so a repeated item would collapse and the count would fall
    // short of 288. That count has to be checked before the lookups below, since operator[]
    // inserts a missing key.
    std::map<std::pair<int, int>, QString> items;
    for (const CPDIChannelStatus &i : answer.GetStatusItems())
        items[{i.GetChannel(), i.GetStatusType()}] = i.GetValue();
    // Nine items for each of the table's 32 channels, none past them.
    EXPECT_EQ(items.size(), 32u * 9u);
    EXPECT_EQ(items[std::make_pair(0, 0x1)], QStringLiteral("1"));
    EXPECT_EQ(items[std::make_pair(2, 0x1)], QStringLiteral("2"));
    EXPECT_EQ(items[std::make_pair(3, 0x1)], QStringLiteral("0"));
    EXPECT_EQ(items[std::make_pair(1, 0x10000)], QStringLiteral("2"));
    EXPECT_EQ(items[std::make_pair(1, 0x80000)], QStringLiteral("0"));
    EXPECT_EQ(items[std::make_pair(1, 0x8000000)], QString());
    EXPECT_EQ(answer.GetMaxChannel(), 40);

    // Within ten seconds: nothing, the output left alone.
    now = now.addSecs(9);
    reply = QStringLiteral("kept");
    EXPECT_EQ(live->GetChannelStatus(text, &reply), 0);
    EXPECT_EQ(reply, QStringLiteral("kept"));
    // Ten seconds after the first answer, so the limit itself already counts as due. The refused
    // call at nine seconds must not have restarted the interval, or this one would come one second
    // into it.
    now = now.addSecs(1);
    EXPECT_GT(live->GetChannelStatus(text, &reply), 0);
}

namespace {

// What the search object's notifications carried, copied in the handler.
struct SearchPayloads {
    // Take() fills the vectors on the delivering thread, so a test holds this mutex while it reads
    // them.
    std::mutex mutex;
    std::vector<RecordRangeTimes> ranges;
    std::vector<MinuteRecordMap> minutes;
    std::vector<std::vector<int>> days;  // channel 0's days 1..31, then channel 3's
    std::vector<std::int64_t> daysMeta;
    std::vector<long long> sizes;

    void Take(const _PDINOTIFYMSG &msg)
    {
        std::lock_guard<std::mutex> lock(mutex);
        switch (msg.code) {
        case PDI_NOTIFY_RECORD_RANGE: ranges.push_back(*reinterpret_cast<const RecordRangeTimes *>(msg.payload)); break;
        case PDI_NOTIFY_MINUTE_MAP: minutes.push_back(*reinterpret_cast<const MinuteRecordMap *>(msg.payload)); break;
        case PDI_NOTIFY_DAY_MAP: {
            const auto *map = reinterpret_cast<const DayRecordMap *>(msg.payload);
            // Cells are laid out channel by channel with kMaxDays to each, so channel 3 starts at
            // 3 * kMaxDays. Just the first 31 cells of a row are copied, and each map adds two
            // vectors to days.
            for (int c : {0, 3})
                days.emplace_back(map->cells + c * DayRecordMap::kMaxDays,
                                  map->cells + c * DayRecordMap::kMaxDays + 31);
            // Replaced by each map, unlike days, which grows.
            daysMeta = {map->start, map->days};
            break;
        }
        case PDI_NOTIFY_CLIP_SIZE: sizes.push_back(*reinterpret_cast<const long long *>(msg.payload)); break;
        default: break;
        }
    }
};

class Devport7Search : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dvrtest::WriteSettings());
        const QString folder = dp7test::RecordingFolder();
        ASSERT_FALSE(folder.isEmpty());
        ASSERT_TRUE(sim.start({"--framing", "be", "--cameras", "4", "--search-folder", folder, "--play-slots", "0"}));
        // Set before the handlers are registered, because the recorder reads onNotify without a
        // lock on whichever thread delivers.
        rec.onNotify = [this](const _PDINOTIFYMSG &msg) { payloads.Take(msg); };
        search = std::make_unique<CPDISearch>();
        search->RegisterNotifyHandler(&Recorder::OnNotify, &rec);
        search->RegisterStreamHandler(&Recorder::OnStream, &rec);
        CPDISearchConnParam p;
        p.SetAddress(QStringLiteral("127.0.0.1"));
        p.SetSearchPort(sim.port());
        p.SetUser(QStringLiteral("admin"));
        p.SetPassword(QStringLiteral("1234"));
        // Text that is not well-formed XML is refused, and the same object must still accept a
        // proper connect afterwards.
        EXPECT_FALSE(search->Connect(QStringLiteral("<x")));
        ASSERT_TRUE(search->Connect(CXmlSerializer::ToText(p)));
        // Discovery ends with notify 1.
        ASSERT_TRUE(rec.waitNotice(1, 1, 20000));
    }
    // True means that the request was accepted; the answer comes later as a notice, 56 for unit 6
    // and 57 for unit 7, which the caller has to wait for.
    bool Status(int unit, const QDateTime &time)
    {
        CPDISearchRecStatusParam p;
        p.Set(unit, -1);
        p.SetRequestTime(time);
        return search->GetRecordStatus(CXmlSerializer::ToText(p), nullptr);
    }
    // Gives back no result, so tests judge a play by what the simulator received and by the frames
    // recorded.
    void Play(int type, float speed, const QDateTime &time = QDateTime(), bool stop = false)
    {
        CPDISearchPlaybackParam p;
        p.Set(type, time, speed);
        p.SetStop(stop);
        search->DoPlayback(CXmlSerializer::ToText(p));
    }
    // The rates (x 1000) of the play starts the DVR received.
    std::vector<int32_t> StartRates()
    {
        std::vector<int32_t> out;
        for (const QByteArray &f : sim.received(QStringLiteral("0480")))
            if (f.size() >= 20)
                out.push_back(qFromBigEndian<qint32>(reinterpret_cast<const uchar *>(f.constData()) + 16));
        return out;
    }

    // Members are destroyed in reverse order: search goes first, while the recorder it reports to
    // and the payloads that the recorder's hook writes to still exist.
    dvrtest::DvrSim sim;
    SearchPayloads payloads;
    Recorder rec;
    std::unique_ptr<CPDISearch> search;
};

QDateTime Utc(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, 0), Qt::UTC);
}

} // namespace

TEST_F(Devport7Search, RangeAndRecordMaps)
{
    EXPECT_FALSE(search->IsConnected());
    // The range request needs no time, so an invalid one is accepted.
    ASSERT_TRUE(Status(6, QDateTime()));
    ASSERT_TRUE(rec.waitNotice(56));
    {
        std::lock_guard<std::mutex> lock(payloads.mutex);
        ASSERT_EQ(payloads.ranges.size(), 1u);
        EXPECT_EQ(payloads.ranges[0].first, Utc(2026, 11, 30, 23, 50));
        // The end of the range is the start of the last recorded slot: slot 30 of ten minutes each
        // begins at minute 300, which is 05:00.
        EXPECT_EQ(payloads.ranges[0].last, Utc(2026, 12, 20, 5, 0));
        EXPECT_EQ(payloads.ranges[0].first.timeSpec(), Qt::UTC);
        EXPECT_TRUE(payloads.ranges[0].now.isValid());
    }

    // A day whose next day has recordings: 48 hours.
    ASSERT_TRUE(Status(7, Utc(2026, 12, 19, 13)));
    ASSERT_TRUE(rec.waitNotice(57));
    // The same day again: the held answer at once, then the new read.
    ASSERT_TRUE(Status(7, Utc(2026, 12, 19)));
    // Three in all: one from the first request and two from this one.
    ASSERT_TRUE(rec.waitNotice(57, 3));
    // A day whose next day has none: 24 hours.
    ASSERT_TRUE(Status(7, Utc(2026, 12, 20)));
    ASSERT_TRUE(rec.waitNotice(57, 4));
    {
        std::lock_guard<std::mutex> lock(payloads.mutex);
        ASSERT_EQ(payloads.minutes.size(), 4u);
        for (int i = 0; i < 3; ++i) {
            const MinuteRecordMap &m = payloads.minutes[std::size_t(i)];
            SCOPED_TRACE(i);
            // The first request asked for 13:00, yet the map begins at midnight of that day.
            EXPECT_EQ(m.start, Utc(2026, 12, 19).toSecsSinceEpoch());
            EXPECT_EQ(m.hours, 48);
            ASSERT_EQ(m.entries.size(), 4u);
            const auto &cam0 = m.entries[0].minutes;
            ASSERT_EQ(cam0.size(), 2880u);
            EXPECT_EQ(m.entries[0].second, std::vector<std::int32_t>(2880, 0));
            std::vector<int> recorded;
            for (int k = 0; k < 2880; ++k)
                if (cam0[std::size_t(k)])
                    recorded.push_back(k);
            // Slots 0 and 1 of the 19th give minutes 0 and 10. Slot 30 of the 20th is minute 300
            // of the second day, so it lands at 1440 + 300 = 1740.
            EXPECT_EQ(recorded, (std::vector<int>{0, 10, 1440 + 300}));
            // The recordings cover cameras 0 and 1, so camera 2 has an entry of full length with
            // no minute set.
            EXPECT_EQ(m.entries[2].minutes, std::vector<std::int32_t>(2880, 0));
        }
        const MinuteRecordMap &last = payloads.minutes[3];
        EXPECT_EQ(last.start, Utc(2026, 12, 20).toSecsSinceEpoch());
        EXPECT_EQ(last.hours, 24);
        ASSERT_EQ(last.entries.size(), 4u);
        ASSERT_EQ(last.entries[1].minutes.size(), 1440u);
        EXPECT_TRUE(last.entries[1].minutes[300]);
    }

    // Days: a month the DVR has not, then one it has, for every channel.
    ASSERT_TRUE(Status(9, Utc(2026, 10, 5)));
    ASSERT_TRUE(Status(8, Utc(2026, 12, 5)));
    ASSERT_TRUE(Status(9, Utc(2026, 12, 5)));
    // The requests for October and for unit 8 were made earlier, and the counts below expect no
    // notice from either: no 58, and a single 59 for December.
    ASSERT_TRUE(rec.waitNotice(59));
    EXPECT_EQ(rec.of(58).size(), 0u);
    EXPECT_EQ(rec.of(59).size(), 1u);
    // Unit 0 and malformed text are turned down at the call itself.
    EXPECT_FALSE(Status(0, Utc(2026, 12, 5)));
    EXPECT_FALSE(search->GetRecordStatus(QStringLiteral("<x"), nullptr));
    {
        std::lock_guard<std::mutex> lock(payloads.mutex);
        std::vector<int> want(31, 0);
        // Index is the day less one, so 18 and 19 are the 19th and 20th. Channel 3 has no
        // recordings of its own and is still expected to show the same days as channel 0.
        want[18] = want[19] = 1;
        ASSERT_EQ(payloads.days.size(), 2u);
        for (const auto &d : payloads.days) {
            std::vector<int> flags;
            for (int v : d)
                flags.push_back(v != 0);
            EXPECT_EQ(flags, want);
        }
        // The map's start keeps the requested day, the 5th, instead of moving to the first of the
        // month.
        EXPECT_EQ(payloads.daysMeta, (std::vector<std::int64_t>{Utc(2026, 12, 5).toSecsSinceEpoch(), 32}));
    }

    // An empty request returns 0 and also sends a size notice of 0. The payload mutex is taken
    // after the call, because Take() needs it to store that notice.
    EXPECT_EQ(search->CalcExportDataSize(QString()), 0);
    std::lock_guard<std::mutex> lock(payloads.mutex);
    EXPECT_EQ(payloads.sizes, std::vector<long long>{0});
}

TEST_F(Devport7Search, PlayAtTheTableRates)
{
    const QString start = QStringLiteral("^RX conn=\\d+ framing=be cmd=0480 ");
    // Each play request in turn, stopped before the next; the rate that
    // the DVR receives (x 1000): speed 7 before any play keeps 0, speed 3
    // plays at 8, speed 7 then keeps 8, backward speed 2 plays at -2.
    const struct {
        // The rate is negative for backward play; the last row, backward at speed 5, is sent as
        // -32, so -32000.
        int type;
        float speed;
        int32_t rate;
    } rows[] = {{1, 7.0f, 0}, {1, 3.0f, 8000}, {1, 7.0f, 8000}, {2, 2.0f, -2000}, {2, 5.0f, -32000}};
    std::vector<int32_t> want;
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << row.type << " " << row.speed);
        Play(0, 0.0f);
        // Waits until the stopped play's session is down, so that the next start does not meet one
        // still closing.
        ASSERT_TRUE(orvtest::waitUntil([&] { return !qel_connected(search->PlaySession()); }, 10000));
        Play(row.type, row.speed);
        want.push_back(row.rate);
        // want has grown by one, so its size is the number of starts the DVR must have seen so
        // far; the first row waits for one, the fifth for five.
        ASSERT_TRUE(sim.waitFor(start, int(want.size())));
        EXPECT_FALSE(search->IsConnected());
    }
    // Comparing the whole list also catches an extra start or one out of order.
    EXPECT_EQ(StartRates(), want);
}

TEST_F(Devport7Search, PausedSeekShowsOneStep)
{
    // Before the day's first frame (00:00:05): the step brings it.
    Play(7, 1.0f, QDateTime(QDate(2026, 12, 19), QTime(0, 0, 0)), true);
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ framing=be cmd=0480 ")));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ framing=be cmd=0484 ")));
    const auto rates = StartRates();
    // The seek costs one start at normal rate, 1 x 1000; the picture is then brought by the
    // separate 0484 step.
    ASSERT_EQ(rates.size(), 1u);
    EXPECT_EQ(rates[0], 1000);
    ASSERT_TRUE(rec.waitFrames(1));
    for (const dp7test::Frame &f : rec.frames()) {
        EXPECT_EQ(f.data.streamId, 2);
        EXPECT_EQ(f.data.syncPlayback, 1);
        EXPECT_EQ(f.video.codec, 3);
        EXPECT_EQ(f.data.localTime, 0);
        // The frame lies five seconds after the requested time. The request was built in local
        // time and this value in UTC from the same wall clock, so the test expects no zone shift
        // on the way.
        EXPECT_EQ(f.data.captureTime, QDateTime(QDate(2026, 12, 19), QTime(0, 0, 5), Qt::UTC).toSecsSinceEpoch());
    }
    EXPECT_FALSE(search->IsConnected());
    // Later play-time reports ask for no further step.
    EXPECT_EQ(sim.count(QStringLiteral("^RX conn=\\d+ framing=be cmd=0484 ")), 1);
}

TEST_F(Devport7Search, ADayLoadedForNoRequestStartsNoPlay)
{
    // The day arrives while neither a seek nor a minute request waits for
    // it; the date information after it shows the worker is past it.
    const QString dateInfo = QStringLiteral("^RX conn=\\d+ framing=be cmd=0400 ");
    // Connecting may already have asked for date information, so the wait below counts from here.
    const int before = sim.count(dateInfo);
    // Goes to the library session directly, past the search object, which therefore has no request
    // of its own waiting for this day.
    ASSERT_EQ(qel_search_load_rei(search->SearchSession(), 2026, 12, 19, 0), 0);
    ASSERT_EQ(qel_search_load_date_info(search->SearchSession()), 0);
    ASSERT_TRUE(sim.waitFor(dateInfo, before + 1));
    // The next play start is the host's own.
    Play(1, 3.0f);
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ framing=be cmd=0480 ")));
    // A play started by the loaded day would appear here as an additional rate.
    EXPECT_EQ(StartRates(), std::vector<int32_t>{8000});
}
