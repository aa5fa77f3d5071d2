// The timeline's two costs, under a real display (Xvfb):
// (a) a full strip of 32 key frames at 1920 x 1080 (H.264, made by FFmpeg's
//     encoder) from the session's callback through the thumbnail decoder,
//     the scene's ring and one paint of the view, against the ffmpeg
//     program decoding and scaling the same 32 frames to 125 x 78 BGRA in
//     the same run; CPU seconds of both and their ratio (target: at most
//     0.95);
// (b) the paint time of the background item and of 16 channel rows at
//     1920 pixels for views of 1 hour, 1 day, 30 days and 180 days.
// Usage: bench_timeline [rounds]
#include <benchprocess.h>

#include <config/globalconfig.h>
#include <playback/devicerecinfoview.h>
#include <playback/thumbnaildecoder.h>
#include <playback/thumbnailitem.h>
#include <playback/timelinebkgraphicsitem.h>
#include <playback/timelinegraphicsview.h>
#include <playback/vktplaybackctrlmanager.h>
#include <session/pdimanage.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr int kFrames = 32;
// Used for the recorder's channel count, for the tables fed to the manager and for the height of
// the painted rows, so the three always agree.
constexpr int kChannels = 16;
constexpr int kWidth = 1920;

// Starts the program, waits for it and reports whether it exited normally with status 0. The CPU
// seconds are stored even after a bad exit, so callers must check the result before using them.
bool Run(const std::vector<std::string> &args, double *cpu)
{
    const int null = ::open("/dev/null", O_WRONLY);
    const pid_t pid = benchproc::spawn(args, null, null);
    ::close(null);
    int status = 0;
    rusage usage{};
    // The usage is that of the awaited child alone, over all its threads, so earlier ffmpeg runs
    // do not add to it.
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return false;
    if (cpu)
        *cpu = benchproc::cpuSeconds(usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Splits the encoded file into packets, one entry per frame in file order. A file that cannot be
// opened gives an empty list.
std::vector<std::vector<std::uint8_t>> ReadFrames(const std::string &path)
{
    std::vector<std::vector<std::uint8_t>> frames;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return frames;
    avformat_find_stream_info(format, nullptr);
    AVPacket *packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        // A copy, since the packet's buffer is released on the next line and the frames are
        // replayed in each round.
        frames.emplace_back(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return frames;
}

// User and kernel time of this process over all its threads, without its children. Work that a
// decoder does on threads of its own is therefore counted.
double SelfCpu()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return benchproc::cpuSeconds(usage);
}

// Midnight UTC of a day in 2024, in seconds since 1970: Day(6, 1) is 1717200000. The fixed date
// and zone give the same records on any machine.
quint64 Day(int month, int day)
{
    return quint64(QDateTime(QDate(2024, month, day), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
}

// Records on every channel in alternating kinds: per minute over a day, per
// half hour over 31 days and per day over 186 days.
void FeedRecords(VKTPlayBackCtrlManager &manager, CPDIManage *session, quint64 from)
{
    // spanCount is in hours here and in the half hour table, but in days in the last one: 24 goes
    // with 1440 cells, 31 * 24 with 1488, and 186 with 186.
    PB_REC_INFO minutes;
    minutes.start = from;
    minutes.spanCount = 24;
    minutes.channels.resize(kChannels);
    for (int c = 0; c < kChannels; ++c) {
        minutes.channels[size_t(c)].cells.assign(1440, 0);
        minutes.channels[size_t(c)].dst.assign(1440, 0);
        // 25 minutes of every 40 are filled, shifted by 7 per channel: channel 0 has minutes 0 to
        // 24, channel 1 has 0 to 17 and goes on at 33. The value moves through 19 to 22 every 13
        // minutes, so a filled run also changes kind inside.
        for (int m = 0; m < 1440; ++m)
            if ((m + c * 7) % 40 < 25)
                minutes.channels[size_t(c)].cells[size_t(m)] = 19 + (m / 13 + c) % 4;
    }
    manager.onRecInfo1Min(session, minutes);
    PB_REC_INFO halfHours;
    halfHours.start = from;
    halfHours.spanCount = 31 * 24;
    halfHours.channels.resize(kChannels);
    for (int c = 0; c < kChannels; ++c) {
        halfHours.channels[size_t(c)].cells.assign(31 * 48, 0);
        // The comparison is stored as 1 or 0: channel 0 has half hours 0 to 2 set, 3 and 4 clear,
        // then repeats.
        for (int h = 0; h < 31 * 48; ++h)
            halfHours.channels[size_t(c)].cells[size_t(h)] = (h + c) % 5 < 3;
    }
    manager.onRecInfo30Min(session, halfHours);
    PB_REC_INFO days;
    days.start = from;
    days.spanCount = 186;
    days.channels.resize(kChannels);
    for (int c = 0; c < kChannels; ++c) {
        days.channels[size_t(c)].cells.assign(186, 0);
        // Four days of six are filled, alternating 20 and 21: channel 0 begins 20, 21, 20, 21, 0,
        // 0.
        for (int d = 0; d < 186; ++d)
            days.channels[size_t(c)].cells[size_t(d)] = (d + c) % 6 < 4 ? 20 + (d % 2) : 0;
    }
    manager.onRecInfo1Day(session, days);
    // No event loop runs in this program, so anything the callbacks posted is delivered here,
    // before the caller goes on.
    QCoreApplication::sendPostedEvents();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    char dirTemplate[] = "/tmp/bench_timeline.XXXXXX";
    const char *dir = ::mkdtemp(dirTemplate);
    if (!dir || rounds <= 0)
        return 2;
    int failures = 0;

    QGlobalConfig *hub = QGlobalConfig::instance();
    TySpDeviceInfo recorder(new DEVICE_INFO);
    recorder->SetDeviceType(6);
    recorder->SetDeviceName(QStringLiteral("Bench NVR"));
    recorder->SetAddress(QStringLiteral("127.0.0.1"));
    recorder->SetDeviceMaxChannel(kChannels);
    recorder->SetDeviceIndex(7);
    hub->addDevice(recorder, false, false);
    VKTPlayBackCtrlManager manager(hub);
    // A session that reaches no plug-in: the callbacks are called directly.
    auto session = std::make_shared<CPDIManage>(0, 6, recorder->GetUuid(), 0, hub, false);
    // The callbacks below name the session by its raw pointer, so it is opened first and this
    // shared pointer is held until main ends.
    manager.openDevice(session, recorder, 0);
    const quint64 from = Day(6, 1);
    QDateTime first = QDateTime::fromSecsSinceEpoch(qint64(from), Qt::UTC);
    // last is the start of the final day, 3 December, and limitEnd is the end of that day. The 186
    // days match the day table and leave room for the 180 day view.
    QDateTime last = first.addDays(185), limitStart = first, limitEnd = first.addDays(186);
    manager.onRecordRange(session.get(), first, last, limitStart, limitEnd);
    QCoreApplication::sendPostedEvents();
    FeedRecords(manager, session.get(), from);

    // ---- (a) the strip
    const std::string file = std::string(dir) + "/frames.h264";
    // With a key frame interval of 1 each frame can be decoded alone, as the strip needs.
    if (!Run({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
              "testsrc2=size=1920x1080:rate=25", "-frames:v", std::to_string(kFrames), "-c:v", "libx264", "-preset",
              "veryfast", "-g", "1", "-pix_fmt", "yuv420p", "-f", "h264", file},
             nullptr)) {
        std::printf("the frames could not be made\n");
        return 1;
    }
    const std::vector<std::vector<std::uint8_t>> frames = ReadFrames(file);
    manager.setShowThumbnail(true);
    TimeLineGraphicsView view(&manager, nullptr);
    view.setFixedSize(kWidth + 1, 83 + 81);
    // Showing the view and running its events once keeps the first layout and show work out of the
    // measured rounds.
    view.show();
    QCoreApplication::processEvents();
    // One hour, from 10:00 to 11:00 on the first day. It is set before the step between thumbnails
    // is read, so that the step is taken with this view in place.
    manager.setViewTime(from + 36000, from + 39600, false);
    TimeLineGraphicsScene *scene = view.timelineScene();
    const quint64 step = scene->getThumbnailTimeoffset();
    QImage canvas(view.size(), QImage::Format_ARGB32_Premultiplied);
    double ours = 1e9, theirs = 1e9;
    int filled = 0;
    for (int round = 0; round < rounds; ++round) {
        // Drops the pictures of the round before; otherwise old ones could be counted as filled in
        // this round.
        emit manager.clearThumbnail();
        const double before = SelfCpu();
        for (int i = 0; i < int(frames.size()); ++i) {
            // The times are one step apart and begin one step before the view: frame 0 is at
            // viewStart - step, frame 1 at viewStart and frame 31 at viewStart + 30 * step.
            const quint64 t = manager.viewStart() - step + quint64(i) * step;
            manager.onThumbnailData(session.get(), t, frames[size_t(i)].data(), int(frames[size_t(i)].size()),
                                    PDISearchMessageCallback::kThumbnailH264);
        }
        // Posted work must be delivered before the view is rendered and before the clock is read,
        // or its cost and its result would be missing from the round.
        QCoreApplication::sendPostedEvents();
        QPainter painter(&canvas);
        view.render(&painter);
        painter.end();
        ours = std::min(ours, SelfCpu() - before);
        filled = 0;
        // A slot whose data time is 0 counts as empty.
        for (int i = 0; i < TimeLineGraphicsScene::kThumbnailCount; ++i)
            filled += scene->thumbnail(i)->dataTime() != 0;

        double cpu = 0;
        if (!Run({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "h264", "-i", file, "-vf",
                  "scale=125:78:flags=fast_bilinear", "-pix_fmt", "bgra", "-f", "rawvideo", "-y", "/dev/null"},
                 &cpu)) {
            std::printf("ffmpeg failed\n");
            ++failures;
            break;
        }
        theirs = std::min(theirs, cpu);
    }
    std::printf("(a) strip of %zu H.264 key frames 1920x1080, %d slots filled: ours %.3f s  ffmpeg %.3f s  ratio %.2f "
                "(target <= 0.95, best of %d)\n",
                frames.size(), filled, ours, theirs, theirs > 0 ? ours / theirs : 0.0, rounds);
    std::remove(file.c_str());
    ::rmdir(dir);

    // ---- (b) the paints
    manager.setShowThumbnail(false);
    // The range 0 to 0 is only a start value; setRange below gives the real one before the first
    // paint.
    TimeLineBKGraphicsItem background(&manager, nullptr, 0, 0);
    background.setRect(QRectF(0, 0, kWidth, 83));
    CamRecInfoGraphicsItem rows(&manager);
    rows.setRect(QRectF(DeviceRecInfoScene::kNameWidth, 0, kWidth, kChannels * DeviceRecInfoScene::kRowHeight));
    QImage strip(kWidth + DeviceRecInfoScene::kNameWidth, 83 + kChannels * DeviceRecInfoScene::kRowHeight,
                 QImage::Format_ARGB32_Premultiplied);
    // Spans in seconds, for example 30 * 86400 = 2592000. All begin at the first day, so even the
    // longest stays within the fed records.
    const struct {
        const char *name;
        quint64 span;
    } views[] = {{"1 hour", 3600}, {"1 day", 86400}, {"30 days", 2592000}, {"180 days", 15552000}};
    for (const auto &v : views) {
        // The time range goes to both: the background is given its own through setRange, while the
        // rows item is handed nothing but the manager.
        manager.setViewTime(from, from + v.span, false);
        background.setRange(from, from + v.span);
        std::vector<double> bg, rw;
        // With 3 rounds this makes 60 samples per view.
        for (int i = 0; i < 20 * rounds; ++i) {
            QPainter painter(&strip);
            QElapsedTimer timer;
            timer.start();
            // Option and widget are null in both paints, so neither item may read through them.
            // The painter is made before the timer starts and its setup is not counted.
            background.paint(&painter, nullptr, nullptr);
            bg.push_back(double(timer.nsecsElapsed()) / 1e6);
            // The restart keeps storing the background's sample out of the rows' time.
            timer.restart();
            rows.paint(&painter, nullptr, nullptr);
            rw.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        // Sorted for the median, which a few slow paints hardly move. Of 60 samples index 30 is
        // taken, the upper of the two middle ones.
        std::sort(bg.begin(), bg.end());
        std::sort(rw.begin(), rw.end());
        std::printf("(b) %-8s background %.3f ms  16 rows %.3f ms (median of %zu)\n", v.name, bg[bg.size() / 2],
                    rw[rw.size() / 2], bg.size());
    }
    // A strip left empty in the last round fails the run, since its time would cover no picture.
    // The ratio and the paint times do not affect the exit status.
    if (filled == 0)
        ++failures;
    return failures == 0 ? 0 : 1;
}
