// A setup Save killed part way: the same program runs as a child that makes a
// configuration, changes much of it in the setup window's copy and saves,
// raising SIGKILL on itself before the Nth statement on the configuration
// database. The database the child leaves holds the old setup or the new one,
// whole.
#include "setupfixture.h"

#include <testsupport.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>

using namespace shelltest;

namespace {

const char kKillAt[] = "ORV_SAVE_KILL_AT";  // statement number; 0: none
// Any non-empty value makes the child return once the old devices are stored, leaving the database
// as it was before the Save.
const char kStopBefore[] = "ORV_SAVE_STOP_BEFORE";
// Of these 30, the child deletes those at positions 0, 3, 6 up to 27, which is 10, and renames the
// other 20.
const int kOldDevices = 30;

TySpDeviceInfo camera(const QString &name, int host)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetDeviceType(ONVIF_CAMERA);
    d->SetDeviceName(name);
    d->SetAddress(QStringLiteral("127.0.%1.%2").arg(host / 250).arg(host % 250 + 1));
    d->SetHttpPort(80);
    return d;
}

// These are globals because the trace callback is a plain function called by SQLite, and a null
// context is registered with it.
int g_killAt = 0;
int g_statements = 0;

int countStatement(unsigned, void *, void *statement, void *)
{
    // SQLite calls this as a statement starts to run, so a kill at N leaves statements 1 to N-1
    // done and N without effect. SIGKILL cannot be caught: no destructor, rollback or buffer flush
    // follows. With g_killAt at 0 the comparison never matches, as counting starts at 1.
    ++g_statements;
    if (g_statements == g_killAt)
        raise(SIGKILL);
    // The full run lists the statements so that the parent can pick kill points.
    if (g_killAt == 0)
        std::printf("statement %d %s\n", g_statements,
                    sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
    return 0;
}

// Every open connection of this thread to the configuration database.
void traceConfigDatabase()
{
    for (const QString &name : QSqlDatabase::connectionNames()) {
        // Passing false keeps database() from opening a connection that is closed; such
        // connections are skipped.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (!db.isOpen() || !db.databaseName().endsWith(QLatin1String("/configDatabase.db3")))
            continue;
        const QVariant handle = db.driver()->handle();
        // The driver hands its handle over as a QVariant, so the type name is checked before the
        // cast. The variant's data is a pointer to the sqlite3 pointer, hence the double
        // indirection.
        if (qstrcmp(handle.typeName(), "sqlite3*") == 0)
            if (sqlite3 *s = *static_cast<sqlite3 *const *>(handle.data()))
                sqlite3_trace_v2(s, SQLITE_TRACE_STMT, countStatement, nullptr);
    }
}

} // namespace

// The child, run only by SaveKill.
TEST_F(SetupSession, DISABLED_SaveKillChild)
{
    // A run with disabled tests switched on, but not launched by SaveKill, lacks the variable and
    // ends here.
    ASSERT_FALSE(qEnvironmentVariableIsEmpty(kKillAt));
    for (int i = 0; i < kOldDevices; ++i)
        ASSERT_TRUE(hub->addDevice(camera(QStringLiteral("old%1").arg(i), i), true, false));
    if (!qEnvironmentVariableIsEmpty(kStopBefore))
        return;

    QGlobalConfig *copy = open();
    ASSERT_TRUE(copy);
    const QList<TySpDeviceInfo> devices = copy->getDeviceList(true);
    for (int i = 0; i < devices.size(); ++i) {
        if (i % 3 == 0)
            copy->deleteDevice(devices[i], false);
        else
            devices[i]->SetDeviceName(devices[i]->GetDeviceName() + QStringLiteral("-renamed"));
    }
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(copy->addDevice(camera(QStringLiteral("new%1").arg(i), 100 + i), false, false));
    for (int i = 0; i < 5; ++i) {
        TySpDeviceGroupInfo g(new DEVICE_GROUP_INFO);
        g->device_group_name = QStringLiteral("group%1").arg(i);
        ASSERT_TRUE(copy->addDeviceGroup(g, false));
    }
    // Marks the devices as changed; without the mark the close would not save them.
    copy->update(0x1);

    // Kill number and trace are set after all the preparation, so statement 1 is the first one of
    // the close itself.
    g_killAt = qEnvironmentVariableIntValue(kKillAt);
    traceConfigDatabase();
    panel->slotSetupDlgClose();
    std::printf("statements %d\n", g_statements);
    std::fflush(stdout);
}

namespace {

class SaveKill : public ::testing::Test {
protected:
    struct Child {
        QString database;
        QByteArray out;
        bool killed = false;
    };
    // One child on a work folder of its own.
    Child run(int killAt, bool stopBefore = false)
    {
        const QString data = orvtest::makeTempDir(QStringLiteral("savekill"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QLatin1String(kKillAt), QString::number(killAt));
        if (stopBefore)
            env.insert(QLatin1String(kStopBefore), QStringLiteral("1"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=SetupSession.DISABLED_SaveKillChild")});
        EXPECT_TRUE(p.waitForFinished(120000));
        Child c;
        c.database = data + QStringLiteral("/Orvalite2/MonitoringService/configDatabase.db3");
        c.out = p.readAllStandardOutput();
        // QProcess reports a process ended by a signal as CrashExit, which is how the child's
        // SIGKILL shows. The exit code is checked just for children that ended normally.
        c.killed = p.exitStatus() == QProcess::CrashExit;
        if (!c.killed)
            EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().right(2000).constData();
        return c;
    }
    // The stored setup as text, and whether SQLite finds the file sound.
    static QString setupOf(const QString &database)
    {
        // The sqlite3 tool opens the file as a later start would, so an unfinished transaction is
        // rolled back before the rows are read. Sorting by name makes the texts of different
        // children comparable, and a sound file puts "ok" on the first line.
        const orvtest::ProcessResult r = orvtest::runProcess(
            QStringLiteral("sqlite3"),
            {QStringLiteral("-batch"), database,
             QStringLiteral("PRAGMA integrity_check; "
                            "SELECT device_name || '@' || address FROM tbl_devices ORDER BY 1; "
                            "SELECT device_group_name FROM tbl_device_groups ORDER BY 1;")});
        EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
        return QString::fromUtf8(r.out);
    }
};

TEST_F(SaveKill, AKilledSaveLeavesTheOldOrTheNewSetupWhole)
{
    const QString before = setupOf(run(0, true).database);
    const Child full = run(0);
    ASSERT_FALSE(full.killed);
    const QString after = setupOf(full.database);
    ASSERT_TRUE(before.startsWith(QLatin1String("ok\n")));
    // With equal texts the final comparison could not tell the old setup from the new.
    ASSERT_NE(before, after);

    // Kill points: the first statements, the first of each kind of write,
    // the commit, and points spread over the whole Save.
    QMap<int, QString> statements;
    int total = 0;
    for (const QByteArray &line : full.out.split('\n')) {
        // "statement " is 10 characters long, so the search for the next space starts at the
        // number. In "statement 12 COMMIT" it finds position 12, and the SQL begins at 13. Of an
        // SQL text with line breaks, the first line is kept.
        if (line.startsWith("statement "))
            statements.insert(line.split(' ').value(1).toInt(), QString::fromUtf8(line.mid(line.indexOf(' ', 10) + 1)));
        else if (line.startsWith("statements "))
            total = line.mid(11).toInt();
    }
    ASSERT_GT(total, 100) << "a large Save";
    // QMap iterates in key order, so the match found is the earliest. If no statement matches, the
    // result is 0, which the check on p.at reports instead of starting a child that runs to its
    // end.
    auto first = [&](const char *prefix) {
        for (auto it = statements.cbegin(); it != statements.cend(); ++it)
            if (it.value().startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
                return it.key();
        return 0;
    };
    const struct {
        const char *name;
        int at;
    } points[] = {
        {"first statement", 1},
        {"second statement", 2},
        {"first device insert", first("INSERT INTO tbl_devices")},
        {"first update", first("UPDATE tbl_devices")},
        {"first delete", first("DELETE FROM tbl_devices")},
        {"first group insert", first("INSERT INTO tbl_device_groups")},
        {"a quarter", total / 4},
        {"half", total / 2},
        {"three quarters", 3 * total / 4},
        {"commit", first("COMMIT")},
        {"last statement", total},
    };
    for (const auto &p : points) {
        SCOPED_TRACE(p.name);
        ASSERT_GT(p.at, 0);
        // Numbers from the full run hold for this child because it repeats the same steps on an
        // empty work folder.
        const Child c = run(p.at);
        EXPECT_TRUE(c.killed);
        const QString stored = setupOf(c.database);
        // A Save applied in part would show a mixture of devices or groups and match neither text.
        EXPECT_TRUE(stored == before || stored == after) << "killed at statement " << p.at << ": "
                                                         << stored.toStdString();
    }
}

} // namespace
