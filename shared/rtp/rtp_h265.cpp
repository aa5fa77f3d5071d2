// H.265 over RTP (RFC 7798): single NAL unit packets, aggregation packets
// and fragmentation units, with DONL/DOND skipped when sprop-max-don-diff is
// above 0. A frame is keyed by its first slice: IRAP pictures (BLA, IDR,
// CRA) are recovery points. Not supported: PACI payloads (logged and
// ignored), multi-layer streams (layer id above 0 is dropped), decoding-order
// reordering by DON.
#include "rtp_depacketizer.h"

#include "annexb.h"
#include "nal_types.h"
#include "sdp.h"
#include "rtplog.h"

using rtp::FindStartCode;

// What the walk over a finished frame's NAL units found.
struct RtpDepacketizer::H265Units {
    int firstType = -1;  // of the first unit; -1 for an empty frame
    int sliceType = -1;  // of the first slice; -1 without one
    size_t sliceAt = 0;
    bool ownParameterSets = false;  // VPS, SPS or PPS in front of the slice
    std::vector<uint8_t> parameterSets;
};

int RtpDepacketizer::HandleH265(CSdpMedia *media)
{
    SequenceCheck();
    m_video.codec = kRtpVideoH265;
    const uint8_t *pl = m_packet.payload;
    const size_t n = static_cast<size_t>(m_packet.payloadLength);
    if (n < 2)
        return 0;
    const int layerId = ((pl[0] & 1) << 5) | (pl[1] >> 3);
    if (layerId != 0) {
        qCDebug(lcRtp, "lid = %d::Multi-layer HEVC coding\n", layerId);
        return 0;
    }
    // TID 0 is forbidden; take it as the base temporal layer.
    uint8_t header1 = pl[1];
    if ((header1 & 7) == 0)
        header1 |= 1;
    const int type = H265NalTypeOf(pl[0]);
    if (type > kH265Paci) {
        qCDebug(lcRtp, "nal_type = %d::Unsupported (HEVC) NAL type\n", type);
        return 0;
    }
    if (type == kH265Sps) {
        m_h265ParameterSetsSeen = true;
        PictureSize size;
        if (ParseH265SpsSize(pl, n, &size)
            && (size.width != m_video.width || size.height != m_video.height)) {
            UpdateSize(media, size);
            SetCache(reinterpret_cast<const uint8_t *>(media->parameterSets[0].data()),
                     media->parameterSets[0].size());
        }
    }
    OpenFrame();
    if (!DepayH265(media, header1))
        qCDebug(lcRtp, "FixRTP_H265Headers Error...\n");
    if (!m_packet.marker || DropDamagedFrame())
        return 0;

    H265Units units;
    ScanH265Units(media, &units);
    bool deliverWhileWaiting = false;
    if (units.firstType < 0 || !ClassifyH265(units, &deliverWhileWaiting)
        || (m_waiting && !deliverWhileWaiting)) {
        CloseFrame();
        return 0;
    }

    // The description's parameter sets go out once, ahead of the first frame.
    const bool sendDescriptionSets = !m_h265ParameterSetsSeen && !media->parameterSets[0].empty();
    if (sendDescriptionSets) {
        m_h265ParameterSetsSeen = true;
        const std::string &sps = media->parameterSets[2];
        PictureSize size;
        if (sps.size() > 4
            && ParseH265SpsSize(reinterpret_cast<const uint8_t *>(sps.data()) + 4, sps.size() - 4,
                                &size)
            && (size.width != m_video.width || size.height != m_video.height))
            UpdateSize(media, size);
    }
    const bool prependCache = !sendDescriptionSets && IsLive() && IsH265Irap(units.sliceType)
                              && !units.ownParameterSets;
    return DeliverVideoFrame(media, sendDescriptionSets, prependCache);
}

// The first slice decides the frame's kind; VPS, SPS and PPS in front of it
// are kept for later key frames.
void RtpDepacketizer::ScanH265Units(CSdpMedia *media, H265Units *units)
{
    for (size_t pos = FindStartCode(m_frame, 0); pos != std::string::npos && pos + 5 < m_frame.size();) {
        const size_t next = FindStartCode(m_frame, pos + 4);
        const size_t end = next == std::string::npos ? m_frame.size() : next;
        const int t = H265NalTypeOf(m_frame[pos + 4]);
        if (units->firstType < 0)
            units->firstType = t;
        if (t < kH265SliceEnd) {
            units->sliceType = t;
            units->sliceAt = pos;
            break;
        }
        if (t >= kH265Vps && t <= kH265Pps) {
            units->ownParameterSets = true;
            units->parameterSets.insert(units->parameterSets.end(),
                                        m_frame.begin() + static_cast<long>(pos),
                                        m_frame.begin() + static_cast<long>(end));
            if (t == kH265Sps) {
                PictureSize size;
                if (ParseH265SpsSize(m_frame.data() + pos + 4, end - pos - 4, &size)
                    && (size.width != m_video.width || size.height != m_video.height))
                    UpdateSize(media, size);
            }
        }
        pos = next;
    }
}

// Sets the frame kind and keeps parameter sets; false when the frame is not
// to be delivered. A playback frame of parameter sets or SEI alone goes out
// even while the stream waits for a key frame.
bool RtpDepacketizer::ClassifyH265(const H265Units &units, bool *deliverWhileWaiting)
{
    *deliverWhileWaiting = false;
    if (units.sliceType >= 0) {
        if (IsH265Irap(units.sliceType)) {
            TakeKeyFrame();
        } else if (units.sliceType == kH265TrailR) {
            m_video.frameKind = kRtpKindPredicted;
        } else if (units.sliceType == kH265TrailN) {
            m_video.frameKind = kRtpKindBidir;
        } else {
            m_video.frameKind = kRtpKindOther;
        }
        if (units.ownParameterSets && units.sliceAt > 0)
            SetCache(units.parameterSets.data(), units.parameterSets.size());
        return true;
    }

    // A frame without a slice: parameter sets or SEI on their own.
    const int first = units.firstType;
    switch (first) {
    case kH265Vps: m_video.frameKind = kRtpKindVps; break;
    case kH265Sps: m_video.frameKind = kRtpKindSps; break;
    case kH265Pps: m_video.frameKind = kRtpKindPps; break;
    case kH265PrefixSei: m_video.frameKind = kRtpKindSei; break;
    default: m_video.frameKind = kRtpKindOther; break;
    }
    if (IsLive()) {
        if (first == kH265Vps) {
            SetCache(m_frame.data(), m_frame.size());
            return false;
        }
        if (first != kH265Sps && first != kH265Pps)
            return false;
        AppendCache(m_frame.data(), m_frame.size());
        return true;
    }
    if (first < kH265Vps || (first > kH265Pps && first != kH265PrefixSei))
        return false;
    *deliverWhileWaiting = true;
    return true;
}

bool RtpDepacketizer::DepayH265(CSdpMedia *media, uint8_t header1)
{
    const uint8_t *pl = m_packet.payload;
    const size_t n = static_cast<size_t>(m_packet.payloadLength);
    const bool don = media->donPresent;
    const int type = H265NalTypeOf(pl[0]);
    if (type <= kH265SingleLast) {
        // With DON in use a single NAL unit packet carries DONL after the
        // payload header; the NAL unit is the header plus what follows DONL.
        const size_t skip = don ? 2 : 0;
        if (n < 2 + skip)
            return false;
        m_fragmentOpen = false;
        AppendStartCode();
        const uint8_t header[2] = {pl[0], header1};
        Append(header, 2);
        Append(pl + 2 + skip, n - 2 - skip);
        return true;
    }
    if (type == kH265Ap) {
        m_fragmentOpen = false;
        AppendAggregatedUnits(2 + (don ? 2 : 0), don);
        return true;
    }
    if (type == kH265Fu) {
        const size_t headerBytes = 3 + (don ? 2 : 0);
        if (n < headerBytes) {
            qCDebug(lcRtp, "Too short RTP/HEVC packet, got %d bytes of NAL unit type %d\n",
                   static_cast<int>(n) - static_cast<int>(headerBytes), kH265Fu);
            return false;
        }
        if (n == headerBytes)
            return false;
        const uint8_t fu = pl[2];
        const bool start = fu & 0x80;
        const bool end = fu & 0x40;
        if (start && end) {
            qCDebug(lcRtp, "Illegal combination of S and E bit in RTP/HEVC packet\n");
            return false;
        }
        if (start) {
            AppendStartCode();
            const uint8_t header[2] = {static_cast<uint8_t>((pl[0] & 0x81) | ((fu & 0x3f) << 1)),
                                       header1};
            Append(header, 2);
            m_fragmentOpen = true;
        } else if (!m_fragmentOpen) {
            FragmentWithoutStart();
            return false;
        }
        Append(pl + headerBytes, n - headerBytes);
        if (end)
            m_fragmentOpen = false;
        return true;
    }
    qCDebug(lcRtp, "PACI packets for RTP/HEVC\n");
    return true;
}
