// Creating the configuration database, its first rows and the access layer.
#include "dbfixture.h"

#include <common/seedcipher.h>

#include <QFile>
#include <QSettings>

using Database::QConfigDatabase;

namespace {

// The order matters: the tests compare this list with sqlite_master sorted by rowid, which is the
// order of creation. A new table has to be entered at the place where createTables() makes it.
const QStringList kTables = {
    "tbl_system_infos", "tbl_devices", "tbl_device_groups", "tbl_users", "tbl_user_groups",
    "tbl_layouts", "tbl_favorites", "tbl_bookmarks", "tbl_eventpolicy", "tbl_informations",
    "tbl_map", "tbl_map_group", "tbl_map_item", "tbl_map_item_group", "tbl_relation_map_child",
    "tbl_relation_map_group_child", "tbl_relation_map_to_group", "tbl_relation_map_to_map_item",
    "tbl_relation_map_item_to_group", "tbl_relation_map_to_map_item_group"};

// Gives the columns in table order, joined by commas, so that a moved column is noticed as well as
// a missing one.
QString columnsOf(const QString &path, const QString &table)
{
    return sqlite3(path, QStringLiteral("SELECT group_concat(name, ',') FROM pragma_table_info('%1');")
                             .arg(table));
}

TEST_F(ConfigDbTest, NewDatabaseHasTheTablesAndFirstRows)
{
    EXPECT_TRUE(db->tableNames().isEmpty());
    db->createTables();
    db->createBuiltinAdministrator();
    db->insertDefaultLayouts();

    // sqlite_sequence comes with AUTOINCREMENT. The new tables are already
    // in their last form, so the upgrade runs no step and drops nothing.
    QStringList expected = kTables;
    // SQLite makes sqlite_sequence together with the first AUTOINCREMENT table. That is
    // tbl_devices, the second in the list, so the name belongs at position 2.
    expected.insert(2, QStringLiteral("sqlite_sequence"));
    EXPECT_EQ(sql("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE "
                  "type = 'table' ORDER BY rowid);"),
              expected.join(','));

    EXPECT_EQ(columnsOf(path, "tbl_eventpolicy"),
              "event_policy_index,eventin_type,eventin_values,eventin_device_list,eventout_type,"
              "eventout_values,eventout_device_list,event_schedule,unique_key");
    EXPECT_EQ(columnsOf(path, "tbl_users"),
              "user_index,id,password,user_name,user_group_index,permission_level,authority,"
              "allow_device,allow_favorite,allow_device_group,unique_key");
    EXPECT_EQ(columnsOf(path, "tbl_user_groups"),
              "user_group_index,parent_user_group_index,user_group_name,permission_level,"
              "authority,allow_device,allow_favorite,allow_device_group,unique_key");
    EXPECT_EQ(columnsOf(path, "tbl_device_groups"),
              "device_group_index,parent_device_group_index,device_group_name,device_list,"
              "unique_key,sequence");
    // The 47 columns of the schema and the certificate pin.
    EXPECT_EQ(sql("SELECT count(*) FROM pragma_table_info('tbl_devices');"), "48");

    EXPECT_EQ(sql("SELECT db_type, schema_ver, quote(etc_xml) FROM tbl_system_infos;"),
              "SQLITE|11|''");
    EXPECT_EQ(sql("SELECT user_group_index, user_group_name, permission_level, authority FROM "
                  "tbl_user_groups;"),
              "1|Administrator|0|8191");
    EXPECT_EQ(sql("SELECT user_index, id, user_name, user_group_index, permission_level, "
                  "authority, length(unique_key) FROM tbl_users;"),
              "1|admin|admin|1|0|8191|38");
    // The password is stored enciphered, so it has to go through DecryptText() before it can be
    // compared.
    EXPECT_EQ(DecryptText(sql("SELECT password FROM tbl_users;")), "kvrtq");
    // Seventeen layouts take the indexes 1 to 17 and the codes 10000 to 10016, without a gap.
    EXPECT_EQ(sql("SELECT count(*), min(layout_index), max(layout_index), min(view_layout), "
                  "max(view_layout) FROM tbl_layouts;"),
              "17|1|17|10000|10016");
    EXPECT_EQ(sql("SELECT layout_name FROM tbl_layouts WHERE view_layout = 10013;"),
              "VIEW CUSTOM_6");
    EXPECT_EQ(sql("SELECT layout_xml FROM tbl_layouts WHERE view_layout = 10000;"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><Layout Name = \"VIEW 1X1\" ViewLayout = "
              "\"10000\" NumberOfView = \"1\" RowCount = \"1\" ColCount = \"1\"><View Index = "
              "\"0\" Rect = \"0, 0, 1, 1\"/></Layout>");

    // A second start adds nothing.
    db = reopen();
    db->createTables();
    EXPECT_TRUE(db->hasUsers());
    EXPECT_TRUE(db->hasLayouts());
    db->createBuiltinAdministrator();
    db->insertDefaultLayouts();
    // One string holds the counts of users, user groups, layouts and system rows. A second
    // administrator or another set of layouts would change it.
    EXPECT_EQ(sql("SELECT (SELECT count(*) FROM tbl_users) || ',' || (SELECT count(*) FROM "
                  "tbl_user_groups) || ',' || (SELECT count(*) FROM tbl_layouts) || ',' || "
                  "(SELECT count(*) FROM tbl_system_infos);"),
              "1,1,17,1");
}

TEST_F(ConfigDbTest, AdministratorPasswordComesFromTheSetting)
{
    // The setting lives outside the test's database file, so it is removed again right after use.
    // Otherwise later tests would create their administrator with it.
    QSettings().setValue(QStringLiteral("Database/AdministratorPassword"), "n3w-Adm1n");
    db->createTables();
    db->createBuiltinAdministrator();
    QSettings().remove(QStringLiteral("Database/AdministratorPassword"));
    EXPECT_EQ(DecryptText(sql("SELECT password FROM tbl_users WHERE id = 'admin';")), "n3w-Adm1n");
}

TEST_F(ConfigDbTest, PartialDatabaseGetsOnlyTheMissingTables)
{
    // Three tables exist beforehand, two of them with fewer columns than createTables() would give
    // them, so a table that was made anew or altered can be recognised.
    sql("CREATE TABLE tbl_system_infos ( db_type VARCHAR, schema_ver VARCHAR, etc_xml VARCHAR ); "
        "INSERT INTO tbl_system_infos VALUES ( 'SQLITE', '11', 'keep' ); "
        "CREATE TABLE tbl_users ( user_index INTEGER PRIMARY KEY, id VARCHAR ); "
        "INSERT INTO tbl_users VALUES ( 7, 'old' ); "
        "CREATE TABLE tbl_map ( _key VARCHAR );");
    db->createTables();
    QStringList expected = kTables;
    for (const char *t : {"tbl_system_infos", "tbl_users", "tbl_map"})
        expected.removeAll(QLatin1String(t));
    // The query leaves out the three earlier tables and sqlite_sequence. What remains must match
    // kTables without those three, still in order of creation.
    EXPECT_EQ(sql("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE "
                  "type = 'table' AND name NOT IN ('tbl_system_infos', 'tbl_users', 'tbl_map', "
                  "'sqlite_sequence') ORDER BY rowid);"),
              expected.join(','));
    // Existing tables and rows are left as they were; version 11 runs no step.
    EXPECT_EQ(columnsOf(path, "tbl_users"), "user_index,id");
    EXPECT_EQ(sql("SELECT * FROM tbl_users;"), "7|old");
    EXPECT_EQ(sql("SELECT * FROM tbl_system_infos;"), "SQLITE|11|keep");
}

TEST_F(ConfigDbTest, StoredVersionDecidesWhichUpgradeStepsRun)
{
    struct Case {
        const char *version;
        bool stepsRun;
    };
    // A version that is no number is read off the schema, which is current.
    const Case cases[] = {{"12", false}, {"-1", false}, {"abc", false}, {"8", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        // The fixture's setup is run again so that each case works on a new database. Layouts left
        // by an earlier case would spoil the count.
        SetUp();
        db->createTables();
        // The layout with code 3 is a probe: it disappears if step 9 runs and stays otherwise. The
        // 'x' shows that the upgrade leaves etc_xml alone.
        sql(QStringLiteral("UPDATE tbl_system_infos SET schema_ver = '%1', etc_xml = 'x'; "
                           "INSERT INTO tbl_layouts ( view_layout ) VALUES ( 3 );")
                .arg(c.version));
        db->createTables();
        // Step 9 drops layouts with codes up to 8.
        EXPECT_EQ(sql("SELECT count(*) FROM tbl_layouts;"), c.stepsRun ? "0" : "1");
        // The stored version ends as 11 in all four cases, so even the newer 12 is set back.
        EXPECT_EQ(sql("SELECT * FROM tbl_system_infos;"), "SQLITE|11|x");
    }
}

TEST_F(ConfigDbTest, UpgradeFromVersionZeroGivesEveryRowANewKey)
{
    // The table has neither a unique_key column nor a version stored beside it, so the upgrade
    // starts at zero.
    sql("CREATE TABLE tbl_device_groups ( device_group_index INTEGER PRIMARY KEY AUTOINCREMENT, "
        "parent_device_group_index INTEGER NOT NULL DEFAULT 0, device_group_name VARCHAR, "
        "device_list VARCHAR ); "
        "INSERT INTO tbl_device_groups ( device_group_name ) VALUES ( 'a' ), ( 'b' ), ( 'c' );");
    db->createTables();
    // Counting distinct keys matters here: one key made once and written to every row would give 1
    // instead of 3.
    EXPECT_EQ(sql("SELECT count(DISTINCT unique_key), min(length(unique_key)) FROM "
                  "tbl_device_groups;"),
              "3|38");
}

TEST_F(ConfigDbTest, SystemInfoRowsReadLastRowWins)
{
    db->createTables();
    // createTables() has already stored a row for SQLITE with version 11. The table accepts a
    // second one of the same type, and reading returns the later.
    sql("INSERT INTO tbl_system_infos VALUES ( 'SQLITE', '99', 'second' );");
    const TySpSystemInfo info = db->readSystemInfo(QStringLiteral("SQLITE"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->schema_ver, "99");
    EXPECT_EQ(info->etc_xml, "second");
    EXPECT_TRUE(db->deleteSystemInfo(QStringLiteral("SQLITE")));
    // A null result shows that the delete removed both rows; had one been left, it would be
    // returned here.
    EXPECT_FALSE(db->readSystemInfo(QStringLiteral("SQLITE")));
}

TEST_F(ConfigDbTest, FailedPrepareOrExecRollsBackAndReportsFalse)
{
    db->createTables();
    // An unknown table and a text that is not SQL both fail when the statement is prepared, before
    // any row is touched.
    EXPECT_FALSE(db->runStatement(QStringLiteral("DELETE FROM tbl_nothing WHERE 1 = 1;")));
    EXPECT_FALSE(db->runStatement(QStringLiteral("NOT SQL AT ALL")));
    // A statement that fails part way leaves none of its rows.
    sql("INSERT INTO tbl_informations VALUES ( 'k', 'v' );");
    // The row 'a' could be inserted, but 'k' is already there and the key must be unique. The
    // whole statement is undone, so 'a' is gone too.
    EXPECT_FALSE(db->runStatement(QStringLiteral(
        "INSERT INTO tbl_informations SELECT 'a', 1 UNION ALL SELECT 'k', 2;")));
    EXPECT_EQ(sql("SELECT group_concat(_key) FROM tbl_informations;"), "k");
    // The connection is left usable, with no transaction open.
    EXPECT_TRUE(db->runStatement(QStringLiteral("INSERT INTO tbl_informations VALUES ( 'b', 3 );")));
    // The two rows are 'k' from before and 'b' from the statement that succeeded after the
    // failures.
    EXPECT_EQ(sql("SELECT count(*) FROM tbl_informations;"), "2");
}

TEST_F(ConfigDbTest, ExecSqlWithBlobsBindsAllThreeEvenWhenEmpty)
{
    db->createTables();
    // The values are bound by the placeholder names in the statement. An empty QByteArray is
    // stored as NULL and not as a blob of no length. The last value is given its length of 2, and
    // its bytes come back as X'0102'.
    db->execSqlWithBlobs(QStringLiteral("INSERT INTO tbl_eventpolicy ( eventin_values, "
                                        "eventout_values, event_schedule ) VALUES ( :indata, "
                                        ":outdata, :scheduledata );"),
                         QByteArray(), QByteArray(""), QByteArray("\x01\x02", 2));
    EXPECT_EQ(sql("SELECT typeof(eventin_values), quote(event_schedule) FROM tbl_eventpolicy;"),
              "null|X'0102'");
}

TEST_F(ConfigDbTest, AdministratorGroupIsFoundByExactNameInReadOrder)
{
    db->createTables();
    // With no matching group the result is -1, which cannot be a row's index.
    EXPECT_EQ(db->findAdministratorGroup(), -1);
    sql("INSERT INTO tbl_user_groups ( user_group_name ) VALUES ( 'administrator' );");
    // The group at index 1 differs in case alone and is not accepted.
    EXPECT_EQ(db->findAdministratorGroup(), -1);
    sql("INSERT INTO tbl_user_groups ( user_group_name ) VALUES ( 'Administrator' ), "
        "( 'Administrator' );");
    // The two exact matches have the indexes 2 and 3, and the first one read is returned.
    EXPECT_EQ(db->findAdministratorGroup(), 2);
}

TEST(ConfigDbNoLibrary, EveryOperationFailsWithoutCallingAnything)
{
    const QString dir = orvtest::makeTempDir();
    // The path leads to no library, so the object has no manager to call. Each operation then has
    // to report false or give an empty result, and the last check shows that open() left no file
    // behind.
    QConfigDatabase db(dir + QStringLiteral("/nowhere"), nullptr);
    EXPECT_FALSE(db.hasManager());
    EXPECT_FALSE(db.open(dir + QStringLiteral("/c.db3"), QStringLiteral("QSQLITE")));
    db.createTables();
    EXPECT_TRUE(db.tableNames().isEmpty());
    EXPECT_FALSE(db.runStatement(QStringLiteral("SELECT 1;")));
    QList<TySpEventPolicy> policies;
    EXPECT_FALSE(db.readEventPolicies(policies));
    EXPECT_FALSE(db.insertEventPolicy(TySpEventPolicy(new EVENTPOLICY_STRUCT)));
    EXPECT_FALSE(db.hasUsers());
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/c.db3")));
}

} // namespace
