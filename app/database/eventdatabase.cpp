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
