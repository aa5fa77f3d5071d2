// The decoder's shared state: it exists once in the library, so every call
// runs under the decoder lock and each stream keeps only a small context.
#pragma once

#include "h264/h264dec.h"

#include <cstddef>
#include <cstdint>

namespace qelint {

namespace h264 {

// MSB-first reader over a 2,048-byte window of the frame's payloads. A read
// past their total length sets `failed`; callers check it per syntax unit.
struct Reader {
    const h264_nal_desc *descs = nullptr;
    int count = 0;
    uint64_t totalBits = 0;
    size_t base = 0;   // source byte of win[0]
    uint32_t pos = 0;  // bit position in win
    bool failed = false;
    alignas(8) uint8_t win[2048 + 16];

    void open(const h264_nal_desc *d, int n);
    void load(size_t at);
    void refill()
    {
        if ((pos >> 3) > 1024) {
            const size_t step = (pos >> 3) & ~size_t(1);
            load(base + step);
            pos -= uint32_t(step * 8);
        }
    }
    uint64_t bitPos() const { return uint64_t(base) * 8 + pos; }
    // Up to 32 bits from the current position, zeros past the end.
    uint32_t peek32() const
    {
        uint64_t v;
        __builtin_memcpy(&v, win + (pos >> 3), 8);
        v = __builtin_bswap64(v);
        return uint32_t((v << (pos & 7)) >> 32);
    }
    void skip(unsigned n)
    {
        if (bitPos() + n > totalBits)
            failed = true;
        pos += n;
        if ((pos >> 3) > 1024)
            refill();
    }
    unsigned bits(unsigned n) // n = 1..16
    {
        const unsigned v = peek32() >> (32 - n);
        skip(n);
        return v;
    }
    unsigned bit() { return bits(1); }
    bool ue(uint32_t &out);
    bool se(int32_t &out);
    void align()
    {
        const unsigned r = unsigned(bitPos() & 7);
        if (r)
            skip(8 - r);
    }
};

// Two-level lookup table of a prefix code.
struct Vlc {
    // entry: bits 0..7 length (0 none, 255 sub-table), 8..15 sub-table
    // width, 16..31 symbol or sub-table offset.
    uint32_t *table = nullptr;
    int bits = 0;
    void build(const char *const *codes, int count, int firstBits);
    void release();
    // The symbol, or -1 for a code that is not in the table.
    int read(Reader &r) const
    {
        uint32_t e = table[r.peek32() >> (32 - bits)];
        if ((e & 0xff) == 255) {
            r.skip(unsigned(bits));
            const unsigned sub = (e >> 8) & 0xff;
            e = table[(e >> 16) + (r.peek32() >> (32 - sub))];
        }
        const unsigned len = e & 0xff;
        if (!len)
            return -1;
        r.skip(len);
        return int(e >> 16);
    }
};

enum MbKind : uint8_t { kIntra = 0, kInter = 1, kSkip = 2 };

struct MbInfo {
    uint8_t kind;
    int16_t mvx, mvy;
    uint8_t nz[16];     // luma total_coeff by raster block
    uint8_t nzc[2][4];  // chroma AC total_coeff by raster block
};

struct State {
    Reader br;
    // parameter sets and slice header
    int widthMbs = 0, heightMbs = 0;
    int log2MaxFrameNum = 0, log2MaxPocLsb = 0;
    int qp = 0;
    bool deblockControl = false;
    bool sliceIsI = false;
    int disableDeblock = 0;
    int frameNum = 0;
    int nalRefIdc = 0;
    // per slice
    int qp6 = 0, qpRem = 0, qpc = 0, qpc6 = 0, qpcRem = 0;
    int mbCount = 0;
    // the macroblock being decoded
    int mbx = 0, mby = 0;
    MbInfo *cur = nullptr;
    bool availLeft = false, availTop = false, availTopRight = false, availTopLeft = false;
    int predMvx = 0, predMvy = 0;
    uint8_t lumaMode = 0, chromaMode = 0, cbpLuma = 0, cbpChroma = 0;
    int32_t dcLuma[16];
    int32_t luma[16][16];   // by raster block, scan-ordered levels
    int32_t dcChroma[2][4];
    int32_t chroma[2][4][16];
    uint32_t coded = 0;     // bit per block that carries AC (luma raster 0..15, chroma 16..23)
    h264_img *pic = nullptr;
    h264_img *ref = nullptr;
    MbInfo mbs[(kH264MaxWidth / 16) * (kH264MaxHeight / 16)];
};

extern State *g;

bool buildTables();
void freeTables();
void neighbourSetup(int mbx, int mby);
int parseMacroblock();
int reconstructMacroblock();
void skipMacroblock();
// The current macroblock predicted from the reference picture at a vector in
// quarter samples (whole samples for luma, halves for chroma).
void motionCompensate(int mvx, int mvy);
void deblockPicture();
// SSE2 transforms (the default) or the plain ones they are checked against.
void useSimd(bool on);
void buildScaleTables();

} // namespace h264

int h264_parse_sps();
int h264_parse_pps();
int h264_parse_slice_header();
int h264_slice_data();
int h264_mb_parse();
int h264_mb_reconstruct();
int h264_residual_block(h264::Reader &r, int nC, int start, int32_t *coeffs, int maxCoeffs);

} // namespace qelint
