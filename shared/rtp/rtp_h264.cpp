// H.264 over RTP (RFC 6184): single NAL unit packets, STAP-A and FU-A, in
// non-interleaved mode. Frames end at the RTP marker bit. Not supported:
// STAP-B, MTAP16/24, FU-B (interleaved mode), DON reordering.
#include "rtp_depacketizer.h"

#include "annexb.h"
#include "bit_reader.h"
#include "nal_types.h"
#include "sdp.h"

#include <cstring>

namespace {

using rtp::FindStartCode;

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

bool BeginsWithStartCode(const std::vector<uint8_t> &buf, size_t at = 0)
{
    // The 5 is four start code bytes plus one more, so a true result lets ClassifyH264 and
    // HandleH264 read the NAL header at at + 4.
    return buf.size() >= at + 5 && std::memcmp(buf.data() + at, kStartCode, 4) == 0;
}

} // namespace

// pos is the offset of the first size field: DepayH264 passes 1 to step over the STAP-A header,
// DepayH265 passes 2, or 4 with DONL. With dondBeforeLaterUnits, one DOND byte is skipped before
// each unit after the first.
void RtpDepacketizer::AppendAggregatedUnits(size_t pos, bool dondBeforeLaterUnits)
{
    // Every unit size is checked against what is left before a copy; the
    // walk stops at the first that does not fit.
    const uint8_t *pl = m_packet.payload;
    const size_t n = static_cast<size_t>(m_packet.payloadLength);
    m_frame.clear();
    bool first = true;
    // Testing pos < n first keeps the unsigned n - pos from wrapping. More than 2 bytes must
    // remain to hold a size field and some data.
    while (pos < n && n - pos > 2) {
        if (dondBeforeLaterUnits && !first) {
            ++pos;
            if (n - pos <= 2)
                break;
        }
        first = false;
        // Big-endian size: bytes 0x01 0x2C announce 300 bytes, and a packet with 299 left behind
        // the size field ends the walk.
        size_t unit = (static_cast<size_t>(pl[pos]) << 8) | pl[pos + 1];
        pos += 2;
        if (unit > n - pos)
            break;
        if (unit > 0) {
            AppendStartCode();
            Append(pl + pos, unit);
        }
        pos += unit;
    }
}

// Kind of a coded slice from its slice_type: I or SI is a key frame.
int RtpDepacketizer::H264SliceKind(const uint8_t *nalPayload, size_t length) const
{
    // nalPayload starts behind the NAL header byte. Both fields are Exp-Golomb codes of varying
    // length, so first_mb_in_slice has to be read to reach slice_type.
    rtp::CBitReader br(nalPayload, length);
    br.ReadUe(); // first_mb_in_slice
    uint32_t sliceType = br.ReadUe();
    if (sliceType == 2 || sliceType == 4 || sliceType == 7 || sliceType == 9)
        return kRtpKindKey;
    if (sliceType > 9)
        return kRtpKindOther;
    return kRtpKindSliceBase + static_cast<int>(sliceType);
}

int RtpDepacketizer::HandleH264(CSdpMedia *media)
{
    SequenceCheck();
    m_video.codec = kRtpVideoH264;
    const uint8_t *pl = m_packet.payload;
    const size_t n = static_cast<size_t>(m_packet.payloadLength);
    // The -1 for an empty payload matches none of the types tested below, so n - 1 in the SPS
    // branch cannot wrap.
    const int type = n > 0 ? H264NalTypeOf(pl[0]) : -1;

    if (IsLive() && type == kH264Sei)
        return 0;
    if (type == kH264Sps) {
        PictureSize size;
        if (ParseH264SpsSize(pl + 1, n - 1, SpsWorkspace(), &size)
            && (size.width != m_video.width || size.height != m_video.height)) {
            UpdateSize(media, size);
            SetCache(reinterpret_cast<const uint8_t *>(media->parameterSets[0].data()),
                     media->parameterSets[0].size());
        }
    }
    OpenFrame();
    DepayH264();
    if (!m_packet.marker || DropDamagedFrame())
        return 0;

    bool deliver = true;
    ClassifyH264(media, &deliver);
    // m_waiting is read after ClassifyH264 because that call can clear it, as its access unit
    // delimiter case does.
    if (!deliver || m_waiting) {
        CloseFrame();
        return 0;
    }
    // The description's parameter sets go out once, ahead of the first frame.
    const std::string &ps = media->parameterSets[0];
    // Parsing an in-band SPS goes through SpsWorkspace() too, so a stream that brought its own SPS
    // first does not get the description's sets as well.
    const bool sendDescriptionSets = !m_spsWorkspace && !ps.empty();
    if (sendDescriptionSets) {
        if (ps.size() > 5) {
            PictureSize size;
            if (ParseH264SpsSize(reinterpret_cast<const uint8_t *>(ps.data()) + 5, ps.size() - 5,
                                 SpsWorkspace(), &size)
                && (size.width != m_video.width || size.height != m_video.height))
                UpdateSize(media, size);
        }
        SpsWorkspace();  // marks the description's sets as sent
    }
    // A frame that opens with an IDR slice has no parameter sets in front of it and needs the
    // cached ones, unless the description's sets go out with it.
    const bool prependCache = !sendDescriptionSets && BeginsWithStartCode(m_frame)
                              && H264NalTypeOf(m_frame[4]) == kH264Idr
                              && m_video.frameKind == kRtpKindKey;
    return DeliverVideoFrame(media, sendDescriptionSets, prependCache);
}

// m_fragmentOpen carries the FU-A state from packet to packet: a start fragment sets it, and an
// end fragment, a single unit or a STAP-A clears it. Later fragments are taken only while it is
// set.
bool RtpDepacketizer::DepayH264()
{
    const uint8_t *pl = m_packet.payload;
    const size_t n = static_cast<size_t>(m_packet.payloadLength);
    if (n == 0)
        return false;
    const int type = H264NalTypeOf(pl[0]);
    if (type >= kH264Slice && type <= kH264SingleLast) {
        m_fragmentOpen = false;
        AppendStartCode();
        Append(pl, n);
        return true;
    }
    if (type == kH264StapA) {
        m_fragmentOpen = false;
        AppendAggregatedUnits(1, false);
        return true;
    }
    if (type == kH264FuA) {
        if (n < 2)
            return false;  // no FU header, and so no data either
        if (pl[1] & 0x80) {
            AppendStartCode();
            // FU-A splits the NAL header: the top three bits come from the indicator, the type
            // from the FU header. Indicator 0x7C with FU header 0x85 gives 0x60 | 0x05 = 0x65, an
            // IDR slice.
            const uint8_t header = static_cast<uint8_t>((pl[0] & 0xe0) | (pl[1] & 0x1f));
            Append(&header, 1);
            m_fragmentOpen = true;
        } else if (!m_fragmentOpen) {
            FragmentWithoutStart();
            return false;
        }
        Append(pl + 2, n - 2);
        if (pl[1] & 0x40)
            m_fragmentOpen = false;
        return true;
    }
    // A sender that already sends Annex B data.
    if (type == kH264AnnexB && m_frame.empty())
        Append(pl, n);
    return false;
}

int RtpDepacketizer::ClassifyH264(CSdpMedia *media, bool *deliver)
{
    *deliver = true;
    if (!BeginsWithStartCode(m_frame))
        return m_video.frameKind;
    const int type = H264NalTypeOf(m_frame[4]);
    switch (type) {
    case kH264AnnexB:
        // Two start codes in a row: the unit already had one when another was put in front. The
        // inner check also proves that m_frame[8] exists. Erasing the outer code leaves the SPS at
        // offset 0 for the scan.
        if (BeginsWithStartCode(m_frame, 4) && H264NalTypeOf(m_frame[8]) == kH264Sps) {
            m_frame.erase(m_frame.begin(), m_frame.begin() + 4);
            if (ScanH264ParameterSets(media, 0))
                TakeKeyFrame();
        } else {
            m_video.frameKind = kRtpKindOther;
        }
        break;
    case kH264Slice:
        m_video.frameKind = H264SliceKind(m_frame.data() + 5, m_frame.size() - 5);
        break;
    case kH264Idr:
        TakeKeyFrame();
        break;
    case kH264Sei:
        if (ScanH264ParameterSets(media, 0)) {
            TakeKeyFrame();
        } else {
            m_video.frameKind = kRtpKindSei;
        }
        break;
    case kH264Sps:
        if (ScanH264ParameterSets(media, 0)) {
            TakeKeyFrame();
        } else {
            // Parameter sets alone: kept for the next IDR, not delivered.
            SetCache(m_frame.data(), m_frame.size());
            *deliver = false;
        }
        break;
    case kH264Pps:
        AppendCache(m_frame.data(), m_frame.size());
        *deliver = false;
        break;
    case kH264Aud:
        m_video.frameKind = (m_frame.size() > 5 && m_frame[5] == 0x10) ? kRtpKindKey : kRtpKindOther;
        if (m_video.frameKind == kRtpKindKey)
            m_waiting = false;
        break;
    default:
        m_video.frameKind = kRtpKindOther;
        break;
    }
    return m_video.frameKind;
}

bool RtpDepacketizer::ScanH264ParameterSets(CSdpMedia *media, size_t from)
{
    if (m_frame.size() < 15)
        return false;
    size_t spsBegin = 0, spsEnd = 0, ppsBegin = 0, ppsEnd = 0;
    bool haveSps = false, havePps = false, keyFound = false;
    size_t pos = FindStartCode(m_frame, from);
    while (pos != std::string::npos && pos + 4 < m_frame.size()) {
        size_t next = FindStartCode(m_frame, pos + 4);
        size_t end = next == std::string::npos ? m_frame.size() : next;
        const int type = H264NalTypeOf(m_frame[pos + 4]);
        if (type == kH264Slice) {
            m_video.frameKind = H264SliceKind(m_frame.data() + pos + 5, end - pos - 5);
            if (m_video.frameKind == kRtpKindKey) {
                keyFound = true;
                break;
            }
        } else if (type == kH264Idr) {
            m_video.frameKind = kRtpKindKey;
            keyFound = true;
            break;
        } else if (type == kH264Sei) {
            m_video.frameKind = kRtpKindSei;
        } else if (type == kH264Sps) {
            m_video.frameKind = kRtpKindSps;
            spsBegin = pos;
            spsEnd = end;
            haveSps = true;
        } else if (type == kH264Pps) {
            m_video.frameKind = haveSps ? kRtpKindPpsAfterSps : kRtpKindPps;
            ppsBegin = pos;
            ppsEnd = end;
            havePps = true;
        } else {
            m_video.frameKind = kRtpKindOther;
            return false;
        }
        pos = next;
    }
    // Reached without a key picture too, so sets sent alone are also stored. Unless both are
    // present, the description's sets stay as they were.
    if (haveSps && havePps) {
        const char *base = reinterpret_cast<const char *>(m_frame.data());
        media->parameterSets[1].assign(base + spsBegin, spsEnd - spsBegin);
        media->parameterSets[2].assign(base + ppsBegin, ppsEnd - ppsBegin);
        // Element 0 is SPS then PPS with their start codes, the layout HandleH264 relies on when
        // it parses from offset 5.
        media->parameterSets[0] = media->parameterSets[1] + media->parameterSets[2];
        PictureSize size;
        if (spsEnd - spsBegin > 5
            && ParseH264SpsSize(m_frame.data() + spsBegin + 5, spsEnd - spsBegin - 5, SpsWorkspace(),
                                &size)
            && (size.width != m_video.width || size.height != m_video.height)) {
            UpdateSize(media, size);
            SetCache(reinterpret_cast<const uint8_t *>(media->parameterSets[0].data()),
                     media->parameterSets[0].size());
        }
    }
    return keyFound;
}
