// The live depacketiser alone on the captured 1920x1080 H.264 stream:
// packets per second, frames handed to a callback that only counts them.
#include <rtp/rtp_depacketizer.h>
#include <rtp/sdp.h>

#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <cstdio>
#include <vector>

namespace {

// Reads the whole capture and cuts it into packets. A file that can't be opened gives an empty
// list, which the benchmark reports as a missing capture.
std::vector<std::vector<uint8_t>> LoadCapture(const char *path)
{
    std::vector<std::vector<uint8_t>> packets;
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return packets;
    std::vector<uint8_t> all;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        all.insert(all.end(), buf, buf + n);
    std::fclose(f);
    for (size_t pos = 0; pos + 2 <= all.size();) {
        // Each packet follows a two-byte length, high byte first: 0x05 0x78 means 1400 bytes.
        size_t len = (size_t(all[pos]) << 8) | all[pos + 1];
        pos += 2;
        // A packet cut off at the end of the file is dropped; those before it are kept.
        if (pos + len > all.size())
            break;
        packets.emplace_back(all.begin() + long(pos), all.begin() + long(pos + len));
        pos += len;
    }
    return packets;
}

class Owner : public IRtpDepacketizerOwner
{
public:
    // Maps payload type 96 to H.264 with a 90 kHz clock.
    Owner() : m_sdp("m=video 0 RTP/AVP 96\na=rtpmap:96 H264/90000\n") {}
    bool IsConnected() const override { return true; }
    std::string StreamName() const override { return "bench_strm1"; }
    bool CheckFrameTime(const RtpFrameTime *) override { return false; }
    CSdpSession *SdpSession() override { return &m_sdp; }

private:
    CSdpSession m_sdp;
};

void BM_DepacketizeH264_1080p(benchmark::State &state)
{
    // Static, so the file is loaded once even though the library may call this function several
    // times.
    static const auto packets = LoadCapture(ORV_RTP_FIXTURES "/h264_1920x1080.rtp");
    if (packets.empty()) {
        state.SkipWithError("capture missing");
        return;
    }
    // Discards Qt's log messages, so printing them doesn't count in the timing.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    Owner owner;
    RtpDepacketizer d(&owner, RtpDepacketizer::kLiveStream);
    int64_t frames = 0;
    int64_t bytes = 0;
    d.SetStreamCallback([&](const std::string &, const RtpFrame &f) {
        ++frames;
        bytes += f.length;
    });
    // Sequence numbers run on across passes, so the loop is one endless
    // stream rather than a gap at every pass.
    std::vector<std::vector<uint8_t>> stream = packets;
    // Wraps from 65535 to 0, as RTP sequence numbers do.
    uint16_t seq = 0;
    int64_t count = 0;
    for (auto _ : state) {
        for (auto &p : stream) {
            // Bytes 2 and 3 of an RTP header hold the sequence number, high byte first: 0x1234 is
            // stored as 0x12, 0x34.
            p[2] = uint8_t(seq >> 8);
            p[3] = uint8_t(seq);
            ++seq;
            d.InputPacket(p.data(), int(p.size()));
        }
        count += int64_t(stream.size());
    }
    state.SetItemsProcessed(count);
    state.counters["packets/s"] = benchmark::Counter(double(count), benchmark::Counter::kIsRate);
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    // Counts the bytes of the frames handed out, not those of the packets put in.
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DepacketizeH264_1080p)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
