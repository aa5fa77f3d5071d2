// tbl_bookmarks and its search; tbl_informations.
#include "dbfixture.h"

using namespace Database;

namespace {

using BookmarksTest = CreatedDbTest;

// The parent index 2 and the channel -1 are the same for all bookmarks, and
// RoundTripKeepsTimesBeforeAndAfter2038 expects them back.
BOOKMARK_STRUCT bookmark(const QString &name, int device, qint64 when)
{
    BOOKMARK_STRUCT b;
    b.bookmark_name = name;
    b.device_index = device;
    b.parent_device_index = 2;
    b.device_channel = -1;
    b.datetime = when;
    b.detail = "detail of " + name;
    return b;
}

QStringList names(const QList<BOOKMARK_STRUCT> &list)
{
    QStringList n;
    for (const BOOKMARK_STRUCT &b : list)
        n.append(b.bookmark_name);
    return n;
}

TEST_F(BookmarksTest, RoundTripKeepsTimesBeforeAndAfter2038)
{
    const qint64 in2017 = 1500000000;
    const qint64 in2040 = 2208988800;
    const qint64 in2110 = 4418150400;  // past the unsigned 32-bit range too
    for (qint64 when : {in2017, in2040, in2110}) {
        BOOKMARK_STRUCT b = bookmark(QString::number(when), 5, when);
        ASSERT_TRUE(db->insertBookmark(&b));
        // bookmark() sets no key, so the one seen here was written into b by insertBookmark().
        EXPECT_EQ(b.unique_key.size(), 38);
    }
    // The times are read once through the sqlite3 tool and once through readBookmarks(), so a loss
    // on writing can be told from a loss on reading.
    EXPECT_EQ(sql("SELECT group_concat(datetime) FROM tbl_bookmarks;"),
              "1500000000,2208988800,4418150400");

    QList<BOOKMARK_STRUCT> out;
    ASSERT_TRUE(db->readBookmarks(out));
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0].datetime, in2017);
    EXPECT_EQ(out[1].datetime, in2040);
    EXPECT_EQ(out[2].datetime, in2110);
    EXPECT_EQ(out[2].bookmark_index, 3);
    EXPECT_EQ(out[2].device_channel, -1);
    EXPECT_EQ(out[2].parent_device_index, 2);
    EXPECT_EQ(out[2].detail, "detail of 4418150400");
    EXPECT_TRUE(out[2].reserved.isEmpty());

    // The list still holds three entries from the read above. A size of 3 again shows that it is
    // replaced, not added to.
    ASSERT_TRUE(db->readDeviceBookmarks(out, 5));
    EXPECT_EQ(out.size(), 3);
    ASSERT_TRUE(db->readDeviceBookmarks(out, 6));
    EXPECT_TRUE(out.isEmpty());

    EXPECT_TRUE(db->deleteBookmark(2));
    // Deleting an index that does not exist counts as success. The remaining rows keep their
    // indexes, 1 and 3.
    EXPECT_TRUE(db->deleteBookmark(99));
    EXPECT_EQ(sql("SELECT group_concat(bookmark_index) FROM tbl_bookmarks;"), "1,3");
}

TEST_F(BookmarksTest, SearchMatchesNameAnywhereInAnyCaseWithinTheTimeBounds)
{
    const qint64 t = 2208988800;
    struct Row {
        const char *name;
        int device;
        qint64 when;
    };
    // The rows are inserted out of time order, while the search returns them by time: "back door"
    // at +10 comes before "Front DOOR" at +30. "do or" must not match "door", and the plain "door"
    // belongs to device 2.
    const Row rows[] = {{"Front DOOR", 1, t + 30}, {"back door", 1, t + 10},
                        {"do or", 1, t + 20},      {"O'Brien's door", 1, t + 40},
                        {"door", 2, t + 10},       {"doorway", 1, t + 1000}};
    for (const Row &r : rows) {
        BOOKMARK_STRUCT b = bookmark(QLatin1String(r.name), r.device, r.when);
        ASSERT_TRUE(db->insertBookmark(&b));
    }
    struct Case {
        QString text;
        qint64 from, to;
        QStringList expected;
    };
    // Quotes and SQL in the search text are matched as ordinary characters. An empty text matches
    // any name, and with both bounds at t + 20 it finds "do or", so the bounds are inclusive. The
    // last window, +11 to +29, holds no name with "door" in it.
    const Case cases[] = {
        {"door", t, t + 100, {"back door", "Front DOOR", "O'Brien's door"}},
        {"DoOr", t, t + 2000, {"back door", "Front DOOR", "O'Brien's door", "doorway"}},
        {"'", t, t + 100, {"O'Brien's door"}},
        {"n's d", t, t + 100, {"O'Brien's door"}},
        {"', 1); DROP TABLE tbl_bookmarks; --", t, t + 100, {}},
        {"", t + 20, t + 20, {"do or"}},
        {"door", t + 11, t + 29, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QList<BOOKMARK_STRUCT> out;
        ASSERT_TRUE(db->searchBookmarks(out, 1, c.from, c.to, c.text));
        EXPECT_EQ(names(out), c.expected);
    }
    EXPECT_EQ(sql("SELECT count(*) FROM tbl_bookmarks;"), "6");
    QList<BOOKMARK_STRUCT> out;
    ASSERT_TRUE(db->searchBookmarks(out, 9, 0, t * 2, ""));
    EXPECT_TRUE(out.isEmpty());
}

using InformationsTest = CreatedDbTest;

TEST_F(InformationsTest, SavedKeysReplaceAndBigValuesRoundTrip)
{
    const QString big = QString("<VKFavorite>%1</VKFavorite>").arg(QString(200000, QChar('x')));
    ASSERT_TRUE(db->saveInformation("RESTORE_FAVORITE", "first"));
    ASSERT_TRUE(db->saveInformation("RESTORE_FAVORITE", big));
    // A count of 1 shows that the second save replaced the first. The length is 200025: the 200000
    // characters plus 25 for the two tags.
    EXPECT_EQ(sql("SELECT count(*), length(_value) FROM tbl_informations;"),
              QStringLiteral("1|%1").arg(big.size()));
    EXPECT_EQ(db->readInformation("RESTORE_FAVORITE"), big);
    // Keys are case-sensitive, and a key that is not there reads as an empty string.
    EXPECT_TRUE(db->readInformation("restore_favorite").isEmpty());

    QMap<QString, QString> all;
    ASSERT_TRUE(db->readInformations(all));
    EXPECT_EQ(all.keys(), QStringList{"RESTORE_FAVORITE"});

    ASSERT_TRUE(db->saveInformations({{"a", "1"}, {"b", "it's 2"}}));
    ASSERT_TRUE(db->readInformations(all));
    EXPECT_EQ(all.value("b"), "it's 2");
    // The two new keys join RESTORE_FAVORITE, which makes 3: saving a map leaves keys outside it
    // alone.
    EXPECT_EQ(all.size(), 3);

    EXPECT_TRUE(db->deleteInformation("a"));
    EXPECT_TRUE(db->deleteInformation("never"));
    EXPECT_TRUE(db->deleteAllInformations());
    ASSERT_TRUE(db->readInformations(all));
    EXPECT_TRUE(all.isEmpty());
}

TEST_F(InformationsTest, SavingAMapIsAllOrNothing)
{
    // An empty map is refused, so a caller with nothing to save gets false.
    EXPECT_FALSE(db->saveInformations({}));
    failInsertsWhere(path, "tbl_informations", "_key", "'k2'");
    // The trigger refuses k2 alone, and k1 would be accepted by itself. Finding no row at all
    // means that both are saved in one transaction.
    EXPECT_FALSE(db->saveInformations({{"k1", "v1"}, {"k2", "v2"}}));
    EXPECT_EQ(sql("SELECT count(*) FROM tbl_informations;"), "0");
}

} // namespace
