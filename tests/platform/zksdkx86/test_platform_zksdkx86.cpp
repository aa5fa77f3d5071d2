// The SDK stand-in: its frame reader and block lengths on bytes, and the
// library itself, loaded like the plug-in loads it, against the device
// simulator over loopback (direct, through the name service, through the
// relay).
#include "zksdk_peer.h"

#include <zksdkx86/zkwire.h>

#include <gtest/gtest.h>

#include <QLibrary>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

using zkwire::FrameReader;

// Two encoded frames are joined and fed to one reader in pieces of different sizes. The result
// must not depend on where the pieces are cut.
TEST(ZkWire, FramesComeOutWholeHoweverTheBytesArrive)
{
    // The first frame carries a block and a pair with an empty value, the second has neither. A
    // reader that mixed up the frame boundary or dropped empty text would show it in the
    // comparisons below.
    const std::vector<unsigned char> block{1, 2, 3, 4, 5};
    const zkwire::Pairs pairs{{"COMMAND", "2147483650"}, {"RESULT", "SUCCESSED"}, {"EMPTY", ""}};
    std::vector<unsigned char> two = zkwire::Encode(pairs, block.data(), block.size());
    const std::vector<unsigned char> second = zkwire::Encode({{"A", "b"}}, nullptr, 0);
    two.insert(two.end(), second.begin(), second.end());

    // The whole size puts both frames into a single Feed, 1 splits even the length fields, and 7
    // cuts without regard to field boundaries.
    for (std::size_t chunk : {two.size(), std::size_t(1), std::size_t(7)}) {
        SCOPED_TRACE(chunk);
        FrameReader reader;
        std::vector<zkwire::Frame> frames;
        for (std::size_t at = 0; at < two.size(); at += chunk) {
            // The last piece is usually shorter than the chunk, so the size is capped at what
            // remains.
            reader.Feed(two.data() + at, std::min(chunk, two.size() - at));
            zkwire::Frame f;
            FrameReader::Status st;
            // One Feed may complete more than one frame, so Next is called until it stops giving
            // them. With the whole stream fed at once this loop runs twice.
            while ((st = reader.Next(&f)) == FrameReader::HaveFrame)
                frames.push_back(f);
            // Running out of bytes in the middle of a frame is a normal state and must be told
            // apart from Broken.
            ASSERT_EQ(st, FrameReader::NeedMore);
        }
        // Fatal on a mismatch, since the checks below index both frames.
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].pairs, pairs);
        EXPECT_EQ(frames[0].block, block);
        EXPECT_EQ(*frames[1].Find("A"), "b");
        EXPECT_TRUE(frames[1].block.empty());
    }
}

// Each case feeds one malformed stream to a fresh reader, which must report Broken with an error
// text instead of waiting for more bytes.
TEST(ZkWire, MalformedStreamsBreakTheReader)
{
    // Puts the four-byte length in front of a body. The length counts the body alone, so a body of
    // three bytes yields seven. It is copied in host byte order, which is little-endian on x86.
    auto frame = [](std::vector<unsigned char> body) {
        std::vector<unsigned char> out{0, 0, 0, 0};
        const std::uint32_t n = std::uint32_t(body.size());
        std::memcpy(out.data(), &n, 4);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    // A body is a 16-bit pair count, then a 16-bit length and the text for each key and value,
    // then a 32-bit block length and the block. So {1, 0, 5, 0, 'a'} announces a five-byte key and
    // holds one byte of it. The first case is a bare length of 0x00800001, one above 8 MiB, which
    // must be rejected before any body arrives.
    const struct {
        const char *name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"longer than the limit", {0x01, 0x00, 0x80, 0x00}},
        {"shorter than its fields", frame({0, 0, 0})},
        {"too many pairs", frame({65, 0, 0, 0, 0, 0})},
        {"text too long", frame({1, 0, 0x00, 0x04})},
        {"pair past the frame", frame({1, 0, 5, 0, 'a'})},
        {"NUL in a key", frame({1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"block length too large", frame({0, 0, 9, 0, 0, 0, 1})},
        {"block length too small", frame({0, 0, 0, 0, 0, 0, 1})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FrameReader reader;
        reader.Feed(c.bytes.data(), c.bytes.size());
        zkwire::Frame f;
        EXPECT_EQ(reader.Next(&f), FrameReader::Broken);
        EXPECT_FALSE(reader.Error().empty());
        // A well-formed frame after the damage must not revive the reader: once the framing is
        // lost, it cannot know where the next frame starts.
        const std::vector<unsigned char> good = zkwire::Encode({{"A", "b"}}, nullptr, 0);
        reader.Feed(good.data(), good.size());
        EXPECT_EQ(reader.Next(&f), FrameReader::Broken);  // stays broken
    }
}

// The size of a request block depends on its command and, for some commands, on counts stored
// inside the block. Each row plants up to two such values and gives the expected total.
TEST(ZkWire, RequestBlockLengthsFollowTheirCounts)
{
    // Offset 0 can serve as "no field" because none of the rows needs a value planted there.
    struct Case {
        std::uint32_t command;
        std::size_t field;  // where a value goes (0: none)
        std::uint32_t value;
        std::size_t field2;
        std::uint32_t value2;
        std::size_t size;
    };
    // Command 7 with a count of 2 at byte 2 gives 32 + 2 * 368 = 768. Command 4352 with 104 at
    // byte 28 gives 64 + 104 = 168, while 3 in the same place is refused. A size of 0 means
    // refused, as for the unknown command 77 and for the count 0xFFFFFFFF, which must not wrap
    // round to a small size.
    const Case cases[] = {
        {1, 0, 0, 0, 0, 96},
        {5, 0, 0, 0, 0, 32},
        {7, 2, 2, 0, 0, 32 + 2 * 368},
        {9, 12, 3, 0, 0, 60},
        {4096, 8, 0, 0, 0, 56},
        {4096, 8, 8, 52, 3, 56 + 3 * 96},
        {4352, 0, 0, 0, 0, 64},
        {4352, 8, 8000, 28, 104, 168},
        {4352, 8, 8000, 28, 3, 0},
        {8448, 160, 2, 0, 0, 172},
        {8449, 172, 4, 0, 0, 192},
        {8450, 56, 1, 0, 0, 1140},
        {12288, 32, 3, 0, 0, 48},
        {16384, 60, 2, 0, 0, 256},
        {16385, 0, 0, 0, 0, 204},
        {20480, 8, 4, 0, 0, 28},
        {24576, 0, 0, 0, 0, 88},
        {28672, 0, 0, 0, 0, 20},
        {196608, 0, 0, 0, 0, 1076},
        {77, 0, 0, 0, 0, 0},
        {8450, 56, 0xFFFFFFFF, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        // 256 zero bytes cover the highest planted field, which ends at byte 176. Some expected
        // sizes are larger, such as 1140, so the function may read the count fields but not the
        // whole block it measures.
        std::vector<unsigned char> block(256, 0);
        if (c.field)
            std::memcpy(block.data() + c.field, &c.value, 4);
        if (c.field2)
            std::memcpy(block.data() + c.field2, &c.value2, 4);
        EXPECT_EQ(zkwire::RequestBlockSize(c.command, block.data()), c.size);
    }
    // Without a block there are no counts to read, and the answer is 0 even for a command of fixed
    // size.
    EXPECT_EQ(zkwire::RequestBlockSize(1, nullptr), 0u);
}

// The library as the plug-in loads it, once per process.
struct Sdk {
    QLibrary library;
    // Stays 0 when the library did not load. The fixture's SetUp tests this before a test uses the
    // function pointers.
    int handle = 0;
    ZkCreateDeviceFn createDevice = nullptr;
    ZkSetResponseFunctionFn setResponse = nullptr;
    ZkSetNotifyFn setConnect = nullptr, setDisconnect = nullptr;
    ZkSetDeviceSessionIDFn setSessionId = nullptr;
    ZkRequestCmdFn request = nullptr;
    ZkDeleteDeviceFn deleteDevice = nullptr;

    // The static local is initialised once, even when several threads arrive together. The object
    // is not deleted, so a callback that runs late in the process can still reach the SDK through
    // it.
    static Sdk &Get()
    {
        static Sdk *sdk = [] {
            auto *s = new Sdk;
            s->library.setFileName(orvtest::binDir() + QStringLiteral("/ZKSDKx86.so"));
            // A failed load still returns an object, with handle 0 and null function pointers, so
            // that SetUp can print the loader's error text.
            if (s->library.load()) {
                s->handle = reinterpret_cast<ZkCreateSDKExFn>(s->library.resolve("CreateSDKEx"))(4);
                s->createDevice = reinterpret_cast<ZkCreateDeviceFn>(s->library.resolve("CreateDevice"));
                s->setResponse = reinterpret_cast<ZkSetResponseFunctionFn>(s->library.resolve("SetResponseFunction"));
                s->setConnect = reinterpret_cast<ZkSetNotifyFn>(s->library.resolve("SetConnectNotify"));
                s->setDisconnect = reinterpret_cast<ZkSetNotifyFn>(s->library.resolve("SetDisconnectNotify"));
                s->setSessionId = reinterpret_cast<ZkSetDeviceSessionIDFn>(s->library.resolve("SetDeviceSessionID"));
                s->request = reinterpret_cast<ZkRequestCmdFn>(s->library.resolve("RequestCmd"));
                s->deleteDevice = reinterpret_cast<ZkDeleteDeviceFn>(s->library.resolve("DeleteDevice"));
            }
            return s;
        }();
        return *sdk;
    }
};

// What a device's callbacks saw.
struct Seen {
    // One connect or disconnect report. The socket number comes from SOCKET_TYPE in the callback's
    // record, and error stays empty when that record has no ERROR_STR.
    struct Notice {
        bool up;
        int socket;
        std::string error;
    };
    // One answer or event. The code is the record's COMMAND, which for an answer is the request's
    // number with the top bit set: request 2 comes back as 0x80000002. The block is a copy and
    // stays empty when the callback got none.
    struct Reply {
        std::uint32_t code;
        std::string result;
        std::vector<unsigned char> block;
    };
    // Guards both vectors, since callbacks may append while a test polls. It is mutable so that
    // the const counting methods can lock it.
    mutable std::mutex mutex;
    std::vector<Notice> notices;
    std::vector<Reply> replies;

    // Counts the notices of one direction. The default socket of -1 matches any socket, while 0
    // and up selects one.
    int Count(bool up, int socket = -1) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const Notice &x : notices)
            n += x.up == up && (socket < 0 || x.socket == socket);
        return n;
    }
    // Counts the answers that carry the given code, under the same lock as the callback that adds
    // them.
    int Replies(std::uint32_t code) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const Reply &r : replies)
            n += r.code == code;
        return n;
    }
};

// Copies the four bytes instead of casting the pointer, so p needs no alignment.
std::uint32_t U32(const unsigned char *p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Registers the three callbacks (which starts the connections).
void Watch(int device, const std::shared_ptr<Seen> &seen)
{
    Sdk &sdk = Sdk::Get();
    // The lambda holds its own shared_ptr, so seen outlives the test's copy for as long as the SDK
    // keeps the callback. The release test further down counts on this to tell when the callbacks
    // are gone.
    sdk.setResponse(sdk.handle, device, [seen](_KeyToValues *r, unsigned char *block) {
        Seen::Reply reply{zkwire::ParseUnsigned(r->Find("COMMAND")), r->Find("RESULT") ? r->Find("RESULT") : "", {}};
        // The length at byte 4 leaves out the 36-byte header: a length of 16 means 52 bytes are
        // copied. The copy is needed because the checks run after the callback has returned.
        if (block)  // exactly 36 + the data length: AddressSanitizer checks the copy
            reply.block.assign(block, block + 36 + U32(block + 4));
        std::lock_guard<std::mutex> lock(seen->mutex);
        seen->replies.push_back(std::move(reply));
    });
    // Builds one handler for each direction, with up fixed at registration, because the handler
    // stores the direction from up and not from the record.
    auto notice = [seen](bool up) {
        return [seen, up](_KeyToValues *r) {
            std::lock_guard<std::mutex> lock(seen->mutex);
            seen->notices.push_back({up, int(zkwire::ParseUnsigned(r->Find("SOCKET_TYPE"))),
                                     r->Find("ERROR_STR") ? r->Find("ERROR_STR") : ""});
        };
    };
    sdk.setConnect(sdk.handle, device, notice(true));
    sdk.setDisconnect(sdk.handle, device, notice(false));
}

// Fills a connection record and returns the device handle, which is negative when the SDK refuses
// the record. The record is a local, so the SDK has to take what it needs before createDevice
// returns.
int Create(const std::vector<std::pair<const char *, std::string>> &pairs)
{
    _KeyToValues record(20, 1024);
    for (const auto &p : pairs)
        record.Add(p.first, p.second.c_str());
    return Sdk::Get().createDevice(Sdk::Get().handle, &record);
}

// Sends a zero-filled block of the given size. With zero counts the size has to be the command's
// base size, for example 56 bytes for command 4096 as in the length table above.
bool Send(int device, std::uint32_t command, std::size_t size, std::initializer_list<std::pair<std::size_t, std::uint32_t>> fields = {})
{
    _KeyToValues record(20, 1024);
    record.Add("COMMAND", std::to_string(command).c_str());
    // Ownership passes to the SDK, which frees the block whether it accepts or refuses the
    // request. It therefore comes from calloc, and nothing here may free or touch it after the
    // call.
    auto *block = static_cast<unsigned char *>(std::calloc(size, 1));
    for (const auto &f : fields)
        std::memcpy(block + f.first, &f.second, 4);
    return Sdk::Get().request(Sdk::Get().handle, device, &record, block, 0);
}

class ZkSdk : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test calls through a null
    // function pointer.
    void SetUp() override { ASSERT_NE(Sdk::Get().handle, 0) << qPrintable(Sdk::Get().library.errorString()); }
    // Type 2 names a device by address and port, here the simulator's port on loopback. No
    // connection starts until the callbacks are registered.
    int Direct(zksdktest::DeviceSim &sim)
    {
        return Create({{"SOCKET_TYPE", "2"}, {"ADDRESS", "127.0.0.1"}, {"PORT", std::to_string(sim.port())}});
    }
};

// Follows one device from creation to its answers, comparing what the callbacks saw with what the
// simulator logged.
TEST_F(ZkSdk, DirectDeviceReportsItsSixSocketsAndAnswersOnTheRightOne)
{
    zksdktest::DeviceSim sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--cameras"), QStringLiteral("3"), QStringLiteral("--video"),
                           orvtest::fixturesDir() + QStringLiteral("/rtp/h264_640x360.h264"), QStringLiteral("--frames"),
                           QStringLiteral("5")}));
    auto seen = std::make_shared<Seen>();
    const int device = Direct(sim);
    ASSERT_GE(device, 0);
    // A request before the sockets are up waits for them.
    EXPECT_TRUE(Send(device, 2, 32));
    Watch(device, seen);
    ASSERT_TRUE(orvtest::waitUntil([&] { return seen->Count(true) == 6; }));
    // A total of six could also come from one socket reporting twice and another not at all, so
    // each number is checked for exactly one notice.
    for (int k = 0; k < kZkSocketCount; ++k)
        EXPECT_EQ(seen->Count(true, k), 1) << k;
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^HELLO .* via=direct$"), 6));

    // Set after command 2 was accepted and before commands 1 and 4096 are sent. That is why the
    // checks below expect an empty session for 2 and SID-9 for 1.
    Sdk::Get().setSessionId(Sdk::Get().handle, device, "SID-9");
    EXPECT_TRUE(Send(device, 1, 96));
    EXPECT_TRUE(Send(device, 4096, 56));
    sim.command("EVENT 1");
    // 0x80001000 is the answer to 4096 and comes five times, matching the simulator's --frames 5.
    // 0x80005000 answers no request made here: the EVENT command causes it.
    ASSERT_TRUE(orvtest::waitUntil([&] {
        return seen->Replies(0x80000002) == 1 && seen->Replies(0x80001000) == 5 && seen->Replies(0x80005000) == 1;
    }));
    // The two requests went out on different sockets: the simulator may log
    // them in either order, each after its answer.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX .* cmd=1 ")));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX .* cmd=4096 ")));
    const auto info = sim.received(2), login = sim.received(1), live = sim.received(4096);
    ASSERT_EQ(info.size(), 1);
    // The socket depends on the command: 2 travels on socket 0, 1 on socket 5 and 4096 on socket
    // 1.
    EXPECT_EQ(info[0].socket, 0);
    EXPECT_EQ(info[0].block.size(), 32);
    EXPECT_EQ(info[0].session, QString());
    ASSERT_EQ(login.size(), 1);
    EXPECT_EQ(login[0].socket, 5);
    EXPECT_EQ(login[0].session, QStringLiteral("SID-9"));
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live[0].socket, 1);
    std::lock_guard<std::mutex> lock(seen->mutex);
    for (const auto &r : seen->replies) {
        EXPECT_EQ(r.result, "SUCCESSED");
        ASSERT_GE(r.block.size(), 36u);
        // The code stands twice in an answer, in the record's COMMAND and in the first four bytes
        // of the block, and both must agree.
        EXPECT_EQ(U32(r.block.data()), r.code);
        // Byte 816 of this answer holds the number of cameras, here the 3 given to the simulator
        // at its start.
        if (r.code == 0x80000002)
            EXPECT_EQ(U32(r.block.data() + 816), 3u);
    }
    Sdk::Get().deleteDevice(Sdk::Get().handle, device);
}

// Covers requests refused outright, then the loss of a single socket and its return when a request
// needs it.
TEST_F(ZkSdk, RefusesWhatItCannotSend)
{
    zksdktest::DeviceSim sim;
    ASSERT_TRUE(sim.start());
    auto seen = std::make_shared<Seen>();
    const int device = Direct(sim);
    ASSERT_GE(device, 0);
    Watch(device, seen);
    ASSERT_TRUE(orvtest::waitUntil([&] { return seen->Count(true) == 6; }));

    // Each refused block is freed by the SDK: the leak check would see it.
    EXPECT_FALSE(Send(device, 77, 32));
    // A device number that was not handed out is refused like an unknown command.
    EXPECT_FALSE(Send(device + 1000, 2, 32));
    // The record exists but has no COMMAND, so there is nothing to derive a block size from. The
    // next call goes further and passes no record at all.
    _KeyToValues noCommand(20, 1024);
    EXPECT_FALSE(Sdk::Get().request(Sdk::Get().handle, device, &noCommand, std::calloc(32, 1), 0));
    EXPECT_FALSE(Sdk::Get().request(Sdk::Get().handle, device, nullptr, std::calloc(32, 1), 0));

    sim.command("DROP 1");
    ASSERT_TRUE(orvtest::waitUntil([&] { return seen->Count(false, 1) == 1; }));
    {
        // The lock is held only for this look at the newest notice, which is the drop, since the
        // six connects were already in.
        std::lock_guard<std::mutex> lock(seen->mutex);
        EXPECT_FALSE(seen->notices.back().error.empty());
    }
    EXPECT_TRUE(Send(device, 2, 32));  // the others stay up
    EXPECT_TRUE(orvtest::waitUntil([&] { return seen->Replies(0x80000002) == 1; }));
    EXPECT_EQ(seen->Count(true, 1), 1);  // the lost one stays down

    // A request on the lost socket opens it again, and waits for it.
    EXPECT_TRUE(Send(device, 4096, 56));
    EXPECT_TRUE(orvtest::waitUntil([&] { return seen->Count(true, 1) == 2; }));
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ socket=1 cmd=4096 ")));
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^HELLO .* socket=1 "), 2));
    // Six first connects plus the one reopened socket. A higher count would mean that sockets
    // still in use had been reconnected too.
    EXPECT_EQ(seen->Count(true), 7);
    Sdk::Get().deleteDevice(Sdk::Get().handle, device);
}

// The name service does not know this id, so the sockets have nowhere to connect. Unlike a socket
// that was up and then dropped, they must refuse a request instead of queuing it.
TEST_F(ZkSdk, ASocketWithoutAnAddressRefuses)
{
    zksdktest::DeviceSim sim;
    ASSERT_TRUE(sim.start({}, true));
    auto seen = std::make_shared<Seen>();
    // Creation succeeds because the record itself is complete. The failed lookup shows only later,
    // as six disconnect notices.
    const int device = Create({{"SOCKET_TYPE", "8"},
                               {"DVRNS_ADDRESS", sim.nsAddress().toStdString()},
                               {"DVRNS_PORT", "9991"},
                               {"DVRNS_ID", "nobody"}});
    ASSERT_GE(device, 0);
    Watch(device, seen);
    ASSERT_TRUE(orvtest::waitUntil([&] { return seen->Count(false) == 6; }));
    EXPECT_FALSE(Send(device, 2, 32));
    EXPECT_FALSE(Send(device, 4096, 56));
    // No greeting reached the simulator, so the failure came before any connection to a device.
    EXPECT_EQ(sim.count(QStringLiteral("^HELLO ")), 0);
    Sdk::Get().deleteDevice(Sdk::Get().handle, device);
}

// These records fail at creation with a negative number, so there is no device to watch or delete
// afterwards.
TEST_F(ZkSdk, ConnectionRecordsThatNameNoDeviceAreRefused)
{
    EXPECT_LT(Create({}), 0);
    // An address and a port do not help when the type is not one the SDK accepts.
    EXPECT_LT(Create({{"SOCKET_TYPE", "3"}, {"ADDRESS", "127.0.0.1"}, {"PORT", "1"}}), 0);
    EXPECT_LT(Create({{"SOCKET_TYPE", "2"}, {"ADDRESS", ""}, {"PORT", "1"}}), 0);
    // Type 8 goes through the name service, and an id without the service's address leads nowhere.
    EXPECT_LT(Create({{"SOCKET_TYPE", "8"}, {"DVRNS_ID", "x"}}), 0);
    _KeyToValues record(20, 1024);
    EXPECT_LT(Sdk::Get().createDevice(Sdk::Get().handle + 100, &record), 0);
}

// Creating the device succeeds although nothing listens on the port. The failure arrives through
// the disconnect callback, once for each of the six sockets.
TEST_F(ZkSdk, AnUnreachableDeviceReportsEverySocketLost)
{
    const quint16 closed = orvtest::freeTcpPort();
    auto seen = std::make_shared<Seen>();
    const int device = Create({{"SOCKET_TYPE", "2"}, {"ADDRESS", "127.0.0.1"}, {"PORT", std::to_string(closed)}});
    ASSERT_GE(device, 0);
    Watch(device, seen);
    ASSERT_TRUE(orvtest::waitUntil([&] { return seen->Count(false) == 6; }));
    EXPECT_EQ(seen->Count(true), 0);
    Sdk::Get().deleteDevice(Sdk::Get().handle, device);
}

TEST_F(ZkSdk, NameServiceAndRelayLeadToTheDevice)
{
    zksdktest::DeviceSim sim;
    ASSERT_TRUE(sim.start({}, true));
    const std::string ns = sim.nsAddress().toStdString();
    // simLine is the pattern of the line the simulator logs for this route, and reaches tells
    // whether the six sockets should come up.
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, std::string>> record;
        bool reaches;
        const char *simLine;
    };
    // The relay accepts an address with or without a port. Both rows expect the same log line, so
    // leaving the port out must lead to the same relay.
    const Case cases[] = {
        {"name service", {{"SOCKET_TYPE", "8"}, {"DVRNS_ADDRESS", ns}, {"DVRNS_PORT", "9991"}, {"DVRNS_ID", "dev1"}}, true,
         "^NS LOOKUP id=dev1 found$"},
        {"unknown id", {{"SOCKET_TYPE", "8"}, {"DVRNS_ADDRESS", ns}, {"DVRNS_PORT", "9991"}, {"DVRNS_ID", "nobody"}}, false,
         "^NS LOOKUP id=nobody unknown$"},
        {"relay", {{"SOCKET_TYPE", "7"}, {"P2P_PEER_ID", "peer1"}, {"P2P_SUFFIX", "sfx"}, {"ADDRESS", ns}}, true,
         "^RELAY peer=peer1 suffix=sfx ok$"},
        {"relay with its port", {{"SOCKET_TYPE", "7"}, {"P2P_PEER_ID", "peer1"}, {"P2P_SUFFIX", "sfx"}, {"ADDRESS", ns + ":9992"}},
         true, "^RELAY peer=peer1 suffix=sfx ok$"},
        {"unknown peer", {{"SOCKET_TYPE", "7"}, {"P2P_PEER_ID", "peer1"}, {"P2P_SUFFIX", "other"}, {"ADDRESS", ns}}, false,
         "^RELAY peer=peer1 suffix=other unknown$"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One simulator serves all the cases, so its log grows. The two relay rows log the same
        // line: the second starts with a count of 1 and has to wait for 2, or it would pass on the
        // first row's line.
        const int lines = sim.count(QString::fromLatin1(c.simLine));
        const int hellos = sim.count(QStringLiteral("^HELLO "));
        auto seen = std::make_shared<Seen>();
        const int device = Create(c.record);
        ASSERT_GE(device, 0);
        Watch(device, seen);
        if (c.reaches) {
            ASSERT_TRUE(orvtest::waitUntil([&] { return seen->Count(true) == 6; }));
            EXPECT_TRUE(sim.waitFor(QStringLiteral("^HELLO "), hellos + 6));
            EXPECT_TRUE(Send(device, 2, 32));
            EXPECT_TRUE(orvtest::waitUntil([&] { return seen->Replies(0x80000002) == 1; }));
        } else {
            // A failed lookup must end in a notice for each socket, so that a host is not left
            // waiting for a connection.
            ASSERT_TRUE(orvtest::waitUntil([&] { return seen->Count(false) == 6; }));
            EXPECT_EQ(seen->Count(true), 0);
        }
        EXPECT_TRUE(sim.waitFor(QString::fromLatin1(c.simLine), lines + 1));
        Sdk::Get().deleteDevice(Sdk::Get().handle, device);
    }
}

// Deleting a device must stop its callbacks, free them and close its connections, without
// reporting those closes as losses.
TEST_F(ZkSdk, NoCallbackAfterDeleteDeviceAndTheCallbacksAreReleased)
{
    zksdktest::DeviceSim sim;
    ASSERT_TRUE(sim.start());
    auto seen = std::make_shared<Seen>();
    const int device = Direct(sim);
    ASSERT_GE(device, 0);
    Watch(device, seen);
    ASSERT_TRUE(orvtest::waitUntil([&] { return seen->Count(true) == 6; }));
    Sdk::Get().deleteDevice(Sdk::Get().handle, device);
    // The SDK dropped its copies of the callbacks, and with them theirs of seen.
    EXPECT_TRUE(orvtest::waitUntil([&] { return seen.use_count() == 1; }));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^CLOSED "), 6));
    // Checked after the simulator has seen all six connections close, so a wrongly sent disconnect
    // notice has had its chance to arrive.
    EXPECT_EQ(seen->Count(false), 0);
    EXPECT_FALSE(Send(device, 2, 32));
    Sdk::Get().deleteDevice(Sdk::Get().handle, device);  // twice: nothing
}

// The response callback deletes the device it is being called for. The SDK must not wait there for
// running callbacks to end, because it would be waiting for this very one.
TEST_F(ZkSdk, ACallbackMayDeleteItsOwnDevice)
{
    zksdktest::DeviceSim sim;
    ASSERT_TRUE(sim.start());
    const int device = Direct(sim);
    ASSERT_GE(device, 0);
    auto seen = std::make_shared<Seen>();
    // Atomic because the callback may count while the test is polling the value.
    std::atomic<int> calls{0};
    Sdk &sdk = Sdk::Get();
    sdk.setResponse(sdk.handle, device, [&calls, device](_KeyToValues *, unsigned char *) {
        ++calls;
        Sdk::Get().deleteDevice(Sdk::Get().handle, device);
    });
    // Watch is not used here, as it would install its own response handler in place of the
    // deleting one.
    sdk.setConnect(sdk.handle, device, [seen](_KeyToValues *r) {
        std::lock_guard<std::mutex> lock(seen->mutex);
        seen->notices.push_back({true, int(zkwire::ParseUnsigned(r->Find("SOCKET_TYPE"))), ""});
    });
    // Does nothing, but is still registered, because registering the three callbacks is what
    // starts the connections.
    sdk.setDisconnect(sdk.handle, device, [](_KeyToValues *) {});
    ASSERT_TRUE(orvtest::waitUntil([&] { return seen->Count(true) == 6; }));
    EXPECT_TRUE(Send(device, 2, 32));
    // The result is ignored because both outcomes are valid: the first answer may or may not have
    // deleted the device by now.
    Send(device, 3, 32);  // refused once the first answer deleted the device
    ASSERT_TRUE(orvtest::waitUntil([&] { return calls.load() >= 1; }));
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^CLOSED "), 6));
    // Read only after all six connections have closed. Even if command 3 was accepted, its answer
    // must not reach the callback of a deleted device.
    EXPECT_EQ(calls.load(), 1);
}

} // namespace
