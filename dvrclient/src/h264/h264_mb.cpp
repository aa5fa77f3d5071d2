// Macroblock layer: neighbours and vector prediction, the CAVLC parse and
// the skipped macroblock (the pixels: h264_recon.cpp).
#include "h264/h264_internal.h"
#include "h264/h264_tables.h"

#include "dl_common.h"

#include <cstring>

namespace qelint {

namespace h264 {

namespace {

// Turns the bits of one macroblock into its vector, modes and coefficient levels in the shared
// State. buildTables must run before any parse, and neighbourSetup before each macroblock, because
// it sets the current record, the availability flags and the vector predictor. h264_mb_parse then
// reads the syntax, with h264_residual_block decoding each block of coefficients, while
// skipMacroblock handles a macroblock that carries no data. The coefficient counts stored in each
// MbInfo choose the code tables for later blocks, so one wrong count garbles what follows.
Vlc coeffToken[4];
Vlc totalZeros[15];
Vlc totalZerosDc[3];
Vlc runBefore[7];

// Clamps c between the smaller and the larger of a and b, which yields the middle value: for 4, -2
// and 9 it is 4.
inline int median3(int a, int b, int c)
{
    const int mx = a > b ? a : b, mn = a < b ? a : b;
    return c > mx ? mx : c < mn ? mn : c;
}

// ---- CAVLC ----
int nzLeft(const MbInfo *left, const MbInfo *cur, int x, int y, bool avail)
{
    // Inside the macroblock the left block is already decoded and its count is in cur; only column
    // 0 looks at the neighbour, in its column 3. A missing neighbour gives -1, which predictNc
    // keeps apart from a count of 0.
    if (x > 0)
        return cur->nz[x - 1 + 4 * y];
    return avail ? left->nz[3 + 4 * y] : -1;
}
int nzTop(const MbInfo *top, const MbInfo *cur, int x, int y, bool avail)
{
    // Row 0 looks at the bottom row (blocks 12 to 15) of the macroblock above.
    if (y > 0)
        return cur->nz[x + 4 * (y - 1)];
    return avail ? top->nz[x + 12] : -1;
}
int predictNc(int a, int b)
{
    // Counts of 0 and 5 average, rounded up, to 3, whereas a missing neighbour and 5 give 5.
    if (a >= 0 && b >= 0)
        return (a + b + 1) >> 1;
    if (a >= 0)
        return a;
    if (b >= 0)
        return b;
    return 0;
}

} // namespace

// The position of a code in its list is its symbol, so the list lengths follow from the ranges: 17
// counts times 4 trailing-one values make 68, and chroma DC with at most 4 coefficients needs 5
// times 4.
bool buildTables()
{
    for (int t = 0; t < 3; ++t)
        coeffToken[t].build(kCoeffToken[t], 68, 8);
    coeffToken[3].build(kCoeffToken[3], 20, 8);
    static const int tzBits[15] = {9, 6, 6, 5, 5, 6, 6, 6, 6, 5, 4, 4, 3, 2, 1};
    // With t + 1 coefficients in a block of 16, 0 to 15 - t zeros can remain, which makes 16 - t
    // codes.
    for (int t = 0; t < 15; ++t)
        totalZeros[t].build(kTotalZeros[t], 17 - (t + 1), tzBits[t]);
    for (int t = 0; t < 3; ++t)
        totalZerosDc[t].build(kTotalZerosDc[t], 4 - t, 3);
    static const int rbBits[7] = {1, 2, 2, 3, 3, 3, 11};
    // Table t serves t + 1 zeros left, so the run is 0 to t + 1; the last one serves every count
    // above 6.
    for (int t = 0; t < 7; ++t)
        runBefore[t].build(kRunBefore[t], t < 6 ? t + 2 : 15, rbBits[t]);
    buildScaleTables();
    return true;
}

// Must come after the last parse, since h264_residual_block looks into these tables without
// checking that they are built.
void freeTables()
{
    for (Vlc &v : coeffToken)
        v.release();
    for (Vlc &v : totalZeros)
        v.release();
    for (Vlc &v : totalZerosDc)
        v.release();
    for (Vlc &v : runBefore)
        v.release();
}

// Call it before parsing or skipping a macroblock, with the records to the left and above
// complete, since the predictor is computed here from their kinds and vectors.
void neighbourSetup(int mbx, int mby)
{
    State &s = *g;
    s.mbx = mbx;
    s.mby = mby;
    const int w = s.widthMbs;
    s.cur = &s.mbs[mby * w + mbx];
    s.availLeft = mbx > 0;
    s.availTop = mby > 0;
    s.availTopRight = mby > 0 && mbx < w - 1;
    s.availTopLeft = mbx > 0 && mby > 0;
    // Vector predictor of a 16x16 partition (8.4.1.3): intra neighbours are
    // available with no reference, missing ones have none either.
    struct N {
        bool avail;
        int ref;
        int x, y;
    };
    auto get = [&](bool avail, const MbInfo *m) -> N {
        if (!avail)
            return {false, -1, 0, 0};
        if (m->kind == kIntra)
            return {true, -1, 0, 0};
        return {true, 0, m->mvx, m->mvy};
    };
    const MbInfo *base = s.cur;
    N a = get(s.availLeft, base - 1);
    N b = get(s.availTop, base - w);
    // The top-right macroblock does not exist in the last column; the top-left one stands in for
    // it there.
    N c = s.availTopRight ? get(true, base - w + 1) : get(s.availTopLeft, base - w - 1);
    // In the top row only the left macroblock exists. Copying it to all three makes the median its
    // own vector instead of one pulled to zero.
    if (!b.avail && !c.avail && a.avail) {
        b = a;
        c = a;
    }
    const int matches = (a.ref == 0) + (b.ref == 0) + (c.ref == 0);
    // A single neighbour with a reference is used as it is. Otherwise the median decides, with
    // intra and missing ones counting as zero: x values 8, 0 (intra) and 4 give 4.
    if (matches == 1) {
        const N &m = a.ref == 0 ? a : b.ref == 0 ? b : c;
        s.predMvx = m.x;
        s.predMvy = m.y;
    } else {
        s.predMvx = median3(a.x, b.x, c.x);
        s.predMvy = median3(a.y, b.y, c.y);
    }
}

namespace {

// Takes blk in coding order, while counts, levels and the coded bits are kept by raster position,
// hence the mapping through kBlkRaster.
int lumaBlocks(const MbInfo *left, const MbInfo *top, int blk, int maxCoeffs, int start)
{
    State &s = *g;
    const int rpos = kBlkRaster[blk];
    const int x = rpos & 3, y = rpos >> 2;
    const int nc = predictNc(nzLeft(left, s.cur, x, y, s.availLeft), nzTop(top, s.cur, x, y, s.availTop));
    const int n = h264_residual_block(s.br, nc, start, s.luma[rpos], maxCoeffs);
    if (n < 0)
        return -1;
    // Stored at once, because the next blocks of this macroblock use the count as their left or
    // top context.
    s.cur->nz[rpos] = uint8_t(n);
    if (n)
        s.coded |= 1u << rpos;
    return 0;
}

} // namespace

void skipMacroblock()
{
    State &s = *g;
    int mvx = 0, mvy = 0;
    const int w = s.widthMbs;
    const MbInfo *a = s.cur - 1, *b = s.cur - w;
    // The vector is zero if a neighbour is missing or if either one is an inter macroblock at
    // rest; otherwise it is the median predictor. The availability tests come first, so a and b
    // are read only when they exist.
    const bool zero = !s.availLeft || !s.availTop || (a->kind != kIntra && a->mvx == 0 && a->mvy == 0) ||
                      (b->kind != kIntra && b->mvx == 0 && b->mvy == 0);
    if (!zero) {
        mvx = s.predMvx;
        mvy = s.predMvy;
    }
    MbInfo *m = s.cur;
    // The cleared counts matter later: neighbours take 0 as their context, and deblocking sees no
    // coefficients.
    memset(m, 0, sizeof *m);
    m->kind = kSkip;
    m->mvx = int16_t(mvx);
    m->mvy = int16_t(mvy);
    motionCompensate(mvx, mvy);
}

} // namespace h264

using namespace h264;

// Returns the number of coefficients, or -1 for a bad code or a read past the end. coeffs must
// have room for 16 entries whatever maxCoeffs is, as all 16 are cleared. A start of 1 leaves entry
// 0 free for a DC value that is coded separately.
int h264_residual_block(Reader &r, int nC, int start, int32_t *coeffs, int maxCoeffs)
{
    memset(coeffs, 0, 16 * sizeof(int32_t));
    int tc, t1;
    if (nC >= 8) {
        const unsigned v = r.bits(6);
        // From 8 on the code has a fixed 6 bits: count minus one, then trailing ones. The value 3
        // would mean one coefficient with three trailing ones, which is impossible, so it stands
        // for an empty block.
        if (v == 3) {
            tc = t1 = 0;
        } else {
            tc = int(v >> 2) + 1;
            t1 = int(v & 3);
        }
    } else {
        // The context selects the table: -1 is chroma DC, 0 and 1 the first, 2 and 3 the second, 4
        // to 7 the third.
        const int table = nC < 0 ? 3 : nC < 2 ? 0 : nC < 4 ? 1 : 2;
        const int sym = coeffToken[table].read(r);
        if (sym < 0)
            return -1;
        tc = sym >> 2;
        t1 = sym & 3;
    }
    // Must precede the loops: tc bounds the writes to level and run and the index into the zero
    // tables.
    if (t1 > tc || tc > maxCoeffs)
        return -1;
    if (!tc)
        return 0;
    int level[16];
    int suffixLength = tc > 10 && t1 < 3 ? 1 : 0;
    // Levels arrive from the highest frequency down. The first t1 are plus or minus one and cost
    // only a sign bit.
    for (int i = 0; i < tc; ++i) {
        if (i < t1) {
            level[i] = r.bit() ? -1 : 1;
            continue;
        }
        const uint32_t p = r.peek32();
        // The builtin is undefined for 0, so a window of 32 zero bits gets 32 and fails the next
        // test.
        const int prefix = p ? __builtin_clz(p) : 32;
        if (prefix > 15)
            return -1;
        r.skip(unsigned(prefix) + 1);
        int levelCode = (prefix < 15 ? prefix : 15) << suffixLength;
        int suffixSize = suffixLength;
        if (prefix == 14 && suffixLength == 0)
            suffixSize = 4;
        else if (prefix == 15)
            suffixSize = 12;
        if (suffixSize)
            levelCode += int(r.bits(unsigned(suffixSize)));
        if (prefix == 15 && suffixLength == 0)
            levelCode += 15;
        // With fewer than three trailing ones, the first level after them cannot be plus or minus
        // one, so the code skips those two values. Code 2 becomes 4 and gives 3; code 3 becomes 5
        // and gives -3.
        if (i == t1 && t1 < 3)
            levelCode += 2;
        level[i] = (levelCode & 1) ? (-levelCode - 1) >> 1 : (levelCode + 2) >> 1;
        if (suffixLength == 0)
            suffixLength = 1;
        const int mag = level[i] < 0 ? -level[i] : level[i];
        // Large levels lengthen the suffix for the next ones. As the step from 0 to 1 comes first,
        // a first level above 3 goes straight to 2.
        if (mag > (3 << (suffixLength - 1)) && suffixLength < 6)
            ++suffixLength;
    }
    int zerosLeft = 0;
    // A full block has no room for zeros, and no code for them is sent.
    if (tc < maxCoeffs) {
        zerosLeft = nC < 0 ? totalZerosDc[tc - 1].read(r) : totalZeros[tc - 1].read(r);
        if (zerosLeft < 0 || tc + zerosLeft > maxCoeffs)
            return -1;
    }
    int run[16];
    for (int i = 0; i < tc - 1; ++i) {
        if (zerosLeft > 0) {
            const int rb = runBefore[zerosLeft > 6 ? 6 : zerosLeft - 1].read(r);
            if (rb < 0 || rb > zerosLeft)
                return -1;
            run[i] = rb;
            zerosLeft -= rb;
        } else {
            run[i] = 0;
        }
    }
    run[tc - 1] = zerosLeft;
    int pos = -1;
    // Placed from the lowest frequency up. With two coefficients, three zeros and run[0] = 1,
    // run[1] is 2, so level[1] lands at 2 and level[0] at 4, plus start.
    for (int i = tc - 1; i >= 0; --i) {
        pos += run[i] + 1;
        coeffs[start + pos] = level[i];
    }
    return r.failed ? -1 : tc;
}

// Relies on neighbourSetup for the record, the flags and the predictor. A result of -1 can leave
// the record and the State partly filled.
int h264_mb_parse()
{
    State &s = *g;
    Reader &r = s.br;
    MbInfo *m = s.cur;
    const MbInfo *left = m - 1, *top = m - s.widthMbs;
    uint32_t mbType;
    if (!r.ue(mbType)) {
        dl_log(" d_c1\n");
        return -1;
    }
    memset(m, 0, sizeof *m);
    s.coded = 0;
    bool intra;
    if (!s.sliceIsI && mbType < 5) {
        if (mbType == 3 || mbType == 4) {
            dl_log("d_c2\n");
            return -1;
        }
        if (mbType != 0) {
            dl_log("h264: 16x8 and 8x16 partitions");
            return -1;
        }
        intra = false;
        int32_t dx, dy;
        if (!r.se(dx) || !r.se(dy)) {
            dl_log(" d_c1\n");
            return -1;
        }
        // The differences are the stream's, up to 32 bits: summed wide, then
        // checked.
        const int64_t mvx = int64_t((s.predMvx + 2) >> 2) * 4 + dx;
        const int64_t mvy = int64_t((s.predMvy + 2) >> 2) * 4 + dy;
        // Checked before the casts to int16_t, which would turn 32768 into -32768.
        if (mvx < -32768 || mvx > 32767 || mvy < -32768 || mvy > 32767)
            return -1;
        m->kind = kInter;
        m->mvx = int16_t(mvx);
        m->mvy = int16_t(mvy);
        // Prediction is done before the residual is read, so a failure further down returns with
        // this step already taken.
        motionCompensate(int(mvx), int(mvy));
        uint32_t cbp;
        if (!r.ue(cbp)) {
            dl_log(" d_c1\n");
            return -1;
        }
        // Keeps the stream's value within kCbpInter. An entry holds one luma bit per 8x8 block in
        // its low four bits and the chroma level, 0 to 2, above them.
        if (cbp >= 48) {
            dl_log("d_c3 \n");
            return -1;
        }
        s.cbpLuma = kCbpInter[cbp] & 15;
        s.cbpChroma = kCbpInter[cbp] >> 4;
    } else {
        const uint32_t t = s.sliceIsI ? mbType : mbType - 5;
        if (t == 0 || t == 25) {
            dl_log("h264: I_NxN and I_PCM");
            return -1;
        }
        if (t > 25) {
            dl_log(" d_c1\n");
            return -1;
        }
        intra = true;
        m->kind = kIntra;
        // Types 1 to 24 pack three fields: type 18 gives mode 17 & 3 = 1, chroma (17 >> 2) % 3 = 1
        // and, being above 12, all luma blocks.
        s.lumaMode = uint8_t((t - 1) & 3);
        s.cbpLuma = t > 12 ? 15 : 0;
        s.cbpChroma = uint8_t(((t - 1) >> 2) % 3);
        uint32_t cm;
        if (!r.ue(cm)) {
            dl_log(" d_c1\n");
            return -1;
        }
        if (cm > 3)
            return -1;
        s.chromaMode = uint8_t(cm);
    }
    // An inter macroblock without coefficients ends here: no QP difference follows it. An intra
    // one goes on, as its luma DC block is always present.
    if (!intra && s.cbpLuma == 0 && s.cbpChroma == 0)
        return r.failed ? -1 : 0;
    int32_t qpDelta;
    if (!r.se(qpDelta)) // read, the QP stays constant
        return -1;
    if (intra) {
        // The DC block takes the context of block 0, but its own count is not put in nz.
        const int nc = predictNc(s.availLeft ? left->nz[3] : -1, s.availTop ? top->nz[12] : -1);
        int32_t dc[16];
        if (h264_residual_block(r, nc, 0, dc, 16) < 0)
            return -1;
        memcpy(s.dcLuma, dc, sizeof dc);
        if (s.cbpLuma)
            for (int blk = 0; blk < 16; ++blk)
                if (lumaBlocks(left, top, blk, 15, 1) < 0)
                    return -1;
    } else {
        for (int blk = 0; blk < 16; ++blk)
            if (s.cbpLuma & (1 << (blk >> 2))) {
                if (lumaBlocks(left, top, blk, 16, 0) < 0)
                    return -1;
            }
    }
    if (s.cbpChroma) {
        for (int c = 0; c < 2; ++c) {
            // Sixteen entries although only four are used, since h264_residual_block clears 16 and
            // would overrun dcChroma.
            int32_t dc[16];
            if (h264_residual_block(r, -1, 0, dc, 4) < 0)
                return -1;
            memcpy(s.dcChroma[c], dc, sizeof s.dcChroma[c]);
        }
        if (s.cbpChroma == 2) {
            for (int c = 0; c < 2; ++c)
                for (int b = 0; b < 4; ++b) {
                    const int x = b & 1, y = b >> 1;
                    // Blocks form a 2x2 square: the left neighbour of block 0 is block 1 of the
                    // next macroblock to the left, and the one above it is block 2 of the
                    // macroblock on top.
                    const int na = x ? m->nzc[c][b - 1] : s.availLeft ? left->nzc[c][b + 1] : -1;
                    const int nb = y ? m->nzc[c][b - 2] : s.availTop ? top->nzc[c][b + 2] : -1;
                    const int n = h264_residual_block(r, predictNc(na, nb), 1, s.chroma[c][b], 15);
                    if (n < 0)
                        return -1;
                    m->nzc[c][b] = uint8_t(n);
                    if (n)
                        s.coded |= 1u << (16 + c * 4 + b);
                }
        }
    }
    // Reads past the end deliver zeros that may look like valid codes, so the flag decides at
    // last.
    return r.failed ? -1 : 0;
}

} // namespace qelint
