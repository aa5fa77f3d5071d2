// Frames per CPU-second of the built-in H.264 decoder and of libavcodec on
// the same streams, in one run; then decoders taking turns under the lock.
#include "h264/h264_internal.h"
#include "h264_oracle.h"
#include "h264_subset_encoder.h"

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <thread>

using namespace qelint;

using namespace h264test;

namespace {

// Times both decoders by the CPU time of the whole process, summed over its threads, so time lost
// to other programs does not count. main encodes each test video once as a Stream, and oursFps and
// ffFps decode it repeatedly and return frames per CPU second. The closing test runs oursFps on
// several threads at once, where a process-wide clock cannot tell them apart, so main measures
// wall time there.
double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Stream {
    std::vector<h264sim::Frame> frames;
    std::vector<std::vector<uint8_t>> annexB;
};

double oursFps(const Stream &s, int reps)
{
    std::vector<FrameInput> inputs;
    for (const auto &f : s.frames)
        inputs.emplace_back(f);
    // The lock is held for the whole call, so threads take turns by complete runs of reps passes,
    // not by single frames. The inputs are built before it, outside the lock and the timing.
    std::lock_guard<std::mutex> lock(h264_dec_mutex());
    const double t0 = cpuSeconds();
    for (int r = 0; r < reps; ++r) {
        h264_dec *dec = h264_Dec_Open();
        h264_img *img = h264_Alloc_Img();
        for (auto &in : inputs)
            if (h264_dec_frame(dec, &img, in.descs.data(), int(in.descs.size())) != 0)
                fprintf(stderr, "decode failed\n");
        h264_dec_close(dec);
        h264_free_img(img);
    }
    return double(reps * int(inputs.size())) / (cpuSeconds() - t0);
}

double ffFps(const Stream &s, int reps)
{
    const double t0 = cpuSeconds();
    for (int r = 0; r < reps; ++r) {
        FfH264 ff;
        std::vector<Picture> out;
        for (const auto &a : s.annexB)
            ff.decode(a, out);
        // Flushed inside the timing, since libavcodec may hold pictures back until it is drained.
        ff.flush(out);
    }
    return double(reps * int(s.annexB.size())) / (cpuSeconds() - t0);
}

} // namespace

int main()
{
    h264_dec_init();
    const char *sources[] = {"testsrc2", "mandelbrot"};
    const int sizes[][2] = {{22, 18}, {44, 36}};
    printf("%-11s %-8s %3s %9s %9s %9s %9s %8s %8s\n", "source", "size", "qp", "ours", "plainC", "ffmpeg", "ff-noSIMD",
           "ours/ff", "ours/ffC");
    std::vector<Stream> all;
    for (const char *src : sources)
        for (const auto &sz : sizes) {
            const auto raw = h264sim::lavfiFrames(src, sz[0] * 16, sz[1] * 16, 30);
            for (int qp : {20, 28, 36}) {
                h264sim::Params p;
                p.widthMbs = sz[0];
                p.heightMbs = sz[1];
                p.qp = qp;
                p.frames = 30;
                p.idrInterval = 10;
                p.deblockIdc = 0;
                Stream s;
                s.frames = h264sim::encodeVideo(p, raw);
                for (const auto &f : s.frames)
                    s.annexB.push_back(f.annexB());
                // 704x576 has four times the macroblocks of 352x288 (1584 against 396), so fewer
                // passes give similar work: 20 * 30 = 600 small frames against 6 * 30 = 180 large
                // ones.
                const int reps = sz[0] == 22 ? 20 : 6;
                // Best of three rounds, the four decoders interleaved, so a
                // busy machine slows them alike.
                double ours = 0, plain = 0, ff = 0, ffc = 0;
                for (int round = 0; round < 3; ++round) {
                    h264::useSimd(true);
                    ours = std::max(ours, oursFps(s, reps));
                    h264::useSimd(false);
                    plain = std::max(plain, oursFps(s, reps));
                    h264::useSimd(true);
                    // Set before ffFps, which opens a new decoder for each pass: -1 restores CPU
                    // detection and 0 turns the SIMD code off.
                    av_force_cpu_flags(-1);
                    ff = std::max(ff, ffFps(s, reps));
                    av_force_cpu_flags(0);
                    ffc = std::max(ffc, ffFps(s, reps));
                    av_force_cpu_flags(-1);
                }
                printf("%-11s %3dx%-4d %3d %9.0f %9.0f %9.0f %9.0f %8.2f %8.2f\n", src, sz[0] * 16, sz[1] * 16, qp, ours,
                       plain, ff, ffc, ours / ff, ours / ffc);
                // The order matters below: entries 0 to 2 are testsrc2 at 352x288 and 3 to 5 at
                // 704x576, so index 4 is QP 28.
                all.push_back(std::move(s));
            }
        }
    // Codec objects taking turns under the one decoder lock (704x576, QP 28).
    const Stream &big = all[4];
    for (int n : {1, 4, 16}) {
        std::vector<std::thread> threads;
        timespec w0, w1;
        clock_gettime(CLOCK_MONOTONIC, &w0);
        // The threads borrow big by reference and are joined before it goes away.
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&] { oursFps(big, 2); });
        for (auto &t : threads)
            t.join();
        clock_gettime(CLOCK_MONOTONIC, &w1);
        const double secs = double(w1.tv_sec - w0.tv_sec) + double(w1.tv_nsec - w0.tv_nsec) * 1e-9;
        printf("%2d decoders: %.0f frames/s in all\n", n, double(n * 2 * int(big.frames.size())) / secs);
    }
    h264_dec_cleanup();
    return 0;
}
