// Picture size from H.264 and H.265 sequence parameter sets and from the
// MPEG-4 Visual video object layer header (ITU-T H.264 7.3.2.1.1, ITU-T H.265
// 7.3.2.2, ISO/IEC 14496-2 6.2.3). Only the fields up to the size are read;
// VUI and everything after it are not parsed.
#pragma once

#include <cstddef>
#include <cstdint>

struct PictureSize
{
    int width = 0;
    int height = 0;
};

// Receives the H.264 scaling lists while they are skipped; the values are not
// used further.
struct H264SpsWorkspace
{
    uint8_t scalingList4x4[6][16] = {};
    uint8_t scalingList8x8[6][64] = {};
};

// data: the SPS after its one-byte NAL header. A truncated SPS reads as zero
// bits. Returns false when the computed size is not a plausible picture.
bool ParseH264SpsSize(const uint8_t *data, size_t length, H264SpsWorkspace *workspace,
                      PictureSize *size);

// data: the SPS NAL unit from its two-byte header. The conformance window is
// applied (a 1920x1080 stream codes 1088 lines and crops 8).
bool ParseH265SpsSize(const uint8_t *data, size_t length, PictureSize *size);

// Finds the first VOL start code (00 00 01 20..2F); false when there is none,
// a marker bit is zero or the shape is not rectangular.
bool ParseMpeg4VolSize(const uint8_t *data, size_t length, PictureSize *size);

// vop_coding_type (0 I, 1 P, 2 B, 3 S) of the first VOP, or -1 without one.
int FindMpeg4VopType(const uint8_t *data, size_t length);
