// What the configuration-database fuzz targets share: free lists for
// SQLite's own allocations (through AddressSanitizer's allocator, a stack
// trace and a quarantine each, they cost more than our readers; what we read
// is copied out by QtSql), to install before anything opens SQLite, and the
// SQLite handle of the one connection a database object opened.
#pragma once

#include <database/configdatabase.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringList>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

QCoreApplication *g_app = nullptr;
Database::QConfigDatabase *g_db = nullptr;
sqlite3 *g_handle = nullptr;

// The free lists, then the database object on a memory database of its one
// connection, for the whole run.
void openDatabase(char **argv)
{
    setenv("TZ", "UTC", 1);
    pool::install();
    static int qtArgc = 1;
    g_app = new QCoreApplication(qtArgc, argv);
    // The database-manager library lies beside the program.
    g_db = new Database::QConfigDatabase(QCoreApplication::applicationDirPath(), nullptr);
    if (!g_db->hasManager() || !g_db->open(QStringLiteral(":memory:"), QStringLiteral("QSQLITE")))
        abort();
    g_handle = openedHandle();
}

} // namespace
