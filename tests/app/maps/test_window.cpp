// The map window: alerts from the real event manager's thread opening quick
// views beside their cameras, navigation and "Multi View" through the real
// shell, the window's parts following the commander, and the cameras a
// user may see.
#include "mapwindowfixture.h"

#include <config/rights.h>

#include <panels/livepanel.h>
#include <shell/mainpanel.h>
#include <widgets/ivorabutton.h>
#include <widgets/ivoralabel.h>
#include <widgets/ivoracombobox.h>
#include <widgets/ivoracomboboxitem.h>

#include <QSignalSpy>

namespace {

// Adds nothing to the shared fixture; the separate name only puts these tests in a suite of their
// own.
class MapNavigationTest : public MapWindowTest
{
};

// Two routes must reach the same target: the item's double-click signal, which carries the item
// key, and the menu action, which has no argument and works from the selected item.
TEST_F(MapNavigationTest, ALinkItemsDoubleClickAndGoToLinkMapAssignTheTarget)
{
    const tySpMap target = addMap(QStringLiteral("{map-b}"));
    const tySpMapItem link = putLink(map, QStringLiteral("{link}"), target, QPointF(100, 100));
    show(map);
    emit view->mapItem(link->_key)->sigDblClicked(link->_key);
    settle();
    ASSERT_TRUE(commander->getMap());
    EXPECT_EQ(commander->getMap()->_key, target->_key);
    EXPECT_EQ(window->windowTitle(), "map-b");

    // Goes back to the first map. The double click has already left the commander on the target,
    // so without this the second check would pass whatever the menu action did.
    show(map);
    view->mapItem(link->_key)->setImageSelected(true);
    view->menus()->sltActGoToLinkMap();
    settle();
    EXPECT_EQ(commander->getMap()->_key, target->_key);
}

// Runs the same action over two selections. Two cameras plus a link must give one window with one
// view for each camera; the link alone must give no window.
TEST_F(MapNavigationTest, MultiViewOpensOneLiveWindowWithTheSelectedCameras)
{
    // Cameras with sessions over the recording plug-in, so the live panel
    // connects them.
    const TySpDeviceInfo a = addTestPluginCamera(QStringLiteral("a"));
    const TySpDeviceInfo b = addTestPluginCamera(QStringLiteral("b"));
    ASSERT_TRUE(a && b);
    a->SetUniqueKey(QStringLiteral("{dev-a}"));
    b->SetUniqueKey(QStringLiteral("{dev-b}"));
    const tySpMap target = addMap(QStringLiteral("{map-b}"));
    putCam(map, QStringLiteral("{cam-a}"), a, QPointF(100, 100));
    putCam(map, QStringLiteral("{cam-b}"), b, QPointF(400, 300));
    putLink(map, QStringLiteral("{link}"), target, QPointF(600, 100));
    show(map);
    // The link is selected along with the cameras, so the action has to pick the cameras out of a
    // mixed selection.
    for (MapGraphicsBaseItem *i : view->mapItems())
        i->setImageSelected(true);
    // Searches the application's top-level widgets afresh on each call, so the result shows the
    // windows that exist at that moment. The cast gives null for other widgets, and isMultiView()
    // drops main panels of the ordinary kind.
    const auto multiViews = [] {
        QList<ORVALITEV2::MainPanel *> found;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<ORVALITEV2::MainPanel *>(w); p && p->isMultiView())
                found << p;
        return found;
    };
    view->alerts()->sltActMultiView();
    settle();
    const QList<ORVALITEV2::MainPanel *> opened = multiViews();
    ASSERT_EQ(opened.size(), 1);
    // This local hides the fixture's map window of the same name: from here to the end of the
    // test, window means the opened multi-view panel.
    ORVALITEV2::MainPanel *window = opened.first();
    EXPECT_TRUE(window->isVisible());
    auto *live = qobject_cast<ORVALITEV2::LivePanel *>(window->tabWidget()->dispPanelAt(0));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->viewsOfDevice(a).size(), 1);
    EXPECT_EQ(live->viewsOfDevice(b).size(), 1);
    window->close();
    // A window released through deleteLater stays among the top-level widgets until its deferred
    // delete is handled. Handling those events here keeps the first window out of the second
    // multiViews() count, which must be empty.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Only the link selected: nothing opens.
    for (MapGraphicsBaseItem *i : view->mapItems())
        i->setImageSelected(i->getKey() == QLatin1String("{link}"));
    view->alerts()->sltActMultiView();
    settle();
    EXPECT_TRUE(multiViews().isEmpty());
}

// The two cameras lie only 2 units apart on each axis, so the view draws them as one cluster with
// a key of its own. Selecting that key must give a menu with one entry per member, here "a" and
// "b".
TEST_F(MapNavigationTest, AClusterSelectionListsItsMembersUnlessOneHasNoRecord)
{
    const TySpDeviceInfo a = camera(QStringLiteral("a"));
    const TySpDeviceInfo b = camera(QStringLiteral("b"));
    putCam(map, QStringLiteral("{cam-a}"), a, QPointF(300, 200));
    const tySpMapItem second = putCam(map, QStringLiteral("{cam-b}"), b, QPointF(302, 202));
    show(map);
    // Besides proving that the cameras merged, this stops the test before first() is called on an
    // empty list.
    ASSERT_EQ(view->groupItems().size(), 1);
    const QString cluster = view->groupItems().first()->getKey();
    // Drops menus captured earlier, so the size check counts only what this one selection
    // produced.
    menus.clear();
    view->menus()->sltItemSelectedChange(cluster, true);
    ASSERT_EQ(menus.size(), 1);
    QStringList texts;
    for (const ORVALITEV2::PanelMenuEntry &e : menus.first())
        texts << e.text;
    EXPECT_EQ(texts, (QStringList{"a", "b"}));

    // The record goes before the view hears of it: no menu.
    ASSERT_TRUE(hub()->deleteMapItem(second, true));
    // The group key read earlier is used again. With one of the two records gone, the expected
    // result is no menu at all, not a shorter one listing just "a".
    menus.clear();
    view->menus()->sltItemSelectedChange(cluster, true);
    EXPECT_TRUE(menus.isEmpty());
}

// Zooms in twice before the fit, so the factor that must survive is one reached by zooming. A crop
// chosen on the mini map may change what is shown, but not the number that zoom() reports.
TEST_F(MapNavigationTest, AFitFromTheMiniMapKeepsTheZoomFactor)
{
    show(map);
    view->zoomBy(1, 1.15);
    view->zoomBy(1, 1.15);
    const double zoom = view->zoom();
    view->sltMiniMapCropChangeByMiniMap(QPointF(100, 100), QSizeF(200, 120));
    EXPECT_DOUBLE_EQ(view->zoom(), zoom);
    // One more step shows which base the next zoom uses: the result must be the kept factor times
    // 1.15, not a factor derived from the 200 by 120 crop.
    view->zoomBy(1, 1.15);
    EXPECT_DOUBLE_EQ(view->zoom(), zoom * 1.15);
}

// ---- the window's parts

class MapWindowPartsTest : public MapWindowTest
{
};

TEST_F(MapWindowPartsTest, TheEditSwitchAndViewModesFollowTheirTable)
{
    MapWidgetTitle *title = window->titleBar();
    // No map: the switch does nothing.
    title->sltClickedEditSwitch();
    EXPECT_EQ(commander->getAccessMode(), eMapAccessView);
    EXPECT_FALSE(title->isEditState());
    show(map);
    // The same click as before, now with a map shown, so the map is the only difference between
    // the click that does nothing and the one that switches to edit mode.
    title->sltClickedEditSwitch();
    EXPECT_EQ(commander->getAccessMode(), eMapAccessEdit);
    EXPECT_TRUE(title->isEditState());
    title->sltClickedEditSwitch();
    EXPECT_EQ(commander->getAccessMode(), eMapAccessView);

    // A new window shows neither bottom bar nor side panel.
    EXPECT_FALSE(window->bottomBar()->isVisible());
    EXPECT_FALSE(window->sidePanel()->isVisible());
    EXPECT_TRUE(title->isVisible());
    window->sltMapViewModeChange(0, 0);
    EXPECT_TRUE(window->bottomBar()->isVisible());
    window->sltViewModeChange(eMapViewMode(2));
    EXPECT_TRUE(window->bottomBar()->isVisible());

    // Each row enters full mode, changes the view mode while the bars are hidden, then leaves. The
    // bottom bar must stay hidden during full mode whatever the mode is, and the new mode decides
    // only afterwards: 0 brings the bar back, 1 leaves it hidden.
    const struct {
        int mode;
        bool bottomAfterFull;
    } cases[] = {{0, true}, {1, false}};
    for (const auto &c : cases) {
        window->sltFullModeChange(true);
        EXPECT_FALSE(title->isVisible());
        window->sltMapViewModeChange(0, c.mode);
        EXPECT_FALSE(window->bottomBar()->isVisible()) << c.mode;
        window->sltFullModeChange(false);
        EXPECT_TRUE(title->isVisible());
        EXPECT_EQ(window->bottomBar()->isVisible(), c.bottomAfterFull) << c.mode;
        EXPECT_FALSE(commander->isFullMode());
    }
}

TEST_F(MapWindowPartsTest, TheBottomBarsTogglesComboAndModes)
{
    // The group is stored before the map is shown, so the combo already holds it when first
    // checked: two items, "All" at index 0 and "Doors" at index 1.
    tySpMapItemGroup g(new st_map_item_group);
    g->_map_key = map->_key;
    g->_key = QStringLiteral("{group-1}");
    g->_name = QStringLiteral("Doors");
    ASSERT_TRUE(hub()->upsertMapItemGroup(g, true));
    show(map);
    window->sltMapViewModeChange(0, 0);
    MapBottomControl *bar = window->bottomBar();

    // The side toggle is the inverse of the side panel, also from the menu.
    EXPECT_TRUE(bar->sideToggle()->isSelected());
    QSignalSpy side(commander, &MapCommander::sigShowSideChange);
    view->menus()->sltActSideToggle();
    EXPECT_EQ(side.count(), 1);
    EXPECT_TRUE(window->sidePanel()->isVisible());
    EXPECT_FALSE(bar->sideToggle()->isSelected());

    // "All" sends an empty filter, a group its key.
    QSignalSpy filter(commander, &MapCommander::sigShowItemGroupFilter);
    ASSERT_EQ(bar->groupCombo()->items().size(), 2);
    // Picks the group first and then returns to "All", so both calls change the selection and each
    // sends one filter: at(0) belongs to the group, at(1) to "All".
    bar->groupCombo()->setCurrentIndex(1);
    bar->groupCombo()->setCurrentIndex(0);
    ASSERT_EQ(filter.count(), 2);
    EXPECT_EQ(filter.at(0).at(0).toStringList(), QStringList{"{group-1}"});
    EXPECT_EQ(filter.at(1).at(0).toStringList(), QStringList());

    // Another map's group leaves the combo as it is; a new one of this map
    // is appended.
    bar->groupCombo()->setCurrentIndex(1);
    // Selecting index 1 has just sent a filter of its own; clearing it makes the zero below speak
    // for the foreign group alone.
    filter.clear();
    tySpMapItemGroup foreign(new st_map_item_group);
    foreign->_map_key = QStringLiteral("{other}");
    foreign->_key = QStringLiteral("{group-x}");
    // Only the signal is sent, and the group is not stored in the hub. Its map key differs from
    // the shown map's, which is what the combo must notice.
    emit commander->sigChangeMapItemGroup(foreign);
    EXPECT_EQ(bar->groupCombo()->currentIndex(), 1);
    EXPECT_EQ(filter.count(), 0);
    ASSERT_TRUE(commander->createMapItemGroup(QStringLiteral("Gates"), Qt::red));
    EXPECT_EQ(bar->groupCombo()->items().size(), 3);

    // In edit mode the bar has no side toggle.
    commander->setAccessMode(eMapAccessEdit);
    EXPECT_FALSE(bar->sideToggle()->isVisible());
    EXPECT_TRUE(bar->accessModeToggle()->isSelected());
    // The side panel was opened from the menu earlier in this test. A widget inside a hidden
    // parent reports isVisible() as false, so that step is needed for the dock to count as visible
    // again in view mode.
    EXPECT_FALSE(window->sidePanel()->eventDock()->isVisible());
    commander->setAccessMode(eMapAccessView);
    EXPECT_TRUE(bar->sideToggle()->isVisible());
    EXPECT_TRUE(window->sidePanel()->eventDock()->isVisible());
}

TEST_F(MapWindowPartsTest, RequestsGoUpWithTheCellIndexAndCloseClearsTheMap)
{
    // The index is set before the requests and must come back as the first argument of each
    // signal. An unset or unreadable argument would turn into 0, so 7 cannot pass by accident.
    window->setIndex(7);
    show(map);
    QSignalSpy full(window.get(), &MapWidget::sigFullView);
    QSignalSpy leave(window.get(), &MapWidget::sigCloseFullView);
    QSignalSpy shot(window.get(), &MapWidget::sigSnapShot);
    view->menus()->sltActFullMode();
    view->menus()->sltActCloseFullMode();
    view->menus()->sltActSnapShot();
    ASSERT_EQ(full.count(), 1);
    EXPECT_EQ(full.at(0).at(0).toInt(), 7);
    EXPECT_EQ(leave.at(0).at(0).toInt(), 7);
    EXPECT_EQ(shot.at(0).at(0).toInt(), 7);
    EXPECT_EQ(window->titleBar()->titleLabel()->text(), "map-a");
    window->titleBar()->closeButton()->click();
    EXPECT_FALSE(commander->getMap());
    // Without a map the title is a single space, not an empty string.
    EXPECT_EQ(window->windowTitle(), " ");
}

} // namespace

TEST_F(MapWindowTest, EachLoginShowsTheCamerasThatUserMaySeeAndNoneWhileNobodyIs)
{
    const TySpDeviceInfo gate = camera(QStringLiteral("Gate"));
    const TySpDeviceInfo yard = camera(QStringLiteral("Yard"));
    putCam(map, QStringLiteral("{item-gate}"), gate, QPointF(200, 150));
    putCam(map, QStringLiteral("{item-yard}"), yard, QPointF(500, 150));
    TySpUserInfo guard(new USER_STRUCT);
    guard->id = QStringLiteral("guard");
    guard->password = QStringLiteral("pw");
    guard->authority = Rights::kLive;
    // The guard's list holds the gate camera only, keyed by the device's uuid; this is what makes
    // the yard camera disappear in the second row below.
    guard->allowed_devices.insert(gate->GetUuid(), gate);
    ASSERT_TRUE(hub()->addUser(guard, true));
    show(map);
    // Item key -> shown, its name too when names are on.
    const auto shown = [&] {
        QMap<QString, bool> out;
        for (MapGraphicsBaseItem *item : view->mapItems())
            out.insert(item->getKey(), item->isVisible());
        return out;
    };
    const QString gateKey = QStringLiteral("{item-gate}");
    const QString yardKey = QStringLiteral("{item-yard}");
    // The starting point, before any login changes: both cameras are shown, so a false further
    // down comes from the login step.
    EXPECT_EQ(shown(), (QMap<QString, bool>{{gateKey, true}, {yardKey, true}}));

    // The rows run in order, each from the state the previous one left. The empty name between the
    // two users proves that logging out hides the gate camera again, and that the last user's view
    // does not build on what the guard could see.
    const struct {
        const char *who;
        QMap<QString, bool> shows;
    } logins[] = {
        {"", {{gateKey, false}, {yardKey, false}}},
        {"guard", {{gateKey, true}, {yardKey, false}}},
        {"", {{gateKey, false}, {yardKey, false}}},
        {"u4294967295", {{gateKey, true}, {yardKey, true}}},
    };
    for (const auto &l : logins) {
        hub()->setLoginUser(QString::fromLatin1(l.who), true);
        settle();
        EXPECT_EQ(shown(), l.shows) << "logged in: " << l.who;
    }
}
