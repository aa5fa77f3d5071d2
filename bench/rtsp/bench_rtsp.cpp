// Live receiving against FFmpeg, at steady state. The GStreamer peer serves
// N H.264 streams (each its own encoder, a busy picture); the plug-in's
// services (RTSP manager, event receiver, device checker, PTZ thread) take
// them with one session each, Devport4's RTSP managers (one client thread
// each) take them too, and so do N processes of
// "ffmpeg -rtsp_transport tcp -i URL -c copy -f null -".
// Once every session and every FFmpeg has its first frame, the CPU time of
// both sides is sampled over the same window (from /proc schedstat, in
// nanoseconds), together with the pictures each side received in it:
//   receive   our threads that received frames (the RTSP workers)
//   plug-in   every thread of the plug-in, the idle services included
//             (the benchmark's own threads are left out)
//   devport4  Devport4's client threads, one per stream
//   ffmpeg    every thread of the FFmpeg processes
// and the CPU per picture of ours over FFmpeg's. Targets: receive <= 0.4,
// plug-in <= 0.6, Devport4's receive <= 0.4.
//   bench_rtsp [--height 720|1080] [--streams N] [--seconds S] [--kbps K]
//
// FFmpeg's pictures are its stream time advanced in the window at the
// peer's fixed rate ("frame=" counts packets, one per slice).
#include <devport1/live/liveservices.h>
#include <devport1/rtsp/rtspclientmgr.h>
#include <devport4/rtsp/rtspmanager.h>

#include "benchprocess.h"

#include <QCoreApplication>

#include <dirent.h>
#include <sys/syscall.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>


using namespace benchproc;

namespace {

using Clock = std::chrono::steady_clock;

// The benchmark's own threads (main, pipe readers): not the plug-in's.
std::mutex g_benchMutex;
std::set<long> g_benchTasks;

void benchTask()
{
    std::lock_guard<std::mutex> lock(g_benchMutex);
    g_benchTasks.insert(long(::syscall(SYS_gettid)));
}

// Nanoseconds on a CPU of one task (/proc/<pid>/task/<tid>/schedstat).
long long taskNs(const std::string &taskDir)
{
    long long ns = 0;
    if (FILE *f = std::fopen((taskDir + "/schedstat").c_str(), "r")) {
        if (std::fscanf(f, "%lld", &ns) != 1)
            ns = 0;
        std::fclose(f);
    }
    return ns;
}

// Per task of a process: its CPU nanoseconds.
std::map<long, long long> processTasks(pid_t pid)
{
    std::map<long, long long> out;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR *d = ::opendir(dir.c_str())) {
        while (dirent *e = ::readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            out[std::atol(e->d_name)] = taskNs(dir + "/" + e->d_name);
        }
        ::closedir(d);
    }
    return out;
}

// Tasks that ended in the window took their time with them: the window's
// figure counts the tasks seen at both ends.
long long delta(const std::map<long, long long> &a, const std::map<long, long long> &b,
                const std::set<long> *only = nullptr, const std::set<long> *except = nullptr)
{
    long long d = 0;
    for (const auto &t : b) {
        if ((only && !only->count(t.first)) || (except && except->count(t.first)))
            continue;
        const auto it = a.find(t.first);
        d += t.second - (it == a.end() ? 0 : it->second);
    }
    return d;
}

// One FFmpeg process with its progress read from a pipe.
struct Ffmpeg {
    pid_t pid = -1;
    int progressFd = -1;
    std::thread reader;
    std::atomic<long long> frames{0};
    std::atomic<long long> outTimeUs{0};

    void start(const std::string &url)
    {
        int p[2];
        if (::pipe(p) != 0)
            return;
        pid = spawn({"/usr/bin/ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error", "-rtsp_transport", "tcp",
                     "-i", url, "-c", "copy", "-f", "null", "-progress", "pipe:1", "-stats_period", "0.2", "-"},
                    p[1], -1);
        ::close(p[1]);
        progressFd = p[0];
        reader = std::thread([this] {
            benchTask();
            std::string text;
            char buf[4096];
            ssize_t n;
            while ((n = ::read(progressFd, buf, sizeof buf)) > 0) {
                text.append(buf, std::size_t(n));
                std::size_t end;
                while ((end = text.find('\n')) != std::string::npos) {
                    const std::string line = text.substr(0, end);
                    text.erase(0, end + 1);
                    if (line.rfind("frame=", 0) == 0)
                        frames = std::atoll(line.c_str() + 6);
                    else if (line.rfind("out_time_us=", 0) == 0)
                        outTimeUs = std::atoll(line.c_str() + 12);
                }
            }
        });
    }
    void stop()
    {
        if (pid > 0) {
            ::kill(pid, SIGINT);
            int status = 0;
            for (int i = 0; i < 50 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        if (reader.joinable())
            reader.join();
        if (progressFd >= 0)
            ::close(progressFd);
    }
};

int option(int argc, char **argv, const char *name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    return fallback;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int height = option(argc, argv, "--height", 720) >= 1080 ? 1080 : 720;
    const int width = height == 1080 ? 1920 : 1280;
    const int streams = std::max(1, std::min(16, option(argc, argv, "--streams", 1)));
    const int seconds = std::max(3, option(argc, argv, "--seconds", 20));
    const int kbps = option(argc, argv, "--kbps", height == 1080 ? 6000 : 4000);
    const int fps = 25;

    RtspPeer peer;
    if (!peer.start(ORV_SOURCE_DIR, fps, kbps, "snow", width, height, streams)) {
        std::fprintf(stderr, "the RTSP peer did not start\n");
        return 1;
    }

    // Every thread so far is the benchmark's (the peer's pipe reader among
    // them); the plug-in's come with its services, as the first live object
    // makes them.
    for (const auto &task : processTasks(::getpid())) {
        std::lock_guard<std::mutex> lock(g_benchMutex);
        g_benchTasks.insert(task.first);
    }
    devport1::LiveServices::Start();
    devport1::CRtspClientMgr *mgr = devport1::LiveServices::Rtsp();
    std::mutex tidMutex;
    std::set<long> receivers;
    std::vector<std::unique_ptr<std::atomic<long long>>> ours;
    std::vector<std::string> addresses;
    for (int i = 0; i < streams; ++i) {
        ours.push_back(std::make_unique<std::atomic<long long>>(0));
        std::atomic<long long> *count = ours.back().get();
        const std::string key = "bench" + std::to_string(i) + "_strm1";
        mgr->AddClient(
            key,
            [&, count](const std::string &, const RtpFrame &f) {
                if (f.mediaKind != kRtpMediaVideo)
                    return;
                if (count->fetch_add(1) == 0) {
                    std::lock_guard<std::mutex> lock(tidMutex);
                    receivers.insert(long(::syscall(SYS_gettid)));
                }
            },
            nullptr);
        addresses.push_back(peer.url(i).substr(7));
    }
    // Devport4: one manager per stream, its client on a thread of its own.
    std::set<long> d4Receivers;
    std::vector<std::unique_ptr<std::atomic<long long>>> d4;
    std::vector<std::unique_ptr<devport4::CRTSPManager>> d4Managers;
    for (int i = 0; i < streams; ++i) {
        d4.push_back(std::make_unique<std::atomic<long long>>(0));
        std::atomic<long long> *count = d4.back().get();
        d4Managers.push_back(std::make_unique<devport4::CRTSPManager>(nullptr));
        d4Managers.back()->SetStreamCallback([&, count](_PDISTREAMDATA *r) {
            if (r->mediaType != 1)
                return;
            if (count->fetch_add(1) == 0) {
                std::lock_guard<std::mutex> lock(tidMutex);
                d4Receivers.insert(long(::syscall(SYS_gettid)));
            }
        });
    }
    std::vector<std::unique_ptr<Ffmpeg>> ffmpegs;
    for (int i = 0; i < streams; ++i) {
        ffmpegs.push_back(std::make_unique<Ffmpeg>());
        ffmpegs.back()->start("rtsp://" + addresses[std::size_t(i)]);
    }
    for (int i = 0; i < streams; ++i) {
        devport1::RtspOpenParams p;
        p.address = addresses[std::size_t(i)].c_str();
        p.user = "";
        p.password = "";
        p.mode = 1;
        const std::string key = "bench" + std::to_string(i) + "_strm1";
        mgr->OpenClient(key, p);
        mgr->PlayClient(key);
        devport4::RtspConnectInfo info;
        info.address = addresses[std::size_t(i)].c_str();
        info.login = "";
        info.password = "";
        d4Managers[std::size_t(i)]->ConnectRtsp(info);
    }

    // Steady state: every side has had its first frame, and a second more.
    const auto started = Clock::now();
    auto allRunning = [&] {
        for (const auto &c : ours)
            if (*c == 0)
                return false;
        for (const auto &c : d4)
            if (*c == 0)
                return false;
        for (const auto &f : ffmpegs)
            if (f->frames == 0)
                return false;
        return true;
    };
    while (!allRunning() && Clock::now() - started < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!allRunning()) {
        std::fprintf(stderr, "not every side received a frame within 60 s\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));

    auto sample = [&](std::map<long, long long> &self, std::vector<std::map<long, long long>> &ff,
                      std::vector<long long> &ourFrames, std::vector<long long> &ffTimes,
                      std::vector<long long> &d4Frames) {
        self = processTasks(::getpid());
        ff.clear();
        ffTimes.clear();
        ourFrames.clear();
        d4Frames.clear();
        for (const auto &c : d4)
            d4Frames.push_back(*c);
        for (const auto &f : ffmpegs) {
            ff.push_back(processTasks(f->pid));
            ffTimes.push_back(f->outTimeUs);
        }
        for (const auto &c : ours)
            ourFrames.push_back(*c);
    };
    std::map<long, long long> self0, self1;
    std::vector<std::map<long, long long>> ff0, ff1;
    std::vector<long long> frames0, frames1, times0, times1, d4Frames0, d4Frames1;
    sample(self0, ff0, frames0, times0, d4Frames0);
    const auto windowStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    sample(self1, ff1, frames1, times1, d4Frames1);
    const double window = std::chrono::duration<double>(Clock::now() - windowStart).count();

    std::set<long> receiveTasks, d4Tasks;
    {
        std::lock_guard<std::mutex> lock(tidMutex);
        receiveTasks = receivers;
        d4Tasks = d4Receivers;
    }
    const double receiveCpu = double(delta(self0, self1, &receiveTasks)) / 1e9;
    const double d4Cpu = double(delta(self0, self1, &d4Tasks)) / 1e9;
    // Devport4's threads are no part of Devport1's plug-in figure.
    std::set<long> benchTasks = d4Tasks;
    {
        std::lock_guard<std::mutex> lock(g_benchMutex);
        benchTasks.insert(g_benchTasks.begin(), g_benchTasks.end());
    }
    const double pluginCpu = double(delta(self0, self1, nullptr, &benchTasks)) / 1e9;
    double ffCpu = 0;
    double ffPictures = 0;
    long long ourPictures = 0;
    long long d4Pictures = 0;
    for (int i = 0; i < streams; ++i) {
        d4Pictures += d4Frames1[std::size_t(i)] - d4Frames0[std::size_t(i)];
        ffCpu += double(delta(ff0[std::size_t(i)], ff1[std::size_t(i)])) / 1e9;
        ffPictures += double(times1[std::size_t(i)] - times0[std::size_t(i)]) / 1e6 * fps;
        ourPictures += frames1[std::size_t(i)] - frames0[std::size_t(i)];
    }

    for (int i = 0; i < streams; ++i)
        mgr->RemoveClient("bench" + std::to_string(i) + "_strm1");
    d4Managers.clear();
    devport1::LiveServices::End();
    for (auto &f : ffmpegs)
        f->stop();
    peer.stop();

    const double perOurs = ourPictures ? 1.0 / double(ourPictures) : 0;
    const double perTheirs = ffPictures > 0 ? ffCpu / ffPictures : 0;
    std::printf("stream    %dx%d H.264 (busy picture), %d fps, %d kbit/s, %d stream%s, window %.1f s\n", width, height,
                fps, kbps, streams, streams > 1 ? "s" : "", window);
    std::printf("ours      %lld pictures; receive %.3f CPU s (%zu threads), plug-in %.3f CPU s\n", ourPictures,
                receiveCpu, receiveTasks.size(), pluginCpu);
    std::printf("devport4  %lld pictures; receive %.3f CPU s (%zu threads)\n", d4Pictures, d4Cpu, d4Tasks.size());
    std::printf("ffmpeg    %.0f pictures; %.3f CPU s\n", ffPictures, ffCpu);
    std::printf("per picture  receive %.3f ms, plug-in %.3f ms, ffmpeg %.3f ms\n", receiveCpu * perOurs * 1e3,
                pluginCpu * perOurs * 1e3, perTheirs * 1e3);
    if (perTheirs > 0 && ourPictures > 0) {
        const double r = receiveCpu * perOurs / perTheirs;
        const double p = pluginCpu * perOurs / perTheirs;
        std::printf("ratio     receive %.3f (target <= 0.4, %s), plug-in %.3f (target <= 0.6, %s)\n", r,
                    r <= 0.4 ? "met" : "missed", p, p <= 0.6 ? "met" : "missed");
    }
    if (perTheirs > 0 && d4Pictures > 0) {
        const double r = d4Cpu / double(d4Pictures) / perTheirs;
        std::printf("ratio     devport4 receive %.3f (target <= 0.4, %s)\n", r, r <= 0.4 ? "met" : "missed");
    }
    return ourPictures > 0 && d4Pictures > 0 && ffPictures > 0 ? 0 : 1;
}
