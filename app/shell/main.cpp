// The program's entry: one instance, the main window's start-up, the event
// loop, and an immediate end once the window has shut down.
#include "orvaliteapplication.h"
#include "ovviewer.h"
#include "startupguards.h"

#include <database/activelogdatabase.h>
#include <os/osprocess.h>

#include <QDebug>
#include <QGuiApplication>
#include <QLibrary>
#include <QMessageBox>
#include <QScreen>
#include <QSharedMemory>
#include <QStyleFactory>

#include <exception>
#include <shell/shelllog.h>

int main(int argc, char *argv[])
{
    qSetMessagePattern(QStringLiteral("%{threadid} : %{message}"));
    if (Shell::wantsAutoHighDpiScaling())
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    // Every window draws with the raster engine; without this the first
    // window loads the window system's GL stack only to pick its visual.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);

    QOrvaliteApplication app(argc, argv);
    if (!Shell::acquireSingleInstance(*app.singleInstanceSegment())) {
        QMessageBox::warning(nullptr, QObject::tr("warning"),
                             QObject::tr("Application already running"), QMessageBox::Ok);
        os::TerminateCurrentProcess(1);
    }

    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    Ovviewer *window = Ovviewer::instance();
    window->start();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        window->move(Shell::centredTopLeft(screen->availableGeometry(), window->size()));
    }
    window->show();

    Database::QActiveLogDatabase::instance()->addSystemLog(0, QString());

    // One device plug-in stays mapped for the life of the process.
    const QString preload =
        QStringLiteral("%1/%2").arg(QCoreApplication::applicationDirPath(),
                                    QStringLiteral("Devport5.pdi"));
    QLibrary plugin(preload);
    plugin.load();

    try {
        QApplication::exec();
        Ovviewer::releaseInstance();
        // The segment goes with this process; nothing after the loop may
        // depend on static destructors.
        app.singleInstanceSegment()->detach();
        os::TerminateCurrentProcess(0);
    } catch (const std::exception &error) {
        qCCritical(lcShell) << error.what();
    }
    return 0;
}
