// MPEG-4 Visual over RTP (RFC 6416 "MP4V-ES"): the payload is the elementary
// stream; a frame ends at the marker bit. Not supported: the config= fmtp
// parameter (the VOL is taken from the stream), LATM audio.
#include "rtp_depacketizer.h"

#include "sdp.h"

int RtpDepacketizer::HandleMpeg4(CSdpMedia *media)
{
    SequenceCheck();
    m_video.codec = kRtpVideoMpeg4;
    OpenFrame();
    Append(m_packet.payload, static_cast<size_t>(m_packet.payloadLength));
    if (!m_packet.marker)
        return 0;
    if (m_frame.size() >= 4 && m_frame[0] == 0 && m_frame[1] == 0 && m_frame[2] == 1
        && m_frame[3] == 0xB0) {
        PictureSize size;
        if (!ParseMpeg4VolSize(m_frame.data(), m_frame.size(), &size))
            size = PictureSize();
        if (size.width != m_video.width || size.height != m_video.height)
            UpdateSize(media, size);
        m_waiting = false;
    }
    if (!m_waiting) {
        const int vop = FindMpeg4VopType(m_frame.data(), m_frame.size());
        m_video.frameKind = (vop >= 0 && vop <= 2) ? vop + 1 : kRtpKindOther;
        StampFrameTime();
        Deliver(m_frame.data(), m_frame.size(), true);
    }
    CloseFrame();
    return 0;
}
