// In-loop deblocking (8.7) with a constant QP and no slice offsets, run over
// the picture after its macroblocks are reconstructed, so intra prediction
// sees unfiltered samples as the standard requires.
#include "h264/h264_internal.h"
#include "h264/h264_tables.h"

#include <cstdlib>

namespace qelint {

namespace h264 {

namespace {

// Smooths block boundaries of a finished picture in place. deblockPicture walks the macroblocks in
// raster order, has strengths rate each edge from the MbInfo records, and hands samples, ratings
// and thresholds to filterEdge. Order matters: in each plane a macroblock's vertical edges are
// filtered before its horizontal ones, and both work on samples already changed by the macroblocks
// to the left and above. The state behind g must already hold the picture, both QPs and the record
// of every macroblock.
inline int clip3(int lo, int hi, int v) { return v < lo ? lo : v > hi ? hi : v; }
// Needed where p0 + delta or q0 - delta leaves 0..255: a bare cast would wrap 258 to 2 and leave a
// dark dot in a bright area.
inline uint8_t clip255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// One edge: q0 of the first line at q, `across` steps from p0 to q0,
// `along` steps from line to line; linesPerSeg lines share one strength.
void filterEdge(uint8_t *q, int across, int along, int linesPerSeg, const uint8_t bs[4], int alpha, int beta,
                int index, bool chroma)
{
    // Four segments cover the edge in either plane: 4 lines each for the 16 of luma, 2 each for
    // the 8 of chroma.
    for (int seg = 0; seg < 4; ++seg) {
        const int strength = bs[seg];
        if (!strength)
            continue;
        // Strengths 1 to 3 pick columns 0 to 2 of the clipping table; strength 4 uses the
        // averaging filters below, which have no such limit.
        const int tc0 = strength < 4 ? kTc0[index][strength - 1] : 0;
        for (int l = 0; l < linesPerSeg; ++l) {
            uint8_t *s = q + (seg * linesPerSeg + l) * along;
            // The samples are copied out first because every formula needs the unfiltered values,
            // while the writes below go to the same places.
            const int p0 = s[-across], p1 = s[-2 * across], q0 = s[0], q1 = s[across];
            // A step that reaches a threshold counts as picture detail and stays. With alpha 0 the
            // first test always holds, so the line is never changed.
            if (abs(p0 - q0) >= alpha || abs(p1 - p0) >= beta || abs(q1 - q0) >= beta)
                continue;
            if (chroma) {
                if (strength < 4) {
                    const int tc = tc0 + 1;
                    // With p1 = p0 = 60 and q0 = q1 = 68 this is (32 - 8 + 4) >> 3 = 3, so the
                    // sides become 63 and 65 if tc is at least 3.
                    const int delta = clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
                    s[-across] = clip255(p0 + delta);
                    s[0] = clip255(q0 - delta);
                } else {
                    s[-across] = uint8_t((2 * p1 + p0 + q1 + 2) >> 2);
                    s[0] = uint8_t((2 * q1 + q0 + p1 + 2) >> 2);
                }
                continue;
            }
            // Only luma looks at the third sample on each side. Chroma has left the loop by now,
            // as it changes nothing beyond p0 and q0.
            const int p2 = s[-3 * across], q2 = s[2 * across];
            const bool ap = abs(p2 - p0) < beta, aq = abs(q2 - q0) < beta;
            if (strength < 4) {
                // Each side that is flat up to its third sample widens the limit by one, and also
                // gets its second sample adjusted below, within tc0.
                const int tc = tc0 + ap + aq;
                const int delta = clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
                if (ap)
                    s[-2 * across] = uint8_t(p1 + clip3(-tc0, tc0, (p2 + ((p0 + q0 + 1) >> 1) - (p1 << 1)) >> 1));
                if (aq)
                    s[across] = uint8_t(q1 + clip3(-tc0, tc0, (q2 + ((p0 + q0 + 1) >> 1) - (q1 << 1)) >> 1));
                s[-across] = clip255(p0 + delta);
                s[0] = clip255(q0 - delta);
            } else {
                // The long filter, which rewrites three samples a side, needs a small step as well
                // as a flat side. Each side decides for itself, so one may get it while the other
                // changes only its nearest sample.
                const bool small = abs(p0 - q0) < ((alpha >> 2) + 2);
                const int p3 = s[-4 * across], q3 = s[3 * across];
                if (ap && small) {
                    s[-across] = uint8_t((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
                    s[-2 * across] = uint8_t((p2 + p1 + p0 + q0 + 2) >> 2);
                    s[-3 * across] = uint8_t((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
                } else {
                    s[-across] = uint8_t((2 * p1 + p0 + q1 + 2) >> 2);
                }
                if (aq && small) {
                    s[0] = uint8_t((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
                    s[across] = uint8_t((p0 + q0 + q1 + q2 + 2) >> 2);
                    s[2 * across] = uint8_t((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
                } else {
                    s[0] = uint8_t((2 * q1 + q0 + p1 + 2) >> 2);
                }
            }
        }
    }
}

// Strengths of the four segments of edge e (0..3) in one direction.
void strengths(const MbInfo *cur, const MbInfo *nb, bool vertical, int e, uint8_t bs[4])
{
    for (int seg = 0; seg < 4; ++seg) {
        // Blocks are numbered in raster order, four to a row: vertical edge 2, segment 1 has block
        // 6 on its q side and block 5 on its p side.
        const int qb = vertical ? e + 4 * seg : seg + 4 * e;
        if (e == 0) {
            // On the outer edge the p side is the neighbour's last column (3, 7, 11, 15) or its
            // last row (12 to 15).
            const int pb = vertical ? 3 + 4 * seg : seg + 12;
            // The first matching case wins: intra on either side, then coefficients on either
            // side, then vectors at least 4 quarter samples (one whole sample) apart.
            if (cur->kind == kIntra || nb->kind == kIntra)
                bs[seg] = 4;
            else if (cur->nz[qb] || nb->nz[pb])
                bs[seg] = 2;
            else
                bs[seg] = abs(cur->mvx - nb->mvx) >= 4 || abs(cur->mvy - nb->mvy) >= 4 ? 1 : 0;
        } else {
            const int pb = vertical ? qb - 1 : qb - 4;
            // A macroblock has a single vector, so its inner edges need no vector test: without
            // coefficients on either side they get 0.
            if (cur->kind == kIntra)
                bs[seg] = 3;
            else
                bs[seg] = cur->nz[qb] || cur->nz[pb] ? 2 : 0;
        }
    }
}

} // namespace

// Needs the whole picture reconstructed first, since it overwrites samples that intra prediction
// of later macroblocks would still read.
void deblockPicture()
{
    State &s = *g;
    h264_img *pic = s.pic;
    const int alpha = kAlpha[s.qp], beta = kBeta[s.qp];
    const int calpha = kAlpha[s.qpc], cbeta = kBeta[s.qpc];
    // With both alphas zero filterEdge would reject every line, so the walk is skipped.
    if (!alpha && !calpha)
        return;
    for (int mby = 0; mby < s.heightMbs; ++mby)
        for (int mbx = 0; mbx < s.widthMbs; ++mbx) {
            const MbInfo *cur = &s.mbs[mby * s.widthMbs + mbx];
            uint8_t *y = pic->y + mby * 16 * pic->y_stride + mbx * 16;
            uint8_t *u = pic->u + mby * 8 * pic->u_stride + mbx * 8;
            uint8_t *v = pic->v + mby * 8 * pic->v_stride + mbx * 8;
            uint8_t bs[2][4][4];
            for (int dir = 0; dir < 2; ++dir)
                for (int e = 0; e < 4; ++e) {
                    const bool vertical = dir == 0;
                    // Edges on the picture's left and top border have no p side. Strength 0 keeps
                    // filterEdge from reading outside the planes, and the continue keeps strengths
                    // from a neighbour record that does not exist.
                    if (e == 0 && (vertical ? mbx == 0 : mby == 0)) {
                        bs[dir][e][0] = bs[dir][e][1] = bs[dir][e][2] = bs[dir][e][3] = 0;
                        continue;
                    }
                    strengths(cur, vertical ? cur - 1 : cur - s.widthMbs, vertical, e, bs[dir][e]);
                }
            for (int e = 0; e < 4; ++e)
                filterEdge(y + 4 * e, 1, pic->y_stride, 4, bs[0][e], alpha, beta, s.qp, false);
            for (int e = 0; e < 4; ++e)
                filterEdge(y + 4 * e * pic->y_stride, pic->y_stride, 1, 4, bs[1][e], alpha, beta, s.qp, false);
            // Chroma edges lie 4 samples apart, which is 8 in luma, so they take the strengths of
            // luma edges 0 and 2.
            for (int e = 0; e < 2; ++e) {
                filterEdge(u + 4 * e, 1, pic->u_stride, 2, bs[0][2 * e], calpha, cbeta, s.qpc, true);
                filterEdge(v + 4 * e, 1, pic->v_stride, 2, bs[0][2 * e], calpha, cbeta, s.qpc, true);
            }
            for (int e = 0; e < 2; ++e) {
                filterEdge(u + 4 * e * pic->u_stride, pic->u_stride, 1, 2, bs[1][2 * e], calpha, cbeta, s.qpc, true);
                filterEdge(v + 4 * e * pic->v_stride, pic->v_stride, 1, 2, bs[1][2 * e], calpha, cbeta, s.qpc, true);
            }
        }
}

} // namespace h264

} // namespace qelint
