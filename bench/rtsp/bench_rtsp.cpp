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

#include "benchprocess.h"

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace benchproc;

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    const int kbps = argc > 2 ? std::atoi(argv[2]) : 4000;
    const int fps = 25;
    RtspPeer peer;
    if (!peer.start(ORV_SOURCE_DIR, fps, kbps, "snow")) {
        std::fprintf(stderr, "the RTSP peer did not start\n");
        return 1;
    }
    const std::string url = peer.url();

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

    const rusage ffUsage = reap(ff, 20000);
    peer.stop();

    // The last "frame=" of FFmpeg's statistics is its count of video packets.
    double ffTime = 0;
    const std::string text = readText(statsPath);
    const long ffFrames = lastFrameCount(text);
    {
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
