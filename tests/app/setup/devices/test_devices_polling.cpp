// The Devices page's firmware poller against camera simulators on loopback:
// what it reads, what it skips, and how it ends while a device is slow.
#include "../setupfixture.h"

#include "../../../sim/camera/camera_peer.h"
#include "../../../shared/common/tlspeer.h"

#include <common/certificatepins.h>

#include <setup/devices/qpollingcamerastatus.h>
#include <setup/trees/qsetupdevicetreelistmodel.h>
#include <setup/trees/qsetupdevicetreeview.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QUuid>

#include <memory>

namespace {

// Runs the parser over a table of texts. Only the line feed splits lines, and a line counts only
// if it holds exactly one equals sign, so "firmware=2.1.4\r\n" yields "2.1.4\r" with the carriage
// return still attached. The polling tests below expect that trailing character in the stored
// firmware.
TEST(ConfigLines, SplitsAtLineBreaksAndSingleEquals)
{
    struct Case {
        const char *name;
        QByteArray text;
        QMap<QString, QString> expected;
    };
    const Case cases[] = {
        {"a CR before the line break stays", "firmware=2.1.4\r\n", {{"firmware", "2.1.4\r"}}},
        {"two equals signs: ignored", "firmware=a=b\r\n", {}},
        {"no equals sign: ignored", "firmware\nmodel=X", {{"model", "X"}}},
        {"a later key wins", "a=1\na=2\n", {{"a", "2"}}},
        {"empty key and value are kept", "=\n=v\n", {{"", "v"}}},
        {"nothing is trimmed", " k = v \n", {{" k ", " v "}}},
        {"UTF-8", "name=Caméra\n", {{"name", QString::fromUtf8("Caméra")}}},
        {"empty text", "", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseKeyValueLines(c.text), c.expected) << c.name;
}

// Holds the device tree and the poller working on it. The poller gets a plain pointer to the tree,
// so the tree must exist before polling starts and outlive the poller.
class DevicesPolling : public SetupSkinTest
{
protected:
    void SetUp() override
    {
        SetupSkinTest::SetUp();
        REQUIRE_SKIN();
        tree = std::make_unique<QSetupDeviceTreeView>(nullptr, 0, &container);
        ASSERT_TRUE(tree->addModel(QStringLiteral("all"), true));
    }
    void TearDown() override
    {
        // The poller goes first: destroying it waits for a request under way, and it still points
        // to the tree until then.
        poller.reset();
        tree.reset();
        SetupSkinTest::TearDown();
    }

    // Builds a loopback device whose firmware starts as "old", the marker by which tests tell an
    // untouched record from one the poller wrote. The fresh UUID keeps records distinct.
    static TySpDeviceInfo device(int type, quint16 port, const QString &firmware = QStringLiteral("old"))
    {
        TySpDeviceInfo d(new DEVICE_INFO);
        d->SetUuid(QUuid::createUuid().toString());
        d->SetDeviceType(type);
        d->SetAddress(QStringLiteral("127.0.0.1"));
        d->SetHttpPort(port);
        d->SetID(QStringLiteral("admin"));
        d->SetPassword(QStringLiteral("secret"));
        d->SetFirmware(firmware);
        return d;
    }
    void add(const TySpDeviceInfo &d, const QList<TySpDeviceInfo> &channels = {})
    {
        tree->addDevice(d, 0);
        for (const TySpDeviceInfo &c : channels) {
            // The channel needs its recorder's identifier before it is put beneath it in the tree.
            c->SetParentUuid(d->GetUuid());
            tree->addDeviceItem(d, c);
        }
    }
    // Gives the poller its tree before the thread starts and leaves the pause between passes at
    // its default. A test that needs another pause builds the poller itself.
    void startPolling()
    {
        poller = std::make_unique<QPollingCameraStatus>();
        poller->setTreeView(tree.get());
        poller->start();
    }

    std::unique_ptr<QSetupDeviceTreeView> tree;
    std::unique_ptr<QPollingCameraStatus> poller;
};

// A port with nothing behind it: bound, then closed again.
quint16 deadPort()
{
    // Listening without naming a port lets the system choose a free one. The number is read while
    // the socket still listens, and the destructor closes it on return.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

TEST_F(DevicesPolling, ReadsFirmwareAndSkipsChannelsAndOnvifCameras)
{
    camtest::CameraSim good, odd, skipped;
    ASSERT_TRUE(good.start());
    ASSERT_TRUE(odd.start());
    ASSERT_TRUE(skipped.start());
    ASSERT_TRUE(good.control(QStringLiteral("/sim/config?firmware=2.1.4")));
    // %3D is an escaped equals sign, so the device reports "firmware=a=b", a line the parser
    // ignores for having two of them.
    ASSERT_TRUE(odd.control(QStringLiteral("/sim/config?firmware=a%3Db")));

    const TySpDeviceInfo onvif = device(ONVIF_CAMERA, skipped.port());
    const TySpDeviceInfo nvr = device(NVR, deadPort());
    // The channel shares the ONVIF camera's simulator, so a single request count of zero at the
    // end covers both.
    const TySpDeviceInfo channel = device(CHILD_CAMERA, skipped.port());
    const TySpDeviceInfo threeParts = device(ZELKOR_CAMERA, odd.port());
    const TySpDeviceInfo camera = device(ZELKOR_CAMERA, good.port());
    add(onvif);
    add(nvr, {channel});
    add(threeParts);
    add(camera);  // last: once it has its answer, the others had their turn
    QList<TySpDeviceInfo> listed;
    ASSERT_TRUE(tree->getDeviceList(listed));
    // The list order matters: a channel follows its recorder and the good camera stands last,
    // which is what lets its answer signal that the others were passed.
    ASSERT_EQ(listed, (QList<TySpDeviceInfo>{onvif, nvr, channel, threeParts, camera}));

    startPolling();
    // Waits for any change, not for the expected value, so a wrong firmware shows up in the
    // comparison below instead of as a timeout.
    ASSERT_TRUE(orvtest::waitUntil([&] { return camera->GetFirmware() != QLatin1String("old"); }, 20000));
    EXPECT_EQ(camera->GetFirmware(), QStringLiteral("2.1.4\r"));
    // Shows that this device was asked and answered with 200, so its unchanged record comes from
    // the ignored line and not from a missed turn.
    EXPECT_TRUE(odd.waitFor(QStringLiteral("^REQ /config.txt auth=none status=200$")));
    EXPECT_EQ(threeParts->GetFirmware(), QStringLiteral("old"));
    EXPECT_EQ(nvr->GetFirmware(), QStringLiteral("old"));
    EXPECT_EQ(onvif->GetFirmware(), QStringLiteral("old"));
    EXPECT_EQ(channel->GetFirmware(), QStringLiteral("old"));
    EXPECT_EQ(skipped.count(QStringLiteral("^REQ ")), 0);
}

// Pins that either match every certificate or none.
class SwitchablePins : public ICertificatePinStore {
public:
    QString storedPin(const QString &, quint16) override { return trusted ? served : QStringLiteral("00"); }
    // Storing does nothing, so the flag alone decides whether the certificate matches.
    void storePin(const QString &, quint16, const QString &) override {}
    // Atomic because the test flips it while the polling thread is running.
    std::atomic<bool> trusted{false};
    QString served;
};

// A device whose HTTPS certificate no longer matches its pin: its row shows
// the failed status and says why, its firmware is not read; once the
// certificate is trusted again the next pass clears both.
TEST_F(DevicesPolling, ARefusedCertificateMarksTheRowUntilItIsTrustedAgain)
{
    const QString dir = orvtest::makeTempDir(QStringLiteral("pollpins"));
    ASSERT_TRUE(tlspeer::makeCertificate(dir, "camera", {"-subj", "/CN=camera"}));
    ASSERT_TRUE(orvtest::writeFile(dir + "/config.txt",
                                   "HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\nfirmware=9.9.9\n"));
    orvtest::BackgroundProcess server;
    const quint16 port = tlspeer::startTlsPeer(server, dir, "camera");
    ASSERT_NE(port, 0) << server.output().constData();
    SwitchablePins pins;
    pins.served = CertificatePin(QSslCertificate::fromPath(dir + "/camera.pem").value(0));
    SetCertificatePinStore(&pins);
    // Unregisters the store on every way out, including a failed ASSERT. Being declared after the
    // pins, it runs before they are destroyed.
    struct Restore {
        ~Restore() { SetCertificatePinStore(nullptr); }
    } restore;

    const TySpDeviceInfo camera = device(ZELKOR_CAMERA, 0);
    camera->SetSslEnable(true);
    camera->SetHttpsPort(port);
    add(camera);
    QSetupDeviceTreeListModel *model = tree->getModel();
    ASSERT_NE(model, nullptr);
    // Looks the index up afresh on each call, since a kept QModelIndex may go stale when the model
    // changes.
    const auto row = [&] { return model->index(0, 0); };
    const auto tip = [&] { return row().data(Qt::ToolTipRole).toString(); };
    const auto status = [&] { return row().data(QSetupDeviceTreeListModel::kStatusRole).toInt(); };
    ASSERT_EQ(status(), 0);

    poller = std::make_unique<QPollingCameraStatus>();
    // A short pause brings the next pass round quickly, as this test needs one pass that is
    // refused and a later one that succeeds.
    poller->setPassPauseMs(50);
    poller->setTreeView(tree.get());
    poller->start();
    ASSERT_TRUE(orvtest::waitUntil([&] { return !tip().isEmpty(); }, 20000));
    EXPECT_TRUE(tip().contains(QStringLiteral("certificate has changed and is refused"))) << tip().toStdString();
    EXPECT_EQ(status(), 1);
    EXPECT_EQ(model->index(0, 4).data(Qt::ToolTipRole).toString(), tip()) << "every cell of the row says it";
    EXPECT_EQ(camera->GetFirmware(), QStringLiteral("old"));

    pins.trusted = true;
    ASSERT_TRUE(orvtest::waitUntil([&] { return camera->GetFirmware() == QLatin1String("9.9.9"); }, 20000));
    // Waited for separately, because the row may be cleared slightly after the firmware is
    // written.
    EXPECT_TRUE(orvtest::waitUntil([&] { return tip().isEmpty(); }, 5000));
    EXPECT_EQ(status(), 0);
}

TEST_F(DevicesPolling, AnErrorPageOrNoFirmwareLineKeepsTheRecord)
{
    camtest::CameraSim refused, bare, good;
    ASSERT_TRUE(refused.start());
    ASSERT_TRUE(bare.start());
    ASSERT_TRUE(good.start());
    // firmware=9 with status 404, and a page without the key.
    ASSERT_TRUE(refused.control(QStringLiteral("/sim/page?path=/config.txt&status=404&body=ZmlybXdhcmU9OQ")));
    // The status is 200 here, so only the missing key can keep this record unchanged.
    ASSERT_TRUE(bare.control(QStringLiteral("/sim/page?path=/config.txt&status=200&body=bW9kZWw9WA")));
    const TySpDeviceInfo a = device(ZELKOR_CAMERA, refused.port());
    const TySpDeviceInfo b = device(ZELKOR_CAMERA, bare.port());
    const TySpDeviceInfo c = device(ZELKOR_CAMERA, good.port());
    add(a);
    add(b);
    add(c);
    startPolling();
    // This camera was added last, so its answer means the other two have had their turn.
    ASSERT_TRUE(orvtest::waitUntil([&] { return c->GetFirmware() == QLatin1String("2.4.1\r"); }, 20000));
    EXPECT_EQ(refused.count(QStringLiteral("^REQ /config.txt auth=none status=404$")), 1);
    EXPECT_EQ(a->GetFirmware(), QStringLiteral("old"));
    EXPECT_EQ(b->GetFirmware(), QStringLiteral("old"));
}

TEST_F(DevicesPolling, AnAnswerForARemovedRowIsDropped)
{
    camtest::CameraSim slow, fast;
    ASSERT_TRUE(slow.start());
    ASSERT_TRUE(fast.start());
    ASSERT_TRUE(slow.control(QStringLiteral("/sim/delay?config=1")));
    const TySpDeviceInfo gone = device(ZELKOR_CAMERA, slow.port());
    const TySpDeviceInfo kept = device(ZELKOR_CAMERA, fast.port());
    add(gone);
    add(kept);
    startPolling();
    // The row may go only once its request is under way; removed earlier, the device might never
    // be asked and the test would prove nothing.
    ASSERT_TRUE(slow.waitFor(QStringLiteral("^DELAY ")));
    tree->removeDeviceAll(gone);
    // Results come back in order: the second one's arrival means the first was handled.
    ASSERT_TRUE(orvtest::waitUntil([&] { return kept->GetFirmware() == QLatin1String("2.4.1\r"); }, 20000));
    EXPECT_EQ(gone->GetFirmware(), QStringLiteral("old"));
}

TEST_F(DevicesPolling, DestroyingMidRequestWaitsForIt)
{
    camtest::CameraSim slow;
    ASSERT_TRUE(slow.start());
    ASSERT_TRUE(slow.control(QStringLiteral("/sim/delay?config=3")));
    const TySpDeviceInfo d = device(ZELKOR_CAMERA, slow.port());
    add(d);
    startPolling();
    ASSERT_TRUE(slow.waitFor(QStringLiteral("^DELAY ")));
    QElapsedTimer timer;
    timer.start();
    // Destruction blocks until the delayed request is finished, and the timer measures that.
    poller.reset();
    // The request was under way: the wait covers the rest of its delay.
    EXPECT_GE(timer.elapsed(), 500);
    // The upper bound catches a wait that goes on long after the answer.
    EXPECT_LT(timer.elapsed(), 8000);
    // The condition is never true, so this waits the full 50 ms and gives a late result the chance
    // to show in the check below.
    orvtest::waitUntil([] { return false; }, 50);
    EXPECT_EQ(d->GetFirmware(), QStringLiteral("old"));
}

TEST_F(DevicesPolling, ATreeWithoutMainModelEndsTheThread)
{
    // Unlike the fixture's tree, this one gets no addModel call. It is declared before the poller
    // and so outlives it.
    QSetupDeviceTreeView bare(nullptr, 0, &container);
    QPollingCameraStatus p;
    p.setTreeView(&bare);
    p.start();
    // A timed-out wait returns false, so true means the thread ended without being told to.
    EXPECT_TRUE(p.wait(5000));
}

} // namespace
