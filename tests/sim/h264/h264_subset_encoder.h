// Test-only H.264 encoder inside the decoder's subset: CAVLC, one slice,
// I_16x16 / P_L0_16x16 / P_Skip, whole-sample vectors, constant QP. IDR
// pictures are references (nal_ref_idc 3), P pictures are not (0), so any
// conforming decoder predicts every P picture from the last IDR.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace h264sim {

// MSB-first bit writer with the Exp-Golomb codes.
class BitWriter {
public:
    void u(int n, uint32_t v)
    {
        for (int i = n - 1; i >= 0; --i)
            bit((v >> i) & 1);
    }
    void bit(unsigned b)
    {
        m_cur = uint8_t((m_cur << 1) | (b & 1));
        if (++m_n == 8) {
            m_out.push_back(m_cur);
            m_n = 0;
            m_cur = 0;
        }
    }
    void code(const char *bits)
    {
        if (!*bits)
            throw std::logic_error("no code for this symbol");
        for (; *bits; ++bits)
            bit(*bits == '1');
    }
    void ue(uint32_t v)
    {
        const uint64_t x = uint64_t(v) + 1;
        int len = 0;
        while ((x >> len) > 1)
            ++len;
        u(len, 0);
        for (int i = len; i >= 0; --i)
            bit(unsigned(x >> i) & 1);
    }
    void se(int32_t v) { ue(v > 0 ? uint32_t(2 * int64_t(v) - 1) : uint32_t(-2 * int64_t(v))); }
    void trailing()
    {
        bit(1);
        while (m_n)
            bit(0);
    }
    std::vector<uint8_t> take() { return std::move(m_out); }

private:
    std::vector<uint8_t> m_out;
    uint8_t m_cur = 0;
    int m_n = 0;
};

struct Nal {
    int refIdc;
    int type;
    std::vector<uint8_t> rbsp; // without header byte and emulation prevention
};

struct Frame {
    std::vector<Nal> nals;
    bool idr = false;
    std::vector<uint8_t> annexB() const; // start codes, header bytes, emulation prevention
};

struct Params {
    int widthMbs = 22;
    int heightMbs = 18;
    int qp = 26;             // pic_init_qp
    int deblockIdc = 0;      // 0 or 1
    bool deblockControl = true;
    int log2MaxFrameNum = 9;
    int log2MaxPocLsb = 10;
    uint32_t seed = 1;
    int frames = 6;
    int idrInterval = 10;    // an IDR every so many frames
    bool writeQpDeltas = false; // nonzero slice_qp_delta / mb_qp_delta (for decoders that ignore them)
};

// Random decisions: every coeff_token table, long level prefixes, skip runs
// that end the picture, vectors that reach outside it.
std::vector<Frame> encodeRandom(const Params &p);

// SAD-driven coding of raw 4:2:0 frames (I_16x16 modes by SAD, a small
// whole-sample motion search, skip when it costs little).
std::vector<Frame> encodeVideo(const Params &p, const std::vector<std::vector<uint8_t>> &frames);
// Raw 4:2:0 frames that FFmpeg's lavfi source (testsrc2, mandelbrot) makes.
std::vector<std::vector<uint8_t>> lavfiFrames(const char *source, int width, int height, int count);

// A P picture of skipped macroblocks only, after the parameter sets if asked.
Frame skipFrame(const Params &p, bool withParameterSets);

// Splits an Annex B stream into NAL units (emulation prevention removed).
std::vector<Nal> splitAnnexB(const std::vector<uint8_t> &stream);

// The descriptors' payloads of a frame laid one after the other.
std::vector<uint8_t> concatPayloads(const Frame &f);

} // namespace h264sim
