// Moving live pictures in a live panel end to end: a camera record whose
// model the catalogue serves with Devport1, HTTP on the camera simulator and
// its stream entries on GStreamer's RTSP server. A tree request and a drop
// put it into two views of a 4-view page; the views share one live stream,
// the picture moves and matches FFmpeg's decode of the same packets, and
// releasing both views tears the stream down.
#include "livefixture.h"

#include <camera_peer.h>
#include <dizezaruda/dizezarudawindow.h>
#include <livepicturecheck.h>
#include <shell/sidepanel.h>
#include <trees/vkdevicetreeview.h>
#include <widgets/vktreeitemmodel.h>

#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QStandardItem>
#include <QTest>

#include <cmath>
#include <mutex>

using namespace livetest;
using ORVALITEV2::LivePanel;

using livepicture::ffmpegPictures;
using livepicture::lumaPsnr;
using livepicture::PacketTap;
using livepicture::RtspPeer;

namespace {

constexpr int kFps = 25;         // the RTSP peer's rate
constexpr int kSameSeconds = 4;  // the late limit of 2 s, the decode queue and the paint

} // namespace

class LivePicture : public LiveTest
{
protected:
    void TearDown() override
    {
        if (panel)
            panel->disconnectAllViews();
        LiveTest::TearDown();
    }
    LivePanel *panel = nullptr;
    PacketTap tap;  // outlives the session it listens to
};

TEST_F(LivePicture, twoViewsOfOneCameraShareOneMovingStreamThatTheLastReleaseTearsDown)
{
    camtest::CameraSim simulator;
    ASSERT_TRUE(simulator.start({"--auth", "digest", "--user", "admin", "--password", "secret"}));
    RtspPeer peer;
    ASSERT_TRUE(peer.start({"--width", "640", "--height", "360", "--pattern", "ball", "--kbps", "1500",
                            "--fps", QString::number(kFps)}));

    const TySpDeviceInfo camera = addCamera(QStringLiteral("Entrance"), kModelDevport1);
    camera->ClearStreams();
    DEVICE_STREAM_ENTRY entry;
    entry.url = QStringLiteral("rtsp://127.0.0.1:%1/h264v").arg(peer.port());
    camera->AddStream(entry);
    camera->AddStream(entry);
    camera->SetHighStream(0);
    camera->SetLowStream(1);
    CPDIManage *session = LivePanel::sessionOf(camera);
    ASSERT_TRUE(session && session->GetLiveAdapter().IsLoaded());
    session->GetLiveAdapter().RegisterHandler(PDI_HANDLER_STREAM,
                                              PDIHandlerPtr(PDIStreamHandler(&PacketTap::Handler)), &tap);
    ASSERT_TRUE(session->Connect("127.0.0.1", peer.port(), simulator.port(), "admin", "secret", -1, false));

    ORVALITEV2::MainPanel *main = nullptr;
    panel = addLivePanel(&main);
    ASSERT_TRUE(panel);
    main->show();
    panel->setLayoutById(10001);
    ASSERT_EQ(panel->viewLayout(), 10001);

    // A device-tree connect request, then a drop onto view 1.
    UI::VkDeviceTreeView *tree = main->getSidePanel()->getDeviceTreeView();
    ASSERT_TRUE(tree);
    emit tree->signalDeviceItemConnect({}, {camera}, -1);
    ASSERT_EQ(panel->getViewDeviceKey(0), camera->GetUuid());
    CDizezarUda *display = panel->GetDisplay();
    ASSERT_TRUE(orvtest::waitUntil([&] { return display->IsVideoOn(0); }, 30000))
        << "no picture in view 0: packets " << tap.bytes().size() << ", requests " << peer.count("REQ ");
    const int described = peer.count("REQ DESCRIBE");
    UI::QVkTreeItemModel model;
    auto *item = new QStandardItem(QStringLiteral("Entrance"));
    item->setData(1, 257);
    item->setData(QVariant::fromValue(camera.data()), 258);
    item->setData(camera->GetUuid(), 260);
    model.appendRow(item);
    std::unique_ptr<QMimeData> data(model.mimeData({item->index()}));
    QObject source;
    const QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    panel->slotDropEvent(QDizezarUdaDrop::of(drop), &source, 1);
    ASSERT_EQ(panel->getViewDeviceKey(1), camera->GetUuid());
    EXPECT_EQ(session->GetViewCount(camera->GetUuid()), 2);

    ASSERT_TRUE(orvtest::waitUntil([&] { return display->IsVideoOn(1); }, 30000))
        << "no picture in view 1";
    QImage first, second;
    QString caption;
    ASSERT_TRUE(display->GetImage(0, first, caption));
    EXPECT_EQ(caption, QStringLiteral("Entrance"));
    // A later picture differs from the first one.
    EXPECT_TRUE(orvtest::waitUntil(
        [&] { return display->GetImage(0, second, caption) && lumaPsnr(first, second) < 45.0; }, 10000))
        << "the picture does not move";
    // Once one more packet has reached the tap, every packet the plug-in
    // handed over before the view's picture was taken is in it.
    const int seen = tap.bytes().size();
    ASSERT_TRUE(orvtest::waitUntil([&] { return tap.bytes().size() > seen; }, 10000)) << "the stream stopped";
    const QByteArray received = tap.bytes();

    const QString file = orvtest::makeTempDir("picture") + "/received.h264";
    ASSERT_TRUE(orvtest::writeFile(file, received));
    const QList<QImage> decoded = ffmpegPictures(file, second.size());
    ASSERT_FALSE(decoded.isEmpty());
    // The same seconds: the pictures of the last packets before the view's
    // picture was taken, as far back as a live picture may lag before the
    // stream drops it as late.
    const QList<QImage> reference = decoded.mid(std::max(0, int(decoded.size()) - kSameSeconds * kFps));
    double best = 0;
    for (const QImage &picture : reference)
        best = std::max(best, lumaPsnr(second, picture));
    EXPECT_GE(best, 30.0) << "view " << second.width() << "x" << second.height() << ", "
                          << reference.size() << " of " << decoded.size() << " reference pictures";
    // The second view joined the stream the first one opened.
    EXPECT_EQ(peer.count("REQ DESCRIBE"), described);

    panel->disconnectView(0);
    EXPECT_EQ(peer.count("REQ TEARDOWN"), 0);
    panel->disconnectView(1);
    EXPECT_TRUE(orvtest::waitUntil([&] { return peer.count("REQ TEARDOWN") >= 1; }, 10000));
    EXPECT_EQ(session->GetViewCount(camera->GetUuid()), 0);
}
