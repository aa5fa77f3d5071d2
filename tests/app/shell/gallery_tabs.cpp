// The display tabs drawn with the real skin: a tab bar with a hovered and a
// current tab, the drag ghost free and over a drop area, and a detached
// main panel window with its title bar, tabs and side panel, to one PNG.
#include "../widgets/gallery.h"

#include <config/globalconfig.h>
#include <shell/dragwidget.h>
#include <shell/mainpanel.h>
#include <shell/tabbar.h>
#include <shell/tabwidget.h>
#include <shell/titlebarex.h>
#include <widgets/ovcontainer.h>

#include <QLabel>
#include <QMouseEvent>
#include <QThread>

namespace {
// Counts nothing and attaches nothing: the gallery has one main panel.
class GalleryContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

using gallery::shot;

using gallery::add;
} // namespace

int main(int argc, char **argv)
{
    // Outlives the process's static objects: its shared event model leaves
    // the kit's drag registry when it goes, and that registry is one of them.
    static GalleryContainer &container = *new GalleryContainer;
    return gallery::run(argc, argv, "gallery_tabs", [](GUI_SKIN::CSkinEntry *skin) {
        QGlobalConfig::instance()->setSkin(skin);
        UI::setCurrentSkin(skin);
        container.setSkin(skin);
        auto gallery = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(gallery.get(), QColor(40, 40, 40));

        // A tab widget of four displays, the second current.
        TabWidget tabs(nullptr, &container, nullptr, true);
        for (int kind : {-2, 4, 15, 9})
            tabs.addDispPanel(kind);
        tabs.resize(900, 260);
        tabs.show();
        QApplication::processEvents();
        // A click on Playback1 makes it current and shows its close button.
        TabBar *bar = tabs.displayTabBar();
        const QPoint at = bar->tabRect(1).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &release);
        add(layout, 0, 0, QStringLiteral("tab bar, Playback1 current"), shot(&tabs), 2);

        QPixmap *freePixmap = skin->get_pixmap_image(0) ? skin->get_pixmap_image(0)->pixmap : nullptr;
        QPixmap *overPixmap = skin->get_pixmap_image(1) ? skin->get_pixmap_image(1)->pixmap : nullptr;
        const GUI_SKIN::LINEINFO *line = skin->get_skin_line_info(0);
        for (int mode : {0, 1}) {
            DragWidget ghost;
            ghost.setPixmaps(freePixmap, overPixmap);
            if (line) {
                ghost.setBorderColor(line->color);
                ghost.setBorderInset(line->width);
            }
            ghost.setOpacity(TabBar::kGhostOpacity);
            ghost.setMode(quint8(mode));
            add(layout, 1, mode, mode ? QStringLiteral("drag ghost over a drop area")
                                      : QStringLiteral("drag ghost, free"),
                shot(&ghost));
        }

        ORVALITEV2::MainPanel detached(1, nullptr, &container, true);
        detached.initialize(nullptr);
        for (int kind : {7, 8})
            detached.addDisplayTab(kind);
        detached.setTitle(QString());
        detached.resize(1000, 620);
        add(layout, 2, 0, QStringLiteral("detached main panel"), shot(&detached), 2);
        return gallery;
    });
}
