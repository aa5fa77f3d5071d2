/*
 * Turns a live stream of video and audio frames into a media file through FFmpeg, copying the
 * video as it comes and re-encoding the audio to AAC. Write drops everything until a video key
 * frame carries its parameter sets; StartFile then opens the container, the encoder and both
 * streams, and writes the header. From there video goes straight to WritePacket, while audio
 * passes through decoder, resampler, sample queue and encoder before it gets there. Both tracks
 * count time from that first key frame. Close flushes the audio tail before the trailer is
 * written, and a closed writer takes no more frames.
 */
#include "fffilewriter.h"

#include "nalunits.h"

#include <QDebug>
#include <QFile>

#include <mutex>
#include <media/medialog.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// Serialises FFmpeg set-up and tear-down of every writer in the process;
// the per-frame writes run without it.
std::mutex &SetupMutex()
{
    // Not recursive: a function that holds it must not call another that takes it. CloseAacEncoder
    // and CloseAudioDecoder therefore take no lock and rely on their callers, while Open,
    // AddStreams, OpenAacEncoder, OpenAudioDecoder and ReleaseOutput each lock for themselves.
    static std::mutex mutex;
    return mutex;
}

QString ErrorText(int err)
{
    char text[128] = {};
    av_strerror(err, text, sizeof text);
    return QString::fromUtf8(text);
}

struct CodecRow {
    std::uint32_t code;
    AVCodecID id;
};

const CodecRow kVideoCodecs[] = {
    {STREAM_VIDEO_MPEG4, AV_CODEC_ID_MPEG4},
    {STREAM_VIDEO_H264, AV_CODEC_ID_H264},
    {STREAM_VIDEO_H265, AV_CODEC_ID_HEVC},
};

const CodecRow kAudioCodecs[] = {
    {STREAM_AUDIO_G711A, AV_CODEC_ID_PCM_ALAW},
    {STREAM_AUDIO_G711U, AV_CODEC_ID_PCM_MULAW},
    {STREAM_AUDIO_G726, AV_CODEC_ID_ADPCM_G726},
    {STREAM_AUDIO_AAC, AV_CODEC_ID_AAC},
};

// Linear search that deduces the table's length from the array. A code without a row gives
// AV_CODEC_ID_NONE, which StartFile and WriteAudio take as "ignore this stream" rather than as an
// error.
template <size_t N>
AVCodecID Lookup(const CodecRow (&rows)[N], std::uint32_t code)
{
    for (const CodecRow &row : rows)
        if (row.code == code)
            return row.id;
    return AV_CODEC_ID_NONE;
}

// 8000 bit/s for each channel, as the recordings have always been made.
constexpr int kBitRatePerChannel = FFFileWriter::kAacSampleRate;

} // namespace

FFFileWriter::FFFileWriter() = default;

// Close does nothing the second time, so an explicit Close before destruction is fine; without
// one, the trailer is written here.
FFFileWriter::~FFFileWriter()
{
    qCDebug(lcMedia, "close writer");
    Close();
}

// Kept as UTF-8 and read when a key frame starts the file, so it has to be set before then.
// ReleaseOutput also deletes by this path, so it should not change while a file is open.
void FFFileWriter::SetPath(const QString &path)
{
    m_path = path.toStdString();
}

// FFmpeg picks the container from the file name. m_output is set only once the file is open too,
// so a failure leaves the writer without a context and a later key frame can try again.
int FFFileWriter::Open(const char *path, const FileWriterOpenParam &param)
{
    std::lock_guard<std::mutex> locker(SetupMutex());
    AVFormatContext *output = nullptr;
    const int err = avformat_alloc_output_context2(&output, nullptr, nullptr, path);
    if (err < 0 || !output) {
        qCWarning(lcMedia, "avformat_alloc_output_context2 failed, err: %d, %s\n", err,
                  qPrintable(ErrorText(err)));
        if (err != AVERROR(EINVAL))
            return -1;
        // No container matches the name: the file is created but stays empty.
        m_plainFile = std::fopen(path, "wb");
        if (!m_plainFile)
            return -1;
        return FileWriter::Open(path, param);
    }
    av_dump_format(output, 0, path, 1);
    // Formats flagged AVFMT_NOFILE do their own I/O and must not be given a pb; ReleaseOutput
    // tests the same flag before closing it.
    if (!(output->oformat->flags & AVFMT_NOFILE)) {
        const int ioErr = avio_open2(&output->pb, path, AVIO_FLAG_WRITE, nullptr, nullptr);
        if (ioErr < 0) {
            qCWarning(lcMedia, "avio_open failed, err: %d, %s\n", ioErr, qPrintable(ErrorText(ioErr)));
            avformat_free_context(output);
            return -1;
        }
    }
    m_output = output;
    return FileWriter::Open(path, param);
}

// Needs Open and OpenAacEncoder to have run: the audio stream copies its parameters from the open
// encoder. Failures are not returned but show as a null m_video or m_audio, which StartFile
// checks.
void FFFileWriter::AddStreams(const FileWriterOpenParam &param)
{
    std::lock_guard<std::mutex> locker(SetupMutex());
    if (!m_output)
        return;

    if (AVStream *st = avformat_new_stream(m_output, nullptr)) {
        st->id = int(m_output->nb_streams) - 1;
        AVCodecParameters *par = st->codecpar;
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AVCodecID(param.videoCodecId);
        par->width = param.width ? param.width : 1280;
        par->height = param.height ? param.height : 720;
        par->format = AV_PIX_FMT_YUV420P;
        // Only a hint: avformat_write_header may replace it with a time base of its own, which is
        // why WriteVideo and DrainEncoder read it from the stream again.
        st->time_base = param.timeBaseDen ? AVRational{param.timeBaseNum, param.timeBaseDen}
                                          : AVRational{1, 30};
        if (param.videoExtradataLength > 0) {
            // The codec parameters own this buffer and free it with the context, so it must come
            // from FFmpeg's allocator. The zeroed padding is required because FFmpeg's bitstream
            // readers may read past the end.
            par->extradata = static_cast<std::uint8_t *>(
                av_mallocz(size_t(param.videoExtradataLength) + AV_INPUT_BUFFER_PADDING_SIZE));
            if (par->extradata) {
                memcpy(par->extradata, param.videoExtradata, size_t(param.videoExtradataLength));
                par->extradata_size = param.videoExtradataLength;
            }
        }
        m_video = st;
    } else {
        qCWarning(lcMedia, "avformat_new_stream failed");
    }

    // The encoder was opened with the container's global-header flag, so
    // its parameters carry the AudioSpecificConfig.
    if (!m_encoder)
        return;
    if (AVStream *st = avformat_new_stream(m_output, nullptr)) {
        st->id = int(m_output->nb_streams) - 1;
        avcodec_parameters_from_context(st->codecpar, m_encoder);
        st->time_base = AVRational{1, m_encoder->sample_rate};
        m_audio = st;
    } else {
        qCWarning(lcMedia, "avformat_new_stream failed");
    }
}

// Runs after Open, since it looks at the container's flags, and before AddStreams, which copies
// the result. m_encoder is set only at the very end, so a null m_encoder means no usable encoder.
bool FFFileWriter::OpenAacEncoder(int sampleRate, int channels)
{
    std::lock_guard<std::mutex> locker(SetupMutex());
    CloseAacEncoder();
    const AVCodec *codec = avcodec_find_encoder_by_name("aac");
    if (!codec)
        return false;
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    if (!ctx)
        return false;
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ctx->sample_rate = sampleRate;
    av_channel_layout_default(&ctx->ch_layout, channels);
    ctx->bit_rate = int64_t(kBitRatePerChannel) * channels;
    ctx->profile = FF_PROFILE_AAC_LOW;
    ctx->time_base = AVRational{1, sampleRate};
    // The extradata (AudioSpecificConfig) is made at open only with this flag.
    if (m_output && (m_output->oformat->flags & AVFMT_GLOBALHEADER))
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int err = avcodec_open2(ctx, codec, nullptr);
    if (err < 0) {
        qCWarning(lcMedia, "aac encoder open failed, err: %d, %s\n", err, qPrintable(ErrorText(err)));
        avcodec_free_context(&ctx);
        return false;
    }
    m_encodeFrame = av_frame_alloc();
    m_fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, ctx->frame_size);
    // The frame or queue that was allocated stays in its member here; the next CloseAacEncoder
    // frees it, and StartFile reaches that through ReleaseOutput.
    if (!m_encodeFrame || !m_fifo) {
        avcodec_free_context(&ctx);
        return false;
    }
    // av_frame_get_buffer sizes the planes from the sample count, format and layout, so these have
    // to be set before it.
    m_encodeFrame->nb_samples = ctx->frame_size;
    m_encodeFrame->format = AV_SAMPLE_FMT_FLTP;
    m_encodeFrame->sample_rate = sampleRate;
    av_channel_layout_copy(&m_encodeFrame->ch_layout, &ctx->ch_layout);
    if (av_frame_get_buffer(m_encodeFrame, 0) < 0) {
        avcodec_free_context(&ctx);
        return false;
    }
    m_encoder = ctx;
    m_audioPtsSet = false;
    return true;
}

// The caller holds the set-up mutex. Members that are already null are accepted, so this also
// clears up after a half-finished open.
void FFFileWriter::CloseAacEncoder()
{
    avcodec_free_context(&m_encoder);
    av_frame_free(&m_encodeFrame);
    if (m_fifo) {
        av_audio_fifo_free(m_fifo);
        m_fifo = nullptr;
    }
}

// Called for the first audio frame with a known codec; the decoder then serves the following
// frames until Close.
bool FFFileWriter::OpenAudioDecoder(int codecId, int sampleRate, int bitRate)
{
    std::lock_guard<std::mutex> locker(SetupMutex());
    CloseAudioDecoder();
    const AVCodec *codec = avcodec_find_decoder(AVCodecID(codecId));
    if (!codec)
        return false;
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    if (!ctx)
        return false;
    // G.711 and G.726 carry no rate of their own; devices send 8000 Hz.
    const int rate = sampleRate > 0 ? sampleRate : 8000;
    ctx->sample_rate = rate;
    ctx->bit_rate = bitRate;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->frame_size = 1;
    if (codecId == AV_CODEC_ID_ADPCM_G726) {
        // Bits per sample, rounded to the nearest: 32000 bit/s at 8000 Hz gives (32000 + 4000) /
        // 8000 = 4. At 48000 bit/s the result is 6, which is brought down to 5, the widest G.726
        // code.
        int bits = (bitRate + rate / 2) / rate;
        ctx->bits_per_coded_sample = bits == 6 ? 5 : bits;
    }
    const int err = avcodec_open2(ctx, codec, nullptr);
    if (err < 0) {
        qCWarning(lcMedia, "audio decoder open failed, err: %d, %s\n", err, qPrintable(ErrorText(err)));
        avcodec_free_context(&ctx);
        return false;
    }
    m_decoder = ctx;
    m_decoderCodecId = codecId;
    m_decodePacket = av_packet_alloc();
    m_decodedFrame = av_frame_alloc();
    return m_decodePacket && m_decodedFrame;
}

// The caller holds the set-up mutex. The resampler goes too, as it was set up for this decoder's
// output; format -1 matches no real sample format.
void FFFileWriter::CloseAudioDecoder()
{
    avcodec_free_context(&m_decoder);
    av_packet_free(&m_decodePacket);
    av_frame_free(&m_decodedFrame);
    swr_free(&m_resampler);
    m_decoderCodecId = 0;
    m_resamplerFormat = -1;
}

// Also returns true when a stream is missing, without writing anything; the caller has to look at
// m_headerWritten to know whether packets may follow.
bool FFFileWriter::WriteHeader()
{
    if (!m_output)
        return false;
    if (!m_video || !m_audio)
        return true;
    const int err = avformat_write_header(m_output, nullptr);
    if (err < 0) {
        qCWarning(lcMedia) << "avformat_write_header failed, err: " << err << ErrorText(err);
        return false;
    }
    m_headerWritten = true;
    return true;
}

// Returns 0 for a frame that was written, queued or deliberately skipped, and -1 when it could not
// be used. The writer's own state has no lock, so calls to Write and Close must not overlap.
int FFFileWriter::Write(const STREAM_FRAME &frame)
{
    if (m_closed)
        return -1;
    if (!m_keySeen && !IsVideoKeyFrame(frame))
        return 0;
    if (m_plainFile)
        return -1;  // no container for the name: nothing can be written
    const std::int64_t t = StreamFrameMs(frame);
    switch (frame.mediaType) {
    case STREAM_MEDIA_VIDEO:
        return WriteVideo(frame, t);
    case STREAM_MEDIA_AUDIO:
        return WriteAudio(frame, t);
    default:
        return -1;
    }
}

// Leaves m_keySeen false when the parameter sets are missing or the start fails, so the next key
// frame gets another attempt. On success this same frame becomes the first packet, at time 0.
int FFFileWriter::StartFile(const STREAM_FRAME &frame, std::int64_t t)
{
    const AVCodecID id = Lookup(kVideoCodecs, frame.codec);
    if (id == AV_CODEC_ID_NONE) {
        m_keySeen = true;  // a JPEG stream never gets a file
        return 0;
    }
    const std::vector<std::uint8_t> extradata = ParameterSets(frame.codec, frame.payload, frame.length);
    if (extradata.empty()) {
        qCDebug(lcMedia, "key frame without its parameter sets; waiting for the next one");
        return 0;
    }
    FileWriterOpenParam param;
    param.videoCodecId = id;
    param.width = frame.width;
    param.height = frame.height;
    param.timeBaseNum = 1;
    param.timeBaseDen = 30;
    param.gopSize = 30;
    param.audioCodecId = AV_CODEC_ID_AAC;
    param.audioChannels = kAacChannels;
    param.audioSampleRate = kAacSampleRate;
    param.SetVideoExtradata(extradata.data(), int(extradata.size()));
    if (Open(m_path.c_str(), param) < 0)
        return -1;
    m_keySeen = true;
    if (m_plainFile)
        return -1;
    // The result is not needed here: without an encoder AddStreams makes no audio stream, and the
    // check below gives the file up.
    OpenAacEncoder(kAacSampleRate, kAacChannels);
    AddStreams(param);
    if (!m_video || !m_audio || !WriteHeader() || !m_headerWritten) {
        // Nothing may reach a muxer without its header: start over at the
        // next key frame.
        ReleaseOutput(true);
        m_keySeen = false;
        return -1;
    }
    // The zero point of both tracks. Later frames with an earlier time are refused, as they would
    // get negative timestamps.
    m_ptsStartMs = m_dtsStartMs = t;
    m_hasDts[0] = m_hasDts[1] = false;
    if (!m_packet)
        m_packet = av_packet_alloc();
    av_packet_unref(m_packet);
    // The packet only borrows the payload and has no buffer reference, so unreferencing it frees
    // nothing of the caller's. The data has to stay valid just until WritePacket returns.
    m_packet->data = const_cast<std::uint8_t *>(frame.payload);
    m_packet->size = int(frame.length);
    m_packet->pts = m_packet->dts = 0;
    m_packet->flags = AV_PKT_FLAG_KEY;
    return WritePacket(m_video);
}

int FFFileWriter::WriteVideo(const STREAM_FRAME &frame, std::int64_t t)
{
    // Reached without a header when the codec has no file form: each key frame is offered to
    // StartFile again and the others are skipped.
    if (!m_headerWritten)
        return IsVideoKeyFrame(frame) ? StartFile(frame, t) : 0;
    if (!m_video)
        return -1;
    if (t < m_ptsStartMs)
        return -1;
    av_packet_unref(m_packet);
    m_packet->data = const_cast<std::uint8_t *>(frame.payload);
    m_packet->size = int(frame.length);
    if (frame.media.video.keyFrame == 1)
        m_packet->flags |= AV_PKT_FLAG_KEY;
    const AVRational tb = m_video->time_base;
    // Milliseconds to stream ticks, multiplying first to keep precision: 40 ms at a time base of
    // 1/15360 gives 40 * 15360 / 1000 = 614 ticks.
    m_packet->pts = (t - m_ptsStartMs) * tb.den / 1000 / tb.num;
    m_packet->dts = (t - m_dtsStartMs) * tb.den / 1000 / tb.num;
    return WritePacket(m_video);
}

int FFFileWriter::WriteAudio(const STREAM_FRAME &frame, std::int64_t t)
{
    if (!m_headerWritten || !m_audio || !m_encoder)
        return -1;
    if (t < m_ptsStartMs)
        return -1;
    if (!m_decoder) {
        const AVCodecID id = Lookup(kAudioCodecs, frame.codec);
        if (id == AV_CODEC_ID_NONE)
            return 0;
        if (!OpenAudioDecoder(id, int(frame.sampleRate), int(frame.media.bitRate)))
            return 0;
    }
    if (!DecodeAudio(frame, t))
        return 0;
    return EncodeQueued(false);
}

// True when at least one decoded block reached the queue. The decoder is emptied each time, so it
// is ready for the next packet.
bool FFFileWriter::DecodeAudio(const STREAM_FRAME &frame, std::int64_t t)
{
    if (!frame.payload || frame.length == 0)
        return false;
    av_packet_unref(m_decodePacket);
    m_decodePacket->data = const_cast<std::uint8_t *>(frame.payload);
    m_decodePacket->size = int(frame.length);
    if (avcodec_send_packet(m_decoder, m_decodePacket) < 0)
        return false;
    bool queued = false;
    while (avcodec_receive_frame(m_decoder, m_decodedFrame) >= 0) {
        // QueueSamples stands on the left of the || so that it runs for every decoded frame, even
        // after one has been queued.
        queued = QueueSamples(m_decodedFrame, t) || queued;
        av_frame_unref(m_decodedFrame);
    }
    return queued;
}

bool FFFileWriter::QueueSamples(const AVFrame *decoded, std::int64_t t)
{
    if (decoded->nb_samples <= 0)
        return false;
    const int channels = decoded->ch_layout.nb_channels;
    // Set up from what the decoder really delivers, not from what the device announced, and again
    // whenever format, rate or channel count changes.
    if (!m_resampler || m_resamplerFormat != decoded->format ||
        m_resamplerRate != decoded->sample_rate || m_resamplerChannels != channels) {
        swr_free(&m_resampler);
        // av_channel_layout_copy frees what the target holds first, so
        // both start empty rather than with stack garbage.
        AVChannelLayout out{};
        av_channel_layout_default(&out, kAacChannels);
        AVChannelLayout in{};
        if (av_channel_layout_check(&decoded->ch_layout))
            av_channel_layout_copy(&in, &decoded->ch_layout);
        else
            av_channel_layout_default(&in, channels > 0 ? channels : 1);
        const int err = swr_alloc_set_opts2(&m_resampler, &out, AV_SAMPLE_FMT_FLTP, kAacSampleRate,
                                            &in, AVSampleFormat(decoded->format),
                                            decoded->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        if (err < 0 || swr_init(m_resampler) < 0) {
            qCWarning(lcMedia, "audio resampler set-up failed");
            swr_free(&m_resampler);
            return false;
        }
        m_resamplerFormat = decoded->format;
        m_resamplerRate = decoded->sample_rate;
        m_resamplerChannels = channels;
    }
    // An upper bound that includes samples the resampler still holds back; swr_convert may deliver
    // fewer, or none yet.
    const int room = swr_get_out_samples(m_resampler, decoded->nb_samples);
    if (room <= 0)
        return false;
    m_converted.resize(size_t(room));
    // Planar float wants one pointer per channel, so this single plane relies on kAacChannels
    // being 1.
    std::uint8_t *out[1] = {reinterpret_cast<std::uint8_t *>(m_converted.data())};
    const int got = swr_convert(m_resampler, out, room,
                                const_cast<const std::uint8_t **>(decoded->extended_data),
                                decoded->nb_samples);
    if (got <= 0)
        return false;
    if (!m_audioPtsSet) {
        // The audio track starts at its first frame's time.
        m_audioPts = (t - m_ptsStartMs) * kAacSampleRate / 1000;
        m_audioPtsSet = true;
    }
    return av_audio_fifo_write(m_fifo, reinterpret_cast<void **>(out), got) == got;
}

// Encodes whole blocks and leaves the rest queued: of 2500 samples at a block of 1024, two blocks
// go out and 452 wait. With flush the short block goes too. The encoder accepts no input after a
// flush, so only Close asks for one.
int FFFileWriter::EncodeQueued(bool flush)
{
    const int block = m_encoder->frame_size;
    int result = 0;
    while (av_audio_fifo_size(m_fifo) >= block || (flush && av_audio_fifo_size(m_fifo) > 0)) {
        const int n = std::min(block, av_audio_fifo_size(m_fifo));
        // The encoder may still hold a reference to the previous block; this gives the frame fresh
        // buffers instead of overwriting samples in use.
        if (av_frame_make_writable(m_encodeFrame) < 0)
            return -1;
        m_encodeFrame->nb_samples = n;
        if (av_audio_fifo_read(m_fifo, reinterpret_cast<void **>(m_encodeFrame->data), n) != n)
            return -1;
        m_encodeFrame->pts = m_audioPts;
        m_audioPts += n;
        if (avcodec_send_frame(m_encoder, m_encodeFrame) < 0)
            return -1;
        if (DrainEncoder() < 0)
            result = -1;
    }
    if (flush) {
        avcodec_send_frame(m_encoder, nullptr);
        if (DrainEncoder() < 0)
            result = -1;
    }
    return result;
}

int FFFileWriter::DrainEncoder()
{
    int result = 0;
    AVPacket *encoded = av_packet_alloc();
    if (!encoded)
        return -1;
    // Ends when the encoder wants more input or, after a flush, has nothing left. A failed write
    // is remembered, but draining goes on.
    while (avcodec_receive_packet(m_encoder, encoded) >= 0) {
        av_packet_rescale_ts(encoded, m_encoder->time_base, m_audio->time_base);
        av_packet_unref(m_packet);
        av_packet_move_ref(m_packet, encoded);
        if (!m_video)
            m_packet->flags |= AV_PKT_FLAG_KEY;
        if (WritePacket(m_audio) < 0)
            result = -1;
    }
    av_packet_free(&encoded);
    return result;
}

// Takes m_packet with data and times already in the stream's time base, and leaves it blank. That
// reset clears flags and duration too, which the next video packet counts on.
int FFFileWriter::WritePacket(AVStream *stream)
{
    const int slot = stream == m_video ? 0 : 1;
    // The muxer takes only increasing decoding times; frames in one
    // millisecond, or a device clock that steps back, get the next tick.
    if (m_hasDts[slot] && m_packet->dts <= m_lastDts[slot])
        m_packet->dts = m_lastDts[slot] + 1;
    if (m_packet->pts < m_packet->dts)
        m_packet->pts = m_packet->dts;
    // The muxer gives the last sample the duration of its packet: the last
    // frame interval stands in for the unknown next one.
    if (slot == 0 && m_packet->duration <= 0) {
        // Taken after the dts correction, so it is at least 1. The first frame gets 1/30 s, which
        // is 512 ticks at 1/15360.
        m_packet->duration = m_hasDts[0] ? m_packet->dts - m_lastDts[0]
                                         : av_rescale_q(1, AVRational{1, 30}, stream->time_base);
    }
    m_lastDts[slot] = m_packet->dts;
    m_hasDts[slot] = true;
    m_packet->stream_index = stream->index;
    const int err = av_write_frame(m_output, m_packet);
    av_packet_unref(m_packet);
    if (err < 0) {
        qCWarning(lcMedia, "av_write_frame::Error = %d\n", err);
        return -1;
    }
    return 0;
}

// Ends the output, the streams and the encoder but keeps the audio decoder, so it serves both a
// failed start and Close. removeFile deletes the headerless file of a failed start.
void FFFileWriter::ReleaseOutput(bool removeFile)
{
    std::lock_guard<std::mutex> locker(SetupMutex());
    if (m_output) {
        // A trailer is valid only after a header, and it must be written before the I/O context is
        // closed.
        if (m_headerWritten)
            av_write_trailer(m_output);
        if (!(m_output->oformat->flags & AVFMT_NOFILE))
            avio_closep(&m_output->pb);
        avformat_free_context(m_output);
        m_output = nullptr;
        if (removeFile)
            QFile::remove(QString::fromStdString(m_path));
    }
    m_video = m_audio = nullptr;
    m_headerWritten = false;
    av_packet_free(&m_packet);
    CloseAacEncoder();
}

void FFFileWriter::Close()
{
    if (m_closed)
        return;
    // The encoder must be flushed while the header, streams and output still exist, so this comes
    // before ReleaseOutput.
    m_closed = true;
    // The audio tail: the last partial block and the encoder's delay.
    if (m_headerWritten && m_encoder && m_audio && m_audioPtsSet)
        EncodeQueued(true);
    ReleaseOutput(false);
    {
        // Locked separately, because ReleaseOutput has taken and released the same mutex itself.
        std::lock_guard<std::mutex> locker(SetupMutex());
        if (m_plainFile) {
            std::fclose(m_plainFile);
            m_plainFile = nullptr;
        }
        CloseAudioDecoder();
    }
    FileWriter::Close();
}
