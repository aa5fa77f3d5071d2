// The playback tab end to end: a Devport1 camera against the camera
// simulator's recordings and replay, through the device tree's connect
// request, the panel's own session, the control manager and the engine.
// The record range reaches the timeline, play puts a moving picture into
// the view that matches FFmpeg's decode of the recording, pause and a
// timed step act on the device's playback, and "Disconnect All" closes it.
#include "../live/livefixture.h"

#include <camera_peer.h>
#include <livepicturecheck.h>
#include <media/pbmanage.h>
#include <panels/playbackpanel.h>
#include <playback/vktplaybackctrlmanager.h>
#include <shell/sidepanel.h>
#include <trees/vkdevicetreeview.h>
#include <widgets/vkmenu.h>

#include <QAction>

#include <QImage>
#include <QRegularExpression>

using namespace livetest;
using ORVALITEV2::PlaybackPanel;

namespace {

QDateTime At(int hour, int minute, int second)
{
    return QDateTime(QDate(2024, 3, 10), QTime(hour, minute, second), Qt::UTC);
}

// Mean absolute difference of the grey values, 0 to 255.
double difference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage y = b.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row);
        const uchar *q = y.constScanLine(row);
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(int(p[col]) - int(q[col]));
    }
    return sum / (double(x.width()) * x.height());
}

} // namespace

class PlaybackDevport1 : public LiveTest
{
protected:
    void TearDown() override
    {
        if (panel)
            panel->closeAllCameras();
        LiveTest::TearDown();
        sim.stop();
    }
    camtest::CameraSim sim;
    PlaybackPanel *panel = nullptr;
};

TEST_F(PlaybackDevport1, aDroppedCameraShowsItsRecordingsAndPlaysThemInViewZero)
{
    ASSERT_TRUE(sim.start({"--recordings", "2024-03-10T10:00/2024-03-10T12:00", "--rtsp-port", "0"}));
    const QRegularExpressionMatch m = QRegularExpression("RTSP READY (\\d+)").match(QString::fromUtf8(sim.log()));
    ASSERT_TRUE(m.hasMatch());
    const TySpDeviceInfo camera = addCamera(QStringLiteral("Gate"), kModelDevport1);
    camera->SetWebserverPort(sim.port());
    camera->SetStreamPort(m.captured(1).toInt());
    camera->SetHttpPort(sim.port());
    camera->SetID(QStringLiteral("admin"));
    camera->SetPassword(QStringLiteral("admin"));

    ORVALITEV2::MainPanel *main = window->openDetachedPanel();
    ASSERT_TRUE(main && main->tabWidget());
    panel = qobject_cast<PlaybackPanel *>(main->tabWidget()->addDispPanel(TabWidget::KindPlaybackRequest));
    ASSERT_TRUE(panel);
    main->resize(1280, 900);
    main->show();
    panel->setLayoutById(10000);

    UI::VkDeviceTreeView *tree = main->getSidePanel()->getDeviceTreeView();
    ASSERT_TRUE(tree);
    emit tree->signalDeviceItemConnect({}, {camera}, -1);
    ASSERT_EQ(panel->getViewDeviceKey(0), camera->GetUuid());
    VKTPlayBackCtrlManager *manager = panel->controlManager();
    ASSERT_TRUE(manager->session());
    ASSERT_TRUE(orvtest::waitUntil([&] { return manager->isStarted(); }, 20000)) << sim.log().constData();

    // The recordings' bars: the range and the minutes that hold recordings.
    EXPECT_EQ(manager->rangeStartTime(), At(10, 0, 0));
    EXPECT_EQ(manager->rangeEndTime(), At(12, 0, 59));
    int dst = 0;
    ASSERT_TRUE(orvtest::waitUntil(
        [&] { return manager->minuteCell(-1, quint64(At(11, 59, 30).toSecsSinceEpoch()), dst) != 0; }, 20000));

    // Play from half past ten: a picture that moves.
    manager->pbManage()->SetPlayTime(At(10, 30, 0));
    if (manager->signedSpeed() == 0)
        panel->slotClickMenuButtons(PlaybackPanel::kPlay);
    CDizezarUda *display = panel->GetDisplay();
    ASSERT_TRUE(orvtest::waitUntil([&] { return display->IsVideoOn(0); }, 30000)) << sim.log().constData();
    EXPECT_GT(manager->signedSpeed(), 0);
    QImage first, later;
    QString caption;
    ASSERT_TRUE(display->GetImage(0, first, caption));
    EXPECT_EQ(caption, QStringLiteral("Gate"));
    EXPECT_TRUE(orvtest::waitUntil(
        [&] { return display->GetImage(0, later, caption) && difference(first, later) > 0.5; }, 15000))
        << "the picture does not move";
    // The replay is the H.264 capture of the fixtures from the range clock
    // on, looped: the view shows one of its pictures as FFmpeg decodes it.
    const QList<QImage> reference =
        livepicture::ffmpegPictures(orvtest::fixturesDir() + QStringLiteral("/rtp/h264_640x360.h264"), later.size());
    ASSERT_FALSE(reference.isEmpty());
    // A picture decoded from a late or lost packet is not FFmpeg's: the
    // best of a few pictures the view shows must be one of them.
    double best = 0;
    QImage shown = later;
    for (int round = 0; round < 20 && best < 30.0; ++round) {
        if (round > 0) {
            const QImage previous = shown;
            orvtest::waitUntil([&] { return display->GetImage(0, shown, caption) && shown != previous; }, 2000);
        }
        for (const QImage &picture : reference)
            best = std::max(best, livepicture::lumaPsnr(shown, picture));
    }
    EXPECT_GE(best, 30.0) << later.width() << "x" << later.height() << " against " << reference.size() << " pictures";

    // Pause, then a 10-second step from where it stands.
    panel->slotClickMenuButtons(PlaybackPanel::kPlay);
    EXPECT_EQ(manager->signedSpeed(), 0);
    panel->slotPlaybackStepAct(panel->stepMenu()->actions().at(2));
    const QDateTime before = manager->pbManage()->GetPlayTime();
    panel->slotClickMenuButtons(PlaybackPanel::kStepForward);
    EXPECT_EQ(manager->pbManage()->GetPlayTime(), before.addSecs(10));

    panel->slotClickMenuButtons(PlaybackPanel::kDisconnectAll);
    EXPECT_FALSE(manager->session());
    EXPECT_TRUE(panel->getViewDeviceKey(0).isEmpty());
    EXPECT_TRUE(manager->isStopped());
}
