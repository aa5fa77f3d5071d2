#include "h264_subset_encoder.h"

#include "h264/h264_tables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

using namespace qelint;

namespace h264sim {

namespace {

enum Kind { Intra, Inter, Skip };

struct Mb {
    Kind kind = Skip;
    int mvx = 0, mvy = 0;
    int nz[16] = {};
    int nzc[2][4] = {};
};

int median(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

class RandomEncoder {
public:
    explicit RandomEncoder(const Params &p) : m_p(p), m_rng(p.seed), m_mbs(size_t(p.widthMbs * p.heightMbs)) {}

    // Raw 4:2:0 frames for the SAD-driven mode; null for random decisions.
    const std::vector<std::vector<uint8_t>> *m_video = nullptr;

    std::vector<Frame> run()
    {
        std::vector<Frame> out;
        int sinceIdr = 0;
        int idrId = 0;
        for (int f = 0; f < m_p.frames; ++f) {
            Frame fr;
            const bool idr = f % m_p.idrInterval == 0;
            fr.idr = idr;
            if (m_video) {
                m_src = (*m_video)[size_t(f)].data();
                if (idr)
                    m_refSrc = m_src;
            }
            if (idr) {
                sinceIdr = 0;
                if (f == 0 || chance(50)) {
                    fr.nals.push_back({3, 7, sps()});
                    fr.nals.push_back({3, 8, pps()});
                }
                fr.nals.push_back({3, 5, slice(true, idrId++, 0)});
            } else {
                ++sinceIdr;
                fr.nals.push_back({0, 1, slice(false, 0, sinceIdr)});
            }
            out.push_back(std::move(fr));
        }
        return out;
    }

private:
    bool chance(int percent) { return int(m_rng() % 100) < percent; }
    int range(int lo, int hi) { return lo + int(m_rng() % uint32_t(hi - lo + 1)); }
    // Deltas draw from their own generator so the decisions stay the same.
    int delta(int reach) { return int(m_deltaRng() % uint32_t(2 * reach + 1)) - reach; }

    std::vector<uint8_t> sps()
    {
        BitWriter w;
        w.u(8, 66);
        w.u(8, 0);
        w.u(8, 30);
        w.ue(0);
        w.ue(uint32_t(m_p.log2MaxFrameNum - 4));
        w.ue(0);
        w.ue(uint32_t(m_p.log2MaxPocLsb - 4));
        w.ue(1);
        w.bit(0);
        w.ue(uint32_t(m_p.widthMbs - 1));
        w.ue(uint32_t(m_p.heightMbs - 1));
        w.bit(1);
        w.bit(1);
        w.bit(0);
        w.bit(0);
        w.trailing();
        return w.take();
    }

    std::vector<uint8_t> pps()
    {
        BitWriter w;
        w.ue(0);
        w.ue(0);
        w.bit(0);
        w.bit(0);
        w.ue(0);
        w.ue(0);
        w.ue(0);
        w.bit(0);
        w.u(2, 0);
        w.se(m_p.qp - 26);
        w.se(0);
        w.se(0);
        w.bit(m_p.deblockControl);
        w.bit(0);
        w.bit(0);
        w.trailing();
        return w.take();
    }

    std::vector<uint8_t> slice(bool idr, int idrId, int sinceIdr)
    {
        BitWriter w;
        w.ue(0);
        w.ue(idr ? (chance(50) ? 7 : 2) : (chance(50) ? 5 : 0));
        w.ue(0);
        w.u(m_p.log2MaxFrameNum, idr ? 0 : 1);
        if (idr)
            w.ue(uint32_t(idrId & 0xffff));
        w.u(m_p.log2MaxPocLsb, uint32_t(2 * sinceIdr) & ((1u << m_p.log2MaxPocLsb) - 1));
        if (!idr) {
            w.bit(0);
            w.bit(0);
        }
        if (idr)
            w.u(2, 0);
        w.se(m_p.writeQpDeltas ? delta(5) : 0);
        if (m_p.deblockControl) {
            w.ue(uint32_t(m_p.deblockIdc));
            if (m_p.deblockIdc != 1) {
                w.se(0);
                w.se(0);
            }
        }
        sliceData(w, idr);
        w.trailing();
        return w.take();
    }

    // ---- neighbour rules, written from the standard independently of the decoder ----
    Mb *at(int x, int y) { return (x < 0 || y < 0 || x >= m_p.widthMbs) ? nullptr : &m_mbs[size_t(y * m_p.widthMbs + x)]; }

    void predictMv(int x, int y, int &px, int &py)
    {
        struct N {
            bool avail;
            int ref, mx, my;
        };
        auto get = [](Mb *m) -> N {
            if (!m)
                return {false, -1, 0, 0};
            if (m->kind == Intra)
                return {true, -1, 0, 0};
            return {true, 0, m->mvx, m->mvy};
        };
        N a = get(at(x - 1, y)), b = get(at(x, y - 1));
        N c = get(x + 1 < m_p.widthMbs ? at(x + 1, y - 1) : nullptr);
        if (!c.avail)
            c = get(at(x - 1, y - 1));
        if (!b.avail && !c.avail && a.avail)
            b = c = a;
        const int n = (a.ref == 0) + (b.ref == 0) + (c.ref == 0);
        if (n == 1) {
            const N &m = a.ref == 0 ? a : b.ref == 0 ? b : c;
            px = m.mx;
            py = m.my;
        } else {
            px = median(a.mx, b.mx, c.mx);
            py = median(a.my, b.my, c.my);
        }
    }

    void skipMv(int x, int y, int &mx, int &my)
    {
        Mb *a = at(x - 1, y), *b = at(x, y - 1);
        if (!a || !b || (a->kind != Intra && !a->mvx && !a->mvy) || (b->kind != Intra && !b->mvx && !b->mvy)) {
            mx = my = 0;
            return;
        }
        predictMv(x, y, mx, my);
    }

    int ncLuma(int x, int y, const Mb &cur, int bx, int by)
    {
        int a = -1, b = -1;
        if (bx > 0)
            a = cur.nz[by * 4 + bx - 1];
        else if (Mb *l = at(x - 1, y))
            a = l->nz[by * 4 + 3];
        if (by > 0)
            b = cur.nz[(by - 1) * 4 + bx];
        else if (Mb *t = at(x, y - 1))
            b = t->nz[12 + bx];
        return a >= 0 && b >= 0 ? (a + b + 1) >> 1 : a >= 0 ? a : b >= 0 ? b : 0;
    }

    int ncChroma(int x, int y, const Mb &cur, int c, int bx, int by)
    {
        int a = -1, b = -1;
        if (bx > 0)
            a = cur.nzc[c][by * 2];
        else if (Mb *l = at(x - 1, y))
            a = l->nzc[c][by * 2 + 1];
        if (by > 0)
            b = cur.nzc[c][bx];
        else if (Mb *t = at(x, y - 1))
            b = t->nzc[c][2 + bx];
        return a >= 0 && b >= 0 ? (a + b + 1) >> 1 : a >= 0 ? a : b >= 0 ? b : 0;
    }

    // ---- residual ----
    // Random levels in scan order for positions [start, start + maxCoeffs),
    // their dequantised sum kept under `budget` given the scale per unit.
    std::vector<int> randomBlock(int start, int maxCoeffs, int unitScale, int budget)
    {
        std::vector<int> c(16, 0);
        int count = chance(25) ? 0 : chance(30) ? maxCoeffs : range(1, maxCoeffs);
        int left = budget / std::max(1, unitScale);
        if (left < 1)
            left = 1;
        count = std::min(count, left);
        std::vector<int> pos(static_cast<size_t>(maxCoeffs));
        for (int i = 0; i < maxCoeffs; ++i)
            pos[size_t(i)] = start + i;
        std::shuffle(pos.begin(), pos.end(), m_rng);
        for (int i = 0; i < count; ++i) {
            int room = left - (count - i - 1);
            int mag = 1;
            if (room > 1) {
                const int kind = range(0, 9);
                mag = kind < 6 ? 1 : kind < 8 ? range(1, std::min(room, 4)) : range(1, std::min(room, 40));
            }
            left -= mag;
            c[size_t(pos[size_t(i)])] = chance(50) ? mag : -mag;
        }
        return c;
    }

    // Writes one block with CAVLC; returns TotalCoeff.
    int writeBlock(BitWriter &w, const std::vector<int> &c, int start, int maxCoeffs, int nC)
    {
        int levels[16], runs[16];
        int tc = 0;
        // highest frequency first
        int lastZeros = 0;
        int totalZeros = 0;
        bool seen = false;
        for (int i = start + maxCoeffs - 1; i >= start; --i) {
            if (c[size_t(i)]) {
                if (seen)
                    runs[tc - 1] = lastZeros;
                levels[tc++] = c[size_t(i)];
                totalZeros += seen ? lastZeros : 0;
                lastZeros = 0;
                seen = true;
            } else if (seen) {
                ++lastZeros;
            }
        }
        if (tc)
            runs[tc - 1] = lastZeros, totalZeros += lastZeros;
        int t1 = 0;
        while (t1 < tc && t1 < 3 && std::abs(levels[t1]) == 1)
            ++t1;
        if (nC >= 8) {
            w.u(6, uint32_t(h264::coeffTokenFlc(tc, t1)));
        } else {
            const int table = nC < 0 ? 3 : nC < 2 ? 0 : nC < 4 ? 1 : 2;
            w.code(h264::kCoeffToken[table][tc * 4 + t1]);
        }
        if (!tc)
            return 0;
        for (int i = 0; i < t1; ++i)
            w.bit(levels[i] < 0);
        int sl = tc > 10 && t1 < 3 ? 1 : 0;
        for (int i = t1; i < tc; ++i) {
            const int lv = levels[i];
            int code = lv > 0 ? 2 * lv - 2 : -2 * lv - 1;
            if (i == t1 && t1 < 3)
                code -= 2;
            if (sl == 0) {
                if (code < 14) {
                    w.u(code, 0), w.bit(1);
                } else if (code < 30) {
                    w.u(14, 0), w.bit(1), w.u(4, uint32_t(code - 14));
                } else {
                    w.u(15, 0), w.bit(1), w.u(12, uint32_t(code - 30));
                }
            } else if (code < (15 << sl)) {
                w.u(code >> sl, 0), w.bit(1), w.u(sl, uint32_t(code & ((1 << sl) - 1)));
            } else {
                w.u(15, 0), w.bit(1), w.u(12, uint32_t(code - (15 << sl)));
            }
            if (sl == 0)
                sl = 1;
            if (std::abs(lv) > (3 << (sl - 1)) && sl < 6)
                ++sl;
        }
        if (tc < maxCoeffs)
            w.code(nC < 0 ? h264::kTotalZerosDc[tc - 1][totalZeros] : h264::kTotalZeros[tc - 1][totalZeros]);
        int zl = totalZeros;
        for (int i = 0; i < tc - 1 && zl > 0; ++i) {
            w.code(h264::kRunBefore[std::min(zl, 7) - 1][runs[i]]);
            zl -= runs[i];
        }
        return tc;
    }

    int vmax() const { return h264::kNormAdjust[m_p.qp % 6][1] << (m_p.qp / 6); }
    int vmaxChroma() const
    {
        const int q = h264::kChromaQp[m_p.qp];
        return h264::kNormAdjust[q % 6][1] << (q / 6);
    }

    void residual(BitWriter &w, int x, int y, Mb &m, bool intra, int cbpL, int cbpC)
    {
        const int ac = vmax();
        if (intra) {
            // DC scale: v0 * 2^(qp/6) / 4 per unit of the Hadamard sum.
            const int dcUnit = std::max(1, (h264::kNormAdjust[m_p.qp % 6][0] << (m_p.qp / 6)) / 4);
            const auto dc = randomBlock(0, 16, dcUnit, 2500);
            writeBlock(w, dc, 0, 16, ncLuma(x, y, m, 0, 0));
            if (cbpL)
                for (int blk = 0; blk < 16; ++blk) {
                    const int r = h264::kBlkRaster[blk];
                    const auto c = randomBlock(1, 15, ac, 2500);
                    m.nz[r] = writeBlock(w, c, 1, 15, ncLuma(x, y, m, r & 3, r >> 2));
                }
        } else {
            for (int blk = 0; blk < 16; ++blk) {
                if (!(cbpL & (1 << (blk >> 2))))
                    continue;
                const int r = h264::kBlkRaster[blk];
                const auto c = randomBlock(0, 16, ac, 5000);
                m.nz[r] = writeBlock(w, c, 0, 16, ncLuma(x, y, m, r & 3, r >> 2));
            }
        }
        if (cbpC) {
            const int q = h264::kChromaQp[m_p.qp];
            const int dcUnit = std::max(1, (h264::kNormAdjust[q % 6][0] << (q / 6)) / 2);
            for (int c = 0; c < 2; ++c)
                writeBlock(w, randomBlock(0, 4, dcUnit, 2500), 0, 4, -1);
            if (cbpC == 2)
                for (int c = 0; c < 2; ++c)
                    for (int b = 0; b < 4; ++b)
                        m.nzc[c][b] = writeBlock(w, randomBlock(1, 15, vmaxChroma(), 2500), 1, 15,
                                                 ncChroma(x, y, m, c, b & 1, b >> 1));
        }
    }

    void intraMb(BitWriter &w, int x, int y, bool pSlice)
    {
        Mb m;
        m.kind = Intra;
        const bool left = x > 0, top = y > 0;
        std::vector<int> lm{2}, cm{0};
        if (top)
            lm.push_back(0), cm.push_back(2);
        if (left)
            lm.push_back(1), cm.push_back(1);
        const int lmode = lm[size_t(range(0, int(lm.size()) - 1))];
        const int cmode = cm[size_t(range(0, int(cm.size()) - 1))];
        const int cbpL = chance(50) ? 15 : 0, cbpC = range(0, 2);
        w.ue(uint32_t((pSlice ? 5 : 0) + 1 + lmode + 4 * cbpC + (cbpL ? 12 : 0)));
        w.ue(uint32_t(cmode));
        w.se(m_p.writeQpDeltas ? delta(3) : 0);
        residual(w, x, y, m, true, cbpL, cbpC);
        *at(x, y) = m;
    }

    void interMb(BitWriter &w, int x, int y)
    {
        Mb m;
        m.kind = Inter;
        int px, py;
        predictMv(x, y, px, py);
        // Whole-sample vectors, now and then reaching well outside the picture.
        const int reach = chance(15) ? 16 * std::max(m_p.widthMbs, m_p.heightMbs) + 40 : 12;
        int mx = chance(30) ? px : 4 * range(-reach, reach);
        int my = chance(30) ? py : 4 * range(-reach, reach);
        m.mvx = mx;
        m.mvy = my;
        w.ue(0);
        w.se(mx - ((px + 2) >> 2) * 4);
        w.se(my - ((py + 2) >> 2) * 4);
        const int code = chance(20) ? 0 : range(0, 47);
        const int cbp = h264::kCbpInter[code];
        w.ue(uint32_t(code));
        if (cbp) {
            w.se(m_p.writeQpDeltas ? delta(3) : 0);
            residual(w, x, y, m, false, cbp & 15, cbp >> 4);
        }
        *at(x, y) = m;
    }

    void sliceData(BitWriter &w, bool idr)
    {
        for (Mb &m : m_mbs)
            m = Mb();
        const int total = m_p.widthMbs * m_p.heightMbs;
        const int skipBias = range(0, 60);
        int run = 0;
        for (int mb = 0; mb < total; ++mb) {
            const int x = mb % m_p.widthMbs, y = mb / m_p.widthMbs;
            if (m_video) {
                videoMb(w, x, y, idr, run);
                continue;
            }
            if (idr) {
                intraMb(w, x, y, false);
                continue;
            }
            if (m_allSkip || chance(skipBias)) {
                Mb m;
                m.kind = Skip;
                skipMv(x, y, m.mvx, m.mvy);
                *at(x, y) = m;
                ++run;
                continue;
            }
            w.ue(uint32_t(run));
            run = 0;
            if (chance(20))
                intraMb(w, x, y, true);
            else
                interMb(w, x, y);
        }
        if (run)
            w.ue(uint32_t(run));
    }


    // ---- SAD-driven coding of raw video (open loop: decisions on the source) ----
    const uint8_t *m_src = nullptr;
    const uint8_t *m_refSrc = nullptr;

    int planeW(int c) const { return c ? m_p.widthMbs * 8 : m_p.widthMbs * 16; }
    int planeH(int c) const { return c ? m_p.heightMbs * 8 : m_p.heightMbs * 16; }
    int sample(const uint8_t *frame, int c, int x, int y) const
    {
        const int w = planeW(c), h = planeH(c);
        const size_t lumaSize = size_t(m_p.widthMbs * 16 * m_p.heightMbs * 16);
        const uint8_t *plane = frame + (c == 0 ? 0 : c == 1 ? lumaSize : lumaSize + lumaSize / 4);
        return plane[size_t(std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1))];
    }

    static void forward4x4(const int *in, int *out)
    {
        int t[16];
        for (int i = 0; i < 4; ++i) {
            const int *r = in + 4 * i;
            const int s03 = r[0] + r[3], d03 = r[0] - r[3], s12 = r[1] + r[2], d12 = r[1] - r[2];
            t[4 * i] = s03 + s12, t[4 * i + 1] = 2 * d03 + d12, t[4 * i + 2] = s03 - s12, t[4 * i + 3] = d03 - 2 * d12;
        }
        for (int j = 0; j < 4; ++j) {
            const int s03 = t[j] + t[12 + j], d03 = t[j] - t[12 + j], s12 = t[4 + j] + t[8 + j], d12 = t[4 + j] - t[8 + j];
            out[j] = s03 + s12, out[4 + j] = 2 * d03 + d12, out[8 + j] = s03 - s12, out[12 + j] = d03 - 2 * d12;
        }
    }
    int quant(int coef, int qp, int pos, int extraShift) const
    {
        static const int mf[6][3] = {{13107, 5243, 8066}, {11916, 4660, 7490}, {10082, 4194, 6554},
                                     {9362, 3647, 5825},  {8192, 3355, 5243},  {7282, 2893, 4559}};
        const int x = pos & 3, y = pos >> 2;
        const int k = (x % 2 == 0 && y % 2 == 0) ? 0 : (x % 2 && y % 2) ? 1 : 2;
        const int shift = 15 + qp / 6 + extraShift;
        const int64_t v = (int64_t(std::abs(coef)) * mf[qp % 6][k] + ((int64_t(1) << shift) / 3)) >> shift;
        const int l = int(std::min<int64_t>(v, 2000));
        return coef < 0 ? -l : l;
    }

    // Residual of one plane's macroblock given the prediction: AC levels per
    // raster block in scan order and the DC terms (for intra luma and chroma).
    void transformResidual(int c, int x, int y, const std::vector<int> &pred, bool separateDc, int qp,
                           std::vector<std::vector<int>> &ac, std::vector<int> &dcs)
    {
        const int n = c ? 8 : 16, blocks = n / 4;
        ac.assign(size_t(blocks * blocks), std::vector<int>(16, 0));
        dcs.assign(size_t(blocks * blocks), 0);
        for (int b = 0; b < blocks * blocks; ++b) {
            const int bx = b % blocks, by = b / blocks;
            int diff[16], coef[16];
            for (int i = 0; i < 16; ++i) {
                const int sx = bx * 4 + (i & 3), sy = by * 4 + (i >> 2);
                diff[i] = sample(m_src, c, x * n + sx, y * n + sy) - pred[size_t(sy * n + sx)];
            }
            forward4x4(diff, coef);
            for (int i = separateDc ? 1 : 0; i < 16; ++i)
                ac[size_t(b)][size_t(i)] = quant(coef[h264::kZigzag[i]], qp, h264::kZigzag[i], 0);
            dcs[size_t(b)] = coef[0];
        }
    }

    std::vector<int> lumaIntraPred(int x, int y, int mode)
    {
        std::vector<int> p(256);
        const bool left = x > 0, top = y > 0;
        int dc = 128;
        if (mode == 2) {
            int st = 0, sl = 0;
            for (int i = 0; i < 16; ++i)
                st += top ? sample(m_src, 0, x * 16 + i, y * 16 - 1) : 0, sl += left ? sample(m_src, 0, x * 16 - 1, y * 16 + i) : 0;
            dc = left && top ? (st + sl + 16) >> 5 : left ? (sl + 8) >> 4 : top ? (st + 8) >> 4 : 128;
        }
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i)
                p[size_t(j * 16 + i)] = mode == 0 ? sample(m_src, 0, x * 16 + i, y * 16 - 1)
                                        : mode == 1 ? sample(m_src, 0, x * 16 - 1, y * 16 + j) : dc;
        return p;
    }
    std::vector<int> chromaDcPred(int c, int x, int y)
    {
        std::vector<int> p(64);
        const bool left = x > 0, top = y > 0;
        for (int b = 0; b < 4; ++b) {
            const int bx = b & 1, by = b >> 1;
            int st = 0, sl = 0;
            for (int i = 0; i < 4; ++i) {
                st += top ? sample(m_src, c, x * 8 + bx * 4 + i, y * 8 - 1) : 0;
                sl += left ? sample(m_src, c, x * 8 - 1, y * 8 + by * 4 + i) : 0;
            }
            int v;
            if (bx == by)
                v = left && top ? (st + sl + 4) >> 3 : left ? (sl + 2) >> 2 : top ? (st + 2) >> 2 : 128;
            else if (bx)
                v = top ? (st + 2) >> 2 : left ? (sl + 2) >> 2 : 128;
            else
                v = left ? (sl + 2) >> 2 : top ? (st + 2) >> 2 : 128;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    p[size_t((by * 4 + j) * 8 + bx * 4 + i)] = v;
        }
        return p;
    }
    std::vector<int> interPred(int c, int x, int y, int mvx, int mvy)
    {
        const int n = c ? 8 : 16;
        std::vector<int> p(size_t(n * n));
        const int lx = x * 16 + (mvx >> 2), ly = y * 16 + (mvy >> 2);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                if (!c) {
                    p[size_t(j * n + i)] = sample(m_refSrc, 0, lx + i, ly + j);
                    continue;
                }
                const int cx = (lx >> 1) + i, cy = (ly >> 1) + j, fx = lx & 1, fy = ly & 1;
                const int a = sample(m_refSrc, c, cx, cy), b = sample(m_refSrc, c, cx + 1, cy);
                const int d = sample(m_refSrc, c, cx, cy + 1), e = sample(m_refSrc, c, cx + 1, cy + 1);
                p[size_t(j * n + i)] = fx && fy ? (a + b + d + e + 2) >> 2 : fx ? (a + b + 1) >> 1 : fy ? (a + d + 1) >> 1 : a;
            }
        return p;
    }
    int sad(const std::vector<int> &pred, int x, int y)
    {
        int s = 0;
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i)
                s += std::abs(sample(m_src, 0, x * 16 + i, y * 16 + j) - pred[size_t(j * 16 + i)]);
        return s;
    }

    int sadInter(int x, int y, int mvx, int mvy) const
    {
        const int w = planeW(0), h = planeH(0);
        const int lx = x * 16 + (mvx >> 2), ly = y * 16 + (mvy >> 2);
        int s = 0;
        if (lx >= 0 && ly >= 0 && lx + 16 <= w && ly + 16 <= h) {
            for (int j = 0; j < 16; ++j) {
                const uint8_t *a = m_src + size_t((y * 16 + j) * w + x * 16), *b = m_refSrc + size_t((ly + j) * w + lx);
                for (int i = 0; i < 16; ++i)
                    s += std::abs(a[i] - b[i]);
            }
            return s;
        }
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i)
                s += std::abs(sample(m_src, 0, x * 16 + i, y * 16 + j) - sample(m_refSrc, 0, lx + i, ly + j));
        return s;
    }

    void chromaResidual(int x, int y, Kind kind, int mvx, int mvy, std::vector<int> dcLevels[2],
                        std::vector<std::vector<int>> acs[2], int &cbpC)
    {
        const int qpc = h264::kChromaQp[m_p.qp];
        cbpC = 0;
        for (int c = 0; c < 2; ++c) {
            const auto pred = kind == Intra ? chromaDcPred(c + 1, x, y) : interPred(c + 1, x, y, mvx, mvy);
            std::vector<int> dcs;
            transformResidual(c + 1, x, y, pred, true, qpc, acs[c], dcs);
            const int f[4] = {dcs[0] + dcs[1] + dcs[2] + dcs[3], dcs[0] - dcs[1] + dcs[2] - dcs[3],
                              dcs[0] + dcs[1] - dcs[2] - dcs[3], dcs[0] - dcs[1] - dcs[2] + dcs[3]};
            dcLevels[c].assign(16, 0);
            for (int i = 0; i < 4; ++i) {
                dcLevels[c][size_t(i)] = quant(f[i], qpc, 0, 1);
                if (dcLevels[c][size_t(i)])
                    cbpC = std::max(cbpC, 1);
            }
            for (const auto &b : acs[c])
                for (int v : b)
                    if (v)
                        cbpC = 2;
        }
    }
    void writeChroma(BitWriter &w, int x, int y, Mb &m, int cbpC, std::vector<int> dcLevels[2],
                     std::vector<std::vector<int>> acs[2])
    {
        if (!cbpC)
            return;
        for (int c = 0; c < 2; ++c)
            writeBlock(w, dcLevels[c], 0, 4, -1);
        if (cbpC == 2)
            for (int c = 0; c < 2; ++c)
                for (int b = 0; b < 4; ++b)
                    m.nzc[c][b] = writeBlock(w, acs[c][size_t(b)], 1, 15, ncChroma(x, y, m, c, b & 1, b >> 1));
    }

    void videoIntra(BitWriter &w, int x, int y, bool pSlice)
    {
        Mb m;
        m.kind = Intra;
        std::vector<int> modes{2};
        if (y > 0)
            modes.push_back(0);
        if (x > 0)
            modes.push_back(1);
        int best = 2, bestSad = 1 << 30;
        for (int mode : modes) {
            const int s = sad(lumaIntraPred(x, y, mode), x, y);
            if (s < bestSad)
                bestSad = s, best = mode;
        }
        std::vector<std::vector<int>> ac;
        std::vector<int> dcs;
        transformResidual(0, x, y, lumaIntraPred(x, y, best), true, m_p.qp, ac, dcs);
        // DC terms: Hadamard over the 4x4 block grid, halved, then quantised.
        int t[16], f[16];
        for (int i = 0; i < 4; ++i) {
            const int *r = &dcs[size_t(4 * i)];
            t[4 * i] = r[0] + r[1] + r[2] + r[3], t[4 * i + 1] = r[0] + r[1] - r[2] - r[3];
            t[4 * i + 2] = r[0] - r[1] - r[2] + r[3], t[4 * i + 3] = r[0] - r[1] + r[2] - r[3];
        }
        for (int j = 0; j < 4; ++j) {
            f[j] = t[j] + t[4 + j] + t[8 + j] + t[12 + j], f[4 + j] = t[j] + t[4 + j] - t[8 + j] - t[12 + j];
            f[8 + j] = t[j] - t[4 + j] - t[8 + j] + t[12 + j], f[12 + j] = t[j] - t[4 + j] + t[8 + j] - t[12 + j];
        }
        std::vector<int> dcLevels(16);
        for (int i = 0; i < 16; ++i)
            dcLevels[size_t(i)] = quant(f[h264::kZigzag[i]] / 2, m_p.qp, 0, 1);
        int cbpL = 0;
        for (const auto &b : ac)
            for (int v : b)
                if (v)
                    cbpL = 15;
        std::vector<int> cdc[2];
        std::vector<std::vector<int>> cac[2];
        int cbpC;
        chromaResidual(x, y, Intra, 0, 0, cdc, cac, cbpC);
        w.ue(uint32_t((pSlice ? 5 : 0) + 1 + best + 4 * cbpC + (cbpL ? 12 : 0)));
        w.ue(0);
        w.se(0);
        writeBlock(w, dcLevels, 0, 16, ncLuma(x, y, m, 0, 0));
        if (cbpL)
            for (int blk = 0; blk < 16; ++blk) {
                const int r = h264::kBlkRaster[blk];
                m.nz[r] = writeBlock(w, ac[size_t(r)], 1, 15, ncLuma(x, y, m, r & 3, r >> 2));
            }
        writeChroma(w, x, y, m, cbpC, cdc, cac);
        *at(x, y) = m;
    }

    void videoMb(BitWriter &w, int x, int y, bool idr, int &run)
    {
        if (idr) {
            videoIntra(w, x, y, false);
            return;
        }
        int sx, sy, px, py;
        skipMv(x, y, sx, sy);
        predictMv(x, y, px, py);
        const int skipSad = sadInter(x, y, sx, sy);
        int bestX = px, bestY = py, bestSad = 1 << 30;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const int mx = px + 4 * dx, my = py + 4 * dy;
                const int s = sadInter(x, y, mx, my) + 4 * (std::abs(dx) + std::abs(dy));
                if (s < bestSad)
                    bestSad = s, bestX = mx, bestY = my;
            }
        if (skipSad <= bestSad + 8 * m_p.qp) {
            Mb m;
            m.kind = Skip;
            m.mvx = sx, m.mvy = sy;
            *at(x, y) = m;
            ++run;
            return;
        }
        w.ue(uint32_t(run));
        run = 0;
        int intraSad = sad(lumaIntraPred(x, y, 2), x, y);
        if (intraSad + 200 < bestSad) {
            videoIntra(w, x, y, true);
            return;
        }
        Mb m;
        m.kind = Inter;
        m.mvx = bestX, m.mvy = bestY;
        std::vector<std::vector<int>> ac;
        std::vector<int> dcs;
        transformResidual(0, x, y, interPred(0, x, y, bestX, bestY), false, m_p.qp, ac, dcs);
        int cbpL = 0;
        for (int r = 0; r < 16; ++r)
            for (int v : ac[size_t(r)])
                if (v)
                    cbpL |= 1 << (((r >> 3) << 1) | ((r & 3) >> 1));
        std::vector<int> cdc[2];
        std::vector<std::vector<int>> cac[2];
        int cbpC;
        chromaResidual(x, y, Inter, bestX, bestY, cdc, cac, cbpC);
        const int cbp = cbpL | (cbpC << 4);
        int code = 0;
        while (h264::kCbpInter[code] != cbp)
            ++code;
        w.ue(0);
        w.se(bestX - ((px + 2) >> 2) * 4);
        w.se(bestY - ((py + 2) >> 2) * 4);
        w.ue(uint32_t(code));
        if (cbp) {
            w.se(0);
            for (int blk = 0; blk < 16; ++blk) {
                if (!(cbpL & (1 << (blk >> 2))))
                    continue;
                const int r = h264::kBlkRaster[blk];
                m.nz[r] = writeBlock(w, ac[size_t(r)], 0, 16, ncLuma(x, y, m, r & 3, r >> 2));
            }
            writeChroma(w, x, y, m, cbpC, cdc, cac);
        }
        *at(x, y) = m;
    }

public:
    bool m_allSkip = false;
    std::vector<uint8_t> skipSlice() { m_allSkip = true; return slice(false, 0, 1); }

private:
    Params m_p;
    std::mt19937 m_rng;
    std::mt19937 m_deltaRng{7};
    std::vector<Mb> m_mbs;
};

} // namespace

std::vector<uint8_t> Frame::annexB() const
{
    std::vector<uint8_t> out;
    for (const Nal &n : nals) {
        out.insert(out.end(), {0, 0, 0, 1, uint8_t((n.refIdc << 5) | n.type)});
        int zeros = 0;
        for (uint8_t b : n.rbsp) {
            if (zeros >= 2 && b <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
    }
    return out;
}

std::vector<uint8_t> concatPayloads(const Frame &f)
{
    std::vector<uint8_t> out;
    for (const Nal &n : f.nals)
        out.insert(out.end(), n.rbsp.begin(), n.rbsp.end());
    return out;
}

std::vector<Frame> encodeRandom(const Params &p) { return RandomEncoder(p).run(); }

std::vector<Frame> encodeVideo(const Params &p, const std::vector<std::vector<uint8_t>> &frames)
{
    Params q = p;
    q.frames = std::min<int>(p.frames, int(frames.size()));
    RandomEncoder e(q);
    e.m_video = &frames;
    return e.run();
}

std::vector<std::vector<uint8_t>> lavfiFrames(const char *source, int width, int height, int count)
{
    std::vector<std::vector<uint8_t>> out;
    const std::string cmd = std::string("ffmpeg -nostdin -loglevel error -f lavfi -i ") + source + "=size=" +
                            std::to_string(width) + "x" + std::to_string(height) + ":rate=25 -frames:v " +
                            std::to_string(count) + " -pix_fmt yuv420p -f rawvideo - 2>/dev/null";
    FILE *pipe = popen(cmd.c_str(), "r");
    if (!pipe)
        return out;
    const size_t frameSize = size_t(width * height * 3 / 2);
    std::vector<uint8_t> buf(frameSize);
    while (fread(buf.data(), 1, frameSize, pipe) == frameSize)
        out.push_back(buf);
    pclose(pipe);
    return out;
}

std::vector<Nal> splitAnnexB(const std::vector<uint8_t> &s)
{
    std::vector<Nal> out;
    size_t i = 0;
    auto startCode = [&](size_t at) { return at + 3 <= s.size() && s[at] == 0 && s[at + 1] == 0 && s[at + 2] == 1; };
    while (i < s.size() && !startCode(i))
        ++i;
    while (i < s.size()) {
        i += 3;
        size_t end = i;
        while (end < s.size() && !startCode(end))
            ++end;
        size_t stop = end;
        while (stop > i && s[stop - 1] == 0 && end < s.size())
            --stop;
        if (stop > i) {
            Nal n{(s[i] >> 5) & 3, s[i] & 31, {}};
            int zeros = 0;
            for (size_t k = i + 1; k < stop; ++k) {
                if (zeros >= 2 && s[k] == 3) {
                    zeros = 0;
                    continue;
                }
                n.rbsp.push_back(s[k]);
                zeros = s[k] == 0 ? zeros + 1 : 0;
            }
            out.push_back(std::move(n));
        }
        i = end;
    }
    return out;
}

Frame skipFrame(const Params &p, bool withParameterSets)
{
    RandomEncoder e(p);
    Frame f;
    if (withParameterSets) {
        const auto idr = encodeRandom(Params{p.widthMbs, p.heightMbs, p.qp, p.deblockIdc, p.deblockControl,
                                             p.log2MaxFrameNum, p.log2MaxPocLsb, p.seed, 1});
        f.nals.push_back(idr[0].nals[0]);
        f.nals.push_back(idr[0].nals[1]);
    }
    f.nals.push_back({0, 1, e.skipSlice()});
    return f;
}

} // namespace h264sim
