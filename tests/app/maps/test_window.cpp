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

class MapAlertTest : public MapWindowTest
{
public:
    void SetUp() override
    {
        MapWindowTest::SetUp();
        cam = camera(QStringLiteral("cam1"));
        item = putCam(map, QStringLiteral("{item-1}"), cam, QPointF(200, 150));
        show(map);
    }
    TySpDeviceInfo cam;
    tySpMapItem item;
};

TEST_F(MapAlertTest, AnAlertBlinksTheItemAndOpensOneQuickViewBesideItWithoutTheFocus)
{
    view->zoomBy(1, 2.0);
    settle();
    const qreal scale = view->transform().m11();
    ASSERT_GT(scale, 0);
    pushEvent(cam, 2);
    ASSERT_TRUE(await([&] { return dialogOf(item->_key) != nullptr; }));
    EXPECT_TRUE(view->mapItem(item->_key)->isBlinking());
    QuickViewDlg *dialog = dialogOf(item->_key);
    EXPECT_EQ(dialog->size(), QSize(232, 202));
    // 25 screen pixels right of and below the anchor, whatever the zoom.
    const QPoint anchor = view->viewport()->mapToGlobal(view->mapFromScene(view->itemPosition(item->_key)));
    EXPECT_LE((dialog->pos() - anchor - QPoint(25, 25)).manhattanLength(), 2);
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(dialog->windowFlags() & (Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dialog->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(dialog->itemKey(), item->_key);

    // A second alert within the time keeps the dialog where it is and
    // starts its countdown again.
    const QPoint placed = dialog->pos();
    for (int tick = 0; tick < 4; ++tick)
        clock().advance(1000);
    EXPECT_LT(dialog->closeCountdown(), 10000);
    pushEvent(cam, 2);
    ASSERT_TRUE(await([&] { return dialog->closeCountdown() == 10000; }));
    EXPECT_EQ(dialogOf(item->_key), dialog);
    EXPECT_EQ(dialog->pos(), placed);
    EXPECT_EQ(view->quickViewCount(), 1);
}

// Each case: what keeps an alert from opening a quick view.
TEST_F(MapAlertTest, NoQuickViewOpensWhereTheAlertIsOff)
{
    const struct {
        const char *name;
        std::function<void(MapAlertTest &)> arrange;
        std::function<void(MapAlertTest &)> undo;
    } cases[] = {
        {"use_alert 0",
         [](MapAlertTest &t) { t.item = t.putCam(t.map, t.item->_key, t.cam, QPointF(200, 150), false); },
         [](MapAlertTest &t) { t.item = t.putCam(t.map, t.item->_key, t.cam, QPointF(200, 150), true); }},
        {"edit mode", [](MapAlertTest &t) { t.commander->setAccessMode(eMapAccessEdit); },
         [](MapAlertTest &t) { t.commander->setAccessMode(eMapAccessView); }},
        {"preference off", [](MapAlertTest &) { QGlobalConfig::instance()->m_preference.event_alert = false; },
         [](MapAlertTest &) { QGlobalConfig::instance()->m_preference.event_alert = true; }},
        {"hidden view", [](MapAlertTest &t) { t.window->hide(); }, [](MapAlertTest &t) { t.window->show(); }},
    };
    for (const auto &c : cases) {
        c.arrange(*this);
        settle();
        // A camera the events still reach proves the event went through.
        const TySpDeviceInfo other = camera(QStringLiteral("witness-%1").arg(c.name));
        // The manager's thread may be through both events before a wait
        // would start, so the count is awaited, not the next signal.
        std::atomic<int> handled{0};
        const QMetaObject::Connection counting = QObject::connect(
            other.data(), &DEVICE_INFO::sigEventOccur, [&handled] { ++handled; });
        pushEvent(cam, 2);
        pushEvent(other, 2);
        const bool reached = await([&] { return handled.load() > 0; });
        QObject::disconnect(counting);
        ASSERT_TRUE(reached) << c.name;
        settle();
        EXPECT_EQ(view->quickViewCount(), 0) << c.name;
        c.undo(*this);
        settle();
    }
    // With its alert off the item still opens a quick view when selected.
    item = putCam(map, item->_key, cam, QPointF(200, 150), false);
    settle();
    commander->setSelectedMapItem(hub()->getMapItem(item->_key));
    settle();
    EXPECT_TRUE(dialogOf(item->_key));
}

TEST_F(MapAlertTest, AClickKeepsTheQuickViewOpenAndClearingTheMapClosesIt)
{
    pushEvent(cam, 2);
    ASSERT_TRUE(await([&] { return dialogOf(item->_key) != nullptr; }));
    QPointer<QuickViewDlg> dialog = dialogOf(item->_key);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(100, 100));
    for (int tick = 0; tick < 15; ++tick)
        clock().advance(1000);
    settle();
    EXPECT_TRUE(dialog->isKept());
    EXPECT_EQ(dialogOf(item->_key), dialog.data());

    commander->clearMap();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->quickViewCount(), 0);
    EXPECT_FALSE(dialog);
}

TEST_F(MapAlertTest, AQuickViewThatReportsClosedLeavesAndGoes)
{
    pushEvent(cam, 2);
    ASSERT_TRUE(await([&] { return dialogOf(item->_key) != nullptr; }));
    QPointer<QuickViewDlg> dialog = dialogOf(item->_key);
    // What the dialog reports when its countdown ends or it is closed.
    emit dialog->signalClosed();
    ASSERT_TRUE(await([&] { return view->quickViewCount() == 0; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
    // The next alert opens a new one.
    pushEvent(cam, 2);
    ASSERT_TRUE(await([&] { return dialogOf(item->_key) != nullptr; }));
}

class MapNavigationTest : public MapWindowTest
{
};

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

    show(map);
    view->mapItem(link->_key)->setImageSelected(true);
    view->menus()->sltActGoToLinkMap();
    settle();
    EXPECT_EQ(commander->getMap()->_key, target->_key);
}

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
    for (MapGraphicsBaseItem *i : view->mapItems())
        i->setImageSelected(true);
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
    ORVALITEV2::MainPanel *window = opened.first();
    EXPECT_TRUE(window->isVisible());
    auto *live = qobject_cast<ORVALITEV2::LivePanel *>(window->tabWidget()->dispPanelAt(0));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->viewsOfDevice(a).size(), 1);
    EXPECT_EQ(live->viewsOfDevice(b).size(), 1);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Only the link selected: nothing opens.
    for (MapGraphicsBaseItem *i : view->mapItems())
        i->setImageSelected(i->getKey() == QLatin1String("{link}"));
    view->alerts()->sltActMultiView();
    settle();
    EXPECT_TRUE(multiViews().isEmpty());
}

TEST_F(MapNavigationTest, AClusterSelectionListsItsMembersUnlessOneHasNoRecord)
{
    const TySpDeviceInfo a = camera(QStringLiteral("a"));
    const TySpDeviceInfo b = camera(QStringLiteral("b"));
    putCam(map, QStringLiteral("{cam-a}"), a, QPointF(300, 200));
    const tySpMapItem second = putCam(map, QStringLiteral("{cam-b}"), b, QPointF(302, 202));
    show(map);
    ASSERT_EQ(view->groupItems().size(), 1);
    const QString cluster = view->groupItems().first()->getKey();
    menus.clear();
    view->menus()->sltItemSelectedChange(cluster, true);
    ASSERT_EQ(menus.size(), 1);
    QStringList texts;
    for (const ORVALITEV2::PanelMenuEntry &e : menus.first())
        texts << e.text;
    EXPECT_EQ(texts, (QStringList{"a", "b"}));

    // The record goes before the view hears of it: no menu.
    ASSERT_TRUE(hub()->deleteMapItem(second, true));
    menus.clear();
    view->menus()->sltItemSelectedChange(cluster, true);
    EXPECT_TRUE(menus.isEmpty());
}

TEST_F(MapNavigationTest, AFitFromTheMiniMapKeepsTheZoomFactor)
{
    show(map);
    view->zoomBy(1, 1.15);
    view->zoomBy(1, 1.15);
    const double zoom = view->zoom();
    view->sltMiniMapCropChangeByMiniMap(QPointF(100, 100), QSizeF(200, 120));
    EXPECT_DOUBLE_EQ(view->zoom(), zoom);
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
    bar->groupCombo()->setCurrentIndex(1);
    bar->groupCombo()->setCurrentIndex(0);
    ASSERT_EQ(filter.count(), 2);
    EXPECT_EQ(filter.at(0).at(0).toStringList(), QStringList{"{group-1}"});
    EXPECT_EQ(filter.at(1).at(0).toStringList(), QStringList());

    // Another map's group leaves the combo as it is; a new one of this map
    // is appended.
    bar->groupCombo()->setCurrentIndex(1);
    filter.clear();
    tySpMapItemGroup foreign(new st_map_item_group);
    foreign->_map_key = QStringLiteral("{other}");
    foreign->_key = QStringLiteral("{group-x}");
    emit commander->sigChangeMapItemGroup(foreign);
    EXPECT_EQ(bar->groupCombo()->currentIndex(), 1);
    EXPECT_EQ(filter.count(), 0);
    ASSERT_TRUE(commander->createMapItemGroup(QStringLiteral("Gates"), Qt::red));
    EXPECT_EQ(bar->groupCombo()->items().size(), 3);

    // In edit mode the bar has no side toggle.
    commander->setAccessMode(eMapAccessEdit);
    EXPECT_FALSE(bar->sideToggle()->isVisible());
    EXPECT_TRUE(bar->accessModeToggle()->isSelected());
    EXPECT_FALSE(window->sidePanel()->eventDock()->isVisible());
    commander->setAccessMode(eMapAccessView);
    EXPECT_TRUE(bar->sideToggle()->isVisible());
    EXPECT_TRUE(window->sidePanel()->eventDock()->isVisible());
}

TEST_F(MapWindowPartsTest, RequestsGoUpWithTheCellIndexAndCloseClearsTheMap)
{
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
    EXPECT_EQ(shown(), (QMap<QString, bool>{{gateKey, true}, {yardKey, true}}));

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
