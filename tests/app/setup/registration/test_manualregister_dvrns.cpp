// The manual registration's DVRNS lookup against the DVRNS fake on
// loopback: the request bytes against one golden request, each reply mode,
// a server that never answers, and the lookup inside the connection check
// and Load. The fake and these tests share one test mask.
#include "../setupfixture.h"

#include <discovery_sim.h>
#include <testsupport.h>

#include <devices/deviceinfo.h>
#include <session/pdimanage.h>
#include <setup/registration/dvrnslookup.h>
#include <setup/registration/qmanualregisterdlg.h>
#include <widgets/colorcheckbox.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoralineedit.h>
#include <widgets/panelseams.h>

#include <QLoggingCategory>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>

using ORVALITEV2::PanelSeams;

namespace {

// 50 bytes: i * 37 + 11, as the fake's and the PWT tests' mask.
dvrns::Mask testMask()
{
    dvrns::Mask m{};
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = uint8_t((i * 37 + 11) & 0xFF);
    return m;
}
QString testMaskHex()
{
    const dvrns::Mask m = testMask();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(m.data()), int(m.size())).toHex());
}

// The fake's GOLDEN_ABCDEFGHIJ: header, the first 8 id bytes and 9 zero
// bytes under the mask, zero bytes up to 76.
const QByteArray kGoldenAbcdefghij = QByteArray::fromHex("f16a040011004a72163eda82ae4633587da2c7ec11365b")
                                     + QByteArray(76 - 23, '\0');
const QByteArray kGoldenAb = QByteArray::fromHex("f16a040011004a72557a9fc4e90e33587da2c7ec11365b")
                             + QByteArray(76 - 23, '\0');

std::mutex g_logMutex;
QStringList g_log;
QtMessageHandler g_previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_log << text;
    }
    if (g_previous && type != QtDebugMsg)
        g_previous(type, context, text);
}

class DvrnsFake
{
public:
    bool start(const QString &address = QStringLiteral("127.0.0.1"), const QStringList &extra = {})
    {
        m_proc = std::make_unique<orvtest::BackgroundProcess>();
        QStringList args{orvtest::sourceDir() + QStringLiteral("/tests/sim/dvrns/dvrns_fake.py"),
                         QStringLiteral("--address"), address, QStringLiteral("--port"), QStringLiteral("0"),
                         QStringLiteral("--mask"), testMaskHex()};
        args += extra;
        if (!m_proc->start(QStringLiteral("/usr/bin/python3"), args) || !m_proc->waitForOutput("READY ", 20000))
            return false;
        if (!orvtest::waitUntil([&] { return readyPort() != 0; }, 5000))
            return false;
        // The lookup asks the sessions' server at the setting's port.
        QSettings().setValue(QStringLiteral("Dvrns/Server"), QStringLiteral("%1:%2").arg(address).arg(readyPort()));
        dvrns::applyServerSetting();
        return true;
    }
    QStringList lines(const QString &prefix)
    {
        m_proc->waitForOutput("\x01", 0);
        QStringList out;
        for (const QString &l : QString::fromUtf8(m_proc->output()).split('\n', Qt::SkipEmptyParts))
            if (l.startsWith(prefix))
                out << l;
        return out;
    }
    bool waitForLines(const QString &prefix, int count)
    {
        return orvtest::waitUntil([&] { return lines(prefix).size() >= count; }, 10000);
    }

private:
    quint16 readyPort()
    {
        m_proc->waitForOutput("\x01", 0);
        const QStringList words = QString::fromUtf8(m_proc->output()).section('\n', 0, 0).split(' ');
        return words.size() == 3 && words.at(0) == "READY" ? quint16(words.at(2).toUInt()) : 0;
    }
    std::unique_ptr<orvtest::BackgroundProcess> m_proc;
};

struct Message {
    int kind = -1;
    QString text;
};

// The mask is read once per process, at its first lookup, which a case of
// another suite of this program may make: it is set before any case runs.
class DvrnsMaskEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { QSettings().setValue(QStringLiteral("Devport3/CredentialMask"), testMaskHex()); }
};
::testing::Environment *const g_maskEnvironment = ::testing::AddGlobalTestEnvironment(new DvrnsMaskEnvironment);

class ManualRegisterDvrnsTest : public SetupSkinTest
{
protected:
    static void SetUpTestSuite()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("orvalite.setup.registration.debug=true"));
        g_previous = qInstallMessageHandler(capture);
    }
    static void TearDownTestSuite()
    {
        qInstallMessageHandler(g_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    void SetUp() override
    {
        SetupSkinTest::SetUp();
        m_savedServer = CPDIManage::GetDdnsServer();
        PanelSeams seams;
        seams.messageBox = [this](int kind, const QString &, const QString &text, int) {
            messages.append({kind, text});
            return 1;
        };
        m_scope = std::make_unique<PanelSeams::Scope>(seams);
        dialog = new QManualRegisterDlg(nullptr, Qt::WindowFlags(), false);
        EXPECT_EQ(dialog->setDeviceInfo(TySpDeviceInfo()), 1);
    }
    void TearDown() override
    {
        delete dialog.data();
        m_scope.reset();
        QSettings().remove(QStringLiteral("Dvrns/Server"));
        CPDIManage::SetDdnsServer(m_savedServer);
        SetupSkinTest::TearDown();
    }
    static TySpDeviceInfo recorder(const QString &dvrnsId)
    {
        TySpDeviceInfo r(new DEVICE_INFO);
        r->SetDeviceType(6);
        r->SetEnableDvrns(true);
        r->SetDvrnsID(dvrnsId);
        return r;
    }
    static QStringList log()
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        return g_log;
    }

    QPointer<QManualRegisterDlg> dialog;
    QList<Message> messages;

private:
    std::unique_ptr<PanelSeams::Scope> m_scope;
    QString m_savedServer;
};

} // namespace

// The request is built alike here and in the fake: 76 bytes, the first 8
// id bytes (zero-padded) scrambled; the fake reads back the id.
TEST_F(ManualRegisterDvrnsTest, RequestsMatchTheGoldenBytesOnBothSides)
{
    EXPECT_EQ(dvrns::buildRequest("ABCDEFGHIJ", testMask()).toHex(), kGoldenAbcdefghij.toHex());
    EXPECT_EQ(dvrns::buildRequest("AB", testMask()).toHex(), kGoldenAb.toHex());
    // The fake rebuilds its own golden request from the same mask.
    orvtest::BackgroundProcess check;
    ASSERT_TRUE(check.start("/usr/bin/python3", {orvtest::sourceDir() + "/tests/sim/dvrns/dvrns_fake.py",
                                                 "--check-golden"}));
    ASSERT_TRUE(check.waitForOutput("\n", 20000));
    EXPECT_EQ(check.output().trimmed(), kGoldenAbcdefghij.toHex());

    DvrnsFake fake;
    ASSERT_TRUE(fake.start());
    const struct {
        const char *id;
        const char *idHex;
        QByteArray golden;
    } cases[] = {
        {"ABCDEFGHIJ", "4142434445464748", kGoldenAbcdefghij},
        {"AB", "4142000000000000", kGoldenAb},
    };
    int seen = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        QString address;
        EXPECT_EQ(dialog->lookupDvrnsAddress(recorder(c.id), address), 0);
        EXPECT_EQ(address, "192.168.0.10");
        ASSERT_TRUE(fake.waitForLines("DVRNS ", ++seen));
        EXPECT_EQ(fake.lines("DVRNS ").last(),
                  QString("DVRNS id=%1 request=%2 mode=good").arg(c.idHex, QString::fromLatin1(c.golden.toHex())));
    }
    EXPECT_TRUE(fake.lines("BAD").isEmpty());
}

// Each reply mode: only a whole reply with result 0 and four address bytes
// gives an address; a reply in segments is read to its stated length; a
// stated length that cannot fit the packet is refused (ASan: nothing is
// copied past it).
TEST_F(ManualRegisterDvrnsTest, EachReplyModeGivesItsStatus)
{
    DvrnsFake fake;
    ASSERT_TRUE(fake.start());
    const struct {
        const char *id;
        int status;
        const char *address;
    } cases[] = {
        {"good", 0, "192.168.0.10"},
        {"split", 0, "192.168.0.10"},
        {"short5", 108, ""},
        {"badmagic", 108, ""},
        {"overlen", 108, ""},
        {"code5", 108, ""},
        {"len0", 108, ""},
        {"len3", 108, ""},
        {"len65535", 108, ""},
        {"silent", 108, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        QString address;
        EXPECT_EQ(dialog->lookupDvrnsAddress(recorder(c.id), address), c.status);
        EXPECT_EQ(address, c.address);
    }
    EXPECT_TRUE(fake.waitForLines("DVRNS ", int(std::size(cases))));
    EXPECT_TRUE(log().contains("Error : Not registered dvr")) << log().join('\n').toStdString();
}

// The reader alone, on bytes: the refusals that do not need a socket.
TEST_F(ManualRegisterDvrnsTest, ParseRefusesWhatCannotBeAWholeAddressReply)
{
    auto packet = [](uint8_t result, QByteArray payload, int stated = -1, uint16_t magic = dvrns::kMagic) {
        const int length = stated < 0 ? payload.size() : stated;
        dvrns::applyMask(reinterpret_cast<uint8_t *>(payload.data()), size_t(payload.size()), dvrns::credentialMask());
        QByteArray out;
        out.append(char(magic & 0xff)).append(char(magic >> 8)).append(char(4)).append(char(result));
        out.append(char(length & 0xff)).append(char(length >> 8));
        return out + payload;
    };
    const QByteArray address = QByteArray::fromHex("c0a8000a");
    const struct {
        const char *name;
        QByteArray bytes;
        int state;
    } cases[] = {
        {"five bytes", packet(0, address).left(5), -1},
        {"header only, length 4", packet(0, address).left(6), -1},
        {"good", packet(0, address), 0},
        {"good with bytes behind", packet(0, address) + QByteArray(20, 'x'), 0},
        {"wrong magic", packet(0, address, -1, 0x1234), 108},
        {"payload of 3", packet(0, address.left(3)), 108},
        {"payload of 0", packet(0, QByteArray()), 108},
        {"result 5", packet(5, QByteArray()), 108},
        {"longest that fits", packet(0, address + QByteArray(4090 - 4, '\0')), 0},
        {"one past the packet", packet(0, address, 4091), 108},
        {"65535", packet(0, address, 65535), 108},
        {"65535, all of it sent", packet(0, address + QByteArray(65535 - 4, '\0')), 108},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString found;
        EXPECT_EQ(QManualRegisterDlg::parseDvrnsReply(c.bytes, found), c.state);
        EXPECT_EQ(found, c.state == 0 ? "192.168.0.10" : "");
    }
}

// A server that takes the connection into its backlog and never answers,
// and a port nobody listens on: both give 108 within their waits.
TEST_F(ManualRegisterDvrnsTest, ServersThatNeverAnswerGive108)
{
    {
        DvrnsFake fake;
        ASSERT_TRUE(fake.start(QStringLiteral("127.0.0.1"), {QStringLiteral("--no-accept")}));
        QString address;
        EXPECT_EQ(dialog->lookupDvrnsAddress(recorder("good"), address), 108);
        EXPECT_TRUE(address.isEmpty());
        EXPECT_TRUE(fake.lines("DVRNS").isEmpty());
    }
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 closed = server.serverPort();
    server.close();
    QSettings().setValue(QStringLiteral("Dvrns/Server"), QStringLiteral("127.0.0.1:%1").arg(closed));
    dvrns::applyServerSetting();
    QString address;
    EXPECT_EQ(dialog->lookupDvrnsAddress(recorder("good"), address), 108);
}

// A server that holds the connection and never answers keeps the lookup
// and the check waiting for seconds; the GUI thread goes on meanwhile (its
// timer fires during the wait, not only after it).
TEST_F(ManualRegisterDvrnsTest, ASilentServerDoesNotFreezeTheGuiThread)
{
    DvrnsFake fake;
    ASSERT_TRUE(fake.start(QStringLiteral("127.0.0.1"), {QStringLiteral("--no-accept")}));
    QTcpServer web;  // takes connections into its backlog and never reads them
    ASSERT_TRUE(web.listen(QHostAddress::LocalHost, 0));
    web.pauseAccepting();
    dialog->deviceInfo()->SetDeviceType(6);
    TySpDeviceInfo camera(new DEVICE_INFO);
    camera->SetDeviceType(2);
    camera->SetAddress(QStringLiteral("127.0.0.1"));
    camera->SetHttpPort(web.serverPort());
    const struct {
        const char *name;
        std::function<int()> run;
        int status;
    } cases[] = {
        {"lookup", [&] { QString a; return dialog->lookupDvrnsAddress(recorder("good"), a); }, 108},
        {"check through DVRNS", [&] {
             TySpDeviceInfo r = recorder("good");
             r->SetAddress(QStringLiteral("127.0.0.1"));
             return dialog->checkConnection(r);
         }, 108},
        {"web check", [&] { return dialog->checkConnection(camera); }, 102},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(100);
        const int status = c.run();
        const int ticksDuringWait = ticks;
        timer.stop();
        EXPECT_EQ(status, c.status);
        EXPECT_GE(ticksDuringWait, 3) << "the GUI thread was blocked";
    }
}

// Inside the check: a recorder with DVRNS is checked at the address the
// server gives (the simulator's, not its own); a failed lookup is 108 with
// its text; P2P after a good lookup passes without a web check.
TEST_F(ManualRegisterDvrnsTest, TheCheckUsesTheLookedUpAddress)
{
    discoverytest::DiscoverySim sim;
    ASSERT_TRUE(sim.start({"--device", "name=ok,channel=0"}));
    const discoverytest::SimDevice ok = sim.device("ok");
    DvrnsFake fake;
    ASSERT_TRUE(fake.start(ok.address));
    dialog->deviceInfo()->SetDeviceType(6);

    TySpDeviceInfo r = recorder("self");
    r->SetAddress("127.0.0.254");
    r->SetHttpPort(ok.httpPort);
    r->SetID(sim.user());
    r->SetPassword(sim.password());
    EXPECT_EQ(dialog->checkConnection(r), 0);
    ASSERT_TRUE(sim.waitForLines("CONN ok", 1));
    EXPECT_TRUE(sim.lines("CONN ok").last().contains(" GET /setup.cgi?setup_code=1040100 login"));

    r->SetDvrnsID("code5");
    EXPECT_EQ(dialog->checkConnection(r), 108);
    EXPECT_EQ(QManualRegisterDlg::statusText(108), "The connection failed.(DVRNS)");

    r->SetDvrnsID("good");
    r->SetEnableP2p(true);
    const int before = sim.lines("CONN").size();
    EXPECT_EQ(dialog->checkConnection(r), 0);
    EXPECT_EQ(sim.lines("CONN").size(), before);
    EXPECT_TRUE(fake.waitForLines("DVRNS ", 3));
}

// A recorder named by its DVRNS ID: a failed lookup stops Load with
// "Connect Failed." and OK still registers it, with 108; a good lookup
// lets Load go on to ask the device (here nobody answers for it).
TEST_F(ManualRegisterDvrnsTest, LoadAndOkThroughDvrns)
{
    DvrnsFake fake;
    ASSERT_TRUE(fake.start());
    QSignalSpy registered(dialog.data(), &QManualRegisterDlg::signalDeviceRegister);
    dialog->familyList()->setCurrentValue(0);
    dialog->nameEdit()->setText("Remote NVR");
    // Typed before DVRNS was ticked; without any address the check gives
    // 102 before it comes to DVRNS.
    dialog->addressEdit()->setText("127.0.0.1");
    dialog->useDvrnsBox()->setChecked(true);
    dialog->dvrnsUserEdit()->setText("code5");
    dialog->loadDeviceInfo();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.at(0).text, "Connect Failed.");
    EXPECT_EQ(messages.at(0).kind, 2);

    messages.clear();
    dialog->dvrnsUserEdit()->setText("good");
    dialog->loadDeviceInfo();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.at(0).text, "Failed to obtain device information. Please check the connection information.");

    messages.clear();
    dialog->dvrnsUserEdit()->setText("code5");
    dialog->onOk();
    ASSERT_EQ(registered.count(), 1);
    EXPECT_EQ(registered.at(0).at(1).toInt(), 108);
    const auto record = registered.at(0).at(0).value<TySpDeviceInfo>();
    EXPECT_TRUE(record->IsEnableDvrns());
    EXPECT_EQ(record->GetDvrnsID(), "code5");
    ASSERT_EQ(messages.size(), 1) << "registered, and the failed lookup said";
    EXPECT_EQ(messages.at(0).text, "The connection failed.(DVRNS)");
    EXPECT_TRUE(fake.waitForLines("DVRNS ", 3));
}

// The setting "Dvrns/Server": host, optionally ":port" (default 9991); its
// host reaches the device sessions, an empty one leaves theirs alone.
TEST_F(ManualRegisterDvrnsTest, TheServerSettingGivesHostAndPort)
{
    const struct {
        const char *value;
        const char *host;
        quint16 port;
    } cases[] = {
        {"", "", 9991},
        {"dvrns.example.org", "dvrns.example.org", 9991},
        {" 127.0.0.7:7000 ", "127.0.0.7", 7000},
        {"tcp://127.0.0.8:7001", "127.0.0.8", 7001},
        {"127.0.0.9:0", "127.0.0.9", 9991},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        CPDIManage::SetDdnsServer("before");
        QSettings().setValue(QStringLiteral("Dvrns/Server"), QString::fromLatin1(c.value));
        const dvrns::Server server = dvrns::serverSetting();
        EXPECT_EQ(server.host, c.host);
        EXPECT_EQ(server.port, c.port);
        dvrns::applyServerSetting();
        EXPECT_EQ(CPDIManage::GetDdnsServer(), *c.host ? QString(c.host) : QString("before"));
    }
}
