// Devport3.pdi's device events as the host gets them: the host's live
// adapter loads the plug-in, switches the events on and connects to the PWT
// DVR simulator, whose motion record and analytics text reach the host's
// notify handler; the analytics metadata request goes to the DVR only when
// it offers analytics, and only when the mask changes.

#include "pwt_peer.h"

#include <pdi/pdirecords.h>
#include <pdi/vcadata.h>
#include <session/pdihost/pdiliveadapter.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct HostEvents {
    struct Event {
        int type, subKind, channel;
        VcaData vca;
    };
    static void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
    {
        if (msg->code != 50 || !msg->payload)
            return;
        const auto *e = reinterpret_cast<const _PDIEVENTDATA *>(msg->payload);
        Event got{e->eventType, e->subKind, e->channel, VcaData()};
        // the block is the plug-in's and changes with its next text
        if (e->eventType == 14 && e->vaData)
            got.vca = *reinterpret_cast<const VcaData *>(e->vaData);
        auto *self = static_cast<HostEvents *>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->events.push_back(got);
    }
    std::vector<Event> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    std::mutex mutex;
    std::vector<Event> events;
};

// The metadata masks the live sessions sent (request 81; the event
// session's 81 carries all bits and is left out).
std::vector<uint32_t> MetadataMasks(pwttest::PwtSim &sim)
{
    std::vector<uint32_t> out;
    for (const QByteArray &r : sim.received(5, 81)) {
        uint32_t mask = 0;
        std::memcpy(&mask, r.constData() + 16, 4);  // little-endian, as the host
        if (mask != 0xFFFFFFFFu)
            out.push_back(mask);
    }
    return out;
}

class Devport3EventsPdi : public ::testing::Test {
protected:
    void SetUp() override { pwttest::InstallTestMask(); }
    void TearDown() override
    {
        live.UnregisterAllHandlers(PDI_HANDLER_NOTIFY);
        live.CloseAndUnload();
    }
    void Connect(const QStringList &args)
    {
        ASSERT_TRUE(sim.start(args));
        ASSERT_TRUE(live.Load(orvtest::binDir(), QStringLiteral("Devport3"), QStringLiteral("pdi")));
        live.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(PDINotifyHandler(&HostEvents::OnNotify)), &got);
        live.SetEventChannel(1);
        ASSERT_TRUE(live.Connect(QStringLiteral("127.0.0.1"), sim.port(), 80, QStringLiteral("admin"),
                                 QStringLiteral("secret"), QString(), 0, false, 0, QString()));
        ASSERT_TRUE(orvtest::waitUntil([&] { return live.IsConnected(); }, 15000));
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ kind=5 cmd=72 "), 2));
    }

    pwttest::PwtSim sim;
    CPDILiveAdapter live;
    HostEvents got;
};

} // namespace

TEST_F(Devport3EventsPdi, MotionAndAnalyticsReachTheHost)
{
    const QString texts = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/devport3/vca/two_texts.txt");
    Connect({"--devinfo", "VER=1.0 VCA_STAT=Y", "--events",
             QStringLiteral("s:1,0,0,0;s:0,0,0,0;s:8,0,0,0;x:2:0:%1").arg(texts)});
    ASSERT_TRUE(orvtest::waitUntil([&] { return got.Take().size() >= 3; }, 10000));
    const std::vector<HostEvents::Event> events = got.Take();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, 2);
    EXPECT_EQ(events[0].channel, 3);
    EXPECT_EQ(events[1].type, 14);
    EXPECT_EQ(events[1].subKind, 0);
    EXPECT_EQ(events[1].channel, 2);
    ASSERT_EQ(events[1].vca.rules.size(), 2);
    EXPECT_EQ(events[1].vca.rules[1].map, QStringLiteral("ffff00"));
    EXPECT_EQ(events[1].vca.inputWidth, 1920);
    EXPECT_EQ(events[2].subKind, 1);
    EXPECT_EQ(events[2].vca.objects.size(), 2);

    // the metadata mask goes out when it changes, from the active session
    ASSERT_TRUE(orvtest::waitUntil([&] { return live.RequestVCAMeta(0, 0) == 1; }, 5000));  // no change
    EXPECT_EQ(live.RequestVCAMeta(3, 1), 1);
    EXPECT_EQ(live.RequestVCAMeta(3, 1), 1);
    EXPECT_EQ(live.RequestVCAMeta(5, 1), 1);
    EXPECT_EQ(live.RequestVCAMeta(3, 0), 1);
    EXPECT_EQ(live.RequestVCAMeta(33, 1), 1);  // channel 1: channels select bits modulo 32
    EXPECT_EQ(live.RequestVCAMeta(-1, 1), 0);
    const std::vector<uint32_t> want{0x8, 0x28, 0x20, 0x22};
    ASSERT_TRUE(orvtest::waitUntil([&] { return MetadataMasks(sim).size() >= want.size(); }, 5000));
    EXPECT_EQ(MetadataMasks(sim), want);
}

TEST_F(Devport3EventsPdi, NoMetadataRequestWithoutAnalytics)
{
    Connect({"--devinfo", "VER=1.0 CONFIG_TXT=Y", "--camconfig", "fisheye_lens_model=ORV360"});
    bool flag = false;
    QString text;
    // answered once the capability text is in
    ASSERT_TRUE(orvtest::waitUntil([&] { return live.GetCameraConfig(0, &flag, &text) == 1; }, 5000));
    EXPECT_EQ(live.RequestVCAMeta(3, 1), 0);
    EXPECT_EQ(live.RequestVCAMeta(4, 1), 0);
    // one more exchange on the same session, so anything sent before it is logged
    EXPECT_EQ(live.GetCameraConfig(1, &flag, &text), 1);
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ kind=5 cmd=76 "), 2));
    EXPECT_TRUE(MetadataMasks(sim).empty());
}
