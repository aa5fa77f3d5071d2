// Exports 1080p H.264 with G.711 A-law audio to MP4 through the media
// engine's writer and, in the same run, with
// "ffmpeg -i same.h264 -i same.wav -c:v copy -c:a aac out.mp4", and reports
// the CPU seconds of both (each a child process, rounds alternated) and
// their ratio, then checks with ffprobe that both files hold the same
// number of packets. Usage: bench_mp4export [seconds] [rounds]
//
// Our side reads the same files the way a device delivers them: access
// units of the raw stream with their key flags, audio in 20 ms packets.
#include <media/mp4export.h>
#include <media/streamframe.h>

#include <config/globalconfig.h>
#include <devices/deviceinfo.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

// Measures the CPU time of two child processes that turn the same video and audio files into MP4.
// main makes the inputs if they are not there yet, then each round starts this program again with
// --export and after it ffmpeg, both through RunTimed. In the child, ExportOurs reads the files
// packet by packet and feeds the writer in time order. Once the rounds are done, PacketCounts
// probes both results, and the packet counts, not the speed, decide the exit code.
extern char **environ;

namespace {

double CpuSeconds(const rusage &r)
{
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Runs a program (no shell) with its output discarded; its CPU seconds,
// or -1 when it failed.
double RunTimed(const std::vector<std::string> &args)
{
    // The pointers borrow the strings in args, which outlive the spawn; the null entry marks the
    // end of the list.
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so args[0] has to be a path. It returns the error number
    // itself, and the file actions are released before that is checked.
    const int err = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (err != 0)
        return -1;
    int status = 0;
    rusage usage{};
    // wait4 yields the usage of this one child, so earlier rounds do not add to it. A child ended
    // by a signal counts as failed, like a nonzero exit code.
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return CpuSeconds(usage);
}

bool Make(const QStringList &args)
{
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
    return p.waitForFinished(30 * 60 * 1000) && p.exitCode() == 0;
}

// Packets per stream kind of a file, by ffprobe; empty when it fails.
QString PacketCounts(const QString &path)
{
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-show_entries", "packet=codec_type", "-of", "csv=p=0", path});
    // Anything ffprobe writes to its error output also counts as failure, even with exit code 0.
    if (!p.waitForFinished(120000) || p.exitCode() != 0 || !p.readAllStandardError().trimmed().isEmpty())
        return {};
    const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
    return QStringLiteral("video %1, audio %2").arg(lines.count("video")).arg(lines.count("audio"));
}

struct Packet {
    STREAM_FRAME frame;
    QByteArray payload;
};

// The export itself, in this process: what a clip stream hands the writer.
int ExportOurs(const QString &video, const QString &audio, const QString &out)
{
    QGlobalConfig hub;
    TySpDeviceInfo channel(new DEVICE_INFO);
    channel->SetDeviceChannel(0);
    hub.addDevice(channel, false, false);
    Mp4Export exporter;
    exporter.SetConfig(&hub);
    // The writer gets the name without its four-character ".mp4" ending, so out must carry one.
    exporter.Open(out.left(out.size() - 4), {channel->GetUuid()}, false);

    AVFormatContext *v = nullptr;
    AVFormatContext *a = nullptr;
    if (avformat_open_input(&v, video.toUtf8().constData(), nullptr, nullptr) < 0 ||
        avformat_open_input(&a, audio.toUtf8().constData(), nullptr, nullptr) < 0)
        return 1;
    // A raw H.264 file has no container header, so the stream has to be probed before the width
    // and height used below are known.
    avformat_find_stream_info(v, nullptr);
    const AVCodecParameters *vp = v->streams[0]->codecpar;
    const std::int64_t base = 1700000000000;
    AVPacket *pkt = av_packet_alloc();
    QByteArray pcm;  // A-law bytes waiting to go out in 20 ms packets
    std::int64_t videoMs = base, audioMs = base;
    bool audioLeft = true, videoLeft = true;
    int failures = 0;
    // Splits milliseconds into whole seconds and a rest: 1700000000040 becomes 1700000000 s and 40
    // ms.
    auto stamp = [](STREAM_FRAME &f, std::int64_t ms) { SetStreamFrameTime(f, ms / 1000, std::uint32_t(ms % 1000)); };
    while (videoLeft || audioLeft) {
        // The stream that is behind goes next, video first on a tie: video 0, audio 0, audio 20,
        // video 40, audio 40 and so on. When one stream ends, the other runs on alone.
        if (videoLeft && (!audioLeft || videoMs <= audioMs)) {
            if (av_read_frame(v, pkt) < 0) {
                videoLeft = false;
                continue;
            }
            STREAM_FRAME f = MakeStreamFrame();
            f.mediaType = STREAM_MEDIA_VIDEO;
            f.codec = STREAM_VIDEO_H264;
            stamp(f, videoMs);
            // The frame only points into the packet, so it must be written before av_packet_unref
            // releases the data.
            f.payload = pkt->data;
            f.length = std::uint32_t(pkt->size);
            f.media.video.keyFrame = (pkt->flags & AV_PKT_FLAG_KEY) ? 1 : 0;
            f.width = std::uint16_t(vp->width);
            f.height = std::uint16_t(vp->height);
            failures += exporter.Write(f) < 0;
            av_packet_unref(pkt);
            // Packet timestamps are not used: each video packet advances 40 ms, matching the 25
            // fps of the generated input.
            videoMs += 40;
        } else {
            // A packet from the file may hold any number of bytes, so they are collected and cut
            // into 160-byte pieces, 20 ms at 8000 one-byte samples a second. At the end of the
            // file a shorter rest still goes out, and an empty buffer ends the audio.
            while (pcm.size() < 160) {
                if (av_read_frame(a, pkt) < 0)
                    break;
                pcm.append(reinterpret_cast<const char *>(pkt->data), pkt->size);
                av_packet_unref(pkt);
            }
            if (pcm.isEmpty()) {
                audioLeft = false;
                continue;
            }
            // chunk keeps its own bytes while the frame points at them, so removing them from pcm
            // does no harm.
            const QByteArray chunk = pcm.left(160);
            pcm.remove(0, chunk.size());
            STREAM_FRAME f = MakeStreamFrame();
            f.mediaType = STREAM_MEDIA_AUDIO;
            f.codec = STREAM_AUDIO_G711A;
            stamp(f, audioMs);
            f.payload = reinterpret_cast<const std::uint8_t *>(chunk.constData());
            f.length = std::uint32_t(chunk.size());
            f.sampleRate = 8000;
            f.media.bitRate = 64000;
            failures += exporter.Write(f) < 0;
            // Eight bytes make a millisecond: 160 bytes advance 20 ms, a last piece of 80 bytes
            // only 10.
            audioMs += chunk.size() / 8;
        }
    }
    // Closed within the child, so the cost of finishing the file is part of its measured CPU time.
    exporter.Close();
    av_packet_free(&pkt);
    avformat_close_input(&v);
    avformat_close_input(&a);
    return failures == 0 ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    // The child's side of the benchmark: main starts its own executable with these arguments, so
    // our export is measured as a separate process just like ffmpeg.
    if (argc == 5 && std::string(argv[1]) == "--export") {
        QCoreApplication app(argc, argv);
        return ExportOurs(argv[2], argv[3], argv[4]);
    }
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    // At least one round, since median below cannot take an empty list.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const QString dir = QDir::tempPath() + "/orv-bench-mp4export";
    QDir().mkpath(dir);
    // The length is part of the name, so inputs are reused by later runs of the same length and
    // not mixed up with others.
    const QString video = QStringLiteral("%1/same-%2s.h264").arg(dir).arg(seconds);
    const QString audio = QStringLiteral("%1/same-%2s.wav").arg(dir).arg(seconds);
    if (!QFileInfo::exists(video) &&
        !Make({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-t", QString::number(seconds), "-pix_fmt",
               "yuv420p", "-c:v", "libx264", "-preset", "veryfast", "-b:v", "4M", "-g", "50", "-f", "h264", video})) {
        std::fprintf(stderr, "could not make the video input\n");
        return 1;
    }
    if (!QFileInfo::exists(audio) &&
        !Make({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t", QString::number(seconds), "-ac", "1",
               "-c:a", "pcm_alaw", audio})) {
        std::fprintf(stderr, "could not make the audio input\n");
        return 1;
    }
    const QString ours = dir + "/ours.mp4";
    const QString theirs = dir + "/ffmpeg.mp4";
    const std::string self = QCoreApplication::applicationFilePath().toStdString();

    std::vector<double> ratios, oursCpu, ffCpu;
    for (int i = 0; i < rounds; ++i) {
        // Old results are removed first, so a file left from an earlier round cannot pass for this
        // one's output.
        QFile::remove(ours);
        QFile::remove(theirs);
        const double a = RunTimed({self, "--export", video.toStdString(), audio.toStdString(), ours.toStdString()});
        const double b = RunTimed({"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", video.toStdString(), "-i",
                                   audio.toStdString(), "-c:v", "copy", "-c:a", "aac", theirs.toStdString()});
        // A zero for ffmpeg is refused too, as it is the divisor of the ratio.
        if (a < 0 || b <= 0) {
            std::fprintf(stderr, "round %d failed (ours %.3f, ffmpeg %.3f)\n", i + 1, a, b);
            return 1;
        }
        oursCpu.push_back(a);
        ffCpu.push_back(b);
        ratios.push_back(a / b);
        std::printf("round %d: ours %.3f s CPU, ffmpeg %.3f s CPU, ratio %.3f\n", i + 1, a, b, a / b);
    }
    // Sorts its own copy, leaving the caller's order alone; with an even count it takes the upper
    // middle value, the third of four.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const QString countsOurs = PacketCounts(ours);
    const QString countsTheirs = PacketCounts(theirs);
    std::printf("%d s of 1920x1080 H.264 at 25 fps with G.711 A-law at 8000 Hz\n", seconds);
    // The ratio is the median of the per-round ratios, which can differ from dividing the two
    // medians printed beside it.
    std::printf("CPU seconds, median of %d: ours %.3f, ffmpeg %.3f; ratio ours/ffmpeg %.3f (target <= 1.1)\n",
                rounds, median(oursCpu), median(ffCpu), median(ratios));
    std::printf("packets: ours %s; ffmpeg %s\n", qPrintable(countsOurs.isEmpty() ? "ffprobe failed" : countsOurs),
                qPrintable(countsTheirs.isEmpty() ? "ffprobe failed" : countsTheirs));
    // An empty text means ffprobe failed, so two failures do not pass as equal counts.
    const bool same = !countsOurs.isEmpty() && countsOurs == countsTheirs;
    std::printf("same packet count: %s\n", same ? "yes" : "no");
    return same ? 0 : 1;
}
