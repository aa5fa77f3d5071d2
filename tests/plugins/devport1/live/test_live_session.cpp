// Devport1.pdi end to end through the host's live adapter: live video from
// GStreamer's RTSP server into the registered stream handler and through the
// plug-in's decoder, the switch between main and sub stream, device events,
// configuration and manual triggers against the camera simulator, PTZ
// actions against the ONVIF camera simulator, and the shared services'
// threads coming and going with the live objects.

#include <camera_peer.h>
#include <dizezaruda/dizezaruda_codec.h>
#include <onvif_sim.h>
#include <session/pdihost/pdidecoderadapter.h>
#include <session/pdihost/pdiliveadapter.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// GStreamer's RTSP server (tests/sim/rtsp/rtsp_peer.py) on a free port.
class RtspPeer {
public:
    bool start()
    {
        m_port = orvtest::freeTcpPort();
        const QString script = orvtest::sourceDir() + QStringLiteral("/tests/sim/rtsp/rtsp_peer.py");
        return m_proc.start(QStringLiteral("/usr/bin/python3"), {script, "--port", QString::number(m_port)})
               && m_proc.waitForOutput("READY", 20000);
    }
    quint16 port() const { return m_port; }
    int count(const QString &pattern)
    {
        m_proc.waitForOutput("\x01", 0);
        return int(QString::fromUtf8(m_proc.output()).count(QRegularExpression(pattern)));
    }

private:
    orvtest::BackgroundProcess m_proc;
    quint16 m_port = 0;
};

struct Frame {
    int codec, kind, width, height;
    QByteArray data;
};

struct Event {
    int type, qualifier;
};

// What the plug-in hands the host, on the plug-in's threads.
class Recorder {
public:
    static void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *user)
    {
        auto *r = static_cast<Recorder *>(user);
        std::lock_guard<std::mutex> lock(r->m_mutex);
        r->m_codes.push_back(msg->code);
        if (msg->code == 50) {
            const auto *e = reinterpret_cast<const _PDIEVENTDATA *>(msg->payload);
            r->m_events.push_back({e->eventType, e->subKind});
        } else if (msg->code == 3 || msg->code == 4) {
            r->m_streamTypes.push_back(reinterpret_cast<const _PDIMSGSTREAMPARAM *>(msg->payload)->streamDataType);
        }
    }
    static void OnStream(PDIHANDLE, _PDISTREAMDATA *data, void *user)
    {
        auto *r = static_cast<Recorder *>(user);
        if (data->mediaType != 1 || !data->mediaHeader)
            return;
        const auto *v = static_cast<const _PDIDATAVIDEO *>(data->mediaHeader);
        std::lock_guard<std::mutex> lock(r->m_mutex);
        if (r->m_frames.size() < 2000)
            r->m_frames.push_back({v->codec, v->frameType, v->width, v->height,
                                   QByteArray(reinterpret_cast<const char *>(data->data), data->dataLength)});
    }
    void attach(CPDILiveAdapter &live)
    {
        live.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(PDINotifyHandler(&OnNotify)), this);
        live.RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(PDIStreamHandler(&OnStream)), this);
    }
    int countCode(int code)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(std::count(m_codes.begin(), m_codes.end(), code));
    }
    std::vector<Event> events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::vector<Frame> frames()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    int framesOf(int codec)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(std::count_if(m_frames.begin(), m_frames.end(), [&](const Frame &f) { return f.codec == codec; }));
    }
    std::vector<int> streamTypes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_streamTypes;
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_codes;
    std::vector<Event> m_events;
    std::vector<Frame> m_frames;
    std::vector<int> m_streamTypes;
};

bool Load(CPDIAdapterBase &adapter)
{
    return adapter.Load(orvtest::binDir(), "Devport1", "pdi");
}

// Decodes the frames of one codec from its first key frame on; the number of
// pictures and the size of the last one.
int Decode(const std::vector<Frame> &frames, int codec, int *width)
{
    CPDIDecoderAdapter decoder;
    if (!Load(decoder))
        return -1;
    decoder.SetCSPType(4);
    int pictures = 0;
    bool started = false;
    for (const Frame &f : frames) {
        if (f.codec != codec || (!started && f.kind != 1))
            continue;
        started = true;
        _PDIDATAVIDEO video;
        video.codec = f.codec;
        video.width = f.width;
        video.height = f.height;
        video.frameType = f.kind;
        _PDISTREAMDATA data;
        data.streamId = 1;
        data.mediaType = 1;
        data.data = reinterpret_cast<unsigned char *>(const_cast<char *>(f.data.constData()));
        data.dataLength = f.data.size();
        data.mediaHeader = &video;
        _PDIDECODEDATA out;
        if (decoder.Decode(&data, &out)) {
            DZ_PICTURE_DESC desc;
            std::memcpy(&desc, reinterpret_cast<const char *>(&out) + 8, sizeof desc);
            *width = desc.width;
            ++pictures;
        }
    }
    return pictures;
}

QSet<QString> ThreadIds()
{
    const QStringList ids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(ids.begin(), ids.end());
}

int Threads() { return ThreadIds().size(); }

template <class F>
auto Export(CPDIAdapterBase &adapter, const char *name)
{
    return reinterpret_cast<F>(adapter.Resolve(int(qHash(QByteArray(name)) & 0x7fffffff), name));
}

} // namespace

TEST(LiveSession, live_video_reaches_the_handler_decodes_and_switches_at_a_key_frame)
{
    RtspPeer peer;
    ASSERT_TRUE(peer.start());
    CPDILiveAdapter live;
    ASSERT_TRUE(Load(live));
    Recorder rec;
    rec.attach(live);
    // No web server behind the HTTP port: the event stream reports its failure.
    ASSERT_TRUE(live.Connect("127.0.0.1", peer.port(), orvtest::freeTcpPort(), "admin", "secret", QString(), 0,
                             false, 0, QString()));
    ASSERT_TRUE(live.OpenStream(1, 0, "/h264", "/h265"));
    EXPECT_EQ(rec.streamTypes(), (std::vector<int>{5}));
    EXPECT_TRUE(orvtest::waitUntil([&] { return rec.countCode(2) >= 1; }, 30000)) << "event stream failure";

    // An active view in a small layout plays the main stream.
    EXPECT_TRUE(live.SetChannel(0, 1, 0, 0));
    ASSERT_TRUE(orvtest::waitUntil([&] { return rec.framesOf(3) >= 40; }, 30000));
    EXPECT_TRUE(live.IsStreamOpened(1, 0));
    EXPECT_EQ(rec.framesOf(4), 0) << "the sub stream is not delivered";

    live.SetStreamType(1);
    ASSERT_TRUE(orvtest::waitUntil([&] { return rec.framesOf(4) >= 30; }, 30000));
    const std::vector<Frame> frames = rec.frames();
    std::size_t firstSub = 0;
    while (frames[firstSub].codec != 4)
        ++firstSub;
    EXPECT_EQ(frames[firstSub].kind, 1) << "the sub stream takes over at a key frame";
    for (std::size_t i = firstSub; i < frames.size(); ++i)
        ASSERT_EQ(frames[i].codec, 4) << "no main-stream frame after the switch, at " << i;

    int width = 0;
    EXPECT_GE(Decode(frames, 3, &width), 20);
    EXPECT_EQ(width, 320);
    width = 0;
    EXPECT_GE(Decode(frames, 4, &width), 10);
    EXPECT_EQ(width, 320);

    live.CloseStreamAll(1);
    EXPECT_EQ(rec.streamTypes(), (std::vector<int>{5, 4}));
    EXPECT_TRUE(orvtest::waitUntil([&] { return peer.count("REQ TEARDOWN") >= 2; }, 15000));
}

// "Is the stream open" is answered for the stream the channel plays, main or
// sub, and only for a channel the device has: here the main stream's path
// does not exist on the server while the sub stream plays.
TEST(LiveSession, the_open_question_is_answered_for_the_stream_the_channel_plays)
{
    RtspPeer peer;
    ASSERT_TRUE(peer.start());
    CPDILiveAdapter live;
    ASSERT_TRUE(Load(live));
    Recorder rec;
    rec.attach(live);
    ASSERT_TRUE(live.Connect("127.0.0.1", peer.port(), orvtest::freeTcpPort(), "admin", "secret", QString(), 0,
                             false, 0, QString()));
    ASSERT_TRUE(live.OpenStream(1, 0, "/no-such-path", "/h265"));
    live.SetStreamType(1);
    ASSERT_TRUE(orvtest::waitUntil([&] { return rec.framesOf(4) >= 5; }, 30000));
    EXPECT_TRUE(live.IsStreamOpened(1, 0));
    EXPECT_FALSE(live.IsStreamOpened(1, 1)) << "the device has one channel";
    EXPECT_FALSE(live.IsStreamOpened(2, 0)) << "video is what is asked for";
    // Back on the main stream, which never comes up.
    live.SetStreamType(0);
    EXPECT_TRUE(orvtest::waitUntil([&] { return !live.IsStreamOpened(1, 0); }, 10000));
    live.CloseStreamAll(1);
}

TEST(LiveSession, events_configuration_and_triggers_through_the_camera_simulator)
{
    camtest::CameraSim camera;
    ASSERT_TRUE(camera.start({"--auth", "digest", "--user", "admin", "--password", "secret"}));
    RtspPeer peer;
    ASSERT_TRUE(peer.start());
    CPDILiveAdapter live;
    ASSERT_TRUE(Load(live));
    Recorder rec;
    rec.attach(live);
    // Channel status goes through the library (the first ten seconds answer
    // nothing); what it answers later is the live object's own test.
    QList<CPDIChannelStatus> items;
    EXPECT_FALSE(live.GetChannelStatus(0, 1, 0, items));
    EXPECT_TRUE(items.isEmpty());
    ASSERT_TRUE(live.Connect("127.0.0.1", peer.port(), camera.port(), "admin", "secret", QString(), 0, false, 0,
                             QString()));
    ASSERT_TRUE(orvtest::waitUntil([&] { return rec.countCode(1) >= 1; }, 30000)) << "event stream connected";
    EXPECT_TRUE(live.IsConnected());
    // Both streams open, neither played: they must stay up untouched.
    ASSERT_TRUE(live.OpenStream(1, 0, "/h264", "/h264v"));

    // Connected means the TCP connection: the stream itself comes after the
    // login's challenge.
    ASSERT_TRUE(camera.waitFor("^STREAM open"));
    ASSERT_TRUE(camera.control("/sim/emit?motion=1"));
    ASSERT_TRUE(orvtest::waitUntil([&] { return !rec.events().empty(); }, 20000)) << camera.log().toStdString();
    ASSERT_TRUE(camera.control("/sim/emit?motion=1&alarm3=1"));
    ASSERT_TRUE(orvtest::waitUntil([&] { return rec.events().size() >= 2; }, 20000));
    const std::vector<Event> events = rec.events();
    EXPECT_EQ(events[0].type, 2);
    EXPECT_EQ(events[1].type, 6);
    EXPECT_EQ(events[1].qualifier, 2);

    // The configuration reply announced manual triggers.
    ASSERT_TRUE(orvtest::waitUntil([&] { return live.DoManualTrigger(2, 0); }, 20000));
    EXPECT_TRUE(camera.waitFor("^TRIGGER 2"));

    // Both streams' sessions come up unplayed and nothing closes them (the
    // client's own tests keep such a session up past its time-outs).
    ASSERT_TRUE(orvtest::waitUntil([&] { return peer.count("REQ DESCRIBE") >= 2; }, 20000));
    EXPECT_EQ(peer.count("REQ DESCRIBE"), 2);
    EXPECT_EQ(peer.count("REQ TEARDOWN"), 0);
    EXPECT_TRUE(live.IsStreamOpened(1, 0));

    ASSERT_TRUE(camera.control("/sim/drop"));
    EXPECT_TRUE(orvtest::waitUntil([&] { return rec.countCode(2) >= 1; }, 20000)) << "disconnect notification";
    EXPECT_TRUE(orvtest::waitUntil([&] { return !live.IsConnected(); }, 5000));
}

TEST(LiveSession, ptz_actions_go_out_to_the_onvif_camera)
{
    // The PTZ thread and its library say why an action did not go out (a
    // request time-out, a refusal); a failure below shows it.
    orvtest::LogCapture ptzLog(QStringLiteral("devport1.ptz.debug=true\nredavo.debug=true"));
    auto ptzLines = [&] {
        QStringList lines;
        for (const auto &m : ptzLog.messages())
            lines << m.category + QLatin1String(": ") + m.text;
        return lines.join(QLatin1Char('\n')).toStdString();
    };
    onviftest::OnvifSim onvif;
    ASSERT_TRUE(onvif.start());
    CPDILiveAdapter live;
    ASSERT_TRUE(Load(live));
    ASSERT_TRUE(live.Connect("127.0.0.1", 554, onvif.port(), "admin", "secret", QString(), 0, false, 0,
                             QStringLiteral("PTZ")));
    auto doPtz = Export<int (*)(PDIHANDLE, _PDIPTZBASE *)>(live, "PDILIVE_DoPTZAction");
    ASSERT_NE(doPtz, nullptr);

    _PDIPTZPANTILT upLeft;
    upLeft.direction = 3;
    upLeft.panSpeed = 5;
    upLeft.tiltSpeed = 7;
    EXPECT_EQ(doPtz(live.GetHandle(), reinterpret_cast<_PDIPTZBASE *>(&upLeft)), 1);
    EXPECT_EQ(upLeft.result, 1) << "queued";
    live.ControlPanTilt(0, 0, 0, 0, 0, 0);  // direction 0, no further command: nothing
    _PDIPTZPANTILT none;
    none.direction = 10;
    EXPECT_EQ(doPtz(live.GetHandle(), reinterpret_cast<_PDIPTZBASE *>(&none)), 0);
    _PDIPTZAUX aux;
    EXPECT_EQ(doPtz(live.GetHandle(), reinterpret_cast<_PDIPTZBASE *>(&aux)), 0) << "no auxiliary commands";
    live.ControlPanTilt(0, 0, 0, 1, 0, 0);  // zoom stop
    live.MovePreset(0);
    live.SetPreset(2);
    live.ToggleTour(1, 0, true);

    // The queue is carried out in order: the tour is the last request.
    ASSERT_TRUE(onvif.waitForLines("REQ OperatePresetTour", 1, 30000)) << onvif.lines().join("\n").toStdString();
    const QStringList ops = onvif.lines("REQ ");
    QStringList names;
    for (const QString &l : ops) {
        const QString op = l.section(' ', 1, 1);
        if (op != "GetSystemDateAndTime" && op != "GetCapabilities" && op != "GetProfiles")
            names << op;
    }
    EXPECT_EQ(names, (QStringList{"ContinuousMove", "Stop", "GotoPreset", "SetPreset", "OperatePresetTour"}))
        << ptzLines();
    EXPECT_TRUE(onvif.lines("AUTHFAIL").isEmpty());
    EXPECT_TRUE(ops.filter("GotoPreset").value(0).contains("1")) << "presets count from 1 on the device";

    // A device whose PTZ option does not name PTZ gets nothing.
    ASSERT_TRUE(live.Connect("127.0.0.1", 554, onvif.port(), "admin", "secret", QString(), 0, false, 0,
                             QStringLiteral("none")));
    EXPECT_EQ(doPtz(live.GetHandle(), reinterpret_cast<_PDIPTZBASE *>(&upLeft)), 0);
}

TEST(LiveSession, services_start_with_the_first_live_object_and_end_with_the_last)
{
    // A live object of its own, closed again at once: what loading the
    // plug-in starts for good is running before the count is taken. A
    // joined thread still ends on its own for a moment, so the probe's
    // services are waited for until they are gone.
    const QSet<QString> unloaded = ThreadIds();
    CPDILiveAdapter probe;
    ASSERT_TRUE(Load(probe));
    const QSet<QString> services = ThreadIds() - unloaded;
    probe.Close();
    ASSERT_TRUE(orvtest::waitUntil([&] { return !ThreadIds().intersects(services); }, 10000))
        << (ThreadIds() & services).size() << " of the probe's " << services.size() << " threads left";
    const int before = Threads();
    {
        CPDILiveAdapter first, second;
        ASSERT_TRUE(Load(first));
        const int running = Threads();
        EXPECT_GT(running, before) << "RTSP workers, reconnect loop, checker and PTZ threads";
        ASSERT_TRUE(Load(second));
        EXPECT_EQ(Threads(), running) << "the second live object shares them";
        ASSERT_TRUE(first.Connect("127.0.0.1", 9, 9, "u", "p", QString(), 0, false, 0, QString()));
        ASSERT_TRUE(first.OpenStream(1, 0));
        first.Close();
        EXPECT_TRUE(second.SetStreamType(0)) << "closing one leaves the services to the other";
    }
    EXPECT_TRUE(orvtest::waitUntil([&] { return Threads() <= before; }, 10000))
        << Threads() << " threads left, " << before << " before";
}
