/*
 * Decodes one compressed picture at a time with FFmpeg and scales it to packed BGRA in the
 * caller's buffer. open() picks the codec for a kind and allocates the context, frames, packet and
 * output buffer; decode() works only after that has succeeded. Each decode runs the codec to its
 * end and flushes it, so no picture depends on an earlier one. The scaler and output buffer are
 * kept between calls and rebuilt when sizes or pixel format change. One static mutex guards the
 * state of all instances.
 */
#include "thumbnaildecoder.h"
#include "playbacklog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QMutexLocker>

#include <cstdio>
#include <cstring>

namespace {

// The thumbnail kinds of the search callback and the codecs they stand for.
struct KindCodec {
    int kind;
    AVCodecID codec;
};
constexpr KindCodec kKindCodecs[] = {
    {8, AV_CODEC_ID_MJPEG},
    {13, AV_CODEC_ID_MPEG4},
    {28, AV_CODEC_ID_H264},
    {174, AV_CODEC_ID_HEVC},
};

// The output buffer is made for this size up front.
constexpr int kOpenWidth = 1920;
constexpr int kOpenHeight = 1080;

} // namespace

// Being static, it lets only one decoder open, decode or close at a time, even across separate
// objects. It is not recursive, so code that holds it must call closeLocked(), not close().
QMutex ThumbnailDecoder::s_mutex;

int ThumbnailDecoder::codecForKind(int kind)
{
    for (const KindCodec &k : kKindCodecs) {
        if (k.kind == kind)
            return int(k.codec);
    }
    // An unlisted kind gives 0, which open() takes as having no decoder.
    return 0;
}

ThumbnailDecoder::~ThumbnailDecoder()
{
    close();
}

bool ThumbnailDecoder::isReady() const
{
    QMutexLocker lock(&s_mutex);
    return m_ready;
}

int ThumbnailDecoder::kind() const
{
    QMutexLocker lock(&s_mutex);
    return m_kind;
}

bool ThumbnailDecoder::open(int kind)
{
    QMutexLocker lock(&s_mutex);
    // Whatever was open goes first, and each later failure closes again, so a failed open leaves
    // the decoder empty and not ready.
    closeLocked();
    const int id = codecForKind(kind);
    m_codec = id ? avcodec_find_decoder(AVCodecID(id)) : nullptr;
    if (!m_codec)
        return false;
    m_context = avcodec_alloc_context3(m_codec);
    m_frame = av_frame_alloc();
    m_outFrame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_context || !m_frame || !m_outFrame || !m_packet) {
        closeLocked();
        return false;
    }
    // No size is set before the first frame: FFmpeg's MJPEG decoder refuses
    // a picture whose size differs from a preset one.
    // One thread: a thumbnail is one key frame at a time, and slice threads
    // only add work (HEVC's wavefronts cost over half as much again).
    m_context->thread_count = 1;
    m_context->thread_type = FF_THREAD_SLICE;
    m_context->workaround_bugs = 0;
    m_context->error_concealment = FF_EC_DEBLOCK;
    m_context->idct_algo = FF_IDCT_AUTO;
    m_context->pix_fmt = AV_PIX_FMT_YUV420P;
    if (avcodec_open2(m_context, m_codec, nullptr) < 0) {
        closeLocked();
        return false;
    }
    // Four bytes a pixel with no row padding: 1920 * 1080 * 4 = 8294400.
    m_outBufferSize = av_image_get_buffer_size(AV_PIX_FMT_BGRA, kOpenWidth, kOpenHeight, 1);
    m_outBuffer = static_cast<std::uint8_t *>(av_malloc(size_t(m_outBufferSize)));
    if (!m_outBuffer) {
        closeLocked();
        return false;
    }
    // Allocates nothing: it only points the output frame's planes into m_outBuffer, which stays
    // separately owned.
    av_image_fill_arrays(m_outFrame->data, m_outFrame->linesize, m_outBuffer, AV_PIX_FMT_BGRA, kOpenWidth,
                         kOpenHeight, 1);
    m_kind = kind;
    m_ready = true;
    return true;
}

void ThumbnailDecoder::close()
{
    QMutexLocker lock(&s_mutex);
    closeLocked();
}

// The caller must hold s_mutex. It may run on a partly opened or already closed decoder, since
// these FFmpeg calls accept null. All but sws_freeContext also reset the pointer they are given,
// hence the explicit null for m_scaler.
void ThumbnailDecoder::closeLocked()
{
    av_freep(&m_outBuffer);
    m_outBufferSize = 0;
    av_frame_free(&m_frame);
    av_frame_free(&m_outFrame);
    av_packet_free(&m_packet);
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    avcodec_free_context(&m_context);
    m_codec = nullptr;
    m_kind = 0;
    m_sourceWidth = m_sourceHeight = 0;
    m_sourceFormat = -1;
    m_outWidth = m_outHeight = 0;
    m_ready = false;
}

bool ThumbnailDecoder::reopen(int kind)
{
    close();
    return open(kind);
}

bool ThumbnailDecoder::scalerFor(int srcWidth, int srcHeight, int srcFormat, int width, int height)
{
    if (m_scaler && srcWidth == m_sourceWidth && srcHeight == m_sourceHeight && srcFormat == m_sourceFormat
        && width == m_outWidth && height == m_outHeight)
        return true;
    // The remembered sizes are cleared before the rebuild, so if any step below fails the next
    // call cannot match them and tries again.
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    m_sourceWidth = m_sourceHeight = m_outWidth = m_outHeight = 0;
    m_sourceFormat = -1;
    const int bytes = av_image_get_buffer_size(AV_PIX_FMT_BGRA, width, height, 1);
    if (bytes <= 0)
        return false;
    // Only a different byte count needs a new buffer. 160x90 and 90x160 both take 57600 bytes and
    // share one, but their row lengths differ, so the frame's pointers and line sizes are set
    // again below in either case.
    if (bytes != m_outBufferSize) {
        av_freep(&m_outBuffer);
        m_outBufferSize = 0;
        m_outBuffer = static_cast<std::uint8_t *>(av_malloc(size_t(bytes)));
        if (!m_outBuffer)
            return false;
        m_outBufferSize = bytes;
    }
    av_image_fill_arrays(m_outFrame->data, m_outFrame->linesize, m_outBuffer, AV_PIX_FMT_BGRA, width, height, 1);
    m_scaler = sws_getContext(srcWidth, srcHeight, AVPixelFormat(srcFormat), width, height, AV_PIX_FMT_BGRA,
                              SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_scaler) {
        std::fputs("Cannot initialize the conversion context!\n", stderr);
        return false;
    }
    m_sourceWidth = srcWidth;
    m_sourceHeight = srcHeight;
    m_sourceFormat = srcFormat;
    m_outWidth = width;
    m_outHeight = height;
    return true;
}

// On entry *outSize is the room in out, on success the bytes written; on failure it is left as it
// was. A width or height of 0 asks for the picture's own size.
bool ThumbnailDecoder::decode(const std::uint8_t *data, int size, int width, int height, std::uint8_t *out,
                              int *outSize)
{
    if (!data || !out || !outSize || size <= 0 || width < 0 || height < 0)
        return false;
    QMutexLocker lock(&s_mutex);
    if (!m_ready)
        return false;

    // One frame in, drained at once: a codec that holds pictures back for
    // reordering hands this one out only when told no more is coming.
    m_packet->data = const_cast<std::uint8_t *>(data);
    m_packet->size = size;
    int sent = avcodec_send_packet(m_context, m_packet);
    // The packet only borrowed the caller's bytes; clearing it leaves no pointer to them after the
    // call.
    m_packet->data = nullptr;
    m_packet->size = 0;
    bool got = false;
    if (sent >= 0 && avcodec_send_packet(m_context, nullptr) >= 0)
        got = avcodec_receive_frame(m_context, m_frame) == 0;
    // Having been told that no more is coming, the codec refuses further packets until flushed, so
    // this runs after a failed decode too.
    avcodec_flush_buffers(m_context);
    if (!got || m_frame->width <= 0 || m_frame->height <= 0 || m_frame->format < 0) {
        if (got)
            av_frame_unref(m_frame);
        qCDebug(lcPlayback) << "Thumbnail decod fail";
        return false;
    }

    const int w = width == 0 || height == 0 ? m_frame->width : width;
    const int h = width == 0 || height == 0 ? m_frame->height : height;
    bool ok = scalerFor(m_frame->width, m_frame->height, m_frame->format, w, h);
    // Checked once scalerFor has set m_outBufferSize for this size, and before anything is written
    // to out.
    if (ok && *outSize < m_outBufferSize)
        ok = false;
    if (ok) {
        const int rows = sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, m_frame->height,
                                   m_outFrame->data, m_outFrame->linesize);
        if (rows < 0) {
            qCDebug(lcPlayback) << "sws_scale Fail";
            ok = false;
        } else {
            std::memcpy(out, m_outBuffer, size_t(m_outBufferSize));
            *outSize = m_outBufferSize;
        }
    }
    // Releases the picture but keeps the frame itself for the next call.
    av_frame_unref(m_frame);
    return ok;
}
