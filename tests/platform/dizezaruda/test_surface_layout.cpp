// The surface's layouts and pages: built-in view counts, stored layouts and
// their XML through CCustomLayout, the favourite's layout, custom-layout
// editing, paging, and a surface whose Create failed.

#include "surface_fixtures.h"

#include "testsupport.h"

#include <common/customlayout.h>

#include <QSignalSpy>
#include <QWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using dztest::ShownSurface;

namespace {

// Each rectangle is (column, row, width, height) in grid cells, and its place in the list becomes
// the view's number. NumberOfView is taken from the list, so the two cannot disagree.
CLayoutItem Stored(int code, const QString &name, QList<QRectF> views, int rows, int cols)
{
    CLayoutItem item;
    item.Name = name;
    item.ViewLayout = code;
    item.RowCount = rows;
    item.ColCount = cols;
    item.NumberOfView = views.size();
    for (int i = 0; i < views.size(); ++i)
        item.views.insert(i, views[i]);
    return item;
}

// The centre of cell (col, row) of a cols x rows grid on the window.
QPoint CellCentre(const ShownSurface &s, int col, int row, int cols, int rows)
{
    // Multiplies before dividing, so rounding happens once. On a width of 640, column 1 of 8 gives
    // 3 * 640 / 16 = 120, the middle of the pixels from 80 to 159.
    const QSize size = s.window()->size();
    return QPoint((2 * col + 1) * size.width() / (2 * cols), (2 * row + 1) * size.height() / (2 * rows));
}

void DragCells(ShownSurface &s, QPoint from, QPoint to)
{
    // from and to may be the same point; that selects the single view under it.
    QTest::mousePress(s.window(), Qt::LeftButton, {}, from);
    QTest::mouseMove(s.window(), to);
    QTest::mouseRelease(s.window(), Qt::LeftButton, {}, to);
}

} // namespace

TEST(SurfaceLayout, every_built_in_code_has_its_view_count_and_unknown_codes_have_none)
{
    ShownSurface s;
    const struct { int code; int views; } table[] = {
        {10000, 1}, {10001, 4},  {10002, 9},  {10003, 16}, {10004, 25}, {10005, 36},
        {10006, 49}, {10007, 64}, {10008, 6}, {10009, 8},  {10010, 10}, {10011, 17},
        {10012, 17}, {10013, 22}, {10014, 13}, {10015, 10}, {10016, 7}};
    for (const auto &row : table) {
        EXPECT_EQ(s->GetViewCount(row.code), row.views) << row.code;
        // GetPageCount answers for the current layout, so the layout has to be set first.
        ASSERT_TRUE(s->SetViewLayout(row.code)) << row.code;
        // Divides the surface's 64 views, rounding up so that a part-filled last page counts: six
        // per page gives 69 / 6 = 11.
        EXPECT_EQ(s->GetPageCount(), (64 + row.views - 1) / row.views) << row.code;
    }
    // 9999 and 10017 are the neighbours of the built-in range, so an error of one at either end
    // shows up here.
    for (int code : {0, 1, 9999, 10017, -1})
        EXPECT_EQ(s->GetViewCount(code), 0) << code;
    EXPECT_FALSE(s->SetViewLayout(10017));
    EXPECT_EQ(s->GetViewLayout(), 10016); // a refused code changes nothing
}

TEST(SurfaceLayout, stored_layout_xml_round_trips_through_CCustomLayout)
{
    ShownSurface s;
    CCustomLayout stored;
    // The name holds a quote, an ampersand and angle brackets, which XML has to escape, so the
    // round trip fails if the writer or the reader treats them as markup.
    const CLayoutItem mine = Stored(5, "Lobby \"east\" & <gate>", {{0, 0, 2, 2}, {2, 0, 1, 1}, {2, 1, 1, 1},
                                                                    {0, 2, 3, 1}}, 3, 3);
    stored.SetLayout(5, mine);
    // A built-in layout in the set is not taken over.
    stored.SetLayout(10003, Stored(10003, "broken", {{0, 0, 1, 1}}, 1, 1));
    s->SetCustomLayout(stored);

    QString xml;
    ASSERT_TRUE(s->GetLayoutXml(5, xml));
    // Built from the text alone, so whatever matches below went through the XML.
    const CLayoutItem back(xml);
    EXPECT_EQ(back.Name, mine.Name);
    EXPECT_EQ(back.ViewLayout, 5);
    EXPECT_EQ(back.NumberOfView, 4);
    EXPECT_EQ(back.RowCount, 3);
    EXPECT_EQ(back.ColCount, 3);
    EXPECT_EQ(back.views, mine.views);
    // Still 16 and not the single view of the item stored under the same code.
    EXPECT_EQ(s->GetViewCount(10003), 16);

    CCustomLayout all;
    s->GetCustomLayout(all);
    // The 17 built-in layouts, 10000 to 10016, plus layout 5; the item under 10003 adds nothing.
    EXPECT_EQ(all.GetCount(), 18);
    CLayoutItem got;
    ASSERT_TRUE(all.GetLayout(5, got));
    EXPECT_EQ(got.views, mine.views);

    ASSERT_TRUE(s->SetViewLayout(5));
    EXPECT_EQ(s->GetViewCount(), 4);
    EXPECT_EQ(s->GetCurrentLayoutItem().Name, mine.Name);
    // 64 views at 4 per page.
    EXPECT_EQ(s->GetPageCount(), 16);
    QString none;
    // An id nobody stored is refused and the string stays empty.
    EXPECT_FALSE(s->GetLayoutXml(6, none));
    EXPECT_TRUE(none.isEmpty());
}

TEST(SurfaceLayout, a_favourites_layout_lives_under_minus_one_and_built_ins_stay_fixed)
{
    ShownSurface s;
    // The refusal must also leave the layout alone, so the count below is still 4.
    EXPECT_FALSE(s->UpdateLayout(10001, Stored(10001, "x", {{0, 0, 1, 1}}, 1, 1)));
    EXPECT_EQ(s->GetViewCount(10001), 4);

    // Three views on 2 x 2 cells: the first takes both rows of the left column, the other two
    // share the right one.
    ASSERT_TRUE(s->UpdateLayout(-1, Stored(-1, "fav", {{0, 0, 1, 2}, {1, 0, 1, 1}, {1, 1, 1, 1}}, 2, 2)));
    EXPECT_EQ(s->GetViewCount(-1), 3);
    ASSERT_TRUE(s->SetViewLayout(-1));
    EXPECT_EQ(s->GetViewLayout(), -1);
    CCustomLayout all;
    s->GetCustomLayout(all);
    // The set handed out leaves the favourite out, although it is the current layout at this
    // moment.
    EXPECT_FALSE(all.GetIds().contains(-1));
    // The running favourite's layout follows an update at once.
    ASSERT_TRUE(s->UpdateLayout(-1, Stored(-1, "fav", {{0, 0, 1, 1}, {1, 0, 1, 1}}, 1, 2)));
    // No SetViewLayout in between: two views now, and so 64 / 2 = 32 pages.
    EXPECT_EQ(s->GetViewCount(), 2);
    EXPECT_EQ(s->GetPageCount(), 32);
}

TEST(SurfaceLayout, paging_shows_the_views_of_the_current_page_only)
{
    ShownSurface s;
    // first is (page - 1) * views per page: page 3 of the four-view layout starts at 2 * 4 = 8.
    // The row for 10016 tests a part-filled page: page 10 starts at 9 * 7 = 63 and has one view
    // left to show.
    const struct { int code; int page; int first; int count; } table[] = {
        {10001, 3, 8, 4}, {10003, 4, 48, 16}, {10000, 64, 63, 1}, {10016, 10, 63, 1}, {10007, 1, 0, 64}};
    for (const auto &row : table) {
        ASSERT_TRUE(s->SetViewLayout(row.code));
        ASSERT_TRUE(s->SetCurPage(row.page)) << row.code;
        EXPECT_EQ(s->GetCurPage(), row.page);
        for (int v = 0; v < 64; ++v)
            EXPECT_EQ(s->IsShowChannel(v), v >= row.first && v < row.first + row.count)
                << "layout " << row.code << " page " << row.page << " view " << v;
    }
    // Pages count from 1.
    EXPECT_FALSE(s->SetCurPage(0));
    EXPECT_FALSE(s->SetCurPage(2)); // 8 x 8 has one page
    // Views run from 0 to 63, so 64 is simply not shown.
    EXPECT_FALSE(s->IsShowChannel(64));

    // A layout change keeps the selected view in sight.
    s->SetSelect(37);
    ASSERT_TRUE(s->SetViewLayout(10001));
    // View 37 is on page 37 / 4 + 1 = 10, which holds views 36 to 39.
    EXPECT_EQ(s->GetCurPage(), 10);
    EXPECT_TRUE(s->IsShowChannel(37));
}

TEST(SurfaceLayout, view_rectangles_tile_the_surface_in_device_pixels)
{
    // Neither side divides by 3, so the columns and rows cannot have equal whole widths and the
    // rounding is put to the test.
    ShownSurface s(64, QSize(641, 481));
    ASSERT_TRUE(s->SetViewLayout(10008)); // one 2 x 2 view and five single ones on 3 x 3
    QRect big, small, last;
    ASSERT_TRUE(s->GetRect(0, big));
    ASSERT_TRUE(s->GetRect(1, small));
    ASSERT_TRUE(s->GetRect(5, last));
    // The window's size is in logical pixels and GetRect answers in device pixels, so the expected
    // values are scaled by this ratio.
    const qreal dpr = s->GetDevicePixelRatio();
    EXPECT_EQ(big.topLeft(), QPoint(0, 0));
    EXPECT_NEAR(big.width(), 2 * 641 * dpr / 3, 2);
    EXPECT_NEAR(small.width(), 641 * dpr / 3, 2);
    // QRect's right() is the last pixel inside, hence the -1: at a ratio of 1 the edge is 640.
    EXPECT_EQ(last.right(), qRound(641 * dpr) - 1); // the last column reaches the edge
    EXPECT_EQ(last.bottom(), qRound(481 * dpr) - 1);
    EXPECT_FALSE(big.intersects(small));
    // Views of other pages have the rectangle of their place on their page.
    QRect seventh;
    ASSERT_TRUE(s->GetRect(6, seventh));
    // At six per page, view 6 opens page 2 and so takes the big place of view 0.
    EXPECT_EQ(seventh, big);
}

TEST(SurfaceLayout, custom_layout_editing_merges_cells_and_saves_a_new_or_an_existing_layout)
{
    ShownSurface s;
    QSignalSpy pages(s.window(), &QDizezarUdaWindow::signalUpdatePage);
    ASSERT_EQ(s->GetViewLayout(), 10003);

    s->SetEnableCustomLayout(true);
    ASSERT_TRUE(s->IsEnableCustomLayout());
    // The spy was connected before editing began, so this one signal is the switch to the grid.
    ASSERT_EQ(pages.size(), 1); // a built-in layout is edited on the 8 x 8 grid
    EXPECT_EQ(pages[0], (QVariantList{10007, 1, true}));

    // Two by two cells in the upper left corner, four in all.
    DragCells(s, CellCentre(s, 0, 0, 8, 8), CellCentre(s, 1, 1, 8, 8));
    EXPECT_TRUE(s->SetMerge(true));
    // A selection that cuts through the merged view cannot merge.
    DragCells(s, CellCentre(s, 1, 1, 8, 8), CellCentre(s, 2, 1, 8, 8));
    EXPECT_FALSE(s->SetMerge(true));

    // The new layout is current, and reported, before SaveLayout returns.
    int reportedDuringSave = 0;
    // Sender and receiver live in the same thread, so the lambda runs inside the emit and catches
    // a signal sent while SaveLayout is still working.
    QObject::connect(s.window(), &QDizezarUdaWindow::signalUpdatePage, s.window(),
                     [&](int code, int, bool) { reportedDuringSave = code; });
    // 10007 is built in and cannot be overwritten, so saving from it creates a layout with a
    // number of its own, here 1.
    ASSERT_TRUE(s->SaveLayout(10007, "Big corner", true));
    EXPECT_EQ(reportedDuringSave, 1);
    EXPECT_EQ(s->GetViewLayout(), 1);
    // 64 cells less the 4 merged ones plus the view they became.
    EXPECT_EQ(s->GetViewCount(1), 61);
    QString xml;
    ASSERT_TRUE(s->GetLayoutXml(1, xml));
    const CLayoutItem saved(xml);
    EXPECT_EQ(saved.Name, "Big corner");
    EXPECT_EQ(saved.views.value(0), QRectF(0, 0, 2, 2));
    EXPECT_EQ(saved.RowCount, 8);

    // The panel stores it and hands it back with its row index and key;
    // editing it again keeps them.
    CLayoutItem withRow = saved;
    // LayoutIndex and UniqueKey are set from outside here; the surface has to carry them through
    // the next edit without changing them.
    withRow.LayoutIndex = 7;
    withRow.UniqueKey = "key-7";
    ASSERT_TRUE(s->UpdateLayout(1, withRow));
    ASSERT_TRUE(s->SetViewLayout(1));
    // A drag that starts and ends in one cell selects the merged view there. Splitting it turns 61
    // views back into 64.
    DragCells(s, CellCentre(s, 0, 0, 8, 8), CellCentre(s, 0, 0, 8, 8));
    EXPECT_TRUE(s->SetMerge(false));
    // Saving under the number of a stored layout replaces it in place instead of making a new one.
    ASSERT_TRUE(s->SaveLayout(1, "Back to cells", true));
    CLayoutItem again;
    ASSERT_TRUE(s->GetLayout(1, again));
    EXPECT_EQ(again.views.size(), 64);
    EXPECT_EQ(again.LayoutIndex, 7);
    EXPECT_EQ(again.UniqueKey, "key-7");

    // Adding while a stored layout is current starts from the 8 x 8 grid
    // again and makes another layout.
    s->SetEnableCustomLayout(false);
    // Editing has to be left first so that it can be entered anew.
    s->SetEnableCustomLayout(true);
    EXPECT_EQ(s->GetViewLayout(), 10007);
    ASSERT_TRUE(s->SaveLayout(s->GetViewLayout(), "Second", true));
    EXPECT_EQ(s->GetViewLayout(), 2);
    // Saving the second layout must not have touched the first.
    EXPECT_EQ(s->GetViewCount(1), 64);
    ASSERT_TRUE(s->SetViewLayout(1)); // and on to change layout 1 again

    // A dropped edit leaves the layout as it was.
    DragCells(s, CellCentre(s, 4, 4, 8, 8), CellCentre(s, 7, 7, 8, 8));
    EXPECT_TRUE(s->SetMerge(true));
    // false as the last argument drops the edit, and that counts as success; the number and the
    // name do not matter then.
    EXPECT_TRUE(s->SaveLayout(0, "", false));
    s->SetEnableCustomLayout(false);
    // The merge of 4 x 4 cells would have left 64 - 16 + 1 = 49 views had it been kept.
    EXPECT_EQ(s->GetViewCount(1), 64);
    EXPECT_FALSE(s->SetMerge(true)); // outside editing
    EXPECT_FALSE(s->SaveLayout(1, "x", true));
}

TEST(SurfaceLayout, deleting_the_current_layout_gives_way_to_the_4x4_grid)
{
    ShownSurface s;
    CCustomLayout stored;
    stored.SetLayout(3, Stored(3, "three", {{0, 0, 1, 1}, {1, 0, 1, 1}}, 1, 2));
    s->SetCustomLayout(stored);
    ASSERT_TRUE(s->SetViewLayout(3));
    // Connected after layout 3 became current, so the only signal counted is the one for the
    // fallback.
    QSignalSpy pages(s.window(), &QDizezarUdaWindow::signalUpdatePage);

    // Built-in layouts cannot be deleted, and neither can a number that is not stored.
    EXPECT_FALSE(s->DeleteLayout(10003));
    EXPECT_FALSE(s->DeleteLayout(4));
    ASSERT_TRUE(s->DeleteLayout(3));
    EXPECT_EQ(s->GetViewLayout(), 10003);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0], (QVariantList{10003, 1, true}));
    // A deleted number counts as unknown and has no views.
    EXPECT_EQ(s->GetViewCount(3), 0);

    // Stored layouts that vanish from a new set do the same.
    s->SetCustomLayout(stored);
    ASSERT_TRUE(s->SetViewLayout(3));
    // The empty set no longer holds the current layout 3, so the surface falls back as it did for
    // the deletion.
    s->SetCustomLayout(CCustomLayout());
    EXPECT_EQ(s->GetViewLayout(), 10003);
}

TEST(SurfaceLayout, every_call_is_harmless_on_a_surface_whose_create_failed)
{
    // 0 and 65 lie just outside the 1 to 64 views the surface accepts.
    for (int count : {0, 65, -1}) {
        CDizezarUda *s = CDizezarUda::CreateDizezarUda();
        // The object exists even though Create fails, so the calls below go to a real object that
        // has no window.
        EXPECT_FALSE(s->Create(count, QRect(0, 0, 320, 240), true, nullptr)) << count;
        EXPECT_FALSE(s->IsCreated());
        EXPECT_EQ(s->GetSurface(), nullptr);
        EXPECT_EQ(s->GetDevicePixelRatio(), 1.0);
        dztest::SolidPicture pic(32, 32, 0xff0000);
        const _MEDIA_INFO_T info = pic.info(0);
        // A valid picture and a null one are both refused: the answer must not depend on the
        // argument when there is no surface.
        EXPECT_FALSE(s->MediaRender(&info, false));
        EXPECT_FALSE(s->MediaRender(nullptr, false));
        CLayoutItem item;
        EXPECT_FALSE(s->GetLayout(10000, item));
        EXPECT_FALSE(s->SetViewLayout(10000));
        EXPECT_EQ(s->GetViewCount(10000), 0);
        EXPECT_FALSE(s->UpdateLayout(-1, item));
        CCustomLayout all;
        s->SetCustomLayout(all);
        s->GetCustomLayout(all);
        EXPECT_EQ(all.GetCount(), 0);
        EXPECT_FALSE(s->SetCurPage(1));
        // Page 0 and selection -1 stand for none; on a working surface both count from values
        // above these.
        EXPECT_EQ(s->GetCurPage(), 0);
        s->SetSelect(0);
        EXPECT_EQ(s->GetSelect(), -1);
        QRect r;
        EXPECT_FALSE(s->GetRect(0, r));
        EXPECT_FALSE(s->IsShowChannel(0));
        s->SetCaption(0, "cam");
        EXPECT_TRUE(s->GetCaption(0).isEmpty());
        s->SetEnableAudio(0, true);
        EXPECT_FALSE(s->IsEnableAudio(0));
        s->SetEnableRotation(0, true, -90);
        EXPECT_EQ(s->GetRotationAngle(0), 0.0f);
        s->SetStartTimeBarTime(0, QDateTime::currentDateTimeUtc());
        QDateTime t;
        EXPECT_FALSE(s->GetStartTimeBarTime(0, t));
        s->ClearVideo(0);
        EXPECT_FALSE(s->IsVideoOn(0));
        QImage image;
        QString caption;
        EXPECT_FALSE(s->GetImage(0, image, caption));
        s->SetEnableCustomLayout(true);
        EXPECT_FALSE(s->IsEnableCustomLayout());
        EXPECT_FALSE(s->SaveLayout(10007, "x", true));
        s->SetLock(1);
        EXPECT_EQ(s->GetLock(), 0);
        s->SetDecoder(0, nullptr);
        s->SetAudioClear(0);
        // Destroy has to cope with a surface that was never created; the object itself is released
        // by the call after it.
        s->Destroy();
        CDizezarUda::DestroyDizezarUda(s);
    }
    // A window container takes the window over; deleting it first leaves
    // the surface without a window but whole.
    {
        CDizezarUda *s = CDizezarUda::CreateDizezarUda();
        ASSERT_TRUE(s->Create(4, QRect(0, 0, 200, 100), true, nullptr));
        auto *container = QWidget::createWindowContainer(s->GetSurface());
        // The container owns the window it wraps, so deleting it deletes the surface's window too.
        delete container;
        // The surface has to notice that its window is gone instead of keeping a dangling pointer,
        // since the calls below still go through it.
        EXPECT_EQ(s->GetSurface(), nullptr);
        s->SetCaption(0, "after");
        dztest::SolidPicture pic(8, 8, 0xff0000);
        const _MEDIA_INFO_T info = pic.info(0);
        s->MediaRender(&info, false);
        // Lets whatever the caption and the picture may have queued run while there is no window.
        QCoreApplication::processEvents();
        CDizezarUda::DestroyDizezarUda(s);
    }
    // After Destroy the same holds.
    ShownSurface s;
    s->Destroy();
    EXPECT_EQ(s->GetSurface(), nullptr);
    dztest::SolidPicture pic(32, 32, 0xff0000);
    const _MEDIA_INFO_T info = pic.info(0);
    EXPECT_FALSE(s->MediaRender(&info, false));
    EXPECT_FALSE(s->IsShowChannel(0));
    s->SetCaption(0, "cam");
    // A second Destroy on the same surface must do no harm.
    s->Destroy();
}
