// A configuration hub over a real configuration database file that each
// test fills through the database subsystem.
#pragma once

#include <config/globalconfig.h>
#include <database/activelogdatabase.h>
#include <database/configdatabase.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>
#include <memory>

// Records what the hub asks of the session layer, in order.
class CRecordingServices : public IHubServices
{
public:
    int createSession(int, const QString &deviceKey, qint64) override
    {
        calls << QStringLiteral("create:") + deviceKey;
        return refuse.contains(deviceKey) ? -1 : nextSession++;
    }
    void addDeviceStatus(const TySpDeviceInfo &device) override
    {
        calls << QStringLiteral("status:") + device->GetUuid();
    }
    void clearDeviceStatus() override { calls << QStringLiteral("clearStatus"); }
    void releaseSessions(const std::function<void(const QString &)> &released) override
    {
        calls << QStringLiteral("release");
        for (const QString &key : qAsConst(sessionKeys))
            released(key);
    }
    void changeLoginStatus(bool loggedIn) override
    {
        calls << QStringLiteral("login:%1").arg(loggedIn);
    }
    void startExportExecuter() override { calls << QStringLiteral("startExport"); }
    void stopExportExecuter() override { calls << QStringLiteral("stopExport"); }
    void connectDeviceSessions() override { calls << QStringLiteral("connect"); }

    QStringList calls;
    QStringList refuse;
    QStringList sessionKeys;
    int nextSession = 1;
};

TySpDeviceInfo makeDevice(qint64 index, int type, qint64 parentIndex = 0);

// SQLite's file change counter of the database at path: one step per
// committed write transaction (0 when the file cannot be read).
quint32 sqliteChangeCounter(const QString &path);

class HubTest : public testing::Test {
protected:
    void SetUp() override;
    // Runs one statement through the sqlite3 tool.
    QString sql(const QString &statement) const;
    // The activity log's rows once everything queued is written:
    // "category|user|code|text" per line.
    QString loggedActivities() const;
    // Stores devices in order; the table numbers them from 1.
    void insertDevices(const QList<TySpDeviceInfo> &devices);
    // Loads every cache in the start-up order.
    void loadAll();

    QString path;
    std::unique_ptr<Database::QConfigDatabase> db;
    QString logPath;
    std::unique_ptr<Database::QActiveLogDatabase> log;
    CRecordingServices services;
    QGlobalConfig hub;
};
