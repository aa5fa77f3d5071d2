// The firmware-upgrade dialog over real device sessions and the recording
// test plug-in: each device's setup session is connected and its upload
// started, and the plug-in's progress and result notifications, sent from
// its own thread, move each row of the table by the device's identifier.
#include "../../session/shellfixture.h"

#include <lighttpd.h>
#include <realskin.h>

#include <setup/devices/qfwupgradedlg.h>
#include <setup/devices/qupgradetblview.h>
#include <setup/framework/setupcontext.h>
#include <widgets/ivorabutton.h>
#include <widgets/ovcontainer.h>
#include <widgets/panelseams.h>
#include <widgets/titlebar.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

constexpr int kProgress = 80;
constexpr int kResult = 81;

class FwContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

class FwUpgradeTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        REQUIRE_SKIN();
        UI::setCurrentSkin(realskin::skin());
        m_saved = *SetupContext::instance();
        container.setSkin(realskin::skin());
        SetupContext *context = SetupContext::instance();
        context->owner = &container;
        context->skin = realskin::skin();
        context->config = hub.get();
    }
    void TearDown() override
    {
        *SetupContext::instance() = m_saved;
        ShellTest::TearDown();
    }

    TySpDeviceInfo Camera(int setupPort)
    {
        TySpDeviceInfo camera = AddCamera();
        camera->SetSetupPort(setupPort);
        camera->SetWebserverPort(setupPort + 1);
        camera->SetID(QStringLiteral("admin"));
        camera->SetPassword(QStringLiteral("secret"));
        return camera;
    }

    static UPGRADE_INFO_T Row(const TySpDeviceInfo &device)
    {
        UPGRADE_INFO_T row;
        row.address = device->GetAddress();
        row.name = device->GetDeviceName(true);
        row.guid = device->GetUuid();
        row.device = device;
        row.firmwareFile = QStringLiteral("/tmp/fw-%1.img").arg(device->GetSetupPort());
        return row;
    }

    static PDITestEvent Notify(int code, qint64 payload)
    {
        PDITestEvent e;
        e.code = code;
        e.payload = payload;
        return e;
    }

    // Sends the notifications from the plug-in's thread and lets the
    // queued signals reach the dialog.
    void Send(PDIHANDLE setup, const QList<PDITestEvent> &events)
    {
        replay(setup, events);
        ASSERT_TRUE(waitIdle(10000));
        QCoreApplication::processEvents();
    }

    // What each row's cell shows: its percentage, or the outcome.
    static QStringList Shown(QFwUpgradeDlg &dialog)
    {
        QStringList out;
        QUpgradeListModel *model = dialog.upgradeTable()->upgradeModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QUpgradeProgressItem *item = model->progressItem(row);
            out << (item->showsCompleted() ? QStringLiteral("Completed")
                    : item->showsFailed()  ? QStringLiteral("Failed")
                                           : QString::number(item->progress()));
        }
        return out;
    }

    FwContainer container;

private:
    SetupContext m_saved;
};

} // namespace

TEST_F(FwUpgradeTest, EachDeviceIsConnectedAndUploadedAndItsBarMovesByItsIdentifier)
{
    const TySpDeviceInfo first = Camera(8016);
    const TySpDeviceInfo second = Camera(8026);
    QFwUpgradeDlg dialog;
    ASSERT_TRUE(dialog.upgradeTable());
    UPGRADE_INFO_T a = Row(first), b = Row(second);
    ASSERT_TRUE(dialog.start({&a, &b}));
    EXPECT_EQ(Shown(dialog), QStringList({"0", "0"}));

    // The camera's setup port, the login, then the upload of the chosen file.
    const QList<PDITestCall> connects = Calls("PDISETUP_Connect");
    ASSERT_EQ(connects.size(), 2);
    EXPECT_EQ(DocField(connects[0].documents.value(0), "Port"), "8016");
    EXPECT_EQ(DocField(connects[1].documents.value(0), "Port"), "8026");
    EXPECT_EQ(DocField(connects[0].documents.value(0), "User"), "admin");
    const QList<PDITestCall> uploads = Calls("PDISETUP_UpgradeFirmware2");
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(uploads[0].documents.value(0), "/tmp/fw-8016.img");
    EXPECT_EQ(uploads[1].documents.value(0), "/tmp/fw-8026.img");
    const PDIHANDLE setupA = connects[0].handle, setupB = connects[1].handle;

    Send(setupA, {Notify(kProgress, 10), Notify(kProgress, 40)});
    Send(setupB, {Notify(kProgress, 25)});
    EXPECT_EQ(Shown(dialog), QStringList({"40", "25"}));

    // 100 completes; a later report of 50 changes nothing.
    Send(setupA, {Notify(kProgress, 100), Notify(kProgress, 50)});
    EXPECT_EQ(Shown(dialog), QStringList({"Completed", "25"}));
    // A failure reason fails the row whatever its progress.
    Send(setupB, {Notify(kResult, 3)});
    EXPECT_EQ(Shown(dialog), QStringList({"Completed", "Failed"}));
    EXPECT_EQ(dialog.rows().at(1).progress, 100);
    EXPECT_EQ(dialog.rows().at(1).success, 0);
    EXPECT_EQ(dialog.rows().at(0).success, 1);
}

TEST_F(FwUpgradeTest, RowsThatCannotStartFailAtOnce)
{
    // A channel record has no setup connection of its own.
    const TySpDeviceInfo recorder = AddRecorder(1);
    const TySpDeviceInfo channel = recorder->GetChildren().value(0);
    ASSERT_TRUE(channel);
    const TySpDeviceInfo refused = Camera(8036);
    setReturn("PDISETUP_Connect", 0);
    QFwUpgradeDlg dialog;
    UPGRADE_INFO_T a = Row(channel), b = Row(refused);
    ASSERT_TRUE(dialog.start({&a, &b}));
    EXPECT_EQ(Shown(dialog), QStringList({"Failed", "Failed"}));
    EXPECT_EQ(Calls("PDISETUP_Connect").size(), 1) << "the channel is not connected";
    EXPECT_TRUE(Calls("PDISETUP_UpgradeFirmware2").isEmpty());

    EXPECT_FALSE(dialog.start({})) << "an empty list";
    EXPECT_EQ(dialog.upgradeTable()->rowCount(), 2);
}

TEST_F(FwUpgradeTest, TheTitleBarCloseCancelsAndCloseDoesNot)
{
    int asked = 0;
    ORVALITEV2::PanelSeams seams;
    seams.messageBox = [&](int kind, const QString &, const QString &text, int buttons) {
        ++asked;
        EXPECT_EQ(kind, 1);
        EXPECT_EQ(text, "User canceled the connection");
        EXPECT_EQ(buttons, 2);
        return 0;
    };
    ORVALITEV2::PanelSeams::Scope scope(seams);
    QFwUpgradeDlg dialog;
    dialog.show();
    // The title bar's close button, as a click reaches it; its signal is queued.
    ASSERT_TRUE(dialog.titleBar() && dialog.titleBar()->closeButton());
    dialog.titleBar()->closeButton()->click();
    ASSERT_TRUE(orvtest::waitUntil([&] { return asked > 0; }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(dialog.isCancelled());
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    dialog.slotCloseButton();
    EXPECT_FALSE(dialog.isCancelled());
    EXPECT_FALSE(dialog.isVisible());
}

// A Devport1 camera aimed at lighttpd and the firmware CGI: the plug-in's
// own setup object uploads, and the row ends as the device answered, not
// when the last byte was sent.
TEST_F(FwUpgradeTest, ADevport1CameraUploadsToItsWebServerAndEndsAsTheDeviceAnswers)
{
    const QString image = orvtest::makeTempDir("fw") + "/image.bin";
    ASSERT_TRUE(orvtest::writeFile(image, QByteArray(300000, 'f')));
    const struct {
        QByteArray answer;
        const char *shown;
    } cases[] = {{"res=200", "Completed"}, {"res=404", "Failed"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer.constData());
        orvtest::Lighttpd server;
        ASSERT_TRUE(server.startFirmware(c.answer));
        const TySpDeviceInfo camera = Camera(server.port);
        camera->SetPdiModelID(kModelDevport1);
        QFwUpgradeDlg dialog;
        UPGRADE_INFO_T row = Row(camera);
        row.firmwareFile = image;
        QList<int> seen;
        int results = 0;
        UPGRADE_INFO_T atAnswer;
        QObject::connect(camera.data(), &DEVICE_INFO::signalFWUpdateProgress, &dialog,
                         [&](QString, int percent) { seen << percent; });
        QObject::connect(camera.data(), &DEVICE_INFO::signalFWUpdateStatus, &dialog,
                         [&](QString, PDI_FWUPGRADE_REASON_TYPE) {
                             if (results++ == 0)
                                 atAnswer = dialog.rows().value(0);
                         });
        ASSERT_TRUE(dialog.start({&row}));
        // The device's result comes last; the dialog's queued slots right after.
        ASSERT_TRUE(orvtest::waitUntil([&] { return results > 0; }, 20000));
        QCoreApplication::processEvents();
        ASSERT_FALSE(seen.isEmpty()) << "the bar moved";
        EXPECT_LT(atAnswer.progress, 100) << "the row ended before the device answered";
        EXPECT_EQ(Shown(dialog), QStringList({c.shown}))
            << "progress seen: " << seen.size() << " last " << seen.last();
        EXPECT_TRUE(server.file("www/system/upload.log").contains("ok=1 name=fimage filename=image.bin"))
            << server.file("www/system/upload.log").constData();
    }
}
