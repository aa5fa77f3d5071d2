// One live session in decode mode 1 against a replay peer (a child process
// speaking the 0x5AA5 login and live commands) that sends 16, then 32
// cameras of 704x576 H.264 at 25 fps, the AV callback only counting; in the
// same run FFmpeg receives as many raw copies of the same frames over TCP
// (-c copy to the null muxer). Prints frames per CPU-second of each, their
// ratio (target at least 2.0), frames lost, and the lateness of deliveries
// against the DVR's clock (p50, p99). FFmpeg's peer sends the frames at the
// replay peer's pace (25 bursts a second), as live traffic comes; the ratio
// against FFmpeg fed everything at once is printed too.
#include "benchprocess.h"
#include "h264_subset_encoder.h"

#include <qel.h>

#include <netinet/tcp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Frames = std::vector<std::pair<bool, std::vector<uint8_t>>>;

constexpr int kFps = 25;
constexpr int kSeconds = 8;
constexpr int kDistinct = 50;

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void put32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

bool sendAll(int fd, const void *data, size_t n)
{
    const auto *p = static_cast<const uint8_t *>(data);
    while (n) {
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0)
            return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

bool recvAll(int fd, void *data, size_t n)
{
    auto *p = static_cast<uint8_t *>(data);
    while (n) {
        const ssize_t k = ::recv(fd, p, n, 0);
        if (k <= 0)
            return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

struct Writer {
    int fd;
    std::mutex lock;
    bool frame(uint16_t cmd, const std::vector<uint8_t> &head, const uint8_t *payload = nullptr, size_t n = 0)
    {
        std::vector<uint8_t> out{0x5A, 0xA5, uint8_t(cmd >> 8), uint8_t(cmd)};
        put32(out, uint32_t(head.size() + n));
        out.insert(out.end(), head.begin(), head.end());
        std::lock_guard<std::mutex> g(lock);
        return sendAll(fd, out.data(), out.size()) && (!n || sendAll(fd, payload, n));
    }
};

int listenOn(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(s, 4) != 0)
        return -1;
    return s;
}

// The replay peer: the 0x5AA5 login, the live start, status answers, and
// the frames of every camera at 25 fps until 0x0302.
void replayPeer(int listener, int cameras, const Frames &frames)
{
    int fd = -1;
    for (int tries = 0; tries < 8 && fd < 0; ++tries) {
        const int c = ::accept(listener, nullptr, nullptr);
        uint8_t magic[2];
        if (c >= 0 && recvAll(c, magic, 2) && magic[0] == 0x5A && magic[1] == 0xA5)
            fd = c;
        else if (c >= 0)
            ::close(c);
    }
    if (fd < 0)
        return;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Writer w{fd, {}};
    std::atomic<bool> stop{false};
    std::thread stream;
    bool first = true;
    for (;;) {
        uint8_t h[8];
        if (!first && !recvAll(fd, h, 2))
            break;
        if (first) {
            h[0] = 0x5A;
            h[1] = 0xA5;
            first = false;
        }
        if (!recvAll(fd, h + 2, 6))
            break;
        const uint16_t cmd = uint16_t(h[2] << 8 | h[3]);
        const uint32_t len = uint32_t(h[4]) << 24 | uint32_t(h[5]) << 16 | uint32_t(h[6]) << 8 | h[7];
        std::vector<uint8_t> body(len);
        if (len && !recvAll(fd, body.data(), len))
            break;
        std::vector<uint8_t> b;
        switch (cmd) {
        case 0x0100: put32(b, 0); put32(b, 0x1234); put32(b, 0xF); w.frame(cmd, b); break;
        case 0x0120: {
            const std::string model = "XR-1600", oem = "OEM-T", name = "Bench";
            put32(b, 0x02010407u);
            put32(b, 7);
            put32(b, 9);
            b.push_back(uint8_t(model.size()));
            b.push_back(uint8_t(oem.size()));
            b.push_back(uint8_t(name.size()));
            b.insert(b.end(), model.begin(), model.end());
            b.insert(b.end(), oem.begin(), oem.end());
            b.insert(b.end(), name.begin(), name.end());
            w.frame(cmd, b);
            break;
        }
        case 0x0121:
            put32(b, uint32_t(cameras));
            put32(b, 0);
            put32(b, 0);
            b.insert(b.end(), size_t(2 * cameras), 0);
            w.frame(cmd, b);
            break;
        case 0x0127: put32(b, 0); w.frame(cmd, b); break;
        case 0x0122: b = {0, 2, 0, 0, 3, 5, 0, 0, 0, 0, 6, 4}; w.frame(cmd, b); break;
        case 0x0123: put32(b, 0); put32(b, 8016); put32(b, 8016); put32(b, 80); w.frame(cmd, b); break;
        case 0x0306:
            put32(b, 1);
            put32(b, 1);
            put32(b, 0);
            put32(b, 0);
            for (int i = 0; i < 60; ++i)
                put32(b, uint32_t(i * 1000));
            for (int i = 0; i < 128; ++i) {
                const uint16_t v = i < 64 ? 704 : 576;
                b.push_back(uint8_t(v >> 8));
                b.push_back(uint8_t(v));
            }
            w.frame(cmd, b);
            break;
        case 0x0301:
            put32(b, 0);
            w.frame(cmd, b);
            stream = std::thread([&] {
                const double start = nowMs();
                const int total = kFps * kSeconds;
                for (int k = 0; k < total && !stop; ++k) {
                    const auto &f = frames[size_t(k % int(frames.size()))];
                    const uint32_t t = 36000000u + uint32_t(40 * k);
                    for (int n = 0; n < cameras; ++n) {
                        std::vector<uint8_t> head;
                        put32(head, t);
                        head.push_back(f.first ? 1 : 0);
                        head.push_back(0);
                        head.push_back(25);
                        head.push_back(0);
                        if (!w.frame(uint16_t(0x0320 + n), head, f.second.data(), f.second.size()))
                            return;
                    }
                    const double due = start + 40.0 * (k + 1);
                    const double wait = due - nowMs();
                    if (wait > 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(int64_t(wait * 1000)));
                }
            });
            break;
        case 0x0305:
            put32(b, 20261219);
            put32(b, 36000000);
            b.insert(b.end(), 24, 0);
            w.frame(cmd, b);
            break;
        case 0x0302:
            stop = true;
            if (stream.joinable())
                stream.join();
            w.frame(cmd, {});
            ::close(fd);
            return;
        default: break;
        }
    }
    stop = true;
    if (stream.joinable())
        stream.join();
    ::close(fd);
}

// The raw peer of FFmpeg: the same frames, camera after camera, as one
// Annex B stream; as fast as FFmpeg takes them, or paced as the replay peer
// sends them (every camera's frame, then the wait for the next 40 ms).
void rawPeer(int listener, int cameras, const Frames &frames, bool paced)
{
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0)
        return;
    const double start = nowMs();
    const int total = kFps * kSeconds;
    for (int k = 0; k < total; ++k) {
        const auto &f = frames[size_t(k % int(frames.size()))];
        for (int n = 0; n < cameras; ++n)
            if (!sendAll(fd, f.second.data(), f.second.size()))
                break;
        const double wait = start + 40.0 * (k + 1) - nowMs();
        if (paced && wait > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(int64_t(wait * 1000)));
    }
    ::close(fd);
}

struct FfmpegRun {
    long frames = 0;
    double cpu = 0;
};

// FFmpeg copying the raw peer's stream to the null muxer: the frames it
// counted and its own CPU time.
FfmpegRun runFfmpeg(int cameras, const Frames &frames, bool paced)
{
    const int rawPort = benchproc::freePort();
    const int rawListener = listenOn(rawPort);
    const pid_t raw = fork();
    if (raw == 0) {
        rawPeer(rawListener, cameras, frames, paced);
        _exit(0);
    }
    ::close(rawListener);
    const std::string progress = "/tmp/bench_dvr_live_progress.txt";
    const pid_t ff = benchproc::spawn({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats",
                                       "-progress", progress, "-f", "h264", "-i",
                                       "tcp://127.0.0.1:" + std::to_string(rawPort), "-c", "copy", "-f", "null",
                                       "-"},
                                      -1, -1);
    const rusage ffUsage = benchproc::reap(ff, 120000);
    benchproc::reap(raw, 5000);
    return FfmpegRun{benchproc::lastFrameCount(benchproc::readText(progress.c_str())),
                     benchproc::cpuSeconds(ffUsage)};
}

// Every channel is delivered by its own worker: each counts on its own
// cache line, so the host's counting costs no lock. The channel that
// completes the run wakes the waiting bench thread, which would otherwise
// poll on the session's CPU bill.
struct Counter {
    struct alignas(64) Channel {
        std::atomic<long> frames{0};
        double firstWall = -1;
        int32_t firstTime = 0;
        std::vector<double> lateness;
    };
    Channel channels[32];
    long perChannel = 0;
    int cameras = 0;
    std::atomic<int> complete{0};
    std::mutex doneLock;
    std::condition_variable done;
    Counter(int cams, long frames) : perChannel(frames), cameras(cams)
    {
        for (Channel &c : channels)
            c.lateness.reserve(size_t(kFps * kSeconds));
    }
    long frames() const
    {
        long n = 0;
        for (const Channel &c : channels)
            n += c.frames.load(std::memory_order_relaxed);
        return n;
    }
    // Once the session's workers have ended.
    std::vector<double> lateness() const
    {
        std::vector<double> all;
        for (const Channel &c : channels)
            all.insert(all.end(), c.lateness.begin(), c.lateness.end());
        return all;
    }
    static int Av(void *user, int channel, const qel_time_stamp *stamp, const qel_picture *, const qel_frame_info *info,
                  const qel_audio *)
    {
        if (!info || channel < 0 || channel >= 32)
            return 0;
        Channel &c = static_cast<Counter *>(user)->channels[channel];
        const double wall = nowMs();
        const int32_t t = ((stamp->hour * 60 + stamp->minute) * 60 + stamp->second) * 1000 + stamp->millisecond;
        if (c.firstWall < 0) {
            c.firstWall = wall;
            c.firstTime = t;
        } else {
            c.lateness.push_back((wall - c.firstWall) - double(t - c.firstTime));
        }
        Counter &self = *static_cast<Counter *>(user);
        if (c.frames.fetch_add(1, std::memory_order_relaxed) + 1 == self.perChannel &&
            self.complete.fetch_add(1) + 1 == self.cameras) {
            std::lock_guard<std::mutex> g(self.doneLock);
            self.done.notify_all();
        }
        return 0;
    }
    // Until every channel has its frames or the deadline passes.
    void await(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock<std::mutex> g(doneLock);
        done.wait_until(g, deadline, [this] { return complete.load() >= cameras; });
    }
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

} // namespace

int main()
{
    h264sim::Params params;
    params.widthMbs = 44;
    params.heightMbs = 36;
    params.frames = kDistinct;
    params.idrInterval = 25;
    params.qp = 40;
    params.seed = 3;
    Frames frames;
    size_t bytes = 0;
    for (const h264sim::Frame &f : h264sim::encodeRandom(params)) {
        frames.emplace_back(f.idr, f.annexB());
        bytes += frames.back().second.size();
    }
    std::printf("frames: %d distinct of 704x576, %.1f KB on average\n", kDistinct,
                double(bytes) / 1024.0 / kDistinct);
    if (qel_init() < 0)
        return 1;
    bool allGood = true;
    for (int cameras : {16, 32}) {
        const long expected = long(cameras) * kFps * kSeconds;
        // Ours.
        const int port = benchproc::freePort();
        const int listener = listenOn(port);
        const pid_t peer = fork();
        if (peer == 0) {
            replayPeer(listener, cameras, frames);
            _exit(0);
        }
        ::close(listener);
        Counter counter(cameras, long(kFps) * kSeconds);
        qel_session s = qel_live_new(1, 0);
        qel_set_login(s, "127.0.0.1", port, "admin", "1234", 5);
        qel_live_set_dec_mode(s, 1);
        qel_live_set_av_cb(s, &Counter::Av, &counter);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        qel_live_start(s);
        counter.await(std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds + 20));
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        qel_live_stop(s);
        qel_live_delete(s);
        benchproc::reap(peer, 5000);
        const double ourCpu = benchproc::cpuSeconds(after) - benchproc::cpuSeconds(before);

        // FFmpeg on the same frames: fed as our session is fed (25 bursts a
        // second), which the target applies to, and fed all at once.
        const FfmpegRun ff = runFfmpeg(cameras, frames, true);
        const FfmpegRun ffBurst = runFfmpeg(cameras, frames, false);

        const long got = counter.frames();
        const std::vector<double> lateness = counter.lateness();
        const double ours = ourCpu > 0 ? double(got) / ourCpu : 0;
        const double theirs = ff.cpu > 0 ? double(ff.frames) / ff.cpu : 0;
        const double ratio = theirs > 0 ? ours / theirs : 0;
        const double theirsBurst = ffBurst.cpu > 0 ? double(ffBurst.frames) / ffBurst.cpu : 0;
        std::printf("%d cameras: ours %ld frames in %.3f CPU s = %.0f frames/CPU-s; FFmpeg paced %ld frames in %.3f "
                    "CPU s = %.0f frames/CPU-s; ratio %.2f (target >= 2.0); lost %ld; lateness p50 %.1f ms, p99 "
                    "%.1f ms; FFmpeg fed at once %ld frames in %.3f CPU s = %.0f frames/CPU-s, burst ratio %.2f\n",
                    cameras, got, ourCpu, ours, ff.frames, ff.cpu, theirs, ratio, expected - got,
                    percentile(lateness, 0.5), percentile(lateness, 0.99), ffBurst.frames, ffBurst.cpu, theirsBurst,
                    theirsBurst > 0 ? ours / theirsBurst : 0);
        allGood = allGood && ratio >= 2.0 && got == expected;
    }
    qel_exit();
    return allGood ? 0 : 2;
}
