
/*
 * Checks a store of view layouts that are kept by id and exchanged as XML. The tests compare
 * generated XML with exact text, read it back, and damage it to see what the reader keeps. User
 * layouts get ids from 1 to 9999 and the built-in ones sit from 10000 up, which the id tests rely
 * on. No store is shared between tests.
 */
#include "../../app/devices/qtprint.h"

#include <common/customlayout.h>

#include <gtest/gtest.h>

namespace {

// Builds a two by two grid split into a top and a bottom view, each two cells wide. ViewLayout is
// left at its default of 10007, so the id has to come from the caller or from the store.
CLayoutItem UserLayout(const QString &name)
{
    CLayoutItem item;
    item.Name = name;
    item.NumberOfView = 2;
    item.RowCount = 2;
    item.ColCount = 2;
    item.views.insert(0, QRectF(0, 0, 2, 1));
    item.views.insert(1, QRectF(0, 1, 2, 1));
    return item;
}

} // namespace

TEST(CustomLayout, BuiltinOneByOneIsWrittenExactly)
{
    CCustomLayout layouts;
    layouts.InitDefaultLayouts();
    QString xml;
    ASSERT_TRUE(layouts.GetLayoutXml(10000, xml));
    EXPECT_EQ(xml, "<?xml version=\"1.0\" encoding=\"utf-8\"?><Layout Name = \"VIEW 1X1\" "
                   "ViewLayout = \"10000\" NumberOfView = \"1\" RowCount = \"1\" ColCount = \"1\">"
                   "<View Index = \"0\" Rect = \"0, 0, 1, 1\"/></Layout>");
    CLayoutItem item;
    ASSERT_TRUE(layouts.GetLayout(10000, item));
    // ToXml(false) leaves out the XML declaration, so the expected text starts at the Layout
    // element.
    EXPECT_EQ(item.ToXml(false), xml.mid(xml.indexOf("<Layout")));
}

TEST(CustomLayout, BuiltinTableHasSeventeenLayouts)
{
    CCustomLayout layouts;
    layouts.InitDefaultLayouts();
    EXPECT_EQ(layouts.GetCount(), 17);
    struct Case { int id; const char *name; int views, rows, cols; };
    const Case cases[] = {
        {10000, "VIEW 1X1", 1, 1, 1}, {10003, "VIEW 4X4", 16, 4, 4}, {10007, "VIEW 8X8", 64, 8, 8},
        {10008, "VIEW CUSTOM_1", 6, 3, 3}, {10009, "VIEW CUSTOM_2", 8, 4, 4},
        {10010, "VIEW CUSTOM_3", 10, 5, 5}, {10011, "VIEW CUSTOM_4", 17, 5, 5},
        {10012, "VIEW CUSTOM_5", 17, 5, 5}, {10013, "VIEW CUSTOM_6", 22, 5, 5},
        {10014, "VIEW CUSTOM_7", 13, 4, 4}, {10015, "VIEW CUSTOM_8", 10, 4, 4},
        {10016, "VIEW CUSTOM_9", 7, 4, 4},
    };
    for (const Case &c : cases) {
        CLayoutItem item;
        ASSERT_TRUE(layouts.GetLayout(c.id, item)) << c.id;
        EXPECT_EQ(item.Name, c.name);
        EXPECT_EQ(item.ViewLayout, c.id);
        EXPECT_EQ(item.NumberOfView, c.views) << c.id;
        EXPECT_EQ(item.views.size(), c.views) << c.id;
        EXPECT_EQ(item.RowCount, c.rows) << c.id;
        EXPECT_EQ(item.ColCount, c.cols) << c.id;
        EXPECT_EQ(item.LayoutIndex, 0);
        EXPECT_TRUE(item.UniqueKey.isEmpty());
        // Every cell of the grid is covered exactly once.
        std::vector<int> cover(c.rows * c.cols, 0);
        for (const QRectF &r : item.views)
            for (int y = int(r.y()); y < int(r.y() + r.height()); ++y)
                for (int x = int(r.x()); x < int(r.x() + r.width()); ++x)
                    ++cover.at(y * c.cols + x);
        for (int n : cover)
            EXPECT_EQ(n, 1) << c.id;
    }
    CLayoutItem eight;
    layouts.GetLayout(10007, eight);
    // Counted row by row, 63 is 7 * 8 + 7, the bottom right cell.
    EXPECT_EQ(eight.views.value(63), QRectF(7, 7, 1, 1));
    CLayoutItem nine;
    layouts.GetLayout(10016, nine);
    EXPECT_EQ(nine.views.value(4), QRectF(0, 2, 2, 2));
}

TEST(CustomLayout, EveryLayoutRoundTripsByteForByte)
{
    CCustomLayout layouts;
    layouts.InitDefaultLayouts();
    CLayoutItem user = UserLayout("Lobby \"east\" & <west>");
    // The first user layout gets id 1, which the lookup after the loop uses.
    layouts.AddLayout(user);
    for (int id : layouts.GetIds()) {
        QString xml;
        ASSERT_TRUE(layouts.GetLayoutXml(id, xml));
        CLayoutItem back(xml);
        EXPECT_EQ(back.ToXml(), xml) << id;
        // The user layout's XML names no dwell time, so reading it falls back to the default of 5.
        EXPECT_EQ(back.DwellTime, 5);
    }
    QString xml;
    layouts.GetLayoutXml(1, xml);
    EXPECT_TRUE(xml.contains("Name = \"Lobby &quot;east&quot; &amp; &lt;west&gt;\""));
    EXPECT_FALSE(xml.contains("DwellTime"));
    EXPECT_EQ(CLayoutItem(xml).Name, "Lobby \"east\" & <west>");
}

TEST(CustomLayout, ReadingFollowsTheLayoutRules)
{
    CLayoutItem item;
    // Element names are case-sensitive, and a refused root leaves the item's default id in place.
    EXPECT_FALSE(item.FromXml("<layout Name=\"x\"><View Index=\"0\" Rect=\"0,0,1,1\"/></layout>"));
    EXPECT_EQ(item.ViewLayout, 10007);
    EXPECT_FALSE(item.FromXml("not xml"));

    CLayoutItem childless;
    EXPECT_FALSE(childless.FromXml("<Layout Name=\"n\" ViewLayout=\"12\" DwellTime=\"9\"/>"));
    EXPECT_EQ(childless.Name, "n");  // attributes read before the refusal stay
    EXPECT_EQ(childless.ViewLayout, 12);
    EXPECT_EQ(childless.DwellTime, 9);
    EXPECT_TRUE(childless.views.isEmpty());

    CLayoutItem views;
    // Of the five children only the fourth counts: the others have three numbers, a non-number,
    // another element name or five numbers. One good view is enough for success here. An id that
    // is not a number reads as 0, whereas a missing dwell time keeps 5.
    EXPECT_TRUE(views.FromXml("<Layout Name=\"v\" ViewLayout=\"abc\" RowCount=\"2\" ColCount=\"2\">"
                              "<View Index=\"0\" Rect=\"0, 0, 1\"/>"
                              "<View Index=\"1\" Rect=\" 1 , 0, 1, x\"/>"
                              "<Other Index=\"2\" Rect=\"0,0,1,1\"/>"
                              "<View Index=\"1\" Rect=\"1,1,1,1\"/>"
                              "<View Index=\"3\" Rect=\"1,1,1,1,1\"/></Layout>"));
    EXPECT_EQ(views.ViewLayout, 0);
    EXPECT_EQ(views.DwellTime, 5);
    ASSERT_EQ(views.views.size(), 1);
    EXPECT_EQ(views.views.value(1), QRectF(1, 1, 1, 1));
}

TEST(CustomLayout, NextFreeIdFillsGapsAndNeverHandsOutABuiltinId)
{
    CCustomLayout layouts;
    EXPECT_EQ(layouts.NextFreeId(), 1);
    layouts.InitDefaultLayouts();
    EXPECT_EQ(layouts.NextFreeId(), 1);
    for (int id : {1, 2, 4})
        layouts.SetLayout(id, UserLayout("u"));
    CLayoutItem item = UserLayout("new");
    // With 1, 2 and 4 taken, the gap at 3 goes first, then 5. AddLayout writes the id back into
    // its argument.
    EXPECT_EQ(layouts.AddLayout(item), 3);
    EXPECT_EQ(item.ViewLayout, 3);
    EXPECT_EQ(layouts.AddLayout(item), 5);
    // A damaged row stored under id 0 or below does not hide layout 1.
    layouts.SetLayout(-3, UserLayout("bad"));
    layouts.SetLayout(0, UserLayout("bad"));
    EXPECT_EQ(layouts.NextFreeId(), 6);

    CCustomLayout full;
    full.InitDefaultLayouts();
    // Fills the whole user range, so NextFreeId returns 0 for none and AddLayout must leave both
    // the store and the item's id alone.
    for (int id = 1; id < 10000; ++id)
        full.SetLayout(id, CLayoutItem());
    CLayoutItem extra = UserLayout("extra");
    EXPECT_EQ(full.NextFreeId(), 0);
    EXPECT_EQ(full.AddLayout(extra), 0);
    EXPECT_EQ(extra.ViewLayout, 10007);
    CLayoutItem builtin;
    full.GetLayout(10000, builtin);
    EXPECT_EQ(builtin.Name, "VIEW 1X1");
    EXPECT_EQ(full.GetCount(), 9999 + 17);
}

TEST(CustomLayout, LoadKeepsRowsUnderTheirStoredIds)
{
    CLayoutItem user = UserLayout("Stored");
    user.ViewLayout = 3;
    QList<CStoredLayoutRow> rows;
    rows.append({"{k1}", "", 5, 3, "Stored", user.ToXml()});
    // The id is taken from the row even when its XML cannot be read; the name comes from the XML,
    // so "Broken" is not used.
    rows.append({"{k2}", "", 6, 10001, "Broken", "<Layout"});
    CCustomLayout layouts(rows);
    EXPECT_EQ(layouts.GetIds(), QList<int>({3, 10001}));
    CLayoutItem item;
    ASSERT_TRUE(layouts.FindLayout("{k1}", item));
    EXPECT_EQ(item.Name, "Stored");
    EXPECT_EQ(item.LayoutIndex, 5);
    ASSERT_TRUE(layouts.GetLayout(10001, item));
    EXPECT_EQ(item.Name, "");  // a damaged row is still a layout
    EXPECT_EQ(item.LayoutIndex, 6);
    EXPECT_FALSE(layouts.FindLayout("{none}", item));

    CCustomLayout other;
    other.InitDefaultLayouts();
    layouts.Assign(other);
    EXPECT_EQ(layouts.GetCount(), 17);
    // Assigning a store to itself must not empty it before copying.
    layouts.Assign(layouts);
    EXPECT_EQ(layouts.GetCount(), 17);
    layouts.RemoveLayout(10000);
    EXPECT_FALSE(layouts.GetLayout(10000, item));
    QString xml = "kept";
    EXPECT_FALSE(layouts.GetLayoutXml(10000, xml));
    EXPECT_EQ(xml, "kept");
    layouts.Clear();
    EXPECT_EQ(layouts.GetCount(), 0);
}
