// Devport7's objects in process, logged in to the DVR simulator: the live
// object's event table, frame times and channel status on its clock seam.

#include "devport7_recorder.h"

#include <devport7/devport7live.h>

#include <common/serialization.h>
#include <dvr_peer.h>
#include <pdi/pdiparams.h>
#include <testsupport.h>

#include <gtest/gtest.h>

using dp7test::Recorder;

namespace {

class Devport7Live : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dvrtest::WriteSettings());
        ASSERT_TRUE(sim.start({"--framing", "be", "--model", "XR-1600", "--version", "2.1.4.7", "--cameras", "4"}));
        live = std::make_unique<CPDILive>([this] { return now; });
        live->RegisterNotifyHandler(&Recorder::OnNotify, &rec);
        live->RegisterStreamHandler(&Recorder::OnStream, &rec);
        CPDILiveConnParam p;
        p.SetAddress(QStringLiteral("127.0.0.1"));
        p.SetPort(sim.port());
        p.SetUser(QStringLiteral("admin"));
        p.SetPassword(QStringLiteral("1234"));
        ASSERT_EQ(live->ConnectResult(CXmlSerializer::ToText(p)), 1);
        ASSERT_TRUE(rec.waitNotice(1));
        ASSERT_EQ(live->ChannelCount(), 4);
        rec.clear();
    }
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
        int type, index;
        const char *text;
        int result;
        int kind;  // of the notify 50 sent, 0 for none
        int channel, subKind;
    };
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
        tzset();
        rec.clear();
        ASSERT_EQ(CPDILive::OnLiveFrame(live.get(), 1, &stamp, nullptr, &info, nullptr), 0);
        const auto frames = rec.frames();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].data.localTime, 1704164645);
        EXPECT_EQ(frames[0].data.localMs, 678);
        EXPECT_EQ(frames[0].data.captureTime, now.toSecsSinceEpoch());
        EXPECT_EQ(frames[0].data.channel, 1);
        EXPECT_EQ(frames[0].video.frameType, 1);
        EXPECT_EQ(frames[0].video.width, 704);
        EXPECT_EQ(frames[0].payload, QByteArray(reinterpret_cast<const char *>(payload), sizeof payload));
    }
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
    const auto frames = rec.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].video.frameType, 2);
}

TEST_F(Devport7Live, ChannelStatusEveryTenSeconds)
{
    Event(4, 0, "0");
    Event(4, 2, "1");
    Event(5, 1, "2");
    CPDIChannelStatusParam request;
    request.SetMaxChannel(40);
    const QString text = CXmlSerializer::ToText(request);
    QString reply;
    const int length = live->GetChannelStatus(text, &reply);
    ASSERT_GT(length, 0);
    EXPECT_EQ(length, reply.size());
    CPDIChannelStatusParam answer;
    ASSERT_TRUE(CXmlSerializer::FromText(reply, answer));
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
    now = now.addSecs(1);
    EXPECT_GT(live->GetChannelStatus(text, &reply), 0);
}
