// Devport5's search object in process against the device simulator's
// recorder: the session each device record chooses, record range, day,
// half-hour and minute maps, streams and playback control, and the sessions
// alone where the wire must stay quiet.

#include "devport5records.h"
#include "g2search.h"
#include "g2sim.h"
#include "recorder.h"

#include <common/serialization.h>
#include <devport5objects.h>
#include <g2clientgdk/g2clientgdk_test.h>
#include <pdi/pdiparams.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QDateTime>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace devport5;

namespace {

g2_time Time(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    g2_time t;
    g2_time_from_elements(&t, y, mo, d, h, mi, s);
    return t;
}

// Gives plain wall-clock time with no UTC mark. The expected values below take the same date and
// time as UTC, since the recorder's clock is passed on without a zone shift.
QDateTime Wall(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

// A record from start with one block per entry list; entries as (camera, flags).
g2_record_info Record(const g2_time &start, const std::vector<std::vector<std::pair<int, int>>> &blocks, int value = 0)
{
    g2_record_info r;
    // The zero fill also serves as padding: entries that a short block leaves unset read as camera
    // 0 with no flags.
    std::memset(&r, 0, sizeof r);
    r.start = start;
    r.blocks = std::uint16_t(blocks.size());
    std::size_t cameras = 0;
    // The widest block sets the row length for all of them, because the record stores one camera
    // count for every block.
    for (const auto &b : blocks)
        cameras = std::max(cameras, b.size());
    r.cameras = std::uint16_t(cameras);
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        // Entries lie block by block, so entry c of block k is at k * cameras + c. For the blocks
        // {{}, {{0, 1}}} the row length is 1, entry 0 stays zero and entry 1 carries the flag.
        for (std::size_t c = 0; c < blocks[k].size(); ++c) {
            r.ranges[k * cameras + c].camera = blocks[k][c].first;
            r.ranges[k * cameras + c].flags = blocks[k][c].second;
        }
    }
    // Counts the padding too: two blocks with a row length of 1 give 2, though only one entry was
    // listed.
    r.count = std::uint32_t(blocks.size() * cameras);
    r.value = value;
    return r;
}

g2_time_range Range(const g2_time &b, const g2_time &e)
{
    g2_time_range r{};
    r.begin = b;
    r.end = e;
    return r;
}

// The protocol word goes into the device record, from which the search object picks its session
// family.
G2DeviceSim::Options Device(int protocol)
{
    G2DeviceSim::Options o;
    o.record.protocol = std::uint32_t(protocol);
    return o;
}

QString ConnXml(int port)
{
    CPDISearchConnParam p;
    p.SetAddress(QStringLiteral("127.0.0.1"));
    p.SetPort(port);
    p.SetUser(QStringLiteral("admin"));
    p.SetPassword(QStringLiteral("4321"));
    return CXmlSerializer::ToText(p);
}

// Channel -1 is what the tests pass to CloseStreamAll, where no single camera is meant.
QString StreamXml(int channel, qint64 time = 0)
{
    CPDISearchStreamParam p;
    p.Set(1, channel, time, QStringLiteral("TCP"));
    return CXmlSerializer::ToText(p);
}

// The unit picks the answer: 6 asks for the record range, 7 for the minute map, 8 for the
// half-hour map and 9 for the day map.
QString StatusXml(int unit, const QDateTime &time, int range = 0)
{
    CPDISearchRecStatusParam p;
    p.Set(unit, 0);
    p.SetRequestTime(time);
    p.SetRange(range);
    return CXmlSerializer::ToText(p);
}

// With type STOP, useTime decides between two actions: false pauses, while the default true stops.
QString PlayXml(int type, float speed, const QDateTime &time = QDateTime(), bool useTime = true)
{
    CPDISearchPlaybackParam p;
    p.Set(type, time, speed);
    p.SetUseTime(useTime);
    return CXmlSerializer::ToText(p);
}

// Counts lines that begin with prefix, so a command is counted whatever its arguments. A line
// shorter than the prefix compares unequal and adds nothing.
int Lines(const std::vector<std::string> &log, const std::string &prefix)
{
    int n = 0;
    for (const auto &l : log)
        n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
}

// Two months of a recorder: dates 2026-03-02 and -05 (value words 7 and 9
// in search_g2 day records), ranges on both days.
G2DeviceSim::Recording Recorder()
{
    G2DeviceSim::Recording r;
    r.dates = {Time(2026, 3, 2), Time(2026, 3, 5)};
    r.ranges = {Range(Time(2026, 3, 2, 8), Time(2026, 3, 2, 9)), Range(Time(2026, 3, 5, 10), Time(2026, 3, 5, 12))};
    // Block k + 1 is day k from the start.
    r.days = {Record(Time(2026, 3, 2), {{}, {{0, 1}}}, 7), Record(Time(2026, 3, 5), {{}, {{0, 1}}}, 9)};
    return r;
}

// Joins a simulator, a recorder of notices and frames, and one search object. It is parameterized
// for the playback tests, while the two fixtures below fix the protocol and never read the
// parameter.
class Devport5Search : public ::testing::TestWithParam<int> {
protected:
    // The simulator takes its device record when it is built, so the protocol has to be known in
    // the constructor.
    explicit Devport5Search(int protocol = 0) : sim(Device(protocol)) {}
    void SetUp() override { search = std::make_unique<CPDISearch>(); }
    // Destroys the search object while the recorder its handlers point to is still there.
    void TearDown() override { search.reset(); }

    void Connect(const G2DeviceSim::Recording &recording = Recorder())
    {
        // Must come before the connect: without a recording the simulator sends no record dates,
        // and the object does not count as connected until they arrive.
        sim.SetRecording(recording);
        search->RegisterNotifyHandler(&Devport5Recorder::OnNotify, &got);
        search->RegisterStreamHandler(&Devport5Recorder::OnStream, &got);
        ASSERT_TRUE(search->Connect(ConnXml(sim.Port())));
        ASSERT_TRUE(search->IsConnected());
        ASSERT_TRUE(got.WaitCode(1));
    }

    // Returns the first note with this code in the list, not the newest. A test that asks twice
    // for the same kind of notice therefore clears the recorder in between.
    Devport5Recorder::Note Last(int code)
    {
        for (const auto &n : got.Notes()) {
            if (n.code == code)
                return n;
        }
        // An empty note stands for no match, so tests wait for the code before they look here.
        return {};
    }

    G2DeviceSim sim;
    Devport5Recorder got;
    std::unique_ptr<CPDISearch> search;
};

class Devport5SearchG1 : public Devport5Search {
protected:
    Devport5SearchG1() : Devport5Search(0) {}
};

class Devport5SearchG2 : public Devport5Search {
protected:
    Devport5SearchG2() : Devport5Search(4) {}
};

} // namespace

TEST(Devport5SearchSession, ProtocolWordFourChoosesSearchG2AndAnyOtherSearch)
{
    // Protocol 3 stands for the other values: only 4 may choose search_g2.
    const struct {
        int protocol;
        const char *family;
        const char *other;
    } cases[] = {{4, "g2_search_g2_connect_ras", "g2_search_connect_ras"},
                 {0, "g2_search_connect_ras", "g2_search_g2_connect_ras"},
                 {3, "g2_search_connect_ras", "g2_search_g2_connect_ras"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.protocol);
        G2DeviceSim sim(Device(c.protocol));
        sim.SetRecording(Recorder());
        Devport5Recorder got;
        CPDISearch search;
        search.RegisterNotifyHandler(&Devport5Recorder::OnNotify, &got);
        // Cleared for each row, or the connect call of the row before would break the check that
        // the other family was not used.
        g2_test_call_log_clear();
        ASSERT_TRUE(search.Connect(ConnXml(sim.Port())));
        EXPECT_TRUE(search.IsConnected());
        EXPECT_TRUE(got.WaitCode(1));
        std::vector<char> log(1 << 16);
        g2_test_call_log(log.data(), int(log.size()));
        // Building the string from a pointer stops at the terminator, so the unused rest of the
        // buffer is left out.
        const std::string text(log.data());
        EXPECT_NE(text.find(c.family), std::string::npos) << text;
        // Neither connect name is contained in the other, so a plain text search can tell the
        // families apart.
        EXPECT_EQ(text.find(c.other), std::string::npos) << text;
    }
}

TEST(Devport5SearchSession, UnknownPlayControlCodesAnswerTheirDistanceAndSendNothing)
{
    // One object listens for both sessions. They are never connected here, so its callbacks have
    // nothing to do.
    struct Quiet : lfg2_listener, lfg2_g2_listener {
        void OnConnected() override {}
        void OnDisconnected() override {}
        void OnRecordRange(const g2_time &, const g2_time &) override {}
        void OnMinuteRecords(std::list<g2_record_info> &) override {}
        void OnHourRecords(std::list<g2_record_info> &) override {}
        void OnDayRecords(std::list<g2_record_info> &) override {}
        void OnPlaybackFrame(const g2_frame &, const g2_spot &, bool) override {}
        void OnCommandNotice(int) override {}
    } quiet;
    g2Search one(&quiet);
    g2Search_g2 two(&quiet);
    for (IfIDISSearch *s : {static_cast<IfIDISSearch *>(&one), static_cast<IfIDISSearch *>(&two)}) {
        for (int code : {1, 5}) {
            g2_test_call_log_clear();
            // The answer is the code minus 1000003: code 1 gives -1000002 and code 5 gives
            // -999998.
            EXPECT_EQ(s->PlayControl(code), code - 1000003);
            char log[64];
            // A log length of 0 means that no SDK function was called for the unknown code.
            EXPECT_EQ(g2_test_call_log(log, sizeof log), 0) << log;
        }
    }
}

TEST(Devport5SearchSession, AHostAskingTheDayMapOnHearingOfTheRangeGetsIt)
{
    // The host asks from inside the range notice, on the thread that sent
    // it: the session must be ready and the dates stored by then.
    struct Host {
        CPDISearch *search = nullptr;
        Devport5Recorder got;
        // The exchange lets only the first range notice send the request, even if another comes on
        // a different thread.
        std::atomic<bool> asked{false};
        static void OnNotify(PDIHANDLE h, _PDINOTIFYMSG *msg, void *user)
        {
            auto *self = static_cast<Host *>(user);
            if (msg->code == PDI_NOTIFY_RECORD_RANGE && !self->asked.exchange(true))
                self->search->GetRecordStatus(StatusXml(9, Wall(2026, 3, 1)), nullptr);
            // Recorded as well, so that the test can wait for the notices and read them as usual.
            Devport5Recorder::OnNotify(h, msg, &self->got);
        }
    };
    for (int protocol : {0, 4}) {
        SCOPED_TRACE(protocol);
        G2DeviceSim sim(Device(protocol));
        sim.SetRecording(Recorder());
        CPDISearch search;
        Host host;
        // Set before the handler is registered, because the callback goes through this pointer.
        host.search = &search;
        search.RegisterNotifyHandler(&Host::OnNotify, &host);
        ASSERT_TRUE(search.Connect(ConnXml(sim.Port())));
        ASSERT_TRUE(host.got.WaitCode(1));
        // The test itself asks only for the range. The day map awaited next can come only from the
        // request made inside the callback.
        ASSERT_TRUE(search.GetRecordStatus(StatusXml(6, Wall(2026, 3, 1)), nullptr));
        ASSERT_TRUE(host.got.WaitCode(PDI_NOTIFY_DAY_MAP));
        std::vector<int> marked;
        for (const auto &n : host.got.Notes()) {
            if (n.code != PDI_NOTIFY_DAY_MAP)
                continue;
            for (int i = 0; i < int(n.cells.size()); ++i) {
                if (n.cells[i])
                    marked.push_back(i);
            }
            break;
        }
        // Cells count days from the requested 1 March, so 2 March is cell 1 and 5 March is cell 4.
        EXPECT_EQ(marked, (std::vector<int>{1, 4}));
        // host is destroyed before search, so the connection is ended while the callback's target
        // still exists.
        search.Disconnect();
    }
}

TEST_F(Devport5SearchG1, EveryCameraOnConnectAndCamera35SetsBit3)
{
    Connect();
    // All 32 bits set: connecting asks for every camera before any stream has been opened.
    EXPECT_TRUE(sim.WaitLine("set_camera_list 4294967295"));
    search->CloseStreamAll(StreamXml(-1));
    EXPECT_TRUE(sim.WaitLine("set_camera_list 0"));
    // The camera set is a 32-bit mask and the channel wraps around it: 35 modulo 32 is 3, and 1 <<
    // 3 is 8.
    EXPECT_TRUE(search->OpenStream(StreamXml(35)));
    EXPECT_TRUE(sim.WaitLine("set_camera_list 8"));
    EXPECT_TRUE(sim.WaitLine("reload_current 8"));
    // Channel 3 shares that bit with 35, so it counts as open too.
    EXPECT_TRUE(search->IsStreamOpened(StreamXml(3)));
    // Nothing open is reported closed on this family.
    got.Clear();
    search->CloseStreamAll(StreamXml(-1));
    EXPECT_EQ(got.Count(4), 0);
}

TEST_F(Devport5SearchG1, RecordRangeFromTwoTimeRangesAndTheDayMapFromTheRecordDates)
{
    Connect();
    ASSERT_TRUE(search->GetRecordStatus(StatusXml(6, Wall(2026, 3, 1)), nullptr));
    ASSERT_TRUE(got.WaitCode(PDI_NOTIFY_RECORD_RANGE));
    const auto range = Last(PDI_NOTIFY_RECORD_RANGE);
    // Begin of the last range, end of the first.
    EXPECT_EQ(range.first, QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC));
    // The two values are taken from different ranges, so here first is later than last. The test
    // fixes that exact result.
    EXPECT_EQ(range.last, QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));

    // A request on 3 March leaves out the 2nd and finds the 5th at cell 2. From 17 August 2025 the
    // first recording is 197 days away, past the 186 cells of the map, so nothing is marked.
    const struct {
        QDateTime request;
        std::vector<int> days;
    } cases[] = {{Wall(2026, 3, 1), {1, 4}}, {Wall(2026, 3, 3), {2}}, {Wall(2025, 8, 17), {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request.toString().toStdString());
        // Without this the wait would be met by the map of the case before, and Last would return
        // that one.
        got.Clear();
        ASSERT_TRUE(search->GetRecordStatus(StatusXml(9, c.request), nullptr));
        ASSERT_TRUE(got.WaitCode(PDI_NOTIFY_DAY_MAP));
        const auto map = Last(PDI_NOTIFY_DAY_MAP);
        EXPECT_EQ(map.count, 186);
        // The map starts at the requested wall time, read as UTC.
        EXPECT_EQ(map.start, QDateTime(c.request.date(), c.request.time(), Qt::UTC).toSecsSinceEpoch());
        std::vector<int> marked;
        for (int i = 0; i < int(map.cells.size()); ++i) {
            if (map.cells[i])
                marked.push_back(i);
        }
        EXPECT_EQ(marked, c.days);
    }
}

TEST_F(Devport5SearchG1, OneTimeRangeGivesNoRecordRange)
{
    G2DeviceSim::Recording r = Recorder();
    r.ranges.pop_back();
    Connect(r);
    ASSERT_TRUE(search->GetRecordStatus(StatusXml(6, Wall(2026, 3, 1)), nullptr));
    // The missing notice only means something once the recorder has been asked, so the test first
    // waits for two record_time lines in its log.
    ASSERT_TRUE(sim.WaitLog([](const std::vector<std::string> &log) { return Lines(log, "record_time") == 2; }));
    // Disconnect joins the record-range worker.
    search->Disconnect();
    EXPECT_EQ(got.Count(PDI_NOTIFY_RECORD_RANGE), 0);
}

TEST_F(Devport5SearchG1, MinuteFlagsFromTheRecordHourAnswer)
{
    G2DeviceSim::Recording r = Recorder();
    // Each block is one minute, beginning at 10:05, and all four belong to camera 3 with different
    // flags.
    r.minutes = {Record(Time(2026, 3, 2, 10, 5), {{{3, 0x8}}, {{3, 0x2}}, {{3, 0x5}}, {{3, 0}}})};
    Connect(r);
    ASSERT_TRUE(search->GetRecordStatus(StatusXml(7, Wall(2026, 3, 2, 10, 20), 2), nullptr));
    ASSERT_TRUE(got.WaitCode(PDI_NOTIFY_MINUTE_MAP));
    const auto map = Last(PDI_NOTIFY_MINUTE_MAP);
    ASSERT_EQ(map.cells.size(), 32u * 1440u);
    // The request was for 10:20, but the map begins on the full hour.
    EXPECT_EQ(map.start, QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC).toSecsSinceEpoch());
    // Each camera has a row of 1440 minutes, so camera 3 starts at cell 4320. Flag 0x8 at 10:05
    // gives 23 in cell 5, 0x2 gives 21, 0x5 gives 1 and no flags give 0.
    const std::int32_t *camera3 = &map.cells[3 * 1440];
    EXPECT_EQ(camera3[5], 23);
    EXPECT_EQ(camera3[6], 21);
    EXPECT_EQ(camera3[7], 1);
    EXPECT_EQ(camera3[8], 0);
    // Counting the whole map shows that the three marks did not spill into another camera's row.
    int marked = 0;
    for (auto v : map.cells)
        marked += v != 0;
    EXPECT_EQ(marked, 3);
}

TEST_F(Devport5SearchG2, FirstDayRecordsMoveToTheLastRecordingOnceAndGiveTheRange)
{
    Connect();
    // The range is asked for by applying the camera set again.
    ASSERT_TRUE(search->GetRecordStatus(StatusXml(6, Wall(2026, 3, 1)), nullptr));
    ASSERT_TRUE(got.WaitCode(PDI_NOTIFY_RECORD_RANGE));
    EXPECT_EQ(Last(PDI_NOTIFY_RECORD_RANGE).first, QDateTime(QDate(2026, 3, 2), QTime(0, 0), Qt::UTC));
    // Opening a stream applies the camera set again, which brings a second range notice. It must
    // not bring a second move to the last recording.
    ASSERT_TRUE(search->OpenStream(StreamXml(2)));
    ASSERT_TRUE(got.WaitCode(PDI_NOTIFY_RECORD_RANGE, 2));
    ASSERT_TRUE(sim.WaitLog([](const std::vector<std::string> &log) { return Lines(log, "g2_camera_list") >= 2; }));
    ASSERT_TRUE(sim.WaitLine("g2_move_to_last"));
    const auto log = sim.Log();
    // Read only after two camera lists were logged, so a move repeated on the second one would
    // have had its cause.
    EXPECT_EQ(Lines(log, "g2_move_to_last"), 1);
    EXPECT_EQ(Lines(log, "g2_play_control 1000003"), 1);
    // Ready now: the day map comes from the recorded dates.
    ASSERT_TRUE(search->GetRecordStatus(StatusXml(9, Wall(2026, 3, 1)), nullptr));
    ASSERT_TRUE(got.WaitCode(PDI_NOTIFY_DAY_MAP));
    const auto map = Last(PDI_NOTIFY_DAY_MAP);
    EXPECT_EQ(map.cells[1], 1);
    EXPECT_EQ(map.cells[4], 1);
}

TEST_F(Devport5SearchG2, CloseStreamAllReportsEveryOpenCameraInOrder)
{
    Connect();
    ASSERT_TRUE(search->OpenStream(StreamXml(5)));
    // Opened after camera 5, yet reported closed before it: the notices follow the camera number,
    // not the order of opening.
    ASSERT_TRUE(search->OpenStream(StreamXml(2)));
    got.Clear();
    search->CloseStreamAll(StreamXml(-1));
    std::vector<int> closed;
    for (const auto &n : got.Notes()) {
        if (n.code == 4)
            closed.push_back(n.channel);
    }
    EXPECT_EQ(closed, (std::vector<int>{2, 5}));
    ASSERT_TRUE(sim.WaitLine("g2_camera_list 1 0 0 0 0 0"));
}

TEST_F(Devport5SearchG2, HourAndMinuteRecordsBecomeTheirMaps)
{
    G2DeviceSim::Recording r = Recorder();
    // Blocks are hours here, and the records are out of time order on purpose of the check: hour 5
    // comes before hour 1, and the third block has no flags.
    r.hours = {Record(Time(2026, 3, 2, 5), {{{1, 1}}, {{1, 1}}, {{1, 0}}}),
               Record(Time(2026, 3, 2, 1), {{{40, 1}, {0, 1}}})};
    // Starts at 10:59, so its second block falls into the next hour.
    r.minutes = {Record(Time(2026, 3, 2, 10, 59), {{{0, 0x2}}, {{0, 0x8}}})};
    Connect(r);
    ASSERT_TRUE(search->GetRecordStatus(StatusXml(8, Wall(2026, 3, 2, 3), 24), nullptr));
    ASSERT_TRUE(got.WaitCode(PDI_NOTIFY_HALF_HOUR_MAP));
    // Each hour fills two cells counted from midnight, although the request was for 03:00. Hour 1
    // of camera 0 gives cells 2 and 3; camera 1 has its own row from cell 1488, where hours 5 and
    // 6 give 10 to 13.
    const auto hours = Last(PDI_NOTIFY_HALF_HOUR_MAP);
    std::vector<int> marked;
    for (int i = 0; i < int(hours.cells.size()); ++i) {
        if (hours.cells[i])
            marked.push_back(i);
    }
    // Camera 1 from hour 5 for two hours; camera 0 at hour 1; camera 40 not.
    EXPECT_EQ(marked, (std::vector<int>{2, 3, 1488 + 10, 1488 + 11, 1488 + 12, 1488 + 13}));

    ASSERT_TRUE(search->GetRecordStatus(StatusXml(7, Wall(2026, 3, 2, 10, 30), 1), nullptr));
    ASSERT_TRUE(got.WaitCode(PDI_NOTIFY_MINUTE_MAP));
    const auto minutes = Last(PDI_NOTIFY_MINUTE_MAP);
    // The map begins at 10:00, so 10:59 is cell 59 and 11:00 is cell 60. The second is filled too,
    // though one hour was requested.
    EXPECT_EQ(minutes.cells[59], 21);
    EXPECT_EQ(minutes.cells[60], 23);
}

namespace {

// Adds real video to a recording for the playback tests: unit n belongs to camera 2 and lies n *
// 100 ms after 08:00 on 2 March.
G2DeviceSim::Recording WithCapture(G2DeviceSim::Recording r)
{
    r.units = G2DeviceSim::CutUnits(
        G2DeviceSim::ReadFile((orvtest::fixturesDir() + "/rtp/h264_640x360.h264").toStdString()), false);
    r.start = Time(2026, 3, 2, 8);
    r.fps = 10;
    r.camera = 2;
    return r;
}

// Asks for the length first, then reads the text and drops the terminator.
std::string CallLog()
{
    const int n = g2_test_call_log(nullptr, 0);
    std::string out(std::size_t(n) + 1, '\0');
    g2_test_call_log(&out[0], n + 1);
    out.resize(std::size_t(n));
    return out;
}

class Devport5Playback : public Devport5Search {
protected:
    // The parameter can be read here because GoogleTest sets it before it builds the fixture.
    Devport5Playback() : Devport5Search(GetParam()) {}
};

} // namespace

TEST_P(Devport5Playback, SeekThenPlayDeliversTheRecordingFromTheSpot)
{
    const G2DeviceSim::Recording r = WithCapture(Recorder());
    // The seek below lands on unit 20, which has to exist with more units behind it.
    ASSERT_GT(r.units.size(), 30u);
    Connect(r);
    ASSERT_TRUE(search->OpenStream(StreamXml(2)));
    // search_g2 moves to the last recording on its first day records.
    if (GetParam() == 4)
        ASSERT_TRUE(sim.WaitLine("g2_play_control 1000003"));
    // Two seconds at ten frames a second is unit 20.
    search->DoPlayback(PlayXml(PDI_PLAYBACK_SEEK, 1, Wall(2026, 3, 2, 8).addSecs(2)));
    search->DoPlayback(PlayXml(PDI_PLAYBACK_FORWARD_PLAY, 1));
    // From the key frame at or before the spot.
    std::size_t key = 20;
    // Walks back to a key frame, from which the recorder has to start for the video to be
    // decodable, and stops at unit 0 at the latest.
    while (key > 0 && !r.units[key].key)
        --key;
    const std::size_t want = r.units.size() - key;
    ASSERT_TRUE(got.Wait([&] { return got.frames.size() >= want; }, 20000))
        << got.Frames().size() << " of " << sim.PlayedFrames();
    const auto frames = got.Frames();
    ASSERT_EQ(frames.size(), want);
    // Whole seconds only, by integer division: a key frame at unit 17 is expected at 08:00:01,
    // with the other 700 ms in localMs.
    EXPECT_EQ(frames.front().localTime,
              QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC).toSecsSinceEpoch() + std::int64_t(key) / 10);
    for (const auto &f : frames) {
        EXPECT_EQ(f.streamId, 2);
        EXPECT_EQ(f.channel, 2);
        EXPECT_EQ(f.codec, 3);
        EXPECT_LT(f.localMs, 1000);
    }
    // Milliseconds within the second, from the position words.
    if (key % 10 != 9)
        EXPECT_EQ(frames[1].localMs, frames[0].localMs + 100);
}

TEST_P(Devport5Playback, PlayOnlyAtLowSpeedsAndAResumeSendsNothing)
{
    Connect(WithCapture(Recorder()));
    // The call that starts playing differs between the families, so the expected text follows the
    // parameter.
    const std::string play = GetParam() == 4 ? "g2_search_g2_g2_play_control 0 2" : "g2_search_playback 0 1";
    g2_test_call_log_clear();
    // Speed 4 must not reach the play call, while speed 1 below must.
    search->DoPlayback(PlayXml(PDI_PLAYBACK_FORWARD_PLAY, 4));
    EXPECT_EQ(CallLog().find(play), std::string::npos) << CallLog();
    search->DoPlayback(PlayXml(PDI_PLAYBACK_FORWARD_PLAY, 1));
    EXPECT_NE(CallLog().find(play), std::string::npos) << CallLog();
    search->DoPlayback(PlayXml(PDI_PLAYBACK_STOP, 0, QDateTime(), false));  // pause
    // Cleared after the pause, so the empty log at the end shows that resuming made no SDK call at
    // all.
    g2_test_call_log_clear();
    search->DoPlayback(PlayXml(PDI_PLAYBACK_FORWARD_PLAY, 1));
    EXPECT_EQ(CallLog(), std::string());
}

TEST_P(Devport5Playback, StopWaitsForTheRecordersNoticeAtMostAboutASecond)
{
    G2DeviceSim::Recording r = WithCapture(Recorder());
    r.paced = true;
    Connect(r);
    // Not playing: nothing is asked, nothing answers.
    auto began = std::chrono::steady_clock::now();
    search->DoPlayback(PlayXml(PDI_PLAYBACK_STOP, 0));
    auto spent = std::chrono::steady_clock::now() - began;
    // Only the search family is timed here. With no answer to end it the wait runs to about a
    // second, and the bounds of 900 and 3000 ms leave room for timers and a busy machine.
    if (GetParam() != 4) {
        EXPECT_GE(spent, std::chrono::milliseconds(900));
        EXPECT_LT(spent, std::chrono::milliseconds(3000));
    }
    // Playing: the recorder's stop answer ends the wait.
    search->DoPlayback(PlayXml(PDI_PLAYBACK_FORWARD_PLAY, 1));
    // A first frame proves that the recorder is really playing, so the stop that follows has
    // something to answer.
    ASSERT_TRUE(got.Wait([&] { return !got.frames.empty(); }));
    began = std::chrono::steady_clock::now();
    search->DoPlayback(PlayXml(PDI_PLAYBACK_STOP, 0));
    spent = std::chrono::steady_clock::now() - began;
    // Below the 900 ms used above, so the wait was ended by the notice and not by running out.
    EXPECT_LT(spent, std::chrono::milliseconds(900));
}

TEST_P(Devport5Playback, APausedFrameWaitsAtMostASecondAndPlayWakesIt)
{
    // This recording has no video units, so the only frames counted are the two sent by hand
    // below.
    Connect();
    search->DoPlayback(PlayXml(PDI_PLAYBACK_STOP, 0, QDateTime(), false));  // pause
    const std::uint8_t bytes[] = {0, 0, 0, 1, 0x65, 0x11};
    g2_frame f{};
    f.camera = 1;
    f.codec = G2_CODEC_H264;
    f.data = bytes;
    f.length = sizeof bytes;
    f.time = Time(2026, 3, 2, 9);
    g2_spot spot{};
    spot.time = f.time;
    spot.valid = 1;
    auto began = std::chrono::steady_clock::now();
    sim.SendPlaybackFrame(spot, f);
    ASSERT_TRUE(got.Wait([&] { return got.frames.size() == 1; }));
    // No play was sent, so the frame came through by its own time limit and is delayed, not
    // dropped.
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(900));
    // Still paused: the next frame waits until play wakes it.
    began = std::chrono::steady_clock::now();
    sim.SendPlaybackFrame(spot, f);
    // Play comes right after the frame is sent. Whether the frame is already held or still on its
    // way, it must arrive well before the one-second limit.
    search->DoPlayback(PlayXml(PDI_PLAYBACK_FORWARD_PLAY, 1));
    ASSERT_TRUE(got.Wait([&] { return got.frames.size() == 2; }));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(900));
}

INSTANTIATE_TEST_SUITE_P(Families, Devport5Playback, ::testing::Values(0, 4),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == 4 ? "SearchG2" : "Search");
                         });

TEST_F(Devport5SearchG2, ASeekUsesTheValueWordOfTheFirstRecordedDateNotBeforeIt)
{
    Connect();
    ASSERT_TRUE(search->GetRecordStatus(StatusXml(6, Wall(2026, 3, 1)), nullptr));
    // Waiting for the range makes sure the day records, which carry the value words, have arrived
    // before the first seek.
    ASSERT_TRUE(got.WaitCode(PDI_NOTIFY_RECORD_RANGE));
    // Days are compared, not times: 10:00 on 2 March still takes that day's 7. 20 February looks
    // ahead to the same 7, 3 March looks ahead to the 5th and takes 9, and 9 March has nothing
    // after it and gets 0.
    const struct {
        QDateTime at;
        int value;
    } cases[] = {{Wall(2026, 2, 20, 10), 7}, {Wall(2026, 3, 2, 10), 7}, {Wall(2026, 3, 3, 10), 9}, {Wall(2026, 3, 9), 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.at.toString().toStdString());
        // Keeps the line awaited below from being matched by an earlier seek.
        sim.ClearLog();
        search->DoPlayback(PlayXml(PDI_PLAYBACK_SEEK, 1, c.at));
        // The spot carries the wall time counted as if it were UTC.
        const std::int64_t seconds = QDateTime(c.at.date(), c.at.time(), Qt::UTC).toSecsSinceEpoch();
        EXPECT_TRUE(sim.WaitLine("g2_move_to_spot 6 1 " + std::to_string(seconds) + " " + std::to_string(c.value) +
                                 " 0 1"))
            << sim.Log().size();
    }
}

TEST_P(Devport5Playback, AfterALossTheObjectReportsItOnceAndGoesAtOnce)
{
    Connect();
    sim.DropAll();
    ASSERT_TRUE(got.WaitCode(2));
    // Polled, because the notice may arrive a moment before the state changes.
    EXPECT_TRUE(orvtest::waitUntil([&] { return !search->IsConnected(); }));
    const auto began = std::chrono::steady_clock::now();
    search.reset();
    // The limit is far under the one-second stop wait, so that wait must not run when the
    // connection is already gone.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(250));
    // Checked after the object is destroyed, so a second report from the destructor would be
    // counted as well.
    EXPECT_EQ(got.Count(2), 1);
}

TEST(Devport5SearchConcurrency, TwoObjectsConnectingAtOnceEachGetTheirOwnRecorder)
{
    G2DeviceSim one(Device(0)), two(Device(4));
    G2DeviceSim::Recording a = Recorder(), b = Recorder();
    // January dates, against March in the other recorder, so an answer delivered to the wrong
    // object shows in its month.
    a.ranges = {Range(Time(2026, 1, 2, 8), Time(2026, 1, 2, 9)), Range(Time(2026, 1, 5, 10), Time(2026, 1, 5, 11))};
    a.dates = {Time(2026, 1, 2), Time(2026, 1, 5)};
    one.SetRecording(a);
    two.SetRecording(b);
    // A mix-up would depend on timing, so the same start is tried three times with new objects.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Devport5Recorder gotOne, gotTwo;
        CPDISearch first, second;
        first.RegisterNotifyHandler(&Devport5Recorder::OnNotify, &gotOne);
        second.RegisterNotifyHandler(&Devport5Recorder::OnNotify, &gotTwo);
        std::thread t([&] { EXPECT_TRUE(first.Connect(ConnXml(one.Port()))); });
        EXPECT_TRUE(second.Connect(ConnXml(two.Port())));
        // first is not touched from this thread until its Connect has finished.
        t.join();
        ASSERT_TRUE(first.IsConnected());
        ASSERT_TRUE(second.IsConnected());
        // Each range comes from its own recorder's family and dates.
        ASSERT_TRUE(first.GetRecordStatus(StatusXml(6, Wall(2026, 1, 1)), nullptr));
        ASSERT_TRUE(second.GetRecordStatus(StatusXml(6, Wall(2026, 3, 1)), nullptr));
        ASSERT_TRUE(gotOne.WaitCode(PDI_NOTIFY_RECORD_RANGE));
        ASSERT_TRUE(gotTwo.WaitCode(PDI_NOTIFY_RECORD_RANGE));
        // The families build the range differently: search takes the begin of its last time range,
        // 5 January, and search_g2 its first recorded day, 2 March.
        EXPECT_EQ(gotOne.Notes().back().first.date(), QDate(2026, 1, 5));
        EXPECT_EQ(gotTwo.Notes().back().first.date(), QDate(2026, 3, 2));
    }
}

TEST(Devport5Records, CountsBeyondTheEntriesAreNotFollowed)
{
    // A record claiming 65535 blocks of 65535 cameras holds two entries.
    g2_record_info r = Record(Time(2026, 3, 2, 10, 5), {{{4, 0x8}}, {{4, 0x2}}});
    // The first record overstates only its blocks. The second, changed after this one was copied
    // into the list, overstates its cameras too.
    r.blocks = 65535;
    r.cameras = 1;
    std::list<g2_record_info> records{r};
    r.cameras = 65535;
    r.start = Time(2026, 3, 2, 11);
    records.push_back(r);
    MinuteRecordMap minutes;
    const auto began = std::chrono::steady_clock::now();
    devport5::MinuteMap(records, Wall(2026, 3, 2, 10), Wall(2026, 3, 2, 12), &minutes);
    auto halves = std::make_unique<HalfHourRecordMap>();
    devport5::HalfHourMap(records, Wall(2026, 3, 2), Wall(2026, 3, 3), halves.get());
    const auto days = devport5::RecordedDates(records, nullptr);
    // Following the counts would mean 65535 * 65535, over four billion steps for the second record
    // alone, so the time limit shows that the loops stop at the real entries.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
    // The map starts at 10:00 and the record at 10:05, so its two real entries land in minutes 5
    // and 6, and minute 7 stays empty.
    EXPECT_EQ(minutes.entries[4].minutes[5], 23);
    EXPECT_EQ(minutes.entries[4].minutes[6], 21);
    EXPECT_EQ(minutes.entries[4].minutes[7], 0);
    // One block of both entries: the later one's flags stand.
    EXPECT_EQ(minutes.entries[4].minutes[60], 21);
    EXPECT_EQ(minutes.entries[4].minutes[61], 0);
    // Both records fall on 2 March, and the day is listed once.
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].date, QDate(2026, 3, 2));
}

TEST_F(Devport5SearchG1, ConnectedOnlyOnceTheRecordDatesArrive)
{
    // No recording: the recorder sends no record dates by itself.
    search->RegisterNotifyHandler(&Devport5Recorder::OnNotify, &got);
    // Connect succeeds here although the object is not yet connected, so its return value says
    // only that the attempt went through.
    EXPECT_TRUE(search->Connect(ConnXml(sim.Port())));
    EXPECT_FALSE(search->IsConnected());
    EXPECT_EQ(got.Count(1), 0);
    g2_date_array dates{};
    dates.count = 1;
    dates.dates[0] = Time(2026, 3, 2);
    // Sending the dates by hand is the one thing that changes between the two checks, so they
    // alone bring both notice 1 and the connected state.
    sim.SendRecordDates(dates);
    ASSERT_TRUE(got.WaitCode(1));
    EXPECT_TRUE(search->IsConnected());
}
