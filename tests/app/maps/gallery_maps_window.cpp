// The map tab's windows with the real skin, to one PNG for people to look
// at: a camera's alert with its quick view open beside it, edit mode with
// the properties dock of a selected camera, a filled event dock beside
// named cameras, and a window in view mode with its bottom bar (under Xvfb: QT_QPA_PLATFORM=xcb).
#include "gallery.h"

#include <maps/eventdockwidget.h>
#include <maps/mapcommander.h>
#include <maps/mapgraphicsitems.h>
#include <maps/mapgraphicsview.h>
#include <maps/mapitemdescription.h>
#include <maps/mapwidget.h>
#include <maps/propertiesdockwidget.h>

#include <config/globalconfig.h>
#include <panels/quickviewdlg.h>
#include <session/pdimanageregistry.h>
#include <widgets/iquickview.h>
#include <widgets/ovcontainer.h>

#include <QBuffer>
#include <QPainter>
#include <QPointer>

namespace {

// The quick view as the shell makes it, without a session behind it.
class GalleryQuickView : public IQuickView
{
public:
    explicit GalleryQuickView(QuickViewDlg *dialog) : m_dialog(dialog) {}
    // The wrapper owns the dialog. If Qt has already destroyed it, the QPointer is null and the
    // delete does nothing, so it is never freed twice.
    ~GalleryQuickView() override { delete m_dialog.data(); }
    // Null once the dialog is gone. The forwarding calls below need it alive.
    QWidget *widget() const override { return m_dialog; }
    void setKeepOpenOnFocus(bool on) override { m_dialog->setKeepOpenOnFocus(on); }
    void setItemKey(const QString &key) override { m_dialog->setItemKey(key); }
    QString itemKey() const override { return m_dialog->itemKey(); }
    void showWithTimeout(int seconds) override { m_dialog->showWithTimeout(seconds); }
    void closeWindow() override { m_dialog->closeWindow(); }

private:
    QPointer<QuickViewDlg> m_dialog;
};

// Set on the hub as its container so that an alert can open a real quick view. Other callbacks are
// answered with 0 and have no effect.
class GalleryContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
    QSharedPointer<IQuickView> createQuickView(const TySpDeviceInfo &device, bool live,
                                               const QDateTime &start) override
    {
        // The shared pointer owns the wrapper and the wrapper owns the dialog, so releasing the
        // last reference also destroys the dialog.
        return QSharedPointer<IQuickView>(new GalleryQuickView(
            new QuickViewDlg(device, this, live, start, CPDIManageRegistry::Instance())));
    }
};

// Draws the same walls for each map and varies just the floor colour, which tells the four windows
// apart. The result is an encoded PNG, the form in which the map record takes its picture.
QByteArray floorPlan(const QColor &floor)
{
    QImage image(1280, 720, QImage::Format_RGB32);
    image.fill(floor);
    QPainter p(&image);
    p.setPen(QPen(QColor(60, 66, 74), 8));
    p.drawRect(40, 40, 1200, 640);
    p.drawLine(520, 40, 520, 420);
    p.drawLine(40, 420, 900, 420);
    p.drawLine(900, 260, 900, 680);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

tySpMap makeMap(QGlobalConfig *hub, const QString &key, const QString &name, const QColor &floor)
{
    tySpMap m(new st_map);
    m->_key = key;
    m->_name = name;
    m->_filedata = floorPlan(floor);
    hub->upsertMap(m, false);
    // Callers get the record the hub returns for the key, not the one built here.
    return hub->getMap(key);
}

// The item key joins map and camera name: "Till" on "Store" becomes "{item-Store-Till}", and main
// looks items up by that text. The device key uses the camera name alone, so a name must not
// repeat even on another map.
TySpDeviceInfo addCam(QGlobalConfig *hub, const tySpMap &map, const QString &name, const QPointF &p)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetDeviceType(2);
    d->SetDeviceName(name);
    d->SetUniqueKey(QStringLiteral("{dev-%1}").arg(name));
    // The last part is 10 plus the length of the name: "Entrance" has 8 letters and gets 18. Names
    // of equal length share it.
    d->SetAddress(QStringLiteral("192.168.0.%1").arg(10 + name.size()));
    // The name's length again, as two decimal digits padded with a zero: "Till" gives 04.
    d->SetMacAddress(QStringLiteral("00:1A:2B:3C:4D:%1").arg(name.size(), 2, 10, QLatin1Char('0')));
    d->SetModelName(QStringLiteral("Dome 2M"));
    hub->addDevice(d, false, false);
    tySpMapItem item(new st_map_item);
    item->_map_key = map->_key;
    item->_key = QStringLiteral("{item-%1-%2}").arg(map->_name, name);
    item->_type = MapDescription::kCamType;
    item->_name = name;
    item->_ext_info = MapDescription::makeCamDescription(d->GetUniqueKey(), false, true, 10, p);
    hub->upsertMapItem(item, false);
    return d;
}

// Builds the event record directly, without the event manager. The time is counted back from now,
// so 300 means five minutes ago.
VKDEVICE_EVENT_INFO_T alert(const TySpDeviceInfo &d, int kind, int index, int secondsAgo)
{
    VKDEVICE_EVENT_INFO_T e;
    e.device = d->GetUniqueKey();
    e.type = kind;
    e.value = index;
    e.time = QDateTime::currentDateTime().addSecs(-secondsAgo);
    return e;
}

// Handling one event can queue another, so a single pass may not be enough. Ten passes let such
// chains run out.
void settle()
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    // Static, so it outlives the hub's use of it in this run and the quick views built with it,
    // and the lambdas can reach it without a capture.
    static GalleryContainer container;
    // Filled by the first lambda and read by the second. The pointers own nothing: the tab is the
    // windows' parent.
    static QList<MapWidget *> windows;
    return gallery::run(
        argc, argv, "gallery_maps_window",
        [](GUI_SKIN::CSkinEntry *skin) -> std::unique_ptr<QWidget> {
            QGlobalConfig *hub = QGlobalConfig::instance();
            hub->setSkin(skin);
            UI::setCurrentSkin(skin);
            // A user who may see every camera: a map shows only those.
            TySpUserInfo viewer(new USER_STRUCT);
            viewer->id = QStringLiteral("viewer");
            viewer->all_access = 1;
            hub->addUser(viewer, false);
            hub->setLoginUser(viewer->id, false);
            container.setSkin(skin);
            hub->setContainer(&container);
            hub->m_preference.event_alert = true;

            const tySpMap lobby = makeMap(hub, "{lobby}", "Lobby", QColor(214, 219, 224));
            const tySpMap store = makeMap(hub, "{store}", "Store", QColor(224, 219, 206));
            const tySpMap yard = makeMap(hub, "{yard}", "Yard", QColor(206, 222, 210));
            const tySpMap hall = makeMap(hub, "{hall}", "Hall", QColor(220, 214, 226));
            const TySpDeviceInfo entrance = addCam(hub, lobby, "Entrance", QPointF(260, 520));
            addCam(hub, lobby, "Desk", QPointF(700, 200));
            addCam(hub, store, "Shelves", QPointF(300, 250));
            addCam(hub, store, "Till", QPointF(1000, 500));
            const TySpDeviceInfo gate = addCam(hub, yard, "Gate", QPointF(200, 300));
            const TySpDeviceInfo dock = addCam(hub, yard, "Dock", QPointF(900, 500));
            addCam(hub, hall, "Stairs", QPointF(600, 300));

            auto tab = std::make_unique<QWidget>();
            QGridLayout *layout = gallery::grid(tab.get(), QColor(8, 23, 35));
            layout->setSpacing(4);
            // This order fixes the meaning of windows[0] to windows[3], which the numbered steps
            // below rely on.
            const tySpMap maps[] = {lobby, store, yard, hall};
            for (int i = 0; i < 4; ++i) {
                auto *w = new MapWidget(hub, tab.get());
                w->setIndex(i);
                w->setFixedSize(620, 400);
                w->getMapCommander()->assignMaps({maps[i]});
                // Two per row: window 2 goes to row 1, column 0, and window 3 beside it.
                layout->addWidget(w, i / 2, i % 2);
                windows << w;
            }
            tab->show();
            // The windows are shown and laid out before the alert arrives, so the quick view opens
            // against their final places.
            settle();
            // 1: view mode, an alert on the entrance camera.
            windows[0]->mapView()->sltEventOccur(QStringLiteral("{item-Lobby-Entrance}"), alert(entrance, 2, 0, 0));
            // 2: edit mode, the side panel with the till's properties.
            MapCommander *edit = windows[1]->getMapCommander();
            edit->setAccessMode(eMapAccessEdit);
            edit->setShowSide(true);
            // The key has to match what addCam built from the map's and the camera's names.
            edit->setSelectedMapItem(hub->getMapItem(QStringLiteral("{item-Store-Till}")));
            // 3: view mode with the event dock filled and the cameras' names
            // under them.
            MapCommander *events = windows[2]->getMapCommander();
            events->setShowSide(true);
            events->setShowName(true);
            // These events go straight into the dock's table instead of through the map view,
            // unlike the alert in the first window. They are added oldest first, from 300 down to
            // 5 seconds ago.
            DockEventTableView *table = windows[2]->sidePanel()->eventDock()->tableView();
            table->sltEventOccur(QString(), alert(gate, 2, 0, 300));
            table->sltEventOccur(QString(), alert(dock, 6, 3, 200));
            table->sltEventOccur(QString(), alert(gate, 3, 0, 120));
            table->sltEventOccur(QString(), alert(dock, 20, 0, 60));
            table->sltEventOccur(QString(), alert(gate, 7, 2, 5));
            // 4: one view shown: the bottom bar with its filter and switches.
            windows[3]->sltMapViewModeChange(3, 0);
            settle();
            // Ownership passes to gallery::run. The tab must still be alive when the second lambda
            // uses the window pointers.
            return tab;
        },
        [](QWidget *shown) {
            settle();
            // A grab covers the widget and its children only. The quick view is a window of its
            // own, so it has to be painted in afterwards.
            QPixmap picture = shown->grab();
            // The alert's quick view floats over the tab: drawn where it opened.
            const QSharedPointer<IQuickView> quick = windows[0]->mapView()->quickView("{item-Lobby-Entrance}");
            // Null in two cases, when no quick view exists for the item or when its dialog has
            // been destroyed. Both lead to the message below.
            if (QWidget *dialog = quick ? quick->widget() : nullptr) {
                QPainter p(&picture);
                // The dialog's position is in screen coordinates and the picture's in the tab's.
                // With the tab at (100, 50) and the dialog at (400, 250), it is drawn at (300,
                // 200).
                p.drawPixmap(shown->mapFromGlobal(dialog->pos()), dialog->grab());
            } else {
                // Only reported: the picture is still returned, without the quick view.
                std::fprintf(stderr, "gallery_maps_window: the alert opened no quick view\n");
            }
            return picture;
        });
}
