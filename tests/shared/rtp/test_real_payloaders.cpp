// Real payloader output (GStreamer captures, FFmpeg over UDP on loopback)
// becomes frames that libavcodec decodes cleanly, with the kinds, sizes and
// counts ffprobe reports for the same stream.
#include "rtp_test_util.h"

#include <testsupport.h>

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>

using namespace rtptest;

namespace {

// One row of the parameterized tests: a capture of RTP packets and the elementary stream of the
// same pictures. ffprobe reads the elementary stream, and its answers are what the depacketized
// capture is measured against.
struct Stream
{
    const char *name;
    const char *capture;
    const char *elementary;
    const char *sdp;
    const char *decoder;
    bool h265;
    bool jpeg;
};

// None of these descriptions has an fmtp line, so parameter sets and picture size have to come out
// of the packets themselves.
const char kH264Sdp[] = "v=0\r\ns=cap\r\nt=0 0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n";
const char kH265Sdp[] = "v=0\r\ns=cap\r\nt=0 0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\n";
const char kJpegSdp[] = "v=0\r\ns=cap\r\nt=0 0\r\nm=video 0 RTP/AVP 26\r\n";

const Stream kStreams[] = {
    {"H264", "h264_640x360.rtp", "h264_640x360.h264", kH264Sdp, "h264", false, false},
    {"H265", "h265_1920x1080.rtp", "h265_1920x1080.h265", kH265Sdp, "hevc", true, false},
    {"JPEG", "jpeg_320x240.rtp", "jpeg_320x240.mjpeg", kJpegSdp, "mjpeg", false, true},
};

// H.265 has a range of random access picture types, 16 to 21, while H.264 has the single IDR slice
// type 5.
bool IsKeyNal(int type, bool h265)
{
    return h265 ? (type >= 16 && type <= 21) : type == 5;
}

// The kind each codec gives a frame that ffprobe calls key or not.
void ExpectKind(const Stream &s, const Frame &f, const ProbeFrame &p)
{
    if (p.key) {
        EXPECT_EQ(f.video.frameKind, kRtpKindKey);
        return;
    }
    // H.265 frames are told apart as B or predicted from ffprobe's picture type. For H.264 the
    // expected kind depends on how the frame begins, because a leading delimiter (type 9) hides
    // the slice type behind it.
    if (s.h265) {
        EXPECT_EQ(f.video.frameKind, p.pictType == 'B' ? kRtpKindBidir : kRtpKindPredicted);
    } else if (FirstNalType(f.data, false) == 9) {
        // Led by an access unit delimiter that does not announce I.
        EXPECT_EQ(f.video.frameKind, kRtpKindOther);
    } else {
        // P slices: slice_type 0 or 5.
        EXPECT_TRUE(f.video.frameKind == kRtpKindSliceBase || f.video.frameKind == kRtpKindSliceBase + 5)
            << f.video.frameKind;
    }
}

// A key frame carries its parameter sets in front of the first key slice.
void ExpectParameterSetsFirst(const Stream &s, const Frame &f)
{
    if (s.jpeg)
        return;
    std::vector<int> types = NalTypes(f.data, s.h265);
    // H.264 has no VPS, so its flag starts out true and the final check can be the same for both
    // codecs.
    bool sps = false, pps = false, vps = !s.h265;
    for (int t : types) {
        // Stopping at the first key slice makes the order count: a parameter set that comes after
        // it is not seen and the check fails.
        if (IsKeyNal(t, s.h265))
            break;
        if (s.h265) {
            vps |= t == 32;
            sps |= t == 33;
            pps |= t == 34;
        } else {
            sps |= t == 7;
            pps |= t == 8;
        }
    }
    EXPECT_TRUE(vps && sps && pps) << "key frame without parameter sets in front";
}

class RealCapture : public ::testing::TestWithParam<Stream>
{
};

} // namespace

TEST_P(RealCapture, FramesDecodeAndMatchFfprobe)
{
    const Stream &s = GetParam();
    std::vector<Bytes> packets = ReadCapture(FixturePath(s.capture));
    ASSERT_FALSE(packets.empty());
    std::vector<ProbeFrame> probe = Probe(FixturePath(s.elementary));
    ASSERT_FALSE(probe.empty());

    // The owner is built from the SDP text alone; frames collect in it while the packets are fed
    // in capture order.
    RecordingOwner owner(s.sdp);
    for (const Bytes &p : packets)
        ASSERT_EQ(owner.depacketizer.InputPacket(p.data(), static_cast<int>(p.size())), 0);

    // Nothing is flushed after the last packet, so equal counts also show that the last picture
    // was delivered without a following one to push it out. The loop below relies on this check,
    // since it indexes both lists together.
    ASSERT_EQ(owner.frames.size(), probe.size());
    for (size_t i = 0; i < probe.size(); ++i) {
        const Frame &f = owner.frames[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(f.mediaKind, kRtpMediaVideo);
        EXPECT_EQ(f.streamName, "cam_strm1");
        EXPECT_EQ(f.video.width, probe[i].width);
        EXPECT_EQ(f.video.height, probe[i].height);
        ExpectKind(s, f, probe[i]);
        if (probe[i].key)
            ExpectParameterSetsFirst(s, f);
        // A JPEG frame has to be a whole image by itself, from the start marker FF D8 to the end
        // marker FF D9.
        if (s.jpeg) {
            ASSERT_GE(f.data.size(), 4u);
            EXPECT_EQ(f.data[0], 0xFF);
            EXPECT_EQ(f.data[1], 0xD8);
            EXPECT_EQ(f.data[f.data.size() - 2], 0xFF);
            EXPECT_EQ(f.data.back(), 0xD9);
        }
    }
    // The size found in the stream is also written back to the SDP media, where it can be read
    // apart from any frame.
    EXPECT_EQ(owner.sdp.GetMedia(0)->width, probe[0].width);
    EXPECT_EQ(owner.sdp.GetMedia(0)->height, probe[0].height);

    DecodeResult d = Decode(s.decoder, owner.frames);
    EXPECT_EQ(d.errors, 0);
    EXPECT_EQ(d.decoded, static_cast<int>(probe.size()));
    EXPECT_EQ(d.width, probe[0].width);
    EXPECT_EQ(d.height, probe[0].height);
}

// A lost packet inside a predicted frame: nothing is delivered until the
// next key frame, and what is delivered decodes without error.
TEST_P(RealCapture, AfterAGapWaitsForTheNextKeyFrame)
{
    const Stream &s = GetParam();
    std::vector<Bytes> packets = ReadCapture(FixturePath(s.capture));
    std::vector<ProbeFrame> probe = Probe(FixturePath(s.elementary));
    ASSERT_GT(probe.size(), 4u);

    // Find the packets of frame 2 (by RTP timestamp) and drop its first one.
    std::vector<uint32_t> stamps;
    // Packets of one picture share a timestamp, so a stamp is kept only when it differs from the
    // one before. Index i in stamps is then picture i, and stamps[2] is the third picture.
    for (const Bytes &p : packets) {
        uint32_t ts = (uint32_t(p[4]) << 24) | (uint32_t(p[5]) << 16) | (uint32_t(p[6]) << 8) | p[7];
        if (stamps.empty() || stamps.back() != ts)
            stamps.push_back(ts);
    }
    ASSERT_GT(stamps.size(), 3u);
    const uint32_t lostStamp = stamps[2];
    RecordingOwner owner(s.sdp);
    bool dropped = false;
    for (const Bytes &p : packets) {
        uint32_t ts = (uint32_t(p[4]) << 24) | (uint32_t(p[5]) << 16) | (uint32_t(p[6]) << 8) | p[7];
        // Only the first packet with this stamp is left out and its sequence number stays missing,
        // so the depacketizer can see the gap.
        if (!dropped && ts == lostStamp) {
            dropped = true;
            continue;
        }
        owner.depacketizer.InputPacket(p.data(), static_cast<int>(p.size()));
    }

    // The search starts at 3 because picture 2 is the damaged one and cannot count as the next key
    // frame itself.
    size_t nextKey = 3;
    while (nextKey < probe.size() && !probe[nextKey].key)
        ++nextKey;
    // JPEG pictures do not depend on each other, so one loss costs one picture. The other codecs
    // keep pictures 0 and 1 and everything from the next key frame on: with 10 pictures and a key
    // frame at 5 that is 2 + (10 - 5) = 7.
    const size_t expected = s.jpeg ? probe.size() - 1 : 2 + (probe.size() - nextKey);
    ASSERT_EQ(owner.frames.size(), expected);
    if (!s.jpeg) {
        // Index 2 is the first frame after the gap, as the two before it were delivered ahead of
        // the loss.
        EXPECT_EQ(owner.frames[2].video.frameKind, kRtpKindKey);
        ExpectParameterSetsFirst(s, owner.frames[2]);
    }
    DecodeResult d = Decode(s.decoder, owner.frames);
    EXPECT_EQ(d.errors, 0);
    EXPECT_EQ(d.decoded, static_cast<int>(expected));
}

INSTANTIATE_TEST_SUITE_P(GStreamer, RealCapture, ::testing::ValuesIn(kStreams),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

// Receives the RTP packets FFmpeg sends to a loopback UDP port.
class UdpReceiver
{
public:
    // The address is zeroed, so the port is 0 and the kernel picks a free one at bind. getsockname
    // then reads back which port it was, for the sender's URL.
    UdpReceiver()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        // Asks for 4 MiB of receive buffer, so that a burst of packets is less likely to overflow
        // the socket while the test is busy; the kernel may grant less.
        int size = 4 << 20;
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~UdpReceiver() { close(m_fd); }
    quint16 port() const { return m_port; }

    // Reads until the sender has finished and the socket stays quiet.
    std::vector<Bytes> Collect(QProcess &sender, int timeoutMs)
    {
        std::vector<Bytes> packets;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            pollfd p {m_fd, POLLIN, 0};
            // No event loop runs here, so the process state would not change by itself;
            // waitForFinished(0) lets QProcess notice the exit without blocking.
            const bool done = sender.state() == QProcess::NotRunning || sender.waitForFinished(0);
            // While the sender runs, a wait of 50 ms keeps its state checked often. Once it has
            // ended, 300 ms of silence mean that nothing more is queued, and the loop stops.
            if (poll(&p, 1, done ? 300 : 50) <= 0) {
                if (done)
                    break;
                continue;
            }
            // A UDP datagram cannot be larger than this buffer, so each recv returns one whole RTP
            // packet.
            uint8_t buf[65536];
            ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            if (n > 0)
                packets.emplace_back(buf, buf + n);
        }
        return packets;
    }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// One row for the FFmpeg tests: how to encode the test pattern, which muxer writes it to a file,
// and which decoder reads the result.
struct FfmpegStream
{
    const char *name;
    QStringList encode; // codec arguments
    const char *format; // elementary stream muxer
    const char *decoder;
};

class FfmpegPayloader : public ::testing::TestWithParam<FfmpegStream>
{
};

} // namespace

TEST_P(FfmpegPayloader, FramesDecodeAndMatchFfprobe)
{
    const FfmpegStream &s = GetParam();
    const QString dir = orvtest::makeTempDir();
    const QString es = dir + QStringLiteral("/stream.es");
    const QString sdpFile = dir + QStringLiteral("/stream.sdp");
    // A generated test pattern serves as input, 25 frames at 25 per second, so the stream lasts
    // one second and needs no fixture.
    QStringList encode = {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                          QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc=size=352x288:rate=25"), QStringLiteral("-frames:v"),
                          QStringLiteral("25")};
    encode << s.encode << QStringLiteral("-f") << QString::fromLatin1(s.format) << es;
    // The pictures are encoded to a file first and sent from there unchanged, so ffprobe and the
    // depacketizer work on the same coded pictures.
    orvtest::ProcessResult enc = orvtest::runProcess(QStringLiteral("ffmpeg"), encode);
    ASSERT_TRUE(enc.finished && enc.exitCode == 0) << enc.err.constData();
    std::vector<ProbeFrame> probe = Probe(es);
    ASSERT_EQ(probe.size(), 25u);

    // The receiver has to be bound before the sender starts: its port goes into the URL, and
    // packets sent to a closed port would be lost.
    UdpReceiver rx;
    QProcess sender;
    // The -re option paces the sending at the stream's own frame rate instead of in one burst, and
    // -c copy keeps the encoded pictures as they are.
    sender.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-re"),
                  QStringLiteral("-i"), es, QStringLiteral("-c"), QStringLiteral("copy"),
                  QStringLiteral("-f"), QStringLiteral("rtp"), QStringLiteral("-sdp_file"), sdpFile,
                  QStringLiteral("rtp://127.0.0.1:%1").arg(rx.port())});
    ASSERT_TRUE(sender.waitForStarted(10000));
    std::vector<Bytes> packets = rx.Collect(sender, 30000);
    sender.waitForFinished(5000);
    ASSERT_FALSE(packets.empty());

    QFile f(sdpFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray sdpText = f.readAll();
    RecordingOwner owner(sdpText.constData());
    ASSERT_EQ(owner.sdp.GetMediaCount(), 1);
    for (const Bytes &p : packets)
        owner.depacketizer.InputPacket(p.data(), static_cast<int>(p.size()));

    // FFmpeg's SDP carries the parameter sets: they may come first as a
    // record of their own.
    const bool h265 = s.decoder == std::string("hevc");
    std::vector<Frame> pictures;
    for (const Frame &fr : owner.frames) {
        std::vector<int> types = NalTypes(fr.data, h265);
        // all_of is true for an empty list, so the empty check keeps a record without NAL units
        // from passing as parameter sets. MJPEG is excluded because its bytes are not NAL units.
        bool setsOnly = !types.empty() && s.decoder != std::string("mjpeg")
            && std::all_of(types.begin(), types.end(), [h265](int t) {
                   return h265 ? (t >= 32 && t <= 34) : (t == 7 || t == 8);
               });
        if (!setsOnly)
            pictures.push_back(fr);
    }
    ASSERT_EQ(pictures.size(), probe.size());
    for (size_t i = 0; i < probe.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pictures[i].video.width, probe[i].width);
        EXPECT_EQ(pictures[i].video.height, probe[i].height);
        EXPECT_EQ(pictures[i].video.frameKind == kRtpKindKey, probe[i].key);
    }
    // The decoder gets all frames, including a record that holds just parameter sets; such a
    // record yields no picture, so the count still equals ffprobe's.
    DecodeResult d = Decode(s.decoder, owner.frames);
    EXPECT_EQ(d.errors, 0);
    EXPECT_EQ(d.decoded, static_cast<int>(probe.size()));
    EXPECT_EQ(d.width, 352);
    EXPECT_EQ(d.height, 288);
}

// A key frame distance of at most 10 puts several key frames among the 25 pictures, and -bf 0
// leaves out B pictures. MJPEG needs the default Huffman tables because RTP/JPEG does not carry
// tables of its own; the receiver fills in the standard ones.
INSTANTIATE_TEST_SUITE_P(
    Ffmpeg, FfmpegPayloader,
    ::testing::Values(
        FfmpegStream{"H264",
                     {"-c:v", "libx264", "-g", "10", "-bf", "0", "-threads", "1", "-pix_fmt", "yuv420p"},
                     "h264", "h264"},
        FfmpegStream{"H265",
                     {"-c:v", "libx265", "-g", "10", "-bf", "0", "-pix_fmt", "yuv420p", "-x265-params",
                      "log-level=none:open-gop=0"},
                     "hevc", "hevc"},
        FfmpegStream{"JPEG", {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-q:v", "5", "-huffman", "default"}, "mjpeg", "mjpeg"}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

uint32_t StampOf(const Bytes &p)
{
    return (uint32_t(p[4]) << 24) | (uint32_t(p[5]) << 16) | (uint32_t(p[6]) << 8) | p[7];
}

// Reads the payload right behind a 12-byte header, so it holds for packets without CSRCs or
// extension. The size check also guarantees that the FU header at index 13 can be read.
bool IsFuA(const Bytes &p)
{
    return p.size() > 13 && (p[12] & 0x1f) == 28;
}

} // namespace

// Full HD H.264 as GStreamer sends it: most pictures span many FU-A
// fragments. Every picture arrives whole and decodes; one whose start
// fragment never came (the sender skipped it, no sequence gap shows) is
// dropped and counted, never delivered as a picture missing its head.
TEST(RealCaptureFullHd, FragmentedPicturesArriveWholeAndAHeadlessOneIsDropped)
{
    const std::vector<Bytes> packets = ReadCapture(FixturePath("h264_1920x1080.rtp"));
    // Guards the test itself: a capture with few fragments would pass without exercising the
    // reassembly.
    ASSERT_GT(std::count_if(packets.begin(), packets.end(), IsFuA), 100);
    std::vector<uint32_t> stamps;
    for (const Bytes &p : packets) {
        if (stamps.empty() || stamps.back() != StampOf(p))
            stamps.push_back(StampOf(p));
    }

    RecordingOwner whole(kH264Sdp);
    for (const Bytes &p : packets)
        ASSERT_EQ(whole.depacketizer.InputPacket(p.data(), static_cast<int>(p.size())), 0);
    ASSERT_EQ(whole.frames.size(), stamps.size());
    EXPECT_EQ(whole.depacketizer.DroppedFrames(), 0u);
    EXPECT_EQ(whole.frames[0].video.frameKind, kRtpKindKey);
    const DecodeResult d = Decode("h264", whole.frames);
    EXPECT_EQ(d.errors, 0);
    EXPECT_EQ(d.decoded, static_cast<int>(stamps.size()));
    EXPECT_EQ(d.width, 1920);
    EXPECT_EQ(d.height, 1080);
    for (const Frame &f : whole.frames) {
        EXPECT_EQ(f.video.width, 1920);
        EXPECT_EQ(f.video.height, 1080);
    }

    // The last picture's first FU-A fragment left out, the sequence numbers
    // closed up behind it.
    const uint32_t headless = stamps.back();
    RecordingOwner cut(kH264Sdp);
    bool skipped = false;
    // Numbering starts from the first captured packet and advances only for packets that are sent
    // on, so the packet after the skipped one takes its number and no gap appears.
    uint16_t seq = static_cast<uint16_t>((packets[0][2] << 8) | packets[0][3]);
    // Each packet is taken by value because its sequence number is rewritten; the captured list
    // stays as it was.
    for (Bytes p : packets) {
        // The top bit of the FU header marks the first fragment of a NAL unit.
        if (!skipped && StampOf(p) == headless && IsFuA(p) && (p[13] & 0x80)) {
            skipped = true;
            continue;
        }
        p[2] = static_cast<uint8_t>(seq >> 8);
        p[3] = static_cast<uint8_t>(seq);
        ++seq;
        cut.depacketizer.InputPacket(p.data(), static_cast<int>(p.size()));
    }
    ASSERT_TRUE(skipped);
    // The headless picture is the last one, so no later picture refers to it and exactly one is
    // missing from the output.
    EXPECT_EQ(cut.frames.size(), stamps.size() - 1);
    EXPECT_EQ(cut.depacketizer.DroppedFrames(), 1u);
    EXPECT_EQ(Decode("h264", cut.frames).errors, 0);
}
