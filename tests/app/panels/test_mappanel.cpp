// The map tab: 64 map views on the layout grid, what they are told of the
// layout and full screen, paging, "Close All", the snapshot of the tab and
// the favourites' accessors.
#include "infopanelfixture.h"

#include <dialogs/layoutwidget.h>
#include <panels/mappanel.h>
#include <widgets/panelseams.h>

#include <dizezaruda/dizezaruda.h>
#include <maps/mapcommander.h>
#include <maps/mapwidget.h>
#include <testsupport.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivorapagenavi.h>

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QSignalSpy>

#include <functional>

#include <gtest/gtest.h>

namespace {

using ORVALITEV2::MapPanel;
using ORVALITEV2::MapPanelBottom;

// layout() looks these codes up in the grid's layout table. Code 10001 places 4 views, and 10003
// is also what a panel without a grid reports.
constexpr int kOneView = 10000;
constexpr int kFourViews = 10001;
constexpr int kSixteenViews = 10003;

class MapPanelTest : public infopanels::PanelTest
{
protected:
    std::unique_ptr<MapPanel> makePanel()
    {
        auto panel = std::make_unique<MapPanel>(QGlobalConfig::instance(), nullptr, &holder,
                                                &frame, 0);
        panel->resize(800, 600);
        return panel;
    }
    // Returned by value, so a test can pass the item's address to slotChangeLayout(). An unknown
    // code fails the test but does not stop it.
    static CLayoutItem layout(MapPanel &panel, int code)
    {
        CCustomLayout layouts;
        panel.grid()->getCustomLayout(layouts);
        CLayoutItem item;
        EXPECT_TRUE(layouts.GetLayout(code, item)) << code;
        return item;
    }
    // mapView() makes a view the build has not reached yet, so counting here also forces all 64 to
    // exist. The tests expect 0 or 64, nothing between.
    static int viewsSaidSeveral(MapPanel &panel)
    {
        int n = 0;
        for (int cell = 0; cell < MapPanel::kMapViews; ++cell)
            n += panel.mapView(cell)->getMapCommander()->getViewMode() == eMapViewSeveral ? 1 : 0;
        return n;
    }
};

TEST_F(MapPanelTest, EachCellHoldsAMapViewThatKnowsItsIndex)
{
    auto panel = makePanel();
    ASSERT_TRUE(panel->grid());
    EXPECT_EQ(panel->layoutSource(), panel->grid());
    for (int cell = 0; cell < MapPanel::kMapViews; ++cell) {
        ASSERT_TRUE(panel->mapView(cell)) << cell;
        EXPECT_EQ(panel->mapView(cell)->getIndex(), cell);
    }
    EXPECT_EQ(panel->currentLayoutCode(), panel->grid()->getSelectIndex());
    EXPECT_FALSE(panel->GetDisplay()->IsCreated());
}

// The tab makes its 64 map views a few per turn of the event loop, the
// page on screen first, so the window of the first login keeps answering
// while the tab fills; a view asked for before the build reaches it is made
// at once, and a view made late starts in the mode the earlier ones were told.
TEST_F(MapPanelTest, TheBuildLetsTheEventLoopTurnBetweenItsViews)
{
    std::unique_ptr<MapPanel> panel;
    // Looks at the grid's cells instead of calling mapView(), which would make the missing views
    // and so change the number being measured.
    const auto built = [&] {
        int n = 0;
        for (int cell = 0; cell < MapPanel::kMapViews; ++cell)
            n += qobject_cast<MapWidget *>(panel->grid()->getViewWidget(cell)) ? 1 : 0;
        return n;
    };
    // A probe that posts itself again each time it runs: it runs once in
    // every pass of the loop over its posted calls, and sees what each pass did.
    QList<int> seen;
    QObject probeOwner;  // its pending call goes with it
    std::function<void()> probe = [&] {
        if (panel)
            seen << built();
        QMetaObject::invokeMethod(&probeOwner, probe, Qt::QueuedConnection);
    };
    // Posted before the tab is made, so the probe is queued ahead of whatever the constructor
    // posts.
    QMetaObject::invokeMethod(&probeOwner, probe, Qt::QueuedConnection);
    panel = makePanel();
    seen << built();
    EXPECT_LE(seen.last(), MapPanel::kViewsPerTurn) << "the views were made in the turn that made the tab";
    QSignalSpy done(panel.get(), &MapPanel::sigViewsBuilt);

    MapWidget *late = panel->mapView(40);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->getIndex(), 40);
    EXPECT_EQ(panel->mapView(40), late) << "made twice";
    // The layout changes before the event loop has run. View 40 has to be told the new mode, and
    // the views made later have to start in it.
    CLayoutItem four = layout(*panel, kFourViews);
    panel->slotChangeLayout(&four);
    panel->grid()->setSelectChannel(1);
    // Sampled here so that views made by the direct calls above count as a step of their own and
    // are not added to the first pass of the loop.
    seen << built();

    // Even one view per turn would need only about 64 turns, so 200 leaves room, and a build that
    // stalls fails the test instead of hanging it.
    for (int turn = 0; turn < 200 && done.isEmpty(); ++turn)
        QCoreApplication::processEvents();
    ASSERT_EQ(done.count(), 1) << "the views are made within a bound of turns";
    EXPECT_FALSE(panel->isBuildingViews());
    EXPECT_EQ(built(), MapPanel::kMapViews);
    for (int i = 1; i < seen.size(); ++i)
        EXPECT_LE(seen.at(i) - seen.at(i - 1), MapPanel::kViewsPerTurn) << "too many views in one pass at " << i;
    for (int cell = 0; cell < MapPanel::kMapViews; ++cell) {
        EXPECT_EQ(panel->mapView(cell)->getIndex(), cell);
        EXPECT_EQ(panel->mapView(cell)->getMapCommander()->getViewMode(), eMapViewSeveral) << cell;
    }
    // The page on screen came first: its views are placed in the grid.
    const QList<QWidget *> placed = panel->grid()->placedViews();
    ASSERT_EQ(placed.size(), 4);
    for (int cell = 0; cell < 4; ++cell)
        EXPECT_EQ(placed.at(cell), panel->mapView(cell)) << cell;
}

TEST_F(MapPanelTest, AOneViewLayoutReportsOneViewAndLargerOnesSeveral)
{
    auto panel = makePanel();
    for (int code : {kOneView, kFourViews, kSixteenViews}) {
        CLayoutItem item = layout(*panel, code);
        panel->slotChangeLayout(&item);
        EXPECT_EQ(panel->currentLayoutCode(), code);
        EXPECT_EQ(panel->currentLayoutItem().ViewLayout, code);
        panel->grid()->setSelectChannel(1);
        panel->grid()->setSelectChannel(0);
        // The mode goes to all 64 views, not just those on screen: code 10001 places 4, yet 64
        // must say several. Counting after the selection has moved shows that selecting leaves the
        // mode alone.
        EXPECT_EQ(viewsSaidSeveral(*panel), code == kOneView ? 0 : 64) << code;
    }
    // The grid's zoom reports its one-view layout the same way.
    panel->sltUpdatePage(kOneView, 3, true);
    EXPECT_EQ(viewsSaidSeveral(*panel), 0);
    EXPECT_EQ(panel->currentLayoutCode(), kOneView);
    // The slot takes the grid's page, counted from 1, while getCurrentPage() counts from 0, so 3
    // becomes 2.
    EXPECT_EQ(panel->getCurrentPage(), 2);
    panel->sltUpdatePage(kFourViews, 1, true);
    EXPECT_EQ(viewsSaidSeveral(*panel), 64);
}

TEST_F(MapPanelTest, TheNavigatorsPageIsTheGridsPageLessOne)
{
    auto panel = makePanel();
    CLayoutItem item = layout(*panel, kFourViews);
    panel->slotChangeLayout(&item);
    QIvoraPageNavi *navi = panel->bottomBar()->pageNavi();
    // 64 views at 4 to a page give 16 pages.
    EXPECT_EQ(navi->pageCount(), 16);
    static_cast<QIvoraButton *>(navi->nextButton())->click();
    EXPECT_EQ(navi->currentPage(), 1);
    EXPECT_EQ(panel->grid()->getCurPage(), 2);
    panel->setCurrentPage(5);
    EXPECT_EQ(panel->grid()->getCurPage(), 6);
    EXPECT_EQ(panel->getCurrentPage(), 5);
}

TEST_F(MapPanelTest, CloseAllReleasesTheMapOfEveryViewOnEveryPage)
{
    auto panel = makePanel();
    for (int cell = 0; cell < MapPanel::kMapViews; ++cell) {
        // Each view gets a map of its own, checked before the click, so an empty view afterwards
        // is the button's doing, also on pages that are not on screen.
        tySpMap map(new st_map);
        map->_key = QStringLiteral("{map %1}").arg(cell);
        map->_name = QStringLiteral("map %1").arg(cell);
        panel->mapView(cell)->getMapCommander()->assignMaps({map});
        ASSERT_EQ(panel->mapView(cell)->getMapCommander()->getMap(), map) << cell;
    }
    panel->bottomBar()->closeAllButton()->click();
    for (int cell = 0; cell < MapPanel::kMapViews; ++cell)
        EXPECT_FALSE(panel->mapView(cell)->getMapCommander()->getMap()) << cell;
}

TEST_F(MapPanelTest, TheSnapshotProposesADatedNameAndSavesByTheChosenExtension)
{
    const QString dir = orvtest::makeTempDir(QStringLiteral("snap"));
    auto clock = std::make_shared<ORVALITEV2::ManualPanelClock>(
        QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59)).toMSecsSinceEpoch());
    QStringList asked;
    QString answer;
    ORVALITEV2::PanelSeams hooks;
    hooks.clock = clock;
    // Takes the place of the file dialog: it records what was asked and returns answer, which is
    // captured by reference so the test can change it between snapshots.
    hooks.saveFileName = [&](const QString &caption, const QString &folder, const QString &filter) {
        asked = QStringList{caption, folder, filter};
        return answer;
    };
    // Installed before the panel is made; the panel is declared later and so is destroyed first,
    // while the scope still exists.
    ORVALITEV2::PanelSeams::Scope scope(hooks);
    auto panel = makePanel();

    QGlobalConfig::instance()->m_preference.snapshot_path = dir;
    // The proposed name ends in .bmp but the answer in .jpg, so the JPEG marker FF D8 read back
    // below shows that the chosen name decides the format.
    answer = dir + QStringLiteral("/tab.jpg");
    panel->bottomBar()->snapshotButton()->click();
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0], "Save As");
    EXPECT_EQ(asked[1], dir + "/20240131_235959.bmp");
    EXPECT_EQ(asked[2], "BMP Files (*.bmp);;JPG Files (*.jpg);;All Files (*)");
    QFile jpeg(answer);
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    EXPECT_EQ(jpeg.read(2), QByteArray("\xFF\xD8"));

    // Without a configured folder: the current one. A map view asks the same.
    QGlobalConfig::instance()->m_preference.snapshot_path.clear();
    answer.clear();
    emit panel->mapView(7)->sigSnapShot(7);
    EXPECT_EQ(asked.value(1), QDir::currentPath() + "/20240131_235959.bmp");
}

TEST_F(MapPanelTest, FullScreenIsAskedByTheViewsAndEscapeAndReachesEveryView)
{
    auto panel = makePanel();
    // A child of a hidden window is never visible, so the checks of the bottom bar below need the
    // panel shown.
    panel->show();
    emit panel->mapView(3)->sigFullView(3);
    panel->bottomBar()->fullScreenButton()->click();
    // The two requests above only ask the frame for full screen. The test then plays the frame's
    // part, and the panel passes the mode on to its views.
    panel->setControlsHidden(true);
    EXPECT_FALSE(panel->bottomBar()->isVisible());
    for (int cell : {0, 31, 63})
        EXPECT_TRUE(panel->mapView(cell)->getMapCommander()->isFullMode()) << cell;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(panel.get(), &escape);
    emit panel->mapView(3)->sigCloseFullView(3);
    panel->setControlsHidden(false);
    EXPECT_TRUE(panel->bottomBar()->isVisible());
    EXPECT_FALSE(panel->mapView(0)->getMapCommander()->isFullMode());
    // One entry per request, in order: view 3, the button, Escape, view 3 closing.
    // setControlsHidden() adds none, or the list would be longer.
    EXPECT_EQ(frame.fullScreen, (QList<bool>{true, true, false, false}));
}

TEST_F(MapPanelTest, TheFavouritesAccessorsWorkOnTheGridAndHaveDefaultsWithoutOne)
{
    auto panel = makePanel();
    panel->selectMapView(5);
    EXPECT_EQ(panel->getSelectedMapView(), 5);
    panel->setSavedMapLayout(kFourViews);
    EXPECT_EQ(panel->getSavedMapLayout(), kFourViews);
    panel->setMapFullView(true);
    EXPECT_TRUE(panel->isMapFullView());
    EXPECT_EQ(panel->getMapViewMap().size(), 64);

    // A panel built on this holder has no grid, so its getters fall back to fixed values. Declared
    // before bare so that it outlives it.
    UI::CSkinHolder none;
    MapPanel bare(QGlobalConfig::instance(), nullptr, &none, &frame, 0);
    EXPECT_FALSE(bare.grid());
    EXPECT_EQ(bare.getCurrentPage(), 0);
    EXPECT_EQ(bare.getSelectedMapView(), 0);
    EXPECT_EQ(bare.getSavedMapLayout(), 10003);
    EXPECT_FALSE(bare.isMapFullView());
    EXPECT_TRUE(bare.getMapViewMap().isEmpty());
}

} // namespace
