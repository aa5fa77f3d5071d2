// 200 key frames at 1920 x 1080 each of H.264, HEVC and MJPEG, made by
// FFmpeg's encoders, turned into 125 x 78 BGRA thumbnails by the thumbnail
// decoder and, in the same run, by
// "ffmpeg -i <frames> -vf scale=125:78:flags=fast_bilinear -pix_fmt bgra -f rawvideo -";
// reports the CPU seconds of both and their ratio per codec (target: at
// most 0.95). Usage: bench_thumbnails [frames] [rounds]
//
// Our side gets the frames one by one as a recorder sends them; reading
// them from the file is not counted.
#include <benchprocess.h>
#include <playback/thumbnaildecoder.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// One codec under test. kind goes to ThumbnailDecoder::open, while encode and format are ffmpeg
// arguments. format is used three times: as the output format when the frames are made, as the
// file's extension, and as the input format when ffmpeg reads them back.
struct Codec {
    const char *name;
    int kind;
    std::vector<std::string> encode;
    const char *format;
};

// Each frame must decode without its neighbours, so the H.264 and HEVC rows force a key frame
// interval of 1; MJPEG pictures are independent by nature.
const Codec kCodecs[] = {
    {"H.264", 28, {"-c:v", "libx264", "-preset", "veryfast", "-g", "1", "-pix_fmt", "yuv420p"}, "h264"},
    {"HEVC", 174,
     {"-c:v", "libx265", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-x265-params", "keyint=1:log-level=error"},
     "hevc"},
    {"MJPEG", 8, {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-q:v", "3"}, "mjpeg"},
};

// Runs a program to its end and returns true only if it exited by itself with status 0. cpu may be
// null; it is also written when the program failed, but stays untouched if it could not be started
// or waited for.
bool Run(const std::vector<std::string> &args, double *cpu)
{
    const int null = ::open("/dev/null", O_WRONLY);
    const pid_t pid = benchproc::spawn(args, null, null);
    ::close(null);
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child with all its threads, so a multithreaded ffmpeg is
    // charged in full.
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return false;
    if (cpu)
        *cpu = benchproc::cpuSeconds(usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The frames of an elementary stream file, one packet each.
std::vector<std::vector<std::uint8_t>> ReadFrames(const std::string &path)
{
    std::vector<std::vector<std::uint8_t>> frames;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return frames;
    // Packets read while probing are buffered and handed out again by av_read_frame, so the first
    // frames are not lost.
    avformat_find_stream_info(format, nullptr);
    AVPacket *packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        // The bytes are copied because av_packet_unref gives up the packet's buffer.
        frames.emplace_back(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return frames;
}

// CPU time of all threads of this process. Children are not included, so the ffmpeg runs do not
// count towards our side.
double SelfCpu()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return benchproc::cpuSeconds(usage);
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    char dirTemplate[] = "/tmp/bench_thumbnails.XXXXXX";
    const char *dir = ::mkdtemp(dirTemplate);
    // atoi turns text that is no number into 0, so that ends here too.
    if (!dir || count <= 0 || rounds <= 0)
        return 2;
    std::printf("%d key frames 1920x1080 to %dx%d BGRA, %d rounds, CPU seconds (best round)\n", count,
                ThumbnailDecoder::kWidth, ThumbnailDecoder::kHeight, rounds);
    int failures = 0;
    for (const Codec &c : kCodecs) {
        const std::string file = std::string(dir) + "/frames." + c.format;
        std::vector<std::string> encode = {"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f",
                                           "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-frames:v",
                                           std::to_string(count)};
        encode.insert(encode.end(), c.encode.begin(), c.encode.end());
        // ffmpeg applies options to the next file named, so the codec arguments and this -f must
        // stand after the input and before the output file.
        encode.insert(encode.end(), {"-f", c.format, file});
        if (!Run(encode, nullptr)) {
            std::printf("%s: the frames could not be made\n", c.name);
            ++failures;
            continue;
        }
        const std::vector<std::vector<std::uint8_t>> frames = ReadFrames(file);

        double ours = 1e9, theirs = 1e9;
        int pictures = 0;
        for (int round = 0; round < rounds; ++round) {
            std::vector<std::uint8_t> picture(ThumbnailDecoder::kPictureBytes);
            // The clock covers opening and closing the decoder, as ffmpeg's figure covers its own
            // start and exit.
            const double before = SelfCpu();
            ThumbnailDecoder decoder;
            decoder.open(c.kind);
            pictures = 0;
            for (const std::vector<std::uint8_t> &frame : frames) {
                // Set anew for each frame, because decode gets its address and may change it.
                int size = int(picture.size());
                if (decoder.decode(frame.data(), int(frame.size()), ThumbnailDecoder::kWidth,
                                   ThumbnailDecoder::kHeight, picture.data(), &size))
                    ++pictures;
            }
            decoder.close();
            // The lowest round counts: 1.20, 1.10 and 1.15 s give 1.10. The two sides may take
            // theirs from different rounds.
            ours = std::min(ours, SelfCpu() - before);

            double cpu = 0;
            if (!Run({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-f", c.format, "-i", file, "-vf",
                      "scale=125:78:flags=fast_bilinear", "-pix_fmt", "bgra", "-f", "rawvideo", "-y", "/dev/null"},
                     &cpu)) {
                std::printf("%s: ffmpeg failed\n", c.name);
                ++failures;
                break;
            }
            theirs = std::min(theirs, cpu);
        }
        std::printf("%-6s frames %zu pictures %d  ours %.3f s  ffmpeg %.3f s  ratio %.2f\n", c.name, frames.size(),
                    pictures, ours, theirs, theirs > 0 ? ours / theirs : 0.0);
        // Each frame has to give a picture in the last round: 199 pictures from 200 frames is a
        // failure.
        if (pictures != int(frames.size()))
            ++failures;
        std::remove(file.c_str());
    }
    ::rmdir(dir);
    // The exit status tells of failed steps only; a ratio above the target does not change it.
    return failures == 0 ? 0 : 1;
}
