// One pass of the snapshot downloader over N cameras of type 2 (default
// 500) on one lighttpd on 127.0.0.1 with Basic authentication and a 60 KiB
// JPEG, the channel numbers telling the files apart: from slotTimeout to
// the last file written. The first pass meets the 401 challenge; later
// passes send the login at once, as curl -u does. In the same run
// curl --parallel --parallel-max N fetches the same URLs into N files.
// Prints wall and CPU times (best of three later passes) and the ratios.
// Usage: bench_snapshot_pass [cameras]
#include "benchprocess.h"

#include <config/globalconfig.h>
#include <config/hubservices.h>
#include <database/configdatabase.h>
#include <trees/filedownloader.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

// The hub is given this object as its services, so calls that reach it do nothing. createSession
// answers -1 rather than a session number; the other overrides have empty bodies and start no
// background work that would count in the measured CPU time.
class NoServices : public IHubServices
{
public:
    int createSession(int, const QString &, qint64) override { return -1; }
    void addDeviceStatus(const TySpDeviceInfo &) override {}
    void clearDeviceStatus() override {}
    void releaseSessions(const std::function<void(const QString &)> &) override {}
    void changeLoginStatus(bool) override {}
    void startExportExecuter() override {}
    void stopExportExecuter() override {}
    void connectDeviceSessions() override {}
};

// User plus system time of this process with its threads. Child processes are not in RUSAGE_SELF,
// so neither lighttpd nor curl adds to the downloader's figure; a pass takes the difference of two
// readings.
double processCpu()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return benchproc::cpuSeconds(r);
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A short write gives false just as a failed open does. The QFile closes when it leaves scope,
    // so the bytes are flushed before a program started afterwards reads the file.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Shared between the outcome hook, which counts, and the main thread, which waits on changed. Both
// numbers are read and written under mutex. done counts each outcome, saved just the successful
// ones, so saved never exceeds done.
struct Counter {
    std::mutex mutex;
    std::condition_variable changed;
    int done = 0;
    int saved = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number gives 0 from atoi, which max raises to 1, so the ratios are never
    // taken over an empty set of cameras.
    const int cameras = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    QTemporaryDir temp;
    const QString dir = temp.path();

    // lighttpd with the login in front of the snapshot path.
    QDir().mkpath(dir + "/www/snapshot/1");
    QByteArray jpeg(60 * 1024, '\0');
    jpeg[0] = char(0xff);
    jpeg[1] = char(0xd8);
    // The mask keeps each byte below 0x80, so no 0xff follows the two opening bytes and nothing
    // later can look like a JPEG marker. For example i = 2 gives 262 & 0x7f = 6.
    for (int i = 2; i < jpeg.size(); ++i)
        jpeg[i] = char((i * 131) & 0x7f);
    writeBytes(dir + "/www/snapshot/1/snapshot.jpg", jpeg);
    writeBytes(dir + "/users", "admin:pw\n");
    const int port = benchproc::freePort();
    writeBytes(dir + "/lighttpd.conf",
               QString("server.document-root = \"%1/www\"\nserver.bind = \"127.0.0.1\"\nserver.port = %2\n"
                       "server.errorlog = \"%1/error.log\"\nserver.max-connections = 2048\n"
                       "server.listen-backlog = 2048\n"
                       "server.modules = ( \"mod_auth\", \"mod_authn_file\" )\nauth.backend = \"plain\"\n"
                       "auth.backend.plain.userfile = \"%1/users\"\n"
                       "auth.require = ( \"/snapshot/\" => ( \"method\" => \"basic\", \"realm\" => \"camera\", "
                       "\"require\" => \"valid-user\" ) )\n")
                   .arg(dir)
                   .arg(port)
                   .toUtf8());
    // -D keeps lighttpd in the foreground, so the pid returned here stays that of the server and
    // the SIGTERM at the end reaches it.
    const pid_t web = benchproc::spawn({"/usr/sbin/lighttpd", "-D", "-f", (dir + "/lighttpd.conf").toStdString()}, -1, -1);
    if (web < 0) {
        std::fprintf(stderr, "lighttpd did not start\n");
        return 1;
    }
    // spawn returns before the server listens. Up to 100 probes, 50 ms apart, give it about five
    // seconds, so its start is not timed as part of the first pass. Each probe takes a new socket
    // because one whose connect failed cannot be relied on for another try.
    for (int i = 0; i < 100; ++i) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        ::close(s);
        if (up)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    // The hub: N cameras the logged-in administrator sees.
    QGlobalConfig *hub = QGlobalConfig::instance();
    Database::QConfigDatabase db;
    if (!db.open(dir + "/configDatabase.db3", QStringLiteral("QSQLITE"))) {
        std::fprintf(stderr, "no configuration database\n");
        return 1;
    }
    db.createTables();
    NoServices services;
    hub->setConfigDatabase(&db);
    hub->setServices(&services);
    hub->setWorkDirectory(dir + "/work");
    TySpUserInfo user(new USER_STRUCT);
    user->id = QStringLiteral("admin");
    user->permission_level = 0;
    user->all_access = 1;
    hub->addUser(user, false);
    hub->setLoginUser(user->id, false);
    // The records differ in name and channel alone. Address and port lead to the one server, and
    // the login has to match the line written to the users file, or the server would go on
    // answering 401.
    for (int c = 0; c < cameras; ++c) {
        TySpDeviceInfo device(new DEVICE_INFO);
        device->SetDeviceType(2);
        device->SetDeviceName(QStringLiteral("cam%1").arg(c));
        device->SetAddress(QStringLiteral("127.0.0.1"));
        device->SetWebserverPort(port);
        device->SetDeviceChannel(c);
        device->SetID(QStringLiteral("admin"));
        device->SetPassword(QStringLiteral("pw"));
        hub->addDevice(device, false, false);
    }

    // Declared before the downloader, whose hook holds a reference to it, so it is destroyed after
    // the downloader.
    Counter counter;
    FileDownloader downloader(hub, hub, hub);
    downloader.setOutcomeHook([&](const QString &, CDownLoadItem::Outcome outcome) {
        std::lock_guard<std::mutex> lock(counter.mutex);
        ++counter.done;
        if (outcome == CDownLoadItem::Saved)
            ++counter.saved;
        counter.changed.notify_all();
    });
    const auto pass = [&](double &wall, double &cpu) {
        {
            // Reset before slotTimeout, as outcomes may arrive while that call still runs. The
            // lock ends with this block: the hook takes the same mutex and would otherwise block.
            std::lock_guard<std::mutex> lock(counter.mutex);
            counter.done = counter.saved = 0;
        }
        const double cpu0 = processCpu();
        QElapsedTimer clock;
        clock.start();
        downloader.slotTimeout();
        std::unique_lock<std::mutex> lock(counter.mutex);
        // The main thread sleeps here and runs no event loop, so the hook has to be called without
        // one. The predicate is tested first, so outcomes that came before the wait are not
        // missed. After 60 seconds the pass ends with whatever was saved.
        counter.changed.wait_for(lock, std::chrono::seconds(60), [&] { return counter.done >= cameras; });
        wall = double(clock.nsecsElapsed()) / 1e9;
        cpu = processCpu() - cpu0;
        return counter.saved;
    };
    double firstWall = 0, firstCpu = 0;
    const int firstSaved = pass(firstWall, firstCpu);
    double wall = 1e9, cpu = 1e9;
    int saved = 0;
    for (int round = 0; round < 3; ++round) {
        double w = 0, c = 0;
        saved = pass(w, c);
        // Wall and CPU time come from the same round, the one with the shortest wall time. With
        // walls of 0.30, 0.25 and 0.28 s, the second round gives both figures, while saved holds
        // the count of the third.
        if (w < wall) {
            wall = w;
            cpu = c;
        }
    }
    downloader.stop();

    // curl on the same URLs, N at a time, into N files.
    QDir().mkpath(dir + "/curl");
    QByteArray config;
    // Each url line is paired with the output line after it, so one address repeated N times still
    // gives N separate files.
    for (int c = 0; c < cameras; ++c)
        config += QStringLiteral("url = \"http://127.0.0.1:%1/snapshot/1/snapshot.jpg\"\noutput = \"%2/curl/%3.jpg\"\n")
                      .arg(port)
                      .arg(dir)
                      .arg(c)
                      .toUtf8();
    writeBytes(dir + "/curl.conf", config);
    double curlWall = 1e9, curlCpu = 1e9;
    for (int round = 0; round < 3; ++round) {
        // The clock starts before the spawn, so curl's wall time includes starting the process and
        // reading its config, whereas the downloader already runs when its clock starts.
        QElapsedTimer clock;
        clock.start();
        const pid_t curl = benchproc::spawn({"/usr/bin/curl", "-s", "--no-progress-meter", "-u", "admin:pw", "--parallel", "--parallel-max",
                                             std::to_string(cameras), "-K", (dir + "/curl.conf").toStdString()},
                                            -1, -1);
        const rusage usage = benchproc::reap(curl, 60000);
        const double w = double(clock.nsecsElapsed()) / 1e9;
        if (w < curlWall) {
            curlWall = w;
            curlCpu = benchproc::cpuSeconds(usage);
        }
    }
    ::kill(web, SIGTERM);
    // Collected before main returns, so the server has ended when the temporary directory with its
    // files is removed.
    benchproc::reap(web, 5000);
    // The three rounds write the same names, so this count cannot pass N however often curl ran.
    const int curlFiles = int(QDir(dir + "/curl").entryList(QDir::Files).size());

    std::printf("cameras %d, JPEG %d bytes\n", cameras, int(jpeg.size()));
    std::printf("first pass (401, then the login): wall %.3f s, cpu %.3f s, %d files\n", firstWall, firstCpu,
                firstSaved);
    std::printf("later pass: wall %.3f s, cpu %.3f s, %d files\n", wall, cpu, saved);
    std::printf("curl --parallel: wall %.3f s, cpu %.3f s, %d files\n", curlWall, curlCpu, curlFiles);
    std::printf("ratio ours/curl: wall %.2f, cpu %.2f (target wall <= 1.0)\n", wall / curlWall, cpu / curlCpu);
    // The hub is a shared instance that outlives main's locals, so its pointer to services is
    // cleared before that object is destroyed.
    hub->setServices(nullptr);
    // The exit status depends on the file count of the last pass; missing the target ratio does
    // not change it.
    return saved == cameras ? 0 : 2;
}
