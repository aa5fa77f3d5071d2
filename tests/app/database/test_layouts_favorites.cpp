// tbl_layouts and tbl_favorites.
#include "dbfixture.h"

using namespace Database;

namespace {

using LayoutsTest = CreatedDbTest;

// Builds an unsaved record with a name and a document only. insertFavorite() supplies the index,
// the sequence and the unique key, so tests read those back from the same record.
TySpFavoriteInfo favorite(const QString &name, const QString &xml)
{
    TySpFavoriteInfo f(new FAVORITE_STRUCT);
    f->favorite_name = name;
    f->favorite_xml = xml;
    return f;
}

TEST_F(LayoutsTest, MissingBuiltinLayoutComesBackAloneAndCountDecidesCompleteness)
{
    db->insertDefaultLayouts();
    const QString oldKey = sql("SELECT unique_key FROM tbl_layouts WHERE view_layout = 10005;");
    sql("DELETE FROM tbl_layouts WHERE view_layout = 10005;");
    EXPECT_FALSE(db->hasLayouts());
    db->insertDefaultLayouts();
    // The 16 surviving rows are not inserted again: the total returns to 17 and only one new index
    // is used. That index is 18, not the freed one, so a restored layout keeps its code but
    // changes its index and its key.
    EXPECT_EQ(sql("SELECT count(*), max(layout_index) FROM tbl_layouts;"), "17|18");
    EXPECT_EQ(sql("SELECT layout_index, layout_name FROM tbl_layouts WHERE view_layout = 10005;"),
              "18|VIEW 6X6");
    EXPECT_NE(sql("SELECT unique_key FROM tbl_layouts WHERE view_layout = 10005;"), oldKey);

    // Seventeen rows in the range count as complete, even with a code missing.
    sql("DELETE FROM tbl_layouts WHERE view_layout = 10016; "
        "INSERT INTO tbl_layouts ( view_layout ) VALUES ( 10001 );");
    EXPECT_TRUE(db->hasLayouts());
    EXPECT_FALSE(db->hasLayoutCode(10016));
    EXPECT_TRUE(db->hasLayoutCode(10001));
}

TEST_F(LayoutsTest, LayoutUpdateAndDeleteTouchOnlyTheirRow)
{
    TySpLayoutInfo a(new LAYOUT_STRUCT), b(new LAYOUT_STRUCT);
    a->view_layout = 20000;
    a->layout_name = "mine";
    a->layout_xml = "<Layout/>";
    b->view_layout = 20001;
    b->layout_name = "other";
    ASSERT_TRUE(db->insertLayout(a));
    ASSERT_TRUE(db->insertLayout(b));
    EXPECT_EQ(a->layout_index, 1);
    EXPECT_EQ(a->unique_key.size(), 38);

    const QString keyA = a->unique_key;
    a->view_layout = 20005;
    a->layout_name = "it's renamed";
    a->layout_xml = "<Layout Name=\"x\"/>";
    // updateLayout() must leave the key column alone. The record gets a bogus key here, and the
    // row is then compared with keyA, taken before the change.
    a->unique_key = "{not-written}";
    ASSERT_TRUE(db->updateLayout(a));
    EXPECT_EQ(sql("SELECT layout_index, view_layout, layout_name, layout_xml, unique_key FROM "
                  "tbl_layouts ORDER BY layout_index;"),
              "1|20005|it's renamed|<Layout Name=\"x\"/>|" + keyA + "\n2|20001|other||" +
                  b->unique_key);

    QList<TySpLayoutInfo> back;
    ASSERT_TRUE(db->readLayouts(back));
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0]->layout_name, "it's renamed");
    EXPECT_EQ(back[0]->unique_key, keyA);

    EXPECT_TRUE(db->deleteLayout(1));
    // Index 99 matches no row and the call still returns true, so the result says that the
    // statement ran, not that a layout was removed.
    EXPECT_TRUE(db->deleteLayout(99));
    EXPECT_EQ(sql("SELECT group_concat(layout_index) FROM tbl_layouts;"), "2");
}

TEST_F(LayoutsTest, FavouriteSequenceCountsRowsAndRecordTakesItsIndex)
{
    for (const char *n : {"a", "b", "c"})
        ASSERT_TRUE(db->insertFavorite(favorite(n, "<VKFavorite/>")));
    EXPECT_EQ(sql("SELECT group_concat(sequence) FROM tbl_favorites;"), "1,2,3");
    ASSERT_TRUE(db->deleteFavorite(1));

    // Empty document, and a name that needs quoting.
    TySpFavoriteInfo f = favorite("O'Brien's view", QString());
    ASSERT_TRUE(db->insertFavorite(f));
    // The record and the row now disagree. Two rows are left after the delete, so the stored
    // sequence is 2 + 1 = 3, while the record gets its new index, 4, as its sequence. Only a fresh
    // read shows the stored value.
    EXPECT_EQ(f->favorite_index, 4);
    EXPECT_EQ(f->sequence, 4);
    // quote() tells an empty text from NULL: the null QString passed in must be stored as ''.
    EXPECT_EQ(sql("SELECT sequence, quote(favorite_xml), length(unique_key) FROM tbl_favorites "
                  "WHERE favorite_index = 4;"),
              "3|''|38");

    QList<TySpFavoriteInfo> back;
    ASSERT_TRUE(db->readFavorites(back));
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[2]->favorite_name, "O'Brien's view");
    EXPECT_TRUE(back[2]->favorite_xml.isEmpty());
    EXPECT_EQ(back[2]->sequence, 3);
    EXPECT_EQ(back[2]->unique_key, f->unique_key);

    f->favorite_name = "renamed";
    f->favorite_xml = "<VKFavorite type=\"All\"/>";
    // updateFavorite() writes the sequence held in the record. Without this assignment the 4 left
    // by the insert would replace the stored 3.
    f->sequence = 1;
    ASSERT_TRUE(db->updateFavorite(f));
    EXPECT_EQ(sql("SELECT favorite_name, favorite_xml, sequence, unique_key FROM tbl_favorites "
                  "WHERE favorite_index = 4;"),
              "renamed|<VKFavorite type=\"All\"/>|1|" + f->unique_key);

    // A row from before the sequence column was filled reads as 0.
    sql("UPDATE tbl_favorites SET sequence = NULL WHERE favorite_index = 2;");
    ASSERT_TRUE(db->readFavorites(back));
    // The list still held the earlier result, where this entry had sequence 2. Reading 0 here also
    // shows that readFavorites() replaces the list and does not append to it.
    EXPECT_EQ(back[0]->sequence, 0);
}

TEST_F(LayoutsTest, FailedFavouriteInsertKeepsNewKeyAndOldIndex)
{
    failInsertsWhere(path, "tbl_favorites", "favorite_name", "'bad'");
    TySpFavoriteInfo f = favorite("bad", "x");
    // A marker value: the index may change only after a successful insert, whereas the key is
    // generated before the statement runs and stays in the record when it fails.
    f->favorite_index = 7;
    EXPECT_FALSE(db->insertFavorite(f));
    EXPECT_EQ(f->favorite_index, 7);
    EXPECT_EQ(f->unique_key.size(), 38);
    EXPECT_EQ(sql("SELECT count(*) FROM tbl_favorites;"), "0");
}

} // namespace
