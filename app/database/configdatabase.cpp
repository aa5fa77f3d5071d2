#include "configdatabase_p.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>
#include <QSqlQuery>
#include <database/databaselog.h>

namespace Database {

QString builtinAdministratorPassword()
{
    return QSettings().value(QStringLiteral("Database/AdministratorPassword"),
                             QStringLiteral("kvrtq")).toString();
}

// --- object --------------------------------------------------------------

QConfigDatabase *QConfigDatabase::instance()
{
    // Made on first use and kept for the life of the process.
    static QConfigDatabase *const db = new QConfigDatabase(nullptr);
    return db;
}

QConfigDatabase::QConfigDatabase(QObject *parent) : QObject(parent)
{
    bindLibrary(QCoreApplication::applicationDirPath());
}

QConfigDatabase::QConfigDatabase(const QString &libraryFolder, QObject *parent) : QObject(parent)
{
    bindLibrary(libraryFolder);
}

QConfigDatabase::~QConfigDatabase() = default;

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

    if (!m_db.bind(folder, kConnectionName))
        qCWarning(lcDatabase) << "DB Lib Load Failed";
}

// --- access --------------------------------------------------------------

void QConfigDatabase::execSql(const QString &sql)
{
    m_db.write(sql);
}

void QConfigDatabase::execSqlWithBlobs(const QString &sql, const QByteArray &inData,
                                       const QByteArray &outData, const QByteArray &scheduleData)
{
    m_db.write(sql, [&](QSqlQuery &q) {
        bindBlob(q, ":indata", inData);
        bindBlob(q, ":outdata", outData);
        bindBlob(q, ":scheduledata", scheduleData);
    });
}

bool QConfigDatabase::runStatement(const QString &sql)
{
    return m_db.write(sql);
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
