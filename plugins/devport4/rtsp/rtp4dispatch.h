// Where each interleaved RTP packet of a Devport4 stream goes, by the codec
// kind its media has in the description: ONVIF metadata is delivered here
// as it came, everything else goes to the RTP library's depacketiser.
#pragma once

#include <pdi/pdirecords.h>

#include <cstddef>
#include <cstdint>
#include <functional>

class CSdpSession;
class RtpDepacketizer;

namespace devport4 {

class CRtp4Dispatcher {
public:
    // Media kind of the metadata records.
    static constexpr int kMetadataKind = 8;
    // Most metadata bytes written to the debug log per packet.
    static constexpr int kMetadataLogBytes = 256;

    // deliverMetadata: whether metadata records may go out now (the
    // client's run flag); metadata receives each record.
    CRtp4Dispatcher(CSdpSession *sdp, RtpDepacketizer *depacketizer, std::function<bool()> deliverMetadata,
                    std::function<void(_PDISTREAMDATA *)> metadata);

    // 0 when the packet was taken or belongs to no media; -1 when it is not
    // RTP version 2 or shorter than its header says.
    int Input(const uint8_t *packet, int length);

    uint64_t Dropped() const { return m_dropped; }
    uint64_t MetadataPackets() const { return m_metadata; }

private:
    CSdpSession *m_sdp;
    RtpDepacketizer *m_depacketizer;
    std::function<bool()> m_deliverMetadata;
    std::function<void(_PDISTREAMDATA *)> m_onMetadata;
    uint64_t m_dropped = 0;
    uint64_t m_metadata = 0;
};

} // namespace devport4
