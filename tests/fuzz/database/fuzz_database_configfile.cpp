// A configuration database file as the program opens it (an imported or a
// damaged one): the schema creation and upgrade, then every row reader.
// The file lives in memory-backed /dev/shm; all of one input's writes are
// one transaction that is rolled back, so nothing waits for a sync.
#include <database/configdatabase.h>

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "../fuzz_flags.h"

namespace {

QCoreApplication *g_app = nullptr;
Database::QConfigDatabase *g_db = nullptr;
QString g_path;

void removeFiles()
{
    QFile::remove(g_path);
    QFile::remove(g_path + QStringLiteral("-journal"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    setenv("TZ", "UTC", 1);
    static int qtArgc = 1;
    g_app = new QCoreApplication(qtArgc, *argv);
    // The database-manager library lies beside the program.
    g_db = new Database::QConfigDatabase(QCoreApplication::applicationDirPath(), nullptr);
    const QString shm = QStringLiteral("/dev/shm");
    g_path = (QFile::exists(shm) ? shm : QStringLiteral("/tmp"))
             + QStringLiteral("/orv-fuzz-config-%1.db3").arg(getpid());
    atexit(removeFiles);
    // SQLite's page cache and Qt's connection table outlive an input.
    fuzzflags::noLeakCheckPerInput(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!g_db->hasManager())
        abort();
    {
        QFile file(g_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QFile::remove(g_path + QStringLiteral("-journal"));
    if (!g_db->open(g_path, QStringLiteral("QSQLITE")))
        return 0;
    // One transaction, rolled back at the end: the file is never synced.
    const bool batch = g_db->beginBatch();
    g_db->createTables();

    QList<TySpDeviceInfo> devices;
    g_db->readDevices(devices);
    g_db->readDevicesByIndexes(devices, QStringLiteral("1,2,3"));
    QList<TySpEventPolicy> policies;
    g_db->readEventPolicies(policies);
    QList<TySpDeviceGroupInfo> deviceGroups;
    g_db->readDeviceGroups(deviceGroups);
    QList<TySpUserInfo> users;
    g_db->readUsers(users);
    QList<TySpUserGroupInfo> userGroups;
    g_db->readUserGroups(userGroups);
    QList<TySpLayoutInfo> layouts;
    g_db->readLayouts(layouts);
    QList<TySpFavoriteInfo> favorites;
    g_db->readFavorites(favorites);
    QList<BOOKMARK_STRUCT> bookmarks;
    g_db->readBookmarks(bookmarks);
    QMap<QString, QString> informations;
    g_db->readInformations(informations);
    QList<tySpMap> maps;
    g_db->readMaps(maps);
    QList<tySpMapGroup> mapGroups;
    g_db->readMapGroups(mapGroups);
    QList<tySpMapItem> mapItems;
    g_db->readMapItems(mapItems);
    QList<tySpMapItemGroup> mapItemGroups;
    g_db->readMapItemGroups(mapItemGroups);
    // The stored links of the first map, as the map view follows them.
    if (!maps.isEmpty() && maps.first()) {
        QStringList keys;
        g_db->readRelationMapChildByKey(keys, maps.first()->_key);
        g_db->readRelationMapToMapItemByMapKey(keys, maps.first()->_key);
        g_db->readMapItemsOfMap(mapItems, maps.first()->_key);
    }
    g_db->findAdministratorGroup();
    if (batch)
        g_db->rollbackBatch();
    return 0;
}
