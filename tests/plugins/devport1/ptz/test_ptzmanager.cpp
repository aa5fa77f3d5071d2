// The PTZ command thread, through the PTZ library, against the ONVIF camera
// simulator on loopback.
#include <devport1/ptz/ptzmanager.h>
#include <onvif_sim.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>
#include <vector>

using namespace devport1;

using namespace onviftest;

namespace {

const QString kUser = QStringLiteral("admin");
const QString kPassword = QStringLiteral("secret");
const QString kOption = QStringLiteral("PTZ-RS485");

std::unique_ptr<CPTZManager> Running()
{
    auto m = std::make_unique<CPTZManager>();
    m->SetRunning();
    m->start();
    return m;
}

void Point(CPTZManager &m, quint16 port, const QString &password = kPassword)
{
    m.SetConnectParams(QStringLiteral("127.0.0.1"), port, kUser, password, kOption, 998);
}

int PresetOf(const QString &line)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("preset=(\\d+)")).match(line);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

TEST(PtzConnectParams, RecordsAsTheLibraryExpectsThem)
{
    const _PTZ_CONNECT_PARAM fresh = CPTZManager::DefaultConnectParams();
    const std::int32_t freshValues[15] = {0, 80, 80, 7000, 15000, 1, 998, 1, 9600, 8, 0, 1, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(freshValues), std::end(freshValues), std::begin(fresh.values)));
    EXPECT_TRUE(fresh.address.isEmpty() && fresh.option.isEmpty());
    EXPECT_EQ(fresh.ptzCapable, 0);
    EXPECT_EQ(fresh.connectNeeded, 0);

    const _PTZ_CONNECT_PARAM built = CPTZManager::BuildConnectParams(QStringLiteral("10.1.2.3"), 8080, kUser,
                                                                     kPassword, QStringLiteral("xPTZx"), 997);
    const std::int32_t builtValues[15] = {0, 8080, 80, 5000, 15000, 1, 997, 1, 9600, 8, 0, 1, 4, 4, 4};
    EXPECT_TRUE(std::equal(std::begin(builtValues), std::end(builtValues), std::begin(built.values)));
    EXPECT_EQ(built.address, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(built.user, kUser);
    EXPECT_EQ(built.password, kPassword);
    EXPECT_EQ(built.option, QStringLiteral("xPTZx"));
    EXPECT_TRUE(built.text2.isEmpty() && built.text10.isEmpty());
    EXPECT_EQ(built.byte1 + built.byte2, 0);
    EXPECT_EQ(built.ptzCapable, 1);
    // Case matters.
    EXPECT_EQ(CPTZManager::BuildConnectParams({}, 80, {}, {}, QStringLiteral("ptz"), 998).ptzCapable, 0);
}

// The connect-needed byte is set exactly when something that names the
// device or the login changed since the last call.
TEST(PtzConnectParams, ConnectNeededOnlyAfterAChange)
{
    CPTZManager m;
    struct Args {
        QString address;
        quint16 port;
        QString user, password, option;
        int protocol;
    };
    const Args base{QStringLiteral("10.0.0.1"), 80, kUser, kPassword, kOption, 998};
    auto set = [&](const Args &a) {
        m.SetConnectParams(a.address, a.port, a.user, a.password, a.option, a.protocol);
        return m.ConnectParams().connectNeeded;
    };
    EXPECT_EQ(set(base), 1);  // differs from the fresh record
    EXPECT_EQ(set(base), 0);

    std::vector<Args> changed(6, base);
    changed[0].address = QStringLiteral("10.0.0.2");
    changed[1].port = 81;
    changed[2].user = QStringLiteral("operator");
    changed[3].password = QStringLiteral("other");
    changed[4].option = QStringLiteral("PTZ2");
    changed[5].protocol = 997;
    for (size_t i = 0; i < changed.size(); ++i) {
        EXPECT_EQ(set(changed[i]), 1) << i;
        EXPECT_EQ(set(changed[i]), 0) << i;
        EXPECT_EQ(set(base), 1) << i;
    }
}

// A queueing that does not happen says so.
TEST(PtzManager, QueueingReportsWhetherItHappened)
{
    CPTZManager m;
    Point(m, 80);
    EXPECT_FALSE(m.QueueAction(PTZ_ACTION_UP, 0));  // not running
    EXPECT_FALSE(m.AddQueuePtzItem(PtzItem::kAction, PTZ_ACTION_UP, 0, m.ConnectParams()));
    EXPECT_EQ(m.QueuedCount(), 0);

    m.SetRunning();
    EXPECT_TRUE(m.QueueAction(PTZ_ACTION_UP, 0));  // waits for the thread to start
    EXPECT_EQ(m.QueuedCount(), 1);
    m.SetConnectParams(QStringLiteral("127.0.0.1"), 80, kUser, kPassword, QStringLiteral("none"), 998);
    EXPECT_FALSE(m.QueueAction(PTZ_ACTION_UP, 0));  // not PTZ capable
    EXPECT_EQ(m.QueuedCount(), 1);

    m.Stop();
    EXPECT_FALSE(m.IsRunning());
    EXPECT_EQ(m.QueuedCount(), 0);
    m.SetRunning();  // a stopped thread stays stopped
    EXPECT_FALSE(m.IsRunning());
    Point(m, 80);
    EXPECT_FALSE(m.QueueAction(PTZ_ACTION_UP, 0));
    EXPECT_FALSE(m.QueueActionFor(QStringLiteral("127.0.0.1"), 80, kUser, kPassword, kOption, 998, PTZ_ACTION_UP, 0));
    EXPECT_EQ(m.QueuedCount(), 0);
}

// Four threads queue ten presets each: every one reaches the device once,
// each thread's in the order it queued them, after a single device query.
TEST(PtzManager, ActionsFromSeveralThreadsArriveInQueueOrder)
{
    OnvifSim sim;
    ASSERT_TRUE(sim.start());
    auto m = Running();
    constexpr int kThreads = 4, kEach = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                Point(*m, sim.port());
                EXPECT_TRUE(m->QueueAction(PTZ_ACTION_GOTO_PRESET, (t + 1) * 100 + i));
            }
        });
    }
    for (auto &th : threads)
        th.join();
    ASSERT_TRUE(sim.waitForLines(QStringLiteral("REQ GotoPreset"), kThreads * kEach, 60000));

    std::map<int, std::vector<int>> perThread;
    for (const QString &line : sim.lines(QStringLiteral("REQ GotoPreset"))) {
        const int preset = PresetOf(line);
        perThread[preset / 100].push_back(preset % 100);
    }
    ASSERT_EQ(perThread.size(), size_t(kThreads));
    for (const auto &[thread, seq] : perThread) {
        std::vector<int> expected(kEach);
        for (int i = 0; i < kEach; ++i)
            expected[size_t(i)] = i;
        EXPECT_EQ(seq, expected) << "thread " << thread;
    }
    EXPECT_EQ(sim.lines(QStringLiteral("REQ GetCapabilities")).size(), 1);
    EXPECT_TRUE(sim.lines(QStringLiteral("AUTHFAIL")).isEmpty());
}

// One thread's mixed actions keep their order, and speeds given before the
// library existed apply to the first move.
TEST(PtzManager, MixedActionsInOrderWithEarlySpeeds)
{
    OnvifSim sim;
    ASSERT_TRUE(sim.start());
    auto m = Running();
    Point(*m, sim.port());
    m->SetPanSpeed(8);
    m->SetTiltSpeed(2);
    const std::pair<int, int> actions[] = {
        {PTZ_ACTION_UP_LEFT, 0}, {PTZ_ACTION_STOP, 0}, {PTZ_ACTION_ZOOM_IN, 0}, {PTZ_ACTION_ZOOM_STOP, 0},
        {PTZ_ACTION_SET_PRESET, 4}, {PTZ_ACTION_TOUR_START, 1},
    };
    for (const auto &a : actions) {
        Point(*m, sim.port());
        EXPECT_TRUE(m->QueueAction(a.first, a.second));
    }
    const QStringList expected{
        QStringLiteral("REQ ContinuousMove /onvif/PTZ profile=prof_ptz pan=-1.000 tilt=0.250"),
        QStringLiteral("REQ Stop /onvif/PTZ profile=prof_ptz pantilt=true zoom=false"),
        QStringLiteral("REQ ContinuousMove /onvif/PTZ profile=prof_ptz zoom=0.500"),
        QStringLiteral("REQ Stop /onvif/PTZ profile=prof_ptz pantilt=false zoom=true"),
        QStringLiteral("REQ SetPreset /onvif/PTZ profile=prof_ptz preset=4"),
        QStringLiteral("REQ OperatePresetTour /onvif/PTZ profile=prof_ptz tour=1 op=Start"),
    };
    ASSERT_TRUE(sim.waitForLines(QStringLiteral("REQ OperatePresetTour"), 1, 30000));
    QStringList ptz;
    for (const QString &l : sim.lines(QStringLiteral("REQ ")))
        if (l.contains(QLatin1String("/onvif/PTZ")))
            ptz << l;
    EXPECT_EQ(ptz, expected);
}

// The first device never answers: its action times out and the thread goes
// on with the next item, for another device, which is asked afresh. The
// records carry a short request time-out (the one built is 5 s).
TEST(PtzManager, SilentDeviceTimesOutAndTheNextItemIsCarriedOut)
{
    OnvifSim silent, good;
    ASSERT_TRUE(silent.start({QStringLiteral("--silent")}));
    ASSERT_TRUE(good.start());
    auto m = Running();
    auto record = [](quint16 port, bool changed) {
        _PTZ_CONNECT_PARAM r =
            CPTZManager::BuildConnectParams(QStringLiteral("127.0.0.1"), port, kUser, kPassword, kOption, 998);
        r.values[_PTZ_CONNECT_PARAM::kTimeoutMs] = 300;
        r.connectNeeded = changed ? 1 : 0;
        return r;
    };
    ASSERT_TRUE(m->AddQueuePtzItem(PtzItem::kAction, PTZ_ACTION_UP, 0, record(silent.port(), true)));
    ASSERT_TRUE(m->AddQueuePtzItem(PtzItem::kAction, PTZ_ACTION_GOTO_PRESET, 7, record(good.port(), true)));
    ASSERT_TRUE(m->AddQueuePtzItem(PtzItem::kAction, PTZ_ACTION_GOTO_PRESET, 8, record(good.port(), false)));

    ASSERT_TRUE(good.waitForLines(QStringLiteral("REQ GotoPreset"), 2, 40000));
    EXPECT_EQ(silent.lines(QStringLiteral("SILENT")).size(), 1);
    const QStringList presets = good.lines(QStringLiteral("REQ GotoPreset"));
    EXPECT_EQ(PresetOf(presets.value(0)), 7);
    EXPECT_EQ(PresetOf(presets.value(1)), 8);
    EXPECT_EQ(good.lines(QStringLiteral("REQ GetCapabilities")).size(), 1);
}

// Stopping while the thread waits on a silent device with more items behind
// it ends at once rather than after the time-outs, and leaves nothing
// running or queued.
TEST(PtzManager, StopWithItemsQueuedEndsPromptly)
{
    OnvifSim silent;
    ASSERT_TRUE(silent.start({QStringLiteral("--silent")}));
    auto m = Running();
    for (int i = 0; i < 20; ++i) {
        Point(*m, silent.port());
        ASSERT_TRUE(m->QueueAction(PTZ_ACTION_GOTO_PRESET, i + 1));
    }
    ASSERT_TRUE(silent.waitForLines(QStringLiteral("SILENT"), 1, 20000));

    QElapsedTimer clock;
    clock.start();
    m->Stop();
    // Well under the one request time-out (5 s) that an uninterrupted wait would take.
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_TRUE(m->isFinished());
    EXPECT_FALSE(m->IsRunning());
    EXPECT_EQ(m->QueuedCount(), 0);
    m.reset();
    // No further request reaches the device after the manager is gone.
    EXPECT_FALSE(silent.waitForLines(QStringLiteral("SILENT"), 2, 1000));
}

// Queueing and moving are routine: nothing is printed with the default
// rules; turned on, the lines come under the PTZ category.
TEST(PtzManager, DiagnosticsGoThroughTheirCategory)
{
    auto queueOne = [] {
        CPTZManager m;
        m.SetRunning();
        Point(m, 80);
        EXPECT_TRUE(m.QueueAction(PTZ_ACTION_UP, 0));
        m.Stop();
    };
    {
        orvtest::LogCapture quiet;
        queueOne();
        EXPECT_TRUE(quiet.messages().isEmpty()) << quiet.messages().value(0).text.toStdString();
    }
    orvtest::LogCapture all(QStringLiteral("devport1.*.debug=true"));
    queueOne();
    const auto messages = all.messages();
    ASSERT_FALSE(messages.isEmpty());
    for (const auto &m : messages)
        EXPECT_EQ(m.category, "devport1.ptz") << m.text.toStdString();
}

TEST(PtzManager, DestroyedInEveryState)
{
    {
        CPTZManager neverStarted;
    }
    {
        CPTZManager startedNotRunning;
        startedNotRunning.start();
        // Without the running flag the thread ends by itself.
        EXPECT_TRUE(startedNotRunning.wait(10000));
    }
    {
        auto idle = Running();
        Point(*idle, 80);
        idle->SetPanSpeed(3);
        idle.reset();
    }
    {
        auto twice = Running();
        twice->Stop();
        twice->Stop();
        EXPECT_TRUE(twice->isFinished());
    }
}

namespace {

// Voluntary context switches of the PTZ thread (it names itself "d1_ptz"):
// how often it went to sleep and was woken.
long PtzThreadWakeups()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(t) + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "d1_ptz")
            continue;
        QFile status(tasks.filePath(t) + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                return line.mid(24).trimmed().toLong();
        }
    }
    return -1;
}

} // namespace

// With nothing queued the thread sleeps until an item comes; it does not
// wake every few milliseconds to look. An item still wakes it at once.
TEST(PtzManager, AnIdleThreadSleepsUntilAnItemComes)
{
    OnvifSim sim;
    ASSERT_TRUE(sim.start());
    auto m = Running();
    ASSERT_TRUE(orvtest::waitUntil([] { return PtzThreadWakeups() >= 0; }, 5000));
    const long before = PtzThreadWakeups();
    QThread::msleep(600);  // the idle stretch being measured, not a wait for an event
    EXPECT_LE(PtzThreadWakeups() - before, 2) << "a 30 ms poll would wake about 20 times";
    Point(*m, sim.port());
    ASSERT_TRUE(m->QueueAction(PTZ_ACTION_GOTO_PRESET, 3));
    EXPECT_TRUE(sim.waitForLines(QStringLiteral("REQ GotoPreset"), 1, 20000));
}
