// The discovery library against the discovery simulator on loopback: the
// search on its three channels, device information with its statuses, the
// maintenance requests, and the found-device record on its own.
#include <discovery_sim.h>
#include <devsearch/devsearch.h>
#include <devsearch/probecodec.h>

#include <QElapsedTimer>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>

using namespace discoverytest;

namespace {

// Keeps every report; counts those that come after the test said stop.
class Recorder : public IDeviceInfoCallback
{
public:
    void OnNotify(quint32, quint32) override {}
    // Reports may come on another thread than the test's, hence the mutex around the list and the
    // atomics beside it. A report that arrives after closing is counted as late and still stored,
    // so a failing test can show it.
    void OnDeviceInfo(const DEVICE_INFO_T *info) override
    {
        // Tested before the lock is taken: a report that was already waiting for the mutex when
        // the test closed the recorder does not count as late.
        if (closed.load())
            late.fetch_add(1);
        std::lock_guard<std::mutex> lock(mutex);
        // Copies the record, so the list does not depend on how long info stays valid after the
        // callback returns.
        records.append(*info);
    }
    // Hands out a snapshot taken under the lock. Callers can walk it without holding the mutex
    // while further reports are appended to the original.
    QList<DEVICE_INFO_T> all()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return records;
    }
    // Names reported with the given kind.
    QMap<QString, int> count(int kind)
    {
        // A device without a report of this kind gets no key at all, rather than a zero;
        // SearchFleet relies on that when it asks contains().
        QMap<QString, int> n;
        for (const DEVICE_INFO_T &r : all())
            if (r.reportKind == kind)
                ++n[DeviceInfoText(r.deviceName)];
        return n;
    }
    // Set by a test once StopSearch or ReleaseInstance has returned, which makes that return the
    // dividing line between allowed and late reports.
    std::atomic<bool> closed{false};
    std::atomic<int> late{0};

private:
    std::mutex mutex;
    QList<DEVICE_INFO_T> records;
};

// Takes a number counted from 1 and pads it to two digits: 1 gives "Device 01", 12 gives "Device
// 12". The text has to match the names the simulator gives its fleet.
QString FleetName(int i)
{
    return QStringLiteral("Device %1").arg(i, 2, 10, QLatin1Char('0'));
}

// Runs one search of channel over the fleet of 20 until every expected
// device has been reported twice, then stops it; checks what came.
void SearchFleet(DiscoverySim &sim, const DevSearchTransport &transport, quint16 channel)
{
    DevSearch search;
    Recorder rec;
    search.SetTransport(transport);
    search.SetDeviceCallback(&rec);
    EXPECT_FALSE(search.IsStartSearch());
    // The 20000 outlasts the 15000 ms wait further down, so the search is still running when the
    // test stops it. The login passed here is one that must not show up in the probes, which
    // ProbesCarryTheBrandAndNoLogin checks.
    ASSERT_TRUE(search.StartSearch(channel, 20000, 0, true, QStringLiteral("admin"), QStringLiteral("pw"),
                                   0x0D000001u));
    EXPECT_TRUE(search.IsStartSearch());

    // Works out the expected names from the simulator's own list. Position i stands for device i +
    // 1, so the list has to be in the order of the fleet numbers.
    QSet<QString> expected;
    const QList<SimDevice> devices = sim.devices();
    for (int i = 0; i < devices.size(); ++i)
        if (devices.at(i).channel == channel)
            expected << FleetName(i + 1);
    // With an empty set the wait below would succeed at once and the per-device checks would prove
    // nothing.
    ASSERT_FALSE(expected.isEmpty());
    // Kind 2 marks a repeated report, kind 1 the first one. Waiting until each expected name has a
    // kind 2 report means that the search has gone round at least twice for those devices.
    const bool seenTwice = orvtest::waitUntil(
        [&] {
            const QMap<QString, int> again = rec.count(2);
            for (const QString &n : expected)
                if (!again.contains(n))
                    return false;
            return true;
        },
        15000);
    // Having reported the whole fleet must not end the search; it goes on until it is stopped or
    // its time is up.
    EXPECT_TRUE(search.IsStartSearch());
    search.StopSearch(channel);
    // Set after StopSearch has returned, so reports delivered while it is still winding down are
    // not held against it.
    rec.closed = true;
    EXPECT_FALSE(search.IsStartSearch());
    // Checked after the stop, not straight after the wait. rec is declared after search and so
    // destroyed before it; returning with the search still running could leave it reporting to a
    // dead recorder.
    ASSERT_TRUE(seenTwice);

    const QMap<QString, int> first = rec.count(1);
    // Comparing whole sets catches both a missing device and one that belongs to another channel.
    EXPECT_EQ(QSet<QString>(first.keyBegin(), first.keyEnd()), expected);
    for (auto it = first.cbegin(); it != first.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString() << " reported new more than once";
    // Every first report comes before the device's repeated ones.
    QSet<QString> seen;
    // Walks the reports in order of arrival. For one name the kinds 1, 2, 2 pass; 2, 1 or 1, 1
    // fail, because the name is put into seen right after its first report.
    for (const DEVICE_INFO_T &r : rec.all()) {
        const QString name = DeviceInfoText(r.deviceName);
        EXPECT_EQ(r.reportKind, seen.contains(name) ? 2 : 1) << name.toStdString();
        seen << name;
        EXPECT_EQ(r.channel, channel);
        EXPECT_EQ(r.valid, 1);
        EXPECT_TRUE(DeviceInfoText(r.ipAddress).startsWith(QLatin1String("127.0.1.")));
        // Compares two truth values, so it works both ways: channel 1 must say "ONVIF", and the
        // other channels must not.
        EXPECT_EQ(DeviceInfoText(r.modelType) == QLatin1String("ONVIF"), channel == 1);
        // One MAC form everywhere: upper case, colon-separated.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{2}:){5}[0-9A-F]{2}$"))
                        .match(DeviceInfoText(r.macAddress))
                        .hasMatch())
            << DeviceInfoText(r.macAddress).toStdString();
    }
    // Nothing after StopSearch has returned, even with the object alive.
    QTest::qWait(1200);
    // Read after the pause while search and rec are both still in scope, so a report from a
    // leftover timer or thread would have had a live recorder to land in.
    EXPECT_EQ(rec.late.load(), 0);
}

} // namespace

// One simulator with 20 devices serves all tests of this suite, and its request log grows from
// test to test. Checks on that log therefore have to hold for whatever earlier tests sent too.
class DevSearchFleet : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_sim = new DiscoverySim;
        // A failed start is turned into a null pointer, which SetUp then reports for each test. An
        // assertion here would not by itself keep the test bodies from running.
        if (!s_sim->start({QStringLiteral("--fleet"), QStringLiteral("20")})) {
            delete s_sim;
            s_sim = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete s_sim;
        s_sim = nullptr;
    }
    // A fatal failure in SetUp makes googletest skip the test body, so the bodies can use s_sim
    // without checking it.
    void SetUp() override { ASSERT_NE(s_sim, nullptr) << "simulator did not start"; }
    static inline DiscoverySim *s_sim = nullptr;
};

TEST_F(DevSearchFleet, EachChannelReportsItsDevicesOnceNewThenAgainOverMulticast)
{
    // SearchFleet makes a new DevSearch and Recorder per call, so what counts as new starts afresh
    // for each channel. A fatal assertion inside it returns from the helper alone, and the loop
    // still goes on to the next channel.
    for (quint16 channel : {quint16(0), quint16(1), quint16(2)}) {
        SCOPED_TRACE(channel);
        SearchFleet(*s_sim, s_sim->transport(), channel);
    }
}

TEST_F(DevSearchFleet, UnicastTargetsGiveTheSameReports)
{
    for (quint16 channel : {quint16(0), quint16(1), quint16(2)}) {
        SCOPED_TRACE(channel);
        // Differs from the multicast test in the arguments to transport() alone, so both ways of
        // reaching the devices are held to the same set of checks.
        SearchFleet(*s_sim, s_sim->transport(false, true), channel);
    }
}

TEST_F(DevSearchFleet, ProbesCarryTheBrandAndNoLogin)
{
    DevSearch search;
    Recorder rec;
    search.SetTransport(s_sim->transport());
    search.SetDeviceCallback(&rec);
    // Given a login on purpose: the checks below would mean little if there were no user name and
    // password to leak into a probe.
    ASSERT_TRUE(search.StartSearch(0, 3000, 0, true, QStringLiteral("admin"), QStringLiteral("pw"), 0x0D000001u));
    ASSERT_TRUE(orvtest::waitUntil([&] { return !rec.all().isEmpty(); }, 10000));
    search.StopSearch();
    const QStringList probes = s_sim->lines(QStringLiteral("REQ dev01 Probe"));
    ASSERT_FALSE(probes.isEmpty());
    // The brand number 0x0D000001 is expected as eight upper-case hex digits with its leading zero
    // kept.
    EXPECT_TRUE(probes.first().endsWith(QLatin1String("brand=0D000001"))) << probes.first().toStdString();
    EXPECT_TRUE(s_sim->lines(QStringLiteral("AUTHFAIL")).isEmpty());
    // Goes through the whole log of the shared simulator, not just this search. A test added to
    // this fixture that sends a device anything but probes would make this fail when it runs
    // earlier.
    for (const QString &l : s_sim->lines(QStringLiteral("REQ")))
        EXPECT_TRUE(l.contains(QLatin1String(" Probe "))) << l.toStdString();
}

TEST_F(DevSearchFleet, ASearchEndsByItselfAndReleaseStopsItsReports)
{
    {
        // The inner block destroys this first search before the shared instance is tried. It has
        // no callback; just the running state is watched.
        DevSearch search;
        search.SetTransport(s_sim->transport());
        // A length of 300 lets the search run out by itself well inside the 5000 ms wait, with no
        // call to StopSearch.
        ASSERT_TRUE(search.StartSearch(2, 300, 0, true, QString(), QString(), 0));
        EXPECT_TRUE(search.IsStartSearch());
        EXPECT_TRUE(orvtest::waitUntil([&] { return !search.IsStartSearch(); }, 5000));
    }
    Recorder rec;
    // The instance belongs to the singleton. The pointer must not be used after ReleaseInstance
    // below.
    DevSearch *search = DevSearchsingleton<DevSearch>::getInstance();
    search->SetTransport(s_sim->transport());
    search->SetDeviceCallback(&rec);
    for (quint16 ch = 0; ch < 3; ++ch)
        ASSERT_TRUE(search->StartSearch(ch, 20000, 0, true, QString(), QString(), 0));
    // Counts reports, not devices, so repeats help to reach 20. It is enough to show that the
    // searches are busy when the instance is released.
    ASSERT_TRUE(orvtest::waitUntil([&] { return rec.all().size() >= 20; }, 10000));
    // Three searches of length 20000 are still running here and nobody has called StopSearch, so
    // the release itself has to end them and their reports.
    DevSearchsingleton<DevSearch>::ReleaseInstance();
    rec.closed = true;
    EXPECT_FALSE(DevSearchsingleton<DevSearch>::HasInstance());
    QTest::qWait(1200);
    EXPECT_EQ(rec.late.load(), 0);
}

TEST_F(DevSearchFleet, StoppingFromItsOwnReportEndsTheSearch)
{
    // Calls StopSearch from inside the callback. If the stop waited for the running callback to
    // finish, it would wait for itself and hang.
    struct Stopper : IDeviceInfoCallback {
        DevSearch *search = nullptr;
        std::atomic<int> reports{0};
        void OnNotify(quint32, quint32) override {}
        void OnDeviceInfo(const DEVICE_INFO_T *) override
        {
            reports.fetch_add(1);
            search->StopSearch(0);
        }
    } stopper;
    // Declared after stopper and so destroyed before it: the callback object outlives the search
    // that holds its address.
    DevSearch search;
    stopper.search = &search;
    search.SetTransport(s_sim->transport());
    search.SetDeviceCallback(&stopper);
    ASSERT_TRUE(search.StartSearch(0, 20000, 0, true, QString(), QString(), 0));
    // The stop happens inside a report, not in a call made here, so the test has to poll for it.
    EXPECT_TRUE(orvtest::waitUntil([&] { return !search.IsStartSearch(); }, 5000));
    // The fleet has more than one device on this channel, and none of the others may be reported
    // once the first report has stopped the search.
    EXPECT_EQ(stopper.reports.load(), 1);
}

// ---- device information and requests ----

class DevSearchRequests : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_sim = new DiscoverySim;
        // Each text describes one device, and the tests find it by its name part. The fault part
        // picks the misbehaviour, usually in pairs for a device on channel 0 and one on channel 1,
        // since the two are queried by different protocols.
        const QStringList devices = {
            QStringLiteral("name=basic,channel=0,auth=basic"),
            QStringLiteral("name=digest,channel=0,auth=digest"),
            QStringLiteral("name=onvif,channel=1"),
            QStringLiteral("name=sdk,channel=2,vendor=2,type=8,channels=4,monitors=2,auth=digest"),
            QStringLiteral("name=badbasic,channel=0,auth=basic,fault=wronglogin"),
            QStringLiteral("name=baddigest,channel=2,vendor=2,auth=digest,fault=wronglogin"),
            QStringLiteral("name=badonvif,channel=1,fault=wronglogin"),
            QStringLiteral("name=silent,channel=0,fault=silent"),
            QStringLiteral("name=silentonvif,channel=1,fault=silent"),
            QStringLiteral("name=unknown,channel=0,fault=unknownmodel"),
            QStringLiteral("name=unknownonvif,channel=1,fault=unknownmodel"),
            QStringLiteral("name=garbage,channel=0,fault=badxml"),
            QStringLiteral("name=garbageonvif,channel=1,fault=badxml"),
            QStringLiteral("name=huge,channel=0,fault=huge+long"),
            QStringLiteral("name=hugeonvif,channel=1,fault=huge"),
        };
        QStringList args;
        // Each device becomes two arguments, the option and its text, so the 15 devices above make
        // 30.
        for (const QString &d : devices)
            args << QStringLiteral("--device") << d;
        if (!s_sim->start(args)) {
            delete s_sim;
            s_sim = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete s_sim;
        s_sim = nullptr;
    }
    void SetUp() override { ASSERT_NE(s_sim, nullptr) << "simulator did not start"; }
    // Takes the channel from the simulator, so a device can be moved to another channel in the
    // list above without touching the tests that look it up here.
    static quint16 channelOf(const QString &name) { return quint16(s_sim->device(name).channel); }
    static inline DiscoverySim *s_sim = nullptr;
};

TEST_F(DevSearchRequests, DeviceInformationStatusTable)
{
    // Kinds of fault and their statuses: a refused login gives 103, silence 102, an unknown model
    // 107 and unreadable XML 109, whichever channel the device is on. The two huge devices have a
    // test of their own.
    struct Case {
        const char *device;
        int status;
    } cases[] = {
        {"basic", 0},        {"digest", 0},       {"onvif", 0},          {"sdk", 0},
        {"badbasic", 103},   {"baddigest", 103},  {"badonvif", 103},     {"silent", 102},
        {"silentonvif", 102}, {"unknown", 107},   {"unknownonvif", 107}, {"garbage", 109},
        {"garbageonvif", 109},
    };
    // One object serves the whole table, so a query that failed must not disturb the next one.
    DevSearch search;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        _CONNECTION_INFO_T conn = s_sim->connection(QLatin1String(c.device));
        _RT_DEVICEINFO status = RT_DEVICEINFO_FAILED;
        QElapsedTimer clock;
        clock.start();
        // The caller owns the returned object; unique_ptr frees it. The 1500 is the time-out in
        // milliseconds.
        std::unique_ptr<QDeviceInfo> info(search.GetDeviceInfo(&conn, channelOf(QLatin1String(c.device)), 1500, status));
        EXPECT_EQ(int(status), c.status);
        // An object comes back exactly when the status is 0; a failed query gives no half-filled
        // one.
        EXPECT_EQ(bool(info), c.status == 0);
        // Leaves room above one time-out of 1500 ms, but three of them in a row would take 4500 ms
        // and fail.
        EXPECT_LT(clock.elapsed(), 4000);
    }
}

TEST_F(DevSearchRequests, AClosedPortOrASilentDeviceEndsWithinTheDefaultTimeOut)
{
    DevSearch search;
    _CONNECTION_INFO_T closed = s_sim->connection(QStringLiteral("basic"));
    // The copy of a working connection is turned to a port on which nothing listens, so the
    // connection is refused rather than left unanswered.
    closed.port = orvtest::freeTcpPort();
    closed.address = QStringLiteral("127.0.0.1");
    _CONNECTION_INFO_T silent = s_sim->connection(QStringLiteral("silent"));
    for (_CONNECTION_INFO_T *c : {&closed, &silent}) {
        // Starts as success, so the expected status below can come from the call alone.
        _RT_DEVICEINFO status = RT_DEVICEINFO_OK;
        QElapsedTimer clock;
        clock.start();
        // A time-out of 0 stands for the default, which is why the limit below is built from
        // kDefaultTimeoutMs.
        EXPECT_EQ(search.GetDeviceInfo(c, 0, 0, status), nullptr);
        EXPECT_EQ(status, RT_DEVICEINFO_NO_CONNECTION);
        EXPECT_LT(clock.elapsed(), DevSearch::kDefaultTimeoutMs + 1500);
    }
}

TEST_F(DevSearchRequests, EveryGetterIsFilledForEachKindOfDevice)
{
    DevSearch search;
    // One device per channel: basic is on 0, onvif on 1 and sdk on 2.
    for (const char *name : {"basic", "onvif", "sdk"}) {
        SCOPED_TRACE(name);
        const SimDevice d = s_sim->device(QLatin1String(name));
        _CONNECTION_INFO_T conn = s_sim->connection(QLatin1String(name));
        _RT_DEVICEINFO status = RT_DEVICEINFO_FAILED;
        std::unique_ptr<QDeviceInfo> info(search.GetDeviceInfo(&conn, quint16(d.channel), 0, status));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->getDeviceStatus(), 0);
        EXPECT_FALSE(info->getModelName().isEmpty());
        EXPECT_FALSE(info->getModelFullName().isEmpty());
        EXPECT_EQ(info->getIpAddress(), d.address);
        EXPECT_EQ(info->getMacName(), d.mac);
        // The same MAC in two forms: getMacName keeps the colons, getMacAdress drops them. The
        // copy is needed because remove() changes the string it is called on and d is const.
        EXPECT_EQ(info->getMacAdress(), QString(d.mac).remove(QLatin1Char(':')));
        EXPECT_EQ(info->getVersion(), QStringLiteral("2.4.1"));
        EXPECT_EQ(info->getHttpPort(), d.httpPort);
        EXPECT_EQ(info->getUserName(), DiscoverySim::user());
        EXPECT_EQ(info->getUserPassword(), DiscoverySim::password());
        EXPECT_NE(info->getRTSPPort(), 0);
        EXPECT_FALSE(info->getSubnetMask().isEmpty());
        // Channel 1 devices are asked over ONVIF and have their streams checked by URL and encoder
        // settings. The other branch covers getters such as the options and the configuration
        // text, which are checked for channels 0 and 2.
        if (d.channel == 1) {
            EXPECT_EQ(info->getModelVendor(), DEVICE_VENDOR_FAMILY);
            EXPECT_EQ(info->getModelTypeName(), QStringLiteral("ONVIF"));
            EXPECT_EQ(info->getMaxChannel(), 1);
            EXPECT_EQ(info->getRTSPPort(), 8554);
            ASSERT_EQ(info->getStreamInfoCount(), 2);
            _STREAMINFO s;
            ASSERT_TRUE(info->getStreamInfo(0, s));
            EXPECT_EQ(s.url, QStringLiteral("rtsp://%1:8554/prof0").arg(d.address));
            EXPECT_EQ(s.codec, QStringLiteral("H264"));
            EXPECT_EQ(s.resolution, QStringLiteral("1920x1080"));
            EXPECT_EQ(s.fps, 25);
            EXPECT_EQ(s.gop, 50);
        } else {
            EXPECT_FALSE(info->getZeroConfAddress().isEmpty());
            EXPECT_EQ(info->GetOptions(), QStringLiteral("audio=1;io=2"));
            EXPECT_EQ(info->GetConfigTxt(), QStringLiteral("[video]\nfps=30\n"));
            // Looks a value up by its name; it has to agree with the typed getter. The next check
            // shows that an unknown name gives the fallback passed in.
            EXPECT_EQ(info->getParamValueToString(QStringLiteral("model_type_name")), info->getModelTypeName());
            EXPECT_EQ(info->getParamValueToString(QStringLiteral("nothing"), QStringLiteral("dflt")),
                      QStringLiteral("dflt"));
            ASSERT_EQ(info->getStreamInfoCount(), 2);
            _STREAMINFO s;
            ASSERT_TRUE(info->getStreamInfo(1, s));
            EXPECT_EQ(s.codec, QStringLiteral("MJPEG"));
            EXPECT_EQ(s.width, 640);
            EXPECT_EQ(s.bitrate, 512);
            EXPECT_EQ(s.streamId, 1);
            // Two streams mean indexes 0 and 1; the first index past them is refused by the return
            // value.
            EXPECT_FALSE(info->getStreamInfo(2, s));
        }
        // These figures go back to the sdk device's description in SetUpTestSuite: vendor=2,
        // type=8, channels=4 and monitors=2.
        if (d.channel == 2) {
            EXPECT_EQ(info->getModelVendor(), DEVICE_VENDOR_SDK);
            EXPECT_EQ(info->getModelType(), DISCOVERY_DEV_DECODER);
            EXPECT_EQ(info->getMaxChannel(), 4);
            EXPECT_EQ(info->getMaxMonitor(), 2);
        }
    }
}

TEST_F(DevSearchRequests, HugeCountsAndLongTextsAreCut)
{
    DevSearch search;
    // Has to exist before the query, or the message about the cut count would be missed.
    orvtest::LogCapture log;
    _CONNECTION_INFO_T conn = s_sim->connection(QStringLiteral("huge"));
    _RT_DEVICEINFO status = RT_DEVICEINFO_FAILED;
    std::unique_ptr<QDeviceInfo> info(search.GetDeviceInfo(&conn, 0, 0, status));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->getMaxChannel(), QDeviceInfo::kMaxChannels);
    EXPECT_EQ(info->getMaxMonitor(), QDeviceInfo::kMaxMonitors);
    EXPECT_LE(info->getStreamInfoCount(), QDeviceInfo::kMaxStreams);
    // The object's text may be far longer than the 64-byte model name of DEVICE_INFO_T; the two
    // have separate limits.
    EXPECT_EQ(info->getModelFullName().size(), 300);
    bool logged = false;
    // Looks through the captured messages for the one that names the count as the device sent it,
    // whatever else was logged around it.
    for (const auto &m : log.messages())
        logged = logged || m.text.contains(QLatin1String("channel count 1000000000 cut"));
    EXPECT_TRUE(logged);

    _CONNECTION_INFO_T onvif = s_sim->connection(QStringLiteral("hugeonvif"));
    std::unique_ptr<QDeviceInfo> many(search.GetDeviceInfo(&onvif, 1, 0, status));
    ASSERT_TRUE(many);
    // An exact match here, where the first device is held to an upper bound: this one offers more
    // streams than the limit and must fill it.
    EXPECT_EQ(many->getStreamInfoCount(), QDeviceInfo::kMaxStreams);
}

TEST_F(DevSearchRequests, RequestsReachTheDeviceInOrderWithTheirArguments)
{
    const QString p = QStringLiteral("REQ ");
    // Gives one device's requests with the front cut off. For "REQ basic system.cgi action=reboot"
    // that is 4 + 5 + 1 = 10 characters, leaving "system.cgi action=reboot". The space after the
    // name keeps out devices whose names merely begin the same way.
    auto of = [&](const char *name) {
        QStringList out;
        for (const QString &l : s_sim->lines(p + QLatin1String(name) + QLatin1Char(' ')))
            out << l.mid(p.size() + int(strlen(name)) + 1);
        return out;
    };
    // The simulator serves the whole suite: only this case's requests.
    const int earlier[] = {int(of("basic").size()), int(of("digest").size()), int(of("onvif").size())};
    DevSearch search;
    for (const char *name : {"basic", "digest", "onvif"}) {
        SCOPED_TRACE(name);
        const quint16 ch = channelOf(QLatin1String(name));
        const _CONNECTION_INFO_T c = s_sim->connection(QLatin1String(name));
        // The order of these four calls is the order of the expected lists below.
        EXPECT_TRUE(search.RequestReboot(c, ch));
        EXPECT_TRUE(search.RequestReset(c, ch));
        EXPECT_TRUE(search.RequestFactoryDefault(c, ch));
        EXPECT_TRUE(search.RequestAssignIp(c, QStringLiteral("10.1.2.3"), QStringLiteral("255.255.255.0"),
                                           QStringLiteral("10.1.2.254"), ch));
    }
    // Shared by basic and digest: the kind of login must not change what is asked of the device.
    const QStringList cgi = {
        QStringLiteral("system.cgi action=reboot"),
        QStringLiteral("system.cgi action=reset"),
        QStringLiteral("system.cgi action=default"),
        QStringLiteral("network.cgi ip=10.1.2.3 mask=255.255.255.0 gateway=10.1.2.254"),
    };
    // Skips the lines counted before the calls, so the result does not depend on which tests ran
    // earlier.
    EXPECT_EQ(of("basic").mid(earlier[0]), cgi);
    EXPECT_EQ(of("digest").mid(earlier[1]), cgi);
    EXPECT_EQ(of("onvif").mid(earlier[2]), (QStringList{
                               QStringLiteral("SystemReboot"),
                               QStringLiteral("SetSystemFactoryDefault Soft"),
                               QStringLiteral("SetSystemFactoryDefault Hard"),
                               QStringLiteral("GetNetworkInterfaces"),
                               QStringLiteral("SetNetworkDefaultGateway gateway=10.1.2.254"),
                               QStringLiteral("SetNetworkInterfaces token=eth0 address=10.1.2.3 prefix=24"),
                           }));
}

TEST_F(DevSearchRequests, RefusedLoginsAndBadArgumentsSendNothingThatLands)
{
    DevSearch search;
    const _CONNECTION_INFO_T bad = s_sim->connection(QStringLiteral("badbasic"));
    EXPECT_FALSE(search.RequestReboot(bad, 0));
    const _CONNECTION_INFO_T ok = s_sim->connection(QStringLiteral("digest"));
    const int before = s_sim->lines(QStringLiteral("REQ digest network.cgi")).size();
    // A text that is not an address never reaches the device's query.
    EXPECT_FALSE(search.RequestAssignIp(ok, QStringLiteral("10.0.0.1&action=x"), QStringLiteral("255.0.0.0"),
                                        QString(), 0));
    // The mask has ones again after zeros, so no prefix length can express it, and it is refused
    // although it reads as a valid address.
    EXPECT_FALSE(search.RequestAssignIp(ok, QStringLiteral("10.0.0.1"), QStringLiteral("255.0.255.0"), QString(), 0));
    EXPECT_EQ(s_sim->lines(QStringLiteral("REQ digest network.cgi")).size(), before);
    // Covers the whole suite, including the status table's query of the same device: a request
    // with a refused login leaves no REQ line.
    EXPECT_TRUE(s_sim->lines(QStringLiteral("REQ badbasic")).isEmpty());
}

// ---- the record and the probe codec on their own ----

namespace {

// An answer as a channel 0 device sends it, with a value for each text that the golden record
// below expects. The MAC is in lower case without separators, so the parser has to rewrite it.
const char kOwnMatch[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
    "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" xmlns:ds=\"urn:orvalite2:devsearch\">"
    "<s:Header><a:RelatesTo>urn:uuid:1</a:RelatesTo></s:Header><s:Body><d:ProbeMatches><d:ProbeMatch>"
    "<a:EndpointReference><a:Address>urn:uuid:5ea4c400-0000-0000-0000-000000000007</a:Address>"
    "</a:EndpointReference><d:Types>ds:IpDevice</d:Types><d:XAddrs>http://127.0.1.8:8080/x</d:XAddrs>"
    "<ds:Device><ds:Name>Lobby</ds:Name><ds:Model>IPC-A100</ds:Model><ds:Mac>001a2b0000aa</ds:Mac>"
    "<ds:Address>127.0.1.8</ds:Address><ds:ZeroConf>169.254.1.8</ds:ZeroConf><ds:Mask>255.0.0.0</ds:Mask>"
    "<ds:Gateway>127.0.0.1</ds:Gateway><ds:Firmware>2.4.1</ds:Firmware><ds:ModelType>SModel</ds:ModelType>"
    "<ds:RtspPort>554</ds:RtspPort><ds:HttpPort>8080</ds:HttpPort><ds:HttpsPort>443</ds:HttpsPort>"
    "<ds:Ssl>1</ds:Ssl></ds:Device></d:ProbeMatch></d:ProbeMatches></s:Body></s:Envelope>";

// Copies the text without its NUL. The buffer must be zero-filled beforehand to supply the
// terminator, and the caller has to keep offset plus length inside it.
void Put(QByteArray &bytes, int offset, const char *text)
{
    memcpy(bytes.data() + offset, text, strlen(text));
}

} // namespace

TEST(DevSearchRecord, GoldenBytesOfASimulatedMatch)
{
    const QList<DEVICE_INFO_T> found = devsearch::ParseProbeMatches(kOwnMatch, 0, QStringLiteral("127.0.1.8"));
    ASSERT_EQ(found.size(), 1);
    // Starts as zeros over the full record size, so the unused rest of each field and the fields
    // not set below must be zero in the parsed record too.
    QByteArray golden(910, '\0');
    Put(golden, 0, "Lobby");
    Put(golden, 64, "IPC-A100");
    Put(golden, 128, "00:1A:2B:00:00:AA");
    Put(golden, 160, "127.0.1.8");
    Put(golden, 224, "169.254.1.8");
    Put(golden, 288, "255.0.0.0");
    Put(golden, 352, "127.0.0.1");
    Put(golden, 416, "2.4.1");
    Put(golden, 576, "SModel");
    Put(golden, 640, "urn:uuid:5ea4c400-0000-0000-0000-000000000007");
    const uchar tail[] = {0x2A, 0x02, 0x90, 0x1F, 0xBB, 0x01, 1, 1, 0, 0, 0, 0, 0, 0};
    // The numeric fields end the record: offset 896 plus these 14 bytes gives 910.
    memcpy(golden.data() + 896, tail, sizeof tail);
    // Views the record as raw bytes, so a moved field, a changed width or added padding in
    // DEVICE_INFO_T shows up here.
    const QByteArray got(reinterpret_cast<const char *>(&found.first()), int(sizeof(DEVICE_INFO_T)));
    EXPECT_EQ(got.toHex(' ').toStdString(), golden.toHex(' ').toStdString());
}

TEST(DevSearchRecord, HostileMatchesGiveBoundedTerminatedRecords)
{
    const QString longName(300, QLatin1Char('N'));
    // Stops inside an open ds:Device element. A case puts its own fields after it and closes with
    // tail; leaving tail out gives the unclosed document.
    const QByteArray head =
        "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" xmlns:ds=\"urn:orvalite2:devsearch\">"
        "<s:Body><d:ProbeMatches><d:ProbeMatch><d:Types>ds:IpDevice</d:Types><ds:Device>";
    const QByteArray tail = "</ds:Device></d:ProbeMatch></d:ProbeMatches></s:Body></s:Envelope>";
    // records is the number of records the datagram must yield; 0 means that it is dropped as a
    // whole.
    struct Case {
        const char *what;
        QByteArray datagram;
        int records;
    } cases[] = {
        {"long texts",
         head + "<ds:Name>" + longName.toUtf8() + "</ds:Name><ds:Model>" + longName.toUtf8() + "</ds:Model><ds:Firmware>"
             + QByteArray(300, 'F') + "</ds:Firmware><ds:ModelType>" + QByteArray(300, 'T') + "</ds:ModelType>"
             + "<ds:RtspPort>1000000000</ds:RtspPort>" + tail,
         1},
        // Two-byte characters cut at 63 bytes would split one.
        {"cut inside a character", head + "<ds:Name>" + QString(100, QChar(0x00E9)).toUtf8() + "</ds:Name>" + tail, 1},
        {"missing fields", head + tail, 1},
        {"no XML", QByteArray(2000, 'x'), 0},
        {"unclosed", head + "<ds:Name>x", 0},
        {"a DTD", "<!DOCTYPE s [<!ENTITY e \"x\">]>" + head + "<ds:Name>&e;</ds:Name>" + tail, 0},
        {"another channel's type", QByteArray(head).replace("ds:IpDevice", "ds:IpDeviceV2") + tail, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<DEVICE_INFO_T> found = devsearch::ParseProbeMatches(c.datagram, 0, QStringLiteral("127.0.1.9"));
        ASSERT_EQ(found.size(), c.records);
        for (const DEVICE_INFO_T &r : found) {
            // The last byte of each field must be NUL, which leaves 63 bytes of text in a field of
            // 64.
            for (const auto &[field, width] : std::initializer_list<std::pair<const char *, size_t>>{
                     {r.deviceName, 64}, {r.modelName, 64}, {r.firmware, 32}, {r.modelType, 64}, {r.secondId, 256}})
                EXPECT_EQ(field[width - 1], '\0');
            // None of these datagrams carries a ds:Address, so the address has to come from the
            // sender passed as the third argument.
            EXPECT_EQ(DeviceInfoText(r.ipAddress), QStringLiteral("127.0.1.9"));
            // A missing port and one out of range both give 0. Merely cut to 16 bits, 1000000000
            // would have come out as 51712.
            EXPECT_EQ(r.rtspPort, 0);
            EXPECT_TRUE(QString::fromUtf8(r.deviceName).isValidUtf16());
            // The accented name is 200 bytes long. Of the 63 that fit, 31 characters take 62; half
            // of the 32nd would decode to the replacement character.
            EXPECT_FALSE(DeviceInfoText(r.deviceName).contains(QChar::ReplacementCharacter));
        }
        // The QByteArray makes this a comparison of contents; two plain char pointers would be
        // compared by address.
        if (c.records && QByteArray(c.what) == "long texts") {
            EXPECT_EQ(DeviceInfoText(found.first().deviceName), longName.left(63));
            EXPECT_EQ(DeviceInfoText(found.first().firmware), QString(31, QLatin1Char('F')));
        }
    }
}

TEST(DevSearchRecord, ReaderNeverPassesTheFieldWidth)
{
    DEVICE_INFO_T r;
    memset(&r, 'A', sizeof r);   // no NUL anywhere, as a foreign copy might hold
    // Ends at the field's 32 bytes; a reader that looked for a NUL would run on into the next
    // field.
    EXPECT_EQ(DeviceInfoText(r.macAddress), QString(32, QLatin1Char('A')));
    EXPECT_EQ(DeviceInfoText(r.secondId).size(), 256);
    SetDeviceInfoText(r.macAddress, QStringLiteral("00:11:22:33:44:55"));
    EXPECT_EQ(DeviceInfoText(r.macAddress), QStringLiteral("00:11:22:33:44:55"));
    // ipAddress follows macAddress directly in the record, so its untouched first byte shows that
    // the setter stayed inside its own field.
    EXPECT_EQ(r.ipAddress[0], 'A');
}

TEST(DevSearchRecord, MetaTypesAreRegistered)
{
    DevSearch::RegisterMetaTypes();
    // Looked up by name, as Qt does for queued signals; the size agrees with the golden record's.
    EXPECT_EQ(QMetaType::sizeOf(QMetaType::type("DEVICE_INFO_T")), 910);
    // The name without a star is registered for the pointer type, so both must give the same id.
    EXPECT_EQ(QMetaType::type("QDeviceInfo"), qMetaTypeId<QDeviceInfo *>());
}

TEST(DevSearchRecord, MacTextsTakeOneForm)
{
    // Twelve hex digits are accepted in either case, with colons, dashes or nothing between them.
    // Other input gives an empty text: a letter that is no hex digit, fourteen digits, or nothing
    // at all.
    const struct {
        const char *in, *out;
    } cases[] = {
        {"001122aabbcc", "00:11:22:AA:BB:CC"}, {"00-11-22-aa-bb-cc", "00:11:22:AA:BB:CC"},
        {"00:11:22:AA:BB:CC", "00:11:22:AA:BB:CC"}, {"0011ZZ2233", ""}, {"001122aabbccdd", ""}, {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NormalizeMacText(QLatin1String(c.in)), QLatin1String(c.out)) << c.in;
}

// onvif-util probes on port 3702 with multicast loop off on the default
// interface, so it sees loopback devices only inside a network namespace of
// its own where lo carries the multicast route.
TEST(DevSearchOnvifTools, OnvifUtilListsTheSimulatedOnvifDevices)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/onvif-util")))
        GTEST_SKIP() << "onvif-util (Debian onvif-tools) is not installed";
    // Tries the namespace with a command that does nothing, so a machine that forbids it skips the
    // test instead of failing it.
    const orvtest::ProcessResult probe =
        orvtest::runProcess(QStringLiteral("/usr/bin/unshare"), {QStringLiteral("-n"), QStringLiteral("/bin/true")});
    if (!probe.finished || probe.exitCode != 0)
        GTEST_SKIP() << "no private network namespace can be made here (unshare -n refused)";
    const QString script = orvtest::sourceDir() + QStringLiteral("/tests/sim/discovery/discovery_sim.py");
    // unshare starts the simulator in a new network namespace, and the simulator starts onvif-util
    // from there, so that both share the same loopback.
    const orvtest::ProcessResult run = orvtest::runProcess(
        QStringLiteral("/usr/bin/unshare"),
        {QStringLiteral("-n"), QStringLiteral("/usr/bin/python3"), script, QStringLiteral("--netns"),
         QStringLiteral("--port"), QStringLiteral("3702"), QStringLiteral("--fleet"), QStringLiteral("6"),
         QStringLiteral("--run"), QStringLiteral("/usr/bin/onvif-util"), QStringLiteral("-a")},
        {}, 90000);
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    const QString out = QString::fromUtf8(run.out);
    // Without this end marker an empty or short list could just mean that the tool was cut off.
    ASSERT_TRUE(out.contains(QLatin1String("RUN-END"))) << out.toStdString() << run.err.toStdString();
    // What onvif-util printed: the fleet's ONVIF devices (the 2nd and 5th)
    // with their names and hardware from the probe match, nothing else.
    QStringList listed;
    // Tool output comes back with "RUN " in front; mid(4) takes those four characters off again.
    for (const QString &l : out.split(QLatin1Char('\n')))
        if (l.startsWith(QLatin1String("RUN 127.")))
            listed << l.mid(4);
    // The devices answer the probe side by side, so the order is theirs.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("127.0.1.2 (Device 02 OnvifCam-2)"),
                                   QStringLiteral("127.0.1.5 (Device 05 OnvifCam-2)")}))
        << out.toStdString();
}
