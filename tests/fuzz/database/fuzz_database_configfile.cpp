// A configuration database file as the program opens it (an imported or a
// damaged one): the schema creation and upgrade, then every row reader.
// The connection is opened once; each input's bytes replace its main
// database as a memory database (SQLite reads its pages the same way as a
// file's), so no input opens, locks, writes or syncs a file. All of one
// input's writes are one transaction that is rolled back.
// SQLite's own allocations come from free lists of this target: through
// AddressSanitizer's allocator (a stack trace and a quarantine each) they
// cost more than our readers; what we read is copied out by QtSql.
#include <database/configdatabase.h>
#include <devices/deviceinfo.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../fuzz_flags.h"

namespace {

// Power-of-two blocks up to 1 MiB kept on free lists once made; a block's
// class sits in the 16 bytes before it. Larger ones go to malloc. Left out
// of the coverage: block sizes are no input's progress.
#define POOL_FN __attribute__((no_sanitize("coverage")))
namespace pool {

constexpr int kClasses = 17; // 16 B .. 1 MiB
constexpr size_t kHead = 16;
// Each thread's own lists: a block freed on another thread than the one
// that made it just serves that thread next.
thread_local void *g_free[kClasses] = {};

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
    // No allocation statistics: they take a lock around every allocation.
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) != SQLITE_OK
        || sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) != SQLITE_OK)
        abort();
}

} // namespace pool
#undef POOL_FN

QCoreApplication *g_app = nullptr;
Database::QConfigDatabase *g_db = nullptr;
sqlite3 *g_handle = nullptr;

// The SQLite handle of the one connection the database object opened.
sqlite3 *openedHandle()
{
    const QStringList names = QSqlDatabase::connectionNames();
    if (names.size() != 1)
        abort();
    const QVariant handle = QSqlDatabase::database(names.first(), false).driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        abort();
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// The input as the connection's main database. A file that says it is in
// WAL mode but comes without its log reads as the same pages in rollback
// mode, which a memory database has.
void load(const uint8_t *data, size_t size)
{
    auto *copy = static_cast<unsigned char *>(sqlite3_malloc64(std::max<size_t>(size, 1)));
    if (!copy)
        abort();
    std::memcpy(copy, data, size);
    for (size_t at : {size_t(18), size_t(19)}) {
        if (at < size && copy[at] == 2)
            copy[at] = 1;
    }
    // The pragma tables the readers used keep the schema they were made on,
    // which the next line frees; they come back on their next use.
    sqlite3_drop_modules(g_handle, nullptr);
    if (sqlite3_deserialize(g_handle, "main", copy, sqlite3_int64(size), sqlite3_int64(size),
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE)
        != SQLITE_OK)
        abort();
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
    if (!g_db->hasManager() || !g_db->open(QStringLiteral(":memory:"), QStringLiteral("QSQLITE")))
        abort();
    g_handle = openedHandle();
    // SQLite's page cache and Qt's connection table outlive an input.
    fuzzflags::noLeakCheckPerInput(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    load(data, size);
    // All of the input's writes in one transaction, rolled back at the end.
    const bool batch = g_db->beginBatch();
    g_db->createTables();

    QList<TySpDeviceInfo> devices;
    g_db->readDevices(devices);
    // Rows readDevices has taken apart already: by index, only the first
    // device's and one that no device has.
    const QString first = !devices.isEmpty() && devices.first()
                              ? QString::number(devices.first()->GetDeviceIndex())
                              : QStringLiteral("1");
    g_db->readDevicesByIndexes(devices, first + QStringLiteral(",0"));
    QList<TySpEventPolicy> policies;
    g_db->readEventPolicies(policies);
    QList<TySpDeviceGroupInfo> deviceGroups;
    g_db->readDeviceGroups(deviceGroups);
    QList<TySpUserInfo> users;
    g_db->readUsers(users);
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
    // Reads the user groups.
    g_db->findAdministratorGroup();
    if (batch)
        g_db->rollbackBatch();
    return 0;
}
