// The setup session of the shell for the setup tests: a real main panel with
// its container (holding the real skin), the live hub on a temporary SQLite
// work folder and the working copy that opening the setup window makes. The
// ModalWatcher of shellfixture.h answers the message boxes.
#pragma once

#include "shellfixture.h"

#include "../widgets/realskin.h"
#include "../widgets/skinfixture.h"

#include <database/activelogdatabase.h>
#include <session/deviceeventmanager.h>
#include <session/pdimanageregistry.h>
#include <shell/mainpanel.h>
#include <widgets/ovcontainer.h>

#include <QProcess>
#include <gtest/gtest.h>

#include <memory>

namespace shelltest {

class SetupSessionContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

class SetupSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hub = QGlobalConfig::instance();
        // The hub lives as long as the process: nothing of an earlier case.
        hub->forgetRecords();
        // Nor what it stored: the hub opens a fresh work folder.
        QDir(hub->workDirectoryUnder(os::SpecialFolderPath(os::FolderLocalAppData))).removeRecursively();
        hub->initialize();
        ASSERT_TRUE(hub->setLoginUser(QStringLiteral("admin"), false));
        // The setup window takes its skin from the container.
        container.setSkin(realskin::skin());
        skin = std::make_unique<skinfixture::HubSkin>(realskin::skin());
        panel = std::make_unique<ORVALITEV2::MainPanel>(0, nullptr, &container, false);
    }
    // The process-wide sessions and the event manager's worker end before
    // the application does, as the program's shut-down ends them.
    void TearDown() override
    {
        panel.reset();
        skin.reset();
        CPDIManageRegistry::Instance()->DisconnectAll();
        QDeviceEventManager::instance()->Stop(true);
    }
    // One statement through the sqlite3 tool; its rows, one a line.
    QString sql(const QString &statement) const
    {
        // The program's own connection may hold the file for a moment.
        QProcess p;
        p.start(QStringLiteral("sqlite3"),
                {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"),
                 hub->getWorkDirectory() + QStringLiteral("/configDatabase.db3"), statement});
        EXPECT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.readAllStandardError(), QByteArray()) << statement.toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    QStringList rowsAfterFlush()
    {
        EXPECT_TRUE(hub->getActiveLogDatabase()->waitForFlush(5000));
        return logRows();
    }
    // The live devices as the start-up reads them from the database.
    void reloadLiveDevices()
    {
        for (const TySpDeviceInfo &d : hub->getDeviceList(true))
            hub->deleteDevice(d, false);
        hub->loadDevices();
    }
    QGlobalConfig *open()
    {
        panel->slotSetupDlg();
        EXPECT_TRUE(panel->setupDialog());
        return panel->setupCopy();
    }
    QGlobalConfig *hub = nullptr;
    SetupSessionContainer container;
    std::unique_ptr<ORVALITEV2::MainPanel> panel;
    std::unique_ptr<skinfixture::HubSkin> skin;
};

} // namespace shelltest
