// The real program on an X server of its own, driven as an operator drives
// it: the X server's test extension moves the pointer and presses keys
// (xdotool), a small window-manager tool lists and closes windows, FFmpeg
// takes screenshots. Shared by the program's tests and its benchmark; it
// depends on nothing but Qt.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <functional>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace road {

struct XWindow {
    QString id;
    int width = 0;
    int height = 0;
    QString name;
};

class ProgramDriver
{
public:
    // Until pred holds or timeoutMs has passed, with the event loop turning.
    static bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!pred()) {
            if (deadline.hasExpired())
                return pred();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        return true;
    }

    static QString findExecutable(const char *name)
    {
        for (const QString &dir : QProcessEnvironment::systemEnvironment()
                                      .value(QStringLiteral("PATH"))
                                      .split(QLatin1Char(':'))) {
            const QFileInfo info(dir + QLatin1Char('/') + QLatin1String(name));
            if (info.isExecutable())
                return info.filePath();
        }
        return QString();
    }

    // The X server, and the environment the program and the tools get:
    // windowTool is the window-manager tool, shots the screenshot folder,
    // tmp the program's temporary folder (the key file of its
    // single-instance segment lives there, so runs elsewhere on the
    // machine do not share it).
    bool startDisplay(const QString &windowTool, const QString &shots, const QString &tmp)
    {
        startServer();
        if (m_display.isEmpty())
            return false;
        useDisplay(m_display, windowTool, shots, tmp);
        return true;
    }
    // The same on a display whose server the caller runs.
    void useDisplay(const QString &display, const QString &windowTool, const QString &shots, const QString &tmp)
    {
        m_display = display;
        m_windowTool = windowTool;
        m_shots = shots;
        QDir().mkpath(m_shots);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("DISPLAY"), m_display);
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The X keyboard library reads its keymap strings with strndup past
        // their ends; the strict string check would stop every X client there.
        m_env.insert(QStringLiteral("ASAN_OPTIONS"),
                     QStringLiteral("detect_leaks=0:strict_string_checks=0:abort_on_error=0"));
        m_env.insert(QStringLiteral("TMPDIR"), tmp);
    }

    void stopAll()
    {
        for (QProcess *program : m_programs) {
            if (program->state() != QProcess::NotRunning) {
                program->kill();
                program->waitForFinished(5000);
            }
            delete program;
        }
        m_programs.clear();
        removeLeftSegments();
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    // A killed program leaves its single-instance segment behind, and its
    // key file goes with the temporary folder: without this every run would
    // leave segments on the machine until the system's limit refuses new ones.
    void removeLeftSegments()
    {
        const QDir tmp(m_env.value(QStringLiteral("TMPDIR")));
        if (m_env.value(QStringLiteral("TMPDIR")).isEmpty())
            return;
        for (const QString &name : tmp.entryList({QStringLiteral("qipc_sharedmemory_*")}, QDir::Files)) {
            const QByteArray file = QFile::encodeName(tmp.absoluteFilePath(name));
            const int id = shmget(ftok(file.constData(), 'Q'), 0, 0400);
            shmid_ds info;
            if (id != -1 && shmctl(id, IPC_STAT, &info) == 0 && info.shm_nattch == 0)
                shmctl(id, IPC_RMID, nullptr);
        }
    }

    // Runs a helper on our display; its standard output.
    QByteArray run(const QString &program, const QStringList &args, int *exitCode = nullptr)
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.start(program, args);
        const bool done = process.waitForStarted(5000) && process.waitForFinished(30000);
        if (!done)
            process.kill();
        if (exitCode)
            *exitCode = done ? process.exitCode() : -1;
        return process.readAllStandardOutput();
    }
    QByteArray xdotool(const QStringList &args) { return run(QStringLiteral("xdotool"), args); }

    QList<XWindow> windows()
    {
        QList<XWindow> list;
        for (const QByteArray &line : run(m_windowTool, {QStringLiteral("list")}).split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() < 3)
                continue;
            XWindow w;
            w.id = QString::fromLatin1(parts.at(0));
            w.width = parts.at(1).toInt();
            w.height = parts.at(2).toInt();
            w.name = QString::fromUtf8(line.mid(parts.at(0).size() + parts.at(1).size()
                                                + parts.at(2).size() + 3));
            list << w;
        }
        return list;
    }

    // The first mapped window that pred accepts, within timeoutMs; pollMs
    // between two looks.
    XWindow waitForWindow(const std::function<bool(const XWindow &)> &pred, int timeoutMs, int pollMs = 100)
    {
        XWindow found;
        waitUntil(
            [&] {
                for (const XWindow &w : windows()) {
                    if (pred(w)) {
                        found = w;
                        return true;
                    }
                }
                QThread::msleep(pollMs);
                return false;
            },
            timeoutMs);
        return found;
    }

    QSet<QString> windowIds()
    {
        QSet<QString> ids;
        for (const XWindow &w : windows())
            ids.insert(w.id);
        return ids;
    }

    // A window mapped since before was taken that pred accepts. Tool tips
    // (about 23 pixels high) never count.
    XWindow waitForNewWindow(const QSet<QString> &before,
                             const std::function<bool(const XWindow &)> &pred, int timeoutMs)
    {
        return waitForWindow(
            [&](const XWindow &w) { return !before.contains(w.id) && w.height > 60 && pred(w); },
            timeoutMs);
    }

    bool waitUntilUnmapped(const QString &id, int timeoutMs)
    {
        return waitUntil(
            [&] {
                for (const XWindow &w : windows()) {
                    if (w.id == id) {
                        QThread::msleep(100);
                        return false;
                    }
                }
                return true;
            },
            timeoutMs);
    }

    // Where the window lies on the screen; without a window manager it is
    // its own frame.
    QRect geometry(const QString &id)
    {
        int x = 0, y = 0, width = 0, height = 0;
        const QByteArray out = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        for (const QByteArray &line : out.split('\n')) {
            const int eq = line.indexOf('=');
            const QByteArray key = line.left(eq);
            const int value = line.mid(eq + 1).toInt();
            if (key == "X")
                x = value;
            else if (key == "Y")
                y = value;
            else if (key == "WIDTH")
                width = value;
            else if (key == "HEIGHT")
                height = value;
        }
        return QRect(x, y, width, height);
    }

    // The pointer moves there and the left button goes down and up, through
    // the X server's test extension as a mouse would.
    void click(const QPoint &at, int button = 1)
    {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                 QString::number(at.y()), QStringLiteral("click"), QString::number(button)});
    }

    void doubleClick(const QPoint &at)
    {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                 QString::number(at.y()), QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                 QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    }

    // The left button held from one point to another in steps, as a hand
    // drags; the last steps stay inside the target so that it has answered
    // the drag before the button comes up.
    void drag(const QPoint &from, const QPoint &to)
    {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(from.x()),
                 QString::number(from.y()), QStringLiteral("mousedown"), QStringLiteral("1")});
        constexpr int kSteps = 16;
        for (int i = 1; i <= kSteps + 2; ++i) {
            const double t = std::min(1.0, double(i) / kSteps);
            const QPoint at = from + (to - from) * t + (i > kSteps ? QPoint(i - kSteps, 0) : QPoint());
            xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                     QString::number(at.y())});
        }
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    }

    void key(const QString &keys) { xdotool({QStringLiteral("key"), keys}); }
    void type(const QString &text, int delayMs = 20)
    {
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMs), text});
    }

    // Into a line edit as an operator types: a click, all of its text
    // selected and typed over.
    void typeInto(const QPoint &at, const QString &text)
    {
        click(at);
        key(QStringLiteral("ctrl+a"));
        type(text);
    }

    // Clicks at and waits for the window the click maps (menus, pop-ups
    // and dialogs); its frame, or an empty one.
    QRect clickForWindow(const QPoint &at, int minWidth, int timeoutMs = 30000, int button = 1)
    {
        const QSet<QString> before = windowIds();
        click(at, button);
        // Tool tips are about 23 pixels high, a two-entry list 44.
        const XWindow w = waitForWindow(
            [&](const XWindow &x) { return !before.contains(x.id) && x.width >= minWidth && x.height > 30; },
            timeoutMs);
        return w.id.isEmpty() ? QRect() : geometry(w.id);
    }

    QString windowAt(const QRect &frame)
    {
        for (const XWindow &w : windows()) {
            if (geometry(w.id) == frame)
                return w.id;
        }
        return QString();
    }

    // Until nothing but the main window is mapped (the wait boxes of an
    // apply have gone).
    bool waitForMainOnly(const QString &main, int timeoutMs)
    {
        return waitUntil(
            [&] {
                QThread::msleep(100);
                return waitForNewWindow({main}, [](const XWindow &) { return true; }, 1).id.isEmpty();
            },
            timeoutMs);
    }

    // The message box of a setup step (272 × 132, its one button "Done" at
    // the right of its bottom row) is answered; shot is taken of it.
    bool confirmMessage(const QString &shot)
    {
        const XWindow box =
            waitForWindow([](const XWindow &w) { return w.width == 272 && w.height == 132; }, 30000);
        if (box.id.isEmpty())
            return false;
        screenshot(shot);
        const QRect frame = geometry(box.id);
        click(frame.topLeft() + QPoint(180, 106));
        return waitUntilUnmapped(box.id, 15000);
    }

    // Waits until the login dialog is opaque (it fades in), takes shot of
    // it, types the ID and password and waits for the dialog to go; the
    // main window then, or an empty one. pressReturn, when given, presses
    // the last key itself (to time what follows).
    XWindow logIn(const XWindow &login, const QString &id, const QString &password, const QString &shot,
                  const std::function<void()> &pressReturn = {})
    {
        waitUntil(
            [&] {
                if (run(m_windowTool, {QStringLiteral("opacity"), login.id}).trimmed() == "0xffffffff")
                    return true;
                QThread::msleep(100);
                return false;
            },
            30000);
        if (!shot.isEmpty())
            screenshot(shot);
        // Keys typed before the focus has moved would be lost.
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), login.id});
        type(id, 30);
        key(QStringLiteral("Tab"));
        type(password, 30);
        if (pressReturn)
            pressReturn();
        else
            key(QStringLiteral("Return"));
        if (!waitUntilUnmapped(login.id, 15000))
            return XWindow();
        return waitForWindow(isMain, 10000);
    }

    // What the program and the display show, for a failure's message.
    std::string state(QProcess *program)
    {
        QStringList names;
        for (const XWindow &w : windows())
            names << QStringLiteral("%1 %2x%3 \"%4\"").arg(w.id).arg(w.width).arg(w.height).arg(w.name);
        const QString ended = QStringLiteral("ended (%1)").arg(program->exitCode());
        return QStringLiteral("program %1, output: %2\nwindows on %3: %4")
            .arg(program->state() == QProcess::NotRunning ? ended : QStringLiteral("running"),
                 QString::fromLocal8Bit(program->readAll()), m_display, names.join(QStringLiteral("; ")))
            .toStdString();
    }

    bool screenshot(const QString &name)
    {
        const QString path = m_shots + QLatin1Char('/') + name;
        QFile::remove(path);
        int code = -1;
        run(QStringLiteral("ffmpeg"),
            {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
             QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-video_size"),
             QStringLiteral("1280x800"), QStringLiteral("-i"), m_display, QStringLiteral("-frames:v"),
             QStringLiteral("1"), path},
            &code);
        return code == 0 && QFileInfo(path).size() > 0;
    }
    // The screen as the picture of that name, or a null one.
    QImage screen(const QString &name)
    {
        return screenshot(name) ? QImage(m_shots + QLatin1Char('/') + name) : QImage();
    }

    QProcess *startProgram(const QString &path)
    {
        auto *program = new QProcess;
        program->setProcessEnvironment(m_env);
        program->setProcessChannelMode(QProcess::MergedChannels);
        program->start(path, QStringList());
        m_programs << program;
        program->waitForStarted(10000);
        return program;
    }

    bool finished(QProcess *program, int timeoutMs)
    {
        return waitUntil([&] { return program->state() == QProcess::NotRunning; }, timeoutMs);
    }

    static bool isSplash(const XWindow &w) { return w.width == 630 && w.height == 414; }
    static bool isLogin(const XWindow &w) { return w.name == QLatin1String("Login"); }
    static bool isMain(const XWindow &w) { return w.name == QLatin1String("Orvalite2"); }

    // The main window's title bar (contents margins 1, 1, 1, 0; buttons 42
    // pixels high) holds from the left the 44-pixel flip button and the
    // system-menu button; the administrator's menu has 4-pixel margins,
    // 28-pixel rows and 8-pixel separators: Logout, Lock, -, Setup,
    // Preference, About, -, Exit.
    static QPoint systemMenuButton(const QRect &main) { return main.topLeft() + QPoint(1 + 44 + 20, 1 + 21); }
    static int setupRow() { return 4 + 28 + 28 + 8 + 14; }

    // System menu, Setup: the setup window's frame (its Devices tab is the
    // first one shown), or an empty one.
    QRect openSetup(const QRect &main)
    {
        const QRect menu = clickForWindow(systemMenuButton(main), 100);
        if (menu.isEmpty())
            return QRect();
        return clickForWindow(menu.topLeft() + QPoint(40, setupRow()), 1000, 60000);
    }

    struct CameraForm {
        QString name;
        quint16 webPort = 0;
        quint16 rtspPort = 0;
        QString user;
        QString password;
    };
    // On the setup window's Devices tab: "Add Device", an IP camera typed
    // in as an operator types it, "Test Connection" (its answer's picture is
    // shotPrefix + "test-connection.png"), OK. An empty text when the
    // dialog has gone, else what went wrong. With refused, the camera does
    // not answer: both the test and OK say so (shotPrefix + "ok.png"), and
    // OK registers it all the same.
    QString addCamera(const QRect &setup, const CameraForm &form, const QString &shotPrefix, bool refused = false)
    {
        // "Add Device": the second of the four buttons at the right of the
        // page's top row.
        QRect dialog = clickForWindow(setup.topLeft() + QPoint(setup.width() - 333, 128), 500);
        if (dialog.isEmpty())
            return QStringLiteral("no Add device");
        const QString dialogId = windowAt(dialog);
        // The device type list: its second entry is "IP Camera". A loaded
        // machine can map the dialog before it takes input; a click that
        // opened nothing is given again, as an operator would.
        QRect types;
        for (int attempt = 0; attempt < 4 && types.isEmpty(); ++attempt) {
            const QRect now = dialogId.isEmpty() ? dialog : geometry(dialogId);
            types = clickForWindow(now.topLeft() + QPoint(326, 74), 300, attempt < 3 ? 5000 : 15000);
        }
        if (types.isEmpty())
            return QStringLiteral("no device type list");
        click(types.topLeft() + QPoint(60, 22 + 11));
        // The form of a camera is shorter than a recorder's.
        if (!waitUntil([&] { return geometry(dialogId).height() < dialog.height(); }, 15000))
            return QStringLiteral("no camera form");
        dialog = geometry(dialogId);
        typeInto(dialog.topLeft() + QPoint(326, 116), form.name);
        typeInto(dialog.topLeft() + QPoint(211, 158), QStringLiteral("127.0.0.1"));
        typeInto(dialog.topLeft() + QPoint(182, 200), QString::number(form.webPort));
        typeInto(dialog.topLeft() + QPoint(471, 200), QString::number(form.rtspPort));
        // The protocol list: "TCP" above "HTTP".
        const QRect protocols = clickForWindow(dialog.topLeft() + QPoint(196, 250), 100);
        if (protocols.isEmpty())
            return QStringLiteral("no protocol list");
        click(protocols.topLeft() + QPoint(40, 11));
        if (!waitUntilUnmapped(windowAt(protocols), 15000))
            return QStringLiteral("the protocol list stays");
        typeInto(dialog.topLeft() + QPoint(326, 346), form.user);
        typeInto(dialog.topLeft() + QPoint(326, 388), form.password);
        screenshot(shotPrefix + QStringLiteral("add-device.png"));

        // "Test Connection" logs in to the camera's web pages.
        click(dialog.topLeft() + QPoint(87, dialog.height() - 26));
        if (!confirmMessage(shotPrefix + QStringLiteral("test-connection.png")))
            return QStringLiteral("no answer to Test Connection");
        click(dialog.topLeft() + QPoint(307, dialog.height() - 26));
        if (refused && !confirmMessage(shotPrefix + QStringLiteral("ok.png")))
            return QStringLiteral("OK says nothing of the camera that did not answer");
        if (!waitUntilUnmapped(dialogId, 30000))
            return QStringLiteral("the Add device dialog stays");
        return QString();
    }

    // The setup window's "Save" ("Save Complete", its picture shot), then
    // "Close", and the apply's wait boxes gone.
    bool saveAndCloseSetup(const QRect &setup, const QString &main, const QString &shot)
    {
        click(setup.topLeft() + QPoint(setup.width() - 230, setup.height() - 26));
        if (!confirmMessage(shot))
            return false;
        click(setup.topLeft() + QPoint(setup.width() - 88, setup.height() - 26));
        return waitUntilUnmapped(windowAt(setup), 30000) && waitForMainOnly(main, 30000);
    }

    const QString &display() const { return m_display; }
    const QString &shots() const { return m_shots; }
    const QProcessEnvironment &environment() const { return m_env; }
    void setEnvironment(const QString &name, const QString &value) { m_env.insert(name, value); }

private:
    void startServer()
    {
        // A display number of our own, not the first free one: another X
        // server on the machine that ends while ours starts on the same
        // number takes our socket file with it. One in use ends the server
        // at once, and the next number is tried.
        static int serial = 0;
        const qint64 pid = QCoreApplication::applicationPid();
        for (int attempt = 0; attempt < 20 && m_display.isEmpty(); ++attempt) {
            const int number = 100 + int((pid * 13 + (serial++) * 101) % 20000);
            // A number whose lock or socket file exists belongs to a server
            // that runs (or ran): starting another there would take the
            // socket from its clients.
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))
                || QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
                continue;
            // No reset when the last client leaves: a reset drops every
            // connection still being set up, and the program often connects
            // just as one of our short-lived helpers (a window list, a
            // click) disconnects; it then ends with "could not connect".
            m_server.start(QStringLiteral("Xvfb"),
                           {QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"), QStringLiteral("1"),
                            QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24"),
                            QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
            if (!m_server.waitForStarted(5000))
                return;
            // The server names its display on its standard output once it
            // accepts clients.
            QByteArray reported;
            waitUntil(
                [&] {
                    reported += m_server.readAllStandardOutput();
                    return reported.contains('\n') || m_server.state() == QProcess::NotRunning;
                },
                30000);
            if (reported.contains('\n')) {
                m_display = QStringLiteral(":%1").arg(QString::fromLatin1(reported.trimmed()));
            } else {
                m_server.kill();
                m_server.waitForFinished(5000);
            }
        }
    }

    QProcess m_server;
    QString m_display;
    QProcessEnvironment m_env;
    QString m_windowTool;
    QString m_shots;
    QList<QProcess *> m_programs;
};

} // namespace road
