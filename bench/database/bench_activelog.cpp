// Writes N activity-log rows (default 100000) through the log thread and,
// in the same run, has the sqlite3 tool insert the same rows into the same
// table in one transaction; prints both rates and their ratio (best of three
// rounds each). Usage: bench_activelog [rows]
#include <database/activelogdatabase.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using Database::ACTIVE_LOG_ENTRY;
using Database::QActiveLogDatabase;

namespace {

// Used for the sqlite3 side alone; the log thread's database gets its tables from createTables.
// The two indexes make each insert cost index upkeep as well, and the column names must match the
// INSERT text built in main.
const char *const kSchema =
    "CREATE TABLE tlb_log ( seq INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, dt INT, category "
    "TEXT, user TEXT, device_idx INT, device_name TEXT,log INT, etc TEXT);"
    "CREATE INDEX idx_log_dt ON tlb_log (dt);"
    "CREATE INDEX idx_log_category_dt ON tlb_log (category, dt);";

// Row i is stamped base + i, so times rise by one second from n seconds ago. Row 70, for example,
// gets category 1, log code 0 and device "cam 6". The texts hold no quotes or percent signs, which
// main relies on when it pastes them into SQL.
std::vector<ACTIVE_LOG_ENTRY> makeRows(int n)
{
    std::vector<ACTIVE_LOG_ENTRY> rows(static_cast<size_t>(n));
    const qint64 base = QDateTime::currentSecsSinceEpoch() - n;
    for (int i = 0; i < n; ++i) {
        ACTIVE_LOG_ENTRY &e = rows[size_t(i)];
        e.time = QDateTime::fromSecsSinceEpoch(base + i);
        e.category = i % 3;
        e.user = QStringLiteral("admin");
        e.device_name = QStringLiteral("cam %1").arg(i % 64);
        e.log_code = i % 10;
        e.etc = QStringLiteral("entry %1").arg(i);
    }
    return rows;
}

// Runs the sqlite3 tool on db with input as its standard input. The time in ms covers process
// start to exit and is written only on success; a failed start, a timeout or a non-zero exit code
// gives false.
bool runSqlite(const QString &db, const QByteArray &input, qint64 *ms = nullptr)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), db});
    if (!p.waitForStarted(10000))
        return false;
    p.write(input);
    // Gives the tool its end of input; without it sqlite3 would wait for more and the wait below
    // would run into its timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3: %s\n", p.readAllStandardError().constData());
        return false;
    }
    if (ms)
        *ms = t.elapsed();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const std::vector<ACTIVE_LOG_ENTRY> rows = makeRows(n);

    // The same rows as SQL text for the tool, in one transaction.
    QByteArray sql = "BEGIN;\n";
    for (const ACTIVE_LOG_ENTRY &e : rows) {
        // Each arg() call fills the lowest marker still open, so the calls must keep the order of
        // the column list. makeRows sets no device index, so -1 is written here.
        sql += QStringLiteral("INSERT INTO tlb_log ( dt, category, user, device_idx, device_name, "
                              "log, etc) VALUES ( %1, %2, '%3', %4, '%5', %6, '%7' );\n")
                   .arg(e.time.toSecsSinceEpoch())
                   .arg(e.category)
                   .arg(e.user)
                   .arg(-1)
                   .arg(e.device_name)
                   .arg(e.log_code)
                   .arg(e.etc)
                   .toUtf8();
    }
    sql += "COMMIT;\n";

    qint64 bestOurs = -1, bestTool = -1;
    for (int round = 0; round < 3; ++round) {
        const QString toolDb = dir.filePath(QStringLiteral("tool%1.db3").arg(round));
        qint64 toolMs = 0;
        // The schema goes in through a separate, untimed run, so toolMs covers the inserts plus
        // one process start.
        if (!runSqlite(toolDb, kSchema) || !runSqlite(toolDb, sql, &toolMs))
            return 1;

        const QString ourDb = dir.filePath(QStringLiteral("ours%1.db3").arg(round));
        qint64 ourMs = 0;
        {
            // The block ends the log object's life before sqlite3 opens the same file to count the
            // rows.
            QActiveLogDatabase log;
            log.start();
            if (!log.open(ourDb, QStringLiteral("QSQLITE"))) {
                std::fprintf(stderr, "cannot open %s\n", qPrintable(ourDb));
                return 1;
            }
            log.createTables();
            QElapsedTimer t;
            t.start();
            for (const ACTIVE_LOG_ENTRY &e : rows)
                log.enqueue(e);
            // The clock stops after the flush, not after the last enqueue, so queued rows still to
            // be written count towards the time.
            if (!log.waitForFlush(600000)) {
                std::fprintf(stderr, "log not flushed\n");
                return 1;
            }
            ourMs = t.elapsed();
        }
        QProcess count;
        count.start(QStringLiteral("sqlite3"), {ourDb, QStringLiteral("SELECT count(*) FROM tlb_log;")});
        count.waitForFinished(60000);
        // A tool that fails to run leaves empty output, which reads as 0 and never equals n, since
        // n is at least 1.
        if (count.readAllStandardOutput().trimmed().toInt() != n) {
            std::fprintf(stderr, "row count differs\n");
            return 1;
        }
        std::printf("round %d: log thread %lld ms, sqlite3 %lld ms\n", round, ourMs, toolMs);
        if (bestOurs < 0 || ourMs < bestOurs)
            bestOurs = ourMs;
        if (bestTool < 0 || toolMs < bestTool)
            bestTool = toolMs;
    }
    // A best time of 0 ms is taken as 1 to avoid dividing by zero. 100000 rows in 500 ms give
    // 200000 rows/s.
    const double ours = n * 1000.0 / double(std::max<qint64>(bestOurs, 1));
    const double tool = n * 1000.0 / double(std::max<qint64>(bestTool, 1));
    std::printf("rows %d: log thread %.0f rows/s, sqlite3 %.0f rows/s, ratio %.2f (target 0.50)\n",
                n, ours, tool, ours / tool);
    return 0;
}
