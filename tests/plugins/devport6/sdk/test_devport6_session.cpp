// Devport6's device sessions and their registry against the device
// simulator over loopback: the socket notifications and the reset after a
// loss, teardown, the cached device state, the pending replies and the
// three connection kinds.
#include "zksdk_peer.h"

#include <devport6/sdk/sdkbinding.h>
#include <devport6/sdk/sdkdeviceregistry.h>
#include <pdiplugin/camerahandlermanager.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLibrary>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

using namespace devport6;

namespace {

// Asks the loaded SDK library how often one of its functions was called. Destroying a QLibrary
// object does not unload the library, so the counters run on between calls. The result is -1 when
// the library has no such counter.
int CallCount(const char *name)
{
    QLibrary lib(sdkbinding::LibraryPath());
    auto fn = reinterpret_cast<int (*)(const char *)>(lib.resolve("ZkSdkCallCount"));
    return fn ? fn(name) : -1;
}

// The key names of the record that the last CreateDevice call got. The buffer starts out zeroed,
// so the result is an empty text when the function cannot be resolved.
std::string LastCreateKeys()
{
    QLibrary lib(sdkbinding::LibraryPath());
    auto fn = reinterpret_cast<int (*)(char *, int)>(lib.resolve("ZkSdkLastCreateKeys"));
    char buffer[512] = {};
    if (fn)
        fn(buffer, sizeof buffer);
    return buffer;
}

// A PDI object's handler manager with a notify handler that keeps codes.
struct Owner {
    CCameraHandlerManager handlers;
    std::mutex mutex;
    std::vector<int> codes;
    std::vector<PDIHANDLE> handles;

    // The manager keeps this object's address as the user pointer, so an Owner must stay where it
    // is and outlive the sessions that notify through it.
    Owner() { handlers.RegisterNotifyHandler(&Owner::OnNotify, this); }
    // Can run on another thread than the test's. Code and handle are added under one lock, so
    // equal positions in both lists belong to the same notification.
    static void OnNotify(PDIHANDLE handle, _PDINOTIFYMSG *msg, void *user)
    {
        auto *self = static_cast<Owner *>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->codes.push_back(msg->code);
        self->handles.push_back(handle);
    }
    // Returns a copy made under the lock, so a test can compare it while further notifications
    // come in.
    std::vector<int> Codes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return codes;
    }
};

// Takes at most 20 pairs, with texts of up to 1023 characters; pairs beyond that are ignored by
// Add.
std::unique_ptr<_KeyToValues> Record(std::initializer_list<std::pair<const char *, std::string>> pairs)
{
    auto record = std::make_unique<_KeyToValues>(20, 1024);
    for (const auto &p : pairs)
        record->Add(p.first, p.second.c_str());
    return record;
}

// A text unlikely to turn up in a log by chance, so finding it in a line means that the password
// was written there.
const char *const kPassword = "Pw-never-logged";

std::unique_ptr<_KeyToValues> Direct(quint16 port)
{
    return Record({{"ADDRESS", "127.0.0.1"}, {"PORT", std::to_string(port)}, {"LOGIN_ID", "admin"}, {"LOGIN_PW", kPassword}});
}

QStringList Lines(const orvtest::LogCapture &log)
{
    QStringList out;
    for (const auto &m : log.messages())
        out << m.text;
    return out;
}

// Lines holding part, from the mark'th message on.
int CountLines(const orvtest::LogCapture &log, const QString &part, int mark = 0)
{
    // Counts lines, not occurrences: contains() adds 0 or 1 per line.
    int n = 0;
    const QStringList lines = Lines(log);
    for (int i = mark; i < lines.size(); ++i)
        n += lines[i].contains(part);
    return n;
}

// A reply block: code, data length, then bytes set at their offsets.
std::vector<unsigned char> Reply(std::uint32_t code, std::size_t size)
{
    std::vector<unsigned char> b(size, 0);
    // The length field leaves out the 36-byte header: a reply of 36 + 8 bytes says 8. A size below
    // 36 would wrap around to a huge length, so callers pass 36 plus the data size.
    const std::uint32_t length = std::uint32_t(size - 36);
    std::memcpy(b.data(), &code, 4);
    std::memcpy(b.data() + 4, &length, 4);
    return b;
}
void Put32(std::vector<unsigned char> &b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Gives a test one session against the simulator and three separate owners, so that it can check
// who is told of a reset and who is not. The simulator must be running before Connected() is
// called, because the connection record needs its port.
class Session : public ::testing::Test {
public:
    void SetUp() override
    {
        registry = SdkDeviceRegistry::Instance();
        ASSERT_NE(sdkbinding::SdkHandle(), 0);
    }
    // A session of the owner kind connected to the simulator, with all six
    // sockets up and the live, search and export slots taken.
    std::shared_ptr<SdkDevice> Connected(int ownerKind)
    {
        session = registry->CreateSession(ownerKind, *Direct(sim.port()), SdkDeviceRegistry::Direct);
        if (session->GetDeviceHandle() < 0)
            return nullptr;
        // The closing numbers 11, 12 and 13 are the owners' handles, which come back with the
        // notifications. They differ so that a message sent for the wrong slot shows up.
        session->SetLiveHandlers(nullptr, nullptr, &live, &live.handlers, 11);
        session->SetSearchHandlers(nullptr, nullptr, &search, &search.handlers, 12);
        session->SetExportHandlers(nullptr, nullptr, &exporter, &exporter.handlers, 13);
        // The sockets connect asynchronously, so the log tells when they are up. Counting starts
        // at mark; otherwise the lines of an earlier case in the same test would satisfy the wait
        // at once.
        if (!orvtest::waitUntil([&] { return CountLines(log, QStringLiteral("[ CONNECT ]"), mark) == 6; }))
            return nullptr;
        return session;
    }
    void TearDown() override
    {
        // This has to happen before the owners below are destroyed, since the session was given
        // pointers to their handler managers. The members go in reverse order, so the owners would
        // otherwise disappear ahead of the session.
        if (session)
            registry->RemoveSession(session->GetDeviceHandle());
    }

    // Switches on the debug messages of the SDK category, on which Connected() and the line counts
    // depend. Being the first member, the capture outlives the simulator and the session.
    orvtest::LogCapture log{QStringLiteral("orv.devport6.sdk.debug=true")};
    zksdktest::DeviceSim sim;
    SdkDeviceRegistry *registry = nullptr;
    std::shared_ptr<SdkDevice> session;
    Owner live, search, exporter;
    int mark = 0;  // log messages before the current case
};

TEST_F(Session, SixSocketsComeUpAndTheirMessagesAreLogged)
{
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(Connected(SdkDevice::OwnerLive));
    // The names stand in the order of the socket type numbers, from 0 for CMD to 5 for LOGIN.
    const char *const names[] = {"CMD", "LIVE", "EVENT", "SEARCH", "EXPORT", "LOGIN"};
    for (const char *name : names)
        EXPECT_EQ(CountLines(log, QStringLiteral("[ CONNECT ] SOCKET_TYPE_%1 => 127.0.0.1").arg(QLatin1String(name))), 1)
            << name;
    EXPECT_TRUE(session->IsLiveSocketUp());
    EXPECT_TRUE(session->IsSearchSocketUp());
    // Connected sockets are not yet a login: the session stays logged out until it is told
    // otherwise.
    EXPECT_FALSE(session->IsLoggedIn());
    EXPECT_EQ(session->GetAddress(), "127.0.0.1");
    EXPECT_EQ(session->GetPort(), sim.port());
    const QString first = Lines(log).filter(QStringLiteral("[ CONNECT ]")).value(0);
    EXPECT_TRUE(first.startsWith(QStringLiteral("====[ SDK_LOG ][ SDKDevice ")));
    EXPECT_TRUE(first.contains(QStringLiteral(" [ IP : 127.0.0.1, PORT : %1 ]").arg(sim.port())));
}

// Which socket is lost, for which owner, logged in or not, and what follows.
TEST_F(Session, ALostSocketResetsTheSessionAsItsKindSays)
{
    struct Case {
        const char *name;
        int owner;
        int socket;
        bool loggedIn;
        bool resets;
        // A pointer to a member, so the table can name one of the fixture's owners. It is null
        // where the loss must not be reported to anyone.
        Owner Session::*told;
    };
    // Losing CMD does not reset the session, and losing LOGIN does so only while the session is
    // not logged in. The other four losses reset it. Who is told depends on the session's owner
    // kind: both live kinds report to the live slot, search and export to theirs.
    const Case cases[] = {
        {"CMD", SdkDevice::OwnerLive, 0, true, false, nullptr},
        {"LOGIN after the login", SdkDevice::OwnerLive, 5, true, false, nullptr},
        {"LOGIN before the login", SdkDevice::OwnerLive, 5, false, true, &Session::live},
        {"LIVE", SdkDevice::OwnerLive, 1, true, true, &Session::live},
        {"EVENT, second live owner", SdkDevice::OwnerLive2, 2, true, true, &Session::live},
        {"SEARCH, search owner", SdkDevice::OwnerSearch, 3, true, true, &Session::search},
        {"EXPORT, export owner", SdkDevice::OwnerExport, 4, true, true, &Session::exporter},
    };
    const char *const names[] = {"CMD", "LIVE", "EVENT", "SEARCH", "EXPORT", "LOGIN"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The simulator starts afresh for each case, so the first request of command 5 is again at
        // index 0 below.
        ASSERT_TRUE(sim.start());
        ASSERT_TRUE(Connected(c.owner));
        if (c.loggedIn) {
            // Set by hand, as no login request is sent here; the id must then show up in the next
            // request.
            session->SetSessionId("SID-1");
            session->SetLoggedIn(true);
        }
        // The SDK sends the id with each request while it has one.
        ASSERT_TRUE(session->RequestSetupBlock());
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX .* cmd=5 ")));
        EXPECT_EQ(sim.received(5).value(0).session, c.loggedIn ? QStringLiteral("SID-1") : QString());

        sim.command("DROP " + QByteArray::number(c.socket));
        const QString lost = QStringLiteral("[ DISCONNECT ] SOCKET_TYPE_%1 => 127.0.0.1").arg(QLatin1String(names[c.socket]));
        ASSERT_TRUE(orvtest::waitUntil([&] { return CountLines(log, lost, mark) == 1; }));
        // The log line about the lost socket does not prove that the owner was told yet, so the
        // notification gets its own wait.
        if (c.resets)
            ASSERT_TRUE(orvtest::waitUntil([&] { return (this->*c.told).Codes().size() == 1; }));
        // The told owner has exactly one code 2 and the other two have none. Without a reset all
        // three lists stay empty.
        for (Owner *o : {&live, &search, &exporter})
            EXPECT_EQ(o->Codes(), (c.resets && o == &(this->*c.told) ? std::vector<int>{2} : std::vector<int>{}));
        // A reset clears the login, both socket flags and the session id together, whichever
        // socket was lost. Without one, just the lost socket can change: after the loss of CMD the
        // session is still logged in, with LIVE and SEARCH up.
        EXPECT_EQ(session->IsLoggedIn(), c.loggedIn && !c.resets);
        EXPECT_EQ(session->IsLiveSocketUp(), !c.resets && c.socket != 1);
        EXPECT_EQ(session->IsSearchSocketUp(), !c.resets);
        EXPECT_EQ(session->GetSessionId(), c.loggedIn && !c.resets ? "SID-1" : "");
        if (c.socket != 0) {
            // Also the SDK lost the id.
            ASSERT_TRUE(session->RequestSetupBlock());
            ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX .* cmd=5 "), 2));
            EXPECT_EQ(sim.received(5).value(1).session, c.loggedIn && !c.resets ? QStringLiteral("SID-1") : QString());
        }
        // The loss of LIVE, EVENT, SEARCH or EXPORT logs one line with the error text. For CMD and
        // LOGIN this is left unchecked.
        if (c.socket != 0 && c.socket != 5)
            EXPECT_EQ(CountLines(log, QStringLiteral("ERROR_STR : "), mark), 1);

        // The session goes before the simulator stops. In the other order the closing sockets
        // would count as losses and could notify the owners during the clean-up.
        registry->RemoveSession(session->GetDeviceHandle());
        // Dropping the pointer also keeps TearDown from removing this session a second time.
        session.reset();
        sim.stop();
        for (Owner *o : {&live, &search, &exporter}) {
            std::lock_guard<std::mutex> lock(o->mutex);
            o->codes.clear();
        }
        // The capture keeps the old lines, so the next case counts from here.
        mark = log.messages().size();
    }
}

TEST_F(Session, NotificationsCarryTheOwnersHandleAndCredentialsAreNeverLogged)
{
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(Connected(SdkDevice::OwnerLive2));
    // The notification is made during this call, so its result can be checked without a wait.
    session->ResetSession();
    ASSERT_EQ(live.Codes(), std::vector<int>{2});
    // The second live owner kind uses the live slot too, hence handle 11.
    EXPECT_EQ(live.handles, std::vector<PDIHANDLE>{11});
    EXPECT_TRUE(search.Codes().empty());
    for (const QString &line : Lines(log))
        EXPECT_FALSE(line.contains(QLatin1String(kPassword))) << qPrintable(line);
}

TEST_F(Session, CloseDeletesTheDeviceOnceAndNoHandlerRunsAfterIt)
{
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(Connected(SdkDevice::OwnerLive));
    // Read before Close(), which sets the session's handle to -1. The log line and the removal
    // from the registry need the old number.
    const int handle = session->GetDeviceHandle();
    // The counter covers the whole process, earlier tests included, so the checks compare with
    // this starting value.
    const int deletes = CallCount("DeleteDevice");
    session->Close();
    EXPECT_EQ(CallCount("DeleteDevice"), deletes + 1);
    EXPECT_EQ(session->GetDeviceHandle(), -1);
    session->Close();
    EXPECT_EQ(CallCount("DeleteDevice"), deletes + 1);
    EXPECT_EQ(CountLines(log, QStringLiteral("DELETE SDKDevice : %1").arg(handle)), 1);

    // The device's sockets go; nothing reaches a handler any more.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^CLOSED "), 6));
    _KeyToValues failed(20, 1024);
    // 2147483650 is 0x80000002, the reply to command 2. On an open session a failed reply resets
    // the session and tells the owner; after Close() it must do neither.
    failed.Add("COMMAND", "2147483650");
    failed.Add("RESULT", "FAILED");
    session->OnResponse(&failed, nullptr);
    session->ResetSession();
    for (Owner *o : {&live, &search, &exporter})
        EXPECT_TRUE(o->Codes().empty());
    EXPECT_FALSE(session->RequestSetupBlock());
    EXPECT_EQ(sim.count(QStringLiteral("^RX .* cmd=5 ")), 0);

    // The registry still holds it; its removal closes it again, deleting nothing.
    EXPECT_TRUE(registry->RemoveSession(handle));
    EXPECT_EQ(CallCount("DeleteDevice"), deletes + 1);
    // Shows that nothing holds on to the session after its removal: once the test drops its own
    // reference the object must go. A leftover reference would keep the destructor's log line from
    // appearing.
    std::weak_ptr<SdkDevice> weak = session;
    session.reset();
    EXPECT_TRUE(orvtest::waitUntil([&] { return weak.expired(); }));
    EXPECT_EQ(CountLines(log, QStringLiteral("end ~SDKDevice() - -1")), 1);
}

TEST_F(Session, AFailedReplyResetsTheSession)
{
    ASSERT_TRUE(sim.start({QStringLiteral("--fail"), QStringLiteral("5")}));
    ASSERT_TRUE(Connected(SdkDevice::OwnerSearch));
    session->SetSessionId("SID-1");
    session->SetLoggedIn(true);
    ASSERT_TRUE(session->RequestSetupBlock());
    // The failed reply reaches the session some time after the request, so the reset has to be
    // waited for.
    ASSERT_TRUE(orvtest::waitUntil([&] { return search.Codes() == std::vector<int>{2}; }));
    EXPECT_FALSE(session->IsLoggedIn());
    EXPECT_EQ(session->GetSessionId(), "");
    // The payload is logged in hex: 80000005 is the reply code of command 5.
    EXPECT_EQ(CountLines(log, QStringLiteral("Result Failed - payload : 80000005")), 1);
}

TEST_F(Session, SetupBlockBeforeAnyReplyIsZeroAndAsksTheDevice)
{
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(Connected(SdkDevice::OwnerLive));
    // The call does not wait for the device. It returns a block of full size, still all zero, and
    // sends a request whose reply is meant for a later call.
    const std::vector<unsigned char> block = session->GetSetupBlock();
    ASSERT_EQ(block.size(), SdkDevice::kSetupBlockSize);
    EXPECT_EQ(std::count(block.begin(), block.end(), 0), long(block.size()));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX .* cmd=5 ")));
    // The setup request carries 32 zero bytes.
    EXPECT_EQ(sim.received(5).value(0).block, QByteArray(32, '\0'));

    // Once a reply filled it, it comes at once, and still asks for a fresher one.
    std::vector<unsigned char> reply = Reply(0x80000005, 36 + SdkDevice::kSetupBlockSize);
    std::memcpy(reply.data() + 36 + 60, "Camera 1", 8);
    // The data starts after the 36-byte header, so the text written at 36 + 60 is found at offset
    // 60 of the block.
    session->StoreSetupBlock(reply.data());
    const std::vector<unsigned char> filled = session->GetSetupBlock();
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(filled.data()) + 60), "Camera 1");
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^RX .* cmd=5 "), 2));
}

TEST(SdkDeviceState, ASessionWithoutASharedOwnerCreatesNoDevice)
{
    SdkDeviceRegistry::Instance();
    const int creates = CallCount("CreateDevice");
    // An object on the stack has no shared_ptr that owns it. Connect must refuse it with -1 before
    // it asks the SDK for a device.
    SdkDevice unowned(SdkDevice::OwnerLive);
    EXPECT_EQ(unowned.Connect(*Direct(1)), -1);
    EXPECT_EQ(CallCount("CreateDevice"), creates);
}

TEST(SdkDeviceState, LiveChannelsStayBelowTheCameraCountAndInRange)
{
    auto session = std::make_shared<SdkDevice>(SdkDevice::OwnerLive);
    // The wanted channels are kept even though the camera count is still unknown. The count is
    // applied when they are read, so they can be chosen before the device has answered.
    for (int c : {1, 3, 5, 511})
        EXPECT_TRUE(session->SetLiveChannel(c));
    EXPECT_TRUE(session->HasLiveChannels());
    EXPECT_TRUE(session->GetLiveChannels().empty());  // no camera list yet

    // 512 and beyond are refused and change nothing.
    for (int c : {512, 10000, -1}) {
        EXPECT_FALSE(session->SetLiveChannel(c));
        EXPECT_FALSE(session->ClearLiveChannel(c));
        EXPECT_FALSE(session->IsLiveChannel(c));
    }
    EXPECT_TRUE(session->IsLiveChannel(511));

    // Four cameras, but the reply holds room for three entries only.
    std::vector<unsigned char> info = Reply(0x80000002, 836 + 14 * 3);
    Put32(info, 816, 4);
    session->StoreDeviceInformation(info.data());
    EXPECT_EQ(session->GetCameraCount(), 3);
    // Three cameras are numbered 0 to 2, so of the wanted channels 1, 3, 5 and 511 just channel 1
    // remains.
    EXPECT_EQ(session->GetLiveChannels(), (std::vector<int>{1}));
    info = Reply(0x80000002, 836 + 14 * 8);
    Put32(info, 816, 8);
    session->StoreDeviceInformation(info.data());
    // With eight cameras channels 3 and 5 appear without being set again. Channel 511 is still
    // wanted but stays hidden.
    EXPECT_EQ(session->GetLiveChannels(), (std::vector<int>{1, 3, 5}));
    EXPECT_TRUE(session->ClearLiveChannel(3));
    EXPECT_EQ(session->GetLiveChannels(), (std::vector<int>{1, 5}));
    // Disconnect drops the wanted channels altogether, hidden ones included, so they have to be
    // set again for a new connection.
    session->Disconnect();
    EXPECT_FALSE(session->HasLiveChannels());

    session->SetPlaybackChannel(4, 1);
    session->SetPlaybackChannel(2, 0);
    session->SetPlaybackChannel(4, 0);
    // The third call replaced the value of channel 4 instead of adding a second entry. The
    // channels are listed in ascending order, not in the order of the calls.
    EXPECT_EQ(session->GetPlaybackChannels(), (std::vector<int>{2, 4}));
    EXPECT_EQ(session->GetPlaybackChannelMap().at(4), 0);
    session->RemovePlaybackChannel(2);
    EXPECT_EQ(session->GetPlaybackChannels(), (std::vector<int>{4}));
}

TEST(SdkDeviceState, DeviceInformationAndStreamNames)
{
    auto session = std::make_shared<SdkDevice>(SdkDevice::OwnerSearch);
    EXPECT_EQ(session->GetDstOverlapStart(), 0);
    EXPECT_FALSE(session->IsDstEndSet());
    std::vector<unsigned char> info = Reply(0x80000002, 836 + 14 * 2);
    info[236] = 1;
    Put32(info, 244, 7200);
    info[802] = 1;
    Put32(info, 816, 2);
    Put32(info, 824, 6);
    session->StoreDeviceInformation(info.data());
    // The getters return sections of the reply. Offset 236 is index 200 of the section that starts
    // after the 36-byte header, offset 802 is index 2 of the one at 800, and offset 824 is index 8
    // of the one at 816.
    EXPECT_EQ(session->GetDeviceInfo()[200], 1);
    EXPECT_EQ(session->GetDeviceInfoTail()[2], 1);
    EXPECT_EQ(session->GetChannelCounts()[8], 6);
    EXPECT_EQ(session->GetDstEndTime(), 7200);
    // The overlap starts one hour before the end: 7200 - 3600 = 3600.
    EXPECT_EQ(session->GetDstOverlapStart(), 3600);
    EXPECT_TRUE(session->IsDstEndSet());
    Put32(info, 244, 0);
    session->StoreDeviceInformation(info.data());
    // An end time of 0 means that none is set. The start is then 0 as well, not -3600.
    EXPECT_EQ(session->GetDstOverlapStart(), 0);
    EXPECT_FALSE(session->IsDstEndSet());

    // Two media entries; the last stream name of the second fills its field
    // to the entry's end without a NUL.
    std::vector<unsigned char> media = Reply(0x80000003, 40 + 444 * 2);
    Put32(media, 36, 3);  // counts one more than it holds
    // Entries of 444 bytes start at offset 40. Within an entry the names start at 104 and lie 44
    // bytes apart, so stream 2 of channel 0 is at 40 + 104 + 88 = 232.
    std::memcpy(media.data() + 40 + 104 + 44 * 2, "main", 4);
    // Stream 7 starts at 104 + 308 = 412 of its entry, which leaves 32 bytes. The name must end
    // there, as no NUL stops the reading.
    std::memset(media.data() + 40 + 444 + 104 + 44 * 7, 'x', 444 - 104 - 44 * 7);
    session->StoreMediaInformation(media.data());
    // Streams 0 to 7 are valid. Stream 8, negative numbers and channel 2, which the reply counts
    // but does not hold, give an empty name instead of a read beyond the data.
    const struct {
        int channel, stream;
        std::string name;
    } names[] = {{0, 2, "main"}, {0, 0, ""}, {1, 7, std::string(32, 'x')}, {0, 8, ""}, {0, -1, ""}, {2, 0, ""}, {-1, 0, ""}};
    for (const auto &n : names)
        EXPECT_EQ(session->GetStreamName(n.channel, n.stream), n.name) << n.channel << "/" << n.stream;
}

TEST(SdkDeviceState, PendingRepliesAreWaitedForTakenAndDropped)
{
    auto session = std::make_shared<SdkDevice>(SdkDevice::OwnerLive);
    std::vector<unsigned char> reply = Reply(0x80009000, 36 + 8);
    // The first four data bytes, right after the header, hold the sequence number that links a
    // reply to its entry.
    Put32(reply, 36, 41);

    // No entry: the reply is dropped.
    EXPECT_FALSE(session->StorePendingReply(reply.data()));
    EXPECT_FALSE(session->WaitReply(41, 30));

    // Below 10 ms there is no poll at all, even for a complete entry.
    session->AddPendingReply(41);
    EXPECT_TRUE(session->HasPendingReply(41));
    // With kKeepState the buffer is added but the entry stays incomplete, so a waiting caller goes
    // on waiting. The plain call below adds a buffer and completes the entry.
    EXPECT_TRUE(session->StorePendingReply(reply.data(), SdkDevice::kKeepState));
    EXPECT_FALSE(session->WaitReply(41, 9));  // state still 0
    EXPECT_TRUE(session->StorePendingReply(reply.data()));
    EXPECT_FALSE(session->WaitReply(41, 9));
    EXPECT_TRUE(session->WaitReply(41, 10));
    // Both buffers come back in the order in which they were stored. Taking them also removes the
    // entry, so a second take is empty.
    const std::vector<SdkReplyBuffer> two = session->TakeReply(41);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(*two[0], reply);
    EXPECT_TRUE(session->TakeReply(41).empty());
    EXPECT_FALSE(session->HasPendingReply(41));

    // Completed on another thread while the caller waits.
    Put32(reply, 36, 42);
    session->AddPendingReply(42);
    // The delay gives the test's thread time to enter WaitReply, so that the reply arrives during
    // the wait.
    std::thread sdkThread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        session->StorePendingReply(reply.data());
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(session->WaitReply(42, 3000));
    // Ending well before the 3000 ms limit shows that the reply ended the wait, not the timeout.
    EXPECT_LT(timer.elapsed(), 2900);
    sdkThread.join();
    EXPECT_EQ(session->TakeReply(42).size(), 1u);
    EXPECT_TRUE(session->TakeReply(42).empty());

    // Close empties the table: a caller still waiting times out.
    session->AddPendingReply(43);
    session->Close();
    EXPECT_FALSE(session->HasPendingReply(43));
    EXPECT_FALSE(session->WaitReply(43, 20));
}

TEST(SdkRegistry, SixteenThreadsGetOneRegistryAndOneLoad)
{
    std::vector<std::thread> threads;
    std::vector<SdkDeviceRegistry *> seen(16, nullptr);
    // Holds the threads back until all 16 exist, so that their first calls to Instance() overlap
    // as far as possible.
    std::atomic<bool> go{false};
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            // Each thread writes its own element of a vector that is already at full size, so no
            // lock is needed.
            seen[std::size_t(i)] = SdkDeviceRegistry::Instance();
        });
    go = true;
    for (auto &t : threads)
        t.join();
    for (SdkDeviceRegistry *r : seen)
        EXPECT_EQ(r, seen[0]);
    EXPECT_NE(seen[0], nullptr);
    // Compared with 1 and not with an earlier count: the SDK may be created just once in the
    // process, no matter which test touched the registry first.
    EXPECT_EQ(CallCount("CreateSDKEx"), 1);
    EXPECT_EQ(CallCount("SetSDKType"), 1);
}

TEST(SdkRegistry, ConnectionRecordsByKind)
{
    // Holds the pairs of several connection kinds at once but leaves out P2P_SUFFIX, P2P_LOGIN_PW
    // and DVRNS_ID, so the cases show both the selection and the treatment of missing keys.
    const auto caller = Record({{"ADDRESS", "10.0.0.1"}, {"PORT", "80"}, {"LOGIN_ID", "u"}, {"LOGIN_PW", "p"},
                                {"P2P_PEER_ID", "peer"}, {"P2P_LOGIN_ID", "pu"}, {"DVRNS_ADDRESS", "ns"}, {"DVRNS_PORT", "9991"}});
    // The kind goes in first as SOCKET_TYPE, followed by just the keys that this kind uses. A key
    // the caller did not give is written with an empty value, not left out. An unknown kind such
    // as 3 gives an empty record.
    const struct {
        int kind;
        std::vector<std::pair<std::string, std::string>> pairs;
    } cases[] = {
        {2, {{"SOCKET_TYPE", "2"}, {"ADDRESS", "10.0.0.1"}, {"PORT", "80"}, {"LOGIN_ID", "u"}, {"LOGIN_PW", "p"}}},
        {7, {{"SOCKET_TYPE", "7"}, {"P2P_PEER_ID", "peer"}, {"P2P_SUFFIX", ""}, {"ADDRESS", "10.0.0.1"}, {"P2P_LOGIN_ID", "pu"},
             {"P2P_LOGIN_PW", ""}}},
        {8, {{"SOCKET_TYPE", "8"}, {"DVRNS_ADDRESS", "ns"}, {"DVRNS_PORT", "9991"}, {"DVRNS_ID", ""}, {"LOGIN_ID", "u"},
             {"LOGIN_PW", "p"}}},
        {3, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const auto record = SdkDeviceRegistry::BuildConnectionRecord(*caller, c.kind);
        // Comparing lists and not lookups also checks the order of the pairs and that there is
        // none too many.
        std::vector<std::pair<std::string, std::string>> pairs;
        for (int i = 0; i < record->count; ++i)
            pairs.emplace_back(record->KeyAt(i), record->ValueAt(i));
        EXPECT_EQ(pairs, c.pairs);
    }
    // Kind 3: CreateDevice gets the empty record, and refuses it.
    const auto session = SdkDeviceRegistry::Instance()->CreateSession(SdkDevice::OwnerLive, *caller, 3);
    // CreateSession still returns an object when the device is refused, so callers must look at
    // the handle.
    EXPECT_LT(session->GetDeviceHandle(), 0);
    EXPECT_EQ(LastCreateKeys(), "");
}

// The host's route settings choose the record: the name service first, the
// relay only for a P2P value of 1 (after the cut to a byte), else direct.
TEST(SdkRegistry, RouteRecordsBySetting)
{
    typedef std::vector<std::pair<std::string, std::string>> Pairs;
    const Pairs direct = {{"ADDRESS", "10.0.0.1"}, {"PORT", "80"}, {"LOGIN_ID", "u"}, {"LOGIN_PW", "p"}};
    // ADDRESS is the relay's host here, not the device address passed to FillRecord, and the login
    // goes in under the P2P names.
    const Pairs relay = {{"P2P_PEER_ID", "peer"}, {"P2P_SUFFIX", "sfx"}, {"ADDRESS", "relay.host"},
                         {"P2P_LOGIN_ID", "u"}, {"P2P_LOGIN_PW", "p"}};
    // The port is filled in by the route itself; SetDdvrls is given just the host and the id.
    const Pairs nameService = {{"DVRNS_ADDRESS", "ns.host"}, {"DVRNS_PORT", "9991"}, {"DVRNS_ID", "dev1"},
                               {"LOGIN_ID", "u"}, {"LOGIN_PW", "p"}};
    const struct {
        const char *name;
        bool ddvrls;
        int p2p;
        int kind;
        const Pairs *pairs;
        bool p2pEnabled;
    } cases[] = {
        {"direct", false, 0, SdkDeviceRegistry::Direct, &direct, false},
        {"relay", false, 1, SdkDeviceRegistry::Relay, &relay, true},
        {"a P2P value of 2 is on, yet goes direct", false, 2, SdkDeviceRegistry::Direct, &direct, true},
        {"257 is cut to 1", false, 257, SdkDeviceRegistry::Relay, &relay, true},
        {"256 is cut to 0", false, 256, SdkDeviceRegistry::Direct, &direct, false},
        {"the name service before the relay", true, 1, SdkDeviceRegistry::NameService, &nameService, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SdkRoute route;
        route.SetDdvrls(c.ddvrls, QStringLiteral("ns.host"), QStringLiteral("dev1"));
        route.SetP2P(c.p2p, QStringLiteral("peer"), QStringLiteral("sfx"), QStringLiteral("relay.host"));
        // The switch is on for any byte other than 0, while the relay is taken for 1 alone. That
        // is why the value 2 counts as enabled and still yields a direct record.
        EXPECT_EQ(route.useP2P != 0, c.p2pEnabled);
        _KeyToValues record(20, 1024);
        // The record gets no SOCKET_TYPE pair. The kind is the return value, in the numbering that
        // CreateSession takes.
        EXPECT_EQ(route.FillRecord(record, QStringLiteral("10.0.0.1"), 80, "u", "p"), c.kind);
        Pairs pairs;
        for (int i = 0; i < record.count; ++i)
            pairs.emplace_back(record.KeyAt(i), record.ValueAt(i));
        EXPECT_EQ(pairs, *c.pairs);
    }
}

TEST(SdkRegistry, SessionsAreFoundUntilRemovedAndStayUsableForTheirFinder)
{
    zksdktest::DeviceSim sim;
    ASSERT_TRUE(sim.start());
    SdkDeviceRegistry *registry = SdkDeviceRegistry::Instance();
    const auto a = registry->CreateSession(SdkDevice::OwnerLive, *Direct(sim.port()), SdkDeviceRegistry::Direct);
    const auto b = registry->CreateSession(SdkDevice::OwnerSearch, *Direct(sim.port()), SdkDeviceRegistry::Direct);
    // Kept from the start, because a removed session reports -1 and could no longer be looked up
    // by its own handle.
    const int ha = a->GetDeviceHandle(), hb = b->GetDeviceHandle();
    ASSERT_GE(ha, 0);
    ASSERT_GE(hb, 0);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(registry->FindSession(ha), a);
    const std::shared_ptr<SdkDevice> found = registry->FindSession(hb);
    ASSERT_EQ(found, b);

    const int deletes = CallCount("DeleteDevice");
    EXPECT_TRUE(registry->RemoveSession(hb));
    // The second removal finds nothing and returns false, and the count below shows that it did
    // not delete a device again.
    EXPECT_FALSE(registry->RemoveSession(hb));
    EXPECT_EQ(CallCount("DeleteDevice"), deletes + 1);
    EXPECT_FALSE(registry->FindSession(hb));
    EXPECT_EQ(registry->FindSession(ha), a);
    EXPECT_FALSE(registry->FindSession(-1));

    // The finder's reference still works; the session reports no handle.
    EXPECT_EQ(found->GetDeviceHandle(), -1);
    // The channel marks live in the session itself and work without a device, whereas the request
    // below needs one and is refused.
    EXPECT_TRUE(found->SetLiveChannel(2));
    EXPECT_TRUE(found->IsLiveChannel(2));
    EXPECT_FALSE(found->RequestSetupBlock());
    EXPECT_TRUE(registry->RemoveSession(ha));
}

TEST(SdkRegistry, EveryConnectionKindReachesTheDevice)
{
    zksdktest::DeviceSim sim;
    ASSERT_TRUE(sim.start({}, true));
    const std::string ns = sim.nsAddress().toStdString();
    const struct {
        const char *name;
        int kind;
        std::unique_ptr<_KeyToValues> record;
        // The simulator line that proves the route: a greeting that names its path, or the name
        // service's answer to the lookup.
        const char *line;
    } cases[] = {
        {"direct", 2, Direct(sim.port()), "^HELLO .* via=direct$"},
        {"name service", 8, Record({{"DVRNS_ADDRESS", ns}, {"DVRNS_PORT", "9991"}, {"DVRNS_ID", "dev1"}}), "^NS LOOKUP id=dev1 found$"},
        {"relay", 7, Record({{"P2P_PEER_ID", "peer1"}, {"P2P_SUFFIX", "sfx"}, {"ADDRESS", ns}}), "^HELLO .* via=relay$"},
        {"name service without an id", 8, Record({{"DVRNS_ADDRESS", ns}, {"DVRNS_PORT", "9991"}}), "^NS LOOKUP id= unknown$"},
    };
    SdkDeviceRegistry *registry = SdkDeviceRegistry::Instance();
    // The simulator runs through all cases, so its RX lines add up. The case that gets this far
    // for the second time waits for two lines.
    int asked = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto session = registry->CreateSession(SdkDevice::OwnerLive, *c.record, c.kind);
        // Even the lookup without an id passes this check: the device is created first, and the
        // failed lookup shows later as sockets that do not come up.
        ASSERT_GE(session->GetDeviceHandle(), 0);
        EXPECT_TRUE(sim.waitFor(QString::fromLatin1(c.line)));
        // Kind 8 occurs twice, so the name decides. The case without an id finds no device and
        // skips the socket and request checks, which would run into their timeouts.
        if (c.kind != 8 || std::strcmp(c.name, "name service") == 0) {
            EXPECT_TRUE(orvtest::waitUntil([&] { return session->IsLiveSocketUp() && session->IsSearchSocketUp(); }));
            EXPECT_TRUE(session->RequestSetupBlock());
            EXPECT_TRUE(sim.waitFor(QStringLiteral("^RX .* cmd=5 "), ++asked));
        }
        EXPECT_TRUE(registry->RemoveSession(session->GetDeviceHandle()));
    }
    // Three of the four cases sent a request; a fourth line would mean that one of them went out
    // twice.
    EXPECT_EQ(sim.count(QStringLiteral("^RX .* cmd=5 ")), 3);
}

} // namespace
