// The rows and schema of a configuration database, as the program reads them
// at start-up: the upgrade, then the readers of the tables the input filled.
// The input is a compact description, not a file: a list of records, each
// either a row for one table (a value for each column) or one change of the
// schema from a short list of our own (a column or table of an earlier
// release taken away, a table of the old map model). The database is made
// once with the current schema; each input's rows and changes go in through
// SQLite inside one transaction that is rolled back at the end, so an input
// that changes no schema leaves SQLite's parsed schema as it was. A reader
// whose table got no row reads the same nothing for every input: only the
// readers of the tables an input touched run.
//
// A record is a byte b: below 255 a row for table b % 16 of kTables, its
// values following; 255 and a byte c the change c % 19 of kChanges, the
// first one only (changes are rare in what the fuzzer makes: each costs the
// upgrade and a schema parse or two). A value is a head byte h: kind h & 3
// (null, integer, text, blob), length h >> 2, or when that is 63 the next two
// bytes (little-endian); an integer's bytes are little-endian and
// sign-extended. Columns past the input's end are null. The seeds come from
// make_configrows_corpus.py.
#include <database/configdatabase.h>
#include <devices/deviceinfo.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../fuzz_flags.h"
#include "fuzzdb.h"

namespace {

// The tables a row can go to, with the reader bit of each.
enum ReaderBit : unsigned {
    kDevices = 1u << 0,
    kEventPolicies = 1u << 1,
    kDeviceGroups = 1u << 2,
    kUsers = 1u << 3,
    kUserGroups = 1u << 4,
    kLayouts = 1u << 5,
    kFavorites = 1u << 6,
    kBookmarks = 1u << 7,
    kInformations = 1u << 8,
    kMaps = 1u << 9,
    kMapGroups = 1u << 10,
    kMapItems = 1u << 11,
    kMapItemGroups = 1u << 12,
    kAll = (1u << 13) - 1,
};

struct Table {
    const char *name;
    unsigned readers;
};

const Table kTables[] = {
    {"tbl_system_infos", 0}, // read by the upgrade
    {"tbl_devices", kDevices},
    {"tbl_eventpolicy", kEventPolicies},
    {"tbl_device_groups", kDeviceGroups},
    {"tbl_users", kUsers},
    {"tbl_user_groups", kUserGroups},
    {"tbl_layouts", kLayouts},
    {"tbl_favorites", kFavorites},
    {"tbl_bookmarks", kBookmarks},
    {"tbl_informations", kInformations},
    {"tbl_map", kMaps},
    {"tbl_map_group", kMapGroups},
    {"tbl_map_item", kMapItems},
    {"tbl_map_item_group", kMapItemGroups},
    {"tbl_relation_map_child", kMaps},
    {"tbl_relation_map_to_map_item", kMaps},
};
constexpr unsigned kTableCount = sizeof kTables / sizeof kTables[0];

// Schema changes: what files of earlier releases lack or have besides (the
// upgrade acts on them when a row of tbl_system_infos gives an earlier
// version, or none is left), and the version row taken away. The readers of
// the tables changed run.
struct Change {
    const char *sql;
    unsigned readers;
};

const Change kChanges[] = {
    {"ALTER TABLE tbl_devices DROP COLUMN device_max_monitor;", kDevices},
    {"ALTER TABLE tbl_devices DROP COLUMN certificate_sha256;", kDevices},
    {"ALTER TABLE tbl_devices DROP COLUMN enable_p2p;", kDevices},
    {"ALTER TABLE tbl_devices DROP COLUMN config_txt;", kDevices},
    {"ALTER TABLE tbl_devices DROP COLUMN fisheye_lens_model;", kDevices},
    {"ALTER TABLE tbl_devices DROP COLUMN sequence;", kDevices},
    {"ALTER TABLE tbl_devices DROP COLUMN search_port;", kDevices},
    {"ALTER TABLE tbl_devices DROP COLUMN unique_key;", kDevices},
    {"ALTER TABLE tbl_users DROP COLUMN unique_key;", kUsers},
    {"ALTER TABLE tbl_favorites DROP COLUMN sequence;", kFavorites},
    {"ALTER TABLE tbl_map DROP COLUMN _order;", kMaps},
    {"ALTER TABLE tbl_map_item DROP COLUMN _order;", kMapItems},
    {"DELETE FROM tbl_system_infos;", 0},
    {"DROP TABLE tbl_map_item;", kMapItems},
    {"DROP TABLE tbl_layouts;", kLayouts},
    {"CREATE TABLE tbl_map_device ( map_index INTEGER, device_index INTEGER );", kMaps},
    {"DROP TABLE tbl_map; CREATE TABLE tbl_map ( map_index INTEGER PRIMARY KEY, map_name "
     "VARCHAR ); INSERT INTO tbl_map VALUES ( 1, 'old' );",
     kMaps},
    // A table of a first release, without most columns; one that cannot be read.
    // (The rows of the input keep the current columns: such a table takes
    // its row here.)
    {"DROP TABLE tbl_users; CREATE TABLE tbl_users ( user_index INTEGER PRIMARY KEY, id VARCHAR "
     "); INSERT INTO tbl_users VALUES ( 1, 'admin' );",
     kUsers},
    {"DROP TABLE tbl_user_groups; CREATE VIEW tbl_user_groups AS SELECT * FROM tbl_gone;",
     kUserGroups},
};
constexpr unsigned kChangeCount = sizeof kChanges / sizeof kChanges[0];

// Per table: its insert statement, compiled once, and its column count.
sqlite3_stmt *g_insert[kTableCount] = {};
int g_columns[kTableCount] = {};

class Input {
public:
    Input(const uint8_t *data, size_t size) : m_at(data), m_end(data + size) {}
    bool atEnd() const { return m_at >= m_end; }
    uint8_t byte() { return atEnd() ? 0 : *m_at++; }
    // Binds the next value to the statement's parameter i (1-based).
    void bindValue(sqlite3_stmt *st, int i)
    {
        if (atEnd()) {
            sqlite3_bind_null(st, i);
            return;
        }
        const uint8_t head = byte();
        size_t length = head >> 2;
        if (length == 63)
            length = size_t(byte()) | size_t(byte()) << 8;
        length = std::min<size_t>(length, size_t(m_end - m_at));
        const uint8_t *bytes = m_at;
        m_at += length;
        switch (head & 3) {
        case 0:
            sqlite3_bind_null(st, i);
            break;
        case 1: {
            uint64_t v = 0;
            const size_t n = std::min<size_t>(length, 8);
            for (size_t k = 0; k < n; ++k)
                v |= uint64_t(bytes[k]) << (8 * k);
            if (n > 0 && n < 8 && (bytes[n - 1] & 0x80))
                v |= ~uint64_t(0) << (8 * n);
            sqlite3_bind_int64(st, i, sqlite3_int64(v));
            break;
        }
        case 2:
            sqlite3_bind_text(st, i, reinterpret_cast<const char *>(bytes), int(length),
                              SQLITE_STATIC);
            break;
        default:
            sqlite3_bind_blob(st, i, bytes, int(length), SQLITE_STATIC);
            break;
        }
    }

private:
    const uint8_t *m_at;
    const uint8_t *m_end;
};

void prepareInserts()
{
    for (unsigned t = 0; t < kTableCount; ++t) {
        sqlite3_stmt *info = nullptr;
        const QByteArray count =
            QByteArray("SELECT count(*) FROM pragma_table_info('") + kTables[t].name + "');";
        if (sqlite3_prepare_v2(g_handle, count.constData(), -1, &info, nullptr) != SQLITE_OK
            || sqlite3_step(info) != SQLITE_ROW)
            abort();
        g_columns[t] = sqlite3_column_int(info, 0);
        sqlite3_finalize(info);
        if (g_columns[t] <= 0)
            abort();
        QByteArray sql = QByteArray("INSERT INTO ") + kTables[t].name + " VALUES ( ?";
        for (int c = 1; c < g_columns[t]; ++c)
            sql += ", ?";
        sql += " );";
        if (sqlite3_prepare_v3(g_handle, sql.constData(), -1, SQLITE_PREPARE_PERSISTENT,
                               &g_insert[t], nullptr)
            != SQLITE_OK)
            abort();
    }
}

// The input's rows and changes; the readers they call for.
unsigned take(const uint8_t *data, size_t size)
{
    Input in(data, size);
    unsigned readers = 0;
    bool changed = false;
    // Bounded by the input: every record takes at least its byte.
    while (!in.atEnd()) {
        const uint8_t b = in.byte();
        if (b == 255) {
            const Change &c = kChanges[in.byte() % kChangeCount];
            // One change an input; a later one is skipped.
            if (!changed) {
                // A change that cannot be made leaves the schema as it is.
                sqlite3_exec(g_handle, c.sql, nullptr, nullptr, nullptr);
                readers |= c.readers;
                changed = true;
            }
            continue;
        }
        const unsigned t = b % kTableCount;
        sqlite3_stmt *st = g_insert[t];
        // After a change the table may have fewer columns or none: SQLite
        // compiles the insert again and fails it, the row is left out.
        for (int c = 1; c <= g_columns[t]; ++c)
            in.bindValue(st, c);
        sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        readers |= kTables[t].readers;
    }
    return readers;
}

void read(unsigned readers)
{
    if (readers & kDevices) {
        QList<TySpDeviceInfo> devices;
        g_db->readDevices(devices);
        const QString first = !devices.isEmpty() && devices.first()
                                  ? QString::number(devices.first()->GetDeviceIndex())
                                  : QStringLiteral("1");
        g_db->readDevicesByIndexes(devices, first + QStringLiteral(",0"));
    }
    if (readers & kEventPolicies) {
        QList<TySpEventPolicy> policies;
        g_db->readEventPolicies(policies);
    }
    if (readers & kDeviceGroups) {
        QList<TySpDeviceGroupInfo> groups;
        g_db->readDeviceGroups(groups);
    }
    if (readers & kUsers) {
        QList<TySpUserInfo> users;
        g_db->readUsers(users);
    }
    if (readers & kUserGroups)
        g_db->findAdministratorGroup(); // reads the user groups
    if (readers & kLayouts) {
        QList<TySpLayoutInfo> layouts;
        g_db->readLayouts(layouts);
    }
    if (readers & kFavorites) {
        QList<TySpFavoriteInfo> favorites;
        g_db->readFavorites(favorites);
    }
    if (readers & kBookmarks) {
        QList<BOOKMARK_STRUCT> bookmarks;
        g_db->readBookmarks(bookmarks);
    }
    if (readers & kInformations) {
        QMap<QString, QString> informations;
        g_db->readInformations(informations);
    }
    QList<tySpMapItem> mapItems;
    if (readers & kMaps) {
        QList<tySpMap> maps;
        g_db->readMaps(maps);
        // The stored links of the first map, as the map view follows them.
        if (!maps.isEmpty() && maps.first()) {
            QStringList keys;
            g_db->readRelationMapChildByKey(keys, maps.first()->_key);
            g_db->readRelationMapToMapItemByMapKey(keys, maps.first()->_key);
            g_db->readMapItemsOfMap(mapItems, maps.first()->_key);
        }
    }
    if (readers & kMapGroups) {
        QList<tySpMapGroup> groups;
        g_db->readMapGroups(groups);
    }
    if (readers & kMapItems)
        g_db->readMapItems(mapItems);
    if (readers & kMapItemGroups) {
        QList<tySpMapItemGroup> groups;
        g_db->readMapItemGroups(groups);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    openDatabase(*argv);
    // The current schema, once.
    g_db->createTables();
    prepareInserts();
    // SQLite's page cache and Qt's connection table outlive an input.
    fuzzflags::noLeakCheckPerInput(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!g_db->beginBatch())
        abort();
    unsigned readers = take(data, size);
    // Every reader once on an empty input, so that each runs on the empty
    // schema too.
    if (size == 0)
        readers = kAll;
    g_db->createTables();
    read(readers);
    g_db->rollbackBatch();
    return 0;
}
