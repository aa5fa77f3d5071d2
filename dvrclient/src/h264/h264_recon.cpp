// Macroblock reconstruction: intra prediction, whole-sample motion
// compensation, dequantisation and the inverse transforms into the picture.
#include "h264/h264_internal.h"
#include "h264/h264_tables.h"

#include <cstring>

#include <emmintrin.h>

namespace qelint {

namespace h264 {

namespace {

inline uint8_t clip255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }
inline int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
// Conforming streams stay far inside this; it keeps hostile levels from
// overflowing the transforms.
inline int32_t bound(int64_t v) { return int32_t(v > (1 << 20) ? (1 << 20) : v < -(1 << 20) ? -(1 << 20) : v); }

// ---- intra prediction: 16x16 luma and 8x8 chroma into the picture ----
struct Pred {
    // The predictors read their neighbours straight from the picture: the row above at dst -
    // stride and the column to the left at dst[-1]. Those samples must be reconstructed already
    // and not yet deblocked, which holds because deblockPicture runs after the last macroblock of
    // the slice.
    uint8_t *dst;
    int stride;
    int size;
};
using PredFn = void (*)(const Pred &);

void fillBlock(uint8_t *dst, int stride, int w, int h, int value)
{
    for (int y = 0; y < h; ++y)
        memset(dst + y * stride, value, size_t(w));
}
// Copies the row above into every row. The caller must have checked that a row above exists, since
// nothing here does.
void predVertical(const Pred &p)
{
    for (int y = 0; y < p.size; ++y)
        memcpy(p.dst + y * p.stride, p.dst - p.stride, size_t(p.size));
}
void predHorizontal(const Pred &p)
{
    for (int y = 0; y < p.size; ++y)
        memset(p.dst + y * p.stride, p.dst[y * p.stride - 1], size_t(p.size));
}
// Adds n samples of the row above, starting x0 samples into the block, so chroma can sum just the
// four above one 4x4 block.
int sumTop(const Pred &p, int x0, int n)
{
    int s = 0;
    for (int i = 0; i < n; ++i)
        s += p.dst[x0 + i - p.stride];
    return s;
}
int sumLeft(const Pred &p, int y0, int n)
{
    int s = 0;
    for (int i = 0; i < n; ++i)
        s += p.dst[(y0 + i) * p.stride - 1];
    return s;
}
// Rounded mean of 32 neighbours. With 100 in all 16 above and 50 in all 16 to the left, (1600 +
// 800 + 16) >> 5 gives 75. The one-sided versions average 16 samples, hence + 8 and >> 4.
void lumaDcBoth(const Pred &p) { fillBlock(p.dst, p.stride, 16, 16, (sumTop(p, 0, 16) + sumLeft(p, 0, 16) + 16) >> 5); }
void lumaDcLeft(const Pred &p) { fillBlock(p.dst, p.stride, 16, 16, (sumLeft(p, 0, 16) + 8) >> 4); }
void lumaDcTop(const Pred &p) { fillBlock(p.dst, p.stride, 16, 16, (sumTop(p, 0, 16) + 8) >> 4); }
void dc128(const Pred &p) { fillBlock(p.dst, p.stride, p.size, p.size, 128); }

// Chroma DC per 4x4 block: the corner blocks use both sides, the other two
// the side they touch first.
void chromaDc(const Pred &p, bool left, bool top)
{
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 2; ++bx) {
            // The sums read samples outside the 8x8 block and the fills write inside it, so the
            // order of the four blocks does not matter. A missing side is never read and counts as
            // 0.
            const int st = top ? sumTop(p, bx * 4, 4) : 0, sl = left ? sumLeft(p, by * 4, 4) : 0;
            int v;
            if (bx == by) {
                v = left && top ? (st + sl + 4) >> 3 : left ? (sl + 2) >> 2 : top ? (st + 2) >> 2 : 128;
            } else if (bx == 1) {
                // Top right block: it takes the four samples above it even when the left is there.
                // With 100 in each, (400 + 2) >> 2 gives 100.
                v = top ? (st + 2) >> 2 : left ? (sl + 2) >> 2 : 128;
            } else {
                v = left ? (sl + 2) >> 2 : top ? (st + 2) >> 2 : 128;
            }
            fillBlock(p.dst + by * 4 * p.stride + bx * 4, p.stride, 4, 4, v);
        }
}
void chromaDcBoth(const Pred &p) { chromaDc(p, true, true); }
void chromaDcLeft(const Pred &p) { chromaDc(p, true, false); }
void chromaDcTop(const Pred &p) { chromaDc(p, false, true); }

// Modes 0..3 as coded; 4 DC left only, 5 DC top only, 6 DC 128.
const PredFn lumaPred[7] = {predVertical, predHorizontal, lumaDcBoth, nullptr, lumaDcLeft, lumaDcTop, dc128};
// Chroma numbers its modes differently from luma: DC is 0 and vertical is 2. Slot 3 is null in
// both tables, so h264_mb_reconstruct must refuse mode 3 before it indexes them.
const PredFn chromaPred[7] = {chromaDcBoth, predHorizontal, predVertical, nullptr, chromaDcLeft, chromaDcTop, dc128};

} // namespace

// Writes the prediction for a whole macroblock, at s.mbx and s.mby, from s.ref into s.pic. The
// residual is added on top later, so this has to run before h264_mb_reconstruct for an inter
// macroblock.
void motionCompensate(int mvx, int mvy)
{
    State &s = *g;
    const h264_img *ref = s.ref;
    h264_img *pic = s.pic;
    const int w = s.widthMbs * 16, h = s.heightMbs * 16;
    // The vector is in quarter samples and the shift drops the fraction, rounding down for
    // negative values too: 6 becomes 1 and -3 becomes -1.
    const int x0 = s.mbx * 16 + (mvx >> 2), y0 = s.mby * 16 + (mvy >> 2);
    uint8_t *dst = pic->y + s.mby * 16 * pic->y_stride + s.mbx * 16;
    // Fast path for a block wholly inside the reference. Rows are copied one by one because the
    // two pictures carry their own strides.
    if (x0 >= 0 && y0 >= 0 && x0 + 16 <= w && y0 + 16 <= h) {
        const uint8_t *src = ref->y + y0 * ref->y_stride + x0;
        for (int y = 0; y < 16; ++y)
            memcpy(dst + y * pic->y_stride, src + y * ref->y_stride, 16);
    } else {
        // Positions outside the picture take its nearest edge sample.
        for (int y = 0; y < 16; ++y) {
            const uint8_t *row = ref->y + clampi(y0 + y, 0, h - 1) * ref->y_stride;
            for (int x = 0; x < 16; ++x)
                dst[y * pic->y_stride + x] = row[clampi(x0 + x, 0, w - 1)];
        }
    }
    const int cw = w / 2, ch = h / 2;
    // Chroma has half the luma resolution, so an odd whole-sample luma position falls halfway
    // between two chroma samples. With x0 = 5, cx is 2 and fx is 1.
    const int cx = x0 >> 1, cy = y0 >> 1, fx = x0 & 1, fy = y0 & 1;
    // Nine samples are needed each way, because averaging reads one column and one row beyond the
    // 8x8 block. A block touching the right or bottom edge therefore takes the clamped path even
    // when fx and fy are 0, with the same result.
    const bool inside = cx >= 0 && cy >= 0 && cx + 9 <= cw && cy + 9 <= ch;
    for (int plane = 0; plane < 2; ++plane) {
        const uint8_t *src = plane ? ref->v : ref->u;
        const int ss = plane ? ref->v_stride : ref->u_stride;
        uint8_t *d = plane ? pic->v : pic->u;
        const int ds = plane ? pic->v_stride : pic->u_stride;
        d += s.mby * 8 * ds + s.mbx * 8;
        uint8_t blk[9][9];
        for (int y = 0; y < 9; ++y) {
            if (inside) {
                memcpy(blk[y], src + (cy + y) * ss + cx, 9);
            } else {
                const uint8_t *row = src + clampi(cy + y, 0, ch - 1) * ss;
                for (int x = 0; x < 9; ++x)
                    blk[y][x] = row[clampi(cx + x, 0, cw - 1)];
            }
        }
        // Half-sample position both ways: the rounded mean of four neighbours. Samples 10, 11, 12
        // and 14 give (47 + 2) >> 2 = 12.
        if (fx && fy) {
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    d[y * ds + x] = uint8_t((blk[y][x] + blk[y][x + 1] + blk[y + 1][x] + blk[y + 1][x + 1] + 2) >> 2);
        } else if (fx) {
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    d[y * ds + x] = uint8_t((blk[y][x] + blk[y][x + 1] + 1) >> 1);
        } else if (fy) {
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    d[y * ds + x] = uint8_t((blk[y][x] + blk[y + 1][x] + 1) >> 1);
        } else {
            for (int y = 0; y < 8; ++y)
                memcpy(d + y * ds, blk[y], 8);
        }
    }
}

} // namespace h264

using namespace h264;

namespace {

// The factor depends on whether the column and row are even or odd: raster position 0 is class 0,
// position 5 (1, 1) is class 1 and position 1 is class 2. The factor 16 is cancelled by the qp6 -
// 4 exponent in dequant.
int levelScale(int rem, int rasterPos)
{
    const int x = rasterPos & 3, y = rasterPos >> 2;
    const int k = (x & 1) == 0 && (y & 1) == 0 ? 0 : (x & 1) && (y & 1) ? 1 : 2;
    return 16 * kNormAdjust[rem][k];
}

// Dequantises the AC levels (scan order) into raster order; d[0] is the DC.
// scale holds LevelScale by scan position for the block's QP % 6.
void dequant(const int32_t *scan, int32_t *d, int qp6, const int32_t *scale, int first)
{
    // The net result is level * norm * 2^qp6. With qp6 = 2, level 3 and scale 160, (480 + 2) >> 2
    // gives 120, the same as 3 * 10 * 4. The products are 64-bit so that bound sees the true value
    // before it is narrowed.
    if (qp6 >= 4) {
        const int64_t mul = int64_t(1) << (qp6 - 4);
        // With first = 1 the loop leaves d[0] unwritten, and the caller must set it before the
        // transform reads the block.
        for (int i = first; i < 16; ++i)
            d[kZigzag[i]] = scan[i] ? bound(int64_t(scan[i]) * scale[i] * mul) : 0;
    } else {
        const int shift = 4 - qp6, round = 1 << (3 - qp6);
        for (int i = first; i < 16; ++i)
            d[kZigzag[i]] = scan[i] ? bound((int64_t(scan[i]) * scale[i] + round) >> shift) : 0;
    }
}

// LevelScale by scan position, per QP % 6.
int32_t g_scanScale[6][16];

// Rows first, then columns, with the factors of one half done as shifts. The result is rounded,
// divided by 64 and added to the prediction already in dst. A block with just d[0] = 640 adds (640
// + 32) >> 6 = 10 to every sample.
void idctAddPlain(int32_t *d, uint8_t *dst, int stride)
{
    int32_t t[16];
    for (int i = 0; i < 4; ++i) {
        const int32_t *row = d + 4 * i;
        const int32_t e0 = row[0] + row[2], e1 = row[0] - row[2];
        const int32_t e2 = (row[1] >> 1) - row[3], e3 = row[1] + (row[3] >> 1);
        t[4 * i] = e0 + e3;
        t[4 * i + 1] = e1 + e2;
        t[4 * i + 2] = e1 - e2;
        t[4 * i + 3] = e0 - e3;
    }
    for (int j = 0; j < 4; ++j) {
        const int32_t e0 = t[j] + t[8 + j], e1 = t[j] - t[8 + j];
        const int32_t e2 = (t[4 + j] >> 1) - t[12 + j], e3 = t[4 + j] + (t[12 + j] >> 1);
        const int32_t r[4] = {e0 + e3, e1 + e2, e1 - e2, e0 - e3};
        for (int i = 0; i < 4; ++i)
            dst[i * stride + j] = clip255(dst[i * stride + j] + ((r[i] + 32) >> 6));
    }
}

// The same transform on SSE2, the x86-64 baseline: four 32-bit lanes hold
// one row or one column; results equal the plain version's.
inline void transpose(__m128i &a, __m128i &b, __m128i &c, __m128i &d)
{
    // Interleaves first 32-bit and then 64-bit halves: t0 is a0 b0 a1 b1 and t2 is c0 d0 c1 d1, so
    // the new a is a0 b0 c0 d0.
    const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpackhi_epi32(a, b);
    const __m128i t2 = _mm_unpacklo_epi32(c, d), t3 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(t0, t2);
    b = _mm_unpackhi_epi64(t0, t2);
    c = _mm_unpacklo_epi64(t1, t3);
    d = _mm_unpackhi_epi64(t1, t3);
}
// One-dimensional transform of four rows or columns at once. The registers stand for coefficients
// 0 to 3, so the input has to be transposed before the horizontal pass.
inline void butterfly(__m128i &a, __m128i &b, __m128i &c, __m128i &d)
{
    const __m128i e0 = _mm_add_epi32(a, c), e1 = _mm_sub_epi32(a, c);
    const __m128i e2 = _mm_sub_epi32(_mm_srai_epi32(b, 1), d), e3 = _mm_add_epi32(b, _mm_srai_epi32(d, 1));
    a = _mm_add_epi32(e0, e3);
    b = _mm_add_epi32(e1, e2);
    c = _mm_sub_epi32(e1, e2);
    d = _mm_sub_epi32(e0, e3);
}
void idctAddSse2(int32_t *d, uint8_t *dst, int stride)
{
    __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d));
    __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + 4));
    __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + 8));
    __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + 12));
    transpose(r0, r1, r2, r3); // lanes: rows; registers: columns
    butterfly(r0, r1, r2, r3); // horizontal pass of every row
    transpose(r0, r1, r2, r3); // registers: rows again
    butterfly(r0, r1, r2, r3); // vertical pass of every column
    const __m128i round = _mm_set1_epi32(32), zero = _mm_setzero_si128();
    __m128i rows[4] = {r0, r1, r2, r3};
    for (int i = 0; i < 4; ++i) {
        const __m128i res = _mm_srai_epi32(_mm_add_epi32(rows[i], round), 6);
        // Four samples move through memcpy because dst has no alignment guarantee and the stride
        // may be any number.
        uint32_t px;
        memcpy(&px, dst + i * stride, 4);
        const __m128i p16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(px)), zero);
        const __m128i p32 = _mm_unpacklo_epi16(p16, zero);
        const __m128i sum = _mm_add_epi32(p32, res);
        // The two saturating packs do the work of clip255: a sum of 300 ends as 255 and -5 ends as
        // 0.
        const __m128i s16 = _mm_packs_epi32(sum, sum);
        px = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(s16, s16)));
        memcpy(dst + i * stride, &px, 4);
    }
}

// Shortcut for a block whose only coefficient is the DC. It gives the same samples as the full
// transform, which would spread that value evenly.
void addDc(int32_t dc, uint8_t *dst, int stride)
{
    const int v = (dc + 32) >> 6;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            dst[y * stride + x] = clip255(dst[y * stride + x] + v);
}

using IdctFn = void (*)(int32_t *, uint8_t *, int);
IdctFn idctAdd = idctAddSse2;

} // namespace

namespace h264 {
// Switches the transform for the whole process, not for one decoder.
void useSimd(bool on) { idctAdd = on ? idctAddSse2 : idctAddPlain; }
// Must run before the first dequant, since g_scanScale starts out as zeros and would wipe out
// every coefficient.
void buildScaleTables()
{
    for (int m = 0; m < 6; ++m)
        for (int i = 0; i < 16; ++i)
            g_scanScale[m][i] = levelScale(m, kZigzag[i]);
}
} // namespace h264

// Adds the residual held in State to the prediction of the current macroblock. Intra prediction is
// made here, while an inter macroblock must find its motion-compensated samples already in the
// picture. Returns -1 for an intra mode that cannot be applied.
int h264_mb_reconstruct()
{
    State &s = *g;
    h264_img *pic = s.pic;
    MbInfo *m = s.cur;
    uint8_t *y = pic->y + s.mby * 16 * pic->y_stride + s.mbx * 16;
    const int ys = pic->y_stride;
    const bool intra = m->kind == kIntra;
    if (intra) {
        if (s.lumaMode == 3 || s.chromaMode == 3)
            return -1;
        int lm = s.lumaMode, cm = s.chromaMode;
        // With neither neighbour there is nothing to average or copy, so both planes take the flat
        // value 128.
        if (!s.availLeft && !s.availTop) {
            lm = 6;
            cm = 6;
        } else {
            // DC falls back to the side that exists. In the top row with a left neighbour, luma
            // mode 2 becomes 4 and chroma mode 0 becomes 4.
            if (lm == 2)
                lm = !s.availTop ? 4 : !s.availLeft ? 5 : 2;
            if (cm == 0)
                cm = !s.availTop ? 4 : !s.availLeft ? 5 : 0;
            // A direction whose neighbour is missing has nothing to copy.
            if ((lm == 0 && !s.availTop) || (lm == 1 && !s.availLeft))
                return -1;
            if ((cm == 2 && !s.availTop) || (cm == 1 && !s.availLeft))
                return -1;
        }
        // The full 16x16 prediction is written before any residual, because the transforms add to
        // what is in dst.
        lumaPred[lm]({y, ys, 16});
        for (int c = 0; c < 2; ++c) {
            uint8_t *p = (c ? pic->v : pic->u) + s.mby * 8 * (c ? pic->v_stride : pic->u_stride) + s.mbx * 8;
            chromaPred[cm]({p, c ? pic->v_stride : pic->u_stride, 8});
        }
        // Luma DC: inverse Hadamard, then scaling (8.5.10).
        int32_t c[16], f[16], t[16];
        for (int i = 0; i < 16; ++i)
            c[kZigzag[i]] = s.dcLuma[i];
        for (int i = 0; i < 4; ++i) {
            const int32_t *r = c + 4 * i;
            t[4 * i] = r[0] + r[1] + r[2] + r[3];
            t[4 * i + 1] = r[0] + r[1] - r[2] - r[3];
            t[4 * i + 2] = r[0] - r[1] - r[2] + r[3];
            t[4 * i + 3] = r[0] - r[1] + r[2] - r[3];
        }
        for (int j = 0; j < 4; ++j) {
            f[j] = t[j] + t[4 + j] + t[8 + j] + t[12 + j];
            f[4 + j] = t[j] + t[4 + j] - t[8 + j] - t[12 + j];
            f[8 + j] = t[j] - t[4 + j] - t[8 + j] + t[12 + j];
            f[12 + j] = t[j] - t[4 + j] + t[8 + j] - t[12 + j];
        }
        const int ls = levelScale(s.qpRem, 0);
        for (int i = 0; i < 16; ++i) {
            const int64_t v = int64_t(f[i]) * ls;
            // v is multiplied by a power of two instead of shifted left, as v may be negative.
            // With f = 1, ls = 160 and qp6 = 5, (160 + 1) >> 1 gives 80.
            const int32_t dc = bound(s.qp6 >= 6 ? v * (1 << (s.qp6 - 6)) : (v + (1 << (5 - s.qp6))) >> (6 - s.qp6));
            const int bx = i & 3, by = i >> 2;
            uint8_t *dst = y + by * 4 * ys + bx * 4;
            // Bits 0 to 15 of coded mark luma blocks in raster order. For intra they tell whether
            // AC levels exist; the DC came separately, so an unmarked block can still need addDc.
            if (s.coded & (1u << i)) {
                int32_t d[16];
                dequant(s.luma[i], d, s.qp6, g_scanScale[s.qpRem], 1);
                d[0] = dc;
                idctAdd(d, dst, ys);
            } else if (dc) {
                addDc(dc, dst, ys);
            }
        }
    } else {
        // Inter luma has no separate DC: coefficient 0 is dequantised with the rest, hence first =
        // 0.
        for (int i = 0; i < 16; ++i)
            if (s.coded & (1u << i)) {
                int32_t d[16];
                dequant(s.luma[i], d, s.qp6, g_scanScale[s.qpRem], 0);
                idctAdd(d, y + (i >> 2) * 4 * ys + (i & 3) * 4, ys);
            }
    }
    if (s.cbpChroma) {
        const int ls = levelScale(s.qpcRem, 0);
        for (int c = 0; c < 2; ++c) {
            const int32_t *cd = s.dcChroma[c];
            // 2x2 Hadamard over the DCs of the four blocks, in the order top left, top right,
            // bottom left, bottom right. Input {4, 0, 0, 0} gives 4 to every block.
            const int32_t f[4] = {cd[0] + cd[1] + cd[2] + cd[3], cd[0] - cd[1] + cd[2] - cd[3],
                                  cd[0] + cd[1] - cd[2] - cd[3], cd[0] - cd[1] - cd[2] + cd[3]};
            const int cs = c ? pic->v_stride : pic->u_stride;
            uint8_t *base = (c ? pic->v : pic->u) + s.mby * 8 * cs + s.mbx * 8;
            for (int b = 0; b < 4; ++b) {
                const int64_t v = int64_t(f[b]) * ls;
                // One shift fewer than for luma DC, and no rounding term. With f = 1, ls = 160 and
                // qpc6 = 3, 160 >> 2 gives 40.
                const int32_t dc = bound(s.qpc6 >= 5 ? v * (1 << (s.qpc6 - 5)) : v >> (5 - s.qpc6));
                uint8_t *dst = base + (b >> 1) * 4 * cs + (b & 1) * 4;
                // Chroma flags follow the 16 luma ones, U in bits 16 to 19 and V in 20 to 23. V
                // block 2 is bit 22.
                if (s.coded & (1u << (16 + c * 4 + b))) {
                    int32_t d[16];
                    dequant(s.chroma[c][b], d, s.qpc6, g_scanScale[s.qpcRem], 1);
                    d[0] = dc;
                    idctAdd(d, dst, cs);
                } else if (dc) {
                    addDc(dc, dst, cs);
                }
            }
        }
    }
    return 0;
}

} // namespace qelint
