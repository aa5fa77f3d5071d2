// The file of bench_dmd_write (4 cameras x 25 fps x 10 minutes) played
// forward at 1x on all cameras through the .dmd reader, every frame's data
// read, against FFmpeg stream-copying the same frames from Matroska to the
// null muxer. Prints the wall times, their ratio (target at most 0.5) and
// the read calls per frame delivered (target at most 1.1).
#include "benchprocess.h"

#include <rec/dmd6d.h>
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
// Counts the calls to the pread below; main sets it to zero at the start of each round.
std::atomic<long> g_reads{0};
}

// Every positioned read passes here.
extern "C" ssize_t pread(int fd, void *buf, size_t n, off_t offset)
{
    // A pread defined in the program takes precedence over the C library's, so the reader's calls
    // by that name are counted as well as those made in main.
    ++g_reads;
    // Goes straight to the kernel, because calling pread here would call this function again.
    return ssize_t(syscall(SYS_pread64, fd, buf, n, offset));
}

namespace {

std::vector<std::string> accessUnits(const std::string &stream)
{
    std::vector<size_t> starts;
    // The explicit length of 4 is needed: the pattern begins with zero bytes, and a plain literal
    // would make an empty string that matches everywhere.
    for (size_t i = 0; (i = stream.find(std::string("\x00\x00\x01\x09", 4), i)) != std::string::npos; i += 4)
        starts.push_back(i > 0 && stream[i - 1] == 0 ? i - 1 : i);
    // The end of the stream serves as a last start, closing the final unit. With no delimiter
    // found it stands alone, and the result is empty.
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
    if (aus.empty())
        return 1;
    // A writable array, since mkdtemp replaces the X's in place.
    char dirTemplate[] = "/tmp/bench_dmd_read.XXXXXX";
    const std::string dir = mkdtemp(dirTemplate);
    const int cameras = 4, fps = 25, secondsTotal = 600;
    // 4 x 25 x 600 = 60000 frames.
    const long frames = long(cameras) * fps * secondsTotal;
    std::string annexB;
    // Repeats the fixture's units by n modulo their number. The writing loop below picks them by
    // the same rule, so both files hold the same frames in the same order.
    for (long n = 0; n < frames; ++n)
        annexB += aus[size_t(n) % aus.size()];
    const std::string in = dir + "/in.h264", mkv = dir + "/same.mkv", file = dir + "/same.dmd";
    if (FILE *f = std::fopen(in.c_str(), "wb")) {
        std::fwrite(annexB.data(), 1, annexB.size(), f);
        std::fclose(f);
    }
    // Four cameras at 25 fps make 100 frames a second in a single stream, so the Matroska file
    // also lasts ten minutes.
    benchproc::reap(benchproc::spawn({"/usr/bin/ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "h264",
                                      "-framerate", "100", "-i", in, "-c", "copy", "-f", "matroska", mkv},
                                     -1, -1),
                    120000);
    dmd6e *w = dmd6e_open(file.c_str(), 0);
    uint32_t info[kDmdInfoWords] = {uint32_t(fps)};
    if (!w || dmd6e_store_info(w, info) != 0 || dmd6e_new_day(w, 2026, 12, 19) != 0)
        return 1;
    long n = 0;
    // Time is the outer loop and the camera the inner one, so the cameras' frames are interleaved
    // as in a live recording.
    for (int s = 0; s < secondsTotal; ++s)
        for (int j = 0; j < fps; ++j)
            for (int c = 0; c < cameras; ++c, ++n) {
                const std::string &au = aus[size_t(n) % aus.size()];
                dmd6_frame_desc d{};
                d.camera = int8_t(c);
                d.slot = int8_t(j);
                // Marks the first four frames of each pass through the fixture. Four consecutive n
                // fall on four different cameras, so each camera gets one.
                d.key = n % long(aus.size()) < cameras;
                d.width = 640;
                d.height = 360;
                d.rate = uint8_t(fps);
                d.time = s;
                d.data = reinterpret_cast<const uint8_t *>(au.data());
                d.length = int32_t(au.size());
                if (dmd6e_write_frame(w, &d) <= 0)
                    return 1;
            }
    dmd6e_set_camera(w, cameras, "bench", "bench");
    dmd6e_close(w);

    double best = 1e9, bestFfmpeg = 1e9;
    long reads = 0, delivered = 0;
    // Two MiB, reused for each frame; a frame's length must fit in it.
    std::vector<uint8_t> buffer(1 << 21);
    for (int round = 0; round < 3; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        // Reset before the open, so the reads the reader needs for its own tables count too.
        g_reads = 0;
        long got = 0;
        dmd6d *r = dmd6d_open(file.c_str(), 0, 0, 0, nullptr, nullptr);
        if (!r)
            return 1;
        const double step = 1.0 / fps;
        uint8_t all[32];
        std::memset(all, 1, sizeof all);
        if (dmd6d_seek(r, 0, 0) != 0)
            return 1;
        dmd6d_set_play(r, 1, step, step, 0, all);
        // Played at 1x: one tick per frame slot, the clocks set from the tick
        // count (half a slot in) so that no rounding drifts over ten minutes.
        for (long tick = 0; tick < long(secondsTotal) * fps; ++tick) {
            // Tick 0 plays at 0.02 s and tick 25 at 1.02 s, the middle of their slots. Nothing
            // waits for real time, so the ten minutes pass as fast as the reader allows.
            r->current = (double(tick) + 0.5) * step;
            for (auto &p : r->position)
                p = r->current;
            for (int c = 0; c < cameras; ++c) {
                dmd6_frame_ref out[60];
                const int k = dmd6d_pick_frames(r, nullptr, c, 0, out, nullptr);
                for (int i = 0; i < k; ++i) {
                    // This read is counted as well, so one per frame is the floor. For 60000
                    // frames the target of 1.1 leaves 6000 further reads for the reader itself. A
                    // short read ends the run.
                    if (pread(r->fd, buffer.data(), out[i].length, off_t(out[i].offset)) != ssize_t(out[i].length))
                        return 1;
                    ++got;
                }
            }
        }
        dmd6d_close(r);
        const auto t1 = std::chrono::steady_clock::now();
        // Reads and deliveries are those of the last round, while the times are the best of three.
        reads = g_reads;
        delivered = got;
        best = std::min(best, seconds(t0, t1));

        const auto f0 = std::chrono::steady_clock::now();
        // FFmpeg's time includes its process start, as ours includes opening and closing the file.
        benchproc::reap(benchproc::spawn({"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-i", mkv, "-map", "0",
                                          "-c", "copy", "-f", "null", "-"},
                                         -1, -1),
                        120000);
        const auto f1 = std::chrono::steady_clock::now();
        bestFfmpeg = std::min(bestFfmpeg, seconds(f0, f1));
    }
    const double ratio = best / bestFfmpeg;
    // With nothing delivered the huge value makes the target fail.
    const double perFrame = delivered ? double(reads) / double(delivered) : 1e9;
    std::printf("frames %ld delivered %ld  ours %.3f s  ffmpeg %.3f s  ratio %.3f (target <= 0.5)  reads/frame %.3f "
                "(target <= 1.1)\n",
                frames, delivered, best, bestFfmpeg, ratio, perFrame);
    // The files go first because rmdir removes only an empty directory.
    for (const auto &p : {file, mkv, in})
        std::remove(p.c_str());
    rmdir(dir.c_str());
    // 2 means a missed target; 1 is returned above when preparing or reading the file failed.
    return ratio <= 0.5 && perFrame <= 1.1 ? 0 : 2;
}
