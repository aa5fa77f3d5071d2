// Table creation, the system-information row and the schema upgrade.
#include "configdatabase_p.h"

namespace Database {

namespace {

// Brings a configuration database to the current schema when it is opened. createTables creates
// the tables that are absent and then calls upgradeSchema, which takes the stored version, or
// infers one from the columns present, and runs the numbered steps from there until one fails or
// 11 is reached. The version reached is written back, so a later start resumes at the step that
// failed. The steps share lists of table and column names that are kept only while createTables
// runs, and code that changes a table must discard its entry or later steps decide on old data.
const char *const kSchemaVersion = "11";
// Identifies the row that upgradeSchema reads, deletes and writes again in tbl_system_infos.
const char *const kDbType = "SQLITE";

// The name is compared with sqlite_master by exact case and must match the table in the CREATE
// text. A mismatch would make the table look missing at every start, and its CREATE, which has no
// IF NOT EXISTS, would fail.
struct TableDef {
    const char *name;
    const char *create;
};

// Creation order; every column that an upgrade step adds is already here.
const TableDef kTables[] = {
    {"tbl_system_infos",
     "CREATE TABLE tbl_system_infos ( db_type VARCHAR, schema_ver VARCHAR, etc_xml VARCHAR );"},
    {"tbl_devices",
     "CREATE TABLE tbl_devices ( device_index INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
     "parent_device_index INTEGER NOT NULL DEFAULT 0, device_channel INTEGER, device_max_channel "
     "INTEGER, device_type VARCHAR, device_name VARCHAR, model_name VARCHAR, model_type VARCHAR, "
     "shape_type VARCHAR, protocol_type VARCHAR, address VARCHAR, mac_address VARCHAR, "
     "zero_conf_address VARCHAR, id VARCHAR, password VARCHAR, stream_url_xml VARCHAR, "
     "event_enable BOOLEAN, audio_enable BOOLEAN, ptz_enable BOOLEAN, ssl_enable BOOLEAN, "
     "stream_port SMALLINT, setup_port SMALLINT, webserver_port SMALLINT, onvif_url VARCHAR, "
     "onvif_ptz VARCHAR, enable_dvrns BOOLEAN, dvrns_id VARCHAR, dvrns_password VARCHAR, info_xml "
     "VARCHAR, high_stream SMALLINT, low_stream SMALLINT, pdi_protocol_id INTEGER, pdi_model_id "
     "INTEGER, manufacture_id INTEGER, config_options VARCHAR, ptz_options VARCHAR, firmware "
     "VARCHAR, unique_key VARCHAR , search_port INTEGER DEFAULT 0, sequence INTEGER DEFAULT NULL, "
     "support_fisheye BOOLEAN, fisheye_lens_model VARCHAR , fisheye_lens_model_code INTEGER, "
     "config_txt VARCHAR, enable_p2p BOOLEAN, p2p_peer_id VARCHAR, device_max_monitor INTEGER );"},
    {"tbl_device_groups",
     "CREATE TABLE tbl_device_groups ( device_group_index INTEGER NOT NULL PRIMARY KEY "
     "AUTOINCREMENT, parent_device_group_index INTEGER NOT NULL DEFAULT 0, device_group_name "
     "VARCHAR, device_list VARCHAR, unique_key VARCHAR, sequence INTEGER DEFAULT NULL );"},
    {"tbl_users",
     "CREATE TABLE tbl_users ( user_index INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, id VARCHAR "
     "UNIQUE, password VARCHAR, user_name VARCHAR, user_group_index INTEGER, permission_level "
     "INTEGER, authority INTEGER, allow_device VARCHAR, allow_favorite VARCHAR, allow_device_group "
     "VARCHAR, unique_key VARCHAR );"},
    {"tbl_user_groups",
     "CREATE TABLE tbl_user_groups ( user_group_index INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
     "parent_user_group_index INTEGER NOT NULL DEFAULT 0, user_group_name VARCHAR, "
     "permission_level INTEGER, authority INTEGER, allow_device VARCHAR, allow_favorite VARCHAR, "
     "allow_device_group VARCHAR, unique_key VARCHAR );"},
    {"tbl_layouts",
     "CREATE TABLE tbl_layouts( layout_index INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
     "view_layout INTEGER NOT NULL, layout_name VARCHAR, layout_xml VARCHAR, unique_key VARCHAR );"},
    {"tbl_favorites",
     "CREATE TABLE tbl_favorites ( favorite_index INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
     "favorite_name VARCHAR, favorite_xml VARCHAR, unique_key VARCHAR, sequence INTEGER DEFAULT "
     "NULL );"},
    {"tbl_bookmarks",
     "CREATE TABLE tbl_bookmarks ( bookmark_index INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
     "bookmark_name VARCHAR, device_index INTEGER, parent_device_index INTEGER, device_channel "
     "INTEGER, datetime INTEGER, detail VARCHAR, unique_key VARCHAR );"},
    {"tbl_eventpolicy",
     "CREATE TABLE tbl_eventpolicy ( event_policy_index INTEGER NOT NULL PRIMARY KEY "
     "AUTOINCREMENT, eventin_type INTEGER, eventin_values BLOB, eventin_device_list VARCHAR, "
     "eventout_type INTEGER, eventout_values BLOB, eventout_device_list VARCHAR, event_schedule "
     "BLOB, unique_key VARCHAR );"},
    {"tbl_informations",
     "CREATE TABLE tbl_informations ( _key VARCHAR NOT NULL PRIMARY KEY, _value VARCHAR );"},
    {"tbl_map",
     "CREATE TABLE tbl_map ( _key VARCHAR NOT NULL PRIMARY KEY, _parent_key VARCHAR, _name "
     "VARCHAR, _filepath VARCHAR, _filename VARCHAR, _filedata BLOB, _order INTEGER DEFAULT NULL "
     ");"},
    {"tbl_map_group",
     "CREATE TABLE tbl_map_group ( _key VARCHAR NOT NULL PRIMARY KEY, _parent_key VARCHAR, _name "
     "VARCHAR, _order INTEGER DEFAULT NULL );"},
    {"tbl_map_item",
     "CREATE TABLE tbl_map_item ( _key VARCHAR NOT NULL PRIMARY KEY, _map_key VARCHAR NOT NULL, "
     "_type INTEGER DEFAULT 0, _name VARCHAR, _group_key VARCHAR, _ext_info TEXT, _order INTEGER "
     "DEFAULT NULL );"},
    {"tbl_map_item_group",
     "CREATE TABLE tbl_map_item_group ( _key VARCHAR NOT NULL PRIMARY KEY, _map_key VARCHAR NOT "
     "NULL, _name VARCHAR, _rgba INTEGER, _order INTEGER DEFAULT NULL );"},
    {"tbl_relation_map_child",
     "CREATE TABLE tbl_relation_map_child ( _key VARCHAR NOT NULL, _child_key VARCHAR NOT NULL,  "
     "PRIMARY KEY( _key, _child_key ) );"},
    {"tbl_relation_map_group_child",
     "CREATE TABLE tbl_relation_map_group_child ( _key VARCHAR NOT NULL, _child_key VARCHAR NOT "
     "NULL, PRIMARY KEY( _key, _child_key ) );"},
    {"tbl_relation_map_to_group",
     "CREATE TABLE tbl_relation_map_to_group ( _map_key VARCHAR NOT NULL, _group_key VARCHAR NOT "
     "NULL,  PRIMARY KEY ( _map_key, _group_key ) );"},
    {"tbl_relation_map_to_map_item",
     "CREATE TABLE tbl_relation_map_to_map_item ( _map_key VARCHAR NOT NULL, _item_key VARCHAR NOT "
     "NULL, PRIMARY KEY ( _map_key, _item_key ) );"},
    {"tbl_relation_map_item_to_group",
     "CREATE TABLE tbl_relation_map_item_to_group ( _item_key VARCHAR NOT NULL, _group_key VARCHAR "
     "NOT NULL, PRIMARY KEY ( _item_key, _group_key ) );"},
    {"tbl_relation_map_to_map_item_group",
     "CREATE TABLE tbl_relation_map_to_map_item_group ( _map_key VARCHAR NOT NULL, "
     "_map_item_group_key VARCHAR NOT NULL, PRIMARY KEY ( _map_key, _map_item_group_key ) );"},
};

// The map tables, 11 to 20 of the creation order.
constexpr int kFirstMapTable = 10;

// Unique-key step: per table its ALTER, the index column and its UPDATE.
struct UniqueKeyStep {
    // Also read by inferSchemaVersion, which takes a missing unique_key in one of these tables as
    // a sign that step 0 has not been done.
    const char *table;
    const char *alter;
    // Picks only rows whose key is NULL or empty, so a repeated run leaves keys already given
    // unchanged.
    const char *select;
    // The integer primary key, read by this name from the result of the SELECT and used to address
    // the row in the UPDATE.
    const char *indexColumn;
    const char *update;
    // Includes the colon, since bindIn hands the name on as it is, and must be spelled as in the
    // UPDATE text.
    const char *indexParam;
};

// The map tables are not listed because their records already have a text _key as primary key. A
// table added here is not reached in a file whose stored version is past 0, since step 0 no longer
// runs there.
const UniqueKeyStep kUniqueKeySteps[] = {
    {"tbl_devices", "ALTER TABLE tbl_devices ADD COLUMN unique_key VARCHAR;",
     "SELECT device_index FROM tbl_devices WHERE unique_key IS NULL OR unique_key = '';", "device_index",
     "UPDATE tbl_devices SET unique_key = :unique_key WHERE device_index = :device_index;",
     ":device_index"},
    {"tbl_device_groups", "ALTER TABLE tbl_device_groups ADD COLUMN unique_key VARCHAR;",
     "SELECT device_group_index FROM tbl_device_groups WHERE unique_key IS NULL OR unique_key = '';", "device_group_index",
     "UPDATE tbl_device_groups SET unique_key = :unique_key WHERE device_group_index = "
     ":device_group_index;",
     ":device_group_index"},
    {"tbl_user_groups", "ALTER TABLE tbl_user_groups ADD COLUMN unique_key VARCHAR;",
     "SELECT user_group_index FROM tbl_user_groups WHERE unique_key IS NULL OR unique_key = '';", "user_group_index",
     "UPDATE tbl_user_groups SET unique_key = :unique_key WHERE user_group_index = "
     ":user_group_index;",
     ":user_group_index"},
    {"tbl_users", "ALTER TABLE tbl_users ADD COLUMN unique_key VARCHAR;",
     "SELECT user_index FROM tbl_users WHERE unique_key IS NULL OR unique_key = '';", "user_index",
     "UPDATE tbl_users SET unique_key = :unique_key WHERE user_index = :user_index;",
     ":user_index"},
    {"tbl_layouts", "ALTER TABLE tbl_layouts ADD COLUMN unique_key VARCHAR;",
     "SELECT layout_index FROM tbl_layouts WHERE unique_key IS NULL OR unique_key = '';", "layout_index",
     "UPDATE tbl_layouts SET unique_key = :unique_key WHERE layout_index = :layout_index;",
     ":layout_index"},
    {"tbl_favorites", "ALTER TABLE tbl_favorites ADD COLUMN unique_key VARCHAR;",
     "SELECT favorite_index FROM tbl_favorites WHERE unique_key IS NULL OR unique_key = '';", "favorite_index",
     "UPDATE tbl_favorites SET unique_key = :unique_key WHERE favorite_index = :favorite_index;",
     ":favorite_index"},
    {"tbl_bookmarks", "ALTER TABLE tbl_bookmarks ADD COLUMN unique_key VARCHAR;",
     "SELECT bookmark_index FROM tbl_bookmarks WHERE unique_key IS NULL OR unique_key = '';", "bookmark_index",
     "UPDATE tbl_bookmarks SET unique_key = :unique_key WHERE bookmark_index = :bookmark_index;",
     ":bookmark_index"},
    {"tbl_eventpolicy", "ALTER TABLE tbl_eventpolicy ADD COLUMN unique_key VARCHAR;",
     "SELECT event_policy_index FROM tbl_eventpolicy WHERE unique_key IS NULL OR unique_key = '';", "event_policy_index",
     "UPDATE tbl_eventpolicy SET unique_key = :unique_key WHERE event_policy_index = "
     ":event_policy_index;",
     ":event_policy_index"},
};

} // namespace

// Creation comes before the upgrade, because the upgrade reads tbl_system_infos and inspects the
// columns of the other tables. A table created here has the columns of all numbered steps at once,
// so those steps find nothing to add to it. certificate_sha256 is not in the CREATE text, so a new
// file also gets it from the ALTER at the end.
void QConfigDatabase::createTables()
{
    if (!m_db.hasManager())
        return;
    // A file whose schema cannot be read (not a database, or a damaged one)
    // is left as it is: every statement on it fails, each after reading the
    // schema again.
    QStringList existing;
    if (!m_db.read(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table';"), {},
                   [&](QSqlQuery &q) { existing.append(m_db.column(q, "name").toString()); }))
        return;
    // The upgrade asks for the same tables and columns many times: each is
    // read once and kept until one of its own statements changes it.
    QList<const TableDef *> missing;
    // Stores pointers into the static array, which outlives the list, and keeps the creation
    // order.
    for (const TableDef &t : kTables) {
        if (!existing.contains(QLatin1String(t.name)))
            missing.append(&t);
    }
    // From here on schemaTables, columnNames and ensureColumn answer from the kept lists where
    // they can.
    m_inCreateTables = true;
    m_schemaColumns.clear();
    m_schemaTables = existing;
    // The list read above is still right only if nothing has to be created. Otherwise the first
    // call to schemaTables reads it again, and so sees which of the new tables were really made.
    m_tablesRead = missing.isEmpty();
    if (!missing.isEmpty()) {
        // One transaction for all missing tables: a new file is synced to
        // disk once instead of once per table. A table that fails to create
        // still leaves the others.
        Transaction creation(m_db);
        for (const TableDef *t : qAsConst(missing))
            m_db.define(QLatin1String(t->create));
        creation.commit();
    }
    // Runs also when no table was missing, since an older file can have all its tables and still
    // lack columns.
    upgradeSchema();
    // Outside the numbered steps: a file of this release keeps its version
    // and still opens in an earlier one.
    ensureColumn(QStringLiteral("tbl_devices"), "certificate_sha256",
                 "ALTER TABLE tbl_devices ADD COLUMN certificate_sha256 VARCHAR;");
    // Later callers get fresh answers from the database again. With the flag left set they would
    // be served lists that no longer follow changes made elsewhere.
    m_inCreateTables = false;
    m_tablesRead = false;
    m_schemaTables.clear();
    m_schemaColumns.clear();
}

// Returns null both when the read fails and when there is no row for dbType, so a caller cannot
// tell the two apart; upgradeSchema treats both as having no usable version.
TySpSystemInfo QConfigDatabase::readSystemInfo(const QString &dbType)
{
    TySpSystemInfo info;
    if (!m_db.read(QStringLiteral("SELECT * FROM tbl_system_infos WHERE db_type = :db_type;"),
                   [&](QSqlQuery &q) { bindIn(q, ":db_type", dbType); },
                   [&](QSqlQuery &q) {
                       // Allocated inside the row function, so the pointer stays null when no row
                       // arrives. If several rows matched, the last one read would be kept.
                       info.reset(new SYSTEMINFO_STRUCT);
                       info->db_type = m_db.column(q, "db_type").toString();
                       info->schema_ver = m_db.column(q, "schema_ver").toString();
                       info->etc_xml = m_db.column(q, "etc_xml").toString();
                   }))
        return {};
    return info;
}

// The table has no primary key or unique column, so a second row with the same db_type would be
// accepted. A caller replacing a row has to delete the old one first.
bool QConfigDatabase::insertSystemInfo(const TySpSystemInfo &info)
{
    if (!info)
        return false;
    return m_db.write(QStringLiteral("INSERT INTO tbl_system_infos ( db_type, schema_ver, etc_xml ) "
                                     "VALUES ( :db_type, :schema_ver, :etc_xml );"),
                      [&](QSqlQuery &q) {
                          bindIn(q, ":db_type", info->db_type);
                          bindIn(q, ":schema_ver", info->schema_ver);
                          bindIn(q, ":etc_xml", info->etc_xml);
                      });
}

// Deletes all rows of this db_type, not just one.
bool QConfigDatabase::deleteSystemInfo(const QString &dbType)
{
    return m_db.write(QStringLiteral("DELETE FROM tbl_system_infos WHERE db_type = :db_type;"),
                      [&](QSqlQuery &q) { bindIn(q, ":db_type", dbType); });
}

// --- schema upgrade ------------------------------------------------------

namespace {
// Tables of the map model before version 7; tbl_map and tbl_map_group carry
// the same names as tables of the current model.
const char *const kOldMapTables[] = {"tbl_map", "tbl_map_device", "tbl_map_device_group",
                                     "tbl_map_device_group_to_device", "tbl_map_group",
                                     "tbl_map_group_to_map"};
// These names do not occur in the current model, so their mere presence shows the earlier one. For
// tbl_map and tbl_map_group the name proves nothing and the _key column has to be checked.
const char *const kOldOnlyMapTables[] = {"tbl_map_device", "tbl_map_device_group",
                                         "tbl_map_device_group_to_device", "tbl_map_group_to_map"};
} // namespace

namespace {
// SQLite folds only ASCII letters when it compares names.
QString foldedName(const QString &name)
{
    // Works on a copy, which detaches from the argument at the first write.
    QString folded = name;
    for (QChar &c : folded) {
        // TBL_Map becomes tbl_map, while a letter such as É stays as it is. QString::toLower would
        // fold that too and so merge two names that SQLite keeps apart.
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return folded;
}
} // namespace

// Outside createTables the tables are read on every call. Inside it they are read once and again
// only after tableCreatedOrDropped has cleared m_tablesRead.
QStringList QConfigDatabase::schemaTables()
{
    if (!m_inCreateTables)
        return tableNames();
    if (!m_tablesRead) {
        m_schemaTables = tableNames();
        m_tablesRead = true;
    }
    return m_schemaTables;
}

QStringList QConfigDatabase::columnNames(const QString &table)
{
    const QString folded = foldedName(table);
    if (m_inCreateTables) {
        auto known = m_schemaColumns.constFind(folded);
        if (known != m_schemaColumns.constEnd())
            return *known;
    }
    QStringList names;
    const bool ok = m_db.read(QStringLiteral("SELECT name FROM pragma_table_info(:table);"),
                              [&](QSqlQuery &q) { bindIn(q, ":table", table); },
                              // The statement's one column, by place.
                              [&](QSqlQuery &q) { names.append(q.value(0).toString()); });
    // Drops names read before the failure, so that callers do not take part of a list for the
    // whole table.
    if (!ok)
        names.clear();
    // A failed read is asked again next time, as a table that changed.
    if (m_inCreateTables && ok)
        m_schemaColumns.insert(folded, names);
    return names;
}

// Must accompany each CREATE or DROP during the upgrade. Without it, a table looked up before it
// existed would go on having no columns, and a dropped one would still be listed. Calling it
// before the statement is enough, as nothing reads that table in between; if the statement then
// fails, the cost is one more read.
void QConfigDatabase::tableCreatedOrDropped(const QString &table)
{
    m_schemaColumns.remove(foldedName(table));
    m_tablesRead = false;
}

// Returns true if the column exists already or the ALTER adds it. The check is needed because
// SQLite rejects adding a column twice, and it lets a step that stopped halfway be run again. If
// the table itself is absent, the column counts as missing, the ALTER fails and the result is
// false.
bool QConfigDatabase::ensureColumn(const QString &table, const char *columnName,
                                   const char *alterSql)
{
    const QString folded = foldedName(table);
    bool present = false;
    if (m_inCreateTables && m_schemaColumns.contains(folded)) {
        // The comparison is by exact case here and in the query below, so columnName must be
        // spelled as in the CREATE texts.
        present = m_schemaColumns.value(folded).contains(QLatin1String(columnName));
    } else {
        // One row at most, where the table's whole column list would be one
        // row each. A table that cannot be read counts as lacking it.
        m_db.read(QStringLiteral("SELECT 1 FROM pragma_table_info(:table) WHERE name = :name;"),
                  [&](QSqlQuery &q) {
                      bindIn(q, ":table", table);
                      bindIn(q, ":name", QLatin1String(columnName));
                  },
                  [&](QSqlQuery &) { present = true; });
    }
    if (present)
        return true;
    // The kept column list would lack the new column, so it is dropped and the next columnNames
    // call reads it again. The table list stays valid, as an ALTER that adds a column creates no
    // table.
    m_schemaColumns.remove(folded);
    return runStatement(QLatin1String(alterSql));
}

// Used by steps 7 and 8, which both need the map tables to exist. Returns true when nothing was
// missing.
bool QConfigDatabase::createMissingMapTables()
{
    const QStringList existing = schemaTables();
    bool ok = true;
    // Indexes 10 to 19 of kTables. A table inserted ahead of tbl_map would shift this range, so
    // kFirstMapTable has to move with it.
    for (int i = kFirstMapTable; i < int(std::size(kTables)); ++i) {
        if (!existing.contains(QLatin1String(kTables[i].name))) {
            tableCreatedOrDropped(QLatin1String(kTables[i].name));
            // The statement stands left of the && so that it runs even after an earlier table has
            // failed.
            ok = runStatement(QLatin1String(kTables[i].create)) && ok;
        }
    }
    return ok;
}

// A table that fails is skipped and the others are still handled. The false result then keeps the
// version at 0, so the next start runs the step again and picks up only what is left.
bool QConfigDatabase::upgradeAddUniqueKeys()
{
    bool ok = true;
    for (const UniqueKeyStep &s : kUniqueKeySteps) {
        if (!ensureColumn(QLatin1String(s.table), "unique_key", s.alter)) {
            ok = false;
            continue;
        }
        // Every row without a key gets one, each in its own transaction, so a
        // step cut short is finished at the next start.
        QList<qint64> rows;
        // The row numbers are collected first and the updates follow, so no row is changed while
        // the query that selects it is still being read.
        if (!m_db.read(QLatin1String(s.select), {},
                       [&](QSqlQuery &q) { rows.append(m_db.column(q, s.indexColumn).toLongLong()); })) {
            ok = false;
            continue;
        }
        for (qint64 row : qAsConst(rows)) {
            // The write is evaluated before ok, so one failed row does not stop the rest.
            ok = m_db.write(QLatin1String(s.update),
                            [&](QSqlQuery &q) {
                                // A new key is generated for each row, as the key has to tell the
                                // records apart.
                                bindIn(q, ":unique_key", newUniqueKey());
                                bindIn(q, s.indexParam, row);
                            }) &&
                 ok;
        }
    }
    return ok;
}

// The quoted default still gives the integer 0, as in the CREATE text, because the column has
// INTEGER affinity. Existing devices read as 0.
bool QConfigDatabase::upgradeAddSearchPort()
{
    return ensureColumn(QStringLiteral("tbl_devices"), "search_port",
                        "ALTER TABLE tbl_devices ADD COLUMN search_port INTEGER DEFAULT '0';");
}

// The chain stops at the first failure, so rows are filled only once all three columns exist. The
// sequence starts out equal to the row's index, device 7 getting 7, which keeps the order by
// index. The IS NULL condition protects values already set when the step is repeated.
bool QConfigDatabase::upgradeAddSequence()
{
    return ensureColumn(QStringLiteral("tbl_devices"), "sequence",
                        "ALTER TABLE tbl_devices ADD COLUMN sequence INTEGER DEFAULT NULL;") &&
           ensureColumn(QStringLiteral("tbl_device_groups"), "sequence",
                        "ALTER TABLE tbl_device_groups ADD COLUMN sequence INTEGER DEFAULT NULL;") &&
           ensureColumn(QStringLiteral("tbl_favorites"), "sequence",
                        "ALTER TABLE tbl_favorites ADD COLUMN sequence INTEGER DEFAULT NULL;") &&
           runStatement(QStringLiteral(
               "UPDATE tbl_devices SET sequence = device_index WHERE sequence IS NULL;")) &&
           runStatement(QStringLiteral("UPDATE tbl_device_groups SET sequence = "
                                       "device_group_index WHERE sequence IS NULL;")) &&
           runStatement(QStringLiteral(
               "UPDATE tbl_favorites SET sequence = favorite_index WHERE sequence IS NULL;"));
}

// Overwrites whatever authority the matching rows had, which is why upgradeSchema leaves this step
// out when the version was inferred. The text comparison is case-sensitive, so an id of Admin is
// not matched.
bool QConfigDatabase::upgradeAdminAuthority()
{
    return runStatement(
               QStringLiteral("UPDATE tbl_users SET authority = 2047 WHERE id IS 'admin';")) &&
           runStatement(QStringLiteral("UPDATE tbl_user_groups SET authority = 2047 WHERE "
                                       "user_group_name IS 'Administrator';"));
}

// Existing devices get NULL in all three columns, since none has a default. Each column is checked
// separately, so a run that added only the first goes on with the second.
bool QConfigDatabase::upgradeAddFisheye()
{
    const QString t = QStringLiteral("tbl_devices");
    return ensureColumn(t, "support_fisheye",
                        "ALTER TABLE tbl_devices ADD COLUMN support_fisheye BOOLEAN;") &&
           ensureColumn(t, "fisheye_lens_model",
                        "ALTER TABLE tbl_devices ADD COLUMN fisheye_lens_model VARCHAR;") &&
           ensureColumn(t, "fisheye_lens_model_code",
                        "ALTER TABLE tbl_devices ADD COLUMN fisheye_lens_model_code INTEGER;");
}

// Devices stored earlier hold NULL here until they are written again with a value.
bool QConfigDatabase::upgradeAddConfigText()
{
    return ensureColumn(QStringLiteral("tbl_devices"), "config_txt",
                        "ALTER TABLE tbl_devices ADD COLUMN config_txt VARCHAR;");
}

// inferSchemaVersion looks for both columns, so a file with only one of them repeats this step.
bool QConfigDatabase::upgradeAddP2P()
{
    const QString t = QStringLiteral("tbl_devices");
    return ensureColumn(t, "enable_p2p", "ALTER TABLE tbl_devices ADD COLUMN enable_p2p BOOLEAN;") &&
           ensureColumn(t, "p2p_peer_id", "ALTER TABLE tbl_devices ADD COLUMN p2p_peer_id VARCHAR;");
}

// For a file of the earlier model, createTables has already added tables such as tbl_map_item but
// passed over tbl_map, whose name was taken. This step drops the old tbl_map and then creates it
// in the current form.
bool QConfigDatabase::upgradeReplaceMapTables()
{
    // The earlier map model is dropped; its rows are not carried over. A
    // table of that name already in the current form (it has _key) stays.
    const QStringList existing = schemaTables();
    bool ok = true;
    for (const char *t : kOldMapTables) {
        const QString name = QLatin1String(t);
        // A table that is absent or already has _key is passed over, so repeating the step does
        // not drop current maps.
        if (!existing.contains(name) || columnNames(name).contains(QLatin1String("_key")))
            continue;
        // Needed before createMissingMapTables asks for the tables: from the kept list the dropped
        // tbl_map would still seem to exist and would not be created again.
        tableCreatedOrDropped(name);
        ok = runStatement(QStringLiteral("DROP TABLE %1;").arg(name)) && ok;
    }
    // Creation runs even if a DROP failed, and the failure still shows in the result.
    return createMissingMapTables() && ok;
}

// Missing tables are created first, because an ALTER on an absent table fails. Those just created
// already have _order, so the checks after it pass without an ALTER.
bool QConfigDatabase::upgradeMapOrder()
{
    return createMissingMapTables() &&
           ensureColumn(QStringLiteral("tbl_map"), "_order",
                        "ALTER TABLE tbl_map ADD COLUMN _order INTEGER DEFAULT NULL;") &&
           ensureColumn(QStringLiteral("tbl_map_group"), "_order",
                        "ALTER TABLE tbl_map_group ADD COLUMN _order INTEGER DEFAULT NULL;") &&
           ensureColumn(QStringLiteral("tbl_map_item"), "_order",
                        "ALTER TABLE tbl_map_item ADD COLUMN _order INTEGER DEFAULT NULL;") &&
           ensureColumn(QStringLiteral("tbl_map_item_group"), "_order",
                        "ALTER TABLE tbl_map_item_group ADD COLUMN _order INTEGER DEFAULT NULL;");
}

// Code 8 is deleted and 9 is kept. The codes alone decide, and the deletion leaves nothing in the
// schema to show that it ran, so the step is passed over for an inferred version.
bool QConfigDatabase::upgradeDropFixedLayouts()
{
    // The fixed layouts of before version 10 used the codes up to 8; the
    // built-in ones come back at start-up with codes from 10000.
    return runStatement(QStringLiteral("DELETE FROM tbl_layouts WHERE view_layout <= 8"));
}

// The last numbered step; its success brings the version to 11.
bool QConfigDatabase::upgradeAddMaxMonitor()
{
    return ensureColumn(QStringLiteral("tbl_devices"), "device_max_monitor",
                        "ALTER TABLE tbl_devices ADD COLUMN device_max_monitor INTEGER;");
}

// Only reads, and returns the number of the step to run next, in the same meaning as a stored
// version. The checks follow the order of the steps and the first gap decides. A file that lacks
// config_txt but has device_max_monitor gives 5, and the later step 10 then finds its column and
// changes nothing.
int QConfigDatabase::inferSchemaVersion()
{
    // The first step whose change the schema lacks. Steps 3 and 9 change
    // only rows and leave no trace; they count as done when the step after
    // them is.
    const QStringList tables = schemaTables();
    // A missing table has an empty column list and therefore fails the test for any column.
    auto has = [&](const char *table, std::initializer_list<const char *> columns) {
        const QStringList c = columnNames(QLatin1String(table));
        for (const char *col : columns) {
            if (!c.contains(QLatin1String(col)))
                return false;
        }
        return true;
    };
    // Both conditions are needed: the old-only tables must be gone, and the two tables with shared
    // names must be in the form with _key.
    auto oldMapModelGone = [&] {
        for (const char *t : kOldOnlyMapTables) {
            if (tables.contains(QLatin1String(t)))
                return false;
        }
        return has("tbl_map", {"_key"}) && has("tbl_map_group", {"_key"});
    };
    // Evaluated on the spot; one table without the column is enough to start again from step 0.
    const bool uniqueKeys = [&] {
        for (const UniqueKeyStep &s : kUniqueKeySteps) {
            if (!columnNames(QLatin1String(s.table)).contains(QLatin1String("unique_key")))
                return false;
        }
        return true;
    }();
    if (!uniqueKeys)
        return 0;
    if (!has("tbl_devices", {"search_port"}))
        return 1;
    if (!has("tbl_devices", {"sequence"}) || !has("tbl_device_groups", {"sequence"}) ||
        !has("tbl_favorites", {"sequence"}))
        return 2;
    // Gives 4 and not 3, since the row-only step 3 cannot be detected and counts as done.
    if (!has("tbl_devices", {"support_fisheye", "fisheye_lens_model", "fisheye_lens_model_code"}))
        return 4;
    if (!has("tbl_devices", {"config_txt"}))
        return 5;
    if (!has("tbl_devices", {"enable_p2p", "p2p_peer_id"}))
        return 6;
    if (!oldMapModelGone())
        return 7;
    if (!has("tbl_map", {"_order"}) || !has("tbl_map_group", {"_order"}) ||
        !has("tbl_map_item", {"_order"}) || !has("tbl_map_item_group", {"_order"}))
        return 8;
    // A file that lacks only this column gives 10, so just the last step runs.
    if (!has("tbl_devices", {"device_max_monitor"}))
        return 10;
    return 11;
}

// Decides the starting version, runs the steps and records how far they got. In a new file there
// is no stored row, all columns are present, the inferred version is 11, no step runs and the row
// is written for the first time.
void QConfigDatabase::upgradeSchema()
{
    const TySpSystemInfo stored = readSystemInfo(QLatin1String(kDbType));
    bool isNumber = false;
    // Text that is not a number, such as an empty schema_ver, leaves isNumber false, and so does a
    // missing row. The value of version is then not used.
    int version = stored ? stored->schema_ver.toInt(&isNumber, 10) : -1;
    if (isNumber && version == 11)
        return;
    // Without a usable version, counting from 0 would drop the maps and
    // delete user layouts of a current database: read it off the schema.
    const bool inferred = !isNumber || version < 0 || version > 11;
    // A stored 12 is above the range handled here, so it is replaced by the inferred version just
    // as unreadable text is.
    if (inferred)
        version = inferSchemaVersion();

    // Step n takes the schema from version n to n + 1. A row-only step that is passed over returns
    // true, so that the loop moves on to the next one.
    auto runStep = [this, inferred](int step) {
        // Steps that change only rows would act on a guess: resetting the
        // administrator's rights or deleting layouts that may be the user's.
        if (inferred && (step == 3 || step == 9))
            return true;
        switch (step) {
        case 0: return upgradeAddUniqueKeys();
        case 1: return upgradeAddSearchPort();
        case 2: return upgradeAddSequence();
        case 3: return upgradeAdminAuthority();
        case 4: return upgradeAddFisheye();
        case 5: return upgradeAddConfigText();
        case 6: return upgradeAddP2P();
        case 7: return upgradeReplaceMapTables();
        case 8: return upgradeMapOrder();
        case 9: return upgradeDropFixedLayouts();
        case 10: return upgradeAddMaxMonitor();
        }
        // Reached only for a number without a step; returning false ends the loop.
        return false;
    };
    // Stops at the first step that fails and does not count it. Starting from 5, with steps 5 and
    // 6 done and 7 failing, reached is 7 and the next start begins with step 7.
    int reached = version;
    while (reached < 11 && runStep(reached))
        ++reached;

    // The old row has to go first, because the table would accept a second one with the same
    // db_type.
    if (stored)
        deleteSystemInfo(QLatin1String(kDbType));
    TySpSystemInfo row(new SYSTEMINFO_STRUCT);
    row->db_type = QLatin1String(kDbType);
    // Stored as decimal text, which toInt reads back at the next start. Once it says 11, that
    // start returns before any step or write.
    row->schema_ver = QString::number(reached);
    // The row is replaced as a whole, so etc_xml is carried over from the old one or it would be
    // lost.
    row->etc_xml = stored ? stored->etc_xml : QString(QLatin1String(""));
    insertSystemInfo(row);
}

} // namespace Database
