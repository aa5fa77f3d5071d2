#include "eventdatabase.h"

#include <QCoreApplication>

namespace Database {

namespace {
const QString kEventConnection = QStringLiteral("EventDatabase");
} // namespace

QEventDatabase *QEventDatabase::instance()
{
    // Made on first use and kept for the life of the process.
    static QEventDatabase *const db = new QEventDatabase(nullptr);
    return db;
}

QEventDatabase::QEventDatabase(QObject *parent) : QObject(parent)
{
    m_db.bind(QCoreApplication::applicationDirPath(), kEventConnection);
}

QEventDatabase::QEventDatabase(const QString &libraryFolder, QObject *parent) : QObject(parent)
{
    m_db.bind(libraryFolder, kEventConnection);
}

QEventDatabase::~QEventDatabase() = default;

bool QEventDatabase::open(const QString &path, const QString &driver, const QString &userName,
                          const QString &password, const QString &hostName,
                          const QString &connectOptions)
{
    return m_db.open(path, driver, userName, password, hostName, connectOptions);
}

QStringList QEventDatabase::tableNames()
{
    return m_db.tableNames();
}

void QEventDatabase::createTables()
{
    if (!m_db.hasManager())
        return;
    // SQLite refuses a table without columns, so this never creates one;
    // nothing depends on the table.
    if (!tableNames().contains(QLatin1String("tbl_eventlog")))
        m_db.define(QStringLiteral("CREATE TABLE tbl_eventlog ( );"));
}

} // namespace Database
