// What a session does with the plug-in's notifications: connection changes
// in the activity log (a real SQLite file), status records and the
// reconnect list; device events through their event slots to the event
// manager; video-analytics state; closed streams; firmware progress; and
// channel-status replies applied to recorders and cameras.
#include "shellfixture.h"
#include "testpanel.h"

#include <common/serialization.h>
#include <database/activelogdatabase.h>
#include <media/audiocapturesource.h>
#include <pdi/pdiparams.h>
#include <session/livestream.h>
#include <session/reconnectmanager.h>

#include <QFileInfo>
#include <QThread>
#include <atomic>

namespace {

PDITestEvent Notify(int code)
{
    PDITestEvent e;
    e.code = code;
    return e;
}

// A device event (notification 50).
PDITestEvent Event(int type, int channel, int subKind = 0, int value = 0)
{
    PDITestEvent e;
    e.code = 50;
    e.payloadRecord = 2;
    e.fields[0] = type;
    e.fields[1] = value;
    e.fields[2] = subKind;
    e.fields[3] = channel;
    return e;
}

void EnableSlots(const TySpDeviceInfo &record, const QList<int> &slotNumbers)
{
    for (int slot : slotNumbers) {
        DEVICE_EVENT_SLOT on;
        on.SetEnabled(true);
        record->SetEventSlot(slot, on);
    }
}

// A capture object that notes the thread it is stopped and released on.
struct ThreadNotingCapture : IAudioCaptureSource
{
    explicit ThreadNotingCapture(std::atomic<QThread *> *released) : m_released(released) {}
    bool Setup(int, int, int, int, _IAudioCapture *, void *) override { return true; }
    bool Start() override { return true; }
    void Stop() override {}
    void Release() override { m_released->store(QThread::currentThread()); }
    std::atomic<QThread *> *m_released;
};

} // namespace

class NotifyTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        logPath = orvtest::makeTempDir(QStringLiteral("log")) + QStringLiteral("/activeLogDatabase.db3");
        log = std::make_unique<Database::QActiveLogDatabase>();
        log->start();
        ASSERT_TRUE(log->open(logPath, QStringLiteral("QSQLITE")));
        log->createTables();
        hub->setActiveLogDatabase(log.get());
        QReconnectManager::Instance()->SetClock([this] { return QDateTime::fromMSecsSinceEpoch(nowMs.load()); });
    }
    void TearDown() override
    {
        sessions.clear();
        QReconnectManager::Instance()->Clear();
        QReconnectManager::Instance()->SetClock(nullptr);
        hub->setActiveLogDatabase(nullptr);
        log.reset();
        // The log's lines it wrote on its own thread are ordered before
        // their end through the lock of the lines (Qt's join is one the
        // thread checker cannot see).
        Log();
        ShellTest::TearDown();
    }

    // "category|user|device|code" per row, once everything queued is written.
    QString Logged() const
    {
        EXPECT_TRUE(log->waitForFlush(20000));
        const orvtest::ProcessResult r = orvtest::runProcess(
            QStringLiteral("sqlite3"),
            {QStringLiteral("-batch"), logPath,
             QStringLiteral("SELECT category, user, device_name, log FROM tlb_log ORDER BY seq;")});
        EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
        return QString::fromUtf8(r.out).trimmed();
    }
    void Deliver(CPDIManage *session, const QList<PDITestEvent> &events)
    {
        replay(session->GetLiveAdapter().GetHandle(), events);
        ASSERT_TRUE(waitIdle(10000));
    }
    TySpDevStatus StatusOf(const TySpDeviceInfo &device)
    {
        TySpDevStatus status;
        QDeviceEventManager::instance()->FindDeviceStatus(device->GetUuid(), status);
        return status;
    }
    TySpDevStatus AddStatus(const TySpDeviceInfo &device)
    {
        return QDeviceEventManager::instance()->AddDeviceStatus(device);
    }

    QString logPath;
    std::unique_ptr<Database::QActiveLogDatabase> log;
    std::atomic<qint64> nowMs{QDateTime(QDate(2024, 5, 6), QTime(12, 0)).toMSecsSinceEpoch()};
};

// Only transitions are logged: a second "connected" adds nothing, and a
// "disconnected" without a "connected" before it neither logs nor posts
// the disconnect event.
TEST_F(NotifyTest, ConnectionChangesAreLoggedOnceAndALossPostsTheDisconnectEvent)
{
    LogIn();
    const TySpDeviceInfo camera = AddCamera();
    camera->SetDeviceName(QStringLiteral("Front door"));
    const TySpDevStatus status = AddStatus(camera);
    CPDIManage *session = MakeSession(camera);

    Deliver(session, {Notify(2), Notify(1), Notify(1)});
    EXPECT_TRUE(status->GetFlagC());
    EXPECT_EQ(Logged(), "2|operator|Front door|0");
    EXPECT_TRUE(shell.Listed().isEmpty());

    Deliver(session, {Notify(2), Notify(2)});
    EXPECT_FALSE(status->GetFlagC());
    EXPECT_EQ(Logged(), "2|operator|Front door|0\n2|operator|Front door|2");
    ASSERT_TRUE(WaitListed(1));
    const NOTIFY_DEVICE_EVENT lost = shell.Listed()[0];
    EXPECT_EQ(lost.type, 5);
    EXPECT_EQ(lost.device, camera->GetUuid());
    EXPECT_EQ(shell.Listed().size(), 1);
}

// A loss while automatic reconnection is on lists the session due 10 s
// later; without a status record, or after Disconnect, nothing is listed.
TEST_F(NotifyTest, ALossListsTheSessionForReconnectionTenSecondsLater)
{
    const struct {
        const char *name;
        bool status;
        bool disconnectFirst;
        bool listed;
    } cases[] = {
        {"connected and watched", true, false, true},
        {"no status record", false, false, false},
        {"disconnected by the user", true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        setReturn("PDILIVE_IsConnected", 0);
        const TySpDeviceInfo camera = AddCamera();
        if (c.status)
            AddStatus(camera);
        CPDIManage *session = MakeSession(camera);
        ASSERT_TRUE(session->Connect("127.0.0.1", 554, 80, "admin", "pw", -1, false));
        if (c.disconnectFirst)
            session->Disconnect();
        Deliver(session, {Notify(1), Notify(2)});
        EXPECT_EQ(QReconnectManager::Instance()->FindEntry(session), c.listed);
        if (c.listed) {
            const int connects = Calls("PDILIVE_Connect").size();
            nowMs += QReconnectManager::kDisconnectDelayMs - 1;
            QReconnectManager::Instance()->Reconnect(5);
            EXPECT_EQ(Calls("PDILIVE_Connect").size(), connects);
            nowMs += 2;
            QReconnectManager::Instance()->Reconnect(5);
            EXPECT_EQ(Calls("PDILIVE_Connect").size(), connects + 1);
        }
        sessions.clear();
    }
}

// On connection every channel goes online and takes the name the plug-in
// reports for it; on loss every channel goes offline. Both tell the records'
// rows at once (their update signal), not at the next status pass.
TEST_F(NotifyTest, TheConnectionStateReachesEveryChannelWithItsReportedName)
{
    const TySpDeviceInfo recorder = AddRecorder(3);
    const TySpDevStatus status = AddStatus(recorder);
    const QList<TySpDeviceInfo> channels = recorder->GetChildren();
    channels[1]->SetReportedName(QStringLiteral("kept"));
    setReply("PDILIVE_GetStreamName", QStringLiteral("North\n\nSouth"));
    CPDIManage *session = MakeSession(recorder);
    std::atomic<int> recorderUpdates{0};
    std::atomic<int> channelUpdates{0};
    QObject::connect(recorder.data(), &DEVICE_INFO::signalUpdate, [&] { ++recorderUpdates; });
    QObject::connect(channels[2].data(), &DEVICE_INFO::signalUpdate, [&] { ++channelUpdates; });

    Deliver(session, {Notify(1)});
    EXPECT_TRUE(status->GetFlagC());
    EXPECT_EQ(recorderUpdates.load(), 1) << "the recorder's row is not told it connected";
    EXPECT_EQ(channelUpdates.load(), 1) << "a channel's row is not told";
    const QStringList names{QStringLiteral("North"), QStringLiteral("kept"), QStringLiteral("South")};
    for (int i = 0; i < channels.size(); ++i) {
        EXPECT_EQ(channels[i]->GetConnectStatus(), 1) << i;
        EXPECT_EQ(channels[i]->GetReportedName(), names[i]) << i;
    }
    Deliver(session, {Notify(2)});
    EXPECT_FALSE(status->GetFlagC());
    for (const TySpDeviceInfo &c : channels)
        EXPECT_EQ(c->GetConnectStatus(), 0);
    EXPECT_EQ(recorderUpdates.load(), 2) << "the recorder's row is not told it lost its device";
    EXPECT_EQ(channelUpdates.load(), 2);
    QObject::disconnect(recorder.data(), &DEVICE_INFO::signalUpdate, nullptr, nullptr);
    QObject::disconnect(channels[2].data(), &DEVICE_INFO::signalUpdate, nullptr, nullptr);

    // A camera names itself by its first stream; a device without a status record takes no name.
    const TySpDeviceInfo camera = AddCamera();
    camera->SetDeviceMaxChannel(1);
    AddStatus(camera);
    const TySpDeviceInfo unwatched = AddCamera();
    unwatched->SetDeviceMaxChannel(1);
    setReply("PDILIVE_GetStreamName", QStringLiteral("Lobby"));
    Deliver(MakeSession(camera), {Notify(1)});
    Deliver(MakeSession(unwatched), {Notify(1)});
    EXPECT_EQ(camera->GetReportedName(), "Lobby");
    EXPECT_TRUE(unwatched->GetReportedName().isEmpty());
}

// Device events pass only through the event slot of the record that holds
// their settings; a channel the recorder does not have, a negative one
// among them, drops the event. What passes reaches the event manager with
// the key and number it carries.
TEST_F(NotifyTest, DeviceEventsPassThroughTheirEventSlots)
{
    LogIn();
    const TySpDeviceInfo recorder = AddRecorder(2);
    const QString r = recorder->GetUuid();
    const QString c0 = recorder->GetChildren()[0]->GetUuid();
    EnableSlots(recorder->GetChildren()[0], {0, 1, 6});
    const TySpDeviceInfo camera = AddCamera();
    const QString cam = camera->GetUuid();
    EnableSlots(camera, {2, 8});
    CPDIManage *recorderSession = MakeSession(recorder);
    CPDIManage *cameraSession = MakeSession(camera);

    PDITestEvent audio = Event(9, 0);
    audio.vaData = 55;
    PDITestEvent line = Event(16, 0, 3);
    line.vaData2 = 9;
    replay(recorderSession->GetLiveAdapter().GetHandle(),
           {Event(2, 0), Event(2, 1), Event(2, -1), Event(2, 5), Event(3, 0), Event(6, 0, 1), Event(6, 0, 2),
            audio, Event(7, 0, 1), Event(11, -1), Event(18, 257), Event(18, 0), Event(23, 1), Event(14, 0)});
    replay(cameraSession->GetLiveAdapter().GetHandle(),
           {Event(6, 0, 0), Event(6, 0, 1), Event(7, 0, 2), Event(7, 0, -1), line, Event(19, 257), Event(19, 256),
            Event(11, 0)});
    ASSERT_TRUE(waitIdle(10000));

    const QStringList expected{
        "2 " + c0 + " -1",    // motion on channel 0; channel 1's slot is off, -1 and 5 are no channels
        "6 " + c0 + " 2",     // alarm input 1 (slot 1); input 2 shares slot 2, which is off
        "9 " + c0 + " -1",    // audio
        "11 " + r + " -1",    // HDD: the recorder's own key, whatever the channel
        "18 " + c0 + " -1",   // VA absent on channel 0; 257 is no channel of the recorder
        "23 " + r + " -1",    // flame: the recorder's key
        "6 " + cam + " 1",    // camera alarm input 1 through slot 2 (sub-kind 0)
        "7 " + cam + " 2",    // relay 2 (slot 8); a negative relay is none
        "16 " + cam + " 3",   // VA line 3
        "19 " + cam + " -1",  // channel 256 is still in range, 257 is not
        "11 " + cam + " -1",
    };
    ASSERT_TRUE(WaitListed(expected.size()));
    QStringList listed;
    for (const NOTIFY_DEVICE_EVENT &e : shell.Listed())
        listed << QStringLiteral("%1 %2 %3").arg(e.type).arg(e.device).arg(e.number);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(shell.Listed()[2].value, 55);
    // Every event but the dropped ones marks its channel's recent events.
    EXPECT_EQ(QDeviceEventManager::instance()->GetRecentEventMask(c0, nullptr), 2 | 6 | 9 | 11 | 18);
}

// The analytics blocks of event type 14 fill the channel's VA state: the
// rule set with the analysis picture's size, or a detection report; VA
// events note when their rule fired.
TEST_F(NotifyTest, AnalyticsBlocksFillTheChannelsVAState)
{
    const TySpDeviceInfo camera = AddCamera();
    CPDIManage *session = MakeSession(camera);
    PDITestEvent rules = Event(14, 0, 0);
    rules.withVca = true;
    rules.vca.inputWidth = 640;
    rules.vca.inputHeight = 480;
    VcaRule rule;
    rule.number = 3;
    rule.name = QStringLiteral("door");
    rules.vca.rules << rule;
    PDITestEvent report = Event(14, 0, 1);
    report.withVca = true;
    report.vca.time = 1700000000123;
    VcaObject person;
    person.id = 8;
    report.vca.objects << person << person;
    report.vca.fireObjects << person;
    report.vca.rules << VcaRule() << VcaRule();  // not taken from a report
    PDITestEvent fired = Event(15, 0);
    fired.vaData = 3;
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    Deliver(session, {rules, report, fired});

    std::shared_mutex *lock = nullptr;
    CVAState *state = nullptr;
    session->GetChannelVA(0, &lock, &state);
    std::shared_lock<std::shared_mutex> va(*lock);
    EXPECT_EQ(state->inputWidth, 640);
    EXPECT_EQ(state->inputHeight, 480);
    ASSERT_EQ(state->rules.size(), 1);
    EXPECT_EQ(state->rules[0].name, "door");
    EXPECT_EQ(state->time, 1700000000123);
    EXPECT_EQ(state->objects.size(), 2);
    EXPECT_EQ(state->fireObjects.size(), 1);
    EXPECT_GE(state->lastSeen.value(3), before);
}

// A stream the plug-in closed is stopped and loses its views, but stays in
// the session; a talking stream's capture object is let go on the thread
// that started it, never on the plug-in's.
TEST_F(NotifyTest, AClosedStreamStopsOnTheMainThreadAndStaysInTheSession)
{
    std::atomic<QThread *> released{nullptr};
    SetAudioCaptureFactory([&] { return std::make_unique<ThreadNotingCapture>(&released); });
    const TySpDeviceInfo camera = AddCamera();
    CPDIManage *session = MakeSession(camera);
    TySpLiveStream stream;
    ASSERT_TRUE(session->OpenStream(camera->GetUuid(), 1, 0, &stream));
    TestPanel panel(QSize(320, 180));
    ASSERT_TRUE(session->AttachView(camera->GetUuid(), &panel, 0));
    ASSERT_TRUE(session->StartTwoWayAudio(camera->GetUuid()));

    PDITestEvent closed = Notify(4);
    closed.payloadRecord = 1;
    closed.fields[0] = 0;
    PDITestEvent other = Notify(4);
    other.payloadRecord = 1;
    other.fields[0] = 7;  // no stream on that channel
    Deliver(session, {other, closed});
    ASSERT_TRUE(orvtest::waitUntil([&] { return !stream->IsStarted(); }));
    EXPECT_EQ(released.load(), QThread::currentThread());
    EXPECT_EQ(session->GetViewCount(camera->GetUuid()), 0);
    EXPECT_EQ(session->GetStreamCount(), 1);
    sessions.clear();
    SetAudioCaptureFactory(nullptr);
}

// Firmware progress and result reach the device record's signals.
TEST_F(NotifyTest, FirmwareProgressAndResultReachTheRecord)
{
    const TySpDeviceInfo camera = AddCamera();
    CPDIManage *session = MakeSession(camera);
    std::mutex mutex;
    QStringList seen;
    QObject::connect(camera.data(), &DEVICE_INFO::signalFWUpdateProgress, [&](QString key, int percent) {
        std::lock_guard<std::mutex> lock(mutex);
        seen << QStringLiteral("progress %1 %2").arg(key == camera->GetUuid()).arg(percent);
    });
    QObject::connect(camera.data(), &DEVICE_INFO::signalFWUpdateStatus, [&](QString, PDI_FWUPGRADE_REASON_TYPE r) {
        std::lock_guard<std::mutex> lock(mutex);
        seen << QStringLiteral("status %1").arg(int(r));
    });
    PDITestEvent progress = Notify(80);
    progress.payload = 42;
    PDITestEvent result = Notify(81);
    result.payload = 3;
    replay(session->GetSetupAdapter().GetHandle(), {progress, Notify(79), result});
    ASSERT_TRUE(waitIdle(10000));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(seen, (QStringList{"progress 1 42", "status 3"}));
}

// ------------------------------------------------------------------ channel status

namespace {

QString StatusReply(const QList<std::tuple<int, int, QString>> &items)
{
    CPDIChannelStatusParam reply;
    for (const auto &i : items) {
        CPDIChannelStatus item;
        item.SetChannel(std::get<0>(i));
        item.SetStatusType(std::get<1>(i));
        item.SetValue(std::get<2>(i));
        reply.AddStatusItem(item);
    }
    return CXmlSerializer::ToText(reply);
}

} // namespace

// The request names every channel; the reply fills each channel record of
// a recorder and its status record, and the recorder's own status record
// gets the totals.
TEST_F(NotifyTest, ChannelStatusFillsTheRecordersChannels)
{
    const TySpDeviceInfo recorder = AddRecorder(3);
    const QList<TySpDeviceInfo> ch = recorder->GetChildren();
    const TySpDevStatus total = AddStatus(recorder);
    QList<TySpDevStatus> status;
    for (const TySpDeviceInfo &c : ch)
        status << AddStatus(c);
    ch[2]->SetSupportFisheye(true);
    ch[1]->SetFisheyeLensModel(QStringLiteral("own lens"));
    setReply("PDILIVE_GetChannelStatus",
             StatusReply({{0, 0x1, "1"},          {0, 0x200000, "25"},      {0, 0x400000, "4096"},
                          {0, 0x800000, "H.264"}, {0, 0x1000000, "1920x1080"}, {0, 0x10000, "1"},
                          {0, 0x40000, "1"},      {0, 0x8000000, "3.1.0"},    {0, 0x10000000, "2"},
                          {0, 0x20000000, "ignored"},
                          {1, 0x1, "2"},          {1, 0x200000, "15"},      {1, 0x400000, "1024"},
                          {1, 0x10, "1"},         {1, 0x20, "2"},
                          {2, 0x1, "5"},          {2, 0x20, "0"},           {2, 0x20000, "1"},
                          {9, 0x200000, "99"}}));
    CPDIManage *session = MakeSession(recorder);
    session->GetChannelStatus();

    const QString request = LastDocument("PDILIVE_GetChannelStatus");
    EXPECT_EQ(DocField(request, "ChannelType"), "1");
    EXPECT_TRUE(request.contains("<Value>-1</Value>")) << qPrintable(request);

    const struct {
        int channel;
        int connect;
        bool online, rec1, rec2;
        int fps, bitrate;
        QString codec;
        bool fisheye;
        int lensCode;
        QString lensModel;
    } cases[] = {
        {0, 4, true, true, false, 25, 4096, "H.264", false, 0, ""},
        {1, 0, false, false, false, 15, 1024, "", true, 2, "own lens"},
        {2, 4, false, false, true, 0, 0, "", true, 1, CPDIManage::DefaultLensModel(1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.channel);
        const TySpDeviceInfo &record = ch[c.channel];
        const TySpDevStatus &s = status[c.channel];
        EXPECT_EQ(record->GetConnectStatus(), c.connect);
        EXPECT_EQ(s->GetFlagC(), c.online);
        EXPECT_EQ(s->GetFlagA(), c.rec1);
        EXPECT_EQ(s->GetFlagB(), c.rec2);
        EXPECT_EQ(s->GetFrameRate(), c.fps);
        EXPECT_EQ(s->GetBitrate(), c.bitrate);
        EXPECT_EQ(s->GetCodec(), c.codec);
        EXPECT_EQ(record->IsSupportFisheye(), c.fisheye);
        EXPECT_EQ(record->GetFisheyeLensModelCode(), c.lensCode);
        EXPECT_EQ(record->GetFisheyeLensModel(), c.lensModel);
    }
    EXPECT_EQ(status[0]->GetResolution(), "1920x1080");
    EXPECT_TRUE(ch[0]->IsBuiltinPtz());
    EXPECT_EQ(ch[0]->GetSupportVA(), 2);
    EXPECT_TRUE(ch[0]->GetVAOptions().isEmpty()) << "a recorder's channels take no VA options";
    EXPECT_EQ(recorder->GetFirmware(), "3.1.0");
    EXPECT_EQ(total->GetFrameRate(), 40) << "the unknown channel 9 adds nothing";
    EXPECT_EQ(total->GetBitrate(), 5120);
    EXPECT_TRUE(total->GetFlagA());
    EXPECT_TRUE(total->GetFlagB());
}

// A camera's reply applies to the camera itself; its connection and
// recording values fall back on the session's own connection state.
TEST_F(NotifyTest, ChannelStatusFillsACamera)
{
    const struct {
        const char *name;
        bool connected;
        QString connection;
        QString recording;
        int connect;
        bool online;
    } cases[] = {
        {"reports online", false, "1", "0", 0, true},
        {"reports nothing, session up", true, "0", "", 1, false},
        {"reports nothing, session down", false, "0", "", 0, false},
        {"recording", false, "0", "1", 4, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TySpDeviceInfo camera = AddCamera();
        const TySpDevStatus status = AddStatus(camera);
        CPDIManage *session = MakeSession(camera);
        if (c.connected)
            Deliver(session, {Notify(1)});
        QList<std::tuple<int, int, QString>> items{{0, 0x1, c.connection}, {0, 0x20000000, "linecounter"},
                                                   {0, 0x200000, "30"}};
        if (!c.recording.isEmpty())
            items.append({0, 0x10000, c.recording});
        setReply("PDILIVE_GetChannelStatus", StatusReply(items));
        session->GetChannelStatus();
        EXPECT_EQ(camera->GetConnectStatus(), c.connect);
        EXPECT_EQ(status->GetFlagC(), c.online);
        EXPECT_EQ(camera->GetVAOptions(), "linecounter");
        EXPECT_EQ(status->GetFrameRate(), 30);
    }
}
