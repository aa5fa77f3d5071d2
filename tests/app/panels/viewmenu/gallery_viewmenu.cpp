// The live view's menu over a view that shows a camera, with the real skin,
// to one PNG: the grid with its selected view and the menu popped up at the
// click (under Xvfb: QT_QPA_PLATFORM=xcb).
#include "../../widgets/gallery.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <panels/livepanel.h>
#include <shell/tabwidget.h>
#include <widgets/ovcontainer.h>
#include <widgets/panelseams.h>

#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QThread>

#include <vector>

namespace {
// Builds a tab widget with one live panel, feeds it a made-up camera picture, opens the view menu
// by a right click and returns a picture of the window with the menu drawn in. main hands
// gallery::run two functions: the first sets up skin, user, camera and panel, the second renders
// and grabs. They share the container, the panel pointer and the picture through static variables,
// so neither needs a capture. The menu arrives through a PanelSeams hook, which has to be
// installed before the click.
class GalleryContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

// Each round handles the pending events and then waits 10 ms, so ten rounds give the window system
// at least 100 ms to map and paint.
void settle(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

// A picture of soft vertical bands, as a camera might send.
std::vector<uint8_t> bands(int w, int h)
{
    // Four bytes per pixel and no padding between rows: 320 by 240 takes 307200 bytes. The cast
    // comes first so that the product is formed as size_t.
    std::vector<uint8_t> bytes(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &bytes[(size_t(y) * w + x) * 4];
            // At width 320 this runs from 90 to 189 and the next line at height 240 from 70 to
            // 129, so neither leaves the range of a byte.
            p[0] = uint8_t(90 + x * 100 / w);
            p[1] = uint8_t(70 + y * 60 / h);
            p[2] = 40;
            p[3] = 0xff;
        }
    return bytes;
}
} // namespace

int main(int argc, char **argv)
{
    static GalleryContainer container;
    // Turns null when the tab widget and its panel are destroyed, so the second function can test
    // it.
    static QPointer<ORVALITEV2::LivePanel> panel;
    static std::vector<uint8_t> picture = bands(320, 240);
    return gallery::run(
        argc, argv, "gallery_viewmenu",
        [](GUI_SKIN::CSkinEntry *skin) {
            QGlobalConfig *hub = QGlobalConfig::instance();
            hub->setSkin(skin);
            // The skin is set everywhere before any widget is made.
            UI::setCurrentSkin(skin);
            container.setSkin(skin);
            TySpUserInfo user(new USER_STRUCT);
            user->id = QStringLiteral("operator");
            user->authority = 8191;
            hub->addUser(user, false);
            hub->setLoginUser(QStringLiteral("operator"), false);
            TySpDeviceInfo camera(new DEVICE_INFO);
            camera->SetDeviceType(2);
            camera->SetDeviceName(QStringLiteral("Entrance"));
            camera->SetPtz(true);
            camera->SetSupportVA(1);
            hub->addDevice(camera, false, false);

            auto tabs = std::make_unique<TabWidget>(nullptr, &container, nullptr, true);
            // The cast gives null if the new panel is not a live panel; the gallery then still
            // shows the bare tab widget.
            panel = qobject_cast<ORVALITEV2::LivePanel *>(tabs->addDispPanel(-2));
            if (panel) {
                panel->setLayoutById(10001);
                panel->setViewDeviceKey(0, camera->GetUuid());
                CDizezarUda *surface = panel->GetDisplay();
                surface->SetCaption(0, camera->GetDeviceName());
                surface->EnableControl(0, true);
                surface->SetSelect(0);
                // Two marks on, to show how checked entries look.
                surface->SetEnableAudio(0, true);
                surface->SetEnableAspectRatio(0, true, 0);
            }
            tabs->resize(960, 640);
            return std::unique_ptr<QWidget>(std::move(tabs));
        },
        [](QWidget *shown) {
            // grabWindow reads the screen, so the window has to be painted by then.
            settle(10);
            QPixmap out = QGuiApplication::primaryScreen()->grabWindow(shown->winId());
            if (!panel)
                return out;
            CDizezarUda *surface = panel->GetDisplay();
            _MEDIA_INFO_T info;
            info.view = 0;
            info.format = DZ_CODEC_H264;
            info.mediaType = 1;
            info.picture.width = 320;
            info.picture.height = 240;
            info.picture.format = DZ_OUT_RGB32;
            // The line and buffer sizes must fit the layout made by bands: 1280 bytes a line, 240
            // lines, 307200 in all.
            info.picture.size.out.lineSize = 320 * 4;
            info.picture.size.out.bufferSize = int(picture.size());
            info.picture.data = picture.data();
            info.width = 320;
            info.height = 240;
            surface->MediaRender(&info, false);
            settle(10);

            // The menu shows where the operator clicked; its picture goes
            // over the grid's at that place.
            QMenu *popped = nullptr;
            ORVALITEV2::PanelSeams seams;
            seams.popupMenu = [&](QMenu *menu, const QPoint &at) {
                popped = menu;
                // popup returns at once, where exec would wait for a choice that nobody makes
                // here.
                menu->popup(at);
            };
            ORVALITEV2::PanelSeams::Scope scope(seams);
            const QPoint click(180, 120);
            QMouseEvent event(QEvent::MouseButtonPress, click, shown->mapToGlobal(click), Qt::RightButton,
                              Qt::RightButton, Qt::NoModifier);
            panel->slotContextMenu(&event);
            settle(20);
            out = QGuiApplication::primaryScreen()->grabWindow(shown->winId());
            if (popped) {
                const QPixmap menu = popped->grab();
                QPainter painter(&out);
                // The menu's place is global and the painter's is relative to the window. With the
                // window at (100, 50) and the menu at (280, 170), it is drawn at (180, 120).
                painter.drawPixmap(popped->geometry().topLeft() - shown->mapToGlobal(QPoint(0, 0)), menu);
                popped->hide();
            } else {
                // The picture is returned all the same, without a menu.
                std::fprintf(stderr, "gallery_viewmenu: no menu popped up\n");
            }
            return out;
        });
}
