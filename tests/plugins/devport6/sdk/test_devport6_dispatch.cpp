// The response dispatcher of Devport6's device sessions: the result check
// and the login chain, the device-information, media and setup caches, the
// awaited replies with their search states, stream packets and events at
// the owners' handlers, the end of an export; short and lying replies; and
// the login chain against the device simulator over loopback.
#include "devport6_testkit.h"
#include "zksdk_peer.h"

#include <devport6/sdk/sdkbinding.h>
#include <devport6/sdk/sdkdeviceregistry.h>

#include <gtest/gtest.h>

#include <atomic>

using namespace devport6;

using namespace d6test;

namespace {

// Reply blocks built by hand go straight into SdkDevice::OnResponse, and the effects are read at
// three outlets: request blocks in Requests, notification codes in Owner, and handler calls
// counted in Handlers. In the Dispatch fixture, Make has to run before Deliver, because it creates
// the session and gives the live, search and export slots a Handlers object each. Those sessions
// are neither registered nor connected, so replies are handled on the test's own thread. The
// DispatchOverLoopback tests take the other way, through the registry and a simulated device, and
// therefore wait for each effect before they check it.
std::unique_ptr<_KeyToValues> ReplyRecord(std::uint32_t code, const char *result = "SUCCESSED")
{
    auto record = Record({{"COMMAND", std::to_string(code)}});
    // A null result leaves the field out altogether, which is a different case from an empty
    // RESULT.
    if (result)
        record->Add("RESULT", result);
    return record;
}

// What reached the handler functions.
struct Handlers {
    std::atomic<int> streams{0}, events{0}, stops{0};
    std::atomic<std::uint32_t> lastCode{0};
    // `object` is the pointer registered with the slot, so each slot counts into its own Handlers
    // and a packet sent to the wrong one shows up there.
    static void Stream(const unsigned char *payload, void *object)
    {
        auto *h = static_cast<Handlers *>(object);
        std::uint32_t code;
        std::memcpy(&code, payload, 4);
        h->lastCode = code;
        ++h->streams;
    }
    static void Event(const unsigned char *payload, int zero, void *object)
    {
        auto *h = static_cast<Handlers *>(object);
        EXPECT_EQ(zero, 0);
        std::uint32_t code;
        std::memcpy(&code, payload, 4);
        h->lastCode = code;
        ++h->events;
    }
    static void Stop(void *object) { ++static_cast<Handlers *>(object)->stops; }
};

class Dispatch : public ::testing::Test {
public:
    // Each call replaces the session, so id, login state and caches start afresh. The recorder,
    // the owner's codes and the handler counters live on in the fixture, which is why table tests
    // clear the ones they check before every case.
    std::shared_ptr<SdkDevice> Make(int ownerKind)
    {
        session = std::make_shared<SdkDevice>(ownerKind);
        session->SetLiveHandlers(&Handlers::Stream, &Handlers::Event, &live, &owner.handlers, 11);
        session->SetSearchHandlers(&Handlers::Stream, &Handlers::Event, &search, &owner.handlers, 12);
        session->SetExportHandlers(&Handlers::Stream, nullptr, &exporter, &owner.handlers, 13, &Handlers::Stop);
        return session;
    }
    // The record's COMMAND is taken from the block's first four bytes, so header and record agree;
    // a test that needs them to differ calls OnResponse itself. The block dies on return, so
    // whatever the session keeps from it must be a copy.
    void Deliver(std::vector<unsigned char> block, const char *result = "SUCCESSED")
    {
        session->OnResponse(ReplyRecord(Get32(block, 0), result).get(), block.data());
    }

    orvtest::LogCapture log{QStringLiteral("orv.devport6.sdk.debug=true")};
    Requests sent;
    Owner owner;
    Handlers live, search, exporter;
    // Declared last and so destroyed first: the session holds pointers to the handlers and the
    // owner above it, which must outlive it.
    std::shared_ptr<SdkDevice> session;
};

// The 84 bytes are the 36 of the header, 40 for the id, and two 32-bit values at 76 and 80, the
// second being the login result. A shorter id is ended by the zeros of Reply; one of 40 bytes
// fills the field and has no terminator.
std::vector<unsigned char> LoginReply(const std::string &sid, std::int32_t result)
{
    std::vector<unsigned char> b = Reply(0x80000001, 84);
    std::memcpy(b.data() + 36, sid.data(), std::min<std::size_t>(sid.size(), 40));
    Put32(b, 76, 3);
    Put32(b, 80, std::uint32_t(result));
    return b;
}

// A login counts only with result 0 and an id that is not empty. Then 2 and 3 go out for each
// owner kind listed, a live owner adds 20482, and the owner is told code 1. Otherwise nothing is
// sent, stored or told.
TEST_F(Dispatch, TheLoginChainStoresTheIdAsksForTheDeviceAndTellsTheOwner)
{
    const struct {
        const char *name;
        int owner;
        std::string sid;
        std::int32_t result;
        std::vector<std::uint32_t> sends;
    } cases[] = {
        {"live owner", SdkDevice::OwnerLive, "SID-8f2a", 0, {2, 3, 20482}},
        {"search owner", SdkDevice::OwnerSearch, "SID-8f2a", 0, {2, 3}},
        {"second live owner", SdkDevice::OwnerLive2, "SID-8f2a", 0, {2, 3}},
        {"an id filling its 40 bytes", SdkDevice::OwnerExport, std::string(40, 'k'), 0, {2, 3}},
        {"result 5", SdkDevice::OwnerLive, "SID-8f2a", 5, {}},
        {"empty id", SdkDevice::OwnerLive, "", 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sent.Clear();
        owner.Clear();
        // The log capture runs through all cases, so only messages from this index on belong to
        // the current one.
        const int mark = log.messages().size();
        Make(c.owner);
        std::vector<unsigned char> reply = LoginReply(c.sid, c.result);
        // The id covers 36 to 75 and byte 76 is 3, so an id read up to the next NUL would come out
        // longer than 40 and fail the comparison. The length field becomes 164 to match the 200
        // bytes. The comma keeps both steps under the one condition.
        if (c.sid.size() == 40)
            reply.resize(200, 'z'), Put32(reply, 4, 200 - 36);  // no NUL after the field
        Deliver(reply);
        const bool ok = !c.sends.empty();
        EXPECT_EQ(sent.Commands(), c.sends);
        EXPECT_EQ(session->GetSessionId(), ok ? c.sid : "");
        EXPECT_EQ(session->IsLoggedIn(), ok);
        EXPECT_EQ(owner.Codes(), ok ? std::vector<int>{1} : std::vector<int>{});
        // The id is a credential: never in the log.
        const auto messages = log.messages();
        // An empty id is left out of the search because every text contains the empty string.
        for (int i = mark; i < messages.size(); ++i)
            if (!c.sid.empty())
                EXPECT_FALSE(messages[i].text.contains(QString::fromStdString(c.sid))) << qPrintable(messages[i].text);
    }
}

// Only the exact text SUCCESSED passes: a trailing space, lower case, an empty value and a missing
// field all count as failure. Failure clears the id and the login state and tells code 2, but
// leaves the cached device information alone.
TEST_F(Dispatch, AFailedResultResetsWhateverTheCode)
{
    for (const char *result : {"FAILED", "", "SUCCESSED ", "successed", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(result ? result : "(no RESULT)");
        owner.Clear();
        Make(SdkDevice::OwnerLive);
        session->StoreDeviceInformation(DeviceInfo(3).data());
        session->SetSessionId("SID-1");
        session->SetLoggedIn(true);
        std::vector<unsigned char> other = DeviceInfo(7);
        // Byte 40 would land at index 4 of the cached information, as the cache starts after the
        // 36-byte header. With 7 cameras against the stored 3, either change would give away that
        // the failed reply was taken in.
        other[40] = 0x5A;
        session->OnResponse(ReplyRecord(0x80000002, result).get(), other.data());
        EXPECT_EQ(owner.Codes(), std::vector<int>{2});
        EXPECT_EQ(session->GetSessionId(), "");
        EXPECT_FALSE(session->IsLoggedIn());
        EXPECT_EQ(session->GetCameraCount(), 3);
        EXPECT_EQ(session->GetDeviceInfo()[4], 0);
    }
}

// The top bit of byte 200 decides on request 5: 0x80 and 0x81 ask for the setup block, 0x7F does
// not. Apart from that, a live owner sends 20480 and a search owner has its event handler called
// once.
TEST_F(Dispatch, DeviceInformationFillsTheCacheAndAsksWhatTheOwnerNeeds)
{
    const struct {
        const char *name;
        int owner;
        unsigned char byte200;
        std::vector<std::uint32_t> sends;
        int searchEvents;
    } cases[] = {
        {"live owner, setup flag", SdkDevice::OwnerLive, 0x80, {5, 20480}, 0},
        {"live owner", SdkDevice::OwnerLive, 0x7F, {20480}, 0},
        {"search owner, setup flag", SdkDevice::OwnerSearch, 0x81, {5}, 1},
        {"export owner", SdkDevice::OwnerExport, 0, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sent.Clear();
        search.events = 0;
        Make(c.owner);
        std::vector<unsigned char> info = DeviceInfo(3);
        info[200] = c.byte200;
        // Block offset 236 is index 200 of the cached information, 236 - 36, and offset 802 below
        // is index 2 of the tail, which starts at 800.
        info[236] = 1;
        Put32(info, 244, 7200);
        info[802] = 1;
        Deliver(info);
        EXPECT_EQ(sent.Commands(), c.sends);
        EXPECT_EQ(search.events.load(), c.searchEvents);
        EXPECT_EQ(session->GetCameraCount(), 3);
        EXPECT_EQ(session->GetDeviceInfo()[200], 1);
        EXPECT_EQ(session->GetDeviceInfoTail()[2], 1);
        EXPECT_TRUE(session->IsDstEndSet());
        const auto all = sent.All();
        if (!all.empty() && all.back().command == 20480) {
            const auto &b = all.back().block;
            ASSERT_EQ(b.size(), 24u);
            EXPECT_EQ(Get32(b, 0), 0xFFFFu);
            EXPECT_EQ(Get32(b, 4), 0xFFFFu);
            EXPECT_EQ(Get32(b, 8), 3u);
            EXPECT_EQ(Get32(b, 20), 2u);
        }
    }
}

// The slot is chosen by the reply code and not by the owner kind: this session belongs to a search
// owner, yet live and export packets reach their handlers.
TEST_F(Dispatch, PacketsAndEventsReachTheirSlotsOnly)
{
    Make(SdkDevice::OwnerSearch);
    // Packets of 0x80001001 carry a sequence number at 36 and pass only when it equals this one,
    // so 42 is delivered and 41 is dropped.
    session->SetLastPBSeq(42);
    const struct {
        std::uint32_t code;
        std::uint32_t at36;
        Handlers *to;
        bool stream;
    } cases[] = {
        {0x80001000, 0, &live, true},      {0x80001004, 0, &live, true},      {0x80001001, 42, &search, true},
        {0x80001001, 41, nullptr, true},   {0x80001002, 0, &exporter, true},  {0x80002200, 0, &search, true},
        {0x80002000, 0, &search, false},   {0x80005000, 0, &live, false},     {0x80005002, 0, nullptr, false},
        {0x80001100, 0, nullptr, false},   {0x12345678, 0, nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " " << c.at36);
        for (Handlers *h : {&live, &search, &exporter})
            h->streams = 0, h->events = 0;
        std::vector<unsigned char> b = Reply(c.code, 64);
        Put32(b, 36, c.at36);
        Deliver(b);
        for (Handlers *h : {&live, &search, &exporter}) {
            // A null `to` matches none of the three, so such a code must leave all counters at 0.
            EXPECT_EQ(h->streams.load(), h == c.to && c.stream ? 1 : 0);
            EXPECT_EQ(h->events.load(), h == c.to && !c.stream ? 1 : 0);
        }
    }
    // Unregistered slots are skipped; a closed session calls nobody.
    session->SetLiveHandlers(nullptr, nullptr, nullptr);
    live.streams = 0;
    Deliver(Reply(0x80001000, 64));
    EXPECT_EQ(live.streams.load(), 0);
    session->Close();
    search.streams = 0;
    std::vector<unsigned char> b = Reply(0x80001001, 64);
    // The number still matches the 42 set above, so only Close can be what keeps the packet from
    // the handler.
    Put32(b, 36, 42);
    Deliver(b);
    EXPECT_EQ(search.streams.load(), 0);
}

// A reply with a search state stays open until its final state: 4 for event lists and text events,
// 8 for VA events. Codes without a state complete with their first block. State 0 fails the wait,
// and 1, 2 or 3 alone do not complete it, but the blocks received are kept in each of these cases.
TEST_F(Dispatch, AwaitedRepliesCompleteByTheirSearchState)
{
    Make(SdkDevice::OwnerSearch);
    const struct {
        const char *name;
        std::uint32_t code;
        // 0 marks a code without a search state; nothing is written then, since offset 0 holds the
        // reply code.
        std::size_t stateAt;
        std::vector<std::uint32_t> states;
        bool complete;
        std::size_t blocks;
    } cases[] = {
        {"event list in two parts", 0x80002100, 40, {1, 4}, true, 2},
        {"event list part only", 0x80002100, 40, {2}, false, 1},
        {"event list failed", 0x80002100, 40, {0}, false, 1},
        {"event list state 3 keeps it", 0x80002100, 40, {1, 3}, false, 2},
        {"VA events", 0x80002102, 44, {1, 8}, true, 2},
        {"text events", 0x80002300, 44, {4}, true, 1},
        {"event count", 0x80002101, 0, {0}, true, 1},
        {"backup size", 0x80004000, 0, {0}, true, 1},
        {"overlap", 0x80007000, 0, {0}, true, 1},
        {"shell", 0x80030000, 0, {0}, true, 1},
        {"channel status", 0x80009000, 0, {0}, true, 1},
    };
    int key = 100;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new key for every case, as they share one session and a leftover entry must not answer
        // for the next.
        ++key;
        session->AddPendingReply(key);
        for (std::uint32_t state : c.states) {
            std::vector<unsigned char> b = Reply(c.code, 80);
            Put32(b, 36, std::uint32_t(key));
            if (c.stateAt)
                Put32(b, c.stateAt, state);
            Deliver(b);
        }
        // All parts were delivered before the wait begins, so a short limit is enough.
        EXPECT_EQ(session->WaitReply(key, 10), c.complete);
        const auto blocks = session->TakeReply(key);
        ASSERT_EQ(blocks.size(), c.blocks);
        EXPECT_EQ(blocks[0]->size(), 80u);
        EXPECT_EQ(Get32(*blocks[0], 0), c.code);
    }
    // Nobody waits for it: dropped, no entry appears.
    std::vector<unsigned char> b = Reply(0x80002101, 80);
    Put32(b, 36, 999);
    Deliver(b);
    EXPECT_FALSE(session->HasPendingReply(999));
    // A channel status whose header names another code is not stored.
    session->AddPendingReply(7);
    b = Reply(0x80009000, 80);
    Put32(b, 0, 0x80009001);
    Put32(b, 36, 7);
    // Deliver would copy the header's 0x80009001 into the record; the mismatch needs a record that
    // says 0x80009000.
    session->OnResponse(ReplyRecord(0x80009000).get(), b.data());
    EXPECT_TRUE(session->TakeReply(7).empty());
}

// Either sign ends the export: status 6 at any progress, or progress 100 at any of the statuses
// tried. Both together, 6 and 100, still give one stop. The session is the same for all cases, so
// an earlier stop does not silence a later one.
TEST_F(Dispatch, BackupProgressStopsTheExportAtItsEnd)
{
    Make(SdkDevice::OwnerExport);
    const struct {
        std::int32_t status, progress;
        int stops;
    } cases[] = {{3, 100, 1}, {6, 40, 1}, {3, 40, 0}, {6, 100, 1}, {5, 99, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status << ", progress " << c.progress);
        exporter.stops = 0;
        std::vector<unsigned char> b = Reply(0x80004001, 56);
        Put32(b, 40, std::uint32_t(c.status));
        Put32(b, 48, std::uint32_t(c.progress));
        Deliver(b);
        EXPECT_EQ(exporter.stops.load(), c.stops);
    }
}

// Replies shorter than their fixed fields, or counting more than they
// hold: read within the block only (AddressSanitizer watches).
TEST_F(Dispatch, ShortAndLyingRepliesAreHarmless)
{
    Make(SdkDevice::OwnerLive);
    // Two cameras are cached first, so a short reply taken by mistake would show as a changed
    // count.
    session->StoreDeviceInformation(DeviceInfo(2).data());
    const int mark = log.messages().size();

    // Too short for their fixed fields: dropped with a line, cache unchanged.
    for (std::uint32_t code : {0x80000001u, 0x80000002u, 0x80000003u, 0x80000005u, 0x80001001u, 0x80002100u,
                               0x80002101u, 0x80004001u, 0x80004100u, 0x80009000u}) {
        SCOPED_TRACE(testing::Message() << std::hex << code);
        // 38 bytes end two bytes after the header, before even one 32-bit field is complete. The
        // device information gets 100, still far below the 836 bytes that precede its camera
        // entries.
        Deliver(Reply(code, code == 0x80000002u ? 100 : 38));
    }
    EXPECT_EQ(session->GetCameraCount(), 2);
    EXPECT_FALSE(session->IsLoggedIn());
    EXPECT_TRUE(sent.All().empty());
    int dropped = 0;
    const auto messages = log.messages();
    for (int i = mark; i < messages.size(); ++i)
        dropped += messages[i].text.contains(QStringLiteral("Short reply dropped"));
    // One line for each of the ten codes above, so none was dropped silently.
    EXPECT_EQ(dropped, 10);

    // A camera count of 2^31 over two entries; a media count of 1000 over two.
    std::vector<unsigned char> info = DeviceInfo(2);
    Put32(info, 816, 0x80000000u);
    Deliver(info);
    EXPECT_EQ(session->GetCameraCount(), 0);  // negative as signed: none
    Put32(info, 816, 0x7FFFFFFFu);
    Deliver(info);
    // The claimed count is cut to the entries present: the block has 864 bytes, and (864 - 836) /
    // 14 is 2.
    EXPECT_EQ(session->GetCameraCount(), 2);
    std::vector<unsigned char> media = Reply(0x80000003, 40 + 444 * 2);
    Put32(media, 36, 1000);
    // Records of 444 bytes start at 40, so this writes a name into the second one, at 484 + 104.
    // It must still be read although the count claims 1000, while index 2 lies past the data and
    // gives an empty name.
    std::memcpy(media.data() + 40 + 444 + 104, "sub", 3);
    Deliver(media);
    EXPECT_EQ(session->GetStreamName(1, 0), "sub");
    EXPECT_EQ(session->GetStreamName(2, 0), "");
    // Disk names: a count past the data, the last name without a NUL.
    std::vector<unsigned char> disks = Reply(0x80004100, 84 + 232 + 10);
    disks[38] = 0xFF;
    disks[39] = 0xFF;
    std::memcpy(disks.data() + 84, "disk-A", 6);
    // The second entry starts at 316 and the block ends at 326, so the name has to stop at the
    // block's end for want of a NUL. Both names are still logged.
    std::memset(disks.data() + 84 + 232, 'B', 10);
    Deliver(disks);
    int names = 0;
    for (const auto &m : log.messages())
        names += m.text.contains(QStringLiteral("Disk Name "));
    EXPECT_EQ(names, 2);
    // A setup reply one byte short leaves the block unset.
    Deliver(Reply(0x80000005, 36 + SdkDevice::kSetupBlockSize - 1));
    Deliver(Reply(0x80000005, 36 + SdkDevice::kSetupBlockSize + 500));  // longer: its first part
    EXPECT_EQ(session->GetSetupBlock().size(), SdkDevice::kSetupBlockSize);
}

// Against the device simulator: the login chain ends at the owner's
// handler, the follow-up requests go out, and a scripted failed login
// reply brings code 2.
TEST(DispatchOverLoopback, TheLoginChainEndsInConnected)
{
    orvtest::LogCapture log{QStringLiteral("orv.devport6.sdk.debug=true")};
    SdkDeviceRegistry *registry = SdkDeviceRegistry::Instance();
    // Without a loaded library every session would get a negative handle, so there is no point in
    // going on.
    ASSERT_NE(sdkbinding::SdkHandle(), 0);
    const struct {
        const char *name;
        QStringList args;
        int code;
    } cases[] = {
        {"accepted", {QStringLiteral("--setup-flag"), QStringLiteral("--event-states"), QStringLiteral("1,4")}, 1},
        {"refused", {QStringLiteral("--fail"), QStringLiteral("1"), QStringLiteral("--result"), QStringLiteral("DENIED")}, 2},
        {"lying device information",
         {QStringLiteral("--put"), QStringLiteral("2:816:2147483647"), QStringLiteral("--short"), QStringLiteral("3:300")},
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zksdktest::DeviceSim sim;
        ASSERT_TRUE(sim.start(c.args));
        Owner owner;
        const auto direct = Record({{"ADDRESS", "127.0.0.1"}, {"PORT", std::to_string(sim.port())}});
        const auto session = registry->CreateSession(SdkDevice::OwnerLive, *direct, SdkDeviceRegistry::Direct);
        ASSERT_GE(session->GetDeviceHandle(), 0);
        // Registered before Login so that the owner is in place when the notification comes. The
        // stream and event slots stay empty; this test looks at codes only.
        session->SetLiveHandlers(nullptr, nullptr, &owner, &owner.handlers, 21);
        ASSERT_TRUE(orvtest::waitUntil([&] { return session->IsLiveSocketUp(); }));
        EXPECT_TRUE(session->Login("admin", "secret", 0));
        ASSERT_TRUE(orvtest::waitUntil([&] { return !owner.Codes().empty(); }));
        EXPECT_EQ(owner.Codes(), std::vector<int>{c.code});
        if (c.code == 1) {
            EXPECT_TRUE(session->IsLoggedIn());
            EXPECT_EQ(session->GetSessionId(), "SID-1");
            // The requests travel on two sockets (CMD, EVENT) that the
            // simulator reads on threads of their own: each is awaited.
            for (int cmd : {2, 3, 20482, 20480}) {
                EXPECT_TRUE(sim.waitFor(QStringLiteral("^RX .* cmd=%1 ").arg(cmd))) << cmd;
                // The id came with the login reply; finding it on each request shows that it was
                // handed to the SDK before the chain went on.
                EXPECT_EQ(sim.received(cmd).value(0).session, QStringLiteral("SID-1")) << cmd;
            }
            // Safe to read now because 20480 is sent in answer to the device information, and its
            // arrival was awaited above. In the lying case the claimed 2147483647 is again cut to
            // the entries present.
            EXPECT_EQ(session->GetCameraCount(), 4);
            // The setup block follows the flag; an awaited list in two parts.
            if (c.args.contains(QStringLiteral("--setup-flag"))) {
                EXPECT_TRUE(sim.waitFor(QStringLiteral("^RX .* cmd=5 ")));
                // The device has the request; its reply is still on the way.
                orvtest::waitUntil([&] { return session->GetSetupBlock().size() == SdkDevice::kSetupBlockSize; });
                EXPECT_EQ(session->GetSetupBlock().size(), SdkDevice::kSetupBlockSize);
                int key = -1;
                // The simulator was started with event states 1 and 4, so the list comes as two
                // blocks and only the second completes the wait.
                ASSERT_TRUE(session->RequestEventList(1000, 2000, -1, -1, {0}, 2, 10, &key, true));
                EXPECT_TRUE(session->WaitReply(key, 3000));
                EXPECT_EQ(session->TakeReply(key).size(), 2u);
            } else {
                // The media reply was cut to 300 bytes: no whole record in it.
                EXPECT_TRUE(sim.waitFor(QStringLiteral("^TX .* code=80000003 ")));
                EXPECT_TRUE(orvtest::waitUntil([&] { return session->GetStreamName(0, 0).empty(); }));
            }
        } else {
            EXPECT_FALSE(session->IsLoggedIn());
            // 2 is the first request after a good login, so none of them means that the chain
            // never started.
            EXPECT_EQ(sim.count(QStringLiteral("^RX .* cmd=2 ")), 0);
        }
        // The session holds a pointer to this case's owner, so it is taken out of the registry
        // before the owner goes out of scope.
        registry->RemoveSession(session->GetDeviceHandle());
    }
}

// A stream session's channels set before its device information arrived
// are held back (no stop goes out) and sent once the camera count is known.
TEST(DispatchOverLoopback, ChannelsSetBeforeTheCameraCountAreSentOnceItIsKnown)
{
    SdkDeviceRegistry *registry = SdkDeviceRegistry::Instance();
    ASSERT_NE(sdkbinding::SdkHandle(), 0);
    zksdktest::DeviceSim sim;
    ASSERT_TRUE(sim.start());
    Owner owner;
    const auto direct = Record({{"ADDRESS", "127.0.0.1"}, {"PORT", std::to_string(sim.port())}});
    // This owner kind does not send 20480 or 20482 by itself, which leaves the channel request as
    // the one to look for.
    const auto session = registry->CreateSession(SdkDevice::OwnerLive2, *direct, SdkDeviceRegistry::Direct);
    ASSERT_GE(session->GetDeviceHandle(), 0);
    session->SetLiveHandlers(nullptr, nullptr, &owner, &owner.handlers, 22);
    ASSERT_TRUE(orvtest::waitUntil([&] { return session->IsLiveSocketUp(); }));
    session->SetLiveChannel(2);
    // Succeeds although the camera count is still 0 and nothing can be sent yet: the wish is
    // stored for later.
    EXPECT_TRUE(session->ChangeLiveStream(3));
    EXPECT_TRUE(session->Login("admin", "secret", 0));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX .* cmd=4096 .* len=152 ")));
    const QByteArray change = sim.received(4096).value(0).block;
    // value(0) is the first 4096 block to arrive, so a stop sent ahead of the change would be
    // caught here or by the count below.
    ASSERT_EQ(change.size(), 152);
    EXPECT_EQ(change[8], 8);   // a change of the set
    EXPECT_EQ(change[52], 1);  // of one channel
    // The single entry is the channel 2 set before the login, so the value survived the wait for
    // the camera count.
    EXPECT_EQ(change[56], 2);
    EXPECT_EQ(sim.received(4096).size(), 1);  // and no stop before it
    registry->RemoveSession(session->GetDeviceHandle());
}

} // namespace
