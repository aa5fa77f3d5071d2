// Emergency recordings in recording sessions of their own, fed by the
// recording plug-in's live handler: the file named from the first packet and
// the device, written on the registry's pool and read back by ffprobe, its
// end with the period or a failing write, its extension, and the registry
// driving the real sessions.
#include "sessionfixture.h"

#include "../media/mediasamples.h"

#include <common/threadpool.h>
#include <media/erecordermanager.h>
#include <session/pdirecmanage.h>
#include <session/reconnectmanager.h>
#include <session/recordstream.h>

#include <QDir>
#include <QFileInfo>

#include <condition_variable>
#include <mutex>

namespace {

// A local wall-clock time of the recording day.
QDateTime At(int hour, int minute, int second, int ms = 0)
{
    // Built in local time because the expected file names carry local hours. Packet turns the
    // value into epoch seconds, so 10:00:00 has to come back as 100000 in the name whatever time
    // zone the machine runs in.
    return QDateTime(QDate(2024, 3, 1), QTime(hour, minute, second, ms), Qt::LocalTime);
}

// What the record streams reported.
struct Reports {
    // Called from the lambda connected in SetUp, which has no receiver object and so runs directly
    // in the thread that emits the signal. The lock keeps the three lists in step while a test
    // polls Count. Tests read the lists themselves without it, after Count has reached the number
    // they expect.
    void Add(int code, const QString &key, const QString &name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        codes << code;
        keys << key;
        names << name;
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return codes.size();
    }
    std::mutex mutex;
    QList<int> codes;
    QStringList keys;
    QStringList names;
};

// Holds a worker of the registry's pool until released.
struct WorkerGate {
    // Pool task with the gate passed as its user pointer; the other arguments are ignored. It
    // announces that it has the worker, then blocks that worker until Open or the timeout.
    static bool Hold(void *user, int, IStreamBlock *, int)
    {
        auto *self = static_cast<WorkerGate *>(user);
        std::unique_lock<std::mutex> lock(self->mutex);
        self->held = true;
        self->changed.notify_all();
        // The wait gives up the mutex, which lets Open and WaitHeld in. Because the predicate is
        // tested first, a gate opened before the task ran does not block at all, and Drain relies
        // on that.
        self->changed.wait_for(lock, std::chrono::seconds(20), [&] { return self->open; });
        return true;
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    bool WaitHeld()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The held flag is kept, so this also succeeds when the task took the worker before the
        // wait began. False means that no worker picked it up within five seconds.
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return held; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool open = false;
};

} // namespace

// Fixture that plays sample video through the test plug-in into recording sessions. Packets builds
// the events, Send replays them on a session's live handle, and the pool's workers write the file
// later. A test therefore waits for a report, a file name or Drain before it looks at results.
class RecordTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        recordings = orvtest::makeTempDir(QStringLiteral("records"));
        hub->m_preference.record_path = recordings;
        // In minutes: a recording whose first packet is at 10:00:00 gets 10:05:00 as its end. Both
        // preferences are set before a test makes its session.
        hub->m_preference.record_period = 5;
        const QString sample = mediatest::Sample(QStringLiteral("h264"));
        ASSERT_FALSE(sample.isEmpty());
        video = mediatest::VideoFrames(sample, STREAM_VIDEO_H264, 0);
        // With at least 50 frames, the tests that send 50 packets use each sample frame once and
        // do not wrap around.
        ASSERT_GE(video.size(), 50u);
        connection = QObject::connect(QERecordNotifier::instance(), &QERecordNotifier::signalERecordError,
                                      [this](int code, const QString &key, const QString &name) {
                                          reports.Add(code, key, name);
                                      });
    }
    void TearDown() override
    {
        // The lambda captures this fixture while the notifier is a shared instance, so the
        // connection goes first. The sessions follow before the base class tears down, since they
        // were made with a plain pointer to the hub.
        QObject::disconnect(connection);
        recordingSessions.clear();
        SessionTest::TearDown();
    }

    TySpDeviceInfo AddNamedCamera(const QString &name)
    {
        TySpDeviceInfo camera = AddCamera();
        camera->SetDeviceName(name);
        return camera;
    }
    // A recorder called NVR whose channel 1 is called Door.
    TySpDeviceInfo AddRecorderChannel(int channels = 2)
    {
        TySpDeviceInfo recorder(new DEVICE_INFO);
        recorder->SetDeviceType(6);
        recorder->SetPdiModelID(kModelTest);
        recorder->SetDeviceName(QStringLiteral("NVR"));
        hub->addDevice(recorder, false, false);
        // Channels count from 0, so the default of two gives Ch0 and Door. Each child is linked to
        // the recorder in both directions, by its parent key and in the recorder's child list.
        for (int i = 0; i < channels; ++i) {
            TySpDeviceInfo child(new DEVICE_INFO);
            child->SetDeviceType(8);
            child->SetDeviceChannel(i);
            child->SetPdiModelID(kModelTest);
            child->SetDeviceName(i == 1 ? QStringLiteral("Door") : QStringLiteral("Ch%1").arg(i));
            hub->addDevice(child, false, false);
            child->SetParentUuid(recorder->GetUuid());
            recorder->AddChild(child);
        }
        return recorder;
    }
    std::shared_ptr<CPDIRecManage> Recording(const TySpDeviceInfo &device)
    {
        // Indexes run 100, 101 and so on with the number of sessions made so far. The fixture
        // keeps a reference as well, so a session lives until TearDown even when the test's own
        // pointer has gone.
        auto session = std::make_shared<CPDIRecManage>(100 + int(recordingSessions.size()), device->GetDeviceType(),
                                                       device->GetUuid(), int(device->GetPdiModelID()), hub.get());
        recordingSessions.push_back(session);
        return session;
    }
    // Packets of the sample from start on, 40 ms apart; more frames than the sample repeat it.
    QList<PDITestEvent> Packets(const QDateTime &start, int count, int channel = 0)
    {
        // Fifty packets from 10:00:00 end at 49 * 40 = 1960 ms, well inside the first minute.
        QList<PDITestEvent> events;
        for (int i = 0; i < count; ++i)
            events << Packet(start.addMSecs(40 * i), int(i % video.size()), channel);
        return events;
    }
    // The frame is an index into the sample and is not range checked, so it must be below
    // video.size(). Packets keeps to that with its modulo.
    PDITestEvent Packet(const QDateTime &time, int frame = 0, int channel = 0)
    {
        PDITestEvent e;
        e.kind = PDI_HANDLER_STREAM;
        e.mediaType = 1;
        e.channel = channel;
        e.codec = 3;
        e.width = 160;
        e.height = 120;
        e.frameType = video[size_t(frame)].record.media.video.keyFrame ? 1 : 2;
        e.data = video[size_t(frame)].payload;
        // The time travels as whole seconds plus a millisecond remainder: 10:00:01.960 is sent as
        // the second 10:00:01 and 960.
        e.captureTime = time.toSecsSinceEpoch();
        e.captureMs = time.time().msec();
        return e;
    }
    // Waits for the replay, not for the file: it returns even while a pool worker is held, as the
    // queued packets test shows. A failed assertion here leaves this helper but not the calling
    // test.
    void Send(CPDIManage *session, const QList<PDITestEvent> &events)
    {
        replay(session->GetLiveAdapter().GetHandle(), events);
        ASSERT_TRUE(waitIdle(10000));
    }
    // Waits until the registry's worker of stream has handled everything queued before now.
    void Drain(const std::shared_ptr<CPDIRecordStream> &stream)
    {
        WorkerGate gate;
        // Opened before it is queued, so the task passes straight through and merely marks its
        // place. It goes to the worker chosen by the stream's sequence number modulo kWorkers, the
        // one that handles this stream's packets; on another worker it would prove nothing.
        gate.Open();
        CThreadPool *pool = ERecorderManager::Instance()->GetThreadPool();
        ASSERT_GT(pool->AddStreamTask(stream->GetSequenceNumber() % ERecorderManager::kWorkers, &WorkerGate::Hold,
                                      &gate, 0, nullptr),
                  0);
        ASSERT_TRUE(gate.WaitHeld());
    }
    QString FileOf(const QString &name) const { return recordings + "/EmergencyRecording/" + name + ".mp4"; }
    // The video packets ffprobe finds in a recording; -1 when it cannot read it.
    int ProbedFrames(const QString &path)
    {
        const QJsonObject probe = mediatest::Probe(path);
        // An unreadable file or another codec gives -1, which keeps it apart from a readable h264
        // file with no packets.
        if (probe.isEmpty() || mediatest::StreamOf(probe, "video").value("codec_name").toString() != "h264")
            return -1;
        return mediatest::PacketsOf(probe, "video").size();
    }

    // The configured record folder; the files themselves go into its EmergencyRecording subfolder,
    // as FileOf spells out.
    QString recordings;
    std::vector<mediatest::Frame> video;
    std::vector<std::shared_ptr<CPDIRecManage>> recordingSessions;
    Reports reports;
    QMetaObject::Connection connection;
};

TEST_F(RecordTest, a_recording_ends_after_its_period_under_the_name_of_its_first_packet)
{
    const TySpDeviceInfo camera = AddNamedCamera("Door");
    auto session = Recording(camera);
    ASSERT_TRUE(session->OpenRecordStream(camera->GetUuid(), 1));
    QList<PDITestEvent> events = Packets(At(10, 0, 0), 50);
    // Exactly at the period's end is still recorded; a second later is not.
    events << Packet(At(10, 5, 0)) << Packet(At(10, 5, 1)) << Packet(At(10, 5, 2));
    Send(session.get(), events);
    // The report comes from a pool worker, so the name, the file and the stopped state are checked
    // after it has arrived.
    ASSERT_TRUE(orvtest::waitUntil([&] { return reports.Count() == 1; }, 10000));
    const QString name = QStringLiteral("20240301_100000To20240301_100500_Door");
    EXPECT_EQ(reports.codes, (QList<int>{QERecordNotifier::kPeriodOver}));
    EXPECT_EQ(reports.keys, (QStringList{camera->GetUuid()}));
    EXPECT_EQ(reports.names, (QStringList{name}));
    // The 50 packets from 10:00:00 plus the one at exactly 10:05:00. The packet at 10:05:01 ends
    // the recording and is not written, and the one at 10:05:02 finds it already stopped.
    EXPECT_EQ(ProbedFrames(FileOf(name)), 51);
    EXPECT_EQ(session->GetRecordFileName(camera->GetUuid()), name);
    EXPECT_FALSE(session->GetRecordStream(camera->GetUuid())->IsStarted());
}

TEST_F(RecordTest, an_extended_recording_of_a_recorder_channel_takes_its_new_end_into_its_name)
{
    const TySpDeviceInfo recorder = AddRecorderChannel();
    const QString door = recorder->GetChildren().value(1)->GetUuid();
    auto session = Recording(recorder);
    ASSERT_TRUE(session->OpenRecordStream(door, 1));
    EXPECT_EQ(session->GetRecordStream(door)->GetRecordSuffix(), "_NVR_Door");
    Send(session.get(), Packets(At(10, 0, 0), 50, 1));
    const QString first = QStringLiteral("20240301_100000To20240301_100500_NVR_Door");
    // The file has to exist under its first name before the extension, otherwise the test would
    // not show that an existing file is renamed.
    ASSERT_TRUE(orvtest::waitUntil([&] { return QFileInfo::exists(FileOf(first)); }));

    // Found by the channel's own stream key, which is not the session's device key.
    session->ExtendRecording(recorder->GetUuid(), 5);
    session->ExtendRecording(door, 5);
    // 5 + 5 minutes. Had the call with the recorder's key reached this stream too, the period
    // would be 15.
    EXPECT_EQ(session->GetRecordStream(door)->GetPeriod(), 10);
    // The first packet lies past the old end and would have closed the recording without the
    // extension; the second falls exactly on the new end. Both are kept, which makes 50 + 2 = 52.
    Send(session.get(), {Packet(At(10, 5, 1), 0, 1), Packet(At(10, 10, 0), 0, 1)});
    // Both packets must be handled before Remove ends the recording, or the frame count would
    // depend on timing.
    Drain(session->GetRecordStream(door));
    ERecorderManager::Instance()->Add(door, session);
    ERecorderManager::Instance()->Remove(door);
    // An end through the registry is not reported, unlike one caused by the period or a failed
    // write.
    EXPECT_EQ(reports.Count(), 0);
    const QString extended = QStringLiteral("20240301_100000To20240301_101000_NVR_Door");
    EXPECT_FALSE(QFileInfo::exists(FileOf(first)));
    EXPECT_EQ(ProbedFrames(FileOf(extended)), 52);
    EXPECT_EQ(session->GetStreamCount(), 0);
    EXPECT_FALSE(Calls("PDILIVE_Disconnect").isEmpty()) << "the registry disconnects a session left without streams";
}

TEST_F(RecordTest, remaining_time_and_idleness_follow_the_clock)
{
    const TySpDeviceInfo camera = AddNamedCamera("Door");
    auto session = Recording(camera);
    ASSERT_TRUE(session->OpenRecordStream(camera->GetUuid(), 1));
    const auto stream = session->GetRecordStream(camera->GetUuid());
    qint64 now = At(10, 0, 0).toMSecsSinceEpoch();
    // The stream calls the clock through the lambda, possibly on a pool worker while the test
    // moves the time, hence the lock on both sides.
    std::mutex nowMutex;
    stream->SetWallClock([&] {
        std::lock_guard<std::mutex> lock(nowMutex);
        return now;
    });
    auto setNow = [&](const QDateTime &t, qint64 extraMs = 0) {
        std::lock_guard<std::mutex> lock(nowMutex);
        now = t.toMSecsSinceEpoch() + extraMs;
    };
    Send(session.get(), {Packet(At(10, 0, 0))});
    // The name stays empty until the worker has handled the first packet. Before that there is no
    // start to count the remaining time from.
    ASSERT_TRUE(orvtest::waitUntil([&] { return !session->GetRecordFileName(camera->GetUuid()).isEmpty(); }));
    const QString key = camera->GetUuid();

    setNow(At(10, 4, 56));
    // The end at 10:05:00 less 10:04:56 leaves 4 s. One more minute moves the end to 10:06:00 and
    // adds 60000 ms, giving 64000.
    EXPECT_EQ(session->GetRemainingTime(key), 4000);
    session->ExtendRecording(key, 1);
    EXPECT_EQ(session->GetRemainingTime(key), 64000);
    setNow(At(10, 6, 0));
    // Exactly at the end the answer is already -1 and not 0, the same value as for an unknown key.
    EXPECT_EQ(session->GetRemainingTime(key), -1);
    EXPECT_EQ(session->GetRemainingTime("no such key"), -1);

    // Idle 30 s after the last packet was handled, not before.
    setNow(At(10, 0, 0), 30000);
    // The packet was handled with the clock at 10:00:00, so its age is exactly 30000 ms here. The
    // limit itself does not count as idle; one millisecond more does.
    EXPECT_FALSE(session->IsRecordIdle(key));
    setNow(At(10, 0, 0), 30001);
    EXPECT_TRUE(session->IsRecordIdle(key));
    EXPECT_TRUE(session->IsRecordIdle("no such key")) << "nothing is written for a key without stream";
}

TEST_F(RecordTest, a_recording_that_cannot_write_stops_and_reports_it)
{
    // The recording folder's place is taken by a file.
    ASSERT_TRUE(orvtest::writeFile(recordings + "/EmergencyRecording", "not a folder"));
    const TySpDeviceInfo camera = AddNamedCamera("Door");
    auto session = Recording(camera);
    ASSERT_TRUE(session->OpenRecordStream(camera->GetUuid(), 1));
    Send(session.get(), Packets(At(10, 0, 0), 5));
    ASSERT_TRUE(orvtest::waitUntil([&] { return reports.Count() == 1; }, 10000));
    // The whole list is compared, so five packets that cannot be written must not have produced a
    // second report by now.
    EXPECT_EQ(reports.codes, (QList<int>{QERecordNotifier::kWriteFailed}));
    EXPECT_FALSE(session->GetRecordStream(camera->GetUuid())->IsStarted());
}

TEST_F(RecordTest, file_names_keep_to_the_recording_folder_whatever_the_device_is_called)
{
    const struct {
        const char *name;
        // After the leading underscore, each separator and each pair of dots becomes one
        // underscore. The path "../../etc" therefore starts with 1 + 4 = 5 of them, while the
        // single dot in cron.d stays.
        const char *suffix;
    } cases[] = {{"Door", "_Door"}, {"../../etc/cron.d/x", "_____etc_cron.d_x"}, {"a\\b", "_a_b"}};
    for (const auto &c : cases) {
        const TySpDeviceInfo camera = AddNamedCamera(QString::fromUtf8(c.name));
        auto session = Recording(camera);
        ASSERT_TRUE(session->OpenRecordStream(camera->GetUuid(), 1));
        const auto stream = session->GetRecordStream(camera->GetUuid());
        EXPECT_EQ(stream->GetRecordSuffix(), c.suffix) << c.name;
        Send(session.get(), {Packet(At(10, 0, 0))});
        // The path is set on the worker once the first packet is handled, so it cannot be read
        // straight after Send.
        ASSERT_TRUE(orvtest::waitUntil([&] { return !stream->GetRecordFilePath().isEmpty(); }));
        EXPECT_EQ(QFileInfo(stream->GetRecordFilePath()).absolutePath(),
                  QFileInfo(recordings + "/EmergencyRecording").absoluteFilePath())
            << c.name;
        session->FinishRecording(camera->GetUuid());
    }
}

TEST_F(RecordTest, a_recording_that_ends_drops_only_its_own_queued_packets)
{
    // Channels 0 and 4 open streams four numbers apart: one worker of four.
    const TySpDeviceInfo recorder = AddRecorderChannel(5);
    auto session = Recording(recorder);
    const QString first = recorder->GetChildren().value(0)->GetUuid();
    const QString other = recorder->GetChildren().value(4)->GetUuid();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(session->OpenRecordStream(recorder->GetChildren().value(i)->GetUuid(), 1));
    const auto a = session->GetRecordStream(first);
    const auto b = session->GetRecordStream(other);
    // Sharing a worker is the precondition of this test. On different workers the first
    // recording's end could not touch the other's packets and the test would pass without proving
    // anything.
    ASSERT_EQ(a->GetSequenceNumber() % ERecorderManager::kWorkers, b->GetSequenceNumber() % ERecorderManager::kWorkers);

    WorkerGate gate;
    CThreadPool *pool = ERecorderManager::Instance()->GetThreadPool();
    ASSERT_GT(pool->AddStreamTask(a->GetSequenceNumber() % ERecorderManager::kWorkers, &WorkerGate::Hold, &gate, 0,
                                  nullptr),
              0);
    ASSERT_TRUE(gate.WaitHeld());
    // Queued behind the held task: the first recording's end, then the other's packets.
    QList<PDITestEvent> events = Packets(At(10, 0, 0), 25, 0);
    // One second past the period, so this packet ends the first recording while the 25 packets of
    // channel 4 still wait behind it.
    events << Packet(At(10, 5, 1), 0, 0);
    events += Packets(At(10, 0, 0), 25, 4);
    Send(session.get(), events);
    // Opened after Send, so the other recording's packets are already in the queue when the first
    // one ends.
    gate.Open();
    ASSERT_TRUE(orvtest::waitUntil([&] { return reports.Count() == 1; }, 10000));
    EXPECT_EQ(reports.keys, (QStringList{first}));
    Drain(b);
    session->FinishRecording(other);
    // All 25 packets survived. Had the end emptied the worker's whole queue, the file would hold
    // fewer or could not be read.
    EXPECT_EQ(ProbedFrames(b->GetRecordFilePath()), 25);
}

TEST_F(RecordTest, the_recording_session_handles_its_notices_alone)
{
    const TySpDeviceInfo camera = AddNamedCamera("Door");
    auto session = Recording(camera);
    ASSERT_TRUE(session->Connect("127.0.0.1", 80, 80, "admin", "pw", -1, false));
    ASSERT_TRUE(session->OpenRecordStream(camera->GetUuid(), 1));
    Send(session.get(), {Packet(At(10, 0, 0))});
    // The one packet must be in the file before the notices arrive, because the last check counts
    // it.
    Drain(session->GetRecordStream(camera->GetUuid()));
    const PDIHANDLE live = session->GetLiveAdapter().GetHandle();
    PDITestEvent closedOther;
    closedOther.code = 4;
    closedOther.payloadRecord = 1;
    // The first field carries the channel. No stream was opened for 7, while the camera's own
    // stream is on 0.
    closedOther.fields[0] = 7;
    PDITestEvent disconnected;
    disconnected.code = 2;
    replay(live, {closedOther, disconnected});
    ASSERT_TRUE(waitIdle(5000));
    EXPECT_EQ(session->GetStreamCount(), 1) << "a closed channel without stream changes nothing";
    EXPECT_FALSE(QReconnectManager::Instance()->FindEntry(session.get())) << "never reconnected";

    // The stream's own channel closed: the file is finished and the stream goes.
    PDITestEvent closed = closedOther;
    closed.fields[0] = 0;
    // Taken before the notice because the session drops the stream; this reference keeps the path
    // readable afterwards.
    const auto stream = session->GetRecordStream(camera->GetUuid());
    replay(live, {closed});
    ASSERT_TRUE(waitIdle(5000));
    EXPECT_EQ(session->GetStreamCount(), 0);
    EXPECT_EQ(ProbedFrames(stream->GetRecordFilePath()), 1);
}
