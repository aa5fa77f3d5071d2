// The standard's CAVLC code tables as bit strings, shared by the decoder's
// lookup-table builder and the test encoder, plus the small fixed tables of
// the macroblock layer and the deblocking filter.
#pragma once

#include <cstdint>

namespace qelint {

namespace h264 {

// coeff_token, index 4 * TotalCoeff + TrailingOnes; "" where no code exists.
// Columns: nC 0..1, 2..3, 4..7, chroma DC (nC = -1). nC >= 8 is a 6-bit
// fixed-length code (h264_coeff_token_flc).
extern const char *const kCoeffToken[4][68];
// The 6-bit fixed-length coeff_token of nC >= 8 as a number.
int coeffTokenFlc(int totalCoeff, int trailingOnes);
// total_zeros for 4x4 blocks, [TotalCoeff - 1][total_zeros].
extern const char *const kTotalZeros[15][16];
// total_zeros for chroma DC, [TotalCoeff - 1][total_zeros].
extern const char *const kTotalZerosDc[3][4];
// run_before, [min(zerosLeft, 7) - 1][run_before].
extern const char *const kRunBefore[7][15];

// Inter column of the coded_block_pattern mapping, by codeNum.
extern const uint8_t kCbpInter[48];
// Frame zig-zag scan: scan index -> raster index (x + 4 y) of a 4x4 block.
extern const uint8_t kZigzag[16];
// luma4x4BlkIdx -> raster position (x + 4 y) of the 4x4 block in the macroblock.
extern const uint8_t kBlkRaster[16];
// Chroma QP by QP (no index offset).
extern const uint8_t kChromaQp[52];
// normAdjust4x4 by qp % 6: positions (even, even), (odd, odd), other.
extern const uint8_t kNormAdjust[6][3];
// Deblocking alpha, beta by index, tC0 by index and bS - 1.
extern const uint8_t kAlpha[52];
extern const uint8_t kBeta[52];
extern const uint8_t kTc0[52][3];

} // namespace h264

} // namespace qelint
