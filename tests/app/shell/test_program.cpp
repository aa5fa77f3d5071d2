// The real program on an X server of its own: the splash, the login typed
// with xdotool, a window-manager close and the exit code; the system menu,
// Preference, Setup and the exit reached with the mouse only; a second start
// while one runs, and a start after the first was killed; an operator's
// road: a simulated camera registered in the setup window, watched live,
// played back and exported; and its second pass: two cameras in a group and
// a user who may see the first one only; and a switch of user that leaves
// nothing of the last user's cameras on the screen.
#include "programdriver.h"

#include <camera_peer.h>
#include <livepicturecheck.h>
#include <testsupport.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

using road::XWindow;

class ShellProgram : public ::testing::Test, protected road::ProgramDriver
{
protected:
    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "xdotool", "ffmpeg", "sqlite3"}) {
            if (findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        }
        ASSERT_TRUE(startDisplay(orvtest::binDir() + QStringLiteral("/xwmclose"),
                                 QDir(orvtest::binDir()).absoluteFilePath(QStringLiteral("../test-output/shell")),
                                 orvtest::makeTempDir(QStringLiteral("tmp"))))
            << "no X server";
        m_env = environment();
        m_shots = shots();
        m_work = QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_DATA_HOME"))
                 + QStringLiteral("/Orvalite2/MonitoringService");
    }
    void TearDown() override { stopAll(); }

    XWindow logInAsAdministrator(const XWindow &login, const QString &shot)
    {
        return logIn(login, QStringLiteral("admin"), QStringLiteral("kvrtq"), shot);
    }

    QProcess *startProgram()
    {
        QProcess *program = road::ProgramDriver::startProgram(orvtest::binDir() + QStringLiteral("/Orvalite2"));
        EXPECT_EQ(program->state(), QProcess::Running);
        return program;
    }

    QStringList sqlite(const QString &file, const QString &query)
    {
        const QByteArray out = run(QStringLiteral("sqlite3"), {m_work + QLatin1Char('/') + file, query});
        return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // On the setup window: the User tab, a user group "Guards" of the
    // "User" level that may see the first two cameras, and in it the user
    // "guard" (password "night2026") whose Device page holds the camera
    // "Gate" only (found by its name) and, withDeviceGroup, whose Device
    // Group page the first group. Its pictures are shotPrefix + "4-...".
    // An empty text when both dialogs have gone, else what went wrong.
    QString addGuard(const QRect &setup, const QString &shotPrefix, bool withDeviceGroup)
    {
        click(setup.topLeft() + QPoint(222, 81));
        QRect dialog = clickForWindow(setup.topLeft() + QPoint(37, 128), 600);
        if (dialog.isEmpty())
            return QStringLiteral("no Add User Group");
        QString dialogId = windowAt(dialog);
        // The editors' page buttons: Name, Device, then the others.
        const QPoint devicePage = dialog.topLeft() + QPoint(136, 81);
        const QPoint firstRow = dialog.topLeft() + QPoint(49, 186);
        const QPoint moveRight = dialog.topLeft() + QPoint(321, 311);
        const QPoint okButton = dialog.topLeft() + QPoint(413, 584);
        typeInto(dialog.topLeft() + QPoint(291, 143), QStringLiteral("Guards"));
        const QRect levels = clickForWindow(dialog.topLeft() + QPoint(291, 188), 200);
        if (levels.isEmpty())
            return QStringLiteral("no level list");
        // "Administrator", then "User".
        click(levels.topLeft() + QPoint(40, 52));
        if (!waitUntilUnmapped(windowAt(levels), 15000))
            return QStringLiteral("the level list stays");
        click(devicePage);
        click(firstRow);
        click(firstRow + QPoint(0, 34));
        click(moveRight);
        click(dialog.topLeft() + QPoint(227, 81));
        EXPECT_TRUE(screenshot(shotPrefix + QStringLiteral("4-group-rights.png")));
        click(okButton);
        if (!waitUntilUnmapped(dialogId, 15000))
            return QStringLiteral("the Add User Group dialog stays");

        // "Add User" in that group.
        dialog = clickForWindow(setup.topLeft() + QPoint(926, 128), 600);
        if (dialog.isEmpty())
            return QStringLiteral("no Add User");
        dialogId = windowAt(dialog);
        typeInto(dialog.topLeft() + QPoint(283, 189), QStringLiteral("Guard"));
        typeInto(dialog.topLeft() + QPoint(283, 235), QStringLiteral("guard"));
        typeInto(dialog.topLeft() + QPoint(283, 281), QStringLiteral("night2026"));
        typeInto(dialog.topLeft() + QPoint(283, 327), QStringLiteral("night2026"));
        EXPECT_TRUE(screenshot(shotPrefix + QStringLiteral("4-user.png")));
        click(devicePage);
        typeInto(dialog.topLeft() + QPoint(142, 143), QStringLiteral("Gate"));
        click(firstRow);
        click(moveRight);
        EXPECT_TRUE(screenshot(shotPrefix + QStringLiteral("4-user-device.png")));
        if (withDeviceGroup) {
            click(dialog.topLeft() + QPoint(242, 81));
            click(dialog.topLeft() + QPoint(44, 186));
            click(moveRight);
            EXPECT_TRUE(screenshot(shotPrefix + QStringLiteral("4-user-group.png")));
        }
        click(dialog.topLeft() + QPoint(449, 81));
        EXPECT_TRUE(screenshot(shotPrefix + QStringLiteral("4-user-rights.png")));
        click(okButton);
        if (!waitUntilUnmapped(dialogId, 15000))
            return QStringLiteral("the Add User dialog stays");
        EXPECT_TRUE(screenshot(shotPrefix + QStringLiteral("4-users.png")));
        return QString();
    }

    QProcessEnvironment m_env;
    QString m_shots;
    QString m_work;
};

} // namespace

TEST_F(ShellProgram, SplashLoginAndWindowManagerClose)
{
    QProcess *program = startProgram();
    const XWindow splash = waitForWindow(isSplash, 30000);
    ASSERT_FALSE(splash.id.isEmpty()) << state(program);
    EXPECT_TRUE(screenshot(QStringLiteral("splash.png")));

    const XWindow login = waitForWindow(isLogin, 30000);
    ASSERT_FALSE(login.id.isEmpty()) << state(program);
    const XWindow main = logInAsAdministrator(login, QStringLiteral("login.png"));
    ASSERT_FALSE(main.id.isEmpty()) << state(program);
    EXPECT_TRUE(screenshot(QStringLiteral("main.png")));
    int code = -1;
    run(orvtest::binDir() + QStringLiteral("/xwmclose"), {QStringLiteral("close"), main.id}, &code);
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(finished(program, 60000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0) << program->readAll().toStdString();

    const QStringList rows =
        sqlite(QStringLiteral("activeLogDatabase.db3"),
               QStringLiteral("SELECT category, log FROM tlb_log ORDER BY seq"));
    ASSERT_GE(rows.size(), 4);
    EXPECT_EQ(rows.first(), QStringLiteral("0|0"));
    EXPECT_EQ(rows.last(), QStringLiteral("0|1"));
    EXPECT_TRUE(rows.contains(QStringLiteral("0|4")));
    EXPECT_TRUE(rows.contains(QStringLiteral("1|0")));
    EXPECT_LT(rows.indexOf(QStringLiteral("0|4")), rows.indexOf(QStringLiteral("0|1")));

    const QStringList favorite = sqlite(
        QStringLiteral("configDatabase.db3"),
        QStringLiteral("SELECT _value FROM tbl_informations WHERE _key = 'RESTORE_FAVORITE'"));
    const QString text = favorite.join(QLatin1Char('\n'));
    EXPECT_EQ(text.count(QStringLiteral("<Panel")), 1) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("kvrtq")));
}

TEST_F(ShellProgram, SecondStartGivesWayAndAKilledFirstDoesNot)
{
    QProcess *first = startProgram();
    ASSERT_FALSE(waitForWindow(isSplash, 30000).id.isEmpty()) << state(first);

    QProcess *second = startProgram();
    const XWindow warning = waitForWindow(
        [](const XWindow &w) { return w.name == QLatin1String("warning"); }, 30000);
    ASSERT_FALSE(warning.id.isEmpty());
    EXPECT_TRUE(screenshot(QStringLiteral("already-running.png")));
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), warning.id});
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(finished(second, 15000));
    EXPECT_EQ(second->exitCode(), 1);

    first->kill();
    ASSERT_TRUE(finished(first, 15000));
    QProcess *third = startProgram();
    EXPECT_FALSE(waitForWindow(isSplash, 30000).id.isEmpty()) << state(third);
    EXPECT_FALSE(finished(third, 100));
}

TEST_F(ShellProgram, WindowManagerClosesDuringTheLoginAsk)
{
    QProcess *program = startProgram();
    const XWindow login = waitForWindow(isLogin, 60000);
    ASSERT_FALSE(login.id.isEmpty()) << state(program);
    const XWindow main = waitForWindow(isMain, 10000);
    ASSERT_FALSE(main.id.isEmpty());
    const QString tool = orvtest::binDir() + QStringLiteral("/xwmclose");
    const auto others = [&](const XWindow &w) {
        return w.id != login.id && w.id != main.id && w.width > 100;
    };

    // The login dialog blocks the main window: its close is not for it.
    run(tool, {QStringLiteral("close"), main.id});
    EXPECT_FALSE(finished(program, 1000));
    // Closing the dialog asks whether to exit; dismissing that keeps both.
    run(tool, {QStringLiteral("close"), login.id});
    const XWindow question = waitForWindow(others, 15000);
    ASSERT_FALSE(question.id.isEmpty());
    EXPECT_TRUE(screenshot(QStringLiteral("exit-question.png")));
    run(tool, {QStringLiteral("close"), question.id});
    EXPECT_TRUE(orvtest::waitUntil(
        [&] {
            QThread::msleep(100);
            return waitForWindow(others, 1).id.isEmpty();
        },
        15000));
    EXPECT_FALSE(waitForWindow(isLogin, 1000).id.isEmpty());
    EXPECT_NE(program->state(), QProcess::NotRunning);
}

TEST_F(ShellProgram, TheAdministratorReachesPreferenceAndSetupWithTheMouseAndExits)
{
    QProcess *program = startProgram();
    const XWindow login = waitForWindow(isLogin, 60000);
    ASSERT_FALSE(login.id.isEmpty()) << state(program);
    const XWindow main = logInAsAdministrator(login, QStringLiteral("mouse-1-login.png"));
    ASSERT_FALSE(main.id.isEmpty()) << state(program);
    const QRect frame = geometry(main.id);
    ASSERT_FALSE(frame.isEmpty()) << state(program);
    EXPECT_TRUE(screenshot(QStringLiteral("mouse-2-main.png")));

    // The main title bar (contents margins 1, 1, 1, 0; buttons 42 pixels
    // high) holds from the left the 44-pixel flip button and the system-menu
    // button, and at its right end the 44-pixel close button.
    const QPoint menuButton = frame.topLeft() + QPoint(1 + 44 + 20, 1 + 21);
    const QPoint closeButton(frame.x() + frame.width() - 1 - 22, frame.y() + 1 + 21);
    // The administrator's menu: 4-pixel margins, 28-pixel rows and 8-pixel
    // separators: Logout, Lock, -, Setup, Preference, About, -, Exit.
    const int setupRow = 4 + 28 + 28 + 8 + 14;
    const int preferenceRow = setupRow + 28;
    const auto openMenu = [&](const QString &shot) {
        const QSet<QString> before = windowIds();
        click(menuButton);
        const XWindow menu = waitForNewWindow(before, [](const XWindow &) { return true; }, 15000);
        if (menu.id.isEmpty())
            return QRect();
        EXPECT_TRUE(screenshot(shot));
        return geometry(menu.id);
    };

    // The menu opens just below the system-menu button's left corner.
    QRect menu = openMenu(QStringLiteral("mouse-3-system-menu.png"));
    ASSERT_FALSE(menu.isEmpty()) << "no system menu; " << state(program);
    EXPECT_EQ(menu.topLeft(), frame.topLeft() + QPoint(1 + 44, 42));
    ASSERT_EQ(menu.height(), 4 + 6 * 28 + 2 * 8 + 4);

    QSet<QString> before = windowIds();
    click(menu.topLeft() + QPoint(40, preferenceRow));
    const XWindow preference = waitForNewWindow(
        before, [&](const XWindow &w) { return w.id != main.id && w.width > 300; }, 30000);
    ASSERT_FALSE(preference.id.isEmpty()) << "no Preference; " << state(program);
    EXPECT_TRUE(screenshot(QStringLiteral("mouse-4-preference.png")));
    // Its close button: 42 pixels square at the title bar's right end
    // (contents margins 1, 1, 1, 0).
    const QRect box = geometry(preference.id);
    click(QPoint(box.x() + box.width() - 1 - 21, box.y() + 1 + 21));
    ASSERT_TRUE(waitUntilUnmapped(preference.id, 15000)) << state(program);
    EXPECT_TRUE(screenshot(QStringLiteral("mouse-5-preference-closed.png")));

    menu = openMenu(QStringLiteral("mouse-6-system-menu.png"));
    ASSERT_FALSE(menu.isEmpty()) << "no system menu the second time; " << state(program);
    before = windowIds();
    click(menu.topLeft() + QPoint(40, setupRow));
    // A wait box comes and goes before the setup window, which nearly
    // fills the screen.
    const XWindow setup = waitForNewWindow(
        before, [&](const XWindow &w) { return w.id != main.id && w.width > 1000; }, 60000);
    ASSERT_FALSE(setup.id.isEmpty()) << "no Setup; " << state(program);
    EXPECT_TRUE(screenshot(QStringLiteral("mouse-7-setup.png")));
    // A camera typed in whose web port nobody listens on: "Test Connection"
    // and OK both say that it did not answer; it is registered and saved
    // all the same.
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        const QRect frame = geometry(setup.id);
        const QString added = addCamera(frame, {QStringLiteral("Far"), port, port, QStringLiteral("admin"),
                                                QStringLiteral("secret")},
                                        QStringLiteral("mouse-7-far-"), true);
        ASSERT_TRUE(added.isEmpty()) << added.toStdString() << "; " << state(program);
        click(frame.topLeft() + QPoint(frame.width() - 230, frame.height() - 26));
        ASSERT_TRUE(confirmMessage(QStringLiteral("mouse-7-far-saved.png"))) << state(program);
    }
    // Its Close button: 134 × 34 at the right of the 50-pixel button row
    // (margins 20, 8, 20, 8) inside the window's 1-pixel margin.
    const QRect window = geometry(setup.id);
    click(QPoint(window.x() + window.width() - 1 - 20 - 67,
                 window.y() + window.height() - 1 - 8 - 17));
    ASSERT_TRUE(waitUntilUnmapped(setup.id, 30000)) << state(program);
    // The apply's wait box goes too.
    EXPECT_TRUE(orvtest::waitUntil(
        [&] {
            QThread::msleep(100);
            return waitForNewWindow({main.id}, [](const XWindow &) { return true; }, 1).id.isEmpty();
        },
        30000))
        << state(program);
    EXPECT_TRUE(screenshot(QStringLiteral("mouse-8-setup-closed.png")));

    // Lock, then UnLock, by the menu's second row: each asks the
    // administrator's login in a dialog of its own (Lock: the ID field has
    // the focus, Tab goes on to the password; UnLock: the ID is the user's,
    // greyed, and the password field is clicked; Return is OK). Locked, the
    // menu holds Logout and UnLock only.
    const int lockRow = 4 + 28 + 14;
    const auto answerLock = [&](const QString &shot, bool asksId) {
        const QSet<QString> shown = windowIds();
        click(menu.topLeft() + QPoint(40, lockRow));
        const XWindow dialog = waitForNewWindow(
            shown, [&](const XWindow &w) { return w.id != main.id && w.width > 300; }, 30000);
        if (dialog.id.isEmpty())
            return false;
        EXPECT_TRUE(screenshot(shot));
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog.id});
        if (asksId) {
            type(QStringLiteral("admin"), 30);
            key(QStringLiteral("Tab"));
            type(QStringLiteral("kvrtq"), 30);
        } else {
            // The password field's middle: 190 across and 105 down from
            // the dialog's corner, under the title bar and the ID row.
            typeInto(geometry(dialog.id).topLeft() + QPoint(190, 105), QStringLiteral("kvrtq"));
        }
        key(QStringLiteral("Return"));
        return waitUntilUnmapped(dialog.id, 15000);
    };
    menu = openMenu(QStringLiteral("mouse-8-lock-menu.png"));
    ASSERT_FALSE(menu.isEmpty()) << "no system menu for Lock; " << state(program);
    ASSERT_TRUE(answerLock(QStringLiteral("mouse-8-lock.png"), true)) << "no Program Lock; " << state(program);
    menu = openMenu(QStringLiteral("mouse-8-locked-menu.png"));
    ASSERT_FALSE(menu.isEmpty()) << "no system menu while locked; " << state(program);
    EXPECT_EQ(menu.height(), 4 + 2 * 28 + 4);
    ASSERT_TRUE(answerLock(QStringLiteral("mouse-8-unlock.png"), false)) << "no Program UnLock; " << state(program);
    menu = openMenu(QStringLiteral("mouse-8-unlocked-menu.png"));
    ASSERT_FALSE(menu.isEmpty()) << "no system menu after UnLock; " << state(program);
    EXPECT_EQ(menu.height(), 4 + 6 * 28 + 2 * 8 + 4);
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntilUnmapped(windowAt(menu), 15000)) << state(program);

    before = windowIds();
    click(closeButton);
    const XWindow question = waitForNewWindow(
        before, [&](const XWindow &w) { return w.id != main.id; }, 15000);
    ASSERT_FALSE(question.id.isEmpty()) << "no exit question; " << state(program);
    EXPECT_TRUE(screenshot(QStringLiteral("mouse-9-exit-question.png")));
    // Yes and No (140 × 34, 8 apart) are centred in the bottom row (margins
    // 8 above and below) inside a 1-pixel frame.
    const QRect ask = geometry(question.id);
    click(QPoint(ask.x() + ask.width() / 2 - 4 - 70, ask.y() + ask.height() - 1 - 8 - 17));
    ASSERT_TRUE(finished(program, 60000)) << state(program);
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0) << program->readAll().toStdString();
}

namespace {

// The simulated camera of the road: its web CGI, its recordings replayed
// over RTSP and, on the same RTSP port, GStreamer's live main and second
// streams, behind the login an operator types in.
struct RoadCamera {
    livepicture::RtspPeer live;
    camtest::CameraSim web;
    quint16 rtspPort = 0;

    bool start(const QString &recordings, const QString &pattern = QStringLiteral("ball"))
    {
        if (!live.start({QStringLiteral("--camera-paths"), QStringLiteral("--auth"), QStringLiteral("digest"),
                         QStringLiteral("--user"), QStringLiteral("admin"), QStringLiteral("--password"),
                         QStringLiteral("secret"), QStringLiteral("--width"), QStringLiteral("640"),
                         QStringLiteral("--height"), QStringLiteral("360"), QStringLiteral("--kbps"),
                         QStringLiteral("1500"), QStringLiteral("--pattern"), pattern}))
            return false;
        // The login check of the setup window answers Basic only.
        if (!web.start({QStringLiteral("--auth"), QStringLiteral("basic"), QStringLiteral("--user"),
                        QStringLiteral("admin"), QStringLiteral("--password"), QStringLiteral("secret"),
                        QStringLiteral("--recordings"), recordings, QStringLiteral("--rtsp-port"),
                        QStringLiteral("0"), QStringLiteral("--rtsp-auth"), QStringLiteral("digest"),
                        QStringLiteral("--live-rtsp"), QString::number(live.port())}))
            return false;
        // The network settings page, which the login check reads.
        if (!web.control(QStringLiteral("/sim/page?path=/system/network.php&status=200&body=T0s")))
            return false;
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("RTSP READY (\\d+)")).match(QString::fromUtf8(web.log()));
        rtspPort = m.hasMatch() ? quint16(m.captured(1).toUInt()) : 0;
        return rtspPort != 0;
    }
    // path: "/1/stream1", the main stream, or "/1/stream3", the second.
    QString liveUrl(const QString &path) const
    {
        return QStringLiteral("rtsp://admin:secret@127.0.0.1:%1%2").arg(live.port()).arg(path);
    }
};

// The NAL units of an H.264 byte stream.
struct NalUnit {
    int begin;    // its start code
    int payload;  // its header byte
};

QList<NalUnit> nalUnits(const QByteArray &stream)
{
    const QByteArray startCode("\0\0\1", 3);
    QList<NalUnit> units;
    for (int at = stream.indexOf(startCode); at >= 0; at = stream.indexOf(startCode, at + 3))
        units << NalUnit{at > 0 && stream[at - 1] == '\0' ? at - 1 : at, at + 3};
    return units;
}

int nalType(const QByteArray &stream, const NalUnit &unit)
{
    return unit.payload < stream.size() ? stream[unit.payload] & 0x1f : 0;
}

// A slice that starts a picture: first_mb_in_slice is 0 exactly when its
// Exp-Golomb code starts with 1.
bool firstSlice(const QByteArray &stream, const NalUnit &unit)
{
    return unit.payload + 1 < stream.size() && (uchar(stream[unit.payload + 1]) & 0x80);
}

// An H.264 byte stream with one access unit per picture. The camera's
// payloader repeats the parameter sets before every slice of a key frame,
// and a parameter set after a slice starts a new access unit: FFmpeg, from
// the RTSP session as from a byte stream, then decoded some key frames
// short of slices ("corrupt decoded frame"), and the pictures up to the next
// key frame were smeared where the view's were whole. A parameter set whose
// next slice continues a picture (its first macroblock is not 0) is left out.
QByteArray wholePictures(const QByteArray &stream)
{
    const QList<NalUnit> units = nalUnits(stream);
    QByteArray out;
    for (int i = 0; i < units.size(); ++i) {
        const int end = i + 1 < units.size() ? units[i + 1].begin : stream.size();
        const int type = nalType(stream, units[i]);
        bool repeat = false;
        for (int j = i + 1; (type == 7 || type == 8) && j < units.size(); ++j) {
            const int t = nalType(stream, units[j]);
            if (t >= 1 && t <= 5) {
                repeat = !firstSlice(stream, units[j]);
                break;
            }
        }
        if (!repeat)
            out += stream.mid(units[i].begin, end - units[i].begin);
    }
    return out;
}

// The pictures an H.264 byte stream holds.
int pictureCount(const QByteArray &stream)
{
    int count = 0;
    for (const NalUnit &unit : nalUnits(stream)) {
        const int t = nalType(stream, unit);
        count += t >= 1 && t <= 5 && firstSlice(stream, unit) ? 1 : 0;
    }
    return count;
}

// The part of a view's picture that no caption or clock covers.
QImage band(const QImage &picture)
{
    return picture.copy(0, 16, picture.width(), picture.height() - 16 - 18);
}

} // namespace

TEST_F(ShellProgram, AnOperatorsRoadByMouse)
{
    const QDate today = QDate::currentDate();
    RoadCamera camera;
    // The night's recordings, until six in the morning.
    ASSERT_TRUE(camera.start(QStringLiteral("%1T00:00/%1T06:00").arg(today.toString(Qt::ISODate))));
    const QString road = QStringLiteral("road/");
    QDir(m_shots).mkpath(QStringLiteral("road"));

    // The home of a desktop user has its pictures and videos folders.
    const QString pictures = m_env.value(QStringLiteral("HOME")) + QStringLiteral("/Pictures");
    ASSERT_TRUE(QDir().mkpath(pictures));
    const QString videos = m_env.value(QStringLiteral("HOME")) + QStringLiteral("/Videos");
    ASSERT_TRUE(QDir().mkpath(videos));

    // 1. A fresh work folder; the administrator logs in.
    QProcess *program = startProgram();
    const XWindow login = waitForWindow(isLogin, 60000);
    ASSERT_FALSE(login.id.isEmpty()) << state(program);
    const QRect loginFrame = geometry(login.id);
    const XWindow main = logInAsAdministrator(login, road + QStringLiteral("1-login.png"));
    ASSERT_FALSE(main.id.isEmpty()) << state(program);
    const QRect frame = geometry(main.id);
    ASSERT_FALSE(frame.isEmpty());
    // The main window is drawn where the dialog was: its picture is gone.
    const QImage loginPicture = QImage(m_shots + QLatin1Char('/') + road + QStringLiteral("1-login.png")).copy(loginFrame);
    ASSERT_FALSE(loginPicture.isNull());
    EXPECT_TRUE(orvtest::waitUntil(
        [&] { return screen(road + QStringLiteral("1-main.png")).copy(loginFrame) != loginPicture; }, 15000))
        << "the login's picture stays on the screen";

    // 2. System menu, Setup; the Devices tab is the first one shown.
    const QRect menu = clickForWindow(frame.topLeft() + QPoint(1 + 44 + 20, 1 + 21), 100);
    ASSERT_FALSE(menu.isEmpty()) << "no system menu; " << state(program);
    const QRect setup = clickForWindow(menu.topLeft() + QPoint(40, 4 + 28 + 28 + 8 + 14), 1000, 60000);
    ASSERT_FALSE(setup.isEmpty()) << "no Setup; " << state(program);
    EXPECT_TRUE(screenshot(road + QStringLiteral("2-setup.png")));

    // "Add Device": the camera typed in, "Test Connection" says
    // "Successfully Connected", OK.
    const QString added =
        addCamera(setup, {QStringLiteral("Gate"), camera.web.port(), camera.rtspPort, QStringLiteral("admin"),
                          QStringLiteral("secret")},
                  road + QStringLiteral("2-"));
    ASSERT_TRUE(added.isEmpty()) << added.toStdString() << "; " << state(program);
    EXPECT_TRUE(camera.web.waitFor(QStringLiteral("^REQ /system/network.php auth=basic status=200$"), 1, 15000))
        << camera.web.log().constData();
    EXPECT_TRUE(screenshot(road + QStringLiteral("2-registered.png")));

    // "Save" ("Save Complete"), then "Close".
    ASSERT_TRUE(saveAndCloseSetup(setup, main.id, road + QStringLiteral("2-saved.png"))) << state(program);

    // 3. The side panel's "Devices" section opens on the camera; a double
    // click connects it to the current view, the first.
    click(frame.topLeft() + QPoint(73, 108));
    const QPoint gate = frame.topLeft() + QPoint(80, 141);
    // Its row is greyed out (and takes no click) until the camera's status
    // has come in: then its icon is drawn light. (The left half of the icon:
    // the next section's title starts right of it when the row is missing.)
    const QRect icon(frame.topLeft() + QPoint(38, 134), QSize(9, 11));
    const auto lit = [&](const QString &name) {
        const QImage shot =
            screenshot(road + name) ? QImage(m_shots + QLatin1Char('/') + road + name) : QImage();
        for (int y = icon.top(); !shot.isNull() && y <= icon.bottom(); ++y) {
            for (int x = icon.left(); x <= icon.right(); ++x) {
                const QRgb p = shot.pixel(x, y);
                if (qRed(p) + qGreen(p) + qBlue(p) > 400)
                    return true;
            }
        }
        QThread::msleep(200);
        return false;
    };
    ASSERT_TRUE(orvtest::waitUntil([&] { return lit(QStringLiteral("3-tree.png")); }, 30000))
        << "the camera stays offline; " << state(program);
    doubleClick(gate);
    ASSERT_TRUE(camera.web.waitFor(QStringLiteral("^RTSP LIVE .*/1/stream1$"), 1, 30000))
        << camera.web.log().constData();

    // With 16 views on the page the views show the second stream; FFmpeg
    // receives the same shared stream meanwhile.
    const QString scratch = orvtest::makeTempDir(QStringLiteral("road"));
    const QString received = scratch + QStringLiteral("/live.h264");
    // The view's picture fills the cell inside its 1-pixel grid line; the
    // current view's 2-pixel frame is drawn over its edge.
    const QRect picture(frame.topLeft() + QPoint(293, 87), QSize(241, 162));
    // FFmpeg copies what the RTSP session brings (the view's shared second
    // stream) while it runs, and decodes it afterwards, one picture per
    // access unit (see wholePictures). It runs until the test stops it (a
    // minute at most).
    const QSize second(320, 180);
    orvtest::BackgroundProcess ffmpeg;
    ASSERT_TRUE(ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
         QStringLiteral("-rtsp_transport"), QStringLiteral("tcp"), QStringLiteral("-i"),
         camera.liveUrl(QStringLiteral("/1/stream3")), QStringLiteral("-t"), QStringLiteral("60"),
         QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-c"), QStringLiteral("copy"),
         QStringLiteral("-f"), QStringLiteral("h264"), received}));
    // The pictures copied so far.
    const auto copied = [&] {
        QFile file(received);
        return file.open(QIODevice::ReadOnly) ? pictureCount(file.readAll()) : 0;
    };
    ASSERT_TRUE(orvtest::waitUntil([&] { return copied() > 0; }, 30000))
        << "FFmpeg received nothing: " << ffmpeg.output().constData();

    const auto screen = [&](const QString &shot) {
        return screenshot(road + shot) ? QImage(m_shots + QLatin1Char('/') + road + shot) : QImage();
    };
    const auto aSecondLater = [] {
        QElapsedTimer clock;
        clock.start();
        orvtest::waitUntil([&] { return clock.elapsed() >= 1000; }, 2000);
    };
    const QImage first = screen(QStringLiteral("3-live-a.png")).copy(picture);
    aSecondLater();
    const QImage later = screen(QStringLiteral("3-live-b.png")).copy(picture);
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(later.isNull());
    EXPECT_LT(livepicture::lumaPsnr(band(first), band(later)), 45.0) << "the picture does not move";
    // Later in FFmpeg's run: its first key frame lies before the picture
    // even when the view lags as much as a live picture may (2 s), and
    // more on a starved test machine.
    for (int i = 0; i < 5; ++i)
        aSecondLater();
    const QImage shown = screen(QStringLiteral("3-live-c.png"));
    ASSERT_FALSE(shown.isNull());
    // FFmpeg goes on until it has received three seconds (75 pictures)
    // more: its pictures then reach past the view's, however long it took
    // to start (it probes the stream first). A fixed run of ten seconds
    // ended before the view's picture under load.
    const int atShot = copied();
    ASSERT_TRUE(orvtest::waitUntil([&] { return copied() >= atShot + 75; }, 30000))
        << "FFmpeg stopped receiving: " << ffmpeg.output().constData();
    ffmpeg.stop();

    // The picture is one of FFmpeg's of the same seconds, scaled to the
    // cell; compared inside the frame, below the caption, above the clock.
    // BT.601 as the rendering library converts.
    QFile copy(received);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const orvtest::ProcessResult decode = orvtest::runProcess(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("warning"), QStringLiteral("-f"),
         QStringLiteral("h264"), QStringLiteral("-i"), QStringLiteral("-"), QStringLiteral("-vf"),
         QStringLiteral("scale=in_color_matrix=bt601,format=bgra"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
         QStringLiteral("-")},
        wholePictures(copy.readAll()), 120000);
    ASSERT_TRUE(decode.finished && decode.exitCode == 0) << decode.err.constData();
    const QByteArray &bytes = decode.out;
    const int frameBytes = second.width() * second.height() * 4;
    const QRect cell = picture.adjusted(-2, -2, 2, 2);
    const QRect inner = picture.adjusted(2, 16, -2, -18);
    const QImage viewed = shown.copy(inner);
    double best = 0;
    QImage closest;
    int closestAt = -1;
    int count = 0;
    for (int at = 0; at + frameBytes <= bytes.size(); at += frameBytes, ++count) {
        const QImage decoded(reinterpret_cast<const uchar *>(bytes.constData() + at), second.width(),
                             second.height(), second.width() * 4, QImage::Format_RGB32);
        const QImage scaled =
            decoded.scaled(cell.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .copy(inner.translated(-cell.topLeft()));
        const double psnr = livepicture::lumaPsnr(viewed, scaled);
        if (psnr > best) {
            best = psnr;
            closest = scaled;
            closestAt = count;
        }
    }
    // For the eye: the view's picture beside FFmpeg's closest one.
    viewed.save(m_shots + QLatin1Char('/') + road + QStringLiteral("3-view.png"));
    closest.save(m_shots + QLatin1Char('/') + road + QStringLiteral("3-ffmpeg.png"));
    EXPECT_GE(best, 30.0) << count << " pictures decoded, the closest is number " << closestAt
                          << ", of the shot's at " << atShot << "; FFmpeg: " << decode.err.constData();

    // 4. Dragged onto the second view (the next cell of the 4 × 4 grid), the
    // camera shows there too; the view menu's "Snapshot" proposes the
    // preference's snapshot folder, the pictures folder.
    const QPoint secondView = frame.topLeft() + QPoint(658, 168);
    drag(gate, secondView);
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            const QImage cell = screen(QStringLiteral("4-dropped.png")).copy(QRect(secondView - QPoint(100, 40), QSize(200, 100)));
            // The empty view's logo is gone: the live picture is black but for the ball.
            int dark = 0;
            for (int y = 0; y < cell.height(); y += 4)
                for (int x = 0; x < cell.width(); x += 4)
                    dark += qGray(cell.pixel(x, y)) < 8 ? 1 : 0;
            return dark > cell.width() * cell.height() / 16 / 2;
        },
        30000))
        << "nothing in the second view; " << state(program);
    const QRect viewMenu = [&] {
        const QSet<QString> before = windowIds();
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                        QString::number(secondView.x()), QString::number(secondView.y()),
                                        QStringLiteral("click"), QStringLiteral("3")});
        const XWindow w = waitForNewWindow(before, [](const XWindow &x) { return x.height > 200; }, 15000);
        return w.id.isEmpty() ? QRect() : geometry(w.id);
    }();
    ASSERT_FALSE(viewMenu.isEmpty()) << "no view menu; " << state(program);
    EXPECT_TRUE(screenshot(road + QStringLiteral("4-view-menu.png")));
    // Microphone, Audio, Snapshot: 28-pixel rows under a 4-pixel margin.
    const QSet<QString> beforeSave = windowIds();
    click(viewMenu.topLeft() + QPoint(40, 4 + 2 * 28 + 14));
    const XWindow saveAs = waitForNewWindow(
        beforeSave, [](const XWindow &w) { return w.name == QLatin1String("Save As"); }, 30000);
    ASSERT_FALSE(saveAs.id.isEmpty()) << "no Save As; " << state(program);
    EXPECT_TRUE(screenshot(road + QStringLiteral("4-save-as.png")));
    // The proposed name, in the proposed folder, as it stands.
    run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), saveAs.id});
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(waitUntilUnmapped(saveAs.id, 15000)) << state(program);
    const QString snapshot = pictures + QStringLiteral("/Gate.bmp");
    ASSERT_TRUE(orvtest::waitUntil([&] { return QFileInfo(snapshot).size() > 0; }, 15000))
        << "no snapshot in " << pictures.toStdString() << ": "
        << QDir(pictures).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QImage(snapshot).isNull());

    // 5. The "Playback1" tab; the camera dragged onto its first view plays
    // its recordings from the camera's replay.
    click(frame.topLeft() + QPoint(473, 64));
    // The single view's picture between its caption and its clock: the
    // recording is a ball on black, which may stand in any corner.
    const QRect replayArea(frame.topLeft() + QPoint(293, 104), QSize(979, 526));
    const auto replayPicture = [&](const QString &shot) { return screen(shot).copy(replayArea); };
    const QImage emptyPlayback = replayPicture(QStringLiteral("5-playback.png"));
    drag(gate, frame.topLeft() + QPoint(411, 155));
    ASSERT_TRUE(camera.web.waitFor(QStringLiteral("^RTSP PLAY uri=.*/to/recording .* ok require=onvif-replay$"), 1,
                                   30000))
        << camera.web.log().constData();
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            return livepicture::lumaPsnr(emptyPlayback, replayPicture(QStringLiteral("5-replay.png"))) < 30;
        },
        30000))
        << "no replay picture; " << state(program);

    // The play date-time opens the search calendar; the days it marks are
    // those the recording CGI reports (today's recordings only).
    const QPoint playTime = frame.topLeft() + QPoint(380, 719);
    const QRect calendar = clickForWindow(playTime, 250);
    ASSERT_FALSE(calendar.isEmpty()) << "no calendar; " << state(program);
    EXPECT_TRUE(screenshot(road + QStringLiteral("5-calendar.png")));
    EXPECT_TRUE(camera.web.waitFor(QStringLiteral("method=get_month&year=%1&month=%2")
                                       .arg(today.year())
                                       .arg(today.month()),
                                   1, 15000));
    // Seven 38-pixel columns from Monday, 30-pixel rows, the first holding
    // the month's first day.
    const auto dayCell = [&](const QDate &day) {
        const QDate first(day.year(), day.month(), 1);
        const int offset = first.dayOfWeek() - 1 + day.day() - 1;
        return calendar.topLeft() + QPoint(34 + 38 * (offset % 7), 102 + 30 * (offset / 7));
    };
    // A marked day is written in blue.
    const auto marked = [&](const QDate &day) {
        const QImage shot(m_shots + QLatin1Char('/') + road + QStringLiteral("5-calendar.png"));
        const QPoint at = dayCell(day);
        for (int y = at.y() - 8; y <= at.y() + 8; ++y) {
            for (int x = at.x() - 10; x <= at.x() + 10; ++x) {
                const QRgb p = shot.pixel(x, y);
                if (qBlue(p) > 150 && qRed(p) < 100)
                    return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(orvtest::waitUntil(
        [&] { return screenshot(road + QStringLiteral("5-calendar.png")) && marked(today); }, 15000))
        << "today is not marked";
    const QDate other = today.day() > 1 ? today.addDays(-1) : today.addDays(1);
    EXPECT_FALSE(marked(other)) << other.toString(Qt::ISODate).toStdString() << " is marked";
    // The chosen day becomes the timeline's range; the calendar stays open
    // until the operator leaves it.
    const QString calendarId = windowAt(calendar);
    click(dayCell(today));
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntilUnmapped(calendarId, 15000)) << state(program);
    // The timeline's record bar under the camera's name: the whole day is
    // asked for, and its six recorded hours of 24 fill a quarter of it.
    const auto recordBar = [&] {
        const QImage timeline =
            screen(QStringLiteral("5-day.png")).copy(QRect(frame.topLeft() + QPoint(480, 764), QSize(790, 4)));
        int bar = 0;
        for (int x = 0; x < timeline.width(); ++x)
            bar += qBlue(timeline.pixel(x, 2)) > 150 ? 1 : 0;
        return bar;
    };
    int bar = 0;
    EXPECT_TRUE(orvtest::waitUntil(
        [&] {
            bar = recordBar();
            return bar > 790 / 4 - 20;
        },
        15000))
        << "the record bar is " << bar << " pixels; "
        << QString::fromUtf8(camera.web.log())
               .split(QLatin1Char('\n'))
               .filter(QStringLiteral("get_hour"))
               .join(QLatin1Char('\n'))
               .toStdString();

    // Play: the picture moves.
    const QPoint playButton = frame.topLeft() + QPoint(705, 668);
    const auto moving = [&](const QString &shot) {
        const QImage before = replayPicture(shot);
        return orvtest::waitUntil([&] { return livepicture::lumaPsnr(before, replayPicture(shot)) < 45; }, 10000);
    };
    const auto still = [&](const QString &shot) {
        QImage before = replayPicture(shot);
        return orvtest::waitUntil(
            [&] {
                aSecondLater();
                const QImage now = replayPicture(shot);
                const bool same = now == before;
                before = now;
                return same;
            },
            15000);
    };
    click(playButton);
    EXPECT_TRUE(moving(QStringLiteral("5-playing.png"))) << "the replay does not move";
    // Pause: the replay's PAUSE reaches the camera and the picture stands;
    // "1 Frame" forward asks the camera for the next picture and shows it.
    const QString pauseRequest = QStringLiteral("^RTSP PAUSE ");
    const QString playRequest = QStringLiteral("^RTSP PLAY uri=.*/to/recording ");
    const int pausesBefore = camera.web.count(pauseRequest);
    click(playButton);
    ASSERT_TRUE(camera.web.waitFor(pauseRequest, pausesBefore + 1, 15000)) << "no PAUSE; " << state(program);
    ASSERT_TRUE(still(QStringLiteral("5-paused.png"))) << "the replay does not pause";
    const QImage paused = replayPicture(QStringLiteral("5-paused.png"));
    const QPoint stepForward = frame.topLeft() + QPoint(955, 676);
    const int playsBefore = camera.web.count(playRequest);
    click(stepForward);
    ASSERT_TRUE(camera.web.waitFor(playRequest, playsBefore + 1, 15000)) << "no step request; " << state(program);
    EXPECT_TRUE(orvtest::waitUntil([&] { return replayPicture(QStringLiteral("5-frame.png")) != paused; },
                                   10000))
        << "no step; "
        << QString::fromUtf8(camera.web.log())
               .split(QLatin1Char('\n'))
               .filter(QRegularExpression(QStringLiteral("^(RTSP P|PLAY|STREAMED)")))
               .join(QLatin1Char('\n'))
               .toStdString()
        << "\n" << state(program);
    // A timed step: "1 Minute", the fifth entry of the step list, moves the
    // bar's play date-time.
    const QRect steps = clickForWindow(frame.topLeft() + QPoint(900, 676), 150);
    ASSERT_FALSE(steps.isEmpty()) << "no step list; " << state(program);
    click(steps.topLeft() + QPoint(40, 4 + 4 * 28 + 14));
    ASSERT_TRUE(waitUntilUnmapped(windowAt(steps), 15000));
    const QRect timeText(frame.topLeft() + QPoint(300, 710), QSize(160, 18));
    const QImage before = screen(QStringLiteral("5-step-before.png")).copy(timeText);
    click(stepForward);
    EXPECT_TRUE(orvtest::waitUntil(
        [&] { return screen(QStringLiteral("5-step-after.png")).copy(timeText) != before; }, 15000))
        << "the play date-time stays";

    // 6. The function bar's export button opens "Backup Export" over the
    // timeline's export range; ten seconds of the morning typed in, as a
    // "Video File", are written into the videos folder. The hours differ
    // from the proposed range's: no key is judged against the other end.
    const QRect exportDialog = clickForWindow(frame.topLeft() + QPoint(358, 741), 400);
    ASSERT_FALSE(exportDialog.isEmpty()) << "no Backup Export; " << state(program);
    EXPECT_TRUE(screenshot(road + QStringLiteral("6-backup-export.png")));
    typeInto(exportDialog.topLeft() + QPoint(288, 91), QStringLiteral("04:59:55"));
    typeInto(exportDialog.topLeft() + QPoint(288, 137), QStringLiteral("05:00:05"));
    click(exportDialog.topLeft() + QPoint(234, 481));
    EXPECT_TRUE(screenshot(road + QStringLiteral("6-ten-seconds.png")));
    const QRect status = clickForWindow(exportDialog.topLeft() + QPoint(142, 698), 1000, 30000);
    ASSERT_FALSE(status.isEmpty()) << "no Backup Export Status; " << state(program);
    const QString clip = videos + QStringLiteral("/Gate_") + today.toString(QStringLiteral("yyyyMMdd"))
                         + QStringLiteral("045955_[1].mp4");
    // Done when FFmpeg reads the whole clip: ten seconds, give or take a
    // frame.
    double seconds = 0;
    EXPECT_TRUE(orvtest::waitUntil(
        [&] {
            QThread::msleep(200);
            if (!QFileInfo::exists(clip))
                return false;
            const QByteArray out = run(QStringLiteral("ffprobe"),
                                       {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                        QStringLiteral("format=duration"), QStringLiteral("-of"),
                                        QStringLiteral("default=nw=1:nk=1"), clip});
            seconds = out.trimmed().toDouble();
            return std::abs(seconds - 10.0) <= 0.04 + 1e-6;
        },
        60000))
        << "clip " << clip.toStdString() << " lasts " << seconds << " s; in the folder: "
        << QDir(videos).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString() << "; " << state(program)
        << QString::fromUtf8(camera.web.log())
               .split(QLatin1Char('\n'))
               .filter(QRegularExpression(QStringLiteral("^(RTSP|PLAY|STREAMED|SEARCH .*clipcopy)")))
               .join(QLatin1Char('\n'))
               .toStdString();
    // The status row names the file written and its size, once it is
    // done (the program logs the finished row).
    QByteArray output;
    const QString finishedRow = QStringLiteral("export %1 completed: %2 %3 bytes")
                                 .arg(QStringLiteral("\\d+"), QRegularExpression::escape(QFileInfo(clip).fileName()))
                                 .arg(QFileInfo(clip).size());
    EXPECT_TRUE(orvtest::waitUntil(
        [&] {
            output += program->readAll();
            return QString::fromUtf8(output).contains(QRegularExpression(finishedRow));
        },
        15000))
        << finishedRow.toStdString() << " not in: " << output.constData();
    EXPECT_TRUE(screenshot(road + QStringLiteral("6-export-status.png")));
    click(status.topLeft() + QPoint(status.width() - 89, status.height() - 24));
    ASSERT_TRUE(waitUntilUnmapped(windowAt(status), 15000)) << state(program);

    // 7. System menu, "Logout" (its first entry), and the administrator
    // again: the session's tabs are as they were, the playback tab in front
    // with the camera's picture.
    const QRect tabBar(frame.topLeft() + QPoint(290, 44), QSize(700, 40));
    const QImage tabsBefore = screen(QStringLiteral("7-before-logout.png")).copy(tabBar);
    const QRect menuAgain = clickForWindow(frame.topLeft() + QPoint(1 + 44 + 20, 1 + 21), 100);
    ASSERT_FALSE(menuAgain.isEmpty()) << "no system menu; " << state(program);
    click(menuAgain.topLeft() + QPoint(40, 4 + 14));
    const XWindow again = waitForWindow(isLogin, 30000);
    ASSERT_FALSE(again.id.isEmpty()) << "no login after the logout; " << state(program);
    ASSERT_FALSE(logInAsAdministrator(again, road + QStringLiteral("7-login.png")).id.isEmpty()) << state(program);
    EXPECT_TRUE(orvtest::waitUntil(
        [&] { return screen(QStringLiteral("7-logged-in.png")).copy(tabBar) == tabsBefore; }, 15000))
        << "the tabs differ after the new login";

    // Exit through the close button and "Yes", with status 0.
    const auto exitByMouse = [&](QProcess *running) {
        const QRect question = clickForWindow(QPoint(frame.right() - 22, frame.y() + 1 + 21), 100, 15000);
        ASSERT_FALSE(question.isEmpty()) << "no exit question; " << state(running);
        click(QPoint(question.x() + question.width() / 2 - 4 - 70, question.bottom() - 8 - 17));
        ASSERT_TRUE(finished(running, 60000)) << state(running);
        EXPECT_EQ(running->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(running->exitCode(), 0);
    };
    exitByMouse(program);
    EXPECT_EQ(sqlite(QStringLiteral("configDatabase.db3"), QStringLiteral("SELECT device_name FROM tbl_devices")),
              QStringList{QStringLiteral("Gate")});

    // A second start lists the camera without a registration.
    QProcess *restarted = startProgram();
    const XWindow secondLogin = waitForWindow(isLogin, 60000);
    ASSERT_FALSE(secondLogin.id.isEmpty()) << state(restarted);
    ASSERT_FALSE(logInAsAdministrator(secondLogin, road + QStringLiteral("7-second-login.png")).id.isEmpty())
        << state(restarted);
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            QThread::msleep(100);
            return waitForWindow(isLogin, 1).id.isEmpty();
        },
        15000))
        << state(restarted);
    // The side panel opens with its sections closed.
    click(frame.topLeft() + QPoint(73, 108));
    EXPECT_TRUE(orvtest::waitUntil([&] { return lit(QStringLiteral("7-second-start.png")); }, 30000))
        << "no camera in the tree; " << state(restarted);
    exitByMouse(restarted);
}

namespace {

// Two simulated cameras, Gate (a ball on black) and Yard (colour bars), and
// the program with the administrator logged in.
class ShellProgramTwoCameras : public ShellProgram
{
protected:
    // folder: where its pictures go under the screenshots, ending in "/".
    void startWithAdministrator(const QString &folder)
    {
        const QDate today = QDate::currentDate();
        const QString recordings = QStringLiteral("%1T00:00/%1T06:00").arg(today.toString(Qt::ISODate));
        ASSERT_TRUE(gate.start(recordings));
        ASSERT_TRUE(yard.start(recordings, QStringLiteral("smpte")));
        pass = folder;
        QDir(m_shots).mkpath(pass);
        program = startProgram();
        const XWindow login = waitForWindow(isLogin, 60000);
        ASSERT_FALSE(login.id.isEmpty()) << state(program);
        main = logInAsAdministrator(login, QString());
        ASSERT_FALSE(main.id.isEmpty()) << state(program);
        frame = geometry(main.id);
    }
    // Both registered on the setup window's Devices tab.
    void addBothCameras(const QRect &setup)
    {
        for (const auto &[name, camera] : {std::pair<QString, RoadCamera *>{QStringLiteral("Gate"), &gate},
                                           {QStringLiteral("Yard"), &yard}}) {
            const QString added = addCamera(setup, {name, camera->web.port(), camera->rtspPort,
                                                    QStringLiteral("admin"), QStringLiteral("secret")},
                                            pass + QStringLiteral("2-") + name + QLatin1Char('-'));
            ASSERT_TRUE(added.isEmpty()) << name.toStdString() << ": " << added.toStdString() << "; "
                                         << state(program);
        }
    }
    // Light pixels in the area: a row's icon or text in the dark side panel.
    static int lightIn(const QImage &shot, const QRect &area)
    {
        int light = 0;
        for (int y = area.top(); !shot.isNull() && y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = shot.pixel(x, y);
                light += qRed(p) + qGreen(p) + qBlue(p) > 400 ? 1 : 0;
            }
        return light;
    }

    RoadCamera gate;
    RoadCamera yard;
    QString pass;
    QProcess *program = nullptr;
    XWindow main;
    QRect frame;
};

} // namespace

// The second pass: two cameras in a device group, a user group of the "User"
// level and a user allowed the first camera only; logged in as him, what his
// rights exclude is not there and the group connects only the first camera.
TEST_F(ShellProgramTwoCameras, ASecondPassWithAUserOfFewerRights)
{
    ASSERT_NO_FATAL_FAILURE(startWithAdministrator(QStringLiteral("rights/")));
    // The administrator's six tabs, for the comparison below.
    const QRect tabBar(frame.topLeft() + QPoint(290, 52), QSize(980, 24));
    // The right end of the tab captions: light text on the dark bar.
    const auto captionsEnd = [&](const QString &shot) {
        const QImage bar = screen(pass + shot).copy(tabBar);
        int end = 0;
        for (int x = 0; x < bar.width(); ++x)
            for (int y = 0; y < bar.height(); ++y)
                if (qGray(bar.pixel(x, y)) > 150)
                    end = x;
        return end;
    };
    // The administrator's six: Live, Playback, Event, Map, Status and Log,
    // once the login has opened them.
    int adminTabsEnd = 0;
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            adminTabsEnd = captionsEnd(QStringLiteral("1-main.png"));
            return adminTabsEnd > 600;
        },
        30000))
        << "the tab captions end at " << adminTabsEnd;

    // Both cameras registered on the Devices tab.
    const QRect setup = openSetup(frame);
    ASSERT_FALSE(setup.isEmpty()) << "no Setup; " << state(program);
    ASSERT_NO_FATAL_FAILURE(addBothCameras(setup));
    EXPECT_TRUE(screenshot(pass + QStringLiteral("2-two-cameras.png")));

    // The group dialog ("+" above the group list): a name and both cameras
    // ticked and moved to the selected list.
    QRect dialog = clickForWindow(setup.topLeft() + QPoint(37, 128), 600);
    ASSERT_FALSE(dialog.isEmpty()) << "no Add Group; " << state(program);
    QString dialogId = windowAt(dialog);
    typeInto(dialog.topLeft() + QPoint(233, 108), QStringLiteral("Site"));
    click(dialog.topLeft() + QPoint(48, 200));
    click(dialog.topLeft() + QPoint(48, 234));
    click(dialog.topLeft() + QPoint(321, 331));
    EXPECT_TRUE(screenshot(pass + QStringLiteral("3-add-group.png")));
    click(dialog.topLeft() + QPoint(411, 583));
    ASSERT_TRUE(waitUntilUnmapped(dialogId, 15000)) << state(program);
    EXPECT_TRUE(screenshot(pass + QStringLiteral("3-group.png")));

    const QString guard = addGuard(setup, pass, true);
    ASSERT_TRUE(guard.isEmpty()) << guard.toStdString() << "; " << state(program);

    // "Save", "Close": the users changed, so the program asks for a login.
    click(setup.topLeft() + QPoint(setup.width() - 230, setup.height() - 26));
    ASSERT_TRUE(confirmMessage(pass + QStringLiteral("5-saved.png"))) << state(program);
    click(setup.topLeft() + QPoint(setup.width() - 88, setup.height() - 26));
    ASSERT_TRUE(waitUntilUnmapped(windowAt(setup), 30000)) << state(program);
    const XWindow again = waitForWindow(isLogin, 60000);
    ASSERT_FALSE(again.id.isEmpty()) << "no login after the users changed; " << state(program);
    EXPECT_EQ(sqlite(QStringLiteral("configDatabase.db3"),
                     QStringLiteral("SELECT g.permission_level || ':' || u.allow_device || ':' || u.allow_device_group "
                                    "FROM tbl_users u JOIN tbl_user_groups g USING (user_group_index) "
                                    "WHERE u.id = 'guard'")),
              QStringList{QStringLiteral("1:1:1")});

    // Logged in as him: the tabs of Playback, Status and Log are gone, and
    // his system menu has no "Setup" and no "Preference" (Logout, Lock,
    // About, Exit).
    ASSERT_FALSE(logIn(again, QStringLiteral("guard"), QStringLiteral("night2026"), pass + QStringLiteral("6-login.png"))
                     .id.isEmpty())
        << state(program);
    ASSERT_TRUE(waitForMainOnly(main.id, 30000)) << state(program);
    const int guardTabsEnd = captionsEnd(QStringLiteral("6-main.png"));
    // Three captions: Live, Event, Map.
    EXPECT_LT(guardTabsEnd, 400) << "the administrator's tabs end at " << adminTabsEnd;
    const QRect menu = clickForWindow(systemMenuButton(frame), 100);
    ASSERT_FALSE(menu.isEmpty()) << "no system menu; " << state(program);
    EXPECT_TRUE(screenshot(pass + QStringLiteral("6-menu.png")));
    EXPECT_EQ(menu.height(), 4 + 4 * 28 + 2 * 8 + 4);
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntilUnmapped(windowAt(menu), 15000)) << state(program);

    // His "Devices" tree holds the first camera only, lit once its status
    // has come in; below its row the tree is empty.
    click(frame.topLeft() + QPoint(73, 108));
    const QRect gateIcon(frame.topLeft() + QPoint(38, 134), QSize(9, 11));
    QImage tree;
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            tree = screen(pass + QStringLiteral("7-devices.png"));
            if (lightIn(tree, gateIcon) > 0)
                return true;
            QThread::msleep(200);
            return false;
        },
        30000))
        << "the first camera is not in his tree; " << state(program);
    EXPECT_EQ(lightIn(tree, QRect(frame.topLeft() + QPoint(30, 156), QSize(240, 180))), 0)
        << "more than one row in his Devices tree";

    // His "Group" tree holds the group (its header sits at the bottom while
    // only Devices is open, then below the Devices section) with the first
    // camera only; its menu's "Device Connect" connects the group's cameras
    // to the current view and on: only the first one.
    click(frame.topLeft() + QPoint(70, 622));
    const QPoint site = frame.topLeft() + QPoint(75, 421);
    doubleClick(site);
    const QRect member(frame.topLeft() + QPoint(60, 436), QSize(60, 14));
    EXPECT_TRUE(orvtest::waitUntil([&] { return lightIn(screen(pass + QStringLiteral("7-group.png")), member) > 0; },
                                   15000))
        << "no camera under the group";
    EXPECT_EQ(lightIn(screen(pass + QStringLiteral("7-group.png")),
                      QRect(frame.topLeft() + QPoint(30, 452), QSize(240, 150))),
              0)
        << "more than one camera under the group";
    const QRect groupMenu = clickForWindow(site, 100, 15000, 3);
    ASSERT_FALSE(groupMenu.isEmpty()) << "no group menu; " << state(program);
    EXPECT_TRUE(screenshot(pass + QStringLiteral("7-group-menu.png")));
    click(groupMenu.topLeft() + QPoint(40, 4 + 14));
    EXPECT_TRUE(gate.web.waitFor(QStringLiteral("^RTSP LIVE .*/1/stream"), 1, 30000))
        << "the group connected nothing; " << state(program);
    // The first view shows the camera (black but for the ball, its empty
    // logo gone); the second keeps its logo.
    const auto dark = [&](const QImage &shot, const QPoint &view) {
        const QImage cell = shot.copy(QRect(view - QPoint(100, 40), QSize(200, 100)));
        int count = 0;
        for (int y = 0; y < cell.height(); y += 4)
            for (int x = 0; x < cell.width(); x += 4)
                count += qGray(cell.pixel(x, y)) < 8 ? 1 : 0;
        return count > cell.width() * cell.height() / 16 / 2;
    };
    const QPoint firstView = frame.topLeft() + QPoint(413, 168);
    const QPoint secondView = frame.topLeft() + QPoint(658, 168);
    QImage connected;
    EXPECT_TRUE(orvtest::waitUntil(
        [&] {
            connected = screen(pass + QStringLiteral("7-connected.png"));
            return dark(connected, firstView);
        },
        30000))
        << "no picture in the first view; " << state(program);
    EXPECT_FALSE(dark(connected, secondView)) << "a second view shows a picture";
    EXPECT_EQ(yard.web.count(QStringLiteral("^RTSP LIVE")), 0) << "the second camera was connected";
}

// The user switch: the administrator watches Gate in the first view and
// Yard in the second, then adds a user allowed Gate only; the save logs him
// out, the new user logs in, and nothing of Yard is left on the screen:
// neither its colour bars nor its name. Gate's view is live again or empty.
TEST_F(ShellProgramTwoCameras, AUserSwitchLeavesNothingOfTheLastUsersCameras)
{
    ASSERT_NO_FATAL_FAILURE(startWithAdministrator(QStringLiteral("switch/")));
    const auto screen = [&](const QString &shot) { return road::ProgramDriver::screen(pass + shot); };
    // The first two cells of the 4 x 4 grid, inside their grid lines and
    // the current view's frame.
    const QRect firstCell(frame.topLeft() + QPoint(296, 90), QSize(235, 156));
    const QRect secondCell = firstCell.translated(245, 0);
    // A view shows what the never used view of its column in the bottom row
    // shows (the empty view's logo), caption row included.
    const auto looksEmpty = [](const QImage &shot, const QRect &cell) {
        return shot.copy(cell) == shot.copy(cell.translated(0, 3 * 168));
    };
    // The pointer off the views, so that no view shows its hover.
    const auto pointerAway = [&] {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(frame.x() + 700),
                 QString::number(frame.y() + 20)});
    };
    const QImage start = screen(QStringLiteral("1-main.png"));
    ASSERT_FALSE(start.isNull());
    // Yard's colour bars: saturated yellow and magenta, which the skin does
    // not use (every other pixel).
    const auto bars = [](const QImage &shot, const QRect &area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); y += 2)
            for (int x = area.left(); x <= area.right(); x += 2) {
                const QColor c = QColor(shot.pixel(x, y)).toHsv();
                const int hue = c.hue();
                const bool barHue = (hue >= 45 && hue <= 75) || (hue >= 285 && hue <= 315);
                count += barHue && c.saturation() > 150 && c.value() > 150 ? 1 : 0;
            }
        return count;
    };
    const int barsAtStart = bars(start, start.rect());

    const QRect setup = openSetup(frame);
    ASSERT_FALSE(setup.isEmpty()) << "no Setup; " << state(program);
    ASSERT_NO_FATAL_FAILURE(addBothCameras(setup));
    ASSERT_TRUE(saveAndCloseSetup(setup, main.id, pass + QStringLiteral("2-saved.png"))) << state(program);

    // Gate by a double click into the current view, the first; Yard dragged
    // onto the second; each row takes input once its status is in.
    click(frame.topLeft() + QPoint(73, 108));
    const QPoint gateRow = frame.topLeft() + QPoint(80, 141);
    const QPoint yardRow = gateRow + QPoint(0, 22);
    const QRect gateIcon(frame.topLeft() + QPoint(38, 134), QSize(9, 11));
    const QRect yardIcon = gateIcon.translated(0, 22);
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            const QImage tree = screen(QStringLiteral("3-tree.png"));
            QThread::msleep(200);
            return lightIn(tree, gateIcon) > 0 && lightIn(tree, yardIcon) > 0;
        },
        30000))
        << "the cameras stay offline; " << state(program);
    doubleClick(gateRow);
    ASSERT_TRUE(gate.web.waitFor(QStringLiteral("^RTSP LIVE .*/1/stream"), 1, 30000)) << state(program);
    drag(yardRow, secondCell.center());
    ASSERT_TRUE(yard.web.waitFor(QStringLiteral("^RTSP LIVE .*/1/stream"), 1, 30000)) << state(program);
    pointerAway();
    QImage watched;
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            watched = screen(QStringLiteral("3-watching.png"));
            return bars(watched, secondCell) > secondCell.width() * secondCell.height() / 4 / 8;
        },
        30000))
        << "no colour bars in the second view; " << state(program);
    EXPECT_FALSE(looksEmpty(watched, firstCell)) << "Gate's view is empty while watched";

    // Setup again: the user allowed Gate only; "Save", "Close" log the
    // administrator out.
    const QRect again = openSetup(frame);
    ASSERT_FALSE(again.isEmpty()) << "no Setup; " << state(program);
    const QString guard = addGuard(again, pass, false);
    ASSERT_TRUE(guard.isEmpty()) << guard.toStdString() << "; " << state(program);
    click(again.topLeft() + QPoint(again.width() - 230, again.height() - 26));
    ASSERT_TRUE(confirmMessage(pass + QStringLiteral("5-saved.png"))) << state(program);
    click(again.topLeft() + QPoint(again.width() - 88, again.height() - 26));
    ASSERT_TRUE(waitUntilUnmapped(windowAt(again), 30000)) << state(program);
    const XWindow guardLogin = waitForWindow(isLogin, 60000);
    ASSERT_FALSE(guardLogin.id.isEmpty()) << "no login after the users changed; " << state(program);
    ASSERT_FALSE(logIn(guardLogin, QStringLiteral("guard"), QStringLiteral("night2026"),
                       pass + QStringLiteral("6-login.png"))
                     .id.isEmpty())
        << state(program);
    ASSERT_TRUE(waitForMainOnly(main.id, 30000)) << state(program);
    pointerAway();

    // Nothing of Yard anywhere; its view as empty as at the start, caption
    // row included. Gate's view is empty too, or moves again.
    const QImage after = screen(QStringLiteral("7-guard.png"));
    ASSERT_FALSE(after.isNull());
    EXPECT_LE(bars(after, after.rect()), barsAtStart) << "Yard's colour bars are still on the screen";
    EXPECT_TRUE(looksEmpty(after, secondCell)) << "the second view is not empty";
    if (!looksEmpty(after, firstCell)) {
        const QImage firstAfter = after.copy(firstCell);
        EXPECT_TRUE(orvtest::waitUntil(
            [&] {
                const QImage later = screen(QStringLiteral("7-gate.png")).copy(firstCell);
                return livepicture::lumaPsnr(band(firstAfter), band(later)) < 45;
            },
            10000))
            << "Gate's view shows a picture that does not move";
    }
}
