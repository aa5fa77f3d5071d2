// Turns one compressed key frame of a recording into a small BGRA picture
// for the timeline's thumbnail strip. One decoder per playback control
// manager, used on the thread that reports thumbnail frames; every
// decoder's use of FFmpeg is serialised by one lock of the class.
#pragma once

#include <QMutex>

#include <cstdint>

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class ThumbnailDecoder
{
public:
    // The picture the timeline shows: 125 x 78 pixels, 4 bytes each.
    static constexpr int kWidth = 125;
    static constexpr int kHeight = 78;
    static constexpr int kPictureBytes = kWidth * kHeight * 4;

    ThumbnailDecoder() = default;
    ~ThumbnailDecoder();
    ThumbnailDecoder(const ThumbnailDecoder &) = delete;
    ThumbnailDecoder &operator=(const ThumbnailDecoder &) = delete;

    // The FFmpeg codec id for a thumbnail kind of the search callback
    // (8 MJPEG, 13 MPEG-4 part 2, 28 H.264, 174 HEVC); 0 for any other.
    // The kinds keep older FFmpeg numbers, which name other codecs now.
    static int codecForKind(int kind);

    // kind: a thumbnail kind as above; false for any other.
    bool open(int kind);
    void close();
    bool reopen(int kind);
    bool isReady() const;
    int kind() const;

    // Decodes one frame and writes it converted to width x height BGRA into
    // out; a width or height of 0 keeps the decoded size. outSize: the
    // capacity in, the bytes written out; nothing is written when the
    // picture does not fit.
    bool decode(const std::uint8_t *data, int size, int width, int height, std::uint8_t *out, int *outSize);

private:
    void closeLocked();
    bool scalerFor(int srcWidth, int srcHeight, int srcFormat, int width, int height);

    static QMutex s_mutex;

    int m_kind = 0;
    const AVCodec *m_codec = nullptr;
    AVCodecContext *m_context = nullptr;
    SwsContext *m_scaler = nullptr;
    AVFrame *m_frame = nullptr;
    AVFrame *m_outFrame = nullptr;
    AVPacket *m_packet = nullptr;
    // What the scaler was built for: the decoded size and pixel format and
    // the output size. A frame of another format must not be read with the
    // old layout.
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    int m_sourceFormat = -1;
    std::uint8_t *m_outBuffer = nullptr;
    int m_outBufferSize = 0;
    int m_outWidth = 0;
    int m_outHeight = 0;
    bool m_ready = false;
};
