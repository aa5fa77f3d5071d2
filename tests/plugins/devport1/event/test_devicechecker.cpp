// The device checker against the camera simulator on loopback.
#include "recording_sink.h"

#include <camera_peer.h>
#include <devport1/event/devicechecker.h>

#include <gtest/gtest.h>

#include <atomic>

using namespace devport1;

using camtest::CameraSim;
using eventtest::RecordingSink;

namespace {

const QString kKey = QStringLiteral("{6f1c2a4e-0000-4000-8000-0000000000c1}");

DeviceCheckerTimings fast(int pollMs = 60000)
{
    DeviceCheckerTimings t;
    t.pollMs = pollMs;
    t.http.connectMs = 5000;
    t.http.headMs = 5000;
    t.http.bodyMs = 5000;
    return t;
}

QString configUrl(const CameraSim &sim) { return sim.base() + QStringLiteral("/config.txt"); }

QStringList simArgs(const char *auth)
{
    return {QStringLiteral("--auth"), QString::fromLatin1(auth), QStringLiteral("--user"), QStringLiteral("admin"),
            QStringLiteral("--password"), QStringLiteral("pw")};
}

} // namespace

// The reply (its Content-Length the last header) fills the check record,
// values without their line ends; the announced manual trigger reaches the
// device; each login scheme only after the device asked for it. An IPv6
// literal travels in brackets (the Digest answer names that URI).
TEST(DeviceChecker, ConfigurationFillsTheRecordAndTheTriggerArrives)
{
    const std::pair<const char *, const char *> cases[] = {
        {"none", "127.0.0.1"}, {"basic", "127.0.0.1"}, {"digest", "127.0.0.1"}, {"digest", "::1"}};
    for (const auto &c : cases) {
        const char *auth = c.first;
        SCOPED_TRACE(std::string(auth) + " " + c.second);
        CameraSim sim;
        ASSERT_TRUE(sim.start(simArgs(auth), QString::fromLatin1(c.second)));
        RecordingSink sink;
        CDeviceChecker checker(fast());
        EXPECT_FALSE(checker.SendManualTrigger(kKey, 1));  // not running
        checker.Start();
        checker.SetDevice(kKey, &sink);
        EXPECT_FALSE(checker.SendManualTrigger(kKey, 1));  // no reply yet
        checker.Connect(kKey, configUrl(sim), QStringLiteral("admin"), QStringLiteral("pw"));
        ASSERT_TRUE(sink.waitFor("info"));
        const DeviceCheckInfo info = sink.lastInfo();
        EXPECT_EQ(info.videoCodec, QStringLiteral("H.264"));
        EXPECT_EQ(info.videoResolution, QStringLiteral("1920x1080"));
        EXPECT_EQ(info.videoFps, QStringLiteral("30"));
        EXPECT_EQ(info.audioSampleRate, QStringLiteral("8000"));
        EXPECT_EQ(info.firmware, QStringLiteral("2.4.1"));
        EXPECT_EQ(info.analyticsKind, 1);
        EXPECT_FALSE(info.fisheye);

        bool sent = false;
        ASSERT_TRUE(orvtest::waitUntil([&] { return sent = checker.SendManualTrigger(kKey, 3); }, 10000));
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^TRIGGER 3$")));
        const QString log = QString::fromUtf8(sim.log());
        const bool none = QLatin1String(auth) == QLatin1String("none");
        EXPECT_EQ(log.contains(QStringLiteral("REQ /config.txt auth=none status=401")), !none);
        EXPECT_TRUE(log.contains(QStringLiteral("REQ /event/trigger.php auth=%1 status=200")
                                     .arg(QLatin1String(none ? "none" : auth))));
        // Later requests carry the login at once: one challenge in all.
        EXPECT_EQ(log.count(QStringLiteral("status=401")), none ? 0 : 1);
    }
}

// A trigger that does not go out is a failure: unknown device, a device that
// does not announce manual triggers, a connection that stays busy.
TEST(DeviceChecker, TriggerThatIsNotSentFails)
{
    CameraSim sim;
    ASSERT_TRUE(sim.start(simArgs("none")));
    RecordingSink sink;
    CDeviceChecker checker(fast(500));
    checker.Start();
    checker.SetDevice(kKey, &sink);
    EXPECT_FALSE(checker.SendManualTrigger(QStringLiteral("{unknown}"), 1));

    ASSERT_TRUE(sim.control(QStringLiteral("/sim/config?options=PTZ")));
    checker.Connect(kKey, configUrl(sim), QString(), QString());
    ASSERT_TRUE(sink.waitFor("info"));
    EXPECT_FALSE(checker.SendManualTrigger(kKey, 1));

    // Announced, but the poll's request is under way and slow to answer.
    ASSERT_TRUE(sim.control(QStringLiteral("/sim/config?options=MANUAL_TRIGGER")));
    const int infos = sink.count("info");
    ASSERT_TRUE(sink.waitFor("info", infos + 1));
    ASSERT_TRUE(sim.control(QStringLiteral("/sim/delay?config=4")));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^DELAY ")));
    EXPECT_FALSE(checker.SendManualTrigger(kKey, 2));
    ASSERT_TRUE(sim.control(QStringLiteral("/sim/delay?config=0")));
    EXPECT_EQ(sim.count(QStringLiteral("^TRIGGER")), 0);
}

// The poll asks connected devices every period, and none after Disconnect
// or that never connected; the checker's thread ends at once on Stop, long
// before its next poll would be due.
TEST(DeviceChecker, PollsConnectedDevicesOnlyAndStopsAtOnce)
{
    CameraSim sim;
    ASSERT_TRUE(sim.start(simArgs("none")));
    RecordingSink polled, idle;
    {
        CDeviceChecker checker(fast(250));
        checker.Start();
        checker.SetDevice(kKey, &polled);
        checker.SetDevice(QStringLiteral("{idle}"), &idle);
        checker.Connect(kKey, configUrl(sim), QString(), QString());
        ASSERT_TRUE(polled.waitFor("info", 4));
        EXPECT_GE(eventtest::serviceThreads(), 2);  // the poll and the HTTP worker
        checker.Disconnect(kKey);
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^REQ /config.txt"), 4));
        orvtest::waitUntil([] { return false; }, 300);  // lines of requests sent just before
        const int asked = sim.count(QStringLiteral("^REQ /config.txt"));
        // Several poll periods pass without a request.
        EXPECT_FALSE(sim.waitFor(QStringLiteral("^REQ /config.txt"), asked + 1, 1500));
        EXPECT_EQ(idle.total(), 0);
    }
    {
        CDeviceChecker slow(fast(600000));
        slow.Start();
        slow.SetDevice(kKey, &polled);
    }  // would hang for ten minutes if the stop were missed
    EXPECT_EQ(eventtest::serviceThreads(), 0);
}

// The configuration hand-over, too, waits for a call under way and is safe
// from inside its own call.
TEST(DeviceChecker, NoCallReachesAManagerAfterItUnregistered)
{
    CameraSim sim;
    ASSERT_TRUE(sim.start(simArgs("none")));
    CDeviceChecker checker(fast(200));
    checker.Start();
    struct DyingSink : RecordingSink {
        CDeviceChecker *checker = nullptr;
        std::atomic<int> *calls = nullptr;
        void SetDeviceCheckInfo(const DeviceCheckInfo &) override
        {
            ++*calls;
            checker->SetDevice(kKey, nullptr);
            delete this;
        }
    };
    std::atomic<int> calls{0};
    auto *dying = new DyingSink;
    dying->checker = &checker;
    dying->calls = &calls;
    checker.SetDevice(kKey, dying);
    checker.Connect(kKey, configUrl(sim), QString(), QString());
    ASSERT_TRUE(orvtest::waitUntil([&] { return calls.load() == 1; }, 15000));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^REQ /config.txt")));
    const int asked = sim.count(QStringLiteral("^REQ /config.txt"));
    EXPECT_FALSE(sim.waitFor(QStringLiteral("^REQ /config.txt"), asked + 1, 1000));
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(checker.FindItem(kKey).isNull());
}
