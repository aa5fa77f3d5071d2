#include "dbfixture.h"

QString sqlite3(const QString &path, const QString &sql)
{
    const orvtest::ProcessResult r =
        orvtest::runProcess(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path, sql});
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
    sqlite3(path, QStringLiteral("CREATE TRIGGER fail_%1 BEFORE INSERT ON %1 WHEN NEW.%2 = %3 "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                      .arg(table, column, value));
}
