/*
 * Parses an RTP packet and picks its route from the media that the SDP session finds for its
 * payload type. Media packets go on whole to the depacketiser, while a metadata packet becomes a
 * stream record for the callback. The session and the depacketiser are plain pointers that are not
 * freed here, and either may be null.
 */
#include "rtp4dispatch.h"

#include "rtsp4log.h"

#include <rtp/rtp_depacketizer.h>
#include <rtp/rtp_packet.h>
#include <rtp/sdp.h>

#include <QDateTime>

#include <algorithm>

namespace devport4 {

CRtp4Dispatcher::CRtp4Dispatcher(CSdpSession *sdp, RtpDepacketizer *depacketizer,
                                 std::function<bool()> deliverMetadata,
                                 std::function<void(_PDISTREAMDATA *)> metadata)
    : m_sdp(sdp), m_depacketizer(depacketizer), m_deliverMetadata(std::move(deliverMetadata)),
      m_onMetadata(std::move(metadata))
{
}

int CRtp4Dispatcher::Input(const uint8_t *packet, int length)
{
    RTPPacket rtp;
    if (!rtp.Parse(packet, length) || rtp.version != 2) {
        ++m_dropped;
        return -1;
    }
    CSdpMedia *media = m_sdp ? m_sdp->FindMediaByPayloadType(rtp.payloadType) : nullptr;
    if (!media)
        return 0;
    if (media->codec != kSdpCodecOnvifMetadata)
        return m_depacketizer ? m_depacketizer->InputPacket(packet, length) : 0;

    // The depacketiser carries metadata but does not deliver it.
    ++m_metadata;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    media->lastPacketTime = now / 1000;
    // The payload is XML without a terminating zero: logged by its length.
    qCDebug(lcD4Rtsp, "rtp metadata, %d bytes: %.*s", rtp.payloadLength,
            std::min<int>(rtp.payloadLength, kMetadataLogBytes), reinterpret_cast<const char *>(rtp.payload));
    // Asked for each metadata packet, and only after the counter and lastPacketTime are updated,
    // so metadata that is held back still counts as traffic.
    if (!m_onMetadata || !m_deliverMetadata || !m_deliverMetadata())
        return 0;
    _PDISTREAMDATA record;
    record.streamId = 1;
    record.mediaType = kMetadataKind;
    record.channel = 0;
    // The payload is not copied and the record lives on the stack, so a receiver must copy what it
    // wants to keep.
    record.data = const_cast<unsigned char *>(rtp.payload);
    record.dataLength = rtp.payloadLength;
    record.captureTime = now / 1000;
    record.captureMs = static_cast<uint16_t>(now % 1000);
    const qint64 local = now / 1000 + QDateTime::fromMSecsSinceEpoch(now).offsetFromUtc();
    record.localTime = local;
    record.localMs = record.captureMs;
    m_onMetadata(&record);
    return 0;
}

} // namespace devport4
