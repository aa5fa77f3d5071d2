// Devport3's live object: what it asks of each live session as the host
// chooses channels and streams, how it turns PWT frames into the host's
// stream records, the channel-status items it builds from channel
// information, and the status watchdog on its clock seam against the PWT
// DVR simulator.
#include "pwt_peer.h"

#include <common/serialization.h>
#include <devport3/core/devport3objects.h>
#include <devport3/core/liveframes.h>
#include <devport3/pwt/iopool.h>
#include <pdiplugin/pdiinstances.h>
#include <pdi/pdiparams.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>

#include <atomic>
#include <cstring>
#include <mutex>

using namespace devport3;

namespace {

// Keeps each notification as a pair of code and channel. The channel is read from the payload for
// code 4 only and is -1 otherwise, so {4, 5} means that channel 5 was closed. The mutex lets the
// handler run on another thread than the test.
struct Notes {
    static void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
    {
        auto *self = static_cast<Notes *>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        int channel = -1;
        if (msg->code == 4 && msg->payload)
            channel = reinterpret_cast<const _PDIMSGSTREAMPARAM *>(msg->payload)->channel;
        self->got.push_back({msg->code, channel});
    }
    // Empties the list as well, so the next check sees only what came after this call.
    std::vector<std::pair<int, int>> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::pair<int, int>> out;
        out.swap(got);
        return out;
    }
    // Leaves the list as it is: counts add up until the next Take, and a test that checks several
    // times has to compare with an earlier count.
    int Count(int code)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return int(std::count_if(got.begin(), got.end(), [&](const auto &n) { return n.first == code; }));
    }
    std::mutex mutex;
    std::vector<std::pair<int, int>> got;
};

// Stream requests (command 0) as the sessions queue them: session 1 or 2
// and the mask.
class StreamLog {
public:
    // Must be called while the object has its sessions, since it remembers the first one's
    // address, for comparison only. Any other sender is logged as 2. The observer is static and
    // holds this log's address, so it has to be removed before the log goes.
    void Watch(CPDILive &live)
    {
        const void *first = live.UIThread().FirstStream().get();
        CPwtConnection::SetSendObserver([this, first](const CPwtConnection *s, const uint8_t *r, size_t) {
            // Lets only records of kind 5 with command 0 through; their mask is the 32-bit value
            // at offset 16.
            if (pwt::U32(r, 8) != 5 || pwt::U32(r, 12) != 0)
                return;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sent.push_back({s == first ? 1 : 2, pwt::U32(r, 16)});
        });
    }
    // Hands the requests over in the order they were queued, which the expectations rely on where
    // both sessions are asked.
    std::vector<std::pair<int, uint32_t>> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::pair<int, uint32_t>> out;
        out.swap(m_sent);
        return out;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, uint32_t>> m_sent;
};

QString ConnText(quint16 port)
{
    CPDILiveConnParam p;
    p.SetAddress(QStringLiteral("127.0.0.1"));
    p.SetPort(port);
    p.SetWebport(80);
    p.SetUser(QStringLiteral("admin"));
    p.SetPassword(QStringLiteral("secret"));
    return CXmlSerializer::ToText(p);
}

QString StreamText(int type, int channel)
{
    CPDILiveStreamParam p;
    p.Set(type, channel);
    return CXmlSerializer::ToText(p);
}

QString StatusRequest()
{
    CPDIChannelStatusParam p;
    p.SetMaxChannel(16);
    return CXmlSerializer::ToText(p);
}

// A clock the test sets; starts at the real time.
struct TestClock {
    // Time stands still between two calls of Set, so a test decides exactly how much silence or
    // waiting the watchdog sees.
    QDateTime Now()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return now;
    }
    void Set(const QDateTime &t)
    {
        std::lock_guard<std::mutex> lock(mutex);
        now = t;
    }
    std::mutex mutex;
    QDateTime now = QDateTime::currentDateTime();
};

// Runs a live object against its own simulator, with the watchdog's time taken from the test's
// clock. Connected() brings both up; tests that loop over it must take both down again at the end
// of each round.
class Devport3Live : public ::testing::Test {
protected:
    void SetUp() override
    {
        pwttest::InstallTestMask();
        // 1000 is the unscaled value, so 20 cuts waits to a fiftieth: 5 s become 100 ms.
        CPwtConnection::SetWaitScale(20);
        StartIoServicePool();
    }
    void TearDown() override
    {
        // The static observer would outlive the fixture, and with it the log it writes to, so it
        // is removed before anything is taken down.
        CPwtConnection::SetSendObserver(nullptr);
        // A test may have destroyed its object already, or failed before it made one.
        if (live)
            live->Uninitialize();
        live.reset();
        StopIoServicePool();
        CPwtConnection::SetWaitScale(1000);
    }
    // Returns once the live and the event session are connected and two cmd=72 requests have
    // reached the simulator, so the test does not start in the middle of the setup. The
    // notifications of the connect are thrown away.
    void Connected(const QStringList &args = {})
    {
        ASSERT_TRUE(sim.start(args));
        // The object reads the fixture's clock through this lambda, so the clock has to live at
        // least as long as the object.
        live = std::make_unique<CPDILive>([this] { return clock.Now(); });
        live->RegisterNotifyHandler(&Notes::OnNotify, &notes);
        ASSERT_TRUE(live->Connect(ConnText(sim.port())));
        ASSERT_TRUE(orvtest::waitUntil(
            [&] { return live->IsConnected() && live->UIThread().IsEventConnected(); }, 15000));
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ kind=5 cmd=72 "), 2));
        notes.Take();
    }

    pwttest::PwtSim sim;
    TestClock clock;
    Notes notes;
    std::unique_ptr<CPDILive> live;
    StreamLog sent;
};

using Masks = std::vector<std::pair<int, uint32_t>>;

} // namespace

// Stream type 0 puts both streams' channels on session 1, type 1 puts them on session 2, and type
// 2 gives each stream its own session. The rows share one object, and the part after the loop goes
// on with type 2 and the channels of the last row.
TEST_F(Devport3Live, ChannelsAndStreamsPerStreamType)
{
    Connected();
    sent.Watch(*live);
    const struct {
        int type;
        // 33 mod 32 is 1, hence the mask 0x2.
        Masks first;        // channel 33 (bit 1) on the first stream
        // Channel 4 is bit 4. Where both streams share a session the masks add up to 0x2 | 0x10 =
        // 0x12; with type 2 the second session gets its 0x10 alone.
        Masks second;       // channel 4 on the second stream
        // Closing channel 4 takes the state from 0x12 to 0x2. Types 0 and 1 first send 0 to the
        // idle session and then 0x2 to the active one. Type 2 keeps from each stream what is still
        // open: 0x2 on the first, nothing on the second.
        Masks closeFour;    // CloseStream of channel 4: the stream state 0x2 requested
    } rows[] = {
        {0, {{1, 0x2}}, {{1, 0x12}}, {{2, 0}, {1, 0x2}}},
        {1, {{2, 0x2}}, {{2, 0x12}}, {{1, 0}, {2, 0x2}}},
        {2, {{1, 0x2}}, {{2, 0x10}}, {{1, 0x2}, {2, 0}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.type);
        live->SetStreamType(row.type);
        // Together with the close below this clears the previous row's channels and open streams;
        // the requests and notifications it causes are discarded before the checks begin.
        live->RemoveAllChannel();
        live->CloseStreamAll(StreamText(-1, 0));
        notes.Take();
        sent.Take();
        EXPECT_TRUE(live->SetStreamType(row.type));  // unchanged: nothing sent
        EXPECT_EQ(sent.Take(), Masks{});

        live->SetChannel(33, 1, 0, 1);
        EXPECT_EQ(sent.Take(), row.first);
        // Channel 1 falls on the bit that 33 has set already, so the mask does not change and no
        // request goes out.
        live->SetChannel(1, 1, 0, 1);  // the same channel again: no mask twice
        EXPECT_EQ(sent.Take(), Masks{});
        live->SetChannel(4, 1, 1, 1);
        EXPECT_EQ(sent.Take(), row.second);

        EXPECT_TRUE(live->OpenStream(StreamText(1, 1)));
        EXPECT_TRUE(live->OpenStream(StreamText(1, 4)));
        // Bits 1 and 4, from the two streams opened with type 1.
        EXPECT_EQ(live->UIThread().GetStreamState(), 0x12u);
        EXPECT_TRUE(live->OpenStream(StreamText(2, 7)));  // audio only: the state stays
        EXPECT_FALSE(live->OpenStream(StreamText(0, 7)));
        EXPECT_EQ(live->UIThread().GetStreamState(), 0x12u);
        EXPECT_TRUE(live->IsStreamOpened(StreamText(1, 4)));
        EXPECT_FALSE(live->IsStreamOpened(StreamText(1, 7)));
        EXPECT_EQ(sent.Take(), Masks{});  // opening asks nothing of the DVR

        live->CloseStream(StreamText(1, 4));  // only -1 closes
        EXPECT_EQ(sent.Take(), Masks{});
        live->CloseStream(StreamText(-1, 4));
        EXPECT_EQ(sent.Take(), row.closeFour);
        // In the pair the first 4 is the notification code and the second the channel.
        EXPECT_EQ(notes.Take(), (std::vector<std::pair<int, int>>{{4, 4}}));
    }

    // channels 0 and 5 open: notify 4 for 0, then 5, and the state is 0
    live->CloseStreamAll(StreamText(-1, 0));
    live->OpenStream(StreamText(1, 0));
    live->OpenStream(StreamText(1, 5));
    notes.Take();
    sent.Take();
    live->CloseStreamAll(StreamText(-1, 0));
    // One notification for each open channel, in rising order, as for the export object.
    EXPECT_EQ(notes.Take(), (std::vector<std::pair<int, int>>{{4, 0}, {4, 5}}));
    EXPECT_EQ(live->UIThread().GetStreamState(), 0u);
    EXPECT_EQ(sent.Take(), (Masks{{1, 0}, {2, 0}}));  // type 2: nothing streams

    // pause and resume leave the masks as they were
    live->SetChannel(2, 1, 0, 0);
    live->SetChannel(3, 1, 1, 0);
    sent.Take();
    live->Pause({});
    EXPECT_EQ(sent.Take(), (Masks{{1, 0}, {2, 0}}));
    live->Resume({});
    // The channels chosen in the last row are still there: 33 and 2 give 0x2 | 0x4 = 0x6, and 4
    // and 3 give 0x10 | 0x8 = 0x18. Pause sent zeros without forgetting them, and resume sends
    // them although no stream is open.
    EXPECT_EQ(sent.Take(), (Masks{{1, 0x6}, {2, 0x18}}));
}

namespace {

// Writes into the video view directly, whose offsets are the header's less 12. The frame only
// borrows the payload pointer, so the caller's buffer has to outlive it.
_PWTFRAMEDATA VideoFrame(uint8_t codec, uint32_t picture, uint32_t flags, const uint8_t *payload, uint32_t length)
{
    _PWTFRAMEDATA f{};
    pwt::PutU32(f.header, 8, pwt::kKindVideo);
    pwt::PutU32(f.video, 0, length);
    pwt::PutU32(f.video, 4, picture);
    pwt::PutU32(f.video, 20, 3);
    pwt::PutU32(f.video, 24, 640);
    pwt::PutU32(f.video, 28, 360);
    pwt::PutU32(f.video, 32, flags);
    f.video[44] = 26;  // 2026-12-18 07:05:09.250 UTC
    f.video[45] = 12;
    f.video[46] = 18;
    f.video[47] = 7;
    // In microseconds, which come out as 250 ms. Minute and second follow at 60 and 61, apart from
    // the hour at 47.
    pwt::PutU32(f.video, 52, 250000);
    f.video[60] = 5;
    f.video[61] = 9;
    f.video[63] = codec;
    f.payload = payload;
    return f;
}

// The length is stored as given and not checked against the buffer, which lets the rows declare
// sound records that are too short.
_PWTFRAMEDATA AudioFrame(uint32_t kind, const uint8_t *payload, uint32_t length)
{
    _PWTFRAMEDATA f{};
    pwt::PutU32(f.header, 8, kind);
    pwt::PutU32(f.audio, 0, length);
    pwt::PutU32(f.audio, 4, 6);
    pwt::PutU32(f.audio, 8, 1800000000u);
    // One microsecond short of a full second: the result has to be 999 ms, so the conversion cuts
    // and does not round up into the next second.
    pwt::PutU32(f.audio, 12, 999999);
    f.payload = payload;
    return f;
}

} // namespace

TEST(Devport3Frames, VideoAndAudioRecordsBecomeTheHostsStreamRecords)
{
    const uint8_t payload[16] = {0, 0, 0, 1, 0x65, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // In milliseconds; it splits into 1700000000 seconds and 123 ms for the local time fields.
    const qint64 now = 1700000000123;
    const qint64 device = QDateTime(QDate(2026, 12, 18), QTime(7, 5, 9), Qt::UTC).toSecsSinceEpoch();
    const struct {
        uint8_t codec;
        uint32_t picture, flags;
        int wantCodec, wantType;
        // Bit 1 of the flags sets the low byte to 1, and the second flag byte passes unchanged
        // into the high byte: 0xAB02 becomes 0xAB01.
        int16_t reserved1;  // first flag byte low, second high
        // Set by bit 2, but only while bit 1 is clear: 0x4 gives 1 and 0x6 gives 0.
        uint8_t reserved2;  // third flag byte
    } video[] = {
        {0x40, 0, 0, 3, 1, 0, 0},
        {0x41, 1, 0x4, 4, 2, 0, 1},
        {0x42, 2, 0xAB02, 0, 0, int16_t(0xAB01), 0},
        {0x00, 7, 0x6, 0, 0, 1, 0},  // bit 1 wins over bit 2
    };
    for (const auto &row : video) {
        SCOPED_TRACE(int(row.codec));
        Devport3Frame out;
        ASSERT_TRUE(PwtFrameToStream(VideoFrame(row.codec, row.picture, row.flags, payload, 16), now, out));
        EXPECT_EQ(out.data.streamId, 1);
        EXPECT_EQ(out.data.mediaType, 1);
        EXPECT_EQ(out.data.channel, 3);
        // The record points at the frame's own payload and holds no copy, so it is good only as
        // long as that buffer.
        EXPECT_EQ(out.data.data, payload);
        EXPECT_EQ(out.data.dataLength, 16);
        EXPECT_EQ(out.data.captureTime, device);
        EXPECT_EQ(out.data.captureMs, 250);
        EXPECT_EQ(out.data.localTime, now / 1000);
        EXPECT_EQ(out.data.localMs, 123);
        // The media header lies inside out itself, so the record must not be used after out is
        // gone.
        ASSERT_EQ(out.data.mediaHeader, &out.video);
        EXPECT_EQ(out.video.codec, row.wantCodec);
        EXPECT_EQ(out.video.frameType, row.wantType);
        EXPECT_EQ(out.video.width, 640);
        EXPECT_EQ(out.video.height, 360);
        EXPECT_EQ(out.video.reserved1, row.reserved1);
        EXPECT_EQ(out.video.reserved2, row.reserved2);
    }

    const struct {
        // The length includes the four-byte descriptor, so at least five bytes are needed before a
        // live sound record is delivered.
        uint32_t kind, length;
        bool delivered;
        int codec;
    } audio[] = {
        {3, 12, true, 0},
        {18, 12, true, 2},
        {18, 3, false, 0},  // shorter than its descriptor
        {18, 4, false, 0},  // a descriptor and no samples
        {16, 12, false, 0}, // not a live audio kind
    };
    for (const auto &row : audio) {
        SCOPED_TRACE(QStringLiteral("kind %1 length %2").arg(row.kind).arg(row.length).toStdString());
        Devport3Frame out;
        ASSERT_EQ(PwtFrameToStream(AudioFrame(row.kind, payload, row.length), now, out), row.delivered);
        if (!row.delivered)
            continue;
        EXPECT_EQ(out.data.mediaType, 2);
        EXPECT_EQ(out.data.channel, 6);
        // The descriptor is skipped by moving the pointer, not by copying: a length of 12 leaves 8
        // bytes from payload + 4.
        EXPECT_EQ(out.data.data, payload + 4);
        EXPECT_EQ(out.data.dataLength, int(row.length) - 4);
        // The live path passes the DVR's stamp through unchanged, where the export object shifts
        // it to local wall time.
        EXPECT_EQ(out.data.captureTime, 1800000000);
        EXPECT_EQ(out.data.captureMs, 999);
        ASSERT_EQ(out.data.mediaHeader, &out.audio);
        EXPECT_EQ(out.audio.codec, row.codec);
        EXPECT_EQ(out.audio.channels, 6);
        EXPECT_EQ(out.audio.rate, 8000);
        EXPECT_EQ(out.audio.clockRate, 8000);
    }
}

// The DVR's channel number reaches the host only when it names one of the 32
// channels; any other frame is dropped.
TEST(Devport3Frames, AChannelPastTheDvrsChannelsIsDropped)
{
    const uint8_t payload[16] = {0, 0, 0, 1, 0x65, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // 31 and 32 are the two sides of the limit. 0xFFFFFFFF is -1 when read as signed and would
    // slip through a signed test for less than 32.
    const struct {
        uint32_t channel;
        bool delivered;
    } rows[] = {{0, true}, {31, true}, {32, false}, {0x7FFFFFFFu, false}, {0xFFFFFFFFu, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.channel);
        _PWTFRAMEDATA video = VideoFrame(0x40, 0, 0, payload, 16);
        // Overwrites the channel in the view: it is at 20 for video and, below, at 4 for sound.
        pwt::PutU32(video.video, 20, row.channel);
        Devport3Frame out;
        EXPECT_EQ(PwtFrameToStream(video, 0, out), row.delivered);
        _PWTFRAMEDATA audio = AudioFrame(3, payload, 12);
        pwt::PutU32(audio.audio, 4, row.channel);
        EXPECT_EQ(PwtFrameToStream(audio, 0, out), row.delivered);
        // Both conversions write to the same out, so this looks at the result of the sound frame.
        if (row.delivered)
            EXPECT_EQ(out.data.channel, int(row.channel));
    }
}

namespace {

void Put(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    pwt::PutU32(b.data(), at, v);
}
// Copies no terminating NUL. Shorter texts end at the zeros the block was filled with, and a text
// as long as its field has no end mark at all.
void PutText(std::vector<uint8_t> &b, size_t at, const char *text, size_t n)
{
    std::memcpy(b.data() + at, text, n);
}

// A type that came twice for a channel would collapse into its last value here; the total item
// counts in the test would reveal it.
std::map<int, QString> ItemsOf(const QList<CPDIChannelStatus> &items, int channel)
{
    std::map<int, QString> out;
    for (const CPDIChannelStatus &i : items)
        if (i.GetChannel() == channel)
            out[i.GetStatusType()] = i.GetValue();
    return out;
}

} // namespace

TEST(Devport3Status, ItemsOfShortAndLongChannelInformation)
{
    // short form: channel 1 connected, channel 2 without an address, channel
    // 3 with one; texts that fill their fields without a NUL
    PwtChannelStatusBlock s;
    s.count = 3;
    s.form = 0;
    s.version = QStringLiteral("fw 2.1");
    // A short entry takes 88 bytes, so entry i begins at 88 * i; the writes below use 0, 88 and
    // 176.
    s.entries.assign(88 * 3, 0);
    Put(s.entries, 0, 5);
    // The number on the wire starts at 1 while the host counts from 0, so this entry becomes
    // channel 0.
    Put(s.entries, 4, 1);
    PutText(s.entries, 8, "Gate camera", 11);
    PutText(s.entries, 48, "192.168.10.1", 12);  // 12 bytes: no NUL before 60
    Put(s.entries, 60, 25);
    Put(s.entries, 64, 4096);
    PutText(s.entries, 68, "1920x1080abc", 12);
    Put(s.entries, 80, 3);
    Put(s.entries, 84, 1);
    Put(s.entries, 88 + 4, 2);
    PutText(s.entries, 88 + 48, "0.0.0.0", 7);
    Put(s.entries, 176 + 4, 3);
    PutText(s.entries, 176 + 48, "10.0.0.9", 8);
    const QList<CPDIChannelStatus> items = ChannelStatusItems(CopyChannelStatus(s));
    // An entry with a name gives 10 items. The two without one lack the item 0x4000000 and give 9
    // each.
    EXPECT_EQ(items.size(), 10 + 9 + 9);
    std::vector<int> order;
    for (const CPDIChannelStatus &i : items)
        if (i.GetChannel() == 0)
            order.push_back(i.GetStatusType());
    // A channel's items come in rising order of their type.
    EXPECT_EQ(order, (std::vector<int>{0x1, 0x10000, 0x80000, 0x100000, 0x200000, 0x400000, 0x800000, 0x1000000,
                                       0x4000000, 0x8000000}));
    const std::map<int, QString> c0 = ItemsOf(items, 0);
    EXPECT_EQ(c0.at(0x1), "5");
    EXPECT_EQ(c0.at(0x10000), "1");
    EXPECT_EQ(c0.at(0x80000), "25");
    EXPECT_EQ(c0.at(0x400000), "4096");
    EXPECT_EQ(c0.at(0x800000), "H264");
    EXPECT_EQ(c0.at(0x1000000), "1920x1080abc");
    EXPECT_EQ(c0.at(0x4000000), "Gate camera");
    EXPECT_EQ(c0.at(0x8000000), "fw 2.1");
    const std::map<int, QString> c1 = ItemsOf(items, 1);
    EXPECT_EQ(c1.at(0x1), "3");
    EXPECT_EQ(c1.count(0x4000000), 0u);
    EXPECT_EQ(c1.at(0x800000), "Unknown");
    EXPECT_EQ(c1.at(0x1000000), "Unknown");
    EXPECT_EQ(c1.at(0x80000), "0");
    EXPECT_EQ(ItemsOf(items, 2).at(0x1), "2");

    // entries of no channel the DVR can have give no items
    for (uint32_t wire : {0u, 33u, 0xFFFFFFFFu}) {
        // Changes the middle entry's number only. 0 and 33 lie just outside the valid 1 to 32, so
        // that entry's 9 items disappear and 10 + 9 remain.
        PwtChannelStatusBlock odd = s;
        Put(odd.entries, 88 + 4, wire);
        const QList<CPDIChannelStatus> kept = ChannelStatusItems(CopyChannelStatus(odd));
        EXPECT_EQ(kept.size(), 10 + 9) << wire;
        for (const CPDIChannelStatus &i : kept)
            EXPECT_TRUE(i.GetChannel() == 0 || i.GetChannel() == 2) << wire;
    }

    // a count past what the session holds reads only what it holds
    s.count = 40;
    EXPECT_EQ(CopyChannelStatus(s).count, 3u);

    // long form: a count of 40 reports the 32 entries the block holds
    PwtChannelStatusBlock l;
    l.form = 1;
    l.count = 40;
    // 8 bytes of head and 32 entries of 144 bytes: 8 + 32 * 144 = 4616.
    l.extended.assign(4616, 0);
    for (int i = 0; i < 32; ++i) {
        const size_t e = 8 + 144 * size_t(i);
        Put(l.extended, e + 8, 1);
        Put(l.extended, e + 12, uint32_t(i + 1));
        // Codec 4 is reported as H265, and 7 is outside the known ones, so channel 0 must read
        // "Unknown".
        Put(l.extended, e + 88, i == 0 ? 7 : 4);
    }
    const size_t e0 = 8;
    l.extended[e0 + 96] = 0x1;
    l.extended[e0 + 97] = 0x4;
    l.extended[e0 + 99] = 1;
    Put(l.extended, e0 + 100, 77);
    l.extended[e0 + 104] = 1;
    const Devport3StatusCopy copy = CopyChannelStatus(l);
    EXPECT_EQ(copy.count, 32u);
    const QList<CPDIChannelStatus> longItems = ChannelStatusItems(copy);
    // Long entries give 14 items each, 448 in all. The 8 entries that the count claims beyond 32
    // would lie past the end of the block.
    EXPECT_EQ(longItems.size(), 32 * 14);
    const std::map<int, QString> l0 = ItemsOf(longItems, 0);
    EXPECT_EQ(l0.at(0x800000), "Unknown");  // codec 7
    EXPECT_EQ(l0.at(16), "1");
    EXPECT_EQ(l0.at(32), "77");
    EXPECT_EQ(l0.at(0x10000000), "2");
    EXPECT_EQ(l0.at(0x40000), "5");
    EXPECT_EQ(ItemsOf(longItems, 31).at(0x800000), "H265");
}

// GetChannelStatus answers from what the session already holds and never waits for the DVR, so the
// first check only triggers the request and a later one delivers its answer.
TEST_F(Devport3Live, StatusChecksAtMostEveryTenSecondsAndAnswersWhatTheSessionHolds)
{
    Connected({"--status-n", "3"});
    const QDateTime start = QDateTime::currentDateTime();
    clock.Set(start);
    QString reply;
    // the first check asks for fresh information; its answer serves the next
    live->GetChannelStatus(StatusRequest(), &reply);
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ kind=5 cmd=61 "), 1));
    ASSERT_TRUE(orvtest::waitUntil([&] {
        // ChannelStatusLocked expects the caller to hold the status mutex, since the answer is
        // filled in while the test polls.
        QMutexLocker lock(&live->StatusMutex());
        return live->UIThread().GetActiveCmdManager()->ChannelStatusLocked().count == 3;
    }));
    sent.Watch(*live);
    clock.Set(start.addSecs(5));
    reply.clear();
    EXPECT_EQ(live->GetChannelStatus(StatusRequest(), &reply), 0);  // 5 s later: nothing
    EXPECT_TRUE(reply.isEmpty());
    // Ten seconds after the first check but only five after the refused one: a refused check must
    // not restart the interval.
    clock.Set(start.addSecs(10));
    const int length = live->GetChannelStatus(StatusRequest(), &reply);
    ASSERT_GT(length, 0);
    EXPECT_EQ(length, reply.size());
    CPDIChannelStatusParam parsed;
    ASSERT_TRUE(CXmlSerializer::FromText(reply, parsed));
    // All three channels have the full 10 items.
    EXPECT_EQ(parsed.GetStatusItems().size(), 3 * 10);
    // an unreadable request: nothing written
    clock.Set(start.addSecs(20));
    reply.clear();
    EXPECT_EQ(live->GetChannelStatus(QStringLiteral("<not"), &reply), 0);
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_EQ(notes.Count(2), 0);
}

// Each round connects anew with different device information. Without CONFIG_TXT=Y the call must
// return 0, leave both outputs alone and send no request.
TEST_F(Devport3Live, CameraConfigurationOnlyFromADvrThatOffersIt)
{
    const struct {
        const char *devinfo;
        int result;
        bool flag;
        const char *text;
        int requests;
    } rows[] = {
        {"VER=1.0", 0, false, "untouched", 0},
        {"VER=1.0 CONFIG_TXT=Y", 1, true, "ORV360", 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.devinfo);
        // The answer holds two settings, and the value of fisheye_lens_model is what the call has
        // to return as text.
        Connected({"--devinfo", row.devinfo, "--camconfig", "x=1\\nfisheye_lens_model=ORV360"});
        // The device information may arrive after the login, so the offering round waits until it
        // has been read; the other round has nothing to wait for.
        ASSERT_TRUE(orvtest::waitUntil(
            [&] { return std::string(row.devinfo).find("CONFIG") == std::string::npos
                         || live->UIThread().GetActiveCmdManager()->HasConfigText(); }));
        const int before = sim.count(QStringLiteral("^RX conn=\\d+ kind=5 cmd=76 "));
        bool flag = false;
        // A marker value that shows whether the call wrote to its output.
        QString text = QStringLiteral("untouched");
        EXPECT_EQ(live->GetCameraConfig(2, &flag, &text), row.result);
        EXPECT_EQ(flag, row.flag);
        EXPECT_EQ(text, QString::fromLatin1(row.text));
        if (row.requests)
            EXPECT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ kind=5 cmd=76 "), before + row.requests));
        else
            EXPECT_EQ(sim.count(QStringLiteral("^RX conn=\\d+ kind=5 cmd=76 ")), before);
        // The next round's Connected() starts the same simulator and makes a new object, so both
        // have to be shut down here.
        live->Uninitialize();
        live.reset();
        sim.stop();
    }
}

// The limit is strict: 60 seconds of silence are tolerated and 61 are not. No real minute passes,
// because the test moves the clock instead.
TEST_F(Devport3Live, ASilentDvrIsGivenUpAfterMoreThanSixtySeconds)
{
    const struct {
        int silence;
        bool lost;
    } rows[] = {{60, false}, {61, true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.silence);
        const QString h264 = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
        // Commands 61 and 102 stay unanswered, so that no reply to them can count as fresh
        // activity and shorten the silence.
        Connected({"--ignore", "61", "--ignore", "102", "--video", h264, "--loops", "0", "--fps", "100"});
        std::atomic<int> frames{0};
        live->RegisterStreamHandler([](PDIHANDLE, _PDISTREAMDATA *, void *user) { ++*static_cast<std::atomic<int> *>(user); },
                                    &frames);
        // the host opens the stream, then chooses its channel; the opened
        // streams are asked for again after every login
        ASSERT_TRUE(live->OpenStream(StreamText(1, 0)));
        live->SetChannel(0, 1, 0, 1);
        ASSERT_TRUE(orvtest::waitUntil([&] { return frames.load() > 0; }, 15000));
        ASSERT_TRUE(sim.setMute(true));
        // Frames already on their way still count as activity: the silence
        // starts once the last of them is in, which half a second without
        // any shows on loopback.
        const auto lastActivity = [&] {
            return std::max(live->UIThread().GetLastActivity(), live->UIThread().GetEventLastActivity());
        };
        QDateTime last = lastActivity();
        QElapsedTimer quiet;
        quiet.start();
        ASSERT_TRUE(orvtest::waitUntil(
            [&] {
                const QDateTime now = lastActivity();
                if (now != last) {
                    last = now;
                    quiet.restart();
                }
                return quiet.elapsed() >= 500;
            },
            15000));
        orvtest::LogCapture log;
        // Counted from the last activity seen, not from the present, so the time spent waiting
        // above does not add to the silence.
        clock.Set(last.addSecs(row.silence));
        QString reply;
        EXPECT_EQ(live->GetChannelStatus(StatusRequest(), &reply), 0);
        EXPECT_EQ(notes.Count(2), row.lost ? 1 : 0);
        EXPECT_EQ(live->IsConnected(), !row.lost);
        int reconnects = 0;
        for (const auto &m : log.messages())
            if (m.text.startsWith(QLatin1String("need reconnect")))
                ++reconnects;
        EXPECT_EQ(reconnects, row.lost ? 1 : 0);
        if (row.lost) {
            // the live watchdog ran, not the event one as well
            bool liveFirst = false;
            for (const auto &m : log.messages())
                liveFirst |= m.text.startsWith(QLatin1String("need reconnect live"));
            EXPECT_TRUE(liveFirst);
            // the host's reconnection brings the frames back
            ASSERT_TRUE(sim.setMute(false));
            // Neither OpenStream nor SetChannel is called again after the reconnect: the object
            // itself has to ask for its streams once it is logged in.
            const int before = frames.load();
            ASSERT_TRUE(live->Connect(ConnText(sim.port())));
            EXPECT_TRUE(orvtest::waitUntil([&] { return frames.load() >= before + 20; }, 20000));
        }
        CPwtConnection::SetSendObserver(nullptr);
        // frames belongs to this round and the handler holds its address, so the object must be
        // gone before the round ends.
        live->Uninitialize();
        live.reset();
        sim.stop();
        notes.Take();
    }
}

TEST_F(Devport3Live, ADvrThatNeverAnswersTheLoginIsGivenUp)
{
    // It takes the connections, then says nothing, before and after the
    // host's reconnection.
    ASSERT_TRUE(sim.start({}));
    ASSERT_TRUE(sim.setMute(true));
    live = std::make_unique<CPDILive>([this] { return clock.Now(); });
    live->RegisterNotifyHandler(&Notes::OnNotify, &notes);
    // (seconds after the connect, whether the session is given up then);
    // the status checks lie at least 10 s apart
    const std::vector<std::vector<std::pair<int, bool>>> rounds = {{{60, false}, {71, true}}, {{90, true}}};
    for (size_t round = 0; round < rounds.size(); ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(live->Connect(ConnText(sim.port())));
        // The simulator runs on through both rounds and its log grows, so round 1 has to wait for
        // the second matching login.
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^LOGIN conn=\\d+ .* session=100 "), int(round) + 1));
        // Read anew after every connect: the silence counts from this connection, not from the one
        // given up before.
        const QDateTime since = live->UIThread().GetLastActivity();
        ASSERT_TRUE(since.isValid());
        const int before = notes.Count(2);
        for (const auto &check : rounds[round]) {
            SCOPED_TRACE(check.first);
            QString reply;
            clock.Set(since.addSecs(check.first));
            EXPECT_EQ(live->GetChannelStatus(StatusRequest(), &reply), 0);
            EXPECT_EQ(notes.Count(2), before + (check.second ? 1 : 0));
            // The object counts as connected from the connect on, although its login is never
            // answered, until the watchdog gives it up.
            EXPECT_EQ(live->IsConnected(), !check.second);
        }
    }
}

namespace {

// The instance table calls this before its first object exists and PoolStop after its last one is
// closed, which the worker counts in the test confirm.
void PoolStart()
{
    StartIoServicePool();
}
void PoolStop()
{
    // The last object has closed its sessions and withdrawn from them.
    StopIoServicePool();
}

} // namespace

// Each round creates and closes the only object, so every Close is also the one that stops the
// pool, and the next round starts it again.
TEST(Devport3Instances, TheLastObjectLetsGoOfItsSessionsBeforeThePoolStops)
{
    pwttest::InstallTestMask();
    pwttest::PwtSim sim;
    const QString h264 = orvtest::sourceDir() + QStringLiteral("/tests/fixtures/rtp/h264_640x360.h264");
    ASSERT_TRUE(sim.start({"--video", h264, "--loops", "0", "--fps", "400"}));
    CPDIInstances table(&CreateDevport3Object, &PoolStart, &PoolStop, CPDIInstances::Steps::AroundAll);
    std::atomic<int> frames{0};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        PDIHANDLE h = table.Create(PDI_TYPE_LIVE);
        ASSERT_NE(h, 0u);
        EXPECT_GT(IoServicePool().WorkerCount(), 0);
        auto live = table.FindAs<CPDILive>(h);
        ASSERT_TRUE(live);
        live->RegisterStreamHandler(
            [](PDIHANDLE, _PDISTREAMDATA *, void *user) { ++*static_cast<std::atomic<int> *>(user); }, &frames);
        ASSERT_TRUE(live->Connect(ConnText(sim.port())));
        // connected counts from the connect; the channels go once logged in
        ASSERT_TRUE(orvtest::waitUntil([&] {
            return live->UIThread().FirstStream()->GetState() == CPwtConnection::kLoggedIn
                   && live->UIThread().SecondStream()->GetState() == CPwtConnection::kLoggedIn;
        }, 15000));
        live->SetChannel(0, 1, 0, 1);
        live->SetChannel(1, 1, 1, 1);
        // The counter runs on through all rounds, so each round measures from its own starting
        // value.
        const int before = frames.load();
        // No stream has been opened here: choosing the channels alone brings the frames.
        ASSERT_TRUE(orvtest::waitUntil([&] { return frames.load() > before + 20; }, 15000));
        // Drops the test's own hold on the object, so that it does not keep it alive past Close
        // and the pool's stop.
        live.reset();
        // closed in the middle of the stream: what the sessions still have
        // queued runs at the next start and must find no owner
        EXPECT_EQ(table.Close(&h), 1);
        EXPECT_EQ(IoServicePool().WorkerCount(), 0);
    }
}

// Each session is watched on its own: activity on the live one must not hide the silence of the
// event one, and losing the event session takes the whole connection down.
TEST_F(Devport3Live, ASilentEventSessionIsGivenUpWhileTheLiveOneSpeaks)
{
    Connected({"--events", "s:4,0,0,0"});
    // the one event record is in, then a status reply renews the live session
    ASSERT_TRUE(orvtest::waitUntil([&] { return live->UIThread().GetEventLastActivity().isValid(); }, 10000));
    const QDateTime event = live->UIThread().GetEventLastActivity();
    clock.Set(QDateTime::currentDateTime());
    QString reply;
    // The reply does not matter here. The check sends a status request, and the DVR's answer moves
    // the live session's activity past that of the event session.
    live->GetChannelStatus(StatusRequest(), &reply);
    ASSERT_TRUE(orvtest::waitUntil([&] { return live->UIThread().GetLastActivity() > event; }, 10000));
    ASSERT_TRUE(live->IsConnected());

    orvtest::LogCapture log;
    // 61 s after the event record, less than that after the live reply
    clock.Set(event.addMSecs(61000));
    EXPECT_EQ(live->GetChannelStatus(StatusRequest(), &reply), 0);
    EXPECT_EQ(notes.Count(2), 1);
    EXPECT_FALSE(live->IsConnected());
    EXPECT_FALSE(live->UIThread().IsEventConnected());
    int eventLost = 0;
    for (const auto &m : log.messages())
        eventLost += m.text.startsWith(QLatin1String("need reconnect event")) ? 1 : 0;
    EXPECT_EQ(eventLost, 1);
}

// The active session is the first one, or the second with stream type 1. Commands for cameras and
// sound must go there and nowhere else, which the observer checks by the sender's address.
TEST_F(Devport3Live, PtzAndAudioGoToTheActiveSession)
{
    Connected();
    std::mutex mutex;
    std::vector<int> sessions;  // 1 first, 2 second, 3 event
    const void *first = live->UIThread().FirstStream().get();
    const void *second = live->UIThread().SecondStream().get();
    CPwtConnection::SetSendObserver([&](const CPwtConnection *s, const uint8_t *, size_t) {
        std::lock_guard<std::mutex> lock(mutex);
        sessions.push_back(s == first ? 1 : s == second ? 2 : 3);
    });
    auto take = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> out;
        out.swap(sessions);
        return out;
    };
    _PDIPTZPANTILT pan;
    pan.channel = 1;
    pan.direction = 3;
    _PDIPTZPRESET gotoPreset;
    gotoPreset.channel = 1;
    gotoPreset.action = 1;
    gotoPreset.presetIndex = 4;
    _PDIPTZTOUR tour;
    tour.channel = 1;
    tour.on = 1;
    _PDIPTZAUX aux;
    aux.channel = 1;
    const struct {
        int type;  // the stream type: 1 makes the second session the active one
        int session;
    } rows[] = {{0, 1}, {1, 2}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.type);
        live->SetStreamType(row.type);
        // Drops what the change of type and the previous row's switching off of the sound have
        // sent.
        take();
        for (_PDIPTZBASE *ptz : {reinterpret_cast<_PDIPTZBASE *>(&pan), reinterpret_cast<_PDIPTZBASE *>(&gotoPreset),
                                 reinterpret_cast<_PDIPTZBASE *>(&tour)}) {
            // The structures are used again in the second row, where result would still hold the 1
            // from the first.
            ptz->result = 0;
            EXPECT_EQ(live->DoPTZAction(ptz), 1);
            EXPECT_EQ(ptz->result, 1);
            EXPECT_EQ(take(), std::vector<int>{row.session});
        }
        // Works on a copy, so that gotoPreset keeps action 1 for the next row.
        _PDIPTZPRESET store = gotoPreset;
        store.action = 2;
        EXPECT_EQ(live->SetPTZAction(reinterpret_cast<_PDIPTZBASE *>(&store)), 1);
        EXPECT_EQ(take(), std::vector<int>{row.session});
        EXPECT_EQ(live->DoPTZAction(reinterpret_cast<_PDIPTZBASE *>(&aux)), 0);  // no auxiliaries here
        EXPECT_TRUE(take().empty());

        EXPECT_TRUE(live->EnableAudioTwoWay(1));
        EXPECT_EQ(take(), std::vector<int>{row.session});
        const unsigned char samples[480] = {};
        // No samples are accepted as a success, but nothing goes out.
        EXPECT_EQ(live->SetMicData(samples, 0), 1);
        EXPECT_TRUE(take().empty());
        EXPECT_EQ(live->SetMicData(samples, int(sizeof samples)), 1);
        const std::vector<int> mic = take();
        EXPECT_FALSE(mic.empty());
        // The number of records that 480 bytes are split into is left open; each of them has to
        // come from the active session.
        EXPECT_EQ(std::count(mic.begin(), mic.end(), row.session), int(mic.size()));
        live->EnableAudioTwoWay(0);
    }
}
