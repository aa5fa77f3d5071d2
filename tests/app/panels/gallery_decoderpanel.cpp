// The decoder tab drawn with the real skin in a tab widget: the display
// area with the surface's 2 x 2 views, the separator line and the control
// strip with its buttons and page navigator, to one PNG. The surface is a
// window of its own, so the picture is taken from the screen.
#include "../widgets/gallery.h"

#include <config/globalconfig.h>
#include <panels/decoderpanel.h>
#include <shell/ovcontainer.h>
#include <shell/tabwidget.h>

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
        argc, argv, "gallery_decoderpanel",
        [](GUI_SKIN::CSkinEntry *skin) -> std::unique_ptr<QWidget> {
            QGlobalConfig::instance()->setSkin(skin);
            container.setSkin(skin);
            auto tabs = std::make_unique<TabWidget>(nullptr, &container, nullptr, true);
            tabs->addDispPanel(17);
            tabs->resize(960, 560);
            return tabs;
        },
        [](QWidget *shown) {
            for (int i = 0; i < 20; ++i) {
                QApplication::processEvents();
                QThread::msleep(10);
            }
            const QRect area(shown->mapToGlobal(QPoint(0, 0)), shown->size());
            return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                               area.height());
        });
}
