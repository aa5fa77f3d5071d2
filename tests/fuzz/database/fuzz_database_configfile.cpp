// A configuration database file as the program opens it (an imported or a
// damaged one): the schema parse, creation and upgrade, then two readers.
// The connection is opened once; each input's bytes replace its main
// database as a memory database (SQLite reads its pages the same way as a
// file's), so no input opens, locks, writes or syncs a file. All of one
// input's writes are one transaction that is rolled back.
#include <database/configdatabase.h>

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
#include "fuzzdb.h"

namespace {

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
    openDatabase(*argv);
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

    // SQLite's walk over the damaged pages: the widest rows, and the map
    // pictures' overflow pages. What the other readers make of the rows
    // they find, fuzz_database_configrows takes apart.
    QList<TySpDeviceInfo> devices;
    g_db->readDevices(devices);
    QList<tySpMap> maps;
    g_db->readMaps(maps);
    if (batch)
        g_db->rollbackBatch();
    return 0;
}
