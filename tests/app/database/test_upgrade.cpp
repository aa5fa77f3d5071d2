// Schema upgrade from databases of earlier releases, made here from a current
// database by taking away what each upgrade step adds.
#include "dbfixture.h"

#include <devices/deviceinfo.h>

using namespace Database;

namespace {

// Every table's columns, sorted: an upgraded column sits at the end of its
// table, so only the set is compared.
QString schemaOf(const QString &path)
{
    // Yields one "table.column" line per column. Only names are compared, not types or defaults.
    // sqlite_sequence is left out because SQLite creates it by itself for AUTOINCREMENT tables.
    return sqlite3(path, "SELECT m.name || '.' || p.name FROM sqlite_master m JOIN "
                         "pragma_table_info(m.name) p WHERE m.type = 'table' AND m.name != "
                         "'sqlite_sequence' ORDER BY 1;");
}

// Rows for a database of the current schema, inserted before anything is taken away. The short,
// readable keys make it easy to see whether an upgrade kept them, and the number of rows per table
// is what counts() is compared with.
const char *const kRows =
    "INSERT INTO tbl_devices ( device_name, address, unique_key, sequence ) VALUES "
    "( 'cam a', '10.0.0.1', '{d1}', 1 ), ( 'cam b', '10.0.0.2', '{d2}', 2 );"
    "INSERT INTO tbl_device_groups ( device_group_name, device_list, unique_key, sequence ) "
    "VALUES ( 'hall', '1,2', '{dg}', 1 );"
    "INSERT INTO tbl_user_groups ( user_group_name, authority, unique_key ) VALUES "
    "( 'Administrator', 8191, '{ug}' );"
    "INSERT INTO tbl_users ( id, user_name, user_group_index, authority, unique_key ) VALUES "
    "( 'admin', 'admin', 1, 8191, '{u1}' ), ( 'op', 'op', 1, 5, '{u2}' );"
    "INSERT INTO tbl_favorites ( favorite_name, favorite_xml, unique_key, sequence ) VALUES "
    "( 'f1', '<VKFavorite/>', '{f1}', 1 ), ( 'f2', '', '{f2}', 2 );"
    "INSERT INTO tbl_bookmarks ( bookmark_name, device_index, datetime, unique_key ) VALUES "
    "( 'bm', 1, 2208988800, '{b}' );"
    "INSERT INTO tbl_eventpolicy ( eventin_type, unique_key ) VALUES ( 1, '{e}' );"
    "INSERT INTO tbl_informations VALUES ( 'RESTORE_FAVORITE', '<VKFavorite/>' );"
    "INSERT INTO tbl_layouts ( view_layout, layout_name, unique_key ) VALUES "
    "( 10100, 'wide', '{l0}' );";

// Maps of the current model.
const char *const kMaps =
    "INSERT INTO tbl_map ( _key, _name, _filedata, _order ) VALUES ( '{m1}', 'm1', x'0102', 1 ), "
    "( '{m2}', 'm2', NULL, 2 );"
    "INSERT INTO tbl_map_item ( _key, _map_key, _type, _name, _ext_info, _order ) VALUES "
    "( '{i1}', '{m1}', 1, 'cam', '<cam/>', 1 );"
    "INSERT INTO tbl_relation_map_child VALUES ( '{m1}', '{m2}' );"
    "INSERT INTO tbl_relation_map_to_map_item VALUES ( '{m1}', '{i1}' );";

// Takes away, from a current database, what the steps from version on add.
QString downgradeTo(int version)
{
    // Collects the statements and returns them as one script. The conditions add up: version 4
    // takes away the monitor, P2P, configuration and fisheye columns and swaps the map tables,
    // while version 9 loses only device_max_monitor.
    QStringList s;
    // One statement per column, since SQLite drops a single column per ALTER TABLE.
    auto drop = [&](const char *table, std::initializer_list<const char *> columns) {
        for (const char *c : columns)
            s << QStringLiteral("ALTER TABLE %1 DROP COLUMN %2;").arg(table, c);
    };
    if (version <= 10)
        drop("tbl_devices", {"device_max_monitor"});
    // Only for exactly 8: from version 7 down, the block below drops these four tables whole, so
    // there is no column left to remove.
    if (version == 8)
        for (const char *t : {"tbl_map", "tbl_map_group", "tbl_map_item", "tbl_map_item_group"})
            drop(t, {"_order"});
    if (version <= 7) {
        // The earlier map model, with a row of its own.
        s << "DROP TABLE tbl_map; DROP TABLE tbl_map_group; DROP TABLE tbl_map_item; "
             "DROP TABLE tbl_map_item_group;"
             "CREATE TABLE tbl_map ( map_index INTEGER PRIMARY KEY, map_name VARCHAR, image BLOB );"
             "INSERT INTO tbl_map VALUES ( 1, 'old floor', x'00' );"
             "CREATE TABLE tbl_map_device ( map_index INTEGER, device_index INTEGER );"
             "CREATE TABLE tbl_map_device_group ( idx INTEGER );"
             "CREATE TABLE tbl_map_device_group_to_device ( idx INTEGER );"
             "CREATE TABLE tbl_map_group ( map_group_index INTEGER PRIMARY KEY, name VARCHAR );"
             "CREATE TABLE tbl_map_group_to_map ( idx INTEGER );";
    }
    if (version <= 6)
        drop("tbl_devices", {"enable_p2p", "p2p_peer_id"});
    if (version <= 5)
        drop("tbl_devices", {"config_txt"});
    if (version <= 4)
        drop("tbl_devices", {"support_fisheye", "fisheye_lens_model", "fisheye_lens_model_code"});
    // This discards the sequence numbers that kRows stored, so the upgrade has to number the rows
    // again.
    if (version <= 2)
        for (const char *t : {"tbl_devices", "tbl_device_groups", "tbl_favorites"})
            drop(t, {"sequence"});
    if (version <= 1)
        drop("tbl_devices", {"search_port"});
    // This discards the readable keys of all eight tables, so the upgrade has to generate a new
    // one for every row.
    if (version <= 0)
        for (const char *t : {"tbl_devices", "tbl_device_groups", "tbl_user_groups", "tbl_users",
                              "tbl_layouts", "tbl_favorites", "tbl_bookmarks", "tbl_eventpolicy"})
            drop(t, {"unique_key"});
    return s.join(' ');
}

// Each test starts with a closed file that has the current schema and the rows of kRows. A test
// then takes parts of the schema away, stores a version with setVersion() and calls upgrade().
class UpgradeTest : public ConfigDbTest {
protected:
    void SetUp() override
    {
        ConfigDbTest::SetUp();
        // The current schema, for comparison.
        if (reference.isEmpty()) {
            // The expected schema comes from a new, separate file built by the same
            // createTables(). The tests therefore check that an upgraded database equals a new
            // one, and need no column list that would have to follow each schema change.
            const QString refPath = orvtest::makeTempDir(QStringLiteral("ref")) + "/ref.db3";
            {
                // The inner scope ends the connection before schemaOf() reads the file.
                QConfigDatabase ref;
                ASSERT_TRUE(ref.open(refPath, QStringLiteral("QSQLITE")));
                ref.createTables();
            }
            reference = schemaOf(refPath);
        }
        db->createTables();
        // Lets go of the object that created the tables, so the rows and the schema changes are
        // made while it is closed and upgrade() starts with a new one.
        db.reset();
        sql(kRows);
    }
    // Stored version: a text, or null for no row at all.
    void setVersion(const char *version)
    {
        // The row is deleted first in every case, so a null version leaves the table empty. The
        // third value, 'keep', goes into etc_xml and must survive the upgrade.
        sql("DELETE FROM tbl_system_infos;");
        if (version)
            sql(QStringLiteral("INSERT INTO tbl_system_infos VALUES ( 'SQLITE', '%1', 'keep' );")
                    .arg(QLatin1String(version)));
    }
    void upgrade()
    {
        // Reopening stands for a program start: createTables() runs on an object that knows
        // nothing of the file's earlier state.
        db = reopen();
        db->createTables();
    }
    // Returns the row counts of eight tables as one comma-separated line, devices first and
    // informations last.
    QString counts()
    {
        return sql("SELECT (SELECT count(*) FROM tbl_devices) || ',' || (SELECT count(*) FROM "
                   "tbl_device_groups) || ',' || (SELECT count(*) FROM tbl_users) || ',' || "
                   "(SELECT count(*) FROM tbl_user_groups) || ',' || (SELECT count(*) FROM "
                   "tbl_favorites) || ',' || (SELECT count(*) FROM tbl_bookmarks) || ',' || "
                   "(SELECT count(*) FROM tbl_eventpolicy) || ',' || (SELECT count(*) FROM "
                   "tbl_informations);");
    }
    // The sorted column list of a newly created database, filled by SetUp().
    QString reference;
};

// One starting point and what must be left after the upgrade. The stored version and the real
// schema are separate fields because some cases make them disagree, or store no usable version at
// all.
struct Case {
    const char *name;
    // Text stored as the schema version; null means that the table has no row.
    const char *version;
    int schemaOf;  // the release whose schema the file holds
    // keepsKeys is false where the old schema had no unique keys, and keepsMaps is false where it
    // still had the earlier map model.
    bool keepsKeys, keepsMaps;
    // The view_layout codes expected afterwards, in ascending order and separated by commas.
    const char *layouts;
    const char *adminAuthority;
};
// Fixed layouts of before version 10 have codes up to 8; later user
// layouts may use the same codes.
const Case kCases[] = {
    {"Version0", "0", 0, false, false, "10100", "2047"},
    {"Version7", "7", 7, true, false, "10100", "8191"},
    {"Version8", "8", 8, true, true, "10100", "8191"},
    {"Version12OnCurrentSchema", "12", 11, true, true, "1,2,10100", "8191"},
    {"NoVersionRowOnCurrentSchema", nullptr, 11, true, true, "1,2,10100", "8191"},
    {"TextVersionOnCurrentSchema", "abc", 11, true, true, "1,2,10100", "8191"},
    {"NoVersionRowOnSchema8", nullptr, 8, true, true, "1,2,10100", "8191"},
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failure would print the bytes of the struct.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class UpgradeFromTest : public UpgradeTest, public testing::WithParamInterface<Case> {};

TEST_P(UpgradeFromTest, ReachesTheCurrentSchemaAndKeepsItsRows)
{
    const Case &c = GetParam();
    // Adds the stored version and the schema to each failure message below, since the same checks
    // run for every case.
    SCOPED_TRACE(QStringLiteral("stored %1, schema of %2")
                     .arg(c.version ? c.version : "(no row)")
                     .arg(c.schemaOf)
                     .toStdString());
    // Has to run before the downgrade, because kMaps names the _order column that a downgrade to 8
    // removes.
    if (c.schemaOf >= 8)
        sql(kMaps);
    // The codes are the same kind in both sets, but the expectation is opposite. With a stored
    // version and a schema before 10, codes 1 and 8 are fixed layouts that the upgrade must
    // delete. Otherwise 1 and 2 belong to the user and must stay, which includes schema 8 without
    // a version row.
    sql(c.schemaOf < 10 && c.version
            ? "INSERT INTO tbl_layouts ( view_layout, layout_name, unique_key ) VALUES "
              "( 1, 'fixed 1', '{l1}' ), ( 8, 'fixed 8', '{l8}' );"
            : "INSERT INTO tbl_layouts ( view_layout, layout_name, unique_key ) VALUES "
              "( 1, 'mine 1', '{l1}' ), ( 2, 'mine 2', '{l2}' );");
    if (c.schemaOf < 11)
        sql(downgradeTo(c.schemaOf));
    setVersion(c.version);
    upgrade();

    EXPECT_EQ(schemaOf(path), reference);
    // Every start ends at 11: a higher number such as 12 and a text such as "abc" are both
    // replaced, and a missing row is created. An existing row keeps its etc_xml.
    EXPECT_EQ(sql("SELECT db_type, schema_ver, etc_xml FROM tbl_system_infos;"),
              c.version ? "SQLITE|11|keep" : "SQLITE|11|");
    EXPECT_EQ(counts(), "2,1,2,1,2,1,1,1");
    EXPECT_EQ(sql("SELECT group_concat(view_layout) FROM (SELECT view_layout FROM "
                  "tbl_layouts ORDER BY 1);"),
              c.layouts);
    // Only the upgrade from version 0 changes the administrator's authority, from the 8191 of
    // kRows to 2047.
    EXPECT_EQ(sql("SELECT authority FROM tbl_users WHERE id = 'admin';"), c.adminAuthority);
    // For the schema of version 0 these numbers no longer come from kRows, but from the step that
    // adds the column and fills it.
    EXPECT_EQ(sql("SELECT group_concat(sequence) FROM tbl_favorites;"), "1,2");
    // Every row of the eight keyed tables has a key of its own.
    QStringList keyChecks;
    // Each part gives "table|1" when the table passes. count(DISTINCT) skips NULL, so a row
    // without a key makes the two counts differ. Comparing the shortest and the longest key
    // catches an empty one next to a full one. Eight tables give eight matches.
    for (const char *t : {"tbl_devices", "tbl_device_groups", "tbl_user_groups", "tbl_users",
                          "tbl_layouts", "tbl_favorites", "tbl_bookmarks", "tbl_eventpolicy"})
        keyChecks << QStringLiteral("SELECT '%1', count(*) = count(DISTINCT unique_key) AND "
                                    "min(length(unique_key)) = max(length(unique_key)) FROM %1")
                         .arg(t);
    EXPECT_EQ(sql(keyChecks.join(" UNION ALL ") + ";").count("|1"), 8);
    if (c.keepsKeys)
        EXPECT_EQ(sql("SELECT group_concat(unique_key) FROM tbl_devices;"), "{d1},{d2}");
    if (c.keepsMaps) {
        EXPECT_EQ(sql("SELECT group_concat(_key || '=' || ifnull(_order, 'NULL')) FROM "
                      "tbl_map;"),
                  // Rows from before the order column keep NULL.
                  c.schemaOf == 8 ? "{m1}=NULL,{m2}=NULL" : "{m1}=1,{m2}=2");
        // Checks the bytes and not just the presence of the row, so a blob damaged on the way
        // would show.
        EXPECT_EQ(sql("SELECT hex(_filedata) FROM tbl_map WHERE _key = '{m1}';"), "0102");
        EXPECT_EQ(sql("SELECT (SELECT count(*) FROM tbl_map_item) || ',' || (SELECT count(*) "
                      "FROM tbl_relation_map_child) || ',' || (SELECT count(*) FROM "
                      "tbl_relation_map_to_map_item);"),
                  "1,1,1");
    } else {
        // The earlier map model is not carried over.
        EXPECT_EQ(sql("SELECT count(*) FROM tbl_map;"), "0");
    }
    // A second start changes nothing.
    const QString before = sql("SELECT * FROM tbl_layouts; SELECT * FROM tbl_devices;");
    // Runs with version 11 already stored. Generating keys again or deleting layouts a second time
    // would change the rows compared here.
    upgrade();
    EXPECT_EQ(sql("SELECT * FROM tbl_layouts; SELECT * FROM tbl_devices;"), before);
}

// The case name becomes the end of the test name, as in ".../Version0". GoogleTest requires these
// names to be unique and to contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EarlierReleases, UpgradeFromTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

TEST_F(UpgradeTest, FailedStepKeepsItsVersionAndRunsAgainAtTheNextStart)
{
    // Code 3 is a fixed layout in a version 9 file, so the step to version 10 will try to delete
    // it.
    sql("INSERT INTO tbl_layouts ( view_layout, layout_name ) VALUES ( 3, 'fixed 3' );");
    sql(downgradeTo(9));
    setVersion("9");
    // Makes that delete fail, and with it the upgrade step.
    sql("CREATE TRIGGER keep_layouts BEFORE DELETE ON tbl_layouts BEGIN SELECT RAISE(ABORT, "
        "'refused'); END;");
    upgrade();
    // The version must not move past a step that failed, or the next start would skip it.
    EXPECT_EQ(sql("SELECT schema_ver FROM tbl_system_infos;"), "9");
    // The steps after the failed one did not run.
    EXPECT_EQ(sql("SELECT count(*) FROM pragma_table_info('tbl_devices') WHERE name = "
                  "'device_max_monitor';"),
              "0");
    EXPECT_EQ(sql("SELECT count(*) FROM tbl_layouts WHERE view_layout = 3;"), "1");

    sql("DROP TRIGGER keep_layouts;");
    // With the obstacle gone, the next start continues from 9: it deletes the fixed layout, adds
    // the missing column and only then reaches 11.
    upgrade();
    EXPECT_EQ(sql("SELECT schema_ver, etc_xml FROM tbl_system_infos;"), "11|keep");
    EXPECT_EQ(sql("SELECT count(*) FROM tbl_layouts WHERE view_layout = 3;"), "0");
    EXPECT_EQ(schemaOf(path), reference);
}

} // namespace

TEST_F(UpgradeTest, AVersion11FileWithoutCertificatePinsGainsTheColumnAndKeepsItsVersion)
{
    // The stored version already is 11, so no numbered step is due. The column has to be added
    // because it is missing, whatever the version says.
    sql("ALTER TABLE tbl_devices DROP COLUMN certificate_sha256;");
    setVersion("11");
    upgrade();
    EXPECT_EQ(schemaOf(path), reference);
    EXPECT_EQ(sql("SELECT schema_ver FROM tbl_system_infos;"), "11");
    QList<TySpDeviceInfo> devices;
    ASSERT_TRUE(db->readDevices(devices));
    ASSERT_EQ(devices.size(), 2);
    // Devices from before the column have no pin, which reads as an empty string.
    EXPECT_TRUE(devices[0]->GetCertificatePin().isEmpty());
    // Writing and reading back shows that the added column is usable and not merely listed in the
    // schema.
    EXPECT_TRUE(db->updateDeviceCertificatePin(devices[0]->GetDeviceIndex(), QStringLiteral("ab12")));
    ASSERT_TRUE(db->readDevices(devices));
    EXPECT_EQ(devices[0]->GetCertificatePin(), "ab12");
}

// What one start learnt of the schema does not answer the next: a column that
// another connection took away in between is added again.
TEST_F(UpgradeTest, ASecondStartOnTheSameObjectSeesTheSchemaAsItIsThen)
{
    upgrade();
    // Done while db stays open, so the object has already seen both columns when they disappear.
    sql("ALTER TABLE tbl_devices DROP COLUMN certificate_sha256; ALTER TABLE tbl_devices DROP "
        "COLUMN device_max_monitor;");
    // Version 10 makes the step that adds device_max_monitor due again; the certificate column
    // needs no version for that.
    setVersion("10");
    // Calls createTables() directly, because upgrade() would reopen the database and hide anything
    // the object remembers from its first start.
    db->createTables();
    EXPECT_EQ(schemaOf(path), reference);
    EXPECT_EQ(sql("SELECT schema_ver FROM tbl_system_infos;"), "11");
}
