// The playback function bar's export flow: the setup dialog's first range,
// the rights and state that keep it shut, the task an accepted dialog
// queues, and the executor's notifications on the rows every panel's
// status dialog shares.
#include "managerfixture.h"

#include <common/singleton.h>
#include <media/exportexecuter.h>
#include <playback/clipexportsetupdlg.h>
#include <playback/exportstatusdlg.h>
#include <playback/vktplaybackfuncwidget.h>
#include <trees/commontbllistmodel.h>
#include <trees/exporttblview.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/psbutton.h>
#include <widgets/vklabel.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QUrl>

#include <thread>

namespace {

// The executor is one object for the whole process, so a task left in it by one test is still
// there for the next. That is why the tests below remove the tasks they queue.
CExportExecuter *Executor()
{
    return PDICOMMON::singleton<CExportExecuter>::getInstance();
}

QList<EXPORT_TASK_INFO> Rows(QAbstractItemModel *model)
{
    // The model is tested before rowCount() is asked, so a null model gives an empty list. Records
    // are read from column 0 through kRecordRole and copied, so the list keeps its values when the
    // model changes later.
    QList<EXPORT_TASK_INFO> rows;
    for (int r = 0; model && r < model->rowCount(); ++r)
        rows << model->index(r, 0).data(QCommonTblListModel::kRecordRole).value<EXPORT_TASK_INFO>();
    return rows;
}

int CountOf(QAbstractItemModel *model, quint64 id)
{
    // It counts instead of stopping at the first hit, because a task shown twice is what the
    // callers look for: two panels adding their own row would give 2. The comparison adds 0 or 1.
    int n = 0;
    for (const EXPORT_TASK_INFO &row : Rows(model))
        n += row.taskId == id;
    return n;
}

EXPORT_TASK_INFO RowOf(QAbstractItemModel *model, quint64 id)
{
    // An id without a row gives a default-made record, which looks like a row with default values.
    // Where the presence of the row itself matters, the tests ask CountOf.
    for (const EXPORT_TASK_INFO &row : Rows(model))
        if (row.taskId == id)
            return row;
    return EXPORT_TASK_INFO();
}

} // namespace

class FuncBarTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        // The bar is built on a raw pointer to the base fixture's manager, so the base set-up has
        // to come first. The executor is stopped after the bar is built, before a test queues
        // anything.
        ManagerTest::SetUp();
        bar = std::make_unique<VKTPlayBackFuncWidget>(manager.get(), nullptr, QColor(20, 30, 40));
        // Queued tasks stay waiting: nothing runs them here.
        Executor()->Stop();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the bar goes while its manager still exists, then the user is
        // logged out, and the base fixture goes last.
        bar.reset();
        hub->setLoginUser(QString(), false);
        ManagerTest::TearDown();
    }
    void Login(quint64 rights)
    {
        TySpUserInfo user(new USER_STRUCT);
        // The rights number is part of the id, so logins with different rights are different
        // users. Setting all_access lets these users reach the recorder, which leaves the rights
        // as the thing under test.
        user->id = QStringLiteral("user%1").arg(rights);
        user->authority = rights;
        user->all_access = 1;
        hub->addUser(user, false);
        ASSERT_TRUE(hub->setLoginUser(user->id, false));
    }
    QAbstractItemModel *Model() const { return *Executor()->TaskListModelHolder(); }
    // A task the executor holds, as a bar would queue it, with an id far from the bars'.
    EXPORT_TASK Queue(quint64 id, int kind, const QStringList &outputs)
    {
        EXPORT_TASK task;
        task.taskId = id;
        task.exportKind = kind;
        // value(0) gives an empty string for an empty list, where at(0) would assert.
        task.outputPath = outputs.value(0);
        task.outputNames = outputs;
        task.size = 1234;
        task.progressTotal = 100;
        // UpdateTask also serves to add a task the executor does not hold yet. The caller gets a
        // copy back, and changes to it count once they are handed to UpdateTask again.
        Executor()->UpdateTask(task);
        return task;
    }
    std::unique_ptr<VKTPlayBackFuncWidget> bar;
};

TEST_F(FuncBarTest, LooksAsDrawn)
{
    EXPECT_EQ(bar->size(), QSize(186, 62));
    // The desktop names the frameless dialogs as their title bars do.
    EXPECT_EQ(bar->setupDialog()->windowTitle(), QStringLiteral("Backup Export"));
    EXPECT_EQ(bar->statusDialog()->windowTitle(), QStringLiteral("Backup Export Status"));
    EXPECT_EQ(bar->dateTimeLabel()->height(), 28);
    EXPECT_EQ(bar->searchButton()->objectName(), QStringLiteral("event search"));
    EXPECT_EQ(bar->exportButton()->objectName(), QStringLiteral("export"));
    EXPECT_EQ(bar->thumbnailButton()->objectName(), QStringLiteral("thumbnail"));
    EXPECT_EQ(bar->bookmarkButton()->objectName(), QStringLiteral("bookmark"));

    // The preference is written straight into the hub's structure, so the slot is called by hand
    // to make the bar read it. With both formats at 1 the day comes first, and the time given in
    // UTC is shown unshifted, 08:30 as 08:30:00.
    hub->m_preference.date_format = 1;
    hub->m_preference.time_format = 1;
    bar->slotPreferenceChange();
    bar->changePlayTime(quint64(QDateTime(QDate(2017, 3, 1), QTime(8, 30), Qt::UTC).toSecsSinceEpoch()));
    EXPECT_EQ(bar->dateTimeLabel()->text(), QStringLiteral("01.03.2017 08:30:00"));

    QSignalSpy bookmarks(bar.get(), &VKTPlayBackFuncWidget::addBookMark);
    bar->bookmarkButton()->click();
    EXPECT_EQ(bookmarks.count(), 1);

    QSignalSpy thumbnails(bar.get(), &VKTPlayBackFuncWidget::signalShowThumbanil);
    // The present state is read first and its opposite asked for, so the check holds whether
    // thumbnails start shown or hidden.
    const bool shown = manager->isThumbnailShown();
    bar->slotShowThumbanil(!shown);
    ASSERT_EQ(thumbnails.count(), 1);
    EXPECT_EQ(manager->isThumbnailShown(), !shown) << "the manager follows the thumbnail button";

    // No playback running: the event search opens nothing (it would block).
    ASSERT_TRUE(manager->isStopped());
    bar->showSearchDlg();
}

TEST_F(FuncBarTest, ExportOpensAMinuteAroundThePlayTime)
{
    Login(Rights::kAll);
    OpenWithRange(recordedtest::Clock(0, 0, 0), recordedtest::Clock(23, 0, 0));
    // A fatal assertion inside a called helper leaves just that helper. The test has to ask for
    // the failure itself, or it would go on without an open playback.
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(manager->isStopped());
    // 100 seconds before the range end leaves room for the 30 seconds the export adds after the
    // play time. The case where that room is missing comes at the end of this test.
    const quint64 play = manager->rangeEnd() - 100;
    manager->setCurrPlayTime(play);
    ASSERT_EQ(manager->playTime(), play);

    QSignalSpy prepared(bar.get(), &VKTPlayBackFuncWidget::prepareExport);
    QSignalSpy ended(bar.get(), &VKTPlayBackFuncWidget::prepareEndExport);
    bar->Export();
    ASSERT_EQ(prepared.count(), 1);
    // The end is found first, at play + 30, and the start lies a minute before it. With the range
    // end at 1000 the play time is 900 and the clip runs from 870 to 930.
    EXPECT_EQ(prepared.at(0).at(0).toULongLong(), play + 30 - 60);
    EXPECT_EQ(prepared.at(0).at(1).toULongLong(), play + 30);
    EXPECT_TRUE(bar->setupDialog()->isVisible());
    EXPECT_EQ(bar->setupDialog()->startTime(), play - 30);
    EXPECT_EQ(bar->setupDialog()->endTime(), play + 30);

    // Reading the next id does not use it up, so an unchanged value after reject() shows that no
    // task was made.
    const quint64 before = VKTPlayBackFuncWidget::nextTaskId();
    bar->setupDialog()->reject();
    EXPECT_EQ(ended.count(), 1) << "the export range is hidden again";
    EXPECT_EQ(VKTPlayBackFuncWidget::nextTaskId(), before);

    // The play time stops at the range end, and 30 seconds more would leave the range. The clip's
    // end is held there and its start still lies 60 seconds earlier, so the length stays a minute.
    manager->setCurrPlayTime(manager->rangeEnd() + 5);
    bar->Export();
    ASSERT_EQ(prepared.count(), 2);
    EXPECT_EQ(prepared.at(1).at(1).toULongLong(), manager->rangeEnd()) << "at the range end the clip ends there";
    EXPECT_EQ(prepared.at(1).at(0).toULongLong(), manager->rangeEnd() - 60);

    // Accepted with no channel checked: nothing queued, the range hidden.
    bar->setupDialog()->accept();
    EXPECT_EQ(ended.count(), 2);
    EXPECT_EQ(VKTPlayBackFuncWidget::nextTaskId(), before);
}

TEST_F(FuncBarTest, NoBackupRightOrNoPlaybackOpensNothing)
{
    // One spy counts through the whole test. It stays at 0 over three refusals, each with a
    // different condition missing, so the final 1 belongs to the last Export().
    QSignalSpy prepared(bar.get(), &VKTPlayBackFuncWidget::prepareExport);
    Login(Rights::kAll);
    bar->Export();
    EXPECT_EQ(prepared.count(), 0) << "no playback running";

    OpenWithRange(recordedtest::Clock(0, 0, 0), recordedtest::Clock(23, 0, 0));
    if (HasFatalFailure())
        return;
    Login(Rights::kAll & ~Rights::kBackup);
    bar->Export();
    EXPECT_EQ(prepared.count(), 0) << "without the Backup right";
    hub->setLoginUser(QString(), false);
    bar->Export();
    EXPECT_EQ(prepared.count(), 0) << "nobody logged in";
    // The Backup right alone is enough once playback runs, which shows that the refusals above did
    // not hang on another right.
    Login(Rights::kBackup);
    bar->Export();
    EXPECT_EQ(prepared.count(), 1);
    bar->setupDialog()->reject();
}

TEST_F(FuncBarTest, TheExportAsksForTheRecorderWhenItOpensAndWhenItStarts)
{
    OpenWithRange(recordedtest::Clock(0, 0, 0), recordedtest::Clock(23, 0, 0));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(manager->openDevice(session, Channel(2), 1));
    Settle();
    manager->setCurrPlayTime(manager->rangeEnd() - 100);
    // A user with the Backup right who is not allowed the recorder.
    const auto loginWithout = [this](const QString &id) {
        TySpUserInfo user(new USER_STRUCT);
        user->id = id;
        // The Backup right is given and all_access is left as constructed, the difference from
        // Login(). A refusal for this user therefore comes from the recorder check and not from
        // the rights.
        user->authority = Rights::kBackup;
        hub->addUser(user, false);
        ASSERT_TRUE(hub->setLoginUser(id, false));
    };
    QSignalSpy prepared(bar.get(), &VKTPlayBackFuncWidget::prepareExport);
    loginWithout(QStringLiteral("elsewhere"));
    bar->Export();
    EXPECT_EQ(prepared.count(), 0) << "the recorder is not his";

    // Opened by a user who may, accepted after another logged in.
    Login(Rights::kBackup);
    bar->Export();
    ASSERT_EQ(prepared.count(), 1);
    ClipExportSetupDlg *dialog = bar->setupDialog();
    // A channel is checked because an accepted dialog without one queues nothing anyway. With it,
    // the change of user is what stops the export.
    dialog->channelList()->setDeviceChecked(Channel(2), true);
    loginWithout(QStringLiteral("elsewhere"));
    const quint64 id = VKTPlayBackFuncWidget::nextTaskId();
    dialog->accept();
    EXPECT_EQ(VKTPlayBackFuncWidget::nextTaskId(), id) << "no task made";
    // FindTask answers an unknown id with a task whose taskId is 0. The id read before accept() is
    // the one a new task would have been given.
    EXPECT_EQ(Executor()->FindTask(id).taskId, 0u);
}

TEST_F(FuncBarTest, AnAcceptedVideoFileExportQueuesOneFilePerChannel)
{
    Login(Rights::kAll);
    OpenWithRange(recordedtest::Clock(0, 0, 0), recordedtest::Clock(23, 0, 0));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(manager->openDevice(session, Channel(2), 1));
    Settle();
    manager->setCurrPlayTime(manager->rangeEnd() - 100);

    // The second round runs the same bar and dialog again, so a state left over from the first
    // export would show in the names, the channels or the id.
    for (int round = 0; round < 2; ++round) {
        bar->Export();
        ClipExportSetupDlg *dialog = bar->setupDialog();
        ASSERT_TRUE(dialog->isVisible());
        dialog->channelList()->setDeviceChecked(Channel(0), true);
        dialog->channelList()->setDeviceChecked(Channel(2), true);
        dialog->videoFileRadio()->setChecked(true);
        dialog->movieExportCheck(true);
        const QString path = dialog->filePath();
        // The position of [CH] is used below to cut the path. Without the pattern indexOf would
        // give -1 and left(-1) the whole path, so the expected names would be wrong.
        ASSERT_TRUE(path.endsWith(QStringLiteral("_[CH].mp4"))) << path.toStdString();
        const quint64 id = VKTPlayBackFuncWidget::nextTaskId();
        dialog->accept();
        EXPECT_EQ(VKTPlayBackFuncWidget::nextTaskId(), id + 1) << "consecutive ids";
        const EXPORT_TASK task = Executor()->FindTask(id);
        ASSERT_EQ(task.taskId, id);
        EXPECT_EQ(task.exportKind, int(EXPORT_TASK::KindMp4));
        EXPECT_EQ(task.channelNumbers, (QList<int>{Channel(0)->GetDeviceChannel(), Channel(2)->GetDeviceChannel()}));
        // The base keeps the underscore before the pattern. Channel(0) and Channel(2) then give
        // names ending in _[1].mp4 and _[3].mp4: the number in the brackets is one above the index
        // used here, and the unchecked channel between them gets no file.
        const QString base = path.left(path.indexOf(QStringLiteral("[CH]")));
        EXPECT_EQ(task.outputNames, (QStringList{base + QStringLiteral("[1].mp4"), base + QStringLiteral("[3].mp4")}));
        EXPECT_EQ(task.startValue, -1);
        EXPECT_EQ(task.streamFlag, 1);
        EXPECT_EQ(task.streamMode, 1);
        EXPECT_EQ(task.progressTotal, 100u);
        EXPECT_EQ(task.hashFlag, 0);
        EXPECT_EQ(task.deviceKey, recorder->GetUuid());
        EXPECT_EQ(CountOf(Model(), id), 1);
        EXPECT_TRUE(bar->statusDialog()->isVisible());
        Executor()->RemoveTask(id);
        EXPECT_EQ(CountOf(Model(), id), 0);
    }
}

TEST_F(FuncBarTest, NotificationsKeepOneRowPerTaskForEveryPanel)
{
    auto otherManager = std::make_unique<VKTPlayBackCtrlManager>(hub.get(), db.get());
    auto other = std::make_unique<VKTPlayBackFuncWidget>(otherManager.get(), nullptr, QColor(20, 30, 40));
    // The second bar is built after SetUp stopped the executor, so it is stopped once more before
    // anything is queued, as SetUp does after the first bar.
    Executor()->Stop();
    // Both dialogs show the same model object. This is why one task must stay one row although two
    // panels are told about it.
    EXPECT_EQ(other->statusDialog()->taskTable()->model(), bar->statusDialog()->taskTable()->model());

    const quint64 id = 900001;
    Queue(id, EXPORT_TASK::KindMp4, {QStringLiteral("/tmp/none/a_[1].mp4")});
    EXPECT_EQ(CountOf(Model(), id), 1) << "one row for two panels";
    EXPECT_EQ(VKTPlayBackFuncWidget::exportTaskInfos().value(id).name, QStringLiteral("a_[1].mp4"));

    // Started on the executor's thread.
    std::thread([&] {
        // The callback is static and gets its panel as the last argument. Calling it once for each
        // panel with the same id plays the case of one event reaching two listeners.
        VKTPlayBackFuncWidget::onExportNotify(CExportExecuter::TaskStarted, quint32(id), bar.get());
        VKTPlayBackFuncWidget::onExportNotify(CExportExecuter::TaskStarted, quint32(id), other.get());
    }).join();
    // The calls came from another thread, and their effect on the row waits in the GUI thread's
    // event queue. The join ensures that both were made before the queue is run.
    QCoreApplication::processEvents();
    EXPECT_EQ(RowOf(Model(), id).state, int(EXPORT_TASK_INFO::Exporting));

    // Progress from a session's thread, faster than once a second.
    EXPORT_TASK task = Executor()->FindTask(id);
    auto progress = [&](int percent) {
        task.progress = percent;
        Executor()->UpdateTask(task);  // re-adds the row as waiting: the test's way to set progress
        std::thread([&] {
            VKTPlayBackFuncWidget::onExportNotify(CExportExecuter::TaskProgress, quint32(id), bar.get());
            VKTPlayBackFuncWidget::onExportNotify(CExportExecuter::TaskProgress, quint32(id), other.get());
        }).join();
        QCoreApplication::processEvents();
    };
    // The clock is moved well on, so that an earlier update cannot hold back the first report.
    // Then 20 is taken a second later, 30 comes 300 ms after it and is dropped, and the row stays
    // at 20.
    clock->advance(5000);
    progress(10);
    const int first = RowOf(Model(), id).progress;
    clock->advance(1000);
    progress(20);
    EXPECT_EQ(RowOf(Model(), id).progress, 20);
    clock->advance(300);
    progress(30);
    EXPECT_EQ(RowOf(Model(), id).progress, 20) << "at most once a second, for all panels together";
    clock->advance(1000);
    // 1300 ms have passed since the row took 20, so the once-a-second limit no longer holds this
    // report back. The row still stays below 100, which is left to TaskEnded.
    progress(100);
    EXPECT_LT(RowOf(Model(), id).progress, 100) << "100 waits for the finish";
    (void)first;

    // The size the device reported.
    task.size = 777;
    Executor()->UpdateTask(task);
    // Called on the GUI thread this time, so the row is expected to have the new size at once,
    // without running the event queue.
    VKTPlayBackFuncWidget::onExportNotify(CExportExecuter::TaskSize, quint32(id), bar.get());
    EXPECT_EQ(RowOf(Model(), id).size, 777u);

    // Finished on a session's thread: the end state is set on the GUI thread.
    std::thread([&] {
        VKTPlayBackFuncWidget::onExportNotify(CExportExecuter::TaskEnded, quint32(id), bar.get());
    }).join();
    // The thread has ended but no event has run yet, so the row must still be as it was. A change
    // here would mean that the model was touched from the session's thread.
    EXPECT_NE(RowOf(Model(), id).progress, 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(RowOf(Model(), id).progress, 100);
    EXPECT_EQ(RowOf(Model(), id).state, int(EXPORT_TASK_INFO::Completed));

    // Closing one panel leaves the other's list working.
    other.reset();
    otherManager.reset();
    const quint64 next = 900002;
    Queue(next, EXPORT_TASK::KindMp4, {QStringLiteral("/tmp/none/b_[1].mp4")});
    EXPECT_EQ(CountOf(Model(), next), 1);
    Executor()->RemoveTask(id);
    Executor()->RemoveTask(next);
    EXPECT_EQ(CountOf(Model(), id), 0);
    EXPECT_FALSE(VKTPlayBackFuncWidget::exportTaskInfos().contains(id));
}

TEST_F(FuncBarTest, AFinishedRowNamesTheWrittenFilesAndTheirSize)
{
    // Queued as the bar queues a Video File export of two channels: the
    // path a pattern, the names the files.
    const QString dir = orvtest::makeTempDir(QStringLiteral("written"));
    EXPORT_TASK task;
    task.taskId = 900021;
    task.exportKind = EXPORT_TASK::KindMp4;
    task.outputPath = dir + QStringLiteral("/Gate_20240305133000_[CH].mp4");
    task.outputNames = QStringList{dir + QStringLiteral("/Gate_20240305133000_[1].mp4"),
                                   dir + QStringLiteral("/Gate_20240305133000_[3].mp4")};
    task.progressTotal = 100;
    Executor()->UpdateTask(task);
    EXPECT_EQ(RowOf(Model(), task.taskId).name,
              QStringLiteral("Gate_20240305133000_[1].mp4, Gate_20240305133000_[3].mp4"));
    EXPECT_EQ(RowOf(Model(), task.taskId).size, 0u) << "no estimate";

    // The two sizes differ and add up to 178615 + 1000 = 179615, so a row that counted one file
    // alone would show another number. Each QFile closes at the end of its turn, which puts the
    // bytes on disk before the size is read.
    const QByteArray bytes[] = {QByteArray(178615, 'a'), QByteArray(1000, 'b')};
    for (int i = 0; i < 2; ++i) {
        QFile file(task.outputNames.at(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes[i]);
    }
    // The notification carries an id and no result, so the end state has to be in the executor
    // before TaskEnded is sent.
    task.status = EXPORT_TASK::Ended;
    task.result = EXPORT_TASK::Completed;
    Executor()->UpdateTask(task);
    VKTPlayBackFuncWidget::onExportNotify(CExportExecuter::TaskEnded, quint32(task.taskId), bar.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(RowOf(Model(), task.taskId).state, int(EXPORT_TASK_INFO::Completed));
    EXPECT_EQ(RowOf(Model(), task.taskId).size, 179615u) << "the files as written";
    Executor()->RemoveTask(task.taskId);
}

TEST_F(FuncBarTest, OperatorCommands)
{
    // In a URL # starts the fragment and % an escape. A folder with both in its name shows whether
    // the path is encoded properly when it is opened further down.
    const QString dir = orvtest::makeTempDir(QStringLiteral("clip #5%"));
    const QString mp4 = dir + QStringLiteral("/m_[1].mp4");
    const QString program = dir + QStringLiteral("/p.exe");
    for (const QString &name : {mp4, program}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    Queue(900011, EXPORT_TASK::KindMp4, {mp4});
    Queue(900012, EXPORT_TASK::KindNative, {program});

    EXPORT_TASK_INFO cancel;
    // One slot serves the commands and chooses by the state in the record: Waiting cancels, Failed
    // retries, Completed opens the folder. The id and the state are all that this test fills in.
    cancel.taskId = 900011;
    cancel.state = EXPORT_TASK_INFO::Waiting;
    bar->exportStatusUserChange(cancel);
    EXPECT_EQ(Executor()->FindTask(900011).taskId, 0u);
    EXPECT_TRUE(QFile::exists(mp4)) << "a waiting MP4 task deletes nothing";
    cancel.taskId = 900012;
    bar->exportStatusUserChange(cancel);
    EXPECT_FALSE(QFile::exists(program)) << "a waiting self-playing task loses its program";
    EXPECT_EQ(CountOf(Model(), 900011) + CountOf(Model(), 900012), 0);

    // Retry keeps the id.
    EXPORT_TASK failed = Queue(900013, EXPORT_TASK::KindMp4, {mp4});
    // The MP4 file is still on disk from the cancelled task and now plays the leftover of a failed
    // one. The retry deletes it and puts the task back to Waiting, where it stays since the
    // executor is stopped.
    failed.status = EXPORT_TASK::Ended;
    failed.result = EXPORT_TASK::Failed;
    Executor()->UpdateTask(failed);
    EXPORT_TASK_INFO retry;
    retry.taskId = 900013;
    retry.state = EXPORT_TASK_INFO::Failed;
    bar->exportStatusUserChange(retry);
    EXPECT_FALSE(QFile::exists(mp4));
    EXPECT_EQ(Executor()->FindTask(900013).taskId, 900013u);
    EXPECT_EQ(Executor()->FindTask(900013).status, int(EXPORT_TASK::Waiting));
    EXPECT_EQ(CountOf(Model(), 900013), 1);
    EXPECT_EQ(RowOf(Model(), 900013).state, int(EXPORT_TASK_INFO::Waiting));

    // Open hands the seam the folder's file URL.
    QList<QUrl> opened;
    ORVALITEV2::PanelSeams seams;
    // The fixture's clock is handed on, so replacing the seams for openUrl does not change the
    // time source.
    seams.clock = clock;
    seams.openUrl = [&](const QUrl &url) {
        opened << url;
        return true;
    };
    ORVALITEV2::PanelSeams::Scope scope(seams);
    // This output is not written to disk: the command opens the folder taken from the task's path,
    // so the file itself need not exist.
    Queue(900014, EXPORT_TASK::KindMp4, {dir + QStringLiteral("/o_[1].mp4")});
    EXPORT_TASK_INFO open;
    open.taskId = 900014;
    open.state = EXPORT_TASK_INFO::Completed;
    bar->exportStatusUserChange(open);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0), QUrl::fromLocalFile(dir));
    EXPECT_EQ(opened.at(0).toLocalFile(), dir) << "the folder's # and % stay in its name";

    // Reset Status removes finished tasks only.
    EXPORT_TASK done = Executor()->FindTask(900014);
    // One task is now finished and 900013 is still waiting from the retry, so clearFinishTask()
    // has one to remove and one to keep.
    done.status = EXPORT_TASK::Ended;
    done.result = EXPORT_TASK::Completed;
    Executor()->UpdateTask(done);
    bar->clearFinishTask();
    EXPECT_EQ(Executor()->FindTask(900014).taskId, 0u);
    EXPECT_EQ(Executor()->FindTask(900013).taskId, 900013u);
    Executor()->RemoveTask(900013);
}
