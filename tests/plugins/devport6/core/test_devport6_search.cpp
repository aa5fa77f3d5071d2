// Devport6's search object against the device simulator through the SDK
// stand-in: its connection routes and login wait, the play-control forms
// of every playback command, recorded frames and thumbnails, timelines and
// the range report, the three event searches and the export size; hand-made
// reply blocks for the tables and the lying replies.

#include "devport6_hosttestkit.h"
#include "zksdk_peer.h"

#include <devport6/core/devport6search.h>
#include <devport6/sdk/sdkdeviceregistry.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <thread>

using namespace devport6;

namespace {

using namespace d6test;

QString PlaybackXml(int type, float speed, const QDateTime &time, bool isStop = true, int quality = 0)
{
    CPDISearchPlaybackParam p;
    p.Set(type, time, speed);
    p.SetStop(isStop);
    p.SetStreamQuality(quality);
    return CXmlSerializer::ToText(p);
}

QString OverlapXml(QList<int> ids, const QDateTime &time = QDateTime())
{
    CPDISearchOverlappedInfoParam p;
    p.SetOverlappedIDs(ids);
    p.SetPlaybackTime(time.isValid() ? time : Utc(kT0));
    return CXmlSerializer::ToText(p);
}

QString RecStatusXml(int unit, qint64 time, int range)
{
    CPDISearchRecStatusParam p;
    p.Set(unit, 0);
    p.SetRequestTime(Utc(time));
    p.SetRange(range);
    return CXmlSerializer::ToText(p);
}

struct EventQuery {
    QDateTime start = Utc(kT0 - 3600), end = Utc(kT0 + 3600);
    QList<int> types{2};
    QString filter;
    bool useStartDst = false;
};
QString EventXml(const EventQuery &q)
{
    CPDISearchEventParam p;
    p.SetStartTime(q.start);
    p.SetEndTime(q.end);
    p.SetChannels({0, 2});
    p.SetEventTypes(q.types);
    p.SetFilter(q.filter);
    p.SetUseStartDst(q.useStartDst);
    return CXmlSerializer::ToText(p);
}

// A search object logged in to a simulator started with `args`.
struct Connected {
    zksdktest::DeviceSim sim;
    d6test::Requests requests;
    CPDISearch search;
    HostSide host;
    std::shared_ptr<SdkDevice> device;

    bool Start(const QStringList &args, int waitDivisor = 1)
    {
        if (!sim.start(args))
            return false;
        host.Attach(search);
        search.SetWaitDivisor(waitDivisor);
        if (!search.Connect(d6test::ConnXml(sim.port())))
            return false;
        device = SdkDeviceRegistry::Instance()->FindSession(search.DeviceId());
        // The overlap support and the DST end come with the device information.
        return device && orvtest::waitUntil([&] { return device->GetCameraCount() > 0; });
    }
};

std::vector<unsigned char> RecordedFrame(int kind, int codec, int flag, int length, std::size_t bytes, int channel = 3)
{
    std::vector<unsigned char> b = d6test::Reply(0x80001001, 160 + bytes);
    Put32(b, 40, std::uint32_t(kT0));
    Put32(b, 44, 250000);
    Put32(b, 64, std::uint32_t(channel));
    Put32(b, 72, std::uint32_t(kind));
    Put32(b, 76, 704);
    Put32(b, 80, 480);
    Put32(b, 84, std::uint32_t(codec));
    b[88] = std::uint8_t(flag);
    Put32(b, 140, std::uint32_t(length));
    return b;
}

std::vector<unsigned char> Thumbnail(int codec, int flag, int length, std::size_t bytes)
{
    std::vector<unsigned char> b = d6test::Reply(0x80002200, 76 + bytes);
    Put32(b, 48, 6);
    Put32(b, 52, std::uint32_t(length));
    Put32(b, 56, std::uint32_t(kT0));
    Put32(b, 60, 320);
    Put32(b, 64, 240);
    Put32(b, 68, std::uint32_t(codec));
    b[72] = std::uint8_t(flag);
    return b;
}

// A timeline reply: n items for c channels, every item's flags `flags`.
std::vector<unsigned char> Timeline(std::uint32_t unit, qint64 start, qint64 end, std::uint32_t n, std::uint32_t c,
                                    std::uint16_t flags, std::size_t cut = 0)
{
    std::vector<unsigned char> b = d6test::Reply(0x80002000, 92 + 2 * std::size_t(n) * c - cut);
    Put32(b, 40, unit);
    Put32(b, 44, std::uint32_t(start));
    Put32(b, 48, std::uint32_t(end));
    Put32(b, 60, n);
    Put32(b, 64, c);
    for (std::size_t i = 0; 92 + 2 * i + 1 < b.size(); ++i) {
        b[92 + 2 * i] = std::uint8_t(flags);
        b[93 + 2 * i] = std::uint8_t(flags >> 8);
    }
    return b;
}

// A device information reply whose DST end is T.
std::vector<unsigned char> DeviceInfoWithDstEnd(std::int32_t t)
{
    std::vector<unsigned char> b = d6test::DeviceInfo(4);
    Put32(b, 244, std::uint32_t(t));
    b[802] = 1;
    return b;
}

int Marked(const std::vector<int> &marks, int *first, int *last)
{
    int n = 0;
    *first = *last = -1;
    for (int i = 0; i < int(marks.size()); ++i) {
        if (!marks[std::size_t(i)])
            continue;
        if (*first < 0)
            *first = i;
        *last = i;
        ++n;
    }
    return n;
}

} // namespace

TEST(Devport6SearchSim, RoutesReuseTheDeviceAndTheLoginWaitLetsTheHostCallBack)
{
    orvtest::LogCapture log{QStringLiteral("orv.devport6.sdk.debug=true")};
    zksdktest::DeviceSim sim;
    ASSERT_TRUE(sim.start({}, true));
    const struct {
        const char *name;
        bool ddvrls;
        int p2p;
        const char *marker;
    } cases[] = {
        {"direct, to the stream port", false, 0, "^HELLO conn=\\d+ socket=5 .*via=direct"},
        {"relay", false, 1, "^RELAY peer=peer1 suffix=sfx ok"},
        {"both: the name service", true, 1, "^NS LOOKUP id=dev1 found"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = sim.count(c.marker);
        CPDISearch search;
        search.SetSupportDdvrls(c.ddvrls ? 2 : 0, sim.nsAddress(), QStringLiteral("dev1"), QString());
        EXPECT_EQ(search.IsSupportDdvrls(), c.ddvrls);
        search.SetP2PInfo(c.p2p, QStringLiteral("peer1"), QStringLiteral("sfx"), sim.nsAddress());
        QString address;
        EXPECT_TRUE(search.GetDdvrlsAddress(&address));
        EXPECT_EQ(address, sim.nsAddress());
        // The plain port is never used: the direct route goes to StreamPort.
        EXPECT_TRUE(search.Connect(d6test::ConnXml(sim.port(), 1)));
        EXPECT_TRUE(search.IsConnected());
        EXPECT_TRUE(sim.waitFor(c.marker, before + 1));
    }

    // Disconnect keeps the device: the next Connect logs the same one in.
    int creations = 0;
    {
        CPDISearch search;
        ASSERT_TRUE(search.Connect(d6test::ConnXml(sim.port())));
        const int id = search.DeviceId();
        search.Disconnect();
        EXPECT_TRUE(search.Connect(d6test::ConnXml(sim.port())));
        EXPECT_EQ(search.DeviceId(), id);
        for (const auto &m : log.messages())
            creations += m.text.startsWith(QStringLiteral("CreateDevice!!!!!! CPDISearch : "));
    }
    EXPECT_EQ(creations, 4);  // one per object above
    EXPECT_FALSE(CPDISearch().Connect(QStringLiteral("<not xml")));

    // A device the SDK refuses to create (no address: -3) leaves no id, and
    // the next Connect creates one.
    {
        CPDISearchConnParam noAddress;
        noAddress.Set(QString(), 1, sim.port(), QStringLiteral("admin"), QStringLiteral("secret"), false, QString(),
                      QString(), 10000);
        CPDISearch search;
        EXPECT_FALSE(search.Connect(CXmlSerializer::ToText(noAddress)));
        EXPECT_EQ(search.DeviceId(), -1);
        EXPECT_FALSE(search.IsConnected());
        EXPECT_TRUE(search.Connect(d6test::ConnXml(sim.port())));
        EXPECT_GE(search.DeviceId(), 0);
    }

    // A refused login keeps Connect waiting about a second; the host's
    // events run meanwhile and may ask for the state.
    zksdktest::DeviceSim refusing;
    ASSERT_TRUE(refusing.start({"--fail", "1", "--result", "DENIED"}));
    CPDISearch search;
    bool called = false, answer = true;
    QTimer::singleShot(0, [&] {
        answer = search.IsConnected();
        called = true;
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(search.Connect(d6test::ConnXml(refusing.port())));
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_TRUE(called);
    EXPECT_FALSE(answer);
}

TEST(Devport6SearchSim, PlaybackCommandsSendTheirControlForms)
{
    Connected c;
    ASSERT_TRUE(c.Start({"--overlap-ids", "7,9", "--video", H264(), "--pb-frames", "6"}));
    EXPECT_TRUE(c.search.OpenStream(d6test::StreamXml(1, 2)));
    // A wall-clock reading in Berlin, sent as if it were UTC.
    const QDateTime local(QDate(2020, 3, 4), QTime(5, 6, 7), Qt::LocalTime);

    struct Case {
        const char *name;
        int type;
        float speed;
        bool isStop;
        std::vector<std::uint32_t> controls;
        int direction, denominator, numerator, startIndex;
    } cases[] = {
        {"forward 3.7: level 3", 1, 3.7f, true, {0x8000, 0}, 0, 1, 4, 7},
        {"forward 1", 1, 1.0f, true, {0x8000, 0}, 0, 1, 1, 7},
        {"forward 6: no level", 1, 6.0f, true, {0x8000, 0}, 0, 1, 1, 7},
        {"backward 2", 2, 2.0f, true, {0x8000, 0}, 1, 1, 2, 7},
        {"next step", 3, 0, true, {0x100}, 0, 0, 0, 0},
        {"previous step", 4, 0, true, {0x100}, 1, 0, 0, 0},
        {"first", 5, 0, true, {0x2000}, 0, 0, 0, 0},
        {"last", 6, 0, true, {0x4000}, 0, 0, 0, 0},
        {"stop", 0, 0, true, {0x8000}, 0, 0, 0, 0},
        {"seek with preview", 7, 0, true, {0x200}, 0, 0, 0, 7},
        {"seek", 7, 0, false, {4}, 0, 0, 0, 7},
        {"unknown type", 9, 0, true, {}, 0, 0, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        c.requests.Clear();
        c.search.DoPlayback(PlaybackXml(k.type, k.speed, local, k.isStop));
        const auto blocks = Blocks(c.requests, 12288);
        std::vector<std::uint32_t> controls;
        for (const auto &b : blocks)
            controls.push_back(Get32(b, 4));
        ASSERT_EQ(controls, k.controls);
        if (blocks.empty())
            continue;
        const auto &last = blocks.back();
        EXPECT_EQ(last[28], k.direction);
        EXPECT_EQ(last[29], k.denominator);
        EXPECT_EQ(last[30], k.numerator);
        EXPECT_EQ(GetI32(last, 16), k.startIndex);
        const bool timed = k.type == 1 || k.type == 2 || k.type == 7;
        EXPECT_EQ(Blocks(c.requests, 28672).size(), timed ? 1u : 0u);
        if (timed) {
            EXPECT_EQ(Get32(last, 8), std::uint32_t(kT0));
            EXPECT_EQ(Get32(Blocks(c.requests, 28672)[0], 0), std::uint32_t(kT0));
        }
        if (k.type == 7 && !k.isStop)
            EXPECT_EQ(GetI32(last, 20), 7);
    }

    // The later section plays overlap id 10000 without asking for ids.
    EXPECT_TRUE(c.search.SelectOverlappedSection(OverlapXml({1})));
    EXPECT_TRUE(c.search.IsLaterSection());
    c.requests.Clear();
    c.search.DoPlayback(PlaybackXml(1, 1, local));
    ASSERT_EQ(Blocks(c.requests, 12288).size(), 2u);
    EXPECT_EQ(GetI32(Blocks(c.requests, 12288)[1], 16), 10000);
    EXPECT_EQ(GetI32(Blocks(c.requests, 12288)[1], 20), 10000);
    EXPECT_TRUE(Blocks(c.requests, 28672).empty());
    EXPECT_TRUE(c.search.SelectOverlappedSection(OverlapXml({2})));
    EXPECT_FALSE(c.search.IsLaterSection());
    EXPECT_FALSE(c.search.SelectOverlappedSection(QStringLiteral("<oops")));

    // Quality 2 follows the layout: 9 views take the second stream, 4 the main.
    c.search.SetChannelChange({1, 2});
    for (const auto &k : {std::make_pair(9, 1u), std::make_pair(4, 0u)}) {
        SCOPED_TRACE(k.first);
        c.search.DoPlayback(PlaybackXml(0, 0, local, true, 0));
        c.search.SetViewLayout(k.first);
        c.requests.Clear();
        c.search.DoPlayback(PlaybackXml(1, 1, local, true, 2));
        const auto start = Blocks(c.requests, 12288).back();
        ASSERT_EQ(Get32(start, 32), 2u);
        EXPECT_EQ(Get32(start, 36), 1u | k.second << 16);
        EXPECT_EQ(Get32(start, 40), 2u | k.second << 16);
    }
    // With quality 2 a layout change switches the stream and tells the host;
    // with quality 0 it is only stored.
    c.host.Clear();
    c.search.SetViewLayout(16);
    EXPECT_TRUE(c.search.IsSecondStream());
    EXPECT_EQ(c.device->GetPlaybackChannelMap(), (std::map<int, int>{{1, 1}, {2, 1}}));
    c.search.SetViewLayout(16);
    c.search.DoPlayback(PlaybackXml(0, 0, local, true, 0));
    c.search.SetViewLayout(1);
    EXPECT_EQ(c.search.ViewLayout(), 1);
    EXPECT_EQ(c.host.Count(60), 1);
    CPDISearch fresh;
    HostSide freshHost;
    freshHost.Attach(fresh);
    fresh.SetViewLayout(16);
    fresh.SetViewLayout(9);  // no device: stored, still told
    EXPECT_EQ(freshHost.Codes(), std::vector<int>{60});
}

TEST(Devport6SearchSim, RecordedFramesOfTheCurrentRequestAndThumbnailsReachTheHandlers)
{
    Connected c;
    ASSERT_TRUE(c.Start({"--video", H264(), "--pb-frames", "8"}));
    EXPECT_TRUE(c.search.OpenStream(d6test::StreamXml(1, 2)));
    EXPECT_TRUE(c.search.OpenStream(d6test::StreamXml(2, 5)));  // not video: no channel, no notify
    EXPECT_FALSE(c.search.OpenStream(d6test::StreamXml(0, 5)));
    EXPECT_FALSE(c.search.IsStreamOpened(d6test::StreamXml(1, 2)));
    EXPECT_EQ(c.device->GetPlaybackChannels(), std::vector<int>{2});
    // (the device's own notifications, login and range, come along)
    ASSERT_EQ(c.host.Count(3), 1);
    for (const auto &n : c.host.Notes())
        if (n.code == 3)
            EXPECT_EQ(n.channel, 2);

    c.search.DoPlayback(PlaybackXml(1, 1, Utc(kT0)));
    // The simulator sends a frame of channel 99 under the request before.
    ASSERT_TRUE(c.sim.waitFor(QStringLiteral("^PLAYED .* frames=8")));
    ASSERT_TRUE(orvtest::waitUntil([&] { return c.host.Frames().size() >= 8; }));
    for (const HostSide::Frame &f : c.host.Frames()) {
        EXPECT_EQ(f.streamId, 2);
        EXPECT_EQ(f.channel, 2);
        EXPECT_EQ(f.captureTime, kT0);
        EXPECT_EQ(f.localTime, kT0);
        EXPECT_EQ(f.codec, 3);
    }

    c.host.Clear();
    EXPECT_TRUE(c.search.GetThumbnail(6, Utc(kT0), 10, 0, 3));
    ASSERT_TRUE(orvtest::waitUntil([&] { return c.host.Frames().size() == 3; }));
    for (int i = 0; i < 3; ++i) {
        const HostSide::Frame f = c.host.Frames()[std::size_t(i)];
        EXPECT_EQ(f.mediaType, 32);
        EXPECT_EQ(f.channel, 6);
        EXPECT_EQ(f.captureTime, kT0 + 10 * i);
        EXPECT_EQ(f.frameType, 1);
    }

    // The tables on hand-made blocks.
    struct Case {
        const char *name;
        std::vector<unsigned char> block;
        bool delivered;
        int mediaType, codec, frameType;
    } cases[] = {
        {"video H.264 key", RecordedFrame(1, 1, 1, 40, 40), true, 1, 3, 1},
        {"video H.265, flag 5", RecordedFrame(1, 2, 5, 40, 40), true, 1, 4, 2},
        {"video JPEG", RecordedFrame(1, 4, 0, 40, 40), true, 1, 1, 2},
        {"video other codec", RecordedFrame(1, 77, 0, 40, 40), true, 1, 2, 2},
        {"audio codec 8", RecordedFrame(2, 8, 0, 40, 40), true, 2, 5, 0},
        {"audio codec 3: initial", RecordedFrame(2, 3, 0, 40, 40), true, 2, 0, 0},
        {"media type 3", RecordedFrame(3, 1, 0, 40, 40), false, 0, 0, 0},
        {"length past the block", RecordedFrame(1, 1, 1, 41, 40), false, 0, 0, 0},
        {"negative length", RecordedFrame(1, 1, 1, -1, 40), false, 0, 0, 0},
        {"thumbnail key", Thumbnail(1, 1, 20, 20), true, 32, 3, 1},
        {"thumbnail flag 0", Thumbnail(2, 0, 20, 20), true, 32, 4, 2},
        {"thumbnail flag 5: initial", Thumbnail(1, 5, 20, 20), true, 32, 3, 0},
        {"thumbnail length past the block", Thumbnail(1, 1, 21, 20), false, 0, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        c.host.Clear();
        CPDISearch::OnFrame(k.block.data(), &c.search);
        const auto frames = c.host.Frames();
        ASSERT_EQ(frames.size(), k.delivered ? 1u : 0u);
        if (!k.delivered)
            continue;
        const HostSide::Frame &f = frames[0];
        EXPECT_EQ(f.mediaType, k.mediaType);
        EXPECT_EQ(f.codec, k.codec);
        EXPECT_EQ(f.captureTime, kT0);
        if (k.mediaType == 2) {
            EXPECT_EQ(f.a, 3);  // channel, then the values at 80 and 76
            EXPECT_EQ(f.b, 480);
            EXPECT_EQ(f.c, 704);
        } else {
            EXPECT_EQ(f.frameType, k.frameType);
        }
        if (k.mediaType != 32)
            EXPECT_EQ(f.captureMs, 250);
    }
    // Without a device no thumbnail is delivered.
    CPDISearch offline;
    HostSide none;
    none.Attach(offline);
    const auto thumb = Thumbnail(1, 1, 20, 20);
    CPDISearch::OnFrame(thumb.data(), &offline);
    EXPECT_TRUE(none.Frames().empty());
    EXPECT_FALSE(offline.GetThumbnail(0, Utc(kT0), 1, 0, 1));

    // Closing: CloseStream sends the channel form, CloseStreamAll the stop,
    // in channel order, once.
    c.search.SetChannelChange({3, 1});
    c.host.Clear();
    c.requests.Clear();
    c.search.CloseStream(d6test::StreamXml(1, 3));  // not -1: nothing
    c.search.CloseStream(d6test::StreamXml(-1, 3));
    EXPECT_EQ(c.device->GetPlaybackChannels(), std::vector<int>{1});
    c.search.SetChannelEnable(3);
    c.search.CloseStreamAll(d6test::StreamXml(-1, 0));
    c.search.CloseStreamAll(d6test::StreamXml(-1, 0));
    std::vector<int> closed;
    for (const auto &n : c.host.Notes())
        if (n.code == 4)
            closed.push_back(n.channel);
    EXPECT_EQ(closed, (std::vector<int>{3, 1, 3}));
    std::vector<std::uint32_t> controls;
    for (const auto &b : Blocks(c.requests, 12288))
        controls.push_back(Get32(b, 4));
    EXPECT_EQ(controls, (std::vector<std::uint32_t>{0x20, 0x8000, 0x8000}));
}

TEST(Devport6SearchSim, TimelinesBecomeRecordMapsAndTheRangeReport)
{
    const qint64 t = kT0;
    const qint64 s = t - 7200;
    Connected c;
    ASSERT_TRUE(c.Start({"--dst-end", QString::number(t), "--record-range", "1577836800:1583280000"}));
    ASSERT_EQ(c.device->GetDstEndTime(), t);

    // Unit 7 over 24 hours: the simulator's flag pattern, minutes 60 to 120 marked.
    QString out;
    EXPECT_TRUE(c.search.GetRecordStatus(RecStatusXml(7, s, 24), &out));
    EXPECT_FALSE(out.isEmpty());
    ASSERT_TRUE(orvtest::waitUntil([&] { return c.host.Count(57) == 1; }));
    {
        const auto note = c.host.Last(57);
        ASSERT_EQ(note.types.size(), 4u);
        EXPECT_EQ(note.start, s);
        EXPECT_EQ(note.span, 24);
        const int expected[] = {23, 20, 22, 22, 21, 22, 0};
        for (int ch = 0; ch < 4; ++ch) {
            ASSERT_EQ(note.types[std::size_t(ch)].size(), 1440u);
            for (int i = 0; i < 14; ++i)
                EXPECT_EQ(note.types[std::size_t(ch)][std::size_t(i)], expected[(i + ch) % 7]) << ch << " " << i;
            int first, last;
            EXPECT_EQ(Marked(note.marks[std::size_t(ch)], &first, &last), 61);
            EXPECT_EQ(first, 60);
            EXPECT_EQ(last, 120);
        }
    }

    // The requests: Range 2 asks two days at unit 9 and two hours at unit 7;
    // the overlap id at the time fills both indexes.
    c.requests.Clear();
    EXPECT_TRUE(c.search.GetRecordStatus(RecStatusXml(9, s, 2), &out));
    EXPECT_TRUE(c.search.GetRecordStatus(RecStatusXml(7, s, 2), &out));
    EXPECT_TRUE(c.search.GetRecordStatus(RecStatusXml(8, s, 2), &out));
    const auto asked = Blocks(c.requests, 8192);
    ASSERT_EQ(asked.size(), 3u);
    const std::uint32_t units[] = {86400, 60, 1800};
    const qint64 spans[] = {2 * 86400, 7200, 7200};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Get32(asked[std::size_t(i)], 8), units[i]);
        EXPECT_EQ(GetI32(asked[std::size_t(i)], 12), s);
        EXPECT_EQ(GetI32(asked[std::size_t(i)], 16), s + spans[i]);
        EXPECT_EQ(GetI32(asked[std::size_t(i)], 20), -1);
    }
    ASSERT_TRUE(orvtest::waitUntil([&] { return c.host.Count(58) == 1 && c.host.Count(59) == 1; }));
    for (const auto &n : c.host.Notes()) {
        if (n.code == 58) {
            EXPECT_EQ(n.types[1][0], 20);  // channel 1 starts one step into the pattern
            EXPECT_EQ(n.types[0][3], 22);
            EXPECT_EQ(n.types[0][4], 0);  // only 4 items
            EXPECT_EQ(n.span, 2);
        }
        if (n.code == 59) {
            EXPECT_EQ(n.types[0][0], 23);
            EXPECT_EQ(n.types[0][1], 20);
            EXPECT_EQ(n.types[0][2], 0);
            EXPECT_EQ(n.span, 2);
        }
    }

    // Unit 5 is only echoed; unit 0 and a text that does not parse give nothing.
    c.requests.Clear();
    QString echoed;
    EXPECT_TRUE(c.search.GetRecordStatus(RecStatusXml(5, s, 2), &echoed));
    CPDISearchRecStatusParam back;
    ASSERT_TRUE(CXmlSerializer::FromText(echoed, back));
    EXPECT_EQ(back.GetStatusUnit(), 5);
    EXPECT_EQ(back.GetRange(), 2);
    QString untouched = QStringLiteral("kept");
    EXPECT_FALSE(c.search.GetRecordStatus(RecStatusXml(0, s, 2), &untouched));
    EXPECT_FALSE(c.search.GetRecordStatus(QStringLiteral("<x"), &untouched));
    EXPECT_EQ(untouched, QStringLiteral("kept"));
    EXPECT_TRUE(c.requests.All().empty());

    // The range report: at once from what the device holds, and again with
    // the device information it asks for.
    c.host.Clear();
    EXPECT_TRUE(c.search.GetRecordStatus(RecStatusXml(6, s, 0), &out));
    ASSERT_TRUE(orvtest::waitUntil([&] { return c.host.Count(56) >= 2; }));
    {
        const auto n = c.host.Last(56);
        ASSERT_EQ(n.range.size(), 5u);
        EXPECT_EQ(n.range[0].timeSpec(), Qt::UTC);
        // the local clock reading, labelled UTC
        EXPECT_LE(std::abs(n.range[0].secsTo(QDateTime(QDate::currentDate(), QTime::currentTime(), Qt::UTC))), 5);
        EXPECT_EQ(n.range[1], Utc(1577836800));
        EXPECT_EQ(n.range[2], Utc(1583280000));
        EXPECT_EQ(n.range[3], Utc(t - 3600));
        EXPECT_EQ(n.range[4], Utc(t));
    }

    // Per-minute marks by where T lies, on hand-made replies.
    struct Case {
        const char *name;
        std::int32_t dstEnd;
        std::uint32_t unit;
        int code, marked, first, last;
    } cases[] = {
        {"T inside", std::int32_t(t), 60, 57, 61, 60, 120},
        {"unit 0 is per minute", std::int32_t(t), 0, 57, 61, 60, 120},
        {"no T", 0, 60, 57, 0, -1, -1},
        {"T two hours after the window", std::int32_t(s + 86400 + 7200), 60, 57, 1440, 0, 1439},
        {"T before the window", std::int32_t(s - 100), 60, 57, 0, -1, -1},
        {"unit 90000", std::int32_t(t), 90000, 0, 0, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const auto info = DeviceInfoWithDstEnd(k.dstEnd);
        c.device->StoreDeviceInformation(info.data());
        c.host.Clear();
        const auto reply = Timeline(k.unit, s, s + 86400, 1440, 2, 0x02);
        CPDISearch::OnTimeline(reply.data(), 0, &c.search);
        ASSERT_EQ(c.host.Count(k.code), k.code ? 1 : 0);
        if (!k.code) {
            EXPECT_TRUE(c.host.Notes().empty());
            continue;
        }
        const auto note = c.host.Last(k.code);
        ASSERT_EQ(note.marks.size(), 2u);
        int first, last;
        EXPECT_EQ(Marked(note.marks[1], &first, &last), k.marked);
        EXPECT_EQ(first, k.first);
        EXPECT_EQ(last, k.last);
        EXPECT_EQ(note.types[1][0], 21);
    }
    // A reply whose flags do not all fit is dropped; the first matching bit wins.
    c.host.Clear();
    const auto shortReply = Timeline(60, s, s + 86400, 1440, 2, 0x24, 1);
    CPDISearch::OnTimeline(shortReply.data(), 0, &c.search);
    EXPECT_TRUE(c.host.Notes().empty());
    const struct {
        std::uint16_t flags;
        int type;
    } types[] = {{0x24, 23}, {0x14, 20}, {0x18, 22}, {0x08, 22}, {0x03, 21}, {0x01, 22}, {0x40, 0}, {0, 0}};
    for (const auto &k : types)
        EXPECT_EQ(CPDISearch::RecordType(k.flags), k.type) << k.flags;
}

TEST(Devport6SearchSim, EventTextAndAnalyticsSearchesCountListAndFormat)
{
    Connected c;
    ASSERT_TRUE(c.Start({"--events", QStringLiteral("0:%1:8,2:%1:0x11").arg(kT0), "--text-events",
                         QStringLiteral("0:%1:ABC").arg(kT0), "--va-events", QStringLiteral("1:%1:0x84").arg(kT0),
                         "--overlap-ids", "5", "--backup-mib", "5000", "--event-states", "1,4"}));
    QString text = QStringLiteral("<");
    int count = -5;
    EXPECT_FALSE(c.search.GetEvents(EventXml({}), &text));  // no count yet
    EXPECT_FALSE(c.search.GetPosEvents(EventXml({}), &text));
    EXPECT_FALSE(c.search.GetVAEvents(EventXml({}), &text));
    EXPECT_EQ(c.search.QueryEventCount(EventXml({})), 0);
    EXPECT_FALSE(c.search.QueryEvents(EventXml({}), &text));

    // From 00:00 to 12:00 of the next day: events ask one day, POS all 36 hours.
    EventQuery day;
    day.start = Utc(kT0 - 5 * 3600 - 6 * 60 - 7);
    day.end = day.start.addSecs(36 * 3600);
    day.types = {0, 4, 5};
    c.requests.Clear();
    EXPECT_TRUE(c.search.GetEventCount(EventXml(day), &count));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(c.search.GetPosEventCount(EventXml(day), &count));
    EXPECT_EQ(count, 1);
    const auto counted = Blocks(c.requests, 8449);
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(GetI32(counted[0], 12) - GetI32(counted[0], 8), 86400);
    EXPECT_EQ(GetI32(counted[0], 16), 5);  // the overlap id at the start, both indexes
    EXPECT_EQ(GetI32(counted[0], 20), 5);
    EXPECT_EQ(Get32(counted[0], 172), 2u);
    EXPECT_EQ(Get32(counted[0], 176), 0x12u);
    const auto pos = Blocks(c.requests, 8960);
    ASSERT_EQ(pos.size(), 1u);
    EXPECT_EQ(GetI32(pos[0], 12) - GetI32(pos[0], 8), 36 * 3600);

    // (the list comes in two parts, the entries in the second)
    EXPECT_TRUE(c.search.GetEvents(EventXml(day), &text));
    EXPECT_EQ(text, QStringLiteral("<1|2|2020-03-04|05:06:07,3|1|2020-03-04|05:06:07"));
    EXPECT_EQ(Get32(Blocks(c.requests, 8448).back(), 24), 2u);  // the stored count goes along
    text.clear();
    EXPECT_TRUE(c.search.GetPosEvents(EventXml(day), &text));
    EXPECT_EQ(text, QStringLiteral("0;ABC;2020-03-04 05:06:07"));
    EventQuery va;
    va.types = {7, 12, 99};
    c.requests.Clear();
    EXPECT_TRUE(c.search.GetVAEventCount(EventXml(va), &count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Get32(Blocks(c.requests, 8450).back(), 60 + 12), 0x84u);
    text.clear();
    EXPECT_TRUE(c.search.GetVAEvents(EventXml(va), &text));
    EXPECT_EQ(text, QStringLiteral("2|7|2020-03-04|05:06:07"));

    // Keywords, and the DST flags instead of an overlap lookup.
    const struct {
        const char *filter;
        const char *keyword;
    } filters[] = {{"a=b=c,Keyword=X", "X"}, {"Keyword=", ""}, {"Keyword", ""}, {"Keyword=A,Keyword=B", "B"}, {"x=y", ""}};
    for (const auto &f : filters) {
        SCOPED_TRACE(f.filter);
        EXPECT_EQ(CPDISearch::FilterKeyword(QString::fromUtf8(f.filter)), f.keyword);
    }
    EventQuery keyed;
    keyed.filter = QStringLiteral("a=b=c,Keyword=X");
    keyed.useStartDst = true;
    c.requests.Clear();
    EXPECT_TRUE(c.search.GetPosEventCount(EventXml(keyed), &count));
    const auto keyedBlock = Blocks(c.requests, 8960).back();
    EXPECT_EQ(Get32(keyedBlock, 60 + 52), 1u);
    EXPECT_EQ(keyedBlock[60 + 56], 'X');
    EXPECT_EQ(GetI32(keyedBlock, 16), 10000);
    EXPECT_EQ(GetI32(keyedBlock, 20), -1);
    EXPECT_TRUE(Blocks(c.requests, 28672).empty());

    // The export size: whole 64 bits, as notify 73; the call gives 0.
    c.host.Clear();
    c.requests.Clear();
    EXPECT_EQ(c.search.CalcExportDataSize(RangeXml<CPDIExportCalcSizeParam>(true)), 0);
    ASSERT_EQ(c.host.Count(73), 1);
    EXPECT_EQ(c.host.Last(73).size, 5000ull * 1048576ull);
    const auto size = Blocks(c.requests, 16384);
    ASSERT_EQ(size.size(), 1u);
    EXPECT_EQ(GetI32(size[0], 20), 10000);
    EXPECT_EQ(GetI32(size[0], 24), -1);
    EXPECT_EQ(size[0][64 + 4], 1);  // the second stream unless Stream1
    EXPECT_TRUE(Blocks(c.requests, 28672).empty());
    EXPECT_EQ(c.search.CalcExportDataSize(QStringLiteral("<x")), 0);
    EXPECT_EQ(c.host.Count(73), 1);

    // Overlapped sections: the ids the device gives, after those the text had.
    QString info;
    EXPECT_GT(c.search.GetOverlappedInfo(OverlapXml({3}), &info), 0);
    CPDISearchOverlappedInfoParam answer;
    ASSERT_TRUE(CXmlSerializer::FromText(info, answer));
    EXPECT_EQ(answer.GetOverlappedIDs(), (QList<int>{3, 5}));
}

// A device that never answers the searches: the object waits on, as the
// replies it is given say, and gives up after its time-outs.
TEST(Devport6SearchSim, AnswersInPartsAndAnswersThatNeverCome)
{
    Connected c;
    ASSERT_TRUE(c.Start({"--silent", "8449", "--silent", "8448", "--silent", "16384", "--silent", "8960", "--silent",
                         "28672"}));
    // Waits the test ends itself: a tenth of a second for the longest.
    c.search.SetWaitDivisor(3000);
    int count = 0;
    EXPECT_FALSE(c.search.GetEventCount(EventXml({}), &count));
    EXPECT_FALSE(c.search.GetPosEventCount(EventXml({}), &count));
    EXPECT_EQ(c.search.CalcExportDataSize(RangeXml<CPDIExportCalcSizeParam>(false)), 0);
    EXPECT_EQ(c.host.Count(73), 1);
    EXPECT_EQ(c.host.Last(73).size, 0u);
    EXPECT_FALSE(c.device->HasPendingReply(int(Get32(Blocks(c.requests, 8449).back(), 0))));

    // Replies given by hand while the host thread waits: two parts each.
    // The DST flag spares the (unanswered) overlap lookup.
    c.search.SetWaitDivisor(10);
    EventQuery dst;
    dst.useStartDst = true;
    const auto answerParts = [&](std::uint32_t command, std::uint32_t code, std::vector<std::vector<unsigned char>> parts,
                                 const std::function<void()> &call) {
        c.requests.Clear();
        std::thread host(call);
        const bool asked = orvtest::waitUntil([&] { return !Blocks(c.requests, command).empty(); });
        if (asked) {
            const std::uint32_t key = Get32(Blocks(c.requests, command)[0], 0);
            for (std::size_t i = 0; i < parts.size(); ++i) {
                Put32(parts[i], 0, code);
                Put32(parts[i], 36, key);
                c.device->StorePendingReply(parts[i].data(), i + 1 < parts.size() ? SdkDevice::kKeepState
                                                                                   : SdkDevice::kStateComplete);
            }
        }
        host.join();
        EXPECT_TRUE(asked) << command;
    };
    std::vector<unsigned char> three = d6test::Reply(0, 64), four = d6test::Reply(0, 64);
    Put32(three, 60, 3);
    Put32(four, 60, 4);
    bool ok = false;
    answerParts(8449, 0x80002101, {three, four}, [&] { ok = c.search.GetEventCount(EventXml(dst), &count); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(count, 7);

    std::vector<unsigned char> mib3 = d6test::Reply(0, 84), mib5 = d6test::Reply(0, 84);
    Put32(mib3, 44, 3);
    Put32(mib5, 44, 5);
    c.host.Clear();
    answerParts(16384, 0x80004000, {mib3, mib5},
                [&] { c.search.CalcExportDataSize(RangeXml<CPDIExportCalcSizeParam>(true)); });
    ASSERT_EQ(c.host.Count(73), 1);
    EXPECT_EQ(c.host.Last(73).size, 8388608u);

    // A list part the device marks as an area result adds nothing; a part
    // counting five entries that holds one gives one line.
    std::vector<unsigned char> area = d6test::Reply(0, 52 + 40), lying = d6test::Reply(0, 52 + 40);
    Put32(area, 44, 1);
    Put32(area, 48, 1);
    Put32(lying, 48, 5);
    Put32(lying, 52 + 4, std::uint32_t(kT0));
    Put32(lying, 52 + 8, 0x10);
    QString text;
    answerParts(8448, 0x80002100, {area, lying}, [&] { ok = c.search.GetEvents(EventXml(dst), &text); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, QStringLiteral("1|4|2020-03-04|05:06:07"));
    answerParts(8448, 0x80002100, {area}, [&] { ok = c.search.GetEvents(EventXml(dst), &text); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(text, QStringLiteral("1|4|2020-03-04|05:06:07"));

    // A text entry without its NUL ends with its 1080-byte entry.
    int posCount = 0;
    std::vector<unsigned char> posCounted = d6test::Reply(0, 84);
    Put32(posCounted, 80, 1);
    answerParts(8960, 0x80002300, {posCounted}, [&] { ok = c.search.GetPosEventCount(EventXml(dst), &posCount); });
    ASSERT_TRUE(ok);
    std::vector<unsigned char> full = d6test::Reply(0, 84 + 1080);
    Put32(full, 80, 1);
    std::memset(full.data() + 84 + 56, 'Z', 1080 - 56);
    text.clear();
    answerParts(8960, 0x80002300, {full}, [&] { ok = c.search.GetPosEvents(EventXml(dst), &text); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(text.size(), QStringLiteral("0;;1970-01-01 00:00:00").size() + 1080 - 56);

    // The overlap lookup keeps its own 3000 ms: a forward play waits that
    // long for ids that never come, then plays without one.
    c.search.SetWaitDivisor(1);
    c.requests.Clear();
    QElapsedTimer clock;
    clock.start();
    c.search.DoPlayback(PlaybackXml(1, 1, Utc(kT0)));
    EXPECT_GE(clock.elapsed(), 2900);
    ASSERT_EQ(Blocks(c.requests, 12288).size(), 2u);
    EXPECT_EQ(GetI32(Blocks(c.requests, 12288)[1], 16), -1);
}

// The device takes its time over ordinary events: their search waits ten
// times as long as the other families' (300 s against 30 s). Measured
// with the object's own analytics wait: two of them pass one after the
// other while an ordinary count still waits for its answer.
TEST(Devport6SearchSim, AnOrdinaryEventSearchOutwaitsTwoAnalyticsSearches)
{
    Connected c;
    ASSERT_TRUE(c.Start({"--silent", "8449", "--silent", "8450"}));
    // 10 s for the ordinary count, 1 s for each analytics count.
    c.search.SetWaitDivisor(30);
    EventQuery dst;
    dst.useStartDst = true;
    int count = 0;
    bool ok = false;
    std::thread host([&] { ok = c.search.GetEventCount(EventXml(dst), &count); });
    const bool asked = orvtest::waitUntil([&] { return !Blocks(c.requests, 8449).empty(); });
    if (asked) {
        int ignored = 0;
        for (int i = 0; i < 2; ++i)
            EXPECT_FALSE(c.search.GetVAEventCount(EventXml(dst), &ignored)) << "an answer from a silent device";
        std::vector<unsigned char> reply = d6test::Reply(0, 64);
        Put32(reply, 0, 0x80002101);
        Put32(reply, 36, Get32(Blocks(c.requests, 8449)[0], 0));
        Put32(reply, 60, 9);
        c.device->StorePendingReply(reply.data(), SdkDevice::kStateComplete);
    }
    host.join();
    ASSERT_TRUE(asked);
    EXPECT_EQ(Blocks(c.requests, 8450).size(), 2u);
    EXPECT_TRUE(ok) << "the ordinary count gave up within two analytics waits";
    EXPECT_EQ(count, 9);
}

namespace {

// What the session's playback sequence is at the moment each play-control
// block is handed to the SDK.
struct SeqAtHandOver {
    static SdkDevice *&Device()
    {
        static SdkDevice *device = nullptr;
        return device;
    }
    static std::mutex &Mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::pair<std::uint32_t, int>> &Seen()
    {
        static std::vector<std::pair<std::uint32_t, int>> seen;
        return seen;
    }
    static void Observe(std::uint32_t command, const unsigned char *block, std::size_t size)
    {
        if (command != 12288 || size < 4 || !Device())
            return;
        std::uint32_t seq;
        std::memcpy(&seq, block, 4);
        std::lock_guard<std::mutex> lock(Mutex());
        Seen().emplace_back(seq, Device()->GetLastPBSeq());
    }
};

} // namespace

// The device may stream a request's frames before the SDK returns from
// taking it: the request is the current playback from the hand-over on.
TEST(Devport6SearchSim, APlayRequestIsCurrentBeforeTheSdkHasIt)
{
    zksdktest::DeviceSim sim;
    ASSERT_TRUE(sim.start({"--video", H264(), "--pb-frames", "3"}));
    CPDISearch search;
    ASSERT_TRUE(search.Connect(d6test::ConnXml(sim.port())));
    const auto device = SdkDeviceRegistry::Instance()->FindSession(search.DeviceId());
    ASSERT_TRUE(device);
    SeqAtHandOver::Device() = device.get();
    SdkDevice::SetRequestObserver(&SeqAtHandOver::Observe);
    search.DoPlayback(PlaybackXml(5, 0, Utc(kT0)));
    search.DoPlayback(PlaybackXml(1, 1, Utc(kT0)));
    SdkDevice::SetRequestObserver(nullptr);
    SeqAtHandOver::Device() = nullptr;
    const auto seen = SeqAtHandOver::Seen();
    ASSERT_EQ(seen.size(), 3u);
    for (const auto &s : seen)
        EXPECT_EQ(int(s.first), s.second);
}
