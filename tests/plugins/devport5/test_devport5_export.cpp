// Devport5's export object in process against the device simulator's
// recorder: sessions of both families, the start and end of an export, the
// codec and channel reports, and two objects connecting at once.

#include "g2sim.h"
#include "recorder.h"

#include <common/serialization.h>
#include <devport5objects.h>
#include <pdi/pdiparams.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QDateTime>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace devport5;

namespace {

// Runs CPDIExport against an in-process device simulator that plays a prepared recording, once per
// protocol family. The helpers build the XML requests and the recording; the fixture connects the
// exporter, and its callbacks fill a recorder that the tests read. A test opens a stream, starts
// an export and then compares the notices, the frames and the simulator's command log with values
// worked out from the recording. The last test leaves the fixture aside and connects two objects
// from two threads.
g2_time Time(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    g2_time t;
    g2_time_from_elements(&t, y, mo, d, h, mi, s);
    return t;
}

QDateTime Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

QString ConnXml(int port)
{
    CPDISearchConnParam p;
    p.SetAddress(QStringLiteral("127.0.0.1"));
    p.SetStreamPort(port);
    p.SetUser(QStringLiteral("admin"));
    p.SetPassword(QStringLiteral("4321"));
    return CXmlSerializer::ToText(p);
}

QString StreamXml(int channel, const QDateTime &time)
{
    CPDISearchStreamParam p;
    // The time travels as whole seconds since the epoch, so milliseconds are dropped.
    p.Set(1, channel, time.toSecsSinceEpoch(), QStringLiteral("TCP"));
    return CXmlSerializer::ToText(p);
}

QString ExportXml(const QDateTime &start, const QDateTime &end)
{
    CPDIExportInfoParam p;
    p.SetStartTime(start);
    p.SetEndTime(end);
    return CXmlSerializer::ToText(p);
}

// A day record for March 2026 with the recorder's word 7; a capture from
// 2026-03-02 08:00:00 UTC, the short H.265 one at one unit a second.
G2DeviceSim::Recording Recording(bool hevc)
{
    G2DeviceSim::Recording r;
    r.dates = {Time(2026, 3, 2)};
    g2_record_info day{};
    day.start = Time(2026, 3, 2);
    day.value = 7;
    r.days = {day};
    r.units = G2DeviceSim::CutUnits(
        G2DeviceSim::ReadFile(
            (orvtest::fixturesDir() + (hevc ? "/rtp/h265_1920x1080.h265" : "/rtp/h264_640x360.h264")).toStdString()),
        hevc);
    r.start = Time(2026, 3, 2, 8);
    // Units are spaced evenly from the start: at 5 a second, unit 10 belongs to 08:00:02, and at 1
    // a second unit 2 does.
    r.fps = hevc ? 1 : 5;
    r.camera = 3;
    r.codec = hevc ? G2_CODEC_H265 : G2_CODEC_H264;
    return r;
}

G2DeviceSim::Options Device(int protocol)
{
    G2DeviceSim::Options o;
    o.record.protocol = std::uint32_t(protocol);
    return o;
}

struct Family {
    int protocol;
    bool hevc;
};

// The exporter is declared last because its callbacks write to got and pauses and its session runs
// to sim; members are destroyed in reverse order.
class Devport5Export : public ::testing::TestWithParam<Family> {
protected:
    Devport5Export() : sim(Device(GetParam().protocol)) {}
    void SetUp() override
    {
        // Records the length of each requested pause instead of sleeping, so the test can check
        // the pauses without spending the time.
        exporter = std::make_unique<CPDIExport>([this](int ms) { pauses.push_back(ms); });
        exporter->RegisterNotifyHandler(&Devport5Recorder::OnNotify, &got);
        exporter->RegisterStreamHandler(&Devport5Recorder::OnStream, &got);
        sim.SetRecording(Recording(GetParam().hevc));
        ASSERT_TRUE(exporter->Connect(ConnXml(sim.Port())));
        ASSERT_TRUE(exporter->IsConnected());
    }
    // Ends the exporter while the recorder and the simulator still exist.
    void TearDown() override { exporter.reset(); }

    G2DeviceSim sim;
    Devport5Recorder got;
    std::vector<int> pauses;  // on the host thread only
    std::unique_ptr<CPDIExport> exporter;
};

} // namespace

TEST_P(Devport5Export, FramesUpToTheEndTimeThenStoppedAndDisconnected)
{
    const auto recording = Recording(GetParam().hevc);
    const auto &units = recording.units;
    const std::size_t fps = std::size_t(recording.fps);
    // Seconds 0 to 5 take 6 * fps units, and one more has to lie past the end time. That is 31
    // units at 5 a second and 7 at 1. Without the extra unit the export could end because the
    // recording ran out.
    ASSERT_GE(units.size(), 6 * fps + 1);
    const QDateTime start = Utc(2026, 3, 2, 8, 0, 2), end = Utc(2026, 3, 2, 8, 0, 5);
    ASSERT_TRUE(exporter->OpenStream(StreamXml(3, start)));
    ASSERT_TRUE(got.WaitCode(3));
    EXPECT_FALSE(exporter->IsStarted());
    EXPECT_TRUE(exporter->Start(ExportXml(start, end)));
    // Counted without waiting: notice 70 has to be there by the time Start returns. IsStarted is
    // expected to be false even after a successful Start.
    EXPECT_EQ(got.Count(70), 1);
    EXPECT_FALSE(exporter->IsStarted());
    ASSERT_TRUE(got.WaitCode(71, 1, 20000)) << got.Frames().size() << " of " << sim.PlayedFrames();
    EXPECT_TRUE(orvtest::waitUntil([&] { return !exporter->IsConnected(); }));
    // From the key frame before the start to the last frame of second 5.
    std::size_t key = 2 * fps;
    while (key > 0 && !units[key].key)
        --key;
    const auto frames = got.Frames();
    // The last unit of second 5 has index 6 * fps - 1. At 5 a second with the key frame at unit 0
    // that makes 30 frames; with a key frame at unit 10 it would make 20.
    ASSERT_EQ(frames.size(), 6 * fps - key);
    EXPECT_EQ(frames.back().captureTime, end.toSecsSinceEpoch());
    for (const auto &f : frames) {
        EXPECT_EQ(f.codec, GetParam().hevc ? 4 : 3);
        EXPECT_EQ(f.streamId, 2);
        EXPECT_EQ(f.channel, 3);
    }
    EXPECT_EQ(got.Count(71), 1);
    // The session ends by itself after 71, and this must not be reported as a lost connection,
    // code 2.
    EXPECT_EQ(got.Count(2), 0);
    // The pauses are compared for the other family alone, where two requests of 1000 ms are
    // expected.
    if (GetParam().protocol != 4)
        EXPECT_EQ(pauses, (std::vector<int>{1000, 1000}));
}

TEST_P(Devport5Export, AStartInAMonthWithoutRecordingsFailsButIsAnnounced)
{
    // The recording has its one day in March, so January has nothing to export.
    ASSERT_TRUE(exporter->OpenStream(StreamXml(3, Utc(2026, 1, 5))));
    EXPECT_FALSE(exporter->Start(ExportXml(Utc(2026, 1, 5, 8), Utc(2026, 1, 5, 9))));
    EXPECT_EQ(got.Count(70), 1);
    // Text that does not parse fails before the announcement, so the count of 70 stays at 1.
    EXPECT_FALSE(exporter->Start(QStringLiteral("<x")));
    EXPECT_EQ(got.Count(70), 1);
}

TEST_P(Devport5Export, CloseStreamAllReportsEverySelectedChannelAfterOneRemoval)
{
    ASSERT_TRUE(exporter->OpenStream(StreamXml(6, Utc(2026, 3, 2))));
    ASSERT_TRUE(exporter->OpenStream(StreamXml(1, Utc(2026, 3, 2))));
    CPDISearchStreamParam stream;
    // Time 0 differs from the time the stream was opened with, yet the stream has to be found.
    stream.Set(1, 1, 0, QStringLiteral("TCP"));
    EXPECT_TRUE(exporter->IsStreamOpened(CXmlSerializer::ToText(stream)));
    // Drops the notices of the two opens, so that the closing ones stand alone.
    got.Clear();
    sim.ClearLog();
    exporter->CloseStreamAll(StreamXml(-1, Utc(2026, 3, 2)));
    std::vector<int> closed;
    for (const auto &n : got.Notes()) {
        if (n.code == 4)
            closed.push_back(n.channel);
    }
    // Channel 6 was opened first, but the notices come in ascending channel order.
    EXPECT_EQ(closed, (std::vector<int>{1, 6}));
    const std::string removal = GetParam().protocol == 4 ? "g2_camera_list 1 0 0 0 0 0" : "set_camera_list 0";
    EXPECT_TRUE(sim.WaitLine(removal));
    EXPECT_FALSE(exporter->IsStreamOpened(CXmlSerializer::ToText(stream)));
}

// The family's protocol picks the test name suffix; 0 runs with H.264 and 4 with H.265.
INSTANTIATE_TEST_SUITE_P(Families, Devport5Export, ::testing::Values(Family{0, false}, Family{4, true}),
                         [](const ::testing::TestParamInfo<Family> &info) {
                             return std::string(info.param.protocol == 4 ? "SearchG2H265" : "SearchH264");
                         });

TEST(Devport5ExportConcurrency, TwoObjectsConnectingAtOnceEachGetTheirOwnSession)
{
    G2DeviceSim one(Device(0)), two(Device(4));
    one.SetRecording(Recording(false));
    two.SetRecording(Recording(true));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Devport5Recorder gotOne, gotTwo;
        // Declared after the recorders and so destroyed before them at the end of each round.
        CPDIExport first([](int) {}), second([](int) {});
        first.RegisterNotifyHandler(&Devport5Recorder::OnNotify, &gotOne);
        second.RegisterNotifyHandler(&Devport5Recorder::OnNotify, &gotTwo);
        std::thread t([&] { EXPECT_TRUE(first.Connect(ConnXml(one.Port()))); });
        EXPECT_TRUE(second.Connect(ConnXml(two.Port())));
        // The join comes before the checks, as first is still being connected on the other thread
        // until then.
        t.join();
        EXPECT_TRUE(first.IsConnected());
        EXPECT_TRUE(second.IsConnected());
        // Only search_g2 sessions report connected.
        EXPECT_EQ(gotOne.Count(1), 0);
        EXPECT_TRUE(gotTwo.WaitCode(1));
    }
}
