// The activity log on its writer thread, and the event database.
#include "dbfixture.h"

#include <database/activelogdatabase.h>
#include <database/eventdatabase.h>

#include <QFile>

#include <mutex>

using Database::ACTIVE_LOG_ENTRY;
using Database::QActiveLogDatabase;

namespace {

// Collects warnings from any thread while it lives.
class WarningLog {
public:
    // Qt takes a plain function as message handler, so the live object is reached through a static
    // pointer, and one WarningLog can exist at a time. The pointer is set before the handler goes
    // in and cleared after the old handler is back.
    WarningLog() { s_self = this, s_previous = qInstallMessageHandler(&WarningLog::handle); }
    ~WarningLog() { qInstallMessageHandler(s_previous), s_self = nullptr; }
    QStringList lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &msg)
    {
        // Messages of other types are dropped and nothing is passed on to the previous handler, so
        // output is silent while the object lives.
        if (type != QtWarningMsg || !s_self)
            return;
        std::lock_guard<std::mutex> lock(s_self->m_mutex);
        s_self->m_lines.append(msg);
    }
    static inline WarningLog *s_self = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    std::mutex m_mutex;
    QStringList m_lines;
};

// The writer thread is started in SetUp() with no database open. A test can thus queue entries
// first and choose when openLog() gives the writer somewhere to put them.
class ActiveLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        path = orvtest::makeTempDir(QStringLiteral("log")) + QStringLiteral("/activeLogDatabase.db3");
        log = std::make_unique<QActiveLogDatabase>();
        ASSERT_TRUE(log->hasManager());
        log->start();
    }
    void openLog()
    {
        ASSERT_TRUE(log->open(path, QStringLiteral("QSQLITE")));
        log->createTables();
    }
    QString sql(const QString &s) const { return sqlite3(path, s); }

    QString path;
    std::unique_ptr<QActiveLogDatabase> log;
};

TEST_F(ActiveLogTest, EntriesQueuedBeforeTheOpenAreWritten)
{
    log->addSystemLog(QActiveLogDatabase::SystemStart);
    log->addUserLog(QActiveLogDatabase::UserLogin, "admin", "", "from console");
    log->addDeviceLog(QActiveLogDatabase::DeviceConnect, "cam 1", "admin", "");
    // Nothing can be written yet; the wait says so instead of hanging.
    EXPECT_FALSE(log->waitForFlush(-1));
    // Give the writer passes in which a faulty one would take and lose them.
    QThread::msleep(700);
    openLog();
    ASSERT_TRUE(log->waitForFlush(20000));
    // The category is stored as text, while the log code is a number. The first code of each
    // category is 0, which is why the three rows share it. Entries without a device get index -1,
    // and the device log takes the device name first and the user second.
    EXPECT_EQ(sql("SELECT category, typeof(category), user, device_idx, device_name, log, etc FROM "
                  "tlb_log ORDER BY seq;"),
              "0|text||-1||0|\n1|text|admin|-1||0|from console\n2|text|admin|-1|cam 1|0|");
    EXPECT_EQ(sql("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name;"),
              "idx_log_category_dt\nidx_log_dt");
    const qint64 dt = sql("SELECT max(dt) FROM tlb_log;").toLongLong();
    EXPECT_LE(qAbs(dt - QDateTime::currentSecsSinceEpoch()), 60);
}

TEST_F(ActiveLogTest, RefusedRowIsReportedAndTheRestOfItsBatchKept)
{
    // Held until the table exists, so the three form one batch.
    for (const char *etc : {"first", "bad", "third"})
        log->addSystemLog(QActiveLogDatabase::SetupChanged, QLatin1String(etc));
    // The table is made by hand so that the trigger can be put on it before createTables() is
    // called.
    ASSERT_TRUE(log->open(path, QStringLiteral("QSQLITE")));
    sql("CREATE TABLE tlb_log ( seq INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, dt INT, category "
        "TEXT, user TEXT, device_idx INT, device_name TEXT,log INT, etc TEXT);");
    failInsertsWhere(path, "tlb_log", "etc", "'bad'");
    // Installed after the setup and before createTables(), so it catches what the writer reports
    // about this batch.
    WarningLog warnings;
    log->createTables();
    ASSERT_TRUE(log->waitForFlush(20000));
    // The refused attempt was rolled back whole: "first" is there once.
    EXPECT_EQ(sql("SELECT group_concat(etc) FROM tlb_log;"), "first,third");
    const QStringList lines = warnings.lines();
    // One refused row gives one warning, however often the batch is tried again. The warning names
    // the entry by category 0 and code 2, which is SetupChanged.
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains("not written (category 0, code 2")) << lines[0].toStdString();
}

TEST_F(ActiveLogTest, QueryBindsEveryValueAndReadsTimesAfter2038)
{
    openLog();
    // This is past 2147483647, the largest signed 32-bit number, so a time cut to 32 bits would
    // come back wrong.
    const QDateTime base = QDateTime::fromSecsSinceEpoch(2208988800);  // 2040-01-01 UTC
    struct Row {
        int category, code, offset;
        const char *user;
    };
    const Row rows[] = {{1, 3, 0, "o'neil"}, {1, 5, 10, "b"}, {1, 4, 20, "c"}, {2, 3, 5, "d"},
                        {1, 3, 100, "late"}};
    for (const Row &r : rows) {
        ACTIVE_LOG_ENTRY e;
        e.category = r.category;
        e.log_code = r.code;
        e.user = QLatin1String(r.user);
        e.time = base.addSecs(r.offset);
        log->enqueue(e);
    }
    ASSERT_TRUE(log->waitForFlush(20000));

    struct Case {
        QList<int> codes;
        int limit;
        QStringList users;
    };
    // The query covers base to base + 20 s in category 1. That leaves out "late" at +100 and "d"
    // of category 2, and takes in "c" at exactly +20. An empty code list means every code, a
    // repeated code does not repeat rows, and a limit of 2 keeps the two earliest entries, at +0
    // and +10.
    const Case cases[] = {
        {{}, 100, {"o'neil", "b", "c"}},
        {{3, 3, 5}, 100, {"o'neil", "b"}},
        {{4}, 100, {"c"}},
        {{}, 2, {"o'neil", "b"}},
    };
    for (const Case &c : cases) {
        QList<ACTIVE_LOG_ENTRY> out;
        ASSERT_TRUE(log->queryLogByCodes(base, base.addSecs(20), 1, c.codes, c.limit, out));
        QStringList users;
        for (const ACTIVE_LOG_ENTRY &e : out)
            users.append(e.user);
        // Both sides are sorted because this test does not fix the order in which rows are
        // returned.
        users.sort();
        QStringList expected = c.users;
        expected.sort();
        EXPECT_EQ(users, expected);
    }
    QList<ACTIVE_LOG_ENTRY> out;
    // With equal bounds the range is a single second, and the entry at exactly that time is still
    // found, so both ends are inclusive.
    ASSERT_TRUE(log->queryLogByCodes(base, base, 1, {3}, 10, out));
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].time, base);
    // Comparing two QDateTime values compares instants, so the line above would pass for a UTC
    // time as well. The time spec needs its own check.
    EXPECT_EQ(out[0].time.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(out[0].device_index, -1);
    EXPECT_EQ(out[0].seq, 1);
}

TEST_F(ActiveLogTest, ReadsOnThisThreadWhileTheWriterWrites)
{
    openLog();
    const QDateTime from = QDateTime::currentDateTime().addSecs(-60);
    // The window runs from a minute before the start to 59 minutes after it, so entries written
    // during the test fall inside.
    const QDateTime to = from.addSecs(3600);
    constexpr int kRows = 20000;
    int failedQueries = 0;
    int queries = 0;
    for (int i = 0; i < kRows; ++i) {
        log->addDeviceLog(QActiveLogDatabase::DeviceLogin, QStringLiteral("cam %1").arg(i));
        // Queries run at i = 0, 500 and so on up to 19500, which makes 40 reads on this thread
        // between the adds.
        if (i % 500 == 0) {
            QList<ACTIVE_LOG_ENTRY> out;
            ++queries;
            failedQueries += log->queryLogByCodes(from, to, 2, {}, 50, out) ? 0 : 1;
        }
    }
    ASSERT_TRUE(log->waitForFlush(60000));
    EXPECT_EQ(failedQueries, 0) << "of " << queries;
    QList<ACTIVE_LOG_ENTRY> out;
    // The limit is twice the number of entries, so doubled rows would show up as well as lost
    // ones.
    ASSERT_TRUE(log->queryLogByCodes(from, to, 2, {QActiveLogDatabase::DeviceLogin}, kRows * 2, out));
    EXPECT_EQ(out.size(), kRows);
}

TEST_F(ActiveLogTest, RetentionPurgesOlderRowsAtTheNextPass)
{
    openLog();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The sqlite3 tool adds the rows, as the log's own calls would stamp them with the current
    // time.
    sql(QStringLiteral("INSERT INTO tlb_log ( dt, category, log, etc ) VALUES ( %1, 0, 0, '100d' ), "
                       "( %2, 0, 0, '40d' ), ( %3, 0, 0, '1h' );")
            .arg(now - 100 * 86400)
            .arg(now - 40 * 86400)
            .arg(now - 3600));
    // Period 3 drops the row of 100 days and keeps the one of 40, and period 1 drops that one too.
    // The purge runs on the writer thread, so the result is polled for.
    log->setStoragePeriod(3);
    EXPECT_TRUE(orvtest::waitUntil(
        [&] { return sql("SELECT group_concat(etc) FROM tlb_log;") == "40d,1h"; }, 20000));
    log->setStoragePeriod(1);
    EXPECT_TRUE(orvtest::waitUntil(
        [&] { return sql("SELECT group_concat(etc) FROM tlb_log;") == "1h"; }, 20000));
    // Zero means that nothing is kept, not that there is no limit: even the row of one hour goes.
    log->setStoragePeriod(0);
    EXPECT_TRUE(orvtest::waitUntil([&] { return sql("SELECT count(*) FROM tlb_log;") == "0"; },
                                   20000));
}

// The stop wakes an idle writer: with an idle step of a minute the thread
// still ends at once, whatever the machine's load.
TEST_F(ActiveLogTest, StopEndsTheIdleWriterPromptly)
{
    // The fixture's writer is ended before its object is replaced, and the new one gets its idle
    // step before it starts.
    log->stop();
    ASSERT_TRUE(log->wait(20000));
    log = std::make_unique<QActiveLogDatabase>();
    log->setIdleStep(std::chrono::minutes(1));
    log->start();
    openLog();
    log->addSystemLog(QActiveLogDatabase::SystemClose);
    ASSERT_TRUE(log->waitForFlush(20000));
    log->stop();
    // The limit of 20 s is well under the idle step of 60 s, so a writer that slept out its step
    // would fail here.
    ASSERT_TRUE(log->wait(20000));
    // Entries after the stop are kept in memory, and the wait does not hang.
    log->addSystemLog(QActiveLogDatabase::SystemStart);
    EXPECT_FALSE(log->waitForFlush(-1));
}

// The writer's connection belongs to its thread: opening another file
// leaves it to the writer, which moves to the new file at its next batch.
TEST_F(ActiveLogTest, OpeningAnotherFileLeavesTheWritersConnectionToItsThread)
{
    openLog();
    log->addSystemLog(QActiveLogDatabase::SystemStart);
    ASSERT_TRUE(log->waitForFlush(20000));
    const QString other = orvtest::makeTempDir(QStringLiteral("log2")) + QStringLiteral("/other.db3");
    {
        // Qt warns when a SQL connection is used from a thread other than its own, so an empty
        // list shows that the switch kept to that rule.
        WarningLog warnings;
        ASSERT_TRUE(log->open(other, QStringLiteral("QSQLITE")));
        log->createTables();
        log->addSystemLog(QActiveLogDatabase::SystemClose);
        ASSERT_TRUE(log->waitForFlush(20000));
        EXPECT_TRUE(warnings.lines().isEmpty()) << warnings.lines().join('\n').toStdString();
    }
    // SystemStart has code 0 and SystemClose code 1. The first file holds just the entry from
    // before the switch, and the second just the one from after it.
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(log) FROM tlb_log;")), "0");
    EXPECT_EQ(sqlite3(other, QStringLiteral("SELECT group_concat(log) FROM tlb_log;")), "1");
}

// A program that ends while the process-wide writer is in a batch waits for
// it instead of tearing down the SQL connections under it.
TEST(ActiveLogExit, ProcessEndsCleanlyWhileTheWriterIsBusy)
{
    const QString dir = orvtest::makeTempDir(QStringLiteral("exit"));
    for (int run = 0; run < 3; ++run) {
        const QString path = dir + QStringLiteral("/log%1.db3").arg(run);
        // The behaviour at process end can only be seen from outside, so a child process queues
        // 20000 entries and returns from main(). Three runs, each on its own file, give the race
        // more chances to show.
        const orvtest::ProcessResult result = orvtest::runProcess(
            orvtest::binDir() + QStringLiteral("/orv_activelogexit"), {path, QStringLiteral("20000")});
        ASSERT_TRUE(result.finished) << result.err.toStdString();
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_FALSE(result.err.contains("Sanitizer")) << result.err.toStdString();
    }
}

TEST(ActiveLogNames, CodesHaveTheirNamesAndContexts)
{
    EXPECT_EQ(QActiveLogDatabase::logCodeName(0, 9), "SYSTEM LOCK FAILED");
    EXPECT_EQ(QActiveLogDatabase::logCodeName(0, 10), "SYSTEM LOGIN DELAYED");
    EXPECT_EQ(QActiveLogDatabase::logCodeName(0, 11), "FILE RIGHTS NARROWED");
    // One past the last code of a category gives an empty name: 12 for the system, 27 for the
    // user. An unknown category such as 3 does the same.
    EXPECT_TRUE(QActiveLogDatabase::logCodeName(0, 12).isEmpty());
    EXPECT_EQ(QActiveLogDatabase::logCodeName(1, 10), "PREFERENCE CHANGED");
    EXPECT_EQ(QActiveLogDatabase::logCodeName(1, 26), "SMART DISCOVERY STOP");
    EXPECT_EQ(QActiveLogDatabase::logCodeName(2, 9), "DEVICE EMERGENCY RECORD STOP");
    EXPECT_TRUE(QActiveLogDatabase::logCodeName(1, 27).isEmpty());
    EXPECT_TRUE(QActiveLogDatabase::logCodeName(3, 0).isEmpty());
    EXPECT_EQ(QActiveLogDatabase::logContext(2), "DeviceLog");
}

TEST(EventDatabase, OpensButHoldsNoTable)
{
    const QString dir = orvtest::makeTempDir(QStringLiteral("ev"));
    const QString file = dir + QStringLiteral("/EventDatabase.db3");
    {
        Database::QEventDatabase ev;
        ASSERT_TRUE(ev.open(file, QStringLiteral("QSQLITE")));
        ev.createTables();
        // createTables() leaves this database without tables, yet the open has created the file.
        // The inner scope closes the object before the sqlite3 tool looks at it.
        EXPECT_TRUE(ev.tableNames().isEmpty());
    }
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(sqlite3(file, "SELECT count(*) FROM sqlite_master;"), "0");

    // No library can be loaded from this path, so the object has no manager. Opening then fails
    // before a file is created, and createTables() does nothing.
    Database::QEventDatabase none(dir + QStringLiteral("/nowhere"), nullptr);
    EXPECT_FALSE(none.hasManager());
    EXPECT_FALSE(none.open(dir + QStringLiteral("/other.db3"), QStringLiteral("QSQLITE")));
    none.createTables();
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/other.db3")));
}

} // namespace
