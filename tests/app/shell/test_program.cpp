// The real program on an X server of its own: the splash, the login typed
// with xdotool, a window-manager close and the exit code; a second start
// while one runs, and a start after the first was killed.
#include <testsupport.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

struct XWindow {
    QString id;
    int width = 0;
    int height = 0;
    QString name;
};

class ShellProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "xdotool", "ffmpeg", "sqlite3"}) {
            if (QStandardPaths_findExecutable(tool).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        }
        startServer();
        ASSERT_FALSE(m_display.isEmpty()) << "no X server";
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("DISPLAY"), m_display);
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The X keyboard library reads its keymap strings with strndup past
        // their ends; the strict string check would stop every X client there.
        m_env.insert(QStringLiteral("ASAN_OPTIONS"),
                     QStringLiteral("detect_leaks=0:strict_string_checks=0:abort_on_error=0"));
        // The program's single-instance segment lives under this folder, so
        // runs elsewhere on the machine never meet it.
        const QString tmp = orvtest::makeTempDir(QStringLiteral("tmp"));
        m_env.insert(QStringLiteral("TMPDIR"), tmp);
        m_shots = QDir(orvtest::binDir()).absoluteFilePath(QStringLiteral("../test-output/shell"));
        QDir().mkpath(m_shots);
        m_work = QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_DATA_HOME"))
                 + QStringLiteral("/Orvalite2/MonitoringService");
    }
    void TearDown() override
    {
        for (QProcess *program : m_programs) {
            if (program->state() != QProcess::NotRunning) {
                program->kill();
                program->waitForFinished(5000);
            }
            delete program;
        }
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    static QString QStandardPaths_findExecutable(const char *name)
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

    void startServer()
    {
        for (int attempt = 0; attempt < 40; ++attempt) {
            const int number = 200 + int((getpid() + attempt * 7) % 600);
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
                || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            m_server.start(QStringLiteral("Xvfb"),
                           {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("1280x800x24"),
                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!m_server.waitForStarted(5000))
                continue;
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            if (orvtest::waitUntil([&] { return QFileInfo::exists(socket); }, 10000)) {
                m_display = QStringLiteral(":%1").arg(number);
                return;
            }
            m_server.kill();
            m_server.waitForFinished(5000);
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

    QList<XWindow> windows()
    {
        QList<XWindow> list;
        const QString tool = orvtest::binDir() + QStringLiteral("/xwmclose");
        for (const QByteArray &line : run(tool, {QStringLiteral("list")}).split('\n')) {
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

    // The first mapped window that pred accepts, within timeoutMs.
    XWindow waitForWindow(const std::function<bool(const XWindow &)> &pred, int timeoutMs)
    {
        XWindow found;
        orvtest::waitUntil(
            [&] {
                for (const XWindow &w : windows()) {
                    if (pred(w)) {
                        found = w;
                        return true;
                    }
                }
                QThread::msleep(100);
                return false;
            },
            timeoutMs);
        return found;
    }

    // What the program and the display show, for a failure's message.
    std::string state(QProcess *program)
    {
        QStringList names;
        for (const XWindow &w : windows())
            names << QStringLiteral("%1 %2x%3 \"%4\"").arg(w.id).arg(w.width).arg(w.height).arg(w.name);
        return QStringLiteral("program %1, output: %2\nwindows: %3")
            .arg(program->state() == QProcess::NotRunning ? QStringLiteral("ended") : QStringLiteral("running"),
                 QString::fromLocal8Bit(program->readAll()), names.join(QStringLiteral("; ")))
            .toStdString();
    }

    bool screenshot(const QString &name)
    {
        const QString path = m_shots + QLatin1Char('/') + name;
        QFile::remove(path);
        int code = -1;
        run(QStringLiteral("ffmpeg"),
            {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
             QStringLiteral("x11grab"), QStringLiteral("-video_size"), QStringLiteral("1280x800"),
             QStringLiteral("-i"), m_display, QStringLiteral("-frames:v"), QStringLiteral("1"),
             path},
            &code);
        return code == 0 && QFileInfo(path).size() > 0;
    }

    QProcess *startProgram()
    {
        auto *program = new QProcess;
        program->setProcessEnvironment(m_env);
        program->setProcessChannelMode(QProcess::MergedChannels);
        program->start(orvtest::binDir() + QStringLiteral("/Orvalite2"), QStringList());
        m_programs << program;
        EXPECT_TRUE(program->waitForStarted(10000));
        return program;
    }

    bool finished(QProcess *program, int timeoutMs)
    {
        return orvtest::waitUntil([&] { return program->state() == QProcess::NotRunning; },
                                  timeoutMs);
    }

    QStringList sqlite(const QString &file, const QString &query)
    {
        const QByteArray out = run(QStringLiteral("sqlite3"), {m_work + QLatin1Char('/') + file, query});
        return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    static bool isSplash(const XWindow &w) { return w.width == 630 && w.height == 414; }
    static bool isLogin(const XWindow &w) { return w.name == QLatin1String("Login"); }
    static bool isMain(const XWindow &w) { return w.name == QLatin1String("Orvalite2"); }

    QProcess m_server;
    QString m_display;
    QProcessEnvironment m_env;
    QString m_shots;
    QString m_work;
    QList<QProcess *> m_programs;
};

} // namespace

TEST_F(ShellProgram, SplashLoginAndWindowManagerClose)
{
    QProcess *program = startProgram();
    const XWindow splash = waitForWindow(isSplash, 30000);
    ASSERT_FALSE(splash.id.isEmpty()) << program->readAll().toStdString();
    EXPECT_TRUE(screenshot(QStringLiteral("splash.png")));

    const XWindow login = waitForWindow(isLogin, 30000);
    ASSERT_FALSE(login.id.isEmpty()) << state(program);
    // The dialog fades in; the picture is taken once it is opaque.
    const QString tool = orvtest::binDir() + QStringLiteral("/xwmclose");
    EXPECT_TRUE(orvtest::waitUntil(
        [&] {
            if (run(tool, {QStringLiteral("opacity"), login.id}).trimmed() == "0xffffffff")
                return true;
            QThread::msleep(100);
            return false;
        },
        30000));
    EXPECT_TRUE(screenshot(QStringLiteral("login.png")));

    // Keys typed before the focus has moved would be lost.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), login.id});
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                    QStringLiteral("30"), QStringLiteral("admin")});
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Tab")});
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                    QStringLiteral("30"), QStringLiteral("kvrtq")});
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(orvtest::waitUntil(
        [&] {
            QThread::msleep(100);
            return waitForWindow(isLogin, 1).id.isEmpty();
        },
        15000));

    const XWindow main = waitForWindow(isMain, 10000);
    ASSERT_FALSE(main.id.isEmpty());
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
    ASSERT_FALSE(waitForWindow(isSplash, 30000).id.isEmpty());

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
    EXPECT_FALSE(waitForWindow(isSplash, 30000).id.isEmpty()) << third->readAll().toStdString();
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
