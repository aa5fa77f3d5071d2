// The system menu (logged in, logged out and locked), the about box, the
// search login, the time jump dialog and the microphone and speaker volume
// popups, drawn with the real skin to one PNG.
#include "../widgets/gallery.h"

#include <config/globalconfig.h>
#include <dialogs/aduplogindlg.h>
#include <dialogs/micspeakerdialog.h>
#include <playback/timejumpdialog.h>
#include <shell/aboutdlg.h>
#include <shell/titlebarex.h>
#include <widgets/ovcontainer.h>
#include <widgets/skinlook.h>
#include <widgets/vkmenu.h>

#include <QLabel>
#include <QThread>
#include <QTimer>

namespace {
// Answers each callback with 0, so the title bar and about box can be given a container with no
// application behind it.
class GalleryContainer : public OvContainer
{
public:
    quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
};

// Runs the event loop ten times with 10 ms pauses, about 100 ms or more in all. A single pass
// would miss timers and repaints that fall due a little later.
void settle()
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

// The window is shown and left to settle first, so layout and pending events are done before the
// grab. It is hidden, not closed, and still belongs to the caller.
QPixmap shot(QWidget *window)
{
    window->show();
    settle();
    const QPixmap picture = window->grab();
    window->hide();
    return picture;
}

// The menu as the system-menu button opens it.
QPixmap menuShot(ORVALITEV2::TitlebarEx *bar)
{
    QPixmap picture;
    // The timer is armed before the menu opens because slotDisplayMenu is expected to hold control
    // while the menu is up. After 200 ms the lambda grabs the menu and closes it, which lets that
    // call return with picture filled. If there is no menu by then, the result is a null pixmap.
    QTimer::singleShot(200, bar, [bar, &picture] {
        if (QVkMenu *menu = bar->systemMenu()) {
            picture = menu->grab();
            menu->close();
        }
    });
    bar->slotDisplayMenu();
    return picture;
}

using gallery::add;
} // namespace

int main(int argc, char **argv)
{
    // Static, so the lambda can use it without a capture.
    static GalleryContainer container;
    return gallery::run(argc, argv, "gallery_lock", [](GUI_SKIN::CSkinEntry *skin) {
        QGlobalConfig *hub = QGlobalConfig::instance();
        hub->initialize();
        hub->setSkin(skin);
        UI::setCurrentSkin(skin);
        container.setSkin(skin);
        auto gallery = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(gallery.get(), QColor(40, 40, 40));

        QWidget owner;
        owner.resize(600, 43);
        // Declared after owner and so destroyed before it, as a child widget on the stack must be.
        ORVALITEV2::TitlebarEx bar(&owner, &container, 9);
        bar.setGeometry(0, 0, 600, 43);
        owner.show();
        settle();
        hub->setLoginUser(QStringLiteral("admin"), true);
        add(layout, 0, 0, QStringLiteral("system menu, administrator"), menuShot(&bar));
        // An empty user name gives the logged-out state. The administrator is set again afterwards
        // so that the locked menu differs from the first one by the lock alone.
        hub->setLoginUser(QString(), true);
        add(layout, 0, 1, QStringLiteral("system menu, nobody logged in"), menuShot(&bar));
        hub->setLoginUser(QStringLiteral("admin"), true);
        hub->setScreenLocked(true);
        add(layout, 0, 2, QStringLiteral("system menu, locked"), menuShot(&bar));
        // The hub is shared by everything drawn later, so the lock is taken off again; the
        // administrator stays logged in.
        hub->setScreenLocked(false);
        owner.hide();

        ORVALITEV2::AboutDlg about(nullptr, Qt::WindowFlags(), &container, QString());
        ORVALITEV2::AboutDlg::setLicenceFolder(QStringLiteral(ORV_SHELL_FIXTURES));
        about.versionText = QStringLiteral("2.0.1.14");
        about.architectureText = QStringLiteral("32bit");
        about.buildDateText = QStringLiteral("2018.09.11");
        // Called once the licence folder and the three texts are set, so that they are there when
        // the content is built.
        about.buildUi();
        add(layout, 1, 0, QStringLiteral("about"), shot(&about), 3);

        UI::ADUPLogInDlg login(nullptr, QStringLiteral("operator"), QStringLiteral("secret"));
        add(layout, 2, 0, QStringLiteral("search login"), shot(&login));

        UI::QTimeJumpDialog jump(nullptr, QDateTime(QDate(2026, 12, 17), QTime(8, 30, 5), Qt::LocalTime),
                                 QGlobalConfig::instance());
        // The dialog lives on the stack, so Qt must not delete it if it gets closed. The volume
        // popups below need the same.
        jump.setAttribute(Qt::WA_DeleteOnClose, false);
        add(layout, 2, 1, QStringLiteral("time jump"), shot(&jump));

        auto *popups = new QWidget;
        auto *row = new QHBoxLayout(popups);
        row->setContentsMargins(0, 0, 0, 0);
        const struct {
            int type;
            int value;
            bool muted;
        } volumes[] = {{0, 100, false}, {1, 51, false}, {1, 2, true}};
        // Each popup lasts for one pass; its picture stays in a label, which the row layout hands
        // to popups as parent. By the caption, type 0 is the microphone and type 1 the speaker.
        for (const auto &v : volumes) {
            UI::QMicSpeakerDialog popup(nullptr, v.type, 1, 100, v.value, v.muted);
            popup.setAttribute(Qt::WA_DeleteOnClose, false);
            auto *image = new QLabel;
            image->setPixmap(shot(&popup));
            row->addWidget(image);
        }
        layout->addWidget(new QLabel(QStringLiteral("volume: mic 100, speaker 51, speaker 2 muted")), 4, 2);
        // Fetches the caption just added at row 4, column 2; the cast holds because that widget
        // was created as a QLabel.
        static_cast<QLabel *>(layout->itemAtPosition(4, 2)->widget())
            ->setStyleSheet(QStringLiteral("color: white"));
        layout->addWidget(popups, 5, 2, Qt::AlignLeft | Qt::AlignTop);
        return gallery;
    });
}
