// The export executor with recording fakes for the device sessions: task
// order, one task at a time, the task limit, counts, failures and the
// sessions' notifications.
#include "fakesessions.h"

#include <media/exportexecuter.h>

#include <config/globalconfig.h>
#include <devices/deviceinfo.h>

#include <testsupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

namespace {

class ExecuterTest : public testing::Test {
protected:
    void SetUp() override
    {
        camera = AddDevice(6);
        recorder = AddDevice(11);
        executer.SetConfig(&hub);
        executer.SetSessionFactory([this](qint64 id, int type, const QString &key, qint64 model, QGlobalConfig *) {
            log.Add(QStringLiteral("%1:made %2 %3 %4").arg(id).arg(type).arg(key).arg(model));
            auto *session = new FakeExportSession(id, log, behaviours.value(id));
            std::lock_guard<std::mutex> lock(sessionsMutex);
            sessions[id] = session;
            return session;
        });
        executer.RegisterHandler(&ExecuterTest::OnMessage, this);
    }
    void TearDown() override { executer.Stop(); }

    QString AddDevice(int type)
    {
        TySpDeviceInfo d(new DEVICE_INFO);
        d->SetDeviceType(type);
        EXPECT_TRUE(hub.addDevice(d, false, false));
        return d->GetUuid();
    }

    EXPORT_TASK Task(quint64 id, const QString &device, int type = 6)
    {
        EXPORT_TASK t;
        t.taskId = id;
        t.deviceKey = device;
        t.deviceType = type;
        t.channelKeys = QStringList{"{ch1}", "{ch2}"};
        t.channelNumbers = {0, 1};
        t.exportKind = EXPORT_TASK::KindNative;
        t.start = QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
        t.end = t.start.addSecs(60);
        t.startValue = -1;
        t.outputPath = "/exports/clip.exe";
        t.password = "pw";
        t.streamFlag = 1;
        t.streamMode = 1;
        t.progressTotal = 100;
        t.streamChoice = 1;
        t.hashFlag = 1;
        return t;
    }

    static void OnMessage(int code, quint32 id, void *user)
    {
        auto *self = static_cast<ExecuterTest *>(user);
        self->messages.Add(QStringLiteral("%1:%2").arg(code).arg(id));
        if (code == CExportExecuter::TaskStarted)
            self->runningAtStart.Add(QString::number(self->executer.GetRunningCount()));
    }

    bool Saw(const QString &message, int timeoutMs = 10000)
    {
        return orvtest::waitUntil([&] { return messages.Has(message); }, timeoutMs);
    }

    FakeExportSession *Session(qint64 id)
    {
        std::lock_guard<std::mutex> lock(sessionsMutex);
        return sessions.value(id);
    }

    QGlobalConfig hub;
    QString camera;
    QString recorder;
    CallLog log;
    CallLog messages;
    CallLog runningAtStart;
    QMap<qint64, FakeExportSession::Behaviour> behaviours;
    std::mutex sessionsMutex;
    QMap<qint64, FakeExportSession *> sessions;
    CExportExecuter executer;  // last: its end still reaches the fakes and the logs
};

} // namespace

// Tasks start in id order, one at a time: the second waits until the first
// has ended. The session is driven with the task's values.
TEST_F(ExecuterTest, tasks_run_in_id_order_one_at_a_time)
{
    executer.UpdateTask(Task(8, recorder, 11));
    executer.UpdateTask(Task(3, camera));
    EXPECT_EQ(executer.GetWaitingCount(), 2);
    executer.Start();

    ASSERT_TRUE(Saw("4:3"));
    ASSERT_TRUE(orvtest::waitUntil([&] { return log.Has("3:size -1 0 3"); }));
    EXPECT_EQ(executer.FindTask(8).status, EXPORT_TASK::Waiting);
    EXPECT_EQ(executer.GetRunningCount(), 1);
    // The size is stored once the session's answer has come back, after its call is logged.
    EXPECT_TRUE(orvtest::waitUntil([&] { return executer.FindTask(3).size == 4096u; }));
    const QStringList first = log.Lines().filter(QRegularExpression("^3:"));
    EXPECT_EQ(first, QStringList({QString("3:made 6 %1 0").arg(camera), "3:create", "3:option 1", "3:connect 1",
                                  "3:open {ch1} 1", "3:open {ch2} 1", "3:password pw", "3:path /exports/clip.exe",
                                  "3:kind 1", "3:flag 0", "3:value -1", "3:start 0 0 -1 1 0,1",
                                  "3:size -1 0 3"}));

    Session(3)->Report(IExportSession::ExportCompleted);
    ASSERT_TRUE(Saw("4:8"));
    EXPECT_EQ(executer.GetTaskResult(3), EXPORT_TASK::Completed);
    // The recorder family opens its channels in one call.
    ASSERT_TRUE(orvtest::waitUntil([&] { return log.Has("8:open-all {ch1},{ch2} 1"); }));
    const QStringList starts = messages.Lines().filter(QRegularExpression("^4:"));
    EXPECT_EQ(starts, QStringList({"4:3", "4:8"}));
    EXPECT_EQ(runningAtStart.Lines(), QStringList({"1", "1"}));  // never two at once
}

// Beyond 100 tasks the smallest id goes, cancelled first when it runs.
TEST_F(ExecuterTest, the_oldest_task_is_evicted_beyond_one_hundred)
{
    executer.UpdateTask(Task(1, camera));
    executer.Start();
    ASSERT_TRUE(orvtest::waitUntil([&] { return log.Has("1:size -1 0 3"); }));
    for (quint64 id = 2; id <= 100; ++id)
        executer.UpdateTask(Task(id, camera));
    EXPECT_TRUE(executer.FindTask(1).taskId == 1);
    executer.UpdateTask(Task(101, camera));

    EXPECT_EQ(executer.FindTask(1).taskId, 0u);  // a default task: gone
    for (quint64 id = 2; id <= 101; ++id)
        EXPECT_EQ(executer.FindTask(id).taskId, id);
    EXPECT_TRUE(log.Has("1:close"));
    EXPECT_TRUE(log.Has("1:delete"));
    const QStringList last = messages.Lines().filter(QRegularExpression(":(1|101)$"));
    EXPECT_EQ(last.mid(last.indexOf("3:1")), QStringList({"3:1", "1:1", "0:101"}));
    ASSERT_TRUE(Saw("4:2"));  // the queue moves on
}

// The counts follow the task states: replacing a task does not count it
// twice, a cancelled task is no longer waiting, and later tasks still run.
TEST_F(ExecuterTest, counts_follow_replace_and_cancel)
{
    executer.UpdateTask(Task(1, camera));
    executer.UpdateTask(Task(1, camera));
    EXPECT_EQ(executer.GetWaitingCount(), 1);
    executer.CancelTask(1);
    EXPECT_EQ(executer.GetWaitingCount(), 0);
    EXPECT_EQ(executer.GetTaskResult(1), EXPORT_TASK::Cancelled);

    executer.UpdateTask(Task(2, camera));
    executer.Start();
    ASSERT_TRUE(orvtest::waitUntil([&] { return log.Has("2:size -1 0 3"); }));
    EXPECT_FALSE(log.Has("1:create"));

    // Replacing the running task lets its session go and runs it anew. A
    // task still starting lets it go on the worker once its start returns.
    executer.UpdateTask(Task(2, camera));
    EXPECT_TRUE(orvtest::waitUntil([&] { return log.Has("2:delete"); }));
    ASSERT_TRUE(orvtest::waitUntil([&] { return log.Lines().count("2:create") == 2; }));
    ASSERT_TRUE(orvtest::waitUntil([&] { return executer.GetRunningCount() == 1; }));
    EXPECT_EQ(executer.GetWaitingCount(), 0);

    executer.CancelTask(2);
    EXPECT_EQ(executer.GetRunningCount(), 0);
    executer.UpdateTask(Task(3, camera));
    ASSERT_TRUE(Saw("4:3"));
}

// Every way a start can fail ends the task with result 2 and message 5,
// lets its session go, and lets the next task start.
TEST_F(ExecuterTest, failed_starts_end_the_task)
{
    behaviours[2].connects = false;
    behaviours[3].starts = false;
    behaviours[5].connects = false;
    behaviours[5].kept = 1;
    executer.UpdateTask(Task(1, "{deleted device}"));
    executer.UpdateTask(Task(2, camera));
    executer.UpdateTask(Task(3, camera));
    executer.UpdateTask(Task(4, camera, 1));  // a type with no export session
    executer.UpdateTask(Task(5, camera));
    executer.UpdateTask(Task(6, camera));
    executer.Start();
    ASSERT_TRUE(Saw("4:6"));
    for (quint64 id = 1; id <= 5; ++id) {
        EXPECT_TRUE(messages.Has(QString("5:%1").arg(id))) << id;
        EXPECT_EQ(executer.GetTaskResult(id), EXPORT_TASK::Failed) << id;
    }
    EXPECT_FALSE(log.Has("1:create"));
    EXPECT_FALSE(log.Has("4:create"));
    EXPECT_TRUE(log.Has("2:close") && log.Has("2:delete"));
    EXPECT_TRUE(log.Has("3:close") && log.Has("3:delete"));
    EXPECT_TRUE(log.Has("5:close"));
    EXPECT_FALSE(log.Has("5:delete"));  // kept by its owner
    delete Session(5);
}

// Progress, size and end reports of the session; a later end report
// changes nothing but is passed on; the end procedure lets the session go
// and takes the size of the files written.
TEST_F(ExecuterTest, session_reports)
{
    const QString dir = orvtest::makeTempDir();
    EXPORT_TASK task = Task(7, camera);
    task.exportKind = EXPORT_TASK::KindMp4;
    task.outputPath = dir + "/clip[CH].mp4";
    task.outputNames = QStringList{dir + "/clip[1].mp4", dir + "/clip[2].mp4"};
    task.size = 1;  // the dialog's estimate: no session estimate is asked for
    orvtest::writeFile(task.outputNames[0], QByteArray(300, 'a'));
    orvtest::writeFile(task.outputNames[1], QByteArray(200, 'b'));
    executer.UpdateTask(task);
    executer.Start();
    ASSERT_TRUE(orvtest::waitUntil([&] { return log.Has("7:start 0 0 -1 1 0,1"); }));
    ASSERT_TRUE(orvtest::waitUntil([&] { return executer.FindTask(7).status == EXPORT_TASK::Running && Session(7); }));
    EXPECT_FALSE(log.Has("7:size -1 0 3"));

    Session(7)->Report(IExportSession::ExportProgress, 42);
    ASSERT_TRUE(Saw("6:7"));
    EXPECT_EQ(executer.GetProgressPercent(7), 42);
    Session(7)->Report(IExportSession::ExportSize, intptr_t(new quint64(123456)));
    ASSERT_TRUE(Saw("7:7"));
    EXPECT_EQ(executer.FindTask(7).size, 123456u);
    Session(7)->Report(IExportSession::ExportCompleted);
    Session(7)->Report(IExportSession::ExportFailed);
    ASSERT_TRUE(orvtest::waitUntil([&] { return messages.Lines().count("5:7") == 2; }));
    EXPECT_EQ(executer.GetTaskResult(7), EXPORT_TASK::Completed);

    executer.TaskEndProc(7);
    EXPECT_TRUE(log.Has("7:close"));
    EXPECT_TRUE(log.Has("7:delete"));
    EXPECT_EQ(executer.FindTask(7).size, 500u);
}

// Stop returns at once when the thread never ran; stopping a running
// task's executor lets its session go and drops the task; it starts again.
TEST_F(ExecuterTest, stop_and_start_again)
{
    executer.Stop();
    executer.UpdateTask(Task(1, camera));
    executer.Start();
    ASSERT_TRUE(orvtest::waitUntil([&] { return log.Has("1:size -1 0 3"); }));
    executer.Stop();
    EXPECT_TRUE(log.Has("1:close"));
    EXPECT_TRUE(log.Has("1:delete"));
    EXPECT_EQ(executer.FindTask(1).taskId, 0u);

    executer.UpdateTask(Task(2, camera));
    executer.Start();
    ASSERT_TRUE(Saw("4:2"));
}

// The application's executor is one object, made on first use.
TEST(ExecuterSingleton, one_instance)
{
    CExportExecuter *a = PDICOMMON::singleton<CExportExecuter>::getInstance();
    EXPECT_EQ(a, PDICOMMON::singleton<CExportExecuter>::getInstance());
    a->Stop();
}
