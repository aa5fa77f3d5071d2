// The live UI thread of one DVR against the PWT DVR simulator: which live
// session gets which channel mask and in which order, the control calls
// that go to the active session only, the bounded waits, the location
// lookup, the threads that reach it at once, and one DVR end to end.
#include "pwt_peer.h"
#include "recordingeventowner.h"
#include "recordingowner.h"

#include <devport3/pwt/iopool.h>
#include <devport3/pwt/pwtliveuithread.h>
#include <loopbackaddress.h>
#include <pdiplugin/camerahandlermanager.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

using namespace devport3;

namespace {

// What the host's notify handler on the live object's registry saw.
struct NotifyLog {
    // The session pool can raise notifications while a test thread counts them, so the codes are
    // kept under the mutex. The object comes back through user, and the handle is ignored.
    static void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
    {
        auto *self = static_cast<NotifyLog *>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->codes.push_back(msg->code);
    }
    int Count(int code)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(std::count(codes.begin(), codes.end(), code));
    }
    std::mutex mutex;
    std::vector<int> codes;
};

// The live object's part: owner of all four sessions, its registry a real
// handler registry, the looked-up address handed to the UI thread.
class FacadeOwner : public IPwtLiveOwner, public IPwtEventOwner, public IPwtDdvrlsOwner {
public:
    // OnNotify ignores the handle, so the 7 has no bearing on what the notify log keeps. The
    // message goes through the real registry and comes out at the handler that Dvr registered.
    void NotifyMessage(_PDINOTIFYMSG *msg) override { registry.NotifyMesasge(7, msg); }
    void ClearChannelStatusTables() override { ++clears; }
    QMutex &StatusMutex() override { return frames.StatusMutex(); }
    // Counting the calls lets a test tell a fresh lookup result from an address that was merely
    // kept. The pointer ui must be set before a lookup can finish, which is why Dvr fills it
    // first.
    void SetDdvrlsAddress(const QString &address) override
    {
        ++addresses;
        ui->SetDdvrlsAddress(address);
    }
    static void OnFrame(_PWTFRAMEDATA *frame, void *owner)
    {
        // The void pointer holds the address of the interface part, and with several bases that
        // need not be the address of the whole object. It therefore goes back to the same
        // interface first and down to FacadeOwner second. A direct cast would skip the offset.
        static_cast<FacadeOwner *>(static_cast<IPwtLiveOwner *>(owner))->frames.Keep(*frame);
    }
    static void OnEvent(_PWTEVENTRECORD *record, void *owner)
    {
        // The event interface is the second base, so here the offset between interface and object
        // really matters. The route must match the pointer type under which the event session
        // keeps its owner.
        static_cast<FacadeOwner *>(static_cast<IPwtEventOwner *>(owner))->events.Keep(*record);
    }

    CCameraHandlerManager registry;
    RecordingOwner frames;
    RecordingEventOwner events;
    // These counters are raised from callbacks and read by the test thread without a lock, hence
    // atomic.
    std::atomic<int> clears{0};
    std::atomic<int> addresses{0};
    CPwtLiveUIThread *ui = nullptr;
};

// One live UI thread wired to its host's side. The member order matters: ui is declared last and
// so destroyed first, while the owner and the notify log that its sessions call into still exist.
struct Dvr {
    Dvr()
    {
        owner.ui = &ui;
        owner.registry.RegisterNotifyHandler(&NotifyLog::OnNotify, &notes);
        ui.FirstStream()->SetOwner(&FacadeOwner::OnFrame, &owner);
        ui.SecondStream()->SetOwner(&FacadeOwner::OnFrame, &owner);
        ui.EventSession()->SetOwner(&FacadeOwner::OnEvent, &owner);
        ui.DdvrlsClient()->SetOwner(&owner);
    }
    // The owners are withdrawn before any member is destroyed, so a frame, event or address that
    // arrives during the teardown finds no owner to call.
    ~Dvr()
    {
        ui.DdvrlsClient()->SetOwner(nullptr);
        ui.EventSession()->SetOwner(nullptr, nullptr);
        ui.SecondStream()->SetOwner(nullptr, nullptr);
        ui.FirstStream()->SetOwner(nullptr, nullptr);
    }
    bool Connect(const QString &address, quint16 port)
    {
        return ui.Connect(address, port, 80, "admin", "secret", 0x00AB00CD);
    }
    // Connect returning true does not yet mean that the sessions are up, so tests wait here for
    // the live side and the event session together. The result is false if either is still missing
    // when the time is over.
    bool WaitConnected()
    {
        return orvtest::waitUntil([&] { return ui.IsConnected() && ui.IsEventConnected(); }, 15000);
    }

    NotifyLog notes;
    FacadeOwner owner;
    CPwtLiveUIThread ui;
};

// Requests as the sessions queue them: which session (1 first, 2 second,
// 3 event), the command and the u32 at 16.
struct Sent {
    int session;
    uint32_t command;
    uint32_t value;
    // Equality covers session, command and value, so comparing two vectors of Sent also checks the
    // order across the sessions.
    bool operator==(const Sent &o) const { return session == o.session && command == o.command && value == o.value; }
};
// Lets a failed comparison print readable requests. The value is shown in hex because it is mostly
// a channel mask, and the stream is set back to decimal for whatever follows.
std::ostream &operator<<(std::ostream &os, const Sent &s)
{
    return os << "{" << s.session << "," << s.command << "," << std::hex << s.value << std::dec << "}";
}

// Collects the requests of the sessions through the observer that CPwtConnection holds for the
// whole process. The observer keeps a pointer to this object, so it has to be removed before the
// object goes, as the fixture's TearDown does.
class SendLog {
public:
    void Watch(const CPwtLiveUIThread &ui)
    {
        // The two addresses serve for comparison and are not dereferenced, so the observer does
        // not keep the sessions alive.
        const void *first = ui.FirstStream().get();
        const void *second = ui.SecondStream().get();
        CPwtConnection::SetSendObserver([this, first, second](const CPwtConnection *s, const uint8_t *r, size_t) {
            // A sender that is neither of the two live sessions counts as 3. That means the event
            // session as long as one DVR is the sole user of connections in the process.
            const int which = s == first ? 1 : s == second ? 2 : 3;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sent.push_back({which, pwt::U32(r, 12), pwt::U32(r, 16)});
        });
    }
    // What was queued since the last call.
    std::vector<Sent> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Sent> out;
        // Swapping under the lock empties the log and hands it over in one step, so a request
        // queued at the same moment lands either in this result or in the next one.
        out.swap(m_sent);
        return out;
    }
    // Only the requests with this command.
    std::vector<Sent> Take(uint32_t command)
    {
        std::vector<Sent> out;
        // The whole log is drained first and then filtered, so requests with other commands are
        // dropped and a later Take does not see them.
        for (const Sent &s : Take())
            if (s.command == command)
                out.push_back(s);
        return out;
    }

private:
    std::mutex m_mutex;
    std::vector<Sent> m_sent;
};

class PwtLiveUI : public ::testing::Test {
protected:
    void SetUp() override
    {
        pwttest::InstallTestMask();
        // The scale is the number of milliseconds that one second of a session's wait really
        // takes. With 20, a wait of five seconds is over after about 100 ms.
        CPwtConnection::SetWaitScale(20);
        StartIoServicePool();
    }
    // The order counts. The observer goes first because it points into sent, then the DVR while
    // the pool its sessions run on is still there, then the pool. The wait scale is process-wide,
    // so it returns to 1000 for the tests that follow.
    void TearDown() override
    {
        CPwtConnection::SetSendObserver(nullptr);
        dvr.reset();
        StopIoServicePool();
        CPwtConnection::SetWaitScale(1000);
    }
    // One DVR connected to a simulator, its requests watched.
    void Connected(const QStringList &args = {})
    {
        ASSERT_TRUE(sim.start(args));
        dvr = std::make_unique<Dvr>();
        ASSERT_TRUE(dvr->Connect(QStringLiteral("127.0.0.1"), sim.port()));
        ASSERT_TRUE(dvr->WaitConnected());
        // the device-information replies are in: nothing else is pending
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ kind=5 cmd=72 "), 2));
        // Watching starts only after the connection has settled, so logins and device-information
        // requests do not show up in the lists the tests compare.
        sent.Watch(dvr->ui);
    }

    pwttest::PwtSim sim;
    std::unique_ptr<Dvr> dvr;
    SendLog sent;
};

// The command number of a stream request. Its value is the mask of the channels wanted, bit 0 for
// channel 0, and a mask of 0 stops the stream.
constexpr uint32_t kStreams = 0;

} // namespace

// The stream type decides who asks for what. With type 2 each live session asks for its own mask,
// with type 0 the first asks for the union of both, and with type 1 the second does. A request
// goes out only if the mask a session would ask for has changed.
TEST_F(PwtLiveUI, SetChannelMovesTheChannelAndRequestsWhatChanged)
{
    Connected();
    CPwtLiveUIThread &ui = dvr->ui;
    const struct {
        const char *name;
        uint32_t type;
        bool secondChoice;
        uint32_t m1, m2;  // the masks before
        int channel;
        bool on, second;
        std::vector<Sent> want;  // in order
        uint32_t wantM1, wantM2;
    } rows[] = {
        {"type 2, first stream", 2, false, 0, 0, 3, true, false, {{1, kStreams, 0x8}}, 0x8, 0},
        {"type 2, to the second stream", 2, false, 0x8, 0, 3, true, true, {{1, kStreams, 0}, {2, kStreams, 0x8}}, 0, 0x8},
        {"type 2, second choice on", 2, true, 0x1, 0, 2, true, true, {{2, kStreams, 0x4}}, 0x1, 0x4},
        {"type 2, off leaves both", 2, false, 0x1, 0x4, 2, false, false, {{2, kStreams, 0}}, 0x1, 0},
        {"type 0, new channel", 0, false, 0x1, 0x2, 3, true, false, {{1, kStreams, 0xB}}, 0x9, 0x2},
        {"type 0, union unchanged", 0, false, 0x1, 0x2, 1, true, false, {}, 0x3, 0},
        {"type 0, second choice on", 0, true, 0x1, 0, 4, true, true, {{1, kStreams, 0x11}}, 0x1, 0x10},
        {"type 1, new channel", 1, false, 0x1, 0, 2, true, true, {{2, kStreams, 0x5}}, 0x1, 0x4},
        {"type 1, union unchanged", 1, true, 0x1, 0, 0, true, true, {}, 0, 0x1},
        {"type 1, off", 1, false, 0x3, 0, 1, false, false, {{2, kStreams, 0x1}}, 0x1, 0},
    };
    // In the row "type 0, new channel" the masks start as 0x1 and 0x2. Channel 3 goes to the first
    // stream, which makes 0x9 and 0x2, so the first session asks for the union 0xB. In the next
    // row channel 1 merely changes sides, the union stays 0x3 and nothing is sent.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ui.SetStreamType(row.type);
        ui.SetSecondStream(row.secondChoice);
        // The rows share one UI thread, so the masks left by the row before must go before the new
        // ones are built.
        ui.ClearChannels();
        // The starting masks are built with SetChannel itself. Setting a channel on one stream
        // takes it off the other, so m1 and m2 of a row must not share a bit.
        for (int c = 0; c < 32; ++c) {
            if (row.m1 & (1u << c))
                ui.SetChannel(c, true, false, false);
            if (row.m2 & (1u << c))
                ui.SetChannel(c, true, true, false);
        }
        EXPECT_TRUE(sent.Take().empty());  // send false sends nothing
        ui.SetChannel(row.channel, row.on, row.second, true);
        EXPECT_EQ(sent.Take(), row.want);
        EXPECT_EQ(ui.FirstStreamMask(), row.wantM1);
        EXPECT_EQ(ui.SecondStreamMask(), row.wantM2);
    }
    // without send: the new mask of the stream the channel went to
    ui.SetStreamType(2);
    ui.ClearChannels();
    // The return value is the whole mask of the stream and not the channel number: channel 1 gives
    // 1 << 1 = 0x2, channel 5 gives 1 << 5 = 0x20.
    EXPECT_EQ(ui.SetChannel(1, true, false, false), 0x2);
    EXPECT_EQ(ui.SetChannel(5, true, true, false), 0x20);
    // outside 0 to 31: no mask changes, nothing is sent
    for (int channel : {32, -1, 40}) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(ui.SetChannel(channel, true, false, true), 0);
        EXPECT_EQ(ui.SetChannel(channel, false, true, true), 0);
        EXPECT_EQ(ui.SetVcaChannel(channel, true), 0);
        ui.RemoveChannel(channel);
        EXPECT_EQ(ui.FirstStreamMask(), 0x2u);
        EXPECT_EQ(ui.SecondStreamMask(), 0x20u);
    }
    EXPECT_TRUE(sent.Take().empty());
}

TEST_F(PwtLiveUI, StreamRequestsOfBothSessionsAndTheActiveOnesControls)
{
    Connected();
    CPwtLiveUIThread &ui = dvr->ui;
    // The masks are prepared without sending, so the first requests in the log come from
    // RequestChannels.
    ui.SetStreamType(2);
    ui.SetChannel(0, true, false, false);
    ui.SetChannel(2, true, false, false);
    ui.SetChannel(1, true, true, false);
    ui.SetChannel(3, true, true, false);  // M1 = 0x5, M2 = 0xA
    // RequestChannels narrows what is asked for without touching the stored masks. With type 2 the
    // mask 0x7 becomes 0x7 & 0x5 = 0x5 for the first session and 0x7 & 0xA = 0x2 for the second.
    // With types 0 and 1 the session that is not used gets its 0 before the other one gets 0x7.
    const struct {
        uint32_t type;
        std::vector<Sent> want;
    } rows[] = {
        {0, {{2, kStreams, 0}, {1, kStreams, 0x7}}},
        {1, {{1, kStreams, 0}, {2, kStreams, 0x7}}},
        {2, {{1, kStreams, 0x5}, {2, kStreams, 0x2}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.type);
        ui.SetStreamType(row.type);
        EXPECT_EQ(ui.RequestChannels(0x7), 1);
        EXPECT_EQ(sent.Take(), row.want);
    }
    // The type is still 2 from the last row, so both sessions are stopped. Resume then asks for
    // the full masks 0x5 and 0xA, which shows that neither Pause nor the narrowing by
    // RequestChannels changed them.
    EXPECT_EQ(ui.Pause(), 1);
    EXPECT_EQ(sent.Take(), (std::vector<Sent>{{1, kStreams, 0}, {2, kStreams, 0}}));
    EXPECT_EQ(ui.Resume(), 1);
    EXPECT_EQ(sent.Take(), (std::vector<Sent>{{1, kStreams, 0x5}, {2, kStreams, 0xA}}));
    // RemoveChannel and ClearChannels change the masks and send nothing
    ui.RemoveChannel(2);
    EXPECT_EQ(ui.FirstStreamMask(), 0x1u);
    ui.ClearChannels();
    EXPECT_TRUE(sent.Take().empty());

    // the active session: the second with type 1, or type 2 with the choice
    const struct {
        uint32_t type;
        bool choice;
        int session;
    } active[] = {{0, true, 1}, {1, false, 2}, {2, false, 1}, {2, true, 2}};
    for (const auto &a : active) {
        SCOPED_TRACE(QStringLiteral("type %1 choice %2").arg(a.type).arg(a.choice).toStdString());
        ui.SetStreamType(a.type);
        ui.SetSecondStream(a.choice);
        EXPECT_EQ(ui.GetActiveCmdManager(), a.session == 1 ? ui.FirstStream() : ui.SecondStream());
        // The braces zero the fields that are not set below, so the request does not depend on
        // leftover stack bytes.
        _PDIPTZPANTILT pan{};
        pan.channel = 1;
        pan.direction = 1;
        EXPECT_EQ(ui.DoPanTilt(pan), 1);
        EXPECT_EQ(ui.SetVcaChannel(4, true), 1);
        const std::vector<Sent> got = sent.Take();
        // This has to be an ASSERT, because the two lines below index into the vector.
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].session, a.session);
        // Command 81 carries the mask of VCA channels, so channel 4 gives 1 << 4 = 0x10. For the
        // pan request above it is enough that it went to the active session.
        EXPECT_EQ(got[1], (Sent{a.session, 81, 0x10}));
        // unchanged: nothing
        EXPECT_EQ(ui.SetVcaChannel(4, true), 1);
        EXPECT_TRUE(sent.Take().empty());
        // Switching the channel off again also prepares the next round: the mask is back at 0, so
        // setting channel 4 there counts as a change and is sent.
        EXPECT_EQ(ui.SetVcaChannel(4, false), 1);
        EXPECT_EQ(sent.Take(), (std::vector<Sent>{{a.session, 81, 0}}));
    }
}

TEST_F(PwtLiveUI, LogCallsAndTheCameraConfigurationWaitBoundedly)
{
    // The simulator reports 25 log entries and leaves command 76, the camera configuration,
    // unanswered, so that call has to run into its time limit.
    Connected({"--log-total", "25", "--ignore", "76"});
    CPwtLiveUIThread &ui = dvr->ui;
    const QDateTime start(QDate(2026, 3, 1), QTime(0, 0, 0));
    const QDateTime end(QDate(2026, 3, 2), QTime(23, 59, 59));
    const struct {
        int count;
        int requests;  // system-log requests for the count and the list
    } rows[] = {{20, 1}, {-1, 2}};
    // With a count of 20 the total and the list share one request: the count call has sent it, and
    // the list call uses what came back. With -1 the list call sends a second one.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.count);
        uint32_t total = 0;
        ASSERT_TRUE(ui.GetSystemLogCount(1, start, end, row.count, total));
        EXPECT_EQ(total, 25u);
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(ui.GetSystemLog(1, 0, start, end, row.count));
        // The log is read after both calls, so this is their joint number of system-log requests.
        EXPECT_EQ(int(sent.Take(74).size()), row.requests);
        EXPECT_GT(ui.GetActiveCmdManager()->GetSystemLog().received, 0u);
    }
    uint32_t total = 0;
    ASSERT_TRUE(ui.GetEventLogCount(3, 1, start, end, 20, total));
    EXPECT_EQ(total, 25u);
    EXPECT_TRUE(ui.GetEventLog(3, 1, 0, start, end, 20));
    // The event log behaves like the system log with a count of 20: the list call adds no request
    // of its own.
    EXPECT_EQ(sent.Take(75).size(), 1u);

    // unanswered: 0 after the wait, the outputs as they were
    for (int msPerSecond : {20, 1000}) {
        SCOPED_TRACE(msPerSecond);
        CPwtConnection::SetWaitScale(msPerSecond);
        // Both outputs start with values that a failed call would hardly write itself, so a stray
        // assignment would show.
        bool fisheye = true;
        QString lens = QStringLiteral("untouched");
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(ui.GetCameraConfig(2, fisheye, lens), 0);
        EXPECT_GE(t.elapsed(), 5 * msPerSecond - 10);
        EXPECT_LT(t.elapsed(), 5 * msPerSecond + 2000);
        EXPECT_TRUE(fisheye);
        EXPECT_EQ(lens, QStringLiteral("untouched"));
        // The request does go out, on the first session and with channel 2 as its value. The 0
        // above therefore comes from the missing reply and not from a call that was skipped.
        EXPECT_EQ(sent.Take(76), (std::vector<Sent>{{1, 76, 2}}));
    }
}

TEST_F(PwtLiveUI, LookupSettingsDisconnectOnlyWhenTheyChange)
{
    pwttest::DvrnsFake fake;
    ASSERT_TRUE(fake.start(CPwtDdvrlsCmdManager::kPort));
    const QString address = fake.address;
    Connected();
    CPwtLiveUIThread &ui = dvr->ui;
    // Counts the lookups that reached the service, which the number of addresses handed to the
    // owner alone would not prove.
    auto lookups = [&] {
        return int(fake.lines(QStringLiteral("LOOKUP ")).size());
    };

    ui.SetDdvrlsInfo(true, address, QStringLiteral("ok"), QStringLiteral("pw"));
    EXPECT_FALSE(ui.IsConnected());  // a change closes every session
    QString found;
    // The address is expected right after the settings changed, so this call has to wait for the
    // running lookup before it returns.
    ui.GetDdvrlsAddress(found);
    EXPECT_EQ(found, QStringLiteral("10.0.0.25"));
    EXPECT_EQ(lookups(), 1);

    ASSERT_TRUE(dvr->Connect(QStringLiteral("127.0.0.1"), sim.port()));
    ASSERT_TRUE(dvr->WaitConnected());
    // Taken before the same settings are given again. An unchanged count, together with the
    // unchanged number of lookups, shows that the second call did nothing at all.
    const int addresses = dvr->owner.addresses.load();
    ui.SetDdvrlsInfo(true, address, QStringLiteral("ok"), QStringLiteral("pw"));
    EXPECT_TRUE(ui.IsConnected());
    EXPECT_TRUE(ui.IsEventConnected());
    EXPECT_EQ(dvr->owner.addresses.load(), addresses);
    EXPECT_EQ(lookups(), 1);

    // switched off: disconnected, no lookup, the address kept
    ui.SetDdvrlsInfo(false, address, QStringLiteral("ok"), QStringLiteral("pw"));
    EXPECT_FALSE(ui.IsConnected());
    EXPECT_EQ(lookups(), 1);
    ui.GetDdvrlsAddress(found);
    EXPECT_EQ(found, QStringLiteral("10.0.0.25"));
    fake.stop();
}

TEST_F(PwtLiveUI, TheHostDrivesTheFacadeWhileWorkersDeliver)
{
    const QString video = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
    pwttest::DvrnsFake fake;
    ASSERT_TRUE(fake.start(CPwtDdvrlsCmdManager::kPort));
    const QString address = fake.address;
    Connected({"--video", video, "--fps", "200", "--loops", "0", "--events", "s:1,0,0,0;s:4,0,0,0;t:200",
               "--event-loops", "0"});
    CPwtLiveUIThread &ui = dvr->ui;
    // The requests are not compared in this test, so the observer is taken out before the threads
    // start.
    CPwtConnection::SetSendObserver(nullptr);
    ui.EventSession()->SetEventChannel(1);
    std::shared_ptr<CPwtDdvrlsCmdManager> client = ui.DdvrlsClient();
    // The client is set up directly, because a change through SetDdvrlsInfo would close the
    // sessions that are to deliver during the test.
    client->SetEnabled(1);
    client->SetServerName(address);
    client->SetId(QStringLiteral("ok"));
    ASSERT_TRUE(dvr->owner.events.WaitEvents(3, 10000));

    ui.SetStreamType(2);
    ui.SetChannel(0, true, false, true);
    ui.SetChannel(1, true, true, true);
    ASSERT_TRUE(dvr->owner.frames.WaitFrames(10, 10000));

    // the host thread drives the facade between frames; the pool delivers
    // frames, events and looked-up addresses meanwhile
    const size_t eventsBefore = dvr->owner.events.Events().size();
    std::thread host([&] {
        for (int i = 0; i < 120; ++i) {
            // Waiting for one more frame paces the loop by the delivery, so the calls below fall
            // between frames. The result is not checked: if no frame comes within the limit, the
            // loop simply goes on.
            dvr->owner.frames.WaitFrames(dvr->owner.frames.FrameCount() + 1, 2000);
            ui.SetSecondStream(i % 2 == 0);
            // Every tenth round changes the requested channels. Channel 2 goes on at 0, 20, 40 and
            // so on and off at 10, 30, 50 and so on, and at 0 and 60 it goes on with the second
            // stream.
            if (i % 10 == 0) {
                ui.SetChannel(2 + i % 2, i % 20 == 0, i % 3 == 0, true);
                ui.RequestChannels(0xF);
            }
            QString found;
            ui.GetDdvrlsAddress(found);
            ui.GetEventLastActivity();
            ui.GetLastActivity();
            ui.GetStreamState();
            // The lookup is restarted six times, the last time at round 100, so GetDdvrlsAddress
            // also meets lookups that are still running.
            if (i % 20 == 0) {
                client->Disconnect();
                client->Connect();
            }
        }
    });
    host.join();
    EXPECT_GT(dvr->owner.events.Events().size(), eventsBefore);
    EXPECT_TRUE(client->WaitForResult(5000));
    ASSERT_TRUE(orvtest::waitUntil([&] { return dvr->owner.addresses.load() > 0; }, 5000));
    QString found;
    ui.GetDdvrlsAddress(found);
    EXPECT_EQ(found, QStringLiteral("10.0.0.25"));

    // the owner withdrawn while events arrive: nothing reaches it afterwards
    ui.EventSession()->SetOwner(nullptr, nullptr);
    // The count is read after SetOwner has returned, since an event may still have come in just
    // before.
    const size_t kept = dvr->owner.events.Events().size();
    const int sentBefore = sim.count(QStringLiteral("^EVSENT "));
    // That nothing arrives can only be shown if something was sent meanwhile, so the test waits
    // for five more events to leave the simulator before it compares.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^EVSENT "), sentBefore + 5));
    EXPECT_EQ(dvr->owner.events.Events().size(), kept);
    fake.stop();
}

TEST_F(PwtLiveUI, OneDvrEndToEnd)
{
    const QString h264 = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
    const QString h265 = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h265_1920x1080.h265");
    pwttest::DvrnsFake fake;
    ASSERT_TRUE(fake.start(CPwtDdvrlsCmdManager::kPort));
    const QString address = fake.address;
    // the DVR listens where the location service says it is
    ASSERT_TRUE(sim.start({"--host", address, "--video", h264, "--video2", h265, "--events", "s:4,0,0,0;s:4,0,0,0"}));
    dvr = std::make_unique<Dvr>();
    CPwtLiveUIThread &ui = dvr->ui;
    // With this id the service answers with its own address, where the simulator listens too, so
    // the looked-up address can be used for the connection as it is.
    ui.SetDdvrlsInfo(true, address, QStringLiteral("self"), QStringLiteral("pw"));
    QString found;
    ui.GetDdvrlsAddress(found);
    ASSERT_EQ(found, address);

    ui.EventSession()->SetEventChannel(1);
    ASSERT_TRUE(dvr->Connect(found, sim.port()));
    ASSERT_TRUE(dvr->WaitConnected());
    // Three sessions log in, and the next three lines tell them apart by session code and field
    // 44, so each combination must occur exactly once.
    EXPECT_EQ(sim.count(QStringLiteral("^LOGIN .* ok$")), 3);
    EXPECT_EQ(sim.count(QStringLiteral("^LOGIN .* session=100 field44=1 ")), 1);
    EXPECT_EQ(sim.count(QStringLiteral("^LOGIN .* session=127 field44=1 ")), 1);
    EXPECT_EQ(sim.count(QStringLiteral("^LOGIN .* session=127 field44=0 ")), 1);
    EXPECT_EQ(dvr->notes.Count(1), 2);  // the two live sessions

    // the motion status of channel 2 after the one that restates the past
    ASSERT_TRUE(dvr->owner.events.WaitEvents(1, 10000));
    // The simulator sends the same status twice. The first one sets the starting point, the second
    // becomes the event, and its mask 0x4 is 1 << 2 for channel 2.
    const RecordedEvent motion = dvr->owner.events.Events().front();
    EXPECT_EQ(motion.command, CPwtEventCmdManager::kEventStatus);
    EXPECT_EQ(motion.masks[0], 0x4u);

    // channels 0 and 1 on the first stream, 2 and 3 on the second, asked for at once
    ui.SetStreamType(2);
    ui.SetChannel(0, true, false, false);
    ui.SetChannel(1, true, false, false);
    ui.SetChannel(2, true, true, false);
    ui.SetChannel(3, true, true, false);
    // The channels were set without sending, so this one call asks for 0x3 on the first session
    // and 0xC on the second.
    EXPECT_EQ(ui.Resume(), 1);
    // 45 frames of each first-stream channel, 20 of each second-stream one
    ASSERT_TRUE(dvr->owner.frames.WaitFrames(45 * 2 + 20 * 2, 30000));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^STREAMED conn=\\d+ channel=\\d frames=\\d+$"), 4));
    QTemporaryDir dir;
    // Lets ffmpeg decode the file and print one checksum per frame, so equal output means equal
    // pictures in equal order. Lines starting with # are header lines and are left out.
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
    std::map<uint32_t, std::string> video;
    std::map<uint32_t, uint8_t> codec;
    for (const RecordedFrame &f : dvr->owner.frames.Frames()) {
        if (f.kind != pwt::kKindVideo)
            continue;
        codec[f.channel] = f.codec;
        // The payloads are joined in the order of arrival, so a frame that is lost, doubled or
        // swapped within a channel changes the checksums.
        video[f.channel] += f.payload;
    }
    const QByteArray want264 = framemd5(h264, "h264");
    const QByteArray want265 = framemd5(h265, "hevc");
    // An empty ffmpeg output still leaves one line break behind, because split returns one empty
    // piece. Hence the trim: without it a missing ffmpeg would give two equal results and the
    // comparison would pass.
    ASSERT_FALSE(want264.trimmed().isEmpty());
    ASSERT_FALSE(want265.trimmed().isEmpty());
    // Checked before the loop, because the index operator below would quietly add an empty entry
    // for a channel that never delivered.
    ASSERT_EQ(video.size(), 4u);
    for (uint32_t channel = 0; channel < 4; ++channel) {
        SCOPED_TRACE(channel);
        const bool first = channel < 2;
        EXPECT_EQ(codec[channel], first ? 0x40 : 0x41);
        const QString file = dir.filePath(QStringLiteral("ch%1").arg(channel));
        ASSERT_TRUE(orvtest::writeFile(file, QByteArray::fromStdString(video[channel])));
        EXPECT_EQ(framemd5(file, first ? "h264" : "hevc"), first ? want264 : want265);
    }
    fake.stop();
}

namespace {
// Qt takes a plain function as its message handler, so the captured lines need globals. Messages
// may come from several threads, hence the mutex.
std::mutex g_logMutex;
QStringList g_log;
void CaptureLog(QtMsgType, const QMessageLogContext &, const QString &text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log << text;
}
} // namespace

TEST(PwtLiveUIThread, OnlyAChangedSecondStreamChoiceIsLogged)
{
    const QtMessageHandler previous = qInstallMessageHandler(CaptureLog);
    {
        // The inner block destroys the UI thread while the handler is still installed, so messages
        // from its destructor are captured too.
        CPwtLiveUIThread ui;
        ui.SetSecondStream(false);  // as it was
        ui.SetSecondStream(true);
        ui.SetSecondStream(true);
        ui.SetSecondStream(false);
        // No DVR and no pool are needed here. The call gives the UI thread an address, which
        // Disconnect then puts in its message.
        ui.Connect(QStringLiteral("127.0.0.1"), 0, 80, "admin", "secret", 0);
        ui.Disconnect();
    }
    // The former handler comes back before the checks, so it is in place again whatever they find.
    qInstallMessageHandler(previous);
    std::lock_guard<std::mutex> lock(g_logMutex);
    EXPECT_EQ(g_log.filter(QStringLiteral("Second Stream")),
              (QStringList{QStringLiteral("Second Stream : 1"), QStringLiteral("Second Stream : 0")}));
    EXPECT_TRUE(g_log.contains(QStringLiteral("Disconnect : 127.0.0.1"))) << g_log.join('|').toStdString();
}
