// A live view in instant playback with the real skin, to one PNG: the time
// bar with its recorded minutes and cursor, the transport buttons, and the
// instant-playback menu opened over the view (under Xvfb: QT_QPA_PLATFORM=xcb).
#include "../../widgets/gallery.h"

#include <config/globalconfig.h>
#include <database/records.h>
#include <dizezaruda/dizezaruda.h>
#include <panels/livepanel.h>
#include <shell/tabwidget.h>
#include <widgets/ovcontainer.h>
#include <widgets/panelseams.h>

#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>

namespace {

// Answers 0 to every container callback, so the tab widget has a container to talk to without a
// main window.
class GalleryContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

// Set while the tabs are built and read again when the picture is taken; the tab widget's panel,
// null when the new tab is no LivePanel.
ORVALITEV2::LivePanel *g_panel = nullptr;
QMenu *g_menu = nullptr;

// Fixed day and UTC, so the bar reads the same whatever the machine's clock or time zone.
QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2024, 3, 10), QTime(hour, minute), Qt::UTC);
}

} // namespace

int main(int argc, char **argv)
{
    // Static because the build lambda captures nothing yet has to reach it.
    static GalleryContainer container;
    ORVALITEV2::PanelSeams seams;
    // Keeps the menu instead of popping it up, which leaves it free to be painted into the picture
    // later.
    seams.popupMenu = [](QMenu *menu, const QPoint &) { g_menu = menu; };
    // Has to live until gallery::run returns, since the menu is asked for inside it.
    ORVALITEV2::PanelSeams::Scope scope(seams);
    return gallery::run(
        argc, argv, "gallery_instantplaybackcontroller",
        [](GUI_SKIN::CSkinEntry *skin) {
            QGlobalConfig *hub = QGlobalConfig::instance();
            hub->setSkin(skin);
            UI::setCurrentSkin(skin);
            container.setSkin(skin);
            // The instant-playback menu opens only for a logged-in user, so one is logged in
            // before the panel exists.
            TySpUserInfo user(new USER_STRUCT);
            user->id = QStringLiteral("operator");
            user->all_access = 1;
            hub->addUser(user, false);
            hub->setLoginUser(QStringLiteral("operator"), false);
            TySpDeviceInfo camera(new DEVICE_INFO);
            camera->SetDeviceType(2);
            camera->SetDeviceName(QStringLiteral("Entrance"));
            hub->addDevice(camera, false, false);

            auto tabs = std::make_unique<TabWidget>(nullptr, &container, nullptr, true);
            g_panel = qobject_cast<ORVALITEV2::LivePanel *>(tabs->addDispPanel(-2));
            if (g_panel) {
                g_panel->setLayoutById(10001);
                // The binding alone: the picture needs no stream.
                g_panel->DispPanel::connectChannel(camera, 0);
                CDizezarUda *surface = g_panel->GetDisplay();
                surface->EnableControl(0, true);
                surface->SetCaption(0, camera->GetDeviceName(true));
                surface->SetEnableInstPlay(0, true);
                // What a newest recording at 10:07 gives for a five-minute start: the bar begins
                // an hour earlier at 9:07, the cursor stands at 10:02.
                surface->SetStartTimeBarTime(0, at(9, 7));
                surface->SetCurTimeBar(0, at(10, 2));
                QMap<qint64, bool> marks;
                // One mark per minute, keyed by epoch seconds; minutes 20 to 34 are false, which
                // leaves a gap from 9:27 through 9:41.
                for (int minute = 0; minute < 60; ++minute)
                    marks[at(9, 7).addSecs(60 * minute).toSecsSinceEpoch()] = minute < 20 || minute > 34;
                surface->SetRecInfo(0, marks);
                surface->SetForwardSpeed(0, 2);
                surface->SetSelect(0);
            }
            tabs->resize(960, 640);
            return std::unique_ptr<QWidget>(std::move(tabs));
        },
        [](QWidget *shown) {
            // At least 200 ms of event handling, so both windows can paint before the screen is
            // grabbed.
            for (int i = 0; i < 20; ++i) {
                QApplication::processEvents();
                QThread::msleep(10);
            }
            // The surface is a window of its own inside the tab: the screen shows both.
            QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(shown->winId());
            if (!g_panel)
                return picture;
            QMouseEvent click(QEvent::MouseButtonPress, QPointF(200, 150), QPointF(200, 150), Qt::RightButton,
                              Qt::RightButton, Qt::NoModifier);
            g_panel->slotInstPlayContextMenu(&click);
            if (g_menu) {
                // The menu was never shown, so it takes its size here before it is grabbed.
                g_menu->adjustSize();
                QPainter painter(&picture);
                painter.drawPixmap(200, 150, g_menu->grab());
            }
            return picture;
        });
}
