// Audio over RTP: G.711 (RFC 3551 PCMU/PCMA), G.726 (RFC 3551), linear PCM
// (L8/L16...), one packet per record; AAC in "mpeg4-generic" (RFC 3640)
// with AU headers. Not supported: RFC 3640 interleaving (AU index deltas are
// read but not used), AU fragmentation across packets, auxiliary data, CTS
// and DTS fields.
#include "rtp_depacketizer.h"

#include "bit_reader.h"
#include "sdp.h"

#include <algorithm>
#include <cstring>

int RtpDepacketizer::HandleAudio(CSdpMedia *media)
{
    static const int codecs[4] = {kRtpAudioPcm, kRtpAudioPcmu, kRtpAudioPcma, kRtpAudioG726};
    m_audio.codec = codecs[media->codec - kSdpCodecLinearPcm];
    if (media->audioFigure != m_audio.rate || media->clockRate != m_audio.clockRate) {
        m_audio.rate = media->audioFigure;
        m_audio.clockRate = media->clockRate;
        m_audio.extraData = nullptr;
        m_audio.extraLength = 0;
    }
    StampFrameTime();
    Deliver(m_packet.payload, static_cast<size_t>(m_packet.payloadLength), false);
    return 0;
}

int RtpDepacketizer::HandleAac(CSdpMedia *media)
{
    m_audio.codec = kRtpAudioAac;
    const uint8_t *pl = m_packet.payload;
    const size_t n = static_cast<size_t>(m_packet.payloadLength);
    if (n < 2)
        return 0;
    const int headerBits = (pl[0] << 8) | pl[1];
    const int sizeLength = media->sizeLength;
    const int indexLength = media->indexLength;
    const int deltaLength = media->indexDeltaLength;
    if (sizeLength < 0 || indexLength < 0 || deltaLength < 0 || sizeLength > 32
        || indexLength > 32 || deltaLength > 32)
        return 0;
    if (headerBits < sizeLength + indexLength || sizeLength + deltaLength <= 0)
        return 0;
    // The AU header section must lie inside the payload.
    const size_t headerBytes = (static_cast<size_t>(headerBits) + 7) / 8;
    if (2 + headerBytes > n)
        return 0;
    const size_t count =
        static_cast<size_t>((headerBits - sizeLength - indexLength) / (sizeLength + deltaLength)) + 1;
    if (m_auSizes.size() < count) {
        m_auSizes.resize(count);
        m_auIndexes.resize(count);
    }
    rtp::CBitReader br(pl + 2, headerBytes);
    for (size_t i = 0; i < count; ++i) {
        m_auSizes[i] = static_cast<int32_t>(br.ReadBits(sizeLength));
        m_auIndexes[i] = static_cast<int32_t>(br.ReadBits(i == 0 ? indexLength : deltaLength));
    }
    if (!m_packet.marker)
        return 0;

    const std::string &config = media->parameterSets[0];
    if (!IsLive()) {
        if (media->audioFigure != m_audio.rate || media->aacSampleRate != m_audio.clockRate) {
            m_audio.rate = media->audioFigure;
            m_audio.clockRate = media->aacSampleRate;
            m_audioConfig.assign(config.begin(), config.end());
            m_audio.extraData = m_audioConfig.data();
            m_audio.extraLength = static_cast<int>(m_audioConfig.size());
        }
        StampFrameTime();
        Deliver(pl, n, false);
        return 0;
    }
    m_audio.channels = media->aacChannels;
    m_audio.rate = media->audioFigure;
    m_audio.clockRate = media->aacSampleRate;
    m_audioConfig.assign(config.begin(), config.end());
    const size_t configBytes = std::min<size_t>(m_audioConfig.size(), 63);
    std::memset(m_audio.config, 0, sizeof m_audio.config);
    m_audio.config[0] = static_cast<uint8_t>(configBytes);
    if (configBytes)
        std::memcpy(m_audio.config + 1, m_audioConfig.data(), configBytes);
    m_audio.extraData = m_audioConfig.data();
    m_audio.extraLength = static_cast<int>(m_audioConfig.size());
    // The first access unit follows the AU header section; its announced
    // size must fit in what the packet holds.
    const size_t dataAt = 2 + headerBytes;
    const size_t auSize = static_cast<size_t>(m_auSizes[0]);
    if (auSize > n - dataAt)
        return 0;
    StampFrameTime();
    Deliver(pl + dataAt, auSize, false);
    return 0;
}
