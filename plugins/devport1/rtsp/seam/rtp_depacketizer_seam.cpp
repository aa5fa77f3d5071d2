#include "rtp_depacketizer.h"

#include "sdp.h"

RtpDepacketizer::RtpDepacketizer(IRtpDepacketizerOwner *owner, int streamId) : m_owner(owner), m_streamId(streamId)
{
}

void RtpDepacketizer::SetStreamCallback(RtpStreamCallback callback) { m_callback = std::move(callback); }

void RtpDepacketizer::deliver(int kind)
{
    if (m_callback && m_owner && m_owner->IsConnected()) {
        m_record = RtpFrame();
        m_record.streamId = m_streamId;
        m_record.mediaKind = kind;
        m_record.data = m_frame.data();
        m_record.length = static_cast<int>(m_frame.size());
        m_record.video = kind == kRtpMediaVideo ? &m_video : nullptr;
        m_record.audio = kind == kRtpMediaAudio ? &m_audio : nullptr;
        m_callback(m_owner->StreamName(), m_record);
    }
    m_frame.clear();
}

int RtpDepacketizer::InputPacket(const uint8_t *data, int length)
{
    if (!data || length < 12 || (data[0] >> 6) != 2)
        return -1;
    std::size_t header = 12 + 4u * (data[0] & 15);
    if (header > std::size_t(length))
        return -1;
    if (data[0] & 0x10) {
        if (header + 4 > std::size_t(length))
            return -1;
        header += 4 + 4u * ((data[header + 2] << 8) | data[header + 3]);
        if (header > std::size_t(length))
            return -1;
    }
    std::size_t end = std::size_t(length);
    if (data[0] & 0x20) {
        const uint8_t pad = data[length - 1];
        if (pad == 0 || pad > end - header)
            return -1;
        end -= pad;
    }
    const int pt = data[1] & 0x7f;
    const bool marker = data[1] & 0x80;
    const uint32_t ts = (uint32_t(data[4]) << 24) | (uint32_t(data[5]) << 16) | (uint32_t(data[6]) << 8) | data[7];
    CSdpSession *sdp = m_owner ? m_owner->SdpSession() : nullptr;
    CSdpMedia *media = sdp ? sdp->FindMediaByPayloadType(pt) : nullptr;
    if (!media)
        return 0;
    if (media->mediaType == "audio") {
        m_frame.assign(data + header, data + end);
        m_audio.clockRate = media->clockRate;
        deliver(kRtpMediaAudio);
        return 0;
    }
    if (!m_frame.empty() && ts != m_timestamp)
        deliver(kRtpMediaVideo);
    m_timestamp = ts;
    if (m_frame.size() + (end - header) > kMaxFrameBytes)
        m_frame.clear();
    m_frame.insert(m_frame.end(), data + header, data + end);
    if (marker)
        deliver(kRtpMediaVideo);
    return 0;
}
