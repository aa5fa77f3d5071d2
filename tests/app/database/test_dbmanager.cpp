// The database-manager library, loaded by path as the program loads it.
#include <dbmanager/dbmanager.h>
#include <testsupport.h>

#include <gtest/gtest.h>

#include <QLibrary>
#include <QSqlError>
#include <QSqlRecord>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Holds the loaded library and the factory functions the tests start from, resolved by their
// exported names. A name that cannot be resolved leaves a null pointer, which SetUp turns into a
// failed test before anything is called through it.
struct Library {
    QLibrary lib{orvtest::binDir() + QStringLiteral("/" ORV_DBMANAGER_FILE)};
    PFN_CreateDBManager createManager = nullptr;
    PFN_CreateDBTransactionGuard basicGuard = nullptr;
    PFN_CreateDBTransactionGuard immediateGuard = nullptr;
    // A failed load is recorded with EXPECT because gtest's fatal ASSERT macros cannot be used in
    // a constructor. The resolve calls then give null pointers.
    Library()
    {
        EXPECT_TRUE(lib.load()) << lib.errorString().toStdString();
        createManager = reinterpret_cast<PFN_CreateDBManager>(lib.resolve("CreateDBManager"));
        basicGuard =
            reinterpret_cast<PFN_CreateDBTransactionGuard>(lib.resolve("CreateDBBasicTransactionGuard"));
        immediateGuard = reinterpret_cast<PFN_CreateDBTransactionGuard>(
            lib.resolve("CreateDBImmediateTransactionGuard"));
    }
};

class DbManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests call the
        // three factories without checking them again.
        ASSERT_TRUE(l.createManager && l.basicGuard && l.immediateGuard);
        path = orvtest::makeTempDir() + QStringLiteral("/m.db3");
        m.reset(l.createManager());
        ASSERT_TRUE(m->open(QStringLiteral("c"), path, QStringLiteral("QSQLITE"), {}, {}, {}, {}));
        m->execDirect(QStringLiteral("c"), QStringLiteral("CREATE TABLE t ( v INTEGER );"));
    }
    // Counts the rows as the calling thread's connection sees them. It returns -1 when no row
    // comes back, so a failed read cannot pass for an empty table, which gives 0.
    int count()
    {
        auto c = m->connection(QStringLiteral("c"), 0);
        QSqlQuery q(c->database());
        EXPECT_TRUE(m->prepare(q, QStringLiteral("SELECT COUNT(*) AS n FROM t;")) && m->exec(q));
        return q.next() ? m->value(q, QStringLiteral("n"), QVariant()).toInt() : -1;
    }
    // Writes through the connection it is handed, so the row belongs to the transaction the caller
    // has open there. It returns false instead of asserting, which lets worker threads use it and
    // pass the result back.
    bool insert(const QSharedPointer<IDBConnection> &c, int v)
    {
        QSqlQuery q(c->database());
        if (!m->prepare(q, QStringLiteral("INSERT INTO t ( v ) VALUES ( :v );")))
            return false;
        q.bindValue(QStringLiteral(":v"), v);
        return m->exec(q);
    }

    // Declared before the manager, and so destroyed after it: members go in reverse order, and the
    // manager's code lives in this library.
    Library l;
    QString path;
    std::unique_ptr<IDBManager> m;
};

TEST_F(DbManagerTest, GuardCommitsOrRollsBackAndDeletingAnOpenGuardRollsBack)
{
    auto c = m->connection(QStringLiteral("c"), 0);
    // The three rounds share one connection, and SQLite does not nest BEGIN. A round that left its
    // transaction open would therefore make the next guard fail its isActive check.
    for (int mode = 0; mode < 3; ++mode) {
        std::unique_ptr<IDBTransactionGuard> g(mode == 1 ? l.immediateGuard(c) : l.basicGuard(c));
        ASSERT_TRUE(g->isActive());
        ASSERT_TRUE(insert(c, mode));
        if (mode == 0) {
            EXPECT_TRUE(g->commit());
        } else if (mode == 1) {
            EXPECT_TRUE(g->rollback());
        }
        // mode 2: the guard is deleted while open.
    }
    // Three rows were inserted, with values 0, 1 and 2. Just the one from mode 0 was committed.
    EXPECT_EQ(count(), 1);
}

TEST_F(DbManagerTest, EveryThreadGetsItsOwnConnection)
{
    const QString mainName = m->connection(QStringLiteral("c"), 0)->database().connectionName();
    QString names[4];
    bool ok[4] = {};
    // QThread::wait joins through Qt's futex-based lock, which the thread
    // checker cannot see: the results cross under a lock it does see.
    std::mutex results;
    std::unique_ptr<QThread> threads[4];
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value because the loop changes i while the threads run. The
        // arrays and the mutex are captured by reference, so they have to outlive the threads.
        threads[i].reset(QThread::create([&, i] {
            QString name;
            const bool done = [&] {
                // Each pass asks the manager for the connection again and commits one row in a
                // transaction of its own, so the threads compete for the file 20 times each.
                for (int k = 0; k < 20; ++k) {
                    auto c = m->connection(QStringLiteral("c"), 0);
                    if (!c)
                        return false;
                    name = c->database().connectionName();
                    // An immediate transaction takes SQLite's write lock at its start. Writers
                    // wait for each other there, rather than failing later when a read lock has to
                    // be raised to a write lock.
                    std::unique_ptr<IDBTransactionGuard> g(l.immediateGuard(c));
                    if (!insert(c, i) || !g->commit())
                        return false;
                }
                return true;
            }();
            // Taken after the loop has ended, so the lock covers the handing over of the results
            // and does not put the database work of the threads in a row.
            std::lock_guard<std::mutex> lock(results);
            names[i] = name;
            ok[i] = done;
        }));
        threads[i]->start();
    }
    for (auto &t : threads)
        ASSERT_TRUE(t->wait(30000));
    // The same lock the workers wrote under, so their names and flags are visible here.
    std::lock_guard<std::mutex> lock(results);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(ok[i]);
        EXPECT_NE(names[i], mainName);
        // With j below i, each pair of workers is compared once; the line above compares each
        // worker with the main thread.
        for (int j = 0; j < i; ++j)
            EXPECT_NE(names[i], names[j]);
    }
    // 4 threads with 20 committed rows each make 80.
    EXPECT_EQ(count(), 80);
}

// A read whose columns come from the table, on a connection that has not
// yet seen another connection widen that table: SQLite compiles it again in
// its first step, and the row it fills has the columns of now. Both a query
// prepared after the change and one prepared before and run again.
TEST_F(DbManagerTest, AReadOfTheWholeRowFollowsAnotherConnectionsSchemaChange)
{
    auto c = m->connection(QStringLiteral("c"), 0);
    ASSERT_TRUE(insert(c, 7));
    const QString all = QStringLiteral("SELECT * FROM t;");
    QSqlQuery before(c->database());
    before.setForwardOnly(true);
    // Running the statement and fetching a row makes sure it was compiled while the table still
    // had its single column.
    ASSERT_TRUE(m->prepare(before, all) && m->exec(before) && before.next());
    // Ends the read but keeps the prepared statement for a second run. A SELECT left in the middle
    // would hold its read lock on the file while the other connection alters the table.
    before.finish();

    // A second manager on the same path, so the schema changes through a connection that is not
    // the first manager's.
    std::unique_ptr<IDBManager> other(l.createManager());
    ASSERT_TRUE(other->open(QStringLiteral("c"), path, QStringLiteral("QSQLITE"), {}, {}, {}, {}));
    // Adds a1 to a8, each with its number as the default. The row inserted earlier then has 9
    // columns, v included, and reads 8 in a8.
    for (int i = 1; i <= 8; ++i)
        ASSERT_TRUE(other->execDirect(
            QStringLiteral("c"), QStringLiteral("ALTER TABLE t ADD COLUMN a%1 INTEGER DEFAULT %1;").arg(i)));

    QSqlQuery after(c->database());
    after.setForwardOnly(true);
    ASSERT_TRUE(m->prepare(after, all));
    for (QSqlQuery *q : {&after, &before}) {
        ASSERT_TRUE(m->exec(*q));
        ASSERT_TRUE(q->next());
        EXPECT_EQ(q->record().count(), 9);
        EXPECT_EQ(m->value(*q, QStringLiteral("v"), QVariant()).toInt(), 7);
        EXPECT_EQ(m->value(*q, QStringLiteral("a8"), QVariant()).toInt(), 8);
        EXPECT_FALSE(q->next());
        // Releases the read before the next statement runs and before the table is dropped below.
        q->finish();
    }

    // One that cannot be compiled any more fails.
    ASSERT_TRUE(other->execDirect(QStringLiteral("c"), QStringLiteral("DROP TABLE t;")));
    // The statement still names table t, so compiling it again against the new schema finds no
    // such table.
    EXPECT_FALSE(m->exec(before));
}

TEST_F(DbManagerTest, ReopeningTheSameFileLeavesOtherThreadsTransactionsOpen)
{
    // A worker holds an open transaction while this thread opens the name
    // again, as a second hub opens the files the first one uses.
    std::mutex mutex;
    std::condition_variable cv;
    // Guarded by the mutex. The worker moves it from Start to Inserted, and this thread moves it
    // on to Reopened after the second open.
    enum class Step { Start, Inserted, Reopened } step = Step::Start;
    bool committed = false;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        auto c = m->connection(QStringLiteral("c"), 0);
        std::unique_ptr<IDBTransactionGuard> g(c ? l.basicGuard(c) : nullptr);
        // With no connection the guard is null and this is false. The step is still announced, so
        // the main thread goes on at once and the failure shows as committed staying false.
        const bool inserted = g && g->isActive() && insert(c, 7);
        std::unique_lock<std::mutex> lock(mutex);
        step = Step::Inserted;
        cv.notify_all();
        // Waiting gives up the mutex, which lets the main thread see Inserted and later set
        // Reopened. The transaction stays open all that time.
        if (!inserted || !cv.wait_for(lock, std::chrono::seconds(10),
                                      [&] { return step == Step::Reopened; }))
            return;
        // The wait returned with the mutex held again, so this write is covered by the lock under
        // which the main thread reads it.
        committed = g->commit();
    }));
    worker->start();
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10),
                                [&] { return step == Step::Inserted; }));
    }
    EXPECT_TRUE(m->open(QStringLiteral("c"), path, QStringLiteral("QSQLITE"), {}, {}, {}, {}));
    {
        std::lock_guard<std::mutex> lock(mutex);
        step = Step::Reopened;
    }
    cv.notify_all();
    // Longer than the worker's own wait of 10 seconds, so a worker that never sees Reopened gives
    // up by itself first.
    ASSERT_TRUE(worker->wait(30000));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(committed);
    // The worker's row is in the file, read on this thread's renewed
    // connection.
    EXPECT_EQ(count(), 1);
}

TEST_F(DbManagerTest, UnknownNameGivesNoConnectionAndCloseEndsIt)
{
    EXPECT_TRUE(m->connection(QStringLiteral("other"), 0).isNull());
    // The name worked in SetUp, so the null connection and the failed statement that follow come
    // from the close.
    m->close(QStringLiteral("c"));
    EXPECT_TRUE(m->connection(QStringLiteral("c"), 0).isNull());
    EXPECT_FALSE(m->execDirect(QStringLiteral("c"), QStringLiteral("SELECT 1;")));
}

// Columns by name: each row's own value wherever the column stands, the
// default for a name the result lacks.
TEST_F(DbManagerTest, ValueReadsTheRowsColumnByNameOrGivesTheDefault)
{
    auto c = m->connection(QStringLiteral("c"), 0);
    QSqlQuery q(c->database());
    // Gives the rows a1, 1, 10 and a2, 2, 20.
    ASSERT_TRUE(m->prepare(q, QStringLiteral("SELECT 'a' || x AS first, x AS second, x * 10 AS third "
                                             "FROM (SELECT 1 AS x UNION ALL SELECT 2) ORDER BY x;")));
    ASSERT_TRUE(m->exec(q));
    const QVariant none(QStringLiteral("none"));
    // The columns are read out of their order, third before first, so a lookup by position would
    // show. The second row differs in all its values, so one kept from the first row would show
    // too.
    for (int row = 1; row <= 2; ++row) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(m->value(q, QStringLiteral("third"), none).toInt(), row * 10);
        EXPECT_EQ(m->value(q, QStringLiteral("first"), none).toString(), QStringLiteral("a%1").arg(row));
        EXPECT_EQ(m->value(q, QStringLiteral("second"), none).toInt(), row);
        EXPECT_EQ(m->value(q, QStringLiteral("fourth"), none), none);
    }
}

// Global because qInstallMessageHandler takes a plain function pointer, which cannot carry
// captured state.
QStringList g_messages;
void collect(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    g_messages.append(msg);
}

TEST_F(DbManagerTest, FailuresLogNothingOfTheBoundValues)
{
    const QString secret = QStringLiteral("s3cr3t-Value");
    g_messages.clear();
    QtMessageHandler old = qInstallMessageHandler(collect);
    auto c = m->connection(QStringLiteral("c"), 0);
    {
        QSqlQuery q(c->database());
        EXPECT_FALSE(m->prepare(q, QStringLiteral("INSERT INTO missing ( v ) VALUES ( :v );")));
        // The value is bound although prepare failed, so that the exec which follows has something
        // it could give away in its message.
        q.bindValue(QStringLiteral(":v"), secret);
        EXPECT_FALSE(m->exec(q));
    }
    m->execDirect(QStringLiteral("c"), QStringLiteral("CREATE TABLE u ( v VARCHAR UNIQUE );"));
    // The first insert succeeds and the second breaks the UNIQUE constraint, which makes exec fail
    // with a real value bound.
    for (int i = 0; i < 2; ++i) {
        QSqlQuery q(c->database());
        ASSERT_TRUE(m->prepare(q, QStringLiteral("INSERT INTO u ( v ) VALUES ( :v );")));
        q.bindValue(QStringLiteral(":v"), secret);
        EXPECT_EQ(m->exec(q), i == 0);
    }
    // Put back before the checks, so messages logged from here on go to the previous handler
    // again.
    qInstallMessageHandler(old);
    for (const QString &msg : qAsConst(g_messages))
        EXPECT_FALSE(msg.contains(secret)) << msg.toStdString();
}

} // namespace
