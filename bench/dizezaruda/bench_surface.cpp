// 64 views of an 8 x 8 surface fed 704x480 H.264 at 25 frames a second, the
// way the live streams feed it: 16 decode workers, one decoder per stream
// asked for a picture no larger than the view (rounded down to a multiple
// of 4), MediaRender into the view, the GUI thread painting. Against it, in
// the same run, 64 times "ffmpeg -threads 1 -i clip -vf scale=W:H,format=bgra
// -f null -" at the cell's size. Reports CPU seconds of both and their
// ratio, frames dropped, and the GUI thread's busy share.
//
// Usage (needs an X display):
//     xvfb-run -a -s "-screen 0 1400x900x24" bench_surface [seconds] [ffmpeg jobs at once]
#include <dizezaruda/dizezaruda.h>
#include <dizezaruda/dizezarudawindow.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Programs must declare this themselves; it hands our environment on to the ffmpeg processes.
extern char **environ;

namespace {

constexpr int kViews = 64;
// 64 views over 16 workers leave each worker four views to decode.
constexpr int kWorkers = 16;
constexpr int kFps = 25;

double Seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double CpuSeconds(int who)
{
    rusage r{};
    getrusage(who, &r);
    return Seconds(r.ru_utime) + Seconds(r.ru_stime);
}

// Covers the calling thread alone, so both readings for the GUI share must be taken on the GUI
// thread.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The access units of an Annex B stream whose units each begin with an
// access unit delimiter.
std::vector<QByteArray> AccessUnits(const QByteArray &stream)
{
    std::vector<int> starts;
    const auto *p = reinterpret_cast<const uint8_t *>(stream.constData());
    const int n = stream.size();
    for (int i = 0; i + 4 < n; ++i) {
        // Looks for the start code 00 00 01 followed by a unit of type 9, the low five bits of its
        // header. A zero just before belongs to a four-byte start code: in 00 00 00 01 09 the
        // match is at 1 and the unit starts at 0.
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && (p[i + 3] & 0x1f) == 9)
            starts.push_back(i > 0 && p[i - 1] == 0 ? i - 1 : i);
    }
    std::vector<QByteArray> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        // A unit runs to the next delimiter, the last one to the end of the stream. Bytes before
        // the first delimiter are dropped, and a stream without delimiters gives an empty list.
        const int end = k + 1 < starts.size() ? starts[k + 1] : n;
        units.push_back(stream.mid(starts[k], end - starts[k]));
    }
    return units;
}

// What a worker needs for one view. Each entry is used by a single worker while the threads run,
// so it has no lock.
struct Stream {
    int decoder = 0;
    int view = 0;
    QSize want;
};

// Runs the FFmpeg commands, at most `jobs` at once; returns their CPU seconds.
double RunFfmpeg(const QString &clip, const QSize &cell, int count, int jobs)
{
    const std::string scale = QString("scale=%1:%2,format=bgra").arg(cell.width()).arg(cell.height()).toStdString();
    const std::string input = clip.toStdString();
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin",
                                     "-threads", "1", "-i", input, "-vf", scale, "-f", "null", "-"};
    // The pointers lead into the strings of args, which must stay unchanged while they are in use;
    // the null at the end marks the end of the list for the spawn call.
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    double cpu = 0;
    int running = 0, started = 0;
    // Waits for whichever child ends first and adds its CPU time. This works because the QProcess
    // that made the clip has already finished, leaving the runs started below.
    auto reap = [&] {
        int status = 0;
        rusage r{};
        if (wait4(-1, &status, 0, &r) > 0) {
            cpu += Seconds(r.ru_utime) + Seconds(r.ru_stime);
            --running;
        }
    };
    while (started < count) {
        // With 8 jobs, the ninth run starts only when one of the first eight has ended.
        if (running >= jobs) {
            reap();
            continue;
        }
        pid_t pid = 0;
        // A failed start ends the launching, but the runs already going are still waited for and
        // counted.
        if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) {
            std::fprintf(stderr, "ffmpeg could not start\n");
            break;
        }
        ++running;
        ++started;
    }
    while (running > 0)
        reap();
    return cpu;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    const int jobs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
    if (QGuiApplication::platformName() != "xcb")
        std::fprintf(stderr, "note: platform %s, not an X display\n", qPrintable(QGuiApplication::platformName()));

    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.h264");
    {
        QProcess p;
        // aud=1 has x264 put a delimiter before each picture; AccessUnits splits on these and
        // would find nothing without them.
        p.start("ffmpeg", {"-hide_banner", "-v", "error", "-y", "-f", "lavfi", "-i",
                           "testsrc2=size=704x480:rate=25", "-t", QString::number(seconds), "-c:v", "libx264",
                           "-preset", "veryfast", "-bf", "0", "-g", "25", "-x264-params", "aud=1", "-pix_fmt",
                           "yuv420p", "-f", "h264", clip});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            std::fprintf(stderr, "ffmpeg could not make the clip\n");
            return 1;
        }
    }
    QFile f(clip);
    f.open(QIODevice::ReadOnly);
    const std::vector<QByteArray> units = AccessUnits(f.readAll());
    if (units.empty()) {
        std::fprintf(stderr, "no access units in the clip\n");
        return 1;
    }

    CDizezarUda *s = CDizezarUda::CreateDizezarUda();
    if (!s->Create(kViews, QRect(0, 0, 1280, 720), true, nullptr))
        return 1;
    s->SetViewLayout(CDizezarUda::kLayout8x8);
    s->SetSelect(-1);
    s->GetSurface()->show();
    QElapsedTimer settle;
    settle.start();
    // Events must be processed for the window to appear at all. After 5 seconds the run goes on
    // even if it is not exposed.
    while (!s->GetSurface()->isExposed() && settle.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Further rounds let the work of showing and laying out the window finish before the baselines
    // are taken.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QRect cellRect;
    s->GetRect(0, cellRect);
    const QSize cell = cellRect.size();

    std::vector<Stream> streams(kViews);
    for (int v = 0; v < kViews; ++v) {
        QRect r;
        s->GetRect(v, r);
        streams[size_t(v)].decoder = DECODER_Create();
        DECODER_SetVideoOutput(streams[size_t(v)].decoder, DZ_OUT_YUV420P);
        streams[size_t(v)].view = v;
        // Rounded down so that the picture never exceeds its view: 158 x 89 becomes 156 x 88.
        streams[size_t(v)].want = QSize(r.width() - r.width() % 4, r.height() - r.height() % 4);
    }

    std::atomic<int> finished{0};
    std::atomic<quint64> late{0};
    // The baselines are read after window and decoders are set up, so the differences cover
    // feeding, decoding and painting only.
    const CDizezarUda::FrameStats before = s->GetFrameStats();
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    const double gui0 = ThreadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (size_t k = 0; k < units.size(); ++k) {
                // Due times are counted from the common start, not from the previous frame, so
                // delays do not add up. Frame 30 is due at 1200 ms.
                const auto due = t0 + std::chrono::milliseconds(1000 * k / kFps);
                // Tested before the sleep: a worker more than 40 ms behind, one frame period, is
                // late. A due time in the past makes the sleep return at once, so the worker
                // catches up. The count is of worker ticks, not of pictures.
                if (std::chrono::steady_clock::now() > due + std::chrono::milliseconds(40))
                    late.fetch_add(1);
                std::this_thread::sleep_until(due);
                // Worker 3 serves views 3, 19, 35 and 51. No two workers share a decoder, and each
                // decoder gets its frames in order.
                for (int v = w; v < kViews; v += kWorkers) {
                    Stream &st = streams[size_t(v)];
                    DZ_FRAME fr;
                    std::memset(&fr, 0, sizeof fr);
                    fr.media = DZ_MEDIA_VIDEO;
                    fr.codec = DZ_CODEC_H264;
                    fr.frame = -1;
                    // Points into the shared list of units, which stays unchanged and outlives the
                    // workers.
                    fr.data = reinterpret_cast<const uint8_t *>(units[k].constData());
                    fr.length = units[k].size();
                    DZ_PICTURE_DESC desc;
                    std::memset(&desc, 0, sizeof desc);
                    // The wanted size goes in through desc, and the same desc goes on to the
                    // surface as the picture, so it is cleared and filled anew for each call.
                    desc.size.in.wantWidth = st.want.width();
                    desc.size.in.wantHeight = st.want.height();
                    DZ_DECODE_OPTIONS options;
                    std::memset(&options, 0, sizeof options);
                    // A unit that yields no picture is not rendered, though it still counts among
                    // the frames fed.
                    if (DECODER_Decode(st.decoder, &fr, &desc, &options) != 1)
                        continue;
                    _MEDIA_INFO_T m;
                    m.view = v;
                    m.format = DZ_CODEC_H264;
                    m.mediaType = 1;
                    m.picture = desc;
                    // This is the size of the clip, not the possibly smaller size asked of the
                    // decoder.
                    m.width = 704;
                    m.height = 480;
                    s->MediaRender(&m, false);
                }
            }
            finished.fetch_add(1);
        });
    }
    {
        // The GUI thread waits in its event loop, as the program's does.
        QEventLoop loop;
        QTimer poll;
        // Polling lets the workers signal their end through a plain counter without touching the
        // event loop. It can add up to about 50 ms to the wall time.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (finished.load() == kWorkers)
                loop.quit();
        });
        poll.start(50);
        loop.exec();
    }
    // Must come before the decoders are released below, since the workers use them.
    for (std::thread &t : workers)
        t.join();
    // Lets paints still pending from the last frames run, so they enter the statistics and the CPU
    // time.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double wallSeconds = wall.elapsed() / 1000.0;
    const double ours = CpuSeconds(RUSAGE_SELF) - cpu0;
    const double gui = ThreadCpuSeconds() - gui0;
    const CDizezarUda::FrameStats after = s->GetFrameStats();
    for (Stream &st : streams)
        DECODER_Release(&st.decoder);
    CDizezarUda::DestroyDizezarUda(s);

    // Runs after the surface is gone, so the two sides do not compete. The CPU time comes from the
    // child processes and is not part of ours.
    const double ffmpeg = RunFfmpeg(clip, cell, kViews, jobs);
    const quint64 fed = quint64(units.size()) * kViews;
    std::printf("views %d, cell %dx%d, %zu frames each at %d fps (%llu in all)\n", kViews, cell.width(),
                cell.height(), units.size(), kFps, static_cast<unsigned long long>(fed));
    std::printf("ours:   %.2f CPU s over %.2f s wall; rendered %llu, dropped %llu (%.2f%%), paints %llu, "
                "late worker ticks %llu\n",
                ours, wallSeconds, static_cast<unsigned long long>(after.rendered - before.rendered),
                static_cast<unsigned long long>(after.dropped - before.dropped),
                100.0 * double(after.dropped - before.dropped) / double(std::max<quint64>(1, fed)),
                static_cast<unsigned long long>(after.paints - before.paints),
                static_cast<unsigned long long>(late.load()));
    // 1.5 CPU seconds over 10 seconds of wall time show as 15.0%.
    std::printf("GUI thread busy %.1f%% (%.2f CPU s)\n", 100.0 * gui / wallSeconds, gui);
    std::printf("ffmpeg: %.2f CPU s for %d runs of -threads 1 -vf scale=%d:%d,format=bgra\n", ffmpeg, kViews,
                cell.width(), cell.height());
    std::printf("ratio ours/ffmpeg: %.3f\n", ffmpeg > 0 ? ours / ffmpeg : 0.0);
    return 0;
}
