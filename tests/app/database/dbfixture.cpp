/*
 * Sets up databases on real files for the tests and checks them through separate programs, so that
 * a mistake in the code under test cannot hide itself. ConfigDbTest opens a new file, and
 * CreatedDbTest adds the known password keys and the tables. The keys are process-wide state, so
 * TearDown() resets them. The sqlite3 tool reads and alters the same file while the program has it
 * open.
 */
#include "dbfixture.h"

#include <common/seedcipher.h>

namespace {
const QByteArray kKey("0123456789abcdef");
const QByteArray kIv("fedcba9876543210");
} // namespace

void useKnownPasswordKeys()
{
    ASSERT_TRUE(SetStoredPasswordKeys(kKey, kIv));
}

QString opensslDecrypt(const QString &stored)
{
    // The tool reads base64 text on a single line (-a -A) and takes the key and IV as hex, hence
    // toHex(). SEED is in OpenSSL's legacy provider, which has to be named along with the default
    // one.
    const orvtest::ProcessResult r = orvtest::runProcess(
        QStringLiteral("openssl"),
        {"enc", "-d", "-seed-cbc", "-a", "-A", "-provider", "legacy", "-provider", "default", "-K",
         QString::fromLatin1(kKey.toHex()), "-iv", QString::fromLatin1(kIv.toHex())},
        stored.toLatin1() + '\n');
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return QString::fromUtf8(r.out);
}

QString sqlite3(const QString &path, const QString &sql)
{
    const orvtest::ProcessResult r =
        // The program's own threads may hold the write lock for a moment.
        orvtest::runProcess(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-cmd"),
                                                        QStringLiteral(".timeout 10000"), path, sql});
    EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
    return QString::fromUtf8(r.out).trimmed();
}

void ConfigDbTest::SetUp()
{
    dir = orvtest::makeTempDir(QStringLiteral("db"));
    path = dir + QStringLiteral("/configDatabase.db3");
    db = reopen();
}

std::unique_ptr<Database::QConfigDatabase> ConfigDbTest::reopen()
{
    auto d = std::make_unique<Database::QConfigDatabase>();
    EXPECT_TRUE(d->hasManager());
    EXPECT_TRUE(d->open(path, QStringLiteral("QSQLITE")));
    return d;
}

void failInsertsWhere(const QString &path, const QString &table, const QString &column,
                      const QString &value)
{
    // The value goes into the SQL as it stands, so a text needs its own quotes, as in "'bad'". The
    // trigger is named after the table, which allows one per table.
    sqlite3(path, QStringLiteral("CREATE TRIGGER fail_%1 BEFORE INSERT ON %1 WHEN NEW.%2 = %3 "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                      .arg(table, column, value));
}

void CreatedDbTest::SetUp()
{
    ConfigDbTest::SetUp();
    useKnownPasswordKeys();
    db->createTables();
}

void CreatedDbTest::TearDown()
{
    ResetStoredPasswordKeys();
}
