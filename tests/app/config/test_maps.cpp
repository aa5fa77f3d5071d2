// Map records in the hub over a real database: loading with their key
// lists, list order, the signals of changes and their cascades, and item
// batches against single calls.
#include "hubfixture.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

namespace {

// Seeds a small tree of map groups, maps, item groups and items straight into a real database,
// lets the hub load it, and then checks what hub calls do to three things: the cached records, the
// stored rows and the emitted signals. The fixture connects its signal log only after loading, so
// each test starts with an empty log and can compare the complete sequence its own calls cause.
// Expected sequences are exact, which makes emission order part of what is tested. Where the
// stored state matters, tests query the tables, load a second hub from them or compare dumps of
// two database files.
tySpMap makeMap(const QString &key, const QString &parent = {})
{
    tySpMap m(new st_map);
    m->_key = key;
    m->_name = key.mid(1, key.size() - 2);
    m->_parent_key = parent;
    return m;
}

// Map group {mg} (child group {cg}) holds map {m}; {m} has child map {c},
// item group {g} holding item {i1}, and item {i2} in no group.
class MapHubTest : public HubTest {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, because the rows below are written through db.
        HubTest::SetUp();
        tySpMapGroup mg(new st_map_group);
        mg->_key = "{mg}";
        mg->_map_keys << "{m}";
        mg->_child_keys << "{cg}";
        tySpMapGroup cg(new st_map_group);
        cg->_key = "{cg}";
        cg->_parent_key = "{mg}";
        // Membership is written on both sides: {mg} lists {m} in its map keys and {m} lists {mg}
        // in its group keys. The same goes for {i1}, which names {g} and is listed by it. A change
        // to this tree has to keep both ends in step.
        tySpMap m = makeMap("{m}");
        m->_group_keys << "{mg}";
        m->_child_keys << "{c}";
        m->_item_keys << "{i1}" << "{i2}";
        m->_item_group_keys << "{g}";
        tySpMapItemGroup g(new st_map_item_group);
        g->_key = "{g}";
        g->_map_key = "{m}";
        g->_item_keys << "{i1}";
        tySpMapItem i1(new st_map_item), i2(new st_map_item);
        i1->_key = "{i1}";
        i1->_map_key = "{m}";
        i1->_group_key = "{g}";
        i2->_key = "{i2}";
        i2->_map_key = "{m}";
        ASSERT_TRUE(db->upsertMapGroup(mg));
        ASSERT_TRUE(db->upsertMapGroup(cg));
        ASSERT_TRUE(db->upsertMap(m));
        // {c} is stored after {m}, and the list order test relies on that sequence.
        ASSERT_TRUE(db->upsertMap(makeMap("{c}", "{m}")));
        ASSERT_TRUE(db->upsertMapItemGroup(g));
        ASSERT_TRUE(db->upsertMapItem(i1));
        ASSERT_TRUE(db->upsertMapItem(i2));
        // The rows went in through db and not through the hub, so the hub knows them only after
        // this load.
        hub.loadMaps();

        // One log of every map signal, in emission order.
        const auto record = [this](const char *name) {
            // The inner lambda is generic because the signals carry different record types; all it
            // needs is a pointer with a _key. With name "upsertMap" and a record {m} it appends
            // "upsertMap {m}". Keeping name as a bare pointer works because the callers pass
            // string literals.
            return [this, name](const auto &record) {
                order << QStringLiteral("%1 %2").arg(QLatin1String(name), record->_key);
            };
        };
        QObject::connect(&hub, &QGlobalConfig::sigUpsertMap, record("upsertMap"));
        QObject::connect(&hub, &QGlobalConfig::sigDeleteMap, record("deleteMap"));
        QObject::connect(&hub, &QGlobalConfig::sigUpsertMapGroup, record("upsertGroup"));
        QObject::connect(&hub, &QGlobalConfig::sigDeleteMapGroup, record("deleteGroup"));
        QObject::connect(&hub, &QGlobalConfig::sigUpsertMapItem, record("upsertItem"));
        QObject::connect(&hub, &QGlobalConfig::sigDeleteMapItem, record("deleteItem"));
        QObject::connect(&hub, &QGlobalConfig::sigUpsertMapItemGroup, record("upsertItemGroup"));
        QObject::connect(&hub, &QGlobalConfig::sigDeleteMapItemGroup, record("deleteItemGroup"));
    }
    // Every map table and link table of the database at file, sorted rows.
    static QString dumpMaps(const QString &file)
    {
        QString script;
        // Each table's rows follow a row with the table's name, so equal rows in different tables
        // cannot be mistaken for each other. Sorting by the first two columns takes insertion
        // order out of the comparison. Both %1 markers in the text are filled by the single arg
        // call.
        for (const char *table :
             {"tbl_map", "tbl_map_group", "tbl_map_item", "tbl_map_item_group", "tbl_relation_map_child",
              "tbl_relation_map_group_child", "tbl_relation_map_to_group", "tbl_relation_map_to_map_item",
              "tbl_relation_map_item_to_group", "tbl_relation_map_to_map_item_group"})
            script += QStringLiteral("SELECT '%1'; SELECT * FROM %1 ORDER BY 1, 2;").arg(QLatin1String(table));
        // A separate sqlite3 process reads the file, so the dump shows committed data and nothing
        // still pending on the test's own connection. The tool has to be installed where the tests
        // run.
        const orvtest::ProcessResult r =
            orvtest::runProcess(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, script});
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and this function
        // returns a string.
        EXPECT_TRUE(r.finished && r.exitCode == 0) << r.err.constData();
        return QString::fromUtf8(r.out);
    }
    // Gives a second hub a log in the same "signal key" format as the fixture's, so the two can be
    // compared directly. The log is held by pointer and has to exist for as long as config emits.
    void logSignals(QGlobalConfig *config, QStringList *log)
    {
        const auto record = [log](const char *name) {
            return [log, name](const auto &record) {
                *log << QStringLiteral("%1 %2").arg(QLatin1String(name), record->_key);
            };
        };
        QObject::connect(config, &QGlobalConfig::sigUpsertMap, record("upsertMap"));
        QObject::connect(config, &QGlobalConfig::sigUpsertMapItemGroup, record("upsertItemGroup"));
        QObject::connect(config, &QGlobalConfig::sigUpsertMapItem, record("upsertItem"));
    }
    // {i1} moved out of its item group, {i2} moved into {g}, a new item {n}.
    QList<tySpMapItem> edits(QGlobalConfig *config) const
    {
        QList<tySpMapItem> items;
        for (const char *key : {"{i1}", "{i2}"}) {
            // Works on copies, so the cached records stay as they are until an upsert takes the
            // edit. Both keys must be in config's cache, as the result of the lookup is
            // dereferenced.
            tySpMapItem copy(new st_map_item(*config->getMapItem(key)));
            copy->_ext_info = QStringLiteral("<pos x=\"%1\"/>").arg(QLatin1String(key));
            items << copy;
        }
        // The positions count: index 0 is {i1}, index 1 is {i2}, and the new item follows at index
        // 2. Tests pick {n} as batch[2] and cut it off with mid(0, 2).
        items[0]->_group_key.clear();
        items[1]->_group_key = "{g}";
        tySpMapItem fresh(new st_map_item);
        fresh->_key = "{n}";
        fresh->_map_key = "{m}";
        fresh->_name = "new";
        fresh->_type = 2;
        items << fresh;
        return items;
    }
    // Returns the number as text, so callers compare with "2" and not 2.
    QString count(const char *table) const
    {
        return sql(QStringLiteral("SELECT COUNT(*) FROM %1;").arg(QLatin1String(table)));
    }
    QStringList order;
};

TEST_F(MapHubTest, LoadedMapsCarryTheirKeyListsInTableOrder)
{
    const tySpMap m = hub.getMap("{m}");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->_child_keys, QStringList{"{c}"});
    EXPECT_EQ(m->_group_keys, QStringList{"{mg}"});
    // Compared as sets, so the test does not depend on the order in which a map lists its items.
    EXPECT_EQ(QSet<QString>(m->_item_keys.begin(), m->_item_keys.end()),
              (QSet<QString>{"{i1}", "{i2}"}));
    EXPECT_EQ(hub.getMapItemGroup("{g}")->_item_keys, QStringList{"{i1}"});
    EXPECT_EQ(hub.getMapGroup("{mg}")->_child_keys, QStringList{"{cg}"});
    EXPECT_FALSE(hub.getMap("{nothing}"));

    QStringList keys;
    for (const tySpMap &map : hub.getMapList())
        keys << map->_key;
    EXPECT_EQ(keys, (QStringList{"{m}", "{c}"})) << "in the order the rows were made";
    EXPECT_EQ(hub.getMapItemList().size(), 2);
    EXPECT_EQ(hub.getMapGroupList().first()->_key, "{mg}");
}

TEST_F(MapHubTest, AddingAndRemovingAnItemKeepsItsNeighboursAndSignalsInOrder)
{
    QSignalSpy itemSpy(&hub, &QGlobalConfig::sigUpsertMapItem);
    // The item is passed without a key; the upsert writes one into this same record, and the
    // checks below read it from there.
    tySpMapItem item(new st_map_item);
    item->_map_key = "{m}";
    item->_group_key = "{g}";
    ASSERT_TRUE(hub.upsertMapItem(item, true));
    ASSERT_FALSE(item->_key.isEmpty());
    // The containers announce their longer key lists first, the group before the map, and the item
    // itself comes last. Deleting follows the same sequence with deleteItem at the end.
    EXPECT_EQ(order, (QStringList{"upsertItemGroup {g}", "upsertMap {m}", "upsertItem " + item->_key}));
    EXPECT_EQ(itemSpy.count(), 1);
    EXPECT_TRUE(hub.getMap("{m}")->_item_keys.contains(item->_key));
    // Two links: {i1} from the fixture and the new item, both in {g}.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM tbl_relation_map_item_to_group;"), "2");

    order.clear();
    ASSERT_TRUE(hub.deleteMapItem(item, true));
    EXPECT_EQ(order, (QStringList{"upsertItemGroup {g}", "upsertMap {m}", "deleteItem " + item->_key}));
    EXPECT_FALSE(hub.getMapItem(item->_key));
    EXPECT_FALSE(hub.getMap("{m}")->_item_keys.contains(item->_key));
    // Back to the fixture's two items, {i1} and {i2}.
    EXPECT_EQ(count("tbl_map_item"), "2");
}

TEST_F(MapHubTest, DeletingAMapGroupCascadesWithEverySignal)
{
    ASSERT_TRUE(hub.deleteMapGroup(hub.getMapGroup("{mg}"), true));
    // Contents go before their container: {i1} before {g}, the ungrouped {i2} after that, child
    // map {c} before {m}, and child group {cg} before {mg}. {c} is in no map group and is reached
    // only as a child of {m}.
    EXPECT_EQ(order, (QStringList{"deleteItem {i1}", "deleteItemGroup {g}", "deleteItem {i2}",
                                  "deleteMap {c}", "deleteMap {m}", "deleteGroup {cg}",
                                  "deleteGroup {mg}"}));
    EXPECT_TRUE(hub.getMapList().isEmpty());
    EXPECT_TRUE(hub.getMapItemList().isEmpty());
    EXPECT_TRUE(hub.getMapGroupList().isEmpty());
    for (const char *table : {"tbl_map", "tbl_map_group", "tbl_map_item", "tbl_map_item_group",
                              "tbl_relation_map_child", "tbl_relation_map_to_map_item"})
        EXPECT_EQ(count(table), "0") << table;
}

TEST_F(MapHubTest, AChildMapJoinsItsParentAndItsGroup)
{
    // With an empty key the name is empty too. The key is read back from child after the upsert,
    // as the hub fills in the passed record.
    tySpMap child = makeMap({}, "{c}");
    child->_group_keys << "{cg}";
    ASSERT_TRUE(hub.upsertMap(child, true));
    EXPECT_EQ(order, (QStringList{"upsertMap {c}", "upsertGroup {cg}", "upsertMap " + child->_key}));
    EXPECT_EQ(hub.getMap("{c}")->_child_keys, QStringList{child->_key});
    EXPECT_EQ(hub.getMapGroup("{cg}")->_map_keys, QStringList{child->_key});

    // Loaded again from the database, the links are there.
    QGlobalConfig again;
    // A fresh hub on the same database has no cache to fall back on, so the links it reports must
    // come from the rows.
    again.setConfigDatabase(db.get());
    again.loadMaps();
    EXPECT_EQ(again.getMap("{c}")->_child_keys, QStringList{child->_key});
    EXPECT_EQ(again.getMapGroup("{cg}")->_map_keys, QStringList{child->_key});
}

TEST_F(MapHubTest, ChangesTheDatabaseRefusesLeaveCacheAndSignalsAlone)
{
    // RAISE(ABORT) makes the statement fail inside SQLite, so the hub meets a real database error.
    // One trigger blocks new maps, the other blocks removing items.
    sql("CREATE TRIGGER no_map BEFORE INSERT ON tbl_map BEGIN SELECT RAISE(ABORT, 'x'); END;");
    sql("CREATE TRIGGER no_delete BEFORE DELETE ON tbl_map_item BEGIN SELECT RAISE(ABORT, 'x'); END;");
    tySpMap fresh = makeMap("{new}", "{m}");
    EXPECT_FALSE(hub.upsertMap(fresh, true));
    EXPECT_FALSE(hub.getMap("{new}"));
    // The parent's list matters as much as the missing record: {new} names {m} as parent, and a
    // refused insert must not leave its key there.
    EXPECT_EQ(hub.getMap("{m}")->_child_keys, QStringList{"{c}"});
    EXPECT_FALSE(hub.deleteMapItem(hub.getMapItem("{i2}"), true));
    EXPECT_TRUE(hub.getMapItem("{i2}"));
    EXPECT_TRUE(order.isEmpty()) << order.join(", ").toStdString();

    // Without the database step the cache changes and the signal goes out.
    EXPECT_TRUE(hub.deleteMapItem(hub.getMapItem("{i2}"), false));
    EXPECT_EQ(order.last(), "deleteItem {i2}");
}

TEST_F(MapHubTest, AnItemBatchStoresTheRowsAndSignalsOfSingleCallsInOneTransaction)
{
    // A twin of the fixture's database with a hub of its own.
    const QString twinPath = QFileInfo(path).path() + QStringLiteral("/twin.db3");
    // The copy is taken after the fixture has stored its rows and before any edit, so both hubs
    // start from the same state.
    ASSERT_TRUE(QFile::copy(path, twinPath));
    // Declared before twin, so it is destroyed after the hub that uses it.
    Database::QConfigDatabase twinDb;
    ASSERT_TRUE(twinDb.open(twinPath, QStringLiteral("QSQLITE")));
    QGlobalConfig twin;
    twin.setConfigDatabase(&twinDb);
    twin.loadMaps();
    QStringList twinOrder;
    logSignals(&twin, &twinOrder);

    // The difference in SQLite's change counter before and after serves as the number of commits.
    const quint32 singleBefore = sqliteChangeCounter(path);
    for (const tySpMapItem &item : edits(&hub))
        ASSERT_TRUE(hub.upsertMapItem(item, true));
    const quint32 twinBefore = sqliteChangeCounter(twinPath);
    const QList<tySpMapItem> batch = edits(&twin);
    ASSERT_TRUE(twin.upsertMapItems(batch, true));

    // Three items, one commit; {g} and {m} gaining a key are written as
    // before: a commit each.
    EXPECT_EQ(sqliteChangeCounter(path) - singleBefore, 5u);
    // Single calls take three item commits plus one each for {g} and {m}, which makes 5. The batch
    // takes one for all items plus the same two, which makes 3.
    EXPECT_EQ(sqliteChangeCounter(twinPath) - twinBefore, 3u);
    EXPECT_EQ(twinOrder, order);
    // {i1} leaving {g} sends no group signal; {g} is announced when {i2} joins it, and {m} when
    // {n} is added.
    EXPECT_EQ(order, (QStringList{"upsertItem {i1}", "upsertItemGroup {g}", "upsertItem {i2}",
                                  "upsertMap {m}", "upsertItem {n}"}));
    const QString single = dumpMaps(path);
    EXPECT_EQ(dumpMaps(twinPath), single);
    // Shows that the edits reached the tables, since two unchanged dumps would be equal as well.
    EXPECT_TRUE(single.contains("<pos x=\"{i2}\"/>"));
    EXPECT_EQ(twin.getMapItem("{n}"), batch[2]);
    EXPECT_EQ(twin.getMapItemGroup("{g}")->_item_keys, hub.getMapItemGroup("{g}")->_item_keys);
    EXPECT_EQ(twin.getMap("{m}")->_item_keys, hub.getMap("{m}")->_item_keys);
}

TEST_F(MapHubTest, AFailedItemBatchStoresAndAnnouncesNothing)
{
    const QString before = dumpMaps(path);
    // Read before the batches, to show later that the cached {i1} still has its old value.
    const QString oldPosition = hub.getMapItem("{i1}")->_ext_info;
    // The last row of the batch is refused: the rows before it go too.
    sql("CREATE TRIGGER no_n BEFORE INSERT ON tbl_map_item WHEN NEW._key = '{n}' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_FALSE(hub.upsertMapItems(edits(&hub), true));
    // This batch leaves out {n}, so the trigger cannot be what refuses it: the null entry after
    // two valid items is.
    QList<tySpMapItem> withNull = edits(&hub).mid(0, 2);
    withNull << tySpMapItem();
    EXPECT_FALSE(hub.upsertMapItems(withNull, true));

    // One comparison covers both refused batches, link tables included.
    EXPECT_EQ(dumpMaps(path), before);
    EXPECT_TRUE(order.isEmpty()) << order.join(", ").toStdString();
    EXPECT_EQ(hub.getMapItem("{i1}")->_ext_info, oldPosition);
    EXPECT_EQ(hub.getMapItem("{i1}")->_group_key, "{g}");
    EXPECT_FALSE(hub.getMapItem("{n}"));
    EXPECT_FALSE(hub.getMap("{m}")->_item_keys.contains("{n}"));
}

} // namespace
