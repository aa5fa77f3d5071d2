// Moving live pictures in a live panel end to end: a camera record whose
// model the catalogue serves with Devport1, HTTP on the camera simulator and
// its stream entries on GStreamer's RTSP server. A tree request and a drop
// put it into two views of a 4-view page; the views share one live stream,
// the picture moves and matches FFmpeg's decode of the same packets, and
// releasing both views tears the stream down.
#include "livefixture.h"

#include <camera_peer.h>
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

namespace {

class RtspPeer
{
public:
    bool start(const QStringList &extra)
    {
        m_port = orvtest::freeTcpPort();
        const QStringList args{orvtest::sourceDir() + "/tests/sim/rtsp/rtsp_peer.py", "--port",
                               QString::number(m_port)};
        return m_proc.start("/usr/bin/python3", args + extra) && m_proc.waitForOutput("READY", 30000);
    }
    quint16 port() const { return m_port; }
    int count(const QByteArray &line)
    {
        m_proc.waitForOutput("\x01", 0);  // takes in what arrived
        return int(m_proc.output().count(line));
    }

private:
    orvtest::BackgroundProcess m_proc;
    quint16 m_port = 0;
};

// The video packets the plug-in hands the session, as one H.264 stream.
class PacketTap
{
public:
    static void Handler(PDIHANDLE, _PDISTREAMDATA *data, void *user)
    {
        auto *tap = static_cast<PacketTap *>(user);
        if (data->mediaType != 1 || !data->data || data->dataLength <= 0)
            return;
        std::lock_guard<std::mutex> lock(tap->m_mutex);
        tap->m_bytes.append(reinterpret_cast<const char *>(data->data), data->dataLength);
    }
    QByteArray bytes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return QByteArray(m_bytes.constData(), m_bytes.size());
    }

private:
    std::mutex m_mutex;
    QByteArray m_bytes;
};

double lumaPsnr(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    auto luma = [](QRgb p) { return 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p); };
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const double d = luma(a.pixel(x, y)) - luma(b.pixel(x, y));
            sum += d * d;
        }
    }
    const double mse = sum / (double(a.width()) * a.height());
    return mse <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Every picture FFmpeg decodes from an H.264 file, scaled to size (the
// rendering library converts with the BT.601 matrix, so FFmpeg does too).
QList<QImage> ffmpegPictures(const QString &file, const QSize &size)
{
    const orvtest::ProcessResult r = orvtest::runProcess(
        "/usr/bin/ffmpeg",
        {"-hide_banner", "-loglevel", "error", "-f", "h264", "-i", file, "-vf",
         QStringLiteral("scale=%1:%2:in_color_matrix=bt601,format=bgra").arg(size.width()).arg(size.height()),
         "-f", "rawvideo", "-"},
        {}, 120000);
    QList<QImage> pictures;
    const int frameBytes = size.width() * size.height() * 4;
    for (int at = 0; r.finished && at + frameBytes <= r.out.size(); at += frameBytes) {
        pictures << QImage(reinterpret_cast<const uchar *>(r.out.constData() + at), size.width(), size.height(),
                           size.width() * 4, QImage::Format_RGB32)
                        .copy();
    }
    return pictures;
}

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
    ASSERT_TRUE(peer.start({"--width", "640", "--height", "360", "--pattern", "ball", "--kbps", "1500"}));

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
    item->setData(QVariant::fromValue(camera), 258);
    model.appendRow(item);
    std::unique_ptr<QMimeData> data(model.mimeData({item->index()}));
    QObject source;
    panel->slotDropEvent(new QDropEvent(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier),
                         &source, 1);
    ASSERT_EQ(panel->getViewDeviceKey(1), camera->GetUuid());
    EXPECT_EQ(session->GetViewCount(camera->GetUuid()), 2);

    ASSERT_TRUE(orvtest::waitUntil([&] { return display->IsVideoOn(1); }, 30000))
        << "no picture in view 1";
    QImage first, second;
    QString caption;
    ASSERT_TRUE(display->GetImage(0, first, caption));
    QTest::qWait(1000);  // the second picture is taken a second later
    ASSERT_TRUE(display->GetImage(0, second, caption));
    EXPECT_EQ(caption, QStringLiteral("Entrance"));
    EXPECT_LT(lumaPsnr(first, second), 45.0) << "the picture does not move";

    const QString file = orvtest::makeTempDir("picture") + "/received.h264";
    ASSERT_TRUE(orvtest::writeFile(file, tap.bytes()));
    const QList<QImage> reference = ffmpegPictures(file, second.size());
    ASSERT_FALSE(reference.isEmpty());
    double best = 0;
    for (const QImage &picture : reference)
        best = std::max(best, lumaPsnr(second, picture));
    EXPECT_GE(best, 30.0) << "view " << second.width() << "x" << second.height() << ", "
                          << reference.size() << " reference pictures";
    // The second view joined the stream the first one opened.
    EXPECT_EQ(peer.count("REQ DESCRIBE"), described);

    panel->disconnectView(0);
    EXPECT_EQ(peer.count("REQ TEARDOWN"), 0);
    panel->disconnectView(1);
    EXPECT_TRUE(orvtest::waitUntil([&] { return peer.count("REQ TEARDOWN") >= 1; }, 10000));
    EXPECT_EQ(session->GetViewCount(camera->GetUuid()), 0);
}
