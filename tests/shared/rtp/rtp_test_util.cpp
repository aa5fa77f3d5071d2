/*
 * Builds or loads RTP packets, records the frames that a depacketizer delivers from them and
 * examines those frames. Packets come from ReadCapture or Packet and are fed to the depacketizer
 * inside a RecordingOwner, whose callback stores a copy of each frame. The recorded frames then go
 * to Decode, or their bytes to NalTypes and FirstNalType, while Probe gets comparable facts about
 * a file from ffprobe. Unreadable files give empty results and no error, so a test has to check
 * that it got something.
 */
#include "rtp_test_util.h"

#include <testsupport.h>

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace rtptest {

Bytes ReadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray all = f.readAll();
    return Bytes(all.begin(), all.end());
}

QString FixturePath(const char *name)
{
    return orvtest::fixturesDir() + QStringLiteral("/rtp/") + QString::fromLatin1(name);
}

std::vector<Bytes> ReadCapture(const QString &path)
{
    Bytes all = ReadFile(path);
    std::vector<Bytes> packets;
    size_t pos = 0;
    while (pos + 2 <= all.size()) {
        // The length is big-endian: bytes 0x01 0x02 mean 258. A last packet that is cut short is
        // dropped, and the ones before it are kept.
        size_t n = (static_cast<size_t>(all[pos]) << 8) | all[pos + 1];
        pos += 2;
        if (pos + n > all.size())
            break;
        packets.emplace_back(all.begin() + static_cast<long>(pos), all.begin() + static_cast<long>(pos + n));
        pos += n;
    }
    return packets;
}

Bytes Packet(uint16_t seq, bool marker, const Bytes &payload, uint8_t pt, uint32_t ts)
{
    RtpBuildParams p;
    p.marker = marker;
    p.payloadType = pt;
    p.sequenceNumber = seq;
    p.timestamp = ts;
    p.ssrc = 0x1234;
    p.payload = payload.data();
    // The length field has 16 bits, so a payload over 65535 bytes would wrap around.
    p.payloadLength = static_cast<uint16_t>(payload.size());
    return BuildRtpPacket(p);
}

RecordingOwner::RecordingOwner(const char *text, int streamId)
    : sdp(text), depacketizer(this, streamId)
{
    // The callback captures this, so the owner must stay where it was constructed. It copies the
    // bytes because the frame only points at them; copy.audio.extraData remains such a pointer, so
    // tests should read audioExtra.
    depacketizer.SetStreamCallback([this](const std::string &name, const RtpFrame &f) {
        Frame copy;
        copy.streamName = name;
        copy.mediaKind = f.mediaKind;
        copy.data.assign(f.data, f.data + f.length);
        if (f.video)
            copy.video = *f.video;
        if (f.audio) {
            copy.audio = *f.audio;
            if (f.audio->extraData)
                copy.audioExtra.assign(f.audio->extraData, f.audio->extraData + f.audio->extraLength);
        }
        copy.utc = f.utc;
        frames.push_back(std::move(copy));
    });
}

// True means that the frame is to be skipped. Calls with a null time are counted too, but never
// skip.
bool RecordingOwner::CheckFrameTime(const RtpFrameTime *time)
{
    ++timeChecks;
    return time && skipTimedFrames;
}

DecodeResult Decode(const char *codecName, const std::vector<Frame> &frames)
{
    DecodeResult r;
    const AVCodec *codec = avcodec_find_decoder_by_name(codecName);
    if (!codec) {
        r.errors = -1;
        return r;
    }
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    // Makes libavcodec report damaged data as an error where it might otherwise conceal it.
    ctx->err_recognition = AV_EF_EXPLODE | AV_EF_CRCCHECK | AV_EF_BITSTREAM;
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *pic = av_frame_alloc();
    // Takes pictures until the decoder wants more input or has ended; neither counts as an error.
    // Width and height are those of the last picture.
    auto drain = [&] {
        while (true) {
            int rc = avcodec_receive_frame(ctx, pic);
            if (rc != 0)
                break;
            if (pic->decode_error_flags || (pic->flags & AV_FRAME_FLAG_CORRUPT))
                ++r.errors;
            ++r.decoded;
            r.width = pic->width;
            r.height = pic->height;
            av_frame_unref(pic);
        }
    };
    for (const Frame &f : frames) {
        if (f.mediaKind != kRtpMediaVideo)
            continue;
        // av_new_packet adds the zeroed padding that libavcodec requires after the data, which the
        // vector does not have.
        av_new_packet(pkt, static_cast<int>(f.data.size()));
        memcpy(pkt->data, f.data.data(), f.data.size());
        if (avcodec_send_packet(ctx, pkt) < 0)
            ++r.errors;
        av_packet_unref(pkt);
        drain();
    }
    // A null packet starts the flush, after which drain gets the delayed pictures.
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&pic);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return r;
}

std::vector<ProbeFrame> Probe(const QString &path)
{
    orvtest::ProcessResult pr = orvtest::runProcess(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
         QStringLiteral("v:0"), QStringLiteral("-show_entries"),
         QStringLiteral("frame=key_frame,pict_type,width,height"), QStringLiteral("-of"),
         QStringLiteral("csv=p=0"), path});
    std::vector<ProbeFrame> out;
    for (const QByteArray &line : pr.out.split('\n')) {
        // ffprobe prints the fields in its own order, not the requested one: "1,320,240,I" has the
        // picture type last.
        QList<QByteArray> f = line.trimmed().split(',');
        if (f.size() < 4)
            continue;
        ProbeFrame p;
        p.key = f[0] == "1";
        p.width = f[1].toInt();
        p.height = f[2].toInt();
        p.pictType = f[3].isEmpty() ? '?' : f[3][0];
        out.push_back(p);
    }
    return out;
}

std::vector<int> NalTypes(const Bytes &frame, bool h265)
{
    std::vector<int> types;
    // Finds four-byte start codes only and needs a byte after them. 0x67 gives type 7 in H.264,
    // and 0x26 gives 19 in H.265.
    for (size_t i = 0; i + 4 < frame.size(); ++i) {
        if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 0 && frame[i + 3] == 1) {
            types.push_back(h265 ? (frame[i + 4] >> 1) & 0x3f : frame[i + 4] & 0x1f);
            i += 3;
        }
    }
    return types;
}

int FirstNalType(const Bytes &frame, bool h265)
{
    std::vector<int> t = NalTypes(frame, h265);
    return t.empty() ? -1 : t.front();
}

} // namespace rtptest
