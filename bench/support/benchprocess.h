// Child processes of the benchmarks: the peers and FFmpeg, started without a
// shell, with their CPU time taken from the kernel's accounting.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace benchproc {

inline double cpuSeconds(const rusage &r)
{
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// A TCP port on 127.0.0.1 that was free a moment ago.
inline int freePort()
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

// Starts args[0] with args, stdin from /dev/null and stdout, stderr on the
// given descriptors (-1: inherited); -1 when it cannot start.
inline pid_t spawn(const std::vector<std::string> &args, int outFd, int errFd)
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

// Reads fd until "READY" shows or timeoutMs passes.
inline bool waitForReady(int fd, int timeoutMs)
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
inline void drain(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    char buf[4096];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
}

// Waits up to timeoutMs for the child to end, then ends it; its CPU time.
inline rusage reap(pid_t pid, int timeoutMs)
{
    rusage usage{};
    int status = 0;
    if (pid <= 0)
        return usage;
    // Polled each millisecond: the peer's wall time is read when this
    // returns, so a coarser poll would add up to its period to the peer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (::wait4(pid, &status, WNOHANG, &usage) == pid)
            return usage;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(pid, SIGTERM);
    ::wait4(pid, &status, 0, &usage);
    return usage;
}

// The whole of a file, empty when it cannot be read.
inline std::string readText(const char *path)
{
    std::string text;
    if (FILE *f = std::fopen(path, "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// The number after the last "frame=" of FFmpeg's statistics; 0 without one.
inline long lastFrameCount(const std::string &stats)
{
    const std::size_t at = stats.rfind("frame=");
    return at == std::string::npos ? 0 : std::atol(stats.c_str() + at + 6);
}

// GStreamer's RTSP peer (tests/sim/rtsp/rtsp_peer.py) streaming a picture
// of the given pattern (1280x720 unless told) on a free port, with mounts
// more streams of it that each have an encoder of their own; its output
// drained.
class RtspPeer
{
public:
    ~RtspPeer() { stop(); }

    bool start(const std::string &sourceDir, int fps, int kbps, const std::string &pattern, int width = 1280,
               int height = 720, int mounts = 0)
    {
        m_port = freePort();
        int out[2];
        if (::pipe(out) != 0)
            return false;
        m_pid = spawn({"/usr/bin/python3", sourceDir + "/tests/sim/rtsp/rtsp_peer.py", "--port",
                       std::to_string(m_port), "--width", std::to_string(width), "--height", std::to_string(height),
                       "--fps", std::to_string(fps), "--kbps", std::to_string(kbps), "--pattern", pattern,
                       "--mounts", std::to_string(mounts)},
                      out[1], out[1]);
        ::close(out[1]);
        m_out = out[0];
        if (m_pid < 0 || !waitForReady(m_out, 30000)) {
            stop();
            return false;
        }
        m_drainer = std::thread(drain, m_out);
        return true;
    }
    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        if (m_drainer.joinable())
            m_drainer.join();
        if (m_out >= 0)
            ::close(m_out);
        m_out = -1;
    }
    int port() const { return m_port; }
    // The URL of the mount whose picture follows the pattern.
    std::string url() const { return "rtsp://127.0.0.1:" + std::to_string(m_port) + "/h264v"; }
    // The URL of one of the mounts more.
    std::string url(int mount) const
    {
        return "rtsp://127.0.0.1:" + std::to_string(m_port) + "/live" + std::to_string(mount);
    }

private:
    int m_port = 0;
    pid_t m_pid = -1;
    int m_out = -1;
    std::thread m_drainer;
};

} // namespace benchproc
