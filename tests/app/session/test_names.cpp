// Channel and device names over the camera simulator's device pages on
// loopback (behind Basic authentication), the names the plug-in gives for
// the families that have them, the names a status pass saves, and the
// setup session.
#include "camera_peer.h"
#include "statusfixture.h"

class NamesTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(sim.start({"--auth", "basic", "--user", "admin", "--password", "secret"}));
    }
    void TearDown() override
    {
        sim.stop();
        ShellTest::TearDown();
    }
    // A record of the device the simulator plays: pages read on the web
    // server port, written on the HTTP port.
    TySpDeviceInfo OnSimulator(const TySpDeviceInfo &device)
    {
        device->SetAddress(QStringLiteral("127.0.0.1"));
        device->SetWebserverPort(sim.port());
        device->SetHttpPort(sim.port());
        device->SetID(QStringLiteral("admin"));
        device->SetPassword(QStringLiteral("secret"));
        return device;
    }
    void Page(const QString &path, const QByteArray &body, int status = 200)
    {
        ASSERT_TRUE(sim.control(QStringLiteral("/sim/page?path=%1&status=%2&body=%3")
                                    .arg(path)
                                    .arg(status)
                                    .arg(QString::fromLatin1(body.toBase64(QByteArray::Base64UrlEncoding
                                                                           | QByteArray::OmitTrailingEquals)))));
    }
    int Requests(const QString &path) { return sim.count(QStringLiteral("^REQ %1 ").arg(QRegularExpression::escape(path))); }

    camtest::CameraSim sim;
};

// One name per line feed; text after the last one is no name; a line is
// cut at 1023 bytes; an error page or no answer is a failure.
TEST_F(NamesTest, CameraNamesAreTheLinesOfTheNamePage)
{
    const TySpDeviceInfo recorder = OnSimulator(AddRecorder(2));
    CPDIManage *session = MakeSession(recorder);
    const QString page = QStringLiteral("/cgi-bin/av_camera_name.cgi");
    const struct {
        const char *name;
        QByteArray body;
        int status;
        bool ok;
        QStringList names;
    } cases[] = {
        {"three lines, no final line feed", "North\nSouth\nEast", 200, true, {"North", "South"}},
        {"an empty line between two", "North\n\nSouth\n", 200, true, {"North", "", "South"}},
        {"a long line", QByteArray(1100, 'x') + "\nB\n", 200, true, {QString(1023, 'x'), "B"}},
        {"nothing", "", 200, true, {}},
        {"an error page", "North\n", 404, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Page(page, c.body, c.status);
        QStringList names;
        EXPECT_EQ(session->ReadCameraNames(recorder, names), c.ok);
        EXPECT_EQ(names, c.names);
    }
    // Credentials went only after the device asked for Basic.
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^REQ %1 auth=none status=401$").arg(page)));
    EXPECT_EQ(sim.count(QStringLiteral("^REQ %1 auth=none").arg(page)), 1);

    sim.stop();
    QStringList names;
    EXPECT_FALSE(session->ReadCameraNames(recorder, names));
    EXPECT_TRUE(Log().contains("Connection Fail."));
}

// The recorder families that name their channels through the plug-in, and
// the decoders' satellite state, need no page.
TEST_F(NamesTest, SomeFamiliesNameTheirChannelsThroughThePlugin)
{
    const struct {
        int type;
        QString script;
        const char *replyOf;
        QStringList names;
    } cases[] = {
        {11, "A\n\nC", "PDILIVE_GetStreamName", {"A", "", "C"}},
        {22, "Mon 1\nMon 2", "PDILIVE_GetSatelliteState", {"Mon 1", "Mon 2", ""}},
        {23, "", "PDILIVE_GetSatelliteState", {"", "", ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        reset();
        const TySpDeviceInfo device = OnSimulator(AddCamera());
        device->SetDeviceType(c.type);
        device->SetDeviceMaxChannel(3);
        setReply(c.replyOf, c.script);
        QStringList names;
        EXPECT_TRUE(MakeSession(device)->ReadCameraNames(device, names));
        EXPECT_EQ(names, c.names);
    }
    EXPECT_EQ(Requests("/cgi-bin/av_camera_name.cgi"), 0);
}

// Renaming sends the user's text percent-encoded, so that "&", "/", "+" or
// a blank cannot change what the device is asked; channel 0 is title 1.
TEST_F(NamesTest, RenamingSendsTheUsersTextEncoded)
{
    const QString name = QStringLiteral("Hall & Stairs/\u00fc+1=2");
    const TySpDeviceInfo recorder = OnSimulator(AddRecorder(2));
    const TySpDeviceInfo channel = OnSimulator(recorder->GetChildren()[1]);
    channel->SetWebserverPort(1);  // renaming uses the HTTP port
    ASSERT_TRUE(CPDIManage::SetCameraName(channel, name));
    EXPECT_TRUE(sim.waitFor(
        QStringLiteral("^RAWQ /cgi-bin/av_camera_api.cgi\\?title2=Hall%20%26%20Stairs%2F%C3%BC%2B1%3D2$")));
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^NAME title2 %1$").arg(QRegularExpression::escape(name))));
    QStringList names;
    ASSERT_TRUE(MakeSession(recorder)->ReadCameraNames(recorder, names));
    EXPECT_EQ(names.value(1), name);

    ASSERT_TRUE(CPDIManage::WriteDeviceName(recorder, name));
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^NAME deviceName %1$").arg(QRegularExpression::escape(name))));
    EXPECT_EQ(CPDIManage::ReadDeviceName(recorder), name);

    const TySpDeviceInfo camera = OnSimulator(AddCamera());
    ASSERT_TRUE(CPDIManage::WriteDeviceName(camera, QStringLiteral("Lobby 2")));
    EXPECT_TRUE(sim.waitFor(QStringLiteral("^RAWQ /system/information.php\\?app=set&device_name=Lobby%202$")));
    EXPECT_EQ(CPDIManage::ReadDeviceName(camera), "Lobby 2");

    Page(QStringLiteral("/cgi-bin/system_system_api.cgi"), "no", 500);
    EXPECT_FALSE(CPDIManage::WriteDeviceName(recorder, name));
}

// The device name is the value of the last "device_name" pair of the
// recorder's configuration or the camera's information page; other
// families have no name to read.
TEST_F(NamesTest, TheDeviceNameIsTheLastDeviceNamePair)
{
    const TySpDeviceInfo recorder = OnSimulator(AddRecorder(1));
    const TySpDeviceInfo channel = OnSimulator(recorder->GetChildren()[0]);
    const TySpDeviceInfo camera = OnSimulator(AddCamera());
    const struct {
        const char *name;
        TySpDeviceInfo device;
        QString path;
        QByteArray body;
        QString expected;
    } cases[] = {
        {"two lines: the second", recorder, "/config.txt", "a=1\r\ndevice_name=First\r\ndevice_name=Second\r\n", "Second"},
        {"nothing after the sign", recorder, "/config.txt", "device_name=\nx=1\n", ""},
        {"bare carriage returns, a pipe in the name", channel, "/config.txt", "x=1\rdevice_name=A|B\r", "A|B"},
        {"no such pair", recorder, "/config.txt", "x=1\n", ""},
        {"a camera's information page", camera, "/system/information.php", "model=M&device_name=Gate&fw=2", "Gate"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Page(c.path, c.body);
        EXPECT_EQ(CPDIManage::ReadDeviceName(c.device), c.expected);
    }
    Page(QStringLiteral("/config.txt"), "device_name=X\n", 401);
    EXPECT_TRUE(CPDIManage::ReadDeviceName(recorder).isEmpty());

    const TySpDeviceInfo storage = OnSimulator(AddCamera());
    storage->SetDeviceType(24);
    const int asked = sim.count(QStringLiteral("^REQ "));
    EXPECT_TRUE(CPDIManage::ReadDeviceName(storage).isEmpty());
    EXPECT_EQ(sim.count(QStringLiteral("^REQ ")), asked);
}

// The setup session connects to the address the location service resolves
// when the device uses it, and not at all when it resolves none; the
// firmware upload passes its values through.
TEST_F(NamesTest, TheSetupSessionConnectsAndUploadsFirmware)
{
    const TySpDeviceInfo camera = AddCamera();
    CPDIManage *session = MakeSession(camera);
    ASSERT_TRUE(session->ConnectSetup("10.0.0.7", 8016, "admin", "pw", true, 3000));
    QString doc = LastDocument("PDISETUP_Connect");
    EXPECT_EQ(DocField(doc, "Address"), "10.0.0.7");
    EXPECT_EQ(DocField(doc, "Port"), "8016");
    EXPECT_EQ(DocField(doc, "User"), "admin");
    EXPECT_EQ(DocField(doc, "Password"), "pw");

    camera->SetEnableDvrns(true);
    reset();
    EXPECT_FALSE(session->ConnectSetup("10.0.0.7", 8016, "admin", "pw", true, 3000));
    EXPECT_TRUE(Calls("PDISETUP_Connect").isEmpty());
    setReply("PDILIVE_GetDdvrlsAddress", QStringLiteral("203.0.113.9"));
    ASSERT_TRUE(session->ConnectSetup("10.0.0.7", 8016, "admin", "pw", true, 3000));
    EXPECT_EQ(DocField(LastDocument("PDISETUP_Connect"), "Address"), "203.0.113.9");

    EXPECT_TRUE(session->UpgradeFirmware(nullptr, 0, QStringLiteral("/tmp/fw.bin")));
    const QList<PDITestCall> upload = Calls("PDISETUP_UpgradeFirmware2");
    ASSERT_EQ(upload.size(), 1);
    EXPECT_EQ(upload[0].values.value(1), 0);
    EXPECT_EQ(upload[0].documents.value(0), "/tmp/fw.bin");
    EXPECT_TRUE(session->IsSetupConnected());
    session->DisconnectSetup();
    EXPECT_EQ(Calls("PDISETUP_Disconnect").size(), 1);
}

// A status pass reads a connected recorder's channel names from the device:
// each changed one is saved (a real configuration database), an empty one
// changes nothing, and a recorder whose names cannot be read keeps them.
TEST_F(StatusTest, AStatusPassSavesTheNamesARecorderReports)
{
    OpenDatabase();
    camtest::CameraSim sim;
    ASSERT_TRUE(sim.start());
    const TySpDeviceInfo recorder = AddRecorder(3, kModelTest, true);
    recorder->SetWebserverPort(sim.port());
    const QList<TySpDeviceInfo> channels = recorder->GetChildren();
    ASSERT_TRUE(sim.control("/sim/page?path=/cgi-bin/av_camera_name.cgi&body="
                            + QByteArray("North\n\n").toBase64(QByteArray::Base64UrlEncoding)));
    Register(recorder);
    LogIn();

    manager.StatusPass(t0, false);
    EXPECT_EQ(channels[0]->GetDeviceName(), "North");
    EXPECT_EQ(channels[1]->GetDeviceName(), "Cam 02") << "an empty name from the device changes nothing";
    EXPECT_EQ(channels[2]->GetDeviceName(), "Cam 03") << "no line for it";
    EXPECT_EQ(StoredName(channels[0]), "North");

    sim.stop();
    channels[0]->SetDeviceName(QStringLiteral("Kept"));
    manager.StatusPass(t0 + 6000, false);
    EXPECT_EQ(channels[0]->GetDeviceName(), "Kept");
}
