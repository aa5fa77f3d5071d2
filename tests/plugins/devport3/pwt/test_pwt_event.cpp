// The event session against the PWT DVR simulator over loopback, on a pool
// of one worker: its two requests after the login and the time between
// them, which records reach the owner, the login forms, drops and connects
// that must not get stuck.
#include "pwt_peer.h"
#include "recordingeventowner.h"
#include "recordingowner.h"

#include <devport3/pwt/iopool.h>
#include <devport3/pwt/pwteventcmdmanager.h>
#include <devport3/pwt/pwtlivecmdmanager.h>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <chrono>
#include <mutex>

using namespace devport3;

namespace {

// Runs real event sessions against a simulated recorder and judges them from both ends: the
// simulator's text log shows logins and requests, and the recording owner shows what was
// delivered. This helper ties one owner to one session, and the fixture keeps the pairs alive,
// starts the pool and shortens the connection waits. A test starts a simulator, connects, waits
// for a log line or a state, and then compares. Connection numbers in the log follow the order of
// connecting, so the order of the Connect calls matters.
struct EventSession {
    RecordingEventOwner owner;
    std::shared_ptr<CPwtEventCmdManager> events = CPwtEventCmdManager::Create();
    EventSession() { events->SetOwner(&RecordingEventOwner::OnEvent, &owner); }
    // The callback is removed before the disconnect, so closing reports nothing to the owner. The
    // session pointer is then released before the owner, being declared after it.
    ~EventSession()
    {
        events->SetOwner(nullptr, nullptr);
        events->Disconnect(false);
    }
    bool Connect(quint16 port, const QString &address = QStringLiteral("127.0.0.1"))
    {
        return events->Connect(address, port, "admin", "secret", 0x00AB00CD);
    }
};

// One EVREQ line of the simulator's log. The time is in seconds on the simulator's monotonic
// clock, so it can be compared with g_frameTimes.
struct EventRequest {
    int conn = 0;
    uint32_t command = 0;
    uint32_t p16 = 0;
    uint32_t p20 = 0;
    double time = 0;
};

std::vector<EventRequest> EventRequests(pwttest::PwtSim &sim)
{
    std::vector<EventRequest> out;
    // The multiline option makes the anchors match at every line of the log; without it they would
    // match only at the ends of the whole text. The p16 and p20 values are hexadecimal, the other
    // fields decimal.
    const QRegularExpression re(
        QStringLiteral("^EVREQ conn=(\\d+) cmd=(\\d+) p16=([0-9a-f]+) p20=([0-9a-f]+) t=([0-9.]+)$"),
        QRegularExpression::MultilineOption);
    auto it = re.globalMatch(QString::fromUtf8(sim.log()));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out.push_back({m.captured(1).toInt(), m.captured(2).toUInt(), m.captured(3).toUInt(nullptr, 16),
                       m.captured(4).toUInt(nullptr, 16), m.captured(5).toDouble()});
    }
    return out;
}

// Arrival times of live frames on the steady clock (the simulator's
// monotonic clock), in seconds.
std::mutex g_frameMutex;
// Written from the pool's thread and read by the test, under g_frameMutex.
std::vector<double> g_frameTimes;
void OnTimedFrame(_PWTFRAMEDATA *, void *)
{
    // Taken before the lock, so time spent waiting for the mutex does not shift the stamp.
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    std::lock_guard<std::mutex> lock(g_frameMutex);
    g_frameTimes.push_back(now);
}

class PwtEvent : public ::testing::Test {
protected:
    void SetUp() override
    {
        pwttest::InstallTestMask();
        // The scale is in thousandths, so a 5 s connection wait lasts 100 ms here. The pause
        // between requests 35 and 81 is not shortened by it, as the first test's 0.49 s check
        // requires.
        CPwtConnection::SetWaitScale(20);
        // One worker: the half second after request 35 must not hold it.
        IoServicePool().SetWorkersPerStart(1);
        StartIoServicePool();
    }
    void TearDown() override
    {
        // Sessions go first, while the pool still runs. The remaining calls put process-wide
        // settings back, which would otherwise carry over into the next test.
        sessions.clear();
        StopIoServicePool();
        IoServicePool().SetWorkersPerStart(0);
        CPwtConnection::SetResolver(nullptr);
        CPwtConnection::SetWaitScale(1000);
    }
    EventSession &Add()
    {
        sessions.push_back(std::make_unique<EventSession>());
        // The reference stays valid when more sessions are added, because the vector moves the
        // pointers and not the sessions.
        return *sessions.back();
    }
    std::vector<std::unique_ptr<EventSession>> sessions;
};

} // namespace

TEST_F(PwtEvent, TheLoginSendsTheChannelThenTheStartHalfASecondLaterWhileFramesFlow)
{
    const QString video = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
    pwttest::PwtSim sim;
    ASSERT_TRUE(sim.start({"--video", video, "--fps", "100", "--loops", "0"}));
    RecordingOwner liveOwner;
    std::shared_ptr<CPwtLiveCmdManager> live = CPwtLiveCmdManager::Create();
    live->SetOwner(&OnTimedFrame, &liveOwner);
    // The live session connects first and so becomes conn=1, which makes the event session conn=2
    // in the log patterns below.
    ASSERT_TRUE(live->Connect(QStringLiteral("127.0.0.1"), sim.port(), 80, "admin", "secret", 100));
    ASSERT_TRUE(liveOwner.WaitCode(1, 1, 10000));
    ASSERT_EQ(live->RequestStreams(1), 1);
    // Frames must already be flowing before the event session starts, or a gap during its pause
    // would prove nothing.
    ASSERT_TRUE(orvtest::waitUntil([] {
        std::lock_guard<std::mutex> lock(g_frameMutex);
        return g_frameTimes.size() >= 5;
    }, 10000));

    EventSession &s = Add();
    EXPECT_TRUE(s.events->SetEventChannel(1));
    EXPECT_TRUE(s.events->SetEventChannel(1));  // unchanged: nothing to send
    EXPECT_FALSE(s.events->GetLastReceiveTime().isValid());
    const QDateTime before = QDateTime::currentDateTime();
    ASSERT_TRUE(s.Connect(sim.port()));
    // Request 81 is the second of the two, so once it is logged both can be read from the log.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^EVREQ conn=2 cmd=81 ")));
    ASSERT_TRUE(orvtest::waitUntil([&] { return s.events->GetState() == CPwtConnection::kLoggedIn; }, 5000));

    const std::vector<EventRequest> requests = EventRequests(sim);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].command, 35u);
    // Request 35 carries the channel set above, 1, in p16.
    EXPECT_EQ(requests[0].p16, 1u);
    EXPECT_EQ(requests[0].p20, 2u);
    EXPECT_EQ(requests[1].command, 81u);
    EXPECT_EQ(requests[1].p16, 0xFFFFFFFFu);
    EXPECT_EQ(requests[1].p20, 0u);
    EXPECT_GE(requests[1].time - requests[0].time, 0.49);
    {
        std::lock_guard<std::mutex> lock(g_frameMutex);
        // The count leaves out 50 ms at each end of the pause. At 100 frames a second the
        // remaining 0.4 s would hold about 40 frames, so the floor of 10 tolerates a slow machine
        // but not a blocked worker.
        const auto between = std::count_if(g_frameTimes.begin(), g_frameTimes.end(), [&](double t) {
            return t > requests[0].time + 0.05 && t < requests[1].time - 0.05;
        });
        EXPECT_GE(between, 10) << "frames stopped while the event session waited";
    }
    EXPECT_EQ(sim.count(QStringLiteral("^LOGIN conn=2 form=scrambled session=127 field44=0 oem=0,205 user=admin ok$")),
              1);
    EXPECT_TRUE(s.owner.Codes().empty());  // no code 1 from the event session
    const QDateTime last = s.events->GetLastReceiveTime();
    EXPECT_TRUE(last.isValid());
    EXPECT_GE(last, before);
    EXPECT_LE(last, QDateTime::currentDateTime());

    // liveOwner is a local of this test, so the callback is detached before the session closes.
    live->SetOwner(nullptr, nullptr);
    live->Disconnect(false);
}

TEST_F(PwtEvent, BothLoginFormsCarryTheEventSessionsCodes)
{
    // A refused scrambled login is followed by a plain one. Only when that is refused too does the
    // owner hear of it, with code 2 and one clear.
    const struct {
        const char *name;
        QStringList args;
        QString lastLogin;
        bool dropped;
    } rows[] = {
        {"scrambled", {}, QStringLiteral("form=scrambled session=127 field44=0 .* ok"), false},
        {"plain retry", {"--refuse-scrambled", "0"}, QStringLiteral("form=plain session=127 field44=0 .* ok"), false},
        {"plain refused", {"--refuse-scrambled", "0", "--refuse-plain"},
         QStringLiteral("form=plain session=127 field44=0 .* refused"), true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        pwttest::PwtSim sim;
        ASSERT_TRUE(sim.start(row.args));
        EventSession &s = Add();
        ASSERT_TRUE(s.Connect(sim.port()));
        if (row.dropped) {
            ASSERT_TRUE(s.owner.WaitCodes(1, 10000));
            EXPECT_EQ(s.owner.Codes(), std::vector<int>{2});
            EXPECT_EQ(s.owner.Clears(), 1);
            EXPECT_EQ(s.events->GetState(), CPwtConnection::kClosed);
            // Two refusals are expected, one for each login form.
            ASSERT_TRUE(sim.waitFor(QStringLiteral("^LOGIN .* refused$"), 2));
        } else {
            ASSERT_TRUE(sim.waitFor(QStringLiteral("^EVREQ conn=\\d+ cmd=81 ")));
        }
        const QStringList logins = QString::fromUtf8(sim.log()).split('\n').filter(QStringLiteral("LOGIN "));
        ASSERT_FALSE(logins.isEmpty());
        EXPECT_TRUE(logins.last().contains(QRegularExpression(row.lastLogin))) << logins.last().toStdString();
        // No arguments means the first login is accepted; both other rows log a second one.
        EXPECT_EQ(logins.size(), row.args.isEmpty() ? 1 : 2);
        // The session is destroyed before its simulator leaves scope, so the simulator's end is
        // not seen as a drop.
        sessions.clear();
    }
}

TEST_F(PwtEvent, WhichRecordsReachTheOwner)
{
    // In the first row the two zero records and 4,0,0 are swallowed; from then on 0,0,0 and 0,2,0
    // are both delivered. With channel 0 no status record gets through, but text still does. Reads
    // do not matter: several records in one read are taken apart, and a 1000-byte text split over
    // three reads arrives as one piece.
    const struct {
        const char *name;
        uint32_t channel;
        const char *script;
        int pieces;
        // delivered, in order: 's' + the three masks in hex, or 't' + length
        std::vector<std::string> want;
    } rows[] = {
        // zero records and the first set one restate the past; the next counts even when zero
        {"initial status", 1, "s:0,0,0,1;s:0,0,0,0;s:4,0,0,0;s:0,0,0,0;s:0,2,0,0", 1, {"s0,0,0", "s0,2,0"}},
        {"channel off", 0, "s:4,0,0,0;s:4,0,0,0;t:30", 1, {"t30"}},
        {"one read", 1, "s:1,0,0,0;s:2,0,0,0;s:3,0,0,0;t:40", 1, {"s2,0,0", "s3,0,0", "t40"}},
        {"text in three reads", 1, "s:1,0,0,0;t:1000;s:0,0,0,0", 3, {"t1000", "s0,0,0"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        pwttest::PwtSim sim;
        ASSERT_TRUE(sim.start({"--events", row.script, "--event-pieces", QString::number(row.pieces)}));
        EventSession &s = Add();
        s.events->SetEventChannel(row.channel);
        ASSERT_TRUE(s.Connect(sim.port()));
        // Waits only for the expected number of events; the comparison below then checks their
        // kind, order and content.
        ASSERT_TRUE(s.owner.WaitEvents(row.want.size(), 10000));
        std::vector<std::string> got;
        for (const RecordedEvent &e : s.owner.Events()) {
            if (e.command == CPwtEventCmdManager::kEventText) {
                got.push_back("t" + std::to_string(e.payload.size()));
                EXPECT_EQ(e.payload.substr(0, 14), "EVENT=MOTION\r\n");
                EXPECT_EQ(e.payload.substr(e.payload.size() - 4), "\r\n\r\n");
            } else {
                got.push_back(QStringLiteral("s%1,%2,%3").arg(e.masks[0], 0, 16).arg(e.masks[1], 0, 16).arg(e.masks[2], 0, 16).toStdString());
            }
        }
        EXPECT_EQ(got, row.want);
        sessions.clear();
    }
}

TEST_F(PwtEvent, DisconnectsDropsAndConnectsThatCannotStick)
{
    pwttest::PwtSim sim;
    ASSERT_TRUE(sim.start());
    EventSession &s = Add();
    ASSERT_TRUE(s.Connect(sim.port()));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^EVREQ conn=1 cmd=81 ")));
    ASSERT_TRUE(orvtest::waitUntil([&] { return s.events->GetState() == CPwtConnection::kLoggedIn; }, 5000));
    // connected: another Connect opens nothing
    EXPECT_TRUE(s.Connect(sim.port()));
    s.events->Disconnect(true);
    // Read without a wait, so Disconnect(true) must have run the callback by the time it returns.
    EXPECT_EQ(s.owner.Codes(), std::vector<int>{2});
    EXPECT_EQ(s.owner.Clears(), 1);
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^CLOSED conn=1$")));
    EXPECT_EQ(sim.count(QStringLiteral("^CONN ")), 1);

    // a name that resolves to nothing, and an empty address, leave it closed, not connecting
    CPwtConnection::SetResolver([](const std::string &) { return std::vector<asio::ip::address>(); });
    for (const QString &address : {QStringLiteral("nowhere.invalid"), QString()}) {
        SCOPED_TRACE(address.toStdString());
        // The return value is true even for an address that cannot be used, so the state has to be
        // checked instead. A session left in connecting would block the later Connect.
        EXPECT_TRUE(s.Connect(sim.port(), address));
        EXPECT_EQ(s.events->GetState(), CPwtConnection::kClosed);
    }
    CPwtConnection::SetResolver(nullptr);

    // after Disconnect(false) a drop is not reported, even over a new connection
    s.events->Disconnect(false);
    // Counted after the silent disconnect, as the baseline that must not grow when the simulator
    // stops.
    const size_t codes = s.owner.Codes().size();
    ASSERT_TRUE(s.Connect(sim.port()));
    // conn=2 also shows that the two failed attempts never reached the simulator.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^EVREQ conn=2 cmd=81 ")));
    ASSERT_TRUE(orvtest::waitUntil([&] { return s.events->GetState() == CPwtConnection::kLoggedIn; }, 5000));
    sim.stop();
    // The closed state shows that the session has noticed the drop; comparing the codes earlier
    // could pass before there was anything to report.
    ASSERT_TRUE(orvtest::waitUntil([&] { return s.events->GetState() == CPwtConnection::kClosed; }, 10000));
    EXPECT_EQ(s.owner.Codes().size(), codes);
}
