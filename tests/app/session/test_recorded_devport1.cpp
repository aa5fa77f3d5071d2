// Recorded video from Devport1.pdi end to end, against the camera
// simulator's recording CGI and RTSP replay: a playback drawn into the
// views of a surface, and a clip exported through the export executor
// into an MP4 file that ffprobe and ffmpeg read.
#include "camera_peer.h"
#include "recordedfixture.h"

#include "../media/mediasamples.h"

#include <media/exportexecuter.h>
#include <session/searchstream.h>

#include <QImage>
#include <QRegularExpression>

using namespace recordedtest;

class Devport1Recorded : public RecordedTest
{
protected:
    void SetUp() override
    {
        RecordedTest::SetUp();
        ASSERT_TRUE(sim.start({"--recordings", "2024-03-10T10:00/2024-03-10T12:00", "--rtsp-port", "0"}));
        const QRegularExpressionMatch m = QRegularExpression("RTSP READY (\\d+)").match(QString::fromUtf8(sim.log()));
        ASSERT_TRUE(m.hasMatch());
        camera = AddCamera(kModelDevport1);
        camera->SetWebserverPort(sim.port());
        camera->SetStreamPort(m.captured(1).toInt());
        camera->SetHttpPort(sim.port());
        camera->SetID(QStringLiteral("admin"));
        camera->SetPassword(QStringLiteral("admin"));
    }
    void TearDown() override
    {
        RecordedTest::TearDown();
        sim.stop();
    }

    camtest::CameraSim sim;
    TySpDeviceInfo camera;
};

TEST_F(Devport1Recorded, a_recording_plays_into_the_view_of_its_channel)
{
    CPDIManage *session = MakeSession(camera);
    session->OpenSearchStream(control.get(), 7, {{0, camera->GetUuid()}});
    control->SetSession(session);
    // Opened paused at the time, as a jump on the timeline does.
    ASSERT_TRUE(control->OpenSearchAt(Clock(10, 20, 0), 0));
    // The device seeks once its player has set up its session.
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            session->PlayAt(2024, 3, 10, 10, 20, 0, -1);
            return sim.count("PLAY range=20240310T102000") > 0;
        },
        20000))
        << sim.log().constData();
    ASSERT_TRUE(control->Resume());
    ASSERT_TRUE(orvtest::waitUntil([&] { return panel->Recorder()->Count("MediaRender") >= 30; }, 30000));
    ASSERT_TRUE(orvtest::waitUntil([&] { return panel->Recorder()->FrameCount(0) >= 1; }));
    const QImage picture = panel->Recorder()->Frames(0).last();
    ASSERT_FALSE(picture.isNull());
    // The recording's ball on black: both, not one flat colour.
    int bright = 0, dark = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int luma = qGray(picture.pixel(x, y));
            bright += luma > 200;
            dark += luma < 40;
        }
    }
    EXPECT_GT(bright, 10);
    EXPECT_GT(dark, picture.width() * picture.height() / 2);
    // The pictures move the playback's time on from where it started.
    EXPECT_TRUE(orvtest::waitUntil([&] { return control->GetPlayTime() > Clock(10, 20, 0); }));
    EXPECT_LT(control->GetPlayTime(), Clock(10, 21, 0));
    control->Close();
    EXPECT_FALSE(session->IsSearchOpen());
}

TEST_F(Devport1Recorded, a_clip_exported_through_the_executor_is_an_mp4_file_ffprobe_reads)
{
    const QString out = orvtest::makeTempDir(QStringLiteral("clips"));
    CExportExecuter executer;
    executer.SetConfig(hub.get());
    executer.SetSessionFactory(&CPDIManage::CreateExportSession);
    executer.Start();
    EXPORT_TASK task;
    task.taskId = 3;
    task.deviceKey = camera->GetUuid();
    task.deviceType = camera->GetDeviceType();
    task.channelKeys = QStringList{camera->GetUuid()};
    task.channelNumbers = QList<int>{0};
    task.exportKind = EXPORT_TASK::KindMp4;
    task.start = Clock(10, 0, 0);
    task.end = Clock(10, 0, 3);
    task.outputPath = out + "/clip[CH].mp4";
    task.progressTotal = 100;
    task.streamMode = 1;
    task.streamChoice = 1;
    executer.UpdateTask(task);
    ASSERT_TRUE(orvtest::waitUntil([&] { return executer.GetTaskResult(3) != EXPORT_TASK::ResultNone; }, 60000));
    ASSERT_EQ(executer.GetTaskResult(3), EXPORT_TASK::Completed) << qPrintable(Log().join("\n"));
    EXPECT_EQ(executer.GetProgressPercent(3), 100);
    EXPECT_GT(executer.FindTask(3).size, 0u) << "the device's clip size";
    executer.TaskEndProc(3);
    executer.Stop();

    const QString file = out + "/clip[1].mp4";
    const QJsonObject probe = mediatest::Probe(file);
    ASSERT_FALSE(probe.isEmpty());
    EXPECT_EQ(mediatest::StreamOf(probe, "video").value("codec_name").toString(), "h264");
    EXPECT_NEAR(mediatest::Number(mediatest::StreamOf(probe, "video"), "duration"), 3.0, 0.2);
    EXPECT_TRUE(mediatest::DtsIncrease(mediatest::PacketsOf(probe, "video")));
    EXPECT_EQ(mediatest::DecodeErrors(file), QString());
}
