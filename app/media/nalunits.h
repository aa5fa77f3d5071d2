// Annex B byte streams (ITU-T H.264 and H.265, Annex B; MPEG-4 Part 2
// start codes): the units of a frame and the parameter sets a key frame
// carries, which become the MP4 track's decoder configuration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct NalSpan
{
    const std::uint8_t *data;  // first byte after the start code
    std::size_t size;          // trailing zero bytes not counted
};

// The units between start codes (3- or 4-byte), in order. Bytes in front of
// the first start code count as a unit of their own.
std::vector<NalSpan> SplitAnnexB(const std::uint8_t *data, std::size_t length);

constexpr int kH264NalSps = 7;
constexpr int kH264NalPps = 8;
constexpr int kH265NalVps = 32;
constexpr int kH265NalSps = 33;
constexpr int kH265NalPps = 34;
constexpr std::uint8_t kMpeg4VopStartCode = 0xB6;

inline int H264NalType(const NalSpan &nal)
{
    return nal.size ? nal.data[0] & 0x1F : -1;
}
inline int H265NalType(const NalSpan &nal)
{
    return nal.size ? (nal.data[0] >> 1) & 0x3F : -1;
}

// The decoder configuration a key frame of the frame record's codec code
// (112 H.264, 128 H.265, 96 MPEG-4 Part 2) carries: for H.264 its SPS and
// PPS units, for H.265 its VPS, SPS and PPS units, picked by type wherever
// they stand and each behind a 4-byte start code; for MPEG-4 the headers in
// front of the first picture. Empty when a required set is missing.
std::vector<std::uint8_t> ParameterSets(std::uint32_t codec, const std::uint8_t *data,
                                        std::size_t length);
