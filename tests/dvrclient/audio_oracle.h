// FFmpeg as the maker and the oracle of the DVRs' sound: its encoders code
// lavfi noise and a sine sweep at 8000 Hz mono (the ffmpeg program, once per
// format and test run), its decoders in process decode the same packets.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include "testsupport.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace audiotest {

// Pink noise, then a loud sweep that clips, then quiet noise: 6 s at 8000 Hz,
// the noise from fixed seeds so that every run codes the same sound.
inline QStringList sourceArgs()
{
    return {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-filter_complex"),
            QStringLiteral("anoisesrc=d=2:c=pink:r=8000:a=0.5:s=5[a];"
                           "aevalsrc='0.99*sin(2*PI*(50+1900*t/2)*t)':s=8000:d=2[b];"
                           "anoisesrc=d=2:c=white:r=8000:a=0.02:s=7[c];"
                           "[a][b][c]concat=n=3:v=0:a=1,aformat=sample_fmts=s16:channel_layouts=mono[out]"),
            QStringLiteral("-map"), QStringLiteral("[out]")};
}

// The source coded by FFmpeg: codecArgs name the encoder and the raw format.
inline std::vector<uint8_t> ffEncode(const QStringList &codecArgs, const QString &name)
{
    const QString path = orvtest::scratchDir() + "/" + name;
    if (!QFile::exists(path)) {
        QStringList args = sourceArgs();
        args << codecArgs << QStringLiteral("-y") << path;
        const auto r = orvtest::runProcess(QStringLiteral("ffmpeg"), args, {}, 60000);
        if (!r.finished || r.exitCode != 0)
            return {};
    }
    const QByteArray bytes = orvtest::readFile(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// One libavcodec decoder; packets in, 16-bit mono samples out.
class FfAudio {
public:
    FfAudio(AVCodecID id, int bitsPerCodedSample, int blockAlign)
    {
        const AVCodec *codec = avcodec_find_decoder(id);
        m_ctx = avcodec_alloc_context3(codec);
        m_ctx->sample_rate = 8000;
        av_channel_layout_default(&m_ctx->ch_layout, 1);
        m_ctx->bits_per_coded_sample = bitsPerCodedSample;
        m_ctx->block_align = blockAlign;
        m_ok = avcodec_open2(m_ctx, codec, nullptr) == 0;
        m_pkt = av_packet_alloc();
        m_frame = av_frame_alloc();
    }
    ~FfAudio()
    {
        av_frame_free(&m_frame);
        av_packet_free(&m_pkt);
        avcodec_free_context(&m_ctx);
    }
    FfAudio(const FfAudio &) = delete;
    FfAudio &operator=(const FfAudio &) = delete;

    // Appends the packet's samples; false on a decoder error.
    bool decode(const uint8_t *data, size_t n, std::vector<int16_t> &out)
    {
        if (!m_ok)
            return false;
        std::vector<uint8_t> buf(data, data + n);
        buf.resize(n + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        m_pkt->data = buf.data();
        m_pkt->size = int(n);
        if (avcodec_send_packet(m_ctx, m_pkt) < 0)
            return false;
        for (;;) {
            const int r = avcodec_receive_frame(m_ctx, m_frame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            const auto *s = reinterpret_cast<const int16_t *>(m_frame->data[0]);
            out.insert(out.end(), s, s + m_frame->nb_samples);
            av_frame_unref(m_frame);
        }
    }

private:
    AVCodecContext *m_ctx = nullptr;
    AVPacket *m_pkt = nullptr;
    AVFrame *m_frame = nullptr;
    bool m_ok = false;
};

} // namespace audiotest
