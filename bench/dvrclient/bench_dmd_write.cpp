// 4 cameras x 25 fps x 10 minutes of H.264 access units into one .dmd file,
// and FFmpeg stream-copying the same access units into Matroska. Prints
// the wall times, their ratio (target at most 0.5) and the writer's write
// calls per frame (target at most 1.2).
#include "benchprocess.h"

#include <rec/dmd6e.h>

#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace qelint;

namespace {
// Times a dmd6e writer storing a long run of H.264 access units, with FFmpeg's stream copy of the
// same bytes as the yardstick. The fixture is cut into units, which are cycled both into one Annex
// B input file and into the writer's frame calls. Three rounds run the two sides in turn and keep
// each side's best wall time. The counter here is raised in pwrite, zeroed before the writer opens
// and read after it closes.
std::atomic<long> g_writes{0};
}

// Every positioned write of the writer passes here.
extern "C" ssize_t pwrite(int fd, const void *buf, size_t n, off_t offset)
{
    ++g_writes;
    // The raw system call does the write, since calling pwrite by name would come straight back
    // into this function.
    return ssize_t(syscall(SYS_pwrite64, fd, buf, n, offset));
}

namespace {

std::vector<std::string> accessUnits(const std::string &stream)
{
    std::vector<size_t> starts;
    // The marker starts with NUL bytes, so its length of 4 is given; as a plain C string it would
    // be empty. A unit opening with 00 00 00 01 09 at offset 0 matches at 1, and the zero before
    // it moves the start back to 0.
    for (size_t i = 0; (i = stream.find(std::string("\x00\x00\x01\x09", 4), i)) != std::string::npos; i += 4)
        starts.push_back(i > 0 && stream[i - 1] == 0 ? i - 1 : i);
    // The stream's end closes the last unit. Without a marker it is the sole entry and the result
    // is empty, which main turns into exit code 1.
    starts.push_back(stream.size());
    std::vector<std::string> out;
    for (size_t k = 0; k + 1 < starts.size(); ++k)
        out.push_back(stream.substr(starts[k], starts[k + 1] - starts[k]));
    return out;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

} // namespace

int main()
{
    const auto aus = accessUnits(benchproc::readText(ORV_H264_FIXTURE));
    if (aus.empty()) {
        std::fprintf(stderr, "no access units in %s\n", ORV_H264_FIXTURE);
        return 1;
    }
    char dirTemplate[] = "/tmp/bench_dmd.XXXXXX";
    const std::string dir = mkdtemp(dirTemplate);
    const int cameras = 4, fps = 25, secondsTotal = 600;
    const long frames = long(cameras) * fps * secondsTotal;
    std::string annexB;
    for (long n = 0; n < frames; ++n)
        annexB += aus[size_t(n) % aus.size()];
    const std::string in = dir + "/in.h264";
    if (FILE *f = std::fopen(in.c_str(), "wb")) {
        std::fwrite(annexB.data(), 1, annexB.size(), f);
        std::fclose(f);
    }
    double best = 1e9, bestFfmpeg = 1e9;
    long writes = 0;
    for (int round = 0; round < 3; ++round) {
        const std::string out = dir + "/out.dmd";
        std::remove(out.c_str());
        const auto t0 = std::chrono::steady_clock::now();
        g_writes = 0;
        dmd6e *w = dmd6e_open(out.c_str(), 0);
        if (!w || dmd6e_new_day(w, 2026, 12, 19) != 0)
            return 1;
        long n = 0;
        for (int s = 0; s < secondsTotal; ++s)
            for (int j = 0; j < fps; ++j)
                for (int c = 0; c < cameras; ++c, ++n) {
                    const std::string &au = aus[size_t(n) % aus.size()];
                    dmd6_frame_desc d{};
                    d.camera = int8_t(c);
                    d.slot = int8_t(j);
                    // Only the fixture's first unit is flagged, so the flag returns every
                    // aus.size() frames, counted across the cameras.
                    d.key = n % long(aus.size()) == 0;
                    d.width = 640;
                    d.height = 360;
                    d.rate = uint8_t(fps);
                    d.time = s;
                    d.data = reinterpret_cast<const uint8_t *>(au.data());
                    d.length = int32_t(au.size());
                    if (dmd6e_write_frame(w, &d) <= 0)
                        return 1;
                }
        // Closing lies inside the timed span, so writes made at close count in both figures.
        dmd6e_close(w);
        const auto t1 = std::chrono::steady_clock::now();
        writes = g_writes;
        best = std::min(best, seconds(t0, t1));

        const std::string mkv = dir + "/out.mkv";
        const auto f0 = std::chrono::steady_clock::now();
        // The rate of 100 is 4 cameras times 25 fps, so the 60000 frames span the same 600
        // seconds.
        const pid_t pid = benchproc::spawn({"/usr/bin/ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "h264",
                                            "-framerate", "100", "-i", in, "-c", "copy", "-f", "matroska", mkv},
                                           -1, -1);
        benchproc::reap(pid, 120000);
        const auto f1 = std::chrono::steady_clock::now();
        bestFfmpeg = std::min(bestFfmpeg, seconds(f0, f1));
        std::remove(mkv.c_str());
    }
    const double ratio = best / bestFfmpeg;
    const double perFrame = double(writes) / double(frames);
    std::printf("frames %ld  ours %.3f s  ffmpeg %.3f s  ratio %.3f (target <= 0.5)  writes/frame %.3f (target <= 1.2)\n",
                frames, best, bestFfmpeg, ratio, perFrame);
    std::remove((dir + "/out.dmd").c_str());
    std::remove(in.c_str());
    rmdir(dir.c_str());
    return ratio <= 0.5 && perFrame <= 1.2 ? 0 : 2;
}
