// The real program on an X server of its own, driven by mouse as an
// operator drives it (the driver of the program's tests), with the camera
// simulator and GStreamer's RTSP server behind it on loopback. Measures:
//  - start to the login window, in rounds, less the five 1500 ms pauses of
//    the splash;
//  - Return in the login dialog to the main window's first paint where the
//    dialog was (most of its picture gone);
//  - the double click on the camera to its first picture in the view,
//    against FFmpeg's start to its first decoded picture of the same stream;
//  - the drop on a playback view to its first picture (luma PSNR against
//    the empty view below 30 dB), and "Play" to the first picture that
//    moved after a pause (below 45 dB against the paused one);
//  - the program's resident memory after that road, and while one camera
//    plays live in 16 views for a while (first and last sample after a
//    warm-up minute, and the highest).
// Usage: bench_shell_road [minutes of the 16-view run, default 30] [rounds, default 3]
#include "benchprocess.h"
#include "programdriver.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double kSplashPauses = 5 * 1.5;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A child process whose output is read until a line appears.
struct Child {
    QProcess process;
    QByteArray output;
    bool start(const QString &program, const QStringList &args, const QByteArray &ready)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
        if (!process.waitForStarted(10000))
            return false;
        return waitFor(ready, 30000);
    }
    bool waitFor(const QByteArray &text, int ms)
    {
        return road::ProgramDriver::waitUntil(
            [&] {
                process.waitForReadyRead(20);
                output += process.readAll();
                return output.contains(text) || process.state() == QProcess::NotRunning;
            },
            ms)
            && output.contains(text);
    }
    int count(const QRegularExpression &pattern)
    {
        output += process.readAll();
        return int(QString::fromUtf8(output).count(pattern));
    }
    ~Child()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

bool control(quint16 port, const QByteArray &pathAndQuery)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(5000))
        return false;
    s.write("GET " + pathAndQuery + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (s.waitForReadyRead(2000))
        answer += s.readAll();
    return answer.contains(" 200 ");
}

// Black but for the white ball: a live picture of the peer, not a view's
// logo nor the black of a view that waits for its first picture.
bool dark(const QImage &cell)
{
    int black = 0, white = 0, all = 0;
    for (int y = 0; y < cell.height(); y += 2)
        for (int x = 0; x < cell.width(); x += 2, ++all) {
            const int gray = qGray(cell.pixel(x, y));
            black += gray < 8 ? 1 : 0;
            white += gray > 200 ? 1 : 0;
        }
    return all > 0 && black > all / 2 && white > 20;
}

// Luma PSNR of two pictures of one size, as the live-picture test measures.
double lumaPsnr(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const double d = qGray(a.pixel(x, y)) - qGray(b.pixel(x, y));
            sum += d * d;
        }
    const double mse = sum / (a.width() * a.height());
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

int main(int argc, char **argv)
{
    const double minutes = argc > 1 ? std::atof(argv[1]) : 30.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    QTemporaryDir scratch;
    for (const char *dir : {"home/Pictures", "home/Videos", "data", "config", "cache", "runtime", "tmp", "shots"})
        QDir().mkpath(scratch.filePath(QLatin1String(dir)));
    QFile::setPermissions(scratch.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The X server first: this program reads the screen through it.
    QProcess xserver;
    xserver.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(300 + ::getpid() % 9000), QStringLiteral("-displayfd"),
                                          QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                                          QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")});
    QByteArray number;
    for (int i = 0; i < 300 && !number.contains('\n') && xserver.state() != QProcess::NotRunning; ++i) {
        xserver.waitForReadyRead(100);
        number += xserver.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    qputenv("DISPLAY", display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    const auto grab = [&](const QRect &r) { return screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage(); };

    road::ProgramDriver driver;
    const QString bin = QCoreApplication::applicationDirPath();
    driver.useDisplay(display, bin + QStringLiteral("/bench_xwmclose"), scratch.filePath(QStringLiteral("shots")),
                      scratch.filePath(QStringLiteral("tmp")));
    for (const auto &[name, dir] : {std::pair<const char *, const char *>{"HOME", "home"}, {"XDG_DATA_HOME", "data"},
                                    {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"},
                                    {"XDG_RUNTIME_DIR", "runtime"}})
        driver.setEnvironment(QLatin1String(name), scratch.filePath(QLatin1String(dir)));
    driver.setEnvironment(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const QString program = bin + QStringLiteral("/Orvalite2");

    // The camera: its web CGI and replay, GStreamer's live streams behind it.
    const QString sims = QStringLiteral(ORV_SOURCE_DIR "/tests/sim");
    const quint16 livePort = quint16(benchproc::freePort());
    Child live, web;
    if (!live.start(QStringLiteral("/usr/bin/python3"),
                    {sims + QStringLiteral("/rtsp/rtsp_peer.py"), QStringLiteral("--port"), QString::number(livePort),
                     QStringLiteral("--camera-paths"), QStringLiteral("--auth"), QStringLiteral("digest"),
                     QStringLiteral("--user"), QStringLiteral("admin"), QStringLiteral("--password"),
                     QStringLiteral("secret"), QStringLiteral("--width"), QStringLiteral("640"), QStringLiteral("--height"),
                     QStringLiteral("360"), QStringLiteral("--kbps"), QStringLiteral("1500")},
                    "READY")) {
        std::fprintf(stderr, "the RTSP peer did not start\n");
        return 1;
    }
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    if (!web.start(QStringLiteral("/usr/bin/python3"),
                   {sims + QStringLiteral("/camera/camera_sim.py"), QStringLiteral("--port"), QStringLiteral("0"),
                    QStringLiteral("--auth"), QStringLiteral("basic"), QStringLiteral("--user"), QStringLiteral("admin"),
                    QStringLiteral("--password"), QStringLiteral("secret"), QStringLiteral("--recordings"),
                    QStringLiteral("%1T00:00/%1T06:00").arg(today), QStringLiteral("--rtsp-port"), QStringLiteral("0"),
                    QStringLiteral("--rtsp-auth"), QStringLiteral("digest"), QStringLiteral("--live-rtsp"),
                    QString::number(livePort)},
                   "\nREADY ")) {
        std::fprintf(stderr, "the camera simulator did not start\n");
        return 1;
    }
    const auto portOf = [&](const QString &pattern) {
        const QRegularExpressionMatch m = QRegularExpression(pattern).match(QString::fromUtf8(web.output));
        return quint16(m.hasMatch() ? m.captured(1).toUInt() : 0);
    };
    road::ProgramDriver::waitUntil(
        [&] {
            web.waitFor("\x01", 20);
            return portOf(QStringLiteral("(?m)^READY (\\d+)$")) != 0;
        },
        5000);
    const quint16 webPort = portOf(QStringLiteral("(?m)^READY (\\d+)$"));
    const quint16 rtspPort = portOf(QStringLiteral("RTSP READY (\\d+)"));
    if (!webPort || !rtspPort || !control(webPort, "/sim/page?path=/system/network.php&status=200&body=T0s")) {
        std::fprintf(stderr, "the camera simulator names no ports\n");
        return 1;
    }

    // 1. Start to the login window, in rounds; the last round stays.
    std::vector<double> toLogin;
    QProcess *running = nullptr;
    road::XWindow login;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        running = driver.startProgram(program);
        login = driver.waitForWindow(road::ProgramDriver::isLogin, 60000, 5);
        if (login.id.isEmpty()) {
            std::fprintf(stderr, "no login window: %s\n", driver.state(running).c_str());
            return 1;
        }
        toLogin.push_back(clock.elapsed() / 1000.0 - kSplashPauses);
        std::printf("round %d  start to login window %.3f s less the splash pauses\n", round + 1, toLogin.back());
        std::fflush(stdout);
        if (round + 1 < rounds) {
            running->kill();
            running->waitForFinished(10000);
            driver.removeLeftSegments();
        }
    }

    // 2. The administrator registers the camera; a double click on it
    // shows its picture in the first view.
    // Return to the first paint of the main window where the dialog was.
    const auto timedLogIn = [&](const road::XWindow &dialog, double *seconds) {
        const QRect area = driver.geometry(dialog.id);
        return driver.logIn(dialog, QStringLiteral("admin"), QStringLiteral("kvrtq"), QString(), [&] {
            const QImage shown = grab(area);
            driver.key(QStringLiteral("Return"));
            QElapsedTimer clock;
            clock.start();
            // Most of the dialog's picture gone, not a caret's blink.
            const auto gone = [&] {
                const QImage now = grab(area);
                if (now.size() != shown.size())
                    return false;
                qint64 changed = 0;
                for (int y = 0; y < now.height(); y += 2)
                    for (int x = 0; x < now.width(); x += 2)
                        changed += now.pixel(x, y) != shown.pixel(x, y) ? 1 : 0;
                return changed * 4 * 2 > qint64(now.width()) * now.height();
            };
            const bool painted = road::ProgramDriver::waitUntil(gone, 60000);
            *seconds = painted ? clock.elapsed() / 1000.0 : -1.0;
        });
    };
    double firstLogin = -1;
    const road::XWindow main = timedLogIn(login, &firstLogin);
    if (main.id.isEmpty()) {
        std::fprintf(stderr, "no main window: %s\n", driver.state(running).c_str());
        return 1;
    }
    const QRect frame = driver.geometry(main.id);
    const QRect setup = driver.openSetup(frame);
    const QString added =
        setup.isEmpty() ? QStringLiteral("no Setup")
                        : driver.addCamera(setup, {QStringLiteral("Gate"), webPort, rtspPort, QStringLiteral("admin"),
                                                   QStringLiteral("secret")},
                                           QStringLiteral("register-"));
    if (!added.isEmpty() || !driver.saveAndCloseSetup(setup, main.id, QStringLiteral("saved.png"))) {
        std::fprintf(stderr, "registration: %s %s\n", qPrintable(added), driver.state(running).c_str());
        return 1;
    }
    driver.click(frame.topLeft() + QPoint(73, 108));
    const QPoint gate = frame.topLeft() + QPoint(80, 141);
    const QRect icon(frame.topLeft() + QPoint(38, 134), QSize(9, 11));
    const bool online = road::ProgramDriver::waitUntil(
        [&] {
            const QImage shot = grab(icon);
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (qRed(shot.pixel(x, y)) + qGreen(shot.pixel(x, y)) + qBlue(shot.pixel(x, y)) > 400)
                        return true;
            QThread::msleep(50);
            return false;
        },
        30000);
    if (!online) {
        std::fprintf(stderr, "the camera stays offline\n");
        return 1;
    }
    const QRect firstView(frame.topLeft() + QPoint(313, 128), QSize(200, 100));
    const QRegularExpression liveRequest(QStringLiteral("(?m)^RTSP LIVE "));
    const int liveBefore = web.count(liveRequest);
    driver.doubleClick(gate);
    QElapsedTimer clock;
    clock.start();
    const bool shown = road::ProgramDriver::waitUntil([&] { return dark(grab(firstView)); }, 30000);
    const double toPicture = clock.elapsed() / 1000.0;
    web.waitFor("\x01", 50);
    const int liveAfter = web.count(liveRequest);
    if (!shown) {
        std::fprintf(stderr, "no live picture\n");
        return 1;
    }
    // FFmpeg from its start to its first decoded picture of the same stream.
    std::vector<double> ffmpegFirst;
    for (int round = 0; round < rounds; ++round) {
        QProcess ffmpeg;
        clock.restart();
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                      QStringLiteral("-rtsp_transport"), QStringLiteral("tcp"), QStringLiteral("-i"),
                      QStringLiteral("rtsp://admin:secret@127.0.0.1:%1/1/stream3").arg(livePort),
                      QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("null"),
                      QStringLiteral("-")});
        if (ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0)
            ffmpegFirst.push_back(clock.elapsed() / 1000.0);
    }
    const long afterLive = residentKb(running->processId());

    // 3. The Playback tab: the camera dropped on its first view, its first
    // picture; paused, then "Play" to the next new picture.
    driver.click(frame.topLeft() + QPoint(473, 64));
    const QRect replayArea(frame.topLeft() + QPoint(400, 150), QSize(700, 450));
    QThread::msleep(500);
    const QImage empty = grab(replayArea);
    driver.drag(gate, frame.topLeft() + QPoint(411, 155));
    clock.restart();
    const bool replay = road::ProgramDriver::waitUntil([&] { return lumaPsnr(empty, grab(replayArea)) < 30; }, 30000);
    const double toReplay = clock.elapsed() / 1000.0;
    const QPoint playButton = frame.topLeft() + QPoint(705, 668);
    double toPlay = -1;
    if (replay) {
        // Play, then pause until the picture stands.
        driver.click(playButton);
        QThread::msleep(1500);
        driver.click(playButton);
        QImage before = grab(replayArea);
        road::ProgramDriver::waitUntil(
            [&] {
                QThread::msleep(500);
                const QImage now = grab(replayArea);
                const bool same = now == before;
                before = now;
                return same;
            },
            15000);
        driver.click(playButton);
        clock.restart();
        if (road::ProgramDriver::waitUntil([&] { return lumaPsnr(before, grab(replayArea)) < 45; }, 30000))
            toPlay = clock.elapsed() / 1000.0;
    }
    const long afterRoad = residentKb(running->processId());

    // 4. Back on the live tab: the camera in all 16 views, for a while.
    driver.click(frame.topLeft() + QPoint(345, 64));
    QThread::msleep(500);
    int filled = 0;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            const QPoint cell = frame.topLeft() + QPoint(413 + 246 * column, 168 + 168 * row);
            const QRect area(cell - QPoint(100, 40), QSize(200, 100));
            if (!dark(grab(area)))
                driver.drag(gate, cell);
            filled += road::ProgramDriver::waitUntil([&] { return dark(grab(area)); }, 15000) ? 1 : 0;
        }
    driver.screenshot(QStringLiteral("sixteen.png"));
    std::vector<long> samples;
    QElapsedTimer run;
    run.start();
    const qint64 total = qint64(minutes * 60000);
    const qint64 warmUp = std::min<qint64>(60000, total / 5);
    long highest = 0;
    while (run.elapsed() < total && running->state() != QProcess::NotRunning) {
        road::ProgramDriver::waitUntil([] { return false; }, 5000);
        const long kb = residentKb(running->processId());
        if (run.elapsed() >= warmUp) {
            samples.push_back(kb);
            highest = std::max(highest, kb);
        }
    }
    const bool survived = running->state() != QProcess::NotRunning;
    driver.stopAll();
    xserver.terminate();
    xserver.waitForFinished(5000);

    std::printf("start to login window   median %.3f s of %d rounds, less %.1f s of splash pauses (goal <= 0.5 s)\n",
                median(toLogin), rounds, kSplashPauses);
    const double ff = median(ffmpegFirst);
    std::printf("double click to picture %.3f s; ffmpeg start to first picture %.3f s (median of %zu); ratio %.2f "
                "(goal <= 1 s)\n",
                toPicture, ff, ffmpegFirst.size(), ff > 0 ? toPicture / ff : 0.0);
    std::printf("                         live connections to the camera: %d before the double click, %d after\n",
                liveBefore, liveAfter);
    std::printf("Return to the main window's first paint %.3f s (the first login)\n", firstLogin);
    std::printf("drop to playback picture %.3f s; Play to the next picture %.3f s\n", replay ? toReplay : -1.0, toPlay);
    std::printf("resident memory          %ld kB after the live step, %ld kB after the playback step\n", afterLive,
                afterRoad);
    if (samples.empty()) {
        std::printf("16-view run: no samples (%d views filled)\n", filled);
        return 1;
    }
    const double growth = 100.0 * (samples.back() - samples.front()) / double(samples.front());
    std::printf("16-view run             %d of 16 views, %.1f min, after %.0f s warm-up: first %ld kB, last %ld kB, "
                "highest %ld kB, growth %.2f %% (goal < 5 %%)%s\n",
                filled, run.elapsed() / 60000.0, warmUp / 1000.0, samples.front(), samples.back(), highest, growth,
                survived ? "" : "; the program ended");
    return survived ? 0 : 1;
}
