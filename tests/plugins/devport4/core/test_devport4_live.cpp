// Devport4's live object in process: the device-service address, event
// suppression on a clock seam, the stream choice and the open rules
// against GStreamer's RTSP server, the channel status, and the device
// checker against the ONVIF camera simulator with a short pass.

#include <devport4/core/devport4live.h>
#include <devport4/core/livemanager.h>
#include <common/serialization.h>
#include <onvif_sim.h>
#include <rtsp_sim_peers.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <mutex>
#include <vector>

using namespace devport4;

namespace {

// Collects what the live object reports so that a test can poll it. The handlers are static
// functions that get their Host back through the user pointer, and one mutex guards both lists, as
// the callbacks may run on another thread than the test.
struct Host {
    struct Notify {
        // The fields from eventType on stay 0 unless the message had a payload of the matching
        // kind, so a 0 there can also mean that no payload came.
        int code, value, eventType = 0, eventValue = 0, subKind = 0, channel = 0, streamChannel = 0, streamType = 0;
    };
    struct Frame {
        int width, key;
    };
    // The code decides how the payload is read: 50 as event data, 3 and 4 as a stream parameter.
    // Other codes keep just code and value. The numbers are copied out, so nothing points into the
    // message once the handler returns.
    static void OnNotify(PDIHANDLE, _PDINOTIFYMSG *m, void *user)
    {
        auto *self = static_cast<Host *>(user);
        Notify n{m->code, m->value};
        if (m->code == 50 && m->payload) {
            const auto *e = reinterpret_cast<const _PDIEVENTDATA *>(m->payload);
            n.eventType = e->eventType;
            n.eventValue = e->value;
            n.subKind = e->subKind;
            n.channel = e->channel;
        } else if ((m->code == 3 || m->code == 4) && m->payload) {
            const auto *p = reinterpret_cast<const _PDIMSGSTREAMPARAM *>(m->payload);
            n.streamChannel = p->channel;
            n.streamType = p->streamDataType;
        }
        // Taken after the record is filled, so the lock covers nothing but the append.
        std::lock_guard<std::mutex> lock(self->mutex);
        self->notes.push_back(n);
    }
    // Lets through media type 1 with a header and drops the rest, because width and frame type are
    // read from the video header.
    static void OnStream(PDIHANDLE, _PDISTREAMDATA *d, void *user)
    {
        if (d->mediaType != 1 || !d->mediaHeader)
            return;
        auto *self = static_cast<Host *>(user);
        const auto *v = static_cast<const _PDIDATAVIDEO *>(d->mediaHeader);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->frames.push_back({v->width, v->frameType});
    }
    // The tests attach before they connect or feed in events, so the counts start from the first
    // notification.
    void Attach(CPDILive &live)
    {
        live.RegisterNotifyHandler(&Host::OnNotify, this);
        live.RegisterStreamHandler(&Host::OnStream, this);
    }
    // A negative value matches every value: Count(2) counts all notes of code 2, Count(2, 8) just
    // those that carry 8. A note whose own value is negative can therefore not be picked out.
    int Count(int code, int value = -1)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const Notify &x : notes)
            n += x.code == code && (value < 0 || x.value == value);
        return n;
    }
    // Hands out a copy, so the caller can walk through it without the lock while further notes
    // arrive.
    std::vector<Notify> Notes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return notes;
    }
    std::vector<Frame> Frames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
    // Must not take the mutex itself: Frames() locks it, and a std::mutex locked twice by one
    // thread is undefined behaviour.
    int FramesOf(int width)
    {
        int n = 0;
        for (const Frame &f : Frames())
            n += f.width == width;
        return n;
    }
    std::mutex mutex;
    std::vector<Notify> notes;
    std::vector<Frame> frames;
};

// Port is for RTSP and webport for ONVIF: the stream tests pass the RTSP peer's port as the first,
// the checker tests mostly pass the simulator's as the second.
QString ConnXml(const QString &address, int port, int webport, const QString &password = QStringLiteral("secret"))
{
    CPDILiveConnParam p;
    p.SetAddress(address);
    p.SetPort(port);
    p.SetWebport(webport);
    p.SetUser(QStringLiteral("admin"));
    p.SetPassword(password);
    return CXmlSerializer::ToText(p);
}

// Sets no URL, so a test that wants certain paths fills a CPDILiveStreamParam of its own.
QString StreamXml(int type, int channel, const QString &protocol = QStringLiteral("TCP"))
{
    CPDILiveStreamParam p;
    p.SetStreamDataType(type);
    p.SetChannel(channel);
    p.SetProtocol(protocol);
    return CXmlSerializer::ToText(p);
}

// Tests that want no checker pass in their lifetime give 60000 here; the default of 150 ms yields
// several passes within a second. The 500 ms time-out keeps a failing request from holding up a
// pass for long.
Devport4Timings Fast(int passMs = 150)
{
    Devport4Timings t;
    t.checkerPassMs = passMs;
    t.onvifTimeoutMs = 500;
    return t;
}

// A port nobody listens on, so that the manager's ONVIF traffic fails at once.
QString Nowhere()
{
    // The port sits in the address because it then wins over the web port that is passed beside
    // it.
    return QStringLiteral("127.0.0.1:%1").arg(orvtest::freeTcpPort());
}

} // namespace

// A port written in the address wins over the web port, port 80 is left out of the URL, and the
// host comes back without its port but with the brackets of an IPv6 address.
TEST(Devport4Live, DeviceServiceAddress)
{
    const quint16 closed = orvtest::freeTcpPort();
    const struct {
        QString address;
        int webport;
        QString want, host;
    } cases[] = {
        {"127.0.0.1", 80, "http://127.0.0.1/onvif/device_service", "127.0.0.1"},
        {"127.0.0.1:8080", 80, "http://127.0.0.1:8080/onvif/device_service", "127.0.0.1"},
        {"127.0.0.1:8080", 81, "http://127.0.0.1:8080/onvif/device_service", "127.0.0.1"},
        {"127.0.0.1", int(closed), QStringLiteral("http://127.0.0.1:%1/onvif/device_service").arg(closed), "127.0.0.1"},
        {"127.0.0.1:80", 8000, "http://127.0.0.1/onvif/device_service", "127.0.0.1"},
        // IPv6: in brackets with or without a port, or bare without one
        {"[::1]:8080", 80, "http://[::1]:8080/onvif/device_service", "[::1]"},
        {"[::1]", 8000, "http://[::1]:8000/onvif/device_service", "[::1]"},
        {"fe80::2:3", 80, "http://[fe80::2:3]/onvif/device_service", "[fe80::2:3]"},
    };
    for (const auto &c : cases) {
        // A new object for each row, so no address is left over from the row before.
        CPDILive live(Fast(60000));
        ASSERT_TRUE(live.Connect(ConnXml(c.address, 554, c.webport)));
        EXPECT_EQ(live.Manager()->GetDeviceServiceAddress(), c.want) << c.address.toStdString();
        EXPECT_EQ(live.Manager()->GetHost(), c.host) << c.address.toStdString();
    }
    CPDILive live(Fast(60000));
    // Text that can't be parsed makes Connect fail instead of going on with default values.
    EXPECT_FALSE(live.Connect(QStringLiteral("<not xml")));
}

// Feeds flag combinations at chosen times and compares the event types sent: 2 for A, 6 for C, 1
// for B. At most one notification goes out per event. B outranks the others, and C outranks A when
// both are due.
TEST(Devport4Live, EventsAreSuppressedPerFlagForThreeSeconds)
{
    struct Step {
        int64_t at;
        int a, b, c;
    };
    const struct {
        const char *name;
        std::vector<Step> steps;
        std::vector<int> kinds;
    } cases[] = {
        {"A twice 2 s apart, then at 4 s", {{0, 1, 0, 0}, {2000, 1, 0, 0}, {4000, 1, 0, 0}}, {2, 2}},
        {"A and C due together", {{0, 1, 0, 1}}, {6}},
        {"A, then C within 3 s", {{0, 1, 0, 0}, {1000, 0, 0, 1}}, {2, 6}},
        {"B alone, and all three", {{0, 0, 1, 0}, {5000, 1, 1, 1}}, {1, 1}},
        {"A repeated: A and C later gives C", {{0, 1, 0, 0}, {1000, 1, 0, 1}}, {2, 6}},
        {"exactly 3 s is a repeat", {{0, 1, 0, 0}, {3000, 1, 0, 0}}, {2}},
        {"no flag", {{0, 0, 0, 0}}, {}},
    };
    // In the first row A is sent at 0 and held back at 2000, yet sent at 4000: the window runs
    // from the last event sent, 4000 ms ago, not from the last one seen, 2000 ms ago. In the fifth
    // row A is still held back at 1000, but C has a window of its own and gives 6.
    for (const auto &c : cases) {
        int64_t now = 1700000000000;
        Devport4Timings t = Fast(60000);
        // The lambda holds a reference, so assigning to now moves the object's clock without any
        // sleeping. It must be declared before the live object, which may read it until it is
        // destroyed.
        t.clock = [&now] { return now; };
        CPDILive live(t);
        Host host;
        host.Attach(live);
        const int64_t start = now;
        for (const Step &s : c.steps) {
            now = start + s.at;
            _ONVIF_EVENT_T e;
            // Real time, and of no effect on the result: the steps run within moments of each
            // other, so a window measured on this field would hold back the A at 4000.
            e.time = QDateTime::currentDateTimeUtc();
            e.flagA = uint8_t(s.a);
            e.flagB = uint8_t(s.b);
            e.flagC = uint8_t(s.c);
            // Called directly, without a connection or camera. The notes are read after the loop
            // with no wait, so the manager has to notify within this call.
            live.Manager()->OnOnvifEvent(e);
        }
        std::vector<int> kinds;
        for (const Host::Notify &n : host.Notes()) {
            EXPECT_EQ(n.code, 50) << c.name;
            EXPECT_EQ(n.eventValue, 3000) << c.name;
            EXPECT_EQ(n.subKind, -1) << c.name;
            EXPECT_EQ(n.channel, 0) << c.name;
            kinds.push_back(n.eventType);
        }
        EXPECT_EQ(kinds, c.kinds) << c.name;
    }
}

// Type 0 fixes the main stream and type 1 the sub stream; type 2 is automatic and follows the view
// layout, where large gives 1 and small gives 0.
TEST(Devport4Live, StreamTypeAndViewLayoutChooseTheStream)
{
    // Each step: a stream type (>= 0) or a view layout (-1 small, -2 large).
    const struct {
        const char *name;
        std::vector<int> steps;
        int want;
    } cases[] = {
        {"nothing yet: the main stream", {}, 0},
        {"sub stream", {1}, 1},
        {"automatic with the large layout stored", {2}, 1},
        {"automatic, then a small layout", {2, -1}, 0},
        {"a large layout while automatic from construction", {-2}, 1},
        {"a fixed type ignores the layout", {0, -2}, 0},
        {"automatic again after a fixed type", {1, -1, 2}, 0},
    };
    // With no step the result is 0, though a new object is automatic and has the large layout
    // stored: the choice is first worked out when a setter is called. In the last row the small
    // layout is stored while type 1 is fixed, and takes effect when type 2 follows, giving 0.
    for (const auto &c : cases) {
        CPDILive live(Fast(60000));
        for (int s : c.steps) {
            // Of the two layout steps, -2 passes true for large and -1 passes false.
            if (s >= 0)
                EXPECT_TRUE(live.SetStreamType(s)) << c.name;
            else
                live.SetViewLayout(s == -2);
        }
        EXPECT_EQ(live.Manager()->GetSelectedStream(), c.want) << c.name;
    }
}

// Checks what OpenStream refuses and what it reports when no RTSP session is needed. Requests and
// notifications are compared without waiting, so the notes must arrive before the calls return.
TEST(Devport4Live, OpenRulesWithoutACamera)
{
    CPDILive live(Fast(60000));
    Host host;
    host.Attach(live);
    ASSERT_TRUE(live.Connect(ConnXml(Nowhere(), 554, 80)));
    EXPECT_FALSE(live.OpenStream(StreamXml(1, 1)));  // one channel only
    EXPECT_FALSE(live.OpenStream(QStringLiteral("<broken")));
    // audio only: no RTSP session, and still "opened"
    ASSERT_TRUE(live.OpenStream(StreamXml(2, 0)));
    // Both slots stay empty, which shows that type 2 starts neither the main nor the sub session.
    EXPECT_EQ(live.Manager()->Stream(0), nullptr);
    EXPECT_EQ(live.Manager()->Stream(1), nullptr);
    ASSERT_EQ(host.Count(3), 1);
    EXPECT_EQ(host.Notes().back().streamChannel, 0);
    // The note carries type 6, not the 2 of the request, so a listener can't compare it with what
    // was asked for.
    EXPECT_EQ(host.Notes().back().streamType, 6);
    // The audio-only open does not count as an open stream of type 1.
    EXPECT_FALSE(live.IsStreamOpened(StreamXml(1, 0)));
    live.CloseStreamAll(QString());
    // Closing everything is reported in one note with channel 1 and type 4, which differ from the
    // channel 0 and type 6 of the open, so the two can't be paired by these fields.
    EXPECT_EQ(host.Notes().back().code, 4);
    EXPECT_EQ(host.Notes().back().streamChannel, 1);
    EXPECT_EQ(host.Notes().back().streamType, 4);
}

// Both sessions play from the start, and the choice merely decides whose frames reach the host.
// The frame width tells them apart: 320 for the main stream, 160 for the sub stream.
TEST(Devport4Live, SubStreamFromItsNextKeyFrameOn)
{
    rtsptest::GstPeer peer;
    ASSERT_TRUE(peer.start({"--auth", "digest", "--camera-paths", "--width", "320", "--height", "240"}));
    CPDILive live(Fast(60000));
    Host host;
    host.Attach(live);
    // ONVIF leads to a closed port here, so the streams have to come up from the RTSP port alone.
    ASSERT_TRUE(live.Connect(ConnXml(Nowhere(), peer.port(), 80)));
    CPDILiveStreamParam p;
    p.SetStreamDataType(1);
    p.SetChannel(0);
    p.SetURL1(QStringLiteral("/1/stream1"));
    p.SetURL2(QStringLiteral("/1/stream3"));
    ASSERT_TRUE(live.OpenStream(CXmlSerializer::ToText(p)));
    // Both must be playing before the frames are counted, or the lack of 160-wide frames below
    // could just mean that the sub stream had not started.
    ASSERT_TRUE(orvtest::waitUntil([&] { return live.Manager()->IsStreamPlaying(0) && live.Manager()->IsStreamPlaying(1); }, 20000));
    ASSERT_TRUE(orvtest::waitUntil([&] { return host.FramesOf(320) >= 30; }, 20000));
    EXPECT_TRUE(live.IsStreamOpened(StreamXml(1, 0)));
    // before any choice the main stream is what arrives
    EXPECT_EQ(host.FramesOf(160), 0);

    // a second open leaves both sessions as they are
    ASSERT_TRUE(live.OpenStream(CXmlSerializer::ToText(p)));
    // Each successful open is notified, even one that finds its sessions running, so the count
    // rises to 2 while the number of PLAY requests stays the same.
    EXPECT_EQ(host.Count(3), 2);

    ASSERT_TRUE(live.SetStreamType(1));
    ASSERT_TRUE(orvtest::waitUntil([&] { return host.FramesOf(160) >= 30; }, 20000));
    const std::vector<Host::Frame> frames = host.Frames();
    // Finds the place in the list where the sub stream takes over.
    size_t first = 0;
    while (first < frames.size() && frames[first].width != 160)
        ++first;
    ASSERT_LT(first, frames.size());
    // A decoder can't start on a frame that refers to earlier ones it never got, so the switch has
    // to wait for a key frame.
    EXPECT_EQ(frames[first].key, 1);
    // Once the sub stream has begun, not one main frame may follow, as mixed frames of two sizes
    // would break the decoding.
    for (size_t i = first; i < frames.size(); ++i)
        ASSERT_EQ(frames[i].width, 160) << i;
    // One PLAY for each of the two streams: neither the second open nor the switch started another
    // session.
    EXPECT_EQ(peer.count(QStringLiteral("^REQ PLAY .*auth=Digest")), 2);
}

// Code 1 with value 0 reports the camera as connected and code 2 with value 8 as lost. The first
// comes once per change, the second again on later passes while the camera stays away.
TEST(Devport4Live, CheckerFollowsTheCamera)
{
    onviftest::OnvifSim sim;
    ASSERT_TRUE(sim.start());
    CPDILive live(Fast());
    Host host;
    host.Attach(live);
    ASSERT_TRUE(live.Connect(ConnXml(QStringLiteral("127.0.0.1"), 554, sim.port())));
    ASSERT_TRUE(orvtest::waitUntil([&] { return host.Count(1, 0) == 1; }, 10000));
    EXPECT_TRUE(live.IsConnected());
    // once only, while the camera keeps answering
    ASSERT_TRUE(sim.waitForLines(QStringLiteral("REQ GetDeviceInformation"), 3));
    EXPECT_EQ(host.Count(1), 1);
    EXPECT_EQ(host.Count(2), 0);

    // After this signal the checker's requests fail, and after SIGUSR2 they succeed again.
    sim.signal(SIGUSR1);
    // Waits for two reports, which takes more than one failed pass.
    ASSERT_TRUE(orvtest::waitUntil([&] { return host.Count(2, 8) >= 2; }, 10000));
    EXPECT_FALSE(live.IsConnected());
    sim.signal(SIGUSR2);
    // Two in total, so the recovery added exactly one to the report from the start.
    ASSERT_TRUE(orvtest::waitUntil([&] { return host.Count(1, 0) == 2; }, 10000));
    EXPECT_TRUE(live.IsConnected());

    live.Disconnect();
    // Taken right after Disconnect returns, so the checker must have ended by then. The 800 ms
    // that follow would hold about five passes of 150 ms.
    const int requests = sim.lines(QStringLiteral("REQ GetDeviceInformation")).size();
    const size_t notes = host.Notes().size();
    // a few passes' time: nothing asked, nothing said
    ASSERT_FALSE(orvtest::waitUntil(
        [&] { return sim.lines(QStringLiteral("REQ GetDeviceInformation")).size() > requests; }, 800));
    EXPECT_EQ(host.Notes().size(), notes);
    EXPECT_TRUE(sim.lines(QStringLiteral("AUTHFAIL")).isEmpty());
}

// Takes the bracketed form from the address table over a real connection. The simulator's port
// stands in the address and has to win over the web port 80.
TEST(Devport4Live, ACameraAtAnIpv6AddressIsReached)
{
    onviftest::OnvifSim sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--host"), QStringLiteral("::1")}));
    CPDILive live(Fast());
    Host host;
    host.Attach(live);
    ASSERT_TRUE(live.Connect(ConnXml(QStringLiteral("[::1]:%1").arg(sim.port()), 554, 80)));
    ASSERT_TRUE(orvtest::waitUntil([&] { return host.Count(1, 0) == 1; }, 10000));
    EXPECT_TRUE(live.IsConnected());
    EXPECT_FALSE(sim.lines(QStringLiteral("REQ GetDeviceInformation")).isEmpty());
    live.Disconnect();
}

// The connected report needs a request that passed the digest check, so the client must answer the
// challenge and not stop at the first 401.
TEST(Devport4Live, ACameraThatAsksForHttpDigestGetsIt)
{
    onviftest::OnvifSim sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--http-digest")}));
    CPDILive live(Fast());
    Host host;
    host.Attach(live);
    ASSERT_TRUE(live.Connect(ConnXml(QStringLiteral("127.0.0.1"), 554, sim.port())));
    ASSERT_TRUE(orvtest::waitUntil([&] { return host.Count(1, 0) == 1; }, 10000));
    ASSERT_TRUE(sim.waitForLines(QStringLiteral("REQ GetDeviceInformation"), 1));
    // each request is first refused without credentials, never with our answer
    const QStringList refused = sim.lines(QStringLiteral("HTTP401 "));
    EXPECT_FALSE(refused.isEmpty());
    for (const QString &line : refused)
        EXPECT_TRUE(line.endsWith(QLatin1String(" without"))) << line.toStdString();
    live.Disconnect();
}

// Status is given out at most once in 10 s on the replaced clock. A call that comes too early, or
// has unreadable text, returns 0 and leaves the output string as it was.
TEST(Devport4Live, ChannelStatusFromTheChecker)
{
    onviftest::OnvifSim sim;
    ASSERT_TRUE(sim.start());
    int64_t now = 1700000000000;
    Devport4Timings t = Fast();
    t.clock = [&now] { return now; };
    CPDILive live(t);
    Host host;
    host.Attach(live);
    ASSERT_TRUE(live.Connect(ConnXml(QStringLiteral("127.0.0.1:") + QString::number(sim.port()), 554, 80)));
    // The status is asked for right after this, so the checker has to store the camera's data
    // before it reports the connection.
    ASSERT_TRUE(orvtest::waitUntil([&] { return host.Count(1, 0) == 1; }, 10000));
    const QString request = CXmlSerializer::ToText(CPDIChannelStatusParam());
    QString out = QStringLiteral("untouched");
    // within 10 s of the creation
    EXPECT_EQ(live.GetChannelStatus(request, &out), 0);
    EXPECT_EQ(out, QStringLiteral("untouched"));
    // Exactly 10 s is enough, unlike the event window, where exactly 3 s still counts as a repeat.
    now += 10000;
    ASSERT_GT(live.GetChannelStatus(request, &out), 0);
    CPDIChannelStatusParam answer;
    ASSERT_TRUE(CXmlSerializer::FromText(out, answer));
    const QList<CPDIChannelStatus> items = answer.GetStatusItems();
    // Compared by index, so the order matters too. The item 0x10000 is expected with an empty
    // value, not left out.
    const std::vector<std::pair<int, QString>> want{
        {0x1, "1"},       {0x10000, ""},          {0x200000, "25"},  {0x400000, "2048"},
        {0x800000, "H264"}, {0x1000000, "1280x720"}, {0x8000000, "V1.2.3 build 2026"},
    };
    ASSERT_EQ(size_t(items.size()), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(items[int(i)].GetChannel(), 0) << i;
        EXPECT_EQ(items[int(i)].GetStatusType(), want[i].first) << i;
        EXPECT_EQ(items[int(i)].GetValue(), want[i].second) << i;
    }
    const QString kept = out;
    // Now 19999 ms after the creation but 9999 ms after the last answer: the refusal shows that
    // the wait is counted from the answer.
    now += 9999;
    EXPECT_EQ(live.GetChannelStatus(request, &out), 0);
    EXPECT_EQ(out, kept);
    // With this millisecond the next answer is due, so the 0 below comes from the broken text and
    // not from the time limit.
    now += 1;
    EXPECT_EQ(live.GetChannelStatus(QStringLiteral("<broken"), &out), 0);
    EXPECT_EQ(out, kept);
}

// Stops the RTSP server and starts it again to see the session come back without a new OpenStream,
// driven by the 150 ms checker pass.
TEST(Devport4Live, DroppedStreamIsReconnectedByTheChecker)
{
    rtsptest::GstPeer peer;
    ASSERT_TRUE(peer.start({"--auth", "digest", "--camera-paths"}));
    // Kept for the restart, since the live object goes on using the port it was connected with.
    const quint16 port = peer.port();
    CPDILive live(Fast());
    Host host;
    host.Attach(live);
    ASSERT_TRUE(live.Connect(ConnXml(Nowhere(), port, 80)));
    ASSERT_TRUE(live.OpenStream(StreamXml(1, 0)));
    ASSERT_TRUE(orvtest::waitUntil([&] { return live.Manager()->IsStreamPlaying(0); }, 20000));
    peer.stop();
    // The loss must be noticed first, or the later wait for playing could be met by the old
    // session's state.
    ASSERT_TRUE(orvtest::waitUntil([&] { return !live.Manager()->IsStreamPlaying(0); }, 20000));
    ASSERT_TRUE(peer.start({"--auth", "digest", "--camera-paths"}, port));
    ASSERT_TRUE(orvtest::waitUntil([&] { return live.Manager()->IsStreamPlaying(0); }, 30000));
    // the same login (Digest) and the same transport (interleaved TCP)
    EXPECT_TRUE(peer.waitFor(QStringLiteral("^REQ PLAY .*auth=Digest"), 10000, 2));
    EXPECT_GE(peer.count(QStringLiteral("^REQ SETUP .*auth=Digest")), 2);
    // A session that plays need not deliver, so more than ten new frames are asked for after the
    // reconnect.
    const size_t before = host.Frames().size();
    ASSERT_TRUE(orvtest::waitUntil([&] { return host.Frames().size() > before + 10; }, 20000));
}

// The simulator takes requests and gives no answer, so the object is destroyed either in its pause
// between passes or in the middle of a request.
TEST(Devport4Live, DestroyedWhileTheCheckerWaitsOrAsks)
{
    onviftest::OnvifSim sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--silent")}));
    const struct {
        const char *name;
        int passMs;
        bool asking;
        int withinMs;
    } cases[] = {
        // Bounds far below the pass and the time-out it must not wait for,
        // and far above what a loaded machine adds.
        {"waiting between passes", 60000, false, 5000},
        {"asking a silent camera", 50, true, 10000},
    };
    // A running total, because the simulator's lines add up over both cases: 1 after the first, 1
    // + 2 = 3 after the second.
    int asked = 0;
    for (const auto &c : cases) {
        Devport4Timings t = Fast(c.passMs);
        // Three times the 10 s bound, so a destructor that sat out the hanging request would fail
        // the test.
        t.onvifTimeoutMs = 30000;
        auto live = std::make_unique<CPDILive>(t);
        ASSERT_TRUE(live->Connect(ConnXml(QStringLiteral("127.0.0.1"), 554, sim.port())));
        // the event stream's request, and the checker's when it asks
        asked += c.asking ? 2 : 1;
        // Makes sure that the requests are really under way before the object is destroyed.
        ASSERT_TRUE(sim.waitForLines(QStringLiteral("SILENT /onvif/device_service"), asked)) << c.name;
        QElapsedTimer timer;
        timer.start();
        // Destroyed through the pointer so that the timer covers the destructor and nothing else.
        live.reset();
        EXPECT_LT(timer.elapsed(), c.withinMs) << c.name;
    }
}
