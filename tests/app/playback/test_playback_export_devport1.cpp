// The clip export flow end to end: a Devport1 camera against the camera
// simulator's recordings and replay, the function bar's export button, the
// size estimate from the device, a Video File export through the
// process-wide executor, the status row from waiting to "Open", and the
// written file read by ffprobe; a clip the device cuts short.
#include "camera_peer.h"
#include "managerfixture.h"

#include "../media/mediasamples.h"

#include <common/singleton.h>
#include <media/exportexecuter.h>
#include <playback/clipexportsetupdlg.h>
#include <playback/exportstatusdlg.h>
#include <playback/vktplaybackfuncwidget.h>
#include <trees/commontbllistmodel.h>
#include <trees/exporttblview.h>
#include <widgets/ivoracheckbox.h>

#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QUrl>

namespace {

// UTC keeps the expected times independent of the machine's time zone. The day must match the one
// given to the simulator in SetUp.
QDateTime At(int hour, int minute, int second)
{
    return QDateTime(QDate(2024, 3, 10), QTime(hour, minute, second), Qt::UTC);
}

// The executor is shared by the whole process, so its rows and settings outlast a single test.
// SetUp configures and starts it, and TearDown has to stop it.
CExportExecuter *Executor()
{
    return PDICOMMON::singleton<CExportExecuter>::getInstance();
}

// An unknown id or a null model gives a default record. That is why the first test compares the
// returned taskId before it relies on the state.
EXPORT_TASK_INFO RowOf(quint64 id)
{
    QAbstractItemModel *model = *Executor()->TaskListModelHolder();
    for (int r = 0; model && r < model->rowCount(); ++r) {
        const auto row = model->index(r, 0).data(QCommonTblListModel::kRecordRole).value<EXPORT_TASK_INFO>();
        if (row.taskId == id)
            return row;
    }
    return EXPORT_TASK_INFO();
}

} // namespace

// SetUp builds the chain from the outside in: simulator, camera, user, seams, playback session,
// function bar, executor. Each part needs the ones before it, and TearDown takes them apart with
// the users of a thing going before the thing itself.
class ExportDevport1 : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // RTSP port 0 leaves the choice of port to the simulator. The number it reports in its log
        // is parsed below and becomes the camera's stream port.
        ASSERT_TRUE(sim.start({"--recordings", "2024-03-10T10:00/2024-03-10T12:00", "--rtsp-port", "0"}));
        const QRegularExpressionMatch m = QRegularExpression("RTSP READY (\\d+)").match(QString::fromUtf8(sim.log()));
        ASSERT_TRUE(m.hasMatch());
        camera = AddCamera(kModelDevport1);
        camera->SetDeviceName(QStringLiteral("Gate"));
        camera->SetWebserverPort(sim.port());
        camera->SetStreamPort(m.captured(1).toInt());
        camera->SetHttpPort(sim.port());
        camera->SetID(QStringLiteral("admin"));
        camera->SetPassword(QStringLiteral("admin"));

        TySpUserInfo user(new USER_STRUCT);
        user->id = QStringLiteral("operator");
        user->authority = Rights::kAll;
        user->all_access = 1;
        hub->addUser(user, false);
        ASSERT_TRUE(hub->setLoginUser(user->id, false));

        // The folder is made before the seams are used. The lambdas capture this and read the
        // member when they are called, so both tests get their own directory.
        folder = orvtest::makeTempDir(QStringLiteral("clips"));
        ORVALITEV2::PanelSeams seams;
        seams.clock = clock;
        seams.existingFolder = [this](const QString &, const QString &) { return folder; };
        seams.openUrl = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        // The seams are in force for the lifetime of the scope object. A local one would end with
        // SetUp, before the test body runs, so it is kept in a member.
        seamScope = std::make_unique<ORVALITEV2::PanelSeams::Scope>(seams);

        cameraSession = NewSession(camera);
        ASSERT_TRUE(manager->openDevice(cameraSession, camera, 0));
        // openDevice returns before the recording range is known, so events are processed until
        // the manager reports that it has started.
        ASSERT_TRUE(orvtest::waitUntil(
            [&] {
                Settle();
                return manager->isStarted();
            },
            20000))
            << sim.log().constData();
        bar = std::make_unique<VKTPlayBackFuncWidget>(manager.get(), nullptr, QColor(20, 30, 40));
        // As at login, with the hub the devices are in.
        Executor()->SetConfig(hub.get());
        // The configuration and the session factory are set before Start, so the executor has both
        // by the time it takes its first task.
        Executor()->SetSessionFactory(&CPDIManage::CreateExportSession);
        Executor()->Start();
    }
    void TearDown() override
    {
        // The bar works on the manager and goes first. The executor holds a plain pointer to the
        // hub and is stopped while the hub still exists; the seams, with their clock, go after it.
        bar.reset();
        Executor()->Stop();
        // TearDown also runs when SetUp stopped at a failed assertion, so the manager may not be
        // there.
        if (manager)
            manager->closeDevice();
        cameraSession.reset();
        seamScope.reset();
        hub->setLoginUser(QString(), false);
        ManagerTest::TearDown();
        sim.stop();
    }

    camtest::CameraSim sim;
    TySpDeviceInfo camera;
    std::shared_ptr<CPDIManage> cameraSession;
    std::unique_ptr<VKTPlayBackFuncWidget> bar;
    std::unique_ptr<ORVALITEV2::PanelSeams::Scope> seamScope;
    QString folder;
    // Collects what the openUrl seam was asked to open, so no file manager appears during the
    // test.
    QList<QUrl> opened;
};

TEST_F(ExportDevport1, AVideoFileExportOfTheCameraIsAMinuteOfH264)
{
    // The recordings' last minute counts whole.
    ASSERT_EQ(manager->rangeStartTime(), At(10, 0, 0));
    ASSERT_EQ(manager->rangeEndTime(), At(12, 0, 59));
    // The range ends at 12:00:59, so play is 11:59:19. The default clip runs from 30 seconds
    // before it to 30 after, 11:58:49 to 11:59:49, and fits without being cut at the range end.
    const quint64 play = manager->rangeEnd() - 100;
    manager->setCurrPlayTime(play);
    bar->Export();
    ClipExportSetupDlg *dialog = bar->setupDialog();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->endTime(), play + 30);
    EXPECT_EQ(dialog->startTime(), play + 30 - 60);

    // The device's estimate of the standalone camera's clip.
    const QRegularExpression size(QStringLiteral("^File Size:\\d+\\.\\dMB$"));
    EXPECT_TRUE(orvtest::waitUntil(
        [&] {
            Settle();
            return size.match(dialog->sizeLabel()->text()).hasMatch();
        },
        20000))
        << dialog->sizeLabel()->text().toStdString();

    dialog->showExistingDirectory();
    dialog->videoFileRadio()->setChecked(true);
    dialog->movieExportCheck(true);
    // play - 30 is the clip's start, here 11:58:49, which gives the stamp 20240310115849.
    const QString stamp = QDateTime::fromSecsSinceEpoch(qint64(play - 30), Qt::UTC).toString("yyyyMMddhhmmss");
    EXPECT_EQ(dialog->filePath(), folder + QStringLiteral("/Gate_%1_[CH].mp4").arg(stamp));

    // The id is read before accept(), which gives it to the new task.
    const quint64 id = VKTPlayBackFuncWidget::nextTaskId();
    dialog->accept();
    EXPECT_EQ(RowOf(id).taskId, id);
    EXPECT_EQ(RowOf(id).state, int(EXPORT_TASK_INFO::Waiting));
    bool exporting = false, progressed = false;
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            // The seams' clock is moved by hand at each poll, so work that is timed by it can go
            // on while the test waits.
            clock->advance(1100);
            Settle();
            const EXPORT_TASK_INFO row = RowOf(id);
            // The states in between are passed through and gone by the end, so both flags stay set
            // once a poll has seen them.
            exporting = exporting || row.state == EXPORT_TASK_INFO::Exporting;
            progressed = progressed || (row.progress > 0 && row.progress < 100);
            // This relies on the unfinished states being numbered below Completed. A state past
            // Completed ends the wait too, and the check after the loop tells success from
            // failure.
            return row.state >= EXPORT_TASK_INFO::Completed;
        },
        120000))
        << qPrintable(Log().join("\n"));
    EXPECT_TRUE(exporting);
    EXPECT_TRUE(progressed);
    const EXPORT_TASK_INFO done = RowOf(id);
    ASSERT_EQ(done.state, int(EXPORT_TASK_INFO::Completed)) << qPrintable(Log().join("\n"));
    EXPECT_EQ(done.progress, 100);
    EXPECT_EQ(done.name, QStringLiteral("Gate_%1_[1].mp4").arg(stamp)) << "a whole clip says nothing more";

    // The [CH] of the dialog's path has become the channel number, [1], in the written file.
    const QString file = folder + QStringLiteral("/Gate_%1_[1].mp4").arg(stamp);
    ASSERT_TRUE(QFileInfo::exists(file));
    const QJsonObject probe = mediatest::Probe(file);
    ASSERT_FALSE(probe.isEmpty());
    const QJsonObject video = mediatest::StreamOf(probe, "video");
    EXPECT_EQ(video.value("codec_name").toString(), "h264");
    EXPECT_NEAR(mediatest::Number(video, "duration"), 60.0, 3.0);

    // The action of a completed row opens the folder that holds the clip, not the clip itself.
    bar->exportStatusUserChange(done);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0), QUrl::fromLocalFile(folder));
}

// The camera sends at most ten minutes a replay: a fourteen-minute clip is
// written as ten, and its finished row says so instead of passing it off as
// the whole range.
TEST_F(ExportDevport1, AClipTheDeviceCutShortSaysHowMuchWasWritten)
{
    manager->setCurrPlayTime(quint64(At(11, 0, 0).toSecsSinceEpoch()));
    bar->Export();
    ClipExportSetupDlg *dialog = bar->setupDialog();
    ASSERT_TRUE(dialog->isVisible());
    // The start is moved first. The default clip is 10:59:30 to 11:00:30, so 10:30 is a valid
    // start and 10:44 is then a valid end. The other way round, the end would come before the
    // start and be corrected.
    dialog->changeStartDateTime(At(10, 30, 0));
    dialog->changeEndDateTime(At(10, 44, 0));
    ASSERT_EQ(dialog->endTime() - dialog->startTime(), 14u * 60);
    dialog->showExistingDirectory();
    dialog->videoFileRadio()->setChecked(true);
    dialog->movieExportCheck(true);
    const quint64 id = VKTPlayBackFuncWidget::nextTaskId();
    dialog->accept();
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            clock->advance(1100);
            Settle();
            return RowOf(id).state >= EXPORT_TASK_INFO::Completed;
        },
        240000))
        << qPrintable(Log().join("\n"));
    const EXPORT_TASK_INFO done = RowOf(id);
    ASSERT_EQ(done.state, int(EXPORT_TASK_INFO::Completed)) << qPrintable(Log().join("\n"));
    // The note about the shortened length belongs to the row's name; the file on disk keeps the
    // plain one.
    const QString file = folder + QStringLiteral("/Gate_20240310103000_[1].mp4");
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_NEAR(mediatest::Number(mediatest::StreamOf(mediatest::Probe(file), "video"), "duration"), 600.0, 3.0);
    // Accepts 9 min 50 s to 10 min 09 s, as the exact cut varies a little. The brackets around the
    // channel are escaped, or they would be read as a character class.
    const QRegularExpression note(QStringLiteral("^Gate_20240310103000_\\[1\\]\\.mp4 \\(only (9 min 5\\d|10 min 0\\d) s "
                                                 "of 14 min 00 s written\\)$"));
    EXPECT_TRUE(note.match(done.name).hasMatch()) << done.name.toStdString();
}
