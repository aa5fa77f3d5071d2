// The decoder tab drawn with the real skin in a tab widget: the display
// area with the surface's 2 x 2 views, the separator line and the control
// strip with its buttons and page navigator; beside it the menus of a view
// that shows a monitor of a 16-channel decoder: the view menu, "Layout
// Setting" with its 3x3 sizes, "Audio Output", "Alarm Output", and the
// rotation and digital-zoom menus. The surface is a window of its own, so
// the tab is taken from the screen.
#include "../widgets/gallery.h"

#include <config/globalconfig.h>
#include <database/records.h>
#include <dizezaruda/dizezaruda.h>
#include <panels/decoderpanel.h>
#include <shell/tabwidget.h>
#include <widgets/ovcontainer.h>
#include <widgets/panelseams.h>
#include <widgets/skinlook.h>
#include <widgets/vkmenu.h>

#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>

#include <vector>

namespace {
// Gives the panels a host that does nothing: whatever the arguments, a callback gets 0 and has no
// other effect. The tab widget in main is built on it.
class GalleryContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

// Turns the event loop 20 times with 10 ms between the turns, so at least 200 ms pass. One turn
// would not do: showing a window leads to further events, such as the exposure by the window
// system and the painting after it, which arrive over several turns.
void settle()
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

// Opens the menu, lets it paint, takes its picture and hides it again. The menu is not deleted and
// stays with its owner. Without a menu the result is a null pixmap, so a missing one leaves its
// cell empty instead of ending the run.
QPixmap menuPicture(QMenu *menu)
{
    if (!menu)
        return QPixmap();
    // popup() returns at once. exec() would run its own loop until somebody closed the menu, and
    // the grab below would never be reached.
    menu->popup(QPoint(0, 0));
    settle();
    const QPixmap picture = menu->grab();
    menu->hide();
    return picture;
}

// A decoder of 16 channels with four named monitors; the first is returned.
TySpDeviceInfo addDecoder(QGlobalConfig *hub)
{
    TySpDeviceInfo decoder(new DEVICE_INFO);
    decoder->SetDeviceType(ORVALITEV2::kDecoderDeviceType);
    decoder->SetDeviceName(QStringLiteral("Video wall"));
    decoder->SetDeviceMaxChannel(16);
    hub->addDevice(decoder, false, false);
    QList<TySpDeviceInfo> monitors;
    for (int i = 0; i < 4; ++i) {
        TySpDeviceInfo m(new DEVICE_INFO);
        m->SetDeviceType(ORVALITEV2::kMonitorDeviceType);
        m->SetDeviceName(QStringLiteral("Wall output %1").arg(i + 1));
        m->SetDeviceMaxChannel(16);
        // Channels count from 0 and the names from 1: the monitor called "Wall output 1" has
        // channel 0, the fourth has channel 3.
        m->SetDeviceChannel(i);
        hub->addDevice(m, false, false);
        // The link is kept on both sides: a monitor holds the uuid of the decoder, and the decoder
        // gets the list of monitors once the loop has filled it.
        m->SetParentUuid(decoder->GetUuid());
        monitors << m;
    }
    decoder->SetChildren(monitors);
    return monitors.first();
}

// Hands the surface one ready picture for the view, so no stream and no decoding is needed to fill
// it. The buffer has 64 * 48 * 4 = 12288 bytes, four for each pixel, all pixels alike.
void showPicture(CDizezarUda *surface, int view)
{
    std::vector<uint8_t> bytes(64 * 48 * 4);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        bytes[i] = 0x60;
        bytes[i + 1] = 0x90;
        bytes[i + 2] = 0x40;
        bytes[i + 3] = 0xff;
    }
    _MEDIA_INFO_T m;
    m.view = view;
    m.format = DZ_CODEC_H264;
    m.mediaType = 1;
    m.picture.width = 64;
    m.picture.height = 48;
    m.picture.format = DZ_OUT_RGB32;
    // A line is 64 * 4 = 256 bytes without padding, and 48 such lines make up the 12288 bytes of
    // bufferSize. Size, line size and buffer have to be changed together.
    m.picture.size.out.lineSize = 64 * 4;
    m.picture.size.out.bufferSize = int(bytes.size());
    // This is a bare pointer into the local vector, which is freed when the function returns; the
    // picture data may be used only until then.
    m.picture.data = bytes.data();
    m.width = 64;
    m.height = 48;
    surface->MediaRender(&m, false);
}
} // namespace

int main(int argc, char **argv)
{
    // Static, so that the lambda without captures can name it and it outlives the tab widget that
    // holds a pointer to it.
    static GalleryContainer container;
    // The view menu opens through the panels' seam; the gallery keeps it.
    static QMenu *opened = nullptr;
    ORVALITEV2::PanelSeams seams;
    // Nothing is shown here, only the pointer is kept. The next menu overwrites it, so a picture
    // has to be taken before the next slot is called.
    seams.popupMenu = [](QMenu *menu, const QPoint &) { opened = menu; };
    ORVALITEV2::PanelSeams::Scope scope(seams);
    // The first function builds the tab widget, the second gets that same widget once it is shown
    // and returns the finished picture. The seams stay installed around both, as the scope ends
    // after this call.
    return gallery::run(
        argc, argv, "gallery_decoderpanel",
        [](GUI_SKIN::CSkinEntry *skin) -> std::unique_ptr<QWidget> {
            QGlobalConfig *hub = QGlobalConfig::instance();
            hub->setSkin(skin);
            UI::setCurrentSkin(skin);
            TySpUserInfo user(new USER_STRUCT);
            user->id = QStringLiteral("operator");
            user->all_access = 1;
            hub->addUser(user, false);
            // The login goes by id, so the user has to be in the hub first. It also comes before
            // the tab is built, so the panel is made with a user of full access logged in.
            hub->setLoginUser(QStringLiteral("operator"), false);
            container.setSkin(skin);
            auto tabs = std::make_unique<TabWidget>(nullptr, &container, nullptr, true);
            tabs->addDispPanel(17);
            tabs->resize(960, 560);
            return tabs;
        },
        [](QWidget *shown) {
            const auto grabTab = [shown] {
                // The position is read only after the window has settled, as it may still move
                // while it is being shown. Window 0 means the whole screen, so anything that lies
                // over the tab gets into the picture too.
                settle();
                const QRect area(shown->mapToGlobal(QPoint(0, 0)), shown->size());
                return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                                    area.height());
            };
            auto *tabs = static_cast<TabWidget *>(shown);
            auto *panel = qobject_cast<ORVALITEV2::DecoderPanel *>(tabs->currentWidget());
            // If the current tab is no decoder panel or has no surface, the plain tab is the
            // result; nothing has been assigned by then, so nothing is left to undo.
            if (!panel || !panel->GetDisplay())
                return grabTab();

            const TySpDeviceInfo monitor = addDecoder(QGlobalConfig::instance());
            // View indexes count from 0: index 1 is the view that the board calls "view 2".
            // Device, caption, selection and picture all go to this one view.
            panel->setViewDeviceKey(1, monitor->GetUuid());
            panel->setViewCaption(1, monitor->GetDeviceName(true));
            panel->GetDisplay()->SetSelect(1);
            showPicture(panel->GetDisplay(), 1);
            // Taken before any menu opens: the menus pop up at the top left of the screen and
            // could cover the tab.
            const QPixmap tab = grabTab();
            // Made by hand and passed straight to the slots, so no real pointer has to move. The
            // same event serves all three slots that open a menu through the seam.
            QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                              Qt::RightButton, Qt::NoModifier);
            panel->slotContextMenu(&click);
            const QPixmap viewMenu = menuPicture(opened);
            // This menu and the next three come straight from the panel and not through the seam,
            // so "opened" still holds the view menu here.
            const QPixmap layouts = menuPicture(panel->layoutSettingMenu());
            const QPixmap sizes = menuPicture(panel->layoutSizeMenu(2));
            const QPixmap audio = menuPicture(panel->audioOutputMenu());
            const QPixmap alarms = menuPicture(panel->alarmOutputMenu());
            panel->viewMenu()->slotRotContextMenu(&click);
            const QPixmap rotation = menuPicture(opened);
            panel->viewMenu()->slotDigitalZoomContextMenu(&click);
            const QPixmap zoom = menuPicture(opened);

            QWidget board;
            QGridLayout *grid = gallery::grid(&board, QColor(0x30, 0x30, 0x30));
            gallery::add(grid, 0, 0, QStringLiteral("Decoder tab: view 2 shows a monitor"), tab, 4);
            gallery::add(grid, 1, 0, QStringLiteral("View menu (video, all rights)"), viewMenu);
            gallery::add(grid, 1, 1, QStringLiteral("Layout Setting (16 channels)"), layouts);
            gallery::add(grid, 1, 2, QStringLiteral("3x3"), sizes);
            gallery::add(grid, 1, 3, QStringLiteral("Audio Output"), audio);
            gallery::add(grid, 2, 0, QStringLiteral("Alarm Output (no session: no outputs)"), alarms);
            gallery::add(grid, 2, 1, QStringLiteral("Rotation menu"), rotation);
            gallery::add(grid, 2, 2, QStringLiteral("Digital-zoom menu"), zoom);
            const QPixmap picture = gallery::shot(&board);
            // The assignment and the picture of the view are dropped only now, when all pictures
            // are taken.
            panel->disconnectAll();
            panel->GetDisplay()->ClearVideo(1);
            return picture;
        });
}
