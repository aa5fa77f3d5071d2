// Devport6's live object in process: its stream and event functions on
// hand-made packets and a clock seam, its channel-status and listing
// parsers, and its connections, logins and channel sets against the
// device simulator through the SDK stand-in.

#include "devport6_testkit.h"
#include "zksdk_peer.h"

#include <devport6/core/devport6live.h>
#include <devport6/sdk/sdkdeviceregistry.h>
#include <pdi/decoderrecords.h>
#include <pdi/pdiparams.h>
#include <common/serialization.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

using namespace devport6;

namespace {

using d6test::Put32;

// A clock the test moves by hand.
struct FakeClock {
    // Held through a shared pointer so that the function given out by Fn keeps the count alive on
    // its own. The count is in milliseconds, and being atomic it may be read by another thread
    // while the test advances it.
    std::shared_ptr<std::atomic<qint64>> ms = std::make_shared<std::atomic<qint64>>(1700000000000);
    // The returned function shares the count and doesn't copy its value, so a later Advance is
    // seen by an object that was given the clock earlier.
    CPDILive::Clock Fn() const
    {
        auto p = ms;
        return [p] { return p->load(); };
    }
    void Advance(qint64 by) { *ms += by; }
};

// What the host's handlers got. Declared before the live object: the SDK's
// threads may notify it until the object is gone.
struct Host {
    // One delivered packet. What a, b and c hold depends on mediaType: width and height for video
    // (c stays 0), channels, rate and clock rate for audio.
    struct Frame {
        int mediaType, channel, codec, frameType, a, b, c;
        std::vector<unsigned char> data;
        qint64 captureTime;
        int captureMs;
    };
    // Guards the three vectors below, since handlers may run on the SDK's threads. Tests that feed
    // a packet or event by hand read the vectors directly: there the handler has run by the time
    // the call returns.
    std::mutex mutex;
    std::vector<Frame> frames;
    std::vector<_PDIEVENTDATA> events;
    std::vector<int> codes;

    void Attach(CCameraHandlerManager &m)
    {
        m.RegisterStreamHandler(&Host::OnStream, this);
        m.RegisterNotifyHandler(&Host::OnNotify, this);
    }
    // Fills the frame before taking the lock, so the copy of the payload doesn't hold up other
    // handlers or a polling test.
    static void OnStream(PDIHANDLE, _PDISTREAMDATA *d, void *user)
    {
        auto *self = static_cast<Host *>(user);
        Frame f{d->mediaType, d->channel, 0, 0, 0, 0, 0, std::vector<unsigned char>(d->data, d->data + d->dataLength),
                d->captureTime, d->captureMs};
        // The media header is untyped and mediaType alone says what it points to. Anything but 1
        // is read as an audio header, so a packet that is neither video nor audio must be dropped
        // before it gets here.
        if (d->mediaType == 1) {
            const auto *v = static_cast<const _PDIDATAVIDEO *>(d->mediaHeader);
            f.codec = v->codec;
            f.frameType = v->frameType;
            f.a = v->width;
            f.b = v->height;
        } else {
            const auto *a = static_cast<const _PDIDATAAUDIO *>(d->mediaHeader);
            f.codec = a->codec;
            f.a = a->channels;
            f.b = a->rate;
            f.c = a->clockRate;
        }
        std::lock_guard<std::mutex> lock(self->mutex);
        self->frames.push_back(std::move(f));
    }
    static void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
    {
        auto *self = static_cast<Host *>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->codes.push_back(msg->code);
        // Only code 50 carries an event record in its payload. Other codes leave just their
        // number, so codes may be longer than events.
        if (msg->code == 50)
            self->events.push_back(*reinterpret_cast<const _PDIEVENTDATA *>(msg->payload));
    }
    // Gives a copy made under the lock, so the caller can count in it while more notifications
    // arrive.
    std::vector<int> Codes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return codes;
    }
    size_t FrameCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.size();
    }
};

// A stream packet of `data` bytes of payload; the length at 140 as given.
std::vector<unsigned char> Packet(int kind, int codec, int flag88, int length, std::size_t dataBytes, int header = 0)
{
    // 160 bytes of fixed fields, then the payload. The time is seconds at 40 and microseconds at
    // 44, so 456789 must come out as 456 ms; the channel at 64 is 5.
    std::vector<unsigned char> b = d6test::Reply(0x80001000, 160 + dataBytes);
    Put32(b, 40, 1700000123);
    Put32(b, 44, 456789);
    Put32(b, 64, 5);
    Put32(b, 72, std::uint32_t(kind));
    Put32(b, 76, 1280);
    Put32(b, 80, 720);
    Put32(b, 84, std::uint32_t(codec));
    b[88] = std::uint8_t(flag88);
    Put32(b, 92, std::uint32_t(header));
    // Written as given, whatever dataBytes is, so a test can claim 41 bytes with 40 present, or
    // -1, which is stored as 0xFFFFFFFF.
    Put32(b, 140, std::uint32_t(length));
    // Byte i holds i (modulo 256), so the first delivered byte tells where in the payload the
    // delivery began.
    for (std::size_t i = 0; i < dataBytes; ++i)
        b[160 + i] = std::uint8_t(i);
    return b;
}

// Bits at 36, error at 40, value at 44 and channel at 48. The defaults give a record that is
// accepted; a non-zero error or another code makes one that must be ignored.
std::vector<unsigned char> Event(std::uint32_t bits, int channel, int value = 7, int error = 0,
                                 std::uint32_t code = 0x80005000)
{
    std::vector<unsigned char> b = d6test::Reply(code, 100);
    Put32(b, 36, bits);
    Put32(b, 40, std::uint32_t(error));
    Put32(b, 44, std::uint32_t(value));
    Put32(b, 48, std::uint32_t(channel));
    return b;
}

// A channel-status reply with the count at 44 and `entries` whole entries.
std::vector<unsigned char> StatusReply(std::uint32_t count, int entries)
{
    // Entries are 228 bytes each from offset 64, so two of them make a reply of 64 + 456 = 520
    // bytes. The count is stored apart from that and may claim more than is there.
    std::vector<unsigned char> b = d6test::Reply(0x80009000, 64 + 228 * std::size_t(entries));
    Put32(b, 44, count);
    return b;
}
// Points into the vector's own storage: entry 1 starts at 64 + 228 = 292. The pointer is good only
// until the vector is resized.
unsigned char *Entry(std::vector<unsigned char> &b, int i) { return b.data() + 64 + 228 * i; }

SdkReplyBuffer Buffer(std::vector<unsigned char> b) { return std::make_shared<const std::vector<unsigned char>>(std::move(b)); }

// Runs one reply through the status parser and returns the items it made. The event test calls it
// for its side effect instead: parsing an entry can also clear the video-loss latch of a channel.
std::vector<CPDIChannelStatus> Items(CPDILive &live, std::vector<unsigned char> reply)
{
    CPDIChannelStatusParam param;
    live.AddStatusEntries(param, {Buffer(std::move(reply))});
    return param.GetStatusItems().toVector().toStdVector();
}

QString ValueOf(const std::vector<CPDIChannelStatus> &items, int channel, int type)
{
    for (const CPDIChannelStatus &item : items)
        if (item.GetChannel() == channel && item.GetStatusType() == type)
            return item.GetValue();
    return QStringLiteral("<none>");
}

} // namespace

// The same SDK codec number means different things by kind: 1 becomes 3 for video but 2 for audio.
// An unlisted number such as 99 falls back to 2 for video and 0 for audio. For video, the flag at
// 88 gives frame type 1 when set and 2 when clear.
TEST(Devport6LiveFrames, CodecsKeyFramesAndLengthsFollowTheTable)
{
    struct Case {
        // The first three go into the packet and the last two are expected back. The frame type of
        // the audio rows is not checked.
        int kind, sdkCodec, flag88, pdiCodec, frameType;
    } cases[] = {
        {1, 1, 1, 3, 1}, {1, 2, 0, 4, 2}, {1, 4, 0, 1, 2}, {1, 8, 1, 2, 1}, {1, 99, 0, 2, 2},
        {2, 1, 0, 2, 0}, {2, 2, 0, 3, 0}, {2, 4, 0, 1, 0}, {2, 8, 0, 5, 0}, {2, 99, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.sdkCodec);
        // A new host and live object for each row, so the single frame expected below can only
        // come from this row's packet.
        Host host;
        CPDILive live;
        host.Attach(live);
        const auto p = Packet(c.kind, c.sdkCodec, c.flag88, 40, 40);
        // Called as the SDK would call it, with the live object as the user pointer.
        CPDILive::OnStreamPacket(p.data(), &live);
        ASSERT_EQ(host.frames.size(), 1u);
        const Host::Frame &f = host.frames[0];
        EXPECT_EQ(f.mediaType, c.kind);
        EXPECT_EQ(f.channel, 5);
        EXPECT_EQ(f.codec, c.pdiCodec);
        EXPECT_EQ(f.data.size(), 40u);
        EXPECT_EQ(f.captureTime, 1700000123);
        EXPECT_EQ(f.captureMs, 456);
        if (c.kind == 1) {
            EXPECT_EQ(f.frameType, c.frameType);
            EXPECT_EQ(f.a, 1280);
            EXPECT_EQ(f.b, 720);
        } else {
            // channel, then the values at 80 and 76
            EXPECT_EQ(f.a, 5);
            // The words at 76 and 80 are width and height in a video packet. In an audio packet
            // they are the clock rate and the rate, so the values swap places here.
            EXPECT_EQ(f.b, 720);
            EXPECT_EQ(f.c, 1280);
        }
    }
}

TEST(Devport6LiveFrames, AudioHeadersAndLyingLengthsAreCheckedAgainstThePacket)
{
    Host host;
    CPDILive live;
    host.Attach(live);
    // header 12 of 332 bytes: 320 bytes from 12 into the data
    const auto audio = Packet(2, 1, 1, 332, 332, 12);
    CPDILive::OnStreamPacket(audio.data(), &live);
    ASSERT_EQ(host.frames.size(), 1u);
    // The length at 140 counts the audio header too: 332 - 12 leaves 320 bytes of sound.
    ASSERT_EQ(host.frames[0].data.size(), 320u);
    EXPECT_EQ(host.frames[0].data[0], 12);

    // None of these may reach the handler. The claims are checked against the real size of the
    // packet: 41 bytes with 40 present is already one too many, and so is a header of 41 in 40
    // bytes of data.
    const std::vector<unsigned char> dropped[] = {
        Packet(1, 1, 1, 41, 40),       // length at 140 past the packet
        Packet(1, 1, 1, -1, 40),       // negative length
        Packet(2, 1, 1, 40, 40, 41),   // header longer than the data
        Packet(2, 1, 1, 40, 40, -4),   // negative header
        Packet(3, 1, 1, 40, 40),       // neither video nor audio
        d6test::Reply(0x80001000, 100) // shorter than the fixed fields
    };
    for (const auto &p : dropped)
        CPDILive::OnStreamPacket(p.data(), &live);
    CPDILive::OnStreamPacket(nullptr, &live);
    // Still the one frame of the good packet above; the null packet is ignored as well.
    EXPECT_EQ(host.frames.size(), 1u);
}

// Two separate conditions hold back a video-loss notify: the channel's latch, and 3 seconds since
// creation or since the last one sent. The steps run at 2, 4 and 8 seconds after creation, so that
// each condition is seen working without the other.
TEST(Devport6LiveEvents, VideoLossIsLatchedUntilAStatusEntryRearmsIt)
{
    FakeClock clock;
    Host host;
    // The clock has to be passed at construction because the first 3 seconds are counted from
    // there.
    CPDILive live(clock.Fn());
    host.Attach(live);
    const auto loss = Event(0x8, 2, 33);
    // within 3 s of creation: no notify, but latched
    clock.Advance(2000);
    CPDILive::OnLiveEvent(loss.data(), 0, &live);
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(live.VideoLossLatched(2));

    auto status = StatusReply(1, 1);
    // Entry 0 starts at 64 and names channel 2 in its first word. The latch is cleared for the
    // channel named there, not for the entry's position in the reply.
    Put32(status, 64 + 0, 2);
    Put32(status, 64 + 212, 0x8000);
    Items(live, status);
    EXPECT_FALSE(live.VideoLossLatched(2));

    clock.Advance(2000);  // 4 s after creation
    CPDILive::OnLiveEvent(loss.data(), 0, &live);
    clock.Advance(4000);  // latched: silent
    // At 8 seconds the 3-second wait is long over, so only the latch can keep this one quiet.
    CPDILive::OnLiveEvent(loss.data(), 0, &live);
    // The one event is that of the 4-second mark. Bit 0x8 gives type 3, and the record's value
    // word, 33, arrives as vaData.
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].eventType, 3);
    EXPECT_EQ(host.events[0].channel, 2);
    EXPECT_EQ(host.events[0].vaData, 33);
    EXPECT_EQ(host.events[0].subKind, -1);

    Items(live, status);  // re-armed, 4 s after the last one sent
    CPDILive::OnLiveEvent(loss.data(), 0, &live);
    EXPECT_EQ(host.events.size(), 2u);
}

TEST(Devport6LiveEvents, BitsGiveMotionThenAlarmAndOtherRecordsNothing)
{
    FakeClock clock;
    Host host;
    CPDILive live(clock.Fn());
    host.Attach(live);
    // Bits 1 and 2 in one record give two notifications in a fixed order, type 2 and then type 6.
    // They come at once after creation: the 3-second wait of the video loss does not apply to
    // them.
    const auto both = Event(0x3, 4);
    CPDILive::OnLiveEvent(both.data(), 0, &live);
    ASSERT_EQ(host.events.size(), 2u);
    EXPECT_EQ(host.events[0].eventType, 2);
    EXPECT_EQ(host.events[0].subKind, -1);
    EXPECT_EQ(host.events[0].value, 2000);
    EXPECT_EQ(host.events[1].eventType, 6);
    EXPECT_EQ(host.events[1].subKind, 0);
    EXPECT_EQ(host.events[1].channel, 4);

    // Lets any waiting time run out, so that the silence below comes from the records themselves.
    clock.Advance(10000);
    // In turn: no bit set, a non-zero error, another record code, two channels out of range, and a
    // record of 40 bytes that ends before its value and channel words.
    const std::vector<unsigned char> ignored[] = {
        Event(0, 1), Event(0x3, 1, 0, 1), Event(0x3, 1, 0, 0, 0x80005001),
        Event(0x8, 512), Event(0x8, -1),  // outside the per-channel arrays
        d6test::Reply(0x80005000, 40),
    };
    for (const auto &e : ignored)
        CPDILive::OnLiveEvent(e.data(), 0, &live);
    EXPECT_EQ(host.events.size(), 2u);
}

TEST(Devport6LiveStatus, EntriesBecomeItemsOnlyAsFarAsTheReplyReaches)
{
    CPDILive live;
    auto reply = StatusReply(7, 2);  // the count passes the data
    // Points at the same bytes as the offsets 64 + 228 + n below. The reply is not resized while
    // it is in use.
    unsigned char *e = Entry(reply, 1);
    // This word does not number the items: the entry is looked up below as channel 1, its position
    // in the reply, and not as 9.
    Put32(reply, 64 + 228 + 0, 9);
    Put32(reply, 64 + 228 + 180, 2);
    // The words at 168 and 172 are joined into the single item "1920x1080".
    Put32(reply, 64 + 228 + 168, 1920);
    Put32(reply, 64 + 228 + 172, 1080);
    Put32(reply, 64 + 228 + 212, 0x1000);
    Put32(reply, 64 + 228 + 156, 3);
    // The 84 bytes run from 8 to 91 and the next field starts at 92. With no 0 in between, a read
    // up to the next 0 would run on into "model".
    std::memset(e + 8, 'a', 84);   // fills its field: ends at the field
    // Six bytes, so the closing 0 is copied too and ends the text inside its field.
    std::memcpy(e + 92, "model", 6);
    e[201] = 1;
    // Comes out as "-1" below: the byte is taken as signed.
    e[204] = 0xFF;
    const auto items = Items(live, reply);
    // Each entry gives 14 items, and only the two entries present are read although the count says
    // 7.
    EXPECT_EQ(items.size(), 28u);
    EXPECT_EQ(ValueOf(items, 1, 0x800000), "H265");
    EXPECT_EQ(ValueOf(items, 1, 0x1000000), "1920x1080");
    EXPECT_EQ(ValueOf(items, 1, 1), "2");
    EXPECT_EQ(ValueOf(items, 1, 0x10000), "1");
    EXPECT_EQ(ValueOf(items, 1, 0x4000000), QString(84, 'a'));
    EXPECT_EQ(ValueOf(items, 1, 0x8000000), "model");
    EXPECT_EQ(ValueOf(items, 1, 0x40000), "1");
    EXPECT_EQ(ValueOf(items, 1, 16), "-1");
    // Entry 0 was left as zeros. It still gives its full set of items, with "Unknown" for the
    // codec.
    EXPECT_EQ(ValueOf(items, 0, 0x800000), "Unknown");
    EXPECT_EQ(ValueOf(items, 0, 1), "1");

    // a reply too short for any entry, or counting none
    EXPECT_TRUE(Items(live, StatusReply(3, 0)).empty());
    auto cut = StatusReply(1, 1);
    // One whole entry needs 64 + 228 = 292 bytes. With 291 the entry is left out entirely rather
    // than read in part.
    cut.resize(cut.size() - 1);
    EXPECT_TRUE(Items(live, cut).empty());
}

TEST(Devport6LivePath, ShellListingsGiveNamesAndKinds)
{
    struct Case {
        const char *text;
        // Name, directory flag, file flag. The first field of a line sets the flags and the last
        // one is the name, so "d\t\tx\tlast" is the directory "last". Empty lines are skipped, and
        // a line with a single field is a name with neither flag.
        std::vector<std::tuple<QString, bool, bool>> want;
    } cases[] = {
        {"d\tbin\nf\tlog.txt\n", {{"bin", true, false}, {"log.txt", false, true}}},
        {"\n\nd\t\tx\tlast\n", {{"last", true, false}}},
        {"only", {{"only", false, false}}},
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The listing starts at 1120 in the reply; the extra byte leaves room for the 0 that ends
        // the text.
        std::vector<unsigned char> reply = d6test::Reply(0x80030000, 1120 + std::strlen(c.text) + 1);
        std::memcpy(reply.data() + 1120, c.text, std::strlen(c.text));
        DEC_FILE_ENTRIES entries;
        CPDILive::AddPathEntries(&entries, {Buffer(reply)});
        ASSERT_EQ(entries.size(), int(c.want.size()));
        for (int i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].name, std::get<0>(c.want[i]));
            EXPECT_EQ(entries[i].directory, std::get<1>(c.want[i]));
            EXPECT_EQ(entries[i].file, std::get<2>(c.want[i]));
        }
    }
    // a text without its 0 ends with the stored reply
    std::vector<unsigned char> open = d6test::Reply(0x80030000, 1120 + 5);
    std::memcpy(open.data() + 1120, "f\tabc", 5);
    DEC_FILE_ENTRIES entries;
    // The second reply ends at 100, well before the listing would start, and so adds nothing to
    // the one entry of the first.
    CPDILive::AddPathEntries(&entries, {Buffer(open), Buffer(d6test::Reply(0x80030000, 100))});
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].name, "abc");
}

TEST(Devport6LiveOffline, BeforeConnectNamesAreGenericAndQueriesRefuse)
{
    FakeClock clock;
    CPDILive live(clock.Fn());
    EXPECT_EQ(QString::fromUtf16(live.GetStreamName(0)), "Video Stream 1");
    EXPECT_EQ(QString::fromUtf16(live.GetStreamName(15)), "Video Stream 16");
    // Text that can't be parsed is refused before any session is made, which is why the handles
    // below are still -1.
    EXPECT_FALSE(live.Connect(QStringLiteral("<not xml")));
    EXPECT_EQ(live.ControlHandle(), -1);
    EXPECT_EQ(live.MainStreamHandle(), -1);
    EXPECT_FALSE(live.IsConnected());
    int in = -1, out = -1;
    EXPECT_FALSE(live.GetAlarmCount(&in, &out));
    EXPECT_FALSE(live.EnableAudioTwoWay(1));
    // Without a connection the channel is not kept, and the value stays at 0.
    live.SetEventChannel(3);
    EXPECT_EQ(live.EventChannel(), 0);
    QString reply = QStringLiteral("kept");
    // Gets past the ten-second limit on status queries, so that the refusal below is due to the
    // missing connection. The caller's text must then be left as it was.
    clock.Advance(10000);
    EXPECT_EQ(live.GetChannelStatus(QStringLiteral("<ChannelStatusParam/>"), &reply), 0);
    EXPECT_EQ(reply, "kept");
    EXPECT_EQ(live.SetChannel(0, 1, 0, 1), 0);
    _PDIPTZAUX aux;
    EXPECT_EQ(live.DoPTZAction(reinterpret_cast<_PDIPTZBASE *>(&aux)), 0);
}

namespace {

// Builds the text that Connect expects from the parameter class itself, so the element names and
// escaping are those the parser reads.
QString ConnXml(const QString &address, int port, const QString &password = QStringLiteral("secret"))
{
    CPDILiveConnParam p;
    p.SetAddress(address);
    p.SetPort(port);
    p.SetUser(QStringLiteral("admin"));
    p.SetPassword(password);
    return CXmlSerializer::ToText(p);
}

// The type decides how far a close reaches: 1 is video only, -1 is every type.
QString StreamXml(int type, int channel)
{
    CPDILiveStreamParam p;
    p.SetStreamDataType(type);
    p.SetChannel(channel);
    return CXmlSerializer::ToText(p);
}

QString H264Fixture() { return orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264"); }

// The live requests handed to the SDK: a change of a set, or the stop
// that a change to an empty set is.
int ChangeRequests(d6test::Requests &requests)
{
    int n = 0;
    for (const auto &s : requests.All())
        n += s.command == 4096;
    return n;
}

} // namespace

TEST(Devport6LiveSim, DirectNameServiceAndRelayConnectionsReachTheDevice)
{
    zksdktest::DeviceSim sim;
    ASSERT_TRUE(sim.start({"--video", H264Fixture(), "--loop", "25"}, true));
    // Each row picks a route and a log line that proves it was taken. When both routes are
    // switched on, the name service is the one used.
    struct Case {
        const char *name;
        bool ddvrls;
        int p2p;
        const char *marker;  // a line the simulator logs for each session
    } cases[] = {
        {"direct", false, 0, "^HELLO conn=\\d+ socket=5 .*via=direct"},
        {"name service", true, 0, "^NS LOOKUP id=dev1 found"},
        {"relay", false, 1, "^RELAY peer=peer1 suffix=sfx ok"},
        {"both: the name service", true, 1, "^NS LOOKUP id=dev1 found"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The simulator's log runs on through the rows and two of them share a marker, so only
        // lines added after this point may count.
        const int before = sim.count(c.marker);
        CPDILive live;
        // The route is chosen from these settings during Connect, so both setters come before it.
        live.SetSupportDdvrls(c.ddvrls, sim.nsAddress(), QStringLiteral("dev1"), QString());
        live.SetP2PInfo(c.p2p, QStringLiteral("peer1"), QStringLiteral("sfx"), sim.nsAddress());
        // the name service's port is its own, whatever the host gives
        const int port = c.ddvrls ? 1 : sim.port();
        EXPECT_TRUE(live.Connect(ConnXml(QStringLiteral("127.0.0.1"), port)));
        // Connect returns before the logins are finished; the live object counts as connected only
        // later.
        EXPECT_TRUE(orvtest::waitUntil([&] { return live.IsConnected(); }, 10000));
        // Three more lines, one for each session: control, main stream and sub stream.
        EXPECT_TRUE(sim.waitFor(c.marker, before + 3));
        EXPECT_GE(live.ControlHandle(), 0);
        EXPECT_NE(live.ControlHandle(), live.MainStreamHandle());
        EXPECT_NE(live.MainStreamHandle(), live.SubStreamHandle());
    }
}

TEST(Devport6LiveSim, ChannelSetsMoveBetweenTheStreamSessionsAndSendTheirChanges)
{
    zksdktest::DeviceSim sim;
    ASSERT_TRUE(sim.start({"--video", H264Fixture(), "--loop", "25"}));
    d6test::Requests requests;
    Host host;
    CPDILive live;
    host.Attach(live);
    ASSERT_TRUE(live.Connect(ConnXml(QStringLiteral("127.0.0.1"), sim.port())));
    ASSERT_TRUE(orvtest::waitUntil([&] { return live.IsConnected(); }, 10000));
    // The sessions are looked up by handle so that the test can see their channel sets directly,
    // and not only what the live object reports.
    const auto main = SdkDeviceRegistry::Instance()->FindSession(live.MainStreamHandle());
    const auto sub = SdkDeviceRegistry::Instance()->FindSession(live.SubStreamHandle());
    ASSERT_TRUE(main && sub);
    // the channel sets count from the camera list of the device information
    ASSERT_TRUE(orvtest::waitUntil([&] { return main->GetCameraCount() > 0 && sub->GetCameraCount() > 0; }));
    // The profile tells the two stream sessions apart: 0 is the main stream, 1 the sub stream.
    EXPECT_EQ(main->GetStreamProfile(), 0);
    EXPECT_EQ(sub->GetStreamProfile(), 1);
    EXPECT_TRUE(live.OpenStream(StreamXml(1, 0)));
    EXPECT_FALSE(live.OpenStream(QStringLiteral("<oops")));

    requests.Clear();
    // The third argument picks the session, 1 for sub and 0 for main. A channel is in one set at a
    // time, so the second call also takes channel 3 out of the sub set.
    live.SetChannel(3, 1, 1, 1);
    EXPECT_TRUE(sub->IsLiveChannel(3));
    EXPECT_FALSE(main->IsLiveChannel(3));
    live.SetChannel(3, 1, 0, 1);
    EXPECT_TRUE(main->IsLiveChannel(3));
    EXPECT_FALSE(sub->IsLiveChannel(3));
    EXPECT_EQ(ChangeRequests(requests), 4);
    EXPECT_TRUE(live.IsStreamOpened(StreamXml(1, 3)));
    // Channel 2 was never set, so the answer depends on the channel sets and not on a stream
    // having been opened in general.
    EXPECT_FALSE(live.IsStreamOpened(StreamXml(1, 2)));

    // the type it already has moves nothing, even after a new layout
    requests.Clear();
    live.SetViewLayout(true);
    live.SetStreamType(2);
    EXPECT_TRUE(requests.All().empty());
    EXPECT_TRUE(main->IsLiveChannel(3));
    // Moves the channels already set: channel 3 leaves the main set and joins the sub set, which
    // makes two requests.
    live.SetStreamType(1);
    EXPECT_TRUE(sub->IsLiveChannel(3));
    EXPECT_FALSE(main->IsLiveChannel(3));
    EXPECT_EQ(ChangeRequests(requests), 2);
    // the media list comes after the login
    EXPECT_TRUE(orvtest::waitUntil([&] { return QString::fromUtf16(live.GetStreamName(0)) == "ch0-s1"; }, 10000))
        << QString::fromUtf16(live.GetStreamName(0)).toStdString();
    live.SetStreamType(0);
    EXPECT_TRUE(main->IsLiveChannel(3));
    // No wait is needed here: the list has already arrived, and the name just follows the stream
    // type from "ch0-s1" to "ch0-s0".
    EXPECT_EQ(QString::fromUtf16(live.GetStreamName(0)), "ch0-s0");

    // a close of video only sends nothing; a close of every type clears it
    requests.Clear();
    live.CloseStream(StreamXml(1, 3));
    EXPECT_TRUE(requests.All().empty());
    EXPECT_TRUE(main->IsLiveChannel(3));
    live.CloseStream(StreamXml(-1, 3));
    EXPECT_FALSE(main->IsLiveChannel(3));
    // Two requests again, although only the main set held the channel.
    EXPECT_EQ(ChangeRequests(requests), 2);
    auto codes = host.Codes();
    // Only the close of every type notified with code 4. The earlier close of video alone gave no
    // notification.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 4), 1);

    // closing all: one notify per channel of either set, both sets empty
    live.SetChannel(1, 1, 0, 1);
    live.SetChannel(2, 1, 1, 1);
    live.CloseStreamAll(StreamXml(1, 0));
    EXPECT_TRUE(main->IsLiveChannel(1));
    live.CloseStreamAll(StreamXml(-1, 0));
    EXPECT_FALSE(main->HasLiveChannels());
    EXPECT_FALSE(sub->HasLiveChannels());
    codes = host.Codes();
    // One from the single close before, plus one each for channels 1 and 2.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 4), 3);

    // the division mode 3 goes out as 0
    requests.Clear();
    const std::vector<int> list{1, 2};
    EXPECT_TRUE(live.SetDivisionControl(3, 1, 2, 3, 4, 5, const_cast<std::vector<int> *>(&list)));
    // Without this flag the loop would pass unnoticed if no request with command 9 had been sent.
    bool seen = false;
    for (const auto &s : requests.All()) {
        if (s.command == 9) {
            seen = true;
            EXPECT_EQ(d6test::Get32(s.block, 0), 0u);
            EXPECT_EQ(d6test::Get32(s.block, 12), 2u);
        }
    }
    EXPECT_TRUE(seen);
    int inputs = -1, outputs = -1;
    EXPECT_TRUE(live.GetAlarmCount(&inputs, &outputs));
    // Kept now that there is a connection; before one, the same call leaves the channel at 0.
    live.SetEventChannel(5);
    EXPECT_EQ(live.EventChannel(), 5);

    // the setup block: the host's state block, and the channel
    // configuration's words, which must lie inside it
    DECODER_STATE state;
    EXPECT_TRUE(live.GetSatelliteState(&state));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(state.bytes + 60)), "Camera 1");
    const std::vector<DECODER_CHANNEL_CONFIG> configs(2);
    requests.Clear();
    // Starts of 12 and -1 are refused and 4 is taken. The check comes before sending, so the
    // refused calls must leave no request with command 7.
    EXPECT_FALSE(live.SetChannelConfig(1, const_cast<std::vector<DECODER_CHANNEL_CONFIG> *>(&configs), 12, 0, 0));
    EXPECT_FALSE(live.SetChannelConfig(1, const_cast<std::vector<DECODER_CHANNEL_CONFIG> *>(&configs), -1, 0, 0));
    // (reading the setup block asks for a fresher one: command 5)
    const auto configRequests = [&] {
        std::vector<d6test::Requests::Sent> out;
        for (const auto &r : requests.All())
            if (r.command == 7)
                out.push_back(r);
        return out;
    };
    EXPECT_TRUE(configRequests().empty());
    EXPECT_TRUE(live.SetChannelConfig(1, const_cast<std::vector<DECODER_CHANNEL_CONFIG> *>(&configs), 4, 0, 0));
    ASSERT_EQ(configRequests().size(), 1u);
    // A head of 32 bytes and 368 for each of the two configurations, 768 in all.
    EXPECT_EQ(configRequests()[0].block.size(), 32u + 2 * 368);

    // PTZ through the framework's dispatch; the auxiliary kind sends nothing
    requests.Clear();
    _PDIPTZPRESET preset;
    preset.channel = 0;
    preset.action = 1;
    preset.presetIndex = 2;
    // The outcome is reported twice: as the return value and in the result field of the caller's
    // own structure.
    EXPECT_EQ(live.DoPTZAction(reinterpret_cast<_PDIPTZBASE *>(&preset)), 1);
    EXPECT_EQ(preset.result, 1);
    EXPECT_FALSE(requests.All().empty());
    requests.Clear();
    _PDIPTZAUX aux;
    EXPECT_EQ(live.DoPTZAction(reinterpret_cast<_PDIPTZBASE *>(&aux)), 0);
    EXPECT_TRUE(requests.All().empty());
    // The two-way sound is switched on before microphone data is handed over; the 160 zero bytes
    // are then accepted with 1.
    EXPECT_TRUE(live.EnableAudioTwoWay(1));
    const unsigned char mic[160] = {};
    EXPECT_EQ(live.SetMicData(mic, sizeof mic), 1);
}

TEST(Devport6LiveSim, AReconnectLogsInOnlyTheSessionsThatLostTheirLogin)
{
    zksdktest::DeviceSim sim;
    ASSERT_TRUE(sim.start({"--video", H264Fixture(), "--loop", "25"}));
    Host host;
    CPDILive live;
    host.Attach(live);
    ASSERT_TRUE(live.Connect(ConnXml(QStringLiteral("127.0.0.1"), sim.port())));
    ASSERT_TRUE(orvtest::waitUntil([&] { return live.IsConnected(); }, 10000));
    // Kept for the end of the test, where equal handles show that the sessions were reused and not
    // made anew.
    const int handles[] = {live.ControlHandle(), live.MainStreamHandle(), live.SubStreamHandle()};
    ASSERT_TRUE(sim.waitFor("^RX conn=\\d+ socket=\\d+ cmd=1 ", 3));

    // all logged in: no login, and the result is 0
    EXPECT_FALSE(live.Connect(ConnXml(QStringLiteral("127.0.0.1"), sim.port())));
    EXPECT_EQ(sim.count("^RX conn=\\d+ socket=\\d+ cmd=1 "), 3);

    const auto registry = SdkDeviceRegistry::Instance();
    const auto logins = [&] { return sim.count("^RX conn=\\d+ socket=\\d+ cmd=1 "); };
    // one session loses its login: only it logs in again
    registry->FindSession(handles[1])->ResetSession();
    EXPECT_FALSE(live.IsConnected());
    EXPECT_TRUE(live.Connect(ConnXml(QStringLiteral("127.0.0.1"), sim.port())));
    EXPECT_TRUE(sim.waitFor("^RX conn=\\d+ socket=\\d+ cmd=1 ", 4));
    // The wait above is content with four or more; this makes sure that the other two sessions did
    // not log in again.
    EXPECT_EQ(logins(), 4);

    // A login says nothing of the other sockets: each session's live socket
    // must be up for the drop to reach it.
    ASSERT_TRUE(orvtest::waitUntil(
        [&] { return sim.count("^HELLO conn=\\d+ socket=1 ") - sim.count("^CLOSED conn=\\d+ socket=1$") == 3; }, 10000));
    sim.command("DROP 1");  // the live sockets: every session loses its login
    ASSERT_TRUE(sim.waitFor("^DROPPED socket=1 count=3$"));
    // Connect skips a session that still counts as logged in, so all three must have noticed the
    // loss before the reconnect.
    ASSERT_TRUE(orvtest::waitUntil([&] {
        for (int h : handles)
            if (registry->FindSession(h)->IsLoggedIn())
                return false;
        return true;
    }, 10000));
    EXPECT_TRUE(orvtest::waitUntil([&] { auto c = host.Codes(); return std::count(c.begin(), c.end(), 2) >= 3; }, 10000));
    live.Connect(ConnXml(QStringLiteral("127.0.0.1"), sim.port()));
    EXPECT_TRUE(sim.waitFor("^RX conn=\\d+ socket=\\d+ cmd=1 ", 7));
    EXPECT_EQ(live.ControlHandle(), handles[0]);
    EXPECT_EQ(live.MainStreamHandle(), handles[1]);
    EXPECT_EQ(live.SubStreamHandle(), handles[2]);
    // Four logins before the drop and one more for each of the three sessions.
    EXPECT_EQ(logins(), 7);
}

TEST(Devport6LiveSim, ChannelStatusIsAskedAtMostOnceInTenSeconds)
{
    zksdktest::DeviceSim sim;
    ASSERT_TRUE(sim.start());
    FakeClock clock;
    CPDILive live(clock.Fn());
    ASSERT_TRUE(live.Connect(ConnXml(QStringLiteral("127.0.0.1"), sim.port())));
    const QString request = QStringLiteral("<ChannelStatusParam/>");
    QString reply;
    // Creation counts as the last query, so even the first one has to wait.
    EXPECT_EQ(live.GetChannelStatus(request, &reply), 0);  // 10 s have not passed since creation
    clock.Advance(10000);
    // Exactly 10000 ms is enough. The result is the length of the reply text.
    const int length = live.GetChannelStatus(request, &reply);
    EXPECT_GT(length, 0);
    EXPECT_EQ(length, reply.size());
    EXPECT_TRUE(reply.contains("ChannelStatusParam")) << reply.toStdString();
    reply = QStringLiteral("kept");
    clock.Advance(9000);
    // Only 9 seconds after the last query: 0 is returned and the caller's text is not touched.
    EXPECT_EQ(live.GetChannelStatus(request, &reply), 0);
    EXPECT_EQ(reply, "kept");
    EXPECT_TRUE(sim.waitFor("^RX conn=\\d+ socket=\\d+ cmd=36864 "));
    // 36864 is 0x9000, the low half of the reply code 0x80009000. The wait above lets the log
    // catch up first; of the three calls only one may have reached the device.
    EXPECT_EQ(sim.count("^RX conn=\\d+ socket=\\d+ cmd=36864 "), 1);
}

TEST(Devport6LiveSim, ADeviceWithCameraNamesNamesItsStreamsByThem)
{
    zksdktest::DeviceSim sim;
    ASSERT_TRUE(sim.start({"--setup-flag", "--stream-kind", "1"}));
    CPDILive live;
    ASSERT_TRUE(live.Connect(ConnXml(QStringLiteral("127.0.0.1"), sim.port())));
    // Indexes count from 0, so index 1 is "Camera 2". The names come from the device after the
    // login, hence the wait.
    EXPECT_TRUE(orvtest::waitUntil([&] { return QString::fromUtf16(live.GetStreamName(1)) == "Camera 2"; }, 10000))
        << QString::fromUtf16(live.GetStreamName(1)).toStdString();
    // an entry that would reach past the setup block has no name
    EXPECT_EQ(QString::fromUtf16(live.GetStreamName(64)), "");
    EXPECT_EQ(QString::fromUtf16(live.GetStreamName(-1)), "");
}
