// Live panels in real main panels of the main window, the process's hub and
// session registry over the recording test plug-in: devices registered in
// the hub, each with a session of the registry, and the plug-in's call log
// to read what reached it.
#pragma once

#include <pditestfixture.h>
#include <testsupport.h>

#include <config/globalconfig.h>
#include <database/records.h>
#include <dizezaruda/dizezaruda.h>
#include <panels/livepanel.h>
#include <session/pdimanage.h>
#include <session/pdimanageregistry.h>
#include <shell/mainpanel.h>
#include <shell/ovviewer.h>
#include <shell/tabwidget.h>
#include <widgets/skinloader.h>

#include <QCoreApplication>
#include <QFile>

namespace livetest {

using ORVALITEV2::LivePanel;

constexpr qint64 kModelTest = 1;
constexpr qint64 kModelDevport1 = 20;

class LiveTest : public PluginTest
{
protected:
    void SetUp() override
    {
        PluginTest::SetUp();
        folder = orvtest::makeTempDir(QStringLiteral("live"));
        for (const char *file : {"pditest.pdi", "Devport1.pdi"})
            QFile::link(orvtest::binDir() + "/" + file, folder + "/" + file);
        writeCatalogues();
        hub = QGlobalConfig::instance();
        // The hub lives as long as the process: nothing of an earlier case.
        hub->forgetRecords();
        hub->SetFolder(1, folder);
        hub->LoadCatalogues();
        CPDIManageRegistry::Instance()->SetConfig(hub);
        TySpUserInfo user(new USER_STRUCT);
        user->id = QStringLiteral("operator");
        user->all_access = 1;
        ASSERT_TRUE(hub->addUser(user, false));
        ASSERT_TRUE(hub->setLoginUser(QStringLiteral("operator"), false));

        window = Ovviewer::instance();
        window->setSkin(loadSkin(0, 0));
        ASSERT_TRUE(window->skin());
        TabWidget::setMessageFunction([](const QString &) {});
    }

    void TearDown() override
    {
        if (Ovviewer::hasInstance()) {
            // As the program's end: deferred deletes while the window stands,
            // and the quit its shut-down asks for taken.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            Ovviewer::releaseInstance();
            orvtest::takePendingQuit();
        }
        CPDIManageRegistry::Instance()->DisconnectAll();
        TabWidget::setMessageFunction({});
        PluginTest::TearDown();
    }

    // A detached main panel of the window with one live tab of kind.
    LivePanel *addLivePanel(ORVALITEV2::MainPanel **owner = nullptr, int kind = TabWidget::KindLiveRequest)
    {
        ORVALITEV2::MainPanel *main = window->openDetachedPanel();
        if (!main || !main->tabWidget())
            return nullptr;
        if (owner)
            *owner = main;
        auto *panel = qobject_cast<LivePanel *>(main->tabWidget()->addDispPanel(kind));
        if (panel) {
            main->resize(1280, 800);
            QCoreApplication::processEvents();
        }
        return panel;
    }

    // A registered camera (type 2) with two streams and its own session.
    TySpDeviceInfo addCamera(const QString &name = QStringLiteral("Camera"), qint64 model = kModelTest)
    {
        TySpDeviceInfo device(new DEVICE_INFO);
        device->SetDeviceType(2);
        device->SetDeviceChannel(0);
        device->SetPdiModelID(model);
        device->SetProtocolType(2);  // RTSP over TCP
        device->SetAddress(QStringLiteral("127.0.0.1"));
        device->SetDeviceName(name);
        DEVICE_STREAM_ENTRY high;
        high.url = QStringLiteral("rtsp://127.0.0.1:554/high");
        device->AddStream(high);
        DEVICE_STREAM_ENTRY low;
        low.url = QStringLiteral("rtsp://127.0.0.1:554/low");
        device->AddStream(low);
        device->SetHighStream(0);
        device->SetLowStream(1);
        EXPECT_TRUE(hub->addDevice(device, false, false));
        giveSession(device);
        return device;
    }

    // A registered recorder (type 4) with count channel records (type 5).
    TySpDeviceInfo addRecorder(int count)
    {
        TySpDeviceInfo recorder(new DEVICE_INFO);
        recorder->SetDeviceType(4);
        recorder->SetPdiModelID(kModelTest);
        recorder->SetAddress(QStringLiteral("127.0.0.1"));
        recorder->SetDeviceName(QStringLiteral("Recorder"));
        // As the database numbers them: channel records name their recorder by index.
        recorder->SetDeviceIndex(++m_lastIndex);
        EXPECT_TRUE(hub->addDevice(recorder, false, false));
        for (int i = 0; i < count; ++i) {
            TySpDeviceInfo channel(new DEVICE_INFO);
            channel->SetDeviceType(5);
            channel->SetDeviceChannel(i);
            channel->SetPdiModelID(kModelTest);
            channel->SetDeviceName(QStringLiteral("Channel %1").arg(i + 1));
            channel->SetParentUuid(recorder->GetUuid());
            channel->SetParentDeviceIndex(recorder->GetDeviceIndex());
            EXPECT_TRUE(hub->addDevice(channel, false, false));
            recorder->AddChild(channel);
        }
        giveSession(recorder);
        return recorder;
    }

    void giveSession(const TySpDeviceInfo &device)
    {
        CPDIManage *session = CPDIManageRegistry::Instance()->Create(
            device->GetDeviceType(), device->GetUuid(), int(device->GetPdiModelID()), false);
        device->SetManageID(session->GetIndex());
        for (const TySpDeviceInfo &child : device->GetChildren())
            child->SetManageID(session->GetIndex());
    }

    // The values of every call of an export, in order.
    QList<QList<qint64>> values(const QString &name) const
    {
        QList<QList<qint64>> out;
        for (const PDITestCall &c : Calls(name))
            out << c.values;
        return out;
    }

    QString folder;
    QGlobalConfig *hub = nullptr;
    Ovviewer *window = nullptr;

private:
    qint64 m_lastIndex = 100;
    void writeCatalogues()
    {
        const QString models = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceModels>\n\t<DeviceModel>\n"
            "\t\t<DeviceModelID>1</DeviceModelID>\n\t\t<Name>Model 1</Name>\n"
            "\t\t<ProtocolID>1</ProtocolID>\n\t\t<UseSearch>true</UseSearch>\n\t</DeviceModel>\n"
            "\t<DeviceModel>\n\t\t<DeviceModelID>20</DeviceModelID>\n\t\t<Name>Model 20</Name>\n"
            "\t\t<ProtocolID>3</ProtocolID>\n\t\t<UseSearch>true</UseSearch>\n\t</DeviceModel>\n"
            "</DeviceModels>\n");
        const QString protocols = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Protocols>\n\t<Protocol>\n"
            "\t\t<ProtocolID>1</ProtocolID>\n\t\t<Name>pditest</Name>\n\t\t<FileName>pditest</FileName>\n"
            "\t\t<FileExtName>pdi</FileExtName>\n\t</Protocol>\n\t<Protocol>\n"
            "\t\t<ProtocolID>3</ProtocolID>\n\t\t<Name>Devport1</Name>\n\t\t<FileName>Devport1</FileName>\n"
            "\t\t<FileExtName>pdi</FileExtName>\n\t</Protocol>\n</Protocols>\n");
        ASSERT_TRUE(orvtest::writeFile(folder + "/DeviceModels.xml", models.toUtf8()));
        ASSERT_TRUE(orvtest::writeFile(folder + "/Protocols.xml", protocols.toUtf8()));
    }
};

} // namespace livetest
