// A live view's PTZ menu with the real skin, to one PNG: the menu as a
// user with the PTZ right opens it on a bound view, and its preset and
// tour sub-menus (under Xvfb: QT_QPA_PLATFORM=xcb).
#include "../../widgets/gallery.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <dizezaruda/dizezarudawindow.h>
#include <panels/livepanel.h>
#include <shell/tabwidget.h>
#include <widgets/ovcontainer.h>
#include <widgets/panelseams.h>
#include <widgets/skinlook.h>
#include <widgets/vkmenu.h>

#include <QAction>
#include <QMouseEvent>

namespace {
// Stands in for the program's container and answers callbacks with 0, which is enough to build a
// tab and a live panel here.
class GalleryContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};
} // namespace

int main(int argc, char **argv)
{
    // Static storage lets the lambda name the container without a capture, and keeps it alive for
    // the widgets that the lambda returns.
    static GalleryContainer container;
    return gallery::run(argc, argv, "gallery_ptzcontroller", [](GUI_SKIN::CSkinEntry *skin) {
        QGlobalConfig *hub = QGlobalConfig::instance();
        hub->setSkin(skin);
        UI::setCurrentSkin(skin);
        container.setSkin(skin);
        TySpUserInfo user(new USER_STRUCT);
        user->id = QStringLiteral("operator");
        // Combines the live right (0x1) with the PTZ right (0x2); without the second the PTZ menu
        // stays shut.
        user->authority = 0x3;
        hub->addUser(user, false);
        hub->setLoginUser(user->id, false);
        TySpDeviceInfo camera(new DEVICE_INFO);
        camera->SetDeviceType(2);
        camera->SetDeviceName(QStringLiteral("Dome"));
        camera->SetPtz(true);
        hub->addDevice(camera, false, false);

        // Filled by the popup hook and still null if the panel refuses to open its menu, so it
        // doubles as the success check below.
        QMenu *popped = nullptr;
        ORVALITEV2::PanelSeams hooks;
        hooks.popupMenu = [&popped](QMenu *menu, const QPoint &) { popped = menu; };
        ORVALITEV2::PanelSeams::Scope seams(hooks);

        auto gallery = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(gallery.get(), QColor(40, 40, 40));
        // The tab only opens the menu; the picture shows the menus alone.
        auto *tabs = new TabWidget(gallery.get(), &container, nullptr, true);
        tabs->hide();
        // The cast yields null if the tab made another kind of panel; the gallery then comes back
        // empty instead of crashing.
        auto *panel = qobject_cast<ORVALITEV2::LivePanel *>(tabs->addDispPanel(-2));
        if (!panel)
            return gallery;
        // The menu needs a selected view that has a device: a free view keeps it shut.
        panel->setViewDeviceKey(0, camera->GetUuid());
        panel->GetDisplay()->SetSelect(0);
        QMouseEvent event(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(100, 100), Qt::RightButton,
                          Qt::NoButton, Qt::NoModifier);
        // The event lives on the stack and the result is read on the next line, so this relies on
        // the slot calling the hook before it returns.
        panel->ptz()->slotPtzContextMenu(&event);
        if (!popped)
            return gallery;
        gallery::add(layout, 0, 0, QStringLiteral("PTZ menu"), gallery::shot(popped));
        const QList<QAction *> entries = popped->actions();
        int column = 1;
        // Plain entries and the separator have no sub-menu and take no column, so Go Preset lands
        // in column 1 and Go Tour in column 2.
        for (QAction *entry : entries) {
            if (QMenu *sub = entry->menu())
                gallery::add(layout, 0, column++, entry->text(), gallery::shot(sub));
        }
        return gallery;
    });
}
