// The main window's quiet Smart Discovery runs, with short waits, against
// the discovery simulator and registered devices in the hub: what they
// notice, what they leave alone, the pause flag, an interactive run they
// must not end, and a bounded shut-down.
#include "../setup/smartdiscoverylistener.h"

#include <discovery_sim.h>
#include <config/globalconfig.h>
#include <shell/quietdiscovery.h>

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace discoverytest;

namespace {

// Each test builds its simulator, engine, listener and thread through start(), which creates the
// quiet thread but does not run it. That leaves room to set the waits, the pause flag or
// registered devices before thread->start().
class QuietRuns : public testing::Test
{
protected:
    void start(const QStringList &args)
    {
        ASSERT_TRUE(sim.start(args));
        // The DevSearch instance is shared by the whole process, so the simulator's transport is
        // put on it before the engine exists and before any search can go out.
        DevSearchsingleton<DevSearch>::getInstance()->SetTransport(sim.transport(true));
        engine = std::make_unique<QEasyInstallEx>(QGlobalConfig::instance());
        engine->setLogin(DiscoverySim::user(), DiscoverySim::password());
        listener.listen(engine.get());
        thread = std::make_unique<QuietDiscoveryThread>(engine.get());
    }
    // A registered device for a simulated one, at address.
    void registerDevice(const QString &name, const QString &address)
    {
        // The MAC address and HTTP port come from the simulated device, so the record is
        // recognised as that device. The address is a separate argument, which lets a test
        // register the device at a place where it does not answer.
        const SimDevice d = sim.device(name);
        TySpDeviceInfo r(new DEVICE_INFO);
        r->SetDeviceType(2);
        r->SetMacAddress(d.mac);
        r->SetAddress(address);
        r->SetStreamPort(554);
        r->SetWebserverPort(d.httpPort);
        ASSERT_TRUE(QGlobalConfig::instance()->addDevice(r, false, false));
    }
    // The device's requests that carried the login.
    QStringList requests(const QString &name)
    {
        QStringList out;
        for (const QString &l : sim.lines(QStringLiteral("CONN %1 ").arg(name)))
            if (l.endsWith(QLatin1String(" login")))
                out << l;
        return out;
    }
    void TearDown() override
    {
        // The thread works on a raw pointer to the engine, so it goes first, then the engine, then
        // the library instance. The first test also calls this by hand; a second call finds empty
        // pointers, and reset() on those does nothing.
        thread.reset();
        engine.reset();
        DevSearchsingleton<DevSearch>::ReleaseInstance();
    }

    DiscoverySim sim;
    std::unique_ptr<QEasyInstallEx> engine;
    std::unique_ptr<QuietDiscoveryThread> thread;
    SmartDiscoveryListener listener;
};

TEST_F(QuietRuns, NoticeOnlyRegisteredDevicesThatMoved)
{
    struct Case {
        const char *what;
        bool moved;
    };
    const Case cases[] = {{"at its address with unchanged ports", false}, {"at a new address", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start({QStringLiteral("--device"), QStringLiteral("name=cam,channel=0"), QStringLiteral("--device"),
               QStringLiteral("name=stranger,channel=0")});
        const SimDevice cam = sim.device(QStringLiteral("cam"));
        registerDevice(QStringLiteral("cam"), c.moved ? QStringLiteral("127.0.9.9") : cam.address);
        thread->setWaits(4000, 200);
        thread->start();
        // The quiet run asks the registered device for its information.
        ASSERT_TRUE(orvtest::waitUntil([&] { return !requests(QStringLiteral("cam")).isEmpty(); }, 30000));
        ASSERT_TRUE(orvtest::waitUntil([&] { return thread->rounds() >= 1; }, 30000));
        // Pausing after the first counted round keeps a second run from starting while the results
        // are read, which is why requestedRuns() can be compared with exactly 1.
        thread->setPaused(true);
        ASSERT_TRUE(orvtest::waitUntil([&] { return !engine->isRunning(); }, 5000));
        // Signals queued for this thread are delivered here, before the listener's records are
        // examined.
        QCoreApplication::processEvents();

        if (c.moved) {
            ASSERT_EQ(listener.records.size(), 1);
            EXPECT_EQ(listener.records.first()->GetAddress(), cam.address);
            EXPECT_EQ(listener.records.first()->GetMacAddress(), cam.mac);
        } else {
            EXPECT_TRUE(listener.records.isEmpty());
        }
        // Only registered devices are queued; no login page; no start or stop.
        EXPECT_EQ(listener.found, QStringList{cam.mac});
        EXPECT_TRUE(requests(QStringLiteral("stranger")).isEmpty());
        for (const QString &r : requests(QStringLiteral("cam")))
            EXPECT_TRUE(r.contains(QLatin1String("/cgi-bin/deviceinfo.cgi"))) << r.toStdString();
        EXPECT_EQ(listener.starts, 0);
        EXPECT_EQ(listener.stops, 0);
        EXPECT_EQ(thread->requestedRuns(), 1);

        // Both cases share one fixture object, so everything is taken down by hand between them.
        // The registered devices live in the global configuration, and a cam left from the first
        // case would still be registered at its right address in the second.
        TearDown();
        listener.clear();
        sim = DiscoverySim();
        for (const TySpDeviceInfo &d : QGlobalConfig::instance()->getDeviceList(true))
            QGlobalConfig::instance()->deleteDevice(d, false);
    }
}

TEST_F(QuietRuns, PauseFlagHoldsTheThreadBack)
{
    start({QStringLiteral("--device"), QStringLiteral("name=cam,channel=0")});
    thread->setPaused(true);
    thread->setWaits(100, 20);
    thread->start();
    // Rounds are counted even while the flag is set. Five of them show that the loop really
    // turned, so zero requested runs comes from the flag and not from a thread that had not got
    // going.
    ASSERT_TRUE(orvtest::waitUntil([&] { return thread->rounds() >= 5; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(thread->requestedRuns(), 0);
    EXPECT_FALSE(engine->isRunning());
    EXPECT_TRUE(sim.lines(QStringLiteral("REQ cam Probe")).isEmpty());
}

TEST_F(QuietRuns, LeaveAnInteractiveRunAlone)
{
    start({QStringLiteral("--device"), QStringLiteral("name=cam,channel=0")});
    // A search time of 60 s outlasts the wait of at most 10 s below, so the run does not end by
    // itself while the thread makes its rounds.
    engine->setSearchTime(60000);
    engine->startEasyInstall(false);
    thread->setWaits(50, 20);
    thread->start();
    ASSERT_TRUE(orvtest::waitUntil([&] { return thread->rounds() >= 3; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(engine->isRunning());
    EXPECT_FALSE(engine->isQuiet());
    EXPECT_EQ(listener.stops, 0);
    EXPECT_EQ(listener.starts, 1);
    // The interactive run can still be stopped by its owner, and this is the first stop the
    // listener hears of.
    EXPECT_EQ(engine->stopEasyInstall(), 0);
    EXPECT_EQ(listener.stops, 1);
}

TEST_F(QuietRuns, ShutDownReturnsWithinTheCheckTimeOuts)
{
    QStringList args;
    for (int i = 0; i < 3; ++i)
        args << QStringLiteral("--device") << QStringLiteral("name=s%1,channel=0,zeroconf=none,fault=silent").arg(i);
    start(args);
    for (int i = 0; i < 3; ++i)
        registerDevice(QStringLiteral("s%1").arg(i), QStringLiteral("127.0.9.%1").arg(i + 1));
    thread->setWaits(60000, 20);
    thread->start();
    // Three connections on record mean that the checks are under way when the shut-down begins.
    ASSERT_TRUE(sim.waitForLines(QStringLiteral("CONN "), 3, 30000));
    // As the window's shut-down does: the thread, the engine, the library.
    QElapsedTimer timer;
    timer.start();
    thread->stop();
    // The first wait is 60 s, so returning within one second shows that stop() does not sit it
    // out.
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_FALSE(thread->isRunning());
    engine->stopEasyInstall();
    engine.reset();
    DevSearchsingleton<DevSearch>::ReleaseInstance();
    // The timer is not restarted, so this bound covers the thread, the engine and the library
    // together.
    EXPECT_LT(timer.elapsed(), QEasyInstall::kCheckBoundMs);
}

} // namespace
