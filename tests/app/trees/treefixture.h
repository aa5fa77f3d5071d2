// The side-panel trees' fixture: the process-wide hub over a real SQLite
// configuration database in the test's own work directory, the real skin,
// an administrator or a plain user logged in, device records stored
// through the hub and status records in the real device event manager.
#pragma once

#include <config/globalconfig.h>
#include <database/configdatabase.h>
#include <devices/devicestatus.h>
#include <session/deviceeventmanager.h>
#include <skin/skinentry.h>
#include <testsupport.h>
#include <widgets/skinloader.h>

#include <QCoreApplication>
#include <QIcon>
#include <QStandardItem>

#include <gtest/gtest.h>

#include <memory>

namespace treetest {

// Nothing of the session layer runs under these trees.
class NoServices : public IHubServices
{
public:
    int createSession(int, const QString &, qint64) override { return -1; }
    void addDeviceStatus(const TySpDeviceInfo &) override {}
    void clearDeviceStatus() override {}
    void releaseSessions(const std::function<void(const QString &)> &) override {}
    void changeLoginStatus(bool) override {}
    void startExportExecuter() override {}
    void stopExportExecuter() override {}
    void connectDeviceSessions() override {}
};

class TreeHub : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hub lives as long as the process: nothing of an earlier case.
        hub()->forgetRecords();
        folder = orvtest::makeTempDir(QStringLiteral("trees"));
        db = std::make_unique<Database::QConfigDatabase>();
        ASSERT_TRUE(db->open(folder + QStringLiteral("/configDatabase.db3"), QStringLiteral("QSQLITE")));
        db->createTables();
        hub()->setConfigDatabase(db.get());
        hub()->setServices(&services);
        hub()->setWorkDirectory(folder);
        skin = loadSkin(0, 0);
        ASSERT_TRUE(skin && skin->isLoad()) << "no OrvaliteV2.so beside the test";
        hub()->setSkin(skin);
    }
    void TearDown() override
    {
        QDeviceEventManager::instance()->ClearDeviceStatus();
        hub()->setLoginUser(QString(), false);
        hub()->setServices(nullptr);
    }

    static QGlobalConfig *hub() { return QGlobalConfig::instance(); }
    // A user of that permission level (0 administrator) logged in.
    void login(int level, bool notify = false)
    {
        TySpUserInfo user(new USER_STRUCT);
        user->id = QStringLiteral("level%1").arg(level);
        user->permission_level = level;
        user->all_access = 1;
        ASSERT_TRUE(hub()->addUser(user, false));
        ASSERT_TRUE(hub()->setLoginUser(user->id, notify));
    }
    TySpDeviceInfo store(const TySpDeviceInfo &device)
    {
        EXPECT_TRUE(hub()->addDevice(device, true, false)) << device->GetDeviceName().toStdString();
        return device;
    }
    TySpDeviceInfo addDevice(const QString &name, int type, bool ptz = false)
    {
        TySpDeviceInfo device(new DEVICE_INFO);
        device->SetDeviceType(type);
        device->SetDeviceName(name);
        device->SetAddress(QStringLiteral("127.0.0.1"));
        device->SetMacAddress(QStringLiteral("00:11:22:33:44:55"));
        device->SetPtz(ptz);
        return store(device);
    }
    // A recorder of that type with channels of channelType (one PTZ
    // channel when ptzChannel is its number), stored with their parent.
    TySpDeviceInfo addRecorder(const QString &name, int channels, int type = 6, int channelType = 8,
                               int ptzChannel = -1)
    {
        TySpDeviceInfo recorder = addDevice(name, type);
        recorder->SetDeviceMaxChannel(channels);
        for (int c = 0; c < channels; ++c) {
            TySpDeviceInfo channel(new DEVICE_INFO);
            channel->SetDeviceType(channelType);
            channel->SetDeviceName(QStringLiteral("%1 ch%2").arg(name).arg(c + 1));
            channel->SetDeviceChannel(c);
            channel->SetDeviceMaxChannel(channels);
            channel->SetParentDeviceIndex(recorder->GetDeviceIndex());
            channel->SetPtz(c == ptzChannel);
            store(channel);
            channel->SetParentUuid(recorder->GetUuid());
            recorder->AddChild(channel);
        }
        return recorder;
    }
    static TySpDevStatus addStatus(const TySpDeviceInfo &device, bool connected, bool recording = false)
    {
        const TySpDevStatus status = QDeviceEventManager::instance()->AddDeviceStatus(device);
        status->SetOnline(connected);
        status->SetRecordFlag1(recording);
        return status;
    }
    qint64 iconKey(quint16 number) const
    {
        GUI_SKIN::ICONIMG *icon = skin->get_icon_image(number);
        return icon && icon->icon ? icon->icon->cacheKey() : -1;
    }
    // The skin icon number an item shows; -1 for none of the tree icons.
    int iconOf(const QStandardItem *item) const
    {
        const qint64 key = item->icon().cacheKey();
        for (quint16 n : {6, 12, 14, 24, 25, 28, 30, 46, 47, 53, 55, 57}) {
            if (iconKey(n) == key)
                return n;
        }
        return -1;
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QString folder;
    std::unique_ptr<Database::QConfigDatabase> db;
    NoServices services;
    GUI_SKIN::CSkinEntry *skin = nullptr;
};

} // namespace treetest
