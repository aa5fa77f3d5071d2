// A live panel's grid through the whole road: the recording test plug-in
// replays H.264 files in real time (made with FFmpeg's testsrc2 and
// libx264: a 1920x1080 main and a 640x360 second stream, 25 fps, GOP 50)
// into the session core, its decode pool and the surface of a real live
// panel. Each camera replays the stream its session asked for. Cases: 16
// views of 16 cameras, 64 of 64, 64 views of 16 cameras shown four times.
//
// Peers, in the same run, in rounds alternating with ours: one
// "ffmpeg -threads 1 -re -i sN.mp4 -vf scale=W:H,format=bgra -f null -"
// per distinct stream the grid shows, at the cell size; and FFmpeg decoding
// the main stream at the cell size (what a client without stream choice
// pays), sampled with 8 processes and counted for 64.
//
// Reports per round and as the median of the rounds: CPU seconds ours over
// the peers', frames dropped, the GUI thread's busy share, the
// decode-to-paint latency (the surface's paint observer), the resident
// memory and the machine's load. Run under Xvfb:
//   xvfb-run -a env QT_QPA_PLATFORM=xcb build-bench/bin/bench_live_grid [seconds] [rounds] [case]
#include "benchprocess.h"

#include <config/globalconfig.h>
#include <common/threadpool.h>
#include <dizezaruda/dizezaruda.h>
#include <panels/livepanel.h>
#include <pditestcontrol.h>
#include <session/livedecodepool.h>
#include <session/pdimanage.h>
#include <session/pdimanageregistry.h>
#include <widgets/skinholder.h>
#include <widgets/skinloader.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <pthread.h>
#include <atomic>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace benchproc;

namespace {

constexpr int kFps = 25;
constexpr int kTickMs = 1000 / kFps;

struct Stream {
    QString mp4;
    QSize size;
    QList<QByteArray> units;  // access units, each starting with its AUD
    QList<bool> keys;
};

bool makeStream(const QString &folder, const QString &name, QSize size, int seconds, Stream &out)
{
    out.size = size;
    out.mp4 = folder + "/" + name + ".mp4";
    const QString raw = folder + "/" + name + ".h264";
    const std::vector<std::string> encode{
        "/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
        QStringLiteral("testsrc2=size=%1x%2:rate=%3").arg(size.width()).arg(size.height()).arg(kFps).toStdString(),
        "-t", std::to_string(seconds), "-c:v", "libx264", "-preset", "veryfast", "-g", "50", "-bf", "0",
        "-x264-params", "aud=1", "-pix_fmt", "yuv420p", out.mp4.toStdString()};
    const pid_t p = spawn(encode, -1, -1);
    if (p < 0)
        return false;
    reap(p, 600000);
    const pid_t q = spawn({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", out.mp4.toStdString(),
                           "-c:v", "copy", "-bsf:v", "h264_mp4toannexb", "-f", "h264", raw.toStdString()},
                          -1, -1);
    if (q < 0)
        return false;
    reap(q, 600000);
    QFile f(raw);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    // Access units begin at each access unit delimiter (NAL type 9), whose
    // start code has three or four bytes; what comes before the first one
    // (the encoder's SEI, the parameter sets) belongs to the first unit,
    // the first key frame.
    QList<int> starts;
    for (int i = 0; i + 3 < bytes.size(); ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && (bytes[i + 3] & 0x1f) == 9)
            starts << (i > 0 && bytes[i - 1] == 0 ? i - 1 : i);
    }
    if (!starts.isEmpty())
        starts[0] = 0;
    for (int k = 0; k < starts.size(); ++k) {
        const int end = k + 1 < starts.size() ? starts[k + 1] : bytes.size();
        const QByteArray unit = bytes.mid(starts[k], end - starts[k]);
        bool key = false;
        for (int i = 0; i + 4 < unit.size(); ++i) {
            if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1 && (unit[i + 3] & 0x1f) == 5)
                key = true;
        }
        out.units << unit;
        out.keys << key;
    }
    return !out.units.isEmpty();
}

bool writeCatalogues(const QString &folder)
{
    QFile::link(QCoreApplication::applicationDirPath() + "/pditest.pdi", folder + "/pditest.pdi");
    QFile models(folder + "/DeviceModels.xml");
    QFile protocols(folder + "/Protocols.xml");
    if (!models.open(QIODevice::WriteOnly) || !protocols.open(QIODevice::WriteOnly))
        return false;
    models.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceModels>\n\t<DeviceModel>\n"
                 "\t\t<DeviceModelID>1</DeviceModelID>\n\t\t<Name>Model 1</Name>\n"
                 "\t\t<ProtocolID>1</ProtocolID>\n\t\t<UseSearch>false</UseSearch>\n\t</DeviceModel>\n"
                 "</DeviceModels>\n");
    protocols.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Protocols>\n\t<Protocol>\n"
                    "\t\t<ProtocolID>1</ProtocolID>\n\t\t<Name>pditest</Name>\n\t\t<FileName>pditest</FileName>\n"
                    "\t\t<FileExtName>pdi</FileExtName>\n\t</Protocol>\n</Protocols>\n");
    return true;
}

double processCpu()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return cpuSeconds(r);
}

double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double loadAverage()
{
    return std::atof(readText("/proc/loadavg").c_str());
}

long residentKb()
{
    const std::string status = readText("/proc/self/status");
    const size_t at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

// count FFmpeg peers decoding stream at size, all at once; their CPU seconds.
double runPeers(const Stream &stream, QSize cell, int count)
{
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i) {
        pids.push_back(spawn({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-threads", "1", "-re", "-i",
                              stream.mp4.toStdString(), "-vf",
                              QStringLiteral("scale=%1:%2,format=bgra").arg(cell.width()).arg(cell.height()).toStdString(),
                              "-f", "null", "-"},
                             -1, -1));
    }
    double sum = 0;
    for (pid_t p : pids) {
        if (p > 0)
            sum += cpuSeconds(reap(p, 900000));
    }
    return sum;
}

// Decode-to-paint latencies of one case, on the GUI thread.
struct Latencies {
    std::vector<qint64> ns;
    static void Observe(void *user, int, qint64 arrivedNs, qint64 paintedNs)
    {
        static_cast<Latencies *>(user)->ns.push_back(paintedNs - arrivedNs);
    }
    double percentileMs(double p)
    {
        if (ns.empty())
            return 0;
        std::sort(ns.begin(), ns.end());
        const size_t at = std::min(ns.size() - 1, size_t(p * double(ns.size() - 1) + 0.5));
        return double(ns[at]) / 1e6;
    }
};

// Debug lines of the stream's late packets.
std::atomic<int> g_timeouts{0};
void countTimeouts(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    if (msg.startsWith(QLatin1String("Packet timeout")))
        ++g_timeouts;
}

struct Controls {
    PFN_PDITEST_Reset reset = nullptr;
    PFN_PDITEST_GetCalls getCalls = nullptr;
    PFN_PDITEST_Replay replay = nullptr;
    PFN_PDITEST_WaitIdle waitIdle = nullptr;
    PFN_PDITEST_SetRealDecode setRealDecode = nullptr;
};

// The cell and the stream choice of the last run of ours, for peers that run first.
QSize g_lastCell(400, 225);
bool g_lastAllSecond = true;

struct Case {
    const char *name;
    int views;
    int cameras;
    int layout;
};

// What one run of our side measured.
struct Ours {
    QSize cell;
    int secondCount = 0;
    double cpu = 0, gui = 0, elapsed = 0;
    quint64 rendered = 0, dropped = 0, shown = 0;
    int decoded = 0, timeouts = 0;
    double p50 = 0, p99 = 0;
    size_t latencies = 0;
    long rssKb = 0;
    double load = 0;
};

Ours runOurs(const Case &c, const Controls &ctl, const Stream &main, const Stream &second, int seconds,
             UI::CSkinHolder *skin)
{
    QGlobalConfig *hub = QGlobalConfig::instance();
    ctl.reset();
    ctl.setRealDecode(true);
    std::vector<TySpDeviceInfo> cameras;
    for (int i = 0; i < c.cameras; ++i) {
        TySpDeviceInfo device(new DEVICE_INFO);
        device->SetDeviceType(2);
        device->SetPdiModelID(1);
        device->SetProtocolType(2);
        device->SetDeviceName(QStringLiteral("cam %1").arg(i + 1));
        DEVICE_STREAM_ENTRY entry;
        entry.url = QStringLiteral("rtsp://127.0.0.1/main");
        device->AddStream(entry);
        entry.url = QStringLiteral("rtsp://127.0.0.1/second");
        device->AddStream(entry);
        device->SetHighStream(0);
        device->SetLowStream(1);
        hub->addDevice(device, false, false);
        CPDIManage *session = CPDIManageRegistry::Instance()->Create(2, device->GetUuid(), 1, false);
        device->SetManageID(session->GetIndex());
        cameras.push_back(device);
    }

    auto panel = std::make_unique<ORVALITEV2::LivePanel>(hub, nullptr, skin, nullptr, 0);
    panel->setPanelKind(0);
    panel->resize(1600, 940);
    panel->show();
    panel->setLayoutById(c.layout);
    QApplication::processEvents();
    for (int v = 0; v < c.views; ++v) {
        int at = v;
        panel->connectChannel(at, cameras[size_t(v % c.cameras)], true);
    }
    QApplication::processEvents();
    Ours out;
    QRect cellRect;
    panel->GetDisplay()->GetRect(0, cellRect);
    out.cell = cellRect.size().isEmpty() ? QSize(400, 225) : cellRect.size();

    // The stream each session asked for: the second-stream flag of its last SetChannel.
    QList<PDITestCall> calls;
    ctl.getCalls(&calls);
    QMap<PDIHANDLE, bool> wantsSecond;
    for (const PDITestCall &call : calls) {
        if (call.name == QLatin1String("PDILIVE_SetChannel") && call.values.size() >= 3)
            wantsSecond[call.handle] = call.values[2] != 0;
    }
    std::vector<PDIHANDLE> handles;
    for (const TySpDeviceInfo &device : cameras) {
        const PDIHANDLE h = ORVALITEV2::LivePanel::sessionOf(device)->GetLiveAdapter().GetHandle();
        handles.push_back(h);
        out.secondCount += wantsSecond.value(h, false) ? 1 : 0;
    }

    const int frames = seconds * kFps;
    Latencies latency;
    panel->GetDisplay()->SetPaintObserver(&Latencies::Observe, &latency);
    g_timeouts = 0;
    const CDizezarUda::FrameStats before = panel->GetDisplay()->GetFrameStats();
    const double cpu0 = processCpu();
    const double gui0 = threadCpu();
    QElapsedTimer wall;
    wall.start();
    // Each tick's pictures are handed to the plug-in's replay at the time
    // they are due, by a clock of its own (sleeping a tick per tick would
    // fall behind by the delivery time), and stamped with that time: the
    // stream drops pictures that arrive late.
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch() + kTickMs;
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTickMs);
        for (int t = 0; t < frames; ++t) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(qint64(t) * kTickMs));
            const qint64 dueMs = startMs + qint64(t) * kTickMs;
            for (size_t k = 0; k < handles.size(); ++k) {
                const Stream &s = wantsSecond.value(handles[k], false) ? second : main;
                const int unit = t % s.units.size();
                PDITestEvent e;
                e.kind = PDI_HANDLER_STREAM;
                e.mediaType = 1;
                e.channel = 0;
                e.codec = 3;
                e.width = s.size.width();
                e.height = s.size.height();
                e.frameType = s.keys[unit] ? 1 : 0;
                e.data = s.units[unit];
                e.captureTime = dueMs / 1000;
                e.captureMs = int(dueMs % 1000);
                ctl.replay(handles[k], {e});
            }
        }
        fed = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if ((fed && ctl.waitIdle(0)) || wall.elapsed() > qint64(seconds) * 3000)
            loop.quit();
    });
    poll.start(100);
    loop.exec();
    feeder.join();
    // The pool's queues and the last paint pass, before the counters are read.
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    out.cpu = processCpu() - cpu0;
    out.gui = threadCpu() - gui0;
    out.elapsed = wall.elapsed() / 1000.0;
    const CDizezarUda::FrameStats after = panel->GetDisplay()->GetFrameStats();
    out.rssKb = residentKb();
    panel->GetDisplay()->SetPaintObserver(nullptr, nullptr);
    calls.clear();
    ctl.getCalls(&calls);
    for (const PDITestCall &call : calls)
        out.decoded += call.name == QLatin1String("PDIDECODER_Decode") ? 1 : 0;
    out.timeouts = g_timeouts.load();
    out.load = loadAverage();
    panel->disconnectAllViews();
    panel.reset();
    CPDIManageRegistry::Instance()->DisconnectAll();
    for (const TySpDeviceInfo &device : cameras)
        hub->deleteDevice(device, false);

    out.rendered = after.rendered - before.rendered;
    out.dropped = after.dropped - before.dropped;
    out.shown = after.shown - before.shown;
    out.p50 = latency.percentileMs(0.5);
    out.p99 = latency.percentileMs(0.99);
    out.latencies = latency.ns.size();
    return out;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Rounds of ours and the peers, one after the other, the order flipped
// every round so that a change of the machine's load between the phases
// does not always fall on the same side; the median round is reported.
void runCase(const Case &c, const Controls &ctl, const Stream &main, const Stream &second, int seconds,
             int rounds, UI::CSkinHolder *skin)
{
    std::vector<double> ratios, mainRatios, drops;
    std::printf("%s\n", c.name);
    for (int r = 0; r < rounds; ++r) {
        Ours ours;
        double peers = 0, mainPeers = 0;
        auto runPeerSide = [&](QSize cell, bool allSecond) {
            // One peer per distinct stream shown, at the cell size.
            peers = runPeers(allSecond ? second : main, cell, c.cameras);
            // The main stream for all 64 views, sampled with 8 peers.
            mainPeers = runPeers(main, cell, 8) * (64.0 / 8.0);
        };
        if (r % 2 == 0) {
            ours = runOurs(c, ctl, main, second, seconds, skin);
            runPeerSide(ours.cell, ours.secondCount == c.cameras);
        } else {
            // The peers need the cell size and stream choice of a run of ours:
            // both are fixed by the case and were seen in round 1.
            runPeerSide(g_lastCell, g_lastAllSecond);
            ours = runOurs(c, ctl, main, second, seconds, skin);
        }
        g_lastCell = ours.cell;
        g_lastAllSecond = ours.secondCount == c.cameras;
        const double ratio = peers > 0 ? ours.cpu / peers : 0.0;
        const double mainRatio = mainPeers > 0 ? ours.cpu / mainPeers : 0.0;
        const double dropShare =
            ours.rendered + ours.dropped ? 100.0 * double(ours.dropped) / double(ours.rendered + ours.dropped) : 0.0;
        ratios.push_back(ratio);
        mainRatios.push_back(mainRatio);
        drops.push_back(dropShare);
        std::printf("  round %d%s: %d cameras (%d on the second stream), cell %dx%d, %.1f s\n", r + 1,
                    r % 2 ? " (peers first)" : "", c.cameras, ours.secondCount, ours.cell.width(), ours.cell.height(),
                    ours.elapsed);
        std::printf("    CPU ours %.2f s, peers %.2f s: ratio %.2f; over 64 peers on the main stream (%.2f s): %.3f\n",
                    ours.cpu, peers, ratio, mainPeers, mainRatio);
        std::printf("    pictures rendered %llu, shown %llu, dropped %llu (%.2f %%), sent %d; decoded %d, late %d\n",
                    (unsigned long long)ours.rendered, (unsigned long long)ours.shown,
                    (unsigned long long)ours.dropped, dropShare, seconds * kFps * c.cameras, ours.decoded,
                    ours.timeouts);
        std::printf("    decode-to-paint p50 %.1f ms, p99 %.1f ms (%zu); GUI thread busy %.1f %%, resident %ld MB, "
                    "load average %.1f\n",
                    ours.p50, ours.p99, ours.latencies, ours.elapsed > 0 ? 100.0 * ours.gui / ours.elapsed : 0.0,
                    ours.rssKb / 1024, ours.load);
        std::fflush(stdout);
    }
    std::printf("  median of %d rounds: ratio %.2f, over 64 main-stream peers %.3f, dropped %.2f %%\n\n", rounds,
                median(ratios), median(mainRatios), median(drops));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int only = argc > 3 ? std::atoi(argv[3]) : 0; // 1 to 3: that case alone
    QTemporaryDir work;
    if (!work.isValid() || !writeCatalogues(work.path()))
        return 1;
    Stream main, second;
    if (!makeStream(work.path(), "main", QSize(1920, 1080), seconds, main)
        || !makeStream(work.path(), "second", QSize(640, 360), seconds, second)) {
        std::fprintf(stderr, "cannot make the streams with FFmpeg\n");
        return 1;
    }
    QLibrary plugin(QCoreApplication::applicationDirPath() + "/pditest.pdi");
    if (!plugin.load())
        return 1;
    Controls ctl;
    ctl.reset = reinterpret_cast<PFN_PDITEST_Reset>(plugin.resolve("PDITEST_Reset"));
    ctl.getCalls = reinterpret_cast<PFN_PDITEST_GetCalls>(plugin.resolve("PDITEST_GetCalls"));
    ctl.replay = reinterpret_cast<PFN_PDITEST_Replay>(plugin.resolve("PDITEST_Replay"));
    ctl.waitIdle = reinterpret_cast<PFN_PDITEST_WaitIdle>(plugin.resolve("PDITEST_WaitIdle"));
    ctl.setRealDecode = reinterpret_cast<PFN_PDITEST_SetRealDecode>(plugin.resolve("PDITEST_SetRealDecode"));
    if (!ctl.reset || !ctl.getCalls || !ctl.replay || !ctl.waitIdle || !ctl.setRealDecode)
        return 1;

    qInstallMessageHandler(&countTimeouts);
    // The late-packet lines are debug lines of the session's category.
    QLoggingCategory::setFilterRules(QStringLiteral("orvalite.session.debug=true"));
    QGlobalConfig *hub = QGlobalConfig::instance();
    hub->SetFolder(1, work.path());
    hub->LoadCatalogues();
    CPDIManageRegistry::Instance()->SetConfig(hub);
    GUI_SKIN::CSkinEntry *skin = loadSkin(0, 0);
    if (!skin)
        return 1;
    hub->setSkin(skin);
    UI::CSkinHolder holder(skin);
    CThreadPool pool;
    pool.Start(16, 0);
    SetLiveDecodePool(&pool);

    const Case cases[] = {
        {"16 views of 16 cameras", 16, 16, CDizezarUda::kLayout4x4},
        {"64 views of 64 cameras", 64, 64, CDizezarUda::kLayout8x8},
        {"64 views of 16 cameras", 64, 16, CDizezarUda::kLayout8x8},
    };
    for (int i = 0; i < 3; ++i) {
        if (only == 0 || only == i + 1)
            runCase(cases[i], ctl, main, second, seconds, rounds, &holder);
    }
    SetLiveDecodePool(nullptr);
    pool.Stop();
    return 0;
}
