// A live tab with the real skin, to one PNG: the grid of a 4-view page
// with captions and the overlay controls on, the selected view, and the
// control strip with its page navigator (under Xvfb: QT_QPA_PLATFORM=xcb).
#include "../../widgets/gallery.h"

#include <config/globalconfig.h>
#include <dizezaruda/dizezaruda.h>
#include <panels/livepanel.h>
#include <shell/tabwidget.h>
#include <widgets/ovcontainer.h>

#include <QGuiApplication>
#include <QScreen>
#include <QThread>

namespace {
class GalleryContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};
} // namespace

int main(int argc, char **argv)
{
    static GalleryContainer container;
    return gallery::run(
        argc, argv, "gallery_live",
        [](GUI_SKIN::CSkinEntry *skin) {
            QGlobalConfig::instance()->setSkin(skin);
            UI::setCurrentSkin(skin);
            container.setSkin(skin);
            auto tabs = std::make_unique<TabWidget>(nullptr, &container, nullptr, true);
            auto *panel = qobject_cast<ORVALITEV2::LivePanel *>(tabs->addDispPanel(-2));
            if (panel) {
                panel->setLayoutById(10001);
                CDizezarUda *surface = panel->GetDisplay();
                const char *names[] = {"Entrance", "Parking", "Lobby"};
                for (int view = 0; view < 3; ++view) {
                    surface->EnableControl(view, true);
                    surface->SetCaption(view, QString::fromLatin1(names[view]));
                }
                surface->SetSelect(1);
            }
            tabs->resize(960, 640);
            return std::unique_ptr<QWidget>(std::move(tabs));
        },
        [](QWidget *shown) {
            for (int i = 0; i < 20; ++i) {
                QApplication::processEvents();
                QThread::msleep(10);
            }
            // The surface is a window of its own inside the tab: the screen shows both.
            return QGuiApplication::primaryScreen()->grabWindow(shown->winId());
        });
}
