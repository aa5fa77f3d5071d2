// Clip exports run by the export executor on real device sessions over the
// recording plug-in: the packets of two channels written as one MP4 file
// per channel (read back by ffprobe and ffmpeg) or as a native bundle (read
// back by the format walker), with their progress, size and end, and the
// exports that cannot write ending as failed.
#include "recordedfixture.h"

#include "../media/mediasamples.h"
#include "../media/nvrwalker.h"

#include <media/exportexecuter.h>
#include <media/nvrexport.h>
#include <session/clipstream.h>

#include <common/serialization.h>
#include <pdi/pdiparams.h>

#include <QDir>
#include <QFile>

#include <mutex>

using namespace recordedtest;

namespace {

// One id serves every task here: TearDown removes it, and the failing cases reuse it after
// removing the task of the case before.
constexpr quint64 kTaskId = 7;
// Reported only through the size notice, so finding it in the task shows that the notice's value
// was carried over.
constexpr qint64 kClipSize = 123456789;

// What the executor told its handler.
struct Heard {
    // Called with the pointer given to RegisterHandler. The mutex guards both lists, because a
    // call may arrive while the test thread is reading them.
    static void Handler(int code, quint32 taskId, void *user)
    {
        auto *self = static_cast<Heard *>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->codes << code;
        // The callback carries only a code and the task id, so the share is read back from the
        // task at that moment.
        if (code == CExportExecuter::TaskProgress)
            self->progress << self->executer->FindTask(taskId).progress;
    }
    // Returns a copy made under the lock, so the caller can walk it while further codes are
    // appended.
    QList<int> Codes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return codes;
    }
    QList<int> Progress()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return progress;
    }
    // Must be set before the handler is registered, since a progress call dereferences it.
    CExportExecuter *executer = nullptr;
    std::mutex mutex;
    QList<int> codes;
    QList<int> progress;
};

} // namespace

class ExportTest : public RecordedTest
{
protected:
    void SetUp() override
    {
        RecordedTest::SetUp();
        // The self-playing viewer every native export starts with.
        viewer = QByteArray(4096, 'V');
        ASSERT_TRUE(orvtest::writeFile(folder + "/" + CNVRExport::kViewerName, viewer));
        out = orvtest::makeTempDir(QStringLiteral("clips"));
        recorder = AddRecorder(2);
        const QString sample = mediatest::Sample(QStringLiteral("h264"));
        ASSERT_FALSE(sample.isEmpty());
        video = mediatest::VideoFrames(sample, STREAM_VIDEO_H264, 0);
        // Packets() indexes the first 50 frames without a check of its own; a shorter sample would
        // be read past its end.
        ASSERT_GE(video.size(), 50u);
        heard.executer = &executer;
        executer.SetConfig(hub.get());
        executer.SetSessionFactory(&CPDIManage::CreateExportSession);
        // Registered before Start(), so that no message of the executor's run is missed.
        executer.RegisterHandler(&Heard::Handler, &heard);
        executer.Start();
    }
    void TearDown() override
    {
        // The executor stops before its task and handler go, and the base fixture, whose hub it
        // was configured with, is torn down last.
        executer.Stop();
        executer.RemoveTask(kTaskId);
        executer.UnregisterHandler(&Heard::Handler, &heard);
        RecordedTest::TearDown();
    }

    EXPORT_TASK Task(int kind, const QString &path)
    {
        EXPORT_TASK task;
        task.taskId = kTaskId;
        task.deviceKey = recorder->GetUuid();
        task.deviceType = recorder->GetDeviceType();
        // Keys and numbers are parallel lists: entry i of both describes the same channel.
        task.channelKeys = QStringList{ChannelKey(recorder, 0), ChannelKey(recorder, 1)};
        task.channelNumbers = QList<int>{0, 1};
        task.exportKind = kind;
        task.start = Clock(10, 0, 0);
        // Two seconds, the span that the 50 frames per channel from Packets() fill.
        task.end = Clock(10, 0, 2);
        task.outputPath = path;
        task.progressTotal = 100;
        task.streamMode = 1;
        task.streamChoice = 1;
        return task;
    }
    // The export handle the executor's session started, once it has.
    PDIHANDLE StartedExport()
    {
        // The start is polled for up to 10 s, as it need not have happened when UpdateTask
        // returns. After a timeout the answer is 0, which callers must assert against.
        if (!orvtest::waitUntil([&] { return !Calls("PDIEXPORT_Start").isEmpty(); }, 10000))
            return 0;
        return Calls("PDIEXPORT_Start").last().handle;
    }
    // Two seconds of both channels, stamped from start on (dst: an hour
    // later, marked as holding the daylight-saving hour).
    QList<PDITestEvent> Packets(bool dst = false)
    {
        QList<PDITestEvent> events;
        for (int i = 0; i < 50; ++i) {
            for (int channel = 0; channel < 2; ++channel) {
                // Frames are 40 ms apart, so the last one (i = 49) is stamped 1960 ms after the
                // start, still inside the two-second range.
                const QDateTime time = Clock(dst ? 11 : 10, 0, 0).addMSecs(40 * i);
                PDITestEvent e = Frame(1, channel, time, video[size_t(i)].record.media.video.keyFrame ? 1 : 2);
                // Both channels carry the same picture data; only the channel number tells their
                // packets apart.
                e.data = video[size_t(i)].payload;
                e.captureDst = dst ? 1 : 0;
                events << e;
            }
        }
        return events;
    }
    int Result()
    {
        // The outcome of the wait is not checked here: after 20 s without a result this returns
        // ResultNone, and the caller's comparison fails.
        orvtest::waitUntil([&] { return executer.GetTaskResult(kTaskId) != EXPORT_TASK::ResultNone; }, 20000);
        return executer.GetTaskResult(kTaskId);
    }
    void ExpectProgressToTheEnd()
    {
        const QList<int> progress = heard.Progress();
        // Leaves only this helper, not the calling test, but keeps last() from being called on an
        // empty list.
        ASSERT_FALSE(progress.isEmpty());
        // Equal neighbours are accepted: the share may repeat but must not fall.
        for (int i = 1; i < progress.size(); ++i)
            EXPECT_LE(progress[i - 1], progress[i]) << "at " << i;
        EXPECT_EQ(progress.last(), 100);
    }

    QByteArray viewer;
    QString out;
    TySpDeviceInfo recorder;
    std::vector<mediatest::Frame> video;
    CExportExecuter executer;
    // Declared after the executor and so destroyed before it, which is why TearDown has to
    // unregister it first.
    Heard heard;
};

TEST_F(ExportTest, a_clip_of_two_channels_becomes_one_mp4_file_per_channel)
{
    executer.UpdateTask(Task(EXPORT_TASK::KindMp4, out + "/clip[CH].mp4"));
    const PDIHANDLE handle = StartedExport();
    ASSERT_NE(handle, 0u);
    QList<PDITestEvent> events = Packets();
    events << Notice(CPDIClipStream::kNotifySize, 0, kClipSize, 3) << Notice(CPDIClipStream::kNotifyEnded);
    replay(handle, events);
    ASSERT_TRUE(waitIdle(20000));
    ASSERT_EQ(Result(), EXPORT_TASK::Completed);
    // Polled rather than read once, so the check does not depend on the size being stored before
    // the result.
    EXPECT_TRUE(orvtest::waitUntil([&] { return executer.FindTask(kTaskId).size == quint64(kClipSize); }));
    ExpectProgressToTheEnd();
    executer.TaskEndProc(kTaskId);

    // [CH] becomes the channel number plus one: channels 0 and 1 give clip[1] and clip[2].
    for (const QString &name : {out + "/clip[1].mp4", out + "/clip[2].mp4"}) {
        SCOPED_TRACE(name.toStdString());
        const QJsonObject probe = mediatest::Probe(name);
        ASSERT_FALSE(probe.isEmpty());
        const QJsonObject stream = mediatest::StreamOf(probe, "video");
        EXPECT_EQ(stream.value("codec_name").toString(), "h264");
        // 50 frames of 40 ms make 2.0 s; the tolerance is a little under four frames.
        EXPECT_NEAR(mediatest::Number(stream, "duration"), 2.0, 0.15);
        EXPECT_TRUE(mediatest::DtsIncrease(mediatest::PacketsOf(probe, "video")));
        EXPECT_EQ(mediatest::DecodeErrors(name), QString());
    }
}

TEST_F(ExportTest, a_native_clip_gets_its_end_and_passes_the_format_walker)
{
    // The device marks its recording times as holding the daylight-saving hour.
    EXPORT_TASK task = Task(EXPORT_TASK::KindNative, out + "/clip.exe");
    task.start = Clock(11, 0, 0);
    task.end = Clock(11, 0, 2);
    // The flags match captureDst in Packets(true), so range and packets are both on
    // daylight-saving time.
    task.startDst = task.endDst = 1;
    executer.UpdateTask(task);
    const PDIHANDLE handle = StartedExport();
    ASSERT_NE(handle, 0u);
    QList<PDITestEvent> events = Packets(true);
    events << Notice(CPDIClipStream::kNotifyEnded);
    replay(handle, events);
    ASSERT_TRUE(waitIdle(20000));
    ASSERT_EQ(Result(), EXPORT_TASK::Completed);
    ExpectProgressToTheEnd();
    executer.TaskEndProc(kTaskId);

    const nvrwalk::Walk walk = nvrwalk::WalkFile(out + "/clip.exe", std::uint64_t(viewer.size()));
    EXPECT_TRUE(walk.errors.isEmpty()) << qPrintable(walk.errors.join('\n'));
    EXPECT_EQ(walk.names, (QStringList{"Cam 1", "Cam 2"}));
    // 50 frames on each of two channels. Being an assertion, it also protects the front() calls
    // below from an empty list.
    ASSERT_EQ(walk.frames.size(), 100u) << "every frame behind the viewer, not the viewer alone";
    // Stamped an hour earlier than the device's time.
    EXPECT_EQ(walk.frames.front().date, 20240310u);
    // Read as hours, minutes, seconds and milliseconds, this is 10:00:00.000 for a first packet
    // stamped 11:00.
    EXPECT_EQ(walk.frames.front().time, 100000000u);
    EXPECT_FALSE(walk.segmentList.empty());
}

TEST_F(ExportTest, an_export_that_cannot_write_its_file_ends_as_failed)
{
    // The native case must fail before the device is asked to start; the MP4 case gets as far as a
    // started device and is fed packets.
    const struct {
        const char *name;
        int kind;
        QString path;
        bool deviceStarted;
    } cases[] = {
        {"native, no folder", EXPORT_TASK::KindNative, "/nonexistent-folder/clip.exe", false},
        {"mp4, no folder", EXPORT_TASK::KindMp4, "/nonexistent-folder/clip[CH].mp4", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // The id is reused, so a Failed result left from the previous case could satisfy Result()
        // at once.
        executer.RemoveTask(kTaskId);
        executer.UpdateTask(Task(c.kind, c.path));
        if (c.deviceStarted) {
            const PDIHANDLE handle = StartedExport();
            ASSERT_NE(handle, 0u);
            // Two frames per channel and no end notice, so the failure cannot come from the clip's
            // end.
            replay(handle, Packets().mid(0, 4));
            ASSERT_TRUE(waitIdle(20000));
        }
        EXPECT_EQ(Result(), EXPORT_TASK::Failed);
        EXPECT_EQ(!Calls("PDIEXPORT_Start").isEmpty(), c.deviceStarted);
        executer.TaskEndProc(kTaskId);
    }
    EXPECT_FALSE(QFileInfo::exists("/nonexistent-folder"));
}

TEST_F(ExportTest, an_empty_range_gives_no_share_before_its_end)
{
    EXPORT_TASK task = Task(EXPORT_TASK::KindMp4, out + "/empty[CH].mp4");
    // A range of zero length has nothing to measure a share against, so the only progress expected
    // is the final 100.
    task.end = task.start;
    executer.UpdateTask(task);
    const PDIHANDLE handle = StartedExport();
    ASSERT_NE(handle, 0u);
    QList<PDITestEvent> events = Packets().mid(0, 10);
    events << Notice(CPDIClipStream::kNotifyEnded);
    replay(handle, events);
    ASSERT_TRUE(waitIdle(20000));
    ASSERT_EQ(Result(), EXPORT_TASK::Completed);
    // Waits for the progress message separately, as the result may be visible before the handler
    // has been called.
    ASSERT_TRUE(orvtest::waitUntil([&] { return !heard.Progress().isEmpty(); }));
    EXPECT_EQ(heard.Progress(), (QList<int>{100}));
    executer.TaskEndProc(kTaskId);
}

TEST_F(ExportTest, a_device_side_export_is_left_to_the_device)
{
    // Kind 2: the device writes the file; nothing of ours opens, fills or removes it.
    const QString path = out + "/device.exe";
    ASSERT_TRUE(orvtest::writeFile(path, "written by the device"));
    executer.UpdateTask(Task(2, path));
    const PDIHANDLE handle = StartedExport();
    ASSERT_NE(handle, 0u);
    // Reads the parameters back from the XML document passed to the plug-in's start call, to check
    // that the device receives the path unchanged.
    const auto info = [&] {
        CPDIExportInfoParam p;
        CXmlSerializer::FromText(LastDocument("PDIEXPORT_Start"), p);
        return p;
    }();
    EXPECT_EQ(info.GetFilePath(), path);
    // Packets are delivered although the device owns the file; the unchanged content at the end
    // shows that none was written into it.
    QList<PDITestEvent> events = Packets().mid(0, 4);
    events << Notice(CPDIClipStream::kNotifyEnded);
    replay(handle, events);
    ASSERT_TRUE(waitIdle(20000));
    ASSERT_EQ(Result(), EXPORT_TASK::Completed);
    executer.TaskEndProc(kTaskId);
    EXPECT_EQ(orvtest::readFile(path), QByteArray("written by the device"));
}

namespace {

// The counterpart of Heard for a session's own messages; only the codes are kept, under the same
// kind of lock.
struct SessionMessages {
    static void Handler(int code, intptr_t, intptr_t, void *user)
    {
        auto *self = static_cast<SessionMessages *>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->codes << code;
    }
    QList<int> Codes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return codes;
    }
    std::mutex mutex;
    QList<int> codes;
};

} // namespace

TEST_F(ExportTest, a_stopped_native_clip_ends_as_stopped_and_leaves_no_file)
{
    // This test drives a session directly, so the executor is stopped first and plays no part.
    executer.Stop();
    std::unique_ptr<IExportSession> session(
        CPDIManage::CreateExportSession(11, recorder->GetDeviceType(), recorder->GetUuid(),
                                        recorder->GetPdiModelID(), hub.get()));
    // StopExport and GetExportAdapter are called through CPDIManage; the cast relies on the
    // factory creating that type.
    auto *manage = static_cast<CPDIManage *>(session.get());
    SessionMessages messages;
    session->GetMessageSender()->RegisterHandler(&SessionMessages::Handler, &messages);
    ASSERT_TRUE(session->ConnectExport(0));
    session->OpenExportStream(ChannelKey(recorder, 0), Clock(10, 0, 0), 1);
    session->SetExportKind(EXPORT_TASK::KindNative);
    // Kind and path are set before StartExport, which takes neither as an argument.
    session->SetExportPath(out + "/stopped.exe");
    ASSERT_TRUE(session->StartExport(Clock(10, 0, 0), Clock(10, 0, 2), false, false, -1, false, {0}));
    const PDIHANDLE handle = manage->GetExportAdapter().GetHandle();
    // Ten frames per channel, 0.4 s of the two-second range, so the clip is still incomplete when
    // it is stopped.
    replay(handle, Packets().mid(0, 20));
    ASSERT_TRUE(waitIdle(20000));
    // Stopping comes before the end notice: the late notice must not turn a stopped export into a
    // completed one.
    manage->StopExport();
    // The device reports the end of what it was stopped in.
    replay(handle, {Notice(CPDIClipStream::kNotifyEnded)});
    ASSERT_TRUE(waitIdle(20000));
    // Waiting for the stopped message first gives the checks below their meaning; before it, a
    // missing file or completion code would prove little.
    ASSERT_TRUE(orvtest::waitUntil([&] { return messages.Codes().contains(IExportSession::ExportStopped); }));
    EXPECT_FALSE(messages.Codes().contains(IExportSession::ExportCompleted));
    EXPECT_FALSE(QFileInfo::exists(out + "/stopped.exe"));
    // messages is declared after session and is destroyed first, so the sender must let go of it
    // here.
    session->GetMessageSender()->UnregisterHandler(&SessionMessages::Handler, &messages);
    session->CloseExport();
}
