/*
 * Makes short test clips with the ffmpeg program, cuts them into timed frame records, and examines
 * media files with ffprobe and ffmpeg. Sample gets its encoder arguments from MakeKind and leaves
 * the clip on disk; VideoFrames and AudioFrames read such a clip and build their records through
 * MakeFrame, and Interleave merges the two lists. For checking, Probe returns JSON from which
 * StreamOf and PacketsOf select, while DecodeErrors and DecodedVideoFrames run a real decoder over
 * the file. Calls share nothing but the clip folder.
 */
#include "mediasamples.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
}

namespace mediatest {

namespace {

struct Kind {
    const char *name;
    const char *extension;
    QStringList args;  // what goes between the inputs and the output name
    bool video;
};

// These arguments stand before the output name, with the length and pixel format applying to the
// output: 2 seconds at 25 fps give 50 pictures. The source makes RGB pictures, so the format is
// fixed to keep the encoder from choosing another chroma layout.
QStringList VideoSource(int seconds)
{
    return {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", QString::number(seconds),
            "-pix_fmt", "yuv420p"};
}

QStringList ToneSource(int seconds, int rate, int channels)
{
    return {"-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=%1").arg(rate),
            "-t", QString::number(seconds), "-ac", QString::number(channels)};
}

// Fills both outputs only for a known kind and returns false otherwise. Each list names its format
// with "-f", because Sample writes to a temporary name whose ending tells ffmpeg nothing.
bool MakeKind(const QString &kind, int seconds, QStringList &args, QString &extension)
{
    if (kind == "h264") {
        args = VideoSource(seconds) + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-g", "25",
                                                  "-bsf:v", "h264_metadata=aud=insert", "-f", "h264"};
        extension = "h264";
    } else if (kind == "h265") {
        args = VideoSource(seconds) + QStringList{"-c:v", "libx265", "-preset", "ultrafast",
                                                  "-x265-params", "log-level=error:keyint=25:bframes=0",
                                                  "-bsf:v", "hevc_metadata=aud=insert", "-f", "hevc"};
        extension = "h265";
    } else if (kind == "mpeg4") {
        // Without B-frames, pictures are stored in the order they are shown, which VideoFrames
        // relies on when it stamps them by counting.
        args = VideoSource(seconds) + QStringList{"-c:v", "mpeg4", "-g", "25", "-bf", "0", "-f", "m4v"};
        extension = "m4v";
    } else if (kind == "alaw" || kind == "mulaw") {
        args = ToneSource(seconds, 8000, 1) + QStringList{"-f", kind};
        extension = kind;
    } else if (kind == "g726") {
        args = ToneSource(seconds, 8000, 1) + QStringList{"-c:a", "g726", "-b:a", "32k", "-f", "g726"};
        extension = "g726";
    } else if (kind == "aac") {
        args = ToneSource(seconds, 16000, 2) + QStringList{"-c:a", "aac", "-f", "adts"};
        extension = "aac";
    } else {
        return false;
    }
    return true;
}

// Splits the time into seconds and a remainder, so 1040 ms becomes 1 s and 40 ms. The payload
// pointer is not set here, because frames are moved between lists later; Frame::Record sets it at
// the time of use.
Frame MakeFrame(std::uint32_t media, std::uint32_t codec, int channel, std::int64_t ms,
                QByteArray payload)
{
    Frame f;
    f.record = MakeStreamFrame();
    f.record.mediaType = media;
    f.record.codec = codec;
    f.record.channel = channel;
    SetStreamFrameTime(f.record, ms / 1000, std::uint32_t(ms % 1000));
    f.payload = std::move(payload);
    return f;
}

} // namespace

QString Sample(const QString &kind, int seconds)
{
    QStringList args;
    QString extension;
    if (!MakeKind(kind, seconds, args, extension))
        return {};
    const QString dir = QStringLiteral(ORV_MEDIA_CACHE);
    QDir().mkpath(dir);
    const QString path = QStringLiteral("%1/%2-%3s.%4").arg(dir, kind).arg(seconds).arg(extension);
    // The size is 0 for a missing file as well as an empty one, so both are made again. The name
    // holds only kind and length, such as "h264-2s.h264": after a change to the arguments in
    // MakeKind, an old clip is still returned until it is deleted.
    if (QFileInfo(path).size() > 0)
        return path;
    // Parallel test processes may make the same clip: each writes its own
    // file and renames it into place.
    const QString part = path + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128);
    const orvtest::ProcessResult r = orvtest::runProcess(
        "ffmpeg", QStringList{"-v", "error", "-y"} + args + QStringList{part}, {}, 120000);
    if (!r.finished || r.exitCode != 0) {
        QFile::remove(part);
        return {};
    }
    // QFile::rename does not replace an existing file, so the process that comes second drops its
    // own copy and uses the clip already in place.
    if (!QFile::rename(part, path))
        QFile::remove(part);  // another process was first
    return path;
}

std::vector<Frame> VideoFrames(const QString &path, std::uint32_t codec, std::int64_t startMs,
                               int channel)
{
    std::vector<Frame> frames;
    AVFormatContext *input = nullptr;
    if (avformat_open_input(&input, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return frames;
    avformat_find_stream_info(input, nullptr);
    const AVCodecParameters *par = input->streams[0]->codecpar;
    AVPacket *packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        // The list's size before the append is the frame's index: with startMs 1000, the third
        // frame gets 1000 + 2 * 40 = 1080. The packet's own times are not used.
        const std::int64_t ms = startMs + std::int64_t(frames.size()) * 40;
        // The byte array copies the packet's data, so the packet can be released and reused for
        // the next read.
        Frame f = MakeFrame(STREAM_MEDIA_VIDEO, codec, channel, ms,
                            QByteArray(reinterpret_cast<const char *>(packet->data), packet->size));
        f.record.media.video.keyFrame = (packet->flags & AV_PKT_FLAG_KEY) ? 1 : 0;
        f.record.width = std::uint16_t(par->width);
        f.record.height = std::uint16_t(par->height);
        frames.push_back(std::move(f));
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return frames;
}

std::vector<Frame> AudioFrames(const QString &path, std::uint32_t codec, std::int64_t startMs,
                               int channel)
{
    std::vector<Frame> frames;
    const QByteArray bytes = orvtest::readFile(path);
    auto add = [&](int at, int size, std::int64_t ms, int rate, int bitRate) {
        Frame f = MakeFrame(STREAM_MEDIA_AUDIO, codec, channel, startMs + ms, bytes.mid(at, size));
        f.record.sampleRate = std::uint32_t(rate);
        f.record.media.bitRate = std::uint32_t(bitRate);
        frames.push_back(std::move(f));
    };
    if (codec == STREAM_AUDIO_AAC) {
        // ADTS: 13-bit frame length from bit 30; 1024 samples a frame.
        static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                     22050, 16000, 12000, 11025, 8000, 7350};
        int at = 0;
        std::int64_t samples = 0;
        // A header takes at least 7 bytes, and bytes 0 to 5 are read below, so a shorter tail ends
        // the loop.
        while (at + 7 <= bytes.size()) {
            const auto *h = reinterpret_cast<const std::uint8_t *>(bytes.constData() + at);
            if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0)
                break;
            // The 13 bits are spread over three bytes: low bits 0 in the fourth, 0x20 in the fifth
            // and 0x60 in the sixth give 0 + 256 + 3 = 259. The length includes the header, so
            // adding it leads to the next one.
            const int size = ((h[3] & 0x03) << 11) | (h[4] << 3) | (h[5] >> 5);
            const int index = (h[2] >> 2) & 0x0F;
            const int rate = index < 13 ? kRates[index] : 0;
            // A size below 7 could keep the loop from moving on, a frame cut off by the end of the
            // file is dropped, and an index without a rate must stop here, before the division by
            // rate.
            if (size < 7 || at + size > bytes.size() || rate == 0)
                break;
            // The time comes from the running sample total, so rounding does not add up: at 44100
            // Hz the sixth frame starts at 5120 * 1000 / 44100 = 116 ms, where five steps of 23 ms
            // would give 115.
            add(at, size, samples * 1000 / rate, rate, 0);
            samples += 1024;
            at += size;
        }
        return frames;
    }
    // 20 ms packets at 8000 Hz: 160 bytes of G.711, 80 of 32 kbit/s G.726.
    const int chunk = codec == STREAM_AUDIO_G726 ? 80 : 160;
    const int bitRate = codec == STREAM_AUDIO_G726 ? 32000 : 64000;
    // The last packet takes what is left: 400 bytes of G.711 give packets of 160, 160 and 80 bytes
    // at 0, 20 and 40 ms.
    for (int at = 0, i = 0; at < bytes.size(); at += chunk, ++i)
        add(at, std::min(chunk, int(bytes.size()) - at), std::int64_t(i) * 20, 8000, bitRate);
    return frames;
}

// Both lists must already be in time order, as only their front frames are compared. Video at 0
// and 40 with audio at 0, 20 and 40 gives V0, A0, A20, V40, A40.
std::vector<Frame> Interleave(std::vector<Frame> video, std::vector<Frame> audio)
{
    std::vector<Frame> out;
    out.reserve(video.size() + audio.size());
    size_t v = 0, a = 0;
    while (v < video.size() || a < audio.size()) {
        // The test for used-up audio comes first, so audio[a] is never read past the end; once the
        // video is used up, the rest is audio.
        const bool takeVideo = a == audio.size() ||
            (v < video.size() && StreamFrameMs(video[v].record) <= StreamFrameMs(audio[a].record));
        out.push_back(std::move(takeVideo ? video[v++] : audio[a++]));
    }
    return out;
}

QJsonObject Probe(const QString &path)
{
    const orvtest::ProcessResult r = orvtest::runProcess(
        "ffprobe", {"-v", "error", "-show_streams", "-show_packets", "-of", "json", path});
    if (!r.finished || r.exitCode != 0)
        return {};
    return QJsonDocument::fromJson(r.out).object();
}

QJsonObject StreamOf(const QJsonObject &probe, const QString &codecType)
{
    for (const QJsonValue &s : probe.value("streams").toArray())
        if (s.toObject().value("codec_type").toString() == codecType)
            return s.toObject();
    return {};
}

QJsonArray PacketsOf(const QJsonObject &probe, const QString &codecType)
{
    // When there is no stream of this type the index is -1, which matches no packet, so the result
    // is an empty list.
    const int index = StreamOf(probe, codecType).value("index").toInt(-1);
    QJsonArray out;
    for (const QJsonValue &p : probe.value("packets").toArray())
        if (p.toObject().value("stream_index").toInt() == index)
            out.append(p);
    return out;
}

// ffprobe writes some numbers as JSON strings, so both forms are read. A missing field gives 0.
double Number(const QJsonValue &object, const char *field)
{
    const QJsonValue v = object.toObject().value(QLatin1String(field));
    return v.isString() ? v.toString().toDouble() : v.toDouble();
}

bool DtsIncrease(const QJsonArray &packets)
{
    // Starts far below any real time, so a negative first value passes. Equal neighbours fail, and
    // an empty list counts as increasing.
    double last = -1e300;
    for (const QJsonValue &p : packets) {
        const double dts = Number(p, "dts");
        if (dts <= last)
            return false;
        last = dts;
    }
    return true;
}

QString DecodeErrors(const QString &path)
{
    const orvtest::ProcessResult r =
        orvtest::runProcess("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"});
    if (!r.finished)
        return QStringLiteral("ffmpeg did not finish");
    if (r.exitCode != 0)
        return QStringLiteral("exit code %1: %2").arg(r.exitCode).arg(QString::fromUtf8(r.err));
    // ffmpeg can report damaged data and still exit with 0, so the error text is returned even
    // after a successful run.
    return QString::fromUtf8(r.err).trimmed();
}

int DecodedVideoFrames(const QString &path)
{
    const orvtest::ProcessResult r = orvtest::runProcess(
        "ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                    "stream=nb_read_frames", "-of", "csv=p=0", path});
    // Any text on the error channel counts as a failure, even with exit code 0, so a partly
    // decoded file gives -1 and not a smaller count.
    if (!r.finished || r.exitCode != 0 || !r.err.trimmed().isEmpty())
        return -1;
    return r.out.trimmed().toInt();
}

} // namespace mediatest
