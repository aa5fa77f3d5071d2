// H.265 over RTP (RFC 7798): single NAL unit packets, aggregation packets
// and fragmentation units, with DONL/DOND skipped when sprop-max-don-diff is
// above 0. A frame is keyed by its first slice: IRAP pictures (BLA, IDR,
// CRA) are recovery points. Not supported: PACI payloads (logged and
// ignored), multi-layer streams (layer id above 0 is dropped), decoding-order
// reordering by DON.
#include "rtp_depacketizer.h"

#include "annexb.h"
#include "sdp.h"

#include <QDebug>


namespace {

using rtp::FindStartCode;

int NalType(uint8_t header0)
{
    return (header0 >> 1) & 0x3f;
}

bool IsIrap(int type)
{
    return type >= 16 && type <= 21;
}

} // namespace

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
        qDebug("lid = %d::Multi-layer HEVC coding\n", layerId);
        return 0;
    }
    // TID 0 is forbidden; take it as the base temporal layer.
    uint8_t header1 = pl[1];
    if ((header1 & 7) == 0)
        header1 |= 1;
    const int type = NalType(pl[0]);
    if (type > 50) {
        qDebug("nal_type = %d::Unsupported (HEVC) NAL type\n", type);
        return 0;
    }
    if (type == 33) {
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
        qDebug("FixRTP_H265Headers Error...\n");
    if (!m_packet.marker)
        return 0;

    // Walk the frame's NAL units: the first slice decides the kind; VPS, SPS
    // and PPS in front of it are kept for later key frames.
    int firstType = -1, sliceType = -1;
    size_t sliceAt = 0;
    bool ownParameterSets = false;
    std::vector<uint8_t> sets;
    for (size_t pos = FindStartCode(m_frame, 0); pos != std::string::npos && pos + 5 < m_frame.size();) {
        size_t next = FindStartCode(m_frame, pos + 4);
        size_t end = next == std::string::npos ? m_frame.size() : next;
        const int t = NalType(m_frame[pos + 4]);
        if (firstType < 0)
            firstType = t;
        if (t < 32) {
            sliceType = t;
            sliceAt = pos;
            break;
        }
        if (t >= 32 && t <= 34) {
            ownParameterSets = true;
            sets.insert(sets.end(), m_frame.begin() + static_cast<long>(pos),
                        m_frame.begin() + static_cast<long>(end));
            if (t == 33) {
                PictureSize size;
                if (ParseH265SpsSize(m_frame.data() + pos + 4, end - pos - 4, &size)
                    && (size.width != m_video.width || size.height != m_video.height))
                    UpdateSize(media, size);
            }
        }
        pos = next;
    }
    if (firstType < 0) {
        CloseFrame();
        return 0;
    }

    bool deliverWhileWaiting = false;
    if (sliceType >= 0) {
        if (IsIrap(sliceType)) {
            m_video.frameKind = kRtpKindKey;
            m_waiting = false;
        } else if (sliceType == 1) {
            m_video.frameKind = kRtpKindPredicted;
        } else if (sliceType == 0) {
            m_video.frameKind = kRtpKindBidir;
        } else {
            m_video.frameKind = kRtpKindOther;
        }
        if (ownParameterSets && sliceAt > 0)
            SetCache(sets.data(), sets.size());
    } else {
        // A frame without a slice: parameter sets or SEI on their own.
        switch (firstType) {
        case 32:
            m_video.frameKind = kRtpKindVps;
            break;
        case 33:
            m_video.frameKind = kRtpKindSps;
            break;
        case 34:
            m_video.frameKind = kRtpKindPps;
            break;
        case 39:
            m_video.frameKind = kRtpKindSei;
            break;
        default:
            m_video.frameKind = kRtpKindOther;
            break;
        }
        if (IsLive()) {
            if (firstType == 32) {
                SetCache(m_frame.data(), m_frame.size());
                CloseFrame();
                return 0;
            }
            if (firstType != 33 && firstType != 34) {
                CloseFrame();
                return 0;
            }
            AppendCache(m_frame.data(), m_frame.size());
        } else if (firstType < 32 || (firstType > 34 && firstType != 39)) {
            CloseFrame();
            return 0;
        } else {
            deliverWhileWaiting = true;
        }
    }

    if (m_waiting && !deliverWhileWaiting) {
        CloseFrame();
        return 0;
    }
    if (!m_h265ParameterSetsSeen && !media->parameterSets[0].empty()) {
        m_h265ParameterSetsSeen = true;
        const std::string &sps = media->parameterSets[2];
        PictureSize size;
        if (sps.size() > 4
            && ParseH265SpsSize(reinterpret_cast<const uint8_t *>(sps.data()) + 4, sps.size() - 4,
                                &size)
            && (size.width != m_video.width || size.height != m_video.height))
            UpdateSize(media, size);
        SetCache(reinterpret_cast<const uint8_t *>(media->parameterSets[0].data()),
                 media->parameterSets[0].size());
        StampFrameTime();
        Deliver(m_parameterSets.data(), m_parameterSets.size(), true);
    } else if (IsLive() && IsIrap(sliceType) && !ownParameterSets && !m_parameterSets.empty()) {
        m_frame.insert(m_frame.begin(), m_parameterSets.begin(), m_parameterSets.end());
    }
    bool skip = StampFrameTime();
    if (IsLive() || !skip)
        Deliver(m_frame.data(), m_frame.size(), true);
    CloseFrame();
    return 0;
}

bool RtpDepacketizer::DepayH265(CSdpMedia *media, uint8_t header1)
{
    const uint8_t *pl = m_packet.payload;
    const size_t n = static_cast<size_t>(m_packet.payloadLength);
    const bool don = media->donPresent;
    const int type = NalType(pl[0]);
    if (type <= 47) {
        // With DON in use a single NAL unit packet carries DONL after the
        // payload header; the NAL unit is the header plus what follows DONL.
        const size_t skip = don ? 2 : 0;
        if (n < 2 + skip)
            return false;
        AppendStartCode();
        const uint8_t header[2] = {pl[0], header1};
        Append(header, 2);
        Append(pl + 2 + skip, n - 2 - skip);
        return true;
    }
    if (type == 48) {
        AppendAggregatedUnits(2 + (don ? 2 : 0), don);
        return true;
    }
    if (type == 49) {
        const size_t headerBytes = 3 + (don ? 2 : 0);
        if (n < headerBytes) {
            qDebug("Too short RTP/HEVC packet, got %d bytes of NAL unit type %d\n",
                   static_cast<int>(n) - static_cast<int>(headerBytes), 49);
            return false;
        }
        if (n == headerBytes)
            return false;
        const uint8_t fu = pl[2];
        const bool start = fu & 0x80;
        const bool end = fu & 0x40;
        if (start && end) {
            qDebug("Illegal combination of S and E bit in RTP/HEVC packet\n");
            return false;
        }
        if (start) {
            AppendStartCode();
            const uint8_t header[2] = {static_cast<uint8_t>((pl[0] & 0x81) | ((fu & 0x3f) << 1)),
                                       header1};
            Append(header, 2);
        }
        Append(pl + headerBytes, n - headerBytes);
        return true;
    }
    qDebug("PACI packets for RTP/HEVC\n");
    return true;
}
