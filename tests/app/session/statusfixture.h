// The device status manager with its thread stopped, so that passes and
// reconnect ticks run on the test's thread at the test's times, over a
// registry of sessions on the recording test plug-in.
#pragma once

#include "shellfixture.h"

#include <database/configdatabase.h>
#include <session/devicestatusmanager.h>
#include <session/pdimanageregistry.h>
#include <session/reconnectmanager.h>

// The manager, the registry and the panel belong to each test, but QReconnectManager and
// QDeviceEventManager are process-wide instances. Whatever SetUp hands to those must be taken back
// in TearDown, or the next test would meet it.
class StatusTest : public ShellTest
{
protected:
    void SetUp() override
    {
        // The base class creates the hub, which the calls below pass on, so it has to come first.
        ShellTest::SetUp();
        // Passes run on the test's thread at the test's times.
        manager.Stop(true);
        manager.SetConfig(hub.get());
        manager.SetShell(&shell);
        registry.SetConfig(hub.get());
        // The hub is given a pointer to a member of this fixture and does not own the registry.
        hub->setPDIManageRegistry(&registry);
        QObject::connect(&manager, &QDeviceStatusManager::signalNeedStatusUpdate, [this](bool first) {
            refreshes << first;
        });
        shell.SetPanels({&panel});
        // Local noon, the same instant as t0, so times a test derives from either one agree.
        reconnectNow = QDateTime(QDate(2024, 5, 6), QTime(12, 0));
        // The function reads reconnectNow at each call, so a test moves the reconnect clock by
        // assigning to that member.
        QReconnectManager::Instance()->SetClock([this] { return reconnectNow; });
    }
    void TearDown() override
    {
        // Sessions are disconnected while the hub they were created with is still there;
        // ShellTest::TearDown destroys it further down.
        registry.DisconnectAll();
        QReconnectManager::Instance()->Clear();
        // The clock function captured this fixture, so it must not outlive it.
        QReconnectManager::Instance()->SetClock(nullptr);
        manager.SetConfig(nullptr);
        ShellTest::TearDown();
        // The hub was given a raw pointer to the database, so the database goes after the hub.
        db.reset();
    }

    // Besides creating the session, this stores its index in the device record, which ties the
    // record to its session.
    CPDIManage *Register(const TySpDeviceInfo &device)
    {
        CPDIManage *session = registry.Create(device->GetDeviceType(), device->GetUuid(),
                                              int(device->GetPdiModelID()), true);
        device->SetManageID(session->GetIndex());
        return session;
    }
    TySpDevStatus AddStatus(const TySpDeviceInfo &device)
    {
        return QDeviceEventManager::instance()->AddDeviceStatus(device);
    }
    // How often a record's signalUpdate fired.
    std::shared_ptr<int> CountUpdates(const TySpDeviceInfo &device)
    {
        // The lambda holds its own share of the counter, so a signal that fires after the caller
        // dropped its pointer still has a valid target.
        auto count = std::make_shared<int>(0);
        QObject::connect(device.data(), &DEVICE_INFO::signalUpdate, [count] { ++*count; });
        return count;
    }
    // A running total for the test: to measure one pass, compare the values before and after it.
    int Walked() const { return Calls("PDILIVE_IsConnected").size(); }
    // Optional step: a test that stores rows calls this before it adds its devices.
    void OpenDatabase()
    {
        dbPath = orvtest::makeTempDir(QStringLiteral("config")) + QStringLiteral("/configDatabase.db3");
        db = std::make_unique<Database::QConfigDatabase>();
        ASSERT_TRUE(db->open(dbPath, QStringLiteral("QSQLITE")));
        db->createTables();
        hub->setConfigDatabase(db.get());
    }
    QString StoredName(const TySpDeviceInfo &device) const
    {
        // A separate sqlite3 process reads the file, so the answer is what was really written and
        // not the hub's copy in memory. A missing row gives an empty string.
        const orvtest::ProcessResult r = orvtest::runProcess(
            QStringLiteral("sqlite3"),
            {QStringLiteral("-batch"), dbPath,
             QStringLiteral("SELECT device_name FROM tbl_devices WHERE device_index = %1;")
                 .arg(device->GetDeviceIndex())});
        return QString::fromUtf8(r.out).trimmed();
    }

    QDeviceStatusManager manager;
    CPDIManageRegistry registry;
    RecordingPanel panel;
    QList<bool> refreshes;
    QDateTime reconnectNow;
    QString dbPath;
    std::unique_ptr<Database::QConfigDatabase> db;
    const qint64 t0 = QDateTime(QDate(2024, 5, 6), QTime(12, 0)).toMSecsSinceEpoch();
};
