// The device event engine: queued events matched against the hub's event
// policies and their weekly schedules at an injected local time, the
// actions they carry out, the queue while nobody is logged in, and the
// recent-event table.
#include "shellfixture.h"

#include <media/erecordermanager.h>
#include <media/recordsession.h>

#include <QMap>
#include <mutex>

namespace {

// A recording of the emergency-recording registry: its remaining time is
// scripted, extensions are logged.
class FakeRecording : public IRecordSession
{
public:
    // The remaining time is in milliseconds and stays fixed, even after an extension, so a case
    // gets the same answer however often the engine asks.
    FakeRecording(const QString &key, qint64 remaining) : m_key(key), m_remaining(remaining) {}
    QString GetDeviceKey() const override { return m_key; }
    int GetStreamCount() override { return 1; }
    bool IsRecordIdle(const QString &) override { return false; }
    QString GetRecordFileName(const QString &) override { return QString(); }
    QString GetRecordFolder(const QString &) override { return QString(); }
    void FinishRecording(const QString &) override {}
    // A foreign key gets -1, the value that the recording test below uses for a period that is
    // over.
    qint64 GetRemainingTime(const QString &key) override { return key == m_key ? m_remaining : -1; }
    void ExtendRecording(const QString &key, int minutes) override
    {
        // The extension may come from the engine's thread while the test reads the log from its
        // own, hence the lock here and in Extensions.
        std::lock_guard<std::mutex> lock(m_mutex);
        extensions << QStringLiteral("%1+%2").arg(key).arg(minutes);
    }
    void CloseStream(const QString &) override {}
    void Disconnect() override {}
    QStringList Extensions()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return Detached(extensions);
    }

private:
    const QString m_key;
    const qint64 m_remaining;
    std::mutex m_mutex;
    QStringList extensions;
};

} // namespace

// Tests push events from their own thread and the fixture's own engine handles them on another, so
// the clock and the action log each have a mutex. WaitListed is the meeting point: the tests read
// the actions after the event was listed, relying on the engine to list an event after carrying
// out its actions. The engine is a separate object from the process-wide instance that ShellTest
// sets up.
class EventEngineTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        engine.SetConfig(hub.get());
        engine.SetShell(&shell);
        // Called by the engine when it needs the local time, so the value is read under the lock
        // that SetLocalTime takes.
        engine.SetClock([this] {
            std::lock_guard<std::mutex> lock(clockMutex);
            return localNow;
        });
        shell.SetPanels({&panelA});
        Watch();
    }
    void TearDown() override
    {
        // The engine is stopped before its hub is taken away and before the base class destroys
        // that hub.
        engine.Stop(true);
        engine.SetConfig(nullptr);
        ShellTest::TearDown();
    }

    // Every action signal as one line of text, in order.
    void Watch()
    {
        // A signal without a device gives "none", so it still leaves a line that a test would
        // notice.
        const auto key = [](const TySpDeviceInfo &d) { return d ? d->GetUuid() : QStringLiteral("none"); };
        // These connections have no receiver object, so the lambdas run directly on the thread
        // that emits. That makes the lock in Record necessary, and it keeps the lines in the order
        // of the signals.
        QObject::connect(&engine, &QDeviceEventManager::signalDoPTZ, [=](TySpDeviceInfo d, TySpEventPolicy) {
            Record("ptz " + key(d));
        });
        QObject::connect(&engine, &QDeviceEventManager::signalDoManualTrigger, [=](TySpDeviceInfo d, TySpEventPolicy) {
            Record("trigger " + key(d));
        });
        QObject::connect(&engine, &QDeviceEventManager::signalShowEventPopupWindow, [=](TySpDeviceInfo d, int screen, int dwell) {
            Record(QStringLiteral("popup %1 %2 %3").arg(key(d)).arg(screen).arg(dwell));
        });
        QObject::connect(&engine, &QDeviceEventManager::signalViewEventChannel, [=](int classification, NOTIFY_DEVICE_EVENT e) {
            Record(QStringLiteral("spot %1 %2 %3").arg(classification).arg(e.device).arg(e.value));
        });
        QObject::connect(&engine, &QDeviceEventManager::signalPlaySound, [=](QString path) { Record("sound " + path); });
        QObject::connect(&engine, &QDeviceEventManager::signalShowEventPopupDisconnectMessage,
                [=](TySpDeviceInfo d) { Record("disconnect " + key(d)); });
        QObject::connect(&engine, &QDeviceEventManager::signalShowEventPopupVideolossMessage,
                [=](TySpDeviceInfo d) { Record("videoloss " + key(d)); });
        QObject::connect(&engine, &QDeviceEventManager::signalShowEventPopupHddErrorMessage,
                [=](TySpDeviceInfo d) { Record("hdd " + key(d)); });
        QObject::connect(&engine, &QDeviceEventManager::signalShowEventPopupTamperErrorMessage,
                [=](TySpDeviceInfo d) { Record("tamper " + key(d)); });
        QObject::connect(&engine, &QDeviceEventManager::signalShowEventPopupFlameDetectMessage,
                [=](TySpDeviceInfo d) { Record("flame " + key(d)); });
    }
    void Record(const QString &line)
    {
        std::lock_guard<std::mutex> lock(actionMutex);
        actions << line;
    }
    QStringList Actions()
    {
        std::lock_guard<std::mutex> lock(actionMutex);
        return Detached(actions);
    }

    // The devices in "in" are the sources of the event and those in "out" the targets of the
    // action. The returned pointer is the policy that the hub uses, so a test can still change its
    // schedule after adding it.
    TySpEventPolicy AddPolicy(int inCode, int outCode, const QList<TySpDeviceInfo> &in,
                              const QList<TySpDeviceInfo> &out = {},
                              const QMap<QString, QString> &outValues = {},
                              const QMap<QString, QString> &inValues = {})
    {
        TySpEventPolicy policy(new EVENTPOLICY_STRUCT);
        policy->eventin_type = inCode;
        policy->eventout_type = outCode;
        policy->eventin_devices = in;
        policy->eventout_devices = out;
        policy->eventout_map = outValues;
        policy->eventin_map = inValues;
        EXPECT_TRUE(hub->addEventPolicy(policy, false));
        return policy;
    }
    void ClearPolicies()
    {
        // Removes the policies of the previous case; otherwise they would fire along with the next
        // one on the same device.
        for (const TySpEventPolicy &p : hub->getEventPolicyList())
            hub->deleteEventPolicy(p->key, false);
    }
    // Queues an event whose data begins with the given words.
    void Push(int type, const QString &key, QList<int> words = {})
    {
        // Words that a caller leaves out are zero, and words beyond the eighth are ignored.
        qint32 payload[8] = {};
        for (int i = 0; i < words.size() && i < 8; ++i)
            payload[i] = words[i];
        engine.PushEvent(type, key, nullptr, payload);
    }
    // Takes effect for events handled from now on, so a test first waits until the earlier events
    // are listed.
    void SetLocalTime(const QDateTime &t)
    {
        std::lock_guard<std::mutex> lock(clockMutex);
        localNow = t;
    }

    QDeviceEventManager engine;
    RecordingPanel panelA;
    RecordingPanel panelB;
    std::mutex clockMutex;
    // Qt counts Monday as day 1, so the schedule entry in force at this time is schedule[1][13].
    QDateTime localNow{QDate(2024, 5, 6), QTime(13, 30)};  // a Monday
    std::mutex actionMutex;
    QStringList actions;
};

// Each event-out code's action, with the values and targets it reads.
TEST_F(EventEngineTest, EachEventOutCodeCarriesOutItsAction)
{
    // Without a login the events would stay in the queue and WaitListed would time out.
    LogIn();
    const TySpDeviceInfo camera = AddCamera();
    const TySpDeviceInfo recorder = AddRecorder(2);
    const TySpDeviceInfo target = AddCamera();
    const QString c0 = recorder->GetChildren()[0]->GetUuid();
    const QString c1 = recorder->GetChildren()[1]->GetUuid();
    const QString t = target->GetUuid();
    using Values = QMap<QString, QString>;
    const struct {
        const char *name;
        // The event's type and the policy's code are separate numberings: a disconnect is type 5
        // but policy code 4, and an HDD error is type 11 but code 16.
        int eventType;
        int inCode;
        int outCode;
        // PTZ and trigger replace a recorder by its channels, so {recorder, target} gives three
        // lines. The popup takes the first target alone.
        QList<TySpDeviceInfo> targets;
        // Values are stored as text. The expected dwell is one above DWELL_TIME: "4" gives 5, "9"
        // gives 10, and a missing one gives 1. WINDOW "2" is passed on as 2, while "7" becomes -1.
        Values values;
        int panels;
        // Empty means that no signal comes, though the event is still listed with the policy's
        // key.
        QStringList expected;
    } cases[] = {
        {"PTZ reaches every channel of a recorder", 2, 2, 0, {recorder, target}, {}, 1,
         {"ptz " + c0, "ptz " + c1, "ptz " + t}},
        {"trigger likewise", 2, 2, 3, {recorder, target}, {}, 1,
         {"trigger " + c0, "trigger " + c1, "trigger " + t}},
        {"popup on the first target", 2, 2, 1, {target, recorder},
         {{"MONITOR", "2"}, {"DWELL_TIME", "4"}}, 1, {"popup " + t + " 2 5"}},
        {"popup without targets", 2, 2, 1, {}, {{"MONITOR", "2"}}, 1, {}},
        {"event spot once per main panel", 2, 2, 2, {target},
         {{"WINDOW", "2"}, {"DWELL_TIME", "9"}}, 2, {"spot 2 " + t + " 10", "spot 2 " + t + " 10"}},
        {"event spot beyond window 3", 2, 2, 2, {target}, {{"WINDOW", "7"}}, 1, {"spot -1 " + t + " 1"}},
        {"event spot without a window", 2, 2, 2, {target}, {{"DWELL_TIME", "9"}}, 1, {}},
        {"sound", 2, 2, 4, {}, {{"SOUND_PATH", "/sounds/alarm.wav"}}, 1, {"sound /sounds/alarm.wav"}},
        {"disconnect message", 5, 4, 6, {}, {}, 1, {"disconnect " + camera->GetUuid()}},
        {"video loss message", 3, 5, 6, {}, {}, 1, {"videoloss " + camera->GetUuid()}},
        {"HDD message", 11, 16, 6, {}, {}, 1, {"hdd " + camera->GetUuid()}},
        {"tamper message", 20, 17, 6, {}, {}, 1, {"tamper " + camera->GetUuid()}},
        {"flame message", 23, 15, 6, {}, {}, 1, {"flame " + camera->GetUuid()}},
        {"a message popup for motion shows nothing", 2, 2, 6, {}, {}, 1, {}},
    };
    // The shell does not clear its list between cases, so the count to wait for grows by one each
    // time.
    int listed = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClearPolicies();
        {
            // Emptied before the push, while no event is on its way, so the list compared below
            // holds this case's lines alone.
            std::lock_guard<std::mutex> lock(actionMutex);
            actions.clear();
        }
        // The event spot is signalled once for each main panel, so the case with two panels
        // expects its line twice.
        shell.SetPanels(c.panels == 2 ? QList<ISessionMainPanel *>{&panelA, &panelB}
                                      : QList<ISessionMainPanel *>{&panelA});
        const TySpEventPolicy policy = AddPolicy(c.inCode, c.outCode, {camera}, c.targets, c.values);
        Push(c.eventType, camera->GetUuid());
        // Stops the test on a timeout, since last() below would otherwise show the event of an
        // earlier case.
        ASSERT_TRUE(WaitListed(++listed));
        EXPECT_EQ(Actions(), c.expected);
        // The key is recorded for a policy that matched, whether or not its action had anything to
        // do, as with the popup without targets.
        EXPECT_EQ(shell.Listed().last().policyKeys, QStringList{policy->key});
    }
}

// The schedule is read at the local day and hour: an hour switched off
// fires nothing, a missing day counts as off, and the other matching
// policies of the same event are still checked.
TEST_F(EventEngineTest, APolicyFiresOnlyInTheHoursItsScheduleHolds)
{
    LogIn();
    const TySpDeviceInfo camera = AddCamera();
    const TySpEventPolicy offNow = AddPolicy(2, 4, {camera}, {}, {{"SOUND_PATH", "off"}});
    offNow->schedule[1][13] = 0;  // Monday, 13:00 to 14:00
    const TySpEventPolicy dayMissing = AddPolicy(2, 4, {camera}, {}, {{"SOUND_PATH", "missing"}});
    // Takes out the whole of Monday rather than switching an hour off.
    dayMissing->schedule.remove(1);
    const TySpEventPolicy shortDay = AddPolicy(2, 4, {camera}, {}, {{"SOUND_PATH", "short"}});
    // Leaves hours 0 to 12, so index 13 lies just past the end. A short day must count as off and
    // not be read out of range.
    shortDay->schedule[1] = shortDay->schedule[1].mid(0, 13);
    const TySpEventPolicy on = AddPolicy(2, 4, {camera}, {}, {{"SOUND_PATH", "on"}});

    Push(2, camera->GetUuid());
    ASSERT_TRUE(WaitListed(1));
    EXPECT_EQ(Actions(), QStringList{"sound on"});
    // Policies held back by their schedule leave no key in the listed event.
    EXPECT_EQ(shell.Listed()[0].policyKeys, QStringList{on->key});
    // One line for each of the three policies that were held back.
    EXPECT_EQ(Log().count("Event Occur!! but not schedules~~"), 3);

    // Hour 14 is on again for the first policy, whereas the day that is missing and the day that
    // ends at 12 still hold nothing.
    SetLocalTime(QDateTime(QDate(2024, 5, 6), QTime(14, 0)));
    Push(2, camera->GetUuid());
    ASSERT_TRUE(WaitListed(2));
    // Skips the line of the first event. Sorting makes the check independent of the order in which
    // the two policies run.
    QStringList second = Actions().mid(1);
    second.sort();
    EXPECT_EQ(second, (QStringList{"sound off", "sound on"}));
}

// Which policies an event type evaluates, with which number, and what the
// listed event carries.
TEST_F(EventEngineTest, EachEventTypeEvaluatesItsPolicyCodes)
{
    LogIn();
    const TySpDeviceInfo camera = AddCamera();
    const TySpDeviceInfo channel = AddRecorder(1)->GetChildren()[0];
    using Values = QMap<QString, QString>;
    const struct {
        const char *name;
        int type;
        // The first words of the event's data. For most numbered events the first word becomes the
        // number, so {5, 9} gives 5, but for audio 77 becomes the value and the number stays -1.
        QList<int> words;
        bool onChannel;
        // The codes for alarm inputs do not run in sequence: on a camera input 2 has code 1, input
        // 3 code 18 and input 4 code 19. On a channel record input 1 uses code 0, and input 2 does
        // not reach code 1.
        int policyCode;
        // TRIGGER counts from 0 and the relay from 1, so relay 3 matches "2" and not "3". VALINE
        // and VAINTRUSION are compared as they are, and a VAFIELD of "0" matches whichever field
        // is reported, here 2.
        Values inValues;
        // When false, the event must still be listed, but without a policy key.
        bool fires;
        // -1 marks an event type that carries no number.
        int number;
        int value;
    } cases[] = {
        {"motion", 2, {}, false, 2, {}, true, -1, 0},
        {"video loss", 3, {}, false, 5, {}, true, -1, 0},
        {"disconnect", 5, {}, false, 4, {}, true, -1, 0},
        {"camera alarm input 2", 6, {2}, false, 1, {}, true, 2, 0},
        {"camera alarm input 3", 6, {3}, false, 18, {}, true, 3, 0},
        {"camera alarm input 4", 6, {4}, false, 19, {}, true, 4, 0},
        {"camera alarm input 5 has no policy", 6, {5}, false, 0, {}, false, 5, 0},
        {"channel alarm input 1 is camera alarm 1 too", 6, {1}, true, 0, {}, true, 1, 0},
        {"channel alarm input 2 evaluates nothing", 6, {2}, true, 1, {}, false, 2, 0},
        {"relay 3 matches trigger 2", 7, {3}, false, 3, {{"TRIGGER", "2"}}, true, 3, 0},
        {"relay 3 is not trigger 3", 7, {3}, false, 3, {{"TRIGGER", "3"}}, false, 3, 0},
        {"audio carries its level", 9, {77}, false, 7, {}, true, -1, 77},
        {"HDD error", 11, {}, false, 16, {}, true, -1, 0},
        {"VA motion", 15, {}, false, 11, {}, true, -1, 0},
        {"VA line 5", 16, {5, 9}, false, 8, {{"VALINE", "5"}}, true, 5, 0},
        {"VA line 5 is not line 4", 16, {5, 9}, false, 8, {{"VALINE", "4"}}, false, 5, 0},
        {"VA field, any", 17, {2}, false, 9, {{"VAFIELD", "0"}}, true, 2, 0},
        {"VA absent", 18, {}, false, 10, {}, true, -1, 0},
        {"VA loitering", 19, {}, false, 13, {}, true, -1, 0},
        {"tampering", 20, {}, false, 17, {}, true, -1, 0},
        {"human detection", 21, {}, false, 14, {}, true, -1, 0},
        {"VA intrusion 4", 22, {4}, false, 12, {{"VAINTRUSION", "4"}}, true, 4, 0},
        {"flame", 23, {}, false, 15, {}, true, -1, 0},
    };
    int listed = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClearPolicies();
        // The same device is the policy's source and the event's origin, so a case that does not
        // fire fails on its code or its value and not on the device.
        const TySpDeviceInfo device = c.onChannel ? channel : camera;
        const TySpEventPolicy policy = AddPolicy(c.policyCode, 4, {device}, {}, {{"SOUND_PATH", "x"}}, c.inValues);
        Push(c.type, device->GetUuid(), c.words);
        ASSERT_TRUE(WaitListed(++listed));
        // Each case pushes one event and waits for it, so the last entry belongs to this case.
        const NOTIFY_DEVICE_EVENT e = shell.Listed().last();
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.device, device->GetUuid());
        EXPECT_EQ(e.number, c.number);
        EXPECT_EQ(e.value, c.value);
        EXPECT_EQ(e.policyKeys, c.fires ? QStringList{policy->key} : QStringList());
    }
}

// An alarm on input 1 of a channel record runs both evaluations; the event
// carries the keys of the last one.
TEST_F(EventEngineTest, AChannelAlarmOnInputOneRunsTheRecorderAndTheCameraPolicies)
{
    LogIn();
    const TySpDeviceInfo channel = AddRecorder(1)->GetChildren()[0];
    // Code 20 is the recorder's alarm policy and code 0 the camera's for input 1. Its key is not
    // kept, because the listed event is not expected to carry it.
    AddPolicy(20, 4, {channel}, {}, {{"SOUND_PATH", "recorder"}});
    const TySpEventPolicy camera = AddPolicy(0, 4, {channel}, {}, {{"SOUND_PATH", "camera"}});
    Push(6, channel->GetUuid(), {1});
    ASSERT_TRUE(WaitListed(1));
    // Compared without sorting: the recorder's evaluation has to run first, which is why the
    // camera's key is the one left in the event.
    EXPECT_EQ(Actions(), (QStringList{"sound recorder", "sound camera"}));
    EXPECT_EQ(shell.Listed()[0].policyKeys, QStringList{camera->key});
}

// The event reaches the windows through the list, the hub's signal (with
// the record's unique key) and the record's own signal; an event of a
// device the hub does not know does nothing at all.
TEST_F(EventEngineTest, AnEventIsAnnouncedThroughTheHubAndTheRecordOnlyForAKnownDevice)
{
    LogIn();
    const TySpDeviceInfo camera = AddCamera();
    // Differs from the record's uuid, so the text recorded from the hub's signal shows which of
    // the two keys it carries.
    camera->SetUniqueKey(QStringLiteral("{unique-1}"));
    AddPolicy(2, 4, {camera}, {}, {{"SOUND_PATH", "x"}});
    // The two lambdas below run on the thread that emits, so they and the test share the list
    // under this lock.
    std::mutex mutex;
    QStringList announced;
    QObject::connect(hub.get(), &QGlobalConfig::SignalDeviceEvent, [&](VKDEVICE_EVENT_INFO_T e) {
        std::lock_guard<std::mutex> lock(mutex);
        announced << "hub " + e.device;
    });
    QObject::connect(camera.data(), &DEVICE_INFO::sigEventOccur, [&](const VKDEVICE_EVENT_INFO_T &e) {
        std::lock_guard<std::mutex> lock(mutex);
        announced << QStringLiteral("record %1").arg(e.type);
    });

    // Pushed first on purpose: once the camera's event behind it is listed, this one has been
    // dealt with too, so a list of exactly one entry proves that it was dropped.
    Push(2, QStringLiteral("{not-registered}"));
    Push(2, camera->GetUuid());
    ASSERT_TRUE(WaitListed(1));
    EXPECT_EQ(shell.Listed().size(), 1);
    EXPECT_EQ(Actions(), QStringList{"sound x"});
    std::lock_guard<std::mutex> lock(mutex);
    // The order counts as well: the hub's signal comes before the record's own.
    EXPECT_EQ(announced, (QStringList{"hub {unique-1}", "record 2"}));
}

// Events that arrive while nobody is logged in wait, a bounded number of
// them (the oldest go, with one warning), and are handled after the login;
// a device's waiting events go with the device.
TEST_F(EventEngineTest, EventsWaitForTheLoginInABoundedQueue)
{
    const TySpDeviceInfo camera = AddCamera();
    const TySpDeviceInfo removed = AddCamera();
    // Five more than the queue holds, so the relay events numbered 0 to 4 are pushed out by later
    // ones. Type 7 is used because its first data word comes back as the event's number, which
    // identifies each event.
    const int total = QDeviceEventManager::kMaxQueuedEvents + 5;
    for (int i = 0; i < total; ++i)
        Push(7, camera->GetUuid(), {i});
    // These two find the queue full and push out numbers 5 and 6.
    Push(2, removed->GetUuid());
    Push(3, removed->GetUuid());
    EXPECT_EQ(engine.GetQueuedEventCount(), QDeviceEventManager::kMaxQueuedEvents);
    // Seven events were dropped by now, yet the warning must appear once.
    EXPECT_EQ(Log().filter("the oldest are dropped").size(), 1);
    engine.RemoveDeviceEvents(removed->GetUuid());
    // Just the two events of the removed device go, which leaves the numbers 7 to total - 1.
    EXPECT_EQ(engine.GetQueuedEventCount(), QDeviceEventManager::kMaxQueuedEvents - 2);
    EXPECT_TRUE(shell.Listed().isEmpty());

    LogIn();
    // A full queue takes longer to work off than a single event, hence the longer limit.
    ASSERT_TRUE(WaitListed(QDeviceEventManager::kMaxQueuedEvents - 2, 20000));
    const QList<NOTIFY_DEVICE_EVENT> listed = shell.Listed();
    // 0 to 6 were dropped, five by the camera's own events and two by those of the other device.
    EXPECT_EQ(listed.first().number, 7);
    EXPECT_EQ(listed.last().number, total - 1);
    for (const NOTIFY_DEVICE_EVENT &e : listed)
        EXPECT_EQ(e.device, camera->GetUuid());
}

// The recent-event table: the OR of the types seen within the window.
TEST_F(EventEngineTest, TheRecentMaskHoldsTheTypesSeenWithinTheWindow)
{
    // The table is keyed by plain text, so no device has to be registered and no login is needed.
    const QString key = QStringLiteral("{camera}");
    const DEVSTATUS_TIME seen{1700000000, 500};
    // Types are bits: 2 and 4 at the first time and 1 half a second later combine to 7.
    engine.SetRecentEvent(key, 2, &seen, 1);
    engine.SetRecentEvent(key, 4, &seen, 1);
    const DEVSTATUS_TIME later{1700000001, 0};
    engine.SetRecentEvent(key, 1, &later, 1);
    EXPECT_EQ(engine.GetRecentWindow(), 3000);
    const struct {
        qint64 seconds;
        quint16 ms;
        // An event counts while it is less than 3000 ms old. At 1700000003.500 the first two are
        // exactly 3000 ms old and drop out, while the third is 2500 ms old and leaves 1.
        int mask;
    } cases[] = {
        {1700000003, 499, 7},  // 2999 ms after the first two
        {1700000003, 500, 1},  // 3000 ms: those two are out
        {1700000004, 0, 0},
        {1699999999, 0, 7},    // before they were seen
    };
    for (const auto &c : cases) {
        const DEVSTATUS_TIME at{c.seconds, c.ms};
        EXPECT_EQ(engine.GetRecentEventMask(key, &at), c.mask) << c.seconds << "." << c.ms;
    }
    // Without a time the window is not applied. The full mask also shows that the queries above,
    // one of which gave 0, removed nothing from the table.
    EXPECT_EQ(engine.GetRecentEventMask(key, nullptr), 7);
    EXPECT_EQ(engine.GetRecentEventMask(QStringLiteral("{other}"), nullptr), 0);
    // Set in seconds but read back in milliseconds.
    engine.SetRecentWindow(5);
    EXPECT_EQ(engine.GetRecentWindow(), 5000);
    const DEVSTATUS_TIME at{1700000004, 0};
    // The events are 3500 and 3000 ms old here, both inside the new window. The same time gave 0
    // with the window of 3000 ms.
    EXPECT_EQ(engine.GetRecentEventMask(key, &at), 7);
}

// An emergency-record policy starts a recording on the GUI thread and marks
// it, or, on a target already recording, lengthens it by a minute only near
// its end.
TEST_F(EventEngineTest, AnEmergencyRecordPolicyStartsOrLengthensTheTargetsRecording)
{
    LogIn();
    const TySpDeviceInfo camera = AddCamera();
    // One policy serves all the cases, with the camera as both source and target; the cases differ
    // in what the registry holds.
    AddPolicy(2, 5, {camera}, {camera});
    // The registry is shared by the whole process, so each case has to take out the recording it
    // adds.
    ERecorderManager *recordings = ERecorderManager::Instance();
    const struct {
        const char *name;
        qint64 remaining;  // -2: not recording
        bool starts;
        QStringList calls;
        // The limit of 5000 ms is inclusive. -1 lies below it but means that the period is over,
        // so nothing is lengthened, and since the recording is still registered no new one is
        // started either.
        bool extended;
    } cases[] = {
        {"not recording: started and marked", -2, true,
         {"record " + camera->GetUuid(), "mark " + camera->GetUuid() + " 1"}, false},
        {"not recording, start refused: no mark", -2, false, {"record " + camera->GetUuid()}, false},
        {"4 s left: lengthened", 4000, true, {}, true},
        {"exactly 5 s left: lengthened", 5000, true, {}, true},
        {"6 s left: left alone", 6000, true, {}, false},
        {"period over", -1, true, {}, false},
    };
    int listed = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the push, because the shell returns it when the start arrives.
        shell.recordStarts = c.starts;
        // The shell's log runs on through the cases, so the entries from this position on are
        // those of the current case.
        const int callsBefore = shell.Calls().size();
        std::shared_ptr<FakeRecording> recording;
        if (c.remaining != -2) {
            // The registry and the test share the recording, so its log can still be read here.
            recording = std::make_shared<FakeRecording>(camera->GetUuid(), c.remaining);
            recordings->Add(camera->GetUuid(), recording);
        }
        Push(2, camera->GetUuid());
        ASSERT_TRUE(WaitListed(++listed));
        // The start is posted to this thread and runs when the thread delivers its posted events;
        // comparing the calls earlier could miss it.
        QCoreApplication::sendPostedEvents();  // the start queued before the event was listed
        EXPECT_EQ(shell.Calls().mid(callsBefore), c.calls);
        if (recording) {
            // "+1" is the one minute asked for, and a single entry shows that the event lengthened
            // the recording once.
            EXPECT_EQ(recording->Extensions(),
                      c.extended ? QStringList{camera->GetUuid() + "+1"} : QStringList());
            // Left in place, it would make the next case look as if the camera were still
            // recording.
            recordings->Remove(camera->GetUuid());
        }
    }
    // The start reads the preferences and the mark changes the display panels.
    EXPECT_FALSE(shell.RecordCalledOffGuiThread());
}
