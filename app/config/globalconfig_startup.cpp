// The work directory, the staged configuration backup and the start-up load.
#include "devicecertificatepins.h"
#include "favoritemanager.h"
#include "globalconfig.h"

#include <database/activelogdatabase.h>
#include <devices/deviceinfo.h>
#include <database/configdatabase.h>
#include <database/eventdatabase.h>
#include <os/osfolders.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <config/configlog.h>

namespace {

const QString kConfigDatabase = QStringLiteral("configDatabase.db3");
const QString kActiveLogDatabase = QStringLiteral("activeLogDatabase.db3");
const QString kEventDatabase = QStringLiteral("EventDatabase.db3");
const QString kJournal = QStringLiteral("-journal");
const QString kBackupSuffix = QStringLiteral(".backup");
// Where the current database waits while a backup takes its place.
const QString kAsideSuffix = QStringLiteral(".previous");

QString toForwardSlashes(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Renames from to to when from exists; true when from is then gone.
bool moveIfPresent(const QString &from, const QString &to)
{
    if (!QFile::exists(from))
        return true;
    QFile::remove(to);
    return QFile::rename(from, to);
}

} // namespace

QString QGlobalConfig::workDirectoryUnder(const QString &folder) const
{
    // The product name comes from the branding file and becomes a folder
    // name; one that could leave the folder is replaced by our own.
    QString product = m_clientInfo.product_name;
    if (!product.isEmpty() && !Branding::isPlainName(product)) {
        qCWarning(lcConfig) << "branding: product name refused as a folder name";
        product = CLIENT_INFO_STRUCT().product_name;
    }
    return folder + QLatin1Char('/') + product + QStringLiteral("/MonitoringService");
}

void QGlobalConfig::initialize()
{
    seedWorkDirectory();
    // The program's hub keeps the HTTPS pins of its devices; a setup copy
    // works on the same records through it.
    if (this == instance()) {
        static CDeviceCertificatePins pins(this);
        SetCertificatePinStore(&pins);
    }
    const QString local = os::SpecialFolderPath(os::FolderLocalAppData);
    m_workDirectory =
        local.isEmpty() ? QCoreApplication::applicationDirPath() : workDirectoryUnder(local);
    // It holds the stored passwords, the logs and the dumps.
    const bool wideWorkFolder = os::NarrowToOwner(m_workDirectory);
    os::MakeOwnerOnlyFolder(m_workDirectory);
    qCDebug(lcConfig) << "VKT2 WorkDir" << m_workDirectory;
    qCDebug(lcConfig) << "VKT2 ApplicationDir" << QCoreApplication::applicationDirPath();

    LoadCatalogues();
    m_modelList.Load(QCoreApplication::applicationDirPath() + QStringLiteral("/ModelList.xml"));
    if (!m_favoriteManager)
        m_favoriteManager = new QFavoriteManager(this);

    openConfigDatabase();
    openActiveLogDatabase();
    openEventDatabase();
    narrowWorkFiles(wideWorkFolder);

    loadInformations();
    DEVICE_INFO::SetDefaultPassword(QSettings().value(QStringLiteral("Devices/DefaultPassword"),
                                                      QStringLiteral("kvrtq")).toString());
    loadDevices();
    loadDeviceGroups();
    loadFavorites();
    loadLayouts();
    loadUserGroups();
    loadUsers();
    loadEventPolicies();
    loadPreference();
    loadMaps();
    m_captionBgColor = QColor(0, 0, 0, 153);
}

void QGlobalConfig::seedWorkDirectory()
{
    const QString local = os::SpecialFolderPath(os::FolderLocalAppData);
    // Without the folder there is no work directory to seed (and no path
    // to build from the file system's root).
    if (local.isEmpty())
        return;
    if (QFile::exists(toForwardSlashes(workDirectoryUnder(local)) + QLatin1Char('/')
                      + kConfigDatabase))
        return;
    for (const QString &name :
         {kConfigDatabase, kConfigDatabase + kJournal, kActiveLogDatabase,
          kActiveLogDatabase + kJournal, kEventDatabase, kEventDatabase + kJournal,
          QStringLiteral("Preference.xml"), kConfigDatabase + kBackupSuffix})
        prepareWorkDirectory(name);
}

bool QGlobalConfig::prepareWorkDirectory(const QString &name)
{
    const QString localFolder = os::SpecialFolderPath(os::FolderLocalAppData);
    const QString commonFolder = os::SpecialFolderPath(os::FolderCommonAppData);
    if (localFolder.isEmpty() || commonFolder.isEmpty())
        return true;  // nothing to copy from or to
    const QString local = toForwardSlashes(workDirectoryUnder(localFolder));
    const QString common = toForwardSlashes(workDirectoryUnder(commonFolder));
    os::MakeOwnerOnlyFolder(local);
    const QString target = local + QLatin1Char('/') + name;
    if (QFile::exists(target))
        return true;
    const QString source = common + QLatin1Char('/') + name;
    if (!QFile::exists(source))
        return true;
    // A copy keeps the shared file's rights, which others may read.
    if (!QFile::copy(source, target))
        return false;
    return QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void QGlobalConfig::narrowWorkFiles(bool workFolderWasWide)
{
    const QString work = m_workDirectory + QLatin1Char('/');
    QStringList paths;
    for (const QString &db : {kConfigDatabase, kActiveLogDatabase, kEventDatabase})
        paths << work + db << work + db + kJournal;
    paths << work + QStringLiteral("Preference.xml") << work + kConfigDatabase + kBackupSuffix;
    // Folders of dumps and snapshots, with what they hold.
    for (const QString &folder : {QStringLiteral("Dump"), QStringLiteral("images"), QStringLiteral("images/snapshot")}) {
        paths << work + folder;
        const QStringList entries =
            QDir(work + folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        for (const QString &entry : entries)
            paths << work + folder + QLatin1Char('/') + entry;
    }
    QStringList narrowed;
    if (workFolderWasWide)
        narrowed << QStringLiteral(".");
    for (const QString &path : qAsConst(paths))
        if (os::NarrowToOwner(path))
            narrowed << path.mid(work.size());
    for (const QString &name : qAsConst(narrowed)) {
        qCWarning(lcConfig).noquote() << "work file open to other users, now owner-only:" << name;
        if (m_activeLogDb)
            m_activeLogDb->addSystemLog(Database::QActiveLogDatabase::SystemFileNarrowed, name);
    }
}

bool QGlobalConfig::isConfigDatabaseFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    bool valid = false;
    const QString connection = QStringLiteral("backup-check-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery check(db);
            // A file that is no SQLite database fails here; one that is
            // damaged answers with something other than "ok".
            if (check.exec(QStringLiteral("PRAGMA quick_check;")) && check.next()
                && check.value(0).toString() == QLatin1String("ok")) {
                QSqlQuery tables(db);
                QStringList names;
                if (tables.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table';")))
                    while (tables.next())
                        names << tables.value(0).toString();
                valid = names.contains(QStringLiteral("tbl_devices"))
                    && names.contains(QStringLiteral("tbl_users"));
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return valid;
}

Database::QConfigDatabase *QGlobalConfig::configDatabase() const
{
    return m_configDb ? m_configDb : Database::QConfigDatabase::instance();
}

bool QGlobalConfig::beginStoreBatch() { return configDatabase()->beginBatch(); }
bool QGlobalConfig::commitStoreBatch() { return configDatabase()->commitBatch(); }

TySpDeviceInfo QGlobalConfig::getDeviceInfoByHttpsPeer(const QString &host, quint16 port) const
{
    std::shared_lock locker(m_lock);
    TySpDeviceInfo any;
    for (const TySpDeviceInfo &d : m_devices) {
        if (!d || d->IsPendingAdd() || DEVICE_INFO::IsChildType(d->GetDeviceType()) || d->GetAddress() != host)
            continue;
        if (d->GetHttpsPort() == port)
            return d;
        if (!any)
            any = d;
    }
    return any;
}

bool QGlobalConfig::storeDeviceCertificatePin(const TySpDeviceInfo &device)
{
    return device && configDatabase()->updateDeviceCertificatePin(device->GetDeviceIndex(), device->GetCertificatePin());
}

void QGlobalConfig::forgetDeviceCertificatePin(const QString &uniqueKey)
{
    const TySpDeviceInfo device = getDeviceInfoByUniqueKey(uniqueKey);
    if (!device || uniqueKey.isEmpty())
        return;
    device->SetCertificatePin(QString());
    storeDeviceCertificatePin(device);
    qCInfo(lcConfig).noquote() << "HTTPS certificate trust reset for" << device->GetDeviceName();
}

namespace {
// Database files a hub of this process has already opened: a second hub
// (the setup window's copy) must not swap a file that is open.
QMutex g_openedMutex;
QSet<QString> g_opened;

bool markOpened(const QString &path)
{
    QMutexLocker locker(&g_openedMutex);
    if (g_opened.contains(path))
        return false;
    g_opened.insert(path);
    return true;
}

// An imported file is outside input: its triggers would run on our own
// writes and its views could stand in for tables, so both go before use.
bool dropTriggersAndViews(const QString &path)
{
    bool ok = false;
    const QString connection = QStringLiteral("backup-clean-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (db.open() && db.transaction()) {
            QSqlQuery list(db);
            QList<QPair<QString, QString>> found;
            ok = list.exec(QStringLiteral(
                "SELECT type, name FROM sqlite_master WHERE type IN ('trigger', 'view');"));
            while (ok && list.next())
                found.append({list.value(0).toString(), list.value(1).toString()});
            list.finish();
            for (const auto &f : qAsConst(found)) {
                QString name = f.second;
                name.replace(QLatin1Char('"'), QStringLiteral("\"\""));
                QSqlQuery drop(db);
                ok = ok
                    && drop.exec((f.first == QLatin1String("view") ? QStringLiteral("DROP VIEW \"")
                                                                   : QStringLiteral("DROP TRIGGER \""))
                                 + name + QLatin1Char('"'));
            }
            ok = ok ? db.commit() : (db.rollback(), false);
            if (ok && !found.isEmpty())
                qCWarning(lcConfig) << "ConfigBackupDB: dropped" << found.size() << "triggers and views";
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

// Puts a staged backup in place of the database. The current file is moved
// aside, not deleted, and comes back when anything after that fails.
void swapInBackup(const QString &dbPath)
{
    const QString backup = dbPath + kBackupSuffix;
    const QString aside = dbPath + kAsideSuffix;
    // A swap cut short earlier left the database aside and none in place.
    if (!QFile::exists(dbPath) && QFile::exists(aside)) {
        QFile::rename(aside, dbPath);
        QFile::rename(aside + kJournal, dbPath + kJournal);
    }
    if (!QFile::exists(backup)) {
        qCDebug(lcConfig) << "Backup DB is nothing";
        return;
    }
    if (!QGlobalConfig::isConfigDatabaseFile(backup) || !dropTriggersAndViews(backup)) {
        qCWarning(lcConfig) << "ConfigBackupDB Invalid";
        return;
    }
    if (!moveIfPresent(dbPath, aside)) {
        qCWarning(lcConfig) << "ConfigDB Remove Failure";
        return;
    }
    // A journal left by the old file would be rolled into the new one.
    if (!moveIfPresent(dbPath + kJournal, aside + kJournal)) {
        qCWarning(lcConfig) << "ConfigDB Remove Failure";
        QFile::rename(aside, dbPath);
        return;
    }
    if (!QFile::rename(backup, dbPath)) {
        qCWarning(lcConfig) << "ConfigBackupDB Rename Failure";
        QFile::rename(aside, dbPath);
        QFile::rename(aside + kJournal, dbPath + kJournal);
        return;
    }
    QFile::remove(aside);
    QFile::remove(aside + kJournal);
}
} // namespace

void QGlobalConfig::openConfigDatabase()
{
    Database::QConfigDatabase *db = configDatabase();
    const QString dbPath = m_workDirectory + QLatin1Char('/') + kConfigDatabase;
    if (markOpened(QFileInfo(dbPath).absoluteFilePath()))
        swapInBackup(dbPath);
    // SQLite creates the file with the umask's rights and gives its
    // journal the same.
    os::MakeOwnerOnlyFile(dbPath);
    db->open(dbPath, QStringLiteral("QSQLITE"));
    db->createTables();
    // The built-in administrator (its password a setting) for a database
    // without its first user, and the built-in layouts it lacks.
    db->createBuiltinAdministrator();
    if (!db->hasLayouts())
        db->insertDefaultLayouts();
}

void QGlobalConfig::openActiveLogDatabase()
{
    // The first use of the process-wide log starts its writer thread.
    if (!m_activeLogDb)
        m_activeLogDb = Database::QActiveLogDatabase::instance();
    os::MakeOwnerOnlyFile(m_workDirectory + QLatin1Char('/') + kActiveLogDatabase);
    m_activeLogDb->open(m_workDirectory + QLatin1Char('/') + kActiveLogDatabase,
                        QStringLiteral("QSQLITE"));
    m_activeLogDb->createTables();
}

void QGlobalConfig::openEventDatabase()
{
    Database::QEventDatabase *events = m_eventDb ? m_eventDb : Database::QEventDatabase::instance();
    os::MakeOwnerOnlyFile(m_workDirectory + QLatin1Char('/') + kEventDatabase);
    events->open(m_workDirectory + QLatin1Char('/') + kEventDatabase, QStringLiteral("QSQLITE"));
    events->createTables();
}

