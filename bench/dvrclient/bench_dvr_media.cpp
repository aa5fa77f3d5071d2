// The library's media code against FFmpeg in one run: the three sound
// decoders against libavcodec's pcm_mulaw, adpcm_g726le and adpcm_ima_wav on
// the same packets (samples per CPU-second), and the channel recorder writing
// a 704x576 H.264 stream with sound against libavformat's AVI muxer writing
// the same packets (bytes per CPU-second). Rounds alternate; medians and the
// ratios, ours over FFmpeg's, are reported.
//
//   bench_dvr_media [rounds] [seconds of media]
#include "benchprocess.h"
#include "codec_audio.h"
#include "qel.h"
#include "qel_rec_channel.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace qelint;

namespace {

// Compares the library's sound decoders and AVI channel recorder with FFmpeg's libraries by
// throughput per CPU-second. The ffmpeg command first makes the sound and video in a temporary
// directory; the files are then loaded and cut into packets, so decoding and recording start from
// memory. Each round runs both sides of a row on the same packets and stores one rate per side,
// and the medians of those rates give the printed ratio. The clock used throughout counts the CPU
// time of all threads of this process, so time spent waiting for the disk is left out, and so are
// child processes.
double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Sorts its own copy, so the caller's rounds keep their order. An even count yields the upper of
// the two middle values: 1, 2, 3, 4 gives 3. An empty list gives 0, which main prints as a ratio
// of 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A file that cannot be opened gives the same empty result as an empty file.
std::vector<uint8_t> readAll(const std::string &path)
{
    std::vector<uint8_t> out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    fclose(f);
    return out;
}

// Runs the command line tool to its end and returns true only for a normal exit with status 0. The
// child is polled every 10 ms for up to five minutes.
bool ffmpeg(const std::vector<std::string> &args)
{
    std::vector<std::string> all = {"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t pid = benchproc::spawn(all, -1, -1);
    if (pid <= 0)
        return false;
    int status = 0;
    rusage u{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (wait4(pid, &status, WNOHANG, &u) == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGTERM);
    // This wait collects the terminated child, so it does not stay behind as a zombie.
    waitpid(pid, &status, 0);
    return false;
}

// Cuts the bytes into packets of equal size and drops a short tail: 1000 bytes in packets of 320
// give three packets and leave 40 bytes out. Both decoders of a row therefore see whole packets
// only.
std::vector<std::vector<uint8_t>> split(const std::vector<uint8_t> &bytes, size_t packet)
{
    std::vector<std::vector<uint8_t>> out;
    for (size_t at = 0; at + packet <= bytes.size(); at += packet)
        out.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + packet));
    return out;
}

// libavcodec over the packets: samples out.
long ffDecode(AVCodecID id, int bits, int blockAlign, const std::vector<std::vector<uint8_t>> &packets)
{
    const AVCodec *codec = avcodec_find_decoder(id);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 8000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    // Raw packets carry no header to tell the decoder its format. The G.726 decoder takes its code
    // size from this field, and the IMA WAV decoder needs the block size set below to work out the
    // samples per packet.
    ctx->bits_per_coded_sample = bits;
    ctx->block_align = blockAlign;
    long samples = 0;
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        AVPacket *pkt = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        for (const auto &p : packets) {
            // The packet only borrows the vector's bytes. It has no reference-counted buffer of
            // its own, so freeing it later leaves the vector alone.
            pkt->data = const_cast<uint8_t *>(p.data());
            pkt->size = int(p.size());
            if (avcodec_send_packet(ctx, pkt) < 0)
                continue;
            // Taking every ready frame before the next send keeps the decoder from refusing input
            // because its output is still pending.
            while (avcodec_receive_frame(ctx, frame) == 0) {
                samples += frame->nb_samples;
                av_frame_unref(frame);
            }
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
    }
    avcodec_free_context(&ctx);
    return samples;
}

// Dec appears in no parameter, so the caller has to name it; the three function types are deduced.
// A fresh decoder is made and deleted on each call, as ffDecode does with its context, so both
// sides pay for setup.
template <typename Dec, typename New, typename Decode, typename Delete>
long ourDecode(New make, Decode decode, Delete del, const std::vector<std::vector<uint8_t>> &packets)
{
    Dec *d = make();
    long samples = 0;
    // Storing a decoded sample through a volatile makes the output count as used, so the work
    // cannot be optimised away.
    volatile int sink = 0;
    for (const auto &p : packets) {
        qel_audio a{};
        if (decode(d, p.data(), int(p.size()), &a) == 0) {
            // The length is in bytes and the samples are 16 bits wide, so a length of 640 counts
            // as 320 samples.
            samples += a.length / 2;
            sink = sink + a.samples[0];
        }
    }
    del(d);
    return samples;
}

// The two vectors run in parallel: key[i] belongs to frames[i], so they must grow together.
struct Video {
    std::vector<std::vector<uint8_t>> frames; // Annex B access units
    std::vector<bool> key;
};

// Access units of a raw H.264 file through libavformat's parser.
Video readH264(const std::string &path)
{
    Video v;
    AVFormatContext *in = nullptr;
    if (avformat_open_input(&in, path.c_str(), av_find_input_format("h264"), nullptr) < 0)
        return v;
    AVPacket *pkt = av_packet_alloc();
    while (av_read_frame(in, pkt) >= 0) {
        // The bytes are copied out because the unref below releases the packet's buffer before the
        // next read. A file that cannot be opened leaves the result empty.
        v.frames.emplace_back(pkt->data, pkt->data + pkt->size);
        v.key.push_back(pkt->flags & AV_PKT_FLAG_KEY);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&in);
    return v;
}

double fileSize(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? double(st.st_size) : 0;
}

// The recorder: 25 fps, one second of 16-bit PCM after every 25 frames.
double oursRecord(const Video &v, const std::vector<int16_t> &pcm, const std::string &path, double *bytes)
{
    qel_rec_channel rec;
    memset(&rec, 0, sizeof rec);
    // This has to follow the memset, which would set the field back to 0.
    rec.last_slot = -1;
    strcpy(rec.name, "Bench");
    rec.year = 2026;
    rec.month = 12;
    rec.day = 19;
    // The clock starts before the open and stops after the close, so the work of finishing the
    // file is charged too. ffRecord draws the same span, from allocating its context to freeing
    // it.
    const double t0 = cpuSeconds();
    if (qel_rec_channel_open(576, &rec, path.c_str(), 1, 704, 25, kRecAudioPcm16, 8000) != 0)
        return 0;
    // Video is stamped in frames and sound in seconds, both from second 36000. Frame 25 gets
    // 900025, which is 36001 * 25, the second that the sound block with s = 1 is given.
    const int base = 36000 * 25;
    for (size_t i = 0; i < v.frames.size(); ++i) {
        qel_rec_channel_write_video(&rec, v.frames[i].data(), int(v.frames[i].size()), v.key[i], base + int(i));
        if (i % 25 == 24) {
            const size_t s = i / 25;
            // One second is 8000 samples or 16000 bytes. It is written after the 25 frames it
            // belongs to, and main pads pcm so that this read stays inside it.
            qel_rec_channel_write_audio(&rec, pcm.data() + s * 8000, 16000, 36000 + int(s));
        }
    }
    qel_rec_channel_close(&rec);
    const double t = cpuSeconds() - t0;
    *bytes = fileSize(path);
    return t;
}

// libavformat's AVI muxer on the same packets in the same order.
double ffRecord(const Video &v, const std::vector<int16_t> &pcm, const std::string &path, double *bytes)
{
    const double t0 = cpuSeconds();
    AVFormatContext *oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "avi", path.c_str()) < 0)
        return 0;
    AVStream *vs = avformat_new_stream(oc, nullptr);
    vs->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    vs->codecpar->codec_id = AV_CODEC_ID_H264;
    vs->codecpar->width = 704;
    vs->codecpar->height = 576;
    vs->time_base = {1, 25};
    AVStream *as = avformat_new_stream(oc, nullptr);
    as->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    as->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    as->codecpar->sample_rate = 8000;
    av_channel_layout_default(&as->codecpar->ch_layout, 1);
    as->codecpar->bits_per_coded_sample = 16;
    as->codecpar->block_align = 2;
    as->time_base = {1, 8000};
    if (avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(oc, nullptr) < 0) {
        avformat_free_context(oc);
        return 0;
    }
    AVPacket *pkt = av_packet_alloc();
    for (size_t i = 0; i < v.frames.size(); ++i) {
        pkt->data = const_cast<uint8_t *>(v.frames[i].data());
        pkt->size = int(v.frames[i].size());
        pkt->stream_index = vs->index;
        // Writing the header may replace the time base asked for above, so the stamp is converted
        // to whatever the stream holds now. Equal pts and dts are right only because the video is
        // encoded without B-frames.
        pkt->pts = pkt->dts = av_rescale_q(int64_t(i), {1, 25}, vs->time_base);
        pkt->duration = 1;
        pkt->flags = v.key[i] ? AV_PKT_FLAG_KEY : 0;
        // av_write_frame does not reorder between streams, so packets reach the file in the
        // recorder's order. It also leaves the packet with the caller, which lets one packet serve
        // the whole loop.
        av_write_frame(oc, pkt);
        if (i % 25 == 24) {
            const size_t s = i / 25;
            pkt->data = reinterpret_cast<uint8_t *>(const_cast<int16_t *>(pcm.data() + s * 8000));
            pkt->size = 16000;
            pkt->stream_index = as->index;
            pkt->pts = pkt->dts = av_rescale_q(int64_t(s) * 8000, {1, 8000}, as->time_base);
            pkt->duration = 8000;
            pkt->flags = AV_PKT_FLAG_KEY;
            av_write_frame(oc, pkt);
        }
    }
    av_packet_free(&pkt);
    // The trailer still writes through oc->pb, so it must come before the close, and the context
    // that holds pb is freed last.
    av_write_trailer(oc);
    avio_closep(&oc->pb);
    avformat_free_context(oc);
    const double t = cpuSeconds() - t0;
    *bytes = fileSize(path);
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    // Text that is not a number reads as 0 and is raised to the minimum, here one round and below
    // two seconds of media.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int seconds = argc > 2 ? std::max(2, atoi(argv[2])) : 60;
    if (qel_init() < 0)
        return 1;
    // mkdtemp fills in the X characters in place, so this must be a writable array, and it has to
    // outlive dir, which points into it.
    char tmpl[] = "/tmp/bench_dvr_media.XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (!dir)
        return 1;
    const std::string d = dir;
    const std::string secs = std::to_string(seconds);
    const std::string sound = "anoisesrc=d=" + secs + ":c=pink:r=8000:a=0.5,aformat=sample_fmts=s16:channel_layouts=mono";
    printf("making %d s of sound and of 704x576 video with FFmpeg...\n", seconds);
    fflush(stdout);
    // The chain stops at the first command that fails. The packet sizes and decoder settings below
    // depend on these options: a code size of 3 bits, and IMA blocks of 128 bytes written without
    // a container, so that they start at multiples of 128.
    bool ok = ffmpeg({"-f", "lavfi", "-i", sound, "-map", "0:a", "-c:a", "pcm_mulaw", "-f", "mulaw", d + "/s.mulaw"}) &&
              ffmpeg({"-f", "lavfi", "-i", sound, "-map", "0:a", "-c:a", "g726le", "-code_size", "3", "-f", "g726le",
                      d + "/s.g726"}) &&
              ffmpeg({"-f", "lavfi", "-i", sound, "-map", "0:a", "-c:a", "adpcm_ima_wav", "-block_size", "128", "-f",
                      "data", d + "/s.ima"}) &&
              ffmpeg({"-f", "lavfi", "-i", sound, "-map", "0:a", "-f", "s16le", d + "/s.pcm"}) &&
              ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=704x576:rate=25:d=" + secs, "-c:v", "libx264", "-g", "25",
                      "-bf", "0", "-b:v", "2M", "-f", "h264", d + "/v.h264"});
    if (!ok) {
        fprintf(stderr, "FFmpeg could not make the media\n");
        return 1;
    }
    const auto g711 = split(readAll(d + "/s.mulaw"), 320);
    // At 3 bits a sample, 60 bytes hold exactly 160 samples, so no code is split between two
    // packets.
    const auto g726 = split(readAll(d + "/s.g726"), 60);
    const auto ima = split(readAll(d + "/s.ima"), 128);
    const auto pcmBytes = readAll(d + "/s.pcm");
    std::vector<int16_t> pcm(pcmBytes.size() / 2);
    memcpy(pcm.data(), pcmBytes.data(), pcm.size() * 2);
    const Video video = readH264(d + "/v.h264");
    // Adds silence where the sound is shorter than the video, and never shortens it. With 1500
    // frames the buffer holds at least 61 * 8000 samples, while the last block, s = 59, ends at 60
    // * 8000.
    pcm.resize(std::max(pcm.size(), (video.frames.size() / 25 + 1) * 8000));

    struct Row {
        const char *name;
        std::vector<double> ours, ff;
    };
    Row rows[4] = {{"G.711 u-law", {}, {}}, {"G.726 24 kbit/s", {}, {}}, {"IMA ADPCM", {}, {}},
                   {"AVI recording", {}, {}}};
    double ourBytes = 0, ffBytes = 0;
    for (int r = 0; r < rounds; ++r) {
        // Each decoder over its packets a few times, so a round takes long
        // enough to time.
        const int reps = 20;
        double t0 = cpuSeconds();
        long n = 0;
        for (int k = 0; k < reps; ++k)
            n += ourDecode<g711_dec>(g711_new, g711_decode, g711_delete, g711);
        rows[0].ours.push_back(double(n) / (cpuSeconds() - t0));
        t0 = cpuSeconds();
        n = 0;
        for (int k = 0; k < reps; ++k)
            n += ffDecode(AV_CODEC_ID_PCM_MULAW, 8, 1, g711);
        rows[0].ff.push_back(double(n) / (cpuSeconds() - t0));

        t0 = cpuSeconds();
        n = 0;
        for (int k = 0; k < reps; ++k)
            n += ourDecode<g726_dec>(g726_new, g726_decode, g726_delete, g726);
        rows[1].ours.push_back(double(n) / (cpuSeconds() - t0));
        t0 = cpuSeconds();
        n = 0;
        for (int k = 0; k < reps; ++k)
            n += ffDecode(AV_CODEC_ID_ADPCM_G726LE, 3, 0, g726);
        rows[1].ff.push_back(double(n) / (cpuSeconds() - t0));

        t0 = cpuSeconds();
        n = 0;
        for (int k = 0; k < reps; ++k)
            n += ourDecode<adpcm_dec>(adpcm_new, adpcm_decode, adpcm_delete, ima);
        rows[2].ours.push_back(double(n) / (cpuSeconds() - t0));
        t0 = cpuSeconds();
        n = 0;
        for (int k = 0; k < reps; ++k)
            n += ffDecode(AV_CODEC_ID_ADPCM_IMA_WAV, 4, 128, ima);
        rows[2].ff.push_back(double(n) / (cpuSeconds() - t0));

        // Who writes first alternates, so neither always meets the other's
        // file cache state.
        double to, tf;
        if (r % 2) {
            tf = ffRecord(video, pcm, d + "/ffmpeg.avi", &ffBytes);
            to = oursRecord(video, pcm, d + "/ours.avi", &ourBytes);
        } else {
            to = oursRecord(video, pcm, d + "/ours.avi", &ourBytes);
            tf = ffRecord(video, pcm, d + "/ffmpeg.avi", &ffBytes);
        }
        printf("round %d: recording ours %.1f ms, FFmpeg %.1f ms of CPU\n", r, to * 1e3, tf * 1e3);
        // A recording that failed returns 0. Its round is then dropped for both sides, which
        // avoids a division by zero and keeps the two lists equally long.
        if (to > 0 && tf > 0) {
            rows[3].ours.push_back(ourBytes / to);
            rows[3].ff.push_back(ffBytes / tf);
        }
    }
    printf("%zu video frames, %.1f MB (ours) and %.1f MB (FFmpeg's) files; %d rounds, medians\n", video.frames.size(),
           ourBytes / 1e6, ffBytes / 1e6, rounds);
    printf("%-18s %16s %16s %8s\n", "", "ours /CPU-s", "FFmpeg /CPU-s", "ratio");
    for (const Row &row : rows) {
        const double o = median(row.ours), f = median(row.ff);
        // The address test works because row is a reference into the array; with a copy it would
        // never match and the recording would be labelled as samples.
        printf("%-18s %16.3g %16.3g %8.2f  (%s)\n", row.name, o, f, f > 0 ? o / f : 0,
               &row == &rows[3] ? "bytes" : "samples");
    }
    // rmdir removes only an empty directory, so each file made above has to be listed here.
    for (const char *name : {"s.mulaw", "s.g726", "s.ima", "s.pcm", "v.h264", "ours.avi", "ffmpeg.avi"})
        remove((d + "/" + name).c_str());
    rmdir(dir);
    qel_exit();
    return 0;
}
