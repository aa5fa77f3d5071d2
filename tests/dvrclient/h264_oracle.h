// FFmpeg's H.264 decoder in process as the oracle: one thread, errors
// explode, no delay, pictures in decode order.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
}

#include "h264/h264dec.h"
#include "h264_subset_encoder.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace h264test {

// The library's internals, which these helpers drive.
using namespace qelint;

// Turns H.264 frames into tightly packed planar pictures through two decoders, FFmpeg's and the
// library's, so that their output can be compared byte for byte. Both roads end in the same copy
// routine, which drops row padding, so a plane index alone gives a sample's position. FFmpeg takes
// Annex B bytes and hands out pictures through a send and drain cycle, with a flush at the end;
// the library's decoder takes NAL descriptors and yields its picture directly. The comparison then
// reports the first sample that differs.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> plane[3];
};

// A 4:2:0 picture copied from its three planes' rows.
inline Picture copyPlanes(int width, int height, const uint8_t *const src[3], const int stride[3])
{
    Picture p;
    p.width = width;
    p.height = height;
    for (int c = 0; c < 3; ++c) {
        // Chroma is halved both ways: 176 x 144 gives 25344 Y bytes and 88 x 72 = 6336 bytes each
        // for U and V.
        const int w = c ? p.width / 2 : p.width, h = c ? p.height / 2 : p.height;
        p.plane[c].resize(size_t(w * h));
        for (int y = 0; y < h; ++y)
            memcpy(&p.plane[c][size_t(y * w)], src[c] + y * stride[c], size_t(w));
    }
    return p;
}

class FfH264 {
public:
    FfH264()
    {
        const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        m_ctx = avcodec_alloc_context3(codec);
        // These settings must be in the context before avcodec_open2, which sets up the decoder
        // from them.
        m_ctx->thread_count = 1;
        m_ctx->err_recognition = AV_EF_EXPLODE;
        m_ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
        m_ok = avcodec_open2(m_ctx, codec, nullptr) == 0;
        m_pkt = av_packet_alloc();
        m_frame = av_frame_alloc();
    }
    ~FfH264()
    {
        av_frame_free(&m_frame);
        av_packet_free(&m_pkt);
        avcodec_free_context(&m_ctx);
    }
    FfH264(const FfH264 &) = delete;
    FfH264 &operator=(const FfH264 &) = delete;

    // One access unit; false on any decoder error.
    bool decode(const std::vector<uint8_t> &annexB, std::vector<Picture> &out)
    {
        if (!m_ok)
            return false;
        std::vector<uint8_t> buf(annexB);
        // FFmpeg's bitstream reader may read past the end of the data, so zeroed padding follows
        // it; the packet size below leaves the padding out.
        buf.resize(annexB.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        // The packet only borrows this local buffer: its buf reference stays null, so FFmpeg
        // copies the data on sending and av_packet_free does not free it.
        m_pkt->data = buf.data();
        m_pkt->size = int(annexB.size());
        if (avcodec_send_packet(m_ctx, m_pkt) < 0)
            return false;
        return drain(out);
    }
    // Must come last: the null packet puts the codec into draining, after which it accepts no
    // further packets.
    bool flush(std::vector<Picture> &out)
    {
        if (avcodec_send_packet(m_ctx, nullptr) < 0)
            return false;
        return drain(out);
    }

private:
    bool drain(std::vector<Picture> &out)
    {
        for (;;) {
            const int r = avcodec_receive_frame(m_ctx, m_frame);
            // EAGAIN means the decoder wants more input, EOF that a flush has finished; both end
            // the loop normally. Emptying the decoder here leaves it ready for the next packet.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            // Pictures appended before the error stay in the output.
            if (r < 0 || m_frame->decode_error_flags)
                return false;
            out.push_back(copyPlanes(m_frame->width, m_frame->height, m_frame->data, m_frame->linesize));
            av_frame_unref(m_frame);
        }
    }

    AVCodecContext *m_ctx = nullptr;
    AVPacket *m_pkt = nullptr;
    AVFrame *m_frame = nullptr;
    bool m_ok = false;
};

inline std::vector<Picture> ffDecodeAll(const std::vector<h264sim::Frame> &frames, bool *ok)
{
    FfH264 ff;
    std::vector<Picture> out;
    *ok = true;
    // A failed frame does not stop the loop, so the result can hold fewer pictures than there are
    // frames.
    for (const auto &f : frames)
        if (!ff.decode(f.annexB(), out))
            *ok = false;
    if (!ff.flush(out))
        *ok = false;
    return out;
}

inline Picture copyImg(const h264_img *img)
{
    const uint8_t *const src[3] = {img->y, img->u, img->v};
    const int stride[3] = {img->y_stride, img->u_stride, img->v_stride};
    return copyPlanes(img->width, img->height, src, stride);
}

// Descriptors over one buffer holding the frame's payloads one after the other.
struct FrameInput {
    // The descriptors point into this buffer, so it must outlive them and must not be resized.
    std::vector<uint8_t> bytes;
    std::vector<h264_nal_desc> descs;
    explicit FrameInput(const h264sim::Frame &f) : bytes(h264sim::concatPayloads(f))
    {
        size_t at = 0;
        for (const auto &n : f.nals) {
            // Payloads of 10 and 5 bytes get the offsets 0 and 10.
            descs.push_back({n.refIdc, n.type, uint32_t(n.rbsp.size()), bytes.data() + at});
            at += n.rbsp.size();
        }
    }
};

// Our decoder over a stream; the caller holds the decoder lock. -1 results
// are recorded as empty pictures.
class OurDecoder {
public:
    OurDecoder() : m_dec(h264_Dec_Open()), m_img(h264_Alloc_Img()) {}
    ~OurDecoder()
    {
        h264_dec_close(m_dec);
        h264_free_img(m_img);
    }
    OurDecoder(const OurDecoder &) = delete;
    OurDecoder &operator=(const OurDecoder &) = delete;
    int decode(const h264sim::Frame &f, Picture *out)
    {
        FrameInput in(f);
        // The call receives the address of m_img and may change it, so the image passed in is
        // remembered and copied from afterwards. On failure the caller's picture stays untouched.
        h264_img *decoded = m_img;
        const int r = h264_dec_frame(m_dec, &m_img, in.descs.data(), int(in.descs.size()));
        if (r == 0 && out)
            *out = copyImg(decoded);
        return r;
    }
    h264_dec *dec() { return m_dec; }
    h264_img *&img() { return m_img; }

private:
    h264_dec *m_dec;
    h264_img *m_img;
};

// "" when equal, else the first difference by frame, plane and macroblock.
inline std::string firstDifference(const Picture &a, const Picture &b, int frame)
{
    // Equal sizes let one index serve both pictures; two empty ones compare equal, as the sample
    // loop never runs.
    if (a.width != b.width || a.height != b.height)
        return "frame " + std::to_string(frame) + ": size " + std::to_string(a.width) + "x" + std::to_string(a.height) +
               " vs " + std::to_string(b.width) + "x" + std::to_string(b.height);
    static const char *names[3] = {"Y", "U", "V"};
    for (int c = 0; c < 3; ++c) {
        const int w = c ? a.width / 2 : a.width;
        for (size_t i = 0; i < a.plane[c].size(); ++i)
            if (a.plane[c][i] != b.plane[c][i]) {
                // In a U plane 88 wide, index 900 is x 20, y 10, hence macroblock (2, 1).
                const int x = int(i) % w, y = int(i) / w, mb = c ? 8 : 16;
                return "frame " + std::to_string(frame) + " plane " + names[c] + " macroblock (" + std::to_string(x / mb) +
                       ", " + std::to_string(y / mb) + ") sample (" + std::to_string(x) + ", " + std::to_string(y) +
                       "): " + std::to_string(a.plane[c][i]) + " vs " + std::to_string(b.plane[c][i]);
            }
    }
    return "";
}

} // namespace h264test
