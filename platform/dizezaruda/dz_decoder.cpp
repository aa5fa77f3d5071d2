// Video and audio decoding over libavcodec, conversion over libswscale and
// libswresample. Frames arrive whole (one access unit, Annex B for H.264 and
// H.265), so no parser runs; the contexts decode with one thread and low
// delay so that a frame's picture comes out of the call that fed it.

#include "dz_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace dizezaruda {

namespace {

// AV_PIX_FMT_NONE marks an unknown code; SetVideoOutput and PictureBytes use it as their validity
// check.
AVPixelFormat OutputPixelFormat(int code)
{
    switch (code) {
    case DZ_OUT_YUV420P: return AV_PIX_FMT_YUV420P;
    // In memory the bytes run blue, green, red, alpha, which a little-endian machine reads as the
    // 32-bit word 0xAARRGGBB.
    case DZ_OUT_RGB32: return AV_PIX_FMT_BGRA;
    case DZ_OUT_RGB24: return AV_PIX_FMT_RGB24;
    case DZ_OUT_YUYV: return AV_PIX_FMT_YUYV422;
    case DZ_OUT_RGBA: return AV_PIX_FMT_RGBA;
    case DZ_OUT_BGR24: return AV_PIX_FMT_BGR24;
    default: return AV_PIX_FMT_NONE;
    }
}

// The colour-space type the plug-ins use for each output code; the default
// output has no number of its own there and is not reported.
int ColourSpaceOf(int code)
{
    switch (code) {
    case DZ_OUT_YUV420P: return 4;
    case DZ_OUT_YUYV: return 32;
    case DZ_OUT_RGB24: return 64;
    case DZ_OUT_RGBA: return 256;
    case DZ_OUT_BGR24: return 512;
    default: return 0;
    }
}

// An unknown codec gives AV_CODEC_ID_NONE, for which no decoder is found, so OpenVideo fails
// without a check of its own.
AVCodecID VideoCodecId(int codec)
{
    switch (codec) {
    case DZ_CODEC_JPEG: return AV_CODEC_ID_MJPEG;
    case DZ_CODEC_MPEG4: return AV_CODEC_ID_MPEG4;
    case DZ_CODEC_H264: return AV_CODEC_ID_H264;
    case DZ_CODEC_H265: return AV_CODEC_ID_HEVC;
    default: return AV_CODEC_ID_NONE;
    }
}

// JPEG decoders report the full-range "J" formats, which libswscale wants
// spelled as the plain format plus a range flag.
AVPixelFormat PlainFormat(AVPixelFormat f, bool *fullRange)
{
    // fullRange is only ever raised, never lowered: the caller sets it from the frame's own range
    // flag first, and that value survives for the plain formats.
    switch (f) {
    case AV_PIX_FMT_YUVJ420P: *fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: *fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: *fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: *fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: *fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return f;
    }
}

// Converts between two pictures; returns false when libswscale refuses.
bool Convert(SwsContext **sws, const uint8_t *const srcData[4], const int srcLines[4], int sw,
             int sh, AVPixelFormat sf, bool srcFull, uint8_t *dst, int dw, int dh, AVPixelFormat df)
{
    *sws = sws_getCachedContext(*sws, sw, sh, sf, dw, dh, df, SWS_BILINEAR, nullptr, nullptr,
                                nullptr);
    // The cached call reuses the context while sizes and formats match, and otherwise frees it and
    // makes another. Its result is stored even when null, so the caller never keeps a freed
    // pointer.
    if (!*sws)
        return false;
    // The present details are read first and handed back unchanged except for the source range. If
    // they cannot be read, the context converts with its defaults.
    int *inv = nullptr, *table = nullptr, srcRange = 0, dstRange = 0, bright = 0, contrast = 0,
        sat = 0;
    // Setting the details rebuilds the conversion tables: only when the range changes.
    if (sws_getColorspaceDetails(*sws, &inv, &srcRange, &table, &dstRange, &bright, &contrast,
                                 &sat) >= 0
        && srcRange != (srcFull ? 1 : 0)) {
        sws_setColorspaceDetails(*sws, inv, srcFull ? 1 : 0, table, dstRange, bright, contrast,
                                 sat);
    }
    uint8_t *dstData[4];
    int dstLines[4];
    // Alignment 1 packs the rows without padding, the same layout PictureBytes measures; dst must
    // hold that many bytes.
    if (av_image_fill_arrays(dstData, dstLines, dst, df, dw, dh, 1) < 0)
        return false;
    // sws_scale returns the number of rows written, so anything but the full height counts as a
    // failure.
    return sws_scale(*sws, srcData, srcLines, 0, sh, dstData, dstLines) == dh;
}

// Line blend of a full-size plane: each row becomes (above + 2 * row + below) / 4.
void BlendPlane(uint8_t *plane, int width, int height)
{
    // The first and last rows lack a neighbour and stay as they are, so a plane of one or two rows
    // has nothing to blend.
    if (height < 3)
        return;
    // The plane is changed in place, so the row above is already blended when it is needed; prev
    // keeps its original values.
    std::vector<uint8_t> prev(plane, plane + width);
    for (int y = 1; y < height - 1; ++y) {
        uint8_t *row = plane + static_cast<size_t>(y) * width;
        const uint8_t *below = row + width;
        for (int x = 0; x < width; ++x) {
            const uint8_t cur = row[x];
            // The added 2 rounds to nearest: 10 above, 20 here and 40 below give 92 / 4 = 23.
            row[x] = static_cast<uint8_t>((prev[x] + 2 * cur + below[x] + 2) / 4);
            prev[x] = cur;
        }
    }
}

// Rotates a full-size plane by a quarter turn into dst (height x width).
void RotatePlane(const uint8_t *src, int width, int height, uint8_t *dst, bool clockwise)
{
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The turned plane has rows of height pixels. In a plane 4 wide and 2 high, the top
            // left pixel goes clockwise to column 1 of row 0, the top right corner of the 2 by 4
            // result.
            const int dx = clockwise ? height - 1 - y : y;
            const int dy = clockwise ? x : width - 1 - x;
            dst[static_cast<size_t>(dy) * height + dx] = src[static_cast<size_t>(y) * width + x];
        }
    }
}

} // namespace

int PixelFormatOf(int code)
{
    const AVPixelFormat f = OutputPixelFormat(code);
    return f == AV_PIX_FMT_NONE ? -1 : int(f);
}

// Size of a tightly packed picture: 640 x 480 takes 460800 bytes as YUV420P and 1228800 as RGB32.
// Zero stands for every kind of failure, so callers test one value.
int PictureBytes(int code, int width, int height)
{
    const AVPixelFormat f = OutputPixelFormat(code);
    if (f == AV_PIX_FMT_NONE || width <= 0 || height <= 0)
        return 0;
    const int n = av_image_get_buffer_size(f, width, height, 1);
    return n < 0 ? 0 : n;
}

// Either allocation can fail; Decode checks both pointers before it uses them.
CDzDecoder::CDzDecoder()
{
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
}

// Takes no lock, so no other thread may still be inside the decoder.
CDzDecoder::~CDzDecoder()
{
    CloseVideo();
    CloseAudio();
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
}

// Waits for a running Decode and takes effect with the next one. The stored picture keeps its own
// code in m_picFormat, so it stays readable after the change.
bool CDzDecoder::SetVideoOutput(int code)
{
    if (OutputPixelFormat(code) == AV_PIX_FMT_NONE)
        return false;
    std::lock_guard<std::mutex> lock(m_decodeMutex);
    m_outputCode = code;
    return true;
}

// The stored picture is left alone and can still be fetched. The free calls accept null, so
// closing what was never opened is harmless.
void CDzDecoder::CloseVideo()
{
    avcodec_free_context(&m_video);
    sws_freeContext(m_sws);
    m_sws = nullptr;
    m_videoCodec = -1;
}

// m_swrLayout describes the input of m_swr, so the two are released together.
void CDzDecoder::CloseAudio()
{
    avcodec_free_context(&m_audio);
    swr_free(&m_swr);
    av_channel_layout_uninit(&m_swrLayout);
    m_audioCodec = -1;
}

// The context is kept while the codec stays the same: H.264, H.265 and MPEG-4 pictures may refer
// to earlier ones, which a new context would not have.
bool CDzDecoder::OpenVideo(int codec)
{
    if (m_video && m_videoCodec == codec)
        return true;
    CloseVideo();
    const AVCodec *dec = avcodec_find_decoder(VideoCodecId(codec));
    if (!dec)
        return false;
    m_video = avcodec_alloc_context3(dec);
    if (!m_video)
        return false;
    // Both settings have to be in place before avcodec_open2.
    m_video->thread_count = 1;
    m_video->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(m_video, dec, nullptr) < 0) {
        avcodec_free_context(&m_video);
        return false;
    }
    m_videoCodec = codec;
    return true;
}

// In an audio frame, width carries the sample rate, and height the bits per sample for PCM or the
// bit rate for G.726. The decoder is reopened when one of these, the codec or the AAC
// configuration changes.
bool CDzDecoder::OpenAudio(const DZ_FRAME &frame)
{
    const int clock = frame.width > 0 ? frame.width : 8000;
    // A copy, because it is compared with later frames after this frame's memory may be gone. For
    // other codecs it stays empty, so their config bytes never cause a reopening.
    const std::vector<uint8_t> config =
        (frame.codec == DZ_CODEC_AAC && frame.config && frame.configLength > 0)
            ? std::vector<uint8_t>(frame.config, frame.config + frame.configLength)
            : std::vector<uint8_t>();
    if (m_audio && m_audioCodec == frame.codec && m_audioClock == clock &&
        m_audioRate == frame.height && m_audioConfig == config)
        return true;
    CloseAudio();

    AVCodecID id = AV_CODEC_ID_NONE;
    switch (frame.codec) {
    // Only 8 selects unsigned bytes; every other value, zero included, is taken as signed 16-bit
    // little-endian.
    case DZ_CODEC_PCM: id = frame.height == 8 ? AV_CODEC_ID_PCM_U8 : AV_CODEC_ID_PCM_S16LE; break;
    case DZ_CODEC_G711U: id = AV_CODEC_ID_PCM_MULAW; break;
    case DZ_CODEC_G711A: id = AV_CODEC_ID_PCM_ALAW; break;
    case DZ_CODEC_G726: id = AV_CODEC_ID_ADPCM_G726; break;
    case DZ_CODEC_AAC: id = AV_CODEC_ID_AAC; break;
    default: return false;
    }
    const AVCodec *dec = avcodec_find_decoder(id);
    if (!dec)
        return false;
    m_audio = avcodec_alloc_context3(dec);
    if (!m_audio)
        return false;
    // Raw PCM and G.711 data carry no header, so the decoder depends on the rate and the single
    // channel set here. DecodeAudio still reads both from each decoded frame.
    m_audio->sample_rate = clock;
    av_channel_layout_default(&m_audio->ch_layout, 1);
    if (frame.codec == DZ_CODEC_G726) {
        // Devices give the bit rate in bit/s, some in kbit/s.
        int bitRate = frame.height > 0 && frame.height < 100 ? frame.height * 1000 : frame.height;
        // Covers a missing rate. The code size is then bit rate over sample rate, kept within 2 to
        // 5 bits: a height of 32 becomes 32000, and at 8000 Hz (32000 + 4000) / 8000 gives 4.
        if (bitRate <= 0)
            bitRate = 32000;
        // Both numbers are the sender's: summed wide, so no rate overflows.
        m_audio->bits_per_coded_sample =
            int(std::clamp<int64_t>((int64_t(bitRate) + clock / 2) / clock, 2, 5));
        m_audio->bit_rate = bitRate;
    }
    if (!config.empty()) {
        // avcodec_free_context frees extradata, so it must come from libavutil's allocator and not
        // point into config. The zeroed padding is there for readers that run past the end.
        m_audio->extradata = static_cast<uint8_t *>(
            av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!m_audio->extradata) {
            CloseAudio();
            return false;
        }
        memcpy(m_audio->extradata, config.data(), config.size());
        m_audio->extradata_size = static_cast<int>(config.size());
    }
    if (avcodec_open2(m_audio, dec, nullptr) < 0) {
        CloseAudio();
        return false;
    }
    // Recorded only after a successful open, and with the frame's raw height rather than the
    // derived bit rate, because that is what the check at the top compares.
    m_audioCodec = frame.codec;
    m_audioClock = clock;
    m_audioRate = frame.height;
    m_audioConfig = config;
    return true;
}

// Both decode methods send one packet here and then receive until nothing is left, which leaves
// the decoder ready for the next packet.
bool CDzDecoder::SendPacket(AVCodecContext *ctx, const DZ_FRAME &frame)
{
    // libavcodec reads past the end of the data by up to the padding size.
    m_input.assign(frame.data, frame.data + frame.length);
    m_input.resize(static_cast<size_t>(frame.length) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    av_packet_unref(m_packet);
    // The packet only borrows m_input. With no reference-counted buffer attached, libavcodec
    // copies whatever it must keep, so the next call may overwrite m_input.
    m_packet->data = m_input.data();
    m_packet->size = frame.length;
    return avcodec_send_packet(ctx, m_packet) >= 0;
}

// Decodes one frame at a time: the mutex guards the contexts and the packet, frame and work
// buffers that video and audio share. Audio gives false while m_decodeAudio is off.
bool CDzDecoder::Decode(const DZ_FRAME &frame, DZ_PICTURE_DESC *desc, DZ_DECODE_OPTIONS *options)
{
    if (!frame.data || frame.length <= 0 || !m_packet || !m_frame)
        return false;
    std::lock_guard<std::mutex> lock(m_decodeMutex);
    if (frame.media == DZ_MEDIA_VIDEO)
        return DecodeVideo(frame, desc, options);
    if (frame.media == DZ_MEDIA_AUDIO && m_decodeAudio)
        return DecodeAudio(frame, desc, options);
    return false;
}

bool CDzDecoder::DecodeVideo(const DZ_FRAME &frame, DZ_PICTURE_DESC *desc,
                             DZ_DECODE_OPTIONS *options)
{
    if (!OpenVideo(frame.codec) || !SendPacket(m_video, frame))
        return false;
    bool got = false;
    // Keep the last picture when a packet yields more than one.
    while (avcodec_receive_frame(m_video, m_frame) >= 0) {
        // The wanted size is read before size.out is filled in further down. Without desc it is 0
        // x 0, which StorePicture takes as the picture's own size.
        const int wantW = desc ? desc->size.in.wantWidth : 0;
        const int wantH = desc ? desc->size.in.wantHeight : 0;
        const int filters = options ? options->filters : 0;
        got = StorePicture(m_frame, wantW, wantH, filters);
        av_frame_unref(m_frame);
    }
    if (!got)
        return false;

    {
        // Held until delivery ends, so desc and the callbacks describe the same picture.
        // desc->data points into m_picture and is no copy: a later Decode reuses that memory.
        std::lock_guard<std::recursive_mutex> picture(m_pictureMutex);
        if (desc) {
            desc->width = m_picWidth;
            desc->height = m_picHeight;
            desc->format = m_picFormat;
            desc->serial = m_serial;
            DZ_PICTURE p;
            FillPicture(&p);
            desc->size.out.lineSize = p.lineSize[0];
            desc->size.out.bufferSize = static_cast<int>(m_picture.size());
            desc->data = m_picture.data();
        }
        if (options)
            options->colourSpace = ColourSpaceOf(m_picFormat);
        // Callbacks run on the decoding thread with both mutexes held. They may call GetPicture or
        // GetImage, as the picture lock is recursive, but not Decode, SetVideoOutput or
        // SetFisheyePosition, which would lock m_decodeMutex a second time.
        Deliver();
    }
    return true;
}

// Converts into the spare buffer and swaps it in at the end, so a failure on the way leaves the
// current picture and its serial untouched.
bool CDzDecoder::StorePicture(const AVFrame *src, int wantWidth, int wantHeight, int filters)
{
    const int sw = src->width, sh = src->height;
    if (sw <= 0 || sh <= 0)
        return false;
    bool full = src->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat sf = PlainFormat(static_cast<AVPixelFormat>(src->format), &full);
    const int code = m_outputCode;
    const AVPixelFormat df = OutputPixelFormat(code);
    const bool rotate = (filters & (DZ_FILTER_ROTATE_CW90 | DZ_FILTER_ROTATE_ACW90)) != 0;
    const bool blend = (filters & DZ_FILTER_DEINTERLACE) != 0;
    // The picture's own size is that after the turn: 1920 x 1080 becomes 1080 x 1920. A wanted
    // size counts only if both numbers are positive, and it too means the turned picture.
    const int ownW = rotate ? sh : sw, ownH = rotate ? sw : sh;
    const int dw = (wantWidth > 0 && wantHeight > 0) ? wantWidth : ownW;
    const int dh = (wantWidth > 0 && wantHeight > 0) ? wantHeight : ownH;
    const int bytes = PictureBytes(code, dw, dh);
    if (bytes <= 0)
        return false;

    // The picture before the current one lends its buffer: no allocation
    // and no clearing per picture. Only this thread (under the decode
    // mutex) touches it, readers see the current picture alone.
    std::vector<uint8_t> &out = m_spare;
    // The vector's size is always the exact picture size; GetImage and bufferSize depend on that.
    out.resize(static_cast<size_t>(bytes));
    if (!rotate && !blend) {
        // A plain copy is enough only when format, size and range all match. Full-range pictures
        // go through Convert, which compresses the range.
        if (sf == df && sw == dw && sh == dh && !full) {
            if (av_image_copy_to_buffer(out.data(), bytes, src->data, src->linesize, sf, sw, sh,
                                        1) < 0)
                return false;
        } else if (!Convert(&m_sws, src->data, src->linesize, sw, sh, sf, full, out.data(), dw, dh,
                            df)) {
            return false;
        }
    } else {
        // Filters work on full-size planes: source -> YUV 4:4:4, blend,
        // rotate, then on to the output format and size.
        const size_t plane = static_cast<size_t>(sw) * sh;
        m_scratch.resize(plane * 3);
        // A context of its own: m_sws serves the second conversion, and sharing it between two
        // sets of formats would rebuild it twice per picture.
        SwsContext *first = nullptr;
        const bool ok = Convert(&first, src->data, src->linesize, sw, sh, sf, full,
                                m_scratch.data(), sw, sh, AV_PIX_FMT_YUV444P);
        sws_freeContext(first);
        if (!ok)
            return false;
        // Has to come before the turn, since afterwards the source's lines are columns and
        // BlendPlane would mix the wrong neighbours.
        if (blend) {
            for (int i = 0; i < 3; ++i)
                BlendPlane(m_scratch.data() + i * plane, sw, sh);
        }
        int pw = sw, ph = sh;
        if (rotate) {
            std::vector<uint8_t> turned(plane * 3);
            // If both directions are set, clockwise wins.
            const bool cw = (filters & DZ_FILTER_ROTATE_CW90) != 0;
            for (int i = 0; i < 3; ++i)
                RotatePlane(m_scratch.data() + i * plane, sw, sh, turned.data() + i * plane, cw);
            m_scratch.swap(turned);
            std::swap(pw, ph);
        }
        const uint8_t *planes[4] = {m_scratch.data(), m_scratch.data() + plane,
                                    m_scratch.data() + 2 * plane, nullptr};
        const int lines[4] = {pw, pw, pw, 0};
        // The range is passed as limited because the first conversion has already brought
        // full-range input down.
        if (!Convert(&m_sws, planes, lines, pw, ph, AV_PIX_FMT_YUV444P, false, out.data(), dw, dh,
                     df))
            return false;
    }

    // Taken only now, so readers wait for a swap and a few assignments and not for the conversion.
    std::lock_guard<std::recursive_mutex> picture(m_pictureMutex);
    m_picture.swap(m_spare);
    m_picWidth = dw;
    m_picHeight = dh;
    m_picFormat = code;
    ++m_serial;
    return true;
}

// Collects all sound of one packet in m_pcm as interleaved 16-bit samples. A packet that yields
// none gives false.
bool CDzDecoder::DecodeAudio(const DZ_FRAME &frame, DZ_PICTURE_DESC *desc,
                             DZ_DECODE_OPTIONS *options)
{
    if (!OpenAudio(frame) || !SendPacket(m_audio, frame))
        return false;
    m_pcm.clear();
    int channels = 0, rate = 0;
    while (avcodec_receive_frame(m_audio, m_frame) >= 0) {
        channels = m_frame->ch_layout.nb_channels;
        rate = m_frame->sample_rate;
        const int samples = m_frame->nb_samples;
        if (channels <= 0 || samples <= 0) {
            av_frame_unref(m_frame);
            continue;
        }
        // Two bytes per sample: 1024 stereo frames take 4096 bytes.
        const size_t bytes = static_cast<size_t>(samples) * channels * 2;
        const size_t at = m_pcm.size();
        m_pcm.resize(at + bytes);
        if (m_frame->format == AV_SAMPLE_FMT_S16) {
            memcpy(m_pcm.data() + at, m_frame->data[0], bytes);
        } else {
            // A converter made for other channels reads planes this frame
            // does not have.
            if (m_swr && (m_swrFormat != m_frame->format || m_swrRate != rate ||
                          av_channel_layout_compare(&m_swrLayout, &m_frame->ch_layout) != 0)) {
                swr_free(&m_swr);
                av_channel_layout_uninit(&m_swrLayout);
            }
            // The converter changes only the sample format. Rate and layout are the same on both
            // sides, so samples out equal samples in and nothing is held back.
            if (!m_swr) {
                if (swr_alloc_set_opts2(&m_swr, &m_frame->ch_layout, AV_SAMPLE_FMT_S16, rate,
                                        &m_frame->ch_layout,
                                        static_cast<AVSampleFormat>(m_frame->format), rate, 0,
                                        nullptr) < 0 ||
                    swr_init(m_swr) < 0 ||
                    av_channel_layout_copy(&m_swrLayout, &m_frame->ch_layout) < 0) {
                    // Without a converter this frame is skipped and the space reserved for it is
                    // given back; sound from earlier frames of the packet is kept.
                    swr_free(&m_swr);
                    av_frame_unref(m_frame);
                    m_pcm.resize(at);
                    continue;
                }
                m_swrFormat = m_frame->format;
                m_swrRate = rate;
            }
            uint8_t *dst = m_pcm.data() + at;
            const int done = swr_convert(m_swr, &dst, samples,
                                         const_cast<const uint8_t **>(m_frame->extended_data),
                                         samples);
            // Shrinks to what was really converted; a negative result counts as nothing.
            m_pcm.resize(at + static_cast<size_t>(std::max(done, 0)) * channels * 2);
        }
        av_frame_unref(m_frame);
    }
    if (m_pcm.empty())
        return false;
    // For sound the picture fields change meaning: width is the channel count, height the sample
    // rate, format the bits per sample. data stays valid until the next audio frame is decoded.
    if (desc) {
        desc->width = channels;
        desc->height = rate;
        desc->format = 16;
        desc->serial = 0;
        desc->size.out.lineSize = static_cast<int>(m_pcm.size());
        desc->size.out.bufferSize = static_cast<int>(m_pcm.size());
        desc->data = m_pcm.data();
    }
    if (options) {
        options->channels = channels;
        options->sampleRate = rate;
    }
    return true;
}

// The caller must hold m_pictureMutex. The planes point into m_picture, and they stay null when
// there is no picture yet.
void CDzDecoder::FillPicture(DZ_PICTURE *p) const
{
    memset(p, 0, sizeof(*p));
    p->width = m_picWidth;
    p->height = m_picHeight;
    p->format = m_picFormat;
    p->serial = m_serial;
    uint8_t *data[4] = {};
    int lines[4] = {};
    if (m_picture.empty() ||
        av_image_fill_arrays(data, lines, const_cast<uint8_t *>(m_picture.data()),
                             OutputPixelFormat(m_picFormat), m_picWidth, m_picHeight, 1) < 0)
        return;
    for (int i = 0; i < 3; ++i) {
        p->plane[i] = data[i];
        p->lineSize[i] = lines[i];
    }
}

// The pointers outlive the lock taken here, while later decoding reuses the buffer; GetImage gives
// a copy instead.
bool CDzDecoder::GetPicture(DZ_PICTURE *picture)
{
    if (!picture)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_pictureMutex);
    if (m_picture.empty())
        return false;
    FillPicture(picture);
    return true;
}

// Width and Height lock separately, so a new picture may come between the two calls; GetPicture
// returns both from one picture.
int CDzDecoder::Width()
{
    std::lock_guard<std::recursive_mutex> lock(m_pictureMutex);
    return m_picWidth;
}

int CDzDecoder::Height()
{
    std::lock_guard<std::recursive_mutex> lock(m_pictureMutex);
    return m_picHeight;
}

// Copies the packed picture and returns its size. No picture, a null buffer or one that is too
// small all give 0, with nothing written.
int CDzDecoder::GetImage(uint8_t *buffer, int bufferSize)
{
    std::lock_guard<std::recursive_mutex> lock(m_pictureMutex);
    if (m_picture.empty())
        return 0;
    const int bytes = static_cast<int>(m_picture.size());
    if (!buffer || bufferSize < bytes)
        return 0;
    memcpy(buffer, m_picture.data(), m_picture.size());
    return bytes;
}

void CDzDecoder::Deliver()
{
    // Callbacks run from a copy with m_callbackMutex released, so one of them may add or remove
    // entries without a deadlock or a broken loop. An entry removed during the round can still be
    // called from the copy.
    std::vector<Callback> copy;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        copy = m_callbacks;
    }
    if (copy.empty())
        return;
    // All callbacks get this one local description, so they must not keep its address after they
    // return.
    DZ_PICTURE p;
    FillPicture(&p);
    for (const Callback &c : copy) {
        if (c.callback)
            c.callback(c.surface, c.view, &p);
    }
}

// View and surface together are the key. A second entry for the same pair is refused;
// UpdateCallback replaces its function.
bool CDzDecoder::AddCallback(unsigned int view, void *surface, DZ_PICTURE_CALLBACK callback)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    for (const Callback &c : m_callbacks) {
        if (c.view == view && c.surface == surface)
            return false;
    }
    m_callbacks.push_back({view, surface, callback});
    return true;
}

// Does not wait for a running delivery, which may still call the old function from its copy.
bool CDzDecoder::UpdateCallback(unsigned int view, void *surface, DZ_PICTURE_CALLBACK callback)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    for (Callback &c : m_callbacks) {
        if (c.view == view && c.surface == surface) {
            c.callback = callback;
            return true;
        }
    }
    return false;
}

// Returns how many entries remain, whereas RemoveAllCallbacks returns how many were taken out.
unsigned int CDzDecoder::RemoveCallback(unsigned int view, void *surface, bool wait)
{
    size_t left;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        m_callbacks.erase(std::remove_if(m_callbacks.begin(), m_callbacks.end(),
                                         [&](const Callback &c) {
                                             return c.view == view && c.surface == surface;
                                         }),
                          m_callbacks.end());
        left = m_callbacks.size();
    }
    // m_callbackMutex must be free by now: Deliver takes it while the picture lock is held, so the
    // opposite order could deadlock. Without wait, a running delivery may still use the surface
    // after this returns.
    if (wait) {
        // Deliveries run under the picture lock; taking it once lets a
        // running one finish (the lock is recursive, so a callback may
        // remove itself).
        std::lock_guard<std::recursive_mutex> picture(m_pictureMutex);
    }
    return static_cast<unsigned int>(left);
}

int CDzDecoder::RemoveAllCallbacks(bool wait)
{
    size_t removed;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        removed = m_callbacks.size();
        m_callbacks.clear();
    }
    // Waits for a running delivery in the same way as RemoveCallback, again only after the list is
    // unlocked.
    if (wait) {
        std::lock_guard<std::recursive_mutex> picture(m_pictureMutex);
    }
    return static_cast<int>(removed);
}

// Copies six ints as raw bytes, so position must point to at least that many and need not live on.
// Null clears the stored position.
void CDzDecoder::SetFisheyePosition(const void *position)
{
    std::lock_guard<std::mutex> lock(m_decodeMutex);
    if (position) {
        const auto *p = static_cast<const uint8_t *>(position);
        m_fisheye.assign(p, p + 6 * sizeof(int));
    } else {
        m_fisheye.clear();
    }
}

} // namespace dizezaruda
