// The map view's context menu on the real hub, by mode, selection and the
// user's rights.
#include "mapviewfixture.h"

namespace {

// The tests set up a mode, a selection and a user, call showContextMenu() and compare the text
// collected in menus: the entries joined by "|", with "-" for a separator. The list is cleared
// before each call, so it holds that one menu.
class MenuTest : public MapViewTest
{
};

TEST_F(MenuTest, ACameraIsOfferedAndOpenedOnlyToAUserWhoMayWatchIt)
{
    const tySpMap m = addMap("{m}", 1000, 1000);
    const tySpMapItem item = putCam(m, "{cam}", QPointF(100, 100));
    // The item's stored description names its device, and that key leads to the camera whose
    // permission is tested.
    const TySpDeviceInfo camera = hub.getDeviceInfoByUniqueKey(MapDescription::camDeviceKey(item->_ext_info));
    ASSERT_TRUE(camera);
    show("{m}");
    commander->setAccessMode(eMapAccessView);
    for (MapGraphicsBaseItem *mapItem : view->mapItems())
        mapItem->setImageSelected(true);
    // Each of the first two cases lacks one of the two conditions, so neither the right nor the
    // allowed device is enough by itself.
    const struct {
        const char *name;
        quint64 rights;
        bool allowed;
        bool offered;
    } cases[] = {
        {"without the Live right", Rights::kPlayback, true, false},
        {"the camera not allowed", Rights::kLive, false, false},
        {"both", Rights::kLive, true, true},
    };
    int users = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TySpUserInfo user(new USER_STRUCT);
        // Each case gets its own user id, map1 to map3, so no rights carry over from the one
        // before.
        user->id = QStringLiteral("map%1").arg(++users);
        user->authority = c.rights;
        if (c.allowed)
            user->allowed_devices.insert(camera->GetUuid(), camera);
        ASSERT_TRUE(hub.addUser(user, false));
        ASSERT_TRUE(hub.setLoginUser(user->id, false));
        menus.clear();
        view->showContextMenu(QPoint(10, 10));
        ASSERT_EQ(menus.size(), 1);
        // Compared with offered in both directions: the two entries must be missing when they are
        // not allowed, not merely present when they are.
        EXPECT_EQ(menus.first().startsWith(QLatin1String("Quick View|Multi View|")), c.offered) << menus.first().toStdString();
    }
}

TEST_F(MenuTest, TheMenuFollowsModeAndSelection)
{
    const tySpMap m = addMap("{m}", 1000, 1000);
    const tySpMap target = addMap("{t}", 100, 100);
    putCam(m, "{cam}", QPointF(100, 100));
    putLink(hub.getMap("{m}"), "{link}", target, QPointF(600, 600));
    // A camera item of a device without video a quick view shows.
    {
        const tySpMapItem item = putCam(hub.getMap("{m}"), "{box}", QPointF(300, 800));
        // The type is changed on the device the hub handed out, before the map is shown.
        hub.getDeviceInfoByUniqueKey(MapDescription::camDeviceKey(item->_ext_info))->SetDeviceType(1);
    }
    // The two endings differ only in the mode they offer to switch to.
    const QString tailView = "SnapShot|Show Group Color|Show Device Name|Show Side Menu|Full Screen|Go To Edit Mode|-|Close Map";
    const QString tailEdit = "SnapShot|Show Group Color|Show Device Name|Show Side Menu|Full Screen|Go To View Mode|-|Close Map";
    // Separators stay even when the entries between them are absent, hence "-|-" in some rows.
    // With a camera and a link selected, Multi View remains while Quick View and Go To Link Map
    // are left out.
    const struct {
        const char *name;
        eMapAccessMode mode;
        QStringList selected;
        QString menu;
    } cases[] = {
        {"none", eMapAccessView, {}, tailView},
        {"one camera", eMapAccessView, {"{cam}"}, "Quick View|Multi View|-|-|" + tailView},
        {"one camera without video", eMapAccessView, {"{box}"}, "-|-|" + tailView},
        {"one link", eMapAccessView, {"{link}"}, "-|Go To Link Map|-|" + tailView},
        {"one camera, editing", eMapAccessEdit, {"{cam}"},
         "Delete Item(s)|-|Set Group|Remove Group(s)|-|Quick View|Multi View|-|-|" + tailEdit},
        {"many, editing", eMapAccessEdit, {"{cam}", "{link}"},
         "Delete Item(s)|-|Set Group|Remove Group(s)|-|Multi View|-|" + tailEdit},
    };
    show("{m}");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        commander->setAccessMode(c.mode);
        // Sets the state of every item, true or false, so the selection of the previous case is
        // undone as well.
        for (MapGraphicsBaseItem *item : view->mapItems())
            item->setImageSelected(c.selected.contains(item->getKey()));
        EXPECT_EQ(view->selectedItemKeys(), c.selected);
        menus.clear();
        view->showContextMenu(QPoint(10, 10));
        EXPECT_EQ(menus, QStringList{c.menu});
    }

    // Without a map the mode, selection and map entries all go, and only the snapshot and the full
    // screen switch remain.
    commander->clearMap();
    menus.clear();
    view->showContextMenu(QPoint(10, 10));
    EXPECT_EQ(menus, QStringList{"SnapShot|Full Screen"}) << "no map";
    commander->setFullMode(true);
    menus.clear();
    view->showContextMenu(QPoint(10, 10));
    EXPECT_EQ(menus, QStringList{"SnapShot|Close Full Screen"});
}

} // namespace
