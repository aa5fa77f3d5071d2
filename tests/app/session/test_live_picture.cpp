// The first live picture end to end: the session of a device record whose
// model names Devport1 connects to the camera simulator and GStreamer's
// RTSP server, opens channel 0 and draws into a view of a real surface
// (offscreen), whose picture is compared with FFmpeg's own decode of the
// same stream.
#include "camera_peer.h"
#include "livepicturecheck.h"
#include "sessionfixture.h"
#include "testpanel.h"

#include <common/threadpool.h>
#include <media/streamdata.h>
#include <session/livedecodepool.h>
#include <session/livestream.h>

#include <QImage>
#include <mutex>
#include <QTest>
#include <algorithm>
#include <cmath>

namespace {

using livepicture::lumaPsnr;
using livepicture::PacketTap;
using livepicture::RtspPeer;

// The largest difference of a colour channel between the two pictures at
// the middle of each of the seven bars of the test pattern.
int BarColourDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int bar = 0; bar < 7; ++bar) {
        const QPoint at(a.width() * (2 * bar + 1) / 14, a.height() / 3);
        const QRgb p = a.pixel(at), q = b.pixel(at);
        worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
    }
    return worst;
}

// FFmpeg's decode of the same stream at size: its last picture.
QImage FfmpegPicture(const QString &file, const QSize &size)
{
    const QList<QImage> pictures = livepicture::ffmpegPictures(file, size);
    return pictures.isEmpty() ? QImage() : pictures.last();
}

} // namespace

class LivePicture : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        pool.Start(16, 0);
        SetLiveDecodePool(&pool);
    }
    void TearDown() override
    {
        sessions.clear();
        panel.reset();
        SetLiveDecodePool(nullptr);
        pool.Stop();
        SessionTest::TearDown();
    }
    CThreadPool pool;
    std::unique_ptr<TestPanel> panel;  // outlives the streams it is attached to
    PacketTap tap;                     // outlives the session it listens to
};

TEST_F(LivePicture, TheFirstLivePictureReachesTheViewAsFfmpegDecodesIt)
{
    camtest::CameraSim simulator;
    ASSERT_TRUE(simulator.start({"--auth", "digest", "--user", "admin", "--password", "secret"}));
    RtspPeer peer;
    ASSERT_TRUE(peer.start({"--width", "1280", "--height", "720", "--pattern", "smpte100", "--kbps", "2000"}));
    const QString url = QStringLiteral("rtsp://127.0.0.1:%1/h264v").arg(peer.port());

    TySpDeviceInfo camera = AddCamera(kModelDevport1);
    camera->ClearStreams();
    DEVICE_STREAM_ENTRY entry;
    entry.url = url;
    camera->AddStream(entry);
    camera->AddStream(entry);
    camera->SetHighStream(0);
    camera->SetLowStream(1);
    CPDIManage *session = MakeSession(camera);
    ASSERT_TRUE(session->GetLiveAdapter().IsLoaded());
    // The peer may encode for each client on its own: FFmpeg is given the
    // very packets the session decoded.
    session->GetLiveAdapter().RegisterHandler(PDI_HANDLER_STREAM,
                                              PDIHandlerPtr(PDIStreamHandler(&PacketTap::Handler)), &tap);
    ASSERT_TRUE(session->Connect("127.0.0.1", peer.port(), simulator.port(), "admin", "secret", -1, false));
    ASSERT_TRUE(session->OpenStream(camera->GetUuid(), 1, 0));
    ASSERT_TRUE(session->SetChannel(0, 1, 0, 0));  // the view is active, as a live panel makes it

    panel = std::make_unique<TestPanel>(QSize(640, 360));
    ASSERT_TRUE(panel->IsCreated());
    ASSERT_TRUE(session->AttachView(camera->GetUuid(), panel.get(), 0));
    CDizezarUda *display = panel->GetDisplay();
    ASSERT_TRUE(orvtest::waitUntil([&] { return display->IsVideoOn(0); }, 30000)) << "no picture in the view";

    QImage shown;
    QString caption;
    ASSERT_TRUE(orvtest::waitUntil([&] { return display->GetImage(0, shown, caption) && !shown.isNull(); }, 10000));
    const QString file = orvtest::makeTempDir("picture") + "/received.h264";
    ASSERT_TRUE(orvtest::writeFile(file, tap.bytes()));
    const QImage reference = FfmpegPicture(file, shown.size());
    ASSERT_FALSE(reference.isNull());
    // FFmpeg and the rendering library's decoder part ways on the chroma next
    // to the bars' edges (FFmpeg smears it over some 20 pixels, ours keeps
    // the pattern's edge): the luma and the bars' colours are compared.
    EXPECT_GE(lumaPsnr(shown, reference), 35.0) << "view " << shown.width() << "x" << shown.height();
    EXPECT_LE(BarColourDifference(shown, reference), 12);

    // Nothing is copied while the view cannot be seen; pictures come back after.
    // The tap and the session are called one after the other for each
    // packet, in the plug-in's thread: once the tap has seen two more, what
    // the session had in hand as the panel hid is through. Then some 15
    // packets pass and none is copied.
    panel->visible = false;
    const int hidden = tap.packets();
    ASSERT_TRUE(orvtest::waitUntil([&] { return tap.packets() >= hidden + 2; }, 10000)) << "the stream stopped";
    const long settled = StreamPools::RecordsTaken();
    const int from = tap.packets();
    ASSERT_TRUE(orvtest::waitUntil([&] { return tap.packets() >= from + 15; }, 20000)) << "the stream stopped";
    EXPECT_EQ(StreamPools::RecordsTaken(), settled) << "records are taken while the view is hidden";
    display->ClearVideo(0);
    panel->visible = true;
    EXPECT_TRUE(orvtest::waitUntil([&] { return display->IsVideoOn(0); }, 20000));

    // Torn down while pictures flow.
    sessions.clear();
}
