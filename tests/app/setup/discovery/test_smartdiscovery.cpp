// Smart Discovery against the discovery simulator on loopback: a whole run
// with its signals, the check of each device as the simulator's log shows
// it, the brand's search channels, and a bounded stop.
#include "../smartdiscoverylistener.h"

#include <config/globalconfig.h>
#include <discovery_sim.h>

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <mutex>

using namespace discoverytest;

namespace {

QStringList g_debug;
std::mutex g_debugMutex;

void CaptureDebug(QtMsgType, const QMessageLogContext &, const QString &text)
{
    std::lock_guard<std::mutex> lock(g_debugMutex);
    g_debug << text;
}

// The fleet: plain devices on the three channels and one of each kind the
// check tells apart.
QStringList FleetArgs()
{
    return {QStringLiteral("--fleet"), QStringLiteral("18"),
            QStringLiteral("--device"), QStringLiteral("name=plain,channel=0"),
            QStringLiteral("--device"), QStringLiteral("name=wrong,channel=0,fault=wronglogin"),
            QStringLiteral("--device"), QStringLiteral("name=othermac,channel=0,fault=othermac"),
            QStringLiteral("--device"), QStringLiteral("name=xmodel,channel=0,family=XModel"),
            QStringLiteral("--device"), QStringLiteral("name=zconly,channel=0,zeroconf=only"),
            QStringLiteral("--device"), QStringLiteral("name=iponly,channel=0,zeroconf=none,fault=pagelogin"),
            QStringLiteral("--device"), QStringLiteral("name=onvif,channel=0,family=ONVIF,vendor=1"),
            QStringLiteral("--device"), QStringLiteral("name=sdk64,channel=2,channels=64"),
            QStringLiteral("--device"), QStringLiteral("name=pnvr,channel=0,family=,modeltype=PNVR"),
            QStringLiteral("--device"), QStringLiteral("name=page404,channel=0,fault=page404"),
            QStringLiteral("--device"), QStringLiteral("name=silent,channel=0,zeroconf=none,fault=silent"),
            QStringLiteral("--device"), QStringLiteral("name=wide,channel=0,family=SNModel2,channels=64")};
}

// The requests that carried the login, of one device: "<address> <method>
// <path>" (the first request to a peer goes without and meets a challenge).
QStringList Connections(DiscoverySim &sim, const QString &name)
{
    QStringList out;
    const QString prefix = QStringLiteral("CONN %1 ").arg(name);
    for (const QString &l : sim.lines(prefix))
        if (l.endsWith(QLatin1String(" login")))
            out << l.mid(prefix.size()).chopped(int(sizeof(" login")) - 1);
    return out;
}

bool IsWebPage(const QString &connection)
{
    static const QRegularExpression page(QStringLiteral(" GET /(system/network\\.php|admin/network\\.html|setup\\.)"));
    return page.match(connection).hasMatch();
}

class SmartDiscoveryRun : public testing::Test
{
protected:
    void startSim(const QStringList &args)
    {
        ASSERT_TRUE(sim.start(args));
        DevSearchsingleton<DevSearch>::getInstance()->SetTransport(sim.transport(true));
        engine = std::make_unique<QEasyInstallEx>(QGlobalConfig::instance());
        engine->setLogin(DiscoverySim::user(), DiscoverySim::password());
        listener.listen(engine.get());
    }
    // An interactive run of runMs, until its finish signal and the reasons
    // of `failures` devices (a check in progress at the stop makes no second
    // attempt); then stopped.
    void runInteractive(quint64 runMs, quint32 brand, int failures = 0)
    {
        engine->m_brandCode = brand;
        engine->setSearchTime(runMs);
        engine->startEasyInstall(false);
        EXPECT_EQ(listener.starts, 1);
        ASSERT_TRUE(orvtest::waitUntil(
            [&] { return listener.finishes > 0 && listener.failures.size() >= failures; }, 90000));
        EXPECT_EQ(engine->stopEasyInstall(), 0);
        EXPECT_EQ(listener.stops, 1);
    }
    void TearDown() override
    {
        engine.reset();
        DevSearchsingleton<DevSearch>::ReleaseInstance();
    }

    DiscoverySim sim;
    std::unique_ptr<QEasyInstallEx> engine;
    SmartDiscoveryListener listener;
};

TEST_F(SmartDiscoveryRun, FleetGivesRecordsReasonsAndOneFinish)
{
    QLoggingCategory::setFilterRules(QStringLiteral("orvalite.setup.discovery.debug=true"));
    qInstallMessageHandler(CaptureDebug);
    startSim(FleetArgs());
    runInteractive(4000, 0, 6);
    // Every worker ends after the finish; one more round of events brings
    // anything a second worker might have emitted.
    engine.reset();
    QCoreApplication::processEvents();
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(listener.finishes, 1);
    EXPECT_EQ(listener.stops, 1);

    QSet<QString> searchedMacs;
    for (const SimDevice &d : sim.devices()) {
        // Once per (MAC, channel), however often the search reported it;
        // the ONVIF channel is not searched with this brand.
        EXPECT_EQ(listener.found.count(d.mac), d.channel == 1 ? 0 : 1) << d.name.toStdString();
        if (d.channel != 1)
            searchedMacs << d.mac;
    }
    EXPECT_EQ(listener.found.size(), searchedMacs.size());

    const QMap<QString, int> expectedFailures = {
        {QStringLiteral("wrong"), 103}, {QStringLiteral("othermac"), 104}, {QStringLiteral("xmodel"), 102},
        {QStringLiteral("iponly"), 103}, {QStringLiteral("page404"), 102}, {QStringLiteral("silent"), 102},
    };
    QMap<QString, int> failures;
    for (auto it = listener.failures.cbegin(); it != listener.failures.cend(); ++it)
        for (const SimDevice &d : sim.devices())
            if (d.mac == it.key())
                failures.insert(d.name, it.value());
    EXPECT_EQ(failures, expectedFailures);
    EXPECT_EQ(listener.failureAddresses.value(sim.device(QStringLiteral("wrong")).mac),
              sim.device(QStringLiteral("wrong")).address);

    // Passed: the plain devices of channel 0, and of the named ones those the
    // brand keeps (channel 2 with 8 channels, "ZWQ-" and "wide" are dropped).
    QSet<QString> recorded;
    for (const TySpDeviceInfo &r : listener.records) {
        for (const SimDevice &d : sim.devices())
            if (d.mac == r->GetMacAddress())
                recorded << d.name;
        EXPECT_EQ(r->thread(), QThread::currentThread()) << "records move to the engine's thread";
    }
    QSet<QString> expected = {QStringLiteral("plain"), QStringLiteral("zconly"), QStringLiteral("onvif"),
                              QStringLiteral("sdk64"), QStringLiteral("pnvr")};
    for (const SimDevice &d : sim.devices())
        if (d.name.startsWith(QLatin1String("dev")) && d.channel == 0)
            expected << d.name;
    EXPECT_EQ(recorded, expected);

    std::lock_guard<std::mutex> lock(g_debugMutex);
    EXPECT_TRUE(g_debug.filter(QStringLiteral("invalid model type")).size() == 1) << g_debug.join('\n').toStdString();
}

TEST_F(SmartDiscoveryRun, CheckTableAsTheSimulatorSawIt)
{
    startSim(FleetArgs());
    runInteractive(3000, 0, 6);
    engine.reset();
    const auto record = [&](const QString &name) {
        for (const TySpDeviceInfo &r : listener.records)
            if (r->GetMacAddress() == sim.device(name).mac)
                return r;
        return TySpDeviceInfo();
    };
    const QString zeroConf = QStringLiteral("127.0.2.%1").arg(sim.device(QStringLiteral("zconly")).address.section('.', 3).toInt());

    struct Row {
        const char *device;
        QStringList expected;  // the device's "CONN" lines, in order
    };
    const auto info = [](const QString &addr) { return addr + QStringLiteral(" GET /cgi-bin/deviceinfo.cgi"); };
    const QString plainIp = sim.device(QStringLiteral("plain")).address;
    const QString ipOnly = sim.device(QStringLiteral("iponly")).address;
    const QString onvifIp = sim.device(QStringLiteral("onvif")).address;
    const QString sdkIp = sim.device(QStringLiteral("sdk64")).address;
    const QString pnvrIp = sim.device(QStringLiteral("pnvr")).address;
    const QString xIp = sim.device(QStringLiteral("xmodel")).address;
    const Row rows[] = {
        // The zero-configuration address first; nothing answers there, so
        // the IP address.
        {"plain", {info(plainIp), plainIp + QStringLiteral(" GET /system/network.php")}},
        // Only the zero-configuration address answers.
        {"zconly", {info(zeroConf), zeroConf + QStringLiteral(" GET /system/network.php")}},
        // No second address: twice at the IP address.
        {"iponly", {info(ipOnly), ipOnly + QStringLiteral(" GET /system/network.php"), info(ipOnly),
                    ipOnly + QStringLiteral(" GET /system/network.php")}},
        {"onvif", {info(onvifIp)}},
        {"sdk64", {info(sdkIp)}},
        {"pnvr", {info(pnvrIp), pnvrIp + QStringLiteral(" GET /setup.cgi?setup_code=1040100")}},
        // Its zero-configuration address does not answer; at the IP address
        // the model type is refused before any page.
        {"xmodel", {info(xIp)}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(Connections(sim, QLatin1String(row.device)).join(QLatin1Char('|')).toStdString(),
                  row.expected.join(QLatin1Char('|')).toStdString())
            << row.device;

    const TySpDeviceInfo zc = record(QStringLiteral("zconly"));
    ASSERT_TRUE(zc);
    EXPECT_EQ(zc->GetAddress(), zeroConf);
    EXPECT_EQ(zc->GetZeroConfAddress(), zeroConf);
    const TySpDeviceInfo plain = record(QStringLiteral("plain"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetAddress(), plainIp);
    EXPECT_EQ(plain->GetModelType(), QStringLiteral("SModel"));
    const TySpDeviceInfo pnvr = record(QStringLiteral("pnvr"));
    ASSERT_TRUE(pnvr);
    EXPECT_EQ(pnvr->GetModelType(), QStringLiteral("SNModel2"));
    EXPECT_EQ(pnvr->GetDeviceType(), int(NVR));
}

TEST_F(SmartDiscoveryRun, BrandChoosesTheSecondChannel)
{
    struct Case {
        quint32 brand;
        int searched;      // channel searched besides 0
        int notSearched;
    };
    const Case cases[] = {{0x00000000u, 2, 1}, {0x0D000001u, 1, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.brand);
        startSim({QStringLiteral("--fleet"), QStringLiteral("6"), QStringLiteral("--device"),
                  QStringLiteral("name=wide,channel=0,family=SNModel2,channels=64")});
        runInteractive(2000, c.brand);
        engine.reset();
        for (const SimDevice &d : sim.devices()) {
            const int probes = sim.lines(QStringLiteral("REQ %1 Probe").arg(d.name)).size();
            if (d.channel == c.notSearched)
                EXPECT_EQ(probes, 0) << d.name.toStdString();
            else
                EXPECT_GT(probes, 0) << d.name.toStdString();
            EXPECT_EQ(listener.found.count(d.mac), d.channel == c.notSearched ? 0 : 1) << d.name.toStdString();
        }
        // The wide recorder: dropped by the ordinary brand, cut to 32 by 13.
        TySpDeviceInfo wide;
        for (const TySpDeviceInfo &r : listener.records)
            if (r->GetMacAddress() == sim.device(QStringLiteral("wide")).mac)
                wide = r;
        if (c.searched == 2) {
            EXPECT_FALSE(wide);
        } else {
            ASSERT_TRUE(wide);
            EXPECT_EQ(wide->GetDeviceMaxChannel(), 32);
            ASSERT_EQ(wide->GetChildCount(), 32);
            EXPECT_EQ(wide->GetChildren().last()->GetDeviceName(), QStringLiteral("Cam 32"));
        }
        listener.clear();
        sim = DiscoverySim();
        DevSearchsingleton<DevSearch>::ReleaseInstance();
    }
}

TEST_F(SmartDiscoveryRun, DeviceFoundAfterTheRunTimeIsIgnored)
{
    startSim({QStringLiteral("--fleet"), QStringLiteral("1")});
    engine->setSearchTime(1000);
    engine->startEasyInstall(false);
    ASSERT_TRUE(orvtest::waitUntil([&] { return listener.finishes > 0; }, 30000));
    const int found = listener.found.size();
    DEVICE_INFO_T late = MakeEmptyDeviceInfoT();
    SetDeviceInfoText(late.macAddress, QStringLiteral("00:1A:2B:99:99:99"));
    SetDeviceInfoText(late.ipAddress, QStringLiteral("127.0.1.200"));
    late.valid = 1;
    QEasyInstallSearchCallBack(engine.get()).OnDeviceInfo(&late);
    QCoreApplication::processEvents();
    EXPECT_EQ(listener.found.size(), found);
    EXPECT_EQ(engine->stopEasyInstall(), 0);
}

TEST_F(SmartDiscoveryRun, StopIsBoundedWithEightSilentDevices)
{
    QStringList args;
    for (int i = 0; i < 8; ++i)
        args << QStringLiteral("--device") << QStringLiteral("name=s%1,channel=0,zeroconf=none,fault=silent").arg(i);
    startSim(args);
    engine->setSearchTime(60000);
    engine->startEasyInstall(false);
    // Every worker is inside a check that will not be answered.
    ASSERT_TRUE(sim.waitForLines(QStringLiteral("CONN "), 8, 30000));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(engine->stopEasyInstall(), 0);
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_FALSE(engine->isRunning());
    timer.restart();
    engine.reset();
    EXPECT_LT(timer.elapsed(), QEasyInstall::kCheckBoundMs);
    // The checks in progress still end with their reason, no second attempt.
    QCoreApplication::processEvents();
    EXPECT_EQ(sim.lines(QStringLiteral("CONN ")).size(), 8);
}

TEST(SmartDiscoveryIdle, StopOnAnIdleInteractiveEngineReturnsMinusOne)
{
    QEasyInstallEx engine(QGlobalConfig::instance());
    SmartDiscoveryListener listener;
    listener.listen(&engine);
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(engine.stopEasyInstall(), -1);
    QCoreApplication::processEvents();
    EXPECT_EQ(listener.stops, 0);
    EXPECT_EQ(listener.starts, 0);
    EXPECT_EQ(listener.finishes, 0);
}

} // namespace
