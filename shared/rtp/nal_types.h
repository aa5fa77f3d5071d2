// NAL unit types the depacketisers and the SDP parser look at: H.264 (ITU-T
// H.264 table 7-1, packet types of RFC 6184) and H.265 (ITU-T H.265 table
// 7-1, packet types of RFC 7798).
#pragma once

#include <cstdint>

enum H264NalType : int {
    kH264AnnexB = 0,   // not a type: senders that put start codes in the payload
    kH264Slice = 1,    // coded slice of a non-IDR picture
    kH264Idr = 5,
    kH264Sei = 6,
    kH264Sps = 7,
    kH264Pps = 8,
    kH264Aud = 9,      // access unit delimiter
    kH264SingleLast = 23,  // 1 to 23: single NAL unit packets
    kH264StapA = 24,
    kH264FuA = 28,
};

enum H265NalType : int {
    kH265TrailN = 0,
    kH265TrailR = 1,
    kH265IrapFirst = 16,  // BLA_W_LP: 16 to 21 are random access points
    kH265IrapLast = 21,   // CRA_NUT
    kH265SliceEnd = 32,   // types below are slices
    kH265Vps = 32,
    kH265Sps = 33,
    kH265Pps = 34,
    kH265PrefixSei = 39,
    kH265SingleLast = 47,  // 0 to 47: single NAL unit packets
    kH265Ap = 48,
    kH265Fu = 49,
    kH265Paci = 50,
};

// The type field of a NAL unit header's first byte.
inline int H264NalTypeOf(uint8_t header0)
{
    return header0 & 0x1f;
}

inline int H265NalTypeOf(uint8_t header0)
{
    return (header0 >> 1) & 0x3f;
}

inline bool IsH265Irap(int type)
{
    return type >= kH265IrapFirst && type <= kH265IrapLast;
}
