// A map window's view with the real skin: a floor plan whose overlapping
// cameras collapse into counted clusters in view mode, the same map in edit
// mode with its context menu, and the four map dialogs, drawn to a PNG for
// people to look at.
#include "gallery.h"

#include <maps/addmapdialog.h>
#include <maps/mapcommander.h>
#include <maps/mapgraphicsitems.h>
#include <maps/mapgraphicsview.h>
#include <maps/mapitemdescription.h>
#include <maps/mapitemdialogs.h>

#include <config/globalconfig.h>
#include <widgets/ivoralineedit.h>
#include <widgets/panelseams.h>

#include <QBuffer>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// Fills the global hub with a user, two maps, six cameras and a link, then takes one
// MapGraphicsView through view mode, edit mode and two zoom steps, with a shot after each. Skin,
// login and records go in before the commander gets its map, and pending events run between a
// change and its shot. The shots and the dialogs' pictures end up in one grid widget, which is
// handed back to gallery::run.
QByteArray floorPlan()
{
    QImage image(1280, 720, QImage::Format_RGB32);
    image.fill(QColor(214, 219, 224));
    QPainter p(&image);
    p.setPen(QPen(QColor(60, 66, 74), 8));
    p.drawRect(40, 40, 1200, 640);
    p.drawLine(520, 40, 520, 420);
    p.drawLine(40, 420, 900, 420);
    p.drawLine(900, 260, 900, 680);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(180, 196, 210));
    p.drawRect(560, 80, 300, 300);
    // Painting ends before the image is encoded, so the saved picture is complete and no painter
    // still holds it.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Stores a device, then a map item that refers to it by the device's unique key inside _ext_info.
// Both keys come from the name: "stairs" gives device "{dev-stairs}" and item "{stairs}", so names
// must not repeat.
void addCam(QGlobalConfig *hub, const tySpMap &map, const QString &name, const QPointF &p)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetDeviceType(2);
    d->SetUniqueKey(QStringLiteral("{dev-%1}").arg(name));
    d->SetDeviceName(name);
    hub->addDevice(d, false, false);
    tySpMapItem item(new st_map_item);
    item->_map_key = map->_key;
    item->_key = QStringLiteral("{%1}").arg(name);
    item->_type = MapDescription::kCamType;
    item->_name = name;
    item->_ext_info = MapDescription::makeCamDescription(d->GetUniqueKey(), false, true, 10, p);
    hub->upsertMapItem(item, false);
}

// Sets the size before every shot, so the three pictures match. 640 by 360 is exactly half the
// plan's 1280 by 720 and keeps its proportions.
QPixmap viewShot(MapGraphicsView *view)
{
    view->resize(640, 360);
    return gallery::shot(view);
}

} // namespace

int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_maps_view", [](GUI_SKIN::CSkinEntry *skin) {
        QGlobalConfig *hub = QGlobalConfig::instance();
        hub->setSkin(skin);
        UI::setCurrentSkin(skin);
        // A user who may see every camera: a map shows only those.
        TySpUserInfo viewer(new USER_STRUCT);
        viewer->id = QStringLiteral("viewer");
        viewer->all_access = 1;
        hub->addUser(viewer, false);
        hub->setLoginUser(viewer->id, false);
        // Static so that the hook below can write it without a capture. The edit picture reads it
        // later.
        static QPixmap menuShot;
        // The scope is static, so the replaced hook outlives this lambda instead of ending with
        // it.
        static ORVALITEV2::PanelSeams::Scope seams([] {
            ORVALITEV2::PanelSeams s;
            s.execMenu = [](QMenu *menu, const QPoint &) -> QAction * {
                // The menu is never popped up, so it has to be given its size here before it can
                // be grabbed. The null result means that no entry was chosen.
                menu->adjustSize();
                menuShot = menu->grab();
                return nullptr;
            };
            return s;
        }());
        tySpMap map(new st_map);
        map->_key = QStringLiteral("{floor}");
        map->_name = QStringLiteral("First floor");
        map->_filedata = floorPlan();
        hub->upsertMap(map, false);
        map = hub->getMap(map->_key);
        // This map gets no picture. It serves as the link's target and supplies the link's name
        // and key.
        tySpMap second(new st_map);
        second->_key = QStringLiteral("{second}");
        second->_name = QStringLiteral("Second floor");
        hub->upsertMap(second, false);
        // Three cameras in the lobby and two at the door overlap at this size.
        addCam(hub, map, "lobby-1", {200, 200});
        addCam(hub, map, "lobby-2", {240, 215});
        addCam(hub, map, "lobby-3", {280, 230});
        addCam(hub, map, "door-1", {1000, 520});
        addCam(hub, map, "door-2", {1030, 540});
        addCam(hub, map, "stairs", {700, 560});
        tySpMapItem link(new st_map_item);
        link->_map_key = map->_key;
        link->_key = QStringLiteral("{to-second}");
        link->_type = MapDescription::kLinkMapType;
        link->_name = second->_name;
        link->_ext_info = MapDescription::makeLinkMapDescription(second->_key, {1120, 120});
        hub->upsertMapItem(link, false);

        // The view and a dialog below receive a pointer to the commander. Being static, it is
        // still there when both are destroyed.
        static MapCommander commander(hub);
        commander.setShowName(true);
        auto *view = new MapGraphicsView(&commander);
        view->setFrameShape(QFrame::NoFrame);
        view->resize(640, 360);
        view->show();
        commander.assignMaps({hub->getMap(QStringLiteral("{floor}"))});
        // Lets the work queued by the new map run first, otherwise the shot could show an earlier
        // state.
        QApplication::processEvents();
        const QPixmap clusters = viewShot(view);
        view->show();
        commander.setAccessMode(eMapAccessEdit);
        QApplication::processEvents();
        view->mapItem(QStringLiteral("{stairs}"))->setImageSelected(true);
        // Has to come before the menu is painted into the picture below, because the execMenu hook
        // fills menuShot during this step.
        view->showContextMenu(QPoint(420, 200));
        QPixmap edit = viewShot(view);
        {
            QPainter p(&edit);
            // Drawn at height 20, not at the 200 where the menu was asked for: in a picture 360
            // high that leaves 340 rows for the entries.
            p.drawPixmap(420, 20, menuShot);
        }
        view->show();
        view->sltZoomIn();
        view->sltZoomIn();
        QApplication::processEvents();
        const QPixmap zoomed = viewShot(view);

        // The folder and its picture are deleted when this lambda returns, which is after the
        // dialog using them has been photographed.
        QTemporaryDir dir;
        const QString png = dir.path() + QStringLiteral("/floor.png");
        {
            // The inner block closes the file, so all bytes are written out before the dialog gets
            // the path.
            QFile f(png);
            f.open(QIODevice::WriteOnly);
            f.write(floorPlan());
        }
        AddMapDialog addMap(tySpMap(), nullptr);
        addMap.nameEdit()->setText(QStringLiteral("First floor"));
        addMap.setMapGroups(hub->getMapGroupList(), QString());
        addMap.setImagePath(png);
        AddMapGroupDialog addGroup(tySpMapGroup(), nullptr);
        AddMapItemGroupDialog addItemGroup(nullptr);
        // The group is created before the dialog that is built on the same commander.
        commander.createMapItemGroup(QStringLiteral("north"), QColor(0, 72, 184));
        SetMapItemGroupDialog setGroup(&commander, nullptr);

        auto w = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(w.get(), QColor(8, 23, 35));
        gallery::add(layout, 0, 0, QStringLiteral("view mode: lobby and door cameras clustered, names shown"),
                     clusters);
        gallery::add(layout, 0, 1, QStringLiteral("edit mode, one camera selected, its context menu"), edit);
        gallery::add(layout, 1, 0, QStringLiteral("edit mode zoomed in twice, with the mini map"), zoomed);
        gallery::add(layout, 1, 1, QStringLiteral("\"Add Map\" with a picture"), gallery::shot(&addMap));
        gallery::add(layout, 2, 0, QStringLiteral("\"Add Map Group\""), gallery::shot(&addGroup));
        gallery::add(layout, 2, 1, QStringLiteral("\"Add Item Group\" and \"Set Item Group\""),
                     gallery::shot(&addItemGroup));
        // Sits right under the "Add Item Group" picture without a caption, since the caption above
        // names both dialogs.
        gallery::add(layout, 3, 1, QString(), gallery::shot(&setGroup));
        // The view has no parent, so it is deleted by hand. The grid was given pixmaps, not the
        // view itself.
        delete view;
        return w;
    });
}
