// Live sessions against the PWT DVR simulator over loopback: login forms and
// the plain retry, requests and replies, reconnects, faults, media end to
// end, and the I/O pool under load.
#include "pwt_peer.h"
#include "recordingowner.h"

#include <devport3/pwt/iopool.h>
#include <devport3/pwt/pwtlivecmdmanager.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <asio/post.hpp>

#include <atomic>
#include <map>
#include <thread>

using namespace devport3;

namespace {

// The session object gets the address of owner as raw callback data, so a Session must not move
// once built; the fixture keeps each one behind a unique_ptr for that reason.
struct Session {
    RecordingOwner owner;
    std::shared_ptr<CPwtLiveCmdManager> live = CPwtLiveCmdManager::Create();
    Session() { live->SetOwner(&RecordingOwner::OnFrame, &owner); }
    ~Session()
    {
        // The owner is withdrawn before the disconnect, so closing reports nothing to a recorder
        // that is about to be destroyed. Handlers on the pool may still hold the session after
        // this destructor returns.
        live->SetOwner(nullptr, nullptr);
        live->Disconnect(false);
    }
    // The last argument is the session code the simulator logs as session=. The tests use 100 and
    // 127, and the simulator serves a different video source for each when given --video2.
    bool Connect(quint16 port, uint32_t code = 100, const char *user = "admin", const char *password = "secret")
    {
        return live->Connect(QStringLiteral("127.0.0.1"), port, 80, user, password, code);
    }
};

class PwtLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        pwttest::InstallTestMask();
        // The scale is the number of milliseconds in one WaitReply unit, so WaitReply(30) lasts at
        // most 600 ms here instead of 30 s.
        CPwtConnection::SetWaitScale(20);
        StartIoServicePool();
    }
    void TearDown() override
    {
        // Sessions go before the pool stops, so the work that closes them still has threads to run
        // on. The resolver and the wait scale are static and would leak into later tests if they
        // were not put back.
        sessions.clear();
        StopIoServicePool();
        CPwtConnection::SetResolver(nullptr);
        CPwtConnection::SetWaitScale(1000);
    }
    // The reference stays valid when later calls grow the vector, because the vector moves the
    // pointers and not the sessions. It dies with sessions.clear().
    Session &Add()
    {
        sessions.push_back(std::make_unique<Session>());
        return *sessions.back();
    }
    bool Sim(pwttest::PwtSim &sim, const QStringList &args = {}) { return sim.start(args); }
    std::vector<std::unique_ptr<Session>> sessions;
};

// A record too short for the field gives 0xDEAD instead of a read past its end. This also covers
// value(0) on an empty list, so a record that did not arrive shows up as a failed comparison.
uint32_t At(const QByteArray &r, int off)
{
    return r.size() >= off + 4 ? pwt::U32(reinterpret_cast<const uint8_t *>(r.constData()), size_t(off)) : 0xDEADu;
}

} // namespace

// Each row gets its own simulator, so connection numbers start at 1 again. A plain retry opens a
// second connection, which is why those rows expect the last login on conn=2.
TEST_F(PwtLive, LoginScenarios)
{
    struct Case {
        const char *name;
        QStringList args;
        const char *user;
        // This is both the total of connections opened and the number of the last one, the one
        // whose LOGIN line is checked.
        int connections;
        QString lastLogin;  // pattern of the last LOGIN line
        int connected;
        int dropped;
        // True when the connect notification should carry the reply's flag bytes. A login accepted
        // with result 7 still counts as connected, but its flags stay zero.
        bool info;
    };
    const Case cases[] = {
        {"accepted, result 99", {}, "admin", 1, "form=scrambled session=127 field44=1 oem=18,120 user=admin ok", 1, 0, true},
        {"accepted, another result", {"--result", "7"}, "admin", 1, "form=scrambled .* ok", 1, 0, false},
        {"scrambled refused with 0, plain accepted", {"--refuse-scrambled", "0"}, "admin", 2,
         "form=plain session=127 field44=1 oem=18,120 user=admin ok", 1, 0, true},
        {"both forms refused", {"--refuse-scrambled", "0", "--refuse-plain"}, "admin", 2, "form=plain .* refused", 0, 1, false},
        {"refused with 11: no retry", {"--refuse-scrambled", "11"}, "admin", 1, "form=scrambled .* refused", 0, 1, false},
        {"wrong user", {}, "intruder", 1, "form=scrambled .*user=intruder refused", 0, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pwttest::PwtSim sim;
        ASSERT_TRUE(Sim(sim, c.args));
        Session &s = Add();
        // The simulator logs the highest and the lowest byte of this code: 0x12 is 18 and 0x78 is
        // 120, hence oem=18,120 in the patterns.
        s.live->SetOemCode(0x12345678);
        ASSERT_TRUE(s.Connect(sim.port(), 127, c.user));
        // Notification code 1 means connected and code 2 means dropped, so each row waits for the
        // one outcome it expects.
        ASSERT_TRUE(s.owner.WaitCode(c.connected ? 1 : 2, 1, 10000));
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^LOGIN conn=%1 ").arg(c.connections)));
        // The line before has already made sure that a LOGIN line exists for this connection, so a
        // failure here means its contents differ. It is an EXPECT so that the remaining checks of
        // the row still run.
        EXPECT_TRUE(sim.waitFor(QStringLiteral("^LOGIN conn=%1 %2$").arg(c.connections).arg(c.lastLogin)));
        if (c.dropped) {
            ASSERT_TRUE(sim.waitFor(QStringLiteral("^CLOSED conn=%1$").arg(c.connections)));
            EXPECT_EQ(s.live->GetState(), CPwtConnection::kClosed);
        } else {
            EXPECT_EQ(s.live->GetState(), CPwtConnection::kLoggedIn);
            ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=%1 kind=5 cmd=72 ").arg(c.connections)));
        }
        EXPECT_EQ(sim.count(QStringLiteral("^CONN ")), c.connections);
        EXPECT_EQ(s.owner.CountCode(1), c.connected);
        EXPECT_EQ(s.owner.CountCode(2), c.dropped);
        EXPECT_EQ(s.owner.Clears(), c.dropped);
        if (c.connected) {
            // Where flags are present, byte i holds i + 1 at the sampled positions: 1, 2 and 6 at
            // indexes 0, 1 and 5.
            const RecordedNotify n = s.owner.Notifies().front();
            EXPECT_EQ(n.flags[0], c.info ? 1 : 0);
            EXPECT_EQ(n.flags[1], c.info ? 2 : 0);
            EXPECT_EQ(n.flags[5], c.info ? 6 : 0);
            EXPECT_EQ(pwt::U32(n.flags, 14), c.info ? 0xFFFu : 0u);
            // Connect while logged in repeats code 1 and opens nothing
            EXPECT_TRUE(s.Connect(sim.port(), 127));
            // No wait is needed, since the repeated notification is made before Connect returns.
            // Its flags[0] is 1 even in the result 7 row, whose first notification had 0 there.
            EXPECT_EQ(s.owner.CountCode(1), 2);
            EXPECT_EQ(s.owner.Notifies().back().flags[0], 1);
        }
        // The session lives in the fixture but the simulator lives in this loop body. Clearing
        // here ends the session first, so it does not see its peer vanish; s dangles from this
        // point.
        sessions.clear();
    }
}

TEST_F(PwtLive, RequestsCarryTheirParameters)
{
    pwttest::PwtSim sim;
    ASSERT_TRUE(Sim(sim));
    Session &s = Add();
    ASSERT_TRUE(s.Connect(sim.port()));
    ASSERT_TRUE(s.owner.WaitCode(1, 1, 10000));

    // A result of 0 means the request was refused and nothing was sent, so the three wire values
    // of such a row are not looked at.
    struct Ptz {
        const char *name;
        _PDIPTZPANTILT rec;
        int result;
        uint32_t code, channel, speed;
    };
    auto pt = [](int ch, int dir, int zoom, int focus, int iris, int pan, int tilt) {
        _PDIPTZPANTILT r;
        r.channel = ch, r.direction = dir, r.action1 = zoom, r.action2 = focus, r.action3 = iris;
        r.panSpeed = pan, r.tiltSpeed = tilt;
        return r;
    };
    // Pan speed 4 and tilt speed 7 differ so that the speed on the wire shows which one was taken.
    // When a row sets several actions one code goes out: direction 3 alone gives 1, but with zoom
    // 2 it gives 10. The stop code 15 carries speed 0.
    const Ptz ptz[] = {
        {"direction 3", pt(2, 3, 0, 0, 0, 4, 7), 1, 1, 2, 7},
        {"direction 3 and zoom 2", pt(2, 3, 2, 0, 0, 4, 7), 1, 10, 2, 7},
        {"direction 8 takes the pan speed", pt(1, 8, 0, 0, 0, 4, 7), 1, 5, 1, 4},
        {"focus 5 without auto-focus is refused", pt(1, 0, 0, 5, 0, 4, 7), 0, 0, 0, 0},
        {"focus then iris: iris wins", pt(0, 2, 0, 3, 2, 4, 7), 1, 25, 0, 7},
        {"zoom 1 stops", pt(0, 3, 1, 0, 0, 4, 7), 1, 15, 0, 0},
    };
    // Counts accepted requests only, because it also serves as the index into the received
    // records. The refused focus row must not advance it, so it ends at 5 for six rows.
    int sent = 0;
    for (const Ptz &p : ptz) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(s.live->DoPanTilt(p.rec), p.result);
        if (!p.result)
            continue;
        ++sent;
        // Sending is asynchronous, so the test waits until the simulator has logged this many
        // records before it reads the newest one.
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=4 cmd=0 "), sent));
        const QByteArray r = sim.received(4, 0).value(sent - 1);
        EXPECT_EQ(At(r, 16), p.code);
        EXPECT_EQ(At(r, 20), p.channel);
        EXPECT_EQ(At(r, 28), p.speed);
    }
    _PDIPTZPRESET preset;
    preset.channel = 3, preset.presetIndex = 4;
    _PDIPTZTOUR tour;
    tour.channel = 5, tour.action = 2, tour.tourNumber = 6;
    EXPECT_EQ(s.live->GotoPreset(preset), 1);
    EXPECT_EQ(s.live->SetPreset(preset), 1);
    EXPECT_EQ(s.live->RunPtzTour(tour), 1);
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=4 cmd=0 "), sent + 3));
    const QList<QByteArray> kind4 = sim.received(4, 0);
    // One row each for GotoPreset, SetPreset and RunPtzTour, in call order, with the fields at
    // offsets 16, 20 and 24. Indexes go out one higher than given: preset 4 becomes 5 and tour 6
    // becomes 7.
    const uint32_t wantPtz[3][3] = {{50, 3, 5}, {48, 3, 5}, {154, 5, 7}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(At(kind4[sent + i], 16), wantPtz[i][0]);
        EXPECT_EQ(At(kind4[sent + i], 20), wantPtz[i][1]);
        EXPECT_EQ(At(kind4[sent + i], 24), wantPtz[i][2]);
    }

    // The bytes run from 1 to 200 without a repeat or a zero, so a shifted copy and zero padding
    // can both be told from real data.
    std::vector<uint8_t> audio(200);
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = uint8_t(i + 1);
    // A microphone record has a fixed length of 240: an 80-byte header and 160 bytes of audio.
    // From 200 bytes the first 160 are sent, and 10 bytes are padded with zeros to 160.
    EXPECT_EQ(s.live->SendMicData(audio.data(), audio.size()), 1);
    EXPECT_EQ(s.live->SendMicData(audio.data(), 10), 1);
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=3 cmd=164 len=240 "), 2));
    const QList<QByteArray> mic = sim.received(3, 164);
    EXPECT_EQ(At(mic[0], 76), 0x00500100u);
    EXPECT_EQ(mic[0].mid(80), QByteArray(reinterpret_cast<const char *>(audio.data()), 160));
    // The 10 real bytes fill offsets 80 to 89, so the padding starts at 90 and is 150 bytes long.
    EXPECT_EQ(mic[1].mid(90), QByteArray(150, '\0'));
    // Offset 20 holds the send time in Unix seconds. The margin of 5 allows for the time between
    // sending and this check.
    EXPECT_NEAR(double(At(mic[0], 20)), double(QDateTime::currentSecsSinceEpoch()), 5.0);

    EXPECT_EQ(s.live->EnableAudioTwoWay(true), 1);
    // Switching to the state already in force returns 0 and sends nothing, which the single cmd=49
    // and cmd=50 records below confirm.
    EXPECT_EQ(s.live->EnableAudioTwoWay(true), 0);
    EXPECT_EQ(s.live->EnableAudioTwoWay(false), 1);
    EXPECT_EQ(s.live->RequestVCAMeta(0x30), 1);
    EXPECT_EQ(s.live->RequestStreams(0), 1);
    // This is the last request sent, and records arrive in sending order. Once it is logged, the
    // counts that follow can no longer change.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^STREAM conn=1 mask=0$")));
    EXPECT_EQ(sim.count(QStringLiteral("^RX conn=1 kind=5 cmd=49 ")), 1);
    EXPECT_EQ(sim.count(QStringLiteral("^RX conn=1 kind=5 cmd=50 ")), 1);
    EXPECT_EQ(At(sim.received(5, 81).value(0), 16), 0x30u);
    // one write at a time: every record arrived whole and in order
    EXPECT_EQ(sim.count(QStringLiteral("^RX conn=1 kind=4 ")), sent + 3);
}

// Four threads share one session and each sends 50 presets and 50 audio records, hence 200 of each
// kind. The channel and the audio bytes carry the thread number, so a record can be traced to its
// caller.
TEST_F(PwtLive, RequestsFromSeveralThreadsGoOutWholeAndOneAtATime)
{
    pwttest::PwtSim sim;
    ASSERT_TRUE(Sim(sim));
    Session &s = Add();
    ASSERT_TRUE(s.Connect(sim.port()));
    ASSERT_TRUE(s.owner.WaitCode(1, 1, 10000));
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run; s is shared on
        // purpose.
        callers.emplace_back([&s, t] {
            _PDIPTZPRESET preset;
            preset.channel = t;
            std::vector<uint8_t> audio(160, uint8_t(t));
            for (int i = 0; i < 50; ++i) {
                preset.presetIndex = i;
                s.live->GotoPreset(preset);
                s.live->SendMicData(audio.data(), audio.size());
            }
        });
    }
    for (std::thread &t : callers)
        t.join();
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=4 cmd=0 "), 200));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=3 cmd=164 len=240 "), 200));
    // each caller's presets arrive in its own order, each record intact
    std::map<uint32_t, uint32_t> next;
    // The map starts each channel at 0 and preset index i goes out as i + 1, so the values must
    // run 1, 2, 3 up to 50. A lost, repeated or swapped record breaks the sequence.
    for (const QByteArray &r : sim.received(4, 0)) {
        EXPECT_EQ(At(r, 16), 50u);
        EXPECT_EQ(At(r, 24), ++next[At(r, 20)]);
    }
    // The whole payload must equal its own first byte, so pieces of two callers' audio mixed in
    // one record would be found.
    for (const QByteArray &r : sim.received(3, 164))
        EXPECT_EQ(r.mid(80), QByteArray(160, char(r.at(80))));
    // One cmd=72 for the connection and no drop show that the load was carried by a single login,
    // without a reconnect.
    EXPECT_EQ(sim.count(QStringLiteral("^RX conn=1 kind=5 cmd=72 ")), 1);
    EXPECT_EQ(s.owner.CountCode(2), 0);
}

TEST_F(PwtLive, LogCountsKeepTheirEntries)
{
    pwttest::PwtSim sim;
    ASSERT_TRUE(Sim(sim, {"--log-total", "100"}));
    Session &s = Add();
    ASSERT_TRUE(s.Connect(sim.port()));
    ASSERT_TRUE(s.owner.WaitCode(1, 1, 10000));
    const pwt::DateTime from{2018, 8, 23, 14, 5, 9}, to{2018, 8, 24, 0, 0, 0};
    // The system and event logs go through the same steps, so each row wraps its own calls. The
    // lambdas capture locals by reference and must not outlive this test.
    struct Log {
        const char *name;
        int command;
        std::function<int(int)> count;
        std::function<int(int)> list;
        std::function<PwtLogBlock()> read;
    };
    auto live = s.live;
    const Log logs[] = {
        {"system", 74, [&](int c) { return live->RequestSystemLogCount(7, from, to, c); },
         [&](int c) { return live->RequestSystemLog(7, 0, from, to, c); }, [&] { return live->GetSystemLog(); }},
        {"event", 75, [&](int c) { return live->RequestEventLogCount(9, 7, from, to, c); },
         [&](int c) { return live->RequestEventLog(9, 7, 0, from, to, c); }, [&] { return live->GetEventLog(); }},
    };
    for (const Log &l : logs) {
        SCOPED_TRACE(l.name);
        const QString rx = QStringLiteral("^RX conn=1 kind=5 cmd=%1 ").arg(l.command);
        EXPECT_EQ(l.count(20), 1);
        ASSERT_TRUE(live->WaitReply(30));
        PwtLogBlock b = l.read();
        EXPECT_EQ(b.total, 100u);
        EXPECT_EQ(b.received, 20u);
        // The entries are raw bytes at 108 per entry, so 20 entries make 2160 bytes. The total of
        // 100 is what the device holds, not what was delivered.
        EXPECT_EQ(b.entries.size(), 20u * 108);
        ASSERT_TRUE(sim.waitFor(rx, 1));
        const QByteArray first = sim.received(5, l.command).value(0);
        EXPECT_EQ(At(first, 16), 7u);
        EXPECT_EQ(At(first, 24), 20u);
        // This is the start time packed from the low bits up: year since 2000 in 6 bits, month in
        // 4, day and hour in 5 each, minute and second in 6 each. 18, 8, 23, 14, 5 and 9 give
        // 0x24575E12.
        EXPECT_EQ(At(first, 28), 0x24575E12u);
        // The event request has an extra leading argument, 9 here, which lands at offset 36. The
        // system request leaves that field at 0.
        EXPECT_EQ(At(first, 36), l.command == 75 ? 9u : 0u);
        // the list takes the count reply's entries: nothing is sent
        EXPECT_EQ(l.list(20), 1);
        EXPECT_TRUE(live->WaitReply(30));
        EXPECT_EQ(l.count(-1), 1);
        ASSERT_TRUE(live->WaitReply(30));
        ASSERT_TRUE(sim.waitFor(rx, 2));
        // A count of -1 is sent as 30. This being the second record also shows that the earlier
        // list(20) sent none.
        EXPECT_EQ(At(sim.received(5, l.command).value(1), 24), 30u);
        b = l.read();
        EXPECT_EQ(b.received, 30u);
        EXPECT_EQ(l.list(-1), 1);
        ASSERT_TRUE(live->WaitReply(30));
        ASSERT_TRUE(sim.waitFor(rx, 3));
        EXPECT_EQ(l.read().received, 30u);
        // The three records are count(20), count(-1) and list(-1). Unlike list(20), a list call
        // with -1 does go to the device.
        EXPECT_EQ(sim.count(rx), 3);
    }
}

TEST_F(PwtLive, TheDeviceTextChoosesTheExtendedStatus)
{
    pwttest::PwtSim sim;
    ASSERT_TRUE(Sim(sim, {"--devinfo", "VER=1.2 CONFIG_TXT=Y LOG_SEARCH=Y CAM_STATUS_EX=3 GDPR_ENC=1",
                          "--status-ex-n", "6"}));
    Session &s = Add();
    ASSERT_TRUE(s.Connect(sim.port()));
    // The device text arrives after the login notification. RequestChannelStatus picks its command
    // by this value, so asking earlier could send a different one.
    ASSERT_TRUE(orvtest::waitUntil([&] { return s.live->GetExtendedStatus() == 3; }, 10000));
    const QDateTime before = s.live->GetLastActivity();
    EXPECT_EQ(s.live->RequestChannelStatus(), 1);
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=5 cmd=102 ")));
    // Form 1 marks a block filled from the extended reply. The other fields are read from one copy
    // taken after that, not from separate calls.
    ASSERT_TRUE(orvtest::waitUntil([&] { return s.live->GetChannelStatusBlock().form == 1; }, 10000));
    const PwtChannelStatusBlock b = s.live->GetChannelStatusBlock();
    EXPECT_EQ(b.count, 6u);
    EXPECT_EQ(b.extendedValue, 7u);
    EXPECT_EQ(b.version, QStringLiteral("1.2"));
    EXPECT_GE(s.live->GetLastActivity(), before);
    // With CAM_STATUS_EX=3 the status request goes out as cmd=102, and the other status command,
    // 61, must not be sent as well.
    EXPECT_EQ(sim.count(QStringLiteral("^RX conn=1 kind=5 cmd=61 ")), 0);
}

// No simulator is started and Connect is not called. Each request must return 0, the same value
// callers get for any request that was not sent.
TEST_F(PwtLive, NothingIsSentWhileNotLoggedIn)
{
    Session &s = Add();
    _PDIPTZPANTILT pt;
    pt.direction = 3;
    _PDIPTZPRESET preset;
    _PDIPTZTOUR tour;
    const pwt::DateTime t;
    uint8_t audio[4] = {};
    const std::pair<const char *, std::function<int()>> calls[] = {
        {"streams", [&] { return s.live->RequestStreams(1); }},
        {"two-way audio", [&] { return s.live->EnableAudioTwoWay(true); }},
        {"camera config", [&] { return s.live->RequestCameraConfig(0); }},
        {"status in state -1", [&] { return s.live->RequestChannelStatus(); }},
        {"device info", [&] { return s.live->RequestDeviceInfo(); }},
        {"vca", [&] { return s.live->RequestVCAMeta(1); }},
        {"pan/tilt", [&] { return s.live->DoPanTilt(pt); }},
        {"preset", [&] { return s.live->GotoPreset(preset); }},
        {"store preset", [&] { return s.live->SetPreset(preset); }},
        {"tour", [&] { return s.live->RunPtzTour(tour); }},
        {"mic", [&] { return s.live->SendMicData(audio, 4); }},
        {"system log count", [&] { return s.live->RequestSystemLogCount(0, t, t, 5); }},
        {"event log", [&] { return s.live->RequestEventLog(0, 0, 0, t, t, 5); }},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(c.second(), 0);
    }
    // The refused EnableAudioTwoWay(true) above must not leave the session believing that audio is
    // on, or a later enable would be taken for a repeat.
    EXPECT_FALSE(s.live->IsAudioTwoWay());
    // the refused log requests end a caller's wait at once
    EXPECT_TRUE(s.live->WaitReply(0));
}

TEST_F(PwtLive, ConnectArgumentsAndResolution)
{
    Session &s = Add();
    // An empty host and a zero port are rejected before an attempt begins, so Connect returns
    // false without a code 2. A host that does not resolve counts as a failed attempt and does
    // report one.
    EXPECT_FALSE(s.live->Connect(QString(), 9000, 80, "admin", "secret", 100));
    EXPECT_EQ(s.live->GetState(), CPwtConnection::kClosed);
    EXPECT_FALSE(s.live->Connect(QStringLiteral("127.0.0.1"), 0, 80, "admin", "secret", 100));
    EXPECT_EQ(s.live->GetState(), CPwtConnection::kClosed);
    EXPECT_EQ(s.owner.CountCode(2), 0);

    // The resolver answers for exactly one name, so the test needs no DNS and shows which host
    // string Connect passes on.
    CPwtConnection::SetResolver([](const std::string &host) {
        return host == "dvr.test" ? std::vector<asio::ip::address>{asio::ip::make_address("127.0.0.1")}
                                  : std::vector<asio::ip::address>{};
    });
    EXPECT_FALSE(s.live->Connect(QStringLiteral("nowhere.test"), 9000, 80, "admin", "secret", 100));
    EXPECT_EQ(s.live->GetState(), CPwtConnection::kClosed);
    EXPECT_EQ(s.owner.CountCode(2), 1);

    // neither left the DVR "connecting": a later Connect connects
    pwttest::PwtSim sim;
    ASSERT_TRUE(Sim(sim));
    // The scheme, the port 8080 and the path must be stripped for the resolver to see dvr.test.
    // The connection then uses the port argument, not the one in the text.
    EXPECT_TRUE(s.live->Connect(QStringLiteral("http://dvr.test:8080/x"), sim.port(), 80, "admin", "secret", 100));
    EXPECT_TRUE(s.owner.WaitCode(1, 1, 10000));
}

// Both rounds use the same simulator, so connection numbers run on: 1 and 2 belong to the active
// session, 3 and 4 to the inactive one.
TEST_F(PwtLive, AReconnectResumesTheActiveSessionsStreams)
{
    pwttest::PwtSim sim;
    ASSERT_TRUE(Sim(sim));
    for (bool active : {true, false}) {
        SCOPED_TRACE(active);
        Session &s = Add();
        // Setting the state before Connect sends nothing. It stores mask 5, channels 0 and 2, for
        // the login to request if the session is active.
        s.live->SetStreamState(0x5);
        s.live->SetActive(active);
        ASSERT_TRUE(s.Connect(sim.port()));
        ASSERT_TRUE(s.owner.WaitCode(1, 1, 10000));
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=%1 kind=5 cmd=72 ").arg(active ? 1 : 3)));
        if (active) {
            ASSERT_TRUE(sim.waitFor(QStringLiteral("^STREAM conn=1 mask=5$")));
        }
        // a drop and the host's reconnect
        s.live->Disconnect(true);
        // Disconnect(true) reports the drop before it returns, so the counts are checked without a
        // wait.
        EXPECT_EQ(s.owner.CountCode(2), 1);
        EXPECT_EQ(s.owner.Clears(), 1);
        ASSERT_TRUE(s.Connect(sim.port()));
        ASSERT_TRUE(s.owner.WaitCode(1, 2, 10000));
        const int conn = active ? 2 : 4;
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=%1 kind=5 cmd=72 ").arg(conn)));
        if (active) {
            ASSERT_TRUE(sim.waitFor(QStringLiteral("^STREAM conn=2 mask=5$")));
            const QString log = QString::fromUtf8(sim.log());
            // The stream request is cmd=0 and must follow cmd=72. The waits above ensure both
            // lines are in the log; a missing one would give -1 and make the comparison
            // meaningless.
            EXPECT_LT(log.indexOf(QStringLiteral("RX conn=2 kind=5 cmd=72 ")), log.indexOf(QStringLiteral("RX conn=2 kind=5 cmd=0 ")));
        }
        s.live->Disconnect(false);
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^CLOSED conn=%1$").arg(conn)));
        EXPECT_EQ(s.owner.CountCode(2), 1);  // Disconnect(false) is silent
    }
    // every login of the active session resumes them, none of the other's
    EXPECT_EQ(sim.count(QStringLiteral("^STREAM conn=[12] mask=5$")), 2);
    // The total equals the count for connections 1 and 2, so the inactive session asked for no
    // streams at either login. Its last connection has closed by now, so no request can still be
    // on its way.
    EXPECT_EQ(sim.count(QStringLiteral("^STREAM ")), 2);
}

// The flag separates faults the session must survive from those that must end it. After a
// survivable fault the full video still has to arrive, so one bad record may not upset the reading
// of later ones.
TEST_F(PwtLive, FaultsOfThePeer)
{
    struct Case {
        const char *fault;
        bool drops;
    } cases[] = {{"garbage", false}, {"onebyte", false}, {"two", false}, {"oversize", true}, {"closemid", true}};
    const QString video = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        pwttest::PwtSim sim;
        ASSERT_TRUE(Sim(sim, {"--fault", c.fault, "--video", video}));
        Session &s = Add();
        ASSERT_TRUE(s.Connect(sim.port()));
        if (c.drops) {
            ASSERT_TRUE(s.owner.WaitCode(2, 1, 10000));
            EXPECT_EQ(s.owner.FrameCount(), 0u);
        } else {
            ASSERT_TRUE(s.owner.WaitCode(1, 1, 10000));
            // The version comes from a reply after login, so it shows that records are still being
            // read before streams are requested.
            ASSERT_TRUE(orvtest::waitUntil([&] { return s.live->GetVersion() == QStringLiteral("1.0"); }, 10000));
            EXPECT_EQ(s.live->RequestStreams(1), 1);
            EXPECT_TRUE(s.owner.WaitFrames(45, 20000));
            // The source has 45 frames and this simulator sends no audio. The exact count after
            // the wait catches duplicates, which waiting for 45 alone would let through.
            EXPECT_EQ(s.owner.FrameCount(), 45u);
            EXPECT_EQ(s.owner.CountCode(2), 0);
        }
        sessions.clear();
    }
}

TEST_F(PwtLive, AnUnansweredWaitLastsItsRealLength)
{
    // One unit is now a full second, so the wait below should take 5000 ms. The limit of 4990
    // leaves 10 ms for timer rounding.
    CPwtConnection::SetWaitScale(1000);
    pwttest::PwtSim sim;
    ASSERT_TRUE(Sim(sim, {"--ignore", "76"}));
    Session &s = Add();
    ASSERT_TRUE(s.Connect(sim.port()));
    ASSERT_TRUE(s.owner.WaitCode(1, 1, 10000));
    // The result 1 says that the request was sent, not answered. The simulator ignores cmd=76, so
    // the wait can end only by running out.
    EXPECT_EQ(s.live->RequestCameraConfig(1), 1);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(s.live->WaitReply(5));
    EXPECT_GE(t.elapsed(), 4990);
}

TEST_F(PwtLive, AThreadWithoutEventsWaitsForItsReply)
{
    pwttest::PwtSim sim;
    // The doubled backslash puts a backslash and an n into the argument, not a line break.
    ASSERT_TRUE(Sim(sim, {"--camconfig", "x=1\\noptions=Dome,FishEye"}));
    Session &s = Add();
    ASSERT_TRUE(s.Connect(sim.port()));
    ASSERT_TRUE(s.owner.WaitCode(1, 1, 10000));
    bool answered = false;
    // A plain thread has no Qt event loop, so the reply must wake it from the pool. The join makes
    // the later read of answered well ordered without an atomic.
    std::thread caller([&] {
        if (s.live->RequestCameraConfig(2) == 1)
            answered = s.live->WaitReply(250);  // 5 s at the test scale
    });
    caller.join();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(s.live->IsFisheye());
    EXPECT_EQ(s.live->GetLensText(), QStringLiteral("default"));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=1 kind=5 cmd=76 ")));
    EXPECT_EQ(At(sim.received(5, 76).value(0), 16), 2u);
}

TEST_F(PwtLive, FourChannelsOverBothSessionsGiveTheSourcesFrames)
{
    const QString h264 = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
    const QString h265 = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h265_1920x1080.h265");
    pwttest::PwtSim sim;
    ASSERT_TRUE(Sim(sim, {"--video", h264, "--video2", h265, "--audio"}));
    Session &first = Add();
    Session &second = Add();
    ASSERT_TRUE(first.Connect(sim.port(), 100));
    ASSERT_TRUE(second.Connect(sim.port(), 127));
    ASSERT_TRUE(first.owner.WaitCode(1, 1, 10000));
    ASSERT_TRUE(second.owner.WaitCode(1, 1, 10000));
    EXPECT_EQ(first.live->RequestStreams(0xF), 1);
    EXPECT_EQ(second.live->RequestStreams(0xF), 1);
    // 45 and 20 frames per channel, each with an audio record
    ASSERT_TRUE(first.owner.WaitFrames(4 * 45 * 2, 30000));
    ASSERT_TRUE(second.owner.WaitFrames(4 * 20 * 2, 30000));

    QTemporaryDir dir;
    // Decodes the file and returns one hash line per frame, without the header lines that start
    // with #. Comparing these compares the decoded pictures. The input format is forced because
    // the files are bare streams without a container.
    auto framemd5 = [](const QString &file, const char *format) {
        const orvtest::ProcessResult r = orvtest::runProcess(
            QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                       QString::fromLatin1(format), QStringLiteral("-i"), file, QStringLiteral("-f"),
                                       QStringLiteral("framemd5"), QStringLiteral("-")});
        QByteArray out;
        for (const QByteArray &line : r.out.split('\n'))
            if (!line.startsWith('#'))
                out += line + '\n';
        return out;
    };
    const struct {
        Session *session;
        QString source;
        const char *format;
        uint8_t codec;
    } roads[] = {{&first, h264, "h264", 0x40}, {&second, h265, "hevc", 0x41}};
    for (const auto &road : roads) {
        const QByteArray want = framemd5(road.source, road.format);
        // Output that is empty still becomes a single line break, hence the trim. Without this
        // stop, a decoder that fails on both files would look like a match.
        ASSERT_FALSE(want.trimmed().isEmpty());
        std::map<uint32_t, std::string> video;
        std::map<uint32_t, int> audio;
        for (const RecordedFrame &f : road.session->owner.Frames()) {
            if (f.kind == pwt::kKindVideo) {
                EXPECT_EQ(f.codec, road.codec);
                // Payloads are joined per channel in arrival order, which rebuilds the source
                // stream. A lost or misplaced frame, or one given to the wrong channel, changes
                // the hashes.
                video[f.channel] += f.payload;
            } else {
                EXPECT_EQ(f.payload.size(), 160u);
                ++audio[f.channel];
            }
        }
        ASSERT_EQ(video.size(), 4u);
        for (const auto &v : video) {
            SCOPED_TRACE(QStringLiteral("%1 channel %2").arg(road.format).arg(v.first).toStdString());
            const QString file = dir.filePath(QStringLiteral("%1_%2").arg(road.format).arg(v.first));
            ASSERT_TRUE(orvtest::writeFile(file, QByteArray::fromStdString(v.second)));
            EXPECT_EQ(framemd5(file, road.format), want);
            EXPECT_EQ(audio[v.first], road.codec == 0x40 ? 45 : 20);
        }
    }
}

// Owners and sessions are kept in separate vectors instead of Session, because here the owners
// must be destroyed while the sessions are still connected.
TEST_F(PwtLive, EightStreamingSessionsDroppedFromTheTestThread)
{
    const QString h264 = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
    pwttest::PwtSim sim;
    ASSERT_TRUE(Sim(sim, {"--video", h264, "--loops", "0", "--fps", "200", "--audio"}));
    std::vector<std::unique_ptr<RecordingOwner>> owners;
    std::vector<std::shared_ptr<CPwtLiveCmdManager>> lives;
    for (int i = 0; i < 8; ++i) {
        owners.push_back(std::make_unique<RecordingOwner>());
        lives.push_back(CPwtLiveCmdManager::Create());
        lives.back()->SetOwner(&RecordingOwner::OnFrame, owners.back().get());
        // No RequestStreams call follows, so frames depend on the login asking for the stored
        // mask, channels 0 and 1.
        lives.back()->SetStreamState(0x3);
        ASSERT_TRUE(lives.back()->Connect(QStringLiteral("127.0.0.1"), sim.port(), 80, "admin", "secret",
                                          i % 2 ? 127 : 100));
    }
    for (auto &o : owners)
        ASSERT_TRUE(o->WaitFrames(20, 20000));
    // owners withdraw and go first; the sessions end on the pool
    for (size_t i = 0; i < lives.size(); ++i) {
        // The session holds a raw pointer to the owner, so it must be withdrawn before the reset.
        // The test relies on no callback touching the owner once SetOwner has returned, though
        // frames are still arriving.
        lives[i]->SetOwner(nullptr, nullptr);
        owners[i].reset();
        lives[i]->Disconnect(i % 2 == 0);
    }
    // The weak pointers are taken before the last references here are dropped. They expire only
    // when pending handlers have let go as well, so a session that keeps itself alive would fail
    // the wait below.
    std::vector<std::weak_ptr<CPwtLiveCmdManager>> gone(lives.begin(), lives.end());
    lives.clear();
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^CLOSED conn="), 8, 20000));
    EXPECT_TRUE(orvtest::waitUntil([&] {
        for (auto &w : gone)
            if (!w.expired())
                return false;
        return true;
    }, 10000));
}

TEST(PwtIoPool, RestartRunsTheHandlersQueuedWhileStopped)
{
    CIoServicePool &pool = IoServicePool();
    // The pool is shared by the process, so stopping it first gives a known starting point without
    // workers.
    pool.Stop();
    EXPECT_EQ(pool.WorkerCount(), 0);
    std::atomic<int> ran{0};
    // The strand belongs to the pool's io_context, which accepts work while no thread runs it. The
    // handlers refer to ran, so they must all finish before this test returns.
    asio::io_context::strand strand(pool.Service());
    for (int i = 0; i < 100; ++i)
        asio::post(strand, [&ran] { ++ran; });
    EXPECT_EQ(ran.load(), 0);
    pool.Start();
    const int one = pool.WorkerCount();
    EXPECT_GE(one, 1);
    // Start does not check for running workers, so the count doubles. One Stop below ends both
    // sets.
    pool.Start();  // a second set on top of the first
    EXPECT_EQ(pool.WorkerCount(), 2 * one);
    EXPECT_TRUE(orvtest::waitUntil([&] { return ran.load() == 100; }, 5000));
    pool.Stop();
    EXPECT_EQ(pool.WorkerCount(), 0);
    // the counted pair starts on its first reference and stops on its last
    pool.add_ref_service();
    pool.add_ref_service();
    // Unlike a second Start, a second reference adds no workers. Of the two releases that follow,
    // the first leaves them running.
    EXPECT_EQ(pool.WorkerCount(), one);
    pool.del_ref_service();
    EXPECT_EQ(pool.WorkerCount(), one);
    pool.del_ref_service();
    EXPECT_EQ(pool.WorkerCount(), 0);
    EXPECT_EQ(pool.RefCount(), 0);
}
