// Devport3's setup object in process: its login outcomes and a firmware
// upload against the PWT DVR simulator, with the codes 80 and 81 the host's
// notify handlers get (the value in the payload field).
#include "pwt_peer.h"
#include "recordinghost.h"

#include <common/serialization.h>
#include <devport3/core/devport3setup.h>
#include <devport3/pwt/iopool.h>
#include <pdi/pdiparams.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

using namespace devport3;

namespace {

QString ConnXml(quint16 port, const QString &password = QStringLiteral("secret"))
{
    CPDISetupConnParam p;
    p.SetAddress(QStringLiteral("127.0.0.1"));
    p.SetPort(port);
    p.SetUser(QStringLiteral("admin"));
    p.SetPassword(password);
    p.SetOemCode(0x0102);
    return CXmlSerializer::ToText(p);
}

class SetupObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        pwttest::InstallTestMask();
        CPwtConnection::SetWaitScale(100);  // the 5 s login wait lasts 500 ms
        StartIoServicePool();
        object = std::make_unique<CPDISetup>();
        object->RegisterNotifyHandler(&RecordingHost::OnNotify, &host);
    }
    void TearDown() override
    {
        object->Uninitialize();
        object.reset();
        StopIoServicePool();
        CPwtConnection::SetWaitScale(1000);
    }

    RecordingHost host;
    std::unique_ptr<CPDISetup> object;
};

} // namespace

TEST_F(SetupObject, LoginOutcomes)
{
    pwttest::PwtSim sim;
    ASSERT_TRUE(sim.start({"--setup"}));
    EXPECT_FALSE(object->ShowSetup());
    EXPECT_TRUE(object->OpenSetup(QString()));
    EXPECT_TRUE(object->OpenSetup(QStringLiteral("<x")));

    EXPECT_FALSE(object->Connect(ConnXml(sim.port(), QStringLiteral("wrong"))));
    EXPECT_FALSE(object->IsConnected());
    ASSERT_TRUE(object->Connect(ConnXml(sim.port())));
    EXPECT_TRUE(object->IsConnected());
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^LOGIN conn=\\d+ form=scrambled session=\\d+ field44=1 oem=0,2 user=admin ok$")));
    object->Disconnect();
    EXPECT_FALSE(object->IsConnected());

    // The second form: OEM code 0.
    ASSERT_TRUE(object->Connect2(QStringLiteral("127.0.0.1"), sim.port(), QStringLiteral("admin"),
                                 QStringLiteral("secret")));
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^LOGIN conn=\\d+ form=scrambled session=\\d+ field44=1 oem=0,0 user=admin ok$")));
    object->Disconnect();

    // A text that does not parse is not refused: the login goes ahead with
    // the defaults (no address, port 0), which the session cannot reach.
    // With the full 5 s login wait, a call that waited for a reply is far
    // beyond the bound, whatever the machine's load.
    CPwtConnection::SetWaitScale(1000);
    const int connections = sim.count(QStringLiteral("^CONN "));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(object->Connect(QStringLiteral("<ConnectionInfo><Address>127.0.0.1")));
    EXPECT_FALSE(object->UIThread().Reconnect());
    EXPECT_LT(timer.elapsed(), 2500);
    EXPECT_EQ(sim.count(QStringLiteral("^CONN ")), connections);
    EXPECT_TRUE(host.Notifies().empty());
}

TEST_F(SetupObject, AnUploadReportsItsProgressAndResultAsCodes80And81)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("received.bin"));
    const QString firmware = dir.filePath(QStringLiteral("fw.bin"));
    QByteArray bytes;
    for (int i = 0; i < 5000; ++i)
        bytes.append(char(i * 7 + 3));
    ASSERT_TRUE(orvtest::writeFile(firmware, bytes));

    // Not logged in: refused at once, and nothing is reported.
    EXPECT_FALSE(object->UpgradeFirmware(firmware));
    EXPECT_TRUE(host.Notifies().empty());

    pwttest::PwtSim sim;
    ASSERT_TRUE(sim.start({"--setup", "--fw-out", out}));
    ASSERT_TRUE(object->Connect(ConnXml(sim.port())));
    ASSERT_TRUE(object->UpgradeFirmware(firmware));
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            for (const HostNotify &n : host.Notifies())
                if (n.code == 80 && n.payload == 100)
                    return true;
            return false;
        },
        15000));
    std::vector<intptr_t> progress;
    for (const HostNotify &n : host.Notifies()) {
        ASSERT_TRUE(n.code == 80 || n.code == 81) << n.code;
        if (n.code == 80)
            progress.push_back(n.payload);
        else
            EXPECT_EQ(n.payload, 0);  // the session's status for a good step
        EXPECT_EQ(n.value, 0);
    }
    EXPECT_EQ(progress, (std::vector<intptr_t>{5, 10, 20, 77, 90, 90, 100}));
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^FWDONE conn=1 bytes=5000 blocks=3$")));
    QFile received(out);
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_EQ(received.readAll(), bytes);

    // What the session reports goes out as it stands.
    host.Clear();
    object->OnUpgradeProgress(42);
    object->OnUpgradeResult(3);
    const std::vector<HostNotify> n = host.Notifies();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].code, 80);
    EXPECT_EQ(n[0].payload, 42);
    EXPECT_EQ(n[1].code, 81);
    EXPECT_EQ(n[1].payload, 3);
}
