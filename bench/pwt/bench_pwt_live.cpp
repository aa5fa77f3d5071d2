// bench_pwt_live [DVRS...]: for 1, 4 and 8 DVRs (or the counts given), each a
// PWT simulator streaming 16 channels of a 1080p testsrc2 stream at 25 fps
// over both live sessions, the frames our sessions take per CPU-second of
// this process, over the frames per CPU-second of FFmpeg processes that take
// as many raw copies of the stream ("-f h264 -i tcp://... -c copy -f null").
// A run where a frame is lost reports it and fails.
//
// The Devport3 case: per DVR the 16 channels through Devport3.pdi (loaded
// from beside this program) and its live object, 8 on each live session,
// into a counting stream handler, against FFmpeg taking 16 raw copies in the
// same run.
#include "benchprocess.h"

#include <common/serialization.h>
#include <pdi/pdiexports.h>
#include <pdi/pdiparams.h>

#include <devport3/pwt/iopool.h>
#include <devport3/pwt/pwtlivecmdmanager.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

// Also fixes the width of the channel mask in Ours and the split at channel 8 in ThroughPlugin.
constexpr int kChannels = 16;
// Length of the generated clip, and the base of the time limits: the frame waits allow 8 * 4 + 30
// = 62 s, each FFmpeg copy (8 * 4 + 60) * 1000 = 92000 ms.
constexpr int kSeconds = 8;
// Sets the pace of the simulators only. The encoder command in main spells out its own rate=25, so
// the two have to change together.
constexpr int kFps = 25;

// One instance takes the frames of every session in a run, which is why the totals are atomic. The
// sessions hold its address, so it has to outlive them.
struct Counter : devport3::IPwtLiveOwner {
    std::atomic<long> frames{0};
    std::atomic<int> connected{0};
    QMutex status;
    void NotifyMessage(_PDINOTIFYMSG *msg) override
    {
        if (msg->code == 1)
            ++connected;
    }
    void ClearChannelStatusTables() override {}
    QMutex &StatusMutex() override { return status; }
    static void OnFrame(devport3::_PWTFRAMEDATA *frame, void *owner)
    {
        // A void pointer has to go back to the type it was made from, so it becomes the interface
        // first and is only then narrowed to Counter.
        auto *self = static_cast<Counter *>(static_cast<devport3::IPwtLiveOwner *>(owner));
        // touch the payload as an owner that copies it would
        const uint32_t length = devport3::pwt::U32(frame->video, 0);
        // With a length of 0, length - 1 would wrap to 4294967295 and index far outside the
        // payload.
        if (length) {
            // volatile keeps the compiler from dropping a read whose result goes unused.
            volatile uint8_t sink = frame->payload[length - 1];
            (void)sink;
        }
        ++self->frames;
    }
};

struct Sim {
    pid_t pid = -1;
    int out = -1;
    int port = 0;
    std::thread drainer;
    bool start(const std::vector<std::string> &extra)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        // Port 0 leaves the choice of port to the other side, so several simulators can run at
        // once. The port in use is read back from the READY line below.
        std::vector<std::string> args{"/usr/bin/python3", std::string(ORV_SOURCE_DIR) + "/tests/sim/pwt/pwt_sim.py",
                                      "--port", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        // The child gets the write end as its output. Our own copy is closed right after, because
        // read() reports end of file only once no write end is left open.
        pid = benchproc::spawn(args, fds[1], -1);
        ::close(fds[1]);
        out = fds[0];
        std::string seen;
        // A read may return any part of a line, so the pieces are gathered in seen and searched
        // again each time. The loop ends early if the child closes its output, which leaves port
        // at 0 and makes start() return false.
        for (int i = 0; i < 1000 && pid > 0; ++i) {
            char buf[256];
            const ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0)
                break;
            seen.append(buf, size_t(n));
            const size_t at = seen.find("READY ");
            // The newline must be there too: if "READY 54" arrived before "321\n", parsing at once
            // would give port 54 instead of 54321.
            if (at != std::string::npos && seen.find('\n', at) != std::string::npos) {
                port = std::atoi(seen.c_str() + at + 6);
                break;
            }
        }
        // Something has to go on reading after the READY line, or a full pipe would block the
        // simulator in its next write.
        drainer = std::thread([fd = out] { benchproc::drain(fd); });
        return port > 0;
    }
    void stop()
    {
        // The order matters: the process ends first, which closes its end of the pipe and lets the
        // drainer finish. Only after the join is the descriptor closed, so the thread can't read
        // from a number that has been reused.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            benchproc::reap(pid, 5000);
        }
        if (drainer.joinable())
            drainer.join();
        if (out >= 0)
            ::close(out);
    }
};

double SelfCpu()
{
    // RUSAGE_SELF covers all threads of this process but not its children, so the simulators and
    // the FFmpeg processes stay out of our figure.
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return benchproc::cpuSeconds(r);
}

// Has ffprobe count the frames by decoding the file, and returns the number it prints. A failed
// pipe or output that is no number gives 0, which main takes as no test stream.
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
    // Reads to end of file before reaping, so the child can't hang on a full pipe while we wait
    // for its exit.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    ::close(fds[0]);
    benchproc::reap(pid, 60000);
    return std::atol(text.c_str());
}

// Our side: dvrs simulators, two sessions each, all 16 channels.
bool Ours(int dvrs, const std::string &file, long perStream, double &framesPerCpu)
{
    std::vector<std::unique_ptr<Sim>> sims;
    for (int i = 0; i < dvrs; ++i) {
        sims.push_back(std::make_unique<Sim>());
        if (!sims.back()->start({"--video", file, "--fps", std::to_string(kFps), "--loops", "1"}))
            return false;
    }
    // Declared before lives, so it is destroyed after the sessions that call into it.
    Counter counter;
    std::vector<std::shared_ptr<devport3::CPwtLiveCmdManager>> lives;
    for (int i = 0; i < dvrs; ++i) {
        // The two sessions of a DVR differ only in this last argument of Connect; each asks for
        // all channels.
        for (uint32_t code : {100u, 127u}) {
            auto live = devport3::CPwtLiveCmdManager::Create();
            live->SetOwner(&Counter::OnFrame, &counter);
            // One bit per channel: (1 << 16) - 1 = 0xFFFF selects all 16.
            live->SetStreamState((1u << kChannels) - 1);
            live->Connect(QStringLiteral("127.0.0.1"), uint32_t(sims[size_t(i)]->port), 80, "admin", "secret", code);
            lives.push_back(live);
        }
    }
    // With 200 frames a stream and 4 DVRs this is 200 * 16 * 2 * 4 = 25600.
    const long want = perStream * kChannels * 2 * dvrs;
    // Read after the Connect calls, so the work they did before returning is left out.
    // ThroughPlugin starts its clock earlier, before it creates its live objects.
    const double cpu0 = SelfCpu();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds * 4 + 30);
    long last = -1;
    auto lastChange = std::chrono::steady_clock::now();
    while (counter.frames.load() < want && std::chrono::steady_clock::now() < deadline) {
        // The poll runs inside the measured process, so it sleeps between looks to add little to
        // our own CPU time.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (counter.frames.load() != last) {
            last = counter.frames.load();
            lastChange = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - lastChange > std::chrono::seconds(10)) {
            // After a lost frame the total can't reach want. Ten seconds without a new frame end
            // the run instead of waiting out the full deadline.
            break;
        }
    }
    // Read before the teardown, so disconnecting isn't charged to the frames.
    const double cpu = SelfCpu() - cpu0;
    for (auto &live : lives) {
        // The counter is detached before the session is disconnected and released.
        live->SetOwner(nullptr, nullptr);
        live->Disconnect(false);
    }
    lives.clear();
    for (auto &s : sims)
        s->stop();
    framesPerCpu = double(counter.frames.load()) / cpu;
    std::printf("  ours:   %d sessions, %ld of %ld frames, %.2f CPU-s\n", 2 * dvrs, counter.frames.load(), want, cpu);
    // An exact match is required, so surplus frames fail the run just as missing ones do.
    return counter.frames.load() == want;
}

// FFmpeg's side: as many raw copies, each its own ffmpeg.
bool Theirs(int dvrs, const std::string &file, long perStream, double &framesPerCpu, int sessionsPerDvr = 2)
{
    // A single simulator serves all the copies; its CPU time counts for neither side.
    Sim raw;
    if (!raw.start({"--raw", "--video", file, "--fps", std::to_string(kFps), "--loops", "1"}))
        return false;
    // For 4 DVRs this is 4 * 2 * 16 = 128 processes, or 64 when sessionsPerDvr is 1 for the
    // plug-in case.
    const int copies = dvrs * sessionsPerDvr * kChannels;
    std::vector<pid_t> pids;
    std::vector<std::string> logs;
    QTemporaryDir dir;
    for (int i = 0; i < copies; ++i) {
        const std::string log = dir.filePath(QStringLiteral("ff%1").arg(i)).toStdString();
        // Each process writes its statistics to a log of its own, so they don't mix. The child
        // keeps its own copy of the descriptor after ours is closed.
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
    // All copies are already running at this point; reaping them one after another only collects
    // the CPU time each one used.
    for (size_t i = 0; i < pids.size(); ++i) {
        cpu += benchproc::cpuSeconds(benchproc::reap(pids[i], (kSeconds * 4 + 60) * 1000));
        frames += benchproc::lastFrameCount(benchproc::readText(logs[i].c_str()));
    }
    raw.stop();
    // Credited with every frame sent, however many its statistics name: the
    // conservative side for our ratio.
    framesPerCpu = double(perStream * copies) / cpu;
    std::printf("  ffmpeg: %d copies, %ld of %ld frames in their statistics, %.2f CPU-s\n", copies, frames,
                perStream * copies, cpu);
    // Fewer frames in the statistics don't fail this side; only a simulator that doesn't start
    // does.
    return true;
}

// The plug-in's exports this case calls.
struct Devport3 {
    void *lib = nullptr;
    PFN_PDICreate create = nullptr;
    PFN_PDIClose close = nullptr;
    PFN_PDILIVE_RegisterHandler registerHandler = nullptr;
    PFN_PDILIVE_Connect connect = nullptr;
    PFN_PDILIVE_SetChannel setChannel = nullptr;
    PFN_PDILIVE_Disconnect disconnect = nullptr;
    PFN_PDILIVE_IsConnected isConnected = nullptr;
    bool Load()
    {
        const std::string path = QCoreApplication::applicationDirPath().toStdString() + "/Devport3.pdi";
        // RTLD_NOW resolves the library's functions here, so a missing one fails the load and not
        // a later call. RTLD_LOCAL keeps its symbols from being used to resolve libraries loaded
        // afterwards.
        lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return false;
        create = reinterpret_cast<PFN_PDICreate>(::dlsym(lib, "PDICreate"));
        close = reinterpret_cast<PFN_PDIClose>(::dlsym(lib, "PDIClose"));
        registerHandler = reinterpret_cast<PFN_PDILIVE_RegisterHandler>(::dlsym(lib, "PDILIVE_RegisterHandler"));
        connect = reinterpret_cast<PFN_PDILIVE_Connect>(::dlsym(lib, "PDILIVE_Connect"));
        setChannel = reinterpret_cast<PFN_PDILIVE_SetChannel>(::dlsym(lib, "PDILIVE_SetChannel"));
        disconnect = reinterpret_cast<PFN_PDILIVE_Disconnect>(::dlsym(lib, "PDILIVE_Disconnect"));
        isConnected = reinterpret_cast<PFN_PDILIVE_IsConnected>(::dlsym(lib, "PDILIVE_IsConnected"));
        // Every export has to be found, so the callers use the pointers without testing them.
        return create && close && registerHandler && connect && setChannel && disconnect && isConnected;
    }
};

void CountFrame(PDIHANDLE, _PDISTREAMDATA *data, void *user)
{
    if (data->dataLength > 0) {
        volatile unsigned char sink = data->data[data->dataLength - 1];
        (void)sink;
    }
    // user is the address given to registerHandler, and has to point to a std::atomic<long>.
    ++*static_cast<std::atomic<long> *>(user);
}

// Through the plug-in: one live object per DVR, channels 0 to 7 on the
// first session and 8 to 15 on the second.
bool ThroughPlugin(Devport3 &pdi, int dvrs, const std::string &file, long perStream, double &framesPerCpu)
{
    std::vector<std::unique_ptr<Sim>> sims;
    for (int i = 0; i < dvrs; ++i) {
        sims.push_back(std::make_unique<Sim>());
        if (!sims.back()->start({"--video", file, "--fps", std::to_string(kFps), "--loops", "1"}))
            return false;
    }
    std::atomic<long> frames{0};
    std::vector<PDIHANDLE> handles;
    const double cpu0 = SelfCpu();
    for (int i = 0; i < dvrs; ++i) {
        const PDIHANDLE h = pdi.create(PDI_TYPE_LIVE);
        if (!h)
            return false;
        handles.push_back(h);
        // Registered before the connect, so the handler is in place when the first frame comes.
        pdi.registerHandler(h, PDI_HANDLER_STREAM, PDIHandlerPtr(PDIStreamHandler(&CountFrame)), &frames);
        CPDILiveConnParam conn;
        conn.SetAddress(QStringLiteral("127.0.0.1"));
        conn.SetPort(sims[size_t(i)]->port);
        conn.SetWebport(80);
        conn.SetUser(QStringLiteral("admin"));
        conn.SetPassword(QStringLiteral("secret"));
        pdi.connect(h, CXmlSerializer::ToText(conn));
    }
    // the channels are chosen once both sessions of a DVR are in
    for (PDIHANDLE h : handles) {
        // Each DVR gets up to 20 s. If it isn't in by then the channels are chosen anyway, and the
        // shortfall shows in the frame count. The split falls at 16 / 2 = 8, so the final flag is
        // set for c = 7 and c = 15 only.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!pdi.isConnected(h) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // the last choice of each session sends its mask, once: a stream
        // request restarts the simulator's streams of that session
        for (int c = 0; c < kChannels; ++c)
            pdi.setChannel(h, c, 1, c >= kChannels / 2, c == kChannels / 2 - 1 || c == kChannels - 1);
    }
    // Each channel comes over one session here, not both: 200 * 16 * 4 = 12800 frames for 4 DVRs,
    // half of what Ours expects.
    const long want = perStream * kChannels * dvrs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds * 4 + 30);
    long last = -1;
    auto lastChange = std::chrono::steady_clock::now();
    while (frames.load() < want && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (frames.load() != last) {
            last = frames.load();
            lastChange = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - lastChange > std::chrono::seconds(10)) {
            break;
        }
    }
    const double cpu = SelfCpu() - cpu0;
    // Closed before frames, whose address the handlers hold, goes out of scope.
    for (PDIHANDLE &h : handles)
        pdi.close(&h);
    for (auto &s : sims)
        s->stop();
    framesPerCpu = double(frames.load()) / cpu;
    std::printf("  Devport3.pdi: %d live objects, %ld of %ld frames, %.2f CPU-s\n", dvrs, frames.load(), want, cpu);
    return frames.load() == want;
}


} // namespace

int main(int argc, char **argv)
{
    // applicationDirPath(), which Load() uses to find the plug-in, needs the application object.
    QCoreApplication app(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {1, 4, 8};
    // Removes the stream file when main returns, so it has to outlive all runs.
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("testsrc2_1080p.h264")).toStdString();
    const pid_t make = benchproc::spawn({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                         "testsrc2=size=1920x1080:rate=25", "-t", std::to_string(kSeconds), "-c:v",
                                         "libx264", "-preset", "veryfast", "-g", "25", "-bf", "0", "-f", "h264", file},
                                        -1, -1);
    benchproc::reap(make, 120000);
    // The count comes from the file itself and not from 8 * 25, as one frame more or less would
    // make every run look incomplete. It also catches an encode that failed.
    const long perStream = FramesOf(file);
    if (perStream <= 0) {
        std::fprintf(stderr, "no test stream\n");
        return 1;
    }
    // Started once for all counts, before the first session is created, and stopped after the last
    // run.
    devport3::StartIoServicePool();
    bool ok = true;
    for (int dvrs : counts) {
        std::printf("%d DVR(s), %d channels x 2 sessions, %ld frames a stream\n", dvrs, kChannels, perStream);
        double ours = 0, theirs = 0;
        // Runs to its end before FFmpeg's side starts, so the two don't compete for the CPU.
        const bool complete = Ours(dvrs, file, perStream, ours);
        if (!Theirs(dvrs, file, perStream, theirs))
            ok = false;
        // Without a figure from FFmpeg the ratio is 0, which misses the target. Otherwise 5000
        // against 2000 frames per CPU-second gives 2.5, just enough.
        const double ratio = theirs > 0 ? ours / theirs : 0;
        std::printf("  frames per CPU-second: ours %.0f, ffmpeg %.0f, ratio %.2f (target 2.5)%s\n", ours, theirs,
                    ratio, complete ? "" : "  FRAMES LOST");
        ok = ok && complete && ratio >= 2.5;
    }
    devport3::StopIoServicePool();

    // The plug-in runs its own pool: the one above is stopped first.
    Devport3 pdi;
    if (!pdi.Load()) {
        std::fprintf(stderr, "Devport3.pdi: %s\n", ::dlerror());
        return 1;
    }
    for (int dvrs : counts) {
        std::printf("Devport3.pdi, %d DVR(s), %d channels, %ld frames a stream\n", dvrs, kChannels, perStream);
        double ours = 0, theirs = 0;
        const bool complete = ThroughPlugin(pdi, dvrs, file, perStream, ours);
        // One session's worth of copies per DVR, 16, to match the plug-in's 16 channels.
        if (!Theirs(dvrs, file, perStream, theirs, 1))
            ok = false;
        const double ratio = theirs > 0 ? ours / theirs : 0;
        std::printf("  frames per CPU-second: Devport3.pdi %.0f, ffmpeg %.0f, ratio %.2f (target 2)%s\n", ours,
                    theirs, ratio, complete ? "" : "  FRAMES LOST");
        ok = ok && complete && ratio >= 2;
    }
    return ok ? 0 : 1;
}
