// The view grid widget: pages, selection, zoom and replaced views.
#include <dialogs/layoutwidget.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class Grid : public ::testing::Test
{
protected:
    LayoutWidget grid{64};
    QSignalSpy selected{&grid, &LayoutWidget::sigChannelSelect};
    QSignalSpy paged{&grid, &LayoutWidget::sigUpdatePage};
};

TEST_F(Grid, PagesPlaceTheirViewsOnly)
{
    EXPECT_EQ(grid.getSelectIndex(), 10016);
    EXPECT_EQ(grid.placedViews().size(), 7);
    EXPECT_EQ(grid.viewCountOf(10016), 7);
    EXPECT_EQ(grid.viewCountOf(12345), 0);

    grid.setSelectIndex(10003);
    struct Case {
        int page;
        int expectPage;
        int placed;
    };
    const Case cases[] = {{4, 4, 16}, {0, 4, 16}, {-3, 4, 16}, {5, 5, 0}, {2, 2, 16}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        grid.setCurPage(c.page);
        EXPECT_EQ(grid.getCurPage(), c.expectPage);
        EXPECT_EQ(grid.placedViews().size(), c.placed);
    }
    // Page 2 of 16: views 16 to 31, the first selected.
    EXPECT_EQ(grid.placedViews().first(), grid.getViewWidget(16));
    EXPECT_EQ(grid.getSelectChannel(), 16);
}

TEST_F(Grid, SelectionStopsAtTheLastView)
{
    grid.setSelectChannel(70);
    EXPECT_EQ(grid.getSelectChannel(), 63);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 63);
    grid.setSelectChannel(63);
    EXPECT_EQ(selected.size(), 1) << "the same view again signals nothing";
}

TEST_F(Grid, PressSelectsAndDoubleClickZoomsInAndBack)
{
    grid.setSelectIndex(10003);
    grid.resize(400, 400);
    grid.show();
    QCoreApplication::processEvents();
    QWidget *view = grid.getViewWidget(9);
    ASSERT_TRUE(view && view->isVisible());
    QTest::mouseClick(&grid, Qt::LeftButton, {}, view->geometry().center());
    EXPECT_EQ(grid.getSelectChannel(), 9);
    // The one-pixel gap between views selects nothing.
    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(view->geometry().right() + 1, view->geometry().center().y()));
    EXPECT_EQ(grid.getSelectChannel(), 9);

    QTest::mouseDClick(&grid, Qt::LeftButton, {}, view->geometry().center());
    ASSERT_EQ(paged.size(), 1);
    EXPECT_EQ(paged.at(0), (QList<QVariant>{10000, 10, true}));
    EXPECT_EQ(grid.placedViews(), QList<QWidget *>{view});
    QTest::mouseDClick(&grid, Qt::LeftButton, {}, QPoint(200, 200));
    ASSERT_EQ(paged.size(), 2);
    EXPECT_EQ(paged.at(1), (QList<QVariant>{10003, 1, true}));
    EXPECT_EQ(grid.placedViews().size(), 16);

    // Zoomed while the one-view layout is remembered: a double-click only
    // re-arranges, and so does a switch.
    QTest::mouseDClick(&grid, Qt::LeftButton, {}, QPoint(200, 200));
    grid.setOldViewLayout(10000);
    QTest::mouseDClick(&grid, Qt::LeftButton, {}, QPoint(200, 200));
    grid.setSelectIndex(10002);
    EXPECT_EQ(paged.size(), 3);
    EXPECT_EQ(grid.getSelectIndex(), 10000);
}

TEST_F(Grid, SetViewWidgetOnlyReplacesExistingViews)
{
    QPointer<QWidget> old = grid.getViewWidget(3);
    auto *map = new QWidget;
    EXPECT_FALSE(grid.setViewWidget(3, map));
    EXPECT_EQ(grid.getViewWidget(3), map);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    QWidget stray;
    grid.setViewWidget(64, &stray);
    EXPECT_EQ(grid.getViewMap().size(), 64);
    EXPECT_FALSE(grid.getViewMap().values().contains(&stray));
}
} // namespace
