// The requests of Devport6's device sessions: every block byte for byte
// against golden fixtures, as handed to the SDK and as the device
// simulator received it over loopback; the live stream change and playback
// bookkeeping; the PTZ table.
#include "devport6_testkit.h"
#include "zksdk_peer.h"

#include <devport6/sdk/sdkbinding.h>
#include <devport6/sdk/sdkdeviceregistry.h>

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

using namespace devport6;

using namespace d6test;

namespace {

// One expected request: its command number, the sub text the simulator reports with it, and the
// block as hex text with two characters per byte.
struct Golden {
    std::uint32_t command;
    QString sub;
    QByteArray hex;  // "??" for a sequence number
};

// Reads lines of four fields split by single spaces: row name, command, sub and hex. A line with
// another number of fields is skipped, and a file that cannot be opened gives an empty map, which
// the calling test turns into a failure.
std::map<std::string, Golden> LoadGolden()
{
    std::map<std::string, Golden> out;
    QFile file(orvtest::fixturesDir() + QStringLiteral("/devport6/requests.hex"));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 4)
            out[parts[0].toStdString()] = {parts[1].toUInt(), QString::fromLatin1(parts[2]), parts[3]};
    }
    return out;
}

// The bytes match the golden hex, wildcards aside; and the wildcard bytes,
// when there are some, hold a sequence number other requests did not use.
::testing::AssertionResult Matches(const QByteArray &hex, const QByteArray &bytes, std::size_t length)
{
    // Comparing the sizes first keeps the indexing below inside the bytes.
    if (std::size_t(bytes.size()) != length)
        return ::testing::AssertionFailure() << "size " << bytes.size() << ", expected " << length;
    for (std::size_t i = 0; i < length; ++i) {
        // Byte i sits at characters 2i and 2i + 1 of the hex text, so byte 3 is read from
        // characters 6 and 7.
        const QByteArray want = hex.mid(int(2 * i), 2);
        // The wildcard is merely skipped here. That the number in its place is a new one is
        // checked by the caller, which collects the numbers in a set.
        if (want == "??")
            continue;
        // Where char is signed, a byte of 0x80 or more would be negative without the cast and
        // could not equal the parsed value.
        if (want.toUInt(nullptr, 16) != static_cast<unsigned char>(bytes[int(i)]))
            return ::testing::AssertionFailure() << "byte " << i << " is " << std::hex
                                                 << unsigned(static_cast<unsigned char>(bytes[int(i)])) << ", expected "
                                                 << want.constData();
    }
    return ::testing::AssertionSuccess();
}

QByteArray Bytes(const std::vector<unsigned char> &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), int(b.size()));
}

std::unique_ptr<_KeyToValues> Direct(quint16 port)
{
    return Record({{"ADDRESS", "127.0.0.1"}, {"PORT", std::to_string(port)}, {"LOGIN_ID", "admin"}, {"LOGIN_PW", "x"}});
}

// Runs a search session against the device simulator on loopback. A test starts the simulator
// first, because Connect() reads its port, and then reads what was handed over from sent and what
// arrived from sim.
class SdkRequestsOverLoopback : public ::testing::Test {
public:
    void SetUp() override
    {
        registry = SdkDeviceRegistry::Instance();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with an
        // SDK handle of 0.
        ASSERT_NE(sdkbinding::SdkHandle(), 0);
    }
    void TearDown() override
    {
        // The session is null when a test stopped before Connect().
        if (session)
            registry->RemoveSession(session->GetDeviceHandle());
    }
    // CreateSession returns a session object even when no device could be created, so the sign of
    // the handle tells success. The sockets come up later, on their own, hence the wait for both
    // before a test sends something.
    bool Connect()
    {
        session = registry->CreateSession(SdkDevice::OwnerSearch, *Direct(sim.port()), SdkDeviceRegistry::Direct);
        return session->GetDeviceHandle() >= 0
               && orvtest::waitUntil([&] { return session->IsLiveSocketUp() && session->IsSearchSocketUp(); });
    }

    Requests sent;
    zksdktest::DeviceSim sim;
    SdkDeviceRegistry *registry = nullptr;
    // Declared last and so destroyed first: this reference is gone before the simulator and the
    // list of sent requests are.
    std::shared_ptr<SdkDevice> session;
};

// One row per request: the golden block as handed over (its allocated
// size) and as the device received it (the length the SDK sends, which for
// a playback control without channel entries stops before them).
TEST_F(SdkRequestsOverLoopback, EveryRequestGoesOutByteForByte)
{
    const std::map<std::string, Golden> golden = LoadGolden();
    ASSERT_FALSE(golden.empty());
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(Connect());
    // The rows need this information in place: the four cameras limit which live channels go out,
    // and without the overlap flag RequestOverlapInfo refuses to send.
    std::vector<unsigned char> info = DeviceInfo(4);
    info[802] = 1;  // overlap support
    session->StoreDeviceInformation(info.data());

    const std::string longText(1100, 'x');
    const unsigned char mic[] = {1, 2, 3, 4};
    const std::vector<unsigned char> config(368, 0xAB);
    int key = 0;
    // The rows share one session and run from top to bottom, so the channels and the device
    // information that one row sets can reach the rows after it. Inserting or moving a row can
    // therefore change the bytes of a later one.
    const struct {
        const char *name;
        std::function<bool(SdkDevice &)> send;
    } rows[] = {
        {"login", [](SdkDevice &s) { return s.Login("abcdefghijklmnopqrstuvwxyzABCDEF", "0123456789012345678901234567890123456789", 2); }},
        {"device_info", [](SdkDevice &s) { return s.RequestDeviceInfo(); }},
        {"media_info", [](SdkDevice &s) { return s.RequestMediaInfo(); }},
        {"setup_block", [](SdkDevice &s) { return s.RequestSetupBlock(); }},
        {"channel_config", [&](SdkDevice &s) { return s.SetChannelConfig(1, config.data(), 1, 3, 4, 5, 6); }},
        {"division_control", [](SdkDevice &s) { return s.SetDivisionControl(4, 1, 2, 3, 4, 5, {7, 8}); }},
        {"live_change",
         [](SdkDevice &s) {
             // Marking a channel as wanted does not send anything. ChangeLiveStream picks out the
             // wanted channels below the camera count, here 1 and 2.
             s.SetLiveChannel(1);
             s.SetLiveChannel(2);
             s.SetLiveChannel(9);  // beyond the four cameras
             return s.ChangeLiveStream(3);
         }},
        {"stop_live", [](SdkDevice &s) { return s.StopLiveStream(); }},
        {"two_way_audio", [](SdkDevice &s) { return s.SetTwoWayAudio(true); }},
        {"mic_audio", [&](SdkDevice &s) { return s.SendMicAudio(mic, sizeof mic); }},
        {"timeline", [](SdkDevice &s) { return s.RequestTimeline(60, 1000, 2000, 3, -1); }},
        {"event_list", [&](SdkDevice &s) { return s.RequestEventList(1000, 2000, -1, -1, {4, 6}, 2, 100, &key, false); }},
        {"event_count", [&](SdkDevice &s) { return s.RequestEventCount(1000, 2000, -1, -1, {0, 1, 2, 3}, 7, &key, false); }},
        {"va_count", [&](SdkDevice &s) { return s.RequestVaEventCount(1000, 2000, -1, -1, {0, 1}, 15, &key, false); }},
        {"thumbnails", [](SdkDevice &s) { return s.RequestThumbnails(2, 1000, -1, 10, 40); }},
        {"text_list", [&](SdkDevice &s) { return s.RequestTextEventList(1000, 2000, -1, -1, {0}, longText, &key, false); }},
        {"play_start",
         [](SdkDevice &s) {
             s.SetPlaybackChannel(5, 1);
             return s.PlayStart(1000, 2000, -1, -1, 0, false, 1, 2, true);
         }},
        {"play_seek",
         [](SdkDevice &s) {
             s.SetPlaybackChannel(1, 0);
             s.SetPlaybackChannel(2, 1);
             return s.PlaySeek(1500, 2000, 2, -1);
         }},
        {"play_step", [](SdkDevice &s) { return s.PlayStep(true); }},
        {"play_stop", [](SdkDevice &s) { return s.PlayStop(); }},
        {"backup_size", [&](SdkDevice &s) { return s.RequestBackupSize(true, 1000, 2000, -1, -1, {3, 5}, &key, false); }},
        {"start_backup", [](SdkDevice &s) { return s.StartBackup(true, 1000, 2000, -1, -1, {3, 5}); }},
        {"stop_backup", [](SdkDevice &s) { return s.StopBackup(); }},
        {"subscribe_events", [](SdkDevice &s) { return s.SubscribeLiveEvents(0xFFFF, 0xFFFF); }},
        {"status_list", [](SdkDevice &s) { return s.RequestStatusList(); }},
        {"ptz_move",
         [](SdkDevice &s) {
             _PDIPTZPANTILT r;
             r.channel = 1;
             r.direction = 5;
             r.panSpeed = 3;
             r.tiltSpeed = 7;
             return s.PtzPanTilt(r);
         }},
        {"overlap_info", [&](SdkDevice &s) { return s.RequestOverlapInfo(1700000000, &key, false); }},
        {"channel_status", [&](SdkDevice &s) { return s.RequestChannelStatus(0, &key, false); }},
        {"shell", [&](SdkDevice &s) { return s.SendShellCommand("ls /tmp", &key, false); }},
        {"start_live_kind4",
         [](SdkDevice &s) {
             std::vector<unsigned char> kind4 = DeviceInfo(4);
             kind4[236] = 1;
             s.StoreDeviceInformation(kind4.data());
             // An accepted live start sends the wanted channels in a second request. Channels left
             // over from an earlier row would break the check below that a row hands over exactly
             // one request.
             s.ClearLiveChannels();
             return s.StartLiveStream();
         }},
    };

    std::map<std::uint32_t, int> perCommand;  // how many of each the device got so far
    std::set<std::uint32_t> seqs;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const auto g = golden.find(row.name);
        ASSERT_NE(g, golden.end());
        // The hex text has two characters per byte, wildcards included, so half its length is the
        // block size.
        const std::size_t length = std::size_t(g->second.hex.size() / 2);
        sent.Clear();
        ASSERT_TRUE(row.send(*session));
        const auto handed = sent.All();
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(handed[0].command, g->second.command);
        EXPECT_TRUE(Matches(g->second.hex, Bytes(handed[0].block), length));
        // A golden block that opens with a wildcard carries its sequence number in the first four
        // bytes. insert().second is false when an earlier row already used that number.
        if (g->second.hex.startsWith("??"))
            EXPECT_TRUE(seqs.insert(Get32(handed[0].block, 0)).second) << "a sequence number came twice";

        // Rows can share a command, so the row's place among them selects the right arrival. For
        // the second row of a command nth is 1: the wait is for two RX lines, and the entry at
        // index 1 is compared.
        const int nth = perCommand[g->second.command]++;
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX .* cmd=%1 ").arg(g->second.command), nth + 1));
        const auto rx = sim.received(int(g->second.command)).value(nth);
        EXPECT_EQ(rx.sub, g->second.sub);
        EXPECT_EQ(rx.ssl, g->second.command == 1 ? QStringLiteral("FALSE") : QStringLiteral("-"));
        // With 0 at offset 32 a block of command 12288 has no channel entries and travels as its
        // first 36 bytes, so the golden hex is cut to 72 characters. In the other cases the whole
        // block arrives.
        const std::size_t wire = g->second.command == 12288 && Get32(handed[0].block, 32) == 0 ? 36 : length;
        EXPECT_TRUE(Matches(g->second.hex.left(int(2 * wire)), rx.block, wire));
    }
}

TEST_F(SdkRequestsOverLoopback, RefusedRequestsSendNothingAndLeaveNoEntry)
{
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(Connect());
    // A value no sequence number check expects: a refused request must leave the caller's key as
    // it was.
    int key = -7;
    // One byte more than the 1024 that a shell request takes.
    EXPECT_FALSE(session->SendShellCommand(std::string(1025, 'a'), &key, true));
    EXPECT_FALSE(session->RequestOverlapInfo(1700000000, &key, true));  // no overlap support
    EXPECT_TRUE(sent.All().empty());
    EXPECT_EQ(key, -7);

    // 1024 bytes go, without a NUL; awaited, the entry is keyed by the sequence number.
    EXPECT_TRUE(session->SendShellCommand(std::string(1024, 'a'), &key, true));
    ASSERT_EQ(sent.All().size(), 1u);
    // The key handed back is the number in the block's first four bytes. The command text follows
    // at offset 4, so its 1024th byte is at 4 + 1023.
    EXPECT_EQ(int(Get32(sent.All()[0].block, 0)), key);
    EXPECT_EQ(sent.All()[0].block[4 + 1023], 'a');
    // The device echoes it: the reply completes the entry.
    EXPECT_TRUE(session->WaitReply(key, 3000));
    const auto replies = session->TakeReply(key);
    ASSERT_EQ(replies.size(), 1u);
    // A reply carries its request's command with the top bit set: 196608 is 0x30000, and its reply
    // comes as 0x80030000.
    EXPECT_EQ(Get32(*replies[0], 0), 0x80030000u);
    // The echoed text starts at offset 40, after the 36 bytes of reply header and the four bytes
    // of the sequence number.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(replies[0]->data()) + 40, 3), "aaa");
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^RX .* cmd=196608 ")));
    // Exactly one arrival proves that the 1025-byte command did not reach the device either.
    EXPECT_EQ(sim.count(QStringLiteral("^RX .* cmd=196608 ")), 1);

    // A closed session sends nothing and leaves no entry behind.
    session->Close();
    EXPECT_FALSE(session->RequestChannelStatus(0, &key, true));
    EXPECT_FALSE(session->HasPendingReply(int(Get32(sent.All().back().block, 0))));
}

// The session whose awaited request is being handed over, and whether its
// entry was there already (the reply may beat RequestCmd's return).
std::shared_ptr<SdkDevice> g_awaiting;
std::atomic<int> g_entryBeforeSend{0};
// The arguments carry the command, the block and its length but no session, so the session to ask
// comes from g_awaiting.
void CheckEntry(std::uint32_t, const unsigned char *block, std::size_t)
{
    std::uint32_t seq;
    // The sequence number opens the block. memcpy reads it without relying on the block's
    // alignment.
    std::memcpy(&seq, block, 4);
    if (g_awaiting && g_awaiting->HasPendingReply(int(seq)))
        ++g_entryBeforeSend;
}

TEST_F(SdkRequestsOverLoopback, AnAwaitedEntryExistsBeforeTheSdkHasTheRequest)
{
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(Connect());
    g_entryBeforeSend = 0;
    // Set before the observer goes in and reset after it is taken out, so CheckEntry does not run
    // while the pointer changes.
    g_awaiting = session;
    SdkDevice::SetRequestObserver(&CheckEntry);
    int key = -1;
    EXPECT_TRUE(session->RequestChannelStatus(0, &key, true));
    SdkDevice::SetRequestObserver(nullptr);
    g_awaiting.reset();
    // Exactly one: the request passed the observer once, and its entry was already there. Were the
    // entry added after the hand-over, a quick reply would find none and be dropped.
    EXPECT_EQ(g_entryBeforeSend.load(), 1);
    EXPECT_TRUE(session->WaitReply(key, 3000));
    EXPECT_EQ(session->TakeReply(key).size(), 1u);
}

TEST_F(SdkRequestsOverLoopback, AcceptedStartsChangeTheSessionsState)
{
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(Connect());
    session->StoreDeviceInformation(DeviceInfo(4).data());
    session->SetLiveChannel(2);
    // An accepted live start sends the wanted channels after it.
    ASSERT_TRUE(session->StartLiveStream());
    // Two requests of command 4096 are expected: the live start itself and the change that follows
    // from the channel marked above.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX .* cmd=4096 "), 2));
    const auto live = sim.received(4096);
    EXPECT_EQ(Get32(std::vector<unsigned char>(live[0].block.begin(), live[0].block.end()), 8), 0u);
    const std::vector<unsigned char> change(live[1].block.begin(), live[1].block.end());
    // In the change, offset 52 holds the number of channel entries and offset 56 the channel of
    // the first entry, here camera 2.
    EXPECT_EQ(Get32(change, 8), 8u);
    EXPECT_EQ(Get32(change, 52), 1u);
    EXPECT_EQ(Get32(change, 56), 2u);

    // An accepted playback control is the current playback from then on.
    session->SetPlaybackChannel(0, 0);
    ASSERT_TRUE(session->PlayStart(1000, 2000, -1, -1, 0, true, 1, 1, false));
    const std::uint32_t seq = Get32(sent.All().back().block, 0);
    EXPECT_EQ(session->GetLastPBSeq(), int(seq));
    EXPECT_EQ(sent.All().back().block[28], 1);  // backward
    ASSERT_TRUE(session->PlayFirst());
    // PlayFirst is a playback control of its own: it takes a new sequence number, which replaces
    // the one from PlayStart.
    EXPECT_EQ(session->GetLastPBSeq(), int(Get32(sent.All().back().block, 0)));
    EXPECT_NE(session->GetLastPBSeq(), int(seq));
}

TEST(SdkRequests, TwoThreadsNeverShareASequenceNumber)
{
    Requests sent;
    // This session has no device, yet the observer still sees the requests, so two threads of 200
    // calls must leave 400 blocks.
    auto session = std::make_shared<SdkDevice>(SdkDevice::OwnerLive);
    auto burst = [&] {
        for (int i = 0; i < 200; ++i)
            session->RequestChannelStatus(0, nullptr, false);
    };
    std::thread a(burst), b(burst);
    a.join();
    b.join();
    std::set<std::uint32_t> seqs;
    for (const auto &s : sent.All())
        seqs.insert(Get32(s.block, 0));
    // A number used twice would make the set smaller than the list of requests.
    EXPECT_EQ(seqs.size(), sent.All().size());
    EXPECT_EQ(sent.All().size(), 400u);
}

// A session whose LIVE socket is up (as the SDK reports it), with cameras.
std::shared_ptr<SdkDevice> LiveSession(int cameras, int profile, int kind)
{
    // No device is involved: the camera count and the kind come from a made-up reply, and the
    // OnConnect call below plays the part of the SDK. The session thus lets requests out that it
    // would refuse with its LIVE socket down.
    auto session = std::make_shared<SdkDevice>(SdkDevice::OwnerLive);
    std::vector<unsigned char> info = DeviceInfo(cameras);
    info[236] = std::uint8_t(kind);
    session->StoreDeviceInformation(info.data());
    session->SetStreamProfile(profile);
    // SOCKET_TYPE 1 is the LIVE socket. Without this report ChangeLiveStream returns false and
    // sends nothing.
    session->OnConnect(Record({{"SOCKET_TYPE", "1"}}).get());
    return session;
}

TEST(SdkRequests, LiveStreamChangeFollowsTheWantedChannels)
{
    Requests sent;
    {
        auto session = std::make_shared<SdkDevice>(SdkDevice::OwnerLive);
        session->StoreDeviceInformation(DeviceInfo(4).data());
        session->SetLiveChannel(1);
        EXPECT_FALSE(session->ChangeLiveStream(3));  // LIVE socket down
        EXPECT_TRUE(sent.All().empty());
    }
    {
        // No wanted channel below the camera count: the stop goes out.
        auto session = LiveSession(2, 0, 0);
        // With two cameras the valid channels are 0 and 1. Channel 5 is accepted as wanted but
        // does not count when the request is built.
        session->SetLiveChannel(5);
        EXPECT_TRUE(session->ChangeLiveStream(3));
        // The stop is the bare 56 bytes without channel entries, marked by a 1 at offset 8.
        ASSERT_EQ(sent.All().size(), 1u);
        EXPECT_EQ(sent.All()[0].block.size(), 56u);
        EXPECT_EQ(Get32(sent.All()[0].block, 8), 1u);
    }
    // The expected flag depends on all three inputs. Profile 1 sets it even for two channels,
    // profile 2 sets it for five channels but not for four, and profile 0 leaves it at 0. With
    // kind 1 it stays 0 whatever the profile asks for.
    const struct {
        int channels, profile, kind;
        unsigned flag;
    } cases[] = {
        {5, 2, 0, 1}, {4, 2, 0, 0}, {5, 0, 0, 0}, {2, 1, 0, 1}, {5, 2, 1, 0}, {2, 1, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, profile " << c.profile << ", kind " << c.kind);
        sent.Clear();
        auto session = LiveSession(8, c.profile, c.kind);
        for (int ch = 0; ch < c.channels; ++ch)
            session->SetLiveChannel(ch);
        session->ChangeLiveStream(3);
        const auto all = sent.All();
        ASSERT_EQ(all.size(), 1u);
        const auto &block = all[0].block;
        // The fixed part takes 56 bytes and a channel entry 96, so five channels make 56 + 480 =
        // 536 bytes.
        ASSERT_EQ(block.size(), 56u + 96u * unsigned(c.channels));
        EXPECT_EQ(Get32(block, 12), c.kind == 1 ? 4u : 0u);
        EXPECT_EQ(Get32(block, 52), unsigned(c.channels));
        // Within an entry the channel is at offset 0, the flag at 4 and the stream number passed
        // to ChangeLiveStream at 8. The channels come in ascending order.
        for (int i = 0; i < c.channels; ++i) {
            EXPECT_EQ(Get32(block, 56 + 96 * std::size_t(i)), unsigned(i));
            EXPECT_EQ(block[56 + 96 * std::size_t(i) + 4], c.flag);
            EXPECT_EQ(Get32(block, 56 + 96 * std::size_t(i) + 8), 3u);
        }
    }
}

TEST(SdkRequests, PlaybackRateAndLastSequence)
{
    auto session = std::make_shared<SdkDevice>(SdkDevice::OwnerSearch);
    // Speeds 1 to 5 double from step to step: 1, 2, 4, 8, 16. Values outside that range, such as
    // 0, 6 and -1, fall back to normal speed. The second number of the returned pair is 1
    // throughout.
    const std::pair<int, int> rates[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {4, 8}, {5, 16}, {6, 1}, {-1, 1}};
    for (const auto &r : rates)
        EXPECT_EQ(session->GetPlaybackRate(r.first), std::make_pair(r.second, 1)) << r.first;
    // Only an accepted playback request becomes the current one.
    session->SetLastPBSeq(42);
    // The session is not connected, so PlayStop is refused and the number set above must survive.
    EXPECT_FALSE(session->PlayStop());
    EXPECT_EQ(session->GetLastPBSeq(), 42);
}

TEST(SdkRequests, PtzRecordsBecomeActionCodesAndBytes)
{
    Requests sent;
    auto session = std::make_shared<SdkDevice>(SdkDevice::OwnerLive);
    // Builds a record for channel 3, the channel that the loop below expects at offset 0 of the
    // blocks. A lens argument of 0 asks for no action of that lens.
    auto panTilt = [](int direction, int pan, int tilt, int zoom, int focus, int iris) {
        _PDIPTZPANTILT r;
        r.channel = 3;
        r.direction = direction;
        r.panSpeed = pan;
        r.tiltSpeed = tilt;
        r.action1 = zoom;
        r.action2 = focus;
        r.action3 = iris;
        return r;
    };
    typedef std::vector<std::pair<std::uint32_t, std::vector<unsigned char>>> Sends;  // action, bytes 8..17
    // The ten bytes are five pairs of direction and speed: pan, tilt, zoom, focus, iris. Direction
    // 5 with speeds 3 and 7 fills the first two pairs with 0x80, 3, 0x80, 7, while direction 9 has
    // 0x01 in both places.
    const struct {
        const char *name;
        std::function<void()> send;
        // One record can turn into several requests, in the order movement, zoom, focus, iris. The
        // lens actions share one speed, the larger of pan and tilt: 2 and 6 give 6. When both are
        // 0 the zoom still gets speed 1.
        Sends want;
    } cases[] = {
        {"direction 5", [&] { session->PtzPanTilt(panTilt(5, 3, 7, 0, 0, 0)); },
         {{1, {0x80, 3, 0x80, 7, 0, 0, 0, 0, 0, 0}}}},
        {"direction 9", [&] { session->PtzPanTilt(panTilt(9, 2, 4, 0, 0, 0)); },
         {{1, {0x01, 2, 0x01, 4, 0, 0, 0, 0, 0, 0}}}},
        {"stop and zoom stop", [&] { session->PtzPanTilt(panTilt(1, 0, 0, 1, 0, 0)); },
         {{0, std::vector<unsigned char>(10)}, {0, std::vector<unsigned char>(10)}}},
        {"tilt up and zoom in at speed 0", [&] { session->PtzPanTilt(panTilt(2, 0, 0, 2, 0, 0)); },
         {{1, {0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0}}, {2, {0, 0, 0, 0, 0x01, 1, 0, 0, 0, 0}}}},
        {"lens speed is the larger", [&] { session->PtzPanTilt(panTilt(0, 2, 6, 3, 2, 3)); },
         {{3, {0, 0, 0, 0, 0x80, 6, 0, 0, 0, 0}}, {5, {0, 0, 0, 0, 0, 0, 0x80, 6, 0, 0}}, {6, {0, 0, 0, 0, 0, 0, 0, 0, 0x01, 6}}}},
        {"focus 4", [&] { session->PtzPanTilt(panTilt(10, 1, 1, 0, 4, 0)); }, {{26, std::vector<unsigned char>(10)}}},
        {"preset go", [&] {
             _PDIPTZPRESET r;
             r.channel = 3;
             r.action = 1;
             // Preset indexes count from 0 in the record and from 1 in the request, so index 0
             // goes out as 1.
             r.presetIndex = 0;
             session->PtzPreset(r);
         },
         {{15, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}},
        {"preset store", [&] {
             _PDIPTZPRESET r;
             r.channel = 3;
             r.action = 2;
             // The same shift as for going to a preset: index 4 is stored as 5.
             r.presetIndex = 4;
             session->PtzPreset(r);
         },
         {{27, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}},
        {"tour 3", [&] {
             _PDIPTZTOUR r;
             r.channel = 3;
             r.action = 3;
             // Tour numbers are shifted as well, so tour 1 goes out as 2.
             r.tourNumber = 1;
             session->PtzTour(r);
         },
         {{14, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}},
        {"nothing", [&] {
             _PDIPTZTOUR r;
             r.action = 4;
             EXPECT_FALSE(session->PtzTour(r));
             // Speeds alone do not make a request: without a direction or a lens action the call
             // returns false and sends nothing.
             EXPECT_FALSE(session->PtzPanTilt(panTilt(0, 1, 1, 0, 0, 0)));
         },
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sent.Clear();
        c.send();
        Sends got;
        for (const auto &s : sent.All()) {
            ASSERT_EQ(s.command, 24576u);
            ASSERT_EQ(s.block.size(), 88u);
            EXPECT_EQ(Get32(s.block, 0), 3u);
            // Of the 88 bytes the first 18 are compared elsewhere in this loop; the remaining 70
            // must be zero.
            EXPECT_EQ(std::count(s.block.begin() + 18, s.block.end(), 0), 70);
            got.emplace_back(Get32(s.block, 4), std::vector<unsigned char>(s.block.begin() + 8, s.block.begin() + 18));
        }
        EXPECT_EQ(got, c.want);
    }
}

} // namespace
