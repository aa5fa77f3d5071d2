// The map tables and their relation tables.
#include "dbfixture.h"

using namespace Database;

namespace {

class MapsTest : public CreatedDbTest {
protected:
    // Tests for null, not for empty, so a caller can still pass "" to get a map with an empty
    // name. With no name given, the key doubles as the name.
    static tySpMap map(const QString &key, const QString &name = QString())
    {
        tySpMap m(new st_map);
        m->_key = key;
        m->_name = name.isNull() ? key : name;
        return m;
    }
    // The type and the document are fixed so that tests about keys and links need not set them. An
    // empty group key means an item without a group.
    static tySpMapItem item(const QString &key, const QString &mapKey, const QString &group = {})
    {
        tySpMapItem i(new st_map_item);
        i->_key = key;
        i->_map_key = mapKey;
        i->_group_key = group;
        i->_type = 1;
        i->_ext_info = "<cam x=\"1\"/>";
        return i;
    }
    // "first|second" rows of a relation table, sorted.
    QString links(const char *table)
    {
        // Takes the column names from the table itself, in declaration order, so one helper serves
        // every relation table. The first two columns are taken as the two sides of the link.
        const QStringList cols =
            sql(QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid;")
                    .arg(QLatin1String(table)))
                .split('\n');
        // The inner ORDER BY makes the text independent of insertion order. Two links come out as
        // "{m}|{g2},{other}|{g1}", and a table without rows gives an empty string.
        return sql(QStringLiteral("SELECT group_concat(%1 || '|' || %2, ',') FROM (SELECT * FROM "
                                  "%3 ORDER BY %1, %2);")
                       .arg(cols.value(0), cols.value(1), QLatin1String(table)));
    }
    // For lists read back from relation tables, where the tests check the set of keys and not the
    // order in which they arrive.
    static QStringList sorted(QStringList l)
    {
        l.sort();
        return l;
    }
};

TEST_F(MapsTest, ReplacedRowKeepsItsOrderAndNewRowsGoLast)
{
    for (const char *k : {"{a}", "{b}", "{c}"})
        ASSERT_TRUE(db->upsertMap(map(k)));
    tySpMap d = map("{d}", "first name");
    d->_order = 1;  // the table decides, not the record
    ASSERT_TRUE(db->upsertMap(d));
    d->_name = "second name";
    // {a}, {b} and {c} hold orders 1 to 3, so {d} got 4. Writing {d} again must keep that 4,
    // although the record says 1 and the table now has four rows.
    ASSERT_TRUE(db->upsertMap(d));
    EXPECT_EQ(sql("SELECT _order, _name FROM tbl_map WHERE _key = '{d}';"), "4|second name");

    // Deleting the first makes the next new row share an order number.
    ASSERT_TRUE(db->deleteMap("{a}", true));
    ASSERT_TRUE(db->upsertMap(map("{e}")));
    // The new order is the row count plus one. {b}, {c} and {d} are left with 2, 3 and 4, so {e}
    // gets 3 + 1 = 4, the same as {d}. Order numbers are therefore not unique and cannot identify
    // a map.
    EXPECT_EQ(sql("SELECT _order FROM tbl_map WHERE _key = '{e}';"), "4");

    // A row from before the order column reads as 0, first; it stays NULL.
    sql("UPDATE tbl_map SET _order = NULL WHERE _key = '{c}';");
    ASSERT_TRUE(db->upsertMap(map("{c}", "renamed")));
    // An upsert of an existing row carries its stored order over as it is, NULL included, and does
    // not take the chance to number it.
    EXPECT_EQ(sql("SELECT typeof(_order) FROM tbl_map WHERE _key = '{c}';"), "null");
    QList<tySpMap> maps;
    ASSERT_TRUE(db->readMaps(maps));
    ASSERT_EQ(maps.size(), 4);
    EXPECT_EQ(maps[0]->_key, "{c}");
    EXPECT_EQ(maps[0]->_order, 0);
    // Only the first two positions are checked by key, because {d} and {e} share order 4 and come
    // after them.
    EXPECT_EQ(maps[1]->_key, "{b}");
    EXPECT_EQ(maps[1]->_order, 2);

    // The order counts the whole table, not one map's items.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(db->upsertMapItem(item(QStringLiteral("{i%1}").arg(i), "{b}")));
    ASSERT_TRUE(db->upsertMapItem(item("{j}", "{e}")));
    // {j} is the first item of {e}, but three items of {b} are already in the table, so it gets 3
    // + 1 = 4.
    EXPECT_EQ(sql("SELECT _order FROM tbl_map_item WHERE _key = '{j}';"), "4");
}

TEST_F(MapsTest, FieldsRoundTripWithBlobNullsAndUnsignedColour)
{
    tySpMap m = map("{m}", "floor 1");
    m->_parent_key = "{p}";
    m->_filepath = "/home/op/maps";
    m->_filename = "floor 1.png";
    // The explicit length of 7 is needed because the data holds a zero byte: without it QByteArray
    // would stop after the first four bytes. The value shows that the column is bound as a blob
    // and not as text.
    m->_filedata = QByteArray("\x89PNG\0\x01\xff", 7);
    ASSERT_TRUE(db->upsertMap(m));
    tySpMap empty = map("{n}");
    ASSERT_TRUE(db->upsertMap(empty));
    // An empty byte array is stored as NULL and not as a blob of length 0, so the second line has
    // no length. It reads back as an empty array.
    EXPECT_EQ(sql("SELECT typeof(_filedata), length(_filedata) FROM tbl_map ORDER BY _order;"),
              "blob|7\nnull|");

    tySpMapItemGroup g(new st_map_item_group);
    g->_key = "{g}";
    g->_map_key = "{m}";
    g->_name = "door's group";
    // The top bit is set on purpose. 0xff8000ff is 4286578943, above the signed 32-bit limit of
    // 2147483647, so a signed conversion on the way in or out would turn it negative.
    g->_rgba = 0xff8000ffu;
    ASSERT_TRUE(db->upsertMapItemGroup(g));
    EXPECT_EQ(sql("SELECT _rgba FROM tbl_map_item_group;"), QString::number(0xff8000ffu));

    QList<tySpMap> maps;
    ASSERT_TRUE(db->readMaps(maps));
    ASSERT_EQ(maps.size(), 2);
    EXPECT_EQ(maps[0]->_filedata, m->_filedata);
    EXPECT_EQ(maps[0]->_parent_key, "{p}");
    EXPECT_EQ(maps[0]->_filename, "floor 1.png");
    // The map was written with an empty item group list. This key comes from the link that
    // upsertMapItemGroup() added through the group's _map_key.
    EXPECT_EQ(maps[0]->_item_group_keys, QStringList{"{g}"});
    EXPECT_TRUE(maps[1]->_filedata.isEmpty());
    EXPECT_TRUE(maps[1]->_parent_key.isEmpty());

    QList<tySpMapItemGroup> groups;
    ASSERT_TRUE(db->readMapItemGroups(groups));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0]->_rgba, 0xff8000ffu);
    EXPECT_EQ(groups[0]->_name, "door's group");

    tySpMapItem i = item("{i}", "{m}", "{g}");
    i->_name = "cam";
    i->_type = 3;
    ASSERT_TRUE(db->upsertMapItem(i));
    QList<tySpMapItem> items;
    ASSERT_TRUE(db->readMapItems(items));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->_type, 3);
    EXPECT_EQ(items[0]->_group_key, "{g}");
    EXPECT_EQ(items[0]->_ext_info, i->_ext_info);
    EXPECT_EQ(items[0]->_order, 1);

    // Empty tables read as true with nothing.
    QList<tySpMapGroup> mapGroups;
    EXPECT_TRUE(db->readMapGroups(mapGroups));
    EXPECT_TRUE(mapGroups.isEmpty());
}

TEST_F(MapsTest, LinkSetsEqualTheListsLastWritten)
{
    tySpMap m = map("{m}");
    // {c2} is listed twice and must end up as one link, so a repeated key neither fails the upsert
    // nor comes back twice.
    m->_child_keys = QStringList{"{c2}", "{c1}", "{c2}"};
    m->_item_keys = QStringList{"{i1}"};
    m->_group_keys = QStringList{"{g1}", "{g2}"};
    m->_item_group_keys = QStringList{"{ig}"};
    ASSERT_TRUE(db->upsertMap(m));
    QList<tySpMap> maps;
    ASSERT_TRUE(db->readMaps(maps));
    EXPECT_EQ(sorted(maps[0]->_child_keys), (QStringList{"{c1}", "{c2}"}));
    EXPECT_EQ(sorted(maps[0]->_group_keys), (QStringList{"{g1}", "{g2}"}));

    m->_child_keys = QStringList{"{c3}"};
    ASSERT_TRUE(db->upsertMap(m));
    // The upsert replaces the child links and does not add to them: {c1} and {c2} are gone because
    // the new list does not name them.
    EXPECT_EQ(links("tbl_relation_map_child"), "{m}|{c3}");

    // A group written after the map, without the map in its list, takes
    // the map's membership of that group away.
    tySpMapGroup g(new st_map_group);
    g->_key = "{g1}";
    g->_map_keys = QStringList{"{other}"};
    g->_child_keys = QStringList{"{g3}"};
    ASSERT_TRUE(db->upsertMapGroup(g));
    // Maps and groups share this table, and each side rewrites the rows that carry its own key.
    // The group write removed {m}|{g1} and added {other}|{g1}, while {m}|{g2} belongs to another
    // group and stays.
    EXPECT_EQ(links("tbl_relation_map_to_group"), "{m}|{g2},{other}|{g1}");
    QList<tySpMapGroup> groups;
    ASSERT_TRUE(db->readMapGroups(groups));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0]->_map_keys, QStringList{"{other}"});
    EXPECT_EQ(groups[0]->_child_keys, QStringList{"{g3}"});

    // Empty lists remove all four sets of the map.
    m->_child_keys.clear();
    m->_item_keys.clear();
    m->_group_keys.clear();
    m->_item_group_keys.clear();
    ASSERT_TRUE(db->upsertMap(m));
    // The first three tables are counted whole, but the group table only for {m}, since the
    // {other}|{g1} link written by the group is still there and is not this map's to remove.
    EXPECT_EQ(sql("SELECT ((SELECT count(*) FROM tbl_relation_map_child) + (SELECT count(*) FROM "
                  "tbl_relation_map_to_map_item) + (SELECT count(*) FROM "
                  "tbl_relation_map_to_map_item_group)) || ',' || (SELECT count(*) FROM "
                  "tbl_relation_map_to_group WHERE _map_key = '{m}');"),
              "0,0");

    // An item moved to another map keeps its old map link and gains the new
    // one; its group link is replaced, or removed with an empty group key.
    ASSERT_TRUE(db->upsertMapItem(item("{i}", "{m}", "{ga}")));
    ASSERT_TRUE(db->upsertMapItem(item("{i}", "{m2}", "{gb}")));
    // {m2} sorts before {m} because the character '2' comes before '}'. Both links are present
    // although the item row itself now names only {m2}.
    EXPECT_EQ(links("tbl_relation_map_to_map_item"), "{m2}|{i},{m}|{i}");
    EXPECT_EQ(links("tbl_relation_map_item_to_group"), "{i}|{gb}");
    ASSERT_TRUE(db->upsertMapItem(item("{i}", "{m2}")));
    EXPECT_EQ(links("tbl_relation_map_item_to_group"), "");

    // An item group rewrites its members and adds its map link.
    tySpMapItemGroup ig(new st_map_item_group);
    ig->_key = "{ig}";
    ig->_map_key = "{m}";
    ig->_item_keys = QStringList{"{i}", "{j}"};
    ASSERT_TRUE(db->upsertMapItemGroup(ig));
    ig->_item_keys = QStringList{"{j}"};
    ASSERT_TRUE(db->upsertMapItemGroup(ig));
    // The first write linked {i} and {j}; the second lists only {j}, so {i} loses its link to this
    // group.
    EXPECT_EQ(links("tbl_relation_map_item_to_group"), "{j}|{ig}");
    // The same map link was written by both upserts and appears once.
    EXPECT_EQ(links("tbl_relation_map_to_map_item_group"), "{m}|{ig}");
}

TEST_F(MapsTest, FailedLinkWriteRollsTheUpsertBack)
{
    tySpMap m = map("{m}", "before");
    m->_group_keys = QStringList{"{g1}"};
    ASSERT_TRUE(db->upsertMap(m));
    // Installed only after the first upsert, so that the map has a stored state to fall back to.
    failInsertsWhere(path, "tbl_relation_map_to_group", "_group_key", "'{bad}'");

    m->_name = "after";
    m->_child_keys = QStringList{"{c}"};
    m->_group_keys = QStringList{"{g2}", "{bad}"};
    EXPECT_FALSE(db->upsertMap(m));
    // The new name, the child link and {g2} all belong to the upsert that fails on {bad}, and none
    // of them may remain. The old {g1} link is back as well, so removing old links is part of the
    // same transaction as writing the row.
    EXPECT_EQ(sql("SELECT _name FROM tbl_map;"), "before");
    EXPECT_EQ(links("tbl_relation_map_to_group"), "{m}|{g1}");
    EXPECT_EQ(links("tbl_relation_map_child"), "");

    tySpMap fresh = map("{fresh}");
    fresh->_group_keys = QStringList{"{bad}"};
    EXPECT_FALSE(db->upsertMap(fresh));
    // The same holds for a map that did not exist before: its row must not outlive the failed
    // link.
    EXPECT_EQ(sql("SELECT count(*) FROM tbl_map WHERE _key = '{fresh}';"), "0");

    tySpMapGroup g(new st_map_group);
    // The trigger watches the link table, so it also stops the write from the group side, where
    // the group's own key is the bad value. The group row is rolled back with the link.
    g->_key = "{bad}";
    g->_map_keys = QStringList{"{m}"};
    EXPECT_FALSE(db->upsertMapGroup(g));
    EXPECT_EQ(sql("SELECT count(*) FROM tbl_map_group;"), "0");
    // A null record is refused with false and is not dereferenced.
    EXPECT_FALSE(db->upsertMap(tySpMap()));
}

TEST_F(MapsTest, DeletingAMapRemovesItsItemsAndLinksAndDetachesItsChildren)
{
    // Builds the chain {p} > {m} > {c}, with two items on {m}. Deleting the middle map then shows
    // what happens to its parent, its child and its items.
    tySpMap parent = map("{p}");
    parent->_child_keys = QStringList{"{m}"};
    ASSERT_TRUE(db->upsertMap(parent));
    tySpMap m = map("{m}");
    m->_parent_key = "{p}";
    m->_child_keys = QStringList{"{c}"};
    m->_item_keys = QStringList{"{i1}", "{i2}"};
    m->_group_keys = QStringList{"{g}"};
    m->_item_group_keys = QStringList{"{ig}"};
    ASSERT_TRUE(db->upsertMap(m));
    tySpMap child = map("{c}");
    child->_parent_key = "{m}";
    ASSERT_TRUE(db->upsertMap(child));
    ASSERT_TRUE(db->upsertMapItem(item("{i1}", "{m}", "{ig}")));
    ASSERT_TRUE(db->upsertMapItem(item("{i2}", "{m}", "{ig}")));
    // A control item on the child map: it and both of its links must survive the delete.
    ASSERT_TRUE(db->upsertMapItem(item("{k}", "{c}", "{ig2}")));

    ASSERT_TRUE(db->deleteMap("{m}", true));
    // {c} stays, but its parent key is blanked to an empty string. {p} never had a parent and
    // shows NULL, so code that looks for top-level maps has to accept both forms.
    EXPECT_EQ(sql("SELECT group_concat(_key || '=' || ifnull(_parent_key, 'NULL')) FROM tbl_map ORDER "
                  "BY _order;"),
              "{p}=NULL,{c}=");
    EXPECT_EQ(sql("SELECT group_concat(_key) FROM tbl_map_item;"), "{k}");
    // The group links of {i1} and {i2} go together with the items, although they are stored under
    // item keys and not under the map key.
    EXPECT_EQ(links("tbl_relation_map_item_to_group"), "{k}|{ig2}");
    EXPECT_EQ(links("tbl_relation_map_to_map_item"), "{c}|{k}");
    EXPECT_EQ(links("tbl_relation_map_to_group"), "");
    EXPECT_EQ(links("tbl_relation_map_to_map_item_group"), "");
    // The parent's link goes with the parent's own rewrite.
    EXPECT_EQ(links("tbl_relation_map_child"), "{p}|{m}");

    // Deleting an unknown key counts as success.
    EXPECT_TRUE(db->deleteMap("{nothing}", true));
}

TEST_F(MapsTest, GroupItemAndItemGroupDeletesLeaveWhatTheirCallerRemoves)
{
    tySpMapGroup g(new st_map_group), sub(new st_map_group);
    g->_key = "{g}";
    g->_map_keys = QStringList{"{m}"};
    g->_child_keys = QStringList{"{s}"};
    sub->_key = "{s}";
    sub->_parent_key = "{g}";
    ASSERT_TRUE(db->upsertMapGroup(g));
    ASSERT_TRUE(db->upsertMapGroup(sub));
    ASSERT_TRUE(db->deleteMapGroup("{g}", true));
    // The subgroup is detached, not deleted: its row stays with an empty parent key, as with the
    // children of a deleted map.
    EXPECT_EQ(sql("SELECT _key || '=' || _parent_key FROM tbl_map_group;"), "{s}=");
    EXPECT_EQ(links("tbl_relation_map_to_group"), "");
    EXPECT_EQ(links("tbl_relation_map_group_child"), "");

    ASSERT_TRUE(db->upsertMapItem(item("{i}", "{m}", "{ig}")));
    tySpMapItemGroup ig(new st_map_item_group);
    ig->_key = "{ig}";
    ig->_map_key = "{m}";
    ig->_item_keys = QStringList{"{i}"};
    ASSERT_TRUE(db->upsertMapItemGroup(ig));
    ASSERT_TRUE(db->deleteMapItemGroup("{ig}", true));
    // The item keeps naming the deleted group in its own column, and the map keeps its link to it.
    // Only the member links are removed, so a caller that wants the other two gone has to clear
    // them itself.
    EXPECT_EQ(sql("SELECT _group_key FROM tbl_map_item;"), "{ig}");
    EXPECT_EQ(links("tbl_relation_map_item_to_group"), "");
    EXPECT_EQ(links("tbl_relation_map_to_map_item_group"), "{m}|{ig}");

    ASSERT_TRUE(db->deleteMapItem("{i}", true));
    EXPECT_EQ(sql("SELECT count(*) FROM tbl_map_item;"), "0");
    // Deleting an item also removes its map link, which upsertMapItem() had added.
    EXPECT_EQ(links("tbl_relation_map_to_map_item"), "");

    // The relation family reads and deletes by either column.
    ASSERT_TRUE(db->insertRelationMapChild("{a}", "{b}", true));
    // Inserting an existing pair again succeeds and leaves one link, as the read below shows.
    ASSERT_TRUE(db->insertRelationMapChild("{a}", "{b}", true));
    QStringList keys;
    ASSERT_TRUE(db->readRelationMapChildByChildKey(keys, "{b}"));
    EXPECT_EQ(keys, QStringList{"{a}"});
    // Finds the link left over from the item group delete above. The list still held {a}, so the
    // read replaces its content.
    ASSERT_TRUE(db->readRelationMapToMapItemGroupByMapItemGroupKey(keys, "{ig}"));
    EXPECT_EQ(keys, QStringList{"{m}"});
    ASSERT_TRUE(db->deleteRelationMapChildByChildKey("{b}", true));
    // No match is a successful read that empties the list.
    ASSERT_TRUE(db->readRelationMapChildByKey(keys, "{a}"));
    EXPECT_TRUE(keys.isEmpty());
}

} // namespace
