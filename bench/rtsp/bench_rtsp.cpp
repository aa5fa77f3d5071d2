// Receives a 1280x720 H.264 stream over interleaved TCP from the GStreamer
// peer with one live client and, at the same time, with
// "ffmpeg -rtsp_transport tcp -i URL -c copy -f null -" (stopped by -t after
// the same time), and reports CPU seconds per received video frame of both
// and their ratio. Usage: bench_rtsp [seconds] [kbps]
//
// A frame is one picture. FFmpeg's "frame=" counts the packets its RTP
// reader returns, one per slice for the encoder's multi-slice key pictures,
// so its pictures are taken from the stream time it reached ("time=") at
// the peer's fixed rate; the ratio over its packet count is shown as well.
#include <devport1/rtsp/rtspclientmgr.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

double cpuSeconds(const rusage &r)
{
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

pid_t spawn(const std::vector<std::string> &args, int outFd, int errFd)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&fa, outFd, 1);
    if (errFd >= 0)
        posix_spawn_file_actions_adddup2(&fa, errFd, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

bool waitForReady(int fd, int timeoutMs)
{
    std::string seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    fcntl(fd, F_SETFL, O_NONBLOCK);
    while (std::chrono::steady_clock::now() < end) {
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            seen.append(buf, std::size_t(n));
            if (seen.find("READY") != std::string::npos)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Drains a pipe so that the child never blocks on a full one; ends when
// the child closes it.
void drain(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    char buf[4096];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
}

} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    const int kbps = argc > 2 ? std::atoi(argv[2]) : 4000;
    const int fps = 25;
    const int port = freePort();
    const std::string script = std::string(ORV_SOURCE_DIR) + "/tests/sim/rtsp/rtsp_peer.py";
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/h264v";

    int peerOut[2];
    if (::pipe(peerOut) != 0)
        return 1;
    const pid_t peer = spawn({"/usr/bin/python3", script, "--port", std::to_string(port), "--width", "1280",
                              "--height", "720", "--fps", std::to_string(fps), "--kbps", std::to_string(kbps), "--pattern",
                              "snow"},
                             peerOut[1], peerOut[1]);
    ::close(peerOut[1]);
    if (peer < 0 || !waitForReady(peerOut[0], 20000)) {
        std::fprintf(stderr, "the RTSP peer did not start\n");
        if (peer > 0)
            ::kill(peer, SIGTERM);
        return 1;
    }
    std::thread drainer(drain, peerOut[0]);

    // FFmpeg, stopped by -t after the same time, its statistics into a file.
    char statsPath[] = "/tmp/bench_rtsp_ffmpeg_XXXXXX";
    const int statsFd = ::mkstemp(statsPath);
    const pid_t ff = spawn({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "info", "-rtsp_transport", "tcp", "-i",
                            url, "-t", std::to_string(seconds), "-c", "copy", "-f", "null", "-"},
                           -1, statsFd);

    std::atomic<long> frames{0};
    std::atomic<long long> bytes{0};
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    {
        CRtspClientMgr mgr;
        mgr.AddClient(
            "bench_strm1",
            [&](const std::string &, const RtpFrame &f) {
                if (f.mediaKind == kRtpMediaVideo) {
                    ++frames;
                    bytes += f.length;
                }
            },
            nullptr);
        const std::string address = url.substr(7);
        RtspOpenParams p;
        p.address = address.c_str();
        p.user = "";
        p.password = "";
        p.mode = 1;
        mgr.OpenClient("bench_strm1", p);
        mgr.PlayClient("bench_strm1");
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        mgr.RemoveClient("bench_strm1");
        mgr.Stop();
    }
    ::getrusage(RUSAGE_SELF, &after);

    int status = 0;
    rusage ffUsage{};
    bool ffDone = false;
    for (int i = 0; i < 200 && !ffDone; ++i) {
        ffDone = ::wait4(ff, &status, WNOHANG, &ffUsage) == ff;
        if (!ffDone)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ffDone) {
        ::kill(ff, SIGTERM);
        ::wait4(ff, &status, 0, &ffUsage);
    }
    ::kill(peer, SIGTERM);
    ::waitpid(peer, nullptr, 0);
    drainer.join();
    ::close(peerOut[0]);

    // The last "frame=" of FFmpeg's statistics is its count of video packets.
    long ffFrames = 0;
    double ffTime = 0;
    if (FILE *f = std::fopen(statsPath, "r")) {
        std::string text;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
        const std::size_t at = text.rfind("frame=");
        if (at != std::string::npos)
            ffFrames = std::atol(text.c_str() + at + 6);
        const std::size_t t = text.rfind("time=");
        int hh = 0, mm = 0;
        double ss = 0;
        if (t != std::string::npos && std::sscanf(text.c_str() + t + 5, "%d:%d:%lf", &hh, &mm, &ss) == 3)
            ffTime = hh * 3600.0 + mm * 60.0 + ss;
    }
    ::close(statsFd);
    ::unlink(statsPath);

    const double ours = cpuSeconds(after) - cpuSeconds(before);
    const double theirs = cpuSeconds(ffUsage);
    const double oursPerFrame = frames ? ours / double(frames) : 0;
    const long ffPictures = ffTime > 0 ? long(ffTime * fps + 0.5) + 1 : 0;
    const double theirsPerFrame = ffPictures ? theirs / double(ffPictures) : 0;
    const double theirsPerPacket = ffFrames ? theirs / double(ffFrames) : 0;
    std::printf("stream        1280x720 H.264 (busy picture), %d fps, %d kbit/s, %d s\n", fps, kbps, seconds);
    std::printf("ours          %ld frames, %.1f MB, %.3f CPU s, %.3f ms CPU per frame\n", long(frames),
                double(bytes) / 1e6, ours, oursPerFrame * 1e3);
    std::printf("ffmpeg        %ld frames (%.2f s of stream), %ld packets, %.3f CPU s, %.3f ms CPU per frame\n",
                ffPictures, ffTime, ffFrames, theirs, theirsPerFrame * 1e3);
    if (theirsPerFrame > 0 && oursPerFrame > 0)
        std::printf("ratio         %.3f (ours / ffmpeg per frame, target <= 0.5); %.3f over its packets\n",
                    oursPerFrame / theirsPerFrame, oursPerFrame / theirsPerPacket);
    return frames > 0 && ffPictures > 0 ? 0 : 1;
}
