// Talk audio: 16-bit mono PCM from the microphone to G.711 or G.726 over
// libavcodec's encoders; linear PCM passes through unchanged.

#include "dz_encoder.h"

#include "dizezaruda_codec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstring>

namespace dizezaruda {

CDzEncoder::~CDzEncoder()
{
    CloseLocked();
}

void CDzEncoder::CloseLocked()
{
    avcodec_free_context(&m_ctx);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    m_pending.clear();
    m_type = -1;
    m_sampleRate = 0;
    m_bitRate = 0;
}

void CDzEncoder::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseLocked();
}

bool CDzEncoder::Open(int audioType, int sampleRate, int bitRate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseLocked();
    if (sampleRate <= 0)
        sampleRate = 8000;
    if (audioType == DZ_CODEC_PCM) {
        m_type = audioType;
        m_sampleRate = sampleRate;
        m_bitRate = sampleRate * 16;
        return true;
    }
    AVCodecID id;
    switch (audioType) {
    case DZ_CODEC_G711U: id = AV_CODEC_ID_PCM_MULAW; break;
    case DZ_CODEC_G711A: id = AV_CODEC_ID_PCM_ALAW; break;
    case DZ_CODEC_G726: id = AV_CODEC_ID_ADPCM_G726; break;
    default: return false;
    }
    const AVCodec *enc = avcodec_find_encoder(id);
    if (!enc)
        return false;
    m_ctx = avcodec_alloc_context3(enc);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_ctx || !m_frame || !m_packet) {
        CloseLocked();
        return false;
    }
    m_ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    m_ctx->sample_rate = sampleRate;
    av_channel_layout_default(&m_ctx->ch_layout, 1);
    if (audioType == DZ_CODEC_G726) {
        int rate = bitRate > 0 && bitRate < 100 ? bitRate * 1000 : bitRate;
        if (rate <= 0)
            rate = 32000;
        const int bits = std::clamp((rate + sampleRate / 2) / sampleRate, 2, 5);
        m_ctx->bit_rate = static_cast<int64_t>(bits) * sampleRate;
    }
    if (avcodec_open2(m_ctx, enc, nullptr) < 0) {
        CloseLocked();
        return false;
    }
    m_type = audioType;
    m_sampleRate = sampleRate;
    m_bitRate = audioType == DZ_CODEC_G726 ? static_cast<int>(m_ctx->bit_rate) : sampleRate * 8;
    return true;
}

bool CDzEncoder::IsOpen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_type != -1;
}

int CDzEncoder::AudioType()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_type;
}

int CDzEncoder::BitRate()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bitRate;
}

int CDzEncoder::SampleRate()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sampleRate;
}

bool CDzEncoder::Encode(const uint8_t *input, int length, uint8_t **output, int *outputLength)
{
    if (!input || length <= 0 || !output || !outputLength)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_type == -1)
        return false;
    m_out.clear();
    if (m_type == DZ_CODEC_PCM) {
        m_out.assign(input, input + length);
    } else {
        m_pending.insert(m_pending.end(), input, input + length);
        // G.711 takes any number of samples; G.726 wants its frame size.
        const int perFrame = m_ctx->frame_size > 0 ? m_ctx->frame_size
                                                   : static_cast<int>(m_pending.size() / 2);
        size_t at = 0;
        while (perFrame > 0 && m_pending.size() - at >= static_cast<size_t>(perFrame) * 2) {
            av_frame_unref(m_frame);
            m_frame->format = AV_SAMPLE_FMT_S16;
            m_frame->sample_rate = m_sampleRate;
            m_frame->nb_samples = perFrame;
            if (av_channel_layout_copy(&m_frame->ch_layout, &m_ctx->ch_layout) < 0 ||
                av_frame_get_buffer(m_frame, 0) < 0)
                return false;
            memcpy(m_frame->data[0], m_pending.data() + at, static_cast<size_t>(perFrame) * 2);
            at += static_cast<size_t>(perFrame) * 2;
            if (avcodec_send_frame(m_ctx, m_frame) < 0)
                return false;
            while (avcodec_receive_packet(m_ctx, m_packet) >= 0) {
                m_out.insert(m_out.end(), m_packet->data, m_packet->data + m_packet->size);
                av_packet_unref(m_packet);
            }
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(at));
    }
    if (m_out.empty())
        return false;
    *output = m_out.data();
    *outputLength = static_cast<int>(m_out.size());
    return true;
}

} // namespace dizezaruda
