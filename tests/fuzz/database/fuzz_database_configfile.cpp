// A configuration database file as the program opens it (an imported or a
// damaged one): the schema creation and upgrade, then every row reader.
// The file lives in memory-backed /dev/shm; all of one input's writes are
// one transaction that is rolled back, so nothing waits for a sync.
// SQLite's own allocations come from free lists of this target: through
// AddressSanitizer's allocator (a stack trace and a quarantine each) they
// cost more than our readers; what we read is copied out by QtSql.
#include <database/configdatabase.h>

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unistd.h>

#include "../fuzz_flags.h"

namespace {

// Power-of-two blocks up to 1 MiB kept on free lists once made; a block's
// class sits in the 16 bytes before it. Larger ones go to malloc. Left out
// of the coverage: block sizes are no input's progress.
#define POOL_FN __attribute__((no_sanitize("coverage")))
namespace pool {

constexpr int kClasses = 17; // 16 B .. 1 MiB
constexpr size_t kHead = 16;
std::mutex g_lock;
void *g_free[kClasses] = {};

POOL_FN int classOf(size_t n)
{
    int c = 0;
    for (size_t size = 16; size < n; size <<= 1)
        ++c;
    return c;
}

POOL_FN size_t sizeOfClass(int c) { return size_t(16) << c; }

POOL_FN void *alloc(int n)
{
    if (n <= 0)
        return nullptr;
    const int c = classOf(size_t(n));
    char *block = nullptr;
    if (c < kClasses) {
        std::lock_guard<std::mutex> l(g_lock);
        if (g_free[c]) {
            block = static_cast<char *>(g_free[c]);
            std::memcpy(&g_free[c], block + kHead, sizeof(void *));
        }
    }
    if (!block)
        block = static_cast<char *>(std::malloc(kHead + (c < kClasses ? sizeOfClass(c) : size_t(n))));
    if (!block)
        return nullptr;
    const int64_t head = c < kClasses ? c : -int64_t(n);
    std::memcpy(block, &head, sizeof head);
    return block + kHead;
}

POOL_FN int64_t headOf(void *p)
{
    int64_t head;
    std::memcpy(&head, static_cast<char *>(p) - kHead, sizeof head);
    return head;
}

POOL_FN int size(void *p)
{
    const int64_t head = headOf(p);
    return head >= 0 ? int(sizeOfClass(int(head))) : int(-head);
}

POOL_FN void release(void *p)
{
    if (!p)
        return;
    const int64_t head = headOf(p);
    char *block = static_cast<char *>(p) - kHead;
    if (head < 0) {
        std::free(block);
        return;
    }
    std::lock_guard<std::mutex> l(g_lock);
    std::memcpy(block + kHead, &g_free[head], sizeof(void *));
    g_free[head] = block;
}

POOL_FN void *resize(void *p, int n)
{
    if (!p)
        return alloc(n);
    const int have = size(p);
    if (n <= have && headOf(p) >= 0 && (n > have / 2 || have == 16))
        return p;
    void *q = alloc(n);
    if (q) {
        std::memcpy(q, p, size_t(std::min(have, n)));
        release(p);
    }
    return q;
}

POOL_FN int roundUp(int n)
{
    const int c = classOf(size_t(n));
    return c < kClasses ? int(sizeOfClass(c)) : n;
}

int init(void *) { return SQLITE_OK; }
void shutdown(void *) {}

void install()
{
    static const sqlite3_mem_methods methods = {alloc, release, resize, size, roundUp, init, shutdown, nullptr};
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) != SQLITE_OK)
        abort();
}

} // namespace pool
#undef POOL_FN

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
    // Before anything opens SQLite.
    pool::install();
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
