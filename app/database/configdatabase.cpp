#include "configdatabase_p.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QSettings>
#include <QSqlQuery>

namespace Database {

QString builtinAdministratorPassword()
{
    return QSettings().value(QStringLiteral("Database/AdministratorPassword"),
                             QStringLiteral("kvrtq")).toString();
}

// --- transaction ---------------------------------------------------------

QConfigDatabase::Transaction::Transaction(QConfigDatabase &db) : m_db(db)
{
    if (!db.m_manager || !db.m_createBasicGuard)
        return;
    m_connection = db.m_manager->connection(kConnectionName, 0);
    if (!m_connection)
        return;
    m_guard = db.m_createBasicGuard(m_connection);
    // A guard that could not begin would let statements commit one by one.
    if (m_guard && !m_guard->isActive()) {
        delete m_guard;
        m_guard = nullptr;
    }
}

QConfigDatabase::Transaction::~Transaction()
{
    rollback();
}

bool QConfigDatabase::Transaction::run(const QString &sql, const Binder &bind, qint64 *lastId)
{
    if (!m_guard)
        return false;
    QSqlQuery q(m_connection->database());
    if (!m_db.m_manager->prepare(q, sql))
        return false;
    if (bind)
        bind(q);
    if (!m_db.m_manager->exec(q))
        return false;
    if (lastId)
        *lastId = q.lastInsertId().toLongLong();
    q.finish();
    q.clear();
    return true;
}

bool QConfigDatabase::Transaction::commit()
{
    if (!m_guard)
        return false;
    const bool ok = m_guard->commit();
    delete m_guard;
    m_guard = nullptr;
    return ok;
}

void QConfigDatabase::Transaction::rollback()
{
    if (!m_guard)
        return;
    m_guard->rollback();
    delete m_guard;
    m_guard = nullptr;
}

// --- object --------------------------------------------------------------

QConfigDatabase *QConfigDatabase::instance()
{
    static QAtomicPointer<QConfigDatabase> s_instance;
    static QMutex s_mutex;
    if (QConfigDatabase *p = s_instance.loadAcquire())
        return p;
    QMutexLocker lock(&s_mutex);
    if (!s_instance.loadAcquire())
        s_instance.storeRelease(new QConfigDatabase(nullptr));
    return s_instance.loadAcquire();
}

QConfigDatabase::QConfigDatabase(QObject *parent) : QObject(parent)
{
    bindLibrary(QCoreApplication::applicationDirPath());
}

QConfigDatabase::QConfigDatabase(const QString &libraryFolder, QObject *parent) : QObject(parent)
{
    bindLibrary(libraryFolder);
}

QConfigDatabase::~QConfigDatabase()
{
    if (m_manager) {
        m_manager->close(kConnectionName);
        delete m_manager;
    }
}

void QConfigDatabase::bindLibrary(const QString &folder)
{
    qRegisterMetaType<SYSTEMINFO_STRUCT>("SYSTEMINFO_STRUCT");
    qRegisterMetaType<USERGROUP_STRUCT>("USERGROUP_STRUCT");
    qRegisterMetaType<LAYOUT_STRUCT>("LAYOUT_STRUCT");
    qRegisterMetaType<LPDEVICE_GROUP_INFO>("LPDEVICE_GROUP_INFO");
    qRegisterMetaType<PFAVORITE_STRUCT>("PFAVORITE_STRUCT");
    qRegisterMetaType<pst_map>("pst_map");
    qRegisterMetaType<pst_map_group>("pst_map_group");
    qRegisterMetaType<pst_map_item>("pst_map_item");
    qRegisterMetaType<pst_map_item_group>("pst_map_item_group");

    // Only by absolute path from the given folder, never the search path.
    m_library.setFileName(folder + QLatin1Char('/') + QLatin1String(ORV_DBMANAGER_FILE));
    if (!m_library.isLoaded() && !m_library.load()) {
        qDebug() << "DB Lib Load Failed";
        return;
    }
    m_createManager = reinterpret_cast<PFN_CreateDBManager>(m_library.resolve("CreateDBManager"));
    m_createBasicGuard = reinterpret_cast<PFN_CreateDBTransactionGuard>(
        m_library.resolve("CreateDBBasicTransactionGuard"));
    m_createImmediateGuard = reinterpret_cast<PFN_CreateDBTransactionGuard>(
        m_library.resolve("CreateDBImmediateTransactionGuard"));
    if (m_createManager && !m_manager)
        m_manager = m_createManager();
}

bool QConfigDatabase::open(const QString &path, const QString &driver, const QString &userName,
                           const QString &password, const QString &hostName,
                           const QString &connectOptions)
{
    if (!m_manager)
        return false;
    m_driver = driver;
    return m_manager->open(kConnectionName, path, driver, userName, password, hostName,
                           connectOptions);
}

// --- statement patterns --------------------------------------------------

bool QConfigDatabase::write(const QString &sql, const Binder &bind, qint64 *lastId)
{
    Transaction t(*this);
    return t.run(sql, bind, lastId) && t.commit();
}

bool QConfigDatabase::read(const QString &sql, const Binder &bind, const RowReader &row)
{
    if (!m_manager)
        return false;
    QSharedPointer<IDBConnection> connection = m_manager->connection(kConnectionName, 0);
    if (!connection)
        return false;
    QSqlQuery q(connection->database());
    if (!m_manager->prepare(q, sql))
        return false;
    if (bind)
        bind(q);
    if (!m_manager->exec(q))
        return false;
    while (q.next())
        row(q);
    q.finish();
    q.clear();
    return true;
}

bool QConfigDatabase::execute(const QString &sql, const Binder &bind)
{
    return read(sql, bind, [](QSqlQuery &) {});
}

bool QConfigDatabase::statement(bool ownTransaction, const QString &sql, const Binder &bind)
{
    return ownTransaction ? write(sql, bind) : execute(sql, bind);
}

void QConfigDatabase::define(const QString &sql)
{
    if (m_manager)
        m_manager->execDirect(kConnectionName, sql);
}

QVariant QConfigDatabase::column(QSqlQuery &query, const char *name)
{
    return m_manager->value(query, QLatin1String(name), QVariant());
}

// --- access --------------------------------------------------------------

QStringList QConfigDatabase::tableNames()
{
    QStringList names;
    if (!read(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table';"), {},
              [&](QSqlQuery &q) { names.append(column(q, "name").toString()); }))
        return {};
    return names;
}

void QConfigDatabase::execSql(const QString &sql)
{
    write(sql);
}

void QConfigDatabase::execSqlWithBlobs(const QString &sql, const QByteArray &inData,
                                       const QByteArray &outData, const QByteArray &scheduleData)
{
    write(sql, [&](QSqlQuery &q) {
        bindBlob(q, ":indata", inData);
        bindBlob(q, ":outdata", outData);
        bindBlob(q, ":scheduledata", scheduleData);
    });
}

bool QConfigDatabase::runStatement(const QString &sql)
{
    return write(sql);
}

int QConfigDatabase::findAdministratorGroup()
{
    QList<TySpUserGroupInfo> groups;
    if (!readUserGroups(groups))
        return -1;
    const QString name = tr("Administrator");
    for (const TySpUserGroupInfo &g : qAsConst(groups)) {
        if (g->user_group_name == name)
            return g->user_group_index;
    }
    return -1;
}

} // namespace Database
