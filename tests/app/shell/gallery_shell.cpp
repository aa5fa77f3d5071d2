// The shell's own windows drawn with the real skin: the splash, the login
// dialog in its modes, the lock dialog and the exit question, to one PNG.
#include "../widgets/gallery.h"

#include <config/globalconfig.h>
#include <shell/programlogin.h>
#include <shell/splashdialog.h>
#include <widgets/colormessagebox.h>
#include <widgets/skinlook.h>

#include <QLabel>
#include <QThread>

namespace {
// Returns a picture of the window and leaves it hidden but alive; the caller keeps ownership, so
// the dialogs below can sit on the stack.
QPixmap shot(QWidget *window)
{
    window->show();
    // A few frames of the splash animation and the fades settle.
    for (int i = 0; i < 20; ++i) {
        // Timers fire only while events are processed, so the sleep alone would move no animation;
        // twenty passes give them at least 200 ms.
        QApplication::processEvents();
        QThread::msleep(10);
    }
    // Full opacity is set whatever step a fade has reached, and the pass after it delivers the
    // events this causes before the grab.
    window->setWindowOpacity(1.0);
    QApplication::processEvents();
    const QPixmap picture = window->grab();
    window->hide();
    return picture;
}

using gallery::add;
} // namespace

int main(int argc, char **argv)
{
    return gallery::run(argc, argv, "gallery_shell", [](GUI_SKIN::CSkinEntry *skin) {
        // Both holders get the skin before the first window is built, so a constructor that looks
        // it up finds it.
        QGlobalConfig::instance()->setSkin(skin);
        UI::setCurrentSkin(skin);
        auto gallery = std::make_unique<QWidget>();
        QGridLayout *layout = gallery::grid(gallery.get(), QColor(40, 40, 40));

        UI::QSplashDialog splash;
        splash.setProgressText(QStringLiteral("Initialization of Modules..."));
        add(layout, 0, 0, QStringLiteral("splash"), shot(&splash));

        UI::QProgramLogin login;
        // The dialog is a local variable; with this attribute on, a close would delete an object
        // that never came from new. The same holds for the dialogs below.
        login.setAttribute(Qt::WA_DeleteOnClose, false);
        add(layout, 0, 1, QStringLiteral("login"), shot(&login));

        UI::QProgramLogin wrong;
        wrong.setAttribute(Qt::WA_DeleteOnClose, false);
        wrong.setLoginID(QStringLiteral("admin"));
        wrong.setLoginPassword(QStringLiteral("secret"));
        wrong.setNoticeText(QStringLiteral("Invalid User ID or Password"));
        add(layout, 0, 2, QStringLiteral("login, wrong pair"), shot(&wrong));

        UI::QProgramLogin logout;
        logout.setAttribute(Qt::WA_DeleteOnClose, false);
        logout.setLoginState(true);
        logout.setLoginID(QStringLiteral("admin"));
        logout.setLoginIDEnabled(false);
        add(layout, 1, 0, QStringLiteral("log-out confirmation"), shot(&logout));

        UI::QProgramLockLogin lock;
        lock.setAttribute(Qt::WA_DeleteOnClose, false);
        lock.setNoticeText(QStringLiteral("Please Insert your ID or Password"));
        add(layout, 1, 1, QStringLiteral("program lock"), shot(&lock));

        QColorMessageBox question(QColorMessageBox::KindWarning, QString(),
                                  QObject::tr("Are you sure you want to exit the program?"),
                                  QColorMessageBox::YesNo, nullptr, skin);
        question.setAttribute(Qt::WA_DeleteOnClose, false);
        add(layout, 1, 2, QStringLiteral("exit question"), shot(&question));
        // The grid was given pictures, not the dialogs, so these may be destroyed as the lambda
        // returns.
        return gallery;
    });
}
