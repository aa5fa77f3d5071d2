// Table creation, the system-information row and the schema upgrade.
#include "configdatabase_p.h"

namespace Database {

namespace {

const char *const kSchemaVersion = "11";
const char *const kDbType = "SQLITE";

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
    const char *alter;
    const char *select;
    const char *indexColumn;
    const char *update;
    const char *indexParam;
};

const UniqueKeyStep kUniqueKeySteps[] = {
    {"ALTER TABLE tbl_devices ADD COLUMN unique_key VARCHAR;",
     "SELECT device_index FROM tbl_devices WHERE 1 = 1;", "device_index",
     "UPDATE tbl_devices SET unique_key = :unique_key WHERE device_index = :device_index;",
     ":device_index"},
    {"ALTER TABLE tbl_device_groups ADD COLUMN unique_key VARCHAR;",
     "SELECT device_group_index FROM tbl_device_groups WHERE 1 = 1;", "device_group_index",
     "UPDATE tbl_device_groups SET unique_key = :unique_key WHERE device_group_index = "
     ":device_group_index;",
     ":device_group_index"},
    {"ALTER TABLE tbl_user_groups ADD COLUMN unique_key VARCHAR;",
     "SELECT user_group_index FROM tbl_user_groups WHERE 1 = 1;", "user_group_index",
     "UPDATE tbl_user_groups SET unique_key = :unique_key WHERE user_group_index = "
     ":user_group_index;",
     ":user_group_index"},
    {"ALTER TABLE tbl_users ADD COLUMN unique_key VARCHAR;",
     "SELECT user_index FROM tbl_users WHERE 1 = 1;", "user_index",
     "UPDATE tbl_users SET unique_key = :unique_key WHERE user_index = :user_index;",
     ":user_index"},
    {"ALTER TABLE tbl_layouts ADD COLUMN unique_key VARCHAR;",
     "SELECT layout_index FROM tbl_layouts WHERE 1 = 1;", "layout_index",
     "UPDATE tbl_layouts SET unique_key = :unique_key WHERE layout_index = :layout_index;",
     ":layout_index"},
    {"ALTER TABLE tbl_favorites ADD COLUMN unique_key VARCHAR;",
     "SELECT favorite_index FROM tbl_favorites WHERE 1 = 1;", "favorite_index",
     "UPDATE tbl_favorites SET unique_key = :unique_key WHERE favorite_index = :favorite_index;",
     ":favorite_index"},
    {"ALTER TABLE tbl_bookmarks ADD COLUMN unique_key VARCHAR;",
     "SELECT bookmark_index FROM tbl_bookmarks WHERE 1 = 1;", "bookmark_index",
     "UPDATE tbl_bookmarks SET unique_key = :unique_key WHERE bookmark_index = :bookmark_index;",
     ":bookmark_index"},
    {"ALTER TABLE tbl_eventpolicy ADD COLUMN unique_key VARCHAR;",
     "SELECT event_policy_index FROM tbl_eventpolicy WHERE 1 = 1;", "event_policy_index",
     "UPDATE tbl_eventpolicy SET unique_key = :unique_key WHERE event_policy_index = "
     ":event_policy_index;",
     ":event_policy_index"},
};

} // namespace

void QConfigDatabase::createTables()
{
    if (!m_manager)
        return;
    const QStringList existing = tableNames();
    for (const TableDef &t : kTables) {
        if (!existing.contains(QLatin1String(t.name)))
            define(QLatin1String(t.create));
    }
    upgradeSchema();
}

TySpSystemInfo QConfigDatabase::readSystemInfo(const QString &dbType)
{
    TySpSystemInfo info;
    if (!read(QStringLiteral("SELECT * FROM tbl_system_infos WHERE db_type = :db_type;"),
              [&](QSqlQuery &q) { bindIn(q, ":db_type", dbType); },
              [&](QSqlQuery &q) {
                  info.reset(new SYSTEMINFO_STRUCT);
                  info->db_type = column(q, "db_type").toString();
                  info->schema_ver = column(q, "schema_ver").toString();
                  info->etc_xml = column(q, "etc_xml").toString();
              }))
        return {};
    return info;
}

bool QConfigDatabase::insertSystemInfo(const TySpSystemInfo &info)
{
    if (!info)
        return false;
    return write(QStringLiteral("INSERT INTO tbl_system_infos ( db_type, schema_ver, etc_xml ) "
                                "VALUES ( :db_type, :schema_ver, :etc_xml );"),
                 [&](QSqlQuery &q) {
                     bindIn(q, ":db_type", info->db_type);
                     bindIn(q, ":schema_ver", info->schema_ver);
                     bindIn(q, ":etc_xml", info->etc_xml);
                 });
}

bool QConfigDatabase::deleteSystemInfo(const QString &dbType)
{
    return write(QStringLiteral("DELETE FROM tbl_system_infos WHERE db_type = :db_type;"),
                 [&](QSqlQuery &q) { bindIn(q, ":db_type", dbType); });
}

void QConfigDatabase::upgradeSchema()
{
    const TySpSystemInfo stored = readSystemInfo(QLatin1String(kDbType));
    bool isNumber = false;
    int version = stored ? stored->schema_ver.toInt(&isNumber, 10) : 0;
    if (!isNumber)
        version = 0;
    if (version == 11)
        return;

    auto runAll = [this](std::initializer_list<const char *> texts) {
        for (const char *t : texts)
            runStatement(QLatin1String(t));
    };
    auto runUntilFailure = [this](std::initializer_list<const char *> texts) {
        for (const char *t : texts) {
            if (!runStatement(QLatin1String(t)))
                return;
        }
    };
    auto createMapTables = [this] {
        for (int i = kFirstMapTable; i < int(std::size(kTables)); ++i)
            runStatement(QLatin1String(kTables[i].create));
    };

    for (int step = version; step >= 0 && step <= 10; ++step) {
        switch (step) {
        case 0:
            for (const UniqueKeyStep &s : kUniqueKeySteps) {
                if (!runStatement(QLatin1String(s.alter)))
                    continue;
                QList<qint64> rows;
                read(QLatin1String(s.select), {}, [&](QSqlQuery &q) {
                    rows.append(column(q, s.indexColumn).toLongLong());
                });
                // One transaction per row: a failed row does not stop the others.
                for (qint64 row : qAsConst(rows)) {
                    write(QLatin1String(s.update), [&](QSqlQuery &q) {
                        bindIn(q, ":unique_key", newUniqueKey());
                        bindIn(q, s.indexParam, row);
                    });
                }
            }
            break;
        case 1:
            runStatement(QStringLiteral(
                "ALTER TABLE tbl_devices ADD COLUMN search_port INTEGER DEFAULT '0';"));
            break;
        case 2:
            runUntilFailure({
                "ALTER TABLE tbl_devices ADD COLUMN sequence INTEGER DEFAULT NULL;",
                "ALTER TABLE tbl_device_groups ADD COLUMN sequence INTEGER DEFAULT NULL;",
                "ALTER TABLE tbl_favorites ADD COLUMN sequence INTEGER DEFAULT NULL;",
                "UPDATE tbl_devices SET sequence = device_index WHERE sequence IS NULL;",
                "UPDATE tbl_device_groups SET sequence = device_group_index WHERE sequence IS NULL;",
                "UPDATE tbl_favorites SET sequence = favorite_index WHERE sequence IS NULL;",
            });
            break;
        case 3:
            runUntilFailure({
                "UPDATE tbl_users SET authority = 2047 WHERE id IS 'admin';",
                "UPDATE tbl_user_groups SET authority = 2047 WHERE user_group_name IS "
                "'Administrator';",
            });
            break;
        case 4:
            runUntilFailure({
                "ALTER TABLE tbl_devices ADD COLUMN support_fisheye BOOLEAN;",
                "ALTER TABLE tbl_devices ADD COLUMN fisheye_lens_model VARCHAR;",
                "ALTER TABLE tbl_devices ADD COLUMN fisheye_lens_model_code INTEGER;",
            });
            break;
        case 5:
            runStatement(QStringLiteral("ALTER TABLE tbl_devices ADD COLUMN config_txt VARCHAR;"));
            break;
        case 6:
            runUntilFailure({
                "ALTER TABLE tbl_devices ADD COLUMN enable_p2p BOOLEAN;",
                "ALTER TABLE tbl_devices ADD COLUMN p2p_peer_id VARCHAR;",
            });
            break;
        case 7:
            runUntilFailure({
                "DROP TABLE tbl_map;",
                "DROP TABLE tbl_map_device;",
                "DROP TABLE tbl_map_device_group;",
                "DROP TABLE tbl_map_device_group_to_device;",
                "DROP TABLE tbl_map_group;",
                "DROP TABLE tbl_map_group_to_map;",
            });
            createMapTables();
            break;
        case 8:
            createMapTables();
            runAll({
                "ALTER TABLE tbl_map ADD COLUMN _order INTEGER DEFAULT NULL;",
                "ALTER TABLE tbl_map_group ADD COLUMN _order INTEGER DEFAULT NULL;",
                "ALTER TABLE tbl_map_item ADD COLUMN _order INTEGER DEFAULT NULL;",
                "ALTER TABLE tbl_map_item_group ADD COLUMN _order INTEGER DEFAULT NULL;",
            });
            break;
        case 9:
            runStatement(QStringLiteral("DELETE FROM tbl_layouts WHERE view_layout <= 8"));
            break;
        case 10:
            runStatement(
                QStringLiteral("ALTER TABLE tbl_devices ADD COLUMN device_max_monitor INTEGER;"));
            break;
        }
    }

    if (stored)
        deleteSystemInfo(QLatin1String(kDbType));
    TySpSystemInfo row(new SYSTEMINFO_STRUCT);
    row->db_type = QLatin1String(kDbType);
    row->schema_ver = QLatin1String(kSchemaVersion);
    row->etc_xml = stored ? stored->etc_xml : QString(QLatin1String(""));
    insertSystemInfo(row);
}

} // namespace Database
