// The live road as a whole: one 1280x720 H.264 stream from the GStreamer
// peer through Devport1.pdi, the session, the live decode pool and the
// surface into a 640x360 view, against
// "ffmpeg -rtsp_transport tcp -i URL -vf scale=640:360,format=bgra -f null -"
// decoding and scaling the same stream at the same time (stopped by -t
// after as long), in rounds. Reports the CPU seconds of both, per picture,
// their ratio, the median round, and whether every picture was painted.
// Usage: bench_live_road [seconds] [kbps] [pattern] [rounds]
#include "benchprocess.h"

#include <config/globalconfig.h>
#include <common/threadpool.h>
#include <dizezaruda/dizezaruda.h>
#include <dizezaruda/dizezarudawindow.h>
#include <media/displaypanel.h>
#include <session/livedecodepool.h>
#include <session/pdimanage.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace benchproc;

namespace {

class BenchPanel : public IDisplayPanel
{
public:
    explicit BenchPanel(CDizezarUda *display) : m_display(display) {}
    CDizezarUda *GetDisplay() const override { return m_display; }
    bool IsPanelVisible() const override { return true; }
    int getPanelKind() const override { return 0; }
    bool isInstantPlaybackView(int, const TySpDeviceInfo &) const override { return false; }

private:
    CDizezarUda *m_display;
};

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The catalogues of one Devport1 model and a link to the plug-in, in folder.
bool PrepareFolder(const QString &folder)
{
    const QByteArray models =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceModels>\n\t<DeviceModel>\n"
        "\t\t<DeviceModelID>20</DeviceModelID>\n\t\t<Name>Camera</Name>\n\t\t<ProtocolID>1</ProtocolID>\n"
        "\t\t<UseSearch>true</UseSearch>\n\t</DeviceModel>\n</DeviceModels>\n";
    const QByteArray protocols =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Protocols>\n\t<Protocol>\n\t\t<ProtocolID>1</ProtocolID>\n"
        "\t\t<Name>Devport1</Name>\n\t\t<FileName>Devport1</FileName>\n\t\t<FileExtName>pdi</FileExtName>\n"
        "\t</Protocol>\n</Protocols>\n";
    return WriteFile(folder + "/DeviceModels.xml", models) && WriteFile(folder + "/Protocols.xml", protocols)
           && QFile::link(QCoreApplication::applicationDirPath() + "/Devport1.pdi", folder + "/Devport1.pdi");
}

// Runs the event loop for ms, so the surface paints as a panel's would:
// the loop sleeps until the surface wakes it.
void Spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    const int kbps = argc > 2 ? std::atoi(argv[2]) : 4000;
    const std::string pattern = argc > 3 ? argv[3] : "snow";
    const int fps = 25;
    RtspPeer peer;
    if (!peer.start(ORV_SOURCE_DIR, fps, kbps, pattern)) {
        std::fprintf(stderr, "the RTSP peer did not start\n");
        return 1;
    }
    const std::string url = peer.url();

    QTemporaryDir folder;
    if (!folder.isValid() || !PrepareFolder(folder.path())) {
        std::fprintf(stderr, "no catalogue folder\n");
        return 1;
    }
    QGlobalConfig hub;
    hub.SetFolder(1, folder.path());
    hub.LoadCatalogues();
    TySpDeviceInfo camera(new DEVICE_INFO);
    camera->SetDeviceType(2);
    camera->SetPdiModelID(20);
    camera->SetProtocolType(2);
    DEVICE_STREAM_ENTRY entry;
    entry.url = QString::fromStdString(url);
    camera->AddStream(entry);
    camera->AddStream(entry);
    camera->SetHighStream(0);
    camera->SetLowStream(1);
    hub.addDevice(camera, false, false);

    CThreadPool pool;
    pool.Start(16, 0);
    SetLiveDecodePool(&pool);
    CDizezarUda *display = CDizezarUda::CreateDizezarUda();
    display->Create(1, QRect(0, 0, 640, 360), true, nullptr);
    display->SetViewLayout(CDizezarUda::kLayout1x1);
    // Shown, so that the GUI thread paints every picture as in a panel.
    if (QWindow *window = display->GetSurface()) {
        window->resize(640, 360);
        window->show();
    }
    BenchPanel panel(display);

    struct Round {
        long pictures = 0, painted = 0, dropped = 0, ffPictures = 0;
        double ours = 0, theirs = 0;
        double perPicture() const
        {
            return pictures > 0 && ffPictures > 0 && theirs > 0
                       ? (ours / double(pictures)) / (theirs / double(ffPictures))
                       : 0;
        }
    };
    std::vector<Round> done;
    {
        CPDIManage session(0, 2, camera->GetUuid(), 20, &hub, true);
        const bool up = session.Connect("127.0.0.1", peer.port(), freePort(), "admin", "secret", -1, false)
                        && session.OpenStream(camera->GetUuid(), 1, 0) && session.SetChannel(0, 1, 0, 0)
                        && session.AttachView(camera->GetUuid(), &panel, 0);
        QElapsedTimer wait;
        wait.start();
        while (up && !display->IsVideoOn(0) && wait.elapsed() < 30000)
            Spin(50);
        if (!display->IsVideoOn(0))
            std::fprintf(stderr, "no picture reached the view\n");
        // Each round FFmpeg receives the same stream at the same time as we do.
        for (int r = 0; r < rounds && display->IsVideoOn(0); ++r) {
            char statsPath[] = "/tmp/bench_live_road_ffmpeg_XXXXXX";
            const int statsFd = ::mkstemp(statsPath);
            const pid_t ff = spawn({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "info", "-rtsp_transport", "tcp",
                                    "-i", url, "-t", std::to_string(seconds), "-vf", "scale=640:360,format=bgra",
                                    "-fps_mode", "passthrough", "-f", "null", "-"},
                                   -1, statsFd);
            const CDizezarUda::FrameStats start = display->GetFrameStats();
            rusage before{}, after{};
            ::getrusage(RUSAGE_SELF, &before);
            Spin(seconds * 1000);
            ::getrusage(RUSAGE_SELF, &after);
            const CDizezarUda::FrameStats end = display->GetFrameStats();
            Round round;
            round.pictures = long(end.rendered - start.rendered);
            round.painted = long(end.shown - start.shown);
            round.dropped = long(end.dropped - start.dropped);
            round.ours = cpuSeconds(after) - cpuSeconds(before);
            round.theirs = cpuSeconds(reap(ff, 30000));
            // FFmpeg's last "frame=" counts the pictures its filter chain put out.
            round.ffPictures = lastFrameCount(readText(statsPath));
            ::close(statsFd);
            ::unlink(statsPath);
            std::printf("round %d  ours %ld pictures (%ld painted, %ld dropped), %.3f CPU s; ffmpeg %ld pictures, "
                        "%.3f CPU s; per picture %.3f; load average %.1f\n",
                        r + 1, round.pictures, round.painted, round.dropped, round.ours, round.ffPictures,
                        round.theirs, round.perPicture(), std::atof(readText("/proc/loadavg").c_str()));
            std::fflush(stdout);
            done.push_back(round);
        }
    }
    SetLiveDecodePool(nullptr);
    pool.Stop();
    CDizezarUda::DestroyDizezarUda(display);
    peer.stop();
    if (done.empty())
        return 1;

    std::vector<Round> sorted = done;
    std::sort(sorted.begin(), sorted.end(),
              [](const Round &a, const Round &b) { return a.perPicture() < b.perPicture(); });
    const Round &m = sorted[sorted.size() / 2];
    std::printf("stream   1280x720 H.264 (%s), %d fps, %d kbit/s, %d s a round, into a 640x360 view\n",
                pattern.c_str(), fps, kbps, seconds);
    std::printf("median of %zu rounds by CPU per picture:\n", done.size());
    std::printf("ours     %ld pictures (%ld painted, %ld dropped), %.3f CPU s, %.3f ms CPU per picture\n",
                m.pictures, m.painted, m.dropped, m.ours, m.pictures ? m.ours / double(m.pictures) * 1e3 : 0.0);
    std::printf("ffmpeg   %ld pictures, %.3f CPU s, %.3f ms CPU per picture\n", m.ffPictures, m.theirs,
                m.ffPictures ? m.theirs / double(m.ffPictures) * 1e3 : 0.0);
    long droppedAll = 0;
    for (const Round &r : done)
        droppedAll += r.dropped;
    std::printf("ratio    %.3f CPU per picture, ours / ffmpeg (target <= 0.7); pictures dropped in all rounds: %ld "
                "(target 0)\n",
                m.perPicture(), droppedAll);
    return m.pictures > 0 && m.ffPictures > 0 ? 0 : 1;
}
