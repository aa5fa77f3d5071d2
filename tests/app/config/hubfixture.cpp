/*
 * Sets up a hub on real SQLite files for tests, with helpers to fill and inspect them. SetUp opens
 * a configuration and a log database in a temporary directory and hands both to the hub; tests
 * then insert rows, call loadAll and check the results. The checks read the files through a
 * separate sqlite3 process, so they see what has reached the file and not what a connection still
 * holds.
 */
#include "hubfixture.h"

#include <QFile>
#include <QFileInfo>

TySpDeviceInfo makeDevice(qint64 index, int type, qint64 parentIndex)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetDeviceIndex(index);
    d->SetDeviceType(type);
    d->SetParentDeviceIndex(parentIndex);
    d->SetDeviceName(QStringLiteral("device %1").arg(index));
    return d;
}

quint32 sqliteChangeCounter(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = file.read(28);
    // A missing or shorter file gives 0, the same as a counter that stands at 0.
    if (header.size() < 28)
        return 0;
    // SQLite keeps its change counter big-endian at offset 24 of the header: bytes 0, 0, 1, 2 read
    // as 258.
    const auto *b = reinterpret_cast<const uchar *>(header.constData()) + 24;
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
}

void HubTest::SetUp()
{
    path = orvtest::makeTempDir(QStringLiteral("hub")) + QStringLiteral("/configDatabase.db3");
    db = std::make_unique<Database::QConfigDatabase>();
    ASSERT_TRUE(db->hasManager());
    ASSERT_TRUE(db->open(path, QStringLiteral("QSQLITE")));
    db->createTables();
    // The hub gets a plain pointer; the fixture keeps ownership.
    hub.setConfigDatabase(db.get());
    logPath = QFileInfo(path).path() + QStringLiteral("/activeLogDatabase.db3");
    log = std::make_unique<Database::QActiveLogDatabase>();
    log->start();
    ASSERT_TRUE(log->open(logPath, QStringLiteral("QSQLITE")));
    log->createTables();
    hub.setActiveLogDatabase(log.get());
    hub.setServices(&services);
}

QString HubTest::sql(const QString &statement) const
{
    const orvtest::ProcessResult r =
        orvtest::runProcess(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), path, statement});
    // EXPECT and not ASSERT, which needs a function returning void.
    EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
    return QString::fromUtf8(r.out).trimmed();
}

QString HubTest::loggedActivities() const
{
    // The log has to be flushed before another process can read its rows from the file.
    EXPECT_TRUE(log->waitForFlush(20000));
    const orvtest::ProcessResult r = orvtest::runProcess(
        QStringLiteral("sqlite3"),
        {QStringLiteral("-batch"), logPath,
         QStringLiteral("SELECT category, user, log, etc FROM tlb_log ORDER BY seq;")});
    EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
    return QString::fromUtf8(r.out).trimmed();
}

void HubTest::insertDevices(const QList<TySpDeviceInfo> &devices)
{
    for (const TySpDeviceInfo &d : devices)
        ASSERT_TRUE(db->insertDevice(d)) << d->GetDeviceName().toStdString();
}

// Call it after insertDevices, which writes to the database and does not touch the hub.
void HubTest::loadAll()
{
    hub.loadInformations();
    hub.loadDevices();
    hub.loadDeviceGroups();
    hub.loadFavorites();
    hub.loadLayouts();
    hub.loadUserGroups();
    hub.loadUsers();
    hub.loadEventPolicies();
}
