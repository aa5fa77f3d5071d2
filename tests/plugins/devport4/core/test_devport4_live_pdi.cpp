// Devport4.pdi end to end through the host's live adapter: an ONVIF camera
// (the simulator) with its main and sub stream on GStreamer's RTSP server,
// the checker at its own 5 s pass.

#include <pdi/pdirecords.h>
#include <onvif_sim.h>
#include <rtsp_sim_peers.h>
#include <session/pdihost/pdiliveadapter.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <array>
#include <mutex>
#include <vector>

namespace {

// Gathers notifications as triples of code, value and event type, and joins the video data into
// one byte stream that can be checked as a file.
struct Host {
    static void OnNotify(PDIHANDLE, _PDINOTIFYMSG *m, void *user)
    {
        auto *self = static_cast<Host *>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        // The event type is read just for code 50 with a payload; other notes carry 0.
        const int type = m->code == 50 && m->payload ? reinterpret_cast<const _PDIEVENTDATA *>(m->payload)->eventType : 0;
        self->notes.push_back({m->code, m->value, type});
    }
    static void OnStream(PDIHANDLE, _PDISTREAMDATA *d, void *user)
    {
        // Empty data is dropped as well, since the length goes straight into the append below.
        if (d->mediaType != 1 || !d->mediaHeader || !d->data || d->dataLength <= 0)
            return;
        auto *self = static_cast<Host *>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->codec = static_cast<const _PDIDATAVIDEO *>(d->mediaHeader)->codec;
        self->bytes.append(reinterpret_cast<const char *>(d->data), d->dataLength);
        ++self->frames;
    }
    // Negative arguments match everything: Count(50, -1, 2) counts events of type 2 whatever their
    // value.
    int Count(int code, int value = -1, int type = -1)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const auto &x : notes)
            n += x[0] == code && (value < 0 || x[1] == value) && (type < 0 || x[2] == type);
        return n;
    }
    int Frames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
    std::mutex mutex;
    std::vector<std::array<int, 3>> notes;
    QByteArray bytes;
    int frames = 0;
    int codec = 0;
};

} // namespace

TEST(Devport4LivePdi, CameraStreamsEventsAndLoss)
{
    rtsptest::GstPeer rtsp;
    ASSERT_TRUE(rtsp.start({"--auth", "digest", "--camera-paths", "--width", "320", "--height", "240"}));
    onviftest::OnvifSim onvif;
    ASSERT_TRUE(onvif.start({QStringLiteral("--events"), QStringLiteral("motion"), QStringLiteral("--event-delay-ms"),
                             QStringLiteral("1500")}));
    CPDILiveAdapter live;
    ASSERT_TRUE(live.Load(orvtest::binDir(), QStringLiteral("Devport4"), QStringLiteral("pdi")));
    Host host;
    // Registered before Connect, so that no early notification is missed.
    live.RegisterHandler(PDI_HANDLER_NOTIFY, PDIHandlerPtr(PDINotifyHandler(&Host::OnNotify)), &host);
    live.RegisterHandler(PDI_HANDLER_STREAM, PDIHandlerPtr(PDIStreamHandler(&Host::OnStream)), &host);
    ASSERT_TRUE(live.Connect(QStringLiteral("127.0.0.1"), rtsp.port(), onvif.port(), QStringLiteral("admin"),
                             QStringLiteral("secret"), QString(), 0, false, 0, QString()));
    ASSERT_TRUE(live.OpenStream(1, 0, QStringLiteral("/1/stream1"), QStringLiteral("/1/stream3")));
    // Read without a wait: the opened note has to arrive before OpenStream returns.
    EXPECT_EQ(host.Count(3), 1);
    ASSERT_TRUE(orvtest::waitUntil([&] { return host.Frames() >= 60; }, 30000));
    EXPECT_TRUE(live.IsStreamOpened(1, 0));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("main.h264"));
    {
        // The stream goes on while the file is written, and OnStream appends to the same bytes.
        // Count() and Frames() take this mutex too, so they must not be called in this block.
        std::lock_guard<std::mutex> lock(host.mutex);
        EXPECT_EQ(host.codec, 3);
        ASSERT_TRUE(orvtest::writeFile(file, host.bytes));
    }
    // The file is bare H.264 without a container, so ffprobe takes the size from the stream's own
    // headers. The width of 320 shows that the main stream was delivered.
    const orvtest::ProcessResult probe = orvtest::runProcess(
        QStringLiteral("ffprobe"), {"-v", "error", "-f", "h264", "-select_streams", "v:0", "-show_entries",
                                    "stream=codec_name,width,height", "-of", "default=noprint_wrappers=1", file});
    ASSERT_TRUE(probe.finished && probe.exitCode == 0) << probe.err.toStdString();
    EXPECT_TRUE(probe.out.contains("codec_name=h264")) << probe.out.toStdString();
    EXPECT_TRUE(probe.out.contains("width=320")) << probe.out.toStdString();

    // the checker's first pass comes after 5 s
    ASSERT_TRUE(orvtest::waitUntil([&] { return host.Count(1, 0) == 1; }, 12000));
    EXPECT_TRUE(live.IsConnected());
    // The simulator's motion event has to come through exactly once, as type 2.
    ASSERT_TRUE(orvtest::waitUntil([&] { return host.Count(50, -1, 2) == 1; }, 15000));

    onvif.signal(SIGUSR1);
    ASSERT_TRUE(orvtest::waitUntil([&] { return host.Count(2, 8) >= 1; }, 20000));
    EXPECT_FALSE(live.IsConnected());
    // Losing the camera must not bring a second connected report.
    EXPECT_EQ(host.Count(1), 1);
    EXPECT_TRUE(onvif.lines(QStringLiteral("AUTHFAIL")).isEmpty());
    // The handlers point at host, which is destroyed before live because it was declared later, so
    // they are removed before the plug-in is closed and unloaded.
    live.UnregisterAllHandlers(PDI_HANDLER_STREAM);
    live.UnregisterAllHandlers(PDI_HANDLER_NOTIFY);
    live.CloseAndUnload();
}
