// bench_devport6 [SECONDS, default 30]: 16 channels of a 25 fps 1280x720 H.264 capture
// from the device simulator through the SDK stand-in and Devport6.pdi (both
// loaded from beside this program) into counting stream handlers, against
// 16 FFmpeg processes reading the same capture served raw
// ("-f h264 -i tcp://... -c copy -f null -") in the same run. Reported: CPU
// per picture of this process over FFmpeg's (the simulator left out);
// target at most 0.5.
#include "benchprocess.h"

#include <common/serialization.h>
#include <pdi/pdiexports.h>
#include <pdi/pdiparams.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr int kChannels = 16;
constexpr int kFps = 25;

// Owns one simulator process, the read end of its output pipe and the thread that empties it.
// stop() resets what it releases, so the destructor may run it again after an explicit call.
struct Sim {
    pid_t pid = -1;
    int out = -1;
    int port = 0;
    std::thread drainer;
    ~Sim() { stop(); }
    // Asks for port 0 and learns the real port from the "READY <port>" line the simulator prints.
    // False means no port was read; whatever was started by then is released by stop().
    bool start(const std::vector<std::string> &extra)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        std::vector<std::string> args{"/usr/bin/python3",
                                      std::string(ORV_SOURCE_DIR) + "/tests/sim/zksdkx86/zksdkx86_sim.py", "--port",
                                      "0", "--cameras", std::to_string(kChannels)};
        args.insert(args.end(), extra.begin(), extra.end());
        // The parent's copy of the write end is closed straight after the spawn; otherwise the
        // reads below would never see end of file if the simulator died.
        pid = benchproc::spawn(args, fds[1], -1);
        ::close(fds[1]);
        out = fds[0];
        std::string seen;
        for (int i = 0; i < 1000 && pid > 0; ++i) {
            char buf[256];
            const ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0)
                break;
            seen.append(buf, size_t(n));
            const size_t at = seen.find("READY ");
            // The newline must have arrived too, because a read can split the number: "READY 54"
            // followed by "321\n" would otherwise give port 54. The 6 skips "READY " itself.
            if (at != std::string::npos && seen.find('\n', at) != std::string::npos) {
                port = std::atoi(seen.c_str() + at + 6);
                break;
            }
        }
        // Keeps emptying the pipe for the rest of the run, so that the simulator cannot block on a
        // full one.
        drainer = std::thread([fd = out] { benchproc::drain(fd); });
        return port > 0;
    }
    // The order matters: ending the process closes its end of the pipe, the join then waits for
    // the drainer, and the descriptor is closed last because the thread uses it until then.
    void stop()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            benchproc::reap(pid, 5000);
            pid = -1;
        }
        if (drainer.joinable())
            drainer.join();
        if (out >= 0)
            ::close(out);
        out = -1;
    }
};

// CPU time of all threads of this process since its start, so callers take differences. The
// simulator is a separate process and is not included.
double SelfCpu()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return benchproc::cpuSeconds(r);
}

struct Devport6 {
    void *lib = nullptr;
    PFN_PDICreate create = nullptr;
    PFN_PDIClose close = nullptr;
    PFN_PDILIVE_RegisterHandler registerHandler = nullptr;
    PFN_PDILIVE_Connect connect = nullptr;
    PFN_PDILIVE_OpenStream openStream = nullptr;
    PFN_PDILIVE_SetChannel setChannel = nullptr;
    PFN_PDILIVE_IsConnected isConnected = nullptr;
    bool Load()
    {
        const std::string path = QCoreApplication::applicationDirPath().toStdString() + "/Devport6.pdi";
        // RTLD_NOW resolves the library's symbols here, so an unresolved one fails the load
        // instead of a call during the measurement.
        lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return false;
        create = reinterpret_cast<PFN_PDICreate>(::dlsym(lib, "PDICreate"));
        close = reinterpret_cast<PFN_PDIClose>(::dlsym(lib, "PDIClose"));
        registerHandler = reinterpret_cast<PFN_PDILIVE_RegisterHandler>(::dlsym(lib, "PDILIVE_RegisterHandler"));
        connect = reinterpret_cast<PFN_PDILIVE_Connect>(::dlsym(lib, "PDILIVE_Connect"));
        openStream = reinterpret_cast<PFN_PDILIVE_OpenStream>(::dlsym(lib, "PDILIVE_OpenStream"));
        setChannel = reinterpret_cast<PFN_PDILIVE_SetChannel>(::dlsym(lib, "PDILIVE_SetChannel"));
        isConnected = reinterpret_cast<PFN_PDILIVE_IsConnected>(::dlsym(lib, "PDILIVE_IsConnected"));
        // One missing export fails the load, so Ours can call any of these pointers without
        // testing it.
        return create && close && registerHandler && connect && openStream && setChannel && isConnected;
    }
};

// CountPicture adds to these while Ours polls them from the main thread, hence the atomics.
struct Counts {
    std::atomic<long> pictures{0};
    std::atomic<long> perChannel[kChannels] = {};
};

// Stream handler for all channels; user is the Counts object given at registration. Data of
// another media type than 1 enters neither count.
void CountPicture(PDIHANDLE, _PDISTREAMDATA *data, void *user)
{
    auto *counts = static_cast<Counts *>(user);
    if (data->mediaType != 1)
        return;
    // touch the payload as a handler that copies it would
    if (data->dataLength > 0) {
        // Being volatile keeps the compiler from dropping the load. The last byte is at dataLength
        // - 1, so empty data is skipped.
        volatile unsigned char sink = data->data[data->dataLength - 1];
        (void)sink;
    }
    ++counts->pictures;
    // Keeps the index inside the array; a picture with a channel outside 0 to 15 still counts in
    // the total.
    if (data->channel >= 0 && data->channel < kChannels)
        ++counts->perChannel[data->channel];
}

// Ours: one live object, the 16 channels on its main stream; pictures and
// CPU counted over `seconds` once every channel delivers.
bool Ours(Devport6 &pdi, const std::string &file, int seconds, double &cpuPerPicture)
{
    Sim sim;
    if (!sim.start({"--video", file, "--loop", std::to_string(kFps)}))
        return false;
    Counts counts;
    PDIHANDLE h = pdi.create(PDI_TYPE_LIVE);
    if (!h)
        return false;
    // The library is given the address of a local object, so the handle has to be closed before
    // this function returns.
    pdi.registerHandler(h, PDI_HANDLER_STREAM, PDIHandlerPtr(PDIStreamHandler(&CountPicture)), &counts);
    CPDILiveConnParam conn;
    conn.SetAddress(QStringLiteral("127.0.0.1"));
    conn.SetPort(sim.port);
    conn.SetWebport(80);
    conn.SetUser(QStringLiteral("admin"));
    conn.SetPassword(QStringLiteral("secret"));
    pdi.connect(h, CXmlSerializer::ToText(conn));
    // Running out of the 20 seconds is not an error by itself: the calls go on, and a connection
    // that never came shows up as channels without pictures.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pdi.isConnected(h) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    CPDILiveStreamParam stream;
    stream.Set(1, 0);
    pdi.openStream(h, CXmlSerializer::ToText(stream));
    // The final argument is true for channel 15 alone, the last call of the series.
    for (int c = 0; c < kChannels; ++c)
        pdi.setChannel(h, c, 1, 0, c == kChannels - 1);
    auto allFlow = [&] {
        for (const auto &n : counts.perChannel)
            if (n.load() == 0)
                return false;
        return true;
    };
    const auto flowBy = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!allFlow() && std::chrono::steady_clock::now() < flowBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Asked again after the wait, since the loop also ends on its deadline. A false value does not
    // stop the measurement but makes the result a failure.
    const bool flowing = allFlow();
    // Both starting values are taken after connecting and opening, so that work stays out of the
    // cost per picture. This thread sleeps through the interval and adds almost nothing.
    const long p0 = counts.pictures.load();
    const double cpu0 = SelfCpu();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu = SelfCpu() - cpu0;
    const long pictures = counts.pictures.load() - p0;
    // The client is closed while the simulator still runs; the figures are already taken, so the
    // shutdown costs nothing in them.
    pdi.close(&h);
    sim.stop();
    // At full rate 30 seconds bring 16 x 25 x 30 = 12000 pictures; 6 CPU seconds for them would be
    // 500 us each.
    cpuPerPicture = pictures > 0 ? cpu / double(pictures) : 0;
    std::printf("  Devport6.pdi: %d channels, %ld pictures in %d s (%.1f fps a channel), %.3f CPU-s\n", kChannels,
                pictures, seconds, double(pictures) / seconds / kChannels, cpu);
    return flowing && pictures > 0;
}

// FFmpeg: one process per channel, each reading the capture raw once.
bool Theirs(const std::string &file, long perStream, double &cpuPerPicture)
{
    Sim raw;
    if (!raw.start({"--raw", "--video", file, "--loop", std::to_string(kFps)}))
        return false;
    std::vector<pid_t> pids;
    std::vector<std::string> logs;
    QTemporaryDir dir;
    // All processes are started before the first is waited for, so the 16 streams are read at the
    // same time, as on our side.
    for (int i = 0; i < kChannels; ++i) {
        const std::string log = dir.filePath(QStringLiteral("ff%1").arg(i)).toStdString();
        // FFmpeg prints its statistics to standard error. A file per process takes them without a
        // reader, so no process can stall on a full pipe.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pids.push_back(benchproc::spawn({"/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-stats",
                                         "-f", "h264", "-i", "tcp://127.0.0.1:" + std::to_string(raw.port), "-c",
                                         "copy", "-f", "null", "-"},
                                        -1, fd));
        ::close(fd);
        logs.push_back(log);
    }
    double cpu = 0;
    long frames = 0;
    for (size_t i = 0; i < pids.size(); ++i) {
        // Waiting for a process also yields its CPU use. Its log is read only afterwards, when the
        // final picture count has been written.
        cpu += benchproc::cpuSeconds(benchproc::reap(pids[i], 120000));
        frames += benchproc::lastFrameCount(benchproc::readText(logs[i].c_str()));
    }
    raw.stop();
    // Credited with every picture sent, however many its statistics name:
    // the conservative side for our ratio.
    const long sent = perStream * kChannels;
    // With 750 pictures a stream, the divisor is 750 x 16 = 12000.
    cpuPerPicture = sent > 0 ? cpu / double(sent) : 0;
    std::printf("  ffmpeg: %d processes, %ld of %ld pictures in their statistics, %.3f CPU-s\n", kChannels, frames,
                sent, cpu);
    return frames > 0;
}

// Has ffprobe decode the file and count its pictures. A failed pipe or empty output gives 0, which
// main takes as having no test stream.
long FramesOf(const std::string &file)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return 0;
    const pid_t pid = benchproc::spawn({"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                        "stream=nb_read_frames", "-of", "csv=p=0", file},
                                       fds[1], -1);
    ::close(fds[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    // Reads to end of file before the process is reaped, so ffprobe never waits on a full pipe.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    ::close(fds[0]);
    benchproc::reap(pid, 60000);
    return std::atol(text.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    // Must exist before Load, which asks it for the program's directory.
    QCoreApplication app(argc, argv);
    // Long enough that FFmpeg's start-up weighs little in its share.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("testsrc2_720p.h264")).toStdString();
    // The rate of 25 has to agree with kFps, at which the simulator is told to play the file. A
    // key frame every 25 pictures comes once a second, and without B-frames the coded order is the
    // display order.
    const pid_t make = benchproc::spawn({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                         "testsrc2=size=1280x720:rate=25", "-t", std::to_string(seconds), "-c:v",
                                         "libx264", "-preset", "veryfast", "-g", "25", "-bf", "0", "-f", "h264", file},
                                        -1, -1);
    benchproc::reap(make, 120000);
    const long perStream = FramesOf(file);
    if (perStream <= 0) {
        std::fprintf(stderr, "no test stream\n");
        return 1;
    }
    Devport6 pdi;
    if (!pdi.Load()) {
        std::fprintf(stderr, "Devport6.pdi: %s\n", ::dlerror());
        return 1;
    }
    std::printf("%d channels of 1280x720 H.264 at %d fps, %ld pictures a stream\n", kChannels, kFps, perStream);
    double ours = 0, theirs = 0;
    // The two sides run one after the other, each with its own simulator, so they do not compete
    // for the processor.
    const bool flowing = Ours(pdi, file, seconds, ours);
    const bool read = Theirs(file, perStream, theirs);
    const double ratio = theirs > 0 ? ours / theirs : 0;
    std::printf("  CPU per picture: Devport6.pdi %.1f us, ffmpeg %.1f us, ratio %.3f (target at most 0.5)%s\n",
                ours * 1e6, theirs * 1e6, ratio, flowing ? "" : "  NOT EVERY CHANNEL FLOWED");
    // A ratio of 0 means that one side has no figure, so it counts as a failure and not as a very
    // good result.
    return flowing && read && ratio > 0 && ratio <= 0.5 ? 0 : 1;
}
